// The store of the emulated machine: where it is, whether this user may
// trust it, and how files in it are written (whole, through a temporary
// file, under a lock beside them); then the mapping of Windows paths.
#include "platform/home.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/file_internals.h"
#include "platform/usertext.h"
#include "platform/walk.h"

namespace platform {

namespace {

constexpr char kStoreName[] = ".gaml2kov";
// Nothing can be read or made under it, also by root: its parent is not a folder.
constexpr char kNoStore[] = "/dev/null/.gaml2kov";
constexpr char kOwnFolder[] = "set GAML2KOV_HOME to a folder of your own";

// The folders of the store that programs rely on, and of those the ones
// whose files hold settings or modules.
constexpr const char* kStoreFolders[] = {"registry", "windows", "windows/system", "temp", "mutex", "saves"};
constexpr const char* kSettingFolders[] = {"registry", "windows", "windows/system"};

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}


// Where the store is and, unless GAML2KOV_HOME names it, the home folder
// it is in, which programs never make (system users have "/nonexistent",
// which is meant never to be made).
struct StoreLocation {
  std::string path;
  std::optional<std::string> home;
};

std::optional<StoreLocation> known_store() {
  if (const char* store = std::getenv("GAML2KOV_HOME"); store != nullptr && *store != '\0')
    return StoreLocation{store, std::nullopt};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return StoreLocation{joined(home, kStoreName), std::string(home)};
  passwd entry;
  std::vector<char> buffer;
  const passwd* found = password_entry(&entry, &buffer);
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return StoreLocation{joined(found->pw_dir, kStoreName), std::string(found->pw_dir)};
}

// Most calls find the folder there: the folders above are made only where
// it could not be made for want of them.
void make_folders(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno != ENOENT) return;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}


// What another user could change, and why.
struct Finding {
  std::string path;
  std::string why;
  bool mine_to_mend;  // this user's, with only its permissions wrong
  bool default_list = false;  // mended by taking away its default access list, which chmod leaves
};

// Why another user could change what the entry holds, if they could, by
// the rule `asked` of it: `only_mine`, the store's own entries; a sticky
// folder will do above the store, since others cannot move away or replace
// what is in it; `default_list_counts`, the store's folders, whose default access lists
// give what is made in them. An entry that cannot be looked at is named
// with the reason, and wants another store.
std::optional<Finding> trust_finding(const std::string& path, const Asked& asked, WhoElseMayChange* rule) {
  int entry = open(path.c_str(), O_PATH | O_CLOEXEC);
  // What is not there has nothing to trust, and what may not be searched
  // is said where the store is read; any other failure is a look not made.
  if (entry < 0 && (errno == ENOENT || errno == ENOTDIR || errno == EACCES)) return std::nullopt;
  if (entry < 0) return Finding{path, cannot_look(errno).why, false, false};
  // A file's access list is read through a descriptor that reads it, which
  // needs no /proc; a pipe is not waited on, nor is a device opened.
  struct stat info, opened;
  if (fstat(entry, &info) != 0) {
    const int error = errno;
    close(entry);
    return Finding{path, cannot_look(error).why, false, false};
  }
  if (S_ISREG(info.st_mode)) {
    const int readable = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (readable >= 0 && fstat(readable, &opened) == 0 && opened.st_dev == info.st_dev &&
        opened.st_ino == info.st_ino) {
      close(entry);
      entry = readable;
    } else if (readable >= 0) {
      close(readable);
    }
  }
  const Judgement judged = rule->judge(entry, asked);
  close(entry);
  if (judged.verdict == Verdict::safe) return std::nullopt;
  const bool mine_to_mend = judged.verdict == Verdict::unsafe && info.st_uid == geteuid();
  return Finding{path, judged.why, mine_to_mend, judged.default_list};
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// How to mend what was found in or above the store, made at `real` (empty
// when it is not made): permissions of this user's own entries are taken
// from the others (chmod lowers an access list's mask, which takes write
// from every entry of the list but the owner's), and default access lists
// are taken away, which chmod cannot do; anything else wants another
// store, since another user's entry may not be trusted. chmod -R and
// setfacl -R do not follow the links they meet, so an entry reached
// through a link is named itself (they follow that).
std::string remedy_for(const std::vector<Finding>& findings, const std::string& real) {
  std::string above, lists_above;
  bool within = false, lists_within = false;
  for (const Finding& finding : findings) {
    if (!finding.mine_to_mend) return kOwnFolder;
    char resolved[PATH_MAX];
    const bool linked = realpath(finding.path.c_str(), resolved) == nullptr || finding.path != resolved;
    if (!real.empty() && !linked &&
        (finding.path == real || finding.path.compare(0, real.size() + 1, real + "/") == 0)) {
      (finding.default_list ? lists_within : within) = true;
    } else {
      (finding.default_list ? lists_above : above) += " " + shell_word(finding.path);
    }
  }
  std::vector<std::string> commands;
  if (!above.empty()) commands.push_back("chmod go-w" + above);
  if (within) commands.push_back("chmod -R go-w " + shell_word(real));
  if (!lists_above.empty()) commands.push_back("setfacl -k" + lists_above);
  if (lists_within) commands.push_back("setfacl -R -k " + shell_word(real));
  std::string joined_commands;
  for (const std::string& command : commands) joined_commands += (joined_commands.empty() ? "" : "; ") + command;
  return "to mend it, run " + joined_commands;
}

// Adds the finding, once: a folder of the store may be listed in another.
void add_once(std::optional<Finding> finding, std::vector<Finding>* findings) {
  if (!finding) return;
  for (const Finding& found : *findings) {
    if (found.path == finding->path) return;
  }
  findings->push_back(std::move(*finding));
}

// What another user could change of what exists of the store's path, resolved
// as `real`: the folders above it and, when `made`, the store with its
// folders and the files that hold settings or modules (nothing in another
// user's store need be named); else the folder the store will be made in,
// where others could make it first.
void add_findings_of_resolved(const std::string& real, bool made, std::vector<Finding>* findings) {
  WhoElseMayChange rule;
  const Asked above{false, true, false}, item{false, false, false}, own{true, false, true};
  for (size_t slash = 0; slash != std::string::npos && slash + 1 < real.size(); slash = real.find('/', slash + 1))
    add_once(trust_finding(slash == 0 ? "/" : real.substr(0, slash), above, &rule), findings);
  if (!made) {
    std::optional<Finding> finding = trust_finding(real, item, &rule);
    if (finding) finding->why += ", who could make the store first";
    add_once(std::move(finding), findings);
    return;
  }
  if (std::optional<Finding> finding = trust_finding(real, own, &rule)) {
    const bool others_store = !finding->mine_to_mend;  // the store must be this user's, so it is another's
    add_once(std::move(finding), findings);
    if (others_store) return;
  }
  for (const char* folder : kStoreFolders)
    add_once(trust_finding(real + "/" + folder, own, &rule), findings);
  for (const char* folder : kSettingFolders) {
    DIR* listing = opendir((real + "/" + folder).c_str());
    if (listing == nullptr) continue;
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      add_once(trust_finding(real + "/" + folder + "/" + name, item, &rule), findings);
  }
}

// What store_problem() finds another user could change, for the store's
// absolute path without trailing separators: every item, then the remedy.
std::string store_trust_problem(const std::string& store) {
  std::vector<Finding> findings;
  // A link on the way, or on the way a link leads, is followed each time
  // the store is used: whoever owns it may point it elsewhere.
  const Reached walked = walk_path(store, [](int descriptor, const std::string&) {
    struct stat status;
    Judgement judged;
    if (fstat(descriptor, &status) == 0 && S_ISLNK(status.st_mode) && status.st_uid != geteuid() && status.st_uid != 0)
      judged.verdict = Verdict::unsafe;
    return judged;
  });
  if (walked.end == WalkEnd::entry_refused || walked.end == WalkEnd::link_refused)
    findings.push_back({walked.path, "is a link of another user", false});
  std::string existing = store;
  struct stat info;
  while (stat(existing.c_str(), &info) != 0 && existing != "/") existing = parent_of(existing);
  char resolved[PATH_MAX];
  const std::string real = realpath(existing.c_str(), resolved) != nullptr ? resolved : "";
  if (real.empty()) {
    findings.push_back({existing, "cannot be resolved", false});
  } else {
    add_findings_of_resolved(real, existing == store, &findings);
  }
  if (findings.empty()) return std::string();
  std::string items;
  for (const Finding& finding : findings) items += (items.empty() ? "" : ", ") + finding.path + " " + finding.why;
  return items + ": " + remedy_for(findings, existing == store ? real : "");
}

// The store cannot be `verb` for the system's reason `error` at `path`; the
// remedy is another store, unless `mine` (the store is this user's own, as
// found before) and only the user's own permissions refuse.
std::string unusable(const char* verb, const std::string& path, int error, const std::string& mine) {
  return std::string("cannot be ") + verb + ", " + path + ": " + std::strerror(error) + "; " +
         (error == EACCES && !mine.empty() ? "to mend it, run chmod -R u+rwX " + shell_word(mine)
                                           : std::string(kOwnFolder));
}

// Why the store, at its absolute path, cannot be made or used as `use`
// needs. A missing store is made by the first write, in the folder above,
// but never with its home folder.
std::string use_problem(const StoreLocation& location, const std::string& store, StoreUse use) {
  struct stat info;
  if (stat(store.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return unusable("used", store, ENOTDIR, "");
    const int needed = use == StoreUse::changing ? R_OK | W_OK | X_OK : R_OK | X_OK;
    const char* verb = use == StoreUse::changing ? "changed" : "read";
    if (faccessat(AT_FDCWD, store.c_str(), needed, AT_EACCESS) != 0) return unusable(verb, store, errno, store);
    for (const char* folder : kStoreFolders) {
      const std::string path = store + "/" + folder;
      if (stat(path.c_str(), &info) == 0 && faccessat(AT_FDCWD, path.c_str(), needed, AT_EACCESS) != 0)
        return unusable(verb, path, errno, store);
    }
    return std::string();
  }
  if (errno != ENOENT) return unusable("used", store, errno, "");
  // No folder is made where a link leads: a link on the way that leads to
  // nothing is named.
  for (std::string part = store; part != "/"; part = parent_of(part)) {
    if (lstat(part.c_str(), &info) != 0) continue;
    if (!S_ISLNK(info.st_mode) || stat(part.c_str(), &info) == 0) break;
    char target[PATH_MAX];
    const ssize_t length = readlink(part.c_str(), target, sizeof target);
    return "cannot be made, " + part + ": it is a link to " +
           std::string(target, static_cast<size_t>(length > 0 ? length : 0)) +
           ", which does not exist (make that folder); " + kOwnFolder;
  }
  if (location.home && stat(location.home->c_str(), &info) != 0) return unusable("made", *location.home, errno, "");
  std::string above = parent_of(store);
  while (stat(above.c_str(), &info) != 0) {
    if (errno != ENOENT || above == "/") return unusable("made", above, errno, "");
    above = parent_of(above);
  }
  if (!S_ISDIR(info.st_mode)) return unusable("made", above, ENOTDIR, "");
  if (faccessat(AT_FDCWD, above.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return unusable("made", above, errno, "");
  return std::string();
}

}  // namespace

std::string home_folder() {
  const std::optional<StoreLocation> location = known_store();
  return location ? location->path : kNoStore;
}

std::string home_path(const std::string& name) { return joined(home_folder(), name); }

std::string home_subfolder(const std::string& name) {
  std::string folder = home_path(name);
  make_folders(folder);
  return folder;
}

std::string store_problem(StoreUse use) {
  const std::optional<StoreLocation> location = known_store();
  if (!location) {
    return std::string("no home folder is known for this user (HOME is unset and the password database gives none): ") +
           kOwnFolder;
  }
  std::string store = location->path;
  if (store[0] != '/') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return "the current folder cannot be named";
    store = joined(current, store);
  }
  while (store.size() > 1 && store.back() == '/') store.pop_back();
  if (const std::string why = store_trust_problem(store); !why.empty())
    return "the store " + location->path + " is not safe to use, " + why;
  if (const std::string why = use_problem(*location, store, use); !why.empty())
    return "the store " + location->path + " " + why;
  return std::string();
}

namespace {

// Where a file of the store could not be written for want of room (a full
// disk, a quota), the thread's call report says so, naming the store as
// it is named and the file; `error` is the errno of the failed step.
void note_if_no_room(const std::string& path, int error) {
  if (error != ENOSPC && error != EDQUOT) return;
  const std::optional<StoreLocation> location = known_store();
  const std::string store = home_folder();
  if (!location || path.compare(0, store.size() + 1, store + "/") != 0) return;
  call_report().store_full = "the store " + location->path + " has no room for " + path + ": " +
                             std::strerror(error) + "; make room on its disk, and run the command again";
}

}  // namespace

bool replace_whole_file(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  int error = 0;  // of the first step that failed
  auto failed = [&error] {
    if (error == 0) error = errno;
    return false;
  };
  struct stat replaced;
  const mode_t mode = stat(path.c_str(), &replaced) == 0 ? (replaced.st_mode & 07777) : 0600;
  int file = -1;
  {
    // A stop takes the temporary file away from its making on, and its
    // record a kill.
    std::string record_path;
    const int record = begin_record(&record_path);
    StopsHeld held;
    file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
      note_if_no_room(path, errno);
      end_record(record, record_path);
      return false;
    }
    describe_record(record, kRecordedFile, file, "", absolute_path_in(AT_FDCWD, temporary, ""));
    note_temporary(temporary, record, record_path);
    file_step(FileStep::made, temporary.c_str());
  }
  bool written = fchmod(file, mode) == 0 || failed();
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t wrote = write(file, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    written = wrote > 0 || failed();
    if (written) done += static_cast<size_t>(wrote);
    file_step(FileStep::written, temporary.c_str());
  }
  written = (fsync(file) == 0 || failed()) && written;
  file_step(FileStep::flushed, temporary.c_str());
  written = (close(file) == 0 || failed()) && written;
  if (written && (rename(temporary.c_str(), path.c_str()) == 0 || failed())) {
    forget_temporary(temporary);
    file_step(FileStep::renamed, path.c_str());
    flush_folder_of(path);
    return true;
  }
  note_if_no_room(path, error);
  unlink(temporary.c_str());
  forget_temporary(temporary);
  file_step(FileStep::removed, temporary.c_str());
  return false;
}

bool read_whole_file(const std::string& path, std::string* text) {
  text->clear();
  // Opened without waiting for a pipe's writer, and judged by what it is.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0 && errno == ENOENT) return true;
  std::string why;
  struct stat status;
  if (file < 0 || fstat(file, &status) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    why = "it is a folder";
  } else if (!S_ISREG(status.st_mode)) {
    why = "it is not a regular file";
  } else {
    char chunk[4096];
    for (ssize_t got; (got = read(file, chunk, sizeof chunk)) != 0;) {
      if (got > 0) {
        text->append(chunk, static_cast<size_t>(got));
      } else if (errno != EINTR) {
        why = std::strerror(errno);
        break;
      }
    }
  }
  if (file >= 0) close(file);
  if (why.empty()) return true;
  text->clear();
  call_report().settings = "cannot read " + path + ": " + why;
  return false;
}

StoreFileLock::StoreFileLock(const std::string& file)
    : descriptor_(open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  // Tries for a moment first, so that a user whose command waits longer
  // learns what for, rather than see it hang.
  constexpr int kQuickTries = 20;
  constexpr timespec kPause = {0, 50 * 1000 * 1000};
  int mode = LOCK_EX | LOCK_NB;
  for (int tries = 0; descriptor_ >= 0 && flock(descriptor_, mode) != 0;) {
    if (errno == EWOULDBLOCK && ++tries < kQuickTries) {
      nanosleep(&kPause, nullptr);
    } else if (errno == EWOULDBLOCK) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                   one_line("waiting for the lock " + file + ".lock, which another program holds").c_str());
      mode = LOCK_EX;
    } else if (errno != EINTR) {
      close(descriptor_);
      descriptor_ = -1;
    }
  }
}

StoreFileLock::~StoreFileLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool starts_with_drive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string native_path(const char* windows_path) {
  if (windows_path == nullptr) return std::string();
  std::string path(windows_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (starts_with_drive(path)) {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest[0] != '/') rest = "/" + rest;
    return home_subfolder(std::string("drive_") + drive) + rest;
  }
  return path;
}

std::string base_name(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string lower_case(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace platform
