// The units a heading of X-Y pairs names: the words of each unit and
// quantity the reader knows, with the code the native file stores, and
// what a heading says of its column's unit and title. The layout
// (columns.cpp, through names_x_quantity and same_x_quantity), the
// spectra (spectra.cpp) and the writer (writer.cpp) read headings by it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "apcomlib/spectrum/spectrum.h"

namespace xytext {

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
std::string plain_heading(const std::string& heading);

// Whether the words stand in the text as words of their own.
bool has_words(const std::string& text, const char* words);

// What a heading says of its column's unit: a code it names, none it
// names, or a unit the native file does not know (stored as "other").
struct Unit {
  uint32_t code = 0;  // 0: named none
  bool unknown = false;
  double per_unit = 1.0;
};

// `intensities` where the words of an intensity name a unit: Raman
// intensity for a spectrum in Raman shift, else one unknown.
Unit unit_of(const std::string& heading, const Phrase* phrases, size_t count, bool intensities, bool raman);

Unit x_unit_of(const std::string& heading);
Unit y_unit_of(const std::string& heading, uint32_t x_units);

// A Y column's heading as the reader takes it: where it ends in words
// within parentheses that name a Y unit by themselves, the title before
// them and the unit they name ("Film A (Transmittance (%))", as the writer
// heads its columns), `titled`; else the whole heading as both.
struct ColumnHeading {
  std::string title;
  std::string unit_words;
  bool titled = false;
};
ColumnHeading column_heading(const std::string& heading, uint32_t x_units);

}  // namespace xytext
