// The store of the emulated machine: where it is without HOME, that looking
// something up makes nothing in it, which stores a program must refuse, and
// that processes changing its files side by side keep every change.
#include <dlfcn.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/module_check.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "support/access_lists.h"
#include "support/account_databases.h"
#include "support/child_answer.h"
#include "support/privileges.h"
#include "support/side_by_side.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::account_databases_mounted;
using testsupport::answer_in_mount_namespace;
using testsupport::bind_mounted;
using testsupport::kAccountFiles;
using testsupport::mount_namespace_lacking;
using testsupport::write_account_databases;

constexpr gid_t kStoreGroup = 4700;

// An environment variable set, or unset (null), for the life of the object.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
    platform::registry_drop_cache();
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t permissions_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

TEST(Store, WithoutGaml2kovHomeItIsInTheUsersHomeFromHomeOrThePasswordDatabase) {
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr) << "needs an entry of this user in the password database";
  const std::string from_database = (fs::path(entry->pw_dir) / ".gaml2kov").string();
  EnvironmentVariable no_store("GAML2KOV_HOME", nullptr);
  const struct {
    const char* home;
    std::string store;
  } cases[] = {{"/srv/analyst", "/srv/analyst/.gaml2kov"}, {nullptr, from_database}, {"", from_database}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home != nullptr ? c.home : "HOME unset");
    EnvironmentVariable home("HOME", c.home);
    EXPECT_EQ(platform::home_folder(), c.store);
  }
}

TEST(Store, LookingThingsUpMakesNothingAndTheFirstWritesMakeItForThisUserAlone) {
  const std::string store = testsupport::home() + "/unmade";
  EnvironmentVariable home("GAML2KOV_HOME", store.c_str());
  HKEY key = nullptr;
  char text[MAX_PATH];
  DWORD size = sizeof text;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "Directory", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetProfileStringA("intl", "sDecimal", ".", text, sizeof text), 1u);
  EXPECT_EQ(GetPrivateProfileIntA("Files", "Count", 7, "Talvo32.ini"), 7u);
  EXPECT_EQ(GetWindowsDirectoryA(text, sizeof text), store.size() + 8);
  EXPECT_EQ(GetSystemDirectoryA(text, sizeof text), store.size() + 15);
  EXPECT_EQ(LoadLibraryA("talvo_cr.dll"), nullptr);
  EXPECT_FALSE(fs::exists(store));

  ASSERT_TRUE(WriteProfileStringA("intl", "sDecimal", ","));
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  for (const std::string& folder : {store, store + "/windows", store + "/registry"})
    EXPECT_EQ(permissions_of(folder), 0700u) << folder;
  for (const std::string& file : {store + "/windows/win.ini", platform::registry_hive_file(HKEY_LOCAL_MACHINE)})
    EXPECT_EQ(permissions_of(file), 0600u) << file;
}

// A store laid out as programs leave it, with a hive and a system folder.
void make_store(const std::string& store) {
  const std::string below_home = fs::relative(store, testsupport::home()).string();
  for (const char* folder : {"/registry", "/windows/system"}) testsupport::make_folder(below_home + folder);
  testsupport::write_file(below_home + "/registry/HKEY_CLASSES_ROOT.txt", "; Registry hive HKEY_CLASSES_ROOT\n");
}

// The text with each "{folder}" in it replaced by the folder.
std::string with_folder(std::string text, const std::string& folder) {
  for (size_t at = text.find("{folder}"); at != std::string::npos; at = text.find("{folder}", at + folder.size()))
    text.replace(at, 8, folder);
  return text;
}

// The remedy with the path it ends in, in the case's folder, as one shell
// word: quoted where it holds more than letters, digits and /._-+,=@%.
std::string remedy_in(const std::string& remedy, const std::string& folder) {
  const std::string text = with_folder(remedy, folder);
  const size_t path_at = text.find(folder);
  const std::string path = path_at == std::string::npos ? std::string() : text.substr(path_at);
  if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,=@%") ==
      std::string::npos)
    return text;
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text.substr(0, path_at) + word + "'";
}

void make_folder(const std::string& folder, mode_t mode) {
  fs::create_directories(folder);
  chmod(folder.c_str(), mode);  // beyond what the umask lets mkdir give
}

using testsupport::kOtherUser;

using Preparation = std::function<void(const std::string& folder)>;

// A store of this user as "store" in the case's folder, with one of its
// entries then given to another user.
Preparation store_with_entry_of_another_user(const char* entry) {
  return [entry](const std::string& folder) {
    make_store(folder + "/store");
    ASSERT_EQ(lchown((folder + "/" + entry).c_str(), kOtherUser, kOtherUser), 0) << entry;
  };
}

// A store of this user as "store" in the case's folder, with one of its
// entries then given the permissions.
Preparation store_with_entry_permissions(const char* entry, mode_t mode) {
  return [entry, mode](const std::string& folder) {
    make_store(folder + "/store");
    chmod((folder + "/" + entry).c_str(), mode);
  };
}

struct StoreCase {
  const char* what;
  const char* store;  // below the case's folder
  Preparation prepare;
  const char* unsafe;  // below the case's folder: what the refusal names; null: the store is taken
  const char* why;
  std::string remedy = "set GAML2KOV_HOME to a folder of your own";  // "{folder}" is the case's folder
};

// Each case's store is checked in a folder of its own, made afresh.
void expect_store_answers(const std::vector<StoreCase>& cases) {
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = testsupport::home() + "/case";
    make_folder(folder, 0700);
    ASSERT_NO_FATAL_FAILURE(c.prepare(folder));
    const std::string store = folder + "/" + c.store;
    EnvironmentVariable home("GAML2KOV_HOME", store.c_str());
    const std::string expected = c.unsafe == nullptr ? std::string()
                                                     : "the store " + store + " is not safe to use, " + folder + "/" +
                                                           c.unsafe + " " + c.why + ": " +
                                                           remedy_in(c.remedy, folder);
    EXPECT_EQ(platform::store_problem(platform::StoreUse::changing), expected);
    fs::remove_all(folder);
  }
}

// Only a store that no other user can change, move or make first is taken:
// another user's store would name the modules this user runs.
TEST(Store, AStoreAnotherUserCouldChangeMoveOrMakeFirstIsRefused) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  const std::vector<StoreCase> cases = {
      {"a store of this user", "store", store_with_entry_permissions("store", 0700), nullptr, ""},
      {"a store not made yet, in a folder of this user", "store", [](const std::string&) {}, nullptr, ""},
      {"a store of this user in a sticky folder that anyone may write, as /tmp", "sticky/store",
       [](const std::string& f) {
         make_folder(f + "/sticky", 01777);
         make_store(f + "/sticky/store");
       },
       nullptr, ""},
      {"a store of another user", "store", store_with_entry_of_another_user("store"), "store",
       "belongs to another user"},
      {"a store others may write", "store", store_with_entry_permissions("store", 0707), "store",
       "may be written by other users", "to mend it, run chmod -R go-w {folder}/store"},
      {"a registry folder that others may write", "store", store_with_entry_permissions("store/registry", 0703),
       "store/registry", "may be written by other users", "to mend it, run chmod -R go-w {folder}/store"},
      {"a hive of another user", "store", store_with_entry_of_another_user("store/registry/HKEY_CLASSES_ROOT.txt"),
       "store/registry/HKEY_CLASSES_ROOT.txt", "belongs to another user"},
      {"a system folder of another user", "store", store_with_entry_of_another_user("store/windows/system"),
       "store/windows/system", "belongs to another user"},
      {"a store in a folder that others may write, so move away", "open/store",
       [](const std::string& f) {
         make_folder(f + "/open", 0777);
         make_store(f + "/open/store");
       },
       "open", "may be written by other users", "to mend it, run chmod go-w {folder}/open"},
      {"a store not made yet in a sticky folder that anyone may write, so make first", "sticky/.gaml2kov",
       [](const std::string& f) { make_folder(f + "/sticky", 01777); }, "sticky",
       "may be written by other users, who could make the store first", "to mend it, run chmod go-w {folder}/sticky"},
      {"a store reached through a link of another user", "link/store",
       [](const std::string& f) {
         make_store(f + "/real/store");
         fs::create_directory_symlink(f + "/real", f + "/link");
         ASSERT_EQ(lchown((f + "/link").c_str(), kOtherUser, kOtherUser), 0);
       },
       "link", "is a link of another user"},
  };
  expect_store_answers(cases);
}

using testsupport::AclLine;
using testsupport::kAclGroup;
using testsupport::kAclMask;
using testsupport::kAclOthers;
using testsupport::kAclOwner;
using testsupport::kAclOwningGroup;
using testsupport::kAclUser;

// A store of this user as "store" in the case's folder, with one of its
// entries then given the access list (its default one, `as_default`).
Preparation store_with_entry_list(const char* entry, std::vector<AclLine> lines, bool as_default = false) {
  return [=](const std::string& folder) {
    make_store(folder + "/store");
    ASSERT_TRUE(testsupport::set_access_list(folder + "/" + entry, lines, as_default)) << entry;
  };
}

// An access list counts as the permissions do: the group bits show only
// the list's mask, so that an entry of another user (as `setfacl -R -m
// u:colleague:rwX` leaves them) would pass as the owning group's. A named
// user or a group with another member that the mask lets write is
// refused; chmod go-w, which lowers the mask, mends it. A folder of the
// store whose default list would open what is made in it is refused too,
// with the command that takes that list away.
TEST(Store, AccessListsCountAsThePermissionsDo) {
  if (const std::string lacking = testsupport::lacking_access_lists(); !lacking.empty()) GTEST_SKIP() << lacking;
  const uint32_t me = geteuid();
  const std::vector<AclLine> other_user_writes = {
      {kAclOwner, 7}, {kAclUser, 7, 65534}, {kAclOwningGroup, 0}, {kAclMask, 7}, {kAclOthers, 0}};
  const std::vector<StoreCase> cases = {
      {"a store whose list lets another user write", "store", store_with_entry_list("store", other_user_writes),
       "store", "may be written by other users", "to mend it, run chmod -R go-w {folder}/store"},
      {"a hive whose list lets a group with another member write", "store",
       store_with_entry_list("store/registry/HKEY_CLASSES_ROOT.txt",
                             {{kAclOwner, 6}, {kAclOwningGroup, 0}, {kAclGroup, 6, 65534}, {kAclMask, 6},
                              {kAclOthers, 0}}),
       "store/registry/HKEY_CLASSES_ROOT.txt", "may be written by other users",
       "to mend it, run chmod -R go-w {folder}/store"},
      {"a store whose list lets another user write, after chmod go-w", "store",
       [&](const std::string& folder) {
         store_with_entry_list("store", other_user_writes)(folder);
         struct stat info;
         ASSERT_EQ(stat((folder + "/store").c_str(), &info), 0);
         ASSERT_EQ(chmod((folder + "/store").c_str(), info.st_mode & 07755), 0);
       },
       nullptr, ""},
      {"a store whose list names this user", "store",
       store_with_entry_list("store", {{kAclOwner, 7}, {kAclUser, 7, me}, {kAclOwningGroup, 0}, {kAclMask, 7},
                                       {kAclOthers, 0}}),
       nullptr, ""},
      {"a registry folder whose default list lets another user write what is made in it", "store",
       store_with_entry_list("store/registry", other_user_writes, true), "store/registry",
       "has a default access list that lets other users write what is made in it",
       "to mend it, run setfacl -R -k {folder}/store"},
  };
  expect_store_answers(cases);
}

std::string store_problem_in_mount_namespace(const std::function<bool()>& arrange, platform::StoreUse use) {
  return answer_in_mount_namespace(arrange, [use] { return platform::store_problem(use); });
}

// The path as a word of a shell command: quoted where it holds more than
// letters, digits and the punctuation a shell leaves alone.
std::string as_shell_word(const std::string& path) {
  if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,=@%") ==
      std::string::npos)
    return path;
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}


// The store `store` as the previous version made it under umask 002, its
// folders 0775 and files 0664, all in group 4700: its items.
std::vector<std::string> store_made_under_umask_002(const std::string& store) {
  const std::vector<std::string> items = {store, store + "/registry", store + "/windows",
                                          store + "/registry/HKEY_CLASSES_ROOT.txt", store + "/windows/win.ini"};
  make_store(store);
  testsupport::write_file(fs::relative(store, testsupport::home()).string() + "/windows/win.ini", "[intl]\n");
  for (const std::string& item : items) {
    EXPECT_EQ(chown(item.c_str(), geteuid(), kStoreGroup), 0) << "needs root, to give the store a group (chown)";
    chmod(item.c_str(), fs::is_directory(item) ? 0775 : 0664);
  }
  return items;
}

struct GroupCase {
  const char* what;
  gid_t primary;            // of this user, "analyst"
  gid_t colleague_primary;  // of another user, "colleague"
  const char* groups;       // the group database's file
  bool alone;               // whether group 4700 has no member but this user
  const char* sources = kAccountFiles;  // nsswitch.conf
  bool user_in_file = true;  // else only the source gkhidden names this user
};

// What a group may write counts as this user's when the group has no other
// member, by the password database's primary groups and the member lists
// of every entry of the group database with its id (the id may be there
// twice, under another name), as Debian's OpenSSH has it for ~/.ssh: a store
// the previous version made under umask 002 (folders 0775, files 0664) and a
// home of 0775 are then taken. Otherwise every item the group may write is
// named at once, with the command that mends them all. A source that answers
// look-ups but cannot be listed is asked by the group's id and names, and for
// this user's own entry. A module's folder is judged by the same rule.
TEST(Store, WhatOnlyThisUsersOwnGroupMayWriteIsTaken) {
  if (const std::string lacking = mount_namespace_lacking(); !lacking.empty())
    GTEST_SKIP() << lacking << ", to give the password and group databases a mount namespace of their own";
  const std::vector<GroupCase> cases = {
      {"the user's primary group, listing no one", kStoreGroup, 4800, "lab:x:4700:\n", true},
      {"a group listing only this user, whose primary group is another", 4701, 4800,
       "lab:x:4700:analyst\nown:x:4701:\n", true},
      {"a group listing another user too", kStoreGroup, 4800, "lab:x:4700:analyst,colleague\n", false},
      {"a group that is another user's primary group too", kStoreGroup, kStoreGroup, "lab:x:4700:\n", false},
      {"a group without members", 4701, 4800, "lab:x:4700:\nown:x:4701:\n", false},
      {"a group whose id a second entry lists another user under", kStoreGroup, 4800,
       "lab:x:4700:\nalias:x:4700:colleague\n", false},
      {"a group whose id a later entry lists another user under", 4701, 4800,
       "lab:x:4700:analyst\nown:x:4701:\nalias:x:4700:colleague\n", false},
      {"a group whose id a second entry lists only this user under", kStoreGroup, 4800,
       "lab:x:4700:\nalias:x:4700:analyst\n", true},
      {"the user's primary group, which a source that cannot be listed gives by id with another member",
       kStoreGroup, 4800, "own:x:4701:\n", false, "passwd: files\ngroup: files gkhidden\n"},
      {"a group listed with this user alone, which a source asked first, by name only, gives another member",
       4701, 4800, "lab:x:4700:analyst\nown:x:4701:\n", false, "passwd: files\ngroup: gknamed files\n"},
      {"the user's primary group, listing no one, the user known to a source that cannot be listed", kStoreGroup,
       4800, "lab:x:4700:\n", true, "passwd: files gkhidden\ngroup: files\n", false},
  };
  const std::string folder = testsupport::home() + "/groups";
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    make_folder(folder, 0700);
    write_account_databases(c.primary, c.colleague_primary, c.groups, c.sources, c.user_in_file);
    const std::string store = folder + "/store", home = folder + "/home";
    const std::vector<std::string> previous = store_made_under_umask_002(store);
    make_folder(home, 0775);
    ASSERT_EQ(chown(home.c_str(), geteuid(), kStoreGroup), 0);
    std::string items;
    for (const std::string& item : previous)
      items += (items.empty() ? "" : ", ") + item + " may be written by other users";
    {
      SCOPED_TRACE("a store the previous version made under umask 002");
      EnvironmentVariable named("GAML2KOV_HOME", store.c_str());
      EXPECT_EQ(store_problem_in_mount_namespace(account_databases_mounted, platform::StoreUse::changing),
                c.alone ? "" : "the store " + store + " is not safe to use, " + items +
                                   ": to mend it, run chmod -R go-w " + as_shell_word(store));
    }
    {
      SCOPED_TRACE("a home of 0775, the store not made yet");
      EnvironmentVariable no_store("GAML2KOV_HOME", nullptr);
      EnvironmentVariable in_home("HOME", home.c_str());
      EXPECT_EQ(store_problem_in_mount_namespace(account_databases_mounted, platform::StoreUse::changing),
                c.alone ? "" : "the store " + home + "/.gaml2kov is not safe to use, " + home +
                                   " may be written by other users, who could make the store first: to mend it, "
                                   "run chmod go-w " + as_shell_word(home));
    }
    {
      SCOPED_TRACE("a module in a folder of 0775, as a clone built under umask 002 has it");
      const std::string modules = folder + "/modules", module = modules + "/module.so";
      make_folder(modules, 0775);
      ASSERT_EQ(chown(modules.c_str(), geteuid(), kStoreGroup), 0);
      testsupport::write_file("groups/modules/module.so", "");
      EXPECT_EQ(answer_in_mount_namespace(account_databases_mounted,
                                          [&] {
                                            const platform::Judgement judged = platform::module_path_judgement(module);
                                            return judged.at.empty() ? judged.at : judged.at + " " + judged.why;
                                          }),
                c.alone ? "" : modules + " may be written by other users");
    }
    fs::remove_all(folder);
  }
}

int g_account_listings = 0;
void count_account_listing() { ++g_account_listings; }

// A check of the store lists the account databases once, however many of
// its items a group may write: with many accounts a listing costs far more
// than the rest of the check.
TEST(Store, ACheckListsTheAccountDatabasesOnce) {
  if (const std::string lacking = mount_namespace_lacking(); !lacking.empty())
    GTEST_SKIP() << lacking << ", to give the password and group databases a mount namespace of their own";
  write_account_databases(kStoreGroup, 4800, "lab:x:4700:\n");
  const std::string store = testsupport::home() + "/groups/store";
  store_made_under_umask_002(store);
  EnvironmentVariable named("GAML2KOV_HOME", store.c_str());
  const std::string answer = answer_in_mount_namespace(account_databases_mounted, [] {
    platform::watch_account_listings(count_account_listing);
    const std::string problem = platform::store_problem(platform::StoreUse::changing);
    return "listed " + std::to_string(g_account_listings) + " times" + (problem.empty() ? "" : ": " + problem);
  });
  EXPECT_EQ(answer, "listed 1 times");
}

struct UnusableCase {
  const char* what;
  std::function<void(const std::string& folder)> prepare;
  const char* store;  // GAML2KOV_HOME, "{folder}" the case's folder; null: unset
  const char* home;   // HOME, as `store`
  const char* line;   // what store_problem() answers, as `store`; "{reason}" is the system's reason
  int error;          // whose reason it is
};

// A store that cannot be made or used is named with the system's reason and
// a remedy, whatever the program does with it: a file named as the store or
// on its way, and a home that does not exist, which is never made.
TEST(Store, AStoreThatCannotBeMadeOrUsedIsNamedWithTheSystemsReason) {
  auto file = [](const std::string& folder) {
    testsupport::write_file(fs::relative(folder, testsupport::home()).string() + "/file", "x");
  };
  const std::vector<UnusableCase> cases = {
      {"GAML2KOV_HOME names a file", file, "{folder}/file", "{folder}",
       "the store {folder}/file cannot be used, {folder}/file: {reason}; set GAML2KOV_HOME to a folder of your own",
       ENOTDIR},
      {"a file on the store's way", file, "{folder}/file/store", "{folder}",
       "the store {folder}/file/store cannot be used, {folder}/file/store: {reason}; set GAML2KOV_HOME to a folder "
       "of your own",
       ENOTDIR},
      {"HOME names a folder that does not exist", [](const std::string&) {}, nullptr, "{folder}/gone",
       "the store {folder}/gone/.gaml2kov cannot be made, {folder}/gone: {reason}; set GAML2KOV_HOME to a folder of "
       "your own",
       ENOENT},
  };
  const std::string folder = testsupport::home() + "/unusable";
  for (const UnusableCase& c : cases) {
    SCOPED_TRACE(c.what);
    make_folder(folder, 0700);
    c.prepare(folder);
    const std::string store = c.store != nullptr ? with_folder(c.store, folder) : "";
    const std::string home = with_folder(c.home, folder);
    EnvironmentVariable named("GAML2KOV_HOME", c.store != nullptr ? store.c_str() : nullptr);
    EnvironmentVariable in_home("HOME", home.c_str());
    const std::string line = with_folder(c.line, folder);
    const size_t reason = line.find("{reason}");
    const std::string expected = line.substr(0, reason) + std::strerror(c.error) + line.substr(reason + 8);
    for (platform::StoreUse use : {platform::StoreUse::reading, platform::StoreUse::changing})
      EXPECT_EQ(platform::store_problem(use), expected);
    fs::remove_all(folder);
  }
}

// A store on a read-only file system serves programs that only read it;
// one that would change it is told why it cannot.
TEST(Store, AReadOnlyStoreServesReadingAndRefusesChanges) {
  if (const std::string lacking = mount_namespace_lacking(); !lacking.empty())
    GTEST_SKIP() << lacking << ", to mount the store read-only in a mount namespace of its own";
  const std::string store = testsupport::home() + "/read-only";
  make_store(store);
  EnvironmentVariable named("GAML2KOV_HOME", store.c_str());
  auto read_only = [&] {
    return bind_mounted(store, store) &&
           mount(nullptr, store.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  };
  EXPECT_EQ(store_problem_in_mount_namespace(read_only, platform::StoreUse::reading), "");
  EXPECT_EQ(store_problem_in_mount_namespace(read_only, platform::StoreUse::changing),
            "the store " + store + " cannot be changed, " + store + ": " + std::strerror(EROFS) +
                "; set GAML2KOV_HOME to a folder of your own");
}

struct SideBySideCase {
  const char* what;
  std::function<void()> prepare;                  // before the processes start
  std::function<bool(int process, int change)> change;  // in each process
  std::function<bool(int process, int change)> kept;    // afterwards
};

HKEY created_key(const std::string& path) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

bool key_exists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::string numbered(const char* stem, int number) { return stem + std::to_string(number); }

constexpr int kProcesses = 4;
constexpr int kChangesEach = 8;

// What processes change in one hive or INI file side by side (register,
// unregister, settings) is all there afterwards: none of them wrote back an
// older copy over another's change.
TEST(Store, ProcessesChangingOneFileSideBySideKeepEveryChange) {
  const std::vector<SideBySideCase> cases = {
      {"registry values set", [] {},
       [](int process, int change) {
         HKEY key = created_key(numbered("Process", process));
         const DWORD value = static_cast<DWORD>(change);
         const bool set = RegSetValueExA(key, numbered("Value", change).c_str(), 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
         RegCloseKey(key);
         return set;
       },
       [](int process, int change) {
         HKEY key = created_key(numbered("Process", process));
         DWORD value = 0, size = sizeof value;
         const bool read = RegQueryValueExA(key, numbered("Value", change).c_str(), nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
         RegCloseKey(key);
         return read && value == static_cast<DWORD>(change);
       }},
      {"registry keys made and deleted",
       [] {
         for (int process = 0; process < kProcesses; ++process) {
           for (int change = 0; change < kChangesEach; ++change)
             RegCloseKey(created_key(numbered("Old", process) + numbered("\\Key", change)));
         }
       },
       [](int process, int change) {
         HKEY made = created_key(numbered("New", process) + numbered("\\Key", change));
         RegCloseKey(made);
         return made != nullptr &&
                RegDeleteTreeA(HKEY_CLASSES_ROOT, (numbered("Old", process) + numbered("\\Key", change)).c_str()) ==
                    ERROR_SUCCESS;
       },
       [](int process, int change) {
         return key_exists(numbered("New", process) + numbered("\\Key", change)) &&
                !key_exists(numbered("Old", process) + numbered("\\Key", change));
       }},
      {"keys of an INI file of the Windows directory", [] {},
       [](int process, int change) {
         return WritePrivateProfileStringA(numbered("Process", process).c_str(), numbered("Key", change).c_str(),
                                           std::to_string(change).c_str(), "Shared.ini") != FALSE;
       },
       [](int process, int change) {
         return GetPrivateProfileIntA(numbered("Process", process).c_str(), numbered("Key", change).c_str(), -1,
                                      "Shared.ini") == static_cast<UINT>(change);
       }},
  };
  constexpr int kTrials = 2;
  for (const SideBySideCase& c : cases) {
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE(std::string(c.what) + ", trial " + std::to_string(trial));
      c.prepare();
      ASSERT_TRUE(testsupport::run_side_by_side(kProcesses, [&](int process) {
        bool changed = true;
        for (int change = 0; change < kChangesEach; ++change) changed = c.change(process, change) && changed;
        return changed;
      }));
      platform::registry_drop_cache();
      for (int process = 0; process < kProcesses; ++process) {
        for (int change = 0; change < kChangesEach; ++change)
          EXPECT_TRUE(c.kept(process, change)) << "process " << process << ", change " << change;
      }
      for (const auto& entry : fs::directory_iterator(testsupport::home())) fs::remove_all(entry.path());
      platform::registry_drop_cache();
    }
  }
}

}  // namespace
