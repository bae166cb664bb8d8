// Where a date the JCAMP-DX reader reads lies in time: whether the
// calendar has its day and time, its weekday, its instant by its zone or by
// the local clocks (a time they skipped or showed twice), the move of a
// zone's time to local time as the library's callers make it, leap
// seconds, and the native file's count of seconds that stores it.
// ap23_dates.cpp calls it to settle a block's collection time.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <optional>

#include "components/gaml/dates.h"
#include "exchange/ap23_dates.h"
#include "platform/timelocale.h"
#include "util/util.h"

namespace {

using WrittenDate = ap23_WrittenDate;

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

// The months whose last day ended in a leap second, 23:59:60 UTC, as
// year * 100 + month: the 27 inserted from 1972 to 2016, each on 30 June or
// 31 December.
constexpr int64_t kLeapSecondMonths[] = {
    197206, 197212, 197312, 197412, 197512, 197612, 197712, 197812, 197912, 198106, 198206, 198306, 198506, 198712,
    198912, 199012, 199206, 199306, 199406, 199512, 199706, 199812, 200512, 200812, 201206, 201506, 201612};

}  // namespace

// Whether a leap second followed `calendar`: 23:59:59 UTC of the last day
// of a month that ended in one.
bool ap23_before_a_leap_second(int64_t calendar) {
  if ((calendar + 1) % 86400 != 0 || gamldates::fields_of(calendar + 1).day != 1) return false;
  const gamldates::WrittenDate day = gamldates::fields_of(calendar);
  return std::count(std::begin(kLeapSecondMonths), std::end(kLeapSecondMonths), day.year * 100 + day.month) != 0;
}
