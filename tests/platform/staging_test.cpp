// The staging folder of a save in place of a file, in a folder others may
// write: another user who watches the folder can put something else under
// its name the moment it is made (renameat2 with RENAME_EXCHANGE, one step),
// a link to the user's private folder or another folder of the user's. The
// save must then write nothing outside the folder it made. The exchange is
// made at the platform's own step, so that the race is won every time.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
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
    g_exchanged_with = data;
    platform::watch_file_steps(exchange_the_staging_folder);
    const bool written = platform::write_in_place_of((shared + "/out.spa").c_str(), "~gk", [](const char* path) {
      std::ofstream(path) << "new";
      return true;
    });
    platform::watch_file_steps(nullptr);
    ASSERT_TRUE(g_exchanged_with.empty()) << "the staging folder was never made";
    EXPECT_FALSE(written);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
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

}  // namespace
