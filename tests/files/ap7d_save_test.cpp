/*
 * Exercises ap7d_SaveToFile and the spectrum messages that save in a given format class: a whole
 * spectrum, a region of a spectrum, and a list that becomes a group file named by its title
 * object. SaveInAFormat adds what the failure cases need: a file-size cap whose limit and signal
 * handling TearDown restores, a ReadOnlyHost for redirected file access, and leave_error to preset
 * the file classes' shared error word. SaveAList owns a list and hands its remaining members over
 * in TearDown. SaveAGroupOnAFullDisk caps the free space the platform reports. Failure tests check
 * that the file begun does not stay, and some check that no file object of the save stays live.
 */
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/spectrum_files_fixture.h"
#include "platform/files.h"
#include "support/privileges.h"

namespace {

using spfiletest::SpectrumFiles;

// A host's file-access object that opens every file the save creates for
// reading only: the file comes to be, but nothing can be written to it, as
// on a disk that refuses writes.
class ReadOnlyHost : public IVlRedirectFileAccess {
 public:
  // Offers no other interface and clears the out pointer when one is given.
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object != nullptr) *object = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the object is a fixture member and is never freed through Release.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                    DWORD flags, HANDLE template_file) override {
    // For a write request the file is first created for real and closed, so it exists on disk,
    // then reopened as existing and for reading only. A failed creation is passed back unchanged.
    // Requests without write access go straight through.
    if (access & GENERIC_WRITE) {
      HANDLE created = CreateFileA(name, access, share, security, disposition, flags, template_file);
      if (created == INVALID_HANDLE_VALUE) return created;
      ::CloseHandle(created);
      access = GENERIC_READ;
      disposition = OPEN_EXISTING;
    }
    return CreateFileA(name, access, share, security, disposition, flags, template_file);
  }
  BOOL CloseHandle(HANDLE file) override { return ::CloseHandle(file); }
};

class SaveInAFormat : public SpectrumFiles {
 protected:
  void TearDown() override {
    // former_limit_ holds a value only after limit_file_size ran, so otherwise nothing is
    // restored.
    if (limited_) {
      setrlimit(RLIMIT_FSIZE, &former_limit_);
      std::signal(SIGXFSZ, SIG_DFL);
    }
    SpectrumFiles::TearDown();
  }

  // Files of this process cannot grow beyond the bytes given, as on a full
  // disk; a write beyond fails instead of ending the process.
  void limit_file_size(rlim_t bytes) {
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &former_limit_), 0);
    // The signal is ignored before the cap is set, so the first write past the cap returns an
    // error instead of raising SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = former_limit_;
    limit.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    limited_ = true;
  }

  AP7_SPECTRUM* at_path(AP7_SPECTRUM* spectrum, const std::string& file) {
    EXPECT_EQ(ap7b_SetFilePath(spectrum, file.c_str()), 1);
    return spectrum;
  }
  static uint32_t save_to_file(AP7_SPECTRUM* spectrum, uint16_t format_class) {
    // The format class is the only field set; AP7_MSG_SAVE_TO_FILE writes in that class's format.
    AP7_SAVEPARM parameter{format_class};
    return send(AP7_MSG_SAVE_TO_FILE, spectrum, &parameter);
  }
  // Presets the file classes' error word, as an earlier call may leave it.
  void leave_error(uint16_t code) {
    // The error word belongs to the file classes, not to one file, so a throwaway file object can
    // set it for the save that follows.
    AP20_FILE* other = make_file();
    AP20_WORDPARM parameter{code};
    ASSERT_EQ(send(AP20_MSG_SET_ERROR, other, &parameter), 1u);
    destroy(other);
  }

  const std::string file_ = path("out.spa");
  ReadOnlyHost host_;

 private:
  bool limited_ = false;
  rlimit former_limit_{};
};

// ---------------------------------------------------------------------------
// A spectrum (message 200)

TEST_F(SaveInAFormat, SpectrumIsWrittenThroughItsFormatAndMarkedSaved) {
  AP7_SPECTRUM* saved = at_path(spectrum({1, 2, 3}), file_);
  EXPECT_EQ(save_to_file(saved, AP45_CLASS_ID), 1u);
  // The data part is marked saved once the write succeeds.
  EXPECT_EQ(static_cast<int16_t>(send(AP_MSG_GET_CHANGE_STATE, saved->data)), AP2_SAVED);
  AP21_SPECTRUM_FILE* reader = named_spectrum_file(file_);
  // Opening reports the file's format class, which shows the file was written in AP45's format.
  ASSERT_EQ(open(reader, AP20_MODE_READ, 0).class_id, AP45_CLASS_ID);
  AP7_SPECTRUM* read = keep(ap_result_object<AP_OBJECT>(send(AP21_MSG_READ, reader)));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(spectrumtest::values(read), std::vector<float>({1, 2, 3}));
  // The one live spectrum-file object is the reader made here.
  EXPECT_EQ(APX_GetClassTable()->classes[AP21_CLASS_ID].live, 1) << "the save's own file object is gone";
}

TEST_F(SaveInAFormat, EmptyPathSavesNothing) {
  // A spectrum with no path set fails, and no spectrum-file object is left live.
  EXPECT_EQ(save_to_file(spectrum({1}), AP45_CLASS_ID), 0u);
  EXPECT_EQ(APX_GetClassTable()->classes[AP21_CLASS_ID].live, 0);
}

TEST_F(SaveInAFormat, NoFormatClassSavesNothing) {
  // Format class 0 is refused, and no file is created.
  EXPECT_EQ(save_to_file(at_path(spectrum({1}), file_), 0), 0u);
  EXPECT_FALSE(testsupport::file_exists(file_));
}

TEST_F(SaveInAFormat, MissingFolderSavesNothing) {
  const std::string inside = path("missing/out.spa");
  // The folder is never created, so the open fails and leaves nothing.
  EXPECT_EQ(save_to_file(at_path(spectrum({1}), inside), AP45_CLASS_ID), 0u);
  EXPECT_FALSE(testsupport::file_exists(inside));
}

// Permissions do not bind root, which saves as another user (its
// file-system user) instead, in a folder that user may enter.
TEST_F(SaveInAFormat, AFolderWithoutWritePermissionKeepsNoFile) {
  const testsupport::OtherUserFolder shared;
  // Root would pass the permission check, so a root run saves with its file-system uid switched to
  // kOtherUser. The test is skipped when that user lacks something it needs in the shared folder.
  const bool as_other_user = geteuid() == 0;
  const std::string lacking = as_other_user ? testsupport::missing_for_other_user(shared.path()) : "";
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  const std::string locked = shared.path() + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);  // whatever the umask
  const std::string inside = locked + "/out.spa";
  if (as_other_user) setfsuid(testsupport::kOtherUser);
  const auto saved = save_to_file(at_path(spectrum({1}), inside), AP45_CLASS_ID);
  // The file-system uid goes back to root before the checks and the fixture's cleanup.
  if (as_other_user) setfsuid(0);
  EXPECT_EQ(saved, 0u);
  EXPECT_FALSE(testsupport::file_exists(inside));
}

TEST_F(SaveInAFormat, AFolderThatRefusesWritesKeepsNoFile) {
  // File creation now goes through host_, whose files are created but opened for reading only, so
  // the first write fails after the file exists.
  APX_TurnonFileRedirection(&host_);
  EXPECT_EQ(save_to_file(at_path(spectrum({1, 2}), file_), AP45_CLASS_ID), 0u);
  EXPECT_FALSE(testsupport::file_exists(file_)) << "the file begun is deleted";
}

TEST_F(SaveInAFormat, AFullDiskKeepsNoFile) {
  limit_file_size(700);  // the header, the directory and the header block
  EXPECT_EQ(save_to_file(at_path(spectrum({1, 2, 3, 4}), file_), AP45_CLASS_ID), 0u);
  EXPECT_FALSE(testsupport::file_exists(file_));
}

TEST_F(SaveInAFormat, AnErrorLeftByAnEarlierCallDoesNotKeepAFailedFile) {
  // An interferogram error left by an earlier call must not count as this save's own: with the cap
  // making the write fail, the begun file is still removed.
  leave_error(AP20_ERROR_INTERFEROGRAMS);
  limit_file_size(700);
  EXPECT_EQ(save_to_file(at_path(spectrum({1, 2, 3, 4}), file_), AP45_CLASS_ID), 0u);
  EXPECT_FALSE(testsupport::file_exists(file_));
}

TEST_F(SaveInAFormat, ASpectrumWrittenWholeWhoseInterferogramsFailedKeepsItsFile) {
  AP7_SPECTRUM* plain = at_path(spectrum({1, 2}), path("plain.spa"));
  // plain.spa holds no interferograms, so a spectrum naming it fails only in the interferogram
  // step.
  ASSERT_EQ(save_to_file(plain, AP45_CLASS_ID), 1u);
  // It refers to a file that holds no interferograms.
  AP7_SPECTRUM* saved = at_path(spectrum({5, 6}), file_);
  // Naming plain.spa links this spectrum to that file; no sub-spectra are set.
  ap7b_SetNameAndSubSpectra(saved, path("plain.spa").c_str(), nullptr, nullptr);
  // The save reports 0 with the interferogram error raised by this save, yet the spectrum itself
  // was written whole, so its file is kept and reads back as 5 and 6. In the test above the same
  // error was only left from before, and the file was removed.
  EXPECT_EQ(save_to_file(saved, AP45_CLASS_ID), 0u);
  EXPECT_EQ(ap20_GetClassError(), AP20_ERROR_INTERFEROGRAMS);
  ASSERT_TRUE(testsupport::file_exists(file_));
  AP21_SPECTRUM_FILE* reader = named_spectrum_file(file_);
  ASSERT_EQ(open(reader, AP20_MODE_READ, 0).result, 1u);
  AP7_SPECTRUM* read = keep(ap_result_object<AP_OBJECT>(send(AP21_MSG_READ, reader)));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(spectrumtest::values(read), std::vector<float>({5, 6}));
}

// ---------------------------------------------------------------------------
// A region of a spectrum (message 208)

TEST_F(SaveInAFormat, RegionGoesToTheFormatObjectAndAFailureDeletesTheFile) {
  install_format(25, 0);
  AP7_SPECTRUM* saved = at_path(spectrum({1, 2}), path("region.txt"));
  // The region from 100 to 200 and format class 25 go in AP7_SAVERANGEPARM; install_format above
  // sets up that class for the range message.
  AP7_SAVERANGEPARM parameter{25, 100.0f, 200.0f};
  EXPECT_EQ(send(AP7_MSG_SAVE_RANGE_TO_FILE, saved, &parameter), 0u) << "the test format writes no region";
  EXPECT_FALSE(testsupport::file_exists(path("region.txt")));
}

// ---------------------------------------------------------------------------
// A list of spectra

AP_OBJECT* title(const char* text) {
  // Makes the text object whose text a list save takes as the file name.
  AP_OBJECT* made = ap2_New_OBJ(AP43_CLASS_ID, nullptr);
  GU2_SetParmValue_MSG(made, AP43_TEXT_PARM, const_cast<char*>(text));
  return made;
}

// The list owns its members: the spectra added to it are the list's to
// destroy.
class SaveAList : public SaveInAFormat {
 protected:
  void SetUp() override {
    SaveInAFormat::SetUp();
    list_ = ap40_New_LLIST(nullptr, AP40_NO_KEY);
  }
  void TearDown() override {
    // Members still in the list are handed over before ap40_Destroy_LLIST, so each one is
    // destroyed once, by the list that owns it.
    for (uint32_t index = 0; index < spectrumtest::list_count(list_); ++index)
      hand_over(reinterpret_cast<AP7_SPECTRUM*>(spectrumtest::list_member(list_, index)));
    ap40_Destroy_LLIST(list_, nullptr, 1);
    SaveInAFormat::TearDown();
  }
  AP40_LLIST* list_ = nullptr;
};

TEST_F(SaveAList, TheTitleNamesTheGroupFileAndLeavesTheList) {
  spfiletest::TestGroupClass& group = install_group_class();
  AP7_SPECTRUM* first = spectrum({1});
  AP7_SPECTRUM* second = spectrum({2});
  ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(first));
  ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(second));
  ap40_Add_LLIST(list_, title("C:\\out\\group.spg"));
  EXPECT_EQ(ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list_), AP52_CLASS_ID), 1u);
  // The title names the file. The group object is opened in create mode with AP52's format, the
  // two spectra are saved in list order, and only the title leaves the list.
  EXPECT_EQ(group.name, "C:\\out\\group.spg");
  EXPECT_EQ(group.mode, AP20_MODE_CREATE);
  EXPECT_EQ(group.format_class, AP52_CLASS_ID);
  EXPECT_EQ(group.saved, (std::vector<AP_OBJECT*>{reinterpret_cast<AP_OBJECT*>(first), reinterpret_cast<AP_OBJECT*>(second)}));
  EXPECT_EQ(spectrumtest::list_count(list_), 2u) << "the spectra stay, the title is gone";
  EXPECT_FALSE(group.deleted);
}

TEST_F(SaveAList, TheListsOwnSaveMessageSavesIt) {
  spfiletest::TestGroupClass& group = install_group_class();
  AP7_SPECTRUM* only = spectrum({1});
  ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(only));
  ap40_Add_LLIST(list_, title("group.spg"));
  AP7_SAVEPARM format{AP52_CLASS_ID};
  // AP40_MSG_SAVE_AS on the list takes the same AP7_SAVEPARM and reaches the same group save.
  EXPECT_EQ(GU2_DoMethod_MSG(AP40_MSG_SAVE_AS, list_, &format), 1u);
  EXPECT_EQ(group.saved, std::vector<AP_OBJECT*>{reinterpret_cast<AP_OBJECT*>(only)});
}

TEST_F(SaveAList, WithoutATitleNothingIsSaved) {
  spfiletest::TestGroupClass& group = install_group_class();
  ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(spectrum({1})));
  // Without a title there is no name, so no group object is named or used.
  EXPECT_EQ(ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list_), AP52_CLASS_ID), 0u);
  EXPECT_TRUE(group.saved.empty());
  EXPECT_EQ(group.name, "");
}

TEST_F(SaveAList, AFailedGroupSaveDeletesItsFile) {
  spfiletest::TestGroupClass& group = install_group_class();
  // save_answer 0 makes the test group class refuse the save, and the file it began is then
  // deleted.
  group.save_answer = 0;
  ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(spectrum({1})));
  ap40_Add_LLIST(list_, title("group.spg"));
  EXPECT_EQ(ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list_), AP52_CLASS_ID), 0u);
  EXPECT_TRUE(group.deleted);
}

TEST_F(SaveAList, WithoutTheGroupFileClassTheListStaysAsItWas) {
  ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(spectrum({1})));
  ap40_Add_LLIST(list_, title("group.spg"));
  // With no dispatcher for AP51 no group-file object can work. The old dispatcher is restored
  // before the checks so later tests have it. The spectrum and the title both stay, unlike the
  // full-disk cases below, where a failed save still removes the title.
  AP_DISPATCHER group_files = GU2_ImmedSetDispatcher(AP51_CLASS_ID, nullptr);
  EXPECT_EQ(ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list_), AP52_CLASS_ID), 0u);
  GU2_ImmedSetDispatcher(AP51_CLASS_ID, group_files);
  EXPECT_EQ(spectrumtest::list_count(list_), 2u);
}

// ---------------------------------------------------------------------------
// A format class the file classes accept but this system does not install

// The open creates the file before it makes the format object; the failed
// open must not leave that file, nor harm one that was there.
TEST_F(SaveAList, AFormatWithoutADispatcherLeavesNoNewFileAndKeepsAnOldOne) {
  struct Case {
    const char* name;
    bool list;              // a list through a group-file object, else a spectrum
    uint16_t format_class;  // accepted by that file class, no dispatcher here
    const char* before;     // the file's content before the save, null when absent
  } cases[] = {
      {"spectrum, new file", false, AP21_FORMAT_NO_INTERFEROGRAMS, nullptr},
      {"spectrum, old file", false, AP21_FORMAT_NO_INTERFEROGRAMS, "kept bytes"},
      {"list, new file", true, AP51_FORMAT_OTHER_GROUP, nullptr},
      {"list, old file", true, AP51_FORMAT_OTHER_GROUP, "kept bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks the premise of each case: this format class has no dispatcher here.
    ASSERT_EQ(GU2_GetDispatcher(c.format_class), nullptr);
    // Old content is written only for the cases that test keeping it.
    if (c.before != nullptr) testsupport::write_file(file_, c.before);
    uint32_t saved = 0;
    if (c.list) {
      // Each list case builds a fresh list rather than using list_; the spectrum is handed over
      // because this list destroys it.
      AP40_LLIST* list = ap40_New_LLIST(nullptr, AP40_NO_KEY);
      ap40_Add_LLIST(list, reinterpret_cast<AP_OBJECT*>(hand_over(spectrum({1, 2}))));
      ap40_Add_LLIST(list, title(file_.c_str()));
      saved = ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list), c.format_class);
      ap40_Destroy_LLIST(list, nullptr, 1);
    } else {
      saved = ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(at_path(spectrum({1, 2}), file_)), c.format_class);
    }
    EXPECT_EQ(saved, 0u);
    if (c.before == nullptr) {
      EXPECT_FALSE(testsupport::file_exists(file_));
    } else {
      ASSERT_TRUE(testsupport::file_exists(file_));
      EXPECT_EQ(testsupport::read_file(file_), c.before);
    }
    // No spectrum-file or group-file object of the failed open stays live.
    EXPECT_EQ(APX_GetClassTable()->classes[AP21_CLASS_ID].live, 0);
    EXPECT_EQ(APX_GetClassTable()->classes[AP51_CLASS_ID].live, 0);
    // Removing the file gives the next case a clean start; when the file is absent, the call's
    // error is ignored.
    std::remove(file_.c_str());
  }
}

// ---------------------------------------------------------------------------
// A group on a disk with too little room

class SaveAGroupOnAFullDisk : public SaveAList {
 protected:
  void TearDown() override {
    // The free-space cap is cleared even when a test stops midway.
    platform::set_free_space_limit(std::nullopt);
    SaveAList::TearDown();
  }
  // Bytes the group format reckons for the list as it stands.
  uint64_t needed_bytes() {
    AP52_SIZING sizing{};
    // UINT64_MAX as the room lets the sizing succeed whatever the size; only the reckoned byte
    // count is used.
    EXPECT_EQ(ap52_SizeGroup(reinterpret_cast<AP_OBJECT*>(list_), UINT64_MAX, &sizing), 1u);
    return sizing.bytes;
  }
  // The members of the group file, read back through a group-file object.
  uint32_t members_in(const std::string& name) {
    AP_OBJECT* group = ap2_New_OBJ(AP51_CLASS_ID, nullptr);
    AP20_NAMEPARM naming{nullptr, name.c_str()};
    uint16_t class_id = 0, code = 0;
    AP21_OPENPARM open{AP20_MODE_READ, &class_id, &code};
    uint32_t count = 0;
    // The count is read only when both the naming and the open succeed; otherwise it stays 0.
    if (send(AP20_MSG_SET_NAME, group, &naming) != 0 && send(AP21_MSG_OPEN, group, &open) != 0)
      count = send(AP51_MSG_MEMBER_COUNT, group);
    AP_WINDOWPARM none{nullptr, 0};
    // The group object is destroyed whether or not it opened.
    send(AP_MSG_DESTROY, group, &none);
    return count;
  }
};

TEST_F(SaveAGroupOnAFullDisk, TooLittleRoomFailsWith5000AndLeavesNoFileJustEnoughSaves) {
  // Three two-point spectra, sized before any title is in the list.
  for (float seed : {1.0f, 2.0f, 3.0f}) ap40_Add_LLIST(list_, reinterpret_cast<AP_OBJECT*>(spectrum({seed, seed})));
  const uint64_t needed = needed_bytes();
  struct Case {
    uint64_t free_bytes;
    uint32_t saved;
  } cases[] = {{0, 0}, {needed - 1, 0}, {needed, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    // Clears the shared error word so that a 0 after a success is this save's own.
    leave_error(0);
    platform::set_free_space_limit(c.free_bytes);
    // A fresh title each case: the save removes it from the list whether it succeeds or fails for
    // lack of room, as the count of 3 below shows.
    ap40_Add_LLIST(list_, title(file_.c_str()));
    EXPECT_EQ(ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list_), AP52_CLASS_ID), c.saved);
    EXPECT_EQ(ap20_GetClassError(), c.saved ? 0 : static_cast<int32_t>(AP20_ERROR_DISK_FULL));
    EXPECT_EQ(testsupport::file_exists(file_), c.saved == 1);
    // Cleared before reading back and before the next case sets its own cap.
    platform::set_free_space_limit(std::nullopt);
    if (c.saved) {
      EXPECT_EQ(members_in(file_), 3u);
    }
    EXPECT_EQ(spectrumtest::list_count(list_), 3u);
    std::remove(file_.c_str());
  }
}

TEST_F(SaveInAFormat, AnObjectOfAnotherClassIsNotSaved) {
  AP_OBJECT* text = ap2_New_OBJ(AP48_CLASS_ID, nullptr);
  // An AP48 text object is neither a spectrum nor a list, so nothing is saved.
  EXPECT_EQ(ap7d_SaveToFile(text, AP45_CLASS_ID), 0u);
  AP_WINDOWPARM none{nullptr, 0};
  send(AP_MSG_DESTROY, text, &none);
}

}  // namespace
