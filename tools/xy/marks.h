// The marks by which the programs that write X-Y pairs text say what a
// line, a column or a cell is, in one table: each mark as its program
// writes it, what it tells the reader, the program, and where the reader
// (tools/xy/) applies it. A mark that is a text of its own
// ("sep=", "#", "index", gnuplot's "u") is matched through this table; a
// mark that is a shape (a heading row one name short over R's row names, a
// column counting from 0 under an empty heading) is the logic of the
// function named, and stands here so that every mark is found in one place.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "tools/xy/text.h"

namespace xytext {

// What a mark tells of the line, column or cell it stands in.
enum class Tells : uint8_t {
  kSeparatorLine,   // a first line that names the separator, no line of the table
  kCommentLine,     // a line out of the table (the last that names the columns heads it)
  kOtherFormat,     // the text is another format's labelled records, not X-Y pairs
  kEndOfText,       // nothing after it is read
  kHeadingRow,      // a line that names the columns
  kUnitsRow,        // a line under the names that gives their units
  kIndexNameRow,    // a line that names the row labels' column alone
  kPreambleLine,    // a line above the table that heads nothing
  kXUnitsLine,      // a line above the table that states the X units
  kYUnitsLine,      // a line above the table that states the Y units
  kRowLabels,       // a column of row labels, left out
  kRowCountHeading, // the heading of a column that numbers the rows
  kXHeading,        // the heading of the X column
  kRepeatedX,       // a column that repeats the X column's values
  kDefinedPoint,    // a column of gnuplot's flags; the point flagged is defined
  kUndefinedPoint,  // a column of gnuplot's flags; the point flagged is undefined
  kMissingValue,    // a cell of a missing value
  kErrorValue,      // a cell of a spreadsheet's error where a value would stand, kept missing with a note
  kInfinity,        // a cell of an infinity, after its sign (the last kind: MarksTelling counts by it)
};

struct Mark {
  const char* written;  // as its program writes it
  Tells tells;
  const char* program;
  // The text the reader matches: a whole cell or heading, trimmed, or a
  // line's start (for the marks of lines); null where `applied_by`'s logic
  // reads a shape rather than a text.
  const char* text;
  bool any_case;
  const char* applied_by;
  // Where one text is the mark of several, the mark of the highest that
  // stands as its shape asks wins: "#" followed by a separator of cells
  // ("#,Wavenumber") is a cell that heads a count, not a comment's mark.
  uint8_t precedence = 0;
};

inline constexpr Mark kMarks[] = {
    // Lines.
    {"sep=;", Tells::kSeparatorLine, "spreadsheets, for a reader of another locale", "sep=", true, "separator_line"},
    {"# Wavenumber (cm-1) %T", Tells::kCommentLine, "numpy's savetxt: header, footer and comments", "#", false,
     "comment_mark, heading_cells, find_heading", 1},
    {"# Curve 0 of 1, 3 points", Tells::kCommentLine, "gnuplot's set table; its \"# x y type\" heads the table", "#",
     false, "comment_mark, find_heading", 1},
    {"##TITLE=", Tells::kOtherFormat, "JCAMP-DX", "##", false, "beginning_of"},
    {"\x1A", Tells::kEndOfText, "DOS programs (Ctrl-Z)", "\x1A", false, "Lines"},
    {"Wavenumber (cm-1) %T", Tells::kHeadingRow, "numpy's savetxt: names apart by single blanks, each ending at its unit",
     nullptr, false, "headings_by_units"},
    {"\"wavenumber\" \"absorbance\"", Tells::kHeadingRow, "R's write.table: every name quoted, one fewer than the columns",
     nullptr, false, "heading_cells, names_fit, column_headings"},
    {"   wavenumber  absorbance", Tells::kHeadingRow, "pandas' to_string: no name over the index", nullptr, false,
     "heading_cells, names_fit"},
    {"Time (min)\tDAD1 A, Sig=254,4 (mAU)", Tells::kHeadingRow,
     "HPLC and UV-Vis detectors: a channel's settings as keys and values within its name", nullptr, false,
     "names_columns"},
    {"   Raman shift  Intensity", Tells::kHeadingRow,
     "pandas' to_string and R's print: names of several words, each ending where its column's values end", nullptr,
     false, "names_by_position, parted_by_gaps"},
    {"cm-1,AU", Tells::kUnitsRow, "plotting programs: a unit a column under the names", nullptr, false,
     "units_cells, unit_symbol"},
    {",Absorbance,Absorbance", Tells::kUnitsRow, "pandas' second heading row (columns of two levels)", nullptr, false,
     "units_cells, names_y_unit, find_heading"},
    {"Wavenumber,,", Tells::kIndexNameRow, "pandas: the index's name under the heading rows", nullptr, false,
     "find_heading"},
    {"Laser: 785 nm", Tells::kPreambleLine, "instruments: a key and its value", nullptr, false, "names_columns"},
    {"#Acq. time (s)=10", Tells::kPreambleLine, "instruments: a key and its value", nullptr, false, "names_columns"},
    {"Sample ID: A12", Tells::kPreambleLine, "instruments: a key of several words, ending at its colon, and its value",
     nullptr, false, "names_columns"},
    {"%% Accumulations,16", Tells::kPreambleLine, "instruments and Octave: a line led by marks alone", nullptr, false,
     "names_columns"},
    {"Detector,InGaAs", Tells::kPreambleLine,
     "instruments: a key and its value over more columns, no row labels under it", nullptr, false,
     "judge_columns (a line one name short over no row labels heads nothing)"},
    {"XUNITS NANOMETERS", Tells::kXUnitsLine, "instruments: the X units as a key and its value", "xunits", true,
     "stated_units"},
    {"X Units: nm", Tells::kXUnitsLine, "instruments: the X units as a key and its value", "x units", true,
     "stated_units"},
    {"X_UNITS=nm", Tells::kXUnitsLine, "instruments: the X units as a key and its value", "x_units", true,
     "stated_units"},
    {"YUnits=%T", Tells::kYUnitsLine, "instruments: the Y units as a key and its value", "yunits", true,
     "stated_units"},
    {"Y Units: Absorbance", Tells::kYUnitsLine, "instruments: the Y units as a key and its value", "y units", true,
     "stated_units"},
    {"Y_UNITS=%T", Tells::kYUnitsLine, "instruments: the Y units as a key and its value", "y_units", true,
     "stated_units"},
    {">>>>>Begin Spectral Data<<<<<", Tells::kPreambleLine, "instruments: one name over columns of values", nullptr,
     false, "find_heading (a row of one name heads no table of two)"},
    // Columns.
    {",wavenumber,absorbance / 0,400.0,0.1", Tells::kRowLabels, "pandas' to_csv: an empty heading over the index, from 0",
     nullptr, false, "labels_why"},
    {"\"\",\"wavenumber\",\"absorbance\" / \"1\",400,0.1", Tells::kRowLabels, "R's write.csv: row names headed \"\", from 1", nullptr, false,
     "labels_why"},
    {"wavenumber absorbance / 277 414 0.7", Tells::kRowLabels,
     "R's write.table: row names under a heading one name short", nullptr, false, "column_headings, labels_why"},
    {"   shift  s1 / 3  400.0  0.1 / 7  401.0  0.2 / 4  402.0  0.3", Tells::kRowLabels,
     "pandas' to_string and R's write.table: row labels, not stepping evenly, under a heading one name short", nullptr,
     false, "labels_why"},
    {"\"1\" 414 0.7", Tells::kRowLabels, "R's write.table without a heading row: row names quoted, numbers not", nullptr,
     false, "labels_why"},
    {",x,y / 7,414.0,0.7", Tells::kRowLabels, "pandas and R: the labels of a filtered or sorted table", nullptr, false,
     "labels_why"},
    {"0,400.0,0.05 / 1,402.0,0.06 / 2,404.0,0.07", Tells::kRowLabels,
     "pandas' to_csv(header=False) from 0, instruments' point numbers from 1: a count before X that step evenly",
     nullptr, false, "labels_why, EvenSteps"},
    {"0,1000.0,1.35 / 1,1004.0,0.52 / 3,1012.0,2.02", Tells::kRowLabels,
     "pandas' to_csv(header=False) of a frame filtered, cropped or sorted: whole numbers the X follow on one straight "
     "line", nullptr, false, "labels_why, OnLine"},
    {"index", Tells::kRowCountHeading, "pandas' reset_index(), after its unheaded index", "index", true,
     "counting_heading"},
    {"No.", Tells::kRowCountHeading, "spreadsheets and instruments: a point number", "no.", true, "counting_heading"},
    {"No", Tells::kRowCountHeading, "spreadsheets and instruments: a point number", "no", true, "counting_heading"},
    {"Nr.", Tells::kRowCountHeading, "spreadsheets and instruments: a point number", "nr.", true, "counting_heading"},
    {"Nr", Tells::kRowCountHeading, "spreadsheets and instruments: a point number", "nr", true, "counting_heading"},
    {"#", Tells::kRowCountHeading, "spreadsheets and instruments: a point number, as a cell of its own (\"#,x,y\")",
     "#", true, "counting_heading, comment_mark", 2},
    {"N", Tells::kRowCountHeading, "spreadsheets and instruments: a point number", "n", true, "counting_heading"},
    {"Row", Tells::kRowCountHeading, "spreadsheets: a row number", "row", true, "counting_heading"},
    {"Number", Tells::kRowCountHeading, "spreadsheets and instruments: a point number", "number", true,
     "counting_heading"},
    {"Num", Tells::kRowCountHeading, "spreadsheets and instruments: a point number", "num", true, "counting_heading"},
    {"ID", Tells::kRowCountHeading, "databases and spreadsheets: a sample's id", "id", true, "counting_heading"},
    {"x", Tells::kXHeading, "pandas and R data frames of x and y", "x", true, "heads_x"},
    {"Wavenumber,Sample A,Wavenumber,Sample B", Tells::kRepeatedX, "spreadsheets: several spectra each beside its X",
     nullptr, false, "repeated_x_roles, copied_x_roles"},
    {"400,0.1,400.0001,1 / 401,0.2,401.0001,1.2", Tells::kRepeatedX, "instruments: X beside each spectrum, the same within the digits written",
     nullptr, false, "same_x, copied_x_roles"},
    {"400 0.1 i", Tells::kDefinedPoint, "gnuplot's set table: inside the range", "i", false, "gnuplot_flag"},
    {"400 0.1 o", Tells::kDefinedPoint, "gnuplot's set table: outside the range", "o", false, "gnuplot_flag"},
    {"400 0.1 u", Tells::kUndefinedPoint, "gnuplot's set table: undefined, kept missing at its place, its X not trusted",
     "u", false, "gnuplot_flag, place_undefined"},
    // Cells.
    {"", Tells::kMissingValue, "spreadsheets and pandas' to_csv: an empty cell", "", true, "is_missing"},
    {"nan", Tells::kMissingValue, "numpy's savetxt", "nan", true, "is_missing"},
    {"NaN", Tells::kMissingValue, "pandas' to_string", "nan", true, "is_missing"},
    {"-nan", Tells::kMissingValue, "C's printf", "-nan", true, "is_missing"},
    {"+nan", Tells::kMissingValue, "C's printf with a sign", "+nan", true, "is_missing"},
    {"#NaN", Tells::kMissingValue, "tables that write NaN as an error cell", "#nan", true, "is_missing"},
    {"NA", Tells::kMissingValue, "R's write.csv and write.table", "na", true, "is_missing"},
    {"n/a", Tells::kMissingValue, "instruments and tables made by hand", "n/a", true, "is_missing"},
    {"#N/A", Tells::kMissingValue, "spreadsheets", "#n/a", true, "is_missing"},
    {"#DIV/0!", Tells::kErrorValue, "spreadsheets: a division by zero", "#div/0!", true, "error_value"},
    {"#NUM!", Tells::kErrorValue, "spreadsheets: a number out of range", "#num!", true, "error_value"},
    {"#VALUE!", Tells::kErrorValue, "spreadsheets: an argument of the wrong type", "#value!", true, "error_value"},
    {"#REF!", Tells::kErrorValue, "spreadsheets: a reference to a cell deleted", "#ref!", true, "error_value"},
    {"#NAME?", Tells::kErrorValue, "spreadsheets: a name not known", "#name?", true, "error_value"},
    {"#NULL!", Tells::kErrorValue, "spreadsheets: ranges that do not meet", "#null!", true, "error_value"},
    {"Err:502", Tells::kErrorValue, "LibreOffice Calc: \"Err:\" and the error's number", nullptr, false, "error_value"},
    {"inf", Tells::kInfinity, "numpy's savetxt, pandas, C's printf", "inf", true, "infinity_sign"},
    {"Inf", Tells::kInfinity, "R", "inf", true, "infinity_sign"},
    {"Infinity", Tells::kInfinity, "Java and JavaScript", "infinity", true, "infinity_sign"},
};

// The marks with a text, each kind's together in the table's order: the
// reader asks for one kind of mark per line and per cell, and reads only
// that kind's.
class MarksTelling {
 public:
  static constexpr size_t kKinds = static_cast<size_t>(Tells::kInfinity) + 1;

  constexpr MarksTelling() {
    for (size_t i = 0; i < std::size(kMarks); ++i) {
      if (kMarks[i].text == nullptr) continue;
      const size_t length = std::char_traits<char>::length(kMarks[i].text);
      if (length > 255) throw "a mark's text is longer than its length's byte counts";  // stops the build
      length_[i] = static_cast<uint8_t>(length);
    }
    size_t at = 0;
    for (size_t kind = 0; kind < kKinds; ++kind) {
      start_[kind] = static_cast<uint8_t>(at);
      for (size_t i = 0; i < std::size(kMarks); ++i) {
        if (static_cast<size_t>(kMarks[i].tells) != kind || kMarks[i].text == nullptr) continue;
        order_[at++] = static_cast<uint8_t>(i);
        const unsigned char first = static_cast<unsigned char>(kMarks[i].text[0]);
        if (first == '\0') {
          starts_any_[kind] = true;
        } else {
          starts_[kind][first >> 5] |= 1u << (first & 31);
          // A mark of any case is written in lower case, and starts its upper case too.
          if (kMarks[i].any_case && first >= 'a' && first <= 'z') {
            const unsigned char upper = static_cast<unsigned char>(first - 'a' + 'A');
            starts_[kind][upper >> 5] |= 1u << (upper & 31);
          }
        }
      }
    }
    start_[kKinds] = static_cast<uint8_t>(at);
  }
  // Whether some mark that tells `tells` may start the text, by its first
  // byte: most lines and cells start with none, and are told so at once.
  constexpr bool may_start(Tells tells, std::string_view text) const {
    const size_t kind = static_cast<size_t>(tells);
    if (starts_any_[kind]) return true;
    if (text.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    return (starts_[kind][first >> 5] >> (first & 31) & 1u) != 0;
  }
  constexpr size_t count(Tells tells) const {
    return start_[static_cast<size_t>(tells) + 1] - start_[static_cast<size_t>(tells)];
  }
  constexpr const Mark& mark(Tells tells, size_t i) const { return kMarks[order_[start_[static_cast<size_t>(tells)] + i]]; }
  // The mark's text, its length known.
  constexpr std::string_view text(const Mark& mark) const { return {mark.text, length_[&mark - kMarks]}; }
  // The length of the shortest text of the marks that tell `tells`; 0 where there is none.
  constexpr size_t shortest(Tells tells) const {
    size_t shortest = count(tells) == 0 ? 0 : SIZE_MAX;
    for (size_t i = 0; i < count(tells); ++i) shortest = std::min(shortest, text(mark(tells, i)).size());
    return shortest;
  }

 private:
  static_assert(std::size(kMarks) <= 255, "a mark's place is kept in a byte");
  uint8_t order_[std::size(kMarks)] = {};
  uint8_t start_[kKinds + 1] = {};
  uint8_t length_[std::size(kMarks)] = {};
  uint32_t starts_[kKinds][8] = {};  // each kind's marks' first bytes, one bit a byte
  bool starts_any_[kKinds] = {};     // a kind with a mark of no text, which starts any
};
inline constexpr MarksTelling kMarksTelling;

// The first mark's text that tells `tells`, at compile time.
constexpr const char* first_mark_text(Tells tells) {
  return kMarksTelling.count(tells) == 0 ? nullptr : kMarksTelling.mark(tells, 0).text;
}

// Whether the text is, whole, the text of a mark that tells `tells`.
inline bool marked(std::string_view text, Tells tells) {
  if (!kMarksTelling.may_start(tells, text)) return false;
  for (size_t i = 0; i < kMarksTelling.count(tells); ++i) {
    const Mark& mark = kMarksTelling.mark(tells, i);
    const std::string_view written = kMarksTelling.text(mark);
    if (mark.any_case ? is_word(text, written) : text == written) return true;
  }
  return false;
}

// The mark that tells `tells` with whose text the text starts; null where none.
inline const Mark* starting_mark(std::string_view text, Tells tells) {
  if (!kMarksTelling.may_start(tells, text)) return nullptr;
  for (size_t i = 0; i < kMarksTelling.count(tells); ++i) {
    const Mark& mark = kMarksTelling.mark(tells, i);
    const std::string_view written = kMarksTelling.text(mark);
    const std::string_view start = text.substr(0, written.size());
    if (mark.any_case ? is_word(start, written) : start == written) return &mark;
  }
  return nullptr;
}

// What ends a cell that is a mark of its own: a separator of cells other
// than blanks, since numpy writes its comment mark and a blank before a
// header ("# x y").
inline constexpr char kCellEnds[] = ",;\t";

// Whether the mark at the start of `line` gives way to a mark of the same
// text and a higher precedence, which there is a cell of its own.
inline bool gives_way(const Mark& mark, std::string_view line) {
  const size_t length = kMarksTelling.text(mark).size();
  if (line.size() <= length || std::strchr(kCellEnds, line[length]) == nullptr) return false;
  return std::any_of(std::begin(kMarks), std::end(kMarks), [&](const Mark& other) {
    return other.text != nullptr && other.precedence > mark.precedence && std::strcmp(other.text, mark.text) == 0;
  });
}

// The length of the line up to the end of its comment mark (numpy's and
// gnuplot's "#", after blanks); 0 where it is no comment, its mark giving
// way ("#,Wavenumber" heads a count).
inline size_t comment_mark(std::string_view line) {
  const size_t start = first_unblank(line);
  if (start == line.size()) return 0;
  const Mark* mark = starting_mark(line.substr(start), Tells::kCommentLine);
  if (mark == nullptr || gives_way(*mark, line.substr(start))) return 0;
  return start + kMarksTelling.text(*mark).size();
}

inline bool comment_line(std::string_view line) { return comment_mark(line) != 0; }

inline bool is_missing(std::string_view text) { return marked(text, Tells::kMissingValue); }

// Whether the text is a spreadsheet's error where a value would stand:
// one of the marks, or LibreOffice's "Err:" and a number ("Err:502").
inline bool error_value(std::string_view text) {
  if (text.empty() || (text[0] != '#' && text[0] != 'E')) return false;
  constexpr std::string_view kNumbered = "Err:";
  if (text.size() > kNumbered.size() && text.substr(0, kNumbered.size()) == kNumbered)
    return text.find_first_not_of("0123456789", kNumbered.size()) == std::string_view::npos;
  return marked(text, Tells::kErrorValue);
}

// +1 or -1 for a text of infinity ("inf", "-Infinity"); 0 for any other.
inline int infinity_sign(std::string_view text) {
  const bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
  const std::string_view word = text.substr(signed_ ? 1 : 0);
  if (!marked(word, Tells::kInfinity)) return 0;
  return signed_ && text[0] == '-' ? -1 : 1;
}

// Whether the cell is gnuplot's flag of a point, defined or not.
inline bool gnuplot_flag(std::string_view cell) {
  return marked(cell, Tells::kDefinedPoint) || marked(cell, Tells::kUndefinedPoint);
}

// The units a line above the table states, as instruments write a key
// and its value ("XUNITS NANOMETERS", "XUnits=nm", "# YUNITS: %T"): the
// axis (kXUnitsLine or kYUnitsLine) and the words after the key; none
// where the line states none.
struct StatedUnits {
  Tells axis;
  std::string_view words;
};
std::optional<StatedUnits> stated_units(std::string_view line);

// A column name that numbers rows ("No.", pandas' reset_index() heads its old index "index").
bool counting_heading(const std::string& heading);

// Whether a heading names the X: an X quantity, or "x" as programs head it.
bool heads_x(const std::string& heading);

}  // namespace xytext
