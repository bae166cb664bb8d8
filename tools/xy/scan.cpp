// The first reading of an X-Y pairs text, which judges its layout once:
// the dialect's separator, found in the first line of values or named by
// a first line "sep=;"; the lines above the table kept until that line
// shows where the table starts, then the heading rows found among them
// (headings.cpp); the table's lines surveyed (their count, the one
// reading of their numbers, what the columns that may be row labels hold)
// and the lines around it counted. What it finds passes as a `Scan` to
// the columns' roles (columns.cpp), which make the `Layout`. It takes the
// lines (lines.h), each asked what it is (`line_kind`, dialect.h).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "tools/xy/first_row.h"
#include "tools/xy/headings.h"
#include "tools/xy/layout.h"
#include "tools/xy/lines.h"
#include "tools/xy/marks.h"
#include "tools/xy/pairs.h"

namespace xytext {

namespace {

std::string wide_words(size_t number, size_t filled) {
  return line_words(number) + " holds " + std::to_string(filled) + " columns, and a group holds at most " +
         std::to_string(kMostColumns - 1) + " spectra beside its X column";
}

// Why no line is one of values: none is, or none before a DOS end-of-file
// mark, or none with the separator a first line "sep=;" names (`named`,
// the line as written).
std::string no_values_words(size_t mark_line, const std::string& named) {
  std::string refusal = "it holds no line of X-Y values";
  if (!named.empty()) {
    refusal += " separated by \"" + named.substr(named.size() - 1) + "\", which line 1, " + quoted(named) +
               ", names as its separator";
  }
  if (mark_line == 0) return refusal;
  return refusal + " before the DOS end-of-file mark (Ctrl-Z) on " + line_words(mark_line);
}

// The kinds of line that start the table where no line holds values: led
// by a number (a quote left open too), or by a label; in the order tried.
constexpr LineKind kLeadingKinds[] = {LineKind::kLedByNumber, LineKind::kOpen, LineKind::kLabelled};
bool led_into_table(LineKind kind) {
  return std::find(std::begin(kLeadingKinds), std::end(kLeadingKinds), kind) != std::end(kLeadingKinds);
}

// The text read line by line: the lines above the table kept until its
// first line of values shows where it starts, then the table's lines
// surveyed into the scan.
class FirstReading {
 public:
  explicit FirstReading(size_t most_rows) : most_rows_(most_rows) {}

  // Takes a line that holds more than empty cells; empty where it is read, else why not.
  std::string take(size_t number, std::string_view line, LineKind outer) {
    if (started_) return take_table_line(number, line, outer);
    const bool comment = outer == LineKind::kComment;
    // Whether the line holds values, with the separator named or with
    // any; and whether, where none follows, it may start the table.
    bool values = false, leads = false;
    auto judge = [&](LineKind kind) {
      leads = leads || led_into_table(kind);
      return kind == LineKind::kValues;
    };
    if (!comment) {
      values = separator_ ? judge(line_kind(line, *separator_, &cells_, &number_))
                          : (separator_ = separator_where(line, judge, &cells_, &number_)).has_value();
    }
    preamble_.add(number, line, comment, leads || values);
    if (preamble_.crowded()) preamble_.let_go();
    // A first line of values that counts by one may name the columns, as
    // pandas names them 0, 1, ...: the two lines of values right under it
    // tell, and any other line ends the wait.
    if (counting_line_ != 0) {
      if (values && ++values_under_counting_ < 2) return "";
      return start_table(kept_index(counting_line_));
    }
    if (!values) return "";
    if (counts_by_one(cells_)) {
      counting_line_ = number;
      return "";
    }
    return start_table(preamble_.size() - 1);
  }

  // The scan of the text read; empty where there is one, else why not.
  std::string finish(const Lines& lines, Scan* scan) {
    scan_.mark_line = lines.mark_line();
    scan_.text_after_mark = lines.text_after_mark();
    if (!started_ && counting_line_ != 0) {
      if (std::string refusal = start_table(kept_index(counting_line_)); !refusal.empty()) return refusal;
    }
    if (!started_) {
      // No line is one of values: the table starts at the first line led by a number, or by a label.
      for (size_t i = 0; !started_ && i < preamble_.size(); ++i) {
        if (preamble_.comment(i)) continue;
        if (!separator_) {
          for (LineKind kind : kLeadingKinds) {
            if (!separator_) separator_ = separator_of(preamble_.line(i), kind, &cells_, &number_);
          }
          if (!separator_) continue;
        }
        if (led_into_table(line_kind(preamble_.line(i), *separator_, &cells_, &number_))) {
          if (std::string refusal = start_table(i); !refusal.empty()) return refusal;
        }
      }
      if (!started_) return no_values_words(lines.mark_line(), separator_line_);
    }
    if (lines.line_cut()) {
      return line_words(lines.mark_line()) + " is cut by a DOS end-of-file mark (Ctrl-Z), after which the text is not "
             "read: " + quoted(last_text_);
    }
    if (std::string conflict = scan_.survey.conflict(); !conflict.empty()) return conflict;
    scan_.separator = *separator_;
    scan_.below = tail_;
    *scan = std::move(scan_);
    return "";
  }

  void keep_last(std::string_view line) { last_text_.assign(line.substr(0, 4 * kQuoted)); }

  // A first line "sep=;" (`line`, as written) names the separator.
  void name_separator(char separator, std::string_view line) {
    separator_ = separator;
    separator_line_ = line;
  }

 private:
  // The index among the kept lines of the line numbered `number`.
  size_t kept_index(size_t number) const {
    size_t i = preamble_.size() - 1;
    while (preamble_.number(i) != number) --i;
    return i;
  }

  // The table starts at the kept line `values` (or the lines led by a
  // number, or by a label, above it; or under it, where it is a row of
  // numbers that names the columns): the heading rows are found above it,
  // the other lines there left out, and the kept lines from it on surveyed.
  std::string start_table(size_t values) {
    const char separator = *separator_;
    // The rows are led by labels where the first is.
    rule_ = {separator, line_kind(preamble_.line(values), separator, &cells_, &number_) == LineKind::kLabelled};
    std::vector<LineKind> kinds(preamble_.size(), LineKind::kWords);
    std::vector<size_t> filled(preamble_.size(), 0), count(preamble_.size(), 0);
    for (size_t i = 0; i < preamble_.size(); ++i) {
      if (preamble_.comment(i)) continue;
      kinds[i] = table_line(preamble_.line(i), rule_, &cells_, &number_).kind;
      if (cells_.filled > kMostColumns) return wide_words(preamble_.number(i), cells_.filled);
      filled[i] = cells_.filled;
      count[i] = cells_.count;
    }
    const std::optional<NumbersRow> numbers = numbers_row(preamble_, values, separator);
    if (numbers) values = numbers->values;
    split(preamble_.line(values), separator, &cells_);
    scan_.columns = std::max<size_t>(cells_.filled, 2);
    scan_.widest = cells_.size();
    if (cells_.filled >= 3 && gnuplot_flag(trimmed(cells_[cells_.filled - 1]))) scan_.flags = cells_.filled - 1;
    size_t first = values;
    // A line led by a label above the first is a row where it has the
    // first's cells filled, not a preamble's name and value; above rows
    // that labels lead, where it has as many cells (with missing values).
    auto in_table = [&](size_t i) {
      const bool as_wide = filled[i] == cells_.filled || (rule_.labels_lead && count[i] == cells_.count);
      return !preamble_.comment(i) && (kinds[i] == LineKind::kLedByNumber || kinds[i] == LineKind::kOpen ||
                                       (kinds[i] == LineKind::kLabelled && as_wide));
    };
    // A quoted cell that runs over lines is the table's too, to be refused at its line.
    for (;;) {
      if (first > 0 && in_table(first - 1)) {
        --first;
      } else if (first > 1 && kinds[first - 2] == LineKind::kOpen && !preamble_.comment(first - 1)) {
        first -= 2;
      } else {
        break;
      }
    }
    // The first row with its X mistyped is the table's, to be refused at its line.
    if (first == values && first > 0 && !numbers && !preamble_.comment(first - 1) &&
        preamble_.number(first - 1) + 1 == preamble_.number(first) &&
        mistyped_row(preamble_.line(first - 1), separator, cells_.filled))
      --first;
    if (std::string refusal =
            find_heading(preamble_, first, separator, scan_.columns, scan_.widest, numbers, &scan_.heading, &scan_.above);
        !refusal.empty())
      return refusal;
    scan_.above.add(preamble_.gone());
    started_ = true;
    scan_.first_line = preamble_.number(first);
    for (size_t i = first; i < preamble_.size(); ++i) {
      const std::string_view line = preamble_.line(i);
      if (std::string refusal = take_table_line(preamble_.number(i), line, outer_kind(line)); !refusal.empty())
        return refusal;
    }
    preamble_.release();
    return "";
  }

  // A line of the text from the table's first on: in the table where the
  // rule takes it for a row (`table_line`), or it holds empty cells; lines
  // of words and "#" lines after its last row are below it, and between
  // rows "#" lines are within it and lines of words refused.
  std::string take_table_line(size_t number, std::string_view line, LineKind outer) {
    if (outer == LineKind::kComment) {
      tail_.add(number, line);
      tail_comments_.add(number, line);
      return "";
    }
    const auto [kind, row] = table_line(line, rule_, &cells_, &number_);
    if (cells_.filled > kMostColumns) return wide_words(number, cells_.filled);
    if (!row && kind != LineKind::kBlank) {
      tail_.add(number, line);
      return "";
    }
    scan_.within.add(tail_comments_);
    tail_ = tail_comments_ = LeftOut();
    scan_.last_line = number;
    if (row && ++rows_taken_ > most_rows_) {
      // Refused where the rows pass the most, before the rest is read.
      return "the table holds more rows of values than the " + std::to_string(most_rows_) +
             " points a spectrum holds: " + line_words(number) + " holds the first beyond them";
    }
    if (kind == LineKind::kValues || kind == LineKind::kLedByNumber || kind == LineKind::kLabelled) {
      survey_row(number);
      mark_filled(line);
    }
    // A row of values whose first cell is missing may be read too, under row labels.
    if (kind == LineKind::kValues || kind == LineKind::kLedByNumber || kind == LineKind::kLabelled || kind == LineKind::kShort)
      take_x_copies();
    return "";
  }

  // What the table's row tells of the columns that may repeat its X: each
  // cell, under each reading the numbers surveyed so far allow, against
  // the cells of the columns that may be the X. Once no column can repeat
  // it, nothing is read.
  void take_x_copies() {
    std::vector<XCopies>& copies = scan_.x_copies;
    if (!copies_sized_) {
      copies_sized_ = true;
      copies.resize(cells_.size());
      for (size_t column = 1; column < copies.size(); ++column) copying_.push_back(column);
    }
    if (copying_.empty()) return;
    const char separator = *separator_;
    const Readings readings = scan_.survey.readings();
    const bool undefined = scan_.flags && *scan_.flags < cells_.size() &&
                           marked(trimmed(cells_[*scan_.flags]), Tells::kUndefinedPoint);
    // The X each column that may be the X gives, under each reading, and
    // the power of ten of its last digit; NaN where it gives none.
    double xs[XCopies::kXColumns][kReadings];
    int16_t digits[XCopies::kXColumns][kReadings] = {};
    const size_t x_columns = std::min(XCopies::kXColumns, cells_.size());
    for (size_t k = 0; k < x_columns; ++k) {
      for (int r = 0; r < kReadings; ++r) {
        double x = 0;
        const bool read = (readings >> r & 1) != 0 &&
                          x_value(cells_[k], {separator, static_cast<Reading>(r)}, &x, &digits[k][r], &number_);
        xs[k][r] = read ? x : std::numeric_limits<double>::quiet_NaN();
      }
    }
    size_t kept = 0;
    for (const size_t column : copying_) {
      XCopies& copy = copies[column];
      const size_t x_before = std::min(column, x_columns);
      uint16_t open = 0;
      for (int r = 0; r < kReadings && column < cells_.size(); ++r) {
        if ((readings >> r & 1) == 0) continue;
        const Dialect dialect{separator, static_cast<Reading>(r)};
        double value = 0;
        int16_t digit = 0;
        const bool number = x_value(cells_[column], dialect, &value, &digit, &number_);
        float y = 0;
        bool beyond = false;
        const bool missing = !number && y_value(cells_[column], dialect, &y, &beyond, &number_) && std::isnan(y);
        for (size_t k = 0; k < x_before; ++k) {
          const Reading reading = static_cast<Reading>(r);
          const uint16_t bit = XCopies::bit(k, reading);
          const bool same = number && !std::isnan(xs[k][r]) && same_x(xs[k][r], digits[k][r], value, digit);
          for (size_t rows = 0; rows < 2; ++rows) {
            if (rows == 1 && undefined) continue;
            if (!same && !missing) {
              copy.same[rows] &= static_cast<uint16_t>(~bit);
            } else if (same) {
              if (rows == 1 && (copy.same[1] & bit) != 0) ++copy.agreed[XCopies::index(k, reading)];
              copy.present[rows] |= bit;
            }
          }
          open |= bit;
        }
      }
      if (column >= cells_.size() || ((copy.same[0] | copy.same[1]) & open) != 0) copying_[kept++] = column;
    }
    copying_.resize(kept);
  }

  // Where the row has characters, marked on the scan's line of them, under
  // a names row (no numpy "#" header) over cells parted by blanks; a tab
  // lines up with no place, and nothing is read by place.
  void mark_filled(std::string_view line) {
    if (!aligned_) {
      const HeadingRow& names = scan_.heading.names;
      aligned_ = *separator_ == kBlanks && names.number != 0 && comment_mark(names.text) == 0;
    }
    if (!*aligned_) return;
    std::string& filled = scan_.filled_at;
    if (line.find('\t') != std::string_view::npos) {
      aligned_ = false;
      std::string().swap(filled);
      return;
    }
    if (filled.size() < line.size()) filled.resize(line.size(), ' ');
    for (size_t at = 0; at < line.size(); ++at) {
      if (!is_blank(line[at])) filled[at] = 'x';
    }
  }

  // What the table's row tells of the file's numbers and of its columns.
  void survey_row(size_t number) {
    const char separator = *separator_;
    ++scan_.rows;
    if (cells_.filled > scan_.columns && cells_.filled <= scan_.widest)
      scan_.widened = std::max(scan_.widened, cells_.filled);
    const size_t filled = std::min(cells_.filled, cells_.size());
    if (scan_.filled_columns.size() < filled) scan_.filled_columns.resize(filled);
    for (size_t i = 0; i < filled; ++i) {
      if (blank(cells_[i])) continue;
      scan_.filled_columns[i] = true;
      Readings readings = 0;
      bool percent = false;
      if (held(cells_[i], separator, &number_, &readings) == Held::kNumber)
        scan_.survey.narrow(readings, without_percent(trimmed(cells_[i]), &percent), number, i);
    }
    for (size_t i = 0; i < 2; ++i) scan_.labels[i].take(cells_, i, separator, scan_.survey.readings(), &number_);
  }

  size_t most_rows_;
  size_t rows_taken_ = 0;  // the lines taken for rows, of values or missing ones
  std::optional<char> separator_;
  RowRule rule_;  // once the table starts
  std::string separator_line_;
  bool started_ = false;
  // The first line of values where it counts by one, and the lines of values taken under it.
  size_t counting_line_ = 0, values_under_counting_ = 0;
  std::optional<bool> aligned_;  // whether the table's columns may be read by place (`mark_filled`)
  Preamble preamble_;
  std::string last_text_;
  Cells cells_;
  Decimal number_;
  Scan scan_;
  LeftOut tail_, tail_comments_;
  // The columns that may yet repeat the X, once the first row has sized them.
  bool copies_sized_ = false;
  std::vector<size_t> copying_;
};

}  // namespace

std::string too_long_words(size_t number) {
  return line_words(number) + " is longer than the " + std::to_string(kLongestLine) +
         " bytes a line of X-Y pairs can take (" + std::to_string(kMostColumns) + " columns of 256 bytes)";
}

std::string plan(std::FILE* file, Layout* layout, size_t most_rows) {
  Lines lines(file, kLongestLine);
  FirstReading reading(most_rows);
  std::string line;
  bool too_long = false;
  while (lines.next(&line, &too_long)) {
    const size_t number = lines.number();
    if (too_long) return too_long_words(number);
    if (number == 1) {
      const std::string written = line;
      if (const std::optional<char> named = separator_line(&line)) reading.name_separator(*named, written);
    }
    if (line.find('\0') != std::string::npos) return line_words(number) + " holds a NUL byte, which no text holds";
    reading.keep_last(line);
    const LineKind outer = outer_kind(line);
    if (outer == LineKind::kBlank) continue;
    if (std::string refusal = reading.take(number, line, outer); !refusal.empty()) return refusal;
  }
  lines.read_to_end();
  if (std::ferror(file)) return std::string("it could not be read: ") + std::strerror(errno);
  Scan scan;
  if (std::string refusal = reading.finish(lines, &scan); !refusal.empty()) return refusal;
  layout->bytes_checksum = lines.checksum();
  return judge_columns(std::move(scan), layout);
}

}  // namespace xytext
