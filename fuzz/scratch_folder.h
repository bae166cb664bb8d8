// The scratch folder of one fuzzing process: made once in the system's
// temporary folder and removed with everything in it when the process ends,
// so that no run leaves a folder behind. It is also the process's store of
// the emulated machine ($GAML2KOV_HOME), whatever the environment says, so
// that no target reads or changes the user's: fuzz/support/private_store.cpp
// makes it before anything else runs. Targets keep there the files they write
// their inputs to.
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
    setenv("GAML2KOV_HOME", scratch_template(), 1);
    return std::string(scratch_template());
  }();
  return path;
}

}  // namespace fuzz
