// A native file's header counts its directory entries in 16 bits, so a
// file holds at most 65,535 sections. A section beyond them is refused with
// ERROR_FILE_TOO_LARGE and leaves the file as it was, where the count
// wrapped to 0 and the sections after took entry 0's place; a group whose
// members surely need more is refused before a byte of it is written, and
// the save of such a list says why once its file is gone.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/group_files_fixture.h"
#include "spectrum/annotation_fixture.h"

namespace {

using filetest::Entry;
using filetest::get16;
using filetest::get_entry;
using filetest::Section;

constexpr uint32_t kMostSections = 65535;
// Blocks of 16 entries: room for one entry more than the header counts.
constexpr uint16_t kCapacityBlocks = 4096;
constexpr uint16_t kCapacityHistory = 27;
// Sections of a member with nothing but its header blocks, record, history
// bits and values; one with a history text and a comment besides.
constexpr uint32_t kBareSections = 5;
constexpr uint32_t kWordedSections = 7;
// Members of each kind that need every entry: 9,360 × 7 + 3 × 5 = 65,535.
constexpr uint32_t kWordedToFill = 9360;
constexpr uint32_t kBareToFill = 3;
static_assert(kWordedToFill * kWordedSections + kBareToFill * kBareSections == kMostSections);

// A single-spectrum file whose directory of 4096 blocks holds `count`
// sections of 4 bytes, keyed (3, 0, n).
std::string capacity_file(uint32_t count) {
  std::vector<Section> sections;
  uint32_t offset = filetest::kHeaderBytes + filetest::kBlockBytes * kCapacityBlocks;
  for (uint32_t n = 0; n < count; ++n, offset += 4) sections.push_back({Entry{3, offset, 4, 0, n}, "abcd"});
  return filetest::native_file(AP20_FILE_SPECTRUM, kCapacityBlocks, sections);
}

class DirectoryCapacity : public groupfiletest::GroupFiles {
 protected:
  // The stored bytes, opened as a native file for writing, its directory
  // free to grow.
  AP20_FILE* open_native(const std::string& name, const std::string& bytes) {
    testsupport::write_file(name, bytes);
    AP20_FILE* file = make_file();
    const std::string full = path(name);
    AP20_NATIVEPARM parameter{full.c_str(), 0, AP20_FILE_SPECTRUM};
    EXPECT_EQ(send(AP20_MSG_OPEN_NATIVE, file, &parameter), AP20_NATIVE_OPENED);
    AP20_WORDPARM grow{1};
    send(AP20_MSG_SET_GROWTH, file, &grow);
    return file;
  }

  // Writes a history text of 4 bytes, keyed (27, 0, 0), through the open file's copies.
  static uint32_t write_history(AP20_FILE* file) {
    GU3_HANDLE data = GU3_Allocate_MM(4, 1, GU3_KIND_GLOBAL);
    std::memcpy(GU3_GetPointer_MM(data, 0, nullptr, nullptr), "new!", 4);
    AP20_WRITEOPENPARM parameter{kCapacityHistory, 4, data, 1, 0, 0};
    const uint32_t written = send(AP20_MSG_WRITE_OPEN_SECTION, file, &parameter);
    GU3_Free_MM(data);
    return written;
  }

  // A list of `worded` members with a history text and a comment, then
  // `bare` members, each of 2 points.
  AP40_LLIST* members(uint32_t worded, uint32_t bare) {
    AP40_LLIST* list = make_list();
    for (uint32_t i = 0; i < worded + bare; ++i) {
      AP7_SPECTRUM* spectrum = make_spectrum(2);
      if (i < worded) {
        EXPECT_EQ(ap7d_SetHistoryText(spectrum, "made"), 1u);
        EXPECT_EQ(ap7d_SetCommentText(spectrum, "seen"), 1u);
      }
      EXPECT_NE(add(list, spectrum), AP40_NO_INDEX);
    }
    return list;
  }

  static void annotate_last(AP40_LLIST* list, uint16_t flags) {
    AP40_INDEXPARM last{GU2_DoMethod_MSG(AP40_MSG_COUNT, list, nullptr) - 1};
    AP7_SPECTRUM* spectrum = ap7a_spectrum(ap_result_object<AP_OBJECT>(send(AP40_MSG_AT_INDEX, list, &last)));
    AP34_ANNOTREC record = annotationtest::record_at(1.0f, "peak", flags);
    EXPECT_EQ(ap34_Insert_ANTATN(spectrum->annotation, &record, AP1_YUNIT_TRANSMITTANCE), 1);
  }

  // Saves the list through a group-file object opened to create with
  // class 52, as the converter does: 1 or 0, and the object's error.
  uint32_t save_group(const std::string& name, AP40_LLIST* list, uint32_t* error) {
    AP51_GROUP_FILE* group_file = named_group_file(path(name));
    EXPECT_EQ(open(group_file, filetest::kCreate, AP52_CLASS_ID).result, 1u);
    const uint32_t saved = send(AP51_MSG_SAVE_GROUP, group_file, list);
    *error = send(AP20_MSG_LAST_ERROR, group_file);
    destroy(group_file);
    return saved;
  }
};

TEST_F(DirectoryCapacity, ASectionBeyondTheEntriesTheHeaderCountsIsRefusedAndTheFileKept) {
  struct Case {
    const char* what;
    uint32_t in_use;
    bool taken;
  } cases[] = {{"one entry left", kMostSections - 1, true}, {"every entry in use", kMostSections, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = capacity_file(c.in_use);
    AP20_FILE* file = open_native("full.spa", bytes);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(write_history(file), c.taken ? 1u : 0u);
    EXPECT_EQ(file->header->count, kMostSections);
    EXPECT_EQ(file->error, c.taken ? 0u : ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(GetLastError(), c.taken ? ERROR_SUCCESS : ERROR_FILE_TOO_LARGE);
    ASSERT_EQ(send(AP20_MSG_SAVE_NATIVE, file), 1u);
    const std::string saved = testsupport::read_file(path("full.spa"));
    if (!c.taken) {
      EXPECT_TRUE(saved == bytes) << "the refused section changed the file";
      continue;
    }
    EXPECT_EQ(get16(saved, 294), kMostSections);
    EXPECT_EQ(get_entry(saved, 0), get_entry(bytes, 0));
    EXPECT_EQ(get_entry(saved, kMostSections - 1), (Entry{kCapacityHistory, static_cast<uint32_t>(bytes.size()), 4, 0, 0}));
    EXPECT_EQ(saved.substr(bytes.size()), "new!");
    // A directory of every entry the header counts reads back whole.
    AP20_FILE* reader = make_file();
    const std::string full = path("full.spa");
    AP20_NATIVEPARM parameter{full.c_str(), 0, AP20_FILE_SPECTRUM};
    ASSERT_EQ(send(AP20_MSG_OPEN_NATIVE_READ, reader, &parameter), AP20_NATIVE_OPENED);
    EXPECT_EQ(ap20b_SectionOffset(reader->header, reader->directory, kCapacityHistory, 0, 0), bytes.size());
    send(AP20_MSG_CLOSE_NATIVE, reader);
  }
}

// The sizing counts the sections each member surely gets: an annotation
// section only when a record is of a kind the file keeps, which it cannot
// tell, so such a member counts as one section fewer.
// The sizing counts the sections each member surely gets: an annotation
// section only where a record is of a kind the file keeps, which it does
// not tell apart. A list that surely needs more sections than the header
// counts is refused before a byte is written, and its save says why once
// the file is gone.
TEST_F(DirectoryCapacity, AGroupThatSurelyNeedsMoreSectionsIsRefusedBeforeAByteIsWritten) {
  AP40_LLIST* list = members(kWordedToFill, kBareToFill);
  struct Step {
    const char* what;
    std::function<void()> change;
    uint32_t sections;
    uint16_t sized;
  } steps[] = {
      {"every entry", [] {}, kMostSections, 1},
      {"an annotation besides", [&] { annotate_last(list, 0); }, kMostSections, 1},
      {"one member more", [&] { add(list, make_spectrum(2)); }, kMostSections + kBareSections, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    AP52_SIZING sizing{};
    EXPECT_EQ(ap52_SizeGroup(as_object(list), UINT64_MAX, &sizing), step.sized);
    EXPECT_EQ(ap52_SizedSections(sizing), step.sections);
  }

  uint32_t error = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(save_group("big.spg", list, &error), 0u);
  EXPECT_EQ(error, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  ASSERT_TRUE(testsupport::file_exists(path("big.spg"))) << "made by the open";
  EXPECT_EQ(testsupport::read_file(path("big.spg")), "");

  // The list's own save removes the file of the failed save.
  const std::string target = path("saved.spg");
  AP_OBJECT* title = ap2_New_OBJ(AP43_CLASS_ID, nullptr);
  GU2_SetParmValue_MSG(title, AP43_TEXT_PARM, const_cast<char*>(target.c_str()));
  ASSERT_NE(ap40_Add_LLIST(list, title), AP40_NO_INDEX);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(ap7d_SaveToFile(as_object(list), AP52_CLASS_ID), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(testsupport::file_exists(target));
}

// A group sized to fit whose last member holds an annotation record the
// file keeps: its write needs the entry the sizing did not count on, and
// the write itself refuses it.
TEST_F(DirectoryCapacity, AGroupSizedToFitIsRefusedWhereItsWriteNeedsAnEntryMore) {
  AP40_LLIST* list = members(kWordedToFill, kBareToFill);
  annotate_last(list, AP34_FLAG_ABSOLUTE);
  AP52_SIZING sizing{};
  ASSERT_EQ(ap52_SizeGroup(as_object(list), UINT64_MAX, &sizing), 1u);
  uint32_t error = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(save_group("kept.spg", list, &error), 0u);
  EXPECT_EQ(error, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
}

}  // namespace
