#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/home.h"
#include "support/access_lists.h"
#include "support/immutable_file.h"
#include "support/privileges.h"
#include "support/test_home.h"

namespace {

std::string in_home(const std::string& name) { return testsupport::home() + "/" + name; }

HANDLE open_for(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(Files, WriteSeekReadTruncateAndSize) {
  const std::string path = in_home("data.bin");
  HANDLE file = open_for(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD moved = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &moved, nullptr));
  EXPECT_EQ(moved, 10u);
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  char got[8] = {};
  ASSERT_TRUE(ReadFile(file, got, 3, &moved, nullptr));
  EXPECT_EQ(std::string(got, moved), "456");
  EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_END), 8u);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 7u);
  ASSERT_TRUE(SetEndOfFile(file));
  BY_HANDLE_FILE_INFORMATION information;
  ASSERT_TRUE(GetFileInformationByHandle(file, &information));
  EXPECT_EQ(information.nFileSizeLow, 7u);
  EXPECT_EQ(information.nFileSizeHigh, 0u);
  // Reading at the end succeeds with no bytes.
  ASSERT_TRUE(ReadFile(file, got, 8, &moved, nullptr));
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(testsupport::read_file(path), "0123456");
}

// A pipe put where a file was looked at is refused at once, for reading
// and for writing, rather than waited on until something opens its other
// end. The child is ended should an open wait after all.
TEST(Files, APipeIsRefusedWithoutWaitingForItsOtherEnd) {
  const std::string pipe = in_home("put-in-place.gaml");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    HANDLE read = CreateFileA(pipe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD read_refusal = GetLastError();
    HANDLE write = CreateFileA(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    _exit(read == INVALID_HANDLE_VALUE && read_refusal == ERROR_ACCESS_DENIED && write == INVALID_HANDLE_VALUE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(testsupport::ending(status), "exit status 0");
  unlink(pipe.c_str());
}

TEST(Files, RefusedSeekLeavesThePositionAlone) {
  HANDLE file = open_for(in_home("seek.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  WriteFile(file, "abcdef", 6, nullptr, nullptr);
  SetFilePointer(file, 3, nullptr, FILE_BEGIN);
  EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 3u);
  CloseHandle(file);
}

DWORD size_of(HANDLE file) { return GetFileSize(file, nullptr); }

// A handle that writes and lets nobody else write knows the file's size from
// its own writes, cuts and writes past the end; handles that share writing
// see each other's writes.
TEST(Files, SizeAndPositionFollowEveryWrite) {
  const std::string path = in_home("sizes.bin");
  HANDLE sole = open_for(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(sole, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(sole, "0123456789", 10, nullptr, nullptr));
  EXPECT_EQ(size_of(sole), 10u);
  EXPECT_EQ(SetFilePointer(sole, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(sole));
  EXPECT_EQ(size_of(sole), 4u);
  EXPECT_EQ(SetFilePointer(sole, 0, nullptr, FILE_CURRENT), 4u);
  EXPECT_EQ(SetFilePointer(sole, 8, nullptr, FILE_BEGIN), 8u);
  ASSERT_TRUE(WriteFile(sole, "x", 1, nullptr, nullptr));
  EXPECT_EQ(size_of(sole), 9u);
  EXPECT_EQ(SetFilePointer(sole, 0, nullptr, FILE_END), 9u);
  ASSERT_TRUE(CloseHandle(sole));
  EXPECT_EQ(testsupport::read_file(path), std::string("0123\0\0\0\0x", 9));

  const DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE first = open_for(path, GENERIC_READ | GENERIC_WRITE, shared, OPEN_EXISTING);
  HANDLE second = open_for(path, GENERIC_WRITE, shared, OPEN_EXISTING);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(second, 0, nullptr, FILE_END), 9u);
  ASSERT_TRUE(WriteFile(second, "yz", 2, nullptr, nullptr));
  EXPECT_EQ(size_of(first), 11u);
  EXPECT_EQ(SetFilePointer(first, -2, nullptr, FILE_END), 9u);
  char got[2] = {};
  DWORD moved = 0;
  ASSERT_TRUE(ReadFile(first, got, 2, &moved, nullptr));
  EXPECT_EQ(std::string(got, moved), "yz");
  EXPECT_EQ(SetFilePointer(first, 0, nullptr, FILE_CURRENT), 11u);
  CloseHandle(first);
  CloseHandle(second);
}

// A write the system takes only in part is reported as failed, with the
// bytes that reached the file counted in the position and the size.
// Sets a file size limit for the scope, so that writes past it fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of ending the process
    getrlimit(RLIMIT_FSIZE, &former_);
    rlimit limit = former_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &former_);
    std::signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit former_{};
};

TEST(Files, AWriteCutShortCountsWhatWasWritten) {
  HANDLE file = open_for(in_home("limited.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(file, "ab", 2, nullptr, nullptr));
  DWORD moved = 99;
  BOOL written;
  {
    const FileSizeLimit limit(6);
    written = WriteFile(file, "cdefgh", 6, &moved, nullptr);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(moved, 4u);
  EXPECT_EQ(size_of(file), 6u);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 6u);
  CloseHandle(file);
  EXPECT_EQ(testsupport::read_file(in_home("limited.bin")), "abcdef");
}

// Small writes in a row, a write elsewhere, large writes, reads through the
// handle and through another one: every view of the file is the same as
// without gathering, and so is the file.
TEST(Files, GatheredWritesKeepEveryViewOfTheFile) {
  const std::string path = in_home("gathered.bin");
  HANDLE file = open_for(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string expected;
  platform::WriteGathering gathered(file);
  auto append = [&](const std::string& bytes) {
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), expected.size());
    DWORD moved = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr));
    EXPECT_EQ(moved, bytes.size());
    expected += bytes;
    EXPECT_EQ(size_of(file), expected.size());
  };
  for (int i = 0; i < 3000; ++i) append(std::string(static_cast<size_t>(i % 97 + 1), static_cast<char>('a' + i % 26)));
  // Elsewhere in the file, then read back through the same handle.
  ASSERT_EQ(SetFilePointer(file, 10, nullptr, FILE_BEGIN), 10u);
  ASSERT_TRUE(WriteFile(file, "HEAD", 4, nullptr, nullptr));
  expected.replace(10, 4, "HEAD");
  char got[6] = {};
  DWORD moved = 0;
  ASSERT_EQ(SetFilePointer(file, 8, nullptr, FILE_BEGIN), 8u);
  ASSERT_TRUE(ReadFile(file, got, 6, &moved, nullptr));
  EXPECT_EQ(std::string(got, moved), expected.substr(8, 6));
  append(std::string(700000, 'L'));  // larger than what is gathered at once
  for (int i = 0; i < 5000; ++i) append(std::string(static_cast<size_t>(i % 200 + 1), static_cast<char>('A' + i % 26)));
  // Another handle opened on the file sees everything written so far.
  HANDLE reader = open_for(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::string seen(expected.size() + 1, '\0');
  ASSERT_TRUE(ReadFile(reader, seen.data(), static_cast<DWORD>(seen.size()), &moved, nullptr));
  seen.resize(moved);
  EXPECT_TRUE(seen == expected);
  CloseHandle(reader);
  append("end");
  EXPECT_TRUE(gathered.finish());
  EXPECT_TRUE(testsupport::read_file(path) == expected);
  CloseHandle(file);
  EXPECT_TRUE(testsupport::read_file(path) == expected);
}

TEST(Files, GatheredBytesThatCannotBeWrittenFailTheFinishAndEveryLaterWrite) {
  HANDLE file = open_for(in_home("lost.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    platform::WriteGathering gathered(file);
    ASSERT_TRUE(WriteFile(file, "abcdef", 6, nullptr, nullptr));
    const FileSizeLimit limit(3);
    EXPECT_FALSE(gathered.finish());
  }
  platform::WriteGathering gathered(file);
  ASSERT_TRUE(WriteFile(file, "ghi", 3, nullptr, nullptr));
  {
    const FileSizeLimit limit(3);
    // A write elsewhere sends the gathered bytes first, which cannot go.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_FALSE(WriteFile(file, "x", 1, nullptr, nullptr));
  }
  SetFilePointer(file, 0, nullptr, FILE_END);
  EXPECT_FALSE(WriteFile(file, "jkl", 3, nullptr, nullptr));
  EXPECT_FALSE(gathered.finish());
  CloseHandle(file);
}

// Gathering needs the handle to know its file's size: a handle that lets
// others write writes at once, and so does every handle once the gathering
// has ended.
TEST(Files, OnlyASoleWriterGathersAndOnlyWhileTheGatheringLives) {
  const std::string path = in_home("shared.bin");
  HANDLE shared = open_for(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
  {
    platform::WriteGathering gathered(shared);
    ASSERT_TRUE(WriteFile(shared, "abc", 3, nullptr, nullptr));
    EXPECT_EQ(testsupport::read_file(path), "abc");
  }
  CloseHandle(shared);
  HANDLE sole = open_for(path, GENERIC_WRITE, 0, OPEN_EXISTING);
  {
    platform::WriteGathering gathered(sole);
    SetFilePointer(sole, 0, nullptr, FILE_END);
    ASSERT_TRUE(WriteFile(sole, "def", 3, nullptr, nullptr));
    ASSERT_TRUE(WriteFile(sole, nullptr, 0, nullptr, nullptr));
    {
      // A second scope on the same handle neither gathers nor ends the first.
      platform::WriteGathering inner(sole);
      EXPECT_TRUE(inner.finish());
    }
    EXPECT_EQ(testsupport::read_file(path), "abc");
  }
  EXPECT_EQ(testsupport::read_file(path), "abcdef");
  ASSERT_TRUE(WriteFile(sole, "g", 1, nullptr, nullptr));
  EXPECT_EQ(testsupport::read_file(path), "abcdefg");
  CloseHandle(sole);
}

// Bytes made in place: whole units per piece, in order, among small writes
// before and after, and with the handle gathering or not; the file is as if
// they had been written from one buffer.
TEST(Files, ProducedBytesGoWhereABufferOfThemWould) {
  for (const bool gathering : {true, false}) {
    const std::string path = in_home("produced.bin");
    HANDLE file = open_for(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::optional<platform::WriteGathering> gathered;
    if (gathering) gathered.emplace(file);
    std::string expected = "head";
    ASSERT_TRUE(WriteFile(file, "head", 4, nullptr, nullptr));
    uint32_t next = 0;
    for (DWORD bytes : {12u, 400000u, 0u, 98308u}) {
      std::vector<DWORD> pieces;
      const auto produce = [&](char* to, DWORD count) {
        pieces.push_back(count);
        for (DWORD i = 0; i < count; i += 4, ++next) std::memcpy(to + i, &next, 4);
      };
      const uint32_t first = next;
      DWORD written = 99;
      ASSERT_TRUE(platform::write_produced(file, bytes, 4, produce, &written)) << bytes;
      EXPECT_EQ(written, bytes);
      for (DWORD piece : pieces) EXPECT_EQ(piece % 4, 0u) << bytes;
      for (uint32_t value = first; value < next; ++value) expected.append(reinterpret_cast<const char*>(&value), 4);
      ASSERT_TRUE(WriteFile(file, "-", 1, nullptr, nullptr));
      expected += '-';
    }
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), expected.size());
    if (gathered) {
      EXPECT_TRUE(gathered->finish());
    }
    CloseHandle(file);
    EXPECT_TRUE(testsupport::read_file(path) == expected) << gathering;
  }
}

TEST(Files, ProducedBytesAreRefusedOnAReadOnlyHandleOrInPartUnits) {
  const std::string path = in_home("refused.bin");
  HANDLE file = open_for(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  bool produced = false;
  const auto produce = [&](char*, DWORD) { produced = true; };
  EXPECT_FALSE(platform::write_produced(file, 6, 4, produce, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(platform::write_produced(file, 4, 0, produce, nullptr));
  CloseHandle(file);
  HANDLE reading = open_for(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::write_produced(reading, 4, 4, produce, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(reading);
  EXPECT_FALSE(produced);
  EXPECT_EQ(testsupport::read_file(path), "");
}

// Room set aside is not length: the file stays as long as what is written.
TEST(Files, RoomSetAsideLeavesTheLengthToTheWrites) {
  const std::string path = in_home("reserved.bin");
  HANDLE file = open_for(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  platform::reserve_file_space(file, 1 << 20);
  EXPECT_EQ(size_of(file), 0u);
  ASSERT_TRUE(WriteFile(file, "abc", 3, nullptr, nullptr));
  EXPECT_EQ(size_of(file), 3u);
  CloseHandle(file);
  EXPECT_EQ(testsupport::read_file(path), "abc");
  struct stat status {};
  ASSERT_EQ(stat(platform::native_path(path.c_str()).c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 3);
}

struct OpenCase {
  const char* name;
  bool file_exists;
  DWORD disposition;
  bool opens;
  DWORD error;         // last error after the call
  const char* content;  // the file's content afterwards ("" = empty, null = absent)
};

class FileDispositions : public testing::TestWithParam<OpenCase> {};

TEST_P(FileDispositions, CreateOpenOrRefuse) {
  const OpenCase& c = GetParam();
  const std::string path = in_home(std::string("disposition-") + c.name);
  if (c.file_exists) testsupport::write_file(std::string("disposition-") + c.name, "old");
  HANDLE file = open_for(path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
  EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
  EXPECT_EQ(GetLastError(), c.error);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  EXPECT_EQ(testsupport::file_exists(path), c.content != nullptr);
  if (c.content != nullptr) {
    EXPECT_EQ(testsupport::read_file(path), c.content);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileDispositions,
    testing::Values(OpenCase{"CreateNewMissing", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
                    OpenCase{"CreateNewExisting", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
                    OpenCase{"CreateAlwaysExisting", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
                    OpenCase{"OpenExistingMissing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
                    OpenCase{"OpenExistingKeepsContent", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
                    OpenCase{"OpenAlwaysMissing", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
                    OpenCase{"OpenAlwaysExisting", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
                    OpenCase{"TruncateExisting", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(Files, MissingFolderIsPathNotFoundAndFoldersDoNotOpen) {
  EXPECT_EQ(open_for(in_home("no/such/file"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(open_for(testsupport::home(), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(open_for("", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

struct ShareCase {
  const char* name;
  DWORD first_access, first_share, second_access, second_share;
  bool second_opens;
};

class FileSharing : public testing::TestWithParam<ShareCase> {};

TEST_P(FileSharing, SecondOpenFollowsTheShareRules) {
  const ShareCase& c = GetParam();
  const std::string path = testsupport::write_file(std::string("share-") + c.name, "x");
  HANDLE first = open_for(path, c.first_access, c.first_share, OPEN_EXISTING);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = open_for(path, c.second_access, c.second_share, OPEN_EXISTING);
  EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  else EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(first);
  // Once the first handle is closed, anything opens.
  HANDLE again = open_for(path, c.second_access, c.second_share, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
INSTANTIATE_TEST_SUITE_P(Table, FileSharing,
                         testing::Values(ShareCase{"ReadersSharingRead", R, SR, R, SR, true},
                                         ShareCase{"WriterRefusedByReadShare", R, SR, W, SR | SW, false},
                                         ShareCase{"ReaderRefusedWhileWriterDeniesWrite", W | R, SR, R, SR, false},
                                         ShareCase{"ReaderWelcomeWhenWriterSharesWrite", W, SR | SW, R, SR | SW, true},
                                         ShareCase{"ExclusiveRefusesAll", R, 0, R, SR | SW, false}),
                         [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

TEST(Files, AccessIsCheckedPerHandle) {
  const std::string path = testsupport::write_file("readonly.bin", "abc");
  HANDLE file = open_for(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  DWORD moved = 1;
  EXPECT_FALSE(WriteFile(file, "x", 1, &moved, nullptr));
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(file));
  CloseHandle(file);
  EXPECT_FALSE(CloseHandle(file));  // the record is gone
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, nullptr, 0, &moved, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, DrivePathsLiveUnderTheHome) {
  HANDLE file = open_for("C:\\spectra\\one.spa", GENERIC_WRITE, 0, CREATE_ALWAYS);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);  // the folder does not exist yet
  ASSERT_TRUE(CreateDirectoryA("C:\\spectra", nullptr));
  EXPECT_FALSE(CreateDirectoryA("C:\\spectra", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  file = open_for("C:\\spectra\\one.spa", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  WriteFile(file, "spa", 3, nullptr, nullptr);
  CloseHandle(file);
  EXPECT_EQ(testsupport::read_file(in_home("drive_c/spectra/one.spa")), "spa");
  EXPECT_EQ(GetFileAttributesA("c:/spectra"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\spectra\\one.spa"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("C:\\spectra\\two.spa"), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, DeleteCopyAndMove) {
  const std::string a = testsupport::write_file("a.txt", "alpha");
  const std::string b = in_home("b.txt");
  ASSERT_TRUE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(testsupport::read_file(b), "alpha");
  testsupport::write_file("a.txt", "beta");
  EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(testsupport::read_file(b), "alpha");
  ASSERT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(testsupport::read_file(b), "beta");
  EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));  // the target exists
  const std::string c = in_home("c.txt");
  ASSERT_TRUE(MoveFileA(a.c_str(), c.c_str()));
  EXPECT_FALSE(testsupport::file_exists(a));
  HANDLE open = open_for(c, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileA(c.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(open);
  EXPECT_TRUE(DeleteFileA(c.c_str()));
  EXPECT_FALSE(DeleteFileA(c.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CopyFileA(c.c_str(), b.c_str(), FALSE));
}

TEST(Files, MoveWithReplaceTakesThePlaceOfAFileButNotOfAFolder) {
  const std::string a = testsupport::write_file("move/a.txt", "new");
  const std::string b = testsupport::write_file("move/b.txt", "old");
  EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(testsupport::read_file(b), "new");
  EXPECT_FALSE(testsupport::file_exists(a));
  const std::string folder = in_home("move/folder");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(MoveFileExA(b.c_str(), folder.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(testsupport::read_file(b), "new");
}

TEST(Files, SearchMatchesWindowsWildcardsInNameOrder) {
  for (const char* name : {"b.spa", "A.SPA", "c.spg", "abc", "abd.txt"}) testsupport::write_file(std::string("find/") + name, "");
  auto names = [](const std::string& pattern) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(data.cFileName);
    while (FindNextFileA(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return found;
  };
  const std::string folder = in_home("find") + "/";
  EXPECT_EQ(names(folder + "*.spa"), (std::vector<std::string>{"A.SPA", "b.spa"}));
  EXPECT_EQ(names(folder + "a?c"), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(names(folder + "*.*").size(), 5u);
  EXPECT_EQ(names(folder + "b.spa"), (std::vector<std::string>{"b.spa"}));
  EXPECT_TRUE(names(folder + "*.xyz").empty());
  WIN32_FIND_DATAA data;
  EXPECT_EQ(FindFirstFileA((folder + "none").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA((folder + "missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A folder is found by name and says it is one.
  HANDLE search = FindFirstFileA(in_home("find").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(search);
}

// A folder's entries whole: a name that is a pattern is one of them, not the
// only one, and a link that leads nowhere is listed, so that a batch of a
// folder's files names it rather than passing it over.
TEST(Files, AFolderListsEveryEntryItHolds) {
  for (const char* name : {"b.csv", "*", "a?c", "A.csv"}) testsupport::write_file(std::string("whole/") + name, "");
  std::filesystem::create_directory(in_home("whole/sub"));
  std::filesystem::create_symlink(in_home("whole/gone"), in_home("whole/dangling"));
  std::vector<WIN32_FIND_DATAA> entries;
  ASSERT_TRUE(platform::folder_entries(in_home("whole").c_str(), &entries));
  std::vector<std::string> names;
  for (const WIN32_FIND_DATAA& entry : entries) names.push_back(entry.cFileName);
  EXPECT_EQ(names, (std::vector<std::string>{"*", "A.csv", "a?c", "b.csv", "dangling", "sub"}));
  EXPECT_EQ(entries.back().dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(platform::folder_entries(in_home("whole/missing").c_str(), &entries));
}

// A name that is there is found as itself, without listing its folder: a
// name holding '?' is not taken for a pattern that a neighbour matches, and
// a folder the user may search but not list holds its files.
TEST(Files, SearchFindsANameThatIsThereAsItself) {
  testsupport::write_file("exact/d1r", "");
  const std::string pattern_like = in_home("exact/d?r");
  std::filesystem::create_directory(pattern_like);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern_like.c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "d?r");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(FindNextFileA(search, &data));
  FindClose(search);

  const testsupport::OtherUserFolder shared;
  if (const std::string lacking = testsupport::missing_for_other_user(shared.path()); !lacking.empty())
    GTEST_SKIP() << lacking << " (a folder hides nothing from root)";
  const std::string listless = shared.path() + "/listless";
  ASSERT_EQ(mkdir(listless.c_str(), 0711), 0);
  ASSERT_EQ(chmod(listless.c_str(), 0711), 0);  // whatever the umask
  std::ofstream(listless + "/in.gaml") << "";
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(testsupport::kOtherUser) != 0 || setuid(testsupport::kOtherUser) != 0) _exit(2);
    HANDLE found = FindFirstFileA((listless + "/in.gaml").c_str(), &data);
    _exit(found != INVALID_HANDLE_VALUE && std::strcmp(data.cFileName, "in.gaml") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the user's search ended with " << testsupport::ending(status) << " (2: it could not become the user)";
}

TEST(Files, TemporaryFilesAreCreatedWithUniqueNames) {
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(folder[length - 1], '/');
  char first[MAX_PATH], second[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(folder, "Testing", 0, first), 0u);
  ASSERT_NE(GetTempFileNameA(folder, "Testing", 0, second), 0u);
  EXPECT_STRNE(first, second);
  EXPECT_TRUE(testsupport::file_exists(first));
  EXPECT_NE(std::strstr(first, "/Tes"), nullptr);
  EXPECT_EQ(std::strstr(first, "Test"), nullptr);  // the prefix is cut to three characters
  char named[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA("C:\\tmp", "~tv", 0x1A2B, named), 0x1A2Bu);
  EXPECT_STREQ(named, "C:\\tmp\\~tv1A2B.TMP");
  EXPECT_FALSE(testsupport::file_exists(platform::native_path(named)));
  char small[4];
  EXPECT_GT(GetTempPathA(sizeof small, small), sizeof small);
}

// A file made in place of another: the writer gets a path with the
// target's own name, in a new folder beside the target, and the file there
// replaces the target only when the writer succeeds; the folder goes
// either way, and a target in no folder that exists is never written.
TEST(Files, AFileMadeInPlaceOfAnotherReplacesItOnlyWhenWhole) {
  const std::string folder = in_home("out");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string target = folder + "/group.spg";
  testsupport::write_file("out/group.spg", "old");
  std::string seen, staging;
  auto writer = [&](bool succeeds) {
    return [&seen, &staging, succeeds](const char* path) {
      seen = path;
      staging = std::filesystem::canonical(std::filesystem::path(seen).parent_path());
      std::ofstream(seen) << "new";
      return succeeds;
    };
  };
  EXPECT_FALSE(platform::write_in_place_of(target.c_str(), "~xyz", writer(false)));
  EXPECT_EQ(testsupport::read_file(target), "old");
  EXPECT_EQ(seen.substr(seen.rfind('/')), "/group.spg");
  EXPECT_EQ(staging.substr(0, staging.rfind('/') + 4), std::filesystem::canonical(folder).string() + "/~xy");
  EXPECT_LT(seen.size(), target.size() + 8);  // the folder beside the target is named the shorter way
  EXPECT_FALSE(std::filesystem::exists(staging));

  EXPECT_TRUE(platform::write_in_place_of(target.c_str(), "~xyz", writer(true)));
  EXPECT_EQ(testsupport::read_file(target), "new");
  EXPECT_FALSE(std::filesystem::exists(staging));
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "/*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, "group.spg");
  EXPECT_FALSE(FindNextFileA(search, &found));
  FindClose(search);

  seen.clear();
  EXPECT_FALSE(platform::write_in_place_of((folder + "/none/x.spa").c_str(), "~xyz", writer(true)));
  EXPECT_TRUE(seen.empty());
}

// A target whose path fits in MAX_PATH is written although its staged copy
// lies one folder deeper: the writer's path is no longer than the target's.
TEST(Files, AFileMadeInPlaceOfAnotherAtTheLongestPathIsWritten) {
  const std::string folder = in_home(std::string(150, 'f'));
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string target = folder + "/" + std::string(MAX_PATH - 2 - folder.size() - 4, 'n') + ".spa";
  ASSERT_EQ(target.size(), MAX_PATH - 1);
  size_t handed = 0;
  EXPECT_TRUE(platform::write_in_place_of(target.c_str(), "~gk", [&](const char* path) {
    handed = std::strlen(path);
    std::ofstream(path) << "new";
    return true;
  }));
  EXPECT_LE(handed, target.size());
  EXPECT_EQ(testsupport::read_file(target), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

struct TargetKind {
  const char* what;
  std::function<void(const std::string& target)> make;  // the target as it stands before
  DWORD refusal;  // the error of a refusal; ERROR_SUCCESS when the file is replaced
};

// What stands at the target decides: a link has the file it names replaced
// and stays; a pipe, a folder, a read-only file or a link to nothing is
// refused before the writer runs; a replaced file keeps its permissions.
TEST(Files, AFileMadeInPlaceOfAnotherReplacesOnlyAWritableRegularFile) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles});
  const std::string folder = in_home("kinds");
  std::filesystem::create_directories(folder);
  auto file_with = [](mode_t mode) {
    return [mode](const std::string& target) {
      std::ofstream(target) << "old";
      chmod(target.c_str(), mode);
    };
  };
  std::vector<TargetKind> kinds = {
      {"file", file_with(0644), ERROR_SUCCESS},
      {"private file", file_with(0600), ERROR_SUCCESS},
      {"read-only file", file_with(0444), ERROR_ACCESS_DENIED},
      {"pipe", [](const std::string& target) { mkfifo(target.c_str(), 0644); }, ERROR_ACCESS_DENIED},
      {"folder", [](const std::string& target) { std::filesystem::create_directory(target); }, ERROR_ACCESS_DENIED},
      {"link to nothing", [](const std::string& target) { std::filesystem::create_symlink("none.spa", target); },
       ERROR_FILE_NOT_FOUND},
      {"loop of links", [](const std::string& target) { std::filesystem::create_symlink(target, target); },
       ERROR_CANT_RESOLVE_FILENAME},
      // Not even root writes an immutable file.
      {"immutable file",
       [](const std::string& target) {
         std::ofstream(target) << "old";
         ASSERT_TRUE(testsupport::set_immutable(target, true));
       },
       ERROR_WRITE_PROTECT},
  };
  if (!lacking.empty()) kinds.pop_back();  // the immutable file
  for (const TargetKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::string target = folder + "/" + kind.what + ".spa";
    ASSERT_NO_FATAL_FAILURE(kind.make(target));
    struct stat before;
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    bool called = false;
    const bool written = platform::write_in_place_of(target.c_str(), "~gk", [&](const char* path) {
      called = true;
      std::ofstream(path) << "new";
      return true;
    });
    const bool replaced = kind.refusal == ERROR_SUCCESS;
    EXPECT_EQ(written, replaced);
    EXPECT_EQ(called, replaced);
    struct stat after;
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!replaced) {
      EXPECT_EQ(GetLastError(), kind.refusal);
    }
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(testsupport::read_file(target), replaced ? "new" : "old");
    }
    EXPECT_EQ(platform::replacement_refusal(target.c_str()), kind.refusal);
  }
  testsupport::set_immutable(folder + "/immutable file.spa", false);
  // A link stays a link; the file it names is the one replaced.
  std::ofstream(folder + "/named.spa") << "old";
  chmod((folder + "/named.spa").c_str(), 0600);
  std::filesystem::create_symlink("named.spa", folder + "/link.spa");
  EXPECT_TRUE(platform::write_in_place_of((folder + "/link.spa").c_str(), "~gk", [](const char* path) {
    std::ofstream(path) << "new";
    return true;
  }));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.spa"));
  EXPECT_EQ(testsupport::read_file(folder + "/named.spa"), "new");
  EXPECT_EQ(std::filesystem::status(folder + "/named.spa").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            static_cast<long>(kinds.size() + 2));  // no staging folder stayed
  if (!lacking.empty()) GTEST_SKIP() << "the immutable file " << lacking;
}

// A POSIX access list as the system.posix_acl_* attributes hold it: a
// version word, then per entry a 2-byte tag, 2-byte permissions and a
// 4-byte id.
struct AclEntry {
  uint16_t tag;  // 1 owner, 2 a user, 4 the group, 8 a group, 0x10 the mask, 0x20 others
  uint16_t permissions;
  uint32_t id;
};

std::string acl(const std::vector<AclEntry>& entries) {
  std::string bytes(4 + 8 * entries.size(), '\0');
  const uint32_t version = 2;
  std::memcpy(bytes.data(), &version, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(bytes.data() + 4 + 8 * i, &entries[i].tag, 2);
    std::memcpy(bytes.data() + 6 + 8 * i, &entries[i].permissions, 2);
    std::memcpy(bytes.data() + 8 + 8 * i, &entries[i].id, 4);
  }
  return bytes;
}

std::string attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? std::string() : std::string(value, static_cast<size_t>(length));
}

bool write_new(const char* path) {
  std::ofstream(path) << "new";
  return true;
}

// A replaced file keeps what it had besides its bytes: another user's owner
// and group (which root gives it), its permissions, its access list (here
// u:daemon:rw, group r, mask rw, which its mode bits alone would hand the
// group) and its other extended attributes; and a file without an access
// list does not take one from its folder's default list.
TEST(Files, AFileMadeInPlaceOfAnotherKeepsItsOwnerAccessListAndAttributes) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  const std::string folder = in_home("kept");
  std::filesystem::create_directories(folder);
  const std::string target = folder + "/owned.spa";
  std::ofstream(target) << "old";
  const std::string list = acl({{1, 6, 0xFFFFFFFF}, {2, 6, 1}, {4, 4, 0xFFFFFFFF}, {0x10, 6, 0xFFFFFFFF},
                                {0x20, 0, 0xFFFFFFFF}});
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(setxattr(target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0)
      << "needs access lists where the tests run";
  ASSERT_EQ(setxattr(target.c_str(), "user.note", "kept", 4, 0), 0) << "needs user attributes where the tests run";
  struct stat before;
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  ASSERT_TRUE(platform::write_in_place_of(target.c_str(), "~gk", write_new));
  struct stat after;
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(testsupport::read_file(target), "new");
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(attribute(target, "system.posix_acl_access"), list);
  EXPECT_EQ(attribute(target, "user.note"), "kept");

  const std::string plain = folder + "/plain.spa";
  std::ofstream(plain) << "old";
  chmod(plain.c_str(), 0600);
  const std::string open_to_all = acl({{1, 7, 0xFFFFFFFF}, {4, 7, 0xFFFFFFFF}, {0x20, 7, 0xFFFFFFFF}});
  ASSERT_EQ(setxattr(folder.c_str(), "system.posix_acl_default", open_to_all.data(), open_to_all.size(), 0), 0);
  ASSERT_TRUE(platform::write_in_place_of(plain.c_str(), "~gk", write_new));
  EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "");
  EXPECT_EQ(std::filesystem::status(plain).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

struct UsersFile {
  const char* what;
  uid_t owner;  // of the file, in a folder of the other user's
  gid_t group;
  mode_t mode;
  DWORD refusal;  // ERROR_SUCCESS when the user's save replaces it
};

// Run as another user (nobody), in a folder of that user's: root's file
// that the user may not write is refused as read-only, and one the user may
// write but could not give back to root is refused too; either stays root's
// and as it was. The user's own file in root's group, which the user is not
// in, is replaced where neither that group nor others have rights in it, the
// new file taking the user's group, and refused where the group has rights
// or where others have, which the group's members would then gain.
TEST(Files, AFileIsTakenOverOnlyWhereNoOneGainsOrLosesAccess) {
  const std::vector<UsersFile> files = {
      {"read-only to the user", 0, 0, 0644, ERROR_ACCESS_DENIED},
      {"writable by the user", 0, 0, 0666, ERROR_INVALID_OWNER},
      {"the user's, in a group without rights", 65534, 0, 0600, ERROR_SUCCESS},
      {"the user's, in a group that may read it", 65534, 0, 0640, ERROR_INVALID_PRIMARY_GROUP},
      {"the user's, in a group without rights, that others may read", 65534, 0, 0604, ERROR_INVALID_PRIMARY_GROUP},
  };
  const testsupport::OtherUserFolder shared;
  std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
  if (lacking.empty()) lacking = testsupport::missing_for_other_user(shared.path());
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  const std::string folder = shared.path() + "/nobody";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  for (const UsersFile& file : files) {
    SCOPED_TRACE(file.what);
    const std::string target = folder + "/" + file.what + ".spa";
    std::ofstream(target) << "old";
    chmod(target.c_str(), file.mode);
    ASSERT_EQ(chown(target.c_str(), file.owner, file.group), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
        _exit(2);
      const bool written = platform::write_in_place_of(target.c_str(), "~gk", write_new);
      const bool refused = !written && GetLastError() == file.refusal;
      _exit(platform::replacement_refusal(target.c_str()) == file.refusal && (written || refused) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the user's save ended with " << testsupport::ending(status) << " (2: it could not become the user)";
    const bool replaced = file.refusal == ERROR_SUCCESS;
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, file.owner);
    EXPECT_EQ(after.st_gid, replaced ? 65534u : file.group);
    EXPECT_EQ(after.st_mode & 07777, file.mode);
    EXPECT_EQ(testsupport::read_file(target), replaced ? "new" : "old");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            static_cast<long>(files.size()));
}

// A save in place of the target is refused with `error` before its writer
// is called, and the host's check gets the same answer.
void expect_refused_before_writing(const std::string& target, DWORD error) {
  EXPECT_EQ(platform::replacement_refusal(target.c_str()), error);
  bool called = false;
  EXPECT_FALSE(platform::write_in_place_of(target.c_str(), "~gk", [&](const char* path) {
    called = true;
    return write_new(path);
  }));
  EXPECT_EQ(GetLastError(), error);
  EXPECT_FALSE(called);
}

// An append-only file may only grow: no file takes its place, so the save
// is refused before anything is written, and the file stays.
TEST(Files, AnAppendOnlyFileIsRefusedBeforeAnythingIsWritten) {
  const std::string target = testsupport::write_file("append-only/log.spa", "old");
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles}); !lacking.empty())
    GTEST_SKIP() << lacking;
  ASSERT_TRUE(testsupport::set_append_only(target, true));
  expect_refused_before_writing(target, ERROR_CANT_ACCESS_FILE);
  testsupport::set_append_only(target, false);
  EXPECT_EQ(testsupport::read_file(target), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testsupport::home() + "/append-only"),
                          std::filesystem::directory_iterator()),
            1);
}

// Nothing can be removed from an append-only folder, nor renamed over what
// is in it: neither a file in it nor a new one is saved, and nothing is
// made there, so that no staging folder stays behind.
TEST(Files, NothingIsMadeInAnAppendOnlyFolder) {
  const std::string folder = testsupport::home() + "/append-only-folder";
  const std::string existing = testsupport::write_file("append-only-folder/log.spa", "old");
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles}); !lacking.empty())
    GTEST_SKIP() << lacking;
  ASSERT_TRUE(testsupport::set_append_only(folder, true));
  for (const std::string& target : {existing, folder + "/new.spa"}) {
    SCOPED_TRACE(target);
    expect_refused_before_writing(target, ERROR_APPEND_ONLY_FOLDER);
  }
  testsupport::set_append_only(folder, false);
  EXPECT_EQ(testsupport::read_file(existing), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// The folder a step of a save makes append-only, once the output is in place.
std::string g_made_append_only;
void make_append_only_once_renamed(platform::FileStep step, const char*) {
  if (step == platform::FileStep::renamed) testsupport::set_append_only(g_made_append_only, true);
}

// A staging folder that cannot be removed once the output is in place (its
// folder was made append-only meanwhile) is named, with why.
TEST(Files, AStagingFolderThatCannotBeRemovedIsNamed) {
  const std::string target = testsupport::write_file("turned-append-only/out.spa", "old");
  const std::string folder = testsupport::home() + "/turned-append-only";
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles}); !lacking.empty())
    GTEST_SKIP() << lacking;
  g_made_append_only = folder;
  platform::call_report().start_call();
  platform::watch_file_steps(make_append_only_once_renamed);
  EXPECT_TRUE(platform::write_in_place_of(target.c_str(), "~gk", write_new));
  platform::watch_file_steps(nullptr);
  testsupport::set_append_only(folder, false);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != "out.spa") left.push_back(entry.path());
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(platform::call_report().left_behind, left.front() + ": " + std::strerror(EPERM));
  EXPECT_EQ(testsupport::read_file(target), "new");
}

struct PlantedLink {
  const char* what;
  mode_t folder_mode;
  uid_t folder_owner;
  uid_t link_owner;
  bool followed;  // by the sticky rule, as the input is; an output only through the user's own
};

// An id that no account has.
constexpr uid_t kNoAccount = 2000000000;

// Anyone may make a link in a sticky folder that others may write (/tmp):
// a link there that is neither the user's nor the folder owner's is not
// followed, as the kernel has it where fs.protected_symlinks is set, whatever
// the setting, be it the input itself or a link the user's own link leads
// to. As an output's name, or where the user's link there leads, another
// user's link is not followed in any folder. The refusal names that link,
// its owner and the rule, and the user's file it leads to keeps its bytes.
TEST(Files, ALinkInAStickyFolderOthersMayWriteIsFollowedOnlyWhereTheUserOrTheFolderOwnerMadeIt) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  ASSERT_EQ(getpwuid(kNoAccount), nullptr) << "an account has uid " << kNoAccount << " here";
  const uid_t me = geteuid(), other = testsupport::kOtherUser;
  const passwd* other_account = getpwuid(other);
  const std::string other_name = other_account != nullptr ? other_account->pw_name : "uid " + std::to_string(other);
  const std::vector<PlantedLink> links = {
      {"another user's, in a sticky folder others may write", 01777, me, other, false},
      {"of an id without an account, in a sticky folder others may write", 01777, me, kNoAccount, false},
      {"the user's own, in another user's sticky folder others may write", 01777, other, me, true},
      {"the folder owner's, in a sticky folder others may write", 01777, other, other, true},
      {"another user's, in a folder others may write that is not sticky", 0777, me, other, true},
      {"another user's, in a sticky folder only its group may write", 01775, me, other, true},
  };
  const std::string own = in_home("planted/own");
  std::filesystem::create_directories(own);
  int number = 0;
  for (const PlantedLink& link : links) {
    const std::string folder = in_home("planted/" + std::to_string(++number));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), link.folder_mode), 0);
    ASSERT_EQ(chown(folder.c_str(), link.folder_owner, static_cast<gid_t>(-1)), 0);
    const std::string thesis = own + "/thesis" + std::to_string(number) + ".spa";
    const std::string planted = folder + "/result.spa", hop = own + "/hop" + std::to_string(number) + ".spa";
    std::filesystem::create_symlink(thesis, planted);
    ASSERT_EQ(lchown(planted.c_str(), link.link_owner, static_cast<gid_t>(-1)), 0);
    std::filesystem::create_symlink(planted, hop);
    for (const std::string& target : {planted, hop}) {
      SCOPED_TRACE(std::string(link.what) + (target == hop ? ", reached through the user's own link" : ""));
      std::ofstream(thesis) << "thesis";
      chmod(thesis.c_str(), 0600);
      platform::call_report().start_call();
      const platform::HeldName input(target.c_str());
      EXPECT_EQ(input.error(), link.followed ? ERROR_SUCCESS : ERROR_SYMLINK_CLASS_DISABLED);
      const bool written = link.link_owner == me;
      EXPECT_EQ(platform::replacement_refusal(target.c_str()), written ? ERROR_SUCCESS : ERROR_SYMLINK_CLASS_DISABLED);
      EXPECT_EQ(platform::linked_path(target.c_str()), written ? thesis : "");
      EXPECT_EQ(platform::write_in_place_of(target.c_str(), "~gk", write_new), written);
      if (!written) {
        EXPECT_EQ(GetLastError(), ERROR_SYMLINK_CLASS_DISABLED);
        EXPECT_EQ(platform::call_report().unfollowed_link, planted);
        EXPECT_EQ(platform::call_report().unfollowed_link_owner,
                  link.link_owner == kNoAccount ? "uid 2000000000" : other_name);
        EXPECT_EQ(platform::call_report().unfollowed_link_at_last_name, link.followed);
      }
      EXPECT_EQ(testsupport::read_file(thesis), written ? "new" : "thesis");
      EXPECT_TRUE(std::filesystem::is_symlink(planted));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    }
  }
}

// A link on the way, not at the end, is judged as a link at the end is:
// another user's link in a sticky folder others may write, to a private
// folder of the user's, is not followed, whether a file there is replaced,
// judged, held or gone up from through it, and the user's file keeps its
// bytes; the user's own link there leads on.
TEST(Files, ALinkOnTheWayIsJudgedAsALinkAtTheEnd) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  const std::string own = in_home("way/own"), sticky = in_home("way/sticky");
  std::filesystem::create_directories(own);
  ASSERT_EQ(chmod(own.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string thesis = own + "/thesis.spa";
  const struct {
    const char* what;
    uid_t owner;
    bool followed;
  } links[] = {{"another user's", testsupport::kOtherUser, false}, {"the user's own", geteuid(), true}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.what);
    const std::string planted = sticky + "/dir" + std::to_string(link.owner);
    std::filesystem::create_directory_symlink(own, planted);
    ASSERT_EQ(lchown(planted.c_str(), link.owner, static_cast<gid_t>(-1)), 0);
    const std::string target = planted + "/thesis.spa";
    std::ofstream(thesis) << "thesis";
    platform::call_report().start_call();
    EXPECT_EQ(platform::replacement_refusal(target.c_str()),
              link.followed ? ERROR_SUCCESS : ERROR_SYMLINK_CLASS_DISABLED);
    EXPECT_EQ(platform::call_report().unfollowed_link, link.followed ? "" : planted);
    const platform::HeldName held(target.c_str());
    EXPECT_EQ(held.error(), link.followed ? ERROR_SUCCESS : ERROR_SYMLINK_CLASS_DISABLED);
    EXPECT_EQ(held.name().empty(), !link.followed);
    EXPECT_EQ(platform::write_in_place_of(target.c_str(), "~gk", write_new), link.followed);
    EXPECT_EQ(testsupport::read_file(thesis), link.followed ? "new" : "thesis");
    // ".." after the link goes up from where it leads only where it is followed.
    char full[MAX_PATH];
    ASSERT_GT(GetFullPathNameA((planted + "/../up.spa").c_str(), MAX_PATH, full, nullptr), 0u);
    EXPECT_EQ(std::string(full), link.followed ? std::filesystem::canonical(in_home("way")).string() + "/up.spa"
                                               : planted + "/../up.spa");
  }
}

// A save finds the target's folder once, by the walk of its path, and
// makes, moves and removes everything there through that folder's
// descriptor: a folder put under the folder's name while the output is
// written gets nothing, and the output lands in the folder first found.
TEST(Files, ASaveLandsInTheFolderItFoundWhateverItsNameComesToName) {
  const std::string folder = in_home("found/here"), moved = in_home("found/moved");
  std::filesystem::create_directories(folder);
  const bool written = platform::write_in_place_of((folder + "/out.spa").c_str(), "~gk", [&](const char* path) {
    return std::rename(folder.c_str(), moved.c_str()) == 0 && mkdir(folder.c_str(), 0700) == 0 && write_new(path);
  });
  EXPECT_TRUE(written);
  EXPECT_EQ(testsupport::read_file(moved + "/out.spa"), "new");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(moved), std::filesystem::directory_iterator()), 1);
}

// A new file gets what the umask leaves of 0666, as from cp or an editor,
// so that where the umask lets a group write, the group may replace it.
TEST(Files, ANewFileTakesWhatTheUmaskLeavesOfReadAndWriteForAll) {
  for (const mode_t mask : {mode_t{002}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    const std::string target = in_home("umask-" + std::to_string(mask) + ".spa");
    const mode_t before = umask(mask);
    const bool written = platform::write_in_place_of(target.c_str(), "~gk", [](const char* path) {
      HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      return file != INVALID_HANDLE_VALUE && CloseHandle(file);
    });
    umask(before);
    ASSERT_TRUE(written);
    struct stat made;
    ASSERT_EQ(stat(target.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0666 & ~mask);
  }
}

// The steps a watch saw, in order, with their paths.
std::vector<std::pair<platform::FileStep, std::string>> g_steps_seen;
void record_step(platform::FileStep step, const char* path) { g_steps_seen.emplace_back(step, path); }

// Where the step on `path` was seen first; -1 when it was not.
long seen_at(platform::FileStep step, const std::string& path) {
  const auto found = std::find(g_steps_seen.begin(), g_steps_seen.end(), std::make_pair(step, path));
  return found == g_steps_seen.end() ? -1 : static_cast<long>(found - g_steps_seen.begin());
}

struct Replacement {
  const char* what;
  // Replaces the file at the path, leaving in `flushed` the path of the file that takes its place.
  std::function<bool(const std::string& target, std::string* flushed)> replace;
};

// A file that takes another's place is sent to the disk before the rename,
// and the folder after it, so that a power loss leaves the old file or the
// whole new one: in a save in place of a file and a file of the store
// replaced whole. A new output, which replaces nothing, is not flushed.
TEST(Files, AReplacedFileIsFlushedBeforeItsRenameAndItsFolderAfter) {
  const std::vector<Replacement> replacements = {
      {"save in place of a file",
       [](const std::string& target, std::string* flushed) {
         return platform::write_in_place_of(target.c_str(), "~gk", [=](const char* path) {
           *flushed = path;
           return write_new(path);
         });
       }},
      {"store file replaced whole",
       [](const std::string& target, std::string* flushed) {
         *flushed = target + ".tmp" + std::to_string(getpid());
         return platform::replace_whole_file(target, "new");
       }},
  };
  const std::string folder = in_home("flushed");
  std::filesystem::create_directories(folder);
  for (const Replacement& replacement : replacements) {
    SCOPED_TRACE(replacement.what);
    const std::string target = folder + "/out.spa";
    std::ofstream(target) << "old";
    std::string flushed;
    g_steps_seen.clear();
    platform::watch_file_steps(record_step);
    const bool replaced = replacement.replace(target, &flushed);
    platform::watch_file_steps(nullptr);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(testsupport::read_file(target), "new");
    const long file_flushed = seen_at(platform::FileStep::flushed, flushed);
    const long renamed = seen_at(platform::FileStep::renamed, target);
    const long folder_flushed = seen_at(platform::FileStep::folder_flushed, folder);
    EXPECT_GE(file_flushed, 0);
    EXPECT_LT(file_flushed, renamed);
    EXPECT_LT(renamed, folder_flushed);
  }
  g_steps_seen.clear();
  platform::watch_file_steps(record_step);
  std::string flushed;
  EXPECT_TRUE(replacements[0].replace(folder + "/new.spa", &flushed));
  platform::watch_file_steps(nullptr);
  EXPECT_EQ(seen_at(platform::FileStep::flushed, flushed), -1);
  EXPECT_EQ(seen_at(platform::FileStep::folder_flushed, folder), -1);
}

// Every temporary file the platform makes, however many are alive at once
// and whether or not a save is under way, goes when a stop ends the
// process before it is deleted; a file it did not make as a temporary one
// stays.
TEST(Files, AStopTakesAwayEveryTemporaryFileNotYetDeleted) {
  const std::string temp = in_home("temporaries/");
  std::filesystem::create_directories(temp);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(stop));
    const pid_t child = fork();
    if (child == 0) {
      const rlimit no_core{0, 0};  // SIGQUIT would dump one
      setrlimit(RLIMIT_CORE, &no_core);
      char made[12][MAX_PATH];
      for (char* name : made) GetTempFileNameA(temp.c_str(), "~tm", 0, name);
      DeleteFileA(made[3]);
      HANDLE kept = CreateFileA((temp + "kept.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      CloseHandle(kept);
      raise(stop);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << status;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
    std::filesystem::remove(temp + "kept.txt");
  }
}

// Without /proc there is no /dev/fd to name the target's folder by: the save
// names it by its own path. Run in a child with a mount namespace of its own
// and an empty /proc.
TEST(Files, AFileMadeInPlaceOfAnotherIsWrittenWithoutProc) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kMountNamespace});
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  // Where others may rename what the folder holds, its staging folder could
  // be swapped between its making and its use, and only /dev/fd names
  // would lead into it whatever: the save is refused there. An access
  // list counts as the store's rule counts it: an entry that may write
  // where the list's mask lets it.
  const std::string lacking_lists = testsupport::lacking_access_lists();
  using testsupport::AclLine;
  const std::vector<AclLine> other_user_reads = {{testsupport::kAclOwner, 7}, {testsupport::kAclUser, 7, 65534},
                                                 {testsupport::kAclOwningGroup, 0}, {testsupport::kAclMask, 5},
                                                 {testsupport::kAclOthers, 0}};
  std::vector<AclLine> other_user_writes = other_user_reads;
  other_user_writes[3].permissions = 7;
  const struct {
    mode_t mode;
    std::vector<AclLine> list;
    bool others_may_rename;
  } cases[] = {{0700, {}, false}, {01777, {}, false}, {0777, {}, true},
               {0700, other_user_writes, true}, {0700, other_user_reads, false}};
  for (const auto& [mode, list, others_may_rename] : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << mode << " with " << list.size() << " lines of access list");
    if (!list.empty() && !lacking_lists.empty()) continue;
    const std::string folder = in_home("without-proc");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    if (!list.empty()) {
      ASSERT_TRUE(testsupport::set_access_list(folder, list));
    }
    const std::string target = folder + "/out.spa";
    std::ofstream(target) << "old";
    const pid_t child = fork();
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        _exit(2);
      }
      const bool written = platform::write_in_place_of(target.c_str(), "~gk", write_new);
      _exit(written ? 0 : GetLastError() == ERROR_NOT_SUPPORTED ? 3 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (others_may_rename ? 3 : 0))
        << "the save ended with " << testsupport::ending(status)
        << " (2: /proc could not be emptied, 3: refused as not supported)";
    EXPECT_EQ(testsupport::read_file(target), others_may_rename ? "old" : "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
  }
  if (!lacking_lists.empty()) GTEST_SKIP() << lacking_lists << " (the cases without one passed)";
}

// A writer that finds no room without a failed write (it measured the free
// space first) fails the save for want of room, whatever it did after.
TEST(Files, AFileMadeInPlaceOfAnotherFailsForWantOfRoomThatItsWriterFound) {
  const std::string target = testsupport::write_file("measured/out.spa", "old");
  EXPECT_FALSE(platform::write_in_place_of(target.c_str(), "~gk", [](const char* path) {
    std::ofstream(path) << "part";
    platform::set_disk_full();
    DeleteFileA(path);
    SetLastError(ERROR_INVALID_PARAMETER);  // a clean-up after
    return false;
  }));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(testsupport::read_file(target), "old");
}

struct SaveEnding {
  const char* what;
  int signal;            // the signal the save meets
  bool ends_the_process;  // false: the save fails and the process goes on
};

// A save in a child process that meets `ending` while its file is half
// written: a stop ends the process and leaves the target and no staging
// folder; the file-size limit fails the write for want of room and the
// process goes on.
TEST(Files, ASaveStoppedOrOutOfRoomLeavesTheTargetAsItWas) {
  const std::vector<SaveEnding> endings = {
      {"interrupt", SIGINT, true},
      {"terminate", SIGTERM, true},
      {"hang-up", SIGHUP, true},
      {"quit", SIGQUIT, true},
      {"file-size limit", SIGXFSZ, false},
  };
  for (const SaveEnding& ending : endings) {
    SCOPED_TRACE(ending.what);
    const std::string folder = in_home(std::string("stopped-") + std::to_string(ending.signal));
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/out.spa";
    std::ofstream(target) << "old";
    const pid_t child = fork();
    if (child == 0) {
      if (ending.signal == SIGXFSZ) {
        rlimit capped{64, 64};
        setrlimit(RLIMIT_FSIZE, &capped);
      }
      const rlimit no_core{0, 0};  // SIGQUIT would dump one
      setrlimit(RLIMIT_CORE, &no_core);
      const bool written = platform::write_in_place_of(target.c_str(), "~gk", [&](const char* path) {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const std::string half(100, 'n');
        DWORD put = 0;
        const bool wrote = WriteFile(file, half.data(), static_cast<DWORD>(half.size()), &put, nullptr);
        // A temporary file, as a group's GAML export makes its copy of the group.
        char temporary[MAX_PATH], copy[MAX_PATH];
        GetTempPathA(sizeof temporary, temporary);
        if (ending.signal != SIGXFSZ && GetTempFileNameA(temporary, "~tv", 0, copy) != 0) raise(ending.signal);
        CloseHandle(file);
        return wrote;
      });
      _exit(!written && GetLastError() == ERROR_DISK_FULL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (ending.ends_the_process) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(testsupport::read_file(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(std::filesystem::is_empty(platform::home_subfolder("temp")));
  }
}

struct FullPathCase {
  const char* input;
  const char* expected;
};

class FullPathNames : public testing::TestWithParam<FullPathCase> {};

TEST_P(FullPathNames, FoldDotsWithoutTouchingTheDisk) {
  char full[MAX_PATH];
  char* file_part = nullptr;
  const DWORD length = GetFullPathNameA(GetParam().input, MAX_PATH, full, &file_part);
  EXPECT_EQ(std::string(full), GetParam().expected);
  EXPECT_EQ(length, std::strlen(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, FullPathNames,
                         testing::Values(FullPathCase{"C:\\a\\..\\b\\.\\c.spa", "C:\\b\\c.spa"},
                                         FullPathCase{"C:\\a\\b\\", "C:\\a\\b\\"},
                                         FullPathCase{"C:\\..", "C:\\"}));

TEST(Files, FullPathNameOfARelativePathAndATooSmallBuffer) {
  char full[MAX_PATH];
  char* file_part = nullptr;
  ASSERT_GT(GetFullPathNameA("name.spa", MAX_PATH, full, &file_part), 0u);
  EXPECT_EQ(full[0], '/');
  EXPECT_STREQ(file_part, "name.spa");
  char small[4];
  EXPECT_EQ(GetFullPathNameA("C:\\abc\\def", sizeof small, small, nullptr), 11u);  // size needed with the NUL
}

// A POSIX path means what the kernel makes of it: ".." goes up from where
// a link leads, and where the kernel cannot go up (a missing folder, a file
// taken for one) the path stays as written, so that using it fails as it
// would rather than naming another file.
TEST(Files, FullPathNameOfAPosixPathGoesUpAsTheKernelDoes) {
  const std::string folder = in_home("up");
  std::filesystem::create_directories(folder + "/a/b");
  std::filesystem::create_directory_symlink("a/b", folder + "/L");
  testsupport::write_file("up/a/file.spa", "");
  const std::string real = std::filesystem::canonical(folder).string();
  const std::vector<FullPathCase> cases = {
      {"/L/../out.spa", "/a/out.spa"},
      {"/L/..", "/a"},
      {"/L/../", "/a/"},
      {"/a/../L/./../b/x.spa", "/a/b/x.spa"},
      {"/L/x.spa", nullptr},
      {"/missing/../x.spa", nullptr},
      {"/a/file.spa/../x.spa", nullptr},
  };
  for (const FullPathCase& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string expected = c.expected != nullptr ? real + c.expected : folder + c.input;
    char full[MAX_PATH];
    EXPECT_EQ(GetFullPathNameA((folder + c.input).c_str(), MAX_PATH, full, nullptr), expected.size());
    EXPECT_EQ(full, expected);
  }
  char full[MAX_PATH];
  EXPECT_EQ(GetFullPathNameA("/..", MAX_PATH, full, nullptr), 1u);
  EXPECT_STREQ(full, "/");
  EXPECT_EQ(GetFullPathNameA("/:x.spa", MAX_PATH, full, nullptr), 7u);  // no drive
  EXPECT_STREQ(full, "/:x.spa");
}

// A name through a held descriptor reads the file whatever its own name
// holds, and names nothing where nothing is.
TEST(Files, AHeldNameNamesTheFileItself) {
  const std::string colon = testsupport::write_file("held/12:30.gaml", "content");
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "needs /proc, for the names of descriptors";
  const platform::HeldName held(colon.c_str());
  ASSERT_FALSE(held.name().empty());
  EXPECT_EQ(held.name().find(':'), std::string::npos);
  EXPECT_EQ(testsupport::read_file(held.name()), "content");
  EXPECT_TRUE(platform::HeldName(in_home("held/none").c_str()).name().empty());
}

// A handle says which file it has open: for a link, the file it leads to.
TEST(Files, AHandleNamesTheFileItHasOpenWithLinksResolved) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "needs /proc, for the names of descriptors";
  const std::string target = testsupport::write_file("final/target.spa", "");
  std::filesystem::create_symlink(target, in_home("final/link.spa"));
  HANDLE file = open_for(in_home("final/link.spa"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char final_path[MAX_PATH];
  const std::string real = std::filesystem::canonical(target);
  EXPECT_EQ(GetFinalPathNameByHandleA(file, final_path, sizeof final_path, 0), real.size());
  EXPECT_EQ(final_path, real);
  CloseHandle(file);
}

TEST(Files, DiskSpaceIsMeasured) {
  uint64_t free_bytes = 0, total = 0, total_free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA(testsupport::home().c_str(), &free_bytes, &total, &total_free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_bytes, total);
  EXPECT_FALSE(GetDiskFreeSpaceExA(in_home("no/such/folder").c_str(), &free_bytes, nullptr, nullptr));
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA(testsupport::home().c_str(), &sectors, &bytes, &free_clusters, &clusters));
  EXPECT_EQ(static_cast<uint64_t>(sectors) * bytes, 4096u);
}

TEST(Files, AFreeSpaceLimitCapsWhatEveryVolumeReports) {
  const std::string home = testsupport::home();
  uint64_t real_free = 0, real_total = 0, real_total_free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA(home.c_str(), &real_free, &real_total, &real_total_free));
  ASSERT_GT(real_free, 3u * 4096);

  platform::set_free_space_limit(3 * 4096 + 100);
  uint64_t free_bytes = 0, total = 0, total_free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA(home.c_str(), &free_bytes, &total, &total_free));
  EXPECT_EQ(free_bytes, 3u * 4096 + 100);
  EXPECT_EQ(total_free, 3u * 4096 + 100);
  EXPECT_EQ(total, real_total);  // only the free space is played
  ASSERT_TRUE(GetDiskFreeSpaceExA("/", &free_bytes, nullptr, nullptr));
  EXPECT_EQ(free_bytes, 3u * 4096 + 100);
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA(home.c_str(), &sectors, &bytes, &free_clusters, &clusters));
  EXPECT_EQ(free_clusters, 3u);

  // A limit above the real free space changes nothing.
  platform::set_free_space_limit(UINT64_MAX);
  ASSERT_TRUE(GetDiskFreeSpaceExA(home.c_str(), &free_bytes, nullptr, nullptr));
  EXPECT_LE(free_bytes, real_total);
  EXPECT_GT(free_bytes, 3u * 4096 + 100);

  platform::set_free_space_limit(std::nullopt);
  ASSERT_TRUE(GetDiskFreeSpaceExA(home.c_str(), &free_bytes, nullptr, nullptr));
  EXPECT_GT(free_bytes, 3u * 4096 + 100);
}

TEST(Files, ShortPathOfAnExistingFileIsThePathItself) {
  testsupport::write_file("drive_c/Long Folder Name/Report.txt", "");
  char short_path[MAX_PATH];
  const char* path = "C:\\Long Folder Name\\Report.txt";
  EXPECT_EQ(GetShortPathNameA(path, short_path, sizeof short_path), std::strlen(path));
  EXPECT_STREQ(short_path, path);
  char small[8];
  EXPECT_EQ(GetShortPathNameA(path, small, sizeof small), std::strlen(path) + 1);
  EXPECT_EQ(GetShortPathNameA("C:\\missing.txt", short_path, sizeof short_path), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, CurrentDirectoryInsideADriveIsShownAsTheDrivesPath) {
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
  testsupport::write_file("drive_d/work/a.spa", "a");
  char current[MAX_PATH];
  ASSERT_TRUE(SetCurrentDirectoryA("D:\\work"));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof current, current), 7u);
  EXPECT_STREQ(current, "D:\\work");
  EXPECT_EQ(GetFileAttributesA("a.spa"), FILE_ATTRIBUTE_NORMAL);  // relative paths follow it
  ASSERT_TRUE(SetCurrentDirectoryA("d:"));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof current, current), 3u);
  EXPECT_STREQ(current, "D:\\");
  char small[3];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), 4u);
  ASSERT_TRUE(SetCurrentDirectoryA(saved));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof current, current), std::strlen(saved));
  EXPECT_STREQ(current, saved);  // outside the drives the POSIX path
  EXPECT_FALSE(SetCurrentDirectoryA("D:\\missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, WindowsDirectoryIsTheHomesWindowsFolder) {
  char folder[MAX_PATH];
  const std::string expected = in_home("windows");
  EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof folder), expected.size());
  EXPECT_EQ(folder, expected);
  char small[4];
  EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), expected.size() + 1);
}

TEST(Files, SixteenBitCallsWorkOverHandles) {
  const std::string path = in_home("old.bin");
  HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_hwrite(file, "abcdef", 6), 6);
  EXPECT_EQ(_llseek(file, 2, FILE_BEGIN), 2);
  char got[4] = {};
  EXPECT_EQ(_hread(file, got, 3), 3);
  EXPECT_STREQ(got, "cde");
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_EQ(_lclose(file), HFILE_ERROR);
  file = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "x", 1), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(_lopen(path.c_str(), OF_READWRITE), HFILE_ERROR);  // denied by the first handle's share
  _lclose(file);
  EXPECT_EQ(_lopen(in_home("missing.bin").c_str(), OF_READ), HFILE_ERROR);
}

}  // namespace
