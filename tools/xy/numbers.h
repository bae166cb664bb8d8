// The numbers of X-Y pairs: a cell read as a decimal number under one
// reading of the decimal sign and of thousands grouped, and the survey of
// a table's numbers that judges the one reading of the file (the
// dialect's decimal sign, dialect.h). The layout surveys; the rows read
// each cell under the reading judged.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/xy/text.h"

namespace xytext {

// A decimal number in the plain form from_chars reads ("-1.5e3"); the
// power of ten of its last digit and of its first significant one; what
// grouped its thousands, where something did; and whether its cell wrote
// it as a percent. One is reused for
// every cell, so that its texts keep their room.
struct Decimal {
  std::string plain;
  std::string ungrouped;
  int last_digit = 0;
  int first_digit = 0;
  bool zero = true;
  const char* grouped_by = nullptr;  // "commas", "points", "blanks" or "apostrophes"
  bool percent = false;              // written as a percent ("89.13%"), which the number is of
};

// A number whose decimal sign is `mark` (or which has none); false where
// the text is no such number.
inline bool decimal(std::string_view text, char mark, Decimal* number) {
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
// ("1.000,5", as German ones do). Blanks and apostrophes group thousands
// in any ("1 000,5", as French ones write them, "4'000.5", as Swiss ones do).
enum Reading : uint8_t { kPointMarks, kCommaMarks, kCommasGroup, kPointsGroup, kReadings };
// A set of readings, a bit each.
using Readings = uint8_t;
constexpr Readings kAnyReading = (1 << kReadings) - 1;
constexpr Readings kPointDecimals = 1 << kPointMarks | 1 << kCommasGroup;

inline char decimal_sign(Reading reading) { return reading == kPointMarks || reading == kCommasGroup ? '.' : ','; }

// The length of the mark at the text's `at` that groups thousands in a
// cell between `separator`s whatever the decimal sign: a blank (a no-break
// or narrow no-break space in UTF-8, U+00A0 and U+202F, or Windows-1252,
// 0xA0; a space between tabs or ";", since between blanks or commas,
// "4000,5 120,25", a space parts cells), as French spreadsheets write
// them, or an apostrophe ("'", U+2019 and Windows-1252's 0x92), as Swiss
// ones do; 0 where there is none.
inline size_t group_mark_at(std::string_view text, size_t at, char separator) {
  const bool spaces = separator == '\t' || separator == ';';
  for (std::string_view mark : {" ", "\xC2\xA0", "\xE2\x80\xAF", "\xA0", "'", "\xE2\x80\x99", "\x92"}) {
    if ((spaces || mark != " ") && text.substr(at, mark.size()) == mark) return mark.size();
  }
  return 0;
}

// What groups a number's thousands, in a note's words.
inline const char* group_words(std::string_view mark) {
  if (mark == ",") return "commas";
  if (mark == ".") return "points";
  return mark == "'" || mark == "\xE2\x80\x99" || mark == "\x92" ? "apostrophes" : "blanks";
}

// The number as `reading` reads it: thousands grouped by threes after a
// first group of one to three digits that is not 0, each group after the
// same mark; then the reading's decimal sign, and an exponent. Blanks and
// apostrophes group thousands under any reading (`group_mark_at`).
inline bool number_as(std::string_view text, Reading reading, char separator, Decimal* number) {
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
    const size_t length = group != '\0' && at < text.size() && text[at] == group ? 1 : group_mark_at(text, at, separator);
    if (length == 0) break;
    if (mark.empty() && (lead == 0 || lead > 3 || text[first] == '0')) return false;
    if (!mark.empty() && text.substr(at, length) != mark) return false;
    mark = text.substr(at, length);
    at += length;
    if (digits() != 3) return false;
  }
  plain += text.substr(at);
  if (!decimal(plain, decimal_sign(reading), number)) return false;
  number->grouped_by = mark.empty() ? nullptr : group_words(mark);
  return true;
}

// The readings under which the text of a cell between `separator`s is a
// number. Most cells hold digits and a point at most, whose readings one look tells.
inline Readings readings_of(std::string_view text, char separator, Decimal* number) {
  size_t points = 0, point_at = 0;
  bool plain = !text.empty();
  for (size_t i = 0; i < text.size() && plain; ++i) {
    const char c = text[i];
    if (c == '.') {
      ++points;
      point_at = i;
    }
    plain = c != ',' && c != ' ' && c != '\'' && (static_cast<unsigned char>(c) < 0x80);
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

// Whether the text is a whole number of digits alone, with a sign or none ("800", "-12").
inline bool whole_digits(std::string_view text) {
  const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  return text.size() > start && text.find_first_not_of("0123456789", start) == std::string_view::npos;
}

// The readings a file's numbers allow, narrowed by each number surveyed
// to those it reads under ("0,5" rules out a point that marks decimals,
// "1,000.5" a comma that does); the file is then read under the one left.
// Where a comma (or a point) may group thousands or mark decimals in
// every number that holds one ("3,500"), the columns of those numbers
// decide, as their writers write them: a writer that groups thousands
// groups every whole number from 1000 on, and writes those below bare
// ("800"); a writer of decimals writes them in every number of a column,
// or drops the zeros at their end, and so a whole number's ("3,5", "800").
class Survey {
 public:
  // Narrows the readings by the number `text`, whose readings they are,
  // in column `column` (from 0) of line `line`.
  void narrow(Readings readings, std::string_view text, size_t line, size_t column) {
    if (readings == kAnyReading) {
      if (whole_digits(text)) take_bare(text, line, column);
      return;
    }
    if (readings == 0) return;
    for (size_t mark = 0; mark < kMarks; ++mark) {
      if ((readings & kEitherWay[mark]) == kEitherWay[mark]) take_either_way(mark, text, line, column);
    }
    if (conflict_.empty() && (readings_ & readings) == 0) {
      // The first number seen that no reading of this one takes.
      for (const Seen& seen : seen_) {
        if ((seen.readings & readings) != 0) continue;
        conflict_ = conflict_words(seen.line, seen.text, marks_words(seen.readings), line, text, marks_words(readings));
        break;
      }
    }
    readings_ &= readings;
    const bool seen = std::any_of(seen_.begin(), seen_.end(), [&](const Seen& each) { return each.readings == readings; });
    if (!seen) seen_.push_back({readings, line, std::string(text)});
  }

  // The readings the numbers surveyed so far allow.
  Readings readings() const { return readings_; }

  // Why the file's numbers allow no one reading; empty where they do.
  std::string conflict() const {
    if (!conflict_.empty()) return conflict_;
    for (size_t mark = 0; mark < kMarks; ++mark) {
      if (!undecided(mark)) continue;
      const Verdict verdict = verdict_of(mark);
      if (verdict.ends_in_zero == nullptr || verdict.not_grouped == nullptr) continue;
      const Cell& marked = *verdict.ends_in_zero;
      const Cell& bare = *verdict.not_grouped;
      return conflict_words(marked.line, marked.text, std::string(kMarkNames[mark]) + " groups thousands or marks decimals",
                            bare.line, bare.text, "thousands are not grouped, nor decimals written");
    }
    return "";
  }

  // The reading of the file surveyed: the one its numbers allow; where a
  // mark may group thousands or mark decimals, as its columns decide, or,
  // where they do not, between cells separated by commas, a comma before
  // three digits groups thousands, as spreadsheets write it quoted, and
  // between others, or a point, marks decimals.
  Reading reading(char separator) const {
    for (size_t mark = 0; mark < kMarks; ++mark) {
      if (!undecided(mark)) continue;
      const Verdict verdict = verdict_of(mark);
      const bool groups = verdict.groups || (!verdict.marks_decimals && kMarkChars[mark] == ',' && separator == ',');
      return groups ? kGroups[mark] : kMarksDecimals[mark];
    }
    const Reading by_commas[] = {kCommasGroup, kPointMarks, kCommaMarks, kPointsGroup};
    const Reading by_others[] = {kPointMarks, kCommaMarks, kCommasGroup, kPointsGroup};
    for (Reading reading : separator == ',' ? by_commas : by_others) {
      if ((readings_ & (1 << reading)) != 0) return reading;
    }
    return kPointMarks;
  }

  // Where the reading takes a mark that may group thousands for one that
  // marks decimals, the note that says so; empty where it does not.
  std::string decimals_note(char separator) const {
    for (size_t mark = 0; mark < kMarks; ++mark) {
      if (!undecided(mark) || reading(separator) != kMarksDecimals[mark]) continue;
      const Cell& first = first_either_way_[mark];
      std::string as = first.text;
      std::replace(as.begin(), as.end(), kMarkChars[mark], '.');
      return std::string(kMarkNames[mark]) + "s in the values may group thousands or mark decimals, and are read as "
             "marking decimals, as in " + xytext::quoted(first.text) + " on " + line_words(first.line) + ", which is read as " +
             as;
    }
    return "";
  }

 private:
  struct Seen {
    Readings readings;
    size_t line;
    std::string text;
  };
  struct Cell {
    size_t line = 0;  // none where 0
    std::string text;
    void take(size_t at, std::string_view written) {
      if (line != 0) return;
      line = at;
      text.assign(written);
    }
  };
  // Of a column, what its numbers tell of a mark that may group thousands
  // or mark decimals: the first of them that ends in 0 ("3,500"), and
  // whether it holds whole numbers written bare ("800"), the first from
  // 1000 on ("1200").
  struct MarkInColumn {
    bool either_way = false;
    Cell ends_in_zero;
    bool bare = false;
    Cell thousands;
  };
  struct Verdict {
    bool groups = false, marks_decimals = false;
    const Cell* ends_in_zero = nullptr;  // in a column of bare numbers, which no writer of decimals writes
    const Cell* not_grouped = nullptr;   // a bare number from 1000 on beside it, which no writer of thousands writes
  };

  // The marks that may group thousands or mark decimals, a comma and a point.
  static constexpr size_t kMarks = 2;
  static constexpr char kMarkChars[kMarks] = {',', '.'};
  static constexpr const char* kMarkNames[kMarks] = {"comma", "point"};
  static constexpr Reading kGroups[kMarks] = {kCommasGroup, kPointsGroup};
  static constexpr Reading kMarksDecimals[kMarks] = {kCommaMarks, kPointMarks};
  static constexpr Readings kEitherWay[kMarks] = {1 << kCommasGroup | 1 << kCommaMarks, 1 << kPointsGroup | 1 << kPointMarks};

  static std::string conflict_words(size_t line, std::string_view text, const std::string& words, size_t other_line,
                                    std::string_view other_text, const std::string& other_words) {
    return line_words(line) + " holds " + xytext::quoted(text) + ", whose " + words + ", and " + line_words(other_line) +
           " holds " + xytext::quoted(other_text) + ", whose " + other_words +
           ": the numbers of a file are read with one decimal sign and one thousands separator, so write them all alike";
  }

  // What the text's readings say of its marks.
  static const char* marks_words(Readings readings) {
    if (readings == 1 << kCommasGroup) return "commas group thousands";
    if (readings == 1 << kPointsGroup) return "points group thousands";
    return (readings & (1 << kPointMarks)) != 0 ? "point marks decimals" : "comma marks decimals";
  }

  // Whether the numbers leave the mark to group thousands or mark decimals, and one holds it.
  bool undecided(size_t mark) const {
    return (readings_ & kEitherWay[mark]) == kEitherWay[mark] && first_either_way_[mark].line != 0;
  }

  MarkInColumn& in_column(size_t mark, size_t column) {
    std::vector<MarkInColumn>& columns = columns_[mark];
    if (columns.size() <= column) columns.resize(column + 1);
    return columns[column];
  }

  void take_either_way(size_t mark, std::string_view text, size_t line, size_t column) {
    first_either_way_[mark].take(line, text);
    MarkInColumn& in = in_column(mark, column);
    in.either_way = true;
    if (text.back() == '0') in.ends_in_zero.take(line, text);
  }

  void take_bare(std::string_view text, size_t line, size_t column) {
    const size_t digits = text.size() - (text[0] == '-' || text[0] == '+');
    for (size_t mark = 0; mark < kMarks; ++mark) {
      MarkInColumn& in = in_column(mark, column);
      in.bare = true;
      if (digits >= 4) in.thousands.take(line, text);
    }
  }

  // What the columns of numbers that hold the mark either way decide:
  // thousands, where one of them ends in 0 beside bare whole numbers
  // ("3,500" beside "800"), as a writer of decimals that writes "800"
  // bare writes "3,5"; decimals, where a bare whole number from 1000 on
  // stands beside them ("1200"), as a writer of thousands writes
  // "1,200"; neither, where both do. `%g` writes "774.929" beside "773".
  Verdict verdict_of(size_t mark) const {
    Verdict verdict;
    for (const MarkInColumn& in : columns_[mark]) {
      if (!in.either_way || !in.bare) continue;
      if (in.ends_in_zero.line != 0 && verdict.ends_in_zero == nullptr) verdict.ends_in_zero = &in.ends_in_zero;
      if (in.thousands.line != 0 && verdict.not_grouped == nullptr) verdict.not_grouped = &in.thousands;
    }
    verdict.groups = verdict.ends_in_zero != nullptr && verdict.not_grouped == nullptr;
    verdict.marks_decimals = verdict.not_grouped != nullptr && verdict.ends_in_zero == nullptr;
    return verdict;
  }

  Readings readings_ = kAnyReading;
  // The first number of each set of readings.
  std::vector<Seen> seen_;
  std::string conflict_;
  Cell first_either_way_[kMarks];
  std::vector<MarkInColumn> columns_[kMarks];
};

}  // namespace xytext
