// Modules are loaded only from where no other account could put another
// in their place: the file, every folder on the way to it and every link
// followed there must be this user's or root's, and none may be written by
// others (a sticky folder will do), access lists counted.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/modules.h"
#include "support/access_lists.h"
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

}  // namespace
