// The double-precision matrix toolkit of the chemometric routines: a matrix
// record held by a GU3 handle, conversion from and to an ARRAY, transpose,
// product and the inverse of a symmetric matrix.
//
// A matrix owns its descriptor block and its data block; every operation
// returns a new matrix that its caller destroys and leaves its inputs alone.
// The eigen analysis, the Savitzky-Golay coefficients, the least-squares
// fits of the array layer and the baseline fits of the processing layer call
// these directly; ARRAY message 341 inverts an ARRAY through them.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "chemometrics/chemometrics.h"
#include "platform/memory.h"

namespace {

// The memory manager gives no block of 2^31 bytes or more.
constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

// What stands in for a multiplier whose pivot is 0; the result is withheld
// then, so it is never seen.
constexpr double kPlaceholder = 0.0;

double& ap4d_at(AP4D_MATRIX* m, uint32_t row, uint32_t column) { return m->values[row * m->columns + column]; }

// A pivot the factorisation cannot divide by.
bool ap4d_bad_pivot(double pivot) { return std::isnan(pivot) || AP1_KovFloatCompareDB_MATH(pivot, 0.0) != 0; }

}  // namespace

AP4D_MATRIX* ap4d_matrix(AP4D_DBLMATRIX matrix) {
  if (matrix == nullptr) return nullptr;
  return static_cast<AP4D_MATRIX*>(GU3_GetPointer_MM(matrix, 0, nullptr, nullptr));
}

// Rows × columns × 8 is worked out in 64 bits before anything is allocated.
APEXPORT AP4D_DBLMATRIX AP4D_DblCreate(uint32_t rows, uint32_t columns, double fill) {
  if (rows == 0 || columns == 0 || uint64_t{rows} * columns * sizeof(double) > kMaxBytes) return nullptr;
  GU3_HANDLE descriptor = GU3_Allocate_MM(1, sizeof(AP4D_MATRIX), GU3_KIND_GLOBAL);
  auto* m = ap4d_matrix(descriptor);
  if (m == nullptr) {
    GU3_Free_MM(descriptor);
    return nullptr;
  }
  GU3_HANDLE data = GU3_Allocate_MM(rows * columns, sizeof(double), GU3_KIND_GLOBAL);
  auto* values = data != nullptr ? static_cast<double*>(GU3_GetPointer_MM(data, 0, nullptr, nullptr)) : nullptr;
  if (values == nullptr) {
    GU3_Free_MM(data);
    GU3_Free_MM(descriptor);
    return nullptr;
  }
  for (uint32_t i = 0; i < rows * columns; ++i) values[i] = fill;
  *m = AP4D_MATRIX{rows, columns, data, values};
  return descriptor;
}

APEXPORT int16_t AP4D_DblDestroy(AP4D_DBLMATRIX matrix) {
  AP4D_MATRIX* m = ap4d_matrix(matrix);
  if (matrix == nullptr) return 0;
  const bool had_data = m != nullptr && m->data != nullptr;
  if (had_data) GU3_Free_MM(m->data);
  GU3_Free_MM(matrix);
  return had_data ? 1 : 0;
}

APEXPORT AP4D_DBLMATRIX AP4D_DblClone(AP4D_DBLMATRIX matrix) {
  const AP4D_MATRIX* m = ap4d_matrix(matrix);
  if (m == nullptr) return nullptr;
  AP4D_DBLMATRIX copy = AP4D_DblCreate(m->rows, m->columns, 0.0);
  if (copy != nullptr) std::memcpy(ap4d_matrix(copy)->values, m->values, sizeof(double) * m->rows * m->columns);
  return copy;
}

APEXPORT AP4D_DBLMATRIX AP4_CopyToDouble(const AP4_ARRAY* array) {
  const float* values = ap4a_GetDataAddress(array);
  if (values == nullptr) return nullptr;
  AP4D_DBLMATRIX matrix = AP4D_DblCreate(array->rows, array->columns, 0.0);
  if (matrix == nullptr) return nullptr;
  double* to = ap4d_matrix(matrix)->values;
  for (uint32_t i = 0; i < array->rows * array->columns; ++i) to[i] = values[i];
  return matrix;
}

APEXPORT AP4_ARRAY* AP4D_CopyToSingle(AP4D_DBLMATRIX matrix) {
  const AP4D_MATRIX* m = ap4d_matrix(matrix);
  if (m == nullptr) return nullptr;
  AP4_ARRAY* array = ap4a_New(AP4_CLASS_ID, m->rows, m->columns, nullptr);
  float* to = ap4a_GetDataAddress(array);
  if (to == nullptr) {
    ap4a_Delete(array, nullptr);
    return nullptr;
  }
  for (uint32_t i = 0; i < m->rows * m->columns; ++i) to[i] = static_cast<float>(m->values[i]);
  return array;
}

APEXPORT double* AP4D_GetData(AP4D_DBLMATRIX matrix, uint32_t* rows, uint32_t* columns) {
  const AP4D_MATRIX* m = ap4d_matrix(matrix);
  if (rows != nullptr) *rows = m != nullptr ? m->rows : 0;
  if (columns != nullptr) *columns = m != nullptr ? m->columns : 0;
  return m != nullptr ? m->values : nullptr;
}

APEXPORT AP4D_DBLMATRIX AP4D_DblTranspose(AP4D_DBLMATRIX matrix) {
  AP4D_MATRIX* m = ap4d_matrix(matrix);
  if (m == nullptr) return nullptr;
  AP4D_DBLMATRIX transposed = AP4D_DblCreate(m->columns, m->rows, 0.0);
  AP4D_MATRIX* t = ap4d_matrix(transposed);
  if (t == nullptr) return nullptr;
  for (uint32_t r = 0; r < m->rows; ++r)
    for (uint32_t c = 0; c < m->columns; ++c) ap4d_at(t, c, r) = ap4d_at(m, r, c);
  return transposed;
}

// Element (i, j) is summed over k ascending from 0.0, rows in order.
APEXPORT AP4D_DBLMATRIX AP4D_DblMatrixMultiply(AP4D_DBLMATRIX a, AP4D_DBLMATRIX b) {
  AP4D_MATRIX* ma = ap4d_matrix(a);
  AP4D_MATRIX* mb = ap4d_matrix(b);
  if (ma == nullptr || mb == nullptr || ma->columns != mb->rows) return nullptr;
  ap4d_matrix_guard product(AP4D_DblCreate(ma->rows, mb->columns, 0.0));
  AP4D_MATRIX* p = ap4d_matrix(product.get());
  if (p == nullptr || !ap4a_DoubleProduct(ma->values, ma->columns, mb->values, mb->columns, ma->rows, ma->columns,
                                          mb->columns, p->values))
    return nullptr;
  return product.release();
}

namespace {

// The symmetric inverse's working matrices: W holds the scaled matrix, its
// factors and then the inverse, F the multipliers. The factorisation's sums
// run down columns of W; the inverse's run along its rows, which hold the
// same values as its columns once the inverse is written into both
// triangles, so both go a panel of columns at a time.
struct ap4d_inverse_work {
  uint32_t n;
  ap4a_panel_matrix w;
  std::unique_ptr<double[]> f;
  bool failed = false;

  explicit ap4d_inverse_work(uint32_t size) : n(size), w(size), f(new (std::nothrow) double[size_t{size} * size]) {}
  bool ready() const { return w.ready() && f != nullptr; }
  double& W(uint32_t row, uint32_t column) { return w.at(row, column); }
  double& F(uint32_t row, uint32_t column) { return f[size_t{row} * n + column]; }
};

// t + a × b with the product as the first operand of the addition, the
// order in which the inverse's diagonal has always summed: it decides which
// NaN comes out where two meet.
inline double ap4d_product_first(double t, double a, double b) {
  __asm__("mulsd %2, %1\n\taddsd %0, %1\n\tmovapd %1, %0" : "+x"(t), "+x"(a) : "xm"(b));
  return t;
}

// L D Lᵀ without pivoting: row k + 1 of W, from column k + 1 on, less the
// sums over rows 0..k of F(m, k + 1) × W(m, j). The pivot is read before
// any quotient is taken from it.
void ap4d_factorise(ap4d_inverse_work& work) {
  const uint32_t n = work.n;
  for (uint32_t k = 0; k + 1 < n; ++k) {
    const double pivot = work.W(k, k);
    const bool bad = ap4d_bad_pivot(pivot);
    if (bad) work.failed = true;
    for (uint32_t j = k + 1; j < n; ++j) work.F(k, j) = bad ? kPlaceholder : work.W(k, j) / pivot;
    for (uint32_t m = 0; m <= k; ++m) work.w.set_multiplier(m, work.F(m, k + 1));
    work.w.sums(0, k + 1, k + 1, [&](uint32_t j, double sum) { work.W(k + 1, j) -= sum; });
  }
}

// The inverse from the factors, a column at a time from the last: element
// (r, q) for r > q is minus the sum over k > q of F(q, k) × (r, k), and the
// diagonal (q, q) is 1 / pivot less the sum over k > q of F(q, k) × (q, k).
void ap4d_invert_factors(ap4d_inverse_work& work) {
  const uint32_t last = work.n - 1;
  if (ap4d_bad_pivot(work.W(last, last))) work.failed = true;
  work.W(last, last) = 1.0 / work.W(last, last);
  for (uint32_t q = last; q-- > 0;) {
    for (uint32_t k = q + 1; k <= last; ++k) work.w.set_multiplier(k - q - 1, work.F(q, k));
    work.w.sums(q + 1, last - q, q + 1, [&](uint32_t r, double sum) { work.W(q, r) = work.W(r, q) = -sum; });
    double t = 0.0;
    for (uint32_t k = q + 1; k <= last; ++k) t = ap4d_product_first(t, work.F(q, k), work.W(q, k));
    const double pivot = work.W(q, q);
    if (ap4d_bad_pivot(pivot)) work.failed = true;
    work.W(q, q) = 1.0 / pivot - t;
  }
}

}  // namespace

// The matrix is scaled to a unit diagonal (rows whose diagonal is not
// positive keep scale 1), factored as L D Lᵀ without pivoting and inverted
// from the factors; the scaling is undone on the inverse. A bad pivot lets
// the loops run to their end and withholds the result.
APEXPORT AP4D_DBLMATRIX AP4D_DblSqInverse(AP4D_DBLMATRIX matrix) {
  const AP4D_MATRIX* m = ap4d_matrix(matrix);
  if (m == nullptr || m->rows != m->columns) return nullptr;
  const uint32_t n = m->rows;
  ap4d_matrix_guard inverse(AP4D_DblCreate(n, n, 0.0));
  ap4d_matrix_guard diagonal(AP4D_DblCreate(1, n, 1.0));
  ap4d_inverse_work work(n);
  if (inverse.get() == nullptr || diagonal.get() == nullptr || !work.ready()) return nullptr;
  double* d = diagonal->values;
  for (uint32_t i = 0; i < n; ++i)
    if (m->values[i * n + i] > 0.0) d[i] = std::sqrt(m->values[i * n + i]);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) work.W(i, j) = m->values[i * n + j] / (d[i] * d[j]);
  ap4d_factorise(work);
  ap4d_invert_factors(work);
  if (work.failed) return nullptr;
  double* to = inverse->values;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) to[i * n + j] = work.W(i, j) / (d[i] * d[j]);
  return inverse.release();
}

AP4_ARRAY* ap4d_SqInverse(const AP4_ARRAY* array) {
  ap4d_matrix_guard matrix(AP4_CopyToDouble(array));
  ap4d_matrix_guard inverse(AP4D_DblSqInverse(matrix.get()));
  return AP4D_CopyToSingle(inverse.get());
}
