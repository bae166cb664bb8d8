// The units X-Y pairs headings name: the words of X and Y units and
// quantities, each with its code in the native file. Called by the X-Y
// reader for each heading and by its writer to check that its own words
// read back.
#include "tools/xy/units.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "apcomlib/spectrum/spectrum.h"

namespace xytext {
namespace {

struct Phrase {
  const char* words;
  uint32_t code;
  double per_unit = 1.0;  // X in the unit the code names are the values written divided by it
};
// Seconds are stored as minutes, as JCAMP-DX and GAML seconds are.
constexpr double kSecondsPerMinute = 60.0;
constexpr Phrase kXPhrases[] = {
    {"raman shift", AP41_XUNITS_RAMAN_SHIFT},
    {"cm-1", AP41_XUNITS_WAVENUMBERS},    {"1/cm", AP41_XUNITS_WAVENUMBERS},       {"wavenumber", AP41_XUNITS_WAVENUMBERS},
    {"wavenumbers", AP41_XUNITS_WAVENUMBERS}, {"wave number", AP41_XUNITS_WAVENUMBERS}, {"wave numbers", AP41_XUNITS_WAVENUMBERS},
    {"nm", AP41_XUNITS_NANOMETRES},       {"nanometer", AP41_XUNITS_NANOMETRES},   {"nanometers", AP41_XUNITS_NANOMETRES},
    {"nanometre", AP41_XUNITS_NANOMETRES}, {"nanometres", AP41_XUNITS_NANOMETRES},
    {"um", AP41_XUNITS_MICROMETRES},      {"micron", AP41_XUNITS_MICROMETRES},     {"microns", AP41_XUNITS_MICROMETRES},
    {"micrometer", AP41_XUNITS_MICROMETRES}, {"micrometers", AP41_XUNITS_MICROMETRES}, {"micrometre", AP41_XUNITS_MICROMETRES},
    {"micrometres", AP41_XUNITS_MICROMETRES},
    {"min", AP41_XUNITS_MINUTES},         {"minute", AP41_XUNITS_MINUTES},         {"minutes", AP41_XUNITS_MINUTES},
    {"s", AP41_XUNITS_MINUTES, kSecondsPerMinute}, {"sec", AP41_XUNITS_MINUTES, kSecondsPerMinute},
    {"second", AP41_XUNITS_MINUTES, kSecondsPerMinute}, {"seconds", AP41_XUNITS_MINUTES, kSecondsPerMinute},
};
constexpr Phrase kYPhrases[] = {
    {"%t", AP41_YUNITS_TRANSMITTANCE_PERCENT}, {"%r", AP41_YUNITS_REFLECTANCE_PERCENT},
    {"log(1/r)", AP41_YUNITS_LOG_RECIPROCAL_REFLECTANCE}, {"log 1/r", AP41_YUNITS_LOG_RECIPROCAL_REFLECTANCE},
    {"kubelka-munk", AP41_YUNITS_KUBELKA_MUNK}, {"kubelka munk", AP41_YUNITS_KUBELKA_MUNK},
    {"reflectance", AP41_YUNITS_REFLECTANCE}, {"transmittance", AP41_YUNITS_TRANSMITTANCE}, {"transmission", AP41_YUNITS_TRANSMITTANCE},
    {"absorbance", AP41_YUNITS_ABSORBANCE},   {"abs", AP41_YUNITS_ABSORBANCE}, {"au", AP41_YUNITS_ABSORBANCE},
    {"single beam", AP41_YUNITS_SINGLE_BEAM}, {"interferogram", AP41_YUNITS_INTERFEROGRAM},
    {"photoacoustic", AP41_YUNITS_PHOTOACOUSTIC}, {"raman intensity", AP41_YUNITS_RAMAN_INTENSITY},
    // The writer's words for units the native file calls other.
    {"other units", AP41_YUNITS_OTHER},
};
// Words of an intensity, which only a Raman spectrum's Y is known by.
constexpr const char* kIntensities[] = {"intensity", "counts", "cts", "arbitrary units", "a.u.", "arb. units"};
// Units a heading may name alone that the native file does not know
// (milli-absorbance units, a detector's millivolts).
constexpr const char* kUnknownUnits[] = {"mau", "mabs", "mv"};
// Quantities a heading may name without a unit the native file knows.
constexpr const char* kUnknownQuantities[] = {"wavelength", "time", "energy", "frequency"};
// Names of X quantities whose units the native file knows.
constexpr const char* kXQuantities[] = {"raman shift", "wavenumber", "wavenumbers", "wave number", "wave numbers"};
// Units a units row holds beside those of X ("cm-1", "nm") and those in brackets.
constexpr const char* kUnitSymbols[] = {"%", "%t", "%r", "au", "a.u.", "arb. units", "arbitrary units", "counts", "cts"};

// The heading in small letters, its unit signs in ASCII ("µm" as "um",
// "cm⁻¹" and "cm^-1" as "cm-1").
std::string plain_heading(const std::string& heading) {
  std::string text;
  for (char c : heading) text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const std::pair<const char*, const char*> signs[] = {
      {"\xC2\xB5", "u"}, {"\xCE\xBC", "u"}, {"\xB5", "u"}, {"\xE2\x81\xBB\xC2\xB9", "-1"},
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
bool has_words(const std::string& text, const char* words) {
  const size_t length = std::strlen(words);
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
    const bool starts = at == 0 || !alphanumeric(text[at - 1]) || !alphanumeric(words[0]);
    const bool ends = at + length == text.size() || !alphanumeric(text[at + length]) || !alphanumeric(words[length - 1]);
    if (starts && ends) return true;
  }
  return false;
}

// `intensities` where the words of an intensity name a unit: Raman
// intensity for a spectrum in Raman shift, else one unknown.
Unit unit_of(const std::string& heading, const Phrase* phrases, size_t count, bool intensities, bool raman) {
  const std::string text = plain_heading(heading);
  if (text.find('%') != std::string::npos) {
    if (has_words(text, "transmittance") || has_words(text, "transmission")) return {AP41_YUNITS_TRANSMITTANCE_PERCENT};
    if (has_words(text, "reflectance")) return {AP41_YUNITS_REFLECTANCE_PERCENT};
  }
  for (size_t i = 0; i < count; ++i) {
    if (has_words(text, phrases[i].words)) return {phrases[i].code, false, phrases[i].per_unit};
  }
  bool unknown = text.find_first_of("([/") != std::string::npos;
  for (const char* words : kIntensities) {
    if (intensities && has_words(text, words)) {
      if (raman) return {AP41_YUNITS_RAMAN_INTENSITY};
      unknown = true;
    }
  }
  for (const char* words : kUnknownQuantities) unknown = unknown || has_words(text, words);
  for (const char* words : kUnknownUnits) unknown = unknown || has_words(text, words);
  return {unknown ? AP41_YUNITS_OTHER : 0, unknown};
}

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

// The first X quantity the heading's words name ("wavelength"), none where they name none.
const char* x_quantity_of(const std::string& text) {
  auto named = [&](const char* words) { return has_words(text, words); };
  if (const auto* found = std::find_if(std::begin(kXQuantities), std::end(kXQuantities), named); found != std::end(kXQuantities))
    return *found;
  const auto* found = std::find_if(std::begin(kUnknownQuantities), std::end(kUnknownQuantities), named);
  return found != std::end(kUnknownQuantities) ? *found : nullptr;
}

}  // namespace

Unit x_unit_of(const std::string& heading) { return unit_of(heading, kXPhrases, std::size(kXPhrases), false, false); }
Unit y_unit_of(const std::string& heading, uint32_t x_units) {
  return unit_of(heading, kYPhrases, std::size(kYPhrases), true, x_units == AP41_XUNITS_RAMAN_SHIFT);
}

ColumnHeading column_heading(const std::string& heading, uint32_t x_units) {
  if (heading.empty() || heading.back() != ')') return {heading, heading};
  int depth = 0;
  for (size_t at = heading.size(); at-- > 0;) {
    if (heading[at] == ')') ++depth;
    if (heading[at] != '(' || --depth != 0) continue;
    const size_t title_end = heading.find_last_not_of(" \t", at == 0 ? std::string::npos : at - 1);
    const std::string words = heading.substr(at + 1, heading.size() - at - 2);
    const Unit unit = y_unit_of(words, x_units);
    if (at > 0 && title_end != std::string::npos && unit.code != 0 && !unit.unknown)
      return {heading.substr(0, title_end + 1), words, true};
    break;
  }
  return {heading, heading};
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
