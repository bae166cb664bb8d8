// What the sweeps of kernels beside their plain loops share: the clock they
// time both with (this thread's CPU time), and the worst ratio of all the
// rows run, each row taken at its lowest ratio over its repetitions so that
// one disturbed run does not decide. A sweep ends with a benchmark that
// calls report_worst, so that its worst row shows at a glance.
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace sweep {

inline double thread_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A row's ratio as it stands: its lowest over the runs of the most
// iterations. Google Benchmark first runs a row with few iterations to size
// the run it reports; those short runs are left out.
struct RowRatio {
  int64_t iterations;
  double ratio;
};

inline std::map<std::string, RowRatio>& row_ratios() {
  static std::map<std::string, RowRatio> rows;
  return rows;
}

// Reports the kernel's and the plain loop's time per call and their ratio
// (kernel / plain: above 1 is a row the kernel made slower), and keeps the
// row's ratio.
inline void report_row(benchmark::State& state, const std::string& row, double kernel_seconds,
                       double plain_seconds, double calls) {
  const double ratio = kernel_seconds / plain_seconds;
  state.counters["kernel_ns"] = 1e9 * kernel_seconds / calls;
  state.counters["plain_ns"] = 1e9 * plain_seconds / calls;
  state.counters["ratio"] = ratio;
  const RowRatio run{static_cast<int64_t>(state.iterations()), ratio};
  const auto [kept, first] = row_ratios().try_emplace(row, run);
  if (first || run.iterations > kept->second.iterations) kept->second = run;
  else if (run.iterations == kept->second.iterations) kept->second.ratio = std::min(kept->second.ratio, ratio);
}

// The worst of the rows run before it, named in the label.
inline void report_worst(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(row_ratios().size());
  double worst = 0;
  std::string where = "no row run";
  for (const auto& [row, kept] : row_ratios()) {
    if (kept.ratio > worst) {
      worst = kept.ratio;
      where = row;
    }
  }
  state.counters["worst_ratio"] = worst;
  state.SetLabel(where);
}

}  // namespace sweep
