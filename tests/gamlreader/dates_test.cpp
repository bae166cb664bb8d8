// Collection dates: every form of xsd:dateTime read with its fields, zone
// and fraction, dates given to the minute or the day, other texts not read;
// and the reader's date of a trace, the local time of the instant a zoned
// date names, with the text as written beside it.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "components/gaml/dates.h"
#include "components/gamlreader/document.h"
#include "gamlreader/reader_support.h"

namespace readerdates {
namespace {

// One text, with the fields gamldates::read must give for it, or none where read must refuse it.
struct DateCase {
  const char* text;
  std::optional<gamldates::WrittenDate> read;  // none: not read
};

// `zone` is an offset in minutes, as the cases show: +02:00 is 120, -09:30 is -570, and none means
// the text named no zone. `fraction` is set only for a fraction that is not all zeros, so ".75"
// sets it and ".000" does not.
gamldates::WrittenDate fields(int64_t year, int month, int day, int hour, int minute, int second,
                              bool fraction = false, std::optional<int> zone = std::nullopt) {
  return {year, month, day, hour, minute, second, fraction, zone};
}

// The rules the cases pin down: blanks around the text are allowed, and hour 24 only as 24:00:00.
// A year longer than four digits is allowed only without a leading zero, and year 0000 is not. A
// zone may go no further than ±14:00 and needs its colon, and a time must reach at least the
// minute.
TEST(WrittenDates, ReadEveryFormOfTheSchemaAndTheShortFormsAndNoOther) {
  const DateCase cases[] = {
      {"2026-11-30T14:05:05", fields(2026, 11, 30, 14, 5, 5)},
      {" 2026-11-30T14:05:05\n", fields(2026, 11, 30, 14, 5, 5)},
      {"2026-11-30T14:05:05.75+02:00", fields(2026, 11, 30, 14, 5, 5, true, 120)},
      {"2026-11-30T14:05:05.000Z", fields(2026, 11, 30, 14, 5, 5, false, 0)},
      {"2026-11-30T14:05:05-09:30", fields(2026, 11, 30, 14, 5, 5, false, -570)},
      {"2026-11-30T14:05:05+14:00", fields(2026, 11, 30, 14, 5, 5, false, 840)},
      {"2026-11-30T14:05", fields(2026, 11, 30, 14, 5, 0)},
      {"2026-11-30T14:05Z", fields(2026, 11, 30, 14, 5, 0, false, 0)},
      {"2026-11-30", fields(2026, 11, 30, 0, 0, 0)},
      {"2024-02-29T00:00:00", fields(2024, 2, 29, 0, 0, 0)},
      {"2026-11-30T24:00:00", fields(2026, 11, 30, 24, 0, 0)},
      {"12026-01-01T00:00:00", fields(12026, 1, 1, 0, 0, 0)},
      {"-0044-03-15T12:00:00", fields(-44, 3, 15, 12, 0, 0)},
      {"2026-11-30 14:05:00", std::nullopt},
      {"2026-11-30T14:05:00+0100", std::nullopt},
      {"2026-13-45T99:99:99", std::nullopt},
      {"2025-02-29T00:00:00", std::nullopt},
      {"1900-02-29T00:00:00", std::nullopt},
      {"2026-11-30T14:05:60", std::nullopt},
      {"2026-11-30T24:00:01", std::nullopt},
      {"2026-11-30T14:05:05.", std::nullopt},
      {"2026-11-30T14:05:05+14:01", std::nullopt},
      {"2026-11-30T14", std::nullopt},
      {"26-11-30T14:05:05", std::nullopt},
      {"02026-11-30T14:05:05", std::nullopt},
      {"0000-01-01T00:00:00", std::nullopt},
      {"2026-11-30T14:05:05 Z", std::nullopt},
      {"30.11.2026 14:05", std::nullopt},
      {"", std::nullopt},
  };
  // SCOPED_TRACE names the text in any failure. Fields are compared only once both sides agree on
  // whether the text reads.
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<gamldates::WrittenDate> read = gamldates::read(c.text);
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (!read) continue;
    EXPECT_EQ(read->year, c.read->year);
    EXPECT_EQ(read->month, c.read->month);
    EXPECT_EQ(read->day, c.read->day);
    EXPECT_EQ(read->hour, c.read->hour);
    EXPECT_EQ(read->minute, c.read->minute);
    EXPECT_EQ(read->second, c.read->second);
    EXPECT_EQ(read->fraction, c.read->fraction);
    EXPECT_EQ(read->zone, c.read->zone);
  }
}

// Against the seconds Python's datetime gives for the same instants.
TEST(WrittenDates, SecondsAndTextsOfAnInstantAgreeWithTheCalendar) {
  // 1900-01-01 is -2208988800 seconds from the Unix epoch, so 1899-12-31, one day earlier, is
  // 86400 less: -2209075200.
  EXPECT_EQ(gamldates::seconds_as_utc(fields(2026, 11, 30, 12, 5, 5)), 1796040305);
  EXPECT_EQ(gamldates::seconds_as_utc(fields(1899, 12, 31, 0, 0, 0)), -2209075200);
  EXPECT_EQ(gamldates::seconds_as_utc(fields(2026, 11, 30, 24, 0, 0)),
            gamldates::seconds_as_utc(fields(2026, 12, 1, 0, 0, 0)));
  // The first argument is local seconds and the second the instant's UTC seconds, and their
  // difference is the written offset. Here +7200 s gives the local 14:05:05 with +02:00. A zero
  // difference is written +00:00, not Z.
  EXPECT_EQ(gamldates::with_offset(1796040305 + 7200, 1796040305), "2026-11-30T14:05:05+02:00");
  EXPECT_EQ(gamldates::with_offset(1796040305 - 34200, 1796040305), "2026-11-30T02:35:05-09:30");
  EXPECT_EQ(gamldates::with_offset(1796040305, 1796040305), "2026-11-30T12:05:05+00:00");
  // An offset of the local mean time some zones kept before 1900, not whole minutes.
  EXPECT_EQ(gamldates::with_offset(-2209075200 - 28378, -2209075200), "1899-12-31T00:00:00Z");
  // The furthest offset an xsd:dateTime takes, and one beyond it that a TZ rule may give.
  EXPECT_EQ(gamldates::with_offset(1796040305 + 14 * 3600, 1796040305), "2026-12-01T02:05:05+14:00");
  EXPECT_EQ(gamldates::with_offset(1796040305 - 14 * 3600, 1796040305), "2026-11-29T22:05:05-14:00");
  // Beyond 14 hours either way, as with the offset that is not whole minutes, the text falls back
  // to the UTC time marked Z.
  EXPECT_EQ(gamldates::with_offset(1796040305 + 15 * 3600, 1796040305), "2026-11-30T12:05:05Z");
  EXPECT_EQ(gamldates::with_offset(1796040305 - 15 * 3600, 1796040305), "2026-11-30T12:05:05Z");
}

// A bare document whose one trace is empty, so collectdate is its only date. It is parsed with the
// default pass, and S_OK is expected even for a date text that does not read.
std::shared_ptr<const gamlreader::Document> dated(const std::string& date) {
  const std::string xml = "<GAML version=\"1.20\"><experiment><collectdate>" + date +
                          "</collectdate><trace name=\"T\"/></experiment></GAML>";
  std::unique_ptr<char[]> bytes(new char[xml.size()]);
  std::memcpy(bytes.get(), xml.data(), xml.size());
  std::shared_ptr<const gamlreader::Document> model;
  EXPECT_EQ(gamlreader::parse_document(std::move(bytes), xml.size(), &model), S_OK);
  return model;
}

class ReaderDates : public testing::Test {
 protected:
  // Los Angeles becomes the local zone for every conversion in these tests. tzset makes the C
  // library read TZ again after setenv.
  void SetUp() override {
    setenv("TZ", "America/Los_Angeles", 1);
    tzset();
  }
  // TZ ends as UTC rather than as it was before, so later tests in this process see UTC.
  void TearDown() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// 2026-11-30 is day 46356 after 1899-12-30; 12:05:05 UTC is 04:05:05 in
// Los Angeles, eight hours behind in November.
TEST_F(ReaderDates, AZonedDateIsTheLocalTimeOfItsInstantAndTheTextIsKept) {
  // `date` is the local time as seconds past midnight of day 46356, the Los Angeles day of every
  // instant here.
  struct Case {
    const char* text;
    double date;  // seconds into day 46356
  };
  // The first two texts name one instant, 12:05:05 UTC, so both become 04:05:05 local. A text
  // without a zone is kept as the local time written. 2026-11-29T24:00:00 is the midnight that
  // starts 2026-11-30, so it gives zero.
  for (const Case& c : {Case{"2026-11-30T14:05:05.75+02:00", 4 * 3600 + 5 * 60 + 5},
                        Case{"2026-11-30T12:05:05Z", 4 * 3600 + 5 * 60 + 5},
                        Case{"2026-11-30T14:05:05", 14 * 3600 + 5 * 60 + 5}, Case{"2026-11-30", 0},
                        Case{"2026-11-29T24:00:00", 0}}) {
    SCOPED_TRACE(c.text);
    const auto model = dated(c.text);
    ASSERT_TRUE(model && model->traces.size() == 1);
    const gamlreader::Trace& trace = model->traces[0];
    ASSERT_TRUE(trace.has_date);
    // The tolerance of 1e-9 days is about 86 microseconds, while 0.75 s is about 8.7e-6 days, so
    // the first case passes only if its fraction is left out of the date.
    EXPECT_NEAR(trace.date, 46356.0 + c.date / 86400.0, 1e-9);
    // The text comes back unchanged as UTF-16, the 24:00 form included.
    EXPECT_EQ(gamlreader::written_date(*model, trace), std::u16string(c.text, c.text + std::strlen(c.text)));
  }
  // A text that read refuses still reaches the model: the trace has no date, but its text is kept.
  const auto unread = dated("2026-11-30 14:05:00");
  ASSERT_TRUE(unread && unread->traces.size() == 1);
  EXPECT_FALSE(unread->traces[0].has_date);
  EXPECT_EQ(gamlreader::written_date(*unread, unread->traces[0]), u"2026-11-30 14:05:00");
}

}  // namespace
}  // namespace readerdates
