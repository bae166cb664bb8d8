/*
 * Checks conversion of a spectrum's Y values between units. This covers the target-code message,
 * the single-unit messages, ap7d_ConvertYUnitsEx with its truncation flag, and
 * ap7b_ToTransmittance. Spectra start with the values in a given unit. Expected values come from
 * closed forms of absorbance A: transmittance 10^-A and Kubelka-Munk (1 − R)²/(2R). Tests check
 * the unit code, the values with a relative tolerance, NaN kept as NaN, history bits, and the
 * change state. Refused conversions must leave the unit and values alone. One test writes a
 * registry value that forces truncation; another checks that title prepending cuts the old title
 * to fit.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "spectrum/spectrum_fixture.h"
#include "util/util.h"

namespace {

using namespace spectrumtest;

class YUnits : public SpectrumTest {
 protected:
  // The axis runs from 4000 down to 400. Only the unit, the gain and the values vary between
  // tests.
  static AP7_SPECTRUM* spectrum_in(uint32_t y_units, const std::vector<float>& y, float gain = 1.0f) {
    AP7_SPECTRUM* spectrum = make_axis(4000.0f, 400.0f, y);
    record(spectrum).y_units = y_units;
    record(spectrum).Gain = gain;
    return spectrum;
  }

  // Passes the target code through a pointer. The tests expect 1 when the conversion is done or
  // has nothing to do, and 0 when it is refused.
  static uint32_t convert(AP7_SPECTRUM* spectrum, uint16_t target) {
    return send(AP7_MSG_CONVERT_Y_UNITS, spectrum, &target);
  }

  static uint32_t y_units(AP7_SPECTRUM* spectrum) { return record(spectrum).y_units; }

  // Asks the spectrum itself through the history message. Inside this fixture it hides the
  // namespace's history_bit, which calls ap7b_TestHistoryFlag directly.
  static bool history_bit(AP7_SPECTRUM* spectrum, int16_t bit) {
    return send(AP7_MSG_TEST_HISTORY_FLAG, spectrum, &bit) == 1;
  }

  // Creates the key under HKEY_LOCAL_MACHINE, closing its handle at once, then writes 1 to
  // TruncateAbs as a four-byte value. A failing ASSERT_EQ here returns only from this helper, not
  // from the test that calls it.
  static void force_truncation() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, GU9_TALVO_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const uint32_t one = 1;
    ASSERT_EQ(GU9_SetDWordKeyValue(GU9_TALVO_KEY, "TruncateAbs", &one, 4), 1);
  }
};

// The tolerance is relative above magnitude 1. For an expected 50 and a tolerance of 1e-5 the
// allowed error is 5e-4, while values below 1 get the plain 1e-5.
void expect_near_all(const std::vector<float>& actual, const std::vector<double>& expected, double tolerance) {
  expect_each_value(actual, expected, [tolerance](float got, double want, size_t i) {
    EXPECT_NEAR(got, want, tolerance * std::max(1.0, std::fabs(want))) << "point " << i;
  });
}

// Absorbances and what each unit makes of them, in closed form.
const std::vector<float> kAbsorbances = {0.1f, 0.5f, 1.0f, 2.0f, kNaN};

double transmittance_of(double a) { return std::pow(10.0, -a); }
// For A = 1, R = 0.1, giving 0.81 / 0.2 = 4.05.
double kubelka_munk_of(double a) {
  const double r = transmittance_of(a);
  return (1 - r) * (1 - r) / (2 * r);
}

struct RoundTrip {
  uint16_t target;
  std::function<double(double)> value_of_absorbance;
  int16_t history_bit;  // set by the way there, -1 for none
};

class YUnitRoundTrips : public YUnits, public testing::WithParamInterface<RoundTrip> {};

TEST_P(YUnitRoundTrips, ReachesTheTargetAndComesBack) {
  const RoundTrip& c = GetParam();
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, kAbsorbances);
  ASSERT_EQ(convert(spectrum, c.target), 1u);
  EXPECT_EQ(y_units(spectrum), c.target);
  std::vector<double> expected;
  // The NaN absorbance must stay NaN, so its expected value is NaN and is not passed to the
  // formula.
  for (float a : kAbsorbances) expected.push_back(std::isnan(a) ? NAN : c.value_of_absorbance(a));
  expect_near_all(values(spectrum), expected, 1e-5);
  // Only targets that name a bit check it; the others leave every bit unchecked.
  if (c.history_bit >= 0) {
    EXPECT_TRUE(history_bit(spectrum, c.history_bit));
  }

  // Converting back must give the original absorbances within the same relative tolerance.
  ASSERT_EQ(convert(spectrum, AP1_YUNIT_ABSORBANCE), 1u);
  EXPECT_EQ(y_units(spectrum), AP1_YUNIT_ABSORBANCE);
  std::vector<double> back(kAbsorbances.begin(), kAbsorbances.end());
  expect_near_all(values(spectrum), back, 1e-5);
  destroy(spectrum);
}

// Percent reflectance and photoacoustic are expected to hold the same 100·10^-A as percent
// transmittance, and log 1/R the absorbance itself. Test names are "Code" followed by the target
// number.
INSTANTIATE_TEST_SUITE_P(
    Targets, YUnitRoundTrips,
    testing::Values(
        RoundTrip{AP1_YUNIT_PERCENT_TRANSMITTANCE, [](double a) { return 100 * transmittance_of(a); }, -1},
        RoundTrip{AP1_YUNIT_PERCENT_REFLECTANCE, [](double a) { return 100 * transmittance_of(a); }, -1},
        RoundTrip{AP1_YUNIT_TRANSMITTANCE, transmittance_of, -1},
        RoundTrip{AP1_YUNIT_REFLECTANCE, transmittance_of, -1},
        RoundTrip{AP1_YUNIT_LOG_INVERSE_R, [](double a) { return a; }, -1},
        RoundTrip{AP1_YUNIT_KUBELKA_MUNK, kubelka_munk_of, AP41_HISTORY_TO_KUBELKA_MUNK},
        RoundTrip{AP1_YUNIT_PHOTOACOUSTIC, [](double a) { return 100 * transmittance_of(a); },
                  AP41_HISTORY_TO_PHOTOACOUSTIC}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return "Code" + std::to_string(info.param.target); });

// Each case gives the message, the starting unit and value, the unit code expected after, the
// expected value and the one history bit expected. For example, Kubelka-Munk 0.25 goes to 50 %
// transmittance because R = 0.5 gives 0.25 / 1 = 0.25.
TEST_F(YUnits, EachMessageConvertsThroughPercentTransmittance) {
  struct Case {
    uint16_t message;
    uint32_t from;
    float value;
    uint32_t code;
    double expected;
    int16_t history_bit;
  };
  const Case cases[] = {
      {AP7_MSG_TO_ABSORBANCE, AP1_YUNIT_TRANSMITTANCE, 0.5f, 17, -std::log10(0.5), AP41_HISTORY_TO_ABSORBANCE},
      {AP7_MSG_TO_PERCENT_TRANSMITTANCE, AP1_YUNIT_TRANSMITTANCE, 0.5f, 16, 50.0, -1},
      {AP7_MSG_TO_PERCENT_TRANSMITTANCE, AP1_YUNIT_ABSORBANCE, 2.0f, 16, 1.0, -1},
      {AP7_MSG_TO_PERCENT_TRANSMITTANCE, AP1_YUNIT_KUBELKA_MUNK, 0.25f, 16, 50.0, -1},
      {AP7_MSG_TO_PHOTOACOUSTIC, AP1_YUNIT_PERCENT_TRANSMITTANCE, 42.0f, 26, 42.0, AP41_HISTORY_TO_PHOTOACOUSTIC},
      {AP7_MSG_TO_KUBELKA_MUNK, AP1_YUNIT_PERCENT_REFLECTANCE, 50.0f, 20, 0.25, AP41_HISTORY_TO_KUBELKA_MUNK},
      {AP7_MSG_TO_PERCENT_REFLECTANCE, AP1_YUNIT_REFLECTANCE, 0.25f, 11, 25.0, -1},
      {AP7_MSG_TO_LOG_INVERSE_R, AP1_YUNIT_PERCENT_REFLECTANCE, 10.0f, 12, 1.0, AP41_HISTORY_TO_ABSORBANCE},
      {AP7_MSG_TO_LOG_INVERSE_R, AP1_YUNIT_ABSORBANCE, 0.75f, 12, 0.75, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A second NaN point checks that missing values pass through every conversion.
    AP7_SPECTRUM* spectrum = spectrum_in(c.from, {c.value, kNaN});
    EXPECT_EQ(send(c.message, spectrum), 1u);
    EXPECT_EQ(y_units(spectrum), c.code);
    expect_near_all(values(spectrum), {c.expected, NAN}, 1e-6);
    // All three bits are checked in every case, so a bit set where it is not expected fails as
    // well.
    for (int16_t bit : {AP41_HISTORY_TO_ABSORBANCE, AP41_HISTORY_TO_KUBELKA_MUNK, AP41_HISTORY_TO_PHOTOACOUSTIC})
      EXPECT_EQ(history_bit(spectrum, bit), bit == c.history_bit) << "bit " << bit;
    destroy(spectrum);
  }
}

// 7.0 is left as it is even though it lies above the clamp limits tested below, and no absorbance
// history bit is set.
TEST_F(YUnits, ASpectrumAlreadyInTheUnitIsLeftAsItIs) {
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {7.0f, 0.5f});
  EXPECT_EQ(send(AP7_MSG_TO_ABSORBANCE, spectrum), 1u);
  EXPECT_EQ(convert(spectrum, AP1_YUNIT_ABSORBANCE), 1u);
  EXPECT_EQ(values(spectrum), (std::vector<float>{7.0f, 0.5f}));
  EXPECT_FALSE(history_bit(spectrum, AP41_HISTORY_TO_ABSORBANCE));
  destroy(spectrum);
}

// Single beam lies outside the convertible units. All six messages and the target-code conversion
// return 0 and change nothing.
TEST_F(YUnits, UnitsOutsideTheFamilyAreRefusedUnchanged) {
  const uint16_t messages[] = {AP7_MSG_TO_ABSORBANCE,        AP7_MSG_TO_PERCENT_TRANSMITTANCE, AP7_MSG_TO_PHOTOACOUSTIC,
                               AP7_MSG_TO_KUBELKA_MUNK,      AP7_MSG_TO_PERCENT_REFLECTANCE,   AP7_MSG_TO_LOG_INVERSE_R};
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_SINGLE_BEAM, {3.0f, 4.0f});
  for (uint16_t message : messages) EXPECT_EQ(send(message, spectrum), 0u) << message;
  EXPECT_EQ(convert(spectrum, AP1_YUNIT_TRANSMITTANCE), 0u);
  EXPECT_EQ(y_units(spectrum), AP1_YUNIT_SINGLE_BEAM);
  EXPECT_EQ(values(spectrum), (std::vector<float>{3.0f, 4.0f}));
  destroy(spectrum);
}

// Single beam and interferogram are refused as targets. AP41_YUNITS_OTHER returns 1 but leaves
// unit and values as they were.
TEST_F(YUnits, TargetCodesTheConversionDoesNotReach) {
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {0.5f});
  EXPECT_EQ(convert(spectrum, AP1_YUNIT_SINGLE_BEAM), 0u);
  EXPECT_EQ(convert(spectrum, AP1_YUNIT_INTERFEROGRAM), 0u);
  // Other units: nothing to do.
  EXPECT_EQ(convert(spectrum, AP41_YUNITS_OTHER), 1u);
  EXPECT_EQ(y_units(spectrum), AP1_YUNIT_ABSORBANCE);
  EXPECT_EQ(values(spectrum), (std::vector<float>{0.5f}));
  destroy(spectrum);
}

// A second conversion to the same unit must not apply 10^-A again to the fractions.
TEST_F(YUnits, TransmittanceFractionsFromAbsorbanceOnceOnly) {
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {0.0f, 1.0f, 2.0f});
  ASSERT_EQ(convert(spectrum, AP1_YUNIT_TRANSMITTANCE), 1u);
  EXPECT_EQ(y_units(spectrum), AP1_YUNIT_TRANSMITTANCE);
  expect_near_all(values(spectrum), {1.0, 0.1, 0.01}, 1e-6);
  ASSERT_EQ(convert(spectrum, AP1_YUNIT_TRANSMITTANCE), 1u);
  expect_near_all(values(spectrum), {1.0, 0.1, 0.01}, 1e-6);
  destroy(spectrum);
}

// The clamped forms hold absorbance at 6 (whole gain) or 8 (other gains);
// the untruncated forms keep it.
TEST_F(YUnits, TruncationAndGainPickTheLimits) {
  struct Case {
    float gain;
    uint16_t truncate;
    double percent;
    double back;
  };
  // Absorbance 7 to percent: a clamp at 6 gives 100·10^-6 = 1e-4 and comes back as 6. A gain of
  // 1.5 (limit 8) or no truncation gives 100·10^-7 = 1e-5 and comes back as 7.
  const Case cases[] = {
      {1.0f, 1, 0.0001, 6.0},
      {kNaN, 1, 0.0001, 6.0},  // a missing gain counts as 0, a whole number
      {1.5f, 1, 1e-5, 7.0},
      {1.0f, 0, 1e-5, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain << " truncate " << c.truncate);
    AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {7.0f}, c.gain);
    ASSERT_EQ(ap7d_ConvertYUnitsEx(spectrum, AP1_YUNIT_PERCENT_TRANSMITTANCE, c.truncate), 1u);
    expect_near_all(values(spectrum), {c.percent}, 1e-5);
    ASSERT_EQ(ap7d_ConvertYUnitsEx(spectrum, AP1_YUNIT_ABSORBANCE, c.truncate), 1u);
    expect_near_all(values(spectrum), {c.back}, 1e-5);
    destroy(spectrum);
  }
}

TEST_F(YUnits, TheProductSettingForcesTruncation) {
  // With the setting written, a truncate argument of 0 still clamps 7 to 6, which gives 1e-4.
  force_truncation();
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {7.0f});
  ASSERT_EQ(ap7d_ConvertYUnitsEx(spectrum, AP1_YUNIT_PERCENT_TRANSMITTANCE, 0), 1u);
  expect_near_all(values(spectrum), {0.0001}, 1e-5);
  destroy(spectrum);
}

TEST_F(YUnits, ConversionMarksTheSpectrumChanged) {
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {1.0f});
  // Clears the change state first, so a state of changed afterwards can only come from the
  // conversion.
  AP_WORDPARM saved{0};
  ASSERT_EQ(send(AP_MSG_SET_CHANGE_STATE, spectrum, &saved), 1u);
  ASSERT_EQ(send(AP7_MSG_TO_PERCENT_TRANSMITTANCE, spectrum), 1u);
  EXPECT_EQ(static_cast<int16_t>(send(AP_MSG_GET_CHANGE_STATE, spectrum)), AP2_CHANGED);
  destroy(spectrum);
}

// Each entry point returns 0 on a null spectrum instead of dereferencing it.
TEST_F(YUnits, NullSpectrumGivesZero) {
  EXPECT_EQ(ap7d_ConvertYUnitsEx(nullptr, AP1_YUNIT_ABSORBANCE, 1), 0u);
  EXPECT_EQ(ap7b_ConvertToAbsorbance(nullptr, 1), 0u);
  EXPECT_EQ(ap7d_PrependTitle(nullptr, "x"), 0u);
}

TEST_F(YUnits, PrependTitleCutsTheOldTitleToFit) {
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {1.0f});
  const std::string old_title(250, 'o');
  const std::string prefix(20, 'p');
  // snprintf writes the 250 characters with their terminator into the field.
  std::snprintf(record(spectrum).title, sizeof record(spectrum).title, "%s", old_title.c_str());
  EXPECT_EQ(send(AP7_MSG_PREPEND_TITLE, spectrum, const_cast<char*>(prefix.c_str())), 1u);
  // 20 prefix characters plus 235 kept from the old title make 255.
  EXPECT_EQ(std::string(record(spectrum).title), prefix + old_title.substr(0, 235));
  destroy(spectrum);
}

// Callers that put the unit back afterwards learn whether values changed.
TEST_F(YUnits, ToTransmittanceAnswersWhetherItConverted) {
  AP7_SPECTRUM* spectrum = spectrum_in(AP1_YUNIT_ABSORBANCE, {1.0f, 2.0f});
  // Nonzero means values were converted. Here 1 and 2 absorbance become 10 and 1 percent.
  EXPECT_NE(ap7b_ToTransmittance(spectrum, 0), 0);
  EXPECT_EQ(y_units(spectrum), AP1_YUNIT_PERCENT_TRANSMITTANCE);
  const std::vector<float> y = values(spectrum);
  EXPECT_FLOAT_EQ(y[0], 10.0f);  // 100 · 10^-1
  EXPECT_FLOAT_EQ(y[1], 1.0f);   // 100 · 10^-2
  EXPECT_EQ(ap7b_ToTransmittance(spectrum, 0), 0) << "already percent transmittance";
  // The unit is written straight into the record so that the next call sees a unit outside the
  // family.
  record(spectrum).y_units = AP1_YUNIT_SINGLE_BEAM;
  EXPECT_EQ(ap7b_ToTransmittance(spectrum, 0), 0) << "outside the family";
  EXPECT_EQ(ap7b_ToTransmittance(nullptr, 0), 0);
  destroy(spectrum);
}

}  // namespace
