// Benchmark of `gaml2kov convert IN... FOLDER` as a user runs it (through
// the emulator where there is one), against a separate run of the program
// for each document, on documents of one trace of 8192 points (about
// 45 KB) in a scratch store with the server and the reader registered.
// Each measurement runs the program, so its figures are those of the
// processes it waited for: their processor time (cpu_seconds) and the
// largest resident size of any of them (peak_mb, the emulator's own pages
// included where there is one). The time reported is the wall time.
//
// BM_SeparateRuns/N and BM_Batch/N/1 give the processor time of N
// documents either way (each read once in either); BM_Batch/200/J gives the wall time of --jobs J;
// BM_Batch/50/1 and BM_Batch/400/1 the memory of a batch as it grows.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/machine.h"
#include "examples/gaml_writer.h"
#include "tests/support/program_words.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPoints = 8192;
constexpr int kMostDocuments = 400;

benchsupport::Machine& machine() {
  static benchsupport::Machine made({GAML2KOV_MODULE, GAMLREADER_MODULE});
  return made;
}

// The documents, written once: each a trace of its own values.
const std::vector<std::string>& documents() {
  static const std::vector<std::string> written = [] {
    std::vector<std::string> paths;
    fs::create_directories(machine().home() + "/in");
    for (int index = 0; index < kMostDocuments; ++index) {
      gamlwriter::Trace trace;
      trace.name = "Sample " + std::to_string(index);
      gamlwriter::Xdata element;
      element.units = "WAVENUMBER";
      element.values = gamlwriter::Values{"FLOAT64", "INTEL", {4000.0, 400.0}, std::nullopt};
      std::vector<double> y(kPoints);
      for (int i = 0; i < kPoints; ++i) y[static_cast<size_t>(i)] = std::sin(i * 0.001) + index * 0.01;
      element.children.push_back({"ABSORBANCE", {"FLOAT32", "INTEL", std::move(y), std::nullopt}});
      trace.elements = {element};
      gamlwriter::Experiment experiment;
      experiment.collectdate = "2026-11-30T14:05:00";
      experiment.traces.push_back(trace);
      paths.push_back(machine().home() + "/in/document" + std::to_string(index) + ".gaml");
      std::ofstream(paths.back(), std::ios::binary) << gamlwriter::document({experiment});
    }
    return paths;
  }();
  return written;
}

// An empty output folder.
std::string fresh_folder() {
  const std::string folder = machine().home() + "/out";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

struct Used {
  double cpu_seconds = 0;
  double peak_mb = 0;
};

// Runs the host with the arguments and waits for it: what it and the
// processes it waited for used.
Used run_host(const std::vector<std::string>& arguments) {
  const testsupport::ProgramWords words(GAML2KOV_HOST_RUNNER, GAML2KOV_HOST, arguments);
  const pid_t child = fork();
  if (child == 0) {
    execv(words.argv()[0], words.argv());
    _exit(127);
  }
  int status = 0;
  rusage used{};
  wait4(child, &status, 0, &used);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return {seconds(used.ru_utime) + seconds(used.ru_stime), static_cast<double>(used.ru_maxrss) / 1024.0};
}

void report(benchmark::State& state, const Used& used, std::chrono::steady_clock::duration wall) {
  state.SetIterationTime(std::chrono::duration<double>(wall).count());
  state.counters["cpu_seconds"] = used.cpu_seconds;
  state.counters["peak_mb"] = used.peak_mb;
}

// N documents, a run of the program for each.
void BM_SeparateRuns(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    const std::string out = fresh_folder();
    Used used;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
      const Used one = run_host({"convert", documents()[i], out + "/document" + std::to_string(i) + ".spa"});
      used.cpu_seconds += one.cpu_seconds;
      used.peak_mb = std::max(used.peak_mb, one.peak_mb);
    }
    report(state, used, std::chrono::steady_clock::now() - start);
  }
}
BENCHMARK(BM_SeparateRuns)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// N documents in one command, J at a time.
void BM_Batch(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), documents().begin(), documents().begin() + static_cast<std::ptrdiff_t>(count));
    arguments.push_back(fresh_folder());
    arguments.push_back("--jobs=" + std::to_string(state.range(1)));
    const auto start = std::chrono::steady_clock::now();
    const Used used = run_host(arguments);
    report(state, used, std::chrono::steady_clock::now() - start);
  }
}
BENCHMARK(BM_Batch)
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({200, 4})
    ->Args({50, 1})
    ->Args({400, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One large X-Y pairs file (200,000 points, about 4 MB), converted alone
// (arg 0) and as a batch of one (arg 1): a batch reads its input once, as
// the single conversion does, so both take the same processor time.
const std::string& large_pairs() {
  static const std::string path = [] {
    const std::string written = machine().home() + "/in/large.csv";
    fs::create_directories(machine().home() + "/in");
    std::ofstream out(written, std::ios::binary);
    for (int i = 0; i < 200000; ++i) out << 400 + i * 0.02 << ',' << std::sin(i * 0.001) << '\n';
    return written;
  }();
  return path;
}

void BM_LargeInput(benchmark::State& state) {
  for (auto _ : state) {
    const std::string out = fresh_folder();
    const std::vector<std::string> arguments =
        state.range(0) == 0 ? std::vector<std::string>{"convert", large_pairs(), out + "/large.spa"}
                            : std::vector<std::string>{"convert", large_pairs(), out};
    const auto start = std::chrono::steady_clock::now();
    const Used used = run_host(arguments);
    report(state, used, std::chrono::steady_clock::now() - start);
  }
}
BENCHMARK(BM_LargeInput)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
