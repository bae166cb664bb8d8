/*
 * Tests the registry calls from platform/registry.h against hive files under the test home. The
 * cases cover value types, case-blind names, enumeration order, key deletion, access rights, stale
 * handles, the hive's text format and writes that survive failure, interruption or another
 * process. Every test uses the Registry fixture, which removes the three hive files and drops the
 * in-memory cache before and after each test, and closes each handle its create and open helpers
 * recorded. Dropping the cache between a write and a read makes the read come from the hive file
 * instead of memory.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/file_steps.h"
#include "support/test_home.h"

namespace {

// Key path shared by most tests under HKEY_LOCAL_MACHINE; each escaped backslash separates one key
// level from the next.
constexpr const char* kTalvo = "SOFTWARE\\Corvane Instrument\\Talvo";

// Builds the string with an explicit length so embedded NULs and a missing terminator survive,
// e.g. data "a\0b\0" with size 4 gives four characters, not one.
std::string bytes_of(const BYTE* data, DWORD size) { return std::string(reinterpret_cast<const char*>(data), size); }

class Registry : public testing::Test {
 protected:
  // Each test starts with no hive on disk and nothing cached, so no state carries over from an
  // earlier test.
  void SetUp() override { forget_hives(); }
  // Handles are closed before the hives are forgotten, so no open handle outlives the key data it
  // refers to.
  void TearDown() override {
    for (HKEY key : opened_) RegCloseKey(key);
    forget_hives();
  }

  // Files go first and the cache second; otherwise a cached copy could be written back or read as
  // if the files were still there.
  static void forget_hives() {
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      std::filesystem::remove(platform::registry_hive_file(root));
    platform::registry_drop_cache();
  }

  // Records the handle even when creation fails, so TearDown closes it; the path is streamed into
  // the failure message to show which key failed.
  HKEY create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS) << path;
    opened_.push_back(key);
    return key;
  }

  // Opens an existing key with read access by default and records the handle for TearDown like
  // create does.
  HKEY open(HKEY root, const char* path, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path, 0, access, &key), ERROR_SUCCESS) << path;
    opened_.push_back(key);
    return key;
  }

  // ASSERT_EQ inside a void helper returns only from this helper, so a failed write does not stop
  // the calling test by itself.
  static void set(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

  // The value's type and bytes, or an empty type of 0xFFFFFFFF when absent.
  static std::pair<DWORD, std::string> query(HKEY key, const char* name) {
    // The type starts at the sentinel so a failed first query reports the value as absent; both
    // calls share the same type and size variables.
    DWORD type = 0xFFFFFFFF, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {0xFFFFFFFF, ""};
    // One extra byte keeps data() a real buffer for a zero-length value; a null buffer would turn
    // the second call into another size query.
    std::vector<BYTE> data(size + 1);
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    return {type, bytes_of(data.data(), size)};
  }

  // Handles recorded by create and open for TearDown; a test that closes one itself must remove it
  // from here.
  std::vector<HKEY> opened_;
};

// One parameter case: a label that names the generated test, a value type and the exact bytes
// stored.
struct ValueCase {
  const char* label;
  DWORD type;
  std::string bytes;
};

// Combines the fixture's setup and helpers with gtest's value parameters, so each ValueCase runs
// as its own test.
class RegistryValueTypes : public Registry, public testing::WithParamInterface<ValueCase> {};

// Checks the round trip twice: once from the cache, then after dropping it, so the same type and
// bytes must also come back from the hive file.
TEST_P(RegistryValueTypes, ReadBackWithTheirTypeAndBytesAlsoFromDisk) {
  const ValueCase& c = GetParam();
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "Value", c.type, c.bytes);
  EXPECT_EQ(query(key, "Value"), std::make_pair(c.type, c.bytes));
  platform::registry_drop_cache();
  // The lower-case name also checks that a value name read back from disk still matches regardless
  // of case.
  EXPECT_EQ(query(key, "value"), std::make_pair(c.type, c.bytes));
}

// Covers bytes kept exactly as given, including text without a terminator or with inner NULs, a
// 2-byte DWORD, an empty binary value and REG_NONE; the lambda turns each label into the test
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryValueTypes,
    testing::Values(ValueCase{"Text", REG_SZ, std::string("C:\\Talvo\\\0", 10)},
                    ValueCase{"Expandable", REG_EXPAND_SZ, std::string("%TALVODATA%\\x \"q\"\0", 19)},
                    ValueCase{"TextWithoutTerminator", REG_SZ, "abc"},
                    ValueCase{"TextWithInnerNul", REG_SZ, std::string("a\0b\0", 4)},
                    ValueCase{"HighAndControlBytes", REG_SZ, std::string("\xE9t\xE9\t\r\n\0", 7)},
                    ValueCase{"Dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
                    ValueCase{"ShortDword", REG_DWORD, std::string("\x01\x02", 2)},
                    ValueCase{"Binary", REG_BINARY, std::string("\x00\xFF\x10", 3)},
                    ValueCase{"EmptyBinary", REG_BINARY, std::string()},
                    ValueCase{"None", REG_NONE, std::string("z")}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.label; });

// Setting "DIRECTORY" after "Directory" replaces the same value rather than adding a second one,
// and the stored name keeps the first spelling.
TEST_F(Registry, KeyAndValueNamesIgnoreCaseAndKeepTheirFirstCase) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "Directory", REG_SZ, std::string("C:\\Talvo\\\0", 10));
  set(key, "DIRECTORY", REG_SZ, std::string("D:\\\0", 4));  // the same value
  // A path in different case with a trailing backslash still opens the key that was created.
  HKEY again = open(HKEY_LOCAL_MACHINE, "software\\CORVANE INSTRUMENT\\talvo\\");
  EXPECT_EQ(query(again, "directory").second, std::string("D:\\\0", 4));
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // One value, not two, proves that the second set overwrote the first.
  EXPECT_EQ(values, 1u);
  char name[32];
  DWORD name_size = sizeof name;
  ASSERT_EQ(RegEnumValueA(again, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Directory");
  HKEY parent = open(HKEY_LOCAL_MACHINE, "Software\\Corvane Instrument");
  // The subkey is listed with the spelling it was created with, not the case used when opening its
  // parent.
  ASSERT_EQ(RegEnumKeyA(parent, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Talvo");
}

// A null name on write and an empty name on read reach the same default value.
TEST_F(Registry, NullAndEmptyNamesAreTheDefaultValue) {
  HKEY key = create(HKEY_CLASSES_ROOT, ".spa");
  set(key, nullptr, REG_SZ, std::string("Talvo_Spectra\0", 14));
  EXPECT_EQ(query(key, ""), std::make_pair(REG_SZ, std::string("Talvo_Spectra\0", 14)));
}

// A size query reports 10 bytes, terminator included; an 8-byte buffer gets ERROR_MORE_DATA, the
// needed size, and no bytes written.
TEST_F(Registry, QueriesReportSizesAndRefuseSmallBuffers) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "Ten", REG_SZ, std::string("123456789\0", 10));
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Ten", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10u);
  BYTE small[8];
  std::memset(small, 'x', sizeof small);
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Ten", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(bytes_of(small, 8), "xxxxxxxx");  // nothing written past or into a buffer that is too small
  // A data buffer without a size pointer is refused before anything is read.
  EXPECT_EQ(RegQueryValueExA(key, "Ten", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

// The three values are 6, 40 and 4 bytes long, so the longest value is 40; the longest value name,
// "Longer", has 6 characters and the only subkey name has 8. Both lengths exclude the terminator.
TEST_F(Registry, InfoGivesCountsAndTheLongestNamesAndValue) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "A", REG_SZ, std::string("12345\0", 6));
  set(key, "Longer", REG_BINARY, std::string(40, '\x01'));
  set(key, "B", REG_DWORD, std::string(4, '\0'));
  // Creating a subkey through the full path gives the already open key one child.
  create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Talvo\\SmartAcc");
  DWORD subkeys = 0, longest_subkey = 0, values = 0, longest_name = 0, longest_value = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &longest_subkey, nullptr, &values,
                             &longest_name, &longest_value, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 1u);
  EXPECT_EQ(longest_subkey, 8u);  // "SmartAcc"
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(longest_name, 6u);    // "Longer"
  EXPECT_EQ(longest_value, 40u);
}

TEST_F(Registry, EnumeratesSubkeysInNameOrderAndValuesInSetOrder) {
  // Creating K\zeta and its siblings also creates K itself; the names are made in a different
  // order from the expected listing.
  for (const char* name : {"zeta", "Alpha", "beta"}) create(HKEY_CURRENT_USER, (std::string("K\\") + name).c_str());
  HKEY key = open(HKEY_CURRENT_USER, "K");
  std::vector<std::string> names;
  char name[16];
  // The loop stops at the first failing index, which must be ERROR_NO_MORE_ITEMS after the third
  // subkey.
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(RegEnumKeyA(key, 3, name, sizeof name), ERROR_NO_MORE_ITEMS);
  // A 4-character buffer is too short for the first subkey, so enumeration reports ERROR_MORE_DATA
  // instead of cutting the name.
  DWORD tiny = 4;  // "Alpha" and its terminator need 6
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  HKEY writable = open(HKEY_CURRENT_USER, "K", KEY_ALL_ACCESS);
  set(writable, "second", REG_DWORD, std::string(4, '\2'));
  set(writable, "first", REG_DWORD, std::string(4, '\1'));
  std::vector<std::string> value_names;
  // The buffer size is reset on each pass because RegEnumValueA overwrites it with the length of
  // the name it returned.
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumValueA(writable, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    value_names.push_back(name);
  }
  // "second" was set first, so values are listed in the order they were set, not by name.
  EXPECT_EQ(value_names, (std::vector<std::string>{"second", "first"}));
}

TEST_F(Registry, DeletingAKeyWithSubkeysIsRefused) {
  create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Bench\\Laser");
  HKEY software = open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_ALL_ACCESS);
  // Bench still has the Laser subkey, so it is refused; once Laser is gone, the lower-case "bench"
  // deletes it, and a third attempt finds nothing.
  EXPECT_EQ(RegDeleteKeyA(software, "Corvane Instrument\\Bench"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(software, "Corvane Instrument\\Bench\\Laser"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(software, "Corvane Instrument\\bench"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(software, "Corvane Instrument\\Bench"), ERROR_FILE_NOT_FOUND);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Bench", 0, KEY_READ, &gone),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone, nullptr);
  // An empty subkey path names the root of the hive itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a hive's root stays
}

TEST_F(Registry, DeletingATreeTakesEveryKeyBelowAndLeavesItsParent) {
  create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Bench\\Laser\\Deeper");
  HKEY bench = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Bench");
  set(bench, "Serial", REG_SZ, std::string("42\0", 3));
  // The lower-case path removes Bench, its Serial value and both keys below it, while its parent
  // key stays in place.
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\corvane instrument\\bench"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Bench", 0, KEY_READ, &gone),
            ERROR_FILE_NOT_FOUND);
  EXPECT_NE(open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument", KEY_READ), nullptr);
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Bench"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a hive's root stays
  // A null path is refused as a parameter error, unlike an empty path, which is refused as access
  // denied.
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
}

// A handle outlives its deleted key and reports ERROR_KEY_DELETED; after it is closed, every
// further use reports ERROR_INVALID_HANDLE.
TEST_F(Registry, HandlesOfDeletedKeysAndClosedHandlesFail) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Temp");
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Temp"), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_BINARY, nullptr, 0), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The closed handle is removed from opened_ so TearDown does not close it a second time.
  opened_.pop_back();
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  // A handle value that no open call returned is rejected like a closed handle.
  EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, DeletesValues) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "COGMETHOD", REG_DWORD, std::string(4, '\1'));
  // The value is deleted through a name in different case; a second delete then finds nothing.
  EXPECT_EQ(RegDeleteValueA(key, "cogmethod"), ERROR_SUCCESS);
  EXPECT_EQ(query(key, "COGMETHOD").first, 0xFFFFFFFFu);
  EXPECT_EQ(RegDeleteValueA(key, "COGMETHOD"), ERROR_FILE_NOT_FOUND);
}

// KEY_READ cannot set, delete or create; KEY_QUERY_VALUE cannot enumerate subkeys; KEY_WRITE
// cannot query values.
TEST_F(Registry, HandlesAllowOnlyWhatTheirAccessGrants) {
  create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Instrument\\Talvo\\SmartAcc");
  HKEY read = open(HKEY_LOCAL_MACHINE, kTalvo, KEY_READ);
  EXPECT_EQ(RegSetValueExA(read, "x", 0, REG_BINARY, nullptr, 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(read, "x"), ERROR_ACCESS_DENIED);
  HKEY created = nullptr;
  EXPECT_EQ(RegCreateKeyExA(read, "New", 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr), ERROR_ACCESS_DENIED);
  HKEY query_only = open(HKEY_LOCAL_MACHINE, kTalvo, KEY_QUERY_VALUE);
  char name[16];
  EXPECT_EQ(RegEnumKeyA(query_only, 0, name, sizeof name), ERROR_ACCESS_DENIED);
  HKEY write = open(HKEY_LOCAL_MACHINE, kTalvo, KEY_WRITE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(write, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, CreateTellsWhetherTheKeyIsNewAndOpensMissingKeysNot) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTalvo, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTalvo, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // A non-null value in key shows that a failed open resets the out handle to nullptr.
  key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // A 256-character key name is refused as a parameter error rather than reported as not found.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(256, 'k').c_str(), 0, KEY_READ, &key),
            ERROR_INVALID_PARAMETER);
}

// Every parent key gets its own header line, and values follow in the order they were set. The
// terminating NUL is left out, and the default value is written as @. A DWORD is written as eight
// hex digits, so bytes 0A 00 00 00 become 0000000a.
TEST_F(Registry, HiveFileIsReadableTextWrittenWhole) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "Directory", REG_SZ, std::string("C:\\Talvo\\\0", 10));
  set(key, "TruncateAbs", REG_DWORD, std::string("\x0A\0\0\0", 4));
  set(key, nullptr, REG_EXPAND_SZ, std::string("%TALVODATA%\\\"x\"\0", 16));
  set(key, "Blob", REG_BINARY, std::string("\x01\xFF\x00", 3));
  set(key, "Module", REG_SZ, std::string("/opt/J\xC3\xBCrgen \x80\xFF\x7F/x.so\0", 22));  // a path's bytes
  // The hive file lives at registry/<root name>.txt under the test home.
  const std::string file = platform::registry_hive_file(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(file, testsupport::home() + "/registry/HKEY_LOCAL_MACHINE.txt");
  EXPECT_EQ(testsupport::read_file(file),
            "; Registry hive HKEY_LOCAL_MACHINE\n"
            "[SOFTWARE]\n"
            "[SOFTWARE\\Corvane Instrument]\n"
            "[SOFTWARE\\Corvane Instrument\\Talvo]\n"
            "\"Directory\"=sz:\"C:\\Talvo\\\"\n"
            "\"TruncateAbs\"=dword:0000000a\n"
            "@=expand_sz:\"%25TALVODATA%25\\%22x%22\"\n"
            "\"Blob\"=hex(3):01,ff,00\n"
            "\"Module\"=sz:\"/opt/J\xC3\xBCrgen \x80\xFF%7F/x.so\"\n");
  // No temporary file stays behind; the hive's lock file does.
  for (const auto& entry : std::filesystem::directory_iterator(testsupport::home() + "/registry"))
    EXPECT_TRUE(entry.path().extension() == ".txt" || entry.path().extension() == ".lock") << entry.path();
}

// A hive written by hand reads as the hive's writer would have written it:
// notes, line ends of either kind, a lone '%', a key named again. (Lines
// that are not understood are refused: see settings_files_test.cpp.)
TEST_F(Registry, ReadsAHandWrittenHive) {
  // The path is relative to the test home. The key Talvo_Spectra\DefaultIcon appears twice, and
  // the values under both headers merge into one key. The last line has no line end.
  testsupport::write_file("registry/HKEY_CLASSES_ROOT.txt",
                          "; comment\r\n"
                          "[Talvo_Spectra\\DefaultIcon]\r\n"
                          "@=sz:\"%22C:\\Talvo\\talvo32.exe%22,0\"\r\n"
                          "\"Good\"=sz:\"100%\"\n"  // a lone '%' stands for itself
                          "\n"
                          "[.spa]\n"
                          "@=sz:\"Talvo_Spectra\"\n"
                          "[Talvo_Spectra\\DefaultIcon]\n"
                          "\"Size\"=dword:10");
  HKEY icon = open(HKEY_CLASSES_ROOT, "Talvo_Spectra\\DefaultIcon");
  // %22 in the file becomes a double quote, and the value is read back with a NUL added at the
  // end.
  EXPECT_EQ(query(icon, nullptr).second, std::string("\"C:\\Talvo\\talvo32.exe\",0\0", 25));
  EXPECT_EQ(query(icon, "Good").second, std::string("100%\0", 5));
  // dword:10 is read as hex, giving 0x10 stored as four little-endian bytes.
  EXPECT_EQ(query(icon, "Size").second, std::string("\x10\0\0\0", 4));
  HKEY spa = open(HKEY_CLASSES_ROOT, ".SPA");
  EXPECT_EQ(query(spa, nullptr).second, std::string("Talvo_Spectra\0", 14));
}

// A folder at the temporary file's path makes the write fail before the hive is replaced.
TEST_F(Registry, AFailedWriteLeavesTheHiveOnDiskAsItWas) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "Directory", REG_SZ, std::string("old\0", 4));
  const std::string file = platform::registry_hive_file(HKEY_LOCAL_MACHINE);
  const std::string before = testsupport::read_file(file);
  // The temporary name is built from the hive path, ".tmp" and this process's id, the same name
  // the write would use.
  const std::string temporary = file + ".tmp" + std::to_string(getpid());
  ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);  // the temporary file cannot be made
  EXPECT_EQ(RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 4), ERROR_WRITE_FAULT);
  // The folder is removed right away so later tests and the fixture's cleanup can work normally.
  rmdir(temporary.c_str());
  EXPECT_EQ(testsupport::read_file(file), before);
  // The failed write leaves the cached value unchanged as well as the file on disk.
  EXPECT_EQ(query(key, "Directory").second, std::string("old\0", 4));
}

// The names in a folder, in order.
std::vector<std::string> names_in_folder(const std::string& folder) {
  // Entries are sorted because directory_iterator gives them in no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A stop at each file-system step of a write to the store in turn: the hive
// holds the old value or the new one, and nothing else is left beside it.
TEST_F(Registry, AStopAtAnyStepOfAWriteLeavesTheHiveWholeAndNothingBeside) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  const std::string old_value("old\0", 4), new_value("new\0", 4);
  set(key, "Directory", REG_SZ, old_value);
  // The folder holding the hive, whose full listing must stay the same at every step.
  const std::string folder = std::filesystem::path(platform::registry_hive_file(HKEY_LOCAL_MACHINE)).parent_path();
  // The listing is taken after the first write, so it already includes the hive file and its lock
  // file.
  const std::vector<std::string> entries = names_in_folder(folder);
  int step = 1;
  // Each pass interrupts the write of the new value at file step number "step" with SIGTERM. The
  // loop ends when stopped_at_file_step returns false. After each check, the old value is written
  // back so the next pass starts from the same state.
  for (; testsupport::stopped_at_file_step(step, SIGTERM, [&] { set(key, "Directory", REG_SZ, new_value); }); ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(names_in_folder(folder), entries);
    const std::string value = query(key, "Directory").second;
    EXPECT_TRUE(value == old_value || value == new_value) << value;
    set(key, "Directory", REG_SZ, old_value);
  }
  EXPECT_GE(step, 5);  // made, written, flushed, renamed, folder flushed
}

TEST_F(Registry, WhatOneProcessWritesTheNextReadsFromDisk) {
  HKEY key = create(HKEY_LOCAL_MACHINE, kTalvo);
  set(key, "DataDirectory", REG_SZ, std::string("C:\\Data\\\0", 9));
  // The child is a separate process that shares the hive file on disk but has its own copy of the
  // cache.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The other process: sees the parent's value and writes its own.
    HKEY other = nullptr;
    // ok collects every step, so the exit status alone tells the parent whether all of them
    // succeeded.
    bool ok = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTalvo, 0, KEY_ALL_ACCESS, &other) == ERROR_SUCCESS;
    char text[16] = {};
    DWORD size = sizeof text;
    // The lower-case name checks that matching ignores case across processes too.
    ok = ok && RegQueryValueExA(other, "datadirectory", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) ==
                   ERROR_SUCCESS;
    ok = ok && std::strcmp(text, "C:\\Data\\") == 0;
    const DWORD written = 42;
    ok = ok && RegSetValueExA(other, "FromChild", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written), 4) ==
                   ERROR_SUCCESS;
    // _exit skips atexit handlers and the flushing of output buffers the child inherited from the
    // parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // No cache is dropped here: the changed file is noticed and read again.
  EXPECT_EQ(query(key, "FromChild"), std::make_pair(REG_DWORD, std::string("\x2A\0\0\0", 4)));
  // Reading the child's value reloaded the hive from disk, and the parent's own value is still
  // there.
  EXPECT_EQ(query(key, "DataDirectory").second, std::string("C:\\Data\\\0", 9));
}

}  // namespace
