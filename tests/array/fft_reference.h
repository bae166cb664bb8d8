// The FFT kernels as the plain loops that stored spectra were made with,
// one butterfly at a time, each value computed with the operations, order
// and precision the kernels must keep: the reference of the bit tests, and
// what the FFT sweep benchmark times the kernels against.
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>

#include "array/array.h"

namespace ffttest {

// -sin(pi/2^j) and cos(pi/2^j) for j = 2..18.
inline constexpr double kMinusSin[17] = {
    -0.7071067811865475,     -0.3826834323650898,     -0.19509032201612825,    -0.0980171403295606,
    -0.049067674327418015,   -0.024541228522912288,   -0.012271538285719925,   -0.006135884649154475,
    -0.003067956762965976,   -0.0015339801862847655,  -0.0007669903187427045,  -0.00038349518757139556,
    -0.0001917475973107033,  -9.587379909597734e-05,  -4.793689960306688e-05,  -2.396844980841822e-05,
    -1.1984224905069705e-05,
};
// Paired with kMinusSin by pass: index t holds the rotation step cos(pi/2^(t+2)), so index 0 is
// the pi/4 step.
inline constexpr double kCos[17] = {
    0.7071067811865476, 0.9238795325112867, 0.9807852804032304, 0.9951847266721969, 0.9987954562051724,
    0.9996988186962042, 0.9999247018391445, 0.9999811752826011, 0.9999952938095762, 0.9999988234517019,
    0.9999997058628822, 0.9999999264657179, 0.9999999816164293, 0.9999999954041073, 0.9999999988510269,
    0.9999999997127567, 0.9999999999281892,
};

// Swaps v[i] and v[rev(i)], the reversed index counted up by a carry from
// its top bit downwards.
inline void plain_bit_reverse(float* v, int k) {
  const uint32_t count = uint32_t{1} << k;
  uint32_t reversed = 0;
  // Index 0 and index count - 1 reverse to themselves, so the loop skips them. For k = 3, i = 1
  // gives 4 and i = 3 gives 6, and i < reversed swaps each pair only once.
  for (uint32_t i = 1; i + 1 < count; ++i) {
    uint32_t bit = count >> 1;
    while (reversed & bit) {
      reversed ^= bit;
      bit >>= 1;
    }
    reversed |= bit;
    if (i < reversed) std::swap(v[i], v[reversed]);
  }
}

// Radix-4 butterfly on four inputs already multiplied by their twiddles. It works in double and
// rounds each output to float once. The inputs arrive by value, so writing over the same slots in
// place is sound. Slot a + length gets b - i·h, and a + 3·length gets b + i·h.
inline void plain_butterfly(float* re, float* im, uint32_t a, uint32_t length, double p0r, double p0i, double p1r,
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

// v holds points real parts followed by points imaginary parts. The inverse conjugates before and
// after the forward passes and applies no 1/points scaling.
inline void plain_complex_fft(float* v, int k, int16_t direction) {
  const uint32_t points = uint32_t{1} << k;
  float* re = v;
  float* im = v + points;
  const bool inverse = direction == AP4C_FFT_INVERSE;
  if (inverse)
    for (uint32_t i = 0; i < points; ++i) im[i] = -im[i];
  uint32_t length = 1;
  int table = -1;
  // For odd k, one radix-2 pass lets all later passes be radix-4, and the table then starts at the
  // pi/4 step for length 2. For even k, the first radix-4 pass of length 1 needs no twiddles, and
  // table goes from -1 to 1, the pi/8 step for length 4.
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
        plain_butterfly(re, im, p, 1, re[p], im[p], re[p + 1], im[p + 1], re[p + 2], im[p + 2], re[p + 3], im[p + 3]);
      continue;
    }
    double wr = 1.0, wi = 0.0;
    for (uint32_t m = 0; m < length; ++m) {
      const double w2r = wr * wr - wi * wi, w2i = 2.0 * wr * wi;
      const double w3r = w2r * wr - w2i * wi, w3i = w2r * wi + w2i * wr;
      for (uint32_t p = m; p < points; p += 4 * length) {
        const uint32_t b = p + length, c = p + 2 * length, d = p + 3 * length;
        plain_butterfly(re, im, p, length, re[p], im[p], re[b] * w2r - im[b] * w2i, re[b] * w2i + im[b] * w2r,
                        re[c] * wr - im[c] * wi, re[c] * wi + im[c] * wr, re[d] * w3r - im[d] * w3i,
                        re[d] * w3i + im[d] * w3r);
      }
      // w advances by rotating with the table step, in double, instead of being recomputed with
      // sin and cos, so its rounding accumulates over m.
      const double next_r = wr * kCos[table] - wi * kMinusSin[table];
      wi = wr * kMinusSin[table] + wi * kCos[table];
      wr = next_r;
    }
  }
  if (inverse)
    for (uint32_t i = 0; i < points; ++i) im[i] = -im[i];
}

// v holds half real parts then half imaginary parts. The forward pass folds re[0] + im[0] into
// re[0]. The inverse doubles re[0] and copies it into im[0].
inline void plain_real_spectrum_pass(float* v, int k, int16_t direction) {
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
  // For k = 1 there is no quarter point and no mirror pair, so only index 0 is changed.
  if (quarter == 0) return;
  re[quarter] *= 2.0f;
  im[quarter] = -2.0f * im[quarter];
  double wr = step_r, wi = step_i;
  // Each j is processed together with its mirror half - j. The twiddle starts at angle -pi/half
  // and advances by the same angle in double after each pair.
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

}  // namespace ffttest
