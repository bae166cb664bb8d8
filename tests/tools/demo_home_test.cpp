// The demo's home (examples/run-demo, which `make demo` runs) is removed
// before a run only where it is a home that the demo made for the user
// running it: a link to one, however its name is spelled, another user's
// home or marker, and a marker that is a link are refused in one line and
// left as they are, also by root.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/privileges.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

constexpr char kDemoMarker[] = ".made-by-run-demo";

struct DemoRun {
  int status;
  std::string err;
};

// Runs the demo script with DEMO_HOME `home`, as `make demo` does.
DemoRun run_demo_script(const std::string& home) {
  const std::string err = testsupport::home() + "/run-demo.err";
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || errors < 0 || dup2(out, 1) < 0 || dup2(errors, 2) < 0) _exit(126);
    execl(GAML2KOV_EXAMPLES "/run-demo", "run-demo", GAML2KOV_BUILD, home.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(err)};
}

// Everything below the folder: each entry's type and mode, owner, and its
// bytes or where it links to.
using DemoTree = std::map<std::string, std::tuple<mode_t, uid_t, std::string>>;

DemoTree demo_tree(const std::string& folder) {
  DemoTree tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    const std::string held = S_ISLNK(status.st_mode)  ? fs::read_symlink(entry.path()).string()
                             : S_ISREG(status.st_mode) ? testsupport::read_file(entry.path())
                                                       : std::string();
    tree[entry.path().lexically_relative(folder)] = {status.st_mode, status.st_uid, held};
  }
  return tree;
}

// A home as the demo leaves it, with the marker, below the test's home.
std::string make_demo_home(const std::string& relative) {
  testsupport::write_file(relative + "/" + kDemoMarker, "");
  testsupport::write_file(relative + "/converted/three_traces.spg", "a converted group\n");
  return testsupport::home() + "/" + relative;
}

struct DemoCase {
  const char* what;
  std::function<void(const std::string& folder)> prepare;
  const char* named;  // DEMO_HOME, below the case's folder
};

// Each case's DEMO_HOME is refused in the demo's one line, and nothing
// below the case's folder changes.
void expect_refused(const std::vector<DemoCase>& cases) {
  const std::string folder = testsupport::home() + "/demo-refused";
  for (const DemoCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(folder);
    ASSERT_NO_FATAL_FAILURE(c.prepare(folder));
    const DemoTree before = demo_tree(folder);
    const std::string named = folder + "/" + c.named;
    const DemoRun run = run_demo_script(named);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "run-demo: " + named +
                           " is there and was not made by the demo: name a folder that does not exist yet\n");
    EXPECT_EQ(demo_tree(folder), before);
    fs::remove_all(folder);
  }
}

// A home of this user's that the demo made, reached through a link
// (`DEMO_HOME=link/`), or a marker that is a link: rm would follow the
// link and empty the folder it names.
TEST(Demo, AHomeReachedThroughALinkOrMarkedByALinkIsRefused) {
  auto link_to_home = [](const std::string& folder) {
    make_demo_home("demo-refused/home/sub");
    fs::create_directory_symlink(folder + "/home", folder + "/link");
    fs::create_directory_symlink(folder + "/home/sub", folder + "/link to sub");
    testsupport::write_file("demo-refused/home/" + std::string(kDemoMarker), "");
  };
  const std::vector<DemoCase> cases = {
      {"a link with a trailing slash", link_to_home, "link/"},
      {"a link followed by .", link_to_home, "link/."},
      {"a link followed by slashes and .", link_to_home, "link//./"},
      {"a link followed by ..", link_to_home, "link to sub/.."},
      {"a home whose marker is a link to a file of the user's",
       [](const std::string& folder) {
         testsupport::write_file("demo-refused/notes.txt", "notes\n");
         testsupport::write_file("demo-refused/home/converted/single_trace.spa", "a converted spectrum\n");
         fs::create_symlink(folder + "/notes.txt", folder + "/home/" + kDemoMarker);
       },
       "home"},
  };
  expect_refused(cases);
}

// Another user's home that the demo made for them, or this user's folder
// with another user's marker: root's demo removes neither.
TEST(Demo, AnotherUsersHomeOrMarkerIsRefusedAlsoToRoot) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  auto given_away = [](const char* relative) {
    return [relative](const std::string& folder) {
      make_demo_home("demo-refused/home");
      ASSERT_EQ(lchown((folder + "/" + relative).c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
    };
  };
  const std::vector<DemoCase> cases = {
      {"another user's home, marked by them",
       [](const std::string& folder) {
         make_demo_home("demo-refused/home");
         for (const auto& entry : fs::recursive_directory_iterator(folder))
           ASSERT_EQ(lchown(entry.path().c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
       },
       "home"},
      {"another user's folder, with this user's marker", given_away("home"), "home/"},
      {"this user's folder, with another user's marker", given_away("home/.made-by-run-demo"), "home"},
  };
  expect_refused(cases);
}

}  // namespace
