// Paths walked one name at a time, each link followed by hand under the
// sticky-folder rule, each link of /proc by the kernel.
#include "platform/walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <memory>
#include <utility>

#include "platform/accounts.h"

namespace platform {

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows

// Whether the link `name` in the folder open as `folder`, whose path is
// `folder_text`, a folder of /proc, is a descriptor's that leads to the
// folder whose status is `status`, other than one this process opened
// itself: one of its own descriptors (the folder is /proc/self/fd) by that
// number, close-on-exec, open on that very folder. Every module's platform
// opens its descriptors so, and a descriptor that came through exec cannot
// be; how another process's was opened cannot be told.
bool handed_folder(int folder, const std::string& folder_text, const std::string& name, const struct stat& status) {
  const bool descriptors = folder_text.size() >= 3 && folder_text.compare(folder_text.size() - 3, 3, "/fd") == 0;
  if (!descriptors || !S_ISDIR(status.st_mode)) return false;
  struct stat table, own_table;
  if (fstat(folder, &table) != 0 || stat("/proc/self/fd", &own_table) != 0 || table.st_dev != own_table.st_dev ||
      table.st_ino != own_table.st_ino)
    return true;
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return true;
  const int descriptor = std::stoi(name);
  const int flags = fcntl(descriptor, F_GETFD);
  struct stat own;
  return flags < 0 || (flags & FD_CLOEXEC) == 0 || fstat(descriptor, &own) != 0 || own.st_dev != status.st_dev ||
         own.st_ino != status.st_ino;
}

// Puts the names of `text` between its slashes before those still to go;
// a text that ends in a slash ends in ".", which only a folder takes.
void prepend_names(const std::string& text, std::deque<std::string>* names) {
  std::deque<std::string> added;
  for (size_t at = 0; at <= text.size();) {
    const size_t slash = std::min(text.find('/', at), text.size());
    if (slash > at) added.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  if (!added.empty() && text.back() == '/') added.push_back(".");
  names->insert(names->begin(), added.begin(), added.end());
}

// The path of `name` in the folder whose path is `folder` ("" the current one).
std::string joined_text(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The path of the folder above the folder whose path is `folder`.
std::string path_above(const std::string& folder) {
  if (folder == "/") return folder;
  const size_t slash = folder.find_last_of('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (folder.empty() || last == "..") return joined_text(folder, "..");
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// Whether the link (`link` as fstat gave it) at `at` may be followed from
// the folder open as `folder`: not where the folder is sticky and another
// account may write it (judged by `rule`), unless the link is this user's
// or the folder owner's; and, where `only_own_or_roots` (a link at the last
// name, see LastLinks), not unless it is this user's or root's. Where it
// may not, the call report names it, its owner and which rule kept it.
// See walk_path.
bool link_followed(int folder, const struct stat& link, const std::string& at, WhoElseMayChange* rule,
                   bool only_own_or_roots) {
  if (link.st_uid == geteuid()) return true;
  struct stat folder_status;
  const bool sticky_rule_follows =
      fstat(folder, &folder_status) == 0 &&
      ((folder_status.st_mode & S_ISVTX) == 0 || folder_status.st_uid == link.st_uid ||
       rule->others_may_write(folder) == Verdict::safe);
  if (sticky_rule_follows && (!only_own_or_roots || link.st_uid == 0)) return true;
  CallReport& report = call_report();
  report.unfollowed_link = at;
  report.unfollowed_link_owner = account_name(link.st_uid);
  report.unfollowed_link_at_last_name = sticky_rule_follows;
  return false;
}

// Visits the folder open as `start`, whose path is `text`, and every folder
// above it to the root, holding one at a time; what the first that is not
// safe answers, or safe.
Judgement visit_upwards(int start, std::string text, const WalkVisit& visit) {
  struct stat root, status;
  if (stat("/", &root) != 0) return cannot_look(errno);
  Descriptor at(fcntl(start, F_DUPFD_CLOEXEC, 0));
  while (at.is_open()) {
    Judgement judged = visit(at.get(), text.empty() ? "." : text);
    if (judged.verdict == Verdict::safe && fstat(at.get(), &status) != 0) {
      judged = cannot_look(errno);
      judged.at = text;
    }
    if (judged.verdict != Verdict::safe || (status.st_dev == root.st_dev && status.st_ino == root.st_ino))
      return judged;
    Descriptor above(openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A folder that is its own parent is this process's root (a chroot's),
    // whatever "/" names: nothing above it can be reached.
    struct stat up;
    if (above.is_open() && fstat(above.get(), &up) == 0 && up.st_dev == status.st_dev && up.st_ino == status.st_ino)
      return judged;
    at = std::move(above);
    text = path_above(text);
  }
  Judgement judged = cannot_look(errno);
  judged.at = text;
  return judged;
}

// The entry `name` in the folder open as `folder`, a descriptor of it that
// reads where one may be had without waiting (a pipe's writer) or opening
// a device, which reads a file's access list without /proc; else `held`.
int readable_or_held(int folder, const std::string& name, const struct stat& status, int held,
                     Descriptor* readable) {
  if (!S_ISREG(status.st_mode)) return held;
  readable->reset(openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  struct stat read_status;
  const bool same = readable->is_open() && fstat(readable->get(), &read_status) == 0 &&
                    read_status.st_dev == status.st_dev && read_status.st_ino == status.st_ino;
  return same ? readable->get() : held;
}

}  // namespace

bool in_proc(int descriptor) {
  struct statfs system;
  return descriptor >= 0 && fstatfs(descriptor, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

DWORD Reached::error() const {
  switch (end) {
    case WalkEnd::reached:
    case WalkEnd::absent: return ERROR_SUCCESS;
    case WalkEnd::link_refused: return ERROR_SYMLINK_CLASS_DISABLED;
    case WalkEnd::entry_refused: return ERROR_ACCESS_DENIED;
    case WalkEnd::failed: break;
  }
  return error_from_errno(error_number);
}

Reached walk_path(const std::string& path, const WalkVisit& visit, LastLinks last_links) {
  Reached reached;
  std::unique_ptr<WhoElseMayChange> rule;  // made on the first link that needs it
  auto failed = [&](int error, const std::string& at) {
    reached.end = WalkEnd::failed;
    reached.error_number = error;
    reached.path = at;
    return std::move(reached);
  };
  auto refused = [&](Judgement judged, const std::string& at) {
    reached.end = WalkEnd::entry_refused;
    reached.path = judged.at.empty() ? at : judged.at;
    if (judged.at.empty()) judged.at = at;
    reached.judgement = std::move(judged);
    reached.folder.reset();
    return std::move(reached);
  };
  if (path.empty()) return failed(ENOENT, ".");
  std::string folder_text = path[0] == '/' ? "/" : "";
  reached.folder.reset(open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!reached.folder.is_open()) return failed(errno, folder_text.empty() ? "." : folder_text);
  if (visit) {
    Judgement judged = folder_text == "/" ? visit(reached.folder.get(), folder_text)
                                          : visit_upwards(reached.folder.get(), folder_text, visit);
    if (judged.verdict != Verdict::safe) return refused(std::move(judged), folder_text.empty() ? "." : folder_text);
  }
  std::deque<std::string> names;
  prepend_names(path, &names);
  for (int& links = reached.links;;) {
    if (names.empty()) {  // the path names a folder by "/", "." or ".."
      reached.end = WalkEnd::reached;
      reached.entry = std::move(reached.folder);
      reached.path = folder_text.empty() ? "." : folder_text;
      return reached;
    }
    const std::string name = names.front();
    names.pop_front();
    if (name == ".") continue;
    const int folder = reached.folder.get();
    const std::string at = name == ".." ? path_above(folder_text) : joined_text(folder_text, name);
    Descriptor opened(name == ".." ? openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                   : openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!opened.is_open() || fstat(opened.get(), &status) != 0) {
      const int error = errno;
      if (error == ENOENT && names.empty()) {  // nothing there yet, as an output may be
        reached.end = WalkEnd::absent;
        reached.name = name;
        reached.path = at;
        return reached;
      }
      return failed(error, at);
    }
    if (visit) {
      Descriptor readable;
      Judgement judged = visit(readable_or_held(folder, name, status, opened.get(), &readable), at);
      if (judged.verdict != Verdict::safe) return refused(std::move(judged), at);
    }
    if (S_ISLNK(status.st_mode)) {
      if (!rule) rule = std::make_unique<WhoElseMayChange>();
      if (!link_followed(folder, status, at, rule.get(), names.empty() && last_links == LastLinks::own_or_roots)) {
        reached.end = WalkEnd::link_refused;
        reached.path = at;
        reached.folder.reset();
        return reached;
      }
      if (++links > kMostLinks) return failed(ELOOP, at);
      if (in_proc(folder)) {
        // Opened by the kernel through the link, which leads to the object
        // it stands for, whatever its text says.
        opened.reset(openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
        if (!opened.is_open() || fstat(opened.get(), &status) != 0) return failed(errno, at);
        reached.through_handed_folder =
            reached.through_handed_folder || handed_folder(folder, folder_text, name, status);
        if (visit) {
          Judgement judged = visit(opened.get(), at);
          if (judged.verdict != Verdict::safe) return refused(std::move(judged), at);
        }
        if (S_ISDIR(status.st_mode) && !names.empty()) {
          reached.folder = std::move(opened);
          folder_text = at;
          continue;
        }
        if (!names.empty()) return failed(ENOTDIR, at);
        reached.end = WalkEnd::reached;
        reached.folder.reset();
        reached.entry = std::move(opened);
        reached.path = at;
        reached.through_link = true;
        reached.through_magic_link = true;
        return reached;
      }
      char target[PATH_MAX];
      const ssize_t length = readlinkat(opened.get(), "", target, sizeof target);
      if (length == static_cast<ssize_t>(sizeof target)) errno = ENAMETOOLONG;
      if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) return failed(length == 0 ? ENOENT : errno, at);
      reached.through_link = reached.through_link || names.empty();
      if (target[0] == '/') {
        reached.folder.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!reached.folder.is_open()) return failed(errno, "/");
        folder_text = "/";
      }
      prepend_names(std::string(target, static_cast<size_t>(length)), &names);
      continue;
    }
    if (S_ISDIR(status.st_mode) && (!names.empty() || name == "..")) {
      reached.folder = std::move(opened);
      folder_text = at;
      continue;
    }
    if (!names.empty()) return failed(ENOTDIR, at);
    reached.end = WalkEnd::reached;
    reached.entry = std::move(opened);
    reached.name = name;
    reached.path = at;
    return reached;
  }
}

}  // namespace platform
