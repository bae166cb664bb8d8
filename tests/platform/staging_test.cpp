// The staging folder of a save in place of a file, in a folder others may
// write: another user who watches the folder can put something else under
// its name the moment it is made (renameat2 with RENAME_EXCHANGE, one step),
// a link to the user's private folder or another folder of the user's. The
// save must then write nothing outside the folder it made. The exchange is
// made at the platform's own step, so that the race is won every time.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/handles.h"
#include "support/access_lists.h"
#include "support/child_answer.h"
#include "support/no_birth_times.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

std::string g_exchanged_with;  // what takes the staging folder's name

void exchange_the_staging_folder(platform::FileStep step, const char* path) {
  const std::string made = path;
  if (step != platform::FileStep::made || made.find("/~gk") == std::string::npos || g_exchanged_with.empty()) return;
  renameat2(AT_FDCWD, path, AT_FDCWD, g_exchanged_with.c_str(), RENAME_EXCHANGE);
  g_exchanged_with.clear();
}

// Saves `target` while `folder` is exchanged for the staging folder the
// moment it is made; the save must see that it is not the folder it made.
void expect_save_refused_with_staging_exchanged_for(const std::string& folder, const std::string& target) {
  g_exchanged_with = folder;
  platform::watch_file_steps(exchange_the_staging_folder);
  const bool written = platform::write_in_place_of(target.c_str(), "~gk", [](const char* path) {
    std::ofstream(path) << "new";
    return true;
  });
  platform::watch_file_steps(nullptr);
  ASSERT_TRUE(g_exchanged_with.empty()) << "the staging folder was never made";
  EXPECT_FALSE(written);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
}

struct ExchangeCase {
  const char* what;
  bool through_a_link;  // a link to the private folder, else the folder itself
};

TEST(Staging, WhatIsPutInPlaceOfTheStagingFolderIsNeverWrittenIn) {
  for (const ExchangeCase& c : {ExchangeCase{"a link to the user's private folder", true},
                                ExchangeCase{"another folder of the user's beside it", false}}) {
    SCOPED_TRACE(c.what);
    const std::string shared = testsupport::make_folder("exchanged");
    const std::string private_folder = testsupport::make_folder("exchanged-private");
    std::ofstream(private_folder + "/out.spa") << "thesis";
    std::ofstream(shared + "/out.spa") << "old";
    const std::string data = shared + "/data";
    if (c.through_a_link) {
      fs::create_directory_symlink(private_folder, data);
    } else {
      fs::create_directory(data);
      std::ofstream(data + "/out.spa") << "thesis";
    }
    ASSERT_NO_FATAL_FAILURE(expect_save_refused_with_staging_exchanged_for(data, shared + "/out.spa"));
    EXPECT_EQ(testsupport::read_file(shared + "/out.spa"), "old");
    EXPECT_EQ(testsupport::read_file(private_folder + "/out.spa"), "thesis");
    if (!c.through_a_link) {
      // The folder now under the staging folder's name is the user's, untouched.
      for (const auto& entry : fs::directory_iterator(shared)) {
        if (entry.path().filename().string().rfind("~gk", 0) == 0) {
          EXPECT_EQ(testsupport::read_file(entry.path().string() + "/out.spa"), "thesis");
        }
      }
    }
    fs::remove_all(shared);
    fs::remove_all(private_folder);
  }
}

struct UsersFolderCase {
  const char* what;
  mode_t mode;
};

// Waits until the clock file times are taken from has passed the birth of
// what is at `path`, so that anything made after is born later.
void wait_past_birth_of(const std::string& path) {
  struct statx birth;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &birth) != 0 || (birth.stx_mask & STATX_BTIME) == 0) return;
  for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                       (now.tv_sec < birth.stx_btime.tv_sec ||
                        (now.tv_sec == birth.stx_btime.tv_sec &&
                         static_cast<uint32_t>(now.tv_nsec) <= birth.stx_btime.tv_nsec));) {
    usleep(1000);
  }
}

// An empty folder of the user's, exchanged in the moment the staging folder
// is made, passes for it as a folder of the user's, no link and empty: one
// the group may write (made under umask 002 in a shared project folder),
// where the other member could then plant a link under the staged file's
// name, and a private one made earlier, which would be removed as if it
// were the staging folder. Neither is written in nor removed.
TEST(Staging, AnEmptyFolderOfTheUsersPutInPlaceOfTheStagingFolderIsNotUsed) {
  for (const UsersFolderCase& c : {UsersFolderCase{"one the group may write", 02775},
                                   UsersFolderCase{"a private one made before", 0700}}) {
    SCOPED_TRACE(c.what);
    const std::string shared = testsupport::make_folder("exchanged-empty");
    std::ofstream(shared + "/out.spa") << "old";
    const std::string incoming = shared + "/incoming";
    ASSERT_EQ(mkdir(incoming.c_str(), 0700), 0);
    ASSERT_EQ(chmod(incoming.c_str(), c.mode), 0);
    struct stat before;
    ASSERT_EQ(stat(incoming.c_str(), &before), 0);
    wait_past_birth_of(incoming);
    ASSERT_NO_FATAL_FAILURE(expect_save_refused_with_staging_exchanged_for(incoming, shared + "/out.spa"));
    EXPECT_EQ(testsupport::read_file(shared + "/out.spa"), "old");
    // The user's folder is where the staging folder was named, as it was.
    int users_folders = 0;
    for (const auto& entry : fs::directory_iterator(shared)) {
      struct stat now;
      if (stat(entry.path().c_str(), &now) != 0 || now.st_ino != before.st_ino) continue;
      ++users_folders;
      EXPECT_EQ(now.st_mode, before.st_mode);
      EXPECT_TRUE(fs::is_empty(entry.path()));
    }
    EXPECT_EQ(users_folders, 1);
    fs::remove_all(shared);
  }
}

// The staged file is made new: a link found under its name (the staging
// folder is the user's alone, so only a fault could put it there) is not
// followed, and the file it leads to keeps its bytes.
TEST(Staging, TheStagedFileIsMadeNewAndNeverThroughALink) {
  const std::string folder = testsupport::make_folder("made-new");
  const std::string victim = testsupport::write_file("made-new-private/private.txt", "private");
  std::ofstream(folder + "/out.spa") << "old";
  DWORD refusal = ERROR_SUCCESS;
  const bool written = platform::write_in_place_of((folder + "/out.spa").c_str(), "~gk", [&](const char* path) {
    if (symlink(victim.c_str(), path) != 0) return false;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    refusal = GetLastError();
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD bytes = 0;
    WriteFile(file, "new", 3, &bytes, nullptr);
    CloseHandle(file);
    return true;
  });
  EXPECT_FALSE(written);
  EXPECT_EQ(refusal, ERROR_FILE_EXISTS);
  EXPECT_EQ(testsupport::read_file(victim), "private");
  EXPECT_EQ(testsupport::read_file(folder + "/out.spa"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

std::string user_mark(const std::string& path) {
  char value[64];
  const ssize_t length = getxattr(path.c_str(), "user.mark", value, sizeof value);
  return length < 0 ? std::string() : std::string(value, static_cast<size_t>(length));
}

// What the replaced file had besides its bytes is taken from the file that
// was checked: another file renamed over its name while the save runs (one
// carrying an access list that opens it to another user, say) gives the
// new file nothing.
TEST(Staging, TheNewFileTakesItsAttributesFromTheFileChecked) {
  const std::string folder = testsupport::make_folder("attributes-checked");
  const std::string target = folder + "/secret.spa";
  const std::string swapped = folder + "/swapped";
  std::ofstream(target) << "old";
  std::ofstream(swapped) << "other";
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(setxattr(target.c_str(), "user.mark", "checked", 7, 0), 0) << "needs user attributes where the tests run";
  ASSERT_EQ(setxattr(swapped.c_str(), "user.mark", "swapped", 7, 0), 0);
  const bool written = platform::write_in_place_of(target.c_str(), "~gk", [&](const char* path) {
    std::ofstream(path) << "new";
    return rename(swapped.c_str(), target.c_str()) == 0;
  });
  EXPECT_TRUE(written);
  EXPECT_EQ(testsupport::read_file(target), "new");
  EXPECT_EQ(user_mark(target), "checked");
}

std::vector<std::string> g_staging_names;

void note_staging_name(platform::FileStep step, const char* path) {
  const std::string made = fs::path(path).filename().string();
  if (step == platform::FileStep::made && made.rfind("~gk", 0) == 0) g_staging_names.push_back(made);
}

// Staging folders take names no one can guess or use up (as four
// hexadecimal digits, 65,535 folders, could be): at least six letters and
// digits drawn at random after the prefix, never the same twice.
TEST(Staging, StagingNamesCannotBeGuessedOrUsedUp) {
  const std::string folder = testsupport::make_folder("unguessable");
  g_staging_names.clear();
  platform::watch_file_steps(note_staging_name);
  for (int save = 0; save < 3; ++save) {
    EXPECT_TRUE(platform::write_in_place_of((folder + "/out.spa").c_str(), "~gk", [](const char* path) {
      std::ofstream(path) << "new";
      return true;
    }));
  }
  platform::watch_file_steps(nullptr);
  ASSERT_EQ(g_staging_names.size(), 3u);
  for (const std::string& name : g_staging_names) {
    EXPECT_GE(name.size(), 3u + 6u) << name;
    for (char c : name.substr(3)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
  }
  EXPECT_EQ(std::set<std::string>(g_staging_names.begin(), g_staging_names.end()).size(), 3u);
  EXPECT_EQ(testsupport::read_file(folder + "/out.spa"), "new");
  fs::remove_all(folder);
}

// Saves into a folder of a file system that keeps no birth times work,
// where the folder hands what is made in it an access list too. Where others
// may rename what is in the folder, an empty folder of the user's exchanged
// for the staging folder is neither written in, changed nor removed: one
// others may write (which they could have just changed), and one no one else
// may, changed before the save began.
struct NoBirthCase {
  const char* what;
  mode_t mode;
  bool hands_down_list;  // u:nobody:rwx as a default access list
  mode_t exchanged;      // the mode of the user's folder exchanged for the staging folder, if any
  bool changed_before;   // that folder changed a minute ago, else just now
  const char* answer;    // what the save did, then what the folder holds
};

std::string folder_entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  std::string listed;
  for (const std::string& name : names) listed += " " + name + (fs::is_directory(folder + "/" + name) ? "/" : "");
  return listed;
}

TEST(Staging, SavesWhereTheFileSystemKeepsNoBirthTimes) {
  const std::string image = testsupport::home() + "/no-birth-times.img";
  if (const std::string lacking = testsupport::make_image_without_birth_times(image); !lacking.empty())
    GTEST_SKIP() << lacking;
  const std::string mounted = testsupport::make_folder("no-birth-times");
  const NoBirthCase cases[] = {
      {"the user's folder, handing down an access list", 0755, true, 0, false, "written: out.spa"},
      {"a sticky folder others may write, handing down an access list", 01777, true, 0, false, "written: out.spa"},
      {"a folder others may write", 0777, false, 0, false, "written: out.spa"},
      {"a folder others may write, handing down an access list", 0777, true, 0, false, "written: out.spa"},
      {"the staging folder exchanged for a private one of the user's, changed before", 0777, true, 0700, true,
       "refused 665: incoming/ out.spa; the user's folder as it was"},
      {"the staging folder exchanged for one of the user's others may write, just changed", 0777, false, 0777, false,
       "refused 1006: incoming/ out.spa; the user's folder as it was"},
  };
  int made = 0;
  for (const NoBirthCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = mounted + "/out" + std::to_string(++made);
    const std::string answer = testsupport::answer_in_child([&] {
      if (!testsupport::mounted_without_birth_times(image, mounted)) return std::string("not mounted");
      mkdir(folder.c_str(), 0700);
      chmod(folder.c_str(), c.mode);
      std::ofstream(folder + "/out.spa") << "old";
      if (c.hands_down_list &&
          !testsupport::set_access_list(folder, {{testsupport::kAclOwner, 7}, {testsupport::kAclUser, 7, 65534},
                                                 {testsupport::kAclOwningGroup, 5}, {testsupport::kAclMask, 7},
                                                 {testsupport::kAclOthers, 5}}, true))
        return std::string("no access list");
      const std::string incoming = folder + "/incoming";
      const timespec a_minute_ago[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
      if (c.exchanged != 0 &&
          (mkdir(incoming.c_str(), 0700) != 0 || chmod(incoming.c_str(), c.exchanged) != 0 ||
           (c.changed_before && utimensat(AT_FDCWD, incoming.c_str(), a_minute_ago, 0) != 0)))
        return std::string("no folder of the user's");
      struct stat before {};
      stat(incoming.c_str(), &before);
      g_exchanged_with = c.exchanged != 0 ? incoming : "";
      platform::watch_file_steps(exchange_the_staging_folder);
      const bool written = platform::write_in_place_of((folder + "/out.spa").c_str(), "~gk", [](const char* path) {
        std::ofstream(path) << "new";
        return true;
      });
      platform::watch_file_steps(nullptr);
      std::string said = (written ? "written:" : "refused " + std::to_string(GetLastError()) + ":");
      if (written != (testsupport::read_file(folder + "/out.spa") == "new")) said += " (the output not as said)";
      if (c.exchanged == 0) return said + folder_entries(folder);
      // The user's folder now bears the staging folder's name.
      for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat now;
        if (stat(entry.path().c_str(), &now) == 0 && now.st_ino == before.st_ino && now.st_mode == before.st_mode &&
            now.st_mtim.tv_sec == before.st_mtim.tv_sec && fs::is_empty(entry.path())) {
          fs::rename(entry.path(), incoming);
          return said + folder_entries(folder) + "; the user's folder as it was";
        }
      }
      return said + folder_entries(folder);
    });
    EXPECT_EQ(answer, c.answer);
  }
  fs::remove(image);
}

// Where getrandom fails, names are drawn from /dev/urandom, where it is the
// kernel's device; where neither gives random bytes, the save says so and
// makes nothing.
struct NoGetrandomCase {
  const char* what;
  int error;
  int times;
  std::string device;  // read in place of /dev/urandom where not empty
  DWORD refusal;       // ERROR_SUCCESS where the save is made
};

TEST(Staging, NamesAreDrawnWhereGetrandomFails) {
  const std::string folder = testsupport::make_folder("no-getrandom");
  const std::string regular = testsupport::write_file("no-getrandom-device/regular", std::string(64, 'x'));
  const std::string link = fs::path(regular).parent_path().string() + "/link";
  fs::create_symlink("/dev/urandom", link);
  const NoGetrandomCase cases[] = {
      {"getrandom interrupted by signals", EINTR, 3, "", ERROR_SUCCESS},
      {"no getrandom", ENOSYS, 1000, "", ERROR_SUCCESS},
      {"no getrandom, and a file in place of /dev/urandom", ENOSYS, 1000, regular, ERROR_DEVICE_NOT_AVAILABLE},
      {"no getrandom, and another device in its place", ENOSYS, 1000, "/dev/zero", ERROR_DEVICE_NOT_AVAILABLE},
      {"no getrandom, and a link to /dev/urandom in its place", ENOSYS, 1000, link, ERROR_DEVICE_NOT_AVAILABLE},
      {"no getrandom, and no /dev/urandom", EPERM, 1000, folder + "/none", ERROR_DEVICE_NOT_AVAILABLE},
  };
  for (const NoGetrandomCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder + "/out.spa") << "old";
    platform::fail_random_draws(c.error, c.times, c.device.empty() ? nullptr : c.device.c_str());
    const bool written = platform::write_in_place_of((folder + "/out.spa").c_str(), "~gk", [](const char* path) {
      std::ofstream(path) << "new";
      return true;
    });
    const DWORD error = GetLastError();
    platform::fail_random_draws(0, 0, nullptr);
    EXPECT_EQ(written, c.refusal == ERROR_SUCCESS);
    EXPECT_EQ(written ? ERROR_SUCCESS : error, c.refusal);
    EXPECT_EQ(testsupport::read_file(folder + "/out.spa"), written ? "new" : "old");
    EXPECT_EQ(folder_entries(folder), " out.spa");
  }
  fs::remove_all(folder);
}

}  // namespace
