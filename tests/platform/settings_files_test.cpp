// Files of settings that cannot be used: a registry hive or an INI file
// that cannot be read whole (no permission, a folder or a pipe in its
// place) or a hive with a line that is not understood. Every call that
// needs it fails or reads defaults, the thread's notes name the file and
// why (or its first bad line), no call waits on a pipe, and the file keeps
// every byte. Each case runs in a child that meets file permissions as an
// ordinary user does, under an alarm that a wait on a pipe would ring.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "support/child_answer.h"
#include "support/test_home.h"

namespace {

// Drops root's overrides of file permissions from the effective set, so
// that a file of mode 0200 cannot be read; an ordinary user has none.
bool settings_drop_file_overrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    data[capability / 32].effective &= ~(1u << (capability % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

// What `look` answers in a child without those overrides, under an alarm
// that a wait on a pipe would ring.
std::string settings_seen_in_child(const std::function<std::string()>& look) {
  return testsupport::answer_in_child([&] {
    alarm(20);
    return settings_drop_file_overrides() ? look() : "the overrides could not be dropped";
  });
}

// What stands at a file's place, made at `path`.
struct SettingsDamage {
  const char* what;
  std::function<void(const std::string& path)> make;
  const char* note;  // the notes' line after "PATH"'s place is filled
};

void settings_write(const std::string& path, const std::string& bytes, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testsupport::write_file(path.substr(testsupport::home().size() + 1), bytes);
  chmod(path.c_str(), mode);
}

std::function<void(const std::string&)> settings_text(const std::string& bytes, mode_t mode = 0600) {
  return [=](const std::string& path) { settings_write(path, bytes, mode); };
}

void settings_folder(const std::string& path) { std::filesystem::create_directories(path); }

void settings_pipe(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  mkfifo(path.c_str(), 0600);
}

// The note with PATH replaced by the file's path.
std::string settings_note(const char* note, const std::string& path) {
  std::string line = note;
  return line.replace(line.find("PATH"), 4, path);
}

// What stands at the path now: the file's bytes, or what kind of entry.
std::string settings_entry(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return "nothing";
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISFIFO(status.st_mode)) return "a pipe";
  return testsupport::read_file(path) + " mode " + std::to_string(status.st_mode & 07777);
}

// Makes the damage at `path`, alone in its folder, and answers what `use`
// answers in a child and what the thread's notes say then. The damaged
// entry must stand as it was, and nothing be made beside it.
std::string settings_damaged(const SettingsDamage& damage, const std::string& path,
                             const std::function<std::string()>& use) {
  const std::string folder = std::filesystem::path(path).parent_path();
  std::filesystem::remove_all(folder);
  damage.make(path);
  const std::string before = settings_entry(path);
  const std::string seen =
      settings_seen_in_child([&] { return use() + ": " + platform::call_report().settings; });
  EXPECT_EQ(settings_entry(path), before) << damage.what;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(entry.path() == path || name == "win.ini.lock") << damage.what << ": " << name;
  }
  return seen;
}

constexpr char kGoodHive[] =
    "; Registry hive HKEY_CLASSES_ROOT\n"
    "[GAML2KOV.FileCnvt\\CLSID]\n"
    "@=sz:\"{0A3A4C18-9E44-4CBB-8A6B-2A9B34B7E1C5}\"\n";

TEST(SettingsFiles, AHiveThatCannotBeUsedIsNamedAndKeepsEveryByte) {
  const std::string good = kGoodHive;
  const std::vector<SettingsDamage> damages = {
      {"a key whose header is not closed", settings_text(good + "[CLSID\\{BROKEN\n\"Name\"=sz:\"x\"\n"),
       "bad line 4 in PATH"},
      {"an unterminated quote", settings_text(good + "\"Name\"=sz:\"x\n"), "bad line 4 in PATH"},
      {"stray bytes", settings_text(good + "\"Name\"=sz:\"a\x01\x02z\"\n"), "bad line 4 in PATH"},
      {"a terminator in a header", settings_text(good + std::string("[CLSID\0BROKEN]\n", 15)),
       "bad line 4 in PATH"},
      {"a value set twice", settings_text(good + "[Other]\n[GAML2KOV.FileCnvt\\CLSID]\n@=sz:\"again\"\n"),
       "bad line 6 in PATH"},
      {"a value before any key", settings_text("\"Orphan\"=dword:00000001\n" + good), "bad line 1 in PATH"},
      {"a key name that would not be one name", settings_text(good + "[A%5CB]\n"), "bad line 4 in PATH"},
      {"no permission to read it", settings_text(good, 0200), "cannot read PATH: Permission denied"},
      {"a folder in its place", settings_folder, "cannot read PATH: it is a folder"},
      {"a pipe in its place", settings_pipe, "cannot read PATH: it is not a regular file"},
  };
  const std::string path = platform::registry_hive_file(HKEY_CLASSES_ROOT);
  for (const SettingsDamage& damage : damages) {
    const std::string seen = settings_damaged(damage, path, [] {
      platform::registry_drop_cache();
      HKEY key = nullptr;
      const LSTATUS opened = RegOpenKeyExA(HKEY_CLASSES_ROOT, "GAML2KOV.FileCnvt\\CLSID", 0, KEY_READ, &key);
      const LSTATUS created = RegCreateKeyA(HKEY_CLASSES_ROOT, "New", &key);
      const LSTATUS set = RegSetValueExA(HKEY_CLASSES_ROOT, "Set", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
      return std::to_string(opened) + " " + std::to_string(created) + " " + std::to_string(set);
    });
    const std::string refused = std::to_string(damage.note[0] == 'b' ? ERROR_BADDB : ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(seen, refused + " " + refused + " " + refused + ": " + settings_note(damage.note, path)) << damage.what;
  }
}

TEST(SettingsFiles, AnIniFileThatCannotBeReadReadsAsEmptyAndIsNeverWrittenOver) {
  const std::vector<SettingsDamage> damages = {
      {"no permission to read it", settings_text("[intl]\r\nsList=;\r\n[Other]\r\nkept=1\r\n", 0200),
       "cannot read PATH: Permission denied"},
      {"a folder in its place", settings_folder, "cannot read PATH: it is a folder"},
      {"a pipe in its place", settings_pipe, "cannot read PATH: it is not a regular file"},
  };
  const std::string path = testsupport::home() + "/windows/win.ini";
  for (const SettingsDamage& damage : damages) {
    const std::string seen = settings_damaged(damage, path, [] {
      char value[16] = {};
      GetProfileStringA("intl", "sList", "none", value, sizeof value);
      return std::string(value) + " " + std::to_string(WriteProfileStringA("intl", "sList", ","));
    });
    EXPECT_EQ(seen, "none 0: " + settings_note(damage.note, path)) << damage.what;
  }
}

}  // namespace
