// The emulated machine: every file the Windows services would keep in a
// system place lives under one folder, the store: $GAML2KOV_HOME, else
// .gaml2kov in the user's home folder.
//   registry/          the registry store, one file per hive
//   windows/           the Windows directory: WIN.INI and INI files named without a folder
//   windows/system/    modules loaded by bare name ("talvo_cr.dll" is talvo_cr.so here)
//   temp/              the temporary folder
//   mutex/             the lock files of named mutexes
//   saves/             the records of what saves under way made outside the store
//   drive_x/           what a path beginning with "X:" names
// Only writes make folders in it, readable and writable by this user alone;
// looking something up makes nothing. Files in it that are read, changed
// and written back whole are changed under a lock, so that processes side by
// side keep each other's changes.
#pragma once
#include <string>

#include "platform/walk.h"

namespace platform {

// The store, read from the environment on every call so that a test can
// point it elsewhere: $GAML2KOV_HOME when set and not empty, else .gaml2kov
// in $HOME or, when HOME is unset or empty (a service, cron), in the home the
// password database gives the effective user. Without a home known either
// it is a path under /dev/null, where nothing can be read or made, and
// store_problem() says so.
std::string home_folder();

// The path of a file or folder of the store, made or not.
std::string home_path(const std::string& name);

// A folder of the store, made with the store when missing.
std::string home_subfolder(const std::string& name);

// What a program does with the store: only reads what is in it, or changes
// it too (registrations, temporary files). Either makes the store when it
// is missing, for the settings and mutexes every program keeps there.
enum class StoreUse { reading, changing };

// Why a program must not use the store, or an empty text when it may: one
// line naming the store, what is wrong and how to mend it. No home is known;
// another user could change what the store holds, since the store, a folder
// or a settings file in it is not this user's or may be written by others,
// or a folder above it lets others move it away or make it first (a module
// named by such a store would run with this user's rights); or the store
// cannot be made, read or, for `changing`, written, with the system's
// reason. A group may write what counts as this user's when the group has
// no member but this user, by every way of asking the account databases:
// listing them, which one call does once at most, and looking the group up
// by id and by name. Every item that is not safe is named at once.
std::string store_problem(StoreUse use);

// Replaces the whole content of a file through a temporary file beside it
// ("<file>.tmp<pid>") renamed over it, so that the file is never seen half
// written. The temporary file is flushed before the rename and the folder
// after it, so that after a power loss the file is the old or the new one,
// and a stop meanwhile takes the temporary file away. A new file may be
// read and written by this user alone; a file replaced keeps its
// permissions. False when the file cannot be written.
bool replace_whole_file(const std::string& path, const std::string& text);

// Reads the whole of a file of settings (a registry hive, an INI file) into
// `text`: true when it is read whole, or is not there (`text` is empty
// then). A file that cannot be read, or only in part, or that is no regular
// file (a pipe is never waited on), is refused: false, and the thread's
// call_report().settings say so in one line naming the file and why.
bool read_whole_file(const std::string& path, std::string* text);

// An exclusive lock, for the life of the object, on changes to a file of the
// store, held on "<file>.lock" beside it: the file is replaced whole, so a
// lock on the file itself would go with the old one. Waits for the lock,
// and says so on standard error, naming the lock file, when another
// program holds it for more than a moment.
class StoreFileLock {
 public:
  explicit StoreFileLock(const std::string& file);
  ~StoreFileLock();
  StoreFileLock(const StoreFileLock&) = delete;
  StoreFileLock& operator=(const StoreFileLock&) = delete;
  // False when the lock file cannot be made: the change must not be made.
  bool held() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

// Whether the path starts with a drive ("X:").
bool starts_with_drive(const std::string& path);

// A Windows path as a path of this machine: both separators are accepted,
// "X:" resolves under the home folder's drive_x/, a POSIX path stays as it is.
// The drive's folder is made on first use, as every drive's root is there
// on the system.
std::string native_path(const char* windows_path);

// The file-name part of a path, after the last separator of either kind.
std::string base_name(const std::string& path);

// Lower-case copy for names compared without regard to case.
std::string lower_case(const std::string& text);

}  // namespace platform
