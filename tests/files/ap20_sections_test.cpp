/*
 * Tests how native files store sections, driven entirely by messages sent to an AP20_FILE. The
 * covered behaviour is: appending sections padded to 4 bytes, reusing free entries and the
 * reservoir, growing a full directory and shifting every section behind it, compaction, look-ups
 * by type, key 2 and key 3, length-checked reads, freeing, and renumbering. SectionStorage builds
 * each message's parameter record from the file's own header and directory, and it frees the
 * memory blocks it hands out. Each test then checks the in-memory directory and the bytes on disk.
 * The offsets in these tests rest on one layout: a 304-byte header, then directory blocks of 256
 * bytes holding 16 entries of 16 bytes each. The entry count is stored at byte 294 and the block
 * count at byte 292, so with one block the data starts at 560.
 */
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files_fixture.h"

namespace {

using filetest::Entry;
using filetest::FileObjects;
using filetest::get16;
using filetest::get_entry;
using filetest::header_bytes;
using filetest::native_file;
using filetest::pattern;
using filetest::put16;
using filetest::put_entry;
using filetest::Section;

using filetest::kFree;
using filetest::kReservoir;
using filetest::kYData;

// Section types the tests write, in addition to the fixture's kYData, kFree and kReservoir.
constexpr uint16_t kHistory = 27;
constexpr uint16_t kComment = 4;

// An object of a test class that writes its own stream when it is saved
// (message 18), as the attached objects of a spectrum do.
constexpr uint16_t kWriterClass = 201;
// The object handed to message 122. It starts with the class id that SetUp registers. stream holds
// the bytes it emits when saved. answer is what its dispatcher returns, so setting it to 0 makes
// the save fail.
struct StreamWriter {
  uint16_t class_id = kWriterClass;
  std::string stream;
  uint32_t answer = 1;
};

// Handles only AP_MSG_WRITE: it writes the whole stream through ap20_Write into the parameter it
// was given, then returns answer. Every other message gets 0.
uint32_t writer_dispatcher(void* object, uint16_t message, void* parameter) {
  auto* writer = static_cast<StreamWriter*>(object);
  if (message != AP_MSG_WRITE) return 0;
  ap20_Write(parameter, writer->stream.data(), static_cast<uint32_t>(writer->stream.size()));
  return writer->answer;
}

// A fixture over FileObjects that wraps each storage message in its parameter record, so each test
// reads as a sequence of calls and disk checks.
class SectionStorage : public FileObjects {
 protected:
  void SetUp() override {
    FileObjects::SetUp();
    // The dispatcher must be registered before any test sends message 122 with a StreamWriter.
    GU2_ImmedSetDispatcher(kWriterClass, writer_dispatcher);
  }
  void TearDown() override {
    // Frees every data block that put handed out, before the base fixture tears down the files.
    for (GU3_HANDLE block : blocks_) GU3_Free_MM(block);
    FileObjects::TearDown();
  }

  // A new native file for that many entries, open for writing, growth on or off.
  AP20_FILE* new_native(const std::string& name, uint16_t expected = 0, uint16_t may_grow = 0) {
    // The expected entry count sizes the directory. Traced through the tests, 0 gives one block
    // (data at 560), 31 gives two (data at 816) and 32 gives three (data at 1072).
    AP20_FILE* file = make_file();
    const std::string full = path(name);
    AP20_NATIVEPARM parameter{full.c_str(), expected, 1};
    EXPECT_EQ(send(AP20_MSG_OPEN_NATIVE, file, &parameter), AP20_NATIVE_OPENED);
    AP20_WORDPARM grow{may_grow};
    // The growth flag is sent without checking the answer. Only a file with growth on may add
    // directory blocks once it is full.
    send(AP20_MSG_SET_GROWTH, file, &grow);
    return file;
  }

  // The stored bytes, opened as a native file for writing.
  AP20_FILE* open_stored(const std::string& name, const std::string& bytes, uint16_t may_grow = 0) {
    // The bytes are written to disk first, so the file is opened over an existing directory.
    testsupport::write_file(name, bytes);
    return new_native(name, 0, may_grow);
  }

  // A memory block holding the bytes, freed after the test.
  GU3_HANDLE block_of(const std::string& bytes) {
    // At least one byte is allocated, so an empty string still yields a valid block.
    GU3_HANDLE block = GU3_Allocate_MM(std::max<uint32_t>(static_cast<uint32_t>(bytes.size()), 1), 1, GU3_KIND_GLOBAL);
    std::memcpy(GU3_GetPointer_MM(block, 0, nullptr, nullptr), bytes.data(), bytes.size());
    blocks_.push_back(block);
    return block;
  }

  // Message 118 on the object's own header and directory.
  uint32_t put(AP20_FILE* file, uint16_t type, const std::string& bytes, uint16_t keyed = 1, uint16_t key2 = 0,
               uint32_t key3 = 0, uint16_t replace = 1) {
    // keyed, key2 and key3 choose the entry to match, and replace lets the write free or reuse an
    // older matching section. The tests that count appended bytes pass replace 0.
    AP20_WRITESECTIONPARM parameter{file, file->header, &file->directory_block, type,    static_cast<uint32_t>(bytes.size()),
                                    block_of(bytes), keyed, key2, key3, replace, nullptr};
    return send(AP20_MSG_WRITE_SECTION_CHOSEN, file, &parameter);
  }

  // Message 122 with a writer object, replacement on.
  static uint32_t put_stream(AP20_FILE* file, uint16_t type, StreamWriter* writer, uint32_t announced,
                             uint16_t key2 = 0) {
    // No data block is passed. The writer object produces the bytes, and announced is only the
    // length the caller claims.
    AP20_WRITESECTIONPARM parameter{file, file->header, &file->directory_block, type, announced, nullptr, 1, key2,
                                    0,    1,            writer};
    return send(AP20_MSG_WRITE_SECTION_FULL, file, &parameter);
  }

  // Message 110: the section's stored bytes, or nothing.
  static std::optional<std::string> get(AP20_FILE* file, uint16_t type, uint16_t key2 = 0, uint32_t key3 = 0) {
    // The read overwrites length with the section's stored length, and that value sizes the copy
    // below.
    uint32_t length = 0xFFFF;
    AP20_OPENSECTIONPARM parameter{type, key2, key3, &length};
    auto* block = ap_result_object<GU3_DESCRIPTOR>(send(AP20_MSG_READ_OPEN_SECTION, file, &parameter));
    // A null block means no such section, or a refused one. The tests then check
    // AP20_MSG_LAST_ERROR to tell the two apart.
    if (block == nullptr) return std::nullopt;
    // The bytes are copied out before the block is freed, because the caller owns the block the
    // read returns.
    std::string bytes(static_cast<char*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr)), length);
    GU3_Free_MM(block);
    return bytes;
  }

  static uint32_t free_section(AP20_FILE* file, uint16_t type, uint16_t key2 = 0, uint32_t key3 = 0) {
    AP20_OBJECTFINDPARM parameter{file, file->header, file->directory, type, key2, key3, nullptr};
    return send(AP20_MSG_FREE_SECTION, file, &parameter);
  }

  // Writes the in-memory header and directory to disk. Until this is called, new entries exist
  // only in memory.
  static void save(AP20_FILE* file) { EXPECT_EQ(send(AP20_MSG_WRITE_OPEN_DIRECTORY, file), 1u); }

  static Entry entry(AP20_FILE* file, size_t index) {
    const AP20_DIRENTRY& stored = file->directory[index];
    // The directory fields are packed, so they are copied out by value through packed() rather
    // than bound by reference.
    return Entry{stored.type, packed(stored.offset), packed(stored.length), stored.key2, packed(stored.key3)};
  }

  std::string disk(const std::string& name) { return testsupport::read_file(path(name)); }

 private:
  std::vector<GU3_HANDLE> blocks_;
};

// ---------------------------------------------------------------------------
// Appending

struct PaddingCase {
  // length is the number of bytes handed in. stored is the length expected in the entry and on
  // disk after padding.
  uint32_t length;
  uint32_t stored;
};

class Padding : public SectionStorage, public testing::WithParamInterface<PaddingCase> {};

TEST_P(Padding, ASectionIsAppendedAfterTheDirectoryPaddedWithZerosToAMultipleOf4) {
  const PaddingCase& sizes = GetParam();
  AP20_FILE* file = new_native("pad.spa");
  const std::string data = pattern(sizes.length, 9);
  // With replace off, the section is appended at 560, right after the single directory block.
  ASSERT_EQ(put(file, kYData, data, 1, 0, 0, 0), 1u);
  save(file);
  // For example, 10 bytes are stored as 12: the data plus 2 zero bytes.
  const std::string padded = data + std::string(sizes.stored - sizes.length, '\0');
  std::string expected = native_file(1, 1, {Section{{kYData, 560, sizes.stored, 0, 0}, padded}});
  // A freshly created file saves its unused directory slots as free entries with zero offset and
  // zero length.
  for (size_t index = 1; index < 16; ++index) put_entry(expected, index, Entry{kFree, 0, 0, 0, 0});
  EXPECT_EQ(disk("pad.spa"), expected);
  // Reading gives back the padded length, not the length that was written.
  EXPECT_EQ(get(file, kYData), padded);
}

// Each case gives a length and its stored size, rounded up to a multiple of 4; 8 stays 8 and 1
// becomes 4.
INSTANTIATE_TEST_SUITE_P(Table, Padding,
                         testing::Values(PaddingCase{10, 12}, PaddingCase{130, 132}, PaddingCase{8, 8},
                                         PaddingCase{1, 4}));

TEST_F(SectionStorage, WritingWithoutKeysFreesEveryOlderSectionOfTheTypeOnDiskAtOnce) {
  AP20_FILE* file = new_native("keys.spa");
  // Two keyed Y data sections (key 2 = 0 and 1) and a history section, at 560, 564 and 568.
  put(file, kYData, "AAAA", 1, 0);
  put(file, kYData, "BBBB", 1, 1);
  put(file, kHistory, "CCCC", 1, 0);
  // An unkeyed write of Y data frees both older Y data entries, whatever their key 2, and appends
  // at 572.
  ASSERT_EQ(put(file, kYData, "DDDD", 0, 0, 0, 0), 1u);
  EXPECT_EQ(entry(file, 0), (Entry{kFree, 560, 4, 0, 0}));
  EXPECT_EQ(entry(file, 1), (Entry{kFree, 564, 4, 0, 0}));
  // Sections of other types are left alone.
  EXPECT_EQ(entry(file, 2), (Entry{kHistory, 568, 4, 0, 0}));
  EXPECT_EQ(entry(file, 3), (Entry{kYData, 572, 4, 0, 0}));
  const std::string bytes = disk("keys.spa");
  EXPECT_EQ(get16(bytes, 294), 3);  // the new entry is in memory only
  // The freed entries reach disk at once, even though the new entry does not.
  EXPECT_EQ(get_entry(bytes, 1), (Entry{kFree, 564, 4, 0, 0}));
  EXPECT_EQ(bytes.substr(572, 4), "DDDD");
}

TEST_F(SectionStorage, AWriteNeverReadsBeyondTheDataBlock) {
  AP20_FILE* file = new_native("short.spa");
  // The announced length of 100 exceeds the 10-byte block, so the write is refused rather than
  // reading past the block.
  AP20_WRITESECTIONPARM parameter{file, file->header, &file->directory_block, kYData, 100, block_of("0123456789"),
                                  1,    0,            0,                      1,      nullptr};
  EXPECT_EQ(send(AP20_MSG_WRITE_SECTION_CHOSEN, file, &parameter), 0u);
  // Nothing is recorded and nothing is written: the file keeps only its 560 header and directory
  // bytes.
  EXPECT_EQ(file->header->count, 0);
  EXPECT_EQ(disk("short.spa").size(), 560u);
}

TEST_F(SectionStorage, AFileOpenForReadingIsNotWritten) {
  const std::string stored = native_file(1, 1, {Section{{kYData, 560, 4, 0, 0}, "ABCD"}});
  testsupport::write_file("read.spa", stored);
  AP20_FILE* file = make_file();
  const std::string full = path("read.spa");
  AP20_NATIVEPARM parameter{full.c_str(), 0, 1};
  // Opened for reading, so every write must be refused.
  ASSERT_EQ(send(AP20_MSG_OPEN_NATIVE_READ, file, &parameter), AP20_NATIVE_OPENED);
  // The write fails, and the file on disk stays byte for byte as stored.
  EXPECT_EQ(put(file, kHistory, "WXYZ"), 0u);
  EXPECT_EQ(disk("read.spa"), stored);
}

// ---------------------------------------------------------------------------
// Reuse of freed entries

TEST_F(SectionStorage, ReplacingTakesTheFirstFreeEntryLongEnoughAtItsOffset) {
  AP20_FILE* file =
      open_stored("reuse.spa", native_file(1, 1,
                                           {Section{{kYData, 560, 64, 0, 0}, pattern(64, 1)},
                                            Section{{kComment, 624, 128, 0, 0}, pattern(128, 2)},
                                            Section{{kHistory, 752, 16, 0, 0}, pattern(16, 3)}}));
  // Freeing leaves two free entries: 560 with 64 bytes and 624 with 128 bytes. The history section
  // at 752 stays live.
  free_section(file, kYData);
  free_section(file, kComment);
  const std::string data = pattern(100, 4);
  // 100 bytes do not fit in the 64-byte free entry, so the 128-byte one at 624 is taken in place,
  // keeping its offset.
  ASSERT_EQ(put(file, 106, data), 1u);
  EXPECT_EQ(entry(file, 1), (Entry{106, 624, 100, 0, 0}));
  EXPECT_EQ(entry(file, 0), (Entry{kFree, 560, 64, 0, 0}));  // too short for it
  // The count stays 3 because an existing entry was reused and none was added.
  EXPECT_EQ(file->header->count, 3);
  const std::string bytes = disk("reuse.spa");
  // The file keeps its size, 560 + 64 + 128 + 16 = 768, because nothing was appended.
  EXPECT_EQ(bytes.size(), 768u);
  EXPECT_EQ(bytes.substr(624, 100), data);
  EXPECT_EQ(bytes.substr(724, 28), pattern(128, 2).substr(100));  // the rest of the old space is abandoned
  EXPECT_EQ(get(file, kHistory), pattern(16, 3));
}

TEST_F(SectionStorage, AFreeEntryOverLiveBytesIsNotReused) {
  // A damaged directory: two free entries whose space is not free.
  AP20_FILE* file = open_stored("hostile.spa", native_file(1, 1,
                                                           {Section{{kYData, 560, 64, 0, 0}, pattern(64, 1)},
                                                            Section{{kFree, 560, 128, 0, 0}, ""},
                                                            Section{{kFree, 300, 128, 0, 0}, ""}}));
  // One free entry overlaps the live Y data at 560 and the other points into the header at 300.
  // Neither is used, and the section is appended at 624 as a fourth entry.
  ASSERT_EQ(put(file, kHistory, pattern(100, 2)), 1u);
  EXPECT_EQ(entry(file, 3), (Entry{kHistory, 624, 100, 0, 0}));
  EXPECT_EQ(get(file, kYData), pattern(64, 1));
  // The header on disk still records 3 entries; the new entry lives in memory until the directory
  // is saved.
  EXPECT_EQ(disk("hostile.spa").substr(0, 304), header_bytes(1, 1, 3));
}

// ---------------------------------------------------------------------------
// The reservoir

TEST_F(SectionStorage, ANewSectionTakesTheStartOfTheReservoir) {
  // A 400-byte reservoir at 560, followed by Y data at 960.
  AP20_FILE* file = open_stored("reservoir.spa", native_file(1, 1,
                                                             {Section{{kReservoir, 560, 400, 0, 0}, ""},
                                                              Section{{kYData, 960, 16, 0, 0}, pattern(16, 1)}}));
  const std::string data = pattern(100, 2);
  ASSERT_EQ(put(file, kHistory, data), 1u);
  EXPECT_EQ(entry(file, 2), (Entry{kHistory, 560, 100, 0, 0}));
  // The reservoir gives up its first 100 bytes: it now starts at 560 + 100 and holds 400 − 100 =
  // 300.
  EXPECT_EQ(entry(file, 0), (Entry{kReservoir, 660, 300, 0, 0}));
  const std::string bytes = disk("reservoir.spa");
  // The file stays 960 + 16 = 976 bytes, because the section fit inside the reservoir.
  EXPECT_EQ(bytes.size(), 976u);
  EXPECT_EQ(bytes.substr(560, 100), data);
  EXPECT_EQ(get(file, kYData), pattern(16, 1));
}

TEST_F(SectionStorage, AReservoirShorterThanTheSectionIsNotGrownOverTheSectionBehindIt) {
  // The reservoir holds 64 bytes and Y data sits right behind it at 624, so 100 bytes cannot go
  // there.
  AP20_FILE* file = open_stored("reservoir.spa", native_file(1, 1,
                                                             {Section{{kReservoir, 560, 64, 0, 0}, ""},
                                                              Section{{kYData, 624, 16, 0, 0}, pattern(16, 1)}}));
  ASSERT_EQ(put(file, kHistory, pattern(100, 2)), 1u);
  // The section is appended at the end of the file, 624 + 16 = 640.
  EXPECT_EQ(entry(file, 2), (Entry{kHistory, 640, 100, 0, 0}));
  // The reservoir is left unchanged.
  EXPECT_EQ(entry(file, 0), (Entry{kReservoir, 560, 64, 0, 0}));
  EXPECT_EQ(get(file, kYData), pattern(16, 1));
  EXPECT_EQ(get(file, kHistory), pattern(100, 2));
}

TEST_F(SectionStorage, AReservoirAtTheEndOfTheFileIsGrownForTheSection) {
  // Although listed first, the reservoir is last in the file: it spans 576 to 592, after the Y
  // data at 560.
  AP20_FILE* file = open_stored("reservoir.spa", native_file(1, 1,
                                                             {Section{{kReservoir, 576, 16, 0, 0}, std::string(16, '\0')},
                                                              Section{{kYData, 560, 16, 0, 0}, pattern(16, 1)}}));
  ASSERT_EQ(put(file, kHistory, pattern(100, 2)), 1u);
  // Because nothing follows the reservoir, the section starts at 576 and may run past its 16
  // bytes.
  EXPECT_EQ(entry(file, 2), (Entry{kHistory, 576, 100, 0, 0}));
  // The reservoir is pushed to the section's end, 576 + 100 = 676, with zero length. The file ends
  // there.
  EXPECT_EQ(entry(file, 0), (Entry{kReservoir, 676, 0, 0, 0}));
  EXPECT_EQ(disk("reservoir.spa").size(), 676u);
  EXPECT_EQ(get(file, kYData), pattern(16, 1));
}

// ---------------------------------------------------------------------------
// Directory growth

struct GrowthCase {
  uint16_t step;
  uint16_t added_blocks;
};

class DirectoryGrowth : public SectionStorage, public testing::WithParamInterface<GrowthCase> {};

TEST_P(DirectoryGrowth, AFullDirectoryGrowsAndEverySectionMovesWithIt) {
  // Room for 31 entries gives two blocks (32 entries), so data starts at 304 + 512 = 816. Growth
  // is on.
  AP20_FILE* file = new_native("grow.spa", 31, 1);
  AP20_WORDPARM step{GetParam().step};
  // The step decides how many blocks are added when the directory fills; the table below pairs
  // each step with the blocks it gives.
  send(AP20_MSG_SET_GROWTH_STEP, file, &step);
  // 32 sections of 600 bytes: a data region of more than one move chunk.
  for (uint16_t key2 = 0; key2 < 32; ++key2)
    ASSERT_EQ(put(file, kYData, pattern(600, static_cast<uint8_t>(key2)), 1, key2, 0, 0), 1u);
  save(file);
  const std::string before = disk("grow.spa");
  // 32 sections of 600 bytes each follow the 816 header and directory bytes.
  ASSERT_EQ(before.size(), 816u + 32u * 600u);

  // The 33rd entry finds the directory full, so it grows.
  ASSERT_EQ(put(file, kHistory, pattern(40, 99), 1, 0, 0, 0), 1u);
  save(file);
  // Every data byte moves down by one 256-byte directory block for each block added.
  const uint32_t shift = 256u * GetParam().added_blocks;
  const uint32_t data_start = 816 + shift;
  const std::string after = disk("grow.spa");
  // The block count rises from 2, and the entry count on disk becomes 33.
  EXPECT_EQ(get16(after, 292), 2 + GetParam().added_blocks);
  EXPECT_EQ(get16(after, 294), 33);
  // The data region moves as a whole: its bytes match exactly at the shifted start.
  EXPECT_EQ(after.substr(data_start, before.size() - 816), before.substr(816));
  for (size_t index = 0; index < 32; ++index) {
    Entry moved = get_entry(before, index);
    moved.offset += shift;
    EXPECT_EQ(get_entry(after, index), moved);
  }
  // The new history section is appended at the old end of the file plus the shift.
  EXPECT_EQ(get_entry(after, 32), (Entry{kHistory, static_cast<uint32_t>(before.size()) + shift, 40, 0, 0}));
  // Slots added by growth are stored as all zeros, not as free entries.
  for (size_t index = 33; index < 32u + 16u * GetParam().added_blocks; ++index)
    EXPECT_EQ(get_entry(after, index), (Entry{0, 0, 0, 0, 0}));
  for (uint16_t key2 = 0; key2 < 32; ++key2) EXPECT_EQ(get(file, kYData, key2), pattern(600, static_cast<uint8_t>(key2)));
}

// Steps 32 and 16 each add two blocks; step 64 adds four.
INSTANTIATE_TEST_SUITE_P(Table, DirectoryGrowth,
                         testing::Values(GrowthCase{32, 2}, GrowthCase{64, 4}, GrowthCase{16, 2}));

TEST_F(SectionStorage, WithoutGrowthPermissionThe49thEntryFailsAndTheFileKeepsOnlyThePreDeletion) {
  // Room for 32 entries gives three blocks: 48 entries, with data at 304 + 768 = 1072.
  AP20_FILE* file = new_native("full.spa", 32);
  for (uint16_t key2 = 0; key2 < 48; ++key2) ASSERT_EQ(put(file, kYData, "1234", 1, key2, 0, 0), 1u);
  save(file);
  const std::string before = disk("full.spa");
  // The 49th entry is refused, and with growth off the file on disk is untouched.
  EXPECT_EQ(put(file, kHistory, "ABCD", 1, 0, 0, 0), 0u);
  EXPECT_EQ(disk("full.spa"), before);
  EXPECT_EQ(put(file, kYData, "ABCD", 0, 0, 0, 0), 0u);  // every older section 3 freed first
  std::string freed = before;
  // Each freed entry keeps its offset and length, 4 bytes apart from 1072, while its keys are
  // cleared.
  for (size_t index = 0; index < 48; ++index) put_entry(freed, index, Entry{kFree, 1072u + 4u * index, 4, 0, 0});
  EXPECT_EQ(disk("full.spa"), freed);
  // The in-memory count stays at 48: the failed write added nothing.
  EXPECT_EQ(file->header->count, 48);
}

TEST_F(SectionStorage, AFullDirectoryWithAReservoirGrowsBeforeTakingANewEntry) {
  // The reservoir plus 15 Y data sections fill the 16 entries of a single block.
  std::vector<Section> sections{Section{{kReservoir, 560, 1000, 0, 0}, std::string(1000, '\0')}};
  for (uint16_t key2 = 0; key2 < 15; ++key2)
    sections.push_back(Section{{kYData, 1560u + 8u * key2, 8, key2, 0}, pattern(8, static_cast<uint8_t>(key2))});
  const std::string stored = native_file(1, 1, sections);
  // Growth off: the 17th entry must fail and leave the stored bytes as they were.
  AP20_FILE* refused = open_stored("full.spa", stored, 0);
  EXPECT_EQ(put(refused, kHistory, "ABCD"), 0u);
  EXPECT_EQ(disk("full.spa"), stored);
  // The refused file is destroyed before the same file is opened again with growth on.
  destroy(refused);

  AP20_FILE* file = open_stored("full.spa", stored, 1);
  ASSERT_EQ(put(file, kHistory, "ABCD"), 1u);
  // One block grows to three, which shifts all data by 512.
  EXPECT_EQ(file->header->blocks, 3);
  EXPECT_EQ(entry(file, 16), (Entry{kHistory, 560 + 512, 4, 0, 0}));
  // The reservoir moved to 1072, then gave its first 4 bytes to the new section: 1076 with 1000 −
  // 4 = 996 bytes.
  EXPECT_EQ(entry(file, 0), (Entry{kReservoir, 564 + 512, 996, 0, 0}));
  for (uint16_t key2 = 0; key2 < 15; ++key2) EXPECT_EQ(get(file, kYData, key2), pattern(8, static_cast<uint8_t>(key2)));
  EXPECT_EQ(get(file, kHistory), "ABCD");
}

// ---------------------------------------------------------------------------
// Sections written by an object

TEST_F(SectionStorage, AWriterObjectsEntryRecordsTheBytesItWrotePaddedTo4) {
  AP20_FILE* file = new_native("stream.spa");
  StreamWriter writer;
  writer.stream = pattern(10, 5);
  // The writer announces 6 bytes but emits 10.
  ASSERT_EQ(put_stream(file, 130, &writer, 6), 1u);
  // The entry records what was actually written, 10 bytes padded to 12, not the announced 6.
  EXPECT_EQ(entry(file, 0), (Entry{130, 560, 12, 0, 0}));
  EXPECT_EQ(disk("stream.spa").size(), 572u);
  EXPECT_EQ(get(file, 130), pattern(10, 5) + std::string(2, '\0'));
}

// Replacing the 16-byte section of type 130 makes its space free for the new stream.
TEST_F(SectionStorage, AWriterObjectsStreamReusesAFreeEntryItFits) {
  AP20_FILE* file = open_stored("stream.spa", native_file(1, 1,
                                                          {Section{{130, 560, 16, 0, 0}, pattern(16, 1)},
                                                           Section{{kYData, 576, 8, 0, 0}, pattern(8, 2)}}));
  StreamWriter writer;
  writer.stream = pattern(10, 5);
  ASSERT_EQ(put_stream(file, 130, &writer, 10), 1u);
  // The 12 padded bytes fit in the old 16-byte entry, so it is reused in place at 560.
  EXPECT_EQ(entry(file, 0), (Entry{130, 560, 12, 0, 0}));
  // The file stays 584 bytes, so nothing was appended after the Y data.
  EXPECT_EQ(disk("stream.spa").size(), 584u);
  EXPECT_EQ(get(file, kYData), pattern(8, 2));
}

TEST_F(SectionStorage, AFailingWriterObjectLeavesNoBytesBehind) {
  AP20_FILE* file = new_native("stream.spa");
  StreamWriter writer;
  writer.stream = pattern(10, 5);
  // The dispatcher now answers 0, and the save counts as failed.
  writer.answer = 0;
  EXPECT_EQ(put_stream(file, 130, &writer, 10), 0u);
  // No entry is kept and any written bytes are cut off, leaving the file at 560 bytes.
  EXPECT_EQ(file->header->count, 0);
  EXPECT_EQ(disk("stream.spa").size(), 560u);
}

TEST_F(SectionStorage, AWriterObjectWritesIntoAFileOpenForWritingOnly) {
  testsupport::write_file("write.spa", "");
  // The file is opened for writing only, not for reading and writing.
  AP20_FILE* file = opened_file(path("write.spa"), AP20_MODE_WRITE);
  std::string header(304, '\0');
  auto* header_record = reinterpret_cast<AP20_FILEHEADER*>(&header[0]);
  AP20_INITHEADERPARM init{header_record, 1, 1};
  send(AP20_MSG_INIT_HEADER, file, &init);
  // Sixteen elements of 16 bytes: one directory block for the header built just above.
  GU3_HANDLE directory = GU3_Allocate_MM(16, 16, GU3_KIND_GLOBAL);
  AP20_WRITEDIRECTORYPARM write{file, header_record,
                                static_cast<AP20_DIRENTRY*>(GU3_GetPointer_MM(directory, 0, nullptr, nullptr))};
  ASSERT_EQ(send(AP20_MSG_WRITE_DIRECTORY, file, &write), 1u);
  StreamWriter writer;
  writer.stream = "stream";
  // Unlike put_stream, this passes a header record and directory handle that the file does not
  // own.
  AP20_WRITESECTIONPARM parameter{file, header_record, &directory, 130, 6, nullptr, 1, 0, 0, 1, &writer};
  EXPECT_EQ(send(AP20_MSG_WRITE_SECTION_FULL, file, &parameter), 1u);
  // The write must not reopen the file in another mode.
  EXPECT_EQ(send(AP20_MSG_OPEN_MODE, file), AP20_MODE_WRITE);
  EXPECT_EQ(header_record->count, 1);
  GU3_Free_MM(directory);
  send(AP20_MSG_CLOSE, file);
  // The stream sits right after the header and directory at 560, padded with two zeros to 8 bytes.
  EXPECT_EQ(disk("write.spa").substr(560), std::string("stream") + std::string(2, '\0'));
}

// ---------------------------------------------------------------------------
// Compaction

TEST_F(SectionStorage, CompactingMovesLaterSectionsOverAFreedOneAndShrinksTheFile) {
  AP20_FILE* file = open_stored("compact.spa", native_file(1, 1,
                                                           {Section{{2, 560, 140, 0, 0}, pattern(140, 1)},
                                                            Section{{kYData, 700, 32, 0, 0}, pattern(32, 2)},
                                                            Section{{kHistory, 732, 8, 0, 0}, pattern(8, 3)}}));
  // Freeing Y data leaves a 32-byte hole from 700 to 732.
  free_section(file, kYData);
  ASSERT_EQ(send(AP20_MSG_COMPACT, file), 1u);
  // History moves from 732 down to 700. The freed entry is dropped from the directory, and the
  // file ends at 708.
  std::string expected = native_file(1, 1,
                                     {Section{{2, 560, 140, 0, 0}, pattern(140, 1)},
                                      Section{{kHistory, 700, 8, 0, 0}, pattern(8, 3)}});
  EXPECT_EQ(disk("compact.spa"), expected);
  EXPECT_EQ(get(file, kHistory), pattern(8, 3));
}

TEST_F(SectionStorage, CompactingGoesInFileOrderAndNeverOverwritesOrCutsASection) {
  // In directory order the second section lies after the third: moving it
  // first would write over the third, and cutting after the third would
  // lose it.
  AP20_FILE* file = open_stored("order.spa", native_file(1, 1,
                                                         {Section{{5, 560, 16, 0, 0}, pattern(16, 1)},
                                                          Section{{kYData, 640, 40, 0, 0}, pattern(40, 2)},
                                                          Section{{kHistory, 592, 16, 0, 0}, pattern(16, 3)},
                                                          Section{{kComment, 576, 16, 0, 0}, pattern(16, 4)}}));
  // The freed comment at 576 leaves a hole. In file order, history at 592 moves to 576 first, and
  // then Y data at 640 moves to 592.
  free_section(file, kComment);
  ASSERT_EQ(send(AP20_MSG_COMPACT, file), 1u);
  EXPECT_EQ(entry(file, 0), (Entry{5, 560, 16, 0, 0}));
  // The 24-byte gap between history and Y data is closed as well, not just the freed section.
  EXPECT_EQ(entry(file, 1), (Entry{kYData, 592, 40, 0, 0}));
  EXPECT_EQ(entry(file, 2), (Entry{kHistory, 576, 16, 0, 0}));
  EXPECT_EQ(file->header->count, 3);
  // The file is cut just after the last section in file order: 592 + 40 = 632.
  EXPECT_EQ(disk("order.spa").size(), 632u);
  EXPECT_EQ(get(file, 5), pattern(16, 1));
  EXPECT_EQ(get(file, kYData), pattern(40, 2));
  EXPECT_EQ(get(file, kHistory), pattern(16, 3));
  const std::string bytes = disk("order.spa");
  EXPECT_EQ(get_entry(bytes, 1), (Entry{kYData, 592, 40, 0, 0}));
  // The slot left over after dropping the free entry is stored as all zeros.
  EXPECT_EQ(get_entry(bytes, 3), (Entry{0, 0, 0, 0, 0}));
}

TEST_F(SectionStorage, CompactingDropsFreeAndEmptyEntriesAndCutsAfterTheLastSection) {
  // The comment entry has zero length, and the freed history section is the last one in the file.
  AP20_FILE* file = open_stored("tail.spa", native_file(1, 1,
                                                        {Section{{kYData, 560, 16, 0, 0}, pattern(16, 1)},
                                                         Section{{kComment, 576, 0, 0, 0}, ""},
                                                         Section{{kHistory, 576, 64, 0, 0}, pattern(64, 2)}}));
  free_section(file, kHistory);
  ASSERT_EQ(send(AP20_MSG_COMPACT, file), 1u);
  // Both entries are dropped, and the file is cut at 576, right after the only live section.
  EXPECT_EQ(disk("tail.spa"), native_file(1, 1, {Section{{kYData, 560, 16, 0, 0}, pattern(16, 1)}}));
}

// ---------------------------------------------------------------------------
// Look-ups

// A group directory in memory: header sections 2 for members 4, 7 and 9,
// Y data for member 7 with two key-3 values, and a freed entry.
class GroupDirectory : public SectionStorage {
 protected:
  // Builds a header recording 7 entries and one directory block, 304 + 256 bytes, held only in
  // memory.
  void SetUp() override {
    SectionStorage::SetUp();
    std::string bytes = header_bytes(10, 1, 7);
    bytes.resize(304 + 256, '\0');
    const Entry entries[] = {{2, 600, 140, 4, 0},  {2, 740, 140, 7, 0}, {kYData, 880, 16, 7, 5}, {kFree, 896, 8, 0, 0},
                             {kYData, 904, 16, 7, 6}, {2, 920, 140, 9, 0}, {kHistory, 1060, 4, 7, 0}};
    for (size_t index = 0; index < 7; ++index) put_entry(bytes, index, entries[index]);
    // Header and directory are kept as separate buffers, as a look-up message expects them.
    header_ = bytes.substr(0, 304);
    directory_ = bytes.substr(304);
  }
  AP20_FILEHEADER* header() { return reinterpret_cast<AP20_FILEHEADER*>(&header_[0]); }
  AP20_DIRENTRY* directory() { return reinterpret_cast<AP20_DIRENTRY*>(&directory_[0]); }
  // Every look-up uses a fresh file object, so only the header and directory passed in matter.
  uint32_t find(uint16_t message, uint16_t type, uint16_t key2, uint32_t key3, uint16_t* count = nullptr) {
    AP20_FINDPARM parameter{header(), directory(), type, key2, key3, count};
    return send(message, make_file(), &parameter);
  }
  // Walks key 2 values of type 2 only.
  uint32_t next_key2(uint16_t key2, uint16_t* next) {
    AP20_NEXTKEYPARM parameter{header(), directory(), 2, key2, next};
    return send(AP20_MSG_NEXT_KEY2, make_file(), &parameter);
  }

  std::string header_;
  std::string directory_;
};

TEST_F(GroupDirectory, ASectionIsTheFirstEntryMatchingTypeKey2AndKey3) {
  uint16_t count = 0;
  // count gets the number of entries matching type and key 2. Y data with key 2 = 7 appears twice,
  // at 880 and 904.
  EXPECT_EQ(find(AP20_MSG_HAS_SECTION, kYData, 7, 6, &count), 1u);
  EXPECT_EQ(count, 2);
  // No entry has key 3 = 7, so the look-up fails, but count still reports the two key 2 matches.
  EXPECT_EQ(find(AP20_MSG_HAS_SECTION, kYData, 7, 7, &count), 0u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(find(AP20_MSG_SECTION_OFFSET, kYData, 7, 6), 904u);
  EXPECT_EQ(find(AP20_MSG_SECTION_LENGTH, 2, 9, 0), 140u);
  // Free entries are found like any other type.
  EXPECT_EQ(find(AP20_MSG_SECTION_OFFSET, kFree, 0, 0), 896u);
  // No type 2 entry has key 2 = 5, and a missing section gives offset 0.
  EXPECT_EQ(find(AP20_MSG_SECTION_OFFSET, 2, 5, 0), 0u);
  AP20_NEXTKEYPARM member{header(), directory(), kYData, 7, nullptr};
  EXPECT_EQ(send(AP20_MSG_MEMBER_OFFSET, make_file(), &member), 880u);  // key 3 aside
  AP20_TYPEPARM highest{header(), directory(), 2};
  // The highest key 2 among type 2 entries is 9. A type with no entries gives 0.
  EXPECT_EQ(send(AP20_MSG_HIGHEST_KEY2, make_file(), &highest), 9u);
  highest.type = 106;
  EXPECT_EQ(send(AP20_MSG_HIGHEST_KEY2, make_file(), &highest), 0u);
}

struct NextCase {
  // key2 is the value to continue from, result is the message's answer, and next is the key 2 it
  // reports.
  uint16_t key2;
  uint32_t result;
  uint16_t next;
};

class NextMembers : public GroupDirectory, public testing::WithParamInterface<NextCase> {};

TEST_P(NextMembers, TheNextKey2FollowsTheGivenOneInDirectoryOrder) {
  uint16_t next = 0;
  EXPECT_EQ(next_key2(GetParam().key2, &next), GetParam().result);
  EXPECT_EQ(next, GetParam().next);
}

// 9999 starts the walk at the first member, 4. After the last member 9, or from a key 2 that is
// absent, the answer is 0 and 9999 comes back.
INSTANTIATE_TEST_SUITE_P(Table, NextMembers,
                         testing::Values(NextCase{9999, 1, 4}, NextCase{4, 1, 7}, NextCase{7, 1, 9},
                                         NextCase{9, 0, 9999}, NextCase{5, 0, 9999}));

TEST_F(GroupDirectory, ACountBeyondTheDirectoryFindsNothing) {
  // A stored count of 17 exceeds the 16 slots of the one block, so every look-up finds nothing.
  put16(header_, 294, 17);
  uint16_t count = 77;
  EXPECT_EQ(find(AP20_MSG_HAS_SECTION, 2, 4, 0, &count), 0u);
  EXPECT_EQ(find(AP20_MSG_SECTION_OFFSET, 2, 4, 0), 0u);
  uint16_t next = 0;
  EXPECT_EQ(next_key2(9999, &next), 0u);
  EXPECT_EQ(next, 9999);
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(SectionStorage, ASectionIsReadIntoWordsAndACommentGetsANulAfterIt) {
  AP20_FILE* file = open_stored("read.spa", native_file(1, 1,
                                                        {Section{{kComment, 560, 8, 0, 0}, std::string("a\0b\0\0\0\0\0", 8)},
                                                         Section{{kHistory, 568, 5, 0, 0}, std::string("hist\0", 5)}}));
  uint32_t length = 0;
  AP20_OBJECTFINDPARM parameter{file, file->header, file->directory, kComment, 0, 0, &length};
  // Reads into a block of 4-byte words and reports the stored length.
  auto* block = ap_result_object<GU3_DESCRIPTOR>(send(AP20_MSG_READ_SECTION, file, &parameter));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 8u);
  // 8 bytes plus a NUL for the comment need 3 words, and byte 8 holds that NUL.
  EXPECT_EQ(GU3_NumElements_MM(block), 3u);
  EXPECT_EQ(GU3_LenElements_MM(block), 4u);
  EXPECT_EQ(static_cast<char*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr))[8], '\0');
  GU3_Free_MM(block);
  parameter.type = kHistory;
  block = ap_result_object<GU3_DESCRIPTOR>(send(AP20_MSG_READ_SECTION, file, &parameter));
  EXPECT_EQ(length, 5u);
  // The 5-byte history section takes 2 words, with no extra NUL word.
  EXPECT_EQ(GU3_NumElements_MM(block), 2u);
  GU3_Free_MM(block);
}

struct ShortCase {
  // refused tells whether a section of this type and length is rejected as damaged.
  uint16_t type;
  uint32_t length;
  bool refused;
};

class TooShortSections : public SectionStorage, public testing::WithParamInterface<ShortCase> {};

TEST_P(TooShortSections, ASectionShorterThanItsTypeNeedsIsRefused) {
  const ShortCase& section = GetParam();
  AP20_FILE* file = open_stored("short.spa", native_file(1, 1,
                                                         {Section{{kYData, 560, 8, 0, 0}, pattern(8, 1)},
                                                          Section{{section.type, 568, section.length, 0, 0},
                                                                  pattern(section.length, 2)}}));
  // A refused read returns nothing and sets AP20_ERROR_DAMAGED. An accepted one leaves the last
  // error at 0.
  EXPECT_EQ(get(file, section.type).has_value(), !section.refused);
  EXPECT_EQ(send(AP20_MSG_LAST_ERROR, file), section.refused ? AP20_ERROR_DAMAGED : 0u);
  // A refused section does not stop other sections from being read.
  EXPECT_EQ(get(file, kYData), pattern(8, 1));
}

// Type 2 needs 140 bytes, 146 needs 128 and 107 needs 256. 106 at 52 and 105 at 8 are refused,
// while 100 at 20 and history at 1 are accepted.
INSTANTIATE_TEST_SUITE_P(Table, TooShortSections,
                         testing::Values(ShortCase{2, 100, true}, ShortCase{2, 140, false}, ShortCase{106, 52, true},
                                         ShortCase{146, 128, false}, ShortCase{146, 124, true},
                                         ShortCase{105, 8, true}, ShortCase{107, 256, false},
                                         ShortCase{107, 252, true}, ShortCase{100, 20, false},
                                         ShortCase{kHistory, 1, false}));

TEST_F(SectionStorage, ASectionBeyondTheFileIsNotRead) {
  AP20_FILE* file = open_stored("beyond.spa", native_file(1, 1, {Section{{kYData, 560, 8, 0, 0}, pattern(8, 1)}}));
  file->directory[0].length = 4000;  // a caller's copy that the file does not bear out
  EXPECT_FALSE(get(file, kYData).has_value());
  EXPECT_EQ(send(AP20_MSG_LAST_ERROR, file), AP20_ERROR_DAMAGED);
  file->directory[0].length = 8;
  // An offset of 300 lies inside the header, so this read is refused too.
  file->directory[0].offset = 300;
  EXPECT_FALSE(get(file, kYData).has_value());
}

TEST_F(SectionStorage, ReadingIntoABufferGoesOnFromAnIndexAndKeepsToTheTypesLayout) {
  AP20_FILE* file = open_stored("into.spa", native_file(1, 1,
                                                        {Section{{100, 560, 24, 0, 0}, pattern(24, 1)},
                                                         Section{{kYData, 584, 8, 0, 0}, pattern(8, 2)},
                                                         Section{{100, 592, 24, 0, 0}, pattern(24, 3)},
                                                         Section{{100, 616, 28, 1, 0}, pattern(28, 4)}}));
  char buffer[24];
  uint16_t index = 1;
  // index is both in and out: the search starts at that directory slot, and on success index is
  // set to the slot it read.
  AP20_READINTOPARM parameter{file, file->header, file->directory, 100, 0, 0, 0, buffer, &index};
  EXPECT_EQ(send(AP20_MSG_READ_SECTION_INTO, file, &parameter), 1u);
  // Slot 1 is Y data, so the first type 100 match with key 2 = 0 from there is slot 2, at 592.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(std::string(buffer, 24), pattern(24, 3));
  index = 3;
  // From slot 3 onward no type 100 entry has key 2 = 0.
  EXPECT_EQ(send(AP20_MSG_READ_SECTION_INTO, file, &parameter), 0u);
  parameter.key2 = 1;
  index = 0;
  EXPECT_EQ(send(AP20_MSG_READ_SECTION_INTO, file, &parameter), 0u);  // 28 bytes do not fit a descriptor
  EXPECT_EQ(send(AP20_MSG_LAST_ERROR, file), AP20_ERROR_DAMAGED);
}

// ---------------------------------------------------------------------------
// Freeing and renumbering

TEST_F(SectionStorage, FreeingWritesTheDirectoryAtOnceAndKeepsTheSpace) {
  AP20_FILE* file = open_stored("free.spa", native_file(1, 1,
                                                        {Section{{kYData, 560, 8, 2, 5}, pattern(8, 1)},
                                                         Section{{kHistory, 568, 8, 2, 0}, pattern(8, 2)},
                                                         Section{{kHistory, 576, 8, 3, 0}, pattern(8, 3)}}));
  // Freeing writes the directory at once: entry 0 is free on disk, its key 2 and key 3 are
  // cleared, and offset and length are kept.
  EXPECT_EQ(free_section(file, kYData, 2, 5), 1u);
  EXPECT_EQ(get_entry(disk("free.spa"), 0), (Entry{kFree, 560, 8, 0, 0}));
  AP20_FREETYPEPARM every{file, file->header, file->directory, kHistory};
  // Frees every history section whatever its key 2, and both changes reach disk.
  EXPECT_EQ(send(AP20_MSG_FREE_TYPE, file, &every), 1u);
  const std::string bytes = disk("free.spa");
  EXPECT_EQ(get_entry(bytes, 1), (Entry{kFree, 568, 8, 0, 0}));
  EXPECT_EQ(get_entry(bytes, 2), (Entry{kFree, 576, 8, 0, 0}));
}

TEST_F(SectionStorage, FreeingAMemberAndRenumberingChangeTheCopiesOnly) {
  // A group file with members 5, 8, 9 and 12 under key 2.
  const std::string stored = native_file(10, 1,
                                         {Section{{2, 560, 4, 5, 0}, "AAAA"}, Section{{kYData, 564, 4, 5, 0}, "BBBB"},
                                          Section{{2, 568, 4, 8, 0}, "CCCC"}, Section{{2, 572, 4, 9, 0}, "DDDD"},
                                          Section{{kYData, 576, 4, 9, 0}, "EEEE"}, Section{{2, 580, 4, 12, 0}, "FFFF"}});
  testsupport::write_file("group.spg", stored);
  AP20_FILE* file = make_file();
  const std::string full = path("group.spg");
  AP20_NATIVEPARM open{full.c_str(), 0, 10};
  ASSERT_EQ(send(AP20_MSG_OPEN_NATIVE, file, &open), AP20_NATIVE_OPENED);
  AP20_WORDPARM member{8};
  // Member 8 exists, so it is freed. Member 7 has no entries, so freeing it answers 0.
  EXPECT_EQ(send(AP20_MSG_FREE_MEMBER, file, &member), 1u);
  member.word = 7;
  EXPECT_EQ(send(AP20_MSG_FREE_MEMBER, file, &member), 0u);
  // Renumbering closes the gaps: 5 becomes 0, 9 becomes 1 and 12 becomes 2. The freed entry's key
  // 2 is already 0.
  EXPECT_EQ(send(AP20_MSG_RENUMBER, file), 0u);
  const uint16_t key2s[] = {0, 0, 0, 1, 1, 2};
  for (size_t index = 0; index < 6; ++index) EXPECT_EQ(file->directory[index].key2, key2s[index]) << index;
  EXPECT_EQ(file->directory[2].type, kFree);
  // Freeing a member and renumbering change only the in-memory copies until the file is saved.
  EXPECT_EQ(disk("group.spg"), stored);
  save(file);
  // After the save, member 9's header section is stored with key 2 = 1.
  EXPECT_EQ(get_entry(disk("group.spg"), 3), (Entry{2, 572, 4, 1, 0}));
}

// ---------------------------------------------------------------------------
// The directory index

// A run of keyed and unkeyed writes over a growing directory, replacements
// that free entries and take freed ones again, frees, a freed member and a
// renumbering, then more writes: the file and every read must come out the
// same whether or not the directory is indexed meanwhile.
class IndexedDirectory : public SectionStorage {
 protected:
  std::string run(const std::string& name, bool indexed) {
    // Growth is on, because 120 keyed entries and more overflow a single block.
    AP20_FILE* file = new_native(name, 0, 1);
    std::optional<ap20_indexed_directory> index;
    AP20_FILEHEADER* header = file->header;  // by value: the field is packed
    // The index is built over the header and directory handle before any write, and it lives until
    // run returns.
    if (indexed) index.emplace(header, &file->directory_block);
    std::string found;
    const auto read = [&](uint16_t type, uint16_t key2, uint32_t key3) {
      found += get(file, type, key2, key3).value_or("<none>") + "|";
    };
    // Each of the 40 members gets Y data of its own length, a history section, and a comment keyed
    // by key 3 = 1.
    for (uint16_t member = 0; member < 40; ++member) {
      EXPECT_EQ(put(file, kYData, pattern(40u + member, static_cast<uint8_t>(member)), 1, member), 1u);
      EXPECT_EQ(put(file, kHistory, pattern(24, static_cast<uint8_t>(member + 1)), 1, member), 1u);
      EXPECT_EQ(put(file, kComment, pattern(12, static_cast<uint8_t>(member + 2)), 1, member, 1), 1u);
    }
    // Members 0, 7, 14, 21, 28 and 35 have their Y data replaced with 20 shorter bytes.
    for (uint16_t member = 0; member < 40; member += 7) {
      EXPECT_EQ(put(file, kYData, pattern(20, static_cast<uint8_t>(member + 3)), 1, member), 1u);
    }
    // Frees the history sections of members 5 and 9.
    free_section(file, kHistory, 5);
    free_section(file, kHistory, 9);
    EXPECT_EQ(put(file, 106, pattern(24, 7), 1, 100), 1u);  // into a freed history entry
    EXPECT_EQ(put(file, 106, pattern(16, 8), 1, 100), 1u);  // replacing itself
    // An unkeyed section of type 50. The second write frees this one.
    EXPECT_EQ(put(file, 50, pattern(8, 9), 0), 1u);
    EXPECT_EQ(put(file, 50, pattern(8, 10), 0), 1u);  // frees the first unkeyed one
    AP20_WORDPARM member{12};
    // Frees member 12 and renumbers, so the later key 2 reads go through renumbered entries.
    send(AP20_MSG_FREE_MEMBER, file, &member);
    send(AP20_MSG_RENUMBER, file);
    for (uint16_t key2 : {0, 5, 7, 11, 12, 38}) {
      read(kYData, key2, 0);
      read(kHistory, key2, 0);
      read(kComment, key2, 1);
    }
    // Replaces member 3's Y data with a longer section, then reads it back below.
    EXPECT_EQ(put(file, kYData, pattern(60, 11), 1, 3), 1u);
    EXPECT_EQ(put(file, kHistory, pattern(8, 12), 1, 38), 1u);
    read(kYData, 3, 0);
    read(106, 99, 0);
    read(50, 0, 0);
    save(file);
    // The saved file and every read result are compared as one string.
    return disk(name) + found;
  }
};

TEST_F(IndexedDirectory, WritesAndReadsComeOutAsWithoutTheIndex) {
  const std::string plain = run("plain.spg", false);
  const std::string indexed = run("indexed.spg", true);
  // Sizes are compared first. The full comparison uses EXPECT_TRUE, so a mismatch does not print
  // both long strings.
  EXPECT_EQ(indexed.size(), plain.size());
  EXPECT_TRUE(indexed == plain);
}

}  // namespace
