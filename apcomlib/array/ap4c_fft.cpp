// The in-place fast Fourier transform of the ARRAY transform message: the
// bit-reversal permutation, a radix-4 decimation-in-time complex transform
// with a radix-2 first pass for odd powers of two, and the pass that turns
// a half-length complex transform into the spectrum of a real sequence (or
// prepares such a spectrum for the inverse). Vectors are plain floats in
// split layout: all real parts, then all imaginary parts. The scalings are
// the stored spectra's own and are kept exactly: no pass divides by N, the
// forward real spectrum holds X[0] and 2·X[k] and drops the Nyquist term.
//
// Stored spectra must not change by a bit, so each value is computed with
// the operations, order and precision of a plain loop over the butterflies:
// the radix-2 pass in float, rotations and radix-4 butterflies in double
// from float points, rounded to float after each stage, and each stage's
// rotation advanced by multiplication from its table entry. The speed comes
// from two independent butterflies at once in the two double lanes of SSE2,
// from walking memory in order (the bit reversal a cache line at a time),
// and from advancing a stage's rotations once for all its groups, those of
// the shorter stages once for good, when the library is compiled. The
// shortest vectors, where setting up lanes and tiles costs more than it
// saves, go through plain paths with the same operations.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "array/array.h"

namespace {

// Rotations of the radix-4 stages: -sin(pi/2^j) and cos(pi/2^j) for
// j = 2..18; the stage with group length L rotates by pi/(2L), the entry
// j = log2(L) + 1.
constexpr double ap4c_minus_sin[17] = {
    -0.7071067811865475,     -0.3826834323650898,     -0.19509032201612825,    -0.0980171403295606,
    -0.049067674327418015,   -0.024541228522912288,   -0.012271538285719925,   -0.006135884649154475,
    -0.003067956762965976,   -0.0015339801862847655,  -0.0007669903187427045,  -0.00038349518757139556,
    -0.0001917475973107033,  -9.587379909597734e-05,  -4.793689960306688e-05,  -2.396844980841822e-05,
    -1.1984224905069705e-05,
};
constexpr double ap4c_cos[17] = {
    0.7071067811865476, 0.9238795325112867, 0.9807852804032304, 0.9951847266721969, 0.9987954562051724,
    0.9996988186962042, 0.9999247018391445, 0.9999811752826011, 0.9999952938095762, 0.9999988234517019,
    0.9999997058628822, 0.9999999264657179, 0.9999999816164293, 0.9999999954041073, 0.9999999988510269,
    0.9999999997127567, 0.9999999999281892,
};

// The largest complex transform the rotation table covers: group lengths up
// to 2^17, that is 2^19 points.
constexpr int16_t ap4c_max_complex_order = 19;

// ---------------------------------------------------------------------------
// Floats in and out of double lanes. Loads and stores go through moves that
// carry any bit pattern at any alignment.

// Two doubles as a vector type of the compilers', whose arithmetic is that
// of the SSE2 instructions, so that one piece of code serves both lanes and
// single doubles.
using ap4c_lanes = double __attribute__((vector_size(16)));

inline __m128 ap4c_load4(const float* p) { return _mm_loadu_ps(p); }
inline void ap4c_store4(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// Two floats of memory converted in one instruction: the compilers load
// them into a register first, which costs the conversion an extra shuffle.
struct ap4c_float_pair {
  float values[2];
} __attribute__((may_alias));

inline __m128d ap4c_load_pair(const float* p) {
  __m128d pair;
  __asm__("cvtps2pd %1, %0" : "=x"(pair) : "m"(*reinterpret_cast<const ap4c_float_pair*>(p)));
  return pair;
}

// Negating a float flips its sign bit, whatever else it holds.
template <bool Negate>
inline __m128 ap4c_negated_if(__m128 v) {
  return Negate ? _mm_xor_ps(v, _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN))) : v;
}

// The two lanes rounded to float, negated when asked, into two floats.
template <bool Negate = false>
inline void ap4c_store_pair(float* p, __m128d v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(ap4c_negated_if<Negate>(_mm_cvtpd_ps(v))));
}

// The two lanes' values as floats in the low half, the high half's in the
// high half.
inline __m128 ap4c_to_floats(__m128d low, __m128d high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }

inline __m128d ap4c_swap_lanes(__m128d v) { return _mm_shuffle_pd(v, v, 1); }

// (a + b, a - b), the first halves of the radix-4 butterfly: in lanes for
// two butterflies, in doubles for one alone.
template <typename T>
struct ap4c_sum_difference {
  T sum_r, sum_i, difference_r, difference_i;
};

template <typename T>
inline ap4c_sum_difference<T> ap4c_sum_and_difference(T ar, T ai, T br, T bi) {
  return {ar + br, ai + bi, ar - br, ai - bi};
}

// The four outputs of the butterflies.
template <typename T>
struct ap4c_outputs {
  T r0, i0, r1, i1, r2, i2, r3, i3;
};

// With A, B the sum and difference of the first two points and G, H those
// of the last two: X0 = A + G, X2 = A - G, X1 = B - iH, X3 = B + iH.
template <typename T>
inline ap4c_outputs<T> ap4c_butterflies(const ap4c_sum_difference<T>& ab, const ap4c_sum_difference<T>& gh) {
  return {ab.sum_r + gh.sum_r,
          ab.sum_i + gh.sum_i,
          ab.difference_r + gh.difference_i,
          ab.difference_i - gh.difference_r,
          ab.sum_r - gh.sum_r,
          ab.sum_i - gh.sum_i,
          ab.difference_r - gh.difference_i,
          ab.difference_i + gh.difference_r};
}

// A stage's rotations w, w^2 and w^3: in lanes for two neighbouring
// butterflies, in doubles for the table below.
template <typename T>
struct ap4c_powers_of {
  T w1r, w1i, w2r, w2i, w3r, w3i;
};

using ap4c_rotations = ap4c_powers_of<ap4c_lanes>;

template <typename T>
constexpr ap4c_powers_of<T> ap4c_powers(T wr, T wi) {
  const T w2r = wr * wr - wi * wi;
  const T w2i = 2.0 * wr * wi;
  const T w3r = w2r * wr - w2i * wi;
  const T w3i = w2r * wi + w2i * wr;
  return {wr, wi, w2r, w2i, w3r, w3i};
}

// x·w for float points x, in double.
inline void ap4c_rotate(__m128d& xr, __m128d& xi, __m128d wr, __m128d wi) {
  const __m128d r = _mm_sub_pd(_mm_mul_pd(xr, wr), _mm_mul_pd(xi, wi));
  xi = _mm_add_pd(_mm_mul_pd(xr, wi), _mm_mul_pd(xi, wr));
  xr = r;
}

// A rotation advanced by multiplication with its step, as the transform has
// always taken it: a radix-4 stage's from 1 by its table entry, the
// real-spectrum pass's from its step.
struct ap4c_rotation_walk {
  double wr, wi;
  double step_r, step_i;
  constexpr void advance() {
    const double next_r = wr * step_r - wi * step_i;
    wi = wr * step_i + wi * step_r;
    wr = next_r;
  }
  // The rotations of the next two butterflies of a radix-4 stage.
  ap4c_rotations next_pair() {
    const double r0 = wr, i0 = wi;
    advance();
    const double r1 = wr, i1 = wi;
    advance();
    return ap4c_powers(ap4c_lanes{r0, r1}, ap4c_lanes{i0, i1});
  }
};

// The rotations of the stages of group length up to this are taken from a
// table, made when the library is compiled by the same walk and powers
// (arithmetic on doubles at compile time rounds as the SSE2 instructions
// do), pair by pair as the lanes hold them: the walk is a chain of
// dependent products, and in the stages of few groups it cost as much as
// the butterflies. The pairs of group length L start at L/2 - 1.
constexpr uint32_t ap4c_tabled_length = 256;

struct ap4c_rotation_pair {
  alignas(16) double w1r[2];
  alignas(16) double w1i[2];
  alignas(16) double w2r[2];
  alignas(16) double w2i[2];
  alignas(16) double w3r[2];
  alignas(16) double w3i[2];
};

struct ap4c_rotation_table {
  ap4c_rotation_pair pairs[ap4c_tabled_length - 1];
};

constexpr ap4c_rotation_table ap4c_make_rotation_table() {
  ap4c_rotation_table table{};
  uint32_t n = 0;
  for (uint32_t length = 2, entry = 0; length <= ap4c_tabled_length; length *= 2, ++entry) {
    ap4c_rotation_walk walk{1.0, 0.0, ap4c_cos[entry], ap4c_minus_sin[entry]};
    for (uint32_t m = 0; m < length; m += 2, ++n) {
      ap4c_rotation_pair& pair = table.pairs[n];
      for (int lane = 0; lane < 2; ++lane) {
        const ap4c_powers_of<double> w = ap4c_powers(walk.wr, walk.wi);
        pair.w1r[lane] = w.w1r;
        pair.w1i[lane] = w.w1i;
        pair.w2r[lane] = w.w2r;
        pair.w2i[lane] = w.w2i;
        pair.w3r[lane] = w.w3r;
        pair.w3i[lane] = w.w3i;
        walk.advance();
      }
    }
  }
  return table;
}

constexpr ap4c_rotation_table ap4c_tabled_rotations = ap4c_make_rotation_table();

inline ap4c_rotations ap4c_load_rotations(const ap4c_rotation_pair& pair) {
  return {_mm_load_pd(pair.w1r), _mm_load_pd(pair.w1i), _mm_load_pd(pair.w2r),
          _mm_load_pd(pair.w2i), _mm_load_pd(pair.w3r), _mm_load_pd(pair.w3i)};
}

// ---------------------------------------------------------------------------
// The stages.

// Two points: the radix-2 pass alone.
void ap4c_two_points(float* re, float* im, bool inverse) {
  const float ar = re[0], br = re[1];
  const float ai = inverse ? -im[0] : im[0], bi = inverse ? -im[1] : im[1];
  re[0] = ar + br;
  re[1] = ar - br;
  im[0] = inverse ? -(ai + bi) : ai + bi;
  im[1] = inverse ? -(ai - bi) : ai - bi;
}

// Four points: the one butterfly alone, in doubles.
void ap4c_four_points(float* re, float* im, bool inverse) {
  float in_i[4];
  for (int n = 0; n < 4; ++n) in_i[n] = inverse ? -im[n] : im[n];
  const ap4c_outputs<double> x = ap4c_butterflies(ap4c_sum_and_difference<double>(re[0], in_i[0], re[1], in_i[1]),
                                                  ap4c_sum_and_difference<double>(re[2], in_i[2], re[3], in_i[3]));
  const double out_r[4] = {x.r0, x.r1, x.r2, x.r3}, out_i[4] = {x.i0, x.i1, x.i2, x.i3};
  for (int n = 0; n < 4; ++n) {
    re[n] = static_cast<float>(out_r[n]);
    im[n] = inverse ? -static_cast<float>(out_i[n]) : static_cast<float>(out_i[n]);
  }
}

// The stage of group length 1, without rotation, two butterflies (eight
// points) at a time; lane 0 holds the butterfly at p, lane 1 the one at
// p + 4. Never the last stage: four points go alone.
template <bool NegateIn>
void ap4c_first_radix4_stage(float* re, float* im, uint32_t points) {
  for (uint32_t p = 0; p < points; p += 8) {
    const uint32_t q = p + 4;
    __m128 re_a = ap4c_load4(re + p), re_b = ap4c_load4(re + q);
    __m128 im_a = ap4c_negated_if<NegateIn>(ap4c_load4(im + p)), im_b = ap4c_negated_if<NegateIn>(ap4c_load4(im + q));
    // Point j of both butterflies side by side, (re, re) then (im, im) for
    // j = 0 ... 3; converted from memory, which is cheaper than from a
    // register.
    alignas(16) float pairs[16];
    ap4c_store4(pairs, _mm_unpacklo_ps(re_a, re_b));
    ap4c_store4(pairs + 4, _mm_unpackhi_ps(re_a, re_b));
    ap4c_store4(pairs + 8, _mm_unpacklo_ps(im_a, im_b));
    ap4c_store4(pairs + 12, _mm_unpackhi_ps(im_a, im_b));
    const ap4c_sum_difference<ap4c_lanes> ab = ap4c_sum_and_difference<ap4c_lanes>(
        ap4c_load_pair(pairs), ap4c_load_pair(pairs + 8), ap4c_load_pair(pairs + 2), ap4c_load_pair(pairs + 10));
    const ap4c_sum_difference<ap4c_lanes> gh = ap4c_sum_and_difference<ap4c_lanes>(
        ap4c_load_pair(pairs + 4), ap4c_load_pair(pairs + 12), ap4c_load_pair(pairs + 6), ap4c_load_pair(pairs + 14));
    const ap4c_outputs<ap4c_lanes> x = ap4c_butterflies(ab, gh);
    // Back to point order: (X0, X1) and (X2, X3) of both butterflies, then
    // each butterfly's four.
    const __m128 re_x01 = ap4c_to_floats(x.r0, x.r1), re_x23 = ap4c_to_floats(x.r2, x.r3);
    const __m128 im_x01 = ap4c_to_floats(x.i0, x.i1), im_x23 = ap4c_to_floats(x.i2, x.i3);
    ap4c_store4(re + p, _mm_shuffle_ps(re_x01, re_x23, _MM_SHUFFLE(2, 0, 2, 0)));
    ap4c_store4(im + p, _mm_shuffle_ps(im_x01, im_x23, _MM_SHUFFLE(2, 0, 2, 0)));
    ap4c_store4(re + q, _mm_shuffle_ps(re_x01, re_x23, _MM_SHUFFLE(3, 1, 3, 1)));
    ap4c_store4(im + q, _mm_shuffle_ps(im_x01, im_x23, _MM_SHUFFLE(3, 1, 3, 1)));
  }
}

// The radix-2 pass over adjacent pairs, in float, eight points at a time.
template <bool NegateIn>
void ap4c_radix2_pass(float* re, float* im, uint32_t points) {
  for (float* part : {re, im}) {
    const bool negate = NegateIn && part == im;
    for (uint32_t p = 0; p < points; p += 8) {
      __m128 a = ap4c_load4(part + p), b = ap4c_load4(part + p + 4);
      if (negate) {
        a = ap4c_negated_if<true>(a);
        b = ap4c_negated_if<true>(b);
      }
      const __m128 even = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 odd = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 sum = _mm_add_ps(even, odd), difference = _mm_sub_ps(even, odd);
      ap4c_store4(part + p, _mm_unpacklo_ps(sum, difference));
      ap4c_store4(part + p + 4, _mm_unpackhi_ps(sum, difference));
    }
  }
}

// Butterflies m and m + 1 of the group at a: the second point turns by w^2,
// the third by w, the fourth by w^3. Inlined at both its calls, where the
// stage spends its time.
template <bool NegateOut>
[[gnu::always_inline]] inline void ap4c_rotated_butterflies(float* re, float* im, uint32_t a, uint32_t length,
                                                            const ap4c_rotations& w) {
  const uint32_t b = a + length, c = b + length, d = c + length;
  __m128d r1 = ap4c_load_pair(re + b), i1 = ap4c_load_pair(im + b);
  ap4c_rotate(r1, i1, w.w2r, w.w2i);
  const ap4c_sum_difference<ap4c_lanes> ab =
      ap4c_sum_and_difference<ap4c_lanes>(ap4c_load_pair(re + a), ap4c_load_pair(im + a), r1, i1);
  __m128d r2 = ap4c_load_pair(re + c), i2 = ap4c_load_pair(im + c);
  ap4c_rotate(r2, i2, w.w1r, w.w1i);
  __m128d r3 = ap4c_load_pair(re + d), i3 = ap4c_load_pair(im + d);
  ap4c_rotate(r3, i3, w.w3r, w.w3i);
  const ap4c_outputs<ap4c_lanes> x = ap4c_butterflies(ab, ap4c_sum_and_difference<ap4c_lanes>(r2, i2, r3, i3));
  ap4c_store_pair(re + a, x.r0);
  ap4c_store_pair(re + b, x.r1);
  ap4c_store_pair(re + c, x.r2);
  ap4c_store_pair(re + d, x.r3);
  ap4c_store_pair<NegateOut>(im + a, x.i0);
  ap4c_store_pair<NegateOut>(im + b, x.i1);
  ap4c_store_pair<NegateOut>(im + c, x.i2);
  ap4c_store_pair<NegateOut>(im + d, x.i3);
}

// The rotations of this many butterfly pairs are advanced at a time and
// kept for every group of the stage.
constexpr uint32_t ap4c_rotation_block = 64;

// A radix-4 stage of group length 2 or more. Short groups take their
// rotations from the table; in longer ones the first group of each block
// advances the rotations while it uses them, the later groups read them
// back.
template <bool NegateOut>
void ap4c_rotated_stage(float* re, float* im, uint32_t points, uint32_t length, int table) {
  if (length <= ap4c_tabled_length) {
    const ap4c_rotation_pair* pairs = ap4c_tabled_rotations.pairs + (length / 2 - 1);
    for (uint32_t p = 0; p < points; p += 4 * length)
      for (uint32_t q = 0; q < length / 2; ++q)
        ap4c_rotated_butterflies<NegateOut>(re, im, p + 2 * q, length, ap4c_load_rotations(pairs[q]));
    return;
  }
  ap4c_rotation_walk walk{1.0, 0.0, ap4c_cos[table], ap4c_minus_sin[table]};
  ap4c_rotations rotations[ap4c_rotation_block];
  for (uint32_t m0 = 0; m0 < length; m0 += 2 * ap4c_rotation_block) {
    const uint32_t pairs = std::min(ap4c_rotation_block, (length - m0) / 2);
    for (uint32_t q = 0; q < pairs; ++q) {
      rotations[q] = walk.next_pair();
      ap4c_rotated_butterflies<NegateOut>(re, im, m0 + 2 * q, length, rotations[q]);
    }
    for (uint32_t p = m0 + 4 * length; p < points; p += 4 * length)
      for (uint32_t q = 0; q < pairs; ++q) ap4c_rotated_butterflies<NegateOut>(re, im, p + 2 * q, length, rotations[q]);
  }
}

// ---------------------------------------------------------------------------
// Bit reversal.

// The lowest `bits` bits of x in reverse order.
constexpr uint32_t ap4c_reversed(uint32_t x, int bits) {
  if (bits == 0) return 0;
  x = (x >> 1 & 0x55555555u) | (x & 0x55555555u) << 1;
  x = (x >> 2 & 0x33333333u) | (x & 0x33333333u) << 2;
  x = (x >> 4 & 0x0F0F0F0Fu) | (x & 0x0F0F0F0Fu) << 4;
  x = (x >> 8 & 0x00FF00FFu) | (x & 0x00FF00FFu) << 8;
  x = x >> 16 | x << 16;
  return x >> (32 - bits);
}

// Long vectors go in tiles of 16 x 16 floats: the index is a (4 bits),
// m (k - 8 bits) and c (4 bits); the float at (a, m, c) belongs at
// (rev c, rev m, rev a), so tile m and tile rev m trade places as mirror
// images. Within a tile, a = 4 ah + al and c = 4 ch + cl; the four floats of
// rows al, al + 4, al + 8, al + 12 at columns 4 ch ... 4 ch + 3 (part
// (al, ch)) move, transposed, to part (rev ch, rev al) of the mirror tile
// (rev of two bits), row cl of the transpose to row ah = rev cl. Both tiles
// are copied out first, whole cache lines at a time, since the rows of a
// long vector's tile fall into one set of the cache; each line of a tile
// is then written whole before the next.
constexpr int16_t ap4c_tile_order = 8;

constexpr uint32_t ap4c_reversed2[4] = {0, 2, 1, 3};

struct ap4c_tile_copy {
  float values[256];
};

inline void ap4c_copy_tile(const float* tile, uint32_t row, ap4c_tile_copy& copy) {
  for (uint32_t a = 0; a < 16; ++a)
    for (uint32_t c = 0; c < 16; c += 4) ap4c_store4(copy.values + 16 * a + c, ap4c_load4(tile + a * row + c));
}

// Writes the whole of a tile from the copy of its mirror tile.
inline void ap4c_write_mirrored(float* tile, uint32_t row, const ap4c_tile_copy& mirror) {
  const uint32_t step = 4 * row;
  for (uint32_t al = 0; al < 4; ++al) {
    for (uint32_t ch = 0; ch < 4; ++ch) {
      // Part (al, ch) comes from part (rev ch, rev al) of the mirror, its
      // rows (16 floats apart in the copy) read in the order of their
      // reversed ah: 0, 2, 1, 3.
      const float* from = mirror.values + 16 * ap4c_reversed2[ch] + 4 * ap4c_reversed2[al];
      __m128 r0 = ap4c_load4(from), r1 = ap4c_load4(from + 128), r2 = ap4c_load4(from + 64),
             r3 = ap4c_load4(from + 192);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      float* to = tile + al * row + 4 * ch;
      ap4c_store4(to, r0);
      ap4c_store4(to + 2 * step, r1);
      ap4c_store4(to + step, r2);
      ap4c_store4(to + 3 * step, r3);
    }
  }
}

void ap4c_bit_reverse_tiles(float* v, int16_t k) {
  const uint32_t row = uint32_t{1} << (k - 4);
  const int middle_bits = k - ap4c_tile_order;
  ap4c_tile_copy copy, mirror_copy;
  for (uint32_t m = 0; m < uint32_t{1} << middle_bits; ++m) {
    const uint32_t mirror = ap4c_reversed(m, middle_bits);
    if (mirror < m) continue;
    float* tile = v + (m << 4);
    float* mirror_tile = v + (mirror << 4);
    if (mirror == m) {
      ap4c_copy_tile(tile, row, copy);
      ap4c_write_mirrored(tile, row, copy);
      continue;
    }
    // The tile read last is written first, while more of its lines are
    // still in the cache.
    ap4c_copy_tile(mirror_tile, row, mirror_copy);
    ap4c_copy_tile(tile, row, copy);
    ap4c_write_mirrored(tile, row, mirror_copy);
    ap4c_write_mirrored(mirror_tile, row, copy);
  }
}

// Shorter vectors swap their pairs (i, rev i), i < rev i, from a table made
// at compile time: at these lengths working out the reversed indices costs
// more than the swaps. The pairs of order k are start[k] ... start[k + 1] - 1.
constexpr uint32_t ap4c_short_swap_count(int16_t below_order) {
  uint32_t count = 0;
  for (int k = 1; k < below_order; ++k)
    for (uint32_t i = 0; i < uint32_t{1} << k; ++i) count += i < ap4c_reversed(i, k);
  return count;
}

struct ap4c_swap_table {
  uint8_t first[ap4c_short_swap_count(ap4c_tile_order)];
  uint8_t second[ap4c_short_swap_count(ap4c_tile_order)];
  uint8_t start[ap4c_tile_order + 1];
};

constexpr ap4c_swap_table ap4c_make_short_swaps() {
  ap4c_swap_table table{};
  uint8_t n = 0;
  for (int k = 0; k < ap4c_tile_order; ++k) {
    table.start[k] = n;
    for (uint32_t i = 0; k > 0 && i < uint32_t{1} << k; ++i) {
      const uint32_t reversed = ap4c_reversed(i, k);
      if (i >= reversed) continue;
      table.first[n] = static_cast<uint8_t>(i);
      table.second[n] = static_cast<uint8_t>(reversed);
      ++n;
    }
  }
  table.start[ap4c_tile_order] = n;
  return table;
}

constexpr ap4c_swap_table ap4c_short_swaps = ap4c_make_short_swaps();

// Kept out of line, so that the calls that do nothing pay nothing for
// finding the table.
[[gnu::noinline]] void ap4c_bit_reverse_short(float* v, int16_t k) {
  for (uint32_t n = ap4c_short_swaps.start[k]; n < ap4c_short_swaps.start[k + 1]; ++n)
    std::swap(v[ap4c_short_swaps.first[n]], v[ap4c_short_swaps.second[n]]);
}

// ---------------------------------------------------------------------------
// The real-spectrum pass, for points j and j' = h - j.

// In double lanes for two points at a time, in doubles for one alone.
template <typename T>
struct ap4c_spectrum_points {
  T re_j, im_j, re_mirror, im_mirror;
};

template <bool Forward, typename T>
[[gnu::always_inline]] inline ap4c_spectrum_points<T> ap4c_spectrum_terms(const ap4c_spectrum_points<T>& in, T wr,
                                                                          T wi) {
  const T s = in.re_j + in.re_mirror, d = in.re_j - in.re_mirror;
  const T t = in.im_j + in.im_mirror, e = in.im_j - in.im_mirror;
  const T t_wr = t * wr, d_wi = d * wi;
  const T t_wi = t * wi, d_wr = d * wr;
  // -E + T·wi, taken as T·wi - E.
  const T t_wi_e = t_wi - e;
  if (Forward) return {s + t_wr + d_wi, e + t_wi - d_wr, s - t_wr - d_wi, t_wi_e - d_wr};
  return {s - t_wr + d_wi, e + t_wi + d_wr, s + t_wr - d_wi, t_wi_e + d_wr};
}

// The rotations of a block of this many points are advanced while the
// butterflies of the block before run: the advance is the pass's longest
// chain, and in a loop of its own it keeps its values in registers.
constexpr uint32_t ap4c_spectrum_block = 8;

struct ap4c_spectrum_rotations {
  double r[ap4c_spectrum_block], i[ap4c_spectrum_block];
};

// The rotations of points first ... first + count - 1 (none past q - 1).
inline void ap4c_advance_block(ap4c_rotation_walk& walk, ap4c_spectrum_rotations& block, uint32_t first,
                               uint32_t quarter) {
  for (uint32_t n = 0; n < ap4c_spectrum_block && first + n < quarter; ++n) {
    block.r[n] = walk.wr;
    block.i[n] = walk.wi;
    walk.advance();
  }
}

// Point j alone with its mirror h - j.
template <bool Forward>
inline void ap4c_spectrum_point(float* re, float* im, uint32_t j, uint32_t half, double wr, double wi) {
  const uint32_t mirror = half - j;
  const ap4c_spectrum_points<double> x =
      ap4c_spectrum_terms<Forward, double>({re[j], im[j], re[mirror], im[mirror]}, wr, wi);
  re[j] = static_cast<float>(x.re_j);
  im[j] = static_cast<float>(x.im_j);
  re[mirror] = static_cast<float>(x.re_mirror);
  im[mirror] = static_cast<float>(x.im_mirror);
}

// Points 1 ... q - 1 with their mirrors, two at a time (j in lane 0, j + 1
// in lane 1; the mirrors h - j - 1, h - j load and store in the other
// order), the odd one left at the end alone.
template <bool Forward>
void ap4c_spectrum_pairs(float* re, float* im, uint32_t half, uint32_t quarter, double step_r, double step_i) {
  ap4c_rotation_walk walk{step_r, step_i, step_r, step_i};
  ap4c_spectrum_rotations blocks[2];
  ap4c_advance_block(walk, blocks[0], 1, quarter);
  for (uint32_t first = 1, current = 0; first < quarter; first += ap4c_spectrum_block, current ^= 1) {
    ap4c_advance_block(walk, blocks[current ^ 1], first + ap4c_spectrum_block, quarter);
    const ap4c_spectrum_rotations& block = blocks[current];
    const uint32_t count = std::min(ap4c_spectrum_block, quarter - first);
    uint32_t n = 0;
    for (; n + 1 < count; n += 2) {
      const uint32_t j = first + n, mirror = half - j - 1;
      const ap4c_spectrum_points<ap4c_lanes> x = ap4c_spectrum_terms<Forward, ap4c_lanes>(
          {ap4c_load_pair(re + j), ap4c_load_pair(im + j), ap4c_swap_lanes(ap4c_load_pair(re + mirror)),
           ap4c_swap_lanes(ap4c_load_pair(im + mirror))},
          _mm_loadu_pd(block.r + n), _mm_loadu_pd(block.i + n));
      ap4c_store_pair(re + j, x.re_j);
      ap4c_store_pair(im + j, x.im_j);
      ap4c_store_pair(re + mirror, ap4c_swap_lanes(x.re_mirror));
      ap4c_store_pair(im + mirror, ap4c_swap_lanes(x.im_mirror));
    }
    if (n < count) ap4c_spectrum_point<Forward>(re, im, first + n, half, block.r[n], block.i[n]);
  }
}

// Below this many points a quarter, one point at a time: the blocks cost
// more to set up than they save.
constexpr uint32_t ap4c_spectrum_pairs_from = 8;

template <bool Forward>
void ap4c_spectrum_points_singly(float* re, float* im, uint32_t half, uint32_t quarter, double step_r,
                                 double step_i) {
  ap4c_rotation_walk walk{step_r, step_i, step_r, step_i};
  for (uint32_t j = 1; j < quarter; ++j) {
    ap4c_spectrum_point<Forward>(re, im, j, half, walk.wr, walk.wi);
    walk.advance();
  }
}

}  // namespace

void ap4c_BitReverse(float* v, int16_t k) {
  // One bit reverses to itself.
  if (v == nullptr || k < 2 || k > 31) return;
  if (k >= ap4c_tile_order)
    ap4c_bit_reverse_tiles(v, k);
  else
    ap4c_bit_reverse_short(v, k);
}

void ap4c_ComplexFFT(float* v, int16_t k, int16_t direction) {
  if (v == nullptr || k < 1 || k > ap4c_max_complex_order) return;
  const uint32_t points = uint32_t{1} << k;
  float* re = v;
  float* im = v + points;
  // The inverse runs the forward passes on the conjugate and conjugates the
  // result: the first stage negates the imaginary parts it reads, the last
  // the ones it writes.
  const bool inverse = direction == AP4C_FFT_INVERSE;
  // Two and four points cost less alone than set up in lanes.
  if (k == 1) {
    ap4c_two_points(re, im, inverse);
    return;
  }
  if (k == 2) {
    ap4c_four_points(re, im, inverse);
    return;
  }
  // The stage of group length L rotates by pi/(2L): table entry log2(L) - 1,
  // two entries further each time L grows by 4.
  uint32_t length;
  int table;
  if (k % 2 != 0) {
    if (inverse)
      ap4c_radix2_pass<true>(re, im, points);
    else
      ap4c_radix2_pass<false>(re, im, points);
    length = 2;
    table = 0;
  } else {
    if (inverse)
      ap4c_first_radix4_stage<true>(re, im, points);
    else
      ap4c_first_radix4_stage<false>(re, im, points);
    length = 4;
    table = 1;
  }
  for (; length < points; length *= 4, table += 2) {
    if (inverse && 4 * length == points)
      ap4c_rotated_stage<true>(re, im, points, length, table);
    else
      ap4c_rotated_stage<false>(re, im, points, length, table);
  }
}

void ap4c_RealSpectrumPass(float* v, int16_t k, int16_t direction) {
  if (v == nullptr || k < 1 || k > 31) return;
  const uint32_t half = uint32_t{1} << (k - 1);
  const uint32_t quarter = half / 2;
  float* re = v;
  float* im = v + half;
  const bool forward = direction == AP4C_FFT_FORWARD;
  if (forward) {
    re[0] = re[0] + im[0];
    im[0] = 0.0f;
  } else {
    re[0] = 2.0f * re[0];
    im[0] = re[0];
  }
  // Two points have no quarter term: the one at index 0 is the whole spectrum.
  if (quarter == 0) return;
  re[quarter] *= 2.0f;
  im[quarter] = -2.0f * im[quarter];
  // Four points have no others, nor need the rotation, whose sine and
  // cosine cost more than the rest of a short pass.
  if (quarter == 1) return;
  const double theta = 3.141592653589793 / half;
  const double step_r = std::cos(theta), step_i = -std::sin(theta);
  if (quarter < ap4c_spectrum_pairs_from) {
    if (forward)
      ap4c_spectrum_points_singly<true>(re, im, half, quarter, step_r, step_i);
    else
      ap4c_spectrum_points_singly<false>(re, im, half, quarter, step_r, step_i);
  } else if (forward) {
    ap4c_spectrum_pairs<true>(re, im, half, quarter, step_r, step_i);
  } else {
    ap4c_spectrum_pairs<false>(re, im, half, quarter, step_r, step_i);
  }
}
