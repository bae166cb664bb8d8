// The apodization windows against their closed forms in the normalised
// distance x = (i - c) / (n - c), the specified values at the ends and the
// centre, and the refusals of a centre outside the vector.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "array/array.h"
#include "array/array_fixture.h"

namespace {

using arraytest::kPi;

using Kernel = std::function<void(float*, int32_t, int32_t)>;

// Norton-Beer shape in q = 1 - x², with no q³ term. At x = 0 the weight is the sum of the
// coefficients, which is 1 for each set below (weak: 0.384093 - 0.087577 + 0.703484). At x = ±1
// only c0 remains, and past |x| = 1 the q² and q⁴ terms grow fast.
double norton_beer(double x, double c0, double c1, double c2, double c4) {
  const double q = 1 - x * x;
  return c0 + c1 * q + c2 * q * q + c4 * q * q * q * q;
}

// One parameter of the suite: the name used in test names and failure output, the in-place kernel
// under test, and its closed-form weight in the normalised distance x.
struct Window {
  const char* name;
  Kernel kernel;
  std::function<double(double)> weight;
};

void PrintTo(const Window& window, std::ostream* out) { *out << window.name; }

// The ApodizationValues tests pick windows by index (0 Triangle, 4 Cosine, 5 BlackmanHarris, 6
// Hamming), so the order of this list matters.
const std::vector<Window>& windows() {
  static const std::vector<Window> all = {
      {"Triangle", [](float* d, int32_t n, int32_t c) { ap4c_ApodizeTriangle(d, n, c); },
       [](double x) { return 1 - std::abs(x); }},
      {"NortonBeerWeak", [](float* d, int32_t n, int32_t c) { ap4c_ApodizeNortonBeerWeak(d, n, c); },
       [](double x) { return norton_beer(x, 0.384093, -0.087577, 0.703484, 0); }},
      {"NortonBeerMedium", [](float* d, int32_t n, int32_t c) { ap4c_ApodizeNortonBeerMedium(d, n, c); },
       [](double x) { return norton_beer(x, 0.152442, -0.136176, 0.983734, 0); }},
      {"NortonBeerStrong", [](float* d, int32_t n, int32_t c) { ap4c_ApodizeNortonBeerStrong(d, n, c); },
       [](double x) { return norton_beer(x, 0.045335, 0, 0.554883, 0.399782); }},
      {"Cosine", ap4c_ApodizeCosine, [](double x) { return std::cos(kPi / 2 * x); }},
      {"BlackmanHarris", ap4c_ApodizeBlackmanHarris,
       [](double x) {
         // At x = 0 the four terms sum to 1. At x = -1 they give 0.35875 - 0.48829 + 0.14128 -
         // 0.01168 = 0.00006.
         return 0.35875 + 0.48829 * std::cos(kPi * x) + 0.14128 * std::cos(2 * kPi * x) +
                0.01168 * std::cos(3 * kPi * x);
       }},
      {"Hamming", ap4c_ApodizeHamming, [](double x) { return 0.54 + 0.46 * std::cos(kPi * x); }},
  };
  return all;
}

// The kernel starts from all ones and multiplies, so the vector ends up holding exactly its
// weights.
std::vector<float> weights_of(const Window& window, int32_t n, int32_t c) {
  std::vector<float> data(n, 1.0f);
  window.kernel(data.data(), n, c);
  return data;
}

class Apodization : public testing::TestWithParam<Window> {};

// The centre at the start, in the middle, past the middle (the left side
// then reaches beyond x = -1) and at the last point.
TEST_P(Apodization, WeightsFollowTheClosedFormAroundEveryCentre) {
  const Window& window = GetParam();
  struct Placement {
    int32_t n, c;
  };
  for (const Placement p : {Placement{8, 0}, Placement{8, 4}, Placement{9, 3}, Placement{8, 6}, Placement{7, 6},
                            Placement{64, 20}, Placement{1, 0}}) {
    const std::vector<float> data = weights_of(window, p.n, p.c);
    for (int32_t i = 0; i < p.n; ++i) {
      // For n 8, c 6 the first point gets x = -6 / 2 = -3. c is below n in every placement, so the
      // divisor is never zero; n 1, c 0 gives only x = 0.
      const double x = static_cast<double>(i - p.c) / (p.n - p.c);
      // Far left of a late centre the polynomials reach hundreds: the error is relative.
      const double expected = window.weight(x);
      // The bound widens with n: for n 64 it is 6.5e-5 times the larger of 1 and the expected
      // weight.
      EXPECT_NEAR(data[i], expected, 1e-6 * (p.n + 1) * std::max(1.0, std::abs(expected)))
          << "n " << p.n << " c " << p.c << " i " << i;
    }
    // x is 0 at the centre, where every closed form above gives 1.
    EXPECT_NEAR(data[p.c], 1.0, 1e-6 * (p.n + 1)) << "n " << p.n << " c " << p.c;
  }
}

TEST_P(Apodization, LeavesTheDataAloneForACentreOutsideTheVectorOrNoData) {
  const Window& window = GetParam();
  for (const int32_t c : {8, 9, -1, 1000000}) {
    std::vector<float> data(8, 3.0f);
    window.kernel(data.data(), 8, c);
    EXPECT_EQ(data, std::vector<float>(8, 3.0f)) << "c " << c;
  }
  // A null vector has no expectation here; the call only has to return.
  window.kernel(nullptr, 8, 2);
}

INSTANTIATE_TEST_SUITE_P(Windows, Apodization, testing::ValuesIn(windows()),
                         [](const testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

TEST(ApodizationValues, TriangleAndCosineFromACentreAtTheStart) {
  // x = i / 8, so the weights 1 - i / 8 are exact in float, which allows EXPECT_EQ.
  const std::vector<float> triangle = weights_of(windows()[0], 8, 0);
  EXPECT_EQ(triangle, (std::vector<float>{1, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f}));
  // The last point has x = 7 / 8, and cos(π/2 · 7/8) = cos(7π/16).
  const std::vector<float> cosine = weights_of(windows()[4], 8, 0);
  EXPECT_NEAR(cosine[7], std::cos(7 * kPi / 16), 1e-7);
}

TEST(ApodizationValues, FarEndOfAMiddleCentreIsAtXMinusOne) {
  // n 8, c 4 puts index 0 at x = -4 / 4 = -1. There Triangle gives 0 and Hamming gives 0.54 - 0.46
  // = 0.08.
  EXPECT_NEAR(weights_of(windows()[0], 8, 4)[0], 0.0, 1e-7);
  EXPECT_NEAR(weights_of(windows()[6], 8, 4)[0], 0.08, 1e-7);
  EXPECT_NEAR(weights_of(windows()[5], 8, 4)[0], 0.00006, 1e-7);
}

TEST(ApodizationValues, WeightsMultiplyTheData) {
  std::vector<float> data = {2, -4, 6, 8};
  ap4c_ApodizeTriangle(data.data(), 4, 0);
  // Triangle weights for n 4, c 0 are 1, 0.75, 0.5 and 0.25, which give 2, -4·0.75, 6·0.5 and
  // 8·0.25.
  EXPECT_EQ(data, (std::vector<float>{2, -3, 3, 2}));
}

TEST(SingleSidedRamp, RisesOverTwiceTheRampLengthThenDoubles) {
  std::vector<float> data(6, 1.0f);
  ap4c_RampSingleSided(data.data(), 6, 2);
  // With ramp length 2, element i gets i / 2 until i = 4 reaches 2; every later element stays at
  // 2.
  EXPECT_EQ(data, (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2}));
  std::vector<float> scaled = {4, 4, 4};
  ap4c_RampSingleSided(scaled.data(), 3, 1);
  // Ramp length 1 gives weights 0, 1 and 2 on the 4s.
  EXPECT_EQ(scaled, (std::vector<float>{0, 4, 8}));
}

TEST(SingleSidedRamp, ZeroRampLengthOrNoDataChangesNothing) {
  std::vector<float> data(4, 3.0f);
  ap4c_RampSingleSided(data.data(), 4, 0);
  EXPECT_EQ(data, std::vector<float>(4, 3.0f));
  ap4c_RampSingleSided(nullptr, 4, 2);
}

}  // namespace
