// gaml2kov: the host program, our stand-in for the workstation host. It
// registers and unregisters server modules in the registry store of
// $GAML2KOV_HOME, each by the path the user gave (made absolute, links kept,
// so that a link switched later is followed), and converts or tests files
// through "GAML2KOV.FileCnvt", which it creates with CoCreateInstance as any
// COM host does. Before a conversion it checks what it can itself (the input
// opens and is a GAML document, the output folder exists and takes a new
// file, the output is a file that may be replaced and not the input itself),
// so that a user learns which of these is wrong. A failure is one line on
// standard error, naming the HRESULT and what it means where the server gave
// one, and a non-zero exit status; a server that gives no reason is named by
// the path the store gives it, with the command that registers the one built
// beside this program where it is another (of an older build, say). The
// commands it suggests run as printed, through the scripts/run32 of the tree
// it lies in where the kernel cannot run this program itself. A module whose
// file is gone, which cannot unregister itself, is unregistered by removing
// the classes registered to its path. Paths go to the server byte for byte:
// each byte is widened through the ANSI code page, which the server narrows
// them with again. It refuses to start on a store that another user could
// change, whose registrations would name the modules it runs, or that the
// command cannot use as it needs, and fails, naming the file, where a file of
// settings in it cannot be read whole or holds a line that is not understood.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/gamlreader/gamlreader.h"
#include "components/gamlwriter/gamlwriter.h"
#include "converter/converter.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/usertext.h"
#include "platform/module_check.h"
#include "platform/walk.h"
#include "platform/workers.h"
#include "tools/batch.h"
#include "tools/conversion.h"
#include "tools/opening.h"
#include "tools/saving.h"

namespace {

constexpr char kUsage[] =
    "usage: gaml2kov convert IN OUT         convert IN (GAML, native, JCAMP-DX, X-Y pairs or VELMARAN)\n"
    "                                       into OUT, in the format its name gives\n"
    "       gaml2kov convert IN OUT --member N  the same for member N of a group alone\n"
    "       gaml2kov convert IN... FOLDER [--to FORMAT] [--jobs N]\n"
    "                                       convert each IN into FOLDER, under its own name\n"
    "       gaml2kov validate FILE FORMAT   test whether FILE is in FORMAT (GAML or KOV_TLVO)\n"
    "       gaml2kov register MODULE        register the COM server MODULE (a path)\n"
    "       gaml2kov unregister MODULE      remove the registration of MODULE\n"
    "       gaml2kov COMMAND --help         show how to use COMMAND\n"
    "       gaml2kov --help                 show this text, the modules to register and what targets give\n"
    "       gaml2kov --version              show the program's version and the modules the store registers\n"
    "The registry store and the Windows folders live under $GAML2KOV_HOME (default ~/.gaml2kov),\n"
    "which must be a folder of this user that no one else may write.\n";

constexpr const char* kFormats[] = {"GAML", "KOV_TLVO"};

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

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

// A line on standard error, kept on one line whatever the paths in it hold.
void say(const std::string& what) { std::fprintf(stderr, "gaml2kov: %s\n", platform::one_line(what).c_str()); }

int refuse(const std::string& what) {
  say(what);
  return kFailed;
}

// Why the server answered no, after a colon, where it said why: what its
// format test looked for and did not find.
std::string reason_given() {
  const std::string& why = platform::call_report().failure;
  return why.empty() ? "" : ": " + platform::in_users_writing(why, CP_UTF8);
}

// The ANSI text as a BSTR, freed with its owner.
class Text {
 public:
  explicit Text(const std::string& text) {
    const std::u16string wide = platform::ansi_widened(text);
    text_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { SysFreeString(text_); }
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

// The converter, created through the registry by its ProgID, for the life
// of the object; `created` tells how the creation went.
class Converter {
 public:
  Converter() {
    CoInitialize(nullptr);
    CLSID clsid;
    created = CLSIDFromProgID(u"GAML2KOV.FileCnvt", &clsid);
    if (SUCCEEDED(created)) {
      created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFileCnvt,
                                 reinterpret_cast<void**>(&converter_));
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (converter_ != nullptr) converter_->Release();
    CoUninitialize();
  }
  IFileCnvt* operator->() const { return converter_; }

  HRESULT created;

 private:
  IFileCnvt* converter_ = nullptr;
};

// A module the host needs: the class it serves, and the module as the
// build makes it below its build folder.
struct Module {
  const char* what;
  const CLSID* clsid;
  const char* built;
};
constexpr Module kServer = {"the GAML converter", &CLSID_FileCnvt, "converter/libgaml2kov.so"};
constexpr Module kReader = {"the GAML reader", &CLSID_GamlReader, "components/gamlreader/gamlreader.so"};
constexpr Module kWriter = {"the GAML writer", &CLSID_GamlExportConverter, "components/gamlwriter/gamlwriter.so"};

// The program as the user named it, in the commands it suggests.
std::string invoked_as = "gaml2kov";

// The member that `convert --member N` names, as given; empty for none.
std::string member_chosen;
// The format `convert --to FORMAT` names, and the files `--jobs N`
// converts at a time, as given; empty for none.
std::string format_chosen;
std::string jobs_chosen;

// The path of this program, absolute; empty where it cannot be known.
std::string this_program() {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, sizeof program);
  return program[0] == '/' ? program : "";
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
    const DWORD attributes = GetFileAttributesA(run32.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return platform::module_path_judgement(run32).verdict == platform::Verdict::safe ? run32 : "";
    if (folder == "/") return "";
  }
}

// This program in a command that runs as printed: where the kernel cannot
// run it itself, through scripts/run32, or through the emulator that
// script calls where this program lies in no tree that holds it.
std::string program_command() {
  const std::string program = platform::shell_word(invoked_as);
  if (platform::kernel_runs_programs_like_this()) return program;
  const std::string run32 = run32_above();
  return (run32.empty() ? std::string("qemu-i386") : platform::shell_word(run32)) + " " + program;
}

// The module as built in the build this program belongs to; empty where
// this program is not in such a build.
std::string built_beside(const Module& module) {
  const std::string program = this_program();
  const std::string built = opening::folder_of(opening::folder_of(program)) + "/" + module.built;
  if (program.empty() || GetFileAttributesA(built.c_str()) == INVALID_FILE_ATTRIBUTES) return "";
  return built;
}

// The command that registers the module: by its path in the build this
// program belongs to, where it is there.
std::string registering(const Module& module) {
  const std::string built = built_beside(module);
  const std::string command = program_command() + " register ";
  return built.empty() ? command + "with the path of " + platform::base_name(module.built)
                       : command + platform::shell_word(built);
}

// That the module is not registered, and the command that registers it.
std::string not_registered(const Module& module) {
  return std::string(module.what) + " is not registered: run " + registering(module);
}

// Who gave a failure without a reason: the module registered for the
// class, by the path the store names, and, where it is not the one built
// beside this program (a module of an older build, say), the command that
// registers that one.
std::string given_without_a_reason(const Module& module, bool only_by_another = false) {
  const std::string registered = platform::registered_server(*module.clsid);
  if (registered.empty()) return "";
  const std::string given = ", given without a reason by " + std::string(module.what) + " " + registered;
  const std::string built = built_beside(module);
  if (built.empty() || saving::identity_of(registered) == saving::identity_of(built)) return only_by_another ? "" : given;
  return given + ", which is not the one built beside this program: run " + registering(module);
}

// Why the converter's format test refused the file: the reason it gave, or,
// where a module other than the one built beside this program gave none,
// that module and the command that registers the one built here.
std::string why_refused() {
  const std::string given = reason_given();
  return !given.empty() ? given : given_without_a_reason(kServer, true);
}

// A module that could not be loaded is named, with the system's reason; a
// file of settings that could not be used is the reason, whatever the call
// that met it answered. Any other code is named with the module that
// `answered` it where one did.
int fail(const std::string& what, HRESULT result, const Module* answered = nullptr) {
  if (const std::string& settings = platform::call_report().settings; !settings.empty()) return refuse(settings);
  const bool unloaded = result == CO_E_DLLNOTFOUND;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  return refuse(what + (unloaded ? ": cannot load " + platform::module_load_failure() : "") + ": " + code + " (" +
                meaning_of(result) + ")" + (answered != nullptr && !unloaded ? given_without_a_reason(*answered) : ""));
}

// Holds the input open where the walk of its path ends, or refuses it.
int hold_input(opening::HandedPath* input, const char* named, const char* cannot_open) {
  const std::string refusal = opening::input_refusal(input, named, cannot_open);
  return refusal.empty() ? 0 : refuse(refusal);
}

// That the converter cannot be created, and why: a missing registration
// with the command that mends it.
int cannot_create(HRESULT created) {
  if (created == CO_E_CLASSSTRING || created == REGDB_E_CLASSNOTREG)
    return refuse("cannot create GAML2KOV.FileCnvt: " + not_registered(kServer));
  return fail("cannot create GAML2KOV.FileCnvt", created, &kServer);
}

// The most members a group file numbers (the library's AP20_NO_KEY2).
constexpr LONG kMostGroupMembers = 9999;

// The number of traces of the GAML document, as the registered reader
// counts them; -1 when it cannot.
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

// Whether the GAML writer is registered where the library asks for it.
bool gaml_writer_registered() {
  IGamlExportConverter* writer = nullptr;
  if (FAILED(CoCreateInstance(CLSID_GamlExportConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IGamlExportConverter,
                              reinterpret_cast<void**>(&writer))))
    return false;
  writer->Release();
  return true;
}

bool has_gaml_extension(const std::string& path) {
  return conversion::target_of(path).format_class == conversion::kGamlClass;
}

// Writes the spectra the library read from IN in the format OUT's name
// gives, as `convert` says it: a refusal, a save that failed, or the notes.
int write_converted(const char* in, const char* out, const conversion::Spectra& spectra,
                    const opening::HandedPath& output_path) {
  const std::string what = std::string("cannot convert ") + in + " to " + out;
  const conversion::Target& target = conversion::target_of(output_path.full);
  if (target.format_class == conversion::kGamlClass && !gaml_writer_registered())
    return refuse(what + ": " + not_registered(kWriter));
  platform::call_report().start_call();
  const conversion::Written written = conversion::write(spectra, member_chosen, output_path.full);
  const DWORD why = GetLastError();
  // Said first, whatever else is.
  const std::string left = saving::left_behind(output_path, platform::call_report());
  if (!left.empty()) say(left);
  if (!written.refusal.empty()) return refuse(what + ": " + written.refusal);
  if (!written.saved) {
    const std::string failure = saving::save_failure(why, out, "convert", output_path, platform::call_report());
    return refuse(what + ": " + (!failure.empty() ? failure : "the library could not write it in the output's format"));
  }
  for (const std::string& note : written.notes)
    say("note: " + std::string(out) + ": " + platform::in_users_writing(note, CP_UTF8));
  return left.empty() ? 0 : kFailed;
}

// IN, which is no GAML document (`not_gaml` says why), read by the
// library as a file of its own formats and written as OUT's name asks.
int convert_read_by_library(const char* in, const char* out, const opening::HandedPath& input_path,
                            const opening::HandedPath& output_path, const std::string& not_gaml) {
  const conversion::Library library;
  conversion::Spectra spectra;
  if (!conversion::read_input(in, input_path.full, &spectra)) {
    // In the words of the format the file looks like; GAML's for one that looks like XML.
    if (!spectra.refusal.empty())
      return refuse(std::string(in) + " " + platform::in_users_writing(spectra.refusal, CP_UTF8));
    return refuse(std::string(in) + " is not a file the library reads (" + conversion::kFormatsTried +
                  "), nor a GAML document" + not_gaml);
  }
  return write_converted(in, out, spectra, output_path);
}

int convert(const char* in, const char* out) {
  opening::HandedPath input_path = opening::handed_path(in, "input path", true);
  const opening::HandedPath output_path = opening::handed_path(out, "output path");
  if (!input_path.refusal.empty()) return refuse(input_path.refusal);
  if (!output_path.refusal.empty()) return refuse(output_path.refusal);
  if (const int status = hold_input(&input_path, in, "cannot open the input "); status != 0) return status;
  if (const std::string problem = saving::refusal(out, output_path, input_path.full); !problem.empty())
    return refuse(problem);

  Converter converter;
  if (FAILED(converter.created)) return cannot_create(converter.created);
  Text input(input_path.full), gaml("GAML"), native("KOV_TLVO"), extra("");
  // The input opens, so a refused format test means the content is not GAML.
  platform::call_report().start_call();
  const HRESULT format = converter->ValidateFormat(input.get(), gaml.get());
  if (format == E_FAIL) return convert_read_by_library(in, out, input_path, output_path, why_refused());
  if (format != S_OK) return fail(std::string("cannot test the format of ") + in, format, &kServer);
  // A format the converter does not write, or one member, is taken from
  // the native file it makes.
  const bool through_native = conversion::target_of(output_path.full).exchange || !member_chosen.empty();
  std::optional<conversion::TempFile> native_file;
  if (through_native) native_file.emplace();
  if (native_file && native_file->path.empty()) {
    return refuse(std::string("cannot convert ") + in + " to " + out +
                  ": no file could be made in the store's temp folder");
  }
  Text output(native_file ? native_file->path : output_path.full);
  SetLastError(ERROR_SUCCESS);
  platform::call_report().start_call();
  const HRESULT result = converter->ConvertFile(input.get(), gaml.get(), output.get(), native.get(), extra.get());
  // What the converter and the reader said, taken before anything else is asked of them.
  const platform::CallReport report = platform::call_report();
  // Said first, whatever else is.
  const std::string left = saving::left_behind(output_path, report);
  if (!left.empty()) say(left);
  const std::string what = std::string("cannot convert ") + in + " to " + out;
  if (result == REGDB_E_CLASSNOTREG) return refuse(what + ": " + not_registered(kReader));
  if (result == E_FAIL) {
    const DWORD why = GetLastError();
    if (const std::string failure = saving::save_failure(why, out, "convert", output_path, report); !failure.empty())
      return refuse(what + ": " + failure);
    if (has_gaml_extension(output_path.full) && !gaml_writer_registered())
      return refuse(what + ": " + not_registered(kWriter));
    if (const LONG traces = traces_in(input); traces > kMostGroupMembers) {
      return refuse(what + ": the document holds " + std::to_string(traces) + " traces, and a group file takes at most " +
                    std::to_string(kMostGroupMembers));
    }
  }
  if (result != S_OK && !report.failure.empty())
    return refuse(what + ": " + platform::in_users_writing(report.failure, CP_UTF8));
  if (result != S_OK) return fail(what, result, &kServer);
  for (const std::string& note : report.notes)
    say("note: " + std::string(out) + ": " + platform::in_users_writing(note, CP_UTF8));
  if (native_file) {
    const conversion::Library library;
    conversion::Spectra spectra;
    if (!conversion::read(native_file->path, &spectra)) return fail(what, E_FAIL);
    return write_converted(in, out, spectra, output_path);
  }
  // A document of one trace is saved as a single spectrum whatever the name.
  if (has_gaml_extension(output_path.full) && converter->ValidateFormat(output.get(), native.get()) == S_OK) {
    say(std::string("note: ") + out +
        " is a native single-spectrum file, since the document has one trace: GAML is written only for a group of "
        "spectra");
  }
  return left.empty() ? 0 : kFailed;
}

// Whether IN holds a group: a GAML document of several traces, or a file
// the library reads as a group. False where that cannot be told: its
// conversion then says why.
bool holds_group(const char* in) {
  opening::HandedPath input_path = opening::handed_path(in, "input path", true);
  if (!input_path.refusal.empty() || !opening::input_refusal(&input_path, in, "").empty()) return false;
  Converter converter;
  if (FAILED(converter.created)) return false;
  Text input(input_path.full), gaml("GAML");
  if (converter->ValidateFormat(input.get(), gaml.get()) == S_OK) return traces_in(input) > 1;
  const conversion::Library library;
  conversion::Spectra spectra;
  return conversion::read_input(in, input_path.full, &spectra) && spectra.group;
}

// The files `--jobs` names, or those this process may run on.
unsigned jobs_wanted() {
  return jobs_chosen.empty() ? platform::processors_usable() : static_cast<unsigned>(std::stoul(jobs_chosen));
}

// `convert IN OUT`, or, where more than one input is given or the last
// argument is a folder, each input into that folder.
int convert_files(int count, char** operands) {
  const char* last = operands[count - 1];
  // A folder may be named with a slash after it, as shells complete it.
  std::string named = last;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  const opening::HandedPath folder = opening::handed_path(named.c_str(), "output path");
  const bool into_folder = count > 2 || (folder.refusal.empty() && opening::is_folder(folder.full));
  if (!into_folder && !format_chosen.empty()) {
    return refuse(std::string("--to names the format of the files converted into a folder, but ") + last +
                  " is no folder: give the format by the ending of its name");
  }
  if (!into_folder) return convert(operands[0], last);
  if (!folder.refusal.empty()) return refuse(folder.refusal);
  if (const std::string problem = saving::output_folder_problem(folder.full); !problem.empty())
    return refuse("the output folder " + folder.shown(problem));
  batch::Request request;
  request.inputs.assign(operands, operands + count - 1);
  request.folder = last;
  request.ending = format_chosen.empty() ? nullptr : conversion::ending_named(format_chosen);
  request.one_member = !member_chosen.empty();
  request.jobs = jobs_wanted();
  if (const std::string clash = batch::clash(request); !clash.empty()) return refuse(clash);
  // The modules are loaded once, here, for every worker.
  Converter converter;
  if (FAILED(converter.created)) return cannot_create(converter.created);
  return batch::run(request, convert, holds_group, say);
}

int validate(const char* file, const char* format) {
  opening::HandedPath path = opening::handed_path(file, "input path", true);
  if (!path.refusal.empty()) return refuse(path.refusal);
  if (const int status = hold_input(&path, file, "cannot open "); status != 0) return status;
  // The format is named as the converter knows it, whatever the case it was given in.
  const char* known = nullptr;
  std::string formats;
  for (const char* name : kFormats) {
    if (_stricmp(name, format) == 0) known = name;
    formats += (formats.empty() ? "" : ", ") + std::string(name);
  }
  if (known == nullptr) return refuse(std::string(format) + " is not a format the converter knows: " + formats);
  Converter converter;
  if (FAILED(converter.created)) return cannot_create(converter.created);
  Text name(path.full), code(format);
  platform::call_report().start_call();
  const HRESULT result = converter->ValidateFormat(name.get(), code.get());
  if (result == E_FAIL) return refuse(std::string(file) + " is not a " + known + " file" + why_refused());
  if (result != S_OK) return fail(std::string("cannot test the format of ") + file, result, &kServer);
  std::printf("%s is a %s file\n", platform::one_line(file).c_str(), known);
  return 0;
}

// Whether the file at the path is not there at all (where a link leads
// nowhere, say), rather than there but not loading.
bool is_gone(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD why = GetLastError();
  return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
}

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

// A new home gets the international settings of a typical machine, so that
// the exchange formats read what other programs write (comma-separated X-Y
// pairs). A home whose WIN.INI has an "intl" section keeps it as it is.
void set_up_home() {
  char keys[256] = {};
  if (GetProfileStringA("intl", nullptr, "", keys, sizeof keys) != 0 || !platform::call_report().settings.empty())
    return;
  WriteProfileStringA("intl", "sDecimal", ".");
  WriteProfileStringA("intl", "sList", ",");
  WriteProfileStringA("intl", "sThousand", ",");
}

struct Command {
  const char* name;
  int arguments;
  const char* operands;  // their names, as the usage gives them
  const char* use;       // what `COMMAND --help` says after its usage line
  bool more = false;  // takes more than `arguments` too
  int (*run)(int count, char** arguments);
  platform::StoreUse store_use;  // a conversion makes its temporary files in the store
};
constexpr Command kCommands[] = {
    {"convert", 2, "IN OUT",
     "       gaml2kov convert IN OUT --member N\n"
     "       gaml2kov convert IN... FOLDER [--to FORMAT] [--jobs N]\n"
     "Converts IN into OUT, in the format OUT's name gives (gaml2kov --help lists them). IN is a GAML\n"
     "document, or a file the library reads: a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN.\n"
     "--member N takes member N of a group alone (numbered from 1, as kovinfo lists them); a group goes\n"
     "to a format of one spectrum (JCAMP-DX, X-Y pairs, VELMARAN) only so. Needs the GAML converter\n"
     "registered, the GAML reader for a GAML document, and the GAML writer for \".GAML\" (gaml2kov --help\n"
     "gives the commands). OUT is replaced only once the conversion succeeds.\n"
     "Where several inputs are given, or the last argument is a folder, each IN is converted into FOLDER\n"
     "under its own name with the ending of the format: the native file's (.spa for one spectrum,\n"
     ".spg for a group), or the one --to names (spa, spg, GAML, jdx, dx, csv, txt or spc, in any\n"
     "case). Each is saved as a single conversion saves it; one that fails is named in one line and\n"
     "stops nothing, and the last line counts what converted and what failed (the exit status is 1\n"
     "where any failed). --jobs N converts N files at a time (by default, as many as there are\n"
     "processors to run on). Inputs that would be saved under one name are refused before anything\n"
     "is written. A stop (Ctrl-C) leaves only whole files, and the last line counts what was done.\n"
     "Options are also given as --member=N, --to=FORMAT, --jobs=N, each once.\n",
     true, [](int count, char** arguments) { return convert_files(count, arguments); }, platform::StoreUse::changing},
    {"validate", 2, "FILE FORMAT",
     "Tests whether FILE is in FORMAT: GAML (the start of a GAML document) or KOV_TLVO (a native\n"
     "spectral file), and says so. Needs the GAML converter registered.\n",
     false, [](int, char** arguments) { return validate(arguments[0], arguments[1]); }, platform::StoreUse::reading},
    {"register", 1, "MODULE",
     "Registers the COM server MODULE in the store, by its path made absolute, links kept, so that\n"
     "conversions load it from there. It replaces the registrations of the classes it serves, such\n"
     "as those of an earlier build's module.\n",
     false, [](int, char** arguments) { return run_registration(arguments[0], true); }, platform::StoreUse::changing},
    {"unregister", 1, "MODULE",
     "Removes the registrations of the COM server MODULE from the store; where the file is gone,\n"
     "those of every class that names its path.\n",
     false, [](int, char** arguments) { return run_registration(arguments[0], false); }, platform::StoreUse::changing},
};

// What `gaml2kov --help` says after the usage: the modules and the commands
// that register them, what a target's name gives, and the exit statuses.
std::string help() {
  std::string text =
      "\nconvert needs the GAML converter registered, the GAML reader for a GAML document, and the GAML\n"
      "writer for a target ending in \".GAML\"; each is registered once:\n";
  for (const Module* module : {&kServer, &kReader, &kWriter})
    text += "  " + std::string(module->what) + ": " + platform::one_line(registering(*module)) + "\n";
  return text +
         "\nWhich target name gives which file (the ending in any case):\n"
         "  .GAML       a GAML document, written by the GAML writer: a group's spectra, or a single\n"
         "              spectrum as a document of one trace; a GAML document of one trace stays a\n"
         "              native single-spectrum file, with a note saying so\n"
         "  .jdx, .dx   JCAMP-DX, one spectrum\n"
         "  .csv, .txt  X-Y pairs, one spectrum\n"
         "  .spc        VELMARAN, one spectrum\n"
         "  any other   a native file: a single-spectrum file for one spectrum (or --member N), a group\n"
         "              file for a group or a GAML document of several traces\n"
         "A GAML document goes to JCAMP-DX, X-Y pairs or VELMARAN through the native file it converts to.\n"
         "\nExit status: 0 on success; 1 on a failure, said in one line on standard error; 2 for an unknown\n"
         "command or a wrong number of arguments.\n";
}

bool asks_for_help(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// An option of convert's, what it takes in words, and where what it is
// given is kept.
struct Option {
  const char* name;
  const char* takes;
  std::string* chosen;
};
const Option kOptions[] = {
    {"--member", "a member's number", &member_chosen},
    {"--to", "a format's ending", &format_chosen},
    {"--jobs", "a number of jobs", &jobs_chosen},
};
constexpr unsigned long kMostJobs = 4096;

// Takes convert's options out of the arguments, each given once, as
// `--NAME VALUE` or `--NAME=VALUE`; why one cannot be taken, or empty.
std::string take_options(std::vector<char*>* arguments) {
  for (auto at = arguments->begin() + 2; at != arguments->end();) {
    const std::string argument = *at;
    const Option* option = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& each) {
      return argument == each.name || argument.rfind(std::string(each.name) + "=", 0) == 0;
    });
    if (option == std::end(kOptions)) {
      ++at;
      continue;
    }
    const std::string name = option->name;
    const bool joined = argument.size() > name.size();
    if (!joined && at + 1 == arguments->end()) return name + " takes " + option->takes + ", but none follows it";
    const std::string value = joined ? argument.substr(name.size() + 1) : std::string(*(at + 1));
    if (!option->chosen->empty())
      return name + " is given twice, as " + *option->chosen + " and " + value + ": give it once";
    if (value.empty()) return name + " takes " + option->takes + ", but is given an empty one";
    *option->chosen = value;
    at = arguments->erase(at, at + (joined ? 1 : 2));
  }
  if (!format_chosen.empty() && conversion::ending_named(format_chosen) == nullptr) {
    return "--to takes a format's ending (" + conversion::endings_named() + "), but " + format_chosen +
           " is none of them";
  }
  const bool digits = jobs_chosen.find_first_not_of("0123456789") == std::string::npos && jobs_chosen.size() <= 4;
  if (!jobs_chosen.empty() && (!digits || std::stoul(jobs_chosen) == 0 || std::stoul(jobs_chosen) > kMostJobs))
    return "--jobs takes a number of jobs from 1 to " + std::to_string(kMostJobs) + ", but " + jobs_chosen +
           " is not one";
  return "";
}

// Reads every hive, so that a hive that cannot be used is named before
// anything is done; its line, or empty.
std::string settings_problem() {
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  }
  return platform::call_report().settings;
}

// What `gaml2kov --version` says after the version: each module the store
// registers, by its path, and whether it is the one built beside this
// program, so that a user tells an upgrade's modules from an earlier one's.
int show_modules() {
  if (const std::string problem = platform::store_problem(platform::StoreUse::reading); !problem.empty())
    return refuse(problem);
  if (const std::string problem = settings_problem(); !problem.empty()) return refuse(problem);
  std::printf("modules registered in the store %s:\n", platform::one_line(platform::home_folder()).c_str());
  for (const Module* module : {&kServer, &kReader, &kWriter}) {
    const std::string registered = platform::registered_server(*module->clsid);
    std::string which;
    if (registered.empty()) {
      which = "not registered";
    } else if (const std::string built = built_beside(*module); is_gone(registered)) {
      which = registered + " (its file is gone)";
    } else if (built.empty()) {
      which = registered;
    } else {
      const bool here = saving::identity_of(registered) == saving::identity_of(built);
      which = registered + (here ? " (the one built beside this program)" : " (not the one built beside this program)");
    }
    std::printf("  %s: %s\n", module->what, platform::one_line(which).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0) invoked_as = argv[0];
  const std::string command = argc > 1 ? argv[1] : "";
  // An option that stands alone does not pass over what follows it.
  if ((asks_for_help(command) || command == "--version") && argc > 2) {
    say(command + " takes no arguments, but " + argv[2] + " follows it");
    std::fputs(kUsage, stderr);
    return kBadUsage;
  }
  if (asks_for_help(command)) {
    std::fputs(kUsage, stdout);
    std::fputs(help().c_str(), stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("gaml2kov " GAML2KOV_VERSION);
    std::fflush(stdout);
    return show_modules();
  }
  const Command* known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const Command& each) { return command == each.name; });
  // convert takes its options anywhere after the command.
  std::vector<char*> arguments(argv, argv + argc);
  if (command == "convert") {
    if (const std::string refusal = take_options(&arguments); !refusal.empty()) {
      say(refusal);
      std::fputs(kUsage, stderr);
      return kBadUsage;
    }
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
  }
  if (known != std::end(kCommands) && std::any_of(argv + 2, argv + argc, asks_for_help)) {
    std::printf("usage: gaml2kov %s %s\n%s", known->name, known->operands, known->use);
    return 0;
  }
  if (known != std::end(kCommands) && (argc == known->arguments + 2 || (known->more && argc > known->arguments + 2))) {
    // A store someone else may change could name modules for this user to run.
    if (const std::string problem = platform::store_problem(known->store_use); !problem.empty())
      return refuse(problem);
    // What such a command makes, it writes and reads again.
    if (const std::string refusal = saving::umask_refusal();
        known->store_use == platform::StoreUse::changing && !refusal.empty())
      return refuse(refusal);
    if (const std::string problem = settings_problem(); !problem.empty()) return refuse(problem);
    set_up_home();
    const std::string& settings = platform::call_report().settings;
    if (!settings.empty()) return refuse(settings);
    const int status = known->run(argc - 2, argv + 2);
    // Settings that one met half way could not be read: the command went on without them.
    return status == 0 && !settings.empty() ? refuse(settings) : status;
  }
  // An unknown command makes no home.
  if (command.empty()) say("name a command");
  if (known == std::end(kCommands) && !command.empty()) say("unknown command " + command);
  if (known != std::end(kCommands)) {
    const int given = argc - 2;
    say(command + " takes " + (known->more ? "at least " : "") + std::to_string(known->arguments) + " argument" +
        (known->arguments == 1 ? "" : "s") +
        ", " + known->operands + ", but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given");
  }
  std::fputs(kUsage, stderr);
  return kBadUsage;
}
