// COM runtime: GUID text, the apartment count of each thread, class creation
// through the registry store and the generic class factory and registration
// of our in-process servers.
#include "platform/com.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/modules.h"
#include "platform/registry.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// Compares all 16 bytes field by field and returns false at the first field or Data4 byte that
// differs.
bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

namespace {

// Two braces, 32 hex digits and 4 dashes make 38 characters; buffers add one for the terminator.
constexpr int kGuidTextLength = 38;

// Writes upper-case hex in registry order into the caller's 39-char buffer. The array-reference
// parameter lets sizeof give snprintf that exact size.
void format_guid(REFGUID guid, char (&text)[kGuidTextLength + 1]) {
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
}

// Counts unbalanced CoInitialize calls on this thread. CoCreateInstance refuses to run while it is
// zero.
thread_local int apartment_calls = 0;

// The server modules CoCreateInstance has loaded, by registered path; each is
// loaded once and freed by the last CoUninitialize once it allows it.
std::vector<std::pair<std::string, HMODULE>>& loaded_servers() {
  static std::vector<std::pair<std::string, HMODULE>> servers;
  return servers;
}

// Unloads each loaded server whose DllCanUnloadNow export exists and answers S_OK. A module
// without that export stays loaded. erase returns the next element, so the loop advances only when
// nothing was removed.
void free_unused_servers() {
  auto& servers = loaded_servers();
  for (auto it = servers.begin(); it != servers.end();) {
    auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(it->second, "DllCanUnloadNow"));
    if (can_unload != nullptr && can_unload() == S_OK) {
      FreeLibrary(it->second);
      it = servers.erase(it);
    } else {
      ++it;
    }
  }
}

// Closes a registry key when it goes.
struct OpenKey {
  // Null means nothing is open, so the destructor closes nothing.
  HKEY key = nullptr;
  OpenKey() = default;
  // Copying is deleted so the key is closed by exactly one owner.
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key != nullptr) RegCloseKey(key);
  }
};

// For example, "CLSID\{...}" under HKEY_CLASSES_ROOT.
std::string class_key(REFCLSID clsid) { return "CLSID\\" + platform::guid_string(clsid); }

// The default text value of a key of HKEY_CLASSES_ROOT; empty when there is none.
std::string default_text(const std::string& key_name) {
  OpenKey key;
  // A missing key or one without read access yields empty text rather than an error, so callers
  // treat it as "not registered".
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key_name.c_str(), 0, KEY_READ, &key.key) != ERROR_SUCCESS) {
    return std::string();
  }
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first query passes no buffer and only learns the type and byte size. Any non-REG_SZ value
  // counts as absent.
  if (RegQueryValueExA(key.key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
    return std::string();
  }
  std::string text(size, '\0');
  if (RegQueryValueExA(key.key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS) {
    return std::string();
  }
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The value of `count` hexadecimal digits; false when one is not a digit.
bool hex_field(const OLECHAR* digits, int count, uint32_t* value) {
  *value = 0;
  // Digits fold in from the left. For example, "1A" gives 0x1, then 0x1A, which is 26.
  for (int i = 0; i < count; ++i) {
    const OLECHAR c = digits[i];
    uint32_t digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return false;
    }
    *value = *value << 4 | digit;
  }
  return true;
}

// The server module of a registered path, loaded on first use.
HMODULE server_module(const std::string& path) {
  // Matches the path string exactly, so the same file named two ways is loaded under two entries.
  for (const auto& [loaded_path, module] : loaded_servers()) {
    if (loaded_path == path) return module;
  }
  // A failed load is not remembered, so a later call tries again.
  HMODULE module = LoadLibraryA(path.c_str());
  if (module != nullptr) loaded_servers().emplace_back(path, module);
  return module;
}

// The byte count includes the terminator, as REG_SZ values carry it.
bool set_text_value(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// The class factory that every server module hands out from DllGetClassObject.
class ClassFactory final : public platform::ComObject<IClassFactory> {
 public:
  // The factory holds a lock on the module through ComObject for as long as it lives.
  ClassFactory(platform::ComModule& module, platform::ComCreator create)
      : ComObject(module), module_(module), create_(create) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    // *object is cleared before any other check, so callers never see a stale pointer on failure.
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused, so any outer object gives CLASS_E_NOAGGREGATION.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return create_(iid, object);
  }

  // Each LockServer(TRUE) must be matched by one LockServer(FALSE) for the module's lock count to
  // reach zero.
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      module_.lock();
    } else {
      module_.unlock();
    }
    return S_OK;
  }

 private:
  // ComObject::QueryInterface already answers IUnknown; this adds only IClassFactory.
  bool answers(REFIID iid) const override { return iid == IID_IClassFactory; }

  platform::ComModule& module_;
  platform::ComCreator create_;
};

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
  // A buffer shorter than 39 characters gets nothing written and returns 0.
  if (buffer == nullptr || size < kGuidTextLength + 1) return 0;
  char text[kGuidTextLength + 1];
  format_guid(guid, text);
  // The loop runs through index 38, so the terminator is copied too; each ASCII char widens
  // directly to a UTF-16 unit.
  for (int i = 0; i <= kGuidTextLength; ++i) buffer[i] = static_cast<OLECHAR>(text[i]);
  return kGuidTextLength + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (clsid == nullptr) return E_INVALIDARG;
  *clsid = CLSID{};
  // A null text gives the all-zero GUID with S_OK.
  if (text == nullptr) return S_OK;
  // Offsets of the fields in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  constexpr int kDashes[] = {9, 14, 19, 24};
  // Finds an early terminator before text[38] is read, so no read goes past the end of a shorter
  // string.
  for (int i = 0; i < kGuidTextLength; ++i) {
    if (text[i] == u'\0') return CO_E_CLASSSTRING;
  }
  if (text[0] != u'{' || text[kGuidTextLength - 1] != u'}' || text[kGuidTextLength] != u'\0') return CO_E_CLASSSTRING;
  for (int dash : kDashes) {
    if (text[dash] != u'-') return CO_E_CLASSSTRING;
  }
  uint32_t data1, data2, data3, byte;
  if (!hex_field(text + 1, 8, &data1) || !hex_field(text + 10, 4, &data2) || !hex_field(text + 15, 4, &data3)) {
    return CO_E_CLASSSTRING;
  }
  CLSID parsed{data1, static_cast<uint16_t>(data2), static_cast<uint16_t>(data3), {}};
  for (int i = 0; i < 8; ++i) {
    // Maps byte i to its offset: bytes 0 and 1 sit at 20 and 22, bytes 2 to 7 at 25, 27 and so on
    // up to 35.
    const int at = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
    if (!hex_field(text + at, 2, &byte)) return CO_E_CLASSSTRING;
    parsed.Data4[i] = static_cast<uint8_t>(byte);
  }
  *clsid = parsed;
  return S_OK;
}

// Builds the narrow key name by copying each character. Any character above 0x7F fails the whole
// lookup.
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid) {
  if (prog_id == nullptr || clsid == nullptr) return E_INVALIDARG;
  std::string name;
  for (const OLECHAR* c = prog_id; *c != u'\0'; ++c) {
    if (*c > 0x7F) return CO_E_CLASSSTRING;  // ProgIDs are ASCII
    name += static_cast<char>(*c);
  }
  const std::string text = default_text(name + "\\CLSID");
  if (text.empty()) return CO_E_CLASSSTRING;
  // The registry text is widened byte by byte before being parsed as a GUID.
  const std::u16string wide(text.begin(), text.end());
  return CLSIDFromString(wide.c_str(), clsid);
}

// Post-increment means only the call that finds the count at zero returns S_OK.
HRESULT CoInitialize(LPVOID) { return apartment_calls++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Extra calls made at zero are ignored, so the count never goes negative. Only the call that
  // reaches zero frees servers.
  if (apartment_calls > 0 && --apartment_calls == 0) free_unused_servers();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (apartment_calls == 0) return CO_E_NOTINITIALIZED;
  // A context without CLSCTX_INPROC_SERVER gives an empty path, so it is reported as
  // REGDB_E_CLASSNOTREG.
  const std::string path = (context & CLSCTX_INPROC_SERVER) != 0 ? platform::registered_server(clsid) : std::string();
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  // The module stays loaded after this call. Only a last CoUninitialize whose DllCanUnloadNow
  // answers S_OK unloads it.
  HMODULE module = server_module(path);
  if (module == nullptr) return CO_E_DLLNOTFOUND;
  auto get_class_object = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
  if (get_class_object == nullptr) return CO_E_ERRORINDLL;
  IClassFactory* factory = nullptr;
  HRESULT result = get_class_object(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  result = factory->CreateInstance(outer, iid, object);
  // Drops the reference DllGetClassObject handed over. The created object holds its own lock on
  // the server.
  factory->Release();
  return result;
}

namespace platform {

HRESULT get_class_object(ComModule& module, REFCLSID served, ComCreator create, REFCLSID clsid, REFIID iid,
                         void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Each module serves exactly one class; any other CLSID is refused before anything is allocated.
  if (clsid != served) return CLASS_E_CLASSNOTAVAILABLE;
  ClassFactory* factory = new (std::nothrow) ClassFactory(module, create);
  if (factory == nullptr) return E_OUTOFMEMORY;
  // References start at 0. AddRef makes 1, a successful QueryInterface makes 2, and Release leaves
  // 1 for the caller. If QueryInterface fails, Release drops the count to 0 and deletes the
  // factory.
  factory->AddRef();
  const HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();
  return result;
}

std::string guid_string(REFGUID guid) {
  char text[kGuidTextLength + 1];
  format_guid(guid, text);
  return text;
}

HRESULT register_inproc_server(REFCLSID clsid, const char* description, const void* address_in_module) {
  char path[PATH_MAX] = {};
  HMODULE module = module_containing(address_in_module);
  // The registered path is the file name the loader reports for the module that contains the given
  // address.
  if (module == nullptr || GetModuleFileNameA(module, path, sizeof path) == 0) return E_FAIL;
  OpenKey class_entry, server;
  // The && chain stops at the first failed step. Both OpenKey members close whatever keys were
  // opened on every return.
  const bool written =
      RegCreateKeyExA(HKEY_CLASSES_ROOT, class_key(clsid).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &class_entry.key, nullptr) == ERROR_SUCCESS &&
      set_text_value(class_entry.key, nullptr, description) &&
      RegCreateKeyExA(class_entry.key, "InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &server.key, nullptr) == ERROR_SUCCESS &&
      set_text_value(server.key, nullptr, path) && set_text_value(server.key, "ThreadingModel", "Apartment");
  return written ? S_OK : E_FAIL;
}

HRESULT unregister_inproc_server(REFCLSID clsid) {
  const LSTATUS deleted = RegDeleteTreeA(HKEY_CLASSES_ROOT, class_key(clsid).c_str());
  // A class key that is already absent counts as unregistered.
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}

std::string registered_server(REFCLSID clsid) { return default_text(class_key(clsid) + "\\InprocServer32"); }

std::vector<CLSID> classes_served_by(const std::string& path) {
  std::vector<CLSID> classes;
  OpenKey all;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &all.key) != ERROR_SUCCESS) return classes;
  char name[256];  // the longest key name and its terminator
  // Stops at the first enumeration failure, which includes running out of subkeys.
  for (DWORD i = 0; RegEnumKeyA(all.key, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    const std::u16string text(name, name + std::strlen(name));
    CLSID clsid;
    // Subkey names that do not parse as GUIDs are skipped. Each match reads its InprocServer32
    // path from the registry again.
    if (SUCCEEDED(CLSIDFromString(text.c_str(), &clsid)) && registered_server(clsid) == path)
      classes.push_back(clsid);
  }
  return classes;
}

}  // namespace platform
