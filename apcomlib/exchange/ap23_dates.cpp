// The JCAMP-DX reader's dates: ##DATE, ##LONGDATE and ##TIME taken by the
// reading's date rules (ap23_DateRules), in the forms of
// ap23_date_forms.cpp, and settled into the stored collection time by the
// calendar and the clocks (ap23_date_calendar.cpp). As written, the
// command line's way, each date is checked and stored where the native
// file holds it, with a note for each not kept as written; the library's
// callers' way stores what the local time's count gives. ap23_records.cpp
// calls it for each date record, and ap23_read.cpp once the records are
// done.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/gaml/dates.h"
#include "exchange/ap23_dates.h"
#include "util/util.h"

namespace {

using WrittenDate = ap23_WrittenDate;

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
