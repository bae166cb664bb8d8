// `make install` into a fresh prefix, and the installed programs run by
// name from another folder, as whoever installed them would run them: the
// commands `gaml2kov --help` prints register the installed modules, a
// conversion and kovinfo work, `--version` knows the modules as its own,
// and nothing installed names the build folder; then `make uninstall`
// leaves nothing. One install, a few program starts.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/usertext.h"
#include "support/privileges.h"
#include "support/test_home.h"

namespace installtest {
namespace {

std::string word(const std::string& text) { return platform::shell_word(text); }

struct Ran {
  int status;
  std::string out;
};

// The shell command's status and what it printed, both streams.
Ran ran(const std::string& command) {
  const std::string out = testsupport::home() + "/install.out";
  const int status = std::system(("(" + command + ") >" + word(out) + " 2>&1").c_str());
  return {status, testsupport::read_file(out)};
}

// The commands of `gaml2kov --help` that register the modules, one a line.
std::vector<std::string> registering_commands(const std::string& help) {
  std::vector<std::string> commands;
  for (const std::string module : {"the GAML converter: ", "the GAML reader: ", "the GAML writer: "}) {
    const size_t at = help.find("\n  " + module);
    if (at == std::string::npos) continue;
    const size_t start = at + 3 + module.size();
    commands.push_back(help.substr(start, help.find('\n', start) - start));
  }
  return commands;
}

TEST(Install, TheInstalledProgramsRunByNameAndUninstallLeavesNothing) {
  if (ran("command -v make && command -v cmake").status != 0)
    GTEST_SKIP() << "make and cmake, which install, are not on PATH";
  const std::string prefix = testsupport::home() + "/installed prefix";
  const std::string elsewhere = testsupport::make_folder("elsewhere");
  if (const std::string noexec = testsupport::missing_exec(elsewhere); !noexec.empty()) GTEST_SKIP() << noexec;
  // The make that runs these tests hands its own settings down; this one
  // is given its own.
  const std::string make = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C " + word(GAML2KOV_SOURCE) +
                           " BUILD_DIR=" + word(GAML2KOV_BUILD) + " PREFIX=" + word(prefix) + " DESTDIR=";
  const Ran installed = ran(make + " install-built");
  ASSERT_EQ(installed.status, 0) << installed.out;

  // By name, from another folder, with a store of its own.
  const std::string by_name = "cd " + word(elsewhere) + " && export PATH=" + word(prefix + "/bin") +
                              ":\"$PATH\" GAML2KOV_HOME=" + word(testsupport::home() + "/store") + " && ";
  const std::string launcher = prefix + "/bin/gaml2kov";
  const std::string modules = prefix + "/lib/gaml2kov/";
  const Ran help = ran(by_name + "gaml2kov --help");
  ASSERT_EQ(help.status, 0) << help.out;
  const std::vector<std::string> commands = registering_commands(help.out);
  const std::vector<std::string> expected = {
      word(launcher) + " register " + word(modules + "libgaml2kov.so"),
      word(launcher) + " register " + word(modules + "gamlreader.so"),
      word(launcher) + " register " + word(modules + "gamlwriter.so"),
  };
  EXPECT_EQ(commands, expected) << help.out;
  for (const std::string& command : commands) {
    const Ran registered = ran(by_name + command);
    EXPECT_EQ(registered.status, 0) << command << "\n" << registered.out;
  }
  const Ran version = ran(by_name + "gaml2kov --version");
  EXPECT_NE(version.out.find("the GAML writer: " + modules + "gamlwriter.so (the one built beside this program)"),
            std::string::npos)
      << version.out;
  const Ran shown = ran(by_name + "gaml2kov convert " + word(GAML2KOV_EXAMPLES "/three_traces.gaml") +
                        " three.spg && kovinfo three.spg");
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_EQ(shown.out.rfind("three.spg: group of spectra (file type 10), 3 members\n", 0), 0u) << shown.out;

  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(testsupport::read_file(entry.path()).find(GAML2KOV_BUILD), std::string::npos) << entry.path();
  }

  // A launcher that others may change is never printed to be run: the
  // program itself is, as the kernel can run it.
  ASSERT_EQ(chmod(launcher.c_str(), 0777), 0);
  const Ran opened = ran(by_name + "gaml2kov --help");
  const std::string program = word(modules + "gaml2kov");
  const std::vector<std::string> printed = registering_commands(opened.out);
  ASSERT_FALSE(printed.empty()) << opened.out;
  const std::string registers = program + " register " + word(modules + "libgaml2kov.so");
  EXPECT_TRUE(printed[0].size() >= registers.size() &&
              printed[0].compare(printed[0].size() - registers.size(), registers.size(), registers) == 0 &&
              printed[0].find(launcher) == std::string::npos)
      << printed[0];

  const Ran uninstalled = ran(make + " uninstall");
  EXPECT_EQ(uninstalled.status, 0) << uninstalled.out;
  EXPECT_FALSE(std::filesystem::exists(prefix)) << uninstalled.out;
}

}  // namespace
}  // namespace installtest
