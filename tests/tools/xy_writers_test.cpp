// Tables drawn at random (from a fixed seed), each written as pandas, R,
// numpy, gnuplot, instruments and spreadsheets write X-Y pairs text, and
// read back as convert reads its input: every table must come back whole,
// value by value, at its X, in the units its writer wrote, whichever
// program wrote it. What each file should give is worked out in
// xy_expected.h.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_home.h"
#include "tools/conversion.h"
#include "xy_expected.h"
#include "xy_spreadsheets.h"
#include "xy_writers.h"

namespace xywriterstest {
namespace {

// How many tables each layout writes.
constexpr int kTablesEachLayout = 12;

class Draw {
 public:
  explicit Draw(uint32_t seed) : random_(seed) {}
  size_t below(size_t bound) { return static_cast<size_t>(random_() % bound); }
  bool chance() { return below(2) == 0; }
  double between(double low, double high) { return low + (high - low) * (random_() / 4294967296.0); }
  template <typename T, size_t N>
  const T& one_of(const T (&choices)[N]) {
    return choices[below(N)];
  }

 private:
  std::mt19937 random_;
};

// How a layout writes each table: one call for all, or a call whose
// options are drawn for each table (after the table).
struct Writer {
  std::function<Output(const Frame&, Draw&)> write;
  template <typename Call>
  Writer(Call call) {  // NOLINT: a layout names its call alone
    if constexpr (std::is_invocable_v<Call, const Frame&, Draw&>) {
      write = call;
    } else {
      write = [call](const Frame& frame, Draw&) { return call(frame); };
    }
  }
};

struct Layout {
  const char* program;  // the call that writes it
  const char* file;     // the name it is saved under
  bool plain_names;     // names without blanks, where blanks part the cells
  Writer writer;
  Draws draws = Draws::kUsual;
};

// An instrument's text export, its settings written as its maker chose
// for each table: the spectrometer's preamble; each setting a name and a
// value, "name: value" or "name=value", over values by tabs, or by blanks
// where no heading names them; or "name,value" over values by commas.
auto instrument(bool heading, bool numbered) {
  return [heading, numbered](const Frame& frame, Draw& draw) {
    const char* keyed[] = {"", ": ", "=", ","};
    const char* tabs_or_blanks[] = {"\t", " "};
    const std::string key = draw.one_of(keyed);
    const std::string separator = key == "," ? "," : key.empty() || heading ? "\t" : draw.one_of(tabs_or_blanks);
    return xywriters::InstrumentExport{heading, numbered, key, separator}(frame);
  };
}

// A spreadsheet's CSV in the locale of `decimal`, its spectra side by
// side or not, its X grouped in thousands or not, its missing cells
// errors or empty.
template <char kSeparator, char kDecimal>
Output sheet(const Frame& frame, Draw& draw) {
  return xywriters::SpreadsheetCsv{kSeparator, kDecimal, draw.chance(), draw.chance(), draw.chance()}(frame);
}

Output pandas_without_heading(const Frame& frame, Draw& draw) {
  return xywriters::PandasCsv{true, draw.chance(), false}(frame);
}

xywriters::RTable write_table(bool quote, bool row_names, bool col_names) {
  return {" ", '.', quote, row_names, col_names, false};
}

const Layout kLayouts[] = {
    {"pandas to_csv()", "frame.csv", false, xywriters::PandasCsv{}},
    {"pandas to_csv(index=False)", "frame.csv", false, xywriters::PandasCsv{false, false}},
    {"pandas reset_index().to_csv(index=False)", "frame.csv", false, xywriters::PandasCsv{false, true}},
    {"pandas reset_index().to_csv()", "frame.csv", false, xywriters::PandasCsv{true, true}},
    {"pandas to_string()", "frame.txt", true, xywriters::pandas_to_string},
    {"pandas to_string(), names of several words and units in brackets", "frame.txt", false,
     xywriters::pandas_to_string},
    // The frame's own index as pandas writes it without a heading: a
    // cropped frame's from past 0, a filtered one's with gaps, or after
    // reset_index(drop=True) from 0 again.
    {"pandas to_csv(header=False), its index or reset_index(drop=True)", "frame.csv", false, pandas_without_heading,
     Draws::kCropped},
    {"R write.csv", "data.csv", false, xywriters::RTable{",", '.', true, true, true, true}},
    {"R write.csv2", "data.csv", false, xywriters::RTable{";", ',', true, true, true, true}},
    {"R write.table()", "data.txt", false, write_table(true, true, true)},
    {"R write.table(row.names=FALSE)", "data.txt", false, write_table(true, false, true)},
    {"R write.table(col.names=FALSE)", "data.txt", false, write_table(true, true, false)},
    {"R write.table(row.names=FALSE, col.names=FALSE)", "data.txt", false, write_table(true, false, false)},
    {"R write.table(quote=FALSE)", "data.txt", true, write_table(false, true, true)},
    {"R write.table(quote=FALSE, row.names=FALSE)", "data.txt", true, write_table(false, false, true)},
    // Not write.table(quote=FALSE, col.names=FALSE): its row names carry no
    // mark at all, and R's own read.table reads them back as a column of
    // values; the reader takes them for row labels only where they count
    // the rows before an X that steps, which a subset's names do not.
    {"R write.table(quote=FALSE, row.names=FALSE, col.names=FALSE)", "data.txt", true, write_table(false, false, false)},
    {"R write.table(sep=\"\\t\", quote=FALSE)", "data.txt", false, xywriters::RTable{"\t", '.', false, true, true, false}},
    {"numpy savetxt()", "data.dat", true, xywriters::NumpySavetxt{}},
    {"numpy savetxt(delimiter=',', header=, footer=)", "data.csv", false,
     xywriters::NumpySavetxt{"%.18e", ",", true, "end of data"}},
    {"numpy savetxt(delimiter='\\t', fmt='%.6f', header=)", "data.txt", false,
     xywriters::NumpySavetxt{"%.6f", "\t", true, ""}},
    {"numpy savetxt(fmt='%.10g', header=)", "data.txt", true, xywriters::NumpySavetxt{"%.10g", " ", true, ""}},
    {"instrument export, heading over the values", "spectrum.txt", false, instrument(true, false)},
    {"instrument export, values alone", "spectrum.txt", false, instrument(false, false)},
    {"instrument export, values alone, each point numbered", "spectrum.txt", false, instrument(false, true)},
    {"gnuplot set table", "table.txt", false, xywriters::gnuplot_table},
    {"pandas to_csv(), milli-unit headings", "frame.csv", false, xywriters::PandasCsv{}, Draws::kMilliUnits},
    {"R write.csv, milli-unit headings", "data.csv", false, xywriters::RTable{",", '.', true, true, true, true},
     Draws::kMilliUnits},
    {"instrument export, milli-unit headings", "spectrum.txt", false, xywriters::InstrumentExport{true},
     Draws::kMilliUnits},
    {"R write.csv, X in mixed precision", "data.csv", false, xywriters::RTable{",", '.', true, true, true, true},
     Draws::kMixedPrecisionX},
    {"numpy savetxt(fmt='%.10g'), X in mixed precision", "data.txt", true,
     xywriters::NumpySavetxt{"%.10g", " ", true, ""}, Draws::kMixedPrecisionX},
    {"gnuplot set table, X in mixed precision", "table.txt", false, xywriters::gnuplot_table, Draws::kMixedPrecisionX},
    {"spreadsheet CSV, English", "sheet.csv", false, sheet<',', '.'>, Draws::kSheet},
    {"spreadsheet CSV, German", "sheet.csv", false, sheet<';', ','>, Draws::kSheet},
};

// ---- the tables drawn ----

// Even steps as spectra take them, rising and falling; the X of row i is
// first + i × step, as numpy's arange and R's seq make it.
constexpr double kSteps[] = {1, 2, 4, 0.5, 0.25, 0.1, 0.2, 1.92867, -1, -2, -0.5, -0.25, -0.1, -1.92867};

std::vector<double> y_column(Draw& draw, size_t rows) {
  std::vector<double> y(rows);
  const size_t kind = draw.below(5);
  const double scale = std::pow(10.0, draw.between(-3, 3));
  const double phase = draw.between(0, 6);
  for (size_t i = 0; i < rows; ++i) {
    const double wave = std::sin(phase + 0.11 * static_cast<double>(i)) + draw.between(-0.05, 0.05);
    switch (kind) {
      case 0: y[i] = 1.0 + 0.9 * wave; break;                                     // absorbance
      case 1: y[i] = 30000.0 + 29000.0 * wave; break;                             // counts
      case 2: y[i] = 1e-6 * scale * wave; break;                                  // tiny
      case 3: y[i] = scale * wave; break;                                         // either sign
      default: y[i] = static_cast<float>(100.0 * (1.0 + 0.5 * wave)); break;       // 32-bit values widened
    }
  }
  return y;
}

Frame draw_frame(Draw& draw, bool plain_names, Draws draws) {
  Frame frame;
  const double whole_steps[] = {1, 2, 4};
  const double sheet_steps[] = {1, 2, 4, -1, -2, -4};
  const bool mixed_x = draws == Draws::kMixedPrecisionX, sheet = draws == Draws::kSheet;
  const double step = mixed_x ? draw.one_of(whole_steps) : sheet ? draw.one_of(sheet_steps) : draw.one_of(kSteps);
  const size_t rows = 8 + draw.below(100);
  const bool whole_step = step == std::floor(step);
  double first = step > 0 ? 100.0 + static_cast<double>(draw.below(3800)) : 1000.0 + static_cast<double>(draw.below(3000));
  // A sheet's X about 1000, where a locale's grouping of thousands starts.
  if (sheet) first = (step > 0 ? 700.0 : 900.0) + static_cast<double>(draw.below(500));
  if (std::fabs(step) == 0.1 || std::fabs(step) == 0.2) first += static_cast<double>(draw.below(10)) / 10.0;
  for (size_t i = 0; i < rows; ++i) frame.x.push_back(first + static_cast<double>(i) * step);
  if (mixed_x) frame.x.back() = frame.x[rows - 2] + 0.5;
  frame.whole_x = sheet || (whole_step && !mixed_x && draw.below(2) == 0);

  const size_t columns = 1 + draw.below(3);
  for (size_t c = 0; c < columns; ++c) frame.y.push_back(y_column(draw, rows));
  if (!mixed_x && (sheet || draw.below(3) == 0)) {
    for (size_t missing = 1 + draw.below(3); missing > 0; --missing) frame.y[draw.below(columns)][draw.below(rows)] = NAN;
  }

  // Rows filtered out: some within the table, never its first or last.
  std::vector<bool> kept(rows, true);
  if (!mixed_x && draw.below(2) == 0) {
    for (size_t dropped = 1 + draw.below(rows / 10 + 1); dropped > 0; --dropped) kept[1 + draw.below(rows - 2)] = false;
  }
  if (draws == Draws::kCropped) {
    for (size_t cropped = 1 + draw.below(rows / 2); cropped > 0; --cropped) kept[cropped - 1] = false;
  }
  for (size_t i = 0; i < rows; ++i) {
    if (kept[i]) frame.rows.push_back(i);
  }

  const char* spaced_x[] = {"Wavenumber (cm-1)", "Raman shift (cm-1)", "Wavelength (nm)", "wavenumber", "x"};
  const char* plain_x[] = {"wavenumber", "x", "wavelength", "shift"};
  frame.x_name = plain_names ? draw.one_of(plain_x) : draw.one_of(spaced_x);
  if (columns == 1) {
    const char* spaced[] = {"Absorbance", "Sample A (Absorbance)", "intensity", "y"};
    const char* plain[] = {"absorbance", "intensity", "y", "A"};
    frame.y_names = {plain_names ? draw.one_of(plain) : draw.one_of(spaced)};
  } else {
    const std::vector<std::string> spaced[] = {
        {"Sample A", "Sample B", "Sample C"}, {"Film 1 (Absorbance)", "Film 2 (Absorbance)", "Film 3 (Absorbance)"},
        {"A", "B", "C"}};
    const std::vector<std::string> plain[] = {{"A", "B", "C"}, {"s1", "s2", "s3"}};
    const std::vector<std::string>& names = plain_names ? draw.one_of(plain) : draw.one_of(spaced);
    frame.y_names.assign(names.begin(), names.begin() + static_cast<ptrdiff_t>(columns));
  }
  if (draws == Draws::kMilliUnits) {
    const char* milli[] = {"Absorbance (mAU)", "Abs [mAU]", "Absorbance/mAU"};
    frame.y_names.assign(columns, draw.one_of(milli));
  }

  // What an instrument says of the acquisition: its X units where its X
  // name says them or none does, in its words; a Y unit.
  const char* detectors[] = {"InGaAs", "Si CCD", "DTGS", "MCT"};
  const char* nanometres[] = {"nm", "NANOMETERS"};
  const char* wavenumbers[] = {"cm-1", "1/CM"};
  const char* y_units[] = {"", "%T", "Absorbance"};
  frame.settings = {{"Detector", draw.one_of(detectors)},
                    {"Accumulations", std::to_string(1 << draw.below(7))},
                    {"Sample ID", std::string(1, static_cast<char>('A' + draw.below(8))) + std::to_string(draw.below(100))}};
  const std::string& x = frame.x_name;
  const bool in_nm = x.find("nm") != std::string::npos || x == "wavelength" || (x == "x" && draw.chance());
  if (in_nm) frame.x_unit = draw.one_of(nanometres);
  if (x.find("avenumber") != std::string::npos || (x == "x" && !in_nm)) frame.x_unit = draw.one_of(wavenumbers);
  frame.y_unit = draw.one_of(y_units);
  return frame;
}

// The writers' rules against what pandas 1.5, numpy 1.24 and R 4.2 wrote
// for the same values: the shortest repr, R's 15 digits and its choice of
// scientific, to_string's shared decimals, write.csv2's decimal commas.
TEST(XyWritersRules, NumbersAndTablesAreWrittenAsTheProgramsWroteThem) {
  const struct {
    double value;
    const char* python;
    const char* r;
  } numbers[] = {
      {0.1, "0.1", "0.1"},
      {1.0 / 3.0, "0.3333333333333333", "0.333333333333333"},
      {1e-5, "1e-05", "1e-05"},
      {1e-4, "0.0001", "1e-04"},
      {0.00012, "0.00012", "0.00012"},
      {1e5, "100000.0", "1e+05"},
      {123456.7, "123456.7", "123456.7"},
      {1e16, "1e+16", "1e+16"},
      {-2.5e-7, "-2.5e-07", "-2.5e-07"},
      {0.1 + 0.2, "0.30000000000000004", "0.3"},
      {400.0, "400.0", "400"},
      {static_cast<double>(0.1f), "0.10000000149011612", "0.100000001490116"},
      {-0.0, "-0.0", "0"},
  };
  for (const auto& each : numbers) {
    EXPECT_EQ(xywriters::python_repr(each.value), each.python);
    EXPECT_EQ(xywriters::r_number(each.value, '.'), each.r);
  }
  Frame frame;
  frame.x_name = "x";
  frame.y_names = {"A", "B", "C"};
  frame.x = {400.0, 400.5, 401.0, 401.5};
  frame.y = {{1e-5, NAN, 0.25, -3.0}, {1e7, 1, 2, 0.5}, {0.125, -1.5, 12.0, 1234567.891}};
  frame.rows = {0, 1, 3};
  EXPECT_EQ(xywriters::pandas_to_string(frame).text,
            "       x        A           B            C\n"
            "0  400.0  0.00001  10000000.0        0.125\n"
            "1  400.5      NaN         1.0       -1.500\n"
            "3  401.5 -3.00000         0.5  1234567.891");
  frame.y_names = {"y"};
  frame.x = {400.0, 400.5};
  frame.y = {{1.0 / 3.0, NAN}};
  frame.rows = {0, 1};
  EXPECT_EQ(xywriters::RTable({";", ',', true, true, true, true})(frame).text,
            "\"\";\"x\";\"y\"\n\"1\";400;0,333333333333333\n\"2\";400,5;NA\n");
  // A filtered frame's own row labels, as to_csv(header=False) keeps them.
  frame.x = {1000.0, 1004.0, 1008.0, 1012.0};
  frame.y = {{1.35, 0.52, 0.8, 2.02}};
  frame.rows = {0, 1, 3};
  EXPECT_EQ(xywriters::PandasCsv({true, false, false})(frame).text, "0,1000.0,1.35\n1,1004.0,0.52\n3,1012.0,2.02\n");
}

// The library in this process, as convert has it.
class XyWriters : public ::testing::Test {
 protected:
  void SetUp() override { library_.emplace(); }
  void TearDown() override { library_.reset(); }

 private:
  std::optional<conversion::Library> library_;
};

// Every layout's tables come back as drawn: as many spectra as Y columns
// (a group where several), X from the first written to the last, rising,
// a point for each even step between them (missing where a row was left
// out or its cell was), each Y the nearest float of its text, titled by
// the heading where it names a title, in the units the writer wrote. A layout is reported with the
// number of its tables read wrong and the first difference, with the
// start of its file.
TEST_F(XyWriters, TablesAsEachProgramWritesThemComeBackAsDrawn) {
  for (size_t layout = 0; layout < std::size(kLayouts); ++layout) {
    const Layout& each = kLayouts[layout];
    size_t wrong = 0;
    std::string first_wrong;
    for (int table = 0; table < kTablesEachLayout; ++table) {
      Draw draw(static_cast<uint32_t>(1000 * layout + table));
      const Frame frame = draw_frame(draw, each.plain_names, each.draws);
      const Output output = each.writer.write(frame, draw);
      const std::string path = testsupport::write_file(
          "written/" + std::to_string(layout) + "/" + std::to_string(table) + "/" + each.file, output.text);
      const std::string name = each.file;
      const std::string stem = name.substr(0, name.find('.'));
      conversion::Spectra spectra;
      std::string differs;
      if (!conversion::read_input(path, path, &spectra)) {
        differs = "refused: " + spectra.refusal;
      } else {
        differs = difference(spectra, expected_of(frame, output, stem, each.draws));
      }
      if (differs.empty()) continue;
      if (wrong++ == 0) {
        first_wrong = "table " + std::to_string(table) + ": " + differs + "\n" + output.text.substr(0, 400);
      }
    }
    EXPECT_EQ(wrong, 0u) << each.program << ": " << wrong << " of " << kTablesEachLayout
                         << " tables read wrong; the first, " << first_wrong;
  }
}

}  // namespace
}  // namespace xywriterstest
