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

// The unit's name as the native file codes it ("wavenumbers"), or empty for
// a code it has no name for.
const char* unit_name(uint32_t code);

// The member (counted from 1) that the text names, or none where it names
// none of `count`.
std::optional<size_t> member_named(const std::string& text, size_t count);

// Each file as `kovinfo FILE` prints it; `shown` is the path as the user gave it.
void print_listing(std::FILE* out, const std::string& shown, const readback::NativeFile& file);

// The member's points as two tab-separated columns, X and Y, after "#"
// lines naming the file, the member's title and both units; each number in
// the shortest text that reads back as the same 32-bit value, whatever the
// process's locale ("0.1", "1e+30", "nan").
void print_values(std::FILE* out, const std::string& shown, const readback::NativeFile& file, size_t member);

// The picture's plot area, in pixel columns and screen rows.
constexpr uint16_t kPlotColumns = 720;
constexpr uint16_t kPlotRows = 400;

// The SVG picture of the members (indexes into file.spectra): each drawn
// from the library's drawing spans, axes with ticks and unit names, and a
// legend of titles. The members' X axes are made ascending for the drawing.
// False where a member holds no data or the picture was not written whole.
bool write_picture(std::FILE* out, readback::NativeFile& file, const std::vector<size_t>& members);

}  // namespace kovinfo
