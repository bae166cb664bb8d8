// The inputs of the FFT benchmarks: values in -0.5 .. 0.5 from a fixed
// linear congruential sequence, the same on every run.
#pragma once
#include <cstdint>
#include <vector>

namespace fftbench {

inline std::vector<float> test_values(size_t count) {
  std::vector<float> values(count);
  uint32_t seed = 12345;
  for (float& v : values) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<float>(seed >> 16 & 0x7FFF) / 32768.0f - 0.5f;
  }
  return values;
}

}  // namespace fftbench
