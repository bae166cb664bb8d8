// The double-precision matrix product, the single-precision ARRAY product,
// the symmetric inverses in double and single precision and the singular
// value decomposition of square matrices of 64, 256 and 1024 rows, each
// beside the same work through a tuned library (OpenBLAS dgemm and sgemm,
// LAPACK dsytrf/dsytri, ssytrf/ssytri and dgesvd), so that the ratio to it
// is visible. The ARRAY routines sum in double where the single-precision
// library routines sum in single: their nearest tuned match.
#include <benchmark/benchmark.h>

#include <cblas.h>
#include <lapacke.h>

#include <cstring>
#include <vector>

#include "chemometrics/chemometrics.h"
#include "core/core.h"
#include "library.h"

namespace {

// A symmetric, diagonally dominant n × n matrix: positive definite, so that
// both inverses take the same path without pivoting.
std::vector<double> test_matrix(uint32_t n) {
  std::vector<double> m(size_t{n} * n);
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i; j < n; ++j) {
      seed = seed * 1103515245u + 12345u;
      const double value = static_cast<double>(seed >> 16 & 0x7FFF) / 32768.0 - 0.5;
      m[i * n + j] = m[j * n + i] = value;
    }
    m[i * n + i] += n;
  }
  return m;
}

AP4D_DBLMATRIX matrix_of(uint32_t n, const std::vector<double>& values) {
  AP4D_DBLMATRIX m = AP4D_DblCreate(n, n, 0.0);
  std::memcpy(AP4D_GetData(m, nullptr, nullptr), values.data(), values.size() * sizeof(double));
  return m;
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond); }

// Times `operation` on the test matrix of the benchmark's size, freeing
// what it makes each time.
template <typename Operation>
void time_double_matrix(benchmark::State& state, Operation operation) {
  Library library;
  const auto n = static_cast<uint32_t>(state.range(0));
  AP4D_DBLMATRIX a = matrix_of(n, test_matrix(n));
  for (auto _ : state) {
    AP4D_DBLMATRIX result = operation(a);
    benchmark::DoNotOptimize(result);
    AP4D_DblDestroy(result);
  }
  AP4D_DblDestroy(a);
}

void BM_Product(benchmark::State& state) {
  time_double_matrix(state, [](AP4D_DBLMATRIX a) { return AP4D_DblMatrixMultiply(a, a); });
}
BENCHMARK(BM_Product)->Apply(sizes);

void BM_ProductOpenBLAS(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const std::vector<double> a = test_matrix(n);
  std::vector<double> p(a.size());
  for (auto _ : state) {
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, a.data(), n, 0.0, p.data(), n);
    benchmark::DoNotOptimize(p.data());
  }
}
BENCHMARK(BM_ProductOpenBLAS)->Apply(sizes);

AP4_ARRAY* array_of(uint32_t n, const std::vector<double>& values) {
  AP4_ARRAY* array = ap4a_New(AP4_CLASS_ID, n, n, nullptr);
  std::vector<float> single(values.begin(), values.end());
  std::memcpy(ap4a_GetDataAddress(array), single.data(), single.size() * sizeof(float));
  return array;
}

// The same for the single-precision ARRAY class.
template <typename Operation>
void time_array(benchmark::State& state, Operation operation) {
  Library library;
  const auto n = static_cast<uint32_t>(state.range(0));
  AP4_ARRAY* a = array_of(n, test_matrix(n));
  for (auto _ : state) {
    AP4_ARRAY* result = operation(a);
    benchmark::DoNotOptimize(result);
    ap4a_Delete(result, nullptr);
  }
  ap4a_Delete(a, nullptr);
}

void BM_ArrayProduct(benchmark::State& state) {
  time_array(state, [](AP4_ARRAY* a) { return ap4a_MatrixProduct(a, AP4_WHOLE_RANGE, a, AP4_WHOLE_RANGE); });
}
BENCHMARK(BM_ArrayProduct)->Apply(sizes);

void BM_ArrayProductOpenBLAS(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const std::vector<double> values = test_matrix(n);
  const std::vector<float> a(values.begin(), values.end());
  std::vector<float> p(a.size());
  for (auto _ : state) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0f, a.data(), n, a.data(), n, 0.0f, p.data(), n);
    benchmark::DoNotOptimize(p.data());
  }
}
BENCHMARK(BM_ArrayProductOpenBLAS)->Apply(sizes);

void BM_SymmetricInverse(benchmark::State& state) { time_double_matrix(state, AP4D_DblSqInverse); }
BENCHMARK(BM_SymmetricInverse)->Apply(sizes);

// LAPACK's symmetric inverse in T: `factor` (?sytrf), then `invert` (?sytri)
// on a fresh copy of the test matrix each time.
template <typename T>
using LapackFactor = lapack_int (*)(int, char, lapack_int, T*, lapack_int, lapack_int*);
template <typename T>
using LapackInvert = lapack_int (*)(int, char, lapack_int, T*, lapack_int, const lapack_int*);

template <typename T>
void time_lapack_inverse(benchmark::State& state, LapackFactor<T> factor, LapackInvert<T> invert) {
  const auto n = static_cast<lapack_int>(state.range(0));
  const std::vector<double> values = test_matrix(n);
  const std::vector<T> a(values.begin(), values.end());
  std::vector<T> work(a.size());
  std::vector<lapack_int> pivots(n);
  for (auto _ : state) {
    work = a;
    factor(LAPACK_ROW_MAJOR, 'U', n, work.data(), n, pivots.data());
    invert(LAPACK_ROW_MAJOR, 'U', n, work.data(), n, pivots.data());
    benchmark::DoNotOptimize(work.data());
  }
}

void BM_SymmetricInverseLAPACK(benchmark::State& state) {
  time_lapack_inverse<double>(state, LAPACKE_dsytrf, LAPACKE_dsytri);
}
BENCHMARK(BM_SymmetricInverseLAPACK)->Apply(sizes);

// The single-precision symmetric inverse of the ARRAY class (message 105),
// beside LAPACK's in single precision.
void BM_ArraySymmetricInverse(benchmark::State& state) {
  time_array(state, [](AP4_ARRAY* a) { return ap4c_InvertSymmetric(a, 0); });
}
BENCHMARK(BM_ArraySymmetricInverse)->Apply(sizes);

void BM_ArraySymmetricInverseLAPACK(benchmark::State& state) {
  time_lapack_inverse<float>(state, LAPACKE_ssytrf, LAPACKE_ssytri);
}
BENCHMARK(BM_ArraySymmetricInverseLAPACK)->Apply(sizes);

// The decomposition overwrites its array with U: each pass starts from a
// fresh copy, made outside the timing.
void BM_SVD(benchmark::State& state) {
  Library library;
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::vector<double> values = test_matrix(n);
  std::vector<float> single(values.begin(), values.end());
  uint16_t class_id = AP4_CLASS_ID;
  AP4_NEWPARM parameter{nullptr, n, n};
  auto* a = ap_result_object<AP4_ARRAY>(GU2_DoMethod_MSG(AP_MSG_NEW, &class_id, &parameter));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(ap4a_GetDataAddress(a), single.data(), single.size() * sizeof(float));
    state.ResumeTiming();
    AP4_ARRAY* w = nullptr;
    AP4_ARRAY* v = nullptr;
    benchmark::DoNotOptimize(AP4_SingularValueDecomposition_ARRAY(a, &w, &v));
    ap4a_Delete(w, nullptr);
    ap4a_Delete(v, nullptr);
  }
  ap4a_Delete(a, nullptr);
}
BENCHMARK(BM_SVD)->Apply(sizes);

void BM_SVDLAPACK(benchmark::State& state) {
  const auto n = static_cast<lapack_int>(state.range(0));
  const std::vector<double> a = test_matrix(n);
  std::vector<double> work(a.size());
  std::vector<double> u(a.size());
  std::vector<double> vt(a.size());
  std::vector<double> s(n);
  std::vector<double> superb(n);
  for (auto _ : state) {
    work = a;
    LAPACKE_dgesvd(LAPACK_ROW_MAJOR, 'S', 'A', n, n, work.data(), n, s.data(), u.data(), n, vt.data(), n,
                   superb.data());
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_SVDLAPACK)->Apply(sizes);

}  // namespace
