// The units X-Y pairs headings name: one table of the spellings of units
// and of quantities' words, each with what it stands for in the native
// file, and the one rule that joins what a heading holds of them. A unit
// named within the brackets a heading ends in, or after its slash, is
// looked for first, then one anywhere in it; a unit found decides, a
// quantity's word where none is. Called by the X-Y reader for each heading
// and by its writer to check that its own words read back.
#include "tools/xy/units.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "apcomlib/spectrum/spectrum.h"
#include "tools/xy/text.h"

namespace xytext {
namespace {

// The axes whose headings a spelling is read in.
enum Axes : uint8_t { kX = 1, kY = 2, kEither = kX | kY };

// What a spelling is in a heading.
enum class SpellingKind : uint8_t {
  kUnit,      // a unit ("cm-1", "%T", "mAU"): where a heading names one, it decides
  kQuantity,  // a quantity's word ("Absorbance", "Wavelength"): decides where no unit is named
  kSymbol,    // a quantity's letter ("T", "R"), which names it only beside "%"
};

// What a spelling stands for in the native file.
enum class Means : uint8_t {
  kCode,         // the code given
  kNotKnown,     // a unit the native file has no code for: stored as "other", with a note
  kPercent,      // percent of the quantity the heading names: transmittance or reflectance
  kNoDimension,  // arbitrary units: the unit of the quantity the heading names, else an intensity
  kIntensity,    // Raman intensity beside X in Raman shift, else a unit the native file does not know
};

struct Spelling {
  const char* words;  // in small letters, its signs in ASCII, as plain_heading gives a heading
  Axes axes;
  SpellingKind kind;
  Means means;
  uint32_t code = 0;
  double per_unit = 1.0;  // X in the unit the code names are the values written divided by it
};

// Seconds are stored as minutes, as JCAMP-DX and GAML seconds are.
constexpr double kSecondsPerMinute = 60.0;

// The spellings, each found as words of their own. Where several of one
// kind stand in a heading, the first in this order is taken: a spelling
// that holds another comes before it ("%t" before "%", "raman intensity"
// before "intensity").
constexpr Spelling kSpellings[] = {
    // Units of X.
    {"cm-1", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_WAVENUMBERS},
    {"1/cm", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_WAVENUMBERS},
    {"nm", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_NANOMETRES},
    {"nanometer", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_NANOMETRES},
    {"nanometers", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_NANOMETRES},
    {"nanometre", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_NANOMETRES},
    {"nanometres", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_NANOMETRES},
    {"um", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MICROMETRES},
    {"micron", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MICROMETRES},
    {"microns", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MICROMETRES},
    {"micrometer", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MICROMETRES},
    {"micrometers", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MICROMETRES},
    {"micrometre", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MICROMETRES},
    {"micrometres", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MICROMETRES},
    {"min", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MINUTES},
    {"minute", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MINUTES},
    {"minutes", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MINUTES},
    {"s", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MINUTES, kSecondsPerMinute},
    {"sec", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MINUTES, kSecondsPerMinute},
    {"second", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MINUTES, kSecondsPerMinute},
    {"seconds", kX, SpellingKind::kUnit, Means::kCode, AP41_XUNITS_MINUTES, kSecondsPerMinute},
    // Degrees of an angle (2θ of a diffractogram), which the native file has no code for.
    {"deg", kX, SpellingKind::kUnit, Means::kNotKnown},
    {"degree", kX, SpellingKind::kUnit, Means::kNotKnown},
    {"degrees", kX, SpellingKind::kUnit, Means::kNotKnown},
    // Units of Y.
    {"%t", kY, SpellingKind::kUnit, Means::kCode, AP41_YUNITS_TRANSMITTANCE_PERCENT},
    {"%r", kY, SpellingKind::kUnit, Means::kCode, AP41_YUNITS_REFLECTANCE_PERCENT},
    // Milli- and micro-absorbance, as HPLC and UV-Vis detectors write it,
    // and a detector's millivolts: a thousandth of absorbance is no
    // absorbance, and the values are kept as written.
    {"mau", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"ma.u.", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"milli-au", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"milliau", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"milli-absorbance", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"uau", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"mabs", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"mod", kY, SpellingKind::kUnit, Means::kNotKnown},
    {"mv", kY, SpellingKind::kUnit, Means::kNotKnown},
    // Absorbance units, and optical density, which is absorbance.
    {"au", kY, SpellingKind::kUnit, Means::kCode, AP41_YUNITS_ABSORBANCE},
    {"od", kY, SpellingKind::kUnit, Means::kCode, AP41_YUNITS_ABSORBANCE},
    {"%", kY, SpellingKind::kUnit, Means::kPercent},
    {"a.u.", kY, SpellingKind::kUnit, Means::kNoDimension},
    {"arb. units", kY, SpellingKind::kUnit, Means::kNoDimension},
    {"arbitrary units", kY, SpellingKind::kUnit, Means::kNoDimension},
    {"counts", kY, SpellingKind::kUnit, Means::kIntensity},
    {"cts", kY, SpellingKind::kUnit, Means::kIntensity},
    {"cps", kY, SpellingKind::kUnit, Means::kIntensity},
    // The writer's words for units the native file calls other, of either
    // axis (code 8 is "other" of both).
    {"other units", kEither, SpellingKind::kUnit, Means::kCode, AP41_YUNITS_OTHER},
    // Quantities of X.
    {"raman shift", kX, SpellingKind::kQuantity, Means::kCode, AP41_XUNITS_RAMAN_SHIFT},
    {"wavenumber", kX, SpellingKind::kQuantity, Means::kCode, AP41_XUNITS_WAVENUMBERS},
    {"wavenumbers", kX, SpellingKind::kQuantity, Means::kCode, AP41_XUNITS_WAVENUMBERS},
    {"wave number", kX, SpellingKind::kQuantity, Means::kCode, AP41_XUNITS_WAVENUMBERS},
    {"wave numbers", kX, SpellingKind::kQuantity, Means::kCode, AP41_XUNITS_WAVENUMBERS},
    // Quantities of Y.
    {"log(1/r)", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_LOG_RECIPROCAL_REFLECTANCE},
    {"log 1/r", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_LOG_RECIPROCAL_REFLECTANCE},
    {"kubelka-munk", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_KUBELKA_MUNK},
    {"kubelka munk", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_KUBELKA_MUNK},
    {"reflectance", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_REFLECTANCE},
    {"transmittance", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_TRANSMITTANCE},
    {"transmission", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_TRANSMITTANCE},
    {"absorbance", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_ABSORBANCE},
    {"abs", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_ABSORBANCE},
    {"single beam", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_SINGLE_BEAM},
    {"interferogram", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_INTERFEROGRAM},
    {"photoacoustic", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_PHOTOACOUSTIC},
    {"raman intensity", kY, SpellingKind::kQuantity, Means::kCode, AP41_YUNITS_RAMAN_INTENSITY},
    {"intensity", kY, SpellingKind::kQuantity, Means::kIntensity},
    // Quantities a heading of either axis may name that no unit of the
    // native file measures without a unit named beside them.
    {"wavelength", kEither, SpellingKind::kQuantity, Means::kNotKnown},
    {"time", kEither, SpellingKind::kQuantity, Means::kNotKnown},
    {"energy", kEither, SpellingKind::kQuantity, Means::kNotKnown},
    {"frequency", kEither, SpellingKind::kQuantity, Means::kNotKnown},
    // Transmittance and reflectance by their letters, beside "%" ("T (%)").
    {"t", kY, SpellingKind::kSymbol, Means::kCode, AP41_YUNITS_TRANSMITTANCE},
    {"r", kY, SpellingKind::kSymbol, Means::kCode, AP41_YUNITS_REFLECTANCE},
};

constexpr Unit kNotKnownUnit = {AP41_YUNITS_OTHER, true};

// The heading in small letters, its unit signs in ASCII ("µm" as "um",
// "cm⁻¹" and "cm^-1" as "cm-1", "°" as "deg").
std::string plain_heading(const std::string& heading) {
  std::string text = lower(heading);
  const std::pair<const char*, const char*> signs[] = {
      {"\xC2\xB5", "u"}, {"\xCE\xBC", "u"}, {"\xB5", "u"}, {"\xC2\xB0", "deg"}, {"\xB0", "deg"}, {"\xE2\x81\xBB\xC2\xB9", "-1"},
      {"\xE2\x88\x92", "-"}, {"^{-1}", "-1"}, {"^-1", "-1"}, {"**-1", "-1"},
  };
  for (const auto& [sign, ascii] : signs) {
    for (size_t at = text.find(sign); at != std::string::npos; at = text.find(sign, at + std::strlen(ascii)))
      text.replace(at, std::strlen(sign), ascii);
  }
  return text;
}

bool alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Whether the words stand in the text as words of their own.
bool has_words(std::string_view text, const char* words) {
  const size_t length = std::strlen(words);
  for (size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) {
    const bool starts = at == 0 || !alphanumeric(text[at - 1]) || !alphanumeric(words[0]);
    const bool ends = at + length == text.size() || !alphanumeric(text[at + length]) || !alphanumeric(words[length - 1]);
    if (starts && ends) return true;
  }
  return false;
}

// Where the brackets the text ends in open ("(mau)", "[nm]", "(transmittance (%))"); npos where it ends in none.
size_t last_bracket_opens(std::string_view text) {
  if (text.empty() || (text.back() != ')' && text.back() != ']')) return std::string_view::npos;
  const char closes = text.back(), opens = closes == ')' ? '(' : '[';
  int depth = 0;
  for (size_t at = text.size(); at-- > 0;) {
    depth += text[at] == closes ? 1 : text[at] == opens ? -1 : 0;
    if (depth == 0) return at;
  }
  return std::string_view::npos;
}

// The words within the brackets the text ends in; empty where it ends in none.
std::string_view bracketed(std::string_view text) {
  const size_t opens = last_bracket_opens(text);
  return opens == std::string_view::npos ? std::string_view() : text.substr(opens + 1, text.size() - opens - 2);
}

// The words after the text's first slash outside brackets ("Absorbance/mAU"); empty where it has none.
std::string_view after_slash(std::string_view text) {
  int depth = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    depth += text[at] == '(' || text[at] == '[' ? 1 : text[at] == ')' || text[at] == ']' ? -1 : 0;
    if (text[at] == '/' && depth == 0) return text.substr(at + 1);
  }
  return {};
}

// The first spelling of the kind, read in headings of `axis`, that stands in the text; none where none does.
const Spelling* spelling_in(std::string_view text, Axes axis, SpellingKind kind) {
  const auto* found = std::find_if(std::begin(kSpellings), std::end(kSpellings), [&](const Spelling& spelling) {
    return (spelling.axes & axis) != 0 && spelling.kind == kind && has_words(text, spelling.words);
  });
  return found == std::end(kSpellings) ? nullptr : found;
}

// The unit a heading names, nearest first: within the brackets it ends
// in, after its slash, as the whole heading, then anywhere in it ("%T",
// "Wavelength 254 nm"); `placed` unless only anywhere.
struct Named {
  const Spelling* unit = nullptr;
  bool placed = false;
};
Named unit_named(std::string_view text, Axes axis) {
  for (std::string_view words : {bracketed(text), after_slash(text)}) {
    if (const Spelling* unit = spelling_in(words, axis, SpellingKind::kUnit)) return {unit, true};
  }
  const Spelling* unit = spelling_in(text, axis, SpellingKind::kUnit);
  return {unit, unit != nullptr && text == unit->words};
}

// What a spelling stands for beside the quantity the heading names (none
// where it names none); `raman` where X is in Raman shift.
Unit meaning(const Spelling& spelling, const Spelling* quantity, bool raman) {
  switch (spelling.means) {
    case Means::kCode: return {spelling.code, false, spelling.per_unit};
    case Means::kNotKnown: return kNotKnownUnit;
    case Means::kPercent: {
      const uint32_t of = quantity != nullptr && quantity->means == Means::kCode ? quantity->code : 0;
      return of == AP41_YUNITS_TRANSMITTANCE  ? Unit{AP41_YUNITS_TRANSMITTANCE_PERCENT}
             : of == AP41_YUNITS_REFLECTANCE ? Unit{AP41_YUNITS_REFLECTANCE_PERCENT}
                                             : kNotKnownUnit;
    }
    case Means::kNoDimension:
      if (quantity != nullptr) return meaning(*quantity, nullptr, raman);
      [[fallthrough]];
    case Means::kIntensity: {
      // Counts of a Raman intensity named as one ("Raman intensity (cps)") are its unit beside any X.
      const bool of_raman = quantity != nullptr && quantity->code == AP41_YUNITS_RAMAN_INTENSITY;
      return raman || of_raman ? Unit{AP41_YUNITS_RAMAN_INTENSITY} : kNotKnownUnit;
    }
  }
  return kNotKnownUnit;
}

Unit unit_of(const std::string& heading, Axes axis, bool raman) {
  const std::string text = plain_heading(heading);
  const auto [unit, placed] = unit_named(text, axis);
  const bool percent = unit != nullptr && unit->means == Means::kPercent;
  const Spelling* quantity = spelling_in(text, axis, SpellingKind::kQuantity);
  if (quantity == nullptr && percent) quantity = spelling_in(text, axis, SpellingKind::kSymbol);
  Unit named = unit != nullptr ? meaning(*unit, quantity, raman) : Unit{};
  // A percent among a title's words ("Glucose 5%") is no unit of the column.
  if (percent && !placed && named.unknown) named = Unit{};
  // A Raman shift is counted in wavenumbers.
  if (named.code == AP41_XUNITS_WAVENUMBERS && quantity != nullptr && quantity->code == AP41_XUNITS_RAMAN_SHIFT)
    named.code = AP41_XUNITS_RAMAN_SHIFT;
  if (named.code != 0) return named;
  if (quantity != nullptr) return meaning(*quantity, nullptr, raman);
  // Words in brackets or after a slash that name nothing of the table name
  // a unit all the same ("Energy (eV)", "Signal (pA)").
  return text.find_first_of("([/") != std::string::npos ? kNotKnownUnit : Unit{};
}

// Whether the text, in small letters, is a unit alone of a heading of `axis` ("cm-1", "s", "mAU").
bool unit_alone(std::string_view text, Axes axis) {
  return std::any_of(std::begin(kSpellings), std::end(kSpellings), [&](const Spelling& spelling) {
    return (spelling.axes & axis) != 0 && spelling.kind == SpellingKind::kUnit && text == spelling.words;
  });
}

// The first X quantity the heading's words name ("wavelength"), none where they name none.
const char* x_quantity_of(const std::string& text) {
  const Spelling* quantity = spelling_in(text, kX, SpellingKind::kQuantity);
  return quantity != nullptr ? quantity->words : nullptr;
}

}  // namespace

Unit x_unit_of(const std::string& heading) { return unit_of(heading, kX, false); }

Unit y_unit_of(const std::string& heading, uint32_t x_units) {
  return unit_of(heading, kY, x_units == AP41_XUNITS_RAMAN_SHIFT);
}

ColumnHeading column_heading(const std::string& heading, uint32_t x_units) {
  const size_t opens = heading.empty() || heading.back() != ')' ? std::string::npos : last_bracket_opens(heading);
  if (opens == std::string::npos || opens == 0) return {heading, heading};
  const size_t title_end = heading.find_last_not_of(kBlankChars, opens - 1);
  const std::string words = heading.substr(opens + 1, heading.size() - opens - 2);
  const Unit unit = y_unit_of(words, x_units);
  if (title_end != std::string::npos && unit.code != 0 && !unit.unknown) return {heading.substr(0, title_end + 1), words, true};
  return {heading, heading};
}

bool names_x_quantity(const std::string& heading) {
  const Unit y = y_unit_of(heading, 0);
  if (column_heading(heading, 0).titled || (y.code != 0 && !y.unknown)) return false;
  const std::string text = plain_heading(heading);
  // A unit alone names X only where it is the whole heading or stands in
  // brackets: "5 min" titles a spectrum of a kinetic series.
  const std::string_view unit = bracketed(text);
  return unit_alone(text, kX) || (!unit.empty() && unit_alone(unit, kX)) || x_quantity_of(text) != nullptr;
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

bool units_differ(const std::string& heading, const std::string& other) {
  const std::string text = plain_heading(heading), other_text = plain_heading(other);
  for (const Axes axis : {kX, kY}) {
    if (unit_named(text, axis).unit == nullptr || unit_named(other_text, axis).unit == nullptr) continue;
    const Unit unit = unit_of(heading, axis, false), other_unit = unit_of(other, axis, false);
    if (unit.code != other_unit.code || unit.unknown != other_unit.unknown || unit.per_unit != other_unit.per_unit)
      return true;
  }
  return false;
}

bool unit_symbol(const std::string& cell) {
  const std::string text = plain_heading(cell);
  return (text.size() >= 2 && last_bracket_opens(text) == 0) || unit_alone(text, kEither);
}

}  // namespace xytext
