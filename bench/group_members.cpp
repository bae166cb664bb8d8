// Benchmark of how a group's cost grows with its members: the examples'
// traces repeated into documents of 500 to 9,999 traces, each converted to
// a native group file (.spg) (writing), read back as kovinfo reads it, the
// group file read whole and saved again as a group file and as GAML as
// `convert` does with it (reading: the members refer to the stored
// interferograms in the file read), and the document exported to GAML
// through the writer (a conversion to a ".GAML" name), in a scratch
// $GAML2KOV_HOME. Each row reports its time per member and its growth: its
// time over the time of the same step and shape at 500 members, and that
// over the growth of the members, which stays near 1 while the step costs
// in proportion to them.
//
// Two shapes: the three traces of examples/three_traces.gaml in turn, at
// 500, 2,000 and 8,000 members (eight directory entries a member on
// average: 9,999 of them would pass the 65,535 entries a group file
// counts), and its third trace alone, which stores no interferograms, at
// 500, 2,000 and 9,999 members.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "apcomlib/core/core.h"
#include "bench/machine.h"
#include "converter/converter.h"
#include "tools/conversion.h"
#include "tools/readback.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFirstMembers = 500;

enum Step { kConvert, kReadBack, kCopy, kCopyToGaml, kExport };
enum Shape { kThreeTraces, kWithoutInterferograms };

// The server, the reader and the writer registered on a scratch machine,
// and the library started in this process to read the groups back.
const benchsupport::Machine& machine() {
  static const benchsupport::Machine made({GAML2KOV_MODULE, GAMLREADER_MODULE, GAMLWRITER_MODULE});
  static const bool started = apcom_RegisterClasses(apcom_LibraryModule()) == 1 && GU1_Register_LL() == 1;
  if (!started) std::abort();
  return made;
}

// The example's traces (or its third alone) repeated in turn to `members`
// traces, written once per shape and size.
std::string document(Shape shape, int members) {
  const std::string path = machine().home() + "/" + (shape == kThreeTraces ? "three_" : "plain_") +
                           std::to_string(members) + ".gaml";
  if (fs::exists(path)) return path;
  pugi::xml_document xml;
  if (!xml.load_file(EXAMPLES_FOLDER "/three_traces.gaml")) std::abort();
  pugi::xml_node experiment = xml.document_element().child("experiment");
  std::vector<pugi::xml_node> traces;
  for (pugi::xml_node trace : experiment.children("trace")) traces.push_back(trace);
  if (traces.size() != 3) std::abort();
  pugi::xml_document copies;
  std::vector<pugi::xml_node> repeated;
  for (size_t i = shape == kThreeTraces ? 0 : 2; i < traces.size(); ++i) repeated.push_back(copies.append_copy(traces[i]));
  for (pugi::xml_node trace : traces) experiment.remove_child(trace);
  for (int i = 0; i < members; ++i) experiment.append_copy(repeated[static_cast<size_t>(i) % repeated.size()]);
  if (!xml.save_file(path.c_str(), "  ")) std::abort();
  return path;
}

using benchsupport::text;

IFileCnvt* converter() {
  IFileCnvt* made = nullptr;
  CLSID clsid;
  if (CLSIDFromProgID(u"GAML2KOV.FileCnvt", &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFileCnvt, reinterpret_cast<void**>(&made)) != S_OK)
    return nullptr;
  return made;
}

bool convert(const std::string& source, const std::string& target) {
  IFileCnvt* server = converter();
  if (server == nullptr) return false;
  BSTR input = text(source), output = text(target), gaml = text("GAML"), native = text("KOV_TLVO");
  const HRESULT result = server->ConvertFile(input, gaml, output, native, nullptr);
  for (BSTR string : {input, output, gaml, native}) SysFreeString(string);
  server->Release();
  return result == S_OK;
}

// The members read back, as kovinfo reads them.
size_t read_back(const std::string& group) {
  readback::NativeFile file;
  return readback::read(group, &file) ? file.spectra.size() : 0;
}

// The group file read whole and saved at the target, as `convert` does.
bool copy(const std::string& group, const std::string& target) {
  conversion::Spectra spectra;
  return conversion::read(group, &spectra) && conversion::write(spectra, 0, target).saved;
}

// The group file of the document, converted once per shape and size.
std::string group(Shape shape, int members) {
  const std::string path = machine().home() + "/" + (shape == kThreeTraces ? "three_" : "plain_") +
                           std::to_string(members) + ".spg";
  if (!fs::exists(path) && !convert(document(shape, members), path)) std::abort();
  return path;
}

// Processor time: the program has one thread.
double seconds_since(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

// The time per run of each step and shape at 500 members.
std::map<std::pair<int, int>, double>& first_rows() {
  static std::map<std::pair<int, int>, double> rows;
  return rows;
}

void BM_GroupMembers(benchmark::State& state) {
  const auto step = static_cast<Step>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  const int members = static_cast<int>(state.range(2));
  const std::string source = document(shape, members);
  const bool reads_group = step == kReadBack || step == kCopy || step == kCopyToGaml;
  const std::string spg = reads_group ? group(shape, members) : machine().home() + "/converted.spg";
  const std::string gaml = machine().home() + "/exported.GAML";
  double seconds = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    bool done = false;
    switch (step) {
      case kConvert: done = convert(source, spg); break;
      case kReadBack: done = read_back(spg) == static_cast<size_t>(members); break;
      case kCopy: done = copy(spg, machine().home() + "/copied.spg"); break;
      case kCopyToGaml: done = copy(spg, gaml); break;
      case kExport: done = convert(source, gaml); break;
    }
    seconds += seconds_since(start);
    if (!done) {
      state.SkipWithError("the step failed");
      return;
    }
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["ms_per_member"] = 1000.0 * per_run / members;
  const auto first = first_rows().try_emplace({step, shape}, per_run).first;
  if (members == kFirstMembers) first->second = per_run;
  const double growth = per_run / first->second;
  state.counters["growth"] = growth;
  state.counters["growth_per_member"] = growth * kFirstMembers / members;
}

// Step, shape and members, each step's rows in order of members so that
// the 500-member row comes first.
void rows(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"step", "shape", "members"});
  for (int step : {kConvert, kReadBack, kCopy, kCopyToGaml, kExport}) {
    for (int members : {500, 2000, 8000}) benchmark->Args({step, kThreeTraces, members});
    for (int members : {500, 2000, 9999}) benchmark->Args({step, kWithoutInterferograms, members});
  }
  benchmark->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(BM_GroupMembers)->Apply(rows);

}  // namespace
