// The dialect of an X-Y pairs text and what each line of it is. The
// dialect (the separator of its cells and the one reading of its numbers;
// quotes and comment marks are the marks table's, the same for every
// text) is judged once from the text by the layout (scan.cpp), and the
// rows (rows.cpp) only apply it. Every reading of a line asks one
// function what it is, `line_kind`, whether it is the layout's reading,
// the rows' or the test of a file's first lines (`taken_for_pairs`); the
// table's rows are told from the lines around and among them by one rule,
// `table_line`; and the separators are tried in one place,
// `separator_where`.
#pragma once
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "tools/xy/cells.h"
#include "tools/xy/marks.h"
#include "tools/xy/numbers.h"

namespace xytext {

// The separators a text may use, in the order tried.
inline constexpr char kCandidates[] = {'\t', ';', ',', kBlanks};

// How a text writes its table: what separates its cells (a tab, ';', ','
// or kBlanks) and how its numbers are read.
struct Dialect {
  char separator = ',';
  Reading reading = kPointMarks;
};

enum class Held : uint8_t { kNumber, kMissing, kInfinite, kWords };

// The number of a percent cell ("89.13%", "89,13 %" as French spreadsheets
// write it, with a no-break space of UTF-8 or Windows-1252, or another
// blank, before the sign), whose number is the one written; `percent`
// where the cell is one. Other text as it is.
inline std::string_view without_percent(std::string_view text, bool* percent) {
  *percent = text.size() >= 2 && text.back() == '%';
  if (!*percent) return text;
  text.remove_suffix(1);
  for (std::string_view blank : {" ", "\xC2\xA0", "\xE2\x80\xAF", "\xA0"}) {
    if (text.size() > blank.size() && text.substr(text.size() - blank.size()) == blank) text.remove_suffix(blank.size());
  }
  return text;
}

// What a cell holds, and its readings where it is a number (a percent
// cell's, the number before its sign). A spreadsheet's error holds no value.
inline Held held(std::string_view cell, char separator, Decimal* number, Readings* readings) {
  bool percent = false;
  const std::string_view text = without_percent(trimmed(cell), &percent);
  *readings = 0;
  if (text.empty()) return Held::kMissing;
  const char c = text[0];
  if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ',') {
    *readings = readings_of(text, separator, number);
    if (*readings != 0) return Held::kNumber;
  }
  if (percent) return Held::kWords;
  if (is_missing(text) || error_value(text)) return Held::kMissing;
  return infinity_sign(text) != 0 ? Held::kInfinite : Held::kWords;
}

bool number_cell(std::string_view cell, char separator);

// What a line is to the table.
enum class LineKind : uint8_t {
  // Told by the line alone, before it is split.
  kBlank,        // empty cells alone, or none: blanks, separators and quotes (",,,", a spreadsheet's empty row)
  kComment,      // led by a comment mark (numpy's and gnuplot's "#")
  kCells,        // cells to be split, which tell the kinds below
  // Told by its cells.
  kValues,       // an X and Y values or missing ones (gnuplot's flag last)
  kLedByNumber,  // a number, then cells one of which is no value ("400,50.0%")
  kLabelled,     // a label, then an X and values ("S1,400,0.1")
  kOpen,         // a number, then a quoted cell not closed on the line
  kShort,        // values or missing ones, too few for a line of values ("4", ",3")
  kWords,
};

// What the line is as far as it tells without its cells: blank, a
// comment, or kCells.
LineKind outer_kind(std::string_view line);

// What the cells of a line split at `separator` are (one of the kinds
// told by cells).
LineKind kind_of(const Cells& cells, char separator, Decimal* number);

// What the line is: told by the line alone, or by its cells, split at
// `separator` into `cells`.
LineKind line_kind(std::string_view line, char separator, Cells* cells, Decimal* number);

// The separator with which the line's cells are of a kind `wanted` takes,
// the first of the candidates that gives one (leaving out `other_than`);
// none where none does. `cells` holds the line split at the last
// separator tried.
template <typename Wanted>
std::optional<char> separator_where(std::string_view line, Wanted wanted, Cells* cells, Decimal* number,
                                    std::optional<char> other_than = std::nullopt) {
  for (const char candidate : kCandidates) {
    if (candidate == other_than || (candidate != kBlanks && line.find(candidate) == std::string_view::npos)) continue;
    split(line, candidate, cells);
    if (wanted(kind_of(*cells, candidate, number))) return candidate;
  }
  return std::nullopt;
}

// The separator with which the line's cells are of the kind (see separator_where).
inline std::optional<char> separator_of(std::string_view line, LineKind kind, Cells* cells, Decimal* number,
                                        std::optional<char> other_than = std::nullopt) {
  return separator_where(line, [kind](LineKind given) { return given == kind; }, cells, number, other_than);
}

// How the table's rows are told from the lines around and among them,
// judged where the table starts: its separator, and whether a label leads
// its rows (pandas' named index, "S1,400,0.1"), under which a label over
// an X and missing values alone ("S3,402,,", a row of missing values) is
// a row too, where elsewhere it is a line of words. The first reading
// tells by it which lines are the table's; the second takes every line
// among them that holds cells, storing a row and refusing a line of words
// by its cells, so that both take the same rows.
struct RowRule {
  char separator = ',';
  bool labels_lead = false;
};

// A line as the table under a rule takes it: what it is, and whether it
// is one of its rows (`row`), which the second reading stores or refuses
// at its line: one of values, led by a number or by a label, short of
// values, or holding a quote left open or values separated otherwise.
// A line of empty cells (kEmpty) is the table's but no row of it; any
// other is none of the table's: after its last row, below it; among its
// rows, a line of words the second reading refuses.
struct TableLine {
  LineKind kind = LineKind::kWords;
  bool row = false;
};
TableLine table_line(std::string_view line, const RowRule& rule, Cells* cells, Decimal* number);

// A first line "sep=;", which names the separator and is no line of the
// table: the separator, and the line emptied.
std::optional<char> separator_line(std::string* line);

// A missing value, as the table keeps it.
inline constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// A Y value, NaN for a missing one (a spreadsheet's error too), the
// number written for a percent cell (`number->percent`); false where the
// cell holds none. `beyond` where it is a number beyond 32 bits (a tiny
// one is zero).
inline bool y_value(std::string_view cell, const Dialect& dialect, float* y, bool* beyond, Decimal* number) {
  const std::string_view text = without_percent(trimmed(cell), &number->percent);
  if (!number_as(text, dialect.reading, dialect.separator, number)) {
    if (number->percent) return false;
    if (is_missing(text) || error_value(text)) {
      *y = kMissing;
    } else if (const int sign = infinity_sign(text); sign != 0) {
      *y = static_cast<float>(sign) * std::numeric_limits<float>::infinity();
    } else {
      return false;
    }
    number->grouped_by = nullptr;
    return true;
  }
  const char* end = number->plain.data() + number->plain.size();
  if (std::from_chars(number->plain.data(), end, *y).ec == std::errc()) return true;
  *beyond = number->first_digit >= 0;
  *y = number->plain[0] == '-' ? -0.0f : 0.0f;
  return true;
}

// An X, within what 32 bits hold, with the power of ten of its last digit.
inline bool x_value(std::string_view cell, const Dialect& dialect, double* x, int16_t* last_digit, Decimal* number) {
  if (!number_as(trimmed(cell), dialect.reading, dialect.separator, number)) return false;
  const char* end = number->plain.data() + number->plain.size();
  if (std::from_chars(number->plain.data(), end, *x).ec != std::errc()) {
    if (number->first_digit >= 0) return false;
    *x = 0.0;
  }
  *last_digit = static_cast<int16_t>(std::clamp(number->last_digit, -400, 400));
  return std::isfinite(static_cast<float>(*x));
}

// Whether two X written beside each other's spectra are one X: either
// within the other's tolerance as written (ap25_XTolerance: 400 and
// 400.0001, 400.0 and 400.04, or the same 32-bit number).
bool same_x(double x, int16_t x_digit, double other, int16_t other_digit);

}  // namespace xytext
