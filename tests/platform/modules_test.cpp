// Modules are loaded only from where no other account could put another
// in their place: the file, every folder on the way to it and every link
// followed there must be this user's or root's, and none may be written by
// others (a sticky folder will do), access lists counted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/usertext.h"
#include "support/access_lists.h"
#include "support/child_answer.h"
#include "support/privileges.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

// A module built for the tests; it only needs to load.
constexpr char kModule[] = ACCOUNTS_HIDDEN_MODULE;

// A folder of the case at the path, with the mode whatever the umask.
std::string folder_of_mode(const std::string& path, mode_t mode) {
  fs::create_directories(path);
  chmod(path.c_str(), mode);
  return path;
}

// A copy of the module at the path, with the mode; where it is refused it
// is never mapped, so a home mounted noexec does not matter.
std::string module_copy(const std::string& path, mode_t mode) {
  fs::copy_file(kModule, path);
  chmod(path.c_str(), mode);
  return path;
}

struct PlaceCase {
  const char* what;
  // Arranges the case in its folder; the path to load.
  std::function<std::string(const std::string& folder)> arrange;
  const char* refused;  // below the case's folder, what the refusal names; null: it loads
  const char* why = "may be written by other users";
};

TEST(Modules, AreLoadedOnlyWhereNoOtherAccountCouldReplaceThem) {
  const std::string lacking_lists = testsupport::lacking_access_lists();
  std::vector<PlaceCase> cases = {
      {"a link in a folder of this user's, to where the module was built",
       [](const std::string& f) { return testsupport::place_module(kModule, f + "/own/module.so"); }, nullptr},
      {"a link of this user's in a sticky folder others may write",
       [](const std::string& f) {
         return testsupport::place_module(kModule, folder_of_mode(f + "/sticky", 01777) + "/module.so");
       },
       nullptr},
      {"a link in a folder others may write",
       [](const std::string& f) {
         return testsupport::place_module(kModule, folder_of_mode(f + "/open", 0777) + "/module.so");
       },
       "open"},
      {"a link to a module in a folder others may write",
       [](const std::string& f) {
         module_copy(folder_of_mode(f + "/open", 0777) + "/module.so", 0755);
         fs::create_directories(f + "/own");
         fs::create_symlink("../open/module.so", f + "/own/module.so");
         return f + "/own/module.so";
       },
       "open"},
      {"a module in a folder reached through a link, that others may write",
       [](const std::string& f) {
         module_copy(folder_of_mode(f + "/open", 0777) + "/module.so", 0755);
         fs::create_directory_symlink(f + "/open", f + "/via");
         return f + "/via/module.so";
       },
       "open"},
      {"a module others may write",
       [](const std::string& f) { return module_copy(folder_of_mode(f + "/own", 0700) + "/module.so", 0757); },
       "own/module.so"},
  };
  if (lacking_lists.empty()) {
    cases.push_back({"a module whose access list lets another user write",
                     [](const std::string& f) {
                       const std::string module = module_copy(folder_of_mode(f + "/own", 0700) + "/module.so", 0700);
                       EXPECT_TRUE(testsupport::set_access_list(
                           module, {{testsupport::kAclOwner, 7}, {testsupport::kAclUser, 6, 65534},
                                    {testsupport::kAclOwningGroup, 0}, {testsupport::kAclMask, 6},
                                    {testsupport::kAclOthers, 0}}));
                       return module;
                     },
                     "own/module.so"});
  }
  const std::string folder = testsupport::home() + "/places";
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    folder_of_mode(folder, 0700);
    const std::string path = c.arrange(folder);
    HMODULE module = LoadLibraryA(path.c_str());
    if (c.refused == nullptr) {
      EXPECT_NE(module, nullptr) << platform::module_load_failure();
    } else {
      EXPECT_EQ(module, nullptr);
      EXPECT_EQ(platform::module_load_failure(),
                path + " (" + folder + "/" + c.refused + " " + c.why +
                    ", who could replace the module: copy it into a folder of your own and register that)");
    }
    if (module != nullptr) FreeLibrary(module);
    fs::remove_all(folder);
  }
  if (!lacking_lists.empty()) GTEST_SKIP() << lacking_lists << " (the other cases passed)";
}

// A module, or a link to one, of another account is not loaded, in a
// folder of this user's too: that account could change it.
TEST(Modules, AreNotLoadedFromAnotherUsersFileOrLink) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  const std::string folder = folder_of_mode(testsupport::home() + "/others", 0700);
  const std::string file = module_copy(folder + "/file.so", 0755);
  const std::string link = testsupport::place_module(kModule, folder + "/link.so");
  ASSERT_EQ(lchown(file.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
  ASSERT_EQ(lchown(link.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
  for (const std::string& path : {file, link}) {
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(platform::module_load_failure(),
              path + " (" + path +
                  " belongs to another user, who could replace the module: copy it into a folder of your own and "
                  "register that)");
  }
  fs::remove_all(folder);
}

// Makes `count` folders of long names, each in the one before, from the
// current folder, and goes into the last: past about 20 the current
// folder's name is longer than the longest path. False where it cannot.
bool go_down_long_folders(int count) {
  const std::string name(200, 'd');
  for (int made = 0; made < count; ++made) {
    if ((mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) || chdir(name.c_str()) != 0) return false;
  }
  return true;
}

// Lets the process open `spare` more descriptors than it holds now, the
// free numbers below the highest it holds taken up first.
bool leave_descriptors(int spare) {
  int highest = 2;
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return false;
  while (const dirent* entry = readdir(listing)) highest = std::max(highest, std::atoi(entry->d_name));
  closedir(listing);
  for (int taken = open("/dev/null", O_RDONLY); taken >= 0; taken = open("/dev/null", O_RDONLY)) {
    if (taken > highest) {
      close(taken);
      break;
    }
  }
  const rlimit limit{static_cast<rlim_t>(highest + 1 + spare), static_cast<rlim_t>(highest + 1 + spare)};
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

struct UnseenCase {
  const char* what;
  // Arranges the case in the child, from its folder; the path to load.
  std::function<std::string(const std::string& folder)> arrange;
  const char* at;  // what the refusal names; "{folder}" the case's folder
  const char* why;
};

// A check that cannot look answers neither yes nor no, and loads nothing:
// a relative module where the current folder's name is longer than the
// longest path is judged from that folder up, and one 31 folders down by
// its absolute path is judged holding a few descriptors at a time, where
// either was once loaded from a folder others may write; where no
// descriptor is left to look with, nothing is loaded, and the line says why.
TEST(Modules, ACheckThatCannotLookLoadsNothing) {
  const auto deep = [](const std::string& f) {
    std::string path = f;
    for (int depth = 0; depth < 30; ++depth) path += "/d";
    return module_copy(folder_of_mode(path + "/open", 0777) + "/module.so", 0755);
  };
  const std::vector<UnseenCase> cases = {
      {"a relative path, the current folder's name longer than the longest path",
       [](const std::string& f) {
         if (chdir(f.c_str()) != 0 || !go_down_long_folders(22)) return std::string("cannot go down");
         module_copy(folder_of_mode("open", 0777) + "/module.so", 0755);
         return std::string("open/module.so");
       },
       "open", "may be written by other users"},
      {"31 folders down, 12 descriptors to spare",
       [&](const std::string& f) {
         const std::string module = deep(f);
         return leave_descriptors(12) ? module : "cannot limit the descriptors";
       },
       "{folder}/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/open", "may be written by other users"},
      {"no descriptor to spare",
       [&](const std::string& f) {
         const std::string module = deep(f);
         return leave_descriptors(0) ? module : "cannot limit the descriptors";
       },
       "/", "cannot be looked at: Too many open files"},
  };
  const std::string folder = testsupport::home() + "/unseen";
  for (const UnseenCase& c : cases) {
    SCOPED_TRACE(c.what);
    folder_of_mode(folder, 0700);
    std::string at = c.at;
    if (at.compare(0, 8, "{folder}") == 0) at = folder + at.substr(8);
    const std::string answer = testsupport::answer_in_child([&] {
      const std::string path = c.arrange(folder);
      HMODULE module = LoadLibraryA(path.c_str());
      return module != nullptr ? "loaded " + path : platform::module_load_failure().substr(path.size());
    });
    const bool seen = std::string(c.why).find("cannot be looked at") == std::string::npos;
    EXPECT_EQ(answer, " (" + at + " " + c.why +
                          (seen ? ", who could replace the module: copy it into a folder of your own and register that)"
                                : ", so whether another user could replace the module is not known)"));
    ASSERT_EQ(std::system(("rm -rf " + platform::shell_word(folder)).c_str()), 0);
  }
}

}  // namespace
