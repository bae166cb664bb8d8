// Cells read as numbers (see numbers.h).
#include "tools/xy/numbers.h"

namespace xytext {
namespace {

// The length of the blank at the text's `at` that groups thousands in a
// cell between `separator`s: a no-break or narrow no-break space in UTF-8
// (U+00A0, U+202F) or Windows-1252 (0xA0), and a space between tabs or
// ";" (between blanks or commas, "4000,5 120,25", a space parts cells);
// 0 where there is none.
size_t blank_at(std::string_view text, size_t at, char separator) {
  // A plain space groups thousands only where tabs or semicolons part the cells; between blanks or
  // commas a space parts cells, so only the no-break forms count there.
  const bool spaces = separator == '\t' || separator == ';';
  for (std::string_view blank : {" ", "\xC2\xA0", "\xE2\x80\xAF", "\xA0"}) {
    if ((spaces || blank != " ") && text.substr(at, blank.size()) == blank) return blank.size();
  }
  return 0;
}

}  // namespace

bool decimal(std::string_view text, char mark, Decimal* number) {
  // The Decimal is reused for every cell, so its text and zero flag are reset before each reading.
  number->plain.clear();
  number->zero = true;
  size_t at = 0;
  // A leading '+' is dropped from the plain form; a '-' is kept.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text[at] == '-') number->plain += '-';
    ++at;
  }
  int whole = 0, fraction = 0, leading_zeros = 0;
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (; digit(at); ++at, ++whole) {
    number->plain += text[at];
    // Zeros before the first nonzero digit, in the whole part or the fraction, are counted so
    // first_digit skips them: "0.05" gives 2 leading zeros, last_digit -2 and first_digit 0+1-1-2
    // = -2.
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
  // A sign or a decimal mark with no digits ("-", ".") is no number.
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
      // The exponent's value stops at 100000 so a long run of digits cannot overflow; the plain
      // form keeps every digit.
      exponent = std::min(exponent * 10 + (text[at] - '0'), 100000L);
    }
    if (negative) exponent = -exponent;
  }
  if (at != text.size()) return false;
  // For "1.25e3": whole 1, fraction 2 and exponent 3 give last_digit 1 and first_digit 3.
  number->last_digit = static_cast<int>(exponent - fraction);
  number->first_digit = static_cast<int>(exponent + whole - 1 - leading_zeros);
  return true;
}

bool number_as(std::string_view text, Reading reading, char separator, Decimal* number) {
  // Only the grouping readings have a grouping character; under the others only blanks, from
  // blank_at, may group.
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
    // The first group needs one to three leading digits, not starting with 0, so "0,500" and
    // "1234,567" are not read as grouped.
    if (mark.empty() && (lead == 0 || lead > 3 || text[first] == '0')) return false;
    // Every later mark must match the first, so a number mixing two kinds of blank fails.
    if (!mark.empty() && text.substr(at, length) != mark) return false;
    mark = text.substr(at, length);
    at += length;
    if (digits() != 3) return false;
  }
  // The rest goes to decimal with the groups removed: "1.234,5" under kPointsGroup becomes
  // "1234,5" and then plain "1234.5".
  plain += text.substr(at);
  if (!decimal(plain, decimal_sign(reading), number)) return false;
  number->grouped_by = mark.empty() ? nullptr : mark == "," ? "commas" : mark == "." ? "points" : "blanks";
  return true;
}

// Most cells hold digits and a point at most, whose readings one look tells.
Readings readings_of(std::string_view text, char separator, Decimal* number) {
  size_t points = 0, point_at = 0;
  bool plain = !text.empty();
  for (size_t i = 0; i < text.size() && plain; ++i) {
    const char c = text[i];
    if (c == '.') {
      ++points;
      point_at = i;
    }
    // The quick path takes only ASCII text with no comma or space.
    plain = c != ',' && c != ' ' && (static_cast<unsigned char>(c) < 0x80);
  }
  if (plain && points <= 1) {
    if (!decimal(text, '.', number)) return 0;
    // Digits with no point read the same under every reading.
    if (points == 0) return kAnyReading;
    size_t digits = 0;
    while (point_at + 1 + digits < text.size() && text[point_at + 1 + digits] >= '0' && text[point_at + 1 + digits] <= '9')
      ++digits;
    Decimal grouped;
    // Exactly three digits after a single point may be a thousands group ("1.500"), so
    // kPointsGroup is added when it reads so; `grouped` is scratch, leaving `number` with the
    // point-decimal reading.
    return digits == 3 && number_as(text, kPointsGroup, separator, &grouped) ? kPointDecimals | 1 << kPointsGroup
                                                                               : kPointDecimals;
  }
  Readings readings = 0;
  for (int reading = 0; reading < kReadings; ++reading) {
    // `number` ends holding the last reading that succeeded.
    if (number_as(text, static_cast<Reading>(reading), separator, number)) readings |= static_cast<Readings>(1 << reading);
  }
  return readings;
}

}  // namespace xytext
