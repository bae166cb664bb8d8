// Point-wise statistics over lists of spectra (message 259) and the scaled
// difference, against numpy's values (statistics_references.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "processing/processing.h"
#include "processing/statistics_references.h"
#include "spectrum/spectrum_fixture.h"

namespace {

using namespace spectrumtest;
namespace statsref = statistics_reference;

// Copies a whole reference array into a vector, with the length N taken from the array's declared
// bound so no element count has to be passed.
template <size_t N>
std::vector<float> vec(const float (&values)[N]) {
  return std::vector<float>(values, values + N);
}

// Each value within a relative 1e-5 of the reference, missing where it is.
template <size_t N>
void expect_values(const AP7_SPECTRUM* spectrum, const float (&expected)[N], float tolerance = 1e-5f) {
  // The ASSERT on the size stops the test before the loop can index past the end of a result that
  // is too short.
  const std::vector<float> got = values(spectrum);
  ASSERT_EQ(got.size(), N);
  for (size_t i = 0; i < N; ++i) {
    // A NaN in the reference marks a point the result must leave missing; EXPECT_NEAR on a NaN
    // would always fail, so such points are checked with ap1_is_missing instead.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(ap1_is_missing(got[i])) << "point " << i << " is " << got[i];
    } else {
      // The bound is absolute below magnitude 1 and relative above it: with tolerance 1e-5, an
      // expected 250 allows 0.0025 and an expected 0.3 allows 1e-5.
      EXPECT_NEAR(got[i], expected[i], tolerance * std::max(1.0f, std::fabs(expected[i]))) << "point " << i;
    }
  }
}

class ListStatisticsTest : public SpectrumTest {
 protected:
  // carrier_ is the 4-point spectrum that every message 259 is sent to; it is kept in spectra_, so
  // TearDown destroys it.
  void SetUp() override {
    SpectrumTest::SetUp();
    carrier_ = own(make_ramp(4, 0.0f, 3.0f));
  }

  void TearDown() override {
    // Lists are destroyed before the owned spectra. Items built inside list_of calls are never
    // passed to own, so the list is the only holder of those items.
    for (AP40_LLIST* list : lists_) ap40_Destroy_LLIST(list, nullptr, 1);
    for (AP7_SPECTRUM* spectrum : spectra_) destroy(spectrum);
    SpectrumTest::TearDown();
  }

  // A spectrum owned by the test.
  AP7_SPECTRUM* own(AP7_SPECTRUM* spectrum) {
    // A null result is not recorded, so statistics() can hand a refusal straight back to the test
    // without TearDown seeing a null.
    if (spectrum != nullptr) spectra_.push_back(spectrum);
    return spectrum;
  }

  // A list in insertion order owning the spectra.
  AP40_LLIST* list_of(const std::vector<AP7_SPECTRUM*>& members) {
    AP40_LLIST* list = ap40_New_LLIST(nullptr, 0xFFFF);
    // Members are appended in vector order, and the list is recorded so that TearDown disposes of
    // it together with what it holds.
    for (AP7_SPECTRUM* member : members) ap40_Add_LLIST(list, reinterpret_cast<AP_OBJECT*>(member));
    lists_.push_back(list);
    return list;
  }

  // The three reference items have different x ranges; statsref's common_first_x and common_last_x
  // give the range they all share.
  AP40_LLIST* reference_items() {
    return list_of({make_axis(statsref::item0_first_x, statsref::item0_last_x, vec(statsref::item0_values)),
                    make_axis(statsref::item1_first_x, statsref::item1_last_x, vec(statsref::item1_values)),
                    make_axis(statsref::item2_first_x, statsref::item2_last_x, vec(statsref::item2_values))});
  }

  // Message 259, sent to a spectrum of the test's own.
  AP7_SPECTRUM* statistics(void* items, uint16_t derivative, uint16_t statistic, int16_t& status) {
    // The status is preset to 99 so that a handler which returns without writing it is seen as 99
    // and not as the caller's earlier value.
    status = 99;
    // The block carries the item object, the derivative and statistic selectors, and the address
    // the handler writes its status to.
    AP7_LISTSTATISTICSPARM block{static_cast<AP_OBJECT*>(items), derivative, statistic, &status};
    // The result is recorded with own, so each call hands back either null or a spectrum that
    // TearDown will free.
    return own(ap_result_object<AP7_SPECTRUM>(send(AP7_MSG_LIST_STATISTICS, carrier_, &block)));
  }

  // Lists made by list_of; they are destroyed before spectra_.
  std::vector<AP40_LLIST*> lists_;
  // Results and test-made spectra destroyed at TearDown; list members are not recorded here.
  std::vector<AP7_SPECTRUM*> spectra_;
  AP7_SPECTRUM* carrier_ = nullptr;
};

// Mean, standard deviation and range are each checked over the x range that all three items cover,
// and not over any single item's range.
TEST_F(ListStatisticsTest, MeanDeviationAndRangeMatchNumpyOverTheRangeAllItemsShare) {
  AP40_LLIST* items = reference_items();
  int16_t status = 0;
  AP7_SPECTRUM* mean = statistics(items, AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status);
  ASSERT_NE(mean, nullptr);
  EXPECT_EQ(status, AP7_STATISTICS_DONE);
  EXPECT_EQ(packed(record(mean).first_x), statsref::common_first_x);
  EXPECT_EQ(packed(record(mean).last_x), statsref::common_last_x);
  expect_values(mean, statsref::mean);

  // The standard deviation is held to 1e-4, which is looser than the 1e-5 used for the mean.
  AP7_SPECTRUM* deviation = statistics(items, AP7_DERIVATIVE_NONE, AP7_STATISTIC_STD_DEV, status);
  ASSERT_NE(deviation, nullptr);
  EXPECT_EQ(status, AP7_STATISTICS_DONE);
  expect_values(deviation, statsref::std_dev, 1e-4f);

  AP7_SPECTRUM* range = statistics(items, AP7_DERIVATIVE_NONE, AP7_STATISTIC_RANGE, status);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(status, AP7_STATISTICS_DONE);
  // The number of points equals the length of the reference array, which is the count of points in
  // the common range.
  EXPECT_EQ(packed(record(range).points), static_cast<uint32_t>(std::size(statsref::range)));
  expect_values(range, statsref::range);
}

// Every item's values reach every point kept: the order of unequal ranges
// does not matter, the last item's range does not decide.
TEST_F(ListStatisticsTest, UnequalRangesGiveTheSameResultInAnyOrder) {
  // The same three items are given in reverse order; the result must still span the common range
  // with the same values.
  AP40_LLIST* items =
      list_of({make_axis(statsref::item2_first_x, statsref::item2_last_x, vec(statsref::item2_values)),
               make_axis(statsref::item1_first_x, statsref::item1_last_x, vec(statsref::item1_values)),
               make_axis(statsref::item0_first_x, statsref::item0_last_x, vec(statsref::item0_values))});
  int16_t status = 0;
  AP7_SPECTRUM* mean = statistics(items, AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status);
  ASSERT_NE(mean, nullptr);
  EXPECT_EQ(packed(record(mean).first_x), statsref::common_first_x);
  EXPECT_EQ(packed(record(mean).last_x), statsref::common_last_x);
  expect_values(mean, statsref::mean);
}

TEST_F(ListStatisticsTest, OneSpectrumIsItsOwnMeanWithZeroSpread) {
  // The spectrum is sent directly rather than inside a list. The NaN at index 2 must come out as a
  // missing point in each statistic.
  AP7_SPECTRUM* single = own(make_axis(10.0f, 14.0f, {1.0f, 2.0f, AP1_GetNaNSG_MATH(), 4.0f, 5.0f}));
  int16_t status = 0;
  AP7_SPECTRUM* mean = statistics(single, AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status);
  ASSERT_NE(mean, nullptr);
  const float expected_mean[] = {1.0f, 2.0f, NAN, 4.0f, 5.0f};
  expect_values(mean, expected_mean);
  const float zeros[] = {0.0f, 0.0f, NAN, 0.0f, 0.0f};
  // With a single item, the standard deviation and the range are 0 at every point that has a
  // value; the missing point stays missing.
  for (uint16_t statistic : {AP7_STATISTIC_STD_DEV, AP7_STATISTIC_RANGE}) {
    AP7_SPECTRUM* spread = statistics(single, AP7_DERIVATIVE_NONE, statistic, status);
    ASSERT_NE(spread, nullptr) << statistic;
    EXPECT_EQ(status, AP7_STATISTICS_DONE);
    expect_values(spread, zeros);
  }
}

TEST_F(ListStatisticsTest, ResultLeavesTheItemsAndTheirDescriptionsBehind) {
  // first goes only into the list, so the list's teardown disposes of it; its name, comment and
  // p49 give the result something it could inherit.
  AP7_SPECTRUM* first = make_ramp(5, 0.0f, 4.0f);
  ap7b_SetNameAndSubSpectra(first, "first item", nullptr, nullptr);
  ap7d_AddCommentText(first, "note");
  std::strcpy(record(first).p49, "code");
  AP40_LLIST* items = list_of({first, make_ramp(5, 0.0f, 4.0f)});
  int16_t status = 0;
  AP7_SPECTRUM* mean = statistics(items, AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status);
  ASSERT_NE(mean, nullptr);
  // The result carries none of the first item's name, p49 or comment text.
  EXPECT_STREQ(mean->name, "");
  EXPECT_STREQ(record(mean).p49, "");
  const char* comment = ap7d_GetCommentText(mean);
  EXPECT_TRUE(comment == nullptr || comment[0] == '\0');
  // The items themselves keep their name and their values 1..5 after the call.
  EXPECT_STREQ(first->name, "first item");
  EXPECT_EQ(values(first), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
}

TEST_F(ListStatisticsTest, DerivativesAreTakenBeforeTheStatistic) {
  // y = x^2 and y = 3 x^2: first differences 2x+1 and 3(2x+1) on 0..4.
  AP40_LLIST* items = list_of({make_axis(0.0f, 4.0f, {0, 1, 4, 9, 16}), make_axis(0.0f, 4.0f, {0, 3, 12, 27, 48})});
  int16_t status = 0;
  AP7_SPECTRUM* mean = statistics(items, AP7_DERIVATIVE_FIRST, AP7_STATISTIC_MEAN, status);
  ASSERT_NE(mean, nullptr);
  // Item 0's derivative is computed directly so the mean can be compared with twice its values.
  AP7_SPECTRUM* derivative = own(ap7a_Derivative(
      reinterpret_cast<AP7_SPECTRUM*>(list_member(items, 0)), AP_NOT_GIVEN, AP_NOT_GIVEN));
  ASSERT_NE(derivative, nullptr);
  const std::vector<float> first = values(derivative);
  const std::vector<float> got = values(mean);
  ASSERT_EQ(got.size(), first.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], 2.0f * first[i]) << i;
}

TEST_F(ListStatisticsTest, ItemsThatDoNotMatchAreRefusedWithTheirStatus) {
  struct Case {
    const char* what;
    uint32_t x_units;
    uint32_t y_units;
    float last_x;
    float first_x;
    int16_t status;
  };
  // Each second spectrum is a 5-point ramp. With last_x 4.08, the spacing is 1.02 against 1.0,
  // which is 2 % wider; 20..24 never meets 0..4. The first item's x unit is set to 1 so that only
  // the listed field differs.
  const Case cases[] = {
      {"X unit differs", 3, AP7_DEFAULT_YUNITS, 4.0f, 0.0f, AP7_STATISTICS_UNITS_DIFFER},
      {"Y unit differs", 1, 17, 4.0f, 0.0f, AP7_STATISTICS_UNITS_DIFFER},
      {"spacing 2 % wider", 1, AP7_DEFAULT_YUNITS, 4.08f, 0.0f, AP7_STATISTICS_SPACINGS_DIFFER},
      {"no common point", 1, AP7_DEFAULT_YUNITS, 24.0f, 20.0f, AP7_STATISTICS_NO_COMMON_POINTS},
  };
  for (const Case& c : cases) {
    AP7_SPECTRUM* first = make_ramp(5, 0.0f, 4.0f);
    record(first).x_units = 1;
    AP7_SPECTRUM* second = make_ramp(5, c.first_x, c.last_x);
    record(second).x_units = c.x_units;
    record(second).y_units = c.y_units;
    // The live count is taken before the send; it is unchanged afterwards, so a refusal leaves no
    // spectrum allocated.
    const uint16_t live = spectrum_class().live;
    int16_t status = 0;
    EXPECT_EQ(statistics(list_of({first, second}), AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status), nullptr)
        << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(spectrum_class().live, live) << c.what;
  }
}

// Last x 4.02 over 4 steps gives a spacing of 1.005, half a percent wider, which must still be
// accepted.
TEST_F(ListStatisticsTest, SpacingsWithinOnePercentAreAccepted) {
  AP40_LLIST* items = list_of({make_ramp(5, 0.0f, 4.0f), make_ramp(5, 0.0f, 4.02f)});
  int16_t status = 0;
  EXPECT_NE(statistics(items, AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status), nullptr);
  EXPECT_EQ(status, AP7_STATISTICS_DONE);
}

TEST_F(ListStatisticsTest, EmptyListsAndOtherObjectsFail) {
  int16_t status = 0;
  // An empty list, a text object and a list holding a text each fail with AP7_STATISTICS_FAILED.
  EXPECT_EQ(statistics(list_of({}), AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status), nullptr);
  EXPECT_EQ(status, AP7_STATISTICS_FAILED);
  // The text is neither owned nor listed, so the test destroys it itself.
  AP48_TEXT* text = new_text("not a spectrum");
  EXPECT_EQ(statistics(text, AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status), nullptr);
  EXPECT_EQ(status, AP7_STATISTICS_FAILED);
  destroy(text);
  AP40_LLIST* mixed = list_of({make_ramp(5, 0.0f, 4.0f)});
  // This text stays in mixed, so it is left for TearDown to dispose of with the list.
  ap40_Add_LLIST(mixed, reinterpret_cast<AP_OBJECT*>(new_text("in a list")));
  EXPECT_EQ(statistics(mixed, AP7_DERIVATIVE_NONE, AP7_STATISTIC_MEAN, status), nullptr);
  EXPECT_EQ(status, AP7_STATISTICS_FAILED);
}

// ---------------------------------------------------------------------------
// Scaled difference

class ScaledDifferenceTest : public ListStatisticsTest {
 protected:
  // Two A spectra on one axis; the difference works on their mean, and the result spans A's range.
  AP40_LLIST* a_list() {
    return list_of({make_axis(statsref::a_first_x, statsref::a_last_x, vec(statsref::a0_values)),
                    make_axis(statsref::a_first_x, statsref::a_last_x, vec(statsref::a1_values))});
  }
  AP7_SPECTRUM* b() { return own(make_axis(statsref::b_first_x, statsref::b_last_x, vec(statsref::b_values))); }
};

TEST_F(ScaledDifferenceTest, GivenFactorRegionFitAndWholeFitMatchNumpy) {
  AP40_LLIST* a = a_list();
  AP7_SPECTRUM* spectrum_b = b();
  auto* b_object = reinterpret_cast<AP_OBJECT*>(spectrum_b);
  const uint16_t live = spectrum_class().live;
  AP7_SPECTRUM* given = own(ap7e_CompareListStatistics(reinterpret_cast<AP_OBJECT*>(a), b_object, AP7_SCALE_GIVEN,
                                                         statsref::given_k, nullptr, AP_NOT_GIVEN, AP_NOT_GIVEN));
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(packed(record(given).first_x), statsref::a_first_x);
  EXPECT_EQ(packed(record(given).last_x), statsref::a_last_x);
  expect_values(given, statsref::given_difference);

  // In a fit mode the factor argument of 0 is not used; k is fitted between region_x1 and
  // region_x2.
  AP7_SPECTRUM* region = own(ap7e_CompareListStatistics(reinterpret_cast<AP_OBJECT*>(a), b_object,
                                                          AP7_SCALE_FIT_REGION, 0.0f, nullptr, statsref::region_x1,
                                                          statsref::region_x2));
  ASSERT_NE(region, nullptr);
  expect_values(region, statsref::region_difference, 1e-4f);

  // Mode 2 without a region, and mode 1 without a weight, fit over the
  // whole common range.
  for (uint32_t mode : {AP7_SCALE_FIT_REGION, AP7_SCALE_FIT_WEIGHT_RANGE, 7u}) {
    // With x1 not given, mode 2 has no region. Mode 1 has no weight, and mode 7 is expected to
    // behave the same, all fitting over the whole common range.
    AP7_SPECTRUM* whole = own(ap7e_CompareListStatistics(reinterpret_cast<AP_OBJECT*>(a), b_object, mode, 0.0f,
                                                           nullptr, AP_NOT_GIVEN, 3.0f));
    ASSERT_NE(whole, nullptr) << mode;
    expect_values(whole, statsref::whole_difference, 1e-4f);
  }
  // The means made of the list are gone again; B is unchanged.
  EXPECT_EQ(spectrum_class().live, live + 5);
  EXPECT_EQ(values(spectrum_b), vec(statsref::b_values));
}

TEST_F(ScaledDifferenceTest, WeightSpectrumSetsTheRegionAndMasksItsMissingSteps) {
  AP40_LLIST* a = a_list();
  // A weight of seven 1.0 values over 406..412 is expected to give the same result as the explicit
  // region fit.
  AP7_SPECTRUM* weight = own(make_axis(406.0f, 412.0f, std::vector<float>(7, 1.0f)));
  AP7_SPECTRUM* fitted = own(ap7e_CompareListStatistics(reinterpret_cast<AP_OBJECT*>(a),
                                                          reinterpret_cast<AP_OBJECT*>(b()),
                                                          AP7_SCALE_FIT_WEIGHT_RANGE, 0.0f, weight, 0.0f, 0.0f));
  ASSERT_NE(fitted, nullptr);
  expect_values(fitted, statsref::region_difference, 1e-4f);

  // A weight missing everywhere leaves no step: k = 0 and R = A.
  AP7_SPECTRUM* blank = own(make_axis(406.0f, 412.0f, std::vector<float>(7, AP1_GetNaNSG_MATH())));
  AP7_SPECTRUM* unscaled = own(ap7e_CompareListStatistics(reinterpret_cast<AP_OBJECT*>(a),
                                                            reinterpret_cast<AP_OBJECT*>(b()),
                                                            AP7_SCALE_FIT_WEIGHT_RANGE, 5.0f, blank, 0.0f, 0.0f));
  ASSERT_NE(unscaled, nullptr);
  const std::vector<float> got = values(unscaled);
  for (size_t i = 4; i < got.size(); ++i) {
    // A NaN in either A value makes the mean NaN, and the result must then be missing at that
    // point.
    const float mean = (statsref::a0_values[i] + statsref::a1_values[i]) / 2.0f;
    if (std::isnan(mean)) {
      EXPECT_TRUE(ap1_is_missing(got[i])) << i;
    } else {
      EXPECT_FLOAT_EQ(got[i], mean) << i;
    }
  }
}

// B is flat at 7, so all its first differences are 0 and the fitted k is 0; the given 9 is not
// used in fit mode, and the result equals A.
TEST_F(ScaledDifferenceTest, ZeroFirstDifferencesInBGiveAZeroFactor) {
  AP7_SPECTRUM* a = own(make_ramp(6, 0.0f, 5.0f));
  AP7_SPECTRUM* flat = own(make_axis(0.0f, 5.0f, std::vector<float>(6, 7.0f)));
  AP7_SPECTRUM* result = own(ap7e_CompareListStatistics(reinterpret_cast<AP_OBJECT*>(a),
                                                          reinterpret_cast<AP_OBJECT*>(flat), AP7_SCALE_FIT_REGION,
                                                          9.0f, nullptr, AP_NOT_GIVEN, AP_NOT_GIVEN));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(values(result), values(a));
}

// Refused here are a B with half A's spacing (11 points over 0..5), a B over 10..15 that never
// meets 0..5, a null B, a text passed as the weight, and a region 20..30 outside the common range.
TEST_F(ScaledDifferenceTest, MismatchedInputsAreRefused) {
  AP7_SPECTRUM* a = own(make_ramp(6, 0.0f, 5.0f));
  auto* a_object = reinterpret_cast<AP_OBJECT*>(a);
  AP7_SPECTRUM* finer = own(make_ramp(11, 0.0f, 5.0f));
  AP7_SPECTRUM* apart = own(make_ramp(6, 10.0f, 15.0f));
  AP48_TEXT* text = new_text("weight");
  const uint16_t live = spectrum_class().live;
  EXPECT_EQ(ap7e_CompareListStatistics(a_object, reinterpret_cast<AP_OBJECT*>(finer), AP7_SCALE_GIVEN, 1.0f, nullptr,
                                       AP_NOT_GIVEN, AP_NOT_GIVEN),
            nullptr);
  EXPECT_EQ(ap7e_CompareListStatistics(a_object, reinterpret_cast<AP_OBJECT*>(apart), AP7_SCALE_GIVEN, 1.0f, nullptr,
                                       AP_NOT_GIVEN, AP_NOT_GIVEN),
            nullptr);
  EXPECT_EQ(ap7e_CompareListStatistics(a_object, nullptr, AP7_SCALE_GIVEN, 1.0f, nullptr, AP_NOT_GIVEN, AP_NOT_GIVEN),
            nullptr);
  EXPECT_EQ(ap7e_CompareListStatistics(a_object, a_object, AP7_SCALE_FIT_WEIGHT_RANGE, 1.0f,
                                       reinterpret_cast<AP7_SPECTRUM*>(text), AP_NOT_GIVEN, AP_NOT_GIVEN),
            nullptr);
  // A region outside the common range.
  EXPECT_EQ(ap7e_CompareListStatistics(a_object, a_object, AP7_SCALE_FIT_REGION, 1.0f, nullptr, 20.0f, 30.0f),
            nullptr);
  // None of the refusals leaves a spectrum allocated.
  EXPECT_EQ(spectrum_class().live, live);
  destroy(text);
}

}  // namespace
