// The import of a trace into a spectrum: header parameters from "Bench
// Info" and "Spectrum Header" with their defaults and code tables, the X
// range always ascending with the values to match, values taken by their
// element size, the history lines joined, and the interferograms of a
// trace's second and third elements.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "components/gaml/units.h"
#include "core/core_fixture.h"
#include "fake_trace.h"
#include "import_fixture.h"

namespace convertertest {
namespace {

using converter::CGamlImportJob;
using gamlwriter::Parameter;

// 2000-01-01 00:00 is 3155760000 in stored time, and 2026-11-30 is 9830 days later.
constexpr uint32_t kStored2026_11_30 = 3155760000u + 9830u * 86400u;

// With no Bench Info section every field takes its default, while the title still comes from the
// trace name.
TEST_F(Import, BenchInfoDefaultsWhenTheSectionIsMissing) {
  load({spectrum_trace("plain", 400, 4000, {1, 2})});
  EXPECT_EQ(job_.ImportBenchInfo(trace().get(), header_.get()), S_OK);
  EXPECT_EQ(packed(record().BenchID), 0u);
  EXPECT_EQ(packed(record().Gain), 1.0f);
  EXPECT_EQ(packed(record().Velocity), 1.0f);
  EXPECT_EQ(packed(record().DetectorID), 20000u);
  EXPECT_EQ(packed(record().BeamSplitterID), 0u);
  EXPECT_EQ(packed(record().SourceID), 2u);
  EXPECT_EQ(packed(record().ADBits), 0u);
  EXPECT_EQ(packed(record().HPF), 1.0f);
  EXPECT_EQ(packed(record().LPF), 1.0f);
  EXPECT_STREQ(record().title, "plain");
}

TEST_F(Import, BenchInfoTakesTheTraceNameDateAndParameters) {
  // UTC makes local time equal to the written wall-clock time, so the date is stored without
  // shift.
  setenv("TZ", "UTC", 1);
  tzset();
  load({spectrum_trace("Sample 7", 400, 4000, {1, 2},
                       {{"Bench Info", "BenchID", "12"},
                        {"Bench Info", "Gain", "2.0"},
                        {"Bench Info", "Velocity", "0.6329"},
                        {"Bench Info", "DetectorID", "41"},
                        {"Bench Info", "BeamSplitterID", "9"},
                        {"Bench Info", "SourceID", "5"},
                        {"Bench Info", "ADBits", "24"},
                        {"Bench Info", "HPF", "200"},
                        {"Bench Info", "LPF", "11000.5"}})});
  // Preset to 9 to show the import writes 0 into p48 rather than leaving it.
  record().p48 = 9;
  EXPECT_EQ(job_.ImportBenchInfo(trace().get(), header_.get()), S_OK);
  EXPECT_STREQ(record().title, "Sample 7");
  // The experiment's default date is 14:05:00 on 2026-11-30, so the stored time is that day's
  // start plus 50700 seconds.
  EXPECT_EQ(packed(record().time), kStored2026_11_30 + 14 * 3600 + 5 * 60);  // 14:05:00
  EXPECT_EQ(packed(record().p48), 0u);
  EXPECT_EQ(packed(record().BenchID), 12u);
  EXPECT_EQ(packed(record().Gain), 2.0f);
  // Velocity is stored as a float, hence the comparison with 0.6329f.
  EXPECT_EQ(packed(record().Velocity), 0.6329f);
  // Codes are mapped, not copied: detector 41 becomes 19 and beam splitter 9 becomes 20, as the
  // code tables also check.
  EXPECT_EQ(packed(record().DetectorID), 19u);
  EXPECT_EQ(packed(record().BeamSplitterID), 20u);
  EXPECT_EQ(packed(record().SourceID), 5u);
  EXPECT_EQ(packed(record().ADBits), 24u);
  EXPECT_EQ(packed(record().HPF), 200.0f);
  EXPECT_EQ(packed(record().LPF), 11000.5f);
}

// A job reads its traces' dates in one zone; the next job reads them in the
// zone of its own time.
TEST_F(Import, EachDateIsReadInTheZoneOfItsJob) {
  setenv("TZ", "UTC", 1);
  tzset();
  std::vector<gamlwriter::Experiment> experiments = experiment({spectrum_trace("a", 400, 4000, {1})});
  // The second experiment is dated 15:05, an hour after the first one's default date.
  experiments.push_back(experiment({spectrum_trace("b", 400, 4000, {1})}, "2026-11-30T15:05:00")[0]);
  document_ = std::make_unique<LoadedDocument>(write_gaml("dates.gaml", experiments));
  // Imports the trace's Bench Info with the given job and returns the time it wrote into the
  // shared header.
  const auto stored_time = [&](CGamlImportJob& job, LONG index) {
    EXPECT_EQ(job.ImportBenchInfo(trace(index).get(), header_.get()), S_OK);
    return packed(record().time);
  };
  const uint32_t at_14_05 = kStored2026_11_30 + 14 * 3600 + 5 * 60;
  EXPECT_EQ(stored_time(job_, 0), at_14_05);
  EXPECT_EQ(stored_time(job_, 1), at_14_05 + 3600);
  // Reading trace 0 again after trace 1 gives the same time, so nothing in between moves the job's
  // zone.
  EXPECT_EQ(stored_time(job_, 0), at_14_05);
  // One hour east of UTC the same wall-clock time is an hour earlier.
  setenv("TZ", "CET-1", 1);
  tzset();
  // Made after TZ changed, this job is the one whose reading of the same date comes out an hour
  // earlier.
  CGamlImportJob later;
  EXPECT_EQ(stored_time(later, 0), at_14_05 - 3600);
}

// A date with a zone names one instant, stored the same in every zone the
// conversion runs in, the hour clocks go back included; one without is the
// local time written; one to the minute or the day is kept as far as it
// goes. A date not read, or outside the stored time's range, leaves the time.
TEST_F(Import, EachDateIsStoredAsTheInstantItNames) {
  struct DateCase {
    const char* text;
    std::optional<uint32_t> utc, los_angeles;  // the stored time under each zone; none: left as it was
  };
  // Worked offsets: 14:05:05.75+02:00 is this instant with the fraction dropped; 02:35:05-09:30
  // adds 9 h 30 min to reach it; with no zone the time is local, and Los Angeles in late November
  // runs 8 hours behind UTC, hence the added 8 h; "12:05" loses its 5 seconds; a bare date is
  // midnight; 24:00:00 on the 29th is midnight of the 30th.
  const uint32_t at_12_05_05 = kStored2026_11_30 + 12 * 3600 + 5 * 60 + 5;
  // 2026-11-01 01:30 in Los Angeles comes twice: in daylight time, then an hour later in standard time.
  const uint32_t first_1_30 = kStored2026_11_30 - 29 * 86400 + 8 * 3600 + 30 * 60;
  // The range's ends: 00:00:01 on 1899-12-31 stores 1 and 06:28:15 on 2036-02-06 stores
  // UINT32_MAX; a second before or after either, a space in place of T, or impossible fields leave
  // the 77.
  const DateCase cases[] = {
      {"2026-11-30T14:05:05.75+02:00", at_12_05_05, at_12_05_05},
      {"2026-11-30T12:05:05Z", at_12_05_05, at_12_05_05},
      {"2026-11-30T02:35:05-09:30", at_12_05_05, at_12_05_05},
      {"2026-11-01T08:30:00Z", first_1_30, first_1_30},
      {"2026-11-01T01:30:00-08:00", first_1_30 + 3600, first_1_30 + 3600},
      {"2026-11-30T12:05:05", at_12_05_05, at_12_05_05 + 8 * 3600},
      {"2026-11-30T12:05", at_12_05_05 - 5, at_12_05_05 - 5 + 8 * 3600},
      {"2026-11-30", kStored2026_11_30, kStored2026_11_30 + 8 * 3600},
      {"2026-11-29T24:00:00Z", kStored2026_11_30, kStored2026_11_30},
      {"1899-12-31T00:00:01Z", 1u, 1u},
      {"2036-02-06T06:28:15Z", UINT32_MAX, UINT32_MAX},
      {"1899-12-31T00:00:00Z", std::nullopt, std::nullopt},
      {"2036-02-06T06:28:16Z", std::nullopt, std::nullopt},
      {"2026-11-30 14:05:00", std::nullopt, std::nullopt},
      {"2026-13-45T99:99:99", std::nullopt, std::nullopt},
  };
  // The zone is set before each case's job is made, so every job in the inner loop reads under it.
  for (const char* zone : {"UTC", "America/Los_Angeles"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const DateCase& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " in " + zone);
      document_ = std::make_unique<LoadedDocument>(
          write_gaml("dated.gaml", experiment({spectrum_trace("a", 400, 4000, {1})}, c.text)));
      // Preset to 77 so a date that is not stored shows as the time left alone.
      record().time = 77;
      // A new job per case, so each one reads in the zone just set.
      CGamlImportJob job;
      EXPECT_EQ(job.ImportBenchInfo(trace().get(), header_.get()), S_OK);
      // Takes the column for the zone in use; no value means the 77 must stay.
      const std::optional<uint32_t> expected = std::string(zone) == "UTC" ? c.utc : c.los_angeles;
      EXPECT_EQ(packed(record().time), expected.value_or(77u));
    }
  }
  // Restores UTC so later tests do not run under Los Angeles time.
  setenv("TZ", "UTC", 1);
  tzset();
}

// The history is one text of the library's string space, of at most 131,063
// bytes: a longer one keeps what fits, its short first lines whole.
TEST_F(Import, AHistoryLongerThanTheNativeOneHoldsKeepsWhatFits) {
  // 131100 units, 37 more than the 131063 bytes the history holds.
  const std::u16string long_line(131100, u'h');
  auto fake = fake_trace({{u"History", {{u"1", u"Collected"}, {u"2", long_line}}}});
  EXPECT_EQ(job_.ImportHistory(fake.get(), spectrum_.get()), S_OK);
  const std::string kept = history();
  ASSERT_EQ(kept.size(), 131063u);
  // The first line, the 4-byte join "\r\n\t " and then the long line: 9 + 4 = 13 bytes come before
  // the h's, so 131050 of them are kept.
  EXPECT_EQ(kept.substr(0, 14), "Collected\r\n\t h");
  // From index 13 on only h's remain, so nothing else was kept past the cut.
  EXPECT_EQ(kept.find_first_not_of('h', 13), std::string::npos);
  // What just fits is kept whole.
  auto fitting = fake_trace({{u"History", {{u"1", std::u16string(131063, u'f')}}}});
  EXPECT_EQ(job_.ImportHistory(fitting.get(), spectrum_.get()), S_OK);
  EXPECT_EQ(history(), std::string(131063, 'f'));
}

TEST_F(Import, ATraceNameTooLongForTheTitleLeavesItAndAMissingDateLeavesTheTime) {
  gamlwriter::Experiment undated;
  // 255 characters are too many for the title, so the title set below must survive the import.
  undated.traces = {spectrum_trace(std::string(255, 'n').c_str(), 400, 4000, {1})};
  document_ = std::make_unique<LoadedDocument>(write_gaml("undated.gaml", {undated}));
  // Sets the title the import must leave in place.
  ap7b_GetSetTitle(spectrum(), const_cast<char*>("kept"), 0);
  // The experiment carries no date, so this preset time must stay.
  record().time = 77;
  EXPECT_EQ(job_.ImportBenchInfo(trace().get(), header_.get()), S_OK);
  EXPECT_STREQ(record().title, "kept");
  EXPECT_EQ(packed(record().time), 77u);
}

// One row of a code table: the code as GAML writes it and the header code the import stores.
struct CodeCase {
  LONG gaml;
  uint32_t header;
};

TEST(CodeTables, DetectorAndBeamSplitterCodesTranslate) {
  // Detector codes are not copied: 2 becomes 3, 13 becomes 15 and 41 becomes 19, while 14, 19, 43,
  // 0 and -1 all give 20000.
  for (const CodeCase& c : {CodeCase{1, 1}, CodeCase{2, 3}, CodeCase{13, 15}, CodeCase{14, 20000}, CodeCase{16, 16},
                            CodeCase{19, 20000}, CodeCase{41, 19}, CodeCase{42, 42}, CodeCase{43, 20000},
                            CodeCase{0, 20000}, CodeCase{-1, 20000}}) {
    EXPECT_EQ(CGamlImportJob::MapDetectorCode(c.gaml), c.header) << c.gaml;
  }
  // Beam splitter 1 gives 0, 9 gives 20, and both 15 and 0 give 30.
  for (const CodeCase& c : {CodeCase{1, 0}, CodeCase{6, 7}, CodeCase{9, 20}, CodeCase{14, 25}, CodeCase{15, 30},
                            CodeCase{0, 30}}) {
    EXPECT_EQ(CGamlImportJob::MapBeamSplitterCode(c.gaml), c.header) << c.gaml;
  }
  // Unit codes: 1 gives 17, 0 gives 40, and both 2 and 63 give 8.
  for (const CodeCase& c : {CodeCase{1, 17}, CodeCase{54, 32}, CodeCase{0, 40}, CodeCase{2, 8}, CodeCase{63, 8},
                            CodeCase{12, 103}, CodeCase{61, 1}, CodeCase{57, 23}}) {
    EXPECT_EQ(CGamlImportJob::MapUnitCode(c.gaml), c.header) << c.gaml;
  }
}

// The units table the reader reads names with and the GAML writer writes
// them with says, for each name, the header unit the import makes of it.
TEST(CodeTables, EveryUnitsNameStandsForTheHeaderUnitTheImportMakesOfIt) {
  // Each entry pairs a reader code with a header code, and MapUnitCode must agree with the table
  // for every one.
  for (const gamlunits::UnitName& unit : gamlunits::kUnits) {
    EXPECT_EQ(CGamlImportJob::MapUnitCode(unit.reader_code), unit.header_code) << unit.name;
  }
  // The code read for a name outside the table has its own header code too.
  EXPECT_EQ(CGamlImportJob::MapUnitCode(gamlunits::kOtherReaderCode), gamlunits::kOtherHeaderCode);
}

TEST_F(Import, SpectrumHeaderDefaultsWhenTheSectionIsMissing) {
  load({spectrum_trace("plain", 400, 4000, {1, 2})});
  // Data first: the header's Y units and X range come from the values and X array ImportData read.
  ASSERT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), S_OK);
  EXPECT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
  EXPECT_EQ(packed(record().Duration), 1000u);
  EXPECT_EQ(packed(record().LaserFreq), 15798.0f);
  EXPECT_EQ(packed(record().FinalPeakPos), 0u);
  EXPECT_EQ(packed(record().NumScanPts), 0u);
  EXPECT_EQ(packed(record().NumTransformPts), 0u);
  EXPECT_EQ(packed(record().NumPostPeakPts), 0u);
  EXPECT_EQ(packed(record().NumScans), 1u);
  EXPECT_EQ(packed(record().BKNumScans), 1u);
  EXPECT_EQ(packed(record().SSP), 2.0f);
  EXPECT_EQ(packed(record().ApodID), 0u);
  EXPECT_EQ(packed(record().BKGain), 1.0f);
  EXPECT_EQ(packed(record().PhaseCorrID), 0u);
  EXPECT_EQ(packed(record().Aperture), 100.0f);
  EXPECT_EQ(packed(record().BadScans), 0u);
  EXPECT_EQ(packed(record().BKBadScans), 0u);
  EXPECT_EQ(packed(record().CollectErrorMap), 0u);  // not the record's default of none
  EXPECT_EQ(packed(record().BKCollectErrorMap), 0u);
  EXPECT_EQ(packed(record().x_units), 1u);   // WAVENUMBER
  EXPECT_EQ(packed(record().y_units), 17u);  // ABSORBANCE, from the values read
  // The X range is taken from the element's X values, 400 to 4000.
  EXPECT_EQ(packed(record().first_x), 400.0f);
  EXPECT_EQ(packed(record().last_x), 4000.0f);
}

TEST_F(Import, SpectrumHeaderTakesTheElementsParameters) {
  gamlwriter::Trace spectrum = spectrum_trace("full", 400, 4000, {1, 2});
  spectrum.elements[0].parameters = {
      {"Spectrum Header", "Duration", "29"},      {"Spectrum Header", "LaserFreq", "15797.5"},
      {"Spectrum Header", "FinalPeakPos", "2048"}, {"Spectrum Header", "NumScanPts", "4096"},
      {"Spectrum Header", "NumTransformPts", "8192"}, {"Spectrum Header", "NumPostPeakPts", "2047"},
      {"Spectrum Header", "NumScans", "32"},      {"Spectrum Header", "BKNumScans", "64"},
      {"Spectrum Header", "SSP", "1.0"},          {"Spectrum Header", "ApodID", "3"},
      {"Spectrum Header", "BKGain", "4.0"},       {"Spectrum Header", "PhaseCorrID", "2"},
      {"Spectrum Header", "Aperture", "75.5"},    {"Spectrum Header", "BadScans", "1"},
      {"Spectrum Header", "BKBadScans", "2"},     {"Spectrum Header", "CollectErrorMap", "0x1F"},
      {"Spectrum Header", "BKCollectErrorMap", "ff"}, {"Spectrum Header", "NumPoints", "999"},
      {"Spectrum Header", "XUnits_ID", "3"}};
  load({spectrum});
  ASSERT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), S_OK);
  EXPECT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
  EXPECT_EQ(packed(record().Duration), 29u);
  EXPECT_EQ(packed(record().LaserFreq), 15797.5f);
  EXPECT_EQ(packed(record().FinalPeakPos), 2048u);
  EXPECT_EQ(packed(record().NumScanPts), 4096u);
  EXPECT_EQ(packed(record().NumTransformPts), 8192u);
  EXPECT_EQ(packed(record().NumPostPeakPts), 2047u);
  EXPECT_EQ(packed(record().NumScans), 32u);
  EXPECT_EQ(packed(record().BKNumScans), 64u);
  EXPECT_EQ(packed(record().SSP), 1.0f);
  EXPECT_EQ(packed(record().ApodID), 3u);
  EXPECT_EQ(packed(record().BKGain), 4.0f);
  EXPECT_EQ(packed(record().PhaseCorrID), 2u);
  EXPECT_EQ(packed(record().Aperture), 75.5f);
  EXPECT_EQ(packed(record().BadScans), 1u);
  EXPECT_EQ(packed(record().BKBadScans), 2u);
  // The maps are read as hexadecimal with or without 0x: 0x1F is 31 and ff is 255.
  EXPECT_EQ(packed(record().CollectErrorMap), 31u);
  EXPECT_EQ(packed(record().BKCollectErrorMap), 255u);
  EXPECT_EQ(packed(record().points), 2u);    // the values', not NumPoints
  EXPECT_EQ(packed(record().x_units), 1u);   // the X values', not XUnits_ID
}

struct DurationText {
  const char* text;
  uint32_t stored;
};

// Import fixture taking a Duration text and its expected stored value as the parameter.
class DurationTexts : public Import, public testing::WithParamInterface<DurationText> {};

TEST_P(DurationTexts, AreStoredAsTheirNearestWholeHundredth) {
  gamlwriter::Trace spectrum = spectrum_trace("d", 400, 4000, {1});
  // Only Duration is set, so every other header field keeps its default.
  spectrum.elements[0].parameters = {{"Spectrum Header", "Duration", GetParam().text}};
  load({spectrum});
  EXPECT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
  EXPECT_EQ(packed(record().Duration), GetParam().stored);
}

// A text that is no number keeps the default 1000.
INSTANTIATE_TEST_SUITE_P(Texts, DurationTexts,
                         testing::Values(DurationText{"1", 1}, DurationText{"29", 29}, DurationText{"250", 250},
                                         DurationText{"1000", 1000}, DurationText{"57", 57},
                                         DurationText{"not a number", 1000}));

TEST_F(Import, HexadecimalMapsReadTheirDigitsOnly) {
  gamlwriter::Trace spectrum = spectrum_trace("maps", 400, 4000, {1});
  // Neither "xyz" nor "" holds a hex digit, so both maps store 0, as HexTextToULong gives for such
  // texts.
  spectrum.elements[0].parameters = {{"Spectrum Header", "CollectErrorMap", "xyz"},
                                     {"Spectrum Header", "BKCollectErrorMap", ""}};
  load({spectrum});
  EXPECT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
  EXPECT_EQ(packed(record().CollectErrorMap), 0u);
  EXPECT_EQ(packed(record().BKCollectErrorMap), 0u);
}

// Header numbers beyond their fields are stored as their notes say: a
// double beyond a float infinite, a duration in whole hundredths from 0 to
// 2^32 - 1, a map of more than 32 bits all ones, a map's digits up to what
// is none.
TEST_F(Import, HeaderNumbersBeyondTheirFieldsAreStoredAsTheNotesSay) {
  gamlwriter::Trace spectrum = spectrum_trace("beyond", 400, 4000, {1});
  // Worked: 1e40 exceeds the float range of about 3.4e38, so LaserFreq is infinite; -5 is below 0,
  // so Duration is 0; 0x123456789 needs 33 bits, so the map is 0xFFFFFFFF; "1Fzz" stops at z,
  // giving 0x1F.
  spectrum.elements[0].parameters = {{"Spectrum Header", "LaserFreq", "1e40"},
                                     {"Spectrum Header", "Duration", "-5"},
                                     {"Spectrum Header", "CollectErrorMap", "0x123456789"},
                                     {"Spectrum Header", "BKCollectErrorMap", "1Fzz"}};
  load({spectrum});
  EXPECT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
  EXPECT_EQ(packed(record().LaserFreq), INFINITY);
  EXPECT_EQ(packed(record().Duration), 0u);
  EXPECT_EQ(packed(record().CollectErrorMap), 0xFFFFFFFFu);
  EXPECT_EQ(packed(record().BKCollectErrorMap), 0x1Fu);
  // A second document checks the top end: 1e12 exceeds 2^32 - 1 and stores all ones.
  spectrum.elements[0].parameters = {{"Spectrum Header", "Duration", "1e12"}};
  load({spectrum});
  EXPECT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
  EXPECT_EQ(packed(record().Duration), 0xFFFFFFFFu);
}

TEST_F(Import, DescendingXIsStoredAscendingWithItsValuesReversed) {
  gamlwriter::Trace descending;
  descending.name = "down";
  // X runs from 3 down to 1 with no Y numbers given here; the next line supplies them.
  gamlwriter::Xdata xdata = element(3, 1, {});
  // 8-byte values in MOTOROLA byte order, narrowed to floats on import.
  xdata.children[0].values = gamlwriter::Values{"FLOAT64", "MOTOROLA", {1.5, 2.5, 3.5}, std::nullopt};
  descending.elements = {xdata};
  load({descending});
  ASSERT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), S_OK);
  // Reversed with the axis: 1.5 was at X 3 and still is once X is stored ascending.
  EXPECT_EQ(values(), (std::vector<float>{3.5f, 2.5f, 1.5f}));
  ASSERT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
  EXPECT_EQ(packed(record().first_x), 1.0f);
  EXPECT_EQ(packed(record().last_x), 3.0f);
}

// The header has minutes and no seconds: an X axis in seconds spans the
// same time in minutes, one in minutes is kept as it is.
TEST_F(Import, XInSecondsIsStoredInMinutes) {
  struct TimeCase {
    const char* units;
    double first, last;       // as the document gives them
    double per_stored_x;      // document X units in one stored X unit
  };
  const TimeCase cases[] = {
      {"SECONDS", 60, 120, 60}, {"SECONDS", 7200.25, 0.5, 60}, {"MINUTES", 60, 120, 1}, {"MINUTES", 2.5, 1, 1}};
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.first) + ".." + std::to_string(c.last));
    // The trace supplies only the name; its element is replaced next by one in the case's units.
    gamlwriter::Trace time = spectrum_trace("time", 0, 0, {});
    time.elements[0] = element(c.first, c.last, {1, 2, 3}, c.units);
    load({time});
    ASSERT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), S_OK);
    ASSERT_EQ(job_.ImportSpectrumHeader(trace().get(), header_.get(), 0), S_OK);
    EXPECT_EQ(packed(record().x_units), 6u);  // minutes
    // min and max because a descending axis is stored ascending.
    EXPECT_EQ(packed(record().first_x), static_cast<float>(std::min(c.first, c.last) / c.per_stored_x));
    EXPECT_EQ(packed(record().last_x), static_cast<float>(std::max(c.first, c.last) / c.per_stored_x));
    EXPECT_EQ(values(), c.first < c.last ? (std::vector<float>{1, 2, 3}) : (std::vector<float>{3, 2, 1}));
  }
}

// Float values of a descending axis are turned round on their way into the
// spectrum, not in the reader's document: a second import gives the same.
TEST_F(Import, DescendingFloatValuesAreTurnedRoundOnEveryImport) {
  load({spectrum_trace("down", 4000, 400, {1, 2, 3, 4, 5})});
  // Two passes over one document: had the reversal been written back into the reader's values, the
  // second pass would give 1 to 5.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), S_OK);
    EXPECT_EQ(values(), (std::vector<float>{5, 4, 3, 2, 1}));
  }
}

TEST_F(Import, FloatValuesAreStoredBitForBit) {
  // memcmp compares the bits, since EXPECT_EQ would fail on NaN and treat -0.0 as equal to 0.0.
  const float nan = std::nanf("");
  const float tiny = 1e-40f;  // below the smallest normal float
  load({spectrum_trace("bits", 400, 4000, {0.1f, -0.0f, tiny, nan, 3.4e38f})});
  ASSERT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), S_OK);
  const std::vector<float> stored = values();
  const float expected[] = {0.1f, -0.0f, tiny, nan, 3.4e38f};
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(std::memcmp(stored.data(), expected, sizeof expected), 0);
}

TEST_F(Import, AnArrayOfNoValuesIsRefusedAndLeavesTheSpectrumAsItWas) {
  load({spectrum_trace("none", 400, 4000, {})});
  // Recorded before the call, to show a refused import writes no point count.
  const uint32_t points_before = record().points;
  EXPECT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), E_FAIL);
  EXPECT_EQ(packed(record().points), points_before);
}

// A spectrum's X range comes from its X values: an empty X array gives
// none, and the spectrum is refused rather than given X from 0 to 0.
TEST_F(Import, AnEmptyXArrayGivesNoRangeAndIsRefused) {
  gamlwriter::Trace trace_without_x = spectrum_trace("no x", 0, 0, {5, 6});
  // The element's X numbers are cleared while its two Y values stay.
  trace_without_x.elements[0].values->numbers.clear();
  load({trace_without_x});
  float first = -1, last = -1;
  // Seeded with 99: GetXRange still writes units 1 although it fails, while first and last keep
  // -1.
  uint32_t units = 99;
  EXPECT_EQ(job_.GetXRange(trace().get(), 0, &first, &last, &units), E_FAIL);
  EXPECT_EQ(first, -1.0f);
  EXPECT_EQ(last, -1.0f);
  EXPECT_EQ(units, 1u);
  const uint32_t points_before = record().points;
  EXPECT_EQ(job_.ImportData(trace().get(), spectrum_.get(), 0, 0), E_FAIL);
  EXPECT_EQ(packed(record().points), points_before);
}

TEST_F(Import, HistoryLinesAreJoinedWithinAndBetweenSections) {
  // Clears the history first so each call's result stands alone.
  auto joined = [&](std::vector<FakeTrace::Section> sections) {
    auto fake = fake_trace(std::move(sections));
    spectrum_->ClearHistory();
    job_.ImportHistory(fake.get(), spectrum_.get());
    return history();
  };
  // "  second" starts with spaces and follows "\r\n" alone, while "third" follows "\r\n\t ".
  EXPECT_EQ(joined({{u"History", {{u"1", u"first"}, {u"2", u"  second"}, {u"3", u"third"}}}}),
            "first\r\n  second\r\n\t third");
  // After an empty line the next line follows "\r\n" with no tab.
  EXPECT_EQ(joined({{u"History", {{u"1", u"first"}, {u"2", u""}, {u"3", u"third"}}}}), "first\r\n\r\nthird");
  // The Bench Info section between the History sections is skipped, and lines of different
  // sections are joined by "\t " without a line break.
  EXPECT_EQ(joined({{u"History", {{u"1", u"one"}}}, {u"Bench Info", {{u"Gain", u"2"}}}, {u"History", {{u"1", u"two"}}}}),
            "one\t two");
}

TEST_F(Import, HistoryReplacesTheTextOnlyWhenThereIsOne) {
  spectrum_->AppendHistory(u"earlier");
  auto empty = fake_trace({{u"History", {{u"1", u""}}}, {u"Other", {{u"1", u"x"}}}});
  // A History whose only line is empty gives E_FAIL and the earlier text stays; the Other section
  // is not read as history.
  EXPECT_EQ(job_.ImportHistory(empty.get(), spectrum_.get()), E_FAIL);
  EXPECT_EQ(history(), "earlier");
  auto one = fake_trace({{u"History", {{u"1", u"Collected \u00B5"}}}});
  EXPECT_EQ(job_.ImportHistory(one.get(), spectrum_.get()), S_OK);
  // The UTF-16 unit U+00B5 is stored as the single byte 0xB5.
  EXPECT_EQ(history(), "Collected \xB5");
}

TEST_F(Import, ATraceOfOneElementHasNoInterferograms) {
  // This trace's X runs from 4000 to 400, so its values come out reversed.
  load({spectrum_trace("one", 4000, 400, {1, 2, 3})});
  EXPECT_EQ(job_.ImportTrace(trace().get(), spectrum_.get()), S_OK);
  // With no second or third element, neither sub-spectrum is made.
  EXPECT_EQ(packed(spectrum()->subSpectrumA), nullptr);
  EXPECT_EQ(packed(spectrum()->subSpectrumB), nullptr);
  EXPECT_EQ(values(), (std::vector<float>{3, 2, 1}));
  EXPECT_STREQ(record().title, "one");
}

TEST_F(Import, TwoElementsGiveTheSampleInterferogramOfElementOne) {
  gamlwriter::Trace sample = spectrum_trace("two", 400, 4000, {1, 2});
  sample.elements.push_back(
      interferogram("Archived Sample Interferogram Header", {0.5, -0.5, 0.25}, "16", "1", "15798.25"));
  load({sample});
  EXPECT_EQ(job_.ImportTrace(trace().get(), spectrum_.get()), S_OK);
  EXPECT_EQ(packed(spectrum()->subSpectrumA), nullptr);
  // With two elements, element 1 becomes subSpectrumB and subSpectrumA stays null.
  AP7_SPECTRUM* stored = spectrum()->subSpectrumB;
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(packed(stored->header->data.points), 3u);
  EXPECT_EQ(packed(stored->header->data.NumScans), 16u);
  EXPECT_EQ(packed(stored->header->data.FinalPeakPos), 1u);
  EXPECT_EQ(packed(stored->header->data.LaserFreq), 15798.25f);
  const float* data = ap7b_GetDataPtr(stored);
  EXPECT_EQ(std::vector<float>(data, data + 3), (std::vector<float>{0.5f, -0.5f, 0.25f}));
  // The interferogram's values replaced the remembered Y unit after the spectrum's header used it.
  EXPECT_EQ(packed(record().y_units), 17u);
  EXPECT_EQ(job_.RememberedYUnits(), 8u);
}

TEST_F(Import, ThreeElementsGiveBackgroundAndSampleInterferograms) {
  gamlwriter::Trace both = spectrum_trace("three", 400, 4000, {1, 2});
  // With three elements, element 1 (4 values, 64 scans) goes to subSpectrumA and element 2 (2
  // values) to subSpectrumB.
  both.elements.push_back(
      interferogram("Archived Background Interferogram Header", {1, 2, 3, 4}, "64", "2", "15798"));
  both.elements.push_back(interferogram("Archived Sample Interferogram Header", {5, 6}, "32", "0", "15799"));
  load({both});
  EXPECT_EQ(job_.ImportTrace(trace().get(), spectrum_.get()), S_OK);
  ASSERT_NE(packed(spectrum()->subSpectrumA), nullptr);
  ASSERT_NE(packed(spectrum()->subSpectrumB), nullptr);
  EXPECT_EQ(packed(spectrum()->subSpectrumA->header->data.points), 4u);
  EXPECT_EQ(packed(spectrum()->subSpectrumA->header->data.NumScans), 64u);
  EXPECT_EQ(packed(spectrum()->subSpectrumB->header->data.points), 2u);
  EXPECT_EQ(packed(spectrum()->subSpectrumB->header->data.LaserFreq), 15799.0f);
}

TEST_F(Import, FourElementsGiveNoInterferogram) {
  gamlwriter::Trace four = spectrum_trace("four", 400, 4000, {1, 2});
  // Three more elements make four in all, which gives neither sub-spectrum although each one is a
  // sample interferogram.
  for (int i = 0; i < 3; ++i)
    four.elements.push_back(interferogram("Archived Sample Interferogram Header", {1, 2}, "1", "0", "15798"));
  load({four});
  EXPECT_EQ(job_.ImportTrace(trace().get(), spectrum_.get()), S_OK);
  EXPECT_EQ(packed(spectrum()->subSpectrumA), nullptr);
  EXPECT_EQ(packed(spectrum()->subSpectrumB), nullptr);
}

TEST_F(Import, AnInterferogramWithoutANumericLaserIsLeftOut) {
  gamlwriter::Trace sample = spectrum_trace("laser", 400, 4000, {1, 2});
  // The LaserFreq text "n/a" is no number: the interferogram is dropped while the trace import
  // still succeeds.
  sample.elements.push_back(interferogram("Archived Sample Interferogram Header", {1, 2}, "16", "1", "n/a"));
  load({sample});
  EXPECT_EQ(job_.ImportTrace(trace().get(), spectrum_.get()), S_OK);
  EXPECT_EQ(packed(spectrum()->subSpectrumB), nullptr);
}

TEST_F(Import, ATraceWithoutValuesFailsYetKeepsItsHistory) {
  // A History line is given so that it can be checked after the import fails.
  gamlwriter::Trace broken = spectrum_trace("broken", 400, 4000, {}, {{"History", "line", "kept"}});
  // Removing the element's children takes away its values, so the data step fails.
  broken.elements[0].children.clear();
  load({broken});
  EXPECT_TRUE(FAILED(job_.ImportTrace(trace().get(), spectrum_.get())));
  // The history is stored even though the import as a whole fails.
  EXPECT_EQ(history(), "kept");
  EXPECT_STRNE(record().title, "broken");  // the header sections were not read
}

}  // namespace
}  // namespace convertertest
