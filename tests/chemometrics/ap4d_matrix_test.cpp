/*
 * Tests the double-precision matrix calls (AP4D_*): creation and shape, refusal of null handles
 * and impossible sizes, transpose, product, the round trip through single-precision arrays, and
 * the symmetric inverse. The product is compared bit for bit with producttest::plain_product. The
 * inverse is compared bit for bit with inverse_reference_double, a plain-loop version written
 * here. Both use seeded random inputs salted with NaNs, infinities, signed zeros, denormals and
 * overflowing values. Each test destroys the handles it makes with AP4D_DblDestroy.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "chemometrics/chemometrics_fixture.h"
#include "chemometrics/reference_values.h"
#include "array/product_reference.h"

namespace {

using namespace chemtest;

// A quiet NaN, used as a missing pivot in the refused cases and as one of the special inputs.
const double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();

// Both fixtures only name test groups; setup comes from ChemometricsTest.
class DoubleMatrix : public ChemometricsTest {};
class SymmetricInverse : public ChemometricsTest {};

// A new n × n matrix holding the values.
AP4D_DBLMATRIX matrix_of(uint32_t rows, uint32_t columns, std::initializer_list<double> data) {
  // The matrix starts filled with 0.0 and the list overwrites it row by row, so a shorter list
  // leaves trailing zeros; the list must not hold more than rows × columns values.
  AP4D_DBLMATRIX m = AP4D_DblCreate(rows, columns, 0.0);
  double* to = AP4D_GetData(m, nullptr, nullptr);
  for (double value : data) *to++ = value;
  return m;
}

// Copies exactly rows × columns values, so data must hold at least that many.
AP4D_DBLMATRIX matrix_of(uint32_t rows, uint32_t columns, const double* data) {
  AP4D_DBLMATRIX m = AP4D_DblCreate(rows, columns, 0.0);
  std::copy(data, data + rows * columns, AP4D_GetData(m, nullptr, nullptr));
  return m;
}

TEST_F(DoubleMatrix, CreateFillsEveryElementAndReportsItsShape) {
  AP4D_DBLMATRIX m = AP4D_DblCreate(2, 3, 1.5);
  uint32_t rows = 0;
  uint32_t columns = 0;
  const double* data = AP4D_GetData(m, &rows, &columns);
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(columns, 3u);
  // A 2 × 3 matrix stores its 6 values contiguously, every one set to the fill value.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(data[i], 1.5);
  // The descriptor's fields are what callers read directly.
  const auto* descriptor = static_cast<const AP4D_MATRIX*>(GU3_GetPointer_MM(m, 0, nullptr, nullptr));
  // The descriptor's values pointer is the same address GetData returns.
  EXPECT_EQ(descriptor->values, data);
  EXPECT_EQ(AP4D_DblDestroy(m), 1);
}

TEST_F(DoubleMatrix, NullHandlesAndImpossibleSizesGiveNothing) {
  // Preset to 7 so the test proves that GetData clears the shape outputs when it is given a null
  // handle.
  uint32_t rows = 7;
  uint32_t columns = 7;
  EXPECT_EQ(AP4D_GetData(nullptr, &rows, &columns), nullptr);
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(columns, 0u);
  EXPECT_EQ(AP4D_DblDestroy(nullptr), 0);
  EXPECT_EQ(AP4D_DblClone(nullptr), nullptr);
  EXPECT_EQ(AP4D_DblTranspose(nullptr), nullptr);
  EXPECT_EQ(AP4D_CopyToSingle(nullptr), nullptr);
  EXPECT_EQ(AP4_CopyToDouble(nullptr), nullptr);
  // rows × columns × 8 overflows 32 bits: refused before anything is had.
  EXPECT_EQ(AP4D_DblCreate(65536, 65536, 0.0), nullptr);
  // 2^20 × 2^8 is 2^28 elements, or 2^31 bytes, and is refused as well; a zero dimension also
  // gives null.
  EXPECT_EQ(AP4D_DblCreate(1u << 20, 1u << 8, 0.0), nullptr);
  EXPECT_EQ(AP4D_DblCreate(0, 3, 0.0), nullptr);
}

TEST_F(DoubleMatrix, TransposeAndProductAgreeWithHandWorkedValues) {
  AP4D_DBLMATRIX row = matrix_of(1, 4, {1, 2, 3, 4});
  // Transposing 1 × 4 into 4 × 1 leaves the row-major values in the same order.
  AP4D_DBLMATRIX column = AP4D_DblTranspose(row);
  Dense t = dense(column);
  EXPECT_EQ(t.rows, 4u);
  EXPECT_EQ(t.columns, 1u);
  EXPECT_EQ(t.v, (std::vector<double>{1, 2, 3, 4}));

  AP4D_DBLMATRIX a = matrix_of(2, 3, {1, 2, 3, 4, 5, 6});
  AP4D_DBLMATRIX b = matrix_of(3, 4, {1, 0, 2, -1, 0, 1, 1, 2, 3, -2, 0, 1});
  // The inner sizes (3 columns against 2 rows) differ, so the product is null.
  EXPECT_EQ(AP4D_DblMatrixMultiply(a, a), nullptr);
  AP4D_DBLMATRIX p = AP4D_DblMatrixMultiply(a, b);
  const Dense product = dense(p);
  EXPECT_EQ(product.rows, 2u);
  EXPECT_EQ(product.columns, 4u);
  // Worked: row (1,2,3) · column (1,0,3) = 10, row (1,2,3) · column (0,1,-2) = -4, and row (4,5,6)
  // · column (-1,2,1) = 12.
  EXPECT_EQ(product.v, (std::vector<double>{10, -4, 4, 6, 22, -7, 13, 12}));
  EXPECT_EQ(dense(a).v, (std::vector<double>{1, 2, 3, 4, 5, 6}));  // inputs unchanged
  for (AP4D_DBLMATRIX m : {row, column, a, b, p}) AP4D_DblDestroy(m);
}

// memcpy reinterprets the 64 bits without breaking aliasing rules, so exact NaN bit patterns can
// be built.
double product_reference_from_bits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Values of -1..1 with, about one in `spread`, a special value: the missing
// value in double and widened from single precision, a NaN of either sign,
// a signalling NaN, an infinity, a zero of either sign, a value large
// enough to overflow, a denormal.
std::vector<double> product_reference_doubles(size_t count, unsigned seed, unsigned spread) {
  const double specials[] = {product_reference_from_bits(AP_NAN_BITS_DB),
                             product_reference_from_bits(0xFFFFFFFFE0000000ull),
                             kDoubleNaN,
                             -kDoubleNaN,
                             product_reference_from_bits(0x7FF0000000000001ull),
                             INFINITY,
                             -INFINITY,
                             0.0,
                             -0.0,
                             1e300,
                             1e-310};
  // A fixed seed makes every draw repeatable, so a failing case can be rerun with the same values.
  std::mt19937 pick(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> v(count);
  // One draw decides whether the value is special (a chance of 1 in spread) and a second draw
  // picks which one; otherwise the value is uniform. Draws interleave, so values depend on the
  // order of elements.
  for (double& x : v) x = pick() % spread == 0 ? specials[pick() % std::size(specials)] : uniform(pick);
  return v;
}

// Compares bytes rather than using ==, so NaN signs and payloads and +0 against -0 count as
// differences, while equal NaNs match. A size mismatch is reported and only the common prefix is
// compared.
size_t product_reference_differing(const std::vector<double>& got, const std::vector<double>& expected) {
  EXPECT_EQ(got.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
    if (std::memcmp(&got[i], &expected[i], sizeof(double)) != 0) ++differing;
  return differing;
}

TEST_F(DoubleMatrix, ProductIsBitForBitThePlainLoops) {
  // Shapes about the kernel's blocks (12 columns, 256 deep, 64 rows) and
  // the shapes it takes without packing: few rows, a shallow B, few columns.
  struct Case {
    uint32_t rows, inner, columns;
    unsigned spread;
  };
  std::vector<Case> cases = {{1, 1, 1, 1000},   {3, 10, 17, 7},      {17, 3, 10, 11},    {64, 64, 64, 50},
                             {10, 257, 13, 97}, {257, 17, 25, 40},   {65, 300, 24, 400}, {257, 64, 70, 5000},
                             {30, 40, 30, 3},   {1, 257, 64, 100},   {64, 1, 257, 20},   {257, 17, 3, 30},
                             {30, 300, 1, 40}};
  // Every width of the last strip of columns without packing (one to five
  // beside strips of six), with every count of rows left over from its
  // blocks of rows.
  for (uint32_t columns = 1; columns <= 13; ++columns)
    for (uint32_t rows = 1; rows <= 7; ++rows) cases.push_back({rows, 9, columns, 40});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.inner << " x " << c.columns);
    // Seeds come from the shape, so different cases draw different values.
    const std::vector<double> av = product_reference_doubles(size_t{c.rows} * c.inner, c.rows + c.inner, c.spread);
    const std::vector<double> bv = product_reference_doubles(size_t{c.inner} * c.columns, c.columns, c.spread);
    AP4D_DBLMATRIX a = matrix_of(c.rows, c.inner, av.data());
    AP4D_DBLMATRIX b = matrix_of(c.inner, c.columns, bv.data());
    AP4D_DBLMATRIX p = AP4D_DblMatrixMultiply(a, b);
    // ASSERT ends the test on null, because the data of p is read next.
    ASSERT_NE(p, nullptr);
    const Dense product = dense(p);
    EXPECT_EQ(product.rows, c.rows);
    EXPECT_EQ(product.columns, c.columns);
    // Any byte difference from the plain loops fails, including how NaNs and zeros come out.
    EXPECT_EQ(product_reference_differing(product.v, producttest::plain_product(av.data(), c.inner, bv.data(),
                                                                                c.columns, c.rows, c.inner, c.columns)),
              0u);
    for (AP4D_DBLMATRIX m : {a, b, p}) AP4D_DblDestroy(m);
  }
}

TEST_F(DoubleMatrix, ArrayRoundTripKeepsEveryValueAndMissingOnes) {
  // The missing marker comes from AP1_GetNaNSG_MATH; missing() below checks only that the value is
  // a NaN.
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* array = array_of(2, 2, {1.25f, -3e-7f, nan, 6.5e12f});
  // Each finite value is exact in float, so widening to double and narrowing back must return it
  // unchanged.
  AP4D_DBLMATRIX m = AP4_CopyToDouble(array);
  AP4_ARRAY* back = AP4D_CopyToSingle(m);
  ASSERT_NE(back, nullptr);
  const std::vector<float> got = values(back);
  EXPECT_EQ(got[0], 1.25f);
  EXPECT_EQ(got[1], -3e-7f);
  EXPECT_TRUE(missing(got[2]));
  EXPECT_EQ(got[3], 6.5e12f);
  AP4D_DBLMATRIX clone = AP4D_DblClone(m);
  EXPECT_EQ(dense(clone).v[3], dense(m).v[3]);
  AP4D_DblDestroy(clone);
  AP4D_DblDestroy(m);
  destroy(back);
  destroy(array);
}

TEST_F(SymmetricInverse, MatchesTheReferenceForDefiniteAndIndefiniteMatrices) {
  struct Case {
    uint32_t n;
    const double* matrix;
    const double* inverse;
  };
  for (const Case& c : {Case{reference::spd_rows, reference::spd, reference::spd_inverse},
                        Case{reference::indefinite_rows, reference::indefinite, reference::indefinite_inverse}}) {
    AP4D_DBLMATRIX m = matrix_of(c.n, c.n, c.matrix);
    AP4D_DBLMATRIX inverse = AP4D_DblSqInverse(m);
    ASSERT_NE(inverse, nullptr);
    // The check is element-wise within 1e-12, and the test's own double product M × inverse must
    // be within 1e-12 of the identity.
    expect_near_all(dense(inverse).v, c.inverse, c.n * c.n, 1e-12);
    expect_identity(multiply(dense(m), dense(inverse)), 1e-12);
    AP4D_DblDestroy(inverse);
    AP4D_DblDestroy(m);
  }
}

// The inverse as the plain loops, in their order: scaling, L D Lᵀ, inverse
// from the factors, scaling undone. Empty where a pivot is 0 or missing.
std::vector<double> inverse_reference_double(std::vector<double> a, uint32_t n) {
  // Row-major access that returns a reference, so entries can be assigned in place.
  auto at = [n](std::vector<double>& m, uint32_t row, uint32_t column) -> double& { return m[row * n + column]; };
  // A pivot is bad when it is NaN, or when AP1_KovFloatCompareDB_MATH against 0.0 returns
  // non-zero.
  auto bad = [](double pivot) { return std::isnan(pivot) || AP1_KovFloatCompareDB_MATH(pivot, 0.0) != 0; };
  // The scale is sqrt of the diagonal only when it is positive. A zero, negative or NaN diagonal
  // keeps 1, because NaN > 0 is false.
  std::vector<double> d(n, 1.0);
  for (uint32_t i = 0; i < n; ++i)
    if (at(a, i, i) > 0.0) d[i] = std::sqrt(at(a, i, i));
  // Dividing by d[i]·d[j] turns each positive diagonal into 1, for example 4 / (2 · 2).
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) at(a, i, j) /= d[i] * d[j];
  std::vector<double> f(size_t{n} * n, 0.0);
  bool failed = false;
  // Row-oriented L D Lᵀ. Only entries with j ≥ row are read or written, which is why the lower
  // triangle never matters.
  for (uint32_t k = 0; k < n; ++k) {
    const double pivot = at(a, k, k);
    for (uint32_t j = k + 1; j < n; ++j) {
      failed = failed || bad(pivot);
      at(f, k, j) = bad(pivot) ? 0.0 : at(a, k, j) / pivot;
      double sum = 0.0;
      // producttest::step fixes the order of accumulation, so rounding matches the code under test
      // bit for bit.
      for (uint32_t row = 0; row <= k; ++row) sum = producttest::step(sum, at(f, row, k + 1), at(a, row, j));
      // Row k+1 is reduced by the rows already factored; its diagonal becomes the next pivot.
      at(a, k + 1, j) -= sum;
    }
  }
  // Needs n ≥ 1, since n = 0 would wrap last.
  const uint32_t last = n - 1;
  failed = failed || bad(at(a, last, last));
  at(a, last, last) = 1.0 / at(a, last, last);
  // r and c stop at 1, so the unsigned counters never wrap; for n = 1 the loop body never runs.
  for (uint32_t r = last; r >= 1; --r) {
    for (uint32_t c = r; c >= 1; --c) {
      double sum = 0.0;
      for (uint32_t k = c; k <= last; ++k) sum = producttest::step(sum, at(f, c - 1, k), at(a, r, k));
      // Writes both triangles, so the inverse comes back fully symmetric.
      at(a, c - 1, r) = -sum;
      at(a, r, c - 1) = -sum;
    }
    double sum = 0.0;
    for (uint32_t k = r; k <= last; ++k) sum = producttest::step_product_first(sum, at(f, r - 1, k), at(a, r - 1, k));
    failed = failed || bad(at(a, r - 1, r - 1));
    // The diagonal is the reciprocal pivot minus the coupling to the rows already inverted.
    at(a, r - 1, r - 1) = 1.0 / at(a, r - 1, r - 1) - sum;
  }
  // Empty means AP4D_DblSqInverse is expected to give null.
  if (failed) return {};
  // The scaled matrix is D⁻¹AD⁻¹ and its inverse is D A⁻¹ D, so dividing again by d[i]·d[j]
  // recovers A⁻¹.
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) at(a, i, j) /= d[i] * d[j];
  return a;
}

// A symmetric n × n matrix of values in -1..1 whose diagonal is `weight`
// times n, a lower triangle of other values, and in the upper triangle
// special values (see product_reference_doubles) about one in `spread` and
// infinities of either sign about one in `infinities`.
std::vector<double> inverse_reference_matrix(uint32_t n, double weight, unsigned spread, unsigned infinities,
                                             unsigned seed) {
  // Only the upper triangle takes special values; a second stream seeded seed + 1 gives the lower
  // values and extra draws.
  const std::vector<double> upper = product_reference_doubles(size_t{n} * n, seed, spread);
  std::mt19937 pick(seed + 1);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> m(size_t{n} * n);
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      // The lower triangle is plain uniform, since only the upper triangle is meant to be read.
      m[i * n + j] = j >= i ? upper[i * n + j] : uniform(pick);
      // Each upper element also has a chance of 1 in infinities of becoming ±infinity.
      if (j >= i && pick() % infinities == 0) m[i * n + j] = pick() % 2 ? INFINITY : -INFINITY;
    }
    // A NaN diagonal is left out of the addition, so its bits stay as drawn. Otherwise weight·n is
    // added: weight 1 with n = 10 adds 10, and weight 0 adds nothing.
    if (!std::isnan(m[i * n + i])) m[i * n + i] += weight * n;
  }
  return m;
}

TEST_F(SymmetricInverse, IsBitForBitThePlainLoops) {
  // Definite and indefinite matrices, with infinities, NaNs and zeros where
  // some give null and others carry NaNs of either sign into the inverse.
  constexpr unsigned kNone = producttest::kNoSpecials;
  const producttest::InverseCase cases[] = {{1, 1.0, kNone, kNone}, {3, 0.0, kNone, kNone},  {10, 1.0, kNone, kNone},
                        {17, 0.0, kNone, kNone}, {64, 1.0, kNone, kNone}, {257, 1.0, kNone, kNone},
                        {64, 0.0, kNone, kNone}, {1, -1.0, 2, kNone},     {3, 1.0, 3, kNone},
                        {10, 1.0, 30, kNone},    {17, 0.5, 60, kNone},    {64, 1.0, 800, kNone},
                        {100, 1.0, 3000, kNone}, {13, 0.0, 40, kNone},   {2, 1.0, kNone, 2},
                        {3, 1.0, kNone, 4},      {10, 1.0, kNone, 20},    {17, 0.0, kNone, 30},
                        {64, 1.0, kNone, 500},   {100, 1.0, kNone, 1500}};
  // The test ends by requiring both counts to be non-zero, so the cases must produce both null
  // results and NaNs.
  size_t withheld = 0;
  size_t nans = 0;
  // Three draws of each small case, one of each large.
  for (const producttest::InverseCase& c : cases) {
    // Only n = 257 exceeds 100, so it gets a single seed.
    for (unsigned seed = 1; seed <= (c.n > 100 ? 1u : 3u); ++seed) {
      SCOPED_TRACE(testing::Message() << c.n << " spread " << c.spread << " infinities " << c.infinities << " seed "
                                      << seed);
      // Adding n to the seed gives different draws to cases of different sizes.
      const std::vector<double> values = inverse_reference_matrix(c.n, c.weight, c.spread, c.infinities, seed + c.n);
      const std::vector<double> expected = inverse_reference_double(values, c.n);
      AP4D_DBLMATRIX m = matrix_of(c.n, c.n, values.data());
      AP4D_DBLMATRIX inverse = AP4D_DblSqInverse(m);
      // Null exactly when the reference found a bad pivot.
      EXPECT_EQ(inverse == nullptr, expected.empty());
      if (inverse != nullptr) {
        const std::vector<double> got = dense(inverse).v;
        EXPECT_EQ(product_reference_differing(got, expected), 0u);
        nans += std::count_if(got.begin(), got.end(), [](double x) { return std::isnan(x); });
      } else {
        ++withheld;
      }
      // Destroying a null inverse just reports 0.
      AP4D_DblDestroy(inverse);
      AP4D_DblDestroy(m);
    }
  }
  EXPECT_GT(withheld, 0u);
  EXPECT_GT(nans, 0u);
}

TEST_F(SymmetricInverse, ReadsOnlyTheUpperTriangle) {
  AP4D_DBLMATRIX symmetric = matrix_of(3, 3, {4, 1, 2, 1, 5, 3, 2, 3, 6});
  // The lower triangle holds 99, -7 and 1e6 instead of 1, 2 and 3, yet both inverses must match
  // element for element.
  AP4D_DBLMATRIX upper = matrix_of(3, 3, {4, 1, 2, 99, 5, 3, -7, 1e6, 6});
  AP4D_DBLMATRIX a = AP4D_DblSqInverse(symmetric);
  AP4D_DBLMATRIX b = AP4D_DblSqInverse(upper);
  EXPECT_EQ(dense(a).v, dense(b).v);
  for (AP4D_DBLMATRIX m : {symmetric, upper, a, b}) AP4D_DblDestroy(m);
}

TEST_F(SymmetricInverse, ScalesAZeroDiagonalRowByOne) {
  // The first pivot (4) is fine; the zero diagonal of row 1 takes scale 1 and
  // the factorisation goes on with the pivot 0 - 1/4 × 1.
  AP4D_DBLMATRIX m = matrix_of(2, 2, {4, 1, 1, 0});
  AP4D_DBLMATRIX inverse = AP4D_DblSqInverse(m);
  ASSERT_NE(inverse, nullptr);
  // Trace: d = {2, 1}, so the scaled matrix is a00 = 1, a01 = 0.5, a11 = 0. Then f01 = 0.5 and a11
  // = -0.25, whose reciprocal is -4. Off the diagonal, a01 = -(0.5 · -4) = 2. The first diagonal
  // is 1/1 - 0.5 · 2 = 0. Unscaling gives 0, 2/2 = 1 and -4.
  expect_near_all(dense(inverse).v, std::vector<double>{0, 1, 1, -4}.data(), 4, 1e-15);
  AP4D_DblDestroy(inverse);
  AP4D_DblDestroy(m);
}

// Inputs that cannot be inverted without pivoting give null.
struct RefusedCase {
  // Also used as the test name's suffix by the name generator below.
  const char* name;
  uint32_t rows;
  uint32_t columns;
  std::vector<double> values;
};

class SymmetricInverseRefuses : public ChemometricsTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SymmetricInverseRefuses, WithNull) {
  const RefusedCase& c = GetParam();
  AP4D_DBLMATRIX m = AP4D_DblCreate(c.rows, c.columns, 0.0);
  std::copy(c.values.begin(), c.values.end(), AP4D_GetData(m, nullptr, nullptr));
  EXPECT_EQ(AP4D_DblSqInverse(m), nullptr);
  AP4D_DblDestroy(m);
}

// For Singular, d = {1, 2} scales the matrix to 1, 1, 1. The first pivot is 1 with multiplier 1,
// so the second pivot is 1 - 1 = 0. For MissingLaterPivot, the NaN above the diagonal flows into
// the last pivot.
INSTANTIATE_TEST_SUITE_P(
    Cases, SymmetricInverseRefuses,
    testing::Values(RefusedCase{"NotSquare", 2, 3, {1, 0, 0, 0, 1, 0}},
                    // Invertible, but its first pivot is 0.
                    RefusedCase{"FirstPivotZero", 2, 2, {0, 1, 1, 0}},
                    RefusedCase{"OneByOneZero", 1, 1, {0}},
                    RefusedCase{"Singular", 2, 2, {1, 2, 2, 4}},
                    RefusedCase{"MissingPivot", 2, 2, {kDoubleNaN, 1, 1, 2}},
                    RefusedCase{"MissingLaterPivot", 3, 3, {1, 0, 0, 0, 1, kDoubleNaN, 0, kDoubleNaN, 1}}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(SymmetricInverse, OneByOneIsTheReciprocal) {
  // -8 is not positive, so its scale stays 1 and the inverse is 1 / -8.
  AP4D_DBLMATRIX m = matrix_of(1, 1, {-8});
  AP4D_DBLMATRIX inverse = AP4D_DblSqInverse(m);
  ASSERT_NE(inverse, nullptr);
  EXPECT_DOUBLE_EQ(dense(inverse).v[0], -0.125);
  AP4D_DblDestroy(inverse);
  AP4D_DblDestroy(m);
}

TEST_F(SymmetricInverse, Message341InvertsThroughDoublesAndLeavesTheArray) {
  AP4_ARRAY* spd = array_of(4, 4, reference::spd);
  // The message inverts a single-precision array and gives a new array.
  auto* inverse = ap_result_object<AP4_ARRAY>(send(AP4_MSG_SQUARE_INVERSE, spd));
  ASSERT_NE(inverse, nullptr);
  // The tolerance is 1e-6 because the result is stored in floats.
  expect_near_all(values(inverse), reference::spd_inverse, 16, 1e-6);
  destroy(inverse);
  destroy(spd);

  AP4_ARRAY* singular = array_of(2, 2, {1, 2, 2, 4});
  // A singular input gives 0 and leaves the source array's values untouched.
  EXPECT_EQ(send(AP4_MSG_SQUARE_INVERSE, singular), 0u);
  EXPECT_EQ(values(singular), (std::vector<float>{1, 2, 2, 4}));
  destroy(singular);
}

}  // namespace
