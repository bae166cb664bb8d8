// The lines above an X-Y pairs table, kept until its first line of values
// shows where it starts (`Preamble`, layout.h): a long preamble let go of
// but for the lines that may head the table, and the lines that state
// the units kept aside.
#include <limits>
#include <new>
#include <optional>

#include "tools/xy/layout.h"
#include "tools/xy/marks.h"

namespace xytext {

void Preamble::add(size_t number, std::string_view line, bool comment, bool may_start_table) {
  if (text_.size() > std::numeric_limits<uint32_t>::max() - line.size()) throw std::bad_alloc();
  text_.append(line);
  kept_.push_back({number, static_cast<uint32_t>(text_.size()), comment, may_start_table});
  if (const std::optional<StatedUnits> stated = stated_units(line)) {
    UnitsLine& stating = stated->axis == Tells::kXUnitsLine ? x_units_line_ : y_units_line_;
    stating = {number, std::string(trimmed(line).substr(0, 4 * kQuoted)), std::string(stated->words.substr(0, 4 * kQuoted))};
  }
}

void Preamble::let_go() {
  const size_t last_lines = kept_.size() - kLastLines;
  size_t held_from = last_lines;
  for (size_t i = 0; i < last_lines; ++i) {
    if (kept_[i].may_start_table) {
      held_from = i;
      holding_ = true;
      break;
    }
  }
  std::vector<bool> keep(kept_.size(), false);
  size_t comments = 0;
  for (size_t i = held_from; i-- > 0 && comments < kLastComments;) {
    if (!comment(i)) continue;
    keep[i] = true;
    ++comments;
  }
  std::string text;
  std::vector<Kept> kept;
  for (size_t i = 0; i < kept_.size(); ++i) {
    if (i < held_from && !keep[i]) {
      gone_.add(number(i), line(i));
      continue;
    }
    text.append(line(i));
    kept.push_back({number(i), static_cast<uint32_t>(text.size()), comment(i), kept_[i].may_start_table});
  }
  text_.swap(text);
  kept_.swap(kept);
}

}  // namespace xytext
