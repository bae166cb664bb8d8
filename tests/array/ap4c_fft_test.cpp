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
// The kernels as plain loops, one butterfly at a time, each value computed
// as the stored spectra were: the reference for bit identity.

constexpr double kFftrefMinusSin[17] = {
    -0.7071067811865475,     -0.3826834323650898,     -0.19509032201612825,    -0.0980171403295606,
    -0.049067674327418015,   -0.024541228522912288,   -0.012271538285719925,   -0.006135884649154475,
    -0.003067956762965976,   -0.0015339801862847655,  -0.0007669903187427045,  -0.00038349518757139556,
    -0.0001917475973107033,  -9.587379909597734e-05,  -4.793689960306688e-05,  -2.396844980841822e-05,
    -1.1984224905069705e-05,
};
constexpr double kFftrefCos[17] = {
    0.7071067811865476, 0.9238795325112867, 0.9807852804032304, 0.9951847266721969, 0.9987954562051724,
    0.9996988186962042, 0.9999247018391445, 0.9999811752826011, 0.9999952938095762, 0.9999988234517019,
    0.9999997058628822, 0.9999999264657179, 0.9999999816164293, 0.9999999954041073, 0.9999999988510269,
    0.9999999997127567, 0.9999999999281892,
};

void fftref_bit_reverse(float* v, int k) {
  const uint32_t count = uint32_t{1} << k;
  for (uint32_t i = 1; i + 1 < count; ++i) {
    uint32_t reversed = 0;
    for (int bit = 0; bit < k; ++bit) reversed |= ((i >> bit) & 1u) << (k - 1 - bit);
    if (i < reversed) std::swap(v[i], v[reversed]);
  }
}

void fftref_butterfly(float* re, float* im, uint32_t a, uint32_t length, double p0r, double p0i, double p1r,
                      double p1i, double p2r, double p2i, double p3r, double p3i) {
  const double ar = p0r + p1r, ai = p0i + p1i;
  const double br = p0r - p1r, bi = p0i - p1i;
  const double gr = p2r + p3r, gi = p2i + p3i;
  const double hr = p2r - p3r, hi = p2i - p3i;
  re[a] = static_cast<float>(ar + gr);
  im[a] = static_cast<float>(ai + gi);
  re[a + 2 * length] = static_cast<float>(ar - gr);
  im[a + 2 * length] = static_cast<float>(ai - gi);
  re[a + length] = static_cast<float>(br + hi);
  im[a + length] = static_cast<float>(bi - hr);
  re[a + 3 * length] = static_cast<float>(br - hi);
  im[a + 3 * length] = static_cast<float>(bi + hr);
}

void fftref_complex_fft(float* v, int k, int16_t direction) {
  const uint32_t points = uint32_t{1} << k;
  float* re = v;
  float* im = v + points;
  const bool inverse = direction == AP4C_FFT_INVERSE;
  if (inverse)
    for (uint32_t i = 0; i < points; ++i) im[i] = -im[i];
  uint32_t length = 1;
  int table = -1;
  if (k % 2 != 0) {
    for (uint32_t p = 0; p < points; p += 2) {
      const float ar = re[p], ai = im[p], br = re[p + 1], bi = im[p + 1];
      re[p] = ar + br;
      im[p] = ai + bi;
      re[p + 1] = ar - br;
      im[p + 1] = ai - bi;
    }
    length = 2;
    table = 0;
  }
  for (; length < points; length *= 4, table += 2) {
    if (length == 1) {
      for (uint32_t p = 0; p < points; p += 4)
        fftref_butterfly(re, im, p, 1, re[p], im[p], re[p + 1], im[p + 1], re[p + 2], im[p + 2], re[p + 3],
                         im[p + 3]);
      continue;
    }
    double wr = 1.0, wi = 0.0;
    for (uint32_t m = 0; m < length; ++m) {
      const double w2r = wr * wr - wi * wi, w2i = 2.0 * wr * wi;
      const double w3r = w2r * wr - w2i * wi, w3i = w2r * wi + w2i * wr;
      for (uint32_t p = m; p < points; p += 4 * length) {
        const uint32_t b = p + length, c = p + 2 * length, d = p + 3 * length;
        fftref_butterfly(re, im, p, length, re[p], im[p], re[b] * w2r - im[b] * w2i, re[b] * w2i + im[b] * w2r,
                         re[c] * wr - im[c] * wi, re[c] * wi + im[c] * wr, re[d] * w3r - im[d] * w3i,
                         re[d] * w3i + im[d] * w3r);
      }
      const double next_r = wr * kFftrefCos[table] - wi * kFftrefMinusSin[table];
      wi = wr * kFftrefMinusSin[table] + wi * kFftrefCos[table];
      wr = next_r;
    }
  }
  if (inverse)
    for (uint32_t i = 0; i < points; ++i) im[i] = -im[i];
}

void fftref_real_spectrum_pass(float* v, int k, int16_t direction) {
  const uint32_t half = uint32_t{1} << (k - 1);
  const uint32_t quarter = half / 2;
  float* re = v;
  float* im = v + half;
  const bool forward = direction == AP4C_FFT_FORWARD;
  const double theta = 3.141592653589793 / half;
  const double step_r = std::cos(theta), step_i = -std::sin(theta);
  if (forward) {
    re[0] = re[0] + im[0];
    im[0] = 0.0f;
  } else {
    re[0] = 2.0f * re[0];
    im[0] = re[0];
  }
  if (quarter == 0) return;
  re[quarter] *= 2.0f;
  im[quarter] = -2.0f * im[quarter];
  double wr = step_r, wi = step_i;
  for (uint32_t j = 1; j < quarter; ++j) {
    const uint32_t mirror = half - j;
    const double s = double{re[j]} + re[mirror], d = double{re[j]} - re[mirror];
    const double t = double{im[j]} + im[mirror], e = double{im[j]} - im[mirror];
    if (forward) {
      re[j] = static_cast<float>(s + t * wr + d * wi);
      im[j] = static_cast<float>(e + t * wi - d * wr);
      re[mirror] = static_cast<float>(s - t * wr - d * wi);
      im[mirror] = static_cast<float>(-e + t * wi - d * wr);
    } else {
      re[j] = static_cast<float>(s - t * wr + d * wi);
      im[j] = static_cast<float>(e + t * wi + d * wr);
      re[mirror] = static_cast<float>(s + t * wr - d * wi);
      im[mirror] = static_cast<float>(-e + t * wi + d * wr);
    }
    const double next_r = wr * step_r - wi * step_i;
    wi = wr * step_i + wi * step_r;
    wr = next_r;
  }
}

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
    fftref_bit_reverse(want.data(), k);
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
    {"complex", 13, 2, fftref_complex_fft, ap4c_ComplexFFT},
    {"real-spectrum pass", 14, 1, fftref_real_spectrum_pass, ap4c_RealSpectrumPass},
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
      fftref_bit_reverse(want.data(), k);
      fftref_complex_fft(want.data(), k - 1, AP4C_FFT_FORWARD);
      fftref_real_spectrum_pass(want.data(), k, AP4C_FFT_FORWARD);
      const std::vector<float> got = real_forward(samples, k);
      fftref_expect_same_bits(got, want, fftref_case("forward real", k, AP4C_FFT_FORWARD, kind));

      std::vector<float> back_want = want;
      fftref_real_spectrum_pass(back_want.data(), k, AP4C_FFT_INVERSE);
      fftref_bit_reverse(back_want.data(), k - 1);
      fftref_bit_reverse(back_want.data() + n / 2, k - 1);
      fftref_complex_fft(back_want.data(), k - 1, AP4C_FFT_INVERSE);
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
