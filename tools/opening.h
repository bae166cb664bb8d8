// How both host programs (gaml2kov and kovinfo) take a path a user named,
// and why such a file cannot be read, in the words they answer with.
#pragma once
#include <string>

#include "platform/files.h"

namespace opening {

// A path a user named, as a host hands it to the library: in full, so that
// the library never depends on the host's current folder, and naming the
// file the kernel names by it (".." after a link goes up from where the
// link leads). A relative path stays in the current folder even where it
// starts as a drive does ("C:/x.spa"). The library reads a backslash as a
// folder separator and a colon in a file name as the end of a drive
// letter, so a path holding either would name another file: it is refused.
struct HandedPath {
  std::string full;
  std::string refusal;  // why the path cannot be handed on; empty when it can
};

inline std::string backslash_refusal(const std::string& path) {
  return "the path " + path + " holds a backslash, which the library reads as a folder separator";
}

// `role` names the path in the words for an empty one ("the input path").
inline HandedPath handed_path(const std::string& named, const char* role = "path") {
  if (named.empty()) return {"", std::string("the ") + role + " is empty"};
  if (named.find('\\') != std::string::npos) return {"", backslash_refusal(named)};
  const std::string kept_here = named[0] == '/' ? named : "./" + named;
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(kept_here.c_str(), sizeof full, full, nullptr);
  // Only a current folder that is gone leaves a relative path without a full one.
  if (length == 0) return {"", "the path " + named + " cannot be followed: the current folder is gone"};
  if (length >= sizeof full)
    return {"", "the path " + named + " is too long: a path holds at most " + std::to_string(MAX_PATH - 1) + " bytes"};
  const std::string path(full);
  // The current folder or a link's target may hold one too.
  if (path.find('\\') != std::string::npos) return {"", backslash_refusal(path)};
  if (path.find(':', path.find_last_of('/') + 1) != std::string::npos) {
    return {"", "the file name in " + named +
                    " holds a colon, which the library reads as the end of a drive letter"};
  }
  return {path, ""};
}

inline bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why the file cannot be opened for reading, or null when it can. A pipe
// or a device is refused before it is opened: opening a pipe waits until
// something writes to it.
inline const char* problem(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
    return "it is not a regular file";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return nullptr;
  }
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "there is no such file";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_SHARING_VIOLATION: return "another program holds it";
    default: return "it cannot be opened";
  }
}

}  // namespace opening
