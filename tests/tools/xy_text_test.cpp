// X-Y pairs text as spreadsheets, numpy, R and instruments write it, read
// by the command line's own reader (in this process, as convert and
// kovinfo call it), each value compared with the float the test's own
// reading of the text it wrote gives; refusals that say what was found
// where; pairs the tool writes coming back bit for bit; and convert run
// on such a file as a user runs it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apcomlib/exchange/exchange.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/usertext.h"
#include "support/test_home.h"
#include "tools/conversion.h"
#include "tools/readback.h"
#include "tools/xy/layout.h"
#include "tools/xy/marks.h"
#include "tools/xy/pairs.h"
#include "tools/xy/readings.h"

namespace xytexttest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// A spreadsheet as a program writes it: a heading row (or none), then one
// line a row of X and Y values, each number formatted by `format`; cells
// separated by `separator`, decimal commas where `comma`, every cell
// quoted where `quoted`, after `start` (a byte order mark, "sep=;").
struct Sheet {
  std::vector<std::string> heading;
  std::vector<std::vector<double>> rows;
  const char* format = "%g";
  std::string separator = ",";
  bool comma = false;
  bool quoted = false;
  std::string start = "";
  std::string end = "\r\n";
};

// A number as the sheet writes it; NaN as `missing`.
std::string cell_text(const Sheet& sheet, double value, const std::string& missing) {
  std::string text = missing;
  if (!std::isnan(value)) {
    char number[64];
    std::snprintf(number, sizeof number, sheet.format, value);
    text = number;
  }
  if (sheet.comma) std::replace(text.begin(), text.end(), '.', ',');
  return sheet.quoted ? "\"" + text + "\"" : text;
}

// The file's text, and the values as the test reads them back from it:
// each cell's text read by strtof in the C locale.
struct Written {
  std::string text;
  std::vector<double> x;
  std::vector<std::vector<float>> columns;
};

Written write_sheet(const Sheet& sheet, const std::string& missing = "nan") {
  Written written{sheet.start, {}, {}};
  auto line = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) written.text += (i == 0 ? "" : sheet.separator) + cells[i];
    written.text += sheet.end;
  };
  if (!sheet.heading.empty()) line(sheet.heading);
  written.columns.resize(sheet.rows.front().size() - 1);
  for (const std::vector<double>& row : sheet.rows) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size(); ++i) {
      cells.push_back(cell_text(sheet, row[i], missing));
      std::string plain = cells.back();
      plain.erase(std::remove(plain.begin(), plain.end(), '"'), plain.end());
      std::replace(plain.begin(), plain.end(), ',', '.');
      if (i == 0) {
        written.x.push_back(std::strtod(plain.c_str(), nullptr));
      } else {
        written.columns[i - 1].push_back(std::isnan(row[i]) ? kNaN : std::strtof(plain.c_str(), nullptr));
      }
    }
    line(cells);
  }
  return written;
}

std::vector<std::vector<double>> rows_of(const std::vector<double>& x, const std::vector<std::vector<double>>& ys) {
  std::vector<std::vector<double>> rows;
  for (size_t i = 0; i < x.size(); ++i) {
    rows.push_back({x[i]});
    for (const std::vector<double>& y : ys) rows.back().push_back(y[i]);
  }
  return rows;
}

std::vector<double> steps(double first, double step, size_t count) {
  std::vector<double> x;
  for (size_t i = 0; i < count; ++i) x.push_back(first + step * static_cast<double>(i));
  return x;
}

std::vector<double> wave(size_t count, double scale, double phase = 0.0) {
  std::vector<double> y;
  for (size_t i = 0; i < count; ++i) y.push_back(scale * std::sin(phase + 0.37 * static_cast<double>(i)) + 1e-7 * i);
  return y;
}

// The text in UTF-16 after its byte order mark, as pandas' encoding="utf-16"
// and a spreadsheet's "Unicode text" write it; `text` in UTF-8 of the BMP.
std::string utf16(const std::string& text, bool big_endian) {
  std::string wide = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    unsigned code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    const char high = static_cast<char>(code >> 8), low = static_cast<char>(code & 0xFF);
    wide += big_endian ? std::string{high, low} : std::string{low, high};
    at += length;
  }
  return wide;
}

std::string repeated(const std::string& line, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += line;
  return text;
}

// The library in this process, as the host has it.
class XyText : public ::testing::Test {
 protected:
  void SetUp() override { library_.emplace(); }
  void TearDown() override { library_.reset(); }

 private:
  std::optional<conversion::Library> library_;
};

// The header's fields the tests compare, by value: the record is packed.
struct Header {
  std::string title;
  uint32_t time, x_units, y_units;
  float first_x, last_x;
};
Header header_of(const AP7_SPECTRUM* spectrum) {
  const AP41_HEADERDATA& record = spectrum->header->data;
  return {record.title, record.time, record.x_units, record.y_units, record.first_x, record.last_x};
}

std::vector<float> values_of(const AP7_SPECTRUM* spectrum) {
  const float* data = ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(spectrum));
  return std::vector<float>(data, data + spectrum->header->data.points);
}

bool has_note(const std::vector<notes::Note>& notes, const std::string& start) {
  return std::any_of(notes.begin(), notes.end(), [&](const notes::Note& note) { return note.text().rfind(start, 0) == 0; });
}

// Each file holds what its program wrote: the X axis from the first X
// written to the last (rising), each Y the float of its text at its X
// (missing ones missing), the units its heading names (wavenumbers and
// absorbance where none does, said in notes), undated, titled by the
// file's name or, for several Y columns, by their headings.
TEST_F(XyText, FilesAsProgramsWriteThemReadAsWritten) {
  const std::vector<double> ir = steps(4000.0, -1.92867, 1868);  // falling, as IR software writes it
  const std::vector<double> uv = steps(200.0, 1.0, 601);         // a UV-Vis spectrum at 1 nm
  const struct {
    const char* name;
    Sheet sheet;
    const char* missing;
    uint32_t x_units;
    std::vector<uint32_t> y_units;
    std::vector<std::string> titles;
    bool assumed_x;  // the note that no heading names the X units
  } cases[] = {
      {"ir.csv", {{"Wavenumber (cm-1)", "Absorbance"}, rows_of(ir, {wave(1868, 0.8)}), "%.4f"}, "nan",
       1, {17}, {"ir"}, false},
      {"spreadsheet-de.csv",
       {{"\"Wellenzahl / cm-1\"", "\"Probe A\"", "\"Probe B\""}, rows_of(steps(400, 4, 50), {wave(50, 1), wave(50, 2, 1)}),
        "%.6f", ";", true, false, "\xEF\xBB\xBFsep=;\r\n"},
       "", 1, {17, 17}, {"Probe A", "Probe B"}, false},
      {"tabs.txt", {{"Wavelength (nm)", "%T"}, rows_of(uv, {wave(601, 40)}), "%.5f", "\t", true, false, "", "\n"}, "#N/A",
       3, {16}, {"tabs"}, false},
      {"numpy.txt",
       {{"# Raman shift (cm-1)", "Intensity"}, rows_of(steps(-100, 2.5, 120), {wave(120, 1e4)}), "%.18e", ","}, "nan",
       32, {31}, {"numpy"}, false},
      {"numpy-plain.dat", {{}, rows_of(steps(1000, 0.5, 40), {wave(40, 1e-3)}), "%.18e", " ", false, false, "", "\n"},
       "nan", 1, {17}, {"numpy-plain"}, true},
      {"r.csv",
       {{"\"x\"", "\"sample 1\"", "\"sample 2\""}, rows_of(steps(500, 2, 30), {wave(30, 1), wave(30, 1, 2)}), "%.15g",
        ",", false, false, "", "\n"},
       "NA", 1, {17, 17}, {"sample 1", "sample 2"}, true},
      {"mac.csv", {{}, rows_of(uv, {wave(601, 0.5)}), "%g", ",", false, false, "", "\r"}, "#NaN", 1, {17}, {"mac"}, true},
      {"seven-digits.csv", {{}, rows_of(steps(4380.2266, 0.2379161, 5000), {wave(5000, 1)}), "%e"}, "#NaN", 1, {17},
       {"seven-digits"}, true},
      {"quoted.csv",
       {{"Wavelength (um)", "Reflectance (%)"}, rows_of(steps(2.5, 0.01, 80), {wave(80, 30)}), "%.2f", ",", true, true},
       "", 4, {11}, {"quoted"}, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    Sheet sheet = each.sheet;
    // A missing value in every column.
    for (size_t column = 1; column < sheet.rows.front().size(); ++column) sheet.rows[3 + column][column] = NAN;
    const Written written = write_sheet(sheet, each.missing);
    const std::string path = testsupport::write_file(each.name, written.text);
    EXPECT_TRUE(xytext::taken_for_pairs(path, path));
    conversion::Spectra spectra;
    ASSERT_TRUE(conversion::read(path, &spectra)) << spectra.refusal;
    EXPECT_EQ(spectra.format_class, AP25_CLASS_ID);
    EXPECT_EQ(spectra.group, each.titles.size() > 1);
    ASSERT_EQ(spectra.members.size(), each.titles.size());
    EXPECT_EQ(has_note(spectra.notes, "no heading names the X units"), each.assumed_x);
    const bool falling = written.x.back() < written.x.front();
    for (size_t i = 0; i < spectra.members.size(); ++i) {
      const Header record = header_of(spectra.members[i]);
      EXPECT_EQ(record.title, each.titles[i]);
      EXPECT_EQ(record.x_units, each.x_units);
      EXPECT_EQ(record.y_units, each.y_units[i]);
      EXPECT_EQ(record.time, 0u) << "undated";
      EXPECT_EQ(record.first_x, static_cast<float>(falling ? written.x.back() : written.x.front()));
      EXPECT_EQ(record.last_x, static_cast<float>(falling ? written.x.front() : written.x.back()));
      std::vector<float> expected = written.columns[i];
      if (falling) std::reverse(expected.begin(), expected.end());
      const std::vector<float> y = values_of(spectra.members[i]);
      ASSERT_EQ(y.size(), expected.size());
      size_t differing = 0;
      for (size_t j = 0; j < y.size(); ++j) differing += same_value(y[j], expected[j]) ? 0 : 1;
      EXPECT_EQ(differing, 0u) << "of " << y.size();
    }
  }
}

// X as written: a step of 1 from 200 stays at 200, X below 0 keep their
// values, and only X of 0, 1, ... n − 1 count the points of an
// interferogram. X not evenly spaced are put on an even spacing with a
// note, each Y on the straight line between the written points around it.
TEST_F(XyText, XStaysAsWritten) {
  const struct {
    const char* name;
    std::string text;
    float first_x, last_x;
    uint32_t x_units, y_units;
    std::vector<float> y;
    bool uneven;
  } cases[] = {
      {"uv.csv", "200,0.1\n201,0.5\n202,0.25\n203,0.75\n204,0.2\n", 200, 204, 1, 17, {0.1f, 0.5f, 0.25f, 0.75f, 0.2f}, false},
      {"anti-stokes.csv", "-200,1\n-100,2\n0,3\n100,4\n", -200, 100, 1, 17, {1, 2, 3, 4}, false},
      {"interferogram.txt", "0 0.5\n1 -2\n2 8\n3 1\n", 0, 3, AP41_XUNITS_POINTS, AP41_YUNITS_INTERFEROGRAM,
       {0.5f, -2, 8, 1}, false},
      {"uneven.csv", "400,0\n401,1\n405,5\n420,20\n500,100\n", 400, 500, 1, 17, {0, 25, 50, 75, 100}, true},
      {"missing-between.csv", "10,0\n11,#NaN\n15,4\n20,6\n", 10, 20, 1, 17,
       {0, NAN, static_cast<float>(4.0 + 2.0 / 3.0), 6}, true},
      {"doubling.csv", "1,1\n2,2\n4,4\n8,8\n", 1, 8, 1, 17,
       {1, static_cast<float>(1.0 + 7.0 / 3.0), static_cast<float>(1.0 + 14.0 / 3.0), 8}, true},
      {"one.csv", "1500,0.25\n", 1500, 1500, 1, 17, {0.25f}, false},
      {"tiny-and-infinite.csv", "1,1e-50\n2,-inf\n3,Infinity\n", 1, 3, 1, 17, {0, -kInfinity, kInfinity}, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    conversion::Spectra spectra;
    ASSERT_TRUE(conversion::read(testsupport::write_file(each.name, each.text), &spectra)) << spectra.refusal;
    ASSERT_EQ(spectra.members.size(), 1u);
    const Header record = header_of(spectra.members.front());
    EXPECT_EQ(record.first_x, each.first_x);
    EXPECT_EQ(record.last_x, each.last_x);
    EXPECT_EQ(record.x_units, each.x_units);
    EXPECT_EQ(record.y_units, each.y_units);
    const std::vector<float> y = values_of(spectra.members.front());
    ASSERT_EQ(y.size(), each.y.size());
    for (size_t i = 0; i < y.size(); ++i) EXPECT_TRUE(same_value(y[i], each.y[i])) << i << ": " << y[i];
    EXPECT_EQ(has_note(spectra.notes, "the X values are not evenly spaced"), each.uneven);
  }
}

// Layouts numpy, spreadsheets and R write, each read as its program meant
// it: numpy's heading split by single blanks names each column's units;
// A spreadsheet's thousands groups in comma-separated values are thousands (with
// a note), a decimal comma stays one; an empty cell at the end of the first
// line of values is a missing value; a row left out of whole-number X is
// kept missing at its X (with a note); row labels, judged by their whole
// column, are left out (with a note); several spectra each beside the
// same X are a group; the lines instruments and numpy write around a
// table are left out (with a note); UTF-16 is read by its mark; seconds
// are minutes divided by 60 (with a note). The values expected are the
// test's own reading of each text.
TEST_F(XyText, WhatNumpySpreadsheetsAndRWriteIsReadAsMeant) {
  const std::string numpy_rows = "4.000000000000000000e+02 9.000000000000000000e+01\n"
                                 "4.010000000000000000e+02 8.000000000000000000e+01\n"
                                 "4.020000000000000000e+02 7.000000000000000000e+01\n";
  const std::string no_x_units = "no heading names the X units";
  const std::string no_y_units = "no heading names the Y units of ";
  const std::string labels_unheaded = "column 1 has no heading and holds whole numbers before the X values, as the row "
                                      "labels of a filtered or sorted table do, so it is left out";
  const std::string named_labels = "column 1, headed \"name\", labels the rows, so it is left out, and column 2 holds "
                                   "the X values";
  const std::string labels_on_line = "column 1 holds whole numbers that the next column's values follow on one straight "
                                     "line, as X values follow the row labels of a filtered or cropped table, so it is "
                                     "left out, and column 2 holds the X values";
  auto not_known = [](const std::string& heading) {
    return "the heading \"" + heading + "\" of column 2 names units that the native file does not know, so they are "
           "stored as \"other\"";
  };
  const std::string numpy_csv = "4.000000000000000000e+02,9.000000000000000000e+01\n"
                                "4.010000000000000000e+02,8.000000000000000000e+01\n"
                                "4.020000000000000000e+02,7.000000000000000000e+01\n";
  const struct {
    const char* name;
    std::string text;
    uint32_t x_units;
    std::vector<uint32_t> y_units;
    float first_x, last_x;
    std::vector<std::vector<float>> y;
    std::vector<std::string> notes;  // the start of each note after the first, in order
  } cases[] = {
      {"numpy-percent.txt", "# Wavenumber (cm-1) %T\n" + numpy_rows, 1, {16}, 400, 402, {{90, 80, 70}}, {}},
      {"numpy-transmittance.txt", "# Wavenumber (cm-1) Transmittance\n" + numpy_rows, 1, {23}, 400, 402,
       {{90, 80, 70}}, {}},
      {"numpy-intensity.txt", "# Wavenumber (cm-1) Intensity\n" + numpy_rows, 1, {8}, 400, 402, {{90, 80, 70}},
       {"the heading \"Intensity\" of column 2 names units"}},
      {"numpy-counts.txt", "# Raman shift (cm-1) Counts\n" + numpy_rows, 32, {31}, 400, 402, {{90, 80, 70}}, {}},
      {"spreadsheet-thousands.csv", "Wavenumber (cm-1),Absorbance\r\n\"1,000\",0.5\r\n\"1,002\",0.25\r\n\"1,004.0\",0.125\r\n",
       1, {17}, 1000, 1004, {{0.5f, 0.25f, 0.125f}},
       {"commas in the values group thousands, as in \"1,000\" on line 2, which is read as 1000"}},
      {"decimal-comma.csv", "x,y\r\n\"400,5\",\"0,25\"\r\n\"401,5\",\"0,5\"\r\n", 1, {17}, 400.5f, 401.5f,
       {{0.25f, 0.5f}}, {no_x_units, no_y_units + "column 2"}},
      {"first-line-missing.csv", "x,a,b\r\n1,2,\r\n2,3,4\r\n3,4,5\r\n", 1, {17, 17}, 1, 3, {{2, 3, 4}, {kNaN, 4, 5}},
       {no_x_units, no_y_units + "columns 2 and 3"}},
      {"first-line-missing-unheaded.csv", "1,\r\n2,3\r\n3,4\r\n", 1, {17}, 1, 3, {{kNaN, 3, 4}},
       {no_x_units, no_y_units + "column 2"}},
      {"row-left-out.csv", "400,0\n401,1\n402,2\n403,3\n404,4\n406,6\n407,7\n408,8\n409,9\n", 1, {17}, 400, 409,
       {{0, 1, 2, 3, 4, kNaN, 6, 7, 8, 9}},
       {no_x_units, no_y_units, "the X values step evenly with 1 X left out, the first at 405, each kept"}},
      {"rows-left-out.csv", "0,0\n1,nan\n3,3\n4,4\n", 1, {17}, 0, 4, {{0, kNaN, kNaN, 3, 4}},
       {no_x_units, no_y_units, "the X values step evenly with 1 X left out, the first at 2,"}},
      {"r.csv", "\"\",\"wavenumber\",\"absorbance\"\n\"1\",400,0.1\n\"2\",402,0.2\n\"3\",404,0.3\n", 1, {17}, 400,
       404, {{0.1f, 0.2f, 0.3f}}, {"column 1 has no heading and counts the rows from 1, as R's row names do"}},
      {"r-group.csv", "\"\",\"x\",\"A\",\"B\"\n\"1\",7,1,NA\n\"2\",8,2,5\n", 1, {17, 17}, 7, 8, {{1, 2}, {kNaN, 5}},
       {no_x_units, no_y_units + "columns 3 and 4", "column 1 has no heading"}},
      {"seconds.csv", "Time (s),Absorbance\n0,1\n60,2\n120,3\n", 6, {17}, 0, 2, {{1, 2, 3}},
       {"X in seconds are kept as minutes, each divided by 60"}},
      // A comma that can only mark decimals makes every comma of the file one.
      {"pandas-decimal-comma.csv", "x,y\n\"1,5\",\"2,0\"\n\"2,5\",\"3,125\"\n\"3,5\",\"4,0\"\n", 1, {17}, 1.5f, 3.5f,
       {{2, 3.125f, 4}}, {no_x_units, no_y_units}},
      {"leading-zero.csv", "\"3996,0\",\"0,375\"\n\"3998,0\",\"0,5\"\n", 1, {17}, 3996, 3998, {{0.375f, 0.5f}},
       {no_x_units, no_y_units}},
      {"some-quoted.csv", "1,\"0,5\"\n2,\"1,250\"\n3,\"0,125\"\n", 1, {17}, 1, 3, {{0.5f, 1.25f, 0.125f}},
       {no_x_units, no_y_units}},
      {"us-thousands.csv", "\"1,000.5\",\"-1,234.25\"\n\"1,001.5\",\"2,000\"\n", 1, {17}, 1000.5f, 1001.5f,
       {{-1234.25f, 2000}},
       {no_x_units, no_y_units, "commas in the values group thousands, as in \"1,000.5\" on line 1, which is read as 1000.5"}},
      // Thousands as German and French spreadsheets group them, in UTF-8 and Windows-1252.
      {"german.csv", "1.000,5;0,1\n1.001,5;0,2\n1.002,5;0,3\n", 1, {17}, 1000.5f, 1002.5f, {{0.1f, 0.2f, 0.3f}},
       {no_x_units, no_y_units, "points in the values group thousands, as in \"1.000,5\" on line 1, which is read as 1000.5"}},
      {"german-whole.csv", "1.000;2.125\n1.001,5;0,5\n", 1, {17}, 1000, 1001.5f, {{2125, 0.5f}},
       {no_x_units, no_y_units, "points in the values group thousands, as in \"1.000\" on line 1, which is read as 1000"}},
      {"french.csv", "\"1 000,5\";0,1\n\"1 001,5\";0,2\n", 1, {17}, 1000.5f, 1001.5f, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "blanks in the values group thousands, as in \"1 000,5\" on line 1, which is read as 1000.5"}},
      {"french-no-break.csv", "1\xC2\xA0" "000,5;0,1\n1\xE2\x80\xAF" "001,5;2\xC2\xA0" "000\n", 1, {17}, 1000.5f, 1001.5f,
       {{0.1f, 2000}}, {no_x_units, no_y_units, "blanks in the values group thousands, as in \"1\xC2\xA0" "000,5\""}},
      {"french-1252.csv", "1\xA0" "000,5\t0,1\n1\xA0" "001,5\t0,2\n", 1, {17}, 1000.5f, 1001.5f, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "blanks in the values group thousands, as in \"1\xA0" "000,5\""}},
      // Blanks between decimal commas part cells.
      {"blanks-and-decimal-commas.txt", "4000,5 120,25\n4001,5 121,25\n", 1, {17}, 4000.5f, 4001.5f, {{120.25f, 121.25f}},
       {no_x_units, no_y_units}},
      // Row labels: pandas' index from 0, R's write.table row names under a heading one name short.
      {"pandas-index.csv", ",wavenumber,absorbance\n0,400.0,0.1\n1,402.0,0.2\n2,404.0,0.3\n", 1, {17}, 400, 404,
       {{0.1f, 0.2f, 0.3f}}, {"column 1 has no heading and counts the rows from 0, as pandas' index does, so it is left out"}},
      {"pandas-index-group.csv", ",A,B\n0,400,1\n1,401,2\n2,402,3\n", 1, {17}, 400, 402, {{1, 2, 3}},
       {no_x_units, no_y_units + "column 3", "column 1 has no heading and counts the rows from 0"}},
      // Row labels judged by the whole column: an index filtered, sorted or
      // with a row dropped, R's names of a subset, a point number first.
      {"pandas-filtered.csv", ",wavenumber,absorbance\n3,400.0,0.1\n4,402.0,0.2\n5,404.0,0.3\n", 1, {17}, 400, 404,
       {{0.1f, 0.2f, 0.3f}}, {labels_unheaded}},
      {"pandas-sorted.csv", ",wavenumber,absorbance\n2,404.0,0.3\n1,402.0,0.2\n0,400.0,0.1\n", 1, {17}, 400, 404,
       {{0.1f, 0.2f, 0.3f}}, {labels_unheaded}},
      {"pandas-row-dropped.csv", ",wavenumber,absorbance\n0,400.0,\n1,402.0,0.2\n2,404.0,0.3\n4,408.0,0.5\n5,410.0,0.6\n",
       1, {17}, 400, 410, {{kNaN, 0.2f, 0.3f, kNaN, 0.5f, 0.6f}},
       {labels_unheaded, "the X values step evenly with 1 X left out, the first at 406"}},
      // ... and under names that head no X quantity, the index the X follow on one straight line.
      {"pandas-filtered-unnamed-x.csv", ",shift,s1\n3,1012.0,0.5\n5,1020.0,0.1\n6,1024.0,0.7\n7,1028.0,0.2\n", 1, {17},
       1012, 1028, {{0.5f, kNaN, 0.1f, 0.7f, 0.2f}},
       {no_x_units, no_y_units + "column 3", labels_unheaded, "the X values step evenly with 1 X left out, the first at 1016"}},
      {"r-subset.csv", "\"\",\"x\",\"y\"\n\"12\",5,1\n\"13\",6,2\n\"15\",7,3\n", 1, {17}, 5, 7, {{1, 2, 3}},
       {no_x_units, no_y_units + "column 3", labels_unheaded}},
      {"point-numbers.csv", "No.,Wavenumber (cm-1),Abs\n1,400,0.1\n2,402,0.2\n3,404,\n", 1, {17}, 400, 404,
       {{0.1f, 0.2f, kNaN}},
       {"column 1, headed \"No.\", numbers the rows, so it is left out, and column 2 holds the X values"}},
      // Several spectra each beside its X, as spreadsheets export them.
      {"x-y-x-y.csv", "Wavenumber,Sample A,Wavenumber,Sample B\n400,0.1,400,1.1\n402,,402,1.2\n404,0.3,,\n", 1,
       {17, 17}, 400, 404, {{0.1f, kNaN, 0.3f}, {1.1f, 1.2f, kNaN}},
       {no_y_units + "columns 2 and 4", "column 3 repeats column 1's X values, as a table of several spectra each "
                                       "beside its own X is written, so it is left out"}},
      // A column headed as the X column with no spectrum after it is one.
      {"same-headings.txt", "y\ty\n5\t0\n6\t2\n", 1, {17}, 5, 6, {{0, 2}}, {no_x_units, no_y_units}},
      // Channels named by a wavelength beside a time are spectra, not X.
      {"channels.csv", "Time (min),Wavelength 254 nm,Wavelength 280 nm\n0,1,2\n1,3,4\n", 6, {8, 8}, 0, 1,
       {{1, 3}, {2, 4}},
       {"the heading \"Wavelength 254 nm\" of column 2 names units", "the heading \"Wavelength 280 nm\" of column 3"}},
      // Lines around the table: numpy's header, footer and comments, an
      // instrument's preamble, units and comments rows, a footer of words,
      // a DOS end-of-file mark.
      {"numpy-header-footer.csv",
       "# Sample: polystyrene\n# Wavenumber (cm-1),Absorbance\n" + numpy_csv + "# End of data\n", 1, {17}, 400,
       402, {{90, 80, 70}},
       {"the lines above the table hold no values and are left out: line 1, \"# Sample: polystyrene\"",
        "the lines below the table hold no values and are left out: line 6, \"# End of data\""}},
      {"numpy-comments.txt", "# exported 2024-03-05\n# Wavenumber (cm-1) %T\n" + numpy_rows.substr(0, 50) +
       "# scan 2 of 2\n" + numpy_rows.substr(50), 1, {16}, 400, 402, {{90, 80, 70}},
       {"the lines above the table hold no values and are left out: line 1, \"# exported 2024-03-05\"",
        "the lines within the table hold no values and are left out: line 4, \"# scan 2 of 2\""}},
      {"preamble.csv", "Instrument,FT-IR\nDate: 2024-03-05 14:22\nResolution: 4\n\nWavenumber (cm-1),Absorbance\n"
       "400,0.1\n402,0.2\n", 1, {17}, 400, 402, {{0.1f, 0.2f}},
       {"the lines above the table hold no values and are left out: 3 lines from line 1, \"Instrument,FT-IR\""}},
      {"preamble-bare.txt", "Instrument\tRaman\nResolution: 4\n\n400\t0.1\n402\t0.2\n", 1, {17}, 400, 402,
       {{0.1f, 0.2f}}, {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 2 lines"}},
      {"units-row.csv", "Wavenumber,Absorbance\ncm-1,AU\n400,0.1\n402,0.2\n", 1, {17}, 400, 402, {{0.1f, 0.2f}}, {}},
      {"units-row-brackets.txt", "Wavelength\tTransmittance\n[nm]\t[%]\n200\t50\n201\t60\n", 3, {16}, 200, 201,
       {{50, 60}}, {}},
      {"units-and-comments-rows.csv", "Time,Signal A,Signal B\nmin,AU,AU\nPolystyrene,film,\n0,1,2\n1,3,4\n", 6,
       {17, 17}, 0, 1, {{1, 3}, {2, 4}},
       {"the lines above the table hold no values and are left out: line 3, \"Polystyrene,film,\""}},
      // A spreadsheet's trailing separators, more than a table has columns.
      // A graphing program's three heading rows, names, units and comments,
      // the X column's comment empty: degrees, which the native file has no
      // code for, written as a word or as their sign, are units all the same.
      {"graphing-three-rows.csv", "2Theta,Intensity\r\ndeg,counts\r\n,Sample A\r\n10.00,100\r\n10.02,110\r\n10.04,120\r\n",
       8, {8}, 10, 10.04f, {{100, 110, 120}},
       {"the heading \"2Theta (deg)\" of column 1 names units that the native file does not know",
        "the heading \"Intensity (counts)\" of column 2 names units", "the lines above the table hold no values and are "
        "left out: line 3, \",Sample A\"; line 1, \"2Theta,Intensity\", heads the table"}},
      {"graphing-degree-sign.csv", "2\xCE\xB8,Intensity\n\xC2\xB0,a.u.\n,Sample A\n10.00,100\n10.02,110\n", 8, {8}, 10,
       10.02f, {{100, 110}},
       {"the heading \"2\xCE\xB8 (\xC2\xB0)\" of column 1 names units", "the heading \"Intensity (a.u.)\" of column 2",
        "the lines above the table hold no values and are left out: line 3"}},
      // A units row that names other units than the names above it: the units row's are taken, and said.
      {"units-row-other.csv", "Wavenumber (cm-1),Absorbance (AU)\nnm,%T\n400,91.0\n401,90.5\n", 3, {16}, 400, 401,
       {{91, 90.5f}},
       {"line 2, the units row, gives column 1 \"nm\", and its heading, \"Wavenumber (cm-1)\", names other units: the "
        "units row's are taken",
        "line 2, the units row, gives column 2 \"%T\", and its heading, \"Absorbance (AU)\", names other units"}},
      {"trailing-separators.csv", "1,2" + std::string(12000, ',') + "\n2,3\n", 1, {17}, 1, 2, {{2, 3}},
       {no_x_units, no_y_units}},
      {"footer.csv", "x,y\n1,2\n2,3\nEnd of data\n", 1, {17}, 1, 2, {{2, 3}},
       {no_x_units, no_y_units, "the lines below the table hold no values and are left out: line 4, \"End of data\""}},
      {"ctrl-z.csv", "1,2\r\n2,3\r\n\x1A", 1, {17}, 1, 2, {{2, 3}}, {no_x_units, no_y_units}},
      {"ctrl-z-then-text.csv", "1,2\r\n2,3\x1A\r\nwhat a copy left", 1, {17}, 1, 2, {{2, 3}},
       {no_x_units, no_y_units, "the text ends at a DOS end-of-file mark (Ctrl-Z) on line 2, and what follows it is left "
                                "out"}},
      // UTF-16 by its byte order mark, either byte order.
      {"utf16-le.csv", utf16("Wavelength (\u00B5m),Absorbance\r\n2.5,0.1\r\n2.6,0.2\r\n", false), 4, {17}, 2.5f, 2.6f,
       {{0.1f, 0.2f}}, {}},
      {"utf16-be.txt", utf16("x\ty\n1\t2\n2\t3\n", true), 1, {17}, 1, 2, {{2, 3}}, {no_x_units, no_y_units}},
      // A high surrogate alone (U+D800) ends no line of its own: the line end after it still does.
      {"utf16-lone-surrogate.csv", utf16("# made by the lab\xED\xA0\x80\n1,2\n2,3\n", false), 1, {17}, 1, 2, {{2, 3}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: line 1, \"# made by the "
                                "lab\xEF\xBF\xBD\""}},
      // Fortran's exponents, and a heading of one empty quoted cell.
      {"fortran.txt", " 4.0D+02 1.5D-01\n 4.01D+02 2.5d-01\n", 1, {17}, 400, 401, {{0.15f, 0.25f}},
       {no_x_units, no_y_units}},
      {"empty-heading.txt", "\"\"\n3 0\n", 1, {17}, 3, 3, {{0}},
       {no_x_units, no_y_units}},
      {"r-write-table.txt", "\"wavenumber\" \"absorbance\"\n\"1\" 400 0.1\n\"2\" 402 0.2\n\"3\" 404 0.3\n", 1, {17}, 400,
       404, {{0.1f, 0.2f, 0.3f}}, {"column 1 has no heading and counts the rows from 1, as R's row names do"}},
      // A preamble's last line heads nothing where it does not name the
      // columns: a key and its value, a number among its cells, a line of one name.
      {"preamble-keys.txt", "#Acquired=2024-03-05\n#Acq. time (s)=10\n100.0\t9330\n101.0\t9340\n", 1, {17}, 100, 101,
       {{9330, 9340}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 2 lines from line 1, "
                                "\"#Acquired=2024-03-05\""}},
      {"preamble-blank-after.txt", "Integration time (s)\t10\n\n400\t0.1\n401\t0.2\n", 1, {17}, 400, 401, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: line 1, \"Integration time (s)"}},
      {"preamble-laser.csv", "Laser: 785 nm\n400,0.1\n401,0.2\n", 1, {17}, 400, 401, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: line 1, \"Laser: 785 nm\""}},
      {"preamble-slit.csv", "Slit (nm),2\n400,0.1\n401,0.2\n", 1, {17}, 400, 401, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: line 1, \"Slit (nm),2\""}},
      {"begin-spectral-data.txt", ">>>>>Begin Spectral Data<<<<<\n400\t0.1\n401\t0.2\n", 1, {17}, 400, 401,
       {{0.1f, 0.2f}}, {no_x_units, no_y_units, "the lines above the table hold no values and are left out: line 1"}},
      // "#" as a cell of its own heads a count, not a comment.
      // A key of several words ending at its colon, parted at blanks; a line
      // of marks among such lines; a key and its value over more columns
      // than it names, with no row labels under it: a preamble's lines.
      {"sample-id.txt", "Sample ID: A12\n1 350.5 1.911\n2 351.0 1.905\n3 351.5 1.899\n", 1, {17}, 350.5f, 351.5f,
       {{1.911f, 1.905f, 1.899f}},
       {no_x_units, no_y_units + "column 3", "the lines above the table hold no values and are left out: line 1, \"Sample "
        "ID: A12\"", "column 1 counts the rows from 1, as instruments number their points"}},
      {"marks-lines.txt", "%% Exported spectrum\n%% Laser: 785 nm\n%% Accumulations,16\n150.25 310.5 12.0\n"
       "151.25 311.5 12.5\n152.25 312.5 13.0\n", 1, {17, 17}, 150.25f, 152.25f, {{310.5f, 311.5f, 312.5f}, {12, 12.5f, 13}},
       {no_x_units, no_y_units + "columns 2 and 3", "the lines above the table hold no values and are left out: 3 lines "
        "from line 1, \"%% Exported spectrum\""}},
      {"detector.csv", "Instrument,NIR spectrometer\r\nDetector,InGaAs\r\n900.52,0.1012,0.2034\r\n901.04,0.1020,0.2041\r\n"
       "901.56,0.1031,0.2050\r\n", 1, {17, 17}, 900.52f, 901.56f, {{0.1012f, 0.1020f, 0.1031f}, {0.2034f, 0.2041f, 0.2050f}},
       {no_x_units, no_y_units + "columns 2 and 3", "the lines above the table hold no values and are left out: 2 lines "
        "from line 1, \"Instrument,NIR spectrometer\""}},
      // Units a preamble states, as instruments write a key and its value,
      // where no heading names others.
      {"units-stated.txt", "XUNITS NANOMETERS\nYUNITS %T\n400 91.0\n401 90.5\n", 3, {16}, 400, 401, {{91, 90.5f}},
       {"no heading names the X units, so they are taken from line 1, \"XUNITS NANOMETERS\"",
        "no heading names the Y units of column 2, so they are taken from line 2, \"YUNITS %T\"",
        "the lines above the table hold no values and are left out: 2 lines from line 1"}},
      {"units-stated-y.txt", "YUnits=%T\nWavelength (nm)\tSample\n400\t91.0\n401\t90.5\n", 3, {16}, 400, 401,
       {{91, 90.5f}},
       {"no heading names the Y units of column 2, so they are taken from line 1, \"YUnits=%T\"",
        "the lines above the table hold no values and are left out: line 1, \"YUnits=%T\"; line 2"}},
      {"units-stated-and-headed.csv", "Y Units: %T\nWavenumber (cm-1),Absorbance\n400,0.1\n401,0.2\n", 1, {17}, 400, 401,
       {{0.1f, 0.2f}}, {"the lines above the table hold no values and are left out: line 1, \"Y Units: %T\"; line 2"}},
      {"count-hash.csv", "#,Wavenumber (cm-1),Absorbance\n1,400,0.1\n2,401,0.2\n3,402,0.3\n", 1, {17}, 400, 402,
       {{0.1f, 0.2f, 0.3f}}, {"column 1, headed \"#\", numbers the rows"}},
      // An instrument's export and Octave's fprintf under "%" lines, named
      // for no format: judged by what they hold.
      {"instrument.asc", "Instrument: FT-IR\nOperator: A. Smith\nResolution: 4 cm-1\nScans: 32\nDetector: DTGS\n\n"
       "400.0\t0.1\n402.0\t0.2\n", 1, {17}, 400, 402, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 5 lines from line 1, "
                                "\"Instrument: FT-IR\""}},
      {"octave.dat", "% Created by Octave 8.4.0, Tue Mar 05 14:22:10 2024 UTC\n% x y\n400 0.1\n401 0.2\n", 1, {17},
       400, 401, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 2 lines from line 1, \"% "
                                "Created by Octave"}},
      // Preambles of thousands of lines: the last comment that names the
      // columns still heads the table, and every line is counted.
      {"numpy-long-header.txt", "# Sample: polystyrene\n" + repeated("#\n", 3000) + "# Wavenumber (cm-1) %T\n" + numpy_rows,
       1, {16}, 400, 402, {{90, 80, 70}},
       {"the lines above the table hold no values and are left out: 3001 lines from line 1, \"# Sample: polystyrene\"; "
        "line 3002, \"# Wavenumber (cm-1) %T\", heads the table"}},
      {"octave-long.txt", repeated("% a comment\n", 3000) + "400 0.1\n401 0.2\n", 1, {17}, 400, 401, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 3000 lines from line 1, "
                                "\"% a comment\""}},
      {"led-then-long.txt", "32 scans\n" + repeated("% a comment\n", 3000) + "400 0.1\n401 0.2\n", 1, {17}, 400, 401,
       {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 3001 lines from line 1, "
                                "\"32 scans\""}},
      // A line taken as the heading below a preamble is named.
      {"preamble-heading-named.csv", "Instrument: FT-IR\n\nWavenumber (cm-1),Absorbance\n400,0.1\n401,0.2\n", 1, {17}, 400,
       401, {{0.1f, 0.2f}},
       {"the lines above the table hold no values and are left out: line 1, \"Instrument: FT-IR\"; line 3, "
        "\"Wavenumber (cm-1),Absorbance\", heads the table"}},
      // A quote of a line in Windows-1252 is said in UTF-8.
      {"preamble-1252.csv", "Temperature: 25 \xB0" "C\n400,0.1\n401,0.2\n", 1, {17}, 400, 401, {{0.1f, 0.2f}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: line 1, \"Temperature: 25 "
                                "\xC2\xB0" "C\""}},
      // Row labels as pandas and R mark them: an empty heading over the
      // index, reset_index()'s column headed "index", write.table's heading
      // one name short over unquoted names, quoted names without a heading,
      // to_string()'s unheaded index, a column of text labels.
      {"pandas-unnamed-index.csv", ",x,y\n7,414.0,0.7\n", 1, {17}, 414, 414, {{0.7f}},
       {no_x_units, no_y_units, labels_unheaded}},
      {"pandas-reset-index.csv", ",index,Wavenumber (cm-1),Absorbance\n0,7,414.0,0.7\n1,8,416.0,0.8\n", 1, {17}, 414,
       416, {{0.7f, 0.8f}},
       {"column 1 has no heading and counts the rows from 0, as pandas' index does, so it is left out, and column 3 "
        "holds the X values",
        "column 2, headed \"index\", numbers the rows, so it is left out, and column 3 holds the X values"}},
      {"r-write-table-unquoted.txt", "wavenumber absorbance\n277 414 0.7\n", 1, {17}, 414, 414, {{0.7f}},
       {labels_unheaded}},
      {"r-quoted-names-unheaded.txt", "\"1\" 414 0.7\n\"2\" 416 0.8\n", 1, {17}, 414, 416, {{0.7f, 0.8f}},
       {no_x_units, no_y_units, "column 1 holds whole numbers quoted where the X values are not, as R's row names are "
                                "written, so it is left out, and column 2 holds the X values"}},
      {"pandas-to-string.txt", "   wavenumber  absorbance\n0       400.0         0.1\n1       401.0         0.2\n", 1,
       {17}, 400, 401, {{0.1f, 0.2f}}, {"column 1 has no heading and counts the rows from 0, as pandas' index does"}},
      // A filtered frame's to_string() under a heading that names no X quantity.
      {"pandas-to-string-filtered.txt", "   shift    s1    s2\n0  400.0  0.1  1.0\n2  401.0  0.2  2.0\n3  402.0  0.3  3.0\n",
       1, {17, 17}, 400, 402, {{0.1f, 0.2f, 0.3f}, {1, 2, 3}},
       {no_x_units, no_y_units + "columns 3 and 4", "column 1 has no heading, as the heading row names one column fewer than the values hold, and holds whole "
        "numbers, as pandas' to_string and R's write.table write row labels, so it is left out, and column 2 holds "
        "the X values"}},
      {"text-labels.csv", "id,Wavenumber,Absorbance\nS1,400,0.1\nS2,401,0.2\n3,402,0.3\n", 1, {17}, 400, 402,
       {{0.1f, 0.2f, 0.3f}},
       {"column 1, headed \"id\", labels the rows, so it is left out, and column 2 holds the X values"}},
      // pandas' named index over a row of missing values, which to_csv
      // writes as empty cells: anywhere among the rows, beside one Y column
      // or several.
      {"pandas-named-index-missing-row.csv", "name,x,a,b\nS1,400,0.1,0.2\nS2,401,0.2,0.3\nS3,402,,\nS4,403,0.4,0.5\n", 1,
       {17, 17}, 400, 403, {{0.1f, 0.2f, kNaN, 0.4f}, {0.2f, 0.3f, kNaN, 0.5f}},
       {no_x_units, no_y_units + "columns 3 and 4", named_labels}},
      {"pandas-named-index-missing-first.csv", "name,x,a,b\nS1,400,,\nS2,401,0.2,0.3\nS3,402,0.3,0.4\n", 1, {17, 17},
       400, 402, {{kNaN, 0.2f, 0.3f}, {kNaN, 0.3f, 0.4f}}, {no_x_units, no_y_units + "columns 3 and 4", named_labels}},
      {"pandas-named-index-missing-last.csv", "name,x,a,b\nS1,400,0.1,0.2\nS2,401,0.2,0.3\nS3,402,,\n", 1, {17, 17},
       400, 402, {{0.1f, 0.2f, kNaN}, {0.2f, 0.3f, kNaN}}, {no_x_units, no_y_units + "columns 3 and 4", named_labels}},
      {"pandas-named-index-one-y.csv", "name,x,a\nS1,400,0.1\nS2,401,\nS3,402,0.3\n", 1, {17}, 400, 402,
       {{0.1f, kNaN, 0.3f}}, {no_x_units, no_y_units + "column 3", named_labels}},
      // One decimal sign for the file: a point beside a decimal comma groups thousands.
      {"german-points.csv", "1.000;0,5\n1.001;0,6\n", 1, {17}, 1000, 1001, {{0.5f, 0.6f}},
       {no_x_units, no_y_units, "points in the values group thousands, as in \"1.000\" on line 1, which is read as 1000"}},
      // Numbers no decimal sign decides, as each locale's spreadsheet writes
      // them: a mark before three digits ending in 0 beside whole numbers
      // written bare groups thousands ("3,500" beside "800"), where a writer
      // of decimals writes "3,5"; where none ends in 0 it marks decimals,
      // and the note says it may group thousands.
      {"english-tab-thousands.txt", "998\t3,500\r\n999\t800\r\n1,000\t1,250\r\n1,001\t950\r\n", 1, {17}, 998, 1001,
       {{3500, 800, 1250, 950}},
       {no_x_units, no_y_units, "commas in the values group thousands, as in \"3,500\" on line 1, which is read as 3500"}},
      {"german-whole-thousands.csv", "998;800\r\n999;3.500\r\n1.000;1.250\r\n1.001;950\r\n", 1, {17}, 998, 1001,
       {{800, 3500, 1250, 950}},
       {no_x_units, no_y_units, "points in the values group thousands, as in \"3.500\" on line 2, which is read as 3500"}},
      {"german-general-tab.txt", "41\t3,125\r\n42\t800\r\n", 1, {17}, 41, 42, {{3.125f, 800}},
       {no_x_units, no_y_units, "commas in the values may group thousands or mark decimals, and are read as marking "
        "decimals, as in \"3,125\" on line 1, which is read as 3.125"}},
      // Swiss thousands: Excel's apostrophe, and U+2019 as other programs write it.
      {"swiss.csv", "3'998.5;0.125\r\n3'999.5;0.25\r\n4'000.5;0.5\r\n", 1, {17}, 3998.5f, 4000.5f,
       {{0.125f, 0.25f, 0.5f}},
       {no_x_units, no_y_units, "apostrophes in the values group thousands, as in \"3'998.5\" on line 1, which is read "
        "as 3998.5"}},
      {"swiss-u2019.csv", "3\xE2\x80\x99" "999.0,0.25\n4\xE2\x80\x99" "000.0,0.5\n", 1, {17}, 3999, 4000, {{0.25f, 0.5f}},
       {no_x_units, no_y_units, "apostrophes in the values group thousands, as in \"3\xE2\x80\x99" "999.0\""}},
      // A spreadsheet's empty column between two tables side by side.
      {"x-y-spacer-x-y.csv", "Wavenumber,Sample A,,Wavenumber,Sample B\r\n400,0.1,,400,1.1\r\n402,0.2,,402,1.2\r\n", 1,
       {17, 17}, 400, 402, {{0.1f, 0.2f}, {1.1f, 1.2f}},
       {no_y_units + "columns 2 and 5", "column 3 is empty on every line and unheaded, as a spreadsheet leaves a column "
        "between tables side by side, so it is left out", "column 4 repeats column 1's X values"}},
      {"x-y-spacer-x-y-unheaded.csv", "400,0.1,,400,1.1\r\n401,0.2,,401,1.2\r\n", 1, {17, 17}, 400, 401,
       {{0.1f, 0.2f}, {1.1f, 1.2f}},
       {no_x_units, no_y_units + "columns 2 and 5", "column 3 is empty on every line", "column 4 repeats column 1's X"}},
      // A quoted cell of blanks is as empty as one of none.
      {"quoted-blanks.csv", "400,0.1,\" \"\r\n401,0.2,\" \"\r\n", 1, {17}, 400, 401, {{0.1f, 0.2f}},
       {no_x_units, no_y_units}},
      // Spreadsheets' error cells are missing values, said so; #N/A is one without a word.
      {"excel-errors.csv",
       "Wavenumber,Sample A,Sample B\r\n400,0.1,#DIV/0!\r\n401,#NUM!,#N/A\r\n402,0.3,#VALUE!\r\n403,#REF!,#NAME?\r\n"
       "404,0.5,#NULL!\r\n405,0.6,7\r\n",
       1, {17, 17}, 400, 405, {{0.1f, kNaN, 0.3f, kNaN, 0.5f, 0.6f}, {kNaN, kNaN, kNaN, kNaN, kNaN, 7}},
       {no_y_units + "columns 2 and 3", "6 cells hold a spreadsheet's error where a value would stand (\"#DIV/0!\", "
        "\"#NUM!\", \"#VALUE!\", \"#REF!\", \"#NAME?\", \"#NULL!\"), so they are kept as missing values, the first on line 2 "
        "in column 3"}},
      {"libreoffice-err.csv", "400,0.1\n401,Err:502\n402,0.3\n", 1, {17}, 400, 402, {{0.1f, kNaN, 0.3f}},
       {no_x_units, no_y_units, "line 2 holds \"Err:502\" in column 2, a spreadsheet's error where a value would stand, so "
        "it is kept as a missing value"}},
      // Percent cells hold the numbers written, percents of the transmittance headed.
      {"percent.csv", "Wavenumber,Transmittance\n400,50.0%\n401,49.5%\n", 1, {16}, 400, 401, {{50, 49.5f}},
       {"column 2 holds values written as percents, as \"50.0%\" on line 2, which are read as the numbers before the "
        "\"%\""}},
      {"french-percent.csv", "400;89,13\xA0%\r\n401;50,5\xA0%\r\n", 1, {17}, 400, 401, {{89.13f, 50.5f}},
       {no_x_units, no_y_units, "column 2 holds values written as percents, as \"89,13\xC2\xA0%\" on line 1"}},
      // Several spectra each beside the same X without a heading.
      {"x-y-x-y-unheaded.csv", "400,0.1,400,1\n401,0.2,401,2\n402,0.3,,\n", 1, {17, 17}, 400, 402,
       {{0.1f, 0.2f, 0.3f}, {1, 2, kNaN}},
       {no_x_units, no_y_units + "columns 2 and 4", "column 3 repeats column 1's X values"}},
      // gnuplot's set table: its flags of each point left out, an undefined point missing.
      {"gnuplot.dat", "# Curve 0 of 1, 3 points\n# Curve title: \"f(x)\"\n# x y type\n400 0.1 i\n401 0.2 o\n402 0.3 u\n\n",
       1, {17}, 400, 402, {{0.1f, 0.2f, kNaN}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 2 lines from line 1, \"# Curve "
        "0 of 1, 3 points\"; line 3, \"# x y type\", heads the table",
        "column 3 flags each point \"i\", \"o\" or \"u\", as gnuplot's set table writes it, so it is left out"}},
      // pandas' to_string() and R's print line their columns up: a name of
      // several words ends where its column's values end, right-aligned.
      {"pandas-to-string-two-words.txt",
       "   Raman shift  Intensity\n0        150.0     310.50\n1        151.0     311.25\n2        152.0     312.00", 32,
       {31}, 150, 152, {{310.5f, 311.25f, 312}}, {"column 1 has no heading and counts the rows from 0, as pandas' index does"}},
      {"pandas-to-string-unit.txt",
       "   Wavenumber (cm-1)  Absorbance\n0              400.0         0.1\n1              402.0         0.2\n2              "
       "404.0         0.3",
       1, {17}, 400, 404, {{0.1f, 0.2f, 0.3f}}, {"column 1 has no heading and counts the rows from 0, as pandas' index does"}},
      {"r-print.txt", "  Raman shift Intensity\n1         150    310.50\n2         151    311.25\n3         152    312.00\n", 32,
       {31}, 150, 152, {{310.5f, 311.25f, 312}}, {"column 1 has no heading and counts the rows from 1, as R's row names do"}},
      // R's print of several columns each named in two words, parted from
      // the next by a single blank: read by place over the values.
      {"r-print-group.txt",
       "  Raman shift Sample 1 Sample 2\n1         150   310.50     0.50\n2         151   311.25     0.25\n3         152   "
       "312.00     1.00\n",
       32, {17, 17}, 150, 152, {{310.5f, 311.25f, 312}, {0.5f, 0.25f, 1}},
       {no_y_units + "columns 3 and 4", "column 1 has no heading and counts the rows from 1, as R's row names do"}},
      // R pads names by their characters: a letter of two bytes in UTF-8 takes one place.
      {"r-print-utf8.txt",
       "  Wellenl\xC3\xA4nge (nm) Probe \xC3\x84 Probe B\n1              200    0.50    1.50\n2              201    0.25    "
       "1.25\n3              202    1.00    2.00\n",
       3, {17, 17}, 200, 202, {{0.5f, 0.25f, 1}, {1.5f, 1.25f, 2}},
       {no_y_units + "columns 3 and 4", "column 1 has no heading and counts the rows from 1, as R's row names do"}},
      // Names that line up over the first row only, a later row edited by
      // hand: they head no column, and the rows are read as unheaded.
      {"r-print-last-row-not-lined-up.txt",
       "  Raman shift Sample 1 Sample 2\n1         150   310.50     0.50\n2         151   311.25     0.25\n3  152 312.00 "
       "1.00\n",
       1, {17, 17}, 150, 152, {{310.5f, 311.25f, 312}, {0.5f, 0.25f, 1}},
       {no_x_units, no_y_units + "columns 3 and 4",
        "the lines above the table hold no values and are left out: line 1, \"Raman shift Sample 1 Sample 2\"",
        "column 1 counts the rows from 1, as instruments number their points"}},
      // pandas' to_string() of a named index writes its name on a row of its
      // own at the row's start, under the columns' names.
      {"pandas-to-string-index-name.txt",
       "             Intensity\nRaman shift           \n150.0           310.50\n151.0           311.25\n152.0           "
       "312.00",
       32, {31}, 150, 152, {{310.5f, 311.25f, 312}}, {}},
      {"pandas-to-string-index-name-group.txt",
       "                   Sample A  Sample B\nWavenumber (cm-1)                    \n400.0                   0.1      1.50\n"
       "402.0                   0.2     -1.25\n404.0                   0.3      1.00",
       1, {17, 17}, 400, 404, {{0.1f, 0.2f, 0.3f}, {1.5f, -1.25f, 1}}, {no_y_units + "columns 2 and 3"}},
      // Lined up by hand, two blanks between names of two words.
      {"two-blanks-between-names.txt", "   Raman shift  Intensity\n0  150.0  310.50\n1  151.0  311.25\n", 32, {31}, 150, 151,
       {{310.5f, 311.25f}}, {"column 1 has no heading and counts the rows from 0, as pandas' index does"}},
      // An unheaded count of the rows before X that step evenly numbers the
      // rows: pandas' to_csv(header=False), an instrument's points from 1,
      // a row left out. An X of whole numbers before Y that do not step
      // stays the X.
      {"pandas-no-header.csv", "0,400.0,0.05\n1,402.0,0.06\n2,404.0,0.07\n3,406.0,0.08\n", 1, {17}, 400, 406,
       {{0.05f, 0.06f, 0.07f, 0.08f}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows from 0, as pandas' index does, before a column that "
        "steps evenly, as X values do, so it is left out, and column 2 holds the X values"}},
      // pandas' names of columns given none, whole numbers counting by one,
      // over X whose order or step they break: the heading row. Where the
      // X keep the step, the line is the first point.
      {"pandas-column-numbers.csv", "0,1\n400.0,0.1\n401.0,0.2\n402.0,0.3\n", 1, {17}, 400, 402, {{0.1f, 0.2f, 0.3f}},
       {no_x_units, no_y_units + "column 2", "line 1, \"0,1\", counts the columns, as pandas names those of a table given "
        "no names, and its X, 0, breaks the step of the X under it, so it is taken for the heading row"}},
      {"pandas-column-numbers-falling.tsv", "1\t2\n4000.0\t0.1\n3999.0\t0.2\n3998.0\t0.3\n", 1, {17}, 3998, 4000,
       {{0.3f, 0.2f, 0.1f}},
       {no_x_units, no_y_units + "column 2", "line 1, \"1\t2\", counts the columns, as pandas names those of a table "
        "given no names, and its X, 1, breaks the order of the X under it"}},
      {"pandas-column-numbers-index.csv", ",0,1\n0,400.0,0.1\n1,401.0,0.2\n2,402.0,0.3\n", 1, {17}, 400, 402,
       {{0.1f, 0.2f, 0.3f}},
       {no_x_units, no_y_units + "column 3", "the lines above the table hold no values and are left out: line 1, \",0,1\"",
        "column 1 counts the rows from 0"}},
      {"counting-first-point.csv", "0,1\n1,2\n2,3\n3,4\n", 2, {22}, 0, 3, {{1, 2, 3, 4}},
       {"no heading names the units, and the X count the points from 0"}},
      {"instrument-points.txt", "1\t400.000\t0.0500\n2\t401.929\t0.0600\n3\t403.857\t0.0700\n4\t405.786\t0.0800\n", 1,
       {17}, 400, 405.786f, {{0.05f, 0.06f, 0.07f, 0.08f}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows from 1, as instruments number their points, before "
        "a column that steps evenly, as X values do, so it is left out"}},
      // pandas' index of a frame written falling and sorted to rise counts down to 0.
      {"pandas-sorted-no-header.csv", "3,3994.0,0.05\n2,3996.0,0.06\n1,3998.0,0.07\n0,4000.0,0.08\n", 1, {17}, 3994,
       4000, {{0.05f, 0.06f, 0.07f, 0.08f}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows down to 0, as the index of a table sorted the other "
        "way does, before a column that steps evenly, as X values do, so it is left out, and column 2 holds the X values"}},
      // numpy's savetxt of column_stack((arange(1, n + 1), x, y)) writes the count as floats.
      {"numpy-savetxt-count.txt",
       "1.000000000000000000e+00 4.000000000000000000e+02 5.000000000000000278e-02\n"
       "2.000000000000000000e+00 4.010000000000000000e+02 1.000000000000000056e-01\n"
       "3.000000000000000000e+00 4.020000000000000000e+02 1.500000000000000222e-01\n"
       "4.000000000000000000e+00 4.030000000000000000e+02 2.000000000000000111e-01\n",
       1, {17}, 400, 403, {{0.05f, 0.1f, 0.15f, 0.2f}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows from 1, as instruments number their points, before "
        "a column that steps evenly, as X values do, so it is left out, and column 2 holds the X values"}},
      // pandas' index before X that rise unevenly: each step a whole number
      // of the least, too many left out to be rows of an even step, and the
      // notes say both.
      {"pandas-no-header-uneven-x.csv", "0,400.0,1.0\n1,401.0,2.0\n2,403.0,3.0\n3,407.0,4.0\n4,415.0,5.0\n5,431.0,6.0\n",
       1, {17}, 400, 431,
       // At 400 + 6.2 i: 0.8 of the way from 403 to 407, 0.675 from 407
       // to 415, 0.225 and 0.6125 from 415 to 431.
       {{1, 3.8f, 4.675f, 5.225f, 5.6125f, 6}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows from 0, as pandas' index does, before a column that "
        "rises by whole numbers of its least step, as X values do, so it is left out, and column 2 holds the X values",
        "the X values are not evenly spaced"}},
      {"instrument-points-row-left-out.csv", "1,400,0.1\n2,401,0.2\n3,403,0.4\n4,404,0.5\n", 1, {17}, 400, 404,
       {{0.1f, 0.2f, kNaN, 0.4f, 0.5f}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows from 1",
        "the X values step evenly with 1 X left out, the first at 402"}},
      {"whole-x-first.csv", "1,0.3,0.7\n2,0.5,0.1\n3,0.4,0.9\n", 1, {17, 17}, 1, 3, {{0.3f, 0.5f, 0.4f}, {0.7f, 0.1f, 0.9f}},
       {no_x_units, no_y_units + "columns 2 and 3"}},
      // pandas' to_csv(header=False) of a frame filtered, cropped, or
      // filtered and sorted the other way: the index, wherever it starts and
      // whatever rows it leaves out, lies on one straight line with the X
      // beside it (X = a + b × index), which a spectrum's values never do,
      // even where the X are whole numbers too.
      {"pandas-filtered-no-header.csv", "0,1000.0,1.35\n1,1004.0,0.52\n3,1012.0,2.02\n4,1016.0,1.1\n5,1020.0,0.64\n7,1028.0,0.77\n",
       1, {17}, 1000, 1028, {{1.35f, 0.52f, kNaN, 2.02f, 1.1f, 0.64f, kNaN, 0.77f}},
       {no_x_units, no_y_units + "column 3", labels_on_line, "the X values step evenly with 2 X left out, the first at 1008"}},
      {"pandas-cropped-no-header.csv", "3,1012.0,2.02\n4,1016.0,1.1\n5,1020.0,0.77\n6,1024.0,0.4\n", 1, {17}, 1012,
       1024, {{2.02f, 1.1f, 0.77f, 0.4f}}, {no_x_units, no_y_units + "column 3", labels_on_line}},
      {"pandas-filtered-sorted-whole-x.csv", "7,3986,0.31\n6,3988,0.12\n5,3990,0.48\n3,3994,0.27\n2,3996,0.05\n1,3998,0.2\n"
       "0,4000,0.15\n", 1, {17}, 3986, 4000, {{0.31f, 0.12f, 0.48f, kNaN, 0.27f, 0.05f, 0.2f, 0.15f}},
       {no_x_units, no_y_units + "column 3", labels_on_line, "the X values step evenly with 1 X left out, the first at 3992"}},
      // An X of whole numbers at 1 nm stays the X, its spectra being no straight line over it.
      {"uv-vis-1nm-two-samples.csv", "200,0.51,0.62\n201,0.49,0.60\n202,0.47,0.63\n203,0.52,0.59\n", 1, {17, 17}, 200,
       203, {{0.51f, 0.49f, 0.47f, 0.52f}, {0.62f, 0.60f, 0.63f, 0.59f}}, {no_x_units, no_y_units + "columns 2 and 3"}},
      // A diffractometer's point numbers under a heading, before an X no heading word names.
      {"xrd-point-numbers.csv", "No.,2Theta,Counts\n1,10.00,152\n2,10.02,160\n3,10.04,171\n4,10.06,158\n", 1, {8},
       10, 10.06f, {{152, 160, 171, 158}},
       {no_x_units, "the heading \"Counts\" of column 3 names units", "column 1, headed \"No.\", numbers the rows"}},
      // A count before X grouped in thousands, read as the file's numbers are.
      {"german-count.csv", "1;1.000,5;0,1\n2;1.001,5;0,2\n3;1.002,5;0,3\n4;1.003,5;0,4\n", 1, {17}, 1000.5f, 1003.5f,
       {{0.1f, 0.2f, 0.3f, 0.4f}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows from 1",
        "points in the values group thousands, as in \"1.000,5\" on line 1, which is read as 1000.5"}},
      {"english-index-thousands.csv", "0,\"1,000.5\",0.1\n1,\"1,001.5\",0.2\n2,\"1,002.5\",0.3\n", 1, {17}, 1000.5f,
       1002.5f, {{0.1f, 0.2f, 0.3f}},
       {no_x_units, no_y_units + "column 3", "column 1 counts the rows from 0",
        "commas in the values group thousands, as in \"1,000.5\" on line 1, which is read as 1000.5"}},
      {"interferogram-unheaded.csv", "0,0.05\n1,0.06\n2,0.07\n", 2, {22}, 0, 2, {{0.05f, 0.06f, 0.07f}},
       {"no heading names the units, and the X count the points from 0"}},
      // X beside each spectrum that agree within the digits written are one
      // X; an unheaded column that parts from the X from its first row is a spectrum.
      {"x-y-x-y-last-digit.csv", "400,0.1,400.0001,1\n401,0.2,401.0001,2\n402,0.3,402.0001,3\n", 1, {17, 17}, 400, 402,
       {{0.1f, 0.2f, 0.3f}, {1, 2, 3}},
       {no_x_units, no_y_units + "columns 2 and 4", "column 3 repeats column 1's X values"}},
      {"x-y-x-y-headed-digits.csv", "Wavenumber,Sample A,Wavenumber,Sample B\n400.0,0.1,399.99,1.1\n402.0,0.2,402.02,1.2\n",
       1, {17, 17}, 400, 402, {{0.1f, 0.2f}, {1.1f, 1.2f}},
       {no_y_units + "columns 2 and 4", "column 3 repeats column 1's X values"}},
      {"x-y-x-y-apart-unheaded.csv", "400.0,0.1,400.5,1\n401.0,0.2,401.5,2\n", 1, {17, 17, 17}, 400, 401,
       {{0.1f, 0.2f}, {400.5f, 401.5f}, {1, 2}}, {no_x_units, no_y_units + "columns 2, 3 and 4"}},
      // gnuplot's undefined points stand at their places among the X
      // around them, whatever X they carry: the last plot's, or 0.
      {"gnuplot-undefined-last.dat",
       "\n# Curve 0 of 1, 10 points\n# Curve title: \"f(x)\"\n# x y type\n 400  0.5  i\n 401  0.6  i\n 402  0.7  i\n"
       " 403  0.8  o\n 404  0.9  i\n 405  1  i\n 406  1.1  i\n 407  1.2  i\n 408  1.3  i\n 913.25  0.5  u\n\n\n",
       1, {17}, 400, 409, {{0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1, 1.1f, 1.2f, 1.3f, kNaN}},
       {no_x_units, no_y_units, "the lines above the table hold no values and are left out: 2 lines from line 2",
        "column 3 flags each point \"i\", \"o\" or \"u\""}},
      {"gnuplot-undefined-zero.dat",
       "# x y type\n 0.5  1  i\n 1  2  i\n 1.5  3  i\n 2  4  i\n 0  0  u\n", 1, {17}, 0.5f, 2.5f, {{1, 2, 3, 4, kNaN}},
       {no_x_units, no_y_units, "column 3 flags each point \"i\", \"o\" or \"u\""}},
      {"gnuplot-undefined-within.dat", "400 0.1 i\n401 0.2 i\n0 0 u\n403 0.4 i\n", 1, {17}, 400, 403,
       {{0.1f, 0.2f, kNaN, 0.4f}}, {no_x_units, no_y_units, "column 3 flags each point \"i\", \"o\" or \"u\""}},
      // Milli-absorbance is no unit the native file knows.
      {"mau.csv", "Wavelength (nm),mAU\n200,1\n201,2\n", 3, {8}, 200, 201, {{1, 2}},
       {"the heading \"mAU\" of column 2 names units that the native file does not know"}},
      // The unit within brackets or after a slash decides, whatever the
      // quantity's word before it: milli-absorbance as HPLC and UV-Vis
      // programs head it, a detector's channel, percent of T and R; words
      // in brackets that name no unit leave the quantity's word to decide,
      // and a percent among a title's words is no unit.
      {"absorbance-mau.csv", "Wavelength (nm),Absorbance (mAU)\n200,1\n201,2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Absorbance (mAU)")}},
      {"abs-square-brackets.txt", "Wavelength [nm]\tAbs [mAU]\n200\t1\n201\t2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Abs [mAU]")}},
      {"absorbance-slash.csv", "Wavelength/nm,Absorbance/mAU\n200,1\n201,2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Absorbance/mAU")}},
      {"abs-slash.csv", "Wavelength / nm;Abs / mAU\n200;1\n201;2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Abs / mAU")}},
      {"absorbance-mod.csv", "Wavelength (nm),Absorbance (mOD)\n200,1\n201,2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Absorbance (mOD)")}},
      {"absorbance-milli-au.csv", "Wavelength (nm),Absorbance (milli-AU)\n200,1\n201,2\n", 3, {8}, 200, 201,
       {{1, 2}}, {not_known("Absorbance (milli-AU)")}},
      {"signal-mau.csv", "Wavelength (nm),Signal (mAU)\n200,1\n201,2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Signal (mAU)")}},
      {"dad-channel.txt", "Time (min)\tDAD1 A, Sig=254,4 Ref=360,100 (mAU)\n0.5\t1\n1\t2\n", 6, {8}, 0.5f, 1,
       {{1, 2}}, {not_known("DAD1 A, Sig=254,4 Ref=360,100 (mAU)")}},
      {"dad-channel.csv", "\"Time (min)\",\"DAD1 A, Sig=254,4 (mAU)\"\n0.5,1\n1,2\n", 6, {8}, 0.5f, 1, {{1, 2}},
       {not_known("DAD1 A, Sig=254,4 (mAU)")}},
      {"units-row-mau.csv", "Time,Signal\nmin,mAU\n0,1\n1,2\n", 6, {8}, 0, 1, {{1, 2}}, {not_known("Signal (mAU)")}},
      {"absorbance-percent.csv", "Wavelength (nm),Absorbance (%)\n200,1\n201,2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Absorbance (%)")}},
      {"intensity-counts.csv", "Wavelength (nm),Intensity (counts)\n200,1\n201,2\n", 3, {8}, 200, 201, {{1, 2}},
       {not_known("Intensity (counts)")}},
      {"raman-counts.csv", "Raman shift (cm-1),Intensity (counts)\n200,1\n201,2\n", 32, {31}, 200, 201, {{1, 2}}, {}},
      {"raman-intensity-cps.csv", "Wavenumber (cm-1),Raman intensity (cps)\n400,1\n401,2\n", 1, {31}, 400, 401,
       {{1, 2}}, {}},
      {"raman-relative.txt", "Raman Shift (rel. 1/cm)\tIntensity (a.u.)\n200\t1\n201\t2\n", 32, {31}, 200, 201,
       {{1, 2}}, {}},
      {"t-percent.csv", "Wavenumber (cm-1),T (%)\n400,90\n401,80\n", 1, {16}, 400, 401, {{90, 80}}, {}},
      {"r-percent.csv", "Wavenumber (cm-1),R (%)\n400,90\n401,80\n", 1, {11}, 400, 401, {{90, 80}}, {}},
      {"percent-t-alone.txt", "Wavelength (nm)\t%T\n200\t90\n201\t80\n", 3, {16}, 200, 201, {{90, 80}}, {}},
      {"transmittance-slash.csv", "Wellenzahl / cm-1;Transmission / %\n400;90\n401;80\n", 1, {16}, 400, 401,
       {{90, 80}}, {}},
      {"absorbance-au.csv", "Wavenumber (cm-1),Absorbance [AU]\n400,0.5\n401,0.25\n", 1, {17}, 400, 401,
       {{0.5f, 0.25f}}, {}},
      {"absorbance-channel.csv", "Time/min,Absorbance (254 nm)\n0,1\n1,2\n", 6, {17}, 0, 1, {{1, 2}}, {}},
      {"seconds-brackets.txt", "Time [s]\tAbsorbance\n0\t1\n90\t2\n", 6, {17}, 0, 1.5f, {{1, 2}},
       {"X in seconds are kept as minutes, each divided by 60"}},
      {"percent-in-titles.csv", "Wavenumber (cm-1),Glucose 5%,Glucose 10%\n400,1,2\n401,3,4\n", 1, {17, 17}, 400,
       401, {{1, 3}, {2, 4}}, {no_y_units + "columns 2 and 3"}},
      // X that fit no one even spacing are put on one; X written to 4
      // decimals of an even step stay as written.
      {"no-even-spacing.csv", "0,0\n11,11\n19,19\n31,31\n40,40\n", 1, {17}, 0, 40, {{0, 10, 20, 30, 40}},
       {no_x_units, no_y_units, "the X values are not evenly spaced"}},
      {"four-decimals.csv", "400.0000,1\n400.4821,2\n400.9642,3\n401.4464,4\n401.9285,5\n", 1, {17}, 400, 401.9285f,
       {{1, 2, 3, 4, 5}}, {no_x_units, no_y_units}},
      // Whole numbers in a column that writes a decimal are written to it:
      // 400 to 403 are 400.0 to 403.0, so 403.5 after them is no even step,
      // and each Y is read at 400 + 0.875 i off the line between the
      // written points around it; 404.8 two steps after 403.0 would want
      // steps of at most 0.95 where 400.0 to 403.0 take at least 0.967, so
      // no row is left out, and the points stand 1.2 apart.
      {"mixed-precision.csv", "400,0\n401,10\n402,20\n403,30\n403.5,5\n", 1, {17}, 400, 403.5f,
       {{0, 8.75f, 17.5f, 26.25f, 5}}, {no_x_units, no_y_units, "the X values are not evenly spaced"}},
      {"mixed-precision-no-row-left-out.csv", "400,0\n401,10\n402,20\n403,30\n404.8,48\n", 1, {17}, 400, 404.8f,
       {{0, 12, 24, 36, 48}}, {no_x_units, no_y_units, "the X values are not evenly spaced"}},
      // Six significant digits, as C++ streams write them, trailing zeros
      // dropped: 1001 and 1002 are 1001.00 and 1002.00, which a step of
      // 0.998 from 998.004 rounds to, so the X are even, and stored from
      // 998.004 to 1002.994, which that step gives; to 1002.99 the step of
      // 0.9972 would put 1002 at 1001.993.
      {"six-significant-digits.txt", "998.004 1\n999.002 2\n1000 3\n1001 4\n1002 5\n1002.99 6\n", 1, {17}, 998.004f,
       1002.994f, {{1, 2, 3, 4, 5, 6}}, {no_x_units, no_y_units}},
      // %g across a power of ten writes 10001.75 as 10001.8: the X are
      // stored from 9998 by 0.25, the step that rounds to every X written,
      // so 9999 is stored at 9999, not at 9999.013 on a step to 10001.8.
      {"g-across-ten-thousand.csv",
       "9998,0.1\n9998.25,0.2\n9998.5,0.3\n9998.75,0.4\n9999,0.5\n9999.25,0.6\n9999.5,0.7\n9999.75,0.8\n10000,0.9\n"
       "10000.2,1\n10000.5,1.1\n10000.8,1.2\n10001,1.3\n10001.2,1.4\n10001.5,1.5\n10001.8,1.6\n",
       1, {17}, 9998, 10001.75f,
       {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f}},
       {no_x_units, no_y_units}},
      // A spreadsheet's raw X, written to more digits than a double holds,
      // among X written to three decimals is taken to three decimals too,
      // to which a step of 0.061 / 6 rounds every X: the values stay.
      {"raw-digits.csv",
       "Wavenumber (cm-1),Absorbance\n0.000,0.5\n0.0099999999999999999998,0.5001\n0.020,0.5002\n0.031,0.5003\n"
       "0.041,0.5004\n0.051,0.5005\n0.061,0.5006\n",
       1, {17}, 0, 0.061f, {{0.5f, 0.5001f, 0.5002f, 0.5003f, 0.5004f, 0.5005f, 0.5006f}}, {}},
      // A trace of 1500 points a second, its X rounded to 3 decimals, writes
      // some X twice; the step of 0.004 / 6 from the first X written rounds
      // to every X, and the points are kept on it.
      {"rounded-twice.csv", "Time (min),Absorbance\n0.000,1\n0.001,2\n0.001,3\n0.002,4\n0.003,5\n0.003,6\n0.004,7\n", 6,
       {17}, 0, 0.004f, {{1, 2, 3, 4, 5, 6, 7}},
       {"its X \"0.001\" is written twice, on line 3 and on line 4, as X rounded coarser than their step are: the "
        "points are kept on an even step of 0.00066666666 from 0 to 0.004, which rounds to every X as written"}},
      // Values nearer 0 than a 32-bit number keeps whole, as JCAMP-DX says of them.
      {"near-zero.csv", "Wavenumber (cm-1),Absorbance\n400,1e-40\n401,1e-50\n402,0.5\n", 1, {17}, 400, 402,
       {{std::strtof("1e-40", nullptr), 0, 0.5f}},
       {"2 values (the first on line 2, \"1e-40\") are nearer 0 than the native file's 32-bit numbers keep whole "
        "(1.2E-38): each is kept as 0 or with fewer digits"}},
      // A zero written to an exponent far past any X is 0 to its units, no
      // copy of the X beside it.
      {"zero-to-a-far-exponent.csv", "400,,0.1\n401,0e400,0.2\n402,,0.3\n", 1, {17, 17}, 400, 402,
       {{kNaN, 0, kNaN}, {0.1f, 0.2f, 0.3f}}, {no_x_units, no_y_units + "columns 2 and 3"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    conversion::Spectra spectra;
    ASSERT_TRUE(conversion::read(testsupport::write_file(each.name, each.text), &spectra)) << spectra.refusal;
    ASSERT_EQ(spectra.members.size(), each.y.size());
    for (size_t i = 0; i < each.y.size(); ++i) {
      const Header record = header_of(spectra.members[i]);
      EXPECT_EQ(record.x_units, each.x_units);
      EXPECT_EQ(record.y_units, each.y_units[i]);
      EXPECT_EQ(record.first_x, each.first_x);
      EXPECT_EQ(record.last_x, each.last_x);
      const std::vector<float> y = values_of(spectra.members[i]);
      ASSERT_EQ(y.size(), each.y[i].size());
      for (size_t j = 0; j < y.size(); ++j) EXPECT_TRUE(same_value(y[j], each.y[i][j])) << j << ": " << y[j];
    }
    const std::vector<std::string> said = notes::texts(spectra.notes);
    ASSERT_EQ(said.size(), each.notes.size() + 1) << (said.size() > 1 ? said[1] : "");
    for (size_t i = 0; i < each.notes.size(); ++i) EXPECT_EQ(said[i + 1].rfind(each.notes[i], 0), 0u) << said[i + 1];
  }
}

// Titles from the names row under which pandas writes its second heading
// row (MultiIndex columns) and its index's name, whose units and X name
// leave nothing to say, and from names left-aligned over their values as
// a fixed-width writer lines them up; one note for every X
// column repeated, with the columns counted; the note on X not evenly
// spaced names the line whose step breaks them (a footer of two numbers).
TEST_F(XyText, TitlesAndNotesOfTheLayout) {
  std::string many = "Wavenumber";
  for (int i = 1; i <= 400; ++i) many += ",S" + std::to_string(i) + ",Wavenumber";
  many.resize(many.size() - std::string(",Wavenumber").size());
  many += "\n";
  for (int x = 400; x < 403; ++x) {
    many += std::to_string(x);
    for (int i = 1; i <= 400; ++i) many += (i == 1 ? "," : "," + std::to_string(x) + ",") + std::to_string(i);
    many += "\n";
  }
  std::vector<std::string> many_titles;
  for (int i = 1; i <= 400; ++i) many_titles.push_back("S" + std::to_string(i));
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> titles;
    uint32_t x_units, y_units;
    std::string note;  // the start of a note said; empty: none but the one every file gets
  } cases[] = {
      {"pandas-multiindex.csv", ",Sample A,Sample B\n,Absorbance,Absorbance\nWavenumber,,\n400,0.1,0.2\n401,0.3,0.4\n",
       {"Sample A", "Sample B"}, 1, 17, ""},
      {"pandas-multiindex-x-column.csv",
       ",Wavenumber,Sample A,Sample B\n,cm-1,Absorbance,Absorbance\n0,400,0.1,0.2\n1,401,0.3,0.4\n", {"Sample A", "Sample B"},
       1, 17, "column 1 has no heading and counts the rows from 0, as pandas' index does"},
      {"four-hundred.csv", many, many_titles, 1, 17,
       "399 columns repeat column 1's X values, as a table of several spectra each beside its own X is written, so they "
       "are left out: columns 3, 5, 7, 9, 11, 13, 15, 17 and 391 more"},
      // A fixed-width writer left-aligns names and values alike: a name
      // starts where its values start, wider ones reaching right past them.
      {"fixed-width-left-aligned.txt",
       "Wavenumber Sample A Ref\n400.0      0.1      0.2\n401.0      0.25     0.3\n402.0      0.125    0.35\n",
       {"Sample A", "Ref"}, 1, 17, "no heading names the Y units of columns 2 and 3"},
      {"fixed-width-left-aligned-long-names.txt",
       "Raman shift (cm-1) Sample 1 Sample 2\n150.0              310.5    0.5\n151.0              311.25   0.25\n",
       {"Sample 1", "Sample 2"}, 32, 17, "no heading names the Y units of columns 2 and 3"},
      {"footer-of-numbers.csv", "400,0.1\n401,0.2\n402,0.3\n403,0.4\n2024,12\n", {"footer-of-numbers"}, 1, 17,
       "the X values are not evenly spaced, and the native file spaces its points evenly from the first X to the last, so "
       "the Y values at its 5 X are read off straight lines between the points written: line 5's X, \"2024\", breaks the "
       "step of the X before it, from line 4's, \"403\""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    conversion::Spectra spectra;
    ASSERT_TRUE(conversion::read(testsupport::write_file(each.name, each.text), &spectra)) << spectra.refusal;
    ASSERT_EQ(spectra.members.size(), each.titles.size());
    for (size_t i = 0; i < each.titles.size(); ++i) {
      const Header record = header_of(spectra.members[i]);
      EXPECT_EQ(record.title, each.titles[i]);
      EXPECT_EQ(record.x_units, each.x_units);
      EXPECT_EQ(record.y_units, each.y_units);
    }
    const std::vector<std::string> said = notes::texts(spectra.notes);
    if (each.note.empty()) {
      EXPECT_EQ(said.size(), 1u) << said.back();
    } else {
      EXPECT_TRUE(has_note(spectra.notes, each.note)) << (said.size() > 1 ? said[1] : "");
    }
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& note) { return note.find("repeat") != std::string::npos; }),
              each.titles.size() == 400 ? 1 : 0);
  }
}

// What cannot be read is refused in words that name the line and what it
// holds, never XML's; a line is read no further than a line of X-Y pairs
// can be, however long it is.
TEST_F(XyText, RefusalsSayWhatWasFoundWhere) {
  const std::string at = "cannot be read as X-Y pairs: ";
  const struct {
    const char* name;
    std::string text;
    std::string refusal;
  } cases[] = {
      {"empty.csv", "", "it holds no line of X-Y values"},
      {"heading-only.csv", "x,y\r\n", "it holds no line of X-Y values"},
      {"percent-of-words.csv", "Wavenumber,Transmittance\n400,50.0%\n401,high%\n",
       "line 3 holds \"high%\" in column 2, which is neither a number nor a missing value"},
      {"word.csv", "1,2\n2,two\n", "line 2 holds \"two\" in column 2, which is neither a number nor a missing value"},
      {"thousands.csv", "1;2\n2;\"1 00,5\"\n", "line 2 holds \"1 00,5\" in column 2, which is neither a number nor a missing value"},
      {"commas-both-ways.csv", "\"1,000.5\",1\n\"1,002\",\"0,5\"\n",
       "line 1 holds \"1,000.5\", whose commas group thousands, and line 2 holds \"0,5\", whose comma marks decimals: the "
       "numbers of a file are read with one decimal sign and one thousands separator, so write them all alike"},
      // A comma before three digits ending in 0 beside whole numbers groups
      // thousands, and a whole number from 1000 on not grouped says it does not.
      {"thousands-either-way.txt", "41\t3,500\n42\t800\n43\t1200\n",
       "line 1 holds \"3,500\", whose comma groups thousands or marks decimals, and line 3 holds \"1200\", whose "
       "thousands are not grouped, nor decimals written: the numbers of a file are read with one decimal sign and one "
       "thousands separator, so write them all alike"},
      {"points-both-ways.csv", "1.000,5;0,1\n1.001,5;0.2\n",
       "line 1 holds \"1.000,5\", whose points group thousands, and line 2 holds \"0.2\", whose point marks decimals: "
       "the numbers of a file are read with one decimal sign and one thousands separator, so write them all alike"},
      {"huge-x.csv", "1,2\n1e300,3\n",
       "line 2 holds \"1e300\" as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed"},
      {"infinite-x.csv", "1,2\ninf,3\n",
       "line 2 holds \"inf\" as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed"},
      // A typo in the first row's X, under the heading, as in any other row.
      {"first-x-mistyped.csv", "Wavelength (nm),Transmittance (%)\r\n4O0,91.0\r\n401,90.5\r\n402,90.1\r\n",
       "line 2 holds \"4O0\" as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed"},
      {"no-x.csv", "1,2\n,3\n",
       "line 2 holds \"\" as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed"},
      {"huge-y.csv", "1,2\n2,-1e39\n",
       "line 2 holds \"-1e39\" in column 2, beyond what the native file's 32-bit numbers hold (about 3.4e38)"},
      {"unsorted.csv", "5,0\n6,1\n8,2\n7,3\n", "its X values are not in order: line 4's X, \"7\", comes after line 3's, \"8\""},
      {"repeated.csv", "400,0\n405,1\n410.0,2\n410.0,3\n415,4\n",
       "its X \"410.0\" is written twice, on line 3 and on line 4: each X is written once"},
      {"columns.csv", "1,2,3\n2,3\n", "line 2 has 2 columns, and the X-Y values before it have 3: \"2,3\""},
      {"more-columns.csv", "1,2\n2,3,4\n", "line 2 has 3 columns, and the X-Y values before it have 2: \"2,3,4\""},
      {"cut-off.csv", "x,y\n1,2\n2,3\n4\n", "line 4 has 1 column, and the X-Y values before it have 2: \"4\""},
      {"x-y-x-y-apart.csv", "Wavenumber,Sample A,Wavenumber,Sample B\n400,0.1,401,1.1\n402,0.2,403,1.2\n",
       "columns 1 and 3 both hold X values, as a table of several spectra each beside its own X is written, and line 2 "
       "gives them apart, \"400\" and \"401\": the spectra of a group share one X, so save each spectrum as a file of its "
       "own"},
      {"heading.csv", "x,y,z\n1,2\n", "line 1, the heading row, names 3 columns, and the X-Y values below it have 2"},
      {"quote.csv", "1,2\n2,\"3\n", "line 2 holds a quoted cell that is not closed, or text after its closing quote"},
      {"nul.csv", std::string("1,2\n2,3\0\n", 9), "line 2 holds a NUL byte, which no text holds"},
      {"same-x.csv", "1,2\n1.00000001,3\n",
       "its X values, from 1 to 1, are the same number in the native file's 32-bit X limits"},
      {"merged-x.csv", "16777216,0\n16777217,1\n16777218,2\n16777219,3\n16777220,4\n16777221,5\n",
       "its X values step by 1 from 16777216 to 16777221, finer than the native file's 32-bit X limits keep apart "
       "there, where a 32-bit number steps by 2"},
      {"written-twice-to-one-decimal.csv", "400.0,0\n401.0,1\n401.0,2\n402.0,3\n403.0,4\n",
       "its X \"401.0\" is written twice, on line 2 and on line 3: each X is written once"},
      {"wide.csv", "1" + std::string(10000, ',') + "2\n",
       "line 1 holds 10001 columns, and a group holds at most 9999 spectra beside its X column"},
      // Too wide a row is refused as it is split, wherever it stands.
      {"wide-later.csv", "1,2\n2" + std::string(12000, ',') + "3\n4,5\n",
       "line 2 holds 12001 columns, and a group holds at most 9999 spectra beside its X column"},
      {"wide-words.csv", "a" + std::string(10001, ',') + "b\n1,2\n",
       "line 1 holds 10002 columns, and a group holds at most 9999 spectra beside its X column"},
      // A heading one name short over a column that is no row labels (English
      // thousands unquoted between commas): the first column repeats one number.
      {"thousands-unquoted.csv", "Wavenumber,Absorbance\n1,000.0,0.003\n1,001.0,0.004\n1,002.0,0.005\n",
       "line 1, the heading row, names 2 columns, and the X-Y values below it have 3"},
      // Whole numbers stepping evenly under a heading one name short, before
      // values that lie on no straight line over them, may be an unheaded X
      // as well as row labels: which is not said, so refused.
      {"short-over-even-x.txt", "s1 s2\n400 0.1 1.0\n402 0.3 2.0\n404 0.2 3.0\n",
       "line 1, the heading row, names 2 columns, and the X-Y values below it have 3"},
      // One separator for every row: a change is refused at its line, either way.
      {"separator-changes.csv", "400,0.1\n401,0.2\n402,0.3\n403;0.4\n",
       "line 4 separates its values by \";\", and the lines before it by \",\": \"403;0.4\""},
      {"separator-changes-early.csv", "400,0.1\n401;0.2\n402;0.3\n403;0.4\n",
       "line 2 separates its values by \";\", and the lines before it by \",\": \"401;0.2\""},
      {"separator-changes-back.csv", "400;0,1\n401,0.2\n",
       "line 2 separates its values by \",\", and the lines before it by \";\": \"401,0.2\""},
      // One decimal sign: a point that marks decimals beside a comma that does.
      {"decimal-signs-mixed.csv", "400.5;0,25\n401.5;0,5\n",
       "line 1 holds \"400.5\", whose point marks decimals, and line 1 holds \"0,25\", whose comma marks decimals: the "
       "numbers of a file are read with one decimal sign and one thousands separator, so write them all alike"},
      // A DOS end-of-file mark within a number cuts its line.
      {"ctrl-z-in-number.csv", "400,0.1\n401,0.\x1a" "2\n",
       "line 2 is cut by a DOS end-of-file mark (Ctrl-Z), after which the text is not read: \"401,0.\""},
      // A quoted cell that runs over lines on the first row of values.
      {"quote-over-lines.csv", "400,\"0.1\n5\"\n401,0.2\n",
       "line 1 holds a quoted cell that is not closed, or text after its closing quote"},
      // A table of nothing but such lines, under a heading that leaves its first column unheaded.
      {"quote-open-only.csv", ",x,y\n400,1,\"0.1\n",
       "line 2 holds a quoted cell that is not closed, or text after its closing quote"},
      // An unheaded column that holds the X on its first rows, then another number.
      {"x-y-x-y-parting.csv", "400,0.1,400,1\n401,0.2,401,2\n402,0.3,403,3\n",
       "columns 1 and 3 both hold X values, as a table of several spectra each beside its own X is written, and line 3 "
       "gives them apart, \"402\" and \"403\": the spectra of a group share one X, so save each spectrum as a file of "
       "its own"},
      // gnuplot's undefined points with fewer than two defined to place them by.
      {"gnuplot-undefined-only.dat", "400 0.1 i\n0 0 u\n0 0 u\n",
       "line 2 flags its point \"u\", undefined, as gnuplot's set table writes it, whose X is not to be trusted, and "
       "fewer than two points of the table are defined, by whose step it would stand"},
      {"gnuplot-flag.txt", "400 0.1 i\n401 0.2 x\n",
       "line 2 holds \"x\" in column 3, which is none of gnuplot's flags of a point, \"i\", \"o\" and \"u\""},
      // A DOS end-of-file mark before the values, which it hides.
      {"ctrl-z-first.csv", "\x1a" "400,0.1\n401,0.2\n",
       "it holds no line of X-Y values before the DOS end-of-file mark (Ctrl-Z) on line 1"},
      {"ctrl-z-after-heading.csv", "x,y\r\n\x1a",
       "it holds no line of X-Y values before the DOS end-of-file mark (Ctrl-Z) on line 2"},
      // A first line "sep=," over lines separated by ";" is named as what finds no values.
      {"sep-over-semicolons.csv", "sep=,\n400;0,1\n401;0,2\n",
       "it holds no line of X-Y values separated by \",\", which line 1, \"sep=,\", names as its separator"},
      // A byte order mark within a cell (files joined) is shown, not quoted unseen.
      {"bom-in-cell.csv", "400,0.1\n401,\xEF\xBB\xBF" "0.2\n402,0.3\n",
       "line 2 holds \"\\uFEFF0.2\" in column 2, which is neither a number nor a missing value"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    conversion::Spectra spectra;
    EXPECT_FALSE(conversion::read(testsupport::write_file(each.name, each.text), &spectra));
    EXPECT_EQ(spectra.refusal, at + each.refusal);
    EXPECT_TRUE(spectra.members.empty());
  }
  // Valid lines, then one of 1.5 GB that is not there on disk: refused
  // once the longest line is read, not read whole.
  const std::string long_line = testsupport::write_file("long-line.csv", "400,0.1\n401,0.2\n");
  std::filesystem::resize_file(long_line, uint64_t{3} << 29);
  conversion::Spectra spectra;
  EXPECT_FALSE(conversion::read(long_line, &spectra));
  EXPECT_EQ(spectra.refusal, at + "line 3 is longer than the 2560000 bytes a line of X-Y pairs can take (10000 columns "
                                  "of 256 bytes)");
}

// Every mark of the marks table, as its program writes it, read in a
// file of a few lines and taken for what the table says it tells: so a
// mark that another mark's reading shadows (the comment's "#" and the
// count's) is found.
TEST_F(XyText, EveryMarkIsTakenForWhatItTells) {
  using xytext::Tells;
  for (const xytext::Mark& mark : xytext::kMarks) {
    std::string written = mark.written;
    for (size_t at = written.find(" / "); at != std::string::npos; at = written.find(" / ")) written.replace(at, 3, "\n");
    SCOPED_TRACE(written);
    // The file's text, and what its table must show.
    std::string text;
    std::function<void(const xytext::Table&)> check;
    auto y_is = [](float expected) {
      return [expected](const xytext::Table& table) {
        ASSERT_EQ(table.columns.size(), 1u);
        ASSERT_EQ(table.columns[0].y.size(), 3u);
        EXPECT_TRUE(same_value(table.columns[0].y[1], expected)) << table.columns[0].y[1];
      };
    };
    auto rows_are = [](size_t rows, size_t columns) {
      return [rows, columns](const xytext::Table& table) {
        EXPECT_EQ(table.x.size(), rows);
        EXPECT_EQ(table.columns.size(), columns);
      };
    };
    switch (mark.tells) {
      case Tells::kSeparatorLine:
        text = written + "\n400;0,5\n401;0,25\n";
        check = [](const xytext::Table& table) {
          EXPECT_EQ(table.separator, ';');
          EXPECT_EQ(table.columns.at(0).y, (std::vector<float>{0.5f, 0.25f}));
        };
        break;
      case Tells::kCommentLine:
      case Tells::kPreambleLine:
        text = written + "\n400\t0.1\n401\t0.2\n";
        check = rows_are(2, 1);
        break;
      case Tells::kXUnitsLine:
      case Tells::kYUnitsLine:
        text = written + "\n400\t0.1\n401\t0.2\n";
        check = [&](const xytext::Table& table) {
          const xytext::UnitsLine& stated = mark.tells == Tells::kXUnitsLine ? table.x_units_line : table.y_units_line;
          EXPECT_EQ(stated.number, 1u);
          EXPECT_EQ(stated.words, written.substr(written.find_last_of(" =:") + 1));
        };
        break;
      case Tells::kOtherFormat:
        EXPECT_FALSE(xytext::taken_for_pairs("a.txt", testsupport::write_file("mark.txt", written + "\n##JCAMP-DX=4.24\n")));
        continue;
      case Tells::kEndOfText:
        text = "400,0.1\n401,0.2\n" + written + "402,0.3\n";
        check = rows_are(2, 1);
        break;
      case Tells::kHeadingRow:
        // numpy names each column; R and pandas name all but their row labels.
        text = written + (std::isalpha(static_cast<unsigned char>(written[0])) ? "\n400 0.1\n401 0.2\n402 0.3\n"
                                                                               : "\n1 400 0.1\n2 401 0.2\n3 402 0.3\n");
        check = [](const xytext::Table& table) {
          EXPECT_NE(table.x_heading, "");
          for (const xytext::Column& column : table.columns) EXPECT_NE(column.heading, "");
        };
        break;
      case Tells::kUnitsRow:
      case Tells::kIndexNameRow:
        text = written[0] == ',' || mark.tells == Tells::kIndexNameRow
                   ? ",Sample A,Sample B\n" + (mark.tells == Tells::kUnitsRow ? written + "\nWavenumber,,\n" : written + "\n") +
                         "400,0.1,0.2\n401,0.3,0.4\n"
                   : "Wavenumber,Absorbance\n" + written + "\n400,0.1\n401,0.2\n";
        check = [](const xytext::Table& table) {
          EXPECT_EQ(table.x_heading.rfind("Wavenumber", 0), 0u) << table.x_heading;
          EXPECT_EQ(table.x.size(), 2u);
        };
        break;
      case Tells::kRowLabels:
        text = written + "\n";
        check = [](const xytext::Table& table) { EXPECT_EQ(table.x_column, 1u); };
        break;
      case Tells::kRowCountHeading:
        text = written + ",Wavenumber,Absorbance\n1,400,0.1\n2,401,0.2\n3,402,0.3\n";
        check = [&](const xytext::Table& table) {
          EXPECT_EQ(table.x_column, 1u);
          EXPECT_EQ(table.x_heading, "Wavenumber");
          const std::string headed = "column 1, headed \"" + written + "\"";
          EXPECT_TRUE(std::any_of(table.notes.begin(), table.notes.end(),
                                  [&](const std::string& note) { return note.rfind(headed, 0) == 0; }));
        };
        break;
      case Tells::kXHeading:
        text = written + ",y\n400,0.1\n401,0.2\n";
        check = [&](const xytext::Table& table) { EXPECT_EQ(table.x_heading, mark.written); };
        break;
      case Tells::kRepeatedX:
        // A heading row, or unheaded rows of their own.
        text = written + (std::isdigit(static_cast<unsigned char>(written[0])) ? "\n" : "\n400,0.1,400,1.1\n401,0.2,401,1.2\n");
        check = rows_are(2, 2);
        break;
      case Tells::kDefinedPoint:
      case Tells::kUndefinedPoint: {
        const std::string flag = written.substr(written.size() - 1);
        text = "399 0.3 " + flag + "\n" + written + "\n401 0.3 " + flag + "\n";
        check = y_is(mark.tells == Tells::kDefinedPoint ? 0.1f : kNaN);
        break;
      }
      case Tells::kMissingValue:
        text = "400,0.1\n401," + written + "\n402,0.3\n";
        check = y_is(kNaN);
        break;
      case Tells::kErrorValue:
        text = "400,0.1\n401," + written + "\n402,0.3\n";
        check = [](const xytext::Table& table) {
          ASSERT_EQ(table.columns.size(), 1u);
          EXPECT_TRUE(std::isnan(table.columns[0].y.at(1)));
          ASSERT_EQ(table.notes.size(), 1u);
          EXPECT_EQ(table.notes[0].rfind("line 2 holds", 0), 0u) << table.notes[0];
        };
        break;
      case Tells::kInfinity:
        text = "400,0.1\n401," + written + "\n402,0.3\n";
        check = y_is(kInfinity);
        break;
    }
    std::FILE* file = std::fopen(testsupport::write_file("mark.txt", text).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    xytext::Table table;
    const std::string refusal = xytext::read_table(file, &table);
    std::fclose(file);
    EXPECT_EQ(refusal, "") << text;
    if (refusal.empty()) check(table);
  }
}

// A file written between the reader's two readings (the layout judged
// on the first, the values read on the second) is refused, not stored as
// a mix of two versions: rewritten in place to another Y of the same
// size, cut short, grown, or only touched, each dated a second on from the
// file's time, as it would be written while a long file is read, as
// archivers refuse a file whose times changed as they read it; and
// changed where no stamp shows it: written through a shared mapping whose
// page was written before (the kernel dates only a page's first write),
// or rewritten within the second of a clock that keeps whole seconds, as
// FAT's does (stood in for here, its time put back as such a clock would
// show it).
TEST_F(XyText, AFileChangedBetweenItsReadingsIsRefused) {
  const std::string text = "Wavenumber (cm-1),Absorbance\n400,0.125\n401,0.250\n402,0.500\n";
  const std::string last_y = "0.750\n";  // in place of the last Y, "0.500\n"
  const size_t last_y_at = text.size() - last_y.size();
  auto rewrite_last_y = [&](const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    std::fseek(file, static_cast<long>(last_y_at), SEEK_SET);
    std::fputs(last_y.c_str(), file);
    std::fclose(file);
  };
  auto whole_seconds = [](std::FILE* file) {
    std::optional<platform::FileVersion> version = platform::file_version(file);
    if (version) *version = {version->size, version->modified_seconds, 0, version->modified_seconds, 0};
    return version;
  };
  // Each case makes its change ready before the first reading, and gives
  // what changes the file between the readings.
  using Change = std::function<void()>;
  const struct {
    const char* name;
    std::function<Change(const std::string& path)> ready;
    bool dated_on;       // the file's time set a second on
    bool whole_seconds;  // its version told by a clock of whole seconds
  } cases[] = {
      {"rewritten-same-size.csv", [&](const std::string& path) -> Change { return [&, path] { rewrite_last_y(path); }; },
       true, false},
      {"cut-short.csv",
       [](const std::string& path) -> Change {
         return [path] { std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10); };
       },
       true, false},
      {"grown.csv",
       [](const std::string& path) -> Change {
         return [path] {
           std::FILE* file = std::fopen(path.c_str(), "ab");
           std::fputs("403,1.000\n", file);
           std::fclose(file);
         };
       },
       true, false},
      {"touched.csv", [](const std::string&) -> Change { return [] {}; }, true, false},
      {"shared-mapping.csv",
       [&](const std::string& path) -> Change {
         const int descriptor = open(path.c_str(), O_RDWR);
         void* start = mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
         close(descriptor);
         if (start == MAP_FAILED) return nullptr;
         std::shared_ptr<char> page(static_cast<char*>(start), [&](char* at) { munmap(at, text.size()); });
         // Written once before the first reading: the page is dirty, and its next writes are not dated.
         *static_cast<volatile char*>(page.get()) = text[0];
         return [&, page] { std::memcpy(page.get() + last_y_at, last_y.data(), last_y.size()); };
       },
       false, false},
      {"same-second.csv",
       [&](const std::string& path) -> Change {
         return [&, path] {
           const auto written_at = std::filesystem::last_write_time(path);
           rewrite_last_y(path);
           std::filesystem::last_write_time(path, written_at);
         };
       },
       false, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string path = testsupport::write_file(each.name, text);
    const auto written_at = std::filesystem::last_write_time(path);
    const Change change = each.ready(path);
    ASSERT_TRUE(change);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    xytext::BetweenReadings between;
    between.change = [&] {
      change();
      if (each.dated_on) std::filesystem::last_write_time(path, written_at + std::chrono::seconds(1));
    };
    if (each.whole_seconds) between.version = whole_seconds;
    xytext::Table table;
    const std::string refusal = xytext::read_table(file, &table, between);
    std::fclose(file);
    EXPECT_EQ(refusal, "it changed while it was read");
  }
  // Unchanged between the readings, it reads, on either clock.
  for (const bool whole : {false, true}) {
    const std::string path = testsupport::write_file("unchanged.csv", text);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    xytext::BetweenReadings between;
    if (whole) between.version = whole_seconds;
    xytext::Table table;
    EXPECT_EQ(xytext::read_table(file, &table, between), "");
    std::fclose(file);
    EXPECT_EQ(table.x, (std::vector<double>{400, 401, 402}));
  }
}

// A table of more rows than a spectrum holds points is refused by the
// first reading at its first row beyond them, before the rest of the file
// is read or any row stored: here against a spectrum of 3 points, as the
// reading takes the most rows, so that the test needs no table of 16
// million.
TEST_F(XyText, MoreRowsThanASpectrumHoldsAreRefusedAtTheFirstBeyond) {
  const struct {
    const char* text;
    std::string refusal;
  } cases[] = {
      {"x,y\n1,2\n2,3\n3,4\n", ""},
      {"x,y\n1,2\n2,3\n# a comment\n3,4\n4,5\n5,6\n",
       "the table holds more rows of values than the 3 points a spectrum holds: line 6 holds the first beyond them"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.text);
    std::FILE* file = std::fopen(testsupport::write_file("rows.csv", each.text).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    xytext::Layout layout;
    EXPECT_EQ(xytext::plan(file, &layout, 3), each.refusal);
    std::fclose(file);
  }
}

// Which inputs are X-Y pairs: those named so whose first lines are not
// JCAMP-DX's, and any whose first lines read as X-Y values.
TEST_F(XyText, TakenForPairsByNameOrFirstLines) {
  const struct {
    const char* name;
    std::string text;
    bool taken;
  } cases[] = {
      {"a.csv", "not numbers at all\n", true},
      {"a.TXT", "", true},
      {"labels.txt", "##TITLE=a\n##JCAMP-DX=4.24\n", false},
      {"pairs.dat", "400 0.1\n401 0.2\n", true},
      {"headed.asc", "\xEF\xBB\xBFx;y\n400;0,1\n", true},
      {"document.gaml", "<?xml version=\"1.0\"?>\n<GAML version=\"1.20\"/>\n", false},
      {"notes", "Polystyrene, 32 scans\n", false},
      {"spectrum.spa", std::string("Spectral Data File\0\0\0", 21), false},
      {"binary.dat", std::string("x\n1 2\0\n", 7), false},
      {"far-down.dat", std::string(100, '\n') + "1 2\n", false},
      {"numpy-header.dat", "# made by savetxt\n# from a frame\n# x y\n1 2\n", true},
      // Lines above the values as the reader leaves them out, however many of the first lines tested.
      {"instrument.prn", "Instrument: FT-IR\nOperator: A. Smith\nResolution: 4 cm-1\nScans: 32\n\nx\ty\n400.0\t0.1\n", true},
      {"octave.dat", "% Created by Octave 8.4.0\n% name: spectrum\n% type: matrix\n% rows: 2\n400 0.1\n401 0.2\n", true},
      {"words.asc", "Polystyrene film\nmeasured on Monday\nby the lab\n", false},
      {"unicode.dat", utf16("x\ty\n1\t2\n", false), true},
  };
  for (const auto& each : cases) {
    const std::string path = testsupport::write_file(each.name, each.text);
    EXPECT_EQ(xytext::taken_for_pairs(path, path), each.taken) << each.name;
  }
}

// Pairs convert writes read back, by the test's reading of each line and
// through convert again, as the same 32-bit numbers, missing ones missing.
TEST_F(XyText, PairsWrittenComeBackBitForBit) {
  std::vector<float> y = {0.1f, -0.0002023613f, 1e-45f, -0.0f, kNaN, 3.4028235e38f, 1.17549435e-38f, 123456.79f};
  for (int i = 0; i < 4992; ++i) y.push_back(std::ldexp(std::sin(0.01 * i), (i % 60) - 30));
  const struct {
    const char* name;
    float first_x, last_x;
    size_t points;
  } cases[] = {
      {"drifting.csv", 4380.2266f, 5569.807f, 5000},
      {"below-zero.txt", -1234.5678f, 987.65f, 5000},
      {"interferogram.csv", 0.0f, 4999.0f, 5000},
      {"one.csv", 1500.0f, 1500.0f, 1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::vector<float> values(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(each.points));
    conversion::Spectra spectra;
    spectra.members.push_back(ap7a_NewInit(AP7_CLASS_ID, 1, nullptr));
    AP7_SPECTRUM* spectrum = spectra.members.front();
    spectrum->header->data.x_units = 1;
    spectrum->header->data.y_units = 17;
    GU3_HANDLE block = GU3_Allocate_MM(each.points, sizeof(float), GU3_KIND_GLOBAL);
    std::copy(values.begin(), values.end(), static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr)));
    ASSERT_NE(ap7b_SetDataHandle(spectrum, each.first_x, each.last_x, static_cast<uint32_t>(each.points), block), 0);
    const std::string path = testsupport::home() + "/" + each.name;
    ASSERT_TRUE(conversion::write(spectra, 0, path).saved);
    // The test's own reading: the heading row, then "X,Y" a line, each read
    // by strtof, which takes "nan" as numpy and spreadsheets do.
    const std::string text = testsupport::read_file(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Wavenumber (cm-1),Absorbance");
    size_t line = 0;
    for (size_t at = text.find("\r\n") + 2; at < text.size(); ++line) {
      const size_t end = text.find("\r\n", at), comma = text.find(',', at);
      ASSERT_LT(comma, end);
      const std::string y_text = text.substr(comma + 1, end - comma - 1);
      const float read_y = std::strtof(y_text.c_str(), nullptr);
      EXPECT_TRUE(same_value(read_y, values[line])) << "line " << line + 1 << ": " << y_text;
      const float x = std::strtof(text.c_str() + at, nullptr);
      if (line == 0) {
        EXPECT_EQ(x, each.first_x);
      }
      if (end + 2 == text.size()) {
        EXPECT_EQ(x, each.last_x);
      }
      at = end + 2;
    }
    EXPECT_EQ(line, each.points);
    conversion::Spectra back;
    ASSERT_TRUE(conversion::read(path, &back)) << back.refusal;
    ASSERT_EQ(back.members.size(), 1u);
    const Header record = header_of(back.members.front());
    EXPECT_EQ(record.first_x, each.first_x);
    EXPECT_EQ(record.last_x, each.last_x);
    EXPECT_FALSE(has_note(back.notes, "the X values are not evenly spaced"));
    const std::vector<float> read = values_of(back.members.front());
    ASSERT_EQ(read.size(), values.size());
    size_t differing = 0;
    for (size_t i = 0; i < read.size(); ++i) differing += same_value(read[i], values[i]) ? 0 : 1;
    EXPECT_EQ(differing, 0u);
  }
}

// Titles and units from the file's name and headings: letters of UTF-8
// stored in the native file's code page, those it lacks as "?" with a note;
// a heading naming units the native file does not know stores "other".
TEST_F(XyText, TitlesAndUnitsComeFromTheNameAndHeadings) {
  xytext::Table table;
  table.x_heading = "Energy (eV)";
  table.x = {1, 2, 3};
  table.x_digit = {0, 0, 0};
  table.columns = {{"M\xC3\xA4nnlich \xE6\xB0\xB4", {1, 2, 3}, 1}, {"", {4, 5, 6}, 2}};
  const xytext::Read read = xytext::spectra_of(table, "Probe \xC2\xB5");
  ASSERT_EQ(read.spectra.size(), 2u);
  EXPECT_EQ(header_of(read.spectra[0]).title, "M\xE4nnlich ?");
  EXPECT_EQ(header_of(read.spectra[1]).title, "Probe \xB5, column 3");
  EXPECT_EQ(header_of(read.spectra[0]).x_units, 8u);
  EXPECT_EQ(notes::texts(read.notes), (std::vector<std::string>{
                            "X-Y pairs carry no collection time, so none is stored, nor titles: each spectrum is titled "
                            "by its column's heading, or the file's name and the column's number where it has none",
                            "no heading names the Y units of columns 2 and 3, so they are stored as absorbance",
                            "the heading \"Energy (eV)\" of column 1 names units that the native file does not know, so "
                            "they are stored as \"other\"",
                            "a title holds letters that the native file's code page, Windows-1252, lacks, and they "
                            "became \"?\""}));
  for (AP7_SPECTRUM* spectrum : read.spectra) ap7a_Delete(spectrum, nullptr);
}

// A column headed by a title and a Y unit within parentheses, as convert
// writes a group, is titled by the words before them and takes their unit;
// parentheses that name no Y unit by themselves, or follow no title, stay
// in the title; X counting points under "Point" and "Interferogram" is an
// interferogram, as convert writes one.
TEST_F(XyText, AHeadingEndingInAUnitTitlesItsColumnWithTheWordsBefore) {
  const struct {
    std::string x_heading;
    std::vector<std::string> headings;
    std::vector<std::string> titles;
    uint32_t x_units;
    std::vector<uint32_t> y_units;
  } cases[] = {
      {"Wavenumber (cm-1)",
       {"Film (A) (Transmittance (%))", "Absorbance (a.u.)", "Sample (batch 2)", "(Absorbance)"},
       {"Film (A)", "Absorbance (a.u.)", "Sample (batch 2)", "(Absorbance)"},
       1,
       {16, 17, 8, 17}},
      {"Point", {"Interferogram", "Interferogram"}, {"Interferogram", "Interferogram"}, 2, {22, 22}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.x_heading);
    xytext::Table table;
    table.x_heading = each.x_heading;
    table.x = {0, 1, 2};
    table.x_digit = {0, 0, 0};
    for (const std::string& heading : each.headings) table.columns.push_back({heading, {1, 2, 3}});
    const xytext::Read read = xytext::spectra_of(table, "name");
    ASSERT_EQ(read.spectra.size(), each.headings.size());
    for (size_t i = 0; i < read.spectra.size(); ++i) {
      EXPECT_EQ(header_of(read.spectra[i]).title, each.titles[i]) << i;
      EXPECT_EQ(header_of(read.spectra[i]).x_units, each.x_units) << i;
      EXPECT_EQ(header_of(read.spectra[i]).y_units, each.y_units[i]) << i;
    }
    EXPECT_FALSE(has_note(read.notes, "no heading names the units"));
    for (AP7_SPECTRUM* spectrum : read.spectra) ap7a_Delete(spectrum, nullptr);
  }
}

struct Ran {
  int status;
  std::string err;
};

// convert as a user runs it, in this process's store.
Ran convert(const std::string& in, const std::string& out) {
  std::string command = "GAML2KOV_HOME=" + platform::shell_word(testsupport::home()) + " ";
  if (*GAML2KOV_HOST_RUNNER != '\0') command += platform::shell_word(GAML2KOV_HOST_RUNNER) + " ";
  command += platform::shell_word(GAML2KOV_HOST) + " convert " + platform::shell_word(in) + " " +
             platform::shell_word(out);
  const std::string err = testsupport::home() + "/convert.err";
  const int status = std::system((command + " 2>" + platform::shell_word(err)).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(err)};
}

// convert takes a spreadsheet's X-Y pairs in, says what the pairs do not
// carry, and stores the group of its columns; a file it cannot read is
// refused in the reader's words.
TEST_F(XyText, ConvertReadsSpreadsheetsAndSaysWhatItAssumed) {
  auto registers = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(LoadLibraryA(GAML2KOV_MODULE), "DllRegisterServer"));
  ASSERT_NE(registers, nullptr);
  ASSERT_EQ(registers(), S_OK);
  const Written written = write_sheet({{"\"Wavelength (nm)\"", "\"A\"", "\"B\""},
                                      rows_of(steps(200, 1, 5), {{0.1, 0.5, 0.25, 0.75, 0.2}, {1, 2, 3, 4, 5}}),
                                      "%g", ";", true, false, "\xEF\xBB\xBF"});
  const std::string in = testsupport::write_file("sheet.csv", written.text), out = testsupport::home() + "/sheet.spg";
  const Ran converted = convert(in, out);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.err, "gaml2kov: note: " + out + ": X-Y pairs carry no collection time, so none is stored, nor "
                           "titles: each spectrum is titled by its column's heading, or the file's name and the "
                           "column's number where it has none\ngaml2kov: note: " + out + ": no heading names the Y "
                           "units of columns 2 and 3, so they are stored as absorbance\n");
  readback::NativeFile native;
  ASSERT_TRUE(readback::read(out, &native));
  ASSERT_EQ(native.spectra.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Header record = header_of(native.spectra[i].spectrum);
    EXPECT_EQ(record.title, i == 0 ? "A" : "B");
    EXPECT_EQ(record.x_units, 3u);
    EXPECT_EQ(record.first_x, 200.0f);
    EXPECT_EQ(record.last_x, 204.0f);
    EXPECT_EQ(values_of(native.spectra[i].spectrum), written.columns[i]);
  }
  const std::string refused = testsupport::write_file("refused.csv", "x,y\n1,2\n1,3\n");
  const Ran refusal = convert(refused, testsupport::home() + "/refused.spa");
  EXPECT_EQ(refusal.status, 1);
  EXPECT_EQ(refusal.err, "gaml2kov: " + refused + " cannot be read as X-Y pairs: its X \"1\" is written twice, on line 2 "
                         "and on line 3: each X is written once\n");
  EXPECT_FALSE(testsupport::file_exists(testsupport::home() + "/refused.spa"));
}

}  // namespace
}  // namespace xytexttest
