// A GAML `collectdate` as the GAML components read and write it: the reader
// hands it to the converter as written and as a local time
// (gamlreader/document.cpp), the converter stores the instant it names
// (converter/gamlvalues.cpp), and the writer and kovinfo give a stored time
// back as the local time with its offset (collection_time.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components/gaml/blanks.h"

namespace gamldates {

// The furthest a zone lies from UTC that xsd:dateTime writes, in minutes.
constexpr int kFurthestZone = 14 * 60;

// A date and time as written, its fields as they stand.
struct WrittenDate {
  int64_t year = 0;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool fraction = false;    // a fraction of a second other than zero
  std::optional<int> zone;  // minutes east of UTC, where the text names its zone
};

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar.
constexpr int64_t days_from_civil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t of_era_days = of_era * 365 + of_era / 4 - of_era / 100 + day_of_year;
  return era * 146097 + of_era_days - 719468;
}

// Seconds since 1970-01-01 00:00 of the fields read as UTC.
constexpr int64_t seconds_as_utc(const WrittenDate& date) {
  return days_from_civil(date.year, date.month, date.day) * 86400 + date.hour * 3600 + date.minute * 60 +
         date.second;
}

// The same of a broken-down time (a std::tm, or the library's GU4_TM).
template <class BrokenDown>
constexpr int64_t seconds_as_utc_of(const BrokenDown& time) {
  return days_from_civil(time.tm_year + int64_t{1900}, time.tm_mon + 1, time.tm_mday) * 86400 +
         time.tm_hour * 3600 + time.tm_min * 60 + time.tm_sec;
}

namespace detail {

inline bool digits(std::string_view text, size_t* at, size_t count, int64_t* value) {
  *value = 0;
  for (size_t end = *at + count; *at < end; ++*at) {
    if (*at >= text.size() || text[*at] < '0' || text[*at] > '9') return false;
    *value = *value * 10 + (text[*at] - '0');
  }
  return true;
}

inline bool literal(std::string_view text, size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

constexpr int days_in_month(int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace detail

// Reads an xsd:dateTime ("2026-11-30T14:05:05.75+02:00": a year of four
// digits or more, maybe negative, an optional fraction of a second, an
// optional zone "Z" or "±hh:mm"), the same given to the minute
// ("2026-11-30T14:05") or to the day ("2026-11-30"), which GAML writers
// also write, with blanks around it. "24:00:00" is the start of the next
// day. None for any other text, or fields out of their ranges.
inline std::optional<WrittenDate> read(std::string_view text) {
  using detail::digits;
  using detail::literal;
  size_t at = 0;
  while (at < text.size() && gamltext::is_blank(text[at])) ++at;
  WrittenDate date;
  const bool negative = literal(text, &at, '-');
  const size_t year_start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  const size_t year_digits = at - year_start;
  // More than four digits only without a leading zero; no year beyond what the fields hold.
  if (year_digits < 4 || year_digits > 9 || (year_digits > 4 && text[year_start] == '0')) return std::nullopt;
  at = year_start;
  int64_t year, month, day, hour = 0, minute = 0, second = 0;
  if (!digits(text, &at, year_digits, &year) || year == 0) return std::nullopt;
  if (!literal(text, &at, '-') || !digits(text, &at, 2, &month) || !literal(text, &at, '-') ||
      !digits(text, &at, 2, &day))
    return std::nullopt;
  if (literal(text, &at, 'T')) {
    if (!digits(text, &at, 2, &hour) || !literal(text, &at, ':') || !digits(text, &at, 2, &minute))
      return std::nullopt;
    if (literal(text, &at, ':')) {
      if (!digits(text, &at, 2, &second)) return std::nullopt;
      if (literal(text, &at, '.')) {
        const size_t start = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) date.fraction |= text[at] != '0';
        if (at == start) return std::nullopt;
      }
    }
  }
  if (!literal(text, &at, 'Z')) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      const int sign = text[at++] == '-' ? -1 : 1;
      int64_t zone_hours, zone_minutes;
      if (!digits(text, &at, 2, &zone_hours) || !literal(text, &at, ':') || !digits(text, &at, 2, &zone_minutes) ||
          zone_minutes > 59 || zone_hours * 60 + zone_minutes > kFurthestZone)
        return std::nullopt;
      date.zone = sign * static_cast<int>(zone_hours * 60 + zone_minutes);
    }
  } else {
    date.zone = 0;
  }
  while (at < text.size() && gamltext::is_blank(text[at])) ++at;
  if (at != text.size()) return std::nullopt;
  date.year = negative ? -year : year;
  if (month < 1 || month > 12 || day < 1 || day > detail::days_in_month(date.year, static_cast<int>(month)))
    return std::nullopt;
  const bool day_end = hour == 24 && minute == 0 && second == 0 && !date.fraction;
  if ((hour > 23 && !day_end) || minute > 59 || second > 59) return std::nullopt;
  date.month = static_cast<int>(month);
  date.day = static_cast<int>(day);
  date.hour = static_cast<int>(hour);
  date.minute = static_cast<int>(minute);
  date.second = static_cast<int>(second);
  return date;
}

// The fields of a time given as seconds since 1970-01-01 00:00, read as UTC.
constexpr WrittenDate fields_of(int64_t seconds) {
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t of_day = seconds - days * 86400;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t of_era = z - era * 146097;
  const int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
  const int64_t day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  WrittenDate date;
  date.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  date.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  date.hour = static_cast<int>(of_day / 3600);
  date.minute = static_cast<int>(of_day / 60 % 60);
  date.second = static_cast<int>(of_day % 60);
  return date;
}

// The instant `instant` (seconds since 1970) at the local time `local` (the
// seconds of its fields read as UTC), as an xsd:dateTime with the offset
// ("2026-11-30T14:05:05+01:00"), or in UTC with "Z" where the offset is not
// whole minutes or lies beyond the ±14:00 that a reader takes (a TZ rule may
// give any). Empty for a year of other than four digits.
inline std::string with_offset(int64_t local, int64_t instant) {
  const int64_t offset = local - instant;
  const bool in_utc = offset % 60 != 0 || offset > kFurthestZone * 60 || offset < -kFurthestZone * 60;
  const WrittenDate date = fields_of(in_utc ? instant : local);
  if (date.year < 1000 || date.year > 9999) return std::string();
  auto two = [](int64_t number) {
    return std::string{static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
  };
  const std::string text = std::to_string(date.year) + "-" + two(date.month) + "-" + two(date.day) + "T" +
                           two(date.hour) + ":" + two(date.minute) + ":" + two(date.second);
  if (in_utc) return text + "Z";
  const int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  return text + (offset < 0 ? "-" : "+") + two(minutes / 60) + ":" + two(minutes % 60);
}

}  // namespace gamldates
