// The kernel under the matrix products of the library: the ARRAY product
// of two ranges, the double-precision matrix product of the chemometric
// routines, and the sums of a vector with the rows of a matrix that the
// symmetric inverses take.
//
// Every element is summed over k ascending in double precision from 0.0,
// one product and one addition at a time, exactly as a plain triple loop
// sums it; the speed comes only from the order in which memory is read.
// Large products pack B into panels twelve columns wide and A into rows of
// duplicated values, so that one row of a panel of results sits in six SSE2
// registers while k runs; k is blocked, the partial sums waiting in double
// between blocks. Products of few rows, a shallow B or few columns, where
// packing costs more than it saves, keep six sums of a small block of
// results in registers instead (two rows by six columns, three by four or
// six by two, the narrower the more rows) and read A and B where they lie:
// six sums in flight keep the additions overlapped, which a plain loop,
// waiting for each sum in turn, cannot.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "array/array.h"

namespace {

constexpr uint32_t kPanelColumns = AP4A_PANEL_COLUMNS;
constexpr uint32_t kDepthBlock = 256;  // a panel of B, 24 KB, stays in the first-level cache
constexpr uint32_t kRowBlock = 64;     // a block of A, 256 KB, stays in the second-level cache
constexpr uint32_t kPackedRows = 64;
constexpr uint32_t kPackedDepth = 64;

// sum + a × b in that operand order. When both operands of an SSE2
// operation are NaN the first one's comes out; the product has always taken
// a's over b's and the sum's over the product's, and the compiler, which
// may swap the operands of either operation, is not left to choose.
inline __m128d ap4a_multiply_add(__m128d sum, __m128d a, const __m128d* b) {
  __asm__("mulpd %2, %1\n\taddpd %1, %0" : "+x"(sum), "+x"(a) : "m"(*b));
  return sum;
}

inline __m128d ap4a_multiply_add(__m128d sum, __m128d a, __m128d b) {
  __asm__("mulpd %2, %1\n\taddpd %1, %0" : "+x"(sum), "+x"(a) : "x"(b));
  return sum;
}

inline double ap4a_multiply_add(double sum, double a, double b) {
  __asm__("mulsd %2, %1\n\taddsd %1, %0" : "+x"(sum), "+x"(a) : "xm"(b));
  return sum;
}

// Two neighbours of a row, in double.
inline __m128d ap4a_pair(const double* at) { return _mm_loadu_pd(at); }
inline __m128d ap4a_pair(const float* at) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
}

// An element of A in both halves, in double.
inline __m128d ap4a_both(const double* at) { return _mm_set1_pd(*at); }
inline __m128d ap4a_both(const float* at) { return _mm_set1_pd(static_cast<double>(*at)); }

inline void ap4a_store_pair(__m128d sums, double* at) { _mm_storeu_pd(at, sums); }
inline void ap4a_store_pair(__m128d sums, float* at) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_castps_si128(_mm_cvtpd_ps(sums)));
}

// R rows of the product by `Pairs` pairs of its columns and, with Single,
// one column more; their sums wait in registers while k runs, each step
// reading row k of B once and adding a(r, k) × that row to each row's sums.
// Six sums, a pair of B and a product fill the eight SSE2 registers.
template <uint32_t R, uint32_t Pairs, bool Single, typename T>
void ap4a_register_block(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride, uint32_t inner, T* out,
                         uint32_t out_stride) {
  static_assert(R * (Pairs + Single) <= 6, "six sums at most");
  __m128d sums[R][Pairs > 0 ? Pairs : 1];
  double singles[R];
#pragma GCC unroll 6
  for (uint32_t r = 0; r < R; ++r) {
#pragma GCC unroll 3
    for (uint32_t p = 0; p < Pairs; ++p) sums[r][p] = _mm_setzero_pd();
    singles[r] = 0.0;
  }
  for (const T* const end = a + inner; a != end; ++a, b += b_stride) {
#pragma GCC unroll 3
    for (uint32_t p = 0; p < Pairs; ++p) {
      const __m128d pair = ap4a_pair(b + 2 * p);
#pragma GCC unroll 6
      for (uint32_t r = 0; r < R; ++r) sums[r][p] = ap4a_multiply_add(sums[r][p], ap4a_both(a + r * a_stride), pair);
    }
    if constexpr (Single) {
      const double single = static_cast<double>(b[2 * Pairs]);
#pragma GCC unroll 6
      for (uint32_t r = 0; r < R; ++r)
        singles[r] = ap4a_multiply_add(singles[r], static_cast<double>(a[r * a_stride]), single);
    }
  }
#pragma GCC unroll 6
  for (uint32_t r = 0; r < R; ++r, out += out_stride) {
#pragma GCC unroll 3
    for (uint32_t p = 0; p < Pairs; ++p) ap4a_store_pair(sums[r][p], out + 2 * p);
    if constexpr (Single) out[2 * Pairs] = static_cast<T>(singles[r]);
  }
}

// The last rows of a strip, fewer than Max, in one block.
template <uint32_t R, uint32_t Max, uint32_t Pairs, bool Single, typename T>
void ap4a_strip_tail(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride, uint32_t rows, uint32_t inner,
                     T* out, uint32_t columns) {
  if (rows == R) return ap4a_register_block<R, Pairs, Single>(a, a_stride, b, b_stride, inner, out, columns);
  if constexpr (R + 1 < Max)
    ap4a_strip_tail<R + 1, Max, Pairs, Single>(a, a_stride, b, b_stride, rows, inner, out, columns);
}

// The rows of one strip of columns, R at a time and then the rest.
template <uint32_t R, uint32_t Pairs, bool Single, typename T>
void ap4a_strip(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride, uint32_t rows, uint32_t inner, T* out,
                uint32_t columns) {
  for (; rows >= R; rows -= R, a += R * a_stride, out += R * columns)
    ap4a_register_block<R, Pairs, Single>(a, a_stride, b, b_stride, inner, out, columns);
  if constexpr (R > 1) {
    if (rows > 0) ap4a_strip_tail<1, R, Pairs, Single>(a, a_stride, b, b_stride, rows, inner, out, columns);
  }
}

// Without packing: strips of six columns, two rows at a time, then what is
// left of the columns, with more rows at a time the narrower it is. Each
// row of a strip of B is read once for every block of rows.
template <typename T>
void ap4a_register_product(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride, uint32_t rows,
                           uint32_t inner, uint32_t columns, T* out) {
  uint32_t j = 0;
  for (; j + 6 <= columns; j += 6) ap4a_strip<2, 3, false>(a, a_stride, b + j, b_stride, rows, inner, out + j, columns);
  const uint32_t left = columns - j;
  if (left == 1)
    ap4a_strip<6, 0, true>(a, a_stride, b + j, b_stride, rows, inner, out + j, columns);
  else if (left == 2)
    ap4a_strip<6, 1, false>(a, a_stride, b + j, b_stride, rows, inner, out + j, columns);
  else if (left == 3)
    ap4a_strip<3, 1, true>(a, a_stride, b + j, b_stride, rows, inner, out + j, columns);
  else if (left == 4)
    ap4a_strip<3, 2, false>(a, a_stride, b + j, b_stride, rows, inner, out + j, columns);
  else if (left == 5)
    ap4a_strip<2, 2, true>(a, a_stride, b + j, b_stride, rows, inner, out + j, columns);
}

// `depth` rows of B in panels of twelve columns, each panel depth × 12
// with the columns beyond B's last one set to 0.
template <typename T>
void ap4a_pack_panels(const T* b, uint32_t b_stride, uint32_t depth, uint32_t columns, double* to) {
  for (uint32_t first = 0; first < columns; first += kPanelColumns) {
    const uint32_t width = std::min(kPanelColumns, columns - first);
    for (uint32_t k = 0; k < depth; ++k, to += kPanelColumns) {
      const T* from = b + size_t{k} * b_stride + first;
      uint32_t c = 0;
      for (; c < width; ++c) to[c] = static_cast<double>(from[c]);
      for (; c < kPanelColumns; ++c) to[c] = 0.0;
    }
  }
}

// Rows of A, `depth` values from each, every value twice over.
template <typename T>
void ap4a_pack_rows(const T* a, uint32_t a_stride, uint32_t rows, uint32_t depth, double* to) {
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t k = 0; k < depth; ++k, to += 2) to[0] = to[1] = static_cast<double>(a[size_t{i} * a_stride + k]);
  }
}

template <typename Out>
void ap4a_store(const double* sums, Out* out, uint32_t width) {
  for (uint32_t c = 0; c < width; ++c) out[c] = static_cast<Out>(sums[c]);
}

// The blocked product; false when its buffers cannot be had. Partial sums
// wait in the double output, or for a single output in a double block. It
// stays a call of its own, so that its frame and its calls to the heap are
// no cost to the small products.
template <typename T, typename Out>
__attribute__((noinline)) bool ap4a_blocked_product(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride,
                                                    uint32_t rows, uint32_t inner, uint32_t columns, Out* out) {
  const uint32_t panels = (columns + kPanelColumns - 1) / kPanelColumns;
  const uint32_t depth_block = std::min(inner, kDepthBlock);
  ap4a_aligned_doubles packed_b(size_t{panels} * kPanelColumns * depth_block);
  ap4a_aligned_doubles packed_a(size_t{2} * std::min(rows, kRowBlock) * depth_block);
  if (packed_b.values() == nullptr || packed_a.values() == nullptr) return false;
  double* partial = nullptr;
  std::unique_ptr<double[]> partial_storage;
  if constexpr (std::is_same_v<Out, double>) {
    partial = out;
  } else if (inner > kDepthBlock) {
    partial_storage.reset(new (std::nothrow) double[size_t{rows} * columns]);
    if (partial_storage == nullptr) return false;
    partial = partial_storage.get();
  }
  double* a_rows = packed_a.values();
  for (uint32_t k0 = 0; k0 < inner; k0 += kDepthBlock) {
    const uint32_t depth = std::min(kDepthBlock, inner - k0);
    const bool first = k0 == 0;
    const bool last = k0 + depth == inner;
    ap4a_pack_panels(b + size_t{k0} * b_stride, b_stride, depth, columns, packed_b.values());
    for (uint32_t i0 = 0; i0 < rows; i0 += kRowBlock) {
      const uint32_t block_rows = std::min(kRowBlock, rows - i0);
      ap4a_pack_rows(a + size_t{i0} * a_stride + k0, a_stride, block_rows, depth, a_rows);
      for (uint32_t p = 0; p < panels; ++p) {
        const uint32_t column = p * kPanelColumns;
        const uint32_t width = std::min(kPanelColumns, columns - column);
        const double* panel = packed_b.values() + size_t{p} * kPanelColumns * depth;
        for (uint32_t r = 0; r < block_rows; ++r) {
          const size_t at = size_t{i0 + r} * columns + column;
          alignas(16) double sums[kPanelColumns];
          ap4a_PanelSums(a_rows + size_t{2} * r * depth, panel, kPanelColumns, depth, first ? nullptr : partial + at,
                         width, sums);
          if (last)
            ap4a_store(sums, out + at, width);
          else
            ap4a_store(sums, partial + at, width);
        }
      }
    }
  }
  return true;
}

// Packing pays for itself once there are rows and columns enough to use a
// panel many times over; below 64 rows or 64 deep the blocks in registers
// are faster, most of all where a last panel of twelve holds few columns.
bool ap4a_worth_packing(uint32_t rows, uint32_t inner, uint32_t columns) {
  return rows >= kPackedRows && inner >= kPackedDepth && columns >= kPanelColumns;
}

template <typename T>
bool ap4a_product(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride, uint32_t rows, uint32_t inner,
                  uint32_t columns, T* out) {
  if (ap4a_worth_packing(rows, inner, columns))
    return ap4a_blocked_product(a, a_stride, b, b_stride, rows, inner, columns, out);
  ap4a_register_product(a, a_stride, b, b_stride, rows, inner, columns, out);
  return true;
}

}  // namespace

ap4a_aligned_doubles::ap4a_aligned_doubles(size_t count)
    : storage_(count > 0 ? new (std::nothrow) double[count + 1] : nullptr), values_(storage_) {
  if (storage_ != nullptr && reinterpret_cast<uintptr_t>(storage_) % 16 != 0) ++values_;
}

ap4a_panel_matrix::ap4a_panel_matrix(uint32_t n)
    : n_(n), stride_((n + AP4A_PANEL_COLUMNS) & ~1u), values_(size_t{n} * stride_), multipliers_(size_t{2} * n) {
  if (values_.values() != nullptr) std::fill(values_.values(), values_.values() + size_t{n} * stride_, 0.0);
}

void ap4a_PanelSums(const double* a_pairs, const double* b, uint32_t b_stride, uint32_t depth, const double* partial,
                    uint32_t width, double* sums) {
  alignas(16) double start[kPanelColumns] = {};
  if (partial != nullptr) std::memcpy(start, partial, width * sizeof(double));
  __m128d s0 = _mm_load_pd(start);
  __m128d s1 = _mm_load_pd(start + 2);
  __m128d s2 = _mm_load_pd(start + 4);
  __m128d s3 = _mm_load_pd(start + 6);
  __m128d s4 = _mm_load_pd(start + 8);
  __m128d s5 = _mm_load_pd(start + 10);
  const auto* a = reinterpret_cast<const __m128d*>(a_pairs);
  for (uint32_t k = 0; k < depth; ++k, b += b_stride) {
    const __m128d x = a[k];
    const auto* row = reinterpret_cast<const __m128d*>(b);
    s0 = ap4a_multiply_add(s0, x, row);
    s1 = ap4a_multiply_add(s1, x, row + 1);
    s2 = ap4a_multiply_add(s2, x, row + 2);
    s3 = ap4a_multiply_add(s3, x, row + 3);
    s4 = ap4a_multiply_add(s4, x, row + 4);
    s5 = ap4a_multiply_add(s5, x, row + 5);
  }
  _mm_store_pd(sums, s0);
  _mm_store_pd(sums + 2, s1);
  _mm_store_pd(sums + 4, s2);
  _mm_store_pd(sums + 6, s3);
  _mm_store_pd(sums + 8, s4);
  _mm_store_pd(sums + 10, s5);
}

bool ap4a_DoubleProduct(const double* a, uint32_t a_stride, const double* b, uint32_t b_stride, uint32_t rows,
                        uint32_t inner, uint32_t columns, double* out) {
  return ap4a_product(a, a_stride, b, b_stride, rows, inner, columns, out);
}

bool ap4a_SingleProduct(const float* a, uint32_t a_stride, const float* b, uint32_t b_stride, uint32_t rows,
                        uint32_t inner, uint32_t columns, float* out) {
  return ap4a_product(a, a_stride, b, b_stride, rows, inner, columns, out);
}
