// Derivatives and smoothing against scipy's Savitzky-Golay filter (the
// fixture and the script that made it sit beside this file), the tabulated
// coefficients against scipy's, the determinant against cofactor expansion,
// and the function application and resampling entries.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "array/array.h"
#include "array/array_fixture.h"
#include "array/smoothing_reference_values.h"
#include "chemometrics/chemometrics.h"

namespace {

using namespace arraytest;
namespace ref = smoothing_reference;

// Fixture helpers that build arrays from given values and send the derivative, smoothing and
// determinant messages; each refusal comes back as a null array, which the tests check for.
class ArrayDerivatives : public ArrayTest {
 protected:
  // Values are copied in row-major order from the front of data, so the caller passes exactly rows
  // × columns of them.
  static AP4_ARRAY* of(uint32_t rows, uint32_t columns, const std::vector<float>& data) {
    AP4_ARRAY* array = make(rows, columns);
    std::copy(data.begin(), data.end(), ap4a_GetDataAddress(array));
    return array;
  }
  // Row r is the reference signal lifted by 10·r, so with two rows the second differs from the
  // first only by a constant.
  static AP4_ARRAY* reference_row(uint32_t rows = 1) {
    std::vector<float> data;
    for (uint32_t r = 0; r < rows; ++r)
      for (double v : ref::signal) data.push_back(static_cast<float>(v + 10.0 * r));
    return of(rows, ref::points, data);
  }
  // The range picks the columns to differentiate and h is the spacing that the differences are
  // divided by.
  static AP4_ARRAY* derivative(uint16_t message, AP4_ARRAY* array, AP4_RANGE range, float h) {
    AP4_DERIVATIVEPARM parameter{range, h};
    return ap_result_object<AP4_ARRAY>(send(message, array, &parameter));
  }
  static AP4_ARRAY* smooth(AP4_ARRAY* array, AP4_RANGE range, int32_t window) {
    AP4_SMOOTHPARM parameter{range, window};
    return ap_result_object<AP4_ARRAY>(send(AP4_MSG_SG_SMOOTH, array, &parameter));
  }
  // The reply's integer is the determinant cut toward zero, as the truncation test below checks.
  static int32_t determinant_message(AP4_ARRAY* array) {
    return static_cast<int32_t>(send(AP4_MSG_DETERMINANT, array));
  }
};

TEST_F(ArrayDerivatives, FirstDerivativeRepeatsItsInnerNeighboursAtTheEdges) {
  AP4_ARRAY* squares = of(1, 5, {0, 1, 4, 9, 16});
  AP4_ARRAY* d = derivative(AP4_MSG_DERIVATIVE, squares, kWhole, 1.0f);
  ASSERT_NE(d, nullptr);
  // With h = 1 the central differences are (4 − 0)/2 = 2, (9 − 1)/2 = 4 and (16 − 4)/2 = 6, and
  // each end copies its neighbour: 2, 2, 4, 6, 6.
  EXPECT_EQ(values(d), (std::vector<float>{2, 2, 4, 6, 6}));
  // Inside the row the range's own ends have neighbours to difference with.
  AP4_ARRAY* inner = derivative(AP4_MSG_DERIVATIVE, squares, AP4_RANGE{{0, 1}, {0, 2}}, 0.5f);
  ASSERT_NE(inner, nullptr);
  // With h = 0.5 the divisor is 2h = 1, so column 1 gives 4 − 0 = 4 and column 2 gives 9 − 1 = 8.
  EXPECT_EQ(values(inner), (std::vector<float>{4, 8}));
  for (AP4_ARRAY* x : {squares, d, inner}) destroy(x);
}

TEST_F(ArrayDerivatives, DerivativesMatchCentralDifferencesOfTheReferenceSignal) {
  AP4_ARRAY* row = reference_row();
  AP4_ARRAY* first = derivative(AP4_MSG_DERIVATIVE, row, kWhole, ref::spacing);
  AP4_ARRAY* second = derivative(AP4_MSG_SECOND_DERIVATIVE, row, kWhole, ref::spacing);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::vector<float> d1 = values(first);
  const std::vector<float> d2 = values(second);
  ASSERT_EQ(d1.size(), ref::points);
  ASSERT_EQ(d2.size(), ref::points);
  // The first derivative is checked from the second point to the one before last, and the second
  // derivative two points in from each end; the end values are checked separately below.
  for (uint32_t i = 1; i + 1 < ref::points; ++i) EXPECT_NEAR(d1[i], ref::first_derivative[i], 1e-5) << i;
  for (uint32_t i = 2; i + 2 < ref::points; ++i) EXPECT_NEAR(d2[i], ref::second_derivative[i], 1e-4) << i;
  const uint32_t last = ref::points - 1;
  // At both ends each derivative repeats its nearest inner value.
  EXPECT_EQ(d1[0], d1[1]);
  EXPECT_EQ(d1[last], d1[last - 1]);
  EXPECT_EQ(d2[0], d2[1]);
  EXPECT_EQ(d2[last], d2[last - 1]);
  for (AP4_ARRAY* x : {row, first, second}) destroy(x);
}

TEST_F(ArrayDerivatives, SecondDerivativeOfAnInnerRangeUsesTheNeighboursOutsideIt) {
  AP4_ARRAY* row = reference_row();
  // Columns 10 to 19 give 10 points, and each one matches the whole-row reference at the same
  // column, because columns 9 and 20 lie outside the range and still feed the differences.
  AP4_ARRAY* part = derivative(AP4_MSG_SECOND_DERIVATIVE, row, AP4_RANGE{{0, 10}, {0, 19}}, ref::spacing);
  ASSERT_NE(part, nullptr);
  const std::vector<float> d2 = values(part);
  ASSERT_EQ(d2.size(), 10u);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_NEAR(d2[i], ref::second_derivative[10 + i], 1e-4) << i;
  destroy(part);
  destroy(row);
}

TEST_F(ArrayDerivatives, DerivativeRowsAreTakenOneByOneAndMissingValuesSpread) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* rows = of(2, 5, {0, 1, 2, 3, 4, 0, nan, 4, 6, 8});
  AP4_ARRAY* d = derivative(AP4_MSG_DERIVATIVE, rows, kWhole, 1.0f);
  ASSERT_NE(d, nullptr);
  const Grid g = grid_of(d);
  // The first row rises by 1 per column, so every central difference is 1.
  EXPECT_EQ(g[0], (std::vector<float>{1, 1, 1, 1, 1}));
  // Column 1 differences its neighbours (4 - 0); column 2 differences the
  // missing value.
  EXPECT_EQ(g[1][0], 2.0f);
  EXPECT_EQ(g[1][1], 2.0f);
  EXPECT_TRUE(std::isnan(g[1][2]));
  // Column 3 is (8 − 4)/2 and column 4 repeats it; column 0 repeats column 1, so the missing value
  // at column 1 only reaches column 2.
  EXPECT_EQ(g[1][3], 2.0f);
  EXPECT_EQ(g[1][4], 2.0f);
  destroy(d);
  destroy(rows);
}

TEST_F(ArrayDerivatives, DerivativesRefuseASpacingOfZeroAndShortRows) {
  AP4_ARRAY* row = of(1, 5, {0, 1, 4, 9, 16});
  AP4_ARRAY* short_row = of(1, 3, {0, 1, 4});
  // 1e-40 is a subnormal float, and it is refused just like both zeros, NaN and infinity.
  const float denormal = 1e-40f;
  for (uint16_t message : {AP4_MSG_DERIVATIVE, AP4_MSG_SECOND_DERIVATIVE}) {
    for (float h : {0.0f, -0.0f, denormal, NAN, INFINITY})
      EXPECT_EQ(derivative(message, row, kWhole, h), nullptr) << message << " " << h;
    // Three columns are too few for either message, and a range ending at column 5 goes past the
    // five-column row.
    EXPECT_EQ(derivative(message, short_row, kWhole, 1.0f), nullptr) << message;
    EXPECT_EQ(derivative(message, row, AP4_RANGE{{0, 0}, {0, 5}}, 1.0f), nullptr) << message;
  }
  // The refused calls leave the source row as it was.
  EXPECT_EQ(values(row), (std::vector<float>{0, 1, 4, 9, 16}));
  destroy(row);
  destroy(short_row);
}

// The reference coefficients for the odd windows 5, 7, …, 25 sit end to end, so the pointer moves
// on by each window's length.
TEST_F(ArrayDerivatives, TabulatedCoefficientsAreScipysQuadraticSmoothing) {
  const double* expected = ref::coefficients;
  for (int32_t window = 5; window <= 25; window += 2) {
    // The buffer is pre-filled with −1, so any coefficient the call fails to write shows up as a
    // mismatch.
    std::vector<float> buffer(window, -1.0f);
    ASSERT_EQ(ap4c_SGSmoothTabulated(buffer.data(), window), 1) << window;
    for (int32_t i = 0; i < window; ++i) EXPECT_NEAR(buffer[i], expected[i], 1e-7) << window << " " << i;
    expected += window;
  }
  float untouched[27] = {};
  // Windows that are even, below 5, above 25 or negative return 0 and must leave all 27 zeros as
  // they are; a null buffer is refused too.
  for (int32_t window : {3, 4, 6, 24, 27, -5}) {
    EXPECT_EQ(ap4c_SGSmoothTabulated(untouched, window), 0) << window;
    for (float value : untouched) EXPECT_EQ(value, 0.0f);
  }
  EXPECT_EQ(ap4c_SGSmoothTabulated(nullptr, 5), 0);
}

TEST_F(ArrayDerivatives, SmoothingMatchesScipyWithWindowsNarrowingAtTheEnds) {
  struct Case {
    int32_t window;
    const double* expected;
  };
  // Both rows of reference_row(2) are smoothed, with the narrow window 7 and the widest tabulated
  // window 25.
  for (const Case& c : {Case{7, ref::smoothed_7}, Case{25, ref::smoothed_25}}) {
    AP4_ARRAY* rows = reference_row(2);
    AP4_ARRAY* smoothed = smooth(rows, kWhole, c.window);
    ASSERT_NE(smoothed, nullptr) << c.window;
    const Grid g = grid_of(smoothed);
    ASSERT_EQ(g.size(), 2u);
    for (uint32_t i = 0; i < ref::points; ++i) {
      EXPECT_NEAR(g[0][i], c.expected[i], 2e-6) << c.window << " " << i;
      // Coefficients sum to 1, so a row lifted by 10 is smoothed 10 higher.
      EXPECT_NEAR(g[1][i], c.expected[i] + 10.0, 2e-5) << c.window << " " << i;
    }
    destroy(smoothed);
    destroy(rows);
  }
}

TEST_F(ArrayDerivatives, SmoothingOfARangeKeepsTheRowsOwnEdges) {
  AP4_ARRAY* row = reference_row();
  // The range covers columns 1 to 14, and its 14 results equal the whole-row smoothing at those
  // columns, so the narrowing of the window depends on where the row ends, not the range.
  AP4_ARRAY* part = smooth(row, AP4_RANGE{{0, 1}, {0, 14}}, 7);
  ASSERT_NE(part, nullptr);
  const std::vector<float> got = values(part);
  ASSERT_EQ(got.size(), 14u);
  for (uint32_t i = 0; i < 14; ++i) EXPECT_NEAR(got[i], ref::smoothed_7[1 + i], 2e-6) << i;
  destroy(part);
  destroy(row);
}

TEST_F(ArrayDerivatives, SmoothingReproducesACubicAndSpreadsMissingValues) {
  std::vector<float> cubic(30);
  for (int i = 0; i < 30; ++i) cubic[i] = static_cast<float>(0.01 * i * i * i - 0.3 * i * i + 2 * i - 5);
  AP4_ARRAY* row = of(1, 30, cubic);
  AP4_ARRAY* smoothed = smooth(row, kWhole, 9);
  ASSERT_NE(smoothed, nullptr);
  const std::vector<float> got = values(smoothed);
  // Where the window is 5 points or more it fits the cubic exactly; the
  // three-point means and the copied ends are not fits.
  for (int i = 2; i < 28; ++i) EXPECT_NEAR(got[i], cubic[i], 1e-4) << i;
  destroy(smoothed);
  // With window 9 each point reaches 4 columns either way, so the missing value at column 15
  // spreads to columns 11 to 19 and no further.
  ap4a_GetDataAddress(row)[15] = AP1_GetNaNSG_MATH();
  smoothed = smooth(row, kWhole, 9);
  const std::vector<float> holed = values(smoothed);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(std::isnan(holed[i]), i >= 11 && i <= 19) << i;
  destroy(smoothed);
  destroy(row);
}

TEST_F(ArrayDerivatives, SmoothingRefusesWindowsOutsideFiveToTwentyFiveAndLateStarts) {
  AP4_ARRAY* row = reference_row();
  // Only odd windows from 5 to 25 are taken, so 3, 4, 6, 27, 0 and −7 are all refused.
  for (int32_t window : {3, 4, 6, 27, 0, -7}) EXPECT_EQ(smooth(row, kWhole, window), nullptr) << window;
  // Start column + window may reach columns - 1 but not pass it.
  AP4_ARRAY* latest = smooth(row, AP4_RANGE{{0, 32}, {0, 39}}, 7);
  EXPECT_NE(latest, nullptr);
  EXPECT_EQ(smooth(row, AP4_RANGE{{0, 33}, {0, 39}}, 7), nullptr);
  // A range that reaches row 1 of a one-row array is refused.
  EXPECT_EQ(smooth(row, AP4_RANGE{{0, 0}, {1, 39}}, 7), nullptr);
  destroy(latest);
  destroy(row);
}

TEST_F(ArrayDerivatives, DeterminantAgreesWithCofactorExpansion) {
  struct Case {
    uint32_t n;
    std::vector<float> a;
    float expected;
  };
  // The 4 × 4 case is diagonal, so its determinant is the product 3 · 2 · 5 · 0.5 = 15.
  const Case cases[] = {
      {2, {1, 2, 3, 4}, -2.0f},
      {2, {0, 1, 1, 0}, -1.0f},
      {3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, 4.0f},
      // 1(5·10 − 6·8) − 2(4·10 − 6·7) + 3(4·8 − 5·7)
      {3, {1, 2, 3, 4, 5, 6, 7, 8, 10}, -3.0f},
      {4, {3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0.5f}, 15.0f},
      {1, {-7}, -7.0f},
  };
  for (const Case& c : cases) {
    AP4_ARRAY* a = of(c.n, c.n, c.a);
    // The tolerance scales with |expected|, so large and small determinants are held to the same
    // relative error.
    EXPECT_NEAR(ap4b_Determinant(a), c.expected, 1e-5f * std::fabs(c.expected)) << c.n;
    destroy(a);
  }
}

TEST_F(ArrayDerivatives, SingularMatricesGiveZeroNotAMissingValue) {
  const std::vector<float> singular[] = {{1, 2, 2, 4}, {0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 1, 0, 0, 2, 0, 0, 3}};
  for (const std::vector<float>& a : singular) {
    // The side length comes back from the element count: 4 values give 2, 9 give 3.
    const auto n = static_cast<uint32_t>(std::lround(std::sqrt(a.size())));
    AP4_ARRAY* array = of(n, n, a);
    const float d = ap4b_Determinant(array);
    EXPECT_FALSE(std::isnan(d));
    EXPECT_NEAR(d, 0.0f, 1e-5f);
    // Through the message a singular matrix also gives 0.
    EXPECT_EQ(determinant_message(array), 0);
    destroy(array);
  }
}

TEST_F(ArrayDerivatives, DeterminantMessageTruncatesTowardZero) {
  AP4_ARRAY* positive = of(2, 2, {2.75f, 0, 0, 1});
  AP4_ARRAY* negative = of(2, 2, {-2.75f, 0, 0, 1});
  AP4_ARRAY* wide = make_filled(2, 3);
  // Truncation toward zero maps 2.75 to 2 and −2.75 to −2, not down to −3.
  EXPECT_EQ(determinant_message(positive), 2);
  EXPECT_EQ(determinant_message(negative), -2);
  EXPECT_EQ(ap4b_Determinant(wide), 1.0f);
  EXPECT_EQ(determinant_message(wide), 1);
  // The elimination works on a copy.
  EXPECT_EQ(values(negative), (std::vector<float>{-2.75f, 0, 0, 1}));
  for (AP4_ARRAY* x : {positive, negative, wide}) destroy(x);
}

TEST_F(ArrayDerivatives, FunctionIsAppliedToEachElementOfTheRangeInOneChange) {
  AP4_ARRAY* a = of(2, 3, {1, 2, 3, 4, 5, 6});
  NoticeCounter counter;
  watch(a, counter);
  // The range covers rows 0 to 1 and columns 1 to 2, so 2, 3, 5 and 6 are squared while column 0
  // keeps 1 and 4.
  AP4_APPLYPARM square{AP4_RANGE{{0, 1}, {1, 2}}, AP1_Square_MATH};
  EXPECT_EQ(send(AP4_MSG_APPLY_FUNCTION, a, &square), 1u);
  EXPECT_EQ(values(a), (std::vector<float>{1, 4, 9, 4, 25, 36}));
  EXPECT_EQ(counter.changes, 1);
  // A null function, or a range starting at row 2 of a two-row array, is refused with 0, changes
  // no value and sends no change notice.
  AP4_APPLYPARM missing{kWhole, nullptr};
  AP4_APPLYPARM outside{AP4_RANGE{{0, 0}, {2, 0}}, AP1_Square_MATH};
  EXPECT_EQ(send(AP4_MSG_APPLY_FUNCTION, a, &missing), 0u);
  EXPECT_EQ(send(AP4_MSG_APPLY_FUNCTION, a, &outside), 0u);
  EXPECT_EQ(values(a), (std::vector<float>{1, 4, 9, 4, 25, 36}));
  EXPECT_EQ(counter.changes, 1);
  destroy(a);
}

TEST_F(ArrayDerivatives, RangeTransformResamplesRowsBySplineAndGridsBicubically) {
  // A straight row resampled at half steps stays on its line.
  AP4_ARRAY* row = of(1, 6, {1, 3, 5, 7, 9, 11});
  AP4_TRANSFORMPARM along{{0.0f, 1.0f, 0.5f, 0.5f}, 8, {}, 0};
  AP4_ARRAY* resampled = ap_result_object<AP4_ARRAY>(send(AP4_MSG_RANGE_TRANSFORM, row, &along));
  ASSERT_NE(resampled, nullptr);
  const std::vector<float> line = values(resampled);
  ASSERT_EQ(line.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(line[i], 1 + 2 * (0.5f + 0.5f * i), 1e-5) << i;
  // A plane v(r, c) = 1 + 2r + 3c on a 5 × 5 grid, read at (x, y) in grid units.
  std::vector<float> plane;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) plane.push_back(static_cast<float>(1 + 2 * r + 3 * c));
  AP4_ARRAY* grid = of(5, 5, plane);
  // Three rows are sampled from 0.5 in steps of 1.5 and two columns from 0.25 in steps of 2, and
  // each sample should equal the plane at that point.
  AP4_TRANSFORMPARM across{{0.0f, 1.0f, 0.5f, 1.5f}, 3, {0.0f, 1.0f, 0.25f, 2.0f}, 2};
  AP4_ARRAY* sampled = ap_result_object<AP4_ARRAY>(send(AP4_MSG_RANGE_TRANSFORM, grid, &across));
  ASSERT_NE(sampled, nullptr);
  const Grid g = grid_of(sampled);
  ASSERT_EQ(g.size(), 3u);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(g[i][j], 1 + 2 * (0.5 + 1.5 * i) + 3 * (0.25 + 2.0 * j), 1e-4);
  // A spacing of 0 is refused by either kernel.
  AP4_TRANSFORMPARM flat{{0.0f, 0.0f, 0.0f, 1.0f}, 4, {0.0f, 0.0f, 0.0f, 1.0f}, 4};
  EXPECT_EQ(send(AP4_MSG_RANGE_TRANSFORM, row, &flat), 0u);
  EXPECT_EQ(send(AP4_MSG_RANGE_TRANSFORM, grid, &flat), 0u);
  for (AP4_ARRAY* x : {row, resampled, grid, sampled}) destroy(x);
}

TEST_F(ArrayDerivatives, RotationMovesTheFirstValuesToTheEnd) {
  AP4_ARRAY* row = of(1, 5, {1, 2, 3, 4, 5});
  // A shift of 2 moves the first two values to the end.
  EXPECT_EQ(ap4c_PrepareFFTBuffer(row, 2), 1);
  EXPECT_EQ(values(row), (std::vector<float>{3, 4, 5, 1, 2}));
  // Shifts of 0 and of the row's own length 5 succeed and leave the order unchanged.
  EXPECT_EQ(ap4c_PrepareFFTBuffer(row, 0), 1);
  EXPECT_EQ(ap4c_PrepareFFTBuffer(row, 5), 1);
  EXPECT_EQ(values(row), (std::vector<float>{3, 4, 5, 1, 2}));
  // A shift of 6 is more than the row's length and is refused, and a two-row array is refused with
  // its contents untouched.
  EXPECT_EQ(ap4c_PrepareFFTBuffer(row, 6), 0);
  AP4_ARRAY* two_rows = make_filled(2, 5);
  EXPECT_EQ(ap4c_PrepareFFTBuffer(two_rows, 1), 0);
  EXPECT_EQ(grid_of(two_rows), filled_grid(2, 5));
  destroy(row);
  destroy(two_rows);
}

}  // namespace
