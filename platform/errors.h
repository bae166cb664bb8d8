// The calling thread's last-error value and the error numbers the system
// looks at. Platform calls that fail set it from the operating system's error.
// Beside it, what the thread's calls had to say in words a user reads: why a
// call failed, notes on what it changed, a module that did not load, a file
// of settings that could not be used.
#pragma once
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_ACCESS = 12;  // a descriptor not open for writing, as an output
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_CANNOT_MAKE = 82;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DIRECTORY = 267;  // a folder a handed descriptor holds, on an output's way
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_FILE_SYSTEM_LIMITATION = 665;
constexpr DWORD ERROR_EA_ACCESS_DENIED = 994;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_INVALID_OWNER = 1307;
constexpr DWORD ERROR_INVALID_PRIMARY_GROUP = 1308;
constexpr DWORD ERROR_DELETE_PENDING = 303;  // the file a descriptor holds: no name leads to it now
constexpr DWORD ERROR_SYMLINK_CLASS_DISABLED = 1463;  // a link not followed, as a policy says
constexpr DWORD ERROR_CANT_ACCESS_FILE = 1920;
// A folder that keeps what is made in it (append-only, chattr +a): the
// system's ERROR_DIRECTORY_NOT_SUPPORTED, as no Windows folder is such.
constexpr DWORD ERROR_APPEND_ONLY_FOLDER = 336;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWORD ERROR_DEVICE_NOT_AVAILABLE = 4319;  // no random bytes: neither getrandom nor /dev/urandom

DWORD GetLastError();
void SetLastError(DWORD error);

namespace platform {

// The Windows error for an errno value of a failed system call.
DWORD error_from_errno(int error_number);

// Sets the last error from errno and returns it.
DWORD set_last_error_from_errno();

// What calls of this thread had to say beyond their results, in UTF-8
// words a user reads. Like the last error it is shared by every module of
// the process, through the slot the host program exports, so that a host
// learns it from a server and the components that server calls.
struct CallReport {
  // Why a call into a server failed, where the server can name what in its
  // input is at fault; empty where it names nothing.
  std::string failure;
  // What a call that succeeded could not keep as given, in the order it arose.
  std::vector<std::string> notes;
  std::string module_load;  // see module_load_failure()
  std::string settings;     // see settings_refusal()
  // A link that a call would not follow (ERROR_SYMLINK_CLASS_DISABLED, see
  // walk_path()), as the call named it, and the name of its owner.
  std::string unfollowed_link;
  std::string unfollowed_link_owner;
  // Why a file of the store could not be written for want of room, in one
  // line naming the store, the file and the system's reason; empty while
  // none failed so.
  std::string store_full;
  // A folder that a save made beside its target and could not remove again,
  // by its path, then ": " and the system's reason; empty while none.
  std::string left_behind;
  // The link in `unfollowed_link` is at the path's last name, where the call
  // follows only this user's and root's links (see LastLinks), and only
  // that kept it from being followed; false where the sticky-folder rule did.
  bool unfollowed_link_at_last_name = false;
  // Clears what one call into a server reports, before the call.
  void start_call() {
    failure.clear();
    notes.clear();
    unfollowed_link.clear();
    unfollowed_link_owner.clear();
    store_full.clear();
    left_behind.clear();
    unfollowed_link_at_last_name = false;
  }
};
CallReport& call_report();

}  // namespace platform
