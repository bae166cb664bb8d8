/*
 * Drives the map PCA, reconstruction, mean-centring and variance-scaling messages through one
 * fixture whose 1 × 1 array receives every message, and checks the results against reference
 * values and small maps worked by hand. Each pca call first frees the outs of the previous one, so
 * a test may call it several times, and TearDown frees whatever the last call left. The scores
 * block comes in two halves of positions × 3 values: the tests read the second half as signed
 * scores and the first as their magnitudes, unless the AbsPCScores registry value is set.
 * Reconstruction and scaling rewrite the caller's data block in place, so every case starts from a
 * fresh copy of the map.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "chemometrics/chemometrics_fixture.h"
#include "chemometrics/map_reference_values.h"
#include "platform/registry.h"
#include "util/util.h"

namespace {

using namespace chemtest;

// Copies the reference map, laid out position by position with kMapPoints values each, into a
// vector that a test may alter before block_of turns it into a block.
std::vector<float> reference_map() {
  return std::vector<float>(std::begin(mapref::map), std::end(mapref::map));
}

constexpr uint32_t kRows = mapref::map_rows;
constexpr uint32_t kColumns = mapref::map_columns;
constexpr uint32_t kMapPoints = mapref::map_points;
// With kMapPoints values at each position, the map block holds kPositions × kMapPoints floats; the
// short-data refusal below is one float fewer.
constexpr uint32_t kPositions = kRows * kColumns;

class PcaMap : public ChemometricsTest {
 protected:
  void SetUp() override {
    ChemometricsTest::SetUp();
    // This array serves only as the receiver of the messages the helpers send.
    receiver_ = make(1, 1);
  }
  void TearDown() override {
    drop_outs();
    destroy(receiver_);
    // Removes the value the registry test sets, so that the next test gets the default layout of
    // the scores.
    GU9_DeleteValue(GU9_TALVO_KEY, "AbsPCScores");
    ChemometricsTest::TearDown();
  }
  // Frees and nulls the outs of the last pca call. pca calls this first, so a null out after a
  // failing call shows that the call itself made none.
  void drop_outs() {
    for (AP4_ARRAY** a : {&loadings_, &eigenvalues_}) {
      if (*a != nullptr) destroy(*a);
      *a = nullptr;
    }
    // The scores are a GU3 block, so they are freed with GU3_Free_MM rather than destroy.
    if (scores_ != nullptr) GU3_Free_MM(scores_);
    scores_ = nullptr;
  }
  uint32_t scale(uint16_t message, GU3_HANDLE data, GU3_HANDLE positions, GU3_HANDLE points, uint32_t rows,
                 uint32_t columns, uint32_t n, uint32_t mode, uint16_t zero_excluded, uint16_t centre = 0) {
    // centre sits before mode in the aggregate although it is the last argument. The
    // variance-scaling cases pass 1 to centre before dividing and 0 to divide only.
    AP4_MAPSCALEPARM parameter{data, positions, points, rows, columns, n, centre, mode, zero_excluded};
    return send(message, receiver_, &parameter);
  }
  // Message 347 on a rows × columns × n map; keeps the outs for the test.
  GU3_HANDLE pca(GU3_HANDLE data, GU3_HANDLE positions, GU3_HANDLE points, uint32_t factors, uint16_t per_spectrum,
                 uint16_t map_wide, uint16_t zero_excluded, uint32_t rows = kRows, uint32_t columns = kColumns,
                 uint32_t n = kMapPoints) {
    // Frees the previous outs before the call writes new ones through the parameter's pointers.
    drop_outs();
    // The parameter carries the addresses of the fixture's fields, so loadings_, eigenvalues_,
    // row_count_ and error_ are written by the call itself.
    AP4_MAPPCAPARM parameter{data,     positions,     points,       rows,        columns,
                             n,        factors,       100.0f,       per_spectrum, map_wide,
                             zero_excluded, &loadings_, &eigenvalues_, &row_count_,  &error_};
    // The message answers the handle of the scores block, or null when the call fails.
    scores_ = ap_result_object<GU3_DESCRIPTOR>(send(AP4_MSG_MAP_PCA, receiver_, &parameter));
    return scores_;
  }
  uint32_t reconstruct(GU3_HANDLE data, int32_t first, int32_t last, uint16_t map_wide,
                       AP4_ARRAY* loadings = nullptr, GU3_HANDLE scores = nullptr) {
    // Falls back to the outs of the last pca call when no loadings or scores are given, and always
    // passes the full map size. This lets a refusal case swap in one mismatched part at a time.
    AP4_RECONSTRUCTPARM parameter{data, loadings != nullptr ? loadings : loadings_, scores != nullptr ? scores : scores_,
                                  nullptr, nullptr, kRows, kColumns, kMapPoints, first, last, 0, map_wide};
    return send(AP4_MSG_RECONSTRUCT_PCA, receiver_, &parameter);
  }
  AP4_ARRAY* receiver_ = nullptr;
  AP4_ARRAY* loadings_ = nullptr;
  AP4_ARRAY* eigenvalues_ = nullptr;
  GU3_HANDLE scores_ = nullptr;
  // On a test's first pca call, a field the call never wrote stays 77, which matches none of the
  // counts or codes the tests expect.
  uint32_t row_count_ = 77;
  uint32_t error_ = 77;
};

TEST_F(PcaMap, ScoresLoadingsAndEigenvaluesOfACentredMapMatchNumpy) {
  GU3_HANDLE data = block_of(reference_map());
  // Two factors, map_wide set, no masks. The call answers three rows, the two factors plus one
  // whose loadings are all zero (checked below). error_ is printed if the call fails.
  ASSERT_NE(pca(data, nullptr, nullptr, 2, 0, 1, 0), nullptr) << error_;
  EXPECT_EQ(error_, 0u);
  ASSERT_EQ(row_count_, 3u);
  ASSERT_EQ(uint32_t{loadings_->rows}, 3u);
  ASSERT_EQ(uint32_t{loadings_->columns}, kMapPoints);
  const std::vector<float> eigen = values(eigenvalues_);
  ASSERT_EQ(eigen.size(), 3u);
  // The second eigenvalue's tolerance is scaled by the first eigenvalue. The third entry is
  // checked against the map's total.
  EXPECT_NEAR(eigen[0], mapref::map_eigenvalues[0], 1e-4 * mapref::map_eigenvalues[0]);
  EXPECT_NEAR(eigen[1], mapref::map_eigenvalues[1], 1e-3 * mapref::map_eigenvalues[0]);
  EXPECT_NEAR(eigen[2], mapref::map_total, 1e-4 * mapref::map_total);
  const std::vector<float> q = values(loadings_);
  const std::vector<float> block = entries_of<float>(scores_);
  // Two halves of kPositions × 3: three values per position, one for each of the row_count_ rows.
  ASSERT_EQ(block.size(), 2u * kPositions * 3);
  for (uint32_t i = 0; i < 2; ++i) {
    // A factor's sign is free: take numpy's.
    const double sign = q[i * kMapPoints] * mapref::map_loadings[i * kMapPoints] < 0 ? -1.0 : 1.0;
    for (uint32_t k = 0; k < kMapPoints; ++k)
      EXPECT_NEAR(sign * q[i * kMapPoints + k], mapref::map_loadings[i * kMapPoints + k], 1e-3) << i << ", " << k;
    for (uint32_t p = 0; p < kPositions; ++p) {
      const double expected = mapref::map_scores[p * 2 + i];
      // Signed score from the second half; the first half must hold its absolute value.
      const float kept = block[kPositions * 3 + p * 3 + i];
      EXPECT_NEAR(sign * kept, expected, 2e-3) << "position " << p << " factor " << i;
      EXPECT_FLOAT_EQ(block[p * 3 + i], std::fabs(kept));
    }
  }
  // The third loading row is exactly zero, so the third score is close to zero and identical in
  // both halves.
  for (uint32_t k = 0; k < kMapPoints; ++k) EXPECT_EQ(q[2 * kMapPoints + k], 0.0f);
  for (uint32_t p = 0; p < kPositions; ++p) {
    EXPECT_NEAR(block[p * 3 + 2], 0.0f, 1e-3) << p;
    EXPECT_EQ(block[p * 3 + 2], block[kPositions * 3 + p * 3 + 2]);
  }
  GU3_Free_MM(data);
}

TEST_F(PcaMap, AbsPCScoresOfTenShowsSignedScores) {
  HKEY key = nullptr;
  // Makes sure GU9_TALVO_KEY exists under HKEY_LOCAL_MACHINE before the DWORD is written. TearDown
  // deletes only the value, not the key.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, GU9_TALVO_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const uint32_t ten = 10;
  // With AbsPCScores = 10 both halves must be identical with some entry negative, so the first
  // half no longer holds magnitudes.
  ASSERT_EQ(GU9_SetDWordKeyValue(GU9_TALVO_KEY, "AbsPCScores", &ten, 4), 1);
  GU3_HANDLE data = block_of(reference_map());
  ASSERT_NE(pca(data, nullptr, nullptr, 2, 0, 1, 0), nullptr);
  const std::vector<float> block = entries_of<float>(scores_);
  bool some_negative = false;
  for (uint32_t i = 0; i < kPositions * 3; ++i) {
    EXPECT_EQ(block[i], block[kPositions * 3 + i]);
    some_negative = some_negative || block[i] < 0.0f;
  }
  EXPECT_TRUE(some_negative);
  GU3_Free_MM(data);
}

TEST_F(PcaMap, ReconstructionFromEveryFactorGivesTheMapBack) {
  GU3_HANDLE data = block_of(reference_map());
  ASSERT_NE(pca(data, nullptr, nullptr, 2, 0, 1, 0), nullptr);
  struct Case {
    int32_t first;
    int32_t last;
  };
  // -5 clamps to factor 0, 99 to the last stored factor.
  for (const Case c : {Case{0, 1}, Case{-5, 99}}) {
    GU3_HANDLE rebuilt = block_of(reference_map());
    // map_wide = 1 as in the pca call. Answer 0 means success, and the block passed in is
    // overwritten by the rebuilt map.
    ASSERT_EQ(reconstruct(rebuilt, c.first, c.last, 1), 0u);
    const std::vector<float> got = entries_of<float>(rebuilt);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], mapref::map[i], 2e-4) << c.first << " " << i;
    GU3_Free_MM(rebuilt);
  }
  // Factor 1 alone: the mean spectrum plus factor 1's part only.
  GU3_HANDLE partial = block_of(reference_map());
  ASSERT_EQ(reconstruct(partial, 1, 1, 1), 0u);
  const std::vector<float> got = entries_of<float>(partial);
  const std::vector<float> q = values(loadings_);
  const std::vector<float> block = entries_of<float>(scores_);
  for (uint32_t k = 0; k < kMapPoints; ++k) {
    double mean = 0;
    // The mean of point k over all positions, added one share at a time. Adding factor 1's signed
    // score times its loading to it gives the rebuild from factor 1 alone.
    for (uint32_t p = 0; p < kPositions; ++p) mean += mapref::map[p * kMapPoints + k] / kPositions;
    for (uint32_t p = 0; p < kPositions; ++p)
      EXPECT_NEAR(got[p * kMapPoints + k], mean + block[kPositions * 3 + p * 3 + 1] * q[kMapPoints + k], 2e-4);
  }
  GU3_Free_MM(partial);
  GU3_Free_MM(data);
}

TEST_F(PcaMap, ReconstructionRefusesMissingOrTooSmallInputs) {
  GU3_HANDLE data = block_of(reference_map());
  ASSERT_NE(pca(data, nullptr, nullptr, 2, 0, 1, 0), nullptr);
  AP4_ARRAY* one_row = make(1, kMapPoints);
  AP4_ARRAY* wrong_width = make(3, kMapPoints + 1);
  // kPositions × 3 floats is half of the 2 × kPositions × 3 block that pca returns.
  GU3_HANDLE short_scores = block_of(std::vector<float>(kPositions * 3, 1.0f));
  GU3_HANDLE short_data = block_of(std::vector<float>(kPositions * kMapPoints - 1, 1.0f));
  const std::vector<float> before = entries_of<float>(data);
  // Each of these four refusals answers 1 and leaves the data block unchanged, as checked after
  // the four.
  EXPECT_EQ(reconstruct(data, 0, 1, 1, one_row), 1u);
  EXPECT_EQ(reconstruct(data, 0, 1, 1, wrong_width), 1u);
  EXPECT_EQ(reconstruct(data, 0, 1, 1, nullptr, short_scores), 1u);
  EXPECT_EQ(reconstruct(short_data, 0, 1, 1), 1u);
  EXPECT_EQ(entries_of<float>(data), before);
  // A position mask of three entries where one per position is needed answers 4, not 1.
  AP4_RECONSTRUCTPARM bad_mask{data, loadings_, scores_, block_of(std::vector<uint16_t>(3, 1)), nullptr,
                               kRows, kColumns, kMapPoints, 0, 1, 0, 0};
  EXPECT_EQ(send(AP4_MSG_RECONSTRUCT_PCA, receiver_, &bad_mask), 4u);
  GU3_Free_MM(bad_mask.position_mask);
  for (GU3_HANDLE h : {short_scores, short_data, data}) GU3_Free_MM(h);
  destroy(one_row);
  destroy(wrong_width);
}

TEST_F(PcaMap, FailuresAnswerTheirCodeAndLeaveNoOuts) {
  GU3_HANDLE data = block_of(reference_map());
  GU3_HANDLE three = block_of(std::vector<uint16_t>(3, 1));
  struct Case {
    const char* name;
    GU3_HANDLE data;
    GU3_HANDLE positions;
    GU3_HANDLE points;
    uint32_t factors;
    uint32_t error;
  };
  // A mask of the wrong count answers 3 for positions and 5 for points. Asking for zero factors
  // answers 7.
  const Case cases[] = {
      {"no data", nullptr, nullptr, nullptr, 2, 1},
      {"position mask of the wrong count", data, three, nullptr, 2, 3},
      {"point mask of the wrong count", data, nullptr, three, 2, 5},
      {"no factors sought", data, nullptr, nullptr, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pca(c.data, c.positions, c.points, c.factors, 0, 0, 0), nullptr) << c.name;
    EXPECT_EQ(error_, c.error) << c.name;
    EXPECT_EQ(loadings_, nullptr) << c.name;
    EXPECT_EQ(eigenvalues_, nullptr) << c.name;
  }
  // A map block smaller than rows × columns × points.
  EXPECT_EQ(pca(data, nullptr, nullptr, 2, 0, 0, 0, kRows, kColumns, kMapPoints + 1), nullptr);
  // A block too small for the given n answers the same code as no data.
  EXPECT_EQ(error_, 1u);
  GU3_Free_MM(three);
  GU3_Free_MM(data);
}

TEST_F(PcaMap, AMissingValueSpoilsOnlyTheScoresOfItsOwnExcludedPosition) {
  std::vector<float> map = reference_map();
  map[5 * kMapPoints + 3] = kNaN;  // position 5, excluded below, at an included point
  map[1 * kMapPoints + 7] = kNaN;  // position 1, included: point 7 leaves the analysis
  GU3_HANDLE data = block_of(map);
  std::vector<uint16_t> included(kPositions, 1);
  included[5] = 0;
  GU3_HANDLE positions = block_of(included);
  GU3_HANDLE points = block_of(std::vector<uint16_t>(kMapPoints, 1));
  // A NaN at an included position takes its point out of the analysis, and the call clears that
  // point in the caller's mask. A NaN at an excluded position leaves the mask alone, and only that
  // position's signed scores come out missing.
  ASSERT_NE(pca(data, positions, points, 2, 0, 0, 0), nullptr) << error_;
  const std::vector<uint16_t> point_mask = entries_of<uint16_t>(points);
  EXPECT_EQ(point_mask[7], 0);
  EXPECT_EQ(point_mask[3], 1);
  const std::vector<float> block = entries_of<float>(scores_);
  for (uint32_t p = 0; p < kPositions; ++p)
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(missing(block[kPositions * 3 + p * 3 + i]), p == 5) << p << " " << i;
  // With the zero-excluded flag the excluded position gets zeros.
  ASSERT_NE(pca(data, positions, points, 2, 0, 0, 1), nullptr);
  const std::vector<float> zeroed = entries_of<float>(scores_);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(zeroed[5 * 3 + i], 0.0f);
    EXPECT_EQ(zeroed[kPositions * 3 + 5 * 3 + i], 0.0f);
  }
  for (GU3_HANDLE h : {data, positions, points}) GU3_Free_MM(h);
}

TEST_F(PcaMap, MeanCentringSkipsMissingValuesInTheMean) {
  // One map row of three positions, one point; the mean is that of 1 and 3.
  GU3_HANDLE data = block_of(std::vector<float>{1.0f, kNaN, 3.0f});
  // Mode 0 over a 1 × 3 map of one point: with mean 2, the values become 1 − 2 = −1 and 3 − 2 = 1,
  // and the missing value stays missing.
  ASSERT_EQ(scale(AP4_MSG_MAP_MEAN_CENTER, data, nullptr, nullptr, 1, 3, 1, 0, 0), 0u);
  const std::vector<float> got = entries_of<float>(data);
  EXPECT_FLOAT_EQ(got[0], -1.0f);
  EXPECT_TRUE(missing(got[1]));
  EXPECT_FLOAT_EQ(got[2], 1.0f);
  GU3_Free_MM(data);
}

TEST_F(PcaMap, MeanCentringByGroup) {
  // 2 × 2 positions of 2 points: position p holds (p, 10 p).
  const std::vector<float> map{0, 0, 1, 10, 2, 20, 3, 30};
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<uint16_t> included;
    uint16_t zero_excluded;
    uint32_t result;
    std::vector<float> expected;
  };
  // Map rows are positions 0–1 and 2–3; map columns are 0, 2 and 1, 3. Per row, row 1's mean is
  // (2.5, 25), so position 2 becomes (−0.5, −5). An excluded position is still shifted by its
  // group's mean unless the flag zeroes it. A group with no included position answers 4 (row) or 5
  // (column) and leaves the whole map untouched. Per spectrum, each position loses its own mean,
  // e.g. (1, 10) − 5.5, and the excluded one becomes zero even without the flag.
  const Case cases[] = {
      {"all positions", 0, {1, 1, 1, 1}, 0, 0, {-1.5f, -15, -0.5f, -5, 0.5f, 5, 1.5f, 15}},
      {"no position included leaves the map", 0, {0, 0, 0, 0}, 0, 0, map},
      {"per map row", 1, {1, 1, 1, 1}, 0, 0, {-0.5f, -5, 0.5f, 5, -0.5f, -5, 0.5f, 5}},
      {"per map column", 2, {1, 1, 1, 1}, 0, 0, {-1, -10, -1, -10, 1, 10, 1, 10}},
      {"per map row, the mean of the included one", 1, {1, 0, 1, 1}, 0, 0, {0, 0, 1, 10, -0.5f, -5, 0.5f, 5}},
      {"excluded set to zero", 1, {1, 0, 1, 1}, 1, 0, {0, 0, 0, 0, -0.5f, -5, 0.5f, 5}},
      {"map row without an included position", 1, {0, 0, 1, 1}, 0, 4, map},
      {"the flag zeroes a map row without one", 1, {0, 0, 1, 1}, 1, 0, {0, 0, 0, 0, -0.5f, -5, 0.5f, 5}},
      {"map column without an included position", 2, {1, 0, 1, 0}, 0, 5, map},
      {"per spectrum", 3, {1, 1, 1, 0}, 0, 0, {0, 0, -4.5f, 4.5f, -9, 9, 0, 0}},
      {"unknown mode", 4, {1, 1, 1, 1}, 0, 1, map},
  };
  for (const Case& c : cases) {
    GU3_HANDLE data = block_of(map);
    GU3_HANDLE positions = block_of(c.included);
    // Each case gets a fresh 2 × 2 map of 2 points, because the call centres it in place.
    EXPECT_EQ(scale(AP4_MSG_MAP_MEAN_CENTER, data, positions, nullptr, 2, 2, 2, c.mode, c.zero_excluded), c.result)
        << c.name;
    const std::vector<float> got = entries_of<float>(data);
    for (size_t i = 0; i < map.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.name << " " << i;
    GU3_Free_MM(data);
    GU3_Free_MM(positions);
  }
}

TEST_F(PcaMap, VarianceScalingOverTheMapMatchesNumpyAutoscaling) {
  GU3_HANDLE data = block_of(reference_map());
  // Mode 0 with centre 1: each point is centred and divided by its sd over the whole map.
  ASSERT_EQ(scale(AP4_MSG_MAP_VARIANCE_SCALE, data, nullptr, nullptr, kRows, kColumns, kMapPoints, 0, 0, 1), 0u);
  const std::vector<float> got = entries_of<float>(data);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], mapref::map_autoscaled[i], 1e-5) << i;
  GU3_Free_MM(data);
}

TEST_F(PcaMap, VarianceScalingByGroup) {
  // 2 × 2 positions of 2 points; point 1 is the same everywhere (sd 0).
  const std::vector<float> map{1, 7, 3, 7, 5, 7, 9, 7};
  const float sd = std::sqrt(2.0f);  // of 1 and 3 over sqrt(2), of 5 and 9 over sqrt(8)
  struct Case {
    const char* name;
    uint32_t mode;
    uint16_t centre;
    std::vector<uint16_t> included;
    uint16_t zero_excluded;
    uint32_t result;
    std::vector<float> expected;
  };
  // Row 0 holds 1 and 3 (mean 2, sample sd √2) and row 1 holds 5 and 9 (mean 7, sd √8), so centred
  // values become ±1/√2 and uncentred ones are only divided, e.g. 5/√8. Point 1 has sd 0 and comes
  // out 0. A row or column with one included position answers 4 or 5 and leaves the map, yet one
  // included position over the whole map zeroes it all and answers 0.
  const Case cases[] = {
      {"per map row, centred", 1, 1, {1, 1, 1, 1}, 0, 0, {-1 / sd, 0, 1 / sd, 0, -1 / sd, 0, 1 / sd, 0}},
      {"per map row, not centred", 1, 0, {1, 1, 1, 1}, 0, 0, {1 / sd, 0, 3 / sd, 0, 5 / std::sqrt(8.0f), 0,
                                                              9 / std::sqrt(8.0f), 0}},
      {"a map row with one included position", 1, 1, {1, 0, 1, 1}, 0, 4, map},
      {"the flag zeroes that map row", 1, 1, {1, 0, 1, 1}, 1, 0, {0, 0, 0, 0, -1 / sd, 0, 1 / sd, 0}},
      {"a map column with one included position", 2, 1, {1, 1, 0, 1}, 0, 5, map},
      {"one included position over the map", 0, 1, {1, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    GU3_HANDLE data = block_of(map);
    GU3_HANDLE positions = block_of(c.included);
    EXPECT_EQ(scale(AP4_MSG_MAP_VARIANCE_SCALE, data, positions, nullptr, 2, 2, 2, c.mode, c.zero_excluded,
                    c.centre),
              c.result)
        << c.name;
    const std::vector<float> got = entries_of<float>(data);
    for (size_t i = 0; i < map.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6) << c.name << " " << i;
    GU3_Free_MM(data);
    GU3_Free_MM(positions);
  }
}

TEST_F(PcaMap, PerSpectrumModesDropMissingPointsFromTheCallersMask) {
  // Two positions of four points; position 1 misses point 2.
  const std::vector<float> map{1, 2, 3, 6, 2, 4, kNaN, 8};
  for (uint16_t message : {AP4_MSG_MAP_MEAN_CENTER, AP4_MSG_MAP_VARIANCE_SCALE}) {
    GU3_HANDLE data = block_of(map);
    GU3_HANDLE points = block_of(std::vector<uint16_t>{1, 1, 1, 1});
    // Mode 3 with centre 1. Point 2 is missing at position 1, so it is cleared in the caller's
    // mask and position 0 is scaled over points 0, 1 and 3 only. Position 0's point 2, worth 3,
    // equals that mean and comes out 0; position 1's point 2 stays missing.
    ASSERT_EQ(scale(message, data, nullptr, points, 1, 2, 4, 3, 0, 1), 0u) << message;
    EXPECT_EQ(entries_of<uint16_t>(points), (std::vector<uint16_t>{1, 1, 0, 1})) << message;
    const std::vector<float> got = entries_of<float>(data);
    // Position 0 over points 0, 1 and 3: mean 3, sd sqrt(7).
    const float sd = message == AP4_MSG_MAP_MEAN_CENTER ? 1.0f : std::sqrt(7.0f);
    EXPECT_NEAR(got[0], -2 / sd, 1e-6) << message;
    EXPECT_NEAR(got[2], 0 / sd, 1e-6) << message;
    EXPECT_TRUE(missing(got[6])) << message;
    GU3_Free_MM(data);
    GU3_Free_MM(points);
  }
  GU3_HANDLE data = block_of(map);
  GU3_HANDLE three = block_of(std::vector<uint16_t>{1, 1, 1});
  // A point mask of the wrong count answers 8 when centring and 9 when scaling; a wrong position
  // mask answers 3. No data, or n = 5 asking for more than the 8 floats given, answers 1.
  EXPECT_EQ(scale(AP4_MSG_MAP_MEAN_CENTER, data, nullptr, three, 1, 2, 4, 3, 0), 8u);
  EXPECT_EQ(scale(AP4_MSG_MAP_VARIANCE_SCALE, data, nullptr, three, 1, 2, 4, 3, 0), 9u);
  EXPECT_EQ(scale(AP4_MSG_MAP_MEAN_CENTER, data, three, nullptr, 1, 2, 4, 3, 0), 3u);
  EXPECT_EQ(scale(AP4_MSG_MAP_MEAN_CENTER, nullptr, nullptr, nullptr, 1, 2, 4, 3, 0), 1u);
  EXPECT_EQ(scale(AP4_MSG_MAP_MEAN_CENTER, data, nullptr, nullptr, 1, 2, 5, 3, 0), 1u);
  GU3_Free_MM(data);
  GU3_Free_MM(three);
}

}  // namespace
