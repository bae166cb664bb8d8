// The product kernels beside the plain loop they replaced, over the shapes
// where a kernel's set-up weighs most: every width of 1 to 16 columns with 1
// to 8 rows, 1 to 8 deep, both at once, and 64 × 64 · 64 × width; N × 1 ·
// 1 × 1, 1 × N · N × 1, square products about the size where the kernel
// starts packing, and the narrow shapes of the chemometric routines (a
// handful of components). ap4a_DoubleProduct is the double matrix product,
// ap4a_SingleProduct the kernel under the ARRAY product (message 52); the
// plain loop is the one the bit tests check them against.
//
// Each run times the two interleaved, in batches of calls long enough for
// the CPU-time clock (about 20 µs of plain loop), and reports kernel_ns,
// plain_ns and their ratio. The last benchmark, BM_ProductSweepWorst,
// reports the worst ratio of all the shapes run before it and names the
// shape: run the file whole, pinned to one core, with repetitions, to read
// the sweep at a glance.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "array/array.h"
#include "array/product_reference.h"
#include "sweep.h"

namespace {

// Each run is a fixed count of batches, so that no run's length depends on
// another's: a disturbed run does not size the others.
constexpr int64_t kBatches = 1500;

template <typename T>
std::vector<T> uniform_values(size_t count, unsigned seed) {
  std::mt19937 pick(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<T> v(count);
  for (T& x : v) x = static_cast<T>(uniform(pick));
  return v;
}

template <typename T>
using Kernel = bool (*)(const T*, uint32_t, const T*, uint32_t, uint32_t, uint32_t, uint32_t, T*);

template <typename T, Kernel<T> kernel>
void sweep(benchmark::State& state, const char* name) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  const auto inner = static_cast<uint32_t>(state.range(1));
  const auto columns = static_cast<uint32_t>(state.range(2));
  const std::vector<T> a = uniform_values<T>(size_t{rows} * inner, rows + inner);
  const std::vector<T> b = uniform_values<T>(size_t{inner} * columns, columns);
  std::vector<T> out(size_t{rows} * columns);
  const uint64_t work = uint64_t{rows} * columns * (inner + 4) + 16;
  const uint64_t calls = std::max<uint64_t>(1, 40000 / work);
  double kernel_seconds = 0;
  double plain_seconds = 0;
  for (auto _ : state) {
    const double start = sweep::thread_seconds();
    for (uint64_t c = 0; c < calls; ++c) {
      benchmark::DoNotOptimize(kernel(a.data(), inner, b.data(), columns, rows, inner, columns, out.data()));
      benchmark::ClobberMemory();
    }
    const double middle = sweep::thread_seconds();
    for (uint64_t c = 0; c < calls; ++c) {
      producttest::plain_product(a.data(), inner, b.data(), columns, rows, inner, columns, out.data());
      benchmark::ClobberMemory();
    }
    const double end = sweep::thread_seconds();
    kernel_seconds += middle - start;
    plain_seconds += end - middle;
  }
  const std::string row = std::string(name) + " " + std::to_string(rows) + "x" + std::to_string(inner) + "*" +
                          std::to_string(inner) + "x" + std::to_string(columns);
  sweep::report_row(state, row, kernel_seconds, plain_seconds, static_cast<double>(state.iterations() * calls));
}

void BM_DoubleProductSweep(benchmark::State& state) {
  sweep<double, ap4a_DoubleProduct>(state, "double");
}

void BM_ArrayProductSweep(benchmark::State& state) { sweep<float, ap4a_SingleProduct>(state, "array"); }

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rows", "inner", "columns"})->Iterations(kBatches);
  for (int64_t columns = 1; columns <= 16; ++columns) {
    for (int64_t n = 1; n <= 8; ++n) {
      b->Args({n, 64, columns});
      b->Args({64, n, columns});
      b->Args({n, n, columns});
    }
    b->Args({64, 64, columns});
  }
  for (int64_t n : {200, 1000}) {
    b->Args({n, 1, 1});
    b->Args({1, n, 1});
  }
  // About the size where the kernel starts packing B, with a last panel of
  // one, four or ten columns.
  for (int64_t n : {16, 32, 48, 64})
    for (int64_t columns : {13, 16, 22}) b->Args({n, n, columns});
  for (int64_t n : {24, 128, 256}) b->Args({n, n, 5});
  b->Args({500, 40, 5});
  b->Args({64, 64, 6});
}
BENCHMARK(BM_DoubleProductSweep)->Apply(shapes);
BENCHMARK(BM_ArrayProductSweep)->Apply(shapes);

void BM_ProductSweepWorst(benchmark::State& state) { sweep::report_worst(state); }
BENCHMARK(BM_ProductSweepWorst)->Iterations(1);

}  // namespace
