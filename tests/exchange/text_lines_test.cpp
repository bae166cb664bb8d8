// The lines of the text formats, X-Y pairs and JCAMP-DX: a line is read no
// further than a line of the format can be, so that a file holding a
// longer one (gigabytes without a line end, say) fails its read with the
// error that says so, at the cost of that bound alone.
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "exchange/exchange_fixture.h"

namespace textlines {
namespace {

// A JCAMP-DX file of three points, with `extra` among its records and a
// table line of `table`.
std::string jcamp_with(const std::string& extra, const std::string& table = "1 10 20 30") {
  return "##TITLE=lines\r\n##JCAMP-DX=5.01\r\n##XUNITS=1/CM\r\n##YUNITS=ABSORBANCE\r\n##FIRSTX=1\r\n"
         "##LASTX=3\r\n##NPOINTS=3\r\n" +
         extra + "##XYDATA=(X++(Y..Y))\r\n" + table + "\r\n##END=\r\n";
}
// A record line of `length` bytes before its CR LF.
std::string record_of(size_t length) { return "##$NOTE=" + std::string(length - 8, 'n') + "\r\n"; }

struct LineCase {
  const char* name;
  uint16_t format;
  std::string content;
  bool read;
};

class TextFiles : public exchangetest::ExchangeFiles {
 protected:
  void SetUp() override {
    ExchangeFiles::SetUp();
    GUX_SetInternationalChar(',', GUX_LIST);
  }
};

class TextLines : public TextFiles, public testing::WithParamInterface<LineCase> {};

TEST_P(TextLines, ALineLongerThanTheFormatsFailsTheRead) {
  const LineCase& each = GetParam();
  testsupport::write_file("t.txt", each.content);
  uint32_t error = 0;
  const AP_OBJECT* read = read_as("t.txt", each.format, &error);
  EXPECT_EQ(read != nullptr, each.read);
  if (!each.read) {
    EXPECT_EQ(error, AP25_ERROR_LONG_LINE);
  }
}

constexpr size_t kLongest = AP25_LONGEST_LINE;

INSTANTIATE_TEST_SUITE_P(
    Files, TextLines,
    testing::Values(
        LineCase{"pairs_heading_of_the_longest", AP25_CLASS_ID, std::string(kLongest, 'h') + "\r\n1,2\n3,4\n", true},
        LineCase{"pairs_heading_without_cr", AP25_CLASS_ID, std::string(kLongest, 'h') + "\n1,2\n3,4\n", true},
        LineCase{"pairs_heading_one_longer", AP25_CLASS_ID, std::string(kLongest + 1, 'h') + "\n1,2\n3,4\n", false},
        LineCase{"pairs_last_line_one_longer", AP25_CLASS_ID, "1,2\n3," + std::string(kLongest - 1, '4'), false},
        LineCase{"jcamp_record_of_the_longest", AP23_CLASS_ID, jcamp_with(record_of(kLongest)), true},
        LineCase{"jcamp_record_one_longer", AP23_CLASS_ID, jcamp_with(record_of(kLongest + 1)), false},
        LineCase{"jcamp_table_line_one_longer", AP23_CLASS_ID,
                 jcamp_with("", "1 10 20 30" + std::string(kLongest - 9, ' ')), false}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Valid first lines, then a hole of 1.5 GB that the file system keeps
// sparse: a line of zeros without an end, read no further than the bound.
TEST_F(TextFiles, AHoleOfGigabytesAfterValidLinesIsALineTooLong) {
  const struct {
    const char* name;
    uint16_t format;
    std::string start;
  } files[] = {
      {"pairs.txt", AP25_CLASS_ID, "1,2\n3,4\n"},
      {"records.jdx", AP23_CLASS_ID, "##TITLE=hole\r\n##JCAMP-DX=5.01\r\n##FIRSTX=1\r\n"},
      {"table.jdx", AP23_CLASS_ID, "##TITLE=hole\r\n##JCAMP-DX=5.01\r\n##FIRSTX=1\r\n##LASTX=3\r\n##NPOINTS=3\r\n"
                                   "##XYDATA=(X++(Y..Y))\r\n1 10 20\r\n"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    testsupport::write_file(file.name, file.start);
    if (truncate(path(file.name).c_str(), off_t{3} << 29) != 0)
      GTEST_SKIP() << "needs a file system of the test's home that holds files of 1.5 GB";
    uint32_t error = 0;
    EXPECT_EQ(read_as(file.name, file.format, &error), nullptr);
    EXPECT_EQ(error, AP25_ERROR_LONG_LINE);
  }
}

}  // namespace
}  // namespace textlines
