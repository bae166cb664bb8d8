// What the JCAMP-DX reader's tables share: the lines from the one after
// the data label to "##END", with what stops a table and the records read
// past after it; the point count a table is read against; its values times
// "##YFACTOR", with the note of those too near 0 to keep whole; and a line
// that stops a table, in words. The (X++(Y..Y)) tables
// (ap23_value_tables.cpp) and (XY..XY) pairs (ap23_pair_tables.cpp) read
// through it.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "exchange/ap23_tables.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "util/util.h"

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

// A line of a table that stops it, in words, with why.
std::string ap23_line_problem(const ap23_ReadState& state, uint32_t line, const std::string& text,
                              const std::string& why) {
  return "line " + std::to_string(line) + ", in the table at line " + std::to_string(state.table_line) + ", holds " +
         ap23_quoted(text) + ": " + why;
}

// Lines up to the end record; a table that meets the file's end is not
// whole, and a line that `each` refuses, saying why, stops it. A label
// ends the table. Where the rules read records after it, up to the end
// record, a standard one is said and left out, for the spectrum is its
// header's and its table's, and a program's own left unsaid, as in a
// header; a title, which opens another block, or any label where they do
// not, stands where the end record was due.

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
