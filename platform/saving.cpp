// Saves in place of a file: the output is made under the target's name in
// a new folder beside it and takes the target's place in one step once it
// is whole, with what the target had besides its bytes. Here too is the
// only signal handling of the platform: a stop takes away what the saves
// under way staged and the temporary files made meanwhile. The import's and
// the export's saves and the host's refusal check call it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_internals.h"
#include "platform/files.h"
#include "platform/home.h"

namespace {

// An output being made in place of its target: the staged file and the
// folder that holds it, as a system call names them, the temporary files
// made while it is staged and not yet deleted, and whether a write found no
// room meanwhile. The innermost save of this module comes first; each links
// to the one it runs within. A save keeps as many temporary files at once
// as a group's GAML export makes (its copy of the group, and a probe).
struct StagedSave {
  static constexpr size_t kTemporaries = 4;
  char file[PATH_MAX] = "";
  char folder[PATH_MAX] = "";
  char temporaries[kTemporaries][PATH_MAX] = {};
  StagedSave* outer = nullptr;
  bool no_room = false;
};

std::atomic<StagedSave*> g_staged_saves{nullptr};

}  // namespace

namespace platform {

void note_temporary(const std::string& native) {
  StagedSave* save = g_staged_saves.load();
  if (save == nullptr || native.size() >= PATH_MAX) return;
  for (char* slot : save->temporaries) {
    if (slot[0] != '\0') continue;
    std::memcpy(slot, native.c_str(), native.size() + 1);
    return;
  }
}

void forget_temporary(const std::string& native) {
  for (StagedSave* save = g_staged_saves.load(); save != nullptr; save = save->outer) {
    for (char* slot : save->temporaries) {
      if (native == slot) slot[0] = '\0';
    }
  }
}

}  // namespace platform

namespace {

using platform::kStops;
using platform::make_folder;
using platform::make_numbered;
using platform::StopsHeld;

struct sigaction g_before_stop[std::size(kStops)];
struct sigaction g_before_file_limit;

// A stop while saves are staged takes what they staged away, and the
// temporary files made meanwhile, then goes on to the action it had before
// (for SIGQUIT by default a core dump).
void on_stop(int signal) {
  const int saved_errno = errno;
  for (const StagedSave* save = g_staged_saves.load(); save != nullptr; save = save->outer) {
    for (const char* temporary : save->temporaries) {
      if (temporary[0] != '\0') unlink(temporary);
    }
    unlink(save->file);
    rmdir(save->folder);
  }
  for (size_t i = 0; i < std::size(kStops); ++i) {
    if (kStops[i] == signal) sigaction(signal, &g_before_stop[i], nullptr);
  }
  errno = saved_errno;
  raise(signal);
}

// The one place that handles signals, for the life of a staged save: a stop
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) leaves neither the staged file nor its
// folder, and a write beyond the file-size limit fails for want of room
// (EFBIG) instead of ending the process. A stop the process ignores stays
// ignored.
class StagedSaveScope {
 public:
  StagedSaveScope() : outermost_(g_staged_saves.load() == nullptr) {
    if (!outermost_) return;
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    for (size_t i = 0; i < std::size(kStops); ++i) {
      sigaction(kStops[i], nullptr, &g_before_stop[i]);
      if (g_before_stop[i].sa_handler != SIG_IGN) sigaction(kStops[i], &stop, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &g_before_file_limit);
  }
  StagedSaveScope(const StagedSaveScope&) = delete;
  StagedSaveScope& operator=(const StagedSaveScope&) = delete;
  ~StagedSaveScope() {
    if (published_ != nullptr) g_staged_saves.store(published_->outer);
    if (!outermost_) return;
    for (size_t i = 0; i < std::size(kStops); ++i) sigaction(kStops[i], &g_before_stop[i], nullptr);
    sigaction(SIGXFSZ, &g_before_file_limit, nullptr);
  }

  // Makes the staging folder through `make_folder` with the stops held
  // back, so that no stop comes between the folder and its record.
  bool stage(StagedSave* save, const std::function<bool()>& make_folder) {
    StopsHeld held;
    const bool made = make_folder();
    if (made) {
      save->outer = g_staged_saves.load();
      g_staged_saves.store(save);
      published_ = save;
    }
    return made;
  }

 private:
  bool outermost_;
  StagedSave* published_ = nullptr;
};

// A folder held open, so that its descriptor's short name ("/dev/fd/N/")
// names it for as long as the object lives.
class FolderAlias {
 public:
  FolderAlias() = default;
  FolderAlias(const FolderAlias&) = delete;
  FolderAlias& operator=(const FolderAlias&) = delete;
  ~FolderAlias() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  // `folder` (ending in '/', or empty for the current one), or its short
  // name where that is shorter and really names it: without /proc there is
  // no /dev/fd.
  std::string shorter(const std::string& folder) {
    descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0) return folder;
    const std::string alias = "/dev/fd/" + std::to_string(descriptor_) + "/";
    struct stat named, held;
    if (alias.size() >= folder.size() || stat(alias.c_str(), &named) != 0 || fstat(descriptor_, &held) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      return folder;
    }
    return alias;
  }

 private:
  int descriptor_ = -1;
};

bool in_my_groups(gid_t group) {
  if (group == getegid()) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Why the file at the native `path` may not be replaced, or ERROR_SUCCESS
// when it may or is not there. A link is followed to the file it names,
// whose path and status it leaves in `path` and `status`.
DWORD resolve_replaced(std::string* path, struct stat* status, bool* exists) {
  *exists = lstat(path->c_str(), status) == 0;
  if (!*exists) return errno == ENOENT ? ERROR_SUCCESS : platform::error_from_errno(errno);
  if (S_ISLNK(status->st_mode)) {
    // The file the link names is replaced, and the link stays.
    char resolved[PATH_MAX];
    if (realpath(path->c_str(), resolved) == nullptr || stat(resolved, status) != 0)
      return platform::error_from_errno(errno);
    *path = resolved;
  }
  // No read-only file is replaced, as the system replaces none, even for
  // root; nor one this user may not write, as the kernel judges it with the
  // file's owner, group, access list and flags (EPERM: an immutable file).
  if (!S_ISREG(status->st_mode) || (status->st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
  if (access(path->c_str(), W_OK) != 0) return errno == EPERM ? ERROR_WRITE_PROTECT : ERROR_ACCESS_DENIED;
  // The new file must be given the old one's owner and group, which only a
  // privileged process may give away.
  if (geteuid() != 0 && (status->st_uid != geteuid() || !in_my_groups(status->st_gid))) return ERROR_INVALID_OWNER;
  return ERROR_SUCCESS;
}

// The extended attributes of the file at `from` (its access list among
// them) onto the open file `to`; false when one cannot be read or set.
bool copy_attributes(const char* from, int to) {
  const ssize_t listed = listxattr(from, nullptr, 0);
  if (listed < 0) return errno == ENOTSUP;  // a file system without them
  std::vector<char> names(static_cast<size_t>(listed) + 1);
  if (listxattr(from, names.data(), names.size()) != listed) return false;
  std::vector<char> value;
  for (const char* name = names.data(); name < names.data() + listed; name += std::strlen(name) + 1) {
    const ssize_t length = getxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<size_t>(length) + 1);
    if (getxattr(from, name, value.data(), value.size()) != length ||
        fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Gives the staged file what the file it replaces has besides its bytes:
// owner and group, permissions, access list and other extended attributes,
// and no access list of its own that the old file lacked (one inherited
// from the folder). Why it could not, or ERROR_SUCCESS.
DWORD carry_over(const std::string& staged, const std::string& replaced, const struct stat& status) {
  const int file = open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return platform::error_from_errno(errno);
  DWORD error = ERROR_SUCCESS;
  if (fchown(file, status.st_uid, status.st_gid) != 0) {
    error = ERROR_INVALID_OWNER;
  } else if (fremovexattr(file, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP) {
    error = ERROR_EA_ACCESS_DENIED;
  } else if (fchmod(file, status.st_mode & 07777) != 0) {
    error = platform::error_from_errno(errno);
  } else if (!copy_attributes(replaced.c_str(), file)) {
    error = ERROR_EA_ACCESS_DENIED;
  }
  close(file);
  return error;
}

}  // namespace

namespace platform {

DWORD replacement_refusal(const char* target) {
  if (target == nullptr) return ERROR_INVALID_PARAMETER;
  std::string path = native_path(target);
  struct stat status;
  bool exists = false;
  return resolve_replaced(&path, &status, &exists);
}

bool write_in_place_of(const char* target, const char* prefix, const std::function<bool(const char* path)>& write) {
  if (target == nullptr) return false;
  std::string path = native_path(target);
  struct stat status;
  bool exists = false;
  if (const DWORD refusal = resolve_replaced(&path, &status, &exists); refusal != ERROR_SUCCESS) {
    SetLastError(refusal);
    return false;
  }
  const size_t name_at = path.find_last_of('/') + 1;  // 0 when there is no folder
  const std::string name = path.substr(name_at);
  if (name.empty()) return false;
  const std::string staging_prefix = std::string(prefix != nullptr ? prefix : "").substr(0, 3);
  // The staging folder is made through the target's folder's short name,
  // and the staged file named through the staging folder's, so that where
  // the target's path fits a writer's field the staged path fits too (in
  // any folder of 11 bytes or more).
  FolderAlias folder_alias, staging_alias;
  const std::string folder = folder_alias.shorter(path.substr(0, name_at));
  StagedSave save;  // outlives the scope that publishes it
  StagedSaveScope scope;
  std::string staging;
  const bool staged = scope.stage(&save, [&] {
    if (make_numbered(folder + staging_prefix, "", make_folder, &staging) == 0) return false;
    std::snprintf(save.folder, sizeof save.folder, "%s", staging.c_str());
    std::snprintf(save.file, sizeof save.file, "%s/%s", staging.c_str(), name.c_str());
    return true;
  });
  if (!staged) return false;
  const std::string staged_file = staging_alias.shorter(staging + '/') + name;
  bool written = false;
  if (staged_file.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
  } else {
    const bool made = write(staged_file.c_str());
    // A writer that ends on a want of room, its own or a save it made within.
    save.no_room = save.no_room || (!made && GetLastError() == ERROR_DISK_FULL);
    const DWORD carried = made && exists ? carry_over(staged_file, path, status) : ERROR_SUCCESS;
    if (carried != ERROR_SUCCESS) SetLastError(carried);
    written = made && carried == ERROR_SUCCESS &&
              MoveFileExA(staged_file.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!written) DeleteFileA(staged_file.c_str());
  }
  RemoveDirectoryA(staging.c_str());
  // Whatever the writer did after, a write that found no room is why it failed.
  if (!written && save.no_room) SetLastError(ERROR_DISK_FULL);
  return written;
}

void set_disk_full() {
  SetLastError(ERROR_DISK_FULL);
  if (StagedSave* save = g_staged_saves.load()) save->no_room = true;
}

}  // namespace platform
