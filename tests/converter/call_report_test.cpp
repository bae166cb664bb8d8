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
    const std::string source = write_gaml("reported.gaml", experiment(traces, collectdate));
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
// values more than a hundredth of a step from those places are noted, as
// are Y values a float cannot hold, which become infinite; a trace a group
// leaves out is noted too.
TEST_F(Reported, WhatTheNativeFileCannotKeepAsGivenIsNoted) {
  const double big = 1e39;
  const double largest = std::numeric_limits<float>::max();
  // A fine grid far from zero, as floats: each X within a float's rounding of its place.
  std::vector<double> float_grid;
  for (int i = 0; i < 1000; ++i) float_grid.push_back(static_cast<float>(4000.0 - i * 0.06));
  gamlwriter::Xdata without_ydata = element(4000, 400, {});
  without_ydata.children.clear();
  const std::vector<Changed> cases = {
      {"X a hundredth of a step off, less a little", paired({10, 20, 30.099, 40}, {1, 2, 3, 4}), nullptr},
      {"X a hundredth of a step off, and a little more", paired({10, 20, 30.101, 40}, {1, 2, 3, 4}),
       ": its X values are not evenly spaced, and the native file spaces its points evenly from the first X to the "
       "last, so its Y values now stand at other X values"},
      {"descending X, evenly", paired({40, 30, 20, 10}, {1, 2, 3, 4}), nullptr},
      {"a float grid far from zero", paired(float_grid, std::vector<double>(1000, 1.0)), nullptr},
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
  };
  for (const KeptLess& kept_less : cases) {
    SCOPED_TRACE(kept_less.what);
    ASSERT_EQ(convert({kept_less.trace}), S_OK);
    EXPECT_EQ(platform::call_report().notes, kept_less.notes);
    EXPECT_TRUE(platform::call_report().failure.empty());
  }
}

struct DateNote {
  const char* date;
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
       "\"2040-01-01T00:00:00Z\" lies outside the native file's dates, 1899-12-31 to 2036-02-06, so the spectrum "
       "has no collection time"},
  };
  for (const DateNote& c : cases) {
    SCOPED_TRACE(c.date);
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
