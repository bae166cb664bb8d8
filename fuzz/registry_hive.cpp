// Fuzz target for the registry's hive file reader: arbitrary bytes as the
// hive file of HKEY_CLASSES_ROOT in the process's scratch home. A file that
// is refused names its first bad line and keeps every byte, since no change
// is written over it; a file that is read has a value for each of its value
// lines, and a key added and deleted again, each written whole to the
// file, leaves the hive read from disk as it was read before.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/home.h"
#include "platform/registry.h"

namespace {

constexpr char kAdded[] = "~fuzz added~";

const std::string& hive_file() {
  static const std::string path = [] {
    platform::home_subfolder("registry");  // the file is written here directly, which a registry write would make
    return platform::registry_hive_file(HKEY_CLASSES_ROOT);
  }();
  return path;
}

void write_hive(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(hive_file().c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

std::string read_hive() {
  std::string text;
  platform::read_whole_file(hive_file(), &text);
  return text;
}

// Every key and value below `key`, one a line, as the calls give them, and
// how many values there are.
void describe(HKEY key, const std::string& path, std::string* out, size_t* values) {
  DWORD subkeys = 0, count = 0, longest_name = 0, longest_data = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &count, &longest_name,
                       &longest_data, nullptr, nullptr) != ERROR_SUCCESS)
    std::abort();
  *out += "key " + path + "\n";
  std::vector<char> name(longest_name + 1), data(longest_data + 1);
  for (DWORD i = 0; i < count; ++i) {
    DWORD name_size = static_cast<DWORD>(name.size()), data_size = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueA(key, i, name.data(), &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &data_size) != ERROR_SUCCESS)
      std::abort();
    *out += "value " + std::string(name.data(), name_size) + " " + std::to_string(type) + " " +
            std::string(data.data(), data_size) + "\n";
  }
  *values += count;
  char subkey[256];
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD size = sizeof subkey;
    HKEY opened = nullptr;
    if (RegEnumKeyExA(key, i, subkey, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        RegOpenKeyExA(key, subkey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
      std::abort();
    describe(opened, path + "\\" + subkey, out, values);
    RegCloseKey(opened);
  }
}

// The hive as it is read from disk now.
std::string described() {
  platform::registry_drop_cache();
  std::string out;
  size_t values = 0;
  describe(HKEY_CLASSES_ROOT, "", &out, &values);
  return out;
}

// The lines of the text that hold a value: neither blank, nor a note, nor a key's header.
size_t value_lines(const std::string& text, size_t* lines) {
  size_t values = 0;
  *lines = 0;
  for (size_t start = 0; start < text.size(); ++*lines) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != ';' && line[0] != '[') ++values;
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  write_hive(data, size);
  platform::registry_drop_cache();
  platform::call_report().settings.clear();
  size_t lines = 0;
  const size_t expected_values = value_lines(text, &lines);
  std::string description;
  size_t values = 0;
  const LSTATUS status = RegQueryInfoKeyA(HKEY_CLASSES_ROOT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) {
    // A refusal names the first bad line, and no change is written over the file.
    if (status != ERROR_BADDB) std::abort();
    const std::string& note = platform::call_report().settings;
    const unsigned long bad = std::strtoul(note.c_str() + std::min<size_t>(note.size(), 9), nullptr, 10);
    if (bad == 0 || bad > lines || note != "bad line " + std::to_string(bad) + " in " + hive_file()) std::abort();
    HKEY added = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, kAdded, &added) != ERROR_BADDB || read_hive() != text) std::abort();
    return 0;
  }
  describe(HKEY_CLASSES_ROOT, "", &description, &values);
  if (values != expected_values) std::abort();  // no value line passed over
  HKEY added = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kAdded, 0, KEY_READ, &added) == ERROR_SUCCESS) {
    RegCloseKey(added);
    return 0;
  }
  // Written whole and read back: every key and value kept.
  if (RegCreateKeyA(HKEY_CLASSES_ROOT, kAdded, &added) != ERROR_SUCCESS) std::abort();
  RegCloseKey(added);
  if (described().find(std::string("key \\") + kAdded + "\n") == std::string::npos) std::abort();
  if (RegDeleteKeyA(HKEY_CLASSES_ROOT, kAdded) != ERROR_SUCCESS || described() != description) std::abort();
  return 0;
}
