// Singular value decomposition of an ARRAY, A = U W Vᵀ, by Golub and
// Reinsch: Householder reduction to upper bidiagonal form, accumulation of
// the right-hand and left-hand transformations, and implicit-shift QR sweeps
// on the bidiagonal form, at most 30 per singular value.
//
// Works in double precision on a copy of the array's floats; U replaces the
// array's data, W and V are new arrays that the caller owns. The singular
// values stay in the order the sweeps leave them. Exported, and reached
// through ARRAY message 333.
//
// The copies of A and V are held column by column, so that the column sums,
// the column updates and the rotations walk memory in order; the sums that
// run along a row gather their terms for many rows at once. Every element
// still takes its terms in the same order and precision, so the results are
// those of the plain loops to the bit; the SIMD lanes only ever hold
// independent elements.
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "chemometrics/chemometrics.h"
#include "platform/memory.h"

namespace {

constexpr int kMaxSweeps = 30;

// The working storage with 1-based indexes: the m × n copy a and the n × n
// right-hand matrix v, both column by column, the singular values w and the
// superdiagonal e.
struct ap4_svd_work {
  uint32_t m;
  uint32_t n;
  double* a_values;
  double* v_values;
  double* w_values;
  double* e_values;
  double& a(uint32_t i, uint32_t j) { return a_values[(j - 1) * m + (i - 1)]; }
  double& v(uint32_t i, uint32_t j) { return v_values[(j - 1) * n + (i - 1)]; }
  double& w(uint32_t i) { return w_values[i - 1]; }
  double& e(uint32_t i) { return e_values[i - 1]; }
  // Column j of a or v, indexed by the 0-based row.
  double* a_column(uint32_t j) { return a_values + (j - 1) * m; }
  double* v_column(uint32_t j) { return v_values + (j - 1) * n; }
};

// g with the sign of f: −g when f < 0, else g.
double ap4_sign(double g, double f) { return f < 0.0 ? -g : g; }

// √(p² + q²) without overflow.
double ap4_hypot(double p, double q) {
  const double ap = std::fabs(p);
  const double aq = std::fabs(q);
  if (ap > aq) return ap * std::sqrt(1.0 + (aq / ap) * (aq / ap));
  if (q == 0.0) return 0.0;
  return aq * std::sqrt(1.0 + (ap / aq) * (ap / aq));
}

// The Householder reflector of the elements first..last of one column or
// row, reached through `at`: they are divided by the sum of their
// magnitudes, which is returned (0: nothing is touched and g stays 0), g and
// h are set and the first element becomes f − g.
template <typename At>
double ap4_reflector(At at, uint32_t first, uint32_t last, double& g, double& h) {
  double scale = 0.0;
  for (uint32_t k = first; k <= last; ++k) scale += std::fabs(at(k));
  if (scale == 0.0) return 0.0;
  double sum = 0.0;
  for (uint32_t k = first; k <= last; ++k) {
    at(k) /= scale;
    sum += at(k) * at(k);
  }
  const double f = at(first);
  g = -ap4_sign(std::sqrt(sum), f);
  h = f * g - sum;
  at(first) = f - g;
  return scale;
}

// to[k] += factor · from[k] for the 0-based rows begin..end − 1.
void ap4_add_multiple(double* to, const double* from, double factor, uint32_t begin, uint32_t end) {
  const __m128d f = _mm_set1_pd(factor);
  uint32_t k = begin;
  for (; k + 2 <= end; k += 2)
    _mm_storeu_pd(to + k, _mm_add_pd(_mm_loadu_pd(to + k), _mm_mul_pd(f, _mm_loadu_pd(from + k))));
  for (; k < end; ++k) to[k] += factor * from[k];
}

// Element k of a column and of the next one, `stride` further on.
__m128d ap4_pair(const double* at, uint32_t stride) { return _mm_loadh_pd(_mm_load_sd(at), at + stride); }

// The sums Σ x[k · x_stride] · column[k] over the 0-based rows
// begin..end − 1, each from 0.0 with k ascending, for eight neighbouring
// columns `stride` apart (two to a register, the four registers' sums side by
// side), or for two when `eight` is false.
void ap4_column_sums(const double* x, uint32_t x_stride, const double* column, uint32_t stride, uint32_t begin,
                     uint32_t end, bool eight, double* sums) {
  __m128d s01 = _mm_setzero_pd();
  if (!eight) {
    for (uint32_t k = begin; k < end; ++k)
      s01 = _mm_add_pd(s01, _mm_mul_pd(_mm_set1_pd(x[k * x_stride]), ap4_pair(column + k, stride)));
    _mm_storeu_pd(sums, s01);
    return;
  }
  __m128d s23 = _mm_setzero_pd();
  __m128d s45 = _mm_setzero_pd();
  __m128d s67 = _mm_setzero_pd();
  const double* c0 = column;
  const double* c4 = column + 4 * stride;
  for (uint32_t k = begin; k < end; ++k) {
    const __m128d xk = _mm_set1_pd(x[k * x_stride]);
    s01 = _mm_add_pd(s01, _mm_mul_pd(xk, ap4_pair(c0 + k, stride)));
    s23 = _mm_add_pd(s23, _mm_mul_pd(xk, ap4_pair(c0 + 2 * stride + k, stride)));
    s45 = _mm_add_pd(s45, _mm_mul_pd(xk, ap4_pair(c4 + k, stride)));
    s67 = _mm_add_pd(s67, _mm_mul_pd(xk, ap4_pair(c4 + 2 * stride + k, stride)));
  }
  _mm_storeu_pd(sums, s01);
  _mm_storeu_pd(sums + 2, s23);
  _mm_storeu_pd(sums + 4, s45);
  _mm_storeu_pd(sums + 6, s67);
}

// For each column of `count` columns from `first`, `stride` apart: t the
// sum of x[k · x_stride] · column[k] over the rows sum_begin..end − 1
// (0-based, k ascending from 0.0), then column[k] += factor(t) · y[k] over
// the rows add_begin..end − 1. The columns are independent of each other;
// they are summed eight at a time and updated while still in cache.
template <typename Factor>
void ap4_update_columns(const double* x, uint32_t x_stride, const double* y, double* first, uint32_t stride,
                        uint32_t count, uint32_t sum_begin, uint32_t add_begin, uint32_t end, Factor factor) {
  double sums[8];
  uint32_t j = 0;
  while (j < count) {
    double* column = first + j * stride;
    uint32_t block = count - j;
    if (block >= 2) {
      block = block >= 8 ? 8 : 2;
      ap4_column_sums(x, x_stride, column, stride, sum_begin, end, block == 8, sums);
    } else {
      double t = 0.0;
      for (uint32_t k = sum_begin; k < end; ++k) t += x[k * x_stride] * column[k];
      sums[0] = t;
    }
    for (uint32_t b = 0; b < block; ++b) ap4_add_multiple(column + b * stride, y, factor(sums[b]), add_begin, end);
    j += block;
  }
}

// The row step for row i: for the rows j = l..m, t = Σ_k a(j,k) · a(i,k)
// over k = l..n (k ascending from 0.0), then a(j,k) += t · e(k). The rows are
// taken a band at a time: the band's sums gather four columns to a pass, and
// its update finds the band's columns still in cache.
void ap4_row_step(ap4_svd_work& s, uint32_t i) {
  constexpr uint32_t kBand = 256;
  const uint32_t m = s.m;
  const uint32_t n = s.n;
  const uint32_t l = i + 1;
  double sums[kBand];
  for (uint32_t j0 = l - 1; j0 < m; j0 += kBand) {
    const uint32_t rows = m - j0 < kBand ? m - j0 : kBand;
    std::memset(sums, 0, sizeof sums);
    uint32_t k = l;
    for (; k + 4 <= n + 1; k += 4) {
      const double* c0 = s.a_column(k) + j0;
      const double* c1 = s.a_column(k + 1) + j0;
      const double* c2 = s.a_column(k + 2) + j0;
      const double* c3 = s.a_column(k + 3) + j0;
      const double x0 = s.a(i, k);
      const double x1 = s.a(i, k + 1);
      const double x2 = s.a(i, k + 2);
      const double x3 = s.a(i, k + 3);
      const __m128d xx0 = _mm_set1_pd(x0);
      const __m128d xx1 = _mm_set1_pd(x1);
      const __m128d xx2 = _mm_set1_pd(x2);
      const __m128d xx3 = _mm_set1_pd(x3);
      uint32_t j = 0;
      for (; j + 2 <= rows; j += 2) {
        __m128d sum = _mm_loadu_pd(sums + j);
        sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(c0 + j), xx0));
        sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(c1 + j), xx1));
        sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(c2 + j), xx2));
        sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(c3 + j), xx3));
        _mm_storeu_pd(sums + j, sum);
      }
      for (; j < rows; ++j) sums[j] = (((sums[j] + c0[j] * x0) + c1[j] * x1) + c2[j] * x2) + c3[j] * x3;
    }
    for (; k <= n; ++k) ap4_add_multiple(sums, s.a_column(k) + j0, s.a(i, k), 0, rows);
    for (k = l; k <= n; ++k) ap4_add_multiple(s.a_column(k) + j0, sums, s.e(k), 0, rows);
  }
}

// Householder bidiagonalisation; returns the norm that decides what counts
// as negligible, and leaves g for the right-hand accumulation.
double ap4_bidiagonalise(ap4_svd_work& s, double& g) {
  const uint32_t m = s.m;
  const uint32_t n = s.n;
  double scale = 0.0;
  double anorm = 0.0;
  g = 0.0;
  for (uint32_t i = 1; i <= n; ++i) {
    const uint32_t l = i + 1;
    s.e(i) = scale * g;
    g = 0.0;
    double h = 0.0;
    double* column_i = s.a_column(i);
    auto column = [column_i](uint32_t k) -> double& { return column_i[k - 1]; };
    scale = ap4_reflector(column, i, m, g, h);
    if (scale != 0.0) {
      ap4_update_columns(column_i, 1, column_i, s.a_column(l), m, n - i, i - 1, i - 1, m,
                         [h](double t) { return t / h; });
      for (uint32_t k = i; k <= m; ++k) s.a(k, i) *= scale;
    }
    s.w(i) = scale * g;
    g = scale = 0.0;
    if (i != n) {
      auto row = [&s, i](uint32_t k) -> double& { return s.a(i, k); };
      scale = ap4_reflector(row, l, n, g, h);
      if (scale != 0.0) {
        for (uint32_t k = l; k <= n; ++k) s.e(k) = s.a(i, k) / h;
        if (i != m) ap4_row_step(s, i);
        for (uint32_t k = l; k <= n; ++k) s.a(i, k) *= scale;
      }
    }
    anorm = std::fmax(anorm, std::fabs(s.w(i)) + std::fabs(s.e(i)));
  }
  return anorm;
}

void ap4_accumulate_right(ap4_svd_work& s, double g) {
  const uint32_t n = s.n;
  uint32_t l = n + 1;
  for (uint32_t i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        for (uint32_t j = l; j <= n; ++j) s.v(j, i) = (s.a(i, j) / s.a(i, l)) / g;
        ap4_update_columns(&s.a(i, 1), s.m, s.v_column(i), s.v_column(l), n, n - i, l - 1, l - 1, n,
                           [](double t) { return t; });
      }
      for (uint32_t j = l; j <= n; ++j) s.v(i, j) = s.v(j, i) = 0.0;
    }
    s.v(i, i) = 1.0;
    g = s.e(i);
    l = i;
  }
}

void ap4_accumulate_left(ap4_svd_work& s) {
  const uint32_t m = s.m;
  const uint32_t n = s.n;
  for (uint32_t i = n; i >= 1; --i) {
    const uint32_t l = i + 1;
    double g = s.w(i);
    for (uint32_t j = l; j <= n; ++j) s.a(i, j) = 0.0;
    double* column_i = s.a_column(i);
    if (g != 0.0) {
      g = 1.0 / g;
      const double pivot = s.a(i, i);
      ap4_update_columns(column_i, 1, column_i, s.a_column(l), m, n - i, l - 1, i - 1, m,
                         [pivot, g](double t) { return (t / pivot) * g; });
      for (uint32_t j = i; j <= m; ++j) s.a(j, i) *= g;
    } else {
      for (uint32_t j = i; j <= m; ++j) s.a(j, i) = 0.0;
    }
    s.a(i, i) += 1.0;
  }
}

// Rotates two columns of `rows` elements by (c, s): p·c + q·s into the
// first, q·c − p·s into the second.
void ap4_rotate(double* first, double* second, uint32_t rows, double c, double s) {
  const __m128d cc = _mm_set1_pd(c);
  const __m128d ss = _mm_set1_pd(s);
  uint32_t r = 0;
  for (; r + 2 <= rows; r += 2) {
    const __m128d p = _mm_loadu_pd(first + r);
    const __m128d q = _mm_loadu_pd(second + r);
    _mm_storeu_pd(first + r, _mm_add_pd(_mm_mul_pd(p, cc), _mm_mul_pd(q, ss)));
    _mm_storeu_pd(second + r, _mm_sub_pd(_mm_mul_pd(q, cc), _mm_mul_pd(p, ss)));
  }
  for (; r < rows; ++r) {
    const double p = first[r];
    const double q = second[r];
    first[r] = p * c + q * s;
    second[r] = q * c - p * s;
  }
}

// QR sweeps on the bidiagonal form; true when every value converged.
bool ap4_diagonalise(ap4_svd_work& s, double anorm) {
  const uint32_t m = s.m;
  const uint32_t n = s.n;
  bool converged = true;
  for (uint32_t k = n; k >= 1; --k) {
    for (int its = 1; its <= kMaxSweeps; ++its) {
      // e(1) is 0, so the search would end at l = 1 anyway; it stops there
      // also when values that are not numbers defeat the tests.
      bool cancel = false;
      uint32_t l = k;
      for (; l > 1; --l) {
        if (std::fabs(s.e(l)) + anorm == anorm) break;
        if (std::fabs(s.w(l - 1)) + anorm == anorm) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        const uint32_t nm = l - 1;
        double c = 0.0;
        double sn = 1.0;
        for (uint32_t i = l; i <= k; ++i) {
          const double f = sn * s.e(i);
          s.e(i) = c * s.e(i);
          if (std::fabs(f) + anorm == anorm) break;
          const double g = s.w(i);
          const double h = ap4_hypot(f, g);
          s.w(i) = h;
          c = g / h;
          sn = -f / h;
          ap4_rotate(s.a_column(nm), s.a_column(i), m, c, sn);
        }
      }
      const double z = s.w(k);
      if (l == k) {
        if (z < 0.0) {
          s.w(k) = -z;
          for (uint32_t j = 1; j <= n; ++j) s.v(j, k) = -s.v(j, k);
        }
        break;
      }
      if (its == kMaxSweeps) converged = false;
      double x = s.w(l);
      const uint32_t nm = k - 1;
      double y = s.w(nm);
      double g = s.e(nm);
      double h = s.e(k);
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = ap4_hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + ap4_sign(g, f))) - h)) / x;
      double c = 1.0;
      double sn = 1.0;
      for (uint32_t j = l; j <= nm; ++j) {
        const uint32_t i = j + 1;
        g = s.e(i);
        y = s.w(i);
        h = sn * g;
        g = c * g;
        double zz = ap4_hypot(f, h);
        s.e(j) = zz;
        c = f / zz;
        sn = h / zz;
        f = x * c + g * sn;
        g = g * c - x * sn;
        h = y * sn;
        y *= c;
        ap4_rotate(s.v_column(j), s.v_column(i), n, c, sn);
        zz = ap4_hypot(f, h);
        s.w(j) = zz;
        if (zz != 0.0) {
          c = f / zz;
          sn = h / zz;
        }
        f = c * g + sn * y;
        x = c * y - sn * g;
        ap4_rotate(s.a_column(j), s.a_column(i), m, c, sn);
      }
      s.e(l) = 0.0;
      s.e(k) = f;
      s.w(k) = x;
    }
  }
  return converged;
}

// A new array of rows × columns holding the doubles as floats, or null.
AP4_ARRAY* ap4_new_from(uint32_t rows, uint32_t columns) { return ap4a_New(AP4_CLASS_ID, rows, columns, nullptr); }

// Copies a rows × columns matrix held row by row into one held column by
// column, converting each element, eight rows at a time so that both sides
// are walked a cache line at a time.
template <typename To, typename From>
void ap4_transpose(To* to, const From* from, uint32_t rows, uint32_t columns) {
  constexpr uint32_t kBand = 8;
  for (uint32_t r0 = 0; r0 < rows; r0 += kBand) {
    const uint32_t r1 = r0 + kBand < rows ? r0 + kBand : rows;
    for (uint32_t c = 0; c < columns; ++c)
      for (uint32_t r = r0; r < r1; ++r) to[c * rows + r] = static_cast<To>(from[r * columns + c]);
  }
}

}  // namespace

// The two result arrays are made before anything is written, so that the
// decomposition is handed out whole or not at all.
APEXPORT uint32_t AP4_SingularValueDecomposition_ARRAY(AP4_ARRAY* array, AP4_ARRAY** w, AP4_ARRAY** v) {
  if (!ap4a_is_array(array) || IsBadWritePtr(w, sizeof *w) || IsBadWritePtr(v, sizeof *v)) return AP4_SVD_NO_ARRAY;
  const uint32_t m = array->rows;
  const uint32_t n = array->columns;
  if (m < n) return AP4_SVD_TOO_FEW_ROWS;
  float* data = ap4a_GetDataAddress(array);
  if (data == nullptr) return AP4_SVD_NO_DATA;
  ap4d_matrix_guard a(AP4D_DblCreate(n, m, 0.0));
  ap4d_matrix_guard right(AP4D_DblCreate(n, n, 0.0));
  ap4d_matrix_guard values(AP4D_DblCreate(1, n, 0.0));
  ap4d_matrix_guard superdiagonal(AP4D_DblCreate(1, n, 0.0));
  ap4a_new_array w_array(ap4_new_from(1, n));
  ap4a_new_array v_array(ap4_new_from(n, n));
  if (a.get() == nullptr || right.get() == nullptr || values.get() == nullptr || superdiagonal.get() == nullptr ||
      w_array.get() == nullptr || v_array.get() == nullptr)
    return AP4_SVD_NO_MEMORY;
  ap4_svd_work work{m, n, a->values, right->values, values->values, superdiagonal->values};
  ap4_transpose(work.a_values, data, m, n);
  double g = 0.0;
  const double anorm = ap4_bidiagonalise(work, g);
  ap4_accumulate_right(work, g);
  ap4_accumulate_left(work);
  const bool converged = ap4_diagonalise(work, anorm);
  {
    ap4a_change_bracket bracket(array);
    ap4_transpose(data, work.a_values, n, m);
  }
  ap4_transpose(ap4a_GetDataAddress(w_array.get()), work.w_values, 1, n);
  ap4_transpose(ap4a_GetDataAddress(v_array.get()), work.v_values, n, n);
  *w = w_array.release();
  *v = v_array.release();
  return converged ? AP4_SVD_OK : AP4_SVD_NOT_CONVERGED;
}
