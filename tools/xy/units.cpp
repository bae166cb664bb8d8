// The units a heading of X-Y pairs names (see units.h).
#include "tools/xy/units.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace xytext {
namespace {

bool alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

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

}  // namespace xytext
