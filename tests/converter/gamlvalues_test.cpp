// Value access of the import job: name lists, parameters found by section
// and name (exactly, the first match in list order), numbers read the way
// GAML writes them whatever the user's locale, hexadecimal texts, element
// groups, and reader dates as stored times.
#include <cstdlib>
#include <ctime>

#include "converter/importjob.h"
#include "converter_support.h"
#include "fake_trace.h"
#include "support/user_locale.h"

namespace convertertest {
namespace {

using converter::CGamlImportJob;
using gamlwriter::Parameter;

// One case of a name list: the UTF-16 text with its zero units kept, the count CountNames must
// report, and the names expected at positions 1, 2, ... in turn.
struct NameListCase {
  std::u16string list;  // with its zero units
  LONG count;
  std::vector<std::u16string> names;  // names 1, 2, ... as GetNthName gives them
};

class NameLists : public testing::TestWithParam<NameListCase> {};

// Each case checks the count and then every listed position, including positions past the last
// name, which must still return S_OK and give an empty name.
TEST_P(NameLists, CountAndNameUpToTheFirstEmptyName) {
  const NameListCase& c = GetParam();
  // The case texts carry explicit lengths because a u16string made from a bare literal stops at
  // its first zero unit; u"Bench Info\0History\0\0" with length 21 keeps 10 + 1 + 7 + 1 + 1 units
  // plus the literal's own ending zero.
  const Bstr list = Bstr::from(c.list);
  // Seeded with -1 so a CountNames that returned S_OK without writing the count would still fail
  // the check.
  LONG count = -1;
  EXPECT_EQ(CGamlImportJob::CountNames(list.get(), &count), S_OK);
  EXPECT_EQ(count, c.count);
  for (size_t n = 0; n < c.names.size(); ++n) {
    // Filled with "stale" so an expected empty name proves GetNthName wrote the output rather than
    // leaving it.
    Bstr name = text(std::string("stale"));
    EXPECT_EQ(CGamlImportJob::GetNthName(list.get(), static_cast<LONG>(n + 1), &name), S_OK);
    EXPECT_EQ(name.text(), c.names[n]) << "name " << n + 1;
  }
}

// In "A\0\0C\0\0" the empty name after "A" ends the list, so the count is 1 and "C" is never
// reached: positions 2 and 3 give empty names. A list of only zeros and the empty text both count
// 0.
INSTANTIATE_TEST_SUITE_P(
    Lists, NameLists,
    testing::Values(NameListCase{std::u16string(u"Bench Info\0History\0\0", 21), 2, {u"Bench Info", u"History", u""}},
                    NameListCase{std::u16string(u"A\0\0C\0\0", 6), 1, {u"A", u"", u""}},
                    NameListCase{std::u16string(u"\0\0", 2), 0, {u""}}, NameListCase{u"", 0, {u""}}));

TEST(NameLists, CountNamedCountsANameAmongTheNamesCountNamesCounts) {
  // History appears twice, before and after Bench Info; the length 28 is 7 + 1 + 10 + 1 + 7 + 1 +
  // 1, ending in two zero units.
  const std::u16string sections(u"History\0Bench Info\0History\0\0", 28);
  const struct {
    std::u16string list;
    std::u16string name;
    LONG count;
  } cases[] = {
      {sections, u"History", 2},
      {sections, u"Bench Info", 1},
      {sections, u"Bench", 0},
      {std::u16string(u"A\0\0C\0\0", 6), u"C", 0},  // after the empty name that ends the list
      {std::u16string(u"A\0B", 3), u"B", 0},          // not ended by a zero
      {std::u16string(u"\0\0", 2), u"", 0},
      {u"", u"", 0},
  };
  for (const auto& c : cases) {
    // The failure message narrows each UTF-16 unit to a char, which reads right only for ASCII
    // names like these.
    EXPECT_EQ(CGamlImportJob::CountNamed(Bstr::from(c.list).get(), c.name), c.count)
        << std::string(c.name.begin(), c.name.end());
  }
  // A null list counts no matches rather than failing.
  EXPECT_EQ(CGamlImportJob::CountNamed(nullptr, u"History"), 0);
}

TEST(NameLists, NoListOrAPositionBelowOneGivesAnEmptyNameAndFails) {
  const Bstr list = Bstr::from(std::u16string(u"A\0\0", 3));
  Bstr name = text(std::string("stale"));
  // Position 0 fails and still clears the output, so the caller never sees the earlier text.
  EXPECT_EQ(CGamlImportJob::GetNthName(list.get(), 0, &name), E_FAIL);
  EXPECT_TRUE(name.empty());
  name = text(std::string("stale"));
  EXPECT_EQ(CGamlImportJob::GetNthName(nullptr, 1, &name), E_FAIL);
  EXPECT_TRUE(name.empty());
  LONG count = -1;
  // Unlike GetNthName, CountNames accepts a null list and succeeds with a count of 0.
  EXPECT_EQ(CGamlImportJob::CountNames(nullptr, &count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST(FindParameter, ALaterSectionOfTheSameNameIsSearchedWhenTheFirstLacksTheParameter) {
  // Two sections share the name Bench Info and only the second holds Gain, so the lookup must go
  // on past the first section of that name.
  auto trace = fake_trace({{u"Bench Info", {{u"BenchID", u"7"}}}, {u"Bench Info", {{u"Gain", u"4.5"}}}});
  CGamlImportJob job;
  double gain = 0;
  EXPECT_EQ(job.GetDouble(trace.get(), u"Bench Info", u"Gain", 1.0, &gain), S_OK);
  EXPECT_EQ(gain, 4.5);
}

TEST(FindParameter, TheFirstMatchInListOrderWins) {
  // Both sections hold Gain; list order decides, so 2 wins over 3.
  auto trace = fake_trace({{u"Bench Info", {{u"Gain", u"2"}}}, {u"Bench Info", {{u"Gain", u"3"}}}});
  CGamlImportJob job;
  Bstr value;
  job.FindParameter(trace.get(), u"Bench Info", u"Gain", &value);
  EXPECT_EQ(value.text(), u"2");
}

TEST(FindParameter, ChildIndexOutsideTheFirstThreeElementsFailsWithoutAskingTheReader) {
  auto trace = fake_trace({});
  CGamlImportJob job;
  Bstr value = text(std::string("stale"));
  // Child indexes are accepted only from 0 to 2; 3 and -1 both fail with E_FAIL.
  EXPECT_EQ(job.FindChildParameter(trace.get(), 3, u"Spectrum Header", u"NumScans", &value), E_FAIL);
  EXPECT_EQ(job.FindChildParameter(trace.get(), -1, u"Spectrum Header", u"NumScans", &value), E_FAIL);
  // The fake counts every reader call; 0 shows both indexes were refused before the trace was
  // queried.
  EXPECT_EQ(trace->calls, 0);
}

class BenchInfo : public testing::Test {
 protected:
  // Builds a named trace with the given trace parameters and one element of three values running
  // from 4000 to 400, which carries Spectrum Header NumScans 32 and SSP 1.5 for the element-group
  // lookups.
  static gamlwriter::Trace trace_with(std::vector<Parameter> parameters) {
    gamlwriter::Trace trace;
    trace.name = "sample";
    trace.parameters = std::move(parameters);
    gamlwriter::Xdata spectrum = element(4000, 400, {1, 2, 3});
    spectrum.parameters = {{"Spectrum Header", "NumScans", "32"}, {"Spectrum Header", "SSP", "1.5"}};
    trace.elements = {spectrum};
    return trace;
  }

  // gtest makes a new fixture for each test, so each test starts from a fresh job.
  CGamlImportJob job_;
};

TEST_F(BenchInfo, SectionAndParameterNamesMatchExactly) {
  LoadedDocument document(write_gaml("exact.gaml", experiment({trace_with({{"Bench Info", "Gain", "2.5"}})})));
  double value = 0;
  EXPECT_EQ(job_.GetDouble(document.trace(0).get(), u"Bench Info", u"Gain", 1.0, &value), S_OK);
  EXPECT_EQ(value, 2.5);
  // Matching is case-sensitive; on failure the default 1.0 is written over the 2.5 already in
  // value, not left alone.
  EXPECT_EQ(job_.GetDouble(document.trace(0).get(), u"bench info", u"Gain", 1.0, &value), E_FAIL);
  EXPECT_EQ(value, 1.0);
  // A different default here shows the value written on failure is the one passed in each call.
  EXPECT_EQ(job_.GetDouble(document.trace(0).get(), u"Bench Info", u"gain", 7.0, &value), E_FAIL);
  EXPECT_EQ(value, 7.0);
}

TEST_F(BenchInfo, AnEmptyOrUnconvertibleValueKeepsTheDefault) {
  LoadedDocument document(write_gaml(
      "bad.gaml", experiment({trace_with({{"Bench Info", "Gain", ""}, {"Bench Info", "BenchID", "twelve"}})})));
  double gain = 0;
  // An empty text fails with E_FAIL and writes the default.
  EXPECT_EQ(job_.GetDouble(document.trace(0).get(), u"Bench Info", u"Gain", 1.0, &gain), E_FAIL);
  EXPECT_EQ(gain, 1.0);
  LONG bench = 0;
  // A text that is no number gives DISP_E_TYPEMISMATCH, a different failure from the empty one,
  // and still writes the default 5.
  EXPECT_EQ(job_.GetLong(document.trace(0).get(), u"Bench Info", u"BenchID", 5, &bench), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bench, 5);
}

// GAML numbers carry '.' as their decimal point; a German user, whose
// locale writes 1,5, still reads 1.5 and 2.5e3 as the document means them.
TEST_F(BenchInfo, NumbersAreReadWithADecimalPointWhateverTheUsersLocale) {
  const testsupport::UserLocale locale("de_DE.UTF-8");
  // Checks that the locale change took effect, so a pass below means the reading did not follow
  // the user's decimal comma.
  ASSERT_EQ(GetUserDefaultLCID(), 0x0407u);
  // The BenchID text " 12 " carries spaces on both sides, which GetLong accepts.
  LoadedDocument document(write_gaml(
      "locale.gaml",
      experiment({trace_with({{"Bench Info", "Gain", "1.5"}, {"Bench Info", "Velocity", "2.5e3"},
                              {"Bench Info", "BenchID", " 12 "}})})));
  double gain = 0, velocity = 0;
  LONG bench = 0;
  EXPECT_EQ(job_.GetDouble(document.trace(0).get(), u"Bench Info", u"Gain", 1.0, &gain), S_OK);
  EXPECT_EQ(gain, 1.5);
  EXPECT_EQ(job_.GetDouble(document.trace(0).get(), u"Bench Info", u"Velocity", 1.0, &velocity), S_OK);
  // 2.5e3 is read with its exponent as 2500.
  EXPECT_EQ(velocity, 2500.0);
  EXPECT_EQ(job_.GetLong(document.trace(0).get(), u"Bench Info", u"BenchID", 0, &bench), S_OK);
  EXPECT_EQ(bench, 12);
}

// A comma that can only mark decimals ("0,6329", as typed where commas
// mark them) is read as a point; commas that can only group thousands
// group them, as does one that may do either ("1,234", which the import
// notes); commas that do neither make no number. The same in any locale.
TEST_F(BenchInfo, ACommaIsReadAsWhatItsTextCanMean) {
  // Worked readings: "1,2345" has four digits after the comma, too many for a thousands group, so
  // it is 1.2345; "0,123", with a lone 0 before its comma, is 0.123; "1,234" fits both and is
  // taken as 1234; "1,2,3" has one-digit groups, "12,34.5" a two-digit group and "5," no digits
  // after its comma, so none of these is a number.
  const struct {
    const char* text;
    HRESULT result;
    double value;  // the default, 7, where there is none
  } cases[] = {
      {"0,6329", S_OK, 0.6329},    {"12,5", S_OK, 12.5},       {"-1,25e2", S_OK, -125},  {"1234,5", S_OK, 1234.5},
      {"1,2345", S_OK, 1.2345},    {"1,234", S_OK, 1234},      {"1,234,567", S_OK, 1234567},
      {"1,234.5", S_OK, 1234.5},   {"0,123", S_OK, 0.123},     {"1,2,3", DISP_E_TYPEMISMATCH, 7},
      {"12,34.5", DISP_E_TYPEMISMATCH, 7},                     {"5,", DISP_E_TYPEMISMATCH, 7},
  };
  // Each case gets its own parameter P0, P1, ... in the Bench Info section, so one document holds
  // them all.
  std::vector<Parameter> parameters;
  for (size_t i = 0; i < std::size(cases); ++i)
    parameters.push_back({"Bench Info", "P" + std::to_string(i), cases[i].text});
  // The same table is checked with the locale argument null and under German and French locales;
  // no result may change.
  for (const char* lang : {static_cast<const char*>(nullptr), "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    const testsupport::UserLocale locale(lang);
    // The document is written again inside each locale's scope, so writing and reading both happen
    // under that locale.
    LoadedDocument document(write_gaml("commas.gaml", experiment({trace_with(parameters)})));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string(cases[i].text) + " in " + (lang != nullptr ? lang : "no locale"));
      const std::string name = parameters[i].name;
      const std::u16string wide(name.begin(), name.end());
      double value = 0;
      // The default 7 is what every failing case must leave in value, matching the table.
      EXPECT_EQ(job_.GetDouble(document.trace(0).get(), u"Bench Info", wide.c_str(), 7.0, &value), cases[i].result);
      EXPECT_EQ(value, cases[i].value);
    }
  }
}

TEST_F(BenchInfo, ElementGroupsAreFoundByElementIndex) {
  // No trace parameters: only the element's Spectrum Header group exists.
  LoadedDocument document(write_gaml("groups.gaml", experiment({trace_with({})})));
  LONG scans = 0;
  double spacing = 0;
  // Index 0 selects the trace's only element, whose group gives NumScans 32 and SSP 1.5.
  EXPECT_EQ(job_.GetChildLong(document.trace(0).get(), 0, u"Spectrum Header", u"NumScans", 1, &scans), S_OK);
  EXPECT_EQ(scans, 32);
  EXPECT_EQ(job_.GetChildDouble(document.trace(0).get(), 0, u"Spectrum Header", u"SSP", 2.0, &spacing), S_OK);
  EXPECT_EQ(spacing, 1.5);
  // The trace has one element: index 1 is beyond it.
  EXPECT_EQ(job_.GetChildLong(document.trace(0).get(), 1, u"Spectrum Header", u"NumScans", 1, &scans), E_FAIL);
  EXPECT_EQ(scans, 1);
  Bstr map;
  // A name absent from the group fails and copies the default text "0x0" out.
  EXPECT_EQ(job_.GetChildString(document.trace(0).get(), 0, u"Spectrum Header", u"CollectErrorMap", u"0x0", &map),
            E_FAIL);
  EXPECT_EQ(map.text(), u"0x0");
}

struct HexCase {
  std::u16string text;
  uint32_t value;
};

class HexTexts : public testing::TestWithParam<HexCase> {};

TEST_P(HexTexts, ReadAsAnUnsignedNumberInBase16) {
  // Seeded with 12345 so every case, even those reading 0, must write the value.
  uint32_t value = 12345;
  EXPECT_EQ(CGamlImportJob::HexTextToULong(Bstr::from(GetParam().text).get(), &value), S_OK);
  EXPECT_EQ(value, GetParam().value);
}

// Leading spaces and a 0x prefix are skipped, digits of either case are read, reading stops at the
// first other unit ("12zz" gives 0x12), a text with no digits gives 0 with S_OK, and nine F
// digits, beyond 32 bits, stay at 4294967295.
INSTANTIATE_TEST_SUITE_P(Texts, HexTexts,
                         testing::Values(HexCase{u"0x0", 0}, HexCase{u"1F", 31}, HexCase{u"0x10", 16},
                                         HexCase{u"ff", 255}, HexCase{u"  0x1F", 31}, HexCase{u"12zz", 0x12},
                                         HexCase{u"zz", 0}, HexCase{u"", 0}, HexCase{u"FFFFFFFFF", 4294967295u},
                                         HexCase{u"\u00B5", 0}));

TEST(HexTexts, NoTextFails) {
  uint32_t value = 7;
  // Only a null text fails, and it leaves the value untouched, unlike the empty text, which
  // succeeds with 0.
  EXPECT_EQ(CGamlImportJob::HexTextToULong(nullptr, &value), E_FAIL);
  EXPECT_EQ(value, 7u);
}

TEST(StoredTime, CountsSecondsFrom1899InLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  // Fields run year, month, day of week, day, then the time, so this is 2000-01-01 00:00:00.
  SYSTEMTIME time{2000, 1, 0, 1, 0, 0, 0, 0};
  VARIANT date{};
  date.vt = VT_DATE;
  ASSERT_TRUE(SystemTimeToVariantTime(&time, &date.date));
  // 3155760000 is 36525 days of 86400 seconds: the 36524 days from 1900 to 2000 plus 1899-12-31
  // itself.
  EXPECT_EQ(CGamlImportJob::DateToStoredTime(date), 3155760000u);
  // One hour east of UTC the same wall-clock time is an hour earlier.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(CGamlImportJob::DateToStoredTime(date), 3155760000u - 3600);
  VARIANT number{};
  number.vt = VT_I4;
  // A variant that is not a date gives 0 rather than a failure code.
  EXPECT_EQ(CGamlImportJob::DateToStoredTime(number), 0u);
}

}  // namespace
}  // namespace convertertest
