// Fuzz target of the JCAMP-DX format class: arbitrary bytes as a text file
// that a spectrum-file object opens read-only as class 23. The format test
// answers 0 or 1 and the title is asked for. The file is read as `convert`
// reads its input (JCAMP-DX by its ending; what its content alone looks
// like is asked too), which gives spectra, a link file's two or more, or a
// refusal in words; a spectrum read is written as a JCAMP-DX file again and
// that file read back. The library is loaded and released around each input,
// so every object, block and handle is given back.
// Seeds: fuzz/jcamp_file_seeds.py.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "exchange/exchange.h"
#include "files/files.h"
#include "fuzz/file_objects.h"
#include "fuzz/library.h"
#include "spectrum/spectrum.h"
#include "tools/conversion.h"
#include "tools/format_findings.h"

namespace {

using fuzz::check;
using fuzz::destroy;

const fuzz::FormatFiles& files() {
  static const fuzz::FormatFiles files("jcamp_file", ".jdx", AP23_CLASS_ID);
  return files;
}

bool holds_points(const AP7_SPECTRUM* spectrum) {
  return spectrum != nullptr && spectrum->header->data.points >= 1 &&
         spectrum->header->data.points <= AP23_MOST_POINTS;
}

// What the writer accepts reads back as a spectrum of at most as many
// points (leading missing values are not written).
void round_trip(AP7_SPECTRUM* spectrum) {
  if (!files().write_copy(reinterpret_cast<AP_OBJECT*>(spectrum))) return;
  AP7_SPECTRUM* again = files().read_copy();
  check(again == nullptr || again->header->data.points <= spectrum->header->data.points);
  destroy(again);
}

// Read as convert reads its input, as JCAMP-DX by its ending: a spectrum,
// or a link file's list of two or more, or a refusal in words (GAML's test
// words that of an empty file). Its content alone tells the same.
void read_as_convert_does() {
  using format_findings::Looks;
  const std::string& path = files().input().path();
  format_findings::looks_like("input", path);
  const Looks looks = format_findings::looks_like(path, path);
  conversion::Spectra spectra;
  if (!conversion::read_input(path, path, &spectra)) {
    check(!spectra.refusal.empty() || looks == Looks::empty);
    return;
  }
  // A native file's mark wins over the ending.
  if (spectra.format_class != AP23_CLASS_ID) return;
  check(spectra.group ? spectra.members.size() >= 2 : spectra.members.size() == 1);
  for (const AP7_SPECTRUM* spectrum : spectra.members) check(holds_points(spectrum));
  if (!spectra.group) round_trip(spectra.members.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  files().input().write(data, size);
  check(fuzz::load_library());
  if (AP21_SPECTRUM_FILE* spectrum_file = files().open_input()) {
    const uint32_t answer = GU2_DoMethod_MSG(AP21_FORMAT_TEST, spectrum_file->format, nullptr);
    check(answer == 0 || answer == 1);
    char title[256];
    GU2_DoMethod_MSG(AP21_MSG_TITLE, spectrum_file, title);
    destroy(spectrum_file);
  }
  read_as_convert_does();
  for (uint16_t class_id : {AP7_CLASS_ID, AP20_CLASS_ID, AP21_CLASS_ID, AP23_CLASS_ID, AP40_CLASS_ID})
    check(APX_GetClassTable()->classes[class_id].live == 0);
  fuzz::release_library();
  return 0;
}
