// What the converter tells the host when a group file cannot hold the
// traces' sections: the traces, the sections they need and the most a
// group file holds.
#include <string>

#include "apcomlib/spectrum/spectrum.h"
#include "converter/importjob.h"
#include "module_fixture.h"

namespace convertertest {
namespace {

class GroupCapacity : public AttachedModule {
 protected:
  void TearDown() override {
    if (list_ != nullptr) ap40_Destroy_LLIST(list_, nullptr, 1);
    AttachedModule::TearDown();
  }

  // A list of `count` spectra of 2 points, with a history text and a
  // comment when `worded`: 7 sections each (header block, extension,
  // member record, history bits and text, comment, values), else 5.
  AP40_LLIST* spectra(uint32_t count, bool worded) {
    list_ = ap40_New_LLIST(nullptr, AP40_NO_KEY);
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t class_id = AP7_CLASS_ID;
      AP7_NEWPARM parameter{2, nullptr};
      auto* spectrum = ap_result_object<AP7_SPECTRUM>(GU2_DoMethod_MSG(AP_MSG_NEW, &class_id, &parameter));
      if (worded) {
        EXPECT_EQ(ap7d_SetHistoryText(spectrum, "made"), 1u);
        EXPECT_EQ(ap7d_SetCommentText(spectrum, "seen"), 1u);
      }
      EXPECT_NE(ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(spectrum)), AP40_NO_INDEX);
    }
    return list_;
  }

  AP40_LLIST* list_ = nullptr;
};

TEST_F(GroupCapacity, TheTracesAreSaidWithTheSectionsTheyNeed) {
  EXPECT_EQ(converter::CGamlImportJob::WhyGroupTooLarge(spectra(9364, true)),
            "the group of 9364 traces needs 65548 sections, and a group file holds at most 65535");
}

// Where the write refused what the sizing did not count on, the sections
// are not known, only that they are too many.
TEST_F(GroupCapacity, SectionsTheSizingDoesNotCountAreSaidToBeTooMany) {
  EXPECT_EQ(converter::CGamlImportJob::WhyGroupTooLarge(spectra(3, false)),
            "the group of 3 traces needs more than 65535 sections, and a group file holds at most 65535");
}

}  // namespace
}  // namespace convertertest
