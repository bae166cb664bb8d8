// The second reading of an X-Y pairs text, which only checks and stores:
// every line of the table read against the layout the first reading
// judged (`Layout`, layout.h), its cells split at the dialect's separator
// and read under its one reading of numbers, each X and Y into the table
// (pairs.h), each line that does not fit refused by its line and cause.
// It takes the layout whole and decides no column's role: the X columns
// a headed table repeats it checks row by row, those the first reading
// found an unheaded table to repeat it leaves out. The X of the points
// gnuplot flags undefined it does not trust: the order and step are
// judged without them, and they are placed among the X around them.
// The two readings, and the test that both took one version of the
// bytes, are `read_table`.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "apcomlib/exchange/exchange.h"
#include "platform/files.h"
#include "tools/xy/layout.h"
#include "tools/xy/lines.h"
#include "tools/xy/marks.h"
#include "tools/xy/pairs.h"
#include "tools/xy/readings.h"

namespace xytext {
namespace {

std::string separator_name(char separator) {
  return separator == '\t' ? "tabs" : separator == kBlanks ? "blanks" : "\"" + std::string(1, separator) + "\"";
}

// Why a line does not have the table's columns: its cells separated
// another way, or too few or too many.
std::string width_refusal(size_t number, std::string_view line, const Cells& cells, const Layout& layout) {
  Cells others;
  Decimal number_read;
  const char separator = layout.dialect.separator;
  if (const std::optional<char> other = separator_of(line, LineKind::kValues, &others, &number_read, separator)) {
    return line_words(number) + " separates its values by " + separator_name(*other) + ", and the lines before it by " +
           separator_name(separator) + ": " + quoted(line);
  }
  const size_t width = layout.width();
  return line_words(number) + " has " + count_words(cells.filled > width ? cells.filled : cells.count, "column") +
         ", and the X-Y values before it have " + std::to_string(width) + ": " + quoted(line);
}

// The note on columns left out as X repeated, said once for them all.
std::string repeated_note(const std::vector<size_t>& repeated, size_t x_column) {
  const std::string why = "column " + std::to_string(x_column) + "'s X values, as a table of several spectra each "
                          "beside its own X is written, so ";
  if (repeated.size() == 1) return "column " + std::to_string(repeated.front()) + " repeats " + why + "it is left out";
  constexpr size_t kNamed = 8;
  std::string columns = "columns ";
  const size_t named = std::min(repeated.size(), kNamed);
  for (size_t i = 0; i < named; ++i) {
    columns += (i == 0 ? "" : i + 1 == named && named == repeated.size() ? " and " : ", ") + std::to_string(repeated[i]);
  }
  if (named < repeated.size()) columns += " and " + std::to_string(repeated.size() - named) + " more";
  return std::to_string(repeated.size()) + " columns repeat " + why + "they are left out: " + columns;
}

// The cells that hold a spreadsheet's error where a value would stand
// ("#DIV/0!", "Err:502"), each kept as a missing value: their count, the
// first, and the errors they hold, for the note that says so.
class ErrorCells {
 public:
  void add(std::string_view error, size_t number, size_t column) {
    if (count_++ == 0) {
      line_ = number;
      column_ = column;
    }
    if (errors_.size() < kNamed && std::find(errors_.begin(), errors_.end(), error) == errors_.end())
      errors_.emplace_back(error);
  }

  // The note; empty where no cell holds an error.
  std::string note() const {
    const std::string where = " on " + line_words(line_) + " in column " + std::to_string(column_);
    if (count_ == 1) {
      return line_words(line_) + " holds " + quoted(errors_.front()) + " in column " + std::to_string(column_) +
             ", a spreadsheet's error where a value would stand, so it is kept as a missing value";
    }
    std::string errors;
    for (const std::string& error : errors_) errors += (errors.empty() ? "" : ", ") + quoted(error);
    return std::to_string(count_) + " cells hold a spreadsheet's error where a value would stand (" + errors +
           "), so they are kept as missing values, the first" + where;
  }
  size_t count() const { return count_; }

 private:
  static constexpr size_t kNamed = 8;
  size_t count_ = 0, line_ = 0, column_ = 0;
  std::vector<std::string> errors_;
};

// The X of the rows whose X are kept as written, in their order: all
// rising or all falling, the first X written twice in a row kept in words
// (X rounded coarser than their step are, where one even step rounds to
// them all, which the spacing judges); and the first line whose step from
// the line before is not the first step, within the digits written.
class XOrder {
 public:
  // Takes the X of line `number`, written `text`; empty where it keeps the order, else why not.
  std::string take(double x, int16_t digit, size_t number, std::string_view text, Table* table) {
    const double step = x - last_;
    if (count_ >= 1 && step == 0.0) {
      if (table->written_twice.empty()) {
        table->written_twice =
            "its X " + quoted(text) + " is written twice, on " + line_words(line_) + " and on " + line_words(number);
      }
    } else if (first_step_ != 0.0 && step * first_step_ < 0.0) {
      return "its X values are not in order: " + line_words(number) + "'s X, " + quoted(text) + ", comes after " +
             line_words(line_) + "'s, " + quoted(text_);
    } else if (count_ >= 1 && first_step_ == 0.0) {
      first_step_ = step;
    } else if (count_ >= 2 && table->step_break.empty()) {
      const double widest = std::max(std::fabs(x), std::fabs(last_));
      const double allowed = std::max(ap25_XTolerance(x, digit, widest), ap25_XTolerance(last_, digit_, widest));
      // Each step is two X, each within its tolerance.
      if (std::fabs(step - first_step_) > 2 * allowed) {
        table->step_break = line_words(number) + "'s X, " + quoted(text) + ", breaks the step of the X before it, from " +
                            line_words(line_) + "'s, " + quoted(text_);
      }
    }
    ++count_;
    last_ = x;
    digit_ = digit;
    line_ = number;
    text_.assign(trimmed(text));
    return "";
  }

 private:
  size_t count_ = 0;
  double last_ = 0, first_step_ = 0;
  int16_t digit_ = 0;
  size_t line_ = 0;
  std::string text_;
};

// Y values written nearer 0 than a 32-bit number keeps whole (1.2e-38),
// each kept as 0 or with fewer digits: their count, and the first.
struct NearZero {
  size_t count = 0;
  size_t line = 0;
  std::string text;

  void take(float y, const Decimal& read, size_t number, std::string_view cell) {
    if (read.zero || !(std::fabs(y) < std::numeric_limits<float>::min())) return;
    if (count++ != 0) return;
    line = number;
    text.assign(trimmed(cell));
  }
  std::string note() const {
    return (count == 1 ? "1 value (on " : std::to_string(count) + " values (the first on ") + line_words(line) + ", " +
           quoted(text) + ") " + (count == 1 ? "is" : "are") +
           " nearer 0 than the native file's 32-bit numbers keep whole (1.2E-38): " +
           (count == 1 ? "it is" : "each is") + " kept as 0 or with fewer digits";
  }
};

// The points gnuplot flags undefined (`undefined`, their rows, the first
// on line `first_line`) at their places among the X around them: between
// two, evenly; before the first or after the last, on the step of the two
// nearest. With fewer than two points defined there is no step, and the X
// written are kept where they are in order. Empty where the points are
// placed, else why not.
std::string place_undefined(const std::vector<size_t>& undefined, size_t first_line, Table* table) {
  std::vector<double>& x = table->x;
  std::vector<size_t> defined;
  for (size_t i = 0, next = 0; i < x.size(); ++i) {
    if (next < undefined.size() && undefined[next] == i) {
      ++next;
    } else {
      defined.push_back(i);
    }
  }
  if (defined.size() < 2) {
    bool in_order = !std::isnan(x[0]);
    for (size_t i = 1; i < x.size() && in_order; ++i) in_order = (x[i] - x[i - 1]) * (x[1] - x[0]) > 0;
    if (in_order) return "";
    return line_words(first_line) + " flags its point \"u\", undefined, as gnuplot's set table writes it, whose X "
           "is not to be trusted, and fewer than two points of the table are defined, by whose step it would stand";
  }
  for (const size_t i : undefined) {
    const auto after = std::upper_bound(defined.begin(), defined.end(), i);
    const auto next = after == defined.end() ? after - 1 : after == defined.begin() ? after + 1 : after;
    const size_t high = *next, low = *(next - 1);
    const double step = (x[high] - x[low]) / static_cast<double>(high - low);
    x[i] = x[low] + step * (static_cast<double>(i) - static_cast<double>(low));
    table->x_digit[i] = table->x_digit[low];
  }
  return "";
}

// The table's rows read from `lines`, of the text `file`, into the table.
std::string build_table(Lines* lines, std::FILE* file, const Layout& layout, Table* table) {
  const size_t width = layout.width();
  const size_t x_column = layout.x_column();
  table->separator = layout.dialect.separator;
  table->x_column = x_column;
  if (layout.headed()) table->x_heading = layout.headings[x_column];
  table->x_units_line = layout.x_units_line;
  table->y_units_line = layout.y_units_line;
  table->x.reserve(layout.rows);
  table->x_digit.reserve(layout.rows);
  for (size_t column = 0; column < width; ++column) {
    if (layout.roles[column] != Role::kY) continue;
    table->columns.push_back(Column{layout.headed() ? layout.headings[column] : "", {}, column});
    table->columns.back().y.reserve(layout.rows);
  }
  // The end of each repeated X column's spectra: the next X column.
  std::vector<size_t> block_end(width, width);
  for (size_t column = width; column-- > 0;) {
    if (column + 1 < width) block_end[column] = layout.roles[column + 1] == Role::kRepeatedX ? column + 1 : block_end[column + 1];
  }
  std::string line;
  bool too_long = false;
  Cells cells;
  Decimal read;
  XOrder order;
  NearZero near_zero;
  std::vector<size_t> placed;  // the rows of undefined points, placed once the X around them are read
  size_t first_undefined = 0;
  ErrorCells errors;
  std::vector<bool> in_percents(table->columns.size());  // each Y column's: whether `percents` holds it
  while (lines->next(&line, &too_long)) {
    const size_t number = lines->number();
    if (number < layout.first) continue;
    if (number > layout.last) break;
    const std::string at = line_words(number);
    if (too_long) return too_long_words(number);
    // Every line of the table that holds cells is taken: a row by the rule
    // the first reading told them by (`table_line`) is stored, and a line
    // of words among them refused by its cells. Whether a line holds
    // cells is the rule's first question, and its only one here.
    if (outer_kind(line) != LineKind::kCells) continue;
    if (!split(line, layout.dialect.separator, &cells))
      return at + " holds a quoted cell that is not closed, or text after its closing quote";
    if (cells.filled == 0) continue;
    if (cells.filled > width || cells.count < width) return width_refusal(number, line, cells, layout);
    // The first number whose thousands are grouped, for the note that says so.
    auto note_grouped = [&](std::string_view written) {
      if (read.grouped_by != nullptr && table->grouped_line == 0) {
        table->grouped_line = number;
        table->grouped_cell = std::string(trimmed(written));
        table->grouped_by = read.grouped_by;
        table->grouped_as = read.plain;
      }
    };
    bool undefined = false;
    for (size_t column = 0; column < width; ++column) {
      if (layout.roles[column] == Role::kFlags) {
        const std::string_view flag = trimmed(cells[column]);
        if (!gnuplot_flag(flag)) {
          return at + " holds " + quoted(flag) + " in column " + std::to_string(column + 1) +
                 ", which is none of gnuplot's flags of a point, \"i\", \"o\" and \"u\"";
        }
        undefined = marked(flag, Tells::kUndefinedPoint);
      }
    }
    const std::string_view x_text = cells[x_column];
    double x = 0;
    int16_t digit = 0;
    if (undefined) {
      // gnuplot writes an undefined point's X as it comes (the last plot's,
      // or 0): the point is placed by the X around it once they are read.
      if (placed.empty()) first_undefined = number;
      placed.push_back(table->x.size());
      if (!x_value(x_text, layout.dialect, &x, &digit, &read)) x = std::numeric_limits<double>::quiet_NaN();
    } else if (!x_value(x_text, layout.dialect, &x, &digit, &read)) {
      return at + " holds " + quoted(x_text) +
             " as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed";
    } else {
      note_grouped(x_text);
      if (std::string refusal = order.take(x, digit, number, x_text, table); !refusal.empty())
        return refusal;
    }
    size_t y = 0;
    for (size_t column = x_column + 1; column < width; ++column) {
      const std::string_view cell = cells[column];
      read.grouped_by = nullptr;
      switch (layout.roles[column]) {
        case Role::kLabel:
        case Role::kX:
        case Role::kCopiedX:
        case Role::kFlags:
        case Role::kSpacer:
          break;
        case Role::kRepeatedX: {
          // A spectrum shorter than the others ends with empty cells, its X's too.
          bool ended = true;
          for (size_t each = column; each < block_end[column] && ended; ++each) ended = is_missing(trimmed(cells[each]));
          double other = 0;
          int16_t other_digit = 0;
          if (ended || undefined) break;
          if (!x_value(cell, layout.dialect, &other, &other_digit, &read) || !same_x(x, digit, other, other_digit)) {
            return "columns " + std::to_string(x_column + 1) + " and " + std::to_string(column + 1) +
                   " both hold X values, as a table of several spectra each beside its own X is written, and " + at +
                   " gives them apart, " + quoted(x_text) + " and " + quoted(cell) +
                   ": the spectra of a group share one X, so save each spectrum as a file of its own";
          }
          break;
        }
        case Role::kY: {
          float value = 0;
          bool beyond = false;
          if (!y_value(cell, layout.dialect, &value, &beyond, &read)) {
            return at + " holds " + quoted(cell) + " in column " + std::to_string(column + 1) +
                   ", which is neither a number nor a missing value";
          }
          if (beyond) {
            return at + " holds " + quoted(cell) + " in column " + std::to_string(column + 1) +
                   ", beyond what the native file's 32-bit numbers hold (about 3.4e38)";
          }
          note_grouped(cell);
          if (read.percent && !in_percents[y]) {
            in_percents[y] = true;
            table->percents.push_back({y, std::string(trimmed(cell)), number});
          }
          if (std::isnan(value) && error_value(trimmed(cell))) errors.add(trimmed(cell), number, column + 1);
          near_zero.take(value, read, number, cell);
          table->columns[y++].y.push_back(undefined ? kMissing : value);
          break;
        }
      }
    }
    table->x.push_back(x);
    table->x_digit.push_back(digit);
  }
  if (std::ferror(file)) return std::string("it could not be read: ") + std::strerror(errno);
  if (table->x.empty()) return "it holds no line of X-Y values";
  if (!placed.empty()) {
    if (std::string refusal = place_undefined(placed, first_undefined, table); !refusal.empty()) return refusal;
  }
  table->notes = layout.notes;
  std::vector<size_t> repeated;
  for (size_t column = 0; column < width; ++column) {
    if (layout.roles[column] == Role::kRepeatedX || layout.roles[column] == Role::kCopiedX) repeated.push_back(column + 1);
  }
  if (!repeated.empty()) table->notes.push_back(repeated_note(repeated, x_column + 1));
  if (errors.count() != 0) table->notes.push_back(errors.note());
  if (layout.within.count != 0) table->notes.push_back(left_out_note("within the table", layout.within));
  if (layout.below.count != 0) table->notes.push_back(left_out_note("below the table", layout.below));
  if (near_zero.count != 0) table->notes.push_back(near_zero.note());
  if (layout.text_after_mark) {
    table->notes.push_back("the text ends at a DOS end-of-file mark (Ctrl-Z) on " + line_words(layout.mark_line) +
                           ", and what follows it is left out");
  }
  return "";
}


}  // namespace

// The text read through once for its layout, then again for its values.
// Both readings must read the same bytes: a file written meanwhile (by
// the program still saving it, say) would be stored as a mix of the two.
// Its version is compared before the first reading and after the second,
// and the checksum of all the bytes each reading took, since a change
// need not show in the version: one written through a shared mapping, or
// within the second of a clock that keeps whole seconds.
std::string read_table(std::FILE* file, Table* table, const BetweenReadings& between) {
  // A reading that cannot tell the file's version cannot vouch for it.
  const std::optional<platform::FileVersion> before = between.version(file);
  if (!before) return std::string("it could not be read: ") + std::strerror(errno);
  Layout layout;
  if (std::string refusal = plan(file, &layout, AP23_MOST_POINTS); !refusal.empty()) return refusal;
  if (between.change) between.change();
  if (std::fseek(file, 0, SEEK_SET) != 0) return std::string("it could not be read: ") + std::strerror(errno);
  Lines lines(file, kLongestLine);
  const std::string refusal = build_table(&lines, file, layout, table);
  lines.read_to_end();
  if (std::ferror(file)) return std::string("it could not be read: ") + std::strerror(errno);
  const bool same = before == between.version(file) && lines.checksum() == layout.bytes_checksum;
  return same ? refusal : "it changed while it was read";
}

std::string read_table(std::FILE* file, Table* table) { return read_table(file, table, BetweenReadings()); }

}  // namespace xytext
