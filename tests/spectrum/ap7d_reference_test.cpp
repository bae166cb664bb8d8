// Division and multiplication by a reference brought onto the spectrum's
// grid, and the regrids. References are straight lines, which the spline
// resampling reproduces exactly, so every expected value is the line's
// value at the X worked in the test.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "spectrum/spectrum_fixture.h"

namespace {

using namespace spectrumtest;

// y = a + b·x on n points from x0 at the step.
AP7_SPECTRUM* line(float x0, float step, uint32_t n, double a, double b) {
  // Each value is the line at x0 + step·k, worked in double and rounded to float once.
  std::vector<float> y(n);
  for (uint32_t k = 0; k < n; ++k) y[k] = static_cast<float>(a + b * (x0 + step * static_cast<double>(k)));
  // For example, line(990, 1, 31, ...) spans X 990..1020.
  return make_axis(x0, x0 + step * static_cast<float>(n - 1), y);
}

class Reference : public SpectrumTest {
 protected:
  // Sends the reference and the keep_units flag in one parameter block. The result is read as a
  // spectrum, which is null when the message is refused.
  static AP7_SPECTRUM* by_reference(uint16_t message, AP7_SPECTRUM* spectrum, AP7_SPECTRUM* reference,
                                    int16_t keep_units) {
    AP7_REFERENCEPARM parameter{reference, keep_units};
    return ap_result_object<AP7_SPECTRUM>(send(message, spectrum, &parameter));
  }
};

// A = 1..11 over 1000..1010; R = 2 + x/100 (values 12..12.2 there).
TEST_F(Reference, ASameSpacedWiderReferenceIsCutToTheSpectrumAndDivided) {
  AP7_SPECTRUM* a = make_ramp(11, 1000.0f, 1010.0f);
  // The reference has the same step of 1 as A and spans 990..1020, wider on both sides. The
  // quotient keeps A's 11 points and X range. At k = 0 the value is 1 / (2 + 10) = 1/12.
  AP7_SPECTRUM* r = line(990.0f, 1.0f, 31, 2.0, 0.01);
  AP7_SPECTRUM* q = by_reference(AP7_MSG_REFERENCE_DIVIDE, a, r, 1);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(packed(record(q).points), 11u);
  EXPECT_EQ(packed(record(q).first_x), 1000.0f);
  EXPECT_EQ(packed(record(q).last_x), 1010.0f);
  const std::vector<float> y = values(q);
  // Point k sits at X 1000 + k, where the reference is 2 + X/100.
  for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(y[k], static_cast<float>((k + 1) / (2.0 + (1000.0 + k) / 100.0))) << k;
  EXPECT_TRUE(history_bit(q, AP41_HISTORY_REFERENCE_DIVIDE));
  EXPECT_FALSE(history_bit(q, AP41_HISTORY_INTERPOLATED)) << "no resampling for equal spacings";
  EXPECT_EQ(values(r).size(), 31u) << "the reference stays whole";
  destroy(q);
  destroy(r);
  destroy(a);
}

TEST_F(Reference, AReferenceOnAnotherGridIsResampledOntoTheSpectrums) {
  AP7_SPECTRUM* a = make_ramp(11, 1000.0f, 1010.0f);
  // A step of 0.5 differs from A's step of 1, so the reference is resampled. The straight line
  // comes back exactly, so float equality holds.
  AP7_SPECTRUM* r = line(990.0f, 0.5f, 61, 2.0, 0.01);
  AP7_SPECTRUM* product = by_reference(AP7_MSG_REFERENCE_MULTIPLY, a, r, 1);
  ASSERT_NE(product, nullptr);
  const std::vector<float> y = values(product);
  ASSERT_EQ(y.size(), 11u);
  for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(y[k], static_cast<float>((k + 1) * (2.0 + (1000.0 + k) / 100.0))) << k;
  // The product carries the same history bit as a quotient.
  EXPECT_TRUE(history_bit(product, AP41_HISTORY_REFERENCE_DIVIDE));
  destroy(product);
  destroy(r);
  destroy(a);
}

TEST_F(Reference, TheQuotientTakesTheReferencesUnitsUnlessAskedToKeepItsOwn) {
  AP7_SPECTRUM* a = make_ramp(5, 100.0f, 104.0f);
  record(a).y_units = AP1_YUNIT_SINGLE_BEAM;
  record(a).x_units = AP1_XUNIT_WAVENUMBERS;
  // The reference is 1 everywhere, so only the units differ between the two calls.
  AP7_SPECTRUM* r = line(100.0f, 1.0f, 5, 1.0, 0.0);
  record(r).y_units = AP1_YUNIT_REFERENCE;
  record(r).x_units = AP41_XUNITS_RAMAN_SHIFT;
  // With keep = 0 the quotient takes both of the reference's units. With keep = 1 it keeps A's Y
  // and X units.
  for (int16_t keep : {0, 1}) {
    AP7_SPECTRUM* q = by_reference(AP7_MSG_REFERENCE_DIVIDE, a, r, keep);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(packed(record(q).y_units), keep ? AP1_YUNIT_SINGLE_BEAM : AP1_YUNIT_REFERENCE);
    EXPECT_EQ(packed(record(q).x_units), keep ? AP1_XUNIT_WAVENUMBERS : AP41_XUNITS_RAMAN_SHIFT);
    destroy(q);
  }
  destroy(r);
  destroy(a);
}

TEST_F(Reference, AFallingSpectrumIsDividedByAReferenceOnAnotherGrid) {
  // A falls from 1010 to 1000 with values 1..11, so point k sits at X 1010 - k. The quotient keeps
  // A's order while the reference rises.
  AP7_SPECTRUM* a = make_ramp(11, 1010.0f, 1000.0f);
  AP7_SPECTRUM* r = line(990.0f, 0.5f, 61, 2.0, 0.01);
  AP7_SPECTRUM* q = by_reference(AP7_MSG_REFERENCE_DIVIDE, a, r, 1);
  ASSERT_NE(q, nullptr);
  const std::vector<float> y = values(q);
  ASSERT_EQ(y.size(), 11u);
  for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(y[k], static_cast<float>((k + 1) / (2.0 + (1010.0 - k) / 100.0))) << k;
  destroy(q);
  destroy(r);
  destroy(a);
}

TEST_F(Reference, NoReferenceNoQuotient) {
  AP7_SPECTRUM* a = make_ramp(5, 100.0f, 104.0f);
  // Without a reference there is no quotient. The direct multiply call with a null first argument
  // gives no result either.
  EXPECT_EQ(by_reference(AP7_MSG_REFERENCE_DIVIDE, a, nullptr, 0), nullptr);
  EXPECT_EQ(ap7d_ReferenceMultiply(nullptr, a, 0), nullptr);
  destroy(a);
}

// ---------------------------------------------------------------------------
// Regrids

class ReferenceRegrid : public SpectrumTest {};

TEST_F(ReferenceRegrid, ARangeIsSampledFromItsLowerEndAtTheSpacing) {
  AP7_SPECTRUM* s = line(0.0f, 1.0f, 21, 3.0, 0.5);
  // The limits are passed high first, yet the grid still starts at the lower end, 4.
  AP7_SPECTRUM* regridded = ap7d_RegridRange(s, 12.0f, 4.0f, 0.25f);
  ASSERT_NE(regridded, nullptr);
  EXPECT_EQ(packed(record(regridded).points), 33u);  // trunc(8 / 0.25 + 1.5)
  EXPECT_EQ(packed(record(regridded).first_x), 4.0f);
  EXPECT_EQ(packed(record(regridded).last_x), 12.0f);
  const std::vector<float> y = values(regridded);
  // For example, k = 32 is X 12, where the line gives 3 + 6 = 9.
  for (int k = 0; k < 33; ++k) EXPECT_FLOAT_EQ(y[k], static_cast<float>(3.0 + 0.5 * (4.0 + 0.25 * k))) << k;
  EXPECT_TRUE(history_bit(regridded, AP41_HISTORY_INTERPOLATED));
  EXPECT_EQ(values(s).size(), 21u) << "the spectrum stays as it was";
  destroy(regridded);
  destroy(s);
}

// The count of points divides by the spacing: 0, below 0 or not a number
// is refused (d + 1.5 alone would let 0 through).
TEST_F(ReferenceRegrid, SpacingsThatAreNotPositiveNumbersAreRefused) {
  AP7_SPECTRUM* s = line(0.0f, 1.0f, 21, 3.0, 0.5);
  // INFINITY is refused along with 0, negative values and NaN.
  for (float spacing : {0.0f, -1.5f, -0.25f, AP1_GetNaNSG_MATH(), INFINITY})
    EXPECT_EQ(ap7d_RegridRange(s, 4.0f, 12.0f, spacing), nullptr) << spacing;
  // (4.4 - 4) / 1 + 1.5 = 1.9 truncates to a single point, which is refused.
  EXPECT_EQ(ap7d_RegridRange(s, 4.0f, 4.4f, 1.0f), nullptr) << "less than half a step: one point";
  // A NaN limit is refused as well.
  EXPECT_EQ(ap7d_RegridRange(s, AP1_GetNaNSG_MATH(), 4.0f, 1.0f), nullptr);
  destroy(s);
}

// G = 15798/4096 · 2^k, the largest not above the spacing; the range runs
// over its multiples: trunc(x1 / G + 0.99)·G to trunc(x2 / G)·G.
TEST_F(ReferenceRegrid, TheLaserSpacingIsTheLargestStandardStepNotAboveTheSpacing) {
  struct Case {
    const char* name;
    float spacing;
    double grid;
  };
  // The standard step, about 3.857. A spacing of 5 lies between it and twice it, so G is the
  // standard. A spacing of 1 needs two halvings, about 1.93 then 0.964, so G is the standard / 4.
  const double standard = 15798.0 / 4096.0;
  for (const Case& c : {Case{"exactly twice the standard", static_cast<float>(2 * standard), 2 * standard},
                        Case{"between one and two", 5.0f, standard}, Case{"below the standard", 1.0f, standard / 4},
                        Case{"exactly half", static_cast<float>(standard / 2), standard / 2}}) {
    // 200 points from X 1000 at the case's spacing.
    AP7_SPECTRUM* s = line(1000.0f, c.spacing, 200, 7.0, 0.01);
    AP7_SPECTRUM* regridded = ap_result_object<AP7_SPECTRUM>(send(AP7_MSG_REGRID_TO_LASER_SPACING, s));
    ASSERT_NE(regridded, nullptr) << c.name;
    const double last = 1000.0 + c.spacing * 199.0;
    // x1 is 1000 rounded up to a multiple of G, with 0.99 as the margin; x2 is the last X rounded
    // down. For spacing 5: 1000 / 3.857 ≈ 259.27, trunc(260.26) = 260, so x1 ≈ 1002.8.
    const double x1 = std::trunc(1000.0 / c.grid + 0.99) * c.grid;
    const double x2 = std::trunc(last / c.grid) * c.grid;
    // The point count uses the same +1.5 truncation as RegridRange.
    const auto n = static_cast<uint32_t>(std::trunc((x2 - x1) / c.grid + 1.5));
    EXPECT_FLOAT_EQ(packed(record(regridded).first_x), static_cast<float>(x1)) << c.name;
    EXPECT_EQ(packed(record(regridded).points), n) << c.name;
    EXPECT_NEAR(ap7b_GetXSpacing(regridded), c.grid, 1e-4) << c.name;
    const std::vector<float> y = values(regridded);
    // The middle point must lie on the line at its grid X.
    EXPECT_NEAR(y[n / 2], 7.0 + 0.01 * (x1 + c.grid * (n / 2)), 1e-4) << c.name;
    destroy(regridded);
    destroy(s);
  }
}

TEST_F(ReferenceRegrid, AFallingAxisIsRegriddedOnTheSizeOfItsSpacing) {
  AP7_SPECTRUM* rising = line(1000.0f, 5.0f, 100, 7.0, 0.01);
  // The falling spectrum describes the same line as the rising one, over 1495 down to 1000 at step
  // -5.
  AP7_SPECTRUM* falling = line(1495.0f, -5.0f, 100, 7.0, 0.01);
  AP7_SPECTRUM* a = ap7d_RegridToLaserSpacing(rising);
  // ap7d_GetDataSpacing on the falling copy must give the same first X, point count and values as
  // the laser regrid of the rising one.
  AP7_SPECTRUM* b = ap7d_GetDataSpacing(falling);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(packed(record(a).first_x), packed(record(b).first_x));
  EXPECT_EQ(packed(record(a).points), packed(record(b).points));
  const std::vector<float> ya = values(a);
  const std::vector<float> yb = values(b);
  for (size_t k = 0; k < ya.size(); ++k) EXPECT_NEAR(ya[k], yb[k], 1e-5) << k;
  destroy(a);
  destroy(b);
  destroy(falling);
  destroy(rising);
}

// A spacing of 0 or not a number would double or halve the step for ever.
TEST_F(ReferenceRegrid, NoSpacingNoLaserGrid) {
  // first_x equal to last_x gives a spacing of 0, and the NaN last_x below gives a NaN spacing.
  // Both answer 0.
  AP7_SPECTRUM* flat = make_axis(1000.0f, 1000.0f, {1, 2, 3, 4});
  EXPECT_EQ(send(AP7_MSG_REGRID_TO_LASER_SPACING, flat), 0u);
  record(flat).last_x = AP1_GetNaNSG_MATH();
  EXPECT_EQ(send(AP7_MSG_REGRID_TO_LASER_SPACING, flat), 0u);
  destroy(flat);
}

}  // namespace
