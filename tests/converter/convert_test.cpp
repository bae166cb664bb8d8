// The import job as ConvertFile runs it: the source and target-folder
// checks before the reader is created, which make nothing in the folder,
// targets too long for the fields that carry them, and trace counts no
// document gives.
#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apcomlib/spectrum/spectrum.h"
#include "converter/filecnvt.h"
#include "converter_support.h"
#include "module_fixture.h"
#include "platform/files.h"
#include "support/file_size_limit.h"
#include "support/file_steps.h"
#include "support/privileges.h"

namespace convertertest {
namespace {

namespace fs = std::filesystem;

uint16_t created_spectra() {
  uint16_t created = 0;
  APX_GetAPClassInfo(AP7_CLASS_ID, nullptr, &created, nullptr);
  return created;
}

class Convert : public AttachedModule {
 protected:
  void SetUp() override {
    AttachedModule::SetUp();
    CoInitialize(nullptr);
    out_ = testsupport::home() + "/out";
    fs::create_directories(out_);
    ASSERT_EQ(converter::CreateFileCnvt(IID_IFileCnvt, reinterpret_cast<void**>(converter_.out())), S_OK);
  }
  void TearDown() override {
    converter_.reset();
    CoUninitialize();
    AttachedModule::TearDown();
  }

  static void register_reader(const char* module) { ASSERT_EQ(call_export(module, "DllRegisterServer"), S_OK); }

  HRESULT convert(const std::string& source, const std::string& target) {
    return converter_->ConvertFile(text(source).get(), text(u"GAML").get(), text(target).get(),
                                   text(u"KOV_TLVO").get(), text(u"").get());
  }

  std::string one_trace() const {
    return write_gaml("one.gaml", experiment({gamlwriter::Trace{"one", {}, {element(4000, 400, {1, 2, 3})}}}));
  }
  std::string three_traces() const {
    std::vector<gamlwriter::Trace> traces;
    for (const char* name : {"first", "second", "third"})
      traces.push_back(gamlwriter::Trace{name, {}, {element(4000, 400, {1, 2, 3})}});
    return write_gaml("three.gaml", experiment(traces));
  }

  std::string out_;
  ComRef<IFileCnvt> converter_;
};

// The reader is not registered: a job that passes its checks answers
// REGDB_E_CLASSNOTREG when it creates the reader.
TEST_F(Convert, TheSourceAndTheTargetFolderAreCheckedBeforeTheReader) {
  const std::string source = one_trace();
  EXPECT_EQ(convert(source, out_ + "/one.spa"), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(convert(testsupport::home() + "/none.gaml", out_ + "/one.spa"), E_FAIL);
  EXPECT_EQ(convert(out_, out_ + "/one.spa"), E_FAIL);  // a folder is no source
  EXPECT_EQ(convert(source, out_ + "/missing/one.spa"), E_FAIL);
  EXPECT_EQ(convert(source, "one.spa"), E_FAIL);  // neither drive nor folder
  EXPECT_EQ(convert(source, out_ + "\\one.spa"), REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(fs::is_empty(out_));  // no probe file stays behind
}

// The checks make nothing in the target's folder: a file made there under a
// name, in a folder others may write, could be swapped for a file of the
// user's before it went.
TEST_F(Convert, TheTargetFolderIsCheckedWithoutMakingAnythingThere) {
  const std::string source = one_trace();
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, out_.c_str(), IN_CREATE), 0);
  EXPECT_EQ(convert(source, out_ + "/one.spa"), REGDB_E_CLASSNOTREG);
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "something was made in the target's folder";
  close(watch);
}

TEST_F(Convert, ADriveRootPassesWhenItsFirstEntryIsAFolder) {
  const std::string source = one_trace();
  fs::create_directories(testsupport::home() + "/drive_q/data");
  EXPECT_EQ(convert(source, "Q:\\one.spa"), REGDB_E_CLASSNOTREG);
  fs::create_directories(testsupport::home() + "/drive_r");
  testsupport::write_file("drive_r/file.txt", "x");
  EXPECT_EQ(convert(source, "R:\\one.spa"), E_FAIL);
}

TEST_F(Convert, AReaderThatCannotLoadTheDocumentGivesItsFailure) {
  register_reader(GAMLREADER_MODULE);
  const std::string broken = testsupport::write_file("broken.gaml", "<GAML version=\"1.20\"><experiment>");
  EXPECT_EQ(convert(broken, out_ + "/broken.spa"), E_FAIL);
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(Convert, ATargetTooLongForThePathFieldFailsBeforeAnyTraceIsRead) {
  register_reader(GAMLREADER_MODULE);
  const std::string source = one_trace();
  std::string target = out_ + "/";
  target += std::string(260 - target.size() - 4, 'n') + ".spa";  // 260 characters
  ASSERT_EQ(target.size(), 260u);
  const uint16_t before = created_spectra();
  EXPECT_EQ(convert(source, target), E_FAIL);
  EXPECT_EQ(created_spectra(), before);
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(Convert, AGroupTargetTooLongForTheTitleFailsBeforeAnyTraceIsRead) {
  register_reader(GAMLREADER_MODULE);
  const std::string source = three_traces();
  std::string target = out_ + "/";
  target += std::string(257 - target.size() - 4, 'n') + ".spg";  // 257 characters
  const uint16_t before = created_spectra();
  EXPECT_EQ(convert(source, target), E_FAIL);
  EXPECT_EQ(created_spectra(), before);
  EXPECT_TRUE(fs::is_empty(out_));
}

// The files in a folder, by name.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The platform plays a disk without room while it lives.
struct FullDisk {
  FullDisk() { platform::set_free_space_limit(0); }
  ~FullDisk() { platform::set_free_space_limit(std::nullopt); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
};

// A file at the target is replaced only by a save that succeeds; one that
// fails leaves it byte for byte. Either way the folder holds nothing else
// afterwards.
class ReplaceTarget : public Convert {
 protected:
  void SetUp() override {
    Convert::SetUp();
    register_reader(GAMLREADER_MODULE);
  }

  // Converts `source` to out/`name`, where a file was, first with
  // `failing_save` (which converts and says whether that failed), then as
  // it is: the file stays through the failure and the success replaces it
  // with what the document makes under that name in an empty folder (a
  // group file carries its own name).
  template <class FailingSave>
  void expect_replaced_only_when_saved(const std::string& source, const std::string& name, FailingSave failing_save) {
    const std::string folder = out_ + "/empty";
    fs::create_directories(folder);
    ASSERT_EQ(convert(source, folder + "/" + name), S_OK);
    const std::string made = testsupport::read_file(folder + "/" + name);
    fs::remove_all(folder);
    ASSERT_GT(made.size(), kFileSizeLimit);

    const std::string kept = "the native file that was there";
    const std::string target = testsupport::write_file("out/" + name, kept);
    const int failed = failing_save(source, target);
    if (failed == -1) GTEST_SKIP() << "file size limits are not enforced here";
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(testsupport::read_file(target), kept);
    EXPECT_EQ(names_in(out_), std::vector<std::string>{name});
    EXPECT_EQ(convert(source, target), S_OK);
    EXPECT_EQ(testsupport::read_file(target), made);
    EXPECT_EQ(names_in(out_), std::vector<std::string>{name});
  }

  static constexpr rlim_t kFileSizeLimit = 600;
};

TEST_F(ReplaceTarget, AGroupSaveThatFindsNoRoomKeepsTheTarget) {
  expect_replaced_only_when_saved(three_traces(), "three.spg",
                                  [&](const std::string& source, const std::string& target) {
                                    FullDisk full;
                                    return convert(source, target) == E_FAIL ? 1 : 0;
                                  });
}

TEST_F(ReplaceTarget, ASpectrumSaveThatFailsPartWayKeepsTheTarget) {
  expect_replaced_only_when_saved(one_trace(), "one.spa", [&](const std::string& source, const std::string& target) {
    return testsupport::with_file_size_limit(kFileSizeLimit, [&] { return convert(source, target) == E_FAIL ? 1 : 0; });
  });
}

// A stop at each file-system step of a conversion onto a file in turn, a
// single spectrum and a group, the probe of the target's folder among the
// steps: the target is as it was or the whole new file, and nothing is left
// beside it or in the store's temp folder.
TEST_F(ReplaceTarget, AStopAtAnyStepLeavesTheTargetOldOrNewAndNothingBeside) {
  const std::string temp = testsupport::home() + "/temp";
  const std::vector<std::pair<std::string, std::string>> saves = {{one_trace(), "one.spa"},
                                                                  {three_traces(), "three.spg"}};
  for (const auto& save : saves) {
    const std::string &source = save.first, &name = save.second;  // plain names, which a lambda may capture
    SCOPED_TRACE(name);
    const std::string folder = out_ + "/empty";
    fs::create_directories(folder);
    ASSERT_EQ(convert(source, folder + "/" + name), S_OK);
    const std::string made = testsupport::read_file(folder + "/" + name);
    fs::remove_all(folder);
    const std::string kept = "the native file that was there";
    const std::string target = testsupport::write_file("out/" + name, kept);
    int step = 1;
    for (; testsupport::stopped_at_file_step(step, SIGTERM, [&] { convert(source, target); }); ++step) {
      SCOPED_TRACE(step);
      const std::string now = testsupport::read_file(target);
      EXPECT_TRUE(now == kept || now == made);
      EXPECT_EQ(names_in(out_), std::vector<std::string>{name});
      EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp));
      testsupport::write_file("out/" + name, kept);
    }
    EXPECT_GT(step, 8);  // the stops met the probe, the staging, the writes and the replacement
    fs::remove(target);
  }
}

// In a folder the user may write and pass through but not list (mode
// 0300), the converter's probe of the folder goes again, whatever the
// probe finds. Run as another user (nobody) in a child process.
TEST_F(Convert, TheProbeOfAFolderThatMayNotBeListedGoes) {
  const testsupport::OtherUserFolder shared;
  std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
  if (lacking.empty()) lacking = testsupport::missing_for_other_user(shared.path());
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  const uid_t other = testsupport::kOtherUser;
  const std::string folder = shared.path() + "/write-only";
  ASSERT_EQ(mkdir(folder.c_str(), 0300), 0);
  ASSERT_EQ(chown(folder.c_str(), other, other), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0300), 0);  // whatever the umask
  const std::string source = shared.copy(one_trace());
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(other, other, other) != 0 || setresuid(other, other, other) != 0)
      _exit(2);
    convert(source, folder + "/one.spa");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the user's conversion ended with " << testsupport::ending(status) << " (2: it could not become the user)";
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Convert, ANegativeTraceCountIsRefused) {
  register_reader(NEGATIVE_READER_MODULE);
  const uint16_t before = created_spectra();
  EXPECT_EQ(convert(one_trace(), out_ + "/negative.spg"), E_FAIL);
  EXPECT_EQ(created_spectra(), before);
  EXPECT_TRUE(fs::is_empty(out_));
}

}  // namespace
}  // namespace convertertest
