// The GAML `units` names the GAML components know, one line per name, in
// the one table both directions share: the GAML reader turns a name into
// its own unit code (gamlreader/document.cpp), chosen so that the
// converter's table of reader codes (kUnitCodes in converter/dataimport.cpp)
// maps it to the spectral-header unit code of the same meaning; the GAML
// writer turns a header unit code back into the name
// (gamlwriter/document.cpp).
#pragma once
#include <cstdint>

namespace gamlunits {

// The reader's code of a name it does not know, and of no name; the
// converter maps it to the header's "other" unit.
constexpr int32_t kOtherReaderCode = 2;
constexpr uint32_t kOtherHeaderCode = 8;

struct UnitName {
  const char* name;
  int32_t reader_code;   // what the reader answers for the name
  uint32_t header_code;  // what the converter makes of that answer
};

constexpr UnitName kUnits[] = {
    {"WAVENUMBER", 61, 1},        // wavenumbers
    {"MICRONS", 34, 4},           // micrometres
    {"NANOMETERS", 48, 3},        // nanometres
    {"RAMANSHIFT", 54, 32},       // Raman shift
    // Time: the header's code 6 is minutes (JCAMP-DX SECONDS 60 to 120 are
    // stored as 1 to 2), which the writer names by the first of these.
    {"MINUTES", 56, 6},           // minutes
    {"SECONDS", 56, 6},           // stored as minutes: the converter divides X values by 60
    {"ABSORBANCE", 1, 17},        // absorbance
    {"TRANSMITTANCE", 57, 23},    // transmittance (fraction)
    {"REFLECTANCE", 55, 21},      // reflectance (fraction)
    {"LOGREFLECTANCE", 26, 12},   // log(1/R)
    {"KUBELKAMUNK", 24, 20},      // Kubelka-Munk
    {"COUNTS", kOtherReaderCode, kOtherHeaderCode},  // the header has no unit of counts the converter reaches
};

// The header's other codes of wavenumbers, which go out as WAVENUMBER and
// read back as its code.
constexpr uint32_t kWavenumberCode = 1;
constexpr uint32_t kOtherWavenumberCodes[] = {5, 24, 25};

// The line whose name the writer gives a header code, the first of that
// code; null for the "other" unit and for a code no name gives back.
inline const UnitName* unit_written(uint32_t header_code) {
  if (header_code == kOtherHeaderCode) return nullptr;
  for (uint32_t wavenumbers : kOtherWavenumberCodes) {
    if (header_code == wavenumbers) header_code = kWavenumberCode;
  }
  for (const UnitName& unit : kUnits) {
    if (unit.header_code == header_code) return &unit;
  }
  return nullptr;
}

// The header code that a unit written by the writer reads back as.
inline uint32_t code_read_back(uint32_t header_code) {
  const UnitName* unit = unit_written(header_code);
  return unit != nullptr ? unit->header_code : kOtherHeaderCode;
}

}  // namespace gamlunits
