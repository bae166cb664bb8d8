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
// ("1.000,5", as German ones do). Blanks group thousands in any ("1 000,5",
// as French ones write them).
enum Reading : uint8_t { kPointMarks, kCommaMarks, kCommasGroup, kPointsGroup, kReadings };
// A set of readings, a bit each.
using Readings = uint8_t;
constexpr Readings kAnyReading = (1 << kReadings) - 1;
constexpr Readings kPointDecimals = 1 << kPointMarks | 1 << kCommasGroup;

inline char decimal_sign(Reading reading) { return reading == kPointMarks || reading == kCommasGroup ? '.' : ','; }

// The length of the blank at the text's `at` that groups thousands in a
// cell between `separator`s: a no-break or narrow no-break space in UTF-8
// (U+00A0, U+202F) or Windows-1252 (0xA0), and a space between tabs or
// ";" (between blanks or commas, "4000,5 120,25", a space parts cells);
// 0 where there is none.
inline size_t blank_at(std::string_view text, size_t at, char separator) {
  const bool spaces = separator == '\t' || separator == ';';
  for (std::string_view blank : {" ", "\xC2\xA0", "\xE2\x80\xAF", "\xA0"}) {
    if ((spaces || blank != " ") && text.substr(at, blank.size()) == blank) return blank.size();
  }
  return 0;
}

// The number as `reading` reads it: thousands grouped by threes after a
// first group of one to three digits that is not 0, each group after the
// same mark; then the reading's decimal sign, and an exponent. Between
// `separator`s that are no blanks, a space may group thousands too.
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

  // The readings the numbers surveyed so far allow.
  Readings readings() const { return readings_; }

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

}  // namespace xytext
