// The gaml2kov host program, run as a user runs it: its commands and usage,
// registration of the server and the reader in the registry store, format
// tests, documents as other programs write them, and the one-line errors
// that say why a conversion cannot work or name the HRESULT of a failed one.
// Each test process has its own $GAML2KOV_HOME, which the program inherits.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "examples/gaml_writer.h"
#include "platform/usertext.h"
#include "support/gaml_forms.h"
#include "support/immutable_file.h"
#include "support/privileges.h"
#include "support/test_home.h"
#include "tools/opening.h"

namespace {

struct HostRun {
  int status;
  std::string out;
  std::string err;
};

// The text as one shell word, whatever it holds.
std::string quoted(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Runs the shell command and collects what it printed.
HostRun shell(const std::string& command) {
  const std::string out = testsupport::home() + "/host.out";
  const std::string err = testsupport::home() + "/host.err";
  const int status = std::system((command + " >" + quoted(out) + " 2>" + quoted(err)).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(out), testsupport::read_file(err)};
}

// The shell words that run the program with the arguments, through the
// emulator where there is one, each word quoted whatever it holds.
std::string command_line(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& runner = GAML2KOV_HOST_RUNNER) {
  std::string command = runner.empty() ? quoted(program) : quoted(runner) + " " + quoted(program);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  return command;
}

// Runs the program (the host unless named) with the arguments after the
// shell words `before` (a limit, a variable), and collects what it printed.
HostRun host(const std::vector<std::string>& arguments, const std::string& before = "",
             const std::string& program = GAML2KOV_HOST, const std::string& runner = GAML2KOV_HOST_RUNNER) {
  return shell(before + " " + command_line(program, arguments, runner));
}

// The most bytes a path holds: the platform's MAX_PATH less the terminator.
constexpr size_t kLongestPath = 259;

std::string example(const char* name) { return std::string(GAML2KOV_EXAMPLES) + "/" + name; }

std::string output_folder() {
  const std::string folder = testsupport::home() + "/out";
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(Host, HelpNamesEveryCommand) {
  const HostRun run = host({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* command : {"convert IN OUT", "validate FILE FORMAT", "register MODULE", "unregister MODULE"})
    EXPECT_NE(run.out.find(command), std::string::npos) << command;
  EXPECT_TRUE(run.err.empty());
}

TEST(Host, AnythingElseIsAUsageError) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"convert", "only-one"}, {"frobnicate"}}) {
    const HostRun run = host(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: gaml2kov"), std::string::npos);
    EXPECT_EQ(run.err.find("unknown command") != std::string::npos, arguments == std::vector<std::string>{"frobnicate"});
  }
}

// An unknown command is named, and leaves no home behind.
TEST(Host, AnUnknownCommandIsNamedAndMakesNoHome) {
  const std::string fresh = testsupport::home() + "/fresh-home";
  const HostRun run = host({"frobnicate"}, "GAML2KOV_HOME='" + fresh + "'");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "gaml2kov: unknown command frobnicate\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST(Host, WithoutRegistrationTheConverterCannotBeCreated) {
  const HostRun run = host({"convert", example("single_trace.gaml"), output_folder() + "/single.spa"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("gaml2kov: cannot create GAML2KOV.FileCnvt: the GAML converter is not registered: run ", 0),
            0u)
      << run.err;
}

TEST(Host, RegisteredServerTestsFormats) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  EXPECT_EQ(host({"validate", example("single_trace.gaml"), "GAML"}).status, 0);
  EXPECT_EQ(host({"validate", example("three_traces.gaml"), "gaml"}).status, 0);
  const HostRun native = host({"validate", example("single_trace.gaml"), "KOV_TLVO"});
  EXPECT_EQ(native.status, 1);
  EXPECT_EQ(native.err, "gaml2kov: " + example("single_trace.gaml") + " is not a KOV_TLVO file\n");
}

struct Saying {
  const char* what;
  std::vector<std::string> arguments;
  const char* program;
  int status;
  std::string line;  // on standard error, or on standard output when the status is 0
};

// What the host programs say when a user gets a file or a word wrong, or
// asks for help.
TEST(Host, TheProgramsSayWhatIsWrongInWords) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string missing = testsupport::home() + "/missing.gaml";
  const std::string gaml = example("single_trace.gaml");
  const std::string folder = output_folder();
  const std::string too_long = folder + "/" + std::string(kLongestPath + 1 - folder.size() - 1 - 4, 'n') + ".spa";
  const std::string group = example("three_traces.gaml");
  // A group's path is carried in a title of 256 bytes.
  const std::string group_too_long = folder + "/" + std::string(257 - folder.size() - 1 - 4, 'g') + ".spg";
  // Fits, but the file made beside it first would not: "/dev/fd/N/" is longer than "/tmp/".
  const std::string beside_too_long = "/tmp/" + std::string(kLongestPath - 5 - 4, 's') + ".spa";
  auto longer_than_the_output = [&](const std::string& in, const std::string& out) {
    return "gaml2kov: cannot convert " + in + " to " + out + ": the path " + out + " is too long for this output\n";
  };
  const std::vector<Saying> sayings = {
      {"validate a missing file", {"validate", missing, "GAML"}, GAML2KOV_HOST, 1,
       "gaml2kov: cannot open " + missing + ": there is no such file\n"},
      {"validate in an unknown format", {"validate", gaml, "SPA"}, GAML2KOV_HOST, 1,
       "gaml2kov: SPA is not a format the converter knows: GAML, KOV_TLVO\n"},
      {"convert to a path too long", {"convert", gaml, too_long}, GAML2KOV_HOST, 1,
       "gaml2kov: the path " + too_long + " is too long: a path holds at most 259 bytes\n"},
      {"convert a group to a path longer than its title holds", {"convert", group, group_too_long}, GAML2KOV_HOST, 1,
       longer_than_the_output(group, group_too_long)},
      {"convert to a long name in a short folder", {"convert", gaml, beside_too_long}, GAML2KOV_HOST, 1,
       longer_than_the_output(gaml, beside_too_long)},
      {"convert from an empty path", {"convert", "", folder + "/x.spa"}, GAML2KOV_HOST, 1,
       "gaml2kov: the input path is empty\n"},
      {"convert to an empty path", {"convert", gaml, ""}, GAML2KOV_HOST, 1, "gaml2kov: the output path is empty\n"},
      {"validate an empty path", {"validate", "", "GAML"}, GAML2KOV_HOST, 1, "gaml2kov: the input path is empty\n"},
      {"register an empty path", {"register", ""}, GAML2KOV_HOST, 1, "gaml2kov: the path is empty\n"},
      {"kovinfo of an empty path", {""}, KOVINFO, 1, "kovinfo: the path is empty\n"},
      {"kovinfo of a missing file", {missing}, KOVINFO, 1, "kovinfo: cannot open " + missing + ": there is no such file\n"},
      {"kovinfo --help", {"--help"}, KOVINFO, 0,
       "usage: kovinfo FILE...                         print what the library reads back from spectral files\n"
       "       kovinfo --values FILE [MEMBER]          print a member's points (the first's) as X and Y columns\n"
       "       kovinfo --plot FILE OUT.svg [MEMBER...] draw the file's spectra (or the members named) as an SVG "
       "picture\n"
       "       kovinfo --version                       show the program's version\n"},
  };
  for (const Saying& saying : sayings) {
    SCOPED_TRACE(saying.what);
    const HostRun run = host(saying.arguments, "", saying.program);
    EXPECT_EQ(run.status, saying.status);
    EXPECT_EQ(saying.status == 0 ? run.out : run.err, saying.line);
  }
}

TEST(Host, AConversionWithoutTheReaderNamesTheReadersFailure) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  const std::string target = output_folder() + "/single.spa";
  const HostRun run = host({"convert", example("single_trace.gaml"), target});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(": the GAML reader is not registered: run "), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_empty(output_folder()));  // the folder probe went again
}

TEST(Host, ConvertsTheExamplesIntoNativeFiles) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  for (const char* name : {"single_trace", "three_traces"}) {
    const std::string target = output_folder() + "/" + name + ".native";
    const HostRun converted = host({"convert", example((std::string(name) + ".gaml").c_str()), target});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(converted.err.empty());
    EXPECT_EQ(host({"validate", target, "KOV_TLVO"}).status, 0);
  }
  const auto written = std::distance(std::filesystem::directory_iterator(output_folder()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(written, 2);  // the two files, and no probe file
}

// A document of several traces converted to a ".GAML" name is saved as a
// native group and then turned back into GAML by the export converter, once
// `gaml2kov register` has registered it; without it the conversion fails
// and leaves no file.
TEST(Host, ConvertingToAGamlNameGoesThroughTheRegisteredExportConverter) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string target = output_folder() + "/three.GAML";
  const HostRun unregistered = host({"convert", example("three_traces.gaml"), target});
  EXPECT_EQ(unregistered.status, 1);
  EXPECT_FALSE(std::filesystem::exists(target));

  const HostRun registered = host({"register", GAMLWRITER_MODULE});
  EXPECT_EQ(registered.status, 0) << registered.err;
  EXPECT_NE(registered.out.find("registered"), std::string::npos);
  const HostRun converted = host({"convert", example("three_traces.gaml"), target});
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(host({"validate", target, "GAML"}).status, 0);
  const std::string document = testsupport::read_file(target);
  size_t traces = 0;
  for (size_t at = document.find("<trace "); at != std::string::npos; at = document.find("<trace ", at + 1)) ++traces;
  EXPECT_EQ(traces, 3u);
  const std::string again = output_folder() + "/again.spg";
  EXPECT_EQ(host({"convert", target, again}).status, 0);
  EXPECT_EQ(host({"validate", again, "KOV_TLVO"}).status, 0);
}

// A document of one trace makes a native single-spectrum file whatever the
// name, and the host says so when the name asks for GAML.
TEST(Host, OneTraceConvertedToAGamlNameIsANativeFileAndTheHostSaysSo) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLWRITER_MODULE}).status, 0);
  const std::string target = output_folder() + "/one.GAML";
  const HostRun run = host({"convert", example("single_trace.gaml"), target});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "gaml2kov: note: " + target +
                         ": saved as a native single-spectrum file, since the document has one trace: GAML is written "
                         "only for a group of spectra\n");
  EXPECT_EQ(host({"validate", target, "KOV_TLVO"}).status, 0);
}

// Names as a user's shell holds them (UTF-8), with bytes the ANSI code page
// gives other characters than Latin-1 does: each reaches the file system
// byte for byte, as the input, the output and the output folder, and names
// that differ never meet in one file.
TEST(Host, NamesOutsideAsciiReachTheFileSystemAsTyped) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::vector<std::string> names = {"Ä", "Ö", "É", "Ñ", "ß", "ä", "€", "–", "漢字"};
  const std::string document = testsupport::read_file(example("single_trace.gaml"));
  const std::string together = output_folder();
  std::set<std::string> expected;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string input = testsupport::write_file("dir_" + name + "/in_" + name + ".gaml", document);
    const std::string output = testsupport::home() + "/dir_" + name + "/out_" + name + ".spa";
    const HostRun run = host({"convert", input, output});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(host({"validate", output, "KOV_TLVO"}).status, 0);
    EXPECT_EQ(host({"convert", input, together + "/out_" + name + ".spa"}).status, 0);
    expected.insert("out_" + name + ".spa");
  }
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(together)) written.insert(entry.path().filename());
  EXPECT_EQ(written, expected);
}

struct TargetCase {
  const char* what;
  // Makes what stands in `folder`, beside the input in.gaml, before the conversion.
  std::function<void(const std::string& folder)> make;
  const char* target;   // the name converted to, in the folder
  const char* refusal;  // the end of the host's line; null when the conversion goes ahead
};

struct Standing {
  struct stat link {};   // the name itself
  struct stat named {};  // what it names, when it names anything
  std::string content;  // of what it names, when that is a file
  std::vector<std::string> entries;

  explicit Standing(const std::string& path) {
    lstat(path.c_str(), &link);
    stat(path.c_str(), &named);
    if (S_ISREG(named.st_mode)) content = testsupport::read_file(path);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
  }
};

// What stands at the target: a link has the file it names replaced and
// stays, a replaced file keeps its permissions; a pipe, a
// read-only file and the input itself under any of its names are refused
// before anything is read or written, and stay as they were. (A folder
// named as the output is one to convert into: Batch tests hold it.)
TEST(Host, TheOutputIsReplacedOnlyWhereThatIsSafe) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles});
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  auto file_with = [](mode_t mode) {
    return [mode](const std::string& folder) {
      std::ofstream(folder + "/out.spa") << "old";
      chmod((folder + "/out.spa").c_str(), mode);
    };
  };
  auto linked = [](const char* to, const char* name) {
    return [to, name](const std::string& folder) { std::filesystem::create_symlink(to, folder + "/" + name); };
  };
  std::string immutable;
  std::vector<TargetCase> cases = {
      {"private file", file_with(0600), "out.spa", nullptr},
      {"read-only file", file_with(0444), "out.spa", "is read-only"},
      {"link to a private file",
       [&](const std::string& folder) {
         file_with(0600)(folder);
         linked("out.spa", "link.spa")(folder);
       },
       "link.spa", nullptr},
      {"pipe", [](const std::string& folder) { mkfifo((folder + "/out.spa").c_str(), 0644); }, "out.spa",
       "is a pipe, not a file"},
      {"the input", [](const std::string&) {}, "in.gaml", "is the input itself"},
      {"the input, read-only", [](const std::string& folder) { chmod((folder + "/in.gaml").c_str(), 0444); },
       "in.gaml", "is the input itself"},
      {"a hard link to the input",
       [](const std::string& folder) { std::filesystem::create_hard_link(folder + "/in.gaml", folder + "/out.spa"); },
       "out.spa", "is the input itself"},
      {"a symbolic link to the input", linked("in.gaml", "out.spa"), "out.spa", "is the input itself"},
      {"link to nothing", linked("none.spa", "out.spa"), "out.spa", "is a link to a file that does not exist"},
      {"loop of links", linked("out.spa", "out.spa"), "out.spa", "is a loop of symbolic links"},
      {"immutable file",
       [&](const std::string& folder) {
         file_with(0644)(folder);
         immutable = folder + "/out.spa";
         ASSERT_TRUE(testsupport::set_immutable(immutable, true));
       },
       "out.spa", "is immutable"},
  };
  if (!lacking.empty()) cases.pop_back();  // the immutable file
  const std::string document = testsupport::read_file(example("single_trace.gaml"));
  int number = 0;
  for (const TargetCase& target_case : cases) {
    SCOPED_TRACE(target_case.what);
    const std::string input = testsupport::write_file("kinds/" + std::to_string(++number) + "/in.gaml", document);
    const std::string folder = std::filesystem::path(input).parent_path();
    ASSERT_NO_FATAL_FAILURE(target_case.make(folder));
    const std::string target = folder + "/" + target_case.target;
    const Standing before(target);
    const HostRun run = host({"convert", input, target});
    const Standing after(target);
    EXPECT_EQ(testsupport::read_file(input), document);
    EXPECT_EQ(after.link.st_mode, before.link.st_mode);
    EXPECT_EQ(after.named.st_mode, before.named.st_mode);
    EXPECT_EQ(after.entries, before.entries);  // and no staging folder
    if (target_case.refusal == nullptr) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(host({"validate", target, "KOV_TLVO"}).status, 0);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "gaml2kov: the output " + target + " " + target_case.refusal + "\n");
      EXPECT_EQ(after.content, before.content);
    }
  }
  testsupport::set_immutable(immutable, false);
  if (!lacking.empty()) GTEST_SKIP() << "the immutable file " << lacking;
}

// An output that is a link has the file it leads to replaced, through a
// save made beside that file: a folder there that takes no new file (an
// immutable one) is named, and the file stays as it was.
TEST(Host, AnOutputLinkedIntoAFolderThatTakesNoNewFileNamesThatFolder) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string target = testsupport::write_file("sealed/out.spa", "old");
  const std::string sealed = std::filesystem::canonical(testsupport::home() + "/sealed");
  const std::string link = output_folder() + "/link.spa";
  std::filesystem::create_symlink(target, link);
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles}); !lacking.empty())
    GTEST_SKIP() << lacking;
  ASSERT_TRUE(testsupport::set_immutable(sealed, true));
  const HostRun run = host({"convert", example("single_trace.gaml"), link});
  testsupport::set_immutable(sealed, false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "gaml2kov: the output folder " + sealed + " does not take new files\n");
  EXPECT_EQ(testsupport::read_file(target), "old");
}

// A document of one trace of 2^16 points, whose native file takes some
// 256 KB.
std::string large_single_trace() {
  gamlwriter::Xdata xdata;
  xdata.units = "WAVENUMBER";
  xdata.values = gamlwriter::Values{"FLOAT64", "INTEL", {4000.0, 400.0}, std::nullopt};
  std::vector<double> y(1u << 16);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i % 1000) / 1000.0;
  xdata.children.push_back({"ABSORBANCE", gamlwriter::Values{"FLOAT32", "INTEL", std::move(y), std::nullopt}});
  gamlwriter::Experiment experiment;
  experiment.collectdate = "2026-11-30T14:05:00";
  experiment.traces.push_back({std::nullopt, {}, {std::move(xdata)}});
  return testsupport::write_file("large/single_trace.gaml", gamlwriter::document({experiment}));
}

// The file-size limit stops the save part way: the target stays as it was,
// no staging folder is left, and the host says there was no room. The limit
// (128 KB in the shell's 512-byte blocks) leaves room for what a process
// writes on its way, an emulator's copy of a sanitized program's memory map
// among it; the save passes it.
TEST(Host, AConversionWithoutRoomSaysSoAndKeepsTheTarget) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string target = testsupport::write_file("room/out.spa", "old");
  const std::string gaml = large_single_trace();
  const HostRun run = host({"convert", gaml, target}, "ulimit -f 256;");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "gaml2kov: cannot convert " + gaml + " to " + target + ": there is no room for the output\n");
  EXPECT_EQ(testsupport::read_file(target), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testsupport::home() + "/room"),
                          std::filesystem::directory_iterator()),
            1);
}

struct FullDisk {
  const char* what;
  std::string document;
  const char* target;
  int filled_kb;  // of the disk's 512 KB, before the conversion
};

// On a disk that is really full (a 512 KB tmpfs, mounted in a mount
// namespace of the conversion's own), however the conversion learns of it:
// a write that fails part way, a group file sized before it is written, the
// GAML export of a group. The target stays, nothing is left beside it, and
// the host says there was no room.
TEST(Host, AConversionOntoAFullDiskSaysThereIsNoRoomAndKeepsTheTarget) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kMountNamespace});
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLWRITER_MODULE}).status, 0);
  const std::vector<FullDisk> disks = {
      {"a single spectrum written part way", large_single_trace(), "out.spa", 400},
      {"a group sized first", example("three_traces.gaml"), "out.spg", 512},
      {"a group exported as GAML", example("three_traces.gaml"), "out.GAML", 400},
  };
  const std::string disk = output_folder() + "/disk";
  std::filesystem::create_directories(disk);
  for (const FullDisk& full : disks) {
    SCOPED_TRACE(full.what);
    const std::string target = disk + "/" + full.target;
    // The shell mounts the disk, makes the target and fills the rest, runs
    // the host, then lists the disk and prints the target.
    const std::string mounted =
        "unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=512k none \"$0\" && "
        "echo old >\"$1\" && { head -c " + std::to_string(full.filled_kb) +
        "k /dev/zero >\"$0/fill\" 2>/dev/null; shift; "
        "\"$@\"; status=$?; ls -A \"$0\"; cat \"$0/" + full.target + "\"; exit $status; }' '" + disk + "' '" +
        target + "' ";
    const HostRun run = host({"convert", full.document, target}, mounted);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "gaml2kov: cannot convert " + full.document + " to " + target +
                           ": there is no room for the output\n");
    EXPECT_EQ(run.out, std::string("fill\n") + full.target + "\nold\n");
  }
}

// On a store whose disk is full (a small tmpfs, mounted in a mount namespace
// of the command's own, holding a copy of a store where the converter is
// registered), register and unregister name the store, the file that could
// not be written and the system's reason, and the store stays as it was.
TEST(Host, ARegistrationOnAFullStoreSaysThereIsNoRoomAndKeepsTheStore) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kMountNamespace});
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  const std::string store = testsupport::make_folder("registered-store");
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}, "GAML2KOV_HOME=" + quoted(store)).status, 0);
  const std::string hive = "/registry/HKEY_CLASSES_ROOT.txt";
  const std::string registered = testsupport::read_file(store + hive);
  const std::string disk = testsupport::make_folder("full-store");
  // The shell mounts the disk, copies the store in and fills the rest, runs
  // the host, then prints the hive.
  // The system's reason in English, whatever locale the tests run in.
  const std::string mounted =
      "LC_ALL=C GAML2KOV_HOME=" + quoted(disk) +
      " unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=64k,mode=0700 none \"$0\" && "
      "cp -a \"$1/.\" \"$0\" && { cat /dev/zero >\"$0/filler\" 2>/dev/null; shift; "
      "\"$@\"; status=$?; cat \"$0" + hive + "\"; exit $status; }' " + quoted(disk) + " " + quoted(store) + " ";
  const std::string no_room = "gaml2kov: the store " + disk + " has no room for " + disk + hive +
                              ": No space left on device; make room on its disk, and run the command again\n";
  for (const auto& [command, module] : {std::pair{"register", GAMLWRITER_MODULE}, {"unregister", GAML2KOV_MODULE}}) {
    SCOPED_TRACE(command);
    const HostRun run = host({command, module}, mounted);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, no_room);
    EXPECT_EQ(run.out, registered);
  }
}

// A document of `traces` traces of `points` points each.
std::string large_group(size_t traces, size_t points) {
  gamlwriter::Experiment experiment;
  experiment.collectdate = "2026-11-30T14:05:00";
  for (size_t trace = 0; trace < traces; ++trace) {
    gamlwriter::Xdata xdata;
    xdata.units = "WAVENUMBER";
    xdata.values = gamlwriter::Values{"FLOAT64", "INTEL", {4000.0, 400.0}, std::nullopt};
    std::vector<double> y(points);
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>((i + trace) % 1000) / 1000.0;
    xdata.children.push_back({"ABSORBANCE", gamlwriter::Values{"FLOAT32", "INTEL", std::move(y), std::nullopt}});
    experiment.traces.push_back({std::nullopt, {}, {std::move(xdata)}});
  }
  return testsupport::write_file("large/group.gaml", gamlwriter::document({experiment}));
}

// Starts the host converting `in` to `out`, what it says kept in `said`, in
// a process of its own that dumps no core; its process id.
pid_t start_conversion(const std::string& in, const std::string& out, const std::string& said) {
  const std::string command =
      "exec " + command_line(GAML2KOV_HOST, {"convert", in, out}) + " >" + quoted(said) + " 2>&1";
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Whether a file whose name starts with `prefix` is made in the folder that
// `watch` watches before the process `child` ends.
bool made_before_the_end(int watch, const std::string& prefix, pid_t child) {
  alignas(inotify_event) char events[4096];
  for (;;) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) {
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    } else if (waitpid(child, nullptr, WNOHANG) == child) {
      return false;
    }
  }
}

// A write lease on a file: whoever else opens it waits until the lease is
// let go (or the kernel's lease-break-time passes). The break is told by
// SIGIO, which would end this process, so it is ignored meanwhile.
class LeaseHeld {
 public:
  explicit LeaseHeld(const std::string& path) : held_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignored, &before_);
    if (held_ < 0 || fcntl(held_, F_SETLEASE, F_WRLCK) != 0) error_ = std::strerror(errno);
  }
  ~LeaseHeld() {
    if (held_ >= 0) close(held_);
    sigaction(SIGIO, &before_, nullptr);
  }
  LeaseHeld(const LeaseHeld&) = delete;
  LeaseHeld& operator=(const LeaseHeld&) = delete;
  // Why no lease was had, or empty.
  const std::string& error() const { return error_; }

 private:
  int held_;
  struct sigaction before_ {};
  std::string error_;
};

// A stop of each kind while a group is saved as GAML, sent once the
// export's copy of the group is made in the store's temp folder: the target
// stays, and nothing is left beside it or in the temp folder. The save
// cannot end before the stop comes, however slow this process is to send
// it: the GAML writer, which the export loads after making the copy, is a
// copy of the module here that this test holds a lease on until the host
// has stopped.
TEST(Host, AStopWhileAGroupIsSavedAsGamlLeavesNothingBehind) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  // A copy, not a link: a lease on the built module would hold up every
  // other test that loads it.
  const std::string writer = testsupport::make_folder("modules") + "/gamlwriter.so";
  std::filesystem::copy_file(GAMLWRITER_MODULE, writer);
  ASSERT_EQ(host({"register", writer}).status, 0);
  const std::string gaml = large_group(200, 4096);
  const std::string temp = testsupport::make_folder("temp");
  const std::string said = testsupport::home() + "/stopped.said";
  for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(stop));
    const std::string target = testsupport::write_file("stopped/out.GAML", "old");
    int status = 0;
    {
      const LeaseHeld lease(writer);
      if (!lease.error().empty()) GTEST_SKIP() << "needs a lease on a file in the test's home: " << lease.error();
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(inotify_add_watch(watch, temp.c_str(), IN_CREATE), 0);
      const pid_t child = start_conversion(gaml, target, said);
      const bool copied = made_before_the_end(watch, "~tv", child);
      close(watch);
      ASSERT_TRUE(copied) << "the save ended before its copy of the group was made: " << testsupport::read_file(said);
      kill(child, stop);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << status << ": " << testsupport::read_file(said);
    EXPECT_EQ(testsupport::read_file(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testsupport::home() + "/stopped"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
  }
}

constexpr char kAsUser65534[] = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// What user 65534 runs: copies of the host programs, of the emulator's
// runner where there is one, and of a document, in a folder of /tmp that
// the user may enter, since the clone and the test's home may be in folders
// it may not. `lacking` names what keeps this process from giving the user
// files or acting as it.
struct OtherUsersHost {
  testsupport::OtherUserFolder shared;
  std::string program = shared.copy(GAML2KOV_HOST);
  std::string kovinfo = shared.copy(KOVINFO);
  std::string runner = *GAML2KOV_HOST_RUNNER == '\0' ? std::string() : shared.copy(GAML2KOV_HOST_RUNNER);
  std::string gaml = shared.copy(example("single_trace.gaml"));
  std::string lacking = [this] {
    const std::string root = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
    return root.empty() ? testsupport::missing_for_other_user(shared.path(), program) : root;
  }();

  HostRun host(const std::vector<std::string>& arguments, const std::string& before) const {
    return host(arguments, before, program);
  }
  HostRun host(const std::vector<std::string>& arguments, const std::string& before, const std::string& run) const {
    return ::host(arguments, before, run, runner);
  }
};

struct OthersFile {
  const char* what;
  uid_t owner;  // of the file, in a folder of the user's
  mode_t mode;
  const char* refusal;  // null when the conversion replaces it
  bool through_roots_link = false;  // the output is root's link to the file
};

// Run as another user (nobody, through setpriv) in a folder of that user's:
// root's file that the user may not write is refused as read-only, one the
// user may write but could not give back to root is refused too; the
// user's own file in root's group, which the user is not in, is converted
// where that group has no rights in it, and refused with the way to mend it
// where the group has. A refused file stays as it was. Root's link at the
// output's name is followed, as the user's own is.
TEST(Host, AnotherUsersFileIsRefusedAndStaysTheirs) {
  const std::vector<OthersFile> files = {
      {"read-only to the user", 0, 0644, "is read-only"},
      {"writable by the user", 0, 0666,
       "belongs to another user or group, which a file made in its place could not keep"},
      {"own, in a group without rights", 65534, 0600, nullptr},
      {"own, in a group that may read it", 65534, 0640,
       "is in a group you are not in and that has rights in it, which a file made in its place could not keep: "
       "give it one of your groups with chgrp first"},
      {"own, reached through root's link", 65534, 0600, nullptr, true},
  };
  const OtherUsersHost other;
  if (!other.lacking.empty()) GTEST_SKIP() << other.lacking;
  const std::string folder = other.shared.path() + "/nobody";
  for (const std::string& given : {folder, folder + "/home"}) {
    ASSERT_EQ(mkdir(given.c_str(), 0700), 0);
    ASSERT_EQ(chown(given.c_str(), 65534, 65534), 0);
  }
  const std::string as_nobody = "GAML2KOV_HOME='" + folder + "/home' " + kAsUser65534;
  for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE}) {
    const HostRun registered = other.host({"register", other.shared.copy(module)}, as_nobody);
    ASSERT_EQ(registered.status, 0) << registered.err;
  }
  for (const OthersFile& file : files) {
    SCOPED_TRACE(file.what);
    const std::string target = folder + "/" + file.what + ".spa";
    std::ofstream(target) << "old";
    chmod(target.c_str(), file.mode);
    ASSERT_EQ(chown(target.c_str(), file.owner, 0), 0);
    const std::string named = file.through_roots_link ? folder + "/roots-link.spa" : target;
    if (file.through_roots_link) {
      std::filesystem::create_symlink(target, named);
      ASSERT_EQ(lchown(named.c_str(), 0, 0), 0);
    }
    const HostRun run = other.host({"convert", other.gaml, named}, as_nobody);
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, file.owner);
    EXPECT_EQ(after.st_mode & 07777, file.mode);
    if (file.refusal == nullptr) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(after.st_gid, 65534u);  // the user's group
      EXPECT_EQ(other.host({"validate", target, "KOV_TLVO"}, as_nobody).status, 0);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "gaml2kov: the output " + target + " " + file.refusal + "\n");
      EXPECT_EQ(testsupport::read_file(target), "old");
      EXPECT_EQ(after.st_gid, 0u);
    }
  }
}

// How a case's output is written: by `convert` of one input, by kovinfo's
// picture, or by a batch of one input into the folder of the link.
enum class Writer { kConvert, kPlot, kBatch };

struct PlantedOutput {
  const char* what;
  mode_t folder_mode;
  uid_t folder_owner;
  uid_t link_owner;   // of the link in the folder, to the user's private file
  bool through_own_link;  // the output is the user's own link to that link
  const char* name;   // of the link in the folder, whose ending is the output's kind
  Writer writer;
  enum Rule { kFollowed, kSticky, kAtTheName } rule;  // what becomes of the link
};

// Anyone may make a link in a sticky folder that others may write (/tmp):
// another user's link there to the user's file is refused, be it the output
// or a link the output leads to, in a line naming that link, its folder and
// its owner. At the output's name, another user's link is refused in any
// folder (a team's 2770 folder, one everyone may write, one of that user's
// own, sticky or not), for every output the programs write, in a line
// naming the link and its owner, and nothing is written. Each time the
// user's file keeps its bytes; the user's own link has the file it leads
// to converted into.
TEST(Host, AnotherUsersLinkIsNotFollowedAtTheOutputsNameNorInAStickyFolderOthersMayWrite) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const uid_t me = geteuid(), other = testsupport::kOtherUser;
  const passwd* other_account = getpwuid(other);
  const std::string other_name = other_account != nullptr ? other_account->pw_name : "uid " + std::to_string(other);
  using Rule = PlantedOutput::Rule;
  const std::vector<PlantedOutput> outputs = {
      {"another user's link in a sticky folder others may write", 01777, me, other, false, "result.spa",
       Writer::kConvert, Rule::kSticky},
      {"the same, reached through the user's own link", 01777, me, other, true, "result.spa", Writer::kConvert,
       Rule::kSticky},
      {"the user's own link there", 01777, other, me, false, "result.spa", Writer::kConvert, Rule::kFollowed},
      {"the folder owner's link there", 01777, other, other, false, "result.GAML", Writer::kConvert,
       Rule::kAtTheName},
      {"another user's link in a folder others may write that is not sticky", 0777, me, other, false, "result.jdx",
       Writer::kConvert, Rule::kAtTheName},
      {"the same, reached through the user's own link", 0777, me, other, true, "result.spa", Writer::kConvert,
       Rule::kAtTheName},
      {"another user's link in a team's 2770 folder", 02770, me, other, false, "result.csv", Writer::kConvert,
       Rule::kAtTheName},
      {"the owner's link in a folder of that user's own", 0755, other, other, false, "result.spc", Writer::kConvert,
       Rule::kAtTheName},
      {"another user's link at kovinfo's picture", 02770, me, other, false, "result.svg", Writer::kPlot,
       Rule::kAtTheName},
      {"another user's link at a batch's output", 0777, me, other, false, "single_trace.spa", Writer::kBatch,
       Rule::kAtTheName},
  };
  const std::string home = testsupport::home();
  const std::string pairs = testsupport::write_file("pairs.csv", "Wavenumber (cm-1),Absorbance\n1000,0.5\n1001,0.7\n");
  int number = 0;
  for (const PlantedOutput& output : outputs) {
    SCOPED_TRACE(output.what);
    const std::string folder = home + "/planted" + std::to_string(++number);
    const std::string thesis = testsupport::write_file("private" + std::to_string(number) + "/thesis.spa", "thesis");
    chmod(thesis.c_str(), 0600);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), output.folder_mode), 0);
    ASSERT_EQ(chown(folder.c_str(), output.folder_owner, static_cast<gid_t>(-1)), 0);
    const std::string planted = folder + "/" + output.name;
    std::filesystem::create_symlink(thesis, planted);
    ASSERT_EQ(lchown(planted.c_str(), output.link_owner, static_cast<gid_t>(-1)), 0);
    const std::string target =
        output.through_own_link ? output_folder() + "/" + std::to_string(number) + output.name : planted;
    if (output.through_own_link) std::filesystem::create_symlink(planted, target);
    const HostRun run =
        output.writer == Writer::kPlot    ? host({"--plot", pairs, target}, "", KOVINFO)
        : output.writer == Writer::kBatch ? host({"convert", example("single_trace.gaml"), folder})
                                          : host({"convert", example("single_trace.gaml"), target});
    if (output.rule == Rule::kFollowed) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(host({"validate", thesis, "KOV_TLVO"}).status, 0);
    } else {
      const std::string link =
          "a link of " + other_name +
          (output.rule == Rule::kSticky ? " in " + folder + ", a sticky folder others may write"
                                        : std::string(", neither yours nor root's"));
      const std::string why = output.rule == Rule::kSticky
                                  ? ""
                                  : ": whoever makes a link at an output's name chooses the file it replaces";
      const std::string said_of_link = output.through_own_link
                                           ? "leads to " + planted + ", " + link + ", which is not followed"
                                           : "is " + link + ", and is not followed";
      // A batch names the input whose output it refuses.
      const std::string program = output.writer == Writer::kPlot    ? "kovinfo: "
                                  : output.writer == Writer::kBatch ? "gaml2kov: cannot convert " +
                                                                          example("single_trace.gaml") + ": "
                                                                    : "gaml2kov: ";
      const std::string line = program + "the output " + target + " " + said_of_link + why + "\n";
      EXPECT_EQ(run.status, 1);
      // kovinfo notes what it read of the input before it refuses the output.
      const std::string said =
          output.writer == Writer::kPlot ? run.err.substr(run.err.find("\nkovinfo: ") + 1) : run.err;
      EXPECT_EQ(said, output.writer == Writer::kBatch ? line + "gaml2kov: 0 converted, 1 failed\n" : line);
      EXPECT_EQ(testsupport::read_file(thesis), "thesis");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  }
}

// The input's links are followed as the output's are: another user's link
// in a sticky folder others may write, which could have a private file of
// the user's read into an output others may read, is refused in a line
// naming it and its owner, and nothing is made.
TEST(Host, AnInputLinkAnotherUserPlantedInAStickyFolderIsNotFollowed) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  const passwd* other_account = getpwuid(testsupport::kOtherUser);
  const std::string other_name =
      other_account != nullptr ? other_account->pw_name : "uid " + std::to_string(testsupport::kOtherUser);
  const std::string folder = testsupport::home() + "/sticky-input";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  const std::string planted = folder + "/document.gaml";
  std::filesystem::create_symlink(example("single_trace.gaml"), planted);
  ASSERT_EQ(lchown(planted.c_str(), testsupport::kOtherUser, static_cast<gid_t>(-1)), 0);
  const std::string target = output_folder() + "/from-planted.spa";
  const HostRun run = host({"convert", planted, target});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "gaml2kov: the input " + planted + " is a link of " + other_name + " in " + folder +
                         ", a sticky folder others may write, and is not followed\n");
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A link on the way, not at the end, is judged as one at the end is: the
// other user's link in a sticky folder others may write, to a private
// folder of the user's, is refused on the way to the output, whose file
// keeps its bytes, and to the input, whose file is not read into an output
// others could read; each line names the link and its owner.
TEST(Host, ALinkOnTheWayThatAnotherUserPlantedIsNotFollowed) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const passwd* other_account = getpwuid(testsupport::kOtherUser);
  const std::string other_name =
      other_account != nullptr ? other_account->pw_name : "uid " + std::to_string(testsupport::kOtherUser);
  const std::string thesis = testsupport::write_file("private/thesis.spa", "thesis");
  const std::string secret = testsupport::home() + "/private/secret.gaml";
  std::filesystem::copy_file(example("single_trace.gaml"), secret);
  ASSERT_EQ(chmod((testsupport::home() + "/private").c_str(), 0700), 0);
  const std::string sticky = testsupport::home() + "/sticky-way";
  ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string planted = sticky + "/dir";
  std::filesystem::create_directory_symlink(testsupport::home() + "/private", planted);
  ASSERT_EQ(lchown(planted.c_str(), testsupport::kOtherUser, static_cast<gid_t>(-1)), 0);
  const std::string link = "leads to " + planted + ", a link of " + other_name + " in " + sticky +
                           ", a sticky folder others may write, which is not followed\n";
  const struct {
    const char* what;
    std::string in, out;
    std::string line;
  } runs[] = {
      {"the output", example("single_trace.gaml"), planted + "/thesis.spa",
       "gaml2kov: the output " + planted + "/thesis.spa " + link},
      {"the input", planted + "/secret.gaml", sticky + "/leak.spa", "gaml2kov: the input " + planted + "/secret.gaml " + link},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    const HostRun refused = host({"convert", run.in, run.out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, run.line);
  }
  // kovinfo's picture of a file is an output others may read as well.
  const HostRun drawn = host({"--plot", planted + "/thesis.spa", sticky + "/leak.svg"}, "", KOVINFO);
  EXPECT_EQ(drawn.status, 1);
  EXPECT_EQ(drawn.err, "kovinfo: the input " + planted + "/thesis.spa " + link);
  EXPECT_EQ(testsupport::read_file(thesis), "thesis");
  EXPECT_FALSE(std::filesystem::exists(sticky + "/leak.spa"));
  EXPECT_FALSE(std::filesystem::exists(sticky + "/leak.svg"));
}

// The input judged is the input read, through one walk of its path: a file
// another user exchanges for a link to a file of the user's once it is held
// is never what is read, and that link, held anew, is refused.
TEST(Host, TheInputJudgedIsTheInputRead) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kGiveFilesAway}); !lacking.empty())
    GTEST_SKIP() << lacking;
  const std::string secret = testsupport::write_file("judged/private/secret.gaml", "private");
  const std::string sticky = testsupport::make_folder("judged/sticky");
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string document = testsupport::write_file("judged/sticky/in.gaml", "<GAML/>");
  const std::string swap = sticky + "/swap";
  std::filesystem::create_symlink(secret, swap);
  for (const std::string& planted : {document, swap})
    ASSERT_EQ(lchown(planted.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
  opening::HandedPath input = opening::handed_path(document, "input path", true);
  ASSERT_EQ(opening::hold_input(&input), nullptr);
  ASSERT_EQ(renameat2(AT_FDCWD, document.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
  EXPECT_EQ(testsupport::read_file(input.full), "<GAML/>");
  opening::HandedPath again = opening::handed_path(document, "input path", true);
  platform::call_report().start_call();
  EXPECT_NE(opening::hold_input(&again), nullptr);
  EXPECT_EQ(platform::call_report().unfollowed_link, document);
  EXPECT_EQ(again.full, document);
}

// A current folder whose name is longer than the longest path is worked
// from through its descriptor: a conversion there reads and writes by
// relative paths, and its output is then tested there; a registration,
// which the store keeps by the module's path, says that the folder's name
// is too long.
TEST(Host, ACurrentFolderWithANameLongerThanAPathIsWorkedFrom) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string there = testsupport::long_named_folder("long-names", "in.gaml",
                                                          testsupport::read_file(example("single_trace.gaml")));
  const HostRun converted = host({"convert", "in.gaml", "out.spa"}, there);
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.err, "");
  const HostRun tested = host({"validate", "out.spa", "KOV_TLVO"}, there);
  EXPECT_EQ(tested.status, 0) << tested.err;
  const HostRun registered = host({"register", "module.so"}, there);
  EXPECT_EQ(registered.status, 1);
  EXPECT_EQ(registered.err,
            "gaml2kov: the current folder's name is longer than a path may be, so module.so has no path the store "
            "could name it by: run the command from a folder whose path is shorter\n");
}

// The input is held open as it was checked, and the library is handed a
// name of what is held: a pipe renamed over the input's name after the
// check is never what is read, and opening what the library is handed
// waits for nothing.
TEST(Host, TheInputIsReadAsItWasChecked) {
  const std::string document = testsupport::write_file("held/in.gaml", "<GAML/>");
  opening::HandedPath input = opening::handed_path(document, "input path", true);
  ASSERT_EQ(opening::hold_input(&input), nullptr);
  const std::string pipe = testsupport::home() + "/held/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(rename(pipe.c_str(), document.c_str()), 0);
  EXPECT_EQ(input.shown(input.full), document);
  EXPECT_EQ(opening::problem(input.full), nullptr);
  EXPECT_EQ(testsupport::read_file(input.full), "<GAML/>");
  opening::HandedPath again = opening::handed_path(document, "input path", true);
  EXPECT_STREQ(opening::hold_input(&again), "it is not a regular file");
}

// An append-only file takes no file in its place, and nothing can be
// removed from an append-only folder or renamed over what is in it: the
// conversion is refused before anything is read, in words that say why,
// the file stays, and nothing is made beside it.
TEST(Host, AnAppendOnlyOutputIsRefusedInWords) {
  const std::string target = testsupport::write_file("append-only/out.spa", "old");
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles}); !lacking.empty())
    GTEST_SKIP() << lacking;
  const struct {
    std::string flagged;
    const char* refusal;
  } cases[] = {
      {target, " is append-only\n"},
      {testsupport::home() + "/append-only",
       " is in an append-only folder, from which nothing can be removed or renamed over, so it cannot be saved "
       "there\n"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.flagged);
    ASSERT_TRUE(testsupport::set_append_only(each.flagged, true));
    const HostRun run = host({"convert", example("single_trace.gaml"), target});
    testsupport::set_append_only(each.flagged, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gaml2kov: the output " + target + each.refusal);
    EXPECT_EQ(testsupport::read_file(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testsupport::home() + "/append-only"),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// A target whose path is as long as a path may be converts, although the save is
// made one folder deeper beside it.
TEST(Host, ATargetAtTheLongestPathConverts) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string folder = output_folder() + "/" + std::string(120, 'f');
  std::filesystem::create_directories(folder);
  const std::string target = folder + "/" + std::string(kLongestPath - folder.size() - 1 - 4, 'n') + ".spa";
  ASSERT_EQ(target.size(), kLongestPath);
  const HostRun run = host({"convert", example("single_trace.gaml"), target});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(host({"validate", target, "KOV_TLVO"}).status, 0);
}

// Each text of the elements named `element`, rewritten by `rewrite`.
std::string with_texts(const std::string& document, const std::string& element,
                       const std::function<std::string(const std::string&)>& rewrite) {
  std::string out;
  size_t at = 0;
  for (size_t open = document.find("<" + element + " "); open != std::string::npos;
       open = document.find("<" + element + " ", at)) {
    const size_t start = document.find('>', open) + 1;
    const size_t end = document.find("</" + element + ">", start);
    out += document.substr(at, start - at) + rewrite(document.substr(start, end - start));
    at = end;
  }
  return out + document.substr(at);
}

// The text with `mark` put in after every `every` characters.
std::string marked(const std::string& text, size_t every, const std::string& mark) {
  std::string out;
  for (size_t at = 0; at < text.size(); at += every) out += (at == 0 ? "" : mark) + text.substr(at, every);
  return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string utf16_with_mark(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

struct Writing {
  const char* what;
  std::string document;
  bool validated = false;  // a form the file test reads beyond the start of the plain one
};

// One document written in the many ways XML allows, by this system and by
// others: each is a GAML document to the host and converts to the file its
// plain form makes; `validate` agrees.
TEST(Host, EveryWritingOfADocumentConvertsToTheFileOfItsPlainForm) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string plain = testsupport::read_file(example("single_trace.gaml"));
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  ASSERT_EQ(plain.compare(0, declaration.size(), declaration), 0);
  const std::string body = plain.substr(declaration.size());
  auto values = [&](const std::function<std::string(const std::string&)>& rewrite) {
    return with_texts(plain, "values", rewrite);
  };
  auto parameters = [&](const std::string& mark) {
    return with_texts(with_texts(plain, "parameter", [&](const std::string& text) { return marked(text, 1, mark); }),
                      "collectdate", [&](const std::string& text) { return marked(text, 10, mark); });
  };
  const std::vector<Writing> writings = {
      {"wrapped_lf", values([](const std::string& text) { return "\n" + marked(text, 76, "\n") + "\n"; })},
      {"wrapped_crlf", values([](const std::string& text) { return marked(text, 76, "\r\n") + "\r\n"; })},
      {"spaces_and_tabs", values([](const std::string& text) { return " " + marked(text, 50, " \t ") + "\t"; })},
      {"cdata", values([](const std::string& text) { return "<![CDATA[" + text + "]]>"; })},
      {"split_cdata",
       values([](const std::string& text) { return "<![CDATA[" + marked(text, 9, "]]><![CDATA[") + "]]>"; })},
      {"references", replaced(values([](const std::string& text) { return "&#" + std::to_string(text[0]) + ";" +
                                                                          text.substr(1); }),
                              ">2.0<", ">&#x32;.0<")},
      {"comment_in_values", values([](const std::string& text) { return marked(text, 100, "<!-- note -->"); })},
      {"instruction_in_values", values([](const std::string& text) { return marked(text, 33, "<?note x?>"); })},
      {"comment_in_parameters", parameters("<!--x-->")},
      {"instruction_in_parameters", parameters("<?x?>")},
      {"crlf", replaced(plain, "\n", "\r\n")},
      {"byte_order_mark", "\xEF\xBB\xBF" + plain},
      {"other_declaration", "<?xml version='1.0' standalone='yes'?>\r\n" + body},
      {"no_declaration", body},
      {"comments_before_the_root", declaration + "<!-- exported -->\n<?style x?>\n\n" + body},
      {"utf16", utf16_with_mark(replaced(plain, "UTF-8", "UTF-16"))},
      // As ElementTree saves a document whose root has a default namespace.
      {"prefixed", "<?xml version='1.0' encoding='utf-8'?>\n" + testsupport::with_prefix(body), true},
      {"prefixed_utf16", utf16_with_mark(testsupport::with_prefix(replaced(plain, "UTF-8", "UTF-16"))), true},
      {"document_type", declaration + "<!DOCTYPE GAML>\n" + body, true},
      {"document_type_with_a_subset",
       declaration + "<!DOCTYPE GAML SYSTEM \"gaml.dtd\" [\n  <!ENTITY lab \"Bench 2\">\n  <!-- ]> -->\n]>\n" + body,
       true},
      {"prefixed_after_a_document_type",
       testsupport::with_prefix(declaration + "<!DOCTYPE ns0:GAML PUBLIC \"-//GAML//EN\" \"gaml.dtd\">\n" + body), true},
  };
  const std::string reference = output_folder() + "/plain.spa";
  ASSERT_EQ(host({"convert", example("single_trace.gaml"), reference}).status, 0);
  const std::string expected = testsupport::read_file(reference);
  for (const Writing& writing : writings) {
    SCOPED_TRACE(writing.what);
    ASSERT_NE(writing.document, plain);
    const std::string source = testsupport::write_file(std::string("writings/") + writing.what + ".gaml",
                                                       writing.document);
    const std::string target = output_folder() + "/" + writing.what + ".spa";
    const HostRun run = host({"convert", source, target});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(testsupport::read_file(target) == expected);
    if (writing.validated) {
      EXPECT_EQ(host({"validate", source, "GAML"}).out, source + " is a GAML file\n");
    }
  }
}

struct NotGaml {
  const char* what;
  std::string content;
  std::string reason;
};

// A file that opens but is not a GAML document: `convert` and `validate`
// say what the file test looked for and did not find, and nothing is
// written.
TEST(Host, AFileThatIsNotGamlIsRefusedWithWhatTheTestLookedFor) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string body = "\n  <experiment/>\n</GAML>\n";
  const std::vector<NotGaml> files = {
      {"empty", "", "the file is empty"},
      {"short", "<GAML version=\"1.20\"/>", "it holds only 22 bytes, and a GAML document holds at least 54"},
      {"not_xml", "<!Polystyrene film, 32 scans, exported as a note of the spectrum>\n", "it is not XML"},
      {"no_root", declaration + "<!-- exported by a program that wrote nothing more -->\n",
       "it ends before its root element"},
      {"other_root", declaration + "<AnIML version=\"0.90\">" + body, "its root element is AnIML, not GAML"},
      {"no_version", declaration + "<GAML name=\"x\">" + body, "its root element GAML has no version attribute"},
      {"malformed_root", declaration + "<GAML name=x version=\"1.20\">" + body,
       "the start tag of its root element GAML is not well-formed XML"},
      {"undeclared_prefix", declaration + testsupport::with_prefix("<GAML version=\"1.20\">" + body, "ns0", ""),
       "its root element ns0:GAML uses the prefix ns0, which it does not declare with an xmlns:ns0 attribute"},
  };
  const std::string target = output_folder() + "/x.spa";
  for (const NotGaml& file : files) {
    SCOPED_TRACE(file.what);
    const std::string source = testsupport::write_file(std::string("not-gaml/") + file.what + ".gaml", file.content);
    const HostRun converted = host({"convert", source, target});
    EXPECT_EQ(converted.status, 1);
    EXPECT_EQ(converted.err, "gaml2kov: " + source + " is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: " + file.reason + "\n");
    const HostRun validated = host({"validate", source, "GAML"});
    EXPECT_EQ(validated.status, 1);
    EXPECT_EQ(validated.err, "gaml2kov: " + source + " is not a GAML file: " + file.reason + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(output_folder()));
}

// A conversion that cannot work: the one line the host prints says what is
// wrong, found before the server converts anything where the host can, and
// no file is left behind.
struct Refusal {
  const char* what;
  std::string in;
  std::string out;
  std::string line;
  std::string within = "";  // the current folder, when not the test's
};

TEST(Host, AConversionThatCannotWorkSaysWhy) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string home = testsupport::home();
  const std::string gaml = example("single_trace.gaml");
  const std::string out = home + "/refused";  // a folder of its own, empty
  std::filesystem::create_directories(out);
  testsupport::write_file("notes", "Polystyrene, 32 scans\n");
  testsupport::write_file("plain", "not a folder");
  mkfifo((home + "/pipe.gaml").c_str(), 0644);  // nothing writes to it: opening it would wait for ever
  std::filesystem::create_symlink("loop.gaml", home + "/loop.gaml");
  // A current folder long enough that a short relative name is too long in it.
  const std::string deep = home + "/" + std::string(250 - home.size(), 'd');
  std::filesystem::create_directories(deep);
  const std::string many = large_group(10000, 2);
  // A command the host suggests runs it as this machine can: through the emulator where there is one.
  const std::string runner_word = *GAML2KOV_HOST_RUNNER == '\0' ? "" : platform::shell_word(GAML2KOV_HOST_RUNNER) + " ";
  auto not_converted = [&](const std::string& in, const std::string& to, const std::string& why) {
    return "gaml2kov: cannot convert " + in + " to " + to + ": " + why + "\n";
  };
  const std::vector<Refusal> refusals = {
      {"missing input", home + "/none.gaml", out + "/x.spa",
       "gaml2kov: cannot open the input " + home + "/none.gaml: there is no such file\n"},
      {"input folder", out, out + "/x.spa", "gaml2kov: cannot open the input " + out + ": it is a folder\n"},
      {"a folder as the input, into a folder not made yet", out + "/", home + "/not-yet/",
       "gaml2kov: the output folder " + home + "/not-yet does not exist\n"},
      {"input pipe", home + "/pipe.gaml", out + "/x.spa",
       "gaml2kov: cannot open the input " + home + "/pipe.gaml: it is not a regular file\n"},
      {"not GAML, and text of no X-Y values", home + "/notes", out + "/x.spa",
       "gaml2kov: " + home + "/notes cannot be read as X-Y pairs: it holds no line of X-Y values\n"},
      {"missing output folder", gaml, home + "/no/such/x.spa",
       "gaml2kov: the output folder " + home + "/no/such does not exist\n"},
      {"output folder a file", gaml, home + "/plain/x.spa",
       "gaml2kov: the output folder " + home + "/plain is not a folder\n"},
      // No one, root included, makes files in /proc.
      {"output folder not writable", gaml, "/proc/x.spa",
       "gaml2kov: the output folder /proc does not take new files\n"},
      {"output folder missing before ..", gaml, home + "/nosuchdir/../x.spa",
       "gaml2kov: the output folder " + home + "/nosuchdir does not exist\n"},
      {"input a loop of links", home + "/loop.gaml", out + "/x.spa",
       "gaml2kov: cannot open the input " + home + "/loop.gaml: it is a loop of symbolic links\n"},
      {"relative input too long in the current folder", "single_trace.gaml", out + "/x.spa",
       "gaml2kov: the path " + deep + "/single_trace.gaml is too long: a path holds at most 259 bytes\n", deep},
      {"a group as GAML without the GAML writer", example("three_traces.gaml"), out + "/x.GAML",
       not_converted(example("three_traces.gaml"), out + "/x.GAML",
                     "the GAML writer is not registered: run " + runner_word + platform::shell_word(GAML2KOV_HOST) +
                         " register " +
                         platform::shell_word(std::filesystem::canonical(GAMLWRITER_MODULE)))},
      {"more traces than a group file takes", many, out + "/x.spg",
       not_converted(many, out + "/x.spg", "the document holds 10000 traces, and a group file takes at most 9999")},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const HostRun run =
        host({"convert", refusal.in, refusal.out}, refusal.within.empty() ? "" : "cd '" + refusal.within + "' &&");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, refusal.line);
    EXPECT_FALSE(std::filesystem::exists(refusal.out));
  }
  EXPECT_TRUE(std::filesystem::is_empty(out));
  EXPECT_FALSE(std::filesystem::exists(home + "/no"));
}

// Every regular file under the folder, by its path below it.
std::set<std::string> files_below(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), folder));
  }
  return files;
}

struct Naming {
  const char* what;
  const char* program;
  std::vector<std::string> arguments;  // run in the case's folder, or in `within` below it
  const char* made;                    // the file the run makes, below the folder; null when none
  std::string refusal;                 // the line on standard error when the run is refused
  const char* within = ".";
  const char* opened = "";  // the descriptors the shell opens for the run (`3<a/b`)
};

// A path a user names means what it means to the kernel and the shell, for
// the input and the output: ".." after a link goes up from where the link
// leads, a name that starts as a drive does is in the current folder, and
// a name holding '?' is not a pattern. An input whose file name holds a
// colon is read; a backslash in a name the user typed (the library's folder
// separator) or a colon in an output's file name (its end of a drive
// letter) would name another file, and is refused; a current folder whose
// name holds a backslash is used. Above a folder a descriptor the shell
// opened holds, which may be where another user's link led it, an input is
// read and no output is written. A folder named with the slash a shell
// completes it with, as the input, stands for its files. Nothing lands
// beside what was meant, and the store's drives stay as they were.
TEST(Host, PathsMeanWhatTheKernelMeans) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  testsupport::write_file("drive_c/data/held", "");  // a store whose drive C: holds a folder
  const std::string separator = "holds a backslash, which the library reads as a folder separator\n";
  const std::string colon = "holds a colon, which the library reads as the end of a drive letter\n";
  const std::vector<Naming> namings = {
      {"output after a link", GAML2KOV_HOST, {"convert", "a/in.gaml", "L/../out.spa"}, "a/out.spa", ""},
      {"input after a link", GAML2KOV_HOST, {"convert", "L/../in.gaml", "out.spa"}, "out.spa", ""},
      {"output in a folder named as a drive", GAML2KOV_HOST, {"convert", "a/in.gaml", "C:/x.spa"}, "C:/x.spa", ""},
      {"output named as on a drive", GAML2KOV_HOST, {"convert", "a/in.gaml", "C:x.spa"}, nullptr,
       "gaml2kov: the file name in C:x.spa " + colon},
      {"input named as on a drive", GAML2KOV_HOST, {"convert", "C:in.gaml", "out.spa"}, "out.spa", ""},
      {"kovinfo of a name as on a drive reads that file", KOVINFO, {"D:x.spa"}, nullptr,
       "kovinfo: D:x.spa is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or "
       "VELMARAN)\n"},
      {"output in a folder named as a pattern, beside a file it matches", GAML2KOV_HOST,
       {"convert", "a/in.gaml", "d?r/out.spa"}, "d?r/out.spa", ""},
      {"output with a backslash", GAML2KOV_HOST, {"convert", "a/in.gaml", "back\\slash.spa"}, nullptr,
       "gaml2kov: the path back\\slash.spa " + separator},
      {"validate with a backslash", GAML2KOV_HOST, {"validate", "back\\in.gaml", "GAML"}, nullptr,
       "gaml2kov: the path back\\in.gaml " + separator},
      {"in a folder whose name holds a backslash", GAML2KOV_HOST, {"convert", "../a/in.gaml", "out.spa"},
       "back\\slash/out.spa", "", "back\\slash"},
      {"output above a folder a descriptor holds", GAML2KOV_HOST,
       {"convert", "a/in.gaml", "/proc/self/fd/3/./../out.spa"}, nullptr,
       "gaml2kov: the output /proc/self/fd/3/./../out.spa is named through a folder a descriptor holds, opened by another "
       "program: whether a link of another user led it there cannot be told, so nothing is written in it\n",
       ".", "3<a/b"},
      {"input above a folder a descriptor holds", GAML2KOV_HOST, {"convert", "/dev/fd/3/../in.gaml", "out.spa"},
       "out.spa", "", ".", "3<a/b"},
      {"a folder as the input, named as a shell completes it", GAML2KOV_HOST, {"convert", "a/", "."}, "in.spa",
       "gaml2kov: note: a/b is a folder, and is left out: a folder given as an input stands for the files in it\n"
       "gaml2kov: 1 converted, 0 failed\n"},
  };
  const std::string document = testsupport::read_file(example("single_trace.gaml"));
  const std::set<std::string> store_drive = files_below(testsupport::home() + "/drive_c");
  int number = 0;
  for (const Naming& naming : namings) {
    SCOPED_TRACE(naming.what);
    const std::string folder = testsupport::home() + "/names/" + std::to_string(++number);
    for (const char* file : {"a/in.gaml", "C:in.gaml", "D:x.spa", "back/in.gaml", "d1r"})
      testsupport::write_file("names/" + std::to_string(number) + "/" + file, document);
    // back/slash is where a backslash taken for a separator leads.
    for (const char* made : {"a/b", "C:", "back/slash", "back\\slash", "d?r"})
      std::filesystem::create_directories(folder + "/" + made);
    std::filesystem::create_directory_symlink("a/b", folder + "/L");
    std::set<std::string> expected = files_below(folder);
    if (naming.made != nullptr) expected.insert(naming.made);
    const std::string opened = *naming.opened == '\0' ? "" : " exec " + std::string(naming.opened) + " &&";
    const HostRun run = host(naming.arguments, "cd '" + folder + "/" + naming.within + "' &&" + opened, naming.program);
    EXPECT_EQ(run.status, naming.made != nullptr ? 0 : 1) << run.err;
    EXPECT_EQ(run.err, replaced(naming.refusal, "{folder}", folder));
    EXPECT_EQ(files_below(folder), expected);
  }
  std::set<std::string> drives;
  for (const auto& entry : std::filesystem::directory_iterator(testsupport::home())) {
    if (entry.path().filename().string().compare(0, 6, "drive_") == 0) drives.insert(entry.path().filename());
  }
  EXPECT_EQ(drives, std::set<std::string>{"drive_c"});
  EXPECT_EQ(files_below(testsupport::home() + "/drive_c"), store_drive);
}

// Files whose names hold a colon, as a run number or a time stamp gives
// them, convert, validate and show as any other, and convert to the very
// bytes the same document does under a plain name.
TEST(Host, InputsNamedWithAColonConvertValidateAndShow) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string reference = output_folder() + "/plain.spa";
  ASSERT_EQ(host({"convert", example("single_trace.gaml"), reference}).status, 0);
  const std::string document = testsupport::read_file(example("single_trace.gaml"));
  int number = 0;
  for (const std::string name : {"run:1", "12:30", "a:b:c"}) {
    SCOPED_TRACE(name);
    const std::string input = testsupport::write_file("colons/" + name + ".gaml", document);
    const std::string output = output_folder() + "/" + std::to_string(++number) + ".spa";
    const HostRun converted = host({"convert", input, output});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(testsupport::read_file(output) == testsupport::read_file(reference));
    EXPECT_EQ(host({"validate", input, "GAML"}).out, input + " is a GAML file\n");
    const std::string native = testsupport::write_file("colons/" + name + ".spa", testsupport::read_file(reference));
    EXPECT_EQ(host({"validate", native, "KOV_TLVO"}).out, native + " is a KOV_TLVO file\n");
    const HostRun shown = host({native}, "", KOVINFO);
    EXPECT_EQ(shown.out.substr(0, shown.out.find('\n') + 1), native + ": single spectrum (file type 1), 1 member\n")
        << shown.err;
  }
}

TEST(Host, UnregisteringTakesTheConverterAway) {
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  const HostRun unregistered = host({"unregister", GAML2KOV_MODULE});
  EXPECT_EQ(unregistered.status, 0);
  EXPECT_NE(unregistered.out.find("unregistered"), std::string::npos);
  const HostRun run = host({"validate", example("single_trace.gaml"), "GAML"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the GAML converter is not registered"), std::string::npos);
}

// The built modules copied into a folder of the test's home.
std::string modules_in(const std::string& folder) {
  const std::string path = testsupport::home() + "/" + folder;
  std::filesystem::create_directories(path);
  for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE, GAMLWRITER_MODULE})
    std::filesystem::copy_file(module, path + "/" + std::filesystem::path(module).filename().string());
  return path;
}

// The module paths of the three built modules in the folder.
std::vector<std::string> module_paths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE, GAMLWRITER_MODULE})
    paths.push_back(folder + "/" + std::filesystem::path(module).filename().string());
  return paths;
}

// A path as the store's hive file writes a text: '"' as %22.
std::string as_stored(const std::string& path) {
  std::string stored;
  for (char c : path) stored += c == '"' ? std::string("%22") : std::string(1, c);
  return stored;
}

struct ModuleFolderCase {
  const char* what;
  const char* folder;       // made in the test's home, with the modules in it
  const char* link;         // null, or a link to the folder, by which the modules are registered
  const char* switched_to;  // null, or where the link leads once registered: the folder itself goes
};

// The server, the reader and the writer registered by paths a user may have
// (letters outside ASCII, spaces, quotes, a link) are named by that very
// path in the store, byte for byte and with links kept, and a conversion
// through all three loads them there, also once the link leads elsewhere.
TEST(Host, ModulesAreRegisteredAndLoadedByThePathTheUserGave) {
  const std::vector<ModuleFolderCase> cases = {
      {"letters outside ASCII, a space and quotes", "J\xC3\xBCrgen \xC3\x9Cn\xC3\xAF \xE2\x82\xAC 'q\"", nullptr,
       nullptr},
      {"a link switched afterwards", "v1", "current", "v2"},
  };
  const std::string document = example("three_traces.gaml");
  for (const ModuleFolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string store = testsupport::home() + "/store of " + c.folder;
    const std::string before = "GAML2KOV_HOME=" + quoted(store);
    const std::string folder = modules_in(c.folder);
    std::string registered = folder;
    if (c.link != nullptr) {
      registered = testsupport::home() + "/" + c.link;
      std::filesystem::create_directory_symlink(c.folder, registered);
    }
    const std::string hive = store + "/registry/HKEY_CLASSES_ROOT.txt";
    for (const std::string& module : module_paths(registered)) {
      const HostRun run = host({"register", module}, before);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, module + " registered\n");
      EXPECT_NE(testsupport::read_file(hive).find("@=sz:\"" + as_stored(module) + "\"\n"), std::string::npos)
          << testsupport::read_file(hive);
    }
    if (c.switched_to != nullptr) {
      modules_in(c.switched_to);
      std::filesystem::remove(registered);
      std::filesystem::create_directory_symlink(c.switched_to, registered);
      std::filesystem::remove_all(folder);
    }
    const std::string target = output_folder() + "/" + c.folder + ".GAML";
    const HostRun converted = host({"convert", document, target}, before);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(host({"validate", target, "GAML"}, before).status, 0);
  }
}

// A module that cannot be loaded, when it is registered or when a
// conversion needs it, is named with its path and the system's reason.
TEST(Host, AModuleThatDoesNotLoadIsNamedWithWhy) {
  const std::string folder = modules_in("modules");
  const std::vector<std::string> modules = module_paths(folder);
  const std::string missing = folder + "/no-such-module.so";
  const std::string not_a_module = testsupport::write_file("modules/not-a-module.so", "text, not a module\n");
  struct Case {
    const char* what;
    std::string module;  // that does not load
    std::vector<std::string> command;
    std::string failed;  // what the host's line starts with
    const char* reason;  // in the system's words
  };
  const std::string gaml = example("three_traces.gaml"), target = output_folder() + "/three.spg";
  const std::vector<Case> cases = {
      {"registering a missing module", missing, {"register", missing}, "cannot call DllRegisterServer",
       "No such file or directory"},
      {"registering a file that is no module", not_a_module, {"register", not_a_module},
       "cannot call DllRegisterServer", ""},
      {"converting once the reader is gone", modules[1], {"convert", gaml, target},
       "cannot convert " + gaml + " to " + target, "No such file or directory"},
      {"converting once the server is gone", modules[0], {"convert", gaml, target},
       "cannot create GAML2KOV.FileCnvt", "No such file or directory"},
  };
  for (const std::string& module : modules) ASSERT_EQ(host({"register", module}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.command[0] == "convert") std::filesystem::remove(c.module);
    const HostRun run = host(c.command, "LC_ALL=C");  // the loader's reason in English, whatever the locale
    EXPECT_EQ(run.status, 1);
    const std::string start = "gaml2kov: " + c.failed + ": cannot load " + c.module + " (";
    EXPECT_EQ(run.err.compare(0, start.size(), start), 0) << run.err;
    EXPECT_NE(run.err.find(std::string(c.reason) + "): 0x800401F8 (the server module cannot be loaded)\n"),
              std::string::npos)
        << run.err;
  }
}

// A module whose file is gone cannot be asked to unregister itself: the
// classes registered to its path, as register made it absolute (a link
// kept), are removed, and those of other modules stay. Where none names
// it, unregister fails as for any module that does not load.
TEST(Host, UnregisteringAModuleWhoseFileIsGoneRemovesTheRegistrationsThatNameIt) {
  const std::string home = testsupport::home();
  const std::string folder = modules_in("gone");
  std::filesystem::create_directory_symlink("gone", home + "/linked");
  const std::string in_home = "cd " + quoted(home) + " &&";
  const struct {
    const char* what;
    const char* named;    // as the user names it, in the home
    const char* removed;  // in the folder of modules
  } cases[] = {
      {"a module's file removed", "gone/libgaml2kov.so", "libgaml2kov.so"},
      {"the file a module's link leads to removed", "linked/gamlreader.so", "gamlreader.so"},
  };
  const std::string writer = folder + "/gamlwriter.so";
  ASSERT_EQ(host({"register", writer}).status, 0);
  // Whether a class of the store is served by the module at the path.
  auto serves = [hive = home + "/registry/HKEY_CLASSES_ROOT.txt"](const std::string& path) {
    return testsupport::read_file(hive).find("\\InprocServer32]\n@=sz:\"" + path + "\"\n") != std::string::npos;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(host({"register", c.named}, in_home).status, 0);
    const std::string registered = home + "/" + c.named;
    ASSERT_TRUE(serves(registered));
    std::filesystem::remove(folder + "/" + c.removed);
    const HostRun unregistered = host({"unregister", c.named}, in_home);
    EXPECT_EQ(unregistered.status, 0) << unregistered.err;
    EXPECT_EQ(unregistered.out,
              std::string(c.named) + " unregistered: the file is gone, so the registrations that name it were removed\n");
    EXPECT_EQ(unregistered.err, "");
    EXPECT_FALSE(serves(registered));
    EXPECT_TRUE(serves(writer));
    const HostRun again = host({"unregister", c.named}, in_home);
    EXPECT_EQ(again.status, 1);
    const std::string start = "gaml2kov: cannot call DllUnregisterServer: cannot load " + registered + " (";
    EXPECT_EQ(again.err.compare(0, start.size(), start), 0) << again.err;
  }
  const HostRun run = host({"validate", example("single_trace.gaml"), "GAML"});
  EXPECT_NE(run.err.find("the GAML converter is not registered"), std::string::npos) << run.err;
}

// `make demo` from the source folder, the build and its configuration left
// as they are, with the demo's home named and the shell's umask set.
HostRun make_demo(const std::string& home, const char* umask) {
  const std::string source = std::filesystem::path(GAML2KOV_EXAMPLES).parent_path();
  return shell(std::string("umask ") + umask + "; env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C " +
               quoted(source) + " -o build -o build-demo demo BUILD_DIR=" + quoted(GAML2KOV_BUILD) +
               " DEMO_HOME=" + quoted(home));
}

// Every folder and file below the folder, with its permission bits.
std::set<std::pair<std::string, unsigned>> modes_below(const std::string& folder) {
  std::set<std::pair<std::string, unsigned>> modes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    modes.emplace(entry.path().lexically_relative(folder), status.st_mode & 07777);
  }
  return modes;
}

// The demo in a folder whose name holds a space, beside a folder named as
// the name's first word: it converts in a home of its own, private to the
// user whatever the umask, and leaves the neighbour as it was. It replaces
// a home it made before, and refuses in one line any other folder.
TEST(Host, TheDemoWorksInAFolderWithASpaceAndRemovesOnlyAHomeItMade) {
  const std::string parent = testsupport::home() + "/demo";
  const std::string kept = testsupport::write_file("demo/My/kept.txt", "a file of the user's\n");
  const std::string home = parent + "/My Spectra/demo-home";
  std::filesystem::create_directories(parent + "/My Spectra");
  for (const char* umask : {"002", "077", "002"}) {
    SCOPED_TRACE(std::string("umask ") + umask);
    const HostRun run = make_demo(home, umask);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("saved the group of three_traces.gaml as GAML"), std::string::npos) << run.out;
    const std::string jcamp = home + "/converted/three_traces-2.jdx";
    EXPECT_NE(run.out.find("as JCAMP-DX in " + jcamp + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(testsupport::read_file(jcamp).rfind("##TITLE=", 0), 0u);
    EXPECT_EQ(testsupport::read_file(kept), "a file of the user's\n");
    struct stat status {};
    ASSERT_EQ(stat(home.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    for (const auto& [name, mode] : modes_below(home))
      EXPECT_EQ(mode, std::filesystem::is_directory(home + "/" + name) ? 0700u : 0600u) << name;
  }
  const std::string theirs = testsupport::write_file("demo/theirs/notes.txt", "notes\n");
  std::filesystem::create_directory(parent + "/empty");
  std::filesystem::create_directory_symlink(home, parent + "/link to the demo home");
  for (const std::string& refused :
       {parent + "/My", parent + "/theirs", parent + "/empty", parent + "/link to the demo home"}) {
    SCOPED_TRACE(refused);
    const auto before = modes_below(parent);
    const HostRun run = make_demo(refused, "022");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("run-demo: " + refused +
                           " is there and was not made by the demo: name a folder that does not exist yet\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(modes_below(parent), before);
  }
  EXPECT_EQ(testsupport::read_file(kept), "a file of the user's\n");
  EXPECT_EQ(testsupport::read_file(theirs), "notes\n");
}

// WIN.INI is kept under the name the platform gives it.
TEST(Host, ANewHomeGetsTheInternationalSettingsOfATypicalMachine) {
  std::filesystem::remove_all(testsupport::home() + "/windows");
  EXPECT_EQ(host({"validate", example("single_trace.gaml"), "GAML"}).status, 1);
  const std::string win_ini = testsupport::read_file(testsupport::home() + "/windows/win.ini");
  for (const char* line : {"[intl]", "sDecimal=.", "sList=,", "sThousand=,"})
    EXPECT_NE(win_ini.find(line), std::string::npos) << line << " in\n" << win_ini;
}

TEST(Host, AHomeWithInternationalSettingsKeepsThem) {
  testsupport::write_file("windows/win.ini", "[intl]\r\nsList=;\r\n");
  EXPECT_EQ(host({"validate", example("single_trace.gaml"), "GAML"}).status, 1);
  EXPECT_EQ(testsupport::read_file(testsupport::home() + "/windows/win.ini"), "[intl]\r\nsList=;\r\n");
}

// Three registrations run side by side, one per module, as a user's script
// might: every one stays in the store, in every trial.
TEST(Host, RegistrationsSideBySideAreAllKept) {
  const std::vector<std::string> modules = {GAML2KOV_MODULE, GAMLREADER_MODULE, GAMLWRITER_MODULE};
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::string store = testsupport::home() + "/side-by-side-" + std::to_string(trial);
    std::string command = "GAML2KOV_HOME=" + quoted(store) + "; export GAML2KOV_HOME; ";
    for (const std::string& module : modules)
      command += command_line(GAML2KOV_HOST, {"register", module}) + " >/dev/null & ";
    EXPECT_EQ(std::system((command + "wait").c_str()), 0);
    const std::string hive = testsupport::read_file(store + "/registry/HKEY_CLASSES_ROOT.txt");
    for (const std::string& module : modules) EXPECT_NE(hive.find("\"" + module + "\""), std::string::npos) << module;
  }
}

std::string store_refusal(const std::string& program, const std::string& store, const std::string& why) {
  return program + ": the store " + store + " is not safe to use, " + why +
         ": set GAML2KOV_HOME to a folder of your own\n";
}

// The host's line for a store it cannot use, with the remedy it gives.
std::string unusable_store(const std::string& program, const std::string& store, const std::string& why) {
  return program + ": the store " + store + " " + why + "; set GAML2KOV_HOME to a folder of your own\n";
}

// A store that another user could change is refused before anything in it
// is read or loaded: a store planted by one user names the modules another
// one (root above all) would run. A home that is not there is named.
TEST(Host, AStoreAnotherUserCouldChangeIsRefusedBeforeAnythingInItIsUsed) {
  const OtherUsersHost other;
  if (!other.lacking.empty()) GTEST_SKIP() << other.lacking;
  const passwd* nobody = getpwuid(65534);
  if (nobody == nullptr || std::filesystem::exists(nobody->pw_dir))
    GTEST_SKIP() << "needs a user 65534 whose home folder does not exist, as nobody's /nonexistent";
  const std::string planted = other.shared.path() + "/planted", mine = other.shared.path() + "/mine";
  for (const std::string& store : {planted, mine}) {
    for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE})
      ASSERT_EQ(host({"register", module}, "GAML2KOV_HOME='" + store + "'").status, 0) << store;
  }
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + planted + "'").c_str()), 0);
  const std::string gaml = example("single_trace.gaml");
  const std::string target = output_folder() + "/single.spa";
  const struct {
    const char* what;
    std::string before;  // who runs the program, with which store
    std::string program;
    std::vector<std::string> arguments;
    std::string line;
  } refusals[] = {
      {"root converting with a store of user 65534", "GAML2KOV_HOME='" + planted + "'", other.program,
       {"convert", gaml, target}, store_refusal("gaml2kov", planted, planted + " belongs to another user")},
      {"kovinfo of root with a store of user 65534", "GAML2KOV_HOME='" + planted + "'", other.kovinfo, {gaml},
       store_refusal("kovinfo", planted, planted + " belongs to another user")},
      {"user 65534 converting with a store of root", "GAML2KOV_HOME='" + mine + "' " + kAsUser65534, other.program,
       {"convert", gaml, target}, store_refusal("gaml2kov", mine, mine + " belongs to another user")},
      {"user 65534 without HOME, whose home folder is not there",
       std::string("env -u HOME -u GAML2KOV_HOME ") + kAsUser65534, other.program, {"convert", gaml, target},
       unusable_store("gaml2kov", std::string(nobody->pw_dir) + "/.gaml2kov",
                      "cannot be made, " + std::string(nobody->pw_dir) + ": No such file or directory")},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const HostRun run = other.host(refusal.arguments, refusal.before, refusal.program);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, refusal.line);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

struct StoreSituation {
  const char* what;
  std::string before;  // the shell words that give the programs their store
  std::string why;     // what the programs say of it
};

// A store that cannot be made or used is named, with the system's reason
// and a remedy, by every command of either program, before it does anything.
TEST(Host, AStoreThatCannotBeMadeOrUsedIsNamedByEveryCommand) {
  const std::string file = testsupport::write_file("not-a-store", "x");
  const std::string gone = testsupport::home() + "/gone";
  const std::string link = testsupport::home() + "/store-link";
  std::filesystem::create_directory_symlink("not-made-yet", link);
  const std::vector<StoreSituation> situations = {
      {"GAML2KOV_HOME names a link to a folder not made yet", "GAML2KOV_HOME='" + link + "'",
       "cannot be made, " + link + ": it is a link to not-made-yet, which does not exist (make that folder)"},
      {"GAML2KOV_HOME names a file", "GAML2KOV_HOME='" + file + "'",
       "cannot be used, " + file + ": Not a directory"},
      {"HOME names a folder that does not exist", "env -u GAML2KOV_HOME HOME='" + gone + "'",
       "cannot be made, " + gone + ": No such file or directory"},
  };
  const std::string gaml = example("single_trace.gaml");
  const std::string target = output_folder() + "/single.spa";
  const struct {
    const char* program;
    const char* name;
    std::vector<std::string> arguments;
  } commands[] = {
      {GAML2KOV_HOST, "gaml2kov", {"convert", gaml, target}},
      {GAML2KOV_HOST, "gaml2kov", {"validate", gaml, "GAML"}},
      {GAML2KOV_HOST, "gaml2kov", {"register", GAML2KOV_MODULE}},
      {GAML2KOV_HOST, "gaml2kov", {"unregister", GAML2KOV_MODULE}},
      {KOVINFO, "kovinfo", {gaml}},
  };
  for (const StoreSituation& situation : situations) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(situation.what) + ": " + command.name + " " + command.arguments[0]);
      const HostRun run = host(command.arguments, situation.before, command.program);
      EXPECT_EQ(run.status, 1);
      const std::string store = situation.before.rfind("env", 0) == 0                       ? gone + "/.gaml2kov"
                                : situation.before.find(link) != std::string::npos ? link
                                                                                    : file;
      EXPECT_EQ(run.err, unusable_store(command.name, store, situation.why));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_FALSE(std::filesystem::exists(link));  // what it leads to
}

// A store on a read-only file system (mounted so in a mount namespace of
// the programs' own) is named by the commands that would change it; those
// that only read it go ahead.
TEST(Host, AReadOnlyStoreIsNamedByTheCommandsThatWouldChangeIt) {
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kMountNamespace}); !lacking.empty())
    GTEST_SKIP() << lacking << " (to mount the store read-only)";
  ASSERT_EQ(host({"register", GAML2KOV_MODULE}).status, 0);
  ASSERT_EQ(host({"register", GAMLREADER_MODULE}).status, 0);
  const std::string gaml = example("single_trace.gaml");
  const std::string converted = output_folder() + "/single.spa";
  ASSERT_EQ(host({"convert", gaml, converted}).status, 0);
  const std::string store = testsupport::home();
  const std::string read_only =
      "unshare -m sh -c 'mount --make-rprivate / && mount --bind \"$0\" \"$0\" && "
      "mount -o remount,ro,bind \"$0\" \"$0\" && exec \"$@\"' '" + store + "'";
  const std::string refusal =
      unusable_store("gaml2kov", store, "cannot be changed, " + store + ": Read-only file system");
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    std::string err;  // empty: the command goes ahead
  } commands[] = {
      {GAML2KOV_HOST, {"register", GAMLWRITER_MODULE}, refusal},
      {GAML2KOV_HOST, {"unregister", GAML2KOV_MODULE}, refusal},
      {GAML2KOV_HOST, {"convert", gaml, output_folder() + "/again.spa"}, refusal},
      {GAML2KOV_HOST, {"validate", gaml, "GAML"}, ""},
      {KOVINFO, {converted}, ""},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.arguments[0]);
    const HostRun run = host(command.arguments, read_only, command.program);
    EXPECT_EQ(run.status, command.err.empty() ? 0 : 1);
    EXPECT_EQ(run.err, command.err);
  }
}

struct LockedFile {
  const char* what;
  const char* file;  // in the store, whose lock another program holds
  std::vector<std::string> arguments;
  int status;  // once the lock is let go
};

// Starts the host with the arguments in a process of its own, its standard
// error into `err`; its process id.
pid_t start_host(const std::vector<std::string>& arguments, const std::string& err) {
  const std::string command = "exec " + command_line(GAML2KOV_HOST, arguments) + " >/dev/null 2>" + quoted(err);
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// A command that waits for a lock of the store that another program holds
// (a user's flock, a registration that hangs) says so after a moment, naming
// the lock file, and goes on when the lock is let go.
TEST(Host, ACommandWaitingForALockOfTheStoreSaysSoAndGoesOn) {
  const std::vector<LockedFile> cases = {
      {"register, the registry hive locked", "registry/HKEY_CLASSES_ROOT.txt", {"register", GAML2KOV_MODULE}, 0},
      {"unregister, the registry hive locked", "registry/HKEY_CLASSES_ROOT.txt", {"unregister", GAML2KOV_MODULE}, 0},
      {"the first command of a store, WIN.INI locked", "windows/win.ini",
       {"validate", example("single_trace.gaml"), "GAML"}, 1},
  };
  // Long enough for any machine to start the program and wait its moment;
  // only a program that never says so waits this long.
  constexpr int kLongestWaitTenths = 600;
  for (const LockedFile& locked : cases) {
    SCOPED_TRACE(locked.what);
    const std::string lock = testsupport::home() + "/" + locked.file + ".lock";
    std::filesystem::remove_all(testsupport::home() + "/windows");
    std::filesystem::create_directories(std::filesystem::path(lock).parent_path());
    const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string err = testsupport::home() + "/waiting.err";
    const pid_t child = start_host(locked.arguments, err);
    for (int tenths = 0; tenths < kLongestWaitTenths && testsupport::read_file(err).find('\n') == std::string::npos;
         ++tenths)
      usleep(100 * 1000);
    const std::string said = testsupport::read_file(err);
    close(held);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(said, "gaml2kov: waiting for the lock " + lock + ", which another program holds\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == locked.status) << status;
  }
}

struct PassingThrough {
  const char* what;
  std::string within;  // the current folder, entered before the user's rights are taken
  std::string in, out;
  std::string refusal;  // the line on standard error; empty when the conversion goes ahead
};

// Run as user 65534 through folders of root's that the user may search but
// not list (0711), or not even search (0700): a file is found by its name
// as `cp` finds it, a relative name is used from the current folder as the
// kernel uses it, and a folder the user may not enter is named as such.
TEST(Host, FoldersAUserMayOnlyPassThroughAreUsedAsTheKernelAllows) {
  const OtherUsersHost other;
  if (!other.lacking.empty()) GTEST_SKIP() << other.lacking;
  const testsupport::OtherUserFolder& shared = other.shared;
  const std::string store = shared.path() + "/store", open = shared.path() + "/open";
  for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE})
    ASSERT_EQ(host({"register", shared.copy(module)}, "GAML2KOV_HOME='" + store + "'").status, 0);
  const std::string document = testsupport::read_file(other.gaml);
  const std::string listless = shared.path() + "/listless", barred = shared.path() + "/barred";
  for (const std::string& folder : {listless + "/out", barred + "/here", open})
    std::filesystem::create_directories(folder);
  for (const std::string& input : {listless + "/in.gaml", barred + "/here/in.gaml"}) {
    std::ofstream(input) << document;
    chmod(input.c_str(), 0644);  // whatever the umask
  }
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + store + "' '" + open + "' '" + listless + "/out' '" + barred +
                         "/here'").c_str()),
            0);
  std::filesystem::create_symlink("none.spa", barred + "/here/dangling.spa");
  // Too long also through a descriptor's name for the current folder ("/dev/fd/N/").
  const std::string too_long = std::string(251, 'n') + ".spa";
  chmod(listless.c_str(), 0711);
  chmod(barred.c_str(), 0700);
  const std::vector<PassingThrough> cases = {
      {"an input in a folder the user may not list", shared.path(), listless + "/in.gaml", open + "/1.spa", ""},
      {"an output below a folder the user may not list", shared.path(), other.gaml,
       listless + "/out/2.spa", ""},
      {"a relative input in a current folder below one the user may not search", barred + "/here", "in.gaml",
       "3.spa", ""},
      {"an output below a folder the user may not search", shared.path(), other.gaml,
       barred + "/here/4.spa",
       "gaml2kov: the output folder " + barred + "/here cannot be reached: " + barred + " may not be entered\n"},
      {"a relative link to nothing in a current folder below one the user may not search", barred + "/here",
       "in.gaml", "dangling.spa", "gaml2kov: the output dangling.spa is a link to a file that does not exist\n"},
      {"a relative name too long in a current folder below one the user may not search", barred + "/here",
       "in.gaml", too_long,
       "gaml2kov: the path " + barred + "/here/" + too_long + " is too long: a path holds at most 259 bytes\n"},
  };
  for (const PassingThrough& passing : cases) {
    SCOPED_TRACE(passing.what);
    const HostRun run = other.host({"convert", passing.in, passing.out},
                                   "cd '" + passing.within + "' && GAML2KOV_HOME='" + store + "' " + kAsUser65534);
    EXPECT_EQ(run.err, passing.refusal);
    EXPECT_EQ(run.status, passing.refusal.empty() ? 0 : 1);
    const std::string made = passing.out[0] == '/' ? passing.out : passing.within + "/" + passing.out;
    EXPECT_EQ(std::filesystem::exists(made), passing.refusal.empty());
  }
}

// A service, cron or `env -i` has no HOME: the store is then in the home the
// password database gives the user (here a scratch folder mounted over it,
// in a mount namespace of its own), never in a folder of /tmp that anyone
// could have made first.
TEST(Host, WithoutHomeTheStoreIsInThePasswordDatabasesHomeOfTheUser) {
  const std::string lacking = testsupport::missing({testsupport::Privilege::kMountNamespace});
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr) << "needs an entry of this user in the password database";
  // The host and the document run from copies in /tmp, since the clone may
  // be in the home that the scratch folder hides.
  const testsupport::OtherUserFolder outside;
  const std::string program = outside.copy(GAML2KOV_HOST);
  const std::string runner = *GAML2KOV_HOST_RUNNER == '\0' ? std::string() : outside.copy(GAML2KOV_HOST_RUNNER);
  if (access(program.c_str(), X_OK) != 0)
    GTEST_SKIP() << "needs a /tmp that programs may run from, outside the home the test mounts over";
  const std::string home = testsupport::make_folder("passwd-home");
  const bool tmp_store_before = std::filesystem::exists("/tmp/.gaml2kov");
  const HostRun run = host({"validate", outside.copy(example("single_trace.gaml")), "GAML"},
                           "unshare -m sh -c 'mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"' sh '" + home +
                               "' '" + user->pw_dir + "' env -u HOME -u GAML2KOV_HOME",
                           program, runner);
  EXPECT_EQ(run.err.rfind("gaml2kov: cannot create GAML2KOV.FileCnvt: the GAML converter is not registered: run ", 0),
            0u)
      << run.err;
  EXPECT_NE(testsupport::read_file(home + "/.gaml2kov/windows/win.ini").find("[intl]"), std::string::npos);
  EXPECT_EQ(std::filesystem::exists("/tmp/.gaml2kov"), tmp_store_before);
}

}  // namespace
