// The scratch folder of one fuzzing process: made once in the system's
// temporary folder and removed with everything in it when the process ends,
// so that no run leaves a folder behind. Targets keep there the files they
// write their inputs to and, as the home of the emulated machine, what the
// library writes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline char* scratch_template() {
  static char path[] = "/tmp/gaml2kov-fuzz-XXXXXX";
  return path;
}

inline void remove_scratch_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_template(), ignored);
}

inline const std::string& scratch_folder() {
  static const std::string path = [] {
    if (mkdtemp(scratch_template()) == nullptr) std::abort();
    std::atexit(remove_scratch_folder);
    return std::string(scratch_template());
  }();
  return path;
}

// The scratch folder, made the home of the emulated machine.
inline const std::string& scratch_home() {
  static const std::string& path = [] () -> const std::string& {
    setenv("GAML2KOV_HOME", scratch_folder().c_str(), 1);
    return scratch_folder();
  }();
  return path;
}

}  // namespace fuzz
