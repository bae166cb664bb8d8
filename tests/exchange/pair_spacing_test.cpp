// The rule that places pairs read as written on a spectrum's even spacing
// (X-Y pairs on the command line, JCAMP-DX (XY..XY) tables): which X are
// even, which step evenly but for rows left out, and which are neither,
// each X judged at the precision its column writes. Each case says why,
// from the written digits alone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/exchange.h"

namespace {

// The X of a comma-separated list, each with the power of ten of the last
// digit it is written to ("403" 0, "403.5" -1, "4.0E+02" 1).
void written_x(const std::string& list, std::vector<double>* x, std::vector<int16_t>* last_digit) {
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(',', at), list.size());
    const std::string number = list.substr(at, end - at);
    const size_t point = number.find('.');
    const size_t exponent = number.find_first_of("eE");
    const size_t mantissa_end = exponent == std::string::npos ? number.size() : exponent;
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa_end - point - 1);
    const int power = exponent == std::string::npos ? 0 : std::atoi(number.c_str() + exponent + 1);
    x->push_back(std::strtod(number.c_str(), nullptr));
    last_digit->push_back(static_cast<int16_t>(power - decimals));
    at = end + 1;
  }
}

TEST(PairSpacing, EachXIsJudgedAtThePrecisionItsColumnWrites) {
  const struct {
    const char* name;
    std::string x;
    ap25_Layout layout;
    size_t points;
    std::vector<size_t> at;  // with rows left out: the point each pair gives
    double first_x = 0, last_x = 0;  // where not the X written first and last
  } cases[] = {
      // Whole numbers alone are each anything within half a unit: 400,
      // 401.4, 402.8, 404.2, 405.6 round to them.
      {"whole-numbers-alone", "400,401,403,404,406", ap25_Layout::even, 5, {}},
      // Where the column writes a decimal, its whole numbers are written
      // to it too: 400.0 to 403.0 fix the step within (3 ± 0.1) / 3, and
      // 406.0 wants one within (6 ± 0.1) / 4.
      {"whole-numbers-beside-a-decimal", "400,401,403,404,406.0", ap25_Layout::uneven, 5, {}},
      // 400.0 to 403.0 fix the step within (3 ± 0.1) / 3; 403.5 a step
      // after them wants it within 0.5 ± 0.1, and no step of 3.5 / 4
      // reaches 401.0.
      {"a-half-after-whole-numbers", "400,401,402,403,403.5", ap25_Layout::uneven, 5, {}},
      {"the-same-to-one-decimal", "400.0,401.0,402.0,403.0,403.5", ap25_Layout::uneven, 5, {}},
      // Two steps from 403.0 to 404.8 want a step of at most
      // (404.85 - 402.95) / 2 = 0.95; 400.0 to 403.0 one of at least
      // (402.95 - 400.05) / 3 = 0.967: no row is left out.
      {"no-row-left-out-where-the-decimals-say-not", "400,401,402,403,404.8", ap25_Layout::uneven, 5, {}},
      // Steps of 0.5 written exactly, one of them left out at 401.5.
      {"a-row-left-out-of-halves", "400,400.5,401,402,402.5", ap25_Layout::gaps, 6, {0, 1, 2, 4, 5}},
      // Six significant digits, as C's %g writes them, trailing zeros
      // dropped: a step of 0.998 from 998.004 gives 1000.998 and 1001.996,
      // written 1001 and 1002, which are 1001.00 and 1002.00.
      // Stored from 998.004 to 1002.994, where that step ends: from the
      // written 1002.99, a step of 0.9972 puts 1002 at 1001.993.
      {"six-significant-digits", "998.004,999.002,1000,1001,1002,1002.99", ap25_Layout::even, 6, {}, 998.004, 1002.994},
      // Written to three decimals, 1001.000 is no X of a step that takes
      // 999.002 to 1000.000 within a half unit each.
      {"three-decimals", "998.004,999.002,1000.000,1001.000,1002.000,1002.994", ap25_Layout::uneven, 6, {}},
      // One decimal across a power of ten, a whole number's dropped: each
      // is written to one decimal, not to the five significant digits of
      // 1000.4, so a step of 0.48 from 999.0 gives 999.48, 999.96,
      // 1000.44 and 1000.92, which round to them.
      {"one-decimal-across-a-thousand", "999.0,999.5,1000,1000.4,1000.9", ap25_Layout::even, 5, {}},
      // A step of 0.25 at %g's six significant digits: 10001.75 is written
      // 10001.8, and a spacing from 9998 to 10001.8 puts 9999 at 9999.013,
      // beyond its half a hundredth; the steps that keep 9998.00 to
      // 9999.75 within theirs lie within 0.25 ± 0.002, and 0.25 from
      // 9998 is the one in the fewest digits.
      {"six-significant-digits-across-ten-thousand",
       "9998,9998.25,9998.5,9998.75,9999,9999.25,9999.5,9999.75,10000,10000.2,10000.5,10000.8,10001,10001.2,10001.5,"
       "10001.8",
       ap25_Layout::even, 16, {}, 9998, 10001.75},
      // The same to 10000.75, written 10000.8, with a row left out at
      // 9998.5.
      // X beyond what a 32-bit number holds, as a small ##XFACTOR lets a
      // table write them, keep their ends: 2E300 lies midway.
      {"beyond-32-bit-numbers", "1E300,2E300,3E300", ap25_Layout::even, 3, {}},
      // An X written to more digits than a double holds says nothing of
      // its column's, whose whole numbers are each anything within half a
      // unit: one X to 24 digits among them leaves them even.
      {"a-digit-past-a-double's-among-whole-numbers", "400,401.000000000000000000001,403,404,406", ap25_Layout::even,
       5, {}},
      // X rounded coarser than their step are written twice: 1/1500 s to
      // three decimals, each within half a thousandth of 0.004 / 6 × i.
      // Written to one decimal, 401.0 twice is no step of 400.0 to 403.0.
      {"rounded-coarser-than-the-step", "0.000,0.001,0.001,0.002,0.003,0.003,0.004", ap25_Layout::even, 7, {}},
      {"written-twice-to-one-decimal", "400.0,401.0,401.0,402.0,403.0", ap25_Layout::uneven, 5, {}},
      {"six-significant-digits-a-row-left-out", "9998,9998.25,9998.75,9999,9999.25,9999.5,9999.75,10000,10000.5,10000.8",
       ap25_Layout::gaps, 12, {0, 1, 3, 4, 5, 6, 7, 8, 10, 11}, 9998, 10000.75},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<double> x;
    std::vector<int16_t> last_digit;
    written_x(each.x, &x, &last_digit);
    const ap25_Spacing spacing = ap25_SpacingOf(x, last_digit);
    EXPECT_EQ(spacing.layout, each.layout);
    EXPECT_EQ(spacing.points, each.points);
    if (each.layout == ap25_Layout::gaps) {
      EXPECT_EQ(spacing.at, each.at);
    }
    EXPECT_EQ(spacing.first_x, each.first_x == 0 ? x.front() : each.first_x);
    EXPECT_EQ(spacing.last_x, each.last_x == 0 ? x.back() : each.last_x);
  }
}

}  // namespace
