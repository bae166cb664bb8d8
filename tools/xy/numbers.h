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

// A number whose decimal sign is `mark` (or which has none); false where
// the text is no such number.
bool decimal(std::string_view text, char mark, Decimal* number);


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

// The number as `reading` reads it: thousands grouped by threes after a
// first group of one to three digits that is not 0, each group after the
// same mark; then the reading's decimal sign, and an exponent. Between
// `separator`s that are no blanks, a space may group thousands too.
bool number_as(std::string_view text, Reading reading, char separator, Decimal* number);

// The readings under which the text of a cell between `separator`s is a
// number.
Readings readings_of(std::string_view text, char separator, Decimal* number);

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
