// The text of X-Y pairs read into a table: its lines (LF, CR LF or CR),
// cells (a separator found in the first line of values: a tab, ";", ","
// or blanks; or given by a first line "sep=;"), quoted cells, numbers with
// a decimal point or comma and thousands grouped as a locale writes them
// (read one way through the whole file, which is surveyed first for that),
// missing values, one heading row before the values, and row labels. Each
// line is read no further than a line of X-Y pairs can be.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "tools/endings.h"
#include "tools/xy_text.h"

namespace xytext {
namespace {

// How much of a cell a message quotes.
constexpr size_t kQuoted = 40;
// The most of a line, and the most lines, the test of a file's first lines reads.
constexpr size_t kLongestTestedLine = 1 << 16;
constexpr size_t kTestedLines = 64;
// Blanks of a cell, and the separator that stands for runs of them.
constexpr char kBlanks = ' ';
constexpr char kCandidates[] = {'\t', ';', ',', kBlanks};
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// Lines ended by LF, CR LF or CR, each read no further than `longest`.
class Lines {
 public:
  Lines(std::FILE* text, size_t longest) : text_(text), longest_(longest) {}

  // False at the end of the text; `*too_long` where the line goes on
  // beyond the longest, of which no more is read.
  bool next(std::string* line, bool* too_long) {
    line->clear();
    int c = get();
    if (c == EOF) return false;
    ++number_;
    for (; c != EOF && c != '\n'; c = get()) {
      if (c == '\r') {
        if (peek() == '\n') get();
        break;
      }
      if (line->size() == longest_) {
        *too_long = true;
        break;
      }
      line->push_back(static_cast<char>(c));
    }
    return true;
  }
  size_t number() const { return number_; }

 private:
  int peek() {
    if (at_ == filled_) {
      filled_ = std::fread(block_, 1, sizeof block_, text_);
      at_ = 0;
    }
    return at_ < filled_ ? static_cast<unsigned char>(block_[at_]) : EOF;
  }
  int get() {
    const int c = peek();
    if (c != EOF) ++at_;
    return c;
  }

  std::FILE* text_;
  size_t longest_;
  size_t number_ = 0;
  char block_[1 << 16];
  size_t at_ = 0;
  size_t filled_ = 0;
};

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool blank_line(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The line's cells, unquoted ("a ""b""" is a "b"); false where a quoted
// cell is not closed, or text follows its closing quote.
bool split(std::string_view line, char separator, std::vector<std::string>* cells) {
  cells->clear();
  const bool blanks = separator == kBlanks;
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  size_t at = 0;
  for (;;) {
    while (at < line.size() && blank(line[at])) ++at;
    if (blanks && at == line.size()) return true;
    std::string cell;
    if (at < line.size() && line[at] == '"') {
      for (++at;; ++at) {
        if (at == line.size()) return false;
        if (line[at] == '"' && (at + 1 == line.size() || line[at + 1] != '"')) break;
        if (line[at] == '"') ++at;
        cell += line[at];
      }
      const size_t closed = ++at;
      while (at < line.size() && blank(line[at])) ++at;
      if (at < line.size() && (blanks ? at == closed : line[at] != separator)) return false;
    } else {
      size_t end = at;
      while (end < line.size() && line[end] != separator && !(blanks && blank(line[end]))) ++end;
      size_t last = end;
      while (last > at && blank(line[last - 1])) --last;
      cell = line.substr(at, last - at);
      at = end;
    }
    cells->push_back(std::move(cell));
    if (at == line.size()) return true;
    if (!blanks) ++at;
  }
}

// The cells without the empty ones at the end (a spreadsheet's trailing separators).
size_t filled_cells(const std::vector<std::string>& cells) {
  size_t count = cells.size();
  while (count > 0 && cells[count - 1].empty()) --count;
  return count;
}

std::string trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  return std::string(text.substr(start, text.find_last_not_of(" \t") - start + 1));
}

bool is_missing(const std::string& lowered) {
  for (const char* word : {"", "nan", "-nan", "+nan", "#nan", "na", "n/a", "#n/a"}) {
    if (lowered == word) return true;
  }
  return false;
}

// +1 or -1 for a text of infinity ("inf", "-Infinity"); 0 for any other.
int infinity_sign(const std::string& lowered) {
  const int sign = !lowered.empty() && lowered[0] == '-' ? -1 : 1;
  const std::string_view word = std::string_view(lowered).substr(!lowered.empty() && (lowered[0] == '-' || lowered[0] == '+'));
  return word == "inf" || word == "infinity" ? sign : 0;
}

// A decimal number in the plain form from_chars reads ("-1.5e3"); the
// power of ten of its last digit and of its first significant one; and
// what grouped its thousands, where something did.
struct Decimal {
  std::string plain;
  int last_digit = 0;
  int first_digit = 0;
  bool zero = true;
  const char* grouped_by = nullptr;  // "commas", "points" or "blanks"
};

// A number with a decimal point or comma, or neither; false where the text is no such number.
bool decimal(std::string_view text, Decimal* number) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text[at] == '-') number->plain += '-';
    ++at;
  }
  int whole = 0, fraction = 0, leading_zeros = 0;
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (; digit(at); ++at, ++whole) {
    number->plain += text[at];
    if (number->zero && text[at] == '0') ++leading_zeros;
    if (text[at] != '0') number->zero = false;
  }
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    number->plain += '.';
    for (++at; digit(at); ++at, ++fraction) {
      number->plain += text[at];
      if (number->zero && text[at] == '0') ++leading_zeros;
      if (text[at] != '0') number->zero = false;
    }
  }
  if (whole + fraction == 0) return false;
  long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    number->plain += 'e';
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) number->plain += text[at++];
    if (!digit(at)) return false;
    const bool negative = number->plain.back() == '-';
    for (; digit(at); ++at) {
      number->plain += text[at];
      exponent = std::min(exponent * 10 + (text[at] - '0'), 100000L);
    }
    if (negative) exponent = -exponent;
  }
  if (at != text.size()) return false;
  number->last_digit = static_cast<int>(exponent - fraction);
  number->first_digit = static_cast<int>(exponent + whole - 1 - leading_zeros);
  return true;
}

// How a file's numbers are read: a comma and a point each mark decimals
// ("0,5", "0.5"), or commas group thousands and a point marks decimals
// ("1,000.5", as English spreadsheets write them), or points group
// thousands and a comma marks decimals ("1.000,5", as German ones do).
// Blanks group thousands in any ("1 000,5", as French ones write them).
enum Reading : uint8_t { kDecimalSigns, kCommasGroup, kPointsGroup, kReadings };
// A set of readings, a bit each.
using Readings = uint8_t;
constexpr Readings kAnyReading = (1 << kReadings) - 1;

// The length of the blank at the text's `at` that groups thousands in a
// cell between `separator`s: a no-break or narrow no-break space in UTF-8
// (U+00A0, U+202F) or Windows-1252 (0xA0), and a space between tabs or
// ";" (between blanks or commas, "4000,5 120,25", a space parts cells);
// 0 where there is none.
size_t blank_at(std::string_view text, size_t at, char separator) {
  const bool spaces = separator == '\t' || separator == ';';
  for (std::string_view blank : {" ", "\xC2\xA0", "\xE2\x80\xAF", "\xA0"}) {
    if ((spaces || blank != " ") && text.substr(at, blank.size()) == blank) return blank.size();
  }
  return 0;
}

// The number as `reading` reads it: thousands grouped by threes after a
// first group of one to three digits that is not 0, each group after the
// same mark; then a decimal sign the reading takes, and an exponent.
bool number_as(std::string_view text, Reading reading, char separator, Decimal* number) {
  const char group = reading == kCommasGroup ? ',' : reading == kPointsGroup ? '.' : '\0';
  std::string plain;
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) plain += text[at++];
  auto digits = [&] {
    size_t count = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count) plain += text[at];
    return count;
  };
  const size_t first = at;
  const size_t lead = digits();
  std::string_view mark;
  for (;;) {
    const size_t length = group != '\0' && at < text.size() && text[at] == group ? 1 : blank_at(text, at, separator);
    if (length == 0) break;
    if (mark.empty() && (lead == 0 || lead > 3 || text[first] == '0')) return false;
    if (!mark.empty() && text.substr(at, length) != mark) return false;
    mark = text.substr(at, length);
    at += length;
    if (digits() != 3) return false;
  }
  if (at < text.size() && ((text[at] == '.' && group != '.') || (text[at] == ',' && group != ','))) {
    plain += '.';
    ++at;
    digits();
  }
  plain += text.substr(at);
  if (!decimal(plain, number)) return false;
  if (!mark.empty()) number->grouped_by = mark == "," ? "commas" : mark == "." ? "points" : "blanks";
  return true;
}

// The readings under which the text of a cell between `separator`s is a number.
Readings readings_of(std::string_view text, char separator) {
  Readings readings = 0;
  for (int reading = 0; reading < kReadings; ++reading) {
    Decimal number;
    if (number_as(text, static_cast<Reading>(reading), separator, &number)) readings |= static_cast<Readings>(1 << reading);
  }
  return readings;
}

std::string quoted(const std::string& cell) {
  return "\"" + (cell.size() > kQuoted ? cell.substr(0, kQuoted) + "..." : cell) + "\"";
}

std::string line_words(size_t number) { return "line " + std::to_string(number); }

// How a file's numbers are read, decided for the whole file, as a reader
// of the whole table would: a survey of its numbers first narrows the
// readings the file allows to those each number reads under ("0,5" rules
// out commas that group thousands, "1,000.5" a comma that marks decimals);
// the file is then read under the one left, or, where several are, as
// spreadsheets write numbers between such separators.
class Numbers {
 public:
  // Surveys the file: each number read under any reading it allows.
  Numbers() = default;
  explicit Numbers(Reading reading) : reading_(reading) {}

  bool surveying() const { return !reading_.has_value(); }

  // The number of a cell between `separator`s on the line; false where it is none.
  bool read(const std::string& text, char separator, size_t line, Decimal* number) {
    if (reading_) return number_as(text, *reading_, separator, number);
    const Readings readings = readings_of(text, separator);
    if (readings == 0) return false;
    if (readings != kAnyReading) narrow(readings, text, line);
    int reading = 0;
    while ((readings & (1 << reading)) == 0) ++reading;
    return number_as(text, static_cast<Reading>(reading), separator, number);
  }

  // Why the file's numbers allow no one reading; empty where they do.
  const std::string& conflict() const { return conflict_; }

  // The reading of the file surveyed: between cells separated by commas,
  // a comma before three digits groups thousands, as spreadsheets write it; a
  // comma and a point mark decimals otherwise.
  Reading reading(char separator) const {
    const Reading preferred[] = {separator == ',' ? kCommasGroup : kDecimalSigns,
                                 separator == ',' ? kDecimalSigns : kCommasGroup, kPointsGroup};
    for (Reading reading : preferred) {
      if ((readings_ & (1 << reading)) != 0) return reading;
    }
    return kDecimalSigns;
  }

 private:
  struct Seen {
    Readings readings;
    size_t line;
    std::string text;
  };

  // What the text's readings say of its marks.
  static const char* marks_words(Readings readings) {
    if (readings == 1 << kCommasGroup) return "commas group thousands";
    if (readings == 1 << kPointsGroup) return "points group thousands";
    return (readings & (1 << kPointsGroup)) != 0 ? "comma marks decimals" : "point marks decimals";
  }

  void narrow(Readings readings, const std::string& text, size_t line) {
    if (conflict_.empty() && (readings_ & readings) == 0) {
      // The first number seen that no reading of this one takes.
      for (const Seen& seen : seen_) {
        if ((seen.readings & readings) != 0) continue;
        conflict_ = line_words(seen.line) + " holds " + quoted(seen.text) + ", whose " + marks_words(seen.readings) +
                    ", and " + line_words(line) + " holds " + quoted(text) + ", whose " + marks_words(readings) +
                    ": the numbers of a file are read with one decimal sign and one thousands separator, so write "
                    "them all alike";
        break;
      }
    }
    readings_ &= readings;
    const bool seen = std::any_of(seen_.begin(), seen_.end(), [&](const Seen& each) { return each.readings == readings; });
    if (!seen) seen_.push_back({readings, line, text});
  }

  std::optional<Reading> reading_;
  Readings readings_ = kAnyReading;
  // The first number of each set of readings.
  std::vector<Seen> seen_;
  std::string conflict_;
};

// A Y value, NaN for a missing one; false where the cell holds none.
// `beyond` where it is a number beyond 32 bits (a tiny one is zero).
bool y_value(const std::string& cell, char separator, size_t line, Numbers* numbers, float* y, bool* beyond,
             Decimal* number) {
  const std::string text = trimmed(cell);
  const std::string lowered = lower(text);
  if (is_missing(lowered)) {
    *y = kMissing;
    return true;
  }
  if (const int sign = infinity_sign(lowered); sign != 0) {
    *y = static_cast<float>(sign) * std::numeric_limits<float>::infinity();
    return true;
  }
  if (!numbers->read(text, separator, line, number)) return false;
  const char* end = number->plain.data() + number->plain.size();
  if (std::from_chars(number->plain.data(), end, *y).ec == std::errc()) return true;
  *beyond = number->first_digit >= 0;
  *y = number->plain[0] == '-' ? -0.0f : 0.0f;
  return true;
}

// An X, within what 32 bits hold, with the power of ten of its last digit.
bool x_value(const std::string& cell, char separator, size_t line, Numbers* numbers, double* x, int16_t* last_digit,
             Decimal* number) {
  if (!numbers->read(trimmed(cell), separator, line, number)) return false;
  const char* end = number->plain.data() + number->plain.size();
  if (std::from_chars(number->plain.data(), end, *x).ec != std::errc()) {
    if (number->first_digit >= 0) return false;
    *x = 0.0;
  }
  *last_digit = static_cast<int16_t>(std::clamp(number->last_digit, -400, 400));
  return std::isfinite(static_cast<float>(*x));
}

// Whether the cells are a line of X-Y values: an X and at least one Y
// cell, each Y a value or missing (an empty cell at the end too: "400,").
bool values(const std::vector<std::string>& cells, char separator) {
  if (cells.size() < 2 || readings_of(trimmed(cells[0]), separator) == 0) return false;
  for (size_t i = 1; i < filled_cells(cells); ++i) {
    const std::string text = trimmed(cells[i]), lowered = lower(text);
    if (!is_missing(lowered) && infinity_sign(lowered) == 0 && readings_of(text, separator) == 0) return false;
  }
  return true;
}

// The separator with which the line reads as X-Y values, the first of the
// candidates that does; none where none does.
std::optional<char> separator_of(const std::string& line, std::vector<std::string>* cells) {
  for (const char candidate : kCandidates) {
    if (candidate != kBlanks && line.find(candidate) == std::string::npos) continue;
    if (split(line, candidate, cells) && values(*cells, candidate)) return candidate;
  }
  return std::nullopt;
}

// The start of a text: a UTF-8 byte order mark dropped, "sep=X" taken.
struct Start {
  std::optional<char> separator;
  std::string refusal;
};
Start first_line(std::string* line) {
  Start start;
  if (line->compare(0, 3, "\xEF\xBB\xBF") == 0) line->erase(0, 3);
  if (line->compare(0, 2, "\xFF\xFE") == 0 || line->compare(0, 2, "\xFE\xFF") == 0) {
    start.refusal = "it is UTF-16 text (it starts with UTF-16's byte order mark), and X-Y pairs are read in UTF-8 or "
                    "Windows-1252: save it as UTF-8";
  } else if (line->size() == 5 && lower(line->substr(0, 4)) == "sep=") {
    start.separator = (*line)[4];
    line->clear();
  }
  return start;
}

// A heading row of single blanks, each heading ending at a unit in
// brackets ("Wavenumber (cm-1) %T", as numpy's savetxt writes it); the
// words after the last unit each a heading, or one where that makes more
// than `columns`.
std::vector<std::string> headings_by_units(const std::string& line, size_t columns) {
  std::vector<std::string> words, headings, rest;
  split(line, kBlanks, &words);
  std::string heading;
  for (const std::string& word : words) {
    heading += (heading.empty() ? "" : " ") + word;
    if (word.back() == ')' || word.back() == ']') {
      headings.push_back(heading);
      heading.clear();
    }
  }
  if (heading.empty()) return headings;
  split(heading, kBlanks, &rest);
  if (headings.size() + rest.size() == columns) {
    headings.insert(headings.end(), rest.begin(), rest.end());
  } else {
    headings.push_back(heading);
  }
  return headings;
}

// The heading row's cells for `columns` columns: split as the values are,
// or, between values separated by blanks, at tabs and runs of two blanks
// ("Raman shift  Intensity"), or after units in brackets; a numpy
// comment's "#" dropped.
bool heading_cells(std::string line, char separator, size_t columns, std::vector<std::string>* cells) {
  const size_t start = line.find_first_not_of(" \t");
  if (start != std::string::npos && line[start] == '#') line.erase(0, start + 1);
  if (!split(line, separator, cells)) return false;
  if (separator != kBlanks || filled_cells(*cells) == columns) return true;
  if (std::vector<std::string> by_units = headings_by_units(line, columns); by_units.size() == columns) {
    *cells = std::move(by_units);
    return true;
  }
  cells->clear();
  std::string cell;
  for (size_t at = 0; at <= line.size(); ++at) {
    const bool ends = at == line.size() || line[at] == '\t' || (line[at] == ' ' && at + 1 < line.size() && line[at + 1] == ' ');
    if (!ends) {
      cell += line[at];
    } else if (!trimmed(cell).empty()) {
      cells->push_back(trimmed(cell));
      cell.clear();
    }
  }
  return true;
}

// The lines of the text into the table, its numbers read as `numbers`
// has them; empty where they read, else why not. A survey takes the X in
// any order, which only the file's reading of its numbers tells.
std::string read_lines(std::FILE* text, Table* table, Numbers* numbers) {
  Lines lines(text, kLongestLine);
  std::string line, heading, previous_x;
  bool too_long = false;
  std::optional<char> separator;
  size_t heading_line = 0, columns = 0, widest = 0, previous_line = 0;
  std::vector<std::string> cells;
  while (lines.next(&line, &too_long)) {
    const size_t number = lines.number();
    const std::string at = line_words(number);
    if (too_long) {
      return at + " is longer than the " + std::to_string(kLongestLine) + " bytes a line of X-Y pairs can take (" +
             std::to_string(kMostColumns) + " columns of 256 bytes)";
    }
    if (number == 1) {
      const Start start = first_line(&line);
      if (!start.refusal.empty()) return start.refusal;
      separator = start.separator;
    }
    if (line.find('\0') != std::string::npos) return at + " holds a NUL byte, which no text holds";
    if (blank_line(line)) continue;
    if (columns == 0) {
      const std::optional<char> found =
          separator ? (split(line, *separator, &cells) && values(cells, *separator) ? separator : std::nullopt)
                    : separator_of(line, &cells);
      if (!found) {
        if (heading_line != 0) {
          return at + " holds " + quoted(line) +
                 ", which is no line of X-Y values, and only one heading row may come before them";
        }
        heading = line;
        heading_line = number;
        continue;
      }
      separator = found;
      table->separator = *found;
      // Empty cells at the end of the first line of values are missing
      // values or a spreadsheet's trailing separators: the heading row, or
      // a line below that fills them, tells.
      columns = std::max<size_t>(filled_cells(cells), 2);
      widest = cells.size();
      if (columns > kMostColumns) {
        return at + " holds " + std::to_string(columns) + " columns, and a group holds at most " +
               std::to_string(kMostColumns - 1) + " spectra beside its X column";
      }
      std::vector<std::string> named;
      if (heading_line != 0) {
        // Row labels that count the rows come first, unheaded: R's
        // write.csv heads its row names "", pandas heads its index with an
        // empty cell, and R's write.table quotes each row's name under a
        // heading row one name short.
        const std::string label = trimmed(cells[0]);
        const bool counts = label == "0" || label == "1";
        const size_t start = line.find_first_not_of(" \t");
        if (counts && columns >= 3 && line[start] == '"' && split(heading, *separator, &named) &&
            filled_cells(named) + 1 == columns) {
          named.insert(named.begin(), "");
        } else if (!heading_cells(heading, *separator, columns, &named)) {
          return line_words(heading_line) + " holds a quoted cell that is not closed, or text after its closing quote";
        }
        const size_t count = filled_cells(named);
        if (count > widest) {
          return line_words(heading_line) + ", the heading row, names " + std::to_string(count) +
                 " columns, and the X-Y values below it have " + std::to_string(columns);
        }
        columns = std::max(columns, count);
        if (counts && columns >= 3 && !named.empty() && trimmed(named[0]).empty()) {
          table->x_column = 2;
          table->first_label = label == "0" ? 0 : 1;
          named.erase(named.begin());
          --columns;
          --widest;
        }
        named.resize(columns);
      }
      table->columns.resize(columns - 1);
      if (!named.empty()) {
        table->x_heading = named[0];
        for (size_t i = 1; i < columns; ++i) table->columns[i - 1].heading = named[i];
      }
    } else if (!split(line, *separator, &cells)) {
      return at + " holds a quoted cell that is not closed, or text after its closing quote";
    }
    if (table->x_column == 2 && filled_cells(cells) != 0) {
      const std::string row = std::to_string(table->x.size() + table->first_label);
      if (trimmed(cells[0]) != row) {
        return at + " holds " + quoted(cells[0]) + " in column 1, which has no heading and counted the rows before "
               "it " + counting_words(table->first_label) + ", so " + row + " was due: name column 1 in the heading "
               "row where it holds the X values";
      }
      cells.erase(cells.begin());
    }
    const size_t filled = filled_cells(cells);
    if (filled == 0) continue;
    // A line below fills cells that the first line of values left empty at its end.
    if (filled > columns && filled <= widest && heading_line == 0) {
      table->columns.resize(filled - 1, Column{"", std::vector<float>(table->x.size(), kMissing)});
      columns = filled;
    }
    if (filled > columns || cells.size() < columns) {
      return at + " has " + std::to_string(filled > columns ? filled : cells.size()) +
             " columns, and the X-Y values before it have " + std::to_string(columns);
    }
    double x = 0;
    int16_t digit = 0;
    Decimal read;
    auto column_words = [&](size_t i) { return "column " + std::to_string(table->x_column + i); };
    // The first number whose thousands are grouped, for the note that says so.
    auto note_grouped = [&](const std::string& cell) {
      if (read.grouped_by != nullptr && table->grouped_line == 0) {
        table->grouped_line = number;
        table->grouped_cell = trimmed(cell);
        table->grouped_by = read.grouped_by;
        table->grouped_as = read.plain;
      }
    };
    if (!x_value(cells[0], *separator, number, numbers, &x, &digit, &read)) {
      return at + " holds " + quoted(cells[0]) +
             " as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed";
    }
    note_grouped(cells[0]);
    const size_t count = table->x.size();
    const bool out_of_order =
        (count >= 2 && (x - table->x.back()) * (table->x[1] - table->x[0]) <= 0.0) || (count == 1 && x == table->x[0]);
    if (out_of_order && !numbers->surveying()) {
      return "its X values are not in order: " + at + "'s X, " + quoted(cells[0]) + ", comes after " +
             line_words(previous_line) + "'s, " + quoted(previous_x);
    }
    for (size_t i = 1; i < columns; ++i) {
      float y = 0;
      bool beyond = false;
      read = Decimal();
      if (!y_value(cells[i], *separator, number, numbers, &y, &beyond, &read)) {
        return at + " holds " + quoted(cells[i]) + " in " + column_words(i) +
               ", which is neither a number nor a missing value";
      }
      if (beyond) {
        return at + " holds " + quoted(cells[i]) + " in " + column_words(i) +
               ", beyond what the native file's 32-bit numbers hold (about 3.4e38)";
      }
      note_grouped(cells[i]);
      table->columns[i - 1].y.push_back(y);
    }
    table->x.push_back(x);
    table->x_digit.push_back(digit);
    previous_line = number;
    previous_x = cells[0];
  }
  if (std::ferror(text)) return std::string("it could not be read: ") + std::strerror(errno);
  if (table->x.empty()) return "it holds no line of X-Y values";
  return "";
}

}  // namespace

std::string counting_words(size_t first_label) {
  return first_label == 0 ? "from 0, as pandas' index does" : "from 1, as R's row names do";
}

std::string read_table(std::FILE* text, Table* table) {
  // The survey's own refusal is the reading's too, or one that reading
  // the numbers as the file has them says better.
  Numbers survey;
  Table surveyed;
  read_lines(text, &surveyed, &survey);
  if (!survey.conflict().empty()) return survey.conflict();
  if (std::fseek(text, 0, SEEK_SET) != 0) return std::string("it could not be read: ") + std::strerror(errno);
  Numbers numbers(survey.reading(surveyed.separator));
  surveyed = Table();
  return read_lines(text, table, &numbers);
}

namespace {

// What the first lines of a file are: X-Y values (after a heading row,
// say), JCAMP-DX's labelled records ("##TITLE="), or neither.
enum class Beginning { kValues, kLabels, kOther };
Beginning beginning_of(std::FILE* text) {
  Lines lines(text, kLongestTestedLine);
  std::string line;
  bool too_long = false;
  std::optional<char> separator;
  std::vector<std::string> cells;
  for (int content = 0; content < 2 && lines.number() < kTestedLines && lines.next(&line, &too_long) && !too_long;) {
    if (lines.number() == 1) {
      const Start start = first_line(&line);
      if (!start.refusal.empty()) return Beginning::kOther;
      separator = start.separator;
    }
    if (line.find('\0') != std::string::npos) return Beginning::kOther;
    if (blank_line(line)) continue;
    if (line.compare(0, 2, "##") == 0) return Beginning::kLabels;
    if (separator ? split(line, *separator, &cells) && values(cells, *separator) : separator_of(line, &cells).has_value())
      return Beginning::kValues;
    ++content;
  }
  return Beginning::kOther;
}

}  // namespace

bool taken_for_pairs(const std::string& named, const std::string& path) {
  std::FILE* text = std::fopen(path.c_str(), "rb");
  if (text == nullptr) return false;
  const Beginning beginning = beginning_of(text);
  std::fclose(text);
  const bool by_name = conversion::taken_for(named) == conversion::TakenFor::pairs;
  return beginning == Beginning::kValues || (by_name && beginning != Beginning::kLabels);
}

}  // namespace xytext
