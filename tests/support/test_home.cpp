// Fresh $GAML2KOV_HOME per test process and small file helpers for fixtures.
#include "support/test_home.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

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
  for (const fs::path& part : fs::path(relative_path)) {
    path /= part;
    if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);  // whatever the umask
  }
  return path.string();
}

std::string write_file(const std::string& relative_path, const std::string& bytes) {
  const fs::path path = fs::path(make_folder(fs::path(relative_path).parent_path().string())) /
                        fs::path(relative_path).filename();
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), 0600);
  return path.string();
}

std::string place_module(const std::string& module, const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  fs::create_symlink(module, path);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) { return fs::exists(path); }

}  // namespace testsupport
