// The JCAMP-DX reader's (X++(Y..Y)) tables: the lines up to "##END"
// decoded (ap23_digit_forms.cpp), each line's X checked against the
// header's where the rules check it, placed at their lines' X where their
// count differs from "##NPOINTS", each value multiplied by "##YFACTOR", and
// handed to the block's spectrum. ap23_read.cpp calls ap23_read_values for
// a block whose data label names such a table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/ap23_tables.h"
#include "exchange/exchange.h"
#include "util/util.h"

namespace {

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
