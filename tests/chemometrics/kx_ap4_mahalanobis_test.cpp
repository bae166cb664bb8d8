// Mahalanobis calibration and prediction on a synthetic two-class set
// against numpy (mahalanobis_reference_values.h, made by
// make_mahalanobis_references.py); class selection, unlabelled data,
// per-class models and the refusals of entries that do not fit.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "chemometrics/chemometrics_fixture.h"
#include "chemometrics/mahalanobis_reference_values.h"

namespace {

using namespace chemtest;
namespace mahalref = mahalanobis_reference;

// Fixture whose helpers wrap the calibration and prediction messages, so each test only picks the
// arguments that matter to it and reads the lists and arrays back.
class Mahalanobis : public ChemometricsTest {
 protected:
  // The four lists are filled by calibrate and read by predict, one entry per class, in the same
  // order in each list; explained starts at -1 so a value written by the calibration can be told
  // from none.
  struct Model {
    AP40_LLIST* means = ap40_New_LLIST(nullptr, AP40_NO_KEY);
    AP40_LLIST* weights = ap40_New_LLIST(nullptr, AP40_NO_KEY);
    AP40_LLIST* loadings = ap40_New_LLIST(nullptr, AP40_NO_KEY);
    AP40_LLIST* percent = ap40_New_LLIST(nullptr, AP40_NO_KEY);
    float explained = -1;
    // The lists are destroyed together with their entries, which is why arrays added to the lists
    // in the refusal test are not destroyed on their own.
    ~Model() {
      for (AP40_LLIST* list : {means, weights, loadings, percent}) ap40_Destroy_LLIST(list, nullptr, 1);
    }
    static uint32_t count(AP40_LLIST* list) { return send(AP40_MSG_COUNT, list); }
    // The index is wrapped in an AP40_INDEXPARM and the answered object is cast to an array.
    static AP4_ARRAY* at(AP40_LLIST* list, uint32_t index) {
      AP40_INDEXPARM parameter{index};
      return ap_result_object<AP4_ARRAY>(send(AP40_MSG_AT_INDEX, list, &parameter));
    }
  };

  static AP4_ARRAY* training() { return array_of(mahalref::samples, mahalref::variables, mahalref::x); }
  static AP4_ARRAY* labels_of(std::vector<float> labels) {
    return array_of(static_cast<uint32_t>(labels.size()), 1, labels.data());
  }

  // Success answers 1 and a refusal 0. Unless per_class is set, X is centred by class in place. A
  // selected value of k limits the work to the class with index k - 1, and 0 means every class.
  static uint32_t calibrate(AP4_ARRAY* x, AP4_ARRAY* labels, int32_t classes, uint16_t factors, Model& model,
                            uint16_t scale = 0, uint16_t per_class = 0, int32_t selected = 0, uint16_t centre = 1) {
    KX_AP4_MAHALCALIBEXPARM parameter{labels,         classes,         &factors,       scale,
                                      per_class,      selected,        centre,         model.means,
                                      model.weights,  model.loadings,  model.percent,  &model.explained};
    return send(KX_AP4_MSG_MAHALANOBIS_CALIB_EX, x, &parameter);
  }

  struct Prediction {
    uint32_t result = 0;
    AP4_ARRAY* distances = nullptr;
    AP4_ARRAY* scores = nullptr;
    // Either pointer stays null when the prediction is refused, so only arrays that were delivered
    // are destroyed.
    ~Prediction() {
      if (distances != nullptr) destroy(distances);
      if (scores != nullptr) destroy(scores);
    }
  };
  // A root of 1 gives distances as square roots. counts, when given, is a block of uint16_t
  // holding one factor count per class; a count above the model's factors uses them all. The
  // message writes new arrays into out, which then owns them.
  static void predict(AP4_ARRAY* x, Model& model, Prediction& out, int32_t selected = 0, uint16_t root = 0,
                      GU3_HANDLE counts = nullptr) {
    KX_AP4_MAHALPREDICTPARM parameter{model.loadings, model.weights, model.means,    counts,
                                      root,           0,             selected,       &out.distances,
                                      &out.scores};
    out.result = send(KX_AP4_MSG_MAHALANOBIS_PREDICT, x, &parameter);
  }
};

TEST_F(Mahalanobis, PooledCalibrationAgreesWithNumpy) {
  AP4_ARRAY* x = training();
  AP4_ARRAY* labels = array_of(mahalref::samples, 1, mahalref::labels);
  Model model;
  // Two classes, labelled 0 and 1, with the reference number of factors.
  ASSERT_EQ(calibrate(x, labels, 2, mahalref::factors, model), 1u);
  // Even with the pooled model, each list holds one entry per class.
  ASSERT_EQ(Model::count(model.means), 2u);
  ASSERT_EQ(Model::count(model.weights), 2u);
  ASSERT_EQ(Model::count(model.loadings), 2u);
  ASSERT_EQ(Model::count(model.percent), 2u);
  for (uint32_t k = 0; k < 2; ++k)
    expect_near_all(values(Model::at(model.means, k)), mahalref::class_means + k * mahalref::variables,
                    mahalref::variables, 1e-5);
  // X is centred by class in place.
  const Dense centred = dense(x);
  // The labels are class indices stored as floats, so each row loses the mean of its own class.
  for (uint32_t i = 0; i < mahalref::samples; ++i)
    for (uint32_t j = 0; j < mahalref::variables; ++j)
      EXPECT_NEAR(centred.at(i, j),
                  mahalref::x[i * mahalref::variables + j] -
                      mahalref::class_means[static_cast<int>(mahalref::labels[i]) * mahalref::variables + j],
                  1e-5);
  // Both classes share one model. The iteration stops once the eigenvalue
  // settles to 1e-6, which leaves the loadings good to about 1e-3.
  for (uint32_t k = 0; k < 2; ++k) {
    const Dense w = dense(Model::at(model.weights, k));
    const Dense l = dense(Model::at(model.loadings, k));
    // Weights are factors by factors and loadings are factors by variables, with one loading
    // vector per row.
    ASSERT_EQ(w.rows, mahalref::factors);
    ASSERT_EQ(w.columns, mahalref::factors);
    ASSERT_EQ(l.rows, mahalref::factors);
    ASSERT_EQ(l.columns, mahalref::variables);
    for (uint32_t a = 0; a < mahalref::factors; ++a) {
      for (uint32_t b = 0; b < mahalref::factors; ++b)
        EXPECT_NEAR(w.at(a, b), a == b ? 1.0 / mahalref::eigenvalues[a] : 0.0, 1e-5) << a << " " << b;
      // An eigenvector is fixed only up to its sign, so each row is compared after matching the
      // sign of its first element to the reference.
      const double sign = l.at(a, 0) * mahalref::loadings[a * mahalref::variables] < 0 ? -1 : 1;
      for (uint32_t j = 0; j < mahalref::variables; ++j)
        EXPECT_NEAR(l.at(a, j), sign * mahalref::loadings[a * mahalref::variables + j], 1e-3);
    }
    expect_near_all(values(Model::at(model.percent, k)), mahalref::percent, mahalref::factors, 1e-3);
  }
  EXPECT_NEAR(model.explained, mahalref::explained, 1e-3);
  destroy(x);
  destroy(labels);
}

// Both reference test samples are predicted against the pooled model, once with squared distances
// and once with roots.
TEST_F(Mahalanobis, PredictionSortsTheClassesByDistance) {
  AP4_ARRAY* x = training();
  AP4_ARRAY* labels = array_of(mahalref::samples, 1, mahalref::labels);
  Model model;
  ASSERT_EQ(calibrate(x, labels, 2, mahalref::factors, model), 1u);
  for (uint32_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    AP4_ARRAY* test = array_of(1, mahalref::variables, mahalref::tests + t * mahalref::variables);
    for (uint16_t root : {0, 1}) {
      Prediction out;
      predict(test, model, out, 0, root);
      ASSERT_EQ(out.result, 1u);
      const Dense d = dense(out.distances);
      // One column per class, sorted nearest first: row 0 holds the class index, row 1 the
      // distance, and row 2 is 0 here.
      ASSERT_EQ(d.rows, 3u);
      ASSERT_EQ(d.columns, 2u);
      // Test 0 lies nearer class 0, test 1 nearer class 1.
      const uint32_t nearer = t;
      const uint32_t farther = 1 - t;
      auto distance = [&](uint32_t k) {
        const double squared = mahalref::distances[t * 2 + k];
        // The reference holds squared distances, t * 2 + k for test t against class k, so the root
        // case takes their square roots.
        return root ? std::sqrt(squared) : squared;
      };
      EXPECT_EQ(d.at(0, 0), nearer);
      EXPECT_EQ(d.at(0, 1), farther);
      EXPECT_NEAR(d.at(1, 0), distance(nearer), 1e-3);
      EXPECT_NEAR(d.at(1, 1), distance(farther), 1e-3);
      EXPECT_EQ(d.at(2, 0), 0.0);
      EXPECT_EQ(d.at(2, 1), 0.0);
      const Dense s = dense(out.scores);
      // Scores come back as one row per class, each with all factors.
      EXPECT_EQ(s.rows, 2u);
      EXPECT_EQ(s.columns, mahalref::factors);
    }
    // Only the selected class, and a class cut to its first factor.
    Prediction one;
    // selected = 2 names class 1, so a single column comes back and its index row reads 1.
    predict(test, model, one, 2);
    ASSERT_EQ(one.result, 1u);
    EXPECT_EQ(packed(one.distances->columns), 1u);
    EXPECT_EQ(values(one.distances)[0], 1.0f);
    EXPECT_NEAR(values(one.distances)[1], mahalref::distances[t * 2 + 1], 1e-3);
    GU3_HANDLE counts = GU3_AllocateEx_MM(2, sizeof(uint16_t), 0, __FILE__, __LINE__);
    auto* count = static_cast<uint16_t*>(GU3_GetPointer_MM(counts, 0, nullptr, nullptr));
    count[0] = 1;
    // Class 0 is cut to one factor, and 7 is more than the model has, so class 1 uses all of them.
    count[1] = 7;  // at least f: all factors
    Prediction cut;
    predict(test, model, cut, 0, 0, counts);
    ASSERT_EQ(cut.result, 1u);
    const Dense d = dense(cut.distances);
    const std::vector<float> s = values(cut.scores);
    // Class 0 used one score (its first), class 1 three.
    const double first = s[0];
    for (uint32_t k = 0; k < 2; ++k) {
      // The columns are sorted, so the class in each column is read from row 0. Class 0's distance
      // comes from its first score alone, s[0]^2 / lambda0, and class 1 keeps the full reference
      // distance.
      const double expected =
          d.at(0, k) == 0.0 ? first * first / mahalref::eigenvalues[0] : mahalref::distances[t * 2 + 1];
      EXPECT_NEAR(d.at(1, k), expected, 1e-3) << k;
    }
    GU3_Free_MM(counts);
    destroy(test);
  }
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, ScaledWeightsUseTheDegreesOfFreedom) {
  AP4_ARRAY* x = training();
  AP4_ARRAY* labels = array_of(mahalref::samples, 1, mahalref::labels);
  Model model;
  // Passing scale = 1 scales the weights.
  ASSERT_EQ(calibrate(x, labels, 2, mahalref::factors, model, 1), 1u);
  // Ten samples in two classes: 8 degrees of freedom.
  const Dense w = dense(Model::at(model.weights, 0));
  for (uint32_t a = 0; a < mahalref::factors; ++a)
    EXPECT_NEAR(w.at(a, a), 8.0 * (1.0 / mahalref::eigenvalues[a]) / mahalref::factors, 1e-5);
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, UnlabelledDataIsOneClassCentredOnTheMeanOfAll) {
  AP4_ARRAY* x = array_of(3, 2, {1, 2, 3, 6, 5, 10});
  AP4_ARRAY* labels = make(3, 1);
  Model model;
  // With zero classes, all three rows form one class. The means are (1+3+5)/3 = 3 and (2+6+10)/3 =
  // 6, so the rows centre to (-2,-4), (0,0) and (2,4).
  ASSERT_EQ(calibrate(x, labels, 0, 1, model), 1u);
  ASSERT_EQ(Model::count(model.means), 1u);
  EXPECT_EQ(values(Model::at(model.means, 0)), (std::vector<float>{3, 6}));
  EXPECT_EQ(values(x), (std::vector<float>{-2, -4, 0, 0, 2, 4}));
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, ASelectedClassIsCentredAndTheOthersCleared) {
  AP4_ARRAY* x = array_of(6, 2, {1, 1, 2, 4, 3, 5, 4, 8, 5, 9, 6, 7});
  AP4_ARRAY* labels = labels_of({0, 1, 2, 1, 0, 2});
  Model model;
  // Three classes with selected = 2, so only class 1 is centred: rows 1 and 3, (2,4) and (4,8),
  // have the mean (3,6) and become (-1,-2) and (1,2). Every other row is set to 0, yet all three
  // means are still listed.
  ASSERT_EQ(calibrate(x, labels, 3, 1, model, 0, 0, 2), 1u);
  EXPECT_EQ(Model::count(model.means), 3u);
  EXPECT_EQ(values(Model::at(model.means, 1)), (std::vector<float>{3, 6}));
  EXPECT_EQ(values(x), (std::vector<float>{0, 0, -1, -2, 0, 0, 1, 2, 0, 0, 0, 0}));
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, SamplesOfNoClassAreCleared) {
  const float nan = AP1_GetNaNSG_MATH();
  AP4_ARRAY* x = array_of(5, 2, {1, 1, 3, 3, 7, 9, 2, 5, 4, 4});
  // A label of 0.5 is not a whole class index, NaN is no value, and 5 is past the two classes, so
  // those three rows belong to no class.
  AP4_ARRAY* labels = labels_of({0, 0, 0.5f, nan, 5});
  Model model;
  ASSERT_EQ(calibrate(x, labels, 2, 1, model), 1u);
  // Class 0's rows (1,1) and (3,3) have the mean (2,2) and centre to -1 and +1. Class 1 has no
  // samples and the other rows are cleared.
  EXPECT_EQ(values(x), (std::vector<float>{-1, -1, 1, 1, 0, 0, 0, 0, 0, 0}));
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, AnEmptyFactorWeighsTenThousand) {
  AP4_ARRAY* x = array_of(2, 2, {1, 2, 1, 2});  // nothing left once centred
  AP4_ARRAY* labels = make(2, 1);
  Model model;
  ASSERT_EQ(calibrate(x, labels, 0, 1, model), 1u);
  // With no variance left, a zero eigenvalue would give an infinite inverse, and the weight 10000
  // is used in its place.
  EXPECT_EQ(values(Model::at(model.weights, 0)), (std::vector<float>{10000.0f}));
  EXPECT_EQ(values(Model::at(model.percent, 0)), (std::vector<float>{0.0f}));
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, PerClassModelsKeepTheirOwnFactorsAndWidenThePercentages) {
  // Class 0 varies along one direction only: one factor explains it all.
  AP4_ARRAY* x = array_of(6, 2, {1, 1, 2, 2, 3, 3, 1, 4, 3, 1, 0, 0});
  AP4_ARRAY* labels = labels_of({0, 0, 0, 1, 1, 1});
  Model model;
  // Two factors asked for, with per_class = 1: each class gets its own model and X is left as
  // given.
  ASSERT_EQ(calibrate(x, labels, 2, 2, model, 0, 1), 1u);
  ASSERT_EQ(Model::count(model.means), 2u);
  const double class_means[2][2] = {{2, 2}, {4.0 / 3, 5.0 / 3}};
  for (uint32_t k = 0; k < 2; ++k) expect_near_all(values(Model::at(model.means, k)), class_means[k], 2, 1e-6);
  ASSERT_EQ(Model::count(model.weights), 2u);
  EXPECT_EQ(values(x), (std::vector<float>{1, 1, 2, 2, 3, 3, 1, 4, 3, 1, 0, 0}));
  // Class 0's points lie on one line, so its weights keep a single row.
  EXPECT_EQ(packed(Model::at(model.weights, 0)->rows), 1u);
  const std::vector<float> percent = values(Model::at(model.percent, 0));
  ASSERT_EQ(percent.size(), 2u);
  EXPECT_NEAR(percent[0], 100.0, 1e-3);
  // Its percent list is still as long as the factors asked for, with the last figure repeated.
  EXPECT_EQ(percent[1], percent[0]);
  EXPECT_EQ(packed(Model::at(model.weights, 1)->rows), 2u);
  destroy(x);
  destroy(labels);
}

// Three classes of four samples, each a cross about its mean, (10, 0),
// (0, 10) or (0, -10): each class's rows, the others' cleared, give X^T X
// diagonal, 402 along the mean's axis and 2 across it, so every class keeps
// both factors. A sample 0.5 off a class mean in each variable lies at
// 0.25/402 + 0.25/2 from that class and far from the others.
TEST_F(Mahalanobis, PerClassModelsPredictFromTheirOwnMeans) {
  AP4_ARRAY* x = array_of(12, 2, {11, 0, 9, 0, 10, 1, 10, -1,  //
                                  1, 10, -1, 10, 0, 11, 0, 9,  //
                                  1, -10, -1, -10, 0, -9, 0, -11});
  AP4_ARRAY* labels = labels_of({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2});
  Model model;
  // Three classes, two factors each, one model per class.
  ASSERT_EQ(calibrate(x, labels, 3, 2, model, 0, 1), 1u);
  const double class_means[3][2] = {{10, 0}, {0, 10}, {0, -10}};
  ASSERT_EQ(Model::count(model.means), 3u);
  for (uint32_t k = 0; k < 3; ++k) expect_near_all(values(Model::at(model.means, k)), class_means[k], 2, 1e-6);

  // The offset (0.5, 0.5) weighed by the diagonal 402 and 2 gives 0.25/402 + 0.25/2, about 0.1256.
  const double nearest = 0.25 / 402 + 0.25 / 2;
  for (uint32_t near = 0; near < 3; ++near) {
    SCOPED_TRACE(near);
    const double sample[2] = {class_means[near][0] + 0.5, class_means[near][1] + 0.5};
    AP4_ARRAY* test = array_of(1, 2, sample);
    Prediction out;
    predict(test, model, out);
    destroy(test);
    ASSERT_EQ(out.result, 1u);
    const Dense d = dense(out.distances);
    ASSERT_EQ(d.rows, 3u);
    ASSERT_EQ(d.columns, 3u);
    EXPECT_EQ(d.at(0, 0), near);
    // The tolerance is relative, since the far classes give much larger distances.
    EXPECT_NEAR(d.at(1, 0), nearest, 1e-5 * nearest);
    for (uint32_t r = 0; r < 3; ++r) {
      if (r > 0) {
        // Row 1 never falls from one column to the next.
        EXPECT_LE(d.at(1, r - 1), d.at(1, r));
      }
      // The distance from the class's own entries: t = L (x - mean), t^T W t.
      const auto k = static_cast<uint32_t>(d.at(0, r));
      ASSERT_LT(k, 3u);
      const Dense l = dense(Model::at(model.loadings, k));
      const Dense w = dense(Model::at(model.weights, k));
      const std::vector<float> mean = values(Model::at(model.means, k));
      // The offset as a 2 by 1 column, so that L times the offset gives the factors-by-1 scores.
      const Dense offset{2, 1, {sample[0] - mean[0], sample[1] - mean[1]}};
      const Dense t = multiply(l, offset);
      const double from_lists = multiply(transpose(t), multiply(w, t)).at(0, 0);
      EXPECT_NEAR(d.at(1, r), from_lists, 1e-5 * from_lists) << "class " << k;
    }
  }
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, EqualDistancesPutTheLaterClassFirst) {
  // Both classes hold (0,0) and (2,2), so their means and models are the same and any test lies at
  // the same distance from each.
  AP4_ARRAY* x = array_of(4, 2, {0, 0, 2, 2, 0, 0, 2, 2});
  AP4_ARRAY* labels = labels_of({0, 0, 1, 1});
  Model model;
  ASSERT_EQ(calibrate(x, labels, 2, 1, model), 1u);
  AP4_ARRAY* test = array_of(1, 2, {3, 0});
  Prediction out;
  predict(test, model, out);
  ASSERT_EQ(out.result, 1u);
  const std::vector<float> d = values(out.distances);
  // On a tie, class 1 takes the first column, and the two distances in row 1 are equal.
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_EQ(d[2], d[3]);
  destroy(test);
  destroy(x);
  destroy(labels);
}

TEST_F(Mahalanobis, RefusalsDeliverNothing) {
  AP4_ARRAY* x = training();
  AP4_ARRAY* labels = array_of(mahalref::samples, 1, mahalref::labels);
  AP4_ARRAY* short_labels = make(3, 1);
  {
    Model model;
    // Three labels for the longer X, and a negative class count, are both refused and leave the
    // lists empty.
    EXPECT_EQ(calibrate(x, short_labels, 2, 2, model), 0u);
    EXPECT_EQ(calibrate(x, labels, -1, 2, model), 0u);
    EXPECT_EQ(Model::count(model.means), 0u);
  }
  Model model;
  ASSERT_EQ(calibrate(x, labels, 2, mahalref::factors, model), 1u);
  // One variable too many for the model, and one count for two classes: each of these predictions
  // is refused.
  AP4_ARRAY* wrong_width = make(1, mahalref::variables + 1);
  AP4_ARRAY* test = make(1, mahalref::variables);
  GU3_HANDLE one_count = GU3_AllocateEx_MM(1, sizeof(uint16_t), 0, __FILE__, __LINE__);
  Prediction a;
  Prediction b;
  predict(wrong_width, model, a);
  predict(test, model, b, 0, 0, one_count);
  for (Prediction* out : {&a, &b}) {
    EXPECT_EQ(out->result, 0u);
    // A refusal delivers no arrays at all.
    EXPECT_EQ(out->distances, nullptr);
    EXPECT_EQ(out->scores, nullptr);
  }
  // An entry of another shape than the first's is refused, not read past.
  AP4_ARRAY* wide = make(mahalref::factors + 1, mahalref::variables);
  // A third entry whose loadings have one factor more than the first entry's, with a mean and
  // weights that fit it. The lists then disagree in shape and the prediction answers 0.
  ap40_Add_LLIST(model.loadings, reinterpret_cast<AP_OBJECT*>(wide));
  AP4_ARRAY* mean = make(1, mahalref::variables);
  ap40_Add_LLIST(model.means, reinterpret_cast<AP_OBJECT*>(mean));
  AP4_ARRAY* weights = make(mahalref::factors + 1, mahalref::factors + 1);
  ap40_Add_LLIST(model.weights, reinterpret_cast<AP_OBJECT*>(weights));
  Prediction c;
  predict(test, model, c);
  EXPECT_EQ(c.result, 0u);
  GU3_Free_MM(one_count);
  // The three arrays added to the lists are destroyed with the model.
  for (AP4_ARRAY* arr : {x, labels, short_labels, wrong_width, test}) destroy(arr);
}

}  // namespace
