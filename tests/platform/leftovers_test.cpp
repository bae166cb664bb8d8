// What a process killed outright (SIGKILL from the out-of-memory killer, a
// power loss) leaves, since no stop handler runs: the staging folder of a
// save beside its target, the temporary files in the store's temp folder
// and a store file's temporary copy. The next save or temporary file takes
// them away, known by the records their process kept in the store: never
// what a live process uses, anything named like ours but made otherwise,
// another user's, or reached by a link, whatever locks others hold.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/home.h"
#include "support/child_answer.h"
#include "support/no_birth_times.h"
#include "support/privileges.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder, in order.
std::vector<std::string> leftovers_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `work` in a child that is killed outright where it raises SIGKILL;
// whether it was.
bool leftovers_killed(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Within a process that is to be killed: a save killed while its file is
// half written.
bool leftovers_save_killed_within(const std::string& target, const char* prefix) {
  return platform::write_in_place_of(target.c_str(), prefix, [](const char* path) {
    std::ofstream(path) << "half";
    raise(SIGKILL);
    return true;
  });
}

// A save in place of `target` killed while its file is half written.
bool leftovers_save_killed(const std::string& target, const char* prefix) {
  return leftovers_killed([&] { leftovers_save_killed_within(target, prefix); });
}

bool leftovers_write_new(const char* path) {
  std::ofstream(path) << "new";
  return true;
}

std::string leftovers_temp_folder() {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  return folder;
}

// Entries named as ours are made that are not a killed process's own:
// taken away they would cost a user something.
void leftovers_make_lookalikes(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) fs::create_directory(folder + "/" + name);
}

TEST(Leftovers, WhatAKilledSaveLeftGoesWithTheNextSaveBesideIt) {
  const std::string folder = testsupport::make_folder("killed-saves");
  const std::string target = folder + "/out.spg";
  std::ofstream(target) << "old";
  // Killed with a GAML export's save under way beside the import's.
  ASSERT_TRUE(leftovers_killed([&] {
    platform::write_in_place_of(target.c_str(), "~gk", [&](const char* path) {
      std::ofstream(path) << "half";
      return leftovers_save_killed_within(folder + "/out.gaml", "~gw");
    });
  }));
  ASSERT_EQ(leftovers_names(folder).size(), 3u);  // the target and two staging folders
  // Names that are not of our making, and a link to a folder of files.
  leftovers_make_lookalikes(folder, {"~gkZZ", "~gk0AB", "~gw12345", "~gx12"});
  const std::string elsewhere = testsupport::make_folder("killed-saves-elsewhere");
  std::ofstream(elsewhere + "/kept") << "kept";
  fs::create_directory_symlink(elsewhere, folder + "/~gk1F");
  const std::vector<std::string> kept = {"out.spg", "~gk0AB", "~gk1F", "~gkZZ", "~gw12345", "~gx12"};

  EXPECT_TRUE(platform::write_in_place_of((folder + "/other.spa").c_str(), "~gk", leftovers_write_new));
  std::vector<std::string> expected = kept;
  expected.push_back("other.spa");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leftovers_names(folder), expected);
  EXPECT_EQ(testsupport::read_file(target), "old");
  EXPECT_EQ(testsupport::read_file(elsewhere + "/kept"), "kept");
}

TEST(Leftovers, TemporaryFilesOfAKilledProcessGoWithTheNextMadeInTheStore) {
  const std::string temp = leftovers_temp_folder();
  const std::string elsewhere = testsupport::make_folder("temporaries-elsewhere") + "/";
  ASSERT_TRUE(leftovers_killed([&] {
    char made[MAX_PATH];
    for (const char* prefix : {"~tv", "~tv", "Test", ""}) GetTempFileNameA(temp.c_str(), prefix, 0, made);
    GetTempFileNameA(elsewhere.c_str(), "~tv", 0, made);
    raise(SIGKILL);
  }));
  ASSERT_EQ(leftovers_names(temp).size(), 4u);
  ASSERT_EQ(leftovers_names(elsewhere).size(), 1u);
  // Names that are not of our making, and a link to a file.
  std::ofstream(temp + "notes.txt") << "kept";
  std::ofstream(temp + "~tv1a.TMP") << "kept";
  std::ofstream(temp + "~tv1A.tmp") << "kept";
  std::ofstream(elsewhere + "target") << "kept";
  fs::create_symlink(elsewhere + "target", temp + "~tv99.TMP");

  char made[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(temp.c_str(), "~tv", 0, made), 0u);
  std::vector<std::string> expected = {fs::path(made).filename(), "notes.txt", "~tv1A.tmp", "~tv1a.TMP", "~tv99.TMP"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leftovers_names(temp), expected);
  EXPECT_EQ(leftovers_names(elsewhere).size(), 2u);  // only the store's temp folder is cleaned
  EXPECT_EQ(testsupport::read_file(elsewhere + "target"), "kept");
  DeleteFileA(made);
}

// A process that waits, while it lives, with a save staged and a temporary
// file made in the store, until told to finish.
class LeftoversLiveProcess {
 public:
  LeftoversLiveProcess(const std::string& target) {
    if (pipe(ready_) != 0 || pipe(finish_) != 0) std::abort();
    child_ = fork();
    if (child_ == 0) {
      const bool written = platform::write_in_place_of(target.c_str(), "~gk", [&](const char* path) {
        std::ofstream(path) << "live";
        char made[MAX_PATH];
        const bool temporary = GetTempFileNameA(leftovers_temp_folder().c_str(), "~tv", 0, made) != 0;
        char byte = 0;
        (void)!write(ready_[1], &byte, 1);
        (void)!read(finish_[0], &byte, 1);
        return temporary && testsupport::file_exists(made) && DeleteFileA(made);
      });
      _exit(written ? 0 : 1);
    }
    char byte;
    (void)!read(ready_[0], &byte, 1);
  }
  ~LeftoversLiveProcess() {
    for (int end : {ready_[0], ready_[1], finish_[0], finish_[1]}) close(end);
  }
  LeftoversLiveProcess(const LeftoversLiveProcess&) = delete;
  LeftoversLiveProcess& operator=(const LeftoversLiveProcess&) = delete;

  // Lets it finish; whether its save succeeded.
  bool finish() {
    char byte = 0;
    (void)!write(finish_[1], &byte, 1);
    int status = 0;
    return waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int ready_[2];
  int finish_[2];
  pid_t child_ = 0;
};

TEST(Leftovers, WhatALiveProcessUsesStaysWhileOthersSaveBesideIt) {
  const std::string folder = testsupport::make_folder("side-by-side");
  LeftoversLiveProcess live(folder + "/live.spa");
  const std::vector<std::string> staged = leftovers_names(folder);
  ASSERT_EQ(staged.size(), 1u);
  ASSERT_EQ(leftovers_names(leftovers_temp_folder()).size(), 1u);

  EXPECT_TRUE(platform::write_in_place_of((folder + "/beside.spa").c_str(), "~gk", leftovers_write_new));
  char made[MAX_PATH];
  EXPECT_NE(GetTempFileNameA(leftovers_temp_folder().c_str(), "~tv", 0, made), 0u);
  EXPECT_EQ(leftovers_names(leftovers_temp_folder()).size(), 2u);
  DeleteFileA(made);
  EXPECT_TRUE(live.finish());
  EXPECT_EQ(leftovers_names(folder), (std::vector<std::string>{"beside.spa", "live.spa"}));
  EXPECT_EQ(testsupport::read_file(folder + "/live.spa"), "live");
}

// A folder or file that merely bears a name like a leftover's is no
// leftover: one of the user's own, or one another user renamed into such a
// name (renaming in a folder one may write needs no right on the entry,
// so a rename by this process shows the same), keeps everything it holds.
TEST(Leftovers, WhatOnlyBearsALeftoversNameStays) {
  const std::string folder = testsupport::make_folder("named-like-leftovers");
  std::ofstream(testsupport::make_folder("named-like-leftovers/~gw2B") + "/notes.txt") << "mine";
  const std::string thesis = testsupport::make_folder("named-like-leftovers/thesis");
  for (const char* chapter : {"ch1.txt", "ch2.txt"}) std::ofstream(thesis + "/" + chapter) << chapter;
  ASSERT_EQ(rename(thesis.c_str(), (folder + "/~gk1A").c_str()), 0);
  const std::string temp = leftovers_temp_folder();
  std::ofstream(temp + "~tv1B.TMP") << "kept";
  ASSERT_TRUE(leftovers_save_killed(folder + "/out.spa", "~gk"));
  ASSERT_EQ(leftovers_names(folder).size(), 3u);

  EXPECT_TRUE(platform::write_in_place_of((folder + "/other.spa").c_str(), "~gk", leftovers_write_new));
  char made[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(temp.c_str(), "~tv", 0, made), 0u);
  EXPECT_EQ(leftovers_names(folder), (std::vector<std::string>{"other.spa", "~gk1A", "~gw2B"}));
  EXPECT_EQ(testsupport::read_file(folder + "/~gw2B/notes.txt"), "mine");
  EXPECT_EQ(testsupport::read_file(folder + "/~gk1A/ch1.txt"), "ch1.txt");
  EXPECT_EQ(testsupport::read_file(folder + "/~gk1A/ch2.txt"), "ch2.txt");
  EXPECT_EQ(testsupport::read_file(temp + "~tv1B.TMP"), "kept");
  DeleteFileA(made);
  DeleteFileA((temp + "~tv1B.TMP").c_str());
}

// A store file is replaced through a temporary copy beside it: one whose
// process was killed goes with the next save.
TEST(Leftovers, AKilledStoreWritesCopyGoesWithTheNextSave) {
  const std::string settings = platform::home_path("windows/killed.ini");
  platform::home_subfolder("windows");
  ASSERT_TRUE(leftovers_killed([&] {
    platform::watch_file_steps([](platform::FileStep step, const char*) {
      if (step == platform::FileStep::made) raise(SIGKILL);
    });
    platform::replace_whole_file(settings, "[a]\n");
  }));
  std::vector<std::string> copies;
  for (const std::string& name : leftovers_names(platform::home_path("windows")))
    if (name.rfind("killed.ini.tmp", 0) == 0) copies.push_back(name);
  ASSERT_EQ(copies.size(), 1u);

  const std::string folder = testsupport::make_folder("after-a-killed-store-write");
  EXPECT_TRUE(platform::write_in_place_of((folder + "/out.spa").c_str(), "~gk", leftovers_write_new));
  EXPECT_FALSE(testsupport::file_exists(platform::home_path("windows/" + copies[0])));
}

// Locks are no proof of life where any process that may read a folder may
// take them: one held on the target's folder makes no save wait, and one
// held on a leftover keeps it no longer. A save that waited would meet the
// alarm; the save's own record, in the store, is what counts.
TEST(Leftovers, LocksOthersHoldNeitherHoldASaveNorKeepALeftover) {
  const std::string folder = testsupport::make_folder("locked-by-others");
  ASSERT_TRUE(leftovers_save_killed(folder + "/out.spa", "~gk"));
  const std::vector<std::string> left = leftovers_names(folder);
  ASSERT_EQ(left.size(), 1u);
  const int folder_lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int leftover_lock = open((folder + "/" + left[0]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(folder_lock, LOCK_EX), 0);
  ASSERT_EQ(flock(leftover_lock, LOCK_SH), 0);

  const pid_t child = fork();
  if (child == 0) {
    alarm(4);  // far beyond what a save takes, and short of what waiting for the locks took
    _exit(platform::write_in_place_of((folder + "/other.spa").c_str(), "~gk", leftovers_write_new) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save ended with " << testsupport::ending(status);
  EXPECT_EQ(leftovers_names(folder), (std::vector<std::string>{"other.spa"}));
  close(folder_lock);
  close(leftover_lock);
}

// Left by a killed process, but another user's: not this user's to take away.
TEST(Leftovers, AnotherUsersLeftoversStay) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  const std::string folder = testsupport::make_folder("others-leftovers");
  ASSERT_TRUE(leftovers_save_killed(folder + "/out.spg", "~gk"));
  const std::vector<std::string> left = leftovers_names(folder);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(chown((folder + "/" + left[0]).c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
  EXPECT_TRUE(platform::write_in_place_of((folder + "/other.spa").c_str(), "~gk", leftovers_write_new));
  EXPECT_EQ(leftovers_names(folder), (std::vector<std::string>{"other.spa", left[0]}));
}

// On a file system without birth times a killed save's staging folder
// still goes with the next save; but its inode, once the folder is gone
// (the user removed it), is given to the next folder made, and that folder
// of the user's, renamed to the leftover's name, is not taken for it.
TEST(Leftovers, WhereNoBirthTimesAreKeptAFolderGivenALeftoversInodeStays) {
  const std::string image = testsupport::home() + "/leftovers-no-birth-times.img";
  if (const std::string lacking = testsupport::make_image_without_birth_times(image); !lacking.empty())
    GTEST_SKIP() << lacking;
  const std::string mounted = testsupport::make_folder("leftovers-no-birth-times");
  const std::string answer = testsupport::answer_in_child([&]() -> std::string {
    if (!testsupport::mounted_without_birth_times(image, mounted)) return "not mounted";
    const std::string folder = mounted + "/out";
    fs::create_directory(folder);
    if (!leftovers_save_killed(folder + "/out.spa", "~gk")) return "the save was not killed";
    std::string said = "left:";
    for (const std::string& name : leftovers_names(folder)) said += " " + name.substr(0, 3);
    if (!platform::write_in_place_of((folder + "/a.spa").c_str(), "~gk", leftovers_write_new)) return "not saved";
    said += "; after a save:";
    for (const std::string& name : leftovers_names(folder)) said += " " + name;
    // Killed again; its folder removed by hand, and its inode given to a thesis.
    if (!leftovers_save_killed(folder + "/out.spa", "~gk")) return "the save was not killed";
    std::string leftover;
    for (const std::string& name : leftovers_names(folder)) leftover = name.rfind("~gk", 0) == 0 ? name : leftover;
    struct stat left;
    if (stat((folder + "/" + leftover).c_str(), &left) != 0) return said + "; nothing left";
    fs::remove_all(folder + "/" + leftover);
    const std::string thesis = mounted + "/thesis";
    fs::create_directory(thesis);
    std::ofstream(thesis + "/ch1.txt") << "ch1";
    struct stat made;
    if (stat(thesis.c_str(), &made) != 0 || made.st_ino != left.st_ino) return said + "; the inode not given again";
    fs::rename(thesis, folder + "/" + leftover);
    if (!platform::write_in_place_of((folder + "/b.spa").c_str(), "~gk", leftovers_write_new)) return "not saved";
    return said + "; the thesis " +
           (testsupport::read_file(folder + "/" + leftover + "/ch1.txt") == "ch1" ? "kept" : "lost");
  });
  EXPECT_EQ(answer, "left: ~gk; after a save: a.spa; the thesis kept");
  fs::remove(image);
}

// A record of an earlier build, which holds no generation, still leads the
// clean-up to what a killed save of that build left.
TEST(Leftovers, WhatAKilledSaveOfAnEarlierBuildLeftGoes) {
  const std::string folder = testsupport::make_folder("earlier-build");
  const std::string left = testsupport::make_folder("earlier-build/~gkEarlier1");
  struct statx made;
  ASSERT_EQ(statx(AT_FDCWD, left.c_str(), 0, STATX_INO | STATX_BTIME, &made), 0);
  const long long born = (made.stx_mask & STATX_BTIME) != 0 ? made.stx_btime.tv_sec : 0;
  const unsigned born_nanoseconds = (made.stx_mask & STATX_BTIME) != 0 ? made.stx_btime.tv_nsec : 0;
  if (born == 0) GTEST_SKIP() << "needs a file system of the test's home that keeps birth times";
  std::ofstream(platform::home_subfolder("saves") + "/earlier-1")
      << "d " << makedev(made.stx_dev_major, made.stx_dev_minor) << " " << made.stx_ino << " " << born << " "
      << born_nanoseconds << "\n" << left;
  EXPECT_TRUE(platform::write_in_place_of((folder + "/out.spa").c_str(), "~gk", leftovers_write_new));
  EXPECT_EQ(leftovers_names(folder), std::vector<std::string>{"out.spa"});
}

}  // namespace
