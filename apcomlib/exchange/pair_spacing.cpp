// Pairs read as written placed on a spectrum's evenly spaced points: the
// X-Y pairs the host reads itself and JCAMP-DX (XY..XY) tables read as
// written (ap23_tables.cpp) judge their X here, so that both keep each Y at its X
// where the X allow it, keep a row left out of an even spacing missing at
// its X, and put other X on an even spacing of as many points.
#include <algorithm>
#include <cmath>
#include <cstdio>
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

double half_unit(int16_t power) { return 0.5 * power_of_ten(power); }

// The power of ten of a number's first significant digit.
int first_digit(double value) {
  const double magnitude = std::fabs(value);
  int power = static_cast<int>(std::floor(std::log10(magnitude)));
  if (magnitude >= power_of_ten(power + 1)) ++power;
  if (magnitude < power_of_ten(power)) --power;
  return power;
}

// The power of ten of the last digit each X is exact to: the precision its
// column writes, not the digits one X happens to show. Writers that drop
// trailing zeros write 403 for 403.0 in a column of 403.5, and, writing
// significant digits as C's %g does, 2000 for 2000.00 beside 999.125; so
// each X is taken to as many significant digits as the column writes
// anywhere, though never finer than the finest digit the column writes
// (999.5 beside 1000.4 and 1001 is written to one decimal, as 1001 is).
// Each X's digit is worked out where it is asked for, so that a table's
// column costs no room of its own for it.
class ColumnPrecision {
 public:
  ColumnPrecision(const std::vector<double>& x, const std::vector<int16_t>& last_digit) : x_(x), last_digit_(last_digit) {
    const auto [finest_at, coarsest_at] = std::minmax_element(last_digit.begin(), last_digit.end());
    finest_ = *finest_at;
    // X all written to one digit, as fixed decimals are, are exact to it.
    one_digit_ = finest_ == *coarsest_at;
    for (size_t i = 0; i < x.size() && !one_digit_; ++i) {
      if (x[i] != 0.0) significant_ = std::max(significant_, first_digit(x[i]) - last_digit[i] + 1);
    }
  }
  int16_t digit(size_t i) const {
    if (one_digit_ || x_[i] == 0.0) return one_digit_ ? last_digit_[i] : finest_;
    const int column_digit = std::max<int>(finest_, first_digit(x_[i]) - significant_ + 1);
    return static_cast<int16_t>(std::min<int>(last_digit_[i], column_digit));
  }

 private:
  const std::vector<double>& x_;
  const std::vector<int16_t>& last_digit_;
  int16_t finest_ = 0;
  bool one_digit_ = true;
  int significant_ = 0;
};

// The steepest slope from a point (at[j], from[j]) to a later one
// (at[i], to[i]): from each later point, the tangent to the lower hull of
// the points before it.
double steepest(const std::vector<double>& at, const std::vector<double>& from, const std::vector<double>& to) {
  double steepest = -std::numeric_limits<double>::infinity();
  std::vector<size_t> hull;
  auto slope = [&](size_t j, size_t i) { return (to[i] - from[j]) / (at[i] - at[j]); };
  for (size_t i = 0; i < at.size(); ++i) {
    // The slopes to the hull's points rise to the tangent, then fall.
    size_t low = 0, high = hull.size();
    while (high - low > 1) {
      const size_t middle = (low + high) / 2;
      if (slope(hull[middle], i) > slope(hull[middle - 1], i)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    if (!hull.empty()) steepest = std::max(steepest, slope(hull[low], i));
    while (hull.size() >= 2) {
      const size_t a = hull[hull.size() - 2], b = hull.back();
      if ((at[b] - at[a]) * (from[i] - from[a]) - (from[b] - from[a]) * (at[i] - at[a]) > 0.0) break;
      hull.pop_back();
    }
    hull.push_back(i);
  }
  return steepest;
}

// The bounds each X as written allows: half a unit of the digit it is
// exact to either side (and two steps of a 32-bit number there, which X
// written from 32-bit values may be off by; X beyond the 32-bit range were
// written from none).
struct Bounds {
  std::vector<double> low, high;
};

Bounds bounds_of(const std::vector<double>& x, const ColumnPrecision& precision) {
  const float widest = static_cast<float>(std::max(std::fabs(x.front()), std::fabs(x.back())));
  const double single =
      std::isfinite(widest) ? std::nextafter(widest, std::numeric_limits<float>::infinity()) - widest : 0.0;
  Bounds bounds{std::vector<double>(x.size()), std::vector<double>(x.size())};
  for (size_t i = 0; i < x.size(); ++i) {
    const double allowed = half_unit(precision.digit(i)) + 2.0 * single;
    bounds.low[i] = x[i] - allowed;
    bounds.high[i] = x[i] + allowed;
  }
  return bounds;
}

// The least and greatest step of an even spacing, first + step × at[i],
// that rounds to every X as written; the least above the greatest where
// none does. Such a step is at least (low[i] − high[j]) / (at[i] − at[j])
// and at most (high[i] − low[j]) / (at[i] − at[j]) for each X j before an
// X i, and any step between the greatest of the one and the least of the
// other has a first X that puts every X within its bounds.
std::pair<double, double> steps_rounding_to(const Bounds& bounds, const std::vector<size_t>& at) {
  const size_t n = at.size();
  std::vector<double> place(n), negated_low(n), negated_high(n);
  for (size_t i = 0; i < n; ++i) {
    place[i] = static_cast<double>(at[i]);
    negated_low[i] = -bounds.low[i];
    negated_high[i] = -bounds.high[i];
  }
  return {steepest(place, bounds.high, bounds.low), -steepest(place, negated_low, negated_high)};
}

// Whether one even spacing rounds to every X as written at its index.
bool one_spacing_rounds_to(const std::vector<double>& x, const ColumnPrecision& precision,
                           const std::vector<size_t>& at) {
  const auto [least, greatest] = steps_rounding_to(bounds_of(x, precision), at);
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
  const double steps = static_cast<double>(at.back());
  const Bounds bounds = bounds_of(x, precision);
  const double written_step = (x.back() - x.front()) / steps;
  bool written_round = true;
  for (size_t i = 0; i < x.size() && written_round; ++i) {
    const double placed = x.front() + written_step * static_cast<double>(at[i]);
    written_round = placed >= bounds.low[i] && placed <= bounds.high[i];
  }
  if (written_round) return;
  const auto [least, greatest] = steps_rounding_to(bounds, at);
  const double step = shortest_within(least, greatest);
  double first_low = -std::numeric_limits<double>::infinity(), first_high = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < x.size(); ++i) {
    first_low = std::max(first_low, bounds.low[i] - step * static_cast<double>(at[i]));
    first_high = std::min(first_high, bounds.high[i] - step * static_cast<double>(at[i]));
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

}  // namespace

ap25_Spacing ap25_SpacingOf(const std::vector<double>& x, const std::vector<int16_t>& last_digit) {
  const size_t n = x.size();
  ap25_Spacing spacing{ap25_Layout::even, n, {}, n == 0 ? 0.0 : x.front(), n == 0 ? 0.0 : x.back()};
  if (n < 3) return spacing;
  const ColumnPrecision precision(x, last_digit);
  // Rows left out of an even spacing make a few steps a multiple of the
  // step most of them take, and leave every X near its place on it; X
  // rounded coarser than their step make no step the most common one below
  // the mean, and stay even.
  std::vector<double> steps(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) steps[i] = x[i + 1] - x[i];
  std::nth_element(steps.begin(), steps.begin() + static_cast<ptrdiff_t>(steps.size() / 2), steps.end());
  const double usual = steps[steps.size() / 2];
  const double whole = std::round((x.back() - x.front()) / usual);
  std::vector<size_t> at;
  if (whole > static_cast<double>(n - 1) && whole < static_cast<double>(kMostPointsForEachPair * n) &&
      on_steps(x, precision, static_cast<size_t>(whole), &at)) {
    spacing.layout = ap25_Layout::gaps;
    spacing.points = static_cast<size_t>(whole) + 1;
    spacing.at = std::move(at);
    set_ends(x, precision, &spacing);
    return spacing;
  }
  spacing.at.resize(n);
  for (size_t i = 0; i < n; ++i) spacing.at[i] = i;
  if (one_spacing_rounds_to(x, precision, spacing.at)) {
    set_ends(x, precision, &spacing);
  } else {
    spacing.layout = ap25_Layout::uneven;
  }
  // An even spacing needs no places: their room is given back, as the
  // spectra are made beside the spacing.
  std::vector<size_t>().swap(spacing.at);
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
