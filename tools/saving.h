// How both host programs (gaml2kov and kovinfo) judge an output before
// they write it: the umask leaves them what they make, the folder it goes
// in takes a new file, it is a file that may be replaced (a link counts as
// the file it names) and not the input, and why the platform's save in its
// place refused it or failed, in the words they answer with.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/files.h"
#include "tools/opening.h"

namespace saving {

// Whether the path's last part is "..".
inline bool ends_going_up(const std::string& path) {
  return path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0;
}

// What follows "is named through a folder" for a folder that a descriptor
// the program was handed holds (see platform::through_handed_folder), the
// folder itself or one that a path through it leads to.
inline constexpr char kHandedFolder[] =
    "a descriptor holds, opened by another program: whether a link of another user led it there cannot be told, so "
    "nothing is written in it";

// Why no new file can be made in the folder, in words that start with the
// folder at fault, or empty when one can: a temporary file made there and
// deleted again is the test. A missing folder followed by ".." is named
// itself; where a folder above may not be entered, that one is named.
inline std::string output_folder_problem(std::string folder) {
  if (platform::through_handed_folder(folder.c_str())) return folder + " is named through a folder " + kHandedFolder;
  DWORD attributes = GetFileAttributesA(folder.c_str());
  while (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_ACCESS_DENIED && ends_going_up(folder)) {
    folder = opening::folder_of(folder);
    attributes = GetFileAttributesA(folder.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_ACCESS_DENIED) {
    std::string barred = folder;
    do barred = opening::folder_of(barred);
    while (GetFileAttributesA(barred.c_str()) == INVALID_FILE_ATTRIBUTES);
    return folder + " cannot be reached: " + barred + " may not be entered";
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return folder + " does not exist";
  if (!opening::is_folder(folder)) return folder + " is not a folder";
  if (!platform::folder_takes_new_files(folder.c_str())) return folder + " does not take new files";
  return "";
}

// The volume and index of the file, which every name of it shares; none
// when it does not open.
inline std::optional<std::pair<DWORD, uint64_t>> identity_of(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information);
  CloseHandle(file);
  if (!known) return std::nullopt;
  return std::make_pair(information.dwVolumeSerialNumber,
                        (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

struct OutputRefusal {
  DWORD error;  // as the platform refuses to replace the output
  const char* words;
  bool found_late;  // only once the output is made, when the conversion fails
};
inline constexpr OutputRefusal kOutputRefusals[] = {
    {ERROR_FILE_NOT_FOUND, "is a link to a file that does not exist", false},
    {ERROR_CANT_RESOLVE_FILENAME, "is a loop of symbolic links", false},
    {ERROR_INVALID_HANDLE, "names a descriptor that is not open", false},
    {ERROR_INVALID_ACCESS, "names a descriptor that is not open for writing, so its file is not written through it",
     false},
    {ERROR_DELETE_PENDING,
     "is a descriptor's link to a file that no name leads to now (removed), so no file can take its place", false},
    {ERROR_ACCESS_DENIED, "is read-only", false},
    {ERROR_WRITE_PROTECT, "is immutable", false},
    {ERROR_CANT_ACCESS_FILE, "is append-only", false},
    {ERROR_INVALID_OWNER, "belongs to another user or group, which a file made in its place could not keep", true},
    {ERROR_INVALID_PRIMARY_GROUP,
     "is in a group you are not in and that has rights in it, which a file made in its place could not keep: "
     "give it one of your groups with chgrp first",
     false},
    {ERROR_EA_ACCESS_DENIED, "has extended attributes or an access list that a file made in its place could not keep",
     true},
    {ERROR_APPEND_ONLY_FOLDER,
     "is in an append-only folder, from which nothing can be removed or renamed over, so it cannot be saved there",
     true},
};

// The words for the platform's refusal to replace the output, or empty for
// another error (and, when `late`, for one found before the conversion). A
// link not followed on the way to the output is named, with its owner, as
// the call report gives them.
inline std::string output_refusal(DWORD error, bool late, const opening::HandedPath& output,
                           const platform::CallReport& report) {
  if (error == ERROR_SYMLINK_CLASS_DISABLED) return opening::unfollowed(output, report);
  if (error == ERROR_DIRECTORY && !late) return std::string("is named through a folder ") + kHandedFolder;
  for (const OutputRefusal& refusal : kOutputRefusals) {
    if (refusal.error == error && (refusal.found_late || !late)) return refusal.words;
  }
  return "";
}

// Why a save in place of the output failed, for the failures the save
// itself names, in the words that follow "cannot convert IN to OUT: " (or
// "cannot draw FILE into OUT: ", `verb` naming the command's work); empty
// for another. `out` is the output as the user named it.
inline std::string save_failure(DWORD error, const char* out, const char* verb, const opening::HandedPath& output,
                                const platform::CallReport& report) {
  const std::string elsewhere = std::string(": ") + verb + " into a folder only you may change";
  switch (error) {
    case ERROR_DISK_FULL: return "there is no room for the output";
    case ERROR_FILENAME_EXCED_RANGE: return std::string("the path ") + out + " is too long for this output";
    case ERROR_FILE_INVALID:
      return "the folder made beside the output to stage it was replaced by another before it was used, so nothing "
             "was written" + elsewhere;
    case ERROR_CANNOT_MAKE:
      return "every name drawn at random for a folder beside the output to stage it was taken, so nothing was "
             "written" + elsewhere;
    case ERROR_FILE_SYSTEM_LIMITATION:
      return "others may rename what is in the output's folder, and its file system keeps no birth times, so the "
             "folder made beside the output to stage it could not be told from a folder of yours put in its place, "
             "and nothing was written" + elsewhere;
    case ERROR_DEVICE_NOT_AVAILABLE:
      return "no name could be drawn at random for a folder beside the output to stage it, since neither getrandom "
             "nor /dev/urandom gives random bytes here, so nothing was written";
    case ERROR_NOT_SUPPORTED:
      return "others may rename what is in the output's folder, and without /proc the output cannot be staged there "
             "safely" + elsewhere;
    default: break;
  }
  const std::string refusal = output_refusal(error, true, output, report);
  return refusal.empty() ? refusal : "the output " + refusal;
}

// The line that names the folder a save made beside the output and could
// not remove again (see CallReport::left_behind), or empty where none stays.
inline std::string left_behind(const opening::HandedPath& output, const platform::CallReport& report) {
  if (report.left_behind.empty()) return "";
  return "the folder made beside the output to stage it could not be removed, " + output.shown(report.left_behind);
}

// Why the umask keeps a command that makes files from what it makes, which
// it reads and writes again, in the line that refuses it; empty where it
// does not.
inline std::string umask_refusal() {
  const unsigned mask = platform::file_creation_mask();
  if ((mask & 0600) == 0) return "";
  char octal[16];
  std::snprintf(octal, sizeof octal, "%04o", mask);
  return std::string("the umask ") + octal +
         " takes from you the right to read or write the files this command makes, which it reads and writes again: "
         "set a umask that leaves them to you, such as umask 022";
}

// Why the output is not a file at all, or empty when it is one or is not
// there. A link counts as what it names.
inline std::string output_kind_problem(const std::string& output) {
  const DWORD attributes = GetFileAttributesA(output.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "is a folder";
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DEVICE) == 0) return "";
  const char* kind = platform::special_file_kind(output.c_str());
  return std::string("is a ") + (kind != nullptr ? kind : "special file") + ", not a file";
}

// Why the file at the output may not be replaced, or empty when it may or
// is not there. A link counts as the file it names.
inline std::string output_problem(const opening::HandedPath& output, const std::string& input) {
  const auto identity = identity_of(output.full);
  if (identity && identity == identity_of(input)) return "is the input itself";
  return output_refusal(platform::replacement_refusal(output.full.c_str()), false, output, platform::call_report());
}

// Why the output may not be written, as the line that refuses it says it
// ("the output OUT is a folder"), or empty where it may. `input` is the
// file read, which the output must not be.
inline std::string refusal(const char* out, const opening::HandedPath& path, const std::string& input) {
  // A device's folder (/dev) says nothing of it.
  if (const std::string problem = output_kind_problem(path.full); !problem.empty())
    return std::string("the output ") + out + " " + problem;
  // The save is made beside the file a link leads to, and under its name;
  // nothing is looked at through a link that is not followed.
  platform::call_report().start_call();
  std::string replaced = platform::linked_path(path.full.c_str());
  if (const platform::CallReport& report = platform::call_report(); !report.unfollowed_link.empty())
    return std::string("the output ") + out + " " + opening::unfollowed(path, report);
  if (replaced.empty()) {
    // A descriptor's file that no name leads to, a descriptor not held or
    // not open for writing, is said before its folder, which is the
    // descriptors' own (/dev/fd), as is a folder a descriptor holds.
    if (const DWORD error = platform::replacement_refusal(path.full.c_str());
        error == ERROR_DELETE_PENDING || error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_ACCESS ||
        error == ERROR_DIRECTORY)
      return std::string("the output ") + out + " " + output_refusal(error, false, path, platform::call_report());
    replaced = path.full;  // a link to nothing or a loop, refused below
  }
  if (const std::string problem = output_folder_problem(opening::folder_of(replaced)); !problem.empty())
    return "the output folder " + path.shown(problem);
  if (const std::string problem = output_problem(path, input); !problem.empty())
    return std::string("the output ") + out + " " + problem;
  if (platform::base_name(replaced).find(':') != std::string::npos) {
    return std::string("the output ") + out + " is a link to " + replaced +
           ", whose file name holds a colon, which the library reads as the end of a drive letter";
  }
  return "";
}

}  // namespace saving
