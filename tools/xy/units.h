// The units the headings of X-Y pairs name, judged from one table of their
// spellings ("cm-1", "nm", "s", "%T", "AU", "mAU", "a.u.") and of the
// quantities' words ("Wavenumber", "Absorbance", "T"), each with the native
// file's code or none it has. The unit a heading names in brackets or
// after a slash decides ("Absorbance (mAU)" is milli-absorbance, which the
// native file does not know); a quantity's word alone decides only where
// no unit is named, and says what a percent is of ("T (%)"). The X-Y
// reader (headings.cpp, columns.cpp, spectra.cpp) asks it what a heading
// names, and whether a heading heads X or a cell is a unit alone; the X-Y
// writer (writer.cpp) asks whether its own words read back.
#pragma once
#include <cstdint>
#include <string>

namespace xytext {

// What a heading says of its column's unit: a code it names, none it
// names (code 0), or a unit the native file does not know (`unknown`,
// stored as "other").
struct Unit {
  uint32_t code = 0;
  bool unknown = false;
  // X in the unit the code names are the values written divided by it
  // (seconds are stored as minutes).
  double per_unit = 1.0;
};

// The X unit a heading names ("Wavenumber (cm-1)", "Time/s", "Raman shift").
Unit x_unit_of(const std::string& heading);

// The Y unit a heading names ("Absorbance", "T (%)", "Abs [mAU]"); words
// of an intensity ("Counts", "Intensity (a.u.)") name Raman intensity only
// beside X of `x_units` Raman shift.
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

// Whether a heading names an X quantity or unit ("Wavenumber", "Time
// (s)", "Wavelength"), and no Y unit after a title, as convert heads a
// spectrum's column ("nm scan (Absorbance)").
bool names_x_quantity(const std::string& heading);

// Whether a heading names the same X quantity in the same unit as the
// X column's ("Wavenumber" beside "Wavenumber (cm-1)"), as the X column of
// a spectrum beside its own X does; "Wavelength 254 nm" beside "Time
// (min)" names a channel, not an X.
bool same_x_quantity(const std::string& heading, const std::string& x_heading);

// Whether a heading names a Y unit the native file knows ("Absorbance",
// "%T"), as pandas' second heading row names its columns' quantity.
bool names_y_unit(const std::string& heading);

// Whether two headings name different units of X or of Y, each by a
// unit's spelling ("Wavenumber (cm-1)" and "Wavenumber (cm-1) (nm)"); a
// quantity's word alone names none ("Transmittance" over "%").
bool units_differ(const std::string& heading, const std::string& other);

// Whether a cell is a unit alone ("cm-1", "[nm]", "(%)", "AU", "mAU"), as
// a units row under the names row holds it.
bool unit_symbol(const std::string& cell);

}  // namespace xytext
