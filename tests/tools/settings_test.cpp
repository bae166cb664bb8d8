// The host and a file of settings in the store that cannot be used: the
// command fails in one line naming the file and why, or its first bad
// line, before it does anything, never waits on a pipe in the file's place,
// and leaves the file as it was.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_home.h"

namespace {

struct SettingsRun {
  int status;
  std::string err;
};

std::string settings_quoted(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Runs the host with the arguments, through the emulator where there is
// one, ended after a minute should it wait for something that never comes.
SettingsRun settings_host(const std::vector<std::string>& arguments) {
  const std::string runner = GAML2KOV_HOST_RUNNER;
  std::string command = "timeout 60 " + (runner.empty() ? "" : settings_quoted(runner) + " ") +
                        settings_quoted(GAML2KOV_HOST);
  for (const std::string& argument : arguments) command += " " + settings_quoted(argument);
  const std::string err = testsupport::home() + "/settings.err";
  const int status = std::system((command + " >/dev/null 2>" + settings_quoted(err)).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(err)};
}

std::string settings_hive() { return testsupport::home() + "/registry/HKEY_CLASSES_ROOT.txt"; }

std::string settings_convert_output() { return testsupport::make_folder("settings-out") + "/out.spa"; }

TEST(HostSettings, AHiveWithABadLineIsNamedInOneLineAndKeptAsItWas) {
  const std::string hive = testsupport::write_file("registry/HKEY_CLASSES_ROOT.txt",
                                                   "; Registry hive HKEY_CLASSES_ROOT\n"
                                                   "[CLSID\\{BROKEN\n"
                                                   "\"Name\"=sz:\"x\"\n");
  const std::string output = settings_convert_output();
  const std::string line = "gaml2kov: bad line 2 in " + hive + "\n";
  const SettingsRun converted =
      settings_host({"convert", std::string(GAML2KOV_EXAMPLES) + "/single_trace.gaml", output});
  EXPECT_EQ(converted.status, 1);
  EXPECT_EQ(converted.err, line);
  EXPECT_FALSE(testsupport::file_exists(output));
  const SettingsRun registered = settings_host({"register", GAML2KOV_MODULE});
  EXPECT_EQ(registered.status, 1);
  EXPECT_EQ(registered.err, line);
  EXPECT_EQ(testsupport::read_file(hive),
            "; Registry hive HKEY_CLASSES_ROOT\n"
            "[CLSID\\{BROKEN\n"
            "\"Name\"=sz:\"x\"\n");
}

TEST(HostSettings, APipeInPlaceOfAHiveIsRefusedWithoutWaitingForIt) {
  testsupport::make_folder("registry");
  ASSERT_EQ(mkfifo(settings_hive().c_str(), 0600), 0);
  const std::string output = settings_convert_output();
  const SettingsRun run = settings_host({"convert", std::string(GAML2KOV_EXAMPLES) + "/single_trace.gaml", output});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "gaml2kov: cannot read " + settings_hive() + ": it is not a regular file\n");
  EXPECT_FALSE(testsupport::file_exists(output));
  struct stat status;
  EXPECT_TRUE(lstat(settings_hive().c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
}

}  // namespace
