// The JCAMP-DX reader's dates as the command line reads them, as written:
// a ##DATE or ##LONGDATE in the forms writers use, a ##TIME beside it, each
// date checked against the calendar and stored where the native file holds
// it, and a note for each date or time not kept as written. The library's
// callers read dates as they always have (ap23_read.cpp).
#include <cctype>
#include <cstdint>
#include <ctime>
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

// A time "14:22" or "14:22:01", a fraction of a second after it passed over.
bool ap23_clock(const char** at, WrittenDate* date) {
  if (!ap23_digits(at, 1, 2, &date->hour) || !ap23_mark(at, ':') || !ap23_digits(at, 2, 2, &date->minute))
    return false;
  date->second = 0;
  if (ap23_mark(at, ':')) {
    if (!ap23_digits(at, 2, 2, &date->second)) return false;
    int32_t fraction = 0;
    if (ap23_mark(at, '.') && !ap23_digits(at, 1, 9, &fraction)) return false;
  }
  date->timed = true;
  return true;
}

// A zone "Z", "+01:00", "+0100" or "+01", and the text's end.
bool ap23_zone(const char* at, WrittenDate* date) {
  if (*at == '\0') return true;
  if (ap23_mark(&at, 'Z')) {
    date->zone = 0;
    return *at == '\0';
  }
  const int32_t sign = *at == '-' ? -1 : 1;
  // Two digits each, hours and minutes, "+0100" as "+01:00".
  auto two_digits = [&at](int32_t* value) {
    if (at[0] < '0' || at[0] > '9' || at[1] < '0' || at[1] > '9') return false;
    *value = (at[0] - '0') * 10 + (at[1] - '0');
    at += 2;
    return true;
  };
  int32_t hours = 0, minutes = 0;
  if (!(ap23_mark(&at, '+') || ap23_mark(&at, '-')) || !two_digits(&hours)) return false;
  ap23_mark(&at, ':');
  if (*at != '\0' && !two_digits(&minutes)) return false;
  if (*at != '\0' || hours > 23 || minutes > 59) return false;
  date->zone = sign * (hours * 60 + minutes);
  return true;
}

// A time after a date, then blanks and its zone, to the text's end.
bool ap23_time_and_zone(const char* at, WrittenDate* date) {
  if (!ap23_clock(&at, date)) return false;
  ap23_blanks(&at);
  return ap23_zone(at, date);
}

// ISO 8601: "2024-03-05", with a time after "T" or blanks, and its zone.
std::optional<WrittenDate> ap23_iso_date(const char* at) {
  WrittenDate date;
  if (!ap23_digits(&at, 4, 4, &date.year) || !ap23_mark(&at, '-') || !ap23_digits(&at, 1, 2, &date.month) ||
      !ap23_mark(&at, '-') || !ap23_digits(&at, 1, 2, &date.day))
    return std::nullopt;
  if (*at != '\0' && (!(ap23_mark(&at, 'T') || ap23_blanks(&at)) || !ap23_time_and_zone(at, &date)))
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
  if (*at != '\0' && (!ap23_blanks(&at) || !ap23_time_and_zone(at, &date))) return std::nullopt;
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

// Whether the fields name a day of the calendar and a time of a day; a
// second of 60, a leap second, is one.
bool ap23_on_the_calendar(const WrittenDate& date) {
  return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= gamldates::detail::days_in_month(date.year, date.month) && date.hour <= 23 &&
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

// The stored time of the date: the instant its zone names, or its local
// time; none where the native file's count of seconds does not hold it.
// The count 0 stands for no time, so its first second is not held; its
// last, 2^32 - 1, is.
std::optional<GU4_TIME> ap23_stored_of(const WrittenDate& date) {
  int64_t calendar = 0;
  if (date.zone) {
    calendar = ap23_days_since_1970(date) * 86400 + date.hour * 3600 + date.minute * 60 + date.second -
               int64_t{*date.zone} * 60;
  } else {
    std::tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = date.hour;
    local.tm_min = date.minute;
    local.tm_sec = date.second;
    local.tm_isdst = -1;
    if (!platform::calendar_from_local(&local, &calendar)) return std::nullopt;
  }
  const int64_t stored = calendar + GU4_TIME_OFFSET;
  if (stored <= 0 || stored > int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<GU4_TIME>(stored);
}

std::string ap23_two(int32_t number) {
  return std::string{static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
}

std::string ap23_day_text(const WrittenDate& date) {
  return std::to_string(date.year) + "-" + ap23_two(date.month) + "-" + ap23_two(date.day);
}

std::string ap23_undated(const std::string& date_text, const std::string& why) {
  return "its date " + ap23_quoted(date_text) + " " + why + ", so the spectrum has no collection time";
}

}  // namespace

std::string ap23_without_comment(const std::string& value) {
  const std::string written = value.substr(0, value.find("$$"));
  return written.substr(0, written.find_last_not_of(" \t") + 1);
}

void ap23_take_written_date(ap23_ReadState* state, const std::string& value, bool long_date) {
  if (state->long_date && !long_date) return;
  const std::string text = ap23_without_comment(value);
  if (std::optional<WrittenDate> date = ap23_date_in_a_form(text)) {
    state->written_date = date;
    state->date_text = text;
    state->long_date = state->long_date || long_date;
  } else if (state->unread_date.empty()) {
    state->unread_date = text;
  }
}

void ap23_take_written_time(ap23_ReadState* state, const std::string& value) {
  const std::string text = ap23_without_comment(value);
  int32_t fields[3] = {};
  const int count = ap23_fields(text.c_str(), ':', fields, nullptr);
  if (count >= 2 && fields[0] <= 23 && fields[1] <= 59 && (count < 3 || fields[2] <= 60)) {
    WrittenDate time;
    time.hour = fields[0];
    time.minute = fields[1];
    time.second = count == 3 ? fields[2] : 0;
    time.timed = true;
    state->written_time = time;
    state->time_text = text;
  } else if (state->unread_time.empty()) {
    state->unread_time = text;
  }
}

void ap23_settle_written_date(ap23_ReadState* state) {
  std::vector<std::string>& notes = state->notes;
  if (!state->written_date) {
    if (!state->unread_date.empty()) {
      notes.push_back(ap23_undated(state->unread_date,
                                   "is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, 05.03.2024, "
                                   "12-MAY-1998 or Tue Mar 05 14:22:01 2024)"));
    }
    return;
  }
  WrittenDate date = *state->written_date;
  if (!ap23_on_the_calendar(date)) {
    notes.push_back(ap23_undated(state->date_text, "names a day or a time of day that the calendar does not have"));
    return;
  }
  if (date.weekday >= 0 && date.weekday != ap23_weekday_of(date)) {
    notes.push_back(ap23_undated(state->date_text, "names another weekday than its day's, " + ap23_day_text(date) +
                                                       ", a " + kWeekdays[ap23_weekday_of(date)]));
    return;
  }
  // The date's own time wins over a ##TIME beside it.
  std::string time_text = state->date_text;
  const char* time_noun = "date";
  if (!date.timed && state->written_time) {
    date.hour = state->written_time->hour;
    date.minute = state->written_time->minute;
    date.second = state->written_time->second;
    time_text = state->time_text;
    time_noun = "time";
  } else if (!date.timed && !state->unread_time.empty()) {
    notes.push_back("its time " + ap23_quoted(state->unread_time) +
                    " is in no form the reader knows (14:22:01), so the spectrum's collection time is the start "
                    "of its day");
  }
  // The native file counts seconds without leap seconds.
  if (date.second == 60) {
    date.second = 59;
    notes.push_back(std::string("its ") + time_noun + " " + ap23_quoted(time_text) +
                    " gives a leap second, :60, which the native file's count of seconds does not hold, so the "
                    "second before it, :59, is kept");
  }
  if (const std::optional<GU4_TIME> stored = ap23_stored_of(date)) {
    state->record->time = *stored;
  } else {
    notes.push_back(ap23_undated(state->date_text, "lies outside the native file's dates, " GU4_STORED_TIME_SPAN));
  }
}
