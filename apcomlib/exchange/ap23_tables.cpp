// The JCAMP-DX reader's data tables: from the line after the data label
// to "##END", into the spectrum of the block that ap23_read.cpp reads.
// (X++(Y..Y)) tables in every digit form of the standard (AFFN, PAC, SQZ,
// DIF with its Y check, DUP), placed at their lines' X where their count
// differs from "##NPOINTS"; (XY..XY) pairs of ##XYDATA or ##XYPOINTS,
// resampled onto an even grid, or, read as written, kept at their own X
// (pair_spacing.cpp). Each value is multiplied by "##YFACTOR".
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "exchange/ap23_internal.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "util/util.h"

namespace {

enum class Form { none, absolute, difference, missing };

// The line each value of a table is written on: each line that gives
// values, by the index of its first.
class ValueLines {
 public:
  // The values from `first` on are written on `line`, up to the next mark.
  void mark(size_t first, uint32_t line) { starts_.emplace_back(first, line); }
  uint32_t line_of(size_t index) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index,
                                        [](size_t at, const std::pair<size_t, uint32_t>& start) { return at < start.first; });
    return after == starts_.begin() ? 0 : std::prev(after)->second;
  }

 private:
  std::vector<std::pair<size_t, uint32_t>> starts_;
};

// The digit a character of the compressed forms stands for, with its sign.
bool ap23_squeezed(char c, int* digit) {
  if (c == '@') return *digit = 0, true;
  if (c >= 'A' && c <= 'I') return *digit = c - 'A' + 1, true;
  if (c >= 'a' && c <= 'i') return *digit = -(c - 'a' + 1), true;
  return false;
}
bool ap23_differenced(char c, int* digit) {
  if (c == '%') return *digit = 0, true;
  if (c >= 'J' && c <= 'R') return *digit = c - 'J' + 1, true;
  if (c >= 'j' && c <= 'r') return *digit = -(c - 'j' + 1), true;
  return false;
}
bool ap23_duplicated(char c, int* digit) {
  if (c >= 'S' && c <= 'Z') return *digit = c - 'S' + 1, true;
  if (c == 's') return *digit = 9, true;
  return false;
}
bool ap23_digit(char c) { return c >= '0' && c <= '9'; }

// The values of a table in file order, with what is needed to check each
// line against the last: the previous value, whether the previous line
// ended on a difference, and the table's bound.
class TableDecoder {
 public:
  explicit TableDecoder(uint32_t most) : most_(most) {}
  // Decodes one data line, the file's line `number`; false when the line
  // breaks the standard's rules (why() says how) or the table's bound.
  bool line(const std::string& text, uint32_t number);
  const std::string& why() const { return why_; }
  // The values as written, before ##YFACTOR.
  const std::vector<double>& values() const { return values_; }
  const ValueLines& value_lines() const { return value_lines_; }
  // Each data line's abscissa, as written, with the index of the value it
  // gives the X of.
  const std::vector<std::pair<size_t, double>>& abscissas() const { return abscissas_; }
  // The power of ten of the last digit of the last abscissa, as written.
  int16_t abscissa_digit() const { return abscissa_digit_; }
  // Whether the table went on past the bound.
  bool overflowed() const { return overflowed_; }

 private:
  bool decode(const std::string& text);
  bool store(double value, Form form);
  bool repeat(uint64_t count);
  // A plain number's sign is first_digit's (±1); a compressed one's first
  // digit and sign are first_digit.
  bool number(const char*& at, const char* end, int first_digit, bool plain, double* value);

  uint32_t most_;
  std::vector<double> values_;
  ValueLines value_lines_;
  std::vector<std::pair<size_t, double>> abscissas_;
  int16_t abscissa_digit_ = 0;
  double previous_ = 0;
  double difference_ = 0;
  Form last_ = Form::none;
  bool check_next_ = false;  // the next line opens with the Y check
  bool checking_ = false;    // this line's first value is the Y check
  bool overflowed_ = false;
  std::string why_;
};

bool TableDecoder::store(double value, Form form) {
  if (checking_) {
    checking_ = false;
    if (form != Form::absolute) {
      why_ = "its first value, which checks the last of the line before, is no value written whole";
      return false;
    }
    if (!AP1_KovFloatCompareDB_MATH(value, previous_)) {
      const auto [check, last] = ap23_told_apart(value, previous_);
      why_ = "its first value, " + check + ", checks the last of the line before, " + last + ", and differs from it";
      return false;
    }
    last_ = Form::absolute;
    return true;
  }
  if (values_.size() >= most_) return overflowed_ = true, false;
  if (form != Form::missing && !std::isfinite(static_cast<float>(value))) {
    why_ = "a value lies beyond the 32-bit numbers a spectrum holds";
    return false;
  }
  values_.push_back(form == Form::missing ? AP1_GetNaNSG_MATH() : value);
  if (form != Form::missing) previous_ = value;
  last_ = form;
  return true;
}

// A DUP count n: the last value or difference stands n times in all.
bool TableDecoder::repeat(uint64_t count) {
  if (count == 0 || last_ == Form::none) {
    why_ = count == 0 ? "a repeat count (DUP) is 0" : "a repeat count (DUP) has no value before it to repeat";
    return false;
  }
  if (count - 1 > most_ - values_.size()) return overflowed_ = true, false;
  for (uint64_t i = 1; i < count; ++i) {
    if (last_ == Form::difference) {
      previous_ += difference_;
      if (!std::isfinite(static_cast<float>(previous_))) {
        why_ = "a value lies beyond the 32-bit numbers a spectrum holds";
        return false;
      }
      values_.push_back(previous_);
    } else {
      values_.push_back(last_ == Form::missing ? AP1_GetNaNSG_MATH() : previous_);
    }
  }
  return true;
}

// The digits (with a decimal point, and an exponent "E±d" for a plain
// number) after a first digit that a compressed character gave.
bool TableDecoder::number(const char*& at, const char* end, int first_digit, bool plain, double* value) {
  std::string text = first_digit < 0 ? "-" : "";
  if (!plain) text += static_cast<char>('0' + std::abs(first_digit));
  bool digits = !plain;
  while (at < end && (ap23_digit(*at) || *at == '.')) {
    digits = digits || ap23_digit(*at);
    text += *at++;
  }
  if (plain && digits && end - at >= 3 && (*at == 'E' || *at == 'e') && (at[1] == '+' || at[1] == '-') &&
      ap23_digit(at[2])) {
    text.append(at, 2);
    at += 2;
    while (at < end && ap23_digit(*at)) text += *at++;
  }
  if (!digits) return false;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && stop == text.data() + text.size() && std::isfinite(*value);
}

bool TableDecoder::line(const std::string& text, uint32_t number) {
  const size_t before = values_.size();
  if (!decode(text)) return false;
  if (values_.size() > before) value_lines_.mark(before, number);
  return true;
}

bool TableDecoder::decode(const std::string& text) {
  const char* at = text.data();
  const char* end = at + std::min(text.size(), text.find("$$"));
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  if (at == end) return true;
  // The abscissa: a plain number.
  double abscissa = 0;
  const char* abscissa_start = at;
  const int sign = *at == '-' ? -1 : 1;
  if (*at == '+' || *at == '-') ++at;
  if (!number(at, end, sign, true, &abscissa)) {
    why_ = "it opens with no number for its X";
    return false;
  }
  abscissa_digit_ = ap23_last_digit(std::string(abscissa_start, at));
  checking_ = check_next_;
  // A line that opens with the Y check gives the X of the value it checks.
  if (!checking_ || !values_.empty()) abscissas_.emplace_back(values_.size() - (checking_ ? 1 : 0), abscissa);
  bool any = false;
  // Where a value that is none of the table's forms starts.
  auto no_value = [&](const char* start) {
    why_ = "\"" + std::string(1, *start) + "\" at its character " + std::to_string(start - text.data() + 1) +
           " starts no value of the table's forms";
    return false;
  };
  while (at < end) {
    const char c = *at;
    const char* start = at;
    int digit = 0;
    double value = 0;
    if (c == ' ' || c == '\t' || c == ',' || c == ';') {
      ++at;
      continue;
    }
    any = true;
    if (c == '?') {
      ++at;
      if (!store(0, Form::missing)) return false;
    } else if (c == '+' || c == '-' || ap23_digit(c) || c == '.') {
      if (c == '+' || c == '-') ++at;
      if (!number(at, end, c == '-' ? -1 : 1, true, &value)) return no_value(start);
      if (!store(value, Form::absolute)) return false;
    } else if (ap23_squeezed(c, &digit)) {
      ++at;
      if (!number(at, end, digit, false, &value)) return no_value(start);
      if (!store(value, Form::absolute)) return false;
    } else if (ap23_differenced(c, &digit)) {
      ++at;
      if (last_ == Form::none || last_ == Form::missing) {
        why_ = "a difference (DIF) at its character " + std::to_string(start - text.data() + 1) +
               " follows no value";
        return false;
      }
      if (!number(at, end, digit, false, &value)) return no_value(start);
      // A line without its Y check goes on from the last value.
      checking_ = false;
      difference_ = value;
      if (!store(previous_ + value, Form::difference)) return false;
    } else if (ap23_duplicated(c, &digit)) {
      ++at;
      uint64_t count = static_cast<uint64_t>(digit);
      while (at < end && ap23_digit(*at)) {
        count = count * 10 + static_cast<uint64_t>(*at++ - '0');
        if (count > most_ + 1ull) return overflowed_ = true, false;
      }
      if (checking_) {
        why_ = "it repeats its first value, which only checks the last of the line before";
        return false;
      }
      if (!repeat(count)) return false;
    } else {
      return no_value(start);
    }
  }
  if (any) check_next_ = last_ == Form::difference;
  return true;
}

// Whether each line's abscissa (times XFACTOR) lies within half a step of
// the X that the step from FIRSTX gives the value it names.
bool ap23_lines_agree(const ap23_ReadState& state, const TableDecoder& decoder, double step) {
  const double first_x = state.record->first_x;
  for (const auto& [index, abscissa] : decoder.abscissas()) {
    const double x = abscissa * state.x_factor * ap23_x_scale(state);
    if (!(std::fabs(x - (first_x + static_cast<double>(index) * step)) <= 0.5 * std::fabs(step))) return false;
  }
  return true;
}

// Where the values of a table shorter than its "##NPOINTS" lie: at the
// header's step from FIRSTX (a table cut short) where the lines do not say
// otherwise, or spread from FIRSTX to LASTX where the lines place them so.
// False, with the problem, where the lines fit neither.
bool ap23_count_differs(ap23_ReadState* state, const TableDecoder& decoder, float* last_x) {
  AP41_HEADERDATA* record = state->record;
  const uint32_t points = record->points;
  const auto count = static_cast<uint32_t>(decoder.values().size());
  const double first_x = record->first_x;
  const double span = static_cast<double>(record->last_x) - first_x;
  const double header_step = points > 1 ? span / (points - 1) : 0.0;
  const double table_step = count > 1 ? span / (count - 1) : 0.0;
  // Only lines after the first show a step.
  const bool lines_show = decoder.abscissas().size() > 1;
  const std::string counts = "the table at line " + std::to_string(state->table_line) + " holds " +
                             std::to_string(count) + " values, and its ##NPOINTS says " + std::to_string(points);
  state->error = AP23_ERROR_POINT_COUNT;
  if (points > 1 && (state->interferogram || ap23_lines_agree(*state, decoder, header_step))) {
    *last_x = static_cast<float>(first_x + header_step * (count - 1));
    state->notes.push_back(counts + ": they are kept at the step ##NPOINTS gives, from X " + ap23_x_text(first_x) +
                           " to " + ap23_x_text(*last_x));
    return true;
  }
  if (!state->interferogram && count > 1 && lines_show && ap23_lines_agree(*state, decoder, table_step)) {
    state->notes.push_back(counts + ": they are kept from ##FIRSTX to ##LASTX, where the table's lines place them");
    return true;
  }
  state->problem = counts + ", and the X its lines give fit neither count";
  state->error = AP20_ERROR_DAMAGED;
  return false;
}

// The values as written times ##YFACTOR, as the spectrum holds them, into
// `scaled`: each product reckoned in double and rounded once to 32 bits,
// or, the library's callers' way, each value cut to 32 bits before it is
// multiplied. False, with the problem, where the factor takes one beyond a
// float's range.
bool ap23_times_factor(ap23_ReadState* state, const std::vector<double>& written, float* scaled) {
  for (const double value : written) {
    const double y = state->rules.rounded_once ? value : static_cast<float>(value);
    *scaled = static_cast<float>(y * state->y_factor);
    if (std::isinf(*scaled) || (std::isnan(*scaled) && !std::isnan(y))) {
      state->problem = "a value of the table at line " + std::to_string(state->table_line) +
                       " times its ##YFACTOR lies beyond the 32-bit numbers a spectrum holds";
      state->error = AP20_ERROR_DAMAGED;
      return false;
    }
    ++scaled;
  }
  return true;
}

// Read as written, the values that ##YFACTOR takes nearer 0 than the
// 32-bit numbers a spectrum holds keep whole (each kept as 0 or with fewer
// digits), said in a note with their count and the line of the first: a
// spectrum's values may be that small, so the table is read.
void ap23_note_underflow(ap23_ReadState* state, const std::vector<double>& written, const ValueLines& lines) {
  if (!state->rules.says_changes || state->y_factor == 0) return;
  size_t count = 0;
  size_t first = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    const double value = written[i];
    if (std::isnan(value) || value == 0 || std::fabs(static_cast<float>(value * state->y_factor)) >= FLT_MIN) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return;
  const std::string values = count == 1 ? "1 value (at line " : std::to_string(count) + " values (the first at line ";
  state->notes.push_back("the table at line " + std::to_string(state->table_line) + " holds " + values +
                         std::to_string(lines.line_of(first)) + ") that, times ##YFACTOR, " +
                         (count == 1 ? "is" : "are") +
                         " nearer 0 than a spectrum's 32-bit numbers keep whole (1.2E-38): " +
                         (count == 1 ? "it is" : "each is") + " kept as 0 or with fewer digits");
}

// What a ##FIRSTY restates, checked against the table's first value times
// ##YFACTOR, which is kept: a note where they differ by more than a step of
// ##YFACTOR and the last digit ##FIRSTY is written to.
void ap23_check_first_y(ap23_ReadState* state, double first_value) {
  if (!state->first_y_restated || std::isnan(first_value)) return;
  const ap23_Restated& first_y = *state->first_y_restated;
  const double y = first_value * state->y_factor;
  const double allowed = std::fabs(state->y_factor) + first_y.last_digit;
  if (std::fabs(first_y.value - y) <= allowed + 1e-9 * std::fabs(y)) return;
  state->notes.push_back(first_y.record + " says the first Y is " + first_y.written + ", where the table at line " +
                         std::to_string(state->table_line) + " gives " + ap23_told_apart(first_y.value, y).second +
                         ": the table's values are kept");
}

// `count` values, ascending in X, handed to the spectrum as `fill` writes
// them into its block; false where the block cannot be made or `fill`
// fails.
template <typename Fill>
bool ap23_hand(ap23_ReadState* state, uint32_t count, float first_x, float last_x, Fill fill) {
  GU3_HANDLE block = GU3_Allocate_MM(count, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data == nullptr || !fill(data) || !ap7b_SetDataHandle(state->spectrum, first_x, last_x, count, block)) {
    GU3_Free_MM(block);
    return false;
  }
  return true;
}

// A line of a table that stops it, in words, with why.
std::string ap23_line_problem(const ap23_ReadState& state, uint32_t line, const std::string& text,
                              const std::string& why) {
  return "line " + std::to_string(line) + ", in the table at line " + std::to_string(state.table_line) + ", holds " +
         ap23_quoted(text) + ": " + why;
}

// A table's lines decoded, each line's X checked against the X the header
// gives the value it names, where the rules check them: the problem of
// the first line whose X lies off it, for a table of the header's count.
// Some writers (NMR programs) give every line an X shifted alike from the
// header's, the lines' own axis: the first line's shift, times ##XFACTOR,
// and whether a line lies off the header's step shifted so.
struct ValuesTable {
  TableDecoder decoder;
  const ap23_ReadState* state;
  bool x_checked;
  std::string off_step;
  double shift = 0;
  bool off_shift = false;
};

// Whether the last line's X, times ##XFACTOR, lies where ##FIRSTX, ##LASTX
// and ##NPOINTS place the value it names or, as some writers give a line
// the X the lines that open with a Y check have, the value before it:
// within half a step or a unit of the last digit the line is written to
// (a writer may cut it), whichever is more, and half a unit of the last
// digit of ##FIRSTX or ##LASTX, which place each X no further off than
// that. Else the line's problem.
void ap23_check_line_x(ValuesTable* table, const std::string& text, uint32_t line) {
  const ap23_ReadState& state = *table->state;
  const ap23_Restated& first = *state.first_x_written;
  const ap23_Restated& last = *state.last_x_written;
  const double step = (last.value - first.value) / (state.record->points - 1);
  const auto [index, abscissa] = table->decoder.abscissas().back();
  const double x = abscissa * state.x_factor;
  const double line_digit = std::pow(10.0, table->decoder.abscissa_digit()) * std::fabs(state.x_factor);
  const double allowed =
      std::max(0.5 * std::fabs(step), line_digit) + 0.5 * std::max(first.last_digit, last.last_digit);
  auto due = [&](size_t at) { return first.value + static_cast<double>(at) * step; };
  auto near = [&](double at_x) { return std::fabs(x - at_x) <= allowed + 1e-9 * std::fabs(at_x); };
  if (index == 0) table->shift = x - due(0);
  auto on_step = [&](size_t at, double shift) {
    return near(due(at) + shift) || (at > 0 && near(due(at - 1) + shift));
  };
  if (!on_step(index, table->shift)) table->off_shift = true;
  if (on_step(index, 0) || !table->off_step.empty()) return;
  // The X due in the line's own units, over ##XFACTOR.
  const auto [written, first_due] = ap23_told_apart(abscissa, due(index) / state.x_factor);
  std::string why = "its X, " + written + ", is " + (index > 0 ? "neither " : "not ") + first_due +
                    ", the X that ##FIRSTX, ##LASTX and ##NPOINTS give its first value";
  if (index > 0)
    why += ", nor " + ap23_told_apart(abscissa, due(index - 1) / state.x_factor).second +
           ", that of the value before it";
  if (state.x_factor != 1) why += ", each over ##XFACTOR";
  table->off_step = ap23_line_problem(state, line, text, why);
}

// The values handed to the spectrum, ascending in X, scaled by the Y
// factor. A table of another count than its header's is placed as its
// lines say (the error word says so); one of its count is refused where
// a line's X lies off the header's step, `off_step` saying so.
bool ap23_set_values(ap23_ReadState* state, const TableDecoder& decoder, const std::string& off_step) {
  AP41_HEADERDATA* record = state->record;
  const std::vector<double>& values = decoder.values();
  const auto count = static_cast<uint32_t>(values.size());
  if (count == 0) {
    state->problem = "the table at line " + std::to_string(state->table_line) + " holds no value";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  const float first_x = record->first_x;
  float last_x = record->last_x;
  if (count == record->points && !off_step.empty()) {
    state->problem = off_step;
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  if (count != record->points && !ap23_count_differs(state, decoder, &last_x)) return false;
  if (count == 1) last_x = first_x;
  if (state->rules.restatements_checked && !state->interferogram) ap23_check_first_y(state, values.front());
  ap23_note_underflow(state, values, decoder.value_lines());
  return ap23_hand(state, count, std::min(first_x, last_x), std::max(first_x, last_x), [&](float* data) {
    if (!ap23_times_factor(state, values, data)) return false;
    if (first_x > last_x) std::reverse(data, data + count);
    return true;
  });
}

// Lines up to the end record; a table that meets the file's end is not
// whole, and a line that `each` refuses, saying why, stops it. A label
// ends the table. Where the rules read records after it, up to the end
// record, a standard one is said and left out, for the spectrum is its
// header's and its table's, and a program's own left unsaid, as in a
// header; a title, which opens another block, or any label where they do
// not, stands where the end record was due.
using TableLine = std::string (*)(void*, const std::string&, uint32_t line);
bool ap23_table_lines(ap23_Lines* lines, ap23_ReadState* state, TableLine each, void* context) {
  std::string line;
  const std::string table = "the table at line " + std::to_string(state->table_line);
  bool after_table = false;
  while (lines->next(&line)) {
    const std::string at_line = "line " + std::to_string(lines->number());
    if (ap23_holds_label(line)) {
      const std::string label = ap23_label_read(state->rules, line);
      if (_stricmp(label.c_str(), "##END") == 0) return true;
      if (!state->rules.records_after_table || ap23_matches(label, "##TITLE")) {
        state->problem = table + " meets " + ap23_label_as_written(line) + " at " + at_line + ", where ##END was due";
        state->error = AP20_ERROR_DAMAGED;
        return false;
      }
      after_table = true;
      if (!label.empty()) {
        state->notes.push_back("its " + ap23_label_as_written(line) + " at " + at_line + " follows " + table +
                               ", where a block's records are read no more, so it is left out");
      }
      continue;
    }
    // The lines of a record after the table are its own.
    if (after_table) continue;
    if (const std::string why = each(context, line, lines->number()); !why.empty()) {
      state->problem = ap23_line_problem(*state, lines->number(), line, why);
      state->error = AP20_ERROR_DAMAGED;
      return false;
    }
  }
  state->problem = "it ends at line " + std::to_string(lines->number()) + ", within " + table + ", without ##END";
  state->error = AP20_ERROR_SHORT_FILE;
  return false;
}

// The point count a table is read against; false, with the problem, where
// "##NPOINTS" gives none the library holds.
bool ap23_table_points(ap23_ReadState* state) {
  if (state->record->points >= 1 && state->record->points <= AP23_MOST_POINTS) return true;
  state->problem = "its ##NPOINTS before the table at line " + std::to_string(state->table_line) +
                   (state->record->points == 0 ? " is missing or 0"
                                               : " is more than the " + std::to_string(AP23_MOST_POINTS) +
                                                     " points a spectrum holds");
  state->error = AP20_ERROR_DAMAGED;
  return false;
}

}  // namespace

bool ap23_read_values(ap23_Lines* lines, ap23_ReadState* state) {
  if (!ap23_table_points(state)) return false;
  // The lines' X are checked where the header states the X of each value.
  const bool x_checked = state->rules.line_x_checked && !state->interferogram && state->first_x_written &&
                         state->last_x_written && state->record->points > 1;
  ValuesTable table{TableDecoder(state->record->points), state, x_checked, {}};
  auto each = [](void* context, const std::string& line, uint32_t number) {
    auto* table = static_cast<ValuesTable*>(context);
    const size_t lines_x = table->decoder.abscissas().size();
    if (!table->decoder.line(line, number))
      return table->decoder.overflowed() ? std::string("it goes on past the table's ##NPOINTS") : table->decoder.why();
    if (table->x_checked && !table->off_shift && table->decoder.abscissas().size() > lines_x)
      ap23_check_line_x(table, line, number);
    return std::string();
  };
  if (!ap23_table_lines(lines, state, each, &table)) {
    if (table.decoder.overflowed())
      state->problem = "the table at line " + std::to_string(state->table_line) + " holds more values than its " +
                       "##NPOINTS, " + std::to_string(state->record->points);
    return false;
  }
  // Lines whose X are all shifted alike, two or more, show an axis of the
  // writer's own beside the header's, which decides the X.
  if (!table.off_step.empty() && !table.off_shift && table.decoder.abscissas().size() > 1 &&
      table.decoder.values().size() == state->record->points) {
    state->notes.push_back("the lines of the table at line " + std::to_string(state->table_line) +
                           " give their X shifted alike by " + ap23_x_text(table.shift) +
                           " from those ##FIRSTX, ##LASTX and ##NPOINTS give, which are kept");
    table.off_step.clear();
  }
  return ap23_set_values(state, table.decoder, table.off_step);
}

namespace {

// One pair a line: X up to the first separator, Y the rest.
struct PairsTable {
  uint32_t most;
  std::vector<float> x;
  std::vector<float> y;
};

std::string ap23_more_pairs() {
  return "the table holds more pairs than the " + std::to_string(AP23_MOST_POINTS) + " points a spectrum holds";
}

constexpr char kNoPair[] = "it is no X and Y, two numbers apart by a comma, the list separator or blanks";

std::string ap23_pair_line(void* context, const std::string& line, uint32_t) {
  auto* table = static_cast<PairsTable*>(context);
  const char separators[] = {' ', '\t', ',', GUX_GetInternationalChar(GUX_LIST), '\0'};
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  const size_t end = line.find_first_of(separators, start);
  if (end == std::string::npos) return kNoPair;
  std::string x_text = line.substr(start, end - start);
  size_t y_start = line.find_first_not_of(" \t", end);
  if (y_start != std::string::npos && std::strchr(separators, line[y_start]) != nullptr)
    y_start = line.find_first_not_of(" \t", y_start + 1);
  std::string y_text = y_start == std::string::npos ? std::string() : line.substr(y_start);
  if (GU4_IsNumber(x_text.c_str()) == GU4_NOT_A_NUMBER || GU4_IsNumber(y_text.c_str()) == GU4_NOT_A_NUMBER)
    return kNoPair;
  float x = 0;
  float y = 0;
  if (!ap23_float(x_text, &x) || !ap23_float(y_text, &y) || !std::isfinite(x) || !std::isfinite(y))
    return "a value lies beyond the 32-bit numbers a spectrum holds";
  if (table->x.size() >= table->most) return ap23_more_pairs();
  table->x.push_back(x);
  table->y.push_back(y);
  return "";
}

// Pairs as the standard writes them: X and Y apart by a comma, pairs apart
// by ";" or blanks ("1000,0.1;1002,0.2", "1000, 0.1 1002, 0.2"), a ";"
// after a line's last pair too ("1000,0.1;"); on a line
// without a comma, X and Y apart by blanks, two by two ("1000 0.1 1002
// 0.2"). "?" is a missing Y. Each X and Y is kept as written, each X with
// the power of ten of its last digit.
struct WrittenPairs {
  std::vector<double> x;
  std::vector<int16_t> digit;
  std::vector<double> y;
  ValueLines lines;
};

// A number of the table's plain form, the whole text, with the power of
// ten of its last digit. One sign: a '+' is passed over only where no '-'
// follows it, which from_chars would take.
bool ap23_written_number(const std::string& text, double* value, int16_t* digit) {
  const char* start = text.c_str() + (text[0] == '+' && text[1] != '-' ? 1 : 0);
  const char* end = text.c_str() + text.size();
  const auto [stop, error] = std::from_chars(start, end, *value);
  if (error != std::errc() || stop != end || !std::isfinite(*value)) return false;
  *digit = ap23_last_digit(text);
  return true;
}

std::string ap23_written_pairs_line(void* context, const std::string& line, uint32_t number) {
  auto* pairs = static_cast<WrittenPairs*>(context);
  if (std::any_of(line.begin(), line.begin() + std::min(line.size(), line.find("$$")),
                  [](char c) { return c != ' ' && c != '\t' && c != '\r'; }))
    pairs->lines.mark(pairs->y.size(), number);
  const std::string text = line.substr(0, line.find("$$"));
  // Each value with the separator before it: ',', ';', or ' ' for blanks alone.
  std::vector<std::pair<std::string, char>> values;
  char before = ' ';
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == ',' || c == ';') {
      if (before != ' ' || values.empty()) return "a separator, \"" + std::string(1, c) + "\", stands where a value is due";
      before = c;
      ++at;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
    } else {
      const size_t end = std::min(text.find_first_of(" \t\r,;", at), text.size());
      values.emplace_back(text.substr(at, end - at), before);
      before = ' ';
      at = end;
    }
  }
  // Some writers end each line's last pair with the ";" that parts pairs.
  if (before == ',') return "a separator, \",\", ends it";
  const bool commas = std::any_of(values.begin(), values.end(), [](const auto& value) { return value.second == ','; });
  for (size_t i = 0; i < values.size(); i += 2) {
    const bool paired = i + 1 < values.size() && values[i + 1].second == (commas ? ',' : ' ') &&
                        (i == 0 || values[i].second != ',');
    if (!paired) {
      return "its values are not X and Y pairs as the table's form writes them (\"1000,0.1;1002,0.2\", or "
             "\"1000 0.1 1002 0.2\")";
    }
    double x = 0, y = 0;
    int16_t digit = 0, y_digit = 0;
    const std::string& y_text = values[i + 1].first;
    if (!ap23_written_number(values[i].first, &x, &digit))
      return "its X \"" + values[i].first + "\" is no number within 64-bit numbers";
    if (y_text != "?" && !ap23_written_number(y_text, &y, &y_digit))
      return "its Y \"" + y_text + "\" is neither a number within 64-bit numbers nor \"?\", a missing value";
    if (pairs->x.size() >= AP23_MOST_POINTS) return ap23_more_pairs();
    pairs->x.push_back(x);
    pairs->digit.push_back(digit);
    pairs->y.push_back(y_text == "?" ? AP1_GetNaNSG_MATH() : y);
  }
  return "";
}

}  // namespace

// The values of the pairs, ascending in X, handed to the spectrum: each Y
// at its X where ap25_SpacingOf finds them even, a row left out missing
// at its X, other X put on an even spacing, with a note; undated where the
// file gives no date. Their X times ##XFACTOR are the spectrum's, whatever
// ##FIRSTX and ##LASTX say, and their count its points.
bool ap23_read_written_pairs(ap23_Lines* lines, ap23_ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  const std::string table = "the table at line " + std::to_string(state->table_line);
  WrittenPairs pairs;
  if (!ap23_table_lines(lines, state, ap23_written_pairs_line, &pairs)) return false;
  const size_t n = pairs.x.size();
  auto refuse = [&](const std::string& problem) {
    state->problem = problem;
    state->error = AP20_ERROR_DAMAGED;
    return false;
  };
  if (n == 0) return refuse(table + " holds no pair");
  ap23_note_underflow(state, pairs.y, pairs.lines);
  if (n > 1 && pairs.x[1] < pairs.x[0]) {
    std::reverse(pairs.x.begin(), pairs.x.end());
    std::reverse(pairs.digit.begin(), pairs.digit.end());
    std::reverse(pairs.y.begin(), pairs.y.end());
  }
  for (size_t i = 1; i < n; ++i) {
    if (!(pairs.x[i] > pairs.x[i - 1])) {
      return refuse(table + " holds its pairs' X out of order: X " + ap23_x_text(pairs.x[i]) + " and X " +
                    ap23_x_text(pairs.x[i - 1]) + " stand side by side, and X rise or fall through a table");
    }
  }
  const double per_x = state->x_factor * ap23_x_scale(*state);
  float first_x = static_cast<float>(pairs.x.front() * per_x);
  float last_x = static_cast<float>(pairs.x.back() * per_x);
  if (!std::isfinite(first_x) || !std::isfinite(last_x) || (n > 1 && first_x == last_x)) {
    return refuse(table + " gives X from " + ap23_x_text(first_x) + " to " + ap23_x_text(last_x) +
                  ", which no spectrum's 32-bit X limits hold apart");
  }
  if (record->points != 0 && record->points != n) {
    state->error = AP23_ERROR_POINT_COUNT;
    state->notes.push_back(table + " holds " + std::to_string(n) + " pairs, and its ##NPOINTS says " +
                           std::to_string(record->points) + ": the pairs are kept at their own X");
  }
  std::vector<float> y(n);
  if (!ap23_times_factor(state, pairs.y, y.data())) return false;
  std::vector<double>().swap(pairs.y);
  const ap25_Spacing spacing = ap25_SpacingOf(pairs.x, pairs.digit);
  if (spacing.layout != ap25_Layout::even) state->notes.push_back(ap25_SpacingNote(spacing, pairs.x));
  first_x = static_cast<float>(spacing.first_x * per_x);
  last_x = static_cast<float>(spacing.last_x * per_x);
  std::vector<float> values = ap25_OnSpacing(pairs.x, y, spacing);
  if (first_x > last_x) {
    std::swap(first_x, last_x);
    std::reverse(values.begin(), values.end());
  }
  record->points = static_cast<uint32_t>(values.size());
  record->first_x = first_x;
  record->last_x = last_x;
  record->NumScanPts = record->points;
  record->NumPostPeakPts = 0;
  if (!state->interferogram) {
    record->SSP = last_x >= 7850.0f ? 1.0f : 2.0f;
    if (state->raman && record->x_units == kWavenumbers && first_x < 4000.0f) record->x_units = kRamanShift;
  }
  ap23_post_peak_points(record);
  if (ap23_hand(state, record->points, first_x, last_x, [&](float* data) {
        std::copy(values.begin(), values.end(), data);
        return true;
      }))
    return true;
  state->error = AP20_ERROR_DAMAGED;
  return false;
}

namespace {

// The values handed to the spectrum from first to last X.
bool ap23_hand_values(AP7_SPECTRUM* spectrum, float first_x, float last_x, GU3_HANDLE block, uint32_t count) {
  if (ap7b_SetDataHandle(spectrum, first_x, last_x, count, block)) return true;
  GU3_Free_MM(block);
  return false;
}

// The most points the grid of a table of pairs may hold for each pair.
constexpr double kMostGridPointsForEachPair = 4.0;

}  // namespace

// Pairs resampled by the parabola through neighbouring pairs onto the
// grid of a multiple of 15798/32768 next to the pairs' spacing; a single
// pair is kept as it is. Pairs of another count than "##NPOINTS" span their
// own X, with a note.
bool ap23_read_pairs(ap23_Lines* lines, ap23_ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  if (!ap23_table_points(state)) return false;
  if (record->first_x > record->last_x) {
    const float first_x = record->last_x;
    record->last_x = record->first_x;
    record->first_x = first_x;
  }
  PairsTable table{AP23_MOST_POINTS, {}, {}};
  if (!ap23_table_lines(lines, state, ap23_pair_line, &table)) return false;
  const auto pairs = static_cast<uint32_t>(table.x.size());
  if (pairs == 0) {
    state->problem = "the table at line " + std::to_string(state->table_line) + " holds no pair";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  if (table.x.front() > table.x.back()) {
    std::reverse(table.x.begin(), table.x.end());
    std::reverse(table.y.begin(), table.y.end());
  }
  if (pairs != record->points) {
    state->error = AP23_ERROR_POINT_COUNT;
    state->notes.push_back("the table at line " + std::to_string(state->table_line) + " holds " +
                           std::to_string(pairs) + " pairs, and its ##NPOINTS says " + std::to_string(record->points) +
                           ": the pairs are kept at their own X");
    record->first_x = table.x.front();
    record->last_x = table.x.back();
  }
  // The file's date stays; a file without one is dated when it is read.
  if (!ap23_dated_and_timed(*state)) record->time = GU4_SystemTime();
  if (pairs == 1 || record->first_x == record->last_x) {
    GU3_HANDLE block = GU3_Allocate_MM(1, sizeof(float), GU3_KIND_GLOBAL);
    auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
    if (data == nullptr || pairs != 1) {
      if (pairs != 1) state->problem = "the table at line " + std::to_string(state->table_line) + " holds " +
                                       std::to_string(pairs) + " pairs at one X";
      GU3_Free_MM(block);
      return false;
    }
    data[0] = static_cast<float>(table.y.front() * state->y_factor);
    return ap23_hand_values(state->spectrum, table.x.front(), table.x.front(), block, 1);
  }
  record->LaserFreq = kDefaultLaser;
  const float d = (record->last_x - record->first_x) * 0.95f / static_cast<float>(pairs - 1);
  float s = 0.125f;
  while (s <= 32.0f && s < d) s *= 2.0f;
  // The step grows on past its bound where the grid would hold more than
  // kMostGridPointsForEachPair points for each pair: pairs far apart cost
  // no more than their count.
  float step = 0;
  double x0 = 0, grid = 0;
  do {
    step = s * kDefaultLaser / 32768.0f;
    const double i0 = std::trunc(record->first_x / step + 0.9);
    const double i1 = std::trunc(record->last_x / step);
    x0 = i0 * step;
    grid = std::trunc((i1 * step - x0) / step + 1.5);
    s *= 2.0f;
  } while (grid > kMostGridPointsForEachPair * static_cast<double>(pairs) && std::isfinite(s));
  if (!(grid >= 2 && grid <= AP23_MOST_POINTS)) {
    state->problem = "the pairs of the table at line " + std::to_string(state->table_line) +
                     " span no grid of 2 to " + std::to_string(AP23_MOST_POINTS) + " points";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  const auto count = static_cast<uint32_t>(grid);
  GU3_HANDLE block = GU3_Allocate_MM(count, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data == nullptr) {
    GU3_Free_MM(block);
    return false;
  }
  ap25_QuadraticInterpolation curve(table.x, table.y);
  for (uint32_t k = 0; k < count; ++k)
    data[k] = static_cast<float>(curve.at(x0 + k * static_cast<double>(step)) * state->y_factor);
  const float last_x = static_cast<float>(x0 + (count - 1) * static_cast<double>(step));
  return ap23_hand_values(state->spectrum, static_cast<float>(x0), last_x, block, count);
}
