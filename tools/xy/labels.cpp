// The survey of the columns that may hold row labels, row by row as the
// first reading (scan.cpp) reads the table: what each holds, and, under
// each reading of the numbers the file may have, its whole values and how
// the next column's numbers follow them (evenly stepping, or on one
// straight line), from which the columns' roles (columns.cpp) judge the
// labels by the one reading the dialect takes.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "apcomlib/exchange/exchange.h"
#include "tools/xy/layout.h"

namespace xytext {

namespace {

// A cell's numbers under the readings, read where first asked for, once
// for the readings that read it alike: all of them where it holds neither
// a point nor a comma (digits alone, as most labels), those that differ
// only in a comma's meaning where it holds no comma, and in a point's
// where it holds no point.
class CellNumbers {
 public:
  CellNumbers(std::string_view cell, char separator, Decimal* number)
      : cell_(cell), separator_(separator), number_(number) {}

  const CellNumber& under(Reading reading) {
    if (!sorted_) sort();
    const Reading alike = alike_[reading];
    CellNumber& read = read_[alike];
    if (!done_[alike]) {
      done_[alike] = true;
      read.number = x_value(cell_, {separator_, alike}, &read.value, &read.last_digit, number_);
    }
    return read;
  }

 private:
  void sort() {
    sorted_ = true;
    const bool points = cell_.find('.') != std::string_view::npos, commas = cell_.find(',') != std::string_view::npos;
    for (int reading = 0; reading < kReadings; ++reading) alike_[reading] = static_cast<Reading>(reading);
    if (!commas) alike_[kCommasGroup] = kPointMarks;
    if (!points) alike_[kPointsGroup] = kCommaMarks;
    if (!commas && !points) alike_[kCommaMarks] = alike_[kPointsGroup] = kPointMarks;
  }

  std::string_view cell_;
  char separator_;
  Decimal* number_;
  bool sorted_ = false;
  Reading alike_[kReadings];
  CellNumber read_[kReadings];
  bool done_[kReadings] = {};
};

}  // namespace

void LabelColumn::take(const Cells& cells, size_t column, char separator, Readings readings, Decimal* number) {
  next_quoted = next_quoted || cells.was_quoted(column + 1);
  quoted = quoted && cells.was_quoted(column);
  const std::string_view cell = column < cells.size() ? trimmed(cells[column]) : std::string_view();
  filled = filled && !cell.empty();
  texts_differ = texts_differ && cell != previous;
  previous.assign(cell);
  Readings read_as = 0;
  if (held(cell, separator, number, &read_as) != Held::kNumber) read_as = 0;
  numbers &= read_as;
  const bool digits =
      !cell.empty() && cell.size() <= 9 && cell.find_first_not_of("0123456789") == std::string_view::npos;
  whole = whole && digits;
  // Digits alone are one number under every reading.
  uint32_t label = 0;
  if (digits) std::from_chars(cell.data(), cell.data() + cell.size(), label);
  if (whole) whole_numbers.push_back(label);
  const CellNumber digits_label{digits, static_cast<double>(label), 0};
  // Only the readings the file's numbers still allow are read: the file
  // is read under one of them.
  CellNumbers labels(cell, separator, number);
  CellNumbers next(column + 1 < cells.size() ? cells[column + 1] : std::string_view(), separator, number);
  for (int each = 0; each < kReadings; ++each) {
    const Reading reading = static_cast<Reading>(each);
    LabelValues& under = values[reading];
    if ((readings >> reading & 1) == 0 || !under.whole_valued) continue;
    if (under.take(digits ? digits_label : labels.under(reading)) && under.follows())
      under.take_next(next.under(reading));
  }
}

bool LabelValues::take(const CellNumber& cell) {
  // numpy's savetxt writes a count as floats, 1.000000000000000000e+00.
  whole_valued = cell.number && cell.value >= 0 && cell.value < 1e9 && cell.value == std::floor(cell.value);
  if (!whole_valued) return false;
  const long label = static_cast<long>(cell.value);
  if (!first) expected = expected_down = last = *(first = label);
  counts = counts && label == expected++;
  counts_down = counts_down && label == expected_down--;
  if (label != *first && !step) step = label - last;
  steps_evenly = steps_evenly && (label == *first || label - last == *step);
  last = label;
  return true;
}

void LabelValues::take_next(const CellNumber& cell) {
  if (!cell.number) {
    next.even = line.holds = false;
    return;
  }
  if (counts || counts_down) next.take(cell);
  line.take(last, cell);
}

void EvenSteps::take(const CellNumber& cell) {
  if (!even) return;
  const double value = cell.value;
  tolerance = std::max(tolerance, ap25_XTolerance(value, cell.last_digit, std::fabs(value)));
  if (count++ == 0) {
    last = value;
    return;
  }
  const double difference = value - last;
  last = value;
  if (difference == 0 || (step != 0 && (difference > 0) != (step > 0))) {
    even = false;
  } else if (step == 0) {
    step = difference;
  } else {
    // Rows left out make a step of several; the least step seen is the X's.
    const bool less = std::fabs(difference) < std::fabs(step);
    const double least = less ? difference : step, other = less ? step : difference;
    const double steps = std::round(other / least);
    // Within the digits written, or a 32-bit number's precision, which the
    // native file keeps: each step is two X, each within its tolerance.
    even = std::fabs(other - steps * least) <= 2 * tolerance * steps * (1 + 1e-9);
    multiples = multiples || steps > 1;
    step = least;
  }
}

void OnLine::take(long label, const CellNumber& cell) {
  if (!holds) return;
  // Each number as far either way as an X as written may lie.
  const Point point{label, cell.value, ap25_XTolerance(cell.value, cell.last_digit, std::fabs(cell.value))};
  if (count++ == 0) {
    first = last = point;
    return;
  }
  for (const Point& from : {first, last}) {
    const double run = static_cast<double>(label - from.label);
    if (run == 0) {
      holds = false;
      return;
    }
    const double rise = point.value - from.value, slack = (point.allowed + from.allowed) * (1 + 1e-9);
    least = std::max(least, (run > 0 ? rise - slack : rise + slack) / run);
    most = std::min(most, (run > 0 ? rise + slack : rise - slack) / run);
  }
  holds = least <= most;
  last = point;
}

bool LabelColumn::distinct() {
  if (!whole) return texts_differ;
  std::sort(whole_numbers.begin(), whole_numbers.end());
  return std::adjacent_find(whole_numbers.begin(), whole_numbers.end()) == whole_numbers.end();
}

}  // namespace xytext
