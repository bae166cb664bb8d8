// The emulated machine of a test: every test process gets a fresh
// $GAML2KOV_HOME, so registry hives, INI files and drive folders of one test
// never leak into another.
#pragma once
#include <string>

namespace testsupport {

// The folder $GAML2KOV_HOME points at for this process.
const std::string& home();

// Makes the folder below the home folder, and those between, for this user
// alone whatever the umask, as a store's folders are; its path.
std::string make_folder(const std::string& relative_path);

// Writes a whole file under the home folder (making its folders), readable
// and writable by this user alone whatever the umask, and returns its path.
std::string write_file(const std::string& relative_path, const std::string& bytes);

// Makes 22 folders of 200-letter names below the home folder's
// `relative_path`, each in the one before, so that the last one's name is
// longer than the longest path, with a file `name` of `bytes` in it where
// a name is given; the shell words that start a command there, as
// "cd TOP && env -C NAME ... ": a shell's own cd would name the whole path.
std::string long_named_folder(const std::string& relative_path, const std::string& name = "",
                              const std::string& bytes = "");

// Places a built module at `path` (making its folders) as a link to where
// the build made it, so that it maps even where the home's file system is
// mounted noexec (/tmp often is); returns the path.
std::string place_module(const std::string& module, const std::string& path);

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::string& path);

bool file_exists(const std::string& path);

}  // namespace testsupport
