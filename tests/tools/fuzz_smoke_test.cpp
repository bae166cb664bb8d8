// scripts/fuzz-smoke, the CI stage that runs every fuzz target over its
// seeds and a short burst of new inputs, as the reader of a failed CI log
// meets it: with nothing but that log, the input that failed is made again
// and run from the lines printed there. The targets are stand-ins (shell
// scripts that log their arguments and keep an input as libFuzzer does) in a
// source tree of their own, below the build, where programs may run whatever
// the file system of TMPDIR allows.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/usertext.h"
#include "support/test_home.h"

namespace {

// Bytes no text line keeps whole: a NUL, a line end, a quote and 0xFF.
const std::string kKeptInput("a\0b\n'\xFF", 6);
constexpr int kLogLines = 60;  // more than the tail the stage once showed

// A source tree with scripts/fuzz-smoke (the real one), a scripts/run32 that
// runs its arguments as they are, and three targets in sanitize/fuzz/, each
// with one seed: `crashy` keeps kKeptInput as its crash input and fails, and
// given a file alone prints it; `seedless` loads none of its seeds; `fine`
// passes. Removed with the object.
class SmokeTree {
 public:
  SmokeTree() {
    std::string pattern = std::string(GAML2KOV_BUILD) + "/tests/fuzz-smoke-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/scripts");
    std::filesystem::create_symlink(std::string(GAML2KOV_SOURCE) + "/scripts/fuzz-smoke", root_ + "/scripts/fuzz-smoke");
    add("scripts/run32", "exec \"$@\"\n");
    const std::string loaded = "echo 'INFO: seed corpus: files: 1 min: 1b max: 1b total: 1b rss: 1Mb'\n";
    add("sanitize/fuzz/fuzz_crashy",
        "if [ $# = 1 ]; then cat \"$1\"; exit 0; fi\n"
        "for word in \"$@\"; do case $word in -artifact_prefix=*) prefix=${word#*=};; esac; done\n"
        "echo \"arguments: $*\"\n" + loaded +
        "for line in $(seq 1 " + std::to_string(kLogLines) + "); do echo \"log line $line\"; done\n"
        "printf 'a\\000b\\n'\"'\"'\\377' >\"${prefix}crash-5eed\"\n"
        "echo '==1==ERROR: libFuzzer: deadly signal'\n"
        "exit 1\n");
    add("sanitize/fuzz/fuzz_seedless", "echo 'INFO: seed corpus: files: 0'\n");
    add("sanitize/fuzz/fuzz_fine", loaded);
    for (const char* name : {"crashy", "seedless", "fine"}) {
      std::filesystem::create_directories(root_ + "/fuzz/corpus/" + name);
      std::ofstream(root_ + "/fuzz/corpus/" + name + "/seed") << "s";
    }
  }
  SmokeTree(const SmokeTree&) = delete;
  SmokeTree& operator=(const SmokeTree&) = delete;
  ~SmokeTree() {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  bool ready() const { return !root_.empty() && std::filesystem::exists(root_ + "/fuzz/corpus/fine/seed"); }

  struct Run {
    int status;
    std::string out;
  };
  // Runs a shell command in the tree, its output and errors together.
  Run run(const std::string& command) const {
    const std::string out = root_ + "/run.out";
    const int status = std::system(("cd " + platform::shell_word(root_) + " && (" + command + ") </dev/null >" +
                                    platform::shell_word(out) + " 2>&1")
                                       .c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(out)};
  }

 private:
  void add(const std::string& relative_path, const std::string& body) {
    const std::string file = root_ + "/" + relative_path;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "#!/bin/bash\n" << body;
    chmod(file.c_str(), 0755);
  }

  std::string root_;
};

// The line of the output that starts with `start`, without its indent and
// line end; empty when there is none.
std::string line_starting(const std::string& out, const std::string& start) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos && line.compare(text, start.size(), start) == 0) return line.substr(text);
  }
  return std::string();
}

// A failed target's whole log is in the output, and, for the input it
// kept, lines that make the file again byte for byte and run the target on
// it; the burst ran with libFuzzer's clock-driven rereading off. A target
// short of its seeds shows its log too; one that passed shows only its verdict.
TEST(FuzzSmoke, AFailedTargetLeavesItsWholeLogAndTheLinesThatMakeItsInputAgainAndRunIt) {
  const SmokeTree tree;
  ASSERT_TRUE(tree.ready()) << "the stand-in tree could not be made below " << GAML2KOV_BUILD;
  const SmokeTree::Run smoke = tree.run("FUZZ_JOBS=1 scripts/fuzz-smoke sanitize");
  EXPECT_EQ(smoke.status, 1);
  EXPECT_NE(smoke.out.find("fuzz-smoke: crashy failed\n"), std::string::npos) << smoke.out;
  for (int line = 1; line <= kLogLines; ++line)
    EXPECT_NE(smoke.out.find("log line " + std::to_string(line) + "\n"), std::string::npos) << line;
  EXPECT_NE(smoke.out.find("fuzz-smoke: crashy kept crashy-crash-5eed (6 bytes)"), std::string::npos) << smoke.out;
  const std::string arguments = line_starting(smoke.out, "arguments: ");
  EXPECT_NE(arguments.find(" -reload=0 "), std::string::npos) << arguments;
  EXPECT_NE(arguments.find("-seed=1 "), std::string::npos) << arguments;

  const std::string make_again = line_starting(smoke.out, "printf %s ");
  const std::string replay = line_starting(smoke.out, "env -u GAML2KOV_HOME HOME=\"$(mktemp -d)\" scripts/run32 "
                                                      "sanitize/fuzz/fuzz_crashy crashy-crash-5eed");
  ASSERT_FALSE(make_again.empty()) << smoke.out;
  ASSERT_FALSE(replay.empty()) << smoke.out;
  const SmokeTree::Run replayed = tree.run(make_again + " && " + replay);
  EXPECT_EQ(replayed.status, 0) << replayed.out;
  EXPECT_EQ(replayed.out, kKeptInput);

  EXPECT_NE(smoke.out.find("fuzz-smoke: seedless loaded 0 of its 1 seeds\nfuzz-smoke: seedless's whole log:\n"
                           "INFO: seed corpus: files: 0\n"),
            std::string::npos)
      << smoke.out;
  EXPECT_NE(smoke.out.find("fuzz-smoke: fine ok\n"), std::string::npos) << smoke.out;
  EXPECT_EQ(smoke.out.find("fine's whole log"), std::string::npos) << smoke.out;
}

// The lines printed for a failed target work from a build folder whose
// name holds a blank; a folder with no target fails rather than passing
// with nothing run.
TEST(FuzzSmoke, ItsLinesQuoteABuildFolderWithABlankAndNoTargetIsAFailure) {
  const SmokeTree tree;
  ASSERT_TRUE(tree.ready()) << "the stand-in tree could not be made below " << GAML2KOV_BUILD;
  const SmokeTree::Run smoke = tree.run("ln -s sanitize 'the build' && FUZZ_JOBS=1 scripts/fuzz-smoke 'the build'");
  EXPECT_EQ(smoke.status, 1);
  const std::string make_again = line_starting(smoke.out, "printf %s ");
  const std::string replay = line_starting(smoke.out, "env -u GAML2KOV_HOME HOME=\"$(mktemp -d)\" scripts/run32 "
                                                      "the\\ build/fuzz/fuzz_crashy crashy-crash-5eed");
  ASSERT_FALSE(make_again.empty()) << smoke.out;
  ASSERT_FALSE(replay.empty()) << smoke.out;
  const SmokeTree::Run replayed = tree.run(make_again + " && " + replay);
  EXPECT_EQ(replayed.status, 0) << replayed.out;
  EXPECT_EQ(replayed.out, kKeptInput);

  const SmokeTree::Run nothing = tree.run("scripts/fuzz-smoke nowhere");
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.out.find("fuzz-smoke: no fuzz target with a seed corpus in nowhere/fuzz\n"), std::string::npos)
      << nothing.out;
}

}  // namespace
