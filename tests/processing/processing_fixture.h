// Shared set-up of the processing tests: the spectrum fixture, and the
// spectra and arrays a test keeps until its end, destroyed in TearDown.
#pragma once
#include <cmath>
#include <vector>

#include "processing/processing.h"
#include "spectrum/spectrum_fixture.h"

// The unit codes the processing tests give their spectra.
constexpr uint32_t kWavenumbers = AP1_XUNIT_WAVENUMBERS;
constexpr uint32_t kPercentT = AP1_YUNIT_PERCENT_TRANSMITTANCE;
constexpr uint32_t kAbsorbance = AP1_YUNIT_ABSORBANCE;
constexpr uint32_t kTransmittance = AP1_YUNIT_TRANSMITTANCE;
constexpr uint32_t kSingleBeam = AP1_YUNIT_SINGLE_BEAM;

// The reference laser's wavenumber.
constexpr float kLaser = 15798.0f;

// A band of height 1 at the centre, Gaussian of standard deviation sigma.
inline double gaussian_band(double x, double centre, double sigma) {
  const double z = (x - centre) / sigma;
  return std::exp(-0.5 * z * z);
}

class ProcessingTest : public SpectrumTest {
 protected:
  void TearDown() override {
    for (AP7_SPECTRUM* spectrum : spectra_) spectrumtest::destroy(spectrum);
    for (AP4_ARRAY* array : arrays_) arraytest::destroy(array);
    SpectrumTest::TearDown();
  }

  AP7_SPECTRUM* keep(AP7_SPECTRUM* spectrum) {
    if (spectrum != nullptr) spectra_.push_back(spectrum);
    return spectrum;
  }
  AP4_ARRAY* keep(AP4_ARRAY* array) {
    if (array != nullptr) arrays_.push_back(array);
    return array;
  }
  size_t kept_spectra() const { return spectra_.size(); }
  size_t kept_arrays() const { return arrays_.size(); }

 private:
  std::vector<AP7_SPECTRUM*> spectra_;
  std::vector<AP4_ARRAY*> arrays_;
};
