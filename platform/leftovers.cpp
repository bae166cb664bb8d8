// The record of what saves under way made: each staging folder and
// temporary file is written down in the store while its process lives, by
// device, inode, birth time and path, in a record file that the process
// keeps locked. A process killed outright lets its locks go, so a record
// whose lock can be taken is a leftover's, and its entry is removed only
// where what stands at the path is still the very entry recorded. A name
// alone proves nothing (another user may rename anything into a name like
// ours in a folder both may write), and the store is this user's alone, so
// no other user can read, forge or lock a record. The saves, the temporary
// files and the store's own writes call it.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_internals.h"
#include "platform/home.h"

namespace {

constexpr char kRecordFolder[] = "saves";

// What an entry is known by: a name may be given to any entry, but device,
// inode and birth time belong to one. A file system without birth times
// (ext4 of 128-byte inodes) gives a freed inode to the next entry made, so
// there the inode's generation, drawn anew for each entry, tells them apart;
// either is 0 where the file system keeps none (NFS keeps neither, and the
// inode decides alone).
struct EntryIdentity {
  unsigned long long device = 0, inode = 0;
  long long born_seconds = 0;
  unsigned born_nanoseconds = 0;
  unsigned generation = 0;
};

// What the entry is, with its owner and type in `status`; never through a link.
struct EntryStatus {
  uid_t owner = 0;
  mode_t mode = 0;
};

// The generation of the file or folder `name` in `directory` (the
// descriptor's own where `name` is empty), where it is still the one
// `identity` has found: this user's file or folder, no link, opened without
// waiting. 0 where none is kept or it cannot be read.
unsigned generation_of(int directory, const char* name, const EntryIdentity& identity, const EntryStatus& status) {
  if (identity.born_seconds != 0 || identity.born_nanoseconds != 0 || status.owner != geteuid() ||
      !(S_ISREG(status.mode) || S_ISDIR(status.mode)))
    return 0;
  constexpr int kLooking = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int entry = name[0] == '\0' ? directory : openat(directory, name, kLooking);
  struct stat opened;
  int generation = 0;
  if (entry < 0 || fstat(entry, &opened) != 0 || opened.st_ino != identity.inode ||
      ioctl(entry, FS_IOC_GETVERSION, &generation) != 0)
    generation = 0;
  if (entry >= 0 && entry != directory) close(entry);
  return static_cast<unsigned>(generation);
}

bool identity_of(int directory, const char* name, int flags, EntryIdentity* identity, EntryStatus* status) {
  struct statx found;
  if (statx(directory, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_UID | STATX_INO | STATX_BTIME,
            &found) != 0)
    return false;
  identity->device = makedev(found.stx_dev_major, found.stx_dev_minor);
  identity->inode = found.stx_ino;
  if (found.stx_mask & STATX_BTIME) {
    identity->born_seconds = found.stx_btime.tv_sec;
    identity->born_nanoseconds = found.stx_btime.tv_nsec;
  }
  status->owner = found.stx_uid;
  status->mode = found.stx_mode;
  identity->generation = generation_of(directory, name, *identity, *status);
  return true;
}

bool same_identity(const EntryIdentity& a, const EntryIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.born_seconds == b.born_seconds &&
         a.born_nanoseconds == b.born_nanoseconds && a.generation == b.generation;
}

// A record as its file holds it: "KIND DEVICE INODE SECONDS NANOSECONDS
// GENERATION" (the generation missing from earlier builds' records), a line
// feed, and the entry's absolute path to the end of the file.
struct Recorded {
  std::string record;  // the record file's name in the record folder
  int held = -1;       // open on the record file, with its lock taken
  char kind = 0;
  EntryIdentity identity;
  std::string path;
};

bool parsed(const std::string& text, Recorded* recorded) {
  const size_t end_of_line = text.find('\n');
  if (end_of_line == std::string::npos) return false;
  const std::string head = text.substr(0, end_of_line);
  EntryIdentity& identity = recorded->identity;
  char kind = 0;
  int used = 0;
  if (std::sscanf(head.c_str(), "%c %llu %llu %lld %u%n", &kind, &identity.device, &identity.inode,
                  &identity.born_seconds, &identity.born_nanoseconds, &used) != 5 ||
      (kind != platform::kRecordedFile && kind != platform::kRecordedFolder))
    return false;
  // Records of earlier builds hold no generation: theirs is taken for 0.
  int generation_used = 0;
  if (static_cast<size_t>(used) != head.size() &&
      (std::sscanf(head.c_str() + used, " %u%n", &identity.generation, &generation_used) != 1 ||
       static_cast<size_t>(used + generation_used) != head.size()))
    return false;
  recorded->kind = kind;
  recorded->path = text.substr(end_of_line + 1);
  return recorded->path.size() > 1 && recorded->path[0] == '/';
}

std::string whole_content(int descriptor) {
  std::string text;
  char chunk[1024];
  for (ssize_t got; (got = pread(descriptor, chunk, sizeof chunk, static_cast<off_t>(text.size()))) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || text.size() > PATH_MAX + 128) return std::string();
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

// Removes from the recorded folder, open as `folder`, what a save of this
// user put in it: it was made for this user alone, so its files are the
// save's. Folders in it are other saves' staging folders, which go by their
// own records first; one left empty, its save killed before its record
// named it, goes here.
void empty_recorded_folder(int folder) {
  DIR* listing = fdopendir(dup(folder));
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    struct stat status;
    if (fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != geteuid() ||
        std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    unlinkat(folder, entry->d_name, S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0);
  }
  closedir(listing);
}

// Removes the recorded entry, only where the path still leads to it and it
// is this user's own, never through a link.
void remove_recorded_entry(const Recorded& recorded) {
  const size_t slash = recorded.path.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : recorded.path.substr(0, slash);
  const std::string name = recorded.path.substr(slash + 1);
  const int above = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (above < 0) return;
  EntryIdentity found;
  EntryStatus status;
  const bool folder = recorded.kind == platform::kRecordedFolder;
  if (identity_of(above, name.c_str(), 0, &found, &status) && same_identity(found, recorded.identity) &&
      status.owner == geteuid() && (folder ? S_ISDIR(status.mode) : S_ISREG(status.mode))) {
    if (folder) {
      const int held = openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (held >= 0 && identity_of(held, "", AT_EMPTY_PATH, &found, &status) &&
          same_identity(found, recorded.identity)) {
        empty_recorded_folder(held);
      }
      if (held >= 0) close(held);
    }
    // Looked at once more right before it goes: a folder only goes empty.
    if (identity_of(above, name.c_str(), 0, &found, &status) && same_identity(found, recorded.identity) &&
        unlinkat(above, name.c_str(), folder ? AT_REMOVEDIR : 0) == 0)
      platform::file_step(platform::FileStep::removed, recorded.path.c_str());
  }
  close(above);
}

std::atomic<unsigned> g_records_made{0};

}  // namespace

namespace platform {

void remove_left_behind() {
  const std::string folder = home_path(kRecordFolder);
  const int records = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (records < 0) return;
  std::vector<Recorded> dead;
  DIR* listing = fdopendir(dup(records));
  while (const dirent* entry = listing != nullptr ? readdir(listing) : nullptr) {
    if (entry->d_name[0] == '.') continue;
    Recorded recorded;
    recorded.record = entry->d_name;
    recorded.held = openat(records, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (recorded.held < 0) continue;
    if (fstat(recorded.held, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        flock(recorded.held, LOCK_EX | LOCK_NB) != 0) {
      close(recorded.held);  // a live process's, or nothing of ours
      continue;
    }
    // One whose maker was killed before writing it down names nothing.
    if (!parsed(whole_content(recorded.held), &recorded)) recorded.path.clear();
    dead.push_back(std::move(recorded));
  }
  if (listing != nullptr) closedir(listing);
  // What a save staged within another's staging folder goes before it.
  std::sort(dead.begin(), dead.end(),
            [](const Recorded& a, const Recorded& b) { return a.path.size() > b.path.size(); });
  for (const Recorded& recorded : dead) {
    if (!recorded.path.empty()) remove_recorded_entry(recorded);
    unlinkat(records, recorded.record.c_str(), 0);
    close(recorded.held);
  }
  close(records);
}

int begin_record(std::string* record_path) {
  record_path->clear();
  remove_left_behind();
  const std::string folder = home_subfolder(kRecordFolder);
  for (int tries = 0; tries < 100; ++tries) {
    const std::string path =
        folder + "/" + std::to_string(getpid()) + "-" + std::to_string(g_records_made.fetch_add(1) + 1);
    const int record = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (record < 0 && errno == EEXIST) continue;  // a killed process of the same number left it
    if (record < 0) return -1;
    // A clean-up may have found it before its lock was taken, unwritten,
    // and removed it: then another is made.
    struct stat status;
    if (flock(record, LOCK_EX) == 0 && fstat(record, &status) == 0 && status.st_nlink > 0) {
      *record_path = path;
      return record;
    }
    close(record);
  }
  return -1;
}

void describe_record(int record, char kind, int directory, const char* name, const std::string& path) {
  EntryIdentity identity;
  EntryStatus status;
  if (record < 0 || path.empty() || path[0] != '/' ||
      !identity_of(directory, name, name[0] == '\0' ? AT_EMPTY_PATH : 0, &identity, &status))
    return;
  char head[128];
  const int length = std::snprintf(head, sizeof head, "%c %llu %llu %lld %u %u\n", kind, identity.device,
                                   identity.inode, identity.born_seconds, identity.born_nanoseconds,
                                   identity.generation);
  const std::string text = std::string(head, static_cast<size_t>(length)) + path;
  // One written in part is written off: it names nothing then.
  if (pwrite(record, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) (void)!ftruncate(record, 0);
}

void end_record(int record, const std::string& record_path) {
  if (record < 0) return;
  unlink(record_path.c_str());
  close(record);
}

std::string absolute_path_in(int folder, const std::string& given, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), target, sizeof target);
  std::string path;
  if (length > 0 && length < static_cast<ssize_t>(sizeof target) && target[0] == '/') {
    path.assign(target, static_cast<size_t>(length));
  } else if (!given.empty() && given[0] == '/') {
    path = given;
  } else {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return std::string();
    path = given.empty() || given == "." || given == "./" ? std::string(current) : std::string(current) + "/" + given;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (name.empty()) return path;
  return (path == "/" ? path : path + "/") + name;
}

}  // namespace platform
