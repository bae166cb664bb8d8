/*
 * Checks the array library's single and double compares, its missing and not-given markers, and
 * its small math helpers through parameterised gtest tables whose cases carry names, so a failure
 * shows which one broke. The compare tables run each pair in both orders, so every expectation
 * must also hold with the operands swapped. Floats that no literal gives are built from raw bit
 * patterns through from_bits. Results that must match exactly, such as a missing value or a signed
 * zero, are compared by their bits rather than with ==, because a NaN pattern never compares equal
 * to itself.
 */
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "array/array.h"
#include "array/array_fixture.h"

namespace {

using arraytest::bits_of;
using arraytest::kMissing;

// Copies the 32-bit pattern into a float with memcpy, which keeps the type-punning defined where a
// pointer cast would not.
float from_bits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

const float kInfinity = std::numeric_limits<float>::infinity();

// One compare case: `equal` is the 1 or 0 the compare must answer for a and b, in either order.
struct FloatPair {
  const char* name;
  float a;
  float b;
  uint16_t equal;
};

class SingleCompare : public testing::TestWithParam<FloatPair> {};

TEST_P(SingleCompare, DecidesEquality) {
  const FloatPair& c = GetParam();
  EXPECT_EQ(AP1_KovFloatCompareSG_MATH(c.a, c.b), c.equal);
  EXPECT_EQ(AP1_KovFloatCompareSG_MATH(c.b, c.a), c.equal) << "the compare is symmetric";
}

// The tolerance these cases pin is relative. 1 against 1 + 2^-20 differs by 2^-20, and divided by
// the larger magnitude 1 + 2^-20 that falls just under 2^-20, so the pair is equal. 2 against 2 -
// 2^-19 gives exactly 2^-19 / 2 = 2^-20, so the pair is not. Two values no larger in magnitude
// than FLT_MIN are equal whatever their signs, two equal infinities are not, and a quiet NaN
// pattern matches the missing marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleCompare,
    testing::Values(FloatPair{"TwoMissing", kMissing, kMissing, 1},
                    FloatPair{"MissingAndZero", kMissing, 0.0f, 0},
                    FloatPair{"QuietNaNPatternIsMissing", from_bits(0x7FC00000), kMissing, 1},
                    FloatPair{"InfinityIsNotMissing", kInfinity, kMissing, 0},
                    FloatPair{"BothBelowSmallestNormal", 1e-39f, -1e-40f, 1},
                    FloatPair{"SmallestNormalAndZero", FLT_MIN, 0.0f, 1},
                    FloatPair{"SubnormalAndTiny", 1e-39f, 1e-30f, 0},
                    FloatPair{"ZeroAndTiny", 0.0f, 1e-30f, 0},
                    FloatPair{"WithinTwoToMinus21", 1.0f, 1.0f + std::ldexp(1.0f, -21), 1},
                    FloatPair{"BeyondTwoToMinus19", 1.0f, 1.0f + std::ldexp(1.0f, -19), 0},
                    FloatPair{"JustBelowTolerance", 1.0f, 1.0f + std::ldexp(1.0f, -20) - std::ldexp(1.0f, -23), 1},
                    FloatPair{"DividedByTheLargerMagnitude", 1.0f, 1.0f + std::ldexp(1.0f, -20), 1},
                    FloatPair{"ExactlyAtTolerance", 2.0f, 2.0f - std::ldexp(1.0f, -19), 0},
                    FloatPair{"HalfTheTolerance", 2.0f, 2.0f - std::ldexp(1.0f, -20), 1},
                    FloatPair{"OppositeSigns", 1.0f, -1.0f, 0},
                    FloatPair{"NotGivenMarker", AP_NOT_GIVEN, -3720006.5f, 1},
                    FloatPair{"NotGivenNeighbour", AP_NOT_GIVEN, -3720000.0f, 0},
                    FloatPair{"EqualInfinities", kInfinity, kInfinity, 0},
                    FloatPair{"LargeValues", 3.0e38f, 3.0e38f, 1}),
    [](const testing::TestParamInfo<FloatPair>& info) { return std::string(info.param.name); });

struct DoublePair {
  const char* name;
  double a;
  double b;
  uint16_t equal;
};

class DoubleCompare : public testing::TestWithParam<DoublePair> {};

TEST_P(DoubleCompare, DecidesEquality) {
  const DoublePair& c = GetParam();
  EXPECT_EQ(AP1_KovFloatCompareDB_MATH(c.a, c.b), c.equal);
  EXPECT_EQ(AP1_KovFloatCompareDB_MATH(c.b, c.a), c.equal);
}

// Taken from the library rather than built from bits, so the double cases use whichever pattern it
// hands out.
const double kMissingDb = AP1_GetNaNDB_MATH();

// The same relative rule with a tolerance of 2^-47: 2 against 2 - 2^-46 is exactly 2^-47 apart
// relatively and unequal, while 2 - 2^-47 is equal. A step of 2^-30, which the single compare
// would accept, is a difference here.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleCompare,
    testing::Values(DoublePair{"TwoMissing", kMissingDb, kMissingDb, 1},
                    DoublePair{"MissingAndZero", kMissingDb, 0.0, 0},
                    DoublePair{"InfinityIsNotMissing", std::numeric_limits<double>::infinity(), kMissingDb, 0},
                    DoublePair{"BothBelowSmallestNormal", 1e-310, -1e-320, 1},
                    DoublePair{"ZeroAndTiny", 0.0, 1e-300, 0},
                    DoublePair{"WithinTwoToMinus48", 1.0, 1.0 + std::ldexp(1.0, -48), 1},
                    DoublePair{"ExactlyAtTolerance", 2.0, 2.0 - std::ldexp(1.0, -46), 0},
                    DoublePair{"HalfTheTolerance", 2.0, 2.0 - std::ldexp(1.0, -47), 1},
                    DoublePair{"BeyondTwoToMinus46", 1.0, 1.0 + std::ldexp(1.0, -46), 0},
                    DoublePair{"SinglePrecisionStepIsDifferent", 1.0, 1.0 + std::ldexp(1.0, -30), 0}),
    [](const testing::TestParamInfo<DoublePair>& info) { return std::string(info.param.name); });

// Both missing markers have every bit set, so they are NaN patterns with the sign bit on; the
// not-given marker's exact pattern is pinned as well.
TEST(Markers, MissingValuesHaveEveryBitSet) {
  EXPECT_EQ(bits_of(AP1_GetNaNSG_MATH()), 0xFFFFFFFFu);
  uint64_t bits;
  const double missing = AP1_GetNaNDB_MATH();
  std::memcpy(&bits, &missing, sizeof bits);
  EXPECT_EQ(bits, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(bits_of(AP_NOT_GIVEN), 0xCA630D1Au);
}

// 0xFFC00001 carries a payload and the sign bit and still counts as missing, so a NaN need not
// match the marker's own pattern. Infinity, whose exponent is also all ones, does not count.
TEST(Markers, MissingIsDecidedByBitsNotByNaNRules) {
  EXPECT_TRUE(ap1_is_missing(from_bits(0x7FC00000)));
  EXPECT_TRUE(ap1_is_missing(from_bits(0xFFC00001)));
  EXPECT_FALSE(ap1_is_missing(from_bits(0x7F800000)));  // infinity
  EXPECT_TRUE(ap1_is_missing_db(kMissingDb));
  EXPECT_FALSE(ap1_is_missing_db(std::numeric_limits<double>::infinity()));
}

struct RootCase {
  const char* name;
  float input;
  float expected;  // compared bit for bit
};

class SquareRoot : public testing::TestWithParam<RootCase> {};

// The returning form and the in-place form must give the same bits for every case.
TEST_P(SquareRoot, FollowsTheMarkerRules) {
  const RootCase& c = GetParam();
  EXPECT_EQ(bits_of(AP1_SquareRoot_MATH(c.input)), bits_of(c.expected));
  float in_place = c.input;
  AP1_SQRT_MATH(&in_place);
  EXPECT_EQ(bits_of(in_place), bits_of(c.expected));
}

// A negative input becomes the missing marker, but -1e-40, which is no larger in magnitude than
// FLT_MIN, gives +0.0 instead. A positive input under FLT_MIN also gives 0 rather than its root.
// The bitwise compare tells +0.0 from -0.0.
INSTANTIATE_TEST_SUITE_P(Cases, SquareRoot,
                         testing::Values(RootCase{"Positive", 6.25f, 2.5f},
                                         RootCase{"Negative", -4.0f, kMissing},
                                         RootCase{"TinyNegative", -1e-40f, 0.0f},
                                         RootCase{"TinyPositive", 1e-39f, 0.0f},
                                         RootCase{"Missing", kMissing, kMissing}),
                         [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

// Null addresses must be accepted without a crash; the square of -3 shows that the helper
// overwrites its argument in place.
TEST(MathHelpers, NullPointersAreLeftAlone) {
  AP1_SQRT_MATH(nullptr);
  AP1_Square_MATH(nullptr);
  float value = -3.0f;
  AP1_Square_MATH(&value);
  EXPECT_EQ(value, 9.0f);
}

// With both operands missing, the minimum answers FLT_MAX and the maximum -FLT_MAX, values that
// lose to any finite operand. With one operand missing, the other is the answer, so a missing
// value never wins.
TEST(MathHelpers, MinAndMaxIgnoreMissingOperands) {
  EXPECT_EQ(AP1_Min_MATH(kMissing, kMissing), FLT_MAX);
  EXPECT_EQ(AP1_Max_MATH(kMissing, kMissing), -FLT_MAX);
  EXPECT_EQ(AP1_Min_MATH(kMissing, 2.0f), 2.0f);
  EXPECT_EQ(AP1_Min_MATH(2.0f, kMissing), 2.0f);
  EXPECT_EQ(AP1_Max_MATH(kMissing, -2.0f), -2.0f);
  EXPECT_EQ(AP1_Min_MATH(1.0f, 2.0f), 1.0f);
  EXPECT_EQ(AP1_Max_MATH(1.0f, 2.0f), 2.0f);
  // Equal operands: the maximum answers the second, so a -0.0 shows which.
  EXPECT_TRUE(std::signbit(AP1_Max_MATH(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(AP1_Min_MATH(0.0f, -0.0f)));
}

// Making an element answers 1 and fills first and second, or answers 0 for a null address. The
// compare takes order into account, so (3, 7) does not match (7, 3).
TEST(MathHelpers, ElementPairs) {
  AP1_ELEMENT element{};
  EXPECT_EQ(AP1_lpMakeElement_MATH(&element, 3, 7), 1);
  EXPECT_EQ(element.first, 3u);
  EXPECT_EQ(element.second, 7u);
  EXPECT_EQ(AP1_lpMakeElement_MATH(nullptr, 3, 7), 0);
  EXPECT_EQ(AP1_CompareElements_MATH(3, 7, 3, 7), 1);
  EXPECT_EQ(AP1_CompareElements_MATH(3, 7, 7, 3), 0);
}

// Bits run from 0 to 31 in the 32-bit word, so bit 31 is 0x80000000. Bits 32 and 40 are refused
// with 0 and leave the word as it was.
TEST(MathHelpers, BitWords) {
  uint32_t word = 0;
  EXPECT_EQ(AP1_SetBitLong_MATH(&word, 31), 1);
  EXPECT_EQ(word, 0x80000000u);
  EXPECT_EQ(AP1_SetBitLong_MATH(&word, 32), 0);
  EXPECT_EQ(word, 0x80000000u);
  EXPECT_EQ(AP1_SetBitLong_MATH(nullptr, 1), 0);
  EXPECT_EQ(ap1_ClearBitLong(&word, 31), 1);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(ap1_ClearBitLong(&word, 40), 0);
}

}  // namespace
