// The words that start a program of the build as the tests and the
// benchmarks run it: through the emulator first, where there is one.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

class ProgramWords {
 public:
  ProgramWords(const std::string& runner, const std::string& program, const std::vector<std::string>& arguments) {
    if (!runner.empty()) words_.push_back(runner);
    words_.push_back(program);
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  ProgramWords(const ProgramWords&) = delete;
  ProgramWords& operator=(const ProgramWords&) = delete;

  // For execv: the file to run is the first.
  char* const* argv() const { return argv_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

}  // namespace testsupport
