// kovinfo: prints what the library reads back from the files convert reads
// (but GAML), read as convert reads them, one block per file: the format,
// and per spectrum its title, points, X range and units, Y units,
// collection time, stored texts and stored interferograms. It also gives
// one member's values as columns, and draws a file's spectra as an SVG
// picture, saved as the converter saves its outputs. `make demo` runs it on
// the files it converted. Paths on one line.
//
// Usage: kovinfo FILE...
//        kovinfo --values FILE [MEMBER]
//        kovinfo --plot FILE OUT.svg [MEMBER...]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "apcomlib/core/core.h"
#include "apcomlib/exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/usertext.h"
#include "tools/conversion.h"
#include "tools/format_findings.h"
#include "tools/kovinfo.h"
#include "tools/lines.h"
#include "tools/notes.h"
#include "tools/opening.h"
#include "tools/readback.h"
#include "tools/saving.h"

const char lines::kProgram[] = "kovinfo";

namespace {

using lines::refuse;
using lines::say;

constexpr char kUsage[] =
    "usage: kovinfo FILE...                         print what the library reads back from spectral files\n"
    "       kovinfo --values FILE [MEMBER]          print a member's points (the first's) as X and Y columns\n"
    "       kovinfo --plot FILE OUT.svg [MEMBER...] draw the file's spectra (or the members named) as an SVG picture\n"
    "       kovinfo --version                       show the program's version\n";

int usage_error(const std::string& what) { return lines::misused(what, kUsage); }

// The file the user named, read back whole; false, having said why, where
// it cannot be. `path` receives the path as handed to the library.
bool read_named(const char* named, opening::HandedPath* path, readback::NativeFile* file) {
  *path = opening::handed_path(named, "path", true);
  if (!path->refusal.empty()) {
    say(path->refusal);
    return false;
  }
  if (const std::string refusal = opening::input_refusal(path, named, "cannot open "); !refusal.empty()) {
    say(refusal);
    return false;
  }
  // A native file with its stored interferograms, which only its own
  // reading gives; one cut short is refused below in convert's words, not
  // listed as what is left of it.
  if (readback::native_type(path->full) != 0 &&
      format_findings::layout_findings(path->full, format_findings::Looks::native).empty()) {
    readback::NativeFile native;
    if (readback::read(path->full, &native)) {
      file->format_class = native.format_class;
      file->spectra.swap(native.spectra);
      return true;
    }
  }
  // Any file as convert reads it, refused and noted in its words.
  conversion::Spectra spectra;
  if (!conversion::read_input(named, path->full, &spectra)) {
    say(std::string(named) + " " +
        (spectra.refusal.empty() ? std::string("is not a file the library reads (") + conversion::kFormatsTried + ")"
                                 : platform::in_users_writing(spectra.refusal, CP_UTF8)));
    return false;
  }
  file->format_class = spectra.format_class;
  for (AP7_SPECTRUM*& spectrum : spectra.members) file->spectra.push_back({std::exchange(spectrum, nullptr)});
  for (const notes::Note& note : spectra.notes) say(notes::said(note, named));
  return true;
}

// The members (counted from 0) the words name; false, having said why, where
// one names none of the file's.
bool members_named(const char* named, const std::vector<std::string>& words, const readback::NativeFile& file,
                   std::vector<size_t>* members) {
  for (const std::string& text : words) {
    const std::optional<size_t> member = kovinfo::member_named(text, file.spectra.size());
    if (!member) {
      const size_t count = file.spectra.size();
      say(std::string(named) + " has no member " + text + ": it holds " + std::to_string(count) + " member" +
          (count == 1 ? "" : "s"));
      return false;
    }
    members->push_back(*member - 1);
  }
  return true;
}

int list(int count, char** names) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    opening::HandedPath path;
    readback::NativeFile file;
    if (read_named(names[i], &path, &file))
      kovinfo::print_listing(stdout, names[i], file);
    else
      status = 1;
  }
  return status;
}

int values(const char* named, const char* member) {
  opening::HandedPath path;
  readback::NativeFile file;
  std::vector<size_t> members;
  if (!read_named(named, &path, &file) || !members_named(named, {member != nullptr ? member : "1"}, file, &members))
    return 1;
  kovinfo::print_values(stdout, named, file, members.front() + 1);
  return 0;
}

// Why a picture could not be saved, where the save names no reason of its
// own: what the system answered a step of it.
const char* unnamed_failure(DWORD why) {
  switch (why) {
    case ERROR_ACCESS_DENIED: return "access to the output's folder is denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "the output's folder is gone";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many files are open";
    case ERROR_NOT_ENOUGH_MEMORY: return "there is no memory left";
    default: return "the system refused to save it";
  }
}

int plot(const char* named, const char* out, const std::vector<std::string>& words) {
  opening::HandedPath input;
  readback::NativeFile file;
  std::vector<size_t> members;
  // As convert does, before anything else.
  if (const std::string refusal = saving::umask_refusal(); !refusal.empty()) return refuse(refusal);
  const opening::HandedPath output = opening::handed_path(out, "output path");
  if (!output.refusal.empty()) return refuse(output.refusal);
  if (!read_named(named, &input, &file) || !members_named(named, words, file, &members)) return 1;
  if (words.empty()) {
    for (size_t member = 0; member < file.spectra.size(); ++member) members.push_back(member);
  }
  if (members.empty()) return refuse(std::string(named) + " holds no spectrum to draw");
  const std::vector<std::string> notes = kovinfo::set_apart_other_units(named, file, &members);
  if (const std::string refusal = saving::refusal(out, output, input.full); !refusal.empty())
    return refuse(refusal);
  SetLastError(ERROR_SUCCESS);
  platform::call_report().start_call();
  const bool saved = platform::write_in_place_of(output.full.c_str(), platform::kExportStaging, [&](const char* path) {
    std::FILE* picture = std::fopen(path, "wb");
    if (picture == nullptr) {
      platform::set_last_error_from_errno();
      return false;
    }
    const bool drawn = kovinfo::write_picture(picture, file, members);
    const bool written = !std::ferror(picture);
    if (std::fclose(picture) != 0 || !written) {
      platform::set_last_error_from_errno();
      return false;
    }
    if (!drawn) SetLastError(ERROR_INVALID_DATA);
    return drawn;
  });
  const DWORD why = GetLastError();
  const std::string left = saving::left_behind(output, platform::call_report());
  if (!left.empty()) say(left);
  if (!saved) {
    const std::string failure = saving::save_failure(why, out, "draw", output, platform::call_report());
    return refuse(std::string("cannot draw ") + named + " into " + out + ": " +
                  (why == ERROR_INVALID_DATA ? "a member has no values, or no X range, that can be drawn"
                   : !failure.empty()        ? failure
                                             : unnamed_failure(why)));
  }
  for (const std::string& note : notes) say("note: " + note);
  return left.empty() ? 0 : lines::kFailed;
}

// What the command line asks for, once the library is ready.
int run(int argc, char** argv) {
  const std::string first = argv[1];
  if (first == "--values") return values(argv[2], argc > 3 ? argv[3] : nullptr);
  if (first == "--plot") return plot(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  return list(argc - 1, argv + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  // An option that stands alone does not pass over what follows it.
  if ((first == "--help" || first == "-h" || first == "--version") && argc > 2)
    return usage_error(first + " takes no arguments, but " + argv[2] + " follows it");
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--version") {
    std::puts("kovinfo " GAML2KOV_VERSION);
    return 0;
  }
  if (argc < 2) return usage_error("name at least one file");
  const int operands = argc - 2;
  if (first == "--values" && (operands < 1 || operands > 2))
    return usage_error("--values takes 1 or 2 arguments, FILE [MEMBER], but " + std::to_string(operands) +
                       " were given");
  if (first == "--plot" && operands < 2)
    return usage_error("--plot takes at least 2 arguments, FILE OUT.svg [MEMBER...], but " +
                       std::to_string(operands) + " were given");
  // The library loads modules and reads settings from the store.
  if (const std::string problem = platform::store_problem(platform::StoreUse::reading); !problem.empty())
    return refuse(problem);
  apcom_RegisterClasses(apcom_LibraryModule());
  GU1_Register_LL();
  int status = run(argc, argv);
  // What did not reach standard output (a full disk, a closed pipe) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    status = refuse(std::string("cannot write to the standard output: ") + std::strerror(errno));
  }
  apcom_UnregisterClasses();
  GU1_UnRegister_LL();
  return status;
}
