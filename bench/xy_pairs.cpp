// The host's reading of X-Y pairs text (xytext::read, as convert and
// kovinfo read a .csv or .txt): its processor time and the peak of the
// heap it holds, for a table of 2 columns and one of 50 of about 4 MB each
// (bytes_per_cell: the peak over the cells of the table), and for a
// 100-row table under 10 MB of lines around it, "#" lines, a
// spreadsheet's lines of empty cells, or "%" lines (extra_MB: the peak
// over that of the 100-row table alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "apcomlib/spectrum/spectrum.h"
#include "bench/heap_growth.h"
#include "tools/conversion.h"
#include "tools/xy/pairs.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kTableBytes = 4u << 20;
constexpr size_t kAroundBytes = 10u << 20;
constexpr size_t kSmallRows = 100;

// A scratch folder for the files, and the library's classes, for the life of the process.
struct Scratch {
  Scratch() {
    folder = (fs::temp_directory_path() / ("gaml2kov-bench-xy-" + std::to_string(std::random_device()()))).string();
    fs::create_directories(folder);
    setenv("GAML2KOV_HOME", folder.c_str(), 1);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string folder;
};
Scratch& scratch() {
  static Scratch made;
  static conversion::Library library;
  return made;
}

// A heading row, then rows of an X on an even step and `columns` − 1 Y
// values as a spreadsheet writes them ("401.25,0.123457"), until `bytes`
// or `rows` is reached.
std::string table_text(size_t columns, size_t bytes, size_t rows) {
  std::string text = "Wavenumber (cm-1)";
  for (size_t c = 1; c < columns; ++c) text += ",Sample " + std::to_string(c);
  text += "\n";
  std::mt19937 random(1);
  char cell[32];
  for (size_t row = 0; row < rows && text.size() < bytes; ++row) {
    std::snprintf(cell, sizeof cell, "%.2f", 400.0 + 0.25 * static_cast<double>(row));
    text += cell;
    for (size_t c = 1; c < columns; ++c) {
      std::snprintf(cell, sizeof cell, ",%.6g", static_cast<double>(random()) / 4294967296.0 * 2.0);
      text += cell;
    }
    text += "\n";
  }
  return text;
}

std::string lines_of(const std::string& line, size_t bytes) {
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

// The peak of the heap over one read of the file, in bytes; the spectra
// are freed before it ends. Why the file was refused, where it was.
size_t read_once(const std::string& path, std::string* refusal) {
  const benchsupport::HeapGrowth growth;
  xytext::Read read = xytext::read(path, path);
  *refusal = read.refusal;
  for (AP7_SPECTRUM* spectrum : read.spectra) ap7a_Delete(spectrum, nullptr);
  return growth.peak_bytes_held();
}

void measure(benchmark::State& state, const std::string& path, size_t cells, double table_alone_mb) {
  size_t peak = 0;
  std::string refusal;
  for (auto _ : state) {
    peak = std::max(peak, read_once(path, &refusal));
    if (!refusal.empty()) {
      state.SkipWithError(("refused: " + refusal).c_str());
      return;
    }
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  if (cells > 0) state.counters["bytes_per_cell"] = static_cast<double>(peak) / static_cast<double>(cells);
  if (table_alone_mb >= 0) state.counters["extra_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0) - table_alone_mb;
}

// A table of about 4 MB: 2 columns (X and one spectrum) or 50.
void BM_Table(benchmark::State& state) {
  const auto columns = static_cast<size_t>(state.range(0));
  const std::string text = table_text(columns, kTableBytes, SIZE_MAX);
  const std::string path = scratch().folder + "/table-" + std::to_string(columns) + ".csv";
  std::ofstream(path, std::ios::binary) << text;
  size_t rows = 0;
  for (char c : text) rows += c == '\n' ? 1 : 0;
  measure(state, path, (rows - 1) * columns, -1);
}
BENCHMARK(BM_Table)->ArgName("columns")->Arg(2)->Arg(50)->Unit(benchmark::kMillisecond);

// 100 rows of 2 columns under 10 MB of lines around the table: none (0),
// comments ("# ...", 1), a spreadsheet's rows of empty cells (",,,", 2),
// "#" lines of two bytes (3), or Octave's "%" lines (4): the room taken is
// the table's, however many the lines.
void BM_LinesAbove(benchmark::State& state) {
  const char* kinds[] = {"", "# exported by the instrument's software, settings follow\n", ",,,\n", "#\n", "% c\n"};
  const std::string kind = kinds[state.range(0)];
  const std::string alone = scratch().folder + "/small.csv";
  std::ofstream(alone, std::ios::binary) << table_text(2, SIZE_MAX, kSmallRows);
  std::string refusal;
  const double alone_mb = static_cast<double>(read_once(alone, &refusal)) / (1024.0 * 1024.0);
  const std::string path = scratch().folder + "/above-" + std::to_string(state.range(0)) + ".csv";
  std::ofstream(path, std::ios::binary) << (kind.empty() ? "" : lines_of(kind, kAroundBytes))
                                        << table_text(2, SIZE_MAX, kSmallRows);
  measure(state, path, 0, alone_mb);
}
BENCHMARK(BM_LinesAbove)->ArgName("above")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
