// kovinfo: prints what the library reads back from native spectral files,
// one block per file: the format, and per spectrum its title, points, X
// range and units, Y units and stored interferograms. `make demo` runs it on
// the files it converted. Titles, which the files hold in their code page,
// are shown in the user's locale's encoding; paths on one line.
//
// Usage: kovinfo FILE...
#include <cstdio>
#include <cstring>
#include <string>

#include "apcomlib/core/core.h"
#include "platform/codepage.h"
#include "platform/home.h"
#include "platform/usertext.h"
#include "tools/opening.h"
#include "tools/readback.h"

namespace {

// The names of the unit codes a conversion gives.
struct UnitName {
  uint32_t code;
  const char* name;
};
constexpr UnitName kUnitNames[] = {
    {1, "wavenumbers"}, {3, "nanometres"}, {4, "micrometres"},   {6, "seconds"},
    {8, "other"},       {12, "log(1/R)"},  {17, "absorbance"},   {20, "Kubelka-Munk"},
    {21, "reflectance"}, {23, "transmittance"}, {32, "Raman shift"}, {40, "no unit"},
};

std::string unit(uint32_t code) {
  for (const UnitName& known : kUnitNames) {
    if (known.code == code) return std::string(known.name) + " (" + std::to_string(code) + ")";
  }
  return "code " + std::to_string(code);
}

const char* format_of(uint16_t format_class) {
  return format_class == AP45_CLASS_ID ? "single spectrum (file type 1)" : "group of spectra (file type 10)";
}

void print_interferogram(const char* which, const AP7_SPECTRUM* interferogram) {
  if (interferogram == nullptr) return;
  const AP41_HEADERDATA& record = interferogram->header->data;
  std::printf("    stored %s interferogram: %u points, %u scans\n", which, static_cast<unsigned>(record.points),
              static_cast<unsigned>(record.NumScans));
}

constexpr char kUsage[] =
    "usage: kovinfo FILE...   print what the library reads back from native spectral files\n"
    "       kovinfo --version show the program's version\n";

// A line on standard error, kept on one line whatever the paths in it hold.
void say(const std::string& what) { std::fprintf(stderr, "kovinfo: %s\n", platform::one_line(what).c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  // An option that stands alone does not pass over what follows it.
  if ((first == "--help" || first == "-h" || first == "--version") && argc > 2) {
    say(first + " takes no arguments, but " + argv[2] + " follows it");
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--version") {
    std::puts("kovinfo " GAML2KOV_VERSION);
    return 0;
  }
  if (argc < 2) {
    say("name at least one file");
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The library loads modules and reads settings from the store.
  if (const std::string problem = platform::store_problem(platform::StoreUse::reading); !problem.empty()) {
    say(problem);
    return 1;
  }
  apcom_RegisterClasses(apcom_LibraryModule());
  GU1_Register_LL();
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const opening::HandedPath path = opening::handed_path(argv[i], "path", true);
    if (!path.refusal.empty()) {
      say(path.refusal);
      status = 1;
      continue;
    }
    if (const char* problem = opening::problem(path.full)) {
      say(std::string("cannot open ") + argv[i] + ": " + problem);
      status = 1;
      continue;
    }
    readback::NativeFile file;
    if (!readback::read(path.full, &file)) {
      say(std::string(argv[i]) + " is not a native spectral file the library reads");
      status = 1;
      continue;
    }
    std::printf("%s: %s, %zu member%s\n", platform::one_line(argv[i]).c_str(), format_of(file.format_class),
                file.spectra.size(), file.spectra.size() == 1 ? "" : "s");
    int member = 0;
    for (const readback::Spectrum& read : file.spectra) {
      const AP41_HEADERDATA& record = read.spectrum->header->data;
      std::printf("  %d. \"%s\": %u points, X %g to %g %s, Y %s\n", ++member,
                  platform::in_users_writing(std::string(record.title, strnlen(record.title, sizeof record.title)), CP_ACP)
                      .c_str(),
                  static_cast<unsigned>(record.points), static_cast<double>(record.first_x),
                  static_cast<double>(record.last_x), unit(record.x_units).c_str(), unit(record.y_units).c_str());
      print_interferogram("sample", read.sample);
      print_interferogram("background", read.background);
    }
  }
  apcom_UnregisterClasses();
  GU1_UnRegister_LL();
  return status;
}
