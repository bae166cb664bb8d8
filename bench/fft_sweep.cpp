// The FFT kernels beside the plain loops they replaced (the bit tests'
// reference), order by order from 1 up: the complex transform in both
// directions, the real-spectrum pass in both directions and the bit
// reversal. Each row times the kernel and the plain loop in the same run,
// in alternating batches, as thread CPU time per call, and reports both
// and their ratio (kernel / plain): a ratio above 1 is an order the kernel
// made slower. The rows' own time columns count the refills of the input
// too; the counters are the measurement.
//
// A batch is as many calls as fit copies of the input in 32 KB (at least
// one), each on its own copy, refilled before every batch, so that the
// transforms never run on their own growing output and both sides meet
// the data in the same state.
//
// The last benchmark, BM_FFTSweepWorst, reports the worst ratio of all the
// rows run before it and names the row: run the file whole, pinned to one
// core, with repetitions, to read the sweep at a glance.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "array/array.h"
#include "array/fft_reference.h"
#include "fft_inputs.h"
#include "sweep.h"

namespace {

using fftbench::test_values;

// Times kernel(copy, args...) against plain(copy, args...) over copies of
// `floats` floats. Both are called through a pointer the compiler cannot
// see through, so that each side pays one call, as the library's plain
// loops did.
template <typename... Args>
void time_beside_plain(benchmark::State& state, const std::string& row, size_t floats, void (*kernel)(float*, Args...),
                       void (*plain)(float*, Args...), Args... args) {
  const size_t copies = std::max<size_t>(1, 8192 / floats);
  const std::vector<float> input = test_values(floats);
  std::vector<float> pristine(copies * floats);
  for (size_t c = 0; c < copies; ++c) std::copy(input.begin(), input.end(), pristine.begin() + c * floats);
  std::vector<float> work(pristine.size());
  double seconds[2] = {0, 0};
  bool plain_first = false;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool run_plain = (side == 0) == plain_first;
      auto call = run_plain ? plain : kernel;
      benchmark::DoNotOptimize(call);
      std::memcpy(work.data(), pristine.data(), work.size() * sizeof(float));
      benchmark::ClobberMemory();
      const double start = sweep::thread_seconds();
      for (size_t c = 0; c < copies; ++c) call(work.data() + c * floats, args...);
      benchmark::ClobberMemory();
      seconds[run_plain ? 1 : 0] += sweep::thread_seconds() - start;
    }
    plain_first = !plain_first;
  }
  sweep::report_row(state, row, seconds[0], seconds[1], static_cast<double>(state.iterations() * copies));
}

int16_t order_of(const benchmark::State& state) { return static_cast<int16_t>(state.range(0)); }

std::string row_name(const char* kernel, int16_t direction, int16_t k) {
  return std::string(kernel) + (direction == AP4C_FFT_FORWARD ? " forward" : " inverse") + ", order " +
         std::to_string(k);
}

// The plain loops as the library's functions ran them, behind the same
// refusals of a null vector or an order out of range as the kernels.
void plain_complex_fft(float* v, int16_t k, int16_t direction) {
  if (v == nullptr || k < 1 || k > 19) return;
  ffttest::plain_complex_fft(v, k, direction);
}
void plain_real_spectrum_pass(float* v, int16_t k, int16_t direction) {
  if (v == nullptr || k < 1 || k > 31) return;
  ffttest::plain_real_spectrum_pass(v, k, direction);
}
void plain_bit_reverse(float* v, int16_t k) {
  if (v == nullptr || k < 1 || k > 31) return;
  ffttest::plain_bit_reverse(v, k);
}

template <int16_t Direction>
void BM_Sweep_ComplexFFT(benchmark::State& state) {
  const int16_t k = order_of(state);
  time_beside_plain(state, row_name("complex FFT", Direction, k), size_t{2} << k, ap4c_ComplexFFT, plain_complex_fft, k, Direction);
}

template <int16_t Direction>
void BM_Sweep_RealSpectrumPass(benchmark::State& state) {
  const int16_t k = order_of(state);
  time_beside_plain(state, row_name("real-spectrum pass", Direction, k), size_t{1} << k,
                    ap4c_RealSpectrumPass, plain_real_spectrum_pass, k, Direction);
}

void BM_Sweep_BitReverse(benchmark::State& state) {
  const int16_t k = order_of(state);
  time_beside_plain(state, "bit reversal, order " + std::to_string(k), size_t{1} << k, ap4c_BitReverse, plain_bit_reverse, k);
}

// Every order each kernel takes up to 2^20 floats a call: the complex
// transform to its largest, 2^19 points.
BENCHMARK_TEMPLATE(BM_Sweep_ComplexFFT, AP4C_FFT_FORWARD)->DenseRange(1, 19);
BENCHMARK_TEMPLATE(BM_Sweep_ComplexFFT, AP4C_FFT_INVERSE)->DenseRange(1, 19);
BENCHMARK_TEMPLATE(BM_Sweep_RealSpectrumPass, AP4C_FFT_FORWARD)->DenseRange(1, 20);
BENCHMARK_TEMPLATE(BM_Sweep_RealSpectrumPass, AP4C_FFT_INVERSE)->DenseRange(1, 20);
BENCHMARK(BM_Sweep_BitReverse)->DenseRange(1, 20);

void BM_FFTSweepWorst(benchmark::State& state) { sweep::report_worst(state); }
BENCHMARK(BM_FFTSweepWorst)->Iterations(1);

}  // namespace
