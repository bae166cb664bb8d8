// What the JCAMP-DX reader's date files share, and nothing outside them
// includes: the forms a date or a time of day is written in
// (ap23_date_forms.cpp) and where a date lies in time, by the calendar,
// the local clocks and the native file's count of seconds
// (ap23_date_calendar.cpp), which ap23_dates.cpp takes each date and time
// record through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exchange/ap23_reading.h"
#include "util/util.h"

constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The forms (ap23_date_forms.cpp).

// "Y/M/D" or "H:M:S": up to three whole numbers between separators; the
// text after the last one read, into `rest` where it is given.
int ap23_fields(const char* text, char separator, int32_t* fields, const char** rest);
// A time of day as a ##TIME or a date writes it, its zone and what follows
// them; false where no clock stands first.
bool ap23_time_of_day(const char* at, ap23_WrittenDate* date);
// The date of the first of the writers' forms the text is written in.
std::optional<ap23_WrittenDate> ap23_date_in_a_form(const std::string& text);
// As the library's callers read them: a ##DATE's year/month/day, a
// ##TIME's hours, minutes and seconds, a ##LONGDATE's both and its zone.
std::optional<ap23_WrittenDate> ap23_year_month_day(const char* text, const char** rest);
bool ap23_hours_minutes_seconds(const char* text, ap23_WrittenDate* date, const char** rest);
std::optional<ap23_WrittenDate> ap23_long_date_fields(const char* text);

// The calendar and the clocks (ap23_date_calendar.cpp).

// Whether the fields name a day of the calendar and a time of a day.
bool ap23_on_the_calendar(const ap23_WrittenDate& date);
int64_t ap23_days_since_1970(const ap23_WrittenDate& date);
// The weekday, 0 (Sunday) to 6, of the date's day.
int32_t ap23_weekday_of(const ap23_WrittenDate& date);
// The date moved to local time as the library's callers move a zone's time.
void ap23_move_to_local(ap23_WrittenDate* date);
// Seconds since 1970 of the date's fields read as UTC.
int64_t ap23_seconds_as_utc(const ap23_WrittenDate& date);
// How the local clocks showed a date's time: never, once or twice.
enum class ap23_Shown { never, once, twice };
// Seconds since 1970 of the date: the instant its zone names, or its local
// time; none where it cannot be told, `*shown` saying how the clocks
// showed it.
std::optional<int64_t> ap23_seconds_of(const ap23_WrittenDate& date, ap23_Shown* shown);
// The stored time of seconds since 1970; none where the native file's
// count of seconds does not hold it.
std::optional<GU4_TIME> ap23_stored_of(int64_t calendar);
// The stored time as the local time's count gives it, into the record.
void ap23_count_to_stored(ap23_WrittenDate date, const ap23_DateRules& rules, AP41_HEADERDATA* record);
// Whether a leap second followed `calendar`.
bool ap23_before_a_leap_second(int64_t calendar);
