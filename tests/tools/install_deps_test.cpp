// scripts/install-deps, which every make target runs first, as users of
// every kind meet it: root, a user whom sudo serves, one whom it would ask
// for a password without a terminal, one without sudo. The system's
// package tools are stand-ins that log their calls (nothing is installed),
// in a folder of the build, where programs may run whatever the file
// system of TMPDIR allows.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/usertext.h"
#include "support/test_home.h"

namespace {

struct DepsMachine {
  const char* uid;              // what `id -u` answers
  const char* sudo;             // the stand-in's body; null: there is no sudo
  std::vector<std::string> missing;  // the packages dpkg-query says are not installed
  bool has_i386;                // dpkg already has the i386 architecture
  bool has_locale;              // `locale -a` lists de_DE.utf8
};

// A folder of stand-ins for the tools the script calls, each logging its
// call to `log`; removed with the object.
class DepsStandIns {
 public:
  explicit DepsStandIns(const DepsMachine& machine) {
    std::string pattern = std::string(GAML2KOV_BUILD) + "/tests/install-deps-XXXXXX";
    folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    log = folder_ + "/calls.log";
    std::string installed_not;
    for (const std::string& package : machine.missing) installed_not += " " + package;
    const std::string logged = "echo \"${0##*/} $*\" >>" + platform::shell_word(log) + "\n";
    add("id", std::string("echo ") + machine.uid + "\n");
    add("dpkg-query",
        "for p in" + installed_not + "; do [ \"$3\" = \"$p\" ] && { printf 'unknown ok not-installed'; exit 0; }; done\n"
        "printf 'install ok installed'\n");
    add("dpkg", logged + (machine.has_i386 ? "[ \"$1\" != --print-foreign-architectures ] || echo i386\n" : ""));
    add("apt-get", logged);
    add("localedef", logged);
    add("locale", machine.has_locale ? "printf 'C\\nC.utf8\\nde_DE.utf8\\n'\n" : "printf 'C\\nC.utf8\\n'\n");
    if (machine.sudo != nullptr) add("sudo", logged + machine.sudo);
    add("true", "");
    // The real tools the script needs beside them.
    const std::string links = "for tool in bash env grep; do ln -s \"$(command -v $tool)\" " +
                              platform::shell_word(folder_) + "/ || exit 1; done";
    linked_ = std::system(links.c_str()) == 0;
  }
  DepsStandIns(const DepsStandIns&) = delete;
  DepsStandIns& operator=(const DepsStandIns&) = delete;
  ~DepsStandIns() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  bool ready() const { return !folder_.empty() && linked_; }
  const std::string& path() const { return folder_; }

  std::string log;

 private:
  void add(const char* name, const std::string& body) {
    const std::string file = folder_ + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n" << body;
    chmod(file.c_str(), 0755);
  }

  std::string folder_;
  bool linked_ = false;
};

struct DepsRun {
  int status;
  std::string out;
  std::string err;
  std::string calls;
};

// Runs scripts/install-deps with only the stand-ins on PATH, its standard
// input not a terminal, as make runs it from a script.
DepsRun run_install_deps(const DepsStandIns& stand_ins) {
  const std::string script =
      (std::filesystem::path(GAML2KOV_EXAMPLES).parent_path() / "scripts" / "install-deps").string();
  const std::string out = testsupport::home() + "/deps.out", err = testsupport::home() + "/deps.err";
  const int status = std::system(("PATH=" + platform::shell_word(stand_ins.path()) + " " + platform::shell_word(script) +
                                  " </dev/null >" + platform::shell_word(out) + " 2>" + platform::shell_word(err))
                                     .c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(out), testsupport::read_file(err),
          testsupport::read_file(stand_ins.log)};
}

constexpr char kSudoAsksForAPassword[] = "echo 'sudo: a password is required' >&2; exit 1\n";
constexpr char kSudoServes[] = "[ \"$1\" = -n ] && shift; exec \"$@\"\n";

// Who may not install is told what is missing and what an administrator
// runs, and the script fails before it calls anything that installs.
TEST(InstallDeps, AUserWhoMayNotInstallIsToldWhatAnAdministratorRuns) {
  const std::vector<std::string> missing = {"libpugixml-dev:i386", "clang-14"};
  const std::string packages = "libpugixml-dev:i386 clang-14";
  const struct {
    const char* what;
    DepsMachine machine;
    std::string err;
  } cases[] = {
      {"a user without sudo", {"1000", nullptr, missing, false, true},
       "install-deps: missing packages: " + packages +
           "\ninstall-deps: this user is not root, and there is no sudo; an administrator installs them with:\n"
           "    dpkg --add-architecture i386\n"
           "    apt-get update\n"
           "    apt-get install -y --no-install-recommends " + packages + "\n"},
      {"a user whom sudo would ask for a password, without a terminal",
       {"1000", kSudoAsksForAPassword, missing, true, true},
       "install-deps: missing packages: " + packages +
           "\ninstall-deps: this user is not root, and sudo would ask for a password where there is no terminal; an "
           "administrator installs them with:\n"
           "    apt-get update\n"
           "    apt-get install -y --no-install-recommends " + packages + "\n"},
      {"a user without sudo, only the locale missing", {"1000", nullptr, {}, true, false},
       "install-deps: missing the locale de_DE.UTF-8\n"
       "install-deps: this user is not root, and there is no sudo; an administrator installs them with:\n"
       "    localedef -i de_DE -f UTF-8 de_DE.UTF-8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DepsStandIns stand_ins(c.machine);
    ASSERT_TRUE(stand_ins.ready()) << "the stand-ins could not be made below " << GAML2KOV_BUILD;
    const DepsRun run = run_install_deps(stand_ins);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.calls.find("apt-get"), std::string::npos) << run.calls;
    EXPECT_EQ(run.calls.find("--add-architecture"), std::string::npos) << run.calls;
  }
}

// Root installs what is missing itself, a user whom sudo serves without a
// password through it, and nothing missing is nothing done, whoever runs it.
TEST(InstallDeps, WhatIsMissingIsInstalledByWhoeverMayAndNothingElse) {
  const std::vector<std::string> missing = {"libgtest-dev:i386"};
  const std::string install =
      "env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends libgtest-dev:i386\n";
  const struct {
    const char* what;
    DepsMachine machine;
    std::string calls;  // logged by the stand-ins, in order
  } cases[] = {
      {"root, the locale missing too", {"0", nullptr, missing, false, false},
       "dpkg --print-foreign-architectures\n"
       "dpkg --add-architecture i386\n"
       "apt-get update\n"
       "apt-get install -y --no-install-recommends libgtest-dev:i386\n"
       "localedef -i de_DE -f UTF-8 de_DE.UTF-8\n"},
      {"a user whom sudo serves", {"1000", kSudoServes, missing, true, true},
       "dpkg --print-foreign-architectures\n"
       "sudo -n true\n"
       "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update\n"
       "apt-get update\n"
       "sudo -n " + install +
       "apt-get install -y --no-install-recommends libgtest-dev:i386\n"},
      {"nothing missing, a user without sudo", {"1000", nullptr, {}, true, true}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DepsStandIns stand_ins(c.machine);
    ASSERT_TRUE(stand_ins.ready()) << "the stand-ins could not be made below " << GAML2KOV_BUILD;
    const DepsRun run = run_install_deps(stand_ins);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.calls, c.calls);
  }
}

}  // namespace
