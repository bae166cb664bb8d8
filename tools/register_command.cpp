// `register MODULE` and `unregister MODULE`: the module's own entry
// called by its path made absolute, links kept; a module whose file is
// gone unregistered by the classes registered to its path.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/usertext.h"
#include "tools/host.h"
#include "tools/modules.h"
#include "tools/opening.h"

namespace host {

namespace {

// Removes the registrations of a module file that is gone, which cannot be
// asked to remove them itself: every class the store serves from that path.
int unregister_gone(const char* module_path, const std::string& full) {
  const std::vector<CLSID> classes = platform::classes_served_by(full);
  if (classes.empty()) return fail("cannot call DllUnregisterServer", CO_E_DLLNOTFOUND);
  for (const CLSID& clsid : classes) {
    if (const HRESULT result = platform::unregister_inproc_server(clsid); FAILED(result))
      return fail(std::string("cannot remove the registrations that name ") + full, result);
  }
  std::printf("%s unregistered: the file is gone, so the registrations that name it were removed\n",
              platform::one_line(module_path).c_str());
  return 0;
}

}  // namespace

// Loads the module by its full path, links kept, and calls its
// DllRegisterServer or DllUnregisterServer. A registration counts once the
// store names the module by that path.
int run_registration(const char* module_path, bool registering) {
  const char* entry = registering ? "DllRegisterServer" : "DllUnregisterServer";
  const opening::HandedPath path = opening::handed_path(module_path);
  if (!path.refusal.empty()) return refuse(path.refusal);
  // The store names a module by its path, which this one has none of.
  if (path.current_folder_unnamed) {
    return refuse(std::string("the current folder's name is longer than a path may be, so ") + module_path +
                  " has no path the store could name it by: run the command from a folder whose path is shorter");
  }
  HMODULE module = LoadLibraryA(path.full.c_str());
  if (module == nullptr && !registering && is_gone(path.full)) return unregister_gone(module_path, path.full);
  if (module == nullptr) return fail(std::string("cannot call ") + entry, CO_E_DLLNOTFOUND);
  auto call = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(module, entry));
  platform::call_report().start_call();
  const HRESULT result = call != nullptr ? call() : CO_E_ERRORINDLL;
  FreeLibrary(module);
  // A store without room is named as such, whatever code the module made of it.
  if (const std::string& full = platform::call_report().store_full; result != S_OK && !full.empty())
    return refuse(full);
  if (result != S_OK) return fail(std::string(entry) + " of " + module_path + " failed", result);
  if (registering && platform::classes_served_by(path.full).empty())
    return refuse(std::string(entry) + " of " + module_path + " left no class in the store that names " + path.full);
  std::printf("%s %s\n", platform::one_line(module_path).c_str(), registering ? "registered" : "unregistered");
  return 0;
}

}  // namespace host
