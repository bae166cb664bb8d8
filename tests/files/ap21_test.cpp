/*
 * Exercises the spectrum-file class through the messages it answers. Each test builds named
 * objects with the fixture, opens them in read, write or create mode, and checks results, error
 * codes, class-table live counts and file contents on disk. The tests follow the object from
 * construction through open, format detection over table and registered classes, delete and
 * destroy. Later groups write spectra as AP45 files, read them back, and track stored
 * interferograms between files and into side copies that a configuration key turns on.
 * install_format gives a format class a fixed detection verdict, and its optional third argument
 * makes the open of that class fail.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/spectrum_files_fixture.h"

namespace {

using spfiletest::SpectrumFiles;

using filetest::kCreate;
using filetest::kRead;
using filetest::kWrite;

// Classes of the detection table that this system leaves without a
// dispatcher, in their probing order (24 before 22), and one that is not on
// the table; the tests install their own format classes there.
constexpr uint16_t kEarlierInTable = 24;
constexpr uint16_t kLaterInTable = 22;
// Higher than any class the detection table reaches, so detection probes it only after
// AP21_MSG_REGISTER_FORMAT has added it.
constexpr uint16_t kRegistered = 210;

// Fixture that wraps the class's messages in small helpers and names the file most tests use;
// write_file("a.spa", …) and file_ refer to the same file.
class SpectrumFileClass : public SpectrumFiles {
 protected:
  // The message must answer 1 and fill the zeroed 128-byte buffer; the returned string ends at the
  // first NUL.
  static std::string class_name(AP21_SPECTRUM_FILE* spectrum_file) {
    char name[128] = {};
    EXPECT_EQ(send(AP_MSG_CLASS_NAME, spectrum_file, name), 1u);
    return name;
  }
  // Narrows the answer to the mode constants kRead, kWrite and kCreate.
  static uint16_t open_mode(AP21_SPECTRUM_FILE* spectrum_file) {
    return static_cast<uint16_t>(send(AP20_MSG_OPEN_MODE, spectrum_file));
  }
  // Sent to the class itself, not to an object; the tests expect 1 once the class id is accepted
  // into the registered list.
  static uint16_t register_format(uint16_t class_id) {
    AP20_WORDPARM parameter{class_id};
    return static_cast<uint16_t>(send(AP21_MSG_REGISTER_FORMAT, spectrum_file_class(), &parameter));
  }
  // Messages addressed to a class take a pointer to its id, as AP_MSG_NEW does in the paired test;
  // the static keeps that pointer valid across calls.
  static uint16_t* spectrum_file_class() {
    static uint16_t class_id = AP21_CLASS_ID;
    return &class_id;
  }
  const std::string file_ = path("a.spa");
};

// ---------------------------------------------------------------------------
// The object

TEST_F(SpectrumFileClass, OwnsAFilePartWhoseOuterObjectItIs) {
  // A new object must already own a file part whose parent's outer object is the spectrum file's
  // head, and it has no format object yet.
  AP21_SPECTRUM_FILE* spectrum_file = make_spectrum_file();
  ASSERT_NE(spectrum_file, nullptr);
  AP20_FILE* file = ap20_file(spectrum_file->head.parent);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(reinterpret_cast<AP2_OBJECT*>(file->head.parent)->outer, &spectrum_file->head);
  EXPECT_EQ(packed(spectrum_file->format), nullptr);
  EXPECT_EQ(class_name(spectrum_file), "AP21_SPECTRUM_FILE");
  // With no format object the size is the file part's plus 10; an open format object adds 8 more.
  EXPECT_EQ(send(AP_MSG_SIZE, spectrum_file), send(AP_MSG_SIZE, file) + 10);
  EXPECT_EQ(ap20_FindFile(spectrum_file), file);
}

// Opening creates one live object each of the spectrum-file, file and AP45 format classes, and
// destroy must bring all three counts back to zero.
TEST_F(SpectrumFileClass, DestroyingItGivesBackItsPartsAndFormatObject) {
  testsupport::write_file("a.spa", empty_spectrum_file());
  const APX_CLASSREC* classes = APX_GetClassTable()->classes;
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  ASSERT_EQ(open(spectrum_file, kRead, 0).result, 1u);
  EXPECT_EQ(classes[AP21_CLASS_ID].live, 1);
  EXPECT_EQ(classes[AP20_CLASS_ID].live, 1);
  EXPECT_EQ(classes[AP45_CLASS_ID].live, 1);
  destroy(spectrum_file);
  EXPECT_EQ(classes[AP21_CLASS_ID].live, 0);
  EXPECT_EQ(classes[AP20_CLASS_ID].live, 0);
  EXPECT_EQ(classes[AP45_CLASS_ID].live, 0);
}

TEST_F(SpectrumFileClass, NameOfAnOpenNativeFileNamesItsFormat) {
  testsupport::write_file("a.spa", empty_spectrum_file());
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  // Class 0 asks for detection; opened.class_id reports the class that was found, here the native
  // AP45.
  const auto opened = open(spectrum_file, kRead, 0);
  ASSERT_EQ(opened.result, 1u);
  EXPECT_EQ(opened.class_id, AP45_CLASS_ID);
  // While a format is open, the name joins the two class names with " : ", and it goes back to the
  // bare name after close.
  EXPECT_EQ(class_name(spectrum_file), "AP21_SPECTRUM_FILE : AP45_COMBINED_FILE");
  EXPECT_EQ(send(AP_MSG_SIZE, spectrum_file), send(AP_MSG_SIZE, ap20_file(spectrum_file->head.parent)) + 8 + 10);
  EXPECT_EQ(close(spectrum_file), 1u);
  EXPECT_EQ(packed(spectrum_file->format), nullptr);
  EXPECT_EQ(class_name(spectrum_file), "AP21_SPECTRUM_FILE");
}

// ---------------------------------------------------------------------------
// Open

TEST_F(SpectrumFileClass, CreateModeOnAnExistingFileOpensItForWriting) {
  // Create mode on a file that exists downgrades to write mode, and the file keeps its old bytes
  // until something is written.
  testsupport::write_file("a.spa", "old content");
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  const auto opened = open(spectrum_file, kCreate, AP45_CLASS_ID);
  ASSERT_EQ(opened.result, 1u);
  EXPECT_EQ(open_mode(spectrum_file), kWrite);
  close(spectrum_file);
  EXPECT_EQ(testsupport::read_file(file_), "old content") << "the open itself does not truncate";
}

TEST_F(SpectrumFileClass, CreateModeMakesAMissingFile) {
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  ASSERT_EQ(open(spectrum_file, kCreate, AP45_CLASS_ID).result, 1u);
  // On a missing file, create mode stays create and the file is made on disk by the open itself.
  EXPECT_EQ(open_mode(spectrum_file), kCreate);
  EXPECT_TRUE(testsupport::file_exists(file_));
}

// An XY-pairs format opens in create mode even when write is asked, so the existing two lines are
// gone once the file is closed.
TEST_F(SpectrumFileClass, XYPairsFileIsAlwaysCreatedAnew) {
  install_format(AP21_FORMAT_XYPAIRS, 0);
  testsupport::write_file("a.txt", "1,2\n3,4\n");
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(path("a.txt"));
  ASSERT_EQ(open(spectrum_file, kWrite, AP21_FORMAT_XYPAIRS).result, 1u);
  EXPECT_EQ(open_mode(spectrum_file), kCreate);
  close(spectrum_file);
  EXPECT_EQ(testsupport::read_file(path("a.txt")), "");
}

// One refused open: the mode and class passed, whether the file is made first, and the code the
// open must answer.
struct RefusedOpen {
  const char* name;
  uint16_t mode;
  uint16_t class_id;
  bool file_exists;
  uint16_t code;
};

// Class 30 is not accepted at all, 24 is accepted but has no dispatcher, and a missing file gives
// OPEN_FAILED with a named class but NO_FILE under detection.
const RefusedOpen kRefusedOpens[] = {
    {"WriteWithoutAClass", kWrite, 0, true, AP21_NO_CLASS},
    {"CreateWithoutAClass", kCreate, 0, false, AP21_NO_CLASS},
    {"ClassNotAccepted", kRead, 30, true, AP21_NOT_RECOGNISED},
    {"AcceptedClassWithoutDispatcher", kRead, 24, true, AP21_OPEN_FAILED},
    {"MissingFileNamedClass", kRead, AP45_CLASS_ID, false, AP21_OPEN_FAILED},
    {"MissingFileDetected", kRead, 0, false, AP21_NO_FILE},
};

class RefusedOpens : public SpectrumFileClass, public testing::WithParamInterface<RefusedOpen> {};

// Every refused open must leave no format object, a closed file part, and the file's existence and
// content as they were.
TEST_P(RefusedOpens, AnswerTheirCodeAndLeaveTheFileAlone) {
  const RefusedOpen& c = GetParam();
  if (c.file_exists) testsupport::write_file("a.spa", "content");
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  const auto opened = open(spectrum_file, c.mode, c.class_id);
  EXPECT_EQ(opened.result, 0u);
  EXPECT_EQ(opened.code, c.code);
  EXPECT_EQ(packed(spectrum_file->format), nullptr);
  EXPECT_EQ(send(AP20_MSG_IS_OPEN, spectrum_file), 0u);
  EXPECT_EQ(testsupport::file_exists(file_), c.file_exists);
  if (c.file_exists) {
    EXPECT_EQ(testsupport::read_file(file_), "content");
  }
}

// The case name becomes the test's suffix, so each refusal reports under its own name.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedOpens, testing::ValuesIn(kRefusedOpens),
                         [](const testing::TestParamInfo<RefusedOpen>& info) { return info.param.name; });

TEST_F(SpectrumFileClass, FormatObjectThatCannotBeMadeClosesTheFileAgain) {
  // The false argument makes the format object fail to be made, so the open answers OPEN_FAILED
  // after the file part had already been opened.
  install_format(kEarlierInTable, 1, false);
  testsupport::write_file("a.spa", "content");
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  const auto opened = open(spectrum_file, kRead, kEarlierInTable);
  EXPECT_EQ(opened.result, 0u);
  EXPECT_EQ(opened.code, AP21_OPEN_FAILED);
  EXPECT_EQ(send(AP20_MSG_IS_OPEN, spectrum_file), 0u);
}

TEST_F(SpectrumFileClass, RegisteredClassIsAccepted) {
  install_format(kRegistered, 0);
  testsupport::write_file("a.spa", "content");
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  // Before registration, class 210 is refused as not recognised; after registration, the same open
  // succeeds.
  EXPECT_EQ(open(spectrum_file, kRead, kRegistered).code, AP21_NOT_RECOGNISED);
  ASSERT_EQ(register_format(kRegistered), 1);
  EXPECT_EQ(open(spectrum_file, kRead, kRegistered).result, 1u);
}

TEST_F(SpectrumFileClass, OpenWithDetectionOpensAsTheClassFound) {
  // With a MINE verdict on class 22, detection opens as 22 and the new format object points back
  // at the spectrum file's head as its owner.
  install_format(kLaterInTable, AP21_FORMAT_MINE);
  testsupport::write_file("a.spa", "not native");
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  const auto opened = open(spectrum_file, kRead, 0);
  ASSERT_EQ(opened.result, 1u);
  EXPECT_EQ(opened.class_id, kLaterInTable);
  ASSERT_NE(packed(spectrum_file->format), nullptr);
  EXPECT_EQ(packed(spectrum_file->format->class_id), kLaterInTable);
  EXPECT_EQ(reinterpret_cast<spfiletest::TestFormat*>(spectrum_file->format)->owner, &spectrum_file->head);
}

// ---------------------------------------------------------------------------
// Detection

TEST_F(SpectrumFileClass, DetectionFindsTheNativeFormatAndLeavesTheObjectClosed) {
  // Detection names the class but makes no format object and leaves the file part closed.
  testsupport::write_file("a.spa", empty_spectrum_file());
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  const auto detected = detect(spectrum_file);
  EXPECT_EQ(detected.result, 1u);
  EXPECT_EQ(detected.class_id, AP45_CLASS_ID);
  EXPECT_EQ(packed(spectrum_file->format), nullptr);
  EXPECT_EQ(send(AP20_MSG_IS_OPEN, spectrum_file), 0u);
}

// A MAYBE verdict alone fails with NO_CLASS, yet class_id still reports the MAYBE class so the
// caller can offer it.
TEST_F(SpectrumFileClass, OnlyAMaybeGivesNoClassWithTheMaybeClass) {
  install_format(kLaterInTable, AP21_FORMAT_MAYBE);
  testsupport::write_file("a.spa", "not native");
  const auto detected = detect(named_spectrum_file(file_));
  EXPECT_EQ(detected.result, 0u);
  EXPECT_EQ(detected.code, AP21_NO_CLASS);
  EXPECT_EQ(detected.class_id, kLaterInTable);
}

// Both classes answer MAYBE; 24 comes before 22 in probing order and wins, whatever order they
// were installed in.
TEST_F(SpectrumFileClass, TheEarlierOfTwoMaybesInProbingOrderWins) {
  install_format(kLaterInTable, AP21_FORMAT_MAYBE);
  install_format(kEarlierInTable, AP21_FORMAT_MAYBE);
  testsupport::write_file("a.spa", "not native");
  const auto detected = detect(named_spectrum_file(file_));
  EXPECT_EQ(detected.code, AP21_NO_CLASS);
  EXPECT_EQ(detected.class_id, kEarlierInTable);
}

// Probing goes on past a MAYBE, so a later MINE verdict is chosen over class 24's earlier MAYBE.
TEST_F(SpectrumFileClass, AClassThatAcceptsWinsOverAnEarlierMaybe) {
  install_format(kEarlierInTable, AP21_FORMAT_MAYBE);
  install_format(kLaterInTable, AP21_FORMAT_MINE);
  testsupport::write_file("a.spa", "not native");
  const auto detected = detect(named_spectrum_file(file_));
  EXPECT_EQ(detected.result, 1u);
  EXPECT_EQ(detected.class_id, kLaterInTable);
}

// The table class 22 answers MAYBE and is probed once; registered class 210 is then probed once
// and its MINE verdict decides.
TEST_F(SpectrumFileClass, RegisteredClassesAreProbedAfterTheTable) {
  spfiletest::TestFormatClass& registered = install_format(kRegistered, AP21_FORMAT_MINE);
  spfiletest::TestFormatClass& table = install_format(kLaterInTable, AP21_FORMAT_MAYBE);
  ASSERT_EQ(register_format(kRegistered), 1);
  testsupport::write_file("a.spa", "not native");
  const auto detected = detect(named_spectrum_file(file_));
  EXPECT_EQ(detected.result, 1u);
  EXPECT_EQ(detected.class_id, kRegistered);
  EXPECT_EQ(table.tests, 1);
  EXPECT_EQ(registered.tests, 1);
}

// With no extra classes installed, non-native bytes give NOT_RECOGNISED and class 0.
TEST_F(SpectrumFileClass, NoClassRecognisingTheFileGivesNotRecognised) {
  testsupport::write_file("a.spa", "not native");
  const auto detected = detect(named_spectrum_file(file_));
  EXPECT_EQ(detected.result, 0u);
  EXPECT_EQ(detected.code, AP21_NOT_RECOGNISED);
  EXPECT_EQ(detected.class_id, 0);
}

// Class 24 recognises the file but its probe open fails, so detection ends with OPEN_FAILED and
// class 0, and class 22 is never tested.
TEST_F(SpectrumFileClass, AFailedProbeOpenStopsTheDetection) {
  install_format(kEarlierInTable, AP21_FORMAT_MINE, false);
  spfiletest::TestFormatClass& later = install_format(kLaterInTable, AP21_FORMAT_MINE);
  testsupport::write_file("a.spa", "not native");
  const auto detected = detect(named_spectrum_file(file_));
  EXPECT_EQ(detected.result, 0u);
  EXPECT_EQ(detected.code, AP21_OPEN_FAILED);
  EXPECT_EQ(detected.class_id, 0);
  EXPECT_EQ(later.tests, 0);
}

// ---------------------------------------------------------------------------
// Delete and the file messages

TEST_F(SpectrumFileClass, DeleteRemovesTheFileAndTheFormatObject) {
  // Delete on an open object removes the file from disk and drops the format object, so the AP45
  // live count returns to zero.
  testsupport::write_file("a.spa", empty_spectrum_file());
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  ASSERT_EQ(open(spectrum_file, kRead, 0).result, 1u);
  EXPECT_EQ(send(AP21_MSG_DELETE, spectrum_file), 1u);
  EXPECT_FALSE(testsupport::file_exists(file_));
  EXPECT_EQ(packed(spectrum_file->format), nullptr);
  EXPECT_EQ(APX_GetClassTable()->classes[AP45_CLASS_ID].live, 0);
}

// Name, size and error messages sent to the spectrum file are answered by its file part: ten bytes
// give a size of 10, and an error of 5001 set once reads back as both the last and the class
// error.
TEST_F(SpectrumFileClass, FileMessagesGoToTheFilePart) {
  testsupport::write_file("a.spa", "0123456789");
  AP21_SPECTRUM_FILE* spectrum_file = named_spectrum_file(file_);
  char name[AP20_NAME_SIZE] = {};
  EXPECT_EQ(send(AP20_MSG_GET_NAME, spectrum_file, name), 1u);
  EXPECT_EQ(std::string(name), file_);
  EXPECT_EQ(send(AP20_MSG_FILE_SIZE, spectrum_file), 10u);
  AP20_WORDPARM code{5001};
  EXPECT_EQ(send(AP20_MSG_SET_ERROR, spectrum_file, &code), 1u);
  EXPECT_EQ(send(AP20_MSG_LAST_ERROR, spectrum_file), 5001u);
  EXPECT_EQ(send(AP20_MSG_CLASS_ERROR, spectrum_file), 5001u);
}

// A spectrum-file or group-file object open as a native format, and that
// format object, answer the file class's queries as the file part would;
// a file message outside those passed on (close, 47) does not reach the
// file part through the format object.
TEST_F(SpectrumFileClass, PairedObjectsAndTheirFormatObjectsPassFileQueriesToTheFilePart) {
  // One object class paired with its native format class and the file type that format reads.
  struct Paired {
    const char* what;
    uint16_t file_class;
    uint16_t format_class;
    uint16_t file_type;
  };
  const Paired cases[] = {
      {"single spectrum", AP21_CLASS_ID, AP45_CLASS_ID, AP20_FILE_SPECTRUM},
      {"group", AP51_CLASS_ID, AP52_CLASS_ID, AP20_FILE_GROUP},
  };
  for (const Paired& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = filetest::native_file(c.file_type, 2, {});
    testsupport::write_file("a.spa", bytes);
    uint16_t class_id = c.file_class;
    AP_NEWPARM fresh{c.file_class, nullptr};
    // AP_MSG_NEW goes to the class id, like register_format; the second field of fresh is passed
    // as null.
    auto* paired = ap_result_object<AP_OBJECT>(send(AP_MSG_NEW, &class_id, &fresh));
    ASSERT_NE(paired, nullptr);
    AP20_NAMEPARM naming{nullptr, file_.c_str()};
    ASSERT_EQ(send(AP20_MSG_SET_NAME, paired, &naming), 1u);
    // The format class is named explicitly, so no detection runs.
    ASSERT_EQ(open(paired, kRead, c.format_class).result, 1u);
    // Both classes keep the format object in the field after their head.
    AP_OBJECT* format = packed(reinterpret_cast<AP21_SPECTRUM_FILE*>(paired)->format);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(packed(format->class_id), c.format_class);
    // The outer object and its format object must answer each query the same way, including a seek
    // to 100 and a rewind back to 0.
    for (AP_OBJECT* object : {paired, format}) {
      EXPECT_EQ(send(AP20_MSG_IS_OPEN, object), 1u);
      EXPECT_EQ(send(AP20_MSG_OPEN_MODE, object), kRead);
      EXPECT_EQ(send(AP20_MSG_FILE_SIZE, object), bytes.size());
      AP20_SEEKPARM seek{100, FILE_BEGIN};
      EXPECT_EQ(send(AP20_MSG_SEEK, object, &seek), 1u);
      EXPECT_EQ(send(AP20_MSG_POSITION, object), 100u);
      EXPECT_EQ(send(AP20_MSG_REWIND, object), 1u);
      EXPECT_EQ(send(AP20_MSG_POSITION, object), 0u);
      char name[AP20_NAME_SIZE] = {};
      EXPECT_EQ(send(AP20_MSG_GET_NAME, object, name), 1u);
      EXPECT_EQ(std::string(name), file_);
      EXPECT_EQ(send(AP20_MSG_LAST_ERROR, object), 0u);
    }
    // Close is not passed on from the format object: it answers 0 and the outer object stays open.
    EXPECT_EQ(send(AP20_MSG_CLOSE, format), 0u);
    EXPECT_EQ(send(AP20_MSG_IS_OPEN, paired), 1u);
    AP_WINDOWPARM none{nullptr, 0};
    // Destroying the outer object with no window parameter also frees its format object, so that
    // class's live count returns to zero.
    EXPECT_EQ(send(AP_MSG_DESTROY, paired, &none), AP_DESTROYED);
    EXPECT_EQ(APX_GetClassTable()->classes[c.format_class].live, 0);
  }
}

// ---------------------------------------------------------------------------
// Write and read through the class

class SpectrumFileSaves : public SpectrumFileClass {
 protected:
  // Removes the debug-copies key that one test sets, so the setting cannot carry over into later
  // tests.
  void TearDown() override {
    GU6_DeleteConfig(AP21_DEBUG_SECTION, AP21_DEBUG_COPIES_KEY);
    SpectrumFileClass::TearDown();
  }

  // Three consecutive values starting at first, used as a stored interferogram.
  AP7_SPECTRUM* interferogram(float first) {
    return spectrum({first, first + 1, first + 2}, 22, 0.0f, 2.0f);
  }
  // A spectrum carrying a background and a sample interferogram.
  AP7_SPECTRUM* with_interferograms() {
    AP7_SPECTRUM* made = spectrum({1, 2, 3});
    // The spectrum takes the first sub-spectrum (10, 11, 12) and writes it as the background, and
    // the second (20, 21, 22) as the sample.
    ap7b_SetNameAndSubSpectra(made, nullptr, hand_over(interferogram(10)), hand_over(interferogram(20)));
    return made;
  }

  // Creates the file as AP45, writes, and destroys the writer; it returns the write's answer, 1 on
  // success.
  uint32_t save(AP7_SPECTRUM* saved_spectrum, const std::string& name) {
    AP21_SPECTRUM_FILE* writer = named_spectrum_file(name);
    const auto opened = open(writer, kCreate, AP45_CLASS_ID);
    EXPECT_EQ(opened.result, 1u);
    const uint32_t written = send(AP21_MSG_WRITE, writer, saved_spectrum);
    destroy(writer);
    return written;
  }
  // Opens with detection and reads the spectrum; the result is null when nothing could be read.
  AP7_SPECTRUM* load(const std::string& name) {
    AP21_SPECTRUM_FILE* reader = named_spectrum_file(name);
    EXPECT_EQ(open(reader, kRead, 0).result, 1u);
    AP7_SPECTRUM* read = keep(ap_result_object<AP_OBJECT>(send(AP21_MSG_READ, reader)));
    destroy(reader);
    return read;
  }
  // The stored interferograms of a file, as values; empty when there is none.
  std::vector<float> stored(const std::string& name, uint16_t which) {
    AP21_SPECTRUM_FILE* reader = named_spectrum_file(name);
    EXPECT_EQ(open(reader, kRead, 0).result, 1u);
    AP21_WHICHPARM parameter{which, 0};
    AP7_SPECTRUM* read = keep(ap_result_object<AP_OBJECT>(send(AP21_MSG_READ_INTERFEROGRAM, reader, &parameter)));
    destroy(reader);
    return read != nullptr ? spectrumtest::values(read) : std::vector<float>{};
  }
};

// 5000 filler bytes are longer than the saved spectrum, so a shorter result shows that the write
// rewound and cut the file rather than writing over its start.
TEST_F(SpectrumFileSaves, WritingIntoAnExistingFileRewindsAndCutsIt) {
  testsupport::write_file("a.spa", std::string(5000, 'x'));
  ASSERT_EQ(save(spectrum({1, 2}), file_), 1u);
  const std::string written = testsupport::read_file(file_);
  EXPECT_LT(written.size(), 5000u);
  EXPECT_EQ(written.substr(0, 20), "Spectral Data File\r\n");
}

// A spectrum that has just been read records the file as its path and reports itself as saved.
TEST_F(SpectrumFileSaves, ReadGivesASavedSpectrumWithTheFileAsItsPath) {
  ASSERT_EQ(save(spectrum({1, 2}), file_), 1u);
  AP7_SPECTRUM* read = load(file_);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(read->path), file_);
  EXPECT_EQ(static_cast<int16_t>(send(AP_MSG_GET_CHANGE_STATE, read)), AP2_SAVED);
}

// After reading, the interferograms are not attached; the spectrum's name refers back to the file
// that holds them.
TEST_F(SpectrumFileSaves, StoredInterferogramsTravelToAnotherFileWithTheReference) {
  ASSERT_EQ(save(with_interferograms(), file_), 1u);
  AP7_SPECTRUM* read = load(file_);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(read->subSpectrumA), nullptr) << "the interferograms stay in the file";
  EXPECT_EQ(std::string(read->name), file_);

  const std::string other = path("b.spa");
  // Saving to b.spa copies the interferograms from the file the name refers to, then points the
  // name at b.spa.
  ASSERT_EQ(save(read, other), 1u);
  EXPECT_EQ(stored(other, AP21_SAMPLE), std::vector<float>({20, 21, 22}));
  EXPECT_EQ(stored(other, AP21_BACKGROUND), std::vector<float>({10, 11, 12}));
  EXPECT_EQ(std::string(read->name), other) << "the spectrum now refers to the new file";
  EXPECT_EQ(packed(read->subSpectrumA), nullptr) << "the borrowed interferograms are not kept";
}

// A case name and a function that builds, from the home folder, another spelling of the file being
// written.
struct SameFileCase {
  const char* name;
  std::string (*reference)(const std::string& folder);
};

// Names of the very file being written, in forms that differ as text.
const SameFileCase kSameFileCases[] = {
    {"SameName", [](const std::string& folder) { return folder + "/a.spa"; }},
    {"ThroughDotDot", [](const std::string& folder) { return folder + "/sub/../a.spa"; }},
    {"ThroughDot", [](const std::string& folder) { return folder + "/./a.spa"; }},
    {"ThroughALink", [](const std::string& folder) { return folder + "/link.spa"; }},
};

class SameFile : public SpectrumFileSaves, public testing::WithParamInterface<SameFileCase> {};

// Saving a spectrum back over the file its reference names must keep the interferograms stored
// there, however the reference is spelled.
TEST_P(SameFile, SavingBackKeepsTheStoredInterferograms) {
  ASSERT_EQ(save(with_interferograms(), file_), 1u);
  // The sub folder and the link must exist so that the dot-dot and link spellings lead to the real
  // file.
  std::filesystem::create_directory(path("sub"));
  std::filesystem::create_symlink(file_, path("link.spa"));
  AP7_SPECTRUM* read = load(file_);
  ASSERT_NE(read, nullptr);
  const std::string reference = GetParam().reference(testsupport::home());
  ASSERT_EQ(ap7b_SetNameAndSubSpectra(read, reference.c_str(), nullptr, nullptr), 1);
  read->header->data.points = 3;
  ASSERT_EQ(save(read, file_), 1u);
  EXPECT_EQ(stored(file_, AP21_SAMPLE), std::vector<float>({20, 21, 22}));
  EXPECT_EQ(stored(file_, AP21_BACKGROUND), std::vector<float>({10, 11, 12}));
  EXPECT_EQ(std::string(read->name), reference) << "the reference is put back";
  EXPECT_EQ(packed(read->subSpectrumA), nullptr);
  EXPECT_EQ(packed(read->subSpectrumB), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, SameFile, testing::ValuesIn(kSameFileCases),
                         [](const testing::TestParamInfo<SameFileCase>& info) { return info.param.name; });

// Files are compared by what they are: a link reached through sub/.. matches, a name differing
// only in case does not, names of missing files match when their full paths match, and an empty
// name never matches.
TEST_F(SpectrumFileSaves, SameFileTellsFilesApartByWhatTheyAre) {
  testsupport::write_file("a.spa", "a");
  testsupport::write_file("b.spa", "b");
  std::filesystem::create_directory(path("sub"));
  std::filesystem::create_symlink(file_, path("link.spa"));
  EXPECT_TRUE(ap21_IsSameFile(file_.c_str(), path("sub/../link.spa").c_str()));
  EXPECT_FALSE(ap21_IsSameFile(file_.c_str(), path("b.spa").c_str()));
  EXPECT_FALSE(ap21_IsSameFile(file_.c_str(), path("A.spa").c_str())) << "another name on a file system with cases";
  EXPECT_TRUE(ap21_IsSameFile(path("missing.spa").c_str(), path("sub/../missing.spa").c_str()))
      << "names of no file compare as full paths";
  EXPECT_FALSE(ap21_IsSameFile(file_.c_str(), ""));
}

// The reference names a file that holds no interferograms, so the write answers 0 with the
// interferogram error while the spectrum itself is still written.
TEST_F(SpectrumFileSaves, AReferenceToAFileWithoutInterferogramsFailsAfterTheSpectrumIsWritten) {
  ASSERT_EQ(save(spectrum({1, 2}), path("plain.spa")), 1u);
  AP7_SPECTRUM* made = spectrum({1, 2, 3});
  ap7b_SetNameAndSubSpectra(made, path("plain.spa").c_str(), nullptr, nullptr);
  AP21_SPECTRUM_FILE* writer = named_spectrum_file(file_);
  ASSERT_EQ(open(writer, kCreate, AP45_CLASS_ID).result, 1u);
  EXPECT_EQ(send(AP21_MSG_WRITE, writer, made), 0u);
  EXPECT_EQ(send(AP20_MSG_LAST_ERROR, writer), AP20_ERROR_INTERFEROGRAMS);
  EXPECT_EQ(send(AP20_MSG_CLASS_ERROR, writer), AP20_ERROR_INTERFEROGRAMS);
  destroy(writer);
  AP7_SPECTRUM* read = load(file_);
  ASSERT_NE(read, nullptr) << "the spectrum itself is in the file";
  EXPECT_EQ(spectrumtest::values(read), std::vector<float>({1, 2, 3}));
}

// With the key set to "1", the background and sample are also written beside the file as a.bkg and
// a.smp, and each reads back as a spectrum with its values.
TEST_F(SpectrumFileSaves, InterferogramsAreCopiedBesideTheFileWhenTheConfigurationAsks) {
  ASSERT_EQ(GU6_SetConfig(AP21_DEBUG_SECTION, AP21_DEBUG_COPIES_KEY, "1"), 1);
  ASSERT_EQ(save(with_interferograms(), file_), 1u);
  AP7_SPECTRUM* background = load(path("a.bkg"));
  AP7_SPECTRUM* sample = load(path("a.smp"));
  ASSERT_NE(background, nullptr);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(spectrumtest::values(background), std::vector<float>({10, 11, 12}));
  EXPECT_EQ(spectrumtest::values(sample), std::vector<float>({20, 21, 22}));
}

TEST_F(SpectrumFileSaves, WithoutTheConfigurationNoCopiesAreMade) {
  ASSERT_EQ(save(with_interferograms(), file_), 1u);
  EXPECT_FALSE(testsupport::file_exists(path("a.bkg")));
  EXPECT_FALSE(testsupport::file_exists(path("a.smp")));
}

// A write without an open answers 0 and never creates the file.
TEST_F(SpectrumFileSaves, WriteWithoutAnOpenFileFails) {
  AP21_SPECTRUM_FILE* writer = named_spectrum_file(file_);
  EXPECT_EQ(send(AP21_MSG_WRITE, writer, spectrum({1})), 0u);
  EXPECT_FALSE(testsupport::file_exists(file_));
}

}  // namespace
