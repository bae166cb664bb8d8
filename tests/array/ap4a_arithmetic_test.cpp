/*
 * Checks the array arithmetic messages against worked numbers: element-wise pairs and operations
 * with a value, matrix product and transpose, dot products, minimum and maximum, sum, mean and
 * standard deviation, pseudo-inverse, rows scaled by a vector, and a local polynomial fit. Each
 * test builds arrays through fixture helpers, sends one message with its parameter struct, and
 * reads the result back with values(). Array results arrive through ap_result_object, and a
 * refused call shows as nullptr or a return of 0. Tests destroy every array they make, results
 * included. The three fixtures differ only in the helpers that pack each parameter struct.
 */
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "array/array.h"
#include "array/array_fixture.h"
#include "array/product_reference.h"

namespace {

using namespace arraytest;

// Adds two helpers to the shared array fixture so that a test can state its inputs as literal
// lists and run a two-array message in one call.
class ArrayArithmetic : public ArrayTest {
 protected:
  // Builds a rows × columns array and copies the list into its data in row-major order, so {1, 2,
  // 3, 4} in a 2 × 2 array gives row 0 = 1, 2 and row 1 = 3, 4. The caller gives exactly rows ×
  // columns values.
  static AP4_ARRAY* of(uint32_t rows, uint32_t columns, std::initializer_list<float> data) {
    AP4_ARRAY* array = make(rows, columns);
    std::copy(data.begin(), data.end(), ap4a_GetDataAddress(array));
    return array;
  }
  // Packs the range of a, the second array and its range into AP4_PAIRPARM and sends the message
  // to a. The reply is turned into an array pointer, and the tests expect it to be nullptr when
  // the ranges do not fit together.
  static AP4_ARRAY* pair(uint16_t message, AP4_ARRAY* a, AP4_RANGE ra, AP4_ARRAY* b, AP4_RANGE rb) {
    AP4_PAIRPARM parameter{ra, b, rb};
    return ap_result_object<AP4_ARRAY>(send(message, a, &parameter));
  }
};

// A zero divisor or a missing operand gives a missing quotient. 1 / 0 comes out NaN rather than
// infinity, 2 / 4 = 0.5, and only the element holding NaN in a makes the difference missing: 1 − 0
// = 1, 2 − 4 = −2.
TEST_F(ArrayArithmetic, DifferenceAndQuotientMarkMissingValues) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(1, 3, {1, 2, nan});
  AP4_ARRAY* b = of(1, 3, {0, 4, 1});
  AP4_ARRAY* quotient = pair(AP4_MSG_DIVIDE_ARRAYS, a, kWhole, b, kWhole);
  AP4_ARRAY* difference = pair(AP4_MSG_SUBTRACT_ARRAYS, a, kWhole, b, kWhole);
  const std::vector<float> q = values(quotient);
  EXPECT_TRUE(std::isnan(q[0]));
  EXPECT_EQ(q[1], 0.5f);
  EXPECT_TRUE(std::isnan(q[2]));
  const std::vector<float> d = values(difference);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[1], -2);
  EXPECT_TRUE(std::isnan(d[2]));
  for (AP4_ARRAY* x : {a, b, quotient, difference}) destroy(x);
}

// Going by the comment below, make_filled puts 100 × row + column + 1 in each element. Each range
// is walked by its own rows and columns, so the 2 × 2 corner of a pairs with the whole of b.
TEST_F(ArrayArithmetic, ElementWiseRangesWalkEachArraysOwnRows) {
  AP4_ARRAY* a = make_filled(3, 4);
  AP4_ARRAY* b = of(2, 2, {1, 2, 3, 4});
  // Rows 1-2, columns 2-3 of a: 103, 104 / 203, 204.
  AP4_ARRAY* d = pair(AP4_MSG_SUBTRACT_ARRAYS, a, AP4_RANGE{{1, 2}, {2, 3}}, b, kWhole);
  // 103 − 1, 104 − 2, 203 − 3, 204 − 4.
  EXPECT_EQ(values(d), (std::vector<float>{102, 102, 200, 200}));
  // Column 4 lies past the last column (3) of a, so the range is refused even though it is 1 × 5
  // and b is 2 × 2.
  EXPECT_EQ(pair(AP4_MSG_SUBTRACT_ARRAYS, a, AP4_RANGE{{0, 0}, {0, 4}}, b, kWhole), nullptr);
  // 3 × 4 against 2 × 2: shapes that differ make the pair refused.
  EXPECT_EQ(pair(AP4_MSG_DIVIDE_ARRAYS, a, kWhole, b, kWhole), nullptr);
  for (AP4_ARRAY* x : {a, b, d}) destroy(x);
}

// Division by a value works in place on the receiver and returns 1, with the missing value staying
// missing: 3 / 3 = 1, −6 / 3 = −2.
TEST_F(ArrayArithmetic, DivisionByAValueAndByZero) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(1, 3, {3, nan, -6});
  AP4_SCALARPARM by_three{kWhole, 3.0f};
  EXPECT_EQ(send(AP4_MSG_DIVIDE_SCALAR, a, &by_three), 1u);
  std::vector<float> got = values(a);
  EXPECT_EQ(got[0], 1);
  EXPECT_TRUE(std::isnan(got[1]));
  EXPECT_EQ(got[2], -2);
  AP4_SCALARPARM by_zero{kWhole, 0.0f};
  // Dividing by zero is accepted, but it turns every element of the range missing, finite ones
  // included.
  EXPECT_EQ(send(AP4_MSG_DIVIDE_SCALAR, a, &by_zero), 1u);
  for (float value : values(a)) EXPECT_TRUE(std::isnan(value));
  AP4_SCALARPARM outside{AP4_RANGE{{0, 0}, {0, 3}}, 1.0f};
  // Column 3 is past the end of a 1 × 3 array: the call returns 0.
  EXPECT_EQ(send(AP4_MSG_DIVIDE_SCALAR, a, &outside), 0u);
  destroy(a);
}

// (1, 2, 3)·(1, 0, 2) = 7 and (1, 2, 3)·(0, 1, −1) = −1. Row (4, 5, 6) gives 16 and −1, so a 2 × 3
// times 3 × 2 product is 2 × 2.
TEST_F(ArrayArithmetic, ProductAndTransposeAgreeWithHandWorkedValues) {
  AP4_ARRAY* a = of(2, 3, {1, 2, 3, 4, 5, 6});
  AP4_ARRAY* b = of(3, 2, {1, 0, 0, 1, 2, -1});
  AP4_ARRAY* p = pair(AP4_MSG_MATRIX_PRODUCT, a, kWhole, b, kWhole);
  ASSERT_NE(p, nullptr);
  // packed() reads the rows and columns fields, which the result struct packs.
  EXPECT_EQ(packed(p->rows), 2u);
  EXPECT_EQ(packed(p->columns), 2u);
  EXPECT_EQ(values(p), (std::vector<float>{7, -1, 16, -1}));
  // A 2 × 2 corner of a times the first two rows of b.
  AP4_ARRAY* corner = pair(AP4_MSG_MATRIX_PRODUCT, a, AP4_RANGE{{0, 1}, {1, 2}}, b, AP4_RANGE{{0, 0}, {1, 1}});
  // The corner [[2, 3], [5, 6]] times the top-left identity of b gives the corner back.
  EXPECT_EQ(values(corner), (std::vector<float>{2, 3, 5, 6}));
  // 2 × 3 times 2 × 3: the inner sizes (3 and 2) differ, so the product is refused.
  EXPECT_EQ(pair(AP4_MSG_MATRIX_PRODUCT, a, kWhole, a, kWhole), nullptr);
  // Transpose takes no parameter, and the 2 × 3 a becomes 3 × 2, read in row-major order as its
  // columns.
  auto* t = ap_result_object<AP4_ARRAY>(send(AP4_MSG_TRANSPOSE, a));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(packed(t->rows), 3u);
  EXPECT_EQ(values(t), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  for (AP4_ARRAY* x : {a, b, p, corner, t}) destroy(x);
}

// Values of -1..1 with, about one in `spread`, a missing value, another
// NaN, an infinity, a zero, a negative zero or a value large enough to
// overflow: NaNs of different payloads meet in one sum, and infinities meet
// zeros.
std::vector<float> product_reference_values(size_t count, unsigned seed, unsigned spread) {
  // The specials come from the fixture and the standard library. 3e38f is near the largest float,
  // so two of them summed overflow, and 1e-40f is subnormal.
  const float specials[] = {kMissing, kNaN, -kNaN, INFINITY, -INFINITY, 0.0f, -0.0f, 3e38f, 1e-40f};
  // A second generator, seeded seed + 1, chooses which values to replace and with what. Each
  // replacement draws twice, so with spread 1000 about one value in a thousand becomes special.
  std::vector<float> v = random_values(count, seed);
  std::mt19937 pick(seed + 1);
  for (float& x : v)
    if (pick() % spread == 0) x = specials[pick() % std::size(specials)];
  return v;
}

// The kernel's product over ranges must match plain_product bit for bit. The cases include NaN
// payloads and signed zeros, so even those must agree.
TEST_F(ArrayArithmetic, ProductOfRangesIsBitForBitThePlainLoops) {
  // Shapes about the kernel's blocks (12 columns, 256 deep, 64 rows) and
  // the shapes it takes without packing (few rows, a shallow B, few
  // columns); ranges start inside larger arrays.
  struct Case {
    // Rows and columns of the product, and the inner length shared by a's columns and b's rows.
    uint32_t rows, inner, columns;
    // Top-left corner of each range inside its larger array.
    uint32_t a_row, a_column, b_row, b_column;
    // Passed to product_reference_values: about one value in spread is special.
    unsigned spread;
  };
  // Field order: rows, inner, columns, a_row, a_column, b_row, b_column, spread.
  std::vector<Case> cases = {
      {1, 1, 1, 0, 0, 0, 0, 1000},    {3, 10, 17, 1, 2, 0, 3, 7},     {17, 3, 10, 0, 0, 2, 1, 11},
      {64, 64, 64, 0, 0, 0, 0, 50},   {10, 257, 13, 3, 1, 4, 0, 97},  {257, 17, 25, 2, 5, 1, 2, 40},
      {65, 300, 24, 1, 0, 0, 11, 400}, {257, 64, 70, 0, 0, 0, 0, 5000}, {24, 24, 24, 0, 1, 1, 0, 30},
      {30, 40, 30, 1, 1, 1, 1, 3},     {257, 17, 3, 0, 2, 1, 0, 30},   {30, 300, 1, 2, 0, 0, 0, 40},
  };
  // Without packing, the columns go in strips of six and then one to five,
  // the rows in blocks of two to six by the strip's width and then the
  // rows left over: every width of a last strip, with every count of rows
  // left over.
  for (uint32_t columns = 1; columns <= 13; ++columns)
    for (uint32_t rows = 1; rows <= 7; ++rows) cases.push_back({rows, 9, columns, 1, 2, 2, 1, 40});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.inner << " x " << c.columns);
    // Extra rows and columns beyond each range keep it inside its array. For {3, 10, 17, 1, 2, 0,
    // 3, 7}, a is 5 × 14 and b is 13 × 21.
    const uint32_t a_columns = c.a_column + c.inner + 2;
    const uint32_t b_columns = c.b_column + c.columns + 1;
    AP4_ARRAY* a = make(c.a_row + c.rows + 1, a_columns);
    AP4_ARRAY* b = make(c.b_row + c.inner + 3, b_columns);
    // The seeds differ (rows for a, columns + 7 for b), so a and b draw different streams.
    // size_t{a->rows} reads the packed field by value and widens before the multiply.
    const std::vector<float> av = product_reference_values(size_t{a->rows} * a_columns, c.rows, c.spread);
    const std::vector<float> bv = product_reference_values(size_t{b->rows} * b_columns, c.columns + 7, c.spread);
    std::copy(av.begin(), av.end(), ap4a_GetDataAddress(a));
    std::copy(bv.begin(), bv.end(), ap4a_GetDataAddress(b));
    // Range corners are inclusive, so the last row is a_row + rows − 1.
    const AP4_RANGE ra{{int32_t(c.a_row), int32_t(c.a_column)},
                       {int32_t(c.a_row + c.rows - 1), int32_t(c.a_column + c.inner - 1)}};
    const AP4_RANGE rb{{int32_t(c.b_row), int32_t(c.b_column)},
                       {int32_t(c.b_row + c.inner - 1), int32_t(c.b_column + c.columns - 1)}};
    AP4_ARRAY* p = pair(AP4_MSG_MATRIX_PRODUCT, a, ra, b, rb);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(packed(p->rows), c.rows);
    ASSERT_EQ(packed(p->columns), c.columns);
    // The reference reads the same values by pointer offset (row × stride + column) with each
    // array's full width as stride.
    const std::vector<float> expected =
        producttest::plain_product(av.data() + c.a_row * a_columns + c.a_column, a_columns,
                                   bv.data() + c.b_row * b_columns + c.b_column, b_columns, c.rows, c.inner, c.columns);
    const std::vector<float> got = values(p);
    // Differences are counted and then checked once, so a wrong case gives one failure rather than
    // one per element.
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (bits_of(got[i]) != bits_of(expected[i])) ++differing;
    EXPECT_EQ(differing, 0u);
    for (AP4_ARRAY* x : {a, b, p}) destroy(x);
  }
}

// The dot product takes its first range from the receiver, and the second array and range from the
// parameter. It writes through the result pointer.
TEST_F(ArrayArithmetic, DotProductOfRowsOrColumnsAndMissingPairs) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(2, 3, {1, 2, 3, 4, nan, 6});
  float result = 0;
  // Row 0 (1, 2, 3) with row 1 (4, NaN, 6): one pair with a missing value makes the whole result
  // missing.
  AP4_DOTPARM rows{AP4_RANGE{{0, 0}, {0, 2}}, a, AP4_RANGE{{1, 0}, {1, 2}}, &result};
  EXPECT_EQ(send(AP4_MSG_DOT_PRODUCT, a, &rows), 1u);
  EXPECT_TRUE(std::isnan(result));
  AP4_ARRAY* b = of(1, 3, {4, 5, 6});
  // Row 0 of a against the whole 1 × 3 b: 4 + 10 + 18 = 32.
  AP4_DOTPARM plain{AP4_RANGE{{0, 0}, {0, 2}}, b, kWhole, &result};
  EXPECT_EQ(send(AP4_MSG_DOT_PRODUCT, a, &plain), 1u);
  EXPECT_EQ(result, 32);
  // Column 0 (1, 4) with column 2 (3, 6): 3 + 24 = 27.
  AP4_DOTPARM columns{AP4_RANGE{{0, 0}, {1, 0}}, a, AP4_RANGE{{0, 2}, {1, 2}}, &result};
  EXPECT_EQ(send(AP4_MSG_DOT_PRODUCT, a, &columns), 1u);
  EXPECT_EQ(result, 27);
  // A row does not pair with a column of the same length, nor a block with anything.
  AP4_DOTPARM crossed{AP4_RANGE{{0, 0}, {0, 1}}, a, AP4_RANGE{{0, 0}, {1, 0}}, &result};
  EXPECT_EQ(send(AP4_MSG_DOT_PRODUCT, a, &crossed), 0u);
  AP4_DOTPARM block{kWhole, a, kWhole, &result};
  EXPECT_EQ(send(AP4_MSG_DOT_PRODUCT, a, &block), 0u);
  // No address for the result: the call returns 0.
  AP4_DOTPARM nowhere{AP4_RANGE{{0, 0}, {0, 2}}, b, kWhole, nullptr};
  EXPECT_EQ(send(AP4_MSG_DOT_PRODUCT, a, &nowhere), 0u);
  destroy(a);
  destroy(b);
}

// ---------------------------------------------------------------------------
// Sums, products and operations with a value

TEST_F(ArrayArithmetic, SumsAndProductsOfRanges) {
  // Sums and products of ranges keep missing values. Their sum is exactly the AP_NAN_BITS pattern,
  // and overflow is kept as the float result.
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(1, 4, {1, 2, nan, 1e30f});
  AP4_ARRAY* b = of(1, 4, {10, -0.5f, 3, 1e30f});
  AP4_ARRAY* sum = pair(AP4_MSG_ADD_ARRAYS, a, kWhole, b, kWhole);
  AP4_ARRAY* product = pair(AP4_MSG_MULTIPLY_ARRAYS, a, kWhole, b, kWhole);
  const std::vector<float> s = values(sum);
  EXPECT_EQ(s[0], 11);
  EXPECT_EQ(s[1], 1.5f);
  // NaN + 3 must come out as the exact missing pattern, not just any NaN.
  EXPECT_EQ(bits_of(s[2]), AP_NAN_BITS);
  EXPECT_EQ(s[3], 2e30f);
  const std::vector<float> p = values(product);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], -1);
  EXPECT_TRUE(std::isnan(p[2]));
  // 1e30 × 1e30 = 1e60 is past the float range, so it is stored as infinity.
  EXPECT_TRUE(std::isinf(p[3])) << "the plain product, stored as f32";
  // A 1 x 5 range does not pair with a 1 x 4 one.
  AP4_ARRAY* five = of(1, 5, {1, 2, 3, 4, 5});
  EXPECT_EQ(pair(AP4_MSG_ADD_ARRAYS, five, kWhole, a, kWhole), nullptr);
  EXPECT_EQ(pair(AP4_MSG_MULTIPLY_ARRAYS, a, kWhole, five, kWhole), nullptr);
  for (AP4_ARRAY* x : {a, b, sum, product, five}) destroy(x);
}

// Each operation with a value changes only the range (column 1 of the 2 × 2 array, values 2 and
// 4), and leaves missing values missing.
TEST_F(ArrayArithmetic, OperationsWithAValueChangeTheRangeAndKeepMissingValues) {
  const float nan = AP1_GetNaNSG_MATH();
  struct Case {
    uint16_t message;
    float value;
    std::vector<float> expected;  // the range (column 1) changed, the rest not
  };
  // Column 1 becomes 2 + 2.5 = 4.5 and 4 + 2.5 = 6.5; 2 − 2.5 and 4 − 2.5; 2 × −3 and 4 × −3; 2 /
  // 4 and 4 / 4.
  for (const Case& c : {Case{AP4_MSG_ADD_SCALAR, 2.5f, {1, 4.5f, 3, 6.5f}},
                        Case{AP4_MSG_SUBTRACT_SCALAR, 2.5f, {1, -0.5f, 3, 1.5f}},
                        Case{AP4_MSG_MULTIPLY_SCALAR, -3, {1, -6, 3, -12}},
                        Case{AP4_MSG_DIVIDE_SCALAR, 4, {1, 0.5f, 3, 1}}}) {
    AP4_ARRAY* a = of(2, 2, {1, 2, 3, 4});
    AP4_ARRAY* b = of(1, 3, {nan, 2, 3});
    // Rows 0–1 of column 1.
    AP4_SCALARPARM parameter{AP4_RANGE{{0, 1}, {1, 1}}, c.value};
    EXPECT_EQ(send(c.message, a, &parameter), 1u) << c.message;
    EXPECT_EQ(values(a), c.expected) << c.message;
    AP4_SCALARPARM whole{kWhole, c.value};
    EXPECT_EQ(send(c.message, b, &whole), 1u);
    // The missing value must keep its exact bit pattern after the operation.
    EXPECT_EQ(bits_of(values(b)[0]), AP_NAN_BITS) << c.message;
    // Row 2 is past the end of the 2-row a: the call returns 0 and a keeps the values from the
    // first call.
    AP4_SCALARPARM outside{AP4_RANGE{{0, 0}, {2, 0}}, c.value};
    EXPECT_EQ(send(c.message, a, &outside), 0u) << c.message;
    EXPECT_EQ(values(a), c.expected) << c.message << ": a refused range changes nothing";
    destroy(a);
    destroy(b);
  }
}

// ---------------------------------------------------------------------------
// Minimum and maximum

class RangeStatistics : public ArrayArithmetic {
 protected:
  // Packs the range and four output addresses into AP4_MINMAXPOSITIONSPARM. The tests pass nullptr
  // for either position, and a missing value address makes the call return 0.
  static uint32_t min_max_at(AP4_ARRAY* array, AP4_RANGE range, float* low, AP4_CELL* low_at, float* high,
                             AP4_CELL* high_at) {
    AP4_MINMAXPOSITIONSPARM parameter{range, low, low_at, high, high_at};
    return send(AP4_MSG_MIN_MAX_POSITIONS, array, &parameter);
  }
  // replacement stands in for missing values. AP_NOT_GIVEN instead leaves them out of the count,
  // as the tests below show.
  static uint32_t stat(uint16_t message, AP4_ARRAY* array, AP4_RANGE range, float replacement, float* out) {
    AP4_STATPARM parameter{range, replacement, out};
    return send(message, array, &parameter);
  }
};

// Ties go to the first element in row-major order. In row 1 (3, 1, 1, 5) the minimum 1 is at
// column 1, not 2, and the 9s of row 0 give (0, 0).
TEST_F(RangeStatistics, MinimumAndMaximumTakeTheFirstOfEqualExtremes) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(2, 4, {9, 9, 9, 9, 3, 1, 1, 5});
  float low = 0, high = 0;
  AP4_CELL low_at{-1, -1}, high_at{-1, -1};
  EXPECT_EQ(min_max_at(a, AP4_RANGE{{1, 0}, {1, 3}}, &low, &low_at, &high, &high_at), 1u);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 5);
  EXPECT_EQ(low_at.row, 1);
  EXPECT_EQ(low_at.column, 1);
  EXPECT_EQ(high_at.row, 1);
  EXPECT_EQ(high_at.column, 3);
  EXPECT_EQ(min_max_at(a, kWhole, &low, &low_at, &high, &high_at), 1u);
  EXPECT_EQ(high, 9);
  EXPECT_EQ(high_at.row, 0);
  EXPECT_EQ(high_at.column, 0);

  AP4_MINMAXPARM plain{kWhole, &low, &high};
  EXPECT_EQ(send(AP4_MSG_MIN_MAX, a, &plain), 1u);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 9);
  // Leaving out 9 and 1 (about equal counts as equal).
  AP4_MINMAXEXCLUDINGPARM excluding{kWhole, &low, &high, 9.0000001f};
  EXPECT_EQ(send(AP4_MSG_MIN_MAX_EXCLUDING, a, &excluding), 1u);
  EXPECT_EQ(high, 5);
  // The same struct is reused with a new exclusion. With 1 left out, the lowest is 3.
  excluding.exclusion = 1;
  EXPECT_EQ(send(AP4_MSG_MIN_MAX_EXCLUDING, a, &excluding), 1u);
  EXPECT_EQ(low, 3);
  // A missing exclusion value leaves nothing out.
  excluding.exclusion = nan;
  EXPECT_EQ(send(AP4_MSG_MIN_MAX_EXCLUDING, a, &excluding), 1u);
  EXPECT_EQ(low, 1);
  destroy(a);
}

// A range with nothing to take reports missing extremes but still returns 1.
TEST_F(RangeStatistics, MinimumAndMaximumOfNothingAreMissing) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(1, 3, {nan, nan, 7});
  float low = 0, high = 0;
  EXPECT_EQ(min_max_at(a, AP4_RANGE{{0, 0}, {0, 1}}, &low, nullptr, &high, nullptr), 1u);
  EXPECT_TRUE(std::isnan(low));
  EXPECT_TRUE(std::isnan(high));
  // The range holds only the 7, which is excluded, so nothing is left.
  AP4_MINMAXEXCLUDINGPARM all_excluded{AP4_RANGE{{0, 2}, {0, 2}}, &low, &high, 7};
  EXPECT_EQ(send(AP4_MSG_MIN_MAX_EXCLUDING, a, &all_excluded), 1u);
  EXPECT_TRUE(std::isnan(low));
  // An invalid range: 0, both missing; no address for a value: 0.
  low = high = 0;
  EXPECT_EQ(min_max_at(a, AP4_RANGE{{0, 0}, {0, 3}}, &low, nullptr, &high, nullptr), 0u);
  EXPECT_TRUE(std::isnan(low));
  EXPECT_TRUE(std::isnan(high));
  // A null maximum address: refused.
  EXPECT_EQ(min_max_at(a, kWhole, &low, nullptr, nullptr, nullptr), 0u);
  destroy(a);
}

// ---------------------------------------------------------------------------
// Sum, mean and standard deviation. References: tests/data/array/stddev_reference.py
// (numpy, ddof=1), its output beside it.

TEST_F(RangeStatistics, SumAndMeanReplaceOrLeaveOutMissingValues) {
  // The first row holds 1, NaN, 3. Left out: sum 4, mean 4 / 2 = 2. Replaced by 10: sum 14.
  // Replaced by 0: mean 4 / 3.
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(2, 3, {1, nan, 3, 100, 100, 100});
  const AP4_RANGE first_row{{0, 0}, {0, 2}};
  float out = -1;
  EXPECT_EQ(stat(AP4_MSG_SUM, a, first_row, AP_NOT_GIVEN, &out), 1u);
  EXPECT_EQ(out, 4);
  EXPECT_EQ(stat(AP4_MSG_SUM, a, first_row, 10, &out), 1u);
  EXPECT_EQ(out, 14);
  EXPECT_EQ(stat(AP4_MSG_MEAN, a, first_row, AP_NOT_GIVEN, &out), 1u);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(stat(AP4_MSG_MEAN, a, first_row, 0, &out), 1u);
  EXPECT_FLOAT_EQ(out, 4.0f / 3.0f);
  // Nothing taken: the mean is missing.
  EXPECT_EQ(stat(AP4_MSG_MEAN, a, AP4_RANGE{{0, 1}, {0, 1}}, AP_NOT_GIVEN, &out), 1u);
  EXPECT_TRUE(std::isnan(out));
  // Refused: an invalid range (the mean then missing), no address.
  out = -1;
  // Row 2 is outside a. The refused sum leaves out untouched at −1, while the refused mean writes
  // NaN.
  EXPECT_EQ(stat(AP4_MSG_SUM, a, AP4_RANGE{{0, 0}, {2, 0}}, 0, &out), 0u);
  EXPECT_EQ(out, -1);
  EXPECT_EQ(stat(AP4_MSG_MEAN, a, AP4_RANGE{{0, 0}, {2, 0}}, 0, &out), 0u);
  EXPECT_TRUE(std::isnan(out));
  EXPECT_EQ(stat(AP4_MSG_SUM, a, kWhole, 0, nullptr), 0u);
  destroy(a);
}

// Adding 1 to 16777216 = 2^24 in float rounds back to 2^24, both times.
TEST_F(RangeStatistics, SumAccumulatesInSinglePrecision) {
  // 2^24 + 1 + 1 in f32 steps stays 2^24; a double accumulator would give 2^24 + 2.
  AP4_ARRAY* a = of(1, 3, {16777216.0f, 1, 1});
  float out = 0;
  EXPECT_EQ(stat(AP4_MSG_SUM, a, kWhole, AP_NOT_GIVEN, &out), 1u);
  EXPECT_EQ(out, 16777216.0f);
  destroy(a);
}

// Sample deviation, divided by count − 1. The eight values have mean 5, and the squared deviations
// 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32, so √(32 / 7) ≈ 2.138. Replaced: {1, 0, 3, 8} gives √(38 /
// 3). Left out: {1, 3, 8} gives √(26 / 2).
TEST_F(RangeStatistics, StandardDeviationIsTheSampleDeviation) {
  const float nan = AP1_GetNaNSG_MATH();
  struct Case {
    const char* name;
    std::vector<float> data;
    float replacement;
    double expected;
  };
  for (const Case& c : {Case{"eight values", {2, 4, 4, 4, 5, 5, 7, 9}, AP_NOT_GIVEN, 2.1380899352993952},
                        Case{"NaN replaced by 0", {1, nan, 3, 8}, 0, 3.5590260840104371},
                        Case{"NaN left out", {1, nan, 3, 8}, AP_NOT_GIVEN, 3.6055512754639891},
                        Case{"two values", {1e6f, 1e6f + 2}, AP_NOT_GIVEN, 1.4142135623730951}}) {
    AP4_ARRAY* a = make(2, static_cast<uint32_t>(c.data.size()));
    // The data goes into row 1 only, and the range selects that row, so row 0 must not count.
    std::copy(c.data.begin(), c.data.end(), ap4a_GetDataAddress(a) + c.data.size());  // the second row
    float out = -1;
    EXPECT_EQ(stat(AP4_MSG_STD_DEV, a, AP4_RANGE{{1, 0}, {1, static_cast<int32_t>(c.data.size()) - 1}},
                   c.replacement, &out),
              1u)
        << c.name;
    // The tolerance is relative: one part in a million of the expected value.
    EXPECT_NEAR(out, c.expected, c.expected * 1e-6) << c.name;
    destroy(a);
  }
}

// With fewer than two values taken the call returns 0 and writes 0, not NaN. There is no division
// by count − 1 = 0.
TEST_F(RangeStatistics, StandardDeviationOfFewerThanTwoValuesIsZero) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* a = of(1, 3, {5, nan, nan});
  float out = -1;
  EXPECT_EQ(stat(AP4_MSG_STD_DEV, a, AP4_RANGE{{0, 0}, {0, 0}}, AP_NOT_GIVEN, &out), 0u);
  EXPECT_EQ(out, 0);
  // Three elements, but one taken: no division by zero.
  out = -1;
  EXPECT_EQ(stat(AP4_MSG_STD_DEV, a, kWhole, AP_NOT_GIVEN, &out), 0u);
  EXPECT_EQ(out, 0);
  // None taken.
  EXPECT_EQ(stat(AP4_MSG_STD_DEV, a, AP4_RANGE{{0, 1}, {0, 2}}, AP_NOT_GIVEN, &out), 0u);
  EXPECT_EQ(out, 0);
  // Replaced, all three count: 5, 5, 5.
  EXPECT_EQ(stat(AP4_MSG_STD_DEV, a, kWhole, 5, &out), 1u);
  EXPECT_EQ(out, 0);
  // An invalid range: 0 and 0.
  out = -1;
  // Column 3 is past the end: 0, with out set to 0.
  EXPECT_EQ(stat(AP4_MSG_STD_DEV, a, AP4_RANGE{{0, 0}, {0, 3}}, 0, &out), 0u);
  EXPECT_EQ(out, 0);
  destroy(a);
}

// ---------------------------------------------------------------------------
// Pseudo-inverse. References: tests/data/array/pinv_reference.py (numpy pinv
// of full-rank matrices), its output beside it.

TEST_F(ArrayArithmetic, PseudoInverseIsTheLeftOrRightInverseTheShapeAllows) {
  // kind 1 asks for the left inverse, which the tall 3 × 2 matrix allows, and kind 2 for the right
  // inverse of the wide 2 × 3. A kind the shape does not allow, or kind 3, is refused. The
  // fallback message must give the same values.
  AP4_ARRAY* tall = of(3, 2, {1, 2, 3, 4, 5, 7});
  AP4_ARRAY* wide = of(2, 3, {1, 0, 2, 0, 1, 1});
  struct Case {
    AP4_ARRAY* array;
    uint16_t kind;
    uint16_t message;
    std::vector<double> expected;  // empty: refused
  };
  const std::vector<double> tall_inverse{-2.07142857, 0.785714286, 0.142857143, 1.5, -0.5, 0.0};
  const std::vector<double> wide_inverse{0.333333333, -0.333333333, -0.333333333, 0.833333333, 0.333333333,
                                         0.166666667};
  for (const Case& c : {Case{tall, 1, AP4_MSG_PSEUDO_INVERSE, tall_inverse},
                        Case{tall, 1, AP4_MSG_PSEUDO_INVERSE_FALLBACK, tall_inverse},
                        Case{wide, 2, AP4_MSG_PSEUDO_INVERSE, wide_inverse},
                        Case{wide, 2, AP4_MSG_PSEUDO_INVERSE_FALLBACK, wide_inverse},
                        Case{wide, 1, AP4_MSG_PSEUDO_INVERSE, {}}, Case{tall, 2, AP4_MSG_PSEUDO_INVERSE, {}},
                        Case{tall, 3, AP4_MSG_PSEUDO_INVERSE, {}}}) {
    uint16_t kind = c.kind;
    // The parameter is the address of a local copy of the kind.
    AP4_ARRAY* inverse = ap_result_object<AP4_ARRAY>(send(c.message, c.array, &kind));
    if (c.expected.empty()) {
      EXPECT_EQ(inverse, nullptr) << c.kind;
      continue;
    }
    ASSERT_NE(inverse, nullptr) << c.kind;
    // The inverse has the transposed shape: 2 × 3 for the tall matrix, 3 × 2 for the wide.
    const uint32_t rows = inverse->rows, columns = inverse->columns;  // packed fields, read by value
    const uint32_t array_rows = c.array->rows, array_columns = c.array->columns;
    EXPECT_EQ(rows, array_columns);
    EXPECT_EQ(columns, array_rows);
    const std::vector<float> got = values(inverse);
    // The normal equations square the condition (about 30 for the tall
    // matrix) in single precision: some 1e-5 of error is expected.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4) << c.kind << " at " << i;
    destroy(inverse);
  }
  destroy(tall);
  destroy(wide);
}


// ---------------------------------------------------------------------------
// Rows scaled by a vector

TEST_F(ArrayArithmetic, RowsAreScaledByAVectorAlongARowOrDownAColumn) {
  // Scaling multiplies each row i of b's range by element i of the vector range taken from v. The
  // result holds only the scaled range.
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* b = of(3, 2, {1, 10, 2, 20, 3, 30});
  AP4_ARRAY* v = of(3, 3, {2, -1, 0.5f, 4, 9, 9, nan, 9, 9});
  struct Case {
    const char* what;
    AP4_RANGE vector;
    AP4_RANGE scaled;
    std::vector<float> expected;  // empty: refused
  };
  // Along (2, −1, 0.5): b's rows become ×2, ×−1, ×0.5. Down (2, 4, NaN): the last row goes
  // missing. The partial case scales b's rows 1–2 of column 1 (20, 30) by v's row 1 (4, 9) to get
  // 80 and 270. A 2 × 2 vector range has length 2 either way, against b's 3 rows.
  const Case cases[] = {
      {"along the first row", AP4_RANGE{{0, 0}, {0, 2}}, kWhole, {2, 20, -2, -20, 1.5f, 15}},
      {"down the first column", AP4_RANGE{{0, 0}, {2, 0}}, kWhole, {2, 20, 8, 80, nan, nan}},
      {"a square range goes along its row", kWhole, kWhole, {2, 20, -2, -20, 1.5f, 15}},
      {"part of the other array", AP4_RANGE{{1, 0}, {1, 1}}, AP4_RANGE{{1, 1}, {2, 1}}, {80, 270}},
      {"neither fits", AP4_RANGE{{0, 0}, {1, 1}}, kWhole, {}},
  };
  for (const Case& c : cases) {
    AP4_PAIRPARM parameter{c.vector, b, c.scaled};
    auto* scaled = ap_result_object<AP4_ARRAY>(send(AP4_MSG_SCALE_ROWS, v, &parameter));
    if (c.expected.empty()) {
      EXPECT_EQ(scaled, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(scaled, nullptr) << c.what;
    const std::vector<float> got = values(scaled);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      // A missing value compares unequal to itself, so it is checked with isnan.
      if (std::isnan(c.expected[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << c.what << " at " << i;
      } else {
        EXPECT_EQ(got[i], c.expected[i]) << c.what << " at " << i;
      }
    }
    destroy(scaled);
  }
  destroy(b);
  destroy(v);
}

// ---------------------------------------------------------------------------
// Local polynomial fit. References: tests/data/array/polyfit_reference.py
// (numpy polyfit), its output beside it.

class PolynomialFit : public ArrayArithmetic {
 protected:
  // The call's return with the value, slope and curvature written at the chosen abscissa.
  struct Fit {
    uint32_t result;
    float value, slope, curvature;
  };
  // The outputs start at −1, so a test can see whether the call wrote them. A 1 × 1 array serves
  // only as the receiver of the message and is destroyed at once.
  static Fit fit(const float* data, int32_t n, int32_t m, int32_t degree, int32_t abscissa) {
    Fit out{0, -1, -1, -1};
    AP4_POLYFITPARM parameter{data, n, m, degree, abscissa, &out.value, &out.slope, &out.curvature};
    AP4_ARRAY* receiver = make(1, 1);
    out.result = send(AP4_MSG_POLY_FIT, receiver, &parameter);
    destroy(receiver);
    return out;
  }
};

// Curvature is the second derivative, twice the quadratic coefficient, so a degree-2 fit gives the
// same 1.19 wherever zero is placed. With n = 5 and m = 7 the fit takes the last five points 3,
// 5.5, 8, 12.5, 19 on x = −2..2. Their mean is 9.6 and the coefficient 50 / 70, so the value is
// 9.6 − 2 × 50 / 70 ≈ 8.171, the slope is 39 / 10 and the curvature 100 / 70.
TEST_F(PolynomialFit, ValueSlopeAndCurvatureAtZeroAgreeWithALeastSquaresReference) {
  const float points[] = {2.0f, 3.5f, 3.0f, 5.5f, 8.0f, 12.5f, 19.0f};
  struct Case {
    const char* what;
    int32_t n, degree, abscissa;
    double value, slope, curvature;
  };
  const Case cases[] = {
      {"degree 2 first at 0", 7, 2, AP4_POLYFIT_FIRST_AT_ZERO, 2.69047619, 0.928571429, 1.19047619},
      {"degree 2 last at 0", 7, 2, AP4_POLYFIT_LAST_AT_ZERO, 18.547619, 6.21428571, 1.19047619},
      {"degree 2 centred", 7, 2, 0, 5.26190476, 2.64285714, 1.19047619},
      {"degree 3 first at 0", 7, 3, AP4_POLYFIT_FIRST_AT_ZERO, 2.19047619, -0.738095238, -0.30952381},
      {"degree 3 last at 0", 7, 3, AP4_POLYFIT_LAST_AT_ZERO, 19.047619, 7.88095238, 2.69047619},
      {"degree 3 centred", 7, 3, 7, 5.26190476, 2.05952381, 1.19047619},
      {"last five centred", 5, 2, 0, 8.17142857, 3.9, 1.42857143},
  };
  for (const Case& c : cases) {
    const Fit got = fit(points, c.n, 7, c.degree, c.abscissa);
    EXPECT_EQ(got.result, 1u) << c.what;
    EXPECT_NEAR(got.value, c.value, 1e-4) << c.what;
    EXPECT_NEAR(got.slope, c.slope, 1e-4) << c.what;
    EXPECT_NEAR(got.curvature, c.curvature, 1e-4) << c.what;
  }
}

// Refused degrees (4 and 1) and a negative count return 0. Too few points return 1. Every case
// writes 0 to all three outputs, replacing the −1 set by fit.
TEST_F(PolynomialFit, RefusedOrTooFewPointsLeaveTheOutputsAtZero) {
  const float points[] = {1, 4, 9, 16};
  struct Case {
    const char* what;
    int32_t n, m, degree;
    uint32_t result;
  };
  for (const Case& c : {Case{"degree 4", 4, 4, 4, 0}, Case{"degree 1", 4, 4, 1, 0},
                        Case{"a negative count", -1, 4, 2, 0}, Case{"three points for degree 3", 3, 3, 3, 1},
                        Case{"no points", 4, 0, 2, 1}}) {
    const Fit got = fit(points, c.n, c.m, c.degree, 0);
    EXPECT_EQ(got.result, c.result) << c.what;
    EXPECT_EQ(got.value, 0) << c.what;
    EXPECT_EQ(got.slope, 0) << c.what;
    EXPECT_EQ(got.curvature, 0) << c.what;
  }
  // Any output may be left out.
  float slope = -1;
  // The points 1, 4, 9, 16 at x = 0, −1, −2, −3 lie exactly on (1 − x)^2, whose slope at 0 is −2.
  // The value and curvature addresses are null.
  EXPECT_EQ(ap4a_PolyFit(points, 4, 4, 2, AP4_POLYFIT_FIRST_AT_ZERO, nullptr, &slope, nullptr), 1u);
  EXPECT_NEAR(slope, -2.0, 1e-4) << "y = (1 - x)^2 on x = 0, -1, -2, -3";
}

}  // namespace
