// The FFT kernels against a slow DFT worked in long double, the round trips
// of the transforms with the scalings that stored spectra rely on, and the
// kernels bit for bit against the plain loops they replaced, which stored
// spectra were made with.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "array/array.h"
#include "array/array_fixture.h"
#include "array/fft_reference.h"

namespace {

using arraytest::bits_of;
using arraytest::kMissing;
using arraytest::random_values;

using LongComplex = std::complex<long double>;

constexpr long double kLongPi = 3.141592653589793238462643383279502884L;

// sign -1: forward kernel e^(-2 pi i jk/N); +1: inverse kernel, unscaled.
std::vector<LongComplex> slow_dft(const std::vector<LongComplex>& x, int sign) {
  const size_t n = x.size();
  std::vector<LongComplex> roots(n);
  for (size_t r = 0; r < n; ++r) {
    const long double angle = sign * 2 * kLongPi * static_cast<long double>(r) / n;
    roots[r] = LongComplex(std::cos(angle), std::sin(angle));
  }
  std::vector<LongComplex> out(n);
  for (size_t j = 0; j < n; ++j) {
    LongComplex sum = 0;
    for (size_t t = 0; t < n; ++t) sum += x[t] * roots[(j * t) % n];
    out[j] = sum;
  }
  return out;
}

// Split layout: real parts then imaginary parts.
std::vector<LongComplex> as_complex(const std::vector<float>& split) {
  const size_t n = split.size() / 2;
  std::vector<LongComplex> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = LongComplex(split[i], split[n + i]);
  return out;
}

// The complex transform of naturally ordered points, as the ARRAY FFT
// calls it: each half bit-reversed first.
std::vector<float> complex_fft(std::vector<float> split, int16_t k, int16_t direction) {
  ap4c_BitReverse(split.data(), k);
  ap4c_BitReverse(split.data() + (size_t{1} << k), k);
  ap4c_ComplexFFT(split.data(), k, direction);
  return split;
}

// The forward real transform of 2^k samples in the ARRAY FFT's order of calls.
std::vector<float> real_forward(std::vector<float> samples, int16_t k) {
  ap4c_BitReverse(samples.data(), k);
  ap4c_ComplexFFT(samples.data(), static_cast<int16_t>(k - 1), AP4C_FFT_FORWARD);
  ap4c_RealSpectrumPass(samples.data(), k, AP4C_FFT_FORWARD);
  return samples;
}

// The inverse real transform, ending with the interleave of the halves.
std::vector<float> real_inverse(std::vector<float> spectrum, int16_t k) {
  const size_t half = spectrum.size() / 2;
  ap4c_RealSpectrumPass(spectrum.data(), k, AP4C_FFT_INVERSE);
  ap4c_BitReverse(spectrum.data(), static_cast<int16_t>(k - 1));
  ap4c_BitReverse(spectrum.data() + half, static_cast<int16_t>(k - 1));
  ap4c_ComplexFFT(spectrum.data(), static_cast<int16_t>(k - 1), AP4C_FFT_INVERSE);
  std::vector<float> samples(spectrum.size());
  for (size_t i = 0; i < half; ++i) {
    samples[2 * i] = spectrum[i];
    samples[2 * i + 1] = spectrum[half + i];
  }
  return samples;
}

// Single-precision rounding grows with log2 N over values of size about
// sqrt(N) for inputs in -1..1.
double tolerance(size_t n) { return 4e-7 * std::sqrt(static_cast<double>(n)) * (std::log2(n) + 1); }

TEST(ComplexFFT, MatchesTheSlowDftInBothDirectionsForEveryOrderUpTo1024Points) {
  for (int16_t k = 1; k <= 10; ++k) {
    const size_t n = size_t{1} << k;
    const std::vector<float> input = random_values(2 * n, k);
    for (const int16_t direction : {AP4C_FFT_FORWARD, AP4C_FFT_INVERSE}) {
      const std::vector<LongComplex> expected = slow_dft(as_complex(input), direction == AP4C_FFT_FORWARD ? -1 : 1);
      const std::vector<LongComplex> got = as_complex(complex_fft(input, k, direction));
      for (size_t j = 0; j < n; ++j)
        ASSERT_LT(std::abs(got[j] - expected[j]), tolerance(n)) << "k " << k << " direction " << direction
                                                                 << " index " << j;
    }
  }
}

TEST(ComplexFFT, ImpulseGivesAllOnesAndConstantGivesNAtZero) {
  const int16_t k = 5;
  const size_t n = 32;
  std::vector<float> impulse(2 * n, 0.0f);
  impulse[0] = 1.0f;
  ap4c_ComplexFFT(impulse.data(), k, AP4C_FFT_FORWARD);
  for (size_t j = 0; j < n; ++j) {
    EXPECT_FLOAT_EQ(impulse[j], 1.0f);
    EXPECT_FLOAT_EQ(impulse[n + j], 0.0f);
  }
  std::vector<float> constant(2 * n, 0.0f);
  for (size_t j = 0; j < n; ++j) constant[j] = 1.0f;
  ap4c_ComplexFFT(constant.data(), k, AP4C_FFT_FORWARD);
  EXPECT_FLOAT_EQ(constant[0], 32.0f);
  for (size_t j = 1; j < 2 * n; ++j) EXPECT_NEAR(constant[j], 0.0f, 1e-5) << j;
}

TEST(ComplexFFT, InverseAfterForwardGivesNTimesTheInputUpToTheLargestOrder) {
  for (const int16_t k : {1, 2, 7, 12, 19}) {
    const size_t n = size_t{1} << k;
    const std::vector<float> input = random_values(2 * n, 100 + k);
    const std::vector<float> back = complex_fft(complex_fft(input, k, AP4C_FFT_FORWARD), k, AP4C_FFT_INVERSE);
    double worst = 0;
    for (size_t i = 0; i < 2 * n; ++i) worst = std::max(worst, std::abs(back[i] / n - double{input[i]}));
    EXPECT_LT(worst, 2e-7 * (k + 1)) << "k " << k;
  }
}

TEST(ComplexFFT, RefusesOrdersOutsideTheRotationTableAndANullVector) {
  for (const int16_t k : {0, 20, -1}) {
    std::vector<float> data = {3.0f, 1.0f};
    ap4c_ComplexFFT(data.data(), k, AP4C_FFT_FORWARD);
    EXPECT_EQ(data, (std::vector<float>{3.0f, 1.0f})) << "k " << k;
  }
  ap4c_ComplexFFT(nullptr, 4, AP4C_FFT_FORWARD);
  ap4c_RealSpectrumPass(nullptr, 4, AP4C_FFT_FORWARD);
  ap4c_BitReverse(nullptr, 4);
}

TEST(BitReverse, ReordersEightPointsIntoBitReversedIndexOrder) {
  std::vector<float> v = {0, 1, 2, 3, 4, 5, 6, 7};
  ap4c_BitReverse(v.data(), 3);
  EXPECT_EQ(v, (std::vector<float>{0, 4, 2, 6, 1, 5, 3, 7}));
  ap4c_BitReverse(v.data(), 3);
  EXPECT_EQ(v, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(RealFFT, ForwardGivesXZeroThenTwiceEachTermAndDropsTheNyquistTerm) {
  for (int16_t k = 1; k <= 10; ++k) {
    const size_t n = size_t{1} << k;
    const size_t half = n / 2;
    const std::vector<float> samples = random_values(n, 200 + k);
    std::vector<LongComplex> as_points(n);
    for (size_t i = 0; i < n; ++i) as_points[i] = samples[i];
    const std::vector<LongComplex> x = slow_dft(as_points, -1);
    const std::vector<float> y = real_forward(samples, k);
    EXPECT_NEAR(y[0], static_cast<double>(x[0].real()), tolerance(n)) << "k " << k;
    EXPECT_EQ(y[half], 0.0f) << "k " << k;
    for (size_t j = 1; j < half; ++j) {
      ASSERT_NEAR(y[j], static_cast<double>(2 * x[j].real()), 2 * tolerance(n)) << "k " << k << " j " << j;
      ASSERT_NEAR(y[half + j], static_cast<double>(2 * x[j].imag()), 2 * tolerance(n)) << "k " << k << " j " << j;
    }
  }
}

TEST(RealFFT, InverseOfTheForwardGivesTwoNTimesTheSamplesWithoutTheirNyquistComponent) {
  for (const int16_t k : {1, 2, 3, 6, 11, 20}) {
    const size_t n = size_t{1} << k;
    const std::vector<float> samples = random_values(n, 300 + k);
    // The Nyquist component: (1/N) X[N/2] (-1)^i.
    long double nyquist = 0;
    for (size_t i = 0; i < n; ++i) nyquist += (i % 2 == 0 ? 1 : -1) * static_cast<long double>(samples[i]);
    nyquist /= n;
    const std::vector<float> back = real_inverse(real_forward(samples, k), k);
    double worst = 0;
    for (size_t i = 0; i < n; ++i) {
      const long double expected = samples[i] - (i % 2 == 0 ? nyquist : -nyquist);
      worst = std::max(worst, static_cast<double>(std::abs(back[i] / (2.0L * n) - expected)));
    }
    EXPECT_LT(worst, 2e-7 * (k + 1)) << "k " << k;
  }
}

// ---------------------------------------------------------------------------
// The kernels bit for bit against the plain loops.

using ffttest::plain_bit_reverse;
using ffttest::plain_complex_fft;
using ffttest::plain_real_spectrum_pass;

// The same bits at every place. Of two NaNs only that both are NaN counts:
// where an addition or a product meets two NaNs, which one comes out
// depends on the order the compiler gives the operands, and every NaN is
// the missing value to the library.
void fftref_expect_same_bits(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(got[i]) && std::isnan(want[i])) continue;
    ASSERT_EQ(bits_of(got[i]), bits_of(want[i])) << what << " index " << i << ": " << got[i] << " against " << want[i];
  }
}

// Inputs in -1..1, alone or with values sprinkled in that the arithmetic
// must carry as the plain loops did: zeros of both signs, subnormals and
// magnitudes far apart; or the missing value and other NaNs, infinities and
// values whose sums overflow a float (these spread through a transform, so
// they show most in short ones and in the local real-spectrum pass).
enum class FftrefValues { plain, finite_awkward, not_finite };

std::vector<float> fftref_inputs(size_t count, unsigned seed, FftrefValues kind) {
  std::vector<float> values = random_values(count, seed);
  const std::vector<float> finite = {0.0f, -0.0f, 1e-40f, -3e-39f, 1e-30f, -2e30f};
  const std::vector<float> not_finite = {kMissing,  std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, 3e38f,
                                         -3.3e38f};
  if (kind == FftrefValues::plain) return values;
  const std::vector<float>& specials = kind == FftrefValues::finite_awkward ? finite : not_finite;
  std::mt19937 places(seed);
  for (size_t n = 0; n < std::max<size_t>(2, count / 16); ++n)
    values[places() % count] = specials[places() % specials.size()];
  return values;
}

constexpr FftrefValues kFftrefKinds[] = {FftrefValues::plain, FftrefValues::finite_awkward, FftrefValues::not_finite};

std::string fftref_case(const char* kernel, int k, int16_t direction, FftrefValues kind) {
  const char* kinds[] = {"", " with awkward finite values", " with NaNs and infinities"};
  return std::string(kernel) + " k " + std::to_string(k) + " direction " + std::to_string(direction) +
         kinds[static_cast<int>(kind)];
}

TEST(FftBitIdentity, BitReverseMovesEveryBitPatternWhereThePlainLoopDoes) {
  for (int16_t k = 1; k <= 16; ++k) {
    const uint32_t count = uint32_t{1} << k;
    // Signalling NaNs among them, which a move through arithmetic would
    // quieten.
    std::vector<float> values(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t bits = (i % 3 == 0 ? 0x7F800001u : 0x3F800000u) + i;
      std::memcpy(&values[i], &bits, sizeof bits);
    }
    std::vector<float> want = values;
    plain_bit_reverse(want.data(), k);
    ap4c_BitReverse(values.data(), k);
    fftref_expect_same_bits(values, want, "bit reversal k " + std::to_string(k));
  }
}

// A kernel taken on its own beside its plain loop: the floats of order k
// (2^k complex points or 2^k real samples) and the last order tried.
struct FftrefKernel {
  const char* name;
  int last_order;
  size_t floats_per_point;
  void (*reference)(float*, int, int16_t);
  void (*kernel)(float*, int16_t, int16_t);
};

const FftrefKernel kFftrefKernels[] = {
    {"complex", 13, 2, plain_complex_fft, ap4c_ComplexFFT},
    {"real-spectrum pass", 14, 1, plain_real_spectrum_pass, ap4c_RealSpectrumPass},
};

TEST(FftBitIdentity, ComplexTransformAndRealSpectrumPassGiveThePlainLoopsBitsForEveryOrderAndDirection) {
  for (const FftrefKernel& kernel : kFftrefKernels) {
    for (int16_t k = 1; k <= kernel.last_order; ++k) {
      const size_t count = kernel.floats_per_point << k;
      for (const int16_t direction : {AP4C_FFT_FORWARD, AP4C_FFT_INVERSE, int16_t{0}}) {
        for (const FftrefValues kind : kFftrefKinds) {
          std::vector<float> got = fftref_inputs(count, 400 + k, kind);
          std::vector<float> want = got;
          kernel.reference(want.data(), k, direction);
          kernel.kernel(got.data(), k, direction);
          fftref_expect_same_bits(got, want, fftref_case(kernel.name, k, direction, kind));
        }
      }
    }
  }
}

// The whole forward and inverse real transforms in the ARRAY FFT's order of
// calls, which also exercise the bit reversal on the transforms' data.
TEST(FftBitIdentity, RealTransformsInTheArrayFftsOrderGiveThePlainLoopsBits) {
  for (int16_t k = 2; k <= 14; ++k) {
    const size_t n = size_t{1} << k;
    for (const FftrefValues kind : kFftrefKinds) {
      const std::vector<float> samples = fftref_inputs(n, 600 + k, kind);
      std::vector<float> want = samples;
      plain_bit_reverse(want.data(), k);
      plain_complex_fft(want.data(), k - 1, AP4C_FFT_FORWARD);
      plain_real_spectrum_pass(want.data(), k, AP4C_FFT_FORWARD);
      const std::vector<float> got = real_forward(samples, k);
      fftref_expect_same_bits(got, want, fftref_case("forward real", k, AP4C_FFT_FORWARD, kind));

      std::vector<float> back_want = want;
      plain_real_spectrum_pass(back_want.data(), k, AP4C_FFT_INVERSE);
      plain_bit_reverse(back_want.data(), k - 1);
      plain_bit_reverse(back_want.data() + n / 2, k - 1);
      plain_complex_fft(back_want.data(), k - 1, AP4C_FFT_INVERSE);
      std::vector<float> back_got = want;
      ap4c_RealSpectrumPass(back_got.data(), k, AP4C_FFT_INVERSE);
      ap4c_BitReverse(back_got.data(), static_cast<int16_t>(k - 1));
      ap4c_BitReverse(back_got.data() + n / 2, static_cast<int16_t>(k - 1));
      ap4c_ComplexFFT(back_got.data(), static_cast<int16_t>(k - 1), AP4C_FFT_INVERSE);
      fftref_expect_same_bits(back_got, back_want, fftref_case("inverse real", k, AP4C_FFT_INVERSE, kind));
    }
  }
}

}  // namespace
