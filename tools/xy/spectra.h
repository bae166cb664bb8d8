// What the spectra made of an X-Y pairs table (spectra.cpp) and the
// writer of X-Y pairs (writer.cpp) share: the codes a table's headings
// store, so that the writer says where a unit would not read back, and a
// title in the native file's code page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/xy/units.h"

namespace xytext {

// What the reader stores of a table's headings: the units it names, and
// the codes stored, an interferogram where no unit but an interferogram's
// is named and the X count the points from 0.
struct Headings {
  Unit x;
  std::vector<Unit> y;
  bool interferogram = false;
  uint32_t x_code = 0;
  std::vector<uint32_t> y_codes;
};
Headings headings_of(const std::string& x_heading, const std::vector<std::string>& y_headings, bool counts_points);

// The text in the native file's code page: valid UTF-8 as Windows-1252 (a
// letter it lacks as "?", which `lost` says), other bytes as they are.
std::string in_code_page(const std::string& text, bool* lost);

}  // namespace xytext
