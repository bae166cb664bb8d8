/*
 * Checks regridding and X shifts driven by messages. The range transforms resample a spectrum onto
 * a new uniform spacing: one over the whole requested range, and one clipped to start inside the
 * data. Shifts move the source spectrum's own axis and answer a copy resampled onto the old grid.
 * Exact shifts answer a copy moved by a whole number of spacings with its values untouched. The
 * `Regrid` fixture packs the parameters, sends the message and unpacks the new spectrum, which is
 * null on refusal. `line` builds straight-line data so that interpolated values can be checked
 * against a formula, and every test destroys each spectrum it receives.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "spectrum/spectrum_fixture.h"

namespace {

using namespace spectrumtest;

class Regrid : public SpectrumTest {
 protected:
  // Answers the new spectrum from a range transform, or null when the message refuses.
  static AP7_SPECTRUM* regrid(uint16_t message, AP7_SPECTRUM* spectrum, float x1, float x2, float spacing) {
    AP7_SPACINGPARM parameter{x1, x2, spacing};
    return ap_result_object<AP7_SPECTRUM>(send(message, spectrum, &parameter));
  }
  // Sends a shift by `dx`; for `AP7_MSG_SHIFT_X_AXIS` the source's own axis moves too, as checked
  // below.
  static AP7_SPECTRUM* shift(uint16_t message, AP7_SPECTRUM* spectrum, float dx) {
    AP7_SHIFTPARM parameter{dx};
    return ap_result_object<AP7_SPECTRUM>(send(message, spectrum, &parameter));
  }
  // True when the interpolation history flag is set; the tests expect it on regridded results and
  // not on their sources.
  static bool interpolated(AP7_SPECTRUM* spectrum) {
    return ap7b_TestHistoryFlag(reinterpret_cast<AP_OBJECT*>(spectrum), AP41_HISTORY_INTERPOLATED) != 0;
  }
  // n points over first..last holding y = a + b·x.
  static AP7_SPECTRUM* line(uint32_t n, float first_x, float last_x, float a, float b) {
    std::vector<float> y(n);
    // Spacing of the input grid, in double, with `n - 1` intervals, so `n` must be at least 2. For
    // example, 361 points over 400..4000 are spaced 10 apart.
    const double spacing = (double{last_x} - first_x) / (n - 1);
    for (uint32_t i = 0; i < n; ++i) y[i] = static_cast<float>(a + b * (first_x + i * spacing));
    return make_axis(first_x, last_x, y);
  }
};

struct AxisExtent {
  uint32_t points;
  float first_x;
  float last_x;
};

// Snapshot of the point count and the two ends of the axis as stored in the header.
AxisExtent axis_of(AP7_SPECTRUM* spectrum) {
  return {record(spectrum).points, record(spectrum).first_x, record(spectrum).last_x};
}

void expect_axis(AP7_SPECTRUM* spectrum, uint32_t points, float first_x, float last_x) {
  const AxisExtent axis = axis_of(spectrum);
  EXPECT_EQ(axis.points, points);
  EXPECT_FLOAT_EQ(axis.first_x, first_x);
  EXPECT_FLOAT_EQ(axis.last_x, last_x);
}

// A natural spline through a straight line is the line itself.
TEST_F(Regrid, OntoSpacingFourGives901Points) {
  // y = 2 + 0.01·x on 361 points 10 apart. At spacing 4, 400..4000 needs (4000 - 400)/4 + 1 = 901
  // points.
  AP7_SPECTRUM* spectrum = line(361, 400.0f, 4000.0f, 2.0f, 0.01f);
  // Both orders of the limits must give the same rising grid from 400 to 4000.
  for (const auto& [x1, x2] : {std::pair{400.0f, 4000.0f}, std::pair{4000.0f, 400.0f}}) {
    AP7_SPECTRUM* result = regrid(AP7_MSG_RANGE_TRANSFORM, spectrum, x1, x2, 4.0f);
    ASSERT_NE(result, nullptr);
    expect_axis(result, 901, 400.0f, 4000.0f);
    EXPECT_TRUE(interpolated(result));
    const std::vector<float> y = values(result);
    // Point i of the result lies at X 400 + 4i, so it must hold the line's value there.
    for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], 2.0f + 0.01f * (400.0f + 4.0f * i), 1e-4f) << i;
    destroy(result);
  }
  // The source keeps its grid and gets no interpolation flag.
  expect_axis(spectrum, 361, 400.0f, 4000.0f);
  EXPECT_FALSE(interpolated(spectrum));
  destroy(spectrum);
}

// Beyond the data the grid meets copies of the end values: three below the
// start (at -3, -2, -1) and one past the end (at 11). The new points on the
// old ones take their values.
TEST_F(Regrid, ContinuesTheDataWithTheirEndValues) {
  AP7_SPECTRUM* spectrum = line(11, 0.0f, 10.0f, 0.0f, 1.0f);
  // From -2.5 to 12 at spacing 0.5 gives (12 + 2.5)/0.5 + 1 = 30 points, with point i at X -2.5 +
  // 0.5i.
  AP7_SPECTRUM* result = regrid(AP7_MSG_RANGE_TRANSFORM, spectrum, -2.5f, 12.0f, 0.5f);
  ASSERT_NE(result, nullptr);
  expect_axis(result, 30, -2.5f, 12.0f);
  const std::vector<float> y = values(result);
  EXPECT_NEAR(y[1], 0.0f, 1e-5f);    // x = -2
  EXPECT_NEAR(y[15], 5.0f, 1e-5f);   // x = 5
  EXPECT_NEAR(y[27], 10.0f, 1e-5f);  // x = 11
  destroy(result);
  destroy(spectrum);
}

// A falling axis is sampled as the same data on a rising one.
TEST_F(Regrid, FallingAxisGivesARisingGrid) {
  // The data hold y = x, with the first stored point at X 10.
  AP7_SPECTRUM* spectrum = line(11, 10.0f, 0.0f, 0.0f, 1.0f);
  // 0..10 at 2.5 gives five points, and each must hold its own X as its value, whatever the
  // direction of the source.
  AP7_SPECTRUM* result = regrid(AP7_MSG_RANGE_TRANSFORM, spectrum, 0.0f, 10.0f, 2.5f);
  ASSERT_NE(result, nullptr);
  expect_axis(result, 5, 0.0f, 10.0f);
  expect_values(values(result), {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}, 1e-5f);
  expect_axis(spectrum, 11, 10.0f, 0.0f);
  destroy(result);
  destroy(spectrum);
}

// From the clipped start 3 the grid of spacing 2 stays inside the data (3,
// 5, 7, 9) and is continued with copies of its last value up to the nine
// points of 2.5 to 20.
TEST_F(Regrid, InsideTheDataContinuesWithTheLastValue) {
  AP7_SPECTRUM* spectrum = line(11, 0.0f, 10.0f, 0.0f, 1.0f);
  // The limits are given high first; the result still rises from 3.
  AP7_SPECTRUM* result = regrid(AP7_MSG_RANGE_TRANSFORM_INSIDE, spectrum, 20.0f, 2.5f, 2.0f);
  ASSERT_NE(result, nullptr);
  // Nine points at spacing 2 starting from 3 end at 3 + 8·2 = 19.
  expect_axis(result, 9, 3.0f, 19.0f);
  EXPECT_TRUE(interpolated(result));
  expect_values(values(result), {3, 5, 7, 9, 9, 9, 9, 9, 9}, 1e-5f);
  destroy(result);
  destroy(spectrum);
}

// A case that must be refused: the message, the source grid (points and ends) and the requested
// limits and spacing.
struct RegridRefusal {
  const char* name;
  uint16_t message;
  uint32_t points;
  float first_x;
  float last_x;
  float x1;
  float x2;
  float spacing;
};

class RegridRefused : public Regrid, public testing::WithParamInterface<RegridRefusal> {};

// A refusal must answer null, create no object and leave the source axis as it was.
TEST_P(RegridRefused, MakesNothing) {
  const RegridRefusal& c = GetParam();
  AP7_SPECTRUM* spectrum = make_ramp(c.points, c.first_x, c.last_x);
  const auto before = live_counts();
  EXPECT_EQ(regrid(c.message, spectrum, c.x1, c.x2, c.spacing), nullptr);
  EXPECT_EQ(live_counts(), before);
  expect_axis(spectrum, c.points, c.first_x, c.last_x);
  destroy(spectrum);
}

constexpr uint16_t kAround = AP7_MSG_RANGE_TRANSFORM;
constexpr uint16_t kInside = AP7_MSG_RANGE_TRANSFORM_INSIDE;

// Ten X units at spacing 1e-5 would need about a million points, which is refused. A source with
// both ends at 5 has no spacing to interpolate with, whether it holds 11 points or one. For the
// inside form, 2..3 is narrower than the spacing 2. Limits from 9.6 meet the data only at its last
// point, 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegridRefused,
    testing::Values(RegridRefusal{"ZeroSpacing", kAround, 11, 0.0f, 10.0f, 0.0f, 10.0f, 0.0f},
                    RegridRefusal{"NegativeSpacing", kAround, 11, 0.0f, 10.0f, 0.0f, 10.0f, -1.0f},
                    RegridRefusal{"SpacingNotANumber", kAround, 11, 0.0f, 10.0f, 0.0f, 10.0f, NAN},
                    RegridRefusal{"InfiniteSpacing", kAround, 11, 0.0f, 10.0f, 0.0f, 10.0f, INFINITY},
                    RegridRefusal{"LimitNotANumber", kAround, 11, 0.0f, 10.0f, NAN, 10.0f, 1.0f},
                    RegridRefusal{"RangeOutsideTheData", kAround, 11, 0.0f, 10.0f, 20.0f, 30.0f, 1.0f},
                    RegridRefusal{"TooManyPoints", kAround, 11, 0.0f, 10.0f, 0.0f, 10.0f, 1e-5f},
                    RegridRefusal{"ZeroDataSpacing", kAround, 11, 5.0f, 5.0f, 0.0f, 10.0f, 1.0f},
                    RegridRefusal{"OnePoint", kAround, 1, 5.0f, 5.0f, 0.0f, 10.0f, 1.0f},
                    RegridRefusal{"InsideZeroSpacing", kInside, 11, 0.0f, 10.0f, 0.0f, 10.0f, 0.0f},
                    RegridRefusal{"InsideSpacingNotANumber", kInside, 11, 0.0f, 10.0f, 0.0f, 10.0f, NAN},
                    RegridRefusal{"InsideRangeOutsideTheData", kInside, 11, 0.0f, 10.0f, -30.0f, -20.0f, 1.0f},
                    RegridRefusal{"InsideNarrowerThanASpacing", kInside, 11, 0.0f, 10.0f, 2.0f, 3.0f, 2.0f},
                    RegridRefusal{"InsideGridEndsAtItsStart", kInside, 11, 0.0f, 10.0f, 9.6f, 20.0f, 2.0f},
                    RegridRefusal{"InsideZeroDataSpacing", kInside, 11, 5.0f, 5.0f, 0.0f, 10.0f, 1.0f}),
    [](const testing::TestParamInfo<RegridRefusal>& info) { return info.param.name; });

// Shifted by two spacings, the old grid meets the moved points: the first
// three old points lie below the moved data and take its first value.
TEST_F(Regrid, ShiftMovesTheAxisAndSamplesTheOldGrid) {
  // y = x² at X 0..10, with `p44` set so that its move can be checked.
  AP7_SPECTRUM* spectrum = make_axis(0.0f, 10.0f, {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100});
  record(spectrum).p44 = 50.0f;
  AP7_SPECTRUM* result = shift(AP7_MSG_SHIFT_X_AXIS, spectrum, 2.0f);
  ASSERT_NE(result, nullptr);
  // The shift moves the source itself to 2..12 and `p44` from 50 to 52.
  expect_axis(spectrum, 11, 2.0f, 12.0f);
  const float laser_line = record(spectrum).p44;
  EXPECT_FLOAT_EQ(laser_line, 52.0f);
  expect_axis(result, 11, 0.0f, 10.0f);
  // Old grid point k now reads the moved data at k, which is the original value at k - 2; points 0
  // and 1 lie below the moved start and repeat its first value, 0.
  expect_values(values(result), {0, 0, 0, 1, 4, 9, 16, 25, 36, 49, 64}, 1e-4f);
  destroy(result);
  destroy(spectrum);
}

TEST_F(Regrid, ShiftOfAFallingAxisGivesARisingGrid) {
  AP7_SPECTRUM* spectrum = make_axis(10.0f, 0.0f, {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100});
  // The direct function form of the same shift.
  AP7_SPECTRUM* result = AP7_ShiftXAxis_SPECTRUM(spectrum, 2.0f);
  ASSERT_NE(result, nullptr);
  expect_axis(spectrum, 11, 12.0f, 2.0f);
  expect_axis(result, 11, 0.0f, 10.0f);
  // After the shift, stored point i lies at X 12 - i with value i², so grid point k ≥ 2 reads (12
  // - k)². For example, k = 3 gives 81; points 0 and 1 repeat the value at X 2, which is 100.
  expect_values(values(result), {100, 100, 100, 81, 64, 49, 36, 25, 16, 9, 4}, 1e-4f);
  destroy(result);
  destroy(spectrum);
}

// A shift that leaves the old range outside the data, or is no number,
// leaves the axis where it was.
TEST_F(Regrid, FailedShiftKeepsTheAxis) {
  AP7_SPECTRUM* spectrum = make_ramp(11, 0.0f, 10.0f);
  record(spectrum).p44 = 50.0f;
  const auto before = live_counts();
  // Each failing shift leaves the axis and `p44` as they were and creates nothing.
  for (float dx : {1e7f, NAN, INFINITY}) {
    EXPECT_EQ(shift(AP7_MSG_SHIFT_X_AXIS, spectrum, dx), nullptr);
    // The exact shift is sent NaN in place of 1e7, so it is checked here only with a shift that is
    // not a number or is infinite.
    EXPECT_EQ(shift(AP7_MSG_SHIFT_X_EXACT, spectrum, dx == 1e7f ? NAN : dx), nullptr);
  }
  EXPECT_EQ(live_counts(), before);
  expect_axis(spectrum, 11, 0.0f, 10.0f);
  const float laser_line = record(spectrum).p44;
  EXPECT_FLOAT_EQ(laser_line, 50.0f);
  destroy(spectrum);
}

struct ExactCase {
  const char* name;
  float spacing;
  float steps;  // dx in spacings
  // X units written into the header; the case with 32 expects `p44` to move against the shift.
  uint32_t x_units;
  // Starting `p44`; NaN stands for a laser line that is not set, and it must stay NaN.
  float laser_line;
  float moved;  // the axis moves by this
  float laser_moved;
};

class ExactShift : public Regrid, public testing::WithParamInterface<ExactCase> {};

TEST_P(ExactShift, MovesACopyByWholeSpacings) {
  const ExactCase& c = GetParam();
  // Eleven points spaced `c.spacing` apart from 0.
  const float last_x = 10.0f * c.spacing;
  AP7_SPECTRUM* spectrum = make_ramp(11, 0.0f, last_x);
  record(spectrum).x_units = c.x_units;
  record(spectrum).p44 = c.laser_line;
  AP7_SPECTRUM* result = shift(AP7_MSG_SHIFT_X_EXACT, spectrum, c.steps * c.spacing);
  ASSERT_NE(result, nullptr);
  expect_axis(result, 11, c.moved, last_x + c.moved);
  const float laser_line = record(result).p44;
  if (std::isnan(c.laser_line))
    EXPECT_TRUE(std::isnan(laser_line));
  else
    EXPECT_FLOAT_EQ(laser_line, c.laser_line + c.laser_moved);
  // The values are carried over unchanged; only the axis moves.
  EXPECT_EQ(values(result), values(spectrum));
  // The source keeps its axis; only the answered copy moves.
  expect_axis(spectrum, 11, 0.0f, last_x);
  destroy(result);
  destroy(spectrum);
}

// With spacing 2, 1.4 spacings move the axis by 2 and 1.6 spacings by 4. In the case with units
// 32, a move of 5 takes `p44` from 50 to 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactShift,
    testing::Values(ExactCase{"OnePointFourSpacingsMoveOne", 2.0f, 1.4f, 1, 50.0f, 2.0f, 2.0f},
                    ExactCase{"OnePointSixSpacingsMoveTwo", 2.0f, 1.6f, 1, 50.0f, 4.0f, 4.0f},
                    ExactCase{"MinusOnePointThreeMoveNone", 2.0f, -1.3f, 1, 50.0f, 0.0f, 0.0f},
                    ExactCase{"MinusTwoPointFourMoveMinusOne", 2.0f, -2.4f, 1, 50.0f, -2.0f, -2.0f},
                    ExactCase{"RamanLaserLineMovesAgainst", 1.0f, 5.0f, 32, 50.0f, 5.0f, -5.0f},
                    ExactCase{"LaserLineNotSetStays", 1.0f, 5.0f, 1, NAN, 5.0f, 0.0f}),
    [](const testing::TestParamInfo<ExactCase>& info) { return info.param.name; });

}  // namespace
