/*
 * Checks the X-axis arithmetic of a spectrum, both through the direct ap7b_ functions and through
 * messages sent to the spectrum object. It covers spacing, conversions between X, index, cell and
 * fractional index, snapping X ranges onto index ranges, the common range of two spectra, trimming
 * or padding the data to an X range, and marking grid points. Each test builds a spectrum with the
 * fixture's make, make_ramp or make_axis, and may edit its header through record. It then checks
 * the returned count and every value written back, and destroys the spectrum, expecting 1.
 * Comparisons are exact, so expected floats must round the same way as the code under test.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spectrum/spectrum_fixture.h"

namespace {

using namespace spectrumtest;

// Adds nothing to SpectrumTest; every axis suite below derives from it so they share one fixture.
class Axis : public SpectrumTest {};

// ---------------------------------------------------------------------------
// Spacing

struct AxisSpacingCase {
  // Only the header's point count and axis ends are set, so the spacing depends on these three
  // numbers alone.
  uint32_t points;
  float first_x;
  float last_x;
};

class Spacing : public Axis, public testing::WithParamInterface<AxisSpacingCase> {};

// Fewer than two points must give 1.0. Otherwise the spacing is (last - first) / (points - 1), and
// it is negative on a falling axis: {5, 8, 0} gives -8 / 4 = -2. The direct function and the
// message must agree with each other.
TEST_P(Spacing, IsTheIntervalOverThePointsLessOneOrOneBelowTwoPoints) {
  const AxisSpacingCase& c = GetParam();
  // The axis ends are written into the record after make, so neither the data nor make's own axis
  // affects the result.
  AP7_SPECTRUM* spectrum = make(c.points);
  record(spectrum).first_x = c.first_x;
  record(spectrum).last_x = c.last_x;
  // The expectation is computed in double and rounded to float once. The exact EXPECT_EQ then also
  // holds for awkward ratios such as -3600 / 1867.
  const float expected = c.points < 2 ? 1.0f
                                      : static_cast<float>((double{c.last_x} - double{c.first_x}) /
                                                           static_cast<double>(c.points - 1));
  EXPECT_EQ(ap7b_GetXSpacing(spectrum), expected);
  float out = 0.0f;
  // The message answers 1 and delivers the spacing through the float pointer, not through its
  // return value.
  EXPECT_EQ(send(AP7_MSG_GET_SPACING, spectrum, &out), 1u);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// Covers rising, falling and fractional spacings, a long axis, and the one-point and zero-point
// cases that fall back to 1.0.
INSTANTIATE_TEST_SUITE_P(Axes, Spacing,
                         testing::Values(AxisSpacingCase{5, 0.0f, 8.0f}, AxisSpacingCase{5, 8.0f, 0.0f},
                                         AxisSpacingCase{4, 0.0f, 1.0f}, AxisSpacingCase{1868, 4000.0f, 400.0f},
                                         AxisSpacingCase{1, 5.0f, 9.0f}, AxisSpacingCase{0, 5.0f, 9.0f}));

// An object that is not a spectrum still gets spacing 1.0. The out form also returns 1 for it, and
// a null spectrum gives 1.0 from the plain form.
TEST_F(Axis, SpacingOfWhatIsNoSpectrumIsOne) {
  AP4_ARRAY* array = arraytest::make(1, 3);
  float out = 0.0f;
  EXPECT_EQ(ap7b_GetXSpacingOut(array, &out), 1u);
  EXPECT_EQ(out, 1.0f);
  EXPECT_EQ(ap7b_GetXSpacing(nullptr), 1.0f);
  EXPECT_EQ(arraytest::destroy(array), 1u);
}

// ---------------------------------------------------------------------------
// Single conversions

struct IndexCase {
  // Expected nearest index, written even when it lies outside.
  float x;
  int32_t index;
  // 1 when the index falls on a point of the axis, 0 otherwise; this is also the message's return
  // value.
  uint32_t inside;
};

class XToIndex : public Axis, public testing::WithParamInterface<IndexCase> {};

// Five points at X 0, 2, 4, 6, 8.
TEST_P(XToIndex, GivesTheNearestIndexAndWhetherItLiesInside) {
  // Both outputs start at values no case expects (99 and {7, 7}), so each check proves the message
  // wrote them.
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 8.0f);
  int32_t index = 99;
  AP7_XTOINDEXPARM parameter{GetParam().x, &index};
  EXPECT_EQ(send(AP7_MSG_X_TO_INDEX, spectrum, &parameter), GetParam().inside);
  EXPECT_EQ(index, GetParam().index);
  AP4_CELL cell{7, 7};
  AP7_XTOCELLPARM as_cell{GetParam().x, &cell};
  EXPECT_EQ(send(AP7_MSG_X_TO_CELL, spectrum, &as_cell), GetParam().inside);
  // The cell form always reports row 0, with the index as its column.
  EXPECT_EQ(cell.row, 0);
  EXPECT_EQ(cell.column, GetParam().index);
  EXPECT_EQ(destroy(spectrum), 1u);
}

INSTANTIATE_TEST_SUITE_P(Positions, XToIndex,
                         testing::Values(IndexCase{4.0f, 2, 1}, IndexCase{4.9f, 2, 1},
                                         // Halfway the higher index wins.
                                         IndexCase{3.0f, 2, 1}, IndexCase{5.0f, 3, 1}, IndexCase{-1.0f, 0, 1},
                                         IndexCase{-2.0f, -1, 0}, IndexCase{9.2f, 5, 0}, IndexCase{8.0f, 4, 1}));

// With first and last X both 10, the one-point spacing of 1 applies. X 12.4 is 2.4 from the point,
// giving index 2 outside; X 10.4 gives 0.4, so index 0 inside.
TEST_F(Axis, OnePointHasSpacingOneAndIndexesByTheOffsetFromItsX) {
  AP7_SPECTRUM* spectrum = make_axis(10.0f, 10.0f, {1});
  int32_t index = 0;
  EXPECT_EQ(ap7b_XToIndex(spectrum, 12.4f, &index), 0u);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(ap7b_XToIndex(spectrum, 10.4f, &index), 1u);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// A NaN X must neither write an index nor produce a range; the range call reports 0 and marks the
// last cell as column -1.
TEST_F(Axis, AnXThatIsNotANumberGivesNoIndexAndNoRange) {
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 8.0f);
  const float nan = AP1_GetNaNSG_MATH();
  int32_t index = 99;
  EXPECT_EQ(ap7b_XToIndex(spectrum, nan, &index), 0u);
  EXPECT_EQ(index, 99);
  float x1 = nan;
  float x2 = 4.0f;
  AP4_CELL first{9, 9};
  AP4_CELL last{9, 9};
  EXPECT_EQ(ap7b_XRangeToIndexRange(spectrum, &x1, &x2, &first, &last), 0);
  EXPECT_EQ(last.column, -1);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// Three points with equal ends give spacing 0, which cannot be divided by. Both calls return 0 and
// the index keeps 99.
TEST_F(Axis, ZeroSpacingGivesNoIndexAndNoRange) {
  AP7_SPECTRUM* spectrum = make_axis(5.0f, 5.0f, {1, 2, 3});
  int32_t index = 99;
  EXPECT_EQ(ap7b_XToIndex(spectrum, 5.0f, &index), 0u);
  EXPECT_EQ(index, 99);
  float x1 = 4.0f;
  float x2 = 6.0f;
  AP4_CELL first{};
  AP4_CELL last{};
  EXPECT_EQ(ap7b_XRangeToIndexRange(spectrum, &x1, &x2, &first, &last), 0);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// X is first + index · spacing: 3 gives 6, 5 gives 10 and -1 gives -2. The return is 1 only for
// indexes 0 to 4, but X is written every time.
TEST_F(Axis, IndexToXIsWrittenEvenOutside) {
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 8.0f);
  float x = 0.0f;
  AP7_INDEXTOXPARM parameter{3, &x};
  EXPECT_EQ(send(AP7_MSG_INDEX_TO_X, spectrum, &parameter), 1u);
  EXPECT_EQ(x, 6.0f);
  parameter.index = 5;
  EXPECT_EQ(send(AP7_MSG_INDEX_TO_X, spectrum, &parameter), 0u);
  EXPECT_EQ(x, 10.0f);
  parameter.index = -1;
  EXPECT_EQ(send(AP7_MSG_INDEX_TO_X, spectrum, &parameter), 0u);
  EXPECT_EQ(x, -2.0f);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// Column 2 gives X 4. Any row other than 0 is refused with 0.
TEST_F(Axis, CellToXTakesRowZeroOnly) {
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 8.0f);
  float x = 0.0f;
  AP7_CELLTOXPARM parameter{0, 2, &x};
  EXPECT_EQ(send(AP7_MSG_CELL_TO_X, spectrum, &parameter), 1u);
  EXPECT_EQ(x, 4.0f);
  parameter.row = 1;
  EXPECT_EQ(send(AP7_MSG_CELL_TO_X, spectrum, &parameter), 0u);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// Fractional index times spacing 2: 1.5 gives 3, and 4.0, exactly the last point, is still inside.
// 4.5 gives 9 and returns 0, though X is still written.
TEST_F(Axis, FractionalIndexesLieInsideUpToTheLastPoint) {
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 8.0f);
  float x = 0.0f;
  EXPECT_EQ(ap7b_FracIndexToX(spectrum, 1.5f, &x), 1u);
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(ap7b_FracIndexToX(spectrum, 4.0f, &x), 1u);
  EXPECT_EQ(x, 8.0f);
  EXPECT_EQ(ap7b_FracIndexToX(spectrum, 4.5f, &x), 0u);
  EXPECT_EQ(x, 9.0f);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// The reply is the point count, 5, and the limits come back in stored order, so a falling axis
// gives 4000 then 400. A null second pointer makes the message return 0.
TEST_F(Axis, XRangeGivesTheLimitsAndThePointCount) {
  AP7_SPECTRUM* spectrum = make_ramp(5, 4000.0f, 400.0f);
  float first = 0.0f;
  float last = 0.0f;
  AP7_LIMITSPARM parameter{&first, &last};
  EXPECT_EQ(send(AP7_MSG_GET_X_RANGE, spectrum, &parameter), 5u);
  EXPECT_EQ(first, 4000.0f);
  EXPECT_EQ(last, 400.0f);
  parameter.x2 = nullptr;
  EXPECT_EQ(send(AP7_MSG_GET_X_RANGE, spectrum, &parameter), 0u);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// ---------------------------------------------------------------------------
// X ranges to index ranges (241)

struct IndexRangeCase {
  // Used as the suffix of each test's name.
  const char* name;
  float x1;
  float x2;
  // Return value of the message: the number of grid points between the snapped limits, or 0 when
  // the range misses the axis.
  int32_t count;
  // The limits as written back after clipping and snapping onto grid X values.
  float out1;
  float out2;
  AP4_CELL first;
  AP4_CELL last;
};

class IndexRange : public Axis, public testing::WithParamInterface<IndexRangeCase> {};

// Eleven points at X 0, 2, ..., 20.
TEST_P(IndexRange, ClipsAndSnapsTheLimitsToTheGrid) {
  const IndexRangeCase& c = GetParam();
  // Spacing 2 over indexes 0 to 10.
  AP7_SPECTRUM* spectrum = make_ramp(11, 0.0f, 20.0f);
  float x1 = c.x1;
  float x2 = c.x2;
  // The cells start at 9 so cases that expect {0, 0} and {-1, -1} prove the message wrote them.
  AP4_CELL first{9, 9};
  AP4_CELL last{9, 9};
  AP7_INDEXRANGEPARM parameter{&x1, &x2, &first, &last};
  EXPECT_EQ(static_cast<int32_t>(send(AP7_MSG_X_RANGE_TO_INDEX_RANGE, spectrum, &parameter)), c.count);
  EXPECT_EQ(x1, c.out1);
  EXPECT_EQ(x2, c.out2);
  EXPECT_EQ(first.row, c.first.row);
  EXPECT_EQ(first.column, c.first.column);
  EXPECT_EQ(last.row, c.last.row);
  EXPECT_EQ(last.column, c.last.column);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// Indexes round to nearest with ties upward, then clip to 0..10. In "inside", 3.1 / 2 = 1.55 gives
// 2 (X 4) and 7.2 / 2 = 3.6 gives 4 (X 8), so 3 points. Reversed limits give the same result. In
// "over_the_end", 15 gives 7.5, so 8 (X 16), and 100 clips to 10 (X 20). A range wholly outside
// returns 0, leaves the limits as given and sets the cells to {0, 0} and {-1, -1}.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IndexRange,
    testing::Values(
        IndexRangeCase{"whole", AP_NOT_GIVEN, AP_NOT_GIVEN, 11, 0.0f, 20.0f, {0, 0}, {0, 10}},
        IndexRangeCase{"inside", 3.1f, 7.2f, 3, 4.0f, 8.0f, {0, 2}, {0, 4}},
        IndexRangeCase{"reversed", 7.2f, 3.1f, 3, 4.0f, 8.0f, {0, 2}, {0, 4}},
        // One open end is a very low X: the range runs to the low end.
        IndexRangeCase{"open_first", AP_NOT_GIVEN, 5.0f, 4, 0.0f, 6.0f, {0, 0}, {0, 3}},
        IndexRangeCase{"open_second", 5.0f, AP_NOT_GIVEN, 4, 0.0f, 6.0f, {0, 0}, {0, 3}},
        IndexRangeCase{"over_the_end", 15.0f, 100.0f, 3, 16.0f, 20.0f, {0, 8}, {0, 10}},
        IndexRangeCase{"below", -10.0f, -4.0f, 0, -10.0f, -4.0f, {0, 0}, {-1, -1}},
        IndexRangeCase{"above", 30.0f, 40.0f, 0, 30.0f, 40.0f, {0, 0}, {-1, -1}},
        // Beyond the 32-bit indexes an end stays on its own side.
        IndexRangeCase{"far_over_the_end", 15.0f, 1e30f, 3, 16.0f, 20.0f, {0, 8}, {0, 10}},
        IndexRangeCase{"far_above", 30.0f, 1e30f, 0, 30.0f, 1e30f, {0, 0}, {-1, -1}},
        IndexRangeCase{"far_around", -1e30f, 1e30f, 11, 0.0f, 20.0f, {0, 0}, {0, 10}}),
    [](const testing::TestParamInfo<IndexRangeCase>& info) { return std::string(info.param.name); });

// An array cast to a spectrum is refused with 0, and both cells keep their 9s.
TEST_F(Axis, IndexRangeRefusesWhatIsNoSpectrumAndLeavesTheCells) {
  AP4_ARRAY* array = arraytest::make(1, 3);
  float x1 = AP_NOT_GIVEN;
  float x2 = AP_NOT_GIVEN;
  AP4_CELL first{9, 9};
  AP4_CELL last{9, 9};
  EXPECT_EQ(ap7b_XRangeToIndexRange(reinterpret_cast<AP7_SPECTRUM*>(array), &x1, &x2, &first, &last), 0);
  EXPECT_EQ(first.column, 9);
  EXPECT_EQ(last.column, 9);
  EXPECT_EQ(arraytest::destroy(array), 1u);
}

// ---------------------------------------------------------------------------
// Common range of two spectra (181)

struct CommonRange {
  // Collects the message's return value and everything it writes for both spectra.
  int32_t count;
  float x1;
  float x2;
  AP4_CELL first;
  AP4_CELL last;
  AP4_CELL other_first;
  AP4_CELL other_last;
};

// The parameter block points into r, so the message writes the adjusted limits and the cells of a
// and of the other spectrum b straight into the returned struct. x1 and x2 go in as the requested
// limits.
CommonRange common_range(AP7_SPECTRUM* a, AP7_SPECTRUM* b, float x1, float x2) {
  CommonRange r{0, x1, x2, {}, {}, {}, {}};
  AP7_COMMONRANGEPARM parameter{&r.x1, &r.x2, &r.first, &r.last, b, &r.other_first, &r.other_last};
  r.count = static_cast<int32_t>(send(AP7_MSG_COMMON_INDEX_RANGE, a, &parameter));
  return r;
}

// a covers 0..20 and b covers 10..20, both with spacing 2. The overlap 10..20 is columns 5 to 10
// in a and 0 to 5 in b, 6 points in each.
TEST_F(Axis, CommonRangeOfTwoOverlappingSpectraHasEqualLengthsInBoth) {
  AP7_SPECTRUM* a = make_ramp(11, 0.0f, 20.0f);
  AP7_SPECTRUM* b = make_ramp(6, 10.0f, 20.0f);
  const CommonRange r = common_range(a, b, AP_NOT_GIVEN, AP_NOT_GIVEN);
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.x1, 10.0f);
  EXPECT_EQ(r.x2, 20.0f);
  EXPECT_EQ(r.first.column, 5);
  EXPECT_EQ(r.last.column, 10);
  EXPECT_EQ(r.other_first.column, 0);
  EXPECT_EQ(r.other_last.column, 5);
  EXPECT_EQ(destroy(a), 1u);
  EXPECT_EQ(destroy(b), 1u);
}

// b's spacing is 20.5 / 10 = 2.05, 2.5 % above a's 2, so no common range is given and both limits
// are set to 0.
TEST_F(Axis, CommonRangeOfSpacingsMoreThanOnePercentApartIsEmptyWithLimitsZero) {
  AP7_SPECTRUM* a = make_ramp(11, 0.0f, 20.0f);
  AP7_SPECTRUM* b = make_ramp(11, 0.0f, 20.5f);
  const CommonRange r = common_range(a, b, AP_NOT_GIVEN, AP_NOT_GIVEN);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.x1, 0.0f);
  EXPECT_EQ(r.x2, 0.0f);
  EXPECT_EQ(destroy(a), 1u);
  EXPECT_EQ(destroy(b), 1u);
}

// The axes 0..8 and 100..108 do not overlap, so the count is 0 with open limits and with the
// limits 2..6 inside a.
TEST_F(Axis, CommonRangeOfSpectraThatDoNotMeetIsEmpty) {
  AP7_SPECTRUM* a = make_ramp(5, 0.0f, 8.0f);
  AP7_SPECTRUM* b = make_ramp(5, 100.0f, 108.0f);
  EXPECT_EQ(common_range(a, b, AP_NOT_GIVEN, AP_NOT_GIVEN).count, 0);
  EXPECT_EQ(common_range(a, b, 2.0f, 6.0f).count, 0);
  EXPECT_EQ(destroy(a), 1u);
  EXPECT_EQ(destroy(b), 1u);
}

// ---------------------------------------------------------------------------
// Fitting the data to an X range (175, 219, 227, 280)

struct FitCase {
  const char* name;
  // Chooses which fitting operation the case runs: clamp, clamp to nearest, extend or pad.
  uint16_t message;
  float x1;
  float x2;
  // Both the message's return value and the point count left in the record.
  uint32_t points;
  // The limits as written back to the caller, which can differ from the new axis ends.
  float out1;
  float out2;
  float first_x;
  float last_x;
  // Expected data after the fit; kNaN marks points that must be NaN.
  std::vector<float> y;
};

class FitToRange : public Axis, public testing::WithParamInterface<FitCase> {};

// Five points 1..5 at X 0, 2, 4, 6, 8.
TEST_P(FitToRange, TrimsOrPadsEachEndOntoTheGrid) {
  const FitCase& c = GetParam();
  // Spacing 2, with values 1 to 5 at indexes 0 to 4.
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 8.0f);
  float x1 = c.x1;
  float x2 = c.x2;
  AP7_LIMITSPARM parameter{&x1, &x2};
  // Each check covers the whole result: the new count, the limits written back, the stored axis
  // ends and every value.
  EXPECT_EQ(send(c.message, spectrum, &parameter), c.points);
  EXPECT_EQ(packed(record(spectrum).points), c.points);
  EXPECT_EQ(x1, c.out1);
  EXPECT_EQ(x2, c.out2);
  EXPECT_EQ(packed(record(spectrum).first_x), c.first_x);
  EXPECT_EQ(packed(record(spectrum).last_x), c.last_x);
  expect_exact_values(values(spectrum), c.y);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// In "nearest_trims", 2.9 / 2 = 1.45 rounds to index 1 (X 2) and 6.1 / 2 = 3.05 to index 3 (X 6),
// keeping values 2, 3 and 4. Equal limits, or one open end, leave clamping with nothing to do: it
// returns 5 and keeps the axis. Extend, however, cuts equal limits 4, 4 to the single point at
// index 2, whose value is 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitToRange,
    testing::Values(
        // Beyond both ends: the grid point below -3 is -4, the one above 11 is 12.
        FitCase{"clamp_pads_zeros", AP7_MSG_CLAMP_X_RANGE, -3.0f, 11.0f, 9, -4.0f, 12.0f, -4.0f, 12.0f, {0, 0, 1, 2, 3, 4, 5, 0, 0}},
        // 6.1 lies more than the tolerance beyond 6: the end steps out to 8.
        FitCase{"clamp_trims", AP7_MSG_CLAMP_X_RANGE, 2.9f, 6.1f, 4, 2.0f, 8.0f, 2.0f, 8.0f, {2, 3, 4, 5}},
        FitCase{"clamp_within_tolerance", AP7_MSG_CLAMP_X_RANGE, 1.999998f, 8.0f, 4, 2.0f, 8.0f, 2.0f, 8.0f, {2, 3, 4, 5}},
        FitCase{"clamp_beyond_tolerance", AP7_MSG_CLAMP_X_RANGE, 1.999990f, 8.0f, 5, 0.0f, 8.0f, 0.0f, 8.0f, {1, 2, 3, 4, 5}},
        FitCase{"clamp_equal_limits", AP7_MSG_CLAMP_X_RANGE, 4.0f, 4.0f, 5, 4.0f, 4.0f, 0.0f, 8.0f, {1, 2, 3, 4, 5}},
        FitCase{"clamp_open_end", AP7_MSG_CLAMP_X_RANGE, AP_NOT_GIVEN, 4.0f, 5, AP_NOT_GIVEN, 4.0f, 0.0f, 8.0f, {1, 2, 3, 4, 5}},
        // Nearest grid points (a tie takes the higher index), new points missing.
        FitCase{"extend_fills_missing", AP7_MSG_EXTEND_TO_X_RANGE, -3.0f, 11.0f, 8, -2.0f, 12.0f, -2.0f, 12.0f,
                {kNaN, 1, 2, 3, 4, 5, kNaN, kNaN}},
        FitCase{"extend_equal_limits", AP7_MSG_EXTEND_TO_X_RANGE, 4.0f, 4.0f, 1, 4.0f, 4.0f, 4.0f, 4.0f, {3}},
        FitCase{"nearest_pads_zeros", AP7_MSG_CLAMP_X_RANGE_NEAREST, -3.0f, 11.0f, 8, -2.0f, 12.0f, -2.0f, 12.0f,
                {0, 1, 2, 3, 4, 5, 0, 0}},
        FitCase{"nearest_trims", AP7_MSG_CLAMP_X_RANGE_NEAREST, 2.9f, 6.1f, 3, 2.0f, 6.0f, 2.0f, 6.0f, {2, 3, 4}},
        // Four points beyond the grid points nearest 2 and 6.
        FitCase{"pad_reaches_four_beyond", AP7_MSG_PAD_TO_X_RANGE, 2.0f, 6.0f, 11, -6.0f, 14.0f, -6.0f, 14.0f,
                {kNaN, kNaN, kNaN, 1, 2, 3, 4, 5, kNaN, kNaN, kNaN}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The same operations on a falling axis. The limit at the first point comes back first, so x1
// holds the high X.
class FitToFallingRange : public Axis, public testing::WithParamInterface<FitCase> {};

// Five points 1..5 at X 8, 6, 4, 2, 0: each end is cut or padded as on the
// rising axis, the start taking the high limit.
TEST_P(FitToFallingRange, TrimsOrPadsTheEndThatHoldsEachLimit) {
  const FitCase& c = GetParam();
  // Values 1 to 5 lie at X 8, 6, 4, 2, 0, so index i has X 8 - 2i.
  AP7_SPECTRUM* spectrum = make_ramp(5, 8.0f, 0.0f);
  float x1 = c.x1;
  float x2 = c.x2;
  AP7_LIMITSPARM parameter{&x1, &x2};
  EXPECT_EQ(send(c.message, spectrum, &parameter), c.points);
  EXPECT_EQ(x1, c.out1);
  EXPECT_EQ(x2, c.out2);
  EXPECT_EQ(packed(record(spectrum).first_x), c.first_x);
  EXPECT_EQ(packed(record(spectrum).last_x), c.last_x);
  expect_exact_values(values(spectrum), c.y);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// On this axis the upward tie goes to the lower X. In "extend_fills_missing", 11 lies at index
// -1.5, which rounds to -1 (X 10), and -3 lies at index 5.5, which rounds to 6 (X -4). That gives
// 8 points with one NaN before the data and two after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitToFallingRange,
    testing::Values(
        FitCase{"clamp_pads_zeros", AP7_MSG_CLAMP_X_RANGE, -3.0f, 11.0f, 9, 12.0f, -4.0f, 12.0f, -4.0f, {0, 0, 1, 2, 3, 4, 5, 0, 0}},
        FitCase{"clamp_trims", AP7_MSG_CLAMP_X_RANGE, 2.9f, 6.1f, 4, 8.0f, 2.0f, 8.0f, 2.0f, {1, 2, 3, 4}},
        FitCase{"extend_fills_missing", AP7_MSG_EXTEND_TO_X_RANGE, -3.0f, 11.0f, 8, 10.0f, -4.0f, 10.0f, -4.0f,
                {kNaN, 1, 2, 3, 4, 5, kNaN, kNaN}},
        FitCase{"nearest_trims", AP7_MSG_CLAMP_X_RANGE_NEAREST, 2.9f, 6.1f, 3, 6.0f, 2.0f, 6.0f, 2.0f, {2, 3, 4}},
        FitCase{"pad_reaches_four_beyond", AP7_MSG_PAD_TO_X_RANGE, 2.0f, 6.0f, 11, 14.0f, -6.0f, 14.0f, -6.0f,
                {kNaN, kNaN, kNaN, 1, 2, 3, 4, 5, kNaN, kNaN, kNaN}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// Four points beyond 10 and 20 would be X 2 and 28, both inside 0..40. Padding only grows an axis,
// so all 21 points and the ends 0 and 40 stay.
TEST_F(Axis, PaddingNeverTrims) {
  AP7_SPECTRUM* spectrum = make_ramp(21, 0.0f, 40.0f);
  float x1 = 10.0f;
  float x2 = 20.0f;
  EXPECT_EQ(ap7b_PadToXRange(spectrum, &x1, &x2), 21u);
  EXPECT_EQ(packed(record(spectrum).first_x), 0.0f);
  EXPECT_EQ(packed(record(spectrum).last_x), 40.0f);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// A single point has no spacing to clamp with: the call returns 0 and the data keeps its one
// point.
TEST_F(Axis, ClampOfFewerThanTwoPointsFails) {
  AP7_SPECTRUM* spectrum = make_axis(3.0f, 3.0f, {1});
  float x1 = 0.0f;
  float x2 = 8.0f;
  EXPECT_EQ(ap7b_ClampXRange(spectrum, &x1, &x2), 0u);
  EXPECT_EQ(packed(record(spectrum).points), 1u);
  EXPECT_EQ(destroy(spectrum), 1u);
}

TEST_F(Axis, NearestClampTestsThePointsLeftBeforeTheHighEnd) {
  // X 0, 2 and 4; the high limit 10 lies beyond the last point.
  AP7_SPECTRUM* spectrum = make_ramp(3, 0.0f, 4.0f);
  float x1 = 4.0f;
  float x2 = 10.0f;
  // The low end leaves one point; the trim made so far stays.
  EXPECT_EQ(ap7b_ClampXRangeNearest(spectrum, &x1, &x2), 0u);
  EXPECT_EQ(packed(record(spectrum).points), 1u);
  EXPECT_EQ(packed(record(spectrum).first_x), 4.0f);
  EXPECT_EQ(values(spectrum), (std::vector<float>{3}));
  EXPECT_EQ(destroy(spectrum), 1u);
}

// X -2 adds one zero point before the data, giving 6 points. The peak settings must come back
// unchanged, as for any other spectrum.
TEST_F(Axis, ClampOfAnInterferogramMovesItsAxisAsAnyOther) {
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 8.0f);
  record(spectrum).y_units = AP41_YUNITS_INTERFEROGRAM;
  record(spectrum).p30 = 50.0f;
  record(spectrum).FinalPeakPos = 2;
  float x1 = -2.0f;
  float x2 = 8.0f;
  EXPECT_EQ(ap7b_ClampXRange(spectrum, &x1, &x2), 6u);
  // The insertion moves the interferogram's last X, value and peak; the
  // correction after a change at the start takes all of them back by the
  // spacing and the first X with them.
  EXPECT_EQ(packed(record(spectrum).first_x), -2.0f);
  EXPECT_EQ(packed(record(spectrum).last_x), 8.0f);
  EXPECT_EQ(packed(record(spectrum).p30), 50.0f);
  EXPECT_EQ(packed(record(spectrum).FinalPeakPos), 2u);
  EXPECT_EQ(values(spectrum), (std::vector<float>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(destroy(spectrum), 1u);
}

// ---------------------------------------------------------------------------
// Marking grid points inside an interval (229)

struct GridCase {
  const char* name;
  // The interval to place the grid over; its ends are the first and last grid X, in either order.
  double x1;
  double x2;
  // Number of grid points, and so the number of mask entries.
  uint32_t count;
  // Points strictly between low and high are marked.
  float low;
  float high;
  // Expected return: 1 when the grid was placed, 0 when it was refused and the mask left alone.
  uint32_t result;
  std::vector<uint8_t> mask;
};

class MarkGrid : public Axis, public testing::WithParamInterface<GridCase> {};

// Eleven points at X 0, 1, ..., 10; the mask starts as sevens.
TEST_P(MarkGrid, MarksThePointsStrictlyBetweenLowAndHigh) {
  const GridCase& c = GetParam();
  // X 0 to 10 with spacing 1.
  AP7_SPECTRUM* spectrum = make_ramp(11, 0.0f, 10.0f);
  // The mask starts filled with 7, so entries left alone stay 7 and marked entries must become 2.
  std::vector<uint8_t> mask(c.mask.size(), 7);
  AP7_GRIDPARM parameter{c.x1, c.x2, mask.data(), c.count, c.low, c.high};
  EXPECT_EQ(send(AP7_MSG_MARK_GRID_INTERVAL, spectrum, &parameter), c.result);
  EXPECT_EQ(mask, c.mask);
  EXPECT_EQ(destroy(spectrum), 1u);
}

// In "inside" the grid 2, 3, 4, 5, 6 has 3, 4 and 5 strictly between 2.5 and 5.5, and reversed
// ends give the same. A one-point grid is refused. In "fine_within" the half width is about 0.513,
// and -0.4 lies within it of the first X 0. In "fine_beyond", -0.6 does not, so the mask stays all
// 7s.
INSTANTIATE_TEST_SUITE_P(
    Grids, MarkGrid,
    testing::Values(GridCase{"inside", 2.0, 6.0, 5, 2.5f, 5.5f, 1, {7, 2, 2, 2, 7}},
                    GridCase{"reversed", 6.0, 2.0, 5, 2.5f, 5.5f, 1, {7, 2, 2, 2, 7}},
                    GridCase{"one_point", 2.0, 6.0, 1, 0.0f, 10.0f, 0, {7}},
                    // The grid step 3.5 gives a half width 1.75: 10 + 1.75 does not reach 12.
                    GridCase{"past_the_end", 5.0, 12.0, 3, 0.0f, 20.0f, 0, {7, 7, 7}},
                    // A step finer than the spacing 1: the half width is 1 / 1.95.
                    GridCase{"fine_within", -0.4, 0.6, 3, -1.0f, 1.0f, 1, {2, 2, 2}},
                    GridCase{"fine_beyond", -0.6, 0.4, 3, -1.0f, 1.0f, 0, {7, 7, 7}}),
    [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

}  // namespace
