/*
 * Checks assorted spectrum operations reached through messages and ap7d helpers: whether two
 * spectra's X spacing or post-peak counts agree, copying and appending to the object list a
 * spectrum carries, the ident code, a normalized copy of an X range, replacing a parameter object,
 * classifying stored data, and single-spectrum queries such as the Y unit scale. Spectra come from
 * the fixture's make and make_ramp. Tests that create or copy objects compare live counts before
 * and after, so copies, replaced members and sub-spectra must be freed when their owner is
 * destroyed.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spectrum/spectrum_fixture.h"

namespace {

using namespace spectrumtest;

class Queries : public SpectrumTest {};

// last_a and last_b are the last X of the two ramps; agree is the result expected in both orders.
struct SpacingPair {
  const char* name;
  float last_a;
  float last_b;
  uint32_t agree;
};

class SpacingAgreement : public Queries, public testing::WithParamInterface<SpacingPair> {};

// Two spectra of 11 points from X 0: spacing one tenth of the last X.
TEST_P(SpacingAgreement, HoldsWithinOnePercentOfTheLargerSpacing) {
  AP7_SPECTRUM* a = make_ramp(11, 0.0f, GetParam().last_a);
  AP7_SPECTRUM* b = make_ramp(11, 0.0f, GetParam().last_b);
  EXPECT_EQ(send(AP7_MSG_COMPARE_SPACING, a, b), GetParam().agree);
  // The pair is sent both ways, so agreement must not depend on which spectrum receives the
  // message.
  EXPECT_EQ(send(AP7_MSG_COMPARE_SPACING, b, a), GetParam().agree);
  EXPECT_EQ(destroy(a), 1u);
  EXPECT_EQ(destroy(b), 1u);
}

// The spacings are last / 10: 1.0 against 1.01 differ by about 0.99 percent of the larger and
// agree, while 1.0 against 1.02 differ by about 1.96 percent and do not. Spacings of opposite sign
// never agree, and neither do two spacings of 0.
INSTANTIATE_TEST_SUITE_P(Pairs, SpacingAgreement,
                         testing::Values(SpacingPair{"equal", 10.0f, 10.0f, 1},
                                         SpacingPair{"one_percent", 10.0f, 10.1f, 1},
                                         SpacingPair{"two_percent", 10.0f, 10.2f, 0},
                                         SpacingPair{"both_downward", -10.0f, -10.1f, 1},
                                         SpacingPair{"downward_and_upward", -10.0f, 10.0f, 0},
                                         SpacingPair{"both_zero", 0.0f, 0.0f, 0}),
                         [](const testing::TestParamInfo<SpacingPair>& info) { return std::string(info.param.name); });

TEST_F(Queries, ListCopyIsDeepAndReplacesTheOthersList) {
  const auto before = live_counts();
  AP7_SPECTRUM* source = make(1);
  AP7_SPECTRUM* target = make(1);
  // The list takes these text objects, so destroying the spectrum frees them.
  ap40_Add_LLIST(source->list, reinterpret_cast<AP_OBJECT*>(new_text("one")));
  ap40_Add_LLIST(source->list, reinterpret_cast<AP_OBJECT*>(new_text("two")));
  ap40_Add_LLIST(target->list, reinterpret_cast<AP_OBJECT*>(new_text("old")));
  // The target's "old" member is dropped, and the target gets its own list holding new copies of
  // the source's members, in the same order.
  EXPECT_EQ(send(AP7_MSG_COPY_LIST_TO, source, target), 1u);
  ASSERT_EQ(list_count(target->list), 2u);
  EXPECT_NE(packed(target->list), packed(source->list));
  EXPECT_NE(list_member(target->list, 0), list_member(source->list, 0));
  EXPECT_EQ(text_of(reinterpret_cast<AP48_TEXT*>(list_member(target->list, 1))), "two");
  EXPECT_EQ(list_count(source->list), 2u);
  EXPECT_EQ(destroy(source), 1u);
  EXPECT_EQ(destroy(target), 1u);
  // Equal counts show that the dropped member, the copies and both lists are all freed.
  EXPECT_EQ(live_counts(), before);
}

TEST_F(Queries, CopyListDuplicatesTheSourcesListIntoTheTarget) {
  AP7_SPECTRUM* source = make(1);
  AP7_SPECTRUM* target = make(1);
  ap40_Add_LLIST(source->list, reinterpret_cast<AP_OBJECT*>(new_text("member")));
  EXPECT_EQ(ap7d_CopyList(source, target), 1);
  ASSERT_EQ(list_count(target->list), 1u);
  EXPECT_EQ(text_of(reinterpret_cast<AP48_TEXT*>(list_member(target->list, 0))), "member");
  EXPECT_EQ(list_count(source->list), 1u);
  EXPECT_EQ(destroy(source), 1u);
  EXPECT_EQ(destroy(target), 1u);
}

TEST_F(Queries, CopyListFromAddsTheObjectItselfAfterTheMembers) {
  AP7_SPECTRUM* spectrum = make(1);
  ap40_Add_LLIST(spectrum->list, reinterpret_cast<AP_OBJECT*>(new_text("first")));
  AP48_TEXT* added = new_text("added");
  // The object itself, not a copy, is appended after the existing member. A null spectrum or a
  // null object returns 0.
  EXPECT_EQ(ap7d_CopyListFrom(spectrum, reinterpret_cast<AP_OBJECT*>(added)), 1);
  ASSERT_EQ(list_count(spectrum->list), 2u);
  EXPECT_EQ(list_member(spectrum->list, 1), reinterpret_cast<AP_OBJECT*>(added));
  EXPECT_EQ(ap7d_CopyListFrom(spectrum, nullptr), 0);
  EXPECT_EQ(ap7d_CopyListFrom(nullptr, reinterpret_cast<AP_OBJECT*>(added)), 0);
  EXPECT_EQ(destroy(spectrum), 1u);  // the list takes its members with it
}

TEST_F(Queries, ASpectrumWithoutAListLeavesTheOthersList) {
  AP7_SPECTRUM* source = make(1);
  AP7_SPECTRUM* target = make(1);
  ap40_Add_LLIST(target->list, reinterpret_cast<AP_OBJECT*>(new_text("kept")));
  AP40_LLIST* list = source->list;
  // With no list on the source, copying returns 1 and leaves the target's list as it was; a null
  // target returns 0. The list is put back so destroy frees it.
  source->list = nullptr;
  EXPECT_EQ(send(AP7_MSG_COPY_LIST_TO, source, target), 1u);
  EXPECT_EQ(list_count(target->list), 1u);
  EXPECT_EQ(send(AP7_MSG_COPY_LIST_TO, source, nullptr), 0u);
  source->list = list;
  EXPECT_EQ(destroy(source), 1u);
  EXPECT_EQ(destroy(target), 1u);
}

TEST_F(Queries, PostPeakCountsAgreeWithinFivePercent) {
  AP7_SPECTRUM* a = make(2);
  AP7_SPECTRUM* b = make(2);
  struct Case {
    uint32_t first;
    uint32_t second;
    uint32_t agree;
  };
  // A difference of 5 on a count of 100 is refused whether the other count is 105 or 95, while 4
  // is accepted, so the bound is strict. Two zeros agree, but 0 against 5 do not.
  for (const Case& c : {Case{0, 0, 1}, Case{0, 5, 0}, Case{100, 105, 0}, Case{100, 104, 1}, Case{100, 95, 0}}) {
    record(a).NumPostPeakPts = c.first;
    record(b).NumPostPeakPts = c.second;
    EXPECT_EQ(send(AP7_MSG_COMPARE_HEADER_FIELD, a, b), c.agree) << c.first << " " << c.second;
  }
  EXPECT_EQ(destroy(a), 1u);
  EXPECT_EQ(destroy(b), 1u);
}

TEST_F(Queries, IdentCodeTakesTheTextsLastDigitsAndTheNumber) {
  AP7_SPECTRUM* spectrum = make(2);
  // The code is eight digits: the text's last three digits, zero-padded, then the number's last
  // five. "AB12" with 345 gives 012 and 00345, "X" has no digits and gives 000, and "run 98765"
  // with 123456 gives 765 and 23456.
  AP7_IDENTCODEPARM parameter{"AB12", 345};
  ASSERT_EQ(send(AP7_MSG_SET_IDENT_CODE, spectrum, &parameter), 1u);
  EXPECT_STREQ(record(spectrum).p49, "01200345");
  parameter = {"X", 7};
  ASSERT_EQ(send(AP7_MSG_SET_IDENT_CODE, spectrum, &parameter), 1u);
  EXPECT_STREQ(record(spectrum).p49, "00000007");
  parameter = {"run 98765", 123456};
  ASSERT_EQ(send(AP7_MSG_SET_IDENT_CODE, spectrum, &parameter), 1u);
  EXPECT_STREQ(record(spectrum).p49, "76523456");
  EXPECT_EQ(destroy(spectrum), 1u);
}

TEST_F(Queries, NormalizedRangeIsCutAndScaledToItsLargestValue) {
  const auto counts = live_counts();
  AP7_SPECTRUM* spectrum = make_ramp(5, 0.0f, 4.0f);
  // On the ramp X 0..4 with values 1..5, the range 1..3 picks 2, 3, 4; divided by the largest, 4,
  // these give 0.5, 0.75, 1. The source keeps its values, and a range wholly off the axis returns
  // 0.
  AP7_XRANGEPARM parameter{1.0f, 3.0f};
  auto* copy = ap_result_object<AP7_SPECTRUM>(send(AP7_MSG_NEW_NORMALIZED_RANGE, spectrum, &parameter));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(values(copy), (std::vector<float>{0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(values(spectrum), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(destroy(copy), 1u);
  parameter = {10.0f, 20.0f};
  EXPECT_EQ(send(AP7_MSG_NEW_NORMALIZED_RANGE, spectrum, &parameter), 0u);
  EXPECT_EQ(destroy(spectrum), 1u);
  EXPECT_EQ(live_counts(), counts);
}

TEST_F(Queries, AttachingASecondParameterObjectOfAClassReplacesTheFirst) {
  const auto counts = live_counts();
  AP7_SPECTRUM* spectrum = make(2);
  AP_OBJECT* first = ap2_New_OBJ(AP43_CLASS_ID, nullptr);
  AP_OBJECT* second = ap2_New_OBJ(AP43_CLASS_ID, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The class table's live count for AP43 is read so the test can see whether the replaced object
  // is deleted.
  const uint16_t live_titles = APX_GetClassTable()->classes[AP43_CLASS_ID].live;
  EXPECT_EQ(send(AP7_MSG_ATTACH_PARAMETER_OBJECT, spectrum, first), 1u);
  uint16_t title_class = AP43_CLASS_ID;
  EXPECT_EQ(ap_result_object<AP_OBJECT>(send(AP7_MSG_FIND_LIST_ITEM, spectrum, &title_class)), first);
  EXPECT_EQ(send(AP7_MSG_ATTACH_PARAMETER_OBJECT, spectrum, second), 1u);
  EXPECT_EQ(ap_result_object<AP_OBJECT>(send(AP7_MSG_FIND_LIST_ITEM, spectrum, &title_class)), second);
  EXPECT_EQ(list_count(spectrum->list), 1u);
  // One fewer live AP43 object means the spectrum deleted the first one when the second replaced
  // it.
  EXPECT_EQ(APX_GetClassTable()->classes[AP43_CLASS_ID].live, live_titles - 1);
  uint16_t none = 0;
  // Asking for class 0 returns the list itself rather than a member.
  EXPECT_EQ(ap_result_object<AP40_LLIST>(send(AP7_MSG_FIND_LIST_ITEM, spectrum, &none)), spectrum->list);
  // A spectrum is no parameter object.
  AP7_SPECTRUM* other = make(2);
  // The refused spectrum is not taken over, so the test still destroys it.
  EXPECT_EQ(send(AP7_MSG_ATTACH_PARAMETER_OBJECT, spectrum, other), 0u);
  EXPECT_EQ(destroy(other), 1u);
  EXPECT_EQ(destroy(spectrum), 1u);
  EXPECT_EQ(live_counts(), counts);
}

// The stored sample is either held as sub-spectrum B (an interferogram,
// whatever the spectrum's own unit) or named by a file that is not there;
// an interferogram is its own sample, so it always reads back.
TEST_F(Queries, StoredDataClassesByYUnitAndWhetherTheStoredSampleReadsBack) {
  struct Case {
    uint32_t y_units;
    bool stored;
    uint32_t expected;
  };
  const auto counts = live_counts();
  // Y unit 22 gives 1 whether a sample is stored or not. With a stored sample, 15 gives 2 and 19
  // and 17 give 3; without one, 15 and 19 give 5, and 17 and 16 give 6, as does a null spectrum.
  for (const Case& c : {Case{22, true, 1}, Case{22, false, 1}, Case{15, true, 2}, Case{19, true, 3}, Case{17, true, 3},
                        Case{15, false, 5}, Case{19, false, 5}, Case{17, false, 6}, Case{16, false, 6}}) {
    AP7_SPECTRUM* spectrum = make_ramp(3, 0.0f, 2.0f);
    record(spectrum).y_units = c.y_units;
    if (c.stored) {
      AP7_SPECTRUM* sample = make_ramp(3, 0.0f, 2.0f);
      record(sample).y_units = AP41_YUNITS_INTERFEROGRAM;
      // The sample becomes sub-spectrum B and is owned by the spectrum, which is the only one
      // destroyed.
      ASSERT_EQ(ap7b_SetNameAndSubSpectra(spectrum, nullptr, nullptr, sample), 1);
    } else {
      // Only a file name that does not exist is set, so nothing can be read back.
      ASSERT_EQ(ap7b_SetNameAndSubSpectra(spectrum, "/nowhere/missing.spa", nullptr, nullptr), 1);
    }
    EXPECT_EQ(send(AP7_MSG_CLASSIFY_STORED_DATA, spectrum), c.expected)
        << "Y unit " << c.y_units << (c.stored ? ", stored" : ", not stored");
    EXPECT_EQ(destroy(spectrum), 1u);
  }
  EXPECT_EQ(live_counts(), counts) << "the copy read back is deleted";
  EXPECT_EQ(ap7d_ClassifyStoredData(nullptr), 6);
}

TEST_F(Queries, HistoryStampAnswersForAnyObjectAndYUnitScales) {
  AP7_SPECTRUM* spectrum = make_ramp(3, 0.0f, 2.0f);
  EXPECT_EQ(send(AP7_MSG_HISTORY_STAMP, spectrum), 1u);
  EXPECT_EQ(ap7d_HistoryStamp(nullptr), 0u);
  // Unit 16 scales by 100, 23 by 1 and 27 by 3. Unit 17, like a null spectrum, gives 0.
  record(spectrum).y_units = 16;
  EXPECT_EQ(ap7d_GetYUnitScale(spectrum), 100.0f);
  record(spectrum).y_units = 23;
  EXPECT_EQ(ap7d_GetYUnitScale(spectrum), 1.0f);
  record(spectrum).y_units = 27;
  EXPECT_EQ(ap7d_GetYUnitScale(spectrum), 3.0f);
  record(spectrum).y_units = 17;
  EXPECT_EQ(ap7d_GetYUnitScale(spectrum), 0.0f);
  EXPECT_EQ(ap7d_GetYUnitScale(nullptr), 0.0f);
  EXPECT_EQ(send(AP7_MSG_PEAK_DIRECTION, spectrum), 1u);
  EXPECT_EQ(destroy(spectrum), 1u);
}

}  // namespace
