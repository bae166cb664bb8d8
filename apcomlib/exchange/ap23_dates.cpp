// The JCAMP-DX reader's dates: ##DATE, ##LONGDATE and ##TIME taken by the
// reading's date rules (ap23_DateRules) and settled into the stored
// collection time. As written, the command line's way, a date is read in
// the forms writers use and a time of day on one clock (12-hour times and
// zones too), each date checked against the calendar and the local clocks
// and stored where the native file holds it, with a note for each not kept
// as written; the library's callers read year/month/day and hours,
// minutes and seconds as they always have. ap23_read.cpp calls it for each
// date record and once the records are done.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "components/gaml/dates.h"
#include "exchange/ap23_internal.h"
#include "platform/timelocale.h"
#include "util/util.h"

namespace {

using WrittenDate = ap23_WrittenDate;

constexpr const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                   "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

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
    std::string name(kWeekdays[weekday], 3);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == name) return weekday;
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

// Whether the fields name a day of the calendar and a time of a day: 24:00
// too, the midnight that ends a day as ISO 8601 writes it, and a second of
// 60, whose minute its instant decides (ap23_settle_date).
bool ap23_on_the_calendar(const WrittenDate& date) {
  const bool days_end = date.hour == 24 && date.minute == 0 && date.second == 0 && !date.fraction;
  return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= gamldates::detail::days_in_month(date.year, date.month) && (date.hour <= 23 || days_end) &&
         date.minute <= 59 && date.second <= 60;
}

int64_t ap23_days_since_1970(const WrittenDate& date) {
  return gamldates::days_from_civil(date.year, date.month, date.day);
}

// The weekday, 0 (Sunday) to 6, of the date's day: 1970-01-01 was a Thursday.
int32_t ap23_weekday_of(const WrittenDate& date) {
  const int64_t weekday = (ap23_days_since_1970(date) + 4) % 7;
  return static_cast<int32_t>(weekday < 0 ? weekday + 7 : weekday);
}

// The date as a local broken-down time (a std::tm, or the library's
// GU4_TM), its year counted from 1900.
template <class BrokenDown>
BrokenDown ap23_broken_down(const WrittenDate& date) {
  BrokenDown when{};
  when.tm_year = date.year - 1900;
  when.tm_mon = date.month - 1;
  when.tm_mday = date.day;
  when.tm_hour = date.hour;
  when.tm_min = date.minute;
  when.tm_sec = date.second;
  when.tm_isdst = -1;
  return when;
}

// The date moved to local time as the library's callers move a zone's time:
// by the local zone's offset east of UTC (its daylight saving counted when
// the date lies in it) less the zone's; a zone of 0 leaves it as it is.
// The minutes may pass 59: the local time's count carries them.
void ap23_move_to_local(WrittenDate* date) {
  if (!date->zone) return;
  const int32_t zone = *date->zone;
  date->zone.reset();
  if (zone == 0) return;
  TIME_ZONE_INFORMATION information{};
  GetTimeZoneInformation(&information);
  int32_t local = -information.Bias;
  GU4_TM probe = ap23_broken_down<GU4_TM>(*date);
  const GU4_CALTIME calendar = GU4_Timeout(GU4_tm2Time(&probe));
  const GU4_TM* broken = GU4_localtime(&calendar);
  if (broken != nullptr && broken->tm_isdst > 0) local -= information.DaylightBias;
  date->minute += local - zone;
}

// Seconds since 1970 of the date's fields read as UTC; minutes past 59 and
// 24:00 carried over.
int64_t ap23_seconds_as_utc(const WrittenDate& date) {
  return ap23_days_since_1970(date) * 86400 + date.hour * 3600 + date.minute * 60 + date.second;
}

// The instant the clocks showed the date's local time with daylight-saving
// time in effect or not (`daylight`); none where they did not show it so.
std::optional<int64_t> ap23_shown_with(const WrittenDate& date, bool daylight) {
  std::tm local = ap23_broken_down<std::tm>(date);
  local.tm_isdst = daylight ? 1 : 0;
  int64_t calendar = 0;
  if (!platform::calendar_from_local(&local, &calendar) || local.tm_isdst != (daylight ? 1 : 0) ||
      local.tm_mday != date.day || local.tm_hour != date.hour || local.tm_min != date.minute)
    return std::nullopt;
  return calendar;
}

// How the local clocks showed a date's time: never, once or twice.
enum class ap23_Shown { never, once, twice };

// Seconds since 1970 of the date: the instant its zone names, or its local
// time; a day alone starts when the local clocks first showed it, and
// 24:00 is the next day's start. A local time the clocks showed twice, as
// they were put back, is the first of the two, as a day starts when they
// first showed it. None where the platform cannot reckon it, or where the
// local clocks never showed it (a time the change to daylight-saving time
// skipped, a day a zone left out); `*shown` says which.
std::optional<int64_t> ap23_seconds_of(const WrittenDate& date, ap23_Shown* shown) {
  const int64_t as_utc = ap23_seconds_as_utc(date);
  *shown = ap23_Shown::once;
  if (date.zone) return as_utc - int64_t{*date.zone} * 60;
  std::tm local = ap23_broken_down<std::tm>(date);
  int64_t calendar = 0;
  if (!platform::calendar_from_local(&local, &calendar)) return std::nullopt;
  // The platform moves a time the clocks skipped to one they showed: for a
  // day's start whose midnight was skipped (clocks going from 00:00 to
  // 01:00), the first time of that day they showed.
  const int64_t shown_at = gamldates::seconds_as_utc_of(local);
  const bool day_start = !date.timed || date.hour == 24;
  const bool day_starts_later = day_start && shown_at > as_utc && shown_at < as_utc + 86400;
  if (shown_at != as_utc && !day_starts_later) {
    *shown = ap23_Shown::never;
    return std::nullopt;
  }
  if (date.hour == 24) return calendar;
  const std::optional<int64_t> in_daylight = ap23_shown_with(date, true);
  const std::optional<int64_t> in_standard = ap23_shown_with(date, false);
  if (!in_daylight || !in_standard || *in_daylight == *in_standard) return calendar;
  *shown = ap23_Shown::twice;
  return std::min(*in_daylight, *in_standard);
}

// The stored time of seconds since 1970; none where the native file's
// count of seconds does not hold it. The count 0 stands for no time, so
// its first second is not held; its last, 2^32 - 1, is.
std::optional<GU4_TIME> ap23_stored_of(int64_t calendar) {
  const int64_t stored = calendar + GU4_TIME_OFFSET;
  if (stored <= 0 || stored > int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<GU4_TIME>(stored);
}

// The stored time as the local time's count gives it, a day of 31 in a
// month of 30 carried into the next month as a minute of 60 into the next
// hour: the instant a zone names, or the local time a zone moves the date
// to. The record keeps its time where a zone's instant is not held.
void ap23_count_to_stored(WrittenDate date, const ap23_DateRules& rules, AP41_HEADERDATA* record) {
  if (date.zone && rules.zone_names_an_instant) {
    if (const std::optional<GU4_TIME> stored = ap23_stored_of(ap23_seconds_as_utc(date) - int64_t{*date.zone} * 60))
      record->time = *stored;
    return;
  }
  ap23_move_to_local(&date);
  const GU4_TM when = ap23_broken_down<GU4_TM>(date);
  record->time = GU4_tm2Time(&when);
}

// The months whose last day ended in a leap second, 23:59:60 UTC, as
// year * 100 + month: the 27 inserted from 1972 to 2016, each on 30 June or
// 31 December.
constexpr int64_t kLeapSecondMonths[] = {
    197206, 197212, 197312, 197412, 197512, 197612, 197712, 197812, 197912, 198106, 198206, 198306, 198506, 198712,
    198912, 199012, 199206, 199306, 199406, 199512, 199706, 199812, 200512, 200812, 201206, 201506, 201612};

// Whether a leap second followed `calendar`: 23:59:59 UTC of the last day
// of a month that ended in one.
bool ap23_before_a_leap_second(int64_t calendar) {
  if ((calendar + 1) % 86400 != 0 || gamldates::fields_of(calendar + 1).day != 1) return false;
  const gamldates::WrittenDate day = gamldates::fields_of(calendar);
  return std::count(std::begin(kLeapSecondMonths), std::end(kLeapSecondMonths), day.year * 100 + day.month) != 0;
}

std::string ap23_two(int32_t number) {
  return std::string{static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
}

std::string ap23_day_text(int64_t year, int32_t month, int32_t day) {
  return std::to_string(year) + "-" + ap23_two(month) + "-" + ap23_two(day);
}

// The day after the date's.
std::string ap23_next_day_text(const WrittenDate& date) {
  const gamldates::WrittenDate next = gamldates::fields_of((ap23_days_since_1970(date) + 1) * 86400);
  return ap23_day_text(next.year, next.month, next.day);
}

// The forms a note names for a date and for a time in no form.
constexpr const char* kDateForms =
    "(2024-03-05T14:22:01, 2024/03/05, 05.03.2024, 12-MAY-1998 or Tue Mar 05 14:22:01 2024)";
constexpr const char* kTimeForms = "(14:22:01, 2:22:01 PM, 14:22:01+05:00)";

// The note for a date or a time (`what`) written in none of `forms`, and
// what comes of it.
std::string ap23_in_no_form(const char* what, const std::string& written, const char* forms, const char* so) {
  return std::string(what) + " " + ap23_quoted(written) + " is in no form the reader knows " + forms + ", so " + so;
}

// Whether a date or time read and passed over names another day or time
// than the one kept: another instant, where both name theirs by a zone
// (for a time alone, another time of day in UTC); else another day, where
// it gives one, or another time of day, where it gives one.
bool ap23_names_another(const WrittenDate& other, const WrittenDate& kept) {
  const bool has_day = other.month != 0;
  if (other.timed && kept.timed && other.zone && kept.zone) {
    auto in_utc = [has_day](const WrittenDate& date) {
      const int64_t of_day = date.hour * 3600 + date.minute * 60 + date.second - int64_t{*date.zone} * 60;
      return has_day ? ap23_days_since_1970(date) * 86400 + of_day : of_day;
    };
    const int64_t apart = in_utc(other) - in_utc(kept);
    return has_day ? apart != 0 : apart % 86400 != 0;
  }
  const bool other_day = has_day && (other.year != kept.year || other.month != kept.month || other.day != kept.day);
  const bool other_time = other.timed && (!kept.timed || other.hour != kept.hour || other.minute != kept.minute ||
                                          other.second != kept.second);
  return other_day || other_time;
}

}  // namespace

std::string ap23_without_comment(const std::string& value) {
  const std::string written = value.substr(0, value.find("$$"));
  return written.substr(0, written.find_last_not_of(" \t") + 1);
}

void ap23_take_date(ap23_ReadState* state, const std::string& value, bool long_date) {
  const bool writers_forms = state->rules.dates.writers_forms;
  const bool after_long_date = state->long_date && !long_date;
  if (after_long_date && !writers_forms) return;
  const std::string text = ap23_without_comment(value);
  std::optional<WrittenDate> date;
  if (writers_forms) {
    date = ap23_date_in_a_form(text);
  } else if (long_date) {
    date = ap23_long_date_fields(value.c_str());
  } else {
    date = ap23_year_month_day(value.c_str(), nullptr);
  }
  // A ##LONGDATE wins over a ##DATE; of two of a kind, the last.
  if (date && after_long_date) {
    state->passed_over.emplace_back("its date " + ap23_quoted(text), *date);
  } else if (date) {
    if (state->written_date)
      state->passed_over.emplace_back("its date " + ap23_quoted(state->date_text), *state->written_date);
    state->written_date = date;
    state->date_text = text;
    state->long_date = state->long_date || long_date;
  } else if (state->unread_date.empty()) {
    state->unread_date = text;
  }
}

void ap23_take_time(ap23_ReadState* state, const std::string& value) {
  const std::string text = ap23_without_comment(value);
  WrittenDate time;
  bool read = false;
  if (state->rules.dates.writers_forms) {
    read = ap23_time_of_day(text.c_str(), &time);
  } else {
    // A ##TIME after a ##LONGDATE is taken only where no time is given yet.
    if (state->long_date && (state->written_date->timed || state->written_time)) return;
    read = ap23_hours_minutes_seconds(value.c_str(), &time, nullptr);
  }
  if (read) {
    if (state->written_time)
      state->passed_over.emplace_back("its time " + ap23_quoted(state->time_text), *state->written_time);
    state->written_time = time;
    state->time_text = text;
  } else if (state->unread_time.empty()) {
    state->unread_time = text;
  }
}

bool ap23_dated_and_timed(const ap23_ReadState& state) {
  return state.written_date && (state.written_date->timed || state.written_time);
}

void ap23_settle_date(ap23_ReadState* state) {
  const ap23_DateRules& rules = state->rules.dates;
  // Notes go with the other notes of what is stored otherwise than written.
  std::vector<std::string> unsaid;
  std::vector<std::string>& notes = state->rules.says_changes ? state->notes : unsaid;
  if (!state->written_date) {
    if (!state->unread_date.empty()) {
      notes.push_back(
          ap23_in_no_form("its date", state->unread_date, kDateForms, "the spectrum has no collection time"));
    } else if (state->written_time || !state->unread_time.empty()) {
      notes.push_back("its time " + ap23_quoted(state->written_time ? state->time_text : state->unread_time) +
                      " is given without a date, so the spectrum has no collection time");
    }
    return;
  }
  WrittenDate date = *state->written_date;
  // What the notes quote: the whole date and time written, and the text
  // the time of day was read from.
  std::string written = "its date " + ap23_quoted(state->date_text);
  std::string time_written = written;
  if (!date.timed && state->written_time) {
    const int32_t weekday = date.weekday;
    date = *state->written_time;
    date.year = state->written_date->year;
    date.month = state->written_date->month;
    date.day = state->written_date->day;
    date.weekday = weekday;
    time_written = "its time " + ap23_quoted(state->time_text);
    written += " with " + time_written;
  } else if (!date.timed && !rules.day_alone_is_its_start) {
    return;
  } else if (!date.timed && !state->unread_time.empty()) {
    notes.push_back(ap23_in_no_form("its time", state->unread_time, kTimeForms,
                                    "the spectrum's collection time is the start of its day"));
  }
  // What else the file states of its date and time: left out, said where
  // it is in no form or names another day or time than the one kept.
  const bool time_kept = state->written_date->timed || state->written_time;
  if (!state->unread_date.empty()) {
    notes.push_back(ap23_in_no_form("its date", state->unread_date, kDateForms, "it is left out"));
  }
  if (!state->unread_time.empty() && time_kept) {
    notes.push_back(ap23_in_no_form("its time", state->unread_time, kTimeForms, "it is left out"));
  }
  std::vector<std::pair<std::string, WrittenDate>> passed_over = state->passed_over;
  if (state->written_date->timed && state->written_time)
    passed_over.emplace_back("its time " + ap23_quoted(state->time_text), *state->written_time);
  for (const auto& [words, other] : passed_over) {
    if (ap23_names_another(other, date)) {
      notes.push_back(words + " names another day or time than " + (other.month != 0 ? written : time_written) +
                      ", which is read instead, so it is left out");
    }
  }
  if (!rules.calendar_checked) return ap23_count_to_stored(date, rules, state->record);
  auto undated = [&notes, &written](const std::string& why) {
    notes.push_back(written + " " + why + ", so the spectrum has no collection time");
  };
  const char* off_the_calendar = "names a day or a time of day that the calendar does not have";
  if (!ap23_on_the_calendar(date)) return undated(off_the_calendar);
  if (date.weekday >= 0 && date.weekday != ap23_weekday_of(date)) {
    return undated("names another weekday than its day's, " + ap23_day_text(date.year, date.month, date.day) +
                   ", a " + kWeekdays[ap23_weekday_of(date)]);
  }
  // The native file counts seconds without leap seconds.
  const bool leap_second = date.second == 60;
  if (leap_second) date.second = 59;
  if (!rules.zone_names_an_instant) ap23_move_to_local(&date);
  ap23_Shown shown = ap23_Shown::once;
  const std::optional<int64_t> calendar = ap23_seconds_of(date, &shown);
  if (shown == ap23_Shown::never) return undated("names a day or a time of day that the local time zone skipped");
  if (leap_second && calendar && !ap23_before_a_leap_second(*calendar)) return undated(off_the_calendar);
  // What is kept of a date the native file cannot hold goes unsaid: nothing is.
  const std::optional<GU4_TIME> stored = calendar ? ap23_stored_of(*calendar) : std::nullopt;
  if (!stored) return undated("lies outside the native file's dates, " GU4_STORED_TIME_SPAN);
  if (shown == ap23_Shown::twice) {
    notes.push_back(written + " names a local time the clocks showed twice, as they were put back, so the first, " +
                    gamldates::with_offset(ap23_seconds_as_utc(date), *calendar) + ", is kept");
  }
  if (date.fraction) {
    notes.push_back(time_written + " gives a fraction of a second, and the native file keeps whole seconds, so the "
                                   "fraction is dropped");
  }
  if (leap_second) {
    notes.push_back(time_written + " gives a leap second, :60, which the native file's count of seconds does not "
                                   "hold, so the second before it, :59, is kept");
  }
  if (date.hour == 24) {
    notes.push_back(time_written + " ends its day at 24:00, which is kept as the start of the next, " +
                    ap23_next_day_text(date));
  }
  if (!date.unread.empty()) {
    notes.push_back(time_written + " ends in " + ap23_quoted(date.unread) +
                    ", which the reader does not read, so that is left out" +
                    (date.zone ? "" : " and the time taken as local time (a zone is written Z, +05:00 or UTC+5)"));
  }
  state->record->time = *stored;
}
