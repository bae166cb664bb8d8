/*
 * Tests message 333, which turns the receiving m × n array into U in place and hands back W (1 ×
 * n) and V (n × n) as new arrays through the parameter's pointers, refusing fewer rows than
 * columns. The first tests check numpy's singular values, the recomposition U W Vᵀ and the
 * orthonormality of U and V, then all-zero, rank-deficient, refused and non-converging inputs. A
 * plain double-precision decomposition follows, 1-based and written loop by loop. The
 * parameterised test requires the message's U, W, V and answer code to equal that decomposition's
 * results bit for bit over a set of shapes and awkward inputs.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "chemometrics/chemometrics_fixture.h"
#include "chemometrics/reference_values.h"

namespace {

using namespace chemtest;

class SingularValues : public ChemometricsTest {
 protected:
  // Decomposes through message 333; W and V are kept for the test.
  uint32_t decompose(AP4_ARRAY* a) {
    // Writes through &w_ and &v_, so the fixture owns the outs and TearDown destroys whatever the
    // last call left.
    AP4_SVDPARM parameter{&w_, &v_};
    return send(AP4_MSG_SVD, a, &parameter);
  }
  void TearDown() override {
    if (w_ != nullptr) destroy(w_);
    if (v_ != nullptr) destroy(v_);
    ChemometricsTest::TearDown();
  }
  AP4_ARRAY* w_ = nullptr;
  AP4_ARRAY* v_ = nullptr;
};

// U W Vᵀ from the decomposition's three parts.
Dense recompose(const AP4_ARRAY* u, const AP4_ARRAY* w, const AP4_ARRAY* v) {
  // Starts from U, which is the receiving array after decompose, and multiplies column c by w[c],
  // giving U·diag(W). Multiplied by Vᵀ, this must give back the original matrix.
  Dense scaled = dense(u);
  const std::vector<float> values = arraytest::values(w);
  for (uint32_t r = 0; r < scaled.rows; ++r)
    for (uint32_t c = 0; c < scaled.columns; ++c) scaled.v[r * scaled.columns + c] *= values[c];
  return multiply(scaled, transpose(dense(v)));
}

TEST_F(SingularValues, ReproduceTheMatrixAndMatchNumpy) {
  AP4_ARRAY* a = array_of(reference::data_rows, reference::data_columns, reference::data);
  ASSERT_EQ(decompose(a), AP4_SVD_OK);
  ASSERT_NE(w_, nullptr);
  ASSERT_NE(v_, nullptr);
  // W is one row of four values, V is 4 × 4, and U keeps the input's six rows.
  EXPECT_EQ(packed(w_->rows), 1u);
  EXPECT_EQ(packed(w_->columns), 4u);
  EXPECT_EQ(packed(v_->rows), 4u);
  EXPECT_EQ(packed(a->rows), 6u);
  std::vector<float> sorted = values(w_);
  // Sorted descending, like the reference values, so the check holds whatever order the routine
  // leaves W in.
  std::sort(sorted.rbegin(), sorted.rend());
  expect_near_all(sorted, reference::data_singular_values, 4, 1e-5);
  expect_near_all(recompose(a, w_, v_).v, reference::data, 24, 1e-5);
  // a now holds U, whose columns must be orthonormal (UᵀU = I), as must V's.
  expect_identity(multiply(transpose(dense(a)), dense(a)), 1e-6);
  expect_identity(multiply(transpose(dense(v_)), dense(v_)), 1e-6);
  destroy(a);
}

TEST_F(SingularValues, ThreeByTwoAndRankDeficientInputs) {
  // The second column is twice the first: one singular value is 0.
  AP4_ARRAY* a = array_of(3, 2, {1, 2, 2, 4, -1, -2});
  // Kept before decompose overwrites a with U.
  const std::vector<float> original = values(a);
  ASSERT_EQ(decompose(a), AP4_SVD_OK);
  std::vector<float> w = values(w_);
  std::sort(w.begin(), w.end());
  EXPECT_NEAR(w[0], 0.0, 1e-6);
  // Rank one, so the one nonzero value is the Frobenius norm: 1 + 4 + 4 + 16 + 1 + 4 = 30, giving
  // √30.
  EXPECT_NEAR(w[1], std::sqrt(30.0), 1e-5);
  expect_near_all(recompose(a, w_, v_).v, std::vector<double>(original.begin(), original.end()).data(), 6, 1e-5);
  destroy(a);
}

TEST_F(SingularValues, ANegativeDiagonalEntryGivesItsMagnitude) {
  AP4_ARRAY* a = array_of(3, 3, {2, 0, 0, 0, -5, 0, 0, 0, 1});
  // W holds 5 for the −5. Its sign goes into V, as the reference negates V's column when a value
  // converges negative, so U W Vᵀ still gives −5.
  ASSERT_EQ(decompose(a), AP4_SVD_OK);
  std::vector<float> w = values(w_);
  std::sort(w.begin(), w.end());
  expect_near_all(w, std::vector<double>{1, 2, 5}.data(), 3, 1e-6);
  expect_near_all(recompose(a, w_, v_).v, std::vector<double>{2, 0, 0, 0, -5, 0, 0, 0, 1}.data(), 9, 1e-6);
  destroy(a);
}

TEST_F(SingularValues, AnAllZeroMatrix) {
  AP4_ARRAY* a = make(4, 3);
  ASSERT_EQ(decompose(a), AP4_SVD_OK);
  // With every w zero, the left accumulation zeroes each column of U and adds 1 on its diagonal,
  // so U is the first three columns of the 4 × 4 identity and V is the identity.
  EXPECT_EQ(values(w_), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(values(v_), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(values(a), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  destroy(a);
}

TEST_F(SingularValues, RefusalsLeaveTheArrayAndWriteNothing) {
  AP4_ARRAY* wide = array_of(2, 3, {1, 2, 3, 4, 5, 6});
  // 2 × 3 has fewer rows than columns, and the array is left as it was.
  EXPECT_EQ(decompose(wide), AP4_SVD_TOO_FEW_ROWS);
  EXPECT_EQ(values(wide), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  AP4_ARRAY* empty = make(0, 0);
  EXPECT_EQ(decompose(empty), AP4_SVD_NO_DATA);
  EXPECT_EQ(w_, nullptr);
  EXPECT_EQ(v_, nullptr);
  // A null array, or a null place for W, answers AP4_SVD_NO_ARRAY.
  EXPECT_EQ(AP4_SingularValueDecomposition_ARRAY(nullptr, &w_, &v_), AP4_SVD_NO_ARRAY);
  EXPECT_EQ(AP4_SingularValueDecomposition_ARRAY(wide, nullptr, &v_), AP4_SVD_NO_ARRAY);
  destroy(wide);
  destroy(empty);
}

TEST_F(SingularValues, MissingValuesEndAfterTheSweepLimitWithTheWarning) {
  // Values that are not numbers defeat every convergence test; the sweeps
  // stop at their limit instead of running on or reading out of bounds.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  AP4_ARRAY* a = array_of(3, 3, {1, nan, 0, 0, 1, 2, 3, 0, 1});
  // The outs are still made when the sweeps give up.
  EXPECT_EQ(decompose(a), AP4_SVD_NOT_CONVERGED);
  EXPECT_NE(w_, nullptr);
  EXPECT_NE(v_, nullptr);
  destroy(a);
}


// Today's decomposition written plainly, straight down the columns and the
// rows of a row-major copy, 1-based: the order of every sum and every
// rotation is the one the fast routine must keep. Gives U, W and V as the
// routine stores them, and whether every value converged.
struct svd_reference_result {
  // U is m × n, W has n values and V is n × n, all row-major and rounded from double to float only
  // once, on return.
  std::vector<float> u;
  std::vector<float> w;
  std::vector<float> v;
  bool converged = true;
};

// Callers pass a g that is never negative (a square root or svd_reference_hypot), so the result is
// |g| with f's sign. −0.0 counts as positive.
double svd_reference_sign(double g, double f) { return f < 0.0 ? -g : g; }

// Computes √(p² + q²) scaled by the larger magnitude so the squares cannot overflow. For p = 3, q
// = 4: 4·√(1 + 0.5625) = 5. Both zero gives 0 instead of dividing 0 by 0.
double svd_reference_hypot(double p, double q) {
  const double ap = std::fabs(p);
  const double aq = std::fabs(q);
  if (ap > aq) return ap * std::sqrt(1.0 + (aq / ap) * (aq / ap));
  if (q == 0.0) return 0.0;
  return aq * std::sqrt(1.0 + (ap / aq) * (ap / aq));
}

// One Householder reflection over the elements first..last reached through
// `at`; returns the scale, 0 when they are all 0.
template <typename At>
double svd_reference_reflect(At at, uint32_t first, uint32_t last, double& g, double& h) {
  // The elements are divided by the sum of their magnitudes and left that way; the caller
  // multiplies them back by the returned scale. For (3, 4): scale 7, s = 25/49, g = −5/7, h =
  // −40/49, first element 8/7. On a zero scale g and h stay as the caller left them.
  double scale = 0.0;
  double s = 0.0;
  for (uint32_t k = first; k <= last; ++k) scale += std::fabs(at(k));
  if (scale == 0.0) return 0.0;
  for (uint32_t k = first; k <= last; ++k) {
    at(k) /= scale;
    s += at(k) * at(k);
  }
  const double f = at(first);
  g = -svd_reference_sign(std::sqrt(s), f);
  h = f * g - s;
  at(first) = f - g;
  return scale;
}

svd_reference_result svd_reference_decompose(uint32_t m, uint32_t n, const std::vector<float>& data) {
  // Works in double on a copy of the data.
  std::vector<double> av(data.begin(), data.end());
  std::vector<double> vv(n * n, 0.0);
  std::vector<double> wv(n, 0.0);
  std::vector<double> ev(n, 0.0);
  // 1-based views of the row-major buffers. e(i) is the superdiagonal element linking w(i − 1) and
  // w(i); e(1) starts at 0.
  auto a = [&](uint32_t i, uint32_t j) -> double& { return av[(i - 1) * n + (j - 1)]; };
  auto v = [&](uint32_t i, uint32_t j) -> double& { return vv[(i - 1) * n + (j - 1)]; };
  auto w = [&](uint32_t i) -> double& { return wv[i - 1]; };
  auto e = [&](uint32_t i) -> double& { return ev[i - 1]; };
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  uint32_t l = 0;
  // Householder bidiagonalisation: a column reflection gives w(i) and a row reflection gives the
  // next e.
  for (uint32_t i = 1; i <= n; ++i) {
    l = i + 1;
    // scale and g still hold the previous step's row reflection here; for i = 1 both are 0.
    e(i) = scale * g;
    g = scale = 0.0;
    double h = 0.0;
    scale = svd_reference_reflect([&](uint32_t k) -> double& { return a(k, i); }, i, m, g, h);
    if (scale != 0.0) {
      for (uint32_t j = l; j <= n; ++j) {
        double t = 0.0;
        for (uint32_t k = i; k <= m; ++k) t += a(k, i) * a(k, j);
        const double factor = t / h;
        for (uint32_t k = i; k <= m; ++k) a(k, j) += factor * a(k, i);
      }
      for (uint32_t k = i; k <= m; ++k) a(k, i) *= scale;
    }
    // Cleared after w(i) is set, so a row reflection that is skipped (i = n) or zero leaves 0 for
    // the next e.
    w(i) = scale * g;
    g = scale = 0.0;
    if (i != n) {
      scale = svd_reference_reflect([&](uint32_t k) -> double& { return a(i, k); }, l, n, g, h);
      if (scale != 0.0) {
        // e(k) for k ≥ l is scratch here, holding the row's vector over h, until later steps
        // overwrite it with the superdiagonal.
        for (uint32_t k = l; k <= n; ++k) e(k) = a(i, k) / h;
        if (i != m) {
          for (uint32_t j = l; j <= m; ++j) {
            double t = 0.0;
            for (uint32_t k = l; k <= n; ++k) t += a(j, k) * a(i, k);
            for (uint32_t k = l; k <= n; ++k) a(j, k) += t * e(k);
          }
        }
        for (uint32_t k = l; k <= n; ++k) a(i, k) *= scale;
      }
    }
    // The largest |w| + |e| so far. Phase 4 treats a value as zero when adding it to anorm leaves
    // anorm unchanged.
    anorm = std::fmax(anorm, std::fabs(w(i)) + std::fabs(e(i)));
  }
  // Accumulates the row reflections into V from the last one back. On entry g = 0 and l = n + 1,
  // left by phase 1's last step.
  for (uint32_t i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        for (uint32_t j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (uint32_t j = l; j <= n; ++j) {
          double t = 0.0;
          for (uint32_t k = l; k <= n; ++k) t += a(i, k) * v(k, j);
          for (uint32_t k = l; k <= n; ++k) v(k, j) += t * v(k, i);
        }
      }
      for (uint32_t j = l; j <= n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = e(i);
    l = i;
  }
  // Accumulates the column reflections in place, turning a into U.
  for (uint32_t i = n; i >= 1; --i) {
    l = i + 1;
    g = w(i);
    for (uint32_t j = l; j <= n; ++j) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (uint32_t j = l; j <= n; ++j) {
        double t = 0.0;
        for (uint32_t k = l; k <= m; ++k) t += a(k, i) * a(k, j);
        const double f = (t / a(i, i)) * g;
        for (uint32_t k = i; k <= m; ++k) a(k, j) += f * a(k, i);
      }
      for (uint32_t j = i; j <= m; ++j) a(j, i) *= g;
    } else {
      for (uint32_t j = i; j <= m; ++j) a(j, i) = 0.0;
    }
    // A zero w leaves its column zero, so the column becomes the unit vector e_i.
    a(i, i) += 1.0;
  }
  bool converged = true;
  // Diagonalises the bidiagonal form one k at a time, with at most 30 shifted sweeps each.
  for (uint32_t k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool cancel = false;
      for (l = k; l > 1; --l) {
        // Since e(1) is 0, reaching l = 1 stops without a cancel. NaN + anorm never equals anorm,
        // so a NaN block never splits off and ends in non-convergence.
        if (std::fabs(e(l)) + anorm == anorm) break;
        if (std::fabs(w(l - 1)) + anorm == anorm) {
          cancel = true;
          break;
        }
      }
      // w(l − 1) is negligible: rotations against column l − 1 of U zero e(l..k), stopping early
      // once the carried f is negligible.
      if (cancel) {
        const uint32_t nm = l - 1;
        double c = 0.0;
        double s = 1.0;
        for (uint32_t i = l; i <= k; ++i) {
          const double f = s * e(i);
          e(i) = c * e(i);
          if (std::fabs(f) + anorm == anorm) break;
          g = w(i);
          const double h = svd_reference_hypot(f, g);
          w(i) = h;
          c = g / h;
          s = -f / h;
          for (uint32_t j = 1; j <= m; ++j) {
            const double y = a(j, nm);
            const double z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      const double z = w(k);
      // w(k) has split off. A negative value is made positive by negating V's column k, not U's.
      if (l == k) {
        if (z < 0.0) {
          w(k) = -z;
          for (uint32_t j = 1; j <= n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // The 30th sweep is still applied before k moves on; only the flag records the failure.
      if (its == 30) converged = false;
      // The shift comes from the bottom 2 × 2 of the block l..k.
      double x = w(l);
      const uint32_t nm = k - 1;
      double y = w(nm);
      g = e(nm);
      double h = e(k);
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = svd_reference_hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + svd_reference_sign(g, f))) - h)) / x;
      double c = 1.0;
      double s = 1.0;
      for (uint32_t j = l; j <= nm; ++j) {
        const uint32_t i = j + 1;
        g = e(i);
        y = w(i);
        h = s * g;
        g = c * g;
        double zz = svd_reference_hypot(f, h);
        e(j) = zz;
        c = f / zz;
        s = h / zz;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (uint32_t r = 1; r <= n; ++r) {
          const double p = v(r, j);
          const double q = v(r, i);
          v(r, j) = p * c + q * s;
          v(r, i) = q * c - p * s;
        }
        zz = svd_reference_hypot(f, h);
        w(j) = zz;
        // With zz = 0 the rotation keeps the previous c and s.
        if (zz != 0.0) {
          c = f / zz;
          s = h / zz;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (uint32_t r = 1; r <= m; ++r) {
          const double p = a(r, j);
          const double q = a(r, i);
          a(r, j) = p * c + q * s;
          a(r, i) = q * c - p * s;
        }
      }
      e(l) = 0.0;
      e(k) = f;
      w(k) = x;
    }
  }
  return {std::vector<float>(av.begin(), av.end()), std::vector<float>(wv.begin(), wv.end()),
          std::vector<float>(vv.begin(), vv.end()), converged};
}

// Bits equal, except that any NaN stands for any other: which operand's NaN
// an x86 operation passes on depends on the order the compiler gives the
// operands of a commutative operation, and a missing value is told by its
// quiet bit alone.
void svd_reference_expect_same_bits(const std::vector<float>& got, const std::vector<float>& expected,
                                    const char* what) {
  // ASSERT returns from this function only, so the caller still compares the other parts.
  ASSERT_EQ(got.size(), expected.size()) << what;
  size_t differing = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const bool same = std::isnan(got[i]) ? std::isnan(expected[i])
                                         : arraytest::bits_of(got[i]) == arraytest::bits_of(expected[i]);
    // Prints the first three differing elements and counts all of them.
    if (!same && differing++ < 3)
      ADD_FAILURE() << what << " element " << i << ": " << got[i] << " against " << expected[i];
  }
  EXPECT_EQ(differing, 0u) << what;
}

// How a case's values are made from random ones.
enum class svd_reference_kind { random, repeated_column, zero_column, zero_row, wide_range, nan, missing, infinite };

struct svd_reference_case {
  uint32_t rows;
  uint32_t columns;
  svd_reference_kind kind;
};

std::vector<float> svd_reference_values(const svd_reference_case& shape, unsigned seed) {
  const uint32_t m = shape.rows;
  const uint32_t n = shape.columns;
  // Row-major m × n values; each kind then alters a fixed place.
  std::vector<float> data = arraytest::random_values(size_t{m} * n, seed);
  auto at = [&](uint32_t r, uint32_t c) -> float& { return data[r * n + c]; };
  switch (shape.kind) {
    case svd_reference_kind::random: break;
    case svd_reference_kind::repeated_column:
      for (uint32_t r = 0; r < m; ++r) at(r, n - 1) = at(r, 0);
      break;
    case svd_reference_kind::zero_column:
      for (uint32_t r = 0; r < m; ++r) at(r, n / 2) = 0.0f;
      break;
    case svd_reference_kind::zero_row:
      // Zeroes row 0 and row m/2, which are the same row when m < 2.
      for (uint32_t c = 0; c < n; ++c) at(m / 2, c) = at(0, c) = 0.0f;
      break;
    case svd_reference_kind::wide_range:
      for (uint32_t r = 0; r < m; ++r)
        for (uint32_t c = 0; c < n; ++c) at(r, c) = std::ldexp(at(r, c), static_cast<int>((r * 7 + c * 13) % 60) - 30);
      break;
    case svd_reference_kind::nan: at(m - 1, n / 2) = kNaN; break;
    case svd_reference_kind::missing: at(m / 3, n - 1) = kMissing; break;
    case svd_reference_kind::infinite: at(0, 0) = std::numeric_limits<float>::infinity(); break;
  }
  return data;
}

// Each instance reuses decompose and TearDown with its own shape.
class SingularValuesBits : public SingularValues, public ::testing::WithParamInterface<svd_reference_case> {};

TEST_P(SingularValuesBits, MatchThePlainRoutineBitForBit) {
  const svd_reference_case shape = GetParam();
  for (unsigned seed = 1; seed <= 2; ++seed) {
    // Two passes per shape, each seeded from the pass and the shape.
    const std::vector<float> data = svd_reference_values(shape, seed * 7919 + shape.rows * 31 + shape.columns);
    const svd_reference_result expected = svd_reference_decompose(shape.rows, shape.columns, data);
    AP4_ARRAY* a = array_of(shape.rows, shape.columns, data.data());
    const uint32_t code = decompose(a);
    // A case that never converges must answer the warning code, as the reference's flag says.
    EXPECT_EQ(code, expected.converged ? AP4_SVD_OK : AP4_SVD_NOT_CONVERGED);
    svd_reference_expect_same_bits(values(a), expected.u, "U");
    svd_reference_expect_same_bits(values(w_), expected.w, "W");
    svd_reference_expect_same_bits(values(v_), expected.v, "V");
    destroy(a);
    // The outs are destroyed and nulled per pass, so the next decompose writes fresh ones and
    // TearDown does not destroy them twice.
    destroy(w_);
    destroy(v_);
    w_ = v_ = nullptr;
  }
}

// Every shape from one element up, with the columns that take the plain
// and the blocked paths, and inputs that make the reflections and the
// sweeps take their rarer branches.
const svd_reference_case svd_reference_cases[] = {
    {1, 1, svd_reference_kind::random},           {5, 1, svd_reference_kind::random},
    {2, 2, svd_reference_kind::random},           {3, 3, svd_reference_kind::random},
    {10, 3, svd_reference_kind::random},          {17, 17, svd_reference_kind::random},
    {64, 10, svd_reference_kind::random},         {257, 17, svd_reference_kind::random},
    {70, 67, svd_reference_kind::random},         {70, 67, svd_reference_kind::repeated_column},
    {257, 17, svd_reference_kind::zero_row},      {31, 31, svd_reference_kind::repeated_column},
    {40, 9, svd_reference_kind::repeated_column}, {19, 19, svd_reference_kind::zero_column},
    {12, 5, svd_reference_kind::zero_column},     {9, 9, svd_reference_kind::zero_row},
    {23, 11, svd_reference_kind::zero_row},       {33, 21, svd_reference_kind::wide_range},
    {4, 4, svd_reference_kind::nan},              {13, 6, svd_reference_kind::missing},
    {8, 8, svd_reference_kind::infinite},
};

// One test instance for each entry of svd_reference_cases.
INSTANTIATE_TEST_SUITE_P(Shapes, SingularValuesBits, ::testing::ValuesIn(svd_reference_cases));

}  // namespace
