// The layout of an X-Y pairs table, judged once from the whole text by its
// first reading, and the values that pass between the steps of that
// judgement: the lines kept above the table until its first line of
// values shows where it starts (`Preamble`), the heading rows found above
// it (`HeadingRows`, headings.cpp), what the first reading found of the
// table (`Scan`, scan.cpp) with the columns that may hold row labels
// (`LabelColumn`, labels.cpp), and the layout the columns' roles make of it
// (`Layout`, columns.cpp), against which the second reading (rows.cpp)
// reads every row.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/xy/cells.h"
#include "tools/xy/dialect.h"
#include "tools/xy/numbers.h"
#include "tools/xy/text.h"

namespace xytext {

// What a column is to the table.
enum class Role : uint8_t {
  kLabel,
  kX,
  kRepeatedX,  // headed as the X is: each row's value is checked to be its X
  kCopiedX,    // unheaded, found by the first reading to hold each row's X, or nothing
  kY,
  kFlags,
  kSpacer,  // unheaded and empty on every line, as a spreadsheet leaves a column between tables side by side
};

// Whether a column repeats a column that may be the X (one of the first
// three, after none to two columns of row labels), over the table's rows:
// for each such X column and each reading of the numbers, a bit each
// (`bit`), whether every cell is missing or its row's X within the digits
// written (`same_x`), and whether one is not missing; over all rows, and
// over the rows gnuplot's flag calls defined, whose Y are kept; and on how
// many of those rows it held its row's X before it first did not.
struct XCopies {
  static constexpr size_t kXColumns = 3;
  static constexpr size_t index(size_t x_column, Reading reading) { return x_column * kReadings + reading; }
  static constexpr uint16_t bit(size_t x_column, Reading reading) {
    return static_cast<uint16_t>(1u << index(x_column, reading));
  }
  static constexpr uint16_t kAll = (1u << (kXColumns * kReadings)) - 1;
  uint16_t same[2] = {kAll, kAll};  // [0] all rows, [1] the rows defined
  uint16_t present[2] = {0, 0};
  uint32_t agreed[kXColumns * kReadings] = {};  // over the rows defined
};

// Lines left out where they stand: their count, and the first, which a note quotes.
struct LeftOut {
  size_t count = 0;
  size_t first = 0;
  std::string text;

  void add(size_t number, std::string_view line) {
    if (count++ != 0 && number > first) return;
    first = number;
    text = std::string(trimmed(line).substr(0, 4 * kQuoted));
  }
  void add(const LeftOut& other) {
    if (other.count == 0) return;
    const size_t before = count;
    if (count == 0 || other.first < first) *this = LeftOut{count, other.first, other.text};
    count = before + other.count;
  }
};

// The note on lines the table leaves out, `where` they stand.
std::string left_out_note(const char* where, const LeftOut& lines);

// The lines above the table, kept in one buffer until its first line of
// values shows where the table starts: each line's number, where it ends
// in the buffer, and whether it is a comment. Of a long preamble (an
// instrument's, or "#" lines by the million) only the lines that may head
// the table are kept, the last few and the last comments among those
// before them, and the others counted (`let_go`), so that it costs no
// more room for a million lines than for ten; from the first line that
// may be the table's own on, every line is kept.
class Preamble {
 public:
  // Keeps a line; `may_start_table` where it may be the table's own
  // (led by a number or by a label with some separator, where no line of
  // values follows it), from which on every line is kept.
  void add(size_t number, std::string_view line, bool comment, bool may_start_table);
  // Whether lines are to be let go: many kept, none of them yet taken for the table's.
  bool crowded() const { return !holding_ && kept_.size() >= kCrowded; }
  // Lets go of the lines that cannot head the table, up to the first
  // that may start it.
  void let_go();
  // The lines let go: their count and the first.
  const LeftOut& gone() const { return gone_; }
  size_t size() const { return kept_.size(); }
  std::string_view line(size_t i) const {
    const uint32_t start = i == 0 ? 0 : kept_[i - 1].end;
    return std::string_view(text_).substr(start, kept_[i].end - start);
  }
  size_t number(size_t i) const { return kept_[i].number; }
  bool comment(size_t i) const { return kept_[i].comment; }
  // The last lines added that state the X units and the Y units, let go or not.
  const UnitsLine& x_units_line() const { return x_units_line_; }
  const UnitsLine& y_units_line() const { return y_units_line_; }
  // The lines are read into the table: their room is given back.
  void release() {
    std::string().swap(text_);
    std::vector<Kept>().swap(kept_);
  }

 private:
  struct Kept {
    size_t number;
    uint32_t end;
    bool comment;
    bool may_start_table;
  };
  // The last lines kept, and the most comments kept before them, as a
  // heading row and the rows under it, or numpy's "#" header, stand.
  static constexpr size_t kLastLines = 8, kLastComments = 8, kCrowded = 8 * (kLastLines + kLastComments);
  std::string text_;
  std::vector<Kept> kept_;
  bool holding_ = false;
  LeftOut gone_;
  UnitsLine x_units_line_, y_units_line_;
};

// A row above the table that heads it.
struct HeadingRow {
  size_t number = 0;
  std::string text;
};

// The heading rows above the table: the names row, the units row under
// it, and pandas' row of the index's name; and the lines above it that
// state the units.
struct HeadingRows {
  HeadingRow names, units;
  UnitsLine x_units_line, y_units_line;
  bool names_adjacent = false;  // the names row right above the values, no comment
  std::string index_name;
  std::string numbered;  // where a row of numbers names the columns, why (first_row.h)
};

// A cell's number as one reading of the numbers reads it: whether it is
// one, within what 32 bits hold, its value and the power of ten of its
// last digit (x_value).
struct CellNumber {
  bool number = false;
  double value = 0;
  int16_t last_digit = 0;
};

// Whether a column's numbers step evenly, as an X does: each a step on
// from the one before, every step the same within the digits written, or
// a whole number of steps where rows are left out.
struct EvenSteps {
  bool even = true;
  size_t count = 0;
  double last = 0;
  double step = 0;       // the least step seen
  double tolerance = 0;  // of an X as written (ap25_XTolerance), the widest seen
  bool multiples = false;  // a step several times the least, as a row left out makes

  void take(const CellNumber& cell);
};

// Whether a column's numbers lie on one straight line over the whole
// numbers beside them (X = a + b × label) within the digits written, as
// the X of a table lie over its row labels wherever they start and
// however many rows are left out; the values of a spectrum lie on none.
// Each row bounds the slope against the first row and the row before it.
struct OnLine {
  bool holds = true;
  size_t count = 0;
  double least = -std::numeric_limits<double>::infinity();  // the slopes the rows allow
  double most = std::numeric_limits<double>::infinity();
  struct Point {
    long label;
    double value, allowed;
  } first{}, last{};

  void take(long label, const CellNumber& cell);
  // On a line that rises or falls, over three rows or more.
  bool sloped() const { return holds && count >= 3 && (least > 0 || most < 0); }
};

// A column that may hold row labels as one reading of the numbers reads
// it: its whole values, and the next column's numbers beside them.
struct LabelValues {
  bool whole_valued = true;  // every row a number of whole value, as 1.000000000000000000e+00 too
  bool counts = true;        // counting by one from the first
  bool counts_down = true;   // counting down by one from the first, as a count sorted the other way does
  bool steps_evenly = true;  // every row a whole number one step on from the row before
  std::optional<long> first, step;
  long expected = 0, expected_down = 0, last = 0;
  EvenSteps next;            // the next column's numbers, while this one counts up or down
  OnLine line;               // the next column's numbers over this one's

  // Takes a row's cell; false where it holds no whole value, and no row after it is taken.
  bool take(const CellNumber& cell);
  // Whether the next column's numbers are still surveyed: while this one
  // counts and they step evenly, or while they lie on its line.
  bool follows() const { return ((counts || counts_down) && next.even) || line.holds; }
  // Takes the next column's cell on the row taken last.
  void take_next(const CellNumber& cell);
};

// What a column that may hold row labels holds, over the table's rows;
// what depends on how the numbers are read, under each reading the
// survey of the numbers allows as it reads them.
struct LabelColumn {
  bool whole = true;         // every row a whole number, written as digits alone
  bool filled = true;        // every row a cell
  bool quoted = true;        // every row's cell quoted
  bool texts_differ = true;  // no two rows in a row alike
  bool next_quoted = false;  // the next column quoted on any row
  Readings numbers = kAnyReading;  // the readings under which every row is a number
  std::vector<uint32_t> whole_numbers;
  std::string previous;
  LabelValues values[kReadings];

  void take(const Cells& cells, size_t column, char separator, Readings readings, Decimal* number);
  bool distinct();
};

// What the first reading found of the table: its lines, the shape of its
// first line of values, what its rows and the columns that may be row
// labels hold, the heading rows above it and the lines around it.
struct Scan {
  char separator = ',';
  Survey survey;                 // of its numbers
  size_t first_line = 0, last_line = 0;
  size_t rows = 0;               // its lines of values
  size_t columns = 0;            // the first line of values' filled cells, at least 2
  size_t widest = 0;             // the first line of values' cells, empty ones at its end too
  size_t widened = 0;            // the most filled cells of a later row within `widest`
  std::optional<size_t> flags;   // the column of gnuplot's flags on the first line of values
  LabelColumn labels[2];
  std::vector<XCopies> x_copies;  // each column's, from the first line of values' cells
  std::vector<bool> filled_columns;  // each column's: whether a line of values holds a cell in it that is not empty
  // Under a names row, of a table whose cells blanks part and line up: a
  // line with an "x" where any row has a character, its columns' spans
  // between the gaps that run through every row; empty where a row holds a tab.
  std::string filled_at;
  HeadingRows heading;
  LeftOut above, within, below;
  size_t mark_line = 0;          // of a DOS end-of-file mark that ended the text
  bool text_after_mark = false;  // text after the mark, left out
};

// Which lines are the table and what each of its columns is, decided once
// for the whole text; every line of it is then read against it.
struct Layout {
  Dialect dialect;
  size_t first = 0, last = 0;         // the lines of the table
  size_t rows = 0;                    // its lines of values
  uint64_t bytes_checksum = 0;        // of all the bytes it was judged from, which the second reading must take
  std::vector<Role> roles;            // each column's, labels and flags included
  std::vector<std::string> headings;  // each column's, with the units row's unit; none where no row heads it
  std::vector<std::string> notes;     // on the lines above it and the columns left out
  UnitsLine x_units_line, y_units_line;  // the lines above it that state the units
  LeftOut within, below;
  size_t mark_line = 0;               // of a DOS end-of-file mark that ended the text, and text after it
  bool text_after_mark = false;

  size_t width() const { return roles.size(); }
  bool headed() const { return !headings.empty(); }
  // The column of X, counted from 0 as every column is (words count them from 1).
  size_t x_column() const { return static_cast<size_t>(std::find(roles.begin(), roles.end(), Role::kX) - roles.begin()); }
};

// The refusal of a line longer than a line of X-Y pairs can be.
std::string too_long_words(size_t number);

// The layout of the text read through once (scan.cpp); empty where there
// is one, else why not: a table of more than `most_rows` rows (the points
// a spectrum holds) is refused at the first row beyond them.
std::string plan(std::FILE* file, Layout* layout, size_t most_rows);

// The layout that the columns' roles make of the scan (columns.cpp); empty
// where there is one, else why not.
std::string judge_columns(Scan scan, Layout* layout);

}  // namespace xytext
