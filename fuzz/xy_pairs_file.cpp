// Fuzz target of the X-Y pairs format class: arbitrary bytes as a text file
// that a spectrum-file object opens read-only as class 25. The format test
// answers and the file is read; where a spectrum comes back (made of the
// pairs by messages 168 and 250 once the DATAPAIR class is registered), it
// is written as an X-Y pairs file again. The library is loaded and
// released around each input, so every object, block and handle is given
// back. The same bytes go through the command line's own reader of X-Y
// pairs: what it reads as spectra, written as X-Y pairs (a heading row and
// a Y column each) and read again, comes back as as many spectra of the
// same 32-bit values (missing ones missing), unless its X lie closer
// together than 32-bit numbers tell apart.
// Seeds: fuzz/xy_pairs_file_seeds.py.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "exchange/exchange.h"
#include "files/files.h"
#include "fuzz/file_objects.h"
#include "fuzz/library.h"
#include "spectrum/spectrum.h"
#include "tools/xy/pairs.h"

namespace {

using fuzz::check;
using fuzz::destroy;

const fuzz::FormatFiles& files() {
  static const fuzz::FormatFiles files("xy_pairs_file", ".txt", AP25_CLASS_ID);
  return files;
}

const fuzz::InputFile& written() {
  static const fuzz::InputFile file("xy_pairs_file_written", ".csv");
  return file;
}

bool same_values(const AP7_SPECTRUM* a, const AP7_SPECTRUM* b) {
  const AP41_HEADERDATA &first = a->header->data, &second = b->header->data;
  if (first.points != second.points || first.first_x != second.first_x || first.last_x != second.last_x) return false;
  const float* y = ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(a));
  const float* again = ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(b));
  for (uint32_t i = 0; i < first.points; ++i) {
    if (!(std::isnan(y[i]) && std::isnan(again[i])) && std::memcmp(&y[i], &again[i], sizeof(float)) != 0) return false;
  }
  return true;
}

// The command line's reading of the input, and of the spectra it gives
// written as X-Y pairs, their heading row and a Y column each, which read
// back as as many spectra of the same values, each unit as written where
// the heading row noted none otherwise.
void read_as_the_command_line_does() {
  const xytext::Read read = xytext::read(files().input().path(), "input.txt");
  check(read.refusal.empty() != read.spectra.empty());
  if (!read.spectra.empty()) {
    check(xytext::share_one_x(read.spectra));
    std::vector<std::string> notes;
    const std::vector<std::string> heading = xytext::heading_row(read.spectra, &notes);
    std::remove(written().path().c_str());
    check(xytext::write(read.spectra, heading, written().path().c_str()));
    const xytext::Read again = xytext::read(written().path(), "written.csv");
    // X closer together than 32-bit numbers tell apart are written as one.
    const bool x_merged = again.refusal.rfind("its X values are not in order", 0) == 0 ||
                          again.refusal.find("is written twice") != std::string::npos;
    check(again.spectra.size() == read.spectra.size() || x_merged);
    for (size_t i = 0; i < again.spectra.size(); ++i) {
      check(same_values(read.spectra[i], again.spectra[i]));
      const uint32_t units = read.spectra[i]->header->data.y_units, back = again.spectra[i]->header->data.y_units;
      check(units == back || !notes.empty());
    }
    for (AP7_SPECTRUM* each : again.spectra) ap7a_Delete(each, nullptr);
  }
  for (AP7_SPECTRUM* spectrum : read.spectra) ap7a_Delete(spectrum, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  files().input().write(data, size);
  check(fuzz::load_library());
  if (AP21_SPECTRUM_FILE* spectrum_file = files().open_input()) {
    const uint32_t answer = GU2_DoMethod_MSG(AP21_FORMAT_TEST, spectrum_file->format, nullptr);
    check(answer == 0 || answer == 1);
    AP_OBJECT* read = ap21_Read(spectrum_file);
    destroy(spectrum_file);
    if (ap7a_spectrum(read) != nullptr) {
      files().write_copy(read);
    } else {
      check(read == nullptr);
    }
    destroy(read);
  }
  read_as_the_command_line_does();
  for (uint16_t class_id : {AP7_CLASS_ID, AP9_CLASS_ID, AP20_CLASS_ID, AP21_CLASS_ID, AP25_CLASS_ID})
    check(APX_GetClassTable()->classes[class_id].live == 0);
  fuzz::release_library();
  return 0;
}
