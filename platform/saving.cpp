// Saves in place of a file: the output is made under the target's name in
// a new folder beside it and takes the target's place in one step once it
// is whole, with what the target had besides its bytes. Here too is the
// only signal handling of the platform: a stop takes away what the saves
// under way staged and the temporary files made meanwhile. The import's and
// the export's saves and the host's refusal check call it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_internals.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/descriptor.h"
#include "platform/walk.h"

namespace {

// An output being made in place of its target: the descriptors of the
// target's folder and of the staging folder made in it, the staging
// folder's name and what it is (so that only it is removed, whatever now
// bears its name), the staged file's name in it, the save's record in the
// store, and whether a write found no room meanwhile. The innermost save of
// this module comes first; each links to the one it runs within.
struct StagedSave {
  int folder = -1;
  int staging = -1;
  dev_t staging_device = 0;
  ino_t staging_inode = 0;
  char staging_name[32] = "";
  char file[NAME_MAX + 1] = "";
  char staged[PATH_MAX] = "";  // the staged file's path as the writer is handed it
  bool file_made = false;      // and, once the writer made it, what it is
  dev_t file_device = 0;
  ino_t file_inode = 0;
  int record = -1;
  char record_path[PATH_MAX] = "";
  StagedSave* outer = nullptr;
  bool no_room = false;
};

std::atomic<StagedSave*> g_staged_saves{nullptr};

// A temporary file that a stop takes away until it is deleted. Records are
// reused, never freed, so that a stop's handler, which may come between any
// two instructions and on any thread, only ever reads records that exist;
// it removes the file of a record marked live.
enum TemporaryState { kUnused, kFilling, kLive };
struct TemporaryRecord {
  std::atomic<int> state{kUnused};
  char path[PATH_MAX] = "";
  char folder[PATH_MAX] = "";  // the temporary folder `path` is in, or empty for a file alone
  int record = -1;  // its record in the store, locked while it is open
  char record_path[PATH_MAX] = "";
  TemporaryRecord* next = nullptr;
};

std::atomic<TemporaryRecord*> g_temporaries{nullptr};

// A module that is unloaded frees its records, none being live then: a
// stop's handler is in place only while one is.
struct TemporaryRecordsFreed {
  ~TemporaryRecordsFreed() {
    for (const TemporaryRecord* record = g_temporaries.load(); record != nullptr; record = record->next) {
      if (record->state.load() != kUnused) return;
    }
    for (TemporaryRecord* record = g_temporaries.exchange(nullptr); record != nullptr;) {
      TemporaryRecord* next = record->next;
      delete record;
      record = next;
    }
  }
} g_temporary_records_freed;

using platform::kStops;
using platform::StopsHeld;
using platform::Descriptor;

struct sigaction g_before_stop[std::size(kStops)];
struct sigaction g_before_file_limit;
// How many staged saves and temporary files a stop would take away now;
// the handler is in place while there is any.
int g_awaiting_stop = 0;

std::atomic<platform::FileStepWatch> g_file_step_watch{nullptr};

// A stop takes away the temporary files and what the saves under way
// staged, then goes on to the action it had before (for SIGQUIT by default
// a core dump).
void on_stop(int signal) {
  const int saved_errno = errno;
  for (const TemporaryRecord* record = g_temporaries.load(); record != nullptr; record = record->next) {
    if (record->state.load() != kLive) continue;
    // What is not removed is left to its record.
    bool removed = unlink(record->path) == 0 || errno == ENOENT;
    if (record->folder[0] != '\0') removed = rmdir(record->folder) == 0;
    if (removed && record->record_path[0] != '\0') unlink(record->record_path);
  }
  for (const StagedSave* save = g_staged_saves.load(); save != nullptr; save = save->outer) {
    unlinkat(save->staging, save->file, 0);
    struct stat named;
    if (fstatat(save->folder, save->staging_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == save->staging_device && named.st_ino == save->staging_inode)
      unlinkat(save->folder, save->staging_name, AT_REMOVEDIR);
    if (save->record_path[0] != '\0') unlink(save->record_path);
  }
  for (size_t i = 0; i < std::size(kStops); ++i) {
    if (kStops[i] == signal) sigaction(signal, &g_before_stop[i], nullptr);
  }
  errno = saved_errno;
  raise(signal);
}

// One more thing for a stop to take away; the first puts the handler in
// place. A stop the process ignores stays ignored. Called with the stops held.
void await_stop() {
  if (g_awaiting_stop++ > 0) return;
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  for (size_t i = 0; i < std::size(kStops); ++i) {
    sigaction(kStops[i], nullptr, &g_before_stop[i]);
    if (g_before_stop[i].sa_handler != SIG_IGN) sigaction(kStops[i], &stop, nullptr);
  }
}

// One thing less; after the last the stops get their actions back. Each
// module of the process keeps its own handler, each put in place over the
// one before: one that another module's has since covered stays in its
// chain, so that neither loses the other's. Called with the stops held.
void stop_awaited() {
  if (--g_awaiting_stop > 0) return;
  for (size_t i = 0; i < std::size(kStops); ++i) {
    struct sigaction now {};
    sigaction(kStops[i], nullptr, &now);
    if (now.sa_handler == on_stop) sigaction(kStops[i], &g_before_stop[i], nullptr);
  }
}

}  // namespace

namespace platform {

void note_temporary(const std::string& native, int record_held, const std::string& record_path,
                    const std::string& folder) {
  if (native.size() >= PATH_MAX || record_path.size() >= PATH_MAX || folder.size() >= PATH_MAX) {
    end_record(record_held, record_path);
    return;
  }
  StopsHeld held;
  TemporaryRecord* record = g_temporaries.load();
  for (int unused = kUnused; record != nullptr; record = record->next, unused = kUnused) {
    if (record->state.compare_exchange_strong(unused, kFilling)) break;
  }
  if (record == nullptr) {
    record = new TemporaryRecord;
    record->state.store(kFilling);
    record->next = g_temporaries.load();
    while (!g_temporaries.compare_exchange_weak(record->next, record)) {
    }
  }
  std::memcpy(record->path, native.c_str(), native.size() + 1);
  std::memcpy(record->folder, folder.c_str(), folder.size() + 1);
  std::memcpy(record->record_path, record_path.c_str(), record_path.size() + 1);
  record->record = record_held;
  record->state.store(kLive);
  await_stop();
}

namespace {

// Marks the record unused, ends its record in the store and stops waiting
// for a stop to take it away. Called with the stops held.
void end_temporary(TemporaryRecord* record) {
  int live = kLive;
  if (!record->state.compare_exchange_strong(live, kUnused)) return;
  end_record(record->record, record->record_path);
  record->record = -1;
  record->record_path[0] = '\0';
  record->folder[0] = '\0';
  stop_awaited();
}

}  // namespace

void forget_temporary(const std::string& native) {
  StopsHeld held;
  for (TemporaryRecord* record = g_temporaries.load(); record != nullptr; record = record->next) {
    if (record->state.load() == kLive && record->folder[0] == '\0' && native == record->path) end_temporary(record);
  }
}

void remove_temporary_folder(const std::string& folder) {
  StopsHeld held;
  for (TemporaryRecord* record = g_temporaries.load(); record != nullptr; record = record->next) {
    if (record->state.load() != kLive || folder != record->folder) continue;
    unlink(record->path);
    if (rmdir(record->folder) != 0 && errno != ENOENT) continue;
    file_step(FileStep::removed, record->folder);
    end_temporary(record);
  }
}

bool open_if_staged(const std::string& path, int flags, int* descriptor) {
  StagedSave* save = g_staged_saves.load();
  while (save != nullptr && path != save->staged) save = save->outer;
  if (save == nullptr || save->staging < 0) return false;
  // Made new, never an existing file and never through a link; opened again
  // only where it is still the file made.
  const bool making = (flags & O_CREAT) != 0 && !save->file_made;
  const int open_flags = making ? (flags & ~O_TRUNC) | O_EXCL : flags & ~(O_CREAT | O_EXCL);
  *descriptor = openat(save->staging, save->file, open_flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  struct stat status;
  if (*descriptor < 0 || fstat(*descriptor, &status) != 0) return true;
  if (making) {
    save->file_made = true;
    save->file_device = status.st_dev;
    save->file_inode = status.st_ino;
  } else if (!S_ISREG(status.st_mode) ||
             (save->file_made && (status.st_dev != save->file_device || status.st_ino != save->file_inode))) {
    close(*descriptor);
    *descriptor = -1;
    errno = EEXIST;
  }
  return true;
}

void file_step(FileStep step, const char* path) {
  if (const FileStepWatch watch = g_file_step_watch.load()) watch(step, path);
}

void watch_file_steps(FileStepWatch watch) { g_file_step_watch.store(watch); }

void flush_folder_of(const std::string& file, int held_folder) {
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const int descriptor = held_folder >= 0 ? openat(held_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                          : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
  file_step(FileStep::folder_flushed, folder.c_str());
}

}  // namespace platform

namespace {

// A staged save for its life: a stop leaves neither the staged file nor its
// folder, and a write beyond the file-size limit fails for want of room
// (EFBIG) instead of ending the process.
class StagedSaveScope {
 public:
  StagedSaveScope() : outermost_(g_staged_saves.load() == nullptr) {
    if (!outermost_) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &g_before_file_limit);
  }
  StagedSaveScope(const StagedSaveScope&) = delete;
  StagedSaveScope& operator=(const StagedSaveScope&) = delete;
  ~StagedSaveScope() {
    if (published_ != nullptr) {
      StopsHeld held;
      g_staged_saves.store(published_->outer);
      stop_awaited();
    }
    if (outermost_) sigaction(SIGXFSZ, &g_before_file_limit, nullptr);
  }

  // Makes the staging folder through `make_folder` with the stops held
  // back, so that no stop comes between the folder and what a stop takes
  // away.
  bool stage(StagedSave* save, const std::function<bool()>& make_folder) {
    StopsHeld held;
    const bool made = make_folder();
    if (made) {
      save->outer = g_staged_saves.load();
      g_staged_saves.store(save);
      published_ = save;
      await_stop();
    }
    return made;
  }

 private:
  bool outermost_;
  StagedSave* published_ = nullptr;
};

// A descriptor closed with the scope.

bool is_empty_folder(int folder) {
  DIR* listing = fdopendir(dup(folder));
  if (listing == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(listing);
  return empty;
}

bool has_access_list(int descriptor) {
  return fgetxattr(descriptor, "system.posix_acl_access", nullptr, 0) >= 0 ||
         fgetxattr(descriptor, "system.posix_acl_default", nullptr, 0) >= 0;
}

bool keeps_birth_times(int descriptor) {
  struct statx birth;
  return statx(descriptor, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME) != 0;
}

// Whether the folder open as `staging` (`status` as fstat gave it) is the
// one this process made at or after `before`: no folder of this user's born
// earlier passes. Where the file system keeps no birth time, the name leads
// to the folder made unless, as `exchangeable` says, someone else may rename
// what is in the target's folder; then only a folder no one else may make
// or rename anything in (as mkdir made it: a default access list's entries
// are masked by its mode) passes where its content, which no one else can
// change, unlike its status (a rename changes that), last changed since
// `before`, to the second, as such file systems keep times. ERROR_SUCCESS
// where it is, and then no one else may write it; ERROR_FILE_INVALID where
// it is not; ERROR_FILE_SYSTEM_LIMITATION where it is a folder of this
// user's that cannot be told from the one made.
DWORD folder_made_refusal(int staging, const struct stat& status, const timespec& before, bool exchangeable) {
  if (status.st_uid != geteuid() || !S_ISDIR(status.st_mode) || !is_empty_folder(staging)) return ERROR_FILE_INVALID;
  struct statx birth;
  const bool born_known = statx(staging, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 &&
                          (birth.stx_mask & STATX_BTIME) != 0;
  const auto born_before = [&] {
    return birth.stx_btime.tv_sec < before.tv_sec ||
           (birth.stx_btime.tv_sec == before.tv_sec && birth.stx_btime.tv_nsec < static_cast<uint32_t>(before.tv_nsec));
  };
  if (born_known && born_before()) return ERROR_FILE_INVALID;
  if (!born_known && exchangeable) {
    platform::Asked asked;
    asked.sticky_will_do = false;  // others could still make entries in it
    if (platform::WhoElseMayChange().judge(staging, asked).verdict != platform::Verdict::safe) return ERROR_FILE_INVALID;
    if (status.st_mtim.tv_sec < before.tv_sec) return ERROR_FILE_SYSTEM_LIMITATION;
  }
  const bool private_as_made = (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 && !has_access_list(staging);
  if (private_as_made) return ERROR_SUCCESS;
  // Ours, but given rights for others by a default access list of the
  // target's folder: none is left before anything is made in it.
  const bool made_private =
      (fremovexattr(staging, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP) &&
      (fremovexattr(staging, "system.posix_acl_default") == 0 || errno == ENODATA || errno == ENOTSUP) &&
      fchmod(staging, S_IRWXU) == 0;
  return made_private ? ERROR_SUCCESS : ERROR_FILE_INVALID;
}

// Makes the staging folder in `folder` (open on the target's folder, whose
// path as given is `folder_path`), named `prefix` (its first 3 characters)
// and eight random letters and digits, for this user alone, and opens it.
// Between its making and its opening another user who may write the
// target's folder may put something else under its name: what was opened is
// used only where it is the folder made (see folder_made_refusal), so that
// the save writes in nothing but a folder of its own, where no one else may
// make or rename anything. The staging folder is recorded in the store from
// before its making. False, with the last error set, where it cannot be
// made or is not what was made (see folder_made_refusal).
bool make_staging_folder(int folder, const std::string& folder_path, const char* prefix, StagedSave* save) {
  const bool exchangeable =
      !keeps_birth_times(folder) && platform::WhoElseMayChange().judge(folder).verdict != platform::Verdict::safe;
  std::string record_path;
  const int record = platform::begin_record(&record_path);
  std::string name;
  const std::string base = std::string(prefix != nullptr ? prefix : "").substr(0, 3);
  // The clock file times are taken from, which may lag the precise one.
  timespec before{};
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  const bool made = platform::make_unguessable(base, [&](const std::string& made) {
    if (mkdirat(folder, made.c_str(), 0700) != 0) return -1;
    platform::file_step(platform::FileStep::made, (folder_path + made).c_str());
    return 0;
  }, &name);
  const int staging = made ? openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  struct stat status;
  const DWORD refusal = staging < 0 || fstat(staging, &status) != 0
                            ? ERROR_FILE_INVALID
                            : folder_made_refusal(staging, status, before, exchangeable);
  if (refusal != ERROR_SUCCESS) {
    if (made) SetLastError(refusal);
    if (staging >= 0) close(staging);
    platform::end_record(record, record_path);
    return false;
  }
  platform::describe_record(record, platform::kRecordedFolder, staging, "",
                            platform::absolute_path_in(folder, folder_path, name));
  save->folder = folder;
  save->staging = staging;
  save->staging_device = status.st_dev;
  save->staging_inode = status.st_ino;
  std::snprintf(save->staging_name, sizeof save->staging_name, "%s", name.c_str());
  if (record >= 0 && record_path.size() < sizeof save->record_path) {
    std::memcpy(save->record_path, record_path.c_str(), record_path.size() + 1);
  } else {
    platform::end_record(record, record_path);  // too long a store to name in a stop
  }
  save->record = record >= 0 && save->record_path[0] != '\0' ? record : -1;
  return true;
}

// The path the writer is handed for the staged file: through the staging
// folder's descriptor ("/dev/fd/N/NAME"), so that it leads into that folder
// whatever its name comes to name. Without /proc there are no such names,
// and the folder's own path is used where no one else may rename what is
// in the target's folder; empty where someone may.
std::string staged_path(const StagedSave& save, const std::string& folder_path) {
  const std::string alias = "/dev/fd/" + std::to_string(save.staging);
  struct stat named;
  if (stat(alias.c_str(), &named) == 0 && named.st_dev == save.staging_device && named.st_ino == save.staging_inode)
    return alias + "/" + save.file;
  if (platform::WhoElseMayChange().judge(save.folder).verdict != platform::Verdict::safe) return std::string();
  return folder_path + save.staging_name + "/" + save.file;
}

// Removes the staging folder, emptied by its save, where its name still
// names it, and its record; a folder its save could not empty is left to
// the clean-up its record leads to, and named in the call report with why
// (a folder made append-only meanwhile, say).
void remove_staging_folder(StagedSave* save, const std::string& folder_path) {
  struct stat named;
  bool removed = false;
  int why_left = 0;
  int unlinked_staging = -1;
  {
    StopsHeld held;
    if (fstatat(save->folder, save->staging_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == save->staging_device && named.st_ino == save->staging_inode) {
      removed = unlinkat(save->folder, save->staging_name, AT_REMOVEDIR) == 0;
      if (!removed) why_left = errno;
    }
    if (removed) {
      platform::end_record(save->record, save->record_path);
    } else if (save->record >= 0) {
      close(save->record);
    }
    save->record = -1;
    save->record_path[0] = '\0';
    // Closed only once no stop can reach it through the record.
    unlinked_staging = save->staging;
    save->staging = -1;
  }
  close(unlinked_staging);
  if (removed) platform::file_step(platform::FileStep::removed, (folder_path + save->staging_name).c_str());
  if (why_left != 0)
    platform::call_report().left_behind = folder_path + save->staging_name + ": " + std::strerror(why_left);
}

bool in_my_groups(gid_t group) {
  if (group == getegid()) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Opens the file `name` in the folder open as `folder`, no link, without
// waiting (for a pipe's writer): to read where this user may, else only to
// be looked at.
int open_replaced(int folder, const std::string& name) {
  const int file = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (file >= 0 || errno != EACCES) return file;
  return openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the descriptor whose link the walk reached as `at` ("PROC/fd/N",
// `in_descriptors` said) is open for writing, as "PROC/fdinfo/N" tells:
// the kernel opens a descriptor's link anew, with the rights the file
// gives, whatever the descriptor was opened for.
bool open_for_writing(const std::string& at, size_t last) {
  const std::string info = at.substr(0, last - 3) + "/fdinfo/" + at.substr(last + 1);
  const Descriptor file(open(info.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open() || !platform::in_proc(file.get())) return false;
  char text[512];
  const ssize_t length = read(file.get(), text, sizeof text - 1);
  if (length <= 0) return false;
  text[length] = '\0';
  const char* flags = std::strstr(text, "flags:");
  unsigned long mode = 0;
  if (flags == nullptr || std::sscanf(flags, "flags: %lo", &mode) != 1 || (mode & O_PATH) != 0) return false;
  return (mode & O_ACCMODE) == O_WRONLY || (mode & O_ACCMODE) == O_RDWR;
}

// The walk of the native `path`. Where it ends at what a link of /proc
// leads to (a descriptor's), that file is replaced under the name it is at
// now, in its folder or another it was moved to, walked as any path is,
// where that name still leads to it: its link's text may name another
// file, or none (a file removed), and then the walk ends `failed` for
// ENOENT with no name, `*unusable` set to ERROR_DELETE_PENDING. Only a
// descriptor open for writing is an output (else ERROR_INVALID_ACCESS):
// one the shell opened to read may hold a file another account's link led
// it to. A descriptor not held (a name not there in a folder "fd" of
// /proc) sets ERROR_INVALID_HANDLE. A folder on the way that a descriptor
// this process was handed holds sets ERROR_DIRECTORY: whether another
// account's link led whoever opened it there cannot be told. A link at the
// last name is followed only where it is this user's or root's, in any
// folder: whoever made it would choose the file replaced.
platform::Reached walked_to_name(const std::string& path, DWORD* unusable) {
  platform::Reached held = platform::walk_path(path, nullptr, platform::LastLinks::own_or_roots);
  *unusable = ERROR_SUCCESS;
  if (held.through_handed_folder && (held.end == platform::WalkEnd::reached || held.end == platform::WalkEnd::absent)) {
    *unusable = ERROR_DIRECTORY;
    platform::Reached refused;
    refused.error_number = EBADF;
    refused.path = path;
    return refused;
  }
  const std::string& at = held.path;
  const size_t last = at.find_last_of('/');
  const bool in_descriptors = last != std::string::npos && last >= 3 && at.compare(last - 3, 4, "/fd/") == 0;
  if (held.end == platform::WalkEnd::absent && in_descriptors && platform::in_proc(held.folder.get())) {
    *unusable = ERROR_INVALID_HANDLE;
    return held;
  }
  if (held.end != platform::WalkEnd::reached || !held.through_magic_link) return held;
  if (!in_descriptors || !open_for_writing(at, last)) {
    *unusable = ERROR_INVALID_ACCESS;
    platform::Reached refused;
    refused.error_number = EBADF;
    refused.path = path;
    return refused;
  }
  char name[PATH_MAX];
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(held.entry.get())).c_str(), name, sizeof name);
  struct stat object, named;
  platform::Reached reached;
  if (length > 0 && length < static_cast<ssize_t>(sizeof name) && name[0] == '/' &&
      fstat(held.entry.get(), &object) == 0) {
    reached = platform::walk_path(std::string(name, static_cast<size_t>(length)), nullptr,
                                  platform::LastLinks::own_or_roots);
    if (reached.end != platform::WalkEnd::reached && reached.end != platform::WalkEnd::absent) return reached;
    if (reached.end == platform::WalkEnd::reached && fstat(reached.entry.get(), &named) == 0 &&
        named.st_dev == object.st_dev && named.st_ino == object.st_ino) {
      reached.through_link = true;
      return reached;
    }
  }
  *unusable = ERROR_DELETE_PENDING;
  reached = platform::Reached();
  reached.error_number = ENOENT;
  reached.path = path;
  return reached;
}

// Why the file at the native `path` may not be replaced, or ERROR_SUCCESS
// when it may or is not there. The path is walked (see walk_path), a link
// followed to the file it names, and `reached` left with where the walk
// ended: the folder the file is in, open, and its name. The file is opened
// then and judged by what was opened, which `held` (where given) keeps
// open, so that what the new file takes from it is taken from the file
// judged; `status` is what it is.
DWORD resolve_replaced(const std::string& path, platform::Reached* reached, struct stat* status, bool* exists,
                       int* held = nullptr) {
  DWORD unusable = ERROR_SUCCESS;
  *reached = walked_to_name(path, &unusable);
  *exists = false;
  if (unusable != ERROR_SUCCESS) return unusable;
  // A folder missing on the way fails the save where it would be made, but
  // one a link leads to is a link to nothing.
  const bool missing = reached->end == platform::WalkEnd::failed && reached->error_number == ENOENT;
  if (missing && reached->links == 0) return ERROR_SUCCESS;
  if (missing) return ERROR_FILE_NOT_FOUND;
  if (reached->end != platform::WalkEnd::reached && reached->end != platform::WalkEnd::absent) return reached->error();
  // Nothing can be removed from an append-only folder or renamed over what
  // is in it: the staging folder made there would stay, and no file would
  // take the target's place.
  struct statx folder;
  if (reached->folder.is_open() && statx(reached->folder.get(), "", AT_EMPTY_PATH, 0, &folder) == 0 &&
      (folder.stx_attributes & STATX_ATTR_APPEND) != 0)
    return ERROR_APPEND_ONLY_FOLDER;
  if (reached->end == platform::WalkEnd::absent) return reached->through_link ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  *exists = true;
  if (fstat(reached->entry.get(), status) != 0) return platform::error_from_errno(errno);
  Descriptor file(S_ISREG(status->st_mode) && reached->folder.is_open()
                      ? open_replaced(reached->folder.get(), reached->name)
                      : -1);
  if (S_ISREG(status->st_mode) && (file.get() < 0 || fstat(file.get(), status) != 0)) {
    // Gone, or made a link, since it was looked at.
    return errno == ELOOP ? ERROR_CANT_RESOLVE_FILENAME : platform::error_from_errno(errno);
  }
  // No read-only file is replaced, as the system replaces none, even for
  // root; nor one this user may not write, as the kernel judges it with the
  // file's owner, group, access list and flags (EPERM: an immutable file).
  if (!S_ISREG(status->st_mode) || (status->st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
  // Asked of the file opened, not its name; a kernel that cannot be asked
  // so (no faccessat2) is asked by the name.
  int writable = faccessat(file.get(), "", W_OK, AT_EMPTY_PATH);
  if (writable != 0 && (errno == EINVAL || errno == ENOSYS))
    writable = faccessat(reached->folder.get(), reached->name.c_str(), W_OK, 0);
  if (writable != 0) return errno == EPERM ? ERROR_WRITE_PROTECT : ERROR_ACCESS_DENIED;
  // An append-only file may be written at its end, but no file takes its
  // place: the rename would fail once the output is made.
  struct statx flags;
  if (statx(file.get(), "", AT_EMPTY_PATH, 0, &flags) == 0 && (flags.stx_attributes & STATX_ATTR_APPEND) != 0)
    return ERROR_CANT_ACCESS_FILE;
  // The new file must be given the old one's owner, which only a privileged
  // process may give away, and its group, unless neither that group nor
  // others may do anything with it: the new file then takes this user's
  // group, and the old group's members, who fall under the other bits
  // instead, neither gain nor lose access by the change.
  DWORD refusal = ERROR_SUCCESS;
  if (geteuid() != 0 && status->st_uid != geteuid()) {
    refusal = ERROR_INVALID_OWNER;
  } else if (geteuid() != 0 && !in_my_groups(status->st_gid) && (status->st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    refusal = ERROR_INVALID_PRIMARY_GROUP;
  }
  if (refusal == ERROR_SUCCESS && held != nullptr) *held = file.release();
  return refusal;
}

// The extended attributes of the open file `from` (its access list among
// them) onto the open file `to`; false when one cannot be read or set. A
// file open only to be looked at has its attributes read through its
// descriptor's name, which leads to it whatever its own name now names.
bool copy_attributes(int from, int to) {
  const std::string alias = "/proc/self/fd/" + std::to_string(from);
  const bool by_alias = flistxattr(from, nullptr, 0) < 0 && errno == EBADF;
  auto list = [&](char* names, size_t size) {
    return by_alias ? listxattr(alias.c_str(), names, size) : flistxattr(from, names, size);
  };
  auto get = [&](const char* name, void* value, size_t size) {
    return by_alias ? getxattr(alias.c_str(), name, value, size) : fgetxattr(from, name, value, size);
  };
  const ssize_t listed = list(nullptr, 0);
  if (listed < 0) return errno == ENOTSUP;  // a file system without them
  std::vector<char> names(static_cast<size_t>(listed) + 1);
  if (list(names.data(), names.size()) != listed) return false;
  std::vector<char> value;
  for (const char* name = names.data(); name < names.data() + listed; name += std::strlen(name) + 1) {
    const ssize_t length = get(name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<size_t>(length) + 1);
    if (get(name, value.data(), value.size()) != length ||
        fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Gives the staged file what the file it replaces has besides its bytes:
// owner and group (this user's where the old group is not and may do
// nothing with the file), permissions, access list and other extended
// attributes, and no access list of its own that the old file lacked (one
// inherited from the folder); then sends it to the disk, so that what takes
// the old file's place is whole even after a power loss. Why it could not,
// or ERROR_SUCCESS.
DWORD carry_over(int staging, const char* name, const std::string& staged, int replaced, const struct stat& status) {
  const int file = openat(staging, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return platform::error_from_errno(errno);
  const gid_t group = geteuid() == 0 || in_my_groups(status.st_gid) ? status.st_gid : getegid();
  DWORD error = ERROR_SUCCESS;
  if (fchown(file, status.st_uid, group) != 0) {
    error = ERROR_INVALID_OWNER;
  } else if (fremovexattr(file, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP) {
    error = ERROR_EA_ACCESS_DENIED;
  } else if (fchmod(file, status.st_mode & 07777) != 0) {
    error = platform::error_from_errno(errno);
  } else if (!copy_attributes(replaced, file)) {
    error = ERROR_EA_ACCESS_DENIED;
  } else {
    platform::file_step(platform::FileStep::attributes_given, staged.c_str());
    if (fsync(file) != 0) error = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    platform::file_step(platform::FileStep::flushed, staged.c_str());
  }
  close(file);
  return error;
}

}  // namespace

namespace platform {

DWORD replacement_refusal(const char* target) {
  if (target == nullptr) return ERROR_INVALID_PARAMETER;
  Reached reached;
  struct stat status;
  bool exists = false;
  return resolve_replaced(native_path(target), &reached, &status, &exists);
}

bool through_handed_folder(const char* path) {
  return path != nullptr && walk_path(native_path(path)).through_handed_folder;
}

std::string linked_path(const char* path) {
  const std::string native = native_path(path);
  DWORD unusable = ERROR_SUCCESS;
  const Reached reached = walked_to_name(native, &unusable);
  if (unusable != ERROR_SUCCESS) return std::string();
  if (reached.end == WalkEnd::failed && reached.error_number == ENOENT && reached.links == 0) return native;
  if (reached.end == WalkEnd::absent ? reached.through_link : reached.end != WalkEnd::reached) return std::string();
  return reached.path;
}

bool write_in_place_of(const char* target, const char* prefix, const std::function<bool(const char* path)>& write) {
  if (target == nullptr) return false;
  Reached reached;
  struct stat status;
  bool exists = false;
  int held = -1;
  const DWORD refusal = resolve_replaced(native_path(target), &reached, &status, &exists, &held);
  const Descriptor replaced(held);  // what the new file takes its attributes from
  if (refusal != ERROR_SUCCESS) {
    SetLastError(refusal);
    return false;
  }
  const std::string& path = reached.path;
  const std::string& name = reached.name;
  if (name.empty()) {  // a folder on the way is missing, or the path names a folder
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (name.size() > NAME_MAX) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // The target's folder as the walk reached it: what follows is made and
  // moved there through this descriptor, whatever its path comes to lead to.
  const std::string folder_path = path.substr(0, path.find_last_of('/') + 1);
  const Descriptor folder(std::move(reached.folder));
  if (!folder.is_open()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  StagedSave save;  // outlives the scope that publishes it
  std::memcpy(save.file, name.c_str(), name.size() + 1);
  StagedSaveScope scope;
  const bool staged = scope.stage(&save, [&] { return make_staging_folder(folder.get(), folder_path, prefix, &save); });
  if (!staged) return false;
  const std::string staged_file = staged_path(save, folder_path);
  bool written = false;
  if (staged_file.empty()) {
    SetLastError(ERROR_NOT_SUPPORTED);
  } else if (staged_file.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
  } else {
    std::memcpy(save.staged, staged_file.c_str(), staged_file.size() + 1);
    const bool made = write(staged_file.c_str());
    // A writer that ends on a want of room, its own or a save it made within.
    save.no_room = save.no_room || (!made && GetLastError() == ERROR_DISK_FULL);
    const DWORD carried =
        made && exists ? carry_over(save.staging, save.file, staged_file, replaced.get(), status) : ERROR_SUCCESS;
    if (carried != ERROR_SUCCESS) SetLastError(carried);
    written = made && carried == ERROR_SUCCESS && renameat(save.staging, save.file, folder.get(), name.c_str()) == 0;
    if (made && carried == ERROR_SUCCESS && !written) set_last_error_from_errno();
    if (written) file_step(FileStep::renamed, path.c_str());
    if (!written && unlinkat(save.staging, save.file, 0) == 0) file_step(FileStep::removed, staged_file.c_str());
  }
  remove_staging_folder(&save, folder_path);
  // The rename reaches the disk with the folder; a folder this user may not
  // read cannot be flushed, and the file is in its place all the same.
  if (written && exists) flush_folder_of(path, folder.get());
  // Whatever the writer did after, a write that found no room is why it failed.
  if (!written && save.no_room) SetLastError(ERROR_DISK_FULL);
  return written;
}

void set_disk_full() {
  SetLastError(ERROR_DISK_FULL);
  if (StagedSave* save = g_staged_saves.load()) save->no_room = true;
}

}  // namespace platform
