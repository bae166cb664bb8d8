// Test entry point: points $GAML2KOV_HOME at a fresh folder before any test
// runs, empties it after each test and removes it at the end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/usertext.h"
#include "support/test_home.h"

namespace {

// Removes the folder and what is in it, also where a path in it is longer
// than the longest path (a test's folders of long names), which only rm
// reaches folder by folder.
void remove_whole(const std::filesystem::path& folder) {
  std::error_code failed;
  std::filesystem::remove_all(folder, failed);
  if (failed) std::system(("rm -rf " + platform::shell_word(folder.string())).c_str());
}

// When a program runs many tests, each still finds the home folder as empty
// as in a process of its own: no registry hive, INI file or output of an
// earlier test.
class EmptyHomeAfterEachTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::home(), ignored)) remove_whole(entry.path());
    platform::registry_drop_cache();
  }
};

// Brief output leaves the seed out, and a failure that only one order of the
// tests shows must be repeatable from the log.
class PrintShuffleSeed : public testing::EmptyTestEventListener {
  void OnTestIterationStart(const testing::UnitTest& tests, int) override {
    if (tests.random_seed() != 0) std::printf("Tests shuffled with seed %d\n", tests.random_seed());
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new EmptyHomeAfterEachTest);
  testing::UnitTest::GetInstance()->listeners().Append(new PrintShuffleSeed);
  const std::string home = testsupport::home();
  const int result = RUN_ALL_TESTS();
  remove_whole(home);
  return result;
}
