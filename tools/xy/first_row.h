// The first line of values of an X-Y pairs table, judged against the
// lines around it before the heading rows are looked for: pandas' names
// of columns given none, a row of numbers to the eye (`numbers_row`); and
// the row above it whose X is mistyped, which is the table's
// (`mistyped_row`). The first reading (scan.cpp) asks; what a row of
// numbers names passes to the heading rows (headings.h).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/xy/cells.h"
#include "tools/xy/layout.h"

namespace xytext {

// Whether a line of values is whole numbers counting up by one, as pandas
// names the columns of a frame given no names (0, 1, ...).
bool counts_by_one(const Cells& cells);

// A line of values that names the columns: the kept line of its names,
// the kept line of the table's first row under it, and the note that
// says why.
struct NumbersRow {
  size_t names = 0, values = 0;
  std::string why;
};

// Where the kept line `first`, a line of values, counts by one and its X
// breaks the order or the step of the X of the two lines of values under
// it, the names of the columns; none where it is the table's first point.
std::optional<NumbersRow> numbers_row(const Preamble& kept, size_t first, char separator);

// Whether the line, right above the table's first line of values, is its
// first row with the X mistyped ("4O0,91.0"): as many cells as the first
// line of values fills (`columns`), the first led by a digit as a number
// is but no number, the others values; a row of the table, to be refused
// at its line as any other row whose X is no number.
bool mistyped_row(std::string_view line, char separator, size_t columns);

}  // namespace xytext
