/*
 * Tests the group-file class AP51 and the paths messages take from it to its format objects.
 * GroupFileClass covers the object itself: the file part it owns, the format object an open
 * attaches and a close or destroy removes, detection between native group and single-spectrum
 * files, open modes and GAML export chosen by file name. GroupSave saves lists through
 * AP51_MSG_SAVE_GROUP, checks the native layout byte by byte and reads members back whole, one at
 * a time and with their stored interferograms. OtherGroupFormats installs a test dispatcher for
 * class AP51_FORMAT_OTHER_GROUP whose single record, reset in each SetUp, logs the group messages
 * that reach it so the forwarding rules can be checked.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/group_files_fixture.h"

namespace {

using groupfiletest::GroupFiles;

using filetest::kCreate;
using filetest::kRead;
using filetest::kReadWrite;

// The three values message 179 gives.
std::array<float, 3> kept_values(AP51_GROUP_FILE* group_file) {
  // Zeroed first, so a call that fills nothing gives zeros;
  // AReadWithValuesKeepsTheFormatsThreeValues relies on this.
  std::array<float, 3> values{};
  AP51_VALUESPARM places{&values[0], &values[1], &values[2]};
  // Sent with GU2_DoMethod_MSG directly and expected to answer 1 in every use here.
  EXPECT_EQ(GU2_DoMethod_MSG(AP51_MSG_GET_VALUES, group_file, &places), 1u);
  return values;
}

class GroupFileClass : public GroupFiles {
 protected:
  static std::string class_name(AP51_GROUP_FILE* group_file) {
    char name[128] = {};
    EXPECT_EQ(send(AP_MSG_CLASS_NAME, group_file, name), 1u);
    return name;
  }
  // The error code of the last failed operation; the GAML tests expect 0 after a call that did
  // nothing wrong.
  static uint32_t last_error(AP51_GROUP_FILE* group_file) { return send(AP20_MSG_LAST_ERROR, group_file); }
};

// ---------------------------------------------------------------------------
// The object

TEST_F(GroupFileClass, OwnsAFilePartWhoseOuterObjectItIs) {
  AP51_GROUP_FILE* group_file = make_group_file();
  ASSERT_NE(group_file, nullptr);
  AP20_FILE* file = ap20_file(group_file->head.parent);
  ASSERT_NE(file, nullptr);
  // The file part's own parent has outer set to the group file's head: the group file is the outer
  // object of its file part.
  EXPECT_EQ(reinterpret_cast<AP2_OBJECT*>(file->head.parent)->outer, &group_file->head);
  EXPECT_EQ(format_of(group_file), nullptr);
  EXPECT_EQ(class_name(group_file), "AP51_GROUP_FILE");
  // The group file's size is its file part's plus 36; with no format object nothing more is
  // counted.
  EXPECT_EQ(send(AP_MSG_SIZE, group_file), send(AP_MSG_SIZE, file) + 36);
}

TEST_F(GroupFileClass, AnOpenGroupNamesItsFormatAndCountsItsSize) {
  AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(1));
  EXPECT_EQ(class_name(group_file), "AP51_GROUP_FILE : AP52_SPG_FILE");
  // While the format object is attached its 8 bytes are counted too.
  EXPECT_EQ(send(AP_MSG_SIZE, group_file), send(AP_MSG_SIZE, group_file->head.parent) + 8 + 36);
  // Closing drops the format object as well as closing the file.
  EXPECT_EQ(send(AP21_MSG_CLOSE, group_file), 1u);
  EXPECT_EQ(format_of(group_file), nullptr);
  EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file), 0u);
}

TEST_F(GroupFileClass, DestroyingItGivesBackItsPartsAndFormatObject) {
  // Live counts from the class table, taken before the group file exists, must come back once it
  // is destroyed.
  const uint16_t file_live = APX_GetClassTable()->classes[AP20_CLASS_ID].live;
  const uint16_t format_live = APX_GetClassTable()->classes[AP52_CLASS_ID].live;
  AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(1));
  EXPECT_EQ(APX_GetClassTable()->classes[AP52_CLASS_ID].live, format_live + 1);
  destroy(group_file);
  EXPECT_EQ(APX_GetClassTable()->classes[AP20_CLASS_ID].live, file_live);
  EXPECT_EQ(APX_GetClassTable()->classes[AP52_CLASS_ID].live, format_live);
}

TEST_F(GroupFileClass, ReturnsTheThreeValuesItKeeps) {
  AP51_GROUP_FILE* group_file = make_group_file();
  // Set straight in the object; the message only reports them.
  group_file->values[0] = 1.5f;
  group_file->values[1] = -2.0f;
  group_file->values[2] = 3.25f;
  EXPECT_EQ(kept_values(group_file), (std::array<float, 3>{1.5f, -2.0f, 3.25f}));
}

TEST_F(GroupFileClass, GroupMessagesAnswerOnlyWhileTheFileIsOpen) {
  AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(3));
  EXPECT_EQ(send(AP51_MSG_MEMBER_COUNT, group_file), 3u);
  char buffer[256] = {};
  AP51_TITLEPARM title{buffer, 1};
  EXPECT_EQ(send(AP51_MSG_TITLE, group_file, &title), 1u);
  EXPECT_STREQ(buffer, "member 1");
  AP51_TITLEPARM no_buffer{nullptr, 1};
  // A null buffer is refused even with the file open.
  EXPECT_EQ(send(AP51_MSG_TITLE, group_file, &no_buffer), 0u);
  send(AP21_MSG_CLOSE, group_file);
  // After close both messages answer 0.
  EXPECT_EQ(send(AP51_MSG_MEMBER_COUNT, group_file), 0u);
  EXPECT_EQ(send(AP51_MSG_TITLE, group_file, &title), 0u);
}

// ---------------------------------------------------------------------------
// Detection between single-spectrum and group files

struct DetectCase {
  const char* what;
  bool exists;
  std::string bytes;
  // result, class_id and code are what detect must give: class_id 0 with a code when nothing is
  // recognised.
  uint32_t result;
  uint16_t class_id;
  uint16_t code;
};

TEST_F(GroupFileClass, DetectionTellsGroupFilesFromOthers) {
  const DetectCase cases[] = {
      {"group file", true, groupfiletest::group_file(2), 1, AP52_CLASS_ID, 0},
      {"empty group file", true, groupfiletest::group_file(0), 1, AP52_CLASS_ID, 0},
      {"single-spectrum file", true, filetest::native_file(AP20_FILE_SPECTRUM, 1, {}), 0, 0, AP21_NOT_RECOGNISED},
      {"not native", true, std::string(400, 'x'), 0, 0, AP21_NOT_RECOGNISED},
      {"missing file", false, "", 0, 0, AP21_NO_FILE},
  };
  // Each case writes d.spg only if the file should exist and removes it at the end, so the
  // missing-file case finds nothing left by the one before.
  for (const DetectCase& c : cases) {
    if (c.exists) testsupport::write_file("d.spg", c.bytes);
    AP51_GROUP_FILE* group_file = named_group_file(path("d.spg"));
    const Opened detected = detect(group_file);
    EXPECT_EQ(detected.result, c.result) << c.what;
    EXPECT_EQ(detected.class_id, c.class_id) << c.what;
    EXPECT_EQ(detected.code, c.code) << c.what;
    // Detection leaves the file closed in every case.
    EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file), 0u) << c.what;
    destroy(group_file);
    std::filesystem::remove(path("d.spg"));
  }
}

TEST_F(GroupFileClass, TheSpectrumFileClassDoesNotTakeAGroupFile) {
  testsupport::write_file("d.spg", groupfiletest::group_file(2));
  uint16_t class_id = AP21_CLASS_ID;
  AP_NEWPARM parameter{AP21_CLASS_ID, nullptr};
  // A plain spectrum-file object, created directly with AP21_CLASS_ID.
  auto* spectrum_file = ap_result_object<AP21_SPECTRUM_FILE>(send(AP_MSG_NEW, &class_id, &parameter));
  ASSERT_NE(spectrum_file, nullptr);
  const std::string name = path("d.spg");
  AP20_NAMEPARM naming{nullptr, name.c_str()};
  send(AP20_MSG_SET_NAME, spectrum_file, &naming);
  // found is preset to an odd value; only the answer and the code are checked.
  uint16_t found = 0xABCD, code = 0;
  AP21_DETECTPARM detect_parameter{&found, &code};
  // The spectrum-file class refuses a group file as not recognised.
  EXPECT_EQ(send(AP21_MSG_DETECT, spectrum_file, &detect_parameter), 0u);
  EXPECT_EQ(code, AP21_NOT_RECOGNISED);
  AP_WINDOWPARM none{nullptr, 0};
  send(AP_MSG_DESTROY, spectrum_file, &none);
}

TEST_F(GroupFileClass, OpenWithoutAClassDetectsIt) {
  testsupport::write_file("a.spg", groupfiletest::group_file(1));
  AP51_GROUP_FILE* group_file = named_group_file(path("a.spg"));
  // Class 0 means detect: class 52 is found and its format object attached.
  const Opened opened = open(group_file, kRead, 0);
  EXPECT_EQ(opened.result, 1u);
  EXPECT_EQ(opened.class_id, AP52_CLASS_ID);
  ASSERT_NE(format_of(group_file), nullptr);
  EXPECT_EQ(group_file->format->class_id, AP52_CLASS_ID);
}

TEST_F(GroupFileClass, OpenRefusesAWriteWithoutAClassAndAClassItDoesNotAccept) {
  AP51_GROUP_FILE* group_file = named_group_file(path("new.spg"));
  // Creating with class 0 has nothing to detect, so it fails with AP21_NO_CLASS before any file is
  // made.
  Opened opened = open(group_file, kCreate, 0);
  EXPECT_EQ(opened.result, 0u);
  EXPECT_EQ(opened.code, AP21_NO_CLASS);
  EXPECT_FALSE(std::filesystem::exists(path("new.spg")));
  // A class named that the group-file class does not take is refused as not recognised.
  opened = open(group_file, kCreate, AP45_CLASS_ID);
  EXPECT_EQ(opened.result, 0u);
  EXPECT_EQ(opened.code, AP21_NOT_RECOGNISED);
}

TEST_F(GroupFileClass, ACreateOpenOnAnExistingFileKeepsItsBytes) {
  const std::string bytes = groupfiletest::group_file(1);
  testsupport::write_file("a.spg", bytes);
  AP51_GROUP_FILE* group_file = named_group_file(path("a.spg"));
  // Create mode on an existing file reports AP20_MODE_WRITE and, with nothing saved, leaves its
  // bytes as they were.
  EXPECT_EQ(open(group_file, kCreate, AP52_CLASS_ID).result, 1u);
  EXPECT_EQ(send(AP20_MSG_OPEN_MODE, group_file), AP20_MODE_WRITE);
  send(AP21_MSG_CLOSE, group_file);
  EXPECT_EQ(testsupport::read_file(path("a.spg")), bytes);
}

TEST_F(GroupFileClass, DeleteRemovesTheFileAndTheFormatObject) {
  AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(1));
  EXPECT_EQ(send(AP21_MSG_DELETE, group_file), 1u);
  EXPECT_EQ(format_of(group_file), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path("a.spg")));
}

TEST_F(GroupFileClass, ARegisteredFormatClassIsProbedAfterTheTable) {
  static uint16_t group_class = AP51_CLASS_ID;
  AP20_WORDPARM registered{AP45_CLASS_ID};
  // Adds AP45 to the formats the group-file class probes, after its own table.
  EXPECT_EQ(send(AP21_MSG_REGISTER_FORMAT, &group_class, &registered), 1u);
  // A single-spectrum file is now one of the group-file class's formats.
  testsupport::write_file("a.spa", filetest::native_file(AP20_FILE_SPECTRUM, 1, {}));
  AP51_GROUP_FILE* group_file = named_group_file(path("a.spa"));
  const Opened detected = detect(group_file);
  // The single-spectrum file is now detected through the registered class.
  EXPECT_EQ(detected.result, 1u);
  EXPECT_EQ(detected.class_id, AP45_CLASS_ID);
}

// ---------------------------------------------------------------------------
// GAML export

TEST_F(GroupFileClass, AGamlNameInAnyCaseGoesToTheMissingConverterAndFailsWith400) {
  // Three spellings of the same extension; the match ignores case.
  const char* names[] = {"out.GAML", "out.gaml", "out.GaMl"};
  for (const char* name : names) {
    AP51_GROUP_FILE* group_file = opened_group(name, groupfiletest::group_file(1));
    // The export answers 0 and records AP20_ERROR_GAML_EXPORT.
    EXPECT_EQ(ap51_ExportGaml(group_file), 0u) << name;
    EXPECT_EQ(last_error(group_file), AP20_ERROR_GAML_EXPORT) << name;
    // The failure closes the file; delete still removes it afterwards.
    EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file), 0u) << name << ": the export closes the file";
    EXPECT_EQ(send(AP21_MSG_DELETE, group_file), 1u) << name;
    EXPECT_FALSE(std::filesystem::exists(path(name))) << name << ": a failed save leaves no file";
    destroy(group_file);
  }
}

TEST_F(GroupFileClass, OtherNamesAreNotExported) {
  // Only a name ending in .gaml counts: "out.gam", a bare "gaml" and ".GAML" followed by another
  // extension are left alone.
  const char* names[] = {"out.spg", "out.gam", "gaml", "out.GAML.spg"};
  for (const char* name : names) {
    const std::string bytes = groupfiletest::group_file(1);
    AP51_GROUP_FILE* group_file = opened_group(name, bytes);
    // For these the export answers 1 and leaves the file open with its bytes unchanged.
    EXPECT_EQ(ap51_ExportGaml(group_file), 1u) << name;
    EXPECT_EQ(last_error(group_file), 0u) << name;
    EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file), 1u) << name;
    destroy(group_file);
    EXPECT_EQ(testsupport::read_file(path(name)), bytes) << name;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Saving a group and reading it back

namespace {

class GroupSave : public GroupFiles {
 protected:
  // A member of 4 points valued seed, seed + 1, ...; titled, timed and with
  // parameter 48 set from the seed.
  static AP7_SPECTRUM* member(int seed) {
    AP7_SPECTRUM* spectrum = make_spectrum(4);
    std::string title = "member " + std::to_string(seed);
    ap7b_GetSetTitle(spectrum, title.data(), 0);
    // time and p48 land at offsets 256 and 260 of the saved member record.
    spectrum->header->data.time = 1000u + static_cast<uint32_t>(seed);
    spectrum->header->data.p48 = 2000u + static_cast<uint32_t>(seed);
    auto* y = ap7b_GetDataPtr(spectrum);
    // Y values seed, seed + 1, seed + 2, seed + 3; the file stores them reversed.
    for (int i = 0; i < 4; ++i) y[i] = static_cast<float>(seed + i);
    return spectrum;
  }

  // A member whose stored interferograms follow from its seed: none, the
  // background alone, the sample alone or both, of 2 to 6 points whose first
  // value is the seed (the sample's negated).
  static AP7_SPECTRUM* with_interferograms(int seed) {
    AP7_SPECTRUM* spectrum = member(seed);
    AP7_SPECTRUM* held[2] = {};
    for (int which = 0; which < 2; ++which) {
      // Bit 0 of the seed gives a background, bit 1 a sample: seed 6 (binary 110) gets no
      // background and a sample of 2 + 6 % 5 = 3 points whose first value is -6.
      if ((seed >> which & 1) == 0) continue;
      held[which] = make_spectrum(2u + static_cast<uint32_t>(seed % 5));
      held[which]->header->data.y_units = AP41_YUNITS_INTERFEROGRAM;
      ap7b_GetDataPtr(held[which])[0] = static_cast<float>(which == 0 ? seed : -seed);
    }
    // held[0] is the background, held[1] the sample, passed in that order with an empty name.
    ap7b_SetNameAndSubSpectra(spectrum, "", held[0], held[1]);
    return spectrum;
  }

  // Saves the list through a group-file object made for it, opened to
  // create with class 52, as the converter does; a failed save deletes the
  // file.
  uint32_t save(const std::string& name, AP40_LLIST* list, uint32_t* error = nullptr) {
    AP51_GROUP_FILE* group_file = named_group_file(path(name));
    // Class 52 is named because create cannot detect.
    EXPECT_EQ(open(group_file, kCreate, AP52_CLASS_ID).result, 1u);
    const uint32_t saved = send(AP51_MSG_SAVE_GROUP, group_file, list);
    // Read straight after the save so it reports the save's own error.
    if (error != nullptr) *error = send(AP20_MSG_LAST_ERROR, group_file);
    if (!saved) send(AP21_MSG_DELETE, group_file);
    destroy(group_file);
    return saved;
  }

  // Every member of the file, read as one list; null when the read fails.
  AP40_LLIST* read_all(const std::string& name) {
    AP51_GROUP_FILE* group_file = named_group_file(path(name));
    EXPECT_EQ(open(group_file, kRead, 0).result, 1u);
    // The range {0xFFFF, 0} is what selects every member here.
    AP51_RANGEPARM whole{0xFFFF, 0};
    auto* list = ap_result_object<AP40_LLIST>(send(AP51_MSG_READ_RANGE, group_file, &whole));
    // The group file is destroyed before the list is used; the members read stand on their own.
    destroy(group_file);
    // Adopted lists are destroyed in TearDown, so tests never free them.
    if (list != nullptr) adopt(list);
    return list;
  }

  void adopt(AP40_LLIST* list) { read_lists_.push_back(list); }
  void TearDown() override {
    // Lists go before the base TearDown runs.
    for (AP40_LLIST* list : read_lists_) ap40_Destroy_LLIST(list, nullptr, 1);
    GroupFiles::TearDown();
  }

  static AP7_SPECTRUM* at(AP40_LLIST* list, uint32_t index) {
    AP40_INDEXPARM parameter{index};
    // The member at index as a spectrum pointer, null if the list gives none.
    return ap7a_spectrum(ap_result_object<AP_OBJECT>(send(AP40_MSG_AT_INDEX, list, &parameter)));
  }

 private:
  std::vector<AP40_LLIST*> read_lists_;
};

TEST_F(GroupSave, AGroupOfThreeIsLaidOutSectionBySection) {
  AP40_LLIST* list = make_list();
  for (int seed = 0; seed < 3; ++seed) add(list, member(10 * seed));
  ASSERT_EQ(save("g.spg", list), 1u);
  const std::string bytes = testsupport::read_file(path("g.spg"));

  // Header: magic, the file's own name as title, 0x1A, type 10, version 521.
  EXPECT_EQ(bytes.substr(0, 20), "Spectral Data File\r\n");
  EXPECT_EQ(std::string(bytes.c_str() + 30), "g.spg");
  EXPECT_EQ(static_cast<uint8_t>(bytes[286]), 0x1A);
  EXPECT_EQ(filetest::get16(bytes, 288), 10);
  EXPECT_EQ(filetest::get16(bytes, 290), 521);
  // 3 bare members count 1 + 15 entries, a multiple of 16: two blocks.
  EXPECT_EQ(filetest::get16(bytes, 292), 2);
  ASSERT_EQ(filetest::get16(bytes, 294), 15);

  // Per member, keyed by its number: header block, extension, member
  // record, history bits (10 bytes stored as 12), Y values.
  const uint16_t types[] = {2, 106, 107, 105, 3};
  // Each member takes 140 + 56 + 264 + 12 + 16 = 488 bytes, so three end at 816 + 1464 = 2280, the
  // file size checked at the end.
  const uint32_t lengths[] = {140, 56, 264, 12, 16};
  // Sections start after the header and two directory blocks: 304 + 512 = 816.
  uint32_t offset = 304 + 2 * 256;
  for (uint16_t m = 0; m < 3; ++m) {
    for (int s = 0; s < 5; ++s) {
      const filetest::Entry entry = filetest::get_entry(bytes, 5u * m + s);
      // The fourth entry field is the member number; sections follow each other with no gaps.
      EXPECT_EQ(entry, (filetest::Entry{types[s], offset, lengths[s], m, 0})) << "member " << m << ", section " << s;
      offset += lengths[s];
    }
    const uint32_t header = filetest::get_entry(bytes, 5u * m).offset;
    EXPECT_EQ(filetest::get32(bytes, header + 4), 4u) << "points";
    const uint32_t record = filetest::get_entry(bytes, 5u * m + 2).offset;
    // The member record starts with the title; time sits at 256 and p48 at 260.
    EXPECT_EQ(std::string(bytes.c_str() + record), "member " + std::to_string(10 * m));
    EXPECT_EQ(filetest::get32(bytes, record + 256), 1000u + 10 * m);
    EXPECT_EQ(filetest::get32(bytes, record + 260), 2000u + 10 * m);
    const uint32_t data = filetest::get_entry(bytes, 5u * m + 4).offset;
    for (int i = 0; i < 4; ++i) {
      float stored = 0;
      std::memcpy(&stored, &bytes[data + 4 * i], 4);
      // For member 1 (seed 10) the four floats read 13, 12, 11, 10.
      EXPECT_EQ(stored, static_cast<float>(10 * m + 3 - i)) << "last point first";
    }
  }
  EXPECT_EQ(bytes.size(), offset);
}

TEST_F(GroupSave, MembersReadBackWhole) {
  AP40_LLIST* list = make_list();
  for (int seed = 0; seed < 3; ++seed) add(list, member(10 * seed));
  ASSERT_EQ(save("g.spg", list), 1u);
  AP40_LLIST* read = read_all("g.spg");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(send(AP40_MSG_COUNT, read), 3u);
  for (uint32_t m = 0; m < 3; ++m) {
    AP7_SPECTRUM* spectrum = at(read, m);
    ASSERT_NE(spectrum, nullptr);
    EXPECT_STREQ(spectrum->header->data.title, ("member " + std::to_string(10 * m)).c_str());
    EXPECT_EQ(uint32_t{spectrum->header->data.time}, 1000u + 10 * m);
    EXPECT_EQ(uint32_t{spectrum->header->data.p48}, 2000u + 10 * m);
    const float* y = ap7b_GetDataPtr(spectrum);
    // Reading reverses the order again, giving seed + i at index i.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(y[i], static_cast<float>(10 * m + i));
  }
}

TEST_F(GroupSave, GroupsOfAnySizeSaveAndCountTheirMembers) {
  // An empty group saves too and reports 0 members.
  for (uint32_t members : {0u, 1u, 3u}) {
    AP40_LLIST* list = make_list();
    for (uint32_t i = 0; i < members; ++i) add(list, member(static_cast<int>(i)));
    ASSERT_EQ(save("n.spg", list), 1u) << members;
    AP51_GROUP_FILE* group_file = named_group_file(path("n.spg"));
    ASSERT_EQ(open(group_file, kRead, 0).result, 1u) << members;
    EXPECT_EQ(send(AP51_MSG_MEMBER_COUNT, group_file), members);
    destroy(group_file);
  }
}

// Every member with history, comment, a header text and both stored
// interferograms: more sections than bare members, all in the directory.
TEST_F(GroupSave, AThousandFullMembersSaveAndReadBack) {
  AP40_LLIST* list = make_list();
  for (int i = 0; i < 1000; ++i) {
    AP7_SPECTRUM* spectrum = member(i);
    ap7d_SetHistoryText(spectrum, "history\r\n");
    ap7d_SetCommentText(spectrum, "comment");
    // p49 is a header text, giving one more section per member.
    std::strcpy(spectrum->header->data.p49, "operator");
    AP7_SPECTRUM* background = make_spectrum(2);
    AP7_SPECTRUM* sample = make_spectrum(2);
    background->header->data.y_units = AP41_YUNITS_INTERFEROGRAM;
    sample->header->data.y_units = AP41_YUNITS_INTERFEROGRAM;
    ap7b_SetNameAndSubSpectra(spectrum, "", background, sample);
    add(list, spectrum);
  }
  ASSERT_EQ(save("k.spg", list), 1u);
  const std::string bytes = testsupport::read_file(path("k.spg"));
  const uint32_t count = filetest::get16(bytes, 294);
  // The directory blocks, 16 entries each, must hold every entry.
  EXPECT_GE(filetest::get16(bytes, 292) * 16u, count);
  AP40_LLIST* read = read_all("k.spg");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(send(AP40_MSG_COUNT, read), 1000u);
  // First, a middle and the last member.
  for (uint32_t m : {0u, 517u, 999u}) {
    AP7_SPECTRUM* spectrum = at(read, m);
    EXPECT_STREQ(spectrum->header->data.title, ("member " + std::to_string(m)).c_str());
    EXPECT_STREQ(spectrum->header->data.p49, "operator");
    EXPECT_NE(std::string(ap7d_GetHistoryText(spectrum)).find("history"), std::string::npos);
    // Members read from a file refer to it with their index written plainly, ";0" or ";517",
    // unlike the padded form a save writes.
    EXPECT_EQ(std::string(spectrum->name), path("k.spg") + ";" + std::to_string(m)) << "stored interferograms";
  }
  // The saved members refer to the new file with their index as "%2d".
  EXPECT_EQ(std::string(at(list, 3)->name), path("k.spg") + "; 3");
  EXPECT_EQ(std::string(at(list, 12)->name), path("k.spg") + ";12");
}

// Saved back under another spelling of its own name, a group keeps the
// stored interferograms its members refer to.
TEST_F(GroupSave, SavingBackToTheSameFileKeepsTheStoredInterferograms) {
  AP40_LLIST* list = make_list();
  for (int i = 0; i < 2; ++i) {
    AP7_SPECTRUM* spectrum = member(i);
    AP7_SPECTRUM* sample = make_spectrum(3);
    sample->header->data.y_units = AP41_YUNITS_INTERFEROGRAM;
    ap7b_SetNameAndSubSpectra(spectrum, "", nullptr, sample);
    add(list, spectrum);
  }
  ASSERT_EQ(save("s.spg", list), 1u);
  AP40_LLIST* read = read_all("s.spg");
  ASSERT_NE(read, nullptr);
  // After reading, the member holds no sample in memory; it stays in the file and is reached
  // through the member's name.
  const AP7_SPECTRUM* held = at(read, 1)->subSpectrumB;
  ASSERT_EQ(held, nullptr) << "the interferogram stays in the file";
  // The sub directory makes path("sub/../s.spg") a real path naming s.spg.
  std::filesystem::create_directory(path("sub"));
  AP51_GROUP_FILE* group_file = named_group_file(path("sub/../s.spg"));
  ASSERT_EQ(open(group_file, kCreate, AP52_CLASS_ID).result, 1u);
  ASSERT_EQ(send(AP51_MSG_SAVE_GROUP, group_file, read), 1u);
  destroy(group_file);
  AP40_LLIST* again = read_all("s.spg");
  ASSERT_NE(again, nullptr);
  for (uint32_t m = 0; m < 2; ++m) {
    EXPECT_EQ(std::string(at(again, m)->name), path("s.spg") + ";" + std::to_string(m));
    AP51_GROUP_FILE* reader = named_group_file(path("s.spg"));
    ASSERT_EQ(open(reader, kRead, 0).result, 1u);
    // Each member's sample is read from the rewritten file and must have the 3 points saved the
    // first time.
    AP51_IFGPARM which{AP21_SAMPLE, static_cast<uint16_t>(m), 0};
    AP7_SPECTRUM* sample = ap7a_spectrum(ap_result_object<AP_OBJECT>(send(AP51_MSG_READ_INTERFEROGRAM, reader, &which)));
    ASSERT_NE(sample, nullptr) << m;
    EXPECT_EQ(uint32_t{sample->header->data.points}, 3u);
    ap7a_Delete(sample, nullptr);
    destroy(reader);
  }
}

// The stored interferogram of member m of the file, as "points/first value",
// or "none".
std::string stored(AP51_GROUP_FILE* group_file, uint16_t which, uint16_t m) {
  // Asks for kind which of member m; a null answer means none is stored.
  AP51_IFGPARM parameter{which, m, 0};
  AP7_SPECTRUM* read = ap7a_spectrum(ap_result_object<AP_OBJECT>(
      GU2_DoMethod_MSG(AP51_MSG_READ_INTERFEROGRAM, group_file, &parameter)));
  if (read == nullptr) return "none";
  // Uses the same to_string form as expected_stored, so the two strings compare.
  const std::string text =
      std::to_string(read->header->data.points) + "/" + std::to_string(ap7b_GetDataPtr(read)[0]);
  ap7a_Delete(read, nullptr);
  return text;
}

// What the seed's member stores, by the rule of with_interferograms.
std::string expected_stored(uint16_t which, int seed) {
  // Sample follows bit 1 of the seed, background bit 0, as in with_interferograms.
  const int bit = which == AP21_SAMPLE ? 1 : 0;
  if ((seed >> bit & 1) == 0) return "none";
  return std::to_string(2 + seed % 5) + "/" + std::to_string(static_cast<float>(bit == 0 ? seed : -seed));
}

// A group read whole in one pass answers what reading each member alone
// does, member for member and in order.
TEST_F(GroupSave, AGroupReadWholeAnswersTheMembersEachReadAloneGives) {
  // 300 seeds go through all four interferogram combinations and all five lengths many times.
  constexpr int kMembers = 300;
  AP40_LLIST* list = make_list();
  for (int seed = 0; seed < kMembers; ++seed) add(list, with_interferograms(seed));
  ASSERT_EQ(save("many.spg", list), 1u);
  AP40_LLIST* whole = read_all("many.spg");
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(send(AP40_MSG_COUNT, whole), static_cast<uint32_t>(kMembers));
  AP51_GROUP_FILE* group_file = named_group_file(path("many.spg"));
  ASSERT_EQ(open(group_file, kRead, 0).result, 1u);
  for (uint32_t m = 0; m < kMembers; ++m) {
    AP7_SPECTRUM* together = at(whole, m);
    AP7_SPECTRUM* alone = ap7a_spectrum(ap_result_object<AP_OBJECT>(
        send(AP51_MSG_READ_MEMBER, group_file, reinterpret_cast<void*>(static_cast<uintptr_t>(m)))));
    ASSERT_NE(alone, nullptr) << m;
    ASSERT_NE(together, nullptr) << m;
    EXPECT_STREQ(together->header->data.title, alone->header->data.title) << m;
    EXPECT_STREQ(together->header->data.title, ("member " + std::to_string(m)).c_str());
    EXPECT_EQ(uint32_t{together->header->data.time}, uint32_t{alone->header->data.time}) << m;
    EXPECT_EQ(uint32_t{together->header->data.p48}, 2000u + m);
    // Both reads give the member the same name.
    EXPECT_STREQ(together->name, alone->name) << m;
    ASSERT_EQ(uint32_t{together->header->data.points}, 4u);
    ASSERT_EQ(uint32_t{alone->header->data.points}, 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ap7b_GetDataPtr(together)[i], ap7b_GetDataPtr(alone)[i]) << m;
      // Values come back in saved order: m, m + 1, m + 2, m + 3.
      EXPECT_EQ(ap7b_GetDataPtr(together)[i], static_cast<float>(m + i)) << m;
    }
    ap7a_Delete(alone, nullptr);
  }
}

// Members read from two group files, mixed in one list and saved to a
// third, carry every stored interferogram they refer to, and are given
// back as they were but for their reference, which names the new file.
TEST_F(GroupSave, MembersReadFromOtherGroupsTakeTheirStoredInterferogramsAlong) {
  constexpr int kMembers = 40;
  for (const char* name : {"a.spg", "b.spg"}) {
    AP40_LLIST* list = make_list();
    // a.spg holds seeds 0 to 39, b.spg 40 to 79.
    const int first = name[0] == 'a' ? 0 : kMembers;
    for (int seed = first; seed < first + kMembers; ++seed) add(list, with_interferograms(seed));
    ASSERT_EQ(save(name, list), 1u) << name;
  }
  AP40_LLIST* from_a = read_all("a.spg");
  AP40_LLIST* from_b = read_all("b.spg");
  ASSERT_NE(from_a, nullptr);
  ASSERT_NE(from_b, nullptr);
  // a0 b0 a1 b1 ...: the files named change from one member to the next.
  AP40_LLIST* mixed = make_list();
  std::vector<int> seeds;
  for (uint32_t m = 0; m < kMembers; ++m) {
    for (AP40_LLIST* read : {from_a, from_b}) {
      // Duplicates are added, so the lists read from a and b keep their own members.
      AP7_SPECTRUM* spectrum = ap7a_Duplicate(at(read, m), nullptr);
      ASSERT_NE(spectrum, nullptr);
      add(mixed, spectrum);
      // Records which original each copy came from, for expected_stored.
      seeds.push_back(static_cast<int>(m) + (read == from_b ? kMembers : 0));
    }
  }
  ASSERT_EQ(save("copy.spg", mixed), 1u);
  AP51_GROUP_FILE* copy = named_group_file(path("copy.spg"));
  ASSERT_EQ(open(copy, kRead, 0).result, 1u);
  for (uint16_t m = 0; m < seeds.size(); ++m) {
    for (uint16_t which : {AP21_BACKGROUND, AP21_SAMPLE})
      EXPECT_EQ(stored(copy, which, m), expected_stored(which, seeds[m])) << "member " << m << ", kind " << which;
    const AP7_SPECTRUM* given_back = at(mixed, m);
    // Copied out of the packed record before they are compared.
    const AP7_SPECTRUM* background = given_back->subSpectrumA;
    const AP7_SPECTRUM* sample = given_back->subSpectrumB;
    EXPECT_EQ(background, nullptr) << m;
    EXPECT_EQ(sample, nullptr) << m;
    char index[8];
    std::snprintf(index, sizeof index, ";%2d", m);
    // Members with no interferogram (seed & 3 == 0) keep an empty name; the others name copy.spg
    // with the index as ";%2d", such as "; 5" or ";12".
    const std::string reference = (seeds[m] & 3) != 0 ? path("copy.spg") + index : "";
    EXPECT_EQ(std::string(given_back->name), reference) << m;
  }
}

TEST_F(GroupSave, AFailedGamlExportLeavesNoFileAndNoReferenceToIt) {
  AP40_LLIST* list = make_list();
  AP7_SPECTRUM* spectrum = member(1);
  // Both interferograms set, so a successful save would have pointed the name at the file.
  ap7b_SetNameAndSubSpectra(spectrum, "", make_spectrum(2), make_spectrum(2));
  add(list, spectrum);
  uint32_t error = 0;
  // A .gaml name takes the export path and fails; the error is read back from the group file.
  EXPECT_EQ(save("out.gaml", list, &error), 0u);
  EXPECT_EQ(error, AP20_ERROR_GAML_EXPORT);
  EXPECT_FALSE(std::filesystem::exists(path("out.gaml")));
  EXPECT_EQ(std::string(spectrum->name).find("out.gaml"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Group messages of other group formats

namespace {

// The answer the test format gives to every group message it does not treat apart; tests expect
// the group file to pass it on unchanged.
constexpr uint32_t kFormatAnswer = 7;

// A group format of the test in the place of class 58: it takes any file,
// answers the group messages with 7 (and a new spectrum for the three that
// read one), and records every group message that reaches it.
struct OtherGroupFormat {
  uint16_t class_id;
  // The object that asked for the format object, taken from AP_MSG_NEW's parameter.
  AP_OBJECT* owner;
};

// One logged message with its parameter pointer, compared by address in the tests.
struct Received {
  uint16_t message;
  void* parameter;
};

struct OtherGroupClass {
  // Group messages in arrival order; AP51_MSG_WRITE_INTERFEROGRAM and AP51_MSG_GET_VALUES are
  // answered before logging, so they never appear here.
  std::vector<Received> received;
  // Copies of each write-interferogram block, in order, kept for inspection after the call.
  std::vector<AP51_WRITEIFGPARM> interferograms;
  // When false, the three read messages answer 0 instead of a new spectrum.
  bool reads_spectrum = true;
  // Tests set these to 0 to make the format refuse a spectrum write or an interferogram write.
  uint32_t write_answer = kFormatAnswer;
  uint32_t interferogram_answer = 1;
  // Format objects alive; TearDown expects 0.
  int live = 0;
};

OtherGroupClass& other_group() {
  // One record for the whole process; the fixture's SetUp resets it.
  static OtherGroupClass format_class;
  return format_class;
}

bool reads_spectrum(uint16_t message) {
  return message == AP51_MSG_READ_SPECTRUM || message == AP51_MSG_READ_WITH_VALUES ||
         message == AP51_MSG_READ_SPECTRUM_AT;
}

uint32_t other_group_dispatcher(void* object, uint16_t message, void* parameter) {
  OtherGroupClass& format_class = other_group();
  switch (message) {
    case AP_MSG_NEW:
      ++format_class.live;
      // The new object's owner is the parameter of AP_MSG_NEW.
      return ap_object_result(new OtherGroupFormat{AP51_FORMAT_OTHER_GROUP, static_cast<AP_OBJECT*>(parameter)});
    case AP_MSG_DESTROY:
      --format_class.live;
      delete static_cast<OtherGroupFormat*>(object);
      return 1;
    // Accepts any file, so detection picks this class for bytes no native format takes.
    case AP21_FORMAT_TEST: return 1;
    case AP51_MSG_WRITE_INTERFEROGRAM:
      format_class.interferograms.push_back(*static_cast<const AP51_WRITEIFGPARM*>(parameter));
      return format_class.interferogram_answer;
    case AP51_MSG_GET_VALUES: {
      const auto* places = static_cast<const AP51_VALUESPARM*>(parameter);
      *places->first = 1.5f;
      *places->second = -2.5f;
      *places->third = 3.5f;
      return 1;
    }
    default: break;
  }
  // Messages outside the group range answer 0 and are not logged.
  if (message < AP51_MSG_GROUP_FIRST || message > AP51_MSG_GROUP_LAST) return 0;
  format_class.received.push_back({message, parameter});
  // Writes answer write_answer, so a test can make the format refuse.
  if (message == AP51_MSG_WRITE_SPECTRUM) return format_class.write_answer;
  if (!reads_spectrum(message)) return kFormatAnswer;
  if (!format_class.reads_spectrum) return 0;
  uint16_t class_id = AP7_CLASS_ID;
  AP7_NEWPARM points{4, nullptr};
  // A new 4-point spectrum made through the class dispatcher; the caller takes it.
  return GU2_DoMethod_MSG(AP_MSG_NEW, &class_id, &points);
}

class OtherGroupFormats : public GroupFiles {
 protected:
  void SetUp() override {
    GroupFiles::SetUp();
    // Reset first so counts and logs from an earlier test do not carry over.
    other_group() = OtherGroupClass{};
    // Installs the test dispatcher in the slot for AP51_FORMAT_OTHER_GROUP.
    GU2_ImmedSetDispatcher(AP51_FORMAT_OTHER_GROUP, other_group_dispatcher);
  }
  void TearDown() override {
    for (AP7_SPECTRUM* spectrum : spectra_) ap7a_Delete(spectrum, nullptr);
    GroupFiles::TearDown();
    // Checked after the base TearDown, which must by then have destroyed every format object along
    // with the group files.
    EXPECT_EQ(other_group().live, 0) << "format objects left";
    // Removed last, so format objects destroyed during the base TearDown still reach the
    // dispatcher.
    GU2_ImmedSetDispatcher(AP51_FORMAT_OTHER_GROUP, nullptr);
  }

  // A file that only the test format takes, open read-only through it.
  AP51_GROUP_FILE* other_group_file() {
    // Bytes no native format recognises, so only the test format, which accepts everything, takes
    // the file.
    testsupport::write_file("o.grp", "not a native file");
    AP51_GROUP_FILE* group_file = named_group_file(path("o.grp"));
    const Opened opened = open(group_file, kRead, 0);
    EXPECT_EQ(opened.result, 1u);
    EXPECT_EQ(opened.class_id, AP51_FORMAT_OTHER_GROUP);
    return group_file;
  }

  // A spectrum the format read, owned by the test from here on.
  AP7_SPECTRUM* taken(uint32_t answer) {
    // answer is a dispatcher result that may hold an object; null is not kept.
    AP7_SPECTRUM* spectrum = ap7a_spectrum(ap_result_object<AP_OBJECT>(answer));
    if (spectrum != nullptr) spectra_.push_back(spectrum);
    return spectrum;
  }

  static bool received(uint16_t message) {
    const auto& all = other_group().received;
    // True if any logged message matches, whatever its parameter.
    return std::any_of(all.begin(), all.end(), [message](const Received& r) { return r.message == message; });
  }

  static uint32_t change_state(AP7_SPECTRUM* spectrum) { return send(AP_MSG_GET_CHANGE_STATE, spectrum); }

 private:
  std::vector<AP7_SPECTRUM*> spectra_;
};

// The messages with no special handling go through with their block, or
// none, while the file is open; with the file closed under a standing format
// object only 169, 173 and 178 still go through.
TEST_F(OtherGroupFormats, PlainGroupMessagesGoThroughAsTheirRuleSays) {
  // Messages that reach the format with a null parameter instead of the caller's block.
  const std::vector<uint16_t> without_block = {148, 153, 157, 159, 161, 163, 165, 170, 172, 174};
  // Messages still forwarded once the file is closed, as long as the format object stands.
  const std::vector<uint16_t> open_or_not = {169, 173, 178};
  // Messages with their own handling, tested separately below and skipped in both loops.
  const std::vector<uint16_t> handled = {147, 150, 151, 152, 176, 179, 181, 184};
  AP51_GROUP_FILE* group_file = other_group_file();
  uint32_t block[3] = {1, 2, 3};
  for (uint16_t message = AP51_MSG_GROUP_FIRST; message <= AP51_MSG_GROUP_LAST; ++message) {
    if (std::count(handled.begin(), handled.end(), message) != 0) continue;
    other_group().received.clear();
    // Each plain message answers the format's 7 and reaches it exactly once.
    EXPECT_EQ(send(message, group_file, block), kFormatAnswer) << message;
    ASSERT_EQ(other_group().received.size(), 1u) << message;
    const bool bare = std::count(without_block.begin(), without_block.end(), message) != 0;
    EXPECT_EQ(other_group().received[0].parameter, bare ? nullptr : block) << message;
  }
  // Closes only the file part and leaves the format object in place, unlike AP21_MSG_CLOSE, which
  // drops it.
  ASSERT_EQ(ap20_Close(ap20_file(group_file->head.parent)), 1u);
  ASSERT_NE(format_of(group_file), nullptr);
  for (uint16_t message = AP51_MSG_GROUP_FIRST; message <= AP51_MSG_GROUP_LAST; ++message) {
    if (std::count(handled.begin(), handled.end(), message) != 0) continue;
    const bool goes = std::count(open_or_not.begin(), open_or_not.end(), message) != 0;
    EXPECT_EQ(send(message, group_file, block), goes ? kFormatAnswer : 0u) << message;
  }
}

TEST_F(OtherGroupFormats, TheNativeGroupFormatAnswersNoneOfThem) {
  AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(2));
  uint32_t block[3] = {1, 2, 3};
  for (uint16_t message = AP51_MSG_GROUP_FIRST; message <= AP51_MSG_GROUP_LAST; ++message) {
    // AP51_MSG_GET_VALUES answers with the group file's kept values, so it is left out.
    if (message == AP51_MSG_GET_VALUES) continue;
    EXPECT_EQ(send(message, group_file, block), 0u) << message;
  }
  // None of them reaches the test format.
  EXPECT_TRUE(other_group().received.empty());
}

TEST_F(OtherGroupFormats, AReadSpectrumBelongsToTheFileAsSaved) {
  AP51_GROUP_FILE* group_file = other_group_file();
  uint32_t block[3] = {1, 2, 3};
  // For both plain read messages the spectrum gets the file as its path and counts as saved.
  for (uint16_t message : {AP51_MSG_READ_SPECTRUM, AP51_MSG_READ_SPECTRUM_AT}) {
    AP7_SPECTRUM* spectrum = taken(send(message, group_file, block));
    ASSERT_NE(spectrum, nullptr) << message;
    EXPECT_EQ(std::string(spectrum->path), path("o.grp")) << message;
    EXPECT_EQ(change_state(spectrum), static_cast<uint32_t>(AP2_SAVED)) << message;
  }
  // With the format giving no spectrum, the read answers 0.
  other_group().reads_spectrum = false;
  EXPECT_EQ(send(AP51_MSG_READ_SPECTRUM, group_file, block), 0u);
}

TEST_F(OtherGroupFormats, AReadWithValuesKeepsTheFormatsThreeValues) {
  AP51_GROUP_FILE* group_file = other_group_file();
  AP51_WORDVALUEPARM which{2, 5};
  other_group().reads_spectrum = false;
  // No spectrum is read, so no values are taken and kept_values gives zeros.
  EXPECT_EQ(send(AP51_MSG_READ_WITH_VALUES, group_file, &which), 0u);
  EXPECT_EQ(kept_values(group_file), (std::array<float, 3>{})) << "no spectrum, no values";
  other_group().reads_spectrum = true;
  AP7_SPECTRUM* spectrum = taken(send(AP51_MSG_READ_WITH_VALUES, group_file, &which));
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(std::string(spectrum->path), path("o.grp"));
  // After a successful read the group file keeps the three values the format gives for
  // AP51_MSG_GET_VALUES.
  EXPECT_EQ(kept_values(group_file), (std::array<float, 3>{1.5f, -2.5f, 3.5f}));
}

TEST_F(OtherGroupFormats, WritingASpectrumCarriesItsStoredInterferograms) {
  AP51_GROUP_FILE* group_file = other_group_file();
  AP7_SPECTRUM* spectrum = make_spectrum(4);
  ap7b_SetNameAndSubSpectra(spectrum, "", make_spectrum(2), make_spectrum(2));
  // 99 is passed through to each interferogram write as key3.
  AP51_SPECTRUMPARM parameter{reinterpret_cast<AP_OBJECT*>(spectrum), 99};
  // The format answers 7, but the write reports 1.
  EXPECT_EQ(send(AP51_MSG_WRITE_SPECTRUM, group_file, &parameter), 1u);
  ASSERT_EQ(other_group().interferograms.size(), 2u);
  // Background is written before sample, both as member 0.
  EXPECT_EQ(other_group().interferograms[0].which, AP21_BACKGROUND);
  EXPECT_EQ(other_group().interferograms[1].which, AP21_SAMPLE);
  for (const AP51_WRITEIFGPARM& written : other_group().interferograms) {
    EXPECT_EQ(written.member, 0u);
    EXPECT_EQ(written.key3, 99u);
  }
  // The spectrum now refers to the file and member 0 in the ";%2d" form.
  EXPECT_EQ(std::string(spectrum->name), path("o.grp") + "; 0");
  EXPECT_EQ(change_state(spectrum), static_cast<uint32_t>(AP2_SAVED));
  ap7a_Delete(spectrum, nullptr);
}

struct RefusedWrite {
  const char* what;
  // Sets the library history flag, which stops the write before it reaches the format.
  bool library_spectrum;
  uint32_t write_answer;
  uint32_t interferogram_answer;
  // Whether AP51_MSG_WRITE_SPECTRUM must reach the format in the case.
  bool forwarded;
};

// A library spectrum is refused before the format sees it; a write the
// format refuses, or whose interferograms all fail, leaves the spectrum
// unsaved.
TEST_F(OtherGroupFormats, ARefusedWriteLeavesTheSpectrumUnsaved) {
  const RefusedWrite cases[] = {
      {"library spectrum", true, kFormatAnswer, 1, false},
      {"format refuses", false, 0, 1, true},
      {"interferograms fail", false, kFormatAnswer, 0, true},
  };
  AP51_GROUP_FILE* group_file = other_group_file();
  for (const RefusedWrite& c : cases) {
    other_group().received.clear();
    other_group().write_answer = c.write_answer;
    other_group().interferogram_answer = c.interferogram_answer;
    AP7_SPECTRUM* spectrum = make_spectrum(4);
    // Only a sample interferogram, so a failing interferogram answer means every interferogram
    // write fails.
    ap7b_SetNameAndSubSpectra(spectrum, "", nullptr, make_spectrum(2));
    if (c.library_spectrum) ap7b_SetHistoryFlag(reinterpret_cast<AP_OBJECT*>(spectrum), AP41_HISTORY_CORVANE_LIBRARY);
    AP_WORDPARM changed{static_cast<uint16_t>(AP2_CHANGED)};
    // Marked changed first, so a spectrum left unsaved is told apart from one that was saved.
    send(AP_MSG_SET_CHANGE_STATE, spectrum, &changed);
    AP51_SPECTRUMPARM parameter{reinterpret_cast<AP_OBJECT*>(spectrum), 0};
    EXPECT_EQ(send(AP51_MSG_WRITE_SPECTRUM, group_file, &parameter), 0u) << c.what;
    EXPECT_EQ(received(AP51_MSG_WRITE_SPECTRUM), c.forwarded) << c.what;
    EXPECT_NE(change_state(spectrum), static_cast<uint32_t>(AP2_SAVED)) << c.what;
    ap7a_Delete(spectrum, nullptr);
  }
}

TEST_F(OtherGroupFormats, AClosedFileIsOpenedForTheMessageAndClosedAgain) {
  AP51_GROUP_FILE* group_file = other_group_file();
  ASSERT_EQ(send(AP21_MSG_CLOSE, group_file), 1u);
  AP20_WORDPARM word{1};
  for (uint16_t message : {AP51_MSG_OPENS_READWRITE, AP51_MSG_OPENS_OTHER_GROUP}) {
    // The file is opened for the message: the format sees it and answers 7.
    EXPECT_EQ(send(message, group_file, &word), kFormatAnswer) << message;
    EXPECT_TRUE(received(message)) << message;
    // Afterwards the file is closed again and the format object is gone.
    EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file), 0u) << message;
    EXPECT_EQ(format_of(group_file), nullptr) << message;
  }
  // While open, the file stays as it is.
  ASSERT_EQ(open(group_file, kRead, 0).result, 1u);
  // On a file already open the message leaves it open.
  EXPECT_EQ(send(AP51_MSG_OPENS_READWRITE, group_file, &word), kFormatAnswer);
  EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file), 1u);
}

// Without a class 58 the message cannot open the file; a native group file
// opened for 152 answers 0 from class 52 and is closed again.
TEST_F(GroupFileClass, WithoutOtherGroupFormatsTheOpeningMessagesAnswer0) {
  testsupport::write_file("a.spg", groupfiletest::group_file(1));
  AP51_GROUP_FILE* group_file = named_group_file(path("a.spg"));
  AP20_WORDPARM word{1};
  for (uint16_t message : {AP51_MSG_OPENS_READWRITE, AP51_MSG_OPENS_OTHER_GROUP}) {
    // Both messages answer 0 and leave the file closed with no format object.
    EXPECT_EQ(send(message, group_file, &word), 0u) << message;
    EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file), 0u) << message;
    EXPECT_EQ(format_of(group_file), nullptr) << message;
  }
}

TEST_F(OtherGroupFormats, Message181NeedsAFirstField) {
  AP51_GROUP_FILE* group_file = other_group_file();
  uint32_t none[2] = {0, 5};
  uint32_t some[2] = {3, 5};
  // A zero first field is refused before the format sees the message; with 3 it goes through and
  // answers 7.
  EXPECT_EQ(send(AP51_MSG_NEEDS_FIRST_FIELD, group_file, none), 0u);
  EXPECT_FALSE(received(AP51_MSG_NEEDS_FIRST_FIELD));
  EXPECT_EQ(send(AP51_MSG_NEEDS_FIRST_FIELD, group_file, some), kFormatAnswer);
}

}  // namespace
