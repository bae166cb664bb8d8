// Fresh $GAML2KOV_HOME per test process and small file helpers for fixtures.
#include "support/test_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/usertext.h"

namespace fs = std::filesystem;

namespace testsupport {

// Made once per process on the first call, never removed here; setting GAML2KOV_HOME lets the code
// under test, and every child forked later, find the same folder.
const std::string& home() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "gaml2kov-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("GAML2KOV_HOME", pattern.c_str(), 1);
    return pattern;
  }();
  return folder;
}

std::string make_folder(const std::string& relative_path) {
  fs::path path = home();
  // Each part is made in turn; chmod follows only a mkdir that made the folder, so folders already
  // there keep their mode. An empty path answers the home itself.
  for (const fs::path& part : fs::path(relative_path)) {
    path /= part;
    if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);  // whatever the umask
  }
  return path.string();
}

std::string long_named_folder(const std::string& relative_path, const std::string& name, const std::string& bytes) {
  const std::string top = make_folder(relative_path), long_name(200, 'd');
  std::string words = "cd " + platform::shell_word(top) + " &&";
  int folder = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // 22 names of 200 letters and their slashes make about 4,400 bytes, beyond the 4096 of a Linux
  // path; working through O_PATH descriptors and the *at calls keeps every call to one short name.
  // The walk stops at the first folder that cannot be opened.
  for (int depth = 0; depth < 22 && folder >= 0; ++depth) {
    mkdirat(folder, long_name.c_str(), 0700);
    const int below = openat(folder, long_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = below;
    words += " env -C " + long_name;
  }
  if (folder >= 0 && !name.empty()) {
    const int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file >= 0) {
      [[maybe_unused]] const ssize_t written = write(file, bytes.data(), bytes.size());
      close(file);
    }
  }
  if (folder >= 0) close(folder);
  // The trailing space lets a caller append the command to run there.
  return words + " ";
}

std::string write_file(const std::string& relative_path, const std::string& bytes) {
  // "groups/etc/passwd" makes groups/etc below the home, then writes passwd there; the chmod after
  // the write undoes the umask.
  const fs::path path = fs::path(make_folder(fs::path(relative_path).parent_path().string())) /
                        fs::path(relative_path).filename();
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), 0600);
  return path.string();
}

std::string place_module(const std::string& module, const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  // create_symlink throws where something is already at `path`; create_directories is quiet for
  // folders already there.
  fs::create_symlink(module, path);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// exists follows links, so a link whose target is gone counts as absent.
bool file_exists(const std::string& path) { return fs::exists(path); }

}  // namespace testsupport
