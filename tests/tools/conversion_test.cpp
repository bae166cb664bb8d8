// The host's conversions of the files the library reads, in this process:
// each (input format, output format) pair the command offers, read back by
// the library and, for JCAMP-DX and VELMARAN, by readers of each format's
// own rules written here (tiny values, long tables, gaps, dates, titles
// holding line breaks, missing values, one point); a group with and
// without a member; what a format cannot hold,
// refused or noted; what the library's readers cannot take, refused before
// it is built; a group out whole to each format, read back as the same
// group; and a group through GAML and
// back, through the GAML writer and the converter.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <expat.h>
#include <gtest/gtest.h>

#include "apcomlib/exchange/exchange.h"
#include "apcomlib/files/files.h"
#include "components/gaml/collection_time.h"
#include "converter/converter.h"
#include "platform/com.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/oleaut.h"
#include "platform/profile.h"
#include "support/file_steps.h"
#include "support/test_home.h"
#include "tools/conversion.h"
#include "tools/kovinfo.h"
#include "tools/readback.h"
#include "tools/xy/pairs.h"
#include "made_spectra.h"
#include "velmaran_bytes.h"

namespace conversiontest {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A spectrum as a test gives it: evenly spaced X from first to last.
struct Points {
  std::string title;
  float first_x;
  float last_x;
  std::vector<float> y;
};

Points polystyrene(float scale = 1.0f) {
  Points points{"Polystyrene film", 400.0f, 4400.0f, {}};
  for (int i = 0; i <= 10; ++i) points.y.push_back(scale * (0.1234567f * static_cast<float>(i) - 0.3f));
  return points;
}

float x_at(const Points& points, size_t index) {
  return points.first_x + static_cast<float>(index) * (points.last_x - points.first_x) /
                              static_cast<float>(points.y.size() - 1);
}

// X-Y pairs as another program writes them, one pair a line.
std::string pairs_text(const Points& points) {
  std::string text;
  for (size_t i = 0; i < points.y.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%.3f,%.9g\r\n", static_cast<double>(x_at(points, i)),
                  static_cast<double>(points.y[i]));
    text += line;
  }
  return text;
}

std::vector<float> values_of(const AP7_SPECTRUM* spectrum) {
  const float* data = ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(spectrum));
  return std::vector<float>(data, data + spectrum->header->data.points);
}

// The spectrum holds the points, each Y within `tolerance` of the given.
void expect_points(const AP7_SPECTRUM* spectrum, const Points& points, float tolerance) {
  // The record is packed: its fields are compared by value.
  const AP41_HEADERDATA& record = spectrum->header->data;
  const uint32_t count = record.points;
  const float first_x = record.first_x, last_x = record.last_x;
  ASSERT_EQ(count, points.y.size());
  EXPECT_NEAR(first_x, points.first_x, 1e-3f);
  EXPECT_NEAR(last_x, points.last_x, 1e-3f);
  const std::vector<float> y = values_of(spectrum);
  for (size_t i = 0; i < y.size(); ++i) {
    if (std::isnan(points.y[i])) {
      EXPECT_TRUE(std::isnan(y[i])) << "point " << i;
    } else if (tolerance == 0.0f) {
      EXPECT_EQ(std::memcmp(&y[i], &points.y[i], sizeof(float)), 0) << "point " << i;
    } else {
      EXPECT_NEAR(y[i], points.y[i], tolerance) << "point " << i;
    }
  }
}

// A JCAMP-DX file as the format defines its plain forms, read without the
// library: the labels of its records in order, the header's labelled
// numbers and an AFFN table, (X++(Y..Y)) or (XY..XY), each Y times YFACTOR.
// X of the table's lines, times XFACTOR, in `line_x` with the index of the
// line's first Y.
struct JcampRead {
  std::vector<std::string> labels;
  std::optional<double> first_x, last_x, delta_x, x_factor, y_factor;
  std::optional<size_t> points;
  std::string title;
  std::vector<double> y;
  std::vector<std::pair<size_t, double>> line_x;
};

// The AFFN numbers of a table line: separated by blanks, commas or
// semicolons, or started by a sign; "?" is a missing value.
std::vector<double> affn_numbers(const std::string& line) {
  std::vector<double> numbers;
  std::string number;
  auto flush = [&] {
    if (!number.empty()) numbers.push_back(number == "?" ? std::nan("") : std::stod(number));
    number.clear();
  };
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r') {
      flush();
    } else if ((c == '+' || c == '-') && !number.empty() && number.back() != 'E' && number.back() != 'e') {
      flush();
      number += c;
    } else {
      number += c;
    }
  }
  flush();
  return numbers;
}

JcampRead read_jcamp(const std::string& text) {
  JcampRead read;
  std::istringstream lines(text);
  std::string table;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("##", 0) == 0) {
      const size_t equals = line.find('=');
      const std::string label = line.substr(2, equals - 2), value = line.substr(equals + 1);
      table.clear();
      read.labels.push_back(label);
      if (label == "TITLE") read.title = value;
      if (label == "FIRSTX") read.first_x = std::stod(value);
      if (label == "LASTX") read.last_x = std::stod(value);
      if (label == "DELTAX") read.delta_x = std::stod(value);
      if (label == "XFACTOR") read.x_factor = std::stod(value);
      if (label == "YFACTOR") read.y_factor = std::stod(value);
      if (label == "NPOINTS") read.points = std::stoul(value);
      if (label == "XYDATA" || label == "XYPOINTS") table = value;
      continue;
    }
    const std::vector<double> numbers = affn_numbers(line.substr(0, line.find("$$")));
    if (table.find("(X++(Y..Y))") != std::string::npos && !numbers.empty()) {
      read.line_x.emplace_back(read.y.size(), numbers.front() * read.x_factor.value_or(1.0));
      for (size_t i = 1; i < numbers.size(); ++i) read.y.push_back(numbers[i] * read.y_factor.value_or(1.0));
    } else if (table.find("(XY..XY)") != std::string::npos) {
      for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
        read.line_x.emplace_back(read.y.size(), numbers[i] * read.x_factor.value_or(1.0));
        read.y.push_back(numbers[i + 1] * read.y_factor.value_or(1.0));
      }
    }
  }
  return read;
}

// The library in this process, with the settings of a typical machine
// (comma-separated pairs), as the host gives a new home.
class Conversions : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProfileStringA("intl", "sDecimal", ".");
    WriteProfileStringA("intl", "sList", ",");
    library_.emplace();
  }
  void TearDown() override {
    if (converter_ != nullptr) converter_->Release();
    if (apartment_) CoUninitialize();
    library_.reset();
  }

  // The server, reader and writer registered as the host finds them, and
  // the converter made; false where they could not be.
  bool gaml_modules() {
    if (converter_ != nullptr) return true;
    for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE, GAMLWRITER_MODULE}) {
      auto registers = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(LoadLibraryA(module), "DllRegisterServer"));
      if (registers == nullptr || registers() != S_OK) return false;
    }
    apartment_ = apartment_ || SUCCEEDED(CoInitialize(nullptr));
    return SUCCEEDED(CoCreateInstance(CLSID_FileCnvt, nullptr, CLSCTX_INPROC_SERVER, IID_IFileCnvt,
                                      reinterpret_cast<void**>(&converter_)));
  }

  // The GAML document converted to a native file by the converter.
  HRESULT from_gaml(const std::string& document, const std::string& native) {
    if (!gaml_modules()) return E_FAIL;
    const auto text = [](const std::string& value) {
      const std::u16string wide(value.begin(), value.end());
      return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    };
    BSTR texts[] = {text(document), text("GAML"), text(native), text("KOV_TLVO"), text("")};
    const HRESULT result = converter_->ConvertFile(texts[0], texts[1], texts[2], texts[3], texts[4]);
    for (BSTR each : texts) SysFreeString(each);
    return result;
  }

  static std::string path(const std::string& name) { return testsupport::home() + "/" + name; }

  // The spectra the library reads from the file; a failure fails the test.
  static void read(const std::string& file, conversion::Spectra* spectra) {
    ASSERT_TRUE(conversion::read(file, spectra)) << file;
  }

  // A native file of the points (through X-Y pairs, which the library
  // reads to the float nearest each written number), as the conversion
  // writes it.
  static std::string native(const std::string& name, const Points& points) {
    const std::string pairs = testsupport::write_file(name + ".csv", pairs_text(points));
    conversion::Spectra spectra;
    EXPECT_TRUE(conversion::read(pairs, &spectra));
    EXPECT_EQ(spectra.members.size(), 1u);
    if (spectra.members.size() == 1) title(spectra.members.front(), points.title);
    EXPECT_TRUE(conversion::write(spectra, 0, path(name)).saved);
    return path(name);
  }

  // A native group of the points, a member each.
  static std::string group(const std::string& name, const std::vector<Points>& members) {
    conversion::Spectra group;
    group.group = true;
    for (size_t i = 0; i < members.size(); ++i) {
      conversion::Spectra one;
      read(native(name + std::to_string(i) + ".spa", members[i]), &one);
      group.members.push_back(one.members.front());
      one.members.clear();
    }
    EXPECT_TRUE(conversion::write(group, 0, path(name)).saved);
    return path(name);
  }

  // A spectrum made in this process, its values bit for bit as given, in
  // wavenumbers and absorbance, stored at `time` (0: undated).
  static void make(const Points& points, GU4_TIME time, conversion::Spectra* spectra) {
    AP7_SPECTRUM* spectrum = madespectra::made(points.title, points.first_x, points.last_x, points.y, time);
    ASSERT_NE(spectrum, nullptr);
    spectra->members.push_back(spectrum);
  }

  static void title(AP7_SPECTRUM* spectrum, const std::string& text) {
    capobj_StrCopyN(text.c_str(), spectrum->header->data.title, sizeof spectrum->header->data.title);
  }

  // The points as written in native files: the float each written text reads as.
  static Points stored(const Points& points) {
    Points read = points;
    for (float& y : read.y) {
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(y));
      y = std::strtof(text, nullptr);
    }
    return read;
  }

 private:
  std::optional<conversion::Library> library_;
  IFileCnvt* converter_ = nullptr;
  bool apartment_ = false;
};

TEST(ConversionTargets, TheNamesEndingChoosesTheFormatInAnyCase) {
  const struct {
    const char* name;
    uint16_t format_class;
    bool exchange;
  } targets[] = {
      {"/d/x.jdx", AP23_CLASS_ID, true},      {"/d/X.DX", AP23_CLASS_ID, true},
      {"/d/a.b.csv", AP25_CLASS_ID, true},    {"/d/x.TXT", AP25_CLASS_ID, true},
      {"/d/x.Spc", AP63_CLASS_ID, true},      {"/d/x.gaml", conversion::kGamlClass, false},
      {"/d/x.spa", AP45_CLASS_ID, false},     {"/d/x.spg", AP45_CLASS_ID, false},
      {"/d/x.jdx.spa", AP45_CLASS_ID, false}, {"/d/jdx", AP45_CLASS_ID, false},
  };
  for (const auto& target : targets) {
    EXPECT_EQ(conversion::target_of(target.name).format_class, target.format_class) << target.name;
    EXPECT_EQ(conversion::target_of(target.name).exchange, target.exchange) << target.name;
  }
}

// A native spectrum to each format, and back through the library: the
// class that reads it is the format's, and the values are the spectrum's
// to the format's precision (bit for bit where it keeps floats).
TEST_F(Conversions, ANativeSpectrumGoesToEachFormatAndReadsBack) {
  const Points points = stored(polystyrene());
  const std::string source = native("source.spa", points);
  const struct {
    const char* name;
    uint16_t read_as;
    float tolerance;  // of the values, whose largest is about 0.93
  } targets[] = {
      {"out.spa", AP45_CLASS_ID, 0.0f},
      {"out.jdx", AP23_CLASS_ID, 1e-6f},
      {"out.csv", AP25_CLASS_ID, 1e-6f},
      {"out.spc", AP63_CLASS_ID, 1e-6f},
  };
  conversion::Spectra spectra;
  read(source, &spectra);
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    const conversion::Written written = conversion::write(spectra, 0, path(target.name));
    EXPECT_TRUE(written.saved);
    EXPECT_EQ(written.refusal, "");
    EXPECT_TRUE(written.notes.empty());
    conversion::Spectra back;
    read(path(target.name), &back);
    EXPECT_EQ(back.format_class, target.read_as);
    ASSERT_EQ(back.members.size(), 1u);
    expect_points(back.members.front(), points, target.tolerance);
  }
}

// A time stored with seconds, 2026-11-30 14:05:30 in the local zone.
GU4_TIME dated() {
  GU4_TM when{30, 5, 14, 30, 10, 126, 0, 0, -1};
  return GU4_tm2Time(&when);
}

// The note on a VELMARAN file's date, which keeps the minute.
std::string seconds_dropped(GU4_TIME time) {
  return "the spectrum's collection time, " + gamldates::collection_time(time) +
         ", is kept to the minute, as a VELMARAN file dates it, so its seconds are dropped";
}

// The X of point i of the points' even axis, in double.
double even_x(const Points& points, size_t index) {
  const size_t steps = points.y.size() > 1 ? points.y.size() - 1 : 1;
  return points.first_x + (static_cast<double>(points.last_x) - points.first_x) * static_cast<double>(index) /
                              static_cast<double>(steps);
}

// The JCAMP-DX table's integers are the values over YFACTOR, cut towards
// zero; the library's reader holds them as floats.
double table_tolerance(double y_factor, float y) {
  return std::fabs(y_factor) + 4 * std::numeric_limits<float>::epsilon() * std::fabs(y) +
         std::numeric_limits<float>::denorm_min();
}

// Read back, each integer times the factor is rounded to 32 bits: the
// value comes back within the factor and half the step between 32-bit
// numbers at it, which near the largest values is the larger.
double read_back_tolerance(double y_factor, float y) {
  const float magnitude = std::fabs(y);
  return std::fabs(y_factor) + 0.5 * (static_cast<double>(std::nextafter(magnitude, INFINITY)) - magnitude);
}

// The text a JCAMP-DX record holds of a title: each control a blank.
std::string record_text(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

size_t leading_gap(const std::vector<float>& y) {
  size_t gap = 0;
  while (gap < y.size() && std::isnan(y[gap])) ++gap;
  return gap;
}

// The JCAMP-DX file of a spectrum reads by the format's own rules as its
// points: each record one line, labelled once, no date where none is
// stored, the table's X where each line's first point stands (to its three
// decimals), each Y within the table's last digit, however small the
// values; and the library reads it back as the test reads the table, each
// integer times the factor rounded once to 32 bits.
struct JcampCase {
  const char* name;
  Points points;
  GU4_TIME time;
  std::vector<std::string> notes;
};

std::vector<float> spread(size_t count, float scale) {
  std::vector<float> y;
  for (size_t i = 0; i < count; ++i) y.push_back(scale * static_cast<float>(std::sin(0.37 * static_cast<double>(i))));
  return y;
}

class JcampWritten : public Conversions, public testing::WithParamInterface<JcampCase> {};

TEST_P(JcampWritten, ReadsByTheFormatsOwnRulesAndThroughTheLibrary) {
  const JcampCase& c = GetParam();
  const Points& points = c.points;
  conversion::Spectra spectra;
  make(points, c.time, &spectra);
  const conversion::Written written = conversion::write(spectra, 0, path("out.jdx"));
  ASSERT_TRUE(written.saved) << written.refusal;
  EXPECT_EQ(notes::texts(written.notes), c.notes);

  const JcampRead jcamp = read_jcamp(testsupport::read_file(path("out.jdx")));
  ASSERT_GE(jcamp.labels.size(), 3u);
  EXPECT_EQ(jcamp.labels.front(), "TITLE");
  EXPECT_EQ(jcamp.labels[1], "JCAMP-DX");
  EXPECT_EQ(jcamp.labels.back(), "END");
  EXPECT_EQ(std::set<std::string>(jcamp.labels.begin(), jcamp.labels.end()).size(), jcamp.labels.size())
      << "each record once";
  EXPECT_EQ(jcamp.title, record_text(points.title));
  const bool date = std::count(jcamp.labels.begin(), jcamp.labels.end(), "LONGDATE") +
                        std::count(jcamp.labels.begin(), jcamp.labels.end(), "DATE") ==
                    1;
  EXPECT_EQ(date, c.time != 0);
  EXPECT_EQ(std::count(jcamp.labels.begin(), jcamp.labels.end(), "TIME") == 1, c.time != 0);

  const size_t gap = leading_gap(points.y);
  const size_t count = points.y.size() - gap;
  ASSERT_TRUE(jcamp.first_x && jcamp.last_x && jcamp.points && jcamp.y_factor);
  EXPECT_NEAR(*jcamp.first_x, even_x(points, gap), 5e-7 + 1e-9 * std::fabs(even_x(points, gap)));
  EXPECT_NEAR(*jcamp.last_x, points.last_x, 5e-7 + 1e-9 * std::fabs(points.last_x));
  ASSERT_EQ(*jcamp.points, count);
  ASSERT_EQ(jcamp.y.size(), count);
  for (size_t i = 0; i < count; ++i) {
    const float y = points.y[gap + i];
    if (std::isnan(y)) {
      EXPECT_TRUE(std::isnan(jcamp.y[i])) << i;
    } else {
      EXPECT_NEAR(jcamp.y[i], y, table_tolerance(*jcamp.y_factor, y)) << i;
    }
  }
  ASSERT_FALSE(jcamp.line_x.empty());
  for (const auto& [index, x] : jcamp.line_x) {
    const double expected = even_x(points, gap + index);
    EXPECT_NEAR(x, expected, 5e-4 + 1e-9 * std::fabs(expected)) << "line of point " << index;
  }

  conversion::Spectra back;
  read(path("out.jdx"), &back);
  EXPECT_EQ(back.format_class, AP23_CLASS_ID);
  ASSERT_EQ(back.members.size(), 1u);
  const AP41_HEADERDATA& record = back.members.front()->header->data;
  const uint32_t time = record.time;
  EXPECT_EQ(time, c.time);
  EXPECT_EQ(std::string(record.title), record_text(points.title));
  // The library holds the points from the smaller X up.
  std::vector<float> y = values_of(back.members.front());
  if (points.first_x > points.last_x) std::reverse(y.begin(), y.end());
  ASSERT_EQ(y.size(), count);
  for (size_t i = 0; i < count; ++i) {
    const float expected = points.y[gap + i];
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(y[i])) << i;
    } else {
      EXPECT_NEAR(y[i], expected, read_back_tolerance(*jcamp.y_factor, expected)) << i;
      EXPECT_EQ(y[i], static_cast<float>(jcamp.y[i])) << i << ": the integer times the factor, rounded once";
    }
  }
}

const float kMissing = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Spectra, JcampWritten,
    testing::Values(
        JcampCase{"typical", Points{"Polystyrene film", 400, 4400, spread(11, 1000)}, dated(), {}},
        JcampCase{"values_near_1e_minus_21", Points{"tiny", 400, 4000, spread(40, 1e-21f)}, dated(), {}},
        JcampCase{"values_below_1e_minus_38", Points{"subnormal", 400, 4000, spread(40, 1e-40f)}, dated(), {}},
        JcampCase{"zeros", Points{"zeros", 400, 4000, std::vector<float>(5, 0.0f)}, dated(), {}},
        // 5,000 points whose line X, added up in single precision, drifted 3.59 steps.
        JcampCase{"a_long_table", Points{"long", 4380.2266f, 5569.807f, spread(5000, 2)}, dated(), {}},
        JcampCase{"missing_values_first_and_within",
                  Points{"gaps", 4000, 400, {kMissing, kMissing, kMissing, 0.5f, kMissing, 0.25f, 0.125f}},
                  dated(),
                  {}},
        JcampCase{"undated", Points{"undated", 400, 4000, spread(5, 1)}, 0, {}},
        JcampCase{"title_holding_line_breaks",
                  Points{"Poly\n##NPOINTS=3\r\n\x1b[2J\t##END=", 400, 4000, spread(5, 1)},
                  dated(),
                  {"the spectrum's title holds line breaks or other control characters, which a JCAMP-DX record "
                   "cannot hold, so each is written as a blank"}}),
    [](const testing::TestParamInfo<JcampCase>& info) { return std::string(info.param.name); });

using velmaranbytes::read_velmaran;
using velmaranbytes::VelmaranRead;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The VELMARAN file of a spectrum holds every value bit for bit and every
// missing one, as integers under one exponent where those give back each
// value, else as floats, by the format's layout and through the library.
// Its date keeps the minute.
struct VelmaranCase {
  const char* name;
  std::vector<float> y;
  bool floats;
};

class VelmaranWritten : public Conversions, public testing::WithParamInterface<VelmaranCase> {};

TEST_P(VelmaranWritten, KeepsEveryValueBitForBit) {
  const VelmaranCase& c = GetParam();
  const Points points{"kept", 400, 4000, c.y};
  conversion::Spectra spectra;
  make(points, dated(), &spectra);
  const conversion::Written written = conversion::write(spectra, 0, path("out.spc"));
  ASSERT_TRUE(written.saved) << written.refusal;
  EXPECT_EQ(notes::texts(written.notes), std::vector<std::string>{seconds_dropped(dated())});

  const VelmaranRead velmaran = read_velmaran(testsupport::read_file(path("out.spc")));
  EXPECT_EQ(velmaran.version, 'K');
  EXPECT_EQ(velmaran.subfiles, 1u);
  EXPECT_EQ(velmaran.points, c.y.size());
  EXPECT_EQ(velmaran.first_x, 400.0);
  EXPECT_EQ(velmaran.last_x, 4000.0);
  EXPECT_EQ(velmaran.x_type, 1);
  EXPECT_EQ(velmaran.y_type, 2);
  EXPECT_EQ(velmaran.comment, "kept");
  EXPECT_EQ(velmaran.flags & 0x04, 0) << "one subfile";
  EXPECT_EQ(velmaran.exponent == -128, c.floats) << static_cast<int>(velmaran.exponent);
  EXPECT_TRUE(same_bits(velmaran.y, c.y));

  conversion::Spectra back;
  read(path("out.spc"), &back);
  EXPECT_EQ(back.format_class, AP63_CLASS_ID);
  ASSERT_EQ(back.members.size(), 1u);
  EXPECT_TRUE(same_bits(values_of(back.members.front()), c.y));
  const uint32_t time = back.members.front()->header->data.time;
  EXPECT_EQ(time, dated() - 30) << "the minute, without its seconds";
}

const float kInfinite = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Spectra, VelmaranWritten,
    testing::Values(VelmaranCase{"whole_steps_as_integers", {0.5f, 0.25f, -0.125f, 0.0f, 1.0f}, false},
                    VelmaranCase{"finer_values_as_floats", spread(2000, 1.5f), true},
                    VelmaranCase{"missing_values", {kMissing, 0.5f, kMissing, kMissing, 0.25f, kMissing}, true},
                    VelmaranCase{"all_missing", {kMissing, kMissing}, true},
                    VelmaranCase{"minus_zero_subnormal_and_infinite", {-0.0f, 1e-40f, kInfinite, -kInfinite, 3e38f},
                                 true}),
    [](const testing::TestParamInfo<VelmaranCase>& info) { return std::string(info.param.name); });

// A spectrum of one point: JCAMP-DX by the format's rules, its first X
// its last and no step; VELMARAN and a native file through the library,
// which kovinfo lists as "1 point".
TEST_F(Conversions, ASpectrumOfOnePointIsWrittenAndListed) {
  const Points points{"one", 1500.5f, 1600.0f, {0.75f}};
  conversion::Spectra spectra;
  make(points, dated(), &spectra);
  for (const char* name : {"one.jdx", "one.spc", "one.spa"}) {
    const conversion::Written written = conversion::write(spectra, 0, path(name));
    EXPECT_TRUE(written.saved) << name << ": " << written.refusal;
  }

  const JcampRead jcamp = read_jcamp(testsupport::read_file(path("one.jdx")));
  ASSERT_TRUE(jcamp.first_x && jcamp.last_x && jcamp.delta_x && jcamp.points && jcamp.y_factor);
  EXPECT_EQ(*jcamp.first_x, 1500.5);
  EXPECT_EQ(*jcamp.last_x, 1500.5);
  EXPECT_EQ(*jcamp.delta_x, 0.0);
  EXPECT_EQ(*jcamp.points, 1u);
  ASSERT_EQ(jcamp.y.size(), 1u);
  EXPECT_NEAR(jcamp.y.front(), 0.75, table_tolerance(*jcamp.y_factor, 0.75f));
  EXPECT_EQ(jcamp.line_x, (std::vector<std::pair<size_t, double>>{{0, 1500.5}}));

  const VelmaranRead velmaran = read_velmaran(testsupport::read_file(path("one.spc")));
  EXPECT_EQ(velmaran.points, 1u);
  EXPECT_TRUE(same_bits(velmaran.y, points.y));
  for (const char* name : {"one.spc", "one.spa"}) {
    conversion::Spectra back;
    read(path(name), &back);
    ASSERT_EQ(back.members.size(), 1u) << name;
    EXPECT_TRUE(same_bits(values_of(back.members.front()), points.y)) << name;
  }
  conversion::Spectra back;
  ASSERT_TRUE(conversion::read_input(path("one.jdx"), path("one.jdx"), &back)) << back.refusal;
  ASSERT_EQ(back.members.size(), 1u);
  const std::vector<float> read_back = values_of(back.members.front());
  ASSERT_EQ(read_back.size(), 1u);
  EXPECT_NEAR(read_back.front(), 0.75, table_tolerance(*jcamp.y_factor, 0.75f));
  const float back_x = back.members.front()->header->data.first_x;  // of a packed record: compared by value
  EXPECT_EQ(back_x, 1500.5f);

  readback::NativeFile native;
  ASSERT_TRUE(readback::read(path("one.spa"), &native));
  char* listed = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&listed, &size);
  ASSERT_NE(out, nullptr);
  kovinfo::print_listing(out, "one.spa", native);
  std::fclose(out);
  const std::string listing(listed, size);
  std::free(listed);
  EXPECT_NE(listing.find("  1. \"one\": 1 point, X 1500.5 to 1600 "), std::string::npos) << listing;
}

// Files of other programs come in as native files: JCAMP-DX as the format
// writes it, and X-Y pairs, bare or among an instrument's lines.
TEST_F(Conversions, JcampDxAndXyPairsComeInAsNativeFiles) {
  const Points points{"", 1000.0f, 1900.0f, {0.012f, 0.5f, -0.25f, 1.5f, 2.0f, 0.0f, 0.125f, 0.75f, 1.0f, 0.003f}};
  std::string table;
  for (size_t i = 0; i < points.y.size(); i += 5) {
    table += std::to_string(static_cast<int>(x_at(points, i)));
    for (size_t j = i; j < i + 5; ++j) table += " " + std::to_string(static_cast<int>(std::lround(points.y[j] * 1000)));
    table += "\r\n";
  }
  const std::string jcamp =
      "##TITLE=public\r\n##JCAMP-DX=4.24\r\n##DATA TYPE=INFRARED SPECTRUM\r\n##XUNITS=1/CM\r\n"
      "##YUNITS=ABSORBANCE\r\n##XFACTOR=1\r\n##YFACTOR=0.001\r\n##FIRSTX=1000\r\n##LASTX=1900\r\n##NPOINTS=10\r\n"
      "##FIRSTY=0.012\r\n##XYDATA=(X++(Y..Y))\r\n" + table + "##END=\r\n";
  const struct {
    const char* name;
    std::string text;
    uint16_t read_as;
  } sources[] = {
      {"public.jdx", jcamp, AP23_CLASS_ID},
      {"pairs.txt", pairs_text(points), AP25_CLASS_ID},
      // As an instrument exports them: a preamble, names and units rows,
      // a footer and a DOS end-of-file mark.
      {"instrument.csv", "Instrument,FT-IR\r\nResolution: 4\r\n\r\nWavenumber,Absorbance\r\ncm-1,AU\r\n" +
       pairs_text(points) + "End of data\r\n\x1A", AP25_CLASS_ID},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    conversion::Spectra spectra;
    read(testsupport::write_file(source.name, source.text), &spectra);
    EXPECT_EQ(spectra.format_class, source.read_as);
    ASSERT_TRUE(conversion::write(spectra, 0, path(source.name + std::string(".spa"))).saved);
    readback::NativeFile native;
    ASSERT_TRUE(readback::read(path(source.name + std::string(".spa")), &native));
    EXPECT_EQ(native.format_class, AP45_CLASS_ID);
    ASSERT_EQ(native.spectra.size(), 1u);
    expect_points(native.spectra.front().spectrum, points, 1e-6f);
  }
}

// A group goes to every format whole, each in its own form of a group, or
// as the member named alone; a member that is none of the group's writes
// nothing.
TEST_F(Conversions, AGroupGoesOutWholeOrAsTheMemberNamed) {
  const std::vector<Points> members = {stored(polystyrene(1.0f)), stored(polystyrene(2.0f)), stored(polystyrene(3.0f))};
  conversion::Spectra spectra;
  read(group("group.spg", members), &spectra);
  EXPECT_EQ(spectra.format_class, AP52_CLASS_ID);
  ASSERT_EQ(spectra.members.size(), 3u);
  const std::string none = "the input has no member ";
  const struct {
    const char* name;
    size_t member;  // 0 for none
    std::string refusal;
    uint16_t read_as;
    size_t read_members;
    float scale;  // of the first member read
  } cases[] = {
      {"whole.jdx", 0, "", AP23_CLASS_ID, 3, 1.0f},
      {"whole.csv", 0, "", AP25_CLASS_ID, 3, 1.0f},
      {"whole.spc", 0, "", AP63_CLASS_ID, 3, 1.0f},
      {"second.jdx", 2, "", AP23_CLASS_ID, 1, 2.0f},
      {"third.spc", 3, "", AP63_CLASS_ID, 1, 3.0f},
      {"third.spa", 3, "", AP45_CLASS_ID, 1, 3.0f},
      {"whole.spa", 0, "", AP52_CLASS_ID, 3, 1.0f},
      {"fourth.csv", 4, none + "4: its members are numbered from 1 to 3", 0, 0, 0.0f},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const conversion::Written written = conversion::write(spectra, each.member, path(each.name));
    EXPECT_EQ(written.refusal, each.refusal);
    EXPECT_EQ(written.saved, each.refusal.empty());
    if (!each.refusal.empty()) {
      EXPECT_FALSE(testsupport::file_exists(path(each.name)));
      continue;
    }
    conversion::Spectra back;
    read(path(each.name), &back);
    EXPECT_EQ(back.format_class, each.read_as);
    ASSERT_EQ(back.members.size(), each.read_members);
    expect_points(back.members.front(), stored(polystyrene(each.scale)), 1e-5f);
  }
  conversion::Spectra empty;
  empty.group = true;
  EXPECT_EQ(conversion::write(empty, 0, path("empty.jdx")).refusal,
            "the input holds no spectrum, and the output takes one");
  EXPECT_FALSE(testsupport::file_exists(path("empty.jdx")));
}

// The blocks of a link file, each from its ##TITLE to its ##END, the link
// block first, as the format defines them.
std::vector<std::string> jcamp_blocks(const std::string& text) {
  std::vector<std::string> blocks;
  for (size_t at = text.find("##TITLE="); at != std::string::npos;) {
    const size_t next = text.find("##TITLE=", at + 1);
    blocks.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return blocks;
}

// X-Y pairs read as the text defines them, without our reader: the cells
// of the heading row (quoted where they hold a comma, a quote doubled),
// then a line a point, X and each Y as strtof reads them.
struct PairsRead {
  std::vector<std::string> heading;
  std::vector<float> x;
  std::vector<std::vector<float>> y;
};
PairsRead read_pairs_text(const std::string& text) {
  PairsRead read;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string cell;
  for (size_t at = 0; at <= line.size(); ++at) {
    if (at < line.size() && line[at] == '"') {
      for (++at; at < line.size() && !(line[at] == '"' && (at + 1 == line.size() || line[at + 1] != '"')); ++at)
        cell += line[at] == '"' ? line[++at] : line[at];
    } else if (at == line.size() || line[at] == ',') {
      read.heading.push_back(cell);
      cell.clear();
    } else {
      cell += line[at];
    }
  }
  read.y.resize(read.heading.size() - 1);
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::getline(cells, cell, ',');
    read.x.push_back(std::strtof(cell.c_str(), nullptr));
    for (std::vector<float>& y : read.y) {
      std::getline(cells, cell, ',');
      y.push_back(std::strtof(cell.c_str(), nullptr));
    }
  }
  return read;
}

// The text of a point's X in the X-Y pairs, as our writer gives it.
std::string xytext_x(const PairsRead& pairs, size_t index) { return xytext::number_text(pairs.x[index]); }

// Three members that share one X, each titled and in a Y unit of its own
// where the format holds one a member, go to each format whole and read
// back through convert as the same group: titles (VELMARAN's one comment
// aside, noted), units, X and values, bit for bit where the format keeps
// 32-bit floats; the file read by the format's own rules, here, is the
// format's form of a group.
TEST_F(Conversions, AGroupOfThreeGoesToEachFormatAndReadsBackAsTheSameGroup) {
  std::vector<Points> points = {
      {"Film A, 1 mm", 400.0f, 4000.0f, spread(37, 0.9f)},
      {"Film \"B\"", 400.0f, 4000.0f, spread(37, 0.3f)},
      {"Film C (absorbance)", 400.0f, 4000.0f, spread(37, 1e-3f)},
  };
  points[1].y[5] = std::nanf("");
  const struct {
    const char* name;
    uint16_t read_as;
    std::vector<uint32_t> y_units;
    std::vector<std::string> notes;
  } targets[] = {
      {"group.jdx", AP23_CLASS_ID, {17, 23, 20}, {}},
      {"group.csv", AP25_CLASS_ID, {17, 16, 20}, {}},
      {"group.spc", AP63_CLASS_ID, {17, 17, 17},
       {"the first member's collection time, 2026-11-30T14:05:30+00:00, is kept to the minute, as a VELMARAN file "
        "dates it, so its seconds are dropped",
        "a VELMARAN file holds one comment for all its subfiles, \"group\", the output's name, and they read back "
        "titled \"group 001\" to \"group 003\": the members' titles are not kept"}},
  };
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    conversion::Spectra spectra;
    spectra.group = true;
    for (size_t i = 0; i < points.size(); ++i) {
      make(points[i], dated(), &spectra);
      spectra.members.back()->header->data.y_units = target.y_units[i];
    }
    const conversion::Written written = conversion::write(spectra, 0, path(target.name));
    ASSERT_TRUE(written.saved) << written.refusal;
    EXPECT_EQ(notes::texts(written.notes), target.notes);

    conversion::Spectra back;
    read(path(target.name), &back);
    EXPECT_EQ(back.format_class, target.read_as);
    EXPECT_TRUE(back.group);
    ASSERT_EQ(back.members.size(), points.size());
    const std::string text = testsupport::read_file(path(target.name));
    for (size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE("member " + std::to_string(i + 1));
      const AP41_HEADERDATA& record = back.members[i]->header->data;
      const std::string title = target.read_as == AP63_CLASS_ID ? "group 00" + std::to_string(i + 1) : points[i].title;
      EXPECT_EQ(std::string(record.title), title);
      // The record is packed: its fields are compared by value.
      const uint32_t x_units = record.x_units, y_units = record.y_units, count = record.points;
      EXPECT_EQ(x_units, 1u);
      EXPECT_EQ(y_units, target.y_units[i]);
      const float first_x = record.first_x, last_x = record.last_x;
      EXPECT_NEAR(first_x, 400.0f, target.read_as == AP23_CLASS_ID ? 1e-3f : 0.0f);
      EXPECT_NEAR(last_x, 4000.0f, target.read_as == AP23_CLASS_ID ? 1e-3f : 0.0f);
      EXPECT_EQ(count, points[i].y.size());
      // JCAMP-DX's values are held to their table's digits, compared below.
      if (target.read_as != AP23_CLASS_ID) {
        EXPECT_TRUE(same_bits(values_of(back.members[i]), points[i].y));
      }
    }
    if (target.read_as == AP23_CLASS_ID) {
      // A link block, then a block a member, each as a file of one spectrum is written, numbered.
      const std::vector<std::string> blocks = jcamp_blocks(text);
      ASSERT_EQ(blocks.size(), 4u);
      EXPECT_EQ(blocks[0], "##TITLE=group\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=3\r\n");
      for (size_t i = 0; i < points.size(); ++i) {
        const JcampRead block = read_jcamp(blocks[i + 1]);
        EXPECT_EQ(block.title, points[i].title);
        EXPECT_EQ(block.labels.back(), "END");
        EXPECT_NE(blocks[i + 1].find("\r\n##BLOCK_ID=" + std::to_string(i + 1) + "\r\n"), std::string::npos);
        ASSERT_EQ(block.y.size(), points[i].y.size());
        const std::vector<float> read_back = values_of(back.members[i]);
        const double factor = block.y_factor.value_or(1.0);
        for (size_t k = 0; k < block.y.size(); ++k) {
          if (std::isnan(points[i].y[k])) {
            EXPECT_TRUE(std::isnan(block.y[k]) && std::isnan(read_back[k])) << "point " << k;
            continue;
          }
          EXPECT_NEAR(block.y[k], points[i].y[k], table_tolerance(factor, points[i].y[k])) << "point " << k;
          EXPECT_NEAR(read_back[k], block.y[k], std::fabs(block.y[k]) * 1e-6) << "point " << k;
        }
      }
      const std::string ends = "##END=\r\n##END=\r\n";
      EXPECT_EQ(text.substr(text.size() - ends.size()), ends) << "the link's own end";
    } else if (target.read_as == AP25_CLASS_ID) {
      const PairsRead pairs = read_pairs_text(text);
      EXPECT_EQ(pairs.heading, (std::vector<std::string>{"Wavenumber (cm-1)", "Film A, 1 mm (Absorbance)",
                                                          "Film \"B\" (Transmittance (%))",
                                                          "Film C (absorbance) (Kubelka-Munk)"}));
      ASSERT_EQ(pairs.x.size(), points[0].y.size());
      for (size_t k = 0; k < pairs.x.size(); ++k)
        EXPECT_EQ(pairs.x[k], static_cast<float>(even_x(points[0], k))) << "point " << k;
      for (size_t i = 0; i < points.size(); ++i) EXPECT_TRUE(same_bits(pairs.y[i], points[i].y)) << "column " << i + 2;
    } else {
      const VelmaranRead velmaran = read_velmaran(text);
      EXPECT_EQ(velmaran.flags & 0x04, 0x04) << "several subfiles";
      EXPECT_EQ(velmaran.subfiles, 3u);
      EXPECT_EQ(velmaran.comment, "group");
      ASSERT_EQ(velmaran.subfile_y.size(), points.size());
      for (size_t i = 0; i < points.size(); ++i)
        EXPECT_TRUE(same_bits(velmaran.subfile_y[i], points[i].y)) << "subfile " << i + 1;
    }
  }
}

// A VELMARAN group reads alike by every reader: its first byte flags
// several subfiles, and the header and every subfile give one exponent, so
// that a reader that takes a subfile's 0 for the header's, or the header's
// for all, reads each member's values bit for bit, as the library does.
// Members whose values one exponent's integers cannot all give back (a
// kinetics run over five decades) go as floats.
struct VelmaranGroupCase {
  const char* name;
  std::string pairs;
  int8_t exponent;
};

// X-Y pairs of `members` Y columns of `points` rows, the largest values of
// member k 10^(5k/(members−1)) times those of the first, written to nine digits.
std::string kinetics_pairs(size_t members, size_t points) {
  std::string text = "Wavenumber (cm-1)";
  for (size_t k = 0; k < members; ++k) text += ",t" + std::to_string(k);
  text += "\n";
  for (size_t i = 0; i < points; ++i) {
    text += std::to_string(1000 + i);
    for (size_t k = 0; k < members; ++k) {
      const double scale = 1e-4 * std::pow(10.0, 5.0 * static_cast<double>(k) / static_cast<double>(members - 1));
      char cell[32];
      std::snprintf(cell, sizeof cell, ",%.9g", scale * std::sin(0.3 * static_cast<double>(i + k)));
      text += cell;
    }
    text += "\n";
  }
  return text;
}

class VelmaranGroupWritten : public Conversions, public testing::WithParamInterface<VelmaranGroupCase> {};

TEST_P(VelmaranGroupWritten, FlagsItsSubfilesUnderOneExponent) {
  const VelmaranGroupCase& c = GetParam();
  conversion::Spectra spectra;
  read(testsupport::write_file("group.csv", c.pairs), &spectra);
  ASSERT_TRUE(spectra.group);
  const conversion::Written written = conversion::write(spectra, 0, path("group.spc"));
  ASSERT_TRUE(written.saved) << written.refusal;

  const VelmaranRead velmaran = read_velmaran(testsupport::read_file(path("group.spc")));
  EXPECT_EQ(velmaran.flags & 0x04, 0x04);
  EXPECT_EQ(velmaran.exponent, c.exponent);
  EXPECT_EQ(velmaran.subfile_exponents, std::vector<int8_t>(spectra.members.size(), c.exponent));
  conversion::Spectra back;
  read(path("group.spc"), &back);
  ASSERT_EQ(velmaran.subfile_y.size(), spectra.members.size());
  ASSERT_EQ(back.members.size(), spectra.members.size());
  for (size_t i = 0; i < spectra.members.size(); ++i) {
    EXPECT_TRUE(same_bits(velmaran.subfile_y[i], values_of(spectra.members[i]))) << "member " << i + 1;
    EXPECT_TRUE(same_bits(values_of(back.members[i]), values_of(spectra.members[i]))) << "member " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Groups, VelmaranGroupWritten,
    // 1.01 × 2^(32 − e) fits 32 bits from e = 2, whose step, 2^-30, is finer
    // than any float of B's holds.
    testing::Values(VelmaranGroupCase{"one_exponent_serves_both",
                                      "Wavelength (nm),A,B\n400,1.01,0.3\n401,0.75,0.125\n402,-0.5,0.2\n", 2},
                    VelmaranGroupCase{"five_decades_as_floats", kinetics_pairs(150, 40), -128}),
    [](const testing::TestParamInfo<VelmaranGroupCase>& info) { return std::string(info.param.name); });

// Every writer and listing gives a point the same X by the one rule of an
// even spacing: X-Y pairs and kovinfo --values the float nearest first X +
// (last X − first X) × i / (n − 1), reckoned here in long double, and each
// JCAMP-DX table line the same X to its three decimals; and a missing
// value is one word, "nan", whatever its sign bit.
TEST_F(Conversions, EveryWriterAndListingGivesAPointTheSameXAndAMissingValueOneWord) {
  Points points{"spaced", 399.99997f, 4000.1235f, spread(20001, 1.0f)};
  points.y[3] = std::nanf("");
  points.y[4] = -std::nanf("");
  conversion::Spectra spectra;
  make(points, 0, &spectra);
  for (const char* name : {"spaced.csv", "spaced.spa", "spaced.jdx"})
    ASSERT_TRUE(conversion::write(spectra, 0, path(name)).saved) << name;
  readback::NativeFile native;
  ASSERT_TRUE(readback::read(path("spaced.spa"), &native));
  std::FILE* listing = std::fopen(path("listed.txt").c_str(), "w");
  ASSERT_NE(listing, nullptr);
  kovinfo::print_values(listing, "spaced.spa", native, 1);
  std::fclose(listing);

  const PairsRead pairs = read_pairs_text(testsupport::read_file(path("spaced.csv")));
  std::vector<std::string> listed_x, listed_y;
  std::istringstream lines(testsupport::read_file(path("listed.txt")));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#", 0) == 0) continue;
    listed_x.push_back(line.substr(0, line.find('\t')));
    listed_y.push_back(line.substr(line.find('\t') + 1));
  }
  const size_t n = points.y.size();
  ASSERT_EQ(pairs.x.size(), n);
  ASSERT_EQ(listed_x.size(), n);
  const long double first = points.first_x, last = points.last_x;
  auto exact = [&](size_t i) { return first + (last - first) * static_cast<long double>(i) / (n - 1); };
  for (size_t i = 0; i < n; ++i) {
    const float x = pairs.x[i];
    ASSERT_EQ(std::strtof(listed_x[i].c_str(), nullptr), x) << "point " << i;
    const float step = std::nextafter(x, INFINITY) - x;
    ASSERT_LE(std::fabs(static_cast<long double>(x) - exact(i)), 0.50001L * step) << "point " << i;
  }
  EXPECT_EQ(listed_y[3], "nan");
  EXPECT_EQ(listed_y[4], "nan");
  EXPECT_EQ(std::count(listed_y.begin(), listed_y.end(), "nan"), 2);
  const std::string csv = testsupport::read_file(path("spaced.csv"));
  EXPECT_NE(csv.find("\r\n" + xytext_x(pairs, 3) + ",nan\r\n" + xytext_x(pairs, 4) + ",nan\r\n"), std::string::npos);

  const JcampRead jcamp = read_jcamp(testsupport::read_file(path("spaced.jdx")));
  ASSERT_GT(jcamp.line_x.size(), 500u);
  for (const auto& [index, x] : jcamp.line_x)
    ASSERT_NEAR(x, static_cast<double>(exact(index)), 0.0005 + 1e-9) << "the line at point " << index;
}

// A group whose members do not share one X goes to JCAMP-DX, whose blocks
// each hold their own, and is refused by X-Y pairs and VELMARAN, which hold
// one X for all, as are VELMARAN members of different Y units; members
// numbered as a VELMARAN file's subfiles read keep their titles there. A
// member of missing values alone is refused by JCAMP-DX, whose table starts
// at a present value, naming it, as a spectrum alone is.
TEST_F(Conversions, AGroupThatAFormatCannotHoldTogetherIsRefusedInWordsNamingMember) {
  conversion::Spectra spectra;
  spectra.group = true;
  make({"run 001", 400.0f, 4000.0f, spread(11, 1.0f)}, 0, &spectra);
  make({"run 002", 400.0f, 4000.0f, spread(11, 2.0f)}, 0, &spectra);
  make({"run 003", 400.0f, 4000.0f, spread(11, 3.0f)}, 0, &spectra);
  ASSERT_TRUE(conversion::write(spectra, 0, path("numbered.spc")).notes.empty());
  conversion::Spectra numbered;
  read(path("numbered.spc"), &numbered);
  ASSERT_EQ(numbered.members.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_STREQ(numbered.members[i]->header->data.title, spectra.members[i]->header->data.title);

  const std::string choose = ": choose one with --member N, from 1 to 3";
  const std::string x_pairs = "the input's members do not share one X (points, X limits and units), which X-Y pairs "
                              "write as one column" + choose;
  const std::string x_velmaran = "the input's members do not share one X and Y units (points, X limits and units), "
                                 "which the subfiles of a VELMARAN file share" + choose;
  AP41_HEADERDATA& third = spectra.members[2]->header->data;
  third.y_units = 23;
  EXPECT_EQ(conversion::write(spectra, 0, path("units.spc")).refusal, x_velmaran);
  EXPECT_TRUE(conversion::write(spectra, 0, path("units.csv")).saved);
  third.y_units = 17;
  third.last_x = 3999.0f;
  for (const auto& [name, refusal] : {std::pair<const char*, std::string>{"apart.csv", x_pairs}, {"apart.spc", x_velmaran}}) {
    EXPECT_EQ(conversion::write(spectra, 0, path(name)).refusal, refusal) << name;
    EXPECT_FALSE(testsupport::file_exists(path(name))) << name;
  }
  ASSERT_TRUE(conversion::write(spectra, 0, path("apart.jdx")).saved);
  conversion::Spectra linked;
  read(path("apart.jdx"), &linked);
  ASSERT_EQ(linked.members.size(), 3u);
  EXPECT_NEAR(linked.members[2]->header->data.last_x, 3999.0f, 1e-3f);
  EXPECT_TRUE(conversion::write(spectra, 3, path("third.csv")).saved);

  third.last_x = 4000.0f;
  std::fill_n(ap7b_GetDataPtr(spectra.members[1]), 11, kNaN);
  const std::string none = " holds no value, only missing ones, and a JCAMP-DX table needs one at least";
  for (const auto& [name, member, refusal] : {std::tuple<const char*, size_t, std::string>{"missing.jdx", 0, "member 2" + none},
                                              {"second.jdx", 2, "the spectrum" + none}}) {
    EXPECT_EQ(conversion::write(spectra, member, path(name)).refusal, refusal) << name;
    EXPECT_FALSE(testsupport::file_exists(path(name))) << name;
  }
  for (const char* name : {"missing.csv", "missing.spc"}) EXPECT_TRUE(conversion::write(spectra, 0, path(name)).saved) << name;
}

// X-Y pairs head each Y column with its spectrum's title before its Y
// unit, a single spectrum's as a member's, units the library calls other
// as "Y (other units)", and the heading row, read here by the text's own
// rules, gives both back through convert, for every Y unit it has words
// for; a spectrum without a title keeps the unit's words alone and reads
// back titled with the file's name.
struct HeadingCase {
  const char* name;
  std::vector<std::pair<std::string, uint32_t>> members;  // title and Y units, written and read back
  std::vector<std::string> heading;                       // of the Y columns
  std::string title_note;                                 // the read's note on titles
};

TEST_F(Conversions, XyPairsHeadingsGiveBackEachTitleAndYUnit) {
  const std::string undated = "X-Y pairs carry no collection time, so none is stored";
  const HeadingCase cases[] = {
      {"titled", {{"Polystyrene film", 17}}, {"Polystyrene film (Absorbance)"},
       undated + "; the spectrum is titled by its column's heading"},
      {"other", {{"Film A", 8}}, {"Film A (Y (other units))"}, undated + "; the spectrum is titled by its column's heading"},
      {"untitled", {{"", 16}}, {"Transmittance (%)"},
       undated + ", nor a title: the spectrum is titled \"untitled\", the file's name without its ending"},
      {"group", {{"Film A", 17}, {"Film B", 8}}, {"Film A (Absorbance)", "Film B (Y (other units))"},
       undated + ", nor titles: each spectrum is titled by its column's heading, or the file's name and the column's "
                 "number where it has none"},
      {"every-unit",
       {{"Plate", 11}, {"Paper", 12}, {"Beam", 15}, {"Film", 16}, {"Solution", 17}, {"Powder", 20}, {"Mirror", 21},
        {"Window", 23}, {"Cell", 26}, {"Crystal", 31}},
       {"Plate (Reflectance (%))", "Paper (log(1/R))", "Beam (Single beam)", "Film (Transmittance (%))",
        "Solution (Absorbance)", "Powder (Kubelka-Munk)", "Mirror (Reflectance)", "Window (Transmittance)",
        "Cell (Photoacoustic)", "Crystal (Raman intensity)"},
       undated + ", nor titles: each spectrum is titled by its column's heading, or the file's name and the column's "
                 "number where it has none"},
  };
  for (const HeadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    conversion::Spectra spectra;
    spectra.group = c.members.size() > 1;
    for (const auto& [title, y_units] : c.members) {
      make({title, 400.0f, 4000.0f, spread(7, 1.0f)}, 0, &spectra);
      spectra.members.back()->header->data.y_units = y_units;
    }
    const std::string csv = path(std::string(c.name) + ".csv");
    const conversion::Written written = conversion::write(spectra, 0, csv);
    ASSERT_TRUE(written.saved) << written.refusal;
    EXPECT_TRUE(written.notes.empty());
    std::vector<std::string> heading = {"Wavenumber (cm-1)"};
    heading.insert(heading.end(), c.heading.begin(), c.heading.end());
    EXPECT_EQ(read_pairs_text(testsupport::read_file(csv)).heading, heading);

    conversion::Spectra back;
    read(csv, &back);
    ASSERT_EQ(back.members.size(), c.members.size());
    ASSERT_FALSE(back.notes.empty());
    EXPECT_EQ(back.notes.front().text(), c.title_note);
    for (size_t i = 0; i < c.members.size(); ++i) {
      const uint32_t y_units = back.members[i]->header->data.y_units;
      EXPECT_EQ(std::string(back.members[i]->header->data.title), c.members[i].first.empty() ? c.name : c.members[i].first);
      EXPECT_EQ(y_units, c.members[i].second);
    }
  }
}

// X-Y pairs and JCAMP-DX have no text for an infinite value: nothing is
// written. A
// title longer than the format keeps is cut, and stored interferograms
// left out, each with a note; a native target keeps both.
// The number a JCAMP-DX header's label gives, read here from its text.
double header_number(const std::string& text, const std::string& label) {
  const size_t at = text.find("\n" + label);
  return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + 1 + label.size(), nullptr);
}

// The notes of a public file's units that the native file has no code
// for: each such unit, by its record's value, is stored as "other".
std::vector<std::string> unit_notes(const std::string& text) {
  std::vector<std::string> notes;
  for (const auto& [label, axis] : {std::pair{"##XUNITS=", "X"}, std::pair{"##YUNITS=", "Y"}}) {
    const size_t at = text.find(std::string("\n") + label);
    if (at == std::string::npos) continue;
    std::string units = text.substr(at + 1 + std::strlen(label));
    units = units.substr(0, units.find_first_of("\r\n"));
    units = units.substr(0, units.find("$$"));
    units = units.substr(units.find_first_not_of(' '));
    units = units.substr(0, units.find_last_not_of(' ') + 1);
    // The names JCAMP-DX and its writers give the units the native file
    // has, each compared whole, without blanks, hyphens, slashes and case.
    std::string normal;
    for (char c : units) {
      if (std::string(" -/_\\$").find(c) == std::string::npos) normal += static_cast<char>(std::toupper(c));
    }
    const std::vector<std::string> known =
        *axis == 'X' ? std::vector<std::string>{"1CM", "CM1", "MICROMETERS", "NANOMETERS", "SECONDS", "MINUTES", "RAMANSHIFT"}
                     : std::vector<std::string>{"%TRANSMITTANCE", "PERCENTTRANSMITTANCE", "%REFLECTANCE",
                                                "PERCENTREFLECTANCE", "TRANSMITTANCE", "REFLECTANCE", "ABSORBANCE",
                                                "KUBELKAMUNK", "ARBITRARYUNITS", "TRANSFLECTANCE", "RAMANINTENSITY"};
    const bool named = std::find(known.begin(), known.end(), normal) != known.end();
    if (!named)
      notes.push_back(std::string("its ") + axis + " units \"" + units +
                      "\" are none that the native file knows, so they are stored as \"other\"");
  }
  return notes;
}

std::string public_jcamp(const std::string& name) {
  for (const std::string& folder : {std::string(GAML2KOV_TEST_DATA) + "/jcamp", std::string(GAML2KOV_JCAMP_SHARED)}) {
    const std::string path = folder + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fclose(file);
      return path;
    }
  }
  return "";
}

// The public files as other programs wrote them come in as JCAMP-DX by their
// ending, and, where they name ##JCAMP-DX, by their first lines alone, "$$"
// lines before it or not, with their lines ended by CR alone too; each to
// the point count and X range its header gives, saying only which of its
// units the native file does not know, what of its time it does not read,
// and what of its ##DELTAX and ##FIRSTY disagrees with its table:
// pacdec1.jdx writes "##TIME=  10:24.56", whose ".56" after the minutes
// could be seconds or a part of a minute; "sulphur hexafluoride.jdx" a
// ##DELTAX of 0.0625 over 56417 points from 575.049 to 3974.965, a step of
// 3399.916 / 56416 = 0.0602651 (its lines step 0.36 for every 6 values);
// IMS_TEST1.DX a ##FIRSTY with a blank inside its number.
TEST_F(Conversions, JcampDxComesInByItsEndingOrItsFirstLines) {
  const char* files[] = {
      "xyinc1.jdx", "fixinc2.jdx", "dupinc2.jdx", "pacdec1.jdx", "neo-pentane.jdx", "isopropanol_ASDF.jdx",
      "difdup_example.jdx", "noencoding_example.jdx", "scientific_notation_example.jdx", "IMSDEMO.DX", "IMS_TEST1.DX",
      "sqzdupd1.jdx", "sulphur hexafluoride.jdx", "acetone.jdx", "1,1,1-trichloroethane.jdx", "1,1-dichloroethene.jdx",
      "1,2-dimethylbenzene.jdx", "1,3-butadiene.jdx", "1,3-dimethylbenzene.jdx", "1-butanol.jdx", "2-butanone.jdx",
      "acetonitrile.jdx", "carbon tetrafluoride.jdx", "chloroform.jdx", "dichlorodifluoromethane.jdx",
      "ethyl acetate.jdx", "ethylene oxide.jdx", "isopropyl alcohol.jdx", "methyl bromide.jdx", "vinyl acetate.jdx"};
  size_t found = 0;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string source = public_jcamp(name);
    if (source.empty()) continue;
    ++found;
    const std::string text = testsupport::read_file(source);
    std::vector<std::string> named = {testsupport::write_file(name, text)};
    if (text.find("##JCAMP") != std::string::npos) {
      named.push_back(testsupport::write_file("by-content.dat", text));
      std::string cr_alone;
      for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' || at == 0 || text[at - 1] != '\r') cr_alone += text[at] == '\n' ? '\r' : text[at];
      }
      named.push_back(testsupport::write_file("cr-alone.dat", cr_alone));
    }
    for (const std::string& path : named) {
      conversion::Spectra spectra;
      ASSERT_TRUE(conversion::read_input(path, path, &spectra)) << path << ": " << spectra.refusal;
      EXPECT_EQ(spectra.format_class, AP23_CLASS_ID);
      ASSERT_EQ(spectra.members.size(), 1u);
      const AP41_HEADERDATA& record = spectra.members.front()->header->data;
      const uint32_t points = record.points;
      const float first_x = record.first_x, last_x = record.last_x;
      const double given_first = header_number(text, "##FIRSTX="), given_last = header_number(text, "##LASTX=");
      EXPECT_EQ(points, static_cast<uint32_t>(header_number(text, "##NPOINTS=")));
      EXPECT_FLOAT_EQ(first_x, static_cast<float>(std::min(given_first, given_last)));
      EXPECT_FLOAT_EQ(last_x, static_cast<float>(std::max(given_first, given_last)));
      std::vector<std::string> expected = unit_notes(text);
      if (text.find("##TIME=  10:24.56") != std::string::npos) {
        expected.push_back("its time \"10:24.56\" ends in \".56\", which the reader does not read, so that is left "
                           "out and the time taken as local time (a zone is written Z, +05:00 or UTC+5)");
      }
      if (text.find("##DELTAX=0.0625") != std::string::npos) {
        expected.push_back("its ##DELTAX=0.0625 at line 29 says a step of 0.0625, where its ##FIRSTX, ##LASTX and "
                           "##NPOINTS give 0.0602651: the X are kept at the step they give");
      }
      if (text.find("##FIRSTY=0. 4491087E+01") != std::string::npos) {
        expected.insert(expected.begin(),
                        "its ##FIRSTY=0. 4491087E+01 at line 40 is not one number, written as 1.5 or 1.5E+02; it only "
                        "restates the table's first value times ##YFACTOR, which is kept unchecked");
      }
      EXPECT_EQ(notes::texts(spectra.notes), expected);
    }
  }
  if (found < std::size(files))
    std::printf("[   NOTE   ] %zu of the public JCAMP-DX files are in %s\n", std::size(files) - found,
                GAML2KOV_JCAMP_SHARED);
}

// (XY..XY) tables in every layout the standard allows come in at their own
// X, as the test's reading of the file gives them: each Y at its X where
// the X step evenly, one left out of an even step missing at its X, a "?"
// missing; X times ##XFACTOR and Y times ##YFACTOR (each product rounded
// once to 32 bits), with or without
// ##FIRSTX, ##LASTX and ##NPOINTS; X that no one even spacing rounds to
// (each within half a unit of the digit its column writes it to: 403
// beside 403.5 is 403.0) put on as many points from the first X to the
// last, with a note. Undated where the file gives no date; a date without
// a time is that day's start.
TEST_F(Conversions, JcampDxPairsComeInAtTheirOwnX) {
  const std::string axis = "##FIRSTX=200\r\n##LASTX=205\r\n##NPOINTS=6\r\n";
  const struct {
    const char* name;
    std::string records;
    std::string table;
    std::vector<float> missing_at;  // X of rows left out, kept missing
    const char* note;               // the start of a note on the X
    const char* line_end = "\r\n";  // of the file's lines
  } cases[] = {
      {"semicolons-and-blanks", "##XUNITS=NANOMETERS\r\n" + axis,
       "200, 0.1; 201, 0.2; 202, 0.3\r\n203, 0.4; 204, 0.5; 205, 0.6\r\n", {}, nullptr},
      {"semicolons", "##XUNITS=1/CM\r\n", "1000,0.1;1002,0.2;1004,0.3\r\n1006,0.4\r\n", {}, nullptr},
      {"semicolon-after-each-line", "", "1000,0.1;1002,0.2;\r\n1004,0.3; $$ a comment\r\n1006,0.4;\r\n", {}, nullptr},
      {"cr-alone", "##XUNITS=1/CM\r\n" + axis, "200,0.1\r\n201,0.2;202,0.3\r\n203,0.4\r\n204,0.5\r\n205,0.6\r\n",
       {}, nullptr, "\r"},
      {"blanks-between-pairs", "", "1000,0.1 1002,0.2\r\n1004,?  1006,0.4 $$ a comment\r\n", {}, nullptr},
      {"blanks-only", "##NPOINTS=4\r\n", "1000 0.1 1002 0.2\r\n1004 0.3 1006 0.4\r\n", {}, nullptr},
      {"one-a-line-falling-scaled", "##XFACTOR=2\r\n##YFACTOR=0.5\r\n",
       "503.25, 4\r\n502.25, 3\r\n501.25, 2\r\n500.25, 1\r\n", {}, nullptr},
      {"each-y-times-the-factor-rounded-once", "##YFACTOR=10\r\n", "1,0.16081\r\n2,0.33\r\n3,0.987654\r\n", {},
       nullptr},
      {"row-left-out", "", "400,1\r\n401,2\r\n402,3\r\n403,4\r\n404,5\r\n406,7\r\n407,8\r\n408,9\r\n409,10\r\n",
       {405}, "the X values step evenly with 1 X left out, the first at 405,"},
      {"uneven", "", "406.05,1\r\n410,2\r\n420,3\r\n450,4\r\n", {},
       "the X values are not evenly spaced, and the native file spaces its points evenly"},
      // No one spacing rounds to 11 and 19 and to 0 and 40 alike.
      {"near-even", "", "0,1\r\n11,2\r\n19,3\r\n31,4\r\n40,5\r\n", {},
       "the X values are not evenly spaced, and the native file spaces its points evenly"},
      {"four-decimals-of-an-even-step", "",
       "400.0000,1\r\n400.4821,2\r\n400.9642,3\r\n401.4464,4\r\n401.9285,5\r\n", {}, nullptr},
      // 400 to 403 beside 403.5 are 400.0 to 403.0: no even step.
      {"whole-numbers-beside-a-decimal", "", "400,0\r\n401,10\r\n402,20\r\n403,30\r\n403.5,5\r\n", {},
       "the X values are not evenly spaced, and the native file spaces its points evenly"},
      // 1E-10 times 1E-30 lies below a float's smallest normal number.
      {"a-y-nearer-0-than-a-float", "##YFACTOR=1E-30\r\n", "1000,1;1002,1\r\n1004,1E-10;1006,0\r\n", {},
       "the table at line 4 holds 1 value (at line 6) that, times ##YFACTOR, is nearer 0 than"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string text = "##TITLE=" + std::string(each.name) + "\r\n##JCAMP-DX=5.01\r\n" + each.records +
                             "##XYDATA=(XY..XY)\r\n" + each.table + "##END=\r\n";
    std::string as_written;
    for (size_t at = 0, end; at < text.size(); at = end + 2) {
      end = text.find("\r\n", at);
      as_written += text.substr(at, end - at) + each.line_end;
    }
    const std::string file = testsupport::write_file(each.name + std::string(".jdx"), as_written);
    conversion::Spectra spectra;
    ASSERT_TRUE(conversion::read_input(file, file, &spectra)) << spectra.refusal;
    ASSERT_EQ(spectra.members.size(), 1u);
    const JcampRead written = read_jcamp(text);
    // The pairs as written, rising in X, each X times XFACTOR.
    std::vector<std::pair<double, float>> pairs;
    for (size_t i = 0; i < written.y.size(); ++i)
      pairs.emplace_back(written.line_x[i].second, static_cast<float>(written.y[i]));
    std::sort(pairs.begin(), pairs.end());
    Points expected{each.name, static_cast<float>(pairs.front().first), static_cast<float>(pairs.back().first), {}};
    if (each.note == nullptr || each.missing_at.size() != 0) {
      for (const auto& [x, y] : pairs) {
        while (!expected.y.empty() && std::find(each.missing_at.begin(), each.missing_at.end(),
                                                expected.first_x + expected.y.size()) != each.missing_at.end())
          expected.y.push_back(kNaN);
        expected.y.push_back(y);
      }
    } else {
      // Each of as many points on the line between the written ones around it.
      for (size_t i = 0; i < pairs.size(); ++i) {
        const double at = pairs.front().first + (pairs.back().first - pairs.front().first) * i / (pairs.size() - 1);
        size_t j = 0;
        while (j + 2 < pairs.size() && pairs[j + 1].first < at) ++j;
        const double share = (at - pairs[j].first) / (pairs[j + 1].first - pairs[j].first);
        expected.y.push_back(static_cast<float>(pairs[j].second + share * (pairs[j + 1].second - pairs[j].second)));
      }
    }
    expect_points(spectra.members.front(), expected, each.note != nullptr && each.missing_at.empty() ? 1e-6f : 0.0f);
    const uint32_t time = spectra.members.front()->header->data.time;
    EXPECT_EQ(time, 0u) << "undated";
    EXPECT_EQ(std::any_of(spectra.notes.begin(), spectra.notes.end(),
                          [&](const notes::Note& note) { return each.note != nullptr && note.text().rfind(each.note, 0) == 0; }),
              each.note != nullptr);
  }
  // A day alone is that day's start, as the same day written with midnight;
  // a year of two digits is one of 1969 to 2068; dates as writers write them
  // are the instant the same date and time written as ##LONGDATE gives.
  const std::string table = "##XYDATA=(XY..XY)\r\n1,1;2,2\r\n##END=\r\n";
  const std::pair<std::string, std::string> days[] = {
      {"##LONGDATE=2026/12/01\r\n", "##LONGDATE=2026/12/01 00:00:00\r\n"},
      {"##DATE=98/11/30\r\n", "##LONGDATE=1998/11/30 00:00:00\r\n"},
      {"##DATE=00/02/01\r\n", "##LONGDATE=2000/02/01 00:00:00\r\n"},
      {"##DATE=2024-03-05T14:22:01\r\n", "##LONGDATE=2024/03/05 14:22:01\r\n"},
      {"##DATE=2024-03-05T13:22:01Z\r\n", "##LONGDATE=2024/03/05 14:22:01 +0100\r\n"},
      {"##DATE=12-MAY-1998\r\n##TIME=14:22:01\r\n", "##LONGDATE=1998/05/12 14:22:01\r\n"},
      {"##DATE=05.03.2024\r\n##TIME=14:22:01\r\n", "##LONGDATE=2024/03/05 14:22:01\r\n"},
      {"##DATE=Tue Mar 05 14:22:01 2024\r\n", "##LONGDATE=2024/03/05 14:22:01\r\n"},
  };
  for (const auto& [day, midnight] : days) {
    SCOPED_TRACE(day);
    uint32_t times[2] = {};
    for (int i = 0; i < 2; ++i) {
      const std::string file =
          testsupport::write_file("dated.jdx", "##TITLE=t\r\n##JCAMP-DX=5.01\r\n" + (i == 0 ? day : midnight) + table);
      conversion::Spectra spectra;
      ASSERT_TRUE(conversion::read_input(file, file, &spectra)) << spectra.refusal;
      times[i] = spectra.members.front()->header->data.time;
      EXPECT_EQ(notes::texts(spectra.notes), std::vector<std::string>{});
    }
    EXPECT_NE(times[0], 0u);
    EXPECT_EQ(times[0], times[1]);
  }
}

// A link file of two spectra and a peak table comes in as a group of the two
// spectra, which the native group file keeps and kovinfo lists: each with the
// values and X its block gives, read here by the format's own rules.
TEST_F(Conversions, AJcampDxLinkFileBecomesAGroupOfItsSpectra) {
  const std::string blocks[] = {
      "##TITLE=sample\r\n##JCAMP-DX=5.01\r\n##BLOCK_ID=1\r\n##XUNITS=1/CM\r\n##YUNITS=ABSORBANCE\r\n"
      "##XFACTOR=1\r\n##YFACTOR=0.001\r\n##FIRSTX=1000\r\n##LASTX=1009\r\n##NPOINTS=10\r\n"
      "##XYDATA=(X++(Y..Y))\r\n1000 12 500 -250 1500 2000\r\n1005 0 125 750 1000 3\r\n##END=\r\n",
      "##TITLE=peaks\r\n##JCAMP-DX=5.01\r\n##BLOCK_ID=2\r\n##PEAK TABLE=(XY..XY)\r\n1003,1.5\r\n##END=\r\n",
      "##TITLE=reference\r\n##JCAMP-DX=5.01\r\n##BLOCK_ID=3\r\n##XUNITS=1/CM\r\n##YUNITS=%T\r\n"
      "##FIRSTX=4000\r\n##LASTX=3997\r\n##NPOINTS=4\r\n##XYDATA=(X++(Y..Y))\r\n4000 90.5 80.25 70 60.125\r\n"
      "##END=\r\n"};
  const std::string file = testsupport::write_file(
      "linked.jdx", "##TITLE=two spectra\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=3\r\n" + blocks[0] +
                        blocks[1] + blocks[2] + "##END=\r\n");
  conversion::Spectra spectra;
  ASSERT_TRUE(conversion::read_input(file, file, &spectra)) << spectra.refusal;
  EXPECT_TRUE(spectra.group);
  EXPECT_EQ(notes::texts(spectra.notes), std::vector<std::string>{"block 2 (line 19) is left out: it holds a peak table (##PEAK "
                                                    "TABLE, line 22), a list of peaks, not a spectrum"});
  ASSERT_TRUE(conversion::write(spectra, 0, path("linked.spg")).saved);
  readback::NativeFile native;
  ASSERT_TRUE(readback::read(path("linked.spg"), &native));
  EXPECT_EQ(native.format_class, AP52_CLASS_ID);
  ASSERT_EQ(native.spectra.size(), 2u);
  for (size_t member = 0; member < 2; ++member) {
    const JcampRead block = read_jcamp(blocks[member * 2]);
    SCOPED_TRACE(block.title);
    const AP7_SPECTRUM* spectrum = native.spectra[member].spectrum;
    EXPECT_EQ(std::string(spectrum->header->data.title), block.title);
    Points points{block.title, static_cast<float>(std::min(*block.first_x, *block.last_x)),
                  static_cast<float>(std::max(*block.first_x, *block.last_x)), {}};
    for (double y : block.y) points.y.push_back(static_cast<float>(y));
    if (*block.first_x > *block.last_x) std::reverse(points.y.begin(), points.y.end());
    expect_points(spectrum, points, 1e-6f);
  }
  const uint32_t y_units = native.spectra[1].spectrum->header->data.y_units;
  EXPECT_EQ(y_units, 16u) << "%T is percent";
  char* listing = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&listing, &size);
  kovinfo::print_listing(out, "linked.spg", native);
  std::fclose(out);
  const std::string listed(listing, size);
  std::free(listing);
  EXPECT_NE(listed.find("linked.spg: group of spectra (file type 10), 2 members"), std::string::npos) << listed;
}

// JCAMP-DX blocks one after another without a link come in as a group, as
// a link's do: none is dropped. A link the file ends in before the blocks
// its ##BLOCKS states is cut short, and refused.
TEST_F(Conversions, EveryJcampDxBlockComesInOrTheFileIsRefused) {
  const std::string blocks[] = {
      "##TITLE=first\r\n##JCAMP-DX=5.01\r\n##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2\r\n"
      "##XYDATA=(X++(Y..Y))\r\n400 1 2\r\n##END=\r\n",
      "##TITLE=second\r\n##JCAMP-DX=5.01\r\n##FIRSTX=500\r\n##LASTX=502\r\n##NPOINTS=3\r\n"
      "##XYDATA=(X++(Y..Y))\r\n500 3 4 5\r\n##END=\r\n"};
  const std::string unlinked = testsupport::write_file("unlinked.jdx", blocks[0] + blocks[1]);
  conversion::Spectra spectra;
  ASSERT_TRUE(conversion::read_input(unlinked, unlinked, &spectra)) << spectra.refusal;
  EXPECT_TRUE(spectra.group);
  ASSERT_EQ(spectra.members.size(), 2u);
  EXPECT_EQ(std::string(spectra.members[1]->header->data.title), "second");
  EXPECT_EQ(uint32_t{spectra.members[1]->header->data.points}, 3u);  // of a packed record: by value
  EXPECT_TRUE(notes::texts(spectra.notes).empty());
  const std::string cut = testsupport::write_file(
      "cut.jdx", "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=3\r\n" + blocks[0] + blocks[1]);
  conversion::Spectra refused;
  EXPECT_FALSE(conversion::read_input(cut, cut, &refused));
  EXPECT_TRUE(refused.members.empty());
  EXPECT_EQ(refused.refusal, "is not a JCAMP-DX file the library reads: its ##BLOCKS=3 at line 4 says the link holds 3 "
                             "blocks, and the file ends at line 20 after 2, without the link's ##END: it is cut short");
}

// A file none of the library's formats reads is refused in the words of the
// format its ending or first bytes point to: what that format's reader or
// layout finds, the line and label, or the size; XML's words are left to
// GAML's test, for a file that looks like XML (or holds nothing).
TEST_F(Conversions, AFileIsRefusedInTheWordsOfItsOwnFormat) {
  const Points points = stored(polystyrene());
  conversion::Spectra source;
  read(native("whole.spa", points), &source);
  ASSERT_TRUE(conversion::write(source, 0, path("whole.spc")).saved);
  const std::string native_bytes = testsupport::read_file(path("whole.spa"));
  const std::string velmaran = testsupport::read_file(path("whole.spc"));
  const std::string velmaran_needs = std::to_string(512 + 32 + 4 * points.y.size());
  const std::string kTried = "a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN";
  const struct {
    const char* name;
    std::string bytes;
    std::string refusal;
  } files[] = {
      {"peaks.jdx", "##TITLE=peaks\r\n##JCAMP-DX=5.01\r\n##PEAK TABLE=(XY..XY)\r\n400,1\r\n##END=\r\n",
       "is not a JCAMP-DX file the library reads: it holds a peak table (##PEAK TABLE, line 3), a list of peaks, not a "
       "spectrum"},
      {"exported.dat",
       "$$ exported\r\n##TITLE=t\r\n##JCAMP-DX=4.24\r\n##FIRSTX=1\r\n##LASTX=3\r\n##NPOINTS=3\r\n"
       "##XYDATA=(X++(Y..Y))\r\n1 1 2 three\r\n##END=\r\n",
       "is not a JCAMP-DX file the library reads: line 8, in the table at line 7, holds \"1 1 2 three\": \"t\" at its "
       "character 7 starts no value of the table's forms"},
      {"decimal-comma.jdx",
       "##TITLE=t\r\n##JCAMP-DX=5.01\r\n##YFACTOR=1,5\r\n##FIRSTX=1\r\n##LASTX=3\r\n##NPOINTS=3\r\n"
       "##XYDATA=(X++(Y..Y))\r\n1 1 2 3\r\n##END=\r\n",
       "is not a JCAMP-DX file the library reads: its ##YFACTOR=1,5 at line 3 is not one number, written as 1.5 or "
       "1.5E+02"},
      {"no-first-x.jdx",
       "##TITLE=t\r\n##JCAMP-DX=5.01\r\n##LASTX=3\r\n##NPOINTS=3\r\n##XYDATA=(X++(Y..Y))\r\n1 1 2 3\r\n##END=\r\n",
       "is not a JCAMP-DX file the library reads: its ##FIRSTX is missing before the table at line 5"},
      {"pairs.jdx",
       "##TITLE=t\r\n##JCAMP-DX=5.01\r\n##XYDATA=(XY..XY)\r\n1,1;2,2\r\n3,3;4\r\n##END=\r\n",
       "is not a JCAMP-DX file the library reads: line 5, in the table at line 3, holds \"3,3;4\": its values are not "
       "X and Y pairs as the table's form writes them (\"1000,0.1;1002,0.2\", or \"1000 0.1 1002 0.2\")"},
      {"unsorted-pairs.jdx",
       "##TITLE=t\r\n##JCAMP-DX=5.01\r\n##XYDATA=(XY..XY)\r\n1,1;2,2\r\n4,3;3,4\r\n##END=\r\n",
       "is not a JCAMP-DX file the library reads: the table at line 3 holds its pairs' X out of order: X 3 and X 4 "
       "stand side by side, and X rise or fall through a table"},
      {"cut.spa", native_bytes.substr(0, 600),
       "is not a native spectral file the library reads: it is cut short: it holds 600 bytes, and its directory names "
       "sections up to byte " + std::to_string(native_bytes.size())},
      {"header.spc", velmaran.substr(0, 300),
       "is not a VELMARAN file the library reads: it is cut short: it holds 300 bytes, and a VELMARAN header alone "
       "takes 512 bytes"},
      {"data.spc", velmaran.substr(0, velmaran.size() - 8),
       "is not a VELMARAN file the library reads: it is cut short: it holds " + std::to_string(velmaran.size() - 8) +
           " bytes, and its header's 1 subfile of " + std::to_string(points.y.size()) + " points take " +
           velmaran_needs + " bytes"},
      {"other-program.spc", std::string("\x00\x4b", 1) + std::string(600, '\x01'),
       "is not a VELMARAN file the library reads: its second byte is not the K or M that a VELMARAN header holds "
       "there"},
      // Text that no format takes is refused in the X-Y reader's words, unless its name is another format's.
      {"notes.dat", "Polystyrene film, 32 scans, measured on Monday\n", "cannot be read as X-Y pairs: it holds no line of X-Y values"},
      {"instrument.prn", "Laser: 785 nm\nScans: 32\nx y\n400 0.1\n401 two\n",
       "cannot be read as X-Y pairs: line 5 holds \"two\" in column 2, which is neither a number nor a missing value"},
      {"notes.spa", "Polystyrene film, 32 scans, measured on Monday\n",
       "is not a file the library reads (" + kTried + "), nor a GAML document"},
      {"page.dat", "\xEF\xBB\xBF  <html><body>Polystyrene film</body></html>\n", ""},
      {"empty.jdx", "", ""},
  };
  EXPECT_EQ(velmaran.size(), std::stoul(velmaran_needs)) << "the VELMARAN file as its layout gives it";
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string written = testsupport::write_file(file.name, file.bytes);
    conversion::Spectra spectra;
    EXPECT_FALSE(conversion::read_input(written, written, &spectra));
    EXPECT_EQ(spectra.refusal, file.refusal);
  }
}

TEST_F(Conversions, WhatAFormatCannotHoldIsRefusedOrNoted) {
  conversion::Spectra spectra;
  read(native("source.spa", stored(polystyrene())), &spectra);
  AP7_SPECTRUM* spectrum = spectra.members.front();
  const std::string kept = "the spectrum's stored interferograms are left out: a file of this format holds only the "
                           "spectrum";
  auto cut = [](int characters) {
    return "the spectrum's title is longer than the " + std::to_string(characters) +
           " characters a file of this format keeps of it, so it is cut there";
  };

  // VELMARAN keeps an infinite value, as a float, and a native file.
  ap7b_GetDataPtr(spectrum)[4] = -std::numeric_limits<float>::infinity();
  for (const char* name : {"infinite.csv", "infinite.jdx"}) {
    const conversion::Written infinite = conversion::write(spectra, 0, path(name));
    EXPECT_FALSE(infinite.saved) << name;
    EXPECT_EQ(infinite.refusal, "the spectrum holds an infinite value or X limit, which a file of this format has no "
                                "text for");
    EXPECT_FALSE(testsupport::file_exists(path(name))) << name;
  }
  for (const char* name : {"infinite.spc", "infinite.spa"}) {
    ASSERT_TRUE(conversion::write(spectra, 0, path(name)).saved) << name;
    conversion::Spectra back;
    read(path(name), &back);
    EXPECT_EQ(values_of(back.members.front())[4], -std::numeric_limits<float>::infinity()) << name;
  }
  ap7b_GetDataPtr(spectrum)[4] = 0.5f;

  const struct {
    size_t title;
    const char* name;
    std::vector<std::string> notes;
  } titles[] = {
      {70, "seventy.jdx", {}},    {71, "long.jdx", {cut(70)}},   {129, "long.spc", {}},
      {130, "longer.spc", {cut(129)}}, {254, "long.csv", {}}, {254, "long.spa", {}},
  };
  for (const auto& each : titles) {
    SCOPED_TRACE(each.name);
    title(spectrum, std::string(each.title, 'T'));
    const conversion::Written written = conversion::write(spectra, 0, path(each.name));
    EXPECT_TRUE(written.saved);
    EXPECT_EQ(notes::texts(written.notes), each.notes);
  }

  // The spectrum keeps a copy of itself as its sample interferogram.
  title(spectrum, "with its sample");
  AP7_SPECTRUM* sample = ap7a_Duplicate(spectrum, nullptr);
  ASSERT_NE(sample, nullptr);
  ASSERT_NE(ap7b_SetNameAndSubSpectra(spectrum, "", nullptr, sample), 0u);
  EXPECT_EQ(notes::texts(conversion::write(spectra, 0, path("sample.jdx")).notes), std::vector<std::string>{kept});
  EXPECT_EQ(notes::texts(conversion::write(spectra, 0, path("sample.csv")).notes), std::vector<std::string>{kept});
  const conversion::Written native = conversion::write(spectra, 0, path("sample.spa"));
  EXPECT_TRUE(native.notes.empty());
  readback::NativeFile back;
  ASSERT_TRUE(readback::read(path("sample.spa"), &back));
  ASSERT_NE(back.spectra.front().sample, nullptr);
  EXPECT_EQ(values_of(back.spectra.front().sample), values_of(spectrum));
}

// Each format keeps the units it has a name for, wavenumbers of every code
// as wavenumbers; one it has none for reads back as the format's reader
// takes the name written in its place, and a note says so; JCAMP-DX's
// percentages go out as fractions, each value divided by 100, as the note
// says too. The codes expected come from each format's own names.
struct UnitsCase {
  const char* target;
  uint32_t x_units, y_units;          // written
  uint32_t x_back, y_back;            // read back
};

TEST_F(Conversions, AUnitAFormatHasNoNameForIsNotedAndReadsBackAsItSays) {
  const UnitsCase cases[] = {
      // JCAMP-DX: SECONDS hold minutes; percentages go out as fractions; UNKNOWN, a unit it does not
      // know, reads back as other.
      {"u.jdx", 6, 16, 6, 23},   {"u.jdx", 7, 11, 8, 21}, {"u.jdx", 25, 21, 1, 21}, {"u.jdx", 3, 15, 3, 8},
      // VELMARAN: wavenumbers, micrometres, nanometres and Raman shift; no minutes, points or fractions of transmittance.
      {"u.spc", 6, 23, 8, 8},    {"u.spc", 2, 22, 8, 22},  {"u.spc", 5, 16, 1, 16}, {"u.spc", 32, 31, 32, 31},
      // GAML: its unit names; no percentages, interferograms or Raman intensity.
      {"u.GAML", 24, 16, 1, 8},  {"u.GAML", 6, 31, 6, 8},  {"u.GAML", 4, 23, 4, 23}, {"u.GAML", 7, 11, 8, 8},
  };
  ASSERT_TRUE(gaml_modules());
  for (const UnitsCase& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.x_units) + "/" + std::to_string(c.y_units));
    conversion::Spectra spectra;
    make({"T", 400, 4000, {0.5f, 0.25f, 0.75f}}, 0, &spectra);
    AP41_HEADERDATA& record = spectra.members.front()->header->data;
    record.x_units = c.x_units;
    record.y_units = c.y_units;
    const bool gaml = std::string(c.target) == "u.GAML";
    const bool fractions = std::string(c.target) == "u.jdx" && (c.y_units == 16 || c.y_units == 11);
    std::vector<std::string> notes;
    const std::pair<const char*, std::pair<uint32_t, uint32_t>> axes[] = {{"X", {c.x_units, c.x_back}},
                                                                           {"Y", {c.y_units, c.y_back}}};
    for (const auto& [axis, codes] : axes) {
      if (codes.first == codes.second || (codes.second == 1 && (codes.first == 5 || codes.first == 24 || codes.first == 25)))
        continue;
      notes.push_back((gaml ? "member 1 (\"T\"): a file of this format has no name for its "
                            : "a file of this format has no name for the spectrum's ") +
                      std::string(axis) + " units, " + kovinfo::unit_text(codes.first) +
                      (fractions && std::string(axis) == "Y"
                           ? ", so they are written as fractions, each value divided by 100, and read back as "
                           : ", so they read back as ") +
                      kovinfo::unit_text(codes.second));
    }
    const conversion::Written written = conversion::write(spectra, 0, path(c.target));
    ASSERT_TRUE(written.saved) << written.refusal;
    EXPECT_EQ(notes::texts(written.notes), notes);
    if (gaml) {
      ASSERT_EQ(from_gaml(path(c.target), path("u.spa")), S_OK);
    }
    conversion::Spectra back;
    read(path(gaml ? "u.spa" : c.target), &back);
    ASSERT_EQ(back.members.size(), 1u);
    const uint32_t x_back = back.members.front()->header->data.x_units, y_back = back.members.front()->header->data.y_units;
    EXPECT_EQ(x_back, c.x_back);
    EXPECT_EQ(y_back, c.y_back);
    const std::vector<float> y = values_of(back.members.front());
    const std::vector<float> written_y = {0.5f, 0.25f, 0.75f};
    ASSERT_EQ(y.size(), written_y.size());
    for (size_t i = 0; i < y.size(); ++i)
      EXPECT_NEAR(y[i], written_y[i] / (fractions ? 100.0f : 1.0f), 1e-6f) << "point " << i;
  }
}

// What the library's readers cannot take is weighed before anything is
// built, or refused in words: a VELMARAN file of more subfiles than a
// group file takes (200,000 of one point each would cost hundreds of MB),
// and a JCAMP-DX line longer than a line of the format can be (valid
// first lines, then a hole the file system keeps sparse). A VELMARAN date beyond the
// native file's is noted, and its spectra stored undated.
TEST_F(Conversions, WhatTheLibraryCannotReadIsRefusedBeforeItIsBuilt) {
  using velmaranbytes::velmaran_file;
  const std::string dated_2050 = "the input's date \"2050-01-01 12:00\" lies outside the native file's dates, "
                                 "1899-12-31T00:00:01Z to 2036-02-06T06:28:15Z, so no spectrum of it has a "
                                 "collection time";
  const std::string long_line = "holds a line of more than 65536 bytes, longer than a line of JCAMP-DX may be";
  auto too_many = [](const char* count) {
    return "holds " + std::string(count) + " spectra, more than the 9999 a group file takes, so none is read";
  };
  const struct {
    const char* name;
    std::string content;
    size_t hole;  // bytes of zeros after the content, never written
    std::string refusal;
    std::vector<std::string> notes;
  } inputs[] = {
      {"one-past.spc", velmaran_file(10000, 1, 0), 0, too_many("10000"), {}},
      {"many.spc", velmaran_file(200000, 1, 0), 0, too_many("200000"), {}},
      {"dated.spc", velmaran_file(3, 2, velmaranbytes::packed_date(2050, 1, 1, 12, 0)), 0, "", {dated_2050}},
      {"hole.jdx", "##TITLE=hole\r\n##JCAMP-DX=5.01\r\n##FIRSTX=1\r\n", size_t{3} << 29, long_line, {}},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string file = testsupport::write_file(input.name, input.content);
    if (input.hole != 0 && truncate(file.c_str(), static_cast<off_t>(input.content.size() + input.hole)) != 0)
      GTEST_SKIP() << "needs a file system of the test's home that holds files of 1.5 GB";
    conversion::Spectra spectra;
    EXPECT_EQ(conversion::read(file, &spectra), input.refusal.empty());
    EXPECT_EQ(spectra.refusal, input.refusal);
    EXPECT_EQ(notes::texts(spectra.notes), input.notes);
    if (!input.refusal.empty()) {
      EXPECT_EQ(APX_GetClassTable()->classes[AP7_CLASS_ID].live, 0) << "no spectrum is built";
      continue;
    }
    ASSERT_EQ(spectra.members.size(), 3u);
    for (const AP7_SPECTRUM* member : spectra.members) {
      const uint32_t time = member->header->data.time;  // of a packed record: compared by value
      EXPECT_EQ(time, 0u);
    }
    const conversion::Written written = conversion::write(spectra, 0, path("dated.spg"));
    EXPECT_TRUE(written.saved);
    EXPECT_EQ(notes::texts(written.notes), input.notes);
  }
}

// A native group goes to GAML through the GAML writer, and the converter
// makes of it the same file, bit for bit; a single spectrum goes to GAML
// as a document of one trace, and comes back as the same file too. The
// native files are the converter's, of the example documents.
TEST_F(Conversions, NativeSpectraGoToGamlAndBackBitForBit) {
  const auto from_gaml = [&](const std::string& document, const std::string& native) {
    EXPECT_EQ(this->from_gaml(document, native), S_OK) << document;
  };
  const struct {
    const char* document;
    const char* native;
    uint16_t read_as;
    size_t members;
  } sources[] = {
      {"three_traces.gaml", "group.spg", AP52_CLASS_ID, 3},
      {"single_trace.gaml", "single.spa", AP45_CLASS_ID, 1},
  };
  // The file back has the source's name, which a native file stores.
  const std::string back = testsupport::make_folder("back");
  for (const auto& each : sources) {
    SCOPED_TRACE(each.native);
    // A copy in the test's home, whose path is ASCII: a path handed to the
    // converter as this test widens it, byte by byte, names a folder of
    // other letters where the clone's name is not ASCII (the host hands a
    // held descriptor's path instead).
    const std::string document =
        testsupport::write_file(each.document, testsupport::read_file(std::string(GAML2KOV_EXAMPLES) + "/" + each.document));
    from_gaml(document, path(each.native));
    conversion::Spectra spectra;
    read(path(each.native), &spectra);
    EXPECT_EQ(spectra.format_class, each.read_as);
    EXPECT_EQ(spectra.members.size(), each.members);
    const std::string gaml = path(each.native + std::string(".GAML"));
    ASSERT_TRUE(conversion::write(spectra, 0, gaml).saved);
    EXPECT_NE(testsupport::read_file(gaml).find("<GAML version="), std::string::npos);
    from_gaml(gaml, back + "/" + each.native);
    const std::string before = testsupport::read_file(path(each.native)), after = testsupport::read_file(back + "/" + each.native);
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(after == before);
  }
}

// What a GAML document holds as expat reads it: each trace's name, and
// each values element's attributes and base64 text.
struct GamlRead {
  bool well_formed = false;
  std::vector<std::string> names;
  struct Values {
    std::string format, byteorder, numvalues, text;
  };
  std::vector<Values> values;
};
GamlRead read_gaml(const std::string& bytes) {
  struct State {
    GamlRead read;
    std::string* text = nullptr;
  } state;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* state = static_cast<State*>(data);
        std::map<std::string, std::string> named;
        for (const XML_Char** at = attributes; *at != nullptr; at += 2) named[at[0]] = at[1];
        if (std::strcmp(name, "trace") == 0) state->read.names.push_back(named["name"]);
        if (std::strcmp(name, "values") == 0) {
          state->read.values.push_back({named["format"], named["byteorder"], named["numvalues"], ""});
          state->text = &state->read.values.back().text;
        }
      },
      [](void* data, const XML_Char*) { static_cast<State*>(data)->text = nullptr; });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto* state = static_cast<State*>(data);
    if (state->text != nullptr) state->text->append(text, static_cast<size_t>(length));
  });
  state.read.well_formed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return state.read;
}

// The bytes of a base64 text, as RFC 4648 gives them; white space passed over.
std::string base64_bytes(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int8_t value_of[256];
  std::fill(std::begin(value_of), std::end(value_of), -1);
  for (size_t i = 0; i < kDigits.size(); ++i) value_of[static_cast<uint8_t>(kDigits[i])] = static_cast<int8_t>(i);
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const int digit = value_of[static_cast<uint8_t>(c)];
    if (digit < 0) continue;
    group = group << 6 | static_cast<uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>(group >> bits & 0xFF);
    }
  }
  return bytes;
}

// A spectrum of a quarter of a million points from 4000 to 400 (a million
// would show the same at four times the cost), titled with an escape
// sequence, goes to GAML as a document expat reads: its title with "?" for
// the ESC, which a note names; its X as 64-bit floats, each where the even
// spacing from the first X to the last puts it; its Y as the stored 32-bit
// floats. The converter makes of it the spectrum again, values and X ends
// bit for bit, without a note (a false "not evenly spaced" note came of X
// written as 32-bit floats).
TEST_F(Conversions, AQuarterMillionPointsGoToGamlAndBackAndAControlInTheTitleIsNoted) {
  ASSERT_TRUE(gaml_modules());
  constexpr uint32_t kPoints = 250000;
  AP7_SPECTRUM* spectrum = ap7a_NewInit(AP7_CLASS_ID, kPoints, nullptr);
  ASSERT_NE(spectrum, nullptr);
  AP41_HEADERDATA& record = spectrum->header->data;
  record.first_x = 4000.0f;
  record.last_x = 400.0f;
  title(spectrum, "Poly\x1b[31m");
  float* y = ap7b_GetDataPtr(spectrum);
  for (uint32_t i = 0; i < kPoints; ++i) y[i] = static_cast<float>(i % 1000) * 0.001f - 0.25f;
  y[12345] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> stored = values_of(spectrum);
  conversion::Spectra spectra;
  spectra.members = {spectrum};
  platform::call_report() = {};
  const conversion::Written written = conversion::write(spectra, 0, path("million.GAML"));
  ASSERT_TRUE(written.saved);
  EXPECT_EQ(notes::texts(written.notes), (std::vector<std::string>{"member 1 (\"Poly\x1b[31m\"): control characters that a GAML "
                                                     "document cannot hold became \"?\", in its title"}));

  const GamlRead read = read_gaml(testsupport::read_file(path("million.GAML")));
  ASSERT_TRUE(read.well_formed);
  EXPECT_EQ(read.names, std::vector<std::string>{"Poly?[31m"});
  ASSERT_EQ(read.values.size(), 2u);
  const GamlRead::Values &x_values = read.values[0], &y_values = read.values[1];
  EXPECT_EQ(x_values.format, "FLOAT64");
  EXPECT_EQ(y_values.format, "FLOAT32");
  for (const GamlRead::Values* values : {&x_values, &y_values}) {
    EXPECT_EQ(values->byteorder, "INTEL");
    EXPECT_EQ(values->numvalues, std::to_string(kPoints));
  }
  const std::string x_bytes = base64_bytes(x_values.text), y_bytes = base64_bytes(y_values.text);
  ASSERT_EQ(x_bytes.size(), kPoints * sizeof(double));
  ASSERT_EQ(y_bytes.size(), kPoints * sizeof(float));
  std::vector<double> xs(kPoints);
  std::memcpy(xs.data(), x_bytes.data(), x_bytes.size());  // this machine is little-endian, as INTEL is
  EXPECT_EQ(xs.front(), 4000.0);
  EXPECT_EQ(xs.back(), 400.0);
  const double step = (400.0 - 4000.0) / (kPoints - 1);
  size_t uneven = 0;
  for (uint32_t i = 0; i < kPoints; ++i) uneven += std::fabs(xs[i] - (4000.0 + step * i)) > std::fabs(step) * 1e-6;
  EXPECT_EQ(uneven, 0u);
  EXPECT_EQ(std::memcmp(y_bytes.data(), stored.data(), y_bytes.size()), 0);

  platform::call_report() = {};
  ASSERT_EQ(from_gaml(path("million.GAML"), path("million.spa")), S_OK);
  EXPECT_EQ(platform::call_report().notes, std::vector<std::string>{});
  readback::NativeFile back;
  ASSERT_TRUE(readback::read(path("million.spa"), &back));
  ASSERT_EQ(back.spectra.size(), 1u);
  const AP41_HEADERDATA& back_record = back.spectra[0].spectrum->header->data;
  const float first_x = back_record.first_x, last_x = back_record.last_x;  // the record is packed
  // The native file holds its X ascending, with the values turned round.
  EXPECT_EQ(first_x, 400.0f);
  EXPECT_EQ(last_x, 4000.0f);
  std::vector<float> turned(stored.rbegin(), stored.rend());
  const std::vector<float> back_values = values_of(back.spectra[0].spectrum);
  ASSERT_EQ(back_values.size(), turned.size());
  EXPECT_EQ(std::memcmp(back_values.data(), turned.data(), turned.size() * sizeof(float)), 0);
}

// The names in the folder, in order.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A document goes to a format of one spectrum through a native file in a
// folder of the store's temp folder, which the converter's save replaces.
// A conversion killed outright (SIGKILL) at any step of that file's making
// and replacing, or once it is made, as the host reads it back, leaves
// what the next conversion's clean-up removes, whatever file the save put
// there: the temp folder then holds that conversion's folder alone, and
// nothing once it is done. The converter's save is played by the platform's
// save in place of a file, step by step, and then the converter itself.
TEST_F(Conversions, WhatAConversionKilledOutrightLeftInTheTempFolderGoesWithTheNext) {
  const std::string temp = testsupport::home() + "/temp";
  const auto next_conversion_finds = [&](const std::string& when) {
    SCOPED_TRACE(when);
    {
      const conversion::TempFile next;
      ASSERT_FALSE(next.path.empty());
      EXPECT_EQ(names_in(temp), std::vector<std::string>{std::filesystem::path(next.path).parent_path().filename()});
    }
    EXPECT_EQ(names_in(temp), std::vector<std::string>{});
    EXPECT_EQ(names_in(testsupport::home() + "/saves"), std::vector<std::string>{});
  };
  const auto made_and_replaced = [](bool killed_after) {
    const conversion::TempFile native;
    platform::write_in_place_of(native.path.c_str(), "~gk", [](const char* path) {
      std::ofstream(path) << std::string(1 << 16, 'n');
      return true;
    });
    if (killed_after) raise(SIGKILL);
  };
  bool finished = false;
  for (int step = 1; !finished && step < 40; ++step) {
    finished = !testsupport::stopped_at_file_step(step, SIGKILL, [&] { made_and_replaced(false); });
    next_conversion_finds("killed at step " + std::to_string(step));
  }
  EXPECT_TRUE(finished) << "a conversion of every step stopped";
  EXPECT_TRUE(testsupport::stopped_at_file_step(0, SIGKILL, [&] { made_and_replaced(true); }));
  next_conversion_finds("killed once the file was replaced");

  ASSERT_TRUE(gaml_modules());
  const std::string document = testsupport::write_file(
      "single_trace.gaml", testsupport::read_file(std::string(GAML2KOV_EXAMPLES) + "/single_trace.gaml"));
  EXPECT_TRUE(testsupport::stopped_at_file_step(0, SIGKILL, [&] {
    const conversion::TempFile native;
    if (from_gaml(document, native.path) != S_OK) return;
    if (testsupport::read_file(native.path).empty()) return;
    raise(SIGKILL);
  }));
  next_conversion_finds("killed once the converter made the file");
}

}  // namespace
}  // namespace conversiontest
