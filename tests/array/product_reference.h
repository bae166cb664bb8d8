// The steps of the plain loops that the product kernels are checked
// against, with the order of their operands written out. When both
// operands of an x86 operation are NaN the first one's comes out, made
// quiet; the compiler may swap the operands of a product or a sum, so a
// reference loop that left it the choice could disagree about NaN bits
// with the loop it stands for.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace producttest {

inline double quiet(double nan) {
  uint64_t bits;
  std::memcpy(&bits, &nan, sizeof bits);
  bits |= uint64_t{1} << 51;
  std::memcpy(&nan, &bits, sizeof bits);
  return nan;
}

// a × b, a's NaN before b's.
inline double product(double a, double b) {
  if (std::isnan(a)) return quiet(a);
  if (std::isnan(b)) return quiet(b);
  return a * b;
}

// first + second, first's NaN before second's.
inline double sum(double first, double second) {
  if (std::isnan(first)) return quiet(first);
  if (std::isnan(second)) return quiet(second);
  return first + second;
}

// The products' and most sums' step: the running sum's NaN before the
// product's.
inline double step(double running, double a, double b) { return sum(running, product(a, b)); }

// The step of the double inverse's diagonal: the product's NaN first.
inline double step_product_first(double running, double a, double b) { return sum(product(a, b), running); }

}  // namespace producttest
