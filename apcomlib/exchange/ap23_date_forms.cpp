// The forms the JCAMP-DX reader reads a date or a time of day in: as
// written, ISO's, 2024/03/05, 12-MAY-1998, 05.03.2024 and C's, a time on
// one clock (12-hour times and zones too); and year/month/day and hours,
// minutes and seconds as the library's callers have always read them. Each
// gives the fields as written, unchecked against the calendar.
// ap23_dates.cpp calls it for each ##DATE, ##LONGDATE and ##TIME record.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "exchange/ap23_dates.h"

namespace {

using WrittenDate = ap23_WrittenDate;

constexpr const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                   "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// From `least` to `most` digits at `*at`, which moves past them, as a
// number; 0 where fewer or more stand there, else their count.
int ap23_digits(const char** at, int least, int most, int32_t* value) {
  int count = 0;
  while ((*at)[count] >= '0' && (*at)[count] <= '9' && count <= most) ++count;
  if (count < least || count > most) return 0;
  *value = 0;
  for (int i = 0; i < count; ++i) *value = *value * 10 + (*(*at)++ - '0');
  return count;
}

bool ap23_mark(const char** at, char mark) {
  if (**at != mark) return false;
  ++*at;
  return true;
}

bool ap23_blanks(const char** at) {
  const char* start = *at;
  while (**at == ' ' || **at == '\t') ++*at;
  return *at != start;
}

// The letters at `*at`, which moves past them, in capitals.
std::string ap23_word(const char** at) {
  std::string word;
  while (std::isalpha(static_cast<unsigned char>(**at)))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*(*at)++)));
  return word;
}

// The month, 1 to 12, an English name or its first three letters give; 0
// for none.
int32_t ap23_month_named(const std::string& word) {
  for (int32_t month = 1; month <= 12; ++month) {
    const std::string name = kMonths[month - 1];
    if (word == name || word == name.substr(0, 3)) return month;
  }
  return 0;
}

// The weekday, 0 (Sunday) to 6, its first three letters name; -1 for none.
int32_t ap23_weekday_named(const std::string& word) {
  for (int32_t weekday = 0; weekday < 7; ++weekday) {
    if (word == ap23_upper(std::string(kWeekdays[weekday], 3))) return weekday;
  }
  return -1;
}

// A year of two digits is one of 1969 to 2068, as POSIX reads "%y": files
// of this century write "00/02/01". A year of four digits is the one written.
int32_t ap23_full_year(int32_t year) { return year < 100 ? year + (year < 69 ? 2000 : 1900) : year; }

// "AM" or "PM" after a time on a 12-hour clock, a blank before it or none,
// which `*at` moves past; 'A' or 'P', or 0, `*at` unmoved, where neither
// follows.
char ap23_meridiem(const char** at) {
  const char* start = *at;
  ap23_blanks(at);
  const std::string word = ap23_word(at);
  if (word == "AM" || word == "PM") return word[0];
  *at = start;
  return 0;
}

// A time of day "14:22", "14:22:01" or "14:22:01.25", or on a 12-hour clock
// "2:30 PM" (hours 1 to 12: "12:05 AM" is 00:05, "12:05 PM" 12:05).
bool ap23_clock(const char** at, WrittenDate* date) {
  if (!ap23_digits(at, 1, 2, &date->hour) || !ap23_mark(at, ':') || !ap23_digits(at, 2, 2, &date->minute))
    return false;
  date->second = 0;
  if (ap23_mark(at, ':')) {
    if (!ap23_digits(at, 2, 2, &date->second)) return false;
    int32_t fraction = 0;
    if (ap23_mark(at, '.') && !ap23_digits(at, 1, 9, &fraction)) return false;
    date->fraction = fraction != 0;
  }
  if (const char meridiem = ap23_meridiem(at)) {
    if (date->hour < 1 || date->hour > 12) return false;
    date->hour = date->hour % 12 + (meridiem == 'P' ? 12 : 0);
  }
  date->timed = true;
  return true;
}

// An offset from UTC after its sign: hours of one or two digits with
// minutes after a ':' or none ("5", "05", "05:30"), or four digits
// ("0530"); minutes east of UTC. False, `*at` unmoved, where none stands
// there.
bool ap23_offset(const char** at, int32_t* minutes_east) {
  const char* read = *at;
  const int32_t sign = *read == '-' ? -1 : 1;
  if (!ap23_mark(&read, '+') && !ap23_mark(&read, '-')) return false;
  int32_t hours = 0, minutes = 0;
  if (ap23_digits(&read, 4, 4, &hours)) {
    minutes = hours % 100;
    hours /= 100;
  } else if (!ap23_digits(&read, 1, 2, &hours) || (ap23_mark(&read, ':') && !ap23_digits(&read, 2, 2, &minutes))) {
    return false;
  }
  if (hours > 23 || minutes > 59) return false;
  *minutes_east = sign * (hours * 60 + minutes);
  *at = read;
  return true;
}

// A zone after a time, which `*at` moves past: "Z", an offset "+05:00",
// "+0500" or "+05", "UTC" or "GMT" alone or with an offset ("UTC+5",
// "GMT-03:30"). False, `*at` unmoved, where none stands there: a sign
// after "UTC" starts an offset, so "UTC+25" is no zone.
bool ap23_zone(const char** at, WrittenDate* date) {
  const char* start = *at;
  const std::string word = ap23_word(at);
  const bool signed_offset = **at == '+' || **at == '-';
  int32_t minutes_east = 0;
  const bool read = word == "Z" || ((word.empty() || word == "UTC" || word == "GMT") &&
                                    (signed_offset ? ap23_offset(at, &minutes_east) : !word.empty()));
  if (!read) {
    *at = start;
    return false;
  }
  date->zone = minutes_east;
  return true;
}

}  // namespace

// A time of day as a ##TIME or a date writes it: its clock, then its zone
// after blanks or none; what follows them, without the blanks around it,
// is kept as unread. False where no clock stands first.
bool ap23_time_of_day(const char* at, WrittenDate* date) {
  if (!ap23_clock(&at, date)) return false;
  ap23_blanks(&at);
  ap23_zone(&at, date);
  ap23_blanks(&at);
  date->unread = at;
  date->unread.erase(date->unread.find_last_not_of(" \t") + 1);
  return true;
}

namespace {

// ISO 8601: "2024-03-05", with a time after "T" or blanks, and its zone.
std::optional<WrittenDate> ap23_iso_date(const char* at) {
  WrittenDate date;
  if (!ap23_digits(&at, 4, 4, &date.year) || !ap23_mark(&at, '-') || !ap23_digits(&at, 1, 2, &date.month) ||
      !ap23_mark(&at, '-') || !ap23_digits(&at, 1, 2, &date.day))
    return std::nullopt;
  if (*at != '\0' && (!(ap23_mark(&at, 'T') || ap23_blanks(&at)) || !ap23_time_of_day(at, &date)))
    return std::nullopt;
  return date;
}

// A year of two or four digits at the text's end.
bool ap23_last_year(const char* at, int32_t* year) {
  const int digits = ap23_digits(&at, 2, 4, year);
  if (digits == 3 || digits == 0 || *at != '\0') return false;
  *year = ap23_full_year(*year);
  return true;
}

// "12-MAY-1998", and "05.03.2024", day first.
std::optional<WrittenDate> ap23_day_first_date(const char* at) {
  WrittenDate date;
  if (!ap23_digits(&at, 1, 2, &date.day)) return std::nullopt;
  if (ap23_mark(&at, '-')) {
    date.month = ap23_month_named(ap23_word(&at));
    if (date.month == 0 || !ap23_mark(&at, '-')) return std::nullopt;
  } else if (!ap23_mark(&at, '.') || !ap23_digits(&at, 1, 2, &date.month) || !ap23_mark(&at, '.')) {
    return std::nullopt;
  }
  if (!ap23_last_year(at, &date.year)) return std::nullopt;
  return date;
}

// C's asctime: "Tue Mar 05 14:22:01 2024", or "Tue Mar  5 ...".
std::optional<WrittenDate> ap23_c_date(const char* at) {
  WrittenDate date;
  date.weekday = ap23_weekday_named(ap23_word(&at));
  if (date.weekday < 0 || !ap23_blanks(&at)) return std::nullopt;
  date.month = ap23_month_named(ap23_word(&at));
  if (date.month == 0 || !ap23_blanks(&at) || !ap23_digits(&at, 1, 2, &date.day) || !ap23_blanks(&at) ||
      !ap23_clock(&at, &date) || !ap23_blanks(&at) || !ap23_digits(&at, 4, 4, &date.year) || *at != '\0')
    return std::nullopt;
  return date;
}

// Year, month and day apart by "/", as ##LONGDATE writes them, with a time
// after blanks and its zone; the year of two digits in 1969 to 2068. With
// a year of four digits last, its day and month in whichever order alone
// gives a date ("28/8/2023", "8/28/2023"); both 12 or less could be either,
// and are no date.
std::optional<WrittenDate> ap23_slashed_date(const char* at) {
  int32_t fields[3] = {};
  if (ap23_fields(at, '/', fields, &at) != 3) return std::nullopt;
  WrittenDate date;
  if (fields[2] <= 31) {
    date.year = ap23_full_year(fields[0]);
    date.month = fields[1];
    date.day = fields[2];
  } else if (fields[0] > 12 || fields[1] > 12) {
    date.year = fields[2];
    date.day = fields[0] > 12 ? fields[0] : fields[1];
    date.month = fields[0] > 12 ? fields[1] : fields[0];
  } else {
    return std::nullopt;
  }
  if (*at != '\0' && (!ap23_blanks(&at) || !ap23_time_of_day(at, &date))) return std::nullopt;
  return date;
}

}  // namespace

// Year/month/day apart by '/', as the library's callers read a ##DATE and
// a ##LONGDATE: a month of 1 to 12 and a day of 1 to 31, whatever the
// month; a year below 1900 is counted from 1900 as the broken-down time
// counts it, 0 to 69 from 2000 (98 is 1998, 24 is 2024).
std::optional<WrittenDate> ap23_year_month_day(const char* text, const char** rest) {
  int32_t fields[3] = {};
  if (ap23_fields(text, '/', fields, rest) != 3 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31)
    return std::nullopt;
  WrittenDate date;
  date.year = fields[0] >= 1900 ? fields[0] : fields[0] + (fields[0] < 70 ? 2000 : 1900);
  date.month = fields[1];
  date.day = fields[2];
  return date;
}

// Hours, minutes and seconds apart by ':', as the library's callers read a
// ##TIME and a ##LONGDATE's time: two at least, within a day, a second of
// 60 too.
bool ap23_hours_minutes_seconds(const char* text, WrittenDate* date, const char** rest) {
  int32_t fields[3] = {};
  const int count = ap23_fields(text, ':', fields, rest);
  if (count < 2 || fields[0] > 23 || fields[1] > 59 || (count == 3 && fields[2] > 60)) return false;
  date->hour = fields[0];
  date->minute = fields[1];
  date->second = count == 3 ? fields[2] : 0;
  date->timed = true;
  return true;
}

// A ##LONGDATE as the library's callers read it: its year/month/day, a
// blank, its time, a fraction after '.', and a zone, a sign and four
// digits ("+0100") found anywhere after them.
std::optional<WrittenDate> ap23_long_date_fields(const char* text) {
  const char* rest = nullptr;
  std::optional<WrittenDate> date = ap23_year_month_day(text, &rest);
  if (!date || !ap23_hours_minutes_seconds(rest, &*date, &rest)) return date;
  if (ap23_mark(&rest, '.')) {
    while (*rest >= '0' && *rest <= '9') ++rest;
  }
  const char* zone = std::strpbrk(rest, "+-");
  if (zone == nullptr) return date;
  int32_t digits[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (zone[1 + i] < '0' || zone[1 + i] > '9') return date;
    digits[i] = zone[1 + i] - '0';
  }
  date->zone = (zone[0] == '-' ? -1 : 1) * ((digits[0] * 10 + digits[1]) * 60 + digits[2] * 10 + digits[3]);
  return date;
}

// The date of the first form the text is written in, its fields as
// written; none where it is in none.
std::optional<WrittenDate> ap23_date_in_a_form(const std::string& text) {
  for (auto form : {ap23_iso_date, ap23_day_first_date, ap23_c_date, ap23_slashed_date}) {
    if (std::optional<WrittenDate> date = form(text.c_str())) return date;
  }
  return std::nullopt;
}

// "Y/M/D" or "H:M:S": up to three whole numbers between separators; the
// text after the last one read.
int ap23_fields(const char* text, char separator, int32_t* fields, const char** rest) {
  int read = 0;
  while (read < 3) {
    while (*text == ' ') ++text;
    if (*text < '0' || *text > '9') break;
    int32_t number = 0;
    while (*text >= '0' && *text <= '9') {
      if (number < 100000) number = number * 10 + (*text - '0');
      ++text;
    }
    fields[read++] = number;
    if (*text != separator) break;
    ++text;
  }
  if (rest != nullptr) *rest = text;
  return read;
}
