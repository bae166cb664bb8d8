/*
 * Tests for centring and scaling through the short and full forms of the centring messages,
 * checked against tabulated reference values in both orientations, including observation filters,
 * a companion array and exclusion through a reference. Further tests cover trimming missing ends
 * off a row, trapezoid areas above a level and above a two-point baseline, subtraction of that
 * baseline, and the linear regression message. Helpers build arrays from the reference tables,
 * transposing them when asked, and compare results within a relative tolerance. Refused calls must
 * return null or zero, leave their inputs unchanged and send no change notices.
 */
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chemometrics/centring_reference_values.h"
#include "chemometrics/chemometrics_fixture.h"

namespace {

using namespace chemtest;
using arraytest::NoticeCounter;
using arraytest::watch;
namespace ref = centring_reference;

// Every value within a relative tolerance of the reference, missing where
// the reference is.
void expect_matches(const std::vector<float>& got, const double* expected, size_t count, double tolerance = 2e-6) {
  ASSERT_EQ(got.size(), count);
  for (size_t i = 0; i < count; ++i) {
    // A missing reference value requires a missing result, because NaN never compares equal to
    // anything.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "element " << i << " is " << got[i];
    } else {
      // The tolerance is relative but never below absolute: an expected 1000 allows 2e-3, while an
      // expected 0.5 still allows only 2e-6.
      EXPECT_NEAR(got[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i]))) << "element " << i;
    }
  }
}

// Element (r, c) of a row-major rows×columns matrix moves to (c, r) of the columns×rows result,
// that is to index c * rows + r.
std::vector<double> transposed(const double* values, uint32_t rows, uint32_t columns) {
  std::vector<double> t(rows * columns);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) t[c * rows + r] = values[r * columns + c];
  return t;
}

// The reference matrix as an array, as it is or transposed.
AP4_ARRAY* array_from(const double* values, uint32_t rows, uint32_t columns, bool transpose) {
  if (!transpose) return array_of(rows, columns, values);
  return array_of(columns, rows, transposed(values, rows, columns).data());
}

// Rows and columns, read by value from the packed record.
std::pair<uint32_t, uint32_t> extent(const AP4_ARRAY* array) {
  // Returning a pair lets one EXPECT_EQ check both dimensions.
  const uint32_t rows = array->rows;
  const uint32_t columns = array->columns;
  return {rows, columns};
}

class Centring : public ChemometricsTest {
 protected:
  // The unread bytes are filled rather than left zero, so a message that read them would behave
  // differently. The result object comes back as an array, or null when the call is refused.
  static AP4_ARRAY* short_form(uint16_t message, AP4_ARRAY* array, uint16_t mode) {
    AP4_CENTERSHORTPARM parameter{};
    // Bytes 0 to 15 are not read.
    std::memset(parameter.unread, 0xA5, sizeof parameter.unread);
    parameter.mode = mode;
    return ap_result_object<AP4_ARRAY>(send(message, array, &parameter));
  }
  static AP4_ARRAY* full_form(uint16_t message, AP4_ARRAY* array, AP4_CENTERPARM parameter) {
    return ap_result_object<AP4_ARRAY>(send(message, array, &parameter));
  }
  // The full form with only the orientation, the kind of scaling and the default exclusion set;
  // counts, labels, companion and reference stay zero or null.
  static AP4_CENTERPARM plain(uint16_t mode, uint16_t kind = AP4D_SCALE_DEVIATION) {
    AP4_CENTERPARM parameter{};
    parameter.mode = mode;
    parameter.kind = kind;
    parameter.exclusion = AP4D_DEFAULT_EXCLUSION;
    return parameter;
  }
};

TEST_F(Centring, WorkedExamplesOfCentringAndScaling) {
  AP4_ARRAY* a = array_of(2, 2, {1, 2, 3, 6});
  // Columns {1, 3} and {2, 6} have means 2 and 4, so a becomes -1, -2, 1, 2 in place, and the
  // means come back as a 1×2 array.
  AP4_ARRAY* means = short_form(AP4_MSG_CENTER, a, AP4D_PER_COLUMN);
  ASSERT_NE(means, nullptr);
  EXPECT_EQ(extent(means), (std::pair<uint32_t, uint32_t>{1, 2}));
  EXPECT_EQ(values(means), (std::vector<float>{2, 4}));
  EXPECT_EQ(values(a), (std::vector<float>{-1, -2, 1, 2}));

  AP4_ARRAY* s = array_of(2, 2, {1, 2, 3, 6});
  // Divisors use n - 1: column {1, 3} gives √(2/1) = √2 and column {2, 6} gives √(8/1) = 2√2. The
  // values are only divided, not centred: 2 / 2√2 = 1/√2.
  AP4_ARRAY* divisors = short_form(AP4_MSG_SCALE, s, AP4D_PER_COLUMN);
  ASSERT_NE(divisors, nullptr);
  const double r2 = std::sqrt(2.0);
  expect_matches(values(divisors), std::vector<double>{r2, 2 * r2}.data(), 2);
  expect_matches(values(s), std::vector<double>{1 / r2, 1 / r2, 3 / r2, 3 / r2}.data(), 4);

  // Per row the result is one column.
  AP4_ARRAY* row_means = short_form(AP4_MSG_CENTER, s, AP4D_PER_ROW);
  ASSERT_NE(row_means, nullptr);
  EXPECT_EQ(extent(row_means), (std::pair<uint32_t, uint32_t>{2, 1}));
  for (AP4_ARRAY* x : {a, means, s, divisors, row_means}) destroy(x);
}

TEST_F(Centring, ScalingKeepsColumnsWithoutSpread) {
  // One valid value: divisor 1; a constant column: divisor 0 becomes 1 and
  // the column stays as it is; the root kind takes √s.
  AP4_ARRAY* a = array_of(3, 3, {kMissing, 7, 1, 5, 7, 2, kMissing, 7, 6});
  AP4_ARRAY* divisors = full_form(AP4_MSG_SCALE_FILTERED, a, plain(AP4D_PER_COLUMN, AP4D_SCALE_ROOT_DEVIATION));
  ASSERT_NE(divisors, nullptr);
  // The third column {1, 2, 6} has mean 3 and squared deviations 4 + 1 + 9 = 14; 14 / 2 = 7, so
  // the deviation is √7 ≈ 2.646 and the root kind divides by √√7 ≈ 1.627.
  const double deviation = std::sqrt(((1 - 3.0) * (1 - 3.0) + (2 - 3.0) * (2 - 3.0) + (6 - 3.0) * (6 - 3.0)) / 2);
  const double root = std::sqrt(deviation);
  expect_matches(values(divisors), std::vector<double>{1, 1, root}.data(), 3);
  expect_matches(values(a), std::vector<double>{NAN, 7, 1 / root, 5, 7, 2 / root, NAN, 7, 6 / root}.data(), 9);
  destroy(a);
  destroy(divisors);
}

// The same numbers with the observations as rows (per column) or as
// columns of the transposed matrix (per row).
struct Orientation {
  // The orientation passed to the message.
  uint16_t mode;
  // Whether the reference matrix is stored transposed; per-row work on the transpose must match
  // per-column work on the original.
  bool transpose;
};
class CentringOrientation : public Centring, public ::testing::WithParamInterface<Orientation> {};

TEST_P(CentringOrientation, CentresAndScalesLikeNumpy) {
  const Orientation o = GetParam();
  // The 6×4 reference results are transposed to 4×6 when needed. The four means or divisors need
  // no transposing, since a 1×4 and a 4×1 array hold them in the same order.
  const auto expected = [&](const double* values) { return o.transpose ? transposed(values, 6, 4) : std::vector<double>(values, values + 24); };
  AP4_ARRAY* a = array_from(ref::a, ref::a_rows, ref::a_columns, o.transpose);
  AP4_ARRAY* means = short_form(AP4_MSG_CENTER, a, o.mode);
  ASSERT_NE(means, nullptr);
  expect_matches(values(means), ref::column_means, 4);
  expect_matches(values(a), expected(ref::column_centred).data(), 24);

  AP4_ARRAY* s = array_from(ref::a, ref::a_rows, ref::a_columns, o.transpose);
  AP4_ARRAY* divisors = short_form(AP4_MSG_SCALE, s, o.mode);
  ASSERT_NE(divisors, nullptr);
  expect_matches(values(divisors), ref::column_deviations, 4);
  expect_matches(values(s), expected(ref::column_scaled).data(), 24);

  AP4_ARRAY* r = array_from(ref::a, ref::a_rows, ref::a_columns, o.transpose);
  AP4_ARRAY* roots = full_form(AP4_MSG_SCALE_FILTERED, r, plain(o.mode, AP4D_SCALE_ROOT_DEVIATION));
  ASSERT_NE(roots, nullptr);
  expect_matches(values(roots), ref::column_root_deviations, 4);
  expect_matches(values(r), expected(ref::column_root_scaled).data(), 24);
  for (AP4_ARRAY* x : {a, means, s, divisors, r, roots}) destroy(x);
}

// The reference arrays a_reference and b_reference mark observations for exclusion. The companion
// b gets its own counts, labels and reference, and is changed in place and checked alongside a.
TEST_P(CentringOrientation, FiltersObservationsAndTreatsTheCompanionAlike) {
  const Orientation o = GetParam();
  const auto expected = [&](const double* values, uint32_t rows) {
    return o.transpose ? transposed(values, rows, 4) : std::vector<double>(values, values + rows * 4);
  };
  for (const uint16_t message : {AP4_MSG_CENTER_FILTERED, AP4_MSG_SCALE_FILTERED}) {
    SCOPED_TRACE(message);
    AP4_ARRAY* a = array_from(ref::a, ref::a_rows, ref::a_columns, o.transpose);
    AP4_ARRAY* b = array_from(ref::b, ref::b_rows, ref::b_columns, o.transpose);
    AP4_ARRAY* r = array_from(ref::a_reference, ref::a_reference_rows, ref::a_reference_columns, o.transpose);
    AP4_ARRAY* r2 = array_from(ref::b_reference, ref::b_reference_rows, ref::b_reference_columns, o.transpose);
    AP4_CENTERPARM parameter = plain(o.mode);
    parameter.counts = block_of(ref::a_counts, 6);
    parameter.labels = block_of(ref::a_labels, 6);
    parameter.label = ref::selected_label;
    parameter.companion = b;
    parameter.companion_counts = block_of(ref::b_counts, 2);
    parameter.companion_labels = block_of(ref::b_labels, 2);
    parameter.exclude = 1;
    parameter.reference_index = 1;
    parameter.reference = r;
    parameter.companion_reference = r2;
    AP4_ARRAY* result = full_form(message, a, parameter);
    ASSERT_NE(result, nullptr);
    const bool centring = message == AP4_MSG_CENTER_FILTERED;
    expect_matches(values(result), centring ? ref::filtered_means : ref::filtered_deviations, 4);
    expect_matches(values(a), expected(centring ? ref::filtered_a_centred : ref::filtered_a_scaled, 6).data(), 24);
    expect_matches(values(b), expected(centring ? ref::filtered_b_centred : ref::filtered_b_scaled, 2).data(), 8);
    // Each block made by block_of is freed once the message has run.
    for (GU3_HANDLE h : {parameter.counts, parameter.labels, parameter.companion_counts, parameter.companion_labels})
      GU3_Free_MM(h);
    for (AP4_ARRAY* x : {a, b, r, r2, result}) destroy(x);
  }
}

INSTANTIATE_TEST_SUITE_P(Both, CentringOrientation,
                         ::testing::Values(Orientation{AP4D_PER_COLUMN, false}, Orientation{AP4D_PER_ROW, true}),
                         [](const ::testing::TestParamInfo<Orientation>& info) {
                           // Names each instantiation after its orientation, so a failure shows
                           // which one broke.
                           return info.param.mode == AP4D_PER_COLUMN ? "PerColumn" : "PerRowOfTheTranspose";
                         });

TEST_F(Centring, TheExclusionValueIsLeftAloneOnlyWhileTheFlagIsSet) {
  // The reference marks observation 3: while the flag is set it stays out
  // of the mean but is centred all the same; the value -1000 is neither
  // taken nor changed.
  AP4_ARRAY* reference = array_of(4, 2, {9, 0, 9, 0, 9, 0, 9, -1000});
  for (const uint16_t exclude : {0, 1}) {
    AP4_ARRAY* a = array_of(4, 1, {2, -1000, 4, 6});
    AP4_CENTERPARM parameter = plain(AP4D_PER_COLUMN);
    parameter.exclude = exclude;
    parameter.reference = reference;
    parameter.reference_index = 1;
    AP4_ARRAY* means = full_form(AP4_MSG_CENTER_FILTERED, a, parameter);
    ASSERT_NE(means, nullptr);
    if (exclude) {
      // With the flag set, only 2 and 4 are taken, giving a mean of 3; 6 becomes 3 and -1000 is
      // left as it was.
      EXPECT_EQ(values(means), (std::vector<float>{3}));
      EXPECT_EQ(values(a), (std::vector<float>{-1, -1000, 1, 3}));
    } else {
      // With the flag clear, all four values are taken: (2 - 1000 + 4 + 6) / 4 = -247, and each
      // value has -247 subtracted.
      EXPECT_EQ(values(means), (std::vector<float>{-247}));
      EXPECT_EQ(values(a), (std::vector<float>{249, -753, 251, 253}));
    }
    destroy(a);
    destroy(means);
  }
  destroy(reference);
}

TEST_F(Centring, AColumnWithNothingToTakeHasMeanZero) {
  // Every observation filtered out: the mean is 0 and still subtracted
  // from the values, which the filters do not protect.
  AP4_ARRAY* a = array_of(2, 2, {1, kMissing, 3, kMissing});
  // Counts of 0 for both observations filter every one of them out.
  const int32_t counts[] = {0, 0};
  AP4_CENTERPARM parameter = plain(AP4D_PER_COLUMN);
  parameter.counts = block_of(counts, 2);
  AP4_ARRAY* means = full_form(AP4_MSG_CENTER_FILTERED, a, parameter);
  ASSERT_NE(means, nullptr);
  EXPECT_EQ(values(means), (std::vector<float>{0, 0}));
  // Subtracting a mean of 0 leaves 1 and 3 as they were, and the missing values stay missing.
  expect_matches(values(a), std::vector<double>{1, NAN, 3, NAN}.data(), 4);
  GU3_Free_MM(parameter.counts);
  destroy(a);
  destroy(means);
}

TEST_F(Centring, RefusesBadInputBeforeChangingAnything) {
  AP4_ARRAY* a = array_of(3, 2, {1, 2, 3, 4, 5, 6});
  const std::vector<float> before = values(a);
  AP4_ARRAY* narrow = array_of(2, 3, {1, 2, 3, 4, 5, 6});
  AP4_ARRAY* one_row = array_of(1, 2, {0, 0});
  AP4_ARRAY* reference = array_of(3, 1, {0, 0, 0});
  const int32_t two_counts[] = {1, 1};
  const uint16_t one_label[] = {0};
  const GU3_HANDLE short_counts = block_of(two_counts, 2);
  const GU3_HANDLE short_labels = block_of(one_label, 1);
  struct Case {
    const char* what;
    AP4_CENTERPARM parameter;
  };
  std::vector<Case> cases;
  // Modes 0 and 3 lie outside the orientations the messages take.
  for (uint16_t mode : {0, 3}) cases.push_back({"orientation", plain(mode)});
  AP4_CENTERPARM p = plain(AP4D_PER_COLUMN);
  p.companion = narrow;
  cases.push_back({"companion of other columns", p});
  p.companion = a;
  cases.push_back({"the array as its own companion", p});
  // A pointer into another array's record rather than to its start must not be taken for an array.
  p.companion = reinterpret_cast<AP4_ARRAY*>(&reference->rows);
  cases.push_back({"companion that is no array", p});
  p = plain(AP4D_PER_COLUMN);
  p.counts = short_counts;
  cases.push_back({"counts of fewer observations", p});
  p = plain(AP4D_PER_COLUMN);
  p.labels = short_labels;
  cases.push_back({"labels of fewer observations", p});
  p = plain(AP4D_PER_COLUMN);
  p.exclude = 1;
  p.companion = one_row;
  // The reference is 3×1, so reference_index 1 names a column it does not have.
  p.companion_reference = reference;
  p.reference_index = 1;
  cases.push_back({"reference index beyond the reference", p});
  p = plain(AP4D_PER_COLUMN);
  p.exclude = 1;
  p.reference = narrow;
  cases.push_back({"reference of fewer observations", p});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(full_form(AP4_MSG_CENTER_FILTERED, a, c.parameter), nullptr);
    EXPECT_EQ(full_form(AP4_MSG_SCALE_FILTERED, a, c.parameter), nullptr);
    // After every refusal a must hold exactly its original values.
    EXPECT_EQ(values(a), before);
  }
  EXPECT_EQ(short_form(AP4_MSG_CENTER, a, 0), nullptr);
  EXPECT_EQ(values(a), before);
  // A refusal also leaves the companion untouched.
  EXPECT_EQ(values(one_row), (std::vector<float>{0, 0}));
  GU3_Free_MM(short_counts);
  GU3_Free_MM(short_labels);
  for (AP4_ARRAY* x : {a, narrow, one_row, reference}) destroy(x);
}

TEST_F(Centring, ChangesAreAnnouncedToDependents) {
  AP4_ARRAY* a = array_of(2, 2, {1, 2, 3, 6});
  NoticeCounter counter;
  watch(a, counter);
  AP4_ARRAY* means = short_form(AP4_MSG_CENTER, a, AP4D_PER_COLUMN);
  ASSERT_NE(means, nullptr);
  // Centring changes a in place, so the watcher must see at least one notice.
  EXPECT_GT(counter.changes, 0);
  const int after_centring = counter.changes;
  // A refused call changes nothing and says nothing.
  EXPECT_EQ(short_form(AP4_MSG_SCALE, a, 0), nullptr);
  EXPECT_EQ(counter.changes, after_centring);
  destroy(a);
  destroy(means);
}

// ---------------------------------------------------------------------------
// Trim and areas

TEST_F(Centring, TrimsMissingEndsOffARow) {
  AP4_ARRAY* a = array_of(2, 5, {kMissing, kMissing, 3, 4, kMissing, 1, 2, 3, 4, 5});
  AP4_CELL start{0, 0};
  AP4_CELL end{0, 4};
  float first = 0;
  float last = 0;
  // The return is the number of cells left after trimming: columns 2 and 3 of row 0. The cells are
  // moved onto them, and first and last receive their values, 3 and 4.
  EXPECT_EQ(ap4d_TrimNaNEnds(a, &start, &end, &first, &last), 2);
  EXPECT_EQ(start.column, 2);
  EXPECT_EQ(end.column, 3);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4);

  // Row 1 from its second column: nothing to trim.
  start = {1, 1};
  end = {1, 4};
  // Columns 1 to 4 of row 1 are all present, so 4 cells remain and the row is kept.
  EXPECT_EQ(ap4d_TrimNaNEnds(a, &start, &end, &first, &last), 4);
  EXPECT_EQ(start.row, 1);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 5);

  // All missing: 0, both values missing and the cells as they were; so too
  // for a range of two rows.
  for (const AP4_RANGE range : {AP4_RANGE{{0, 0}, {0, 1}}, AP4_RANGE{{0, 0}, {1, 4}}, AP4_RANGE{{0, 3}, {0, 9}}}) {
    start = range.start;
    end = range.end;
    EXPECT_EQ(ap4d_TrimNaNEnds(a, &start, &end, &first, &last), 0);
    EXPECT_TRUE(std::isnan(first));
    EXPECT_TRUE(std::isnan(last));
    EXPECT_EQ(start.column, range.start.column);
    EXPECT_EQ(end.column, range.end.column);
  }
  destroy(a);

  // The whole extent of a one-row array resolves to its cells.
  AP4_ARRAY* row = array_of(1, 4, {kMissing, 8, 9, kMissing});
  start = {AP4_WHOLE, AP4_WHOLE};
  end = {AP4_WHOLE, AP4_WHOLE};
  EXPECT_EQ(ap4d_TrimNaNEnds(row, &start, &end, &first, &last), 2);
  EXPECT_EQ(start.row, 0);
  EXPECT_EQ(start.column, 1);
  EXPECT_EQ(end.column, 2);
  destroy(row);
}

// One row with a range, a baseline range and a level, together with the areas expected above the
// level and above the baseline line, for the up direction.
struct AreaCase {
  const char* what;
  std::vector<float> row;
  AP4_RANGE range;
  AP4_RANGE baseline;
  float level;
  double above_level;
  double above_baseline;
};

TEST_F(Centring, TrapezoidAreasOfWorkedRanges) {
  const AP4_RANGE whole = AP4_WHOLE_RANGE;
  // In the band case, trapezoid weights of ½, 1, 1, ½ over 0, 1, 1, 0 give 2, and the baseline
  // through the end points is 0, so both areas are 2. With missing ends trimmed, 2 and 4 above
  // level 1 give (1 + 3) / 2 = 2, and the baseline through the same two points leaves 0.
  const std::vector<AreaCase> cases = {
      {"flat-topped band", {0, 1, 1, 0}, whole, whole, 0, 2, 2},
      {"missing ends trimmed", {kMissing, 2, 4, kMissing}, whole, whole, 1, 2, 0},
      // Baseline through (0, 0) and (4, 4): L(x) = x; one valid value at 2.
      {"one valid value", {0, kMissing, 5, kMissing, 4}, AP4_RANGE{{0, 1}, {0, 3}}, whole, 1.5, 3.5, 3},
      // Baseline from column 3 alone: L = 2 everywhere.
      {"one-point baseline", {1, 3, 5, 2}, AP4_RANGE{{0, 0}, {0, 2}}, AP4_RANGE{{0, 3}, {0, 3}}, 0, 0.5 + 3 + 2.5,
       0.5 + 3 + 2.5 - 4},
      // An interior missing value weighs nothing; the ends keep 1/2.
      {"interior gap", {2, kMissing, 2}, whole, AP4_RANGE{{0, 0}, {0, 0}}, 0, 2, 0},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.what);
    AP4_ARRAY* a = array_of(1, static_cast<uint32_t>(c.row.size()), c.row.data());
    for (const uint16_t direction : {AP1_PEAKS_UP, AP1_PEAKS_DOWN}) {
      // The down direction must give the same areas with their signs flipped.
      const double sign = direction == AP1_PEAKS_DOWN ? -1 : 1;
      float level_area = -7;
      float line_area = -7;
      EXPECT_EQ(ap4d_RangeArea(a, c.range.start, c.range.end, c.baseline.start, c.baseline.end, direction, c.level,
                               &level_area, &line_area),
                1);
      EXPECT_NEAR(level_area, sign * c.above_level, 1e-6);
      EXPECT_NEAR(line_area, sign * c.above_baseline, 1e-6);
    }
    destroy(a);
  }
}

TEST_F(Centring, AreasMatchNumpy) {
  AP4_ARRAY* a = array_of(ref::area_data_rows, ref::area_data_columns, ref::area_data);
  float level_area = 0;
  float line_area = 0;
  // Row 1, columns 0 to 8, with the baseline drawn between columns 2 and 7.
  ASSERT_EQ(ap4d_RangeArea(a, {1, 0}, {1, 8}, {1, 2}, {1, 7}, AP1_PEAKS_UP, ref::area_level, &level_area, &line_area),
            1);
  EXPECT_NEAR(level_area, ref::area_above_level[0], 1e-5);
  EXPECT_NEAR(line_area, ref::area_above_baseline[0], 1e-5);
  destroy(a);

  AP4_ARRAY* clean = array_of(1, 6, ref::clean_row);
  // The whole-extent cell paired with an empty end cell takes in the whole one-row array, for both
  // the range and the baseline.
  ASSERT_EQ(ap4d_RangeArea(clean, {AP4_WHOLE, AP4_WHOLE}, {}, {AP4_WHOLE, AP4_WHOLE}, {}, AP1_PEAKS_UP,
                           ref::area_level, &level_area, &line_area),
            1);
  EXPECT_NEAR(level_area, ref::clean_trapezoid[0], 1e-5);
  EXPECT_NEAR(line_area, ref::clean_above_line[0], 1e-5);
  destroy(clean);
}

TEST_F(Centring, BaselineLineIsTakenOffTheRangeOrAddedBack) {
  const AP4_RANGE whole = AP4_WHOLE_RANGE;
  struct Case {
    const char* what;
    std::vector<float> row;
    AP4_RANGE range;
    AP4_RANGE baseline;
    std::vector<float> line;  // the baseline at each column of the range
  };
  const Case cases[] = {
      // Through (1, 2) and (3, 7), held at 2 before and 7 after.
      {"line held level beyond its ends", {0, 2, 4, 7, 8, 10}, whole, AP4_RANGE{{0, 1}, {0, 3}},
       {2, 2, 4.5f, 7, 7, 7}},
      {"missing baseline ends trimmed", {kMissing, 2, 4, 6, kMissing}, whole, whole, {2, 2, 4, 6, 6}},
      {"one-point baseline", {1, 3, 5, 2}, AP4_RANGE{{0, 0}, {0, 2}}, AP4_RANGE{{0, 3}, {0, 3}}, {2, 2, 2}},
      {"range inside the row", {0, 2, 4, 7, 8, 10}, AP4_RANGE{{0, 2}, {0, 4}}, AP4_RANGE{{0, 1}, {0, 3}},
       {4.5f, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AP4_ARRAY* a = array_of(1, static_cast<uint32_t>(c.row.size()), c.row.data());
    // AP4_WHOLE as the start column means the range begins at column 0.
    const int32_t first = c.range.start.column == AP4_WHOLE ? 0 : c.range.start.column;
    for (const uint16_t mode : {AP1_PEAKS_UP, AP1_PEAKS_DOWN}) {
      AP4_ARRAY* result =
          ap4d_SubtractLinearBaseline(a, c.range.start, c.range.end, c.baseline.start, c.baseline.end, mode);
      ASSERT_NE(result, nullptr);
      const std::vector<float> got = values(result);
      ASSERT_EQ(got.size(), c.line.size());
      for (size_t i = 0; i < got.size(); ++i) {
        const float v = c.row[first + i];
        if (ap1_is_missing(v)) {
          EXPECT_TRUE(ap1_is_missing(got[i])) << i;
        } else {
          // The up mode subtracts the line and the down mode adds it; missing values stay missing
          // in both.
          EXPECT_NEAR(got[i], mode == AP1_PEAKS_DOWN ? v + c.line[i] : v - c.line[i], 1e-6)
              << "mode " << mode << " at " << i;
        }
      }
      destroy(result);
    }
    destroy(a);
  }
  // After every result has been destroyed, the class table must count no live objects of that
  // class.
  EXPECT_EQ(APX_GetClassTable()->classes[AP9_CLASS_ID].live, 0);
}

TEST_F(Centring, BaselineSubtractionRefusesWhatTheAreasRefuse) {
  AP4_ARRAY* a = array_of(2, 3, {kMissing, kMissing, kMissing, 1, 2, 3});
  const AP4_RANGE empty{{0, 0}, {0, 2}};
  const AP4_RANGE valid{{1, 0}, {1, 2}};
  const AP4_RANGE two_rows{{0, 0}, {1, 2}};
  const AP4_RANGE outside{{1, 1}, {1, 3}};
  // A baseline with no present value, a range or baseline spanning two rows, and a range past the
  // last column must all return null.
  for (const auto& [range, baseline] : {std::pair{valid, empty}, std::pair{two_rows, valid},
                                        std::pair{valid, two_rows}, std::pair{outside, valid}})
    EXPECT_EQ(ap4d_SubtractLinearBaseline(a, range.start, range.end, baseline.start, baseline.end, AP1_PEAKS_UP),
              nullptr);
  destroy(a);
}

TEST_F(Centring, AreasOfRangesThatCannotBeMeasuredAreZero) {
  AP4_ARRAY* a = array_of(2, 3, {kMissing, kMissing, kMissing, 1, 2, 3});
  const AP4_RANGE empty{{0, 0}, {0, 2}};
  const AP4_RANGE valid{{1, 0}, {1, 2}};
  const AP4_RANGE two_rows{{0, 0}, {1, 2}};
  const AP4_RANGE outside{{1, 1}, {1, 3}};
  // The same refusals as for baseline subtraction, plus a range with no present value; both areas
  // are written as 0 rather than left at -7.
  for (const auto& [range, baseline] : {std::pair{empty, valid}, std::pair{valid, empty}, std::pair{two_rows, valid},
                                        std::pair{valid, two_rows}, std::pair{outside, valid}}) {
    float level_area = -7;
    float line_area = -7;
    EXPECT_EQ(ap4d_RangeArea(a, range.start, range.end, baseline.start, baseline.end, AP1_PEAKS_UP, 0, &level_area,
                             &line_area),
              0);
    EXPECT_EQ(level_area, 0);
    EXPECT_EQ(line_area, 0);
  }
  destroy(a);
}

// ---------------------------------------------------------------------------
// Regression

class Regression : public ChemometricsTest {
 protected:
  struct Fit {
    uint32_t result;
    float intercept = -7;
    float slope = -7;
    float error1 = -7;
    float error2 = -7;
  };
  // Outputs start at -7, so that expect_zero can prove a refusal wrote zeros into them.
  static Fit fit(AP4_ARRAY* y, AP4_ARRAY* x, int32_t n) {
    Fit f{};
    f.intercept = f.slope = f.error1 = f.error2 = -7;
    // The count n is taken from the parameter block, not from either array's shape.
    AP4_REGRESSIONPARM parameter{x, n, &f.intercept, &f.slope, &f.error1, &f.error2};
    f.result = send(AP4_MSG_LINEAR_REGRESSION, y, &parameter);
    return f;
  }
  // A refused fit returns 0 and sets all four outputs to 0.
  static void expect_zero(const Fit& f) {
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(f.intercept, 0);
    EXPECT_EQ(f.slope, 0);
    EXPECT_EQ(f.error1, 0);
    EXPECT_EQ(f.error2, 0);
  }
};

TEST_F(Regression, FitsAStraightLineLikeNumpy) {
  // x is 2×5 and y is 1×10; the fit only needs each array to hold at least n values.
  AP4_ARRAY* x = array_of(2, 5, ref::regression_x);
  AP4_ARRAY* y = array_of(1, 10, ref::regression_y);
  // The tenth pair would pull the line far off; only nine are asked for.
  const Fit f = fit(y, x, 9);
  EXPECT_EQ(f.result, 1u);
  EXPECT_NEAR(f.intercept, ref::regression_fit[0], 1e-5);
  EXPECT_NEAR(f.slope, ref::regression_fit[1], 1e-5);
  EXPECT_NEAR(f.error1, ref::regression_fit[2], 1e-5);
  EXPECT_NEAR(f.error2, ref::regression_fit[3], 1e-5);
  destroy(x);
  destroy(y);
}

TEST_F(Regression, AnExactLineHasNoError) {
  // y = 1 + 2x: the intercept must not leak into the error terms.
  AP4_ARRAY* x = array_of(1, 4, {0, 1, 2, kMissing});
  AP4_ARRAY* y = array_of(1, 4, {1, 3, 5, 100});
  // The fourth pair has a missing x, so it is skipped and its y of 100 has no effect.
  const Fit f = fit(y, x, 4);
  EXPECT_EQ(f.result, 1u);
  EXPECT_FLOAT_EQ(f.intercept, 1);
  EXPECT_FLOAT_EQ(f.slope, 2);
  EXPECT_EQ(f.error1, 0);
  EXPECT_EQ(f.error2, 0);
  destroy(x);
  destroy(y);
}

TEST_F(Regression, RefusesWhatCannotBeFitted) {
  AP4_ARRAY* x = array_of(1, 4, {1, 2, kMissing, 4});
  // Only index 0 has both values present, leaving a single pair.
  AP4_ARRAY* y = array_of(1, 4, {1, kMissing, 3, kMissing});
  AP4_ARRAY* flat = array_of(1, 4, {2, 2, 2, 2});
  SCOPED_TRACE("one valid pair");
  expect_zero(fit(y, x, 4));
  SCOPED_TRACE("x without spread");
  expect_zero(fit(x, flat, 4));
  SCOPED_TRACE("more points than the arrays hold");
  expect_zero(fit(flat, x, 5));
  SCOPED_TRACE("negative count");
  expect_zero(fit(flat, x, -1));
  SCOPED_TRACE("x that is no array");
  expect_zero(fit(flat, reinterpret_cast<AP4_ARRAY*>(&x->rows), 2));
  // Without somewhere to put the slope nothing is computed.
  float intercept = -7;
  // Intercept and both error terms share one float, which must still be set to 0 when the slope
  // pointer is null.
  AP4_REGRESSIONPARM parameter{flat, 4, &intercept, nullptr, &intercept, &intercept};
  EXPECT_EQ(send(AP4_MSG_LINEAR_REGRESSION, x, &parameter), 0u);
  EXPECT_EQ(intercept, 0);
  for (AP4_ARRAY* a : {x, y, flat}) destroy(a);
}

}  // namespace
