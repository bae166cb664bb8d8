// The marks of tools/xy/marks.h that name a heading (a heading that
// counts the rows, and one of X) or a preamble line's units.
#include "tools/xy/marks.h"

#include <cstring>

#include "tools/xy/pairs.h"
#include "tools/xy/text.h"
#include "tools/xy/units.h"

namespace xytext {

bool counting_heading(const std::string& heading) { return marked(trimmed(heading), Tells::kRowCountHeading); }

std::optional<StatedUnits> stated_units(std::string_view line) {
  // A key, the mark after it and a unit: a line shorter than that, as
  // most comment lines are, states none, and is passed without a look.
  constexpr size_t kShortest =
      std::min(kMarksTelling.shortest(Tells::kXUnitsLine), kMarksTelling.shortest(Tells::kYUnitsLine)) + 2;
  static_assert(kShortest > 2, "every units line has a key");
  if (line.size() < kShortest) return std::nullopt;
  line = trimmed(line.substr(comment_mark(line)));
  for (const Tells axis : {Tells::kXUnitsLine, Tells::kYUnitsLine}) {
    const Mark* mark = starting_mark(line, axis);
    if (mark == nullptr) continue;
    // The key ends where a blank or a mark parts it from its value ("XUNITS=nm", "XUNITS,nm" in a spreadsheet).
    constexpr char kAfterKey[] = " \t=:,;";
    std::string_view words = line.substr(kMarksTelling.text(*mark).size());
    if (words.empty() || std::strchr(kAfterKey, words.front()) == nullptr) continue;
    const size_t start = words.find_first_not_of(kAfterKey), end = words.find_last_not_of(kAfterKey);
    if (start == std::string_view::npos) continue;
    words = words.substr(start, end + 1 - start);
    if (words.size() >= 2 && words.front() == '"' && words.back() == '"') words = words.substr(1, words.size() - 2);
    return StatedUnits{axis, words};
  }
  return std::nullopt;
}

bool heads_x(const std::string& heading) { return names_x_quantity(heading) || marked(heading, Tells::kXHeading); }

}  // namespace xytext
