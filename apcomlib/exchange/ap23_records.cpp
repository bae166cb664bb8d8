// The JCAMP-DX reader's records: each labelled data record of a block,
// its label line and continuation lines joined, read into the state of the
// block and the header of its spectrum: title, data type, units by the
// reading's rules, dates (ap23_dates.cpp), limits, factors and counts, and
// the records kept in the spectrum's comment, in code page 1252. Each
// value is checked as ap23_record_checks.cpp does. ap23_read.cpp calls it
// for each record of a block; the writer asks it what units it names.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/ap23_reading.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "util/util.h"

namespace {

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

// Whether the record gives a spectrum's date or scales its values: what a
// link block, which holds no spectrum, may state and no block takes.
bool ap23_gives_date_or_scale(const std::string& label) {
  for (const char* given : {"##DATE", "##LONGDATE", "##TIME", "##XFACTOR", "##YFACTOR"}) {
    if (ap23_matches(label, given)) return true;
  }
  return false;
}

// The unit among the writers' spellings, each whole, or among the
// standard's names by their first letters.
template <size_t kSpellings, size_t kNames>
const ap23_UnitName* ap23_unit_among(const std::string& value, bool spelled,
                                     const ap23_UnitName (&spellings)[kSpellings], const ap23_UnitName (&names)[kNames]) {
  return spelled ? ap23_unit_of(value, spellings, kSpellings, true) : ap23_unit_of(value, names, kNames, false);
}

}  // namespace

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
