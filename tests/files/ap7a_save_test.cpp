/*
 * Exercises ap7a_SaveSigned, which saves a spectrum or a list and, when the host offers security
 * services, signs the file it wrote. The SaveSigned fixture registers a dispatcher for a test
 * class whose objects fail every message. offer_signatures loads the signature library, enters it
 * and the host program into the host's module table, and records how many sign calls the library
 * has counted so far. Tests compare sign_calls() against that baseline and read the newest call's
 * arguments through last_call; both need offer_signatures to have run first. TearDown removes the
 * module entries under both names and unregisters the test class before the base fixture cleans
 * up.
 */
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "files/spectrum_files_fixture.h"
#include "platform/modules.h"

namespace {

using spfiletest::SpectrumFiles;

using SignCallsFn = int32_t (*)(int32_t, uint32_t*, uint32_t*, uint32_t*);
using SignedTextFn = const char* (*)(int32_t, int32_t);

// An object of a test class that answers nothing, not even being marked
// saved: in place of a spectrum's (empty) list it stands for a part whose
// bookkeeping fails.
constexpr uint16_t kStubbornClass = 215;
// Holds only a class id, so a Stubborn can sit where an object is expected and have its messages
// answered by stubborn_dispatcher.
struct Stubborn {
  uint16_t class_id = kStubbornClass;
};
// Answers 0 to every message, so any step that sends to a Stubborn reports failure, marking it
// saved included.
uint32_t stubborn_dispatcher(void*, uint16_t, void*) { return 0; }

class SaveSigned : public SpectrumFiles {
 protected:
  void SetUp() override {
    SpectrumFiles::SetUp();
    // Registered for each test so that the list swap in
    // AFailedBookkeepingStepAfterAWholeWriteKeepsTheFileUnsigned has a dispatcher to reach.
    GU2_ImmedSetDispatcher(kStubbornClass, stubborn_dispatcher);
  }
  void TearDown() override {
    // The signature library stays loaded for the process, as the save keeps
    // its entry point; only the host's table of modules is put back.
    while (HINSTANCE instance = GU4_GetDLLInst(AP7_SIGNATURE_LIBRARY)) GU4_RemoveDLLInst(instance);
    while (HINSTANCE instance = GU4_GetDLLInst("talvo32.exe")) GU4_RemoveDLLInst(instance);
    // Each loop above runs until no entry of that name is left, so entries added more than once
    // are all removed. The test class then loses its dispatcher, so later tests start without it.
    GU2_ImmedSetDispatcher(kStubbornClass, nullptr);
    SpectrumFiles::TearDown();
  }

  // The host of a workstation that offers signatures: its program and the
  // signature library it has loaded (the stand-in of the tests).
  void offer_signatures() {
    testsupport::place_module(SIGNATURE_MODULE, testsupport::home() + "/windows/system/talvo_cr.so");
    library_ = LoadLibraryA(AP7_SIGNATURE_LIBRARY);
    ASSERT_NE(library_, nullptr);
    ASSERT_EQ(GU4_AddDLLInst(AP7_SIGNATURE_LIBRARY, library_, 0), 1);
    ASSERT_EQ(GU4_AddDLLInst("talvo32.exe", GetModuleHandleA(nullptr), 0), 1);
    // Services count as supported only once both the library and the host program are registered;
    // the first test checks the unregistered side.
    ASSERT_EQ(GU4_SupportsSecurityServices(), 1);
    calls_ = reinterpret_cast<SignCallsFn>(GetProcAddress(library_, "StandIn_SignCalls"));
    text_ = reinterpret_cast<SignedTextFn>(GetProcAddress(library_, "StandIn_SignedText"));
    ASSERT_NE(calls_, nullptr);
    // The library stays loaded between tests and keeps counting, so tests compare against this
    // baseline rather than against zero.
    signed_before_ = sign_calls();
  }
  int32_t sign_calls() {
    uint32_t first = 0, count = 0, last = 0;
    // Index -1 asks for the number of recorded calls. Before offer_signatures there is no library
    // and the count is 0.
    return calls_ != nullptr ? calls_(-1, &first, &count, &last) : 0;
  }
  // The arguments of the last call of AP135_SignFile.
  std::string last_call() {
    uint32_t first = 0, count = 0, last = 0;
    const int32_t index = calls_(-1, &first, &count, &last) - 1;
    calls_(index, &first, &count, &last);
    return std::to_string(first) + " " + std::to_string(count) + " " + text_(index, 0) + " " + text_(index, 1) + " " +
           std::to_string(last);
  }

  AP7_SPECTRUM* at_path(AP7_SPECTRUM* spectrum, const std::string& file) {
    EXPECT_EQ(ap7b_SetFilePath(spectrum, file.c_str()), 1);
    return spectrum;
  }
  // The change state arrives in the message's 32-bit result; the cast recovers its signed 16-bit
  // value for comparison with AP2_SAVED.
  static int16_t state(void* object) { return static_cast<int16_t>(send(AP_MSG_GET_CHANGE_STATE, object)); }

  const std::string file_ = path("signed.spa");
  HMODULE library_ = nullptr;
  SignCallsFn calls_ = nullptr;
  SignedTextFn text_ = nullptr;
  int32_t signed_before_ = 0;
};

TEST_F(SaveSigned, WithoutSignatureServicesTheFileIsWrittenAndNothingSigned) {
  // offer_signatures is not called here, so services are off and only the write is checked.
  ASSERT_EQ(GU4_SupportsSecurityServices(), 0);
  AP7_SPECTRUM* saved = at_path(spectrum({1, 2}), file_);
  EXPECT_EQ(send(AP_MSG_SAVE, saved), 1u) << "message 14 of the spectrum";
  EXPECT_TRUE(testsupport::file_exists(file_));
}

TEST_F(SaveSigned, EveryPartOfTheSpectrumIsMarkedSaved) {
  AP7_SPECTRUM* saved = at_path(spectrum({1, 2}), file_);
  // Both sub-spectra and a text object in the list are added so that every part walked below
  // exists and is not null.
  ap7b_SetNameAndSubSpectra(saved, nullptr, hand_over(spectrum({1}, 22, 0, 0)), hand_over(spectrum({2}, 22, 0, 0)));
  ap40_Add_LLIST(saved->list, ap2_New_OBJ(AP43_CLASS_ID, nullptr));
  ASSERT_EQ(ap7a_SaveSigned(reinterpret_cast<AP_OBJECT*>(saved)), 1u);
  for (void* part : std::initializer_list<void*>{saved->data, saved->header, saved->annotation, saved->subSpectrumA,
                                                 saved->subSpectrumB, saved->history, saved->comment, saved->list})
    EXPECT_EQ(state(part), AP2_SAVED);
}

TEST_F(SaveSigned, WithSignatureServicesAndNoHostSettingsEverySaveIsSigned) {
  ASSERT_NO_FATAL_FAILURE(offer_signatures());
  AP7_SPECTRUM* saved = at_path(spectrum({1, 2}), file_);
  ASSERT_EQ(ap7a_SaveSigned(reinterpret_cast<AP_OBJECT*>(saved)), 1u);
  // Exactly one sign call per save. The file path is its second string, and its first, count and
  // last words are 1, 2 and 0.
  ASSERT_EQ(sign_calls(), signed_before_ + 1);
  EXPECT_EQ(last_call(), "1 2 AP135_SignFile " + file_ + " 0");
}

TEST_F(SaveSigned, AFailedSaveIsNotSignedAndLeavesNoFile) {
  ASSERT_NO_FATAL_FAILURE(offer_signatures());
  // SIGXFSZ is ignored so that a write past the 700-byte limit fails as an error instead of ending
  // the process. The limit and the signal are put back right after the save, before the checks
  // run.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit former{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &former), 0);
  rlimit limit = former;
  limit.rlim_cur = 700;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const uint16_t saved = ap7a_SaveSigned(reinterpret_cast<AP_OBJECT*>(at_path(spectrum({1, 2, 3}), file_)));
  setrlimit(RLIMIT_FSIZE, &former);
  std::signal(SIGXFSZ, SIG_DFL);
  // The three-value file outgrows the limit, so the save reports 0, no file remains and no sign
  // call is made.
  EXPECT_EQ(saved, 0);
  EXPECT_FALSE(testsupport::file_exists(file_));
  EXPECT_EQ(sign_calls(), signed_before_);
}

TEST_F(SaveSigned, AFailedBookkeepingStepAfterAWholeWriteKeepsTheFileUnsigned) {
  ASSERT_NO_FATAL_FAILURE(offer_signatures());
  AP7_SPECTRUM* saved = at_path(spectrum({1, 2}), file_);
  Stubborn stubborn;
  AP40_LLIST* list = saved->list;
  // The stack Stubborn takes the list's place only for the save. The real list goes back at once,
  // so everything that later touches the spectrum sees its own list.
  saved->list = reinterpret_cast<AP40_LLIST*>(&stubborn);
  const uint16_t result = ap7a_SaveSigned(reinterpret_cast<AP_OBJECT*>(saved));
  saved->list = list;
  EXPECT_EQ(result, 0) << "the failed step is reported";
  EXPECT_TRUE(testsupport::file_exists(file_)) << "the file written whole stays";
  EXPECT_EQ(sign_calls(), signed_before_);
  // Reading the file back shows it is complete, though the save reported 0.
  AP21_SPECTRUM_FILE* reader = named_spectrum_file(file_);
  ASSERT_EQ(open(reader, AP20_MODE_READ, 0).result, 1u);
  EXPECT_NE(keep(ap_result_object<AP_OBJECT>(send(AP21_MSG_READ, reader))), nullptr);
}

TEST_F(SaveSigned, AListIsSavedAsAGroupFileAndSignedUnderItsTitle) {
  ASSERT_NO_FATAL_FAILURE(offer_signatures());
  spfiletest::TestGroupClass& group = install_group_class();
  // The list holds only the title object. The save takes its text as the group file's name,
  // removes it from the list and signs under that name.
  AP40_LLIST* list = ap40_New_LLIST(nullptr, AP40_NO_KEY);
  AP_OBJECT* title = ap2_New_OBJ(AP43_CLASS_ID, nullptr);
  GU2_SetParmValue_MSG(title, AP43_TEXT_PARM, const_cast<char*>("group.spg"));
  ap40_Add_LLIST(list, title);
  EXPECT_EQ(ap7a_SaveSigned(reinterpret_cast<AP_OBJECT*>(list)), 1u);
  EXPECT_EQ(group.format_class, AP52_CLASS_ID);
  EXPECT_EQ(spectrumtest::list_count(list), 0u);
  EXPECT_EQ(last_call(), "1 2 AP135_SignFile group.spg 0");
  ap40_Destroy_LLIST(list, nullptr, 1);
}

TEST_F(SaveSigned, AnObjectOfAnotherClassIsNotSaved) {
  AP_OBJECT* text = ap2_New_OBJ(AP48_CLASS_ID, nullptr);
  // An AP48 object is neither a spectrum nor a list, so nothing is saved; it is then destroyed by
  // message.
  EXPECT_EQ(ap7a_SaveSigned(text), 0);
  AP_WINDOWPARM none{nullptr, 0};
  send(AP_MSG_DESTROY, text, &none);
}

}  // namespace
