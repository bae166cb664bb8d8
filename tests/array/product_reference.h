// The plain loops that the product kernels and the symmetric inverses are
// checked against bit for bit: their steps with the order of the operands
// written out, the plain product, and the shape of the inverses' cases.
// When both operands of an operation are NaN, which one's comes out is the
// processor's rule (on x86 the first operand's; an emulator may pick
// another); the compiler may swap the operands of a product or a sum, so
// each step here is the one instruction with its operands in the order the
// loop it stands for gives them, and the processor picks as it does there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace producttest {

// a × b, a the first operand.
inline double product(double a, double b) {
  __asm__("mulsd %1, %0" : "+x"(a) : "xm"(b));
  return a;
}

// first + second, in that operand order.
inline double sum(double first, double second) {
  __asm__("addsd %1, %0" : "+x"(first) : "xm"(second));
  return first;
}

// The products' and most sums' step: the running sum's NaN before the
// product's.
inline double step(double running, double a, double b) { return sum(running, product(a, b)); }

// The step of the double inverse's diagonal: the product's NaN first.
inline double step_product_first(double running, double a, double b) { return sum(product(a, b), running); }

// The product as a plain loop: element (i, j) summed over k ascending in
// double from 0.0, one product and one addition at a time, rows in order,
// into out (rows × columns). The product benchmarks time the kernels
// against it, so it walks memory as the loops it stands for did and is a
// call of its own, as they were: inlined into a caller the compiler may
// leave its pointers in memory.
template <typename T>
__attribute__((noinline)) void plain_product(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride,
                                             uint32_t rows, uint32_t inner, uint32_t columns, T* out) {
  for (uint32_t i = 0; i < rows; ++i, a += a_stride, out += columns) {
    for (uint32_t j = 0; j < columns; ++j) {
      double running = 0.0;
      const T* down = b + j;
      for (const T* x = a; x != a + inner; ++x, down += b_stride) running = step(running, *x, *down);
      out[j] = static_cast<T>(running);
    }
  }
}

template <typename T>
std::vector<T> plain_product(const T* a, uint32_t a_stride, const T* b, uint32_t b_stride, uint32_t rows,
                             uint32_t inner, uint32_t columns) {
  std::vector<T> out(size_t{rows} * columns);
  plain_product(a, a_stride, b, b_stride, rows, inner, columns, out.data());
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
