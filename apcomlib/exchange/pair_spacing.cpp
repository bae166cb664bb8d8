// Pairs read as written placed on a spectrum's evenly spaced points: the
// X-Y pairs the host reads itself and JCAMP-DX (XY..XY) tables read as
// written (ap23_pair_tables.cpp) judge their X here, so that both keep each Y at its X
// where the X allow it, keep a row left out of an even spacing missing at
// its X, and put other X on an even spacing of as many points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "exchange/exchange.h"

namespace {

// A spacing with rows left out may have this many points for each pair
// written, so that no table costs far beyond its size.
constexpr size_t kMostPointsForEachPair = 4;

// 10 to a power, as std::pow gives it: the powers a double holds are
// looked up, since each X of a table asks for a few of them.
constexpr int kLeastPower = -340, kGreatestPower = 320;
double power_of_ten(int power) {
  static const std::vector<double> powers = [] {
    std::vector<double> made;
    for (int p = kLeastPower; p <= kGreatestPower; ++p) made.push_back(std::pow(10.0, p));
    return made;
  }();
  if (power < kLeastPower || power > kGreatestPower) return std::pow(10.0, power);
  return powers[static_cast<size_t>(power - kLeastPower)];
}

double half_unit(int power) { return 0.5 * power_of_ten(power); }

// The power of ten of a number's first significant digit.
int first_digit(double value) {
  const double magnitude = std::fabs(value);
  int power = static_cast<int>(std::floor(std::log10(magnitude)));
  if (magnitude >= power_of_ten(power + 1)) ++power;
  if (magnitude < power_of_ten(power)) --power;
  return power;
}

// The most significant digits a writer of doubles writes (as %.17g does):
// an X written to more was written by none, and tells nothing of the
// digits its column writes.
constexpr int kDoubleDigits = 17;

// Half a unit of the digit an X is written to, as far as the number it is
// read into holds it: no finer than half a step of a double there, and a
// zero written to a digit coarser than its units ("0e400") is 0 to its
// units, so that no X written is the same as any other.
double written_half_unit(double x, int last_digit) {
  const int digit = x == 0.0 ? std::min(last_digit, 0) : last_digit;
  return std::max(half_unit(digit), std::fabs(x) * 0x1p-53);
}

// Two steps of a 32-bit number at the column's widest X, which X written
// from 32-bit values may be off by; none beyond the 32-bit range, where
// no X was written from one.
double single_allowance(double widest) {
  const float single = static_cast<float>(std::fabs(widest));
  return std::isfinite(single) ? 2.0 * (std::nextafter(single, std::numeric_limits<float>::infinity()) - single) : 0.0;
}

// The power of ten of the last digit each X is exact to: the precision its
// column writes, not the digits one X happens to show. Writers that drop
// trailing zeros write 403 for 403.0 in a column of 403.5, and, writing
// significant digits as C's %g does, 2000 for 2000.00 beside 999.125; so
// each X is taken to as many significant digits as the column writes
// anywhere, though never finer than the finest digit the column writes
// (999.5 beside 1000.4 and 1001 is written to one decimal, as 1001 is).
// An X written to more significant digits than a double holds (a
// spreadsheet's raw 0.0099999999999999999998 among 0.010 and 0.020) is
// taken to the digits the rest of its column writes. Each X's digit is
// worked out where it is asked for, so that a table's column costs no
// room of its own for it.
class ColumnPrecision {
 public:
  ColumnPrecision(const std::vector<double>& x, const std::vector<int16_t>& last_digit) : x_(x), last_digit_(last_digit) {
    const auto [finest_at, coarsest_at] = std::minmax_element(last_digit.begin(), last_digit.end());
    finest_ = *finest_at;
    // X all written to one digit, as fixed decimals are, are exact to it.
    one_digit_ = finest_ == *coarsest_at;
    if (one_digit_) return;
    int finest = std::numeric_limits<int>::max(), coarsest = std::numeric_limits<int>::min();
    for (size_t i = 0; i < x.size(); ++i) {
      const int significant = x[i] == 0.0 ? 0 : first_digit(x[i]) - last_digit[i] + 1;
      if (significant > kDoubleDigits) continue;
      significant_ = std::max(significant_, significant);
      finest = std::min<int>(finest, last_digit[i]);
      coarsest = std::max<int>(coarsest, last_digit[i]);
    }
    if (finest > coarsest) {
      // Every X is written past a double's digits: each to a double's.
      significant_ = kDoubleDigits;
      return;
    }
    finest_ = static_cast<int16_t>(finest);
    one_digit_ = finest == coarsest;
  }
  int16_t digit(size_t i) const {
    if (one_digit_ || x_[i] == 0.0) return finest_;
    const int first = first_digit(x_[i]);
    const int column_digit = std::max<int>(finest_, first - significant_ + 1);
    if (first - last_digit_[i] + 1 > kDoubleDigits) return static_cast<int16_t>(column_digit);
    return static_cast<int16_t>(std::min<int>(last_digit_[i], column_digit));
  }

 private:
  const std::vector<double>& x_;
  const std::vector<int16_t>& last_digit_;
  int16_t finest_ = 0;
  bool one_digit_ = true;
  int significant_ = 0;
};

// The steepest slope from a point taken to a later one: from each later
// point, the tangent to the lower hull of the points taken before it.
class SteepestSlope {
 public:
  // The steepest slope from a point taken to (at, to); −∞ where none was taken.
  double to(double at, double value) const {
    auto slope = [&](size_t j) { return (value - hull_[j].value) / (at - hull_[j].at); };
    // The slopes to the hull's points rise to the tangent, then fall.
    size_t low = 0, high = hull_.size();
    while (high - low > 1) {
      const size_t middle = (low + high) / 2;
      if (slope(middle) > slope(middle - 1)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    return hull_.empty() ? -std::numeric_limits<double>::infinity() : slope(low);
  }
  void take(double at, double value) {
    while (hull_.size() >= 2) {
      const Point& a = hull_[hull_.size() - 2];
      const Point& b = hull_.back();
      if ((b.at - a.at) * (value - a.value) - (b.value - a.value) * (at - a.at) > 0.0) break;
      hull_.pop_back();
    }
    hull_.push_back({at, value});
  }

 private:
  struct Point {
    double at, value;
  };
  std::vector<Point> hull_;
};

// The bounds each X as written allows: the tolerance of the digit it is
// exact to either side, worked out where it is asked for.
class Bounds {
 public:
  Bounds(const std::vector<double>& x, const ColumnPrecision& precision)
      : x_(x), precision_(precision), single_(single_allowance(std::max(std::fabs(x.front()), std::fabs(x.back())))) {}
  double allowed(size_t i) const { return written_half_unit(x_[i], precision_.digit(i)) + single_; }

 private:
  const std::vector<double>& x_;
  const ColumnPrecision& precision_;
  double single_;
};

// The point of the spacing pair i gives: `at`'s, or its own index where
// `at` is empty, as an even spacing's is.
double place_of(const std::vector<size_t>& at, size_t i) { return static_cast<double>(at.empty() ? i : at[i]); }

// The least and greatest step of an even spacing, first + step × place,
// that rounds to every X as written; the least above the greatest where
// none does. Such a step is at least (low[i] − high[j]) / (place[i] −
// place[j]) and at most (high[i] − low[j]) / (place[i] − place[j]) for
// each X j before an X i, and any step between the greatest of the one and
// the least of the other has a first X that puts every X within its
// bounds. Each X's bounds are asked for once.
std::pair<double, double> steps_rounding_to(const std::vector<double>& x, const Bounds& bounds,
                                            const std::vector<size_t>& at) {
  SteepestSlope rising, falling;
  double least = -std::numeric_limits<double>::infinity(), negated_greatest = least;
  for (size_t i = 0; i < x.size(); ++i) {
    const double place = place_of(at, i), allowed = bounds.allowed(i);
    const double low = x[i] - allowed, high = x[i] + allowed;
    least = std::max(least, rising.to(place, low));
    rising.take(place, high);
    negated_greatest = std::max(negated_greatest, falling.to(place, -high));
    falling.take(place, -low);
  }
  return {least, -negated_greatest};
}

// Whether one even spacing rounds to every X as written at its place.
bool one_spacing_rounds_to(const std::vector<double>& x, const ColumnPrecision& precision,
                           const std::vector<size_t>& at) {
  const auto [least, greatest] = steps_rounding_to(x, Bounds(x, precision), at);
  return least <= greatest;
}

// The number of fewest significant digits from `low` to `high`, nearest
// their middle: what a writer that rounded it wrote, as 0.25 for a step
// anywhere from 0.2486 to 0.2514.
double shortest_within(double low, double high) {
  if (low <= 0.0 && high >= 0.0) return 0.0;
  const double middle = 0.5 * (low + high);
  for (int power = first_digit(std::max(std::fabs(low), std::fabs(high))) + 1; power > -300; --power) {
    const double unit = std::pow(10.0, power);
    const double multiple = std::round(middle / unit) * unit;
    if (multiple >= low && multiple <= high) return multiple;
  }
  return middle;
}

// The first and last X of an even spacing that rounds to every X as
// written. The X written first and last are kept where the spacing between
// them does; where they do not, as %g's 10001.8 for 10001.75 stretches a
// step of 0.25 until inner X leave their digits, the step that does and
// the first X it allows, each in the fewest digits.
void set_ends(const std::vector<double>& x, const ColumnPrecision& precision, ap25_Spacing* spacing) {
  const std::vector<size_t>& at = spacing->at;
  const double steps = place_of(at, x.size() - 1);
  const Bounds bounds(x, precision);
  const double written_step = (x.back() - x.front()) / steps;
  bool written_round = true;
  for (size_t i = 0; i < x.size() && written_round; ++i) {
    const double placed = x.front() + written_step * place_of(at, i);
    const double allowed = bounds.allowed(i);
    written_round = placed >= x[i] - allowed && placed <= x[i] + allowed;
  }
  if (written_round) return;
  const auto [least, greatest] = steps_rounding_to(x, bounds, at);
  const double step = shortest_within(least, greatest);
  double first_low = -std::numeric_limits<double>::infinity(), first_high = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < x.size(); ++i) {
    const double allowed = bounds.allowed(i);
    first_low = std::max(first_low, x[i] - allowed - step * place_of(at, i));
    first_high = std::min(first_high, x[i] + allowed - step * place_of(at, i));
  }
  spacing->first_x = shortest_within(first_low, first_high);
  spacing->last_x = spacing->first_x + step * steps;
}

// The index on `steps` steps from the first X to the last nearest which
// each X lies, within a quarter of a step; false where one lies further,
// two share an index, or no one even spacing rounds to every X at its
// index.
bool on_steps(const std::vector<double>& x, const ColumnPrecision& precision, size_t steps, std::vector<size_t>* at) {
  const size_t n = x.size();
  const double step = (x.back() - x.front()) / static_cast<double>(steps);
  at->assign(n, 0);
  for (size_t i = 1; i < n; ++i) {
    const double index = std::round((x[i] - x.front()) / step);
    if (!(index > static_cast<double>((*at)[i - 1]) && index <= static_cast<double>(steps))) return false;
    (*at)[i] = static_cast<size_t>(index);
    if (std::fabs(x[i] - (x.front() + step * index)) > 0.25 * step) return false;
  }
  return (*at)[n - 1] == steps && one_spacing_rounds_to(x, precision, *at);
}

// A double as a key whose order as a whole number is the double's.
uint64_t order_key(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits >> 63 != 0 ? ~bits : bits | uint64_t{1} << 63;
}

double of_order_key(uint64_t key) {
  const uint64_t bits = key >> 63 != 0 ? key & ~(uint64_t{1} << 63) : ~key;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The step of the middle rank among the steps from each X to the next,
// (x.size() − 1) / 2 counted from the least, found a byte of its key at a
// time over the X, so that a column's steps take no room of their own.
double middle_step(const std::vector<double>& x) {
  const size_t count = x.size() - 1;
  size_t rank = count / 2;
  uint64_t found = 0, mask = 0;
  for (int shift = 56; shift >= 0; shift -= 8) {
    size_t counts[256] = {};
    for (size_t i = 0; i < count; ++i) {
      const uint64_t key = order_key(x[i + 1] - x[i]);
      if ((key & mask) == found) ++counts[key >> shift & 0xFF];
    }
    size_t byte = 0;
    while (rank >= counts[byte]) rank -= counts[byte++];
    found |= static_cast<uint64_t>(byte) << shift;
    mask |= uint64_t{0xFF} << shift;
  }
  return of_order_key(found);
}

}  // namespace

double ap25_XTolerance(double x, int last_digit, double widest) {
  return written_half_unit(x, last_digit) + single_allowance(widest);
}

ap25_Spacing ap25_SpacingOf(const std::vector<double>& x, const std::vector<int16_t>& last_digit) {
  const size_t n = x.size();
  ap25_Spacing spacing{ap25_Layout::even, n, {}, n == 0 ? 0.0 : x.front(), n == 0 ? 0.0 : x.back()};
  if (n < 3) return spacing;
  const ColumnPrecision precision(x, last_digit);
  // Rows left out of an even spacing make a few steps a multiple of the
  // step most of them take, and leave every X near its place on it; X
  // rounded coarser than their step make no step the most common one below
  // the mean, and stay even. No spacing holds more points than a spectrum.
  const double usual = middle_step(x);
  const double whole = std::round((x.back() - x.front()) / usual);
  std::vector<size_t> at;
  if (whole > static_cast<double>(n - 1) && whole < static_cast<double>(kMostPointsForEachPair * n) &&
      whole < static_cast<double>(AP23_MOST_POINTS) && on_steps(x, precision, static_cast<size_t>(whole), &at)) {
    spacing.layout = ap25_Layout::gaps;
    spacing.points = static_cast<size_t>(whole) + 1;
    spacing.at = std::move(at);
    set_ends(x, precision, &spacing);
    return spacing;
  }
  // An even spacing needs no places: each pair gives the point of its index.
  if (one_spacing_rounds_to(x, precision, spacing.at)) {
    set_ends(x, precision, &spacing);
  } else {
    spacing.layout = ap25_Layout::uneven;
  }
  return spacing;
}

std::vector<float> ap25_OnSpacing(const std::vector<double>& x, const std::vector<float>& y,
                                  const ap25_Spacing& spacing) {
  const size_t n = x.size();
  if (spacing.layout == ap25_Layout::even) return y;
  if (spacing.layout == ap25_Layout::gaps) {
    std::vector<float> kept(spacing.points, std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < n; ++i) kept[spacing.at[i]] = y[i];
    return kept;
  }
  // Each value on the straight line between the two written points
  // around its X; missing where either of them is.
  std::vector<float> even(n);
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    const double at = x.front() + (x.back() - x.front()) * static_cast<double>(i) / static_cast<double>(n - 1);
    while (j + 2 < n && x[j + 1] < at) ++j;
    const double share = std::clamp((at - x[j]) / (x[j + 1] - x[j]), 0.0, 1.0);
    if (share == 0.0 || share == 1.0) {
      even[i] = share == 0.0 ? y[j] : y[j + 1];
    } else {
      even[i] = static_cast<float>(y[j] + share * (static_cast<double>(y[j + 1]) - y[j]));
    }
  }
  return even;
}

std::string ap25_SpacingNote(const ap25_Spacing& spacing, const std::vector<double>& x) {
  const size_t pairs = x.size();
  if (spacing.layout == ap25_Layout::gaps) {
    size_t first = 0;
    while (spacing.at[first] == first) ++first;
    const double step = (spacing.last_x - spacing.first_x) / static_cast<double>(spacing.points - 1);
    char where[32];
    std::snprintf(where, sizeof where, "%g", spacing.first_x + step * static_cast<double>(first));
    const size_t left_out = spacing.points - pairs;
    return "the X values step evenly with " + std::to_string(left_out) + " X left out, the first at " + where +
           ", each kept as a missing value at its X";
  }
  return "the X values are not evenly spaced, and the native file spaces its points evenly from the first X to the "
         "last, so the Y values at its " + std::to_string(pairs) + " X are read off straight lines between the "
         "points written";
}
