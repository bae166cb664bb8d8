// `make install` into a fresh prefix, and the installed programs run by
// name from another folder, as whoever installed them would run them: the
// commands `gaml2kov --help` prints register the installed modules, a
// conversion and kovinfo work, `--version` knows the modules as its own,
// nothing installed names the build folder, and the launchers run nothing
// another account could change; then `make uninstall` leaves nothing, the
// folders the install made on the way to the prefix too. One install, a
// few program starts. Besides, what the install refuses before
// it writes anything, and what uninstall removes of prefixes and records
// the tests make themselves (shell scripts only: no program starts).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/usertext.h"
#include "support/access_lists.h"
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

// The make of the source tree, with its own settings (the make that runs
// these tests hands its own down), installing from this build, with the
// test's home as HOME.
std::string make_command(const std::string& prefix, const std::string& destdir = "",
                         const std::string& build = GAML2KOV_BUILD) {
  return "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL HOME=" + word(testsupport::home()) +
         " make --no-print-directory -C " + word(GAML2KOV_SOURCE) +
         " BUILD_DIR=" + word(build) + " PREFIX=" + word(prefix) + " DESTDIR=" + word(destdir);
}

// The text with every run of blanks and line ends as one blank: CMake
// wraps the lines of its errors.
std::string one_spaced(const std::string& text) {
  std::string spaced;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank) spaced += c;
    else if (!spaced.empty() && spaced.back() != ' ') spaced += ' ';
  }
  return spaced;
}

// Why a prefix made in `folder` would be refused (the folders of TMPDIR
// open to a group, say), as a skip line; empty where it would not.
std::string cannot_install_in(const std::string& folder) {
  const Ran judged = ran(". " + word(GAML2KOV_SOURCE "/scripts/who-else-may-change.sh") + " && others_may_change " +
                         word(folder) + " made");
  // The refusal's first word names its kind, for the scripts.
  return judged.status == 0 ? ""
                            : "needs a TMPDIR in folders that neither a group nor others may write: " +
                                  judged.out.substr(judged.out.find(' ') + 1);
}

// A umask for the life of the object: the folders and files a test makes
// as an install would make them, whatever the umask the tests run under.
class UmaskWhile {
 public:
  explicit UmaskWhile(mode_t mask) : kept_(umask(mask)) {}
  ~UmaskWhile() { umask(kept_); }
  UmaskWhile(const UmaskWhile&) = delete;
  UmaskWhile& operator=(const UmaskWhile&) = delete;

 private:
  mode_t kept_;
};

// The entries below `folder` that a group or others may write.
std::vector<std::string> open_to_others(const std::string& folder) {
  std::vector<std::string> open;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status;
    if (lstat(entry.path().c_str(), &status) == 0 && !S_ISLNK(status.st_mode) && (status.st_mode & 022) != 0)
      open.push_back(entry.path());
  }
  return open;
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
  // A "$" is taken as written, not as make's or the shell's, and a lone
  // "[" does not stop the record listing a name a line. The folders on the
  // way are made by the install, and removed by the uninstall.
  const std::string made_by_make = testsupport::home() + "/made by make";
  const std::string on_the_way = testsupport::home() + "/n1";
  const std::string prefix = on_the_way + "/n2/installed $HOME $(shell cd && touch 'made by make') [ prefix";
  const std::string elsewhere = testsupport::make_folder("elsewhere");
  if (const std::string noexec = testsupport::missing_exec(elsewhere); !noexec.empty()) GTEST_SKIP() << noexec;
  if (const std::string open = cannot_install_in(testsupport::home()); !open.empty()) GTEST_SKIP() << open;
  const std::string make = make_command(prefix);
  // Whatever the umask, no group may write what the install makes.
  const Ran installed = ran("umask 002 && " + make + " install-built");
  ASSERT_EQ(installed.status, 0) << installed.out;
  const std::string said = "installed gaml2kov and kovinfo in " + prefix + "/bin\n";
  EXPECT_TRUE(installed.out.size() >= said.size() &&
              installed.out.compare(installed.out.size() - said.size(), said.size(), said) == 0)
      << installed.out;
  EXPECT_EQ(open_to_others(on_the_way), std::vector<std::string>());
  // Installed again, over what is now the user's own: the folders the
  // first install made on the way stay recorded, for the uninstall below.
  const Ran again = ran(make + " install-built");
  ASSERT_EQ(again.status, 0) << again.out;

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

  // The launcher runs neither run32 nor the program where another account
  // could change them or a folder on their way: a run32 that marks that it
  // ran stands in for another account's code.
  const std::string run32 = modules + "run32";
  const std::string kept_run32 = testsupport::read_file(run32);
  const std::string marker = testsupport::home() + "/run32 ran";
  {
    std::ofstream(run32, std::ios::trunc) << "#!/bin/sh\n: >" << word(marker) << "\n";
  }
  struct Opened {
    const char* what;
    std::string entry;
    mode_t mode;  // what it is opened to
  };
  const Opened opened_cases[] = {
      {"the programs' folder, a team's", prefix + "/lib/gaml2kov", 02775},
      {"run32, written by all", run32, 0757},
      {"the program, written by its group", modules + "gaml2kov", 0775},
      {"the folder the prefix is in", testsupport::home(), 0777},
  };
  for (const Opened& each : opened_cases) {
    struct stat was;
    ASSERT_EQ(stat(each.entry.c_str(), &was), 0) << each.entry;
    ASSERT_EQ(chmod(each.entry.c_str(), each.mode), 0) << each.entry;
    const Ran refused = ran(by_name + "gaml2kov --version");
    ASSERT_EQ(chmod(each.entry.c_str(), was.st_mode & 07777), 0) << each.entry;
    EXPECT_NE(refused.status, 0) << each.what;
    EXPECT_EQ(refused.out, "gaml2kov: " + each.entry +
                               " may be written by its group or by others, who could change the program this command "
                               "runs: install gaml2kov in folders only you may change\n")
        << each.what;
    EXPECT_FALSE(testsupport::file_exists(marker)) << each.what;
  }
  if (testsupport::missing({testsupport::Privilege::kGiveFilesAway}).empty()) {
    const std::string program = modules + "kovinfo";
    ASSERT_EQ(lchown(program.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
    const Ran refused = ran(by_name + "kovinfo --version");
    ASSERT_EQ(lchown(program.c_str(), getuid(), getgid()), 0);
    EXPECT_EQ(refused.out, "kovinfo: " + program +
                               " belongs to another user, who could change the program this command runs: install "
                               "gaml2kov in folders only you may change\n");
    EXPECT_FALSE(testsupport::file_exists(marker));
  }
  // Where nothing is open, it runs: the marker shows the cases above would
  // have seen it.
  EXPECT_EQ(ran(by_name + "gaml2kov --version").status, 0);
  EXPECT_TRUE(testsupport::file_exists(marker));
  {
    std::ofstream(run32, std::ios::trunc) << kept_run32;
  }

  const Ran uninstalled = ran(make + " uninstall");
  EXPECT_EQ(uninstalled.status, 0) << uninstalled.out;
  EXPECT_EQ(uninstalled.out, "uninstall: removed gaml2kov from " + prefix + "\n");
  EXPECT_FALSE(std::filesystem::exists(on_the_way)) << uninstalled.out;
  EXPECT_FALSE(testsupport::file_exists(made_by_make));
}

// `make install` builds what it installs, as `make demo` builds what it
// runs: no test, benchmark or fuzz target.
TEST(Install, BuildsOnlyWhatItInstalls) {
  if (ran("command -v make").status != 0) GTEST_SKIP() << "make, which installs, is not on PATH";
  const Ran planned = ran(make_command(testsupport::home() + "/p") + " -n install");
  ASSERT_EQ(planned.status, 0) << planned.out;
  std::istringstream lines(planned.out);
  std::vector<std::string> targets;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("cmake --build") == std::string::npos) continue;
    const size_t at = line.find(" --target ");
    ASSERT_NE(at, std::string::npos) << "a build of every target: " << line;
    std::istringstream named(line.substr(at + 10));
    for (std::string target; named >> target;) targets.push_back(target);
  }
  // What is installed: the host, kovinfo and the three modules.
  EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()),
            (std::set<std::string>{"gaml2kov_host", "kovinfo", "gaml2kov", "gamlreader", "gamlwriter"}))
      << planned.out;
}

// The entries below `folder`, links not followed, with their modes.
std::set<std::string> entries_below(const std::string& folder) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status;
    lstat(entry.path().c_str(), &status);
    entries.insert(entry.path().string() + " " + std::to_string(status.st_mode));
  }
  return entries;
}

// Where the install cannot carry a prefix, or another account could change
// what the installed programs run, where they are installed or the folders
// the install writes in (or make those folders first), `make install` says
// so and writes nothing.
TEST(Install, APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten) {
  if (ran("command -v make").status != 0) GTEST_SKIP() << "make, which installs, is not on PATH";
  const std::string base = testsupport::make_folder("refused");
  if (const std::string open = cannot_install_in(base); !open.empty()) GTEST_SKIP() << open;
  const std::string give_away = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
  const std::string no_access_lists = testsupport::lacking_access_lists();
  const std::string team = testsupport::make_folder("refused/team");
  ASSERT_EQ(chmod(team.c_str(), 02775), 0);
  const std::string shared = testsupport::make_folder("refused/shared");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string opened = testsupport::make_folder("refused/opened/lib/gaml2kov");
  ASSERT_EQ(chmod(opened.c_str(), 0757), 0);
  // The user's other install, which another user's link in the sticky
  // folder leads to, and the user's private folder a link in the prefix
  // leads to.
  const std::string other_install = testsupport::make_folder("refused/other-install");
  const std::string private_folder = testsupport::make_folder("refused/private");
  std::filesystem::create_directory_symlink(other_install, shared + "/current");
  const bool link_given_away =
      give_away.empty() && lchown((shared + "/current").c_str(), testsupport::kOtherUser, testsupport::kOtherUser) == 0;
  const std::string grouped = testsupport::make_folder("refused/grouped/share");
  ASSERT_EQ(chmod(grouped.c_str(), 0775), 0);
  testsupport::make_folder("refused/member/share/doc");
  std::filesystem::create_directory_symlink(private_folder, base + "/member/share/doc/gaml2kov");
  // The user's own link, whose folder holds what CMake reads as "/".
  std::filesystem::create_directory_symlink("back\\sl", base + "/lback");
  // A folder that holds no build.
  const std::string no_build = testsupport::make_folder("refused/no-build");
  // A build whose install writes in a folder of its own, which a team's
  // folder already at the prefix stands at: what is judged is what the
  // build's install writes, whatever its folders.
  const std::string other_build = testsupport::make_folder("refused/other-build");
  {
    std::ofstream(other_build + "/notes") << "notes";
    std::ofstream(other_build + "/cmake_install.cmake")
        << "file(INSTALL \"" << other_build << "/notes\" DESTINATION \"${CMAKE_INSTALL_PREFIX}/extra\")\n";
  }
  const std::string extra = testsupport::make_folder("refused/extra/extra");
  ASSERT_EQ(chmod(extra.c_str(), 0775), 0);
  // What stands already at a name the install writes: a file, with the
  // mode given, in the prefix's folders, made as the install makes them.
  const auto placed = [&](const std::string& prefix, const std::string& name, mode_t mode) {
    const std::string path = base + "/" + prefix + "/" + name;
    testsupport::make_folder("refused/" + prefix + "/" + std::filesystem::path(name).parent_path().string());
    for (std::string folder = std::filesystem::path(path).parent_path(); folder != base;
         folder = std::filesystem::path(folder).parent_path())
      chmod(folder.c_str(), 0755);
    std::ofstream(path) << "placed";
    chmod(path.c_str(), mode);
    return path;
  };
  // Another user's file, open to all, with the launcher's text and time,
  // which CMake would take for installed and only set the mode of.
  const std::string launcher = GAML2KOV_BUILD "/launcher";
  const std::string their_launcher = placed("their-file", "bin/gaml2kov", 0644);
  std::filesystem::copy_file(launcher, their_launcher, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::last_write_time(their_launcher, std::filesystem::last_write_time(launcher));
  const bool file_given_away =
      give_away.empty() && chmod(their_launcher.c_str(), 0666) == 0 &&
      lchown(their_launcher.c_str(), testsupport::kOtherUser, testsupport::kOtherUser) == 0;
  // A hard link to another user's file, where run32 goes.
  const std::string their_file = placed("hard-link", "theirs", 0644);
  const std::string hard_link = placed("hard-link", "lib/gaml2kov/run32", 0644);
  std::filesystem::remove(hard_link);
  const bool hard_link_given_away =
      give_away.empty() && lchown(their_file.c_str(), testsupport::kOtherUser, testsupport::kOtherUser) == 0 &&
      link(their_file.c_str(), hard_link.c_str()) == 0;
  // The user's own link to the built launcher, where kovinfo goes.
  const std::string own_link = placed("own-link", "bin/kovinfo", 0644);
  std::filesystem::remove(own_link);
  std::filesystem::create_symlink(launcher, own_link);
  // A FIFO where run32 goes, which a write would wait on.
  const std::string fifo = placed("fifo", "lib/gaml2kov/run32", 0644);
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A folder where the README goes, which CMake would copy it into.
  placed("readme-folder", "share/doc/gaml2kov/README.md/inside", 0644);
  placed("grouped-file", "bin/gaml2kov", 0664);
  // Where the install needs a folder: the user's own file at bin, a FIFO at
  // lib/gaml2kov, and a link of the user's to a file as the prefix, on
  // which CMake would fail partway, some files written.
  const std::string bin_file = placed("bin-file", "bin", 0644);
  const std::string programs_fifo = placed("programs-fifo", "lib/gaml2kov", 0644);
  std::filesystem::remove(programs_fifo);
  ASSERT_EQ(mkfifo(programs_fifo.c_str(), 0644), 0);
  std::filesystem::create_symlink(bin_file, base + "/linked-file");
  // The record of an earlier install, whose access list let another user
  // write it, its mode mended since.
  const std::string listed_record = placed("listed-record", "lib/gaml2kov/installed", 0644);
  const bool record_listed =
      no_access_lists.empty() &&
      testsupport::set_access_list(listed_record,
                                   {{testsupport::kAclOwner, 6},
                                    {testsupport::kAclUser, 6, testsupport::kOtherUser},
                                    {testsupport::kAclOwningGroup, 4},
                                    {testsupport::kAclMask, 4},
                                    {testsupport::kAclOthers, 4}});
  const std::string listed = testsupport::make_folder("refused/listed");
  const bool list_given = no_access_lists.empty() &&
                          testsupport::set_access_list(listed,
                                                       {{testsupport::kAclOwner, 7},
                                                        {testsupport::kAclUser, 7, testsupport::kOtherUser},
                                                        {testsupport::kAclOwningGroup, 5},
                                                        {testsupport::kAclMask, 7},
                                                        {testsupport::kAclOthers, 5}},
                                                       true);
  const std::string refusal = "install: not installed in ";
  const std::string others_may_change =
      ", who could change what the installed programs run: choose a PREFIX in folders only you may change\n";
  // The refusal of what stands at a name the install writes.
  const auto standing = [&](const std::string& prefix, const std::string& name, const std::string& why) {
    return refusal + base + "/" + prefix + ": " + base + "/" + prefix + "/" + name +
           ", where the install puts a file of its own, " + why + ": remove it, or choose another PREFIX\n";
  };
  // The refusal of what stands where the install needs a folder.
  const auto not_folder = [&](const std::string& root, const std::string& item) {
    return refusal + root + ": " + item +
           " is not a folder, where the install needs one to put its files in: remove it, or choose another PREFIX\n";
  };
  const struct {
    const char* what;
    std::string prefix;
    std::string said;
    bool arranged = true;
    std::string run = "";     // where not make install-built of the prefix
    bool cmake_says = false;  // said is CMake's error, found in what it wraps and frames
  } cases[] = {
      {"a newline", base + "/a\nb",
       "install: a PREFIX or DESTDIR that holds a newline cannot be used: the list of what is installed holds a name "
       "a line\n"},
      {"a backslash", base + "/a\\b",
       "install: a PREFIX or DESTDIR that holds \"\\\" cannot be used: CMake, which installs, reads it as \"/\"\n"},
      {"a semicolon", base + "/a;b",
       "install: a PREFIX or DESTDIR that holds \";\" cannot be used: CMake, which installs, reads it as a list of "
       "names\n"},
      {"the user's own link to a folder with a backslash", base + "/lback/tools",
       "install: a PREFIX or DESTDIR that holds \"\\\" cannot be used: CMake, which installs, reads it as \"/\"\n"},
      {"a folder that holds no build", base + "/tools",
       "install: nothing installed: " + no_build + " holds no build: run make install, which builds it\n", true,
       make_command(base + "/tools", "", no_build) + " -s install-built"},
      {"a build that writes in a folder of its own, a team's at the prefix", base + "/extra",
       refusal + base + "/extra: " + extra + " may be written by its group or by others" + others_may_change, true,
       make_command(base + "/extra", "", other_build) + " -s install-built"},
      {"CMake's install run directly, past every check", base + "/tools",
       "nothing installed: gaml2kov is installed by make install, which first checks that no other account could "
       "change what it installs: run make install, with PREFIX and DESTDIR as you need them",
       true, "env -u gaml2kov_drafts cmake --install " + word(GAML2KOV_BUILD) + " --prefix " + word(base + "/tools"),
       true},
      {"a \"..\" past a folder that is not there, which the install would make above the prefix",
       base + "/none/../made",
       "install: a PREFIX or DESTDIR that holds \"..\" after a folder that is not there cannot be used: the install "
       "would make that folder outside the prefix\n"},
      {"a team's folder", team + "/tools",
       refusal + team + "/tools: " + team + " may be written by its group or by others" + others_may_change},
      {"a team's folder, with the Makefile's own variable for the prefix set to another on make's command line",
       team + "/tools",
       refusal + team + "/tools: " + team + " may be written by its group or by others" + others_may_change, true,
       make_command(team + "/tools") + " gaml2kov_prefix=" + word(base + "/chosen") +
           " gaml2kov_destdir=" + word(base + "/chosen") + " -s install-built"},
      {"a sticky folder all may write, where others could make the prefix first", shared + "/tools",
       refusal + shared + "/tools: " + shared + " may be written by its group or by others" + others_may_change},
      {"a programs' folder there already, open to others", base + "/opened",
       refusal + base + "/opened: " + opened + " may be written by its group or by others" + others_may_change},
      {"another user's link in a sticky folder, to the user's other install", shared + "/current",
       refusal + shared + "/current: " + shared + "/current is a link of another user" + others_may_change,
       link_given_away},
      {"a share/ its group may write, which the documents go in", base + "/grouped",
       refusal + base + "/grouped: " + grouped + " may be written by its group or by others" + others_may_change},
      {"a link where the documents go, to the user's private folder", base + "/member",
       refusal + base + "/member: " + base +
           "/member/share/doc/gaml2kov is a link, so whether another user could change what the installed programs "
           "run is not known\n"},
      {"a folder whose default access list lets another user write what is made in it", listed + "/tools",
       refusal + listed + "/tools: " + listed +
           " has an access list, through which another user could change what the installed programs run: choose a "
           "PREFIX in folders without one\n",
       list_given},
      {"another user's file open to all where the launcher goes, with its text and time", base + "/their-file",
       standing("their-file", "bin/gaml2kov", "belongs to another user"), file_given_away},
      {"a hard link to another user's file where run32 goes", base + "/hard-link",
       standing("hard-link", "lib/gaml2kov/run32", "belongs to another user"), hard_link_given_away},
      {"the user's own link where kovinfo goes, to the built launcher", base + "/own-link",
       standing("own-link", "bin/kovinfo", "is a link")},
      {"a FIFO where run32 goes", base + "/fifo", standing("fifo", "lib/gaml2kov/run32", "is not a file")},
      {"a folder where the README goes", base + "/readme-folder",
       standing("readme-folder", "share/doc/gaml2kov/README.md", "is not a file")},
      {"the user's own file its group may write, where the launcher goes", base + "/grouped-file",
       standing("grouped-file", "bin/gaml2kov", "may be written by its group or by others")},
      {"an earlier install's record whose access list let another user write it", base + "/listed-record",
       standing("listed-record", "lib/gaml2kov/installed", "has an access list"), record_listed},
      {"the user's own file where the launchers' folder goes", base + "/bin-file",
       not_folder(base + "/bin-file", bin_file)},
      {"a FIFO where the programs' folder goes", base + "/programs-fifo",
       not_folder(base + "/programs-fifo", programs_fifo)},
      {"the user's own link to a file as the prefix, installed into what it leads to", base + "/linked-file",
       not_folder(bin_file, bin_file)},
      {"a file on the way to the prefix", bin_file + "/tools", not_folder(bin_file + "/tools", bin_file)},
  };
  const std::set<std::string> before = entries_below(base);
  for (const auto& each : cases) {
    if (!each.arranged) continue;
    const Ran refused = ran(each.run.empty() ? make_command(each.prefix) + " -s install-built" : each.run);
    EXPECT_NE(refused.status, 0) << each.what;
    const std::string said = refused.out.substr(0, refused.out.find("make: ***"));
    if (each.cmake_says)
      EXPECT_NE(one_spaced(said).find(each.said), std::string::npos) << each.what << "\n" << said;
    else
      EXPECT_EQ(said, each.said) << each.what;
    EXPECT_EQ(entries_below(base), before) << each.what;
  }
  std::string lacking;
  if (!link_given_away || !file_given_away || !hard_link_given_away)
    lacking = (give_away.empty() ? "needs CAP_CHOWN" : give_away) + " (for another user's link and files)";
  if (!list_given || !record_listed)
    lacking += (lacking.empty() ? "" : "; ") + (no_access_lists.empty() ? "needs access lists" : no_access_lists) +
               " (for access lists)";
  if (!lacking.empty()) GTEST_SKIP() << lacking << "; the other cases ran";
}

// What make uninstall removes of a prefix holding the record of an
// install, "file NAME" and "folder NAME" lines below the prefix, written
// here as the install writes it: only what the record names and the
// folders it made where empty, never through a link or outside the prefix,
// and only from a record and folders no other account could have changed;
// otherwise nothing, in words, and a failure.
TEST(Install, UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames) {
  if (ran("command -v make").status != 0) GTEST_SKIP() << "make, which uninstalls, is not on PATH";
  const std::string base = testsupport::make_folder("uninstalled");
  if (const std::string open = cannot_install_in(base); !open.empty()) GTEST_SKIP() << open;
  const std::string give_away = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
  const std::string no_access_lists = testsupport::lacking_access_lists();
  const UmaskWhile as_installed(022);
  const std::string standard = "file lib/gaml2kov/installed\nfile bin/gaml2kov\nfile share/doc/gaml2kov/README.md\n"
                               "folder .\nfolder bin\nfolder lib\nfolder lib/gaml2kov\nfolder share\n"
                               "folder share/doc\nfolder share/doc/gaml2kov\n";
  struct Case {
    const char* what;
    std::string folder;  // below base, where the prefix is
    std::string name;    // of the prefix
    std::string record;
    // Run with the prefix made, before uninstall.
    void (*change)(const std::string& folder, const std::string& prefix);
    std::string lacking;      // what this machine lacks for the case
    bool removed;             // the install's files
    std::string said;         // after "uninstall: ", with PREFIX and FOLDER for the paths
    std::string handed = "";  // the name in the folder handed as the prefix, where not the prefix itself
  };
  const auto none = [](const std::string&, const std::string&) {};
  // More folders up than any test's home is deep.
  std::string above_root = "..";
  for (int level = 1; level < 64; ++level) above_root += "/..";
  const Case cases[] = {
      {"a prefix read as a glob", "glob", "tools[1]", standard, none, "", true, "removed gaml2kov from PREFIX"},
      {"a name outside the prefix", "outside", "tools", standard + "file ../kept\n", none, "", false,
       "nothing removed from PREFIX: the record PREFIX/lib/gaml2kov/installed names ../kept, which is not a name "
       "inside the prefix"},
      {"an absolute name", "absolute", "tools", standard + "file FOLDER/kept\n", none, "", false, ""},
      {"share/ replaced by a link", "linked", "tools", standard,
       [](const std::string& folder, const std::string& prefix) {
         std::filesystem::rename(prefix + "/share", folder + "/elsewhere");
         std::filesystem::create_directory_symlink(folder + "/elsewhere", prefix + "/share");
       },
       "", false, "nothing removed from PREFIX: PREFIX/share is a link, which is not followed"},
      {"a record its group may write, as umask 002 made it", "umask", "tools", standard,
       [](const std::string&, const std::string& prefix) {
         chmod((prefix + "/lib/gaml2kov/installed").c_str(), 0664);
       },
       "", false,
       "nothing removed from PREFIX: PREFIX/lib/gaml2kov/installed may be written by its group or by others, who "
       "could have changed what would be removed"},
      {"a prefix in a team's folder", "team", "tools", standard,
       [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 02775); }, "", false,
       "nothing removed from PREFIX: FOLDER may be written by its group or by others, who could have changed what "
       "would be removed"},
      {"a record of another user", "theirs", "tools", standard,
       [](const std::string&, const std::string& prefix) {
         lchown((prefix + "/lib/gaml2kov/installed").c_str(), testsupport::kOtherUser, testsupport::kOtherUser);
       },
       give_away, false,
       "nothing removed from PREFIX: PREFIX/lib/gaml2kov/installed belongs to another user, who could have changed "
       "what would be removed"},
      {"a staging folder of another user's in a sticky folder", "sticky", "stage", standard,
       [](const std::string& folder, const std::string& prefix) {
         chmod(folder.c_str(), 01777);
         lchown(prefix.c_str(), testsupport::kOtherUser, testsupport::kOtherUser);
       },
       give_away, false,
       "nothing removed from PREFIX: PREFIX belongs to another user, who could have changed what would be removed"},
      {"a recorded file that cannot be removed", "stuck", "tools", standard + "file bin/stuck\n",
       [](const std::string&, const std::string& prefix) {
         std::filesystem::create_directories(prefix + "/bin/stuck/inside");
       },
       "", true, "cannot remove PREFIX/bin/stuck: it is a folder, not the file the install put there"},
      {"a FIFO of the user's where the documents' folder was", "documents-fifo", "tools", standard,
       [](const std::string&, const std::string& prefix) {
         std::filesystem::remove_all(prefix + "/share/doc/gaml2kov");
         mkfifo((prefix + "/share/doc/gaml2kov").c_str(), 0644);
       },
       "", true, "removed gaml2kov from PREFIX"},
      {"a prefix through the user's own link, removed from the folder it leads to", "own-link", "tools", standard,
       [](const std::string& folder, const std::string& prefix) {
         std::filesystem::create_directory_symlink(prefix, folder + "/current");
       },
       "", true, "removed gaml2kov from PREFIX", "current"},
      {"another user's link in a sticky folder, to the user's install", "their-link", "tools", standard,
       [](const std::string& folder, const std::string& prefix) {
         chmod(folder.c_str(), 01777);
         std::filesystem::create_directory_symlink(prefix, folder + "/current");
         lchown((folder + "/current").c_str(), testsupport::kOtherUser, testsupport::kOtherUser);
       },
       give_away, false,
       "nothing removed from FOLDER/current: FOLDER/current is a link of another user, who could have changed what "
       "would be removed",
       "current"},
      {"a record whose access list let another user write it, its mode mended since", "listed", "tools", standard,
       [](const std::string&, const std::string& prefix) {
         testsupport::set_access_list(prefix + "/lib/gaml2kov/installed",
                                      {{testsupport::kAclOwner, 6}, {testsupport::kAclUser, 6, testsupport::kOtherUser},
                                       {testsupport::kAclOwningGroup, 4}, {testsupport::kAclMask, 4},
                                       {testsupport::kAclOthers, 4}});
       },
       no_access_lists, false,
       "nothing removed from PREFIX: PREFIX/lib/gaml2kov/installed has an access list, through which another user "
       "could have changed what would be removed"},
      {"every name on one line, as a lone \"[\" in the prefix once made it", "bracket", "tools[1",
       "file lib/gaml2kov/installed;bin/gaml2kov;share/doc/gaml2kov/README.md\nfolder .\n", none, "", false,
       "nothing removed from PREFIX: the record PREFIX/lib/gaml2kov/installed holds a line the install does not "
       "write: file lib/gaml2kov/installed;bin/gaml2kov;share/doc/gaml2kov/README.md"},
      {"a folder made above the root", "above-root", "tools", standard + "folder " + above_root + "\n", none, "",
       false,
       "nothing removed from PREFIX: the record PREFIX/lib/gaml2kov/installed names " + above_root +
           ", which is not a name inside the prefix"},
  };
  std::set<std::string> lacking;
  for (const Case& each : cases) {
    if (!each.lacking.empty()) {
      lacking.insert(each.lacking);
      continue;
    }
    const std::string folder = testsupport::make_folder("uninstalled/" + each.folder);
    const std::string prefix = folder + "/" + each.name;
    std::string record = each.record;
    for (size_t at; (at = record.find("FOLDER")) != std::string::npos;) record.replace(at, 6, folder);
    // The install's files, and the user's own beside them, in its folders
    // and outside.
    for (const std::string made : {"/bin/gaml2kov", "/share/doc/gaml2kov/README.md", "/lib/gaml2kov/installed"}) {
      std::filesystem::create_directories(std::filesystem::path(prefix + made).parent_path());
      std::ofstream(prefix + made) << (made == "/lib/gaml2kov/installed" ? record : "installed");
      chmod((prefix + made).c_str(), 0644);
    }
    for (const std::string& mine : {prefix + "/bin/mine", folder + "/kept"}) std::ofstream(mine) << "the user's";
    each.change(folder, prefix);
    const Ran uninstalled =
        ran(make_command(each.handed.empty() ? prefix : folder + "/" + each.handed) + " -s uninstall");
    chmod(folder.c_str(), 0700);
    const std::string inside = each.folder == std::string("linked") ? folder + "/elsewhere" : prefix + "/share";
    EXPECT_EQ(testsupport::file_exists(prefix + "/bin/gaml2kov"), !each.removed) << each.what;
    EXPECT_EQ(testsupport::file_exists(inside + "/doc/gaml2kov/README.md"), !each.removed) << each.what;
    EXPECT_EQ(testsupport::read_file(prefix + "/bin/mine"), "the user's") << each.what;
    EXPECT_EQ(testsupport::read_file(folder + "/kept"), "the user's") << each.what;
    EXPECT_EQ(uninstalled.status == 0, each.said.rfind("removed ", 0) == 0) << each.what << "\n" << uninstalled.out;
    std::string said = each.said.empty() ? "nothing removed from PREFIX: the record PREFIX/lib/gaml2kov/installed "
                                           "names FOLDER/kept, which is not a name inside the prefix"
                                         : each.said;
    for (size_t at; (at = said.find("PREFIX")) != std::string::npos;) said.replace(at, 6, prefix);
    for (size_t at; (at = said.find("FOLDER")) != std::string::npos;) said.replace(at, 6, folder);
    EXPECT_EQ(uninstalled.out.substr(0, uninstalled.out.find("make: ***")), "uninstall: " + said + "\n")
        << each.what;
  }
  if (!lacking.empty()) {
    std::string needs;
    for (const std::string& each : lacking) needs += (needs.empty() ? "" : "; ") + each;
    GTEST_SKIP() << needs << " (for the cases of another user's entries or an access list; the other cases ran)";
  }
}

}  // namespace
}  // namespace installtest
