// How both host programs (gaml2kov and kovinfo) take a path a user named,
// and why such a file cannot be read, in the words they answer with.
#pragma once
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/files.h"

namespace opening {

// A path a user named, as a host hands it to the library: in full, so that
// the library never depends on the host's current folder, and naming the
// file the kernel names by it (".." after a link goes up from where the
// link leads; above a folder a descriptor the program was handed holds it
// stays, so that an output there is refused). A relative path stays in the
// current folder even where it starts as a drive does ("C:/x.spa"), and is
// reached as the kernel reaches it: a current folder that cannot be named
// in full (a folder above it may not be searched, or its name holds a
// backslash) is named through a descriptor. The library reads a backslash
// as a folder separator and a colon in a file name as the end of a drive
// letter: an existing file whose name holds a colon is named through a
// descriptor too; a path still holding either would name another file, and
// is refused.
struct HandedPath {
  std::string full;
  std::string refusal;  // why the path cannot be handed on; empty when it can
  platform::HeldName held;  // what a name through a descriptor in `full` holds
  std::string held_as;      // the path that name stands for, as the user knows it
  // The current folder's name is longer than a path may be: `full` names it
  // through a descriptor, which lasts only as long as this process.
  bool current_folder_unnamed = false;

  // The path (`full`, or one made from it) as a line shows it: never
  // through a descriptor's name.
  std::string shown(const std::string& path) const {
    const std::string& name = held.name();
    if (name.empty() || path.compare(0, name.size(), name) != 0) return path;
    return held_as + path.substr(name.size());
  }
};

// Whether the path ends as a folder's does ("/" or "/."): the kernel takes
// no file by such a name, and the library would drop the ending.
inline bool ends_as_folder(const std::string& path) {
  return path.back() == '/' || (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0);
}

inline std::string backslash_refusal(const std::string& path) {
  return "the path " + path + " holds a backslash, which the library reads as a folder separator";
}

// The path in full (see GetFullPathNameA), or empty when the current folder is gone.
inline std::string full_path_name(const std::string& path) {
  std::string full(MAX_PATH, '\0');
  DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  return full;
}

// `role` names the path in the words for an empty one ("the input path");
// `existing` says the file must be there (an input), so that it may be held.
inline HandedPath handed_path(const std::string& named, const char* role = "path", bool existing = false) {
  HandedPath handed;
  if (named.empty()) return {"", std::string("the ") + role + " is empty", {}, ""};
  if (named.find('\\') != std::string::npos) return {"", backslash_refusal(named), {}, ""};
  if (ends_as_folder(named))
    return {"", "the path " + named + " ends in \"/\" or \"/.\", which names a folder, not a file", {}, ""};
  const bool relative = named[0] != '/';
  std::string path = full_path_name(relative ? "./" + named : named);
  // A current folder whose name is longer than a path may be is reached
  // through its descriptor, which needs no name.
  if (path.empty() && relative && GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
    handed.held = platform::HeldName(".");
    handed.held_as = ".";
    handed.current_folder_unnamed = true;
    if (!handed.held.name().empty()) path = full_path_name(handed.held.name() + "/" + named);
  }
  // Only a current folder that is gone leaves a relative path without a full one.
  if (path.empty()) return {"", "the path " + named + " cannot be followed: the current folder is gone", {}, ""};
  if (relative && !handed.current_folder_unnamed) {
    const std::string here = full_path_name(".");
    if (here.find('\\') != std::string::npos || GetFileAttributesA(here.c_str()) == INVALID_FILE_ATTRIBUTES) {
      handed.held = platform::HeldName(".");
      handed.held_as = here;
      if (!handed.held.name().empty()) path = full_path_name(handed.held.name() + "/" + named);
    }
  }
  // The whole path, since the current folder may be what makes it long.
  if (path.size() >= MAX_PATH) {
    return {"", "the path " + handed.shown(path) + " is too long: a path holds at most " + std::to_string(MAX_PATH - 1) +
                    " bytes", {}, ""};
  }
  // A link's target may hold one too.
  if (path.find('\\') != std::string::npos) return {"", backslash_refusal(handed.shown(path)), {}, ""};
  if (path.find(':', path.find_last_of('/') + 1) != std::string::npos) {
    platform::HeldName file = existing ? platform::HeldName(path.c_str()) : platform::HeldName();
    if (!file.name().empty()) {
      handed.held_as = handed.shown(path);
      path = file.name();
      handed.held = std::move(file);
    } else if (!existing || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return {"", "the file name in " + named + " holds a colon, which the library reads as the end of a drive letter",
              {}, ""};
    }
  }
  handed.full = path;
  return handed;
}

inline bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why a file could not be reached or opened, in the words of `problem`.
inline const char* words_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "there is no such file";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_SHARING_VIOLATION: return "another program holds it";
    case ERROR_CANT_RESOLVE_FILENAME: return "it is a loop of symbolic links";
    default: return "it cannot be opened";
  }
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
  return words_for(GetLastError());
}

// Holds the file the input path names open, where the walk of the path
// ends (see platform::walk_path), for the library to read: `input->full`
// then names it through the descriptor, so that what is read is the file
// judged here, never a file put in its place since (a pipe, whose opening
// would wait for ever, or a link to a file of the user's). Why it cannot be
// read, as `problem` says it, or null where it can; a link not followed is
// named by call_report(). Where the system gives no names through
// descriptors, the path stays as it is.
inline const char* hold_input(HandedPath* input) {
  platform::HeldName file(input->full.c_str());
  if (file.error() == ERROR_NOT_SUPPORTED) return problem(input->full);
  if (file.name().empty()) return words_for(file.error());
  if (const char* why = problem(file.name())) return why;
  input->held_as = input->shown(input->full);
  input->full = file.name();
  input->held = std::move(file);
  return nullptr;
}

// The folder part of a full path; a root ("/", "X:\\") keeps its separator.
inline std::string folder_of(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return ".";
  const bool root = separator == 0 || (separator == 2 && path[1] == ':');
  return path.substr(0, root ? separator + 1 : separator);
}

// Why a link on the way to the path was not followed, as the call report
// names it, in words that follow the path: one in a sticky folder others
// may write, or one at an output's name that is neither this user's nor
// root's, whose maker would choose the file replaced.
inline std::string unfollowed(const HandedPath& path, const platform::CallReport& report) {
  const std::string link = path.shown(report.unfollowed_link);
  const std::string whose =
      "a link of " + report.unfollowed_link_owner +
      (report.unfollowed_link_at_last_name ? ", neither yours nor root's"
                                           : " in " + folder_of(link) + ", a sticky folder others may write");
  const std::string why =
      report.unfollowed_link_at_last_name ? ": whoever makes a link at an output's name chooses the file it replaces"
                                          : "";
  if (report.unfollowed_link == path.full) return "is " + whose + ", and is not followed" + why;
  return "leads to " + link + ", " + whose + ", which is not followed" + why;
}

// Holds the input open where the walk of its path ends (see hold_input), or
// says why not, as the line that refuses it says it ("the input IN is a
// link of ...", or `cannot_open`, IN and the problem); empty where it is
// held. A link of another user's in a sticky folder could have a file of
// this user's read into an output others read.
inline std::string input_refusal(HandedPath* input, const char* named, const char* cannot_open) {
  platform::call_report().start_call();
  const char* problem = hold_input(input);
  if (const platform::CallReport& report = platform::call_report(); !report.unfollowed_link.empty())
    return std::string("the input ") + named + " " + unfollowed(*input, report);
  return problem != nullptr ? cannot_open + std::string(named) + ": " + problem : std::string();
}

}  // namespace opening
