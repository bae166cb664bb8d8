// The host's conversions of the files the library reads, in this process:
// each (input format, output format) pair the command offers, read back by
// the library and, for JCAMP-DX, by a reader of the format's own written
// here; a group to a format of one spectrum with and without a member; what
// a format cannot hold, refused or noted; what the library's readers
// cannot take, refused before it is built; and a group through GAML and
// back, through the GAML writer and the converter.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apcomlib/exchange/exchange.h"
#include "apcomlib/files/files.h"
#include "converter/converter.h"
#include "platform/com.h"
#include "platform/modules.h"
#include "platform/oleaut.h"
#include "platform/profile.h"
#include "support/test_home.h"
#include "tools/conversion.h"
#include "tools/readback.h"
#include "velmaran_bytes.h"

namespace conversiontest {
namespace {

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
    if (tolerance == 0.0f) {
      EXPECT_EQ(std::memcmp(&y[i], &points.y[i], sizeof(float)), 0) << "point " << i;
    } else {
      EXPECT_NEAR(y[i], points.y[i], tolerance) << "point " << i;
    }
  }
}

// A JCAMP-DX file as the format defines its plain forms, read without the
// library: the header's labelled numbers and an AFFN table, (X++(Y..Y)) or
// (XY..XY), each Y times YFACTOR. X of the table's lines, times XFACTOR,
// in `line_x` with the index of the line's first Y.
struct JcampRead {
  std::optional<double> first_x, last_x, x_factor, y_factor;
  std::optional<size_t> points;
  std::string title;
  std::vector<double> y;
  std::vector<std::pair<size_t, double>> line_x;
};

// The AFFN numbers of a table line: separated by blanks or commas, or
// started by a sign.
std::vector<double> affn_numbers(const std::string& line) {
  std::vector<double> numbers;
  std::string number;
  auto flush = [&] {
    if (!number.empty()) numbers.push_back(std::stod(number));
    number.clear();
  };
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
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
      if (label == "TITLE") read.title = value;
      if (label == "FIRSTX") read.first_x = std::stod(value);
      if (label == "LASTX") read.last_x = std::stod(value);
      if (label == "XFACTOR") read.x_factor = std::stod(value);
      if (label == "YFACTOR") read.y_factor = std::stod(value);
      if (label == "NPOINTS") read.points = std::stoul(value);
      if (label == "XYDATA" || label == "XYPOINTS") table = value;
      continue;
    }
    const std::vector<double> numbers = affn_numbers(line);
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
  void TearDown() override { library_.reset(); }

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
    EXPECT_TRUE(conversion::write(spectra, "", path(name)).saved);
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
    EXPECT_TRUE(conversion::write(group, "", path(name)).saved);
    return path(name);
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
};

TEST(ConversionTargets, TheNamesEndingChoosesTheFormatInAnyCase) {
  const struct {
    const char* name;
    uint16_t format_class;
    bool one_spectrum;
  } targets[] = {
      {"/d/x.jdx", AP23_CLASS_ID, true},      {"/d/X.DX", AP23_CLASS_ID, true},
      {"/d/a.b.csv", AP25_CLASS_ID, true},    {"/d/x.TXT", AP25_CLASS_ID, true},
      {"/d/x.Spc", AP63_CLASS_ID, true},      {"/d/x.gaml", conversion::kGamlClass, false},
      {"/d/x.spa", AP45_CLASS_ID, false},     {"/d/x.spg", AP45_CLASS_ID, false},
      {"/d/x.jdx.spa", AP45_CLASS_ID, false}, {"/d/jdx", AP45_CLASS_ID, false},
  };
  for (const auto& target : targets) {
    EXPECT_EQ(conversion::target_of(target.name).format_class, target.format_class) << target.name;
    EXPECT_EQ(conversion::target_of(target.name).one_spectrum, target.one_spectrum) << target.name;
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
    const conversion::Written written = conversion::write(spectra, "", path(target.name));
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

// The JCAMP-DX file reads, without the library, as the spectrum's points:
// its X where each line says, each Y within the table's last digit.
TEST_F(Conversions, JcampDxWrittenReadsToTheSameValuesByTheFormatsOwnRules) {
  const Points points = stored(polystyrene(1000.0f));
  conversion::Spectra spectra;
  read(native("source.spa", points), &spectra);
  ASSERT_TRUE(conversion::write(spectra, "", path("out.jdx")).saved);
  const JcampRead jcamp = read_jcamp(testsupport::read_file(path("out.jdx")));
  EXPECT_EQ(jcamp.title, points.title);
  ASSERT_TRUE(jcamp.first_x && jcamp.last_x && jcamp.points && jcamp.y_factor);
  EXPECT_NEAR(*jcamp.first_x, points.first_x, 1e-3);
  EXPECT_NEAR(*jcamp.last_x, points.last_x, 1e-3);
  ASSERT_EQ(*jcamp.points, points.y.size());
  ASSERT_EQ(jcamp.y.size(), points.y.size());
  // The table's integers are the values over YFACTOR, made in single
  // precision and cut towards zero.
  for (size_t i = 0; i < points.y.size(); ++i) {
    const double tolerance = std::fabs(*jcamp.y_factor) + std::fabs(points.y[i]) * std::numeric_limits<float>::epsilon();
    EXPECT_NEAR(jcamp.y[i], points.y[i], tolerance) << i;
  }
  ASSERT_FALSE(jcamp.line_x.empty());
  for (const auto& [index, x] : jcamp.line_x) EXPECT_NEAR(x, x_at(points, index), 1e-3) << "line of point " << index;
}

// Files of other programs come in as native files: JCAMP-DX as the format
// writes it, and X-Y pairs.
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
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    conversion::Spectra spectra;
    read(testsupport::write_file(source.name, source.text), &spectra);
    EXPECT_EQ(spectra.format_class, source.read_as);
    ASSERT_TRUE(conversion::write(spectra, "", path(source.name + std::string(".spa"))).saved);
    readback::NativeFile native;
    ASSERT_TRUE(readback::read(path(source.name + std::string(".spa")), &native));
    EXPECT_EQ(native.format_class, AP45_CLASS_ID);
    ASSERT_EQ(native.spectra.size(), 1u);
    expect_points(native.spectra.front().spectrum, points, 1e-6f);
  }
}

// A group goes to a format of one spectrum only as the member named, and
// to a native name whole, or as the member named alone; a member that is
// none of the group's, or a group without one named, writes nothing.
TEST_F(Conversions, AGroupGoesToAFormatOfOneSpectrumOnlyAsTheMemberNamed) {
  const std::vector<Points> members = {stored(polystyrene(1.0f)), stored(polystyrene(2.0f)), stored(polystyrene(3.0f))};
  conversion::Spectra spectra;
  read(group("group.spg", members), &spectra);
  EXPECT_EQ(spectra.format_class, AP52_CLASS_ID);
  ASSERT_EQ(spectra.members.size(), 3u);
  const std::string choose =
      "the input holds 3 spectra, and the output's format holds one: choose one with --member N, from 1 to 3";
  const std::string none = "the input has no member ";
  const struct {
    const char* name;
    const char* member;
    std::string refusal;
    uint16_t read_as;
    size_t read_members;
    float scale;  // of the first member read
  } cases[] = {
      {"whole.jdx", "", choose, 0, 0, 0.0f},
      {"whole.csv", "", choose, 0, 0, 0.0f},
      {"whole.spc", "", choose, 0, 0, 0.0f},
      {"second.jdx", "2", "", AP23_CLASS_ID, 1, 2.0f},
      {"third.spc", "3", "", AP63_CLASS_ID, 1, 3.0f},
      {"third.spa", "3", "", AP45_CLASS_ID, 1, 3.0f},
      {"whole.spa", "", "", AP52_CLASS_ID, 3, 1.0f},
      {"fourth.csv", "4", none + "4: its members are numbered from 1 to 3", 0, 0, 0.0f},
      {"zeroth.csv", "0", none + "0: its members are numbered from 1 to 3", 0, 0, 0.0f},
      {"word.csv", "2nd", none + "2nd: its members are numbered from 1 to 3", 0, 0, 0.0f},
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
  EXPECT_EQ(conversion::write(empty, "", path("empty.jdx")).refusal,
            "the input holds no spectrum, and the output takes one");
  EXPECT_FALSE(testsupport::file_exists(path("empty.jdx")));
}

// X-Y pairs and JCAMP-DX have no text for an infinite value: nothing is
// written. A
// title longer than the format keeps is cut, and stored interferograms
// left out, each with a note; a native target keeps both.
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
    const conversion::Written infinite = conversion::write(spectra, "", path(name));
    EXPECT_FALSE(infinite.saved) << name;
    EXPECT_EQ(infinite.refusal, "the spectrum holds an infinite value or X limit, which a file of this format has no "
                                "text for");
    EXPECT_FALSE(testsupport::file_exists(path(name))) << name;
  }
  for (const char* name : {"infinite.spc", "infinite.spa"}) {
    ASSERT_TRUE(conversion::write(spectra, "", path(name)).saved) << name;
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
    const conversion::Written written = conversion::write(spectra, "", path(each.name));
    EXPECT_TRUE(written.saved);
    EXPECT_EQ(written.notes, each.notes);
  }

  // The spectrum keeps a copy of itself as its sample interferogram.
  title(spectrum, "with its sample");
  AP7_SPECTRUM* sample = ap7a_Duplicate(spectrum, nullptr);
  ASSERT_NE(sample, nullptr);
  ASSERT_NE(ap7b_SetNameAndSubSpectra(spectrum, "", nullptr, sample), 0u);
  EXPECT_EQ(conversion::write(spectra, "", path("sample.jdx")).notes, std::vector<std::string>{kept});
  EXPECT_EQ(conversion::write(spectra, "", path("sample.csv")).notes, std::vector<std::string>{kept});
  const conversion::Written native = conversion::write(spectra, "", path("sample.spa"));
  EXPECT_TRUE(native.notes.empty());
  readback::NativeFile back;
  ASSERT_TRUE(readback::read(path("sample.spa"), &back));
  ASSERT_NE(back.spectra.front().sample, nullptr);
  EXPECT_EQ(values_of(back.spectra.front().sample), values_of(spectrum));
}

// What the library's readers cannot take is weighed before anything is
// built, or refused in words: a VELMARAN file of more subfiles than a
// group file takes (200,000 of one point each would cost hundreds of MB),
// and a line longer than a line of its format can be (valid first lines,
// then a hole the file system keeps sparse). A VELMARAN date beyond the
// native file's is noted, and its spectra stored undated.
TEST_F(Conversions, WhatTheLibraryCannotReadIsRefusedBeforeItIsBuilt) {
  using velmaranbytes::velmaran_file;
  const std::string dated_2050 = "the input's date \"2050-01-01 12:00\" lies outside the native file's dates, "
                                 "1899-12-31T00:00:01Z to 2036-02-06T06:28:15Z, so no spectrum of it has a "
                                 "collection time";
  auto long_line = [](const char* format) {
    return "the input holds a line of more than 65536 bytes, longer than a line of " + std::string(format) +
           " may be";
  };
  auto too_many = [](const char* count) {
    return "the input holds " + std::string(count) + " spectra, more than the 9999 a group file takes, so none is read";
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
      {"hole.jdx", "##TITLE=hole\r\n##JCAMP-DX=5.01\r\n##FIRSTX=1\r\n", size_t{3} << 29, long_line("JCAMP-DX"), {}},
      {"hole.dat", "1,2\n3,4\n", size_t{3} << 29, long_line("X-Y pairs"), {}},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string file = testsupport::write_file(input.name, input.content);
    if (input.hole != 0 && truncate(file.c_str(), static_cast<off_t>(input.content.size() + input.hole)) != 0)
      GTEST_SKIP() << "needs a file system of the test's home that holds files of 1.5 GB";
    conversion::Spectra spectra;
    EXPECT_EQ(conversion::read(file, &spectra), input.refusal.empty());
    EXPECT_EQ(spectra.refusal, input.refusal);
    EXPECT_EQ(spectra.notes, input.notes);
    if (!input.refusal.empty()) {
      EXPECT_EQ(APX_GetClassTable()->classes[AP7_CLASS_ID].live, 0) << "no spectrum is built";
      continue;
    }
    ASSERT_EQ(spectra.members.size(), 3u);
    for (const AP7_SPECTRUM* member : spectra.members) {
      const uint32_t time = member->header->data.time;  // of a packed record: compared by value
      EXPECT_EQ(time, 0u);
    }
    const conversion::Written written = conversion::write(spectra, "", path("dated.spg"));
    EXPECT_TRUE(written.saved);
    EXPECT_EQ(written.notes, input.notes);
  }
}

// A native group goes to GAML through the GAML writer, and the converter
// makes of it the same file, bit for bit; a single spectrum goes to GAML
// as a document of one trace, and comes back as the same file too. The
// native files are the converter's, of the example documents.
TEST_F(Conversions, NativeSpectraGoToGamlAndBackBitForBit) {
  for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE, GAMLWRITER_MODULE}) {
    auto registers = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(LoadLibraryA(module), "DllRegisterServer"));
    ASSERT_NE(registers, nullptr) << module;
    ASSERT_EQ(registers(), S_OK) << module;
  }
  CoInitialize(nullptr);
  IFileCnvt* converter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FileCnvt, nullptr, CLSCTX_INPROC_SERVER, IID_IFileCnvt,
                             reinterpret_cast<void**>(&converter)),
            S_OK);
  const auto from_gaml = [&](const std::string& document, const std::string& native) {
    const auto text = [](const std::string& value) {
      const std::u16string wide(value.begin(), value.end());
      return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    };
    BSTR texts[] = {text(document), text("GAML"), text(native), text("KOV_TLVO"), text("")};
    EXPECT_EQ(converter->ConvertFile(texts[0], texts[1], texts[2], texts[3], texts[4]), S_OK) << document;
    for (BSTR each : texts) SysFreeString(each);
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
    ASSERT_TRUE(conversion::write(spectra, "", gaml).saved);
    EXPECT_NE(testsupport::read_file(gaml).find("<GAML version="), std::string::npos);
    from_gaml(gaml, back + "/" + each.native);
    const std::string before = testsupport::read_file(path(each.native)), after = testsupport::read_file(back + "/" + each.native);
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(after == before);
  }
  converter->Release();
  CoUninitialize();
}

}  // namespace
}  // namespace conversiontest
