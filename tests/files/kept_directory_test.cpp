// The header and directory a group's member reads keep between messages:
// every answer must be the one a fresh read of the file gives, after the
// group itself writes stored interferograms (whose entries alone go back to
// disk), after any other write through its file part, and after the file
// is rewritten while closed.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "files/group_files_fixture.h"

namespace {

using filetest::Entry;
using groupfiletest::GroupFiles;

class KeptDirectory : public GroupFiles {
 protected:
  static uint32_t has_interferogram(AP51_GROUP_FILE* group_file, uint16_t which, uint16_t member) {
    AP51_IFGPARM parameter{which, member, 0};
    return send(AP51_MSG_HAS_INTERFEROGRAM, group_file->format, &parameter);
  }
  static std::string title(AP51_GROUP_FILE* group_file, uint16_t member) {
    char buffer[256] = {};
    AP51_TITLEPARM parameter{buffer, member};
    send(AP51_MSG_TITLE, group_file->format, &parameter);
    return buffer;
  }
  // An interferogram of `points` values 1, 2, 3, ... stored for the member.
  static uint32_t write_interferogram(AP51_GROUP_FILE* group_file, uint16_t which, uint16_t member, uint32_t points) {
    AP7_SPECTRUM* interferogram = make_spectrum(points);
    float* values = ap7b_GetDataPtr(interferogram);
    for (uint32_t i = 0; i < points; ++i) values[i] = static_cast<float>(i + 1);
    AP51_WRITEIFGPARM parameter{which, as_object(interferogram), member, 0};
    const uint32_t written = send(AP51_MSG_WRITE_INTERFEROGRAM, group_file->format, &parameter);
    AP_WINDOWPARM none{nullptr, 0};
    send(AP_MSG_DESTROY, interferogram, &none);
    return written;
  }
};

TEST_F(KeptDirectory, StoredInterferogramsWrittenThroughTheOpenGroupAreSeenAndReachTheDisk) {
  testsupport::write_file("a.spg", groupfiletest::group_file(2));
  AP51_GROUP_FILE* group_file = named_group_file(path("a.spg"));
  ASSERT_EQ(open(group_file, filetest::kReadWrite, AP52_CLASS_ID).result, 1u);
  EXPECT_EQ(send(AP51_MSG_MEMBER_COUNT, group_file), 2u);
  EXPECT_EQ(has_interferogram(group_file, AP21_SAMPLE, 1), 0u);

  ASSERT_EQ(write_interferogram(group_file, AP21_SAMPLE, 1, 8), 1u);
  EXPECT_EQ(has_interferogram(group_file, AP21_SAMPLE, 1), 1u);
  EXPECT_EQ(has_interferogram(group_file, AP21_BACKGROUND, 0), 0u);
  ASSERT_EQ(write_interferogram(group_file, AP21_BACKGROUND, 0, 4), 1u);
  EXPECT_EQ(has_interferogram(group_file, AP21_BACKGROUND, 0), 1u);
  EXPECT_EQ(send(AP51_MSG_MEMBER_COUNT, group_file), 2u);
  ASSERT_EQ(send(AP21_MSG_CLOSE, group_file), 1u);

  // The four members' sections, then each interferogram's values and
  // descriptor appended at the end of the file.
  const std::string bytes = testsupport::read_file(path("a.spg"));
  ASSERT_EQ(filetest::get16(bytes, 294), 8u) << "entries in use";
  const uint32_t end = filetest::kHeaderBytes + filetest::kBlockBytes + 2 * (140 + 264);
  const uint32_t descriptor = sizeof(AP20_IFGDESCRIPTOR);
  const Entry expected[] = {
      {AP20_SECTION_SAMPLE_DATA, end, 32, 1, 0},
      {AP20_SECTION_SAMPLE_DESCRIPTOR, end + 32, descriptor, 1, 0},
      {AP20_SECTION_BACKGROUND_DATA, end + 32 + descriptor, 16, 0, 0},
      {AP20_SECTION_BACKGROUND_DESCRIPTOR, end + 48 + descriptor, descriptor, 0, 0},
  };
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(filetest::get_entry(bytes, 4 + i), expected[i]) << "entry " << 4 + i;
  float values[8];
  ASSERT_GE(bytes.size(), end + sizeof values);
  std::memcpy(values, bytes.data() + end, sizeof values);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], static_cast<float>(i + 1));
}

TEST_F(KeptDirectory, AnyOtherWriteThroughTheFilePartIsSeenByTheNextRead) {
  // Member 1 holds a sample descriptor, entry 2.
  testsupport::write_file("a.spg", filetest::native_file(AP20_FILE_GROUP, 1,
                                                         {{Entry{2, 560, 140, 0, 0}, filetest::pattern(140, 1)},
                                                          {Entry{2, 700, 140, 1, 0}, filetest::pattern(140, 2)},
                                                          {Entry{100, 840, 24, 1, 0}, filetest::pattern(24, 3)}}));
  AP51_GROUP_FILE* group_file = named_group_file(path("a.spg"));
  ASSERT_EQ(open(group_file, filetest::kReadWrite, AP52_CLASS_ID).result, 1u);
  ASSERT_EQ(has_interferogram(group_file, AP21_SAMPLE, 1), 1u);
  const uint16_t free_type = filetest::kFree;
  ASSERT_EQ(ap20_WriteAt(ap20_FindFile(group_file), filetest::kHeaderBytes + 2 * 16, &free_type, sizeof free_type), 1);
  EXPECT_EQ(has_interferogram(group_file, AP21_SAMPLE, 1), 0u);
}

TEST_F(KeptDirectory, AFileRewrittenWhileClosedIsReadAfresh) {
  // The same sections, the member records' keys swapped: the file keeps its size.
  const auto file_with_records_keyed = [](uint16_t first_key, uint16_t second_key) {
    return filetest::native_file(
        AP20_FILE_GROUP, 1,
        {{Entry{2, 560, 140, 0, 0}, filetest::pattern(140, 1)},
         {Entry{2, 700, 140, 1, 0}, filetest::pattern(140, 2)},
         {Entry{107, 840, 264, first_key, 0}, groupfiletest::member_record("first", 0, 0)},
         {Entry{107, 1104, 264, second_key, 0}, groupfiletest::member_record("second", 0, 0)}});
  };
  AP51_GROUP_FILE* group_file = opened_group("a.spg", file_with_records_keyed(0, 1));
  EXPECT_EQ(title(group_file, 0), "first");
  ASSERT_EQ(send(AP21_MSG_CLOSE, group_file), 1u);
  testsupport::write_file("a.spg", file_with_records_keyed(1, 0));
  ASSERT_EQ(open(group_file, filetest::kRead, AP52_CLASS_ID).result, 1u);
  EXPECT_EQ(title(group_file, 0), "second");
}

}  // namespace
