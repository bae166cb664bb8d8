// The X quantities and units a heading names, as the layout asks of its
// headings (an X column repeated, a units row, a heading of X): the
// public words of tools/xy/pairs.h over the units of units.h.
#include <algorithm>
#include <iterator>

#include "tools/xy/pairs.h"
#include "tools/xy/units.h"

namespace xytext {
namespace {

// A unit within brackets at the heading's end ("(cm-1)", "[nm]"); empty where there is none.
std::string bracketed_unit(const std::string& text) {
  if (text.empty() || (text.back() != ')' && text.back() != ']')) return "";
  const size_t open = text.find_last_of(text.back() == ')' ? '(' : '[');
  return open == std::string::npos ? "" : text.substr(open + 1, text.size() - open - 2);
}

// Whether the text, in small letters, is a unit of X alone ("cm-1", "s"), not a quantity's name.
bool x_unit_alone(const std::string& text) {
  auto is = [&](const char* words) { return text == words; };
  return std::none_of(std::begin(kXQuantities), std::end(kXQuantities), is) &&
         std::any_of(std::begin(kXPhrases), std::end(kXPhrases), [&](const Phrase& phrase) { return is(phrase.words); });
}

}  // namespace

// The first X quantity the heading's words name ("wavelength"), none where they name none.
const char* x_quantity_of(const std::string& text) {
  auto named = [&](const char* words) { return has_words(text, words); };
  if (const auto* found = std::find_if(std::begin(kXQuantities), std::end(kXQuantities), named); found != std::end(kXQuantities))
    return *found;
  const auto* found = std::find_if(std::begin(kUnknownQuantities), std::end(kUnknownQuantities), named);
  return found != std::end(kUnknownQuantities) ? *found : nullptr;
}

bool names_x_quantity(const std::string& heading) {
  const Unit y = y_unit_of(heading, 0);
  if (column_heading(heading, 0).titled || (y.code != 0 && !y.unknown)) return false;
  const std::string text = plain_heading(heading);
  // A unit alone names X only where it is the whole heading or stands in
  // brackets: "5 min" titles a spectrum of a kinetic series.
  const std::string unit = bracketed_unit(text);
  return x_unit_alone(text) || (!unit.empty() && x_unit_alone(unit)) || x_quantity_of(text) != nullptr;
}

bool same_x_quantity(const std::string& heading, const std::string& x_heading) {
  if (!names_x_quantity(heading) || !names_x_quantity(x_heading)) return false;
  const Unit unit = x_unit_of(heading), x_unit = x_unit_of(x_heading);
  if (!unit.unknown && !x_unit.unknown) return unit.code == x_unit.code;
  return unit.unknown && x_unit.unknown && x_quantity_of(plain_heading(heading)) == x_quantity_of(plain_heading(x_heading));
}

bool names_y_unit(const std::string& heading) {
  const Unit unit = y_unit_of(heading, 0);
  return unit.code != 0 && !unit.unknown;
}

bool unit_symbol(const std::string& cell) {
  const std::string text = plain_heading(cell);
  if (text.size() >= 2 && bracketed_unit(text).size() + 2 == text.size()) return true;
  return x_unit_alone(text) || std::any_of(std::begin(kUnitSymbols), std::end(kUnitSymbols),
                                           [&](const char* symbol) { return text == symbol; });
}

}  // namespace xytext
