// The pieces of kovinfo, callable on their own (the benchmarks call them):
// the listing of a native file's members, one member's values as columns,
// and the picture of its spectra. Each prints what the library reads back
// (readback::NativeFile); the program around them opens the files, checks
// the paths and says what fails.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/readback.h"

namespace kovinfo {

// The unit the native file codes as the listing names it, with its code
// ("wavenumbers (1)", "minutes (6)"; "code 99" for a code the library
// does not define).
std::string unit_text(uint32_t code);

// Whether the listing names the two unit codes alike (wavenumbers of
// codes 1, 5, 24 and 25, say).
bool same_unit(uint32_t code, uint32_t other);

// The title of an axis (`axis`, "X" or "Y") of the unit: its quantity and
// unit ("Wavenumber (cm⁻¹)", "Absorbance"), in UTF-8.
std::string axis_title(uint32_t code, const char* axis);

// Whether an X axis of the unit is read from high to low (wavenumbers,
// Raman shift).
bool read_high_to_low(uint32_t code);

// The member (counted from 1) that the text names, or none where it names
// none of `count`.
std::optional<size_t> member_named(const std::string& text, size_t count);

// How a missing value is written wherever the command line writes values
// as text (kovinfo --values, X-Y pairs), whatever its sign bit: the word
// numpy, pandas and spreadsheets read as missing, and the X-Y pairs reader
// takes back.
inline constexpr char kMissingText[] = "nan";

// Each file as `kovinfo FILE` prints it; `shown` is the path as the user gave it.
void print_listing(std::FILE* out, const std::string& shown, const readback::NativeFile& file);

// The member's points as two tab-separated columns, X and Y, after "#"
// lines naming the file, the member's title and both units; each number in
// the shortest text that reads back as the same 32-bit value, whatever the
// process's locale ("0.1", "1e+30", "nan").
void print_values(std::FILE* out, const std::string& shown, const readback::NativeFile& file, size_t member);

// The picture's plot area, in pixels.
constexpr uint16_t kPlotColumns = 720;
constexpr uint16_t kPlotRows = 400;

// Takes out of `members` (indexes into file.spectra) those whose X unit,
// or else Y unit, is not the first's, which one pair of axes cannot show,
// and gives for each other unit the note that names its members and the
// command that draws them; `shown` is the file's path as the user gave it.
std::vector<std::string> set_apart_other_units(const std::string& shown, const readback::NativeFile& file,
                                               std::vector<size_t>* members);

// The SVG picture of the members (indexes into file.spectra), every
// coordinate in the picture's pixels: each member's line through all of its
// points (a lone point as a mark), axes titled with quantity and unit whose
// ticks stand at their values, and a legend of titles. The plot's width
// spans the members' X range and its height their finite values. False
// where a member holds no value or X range to draw, or the picture was not
// written whole.
bool write_picture(std::FILE* out, const readback::NativeFile& file, const std::vector<size_t>& members);

}  // namespace kovinfo
