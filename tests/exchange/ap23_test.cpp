// The JCAMP-DX format class: the format test and title, the reader over the
// public test files (every digit form of the standard) and over small files
// that show one rule each (compressed forms, the Y check, refusals, units,
// dates), and the writer's header, history lines and table compared whole
// with the text the format defines, its refusals, and round trips.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/exchange_fixture.h"
#include "platform/errors.h"

namespace {

constexpr uint16_t kJcamp = AP23_CLASS_ID;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A file of the records given and a table after "##XYDATA=(X++(Y..Y))".
std::string jcamp(const std::string& records, const std::string& table) {
  return "##TITLE=test\r\n##JCAMP-DX=5.01\r\n" + records + "##XYDATA=(X++(Y..Y))\r\n" + table + "##END=\r\n";
}
std::string axis(int points, double first_x, double last_x) {
  std::ostringstream text;
  text << "##FIRSTX=" << first_x << "\r\n##LASTX=" << last_x << "\r\n##NPOINTS=" << points << "\r\n";
  return text.str();
}

class Jcamp : public exchangetest::ExchangeFiles {
 protected:
  void SetUp() override {
    ExchangeFiles::SetUp();
    setenv("TZ", "UTC0", 1);
  }
  AP7_SPECTRUM* read_text(const std::string& content, uint32_t* error = nullptr) {
    testsupport::write_file("j.jdx", content);
    return reinterpret_cast<AP7_SPECTRUM*>(read_as("j.jdx", kJcamp, error));
  }
  // What the command line reads, as written: a spectrum, or a list of
  // them; and the spectrum alone.
  AP_OBJECT* read_written_object(const std::string& content) {
    testsupport::write_file("j.jdx", content);
    AP21_SPECTRUM_FILE* spectrum_file = opened("j.jdx", AP20_MODE_READ, kJcamp);
    if (spectrum_file == nullptr) return nullptr;
    AP_OBJECT* read = ap21_TakeRead(spectrum_file, ap23_Read(format_of(spectrum_file), ap23_Reading::as_written));
    close(spectrum_file);
    return keep_object(read);
  }
  AP7_SPECTRUM* read_written(const std::string& content) {
    return reinterpret_cast<AP7_SPECTRUM*>(read_written_object(content));
  }
  // The spectra of what was read, in file order: one, a list's members, or
  // none.
  static std::vector<AP7_SPECTRUM*> spectra_of(AP_OBJECT* read) {
    if (read == nullptr) return {};
    if (read->class_id != AP40_CLASS_ID) return {reinterpret_cast<AP7_SPECTRUM*>(read)};
    std::vector<AP7_SPECTRUM*> spectra;
    auto* list = reinterpret_cast<AP40_LLIST*>(read);
    for (uint32_t i = 0; i < spectrumtest::list_count(list); ++i)
      spectra.push_back(reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, i)));
    return spectra;
  }
  std::vector<float> read_values(const std::string& content) {
    AP7_SPECTRUM* spectrum = read_text(content);
    return spectrum != nullptr ? values(spectrum) : std::vector<float>{};
  }
  uint32_t format_test(const std::string& content) {
    testsupport::write_file("j.jdx", content);
    AP21_SPECTRUM_FILE* spectrum_file = opened("j.jdx", AP20_MODE_READ, kJcamp);
    EXPECT_NE(spectrum_file, nullptr);
    return spectrum_file != nullptr ? send(AP21_FORMAT_TEST, format_of(spectrum_file)) : 0;
  }
  // What the writer makes of the spectrum; empty when it refuses.
  std::string written(AP7_SPECTRUM* spectrum, uint32_t expected = 1) {
    EXPECT_EQ(write_as("w.jdx", kJcamp, spectrum), expected);
    return testsupport::read_file(path("w.jdx"));
  }
  // An absorbance spectrum in wavenumbers with a fixed date.
  AP7_SPECTRUM* spectrum(float first_x, float last_x, const std::vector<float>& y, uint32_t y_units = 17) {
    AP7_SPECTRUM* made = keep(spectrumtest::make_axis(first_x, last_x, y));
    header(made).x_units = 1;
    header(made).y_units = y_units;
    header(made).p42 = 521;
    GU4_TM when{30, 20, 10, 15, 6, 124, 0, 0, -1};
    header(made).time = GU4_tm2Time(&when);
    capobj_StrCopyN("Polystyrene", header(made).title, sizeof header(made).title);
    return made;
  }
  static void near_ir() { ASSERT_EQ(GU6_SetConfig(AP23_CONFIG_SECTION, AP23_NEAR_IR_KEY, "1"), 1); }
  // Records, the stored time they give and their notes.
  struct StoredTimeCase {
    const char* records;
    uint32_t stored;                   // 0: undated
    const char* note;                  // or none
    const char* second_note = nullptr;  // or none
  };
  // Read as written, or as the library's callers read.
  void expect_stored_times(const std::vector<StoredTimeCase>& cases,
                           ap23_Reading reading = ap23_Reading::as_written) {
    for (const StoredTimeCase& each : cases) {
      SCOPED_TRACE(each.records);
      platform::call_report().start_call();
      const std::string file = jcamp(std::string(each.records) + "\r\n" + axis(2, 1, 2), "1 1 2\r\n");
      AP7_SPECTRUM* read = reading == ap23_Reading::as_written ? read_written(file) : read_text(file);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(packed(header(read).time), each.stored);
      EXPECT_EQ(platform::call_report().notes, notes_of(each.note, each.second_note));
    }
  }
  // The notes given, in order, leaving out those not given.
  static std::vector<std::string> notes_of(const char* note, const char* second_note) {
    std::vector<std::string> notes;
    for (const char* each : {note, second_note}) {
      if (each != nullptr) notes.emplace_back(each);
    }
    return notes;
  }
};

// The lines of a text, each without its CR LF; the text must end in one.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

// The header lines of a written file, from "##XUNITS" on.
std::vector<std::string> from_label(const std::string& text, const std::string& label) {
  std::vector<std::string> lines = lines_of(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(label, 0) == 0) return std::vector<std::string>(lines.begin() + i, lines.end());
  }
  return {};
}

// ---------------------------------------------------------------------------
// Format test, detection and title

struct FormatCase {
  const char* name;
  std::string content;
  uint32_t answer;
};

class JcampFormatTest : public Jcamp, public testing::WithParamInterface<FormatCase> {};

TEST_P(JcampFormatTest, WantsTheTitleThenTheVersionLabel) { EXPECT_EQ(format_test(GetParam().content), GetParam().answer); }

INSTANTIATE_TEST_SUITE_P(
    Files, JcampFormatTest,
    testing::Values(FormatCase{"title_then_version", "##TITLE=a\r\n##JCAMP-DX=5.01\r\n", 1},
                    FormatCase{"title_over_two_lines", "##TITLE=a\nb\n##JCAMP-DX=4.24\n", 1},
                    FormatCase{"labels_in_any_case_and_spacing", "## title = a\n##jcamp_dx=5\n", 1},
                    FormatCase{"version_first", "##JCAMP-DX=5.01\n##TITLE=a\n", 0},
                    FormatCase{"title_over_three_lines", "##TITLE=a\nb\nc\n##JCAMP-DX=5.01\n", 0},
                    FormatCase{"other_second_label", "##TITLE=a\n##DATA TYPE=IR\n", 0},
                    FormatCase{"first_line_too_long", "##TITLE=" + std::string(300, 'a') + "\n##JCAMP-DX=5\n", 0},
                    FormatCase{"one_line", "##TITLE=a\n", 0}, FormatCase{"empty", "", 0},
                    FormatCase{"pairs_file", "4000.0,0.5\n3998.0,0.6\n", 0}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The test reads no more of a line than shows it too long: a file of
// gigabytes without a line end (zeros never written, which the file system
// keeps sparse) is refused from its start.
TEST_F(Jcamp, AFirstLineOfGigabytesIsRefusedFromItsStart) {
  testsupport::write_file("j.jdx", "##TITLE=");
  if (truncate64(path("j.jdx").c_str(), off64_t{5} << 30) != 0)
    GTEST_SKIP() << "needs a file system of the test's home that holds files of 5 GB";
  AP21_SPECTRUM_FILE* spectrum_file = opened("j.jdx", AP20_MODE_READ, kJcamp);
  ASSERT_NE(spectrum_file, nullptr);
  EXPECT_EQ(send(AP21_FORMAT_TEST, format_of(spectrum_file)), 0u);
}

TEST_F(Jcamp, DetectionFindsTheClassAndTheTitleRunsOverTwoLines) {
  testsupport::write_file("j.jdx", "##TITLE=Indene\r\n sample 2\r\n##JCAMP-DX=5.01\r\n");
  AP21_SPECTRUM_FILE* spectrum_file = opened("j.jdx", AP20_MODE_READ, 0);
  ASSERT_NE(spectrum_file, nullptr);
  EXPECT_EQ(packed(format_of(spectrum_file)->class_id), kJcamp);
  char name[128] = {};
  EXPECT_EQ(send(AP_MSG_CLASS_NAME, spectrum_file, name), 1u);
  EXPECT_STREQ(name, "AP21_SPECTRUM_FILE : AP23_JCAMP_FILE");
  char title[256] = {};
  EXPECT_EQ(send(AP21_MSG_TITLE, spectrum_file, title), 1u);
  EXPECT_STREQ(title, "Indene sample 2");
  AP25_WHICHPARM which{0, 0};
  EXPECT_EQ(send(AP63_MSG_NO_EFFECT, format_of(spectrum_file), &which), 1u);
}

// ---------------------------------------------------------------------------
// The public test files

// A number of a record as the file writes it ("##NPOINTS=" and so on at the
// start of a line), read without the class.
// Blanks inside the number ("0. 4491087E+01") are the writer's and go.
std::string header_text(const std::string& text, const std::string& label) {
  const size_t at = text.find("\n" + label);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return "0";
  std::string value;
  for (size_t i = at + 1 + label.size(); i < text.size() && text[i] != '\r' && text[i] != '\n'; ++i) {
    if (text[i] != ' ') value += text[i];
  }
  return value;
}
double header_number(const std::string& text, const std::string& label) {
  return std::strtod(header_text(text, label).c_str(), nullptr);
}
// A unit in the last digit a number is written with (headers cut, not
// round, their first Y).
double last_digit(const std::string& number) {
  const size_t point = number.find('.');
  const size_t exponent = number.find_first_of("eE");
  const size_t mantissa_end = exponent == std::string::npos ? number.size() : exponent;
  const int decimals = point == std::string::npos || point > mantissa_end ? 0 : static_cast<int>(mantissa_end - point - 1);
  const int power = exponent == std::string::npos ? 0 : std::atoi(number.c_str() + exponent + 1);
  return std::pow(10.0, power - decimals);
}

std::string public_file(const std::string& name) {
  for (const std::string& folder : {std::string(GAML2KOV_TEST_DATA) + "/jcamp", std::string(GAML2KOV_JCAMP_SHARED)}) {
    if (std::filesystem::exists(folder + "/" + name)) return folder + "/" + name;
  }
  return std::string();
}

class PublicFiles : public Jcamp, public testing::WithParamInterface<const char*> {};

TEST_P(PublicFiles, ReadToTheValuesTheirHeaderGives) {
  const std::string source = public_file(GetParam());
  if (source.empty())
    GTEST_SKIP() << GetParam() << " is not here: the larger public JCAMP-DX files go in " << GAML2KOV_JCAMP_SHARED;
  const std::string text = testsupport::read_file(source);
  const double first_x = header_number(text, "##FIRSTX=");
  const double last_x = header_number(text, "##LASTX=");
  const auto points = static_cast<uint32_t>(header_number(text, "##NPOINTS="));
  const std::string first_y_text = header_text(text, "##FIRSTY=");
  // This file's header gives 0; its table opens with A058, 1058 steps of its Y factor.
  const double first_y = std::string(GetParam()) == "isopropanol_ASDF.jdx" ? 1058 * header_number(text, "##YFACTOR=")
                                                                            : std::strtod(first_y_text.c_str(), nullptr);
  const double factor = std::fabs(header_number(text, "##YFACTOR="));
  uint32_t error = 0;
  AP7_SPECTRUM* spectrum = read_text(text, &error);
  ASSERT_NE(spectrum, nullptr) << "file error " << error;
  EXPECT_NE(error, static_cast<uint32_t>(AP23_ERROR_POINT_COUNT));
  EXPECT_EQ(packed(header(spectrum).points), points);
  EXPECT_FLOAT_EQ(header(spectrum).first_x, std::min(first_x, last_x));
  EXPECT_FLOAT_EQ(header(spectrum).last_x, std::max(first_x, last_x));
  const std::vector<float> y = values(spectrum);
  ASSERT_EQ(y.size(), points);
  const float read_first_y = first_x <= last_x ? y.front() : y.back();
  EXPECT_NEAR(read_first_y, first_y, factor * 1.0001 + last_digit(first_y_text) + std::fabs(first_y) * 1e-6);
  for (float value : y) EXPECT_TRUE(std::isfinite(value));
  EXPECT_NE(ap7b_TestHistoryFlag(reinterpret_cast<AP_OBJECT*>(spectrum), AP41_HISTORY_FROM_JCAMP), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PublicFiles,
    testing::Values("xyinc1.jdx", "fixinc2.jdx", "dupinc2.jdx", "pacdec1.jdx", "neo-pentane.jdx",
                    "isopropanol_ASDF.jdx", "difdup_example.jdx", "noencoding_example.jdx",
                    "scientific_notation_example.jdx", "IMSDEMO.DX", "IMS_TEST1.DX", "sqzdupd1.jdx",
                    "sulphur hexafluoride.jdx", "acetone.jdx", "1,1,1-trichloroethane.jdx", "1,1-dichloroethene.jdx",
                    "1,2-dimethylbenzene.jdx", "1,3-butadiene.jdx", "1,3-dimethylbenzene.jdx", "1-butanol.jdx",
                    "2-butanone.jdx", "acetonitrile.jdx", "carbon tetrafluoride.jdx", "chloroform.jdx",
                    "dichlorodifluoromethane.jdx", "ethyl acetate.jdx", "ethylene oxide.jdx",
                    "isopropyl alcohol.jdx", "methyl bromide.jdx", "vinyl acetate.jdx"),
    [](const testing::TestParamInfo<const char*>& info) {
      std::string name;
      for (const char* c = info.param; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(Jcamp, CompressedAndPlainFilesOfOneSpectrumReadAlike) {
  AP7_SPECTRUM* compressed = read_text(testsupport::read_file(public_file("difdup_example.jdx")));
  AP7_SPECTRUM* plain = read_text(testsupport::read_file(public_file("noencoding_example.jdx")));
  ASSERT_NE(compressed, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(values(compressed), values(plain));
}

// ---------------------------------------------------------------------------
// Digit forms of the table

struct FormCase {
  const char* name;
  std::string table;
  std::vector<float> values;
};

class TableForms : public Jcamp, public testing::WithParamInterface<FormCase> {};

TEST_P(TableForms, DecodeAsTheStandardDefines) {
  const FormCase& form = GetParam();
  const std::vector<float> y =
      read_values(jcamp(axis(static_cast<int>(form.values.size()), 100, 100 + form.values.size() - 1), form.table));
  ASSERT_EQ(y.size(), form.values.size());
  for (size_t i = 0; i < y.size(); ++i) {
    if (std::isnan(form.values[i])) {
      EXPECT_TRUE(std::isnan(y[i])) << i;
    } else {
      EXPECT_FLOAT_EQ(y[i], form.values[i]) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TableForms,
    testing::Values(
        FormCase{"affn", "100 1 2 3\r\n103 4 5\r\n", {1, 2, 3, 4, 5}},
        FormCase{"affn_decimals_and_exponents", "100 1.0E-03 2.5e+2 -0.5\r\n", {0.001f, 250, -0.5f}},
        FormCase{"pac", "100+12-3+45\r\n103-6 7\r\n", {12, -3, 45, -6, 7}},
        FormCase{"sqz", "100A2b3@I\r\n", {12, -23, 0, 9}},
        FormCase{"dif_with_y_check", "100A0JJ\r\n102A2J\r\n", {10, 11, 12, 13}},
        FormCase{"dup_of_value", "100A0T@U\r\n", {10, 10, 0, 0, 0}},
        FormCase{"dup_of_difference", "100A0JU\r\n103A3\r\n", {10, 11, 12, 13}},
        FormCase{"y_check_then_dup", "100A0J\r\n102A1T%\r\n", {10, 11, 11, 11}},
        FormCase{"multi_digit_dup", "100A5S1\r\n", {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}},
        FormCase{"multi_digit_dif", "100@J5K\r\n102A7\r\n", {0, 15, 17}},
        FormCase{"dup_of_difference_with_digits", "100@JS1\r\n111A1\r\n", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        FormCase{"missing_values", "100 1 ? 3\r\n103 ?T\r\n", {1, kNaN, 3, kNaN, kNaN}},
        FormCase{"comments_and_blank_lines", "$$ checkpoint\r\n100 1 2 $$ note\r\n\r\n102 3\r\n", {1, 2, 3}},
        FormCase{"descending_abscissa_ignored", "0 1 2\r\n-5 3\r\n", {1, 2, 3}}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST_F(Jcamp, ValuesAreScaledByTheYFactorAndStoredFromTheSmallerX) {
  AP7_SPECTRUM* read = read_text(jcamp("##YFACTOR=1.0E-03\r\n" + axis(3, 4000, 3998), "4000 1000 2000 3000\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_FLOAT_EQ(header(read).first_x, 3998.0f);
  EXPECT_FLOAT_EQ(header(read).last_x, 4000.0f);
  EXPECT_EQ(values(read), (std::vector<float>{3.0f, 2.0f, 1.0f}));
}

TEST_F(Jcamp, NumbersReadWithAPointWhateverTheDecimalCharacter) {
  GUX_SetInternationalChar(',', GUX_DECIMAL);
  AP7_SPECTRUM* read = read_text(jcamp("##YFACTOR=0.5\r\n" + axis(2, 400.5, 401.5), "400.5 1.5 3\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_FLOAT_EQ(header(read).first_x, 400.5f);
  EXPECT_EQ(values(read), (std::vector<float>{0.75f, 1.5f}));
}

// The library's callers get each value cut to 32 bits before ##YFACTOR
// multiplies it, as the library has always stored them.
TEST_F(Jcamp, ValuesAreCutToThirtyTwoBitsBeforeTheYFactorMultipliesThem) {
  std::vector<float> expected;
  for (const double written : {0.16081, 0.33, 0.987654})
    expected.push_back(static_cast<float>(static_cast<float>(written) * 10.0));
  EXPECT_NE(expected.front(), static_cast<float>(0.16081 * 10.0)) << "a value the order changes";
  EXPECT_EQ(read_values(jcamp("##YFACTOR=10\r\n" + axis(3, 100, 102), "100 0.16081 0.33 0.987654\r\n")), expected);
}

// ---------------------------------------------------------------------------
// Tables and headers that are refused, not misread

// A file of peaks, as programs write them beside or in place of a spectrum.
const std::string kPeaks = "##TITLE=peaks\r\n##JCAMP-DX=5.01\r\n##PEAK TABLE=(XY..XY)\r\n400,1\r\n##END=\r\n";

// A file of n-tuples: an infrared spectrum as a page of ##DATA TABLE.
const std::string kNtuples =
    "##TITLE=pages\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=INFRARED SPECTRUM\r\n##NTUPLES=INFRARED SPECTRUM\r\n"
    "##VAR_NAME=WAVENUMBERS, ABSORBANCE\r\n##SYMBOL=X, Y\r\n##VAR_DIM=3, 3\r\n##UNITS=1/CM, ABSORBANCE\r\n"
    "##FIRST=400, 0.1\r\n##LAST=402, 0.3\r\n##FACTOR=1, 0.001\r\n##PAGE=1\r\n"
    "##DATA TABLE=(X++(Y..Y)), XYDATA\r\n400 100 200 300\r\n##END NTUPLES=INFRARED SPECTRUM\r\n##END=\r\n";

// A link file of the blocks, each from its title to its end record.
std::string link(const std::string& blocks) {
  return "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=2\r\n" + blocks + "##END=\r\n";
}

struct RefusedCase {
  const char* name;
  std::string content;
  std::string found;  // what the reader says it found, by line and label
};

class RefusedFiles : public Jcamp, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, GiveNoSpectrumAndSayWhy) {
  uint32_t error = 0;
  platform::call_report().start_call();
  EXPECT_EQ(read_text(GetParam().content, &error), nullptr);
  EXPECT_NE(error, 0u);
  EXPECT_EQ(platform::call_report().failure, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFiles,
    testing::Values(RefusedCase{"more_values_than_npoints", jcamp(axis(3, 1, 3), "1 1 2 3 4\r\n"),
                    "the table at line 6 holds more values than its ##NPOINTS, 3"},
                    RefusedCase{"dup_beyond_npoints", jcamp(axis(3, 1, 3), "1 A0s99999999999\r\n"),
                    "the table at line 6 holds more values than its ##NPOINTS, 3"},
                    RefusedCase{"first_and_last_x_equal", jcamp(axis(2, 5, 5), "5 1 2\r\n"),
                    "its ##FIRSTX, ##LASTX and ##NPOINTS before the table at line 6 give no X axis of 2 points"},
                    RefusedCase{"first_and_last_x_zero", jcamp(axis(2, 0, 0), "0 1 2\r\n"),
                    "its ##FIRSTX and ##LASTX are both 0, or not given, before the table at line 6"},
                    RefusedCase{"no_npoints", jcamp("##FIRSTX=1\r\n##LASTX=2\r\n", "1 1 2\r\n"),
                    "its ##NPOINTS before the table at line 5 is missing or 0"},
                    RefusedCase{"y_check_differs", jcamp(axis(3, 1, 3), "1 A0J\r\n2 A2J\r\n"),
                    "line 8, in the table at line 6, holds \"2 A2J\": its first value, 12, checks the last of the "
                    "line before, 11, and differs from it"},
                    RefusedCase{"y_check_told_apart", jcamp(axis(3, 1, 3), "1 1234567J\r\n2 1234569J\r\n"),
                    "line 8, in the table at line 6, holds \"2 1234569J\": its first value, 1234569, checks the last of "
                    "the line before, 1234568, and differs from it"},
                    RefusedCase{"difference_first", jcamp(axis(2, 1, 2), "1 J0J\r\n"),
                    "line 7, in the table at line 6, holds \"1 J0J\": a difference (DIF) at its character 3 follows "
                    "no value"},
                    RefusedCase{"difference_after_missing", jcamp(axis(2, 1, 2), "1 ?J\r\n"),
                    "line 7, in the table at line 6, holds \"1 ?J\": a difference (DIF) at its character 4 follows "
                    "no value"},
                    RefusedCase{"dup_first", jcamp(axis(2, 1, 2), "1 T\r\n"),
                    "line 7, in the table at line 6, holds \"1 T\": a repeat count (DUP) has no value before it to "
                    "repeat"},
                    RefusedCase{"dup_of_zero", jcamp(axis(2, 1, 2), "1 1 S0\r\n"),
                    "the table at line 6 holds more values than its ##NPOINTS, 2"},
                    RefusedCase{"word_in_table", jcamp(axis(2, 1, 2), "1 1 two\r\n"),
                    "line 7, in the table at line 6, holds \"1 1 two\": \"t\" at its character 5 starts no value of "
                    "the table's forms"},
                    RefusedCase{"table_meets_another_label", "##TITLE=t\r\n##NPOINTS=2\r\n##FIRSTX=1\r\n##LASTX=2\r\n"
                                                             "##XYDATA=(X++(Y..Y))\r\n1 1 2\r\n##PEAK TABLE=(XY..XY)\r\n",
                    "the table at line 5 meets ##PEAK TABLE at line 7, where ##END was due"},
                    RefusedCase{"table_without_end", "##TITLE=t\r\n##NPOINTS=2\r\n##FIRSTX=1\r\n##LASTX=2\r\n"
                                                     "##XYDATA=(X++(Y..Y))\r\n1 1 2\r\n",
                    "it ends at line 6, within the table at line 5, without ##END"},
                    RefusedCase{"no_table", "##TITLE=t\r\n##NPOINTS=2\r\n##FIRSTX=1\r\n##LASTX=2\r\n##END=\r\n",
                    "its block ends at line 5 without a data table (##XYDATA or ##XYPOINTS)"},
                    RefusedCase{"infinite_x", jcamp(axis(2, 1, 1e300), "1 1 2\r\n"),
                    "its ##FIRSTX, ##LASTX and ##NPOINTS before the table at line 6 give no X axis of 2 points"},
                    RefusedCase{"value_beyond_a_float", jcamp(axis(2, 1, 2), "1 1 1E+39\r\n"),
                    "line 7, in the table at line 6, holds \"1 1 1E+39\": a value lies beyond the 32-bit numbers a "
                    "spectrum holds"},
                    RefusedCase{"factor_beyond_a_float", jcamp("##YFACTOR=1E+30\r\n" + axis(2, 1, 2), "1 1 1E+9\r\n"),
                    "a value of the table at line 7 times its ##YFACTOR lies beyond the 32-bit numbers a spectrum "
                    "holds"},
                    RefusedCase{"peak_table", kPeaks, "it holds a peak table (##PEAK TABLE, line 3), a list of peaks, "
                                                      "not a spectrum"},
                    RefusedCase{"ntuples", kNtuples, "it holds an ##NTUPLES table (line 4), a form of JCAMP-DX the "
                                                     "library does not read"},
                    RefusedCase{"lines_fit_neither_count", jcamp(axis(20, 400, 4000), "400 0 1\r\n1500 2 3\r\n"),
                    "the table at line 6 holds 4 values, and its ##NPOINTS says 20, and the X its lines give fit "
                    "neither count"},
                    RefusedCase{"link_of_peaks", link(kPeaks + kPeaks), "it links peak tables (the first at line 7), "
                                                                        "lists of peaks, and no spectrum"},
                    RefusedCase{"link_of_a_broken_block",
                                link(jcamp(axis(2, 1, 2), "1 1 2\r\n") + jcamp(axis(2, 1, 2), "1 1 x\r\n")),
                                "block 2 (line 13): line 19, in the table at line 18, holds \"1 1 x\": \"x\" at its character 5 "
                                "starts no value of the table's forms"},
                    RefusedCase{"link_with_a_stray_label", link(jcamp(axis(2, 1, 2), "1 1 2\r\n") + "##ORIGIN=x\r\n"),
                                "line 13 holds ##ORIGIN where the next block's ##TITLE or the link's ##END was due"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Labelled numbers, read as written: each whole, or the file refused

// A file of the records over the table "400 1 2", whose first record is
// line 3.
std::string numbered(const std::string& records) { return jcamp(records, "400 1 2\r\n"); }
const std::string kTwoPoints = "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2\r\n";

struct NumberCase {
  const char* name;
  std::string records;
  std::vector<float> values;  // as stored, read as written; none where refused
  float first_x;
  std::string refusal;   // read as written; empty where it is read
  std::string note{};    // the one note of a file read; none where empty
  std::string table = "400 1 2\r\n";
};

class WrittenNumbers : public Jcamp, public testing::WithParamInterface<NumberCase> {};

TEST_P(WrittenNumbers, AreReadWholeOrTheFileIsRefusedNamingThem) {
  const NumberCase& each = GetParam();
  platform::call_report().start_call();
  AP7_SPECTRUM* read = read_written(jcamp(each.records, each.table));
  EXPECT_EQ(platform::call_report().failure, each.refusal);
  if (!each.refusal.empty()) {
    EXPECT_EQ(read, nullptr);
    return;
  }
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(values(read), each.values);
  EXPECT_EQ(packed(header(read).first_x), each.first_x);
  EXPECT_EQ(platform::call_report().notes,
            each.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{each.note});
}

// What a number's words say after its label, text and line.
const std::string kNoNumber = " is not one number, written as 1.5 or 1.5E+02";
const std::string kNoCount = " is not a whole number";
const std::string kBeyondCount = " lies outside the whole numbers it is kept in, 0 to 4294967295";
const std::string kBeyondDouble =
    " lies outside the 64-bit numbers it is kept in, 2.2E-308 to 1.8E+308 either side of 0, or 0";
const std::string kBeyondFloat =
    " lies outside the 32-bit numbers it is kept in, 1.2E-38 to 3.4E+38 either side of 0, or 0";
// X limits written to a thousandth, which a ##DELTAX is checked against.
const std::string kTwoPointsToThousandths = "##FIRSTX=400.000\r\n##LASTX=401.000\r\n##NPOINTS=2\r\n";
// What a ##DELTAX or ##FIRSTY that is no number only restates.
const std::string kStepUnchecked = "; it only restates the step ##FIRSTX, ##LASTX and ##NPOINTS give, which is kept unchecked";
const std::string kFirstYUnchecked = "; it only restates the table's first value times ##YFACTOR, which is kept unchecked";
// What a record stated twice, otherwise, that decides the table's values
// is refused for.
const std::string kStatedTwice = ", the same record stated before, and which of the two the table follows cannot be told";
// What a value nearer 0 than a float keeps whole becomes.
const std::string kNearerZero = " nearer 0 than a spectrum's 32-bit numbers keep whole (1.2E-38): ";

INSTANTIATE_TEST_SUITE_P(
    Records, WrittenNumbers,
    testing::Values(
        // Forms the standard writes: a '+', an exponent, blanks, a comment.
        NumberCase{"plus_and_exponent", "##YFACTOR=+1.5E+02\r\n" + kTwoPoints, {150, 300}, 400, ""},
        NumberCase{"blanks_around", "##YFACTOR=  0.5  \r\n##FIRSTX= 400 \r\n##LASTX=401\r\n##NPOINTS= 2 \r\n",
                   {0.5f, 1}, 400, ""},
        NumberCase{"comment_after", "##YFACTOR=2 $$ scaled\r\n" + kTwoPoints, {2, 4}, 400, ""},
        NumberCase{"point_first_and_minus", "##YFACTOR=-.5\r\n" + kTwoPoints, {-0.5f, -1}, 400, ""},
        NumberCase{"lower_case_exponent", "##FIRSTX=4.005e2\r\n##LASTX=401.5\r\n##NPOINTS=+2\r\n", {1, 2}, 400.5f, ""},
        // A decimal comma, hexadecimal, two numbers, words, nothing.
        NumberCase{"decimal_comma", "##YFACTOR=1,5\r\n" + kTwoPoints, {}, 0, "its ##YFACTOR=1,5 at line 3" + kNoNumber},
        NumberCase{"hexadecimal", "##YFACTOR=0x10\r\n" + kTwoPoints, {}, 0, "its ##YFACTOR=0x10 at line 3" + kNoNumber},
        NumberCase{"two_numbers", "##YFACTOR=2 3\r\n" + kTwoPoints, {}, 0, "its ##YFACTOR=2 3 at line 3" + kNoNumber},
        NumberCase{"infinity_in_words", "##YFACTOR=inf\r\n" + kTwoPoints, {}, 0, "its ##YFACTOR=inf at line 3" + kNoNumber},
        NumberCase{"not_a_number_in_words", "##YFACTOR=-nan\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR=-nan at line 3" + kNoNumber},
        NumberCase{"two_signs", "##YFACTOR=+-1\r\n" + kTwoPoints, {}, 0, "its ##YFACTOR=+-1 at line 3" + kNoNumber},
        NumberCase{"exponent_without_digits", "##YFACTOR=1E\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR=1E at line 3" + kNoNumber},
        NumberCase{"empty", "##YFACTOR=\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR at line 3 is empty, where a number is due"},
        NumberCase{"comment_alone", "##YFACTOR= $$ none\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR at line 3 is empty, where a number is due"},
        NumberCase{"first_x_decimal_comma", "##FIRSTX=400,5\r\n##LASTX=401.5\r\n##NPOINTS=2\r\n", {}, 0,
                   "its ##FIRSTX=400,5 at line 3" + kNoNumber},
        NumberCase{"label_as_written", "##Y_FACTOR=1;5\r\n" + kTwoPoints, {}, 0,
                   "its ##Y_FACTOR=1;5 at line 3" + kNoNumber},
        NumberCase{"long_text_cut", "##LASTX=401" + std::string(50, '0') + "x\r\n##FIRSTX=400\r\n##NPOINTS=2\r\n", {},
                   0, "its ##LASTX=401" + std::string(37, '0') + "... at line 3" + kNoNumber},
        NumberCase{"long_text_cut_before_a_letter", "##LASTX=401" + std::string(36, '0') + "\xC3\xA9x\r\n##FIRSTX=400\r\n##NPOINTS=2\r\n",
                   {}, 0, "its ##LASTX=401" + std::string(36, '0') + "... at line 3" + kNoNumber},
        NumberCase{"the_first_refusal_stands", "##XFACTOR=a\r\n##YFACTOR=b\r\n" + kTwoPoints, {}, 0,
                   "its ##XFACTOR=a at line 3" + kNoNumber},
        // Beyond the number it is kept in, above or below.
        NumberCase{"overflow", "##YFACTOR=1E400\r\n" + kTwoPoints, {}, 0, "its ##YFACTOR=1E400 at line 3" + kBeyondDouble},
        NumberCase{"underflow", "##YFACTOR=1E-400\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR=1E-400 at line 3" + kBeyondDouble},
        NumberCase{"denormal_double", "##YFACTOR=4.9E-324\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR=4.9E-324 at line 3" + kBeyondDouble},
        NumberCase{"underflow_written_long",
                   "##XFACTOR=0." + std::string(400, '0') + "1\r\n" + kTwoPoints, {}, 0,
                   "its ##XFACTOR=0." + std::string(38, '0') + "... at line 3" + kBeyondDouble},
        NumberCase{"first_x_beyond_a_float", "##FIRSTX=-3.5E+38\r\n##LASTX=401\r\n##NPOINTS=2\r\n", {}, 0,
                   "its ##FIRSTX=-3.5E+38 at line 3" + kBeyondFloat},
        NumberCase{"last_x_denormal_float", "##FIRSTX=400\r\n##LASTX=1E-39\r\n##NPOINTS=2\r\n", {}, 0,
                   "its ##LASTX=1E-39 at line 4" + kBeyondFloat},
        // Counts and other numbers the reader uses.
        // A count is a number whose value is whole, however it is written.
        NumberCase{"points_with_a_point", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2.0\r\n", {1, 2}, 400, ""},
        NumberCase{"points_with_a_point_last", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2.\r\n", {1, 2}, 400, ""},
        NumberCase{"points_with_zeros", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2.000000000\r\n", {1, 2}, 400, ""},
        NumberCase{"points_with_an_exponent", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=0.2E+01\r\n", {1, 2}, 400, ""},
        NumberCase{"points_with_a_fraction", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2.5\r\n", {}, 0,
                   "its ##NPOINTS=2.5 at line 5" + kNoCount},
        NumberCase{"points_in_words", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=two\r\n", {}, 0,
                   "its ##NPOINTS=two at line 5" + kNoCount},
        NumberCase{"points_negative", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=-2\r\n", {}, 0,
                   "its ##NPOINTS=-2 at line 5" + kBeyondCount},
        NumberCase{"points_past_32_bits", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=4294967298\r\n", {}, 0,
                   "its ##NPOINTS=4294967298 at line 5" + kBeyondCount},
        // A factor of 0 leaves the table no values.
        NumberCase{"x_factor_zero", "##XFACTOR=0\r\n" + kTwoPoints, {}, 0,
                   "its ##XFACTOR=0 at line 3 is 0, which would put every X of the table at 0"},
        NumberCase{"zero_stated", "##YFACTOR=0.0E+00\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR=0.0E+00 at line 3 is 0, which would put every Y of the table at 0"},
        NumberCase{"y_factor_minus_zero", "##YFACTOR=-0\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR=-0 at line 3 is 0, which would put every Y of the table at 0"},
        NumberCase{"alias_decimal_comma", "##ALIAS=1/2,5\r\n" + kTwoPoints, {}, 0, "its ##ALIAS=1/2,5 at line 3" + kNoNumber},
        NumberCase{"alias_without_ratio", "##ALIAS=2\r\n" + kTwoPoints, {}, 0,
                   "its ##ALIAS=2 at line 3 is not a ratio written as 1/2"},
        // ##DELTAX restates the step of FIRSTX, LASTX and NPOINTS, here 1:
        // it agrees within a unit of its last digit and of theirs over the
        // step count (0.0001 + 0.002), else a note; the step is kept.
        NumberCase{"step_restated", "##DELTAX=1.0004\r\n" + kTwoPointsToThousandths, {1, 2}, 400, ""},
        NumberCase{"step_restated_to_its_digit", "##DELTAX=1\r\n##FIRSTX=400.000\r\n##LASTX=401.700\r\n##NPOINTS=2\r\n",
                   {1, 2}, 400, ""},
        NumberCase{"step_disagrees", "##DELTAX=1.005\r\n" + kTwoPointsToThousandths, {1, 2}, 400, "",
                   "its ##DELTAX=1.005 at line 3 says a step of 1.005, where its ##FIRSTX, ##LASTX and ##NPOINTS give "
                   "1: the X are kept at the step they give"},
        NumberCase{"step_of_the_other_sign", "##FIRSTX=401.000\r\n##LASTX=400.000\r\n##NPOINTS=2\r\n##DELTAX=1.000\r\n",
                   {2, 1}, 400, "",
                   "its ##DELTAX=1.000 at line 6 says a step of 1.000, where its ##FIRSTX, ##LASTX and ##NPOINTS give "
                   "-1: the X are kept at the step they give"},
        // The step they give to the digits that tell it from the one stated.
        NumberCase{"step_told_apart", "##FIRSTX=1.00000000\r\n##LASTX=0.22935408\r\n##NPOINTS=2\r\n##DELTAX=-0.77064598\r\n",
                   {2, 1}, 0.22935408f, "",
                   "its ##DELTAX=-0.77064598 at line 6 says a step of -0.77064598, where its ##FIRSTX, ##LASTX and "
                   "##NPOINTS give -0.7706459: the X are kept at the step they give",
                   "1 1 2\r\n"},
        NumberCase{"step_decimal_comma", "##DELTAX=1,0\r\n" + kTwoPoints, {1, 2}, 400, "",
                   "its ##DELTAX=1,0 at line 3" + kNoNumber + kStepUnchecked},
        NumberCase{"step_empty", "##DELTAX=\r\n" + kTwoPoints, {1, 2}, 400, "",
                   "its ##DELTAX at line 3 is empty, where a number is due" + kStepUnchecked},
        // ##FIRSTY restates the first value times YFACTOR: it agrees within
        // a step of YFACTOR and a unit of its own last digit.
        NumberCase{"first_y_restated", "##YFACTOR=0.01\r\n##FIRSTY=0.0195\r\n" + kTwoPoints, {0.01f, 0.02f}, 400, ""},
        NumberCase{"first_y_disagrees", "##YFACTOR=0.01\r\n##FIRSTY=0.05\r\n" + kTwoPoints, {0.01f, 0.02f}, 400,
                   "", "its ##FIRSTY=0.05 at line 4 says the first Y is 0.05, where the table at line 8 gives 0.01: the "
                       "table's values are kept"},
        NumberCase{"first_y_of_a_falling_axis", "##FIRSTX=401\r\n##LASTX=400\r\n##NPOINTS=2\r\n##FIRSTY=7\r\n",
                   {2, 1}, 400, "",
                   "its ##FIRSTY=7 at line 6 says the first Y is 7, where the table at line 7 gives 1: the table's "
                   "values are kept"},
        NumberCase{"first_y_told_apart", "##FIRSTY=1234570\r\n" + kTwoPoints, {1234567, 2}, 400, "",
                   "its ##FIRSTY=1234570 at line 3 says the first Y is 1234570, where the table at line 7 gives 1234567: "
                   "the table's values are kept",
                   "400 1234567 2\r\n"},
        NumberCase{"first_y_blank_inside", "##FIRSTY=0. 4491087E+01\r\n" + kTwoPoints, {1, 2}, 400, "",
                   "its ##FIRSTY=0. 4491087E+01 at line 3" + kNoNumber + kFirstYUnchecked},
        NumberCase{"first_y_beyond_a_double", "##FIRSTY=1E400\r\n" + kTwoPoints, {1, 2}, 400, "",
                   "its ##FIRSTY=1E400 at line 3" + kBeyondDouble + kFirstYUnchecked},
        // A 0 to an exponent past any long is still 0 to its last digit.
        NumberCase{"first_y_zero_to_a_vast_exponent", "##FIRSTY=0.0E-99999999999\r\n" + kTwoPoints, {7, 8}, 400, "",
                   "its ##FIRSTY=0.0E-99999999999 at line 3 says the first Y is 0.0E-99999999999, where the table at "
                   "line 7 gives 7: the table's values are kept",
                   "400 7 8\r\n"},
        // Values that YFACTOR, or their own exponent, takes nearer 0 than a
        // float's smallest normal number, 1.17549435E-38: kept as the float
        // nearest them, 0 or one of fewer digits, with a note.
        NumberCase{"factor_takes_values_to_0", "##YFACTOR=1E-50\r\n" + kTwoPoints, {0, 0}, 400, "",
                   "the table at line 7 holds 2 values (the first at line 8) that, times ##YFACTOR, are" + kNearerZero +
                       "each is kept as 0 or with fewer digits"},
        NumberCase{"factor_takes_values_below_normal", "##YFACTOR=1E-40\r\n" + kTwoPoints,
                   {static_cast<float>(1e-40), static_cast<float>(2e-40)}, 400, "",
                   "the table at line 7 holds 2 values (the first at line 8) that, times ##YFACTOR, are" + kNearerZero +
                       "each is kept as 0 or with fewer digits"},
        NumberCase{"factor_keeps_values_normal", "##YFACTOR=1.2E-38\r\n" + kTwoPoints,
                   {static_cast<float>(1.2e-38), static_cast<float>(2.4e-38)}, 400, ""},
        NumberCase{"value_written_below_a_float", "##FIRSTX=400\r\n##LASTX=403\r\n##NPOINTS=4\r\n",
                   {1, 2, 0, 0}, 400, "",
                   "the table at line 6 holds 1 value (at line 8) that, times ##YFACTOR, is" + kNearerZero +
                       "it is kept as 0 or with fewer digits",
                   "400 1 2\r\n402 1E-50 0\r\n"},
        // A record stated twice, otherwise: refused where the two disagree on
        // what the table's values are, said where the last only restates
        // them; alike (the same number or unit, however written), unsaid.
        NumberCase{"factor_stated_twice", "##YFACTOR=2\r\n##YFACTOR=1\r\n" + kTwoPoints, {}, 0,
                   "its ##YFACTOR=1 at line 4 differs from its ##YFACTOR=2 at line 3" + kStatedTwice},
        NumberCase{"points_stated_twice", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2\r\n##NPOINTS=3\r\n", {}, 0,
                   "its ##NPOINTS=3 at line 6 differs from its ##NPOINTS=2 at line 5" + kStatedTwice},
        NumberCase{"last_x_stated_twice", "##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2\r\n##LAST X=402\r\n", {}, 0,
                   "its ##LAST X=402 at line 6 differs from its ##LASTX=401 at line 4" + kStatedTwice},
        NumberCase{"units_stated_twice", "##XUNITS=1/CM\r\n##XUNITS=NANOMETERS\r\n" + kTwoPoints, {}, 0,
                   "its ##XUNITS=NANOMETERS at line 4 differs from its ##XUNITS=1/CM at line 3" + kStatedTwice},
        NumberCase{"step_stated_twice", "##DELTAX=1\r\n##DELTAX=1.0004\r\n" + kTwoPoints, {1, 2}, 400, "",
                   "its ##DELTAX=1.0004 at line 4 differs from its ##DELTAX=1 at line 3, the same record stated "
                   "before, and is read in its place"},
        NumberCase{"stated_twice_alike",
                   "##XUNITS=1/CM\r\n##XUNITS=cm-1\r\n##YFACTOR=1\r\n##YFACTOR=1.0\r\n##DELTAX=1\r\n##DELTAX=1E0\r\n" +
                       kTwoPoints + "##NPOINTS=2.\r\n",
                   {1, 2}, 400, ""},
        // Each line's X, times ##XFACTOR, is the one the step gives its first
        // value, or the value before it, as some writers give it, to half a
        // step or a unit of its last digit and half a unit of the limits'.
        NumberCase{"line_x_off_the_step", kTwoPoints, {}, 0,
                   "line 8, in the table at line 6, holds \"999 2\": its X, 999, is neither 401, the X that ##FIRSTX, "
                   "##LASTX and ##NPOINTS give its first value, nor 400, that of the value before it",
                   "", "400 1\r\n999 2\r\n"},
        NumberCase{"first_line_x_off_the_step", kTwoPoints, {}, 0,
                   "line 7, in the table at line 6, holds \"402 1 2\": its X, 402, is not 400, the X that ##FIRSTX, "
                   "##LASTX and ##NPOINTS give its first value",
                   "", "402 1 2\r\n"},
        NumberCase{"line_x_of_the_value_before", "##FIRSTX=400.0\r\n##LASTX=403.0\r\n##NPOINTS=4\r\n", {1, 2, 3, 4},
                   400, "", "", "400.0 1 2\r\n401.0 3 4\r\n"},
        NumberCase{"line_x_written_rounded", "##FIRSTX=400.4\r\n##LASTX=400.6\r\n##NPOINTS=3\r\n", {1, 2, 3}, 400.4f,
                   "", "", "400 1\r\n401 2 3\r\n"},
        NumberCase{"line_x_in_x_factor_units", "##XFACTOR=0.1\r\n" + kTwoPoints, {1, 2}, 400, "", "",
                   "4000 1\r\n4010 2\r\n"},
        NumberCase{"line_x_off_in_x_factor_units", "##XFACTOR=0.1\r\n" + kTwoPoints, {}, 0,
                   "line 9, in the table at line 7, holds \"9990 2\": its X, 9990, is neither 4010, the X that "
                   "##FIRSTX, ##LASTX and ##NPOINTS give its first value, nor 4000, that of the value before it, each "
                   "over ##XFACTOR",
                   "", "4000 1\r\n9990 2\r\n"},
        // Lines whose X all lie the same way off, as an NMR program writes
        // its own axis beside the header's, are read at the header's X; a
        // line off that way too is refused, the first off the step named.
        NumberCase{"every_line_x_shifted_alike", "##FIRSTX=400\r\n##LASTX=403\r\n##NPOINTS=4\r\n", {1, 2, 3, 4}, 400,
                   "",
                   "the lines of the table at line 6 give their X shifted alike by 100 from those ##FIRSTX, ##LASTX "
                   "and ##NPOINTS give, which are kept",
                   "500 1 2\r\n502 3 4\r\n"},
        NumberCase{"lines_x_shifted_unalike", "##FIRSTX=400\r\n##LASTX=403\r\n##NPOINTS=4\r\n", {}, 0,
                   "line 7, in the table at line 6, holds \"500 1 2\": its X, 500, is not 400, the X that ##FIRSTX, "
                   "##LASTX and ##NPOINTS give its first value",
                   "", "500 1 2\r\n602 3 4\r\n"},
        NumberCase{"first_line_x_off_the_rest_on_the_step", "##FIRSTX=400\r\n##LASTX=403\r\n##NPOINTS=4\r\n", {}, 0,
                   "line 7, in the table at line 6, holds \"999 1 2\": its X, 999, is not 400, the X that ##FIRSTX, "
                   "##LASTX and ##NPOINTS give its first value",
                   "", "999 1 2\r\n402 3 4\r\n"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The library's callers read the number a value starts with, as the
// library always has: these files are read, each as its leading number
// gives.
TEST_F(Jcamp, TheLibrarysCallersReadTheNumberAValueStartsWith) {
  const struct {
    std::string records;
    std::vector<float> values;
    float first_x;
  } cases[] = {
      {"##YFACTOR=1,5\r\n" + kTwoPoints, {1, 2}, 400},
      {"##YFACTOR=0x10\r\n" + kTwoPoints, {0, 0}, 400},
      {"##YFACTOR=2 3\r\n" + kTwoPoints, {2, 4}, 400},
      {"##YFACTOR=1E400\r\n" + kTwoPoints, {1, 2}, 400},
      {"##YFACTOR=1E-400\r\n" + kTwoPoints, {1, 2}, 400},
      {"##FIRSTX=400,5\r\n##LASTX=401.5\r\n##NPOINTS=2\r\n", {1, 2}, 400},
      {"##FIRSTX=400\r\n##LASTX=401\r\n##NPOINTS=2.7\r\n", {1, 2}, 400},
      {"##DELTAX=1,0\r\n##FIRSTY=x\r\n" + kTwoPoints, {1, 2}, 400},
      {"##YFACTOR=1E-50\r\n" + kTwoPoints, {0, 0}, 400},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.records);
    platform::call_report().start_call();
    AP7_SPECTRUM* read = read_text(numbered(each.records));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(values(read), each.values);
    EXPECT_EQ(packed(header(read).first_x), each.first_x);
    EXPECT_EQ(platform::call_report().notes, std::vector<std::string>{});
  }
}

// An (X++(Y..Y)) table read as written needs its ##FIRSTX and ##LASTX: the
// lines' X, written to as few digits as a writer likes, stand in for
// neither. Pairs give their own X; an
// interferogram's X are its points. The library's callers take a limit not
// given as 0.
TEST_F(Jcamp, ReadAsWrittenATableNeedsItsFirstAndLastX) {
  const struct {
    std::string content;
    std::string refusal;  // or none
  } cases[] = {
      {numbered("##LASTX=401\r\n##NPOINTS=2\r\n"), "its ##FIRSTX is missing before the table at line 5"},
      {numbered("##FIRSTX=400\r\n##NPOINTS=2\r\n"), "its ##LASTX is missing before the table at line 5"},
      {numbered("##NPOINTS=2\r\n"), "its ##FIRSTX and ##LASTX are missing before the table at line 4"},
      {numbered("##FIRSTX=0\r\n##LASTX=0\r\n##NPOINTS=2\r\n"),
       "its ##FIRSTX and ##LASTX are both 0, or not given, before the table at line 6"},
      {"##TITLE=pairs\r\n##JCAMP-DX=5.01\r\n##XYDATA=(XY..XY)\r\n400,1\r\n401,2\r\n##END=\r\n", ""},
      {"##TITLE=ifg\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=INFRARED INTERFEROGRAM\r\n##LASTR=3\r\n##NPOINTS=4\r\n"
       "##RADATA=(R++(A..A))\r\n0 1 2 3 4\r\n##END=\r\n",
       ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.content);
    platform::call_report().start_call();
    AP7_SPECTRUM* read = read_written(each.content);
    EXPECT_EQ(read == nullptr, !each.refusal.empty());
    EXPECT_EQ(platform::call_report().failure, each.refusal);
  }
  AP7_SPECTRUM* read = read_text(numbered("##LASTX=401\r\n##NPOINTS=2\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).first_x), 0.0f) << "the library's callers";
  EXPECT_EQ(packed(header(read).last_x), 401.0f);
}

TEST_F(Jcamp, AShortTableKeepsItsSpacingAndSaysSo) {
  uint32_t error = 0;
  AP7_SPECTRUM* read = read_text(jcamp(axis(5, 4000, 3996), "4000 1 2 3\r\n"), &error);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(AP23_ERROR_POINT_COUNT));
  EXPECT_EQ(packed(header(read).points), 3u);
  EXPECT_FLOAT_EQ(header(read).first_x, 3998.0f);
  EXPECT_FLOAT_EQ(header(read).last_x, 4000.0f);
  EXPECT_EQ(values(read), (std::vector<float>{3, 2, 1}));
}

// A table shorter than its "##NPOINTS", as programs write one whose count
// or axis they got wrong: each line's first value stands at the X the line
// gives (read here from the table's text), and a note says how it was
// placed.
struct ShortTable {
  const char* name;
  int points;
  double first_x, last_x;
  std::string table;  // AFFN lines: X, then the values
  std::string note;
};

class ShortTables : public Jcamp, public testing::WithParamInterface<ShortTable> {};

TEST_P(ShortTables, LieWhereTheirLinesPlaceThemAndSaySo) {
  const ShortTable& table = GetParam();
  platform::call_report().start_call();
  uint32_t error = 0;
  AP7_SPECTRUM* read = read_text(jcamp(axis(table.points, table.first_x, table.last_x), table.table), &error);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(AP23_ERROR_POINT_COUNT));
  EXPECT_EQ(platform::call_report().notes, std::vector<std::string>{table.note});
  std::vector<float> y = values(read);
  const size_t n = y.size();
  const bool descending = table.first_x > table.last_x;
  if (descending) std::reverse(y.begin(), y.end());
  // The spectrum's X of the value at a place in the file.
  const double step = n > 1 ? (header(read).last_x - header(read).first_x) / (n - 1) : 0.0;
  auto x_of = [&](size_t index) { return header(read).first_x + (descending ? n - 1 - index : index) * step; };
  std::istringstream lines(table.table);
  size_t index = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    double x = 0;
    numbers >> x;
    EXPECT_NEAR(x_of(index), x, std::fabs(step) * 1e-3) << "the line of value " << index;
    for (double value; numbers >> value; ++index) {
      ASSERT_LT(index, n);
      EXPECT_FLOAT_EQ(y[index], static_cast<float>(value)) << index;
    }
  }
  EXPECT_EQ(index, n);
}

std::string one_a_line(int count, double first_x, double step) {
  std::ostringstream table;
  for (int i = 0; i < count; ++i) table << first_x + i * step << " " << i << "\r\n";
  return table.str();
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ShortTables,
    testing::Values(
        ShortTable{"spread_from_first_to_last_x", 20, 400, 4000, one_a_line(10, 400, 400),
                   "the table at line 6 holds 10 values, and its ##NPOINTS says 20: they are kept from ##FIRSTX to "
                   "##LASTX, where the table's lines place them"},
        ShortTable{"cut_short_at_the_header_step", 20, 400, 4000, one_a_line(5, 400, 3600.0 / 19),
                   "the table at line 6 holds 5 values, and its ##NPOINTS says 20: they are kept at the step "
                   "##NPOINTS gives, from X 400 to 1157.89"},
        ShortTable{"one_line_descending", 5, 4000, 3996, "4000 1 2 3\r\n",
                   "the table at line 6 holds 3 values, and its ##NPOINTS says 5: they are kept at the step ##NPOINTS "
                   "gives, from X 4000 to 3998"}),
    [](const testing::TestParamInfo<ShortTable>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files as other programs write them

TEST_F(Jcamp, ALinkFileReadsAsAListOfItsSpectraWithoutItsPeaks) {
  std::string first = jcamp(axis(3, 400, 402), "400 1 2 3\r\n");
  std::string second = jcamp("##YUNITS=ABSORBANCE\r\n" + axis(2, 1000, 1001), "1000 4 5\r\n");
  first.replace(first.find("test"), 4, "first");
  second.replace(second.find("test"), 4, "second");
  platform::call_report().start_call();
  testsupport::write_file("j.jdx", link(first + kPeaks + second));
  AP_OBJECT* read = read_as("j.jdx", kJcamp);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->class_id, AP40_CLASS_ID);
  auto* list = reinterpret_cast<AP40_LLIST*>(read);
  ASSERT_EQ(spectrumtest::list_count(list), 2u);
  auto* one = reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, 0));
  auto* two = reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, 1));
  EXPECT_EQ(title(one), "first");
  EXPECT_EQ(values(one), (std::vector<float>{1, 2, 3}));
  EXPECT_FLOAT_EQ(header(one).first_x, 400.0f);
  EXPECT_EQ(title(two), "second");
  EXPECT_EQ(values(two), (std::vector<float>{4, 5}));
  EXPECT_EQ(packed(header(two).y_units), 17u) << "each block's records are its own";
  EXPECT_EQ(platform::call_report().notes,
            std::vector<std::string>{"block 2 (line 13) is left out: it holds a peak table (##PEAK TABLE, line 15), a "
                                     "list of peaks, not a spectrum"});
  // A link of one spectrum reads as that spectrum.
  testsupport::write_file("j.jdx", link(kPeaks + second));
  AP7_SPECTRUM* alone = ap7a_spectrum(read_as("j.jdx", kJcamp));
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(values(alone), (std::vector<float>{4, 5}));
}

// A link block holds no spectrum: a date or a factor it states is its own,
// and applies to none of its blocks, each read by what it states itself.
// Read as written, each is said to be left out; the library's callers
// pass them over unsaid.
TEST_F(Jcamp, ADateOrFactorOfTheLinkBlockAppliesToNoBlock) {
  const std::string file = "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=1\r\n"
                           "##YFACTOR=abc\r\n##DATE=2024-03-05\r\n##TIME=25:00\r\n##XFACTOR=2\r\n" +
                           jcamp(axis(3, 400, 402), "400 1 2 3\r\n") + "##END=\r\n";
  const std::string applies = ", in the link block, applies to none of the blocks it links, so it is left out";
  platform::call_report().start_call();
  AP7_SPECTRUM* read = read_written(file);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(values(read), (std::vector<float>{1, 2, 3}));
  EXPECT_FLOAT_EQ(header(read).first_x, 400.0f);
  EXPECT_EQ(packed(header(read).time), 0u);
  EXPECT_EQ(platform::call_report().notes,
            (std::vector<std::string>{"its ##YFACTOR=abc at line 5" + applies, "its ##DATE=2024-03-05 at line 6" + applies,
                                      "its ##TIME=25:00 at line 7" + applies, "its ##XFACTOR=2 at line 8" + applies}));
  platform::call_report().start_call();
  read = read_text(file);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(values(read), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(platform::call_report().notes.empty());
}

// Read as written, each block of a link states its own records: a factor
// a later block states otherwise is that block's, not a record stated
// twice. The public UV-Vis link of five blocks reads so, each in
// nanometres and absorbance ("A").
TEST_F(Jcamp, ReadAsWrittenEachBlockOfALinkStatesItsOwnRecords) {
  std::string blocks;
  for (const char* factor : {"2", "3"}) blocks += jcamp("##YFACTOR=" + std::string(factor) + "\r\n" + kTwoPoints, "400 1 2\r\n");
  platform::call_report().start_call();
  auto* read = reinterpret_cast<AP_OBJECT*>(read_written(link(blocks)));
  ASSERT_NE(read, nullptr) << platform::call_report().failure;
  ASSERT_EQ(read->class_id, AP40_CLASS_ID);
  auto* list = reinterpret_cast<AP40_LLIST*>(read);
  ASSERT_EQ(spectrumtest::list_count(list), 2u);
  EXPECT_EQ(values(reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, 0))), (std::vector<float>{2, 4}));
  EXPECT_EQ(values(reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, 1))), (std::vector<float>{3, 6}));
  EXPECT_EQ(platform::call_report().notes, std::vector<std::string>{});

  const std::string source = public_file("blckpac1.jdx");
  if (source.empty()) GTEST_SKIP() << "blckpac1.jdx is not here: it goes in " << GAML2KOV_JCAMP_SHARED;
  read = reinterpret_cast<AP_OBJECT*>(read_written(testsupport::read_file(source)));
  ASSERT_NE(read, nullptr) << platform::call_report().failure;
  ASSERT_EQ(read->class_id, AP40_CLASS_ID);
  list = reinterpret_cast<AP40_LLIST*>(read);
  ASSERT_EQ(spectrumtest::list_count(list), 5u);
  for (uint32_t member = 0; member < 5; ++member) {
    auto* spectrum = reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, member));
    EXPECT_EQ(packed(header(spectrum).points), 176u);
    EXPECT_EQ(packed(header(spectrum).x_units), 3u) << "nanometres";
    EXPECT_EQ(packed(header(spectrum).y_units), 17u) << "absorbance";
  }
}

// ---------------------------------------------------------------------------
// Comments, private labels and blocks, read as written

// A block of two points, 1 and 2 at X 400 and 401, over eight lines and
// those of the records given.
std::string block(const std::string& title, const std::string& records = "") {
  return "##TITLE=" + title + "\r\n##JCAMP-DX=5.01\r\n" + records + axis(2, 400, 401) +
         "##XYDATA=(X++(Y..Y))\r\n400 1 2\r\n##END=\r\n";
}
// The four lines that open a link of the blocks it states.
std::string link_of(const std::string& blocks_stated) {
  return "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=" + blocks_stated + "\r\n";
}

// The titles of the spectra read, in file order.
std::vector<std::string> titles_of(const std::vector<AP7_SPECTRUM*>& spectra) {
  std::vector<std::string> titles;
  for (AP7_SPECTRUM* spectrum : spectra) titles.emplace_back(spectrum->header->data.title);
  return titles;
}

// "$$" opens a comment to the end of its line, whatever follows it: a
// program that quotes its parameter files in comments writes labels there
// that are none of the file's.
TEST_F(Jcamp, ReadAsWrittenACommentIsNoneOfTheLabelsItQuotes) {
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> titles;
    uint32_t x_units;  // of the first spectrum
    std::vector<float> values;
  } cases[] = {
      {"end_quoted_in_a_header", jcamp("##AUDIT TRAIL= $$ (NUMBER, WHEN)\r\n$$ ##END=\r\n" + axis(2, 400, 401), "400 1 2\r\n"),
       {"test"}, 0, {1, 2}},
      {"title_quoted_in_a_header", jcamp("$$ ##TITLE= Audit trail\r\n" + axis(2, 400, 401), "400 1 2\r\n"), {"test"}, 0,
       {1, 2}},
      {"units_quoted_in_a_header", jcamp("##XUNITS=1/CM\r\n$$ ##XUNITS= HZ\r\n" + axis(2, 400, 401), "400 1 2\r\n"),
       {"test"}, 1, {1, 2}},
      {"labels_quoted_under_a_title",
       "##TITLE=Indene\r\n$$ FILE dupinc2.jdx\r\n$$ ##END=\r\n##JCAMP-DX=5.01\r\n" + axis(2, 400, 401) +
           "##XYDATA=(X++(Y..Y))\r\n400 1 2\r\n##END=\r\n",
       {"Indene"}, 0, {1, 2}},
      {"labels_quoted_between_blocks_of_a_link",
       link_of("2") + block("a") + "$$ ##END=\r\n$$ ##ORIGIN= lab\r\n" + block("b") + "##END=\r\n", {"a", "b"}, 0, {1, 2}},
      {"labels_quoted_in_a_table", jcamp(axis(3, 400, 402), "400 1 2 $$ ##END=\r\n$$ ##TITLE= x\r\n402 3\r\n"), {"test"},
       0, {1, 2, 3}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    platform::call_report().start_call();
    const std::vector<AP7_SPECTRUM*> read = spectra_of(read_written_object(each.content));
    EXPECT_EQ(platform::call_report().failure, "");
    EXPECT_EQ(titles_of(read), each.titles);
    if (read.empty()) continue;
    EXPECT_EQ(packed(header(read.front()).x_units), each.x_units);
    EXPECT_EQ(values(read.front()), each.values);
  }
}

// Where a title comes from: its record and the lines that go on with it,
// not the comments under it or a program's own "##$TI=". The library's
// callers read each line whole, and a label of a '$' as the standard's.
TEST_F(Jcamp, ATitleIsItsRecordAndItsLinesAlone) {
  const struct {
    const char* name;
    std::string title_lines;
    std::string records;  // after ##JCAMP-DX
    std::string as_written;
    std::string library;
  } cases[] = {
      {"alone", "##TITLE=Indene\r\n", "", "Indene", "Indene"},
      {"beside_a_private_title", "##TITLE= diff\r\n", "##$TI= <>\r\n##$TILT= no\r\n", "diff", "<>"},
      {"over_comment_lines", "##TITLE=  Indene (dupinc2.jdx)\r\n$$ FILE dupinc2.jdx\r\n$$  TRANSMITTANCE\r\n", "",
       "Indene (dupinc2.jdx)", "Indene (dupinc2.jdx) $$ FILE dupinc2.jdx $$  TRANSMITTANCE"},
      {"continued_on_a_second_line", "##TITLE=Indene\r\nsample 2\r\n", "", "Indene sample 2", "Indene sample 2"},
      {"over_a_blank_line", "##TITLE=B1284  RED5175\r\n\r\n", "", "B1284  RED5175", "B1284  RED5175 "},
      {"with_a_comment_after_it", "##TITLE=Indene  $$ from dupinc2\r\n", "", "Indene", "Indene  $$ from dupinc2"},
      {"quoted_in_a_comment", "##TITLE=Indene\r\n", "$$ ##TITLE= Audit trail\r\n", "Indene", "Audit trail"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string file = each.title_lines + "##JCAMP-DX=5.01\r\n" + each.records + axis(2, 400, 401) +
                             "##XYDATA=(X++(Y..Y))\r\n400 1 2\r\n##END=\r\n";
    AP7_SPECTRUM* written = read_written(file);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(title(written), each.as_written);
    AP7_SPECTRUM* library = read_text(file);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(title(library), each.library);
  }
}

// Records between a table and its ##END, as NMR programs write their
// integrals and relaxation parameters there: read past, a program's own
// left and a standard one's left out with a note. A title there opens
// another block where the end of this one was due. The library's callers
// refuse the table at any of them.
TEST_F(Jcamp, ReadAsWrittenRecordsAfterTheTableAreReadPast) {
  const std::string relaxed = "the table at line 6 meets ##$OBSERVEDINTEGRALS at line 8, where ##END was due";
  const struct {
    const char* name;
    std::string after_table;
    std::vector<std::string> notes;
    std::string refusal;  // read as written; none where it is read
    std::string library_refusal;
  } cases[] = {
      {"private_records_of_several_lines", "##$OBSERVEDINTEGRALS= (1..2)\r\n10 20\r\n30 40\r\n##$RELAX= \r\n", {}, "",
       relaxed},
      {"standard_records",
       "##ORIGIN=lab\r\n##MAXY=2\r\n",
       {"its ##ORIGIN at line 8 follows the table at line 6, where a block's records are read no more, so it is left out",
        "its ##MAXY at line 9 follows the table at line 6, where a block's records are read no more, so it is left out"},
       "", "the table at line 6 meets ##ORIGIN at line 8, where ##END was due"},
      {"a_peak_table", "##PEAK TABLE=(XY..XY)\r\n400,1\r\n",
       {"its ##PEAK TABLE at line 8 follows the table at line 6, where a block's records are read no more, so it is "
        "left out"},
       "", "the table at line 6 meets ##PEAK TABLE at line 8, where ##END was due"},
      {"a_title", "##TITLE=next\r\n", {}, "the table at line 6 meets ##TITLE at line 8, where ##END was due",
       "the table at line 6 meets ##TITLE at line 8, where ##END was due"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string file = jcamp(axis(2, 400, 401), "400 1 2\r\n" + each.after_table);
    platform::call_report().start_call();
    AP7_SPECTRUM* read = read_written(file);
    EXPECT_EQ(platform::call_report().failure, each.refusal);
    if (each.refusal.empty()) {
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(values(read), (std::vector<float>{1, 2}));
      EXPECT_EQ(platform::call_report().notes, each.notes);
    } else {
      EXPECT_EQ(read, nullptr);
    }
    platform::call_report().start_call();
    EXPECT_EQ(read_text(file), nullptr);
    EXPECT_EQ(platform::call_report().failure, each.library_refusal);
  }
}

// Every block of a file is read, or said: blocks one after another without
// a link are a group as a link's are, and a link is held to its ##BLOCKS
// and its own ##END. A link the file ends in before it holds the blocks
// it states is cut short. The library's callers read a file's first block,
// or the link it opens, as far as it goes.
TEST_F(Jcamp, ReadAsWrittenEveryBlockIsReadOrSaid) {
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> titles;  // read as written; none where refused
    std::string refusal;
    std::vector<std::string> notes;
    std::vector<std::string> library_titles;
  } cases[] = {
      {"two_without_a_link", block("a") + block("b"), {"a", "b"}, "", {}, {"a"}},
      {"an_end_that_closes_nothing_between", block("a") + "##END=\r\n" + block("b"), {"a", "b"}, "", {}, {"a"}},
      {"the_first_block_noted_by_its_number", block("a", "##XUNITS=PIXELS\r\n") + block("b"), {"a", "b"}, "",
       {"block 1 (line 1): its X units \"PIXELS\" are none that the native file knows, so they are stored as \"other\""},
       {"a"}},
      {"a_block_of_peaks_after", block("a") + kPeaks, {"a"}, "",
       {"block 2 (line 9) is left out: it holds a peak table (##PEAK TABLE, line 11), a list of peaks, not a spectrum"},
       {"a"}},
      {"a_record_after_the_end", block("a") + "##ORIGIN=lab\r\n", {},
       "line 9 holds ##ORIGIN where the next block's ##TITLE or the file's end was due", {}, {"a"}},
      {"a_block_after_a_link", link_of("1") + block("a") + "##END=\r\n" + block("b"), {"a", "b"}, "", {}, {"a"}},
      {"a_link_cut_after_its_second_block", link_of("3") + block("a") + block("b"), {},
       "its ##BLOCKS=3 at line 4 says the link holds 3 blocks, and the file ends at line 20 after 2, without the "
       "link's ##END: it is cut short",
       {}, {"a", "b"}},
      {"a_link_cut_before_its_second_block", link_of("3") + block("a"), {},
       "its ##BLOCKS=3 at line 4 says the link holds 3 blocks, and the file ends at line 12 after 1, without the "
       "link's ##END: it is cut short",
       {}, {"a"}},
      {"a_link_without_its_end", link_of("2") + block("a") + block("b"), {"a", "b"}, "",
       {"the file ends at line 20, after the link's 2 blocks, without the ##END that closes it"}, {"a", "b"}},
      {"a_link_of_fewer_blocks_than_stated", link_of("3") + block("a") + block("b") + "##END=\r\n", {"a", "b"}, "",
       {"its ##BLOCKS=3 at line 4 says the link holds 3 blocks, where it holds 2"}, {"a", "b"}},
      {"a_link_of_more_blocks_than_stated", link_of("1") + block("a") + block("b") + "##END=\r\n", {"a", "b"}, "",
       {"its ##BLOCKS=1 at line 4 says the link holds 1 block, where it holds 2"}, {"a", "b"}},
      {"a_link_counted_in_no_number", link_of("two") + block("a") + block("b") + "##END=\r\n", {"a", "b"}, "",
       {"its ##BLOCKS=two at line 4 is not one number, written as 1.5 or 1.5E+02; it only restates the count of the "
        "blocks the link holds, which is kept unchecked"},
       {"a", "b"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    platform::call_report().start_call();
    const std::vector<AP7_SPECTRUM*> read = spectra_of(read_written_object(each.content));
    EXPECT_EQ(platform::call_report().failure, each.refusal);
    EXPECT_EQ(titles_of(read), each.titles);
    EXPECT_EQ(platform::call_report().notes, each.notes);
    for (AP7_SPECTRUM* spectrum : read) EXPECT_EQ(values(spectrum), (std::vector<float>{1, 2}));
    testsupport::write_file("j.jdx", each.content);
    EXPECT_EQ(titles_of(spectra_of(read_as("j.jdx", kJcamp))), each.library_titles);
  }
}

// The public files of comments, private labels and linked blocks, and the
// titles over comment lines, read as the command line reads them.
TEST_F(Jcamp, ReadAsWrittenThePublicFilesOfLabelsReadAsTheirSourcesMeant) {
  const struct {
    const char* file;
    size_t spectra;
    std::string first_title;
    uint32_t points;  // of each
  } cases[] = {
      {"BRUKAFFN.DX", 1, "diff", 16384},
      {"blckpac1.jdx", 5, "Aquation of trans-[Co(en)2Cl2]+ (t1)", 176},
      {"indometacin-1h.dx", 1, "B1284/010/ucb80031  RED5175", 32768},
      {"dupinc2.jdx", 1, "Indene (dupinc2.jdx)", 3734},
      {"fixinc2.jdx", 1, "Indene  (fixinc2.jdx)", 3601},
      {"xyinc1.jdx", 1, "Indene     (FILE:  xyinc1.jdx)", 3601},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.file);
    const std::string source = public_file(each.file);
    if (source.empty())
      GTEST_SKIP() << each.file << " is not here: the larger public JCAMP-DX files go in " << GAML2KOV_JCAMP_SHARED;
    platform::call_report().start_call();
    const std::vector<AP7_SPECTRUM*> read = spectra_of(read_written_object(testsupport::read_file(source)));
    EXPECT_EQ(platform::call_report().failure, "");
    ASSERT_EQ(read.size(), each.spectra);
    EXPECT_EQ(title(read.front()), each.first_title);
    for (AP7_SPECTRUM* spectrum : read) EXPECT_EQ(packed(header(spectrum).points), each.points);
    if (read.size() == 5) {
      EXPECT_EQ(title(read.back()), "Aquation of trans-[Co(en)2Cl2]+ (t5)");
      for (AP7_SPECTRUM* spectrum : read) EXPECT_EQ(packed(header(spectrum).x_units), 3u) << "nanometres";
    }
  }
}

TEST_F(Jcamp, XyPointsAndOnePointAreRead) {
  std::string pairs;
  for (int i = 0; i <= 20; ++i) pairs += std::to_string(1000 + 2 * i) + ", " + std::to_string(i * i) + "\r\n";
  const std::string points = jcamp(axis(21, 1000, 1040), pairs);
  AP7_SPECTRUM* as_data = read_text(std::string(points).replace(points.find("(X++(Y..Y))"), 11, "(XY..XY)"));
  std::string as_points_text = std::string(points).replace(points.find("(X++(Y..Y))"), 11, "(XY..XY)");
  as_points_text.replace(as_points_text.find("##XYDATA"), 8, "##XYPOINTS");
  AP7_SPECTRUM* as_points = read_text(as_points_text);
  ASSERT_NE(as_data, nullptr);
  ASSERT_NE(as_points, nullptr);
  EXPECT_EQ(values(as_points), values(as_data)) << "##XYPOINTS reads as ##XYDATA=(XY..XY) does";
  EXPECT_FLOAT_EQ(header(as_points).first_x, header(as_data).first_x);

  AP7_SPECTRUM* one = read_text(jcamp(axis(1, 500, 500), "500 7\r\n"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(packed(header(one).points), 1u);
  EXPECT_FLOAT_EQ(header(one).first_x, 500.0f);
  EXPECT_FLOAT_EQ(header(one).last_x, 500.0f);
  EXPECT_EQ(values(one), std::vector<float>{7});
  std::string one_pair = jcamp(axis(1, 500, 500), "500, 7\r\n");
  one_pair.replace(one_pair.find("##XYDATA=(X++(Y..Y))"), 20, "##XYPOINTS=(XY..XY)");
  one = read_text(one_pair);
  ASSERT_NE(one, nullptr);
  EXPECT_FLOAT_EQ(header(one).last_x, 500.0f);
  EXPECT_EQ(values(one), std::vector<float>{7});

  platform::call_report().start_call();
  std::string fewer = jcamp(axis(10, 100, 190), "100, 1\r\n110, 2\r\n120, 3\r\n130, 4\r\n");
  fewer.replace(fewer.find("(X++(Y..Y))"), 11, "(XY..XY)");
  AP7_SPECTRUM* spanned = read_text(fewer);
  ASSERT_NE(spanned, nullptr);
  EXPECT_GE(packed(header(spanned).first_x), 100.0f);
  EXPECT_LE(packed(header(spanned).last_x), 130.0f) << "no value beyond the pairs' own X";
  EXPECT_EQ(platform::call_report().notes,
            std::vector<std::string>{"the table at line 6 holds 4 pairs, and its ##NPOINTS says 10: the pairs are kept "
                                     "at their own X"});
}

TEST_F(Jcamp, PercentagesAreStoredAsPercentUnits) {
  const struct {
    const char* units;
    uint32_t code;
  } cases[] = {
      {"%T", 16},           {"% TRANSMITTANCE", 16}, {"PERCENT TRANSMITTANCE", 16}, {"TRANSMITTANCE (%)", 16},
      {"Transmittance %", 16}, {"TRANSMITTANCE", 23}, {"%R", 11},  {"% REFLECTANCE", 11},
      {"REFLECTANCE", 21},  {"ABSORBANCE", 17},
  };
  for (const auto& unit : cases) {
    const std::string records = "##YUNITS=" + std::string(unit.units) + "\r\n" + axis(2, 1, 2);
    AP7_SPECTRUM* read = read_text(jcamp(records, "1 50 60\r\n"));
    ASSERT_NE(read, nullptr) << unit.units;
    EXPECT_EQ(packed(header(read).y_units), unit.code) << unit.units;
    EXPECT_EQ(values(read), (std::vector<float>{50, 60})) << "values as written";
  }
}

TEST_F(Jcamp, TextsInUtf8AreKeptInCodePage1252) {
  platform::call_report().start_call();
  AP7_SPECTRUM* read = read_text("##TITLE=\xC2\xB5m \xC3\x84 \xC3\xA9\r\n##JCAMP-DX=5.01\r\n##NAMES=\xCE\xBB\r\n" +
                                 axis(2, 1, 2) + "##XYDATA=(X++(Y..Y))\r\n1 1 2\r\n##END=\r\n");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(title(read), "\xB5m \xC4 \xE9");
  EXPECT_STREQ(ap7d_GetCommentText(read), "##NAMES=? ");
  EXPECT_EQ(platform::call_report().notes,
            std::vector<std::string>{"its texts hold characters beyond code page 1252, in which the library keeps "
                                     "them: each is kept as ?"});
  // Bytes that are not UTF-8 are code page 1252 already.
  read = read_text(jcamp(axis(2, 1, 2), "1 1 2\r\n").replace(0, std::strlen("##TITLE=test"), "##TITLE=\xB5m \xC4"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(title(read), "\xB5m \xC4");
}

// ---------------------------------------------------------------------------
// Header records

TEST_F(Jcamp, UnitsTheClassKnowsAndOnesItDoesNot) {
  AP7_SPECTRUM* read = read_text(jcamp("##XUNITS= 1/CM\r\n##Y UNITS=ABSORBANCE $$ base 10\r\n" + axis(2, 1, 2), "1 1 2\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).x_units), 1u);
  EXPECT_EQ(packed(header(read).y_units), 17u);
  uint32_t error = 0;
  read = read_text(jcamp("##XUNITS=cm-1\r\n##YUNITS=(micromol/mol)-1m-1\r\n" + axis(2, 1, 2), "1 1 2\r\n"), &error);
  ASSERT_NE(read, nullptr) << "unknown units do not stop the read";
  EXPECT_EQ(packed(header(read).x_units), 40u);
  EXPECT_EQ(error, static_cast<uint32_t>(AP23_ERROR_YUNITS)) << "the last error stays";
}

// Read as written, a unit is named whole, by any of the spellings writers
// give the units the native file has ("cm-1", "NM", "microns"), without
// regard to case, blanks, hyphens and slashes; a unit the native file does
// not know, or a name only its first letters share ("M" of metres), is
// stored as "other" (8), on either axis, and a note says so, as it does of
// a record that names none; where the spectrum's kind gives its units
// (Raman intensity), nothing is said. Minutes are the native file's own,
// kept as written. The library's callers keep an unknown X unit, minutes
// too, as no unit (40), and take a name by its first letters.
TEST_F(Jcamp, ReadAsWrittenUnknownUnitsAreOtherAndSaid) {
  auto note = [](const char* axis, const char* units) {
    return std::string("its ") + axis + " units \"" + units +
           "\" are none that the native file knows, so they are stored as \"other\"";
  };
  auto none_named = [](const char* label, const char* axis) {
    return std::string("its ") + label + " names no units, so its " + axis + " units are stored as \"other\"";
  };
  const struct {
    const char* records;
    uint32_t x_units, y_units;
    std::vector<std::string> notes;
  } cases[] = {
      {"##XUNITS=PIXELS\r\n##YUNITS=ABSORBANCE", 8, 17, {note("X", "PIXELS")}},
      {"##XUNITS=HZ $$ frequency\r\n##YUNITS=ABSORBANCE", 8, 17, {note("X", "HZ")}},
      {"##XUNITS=ARBITRARY UNITS\r\n##YUNITS=ABSORBANCE", 8, 17, {note("X", "ARBITRARY UNITS")}},
      {"##XUNITS=1/CM\r\n##YUNITS=COUNTS", 1, 8, {note("Y", "COUNTS")}},
      {"##XUNITS=cm-1\r\n##YUNITS=(micromol/mol)-1m-1", 1, 8, {note("Y", "(micromol/mol)-1m-1")}},
      {"##XUNITS=CM^-1\r\n##YUNITS=%T", 1, 16, {}},
      {"##XUNITS=1 / cm $$ wavenumbers\r\n##YUNITS=Transmittance (%)", 1, 16, {}},
      {"##XUNITS=Wavenumbers\r\n##YUNITS=% Reflectance", 1, 11, {}},
      {"##XUNITS=NM\r\n##YUNITS=REFLECTANCE", 3, 21, {}},
      {"##XUNITS=nanometres\r\n##YUNITS=Kubelka-Munk", 3, 20, {}},
      {"##XUNITS=UM\r\n##YUNITS=TRANSMISSION", 4, 23, {}},
      {"##XUNITS=Microns\r\n##YUNITS=absorbance", 4, 17, {}},
      {"##XUNITS=MICROMETERS\r\n##YUNITS=ABSORBANCE", 4, 17, {}},
      // Symbols: the micrometre's, its micro sign or the Greek mu in UTF-8 or
      // the micro sign of code page 1252, and absorbance's, as UV-Vis writers
      // give them; "AU", absorbance or arbitrary units, is neither.
      {"##XUNITS=\xC2\xB5m\r\n##YUNITS=A", 4, 17, {}},
      {"##XUNITS=\xCE\xBCm\r\n##YUNITS=a", 4, 17, {}},
      {"##XUNITS=\xB5m\r\n##YUNITS=AU", 4, 8, {note("Y", "AU")}},
      {"##XUNITS=RAMAN SHIFT(1/CM)\r\n##YUNITS=ARBITRARY UNITS", 32, 8, {}},
      {"##XUNITS=MIN\r\n##YUNITS=ABSORBANCE", 6, 17, {}},
      // Names that only begin as a unit's does, or that a unit's begins with.
      {"##XUNITS=M\r\n##YUNITS=A", 8, 17, {note("X", "M")}},
      {"##XUNITS=S\r\n##YUNITS=T", 8, 8, {note("X", "S"), note("Y", "T")}},
      {"##XUNITS=1\r\n##YUNITS=ABSORBANCE UNITS", 8, 8, {note("X", "1"), note("Y", "ABSORBANCE UNITS")}},
      {"##XUNITS=MICROMETERS OF WAVELENGTH\r\n##YUNITS=%TRANS", 8, 8,
       {note("X", "MICROMETERS OF WAVELENGTH"), note("Y", "%TRANS")}},
      {"##DATA TYPE=RAMAN SPECTRUM\r\n##XUNITS=1/CM\r\n##YUNITS=COUNTS", 32, 31, {}},
      {"##XUNITS=1/CM\r\n##YUNITS=ARBITRARY UNITS", 1, 8, {}},
      {"##XUNITS=MINUTES\r\n##YUNITS=ABSORBANCE", 6, 17, {}},
      {"##XUNITS=Minutes $$ of the run\r\n##YUNITS=ABSORBANCE", 6, 17, {}},
      {"##XUNITS=\r\n##YUNITS=ABSORBANCE", 8, 17, {none_named("##XUNITS", "X")}},
      {"##XUNITS= $$ none\r\n##YUNITS=", 8, 8, {none_named("##XUNITS", "X"), none_named("##YUNITS", "Y")}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.records);
    platform::call_report().start_call();
    AP7_SPECTRUM* read = read_written(jcamp(std::string(each.records) + "\r\n" + axis(2, 100, 102), "100 1 2\r\n"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(packed(header(read).x_units), each.x_units);
    EXPECT_EQ(packed(header(read).y_units), each.y_units);
    EXPECT_EQ(packed(header(read).first_x), 100.0f) << "X as written";
    EXPECT_EQ(platform::call_report().notes, each.notes);
  }
  const struct {
    const char* units;
    uint32_t x_units;
  } by_first_letters[] = {{"PIXELS", 40}, {"MINUTES", 40}, {"NM", 40}, {"M", 4}, {"NANO", 3}, {"1", 1}};
  for (const auto& each : by_first_letters) {
    AP7_SPECTRUM* read = read_text(jcamp("##XUNITS=" + std::string(each.units) + "\r\n" + axis(2, 100, 102), "100 1 2\r\n"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(packed(header(read).x_units), each.x_units) << "the library's callers: " << each.units;
  }
}

TEST_F(Jcamp, SecondsAreMinutesAndRamanSpectraGetRamanUnits) {
  AP7_SPECTRUM* read = read_text(jcamp("##XUNITS=SECONDS\r\n" + axis(2, 60, 120), "60 1 2\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).x_units), 6u);
  EXPECT_FLOAT_EQ(header(read).first_x, 1.0f);
  EXPECT_FLOAT_EQ(header(read).last_x, 2.0f);
  read = read_text(jcamp("##DATA TYPE=RAMAN SPECTRUM\r\n##XUNITS=1/CM\r\n" + axis(2, 100, 3500), "100 1 2\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).x_units), 32u);
  EXPECT_EQ(packed(header(read).y_units), 31u);
}

// Read as written, an X in seconds is divided by 60 once, in either table
// form: 90 s is 1.5 min, where the 32-bit factor the library's callers keep
// makes it 1.5000001. A note says so, once for the spectrum.
TEST_F(Jcamp, SecondsReadAsWrittenAreDividedBySixtyOnce) {
  const float cut = 90.0f * (1.0f / 60.0f);
  ASSERT_NE(cut, 1.5f) << "an X the 32-bit factor moves";
  const std::string xydata = jcamp("##XUNITS=SECONDS\r\n" + axis(3, 90, 150), "90 1 2 3\r\n");
  const std::string pairs = "##TITLE=test\r\n##JCAMP-DX=5.01\r\n##XUNITS=SECONDS\r\n##XYDATA=(XY..XY)\r\n"
                            "90,1\r\n120,2\r\n150,3\r\n##END=\r\n";
  const std::string spelled = jcamp("##XUNITS=Sec\r\n" + axis(3, 90, 150), "90 1 2 3\r\n");
  AP7_SPECTRUM* read = read_text(xydata);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).first_x), cut);
  for (const std::string& text : {xydata, pairs, spelled}) {
    platform::call_report().start_call();
    read = read_written(text);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(packed(header(read).first_x), 1.5f);
    EXPECT_EQ(packed(header(read).last_x), 2.5f);
    EXPECT_EQ(platform::call_report().notes,
              std::vector<std::string>{"X in seconds are kept as minutes, each divided by 60"});
  }
}

// Read as written, a line ends at LF, CR LF or CR alone, wherever the
// reader's blocks of 4096 bytes part a CR from its LF: the values are the
// same, and a refusal names the same line. The library's callers read LF
// alone, as they always have: CR alone leaves one line.
TEST_F(Jcamp, ReadAsWrittenALineEndsAtLfCrLfOrCrAlone) {
  // The first CR LF straddles the blocks: its CR is byte 4095.
  const std::vector<std::string> lines = {"##TITLE=t", "##JCAMP-DX=5.01", "##$PAD=" + std::string(4060, 'p'),
                                          "##FIRSTX=1", "##LASTX=3", "##NPOINTS=3", "##XYDATA=(X++(Y..Y))", "1 10 20 30",
                                          "##END="};
  ASSERT_EQ(lines[0].size() + lines[1].size() + lines[2].size() + 4, 4095u);
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    std::string text, refused;
    for (const std::string& line : lines) text += line + end;
    AP7_SPECTRUM* read = read_written(text);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(values(read), (std::vector<float>{10, 20, 30}));
    for (const std::string& line : lines) refused += (line == "1 10 20 30" ? "1 10 x 30" : line) + end;
    platform::call_report().start_call();
    EXPECT_EQ(read_written(refused), nullptr);
    EXPECT_EQ(platform::call_report().failure.rfind("line 8, in the table at line 7, holds \"1 10 x 30\"", 0), 0u)
        << platform::call_report().failure;
    platform::call_report().start_call();
    EXPECT_EQ(read_text(text) != nullptr, std::string(end) != "\r") << "the library's callers";
  }
}

// Read as written, a ##DATE is read in the forms writers use, each the same
// instant as the ##LONGDATE written beside it (the test's time zone is
// UTC); a date in none of them, or a day and month that could be either
// (5/3/2024), is quoted in a note and the spectrum left undated, and a time
// in no form likewise, the spectrum dated at its day's start. A day or time
// no calendar has, or a weekday that is not the day's, is said and leaves
// the spectrum undated, never moved to another day; a leap second is kept
// as the second before, said. The library's callers read only
// year/month/day, and a date with a time.
TEST_F(Jcamp, DatesInTheFormsWritersUseAreReadAsWritten) {
  const struct {
    const char* records;
    const char* long_date;              // the same instant, or none
    const char* note;                   // or none
    const char* second_note = nullptr;  // or none
  } cases[] = {
      {"##DATE=2024-03-05T14:22:01", "2024/03/05 14:22:01", nullptr},
      {"##DATE=2024-03-05T15:22:01.25+01:00 $$ local", "2024/03/05 14:22:01",
       "its date \"2024-03-05T15:22:01.25+01:00\" gives a fraction of a second, and the native file keeps whole "
       "seconds, so the fraction is dropped"},
      {"##DATE=2024-03-05 13:22Z\r\n##TIME=09:00:00", "2024/03/05 13:22:00",
       "its time \"09:00:00\" names another day or time than its date \"2024-03-05 13:22Z\", which is read "
       "instead, so it is left out"},
      {"##DATE=12-MAY-1998\r\n##TIME=14:22:01", "1998/05/12 14:22:01", nullptr},
      {"##DATE=12-May-98", "1998/05/12", nullptr},
      {"##DATE=05.03.2024\r\n##TIME=14:22:01", "2024/03/05 14:22:01", nullptr},
      {"##DATE=Tue Mar 05 14:22:01 2024", "2024/03/05 14:22:01", nullptr},
      {"##DATE=Tue Mar  5 14:22:01 2024", "2024/03/05 14:22:01", nullptr},
      {"##DATE=28/8/2023", "2023/08/28", nullptr},
      {"##DATE=2024/03/05 14:22:01", "2024/03/05 14:22:01", nullptr},
      {"##DATE=2024/03/05x", nullptr,
       "its date \"2024/03/05x\" is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, 05.03.2024, "
       "12-MAY-1998 or Tue Mar 05 14:22:01 2024), so the spectrum has no collection time"},
      {"##DATE=8/28/2023", "2023/08/28", nullptr},
      {"##LONG DATE=2024-03-05T14:22:01\r\n##DATE=99/01/01", "2024/03/05 14:22:01",
       "its date \"99/01/01\" names another day or time than its date \"2024-03-05T14:22:01\", which is read "
       "instead, so it is left out"},
      {"##DATE=5/3/2024", nullptr,
       "its date \"5/3/2024\" is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, 05.03.2024, "
       "12-MAY-1998 or Tue Mar 05 14:22:01 2024), so the spectrum has no collection time"},
      {"##DATE=March 5th, 2024 $$ by hand", nullptr,
       "its date \"March 5th, 2024\" is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, "
       "05.03.2024, 12-MAY-1998 or Tue Mar 05 14:22:01 2024), so the spectrum has no collection time"},
      {"##DATE=Tue Mar 05 25:22:01 2024", nullptr,
       "its date \"Tue Mar 05 25:22:01 2024\" names a day or a time of day that the calendar does not have, so "
       "the spectrum has no collection time"},
      {"##DATE=2024-03-05\r\n##TIME=2 pm", "2024/03/05",
       "its time \"2 pm\" is in no form the reader knows (14:22:01, 2:22:01 PM, 14:22:01+05:00), so the "
       "spectrum's collection time is the start of its day"},
      {"##DATE=", nullptr, nullptr},
      {"##DATE=2024-03-05T", nullptr,
       "its date \"2024-03-05T\" is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, 05.03.2024, "
       "12-MAY-1998 or Tue Mar 05 14:22:01 2024), so the spectrum has no collection time"},
      {"##DATE=2001/02/14 15:15:42.5 +0100", "2001/02/14 14:15:42",
       "its date \"2001/02/14 15:15:42.5 +0100\" gives a fraction of a second, and the native file keeps whole "
       "seconds, so the fraction is dropped"},
      {"##DATE=2024/03/05 14:22:01Z", "2024/03/05 14:22:01", nullptr},
      {"##DATE=2024-03-05T14:22:01-0130", "2024/03/05 15:52:01", nullptr},
      // Days and times no calendar has: the same note for each, and no date.
      {"##DATE=2023-02-29T10:00:00", nullptr,
       "its date \"2023-02-29T10:00:00\" names a day or a time of day that the calendar does not have, so the "
       "spectrum has no collection time"},
      {"##DATE=31.04.2024", nullptr,
       "its date \"31.04.2024\" names a day or a time of day that the calendar does not have, so the spectrum has "
       "no collection time"},
      {"##DATE=29/2/2023", nullptr,
       "its date \"29/2/2023\" names a day or a time of day that the calendar does not have, so the spectrum has "
       "no collection time"},
      {"##DATE=2024-13-05", nullptr,
       "its date \"2024-13-05\" names a day or a time of day that the calendar does not have, so the spectrum has "
       "no collection time"},
      {"##DATE=05.03.2024\r\n##LONGDATE=2024/03/00", nullptr,
       "its date \"05.03.2024\" names another day or time than its date \"2024/03/00\", which is read instead, so "
       "it is left out",
       "its date \"2024/03/00\" names a day or a time of day that the calendar does not have, so the spectrum has "
       "no collection time"},
      {"##LONGDATE=2024/03/05 25:00:00", nullptr,
       "its date \"2024/03/05 25:00:00\" names a day or a time of day that the calendar does not have, so the "
       "spectrum has no collection time"},
      {"##DATE=2024/03/05 14:60", nullptr,
       "its date \"2024/03/05 14:60\" names a day or a time of day that the calendar does not have, so the "
       "spectrum has no collection time"},
      {"##DATE=2024-03-05\r\n##TIME=24:00:00", "2024/03/06",
       "its time \"24:00:00\" ends its day at 24:00, which is kept as the start of the next, 2024-03-06"},
      {"##DATE=Mon Mar 05 14:22:01 2024", nullptr,
       "its date \"Mon Mar 05 14:22:01 2024\" names another weekday than its day's, 2024-03-05, a Tuesday, so the "
       "spectrum has no collection time"},
      // A leap second: the native file counts none.
      {"##DATE=2016-12-31T23:59:60Z", "2016/12/31 23:59:59",
       "its date \"2016-12-31T23:59:60Z\" gives a leap second, :60, which the native file's count of seconds does "
       "not hold, so the second before it, :59, is kept"},
      {"##DATE=2016-12-31\r\n##TIME=23:59:60", "2016/12/31 23:59:59",
       "its time \"23:59:60\" gives a leap second, :60, which the native file's count of seconds does not hold, so "
       "the second before it, :59, is kept"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.records);
    platform::call_report().start_call();
    AP7_SPECTRUM* read = read_written(jcamp(std::string(each.records) + "\r\n" + axis(2, 1, 2), "1 1 2\r\n"));
    ASSERT_NE(read, nullptr);
    const uint32_t time = packed(header(read).time);
    EXPECT_EQ(platform::call_report().notes, notes_of(each.note, each.second_note));
    if (each.long_date == nullptr) {
      EXPECT_EQ(time, 0u);
      continue;
    }
    AP7_SPECTRUM* same = read_written(jcamp("##LONGDATE=" + std::string(each.long_date) + "\r\n" + axis(2, 1, 2), "1 1 2\r\n"));
    ASSERT_NE(same, nullptr);
    EXPECT_NE(time, 0u);
    EXPECT_EQ(time, packed(header(same).time));
    read = read_text(jcamp(std::string(each.records) + "\r\n" + axis(2, 1, 2), "1 1 2\r\n"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(packed(header(read).time), 0u) << "the library's callers";
  }
}

// Read as written, a year is the one written, 1900 to 1969 too (which the
// library's own conversion takes for two-digit years of this century), and
// a date the stored time cannot hold leaves the spectrum undated, with a
// note, rather than dated at the stored time's last second; the edges the
// note names are both held, and the count 0, no time, is not. The times
// are seconds since 1899-12-31 00:00 UTC, worked out apart from the library.
TEST_F(Jcamp, ReadAsWrittenAYearIsTheOneWrittenAndOneTheFileCannotKeepIsNoDate) {
  expect_stored_times({
      {"##LONGDATE=1965/03/05 14:00:00", 2056802400u, nullptr},
      {"##DATE=1965-03-05T14:00:00", 2056802400u, nullptr},
      {"##DATE=05-MAR-1965\r\n##TIME=14:00:00", 2056802400u, nullptr},
      {"##DATE=69/01/01\r\n##TIME=14:00:00", 2177589600u, nullptr},
      {"##LONGDATE=1900/01/01", 86400u, nullptr},
      {"##DATE=98/10/1\r\n##TIME=10:00", 3116311200u, nullptr},
      {"##LONGDATE=2040/01/01 10:00:00", 0u,
       "its date \"2040/01/01 10:00:00\" lies outside the native file's dates, 1899-12-31T00:00:01Z to "
       "2036-02-06T06:28:15Z, so the spectrum has no collection time"},
      {"##DATE=12-MAY-65\r\n##TIME=14:00:00", 0u,
       "its date \"12-MAY-65\" with its time \"14:00:00\" lies outside the native file's dates, "
       "1899-12-31T00:00:01Z to 2036-02-06T06:28:15Z, so the spectrum has no collection time"},
      // The span's edges: the count 0 is no time, and 2^32 - 1 its last second.
      {"##DATE=2036-02-06T06:28:15Z", 4294967295u, nullptr},
      {"##DATE=2036-02-06T07:28:15+01:00", 4294967295u, nullptr},
      {"##DATE=2036-02-06T06:28:16Z", 0u,
       "its date \"2036-02-06T06:28:16Z\" lies outside the native file's dates, 1899-12-31T00:00:01Z to "
       "2036-02-06T06:28:15Z, so the spectrum has no collection time"},
      {"##DATE=1899-12-31T00:00:01Z", 1u, nullptr},
      {"##DATE=1899-12-31T00:00:00Z", 0u,
       "its date \"1899-12-31T00:00:00Z\" lies outside the native file's dates, 1899-12-31T00:00:01Z to "
       "2036-02-06T06:28:15Z, so the spectrum has no collection time"},
      {"##LONGDATE=1899/12/30 23:59:59", 0u,
       "its date \"1899/12/30 23:59:59\" lies outside the native file's dates, 1899-12-31T00:00:01Z to "
       "2036-02-06T06:28:15Z, so the spectrum has no collection time"},
      // A 24:00 beyond the span: nothing is kept, so nothing is said to be
      // kept as another time. No leap second lies beyond it: a :60 before
      // 1972 is a time no calendar has.
      {"##DATE=1899-12-30T24:00:00Z", 0u,
       "its date \"1899-12-30T24:00:00Z\" lies outside the native file's dates, 1899-12-31T00:00:01Z to "
       "2036-02-06T06:28:15Z, so the spectrum has no collection time"},
      {"##DATE=1899-12-30T23:59:60Z", 0u,
       "its date \"1899-12-30T23:59:60Z\" names a day or a time of day that the calendar does not have, so the "
       "spectrum has no collection time"},
      {"##DATE=2016-12-31T23:59:59Z", 3692303999u, nullptr},
  });
}

// Stored times of the tables below: seconds since 1899-12-31 00:00 UTC, from
// Unix times (seconds since 1970) and the 25,568 days between the two starts.
constexpr uint32_t kFrom1970 = 25568u * 86400u;
constexpr uint32_t kMarch5th2024 = 1709596800u + kFrom1970;  // 2024-03-05T00:00:00Z
constexpr uint32_t kNewYear2025 = 1735689600u + kFrom1970;   // 2025-01-01T00:00:00Z
constexpr uint32_t kNewYear2017 = 1483228800u + kFrom1970;   // 2017-01-01T00:00:00Z
constexpr uint32_t kNewYear2012 = 1325376000u + kFrom1970;   // 2012-01-01T00:00:00Z
constexpr uint32_t kJuly1972 = 78796800u + kFrom1970;         // 1972-07-01T00:00:00Z
constexpr uint32_t kJuly2015 = 1435708800u + kFrom1970;       // 2015-07-01T00:00:00Z
constexpr uint32_t kHour = 3600u;
constexpr uint32_t kMinute = 60u;
// The end of the note on a date or time the calendar does not have.
const std::string kOffTheCalendar =
    " names a day or a time of day that the calendar does not have, so the spectrum has no collection time";

// Read as written, a ##TIME is read on the one clock of the dates: hours
// and minutes, seconds and a fraction after them, "AM" or "PM" after a time
// of 1 to 12 hours, a zone (Z, an offset, UTC or GMT with one or none), and
// what follows them quoted in a note, the time kept. A time in no form is
// said and the day's start kept, as before; one the calendar does not have
// is judged as inside a date, and the note quotes the date with it. 24:00
// is the end of its day, as ISO 8601 writes it: the next day's start. The
// test's zone is UTC.
TEST_F(Jcamp, ReadAsWrittenATimeIsReadOnTheClockOfTheDates) {
  const char* const local_time_note =
      ", which the reader does not read, so that is left out and the time taken as local time (a zone is written "
      "Z, +05:00 or UTC+5)";
  const std::string in_no_form =
      " is in no form the reader knows (14:22:01, 2:22:01 PM, 14:22:01+05:00), so the spectrum's collection time "
      "is the start of its day";
  const std::string unread_cet = std::string("its time \"14:22 CET\" ends in \"CET\"") + local_time_note;
  const std::string unread_offset = std::string("its time \"14:22 UTC+25\" ends in \"UTC+25\"") + local_time_note;
  const std::string unread_after_zone =
      "its time \"14:22 +01:00 approx.\" ends in \"approx.\", which the reader does not read, so that is left out";
  const std::string short_minutes = "its time \"14:2\"" + in_no_form;
  const std::string thirteen_pm = "its time \"13:00 PM\"" + in_no_form;
  const std::string hour_25 = "its date \"2024-03-05\" with its time \"25:00:00\"" + kOffTheCalendar;
  const std::string minute_60 = "its date \"2024-03-05\" with its time \"14:60\"" + kOffTheCalendar;
  const std::string after_midnight = "its date \"2024-03-05\" with its time \"24:00:01\"" + kOffTheCalendar;
  const std::string in_a_date = "its date \"2024/03/05 14:2\" is in no form the reader knows (2024-03-05T14:22:01, "
                                "2024/03/05, 05.03.2024, 12-MAY-1998 or Tue Mar 05 14:22:01 2024), so the spectrum "
                                "has no collection time";
  expect_stored_times({
      // The 12-hour clock.
      {"##DATE=2024-03-05\r\n##TIME=2:30 PM", kMarch5th2024 + 14 * kHour + 30 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=02:30:00 PM", kMarch5th2024 + 14 * kHour + 30 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=2:30pm", kMarch5th2024 + 14 * kHour + 30 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=2:30 AM", kMarch5th2024 + 2 * kHour + 30 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=12:00 AM", kMarch5th2024, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=12:59:59 AM", kMarch5th2024 + 59 * kMinute + 59, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=12:00 PM", kMarch5th2024 + 12 * kHour, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=12:05:30 PM", kMarch5th2024 + 12 * kHour + 5 * kMinute + 30, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=13:00 PM", kMarch5th2024, thirteen_pm.c_str()},
      {"##DATE=2024-03-05T2:30 PM", kMarch5th2024 + 14 * kHour + 30 * kMinute, nullptr},
      {"##DATE=2024/03/05 02:30:00 PM +01:00", kMarch5th2024 + 13 * kHour + 30 * kMinute, nullptr},
      // Zones: the instant each names.
      {"##DATE=2024-03-05\r\n##TIME=14:22 UTC+5", kMarch5th2024 + 9 * kHour + 22 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=14:22 +05:00", kMarch5th2024 + 9 * kHour + 22 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=14:22+0530", kMarch5th2024 + 8 * kHour + 52 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=14:22:01Z", kMarch5th2024 + 14 * kHour + 22 * kMinute + 1, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=14:22 UTC", kMarch5th2024 + 14 * kHour + 22 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=2:30 PM GMT-3", kMarch5th2024 + 17 * kHour + 30 * kMinute, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=14:22 GMT-03:30", kMarch5th2024 + 17 * kHour + 52 * kMinute, nullptr},
      {"##DATE=2024-03-05 14:22 UTC+5", kMarch5th2024 + 9 * kHour + 22 * kMinute, nullptr},
      // What stays unread is quoted; the time before it is kept.
      {"##DATE=2024-03-05\r\n##TIME=14:22 CET", kMarch5th2024 + 14 * kHour + 22 * kMinute, unread_cet.c_str()},
      {"##DATE=2024-03-05\r\n##TIME=14:22 UTC+25", kMarch5th2024 + 14 * kHour + 22 * kMinute,
       unread_offset.c_str()},
      {"##DATE=2024-03-05\r\n##TIME=14:22 +01:00 approx.", kMarch5th2024 + 13 * kHour + 22 * kMinute,
       unread_after_zone.c_str()},
      // Short and out of range: as inside a date.
      {"##DATE=2024-03-05\r\n##TIME=14:2", kMarch5th2024, short_minutes.c_str()},
      {"##DATE=2024/03/05 14:2", 0u, in_a_date.c_str()},
      {"##DATE=2024-03-05\r\n##TIME=25:00:00", 0u, hour_25.c_str()},
      {"##DATE=2024-03-05\r\n##TIME=14:60", 0u, minute_60.c_str()},
      // 24:00 ends its day.
      {"##DATE=2024-03-05\r\n##TIME=24:00", kMarch5th2024 + 24 * kHour,
       "its time \"24:00\" ends its day at 24:00, which is kept as the start of the next, 2024-03-06"},
      {"##DATE=2024-12-31T24:00:00Z", kNewYear2025,
       "its date \"2024-12-31T24:00:00Z\" ends its day at 24:00, which is kept as the start of the next, "
       "2025-01-01"},
      {"##DATE=2024-03-05\r\n##TIME=24:00:01", 0u, after_midnight.c_str()},
  });
}

// Read as written, a second of 60 is a leap second only where there was
// one, after 23:59:59 UTC, the last second of a day, wherever its zone puts
// it, on one of the 27 days from 30 June 1972 to 31 December 2016 that had
// one; it is kept as the second before, said. A :60 in any other minute, or
// on any other day, is a time the calendar does not have.
TEST_F(Jcamp, ReadAsWrittenOnlyTheLastSecondOfADayIsALeapSecond) {
  const std::string kept =
      " gives a leap second, :60, which the native file's count of seconds does not hold, so the second before "
      "it, :59, is kept";
  const std::string utc = "its date \"2016-12-31T23:59:60Z\"" + kept;
  const std::string zoned = "its date \"2017-01-01T00:59:60+01:00\"" + kept;
  const std::string in_time = "its time \"23:59:60\"" + kept;
  const std::string other_minute = "its date \"2024-03-05T14:22:60Z\"" + kOffTheCalendar;
  const std::string zone_shifted = "its date \"2016-12-31T23:59:60+01:00\"" + kOffTheCalendar;
  const std::string time_minute = "its date \"2024-03-05\" with its time \"14:22:60\"" + kOffTheCalendar;
  const std::string first = "its date \"1972-06-30T23:59:60Z\"" + kept;
  const std::string indian = "its date \"2015-07-01T05:29:60+05:30\"" + kept;
  const std::string no_leap_second = "its date \"2024-03-05T23:59:60Z\"" + kOffTheCalendar;
  const std::string june_2016 = "its date \"2016-06-30T23:59:60Z\"" + kOffTheCalendar;
  const std::string zoned_no_leap_second = "its date \"2024-03-06T00:59:60+01:00\"" + kOffTheCalendar;
  expect_stored_times({
      {"##DATE=2016-12-31T23:59:60Z", kNewYear2017 - 1, utc.c_str()},
      {"##DATE=2017-01-01T00:59:60+01:00", kNewYear2017 - 1, zoned.c_str()},
      {"##DATE=2016-12-31\r\n##TIME=23:59:60", kNewYear2017 - 1, in_time.c_str()},
      {"##DATE=2024-03-05T14:22:60Z", 0u, other_minute.c_str()},
      {"##DATE=2016-12-31T23:59:60+01:00", 0u, zone_shifted.c_str()},
      {"##DATE=2024-03-05\r\n##TIME=14:22:60", 0u, time_minute.c_str()},
      {"##DATE=1972-06-30T23:59:60Z", kJuly1972 - 1, first.c_str()},
      {"##DATE=2015-07-01T05:29:60+05:30", kJuly2015 - 1, indian.c_str()},
      {"##DATE=2024-03-05T23:59:60Z", 0u, no_leap_second.c_str()},
      {"##DATE=2016-06-30T23:59:60Z", 0u, june_2016.c_str()},
      {"##DATE=2024-03-06T00:59:60+01:00", 0u, zoned_no_leap_second.c_str()},
  });
}

// Read as written, what else a file states of its date and time is said
// where it is left out: a date or time in no form beside one read, one
// that names another day or time than the one read (a ##LONGDATE wins over
// a ##DATE, a time in the date over a ##TIME, of two of a kind the last),
// a time without a date, and a fraction of a second, which the native
// file's whole seconds drop. Those that agree go unsaid. The test's zone
// is UTC.
TEST_F(Jcamp, ReadAsWrittenWhatIsLeftOutOfADateIsSaid) {
  const std::string date_in_no_form =
      " is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, 05.03.2024, 12-MAY-1998 or Tue Mar 05 "
      "14:22:01 2024), so it is left out";
  const std::string time_in_no_form =
      " is in no form the reader knows (14:22:01, 2:22:01 PM, 14:22:01+05:00), so it is left out";
  const std::string read_instead = ", which is read instead, so it is left out";
  const std::string garbage = "its date \"garbage\"" + date_in_no_form;
  const std::string junk = "its time \"junk\"" + time_in_no_form;
  const std::string two_times = "its time \"10:00\" names another day or time than its time \"11:00\"" + read_instead;
  const std::string two_dates =
      "its date \"2024-03-05\" names another day or time than its date \"2024-03-06\" with its time \"10:00\"" +
      read_instead;
  const std::string time_in_date =
      "its time \"10:00\" names another day or time than its date \"2024-03-05T09:00\"" + read_instead;
  const std::string other_instant = "its date \"2024-03-05T10:00Z\" names another day or time than its date "
                                    "\"2024/03/05 10:00:00 +0100\"" + read_instead;
  const std::string without_date = " is given without a date, so the spectrum has no collection time";
  const std::string lone_time = "its time \"14:22\"" + without_date;
  const std::string lone_unread_time = "its time \"2 pm\"" + without_date;
  const std::string fraction =
      "its time \"14:22:01.5\" gives a fraction of a second, and the native file keeps whole seconds, so the "
      "fraction is dropped";
  const uint32_t october_1st_1998 = 907200000u + kFrom1970;  // 1998-10-01T00:00:00Z
  expect_stored_times({
      // In no form, beside a date and a time read.
      {"##DATE=2024-03-05\r\n##TIME=10:00\r\n##LONGDATE=garbage", kMarch5th2024 + 10 * kHour, garbage.c_str()},
      {"##LONGDATE=garbage\r\n##DATE=2024-03-05", kMarch5th2024, garbage.c_str()},
      {"##DATE=2024-03-05\r\n##TIME=junk\r\n##TIME=10:00", kMarch5th2024 + 10 * kHour, junk.c_str()},
      {"##DATE=2024-03-05T10:00\r\n##TIME=junk", kMarch5th2024 + 10 * kHour, junk.c_str()},
      // Another day or time than the one read.
      {"##DATE=2024-03-05\r\n##TIME=10:00\r\n##TIME=11:00", kMarch5th2024 + 11 * kHour, two_times.c_str()},
      {"##DATE=2024-03-05\r\n##DATE=2024-03-06\r\n##TIME=10:00", kMarch5th2024 + 34 * kHour, two_dates.c_str()},
      {"##DATE=2024-03-05T09:00\r\n##TIME=10:00", kMarch5th2024 + 9 * kHour, time_in_date.c_str()},
      {"##DATE=2024-03-05T10:00Z\r\n##LONGDATE=2024/03/05 10:00:00 +0100", kMarch5th2024 + 9 * kHour,
       other_instant.c_str()},
      // The same day and time, or the same instant, written twice.
      {"##DATE=98/10/1\r\n##LONGDATE=1998/10/01 10:00:00", october_1st_1998 + 10 * kHour, nullptr},
      {"##DATE=2024-03-05\r\n##TIME=10:00\r\n##TIME=10:00:00", kMarch5th2024 + 10 * kHour, nullptr},
      {"##DATE=2024-03-05T10:00Z\r\n##LONGDATE=2024/03/05 11:00:00 +0100", kMarch5th2024 + 10 * kHour, nullptr},
      {"##DATE=2024-03-05T10:00:00Z\r\n##TIME=11:00 +01:00", kMarch5th2024 + 10 * kHour, nullptr},
      // A time without a date.
      {"##TIME=14:22", 0u, lone_time.c_str()},
      {"##TIME=2 pm", 0u, lone_unread_time.c_str()},
      // A fraction of a second: kept to the second before it.
      {"##DATE=2024-03-05\r\n##TIME=14:22:01.5", kMarch5th2024 + 14 * kHour + 22 * kMinute + 1, fraction.c_str()},
      {"##DATE=2024-03-05\r\n##TIME=14:22:01.00", kMarch5th2024 + 14 * kHour + 22 * kMinute + 1, nullptr},
  });
}

// The zone files of the tests that need a real zone's rules: where the
// machine has none, the line a test is skipped with; else empty.
std::string without_zone_file(const char* zone) {
  const char* folder = std::getenv("TZDIR");
  const std::string file = std::string(folder != nullptr ? folder : "/usr/share/zoneinfo") + "/" + zone;
  return std::filesystem::exists(file) ? "" : "the machine has no time zone file " + file;
}

// Read as written, a local time the clocks skipped is said, and the
// spectrum left undated, as a day no calendar has: Berlin's clocks went
// from 02:00 to 03:00 on 2024-03-31, and Apia left out 2011-12-30 (from
// UTC-10 to UTC+14). The times either side are kept. A day alone whose
// midnight the clocks skipped, going from 00:00 to 01:00 as Sao Paulo's did
// on 2018-11-04 (a rule of UTC-3, UTC-2 from the first Sunday of November,
// which needs no zone file), was not left out: it starts at 01:00, as the
// day before ends.
TEST_F(Jcamp, ReadAsWrittenALocalTimeTheClocksSkippedIsNoDate) {
  const std::string skipped =
      " names a day or a time of day that the local time zone skipped, so the spectrum has no collection time";
  const std::string midnight_skipped = "its date \"2018-11-04\" with its time \"00:30\"" + skipped;
  const uint32_t november_4th_2018 = 1541289600u + kFrom1970;  // 2018-11-04T00:00:00Z
  setenv("TZ", "BRT3BRST,M11.1.0/0,M2.3.0/0", 1);
  expect_stored_times({
      {"##DATE=2018-11-04", november_4th_2018 + 3 * kHour, nullptr},  // 01:00 at UTC-2
      {"##DATE=2018-11-04\r\n##TIME=00:30", 0u, midnight_skipped.c_str()},
      {"##DATE=2018-11-03", november_4th_2018 - 21 * kHour, nullptr},  // 00:00 at UTC-3
      {"##DATE=2018-11-03T24:00", november_4th_2018 + 3 * kHour,
       "its date \"2018-11-03T24:00\" ends its day at 24:00, which is kept as the start of the next, 2018-11-04"},
  });
  const std::string berlin_time = "its date \"2024-03-31\" with its time \"02:30\"" + skipped;
  const std::string berlin_date = "its date \"2024-03-31T02:30:00\"" + skipped;
  const std::string apia_day = "its date \"2011-12-30\"" + skipped;
  const std::string apia_noon = "its date \"30.12.2011\" with its time \"12:00 PM\"" + skipped;
  const uint32_t berlin_day = kMarch5th2024 + 26 * 24 * kHour;  // 2024-03-31T00:00:00Z
  const std::string berlin_lacking = without_zone_file("Europe/Berlin");
  const std::string apia_lacking = without_zone_file("Pacific/Apia");
  if (!berlin_lacking.empty() || !apia_lacking.empty())
    GTEST_SKIP() << (!berlin_lacking.empty() ? berlin_lacking : apia_lacking);
  setenv("TZ", "Europe/Berlin", 1);
  expect_stored_times({
      {"##DATE=2024-03-31\r\n##TIME=02:30", 0u, berlin_time.c_str()},
      {"##DATE=2024-03-31T02:30:00", 0u, berlin_date.c_str()},
      {"##DATE=2024-03-31T01:59:59", berlin_day + 59 * kMinute + 59, nullptr},  // UTC+1
      {"##DATE=2024-03-31T03:00:00", berlin_day + kHour, nullptr},              // UTC+2
      {"##DATE=2024-03-31T02:30:00+01:00", berlin_day + kHour + 30 * kMinute, nullptr},
  });
  setenv("TZ", "Pacific/Apia", 1);
  const uint32_t apia_skipped_day = kNewYear2012 - 2 * 24 * kHour;  // 2011-12-30T00:00:00Z
  expect_stored_times({
      {"##DATE=2011-12-30", 0u, apia_day.c_str()},
      {"##DATE=30.12.2011\r\n##TIME=12:00 PM", 0u, apia_noon.c_str()},
      {"##DATE=2011-12-29T23:59:59", apia_skipped_day + 10 * kHour - 1, nullptr},  // UTC-10
      {"##DATE=2011-12-31", apia_skipped_day + 10 * kHour, nullptr},               // UTC+14
  });
}

// Read as written, a local time the clocks showed twice, as Berlin's went
// back from 03:00 to 02:00 on 2024-10-27, is the first of the two, in
// daylight-saving time (UTC+2), said; the times either side, and one with
// its zone, are unsaid.
TEST_F(Jcamp, ReadAsWrittenALocalTimeTheClocksShowedTwiceIsTheFirst) {
  const std::string lacking = without_zone_file("Europe/Berlin");
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  setenv("TZ", "Europe/Berlin", 1);
  const uint32_t fallback_day = 1729987200u + kFrom1970;  // 2024-10-27T00:00:00Z
  const std::string twice = " names a local time the clocks showed twice, as they were put back, so the first, "
                            "2024-10-27T02:30:00+02:00, is kept";
  const std::string in_date = "its date \"2024-10-27T02:30:00\"" + twice;
  const std::string with_time = "its date \"2024-10-27\" with its time \"02:30\"" + twice;
  expect_stored_times({
      {"##DATE=2024-10-27T02:30:00", fallback_day + 30 * kMinute, in_date.c_str()},
      {"##DATE=2024-10-27\r\n##TIME=02:30", fallback_day + 30 * kMinute, with_time.c_str()},
      {"##DATE=2024-10-27T01:59:59", fallback_day - 1, nullptr},                // UTC+2
      {"##DATE=2024-10-27T03:00:00", fallback_day + 2 * kHour, nullptr},        // UTC+1
      {"##DATE=2024-10-27T02:30:00+01:00", fallback_day + 90 * kMinute, nullptr},
      {"##DATE=2024-10-27", fallback_day - 2 * kHour, nullptr},                 // 00:00 at UTC+2
  });
}

// Read as written, a zone of 0 is UTC, as ISO's "Z" is, wherever the reader
// is; the library's callers keep such a time as local time.
TEST_F(Jcamp, ReadAsWrittenAZoneOfNoHoursIsUtc) {
  setenv("TZ", "CET-1", 1);
  const std::string zoned = jcamp("##LONGDATE=2024/03/05 14:22:01 +0000\r\n" + axis(2, 1, 2), "1 1 2\r\n");
  AP7_SPECTRUM* read = read_written(zoned);
  ASSERT_NE(read, nullptr);
  const uint32_t as_written = packed(header(read).time);
  AP7_SPECTRUM* utc = read_written(jcamp("##DATE=2024-03-05T14:22:01Z\r\n" + axis(2, 1, 2), "1 1 2\r\n"));
  ASSERT_NE(utc, nullptr);
  EXPECT_EQ(as_written, packed(header(utc).time));
  read = read_text(zoned);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(as_written - packed(header(read).time), 3600u) << "the library's callers read it as local time";
}

// The library's callers read a date as year/month/day apart by '/', a year
// below 1900 counted from 1900 (0 to 69 from 2000), a time as hours,
// minutes and seconds apart by ':' up to the first other character, a day
// or second past its month or minute carried into the next, and a date
// without a time undated; nothing is noted. The test's zone is UTC.
TEST_F(Jcamp, TheLibrarysCallersReadDatesByTheirOwnRules) {
  expect_stored_times(
      {
          {"##DATE=98/11/30\r\n##TIME=10:00:00", 912420000u + kFrom1970, nullptr},  // 1998-11-30T10:00:00Z
          {"##DATE=24/03/05\r\n##TIME=14:22:01", kMarch5th2024 + 14 * kHour + 22 * kMinute + 1, nullptr},
          {"##TIME=14:22:01\r\n##DATE=2024/03/05", kMarch5th2024 + 14 * kHour + 22 * kMinute + 1, nullptr},
          {"##DATE=2023/02/30\r\n##TIME=10:00", 1677715200u + kFrom1970 + 10 * kHour, nullptr},  // 2023-03-02
          {"##DATE=2024/03/05\r\n##TIME=14:22:60", kMarch5th2024 + 14 * kHour + 23 * kMinute, nullptr},
          {"##DATE=2024/03/05\r\n##TIME=2:30 PM", kMarch5th2024 + 2 * kHour + 30 * kMinute, nullptr},
          {"##LONGDATE=2024/03/05 14:22:01.5 +0000\r\n##TIME=09:00:00",
           kMarch5th2024 + 14 * kHour + 22 * kMinute + 1, nullptr},
          {"##LONGDATE=2024/03/05\r\n##TIME=09:00:00", kMarch5th2024 + 9 * kHour, nullptr},
          {"##DATE=2024/03/05", 0u, nullptr},
          {"##DATE=2024-03-05\r\n##TIME=10:00", 0u, nullptr},
          {"##DATE=2024/13/05\r\n##TIME=10:00", 0u, nullptr},
          {"##DATE=2024/03/05\r\n##TIME=10:00\r\n##TIME=11:00", kMarch5th2024 + 11 * kHour, nullptr},
          {"##TIME=14:22", 0u, nullptr},
          {"##DATE=2024/03/05\r\n##TIME=14:22:01.5", kMarch5th2024 + 14 * kHour + 22 * kMinute + 1, nullptr},
      },
      ap23_Reading::library);
}

TEST_F(Jcamp, LongDateWinsOverDateAndItsZoneGivesLocalTime) {
  GU4_TM expected{42, 15, 14, 14, 1, 101, 0, 0, -1};
  AP7_SPECTRUM* read = read_text(jcamp("##LONG DATE=2001/02/14 15:15:42 +0100\r\n##DATE=99/01/01\r\n##TIME=01:02:03\r\n" +
                                           axis(2, 1, 2),
                                       "1 1 2\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).time), GU4_tm2Time(&expected));
  GU4_TM short_date{3, 2, 1, 18, 5, 91, 0, 0, -1};
  read = read_text(jcamp("##DATE=91/06/18\r\n##TIME=01:02:03\r\n" + axis(2, 1, 2), "1 1 2\r\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).time), GU4_tm2Time(&short_date));
}

TEST_F(Jcamp, DescriptiveRecordsGoToTheCommentAndTheTitleToTheHeader) {
  AP7_SPECTRUM* read = read_text(
      "##TITLE=Indene\r\n##JCAMP-DX=4.24\r\n##STATE=gas\r\n##OWNER=nobody\r\n##NAMES=one\r\ntwo\r\n" +
      axis(2, 1, 2) + "##XYDATA=(X++(Y..Y))\r\n1 1 2\r\n##END=\r\n");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(title(read), "Indene");
  EXPECT_STREQ(ap7d_GetCommentText(read), "##STATE=gas ##OWNER=nobody ##NAMES=one two ");
}

TEST_F(Jcamp, PairsAreResampledOntoTheLaserGrid) {
  std::string table;
  for (int i = 0; i <= 100; ++i) table += std::to_string(1000 + 2 * i) + ", " + std::to_string(2 * (1000 + 2 * i)) + "\r\n";
  AP7_SPECTRUM* read = read_text("##TITLE=t\r\n##JCAMP-DX=5\r\n" + axis(101, 1000, 1200) +
                                 "##XYDATA=(XY..XY)\r\n" + table + "##END=\r\n");
  ASSERT_NE(read, nullptr);
  const double step = 2.0 * 15798.0 / 32768.0;
  EXPECT_NEAR(ap7b_GetXSpacing(read), step, 1e-4);
  EXPECT_NEAR(header(read).first_x, std::trunc(1000 / step + 0.9) * step, 1e-3);
  const std::vector<float> y = values(read);
  for (size_t i = 0; i < y.size(); ++i)
    EXPECT_NEAR(y[i], 2 * (header(read).first_x + i * step), 1e-2) << i;
}

// Pairs far apart go on a grid of at most four points for each pair, its
// step grown past the usual bound, where that bound would give millions
// (two pairs 5.17e8 apart: 2^24 points; 100 pairs over 1e9: 6.5e7); pairs
// near each other keep the grid near their spacing. Either way the values
// lie on the line the pairs lie on. The library's callers read one pair a
// line: several are refused.
TEST_F(Jcamp, PairsFarApartCostNoMoreThanTheirCount) {
  const struct {
    int pairs;
    double first_x, step;
  } cases[] = {{2, 1000, 5.17e8}, {100, 0, 1e7}, {101, 1000, 2}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.pairs);
    std::ostringstream table;
    table.precision(17);
    for (int i = 0; i < each.pairs; ++i) table << each.first_x + i * each.step << ", " << 3 * i << "\r\n";
    AP7_SPECTRUM* read = read_text("##TITLE=t\r\n##JCAMP-DX=5\r\n" +
                                   axis(each.pairs, each.first_x, each.first_x + (each.pairs - 1) * each.step) +
                                   "##XYDATA=(XY..XY)\r\n" + table.str() + "##END=\r\n");
    ASSERT_NE(read, nullptr);
    const uint32_t points = packed(header(read).points);
    EXPECT_LE(points, 4u * each.pairs);
    EXPECT_GE(points, 2u);
    if (each.step < 32) {
      EXPECT_NEAR(ap7b_GetXSpacing(read), 2.0 * 15798.0 / 32768.0, 1e-4);
    }
    const double first = header(read).first_x, spacing = ap7b_GetXSpacing(read);
    const std::vector<float> y = values(read);
    for (size_t i = 0; i < y.size(); ++i)
      EXPECT_NEAR(y[i], 3 * (first + i * spacing - each.first_x) / each.step, 1e-3 * each.pairs) << i;
  }
  platform::call_report().start_call();
  EXPECT_EQ(read_text("##TITLE=t\r\n##JCAMP-DX=5\r\n" + axis(4, 1000, 1006) +
                      "##XYDATA=(XY..XY)\r\n1000,0.1;1002,0.2\r\n1004,0.3;1006,0.4\r\n##END=\r\n"),
            nullptr);
  EXPECT_EQ(platform::call_report().failure,
            "line 7, in the table at line 6, holds \"1000,0.1;1002,0.2\": it is no X and Y, two numbers apart by a "
            "comma, the list separator or blanks");
}

// Read as written, a pair's number takes one sign: "+-1" is no -1.
TEST_F(Jcamp, PairsReadAsWrittenRefuseANumberOfTwoSigns) {
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"400,+-1", "its Y \"+-1\" is neither a number within 64-bit numbers nor \"?\", a missing value"},
      {"+-400,1", "its X \"+-400\" is no number within 64-bit numbers"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.line);
    platform::call_report().start_call();
    EXPECT_EQ(read_written("##TITLE=t\r\n##JCAMP-DX=5\r\n" + axis(2, 400, 401) + "##XYDATA=(XY..XY)\r\n" +
                           each.line + "\r\n401,2\r\n##END=\r\n"),
              nullptr);
    EXPECT_EQ(platform::call_report().failure,
              "line 7, in the table at line 6, holds \"" + std::string(each.line) + "\": " + each.why);
  }
}

// ---------------------------------------------------------------------------
// The writer

TEST_F(Jcamp, WritesTheHeaderTableAndEndRecordAsTheFormatDefines) {
  const std::string text = written(spectrum(4000, 3998, {1.0f, kNaN, 2.0f}));
  EXPECT_EQ(text,
            "##TITLE=Polystyrene\r\n"
            "##JCAMP-DX=5.01  $$ Corvane v. 521\r\n"
            "##DATATYPE=INFRARED SPECTRUM\r\n"
            "##ORIGIN=Public Domain\r\n"
            "##OWNER=Corvane\r\n"
            "##LONGDATE=2024/07/15\r\n"
            "##TIME=10:20:30\r\n"
            "##DATA PROCESSING=\r\n"
            "##XUNITS=1/CM\r\n"
            "##YUNITS=ABSORBANCE\r\n"
            "##FIRSTX=4000.000000\r\n"
            "##LASTX=3998.000000\r\n"
            "##FIRSTY=1.000000\r\n"
            "##MAXX=4000.000000\r\n"
            "##MINX=3998.000000\r\n"
            "##MAXY=2.000000\r\n"
            "##MINY=1.000000\r\n"
            "##XFACTOR=1.000000\r\n"
            "##YFACTOR=1.000000E-008\r\n"
            "##NPOINTS=3\r\n"
            "##DELTAX=-1.000000\r\n"
            "##XYDATA=(X++(Y..Y))\r\n"
            "4000.000 100000000 ? 200000000 \r\n"
            "##END=\r\n");
}

// One point has no step: its first X is its last, and DELTAX 0. A
// spectrum without a stored time has no date records.
TEST_F(Jcamp, AnUndatedSpectrumOfOnePointIsWrittenWithItsFirstXAsItsLast) {
  AP7_SPECTRUM* made = spectrum(1500.5f, 1600, {-0.25f});
  header(made).time = 0;
  EXPECT_EQ(written(made),
            "##TITLE=Polystyrene\r\n"
            "##JCAMP-DX=5.01  $$ Corvane v. 521\r\n"
            "##DATATYPE=INFRARED SPECTRUM\r\n"
            "##ORIGIN=Public Domain\r\n"
            "##OWNER=Corvane\r\n"
            "##DATA PROCESSING=\r\n"
            "##XUNITS=1/CM\r\n"
            "##YUNITS=ABSORBANCE\r\n"
            "##FIRSTX=1500.500000\r\n"
            "##LASTX=1500.500000\r\n"
            "##FIRSTY=-0.250000\r\n"
            "##MAXX=1500.500000\r\n"
            "##MINX=1500.500000\r\n"
            "##MAXY=-0.250000\r\n"
            "##MINY=-0.250000\r\n"
            "##XFACTOR=1.000000\r\n"
            "##YFACTOR=1.000000E-009\r\n"
            "##NPOINTS=1\r\n"
            "##DELTAX=0.000000\r\n"
            "##XYDATA=(X++(Y..Y))\r\n"
            "1500.500 -250000000 \r\n"
            "##END=\r\n");
}

// Controls of the title and of the company's name go out as blanks, so
// that each record stays one line.
TEST_F(Jcamp, ATextHoldingLineBreaksStaysOneRecord) {
  AP7_SPECTRUM* made = spectrum(400, 402, {1, 2, 3});
  capobj_StrCopyN("Poly\r\n##NPOINTS=3\n\x1b[2J\t\x7f", header(made).title, sizeof header(made).title);
  ASSERT_EQ(GU6_SetConfig(AP23_CONFIG_SECTION, AP23_COMPANY_KEY, "Talvo\x0bLabs"), 1);
  const std::vector<std::string> lines = lines_of(written(made));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "##TITLE=Poly  ##NPOINTS=3  [2J  ");
  EXPECT_EQ(lines[3], "##ORIGIN=Talvo Labs");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("##NPOINTS", 0) == 0; }),
            1);
}

TEST_F(Jcamp, HistoryFlagsBecomeLinesInFlagOrder) {
  AP7_SPECTRUM* made = spectrum(400, 402, {1, 2, 3});
  for (int16_t flag : {3, 1, 0, 25, 42, 63}) ap7b_SetHistoryFlag(reinterpret_cast<AP_OBJECT*>(made), flag);
  const std::vector<std::string> lines = from_label(written(made), "##DATA PROCESSING");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{"##DATA PROCESSING=", "FFT", "Phase Correction and/or Apodization",
                                      "%Transmittance->Absorbance", "Converted from JCAMP", "##XUNITS=1/CM"}));
}

TEST_F(Jcamp, LongTitleAndOriginAreCutAndOldDatesAreShort) {
  AP7_SPECTRUM* made = spectrum(400, 402, {1, 2, 3});
  capobj_StrCopyN(std::string(100, 't').c_str(), header(made).title, sizeof header(made).title);
  GU4_TM when{0, 59, 23, 31, 11, 99, 0, 0, -1};
  header(made).time = GU4_tm2Time(&when);
  ASSERT_EQ(GU6_SetConfig(AP23_CONFIG_SECTION, AP23_COMPANY_KEY, std::string(100, 'c').c_str()), 1);
  const std::vector<std::string> lines = lines_of(written(made));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "##TITLE=" + std::string(70, 't'));
  EXPECT_EQ(lines[3], "##ORIGIN=" + std::string(69, 'c'));
  EXPECT_EQ(lines[5], "##DATE=99/12/31");
  EXPECT_EQ(lines[6], "##TIME=23:59:00");
}

struct UnitCase {
  uint32_t x_units;
  uint32_t y_units;
  const char* data_type;
  const char* x_text;
  const char* y_text;
};

class WrittenUnits : public Jcamp, public testing::WithParamInterface<UnitCase> {};

TEST_P(WrittenUnits, AreNamedByTheirCodes) {
  AP7_SPECTRUM* made = spectrum(400, 402, {10, 20, 50}, GetParam().y_units);
  header(made).x_units = GetParam().x_units;
  const std::string text = written(made);
  EXPECT_NE(text.find(std::string("##DATATYPE=") + GetParam().data_type + "\r\n"), std::string::npos);
  EXPECT_NE(text.find(std::string("##XUNITS=") + GetParam().x_text + "\r\n"), std::string::npos);
  EXPECT_NE(text.find(std::string("##YUNITS=") + GetParam().y_text + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Codes, WrittenUnits,
                         testing::Values(UnitCase{32, 31, "RAMAN SPECTRUM", "RAMAN SHIFT(1/CM)", "RAMAN INTENSITY"},
                                         UnitCase{4, 16, "INFRARED SPECTRUM", "MICROMETERS", "TRANSMITTANCE"},
                                         UnitCase{3, 11, "INFRARED SPECTRUM", "NANOMETERS", "REFLECTANCE"},
                                         UnitCase{8, 20, "INFRARED SPECTRUM", "", "KUBELKA MUNK"},
                                         UnitCase{7, 12, "INFRARED SPECTRUM", "UNKNOWN", "ARBITRARY UNITS"}));

TEST_F(Jcamp, PercentValuesAreWrittenAsFractions) {
  const std::vector<std::string> lines = from_label(written(spectrum(400, 402, {100, 50, 0}, 16)), "##FIRSTY");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "##FIRSTY=1.000000");
  EXPECT_EQ(lines[3], "##MAXY=1.000000");
  EXPECT_EQ(lines[6], "##YFACTOR=1.000000E-009");
  EXPECT_EQ(lines[10], "400.000 1000000000 500000000 0 ");
}

TEST_F(Jcamp, MinutesAreWrittenAsSeconds) {
  AP7_SPECTRUM* made = spectrum(1, 3, {1, 2, 3});
  header(made).x_units = 6;
  const std::vector<std::string> lines = from_label(written(made), "##XUNITS");
  ASSERT_GE(lines.size(), 15u);
  EXPECT_EQ(lines[0], "##XUNITS=SECONDS");
  EXPECT_EQ(lines[2], "##FIRSTX=60.000000");
  EXPECT_EQ(lines[3], "##LASTX=180.000000");
  EXPECT_EQ(lines[9], "##XFACTOR=1.000000");
  EXPECT_EQ(lines[12], "##DELTAX=60.000000");
}

TEST_F(Jcamp, LeadingMissingValuesAreLeftOutOfTheTable) {
  const std::vector<std::string> lines = from_label(written(spectrum(400, 404, {kNaN, kNaN, 1, kNaN, 1})), "##FIRSTX");
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "##FIRSTX=402.000000");
  EXPECT_EQ(lines[2], "##FIRSTY=1.000000");
  EXPECT_EQ(lines[9], "##NPOINTS=3");
  EXPECT_EQ(lines[12], "402.000 1000000000 ? 1000000000 ");
}

TEST_F(Jcamp, FreeLinesStayBelowSeventyEightCharacters) {
  std::vector<float> y(13, 0.5f);
  const std::vector<std::string> lines = from_label(written(spectrum(1000, 1012, y)), "##XYDATA");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "1000.000" + [] { std::string s; for (int i = 0; i < 6; ++i) s += " 500000000"; return s; }() + " ");
  EXPECT_EQ(lines[2].substr(0, 9), "1006.000 ");
  EXPECT_EQ(lines[3], "1012.000 500000000 ");
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST_F(Jcamp, NearIRWritesEightFixedWidthValuesALine) {
  near_ir();
  std::vector<float> y(20, 0.5f);
  y[9] = kNaN;
  const std::string text = written(spectrum(10000, 9962, y));
  const std::vector<std::string> lines = from_label(text, "##XYDATA");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "10000 " + repeated(" 500000 ", 8));
  EXPECT_EQ(lines[2], "9984  500000       ? " + repeated(" 500000 ", 6));
  EXPECT_EQ(lines[3], "9968 " + repeated(" 500000 ", 4));
  EXPECT_NE(text.find("##YFACTOR=0.000001\r\n"), std::string::npos);
  EXPECT_NE(text.find("##TIME=10:20:30\r\n##SAMPLEDESCRIPTION=Polystyrene        $$   1.00\r\n##DATA PROCESSING="),
            std::string::npos);
  const std::vector<std::string> fractional = from_label(written(spectrum(4000.5f, 4002.5f, {1, 1, 1})), "##XYDATA");
  ASSERT_EQ(fractional.size(), 3u);
  EXPECT_EQ(fractional[1], "4000.500 " + repeated("1000000 ", 3));
}

TEST_F(Jcamp, TheHeaderStepPrintsItsNumberInTheSampleDescription) {
  near_ir();
  AP7_SPECTRUM* made = spectrum(400, 402, {1, 2, 3});
  AP21_SPECTRUM_FILE* spectrum_file = opened("w.jdx", AP20_MODE_CREATE, kJcamp);
  ASSERT_NE(spectrum_file, nullptr);
  AP21_HEADERPARM parameter{reinterpret_cast<AP_OBJECT*>(made), 12.345f};
  EXPECT_EQ(send(AP21_MSG_WRITE_HEADER, spectrum_file, &parameter), 1u);
  EXPECT_EQ(send(AP21_MSG_WRITE_DATA, spectrum_file, made), 1u);
  close(spectrum_file);
  const std::string text = testsupport::read_file(path("w.jdx"));
  EXPECT_NE(text.find("##SAMPLEDESCRIPTION=Polystyrene        $$  12.35\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "##END=\r\n");
}

TEST_F(Jcamp, AnInterferogramIsWrittenInRetardations) {
  AP7_SPECTRUM* made = spectrum(0, 3, {0.5f, -2.0f, 1.0f, 0.25f}, AP41_YUNITS_INTERFEROGRAM);
  header(made).x_units = AP41_XUNITS_POINTS;
  header(made).LaserFreq = 15798.0f;
  header(made).SSP = 2.0f;
  header(made).Gain = 2.0f;
  header(made).FinalPeakPos = 1;
  const std::string text = written(made);
  const float step = 2.0f * 10000.0f / (15798.0f * 2.0f);
  auto f6 = [](float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return std::string(text);
  };
  EXPECT_EQ(from_label(text, "##DATATYPE")[0], "##DATATYPE=INFRARED INTERFEROGRAM");
  EXPECT_EQ(from_label(text, "##XUNITS"),
            (std::vector<std::string>{"##XUNITS=1/CM", "##RUNITS=MICROMETERS", "##AUNITS=VOLTS",
                                      "##FIRSTX=0.000000", "##LASTX=7899.000000", "##FIRSTA=0.250000",
                                      "##FIRSTR=0.000000", "##LASTR=" + f6(3.0f * step),
                                      "##MAXA=0.500000", "##MINA=-1.000000", "##RFACTOR=" + f6(step),
                                      "##AFACTOR=1.000000E-009", "##NPOINTS=4", "##DELTAR=" + f6(step), "##ALIAS=1/2",
                                      "##ZPD=1", "##RADATA=(R++(A..A))", "0.000 250000000 -1000000000 500000000 125000000 ", "##END="}));
}

// ---------------------------------------------------------------------------
// What the writer refuses

struct RefusedSpectrum {
  const char* name;
  std::vector<float> y;
  uint32_t y_units;
  bool near_ir;
};

class RefusedSpectra : public Jcamp, public testing::WithParamInterface<RefusedSpectrum> {};

TEST_P(RefusedSpectra, WriteNothing) {
  if (GetParam().near_ir) near_ir();
  AP7_SPECTRUM* made = spectrum(400, 400 + GetParam().y.size(), GetParam().y, GetParam().y_units);
  header(made).Gain = 0.0f;
  EXPECT_EQ(written(made, 0), "");
  AP21_SPECTRUM_FILE* spectrum_file = opened("w.jdx", AP20_MODE_CREATE, kJcamp);
  ASSERT_NE(spectrum_file, nullptr);
  EXPECT_EQ(send(AP21_MSG_WRITE_DATA, spectrum_file, made), 0u);
  close(spectrum_file);
  EXPECT_EQ(testsupport::read_file(path("w.jdx")), "");
}

const float kInf = std::numeric_limits<float>::infinity();
INSTANTIATE_TEST_SUITE_P(
    Spectra, RefusedSpectra,
    testing::Values(RefusedSpectrum{"infinite_value", {1, kInf, 2}, 17, false},
                    RefusedSpectrum{"negative_infinity", {-kInf, 1}, 17, false},
                    RefusedSpectrum{"all_missing", {kNaN, kNaN, kNaN}, 17, false},
                    RefusedSpectrum{"interferogram_without_gain", {1, 2}, AP41_YUNITS_INTERFEROGRAM, false},
                    RefusedSpectrum{"near_ir_beyond_32_bits", {1, 2147.5f}, 17, true},
                    RefusedSpectrum{"near_ir_percent_beyond_32_bits", {1, -214750.0f}, 16, true}),
    [](const testing::TestParamInfo<RefusedSpectrum>& info) { return std::string(info.param.name); });

TEST_F(Jcamp, NearIRValuesInsideThirtyTwoBitsAreWritten) {
  near_ir();
  const std::string text = written(spectrum(400, 401, {2147.48f, -2147.48f}));
  const std::string largest = std::to_string(static_cast<int32_t>(static_cast<double>(2147.48f) * 1.0e6));
  EXPECT_NE(text.find(" " + largest + " -" + largest + " "), std::string::npos);
}

TEST_F(Jcamp, FirstAndLastXBothZeroWriteNothing) {
  EXPECT_EQ(written(spectrum(0, 0, {1, 2}), 0), "");
}

// Each table integer is the value in the header's units times F, cut
// toward zero: reckoned here in long double from the format's rules, for
// values whose product in single precision strays by a float's step.
TEST_F(Jcamp, TableIntegersAreTheValuesTimesTheFactorTruncated) {
  std::vector<float> y;
  for (int i = 0; i < 600; ++i) y.push_back(static_cast<float>(std::sin(i * 0.37) * 97.3 + (i % 5) * 0.011));
  for (uint32_t y_units : {17u, 16u}) {
    SCOPED_TRACE(y_units);
    const std::string text = written(spectrum(400, 999, y, y_units));
    const std::vector<std::string> lines = from_label(text, "##XYDATA");
    const double factor = 1.0 / std::strtod(from_label(text, "##YFACTOR").front().substr(10).c_str(), nullptr);
    std::vector<long long> table;
    for (size_t line = 1; line + 1 < lines.size(); ++line) {
      std::istringstream numbers(lines[line]);
      double x = 0;
      numbers >> x;
      for (long long value; numbers >> value;) table.push_back(value);
    }
    ASSERT_EQ(table.size(), y.size());
    for (size_t i = 0; i < y.size(); ++i) {
      const long double value = y_units == 16 ? static_cast<long double>(y[i]) / 100 : y[i];
      EXPECT_EQ(table[i], static_cast<long long>(std::trunc(value * std::llround(factor)))) << i;
    }
  }
}

// The origin, owner and sample description of a file read are written
// back as they were, a long one over lines the reader joins again; a
// spectrum without them gets the configured origin and the program's owner.
TEST_F(Jcamp, OriginOwnerAndSampleDescriptionReadAreWrittenBack) {
  const std::string description = "Polystyrene film, 38 micrometres, cast from toluene onto a KBr window and "
                                  "dried overnight at 40 C under nitrogen";
  AP7_SPECTRUM* read = read_text("##TITLE=film\r\n##JCAMP-DX=5.01\r\n##ORIGIN=Lab 4, Ann Example\r\n"
                                 "##OWNER=Public Domain\r\n##SAMPLE DESCRIPTION=Polystyrene film, 38 micrometres,\r\n"
                                 "cast from toluene onto a KBr window and dried overnight at 40 C under nitrogen\r\n" +
                                 axis(2, 1, 2) + "##XYDATA=(X++(Y..Y))\r\n1 1 2\r\n##END=\r\n");
  ASSERT_NE(read, nullptr);
  const std::vector<std::string> lines = lines_of(written(read));
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[3], "##ORIGIN=Lab 4, Ann Example");
  EXPECT_EQ(lines[4], "##OWNER=Public Domain");
  EXPECT_EQ(lines[5].rfind("##SAMPLE DESCRIPTION=", 0), 0u);
  EXPECT_EQ(lines[7].rfind("##DATA PROCESSING=", 0), 0u) << "the description takes two lines";
  for (const std::string& line : lines) EXPECT_LE(line.size(), 78u) << line;
  AP7_SPECTRUM* again = reinterpret_cast<AP7_SPECTRUM*>(read_as("w.jdx", kJcamp));
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(ap7d_GetCommentText(again),
               ("##ORIGIN=Lab 4, Ann Example ##OWNER=Public Domain ##SAMPLE DESCRIPTION=" + description +
                " ##DATA PROCESSING= Converted from JCAMP ")
                   .c_str());

  AP7_SPECTRUM* made = spectrum(400, 402, {1, 2, 3});
  ASSERT_NE(ap7d_AddCommentText(made, "KBr pellet, ##OWNER=in a sentence"), 0);
  const std::vector<std::string> own = lines_of(written(made));
  ASSERT_GE(own.size(), 8u);
  EXPECT_EQ(own[3], "##ORIGIN=Public Domain");
  EXPECT_EQ(own[4], "##OWNER=Corvane");
  EXPECT_EQ(own[7], "##DATA PROCESSING=");
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(Jcamp, WrittenSpectraReadBackToTheSameSpectrum) {
  std::vector<float> y;
  for (int i = 0; i < 500; ++i) y.push_back(static_cast<float>(0.3 + std::sin(i / 17.0) * (i % 7 == 3 ? -1 : 1)));
  y[100] = kNaN;
  for (uint32_t y_units : {17u, 16u, 11u, 31u}) {
    AP7_SPECTRUM* made = spectrum(3999.5f, 400.25f, y, y_units);
    if (y_units == 31) header(made).x_units = 32;
    written(made);
    AP7_SPECTRUM* read = reinterpret_cast<AP7_SPECTRUM*>(read_as("w.jdx", kJcamp));
    ASSERT_NE(read, nullptr) << y_units;
    EXPECT_EQ(packed(header(read).points), 500u);
    EXPECT_FLOAT_EQ(header(read).first_x, 400.25f);
    EXPECT_FLOAT_EQ(header(read).last_x, 3999.5f);
    EXPECT_EQ(packed(header(read).time), packed(header(made).time));
    EXPECT_EQ(title(read), "Polystyrene");
    const float scale = y_units == 16 || y_units == 11 ? 0.01f : 1.0f;
    const std::vector<float> back = values(read);
    for (size_t i = 0; i < y.size(); ++i) {
      const float expected = y[y.size() - 1 - i] * scale;
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(back[i])) << i;
      } else {
        // The table truncates to 1/F (10^-8 here) after single-precision scaling.
        EXPECT_NEAR(back[i], expected, 1e-8 + 4e-7 * std::fabs(expected)) << i;
      }
    }
    EXPECT_NE(ap7b_TestHistoryFlag(reinterpret_cast<AP_OBJECT*>(read), AP41_HISTORY_FROM_JCAMP), 0);
  }
}

// F comes from the largest value however small it is, beyond a float's
// range too; only a spectrum of zeros keeps the exponent 1. The values
// read back within the table's last digit.
struct FactorCase {
  const char* name;
  std::vector<float> y;
  const char* y_factor;
};

class YFactors : public Jcamp, public testing::WithParamInterface<FactorCase> {};

TEST_P(YFactors, ComeFromTheLargestValue) {
  const std::vector<float>& y = GetParam().y;
  const std::string text = written(spectrum(400, 400 + y.size() - 1, y));
  EXPECT_NE(text.find(std::string("\r\n##YFACTOR=") + GetParam().y_factor + "\r\n"), std::string::npos) << text;
  AP7_SPECTRUM* read = reinterpret_cast<AP7_SPECTRUM*>(read_as("w.jdx", kJcamp));
  ASSERT_NE(read, nullptr);
  const std::vector<float> back = values(read);
  ASSERT_EQ(back.size(), y.size());
  const double factor = std::strtod(GetParam().y_factor, nullptr);
  for (size_t i = 0; i < y.size(); ++i) {
    EXPECT_NEAR(back[i], y[i], factor + 4e-7 * std::fabs(y[i]) + std::numeric_limits<float>::denorm_min()) << i;
    if (y[i] != 0) {
      EXPECT_NE(back[i], 0.0f) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, YFactors,
    testing::Values(FactorCase{"two", {1.0f, 2.0f}, "1.000000E-008"},
                    FactorCase{"near_1e_minus_21", {1e-21f, -2e-21f, 5e-22f}, "1.000000E-029"},
                    FactorCase{"at_the_old_bound", {1e-10f, 5e-11f}, "1.000000E-019"},
                    FactorCase{"below_it", {9e-12f, 5e-12f}, "1.000000E-020"},
                    FactorCase{"beyond_a_float", {1e-35f, 3e-36f}, "1.000000E-044"},
                    FactorCase{"subnormal", {1e-40f, 0.0f, -1e-41f}, "1.000000E-049"},
                    FactorCase{"zeros", {0.0f, 0.0f}, "1.000000E-009"}),
    [](const testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

TEST_F(Jcamp, ARamanSpectrumKeepsItsUnitsThroughAFile) {
  AP7_SPECTRUM* made = spectrum(100, 3500, {1, 2, 3, 4}, 31);
  header(made).x_units = 32;
  written(made);
  AP7_SPECTRUM* read = reinterpret_cast<AP7_SPECTRUM*>(read_as("w.jdx", kJcamp));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(header(read).x_units), 32u);
  EXPECT_EQ(packed(header(read).y_units), 31u);
}

}  // namespace
