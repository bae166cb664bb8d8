// The JCAMP-DX reader: a block's labelled data records, which fill a new
// spectrum's header (its dates through ap23_dates.cpp), and the block read
// whole with its table (ap23_tables.cpp); a file's blocks give their
// spectra through ap23_link.cpp, and what the reader finds goes to the
// call report. The class's dispatcher calls ap23_Read for
// message 36, the way the library's callers read; the command line calls
// it to read as written (ap23_Reading).
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/ap23_internal.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "util/util.h"

namespace {

// A record's continuation lines are handled to this many characters in all.
constexpr size_t kMostRecord = 65536;

std::string ap23_upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Text of the file as the library keeps it, in code page 1252: text that is
// valid UTF-8 and not plain ASCII is taken as UTF-8 (what most programs
// write today), any other as 1252 already; a character 1252 does not hold
// becomes '?', with a note.
std::string ap23_kept_text(ap23_ReadState* state, const std::string& text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
  const int length = static_cast<int>(text.size());
  std::u16string wide(text.size(), u'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), length);
  std::string again(text.size(), '\0');
  const int back = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, again.data(), length, nullptr, nullptr);
  if (units <= 0 || back != length || again != text) return text;
  std::string kept(static_cast<size_t>(units), '\0');
  BOOL replaced = FALSE;
  const int written = WideCharToMultiByte(CP_WINDOWS_1252, 0, wide.data(), units, kept.data(), units, nullptr, &replaced);
  kept.resize(static_cast<size_t>(std::max(0, written)));
  const char note[] =
      "its texts hold characters beyond code page 1252, in which the library keeps them: each is kept as ?";
  if (replaced && std::find(state->notes.begin(), state->notes.end(), note) == state->notes.end())
    state->notes.push_back(note);
  return kept;
}

void ap23_append_comment(ap23_ReadState* state, const std::string& text) {
  ap7d_AddCommentText(state->spectrum, (ap23_kept_text(state, text) + " ").c_str());
}

// The interferogram's post-peak and transform points follow from the point
// count and the peak once both records are seen.
void ap23_count_record(ap23_ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  if (++state->counted != 2 || !state->interferogram || record->FinalPeakPos > record->points) return;
  record->NumPostPeakPts = record->points - record->FinalPeakPos;
  uint64_t power = 1;
  while (power < record->NumPostPeakPts) power *= 2;
  record->NumTransformPts = static_cast<uint32_t>(std::min<uint64_t>(2 * power, UINT32_MAX));
}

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

// A record as a refusal names it: its label as written, its value and its
// line.
struct ap23_NamedRecord {
  const std::string& text;  // the record, label and value
  const std::string& value;
  uint32_t line;
};

// A record in words: "its ##YFACTOR=1,5 at line 3".
std::string ap23_record_words(const ap23_NamedRecord& record) {
  const std::string written = ap23_cut(ap23_without_comment(record.value));
  return "its " + ap23_label_as_written(record.text) + (written.empty() ? "" : "=" + written) + " at line " +
         std::to_string(record.line);
}

// The block refused for a record's value, `why` saying what is wrong with
// it; the first such refusal stands.
void ap23_refuse_record(ap23_ReadState* state, const ap23_NamedRecord& record, const std::string& why) {
  if (state->refused_record.empty()) state->refused_record = ap23_record_words(record) + " " + why;
}

// The numbers a record's value is kept in, with their range in words.
enum class ap23_KeptIn { float32, float64, count32 };

const char* ap23_range_of(ap23_KeptIn kept) {
  switch (kept) {
    case ap23_KeptIn::float32: return "the 32-bit numbers it is kept in, 1.2E-38 to 3.4E+38 either side of 0, or 0";
    case ap23_KeptIn::float64: return "the 64-bit numbers it is kept in, 2.2E-308 to 1.8E+308 either side of 0, or 0";
    case ap23_KeptIn::count32: return "the whole numbers it is kept in, 0 to 4294967295";
  }
  return "";
}

// Why a value, as written, is no number `kept` holds: empty where it is
// one, which goes into `number`. The whole value is one number, blanks and
// a "$$" comment aside: a '+' or '-', digits with a '.' as the decimal
// point, and an exponent (1.5E+02); a count is one whose value is whole,
// however written (1801, 1801., 1.801E+03).
std::string ap23_whole_number(const std::string& value, ap23_KeptIn kept, double* number) {
  const std::string written = ap23_without_comment(value);
  const std::string text = written.substr(std::min(written.size(), written.find_first_not_of(" \t")));
  if (text.empty()) return "is empty, where a number is due";
  const char* start = text.c_str() + (text[0] == '+' ? 1 : 0);
  const char* end = text.c_str() + text.size();
  const bool counting = kept == ap23_KeptIn::count32;
  const char* no_number = counting ? "is not a whole number" : "is not one number, written as 1.5 or 1.5E+02";
  // One sign, and only before digits: from_chars would take "inf" and "nan" too.
  const char* digits = start + (start == text.c_str() && *start == '-' ? 1 : 0);
  const bool starts_number = digits < end && ((*digits >= '0' && *digits <= '9') || *digits == '.');
  if (!starts_number) return no_number;
  const std::from_chars_result read = std::from_chars(start, end, *number);
  if (read.ptr != end) return no_number;
  if (counting) {
    if (read.ec == std::errc() && std::trunc(*number) != *number) return no_number;
    if (read.ec != std::errc() || !(*number >= 0 && *number <= UINT32_MAX))
      return std::string("lies outside ") + ap23_range_of(kept);
    return "";
  }
  // A number written with a digit other than 0 is none that comes out as 0
  // or below the smallest normal number it is kept in.
  const bool written_zero = text.substr(0, text.find_first_of("eE")).find_first_of("123456789") == std::string::npos;
  const double kept_value = kept == ap23_KeptIn::float32 ? static_cast<float>(*number) : *number;
  const double smallest = kept == ap23_KeptIn::float32 ? FLT_MIN : DBL_MIN;
  const bool beyond = read.ec != std::errc() || !std::isfinite(kept_value) ||
                      (!written_zero && !(std::fabs(kept_value) >= smallest));
  if (beyond) return std::string("lies outside ") + ap23_range_of(kept);
  return "";
}

// The number a record's value, or the part of it given, states into
// `number`. Read as written, it is the whole text, and a text that is none,
// or that `kept` does not hold, refuses the block; the library's callers
// read the number it starts with. False where there is none to take.
bool ap23_record_number(ap23_ReadState* state, const ap23_NamedRecord& record, const std::string& value,
                        ap23_KeptIn kept, double* number) {
  if (!state->rules.whole_numbers) {
    if (kept != ap23_KeptIn::count32) return ap23_number(value.c_str(), number);
    *number = std::max(0, GU4_atol(ap23_normal(value).c_str()));
    return true;
  }
  const std::string why = ap23_whole_number(value, kept, number);
  if (why.empty()) return true;
  ap23_refuse_record(state, record, why);
  return false;
}

// A number as written, for the checks of what ##DELTAX and ##FIRSTY
// restate; the record's value is one number.
ap23_Restated ap23_as_written(const ap23_NamedRecord& record, double number) {
  const std::string written = ap23_without_comment(record.value);
  return {number, std::pow(10.0, ap23_last_digit(written)), ap23_record_words(record),
          ap23_cut(written)};
}

// A ##DELTAX or ##FIRSTY, which only restates `what`, taken for its check:
// one that is no number is said, and leaves nothing to check, for nothing
// is stored from it.
void ap23_take_restated(ap23_ReadState* state, const ap23_NamedRecord& record, const char* what,
                        std::optional<ap23_Restated>* restated) {
  double number = 0;
  const std::string why = ap23_whole_number(record.value, ap23_KeptIn::float64, &number);
  if (why.empty()) {
    *restated = ap23_as_written(record, number);
    return;
  }
  restated->reset();
  state->notes.push_back(ap23_record_words(record) + " " + why + "; it only restates " + what +
                         ", which is kept unchecked");
}

// How a record the reader uses, stated again in its block otherwise, is
// met.
enum class ap23_Twice {
  refused,  // the two disagree on what the table's values are: no reading is safe
  said,     // the last is read, with a note
};

// A record the reader uses, `label` written whole, that gives `given`:
// where the block stated it before otherwise, the block is refused or the
// record said, as `twice` has it; alike, it is passed over. A label that
// only begins as `label` does ("##D" for "##DATATYPE") is another record.
void ap23_state_once(ap23_ReadState* state, const ap23_NamedRecord& record, const char* label,
                     const std::string& given, ap23_Twice twice) {
  if (!state->rules.repeats_checked || _stricmp(ap23_label(record.text).c_str(), label) != 0) return;
  const std::string words = ap23_record_words(record);
  const auto before = std::find_if(state->stated.begin(), state->stated.end(),
                                   [label](const ap23_Stated& each) { return std::strcmp(each.label, label) == 0; });
  if (before == state->stated.end()) {
    state->stated.push_back({label, given, words});
    return;
  }
  if (before->given == given) return;
  const std::string differs = "differs from " + before->record + ", the same record stated before";
  if (twice == ap23_Twice::refused) {
    ap23_refuse_record(state, record, differs + ", and which of the two the table follows cannot be told");
  } else {
    state->notes.push_back(words + " " + differs + ", and is read in its place");
  }
  *before = {label, given, words};
}

// What a record's value gives, as the check of a record stated twice
// compares it: a number to its last bit (1.0 is 1), else its text in
// normal form, in capitals.
std::string ap23_given(const std::string& value) {
  double number = 0;
  if (ap23_whole_number(value, ap23_KeptIn::float64, &number).empty()) return ap23_x_text(number, 17);
  return ap23_upper(ap23_normal(ap23_without_comment(value)));
}

// The same for a unit: the one the native file stores ("1/CM" is "cm-1"),
// else the unit's text.
std::string ap23_unit_given(const ap23_UnitName* unit, const std::string& value) {
  if (unit == nullptr) return "other " + ap23_given(value);
  return std::to_string(unit->code) + " " + ap23_x_text(unit->x_scale, 9);
}

// Whether the record gives a spectrum's date or scales its values: what a
// link block, which holds no spectrum, may state and no block takes.
bool ap23_gives_date_or_scale(const std::string& label) {
  for (const char* given : {"##DATE", "##LONGDATE", "##TIME", "##XFACTOR", "##YFACTOR"}) {
    if (ap23_matches(label, given)) return true;
  }
  return false;
}

// One record (its label line and continuation lines joined by blanks),
// handled by the first label of the table it matches.
void ap23_handle_record(ap23_ReadState* state, const std::string& text, uint32_t line) {
  AP41_HEADERDATA* record = state->record;
  const std::string label = ap23_label_read(state->rules, text);
  const std::string value = ap23_value(text);
  const std::string normal = ap23_normal(value);
  const ap23_NamedRecord numbered{text, value, line};
  double number = 0;
  uint32_t code = 0;
  if (state->rules.says_changes && ap23_gives_date_or_scale(label) && !ap23_without_comment(value).empty())
    state->linked_values.push_back(ap23_record_words(numbered));
  if (ap23_matches(label, "##TITLE")) {
    capobj_StrCopyN(ap23_kept_text(state, value).substr(0, kMostText).c_str(), record->title, sizeof record->title);
  } else if (ap23_matches(label, "##DATATYPE")) {
    ap23_state_once(state, numbered, "##DATATYPE", ap23_given(value), ap23_Twice::refused);
    if (ap23_matches(normal, "INFRAREDSPECTRUM")) {
      state->interferogram = false;
    } else if (ap23_matches(normal, "RAMANSPECTRUM")) {
      state->raman = true;
      state->interferogram = false;
    } else if (ap23_matches(normal, "INFRAREDINTERFEROGRAM")) {
      state->interferogram = true;
    } else if (_stricmp(normal.c_str(), "LINK") == 0) {
      state->link = true;
    }
  } else if (ap23_matches(label, "##XUNITS")) {
    const ap23_UnitName* unit = ap23_unit_named(state->rules, value, ap23_UnitsOf::x);
    ap23_state_once(state, numbered, "##XUNITS", ap23_unit_given(unit, value), ap23_Twice::refused);
    if (unit != nullptr) {
      code = unit->code;
      // Seconds are kept as minutes; the library's callers' scale changes
      // only for seconds.
      if (unit->x_scale != 1.0f || state->rules.units_spelled) state->x_scale = unit->x_scale;
    } else {
      state->error = AP23_ERROR_XUNITS;
      code = state->rules.unknown_x_units;
      state->unknown_x_units = ap23_without_comment(value);
    }
    record->x_units = code;
  } else if (ap23_matches(label, "##DATE") || ap23_matches(label, "##LONGDATE")) {
    ap23_take_date(state, value, ap23_matches(label, "##LONGDATE"));
  } else if (ap23_matches(label, "##TIME")) {
    ap23_take_time(state, value);
  } else if (ap23_matches(label, "##RUNITS")) {
    const ap23_UnitName* unit = ap23_unit_named(state->rules, value, ap23_UnitsOf::r);
    ap23_state_once(state, numbered, "##RUNITS", ap23_unit_given(unit, value), ap23_Twice::refused);
    if (unit != nullptr) {
      record->x_units = unit->code;
    } else {
      state->error = AP23_ERROR_RUNITS;
    }
  } else if (ap23_matches(label, "##YUNITS")) {
    if (state->interferogram) return;
    const ap23_UnitName* unit = ap23_unit_named(state->rules, value, ap23_UnitsOf::y);
    ap23_state_once(state, numbered, "##YUNITS", ap23_unit_given(unit, value), ap23_Twice::refused);
    if (unit != nullptr) {
      code = unit->code;
      // "TRANSMITTANCE (%)", "REFLECTANCE IN PERCENT": the unit names its percentage after it.
      const bool percent =
          normal.find('%') != std::string::npos || ap23_upper(normal).find("PERCENT") != std::string::npos;
      if (percent && code == kTransmittance) code = kPercentTransmittance;
      if (percent && code == kReflectance) code = kPercentReflectance;
      record->y_units = code;
    } else {
      state->error = AP23_ERROR_YUNITS;
      state->unknown_y_units = ap23_without_comment(value);
    }
  } else if (ap23_matches(label, "##AUNITS")) {
    if (!state->interferogram) return;
    const ap23_UnitName* unit = ap23_unit_named(state->rules, value, ap23_UnitsOf::a);
    ap23_state_once(state, numbered, "##AUNITS", ap23_unit_given(unit, value), ap23_Twice::refused);
    if (unit != nullptr) {
      record->y_units = unit->code;
    } else {
      state->error = AP23_ERROR_AUNITS;
      state->unknown_y_units = ap23_without_comment(value);
    }
  } else if (ap23_matches(label, "##FIRSTX") || ap23_matches(label, "##FIRSTR")) {
    if (ap23_matches(label, "##FIRSTR") == state->interferogram &&
        ap23_record_number(state, numbered, value, ap23_KeptIn::float32, &number)) {
      ap23_state_once(state, numbered, state->interferogram ? "##FIRSTR" : "##FIRSTX", ap23_given(value),
                      ap23_Twice::refused);
      record->first_x = static_cast<float>(number);
      state->first_x_written = ap23_as_written(numbered, number);
    }
  } else if (ap23_matches(label, "##LASTX") || ap23_matches(label, "##LASTR")) {
    if (ap23_matches(label, "##LASTR") == state->interferogram &&
        ap23_record_number(state, numbered, value, ap23_KeptIn::float32, &number)) {
      ap23_state_once(state, numbered, state->interferogram ? "##LASTR" : "##LASTX", ap23_given(value),
                      ap23_Twice::refused);
      record->last_x = static_cast<float>(number);
      state->last_x_written = ap23_as_written(numbered, number);
    }
  } else if (ap23_matches(label, "##YFACTOR") || ap23_matches(label, "##AFACTOR")) {
    if (ap23_matches(label, "##AFACTOR") != state->interferogram ||
        !ap23_record_number(state, numbered, value, ap23_KeptIn::float64, &number))
      return;
    ap23_state_once(state, numbered, state->interferogram ? "##AFACTOR" : "##YFACTOR", ap23_given(value),
                    ap23_Twice::refused);
    // The library's callers take a factor of 0, which makes every Y 0.
    if (number == 0 && state->rules.whole_numbers) {
      ap23_refuse_record(state, numbered, "is 0, which would put every Y of the table at 0");
    } else {
      state->y_factor = number;
    }
  } else if (ap23_matches(label, "##DELTAX")) {
    ap23_state_once(state, numbered, "##DELTAX", ap23_given(value), ap23_Twice::said);
    if (state->rules.restatements_checked)
      ap23_take_restated(state, numbered, "the step ##FIRSTX, ##LASTX and ##NPOINTS give", &state->step_restated);
  } else if (ap23_matches(label, "##FIRSTY")) {
    ap23_state_once(state, numbered, "##FIRSTY", ap23_given(value), ap23_Twice::said);
    if (state->rules.restatements_checked)
      ap23_take_restated(state, numbered, "the table's first value times ##YFACTOR", &state->first_y_restated);
  } else if (ap23_matches(label, "##XFACTOR")) {
    if (!ap23_record_number(state, numbered, value, ap23_KeptIn::float64, &number)) return;
    ap23_state_once(state, numbered, "##XFACTOR", ap23_given(value), ap23_Twice::refused);
    // The library's callers pass over a factor that gives no X.
    if (std::isfinite(number) && number != 0) {
      state->x_factor = number;
    } else if (state->rules.whole_numbers) {
      ap23_refuse_record(state, numbered, "is 0, which would put every X of the table at 0");
    }
  } else if (ap23_matches(label, "##NPOINTS")) {
    if (ap23_record_number(state, numbered, value, ap23_KeptIn::count32, &number)) {
      ap23_state_once(state, numbered, "##NPOINTS", ap23_given(value), ap23_Twice::refused);
      record->points = static_cast<uint32_t>(number);
    }
    ap23_count_record(state);
  } else if (ap23_matches(label, "##ALIAS")) {
    // "1/2": the number after the slash.
    const size_t slash = value.find('/');
    if (slash != std::string::npos)
      ap23_state_once(state, numbered, "##ALIAS", ap23_given(value.substr(slash + 1)), ap23_Twice::said);
    if (slash == std::string::npos) {
      if (state->rules.whole_numbers) ap23_refuse_record(state, numbered, "is not a ratio written as 1/2");
    } else if ((!state->rules.whole_numbers ||
                ap23_record_number(state, numbered, value.substr(0, slash), ap23_KeptIn::float64, &number)) &&
               ap23_record_number(state, numbered, value.substr(slash + 1), ap23_KeptIn::float32, &number)) {
      record->SSP = static_cast<float>(number);
    }
  } else if (ap23_matches(label, "##ZPD")) {
    if (ap23_record_number(state, numbered, value, ap23_KeptIn::count32, &number)) {
      ap23_state_once(state, numbered, "##ZPD", ap23_given(value), ap23_Twice::refused);
      record->FinalPeakPos = static_cast<uint32_t>(number);
    }
    ap23_count_record(state);
  } else if (ap23_matches(label, "##BLOCKS")) {
    if (state->rules.every_block_read)
      ap23_take_restated(state, numbered, "the count of the blocks the link holds", &state->blocks_stated);
  } else {
    for (const char* comment_label : kCommentLabels) {
      if (ap23_matches(label, comment_label)) {
        ap23_append_comment(state, text);
        return;
      }
    }
  }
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

namespace {

// The unit among the writers' spellings, each whole, or among the
// standard's names by their first letters.
template <size_t kSpellings, size_t kNames>
const ap23_UnitName* ap23_unit_among(const std::string& value, bool spelled,
                                     const ap23_UnitName (&spellings)[kSpellings], const ap23_UnitName (&names)[kNames]) {
  return spelled ? ap23_unit_of(value, spellings, kSpellings, true) : ap23_unit_of(value, names, kNames, false);
}

}  // namespace

const ap23_UnitName* ap23_unit_named(const ap23_Rules& rules, const std::string& value, ap23_UnitsOf units_of) {
  const bool spelled = rules.units_spelled;
  switch (units_of) {
    case ap23_UnitsOf::x: return ap23_unit_among(value, spelled, kXUnitSpellings, kXUnitNames);
    case ap23_UnitsOf::y: return ap23_unit_among(value, spelled, kYUnitSpellings, kYUnitNames);
    case ap23_UnitsOf::a: return ap23_unit_among(value, spelled, kAUnitSpellings, kAUnitNames);
    case ap23_UnitsOf::r: return ap23_unit_among(value, spelled, kRUnitSpellings, kRUnitNames);
  }
  return nullptr;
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
