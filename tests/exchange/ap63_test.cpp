// The VELMARAN format class: format test, the reader over files that the
// tests build byte by byte from the layout of both forms ('K' with one or
// several subfiles, 'M'), integer and float values, damaged files, and the
// writer's bytes and round trips through the spectrum-file class.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/exchange_fixture.h"

namespace {

using exchangetest::get;
using exchangetest::put;

// Tests the reader and writer of one spectrum file class against files built byte by byte. A new
// form ('K') has a 512-byte main header, then for each subfile a 32-byte header and 32-bit values;
// an old form ('M') has a 256-byte header, then values with their 16-bit halves exchanged. Values
// are either float bit patterns, under the AP63_FLOAT_VALUES exponent, or signed integers scaled
// by 2^(32 − exponent), as float_values and integer_values produce them. Parameterised suites
// cover the format test, unit maps, exponents, damaged files and dates; the writer tests inspect
// the written bytes and read them back.
constexpr uint16_t kVelmaran = AP63_CLASS_ID;

// A new-form file as the layout gives it: main header of 512 bytes, then per
// subfile 32 header bytes (byte 1 its exponent) and the 32-bit values.
struct NewForm {
  // Byte 0 of the file. The format test refuses flag 0x80, and the reader maps type 0 differently
  // under AP63_FLAG_AXIS_LABELS.
  uint8_t flags = 0;
  // Byte 3. AP63_FLOAT_VALUES marks the stored words as float bits; any other value is the
  // exponent e in y = n / 2^(32 − e).
  int8_t exponent = AP63_FLOAT_VALUES;
  // Doubles at bytes 8 and 16. The reader reverses the values when first_x exceeds last_x and
  // reads a negative X as Raman.
  double first_x = 400.0;
  double last_x = 4000.0;
  // Types at bytes 28 and 29, which the reader maps to unit codes (see UnitMaps).
  uint8_t x_type = 1;
  uint8_t y_type = 2;
  // Packed as packed_date builds it; the date cases read 0 as no date.
  uint32_t date = 0;
  // Written at byte 88 without a terminator. The field is 130 bytes long, since the writer's X
  // label sits at byte 218.
  std::string comment;
  std::vector<std::vector<uint32_t>> subfiles;  // stored values
  // Byte 1 of each subfile header. Subfiles beyond the end of this vector get 0 there.
  std::vector<int8_t> subfile_exponents;
  // Counts the header claims, when they are not those of the values.
  int64_t points = -1;
  // -1 for either count means the real one: subfiles.size() here, and the first subfile's size for
  // points. Any other value lets a case claim more than the file holds.
  int64_t subfile_count = -1;

  // Fills the header at fixed offsets, then appends each subfile's zeroed 32-byte header and its
  // words. One subfile of four values thus gives 512 + 32 + 16 bytes.
  std::string bytes() const {
    std::string file(512, '\0');
    put<uint8_t>(file, 0, flags);
    put<uint8_t>(file, 1, 'K');
    put<int8_t>(file, 3, exponent);
    // Only the first subfile's size gives the point count, so every subfile is expected to hold as
    // many values.
    const size_t n = subfiles.empty() ? 0 : subfiles[0].size();
    put<uint32_t>(file, 4, points >= 0 ? static_cast<uint32_t>(points) : static_cast<uint32_t>(n));
    put<double>(file, 8, first_x);
    put<double>(file, 16, last_x);
    put<uint32_t>(file, 24, subfile_count >= 0 ? static_cast<uint32_t>(subfile_count) : subfiles.size());
    put<uint8_t>(file, 28, x_type);
    put<uint8_t>(file, 29, y_type);
    put<uint32_t>(file, 32, date);
    // replace overwrites exactly comment.size() zero bytes, so a 130-byte comment leaves no
    // terminator in the field.
    file.replace(88, comment.size(), comment);
    for (size_t i = 0; i < subfiles.size(); ++i) {
      std::string header(32, '\0');
      if (i < subfile_exponents.size()) header[1] = static_cast<char>(subfile_exponents[i]);
      file += header;
      // Each put at file.size() places the word after the last one, so the values follow their
      // subfile header in order.
      for (uint32_t value : subfiles[i]) put<uint32_t>(file, file.size(), value);
    }
    return file;
  }
};

// An old-form file: 256-byte header, then the values with their 16-bit
// halves exchanged.
struct OldForm {
  // An int16 at byte 2, wider than the new form's one-byte exponent.
  int16_t exponent = AP63_FLOAT_VALUES;
  float points = -1;  // -1: the number of values
  float first_x = 400.0f;
  float last_x = 4000.0f;
  uint8_t x_type = 1;
  uint8_t y_type = 2;
  int16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0;
  uint16_t scans = 0;
  std::string comment;
  std::vector<uint32_t> values;

  std::string bytes() const {
    std::string file(256, '\0');
    put<uint8_t>(file, 1, 'M');
    put<int16_t>(file, 2, exponent);
    // NaN compares unequal to -1, so a NaN count is written as it stands; the damaged-file cases
    // rely on this.
    put<float>(file, 4, points != -1 ? points : static_cast<float>(values.size()));
    put<float>(file, 8, first_x);
    put<float>(file, 12, last_x);
    put<uint8_t>(file, 16, x_type);
    put<uint8_t>(file, 17, y_type);
    // The expectations read year as years since 1900 (99 for 1999, 150 for 2050) and hour as one
    // more than the hour of day (24 for 23 h).
    put<int16_t>(file, 18, year);
    put<uint8_t>(file, 20, month);
    put<uint8_t>(file, 21, day);
    put<uint8_t>(file, 22, hour);
    put<uint8_t>(file, 23, minute);
    // The scan count at byte 34 comes back as the spectrum's NumScans.
    put<uint16_t>(file, 34, scans);
    // The old form's comment field starts at byte 64, not at 88.
    file.replace(64, comment.size(), comment);
    // Exchanging halves: 0x40000000 becomes 0x00004000 before it is written as a 32-bit word.
    for (uint32_t value : values) put<uint32_t>(file, file.size(), value << 16 | value >> 16);
    return file;
  }
};

// Copies the float's bits unchanged, so NaN payloads and -0.0 reach the file as they are.
uint32_t float_bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
std::vector<uint32_t> float_values(const std::vector<float>& values) {
  std::vector<uint32_t> stored;
  for (float value : values) stored.push_back(float_bits(value));
  return stored;
}
// The integers that hold the values at the exponent: value × 2^(32 - e).
std::vector<uint32_t> integer_values(const std::vector<double>& values, int exponent) {
  // Worked example: 1.0 at exponent 2 is ldexp(1, 30) = 2^30. -0.25 at exponent 1 is -2^29, which
  // the int32 step keeps and the uint32 cast stores as 0xE0000000.
  std::vector<uint32_t> stored;
  for (double value : values)
    stored.push_back(static_cast<uint32_t>(static_cast<int32_t>(std::ldexp(value, 32 - exponent))));
  return stored;
}

// Bit fields from the top are 12 bits of year, 4 of month, 5 of day, 5 of hour and 6 of minute.
// 0xFFFFFFFF therefore unpacks as 4095-15-31 31:63, the text the date cases expect.
uint32_t packed_date(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
  return year << 20 | month << 16 | day << 11 | hour << 6 | minute;
}

class Velmaran : public exchangetest::ExchangeFiles {
 protected:
  void SetUp() override {
    ExchangeFiles::SetUp();
    // With local time equal to UTC, stored() and the reader's conversion agree, and the 2036 limit
    // in the date cases falls on the stated UTC second.
    setenv("TZ", "UTC0", 1);
  }
  // Reads through the class and checks that a single spectrum came back. A file of several
  // subfiles yields a list instead, so those tests call read_as directly.
  AP7_SPECTRUM* read_spectrum(const std::string& bytes, uint32_t* error = nullptr) {
    testsupport::write_file("v.spc", bytes);
    AP_OBJECT* read = read_as("v.spc", kVelmaran, error);
    if (read != nullptr) {
      EXPECT_EQ(read->class_id, AP7_CLASS_ID);
    }
    return reinterpret_cast<AP7_SPECTRUM*>(read);
  }
  // The stored time of a local date, as the reader makes it.
  static GU4_TIME stored(int year, int month, int day, int hour, int minute) {
    GU4_TM tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // -1 lets the conversion decide daylight time itself; under TZ=UTC0 there is none.
    tm.tm_isdst = -1;
    return GU4_tm2Time(&tm);
  }
};

// ---------------------------------------------------------------------------
// Format test

struct VelmaranTestCase {
  const char* name;
  std::string bytes;
  // 1 for bytes the class accepts, 0 for bytes it refuses.
  uint32_t answer;
};

class VelmaranFormatTest : public Velmaran, public testing::WithParamInterface<VelmaranTestCase> {};

// Only the first two bytes are written: the flag byte and the version byte.
TEST_P(VelmaranFormatTest, AnswersByTheVersionByteAndTheRefusedFlag) {
  testsupport::write_file("v.spc", GetParam().bytes);
  // The open must succeed for every case, the refused ones included, so the answer comes from the
  // format test alone.
  AP21_SPECTRUM_FILE* spectrum_file = opened("v.spc", AP20_MODE_READ, kVelmaran);
  ASSERT_NE(spectrum_file, nullptr);
  EXPECT_EQ(send(AP21_FORMAT_TEST, format_of(spectrum_file)), GetParam().answer);
}

// Accepted are version 'K' or 'M' with flag 0 or 0x20. Refused are another version, flag 0x80, or
// fewer than two bytes.
INSTANTIATE_TEST_SUITE_P(Files, VelmaranFormatTest,
                         testing::Values(VelmaranTestCase{"new_form", std::string("\0K", 2), 1},
                                         VelmaranTestCase{"old_form", std::string("\0M", 2), 1},
                                         VelmaranTestCase{"raman_flag", std::string("\x20K", 2), 1},
                                         VelmaranTestCase{"other_version", std::string("\0L", 2), 0},
                                         VelmaranTestCase{"refused_flag", std::string("\x80K", 2), 0},
                                         VelmaranTestCase{"one_byte", std::string("\0", 1), 0},
                                         VelmaranTestCase{"empty", "", 0}),
                         [](const testing::TestParamInfo<VelmaranTestCase>& info) { return std::string(info.param.name); });

TEST_F(Velmaran, DetectionFindsTheClassAndTheNameSaysIt) {
  NewForm file;
  file.subfiles = {float_values({1, 2})};
  testsupport::write_file("v.spc", file.bytes());
  // Class 0 leaves detection to the container, which must pick this class from the 'K' header.
  AP21_SPECTRUM_FILE* spectrum_file = opened("v.spc", AP20_MODE_READ, 0);
  ASSERT_NE(spectrum_file, nullptr);
  EXPECT_EQ(packed(format_of(spectrum_file)->class_id), kVelmaran);
  char name[128] = {};
  EXPECT_EQ(send(AP_MSG_CLASS_NAME, spectrum_file, name), 1u);
  EXPECT_STREQ(name, "AP21_SPECTRUM_FILE : AP63_VELMARAN_FILE");
  EXPECT_EQ(send(AP_MSG_SIZE, format_of(spectrum_file)), 8u);
}

// ---------------------------------------------------------------------------
// Reading the new form

TEST_F(Velmaran, ReadsFloatValuesWithTheHeaderTheFileGives) {
  NewForm file;
  file.comment = "Polystyrene film";
  // Packed 2024-03-15 13:45 and expected back as that local time, which is UTC here.
  file.date = packed_date(2024, 3, 15, 13, 45);
  // The default exponent is AP63_FLOAT_VALUES, so these words are float bits and 3.0e6 comes back
  // exactly.
  file.subfiles = {float_values({0.25f, -1.5f, 3.0e6f, 7.0f})};
  AP7_SPECTRUM* spectrum = read_spectrum(file.bytes());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(values(spectrum), (std::vector<float>{0.25f, -1.5f, 3.0e6f, 7.0f}));
  const AP41_HEADERDATA& h = header(spectrum);
  EXPECT_EQ(packed(h.points), 4u);
  EXPECT_EQ(packed(h.first_x), 400.0f);
  EXPECT_EQ(packed(h.last_x), 4000.0f);
  EXPECT_EQ(packed(h.x_units), 1u);
  // x_type 1 and y_type 2 map to codes 1 and 17.
  EXPECT_EQ(packed(h.y_units), 17u);
  EXPECT_EQ(title(spectrum), "Polystyrene film");
  EXPECT_EQ(packed(h.time), stored(2024, 3, 15, 13, 45));
  // The expected values pin what the reader fills into fields the file does not give.
  EXPECT_EQ(packed(h.DetectorID), 20000u);
  EXPECT_EQ(packed(h.p42), 521);
  EXPECT_EQ(packed(h.NumScans), 1u);
  EXPECT_TRUE(ap7b_TestHistoryFlag(reinterpret_cast<AP_OBJECT*>(spectrum), AP41_HISTORY_FROM_JCAMP));
}

struct ExponentCase {
  const char* name;
  int8_t exponent;
  // The raw 32-bit word, which the reader takes as a signed integer.
  uint32_t stored;
  float value;
};

class IntegerValues : public Velmaran, public testing::WithParamInterface<ExponentCase> {};

// y = n / 2^(32 - exponent).
TEST_P(IntegerValues, ReadAsTheIntegerOverTwoToThirtyTwoLessTheExponent) {
  NewForm file;
  file.exponent = GetParam().exponent;
  // The second value 0 gives the file two points; only the first is checked.
  file.subfiles = {{GetParam().stored, 0}};
  AP7_SPECTRUM* spectrum = read_spectrum(file.bytes());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(values(spectrum)[0], GetParam().value);
}

// Traced cases: exponent 0 gives 2^30 / 2^32 = 0.25, and exponent 2 gives 2^30 / 2^30 = 1. -(2^29)
// / 2^30 = -0.5, and exponent 32 divides by 1. Exponent 40 multiplies, giving 3 × 2^8 = 768, and
// exponent -3 gives 2^30 / 2^35 = 1/32.
INSTANTIATE_TEST_SUITE_P(
    Exponents, IntegerValues,
    testing::Values(ExponentCase{"exponent_0", 0, 1u << 31 >> 1, 0.25f},
                    ExponentCase{"exponent_2", 2, 1u << 30, 1.0f},
                    ExponentCase{"negative_value", 2, static_cast<uint32_t>(-(1 << 29)), -0.5f},
                    ExponentCase{"exponent_32", 32, 12345, 12345.0f},
                    ExponentCase{"exponent_40", 40, 3, 768.0f},
                    ExponentCase{"negative_exponent", -3, 1u << 31 >> 1, 1.0f / 32}),
    [](const testing::TestParamInfo<ExponentCase>& info) { return std::string(info.param.name); });

// A descending file is read as ascending X, with the values reversed to match.
TEST_F(Velmaran, ValuesFromTheLargerXDownAreReversed) {
  NewForm file;
  file.first_x = 4000.0;
  file.last_x = 400.0;
  file.subfiles = {float_values({1, 2, 3})};
  AP7_SPECTRUM* spectrum = read_spectrum(file.bytes());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(values(spectrum), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(packed(header(spectrum).first_x), 400.0f);
  EXPECT_EQ(packed(header(spectrum).last_x), 4000.0f);
}

// A negative first X alone, with the default types, switches the units to 32 and 31, and p44 takes
// the largest X, 12000.
TEST_F(Velmaran, NegativeXMakesARamanSpectrumWithTheLaserAboveItsLargestX) {
  NewForm file;
  file.first_x = -200.0;
  file.last_x = 12000.0;
  file.subfiles = {float_values({1, 2})};
  AP7_SPECTRUM* spectrum = read_spectrum(file.bytes());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(packed(header(spectrum).x_units), 32u);
  EXPECT_EQ(packed(header(spectrum).y_units), 31u);
  EXPECT_EQ(packed(header(spectrum).p44), 12000.0f);
}

struct FileTypeCase {
  const char* name;
  uint8_t flags;
  uint8_t x_type;
  uint8_t y_type;
  // The unit codes the reader is expected to give for these types.
  uint32_t x_code;
  uint32_t y_code;
};

class UnitMaps : public Velmaran, public testing::WithParamInterface<FileTypeCase> {};

TEST_P(UnitMaps, MapTheFileTypesToUnitCodes) {
  const FileTypeCase& c = GetParam();
  NewForm file;
  file.flags = c.flags;
  file.x_type = c.x_type;
  file.y_type = c.y_type;
  file.subfiles = {float_values({1, 2})};
  AP7_SPECTRUM* spectrum = read_spectrum(file.bytes());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(packed(header(spectrum).x_units), c.x_code);
  EXPECT_EQ(packed(header(spectrum).y_units), c.y_code);
}

// The last two cases differ only in the flag. x_type 13 maps to 32 either way, but y_type 0 gives
// 31 only under AP63_FLAG_AXIS_LABELS and otherwise falls to 8, as any unlisted type does.
INSTANTIATE_TEST_SUITE_P(
    Types, UnitMaps,
    testing::Values(FileTypeCase{"micrometres_kubelka_munk", 0, 2, 3, 4, 20},
                    FileTypeCase{"nanometres_transmittance", 0, 3, 128, 3, 16},
                    FileTypeCase{"reflectance", 0, 1, 129, 1, 21}, FileTypeCase{"interferogram", 0, 1, 5, 1, 22},
                    FileTypeCase{"log_one_over_r", 0, 1, 10, 1, 12}, FileTypeCase{"other_types", 0, 7, 99, 8, 8},
                    FileTypeCase{"raman_shift_and_intensity", AP63_FLAG_AXIS_LABELS, 13, 0, 32, 31},
                    FileTypeCase{"type_zero_without_the_flag", 0, 13, 0, 32, 8}),
    [](const testing::TestParamInfo<FileTypeCase>& info) { return std::string(info.param.name); });

// Runs once with a comment and once without, because the titles take a different form.
TEST_F(Velmaran, SeveralSubfilesReadAsAListTitledByNumber) {
  for (const std::string comment : {"abc", ""}) {
    NewForm file;
    file.comment = comment;
    // The main exponent is 0, while each subfile is encoded under its own exponent of 2, 3 or 1.
    // The values come back exact only if the reader takes each subfile's byte: 0.25 read under 0
    // would be 1/16.
    file.exponent = 0;
    file.subfiles = {integer_values({0.25, 0.125}, 2), integer_values({0.5, 1.0}, 3),
                     integer_values({-0.25, 0.0}, 1)};
    file.subfile_exponents = {2, 3, 1};
    testsupport::write_file("v.spc", file.bytes());
    // Several subfiles come back as a list (AP40_CLASS_ID) rather than as a spectrum.
    AP_OBJECT* read = read_as("v.spc", kVelmaran);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->class_id, AP40_CLASS_ID);
    auto* list = reinterpret_cast<AP40_LLIST*>(read);
    ASSERT_EQ(spectrumtest::list_count(list), 3u);
    const std::vector<std::vector<float>> expected = {{0.25f, 0.125f}, {0.5f, 1.0f}, {-0.25f, 0.0f}};
    for (uint32_t i = 0; i < 3; ++i) {
      auto* spectrum = reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, i));
      const std::string number = "00" + std::to_string(i + 1);
      // A title is the comment, a space and the 1-based index in three digits ("abc 001"), or only
      // the digits when the comment is empty.
      EXPECT_EQ(title(spectrum), comment.empty() ? number : comment + " " + number);
      EXPECT_EQ(values(spectrum), expected[i]);
    }
  }
}

TEST_F(Velmaran, ALongCommentGivesSubfileTitlesThatFit) {
  NewForm file;
  file.comment = std::string(130, 'c');  // fills the field, no terminator
  file.subfiles = {float_values({1}), float_values({2})};
  testsupport::write_file("v.spc", file.bytes());
  auto* list = reinterpret_cast<AP40_LLIST*>(read_as("v.spc", kVelmaran));
  ASSERT_NE(list, nullptr);
  auto* second = reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list, 1));
  // The title keeps all 130 comment bytes plus " 002", so list titles are not cut to the comment
  // field.
  EXPECT_EQ(title(second), std::string(130, 'c') + " 002");
}

// ---------------------------------------------------------------------------
// Reading the old form

TEST_F(Velmaran, OldFormReadsSwappedHalvesAndItsHeader) {
  OldForm file;
  file.exponent = 2;
  // Exponent 2 gives the words 2^30, -2^29 and 0.75 × 2^30, whose halves the old form then swaps.
  file.values = integer_values({1.0, -0.5, 0.75}, 2);
  file.first_x = 4000.0f;
  // The X axis descends, so the values come back reversed and the header ascending.
  file.last_x = 400.0f;
  file.year = 99;
  file.month = 12;
  file.day = 31;
  file.hour = 24;  // 23 h
  file.minute = 59;
  file.scans = 64;
  file.comment = "old sample";
  AP7_SPECTRUM* spectrum = read_spectrum(file.bytes());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(values(spectrum), (std::vector<float>{0.75f, -0.5f, 1.0f}));
  EXPECT_EQ(packed(header(spectrum).first_x), 400.0f);
  EXPECT_EQ(packed(header(spectrum).last_x), 4000.0f);
  EXPECT_EQ(packed(header(spectrum).NumScans), 64u);
  EXPECT_EQ(packed(header(spectrum).time), stored(1999, 12, 31, 23, 59));
  EXPECT_EQ(title(spectrum), "old sample");
}

// Two values make a 264-byte file, shorter than the 512-byte new header, and the old-form read
// must still accept it.
TEST_F(Velmaran, OldFormOfAFewPointsIsShorterThanANewHeader) {
  OldForm file;
  file.values = float_values({5.0f, 6.0f});
  AP7_SPECTRUM* spectrum = read_spectrum(file.bytes());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(values(spectrum), (std::vector<float>{5.0f, 6.0f}));
}

// ---------------------------------------------------------------------------
// Damaged files

struct DamagedCase {
  const char* name;
  std::string bytes;
  // The error the file object reports after the refused read.
  uint32_t error;
};

// A valid new-form file with one subfile of four float values, changed by the case before its
// bytes are built.
std::string new_form(const std::function<void(NewForm&)>& change) {
  NewForm file;
  file.subfiles = {float_values({1, 2, 3, 4})};
  change(file);
  return file.bytes();
}

std::vector<DamagedCase> damaged_cases() {
  // Old-form files whose count is NaN, negative, or far beyond the two values present.
  OldForm nan_count;
  nan_count.values = float_values({1, 2});
  nan_count.points = std::numeric_limits<float>::quiet_NaN();
  OldForm negative_count = nan_count;
  negative_count.points = -3.0f;
  OldForm long_count = nan_count;
  long_count.points = 1.0e6f;
  // Traces: 300 bytes cut the 512-byte header, and 552 bytes hold only two of the four values.
  // 0x40000001 points × 4 bytes wraps to 4 in 32 bits, so 512 + 32 + 4 = 548 would seem to fit the
  // 560-byte file. 0xFFFFFFFF subfiles × 36 bytes wraps to 2^32 − 36, and 512 plus that wraps to
  // 476, under the 548 bytes present. Zero counts and an X that is NaN or beyond float range count
  // as damage, not as shortness.
  return {
      {"header_cut_short", new_form([](NewForm&) {}).substr(0, 300), AP20_ERROR_SHORT_FILE},
      {"values_cut_short", new_form([](NewForm&) {}).substr(0, 512 + 32 + 8), AP20_ERROR_SHORT_FILE},
      {"more_points_than_the_file_holds", new_form([](NewForm& f) { f.points = 1000; }), AP20_ERROR_SHORT_FILE},
      {"points_that_wrap_32_bits", new_form([](NewForm& f) { f.points = 0x40000001; }), AP20_ERROR_SHORT_FILE},
      {"subfiles_that_wrap_32_bits",
       new_form([](NewForm& f) {
         f.points = 1;
         f.subfiles = {float_values({1})};
         f.subfile_count = 0xFFFFFFFF;
       }),
       AP20_ERROR_SHORT_FILE},
      {"no_points", new_form([](NewForm& f) { f.points = 0; }), AP20_ERROR_DAMAGED},
      {"no_subfiles", new_form([](NewForm& f) { f.subfile_count = 0; }), AP20_ERROR_DAMAGED},
      {"x_beyond_a_float", new_form([](NewForm& f) { f.last_x = 1e300; }), AP20_ERROR_DAMAGED},
      {"x_not_a_number", new_form([](NewForm& f) { f.first_x = std::nan(""); }), AP20_ERROR_DAMAGED},
      {"old_count_not_a_number", nan_count.bytes(), AP20_ERROR_DAMAGED},
      {"old_count_negative", negative_count.bytes(), AP20_ERROR_DAMAGED},
      {"old_count_beyond_the_file", long_count.bytes(), AP20_ERROR_SHORT_FILE},
      {"other_version", std::string("\0Z", 2) + std::string(600, '\0'), AP20_ERROR_NOT_NATIVE},
  };
}

class DamagedFiles : public Velmaran, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFiles, AreRefusedWithTheContainersFileError) {
  uint32_t error = 0;
  testsupport::write_file("v.spc", GetParam().bytes);
  // A refused read returns null and leaves its error in the out parameter.
  EXPECT_EQ(read_as("v.spc", kVelmaran, &error), nullptr);
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(APX_GetClassTable()->classes[AP7_CLASS_ID].live, 0) << "no spectrum is left behind";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFiles, testing::ValuesIn(damaged_cases()),
                         [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Dates and what the header says before a read

// A date the stored time holds is kept; one beyond it (after 2036-02-06
// 06:28:15 UTC, or fields no calendar has) is read as no time, not as the
// stored time's last second, and the summary says so, with the date as the
// file gives it.
struct DateCase {
  const char* name;
  std::string bytes;
  // Whether the header holds a nonzero date.
  bool dated;
  // Whether the date fits the stored time; the undated case counts as kept.
  bool kept;
  // The summary's text, built from the file's own fields even when the date is out of range.
  const char* text;
  GU4_TM when;  // of a date kept, as local time
};

std::vector<DateCase> date_cases() {
  // Every case but the last varies only the new-form date word.
  auto dated = [](uint32_t date) { return new_form([date](NewForm& f) { f.date = date; }); };
  OldForm old;
  old.values = float_values({1, 2});
  // Year 150 is 2050, since the old form counts years from 1900.
  old.year = 150;
  old.month = 1;
  old.day = 2;
  old.hour = 14;  // 13 h
  old.minute = 30;
  // The 2036 pair brackets the end of the stored time: 06:28 is kept, while 06:29 lies past
  // 06:28:15 and is not. The GU4_TM values follow stored(): month counted from zero, years since
  // 1900 and isdst -1.
  return {
      {"none", dated(0), false, true, "", {}},
      {"in_range", dated(packed_date(2024, 3, 15, 13, 45)), true, true, "2024-03-15 13:45",
       {0, 45, 13, 15, 2, 124, 0, 0, -1}},
      {"last_minute_held", dated(packed_date(2036, 2, 6, 6, 28)), true, true, "2036-02-06 06:28",
       {0, 28, 6, 6, 1, 136, 0, 0, -1}},
      {"first_minute_beyond", dated(packed_date(2036, 2, 6, 6, 29)), true, false, "2036-02-06 06:29", {}},
      {"year_2050", dated(packed_date(2050, 1, 1, 12, 0)), true, false, "2050-01-01 12:00", {}},
      {"every_bit_set", dated(0xFFFFFFFF), true, false, "4095-15-31 31:63", {}},
      {"old_form_2050", old.bytes(), true, false, "2050-01-02 13:30", {}},
  };
}

class Dates : public Velmaran, public testing::WithParamInterface<DateCase> {};

TEST_P(Dates, BeyondTheStoredTimeAreReadAsNone) {
  const DateCase& each = GetParam();
  AP7_SPECTRUM* spectrum = read_spectrum(each.bytes);
  ASSERT_NE(spectrum, nullptr);
  // Copied out of the const case before its address is passed to the conversion.
  GU4_TM when = each.when;
  EXPECT_EQ(packed(header(spectrum).time), each.dated && each.kept ? GU4_tm2Time(&when) : 0u);
  // The summary comes from a second open of the same file, made after the read.
  AP21_SPECTRUM_FILE* spectrum_file = opened("v.spc", AP20_MODE_READ, kVelmaran);
  ASSERT_NE(spectrum_file, nullptr);
  AP63_SUMMARY summary{};
  ASSERT_EQ(ap63_Summarize(format_of(spectrum_file), &summary), 1u);
  close(spectrum_file);
  // Every date case holds one subfile.
  EXPECT_EQ(summary.subfiles, 1u);
  EXPECT_EQ(summary.dated, each.dated);
  EXPECT_EQ(summary.date_kept, each.kept);
  EXPECT_STREQ(summary.date, each.text);
}

INSTANTIATE_TEST_SUITE_P(Files, Dates, testing::ValuesIn(date_cases()),
                         [](const testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

// The summary counts the subfiles from the header alone, so that a caller
// can weigh a read before any spectrum is built; a file that would not read
// gives none, with the read's error.
TEST_F(Velmaran, TheSummaryCountsSubfilesWithoutBuildingThem) {
  // A subfiles value of 0 means the summary must fail and leave the listed error instead.
  const struct {
    const char* name;
    std::string bytes;
    uint32_t subfiles;  // 0: no summary
    uint32_t error;
  } files[] = {
      {"three", new_form([](NewForm& f) { f.subfiles = {float_values({1}), float_values({2}), float_values({3})}; }),
       3, 0},
      {"old_form", [] { OldForm f; f.values = float_values({1}); return f.bytes(); }(), 1, 0},
      {"more_than_the_file_holds", new_form([](NewForm& f) { f.subfile_count = 1000; }), 0, AP20_ERROR_SHORT_FILE},
      {"other_version", std::string("\0Z", 2) + std::string(600, '\0'), 0, AP20_ERROR_NOT_NATIVE},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    testsupport::write_file("v.spc", file.bytes);
    AP21_SPECTRUM_FILE* spectrum_file = opened("v.spc", AP20_MODE_READ, kVelmaran);
    ASSERT_NE(spectrum_file, nullptr);
    AP63_SUMMARY summary{};
    EXPECT_EQ(ap63_Summarize(format_of(spectrum_file), &summary), file.subfiles != 0 ? 1u : 0u);
    EXPECT_EQ(summary.subfiles, file.subfiles);
    EXPECT_EQ(ap20_GetError(file_of(spectrum_file)), file.error);
    close(spectrum_file);
    // Neither a summary nor a failed one may leave a spectrum object alive.
    EXPECT_EQ(APX_GetClassTable()->classes[AP7_CLASS_ID].live, 0);
  }
}

TEST_F(Velmaran, CommentIsCopiedUpToItsFieldsEnd) {
  NewForm file;
  // 130 'x' fill the comment field with no terminator, and 200 'y' are appended after the file's
  // end.
  file.comment = std::string(130, 'x');
  file.subfiles = {float_values({1})};
  testsupport::write_file("v.spc", file.bytes() + std::string(200, 'y'));
  AP21_SPECTRUM_FILE* spectrum_file = opened("v.spc", AP20_MODE_READ, kVelmaran);
  ASSERT_NE(spectrum_file, nullptr);
  char buffer[256];
  // Filled with '#' so that any byte written past the terminator shows.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(send(AP63_MSG_COMMENT, format_of(spectrum_file), buffer), 1u);
  // The copy stops at the field's end and adds its own terminator at index 130.
  EXPECT_EQ(std::string(buffer), std::string(130, 'x'));
  EXPECT_EQ(buffer[131], '#') << "nothing written past the terminator";
}

// ---------------------------------------------------------------------------
// Writing

class VelmaranWriter : public Velmaran {
 protected:
  // Writes the spectrum through the class, expecting success, and returns the bytes of the result.
  std::string written(AP7_SPECTRUM* spectrum) {
    EXPECT_EQ(write_as("w.spc", kVelmaran, spectrum), 1u);
    return testsupport::read_file(path("w.spc"));
  }
};

TEST_F(VelmaranWriter, WritesOneNewFormSubfileFromTheLargerWavenumberDown) {
  AP7_SPECTRUM* source = spectrum({0.5f, 1.0f, -0.25f}, 17, 400.0f, 4000.0f);
  header(source).x_units = 1;
  header(source).time = stored(2023, 7, 4, 9, 30);
  std::strcpy(header(source).title, "written");
  const std::string bytes = written(source);
  // One subfile: the 512-byte header, a 32-byte subfile header and three 4-byte values.
  ASSERT_EQ(bytes.size(), 512u + 32u + 12u);
  EXPECT_EQ(get<uint8_t>(bytes, 0), 0);
  EXPECT_EQ(get<uint8_t>(bytes, 1), 'K');
  EXPECT_EQ(get<int8_t>(bytes, 3), 2) << "1.0 halves to 0.5, which still counts, then to 0.25";
  EXPECT_EQ(get<uint32_t>(bytes, 4), 3u);
  // Written from the larger X down: first_x 4000 and last_x 400, with the values reversed to
  // -0.25, 1.0, 0.5.
  EXPECT_EQ(get<double>(bytes, 8), 4000.0);
  EXPECT_EQ(get<double>(bytes, 16), 400.0);
  EXPECT_EQ(get<uint32_t>(bytes, 24), 1u);
  EXPECT_EQ(get<uint8_t>(bytes, 28), 1);
  EXPECT_EQ(get<uint8_t>(bytes, 29), 2);
  EXPECT_EQ(get<uint32_t>(bytes, 32), packed_date(2023, 7, 4, 9, 30));
  // The writer also puts this fixed six-byte text at offset 45.
  EXPECT_EQ(bytes.substr(45, 6), std::string("TALVO\0", 6));
  // The title goes into the comment field at byte 88, with its terminator.
  EXPECT_EQ(bytes.substr(88, 8), std::string("written\0", 8));
  EXPECT_EQ(bytes.substr(512, 32), std::string(32, '\0'));
  // Under exponent 2, -0.25 × 2^30 = -2^28, 1.0 × 2^30 stays as it is, and 0.5 × 2^30 = 2^29.
  EXPECT_EQ(get<int32_t>(bytes, 544), -(1 << 28));
  EXPECT_EQ(get<int32_t>(bytes, 548), 1 << 30);
  EXPECT_EQ(get<int32_t>(bytes, 552), 1 << 29);
}

struct RoundTripCase {
  const char* name;
  uint32_t x_units;
  uint32_t y_units;
  std::vector<float> y;
  // The exponent byte the writer is expected to choose.
  int8_t exponent;
};

class RoundTrips : public VelmaranWriter, public testing::WithParamInterface<RoundTripCase> {};

// Values come back bit for bit, missing ones as missing: as integers under
// the exponent where those hold them all, else as floats.
TEST_P(RoundTrips, KeepValuesAxisAndUnits) {
  const RoundTripCase& c = GetParam();
  // The X axis runs 500..3500 ascending, so the written file descends and the read must reverse it
  // again.
  AP7_SPECTRUM* source = spectrum(c.y, c.y_units, 500.0f, 3500.0f);
  header(source).x_units = c.x_units;
  std::strcpy(header(source).title, "round trip");
  const std::string bytes = written(source);
  EXPECT_EQ(get<int8_t>(bytes, 3), c.exponent);
  auto* back = reinterpret_cast<AP7_SPECTRUM*>(read_as("w.spc", kVelmaran));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->class_id, AP7_CLASS_ID);
  EXPECT_EQ(packed(header(back).first_x), 500.0f);
  EXPECT_EQ(packed(header(back).last_x), 3500.0f);
  EXPECT_EQ(packed(header(back).x_units), c.x_units);
  EXPECT_EQ(packed(header(back).y_units), c.y_units);
  EXPECT_EQ(title(back), "round trip");
  const std::vector<float> got = values(back);
  ASSERT_EQ(got.size(), c.y.size());
  // memcmp rather than == makes NaN and -0.0 match bit for bit.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(std::memcmp(&got[i], &c.y[i], sizeof(float)), 0) << i;
}

const float kInfinity = std::numeric_limits<float>::infinity();
const float kMissing = std::numeric_limits<float>::quiet_NaN();

// In the integer cases the expected exponent is the smallest e with every |y| below 2^(e−1), so y
// × 2^(32−e) fits a signed 32-bit word. 1.3 gives 2, 98.5 gives 8 (2^7 = 128), 0.25 gives 0, 20000
// gives 16 and 3 gives 3. -0.0, NaN and infinity have no integer form and force floats.
INSTANTIATE_TEST_SUITE_P(
    Spectra, RoundTrips,
    testing::Values(RoundTripCase{"absorbance", 1, 17, {0.1f, 0.7f, 1.3f, 0.02f}, 2},
                    RoundTripCase{"transmittance_nanometres", 3, 16, {98.5f, 12.25f, 55.0f}, 8},
                    RoundTripCase{"micrometres_reflectance", 4, 21, {0.25f, 0.125f, 0.0625f}, 0},
                    RoundTripCase{"finer_than_the_integers_step", 4, 21, {0.001f, 0.002f, 0.0005f}, AP63_FLOAT_VALUES},
                    RoundTripCase{"minus_zero_as_floats", 1, 17, {-0.0f, 0.5f}, AP63_FLOAT_VALUES},
                    RoundTripCase{"missing_as_floats", 4, 17, {kMissing, 0.25f, kMissing, kMissing, 0.125f, kMissing},
                                  AP63_FLOAT_VALUES},
                    RoundTripCase{"all_missing_as_floats", 1, 17, {kMissing, kMissing, kMissing}, AP63_FLOAT_VALUES},
                    RoundTripCase{"raman", 32, 31, {1500.0f, 20000.0f, 3.0f}, 16},
                    RoundTripCase{"other_units_ascending", 8, 22, {-3.0f, 2.0f, 1.0f}, 3},
                    RoundTripCase{"beyond_32_bits_as_floats", 1, 17, {3.0e9f, -1.0f, 5.0e12f}, AP63_FLOAT_VALUES},
                    RoundTripCase{"infinity_as_floats", 1, 17, {1.0f, kInfinity, 2.0f}, AP63_FLOAT_VALUES},
                    RoundTripCase{"minus_infinity_as_floats", 1, 17, {-kInfinity, 2.0f}, AP63_FLOAT_VALUES}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Spectra written as the subfiles of one file: its first byte flags
// several, and the header and every subfile give one exponent, since other
// readers take a subfile's 0 for the header's or the header's for all: the
// largest a member needs where its integers keep every member's values
// (2 for 1.0, 0 for 0.25, and 0.25 is a whole number of steps under 2),
// else floats (0.001 is finer than 2^-30).
TEST_F(VelmaranWriter, SubfilesShareOneExponentUnderTheFlagOfSeveral) {
  const struct {
    std::vector<float> first, second;
    int8_t exponent;
  } cases[] = {
      {{1.0f, 0.5f}, {0.25f, -0.125f}, 2},
      {{1.0f, 0.5f}, {0.001f, 0.002f}, AP63_FLOAT_VALUES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.exponent));
    AP7_SPECTRUM* spectra[] = {spectrum(c.first, 17, 400.0f, 4000.0f), spectrum(c.second, 17, 400.0f, 4000.0f)};
    for (AP7_SPECTRUM* each : spectra) header(each).x_units = 8;  // held from the first X up
    AP21_SPECTRUM_FILE* spectrum_file = opened("g.spc", AP20_MODE_CREATE, kVelmaran);
    ASSERT_NE(spectrum_file, nullptr);
    // Both spectra go into one file under the comment "pair"; the call returns 1 on success.
    EXPECT_EQ(ap63_WriteSubfiles(format_of(spectrum_file), spectra, 2, "pair"), 1u);
    close(spectrum_file);
    const std::string bytes = testsupport::read_file(path("g.spc"));
    // Two subfiles of two points each: 512 + 2 × (32 + 8) bytes.
    ASSERT_EQ(bytes.size(), 512u + 2 * (32u + 8u));
    EXPECT_EQ(get<uint8_t>(bytes, 0), 0x04);
    EXPECT_EQ(get<int8_t>(bytes, 3), c.exponent);
    EXPECT_EQ(get<uint32_t>(bytes, 24), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // Each subfile takes 40 bytes: its header, then its two words.
      const size_t start = 512 + i * 40;
      EXPECT_EQ(get<int8_t>(bytes, start + 1), c.exponent) << "subfile " << i;
      const std::vector<float>& y = i == 0 ? c.first : c.second;
      for (size_t k = 0; k < y.size(); ++k) {
        const size_t at = start + 32 + 4 * k;
        if (c.exponent == AP63_FLOAT_VALUES) {
          EXPECT_EQ(get<float>(bytes, at), y[k]) << "subfile " << i << " point " << k;
        } else {
          // Integer words are y × 2^(32 − e), as integer_values makes them.
          EXPECT_EQ(get<int32_t>(bytes, at), static_cast<int32_t>(std::ldexp(y[k], 32 - c.exponent)))
              << "subfile " << i << " point " << k;
        }
      }
    }
  }
}

// The inverse of the reader's map: X 32 and Y 31 are written as types 13 and 0 under the flag.
TEST_F(VelmaranWriter, RamanIntensityCarriesTheFlagAndTypes) {
  AP7_SPECTRUM* source = spectrum({1, 2}, 31, 100.0f, 3000.0f);
  header(source).x_units = 32;
  const std::string bytes = written(source);
  EXPECT_EQ(get<uint8_t>(bytes, 0), AP63_FLAG_AXIS_LABELS);
  EXPECT_EQ(get<uint8_t>(bytes, 28), 13);
  EXPECT_EQ(get<uint8_t>(bytes, 29), 0);
  // Byte 218 comes right after the 130-byte comment field that starts at 88.
  EXPECT_EQ(bytes[218], '\0') << "empty X label";
}

TEST_F(VelmaranWriter, PointsAtOneXKeepTheirOrder) {
  // first_x equals last_x, so nothing marks a descending axis and the order stays.
  AP7_SPECTRUM* source = spectrum({1, 2, 3}, 17, 1000, 1000);
  header(source).x_units = 1;
  written(source);
  auto* back = reinterpret_cast<AP7_SPECTRUM*>(read_as("w.spc", kVelmaran));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(values(back), (std::vector<float>{1, 2, 3}));
}

TEST_F(VelmaranWriter, ATitleLongerThanTheCommentIsCut) {
  AP7_SPECTRUM* source = spectrum({1, 2}, 17, 400, 4000);
  std::strcpy(header(source).title, std::string(200, 't').c_str());
  const std::string bytes = written(source);
  // The writer keeps 129 title bytes and a terminator, while the reader accepts all 130 bytes
  // without one.
  EXPECT_EQ(bytes.substr(88, 130), std::string(129, 't') + '\0');
}

TEST_F(VelmaranWriter, SavingASpectrumGoesThroughTheFormatClass) {
  AP7_SPECTRUM* source = spectrum({0.5f, 0.25f}, 17, 400, 4000);
  // The spectrum is saved to its own path with the class given, and the read with class 0 must
  // detect the result.
  ASSERT_EQ(ap7b_SetFilePath(source, path("saved.spc").c_str()), 1);
  EXPECT_EQ(ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(source), kVelmaran), 1);
  auto* back = reinterpret_cast<AP7_SPECTRUM*>(read_as("saved.spc", 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(values(back), (std::vector<float>{0.5f, 0.25f}));
}

// ---------------------------------------------------------------------------
// The frame

TEST_F(Velmaran, FrameAnswersTheCommonAndFileMessagesThroughTheOwner) {
  NewForm file;
  file.subfiles = {float_values({1})};
  testsupport::write_file("v.spc", file.bytes());
  AP21_SPECTRUM_FILE* spectrum_file = opened("v.spc", AP20_MODE_READ, kVelmaran);
  ASSERT_NE(spectrum_file, nullptr);
  AP_OBJECT* format = format_of(spectrum_file);
  // Each message goes to the format object; the file messages must reach the file that owns it.
  EXPECT_EQ(send(AP_MSG_INIT, format), 1u);
  EXPECT_EQ(send(AP63_MSG_NO_EFFECT, format), 1u);
  EXPECT_EQ(send(AP63_MSG_FILE_IS_OPEN, format, file_of(spectrum_file)), 1u);
  EXPECT_EQ(send(AP20_MSG_FILE_SIZE, format), file.bytes().size());
  // A code set this way is expected back from the file object.
  AP20_WORDPARM code{1392};
  EXPECT_NE(send(AP20_MSG_SET_ERROR, format, &code), 0u);
  EXPECT_EQ(ap20_GetError(file_of(spectrum_file)), 1392u);
  // Reopening answers 0 here.
  EXPECT_EQ(send(AP20_MSG_REOPEN, format), 0u);
}

TEST_F(Velmaran, CompareNamesTheOtherFileByItsFormatObject) {
  NewForm file;
  file.subfiles = {float_values({1})};
  testsupport::write_file("a.spc", file.bytes());
  testsupport::write_file("b.spc", file.bytes());
  AP21_SPECTRUM_FILE* first = opened("a.spc", AP20_MODE_READ, kVelmaran);
  AP21_SPECTRUM_FILE* second = opened("b.spc", AP20_MODE_READ, kVelmaran);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  uint32_t position = 0;
  // The other file is named by its format object, with a position for the answer.
  AP20_COMPAREPARM parameter{format_of(second), &position};
  EXPECT_EQ(send(AP20_MSG_COMPARE, format_of(first), &parameter), 1u);
}

}  // namespace
