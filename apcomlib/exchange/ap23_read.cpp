// The JCAMP-DX reader: a block read whole, its records (ap23_records.cpp)
// filling a new spectrum's header, which the rules finish and check, then
// its table (ap23_tables.cpp); a file's blocks give their spectra through
// ap23_link.cpp, and what the reader finds goes to the call report. It
// owns the rules of each way of reading (ap23_Rules). The class's
// dispatcher calls ap23_Read for message 36, the way the library's callers
// read; the command line calls it to read as written (ap23_Reading).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/ap23_reading.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "util/util.h"

namespace {

// A record's continuation lines are handled to this many characters in all.
constexpr size_t kMostRecord = 65536;

// What the rules store otherwise than the file writes it, in notes: X in
// seconds, and units the native file does not know where they stay so.
void ap23_note_changes(ap23_ReadState* state) {
  const AP41_HEADERDATA* record = state->record;
  // A record that names no unit says so; one whose unit the native file
  // does not know is quoted.
  auto unknown = [state](const char* axis, const char* label, const std::string& units) {
    const std::string named = units.empty() ? std::string("its ") + label + " names no units, so its " + axis + " units"
                                            : std::string("its ") + axis + " units " + ap23_quoted(units) +
                                                  " are none that the native file knows, so they";
    state->notes.push_back(named + " are stored as \"other\"");
  };
  if (state->unknown_x_units && !state->interferogram && record->x_units == AP63_OTHER_UNITS)
    unknown("X", "##XUNITS", *state->unknown_x_units);
  if (state->unknown_y_units && record->y_units == AP63_OTHER_UNITS)
    unknown("Y", state->interferogram ? "##AUNITS" : "##YUNITS", *state->unknown_y_units);
  if (state->x_scale != 1.0f && !state->interferogram)
    state->notes.push_back("X in seconds are kept as minutes, each divided by 60");
}

// What a ##DELTAX restates, checked against the step of the X axis that
// ##FIRSTX, ##LASTX and ##NPOINTS give, which is kept: a note where they
// differ by more than the digits all three are written to allow.
void ap23_check_step(ap23_ReadState* state) {
  const uint32_t points = state->record->points;
  if (!state->step_restated || !state->first_x_written || !state->last_x_written || points < 2) return;
  const ap23_Restated& first = *state->first_x_written;
  const ap23_Restated& last = *state->last_x_written;
  const double step = (last.value - first.value) / (points - 1);
  const double allowed = state->step_restated->last_digit + (first.last_digit + last.last_digit) / (points - 1);
  const double stated = state->step_restated->value;
  if (std::fabs(stated - step) <= allowed + 1e-9 * std::fabs(step)) return;
  state->notes.push_back(state->step_restated->record + " says a step of " + state->step_restated->written +
                         ", where its ##FIRSTX, ##LASTX and ##NPOINTS give " + ap23_told_apart(stated, step).second +
                         ": the X are kept at the step they give");
}

// The header values that follow from the records; false when the X range
// cannot be that of a table (both ends 0, equal or not finite).
bool ap23_finish_header(ap23_ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  // The record is packed: its fields are read into values, not referred to.
  const float first_x = record->first_x;
  const float last_x = record->last_x;
  const float low = std::min(first_x, last_x);
  const float high = std::max(first_x, last_x);
  if (!state->refused_record.empty()) {
    state->problem = state->refused_record;
    return false;
  }
  // Pairs at their own X give them.
  const bool own_x = state->pairs_table && state->rules.pairs_at_own_x;
  // The lines' own X are no stand-in for a limit not stated: they may be
  // written to fewer digits than the limits.
  if (state->rules.x_limits_stated && !own_x && !state->interferogram &&
      !(state->first_x_written && state->last_x_written)) {
    const char* missing = state->first_x_written  ? "##LASTX is"
                          : state->last_x_written ? "##FIRSTX is"
                                                  : "##FIRSTX and ##LASTX are";
    state->problem = std::string("its ") + missing + " missing before the table at line " + std::to_string(state->table_line);
    return false;
  }
  if (!own_x && AP1_KovFloatCompareSG_MATH(record->first_x, 0.0f) && AP1_KovFloatCompareSG_MATH(record->last_x, 0.0f)) {
    state->problem = "its ##FIRSTX and ##LASTX are both 0, or not given, before the table at line " +
                     std::to_string(state->table_line);
    return false;
  }
  if (state->raman) {
    record->y_units = kRamanIntensity;
    if (record->x_units == kWavenumbers && low < 4000.0f && !own_x)
      record->x_units = kRamanShift;
  }
  ap23_settle_date(state);
  if (state->rules.says_changes) ap23_note_changes(state);
  if (state->rules.restatements_checked && !state->pairs_table && !state->interferogram) ap23_check_step(state);
  record->NumScans = 1;
  record->NumScanPts = record->points;
  if (!state->interferogram) {
    record->SSP = high >= 7850.0f ? 1.0f : 2.0f;
  } else {
    record->first_x = 0.0f;
    record->last_x = record->points > 0 ? static_cast<float>(record->points - 1) : 0.0f;
    record->x_units = AP41_XUNITS_POINTS;
    record->LaserFreq = kDefaultLaser;
  }
  ap23_post_peak_points(record);
  record->first_x = static_cast<float>(record->first_x * ap23_x_scale(*state));
  record->last_x = static_cast<float>(record->last_x * ap23_x_scale(*state));
  // Only a spectrum of one point lies at one X.
  if (own_x || (std::isfinite(record->first_x) && std::isfinite(record->last_x) &&
                (record->first_x != record->last_x) == (record->points != 1)))
    return true;
  state->problem = "its ##FIRSTX, ##LASTX and ##NPOINTS before the table at line " + std::to_string(state->table_line) +
                   " give no X axis of " + std::to_string(record->points) + " point" + (record->points == 1 ? "" : "s");
  return false;
}

ap23_BlockEnd ap23_read_records(ap23_Lines* lines, ap23_ReadState* state, std::string* pending) {
  std::string record = std::move(*pending);
  uint32_t record_line = lines->number();
  pending->clear();
  std::string line;
  bool titled = false;
  bool starts = true;  // the record has no continuation line yet
  for (;;) {
    if (starts && ap23_holds_label(record)) {
      const std::string label = ap23_label_read(state->rules, record);
      if (ap23_matches(label, "##XYDATA") || ap23_matches(label, "##RADATA") || ap23_matches(label, "##XYPOINTS")) {
        const std::string form = ap23_normal(ap23_value(record));
        state->pairs_table = ap23_matches(form, "(XY..XY)") && form.size() >= std::strlen("(XY..XY)");
        state->table_line = lines->number();
        return ap23_BlockEnd::table;
      }
      if (_stricmp(label.c_str(), "##END") == 0) return ap23_BlockEnd::no_table;
      if (ap23_matches(label, "##TITLE")) {
        if (titled && state->link) {
          *pending = std::move(record);
          return ap23_BlockEnd::link;
        }
        titled = true;
      }
      if (ap23_matches(label, "##PEAKTABLE") || ap23_matches(label, "##PEAKASSIGNMENTS"))
        state->peaks_line = lines->number();
      if (_stricmp(label.c_str(), "##NTUPLES") == 0) state->ntuples_line = lines->number();
    }
    if (!lines->next(&line)) return ap23_BlockEnd::file_end;
    starts = ap23_holds_label(line);
    if (!starts) {
      // A line of blanks, or of a comment alone, adds nothing to the record.
      if (state->rules.comments_cut && line.find_first_not_of(" \t") == std::string::npos) continue;
      if (record.size() < kMostRecord) record += ' ' + line;
      continue;
    }
    if (ap23_holds_label(record)) ap23_handle_record(state, record, record_line);
    record.swap(line);
    record_line = lines->number();
  }
}

// Why a block whose records end so gives no spectrum, in words.
std::string ap23_no_table(const ap23_ReadState& state, ap23_BlockEnd end, uint32_t line) {
  if (state.ntuples_line != 0) {
    return "it holds an ##NTUPLES table (line " + std::to_string(state.ntuples_line) +
           "), a form of JCAMP-DX the library does not read";
  }
  if (state.peaks_line != 0) {
    return "it holds a peak table (##PEAK TABLE, line " + std::to_string(state.peaks_line) +
           "), a list of peaks, not a spectrum";
  }
  if (end == ap23_BlockEnd::no_table)
    return "its block ends at line " + std::to_string(line) + " without a data table (##XYDATA or ##XYPOINTS)";
  return line == 0 ? "it holds no line"
                   : "it ends at line " + std::to_string(line) + " without a data table (##XYDATA or ##XYPOINTS)";
}

// The date rules of a way of reading: the command line's takes each as
// written, the library's callers' none.
ap23_DateRules ap23_date_rules(ap23_Reading reading) {
  const bool as_written = reading == ap23_Reading::as_written;
  ap23_DateRules rules;
  rules.writers_forms = as_written;
  rules.zone_names_an_instant = as_written;
  rules.day_alone_is_its_start = as_written;
  rules.calendar_checked = as_written;
  return rules;
}

}  // namespace

ap23_Rules::ap23_Rules(ap23_Reading reading) {
  const bool as_written = reading == ap23_Reading::as_written;
  line_ends = as_written ? ap25_LineEnds::lf_or_cr : ap25_LineEnds::lf;
  dates = ap23_date_rules(reading);
  pairs_at_own_x = as_written;
  rounded_once = as_written;
  whole_numbers = as_written;
  x_limits_stated = as_written;
  units_spelled = as_written;
  restatements_checked = as_written;
  repeats_checked = as_written;
  line_x_checked = as_written;
  unknown_x_units = as_written ? AP63_OTHER_UNITS : kOtherX;
  says_changes = as_written;
  comments_cut = as_written;
  private_labels_apart = as_written;
  records_after_table = as_written;
  every_block_read = as_written;
}

void ap23_post_peak_points(AP41_HEADERDATA* record) {
  if (record->NumPostPeakPts == 0 && record->points > 1) {
    double ratio = record->LaserFreq == 0.0f ? kDefaultLaser / static_cast<double>(record->SSP)
                                             : record->LaserFreq / static_cast<double>(record->SSP);
    if (record->SSP == 0.0f) ratio = record->LaserFreq == 0.0f ? kDefaultLaser / 2.0 : record->LaserFreq / 2.0;
    const double span = std::fabs(static_cast<double>(record->last_x) - record->first_x);
    const double post_peak = std::trunc((record->points - 1) * ratio / span);
    if (std::isfinite(post_peak) && post_peak >= 0 && post_peak <= UINT32_MAX)
      record->NumPostPeakPts = static_cast<uint32_t>(post_peak);
  }
}

AP7_SPECTRUM* ap23_read_block(ap23_Lines* lines, ap23_ReadState* state, std::string* pending, ap23_BlockEnd* end) {
  state->spectrum = ap7a_NewInit(AP7_CLASS_ID, 0, nullptr);
  state->record = ap7a_record(state->spectrum);
  if (state->record == nullptr || ap7d_GetCommentObject(state->spectrum) == nullptr) {
    if (state->spectrum != nullptr) ap7a_Delete(state->spectrum, nullptr);
    *end = ap23_BlockEnd::file_end;
    return nullptr;
  }
  ap63_HeaderDefaults(state->record);
  *end = ap23_read_records(lines, state, pending);
  bool read = *end == ap23_BlockEnd::table;
  if (*end == ap23_BlockEnd::no_table || *end == ap23_BlockEnd::file_end) {
    state->problem = ap23_no_table(*state, *end, lines->number());
    state->error = AP20_ERROR_SHORT_FILE;
  }
  if (read && !ap23_finish_header(state)) {
    read = false;
    state->error = AP20_ERROR_DAMAGED;
  }
  if (read) {
    read = !state->pairs_table ? ap23_read_values(lines, state)
           : state->rules.pairs_at_own_x ? ap23_read_written_pairs(lines, state)
                               : ap23_read_pairs(lines, state);
  }
  if (!read) {
    ap7a_Delete(state->spectrum, nullptr);
    return nullptr;
  }
  ap7b_SetHistoryFlag(reinterpret_cast<AP_OBJECT*>(state->spectrum), AP41_HISTORY_FROM_JCAMP);
  if (const char* history = GU4_GetAssocString(AP23_HISTORY_GROUP, AP23_HISTORY_NUMBER, nullptr, nullptr))
    ap7d_AddHistoryText(state->spectrum, history);
  return state->spectrum;
}

// What a read found, for the caller: the error word on the file, and in
// the call report the notes and, where nothing was read, why.
// A line longer than any of the format is the error, whatever the reading
// of what came before it made of it.
void ap23_report(AP20_FILE* file, const ap23_Lines& lines, uint16_t error, const std::vector<std::string>& notes,
                 const std::string& problem, bool read) {
  if (lines.too_long()) error = AP25_ERROR_LONG_LINE;
  if (error != 0) ap20_SetFileError(file, error);
  platform::CallReport& report = platform::call_report();
  report.notes.insert(report.notes.end(), notes.begin(), notes.end());
  if (!read && !problem.empty()) report.failure = problem;
}

AP_OBJECT* ap23_Read(AP_OBJECT* format, ap23_Reading reading) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || !ap20_Seek(file, 0, FILE_BEGIN)) return nullptr;
  const ap23_Rules rules(reading);
  ap23_Lines lines(file, rules);
  std::string first;
  lines.next(&first);
  return ap23_read_blocks(&lines, file, &first, rules);
}
