// The last-error value and its mapping from the system's errno.
#include "platform/errors.h"

#include <dlfcn.h>

#include <cerrno>

// Each module carries its own copy of this layer, yet the last error is the
// thread's, shared by every module of the process as the system's kernel
// keeps it, so that a host learns why a call into a server failed. The host
// program exports this slot; a process without it gives each module its own.
extern "C" DWORD* gaml2kov_last_error_slot() {
  thread_local DWORD error = ERROR_SUCCESS;
  return &error;
}

namespace {

DWORD* last_error() {
  static DWORD* (*const shared)() =
      reinterpret_cast<DWORD* (*)()>(dlsym(RTLD_DEFAULT, "gaml2kov_last_error_slot"));
  return shared != nullptr ? shared() : gaml2kov_last_error_slot();
}

}  // namespace

// The notes in words travel the same way.
extern "C" platform::FailureNotes* gaml2kov_failure_notes_slot() {
  thread_local platform::FailureNotes notes;
  return &notes;
}

DWORD GetLastError() { return *last_error(); }
void SetLastError(DWORD error) { *last_error() = error; }

namespace platform {

DWORD error_from_errno(int error_number) {
  switch (error_number) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_INVALID_PARAMETER;
  }
}

DWORD set_last_error_from_errno() {
  const DWORD error = error_from_errno(errno);
  SetLastError(error);
  return error;
}

FailureNotes& failure_notes() {
  static FailureNotes* (*const shared)() =
      reinterpret_cast<FailureNotes* (*)()>(dlsym(RTLD_DEFAULT, "gaml2kov_failure_notes_slot"));
  return shared != nullptr ? *shared() : *gaml2kov_failure_notes_slot();
}

}  // namespace platform
