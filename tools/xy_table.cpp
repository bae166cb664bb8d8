// The text of X-Y pairs read into a table, in three steps: every line
// split into cells once (LF, CR LF or CR; UTF-8, Windows-1252 or UTF-16
// by its mark; a separator found in the first line of values, or named
// by a first line "sep=;"; quoted cells); the layout judged from the whole
// grid (which lines are the table and which lie around it, the heading,
// units and comments rows, one reading of the numbers for the file, and
// which columns are X, row labels or spectra); then the table built.
// Each line is read no further than a line of X-Y pairs can be.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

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

// Lines ended by LF, CR LF or CR, each read no further than `longest`,
// in UTF-8 whatever the text: a UTF-8 byte order mark dropped, UTF-16 of
// either byte order (by its mark) turned into UTF-8, other bytes as they
// are. A DOS end-of-file mark (Ctrl-Z) ends the text.
class Lines {
 public:
  Lines(std::FILE* text, size_t longest) : text_(text), longest_(longest) {
    const std::string_view start(block_, fill());
    if (start.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
      utf16_ = start[0] == '\xFF' ? kLittleEndian : kBigEndian;
      at_ = 2;
    }
  }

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

  // The line of the DOS end-of-file mark that ended the text; 0 where none did.
  size_t mark_line() const { return ended_ ? number_ + (mark_within_line_ ? 0 : 1) : 0; }
  // Whether text other than blanks follows the mark, which is not read.
  bool text_after_mark() const { return text_after_mark_; }

 private:
  enum ByteOrder : uint8_t { kNone, kLittleEndian, kBigEndian };
  static constexpr int kEndOfFileMark = 0x1A;
  static constexpr int kNothing = -2;

  size_t fill() {
    filled_ = std::fread(block_, 1, sizeof block_, text_);
    at_ = 0;
    return filled_;
  }
  int byte() {
    if (at_ == filled_) fill();
    return at_ < filled_ ? static_cast<unsigned char>(block_[at_++]) : EOF;
  }
  // The next character: a byte, or a UTF-16 code point (a damaged one U+FFFD).
  int character() {
    if (utf16_ == kNone) return byte();
    const int code = unit();
    if (code < 0xD800 || code > 0xDFFF) return code;
    if (code >= 0xDC00) return 0xFFFD;
    const int low = unit();
    if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    // A high surrogate alone is damaged, but what follows it (a line end, say) is read as itself.
    held_unit_ = low;
    return 0xFFFD;
  }
  // The next UTF-16 code unit.
  int unit() {
    if (held_unit_ != kNothing) return std::exchange(held_unit_, kNothing);
    const int first = byte(), second = byte();
    if (first == EOF) return EOF;
    if (second == EOF) return 0xFFFD;
    return utf16_ == kLittleEndian ? second << 8 | first : first << 8 | second;
  }
  // The next byte of the text in UTF-8.
  int decoded() {
    if (pending_at_ < pending_.size()) return static_cast<unsigned char>(pending_[pending_at_++]);
    if (ended_) return EOF;
    const int code = character();
    if (code == kEndOfFileMark) {
      ended_ = true;
      mark_within_line_ = line_started_;
      // Past the mark only blanks and line ends are nothing left out.
      for (size_t looked = 0; looked < longest_ && !text_after_mark_; ++looked) {
        const int after = character();
        if (after == EOF) break;
        text_after_mark_ = after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != kEndOfFileMark;
      }
      return EOF;
    }
    if (code == EOF || utf16_ == kNone || code < 0x80) return code;
    pending_.clear();
    pending_at_ = 0;
    if (code < 0x800) {
      pending_ += static_cast<char>(0xC0 | code >> 6);
    } else if (code < 0x10000) {
      pending_ += static_cast<char>(0xE0 | code >> 12);
      pending_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    } else {
      pending_ += static_cast<char>(0xF0 | code >> 18);
      pending_ += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      pending_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    pending_ += static_cast<char>(0x80 | (code & 0x3F));
    return static_cast<unsigned char>(pending_[pending_at_++]);
  }
  int peek() {
    if (ahead_ == kNothing) ahead_ = decoded();
    return ahead_;
  }
  int get() {
    const int c = peek();
    ahead_ = kNothing;
    line_started_ = c != '\n' && c != '\r';
    return c;
  }

  std::FILE* text_;
  size_t longest_;
  size_t number_ = 0;
  char block_[1 << 16];
  size_t at_ = 0;
  size_t filled_ = 0;
  ByteOrder utf16_ = kNone;
  int held_unit_ = kNothing;
  std::string pending_;
  size_t pending_at_ = 0;
  int ahead_ = kNothing;
  bool ended_ = false;
  // Whether the last character read was within a line, not its end, and so the mark.
  bool line_started_ = false;
  bool mark_within_line_ = false;
  bool text_after_mark_ = false;
};

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool blank_line(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The line's cells, unquoted ("a ""b""" is a "b"), and which of the first
// 32 were quoted, a bit each; false where a quoted cell is not closed, or
// text follows its closing quote. No more cells are kept than a table has
// columns, so that a line of a million cells never takes a million
// strings: `*filled` counts the cells up to the last that is not empty,
// those not kept too.
bool split(std::string_view line, char separator, std::vector<std::string>* cells, uint32_t* quoted = nullptr,
           size_t* filled = nullptr) {
  cells->clear();
  if (quoted != nullptr) *quoted = 0;
  size_t count = 0, filled_count = 0;
  auto split_up_to_here = [&](bool closed) {
    if (filled != nullptr) *filled = filled_count;
    return closed;
  };
  const bool blanks = separator == kBlanks;
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  size_t at = 0;
  for (;;) {
    while (at < line.size() && blank(line[at])) ++at;
    if (blanks && at == line.size()) return split_up_to_here(true);
    std::string cell;
    if (at < line.size() && line[at] == '"') {
      if (quoted != nullptr && count < 32) *quoted |= uint32_t{1} << count;
      for (++at;; ++at) {
        if (at == line.size()) return split_up_to_here(false);
        if (line[at] == '"' && (at + 1 == line.size() || line[at + 1] != '"')) break;
        if (line[at] == '"') ++at;
        cell += line[at];
      }
      const size_t closed = ++at;
      while (at < line.size() && blank(line[at])) ++at;
      if (at < line.size() && (blanks ? at == closed : line[at] != separator)) return split_up_to_here(false);
    } else {
      size_t end = at;
      while (end < line.size() && line[end] != separator && !(blanks && blank(line[end]))) ++end;
      size_t last = end;
      while (last > at && blank(line[last - 1])) --last;
      cell = line.substr(at, last - at);
      at = end;
    }
    if (!cell.empty()) filled_count = count + 1;
    if (count++ < kMostColumns) cells->push_back(std::move(cell));
    if (at == line.size()) return split_up_to_here(true);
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
  // Fortran writes its exponents after a D ("4.0D+02").
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E' || text[at] == 'd' || text[at] == 'D')) {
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

// Whether the cell holds a number under any reading.
bool number_cell(const std::string& cell, char separator) { return readings_of(trimmed(cell), separator) != 0; }

// Whether the cell is a value of a Y column: a number, missing or infinite.
bool value_cell(const std::string& cell, char separator) {
  const std::string text = trimmed(cell), lowered = lower(text);
  return is_missing(lowered) || infinity_sign(lowered) != 0 || number_cell(text, separator);
}

// Whether the cells are a line of X-Y values: an X and at least one Y
// cell, each Y a value or missing (an empty cell at the end too: "400,").
bool values(const std::vector<std::string>& cells, char separator) {
  if (cells.size() < 2 || !number_cell(cells[0], separator)) return false;
  for (size_t i = 1; i < filled_cells(cells); ++i) {
    if (!value_cell(cells[i], separator)) return false;
  }
  return true;
}

// Whether the cells start with a number and hold more: a line of values,
// though a cell of it may be no number ("400,50.0%").
bool led_by_number(const std::vector<std::string>& cells, char separator) {
  return filled_cells(cells) >= 2 && number_cell(cells[0], separator);
}

// The separator with which the line's cells pass `test`, the first of the
// candidates that does; none where none does.
template <typename Test>
std::optional<char> separator_of(const std::string& line, Test test, std::vector<std::string>* cells) {
  for (const char candidate : kCandidates) {
    if (candidate != kBlanks && line.find(candidate) == std::string::npos) continue;
    if (split(line, candidate, cells) && test(*cells, candidate)) return candidate;
  }
  return std::nullopt;
}

bool comment_line(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  return start != std::string::npos && line[start] == '#';
}

// A first line "sep=;", which names the separator and is no line of the table.
std::optional<char> separator_line(std::string* line) {
  if (line->size() != 5 || lower(line->substr(0, 4)) != "sep=") return std::nullopt;
  const char separator = (*line)[4];
  line->clear();
  return separator;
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
    // A quoted empty cell ("") is a word too.
    if (!word.empty() && (word.back() == ')' || word.back() == ']')) {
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
// or, between values separated by blanks where its names are not all
// quoted, at tabs and runs of two blanks
// ("Raman shift  Intensity"), or after units in brackets; a numpy
// comment's "#" dropped.
bool heading_cells(std::string line, char separator, size_t columns, std::vector<std::string>* cells) {
  const size_t start = line.find_first_not_of(" \t");
  if (start != std::string::npos && line[start] == '#') line.erase(0, start + 1);
  uint32_t quoted = 0;
  size_t names = 0;
  if (!split(line, separator, cells, &quoted, &names) || names > kMostColumns) return false;
  // R's write.table quotes every name, and names one column fewer where row names come first.
  const size_t filled = filled_cells(*cells);
  const bool all_quoted = filled > 0 && filled < 32 && quoted == (uint32_t{1} << filled) - 1;
  if (separator != kBlanks || filled == columns || all_quoted) return true;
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

// ---- the text split into cells ----

// A line of the text that holds more than blanks: a comment ("#", as
// numpy writes its header and footer), or cells split at the file's
// separator.
struct Row {
  size_t number = 0;
  std::string text;
  bool comment = false;
  bool closed = true;  // every quoted cell is closed, with nothing after its quote
  std::vector<std::string> cells;
  uint32_t quoted = 0;  // which of its first 32 cells were quoted, a bit each
};

struct Text {
  std::vector<Row> rows;
  char separator = ',';
  // The line of a DOS end-of-file mark that ended the text (0: none did),
  // and whether more text follows it, which is not read.
  size_t mark_line = 0;
  bool text_after_mark = false;
};

// Splits the row at the separator; a line of values keeps only its cells,
// since it is no heading and no line around the table, and the cells say
// all it holds. A row of more columns than a group holds is refused as it
// is split, before the rows after it take any room.
std::string split_row(char separator, Row* row) {
  row->comment = comment_line(row->text);
  if (row->comment) return "";
  size_t filled = 0;
  row->closed = split(row->text, separator, &row->cells, &row->quoted, &filled);
  if (filled > kMostColumns) {
    return line_words(row->number) + " holds " + std::to_string(filled) + " columns, and a group holds at most " +
           std::to_string(kMostColumns - 1) + " spectra beside its X column";
  }
  if (row->closed && values(row->cells, separator)) std::string().swap(row->text);
  return "";
}

// A line as a message quotes it: its text, or a line of values its cells.
std::string line_text(const std::string& text, const std::vector<std::string>& cells, char separator) {
  if (!text.empty()) return trimmed(text);
  std::string joined;
  for (const std::string& cell : cells) joined += (joined.empty() ? "" : std::string(1, separator)) + cell;
  return joined;
}

// The lines of the text, those of blanks left out, each split into cells
// once its separator is known: the one a "sep=" line names, else the
// first that reads a line as X-Y values, else, at the end, one that a line
// of values with a cell that is no number is read with. Empty where they
// read, else why not.
std::string read_rows(std::FILE* file, Text* text) {
  Lines lines(file, kLongestLine);
  std::string line;
  bool too_long = false;
  std::vector<std::string> cells;
  std::optional<char> separator;
  while (lines.next(&line, &too_long)) {
    const size_t number = lines.number();
    if (too_long) {
      return line_words(number) + " is longer than the " + std::to_string(kLongestLine) +
             " bytes a line of X-Y pairs can take (" + std::to_string(kMostColumns) + " columns of 256 bytes)";
    }
    if (number == 1) separator = separator_line(&line);
    if (line.find('\0') != std::string::npos) return line_words(number) + " holds a NUL byte, which no text holds";
    if (blank_line(line)) continue;
    text->rows.push_back(Row{number, std::move(line), false, true, {}, 0});
    line = std::string();
    if (separator) {
      if (std::string refusal = split_row(*separator, &text->rows.back()); !refusal.empty()) return refusal;
    } else if (!comment_line(text->rows.back().text)) {
      separator = separator_of(text->rows.back().text, values, &cells);
      // The rows kept so far are split once, as their separator is found.
      for (size_t i = 0; separator && i < text->rows.size(); ++i) {
        if (std::string refusal = split_row(*separator, &text->rows[i]); !refusal.empty()) return refusal;
      }
    }
  }
  if (std::ferror(file)) return std::string("it could not be read: ") + std::strerror(errno);
  text->mark_line = lines.mark_line();
  text->text_after_mark = lines.text_after_mark();
  if (separator) {
    text->separator = *separator;
    return "";
  }
  for (size_t i = 0; !separator && i < text->rows.size(); ++i) {
    if (!comment_line(text->rows[i].text)) separator = separator_of(text->rows[i].text, led_by_number, &cells);
  }
  text->separator = separator.value_or(',');
  for (Row& row : text->rows) {
    if (std::string refusal = split_row(text->separator, &row); !refusal.empty()) return refusal;
  }
  return "";
}

// ---- the layout judged from the whole text ----

// Which rows are the table's and what each column is.
struct Layout {
  size_t first = 0, last = 0;  // the rows of the table, from its first line of values to its last
  size_t columns = 0;          // of its first line of values, row labels included
  size_t widest = 0;           // the cells of that line, empty ones at its end included
  std::optional<size_t> names, units;  // the rows of the heading and of its units
  std::vector<std::string> headings;   // a column each, with the units row's unit
  bool labels = false;                 // column 1 holds row labels
  std::vector<size_t> x_columns;       // the columns of X (after any labels), the first the X of the table
  std::vector<std::string> notes;
};

std::string count_words(size_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The note on lines the table leaves out, `where` they stand.
std::string left_out_note(const char* where, const std::vector<const Row*>& rows) {
  const std::string first = line_words(rows.front()->number) + ", " + quoted(trimmed(rows.front()->text));
  return std::string("the lines ") + where + " hold no values and are left out: " +
         (rows.size() == 1 ? first : count_words(rows.size(), "line") + " from " + first);
}

// Why a text without values is refused; a DOS end-of-file mark before any
// values is said, since what follows it may be the values.
std::string no_values_words(const Text& text) {
  const std::string refusal = "it holds no line of X-Y values";
  if (text.mark_line == 0) return refusal;
  return refusal + " before the DOS end-of-file mark (Ctrl-Z) on " + line_words(text.mark_line);
}

// The rows of the table: from the first line of values (with lines before
// it that start with a number and hold a cell that is none, "400,50.0%")
// to the last line that starts with a number or holds no words, so that
// lines of words after the values ("End of data") stand below it.
std::string find_table(const Text& text, Layout* layout) {
  const std::vector<Row>& rows = text.rows;
  const char separator = text.separator;
  auto line_of_values = [&](const Row& row) { return !row.comment && row.closed && values(row.cells, separator); };
  auto starts_values = [&](const Row& row) { return !row.comment && row.closed && led_by_number(row.cells, separator); };
  auto first = std::find_if(rows.begin(), rows.end(), line_of_values);
  if (first == rows.end()) first = std::find_if(rows.begin(), rows.end(), starts_values);
  if (first == rows.end()) return no_values_words(text);
  while (first != rows.begin() && starts_values(*(first - 1))) --first;
  layout->first = static_cast<size_t>(first - rows.begin());
  auto in_table = [&](const Row& row) {
    if (row.comment) return false;
    const bool words = std::any_of(row.cells.begin(), row.cells.end(), [&](const std::string& cell) {
      return !value_cell(cell, separator);
    });
    return !row.closed || !words || (!row.cells.empty() && number_cell(row.cells[0], separator));
  };
  layout->last = rows.size() - 1;
  while (layout->last > layout->first && !in_table(rows[layout->last])) --layout->last;
  // Empty cells at the end of the first line of values are missing values
  // or a spreadsheet's trailing separators: the heading row, or a line
  // below that fills them, tells.
  layout->columns = std::max<size_t>(filled_cells(first->cells), 2);
  layout->widest = first->cells.size();
  return "";
}

// Whether every filled cell of the row is a unit ("cm-1", "[nm]", "AU"),
// as plotting programs write a units row under the names.
bool units_row(const Row& row, size_t columns) {
  const size_t filled = filled_cells(row.cells);
  if (row.comment || !row.closed || filled == 0 || filled > columns) return false;
  return std::all_of(row.cells.begin(), row.cells.begin() + static_cast<std::ptrdiff_t>(filled),
                     [](const std::string& cell) { return trimmed(cell).empty() || unit_symbol(trimmed(cell)); });
}

// The heading, units and comments rows above the table: the names row
// right above it, or with a units row under it, or with a comments row
// under those; else the last "#" line that names as many columns (numpy's
// header). The lines above these are an instrument's preamble, left out.
std::string find_heading(const Text& text, Layout* layout) {
  const std::vector<Row>& rows = text.rows;
  const size_t first = layout->first, columns = layout->columns;
  std::vector<std::string> cells;
  auto names = [&](size_t i) -> size_t {
    return heading_cells(rows[i].text, text.separator, columns, &cells) ? filled_cells(cells) : 0;
  };
  // As many names as columns, or one fewer where row labels come first unheaded.
  auto fits = [&](size_t i) {
    const size_t count = names(i);
    return count == columns || (columns >= 3 && count + 1 == columns);
  };
  if (first >= 2 && fits(first - 2) && units_row(rows[first - 1], columns)) {
    layout->names = first - 2;
    layout->units = first - 1;
  } else if (first >= 3 && fits(first - 3) && units_row(rows[first - 2], columns) && !rows[first - 1].comment &&
             filled_cells(rows[first - 1].cells) <= columns) {
    layout->names = first - 3;
    layout->units = first - 2;
  } else if (first >= 1) {
    // A row right above the values names some of the columns at least.
    const Row& above = rows[first - 1];
    const bool adjacent = above.number + 1 == rows[first].number;
    const size_t count = names(first - 1);
    if (adjacent && !above.comment && count > layout->widest) {
      return line_words(above.number) + ", the heading row, names " + std::to_string(count) +
             " columns, and the X-Y values below it have " + std::to_string(columns);
    }
    if (adjacent ? count >= 1 && count <= layout->widest : fits(first - 1)) {
      layout->names = first - 1;
      layout->columns = std::max(columns, count);
    }
    for (size_t i = first; !layout->names && i-- > 0;) {
      if (rows[i].comment && fits(i)) layout->names = i;
    }
  }
  std::vector<const Row*> above;
  for (size_t i = 0; i < first; ++i) {
    if (i != layout->names && i != layout->units) above.push_back(&rows[i]);
  }
  if (!above.empty()) layout->notes.push_back(left_out_note("above the table", above));
  return "";
}

// How row labels that start at `first_label` count the rows, in words.
std::string counting_words(long first_label) {
  return first_label == 0 ? "from 0, as pandas' index does" : "from 1, as R's row names do";
}

// A column name that numbers rows.
bool counting_heading(const std::string& heading) {
  const std::string name = lower(trimmed(heading));
  for (const char* word : {"no", "no.", "nr", "nr.", "#", "n", "index", "row", "number", "num"}) {
    if (name == word) return true;
  }
  return false;
}

// The whole number a cell holds ("12"), none where it holds another text.
std::optional<long> whole_number(const std::string& cell) {
  const std::string text = trimmed(cell);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stol(text);
}

// Whether column 1 holds row labels, judged by the whole column and the
// headings: whole numbers before the X, left unheaded (R's row names,
// pandas' index, however filtered or sorted) or headed as a count ("No.").
void judge_labels(const Text& text, Layout* layout, std::vector<std::string>* names) {
  if (!layout->names || layout->columns < 3) return;
  std::vector<std::string> headings = *names;
  if (filled_cells(headings) + 1 == layout->columns) headings.insert(headings.begin(), "");
  headings.resize(layout->columns);
  bool all_quoted = true, x_quoted = false, counts = true;
  std::optional<long> start;
  long expected = 0;
  for (size_t i = layout->first; i <= layout->last; ++i) {
    const Row& row = text.rows[i];
    if (row.comment || filled_cells(row.cells) == 0) continue;
    const std::optional<long> label = whole_number(row.cells[0]);
    if (!label) return;
    if (!start) expected = *(start = label);
    counts = counts && *label == expected++;
    all_quoted = all_quoted && (row.quoted & 1) != 0;
    x_quoted = x_quoted || (row.quoted & 2) != 0;
  }
  const bool unheaded = trimmed(headings[0]).empty();
  const bool x_named = names_x_quantity(headings[1]);
  const bool from_0_or_1 = unheaded && counts && (*start == 0 || *start == 1);
  const bool row_names = unheaded && all_quoted && !x_quoted;
  const bool counted = (counting_heading(headings[0]) || counts) && !unheaded && !names_x_quantity(headings[0]);
  if (!from_0_or_1 && !row_names && !(unheaded && x_named) && !(counted && x_named)) return;
  layout->labels = true;
  layout->notes.push_back(
      from_0_or_1 ? "column 1 has no heading and counts the rows " + counting_words(*start) +
                        ", so it is left out, and column 2 holds the X values"
      : unheaded  ? std::string("column 1 has no heading and holds whole numbers before the X values, as the row labels "
                                "of a filtered or sorted table do, so it is left out, and column 2 holds the X values")
                  : "column 1, headed " + quoted(trimmed(headings[0])) +
                        ", numbers the rows, so it is left out, and column 2 holds the X values");
  headings.erase(headings.begin());
  *names = std::move(headings);
}

// A unit as a heading takes it: "[nm]" and "(cm-1)" without their brackets.
std::string unit_words(const std::string& cell) {
  const std::string unit = trimmed(cell);
  const bool bracketed = unit.size() >= 2 && ((unit.front() == '[' && unit.back() == ']') ||
                                              (unit.front() == '(' && unit.back() == ')'));
  return bracketed ? trimmed(unit.substr(1, unit.size() - 2)) : unit;
}

// Each column's heading: its name, and the unit under it ("Wavenumber (cm-1)").
void judge_headings(const Text& text, Layout* layout) {
  if (!layout->names) return;
  std::vector<std::string> names, units;
  heading_cells(text.rows[*layout->names].text, text.separator, layout->columns, &names);
  const bool short_by_one = filled_cells(names) + 1 == layout->columns;
  judge_labels(text, layout, &names);
  const size_t columns = layout->columns - (layout->labels ? 1 : 0);
  names.resize(columns);
  if (layout->units) {
    units = text.rows[*layout->units].cells;
    if (layout->labels && !(short_by_one && filled_cells(units) + 1 == layout->columns)) units.erase(units.begin());
    units.resize(columns);
  }
  layout->headings.clear();
  for (size_t i = 0; i < columns; ++i) {
    const std::string name = trimmed(names[i]), unit = layout->units ? unit_words(units[i]) : "";
    layout->headings.push_back(unit.empty() ? name : name.empty() ? unit : name + " (" + unit + ")");
  }
}

bool same_heading(const std::string& a, const std::string& b) { return !a.empty() && lower(a) == lower(b); }

// The columns of X: the first, and any other whose heading names the
// first's X quantity or repeats its heading and that a spectrum's column
// follows, as spreadsheets write several spectra each beside its X
// ("Wavenumber,Sample A,Wavenumber,Sample B").
void judge_x_columns(Layout* layout) {
  const std::vector<std::string>& headings = layout->headings;
  auto names_x = [&](size_t i) {
    return i < headings.size() && (same_x_quantity(headings[i], headings[0]) || same_heading(headings[i], headings[0]));
  };
  layout->x_columns = {0};
  for (size_t i = 1; i + 1 < headings.size(); ++i) {
    if (names_x(i) && !names_x(i + 1)) layout->x_columns.push_back(i);
  }
}

// The file's column, counted from 1, of a column counted after any labels from 0.
size_t file_column(const Layout& layout, size_t column) { return column + (layout.labels ? 2 : 1); }

// The reading of the table's numbers, surveyed over every cell of it.
std::string survey_numbers(const Text& text, const Layout& layout, Reading* reading) {
  Numbers survey;
  Decimal number;
  for (size_t i = layout.first; i <= layout.last; ++i) {
    const Row& row = text.rows[i];
    if (row.comment) continue;
    for (size_t j = layout.labels ? 1 : 0; j < row.cells.size(); ++j) {
      number = Decimal();
      survey.read(trimmed(row.cells[j]), text.separator, row.number, &number);
    }
  }
  *reading = survey.reading(text.separator);
  return survey.conflict();
}

// ---- the table built ----

std::string build_table(Text* text, const Layout& layout, Reading reading, Table* table) {
  const char separator = text->separator;
  Numbers numbers(reading);
  table->separator = separator;
  table->x_column = file_column(layout, 0);
  size_t columns = layout.columns - (layout.labels ? 1 : 0);
  size_t widest = layout.widest - (layout.labels ? 1 : 0);
  auto is_x = [&](size_t column) {
    return std::find(layout.x_columns.begin(), layout.x_columns.end(), column) != layout.x_columns.end();
  };
  auto add_column = [&](size_t column) {
    const std::string heading = column < layout.headings.size() ? layout.headings[column] : "";
    table->columns.push_back(Column{heading, std::vector<float>(table->x.size(), kMissing), file_column(layout, column)});
  };
  if (!layout.headings.empty()) table->x_heading = layout.headings[0];
  for (size_t column = 1; column < columns; ++column) {
    if (!is_x(column)) add_column(column);
  }
  std::vector<const Row*> within;
  std::string previous_x;
  size_t previous_line = 0;
  for (size_t r = layout.first; r <= layout.last; ++r) {
    Row& row = text->rows[r];
    const std::string at = line_words(row.number);
    if (row.comment) {
      within.push_back(&row);
      continue;
    }
    if (!row.closed) return at + " holds a quoted cell that is not closed, or text after its closing quote";
    // The cells after any label, counted from the label's; the row keeps them whole for a message to quote.
    const size_t label = layout.labels && filled_cells(row.cells) != 0 ? 1 : 0;
    auto cell = [&](size_t column) -> const std::string& { return row.cells[label + column]; };
    const size_t filled = filled_cells(row.cells) - label, cell_count = row.cells.size() - label;
    if (filled == 0) continue;
    // A line below fills cells that the first line of values left empty at its end.
    if (filled > columns && filled <= widest && !layout.names) {
      for (size_t column = columns; column < filled; ++column) add_column(column);
      columns = filled;
    }
    if (filled > columns || cell_count < columns) {
      return at + " has " + count_words(filled > columns ? filled : cell_count, "column") +
             ", and the X-Y values before it have " + std::to_string(columns) + ": " +
             quoted(line_text(row.text, row.cells, separator));
    }
    double x = 0;
    int16_t digit = 0;
    Decimal read;
    // The first number whose thousands are grouped, for the note that says so.
    auto note_grouped = [&](const std::string& written) {
      if (read.grouped_by != nullptr && table->grouped_line == 0) {
        table->grouped_line = row.number;
        table->grouped_cell = trimmed(written);
        table->grouped_by = read.grouped_by;
        table->grouped_as = read.plain;
      }
    };
    if (!x_value(cell(0), separator, row.number, &numbers, &x, &digit, &read)) {
      return at + " holds " + quoted(cell(0)) +
             " as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed";
    }
    note_grouped(cell(0));
    const size_t count = table->x.size();
    if (count >= 1 && x == table->x.back()) {
      return "its X " + quoted(cell(0)) + " is written twice, on " + line_words(previous_line) + " and on " +
             line_words(row.number) + ": each X is written once";
    }
    if (count >= 2 && (x - table->x.back()) * (table->x[1] - table->x[0]) < 0.0) {
      return "its X values are not in order: " + at + "'s X, " + quoted(cell(0)) + ", comes after " +
             line_words(previous_line) + "'s, " + quoted(previous_x);
    }
    size_t y = 0;
    for (size_t column = 1; column < columns; ++column) {
      read = Decimal();
      if (is_x(column)) {
        // A spectrum shorter than the others ends with empty cells, its X's too.
        size_t block_end = column + 1;
        while (block_end < columns && !is_x(block_end)) ++block_end;
        bool ended = true;
        for (size_t each = column; each < block_end && ended; ++each) ended = is_missing(lower(trimmed(cell(each))));
        double other = 0;
        int16_t other_digit = 0;
        if (ended) continue;
        if (!x_value(cell(column), separator, row.number, &numbers, &other, &other_digit, &read) || other != x) {
          return "columns " + std::to_string(table->x_column) + " and " + std::to_string(file_column(layout, column)) +
                 " both hold X values, as a table of several spectra each beside its own X is written, and " + at +
                 " gives them apart, " + quoted(cell(0)) + " and " + quoted(cell(column)) +
                 ": the spectra of a group share one X, so save each spectrum as a file of its own";
        }
        continue;
      }
      float value = 0;
      bool beyond = false;
      if (!y_value(cell(column), separator, row.number, &numbers, &value, &beyond, &read)) {
        return at + " holds " + quoted(cell(column)) + " in column " + std::to_string(file_column(layout, column)) +
               ", which is neither a number nor a missing value";
      }
      if (beyond) {
        return at + " holds " + quoted(cell(column)) + " in column " + std::to_string(file_column(layout, column)) +
               ", beyond what the native file's 32-bit numbers hold (about 3.4e38)";
      }
      note_grouped(cell(column));
      table->columns[y++].y.push_back(value);
    }
    table->x.push_back(x);
    table->x_digit.push_back(digit);
    previous_line = row.number;
    previous_x = cell(0);
    // The table holds the row's values now.
    std::vector<std::string>().swap(row.cells);
  }
  if (table->x.empty()) return no_values_words(*text);
  table->notes = layout.notes;
  for (size_t column = 1; column < columns; ++column) {
    if (is_x(column)) {
      table->notes.push_back("column " + std::to_string(file_column(layout, column)) + " repeats column " +
                             std::to_string(table->x_column) + "'s X values, as a table of several spectra each beside "
                             "its own X is written, so it is left out");
    }
  }
  if (!within.empty()) table->notes.push_back(left_out_note("within the table", within));
  std::vector<const Row*> below;
  for (size_t r = layout.last + 1; r < text->rows.size(); ++r) below.push_back(&text->rows[r]);
  if (!below.empty()) table->notes.push_back(left_out_note("below the table", below));
  if (text->text_after_mark) {
    table->notes.push_back("the text ends at a DOS end-of-file mark (Ctrl-Z) on " + line_words(text->mark_line) +
                           ", and what follows it is left out");
  }
  return "";
}

}  // namespace

// The lines split into cells, the layout judged from them all, then the table built.
std::string read_table(std::FILE* file, Table* table) {
  Text text;
  Layout layout;
  Reading reading = kDecimalSigns;
  std::string refusal = read_rows(file, &text);
  if (refusal.empty()) refusal = find_table(text, &layout);
  if (refusal.empty()) refusal = find_heading(text, &layout);
  if (!refusal.empty()) return refusal;
  judge_headings(text, &layout);
  judge_x_columns(&layout);
  refusal = survey_numbers(text, layout, &reading);
  return refusal.empty() ? build_table(&text, layout, reading, table) : refusal;
}

namespace {

// What the first lines of a file are: X-Y values (after a heading row,
// say, or "#" lines), JCAMP-DX's labelled records ("##TITLE="), or neither.
enum class Beginning { kValues, kLabels, kOther };
Beginning beginning_of(std::FILE* text) {
  Lines lines(text, kLongestTestedLine);
  std::string line;
  bool too_long = false;
  std::optional<char> separator;
  std::vector<std::string> cells;
  for (int content = 0; content < 2 && lines.number() < kTestedLines && lines.next(&line, &too_long) && !too_long;) {
    if (lines.number() == 1) separator = separator_line(&line);
    if (line.find('\0') != std::string::npos) return Beginning::kOther;
    if (line.compare(0, 2, "##") == 0) return Beginning::kLabels;
    if (blank_line(line) || comment_line(line)) continue;
    if (separator ? split(line, *separator, &cells) && values(cells, *separator)
                  : separator_of(line, values, &cells).has_value())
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
