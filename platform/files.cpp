// File services over POSIX file descriptors.
//
// A file handle is the address of an OpenFile record. Windows refuses an open
// whose access collides with the share mode of a handle already open on the
// same file; the system relies on that (an existing file in use answers a
// sharing violation), so the rule is kept among the handles of this process.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_internals.h"
#include "platform/home.h"
#include "platform/walk.h"

namespace {

constexpr uint32_t kSearchMagic = 0x48435253;  // "SRCH"

// The cap on the free space of every volume, while a test plays a full disk.
std::optional<uint64_t> g_free_space_limit;

constexpr int64_t kSizeAsked = -1;

// The handle's file pointer is kept here rather than in the descriptor, so
// that a seek costs no system call and a transfer is one. A handle that
// writes and lets nobody else write knows the file's size too: its own
// writes and cuts are then the only changes.
// Writes a platform::WriteGathering holds back: `used` bytes that belong in
// the file from `start` on. Once some could not be sent, every later write
// through the handle and the gathering's finish fail.
struct GatheredWrites {
  static constexpr size_t kPiece = size_t{256} << 10;
  std::unique_ptr<char[]> bytes{new (std::nothrow) char[kPiece]};
  size_t used = 0;
  int64_t start = 0;
  bool lost = false;
};

struct OpenFile {
  platform::KernelHandle head;
  int descriptor;
  DWORD access;
  DWORD share;
  dev_t device;
  ino_t inode;
  int64_t position;
  int64_t size;  // kSizeAsked: asked of the system each time
  std::unique_ptr<GatheredWrites> gathered;  // while a WriteGathering lives
};

struct FileSearch {
  uint32_t magic;
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next;
};

std::vector<OpenFile*> g_open_files;

OpenFile* file_of(HANDLE handle) {
  return reinterpret_cast<OpenFile*>(platform::find_handle(handle, platform::HandleKind::file));
}

bool share_conflict(const OpenFile& open, DWORD access, DWORD share) {
  if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return true;
  if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

bool in_use_elsewhere(const std::string& path, DWORD access, DWORD share) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  for (const OpenFile* open : g_open_files) {
    if (open->device == status.st_dev && open->inode == status.st_ino && share_conflict(*open, access, share))
      return true;
  }
  return false;
}

// 100-nanosecond intervals since 1601-01-01, the Windows file time.
FILETIME file_time(time_t seconds) {
  const uint64_t intervals = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
  return FILETIME{static_cast<DWORD>(intervals), static_cast<DWORD>(intervals >> 32)};
}

DWORD attributes_of(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISREG(status.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  return (status.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

bool copy_text(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// Windows file-name wildcards: '*' any run, '?' one character, case ignored;
// "*.*" matches a name without a dot too.
bool wildcard_match(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// A missing file is "file not found", a missing folder "path not found".
bool parent_missing(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  struct stat status;
  return stat(path.substr(0, slash).c_str(), &status) != 0;
}

// `bytes` at `offset`, all of them; false with the error set otherwise.
bool write_all_at(int descriptor, const char* bytes, size_t count, int64_t offset, size_t* written) {
  size_t total = 0;
  while (total < count) {
    const ssize_t put = pwrite(descriptor, bytes + total, count - total, offset + static_cast<int64_t>(total));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (platform::set_last_error_from_errno() == ERROR_DISK_FULL) platform::set_disk_full();
      if (written != nullptr) *written = total;
      return false;
    }
    total += static_cast<size_t>(put);
    platform::file_step(platform::FileStep::written, "");
  }
  if (written != nullptr) *written = total;
  return true;
}

// Sends what the handle has gathered to its file; false once anything
// gathered could not be sent.
bool send_gathered(OpenFile* file) {
  GatheredWrites* gathered = file->gathered.get();
  if (gathered == nullptr) return true;
  if (gathered->used != 0 && !gathered->lost) {
    gathered->lost = !write_all_at(file->descriptor, gathered->bytes.get(), gathered->used, gathered->start, nullptr);
  } else if (gathered->lost) {
    SetLastError(ERROR_WRITE_FAULT);
  }
  gathered->start += static_cast<int64_t>(gathered->used);
  gathered->used = 0;
  return !gathered->lost;
}

// Before anything else looks at a file, what every handle of it gathered.
bool send_gathered_of(dev_t device, ino_t inode) {
  bool sent = true;
  for (OpenFile* open : g_open_files) {
    if (open->gathered != nullptr && open->device == device && open->inode == inode) sent = send_gathered(open) && sent;
  }
  return sent;
}

void send_all_gathered() {
  for (OpenFile* open : g_open_files) send_gathered(open);
}

int64_t size_of(const OpenFile& file) {
  if (file.size != kSizeAsked) return file.size;
  struct stat status;
  return fstat(file.descriptor, &status) == 0 ? status.st_size : -1;
}

// After `bytes` were written at the position, the position is past them.
void advance_written(OpenFile* file, DWORD bytes) {
  file->position += bytes;
  if (file->size != kSizeAsked) file->size = std::max(file->size, file->position);
}

HFILE hfile_of(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? HFILE_ERROR : static_cast<HFILE>(reinterpret_cast<intptr_t>(handle));
}

HANDLE handle_of(HFILE file) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)); }

DWORD share_from_of_mode(int mode) {
  switch (mode & 0x70) {
    case OF_SHARE_EXCLUSIVE: return 0;
    case OF_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE) {
  if (name == nullptr || *name == '\0' || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(name == nullptr || *name == '\0' ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = platform::native_path(name);
  struct stat status;
  const bool exists = stat(path.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (exists && disposition == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (in_use_elsewhere(path, access, share)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;
  if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) flags |= O_TRUNC;
  if ((flags & O_TRUNC) && !(access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (exists) send_gathered_of(status.st_dev, status.st_ino);
  // A new file gets what the umask leaves of 0666, as from cp or an editor.
  // Opened without waiting, for a pipe's writer say, and judged by what was
  // opened: a pipe put in place of a file since it was looked at is refused.
  int descriptor = -1;
  if (!platform::open_if_staged(path, flags | O_NONBLOCK, &descriptor))
    descriptor = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor >= 0 && (fstat(descriptor, &status) != 0 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
                          S_ISDIR(status.st_mode) || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    close(descriptor);
    descriptor = -1;
    errno = EACCES;
  }
  if (descriptor < 0) {
    const bool folder_missing = errno == ENOENT && parent_missing(path);
    platform::set_last_error_from_errno();
    if (folder_missing) SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (flags & O_CREAT) platform::file_step(platform::FileStep::made, path.c_str());
  const bool sole_writer = (access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE);
  auto* file = new OpenFile{{platform::HandleKind::file}, descriptor, access, share, status.st_dev, status.st_ino, 0,
                            sole_writer ? static_cast<int64_t>(status.st_size) : kSizeAsked, nullptr};
  g_open_files.push_back(file);
  platform::enter_handle(&file->head);
  // Opening an existing file with a creating disposition reports that it existed.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
  return file;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes, DWORD* bytes_read, void*) {
  if (bytes_read != nullptr) *bytes_read = 0;
  OpenFile* file = file_of(handle);
  if (file == nullptr || (buffer == nullptr && bytes != 0)) {
    SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(file->access & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!send_gathered(file)) return FALSE;
  DWORD total = 0;
  while (total < bytes) {
    const ssize_t got =
        pread(file->descriptor, static_cast<char*>(buffer) + total, bytes - total, file->position + total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      platform::set_last_error_from_errno();
      file->position += total;
      return FALSE;
    }
    if (got == 0) break;  // end of file: success with fewer bytes
    total += static_cast<DWORD>(got);
  }
  file->position += total;
  if (bytes_read != nullptr) *bytes_read = total;
  return TRUE;
}

namespace {

// The file a write goes to, or null with the error set.
OpenFile* file_to_write(HANDLE handle, bool bad_request) {
  OpenFile* file = file_of(handle);
  if (file == nullptr || bad_request) {
    SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(file->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

// Where bytes written at the file's position go among those it gathers,
// and how many of `wanted`, in whole `unit`s, fit there. What was gathered
// is sent first when the write does not go on where it ends or not one unit
// fits beside it. Null when that could not be sent.
char* gathered_room(OpenFile* file, DWORD wanted, DWORD unit, DWORD* fits) {
  GatheredWrites* gathered = file->gathered.get();
  const bool follows = gathered->start + static_cast<int64_t>(gathered->used) == file->position;
  if ((gathered->lost || !follows || GatheredWrites::kPiece - gathered->used < unit) && !send_gathered(file)) {
    return nullptr;
  }
  if (gathered->used == 0) gathered->start = file->position;
  *fits = static_cast<DWORD>(std::min<size_t>(wanted, (GatheredWrites::kPiece - gathered->used) / unit * unit));
  return gathered->bytes.get() + gathered->used;
}

void add_gathered(OpenFile* file, DWORD bytes) {
  file->gathered->used += bytes;
  advance_written(file, bytes);
}

}  // namespace

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes, DWORD* bytes_written, void*) {
  if (bytes_written != nullptr) *bytes_written = 0;
  OpenFile* file = file_to_write(handle, buffer == nullptr && bytes != 0);
  if (file == nullptr) return FALSE;
  // A small write joins what the handle gathers; any other is preceded by it.
  if (file->gathered != nullptr && bytes < GatheredWrites::kPiece / 2) {
    DWORD fits = 0;
    char* room = gathered_room(file, bytes, std::max<DWORD>(bytes, 1), &fits);
    if (room == nullptr) return FALSE;
    if (bytes != 0) std::memcpy(room, buffer, bytes);
    add_gathered(file, bytes);
    if (bytes_written != nullptr) *bytes_written = bytes;
    return TRUE;
  }
  if (!send_gathered(file)) return FALSE;
  size_t total = 0;
  const bool written = write_all_at(file->descriptor, static_cast<const char*>(buffer), bytes, file->position, &total);
  advance_written(file, static_cast<DWORD>(total));
  if (bytes_written != nullptr) *bytes_written = static_cast<DWORD>(total);
  return written ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distance_high, DWORD method) {
  OpenFile* file = file_of(handle);
  if (file == nullptr || method > FILE_END) {
    SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high word the distance is a signed 32-bit value.
  const int64_t move = distance_high != nullptr
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                                  static_cast<uint32_t>(distance))
                           : static_cast<int64_t>(distance);
  const int64_t base = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? file->position : size_of(*file);
  if (base < 0) {
    platform::set_last_error_from_errno();
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = base + move;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high == nullptr && target > 0xFFFFFFFEll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  file->position = target;
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(target >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

BOOL SetEndOfFile(HANDLE handle) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(file->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!send_gathered(file)) return FALSE;
  // A sole writer cutting its file at the length it has makes no call: on
  // ext4 a cut to length 0 marks the file to have everything written to it
  // sent to the disk when it closes, which costs a save a flush.
  if (file->size == file->position) return TRUE;
  if (ftruncate(file->descriptor, static_cast<off_t>(file->position)) != 0) {
    platform::set_last_error_from_errno();
    return FALSE;
  }
  if (file->size != kSizeAsked) file->size = file->position;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const bool flushed = send_gathered(file) && fsync(file->descriptor) == 0;
  platform::file_step(platform::FileStep::flushed, "");
  return flushed ? TRUE : FALSE;
}

DWORD GetFileSize(HANDLE handle, DWORD* size_high) {
  const OpenFile* file = file_of(handle);
  const int64_t size = file != nullptr ? size_of(*file) : -1;
  if (size < 0) {
    if (file == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    else platform::set_last_error_from_errno();
    return 0xFFFFFFFF;
  }
  if (size_high != nullptr) *size_high = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
  return static_cast<DWORD>(size);
}

BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information) {
  OpenFile* file = file_of(handle);
  struct stat status;
  if (file == nullptr || information == nullptr || !send_gathered(file) || fstat(file->descriptor, &status) != 0) {
    SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  const uint64_t index = static_cast<uint64_t>(status.st_ino);
  *information = BY_HANDLE_FILE_INFORMATION{attributes_of(status),
                                            file_time(status.st_ctime),
                                            file_time(status.st_atime),
                                            file_time(status.st_mtime),
                                            static_cast<DWORD>(status.st_dev),
                                            static_cast<DWORD>(size >> 32),
                                            static_cast<DWORD>(size),
                                            static_cast<DWORD>(status.st_nlink),
                                            static_cast<DWORD>(index >> 32),
                                            static_cast<DWORD>(index)};
  return TRUE;
}

DWORD GetFinalPathNameByHandleA(HANDLE handle, LPSTR buffer, DWORD size, DWORD) {
  const OpenFile* file = file_of(handle);
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char path[PATH_MAX];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(file->descriptor)).c_str(), path, sizeof path - 1);
  if (length <= 0) {
    platform::set_last_error_from_errno();
    return 0;
  }
  const std::string final_path(path, static_cast<size_t>(length));
  if (!copy_text(final_path, buffer, size)) return static_cast<DWORD>(final_path.size() + 1);
  return static_cast<DWORD>(final_path.size());
}

BOOL DeleteFileA(LPCSTR name) {
  const std::string path = platform::native_path(name);
  struct stat status;
  if (name == nullptr || stat(path.c_str(), &status) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (S_ISDIR(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A file open without delete sharing cannot be deleted.
  for (const OpenFile* open : g_open_files) {
    if (open->device == status.st_dev && open->inode == status.st_ino && !(open->share & FILE_SHARE_DELETE)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  if (unlink(path.c_str()) != 0) {
    platform::set_last_error_from_errno();
    return FALSE;
  }
  platform::forget_temporary(path);
  platform::file_step(platform::FileStep::removed, path.c_str());
  return TRUE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR new_name, BOOL fail_if_exists) {
  if (existing == nullptr || new_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string source_path = platform::native_path(existing);
  const std::string target_path = platform::native_path(new_name);
  send_all_gathered();
  const int source = open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    platform::set_last_error_from_errno();
    return FALSE;
  }
  struct stat status;
  fstat(source, &status);
  const int target =
      open(target_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC), 0644);
  if (target < 0) {
    platform::set_last_error_from_errno();
    close(source);
    return FALSE;
  }
  platform::file_step(platform::FileStep::made, target_path.c_str());
  char chunk[65536];
  bool copied = true;
  for (;;) {
    const ssize_t got = read(source, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    if (!platform::full_write(target, chunk, static_cast<size_t>(got))) {
      copied = false;
      break;
    }
  }
  if (!copied) platform::set_last_error_from_errno();
  close(source);
  if (close(target) != 0) copied = false;
  if (!copied) unlink(target_path.c_str());  // no partial copy is left behind
  return copied ? TRUE : FALSE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR new_name) { return MoveFileExA(existing, new_name, 0); }

BOOL MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags) {
  if (existing == nullptr || new_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string target_path = platform::native_path(new_name);
  struct stat status;
  const bool exists = stat(target_path.c_str(), &status) == 0;
  if (exists && ((flags & MOVEFILE_REPLACE_EXISTING) == 0 || S_ISDIR(status.st_mode))) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  const std::string source_path = platform::native_path(existing);
  if (rename(source_path.c_str(), target_path.c_str()) != 0) {
    platform::set_last_error_from_errno();
    return FALSE;
  }
  platform::forget_temporary(source_path);
  platform::file_step(platform::FileStep::renamed, target_path.c_str());
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  struct stat status;
  if (name == nullptr || stat(platform::native_path(name).c_str(), &status) != 0) {
    platform::set_last_error_from_errno();
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes_of(status);
}

BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES*) {
  if (name == nullptr || mkdir(platform::native_path(name).c_str(), 0755) != 0) {
    if (errno == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
    else platform::set_last_error_from_errno();
    return FALSE;
  }
  platform::file_step(platform::FileStep::made, name);
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR name) {
  if (name == nullptr || rmdir(platform::native_path(name).c_str()) != 0) {
    platform::set_last_error_from_errno();
    return FALSE;
  }
  platform::file_step(platform::FileStep::removed, name);
  return TRUE;
}

namespace {

// The parts of a path between separators of either kind, without its "."
// and empty parts.
std::vector<std::string> path_parts(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool ends_with_separator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// A drive path in full as the system makes it, without touching the disk:
// ".." is folded as text and never climbs above the drive's root.
std::string full_drive_path(const std::string& path) {
  std::vector<std::string> kept;
  for (const std::string& part : path_parts(path.substr(2))) {
    if (part != "..") kept.push_back(part);
    else if (!kept.empty()) kept.pop_back();
  }
  std::string full = path.substr(0, 2);
  for (const std::string& part : kept) full += '\\' + part;
  if (kept.empty() || ends_with_separator(path)) full += '\\';
  return full;
}

// A POSIX path in full as the kernel reads it. ".." after a link is the
// folder above the link's target, so the path up to its last ".." is
// walked (see walk_path) and named as the kernel names what the walk
// reached, and the rest, which holds no "..", is joined to it as written.
// Where the walk cannot go up (a missing folder, a file taken for one, a
// link not followed, no /proc to name the folder) the ".." is kept, and
// using the path fails as it would, rather than naming another file. So it
// is through a folder a descriptor this process was handed holds: a name
// of what is above it would hide that an output's way passes through it
// (see through_handed_folder).
// Empty, with the last error set,
// when the current folder is not known (ERROR_FILENAME_EXCED_RANGE: its name
// is longer than a path may be).
std::string full_posix_path(const std::string& path) {
  const char separator = path.find('/') == std::string::npos && path.find('\\') != std::string::npos ? '\\' : '/';
  std::string base;  // what the parts go after: the root, the current folder or what the kernel resolved
  if (path[0] != '/' && path[0] != '\\') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) {
      // A name that does not fit in the longest path is too long, not gone.
      if (errno == ERANGE) errno = ENAMETOOLONG;
      platform::set_last_error_from_errno();
      return std::string();
    }
    base = current;
  }
  std::vector<std::string> parts = path_parts(path);
  const auto after_last_up = std::find(parts.rbegin(), parts.rend(), "..").base();
  if (after_last_up != parts.begin()) {
    std::string through = base;
    for (auto part = parts.begin(); part != after_last_up; ++part) through += "/" + *part;
    // Walked as every path a user hands is, so that a link another user
    // planted is not followed, and named as the kernel names what the walk
    // reached.
    const platform::Reached reached = platform::walk_path(through);
    char resolved[PATH_MAX];
    const ssize_t length =
        reached.end == platform::WalkEnd::reached && !reached.through_handed_folder
            ? readlink(("/proc/self/fd/" + std::to_string(reached.entry.get())).c_str(), resolved, sizeof resolved)
            : -1;
    if (length > 0 && length < static_cast<ssize_t>(sizeof resolved) && resolved[0] == '/') {
      base.assign(resolved, static_cast<size_t>(length));
      parts.erase(parts.begin(), after_last_up);
    }
  }
  std::string full = base == "/" ? std::string() : base;
  for (const std::string& part : parts) full += separator + part;
  if (full.empty() || ends_with_separator(path)) full += separator;
  return full;
}

}  // namespace

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string path(name);
  const std::string full = platform::starts_with_drive(path) ? full_drive_path(path) : full_posix_path(path);
  if (full.empty()) return 0;
  if (full.size() + 1 > size || buffer == nullptr) return static_cast<DWORD>(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (file_part != nullptr) {
    const size_t last = full.find_last_of("/\\");
    *file_part = last + 1 < full.size() ? buffer + last + 1 : nullptr;
  }
  return static_cast<DWORD>(full.size());
}

DWORD GetShortPathNameA(LPCSTR long_path, LPSTR buffer, DWORD size) {
  struct stat status;
  if (long_path == nullptr || stat(platform::native_path(long_path).c_str(), &status) != 0) {
    SetLastError(long_path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::string path(long_path);
  if (!copy_text(path, buffer, size)) return static_cast<DWORD>(path.size() + 1);
  return static_cast<DWORD>(path.size());
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char current[4096];
  if (getcwd(current, sizeof current) == nullptr) {
    platform::set_last_error_from_errno();
    return 0;
  }
  std::string folder(current);
  // A folder inside drive_x of the home is shown as the drive's path.
  char home[4096];
  if (realpath(platform::home_folder().c_str(), home) != nullptr) {
    const std::string drives = std::string(home) + "/drive_";
    if (folder.compare(0, drives.size(), drives) == 0 && folder.size() > drives.size() &&
        std::isalpha(static_cast<unsigned char>(folder[drives.size()])) &&
        (folder.size() == drives.size() + 1 || folder[drives.size() + 1] == '/')) {
      std::string rest = folder.substr(drives.size() + 1);
      std::replace(rest.begin(), rest.end(), '/', '\\');
      folder = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(folder[drives.size()])))) +
               ":" + (rest.empty() ? "\\" : rest);
    }
  }
  if (!copy_text(folder, buffer, size)) return static_cast<DWORD>(folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (chdir(platform::native_path(path).c_str()) != 0) {
    platform::set_last_error_from_errno();
    return FALSE;
  }
  return TRUE;
}

DWORD GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const std::string folder = platform::home_path("windows");
  if (!copy_text(folder, buffer, size)) return static_cast<DWORD>(folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

DWORD GetSystemDirectoryA(LPSTR buffer, UINT size) {
  const std::string folder = platform::home_path("windows/system");
  if (!copy_text(folder, buffer, size)) return static_cast<DWORD>(folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  const std::string folder = platform::home_subfolder("temp") + "/";
  if (!copy_text(folder, buffer, size)) return static_cast<DWORD>(folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

namespace {

// `base` (a folder's path and a prefix of at most 3 characters) followed by
// `number` in up to four hexadecimal digits and `suffix`.
std::string numbered_name(const std::string& base, UINT number, const char* suffix) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%X", number & 0xFFFF);
  return base + digits + suffix;
}

// What a test makes getrandom answer, and the file read in place of
// /dev/urandom; see fail_random_draws.
int g_random_failure = 0;
int g_random_failures_left = 0;
const char* g_random_device = nullptr;

ssize_t draw_from_kernel(unsigned char* bytes, size_t count) {
  if (g_random_failures_left > 0) {
    --g_random_failures_left;
    errno = g_random_failure;
    return -1;
  }
  return getrandom(bytes, count, 0);
}

// Reads `count` random bytes from /dev/urandom, where it is the kernel's
// device for them (no link, and not some other device, /dev/zero say,
// put in its place).
bool draw_from_device(unsigned char* bytes, size_t count) {
  const int device = open(g_random_device != nullptr ? g_random_device : "/dev/urandom",
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (device < 0) return false;
  struct stat status;
  bool whole = fstat(device, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 9);
  for (size_t got = 0; whole && got < count;) {
    const ssize_t read_now = read(device, bytes + got, count - got);
    if (read_now < 0 && errno == EINTR) continue;
    whole = read_now > 0;
    if (whole) got += static_cast<size_t>(read_now);
  }
  close(device);
  return whole;
}

// Fills `bytes` with random ones from the kernel, through getrandom or,
// where it fails (a kernel without it, a filter of system calls), from
// /dev/urandom. False where neither gives them.
bool draw_random(unsigned char* bytes, size_t count) {
  ssize_t drawn;
  do {
    drawn = draw_from_kernel(bytes, count);
  } while (drawn < 0 && errno == EINTR);
  return drawn == static_cast<ssize_t>(count) || draw_from_device(bytes, count);
}

// Whether the native folder is the store's temp folder.
bool is_store_temp(const std::string& folder) {
  struct stat given, temp;
  return stat(folder.c_str(), &given) == 0 && stat(platform::home_path("temp").c_str(), &temp) == 0 &&
         given.st_dev == temp.st_dev && given.st_ino == temp.st_ino;
}

}  // namespace

namespace platform {

std::optional<FileVersion> file_version(std::FILE* stream) {
  struct stat status;
  if (fstat(fileno(stream), &status) != 0) return std::nullopt;
  return FileVersion{static_cast<uint64_t>(status.st_size), status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
                     status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

bool full_write(int descriptor, const void* buffer, size_t bytes) {
  const auto* at = static_cast<const char*>(buffer);
  while (bytes > 0) {
    const ssize_t written = write(descriptor, at, bytes);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    bytes -= static_cast<size_t>(written);
  }
  return true;
}

bool full_read(int descriptor, void* buffer, size_t bytes) {
  auto* at = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t got = read(descriptor, at, bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    bytes -= static_cast<size_t>(got);
  }
  return true;
}


UINT make_first_free(const std::string& base, const char* suffix, const std::function<int(const std::string&)>& make,
                     std::string* made) {
  const UINT start = static_cast<UINT>(std::time(nullptr) ^ getpid()) & 0xFFFF;
  for (UINT step = 0; step < 0x10000; ++step) {
    const UINT number = ((start + step) & 0xFFFF) == 0 ? 1 : (start + step) & 0xFFFF;
    *made = numbered_name(base, number, suffix);
    if (made->size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    if (make(*made) == 0) return number;
    if (errno != EEXIST) {
      platform::set_last_error_from_errno();
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

bool make_unguessable(const std::string& base, const std::function<int(const std::string&)>& make, std::string* made) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kDrawn = 8;  // 62^8 names: none to guess, none to use up
  constexpr int kTries = 100;
  for (int tried = 0; tried < kTries; ++tried) {
    *made = base;
    while (made->size() < base.size() + kDrawn) {
      unsigned char random[16];
      if (!draw_random(random, sizeof random)) {
        SetLastError(ERROR_DEVICE_NOT_AVAILABLE);
        return false;
      }
      // Only bytes below a whole number of rounds of the letters, so that each is as likely.
      for (unsigned char byte : random) {
        if (byte < 248 && made->size() < base.size() + kDrawn) *made += kLetters[byte % 62];
      }
    }
    if (made->size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    if (make(*made) == 0) return true;
    if (errno != EEXIST) {
      set_last_error_from_errno();
      return false;
    }
  }
  SetLastError(ERROR_CANNOT_MAKE);
  return false;
}

bool folder_takes_new_files(const char* folder) {
  const std::string native = native_path(folder);
  const char* path = native.empty() ? "." : native.c_str();
  const int unnamed = open(path, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    close(unnamed);
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    set_last_error_from_errno();
    return false;
  }
  // A file system without unnamed files: a probe under a name, where no one
  // else may give that name to another file; elsewhere the system's own
  // judgement of whether this user may add an entry.
  const int held = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0 || WhoElseMayChange().judge(held).verdict != Verdict::safe) {
    if (held >= 0) close(held);
    if (faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0) return true;
    set_last_error_from_errno();
    return false;
  }
  // A stop waits until the probe is gone again.
  StopsHeld stops_held;
  std::string probe;
  const bool made = make_first_free("~pr", "", [&](const std::string& name) {
    const int created = openat(held, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return created < 0 ? -1 : close(created);
  }, &probe) != 0;
  if (made) unlinkat(held, probe.c_str(), 0);
  close(held);
  return made;
}

}  // namespace platform

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  if (folder == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base(folder);
  if (!base.empty() && base.back() != '/' && base.back() != '\\')
    base += base.find('\\') != std::string::npos || (base.size() >= 2 && base[1] == ':') ? '\\' : '/';
  base += std::string(prefix != nullptr ? prefix : "").substr(0, 3);
  std::string path;
  UINT number = unique & 0xFFFF;
  if (unique != 0) {
    path = numbered_name(base, unique, ".TMP");
    if (path.size() >= MAX_PATH) return 0;
  } else {
    // A file made in the store's temp folder is recorded, so that should a
    // process be killed outright the next record made takes it away.
    const std::string native_folder = platform::native_path(folder);
    std::string record_path;
    const int record = is_store_temp(native_folder) ? platform::begin_record(&record_path) : -1;
    platform::StopsHeld held;
    number = platform::make_first_free(base, ".TMP", [](const std::string& made) {
      const std::string native = platform::native_path(made.c_str());
      const int created = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (created < 0) return -1;
      close(created);
      platform::file_step(platform::FileStep::made, native.c_str());
      return 0;
    }, &path);
    if (number == 0) {
      platform::end_record(record, record_path);
      return 0;
    }
    const std::string native = platform::native_path(path.c_str());
    platform::describe_record(record, platform::kRecordedFile, AT_FDCWD, native.c_str(),
                              platform::absolute_path_in(AT_FDCWD, native_folder, platform::base_name(native)));
    platform::note_temporary(native, record, record_path);
  }
  std::memcpy(name, path.c_str(), path.size() + 1);
  return number;
}

namespace platform {

std::string make_temporary_folder(const char* prefix, const char* file_name) {
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  if (length == 0 || length >= sizeof temp) return std::string();
  const std::string native_folder = native_path(temp);
  std::string record_path;
  const int record = begin_record(&record_path);
  StopsHeld held;
  std::string made;
  const UINT number = make_first_free(native_folder + std::string(prefix).substr(0, 3), "",
                                      [](const std::string& name) { return mkdir(name.c_str(), 0700); }, &made);
  if (number == 0) {
    end_record(record, record_path);
    return std::string();
  }
  describe_record(record, kRecordedFolder, AT_FDCWD, made.c_str(),
                  absolute_path_in(AT_FDCWD, native_folder, base_name(made)));
  note_temporary(made + "/" + file_name, record, record_path, made);
  file_step(FileStep::made, made.c_str());
  return made;
}

}  // namespace platform

BOOL GetDiskFreeSpaceExA(LPCSTR folder, uint64_t* free_to_caller, uint64_t* total, uint64_t* total_free) {
  struct statvfs volume;
  const std::string path = folder != nullptr ? platform::native_path(folder) : std::string(".");
  if (statvfs(path.empty() ? "." : path.c_str(), &volume) != 0) {
    platform::set_last_error_from_errno();
    return FALSE;
  }
  auto capped = [](uint64_t bytes) { return g_free_space_limit ? std::min(bytes, *g_free_space_limit) : bytes; };
  if (free_to_caller != nullptr) *free_to_caller = capped(static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize);
  if (total != nullptr) *total = static_cast<uint64_t>(volume.f_blocks) * volume.f_frsize;
  if (total_free != nullptr) *total_free = capped(static_cast<uint64_t>(volume.f_bfree) * volume.f_frsize);
  return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector, DWORD* free_clusters,
                       DWORD* total_clusters) {
  uint64_t free_bytes = 0, total_bytes = 0;
  if (!GetDiskFreeSpaceExA(root, &free_bytes, &total_bytes, nullptr)) return FALSE;
  // The old interface counts 32-bit clusters of 4 KB: large disks are capped.
  constexpr uint64_t kCluster = 4096;
  auto clusters = [](uint64_t bytes) { return static_cast<DWORD>(std::min<uint64_t>(bytes / kCluster, 0xFFFFFFFF)); };
  if (sectors_per_cluster != nullptr) *sectors_per_cluster = 8;
  if (bytes_per_sector != nullptr) *bytes_per_sector = 512;
  if (free_clusters != nullptr) *free_clusters = clusters(free_bytes);
  if (total_clusters != nullptr) *total_clusters = clusters(total_bytes);
  return TRUE;
}

namespace {

WIN32_FIND_DATAA find_data_of(const struct stat& status, const char* name) {
  WIN32_FIND_DATAA data{};
  data.dwFileAttributes = attributes_of(status);
  data.ftCreationTime = file_time(status.st_ctime);
  data.ftLastAccessTime = file_time(status.st_atime);
  data.ftLastWriteTime = file_time(status.st_mtime);
  data.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(status.st_size) >> 32);
  data.nFileSizeLow = static_cast<DWORD>(status.st_size);
  std::strcpy(data.cFileName, name);
  return data;
}

// The entries of the folder whose names match the pattern, or false when
// the folder cannot be listed.
bool list_matching(const std::string& native_folder, const std::string& name_pattern,
                   std::vector<WIN32_FIND_DATAA>* entries) {
  DIR* directory = opendir(native_folder.empty() ? "/" : native_folder.c_str());
  if (directory == nullptr) return false;
  while (dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (std::strlen(entry->d_name) >= MAX_PATH || !wildcard_match(name_pattern.c_str(), entry->d_name)) continue;
    const std::string path = native_folder + "/" + entry->d_name;
    struct stat status;
    if (stat(path.c_str(), &status) == 0 || lstat(path.c_str(), &status) == 0)
      entries->push_back(find_data_of(status, entry->d_name));
  }
  closedir(directory);
  // A stable order, as the original's file systems list names.
  std::sort(entries->begin(), entries->end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    return platform::lower_case(a.cFileName) < platform::lower_case(b.cFileName);
  });
  return true;
}

}  // namespace

// An entry of exactly the name asked for is looked up by that name, so that
// a folder the user may pass through but not list holds it too, and a name
// holding '?' or '*' is itself; the folder is listed, with wildcards and
// without regard to case, only where no such entry is there.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found) {
  if (pattern == nullptr || found == nullptr || *pattern == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path(pattern);
  const size_t separator = path.find_last_of("/\\");
  std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  const std::string name_pattern = separator == std::string::npos ? path : path.substr(separator + 1);
  auto* search = new FileSearch{kSearchMagic, {}, 0};
  struct stat status;
  if (!name_pattern.empty() && name_pattern != "." && name_pattern != ".." &&
      stat(platform::native_path(pattern).c_str(), &status) == 0) {
    search->entries.push_back(find_data_of(status, name_pattern.c_str()));
  } else if (!list_matching(platform::native_path(folder.c_str()), name_pattern, &search->entries)) {
    delete search;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (search->entries.empty()) {
    delete search;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *found = search->entries[0];
  search->next = 1;
  return search;
}

bool platform::folder_entries(const char* folder, std::vector<WIN32_FIND_DATAA>* entries) {
  entries->clear();
  return list_matching(platform::native_path(folder), "*", entries);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* found) {
  auto* search = static_cast<FileSearch*>(handle);
  if (search == nullptr || handle == INVALID_HANDLE_VALUE || search->magic != kSearchMagic || found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *found = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  auto* search = static_cast<FileSearch*>(handle);
  if (search == nullptr || handle == INVALID_HANDLE_VALUE || search->magic != kSearchMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  search->magic = 0;
  delete search;
  return TRUE;
}

namespace platform {

HeldName::HeldName(const char* path) {
  // O_PATH: neither read permission is needed nor is a pipe or device opened.
  Reached reached = walk_path(native_path(path));
  error_ = reached.end == WalkEnd::absent ? ERROR_FILE_NOT_FOUND : reached.error();
  if (error_ != ERROR_SUCCESS) return;
  descriptor_ = reached.entry.release();
  const std::string alias = "/dev/fd/" + std::to_string(descriptor_);
  struct stat named, held;
  if (stat(alias.c_str(), &named) == 0 && fstat(descriptor_, &held) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino) {
    name_ = alias;
  } else {
    error_ = ERROR_NOT_SUPPORTED;
  }
}

HeldName::HeldName(HeldName&& other) noexcept
    : descriptor_(other.descriptor_), name_(std::move(other.name_)), error_(other.error_) {
  other.descriptor_ = -1;
  other.name_.clear();
}

HeldName& HeldName::operator=(HeldName&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  std::swap(name_, other.name_);
  std::swap(error_, other.error_);
  return *this;
}

HeldName::~HeldName() {
  if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace platform

HFILE _lopen(LPCSTR name, int mode) {
  const int access_bits = mode & 0x3;
  const DWORD access = access_bits == OF_READ ? GENERIC_READ
                       : access_bits == OF_WRITE ? GENERIC_WRITE
                                                 : GENERIC_READ | GENERIC_WRITE;
  return hfile_of(CreateFileA(name, access, share_from_of_mode(mode), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
}

HFILE _lcreat(LPCSTR name, int attributes) {
  const DWORD attribute = attributes & FILE_ATTRIBUTE_READONLY ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  return hfile_of(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, attribute, nullptr));
}

UINT _lread(HFILE file, LPVOID buffer, UINT bytes) {
  DWORD got = 0;
  return ReadFile(handle_of(file), buffer, bytes, &got, nullptr) ? got : static_cast<UINT>(HFILE_ERROR);
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes) {
  DWORD put = 0;
  return WriteFile(handle_of(file), buffer, bytes, &put, nullptr) ? put : static_cast<UINT>(HFILE_ERROR);
}

LONG _hread(HFILE file, LPVOID buffer, LONG bytes) {
  if (bytes < 0) return HFILE_ERROR;
  return static_cast<LONG>(_lread(file, buffer, static_cast<UINT>(bytes)));
}

LONG _hwrite(HFILE file, LPCSTR buffer, LONG bytes) {
  if (bytes < 0) return HFILE_ERROR;
  return static_cast<LONG>(_lwrite(file, buffer, static_cast<UINT>(bytes)));
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  const DWORD position = SetFilePointer(handle_of(file), offset, nullptr, static_cast<DWORD>(origin));
  return position == INVALID_SET_FILE_POINTER ? HFILE_ERROR : static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
  HANDLE handle = handle_of(file);
  return file_of(handle) != nullptr && CloseHandle(handle) ? 0 : HFILE_ERROR;
}

namespace platform {

void close_file_record(KernelHandle* record) {
  auto* file = reinterpret_cast<OpenFile*>(record);
  send_gathered(file);
  g_open_files.erase(std::remove(g_open_files.begin(), g_open_files.end(), file), g_open_files.end());
  close(file->descriptor);
  delete file;
}

void set_free_space_limit(std::optional<uint64_t> bytes) { g_free_space_limit = bytes; }

void fail_random_draws(int error, int times, const char* device) {
  g_random_failure = error;
  g_random_failures_left = times;
  g_random_device = device;
}

void reserve_file_space(HANDLE file, uint64_t bytes) {
  OpenFile* open = file_of(file);
  if (open == nullptr || bytes == 0 || !(open->access & GENERIC_WRITE)) return;
  fallocate64(open->descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off64_t>(bytes));
}

WriteGathering::WriteGathering(HANDLE file) : file_(nullptr) {
  OpenFile* open = file_of(file);
  // Only a sole writer knows its file's size without asking the system,
  // which would not see what is gathered. A gathering already under way
  // stays its own scope's to finish.
  if (open == nullptr || open->gathered != nullptr || open->size == kSizeAsked) return;
  auto gathered = std::make_unique<GatheredWrites>();
  if (gathered->bytes == nullptr) return;
  open->gathered = std::move(gathered);
  file_ = file;
}

WriteGathering::~WriteGathering() { finish(); }

bool WriteGathering::finish() {
  OpenFile* open = file_ != nullptr ? file_of(file_) : nullptr;
  if (open == nullptr || open->gathered == nullptr) return true;
  const bool sent = send_gathered(open);
  open->gathered.reset();
  file_ = nullptr;
  return sent;
}

// Without a gathering the pieces are made in a buffer of this many bytes.
constexpr size_t kProducedPiece = size_t{32} << 10;

BOOL write_produced(HANDLE handle, DWORD bytes, DWORD unit, const ByteProducer& produce, DWORD* bytes_written) {
  if (bytes_written != nullptr) *bytes_written = 0;
  OpenFile* file = file_to_write(handle, unit == 0 || unit > kProducedPiece || bytes % unit != 0);
  if (file == nullptr) return FALSE;
  std::unique_ptr<char[]> own;
  if (file->gathered == nullptr) {
    own.reset(new (std::nothrow) char[kProducedPiece]);
    if (own == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  for (DWORD done = 0; done < bytes;) {
    DWORD count = 0;
    if (file->gathered != nullptr) {
      char* room = gathered_room(file, bytes - done, unit, &count);
      if (room == nullptr) return FALSE;
      produce(room, count);
      add_gathered(file, count);
    } else {
      count = static_cast<DWORD>(std::min<size_t>(bytes - done, kProducedPiece / unit * unit));
      produce(own.get(), count);
      DWORD put = 0;
      if (!WriteFile(handle, own.get(), count, &put, nullptr)) {
        if (bytes_written != nullptr) *bytes_written = done + put;
        return FALSE;
      }
    }
    done += count;
    if (bytes_written != nullptr) *bytes_written = done;
  }
  return TRUE;
}

const char* special_file_kind(const char* path) {
  struct stat status;
  if (path == nullptr || stat(native_path(path).c_str(), &status) != 0) return nullptr;
  if (S_ISFIFO(status.st_mode)) return "pipe";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "device";
  if (S_ISSOCK(status.st_mode)) return "socket";
  return nullptr;
}

unsigned file_creation_mask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace platform
