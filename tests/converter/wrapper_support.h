// What the spectrum-wrapper tests share: a wrapper's values read back whole,
// a wrapper made on an even grid, and values compared with those expected.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "apcomlib/spectrum/spectrum.h"
#include "converter/apspectrum.h"
#include "converter/importjob.h"

namespace convertertest {

inline std::vector<float> values_of(const converter::CApSpectrum& wrapper) {
  uint32_t count = 0;
  float probe;
  wrapper.GetValues(&probe, &count);
  std::vector<float> values(count);
  EXPECT_TRUE(wrapper.GetValues(values.data(), &count));
  return values;
}

inline AP41_HEADERDATA& record_of(const converter::CGamlSpectrum& wrapper) {
  return ap7a_spectrum(wrapper.GetSpectrum())->header->data;
}

// A wrapper holding the values on the even grid first..last.
inline std::unique_ptr<converter::CGamlSpectrum> on_axis(const std::vector<float>& values, float first, float last) {
  auto wrapper = std::make_unique<converter::CGamlSpectrum>();
  EXPECT_TRUE(wrapper->SetScaledData(values.data(), static_cast<uint32_t>(values.size()), 1.0));
  record_of(*wrapper).first_x = first;
  record_of(*wrapper).last_x = last;
  return wrapper;
}

// Each value within the tolerance of the one expected; where NaN is expected, NaN.
inline void expect_near(const std::vector<float>& got, const std::vector<float>& expected, const char* what,
                        double tolerance) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
    else
      EXPECT_NEAR(got[i], expected[i], tolerance) << what << " at " << i;
  }
}

}  // namespace convertertest
