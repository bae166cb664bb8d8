// What the JCAMP-DX reader checks of a record's value: a number read
// whole, within the numbers it is kept in, or the block refused naming the
// record; what ##DELTAX, ##FIRSTY and ##BLOCKS restate, taken for their
// checks; and a record stated twice in a block otherwise. The rules of the
// reading (ap23_Rules) say which checks are made. ap23_records.cpp calls it
// for each record it reads.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "exchange/ap23_reading.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "util/util.h"

namespace {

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

}  // namespace

std::string ap23_upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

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
