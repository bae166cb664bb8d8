/*
 * Tests the group-file format object that an opened group file owns, and the sizing routine
 * ap52_SizeGroup. The fixture builds file bytes and opens them as a group. Each format test then
 * sends a message to group_file->format and checks the reply or the buffer it fills. Each sizing
 * test builds a list of spectra and calls ap52_SizeGroup with a free-space limit. It then checks
 * the counted entries, directory blocks and bytes against totals derived from fixed section sizes.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "files/group_files_fixture.h"

namespace {

using filetest::Entry;
using filetest::Section;
using groupfiletest::GroupFiles;

class GroupFormat : public GroupFiles {
 protected:
  // Asks the format object directly; the counting test also asks the group-file object and expects
  // the same count.
  static uint32_t member_count(AP51_GROUP_FILE* group_file) {
    return send(AP51_MSG_MEMBER_COUNT, group_file->format);
  }
  // The buffer starts zeroed, so a failed request returns an empty string; the call's own reply
  // lands in *result.
  static std::string title(AP51_GROUP_FILE* group_file, uint16_t member, uint32_t* result) {
    char buffer[256] = {};
    AP51_TITLEPARM parameter{buffer, member};
    *result = send(AP51_MSG_TITLE, group_file->format, &parameter);
    return buffer;
  }
};

TEST_F(GroupFormat, IsRegisteredUnderTheGroupFileClass) {
  // The chain runs AP52 to AP51 to AP20, and each class has its own dispatcher.
  EXPECT_EQ(GU2_GetDispatcher(AP52_CLASS_ID), &AP52_Dispatcher_SPG);
  EXPECT_EQ(APX_GetClassParentID(AP52_CLASS_ID), AP51_CLASS_ID);
  EXPECT_EQ(GU2_GetDispatcher(AP51_CLASS_ID), &AP51_Dispatcher_GROUP);
  EXPECT_EQ(APX_GetClassParentID(AP51_CLASS_ID), AP20_CLASS_ID);
}

TEST_F(GroupFormat, IsOwnedByTheGroupFileAndNamesItself) {
  // A group with no members still gets a format object, whose parent is the group file's head.
  AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(0));
  ASSERT_NE(format_of(group_file), nullptr);
  EXPECT_EQ(group_file->format->class_id, AP52_CLASS_ID);
  const AP_OBJECT* owner = group_file->format->parent;
  EXPECT_EQ(owner, &group_file->head);
  char name[64] = {};
  EXPECT_EQ(send(AP_MSG_CLASS_NAME, group_file->format, name), 1u);
  EXPECT_STREQ(name, "AP52_SPG_FILE");
  EXPECT_EQ(send(AP_MSG_SIZE, group_file->format), 8u);
  EXPECT_EQ(send(AP20_MSG_IS_OPEN, group_file->format), 1u);
}

// A case sets the 20 magic bytes, the byte right after them, the 16-bit file type at offset 288,
// and gives the expected reply to the format test.
struct GroupFormatCase {
  const char* what;
  const char* magic;
  uint8_t byte20;
  uint16_t file_type;
  uint32_t answer;
};

TEST_F(GroupFormat, FormatTestAsksForTheMagicInAnyCaseAndFileType10) {
  const GroupFormatCase cases[] = {
      {"group file", "Spectral Data File\r\n", 0, 10, 1},
      {"magic in other letter case", "SPECTRAL data FILE\r\n", 0, 10, 1},
      {"single-spectrum file", "Spectral Data File\r\n", 0, 1, 0},
      {"magic not ended by NUL", "Spectral Data File\r\n", 'x', 10, 0},
      {"other text", "Spectral Data Fils\r\n", 0, 10, 0},
  };
  // Each case starts from fresh one-member bytes, so only the three patched fields differ between
  // cases.
  for (const GroupFormatCase& c : cases) {
    std::string bytes = groupfiletest::group_file(1);
    // "Spectral Data File\r\n" is exactly 20 characters, so the copy overwrites the whole magic
    // and nothing past it.
    std::memcpy(&bytes[0], c.magic, 20);
    // A zero byte after the magic is required: the 'x' case, with the right magic and type, still
    // answers 0.
    bytes[20] = static_cast<char>(c.byte20);
    filetest::put16(bytes, 288, c.file_type);
    AP51_GROUP_FILE* group_file = opened_group("a.spg", bytes);
    EXPECT_EQ(send(AP21_FORMAT_TEST, group_file->format), c.answer) << c.what;
    destroy(group_file);
  }
}

TEST_F(GroupFormat, CountsTheHeaderSectionsOfTheMembers) {
  const uint16_t counts[] = {0, 1, 3};
  for (uint16_t count : counts) {
    AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(count));
    EXPECT_EQ(member_count(group_file), count);
    EXPECT_EQ(send(AP51_MSG_MEMBER_COUNT, group_file), count) << "through the group-file object";
    destroy(group_file);
  }
}

TEST_F(GroupFormat, CountsNoMembersWhenTheFirstEntryKeysNameNoHeader) {
  // The only header section is keyed 5 while the first entry is keyed 0.
  const std::string bytes = filetest::native_file(
      AP20_FILE_GROUP, 1, {{Entry{107, 560, 264, 0, 0}, groupfiletest::member_record("x", 0, 0)},
                           {Entry{2, 824, 140, 5, 0}, filetest::pattern(140, 1)}});
  AP51_GROUP_FILE* group_file = opened_group("a.spg", bytes);
  EXPECT_EQ(member_count(group_file), 0u);
}

TEST_F(GroupFormat, TitleOfAMemberComesFromItsMemberRecord) {
  AP51_GROUP_FILE* group_file = opened_group("a.spg", groupfiletest::group_file(3));
  uint32_t result = 0;
  // Members are numbered from 0, so in a three-member group number 3 has no record; the reply is 1
  // on success and 0 on a missing record.
  EXPECT_EQ(title(group_file, 2, &result), "member 2");
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(title(group_file, 1, &result), "member 1");
  title(group_file, 3, &result);
  EXPECT_EQ(result, 0u) << "no record for member 3";
}

TEST_F(GroupFormat, ATitleOf256CharactersWithoutNulReadsAsItsFirst255) {
  const std::string long_title(256, 'q');
  const std::string bytes = filetest::native_file(
      AP20_FILE_GROUP, 1, {{Entry{2, 560, 140, 0, 0}, filetest::pattern(140, 1)},
                           {Entry{107, 700, 256, 0, 0}, groupfiletest::member_record(long_title, 0, 0, 256)}});
  AP51_GROUP_FILE* group_file = opened_group("a.spg", bytes);
  uint32_t result = 0;
  // The record's 256 title bytes carry no NUL, and the 256-byte buffer keeps room for a
  // terminator, so 255 characters come back.
  EXPECT_EQ(title(group_file, 0, &result), std::string(255, 'q'));
  EXPECT_EQ(result, 1u);
}

TEST_F(GroupFormat, TellsWhetherAMemberHoldsAStoredInterferogram) {
  // Member 1 holds a sample descriptor (100) only.
  const std::string bytes = filetest::native_file(
      AP20_FILE_GROUP, 1, {{Entry{2, 560, 140, 0, 0}, filetest::pattern(140, 1)},
                           {Entry{2, 700, 140, 1, 0}, filetest::pattern(140, 2)},
                           {Entry{100, 840, 24, 1, 0}, filetest::pattern(24, 3)}});
  AP51_GROUP_FILE* group_file = opened_group("a.spg", bytes);
  // Only member 1 has a 100 entry, so member 0 answers 0 for which 1. Which 0 answers 0 even for
  // member 1, and which 7 answers like 1.
  struct Case {
    uint16_t which, member;
    uint32_t answer;
  } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}, {7, 1, 1}};
  for (const Case& c : cases) {
    AP51_IFGPARM parameter{c.which, c.member, 0};
    EXPECT_EQ(send(AP51_MSG_HAS_INTERFEROGRAM, group_file->format, &parameter), c.answer)
        << "which " << c.which << ", member " << c.member;
  }
}

// ---------------------------------------------------------------------------
// Sizing

// The entries the sizing counts for a member with nothing but its header
// blocks, record, history flags and points.
constexpr uint64_t kBareEntries = 5;

// The directory blocks for a count of entries: enough to hold them, and one
// more when they fill their blocks exactly.
uint32_t blocks_for(uint64_t entries) { return static_cast<uint32_t>(entries / 16 + 1); }

class GroupSizing : public GroupFiles {
 protected:
  // The bytes of such a member: 140, 56, 264, 12 and 4 × points, and the
  // size of its empty object list (counted without an entry).
  static uint64_t bare_bytes(uint32_t points) {
    // A throwaway spectrum is made only to read the size of an empty object list, then destroyed
    // with an empty window parameter.
    AP7_SPECTRUM* spectrum = make_spectrum(1);
    const uint32_t list_bytes = send(AP_MSG_SIZE, spectrum->list);
    AP_WINDOWPARM none{nullptr, 0};
    send(AP_MSG_DESTROY, spectrum, &none);
    return 140 + 56 + 264 + 12 + 4ull * points + list_bytes;
  }
  AP40_LLIST* bare_members(uint32_t count, uint32_t points) {
    AP40_LLIST* list = make_list();
    // Each add must yield an index, or the member count the test expects would be wrong.
    for (uint32_t i = 0; i < count; ++i) EXPECT_NE(add(list, make_spectrum(points)), AP40_NO_INDEX);
    return list;
  }
};

TEST_F(GroupSizing, BareMembersCountFiveEntriesAndTheirBytes) {
  struct Case {
    uint32_t members;
    uint32_t blocks;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (const Case& c : cases) {
    AP40_LLIST* list = bare_members(c.members, 10);
    AP52_SIZING sizing{};
    // UINT64_MAX free bytes keeps space from limiting, so the call must report 1.
    ASSERT_EQ(ap52_SizeGroup(as_object(list), UINT64_MAX, &sizing), 1u) << c.members;
    // One entry for the group plus five per member. Two members give 11 entries and 1 block; three
    // give 16, a full block, and so 2.
    const uint64_t entries = 1 + kBareEntries * c.members;
    EXPECT_EQ(sizing.entries, entries) << c.members;
    EXPECT_EQ(sizing.blocks, c.blocks) << c.members;
    EXPECT_EQ(sizing.blocks, blocks_for(entries)) << c.members;
    // 304 fixed bytes, 256 per directory block, then each member's bare bytes.
    EXPECT_EQ(sizing.bytes, 304 + 256ull * c.blocks + c.members * bare_bytes(10)) << c.members;
  }
}

TEST_F(GroupSizing, CountsTheTextsAnnotationAndHeaderTextsOfAMember) {
  AP40_LLIST* list = make_list();
  AP7_SPECTRUM* spectrum = make_spectrum(8);
  add(list, spectrum);
  ASSERT_EQ(ap7d_SetHistoryText(spectrum, "made\r\n"), 1u);
  ASSERT_EQ(ap7d_SetCommentText(spectrum, "a\r\nb"), 1u);
  std::strcpy(spectrum->header->data.p51, "operator");
  AP52_SIZING sizing{};
  ASSERT_EQ(ap52_SizeGroup(as_object(list), UINT64_MAX, &sizing), 1u);
  EXPECT_EQ(sizing.entries, 1 + kBareEntries + 3) << "history text, comment and header texts";
  // The extras are 6 bytes for "made\r\n", 4 for "a\r\nb" and 728 for the header texts, each with
  // its own entry.
  EXPECT_EQ(sizing.bytes, 304 + 256 + bare_bytes(8) + 6 + 4 + 728);
}

TEST_F(GroupSizing, StoredInterferogramsCountTheirPointsAndDescriptors) {
  AP40_LLIST* list = make_list();
  AP7_SPECTRUM* spectrum = make_spectrum(4);
  add(list, spectrum);
  AP7_SPECTRUM* background = make_spectrum(32);
  AP7_SPECTRUM* sample = make_spectrum(64);
  ASSERT_EQ(ap7b_SetNameAndSubSpectra(spectrum, "", background, sample), 1u);
  AP52_SIZING sizing{};
  ASSERT_EQ(ap52_SizeGroup(as_object(list), UINT64_MAX, &sizing), 1u);
  EXPECT_EQ(sizing.entries, 1 + kBareEntries + 4);
  // Each stored interferogram adds 4 bytes per point plus a 24-byte descriptor: 4 × 32 + 24 for
  // one and 4 × 64 + 24 for the other, over four extra entries.
  EXPECT_EQ(sizing.bytes, 304 + 256 + bare_bytes(4) + 4 * 32 + 24 + 4 * 64 + 24);
}

// A thousand members, each with every section the write gives a member:
// the directory must hold them all without growing.
TEST_F(GroupSizing, ADirectoryForAThousandFullMembersHoldsEverySection) {
  AP40_LLIST* list = make_list();
  for (int i = 0; i < 1000; ++i) {
    AP7_SPECTRUM* spectrum = make_spectrum(16);
    add(list, spectrum);
    ap7d_SetHistoryText(spectrum, "h");
    ap7d_SetCommentText(spectrum, "c");
    std::strcpy(spectrum->header->data.p49, "t");
    ap7b_SetNameAndSubSpectra(spectrum, "", make_spectrum(8), make_spectrum(8));
  }
  AP52_SIZING sizing{};
  ASSERT_EQ(ap52_SizeGroup(as_object(list), UINT64_MAX, &sizing), 1u);
  // Per member: 2, 106, 146, 107, 105, 3, 27, 4, and 100/102, 101/103.
  const uint64_t entries = 1 + 1000 * 12;
  EXPECT_EQ(sizing.entries, entries);
  // 12001 entries give 12001 / 16 + 1 = 751 blocks, and 751 × 16 = 12016 slots hold them all.
  EXPECT_GE(uint64_t{sizing.blocks} * 16, entries);
  EXPECT_EQ(sizing.blocks, blocks_for(entries));
}

TEST_F(GroupSizing, FreeSpaceIsComparedInSixtyFourBits) {
  AP40_LLIST* list = bare_members(3, 10);
  // Three bare members give 16 entries, hence the two directory blocks.
  const uint64_t needed = 304 + 2 * 256 + 3 * bare_bytes(10);
  struct Case {
    uint64_t free_bytes;
    uint16_t fits;
  } cases[] = {
      {needed, 1},
      {needed - 1, 0},
      {0, 0},
      {(1ull << 32) + 16, 1},       // 16 in the low 32 bits
      {(1ull << 32) + needed - 1, 1},
      {5ull << 32, 1},
  };
  // Exactly `needed` fits and one byte less does not. 2^32 + 16 must fit too, which fails if the
  // free space were cut to its low 32 bits.
  for (const Case& c : cases) {
    AP52_SIZING sizing{};
    EXPECT_EQ(ap52_SizeGroup(as_object(list), c.free_bytes, &sizing), c.fits) << c.free_bytes;
  }
}

}  // namespace
