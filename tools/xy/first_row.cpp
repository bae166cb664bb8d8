// The first line of values of an X-Y pairs table (see first_row.h).
#include "tools/xy/first_row.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

#include "tools/xy/dialect.h"

namespace xytext {

// A line counts by one where it fills at least two cells and each, trimmed, is plain digits rising
// by one from the first: "0,1,2" and "1,2,3" pass, "0,2,3" fails at its second cell.
bool counts_by_one(const Cells& cells) {
  if (cells.filled < 2 || cells.size() < cells.filled) return false;
  long first = 0;
  for (size_t i = 0; i < cells.filled; ++i) {
    const std::string_view cell = trimmed(cells[i]);
    long value = -1;
    // Nine digits at most keep the value within a long, so from_chars cannot overflow; a sign,
    // point or inner blank refuses the line.
    if (cell.empty() || cell.size() > 9 || cell.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (i == 0) first = value;
    if (value != first + static_cast<long>(i)) return false;
  }
  return true;
}

std::optional<NumbersRow> numbers_row(const Preamble& kept, size_t first, char separator) {
  Cells cells;
  Decimal number;
  if (line_kind(kept.line(first), separator, &cells, &number) != LineKind::kValues || !counts_by_one(cells))
    return std::nullopt;
  const size_t filled = cells.filled;
  // The X of the line and of the two lines of values under it, of as many
  // cells, each read as all three read.
  size_t lines[3] = {first, 0, 0};
  std::string texts[3];
  texts[0] = trimmed(cells[0]);
  Readings readings = readings_of(texts[0], separator, &number);
  size_t found = 1;
  // Comment lines and lines of other kinds are skipped; a line of values that fills another count
  // of cells refuses the row at once.
  for (size_t i = first + 1; i < kept.size() && found < 3; ++i) {
    if (kept.comment(i) || line_kind(kept.line(i), separator, &cells, &number) != LineKind::kValues) continue;
    if (cells.filled != filled) return std::nullopt;
    lines[found] = i;
    texts[found] = trimmed(cells[0]);
    // The readings are a bit set, and each line keeps only those its X can also be read by.
    readings &= readings_of(texts[found++], separator, &number);
  }
  // With fewer than three lines of values, or no reading all three X share, the line stays a row
  // of values.
  if (found < 3 || readings == 0) return std::nullopt;
  Reading reading = kPointMarks;
  while ((readings >> reading & 1) == 0) reading = static_cast<Reading>(reading + 1);
  double x[3];
  int16_t digits[3];
  for (size_t i = 0; i < 3; ++i) {
    if (!x_value(texts[i], {separator, reading}, &x[i], &digits[i], &number)) return std::nullopt;
  }
  // As the rows judge the X: within a unit of the last digit written.
  const double step = x[2] - x[1], first_step = x[1] - x[0];
  const double unit = std::pow(10.0, *std::max_element(std::begin(digits), std::end(digits)));
  // With whole digits, X of 0, 400, 401 gives a unit of 1 and steps of 400 then 1, so "step". X of
  // 0, 500, 400 gives 500 then -100, so "order". A zero step under it judges nothing.
  const char* broken = step == 0                                             ? nullptr
                       : first_step == 0 || (first_step > 0) != (step > 0) ? "order"
                       : std::fabs(first_step - step) > unit                ? "step"
                                                                            : nullptr;
  // An X that keeps the order and step under it makes this line the table's first point, not
  // names.
  if (broken == nullptr) return std::nullopt;
  return NumbersRow{first, lines[1],
                    line_words(kept.number(first)) + ", " + quoted(kept.line(first)) + ", counts the columns, as "
                    "pandas names those of a table given no names, and its X, " + texts[0] + ", breaks the " + broken +
                    " of the X under it, so it is taken for the heading row"};
}

bool mistyped_row(std::string_view line, char separator, size_t columns) {
  Cells cells;
  Decimal number;
  Readings readings = 0;
  if (!split(line, separator, &cells) || cells.filled != columns || cells.size() < columns) return false;
  const std::string_view x = trimmed(cells[0]);
  // At most one sign or point may come before the first digit, so "-4O0" passes and "+-4" does
  // not.
  const size_t digit = x.find_first_not_of("+-.");
  if (digit > 1 || digit == std::string_view::npos || !std::isdigit(static_cast<unsigned char>(x[digit])) ||
      held(x, separator, &number, &readings) != Held::kWords)
    return false;
  // Every other cell must hold a value rather than words.
  for (size_t i = 1; i < columns; ++i) {
    if (held(cells[i], separator, &number, &readings) == Held::kWords) return false;
  }
  return true;
}

}  // namespace xytext
