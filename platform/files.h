// File services: handles from CreateFileA with the Windows share rules kept
// between the handles of this process, the _lopen family over them, file
// searches with Windows wildcards, temporary files, copies, full path names,
// the current directory and disk space. Paths are Windows or POSIX paths (see
// platform/home.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/wintypes.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_ALL = 0x10000000;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
// Neither a file nor a folder: a pipe, a device or a socket.
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD MAX_PATH = 260;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE template_file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, DWORD* bytes_read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, DWORD* bytes_written, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD* size_high);
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
// The path of the file the handle has open, links resolved; `flags` are
// not used. 0 where the system does not say (no /proc).
DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR buffer, DWORD size, DWORD flags);

BOOL DeleteFileA(LPCSTR name);
BOOL CopyFileA(LPCSTR existing, LPCSTR new_name, BOOL fail_if_exists);
BOOL MoveFileA(LPCSTR existing, LPCSTR new_name);
// With MOVEFILE_REPLACE_EXISTING a file of the new name is replaced in one
// step, so that a reader finds the old file or the new one, never neither.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags);
DWORD GetFileAttributesA(LPCSTR name);
BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(LPCSTR name);
// A drive path is made full as text, as the system does; a POSIX path as
// the kernel reads it, so that ".." after a link goes up from where the
// link leads; a ".." above a folder that a descriptor this process was
// handed holds stays (see through_handed_folder).
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part);
// Names on this machine have no 8.3 alias: the short path of an existing
// file is the path itself.
DWORD GetShortPathNameA(LPCSTR long_path, LPSTR buffer, DWORD size);
// The current directory in Windows form ("X:\..." inside a drive's folder,
// the POSIX path elsewhere). "X:" alone makes the drive's root current.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetWindowsDirectoryA(LPSTR buffer, UINT size);
// Where the system's modules are installed: the Windows directory's "system".
DWORD GetSystemDirectoryA(LPSTR buffer, UINT size);
// The store's temp folder, made when missing as the system's is always
// there: its callers make a file in it next.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
// A file it makes is removed should a stop (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) end the process before DeleteFileA deletes it or it is moved.
// One made in the store's temp folder is recorded in the store while it
// lives, so that what a process killed outright (SIGKILL, a power loss)
// left goes with the next record made, and never a file in use or one of
// another making that bears such a name.
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);
BOOL GetDiskFreeSpaceExA(LPCSTR folder, uint64_t* free_to_caller, uint64_t* total, uint64_t* total_free);
BOOL GetDiskFreeSpaceA(LPCSTR root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector, DWORD* free_clusters,
                       DWORD* total_clusters);

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);

// The 16-bit file calls: an HFILE is the file handle as an integer.
using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;
constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
constexpr int OF_SHARE_DENY_WRITE = 0x0020;
constexpr int OF_SHARE_DENY_READ = 0x0030;
constexpr int OF_SHARE_DENY_NONE = 0x0040;

HFILE _lopen(LPCSTR name, int mode);
HFILE _lcreat(LPCSTR name, int attributes);
UINT _lread(HFILE file, LPVOID buffer, UINT bytes);
UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes);
LONG _hread(HFILE file, LPVOID buffer, LONG bytes);
LONG _hwrite(HFILE file, LPCSTR buffer, LONG bytes);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);

namespace platform {

// Every entry of a folder but "." and "..", sorted as FindFirstFileA lists
// them: a name holding '*' or '?' is one entry among the others, and a link
// that leads nowhere is listed as the link, so that a caller that takes a
// folder for its files passes over none of them unsaid. False where the
// folder cannot be listed.
bool folder_entries(const char* folder, std::vector<WIN32_FIND_DATAA>* entries);

// Closes the record of a file handle; CloseHandle calls it for handles of
// kind file once it has taken the handle out of the live table.
void close_file_record(KernelHandle* record);

// The way to play a full disk: with a limit set, every volume reports at most
// that many free bytes (GetDiskFreeSpaceExA and GetDiskFreeSpaceA); the
// totals stay as measured. std::nullopt lifts the limit. Tests set it, and
// reset it when they are done, to reach the paths that refuse to write for
// want of room without filling a real disk.
void set_free_space_limit(std::optional<uint64_t> bytes);

// For tests only: the next `times` calls of getrandom fail with `error`
// (ENOSYS, as under a kernel without it or a filter of system calls;
// EINTR, as on a signal), and random bytes are read from `device` where it
// is not null in place of /dev/urandom. (0, 0, nullptr) undoes it.
void fail_random_draws(int error, int times, const char* device = nullptr);

// The file-system steps of the platform's file calls and saves, as a test
// sees them: a file or folder made, bytes written, a file flushed, a rename,
// a removal, what a replaced file had besides its bytes given to the file
// that takes its place, a folder flushed.
enum class FileStep { made, written, flushed, renamed, removed, attributes_given, folder_flushed };
using FileStepWatch = void (*)(FileStep step, const char* path);

// For tests only: `watch` is called right after each file-system step this
// module's platform takes, with the native path where one is known (else an
// empty text), so that a test can stop the process there or see the order
// of the steps. Null stops watching.
void watch_file_steps(FileStepWatch watch);

// The prefixes of the staging folders of the system's saves in place of a
// file: the import's and the GAML export's.
inline constexpr char kImportStaging[] = "~gk";
inline constexpr char kExportStaging[] = "~gw";
inline constexpr const char* kStagingPrefixes[] = {kImportStaging, kExportStaging};

// Makes the file `target` anew so that a failure never costs the file that
// was there: `write` makes the new file at the path it is handed, which ends
// in the target's own name but lies in a new folder beside the target, named
// `prefix` (its first 3 characters) and a number, for this user alone; the
// name is the target's so that what a writer derives from its file's name
// (a title, a format chosen by extension) is what it would be at the target.
// The folder is made, used and removed through descriptors, of the target's
// folder as first found and of the staging folder as opened right after its
// making, which must be this user's, no link, and empty: a folder that
// another user put in its place between the two fails the save
// (ERROR_FILE_INVALID), and nothing outside the staging folder is written.
// The path handed names the staging folder through its descriptor
// ("/dev/fd/N/"); without /proc there are no such names, and the save is
// made through the folder's name only where no one else may rename what is
// in the target's folder (else ERROR_NOT_SUPPORTED). One that would not fit
// in MAX_PATH fails (ERROR_FILENAME_EXCED_RANGE). When `write`
// succeeds, its file replaces the target in one step and takes the target's
// owner, group (this user's, where the target's is not and has no rights in
// it), permissions, access list and other extended attributes; where one of
// these cannot be given to it, the target stays (ERROR_INVALID_OWNER,
// ERROR_EA_ACCESS_DENIED). A file that replaces another is flushed before
// the rename, and the folder after it, so that after a power loss the target
// is the old file or the whole new one; a new file is not. Whatever else
// comes of it, the file goes, and so does the folder, also when a stop
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ends the process meanwhile. A write beyond the
// process's file-size limit fails for want of room (ERROR_DISK_FULL) rather
// than ending the process. A target that is a symbolic link has the file it
// names replaced, where the link is this user's or root's; a target that
// replacement_refusal refuses is refused with that error before `write` is
// called. False when the folder cannot be made,
// `write` fails or its file cannot take the target's place. The staging
// folder is recorded in the store while its save lives: what a save killed
// outright (SIGKILL, a power loss) left goes with the next record made, and
// never a folder in use or one of another making that bears such a name.
bool write_in_place_of(const char* target, const char* prefix, const std::function<bool(const char* path)>& write);

// Why write_in_place_of would refuse to replace `target` before writing, or
// ERROR_SUCCESS when it would go ahead (also when nothing is there): a link
// to nothing (ERROR_FILE_NOT_FOUND), a loop of links
// (ERROR_CANT_RESOLVE_FILENAME) or a link not followed, another user's in
// a sticky folder others may write, or at the target's name in any folder
// (ERROR_SYMLINK_CLASS_DISABLED, see linked_path); a descriptor's link
// ("/dev/fd/N", "/proc/self/fd/N") to a file that no name leads to now, removed, so that nothing can take its
// place (ERROR_DELETE_PENDING: a descriptor's link is replaced under the
// name its file is at, moved or not); a descriptor not open for writing,
// or another link of /proc (ERROR_INVALID_ACCESS); a descriptor not held,
// a name not there in a folder "fd" of /proc (ERROR_INVALID_HANDLE); in a
// folder a descriptor this process was handed holds (ERROR_DIRECTORY, see
// through_handed_folder); not a regular file, or one this user may
// not write, as the system judges it with owner, group and access list
// (ERROR_ACCESS_DENIED); an immutable file (ERROR_WRITE_PROTECT); an
// append-only file (ERROR_CANT_ACCESS_FILE); another user's file, which only
// a privileged process may give a new file (ERROR_INVALID_OWNER); this
// user's file in a group this user is not in and that has rights in it, or
// whose members the other bits would give rights once the new file takes
// this user's group (ERROR_INVALID_PRIMARY_GROUP).
DWORD replacement_refusal(const char* target);

// Makes a folder in the store's temp folder for the file `file_name` that
// the host has the library write and then reads again, named `prefix` (its
// first 3 characters) and a number, for this user alone. A save in place
// of that file puts a new file there, which no record of the file made
// first would know, so the folder is what is recorded in the store, from
// before its making: should the process be killed outright, the next
// record made removes the folder, where it is still the one made, with
// the files in it. A stop removes it with its file. Its path, or empty
// with the last error set.
std::string make_temporary_folder(const char* prefix, const char* file_name);

// Removes the folder make_temporary_folder made, with its file, and then
// its record; one that cannot be removed (a save left something in it) is
// left to its record, which goes with the process.
void remove_temporary_folder(const std::string& folder);

// Says that a write finds no room, also where no write failed (the writer
// measured the free space first): sets ERROR_DISK_FULL, and a save in place
// of a file under way in this module fails for that reason, whatever its
// writer does after.
void set_disk_full();

// Sets room aside on disk for the first `bytes` of a file open for writing,
// without changing its length, where the file system can: filling room set
// aside costs it less than growing the file page by page. Only a hint;
// nothing is reported. Callers ask for no more than the file will hold.
void reserve_file_space(HANDLE file, uint64_t bytes);

// While it lives, the writes through a file handle that each go on where the
// last one ended are held back and reach the file in pieces of 256 KB: a
// writer of many small sections makes a few large writes, which costs the
// system far less than one per section. Any other use of the file (a read, a
// cut, a flush, a close, a copy or another handle opened on it) first sends
// what is held. Only a handle that is its file's sole writer gathers; for
// any other this does nothing. finish() sends the rest and answers whether
// everything held reached the file; a write that could not send what was
// held before it fails. The end of the scope sends what it can.
class WriteGathering {
 public:
  explicit WriteGathering(HANDLE file);
  ~WriteGathering();
  WriteGathering(const WriteGathering&) = delete;
  WriteGathering& operator=(const WriteGathering&) = delete;
  bool finish();

 private:
  HANDLE file_;  // null when this scope did not start a gathering
};

// A name for an existing file or folder through a descriptor held for the
// life of the object ("/dev/fd/N"): it holds no colon or backslash, which
// the library reads as a drive's end or a separator, and reaching it needs
// no search of the folders above. What is held is where the walk of the
// path ends (see walk_path): a link another user planted in a sticky
// folder is not followed. Empty where nothing is at the path, the walk
// stopped short or the system gives no such names (no /proc); error()
// says which.
class HeldName {
 public:
  HeldName() = default;
  explicit HeldName(const char* path);
  HeldName(HeldName&& other) noexcept;
  HeldName& operator=(HeldName&& other) noexcept;
  ~HeldName();
  const std::string& name() const { return name_; }
  // Why nothing is named: the walk's error, ERROR_FILE_NOT_FOUND where
  // nothing is there, ERROR_NOT_SUPPORTED where the system gives no names
  // through descriptors; ERROR_SUCCESS where a name is given.
  DWORD error() const { return error_; }

 private:
  int descriptor_ = -1;
  std::string name_;
  DWORD error_ = ERROR_FILE_NOT_FOUND;
};

// What the path names when it is neither a file nor a folder
// (FILE_ATTRIBUTE_DEVICE), in a word: "pipe", "device" or "socket"; null
// for anything else, or nothing.
const char* special_file_kind(const char* path);

// The path of the file that the link at `path` leads to, as the walk of
// the path reaches it (see walk_path: each link followed by hand, a
// relative target from the folder of the link as reached), or `path`
// itself where no link is on its way; empty when a link leads to nothing
// or the links loop, or when a link is in a sticky folder that others may
// write and is neither this user's nor the folder owner's (as the kernel's
// fs.protected_symlinks has it, whatever that setting says), or is at the
// last name, `path`'s or where a link there leads, and is neither this
// user's nor root's, in any folder (whoever made it would choose the file
// replaced): call_report() then names that link, its owner and which rule
// kept it (see LastLinks). The same walk reaches the file that
// write_in_place_of replaces; for a descriptor's link, the name its file
// is at now, empty where none leads to it.
std::string linked_path(const char* path);

// Whether the walk of `path` enters a folder that a descriptor this
// process was handed holds ("/dev/fd/3" after the shell's `3<folder`, and
// every way through it, "/dev/fd/3/../x" too): the name it was opened by
// is not known, so neither is whether another account's link led there,
// nor what is above it. No output is replaced in such a folder or on such
// a way (ERROR_DIRECTORY); descriptors this process opened itself
// (close-on-exec: HeldName's, a save's staging folder's) are taken.
bool through_handed_folder(const char* path);

// Whether this user may make a file in the folder, found out by making one
// that has no name (where the file system makes such files) and so leaves
// nothing there: a probe file made under a name, in a folder others may
// write, could be swapped for another file of the user's before it went.
// False with the last error set where the folder takes no new file.
bool folder_takes_new_files(const char* folder);

// The process's umask: the permission bits that files and folders it makes
// do not get.
unsigned file_creation_mask();

// What tells one version of an open file's bytes from another: its size
// and the times its bytes (modified) and its entry (changed) last changed,
// to the nanosecond the file system keeps.
struct FileVersion {
  uint64_t size = 0;
  int64_t modified_seconds = 0, modified_nanoseconds = 0;
  int64_t changed_seconds = 0, changed_nanoseconds = 0;
};
inline bool operator==(const FileVersion& a, const FileVersion& b) {
  return a.size == b.size && a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds && a.changed_seconds == b.changed_seconds &&
         a.changed_nanoseconds == b.changed_nanoseconds;
}

// The version of the file `stream` reads; none where it cannot be told.
// A reader that reads a file twice compares the two to know that both
// readings read the same bytes, as archivers do.
std::optional<FileVersion> file_version(std::FILE* stream);

// Makes the next `count` bytes of a write in place at `to`.
using ByteProducer = std::function<void(char* to, DWORD count)>;

// Writes `bytes` bytes at the file's position, as WriteFile does, that
// `produce` makes piece by piece, each a whole number of `unit`s, right
// where they go: among the bytes the handle gathers while a WriteGathering
// lives, else in a buffer of its own. For bytes that would otherwise be
// made in a buffer only to be copied there (values turned round on their
// way to the file). `bytes` must be whole units, and a unit at most 32 KB.
BOOL write_produced(HANDLE file, DWORD bytes, DWORD unit, const ByteProducer& produce, DWORD* bytes_written);

}  // namespace platform
