// Band shapes, their areas and derivatives, and the peak cache. Profiles
// are checked against their textbook forms written here (Gaussian by its
// standard deviation, Lorentzian by its half width), Voigt profiles against
// scipy's (band_references.h, made by make_band_references.py), areas
// against their integrals and derivatives against differences of the
// profiles taken in the test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "spectrum/band_references.h"
#include "spectrum/spectrum_fixture.h"

namespace {

using namespace spectrumtest;
using band_reference::kCentre;
using band_reference::kFirstX;
using band_reference::kLastX;
using band_reference::kPoints;

// Natural log of 2, used to turn a full width at half height into a Gaussian standard deviation
// and in the Gaussian area formula further down.
const double kLn2 = std::log(2.0);

// Textbook forms, 1 at the centre, of full width w at half height.
double gaussian(double x, double x0, double w) {
  // Sigma is w / (2√(2 ln 2)), so at x − x0 = w/2 the exponent is exactly −ln 2 and the value is
  // 1/2. For example, w = 9 gives sigma ≈ 3.822.
  const double sigma = w / (2.0 * std::sqrt(2.0 * kLn2));
  return std::exp(-(x - x0) * (x - x0) / (2.0 * sigma * sigma));
}

double lorentzian(double x, double x0, double w) {
  // Gamma is the half width at half height: at x − x0 = gamma the value is gamma² / (2·gamma²) =
  // 1/2.
  const double gamma = w / 2.0;
  return gamma * gamma / ((x - x0) * (x - x0) + gamma * gamma);
}

double pearson_vii(double x, double x0, double w, double m) {
  // s is the offset in half widths, so s = ±1 at the half-height points. There the base is 2^(1/m)
  // and its −m power is 1/2. With m = 1 this reduces to 1/(1 + s²), the Lorentzian, which the
  // pearson_vii_lorentzian case relies on.
  const double s = (x - x0) / (w / 2.0);
  return std::pow(1.0 + s * s * (std::pow(2.0, 1.0 / m) - 1.0), -m);
}

// Fixture for every band test. It snapshots live_counts() before each test and expects the same
// counts afterwards, so a test that makes a spectrum and does not destroy it fails in TearDown.
class Bands : public SpectrumTest {
 protected:
  void SetUp() override {
    SpectrumTest::SetUp();
    before_ = live_counts();
  }
  void TearDown() override {
    EXPECT_EQ(live_counts(), before_);
    SpectrumTest::TearDown();
  }

  // Packs the arguments into AP7_BANDPARM in field order (x, shape, h, x0, w, p2, p3, clear) and
  // sends the synthesize message. Tests expect 1 for an accepted band and 0 for a refused one. By
  // default Y is cleared first and the even axis is used, since x is null.
  static uint32_t synth(AP7_SPECTRUM* spectrum, uint16_t shape, float h, float x0, float w, float p2 = 0.0f,
                        float p3 = 0.0f, int16_t clear = 1, const float* x = nullptr) {
    AP7_BANDPARM parameter{x, shape, h, x0, w, p2, p3, clear};
    return send(AP7_MSG_SYNTHESIZE_BAND, spectrum, &parameter);
  }

  // Same as synth but sends the area message. The area is written through out, and the returned
  // code tells accepted (1) from refused (0).
  static uint32_t area(AP7_SPECTRUM* spectrum, float* out, uint16_t shape, float h, float centre, float w,
                       float p2 = 0.0f, float p3 = 0.0f) {
    AP7_BANDAREAPARM parameter{out, shape, h, centre, w, p2, p3};
    return send(AP7_MSG_BAND_SHAPE_AREA, spectrum, &parameter);
  }

  // The axis of the references: 101 points at X 0, 1, ..., 100.
  static AP7_SPECTRUM* even(float fill = 0.0f) {
    // Every point starts at fill, so a test can tell whether the band was added to old values or
    // written over cleared ones.
    return make_axis(kFirstX, kLastX, std::vector<float>(kPoints, fill));
  }

  // Counts taken in SetUp and compared in TearDown.
  std::map<uint16_t, uint16_t> before_;
};

// Values within tolerance of h × profile where the profile reaches the walk's
// cut-off, and 0 beyond it.
void expect_profile(const std::vector<float>& y, double h, const std::function<double(double)>& profile,
                    double tolerance) {
  // The index i is used as X, which holds only on the 0..100 axis that even() builds.
  for (size_t i = 0; i < y.size(); ++i) {
    const double v = profile(static_cast<double>(i));
    // The 1e-8 cut-off applies to the unit-height profile, not to h × profile. A point whose
    // profile is below it must hold 0, not the tiny tail value.
    const double expected = v >= 1e-8 ? h * v : 0.0;
    EXPECT_NEAR(y[i], expected, tolerance) << "point " << i;
  }
}

// One profile case: the shape code, its width and second and third parameters, and the textbook
// profile of height 1 that the synthesized band must follow.
struct ProfileCase {
  const char* name;
  uint16_t shape;
  float w;
  float p2;
  float p3;
  std::function<double(double)> profile;
};

// Adds the ProfileCase parameter to the Bands fixture, so leak checking still runs for every
// instantiated case.
class Profiles : public Bands, public testing::WithParamInterface<ProfileCase> {};

TEST_P(Profiles, FollowTheirClosedForms) {
  const ProfileCase& c = GetParam();
  // Filled with 7 and synthesized with the default clear flag. If the clear were skipped, every
  // point would be off by 7 and fail the 2e-6 tolerance.
  AP7_SPECTRUM* spectrum = even(7.0f);
  // The counter watches the data array. Clearing and adding together must raise exactly one change
  // notice, not one per step.
  arraytest::NoticeCounter counter;
  arraytest::watch(spectrum->data, counter);
  // Height 2.5, centred on the references' centre.
  EXPECT_EQ(synth(spectrum, c.shape, 2.5f, kCentre, c.w, c.p2, c.p3), 1u);
  expect_profile(values(spectrum), 2.5, c.profile, 2e-6);
  EXPECT_EQ(counter.changes, 1);
  destroy(spectrum);
}

// The name field of each case becomes its test name through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Profiles,
    testing::Values(
        ProfileCase{"gaussian", AP7_SHAPE_GAUSSIAN, 9.0f, 0.0f, 0.0f,
                    [](double x) { return gaussian(x, kCentre, 9.0); }},
        ProfileCase{"lorentzian", AP7_SHAPE_LORENTZIAN, 5.0f, 0.0f, 0.0f,
                    [](double x) { return lorentzian(x, kCentre, 5.0); }},
        // Lorentzian of width p2 with share 1 - p3, Gaussian of width w with share p3.
        ProfileCase{"pseudo_voigt", AP7_SHAPE_PSEUDO_VOIGT, 9.0f, 5.0f, 0.3f,
                    [](double x) { return 0.7 * lorentzian(x, kCentre, 5.0) + 0.3 * gaussian(x, kCentre, 9.0); }},
        ProfileCase{"pearson_vii", AP7_SHAPE_PEARSON_VII, 7.0f, 2.5f, 0.0f,
                    [](double x) { return pearson_vii(x, kCentre, 7.0, 2.5); }},
        // Exponent 1 is the Lorentzian.
        ProfileCase{"pearson_vii_lorentzian", AP7_SHAPE_PEARSON_VII, 5.0f, 1.0f, 0.0f,
                    [](double x) { return lorentzian(x, kCentre, 5.0); }},
        // Pure profiles of the convolution: on every point, no cut-off.
        ProfileCase{"voigt_gaussian_only", AP7_SHAPE_VOIGT, 9.0f, 0.0f, 0.0f,
                    [](double x) { return gaussian(x, kCentre, 9.0); }},
        ProfileCase{"voigt_lorentzian_only", AP7_SHAPE_VOIGT, 0.0f, 5.0f, 0.0f,
                    [](double x) { return lorentzian(x, kCentre, 5.0); }}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

// Clear flag 0, so the Gaussian lands on a fill of 1. At X 48, two units (w/2) from the centre,
// the profile is 0.5, giving 2 × 0.5 + 1 = 2. At X 0 it is 50 units out, far past the cut-off, so
// the fill stays 1.
TEST_F(Bands, AWalkingProfileAddsToTheValuesThere) {
  AP7_SPECTRUM* spectrum = even(1.0f);
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_GAUSSIAN, 2.0f, 50.0f, 4.0f, 0.0f, 0.0f, 0), 1u);
  const std::vector<float> y = values(spectrum);
  EXPECT_FLOAT_EQ(y[50], 3.0f);
  EXPECT_FLOAT_EQ(y[48], 2.0f);  // half height at x0 ± w/2
  EXPECT_FLOAT_EQ(y[0], 1.0f);
  destroy(spectrum);
}

// Height 1 and the default clear, so each point can be compared directly with scipy's value for
// the same Gaussian and Lorentzian widths.
TEST_F(Bands, TheConvolutionMatchesScipysVoigtProfile) {
  for (const band_reference::VoigtCase& c : band_reference::voigt_cases) {
    AP7_SPECTRUM* spectrum = even();
    EXPECT_EQ(synth(spectrum, AP7_SHAPE_VOIGT, 1.0f, kCentre, c.gaussian_width, c.lorentzian_width), 1u);
    const std::vector<float> y = values(spectrum);
    for (uint32_t i = 0; i < kPoints; ++i) EXPECT_NEAR(y[i], c.values[i], 2e-6) << c.gaussian_width << " " << i;
    destroy(spectrum);
  }
}

// The four-term approximation is good to about 1.5e-3 of the peak.
TEST_F(Bands, TheApproximationMatchesScipysVoigtProfileOnEitherAxis) {
  // Height 2 doubles the reference, and the tolerance of 4e-3 is the approximation's error scaled
  // by that height.
  for (const band_reference::VoigtCase& c : band_reference::voigt_cases) {
    AP7_SPECTRUM* spectrum = even();
    EXPECT_EQ(synth(spectrum, AP7_SHAPE_VOIGT_APPROX, 2.0f, kCentre, c.gaussian_width, c.lorentzian_width), 1u);
    const std::vector<float> y = values(spectrum);
    for (uint32_t i = 0; i < kPoints; ++i) EXPECT_NEAR(y[i], 2.0 * c.values[i], 4e-3) << c.gaussian_width << " " << i;
    destroy(spectrum);
  }
  // A second pass on the uneven X array, using only the first reference case, checks that the
  // approximation reads an explicit axis rather than assuming even spacing.
  const band_reference::VoigtCase& c = band_reference::voigt_cases[0];
  AP7_SPECTRUM* spectrum = even();
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_VOIGT_APPROX, 1.0f, kCentre, c.gaussian_width, c.lorentzian_width, 0.0f, 1,
                  band_reference::uneven_x),
            1u);
  const std::vector<float> y = values(spectrum);
  for (uint32_t i = 0; i < kPoints; ++i) EXPECT_NEAR(y[i], band_reference::voigt_uneven[i], 2e-3) << i;
  destroy(spectrum);
}

// Both widths zero is accepted (returns 1) yet adds nothing. With the clear flag 0 the fill of 3
// survives unchanged.
TEST_F(Bands, ZeroWidthsOfTheConvolutionChangeNothing) {
  AP7_SPECTRUM* spectrum = even(3.0f);
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_VOIGT, 1.0f, kCentre, 0.0f, 0.0f, 0.0f, 0), 1u);
  EXPECT_EQ(values(spectrum), std::vector<float>(kPoints, 3.0f));
  destroy(spectrum);
}

// The centre −3 lies left of X 0, and the walk must still cover the data. At X 0 the offset is 3 =
// w/2, so y[0] ≈ 0.5, which the EXPECT_GT confirms is nonzero.
TEST_F(Bands, ACentreLeftOfTheDataStartsBothWalksAtTheFirstPoint) {
  AP7_SPECTRUM* spectrum = even();
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_GAUSSIAN, 1.0f, -3.0f, 6.0f), 1u);
  expect_profile(values(spectrum), 1.0, [](double x) { return gaussian(x, -3.0, 6.0); }, 1e-6);
  EXPECT_GT(values(spectrum)[0], 0.0f);
  destroy(spectrum);
}

// Half the width to either side of the centre, on an axis running up or
// down.
TEST_F(Bands, RectanglesAndBlanksSpanTheirWidthWhicheverWayTheAxisRuns) {
  // The same 11-point axis, ascending and then descending, so the band is located by X and not by
  // index.
  for (const auto& [first, last] : {std::pair{0.0f, 10.0f}, std::pair{10.0f, 0.0f}}) {
    AP7_SPECTRUM* spectrum = make_axis(first, last, std::vector<float>(11, 1.0f));
    EXPECT_EQ(synth(spectrum, AP7_SHAPE_RECTANGLE, 2.0f, 4.0f, 4.0f, 0.0f, 0.0f, 0), 1u);
    std::vector<float> y = values(spectrum);
    for (int i = 0; i <= 10; ++i) {
      // X of point i. On the descending axis, index 0 is X 10.
      const double x = first + (last - first) * i / 10.0;
      // Centre 4 and width 4 cover |x − 4| ≤ 2, that is X 2 to 6 inclusive. Those points rise from
      // 1 to 3, and both ends are included.
      EXPECT_EQ(y[i], std::fabs(x - 4.0) <= 2.0 ? 3.0f : 1.0f) << first << " " << i;
    }
    // A blank with centre 7 and width 2 turns X 6 to 8 into NaN. It is applied with the clear flag
    // 0 on top of the rectangle, and only NaN-ness is checked.
    EXPECT_EQ(synth(spectrum, AP7_SHAPE_BLANK, 0.0f, 7.0f, 2.0f, 0.0f, 0.0f, 0), 1u);
    y = values(spectrum);
    for (int i = 0; i <= 10; ++i) {
      const double x = first + (last - first) * i / 10.0;
      EXPECT_EQ(std::isnan(y[i]), std::fabs(x - 7.0) <= 1.0) << first << " " << i;
    }
    destroy(spectrum);
  }
}

// A level baseline of 2 (w = p2 = 2) added to a fill of 1 gives 3 everywhere. The height of 99
// shows up nowhere, so h is not read by this shape.
TEST_F(Bands, BaselinesAreLevelOrRunFromWidthToSecond) {
  AP7_SPECTRUM* spectrum = make_axis(0.0f, 4.0f, {1, 1, 1, 1, 1});
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_BASELINE, 99.0f, 0.0f, 2.0f, 2.0f, 0.0f, 0), 1u);
  EXPECT_EQ(values(spectrum), (std::vector<float>{3, 3, 3, 3, 3}));
  // The default clear is used here, so the ramp runs from w = 1 at the first point to p2 = 3 at
  // the last: steps of 0.5 over 4 intervals.
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_BASELINE, 99.0f, 0.0f, 1.0f, 3.0f), 1u);
  EXPECT_EQ(values(spectrum), (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f, 3.0f}));
  destroy(spectrum);
}

// Shape AP7_SHAPE_CLEAR zeroes Y even though the clear flag is 0, and the call still counts as
// accepted.
TEST_F(Bands, ShapeZeroClearsEvenWithoutTheClearFlag) {
  AP7_SPECTRUM* spectrum = even(5.0f);
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_CLEAR, 1.0f, kCentre, 1.0f, 0.0f, 0.0f, 0), 1u);
  EXPECT_EQ(values(spectrum), std::vector<float>(kPoints, 0.0f));
  destroy(spectrum);
}

// Noise: sums of ten uniform draws less 5, scaled to an rms of h; each sum
// lies within ±5 of its mean.
TEST_F(Bands, NoiseHasTheRmsOfTheHeight) {
  // 2000 points, enough for the mean and rms checks below to be meaningful.
  AP7_SPECTRUM* spectrum = make_axis(0.0f, 1.0f, std::vector<float>(2000, 0.0f));
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_NOISE, 0.5f, 0.0f, 0.0f), 1u);
  const std::vector<float> y = values(spectrum);
  double squares = 0.0;
  double sum = 0.0;
  for (float v : y) {
    squares += double{v} * v;
    sum += v;
  }
  // The 1e-5 tolerance is far below the sampling spread of an rms over 2000 values. It therefore
  // requires these values themselves to have rms h, not merely to do so on average.
  EXPECT_NEAR(std::sqrt(squares / y.size()), 0.5, 1e-5);
  // The sum of ten draws has a standard deviation of sqrt(10/12).
  const double scale = 0.5 / std::sqrt(10.0 / 12.0);
  // The mean must lie within four standard errors of 0: 4 × 0.5 / √2000 ≈ 0.0447.
  EXPECT_NEAR(sum / y.size(), 0.0, 4.0 * 0.5 / std::sqrt(2000.0));
  // Sums lie within ±5 before scaling, so |v| ≤ 5 × 0.5477 ≈ 2.74. The 1.2 factor leaves room for
  // a final scale that differs slightly from the nominal one.
  for (float v : y) EXPECT_LE(std::fabs(v), 5.0 * scale * 1.2);
  // Neighbouring points must differ, which rules out a single draw being repeated.
  EXPECT_NE(y[0], y[1]);
  destroy(spectrum);
}

// The log-normal distribution of mean x0 and standard deviation w over
// x - p2, scaled to its largest point.
TEST_F(Bands, TheLogNormalDistributionHasTheMeanAndSpreadAsked) {
  // 4001 points over 0..400, so point i sits at X i/10.
  AP7_SPECTRUM* spectrum = make_axis(0.0f, 400.0f, std::vector<float>(4001, 0.0f));
  // Mean 120 and spread 30 of the variable x − 50, scaled so the peak is 3. The mean in X is
  // therefore 50 + 120 = 170.
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_LOG_NORMAL, 3.0f, 120.0f, 30.0f, 50.0f), 1u);
  const std::vector<float> y = values(spectrum);
  double weight = 0.0;
  double first_moment = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    weight += y[i];
    // i / 10.0 is the X of point i on this axis.
    first_moment += y[i] * (i / 10.0);
  }
  const double mean = first_moment / weight;
  double second_moment = 0.0;
  for (size_t i = 0; i < y.size(); ++i) second_moment += y[i] * (i / 10.0 - mean) * (i / 10.0 - mean);
  EXPECT_NEAR(mean, 170.0, 0.01);
  EXPECT_NEAR(std::sqrt(second_moment / weight), 30.0, 0.01);
  EXPECT_NEAR(*std::max_element(y.begin(), y.end()), 3.0f, 1e-6);
  // Point 500 is X 50 = p2, where x − p2 is 0, the edge of the distribution's support.
  EXPECT_EQ(y[500], 0.0f);  // at and below the origin
  destroy(spectrum);
}

// Full width w at half height: w·ρ/(ρ + 1) above the centre and w/(ρ + 1)
// below it; an asymmetry about 1 is taken as 1.01.
TEST_F(Bands, TheLogNormalBandIsHalfHighAtItsTwoSides) {
  // 201 points over 0..100, so point i sits at X i/2.
  AP7_SPECTRUM* spectrum = make_axis(0.0f, 100.0f, std::vector<float>(201, 0.0f));
  // With w 30 and ρ 2, the half-height point lies 30·2/3 = 20 above the centre (X 70, point 140)
  // and 30/3 = 10 below it (X 40, point 80).
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_LOG_NORMAL_BAND, 4.0f, 50.0f, 30.0f, 2.0f), 1u);
  std::vector<float> y = values(spectrum);
  EXPECT_FLOAT_EQ(y[100], 4.0f);  // x 50
  EXPECT_FLOAT_EQ(y[140], 2.0f);  // x 70
  EXPECT_FLOAT_EQ(y[80], 2.0f);   // x 40
  // Values made with asymmetry 1.01 must equal exactly those made with 1.0, which shows 1 being
  // replaced by 1.01.
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_LOG_NORMAL_BAND, 4.0f, 50.0f, 30.0f, 1.01f), 1u);
  y = values(spectrum);
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_LOG_NORMAL_BAND, 4.0f, 50.0f, 30.0f, 1.0f), 1u);
  EXPECT_EQ(values(spectrum), y);
  destroy(spectrum);
}

TEST_F(Bands, BasisVectorsAreOrthonormal) {
  // 9 points on X 0..8, enough for a cubic.
  const uint32_t n = 9;
  std::vector<std::vector<float>> basis;
  AP7_SPECTRUM* spectrum = make_axis(0.0f, 8.0f, std::vector<float>(n, 0.0f));
  // The loop assumes the codes from constant to cubic are consecutive. Each call uses the default
  // clear, so every vector is made on fresh zeros.
  for (uint16_t shape = AP7_SHAPE_BASIS_CONSTANT; shape <= AP7_SHAPE_BASIS_CUBIC; ++shape) {
    EXPECT_EQ(synth(spectrum, shape, 0.0f, 0.0f, 0.0f), 1u);
    basis.push_back(values(spectrum));
  }
  for (size_t a = 0; a < basis.size(); ++a) {
    for (size_t b = 0; b < basis.size(); ++b) {
      const double dot = std::inner_product(basis[a].begin(), basis[a].end(), basis[b].begin(), 0.0);
      // Every pair must give the identity: a dot product of 1 with itself and 0 with any other
      // vector.
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-6) << a << " " << b;
    }
  }
  // Degree k is a polynomial of degree k: its (k+1)-th differences vanish.
  EXPECT_NEAR(basis[1][1] - basis[1][0], basis[1][8] - basis[1][7], 1e-6);
  // A constant of unit norm over 9 points has each entry equal to 1/√9 = 1/3.
  EXPECT_NEAR(basis[0][0], 1.0 / 3.0, 1e-7);
  destroy(spectrum);
}

TEST_F(Bands, BasisVectorsNeedMorePointsThanTheirDegree) {
  // Three points cannot carry a cubic, which needs four.
  AP7_SPECTRUM* spectrum = make_axis(0.0f, 2.0f, {4, 5, 6});
  // The call is still accepted (returns 1), but with clear 0 the data 4, 5, 6 is left exactly as
  // it was.
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_BASIS_CUBIC, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0), 1u);
  EXPECT_EQ(values(spectrum), (std::vector<float>{4, 5, 6}));
  destroy(spectrum);
}

// A fine axis, so that differences of the profile along it stand for its
// derivatives.
class BandDerivatives : public Bands {
 protected:
  // Spacing 100 / 2000 = 0.05, so x_at(i) = i / 20 gives the X of point i.
  static constexpr uint32_t kFinePoints = 2001;  // X 0, 0.05, ..., 100
  static AP7_SPECTRUM* fine() { return make_axis(0.0f, 100.0f, std::vector<float>(kFinePoints, 0.0f)); }
  static double x_at(size_t i) { return i / 20.0; }
};

struct DerivativeCase {
  const char* name;
  uint16_t shape;
  float w;
  float p2;
  float p3;
  // The derivative, worked by difference of the textbook profile.
  std::function<double(double)> expected;
  // Analytic derivatives are held to 1e-5. The step variants, which difference the profile
  // themselves, are held to 1e-4, and the pseudo-Voigt cases to 2e-3.
  double tolerance;
};

class ByParameter : public BandDerivatives, public testing::WithParamInterface<DerivativeCase> {};

// A central difference in the centre with a step of 1e-5. The truncation error goes as the square
// of the step, well below the tolerances used.
double by_centre(const std::function<double(double, double)>& f, double x, double x0) {
  const double h = 1e-5;
  return (f(x, x0 + h) - f(x, x0 - h)) / (2 * h);
}

// Height 1.5 and centre 40, with the expected derivative scaled by the same 1.5.
TEST_P(ByParameter, IsTheProfilesDerivative) {
  const DerivativeCase& c = GetParam();
  AP7_SPECTRUM* spectrum = fine();
  EXPECT_EQ(synth(spectrum, c.shape, 1.5f, 40.0f, c.w, c.p2, c.p3), 1u);
  const std::vector<float> y = values(spectrum);
  double largest = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double expected = 1.5 * c.expected(x_at(i));
    largest = std::max(largest, std::fabs(expected));
    EXPECT_NEAR(y[i], expected, c.tolerance) << "point " << i;
  }
  // Guards against a vacuous pass: if the expected column were near zero everywhere, every
  // EXPECT_NEAR would succeed no matter what the band produced.
  EXPECT_GT(largest, 0.05);
  destroy(spectrum);
}

// Width 8 is fixed for the Gaussian and Lorentzian cases, leaving only x and x0 free for
// by_centre.
const auto kGaussian = [](double x, double x0) { return gaussian(x, x0, 8.0); };
const auto kLorentzian = [](double x, double x0) { return lorentzian(x, x0, 8.0); };
// A central difference in the width, ±1e-5 around 8, at centre 40.
double gaussian_by_width(double x) { return (gaussian(x, 40.0, 8.0 + 1e-5) - gaussian(x, 40.0, 8.0 - 1e-5)) / 2e-5; }
double lorentzian_by_width(double x) {
  return (lorentzian(x, 40.0, 8.0 + 1e-5) - lorentzian(x, 40.0, 8.0 - 1e-5)) / 2e-5;
}
// A pseudo-Voigt with Gaussian width w and share p3, plus a Lorentzian of width p2 with share 1 −
// p3.
double pseudo_voigt(double x, double x0, double w, double p2, double p3) {
  return (1.0 - p3) * lorentzian(x, x0, p2) + p3 * gaussian(x, x0, w);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ByParameter,
    testing::Values(
        DerivativeCase{"gaussian_by_centre", AP7_SHAPE_GAUSSIAN_BY_CENTRE, 8.0f, 0.0f, 0.0f,
                       [](double x) { return by_centre(kGaussian, x, 40.0); }, 1e-5},
        DerivativeCase{"gaussian_by_width", AP7_SHAPE_GAUSSIAN_BY_WIDTH, 8.0f, 0.0f, 0.0f, gaussian_by_width, 1e-5},
        DerivativeCase{"gaussian_step_centre", AP7_SHAPE_GAUSSIAN_STEP_CENTRE, 8.0f, 0.0f, 0.0f,
                       [](double x) { return by_centre(kGaussian, x, 40.0); }, 1e-4},
        DerivativeCase{"gaussian_step_width", AP7_SHAPE_GAUSSIAN_STEP_WIDTH, 8.0f, 0.0f, 0.0f, gaussian_by_width,
                       1e-4},
        DerivativeCase{"lorentzian_by_centre", AP7_SHAPE_LORENTZIAN_BY_CENTRE, 8.0f, 0.0f, 0.0f,
                       [](double x) { return by_centre(kLorentzian, x, 40.0); }, 1e-5},
        DerivativeCase{"lorentzian_by_width", AP7_SHAPE_LORENTZIAN_BY_WIDTH, 8.0f, 0.0f, 0.0f, lorentzian_by_width,
                       1e-5},
        DerivativeCase{"lorentzian_step_centre", AP7_SHAPE_LORENTZIAN_STEP_CENTRE, 8.0f, 0.0f, 0.0f,
                       [](double x) { return by_centre(kLorentzian, x, 40.0); }, 1e-4},
        DerivativeCase{"lorentzian_step_width", AP7_SHAPE_LORENTZIAN_STEP_WIDTH, 8.0f, 0.0f, 0.0f,
                       lorentzian_by_width, 1e-4},
        // Central differences over the whole spectrum, in single precision.
        DerivativeCase{"pseudo_voigt_by_centre", AP7_SHAPE_PSEUDO_VOIGT_BY_CENTRE, 8.0f, 6.0f, 0.4f,
                       [](double x) {
                         // Fixes the Gaussian width 8, Lorentzian width 6 and share 0.4, so only
                         // the centre varies.
                         return by_centre([](double at, double x0) { return pseudo_voigt(at, x0, 8.0, 6.0, 0.4); }, x,
                                          40.0);
                       },
                       2e-3},
        DerivativeCase{"pseudo_voigt_by_widths", AP7_SHAPE_PSEUDO_VOIGT_BY_WIDTHS_2, 8.0f, 8.0f, 0.4f,
                       [](double x) {
                         // Both widths move together by ±1e-5. This needs w = p2 = 8, as in this
                         // case; unequal widths are refused among the refusal cases.
                         return (pseudo_voigt(x, 40.0, 8.0 + 1e-5, 8.0 + 1e-5, 0.4) -
                                 pseudo_voigt(x, 40.0, 8.0 - 1e-5, 8.0 - 1e-5, 0.4)) /
                                2e-5;
                       },
                       2e-3},
        DerivativeCase{"pseudo_voigt_by_share", AP7_SHAPE_PSEUDO_VOIGT_BY_SHARE, 8.0f, 6.0f, 0.4f,
                       [](double x) { return gaussian(x, 40.0, 8.0) - lorentzian(x, 40.0, 6.0); }, 2e-3}),
    [](const testing::TestParamInfo<DerivativeCase>& info) { return info.param.name; });

TEST_F(BandDerivatives, BothCodesOfADifferenceGiveTheSameColumn) {
  // Each pair of codes must give bit-identical columns. p3 = 0.5 is passed to all of them,
  // including shapes that may not read it.
  const std::pair<uint16_t, uint16_t> pairs[] = {
      {AP7_SHAPE_PSEUDO_VOIGT_BY_CENTRE, AP7_SHAPE_PSEUDO_VOIGT_BY_CENTRE_2},
      {AP7_SHAPE_VOIGT_APPROX_BY_WIDTH, AP7_SHAPE_VOIGT_APPROX_BY_WIDTH_2},
      {AP7_SHAPE_LOG_NORMAL_BAND_BY_ASYMMETRY, AP7_SHAPE_LOG_NORMAL_BAND_BY_ASYMMETRY_2}};
  AP7_SPECTRUM* a = fine();
  AP7_SPECTRUM* b = fine();
  for (const auto& [one, two] : pairs) {
    EXPECT_EQ(synth(a, one, 1.0f, 40.0f, 8.0f, 3.0f, 0.5f), 1u) << one;
    EXPECT_EQ(synth(b, two, 1.0f, 40.0f, 8.0f, 3.0f, 0.5f), 1u) << two;
    // Exact equality, not a tolerance: both codes of a pair must follow the same arithmetic.
    EXPECT_EQ(values(a), values(b)) << one;
  }
  destroy(a);
  destroy(b);
}

// Moving the centre of a profile is moving the axis the other way: the
// column of d/dx0 is minus the slope of the profile along X.
TEST_F(BandDerivatives, TheApproximationsCentreDerivativeIsMinusItsSlope) {
  // The profile and its centre derivative are made with identical parameters on the same fine
  // axis.
  AP7_SPECTRUM* profile = fine();
  AP7_SPECTRUM* column = fine();
  EXPECT_EQ(synth(profile, AP7_SHAPE_VOIGT_APPROX, 1.0f, 40.0f, 8.0f, 3.0f), 1u);
  EXPECT_EQ(synth(column, AP7_SHAPE_VOIGT_APPROX_BY_CENTRE, 1.0f, 40.0f, 8.0f, 3.0f), 1u);
  const std::vector<float> y = values(profile);
  const std::vector<float> d = values(column);
  // A central difference along X over two spacings, 2 × 0.05 = 0.1. It is negated because d/dx0
  // f(x − x0) = −f′. The two end points have no neighbour on both sides and are skipped.
  for (size_t i = 1; i + 1 < y.size(); ++i) EXPECT_NEAR(d[i], -(y[i + 1] - y[i - 1]) / 0.1, 3e-3) << i;
  destroy(profile);
  destroy(column);
}

// One request to be refused: a shape with the centre, width and second parameter that make it
// invalid.
struct BandRefusal {
  const char* name;
  uint16_t shape;
  float x0;
  float w;
  float p2;
};

class Refused : public Bands, public testing::WithParamInterface<BandRefusal> {};

// A refused request leaves Y as the clearing left it: cleared with the
// flag, untouched without it.
TEST_P(Refused, LeavesYAsTheClearingLeftIt) {
  const BandRefusal& c = GetParam();
  AP7_SPECTRUM* spectrum = even(2.0f);
  // With the clear flag 0, a refused request returns 0 and leaves the fill of 2 untouched.
  EXPECT_EQ(synth(spectrum, c.shape, 1.0f, c.x0, c.w, c.p2, 0.0f, 0), 0u);
  EXPECT_EQ(values(spectrum), std::vector<float>(kPoints, 2.0f));
  // With the clear flag 1 the data ends up zero even though the band is refused, so clearing
  // happens before the parameters are judged.
  EXPECT_EQ(synth(spectrum, c.shape, 1.0f, c.x0, c.w, c.p2, 0.0f, 1), 0u);
  EXPECT_EQ(values(spectrum), std::vector<float>(kPoints, 0.0f));
  destroy(spectrum);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    testing::Values(BandRefusal{"unknown_shape", 13, 40.0f, 5.0f, 1.0f},
                    BandRefusal{"unknown_derivative", 116, 40.0f, 5.0f, 1.0f},
                    BandRefusal{"rectangle_without_width", AP7_SHAPE_RECTANGLE, 40.0f, 0.0f, 0.0f},
                    BandRefusal{"gaussian_without_width", AP7_SHAPE_GAUSSIAN, 40.0f, 0.0f, 0.0f},
                    BandRefusal{"gaussian_missing_centre", AP7_SHAPE_GAUSSIAN, NAN, 5.0f, 0.0f},
                    BandRefusal{"lorentzian_negative_width", AP7_SHAPE_LORENTZIAN, 40.0f, -1.0f, 0.0f},
                    BandRefusal{"pseudo_voigt_without_second", AP7_SHAPE_PSEUDO_VOIGT, 40.0f, 5.0f, 0.0f},
                    BandRefusal{"pearson_exponent_below_one", AP7_SHAPE_PEARSON_VII, 40.0f, 5.0f, 0.5f},
                    BandRefusal{"voigt_negative_width", AP7_SHAPE_VOIGT, 40.0f, -1.0f, 1.0f},
                    BandRefusal{"log_normal_centre_zero", AP7_SHAPE_LOG_NORMAL, 0.0f, 5.0f, 0.0f},
                    BandRefusal{"log_normal_band_without_width", AP7_SHAPE_LOG_NORMAL_BAND, 40.0f, 0.0f, 2.0f},
                    BandRefusal{"approximation_without_width", AP7_SHAPE_VOIGT_APPROX, 40.0f, 0.0f, 2.0f},
                    BandRefusal{"approximation_without_second", AP7_SHAPE_VOIGT_APPROX, 40.0f, 4.0f, 0.0f},
                    BandRefusal{"derivative_without_width", AP7_SHAPE_GAUSSIAN_BY_CENTRE, 40.0f, 0.0f, 0.0f},
                    // A width step wider than the width leaves no lower profile.
                    BandRefusal{"width_step_beyond_the_width", AP7_SHAPE_LORENTZIAN_STEP_WIDTH, 40.0f, 0.1f, 0.0f},
                    // Moving the widths together needs equal widths.
                    BandRefusal{"unequal_widths_moved_together", AP7_SHAPE_PSEUDO_VOIGT_BY_WIDTHS, 40.0f, 5.0f, 4.0f},
                    BandRefusal{"log_normal_band_centre_below_zero", AP7_SHAPE_LOG_NORMAL_BAND_BY_WIDTH, -1.0f, 5.0f,
                                2.0f}),
    [](const testing::TestParamInfo<BandRefusal>& info) { return info.param.name; });

// Steps of an eighth of the spacing need a spacing: an axis whose ends
// coincide has none.
TEST_F(Bands, StepDerivativesNeedAnAxisWithASpacing) {
  // Both ends at X 5 over 11 points: the spacing is 0, so an eighth of it is 0.
  AP7_SPECTRUM* spectrum = make_axis(5.0f, 5.0f, std::vector<float>(11, 1.0f));
  for (uint16_t shape : {AP7_SHAPE_GAUSSIAN_STEP_CENTRE, AP7_SHAPE_LORENTZIAN_STEP_WIDTH,
                         AP7_SHAPE_PSEUDO_VOIGT_BY_CENTRE, AP7_SHAPE_VOIGT_APPROX_BY_SECOND,
                         AP7_SHAPE_LOG_NORMAL_BAND_BY_CENTRE})
    EXPECT_EQ(synth(spectrum, shape, 1.0f, 5.0f, 2.0f, 2.0f, 0.5f), 0u) << shape;
  // BandDerivatives that need no step still answer.
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_GAUSSIAN_BY_CENTRE, 1.0f, 5.0f, 2.0f), 1u);
  destroy(spectrum);
}

// The address 8 stands for an X array that cannot be read.
TEST_F(Bands, AnUnreadableXArrayOrObjectIsRefused) {
  AP7_SPECTRUM* spectrum = even(2.0f);
  // The X array is given and the clear flag is 1.
  EXPECT_EQ(synth(spectrum, AP7_SHAPE_GAUSSIAN, 1.0f, 40.0f, 5.0f, 0.0f, 0.0f, 1, reinterpret_cast<const float*>(8)),
            0u);
  // Data still holding 2 shows the X array is judged before clearing, unlike the parameter
  // refusals, which clear first.
  EXPECT_EQ(values(spectrum), std::vector<float>(kPoints, 2.0f));
  // A null parameter block is refused.
  EXPECT_EQ(send(AP7_MSG_SYNTHESIZE_BAND, spectrum, nullptr), 0u);
  // The direct entry point refuses a null spectrum even for the plain clear shape.
  EXPECT_EQ(ap7d_SynthesizeBand(nullptr, nullptr, AP7_SHAPE_CLEAR, 0, 0, 0, 0, 0, 1), 0u);
  destroy(spectrum);
}

// ---------------------------------------------------------------------------
// Areas

TEST_F(Bands, AreasMatchTheIntegralsOfTheirProfiles) {
  // The band is centred on the middle of X 0..100, whatever centre is given.
  AP7_SPECTRUM* spectrum = even();
  // The result is overwritten on success, so its starting value does not matter.
  float result = 0.0f;
  EXPECT_EQ(area(spectrum, &result, AP7_SHAPE_GAUSSIAN, 2.0f, -999.0f, 6.0f), 1u);
  // h·w·√(π/(4 ln 2)) ≈ 2 × 6 × 1.0645 ≈ 12.77, even though the centre given is −999.
  EXPECT_NEAR(result, 2.0 * 6.0 * std::sqrt(kPi / (4.0 * kLn2)), 1e-4);
  // Over 0..100 the Lorentzian loses its tails beyond ±50.
  EXPECT_EQ(area(spectrum, &result, AP7_SHAPE_LORENTZIAN, 1.0f, 0.0f, 4.0f), 1u);
  // The truncated integral is h·γ·2·atan(50/γ) with γ = 2: 2 × 2 × atan(25) ≈ 6.12, against π·γ ≈
  // 6.28 for the full line. The tolerance allows for summing over discrete points.
  EXPECT_NEAR(result, 4.0 / 2.0 * 2.0 * std::atan(2.0 * 50.0 / 4.0), 2e-2);
  // Eleven points of height 3 (X 45 to 55): ten whole intervals and a
  // half one at each side.
  EXPECT_EQ(area(spectrum, &result, AP7_SHAPE_RECTANGLE, 3.0f, 0.0f, 10.0f), 1u);
  EXPECT_FLOAT_EQ(result, 33.0f);
  // The spectrum itself is not touched.
  EXPECT_EQ(values(spectrum), std::vector<float>(kPoints, 0.0f));
  destroy(spectrum);
}

TEST_F(Bands, AnAxisRunningDownGivesANegativeArea) {
  // The same 101 points, but with X running from 100 down to 0.
  AP7_SPECTRUM* spectrum = make_axis(100.0f, 0.0f, std::vector<float>(kPoints, 0.0f));
  float result = 0.0f;
  EXPECT_EQ(area(spectrum, &result, AP7_SHAPE_GAUSSIAN, 1.0f, 0.0f, 6.0f), 1u);
  // Height 1: −6 × 1.0645 ≈ −6.39. The sign comes from the negative spacing.
  EXPECT_NEAR(result, -6.0 * std::sqrt(kPi / (4.0 * kLn2)), 1e-4);
  destroy(spectrum);
}

TEST_F(Bands, ARefusedBandHasAMissingArea) {
  AP7_SPECTRUM* spectrum = even();
  // A Gaussian without width, and the approximation missing either of its widths.
  for (const auto& [shape, w, p2] : {std::tuple{AP7_SHAPE_GAUSSIAN, 0.0f, 0.0f},
                                     std::tuple{AP7_SHAPE_VOIGT_APPROX, 0.0f, 3.0f},
                                     std::tuple{AP7_SHAPE_VOIGT_APPROX, 3.0f, 0.0f}}) {
    float result = 0.0f;
    EXPECT_EQ(area(spectrum, &result, shape, 1.0f, 0.0f, w, p2), 0u) << shape;
    // A refused area is reported as NaN, not left as the 0 it started at.
    EXPECT_TRUE(std::isnan(result)) << shape;
  }
  // With nowhere to write the area, the request is refused.
  EXPECT_EQ(area(spectrum, nullptr, AP7_SHAPE_GAUSSIAN, 1.0f, 0.0f, 3.0f), 0u);
  destroy(spectrum);
}

// ---------------------------------------------------------------------------
// The peak cache

class PeakCache : public Bands {
 protected:
  // Resets the cache to zero records before the Bands leak check runs, so no records carry over
  // into the next test.
  void TearDown() override {
    AP7D_InitPeakCache(0, 0);
    Bands::TearDown();
  }

  // Field order: kind, h, x0, w, p2, p3, point count, first X, last X, and X array (null means the
  // even axis). A Gaussian key leaves p2 and p3 at 0.
  static AP7D_PEAKKEY gaussian_key(float h, float x0, float w, uint32_t points = kPoints, float last_x = kLastX) {
    return AP7D_PEAKKEY{AP7_SHAPE_GAUSSIAN, h, x0, w, 0.0f, 0.0f, points, kFirstX, last_x, nullptr};
  }
};

TEST_F(PeakCache, IsEmptyUntilMade) {
  std::vector<float> y(kPoints, 0.0f);
  const std::vector<float> added(5, 1.0f);
  // No cache has been made, so this store is dropped. The five values cover points 10 to 14: the
  // end index is one past the stretch.
  ap7d_PeakCacheStore(gaussian_key(1.0f, 40.0f, 3.0f), added.data(), 10, 15);
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 40.0f, 3.0f), y.data()));
  EXPECT_EQ(y, std::vector<float>(kPoints, 0.0f));
}

// A profile added from the cache is the one computed: the values it
// added, not the values it left, so that it may land on other data.
TEST_F(PeakCache, AddsWhatTheProfileAddedWhateverTheDataHeld) {
  // Room for 4 records, each with a slice of 64 floats.
  ASSERT_EQ(AP7D_InitPeakCache(4, 64), 1);
  AP7_SPECTRUM* computed = even(1.0f);
  // The first request computes the profile, and on an enabled cache it stores what it added.
  EXPECT_EQ(synth(computed, AP7_SHAPE_GAUSSIAN, 2.0f, kCentre, 6.0f, 0.0f, 0.0f, 0), 1u);
  AP7_SPECTRUM* from_cache = even(1.0f);
  // The identical second request must give exactly what the first did.
  EXPECT_EQ(synth(from_cache, AP7_SHAPE_GAUSSIAN, 2.0f, kCentre, 6.0f, 0.0f, 0.0f, 0), 1u);
  EXPECT_EQ(values(from_cache), values(computed));
  AP7_SPECTRUM* elsewhere = even(5.0f);
  EXPECT_EQ(synth(elsewhere, AP7_SHAPE_GAUSSIAN, 2.0f, kCentre, 6.0f, 0.0f, 0.0f, 0), 1u);
  const std::vector<float> y = values(elsewhere);
  const std::vector<float> once = values(computed);
  // The base here is 5 instead of 1. The profile adds the same increments, so each point is the
  // first result plus 4.
  for (uint32_t i = 0; i < kPoints; ++i) EXPECT_FLOAT_EQ(y[i], once[i] + 4.0f) << i;
  // The stored stretch is found by its key.
  std::vector<float> buffer(kPoints, 0.0f);
  EXPECT_TRUE(ap7d_PeakCacheLookup(gaussian_key(2.0f, kCentre, 6.0f), buffer.data()));
  // Looking up into zeros yields the increments alone: the first result, which included the base
  // of 1, less 1.
  for (uint32_t i = 0; i < kPoints; ++i) EXPECT_FLOAT_EQ(buffer[i] + 1.0f, once[i]) << i;
  destroy(computed);
  destroy(from_cache);
  destroy(elsewhere);
}

// Everything the profile depends on keeps records apart: a lookup never
// gives a profile of another height, or writes past a shorter spectrum.
TEST_F(PeakCache, TellsProfilesApartByEverythingTheyDependOn) {
  ASSERT_EQ(AP7D_InitPeakCache(4, 64), 1);
  const std::vector<float> added(5, 1.0f);
  // Five values at points 38 to 42, since 43 is one past the end.
  ap7d_PeakCacheStore(gaussian_key(1.0f, 40.0f, 3.0f), added.data(), 38, 43);
  std::vector<float> y(kPoints, 0.0f);
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(2.0f, 40.0f, 3.0f), y.data()));
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 40.5f, 3.0f), y.data()));
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 40.0f, 3.5f), y.data()));
  // 41 points, so a lookup with this key could write past the end of a shorter spectrum.
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 40.0f, 3.0f, 41), y.data()));
  // Only the last X differs.
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 40.0f, 3.0f, kPoints, 200.0f), y.data()));
  AP7D_PEAKKEY other_kind = gaussian_key(1.0f, 40.0f, 3.0f);
  other_kind.kind = AP7_SHAPE_LORENTZIAN;
  EXPECT_FALSE(ap7d_PeakCacheLookup(other_kind, y.data()));
  // None of the missed lookups wrote anything.
  EXPECT_EQ(y, std::vector<float>(kPoints, 0.0f));
  EXPECT_TRUE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 40.0f, 3.0f), y.data()));
  // The hit writes points 38 to 42 and nothing on either side.
  EXPECT_EQ(y[37], 0.0f);
  EXPECT_EQ(y[38], 1.0f);
  EXPECT_EQ(y[42], 1.0f);
  EXPECT_EQ(y[43], 0.0f);
}

// The Gaussian share is part of a pseudo-Voigt; a Gaussian reads no second
// or third parameter, so they do not keep its records apart.
TEST_F(PeakCache, KeysOnlyTheParametersAShapeReads) {
  // Room for 8 records, each with a slice of 128 floats.
  ASSERT_EQ(AP7D_InitPeakCache(8, 128), 1);
  AP7_SPECTRUM* a = even();
  AP7_SPECTRUM* b = even();
  EXPECT_EQ(synth(a, AP7_SHAPE_PSEUDO_VOIGT, 1.0f, kCentre, 6.0f, 4.0f, 0.2f), 1u);
  EXPECT_EQ(synth(b, AP7_SHAPE_PSEUDO_VOIGT, 1.0f, kCentre, 6.0f, 4.0f, 0.8f), 1u);
  // Shares 0.2 and 0.8 give different values, so the share must be part of a pseudo-Voigt's key.
  EXPECT_NE(values(a), values(b));
  // A Gaussian sent with p2 1 and p3 2 must be stored under the key that leaves them at 0.
  EXPECT_EQ(synth(a, AP7_SHAPE_GAUSSIAN, 1.0f, kCentre, 6.0f, 1.0f, 2.0f), 1u);
  std::vector<float> y(kPoints, 0.0f);
  EXPECT_TRUE(ap7d_PeakCacheLookup(gaussian_key(1.0f, kCentre, 6.0f), y.data()));
  // The values found equal the Gaussian just made on a, which started from cleared zeros.
  EXPECT_EQ(y, values(a));
  destroy(a);
  destroy(b);
}

TEST_F(PeakCache, OverwritesItsRecordsInTurn) {
  // Two records: the third store replaces the oldest, centre 10, and keeps 20 and 30.
  ASSERT_EQ(AP7D_InitPeakCache(2, 16), 1);
  const std::vector<float> added(3, 1.0f);
  for (float x0 : {10.0f, 20.0f, 30.0f}) ap7d_PeakCacheStore(gaussian_key(1.0f, x0, 1.0f), added.data(), 5, 8);
  std::vector<float> y(kPoints, 0.0f);
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 10.0f, 1.0f), y.data()));
  EXPECT_TRUE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 20.0f, 1.0f), y.data()));
  EXPECT_TRUE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 30.0f, 1.0f), y.data()));
}

// A slice of m floats keeps stretches of fewer than m - 1 points.
TEST_F(PeakCache, KeepsOnlyStretchesShorterThanTheSliceLessOne) {
  // A slice of 10 holds stretches of fewer than 9 points: 0 to 8 (8 points) is kept, 0 to 9 (9
  // points) is not.
  ASSERT_EQ(AP7D_InitPeakCache(2, 10), 1);
  const std::vector<float> added(9, 1.0f);
  ap7d_PeakCacheStore(gaussian_key(1.0f, 10.0f, 1.0f), added.data(), 0, 8);
  ap7d_PeakCacheStore(gaussian_key(1.0f, 20.0f, 1.0f), added.data(), 0, 9);
  std::vector<float> y(kPoints, 0.0f);
  EXPECT_TRUE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 10.0f, 1.0f), y.data()));
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 20.0f, 1.0f), y.data()));
}

// On an explicit axis a record holds the X values its walk read: another
// array that agrees there finds it; one that differs there does not.
TEST_F(PeakCache, KnowsAnExplicitAxisByTheValuesItsWalkRead) {
  // A slice of 101 floats, large enough for any stretch walked on this axis.
  ASSERT_EQ(AP7D_InitPeakCache(4, 101), 1);
  AP7_SPECTRUM* spectrum = even();
  float* y = ap7b_GetDataPtr(spectrum);
  std::vector<float> x(band_reference::uneven_x, band_reference::uneven_x + kPoints);
  // Narrow enough for the walk to stop inside the data.
  EXPECT_EQ(ap7d_AddVoigtApprox(spectrum, y, x.data(), 2.0f, 0.5f, kCentre, 1.0f), 1u);
  const std::vector<float> once = values(spectrum);
  const auto reached = static_cast<size_t>(std::count_if(once.begin(), once.end(), [](float v) { return v != 0.0f; }));
  // The stretch must leave at least point 0 outside it, so that changing copy[0] below tests an X
  // value the walk never read.
  ASSERT_LT(reached, kPoints - 2);
  AP7D_PEAKKEY key{AP7_SHAPE_VOIGT_APPROX, 1.0f, kCentre, 2.0f, 0.5f, 0.0f, kPoints, kFirstX, kLastX, x.data()};
  std::vector<float> copy = x;
  copy[0] = 1000.0f;  // far outside the stretch
  key.x = copy.data();
  std::vector<float> found(kPoints, 0.0f);
  // Found despite the changed first X, since only the X values inside the stretch are compared.
  EXPECT_TRUE(ap7d_PeakCacheLookup(key, found.data()));
  EXPECT_EQ(found, once);
  copy[40] += 0.25f;  // inside it
  // Point 40 lies inside the stretch, so a shift of 0.25 there makes the lookup miss.
  EXPECT_FALSE(ap7d_PeakCacheLookup(key, found.data()));
  key.x = nullptr;  // the even axis
  // A record made on an explicit X array is not found by an even-axis key, even though first and
  // last X agree.
  EXPECT_FALSE(ap7d_PeakCacheLookup(key, found.data()));
  destroy(spectrum);
}

TEST_F(PeakCache, IsEmptiedByAFreshStartAndKeptEmptyWithoutMemory) {
  ASSERT_EQ(AP7D_InitPeakCache(2, 16), 1);
  const std::vector<float> added(3, 1.0f);
  ap7d_PeakCacheStore(gaussian_key(1.0f, 10.0f, 1.0f), added.data(), 5, 8);
  // Making the cache again with the same sizes drops the record stored just before.
  ASSERT_EQ(AP7D_InitPeakCache(2, 16), 1);
  std::vector<float> y(kPoints, 0.0f);
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 10.0f, 1.0f), y.data()));
  // Zero records is accepted as a valid request.
  EXPECT_EQ(AP7D_InitPeakCache(0, 16), 1);
  // A request too large to allocate returns 0 and leaves a cache with no memory, so the next store
  // is dropped.
  EXPECT_EQ(AP7D_InitPeakCache(0x40000000, 0x40000000), 0);
  ap7d_PeakCacheStore(gaussian_key(1.0f, 10.0f, 1.0f), added.data(), 5, 8);
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 10.0f, 1.0f), y.data()));
}

// The library's unload frees every block of the memory manager, the
// cache's too: the class's termination forgets them first.
TEST_F(PeakCache, IsForgottenWhenTheSpectrumClassTerminates) {
  ASSERT_EQ(AP7D_InitPeakCache(2, 16), 1);
  const std::vector<float> added(3, 1.0f);
  ap7d_PeakCacheStore(gaussian_key(1.0f, 10.0f, 1.0f), added.data(), 5, 8);
  // Terminating the spectrum class clears the cache's records, so the lookup misses and writes
  // nothing.
  ap7b_TermClass(AP7_CLASS_ID);
  std::vector<float> y(kPoints, 0.0f);
  EXPECT_FALSE(ap7d_PeakCacheLookup(gaussian_key(1.0f, 10.0f, 1.0f), y.data()));
  EXPECT_EQ(y, std::vector<float>(kPoints, 0.0f));
}

}  // namespace
