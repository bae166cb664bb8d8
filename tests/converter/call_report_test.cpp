// What ConvertFile reports beyond its HRESULT, for the host to show: why a
// trace gave no spectrum, naming it, and notes on each trace whose data the
// native file could not keep as given (X values not evenly spaced, Y values
// beyond a float, a name too long for the title, letters its code page
// lacks, units it does not know or not named, X values neither at the ends
// nor one for each Y value), on a trace that a group left out, and on a
// document of no trace.
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "converter/filecnvt.h"
#include "converter_support.h"
#include "module_fixture.h"
#include "platform/errors.h"

namespace convertertest {
namespace {

class Reported : public AttachedModule {
 protected:
  void SetUp() override {
    AttachedModule::SetUp();
    CoInitialize(nullptr);
    ASSERT_EQ(call_export(GAMLREADER_MODULE, "DllRegisterServer"), S_OK);
    ASSERT_EQ(converter::CreateFileCnvt(IID_IFileCnvt, reinterpret_cast<void**>(converter_.out())), S_OK);
  }
  void TearDown() override {
    converter_.reset();
    CoUninitialize();
    platform::call_report() = {};
    AttachedModule::TearDown();
  }

  // Converts the traces, as a host does, and answers what the report holds.
  HRESULT convert(const std::vector<gamlwriter::Trace>& traces, const char* collectdate = "2026-11-30T14:05:00") {
    return convert_document(gamlwriter::document(experiment(traces, collectdate)));
  }
  HRESULT convert_document(const std::string& document) {
    const std::string source = testsupport::write_file("gaml/reported.gaml", document);
    const std::string target = testsupport::home() + "/reported.native";
    std::filesystem::remove(target);
    platform::call_report() = {};
    return converter_->ConvertFile(text(source).get(), text(u"GAML").get(), text(target).get(),
                                   text(u"KOV_TLVO").get(), text(u"").get());
  }

  ComRef<IFileCnvt> converter_;
};

// An element whose X values are given one per Y value.
gamlwriter::Xdata paired(std::vector<double> x, std::vector<double> y) {
  gamlwriter::Xdata xdata = element(0, 0, {});
  xdata.values->numbers = std::move(x);
  xdata.children[0].values = gamlwriter::Values{"FLOAT64", "INTEL", std::move(y), std::nullopt};
  return xdata;
}

// The same with X values written as FLOAT32.
gamlwriter::Xdata paired_as_floats(std::vector<double> x, std::vector<double> y) {
  gamlwriter::Xdata xdata = paired(std::move(x), std::move(y));
  xdata.values->format = "FLOAT32";
  return xdata;
}

gamlwriter::Trace named(const char* name, std::vector<gamlwriter::Xdata> elements) {
  return gamlwriter::Trace{name, {}, std::move(elements)};
}

struct TraceFailure {
  const char* what;
  std::vector<gamlwriter::Trace> traces;
  std::string failure;
};

// The trace that makes the conversion fail is named by its number and
// name, with what it lacks; a group's last trace says that it decides the
// conversion. X values whose ends the native file's 32-bit numbers cannot
// hold, or that are NaN, place no points.
TEST_F(Reported, ATraceThatGivesNoSpectrumIsNamedWithWhy) {
  gamlwriter::Xdata without_ydata = element(4000, 400, {});
  without_ydata.children.clear();
  gamlwriter::Xdata without_x = element(4000, 400, {1, 2, 3});
  without_x.values.reset();
  gamlwriter::Xdata x_of_none = element(4000, 400, {1, 2, 3});
  x_of_none.values->numbers.clear();
  const gamlwriter::Trace fine = named("fine", {element(4000, 400, {1, 2, 3})});
  const std::string last = "trace 2 (\"B\") is the group's last trace, which decides the conversion: ";
  const std::string beyond = "its first or last X value lies beyond what the native file's 32-bit numbers hold "
                             "(about 3.4e38)";
  const std::string nan = "its first or last X value is NaN, and the native file's X axis runs from the first X "
                          "value to the last";
  const std::vector<TraceFailure> failures = {
      {"a trace without Ydata", {fine, named("B", {without_ydata})}, last + "its Xdata has no Ydata"},
      {"an Xdata without values", {fine, named("B", {without_x})}, last + "its Xdata has no values"},
      {"an Xdata of no values", {fine, named("B", {x_of_none})}, last + "its Xdata holds no values"},
      {"an empty trace", {fine, gamlwriter::Trace{std::nullopt, {}, {}}},
       "trace 2 (without a name) is the group's last trace, which decides the conversion: it has no Xdata"},
      {"one trace, empty", {named("only", {})}, "trace 1 (\"only\"): it has no Xdata"},
      {"a first X beyond 32 bits", {named("B", {element(1e39, 400, {1, 2, 3})})}, "trace 1 (\"B\"): " + beyond},
      {"a last X beyond 32 bits", {named("B", {element(400, -1e39, {1, 2, 3})})}, "trace 1 (\"B\"): " + beyond},
      {"an infinite X", {named("B", {element(400, INFINITY, {1, 2, 3})})}, "trace 1 (\"B\"): " + beyond},
      {"a first X of NaN", {named("B", {element(NAN, 400, {1, 2, 3})})}, "trace 1 (\"B\"): " + nan},
      {"a last X of NaN, in a group", {fine, named("B", {paired({1, 2, NAN}, {1, 2, 3})})}, last + nan},
  };
  for (const TraceFailure& failure : failures) {
    SCOPED_TRACE(failure.what);
    EXPECT_TRUE(FAILED(convert(failure.traces)));
    EXPECT_EQ(platform::call_report().failure, failure.failure);
    EXPECT_TRUE(platform::call_report().notes.empty());
  }
}

struct Changed {
  const char* what;
  gamlwriter::Xdata element;
  const char* note;  // the end of the note on trace 2; null when none is due
};

// The native file places its points evenly from the first X to the last: X
// values more than a hundredth of a step from those places, or, given as
// FLOAT32, more than a float's step, are noted, as are Y values a float
// cannot hold, which become infinite; a trace a group leaves out is noted
// too.
TEST_F(Reported, WhatTheNativeFileCannotKeepAsGivenIsNoted) {
  const double big = 1e39;
  const double largest = std::numeric_limits<float>::max();
  // A fine grid far from zero, as floats: each X within a float's rounding of its place.
  std::vector<double> float_grid;
  for (int i = 0; i < 1000; ++i) float_grid.push_back(static_cast<float>(4000.0 - i * 0.06));
  // 50,000 points from 16000 to 14500, each X the float nearest its place:
  // up to 0.0005 off, where a hundredth of the step is 0.0003.
  constexpr int kFine = 50000;
  std::vector<double> fine_grid;
  for (int i = 0; i < kFine; ++i) fine_grid.push_back(static_cast<float>(16000.0 - 1500.0 * i / (kFine - 1)));
  std::vector<double> fine_grid_off = fine_grid;
  fine_grid_off[kFine / 2] = std::nextafter(std::nextafter(static_cast<float>(fine_grid_off[kFine / 2]), 0.0f), 0.0f);
  const std::vector<double> fine_y(kFine, 1.0);
  const char* uneven = ": its X values are not evenly spaced, and the native file spaces its points evenly from the "
                       "first X to the last, so its Y values now stand at other X values";
  gamlwriter::Xdata without_ydata = element(4000, 400, {});
  without_ydata.children.clear();
  const std::vector<Changed> cases = {
      {"X a hundredth of a step off, less a little", paired({10, 20, 30.099, 40}, {1, 2, 3, 4}), nullptr},
      {"X a hundredth of a step off, and a little more", paired({10, 20, 30.101, 40}, {1, 2, 3, 4}),
       ": its X values are not evenly spaced, and the native file spaces its points evenly from the first X to the "
       "last, so its Y values now stand at other X values"},
      {"descending X, evenly", paired({40, 30, 20, 10}, {1, 2, 3, 4}), nullptr},
      {"a float grid far from zero", paired(float_grid, std::vector<double>(1000, 1.0)), nullptr},
      {"a fine grid as FLOAT32", paired_as_floats(fine_grid, fine_y), nullptr},
      {"a fine grid as FLOAT32, an X two float steps off", paired_as_floats(fine_grid_off, fine_y), uneven},
      {"the fine grid's floats as FLOAT64, which claims them exact", paired(fine_grid, fine_y), uneven},
      {"X given only at the ends", element(4000, 400, {1, 2, 3}), nullptr},
      {"fewer X than Y", paired(std::vector<double>(50, 1.0), std::vector<double>(101, 1.0)),
       ": its Xdata holds 50 values and its Ydata 101, neither the two ends nor one for each Y value, so its X values "
       "are taken to run evenly from the first to the last"},
      {"one X for several Y", paired({7}, {1, 2, 3}),
       ": its Xdata holds 1 value and its Ydata 3, neither the two ends nor one for each Y value, so its X values are "
       "taken to run evenly from the first to the last"},
      {"two X for one Y", paired({7, 8}, {1}), nullptr},
      {"the largest float", paired({1, 2, 3}, {largest, -largest, 0}), nullptr},
      {"X from the largest float", element(largest, 400, {1, 2, 3}), nullptr},
      {"beyond a float", paired({1, 2, 3}, {big, -big, 1}),
       ": 2 Y values lie beyond what the native file's 32-bit numbers hold (about 3.4e38) and became infinite"},
      {"infinite already", paired({1, 2, 3}, {INFINITY, 1, 1}), nullptr},
  };
  for (const Changed& changed : cases) {
    SCOPED_TRACE(changed.what);
    ASSERT_EQ(convert({named("A", {element(4000, 400, {1, 2})}), named("B", {changed.element}),
                       named("C", {without_ydata}), named("D", {element(4000, 400, {1, 2})})}),
              S_OK);
    std::vector<std::string> notes;
    if (changed.note != nullptr) notes.push_back(std::string("trace 2 (\"B\")") + changed.note);
    notes.push_back("trace 3 (\"C\") is left out of the group: its Xdata has no Ydata");
    EXPECT_EQ(platform::call_report().notes, notes);
    EXPECT_TRUE(platform::call_report().failure.empty());
  }
}

struct KeptLess {
  const char* what;
  gamlwriter::Trace trace;
  std::vector<std::string> notes;  // on the trace, the document's first
};

// Text the native file keeps in Windows-1252, and units it knows, are kept
// as the document gives them; a name too long for the title (at most 254
// characters are taken) leaves the title empty, a letter the code page lacks
// becomes "?", and units the native file does not know are stored as
// "other" (8). Each is noted, naming the trace and what was lost.
TEST_F(Reported, WhatTheNativeFileKeepsLessOfIsNoted) {
  const std::string longest(254, 'N');
  const std::string too_long(255, 'M');
  const std::string water = "\xE6\xB0\xB4 water";  // U+6C34, which Windows-1252 lacks
  const std::string in_tokyo = "made in \xE6\x9D\xB1\xE4\xBA\xAC";
  auto with_units = [](const char* x_units, const char* y_units) {
    return gamlwriter::Trace{"A", {}, {element(4000, 400, {1, 2}, x_units, y_units)}};
  };
  auto with_history = [](std::string name, std::string line) {
    return gamlwriter::Trace{std::move(name), {{"History", "1", std::move(line)}}, {element(4000, 400, {1, 2})}};
  };
  gamlwriter::Trace with_interferogram = with_units("WAVENUMBER", "ABSORBANCE");
  with_interferogram.elements.push_back(element(0, 2047, {1, 2}, "POINTS", "VOLTS"));
  with_interferogram.elements[1].parameters = {{"Archived Sample Interferogram Header", "Laser", "15798"}};
  gamlwriter::Trace interferogram_beyond = with_interferogram;
  interferogram_beyond.elements[1].values->numbers = {0, 1e39};
  const std::string lost = " letters that the native file's code page, Windows-1252, lacks, and they became \"?\"";
  const std::vector<KeptLess> cases = {
      {"a name of 254 characters", named(longest.c_str(), {element(4000, 400, {1, 2})}), {}},
      {"a name of 255 characters", named(too_long.c_str(), {element(4000, 400, {1, 2})}),
       {"trace 1 (\"" + too_long +
        "\"): its name is longer than the 254 characters the native title takes, so the title is left empty"}},
      {"a name in Windows-1252", with_history("\xC3\x84thanol \xE2\x80\x93 ATR", "\xC2\xB5m"), {}},
      {"a name with a letter it lacks", named(water.c_str(), {element(4000, 400, {1, 2})}),
       {"trace 1 (\"" + water + "\"): its name holds" + lost}},
      {"a history with letters it lacks", with_history("B", in_tokyo), {"trace 1 (\"B\"): its history holds" + lost}},
      {"both", with_history(water, in_tokyo), {"trace 1 (\"" + water + "\"): its name and its history hold" + lost}},
      {"a name too long, with a letter it lacks", named((too_long + water).c_str(), {element(4000, 400, {1, 2})}),
       {"trace 1 (\"" + too_long + water +
        "\"): its name is longer than the 254 characters the native title takes, so the title is left empty"}},
      {"units it knows", with_units("MICRONS", "TRANSMITTANCE"), {}},
      {"X units it does not know", with_units("cm-1", "ABSORBANCE"),
       {"trace 1 (\"A\"): its X units \"cm-1\" are none that the native file knows, so they are stored as \"other\""}},
      {"Y units of counts", with_units("WAVENUMBER", "COUNTS"),
       {"trace 1 (\"A\"): its Y units \"COUNTS\" are none that the native file knows, so they are stored as "
        "\"other\""}},
      {"both units, one in the wrong case", with_units("%T", "absorbance"),
       {"trace 1 (\"A\"): its X units \"%T\" are none that the native file knows, so they are stored as \"other\"",
        "trace 1 (\"A\"): its Y units \"absorbance\" are none that the native file knows, so they are stored as "
        "\"other\""}},
      {"no units given", with_units("", ""),
       {"trace 1 (\"A\"): its Xdata names no units, so its X units are stored as \"other\"",
        "trace 1 (\"A\"): its Ydata names no units, so its Y units are stored as \"other\""}},
      {"an interferogram's units", with_interferogram, {}},
      {"a history of 131,063 characters", with_history("B", std::string(131063, 'h')), {}},
      {"a history longer than the native one", with_history("B", std::string(131100, 'h')),
       {"trace 1 (\"B\"): its history holds 131100 characters, and the native file's history holds 131063, so the "
        "rest is left out"}},
      {"an interferogram's X beyond 32 bits", interferogram_beyond,
       {"trace 1 (\"A\"): its Xdata 2, a stored interferogram, is left out: its first or last X value lies beyond "
        "what the native file's 32-bit numbers hold (about 3.4e38)"}},
  };
  for (const KeptLess& kept_less : cases) {
    SCOPED_TRACE(kept_less.what);
    ASSERT_EQ(convert({kept_less.trace}), S_OK);
    EXPECT_EQ(platform::call_report().notes, kept_less.notes);
    EXPECT_TRUE(platform::call_report().failure.empty());
  }
}

struct HeaderNumber {
  gamlwriter::Parameter parameter;  // in "Bench Info" of the trace, or else of its Xdata
  const char* note;                 // the end of the note on trace 1; null when none is due
};

// A header number whose text gives no value, or another than written, is
// named with its text and what is stored in its place; a missing or empty
// one takes its default without a word.
TEST_F(Reported, AHeaderNumberNotKeptAsWrittenIsNamed) {
  const HeaderNumber cases[] = {
      {{"Bench Info", "Gain", "2.5"}, nullptr},
      {{"Bench Info", "Gain", ""}, nullptr},
      {{"Bench Info", "Gain", "abc"}, "its \"Bench Info\" parameter \"Gain\" is \"abc\", not a number, so 1 is stored"},
      {{"Bench Info", "Gain", "1e400"},
       "its \"Bench Info\" parameter \"Gain\" is \"1e400\""
       ", which the native field does not hold, so 1 is stored"},
      {{"Bench Info", "DetectorID", "NaN"},
       "its \"Bench Info\" parameter \"DetectorID\" is \"NaN\""
       ", not a number, so 20000 is stored"},
      {{"Spectrum Header", "LaserFreq", "1e40"},
       "its \"Spectrum Header\" parameter \"LaserFreq\" is \"1e40\""
       ", which the native field does not hold, so infinity is stored"},
      {{"Spectrum Header", "LaserFreq", "3.4e38"}, nullptr},
      {{"Spectrum Header", "NumScans", "5000000000"},
       "its \"Spectrum Header\" parameter \"NumScans\" is \"5000000000\""
       ", which the native field does not hold, so 1 is stored"},
      {{"Spectrum Header", "NumScans", "2147483647"}, nullptr},
      {{"Spectrum Header", "Duration", "-5"},
       "its \"Spectrum Header\" parameter \"Duration\" is \"-5\""
       ", which the native field does not hold, so 0 is stored"},
      {{"Spectrum Header", "Duration", "1e12"},
       "its \"Spectrum Header\" parameter \"Duration\" is \"1e12\""
       ", which the native field does not hold, so 4294967295 is stored"},
      {{"Spectrum Header", "Duration", "1e300"},
       "its \"Spectrum Header\" parameter \"Duration\" is \"1e300\""
       ", which the native field does not hold, so 4294967295 is stored"},
      {{"Bench Info", "Velocity", "0,6329"}, nullptr},
      {{"Bench Info", "Velocity", "1,234"},
       "its \"Bench Info\" parameter \"Velocity\" is \"1,234\""
       ", where \",\" may group thousands or mark decimals, so 1234 is stored"},
      {{"Spectrum Header", "NumScans", "2,048"},
       "its \"Spectrum Header\" parameter \"NumScans\" is \"2,048\""
       ", where \",\" may group thousands or mark decimals, so 2048 is stored"},
      {{"Spectrum Header", "NumScans", "2,048,000"}, nullptr},
      {{"Bench Info", "Gain", "1,2,5"}, "its \"Bench Info\" parameter \"Gain\" is \"1,2,5\", not a number, so 1 is stored"},
      {{"Spectrum Header", "CollectErrorMap", " 0x1F "}, nullptr},
      {{"Spectrum Header", "CollectErrorMap", "0x00000000ffffffff"}, nullptr},
      {{"Spectrum Header", "CollectErrorMap", "zz"},
       "its \"Spectrum Header\" parameter \"CollectErrorMap\" is \"zz\""
       ", not a number, so 0x0 is stored"},
      {{"Spectrum Header", "CollectErrorMap", "1Fzz"},
       "its \"Spectrum Header\" parameter \"CollectErrorMap\" is \"1Fzz\""
       ", not a number, so 0x1f is stored"},
      {{"Spectrum Header", "BKCollectErrorMap", "0x123456789"},
       "its \"Spectrum Header\" parameter \"BKCollectErrorMap\" is \"0x123456789\""
       ", which the native field does not hold, so 0xffffffff is stored"},
  };
  for (const HeaderNumber& c : cases) {
    SCOPED_TRACE(c.parameter.name + " " + c.parameter.value);
    gamlwriter::Trace trace = named("A", {element(4000, 400, {1, 2})});
    (c.parameter.group == "Bench Info" ? trace.parameters : trace.elements[0].parameters).push_back(c.parameter);
    ASSERT_EQ(convert({trace}), S_OK);
    std::vector<std::string> notes;
    if (c.note != nullptr) notes.push_back(std::string("trace 1 (\"A\"): ") + c.note);
    EXPECT_EQ(platform::call_report().notes, notes);
  }
}

struct ReadPast {
  const char* what;
  std::string document;
  std::vector<std::string> notes;
};

// Where `marker` first stands in `text`, `inserted` goes before it.
std::string with(std::string text, const std::string& marker, const std::string& inserted) {
  const size_t at = text.find(marker);
  return at == std::string::npos ? text : text.insert(at, inserted);
}

// What a document holds that the import reads past is named: the data of
// Xdata, Ydata and other elements beyond the spectrum and its stored
// interferograms, one line for each trace; the parameters no header field
// or history takes, one line for each trace, each experiment and the
// document, the first names of many and a count of the rest.
TEST_F(Reported, WhatTheImportReadsPastIsNamed) {
  const std::string items = "trace 1 (\"A\"): items not read, since the native file keeps one spectrum of a trace "
                            "and its stored interferograms: ";
  const std::string parameters = "parameters not read, since the native file keeps no field for them: ";
  auto document_of = [](std::vector<gamlwriter::Trace> traces) {
    return gamlwriter::document(experiment(std::move(traces)));
  };
  gamlwriter::Xdata channels = element(4000, 400, {1, 2});
  channels.children.push_back(channels.children[0]);
  channels.children.push_back(channels.children[0]);
  gamlwriter::Trace read_whole = named("A", {element(4000, 400, {1, 2}), element(0, 1, {1, 2}), element(0, 1, {3, 4})});
  read_whole.parameters = {{"Bench Info", "Gain", "2"}, {"History", "1", "made"}};
  read_whole.elements[0].parameters = {{"Spectrum Header", "NumPoints", "2"}, {"Spectrum Header", "NumScans", "3"}};
  read_whole.elements[1].parameters = {{"Archived Background Interferogram Header", "Laser", "15798"}};
  read_whole.elements[2].parameters = {{"Archived Sample Interferogram Header", "Laser", "15798"}};
  gamlwriter::Trace unread = named("A", {element(4000, 400, {1, 2})});
  unread.parameters = {{"Bench Info", "Gain", "2"}, {"Bench Info", "Gain", "3"}, {"Sample", "Operator", "Ann"},
                       {"", "Comment", "film"}};
  unread.elements[0].parameters = {{"Spectrum Header", "XUnits_ID", "1"}, {"", "Label", "x"}};
  gamlwriter::Trace many = named("A", {element(4000, 400, {1, 2})});
  for (int i = 1; i <= 20; ++i) many.parameters.push_back({"Sample", "p" + std::to_string(i), "1"});
  const std::string one = document_of({named("A", {element(4000, 400, {1, 2})})});
  const std::string two_experiments = gamlwriter::document(
      {experiment({named("A", {element(4000, 400, {1, 2})}), named("B", {element(4000, 400, {1, 2})})})[0],
       experiment({named("C", {element(4000, 400, {1, 2})})})[0]});
  const ReadPast cases[] = {
      {"a trace read whole", document_of({read_whole}), {}},
      {"three detector channels", document_of({named("A", {channels})}),
       {items + "Ydata 2 of its Xdata and Ydata 3 of its Xdata"}},
      {"four Xdata", document_of({named("A", {element(4000, 400, {1, 2}), element(0, 1, {1}), element(0, 1, {1}),
                                              element(0, 1, {1})})}),
       {items + "its Xdata 2, its Xdata 3 and its Xdata 4"}},
      {"an altXdata, a peaktable, coordinates and a second values",
       with(with(with(one, "<Ydata", "<altXdata><values format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"0\"/>"
                                    "</altXdata><altXdata/>"),
                 "</Ydata>", "<peaktable><peak/></peaktable><values/>"),
            "<Xdata", "<coordinates/>"),
       {items + "its coordinates, altXdata of its Xdata, altXdata 2 of its Xdata, peaktable of its Ydata and values 2 "
                "of its Ydata"}},
      {"parameters not read", document_of({unread}),
       {"trace 1 (\"A\"): " + parameters + "\"Gain\", \"Operator\", \"XUnits_ID\", \"Comment\" and \"Label\""}},
      {"a Ydata's parameter", with(one, "<values format=\"FLOAT32\"", "<parameter name=\"Channel\">2</parameter>"),
       {"trace 1 (\"A\"): " + parameters + "\"Channel\""}},
      {"many parameters", document_of({many}),
       {"trace 1 (\"A\"): " + parameters +
        "\"p1\", \"p2\", \"p3\", \"p4\", \"p5\", \"p6\", \"p7\", \"p8\" and 12 more"}},
      {"the document's parameters once",
       with(two_experiments, "<experiment>", "<parameter group=\"Lab\" name=\"Owner\">Ann</parameter>"),
       {"the document: " + parameters + "\"Owner\""}},
      {"each experiment's parameters once",
       with(with(two_experiments, "<trace name=\"A\"", "<parameter name=\"Operator\">Ann</parameter>"),
            "<trace name=\"C\"", "<parameter name=\"Operator\">Bo</parameter><parameter name=\"Site\">2</parameter>"),
       {"experiment 1: " + parameters + "\"Operator\"", "experiment 2: " + parameters + "\"Operator\" and \"Site\""}},
  };
  for (const ReadPast& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(convert_document(c.document), S_OK);
    EXPECT_EQ(platform::call_report().notes, c.notes);
  }
}

// A reader of an earlier version, which answers IGamlTrace2 and not
// IGamlTrace3, still serves: what the converter finds through the other
// calls is named (a second Ydata, a parameter no field takes), and an empty
// collectdate, which such a reader does not tell from none, goes without a
// note, as a missing one does.
TEST_F(Reported, AReaderOfAnEarlierVersionStillServes) {
  ASSERT_EQ(call_export(OLDER_READER_MODULE, "DllRegisterServer"), S_OK);
  gamlwriter::Xdata channels = element(4000, 400, {1, 2});
  channels.children.push_back(channels.children[0]);
  gamlwriter::Trace trace = named("A", {channels});
  trace.parameters = {{"Sample", "Operator", "Ann"}};
  ASSERT_EQ(convert({trace}, ""), S_OK);
  EXPECT_EQ(platform::call_report().notes,
            (std::vector<std::string>{"trace 1 (\"A\"): items not read, since the native file keeps one spectrum of "
                                      "a trace and its stored interferograms: Ydata 2 of its Xdata",
                                      "trace 1 (\"A\"): parameters not read, since the native file keeps no field "
                                      "for them: \"Operator\""}));
}

struct DateNote {
  const char* date;  // null: the experiment has no collectdate
  const char* note;  // the end of the note on trace 1; null when none is due
};

// A collectdate is kept as the instant it names in whole seconds; one the
// converter does not read, or outside the native file's dates, is named in a
// note, as is a fraction of a second the native file drops.
TEST_F(Reported, ADateTheNativeFileDoesNotKeepAsWrittenIsNamed) {
  const DateNote cases[] = {
      {"2026-11-30T14:05:05+02:00", nullptr},
      {"2026-11-30T14:05:05.000Z", nullptr},
      {"2026-11-30T14:05", nullptr},
      {"2026-11-30", nullptr},
      {"2026-11-30T14:05:05.75+02:00",
       "\"2026-11-30T14:05:05.75+02:00\" gives a fraction of a second, and the native file keeps whole seconds, so "
       "the fraction is dropped"},
      {"2026-11-30 14:05:00",
       "\"2026-11-30 14:05:00\" is not a date and time as GAML writes them (2026-11-30T14:05:05+01:00, or to the "
       "minute or the day), so the spectrum has no collection time"},
      {"2026-11-30T14:05:00+0100",
       "\"2026-11-30T14:05:00+0100\" is not a date and time as GAML writes them (2026-11-30T14:05:05+01:00, or to "
       "the minute or the day), so the spectrum has no collection time"},
      {"2026-13-45T99:99:99",
       "\"2026-13-45T99:99:99\" is not a date and time as GAML writes them (2026-11-30T14:05:05+01:00, or to the "
       "minute or the day), so the spectrum has no collection time"},
      {"2040-01-01T00:00:00Z",
       "\"2040-01-01T00:00:00Z\" lies outside the native file's dates, 1899-12-31T00:00:01Z to 2036-02-06T06:28:15Z, "
       "so the spectrum has no collection time"},
      {"1899-12-31T00:00:00Z",
       "\"1899-12-31T00:00:00Z\" lies outside the native file's dates, 1899-12-31T00:00:01Z to 2036-02-06T06:28:15Z, "
       "so the spectrum has no collection time"},
      {"1899-12-31T00:00:01Z", nullptr},
      {"2036-02-06T06:28:15Z", nullptr},
      {"2036-02-06T06:28:16Z",
       "\"2036-02-06T06:28:16Z\" lies outside the native file's dates, 1899-12-31T00:00:01Z to 2036-02-06T06:28:15Z, "
       "so the spectrum has no collection time"},
      {nullptr, nullptr},
      {"", "\"\" is not a date and time as GAML writes them (2026-11-30T14:05:05+01:00, or to the minute or the day), "
           "so the spectrum has no collection time"},
      {" ", "\" \" is not a date and time as GAML writes them (2026-11-30T14:05:05+01:00, or to the minute or the "
            "day), so the spectrum has no collection time"},
  };
  for (const DateNote& c : cases) {
    SCOPED_TRACE(c.date != nullptr ? c.date : "no collectdate");
    ASSERT_EQ(convert({named("A", {element(4000, 400, {1, 2})})}, c.date), S_OK);
    std::vector<std::string> notes;
    if (c.note != nullptr) notes.push_back(std::string("trace 1 (\"A\"): its collectdate ") + c.note);
    EXPECT_EQ(platform::call_report().notes, notes);
  }
}

// A document of no trace (an experiment without one, say) gives a group of
// no spectrum, and says so.
TEST_F(Reported, ADocumentOfNoTraceIsNoted) {
  ASSERT_EQ(convert({}), S_OK);
  EXPECT_EQ(platform::call_report().notes,
            std::vector<std::string>{"the document holds no trace, so an empty group is written"});
  EXPECT_TRUE(platform::call_report().failure.empty());
}

}  // namespace
}  // namespace convertertest
