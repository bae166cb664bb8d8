// What a file of X-Y pairs text should give, worked out from the text its
// writer wrote (the nearest float of each number) and the table drawn,
// never from a reader; and the first way the spectra read differ from it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apcomlib/spectrum/spectrum.h"
#include "tools/conversion.h"
#include "xy_writers.h"

namespace xywriterstest {

using xywriters::Frame;
using xywriters::Output;

// What a layout's tables draw beyond the usual: Y headings of a milli-unit
// (`Absorbance (mAU)`); whole-number X whose last step is a half
// (400, 401, 402, 403, 403.5), as programs that write the shortest text
// of a number write them; a frame cropped, its first rows left out, so
// that its index starts past 0; or a sheet's whole-number X about 1000,
// with missing cells.
enum class Draws { kUsual, kMilliUnits, kMixedPrecisionX, kCropped, kSheet };

// A number's text as C reads it: without quotes or the signs that group
// its thousands, its decimal sign a point.
inline std::string plain(std::string text, const Output& output) {
  if (!text.empty() && text.front() == '"') text = text.substr(1, text.size() - 2);
  if (output.grouping != 0) text.erase(std::remove(text.begin(), text.end(), output.grouping), text.end());
  std::replace(text.begin(), text.end(), output.decimal, '.');
  return text;
}

// The units words name, as the native file codes them, in the words the
// writers here use: a unit in brackets decides, a quantity's word alone
// where none is named, an intensity is a Raman intensity only beside a
// Raman shift, and a wavelength of no unit or a milli-unit is of units the
// native file does not know; 0 where they name none.
inline constexpr uint32_t kOtherUnits = AP41_YUNITS_OTHER;  // of either axis
inline uint32_t x_units_named(const std::string& words) {
  const std::pair<const char*, uint32_t> named[] = {
      {"Wavenumber (cm-1)", AP41_XUNITS_WAVENUMBERS}, {"wavenumber", AP41_XUNITS_WAVENUMBERS},
      {"cm-1", AP41_XUNITS_WAVENUMBERS},             {"1/CM", AP41_XUNITS_WAVENUMBERS},
      {"Raman shift (cm-1)", AP41_XUNITS_RAMAN_SHIFT}, {"Wavelength (nm)", AP41_XUNITS_NANOMETRES},
      {"nm", AP41_XUNITS_NANOMETRES},                 {"NANOMETERS", AP41_XUNITS_NANOMETRES},
      {"wavelength", kOtherUnits}};
  for (const auto& [name, code] : named) {
    if (words == name) return code;
  }
  return 0;
}
inline uint32_t y_units_named(const std::string& words, uint32_t x_units) {
  if (words.find("mAU") != std::string::npos) return kOtherUnits;
  if (words.find("bsorbance") != std::string::npos) return AP41_YUNITS_ABSORBANCE;
  if (words == "%T") return AP41_YUNITS_TRANSMITTANCE_PERCENT;
  if (words == "intensity") return x_units == AP41_XUNITS_RAMAN_SHIFT ? AP41_YUNITS_RAMAN_INTENSITY : kOtherUnits;
  return 0;
}

// One spectrum of the file: its X limits, its points (missing where a row
// was left out or its cell was; read off straight lines between the points
// written where its X are not evenly spaced, to a float's rounding), its
// title, its units (those its heading names, else those written above the
// table, else wavenumbers and absorbance), and where they are drawn or
// written, notes said of it.
struct Expected {
  float first_x = 0, last_x = 0;  // as written; or ends whose step keeps `written_x` within their digits
  std::vector<std::pair<size_t, std::string>> written_x;  // each row's point and X as written
  std::vector<float> y;
  bool read_off_lines = false;
  std::optional<std::string> title;
  uint32_t x_units = 0, y_units = 0;
  std::vector<std::string> notes;  // the start of each note said of it
};

// The Y at the evenly spaced X from the first written to the last, each on
// the straight line between the two written points around it: the
// native file spaces its points evenly.
inline std::vector<float> read_off_lines(const std::vector<double>& x, const std::vector<float>& y) {
  const size_t n = x.size();
  std::vector<float> even(n);
  for (size_t i = 0; i < n; ++i) {
    const double at = x.front() + (x.back() - x.front()) * static_cast<double>(i) / static_cast<double>(n - 1);
    size_t right = 1;
    while (right + 1 < n && x[right] < at) ++right;
    const double share = (at - x[right - 1]) / (x[right] - x[right - 1]);
    even[i] = static_cast<float>(y[right - 1] + share * (static_cast<double>(y[right]) - y[right - 1]));
  }
  return even;
}

// The note on the spreadsheet's errors written where a Y value would stand
// ("#DIV/0!", "Err:502"), each kept missing: the one, or how many, which
// errors in the order the lines hold them, and where the first stands;
// empty where none is written. The sheet's heading row is its first line.
inline std::string spreadsheet_cells_note(const Frame& frame, const Output& output) {
  size_t count = 0, line = 0, column = 0;
  std::vector<std::string> errors;
  for (size_t i = 0; i < output.rows.size(); ++i) {
    for (size_t c = 0; c < output.columns; ++c) {
      const std::string& text = output.y[c][i];
      if (!std::isnan(frame.y[c][output.rows[i]]) || text.empty() || (text[0] != '#' && text.rfind("Err:", 0) != 0))
        continue;
      if (count++ == 0) line = i + 2, column = output.label_columns + 2 + c * output.y_stride;
      if (std::find(errors.begin(), errors.end(), text) == errors.end()) errors.push_back(text);
    }
  }
  const std::string where = "line " + std::to_string(line), in = " in column " + std::to_string(column);
  if (count <= 1) {
    return count == 0 ? "" : where + " holds \"" + errors.front() + "\"" + in +
                                  ", a spreadsheet's error where a value would stand, so it is kept as a missing value";
  }
  std::string named;
  for (const std::string& error : errors) named += (named.empty() ? "\"" : ", \"") + error + "\"";
  return std::to_string(count) + " cells hold a spreadsheet's error where a value would stand (" + named +
         "), so they are kept as missing values, the first on " + where + in;
}

inline std::vector<Expected> expected_of(const Frame& frame, const Output& output, const std::string& stem, Draws draws) {
  const bool falling = frame.x[1] < frame.x[0];
  size_t low = output.rows.front(), high = output.rows.front();
  size_t low_at = 0, high_at = 0;
  for (size_t i = 0; i < output.rows.size(); ++i) {
    if (output.rows[i] < low) low = output.rows[i], low_at = i;
    if (output.rows[i] > high) high = output.rows[i], high_at = i;
  }
  const float x_low = std::strtof(plain(output.x[low_at], output).c_str(), nullptr);
  const float x_high = std::strtof(plain(output.x[high_at], output).c_str(), nullptr);
  uint32_t x_units = output.named ? x_units_named(frame.x_name) : 0;
  if (x_units == 0) x_units = x_units_named(output.x_unit);
  if (x_units == 0) x_units = AP41_XUNITS_WAVENUMBERS;
  std::vector<Expected> spectra(output.columns);
  for (size_t c = 0; c < output.columns; ++c) {
    Expected& expected = spectra[c];
    expected.first_x = falling ? x_high : x_low;
    expected.last_x = falling ? x_low : x_high;
    expected.y.assign(high - low + 1, NAN);
    for (size_t i = 0; i < output.rows.size(); ++i) {
      // The nearest float of the text, not of the double it stands for.
      const bool missing = std::isnan(frame.y[c][output.rows[i]]);
      const size_t point = falling ? high - output.rows[i] : output.rows[i] - low;
      expected.y[point] = missing ? NAN : std::strtof(plain(output.y[c][i], output).c_str(), nullptr);
      expected.written_x.emplace_back(point, plain(output.x[i], output));
    }
    // A heading "Title (Absorbance)" titles its column; a group's columns
    // are titled by their headings, or by the file's name and column.
    const std::string unit = " (Absorbance)";
    const std::string name = output.named ? frame.y_names[c] : "";
    const bool titled = name.size() > unit.size() && name.compare(name.size() - unit.size(), unit.size(), unit) == 0;
    const std::string title = titled ? name.substr(0, name.size() - unit.size()) : name;
    const size_t file_column = output.label_columns + 2 + c * output.y_stride;
    expected.x_units = x_units;
    expected.y_units = y_units_named(name, x_units);
    if (expected.y_units == 0) expected.y_units = y_units_named(output.y_unit, x_units);
    if (expected.y_units == 0) expected.y_units = AP41_YUNITS_ABSORBANCE;
    if (output.columns == 1) {
      expected.title = titled ? title : stem;
    } else {
      expected.title = !title.empty() ? title : stem + ", column " + std::to_string(file_column);
    }
    if (draws == Draws::kMilliUnits) {
      // A milli-unit is no unit of the native file's; what the words before it title is the units' rule.
      expected.title.reset();
      expected.notes.push_back("the heading \"" + name + "\" of column " + std::to_string(file_column) +
                               " names units that the native file does not know, so they are stored as \"other\"");
    }
    if (draws == Draws::kMixedPrecisionX) {
      // Whole numbers beside a number with decimals are exact: 403 and 403.5 are half a step apart, not one.
      std::vector<double> x;
      std::vector<float> y;
      for (size_t i = 0; i < output.rows.size(); ++i) {
        x.push_back(std::strtod(plain(output.x[i], output).c_str(), nullptr));
        y.push_back(std::strtof(plain(output.y[c][i], output).c_str(), nullptr));
      }
      expected.y = read_off_lines(x, y);
      expected.read_off_lines = true;
      expected.notes.emplace_back("the X values are not evenly spaced");
    }
  }
  if (std::string note = spreadsheet_cells_note(frame, output); !note.empty()) spectra.front().notes.push_back(note);
  if (output.y_stride > 1 && output.columns > 1) {
    std::string spacers = output.columns == 2 ? "column 3 is" : "columns 3 and 6 are";
    spectra.front().notes.push_back(spacers + " empty on every line and unheaded, as a spreadsheet leaves a column "
                                              "between tables side by side, so " + (output.columns == 2 ? "it is" : "they are") +
                                    " left out");
  }
  return spectra;
}

inline bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Half a unit of the last digit a number's text writes ("1471.13" 0.005, "4.0e+02" 5).
inline double half_unit_of(const std::string& text) {
  const size_t point = text.find('.');
  const size_t exponent = text.find_first_of("eEdD");
  const size_t mantissa_end = exponent == std::string::npos ? text.size() : exponent;
  const long decimals = point == std::string::npos || point > mantissa_end ? 0 : static_cast<long>(mantissa_end - point - 1);
  const long power = exponent == std::string::npos ? 0 : std::strtol(text.c_str() + exponent + 1, nullptr, 10);
  return 0.5 * std::pow(10.0, static_cast<double>(power - decimals));
}

// Whether every X written lies within its digits of its point's X on the
// spacing from `first_x` to `last_x` (and two steps of a 32-bit number):
// X limits other than those written, which %g's rounding of the last X
// asks for, keep each X where it was written.
inline bool keeps_written_x(const Expected& expected, float first_x, float last_x) {
  if (expected.read_off_lines || expected.y.size() < 2) return false;
  const float widest = std::max(std::fabs(first_x), std::fabs(last_x));
  const double single = std::nextafter(widest, INFINITY) - widest;
  const double step = (static_cast<double>(last_x) - first_x) / static_cast<double>(expected.y.size() - 1);
  return std::all_of(expected.written_x.begin(), expected.written_x.end(), [&](const auto& written) {
    const double at = first_x + step * static_cast<double>(written.first);
    return std::fabs(at - std::strtod(written.second.c_str(), nullptr)) <= half_unit_of(written.second) + 2 * single;
  });
}

inline std::string shown(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The first way the spectra read differ from those expected; empty where none does.
inline std::string difference(const conversion::Spectra& spectra, const std::vector<Expected>& expected) {
  if (spectra.members.size() != expected.size()) {
    return std::to_string(spectra.members.size()) + " spectra read, not " + std::to_string(expected.size());
  }
  if (spectra.group != (expected.size() > 1)) return spectra.group ? "read as a group" : "not read as a group";
  for (size_t c = 0; c < expected.size(); ++c) {
    const std::string member = "spectrum " + std::to_string(c + 1) + ": ";
    const AP41_HEADERDATA& record = spectra.members[c]->header->data;
    const float first_x = record.first_x, last_x = record.last_x;
    if ((!same_value(first_x, expected[c].first_x) || !same_value(last_x, expected[c].last_x)) &&
        !keeps_written_x(expected[c], first_x, last_x)) {
      return member + "X from " + shown(first_x) + " to " + shown(last_x) + ", not from " + shown(expected[c].first_x) +
             " to " + shown(expected[c].last_x);
    }
    if (record.points != expected[c].y.size()) {
      return member + std::to_string(record.points) + " points, not " + std::to_string(expected[c].y.size());
    }
    const float* y = ap7b_GetDataPtr(spectra.members[c]);
    for (size_t i = 0; i < expected[c].y.size(); ++i) {
      const float want = expected[c].y[i];
      const bool near = expected[c].read_off_lines && std::fabs(y[i] - want) <= 1e-6f * std::fabs(want);
      if (!same_value(y[i], want) && !near) {
        return member + "point " + std::to_string(i) + " is " + shown(y[i]) + ", not " + shown(want);
      }
    }
    if (expected[c].title && std::string(record.title) != *expected[c].title) {
      return member + "titled \"" + std::string(record.title) + "\", not \"" + *expected[c].title + "\"";
    }
    if (record.x_units != expected[c].x_units || record.y_units != expected[c].y_units) {
      return member + "units " + std::to_string(record.x_units) + " and " + std::to_string(record.y_units) + ", not " +
             std::to_string(expected[c].x_units) + " and " + std::to_string(expected[c].y_units);
    }
    const std::vector<std::string> said = notes::texts(spectra.notes);
    for (const std::string& note : expected[c].notes) {
      if (std::none_of(said.begin(), said.end(), [&](const std::string& each) {
            return each.rfind(note, 0) == 0;
          })) {
        return member + "no note \"" + note + "\"";
      }
    }
  }
  return "";
}

}  // namespace xywriterstest
