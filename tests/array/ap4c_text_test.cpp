/*
 * Tests the array class's text writer, text reader and stored comparison, all reached through the
 * message dispatcher. The ArrayText fixture wraps each message: of builds an array from row-major
 * values, stored puts given bytes in a file opened for reading, and written writes an array into a
 * new file and returns its bytes. The writing tests pin the exact format: a leading CRLF, a
 * "rows,columns" header, then one CRLF line per row of six-decimal exponent numbers with three
 * exponent digits, and #VALUE! for a missing value. The reading tests check round trips, lenient
 * line ends and refusals that restore the position and leave no array. StoredComparison checks the
 * tolerance, the report text, the error count and that the compared array is consumed.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "array/array.h"
#include "array/array_fixture.h"
#include "files/files_fixture.h"
#include "support/test_home.h"

namespace {

using namespace arraytest;

// Array helpers added to the file-object fixture, so one test can drive arrays and files together.
class ArrayText : public filetest::FileObjects {
 protected:
  using FileObjects::destroy;
  // The using-declaration keeps the inherited file overload of destroy visible; without it this
  // array overload would hide it, and destroy(file) at the end of the damaged-text loop would not
  // compile.
  static uint32_t destroy(AP4_ARRAY* array) { return arraytest::destroy(array); }
  static AP4_ARRAY* of(uint32_t rows, uint32_t columns, const std::vector<float>& data) {
    AP4_ARRAY* array = make(rows, columns);
    // The caller gives rows × columns values in row-major order; the copy writes as many floats as
    // the vector holds into the array's block.
    std::copy(data.begin(), data.end(), ap4a_GetDataAddress(array));
    return array;
  }
  static uint32_t write(AP4_ARRAY* array, AP20_FILE* file) { return send(AP4_MSG_WRITE_TEXT, array, file); }
  static AP4_ARRAY* read(AP20_FILE* file) {
    // As with make, the reader is sent to a pointer to the class id rather than to an object,
    // because it creates the array it returns.
    uint16_t class_id = AP4_CLASS_ID;
    // ap_result_object turns the message's result into a pointer; the tests read a refusal as
    // nullptr.
    return ap_result_object<AP4_ARRAY>(send(AP4_MSG_READ_TEXT, &class_id, file));
  }
  // The file's current offset, which the tests compare with byte counts of the text.
  static uint32_t position(AP20_FILE* file) { return send(AP20_MSG_POSITION, file); }
  // The class table's count of live arrays; comparing it before and after a call shows whether
  // arrays were made or destroyed.
  static uint32_t live_arrays() { return array_class().live; }

  // A file holding the bytes given, open for reading.
  AP20_FILE* stored(const std::string& name, const std::string& bytes) {
    testsupport::write_file(name, bytes);
    return opened_file(path(name), AP20_MODE_READ);
  }
  // What the writer leaves in a new file.
  std::string written(AP4_ARRAY* array, const std::string& name) {
    AP20_FILE* file = opened_file(path(name), AP20_MODE_CREATE);
    // The writer answers 1 on success, even when it writes nothing, as for the empty array.
    EXPECT_EQ(write(array, file), 1u);
    // The file is closed before read_file reads it back.
    send(AP20_MSG_CLOSE, file);
    return testsupport::read_file(path(name));
  }
};

// ---------------------------------------------------------------------------
// Writing

TEST_F(ArrayText, WritesALineBreakTheHeaderLineAndOneLinePerRow) {
  AP4_ARRAY* array = of(2, 3, {1, 2, 3, 4, 5, 6});
  AP20_FILE* file = opened_file(path("two_by_three.txt"), AP20_MODE_CREATE);
  ASSERT_EQ(ap20_Write(file, "name", 4), 4u);  // the text goes where the file stands
  // The writer starts where the file stands, so the "name" written first is followed by the
  // writer's own leading line break.
  EXPECT_EQ(write(array, file), 1u);
  send(AP20_MSG_CLOSE, file);
  EXPECT_EQ(testsupport::read_file(path("two_by_three.txt")),
            "name\r\n2,3\r\n"
            "1.000000e+000,2.000000e+000,3.000000e+000\r\n"
            "4.000000e+000,5.000000e+000,6.000000e+000\r\n");
  destroy(array);
}

TEST_F(ArrayText, NumbersTakeThreeExponentDigitsAndMissingValuesTheirMark) {
  const float nan = AP1_GetNaNSG_MATH();
  // Worked values: -1.5e-7 prints as -1.500000e-007, and 12345.678 rounds at six decimals to
  // 1.234568e+004; each missing value prints as #VALUE!.
  AP4_ARRAY* array = of(2, 3, {-1.5e-7f, nan, 12345.678f, 0, 1e30f, nan});
  EXPECT_EQ(written(array, "marks.txt"),
            "\r\n2,3\r\n"
            "-1.500000e-007,#VALUE!,1.234568e+004\r\n"
            "0.000000e+000,1.000000e+030,#VALUE!\r\n");
  destroy(array);
}

TEST_F(ArrayText, AnArrayWithoutDataWritesNothing) {
  AP4_ARRAY* empty = make(0, 0);
  // With no data the writer writes nothing at all, neither the line break nor the header.
  EXPECT_EQ(written(empty, "empty.txt"), "");
  destroy(empty);
}

TEST_F(ArrayText, WritingNeedsAnArrayAndAnOpenFile) {
  AP4_ARRAY* array = of(1, 1, {1});
  AP20_FILE* closed = named_file(path("closed.txt"));
  // A file that was named but never opened is refused.
  EXPECT_EQ(write(array, closed), 0u);
  EXPECT_EQ(ap4c_WriteText(array, nullptr), 0u);
  AP20_FILE* file = opened_file(path("other.txt"), AP20_MODE_CREATE);
  // An object of another class in the array's place is refused, even with a valid open file.
  EXPECT_EQ(ap4c_WriteText(reinterpret_cast<AP4_ARRAY*>(file), file), 0u);
  destroy(array);
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(ArrayText, WhatIsWrittenReadsBackAndWritesAgainByteForByte) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* array = make(3, 40);
  float* data = ap4a_GetDataAddress(array);
  // Spreads the values over binary exponents from -20 to 19, so the round trip is checked over a
  // wide range; for example i = 0 gives -21 × 2^-20.
  for (int i = 0; i < 120; ++i) data[i] = std::ldexp(0.37f * static_cast<float>(i) - 21.0f, i % 40 - 20);
  data[5] = nan;
  data[39] = nan;  // the end of a row
  data[40] = -0.0f;
  // The largest finite float, then the smallest normal float: the printed digits must bring both
  // back within the relative tolerance below.
  data[41] = 3.4028235e38f;
  data[42] = 1.1754944e-38f;
  const std::string first = written(array, "first.txt");

  AP20_FILE* file = opened_file(path("first.txt"), AP20_MODE_READ);
  AP4_ARRAY* again = read(file);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(packed(again->rows), 3u);
  EXPECT_EQ(packed(again->columns), 40u);
  // The reader stops exactly at the end of the text it read, here the whole file.
  EXPECT_EQ(position(file), first.size());
  const std::vector<float> got = values(again);
  EXPECT_EQ(bits_of(got[5]), AP_NAN_BITS);
  EXPECT_EQ(bits_of(got[39]), AP_NAN_BITS);
  // Negative zero keeps its sign bit through the text.
  EXPECT_EQ(bits_of(got[40]), bits_of(-0.0f));
  for (size_t i = 0; i < got.size(); ++i) {
    if (ap1_is_missing(data[i])) continue;
    EXPECT_NEAR(got[i], data[i], std::fabs(data[i]) * 1e-6) << i;
  }
  // Writing the read-back array gives the same bytes, so one write-and-read cycle loses nothing
  // the six-decimal text shows.
  EXPECT_EQ(written(again, "second.txt"), first);
  destroy(array);
  destroy(again);
}

TEST_F(ArrayText, ReadsTextWithOrWithoutItsLeadingLineBreakAndOneArrayAfterAnother) {
  // The first array has its leading line break and CRLF ends; the second has neither, using bare
  // LF. "4e2" reads as 400, and "tail" is left unread.
  AP20_FILE* file = stored("two.txt",
                           "\r\n1,2\r\n1.5,#x\r\n"
                           "2,1\n-3\n4e2\n"
                           "tail");
  AP4_ARRAY* first = read(file);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(values(first)[0], 1.5f);
  EXPECT_EQ(bits_of(values(first)[1]), AP_NAN_BITS) << "a token starting with '#' is missing";
  AP4_ARRAY* second = read(file);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(grid_of(second), (Grid{{-3}, {400}}));
  // The position is after the second array's last line end, before "tail".
  EXPECT_EQ(position(file), std::string("\r\n1,2\r\n1.5,#x\r\n2,1\n-3\n4e2\n").size());
  destroy(first);
  destroy(second);
}

TEST_F(ArrayText, ADamagedTextIsRefusedWithThePositionPutBackAndNoArrayLeft) {
  // A 200-character number, longer than the reader takes as one token.
  const std::string long_token(200, '1');
  struct Case {
    const char* what;
    std::string text;
  };
  // In the 32-bit case, 4294967297 is 2^32 + 1; a count cut to 32 bits would wrongly read as 1. In
  // the last case, 100000 × 100000 values are far more than a two-line file can hold.
  const Case cases[] = {
      {"no rows", "\r\n0,5\r\n"},
      {"no columns", "\r\n5,0\r\n"},
      {"a negative count", "\r\n-1,2\r\n1,2\r\n"},
      {"a header that is not two counts", "\r\n2;3\r\n"},
      {"junk after the header", "\r\n1,1x\r\n1\r\n"},
      {"a count beyond 32 bits", "\r\n4294967297,1\r\n1\r\n"},
      {"no header at all", "\r\n"},
      {"a row too short", "\r\n2,2\r\n1,2\r\n3\r\n"},
      {"a row too long", "\r\n2,2\r\n1,2,3\r\n4,5\r\n"},
      {"a value that is no number", "\r\n1,2\r\n1,abc\r\n"},
      {"a number with junk after it", "\r\n1,2\r\n1,2.5q\r\n"},
      {"an empty value", "\r\n1,2\r\n,1\r\n"},
      {"a token over the limit", "\r\n1,1\r\n" + long_token + "\r\n"},
      {"a last line without its end", "\r\n1,2\r\n1,2"},
      {"more rows announced than held", "\r\n3,2\r\n1,2\r\n3,4\r\n"},
      {"more values announced than the file can hold", "\r\n100000,100000\r\n1,2\r\n"},
  };
  for (const Case& c : cases) {
    AP20_FILE* file = stored("damaged.txt", "xy" + c.text);
    // Moves past the two-byte "xy" prefix, so a refusal that puts the position back can be told
    // from one that rewinds to 0.
    AP20_SEEKPARM past_prefix{2, 0};
    ASSERT_EQ(send(AP20_MSG_SEEK, file, &past_prefix), 1u) << c.what;
    const uint32_t before = live_arrays();
    EXPECT_EQ(read(file), nullptr) << c.what;
    EXPECT_EQ(position(file), 2u) << c.what;
    EXPECT_EQ(live_arrays(), before) << c.what;
    destroy(file);
  }
}

TEST_F(ArrayText, ReadingNeedsTheArrayClassAndAnOpenFile) {
  testsupport::write_file("one.txt", "\r\n1,1\r\n1\r\n");
  AP20_FILE* closed = named_file(path("one.txt"));
  EXPECT_EQ(read(closed), nullptr);
  AP20_FILE* file = opened_file(path("one.txt"), AP20_MODE_READ);
  // The reader makes only arrays; the file class id is refused.
  EXPECT_EQ(ap4c_ReadText(AP20_CLASS_ID, file), nullptr);
  EXPECT_EQ(ap4c_ReadText(AP4_CLASS_ID, nullptr), nullptr);
  // After both refusals the same file still reads, so they left its position usable.
  AP4_ARRAY* array = ap4c_ReadText(AP4_CLASS_ID, file);
  ASSERT_NE(array, nullptr);
  destroy(array);
}

// ---------------------------------------------------------------------------
// Stored comparison

class StoredComparison : public ArrayText {
 protected:
  // Each test gets a fresh report file, open for writing, where a failed comparison writes its
  // name and text.
  void SetUp() override {
    ArrayText::SetUp();
    report_ = opened_file(path("report.txt"), AP20_MODE_CREATE);
  }
  // The reference may be an array or a file holding an array's text.
  uint32_t compare(AP4_ARRAY* array, void* reference, const char* name = "sample") {
    AP4_COMPAREPARM parameter{reference, &errors_, report_, name};
    return send(AP4_MSG_COMPARE_STORED, array, &parameter);
  }
  // Closes the report before reading it back, so it belongs at the end of a test.
  std::string report() {
    send(AP20_MSG_CLOSE, report_);
    return testsupport::read_file(path("report.txt"));
  }

  AP20_FILE* report_ = nullptr;
  // Bumped by one for each failed comparison, never reset by the comparison itself.
  int16_t errors_ = 0;
};

TEST_F(StoredComparison, DifferencesUpTo5e05CompareEqual) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* reference = of(1, 4, {0, 1, nan, -2});
  const uint32_t before = live_arrays();
  // Worked tolerance: 4e-05 against 0 and -2.00004 against -2 both differ by 4e-05, within 5e-05.
  // The reference's missing value matches 7, so a missing reference value is not compared.
  EXPECT_EQ(compare(of(1, 4, {4e-05f, 1, 7, -2.00004f}), reference), 1u);
  EXPECT_EQ(errors_, 0);
  // The count was taken before the compared array was made, so an equal count shows the comparison
  // destroyed it.
  EXPECT_EQ(live_arrays(), before) << "the compared array is gone, the reference stays";
  EXPECT_EQ(values(reference)[3], -2);
  EXPECT_EQ(report(), "");
  destroy(reference);
}

TEST_F(StoredComparison, ALargerDifferenceReportsTheNameAndTheComparedArray) {
  AP4_ARRAY* reference = of(1, 3, {0, 1, 2});
  AP4_ARRAY* array = of(1, 3, {0, 1, 2.00006f});
  // Captured first because the comparison consumes the array.
  const std::string text = written(array, "expected.txt");
  const uint32_t before = live_arrays();
  errors_ = 3;
  // 2.00006 against 2 differs by 6e-05, over the 5e-05 limit, so the comparison fails.
  EXPECT_EQ(compare(array, reference, "third"), 0u);
  // Incremented from 3, not set to 1.
  EXPECT_EQ(errors_, 4);
  // The count includes the compared array, so one fewer shows it was destroyed.
  EXPECT_EQ(live_arrays(), before - 1);
  // The report holds the name followed directly by the same text the writer makes.
  EXPECT_EQ(report(), "third" + text);
  destroy(reference);
}

TEST_F(StoredComparison, AReferenceInAFileIsReadAsTextAndDeletedAgain) {
  AP20_FILE* stored_file = stored("stored.txt", "\r\n2,1\r\n5.0\r\n#VALUE!\r\n");
  const float nan = AP1_GetNaNSG_MATH();
  const uint32_t before = live_arrays();
  // 5.00001 against the stored 5.0 is within tolerance, and the stored #VALUE! matches a missing
  // value.
  EXPECT_EQ(compare(of(2, 1, {5.00001f, nan}), stored_file), 1u);
  EXPECT_EQ(errors_, 0);
  // The array read from the file and the compared array are both destroyed, leaving the count
  // unchanged.
  EXPECT_EQ(live_arrays(), before);
}

TEST_F(StoredComparison, NoComparisonIsAnErrorAndStillConsumesTheArray) {
  AP4_ARRAY* wider = of(1, 3, {1, 2, 3});
  AP20_FILE* damaged = stored("damaged.txt", "\r\n1,2\r\n1\r\n");
  struct Case {
    const char* what;
    void* reference;
  };
  for (const Case& c : {Case{"extents differ", wider}, Case{"the stored text is damaged", damaged},
                        Case{"the reference is of another class", report_}}) {
    // Reset per case so each failure can be seen to add exactly one error.
    errors_ = 0;
    const uint32_t before = live_arrays();
    EXPECT_EQ(compare(of(1, 2, {1, 2}), c.reference), 0u) << c.what;
    EXPECT_EQ(errors_, 1) << c.what;
    EXPECT_EQ(live_arrays(), before) << c.what;
  }
  // None of these failures writes to the report.
  EXPECT_EQ(report(), "");
  destroy(wider);
}

TEST_F(StoredComparison, RefusedArgumentsCountNothingButTheArrayIsStillConsumed) {
  AP4_ARRAY* reference = of(1, 1, {1});
  AP20_FILE* closed = named_file(path("closed.txt"));
  const uint32_t before = live_arrays();
  AP4_COMPAREPARM not_open{reference, &errors_, closed, "x"};
  // A report file that is not open refuses the call.
  EXPECT_EQ(send(AP4_MSG_COMPARE_STORED, of(1, 1, {1}), &not_open), 0u);
  AP4_COMPAREPARM no_count{reference, nullptr, report_, "x"};
  EXPECT_EQ(send(AP4_MSG_COMPARE_STORED, of(1, 1, {1}), &no_count), 0u);
  AP4_COMPAREPARM no_name{reference, &errors_, report_, nullptr};
  EXPECT_EQ(send(AP4_MSG_COMPARE_STORED, of(1, 1, {1}), &no_name), 0u);
  // A null reference is refused as well.
  EXPECT_EQ(compare(of(1, 1, {1}), nullptr), 0u);
  // Refused arguments count no error, yet every compared array made above is gone.
  EXPECT_EQ(errors_, 0);
  EXPECT_EQ(live_arrays(), before);
  destroy(reference);
}

}  // namespace
