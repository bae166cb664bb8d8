#include "tools/modules.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/module_check.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/usertext.h"
#include "tools/host.h"
#include "tools/opening.h"
#include "tools/saving.h"

namespace host {

const Module kServer = {"the GAML converter", &CLSID_FileCnvt, "converter/libgaml2kov.so"};
const Module kReader = {"the GAML reader", &CLSID_GamlReader, "components/gamlreader/gamlreader.so"};
const Module kWriter = {"the GAML writer", &CLSID_GamlExportConverter, "components/gamlwriter/gamlwriter.so"};

namespace {

struct Meaning {
  HRESULT result;
  const char* text;
};
constexpr Meaning kMeanings[] = {
    {S_OK, "success"},
    {S_FALSE, "success, with a negative answer"},
    {E_FAIL, "unspecified failure"},
    {E_NOTIMPL, "not implemented"},
    {E_NOINTERFACE, "the object does not offer the interface"},
    {E_POINTER, "a null pointer was passed"},
    {E_OUTOFMEMORY, "out of memory"},
    {E_INVALIDARG, "an argument is not valid"},
    {E_UNEXPECTED, "unexpected failure"},
    {REGDB_E_CLASSNOTREG, "the class is not registered"},
    {CO_E_CLASSSTRING, "the ProgID is not registered"},
    {CO_E_NOTINITIALIZED, "COM is not initialised"},
    {CO_E_DLLNOTFOUND, "the server module cannot be loaded"},
    {CO_E_ERRORINDLL, "the server module has no class objects"},
    {CLASS_E_CLASSNOTAVAILABLE, "the server module does not serve the class"},
    {CLASS_E_NOAGGREGATION, "the class cannot be aggregated"},
};

const char* meaning_of(HRESULT result) {
  for (const Meaning& meaning : kMeanings) {
    if (meaning.result == result) return meaning.text;
  }
  return "unknown error";
}

// Why the server answered no, after a colon, where it said why: what its
// format test looked for and did not find.
std::string reason_given() {
  const std::string& why = platform::call_report().failure;
  return why.empty() ? "" : ": " + platform::in_users_writing(why, CP_UTF8);
}

// The path of this program, absolute; empty where it cannot be known.
std::string this_program() {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, sizeof program);
  return program[0] == '/' ? program : "";
}

bool is_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// scripts/run32 of the tree this program was found in: the first folder
// above it that holds one (the build lies in the tree, as build/ does, and
// goes where the tree is copied or moved), where no one but this user and
// root could change the script or a folder on its way, as for a module: a
// command printed for the user to run must not run another user's script.
// Empty where there is none, or one that does not pass.
std::string run32_above() {
  const std::string program = this_program();
  if (program.empty()) return "";
  for (std::string folder = opening::folder_of(program);; folder = opening::folder_of(folder)) {
    const std::string run32 = (folder == "/" ? "" : folder) + "/scripts/run32";
    if (is_file(run32)) return platform::module_path_judgement(run32).verdict == platform::Verdict::safe ? run32 : "";
    if (folder == "/") return "";
  }
}

// `make install` puts this program, beside the modules, in
// PREFIX/lib/gaml2kov, and a launcher of it in PREFIX/bin.
constexpr std::string_view kInstalledFolder = "/lib/gaml2kov";

// Where this program is installed, PREFIX; none where it is not.
std::optional<std::string> installed_prefix() {
  const std::string folder = opening::folder_of(this_program());
  if (folder.size() < kInstalledFolder.size() ||
      folder.compare(folder.size() - kInstalledFolder.size(), kInstalledFolder.size(), kInstalledFolder) != 0)
    return std::nullopt;
  return folder.substr(0, folder.size() - kInstalledFolder.size());
}

// Where this program is installed, the launcher PREFIX/bin/NAME that runs
// it as the kernel can, where no one but this user and root could change
// it, as for scripts/run32; else empty.
std::string installed_launcher() {
  const std::optional<std::string> prefix = installed_prefix();
  if (!prefix) return "";
  const std::string launcher = *prefix + "/bin/" + platform::base_name(this_program());
  if (!is_file(launcher)) return "";
  return platform::module_path_judgement(launcher).verdict == platform::Verdict::safe ? launcher : "";
}

// This program in a command that runs as printed: by its installed
// launcher; else, where the kernel cannot run it itself, through
// scripts/run32, or through the emulator that script calls where this
// program lies in no tree that holds it.
std::string program_command(const std::string& invoked_as) {
  if (const std::string launcher = installed_launcher(); !launcher.empty()) return platform::shell_word(launcher);
  const std::string program = platform::shell_word(invoked_as);
  if (platform::kernel_runs_programs_like_this()) return program;
  const std::string run32 = run32_above();
  return (run32.empty() ? std::string("qemu-i386") : platform::shell_word(run32)) + " " + program;
}

// Who gave a failure without a reason: the module registered for the
// class, by the path the store names, and, where it is not the one built
// beside this program (a module of an older build, say), the command that
// registers that one.
std::string given_without_a_reason(const Module& module, const std::string& invoked_as,
                                   bool only_by_another = false) {
  const std::string registered = platform::registered_server(*module.clsid);
  if (registered.empty()) return "";
  const std::string given = ", given without a reason by " + std::string(module.what) + " " + registered;
  const std::string built = built_beside(module);
  if (built.empty() || saving::identity_of(registered) == saving::identity_of(built)) return only_by_another ? "" : given;
  return given + ", which is not the one built beside this program: run " + registering(module, invoked_as);
}

}  // namespace

bool is_gone(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD why = GetLastError();
  return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
}

std::string built_beside(const Module& module) {
  const std::string program = this_program();
  if (program.empty()) return "";
  const std::string built = installed_prefix() ? opening::folder_of(program) + "/" + platform::base_name(module.built)
                                               : opening::folder_of(opening::folder_of(program)) + "/" + module.built;
  return GetFileAttributesA(built.c_str()) == INVALID_FILE_ATTRIBUTES ? "" : built;
}

std::string registering(const Module& module, const std::string& invoked_as) {
  const std::string built = built_beside(module);
  const std::string command = program_command(invoked_as) + " register ";
  return built.empty() ? command + "with the path of " + platform::base_name(module.built)
                       : command + platform::shell_word(built);
}

std::string not_registered(const Module& module, const std::string& invoked_as) {
  return std::string(module.what) + " is not registered: run " + registering(module, invoked_as);
}

std::string why_refused(const std::string& invoked_as) {
  const std::string given = reason_given();
  return !given.empty() ? given : given_without_a_reason(kServer, invoked_as, true);
}

namespace {

int failed(const std::string& what, HRESULT result, const Module* answered, const std::string& invoked_as) {
  if (const std::string& settings = platform::call_report().settings; !settings.empty()) return refuse(settings);
  const bool unloaded = result == CO_E_DLLNOTFOUND;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  return refuse(what + (unloaded ? ": cannot load " + platform::module_load_failure() : "") + ": " + code + " (" +
                meaning_of(result) + ")" +
                (answered != nullptr && !unloaded ? given_without_a_reason(*answered, invoked_as) : ""));
}

}  // namespace

int fail(const std::string& what, HRESULT result) { return failed(what, result, nullptr, ""); }

int fail(const std::string& what, HRESULT result, const Module& answered, const std::string& invoked_as) {
  return failed(what, result, &answered, invoked_as);
}

int cannot_create(HRESULT created, const std::string& invoked_as) {
  if (created == CO_E_CLASSSTRING || created == REGDB_E_CLASSNOTREG)
    return refuse("cannot create GAML2KOV.FileCnvt: " + not_registered(kServer, invoked_as));
  return fail("cannot create GAML2KOV.FileCnvt", created, kServer, invoked_as);
}

LONG traces_in(const Text& document) {
  IGamlReader* reader = nullptr;
  if (FAILED(CoCreateInstance(CLSID_GamlReader, nullptr, CLSCTX_INPROC_SERVER, IID_IGamlReader,
                              reinterpret_cast<void**>(&reader))))
    return -1;
  VARIANT options;
  VariantInit(&options);
  options.vt = VT_I4;
  options.lVal = 0;
  LONG flags = 0;
  LONG count = -1;
  IGamlCollection* traces = nullptr;
  if (reader->Load(document.get(), options, &flags) == S_OK && SUCCEEDED(reader->get_Traces(&traces))) {
    if (FAILED(traces->get_Count(&count))) count = -1;
    traces->Release();
  }
  reader->Release();
  return count;
}

bool gaml_writer_registered() {
  IGamlExportConverter* writer = nullptr;
  if (FAILED(CoCreateInstance(CLSID_GamlExportConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IGamlExportConverter,
                              reinterpret_cast<void**>(&writer))))
    return false;
  writer->Release();
  return true;
}

}  // namespace host
