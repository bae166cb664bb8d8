// The text of X-Y pairs read into a table in three steps, one way for the
// whole table: the lines read (LF, CR LF or CR; UTF-8, Windows-1252 or
// UTF-16 by its mark; a separator found in the first line of values, or
// named by a first line "sep=;"; quoted cells), each split into cells as a
// CSV reader keeps a record; the layout judged once from the whole text
// (which lines are the table and which lie around it, the heading, units
// and comments rows, one reading of the numbers, and each column's role:
// row labels, X, X repeated, a spectrum or gnuplot's flags), of which only
// counts and the lines a note quotes are kept; then the text read again,
// every line of the table checked against that layout, its values into
// the table. Each line is read no further than a line of X-Y pairs can be.
// The marks by which the programs that write such text say what a line, a
// column or a cell is are the table of tools/xy_marks.h, each with its
// program; the functions it names apply them.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/codepage.h"
#include "tools/endings.h"
#include "tools/xy/units.h"
#include "tools/xy_marks.h"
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
  // Whether that text goes on the mark's own line, which the mark cut.
  bool line_cut() const { return line_cut_; }

 private:
  enum ByteOrder : uint8_t { kNone, kLittleEndian, kBigEndian };
  static constexpr int kEndOfFileMark = first_mark_text(Tells::kEndOfText)[0];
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
      // Past the mark only blanks and line ends are nothing left out; text
      // before the line's end means the mark cut the line.
      bool line_ended = !mark_within_line_;
      for (size_t looked = 0; looked < longest_ && !text_after_mark_; ++looked) {
        const int after = character();
        if (after == EOF) break;
        line_ended = line_ended || after == '\r' || after == '\n';
        text_after_mark_ = after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != kEndOfFileMark;
        line_cut_ = text_after_mark_ && !line_ended;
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
  bool line_cut_ = false;
};

// ---- text and cells ----

bool blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// A line of empty cells, of separators and quotes alone (",,,", a
// spreadsheet's empty row, or ""), which holds no more than a blank line.
bool empty_cells_line(std::string_view line) { return line.find_first_not_of(",;\t \"") == std::string_view::npos; }

std::string_view trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Whether the text is the word, in any case.
bool is_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// Whether the text is, whole, the text of a mark that tells `tells`.
bool marked(std::string_view text, Tells tells) {
  return std::any_of(std::begin(kMarks), std::end(kMarks), [&](const Mark& mark) {
    return mark.tells == tells && mark.text != nullptr && (mark.any_case ? is_word(text, mark.text) : text == mark.text);
  });
}

// The mark that tells `tells` with whose text the text starts; null where none.
const Mark* starting_mark(std::string_view text, Tells tells) {
  for (const Mark& mark : kMarks) {
    if (mark.tells != tells || mark.text == nullptr) continue;
    const std::string_view start = text.substr(0, std::strlen(mark.text));
    if (mark.any_case ? is_word(start, mark.text) : start == mark.text) return &mark;
  }
  return nullptr;
}

// The length of the line up to the end of its comment mark (numpy's and
// gnuplot's "#", after blanks); 0 where it is no comment.
size_t comment_mark(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return 0;
  const Mark* mark = starting_mark(line.substr(start), Tells::kCommentLine);
  return mark == nullptr ? 0 : start + std::strlen(mark->text);
}

bool comment_line(std::string_view line) { return comment_mark(line) != 0; }

bool is_missing(std::string_view text) { return marked(text, Tells::kMissingValue); }

// +1 or -1 for a text of infinity ("inf", "-Infinity"); 0 for any other.
int infinity_sign(std::string_view text) {
  const bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
  const std::string_view word = text.substr(signed_ ? 1 : 0);
  if (!marked(word, Tells::kInfinity)) return 0;
  return signed_ && text[0] == '-' ? -1 : 1;
}

// A line's cells as a CSV reader keeps a record: one buffer of their
// bytes, unquoted ("a ""b""" is a "b"), and where each ends. No more cells
// are kept than a table has columns, so that a line of a million cells
// never takes a million ends; `count` and `filled` (up to the last cell
// that is not empty) count those not kept too.
struct Cells {
  std::string bytes;
  std::vector<uint32_t> ends;
  uint32_t quoted = 0;  // which of the first 32 were quoted, a bit each
  size_t count = 0;
  size_t filled = 0;
  bool closed = true;  // every quoted cell is closed, with nothing after its quote

  size_t size() const { return ends.size(); }
  std::string_view operator[](size_t i) const {
    const uint32_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(start, ends[i] - start);
  }
  bool was_quoted(size_t i) const { return i < 32 && (quoted >> i & 1) != 0; }
  void clear() {
    bytes.clear();
    ends.clear();
    quoted = 0;
    count = filled = 0;
    closed = true;
  }
};

// Splits the line at the separator (runs of blanks for kBlanks); false
// where a quoted cell is not closed, or text follows its closing quote.
bool split(std::string_view line, char separator, Cells* cells) {
  cells->clear();
  const bool blanks = separator == kBlanks;
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  auto end_cell = [&](size_t start) {
    if (cells->bytes.size() != start) cells->filled = cells->count + 1;
    if (cells->count++ < kMostColumns) {
      cells->ends.push_back(static_cast<uint32_t>(cells->bytes.size()));
    } else {
      cells->bytes.resize(start);
    }
  };
  size_t at = 0;
  for (;;) {
    while (at < line.size() && blank(line[at])) ++at;
    if (blanks && at == line.size()) return true;
    const size_t start = cells->bytes.size();
    if (at < line.size() && line[at] == '"') {
      if (cells->count < 32) cells->quoted |= uint32_t{1} << cells->count;
      for (++at;; ++at) {
        if (at == line.size()) {
          end_cell(start);
          return cells->closed = false;
        }
        if (line[at] == '"' && (at + 1 == line.size() || line[at + 1] != '"')) break;
        if (line[at] == '"') ++at;
        cells->bytes += line[at];
      }
      const size_t closed = ++at;
      while (at < line.size() && blank(line[at])) ++at;
      if (at < line.size() && (blanks ? at == closed : line[at] != separator)) {
        end_cell(start);
        return cells->closed = false;
      }
    } else {
      size_t end = at;
      while (end < line.size() && line[end] != separator && !(blanks && blank(line[end]))) ++end;
      size_t last = end;
      while (last > at && blank(line[last - 1])) --last;
      cells->bytes.append(line.substr(at, last - at));
      at = end;
    }
    end_cell(start);
    if (at == line.size()) return true;
    if (!blanks) ++at;
  }
}

// ---- numbers ----

// A decimal number in the plain form from_chars reads ("-1.5e3"); the
// power of ten of its last digit and of its first significant one; and
// what grouped its thousands, where something did. One is reused for
// every cell, so that its texts keep their room.
struct Decimal {
  std::string plain;
  std::string ungrouped;
  int last_digit = 0;
  int first_digit = 0;
  bool zero = true;
  const char* grouped_by = nullptr;  // "commas", "points" or "blanks"
};

// A number whose decimal sign is `mark` (or which has none); false where
// the text is no such number.
bool decimal(std::string_view text, char mark, Decimal* number) {
  number->plain.clear();
  number->zero = true;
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
  if (at < text.size() && text[at] == mark) {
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

// How a file's numbers are read, one decimal sign for the file: a point
// marks decimals ("0.5"), or a comma does ("0,5"), or commas group
// thousands and a point marks decimals ("1,000.5", as English spreadsheets
// write them), or points group thousands and a comma marks decimals
// ("1.000,5", as German ones do). Blanks group thousands in any ("1 000,5",
// as French ones write them).
enum Reading : uint8_t { kPointMarks, kCommaMarks, kCommasGroup, kPointsGroup, kReadings };
// A set of readings, a bit each.
using Readings = uint8_t;
constexpr Readings kAnyReading = (1 << kReadings) - 1;
constexpr Readings kPointDecimals = 1 << kPointMarks | 1 << kCommasGroup;

char decimal_sign(Reading reading) { return reading == kPointMarks || reading == kCommasGroup ? '.' : ','; }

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
// same mark; then the reading's decimal sign, and an exponent.
bool number_as(std::string_view text, Reading reading, char separator, Decimal* number) {
  const char group = reading == kCommasGroup ? ',' : reading == kPointsGroup ? '.' : '\0';
  std::string& plain = number->ungrouped;
  plain.clear();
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
  plain += text.substr(at);
  if (!decimal(plain, decimal_sign(reading), number)) return false;
  number->grouped_by = mark.empty() ? nullptr : mark == "," ? "commas" : mark == "." ? "points" : "blanks";
  return true;
}

// The readings under which the text of a cell between `separator`s is a
// number. Most cells hold digits and a point at most, whose readings one
// look tells.
Readings readings_of(std::string_view text, char separator, Decimal* number) {
  size_t points = 0, point_at = 0;
  bool plain = !text.empty();
  for (size_t i = 0; i < text.size() && plain; ++i) {
    const char c = text[i];
    if (c == '.') {
      ++points;
      point_at = i;
    }
    plain = c != ',' && c != ' ' && (static_cast<unsigned char>(c) < 0x80);
  }
  if (plain && points <= 1) {
    if (!decimal(text, '.', number)) return 0;
    if (points == 0) return kAnyReading;
    size_t digits = 0;
    while (point_at + 1 + digits < text.size() && text[point_at + 1 + digits] >= '0' && text[point_at + 1 + digits] <= '9')
      ++digits;
    Decimal grouped;
    return digits == 3 && number_as(text, kPointsGroup, separator, &grouped) ? kPointDecimals | 1 << kPointsGroup
                                                                               : kPointDecimals;
  }
  Readings readings = 0;
  for (int reading = 0; reading < kReadings; ++reading) {
    if (number_as(text, static_cast<Reading>(reading), separator, number)) readings |= static_cast<Readings>(1 << reading);
  }
  return readings;
}

// Text in UTF-8 as a note quotes it: a text that is no UTF-8 was read as
// Windows-1252, and is quoted so.
std::string in_utf8(std::string_view text) {
  return valid_utf8(text) ? std::string(text) : platform::utf8_from_ansi(text);
}

// A cell or line as a message quotes it: its first characters, never a
// character cut in two.
std::string quoted(std::string_view cell) {
  cell = trimmed(cell);
  if (cell.size() <= kQuoted) return "\"" + in_utf8(cell) + "\"";
  size_t cut = kQuoted;
  while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + in_utf8(cell.substr(0, cut)) + "...\"";
}

std::string line_words(size_t number) { return "line " + std::to_string(number); }

std::string count_words(size_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The readings a file's numbers allow, narrowed by each number surveyed
// to those it reads under ("0,5" rules out a point that marks decimals,
// "1,000.5" a comma that does); the file is then read under the one left,
// or, where several are, as spreadsheets write numbers between such
// separators.
class Survey {
 public:
  void narrow(Readings readings, std::string_view text, size_t line) {
    if (readings == 0 || readings == kAnyReading) return;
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
    if (!seen) seen_.push_back({readings, line, std::string(text)});
  }

  // Why the file's numbers allow no one reading; empty where they do.
  const std::string& conflict() const { return conflict_; }

  // The reading of the file surveyed: between cells separated by commas,
  // a comma before three digits groups thousands, as spreadsheets write
  // it; between others it marks decimals.
  Reading reading(char separator) const {
    const Reading by_commas[] = {kCommasGroup, kPointMarks, kCommaMarks, kPointsGroup};
    const Reading by_others[] = {kPointMarks, kCommaMarks, kCommasGroup, kPointsGroup};
    for (Reading reading : separator == ',' ? by_commas : by_others) {
      if ((readings_ & (1 << reading)) != 0) return reading;
    }
    return kPointMarks;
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
    return (readings & (1 << kPointMarks)) != 0 ? "point marks decimals" : "comma marks decimals";
  }

  Readings readings_ = kAnyReading;
  // The first number of each set of readings.
  std::vector<Seen> seen_;
  std::string conflict_;
};

// ---- what a cell and a line hold ----

// Whether the cell is gnuplot's flag of a point, defined or not.
bool gnuplot_flag(std::string_view cell) {
  return marked(cell, Tells::kDefinedPoint) || marked(cell, Tells::kUndefinedPoint);
}

enum class Held : uint8_t { kNumber, kMissing, kInfinite, kWords };

// What a cell holds, its readings where it is a number (surveyed into `survey` where given).
Held held(std::string_view cell, char separator, Decimal* number, Readings* readings) {
  const std::string_view text = trimmed(cell);
  *readings = 0;
  if (text.empty()) return Held::kMissing;
  const char c = text[0];
  if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ',') {
    *readings = readings_of(text, separator, number);
    if (*readings != 0) return Held::kNumber;
  }
  if (is_missing(text)) return Held::kMissing;
  return infinity_sign(text) != 0 ? Held::kInfinite : Held::kWords;
}

bool number_cell(std::string_view cell, char separator) {
  Decimal number;
  Readings readings = 0;
  return held(cell, separator, &number, &readings) == Held::kNumber;
}

// What a line is to the table.
enum class Kind : uint8_t {
  kValues,       // an X and Y values or missing ones (gnuplot's flag last)
  kLedByNumber,  // a number, then cells one of which is no value ("400,50.0%")
  kLabelled,     // a label, then an X and values ("S1,400,0.1")
  kOpen,         // a number, then a quoted cell not closed on the line
  kShort,        // values or missing ones, too few for a line of values ("4", ",3")
  kEmpty,        // cells, every one empty
  kWords,
};

Kind kind_of(const Cells& cells, char separator, Decimal* number) {
  if (cells.size() == 0 || (cells.filled == 0 && cells.closed)) return Kind::kEmpty;
  Readings readings = 0;
  const Held first = held(cells[0], separator, number, &readings);
  const bool led = first == Held::kNumber;
  if (!cells.closed) return led ? Kind::kOpen : Kind::kWords;
  const size_t last = std::min(cells.filled, cells.size()) - 1;
  bool all_values = true;
  for (size_t i = 1; i <= last && all_values; ++i) {
    all_values = held(cells[i], separator, number, &readings) != Held::kWords ||
                 (i == last && i >= 2 && gnuplot_flag(trimmed(cells[i])));
  }
  if (led && cells.size() >= 2 && all_values) return Kind::kValues;
  if (led && cells.filled >= 2) return Kind::kLedByNumber;
  if (all_values && first == Held::kWords && cells.filled >= 3 &&
      held(cells[1], separator, number, &readings) == Held::kNumber)
    return Kind::kLabelled;
  return all_values && first != Held::kWords ? Kind::kShort : Kind::kWords;
}

// The separator with which the line's cells are of the kind, the first of
// the candidates that gives it; none where none does.
std::optional<char> separator_of(std::string_view line, Kind kind, Cells* cells, Decimal* number) {
  for (const char candidate : kCandidates) {
    if (candidate != kBlanks && line.find(candidate) == std::string_view::npos) continue;
    split(line, candidate, cells);
    if (kind_of(*cells, candidate, number) == kind) return candidate;
  }
  return std::nullopt;
}

// A first line "sep=;", which names the separator and is no line of the table.
std::optional<char> separator_line(std::string* line) {
  const Mark* mark = starting_mark(*line, Tells::kSeparatorLine);
  if (mark == nullptr || line->size() != std::strlen(mark->text) + 1) return std::nullopt;
  const char separator = line->back();
  line->clear();
  return separator;
}

// ---- heading rows ----

// A heading row of single blanks, each heading ending at a unit in
// brackets ("Wavenumber (cm-1) %T", as numpy's savetxt writes it); the
// words after the last unit each a heading, or one where that makes more
// than `columns`.
std::vector<std::string> headings_by_units(std::string_view line, size_t columns) {
  Cells words, rest;
  split(line, kBlanks, &words);
  std::vector<std::string> headings;
  std::string heading;
  for (size_t i = 0; i < words.size(); ++i) {
    heading += (heading.empty() ? "" : " ") + std::string(words[i]);
    // A quoted empty cell ("") is a word too.
    if (!words[i].empty() && (words[i].back() == ')' || words[i].back() == ']')) {
      headings.push_back(heading);
      heading.clear();
    }
  }
  if (heading.empty()) return headings;
  split(heading, kBlanks, &rest);
  if (headings.size() + rest.size() == columns || headings.size() + rest.size() + 1 == columns) {
    for (size_t i = 0; i < rest.size(); ++i) headings.emplace_back(rest[i]);
  } else {
    headings.push_back(heading);
  }
  return headings;
}

// Whether `count` names fit a table of `columns`: one a column, or one
// fewer where row labels come first unheaded.
bool names_fit(size_t count, size_t columns) { return count == columns || (columns >= 3 && count + 1 == columns); }

// The heading row's names for `columns` columns: split as the values are,
// or, between values separated by blanks where its names are not all
// quoted, at tabs and runs of two blanks ("Raman shift  Intensity"), or
// after units in brackets; a numpy comment's "#" dropped.
std::vector<std::string> heading_cells(std::string_view line, char separator, size_t columns) {
  line.remove_prefix(comment_mark(line));
  Cells cells;
  std::vector<std::string> names;
  if (!split(line, separator, &cells) || cells.filled > kMostColumns) return names;
  // R's write.table quotes every name, and names one column fewer where row names come first.
  const size_t filled = cells.filled;
  const bool all_quoted = filled > 0 && filled < 32 && cells.quoted == (uint32_t{1} << filled) - 1;
  if (separator != kBlanks || names_fit(filled, columns) || all_quoted) {
    for (size_t i = 0; i < filled; ++i) names.emplace_back(trimmed(cells[i]));
    return names;
  }
  if (std::vector<std::string> by_units = headings_by_units(line, columns); names_fit(by_units.size(), columns))
    return by_units;
  std::string cell;
  for (size_t at = 0; at <= line.size(); ++at) {
    const bool ends = at == line.size() || line[at] == '\t' || (line[at] == ' ' && at + 1 < line.size() && line[at + 1] == ' ');
    if (!ends) {
      cell += line[at];
    } else if (!trimmed(cell).empty()) {
      names.emplace_back(trimmed(cell));
      cell.clear();
    }
  }
  return names;
}

// Whether the names are a heading row's: none of them a number, nor the
// first, where a preamble's key stands, of a "key=value" or "key: value"
// shape ("Laser: 785 nm"); a detector's settings in a later name are its
// channel's ("DAD1 A, Sig=254,4 (mAU)").
bool names_columns(const std::vector<std::string>& names, char separator) {
  if (names.empty()) return false;
  for (const std::string& name : names) {
    if (number_cell(name, separator)) return false;
  }
  const std::string& first = names.front();
  const size_t colon = first.find(':');
  return first.find('=') == std::string::npos &&
         (colon == std::string::npos || (colon + 1 < first.size() && first[colon + 1] != ' ' && first[colon + 1] != '\t'));
}

// Whether every filled cell of the row is a unit ("cm-1", "[nm]", "AU") or
// a Y quantity ("Absorbance", as pandas' second heading row names it), as
// plotting programs write a units row under the names.
bool units_cells(const Cells& cells, size_t columns) {
  if (!cells.closed || cells.filled == 0 || cells.filled > columns) return false;
  for (size_t i = 0; i < cells.filled; ++i) {
    const std::string cell(trimmed(cells[i]));
    if (!cell.empty() && !unit_symbol(cell) && !names_y_unit(cell)) return false;
  }
  return true;
}

// ---- step 2: the layout, judged from the whole text ----

// What a column is to the table.
enum class Role : uint8_t { kLabel, kX, kRepeatedX, kY, kFlags };

// Lines left out where they stand: their count, and the first, which a note quotes.
struct LeftOut {
  size_t count = 0;
  size_t first = 0;
  std::string text;

  void add(size_t number, std::string_view line) {
    if (count++ != 0) return;
    first = number;
    text = std::string(trimmed(line).substr(0, 4 * kQuoted));
  }
  void add(const LeftOut& other) {
    if (other.count == 0) return;
    if (count == 0) *this = other;
    else count += other.count;
  }
};

// The note on lines the table leaves out, `where` they stand.
std::string left_out_note(const char* where, const LeftOut& lines) {
  const std::string first = line_words(lines.first) + ", " + quoted(lines.text);
  return std::string("the lines ") + where + " hold no values and are left out: " +
         (lines.count == 1 ? first : count_words(lines.count, "line") + " from " + first);
}

// Which lines are the table and what each of its columns is, decided once
// for the whole text; every line of it is then read against it.
struct Layout {
  char separator = ',';
  Reading reading = kPointMarks;
  size_t first = 0, last = 0;         // the lines of the table
  size_t rows = 0;                    // its lines of values
  std::vector<Role> roles;            // each column's, labels and flags included
  std::vector<std::string> headings;  // each column's, with the units row's unit
  bool headed = false;
  std::vector<std::string> notes;     // on the lines above it and the columns left out
  LeftOut within, below;
  size_t mark_line = 0;               // of a DOS end-of-file mark that ended the text, and text after it
  bool text_after_mark = false;

  size_t width() const { return roles.size(); }
  size_t x_column() const { return static_cast<size_t>(std::find(roles.begin(), roles.end(), Role::kX) - roles.begin()); }
};

// What a column that may hold row labels holds, over the table's rows.
struct LabelColumn {
  bool whole = true;        // every row a whole number
  bool filled = true;       // every row a cell
  bool quoted = true;       // every row's cell quoted
  bool counts = true;       // counting by one from the first
  bool numbers = true;      // every row a number of any kind
  bool texts_differ = true; // no two rows in a row alike
  bool next_quoted = false; // the next column quoted on any row
  bool steps_evenly = true; // every row a whole number one step on from the row before
  std::optional<long> first, step;
  long expected = 0, last = 0;
  std::vector<uint32_t> whole_numbers;
  std::string previous;

  void take(const Cells& cells, size_t column, char separator, Decimal* number) {
    next_quoted = next_quoted || cells.was_quoted(column + 1);
    quoted = quoted && cells.was_quoted(column);
    const std::string_view cell = column < cells.size() ? trimmed(cells[column]) : std::string_view();
    filled = filled && !cell.empty();
    texts_differ = texts_differ && cell != previous;
    previous.assign(cell);
    Readings readings = 0;
    numbers = numbers && held(cell, separator, number, &readings) == Held::kNumber;
    whole = whole && !cell.empty() && cell.size() <= 9 && cell.find_first_not_of("0123456789") == std::string_view::npos;
    if (!whole) return;
    long label = 0;
    std::from_chars(cell.data(), cell.data() + cell.size(), label);
    if (!first) expected = last = *(first = label);
    counts = counts && label == expected++;
    if (label != *first && !step) step = label - last;
    steps_evenly = steps_evenly && (label == *first || label - last == *step);
    last = label;
    whole_numbers.push_back(static_cast<uint32_t>(label));
  }
  bool distinct() {
    if (!whole) return texts_differ;
    std::sort(whole_numbers.begin(), whole_numbers.end());
    return std::adjacent_find(whole_numbers.begin(), whole_numbers.end()) == whole_numbers.end();
  }
};

// A column name that numbers rows ("No.", pandas' reset_index() heads its old index "index").
bool counting_heading(const std::string& heading) { return marked(trimmed(heading), Tells::kRowCountHeading); }

// Whether a heading names the X: an X quantity, or "x" as programs head it.
bool heads_x(const std::string& heading) { return names_x_quantity(heading) || marked(heading, Tells::kXHeading); }

// The reading of the text, line by line: the lines above the table kept
// until its first line of values shows where it starts, then the table's
// lines surveyed (their count, the numbers' readings, what the columns
// that may be labels hold) and the lines around it counted.
class Plan {
 public:
  // Takes a line that is not blank; empty where it is read, else why not.
  std::string take(size_t number, std::string_view line) {
    if (started_) return take_table_line(number, line);
    if (kept_text_.size() > std::numeric_limits<uint32_t>::max() - line.size()) throw std::bad_alloc();
    kept_text_.append(line);
    kept_.push_back({number, static_cast<uint32_t>(kept_text_.size()), comment_line(line)});
    if (kept_.back().comment) return "";
    const bool values = separator_ ? (split(line, *separator_, &cells_), kind_of(cells_, *separator_, &number_) == Kind::kValues)
                                   : (separator_ = separator_of(line, Kind::kValues, &cells_, &number_)).has_value();
    return values ? start_table(kept_.size() - 1) : "";
  }

  // The layout of the text read; empty where there is one, else why not.
  std::string finish(const Lines& lines, Layout* layout) {
    layout->mark_line = lines.mark_line();
    layout->text_after_mark = lines.text_after_mark();
    if (!started_) {
      // No line is one of values: the table starts at the first line led by a number, or by a label.
      for (size_t i = 0; !started_ && i < kept_.size(); ++i) {
        if (kept_[i].comment) continue;
        if (!separator_) {
          for (Kind kind : {Kind::kLedByNumber, Kind::kOpen, Kind::kLabelled}) {
            if (!separator_) separator_ = separator_of(kept_line(i), kind, &cells_, &number_);
          }
          if (!separator_) continue;
        }
        split(kept_line(i), *separator_, &cells_);
        const Kind kind = kind_of(cells_, *separator_, &number_);
        if (kind == Kind::kLedByNumber || kind == Kind::kOpen || kind == Kind::kLabelled) {
          if (std::string refusal = start_table(i); !refusal.empty()) return refusal;
        }
      }
      if (!started_) return no_values_words(lines.mark_line());
    }
    if (lines.line_cut()) {
      return line_words(lines.mark_line()) + " is cut by a DOS end-of-file mark (Ctrl-Z), after which the text is not "
             "read: " + quoted(last_text_);
    }
    layout->separator = *separator_;
    layout->first = first_line_;
    layout->last = last_line_;
    layout->rows = rows_;
    layout->within = within_;
    layout->below = tail_;
    if (!survey_.conflict().empty()) return survey_.conflict();
    layout->reading = survey_.reading(*separator_);
    return judge_columns(layout);
  }

  void keep_last(std::string_view line) { last_text_.assign(line.substr(0, 4 * kQuoted)); }
  void name_separator(char separator) { separator_ = separator; }

 private:
  struct Kept {
    size_t number;
    uint32_t end;
    bool comment;
  };
  // A row above the table that heads it.
  struct HeadingRow {
    size_t number = 0;
    std::string text;
  };

  std::string_view kept_line(size_t i) const {
    const uint32_t start = i == 0 ? 0 : kept_[i - 1].end;
    return std::string_view(kept_text_).substr(start, kept_[i].end - start);
  }

  std::string wide_words(size_t number, size_t filled) const {
    return line_words(number) + " holds " + std::to_string(filled) + " columns, and a group holds at most " +
           std::to_string(kMostColumns - 1) + " spectra beside its X column";
  }

  static std::string no_values_words(size_t mark_line) {
    const std::string refusal = "it holds no line of X-Y values";
    if (mark_line == 0) return refusal;
    return refusal + " before the DOS end-of-file mark (Ctrl-Z) on " + line_words(mark_line);
  }

  // The table starts at the kept line `values` (or the lines led by a
  // number, or by a label, above it): the heading rows are found above it,
  // the other lines there left out, and the kept lines from it on surveyed.
  std::string start_table(size_t values) {
    const char separator = *separator_;
    std::vector<Kind> kinds(kept_.size(), Kind::kWords);
    std::vector<size_t> filled(kept_.size(), 0);
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i].comment) continue;
      split(kept_line(i), separator, &cells_);
      if (cells_.filled > kMostColumns) return wide_words(kept_[i].number, cells_.filled);
      kinds[i] = kind_of(cells_, separator, &number_);
      filled[i] = cells_.filled;
    }
    split(kept_line(values), separator, &cells_);
    columns_ = std::max<size_t>(cells_.filled, 2);
    widest_ = cells_.size();
    if (cells_.filled >= 3 && gnuplot_flag(trimmed(cells_[cells_.filled - 1]))) flags_ = cells_.filled - 1;
    size_t first = values;
    auto in_table = [&](size_t i) {
      return !kept_[i].comment && (kinds[i] == Kind::kLedByNumber || kinds[i] == Kind::kOpen ||
                                   (kinds[i] == Kind::kLabelled && filled[i] == cells_.filled));
    };
    // A quoted cell that runs over lines is the table's too, to be refused at its line.
    for (;;) {
      if (first > 0 && in_table(first - 1)) {
        --first;
      } else if (first > 1 && kinds[first - 2] == Kind::kOpen && !kept_[first - 1].comment) {
        first -= 2;
      } else {
        break;
      }
    }
    if (std::string refusal = find_heading(first, values); !refusal.empty()) return refusal;
    started_ = true;
    first_line_ = kept_[first].number;
    for (size_t i = first; i < kept_.size(); ++i) {
      if (std::string refusal = take_table_line(kept_[i].number, kept_line(i)); !refusal.empty()) return refusal;
    }
    std::string().swap(kept_text_);
    std::vector<Kept>().swap(kept_);
    return "";
  }

  // The heading, units and comments rows above the table's first line,
  // kept line `first`: the names row right above it, or with a units row
  // under it, or with a comments row (or pandas' row of the index's name)
  // under those; else the last "#" line that names the columns (numpy's
  // header). The lines above these are a preamble, left out.
  std::string find_heading(size_t first, size_t values) {
    const char separator = *separator_;
    const size_t columns = columns_;
    auto names_of = [&](size_t i) { return heading_cells(kept_line(i), separator, columns); };
    auto fits = [&](size_t i) {
      const std::vector<std::string> names = names_of(i);
      return names_columns(names, separator) &&
             ((names.size() >= columns && names.size() <= widest_) || names_fit(names.size(), columns));
    };
    auto units = [&](size_t i) {
      if (kept_[i].comment) return false;
      split(kept_line(i), separator, &cells_);
      return units_cells(cells_, columns);
    };
    auto only_first_cell = [&](size_t i) {
      if (kept_[i].comment) return false;
      split(kept_line(i), separator, &cells_);
      return cells_.closed && cells_.filled == 1 && !number_cell(cells_[0], separator);
    };
    std::optional<size_t> names, unit_row, index_names;
    if (first >= 2 && fits(first - 2) && units(first - 1)) {
      names = first - 2;
      unit_row = first - 1;
    } else if (first >= 3 && fits(first - 3) && units(first - 2) && !kept_[first - 1].comment) {
      split(kept_line(first - 1), separator, &cells_);
      if (cells_.filled <= columns) {
        names = first - 3;
        unit_row = first - 2;
      }
    }
    // pandas writes the index's name on a row of its own under its heading rows, whose first cells are empty.
    if (first >= 2 && only_first_cell(first - 1) && !unit_row) {
      const size_t above = first - 2;
      if (above >= 1 && fits(above - 1) && units(above) && names_of(above - 1).front().empty()) {
        names = above - 1;
        unit_row = above;
        index_names = first - 1;
      } else if (fits(above) && names_of(above).front().empty()) {
        names = above;
        index_names = first - 1;
      }
    } else if (unit_row && *unit_row + 2 == first && only_first_cell(first - 1) && names_of(*names).front().empty()) {
      index_names = first - 1;
    }
    if (!names && first >= 1) {
      // A row right above the values names the columns.
      const size_t above = first - 1;
      const bool adjacent = kept_[above].number + 1 == kept_[first].number;
      const std::vector<std::string> named = names_of(above);
      if (adjacent && !kept_[above].comment && names_columns(named, separator) && named.size() > widest_) {
        return line_words(kept_[above].number) + ", the heading row, names " + std::to_string(named.size()) +
               " columns, and the X-Y values below it have " + std::to_string(columns);
      }
      if (fits(above)) names = above;
      for (size_t i = first; !names && i-- > 0;) {
        if (kept_[i].comment && fits(i)) names = i;
      }
    }
    if (names) {
      names_row_ = {kept_[*names].number, std::string(kept_line(*names))};
      names_adjacent_ = !kept_[*names].comment && kept_[*names].number + 1 == kept_[first].number;
    }
    if (unit_row) units_row_ = {kept_[*unit_row].number, std::string(kept_line(*unit_row))};
    if (index_names) {
      split(kept_line(*index_names), separator, &cells_);
      index_name_ = trimmed(cells_[0]);
    }
    for (size_t i = 0; i < first; ++i) {
      if (i != names && i != unit_row && i != index_names) above_.add(kept_[i].number, kept_line(i));
    }
    (void)values;
    return "";
  }

  // A line of the text from the table's first on: in the table where it
  // holds values, starts with a number, or holds no words (a quote not
  // closed too), or reads as values with another separator; lines of words
  // and "#" lines after its last line of values are below it.
  std::string take_table_line(size_t number, std::string_view line) {
    if (comment_line(line)) {
      tail_.add(number, line);
      tail_comments_.add(number, line);
      return "";
    }
    const char separator = *separator_;
    split(line, separator, &cells_);
    if (cells_.filled > kMostColumns) return wide_words(number, cells_.filled);
    const Kind kind = kind_of(cells_, separator, &number_);
    bool in_table = kind != Kind::kWords || !cells_.closed;
    for (const char other : kCandidates) {
      if (in_table || other == separator || (other != kBlanks && line.find(other) == std::string_view::npos)) continue;
      Cells others;
      split(line, other, &others);
      in_table = kind_of(others, other, &number_) == Kind::kValues;
      if (in_table) split(line, separator, &cells_);
    }
    if (!in_table) {
      tail_.add(number, line);
      return "";
    }
    within_.add(tail_comments_);
    tail_ = tail_comments_ = LeftOut();
    last_line_ = number;
    if (kind == Kind::kValues || kind == Kind::kLedByNumber || kind == Kind::kLabelled) survey_row(number);
    return "";
  }

  // What the table's row tells of the file's numbers and of its columns.
  void survey_row(size_t number) {
    const char separator = *separator_;
    ++rows_;
    if (cells_.filled > columns_ && cells_.filled <= widest_) widened_ = std::max(widened_, cells_.filled);
    for (size_t i = 0; i < std::min(cells_.filled, cells_.size()); ++i) {
      Readings readings = 0;
      if (held(cells_[i], separator, &number_, &readings) == Held::kNumber) survey_.narrow(readings, trimmed(cells_[i]), number);
    }
    for (size_t i = 0; i < 2; ++i) labels_[i].take(cells_, i, separator, &number_);
  }

  // Whether column `k` holds row labels, by the marks their writers give
  // them, judged by the whole column and the `headings` (none where the
  // table has none; `one_short` where the names row names a column fewer
  // than the table has, right above its values); the note that says so,
  // where it does.
  std::optional<std::string> label_note(size_t k, const std::vector<std::string>* headings, bool one_short, size_t width,
                                        size_t x) {
    LabelColumn& column = labels_[k];
    // Labels are judged by the rows surveyed; a table of lines whose quote
    // is left open has none, and no first label to count from.
    if (width < k + 3 || rows_ == 0 || !column.filled || !column.distinct()) return std::nullopt;
    const std::string at = ", so it is left out, and column " + std::to_string(x + 1) + " holds the X values";
    const std::string name = "column " + std::to_string(k + 1);
    if (headings == nullptr) {
      // R's write.table quotes its row names where the numbers are not, and heads none of the columns where told to.
      if (column.whole && column.quoted && !column.next_quoted)
        return name + " holds whole numbers quoted where the X values are not, as R's row names are written" + at;
      return std::nullopt;
    }
    const std::string& heading = (*headings)[k];
    const bool unheaded = heading.empty();
    const bool x_named = heads_x((*headings)[k + 1]);
    if (unheaded && column.whole && column.counts && (*column.first == 0 || *column.first == 1)) {
      return name + " has no heading and counts the rows " +
             (*column.first == 0 ? "from 0, as pandas' index does" : "from 1, as R's row names do") + at;
    }
    // pandas' read_csv and R's read.table take the first column under a
    // heading one name short as the rows' names, whatever they count; whole
    // numbers stepping evenly may as well be an unheaded X, and are not.
    if (unheaded && k == 0 && one_short && column.whole && !column.steps_evenly) {
      return name + " has no heading, as the heading row names one column fewer than the values hold, and holds whole "
             "numbers, as pandas' to_string and R's write.table write row labels" + at;
    }
    if (unheaded && column.whole && (x_named || (column.quoted && !column.next_quoted))) {
      return name + " has no heading and holds whole numbers before the X values, as the row labels of a filtered or "
             "sorted table do" + at;
    }
    if (!unheaded && !heads_x(heading) && x_named &&
        ((column.whole && (counting_heading(heading) || column.counts)) || !column.numbers)) {
      return name + ", headed " + quoted(heading) + (column.numbers ? ", numbers the rows" : ", labels the rows") + at;
    }
    return std::nullopt;
  }

  // The heading row's names for a table of `width` columns, each with the
  // unit under it; empty where the names row names `width - 1` columns.
  std::vector<std::string> headings_of(size_t width) const {
    const char separator = *separator_;
    std::vector<std::string> names = heading_cells(names_row_.text, separator, width);
    const bool short_by_one = names.size() + 1 == width;
    if (short_by_one) names.insert(names.begin(), "");
    names.resize(width);
    if (!index_name_.empty() && names[0].empty()) names[0] = index_name_;
    std::vector<std::string> units(width);
    if (!units_row_.text.empty()) {
      Cells cells;
      split(units_row_.text, separator, &cells);
      const size_t shift = short_by_one && cells.filled + 1 == width ? 1 : 0;
      for (size_t i = 0; i + shift < width && i < cells.size(); ++i) units[i + shift] = std::string(trimmed(cells[i]));
    }
    std::vector<std::string> headings;
    for (size_t i = 0; i < width; ++i) {
      std::string unit = units[i];
      if (unit.size() >= 2 && ((unit.front() == '[' && unit.back() == ']') || (unit.front() == '(' && unit.back() == ')')))
        unit = std::string(trimmed(std::string_view(unit).substr(1, unit.size() - 2)));
      const std::string& name = names[i];
      headings.push_back(unit.empty() ? name : name.empty() ? unit : name + " (" + unit + ")");
    }
    return headings;
  }

  // Each column's role: row labels, X, X repeated, a spectrum, or gnuplot's flags.
  std::string judge_columns(Layout* layout) {
    size_t width = columns_;
    if (names_row_.number == 0) width = std::max(width, widened_);
    // A heading row may name cells that the first line of values leaves empty at its end.
    if (names_row_.number != 0) width = std::max(width, heading_cells(names_row_.text, *separator_, width).size());
    std::vector<std::string> headings;
    const std::vector<std::string>* heads = nullptr;
    if (names_row_.number != 0) {
      headings = headings_of(width);
      heads = &headings;
    }
    const bool one_short = names_row_.number != 0 && heading_cells(names_row_.text, *separator_, width).size() + 1 == width;
    const bool short_above_values = one_short && names_adjacent_;
    std::vector<std::string> label_notes;
    size_t labels = 0;
    for (; labels < 2; ++labels) {
      std::optional<std::string> note = label_note(labels, heads, short_above_values, width, labels + 1);
      if (!note) break;
      label_notes.push_back(*note);
    }
    if (labels == 2) {
      // Both notes name the X column after the two.
      label_notes = {*label_note(0, heads, short_above_values, width, 2), *label_note(1, heads, short_above_values, width, 2)};
    }
    if (one_short && labels == 0) {
      if (names_adjacent_) {
        return line_words(names_row_.number) + ", the heading row, names " + std::to_string(width - 1) +
               " columns, and the X-Y values below it have " + std::to_string(width);
      }
      // A line one name short over a table without labels names none of its columns.
      LeftOut heading;
      heading.add(names_row_.number, names_row_.text);
      if (above_.count == 0 || heading.first < above_.first) std::swap(heading, above_);
      above_.add(heading);
      names_row_ = HeadingRow();
      headings.clear();
      heads = nullptr;
    }
    if (above_.count != 0) {
      std::string note = left_out_note("above the table", above_);
      if (names_row_.number != 0)
        note += "; " + line_words(names_row_.number) + ", " + quoted(names_row_.text) + ", heads the table";
      layout->notes.push_back(note);
    }
    layout->notes.insert(layout->notes.end(), label_notes.begin(), label_notes.end());
    layout->roles.assign(width, Role::kY);
    for (size_t i = 0; i < labels; ++i) layout->roles[i] = Role::kLabel;
    layout->roles[labels] = Role::kX;
    if (flags_ && *flags_ + 1 == width && *flags_ > labels + 1) {
      layout->roles[*flags_] = Role::kFlags;
      layout->notes.push_back("column " + std::to_string(*flags_ + 1) + " flags each point \"i\", \"o\" or \"u\", as "
                              "gnuplot's set table writes it, so it is left out, and the points flagged \"u\", "
                              "undefined, are kept missing");
    }
    layout->headed = heads != nullptr;
    if (heads != nullptr) {
      // The columns of X: the first, and any other whose heading names the
      // first's X quantity or repeats its heading and that a spectrum's
      // column follows, as spreadsheets write several spectra each beside
      // its X ("Wavenumber,Sample A,Wavenumber,Sample B").
      const std::string& x_heading = headings[labels];
      auto names_x = [&](size_t i) {
        return i < width && layout->roles[i] == Role::kY &&
               (same_x_quantity(headings[i], x_heading) || (!x_heading.empty() && lower(headings[i]) == lower(x_heading)));
      };
      for (size_t i = labels + 1; i + 1 < width; ++i) {
        if (names_x(i) && !names_x(i + 1) && layout->roles[i + 1] == Role::kY) layout->roles[i] = Role::kRepeatedX;
      }
      layout->headings = std::move(headings);
    }
    return "";
  }

  std::optional<char> separator_;
  bool started_ = false;
  std::string kept_text_;
  std::vector<Kept> kept_;
  std::string last_text_;
  Cells cells_;
  Decimal number_;
  Survey survey_;
  size_t columns_ = 0, widest_ = 0, widened_ = 0;
  size_t first_line_ = 0, last_line_ = 0, rows_ = 0;
  std::optional<size_t> flags_;
  LabelColumn labels_[2];
  HeadingRow names_row_, units_row_;
  bool names_adjacent_ = false;
  std::string index_name_;
  LeftOut above_, within_, tail_, tail_comments_;
};

std::string too_long_words(size_t number) {
  return line_words(number) + " is longer than the " + std::to_string(kLongestLine) +
         " bytes a line of X-Y pairs can take (" + std::to_string(kMostColumns) + " columns of 256 bytes)";
}

// Reads the text through once for its layout.
std::string plan(std::FILE* file, Layout* layout) {
  Lines lines(file, kLongestLine);
  Plan plan;
  std::string line;
  bool too_long = false;
  while (lines.next(&line, &too_long)) {
    const size_t number = lines.number();
    if (too_long) return too_long_words(number);
    if (number == 1) {
      if (const std::optional<char> named = separator_line(&line)) plan.name_separator(*named);
    }
    if (line.find('\0') != std::string::npos) return line_words(number) + " holds a NUL byte, which no text holds";
    plan.keep_last(line);
    if (empty_cells_line(line)) continue;
    if (std::string refusal = plan.take(number, line); !refusal.empty()) return refusal;
  }
  if (std::ferror(file)) return std::string("it could not be read: ") + std::strerror(errno);
  return plan.finish(lines, layout);
}

// ---- step 3: the table read against its layout ----

// A Y value, NaN for a missing one; false where the cell holds none.
// `beyond` where it is a number beyond 32 bits (a tiny one is zero).
bool y_value(std::string_view cell, const Layout& layout, float* y, bool* beyond, Decimal* number) {
  const std::string_view text = trimmed(cell);
  if (!number_as(text, layout.reading, layout.separator, number)) {
    if (is_missing(text)) {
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
bool x_value(std::string_view cell, const Layout& layout, double* x, int16_t* last_digit, Decimal* number) {
  if (!number_as(trimmed(cell), layout.reading, layout.separator, number)) return false;
  const char* end = number->plain.data() + number->plain.size();
  if (std::from_chars(number->plain.data(), end, *x).ec != std::errc()) {
    if (number->first_digit >= 0) return false;
    *x = 0.0;
  }
  *last_digit = static_cast<int16_t>(std::clamp(number->last_digit, -400, 400));
  return std::isfinite(static_cast<float>(*x));
}

std::string separator_name(char separator) {
  return separator == '\t' ? "tabs" : separator == kBlanks ? "blanks" : "\"" + std::string(1, separator) + "\"";
}

// Why a line does not have the table's columns: its cells separated
// another way, or too few or too many.
std::string width_refusal(size_t number, std::string_view line, const Cells& cells, const Layout& layout) {
  for (const char other : kCandidates) {
    if (other == layout.separator || (other != kBlanks && line.find(other) == std::string_view::npos)) continue;
    Cells others;
    Decimal number_read;
    split(line, other, &others);
    if (kind_of(others, other, &number_read) == Kind::kValues) {
      return line_words(number) + " separates its values by " + separator_name(other) + ", and the lines before it by " +
             separator_name(layout.separator) + ": " + quoted(line);
    }
  }
  const size_t width = layout.width();
  return line_words(number) + " has " + count_words(cells.filled > width ? cells.filled : cells.count, "column") +
         ", and the X-Y values before it have " + std::to_string(width) + ": " + quoted(line);
}

// The columns that repeat the X column's values in an unheaded table
// (400,0.1,400,1): after a spectrum's column and before another's, each
// value the X of its line, or missing where a spectrum shorter than the
// others has ended.
void find_repeated_x(Table* table, std::vector<size_t>* repeated) {
  std::vector<Column>& columns = table->columns;
  for (size_t i = 1; i + 1 < columns.size();) {
    const std::vector<float>& y = columns[i].y;
    bool present = false, same = columns[i + 1].file_column == columns[i].file_column + 1;
    for (size_t j = 0; same && j < y.size(); ++j) {
      present = present || !std::isnan(y[j]);
      same = std::isnan(y[j]) || y[j] == static_cast<float>(table->x[j]);
    }
    if (same && present && columns[i - 1].file_column + 1 == columns[i].file_column) {
      repeated->push_back(columns[i].file_column);
      columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(i));
      ++i;
    } else {
      ++i;
    }
  }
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

std::string build_table(std::FILE* file, const Layout& layout, Table* table) {
  const size_t width = layout.width();
  const size_t x_column = layout.x_column();
  table->separator = layout.separator;
  table->x_column = x_column + 1;
  if (layout.headed) table->x_heading = layout.headings[x_column];
  table->x.reserve(layout.rows);
  table->x_digit.reserve(layout.rows);
  for (size_t column = 0; column < width; ++column) {
    if (layout.roles[column] != Role::kY) continue;
    table->columns.push_back(Column{layout.headed ? layout.headings[column] : "", {}, column + 1});
    table->columns.back().y.reserve(layout.rows);
  }
  // The end of each repeated X column's spectra: the next X column.
  std::vector<size_t> block_end(width, width);
  for (size_t column = width; column-- > 0;) {
    if (column + 1 < width) block_end[column] = layout.roles[column + 1] == Role::kRepeatedX ? column + 1 : block_end[column + 1];
  }
  Lines lines(file, kLongestLine);
  std::string line, previous_x;
  bool too_long = false;
  Cells cells;
  Decimal read;
  size_t previous_line = 0;
  double first_step = 0;
  while (lines.next(&line, &too_long)) {
    const size_t number = lines.number();
    if (number < layout.first) continue;
    if (number > layout.last) break;
    const std::string at = line_words(number);
    if (too_long) return too_long_words(number);
    if (empty_cells_line(line) || comment_line(line)) continue;
    if (!split(line, layout.separator, &cells))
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
    const std::string_view x_text = cells[x_column];
    double x = 0;
    int16_t digit = 0;
    if (!x_value(x_text, layout, &x, &digit, &read)) {
      return at + " holds " + quoted(x_text) +
             " as its X, where a number within the native file's 32-bit X limits (about 3.4e38) is needed";
    }
    note_grouped(x_text);
    const size_t count = table->x.size();
    if (count >= 1 && x == table->x.back()) {
      return "its X " + quoted(x_text) + " is written twice, on " + line_words(previous_line) + " and on " + at +
             ": each X is written once";
    }
    if (count >= 2 && (x - table->x.back()) * (table->x[1] - table->x[0]) < 0.0) {
      return "its X values are not in order: " + at + "'s X, " + quoted(x_text) + ", comes after " +
             line_words(previous_line) + "'s, " + quoted(previous_x);
    }
    // The first line whose step from the line before is not the first step, within the digits written.
    if (count == 1) first_step = x - table->x.back();
    if (count >= 2 && table->step_break.empty()) {
      const double unit = std::pow(10.0, std::max(digit, table->x_digit.back()));
      if (std::fabs((x - table->x.back()) - first_step) > unit) {
        table->step_break = at + "'s X, " + quoted(x_text) + ", breaks the step of the X before it, from " +
                            line_words(previous_line) + "'s, " + quoted(previous_x);
      }
    }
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
    size_t y = 0;
    for (size_t column = x_column + 1; column < width; ++column) {
      const std::string_view cell = cells[column];
      read.grouped_by = nullptr;
      switch (layout.roles[column]) {
        case Role::kLabel:
        case Role::kX:
        case Role::kFlags:
          break;
        case Role::kRepeatedX: {
          // A spectrum shorter than the others ends with empty cells, its X's too.
          bool ended = true;
          for (size_t each = column; each < block_end[column] && ended; ++each) ended = is_missing(trimmed(cells[each]));
          double other = 0;
          int16_t other_digit = 0;
          if (ended) break;
          if (!x_value(cell, layout, &other, &other_digit, &read) || other != x) {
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
          if (!y_value(cell, layout, &value, &beyond, &read)) {
            return at + " holds " + quoted(cell) + " in column " + std::to_string(column + 1) +
                   ", which is neither a number nor a missing value";
          }
          if (beyond) {
            return at + " holds " + quoted(cell) + " in column " + std::to_string(column + 1) +
                   ", beyond what the native file's 32-bit numbers hold (about 3.4e38)";
          }
          note_grouped(cell);
          table->columns[y++].y.push_back(undefined ? kMissing : value);
          break;
        }
      }
    }
    table->x.push_back(x);
    table->x_digit.push_back(digit);
    previous_line = number;
    previous_x.assign(trimmed(x_text));
  }
  if (std::ferror(file)) return std::string("it could not be read: ") + std::strerror(errno);
  if (table->x.empty()) return "it holds no line of X-Y values";
  table->notes = layout.notes;
  std::vector<size_t> repeated;
  for (size_t column = 0; column < width; ++column) {
    if (layout.roles[column] == Role::kRepeatedX) repeated.push_back(column + 1);
  }
  if (!layout.headed) find_repeated_x(table, &repeated);
  if (!repeated.empty()) table->notes.push_back(repeated_note(repeated, table->x_column));
  if (layout.within.count != 0) table->notes.push_back(left_out_note("within the table", layout.within));
  if (layout.below.count != 0) table->notes.push_back(left_out_note("below the table", layout.below));
  if (layout.text_after_mark) {
    table->notes.push_back("the text ends at a DOS end-of-file mark (Ctrl-Z) on " + line_words(layout.mark_line) +
                           ", and what follows it is left out");
  }
  return "";
}

}  // namespace

// The text read through once for its layout, then again for its values.
std::string read_table(std::FILE* file, Table* table) {
  Layout layout;
  if (std::string refusal = plan(file, &layout); !refusal.empty()) return refusal;
  if (std::fseek(file, 0, SEEK_SET) != 0) return std::string("it could not be read: ") + std::strerror(errno);
  return build_table(file, layout, table);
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
  Cells cells;
  Decimal number;
  for (int content = 0; content < 2 && lines.number() < kTestedLines && lines.next(&line, &too_long) && !too_long;) {
    if (lines.number() == 1) separator = separator_line(&line);
    if (line.find('\0') != std::string::npos) return Beginning::kOther;
    if (starting_mark(line, Tells::kOtherFormat) != nullptr) return Beginning::kLabels;
    if (blank_line(line) || comment_line(line)) continue;
    if (separator ? (split(line, *separator, &cells), kind_of(cells, *separator, &number) == Kind::kValues)
                  : separator_of(line, Kind::kValues, &cells, &number).has_value())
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
