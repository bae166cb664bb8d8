// The plain loops that the product kernels and the symmetric inverses are
// checked against bit for bit: their steps with the order of the operands
// written out, the plain product, and the shape of the inverses' cases.
// When both operands of an x86 operation are NaN the first one's comes
// out, made quiet; the compiler may swap the operands of a product or a
// sum, so a reference loop that left it the choice could disagree about
// NaN bits with the loop it stands for.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The product as a plain loop: element (i, j) summed over k ascending in
// double from 0.0, one product and one addition at a time, rows in order.
template <typename T>
std::vector<T> plain_product(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride, uint32_t rows,
                             uint32_t inner, uint32_t columns) {
  std::vector<T> out;
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < columns; ++j) {
      double running = 0.0;
      for (uint32_t k = 0; k < inner; ++k) running = step(running, a[i * a_stride + k], b[k * b_stride + j]);
      out.push_back(static_cast<T>(running));
    }
  }
  return out;
}

// A case of the symmetric inverses' bit tests: an n × n matrix whose
// diagonal is weighted by `weight` × n, with special values about one in
// `spread` and infinities alone about one in `infinities` elements.
struct InverseCase {
  uint32_t n;
  double weight;
  unsigned spread;
  unsigned infinities;
};
inline constexpr unsigned kNoSpecials = 1u << 30;

}  // namespace producttest
