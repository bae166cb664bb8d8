// The dialect of an X-Y pairs text and what each line of it is (see
// dialect.h); and the test of a file's first lines, whether they are X-Y
// values, which `taken_for_pairs` gives the converter.
#include "tools/xy/dialect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "apcomlib/exchange/exchange.h"
#include "tools/endings.h"
#include "tools/xy/lines.h"
#include "tools/xy/marks.h"
#include "tools/xy/pairs.h"

namespace xytext {


bool number_cell(std::string_view cell, char separator) {
  Decimal number;
  Readings readings = 0;
  return held(cell, separator, &number, &readings) == Held::kNumber;
}

LineKind outer_kind(std::string_view line) {
  if (blank_line(line)) return LineKind::kBlank;
  return comment_line(line) ? LineKind::kComment : LineKind::kCells;
}

LineKind kind_of(const Cells& cells, char separator, Decimal* number) {
  if (cells.size() == 0 || (cells.filled == 0 && cells.closed)) return LineKind::kBlank;
  Readings readings = 0;
  const Held first = held(cells[0], separator, number, &readings);
  const bool led = first == Held::kNumber;
  if (!cells.closed) return led ? LineKind::kOpen : LineKind::kWords;
  const size_t last = std::min(cells.filled, cells.size()) - 1;
  bool all_values = true;
  for (size_t i = 1; i <= last && all_values; ++i) {
    all_values = held(cells[i], separator, number, &readings) != Held::kWords ||
                 (i == last && i >= 2 && gnuplot_flag(trimmed(cells[i])));
  }
  if (led && cells.size() >= 2 && all_values) return LineKind::kValues;
  if (led && cells.filled >= 2) return LineKind::kLedByNumber;
  if (all_values && first == Held::kWords && cells.filled >= 3 &&
      held(cells[1], separator, number, &readings) == Held::kNumber)
    return LineKind::kLabelled;
  return all_values && first != Held::kWords ? LineKind::kShort : LineKind::kWords;
}

LineKind line_kind(std::string_view line, char separator, Cells* cells, Decimal* number) {
  if (const LineKind kind = outer_kind(line); kind != LineKind::kCells) return kind;
  split(line, separator, cells);
  return kind_of(*cells, separator, number);
}

TableLine table_line(std::string_view line, const RowRule& rule, Cells* cells, Decimal* number) {
  const char separator = rule.separator;
  const LineKind kind = line_kind(line, separator, cells, number);
  switch (kind) {
    case LineKind::kBlank:
    case LineKind::kComment:
    case LineKind::kCells:
      return {kind, false};
    case LineKind::kValues:
    case LineKind::kLedByNumber:
    case LineKind::kLabelled:
    case LineKind::kOpen:
    case LineKind::kShort:
      return {kind, true};
    case LineKind::kWords:
      break;
  }
  // A quote left open, or values separated otherwise, is refused at its line.
  Cells others;
  if (!cells->closed || separator_of(line, LineKind::kValues, &others, number, separator)) return {kind, true};
  // Words with a number second are led by a label; with no cell filled after it, they hold missing values.
  const bool labelled_missing =
      rule.labels_lead && cells->filled == 2 && cells->count >= 3 && number_cell((*cells)[1], separator);
  return labelled_missing ? TableLine{LineKind::kLabelled, true} : TableLine{kind, false};
}

std::optional<char> separator_line(std::string* line) {
  const Mark* mark = starting_mark(*line, Tells::kSeparatorLine);
  if (mark == nullptr || line->size() != kMarksTelling.text(*mark).size() + 1) return std::nullopt;
  const char separator = line->back();
  line->clear();
  return separator;
}

namespace {

// The most of a line, and the most lines, the test of a file's first lines reads.
constexpr size_t kLongestTestedLine = 1 << 16;
constexpr size_t kTestedLines = 64;

// What the first lines of a file are: X-Y values, after any lines the
// reader leaves above its table (a heading row, "#" or "%" comments, an
// instrument's preamble of keys and values), each line judged as the
// reader judges it; JCAMP-DX's labelled records ("##TITLE="); other text;
// or no text (a NUL byte, a line longer than text has).
enum class Beginning { kValues, kLabels, kText, kOther };
Beginning beginning_of(const std::string& path) {
  std::FILE* text = std::fopen(path.c_str(), "rb");
  if (text == nullptr) return Beginning::kOther;
  Lines lines(text, kLongestTestedLine);
  std::string line;
  bool too_long = false;
  std::optional<char> separator;
  Cells cells;
  Decimal number;
  Beginning beginning = Beginning::kText;
  while (beginning == Beginning::kText && lines.number() < kTestedLines && lines.next(&line, &too_long)) {
    if (lines.number() == 1) separator = separator_line(&line);
    if (too_long || line.find('\0') != std::string::npos) {
      beginning = Beginning::kOther;
    } else if (starting_mark(line, Tells::kOtherFormat) != nullptr) {
      beginning = Beginning::kLabels;
    } else if (outer_kind(line) == LineKind::kCells &&
               (separator ? line_kind(line, *separator, &cells, &number) == LineKind::kValues
                          : separator_of(line, LineKind::kValues, &cells, &number).has_value())) {
      beginning = Beginning::kValues;
    }
  }
  if (std::ferror(text)) beginning = Beginning::kOther;
  std::fclose(text);
  return beginning;
}

}  // namespace

bool taken_for_pairs(const std::string& named, const std::string& path) {
  const Beginning beginning = beginning_of(path);
  const bool by_name = conversion::taken_for(named) == conversion::TakenFor::pairs;
  return beginning == Beginning::kValues || (by_name && beginning != Beginning::kLabels);
}

bool text_file(const std::string& path) {
  const Beginning beginning = beginning_of(path);
  return beginning == Beginning::kValues || beginning == Beginning::kText;
}

bool same_x(double x, int16_t x_digit, double other, int16_t other_digit) {
  const double widest = std::max(std::fabs(x), std::fabs(other));
  const double allowed = std::max(ap25_XTolerance(x, x_digit, widest), ap25_XTolerance(other, other_digit, widest));
  return std::fabs(x - other) <= allowed * (1 + 1e-9);
}

}  // namespace xytext
