// Modules: loading by name, module handles and exported addresses, and
// whether the kernel runs programs such as this one itself.
//
// Two kinds of module exist here. Built-in modules are linked into the
// program (the accessory library itself) and name their exports in a table
// that they register at start-up, so GetProcAddress answers for them as it
// would for a DLL. Loadable modules are shared objects opened with dlopen:
// a path loads that file; a bare name such as "talvo_cr.dll" loads
// talvo_cr.so from $GAML2KOV_HOME/windows/system/ when one is installed there,
// and otherwise finds nothing, so callers take their fallbacks. The system's
// "kernel32.dll" is built in from the start with the functions that the
// library looks up by name.
#pragma once
#include <cstddef>
#include <string>

#include "platform/wintypes.h"

HMODULE LoadLibraryA(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// A null name answers the program's own module.
HMODULE GetModuleHandleA(LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// The reasons a module's entry point is called with.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

// There are no thread notifications to switch off: TRUE for a module.
BOOL DisableThreadLibraryCalls(HMODULE module);

namespace platform {

struct ModuleExport {
  const char* name;
  FARPROC address;
};

// Registers a built-in module under a name like "apcomlib.dll"; registering
// the same name again replaces its export table. The handle stays valid for
// the life of the process.
HMODULE register_builtin_module(const char* name, const ModuleExport* exports, size_t count);

// The path of the last module that LoadLibraryA could not load on this
// thread, in any module of the process, with the system's reason in
// parentheses; empty while none failed.
std::string module_load_failure();

// The handle of the shared module that holds `address`, with that module's
// path as it was loaded (absolute, links kept), as a module's start-up code
// learns its own instance. Whoever loaded the module keeps it loaded;
// FreeLibrary of this handle does nothing. Null when the address lies in no
// module.
HMODULE module_containing(const void* address);

// Whether the kernel itself runs a program built as this one is (32-bit
// x86), as it must for a command that names the program to run as typed;
// where it has no 32-bit support, such programs run only under an emulator.
// The test is the one scripts/run32 makes, running the system's 32-bit
// loader, since a process under an emulator is not told so. Asked once.
bool kernel_runs_programs_like_this();

}  // namespace platform
