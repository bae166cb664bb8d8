// Benchmark of kovinfo on the largest files a user meets: a spectrum of
// 1,000,000 points and a group of 9,999 members of 200 points, each
// converted once by the server in a scratch $GAML2KOV_HOME. Each row reads
// the file back and then lists it, prints a member's values (`--values`,
// the first member) or draws the picture (`--plot`, every member) into
// /dev/null, as the program does; the listing of the same file is the
// yardstick beside the other two. `us_per_point` is the processor time per
// point of the file: it stays flat while a step costs in proportion to the
// points it prints or draws.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "apcomlib/core/core.h"
#include "bench/machine.h"
#include "converter/converter.h"
#include "examples/gaml_writer.h"
#include "tools/kovinfo.h"

namespace {

enum Step { kListing, kValues, kPlot };
enum File { kSpectrum, kGroup };

const benchsupport::Machine& machine() {
  static const benchsupport::Machine made({GAML2KOV_MODULE, GAMLREADER_MODULE});
  static const bool started = apcom_RegisterClasses(apcom_LibraryModule()) == 1 && GU1_Register_LL() == 1;
  if (!started) std::abort();
  return made;
}

gamlwriter::Trace trace(size_t points, size_t number) {
  gamlwriter::Xdata xdata;
  xdata.units = "WAVENUMBER";
  xdata.values = gamlwriter::Values{"FLOAT64", "INTEL", {4000.0, 400.0}, std::nullopt};
  std::vector<double> y(points);
  for (size_t i = 0; i < points; ++i) y[i] = static_cast<double>((i * 7919 + number * 104729) % 10007) / 10007.0;
  xdata.children.push_back({"ABSORBANCE", gamlwriter::Values{"FLOAT32", "INTEL", std::move(y), std::nullopt}});
  return {"trace " + std::to_string(number + 1), {}, {std::move(xdata)}};
}

bool convert(const std::string& source, const std::string& target) {
  IFileCnvt* server = nullptr;
  CLSID clsid;
  if (CLSIDFromProgID(u"GAML2KOV.FileCnvt", &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFileCnvt, reinterpret_cast<void**>(&server)) != S_OK)
    return false;
  BSTR input = benchsupport::text(source), output = benchsupport::text(target), gaml = benchsupport::text("GAML"),
       native = benchsupport::text("KOV_TLVO");
  const HRESULT result = server->ConvertFile(input, gaml, output, native, nullptr);
  for (BSTR string : {input, output, gaml, native}) SysFreeString(string);
  server->Release();
  return result == S_OK;
}

// The native file, converted once; its points in all.
struct Native {
  std::string path;
  size_t points;
};
const Native& native(File which) {
  static Native files[2];
  Native& file = files[which];
  if (file.path.empty()) {
    const size_t members = which == kSpectrum ? 1 : 9999, points = which == kSpectrum ? 1000000 : 200;
    gamlwriter::Experiment experiment;
    for (size_t member = 0; member < members; ++member) experiment.traces.push_back(trace(points, member));
    const std::string stem = machine().home() + (which == kSpectrum ? "/spectrum" : "/group");
    std::ofstream(stem + ".gaml", std::ios::binary) << gamlwriter::document({experiment});
    const std::string path = stem + (which == kSpectrum ? ".spa" : ".spg");
    if (!convert(stem + ".gaml", path)) std::abort();
    file = {path, members * points};
  }
  return file;
}

void BM_Kovinfo(benchmark::State& state) {
  const auto step = static_cast<Step>(state.range(0));
  const Native& file = native(static_cast<File>(state.range(1)));
  std::FILE* out = std::fopen("/dev/null", "w");
  double seconds = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    readback::NativeFile read;
    if (!readback::read(file.path, &read)) {
      state.SkipWithError("the file does not read back");
      break;
    }
    std::vector<size_t> members;
    for (size_t member = 0; member < read.spectra.size(); ++member) members.push_back(member);
    switch (step) {
      case kListing: kovinfo::print_listing(out, file.path, read); break;
      case kValues: kovinfo::print_values(out, file.path, read, 1); break;
      case kPlot: kovinfo::write_picture(out, read, members); break;
    }
    seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  std::fclose(out);
  state.counters["us_per_point"] = 1e6 * seconds / static_cast<double>(state.iterations()) / file.points;
}

BENCHMARK(BM_Kovinfo)
    ->ArgNames({"step", "file"})
    ->ArgsProduct({{kListing, kValues, kPlot}, {kSpectrum, kGroup}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
