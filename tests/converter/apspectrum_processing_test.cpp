// The spectrum wrapper's processing members over real spectra: the X axis,
// regions, unit conversions and combinations, the two lists of spectra for
// list statistics and loading from a file, each worked from the values laid
// out here.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apcomlib/processing/processing.h"
#include "apcomlib/spectrum/spectrum.h"
#include "converter/holders.h"
#include "converter/importjob.h"
#include "core/core_fixture.h"
#include "module_fixture.h"
#include "wrapper_support.h"

namespace convertertest {
namespace {

using converter::CApSpectrum;
using converter::CGamlSpectrum;

// A wrapper on the even grid first..last whose values are in the Y units given.
std::unique_ptr<CGamlSpectrum> on_axis_in_units(const std::vector<float>& values, float first, float last,
                                                uint32_t y_units = AP1_YUNIT_ABSORBANCE) {
  // The units are written straight into the wrapper's record after the grid is built, so every
  // conversion and ratio below reads the units set here, absorbance unless given.
  auto wrapper = on_axis(values, first, last);
  record_of(*wrapper).y_units = y_units;
  return wrapper;
}

// Adds nothing of its own; each test runs inside the module setup and teardown of AttachedModule.
class SpectrumProcessing : public AttachedModule {};

// 100..110 at a spacing of 2: X 100 + 2i is index i.
TEST_F(SpectrumProcessing, TheXAxisOfOneSpectrumAndOfTwo) {
  // Six points on 100..110 give a spacing of (110 - 100) / 5 = 2.
  auto ramp = on_axis_in_units({0, 1, 2, 3, 4, 5}, 100, 110);
  int32_t index = -1;
  // X = 110 is the last point, index 5; X = 104 is (104 - 100) / 2 = index 2.
  EXPECT_TRUE(ramp->XToIndex(110, &index));
  EXPECT_EQ(index, 5);
  EXPECT_TRUE(ramp->XToIndex(104, &index));
  EXPECT_EQ(index, 2);
  float spacing = 0, first = 0, last = 0;
  EXPECT_TRUE(ramp->GetXSpacing(&spacing));
  EXPECT_EQ(spacing, 2.0f);
  EXPECT_TRUE(ramp->GetXRange(&first, &last));
  EXPECT_EQ(first, 100.0f);
  EXPECT_EQ(last, 110.0f);
  // Both limits lie inside the axis: 102 is index 1 and 106 is index 3.
  float x1 = 102, x2 = 106;
  AP4_CELL start{}, end{};
  EXPECT_TRUE(ramp->XRangeToIndexRange(&x1, &x2, &start, &end));
  EXPECT_EQ(start.column, 1);
  EXPECT_EQ(end.column, 3);
  // A range wholly beyond 110 maps to no index at all, so the call fails.
  x1 = 500;
  x2 = 600;
  EXPECT_FALSE(ramp->XRangeToIndexRange(&x1, &x2, &start, &end));
  // This one runs over 104..114 at the same spacing of 2, so the two axes overlap on 104..110.
  auto other = on_axis_in_units({0, 0, 0, 0, 0, 0}, 104, 114);
  AP4_CELL other_start{}, other_end{};
  // With both limits open the overlap 104..110 is used: indices 2..5 in the ramp, 0..3 in the
  // other.
  x1 = x2 = AP_NOT_GIVEN;
  EXPECT_TRUE(ramp->CommonIndexRange(*other, &x1, &x2, &start, &end, &other_start, &other_end));
  EXPECT_EQ(start.column, 2);
  EXPECT_EQ(end.column, 5);
  EXPECT_EQ(other_start.column, 0);
  EXPECT_EQ(other_end.column, 3);
  // Fitted to 96..112: two points of zero before, one after.
  auto fitted = on_axis_in_units({0, 1, 2, 3, 4, 5}, 100, 110);
  // The limits are passed high then low; ClampXRange hands them back in order and reshapes the
  // spectrum in place to cover them.
  x1 = 112;
  x2 = 96;
  EXPECT_TRUE(fitted->ClampXRange(&x1, &x2));
  EXPECT_EQ(x1, 96.0f);
  EXPECT_EQ(x2, 112.0f);
  EXPECT_EQ(values_of(*fitted), (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5, 0}));
  // The padded axis still has spacing 2 with 104 holding the old value 2, so clamping to 104..108
  // keeps indices of value 2, 3 and 4.
  x1 = 104;
  x2 = 108;
  EXPECT_TRUE(fitted->ClampXRange(&x1, &x2));
  EXPECT_EQ(values_of(*fitted), (std::vector<float>{2, 3, 4}));
  bool same = false;
  // The other spacing is (114 - 104) / 5 = 2, equal to the ramp's.
  EXPECT_TRUE(ramp->CompareSpacing(*other, &same));
  EXPECT_TRUE(same);
  auto wider = on_axis_in_units({0, 0, 0, 0, 0, 0}, 100, 110.5f);  // spacing 2.1: 4.8 % apart
  EXPECT_TRUE(ramp->CompareSpacing(*wider, &same));
  EXPECT_FALSE(same);
}

// The header field compared here is NumPostPeakPts: 100 against 104 counts as the same and 100
// against 106 does not, so the tolerance lies between; two zeros match.
TEST_F(SpectrumProcessing, HeaderParameter47AndThePeakDirection) {
  auto a = on_axis_in_units({1}, 0, 0);
  auto b = on_axis_in_units({1}, 0, 0);
  struct Case {
    uint32_t mine, theirs;
    bool same;
  };
  for (const Case& c : {Case{100, 104, true}, Case{100, 106, false}, Case{0, 0, true}}) {
    record_of(*a).NumPostPeakPts = c.mine;
    record_of(*b).NumPostPeakPts = c.theirs;
    // Seeded with the opposite of the expected answer, so a call that never writes the flag fails
    // the check.
    bool same = !c.same;
    EXPECT_TRUE(a->CompareHeaderField(*b, &same));
    EXPECT_EQ(same, c.same) << c.mine << " " << c.theirs;
  }
  // Absorbance reports direction 1 and percent transmittance direction 2, read from the record's
  // units at each call.
  uint16_t direction = 0;
  EXPECT_TRUE(a->GetPeakDirection(&direction));
  EXPECT_EQ(direction, 1u);  // absorbance
  record_of(*a).y_units = AP1_YUNIT_PERCENT_TRANSMITTANCE;
  EXPECT_TRUE(a->GetPeakDirection(&direction));
  EXPECT_EQ(direction, 2u);
}

TEST_F(SpectrumProcessing, RegionsAreBlankedBridgedFilledAndScaledAway) {
  // Blanked points come back as NaN, so the expected lists carry NaN where values are removed.
  const float nan = std::nanf("");
  auto blanked = on_axis_in_units({0, 1, 2, 3, 4, 5}, 100, 110);
  // 102..104 covers indices 1 and 2 only; the ends stay.
  EXPECT_TRUE(blanked->BlankRegion(102, 104));
  expect_near(values_of(*blanked), {0, nan, nan, 3, 4, 5}, "blank 102..104", 1e-4);
  // The gaps are bridged on the line from 0 at index 0 to 3 at index 3, which gives back the
  // ramp's own 1 and 2.
  EXPECT_TRUE(blanked->FillNaNGaps());
  expect_near(values_of(*blanked), {0, 1, 2, 3, 4, 5}, "gaps filled on the line", 1e-4);
  // With no limits every point is blanked.
  EXPECT_TRUE(blanked->BlankRegion());
  expect_near(values_of(*blanked), std::vector<float>(6, nan), "blank whole", 1e-4);
  auto bridged = on_axis_in_units({0, 5, 5, 5, 5, 10}, 100, 110);
  // With no limits the line runs from the first value 0 to the last 10 over five steps, 2 per
  // step.
  EXPECT_TRUE(bridged->StraightLineRegion());
  expect_near(values_of(*bridged), {0, 2, 4, 6, 8, 10}, "line over the whole", 1e-4);
  auto part = on_axis_in_units({0, 5, 5, 5, 5, 10}, 100, 110);
  // Both ends of 102..108 hold 5, so the line drawn is flat at 5 and changes nothing.
  EXPECT_TRUE(part->StraightLineRegion(102, 108));
  expect_near(values_of(*part), {0, 5, 5, 5, 5, 10}, "a flat stretch stays", 1e-4);
  auto a = on_axis_in_units({5, 5, 5, 5}, 100, 106);
  auto b = on_axis_in_units({1, 2, 3, 4}, 100, 106);
  // Each point becomes a - 2b: 5 - 2, 5 - 4, 5 - 6, 5 - 8.
  EXPECT_TRUE(a->SubtractScaled(*b, 2.0f));
  expect_near(values_of(*a), {3, 1, -1, -3}, "a - 2b", 1e-4);
  auto c = on_axis_in_units({5, 5, 5, 5}, 100, 106);
  // Only 102..104, indices 1 and 2, are worked: 5 - 2 and 5 - 3, and the result keeps just those
  // two points.
  EXPECT_TRUE(c->SubtractScaled(102, 104, *b, 1.0f));
  expect_near(values_of(*c), {3, 2}, "a - b over 102..104, cut to it", 1e-4);
}

// Percent transmittance T gives absorbance -log10(T / 100), Kubelka-Munk
// (1 - R)² / 2R with R = T / 100, and photoacoustic units leave it as it is.
TEST_F(SpectrumProcessing, YUnitConversionsInPlace) {
  // -log10 of 1, 0.1 and 0.01 gives 0, 1 and 2; the record's units follow the values.
  auto spectrum = on_axis_in_units({100, 10, 1}, 100, 104, AP1_YUNIT_PERCENT_TRANSMITTANCE);
  EXPECT_TRUE(spectrum->ConvertToAbsorbance(false));
  expect_near(values_of(*spectrum), {0, 1, 2}, "absorbance", 1e-4);
  EXPECT_EQ(packed(record_of(*spectrum).y_units), AP1_YUNIT_ABSORBANCE);
  EXPECT_TRUE(spectrum->ConvertToTransmittance(false));
  expect_near(values_of(*spectrum), {100, 10, 1}, "back to %T", 1e-4);
  EXPECT_EQ(packed(record_of(*spectrum).y_units), AP1_YUNIT_PERCENT_TRANSMITTANCE);
  // Converting by unit code reaches the same absorbance as the named member.
  EXPECT_TRUE(spectrum->ConvertYUnits(AP1_YUNIT_ABSORBANCE));
  expect_near(values_of(*spectrum), {0, 1, 2}, "absorbance by code", 1e-4);
  // R = 0.5 gives 0.25 / 1 = 0.25 and R = 0.25 gives 0.5625 / 0.5 = 1.125.
  auto km = on_axis_in_units({50, 25}, 100, 102, AP1_YUNIT_PERCENT_TRANSMITTANCE);
  EXPECT_TRUE(km->ConvertToKM(false));
  expect_near(values_of(*km), {0.25f, 0.5625f / 0.5f}, "Kubelka-Munk", 1e-4);
  EXPECT_EQ(packed(record_of(*km).y_units), AP1_YUNIT_KUBELKA_MUNK);
  // Only the unit code changes, to the value 26 the check expects; the values stay.
  auto pas = on_axis_in_units({50, 25}, 100, 102, AP1_YUNIT_PERCENT_TRANSMITTANCE);
  EXPECT_TRUE(pas->ConvertToPAS(false));
  expect_near(values_of(*pas), {50, 25}, "photoacoustic", 1e-4);
  EXPECT_EQ(packed(record_of(*pas).y_units), 26u);
  auto single_beam = on_axis_in_units({1, 2}, 100, 102, AP1_YUNIT_SINGLE_BEAM);
  EXPECT_FALSE(single_beam->ConvertToAbsorbance(true));  // outside the family
  expect_near(values_of(*single_beam), {1, 2}, "unchanged", 1e-4);
}

TEST_F(SpectrumProcessing, ConcatenationSpansBothRangesAndSumsWhereTheyMeet) {
  // Both axes step by 2 and meet at 104, where 3 and 10 sum to 13; the result spans 100..106 in
  // four points.
  auto a = on_axis_in_units({1, 2, 3}, 100, 104);
  auto b = on_axis_in_units({10, 20}, 104, 106);
  CGamlSpectrum out;
  ASSERT_TRUE(a->Concatenate(*b, out));
  expect_near(values_of(out), {1, 2, 13, 20}, "union", 1e-4);
  EXPECT_EQ(packed(record_of(out).first_x), 100.0f);
  EXPECT_EQ(packed(record_of(out).last_x), 106.0f);
  // An axis running 108 down to 106 cannot join a rising one; the failed call leaves the object
  // the output holds untouched.
  auto falling = on_axis_in_units({1, 1}, 108, 106);
  AP_OBJECT* held = out.GetSpectrum();
  EXPECT_FALSE(a->Concatenate(*falling, out));  // the axes run opposite ways
  EXPECT_EQ(out.GetSpectrum(), held);
}

TEST_F(SpectrumProcessing, ReflectanceFormsOfTransmittance) {
  // Going from %T to %R changes only the unit code, not the values.
  auto reflectance = on_axis_in_units({50, 10}, 100, 102, AP1_YUNIT_PERCENT_TRANSMITTANCE);
  EXPECT_TRUE(reflectance->ConvertToPercentReflectance(false));
  expect_near(values_of(*reflectance), {50, 10}, "%R", 1e-4);
  EXPECT_EQ(packed(record_of(*reflectance).y_units), AP1_YUNIT_PERCENT_REFLECTANCE);
  // 50 gives -log10(0.5) = log10(2), about 0.301; 10 gives -log10(0.1) = 1.
  EXPECT_TRUE(reflectance->ConvertToLogInverseR(false));
  expect_near(values_of(*reflectance), {static_cast<float>(std::log10(2.0)), 1}, "log(1/R) = -log10(R / 100)", 1e-4);
  EXPECT_EQ(packed(record_of(*reflectance).y_units), AP1_YUNIT_LOG_INVERSE_R);
}

// A straight line y = (x - 100) / 2 comes back on its line at any spacing;
// a constant stays constant through the transform and the subdivision.
TEST_F(SpectrumProcessing, RegriddedCopiesKeepALineOnItsLine) {
  // Nine points on 100..116 step by 2, so each value is (x - 100) / 2.
  auto line = on_axis_in_units({0, 1, 2, 3, 4, 5, 6, 7, 8}, 100, 116);
  CGamlSpectrum out;
  // At spacing 1 over 100..104 the X values 100..104 give 0, 0.5, 1, 1.5 and 2.
  ASSERT_TRUE(line->ChangeSpacing(100, 104, 1.0f, out));
  expect_near(values_of(out), {0, 0.5f, 1, 1.5f, 2}, "spacing 1 over 100..104", 1e-4);
  // Spacing 4 over the whole keeps 100, 104, ..., 116, that is every second point.
  ASSERT_TRUE(line->ChangeSpacing(4.0f, out));
  expect_near(values_of(out), {0, 2, 4, 6, 8}, "spacing 4 over the whole", 1e-4);
  // 104, 108 and 112 at spacing 4 give 2, 4 and 6.
  ASSERT_TRUE(line->PrepareSearchRegion(104, 112, 4.0f, out));
  expect_near(values_of(out), {2, 4, 6}, "search region 104..112", 1e-4);
  ASSERT_TRUE(line->PrepareSearchRegion(8.0f, out));
  EXPECT_EQ(packed(record_of(out).first_x), 100.0f);
  // A negative spacing is refused.
  EXPECT_FALSE(line->ChangeSpacing(-1.0f, out));
  // Thirty-two points on 100..162 step by 2.
  auto constant = on_axis_in_units(std::vector<float>(32, 3.0f), 100, 162);
  struct Case {
    const char* what;
    // A pointer to either interpolator's four-argument form: two limits, a spacing and the output.
    bool (CApSpectrum::*member)(float, float, float, CApSpectrum&) const;
  };
  for (const Case& c : {Case{"transform", &CApSpectrum::InterpolateByFFT},
                        Case{"subdivision", &CApSpectrum::InterpolateBySubdivision}}) {
    // Open limits take the whole 100..162; halving the spacing to 1 should give about twice the
    // points, and the check asks only for at least 60 of them, each still 3.
    ASSERT_TRUE((constant.get()->*c.member)(AP_NOT_GIVEN, AP_NOT_GIVEN, 1.0f, out)) << c.what;
    const std::vector<float> values = values_of(out);
    ASSERT_GE(values.size(), 60u) << c.what;
    for (float value : values) EXPECT_NEAR(value, 3.0f, 1e-3) << c.what;
    float spacing = 0;
    EXPECT_TRUE(out.GetXSpacing(&spacing));
    EXPECT_NEAR(spacing, 1.0f, 1e-3) << c.what;
  }
  // The one-argument forms at spacing 0.5 are only required to succeed here.
  ASSERT_TRUE(constant->InterpolateByFFT(0.5f, out));
  ASSERT_TRUE(constant->InterpolateBySubdivision(0.5f, out));
  ASSERT_TRUE(constant->SmoothToResolution(out));
  expect_near(values_of(out), std::vector<float>(32, 3.0f), "a constant smoothed", 1e-4);
  // 120..140 at spacing 2 holds (140 - 120) / 2 + 1 = 11 points.
  ASSERT_TRUE(constant->SmoothToResolution(120, 140, out));
  EXPECT_EQ(values_of(out).size(), 11u);
}

TEST_F(SpectrumProcessing, ATRKramersKronigAndBaselineCopies) {
  // Three points at X 1000, 2000 and 3000.
  auto absorbance = on_axis_in_units({1, 1, 1}, 1000, 3000);
  CGamlSpectrum out;
  // The result goes to a new copy; the source keeps its values, as the next check confirms.
  ASSERT_TRUE(absorbance->ATRCorrection(out));
  expect_near(values_of(out), {1, 2, 3}, "each value times its X / 1000", 1e-4);
  expect_near(values_of(*absorbance), {1, 1, 1}, "the spectrum stays", 1e-4);
  // A line has no peaks: the baseline fitted is the line itself.
  auto line = on_axis_in_units({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 100, 122);
  // The whole line less its fitted baseline leaves zero at each of the 12 points.
  ASSERT_TRUE(line->IterativeBaselineFit(1, 0, out));
  expect_near(values_of(out), std::vector<float>(12, 0.0f), "line less its baseline", 1e-4);
  // 104..114 covers indices 2..7, six points.
  ASSERT_TRUE(line->IterativeBaselineFit(104, 114, 1, 0, out));
  expect_near(values_of(out), std::vector<float>(6, 0.0f), "104..114", 1e-4);
  // The absorption index is normalised to 0..1 and made once only.
  std::vector<float> reflectance(64);
  // A bump of height 20 on a level of 40, centred on point 32.
  for (size_t i = 0; i < reflectance.size(); ++i) reflectance[i] = 40.0f + 20.0f * std::exp(-0.05f * (i - 32.0f) * (i - 32.0f));
  // Sixty-four points on 1000..1126 at spacing 2.
  auto reflective = on_axis_in_units(reflectance, 1000, 1126, AP1_YUNIT_PERCENT_REFLECTANCE);
  ASSERT_TRUE(reflective->KramersKronig(out));
  float minimum = 0, maximum = 0;
  // The normalised index must span exactly 0 to 1.
  EXPECT_TRUE(out.GetMinMax(&minimum, &maximum));
  EXPECT_NEAR(minimum, 0.0f, 1e-5);
  EXPECT_NEAR(maximum, 1.0f, 1e-5);
  CGamlSpectrum again;
  // The index already made cannot be passed through KramersKronig a second time.
  EXPECT_FALSE(out.KramersKronig(again));
  EXPECT_TRUE(reflective->KramersKronig(1010, 1100, out));
}

// A sample single beam of 50, 20 against a background of 100, 40: 50 %T.
TEST_F(SpectrumProcessing, RatioAgainstABackgroundKeepsItsInterferogramOnRequest) {
  // 50 / 100 and 20 / 40 both give 50 %T.
  auto sample = on_axis_in_units({50, 20}, 100, 102, AP1_YUNIT_SINGLE_BEAM);
  auto background = on_axis_in_units({100, 40}, 100, 102, AP1_YUNIT_SINGLE_BEAM);
  auto interferogram = on_axis_in_units({1, 2, 3}, 0, 2, AP41_YUNITS_INTERFEROGRAM);
  // The interferogram is attached to the background; the keep flag decides whether the ratio
  // carries it on as a background interferogram.
  ASSERT_TRUE(background->AttachSampleInterferogram(*interferogram));
  for (bool keep : {false, true}) {
    CGamlSpectrum out;
    ASSERT_TRUE(sample->RatioAgainstBackground(*background, out, keep)) << keep;
    expect_near(values_of(out), {50, 50}, "ratio in %T", 1e-4);
    EXPECT_EQ(packed(record_of(out).y_units), AP1_YUNIT_PERCENT_TRANSMITTANCE);
    EXPECT_EQ(out.HasBackgroundInterferogram(), keep);
  }
  CGamlSpectrum out;
  auto absorbance = on_axis_in_units({1, 1}, 100, 102);
  // An absorbance sample is refused because only a single beam can be ratioed.
  EXPECT_FALSE(absorbance->RatioAgainstBackground(*background, out, false));  // not a single beam
}

// A triangle band 0 1 2 1 0 at a spacing of 2 on a zero baseline.
TEST_F(SpectrumProcessing, BandAreaWidthAndPeakLimits) {
  // Seven points on 100..112 at spacing 2, peaking at 2 at X 106.
  auto band = on_axis_in_units({0, 0, 1, 2, 1, 0, 0}, 100, 112);
  float level = -1, baseline = -1;
  // Between 102 and 110 the four strips each have width 2, with means 0.5, 1.5, 1.5 and 0.5, for a
  // total of 8.
  ASSERT_TRUE(band->MeasureArea(102, 110, 100, 112, &level, &baseline));
  EXPECT_NEAR(baseline, 2 * (0.5f + 1.5f + 1.5f + 0.5f), 1e-4);  // trapezoids of width 2
  float width = 0;
  ASSERT_TRUE(band->FindPeakLimits(100, 112, &width));
  EXPECT_NEAR(width, 4.0f, 1e-4);  // half height 1 at 104 and 108
  float peak = 0, left = 0, right = 0;
  // The peak near 106 is found at 106 itself, with its limits on either side.
  ASSERT_TRUE(band->PeakListInRange(106, 100, 112, 50, 50, &peak, &left, &right));
  EXPECT_EQ(peak, 106.0f);
  EXPECT_LT(left, 106.0f);
  EXPECT_GT(right, 106.0f);
  // With no place to write the left limit the call fails.
  EXPECT_FALSE(band->PeakListInRange(106, 100, 112, 50, 50, &peak, nullptr, &right));
}

TEST_F(SpectrumProcessing, DoubledPointsAndTheScanWeightedMean) {
  // 0, 2, 4 at spacing 2 doubled to spacing 1 add the midpoints 1 and 3.
  auto line = on_axis_in_units({0, 2, 4}, 100, 104);
  CGamlSpectrum out;
  ASSERT_TRUE(line->InterpolateDoublePoints(out));
  expect_near(values_of(out), {0, 1, 2, 3, 4}, "midpoints on the line", 1e-4);
  float spacing = 0;
  EXPECT_TRUE(out.GetXSpacing(&spacing));
  EXPECT_EQ(spacing, 1.0f);
  // Over 102..104 the doubled points are 2, 3 and 4.
  ASSERT_TRUE(line->InterpolateDoublePoints(102, 104, out));
  expect_near(values_of(out), {2, 3, 4}, "102..104", 1e-4);
  // A range of a single X gives nothing to double and is refused.
  EXPECT_FALSE(line->InterpolateDoublePoints(104, 104, out));
  // One scan of 1 and three of 4: (1 + 3 x 4) / 4.
  auto one_scan = on_axis_in_units({1, 1, 1}, 100, 104);
  // This spectrum covers only 102..104, so the mean is made over the overlap of two points.
  auto three_scans = on_axis_in_units({4, 4}, 102, 104);
  record_of(*one_scan).NumScans = 1;
  record_of(*three_scans).NumScans = 3;
  // Each value is (1 x 1 + 3 x 4) / (1 + 3) = 3.25, and the scans add to 4.
  ASSERT_TRUE(one_scan->AddWeighted(*three_scans, out));
  expect_near(values_of(out), {3.25f, 3.25f}, "weighted mean over 102..104", 1e-4);
  EXPECT_EQ(packed(record_of(out).NumScans), 4u);
  // Unlike the doubling above, a range of a single X is accepted here.
  ASSERT_TRUE(one_scan->AddWeighted(104, 104, *three_scans, out));
  expect_near(values_of(out), {3.25f}, "at 104", 1e-4);
  expect_near(values_of(*one_scan), {1, 1, 1}, "inputs untouched", 1e-4);
}

// Residuals 1, -1, -1, 1 about the line 2x: even about the middle and of
// sum 0, so the fitted line is 2x itself; the rms takes the m - 2 degrees
// of freedom of a fitted line: sqrt(4 / 2).
TEST_F(SpectrumProcessing, TheLinearFitsResiduals) {
  auto spectrum = on_axis_in_units({1, 1, 3, 7}, 0, 3);
  float peak_to_peak = 0, rms = 0;
  ASSERT_TRUE(spectrum->LinearFitRange(AP_NOT_GIVEN, AP_NOT_GIVEN, &peak_to_peak, &rms));
  EXPECT_NEAR(peak_to_peak, 2.0f, 1e-5);
  EXPECT_NEAR(rms, std::sqrt(2.0f), 1e-5);
  // Two points leave m - 2 = 0 degrees of freedom for the rms, so the fit is refused.
  EXPECT_FALSE(spectrum->LinearFitRange(0, 1, &peak_to_peak, &rms));  // two points
  // A null peak-to-peak output makes the call fail.
  EXPECT_FALSE(spectrum->LinearFitRange(0, 3, nullptr, &rms));
}

TEST_F(SpectrumProcessing, OnlyAnInterferogramTurnsIntoASingleBeam) {
  // Sixteen points of absorbance, which is not an interferogram.
  auto absorbance = on_axis_in_units(std::vector<float>(16, 1.0f), 100, 130);
  CGamlSpectrum out;
  AP_OBJECT* held = out.GetSpectrum();
  // The refusal leaves both the output's held object and the input's values as they were.
  EXPECT_FALSE(absorbance->InterferogramToSingleBeam(0, 0, 0, 0, 0, out));
  EXPECT_EQ(out.GetSpectrum(), held);
  expect_near(values_of(*absorbance), std::vector<float>(16, 1.0f), "unchanged", 1e-4);
}

// A black body at 1000..1010 every 2; the ramp 0..5 on 100..110 copied for a
// search point for point; an interferogram 0..19 with its peak at point 5
// trimmed to 3 points before and 10 after it; open limits leave the data as
// they are.
TEST_F(SpectrumProcessing, ReferenceSearchCopyAlignmentAndFit) {
  auto ramp = on_axis_in_units({0, 1, 2, 3, 4, 5}, 100, 110);
  CGamlSpectrum body;
  // 1000..1010 at spacing 2 gives six points; a spacing of 0 is refused below.
  ASSERT_TRUE(ramp->NewForSpacing(1000, 1010, 2, 300, body));
  EXPECT_EQ(packed(record_of(body).points), 6u);
  EXPECT_EQ(packed(record_of(body).first_x), 1000.0f);
  EXPECT_EQ(packed(record_of(body).last_x), 1010.0f);
  EXPECT_FALSE(ramp->NewForSpacing(1000, 1010, 0, 300, body));

  CGamlSpectrum search;
  // The search copy over the whole 100..110 keeps each point; a null title text is refused below.
  ASSERT_TRUE(ramp->SearchPrep279(100, 110, AP1_YUNIT_ABSORBANCE, "search", 6, search));
  expect_near(values_of(search), {0, 1, 2, 3, 4, 5}, "search copy", 1e-4);
  EXPECT_FALSE(ramp->SearchPrep279(100, 110, AP1_YUNIT_ABSORBANCE, nullptr, 6, search));

  std::vector<float> samples(20);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  auto interferogram = on_axis_in_units(samples, 0, 19, AP41_YUNITS_INTERFEROGRAM);
  // The peak at index 5 plus 15 points after it matches the 20 samples.
  record_of(*interferogram).FinalPeakPos = 5;
  record_of(*interferogram).NumPostPeakPts = 15;
  // The result starts 3 before the peak at index 2 and runs 13 points to index 14, ten of them
  // from the peak on.
  ASSERT_TRUE(interferogram->AlignInterferogram(3, 10));
  expect_near(values_of(*interferogram), {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "aligned", 1e-4);
  EXPECT_FALSE(ramp->AlignInterferogram(3, 10)) << "not an interferogram";

  float x1 = AP_NOT_GIVEN, x2 = AP_NOT_GIVEN;
  uint32_t points = 0;
  // Open limits take the whole axis, all six points.
  EXPECT_TRUE(ramp->FitToXRange(&x1, &x2, &points));
  EXPECT_EQ(points, 6u);
  // -5 lies below the first X; the call fails and the data stay as they were.
  x1 = -5;
  x2 = 110;
  EXPECT_FALSE(ramp->FitToXRange(&x1, &x2, &points));
  expect_near(values_of(*ramp), {0, 1, 2, 3, 4, 5}, "left as it was", 1e-4);
}

// The search copy has the spectrum's title written into a buffer of its
// own, however short the text the caller gave: a title of the field's
// full 255 characters stays inside it.
TEST_F(SpectrumProcessing, TheSearchCopyTakesTheWholeTitleWhateverTheTextGiven) {
  auto ramp = on_axis_in_units({0, 1, 2, 3, 4, 5}, 100, 110);
  // AP7_TITLE_FIELD - 1 characters plus the terminator fill the title field exactly.
  const std::string title(AP7_TITLE_FIELD - 1, 't');
  capobj_StrCopyN(title.c_str(), record_of(*ramp).title, AP7_TITLE_FIELD);
  CGamlSpectrum search;
  // The text given is two characters, far shorter than the title written.
  ASSERT_TRUE(ramp->SearchPrep279(100, 110, AP1_YUNIT_ABSORBANCE, "ab", 6, search));
  expect_near(values_of(search), {0, 1, 2, 3, 4, 5}, "search copy", 1e-4);
}

// Single beams S 50, 20 and B 100, 40, dark D 10, 10, E 20, 10: each mode's
// formula worked, then as %T.
TEST_F(SpectrumProcessing, ConformedRatioFillsTheFormulasRolesByMode) {
  // Mode 1: (50 - 10) / (100 - 10) and (20 - 10) / (40 - 10) as %T give 4000 / 90 and 1000 / 30;
  // mode 6: 40 / (100 - 20) and 10 / (40 - 10) give 50 and 100 / 3.
  auto sample = on_axis_in_units({50, 20}, 100, 102, AP1_YUNIT_SINGLE_BEAM);
  auto background = on_axis_in_units({100, 40}, 100, 102, AP1_YUNIT_SINGLE_BEAM);
  auto dark = on_axis_in_units({10, 10}, 100, 102, AP1_YUNIT_SINGLE_BEAM);
  auto e = on_axis_in_units({20, 10}, 100, 102, AP1_YUNIT_SINGLE_BEAM);
  struct Case {
    uint16_t mode;
    const CGamlSpectrum* s3;
    const CGamlSpectrum* s4;
    float a, b;
    bool done;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {0, nullptr, nullptr, 0, 0, true, {50, 50}},                          // S / B
      {1, dark.get(), nullptr, 0, 0, true, {4000.0f / 90, 1000.0f / 30}},    // (S - D) / (B - D)
      {2, dark.get(), nullptr, 0, 0, true, {40, 25}},                       // (S - D) / B
      {5, background.get(), nullptr, 0, 0, true, {50, 50}},                 // S / R, R = s3
      {6, dark.get(), e.get(), 0, 0, true, {50, 100.0f / 3}},              // (S - D) / (B - E)
      {9, nullptr, nullptr, 10, 20, true, {50, 50}},                        // (S - a) / (B - b)
      {9, dark.get(), e.get(), 0, 0, true, {50, 100.0f / 3}},              // (S - D) / (B - E)
      {1, nullptr, nullptr, 0, 0, false, {}},                               // D missing
      {3, dark.get(), nullptr, 0, 0, false, {}},                            // E and R missing
  };
  for (const Case& c : cases) {
    CGamlSpectrum out;
    // s3 and s4 take the roles each mode gives them; a and b take the place of spectra in mode 9
    // when none are given; the other arguments stay null or zero.
    const bool done = sample->RatioConformed(background.get(), out, c.s3, c.s4, nullptr, nullptr, nullptr, c.a, c.b,
                                             0, false, c.mode, false);
    ASSERT_EQ(done, c.done) << "mode " << c.mode;
    // A refused mode has no output to check.
    if (!done) continue;
    expect_near(values_of(out), c.expected, "conformed ratio", 1e-4);
    EXPECT_EQ(packed(record_of(out).y_units), AP1_YUNIT_PERCENT_TRANSMITTANCE) << c.mode;
  }
  auto interferogram = on_axis_in_units({1, 2, 3}, 0, 2, AP41_YUNITS_INTERFEROGRAM);
  // The interferogram sits on the background, so with the last flag true the ratio keeps it.
  ASSERT_TRUE(background->AttachSampleInterferogram(*interferogram));
  CGamlSpectrum out;
  ASSERT_TRUE(sample->RatioConformed(background.get(), out, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                                     false, 0, true));
  EXPECT_TRUE(out.HasBackgroundInterferogram());
  // Mode 5 takes its reference from s3 with no background passed, and the interferogram comes from
  // s3.
  ASSERT_TRUE(sample->RatioConformed(nullptr, out, background.get(), nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                                     false, 5, true));
  EXPECT_TRUE(out.HasBackgroundInterferogram());  // from s3 in mode 5
}

TEST_F(SpectrumProcessing, TheClass99RecordNeedsItsClass) {
  CGamlSpectrum spectrum;
  // The count APX_GetAPClassInfo reports for AP7_CLASS_ID before the calls.
  const uint16_t before = [] {
    uint16_t count = 0;
    APX_GetAPClassInfo(AP7_CLASS_ID, &count, nullptr, nullptr);
    return count;
  }();
  // An empty wrapper can neither set nor get the record, and the failed calls leave the reported
  // count unchanged.
  EXPECT_FALSE(spectrum.SetClass99Record(1, 2, 3));
  float a = 0, b = 0, c = 0;
  EXPECT_FALSE(spectrum.GetClass99Record(&a, &b, &c));
  uint16_t after = 0;
  APX_GetAPClassInfo(AP7_CLASS_ID, &after, nullptr, nullptr);
  EXPECT_EQ(after, before);
}

// List 0 holds 1,2,3 and 3,4,5 (mean 2,3,4); list 1 holds 1,1,1.
TEST_F(SpectrumProcessing, ListStatisticsAndTheirComparisonBecomeTheSpectrumHeld) {
  CGamlSpectrum wrapper;
  auto first = on_axis_in_units({1, 2, 3}, 100, 104);
  auto second = on_axis_in_units({3, 4, 5}, 100, 104);
  auto ones = on_axis_in_units({1, 1, 1}, 100, 104);
  // Statistics need at least one list filled.
  EXPECT_FALSE(wrapper.ListStatistics(AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN));  // no list yet
  EXPECT_TRUE(wrapper.AddCopyToList(0, *first));
  EXPECT_TRUE(wrapper.AddCopyToList(0, *second));
  EXPECT_TRUE(wrapper.AddCopyToList(1, *ones));
  // Only lists 0 and 1 exist; list 2 is refused.
  EXPECT_FALSE(wrapper.AddCopyToList(2, *ones));
  ASSERT_TRUE(wrapper.ListStatistics(AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN));
  expect_near(values_of(wrapper), {2, 3, 4}, "mean", 1e-4);
  // The range is max less min at each point: 3 - 1, 4 - 2, 5 - 3.
  ASSERT_TRUE(wrapper.ListStatistics(AP7_DERIVATIVE_NONE, AP7_STATISTIC_RANGE));
  expect_near(values_of(wrapper), {2, 2, 2}, "range", 1e-4);
  // Sets the factor of 2 used in the comparison below.
  EXPECT_TRUE(wrapper.SetComparisonParameters(0, 2.0f, nullptr, AP_NOT_GIVEN, AP_NOT_GIVEN));
  ASSERT_TRUE(wrapper.CompareListStatistics());
  // The mean 2, 3, 4 of list 0 less 2 x 1 gives 0, 1, 2.
  expect_near(values_of(wrapper), {0, 1, 2}, "mean of list 0 less 2 x list 1", 1e-4);
  expect_near(values_of(*first), {1, 2, 3}, "the spectra given stay", 1e-4);
  // Once list 1 is cleared there is nothing to compare against; clearing list 0 as well leaves no
  // statistics.
  EXPECT_TRUE(wrapper.ClearList(1));
  EXPECT_FALSE(wrapper.CompareListStatistics());
  EXPECT_TRUE(wrapper.ClearList(0));
  EXPECT_FALSE(wrapper.ListStatistics(AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN));
}

TEST_F(SpectrumProcessing, LoadReadsASavedSpectrumWithItsStoredInterferograms) {
  auto saved = on_axis_in_units({1, 2, 3, 4}, 100, 106);
  auto interferogram = on_axis_in_units({9, 8, 7}, 0, 2, AP41_YUNITS_INTERFEROGRAM);
  // Only a sample interferogram is attached, so only that one should come back after loading.
  ASSERT_TRUE(saved->AttachSampleInterferogram(*interferogram));
  const std::string path = testsupport::home() + "/loaded.spa";
  // The file is written under the test home directory and read back into a fresh wrapper.
  ASSERT_TRUE(saved->SaveAs(converter::wide_text(path)));
  CGamlSpectrum loaded;
  ASSERT_TRUE(loaded.Load(converter::wide_text(path)));
  EXPECT_EQ(values_of(loaded), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(packed(record_of(loaded).first_x), 100.0f);
  EXPECT_TRUE(loaded.HasSampleInterferogram());
  EXPECT_FALSE(loaded.HasBackgroundInterferogram());
  const std::string missing = testsupport::home() + "/missing.spa";
  // A failed load of a missing file keeps the spectrum already held.
  AP_OBJECT* held = loaded.GetSpectrum();
  EXPECT_FALSE(loaded.Load(converter::wide_text(missing)));
  EXPECT_EQ(loaded.GetSpectrum(), held);
}

}  // namespace
}  // namespace convertertest
