// The walk of a path as every use of it sees it (an input held, an output
// replaced, a module judged): links in a sticky folder that another account
// may write, names that end as a folder's do, descriptors' links, and a
// module that is not there yet.
#include "platform/walk.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/module_check.h"
#include "support/access_lists.h"
#include "support/account_databases.h"
#include "support/privileges.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

constexpr gid_t kTeam = 4700;

bool write_new_bytes(const char* path) {
  std::ofstream(path) << "new";
  return true;
}

// The path in full, as a host hands it on (see GetFullPathNameA).
std::string in_full(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full, length) : std::string();
}

// What each use makes of a path: the output replaced or refused (a link
// refused only as one at its name, "at the name"), and the input held or
// refused, in a line a test compares.
std::string uses_of(const std::string& path) {
  platform::call_report().start_call();
  const DWORD output = platform::replacement_refusal(path.c_str());
  const bool at_name = platform::call_report().unfollowed_link_at_last_name;
  const platform::HeldName input(path.c_str());
  const bool written = platform::write_in_place_of(path.c_str(), "~gk", write_new_bytes);
  return "output " + std::to_string(output) + (at_name ? " at the name" : "") +
         (written ? " written" : " not written") + ", input " + std::to_string(input.error());
}

struct TeamFolder {
  const char* what;
  mode_t mode;
  bool colleagues;     // the folder is the colleague's, not this user's
  const char* groups;  // the group database's file: whether kTeam has another member
  bool list_for_colleague;  // an access list lets the colleague write the folder
  bool followed;  // by the sticky rule: the input's link, and a link on the way
};

// A link another account planted in a sticky folder it may write is not
// followed, at the end or on the way, whether it may write by the folder's
// group (a team's 1770 or 3770 folder), by others or by an access list; a
// group of this user alone, or one that may not write, lets it be followed.
// At an output's name, or where the user's own link leads as its name,
// the colleague's link is not followed in any folder (a team's 2770, one
// everyone may write, one of the colleague's own), while the input is held
// through it as the sticky rule has it; the user's own link there is
// followed. The user's private file the link leads to keeps its bytes. A
// descriptor of the folder the link on the way leads to, as the shell
// opens it (`3<shared/own`), is never written through: its link reads as
// the user's own folder, and how it was opened cannot be told.
TEST(Walk, ALinkAnotherAccountPlantedIsNotFollowedInAStickyFolderItMayWriteNorAtAnOutputsName) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  if (const std::string lacking = testsupport::mount_namespace_lacking(); !lacking.empty())
    GTEST_SKIP() << lacking << ", to give the password and group databases a mount namespace of their own";
  const std::string lists_lacking = testsupport::lacking_access_lists();
  const uid_t colleague = geteuid() + 1000;  // as write_account_databases names it
  const std::vector<TeamFolder> cases = {
      {"1770, the group has another member", 01770, false, "team:x:4700:analyst,colleague\n", false, false},
      {"3770, the group has another member", 03770, false, "team:x:4700:analyst,colleague\n", false, false},
      {"1770, the group has this user alone", 01770, false, "team:x:4700:\n", false, true},
      {"1750, the group has another member but may not write", 01750, false, "team:x:4700:analyst,colleague\n",
       false, true},
      {"1700, an access list lets the colleague write", 01700, false, "team:x:4700:\n", true, false},
      {"1777, others may write", 01777, false, "team:x:4700:\n", false, false},
      {"2770, the group has another member", 02770, false, "team:x:4700:analyst,colleague\n", false, true},
      {"0777, others may write", 0777, false, "team:x:4700:\n", false, true},
      {"0755, the colleague's", 0755, true, "team:x:4700:\n", false, true},
      {"1777, the colleague's", 01777, true, "team:x:4700:\n", false, true},
  };
  const std::string own = testsupport::home() + "/team/own";
  for (const TeamFolder& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.list_for_colleague && !lists_lacking.empty()) {
      std::cout << "[ SKIPPED  ] " << c.what << ": " << lists_lacking << "\n";
      continue;
    }
    fs::remove_all(testsupport::home() + "/team");
    fs::create_directories(own);
    testsupport::write_account_databases(kTeam, 4800, c.groups);
    const std::string shared = testsupport::home() + "/team/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chown(shared.c_str(), c.colleagues ? colleague : geteuid(), kTeam), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.mode), 0);
    if (c.list_for_colleague) {
      ASSERT_TRUE(testsupport::set_access_list(shared, {{testsupport::kAclOwner, 7},
                                                        {testsupport::kAclUser, 7, colleague},
                                                        {testsupport::kAclOwningGroup, 0},
                                                        {testsupport::kAclMask, 7},
                                                        {testsupport::kAclOthers, 0}}));
    }
    const std::string precious = own + "/precious.spa", at_end = shared + "/out.spa", way = shared + "/own";
    const std::string mine = shared + "/mine.spa", hop = own + "/hop.spa";
    fs::create_symlink(precious, at_end);
    fs::create_directory_symlink(own, way);
    fs::create_symlink(precious, mine);
    fs::create_symlink(at_end, hop);
    for (const std::string& link : {at_end, way}) ASSERT_EQ(lchown(link.c_str(), colleague, kTeam), 0);
    const std::string refused = "output " + std::to_string(ERROR_SYMLINK_CLASS_DISABLED) + " not written, input " +
                                std::to_string(ERROR_SYMLINK_CLASS_DISABLED);
    const std::string followed = "output 0 written, input 0";
    const std::string refused_at_name =
        "output " + std::to_string(ERROR_SYMLINK_CLASS_DISABLED) + " at the name not written, input 0";
    const struct {
      const char* what;
      std::string path;
      std::string used;  // and the precious file's bytes after
    } uses[] = {
        {"the link at the end", at_end, (c.followed ? refused_at_name : refused) + ", precious"},
        {"the user's link to it", hop, (c.followed ? refused_at_name : refused) + ", precious"},
        {"the user's own link at the end", mine, followed + ", new"},
        {"the link on the way", way + "/precious.spa", c.followed ? followed + ", new" : refused + ", precious"},
    };
    const std::string used = testsupport::answer_in_mount_namespace(testsupport::account_databases_mounted, [&] {
      std::string lines;
      for (const auto& use : uses) {
        testsupport::write_file("team/own/precious.spa", "precious");
        const std::string used_here = uses_of(use.path);
        lines += std::string(use.what) + ": " + used_here + ", " + testsupport::read_file(precious) + "\n";
      }
      return lines;
    });
    std::string expected;
    for (const auto& use : uses) expected += std::string(use.what) + ": " + use.used + "\n";
    EXPECT_EQ(used, expected);
    testsupport::write_file("team/own/precious.spa", "precious");
    const std::string not_through = "output " + std::to_string(ERROR_DIRECTORY) + " not written, input 0";
    const std::string handed = testsupport::answer_in_mount_namespace(testsupport::account_databases_mounted, [&] {
      const int opened = open(way.c_str(), O_RDONLY | O_DIRECTORY);  // as the shell opens it, through the link
      // The kernel's fs.protected_symlinks refuses the link in a folder everyone may write.
      if (opened < 0) return errno == EACCES ? not_through : "not opened: " + std::string(std::strerror(errno));
      // In it, or above it: the path as typed, and in full as a host hands it on.
      const std::string by_opened = "/dev/fd/" + std::to_string(opened);
      for (const std::string& spelling : {by_opened + "/precious.spa", by_opened + "/../own/precious.spa"}) {
        for (const std::string& named : {spelling, in_full(spelling)}) {
          if (const std::string used = uses_of(named); used != not_through) return named + ": " + used;
        }
      }
      return not_through;
    });
    EXPECT_EQ(handed, not_through) << "through a descriptor";
    EXPECT_EQ(testsupport::read_file(precious), "precious");
  }
  fs::remove_all(testsupport::home() + "/team");
}

// Takes from this process the capabilities by which root reads any file,
// so that a file of mode 0 cannot be read, as an ordinary user cannot read
// /etc/gshadow.
bool without_reading_every_file() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, sets) != 0) return false;
  sets[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  return syscall(SYS_capset, &header, sets) == 0;
}

struct GroupEntries {
  const char* what;
  const char* groups;         // the group database's file; this user's primary group is kTeam
  const char* shadow_groups;  // the shadowed group database's file, or none
  bool shadow_readable;
  bool shared;  // whether the group counts another member
};

// Every way the system lets an account into a group counts it a member:
// named in /etc/group or in /etc/gshadow, as member or administrator, or by
// a password that is not locked, in either file, which lets in whoever
// knows it (an empty one lets in members only). Where /etc/gshadow cannot
// be read, its members cannot all be known and the group is shared, but
// for this user's private group where no other entry has its id. A shared
// group's link in a 1770 folder is not followed, and a module in a 2770
// folder is refused.
TEST(Walk, EveryWayTheSystemLetsAnAccountIntoAGroupMakesAMember) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  if (const std::string lacking = testsupport::mount_namespace_lacking(); !lacking.empty())
    GTEST_SKIP() << lacking << ", to give the account databases a mount namespace of their own";
  constexpr char kHash[] = "$6$salt$dTSJ0ouwhOEGkK1o6ZgAkgwy3TXRpKTZ7.KjL5tsmPkq8f/oKWcnoEPw3rCSrFXKfIgV6qy/x6bcVXYF1/A/W/";
  const std::string shadow_password = std::string("team:") + kHash + "::\n";
  const std::string group_password = std::string("team:") + kHash + ":4700:\n";
  const std::vector<GroupEntries> cases = {
      {"/etc/group alone, the user's primary group", "team:x:4700:\n", nullptr, true, false},
      {"a member named only in /etc/gshadow", "team:x:4700:\n", "team:!::colleague\n", true, true},
      {"an administrator named in /etc/gshadow", "team:x:4700:\n", "team:!:colleague:\n", true, true},
      {"a password in /etc/gshadow", "team:x:4700:\n", shadow_password.c_str(), true, true},
      {"a password in /etc/group, without /etc/gshadow", group_password.c_str(), nullptr, true, true},
      {"a locked password and the user named in /etc/gshadow", "team:x:4700:\n", "team:!$6$salt$x:analyst:analyst\n",
       true, false},
      {"a password of '*'", "team:*:4700:\n", "team:*::\n", true, false},
      {"an empty password, which lets in members only", "team::4700:\n", "team:::\n", true, false},
      {"/etc/gshadow that cannot be read", "team:x:4700:\n", "team:!::\n", false, true},
      {"/etc/gshadow that cannot be read, the user's private group", "analyst:x:4700:\n", "analyst:!::\n", false,
       false},
      // A second name of the private group's id may have members named only in /etc/gshadow.
      {"/etc/gshadow that cannot be read, a second name of the user's private group",
       "analyst:x:4700:\nanalystshare:x:4700:\n", "analyst:!::\nanalystshare:!::colleague\n", false, true},
      {"/etc/gshadow that cannot be read, the user's private group twice under its name",
       "analyst:x:4700:\nanalyst:x:4700:\n", "analyst:!::\n", false, true},
      {"a second name of the user's private group, its member in /etc/gshadow",
       "analyst:x:4700:\nanalystshare:x:4700:\n", "analyst:!::\nanalystshare:!::colleague\n", true, true},
      {"a second name of the user's private group, no one else in /etc/gshadow",
       "analyst:x:4700:\nanalystshare:x:4700:\n", "analyst:!::\nanalystshare:!::\n", true, false},
  };
  const std::string own = testsupport::home() + "/team/own";
  const std::string refused = "output " + std::to_string(ERROR_SYMLINK_CLASS_DISABLED) + " not written, input " +
                              std::to_string(ERROR_SYMLINK_CLASS_DISABLED);
  for (const GroupEntries& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(testsupport::home() + "/team");
    fs::create_directories(own);
    testsupport::write_account_databases(kTeam, 4800, c.groups);
    if (c.shadow_groups != nullptr) testsupport::write_shadow_groups(c.shadow_groups, c.shadow_readable);
    const std::string shared = testsupport::home() + "/team/shared", modules = testsupport::home() + "/team/modules";
    for (const auto& [folder, mode] : {std::pair{shared, 01770}, std::pair{modules, 02770}}) {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(chown(folder.c_str(), geteuid(), kTeam), 0);
      ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    const std::string module = testsupport::write_file("team/modules/module.so", "");
    const std::string precious = testsupport::write_file("team/own/precious.spa", "precious");
    // On the way, where the sticky rule alone judges an output's link too.
    const std::string link = shared + "/own";
    fs::create_directory_symlink(own, link);
    ASSERT_EQ(lchown(link.c_str(), geteuid() + 1000, kTeam), 0);
    const std::string used = testsupport::answer_in_mount_namespace(
        [&] { return testsupport::account_databases_mounted() && (c.shadow_readable || without_reading_every_file()); },
        [&] {
          const platform::Judgement judged = platform::module_path_judgement(module);
          return uses_of(link + "/precious.spa") + ", module " +
                 (judged.verdict == platform::Verdict::safe ? "loaded" : judged.why);
        });
    EXPECT_EQ(used, c.shared ? refused + ", module may be written by other users" : "output 0 written, input 0, module loaded");
    EXPECT_EQ(testsupport::read_file(precious), c.shared ? "precious" : "new");
  }
  fs::remove_all(testsupport::home() + "/team");
}

// A name that ends in "/" or "/." names a folder, as the kernel reads it: a
// file there, or nothing, stops the walk for the reason the kernel gives,
// and no use takes it for the file without its ending.
TEST(Walk, ANameEndingAsAFolderDoesIsAFolderOrNothing) {
  const std::string folder = testsupport::home() + "/ending";
  fs::create_directories(folder + "/dir");
  testsupport::write_file("ending/in.gaml", "<GAML/>");
  fs::create_symlink(folder + "/in.gaml", folder + "/link.gaml");
  for (const char* name : {"in.gaml/", "in.gaml/.", "link.gaml/", "none.spa/", "none.spa/.", "dir/", "dir/."}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    const int kernel = open(path.c_str(), O_PATH | O_CLOEXEC);
    const int kernel_error = kernel < 0 ? errno : 0;
    if (kernel >= 0) close(kernel);
    const platform::Reached reached = platform::walk_path(path);
    EXPECT_EQ(reached.end == platform::WalkEnd::failed ? reached.error_number : 0, kernel_error);
    EXPECT_EQ(reached.end == platform::WalkEnd::reached, kernel_error == 0);
    if (kernel_error != 0) {
      EXPECT_FALSE(platform::write_in_place_of(path.c_str(), "~gk", write_new_bytes));
      EXPECT_FALSE(fs::exists(folder + "/none.spa"));
      EXPECT_EQ(testsupport::read_file(folder + "/in.gaml"), "<GAML/>");
    }
  }
}

// A descriptor's link, in every spelling (/dev/stdin too), is the file the descriptor holds,
// never the text it reads as: a file removed while held reads as "PATH
// (deleted)", and another file of that name is not it. As an output it is
// the file under the name it is at, which a removed one has none of, and
// a descriptor not held names nothing an output could be.
TEST(Walk, ADescriptorsLinkIsTheFileItsDescriptorHolds) {
  const std::string file = testsupport::write_file("held.spa", "held");
  const int held = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string number = std::to_string(held);
  // Standard input stands in for the file while the test runs.
  const int saved_input = dup(0);
  ASSERT_EQ(dup2(held, 0), 0);
  const std::vector<std::string> spellings = {"/proc/self/fd/" + number, "/dev/fd/" + number,
                                              "/proc/" + std::to_string(getpid()) + "/fd/" + number, "/dev/stdin"};
  auto read_through = [](const std::string& path) {
    const platform::HeldName name(path.c_str());
    return name.name().empty() ? "error " + std::to_string(name.error()) : testsupport::read_file(name.name());
  };
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(read_through(spelling), "held");
    EXPECT_EQ(platform::linked_path(spelling.c_str()), file);
  }
  ASSERT_EQ(unlink(file.c_str()), 0);
  testsupport::write_file(file.substr(testsupport::home().size() + 1) + " (deleted)", "planted");
  testsupport::write_file("held.spa", "another");
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling + ", its file removed");
    EXPECT_EQ(read_through(spelling), "held");
    EXPECT_EQ(platform::linked_path(spelling.c_str()), "");
    EXPECT_EQ(platform::replacement_refusal(spelling.c_str()), ERROR_DELETE_PENDING);
    EXPECT_FALSE(platform::write_in_place_of(spelling.c_str(), "~gk", write_new_bytes));
    EXPECT_EQ(GetLastError(), ERROR_DELETE_PENDING);
  }
  EXPECT_EQ(testsupport::read_file(file), "another");
  EXPECT_EQ(testsupport::read_file(file + " (deleted)"), "planted");
  close(held);
  dup2(saved_input, 0);
  close(saved_input);
  // A descriptor not held: nothing can be made in /proc.
  ASSERT_LT(fcntl(900, F_GETFD), 0);
  for (const char* spelling : {"/dev/fd/900", "/proc/self/fd/900"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(platform::replacement_refusal(spelling), ERROR_INVALID_HANDLE);
    EXPECT_EQ(platform::linked_path(spelling), "");
  }
}

// A folder that a descriptor this process was handed holds (the shell's
// `3<folder`, which exec leaves open, so not close-on-exec), at the end of
// a path, on its way or below the way up from it, by any spelling of the
// descriptor's link, takes no output: the name it was opened by is gone,
// and so is what is above it. So too the path in full, as a host hands it
// on, and a folder another process's descriptor holds. One this process opened itself (close-on-exec, as a held name's and
// a save's staging folder's are) is written through, and an input in
// either is read.
TEST(Walk, AFolderAHandedDescriptorHoldsTakesNoOutput) {
  const std::string folder = testsupport::make_folder("handed");
  fs::create_directories(folder + "/sub");
  const int handed = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(handed, 0);
  const platform::HeldName held(folder.c_str());
  ASSERT_FALSE(held.name().empty());
  const std::string number = std::to_string(handed);
  const std::string by_handed = "/dev/fd/" + number;
  const int own = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  // Standard input handed the folder too, as `0<folder` hands it.
  const int saved_input = dup(0);
  ASSERT_GE(saved_input, 0);
  ASSERT_EQ(dup2(handed, 0), 0);
  // Another process, holding the folder by the number this one holds it
  // by, close-on-exec: how it came by it cannot be told from here.
  int go_on[2];
  ASSERT_EQ(pipe2(go_on, O_CLOEXEC), 0);
  const pid_t other = fork();
  if (other == 0) {
    char ended;
    close(go_on[1]);
    _exit(read(go_on[0], &ended, 1) < 0);
  }
  close(go_on[0]);
  const struct {
    std::string path;
    const char* file;  // in the folder
    bool handed_folder;
  } cases[] = {
      {by_handed + "/out.spa", "out.spa", true},
      {"/proc/self/fd/" + number + "/sub/out.spa", "sub/out.spa", true},
      {by_handed + "/../handed/out.spa", "out.spa", true},
      {"/proc/self/fd/" + number + "/../handed/sub/out.spa", "sub/out.spa", true},
      {"/proc/" + std::to_string(getpid()) + "/fd/" + number + "/./sub/../../handed//out.spa", "out.spa", true},
      {"//dev//fd/" + number + "/sub/.././../handed/sub/out.spa", "sub/out.spa", true},
      {"/dev/stdin/../handed/out.spa", "out.spa", true},
      {"/proc/" + std::to_string(other) + "/fd/" + std::to_string(own) + "/out.spa", "out.spa", true},
      {held.name() + "/out.spa", "out.spa", false},
      {held.name() + "/sub/out.spa", "sub/out.spa", false},
      {held.name() + "/../handed/out.spa", "out.spa", false},
      {"/dev/fd/" + std::to_string(own) + "/out.spa", "out.spa", false},
      {"/dev/fd/" + std::to_string(own) + "/sub/../../handed/out.spa", "out.spa", false},
  };
  for (const auto& c : cases) {
    for (const std::string& named : {c.path, in_full(c.path)}) {
      SCOPED_TRACE(named);
      const std::string file = testsupport::write_file("handed/" + std::string(c.file), "old");
      EXPECT_EQ(platform::through_handed_folder(named.c_str()), c.handed_folder);
      EXPECT_EQ(uses_of(named), c.handed_folder ? "output " + std::to_string(ERROR_DIRECTORY) + " not written, input 0"
                                                : "output 0 written, input 0");
      EXPECT_EQ(testsupport::read_file(file), c.handed_folder ? "old" : "new");
    }
  }
  EXPECT_TRUE(platform::through_handed_folder(by_handed.c_str()));
  EXPECT_TRUE(platform::through_handed_folder((by_handed + "/..").c_str()));
  EXPECT_TRUE(platform::through_handed_folder(in_full(by_handed + "/..").c_str()));
  EXPECT_FALSE(platform::through_handed_folder(held.name().c_str()));
  close(go_on[1]);
  waitpid(other, nullptr, 0);
  dup2(saved_input, 0);
  close(saved_input);
  close(handed);
  close(own);
}

// An output descriptor's file is written only through a descriptor open
// for writing: one opened to read (as `3<x.spa` opens it) may hold a file
// that another account's link led the shell to, and stays as it was, as
// does any other link of /proc. A file moved since its descriptor was
// opened, in its folder or into another, is replaced where it is now,
// under its new name: the name it was opened by is known to no one.
TEST(Walk, AnOutputDescriptorIsOpenForWritingAndItsFileIsReplacedWhereItIsNow) {
  const std::string folder = testsupport::make_folder("descriptors");
  fs::create_directories(folder + "/elsewhere");
  const struct {
    const char* what;
    int flags;
    const char* moved_to;  // where the file is moved after it is opened, or null
    DWORD refusal;
  } cases[] = {
      {"open to read", O_RDONLY, nullptr, ERROR_INVALID_ACCESS},
      {"open to write", O_WRONLY, nullptr, ERROR_SUCCESS},
      {"open to read and write", O_RDWR, nullptr, ERROR_SUCCESS},
      {"open to append", O_WRONLY | O_APPEND, nullptr, ERROR_SUCCESS},
      {"open only as a path", O_PATH, nullptr, ERROR_INVALID_ACCESS},
      {"moved in its folder", O_WRONLY, "moved.spa", ERROR_SUCCESS},
      {"moved into another folder", O_WRONLY, "elsewhere/moved.spa", ERROR_SUCCESS},
      {"moved, open to read", O_RDONLY, "elsewhere/moved.spa", ERROR_INVALID_ACCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = testsupport::write_file("descriptors/out.spa", "old");
    const int held = open(file.c_str(), c.flags | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string now = c.moved_to == nullptr ? file : folder + "/" + c.moved_to;
    ASSERT_EQ(rename(file.c_str(), now.c_str()), 0);
    const std::string spelling = "/dev/fd/" + std::to_string(held);
    for (const std::string& each : {spelling, "/proc/self/fd/" + std::to_string(held)}) {
      EXPECT_EQ(platform::replacement_refusal(each.c_str()), c.refusal) << each;
      EXPECT_EQ(platform::linked_path(each.c_str()), c.refusal == ERROR_SUCCESS ? now : "") << each;
    }
    EXPECT_EQ(platform::write_in_place_of(spelling.c_str(), "~gk", write_new_bytes), c.refusal == ERROR_SUCCESS);
    if (c.refusal != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), c.refusal);
    }
    EXPECT_EQ(testsupport::read_file(now), c.refusal == ERROR_SUCCESS ? "new" : "old");
    close(held);
    fs::remove(now);
    EXPECT_FALSE(fs::exists(file)) << "nothing is made under the name it was opened by";
  }
  EXPECT_EQ(platform::replacement_refusal("/proc/self/exe"), ERROR_INVALID_ACCESS);
}

// Where nothing is at a module's path, the folder the walk stopped in is
// judged with no sticky folder passing: anyone who may make an entry there
// could put a module in place between the check and the load. A module of
// the user's already in a sticky folder others may write passes, as no one
// else may replace it.
TEST(Walk, AModuleNotThereYetIsJudgedByTheFolderItWouldBeMadeIn) {
  const std::string folder = testsupport::home() + "/modules";
  const std::string sticky = folder + "/sticky", own = folder + "/own";
  fs::create_directories(sticky);
  fs::create_directories(own);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chmod(own.c_str(), 0700), 0);
  testsupport::write_file("modules/sticky/there.so", "");
  testsupport::write_file("modules/own/file.so", "");
  const struct {
    std::string module;
    std::string answer;  // the entry at fault and why, or empty where safe
  } cases[] = {
      {sticky + "/missing.so", sticky + " may be written by other users"},
      {sticky + "/missing/deeper.so", sticky + " may be written by other users"},
      {sticky + "/there.so", ""},
      {own + "/missing.so", ""},
      {own + "/missing/deeper.so", ""},
      {own + "/file.so/inside.so", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const platform::Judgement judged = platform::module_path_judgement(c.module);
    EXPECT_EQ(judged.verdict == platform::Verdict::safe ? "" : judged.at + " " + judged.why, c.answer);
  }
}

}  // namespace
