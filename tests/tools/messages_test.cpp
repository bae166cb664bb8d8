// What a newcomer reads from the host programs: which module to register
// and the command that does it (one that runs as printed on this machine),
// a server of another build that gives no reason, the help of the program
// (what each ending gives, held to the README's table) and of each
// command, the trace a document fails on and why, notes where
// the native file changes the data or keeps less of it, titles in the
// user's encoding, the version, wrong numbers of arguments and devices,
// and the last edges (links to names with a colon, linked store items, a
// umask that takes the owner's rights, names holding a newline).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "examples/gaml_writer.h"
#include "support/gaml_forms.h"
#include "support/privileges.h"
#include "platform/usertext.h"
#include "support/test_home.h"
#include "tools/endings.h"

namespace {

struct MessagesRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the program with the arguments, through the emulator where there
// is one, after the shell words `before`, and collects what it printed.
MessagesRun messages_run(const std::vector<std::string>& arguments, const std::string& before = "",
                         const std::string& program = GAML2KOV_HOST) {
  const std::string runner = GAML2KOV_HOST_RUNNER;
  std::string command = before + " " + (runner.empty() ? "" : platform::shell_word(runner) + " ");
  command += platform::shell_word(program);
  for (const std::string& argument : arguments) command += " " + platform::shell_word(argument);
  const std::string out = testsupport::home() + "/messages.out", err = testsupport::home() + "/messages.err";
  const int status = std::system((command + " >" + platform::shell_word(out) + " 2>" + platform::shell_word(err)).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(out), testsupport::read_file(err)};
}

std::string messages_example(const char* name) { return std::string(GAML2KOV_EXAMPLES) + "/" + name; }

void messages_register_all() {
  for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE}) ASSERT_EQ(messages_run({"register", module}).status, 0);
}

gamlwriter::Xdata messages_element(std::vector<double> x, std::vector<double> y, std::optional<size_t> count = {}) {
  gamlwriter::Xdata xdata;
  xdata.units = "WAVENUMBER";
  xdata.values = gamlwriter::Values{"FLOAT64", "INTEL", std::move(x), std::nullopt};
  xdata.children.push_back({"ABSORBANCE", gamlwriter::Values{"FLOAT64", "INTEL", std::move(y), count}});
  return xdata;
}

// A document of the traces, written in the test's home; its path.
std::string messages_document(const std::string& name, std::vector<gamlwriter::Trace> traces) {
  gamlwriter::Experiment experiment;
  experiment.traces = std::move(traces);
  return testsupport::write_file("messages/" + name, gamlwriter::document({experiment}));
}

// The words that run the host as the shell of this machine can: through
// the emulator where the kernel cannot run it itself.
std::string messages_host_command() {
  const std::string runner = GAML2KOV_HOST_RUNNER;
  return (runner.empty() ? "" : platform::shell_word(runner) + " ") + platform::shell_word(GAML2KOV_HOST);
}

// The command line a host line suggests, after its last ": run ", as printed.
std::string suggested_command(const std::string& line) {
  const size_t at = line.rfind(": run ");
  if (at == std::string::npos) return "false";
  return line.substr(at + 6, line.size() - at - 7);
}

// A missing module is named with the command that registers it, by its
// path in the build the host belongs to; that command, run as printed,
// mends it.
TEST(Messages, AMissingModuleIsNamedWithTheCommandThatRegistersIt) {
  const std::string gaml = messages_example("single_trace.gaml");
  const std::string target = testsupport::home() + "/registered.spa";
  const std::string run = ": run " + messages_host_command() + " register ";
  const struct {
    const char* module;
    std::string line;
  } missing[] = {
      {GAML2KOV_MODULE, "gaml2kov: cannot create GAML2KOV.FileCnvt: the GAML converter is not registered"},
      {GAMLREADER_MODULE, "gaml2kov: cannot convert " + gaml + " to " + target + ": the GAML reader is not registered"},
  };
  for (const auto& each : missing) {
    SCOPED_TRACE(each.module);
    const MessagesRun refused = messages_run({"convert", gaml, target});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              each.line + run + platform::shell_word(std::filesystem::canonical(each.module)) + "\n");
    ASSERT_EQ(std::system((suggested_command(refused.err) + " >/dev/null").c_str()), 0) << refused.err;
  }
  EXPECT_EQ(messages_run({"convert", gaml, target}).err, "");
}

// A server module of another build (an older one, say) that fails without
// a reason is named by the path the store gives it, with the command that
// registers the one built beside the host; that command, run as printed,
// mends it.
TEST(Messages, AServerThatGivesNoReasonIsNamedWithTheCommandThatRegistersTheOneBuiltHere) {
  messages_register_all();
  ASSERT_EQ(messages_run({"register", OLDER_CONVERTER_MODULE}).status, 0);
  const std::string gaml = messages_example("single_trace.gaml");
  const std::string target = testsupport::home() + "/older.spa";
  const MessagesRun refused = messages_run({"convert", gaml, target});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "gaml2kov: cannot convert " + gaml + " to " + target +
                             ": 0x80070057 (an argument is not valid), given without a reason by the GAML converter " +
                             OLDER_CONVERTER_MODULE + ", which is not the one built beside this program: run " +
                             messages_host_command() + " register " +
                             platform::shell_word(std::filesystem::canonical(GAML2KOV_MODULE)) + "\n");
  ASSERT_EQ(std::system((suggested_command(refused.err) + " >/dev/null").c_str()), 0) << refused.err;
  EXPECT_EQ(messages_run({"convert", gaml, target}).err, "");
}

// A refusal without a reason from the format test of a server of another
// build (an older one, which reads a prefixed root as no GAML) names that
// module, with the command that registers the one built beside the host;
// that command, run as printed, mends it. A format is named as the
// converter knows it, in whatever case it was given.
TEST(Messages, AnOlderServersRefusalWithoutAReasonIsNamedWithTheCommandThatRegistersTheOneBuiltHere) {
  messages_register_all();
  ASSERT_EQ(messages_run({"register", OLDER_CONVERTER_MODULE}).status, 0);
  const std::string gaml = messages_example("single_trace.gaml");
  const std::string prefixed =
      testsupport::write_file("messages/prefixed.gaml", testsupport::with_prefix(testsupport::read_file(gaml)));
  const std::string target = testsupport::home() + "/prefixed.spa";
  const std::string by_older = ", given without a reason by the GAML converter " + std::string(OLDER_CONVERTER_MODULE) +
                               ", which is not the one built beside this program: run " + messages_host_command() +
                               " register " + platform::shell_word(std::filesystem::canonical(GAML2KOV_MODULE)) + "\n";
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } refusals[] = {
      {{"convert", prefixed, target}, "gaml2kov: " + prefixed + " is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document" + by_older},
      {{"validate", gaml, "kov_tlvo"}, "gaml2kov: " + gaml + " is not a KOV_TLVO file" + by_older},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.arguments.front());
    const MessagesRun refused = messages_run(refusal.arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, refusal.line);
  }
  ASSERT_EQ(std::system((suggested_command(refusals[0].line) + " >/dev/null").c_str()), 0);
  EXPECT_EQ(messages_run({"convert", prefixed, target}).err, "");
  EXPECT_TRUE(std::filesystem::exists(target));
}

// A command the host prints starts as this machine runs it from where the
// host is: a build copied with its tree elsewhere names the copy's
// scripts/run32 where the kernel cannot run the host itself, and that
// command, run as printed, works; a host in no tree that holds the script,
// or in one whose script or a folder on the script's way another user could
// change (as a module's), names the emulator the script calls.
TEST(Messages, APrintedCommandRunsTheProgramFromWhereItIs) {
  const std::string source = std::filesystem::path(GAML2KOV_EXAMPLES).parent_path();
  const std::string lacking_chown = testsupport::missing({testsupport::Privilege::kGiveFilesAway});
  const struct {
    const char* folder;
    mode_t scripts_mode;  // of the tree's scripts folder; 0: the tree has none
    bool others_script;
    bool printed;  // the tree's script is what the command starts with, where the host runs under the emulator
  } trees[] = {
      {"moved tree", 0755, false, true},
      {"treeless", 0, false, false},
      {"tree whose scripts others may write", 0777, false, false},
      {"tree whose script is another user's", 0755, true, false},
  };
  const bool emulated = *GAML2KOV_HOST_RUNNER != '\0';
  std::string lacking;
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.folder);
    if (tree.others_script && !lacking_chown.empty()) {
      lacking = lacking_chown;
      continue;
    }
    const std::string folder = testsupport::make_folder(tree.folder);
    const std::string run32 = folder + "/scripts/run32";
    const std::string build = tree.scripts_mode != 0 ? folder + "/build" : folder;
    if (tree.scripts_mode != 0) {
      std::filesystem::create_directories(folder + "/scripts");
      std::filesystem::copy_file(source + "/scripts/run32", run32);
      ASSERT_EQ(chmod((folder + "/scripts").c_str(), tree.scripts_mode), 0);
      if (tree.others_script) {
        ASSERT_EQ(chown(run32.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
      }
    }
    std::filesystem::create_directories(build + "/tools");
    std::filesystem::create_directories(build + "/converter");
    std::filesystem::copy_file(GAML2KOV_HOST, build + "/tools/gaml2kov");
    std::filesystem::create_symlink(GAML2KOV_MODULE, build + "/converter/libgaml2kov.so");
    const std::string program = build + "/tools/gaml2kov";
    const std::string runner = tree.printed ? platform::shell_word(run32) : std::string("qemu-i386");
    const std::string command = (emulated ? runner + " " : "") + platform::shell_word(program) + " register " +
                                platform::shell_word(build + "/converter/libgaml2kov.so");
    const MessagesRun help = messages_run({"--help"}, "", program);
    EXPECT_NE(help.out.find("\n  the GAML converter: " + command + "\n"), std::string::npos) << help.out;
    if (!tree.printed) continue;
    if (const std::string noexec = testsupport::missing_exec(folder); !noexec.empty()) {
      lacking = noexec;
      continue;
    }
    EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
  }
  if (!lacking.empty()) GTEST_SKIP() << lacking << " (the other cases passed)";
}

// --version names, after the version, each module the store registers by
// its path, and whether it is the one built beside the host: a converter
// of an older build, the reader built here, a writer whose file is gone.
TEST(Messages, TheVersionNamesTheRegisteredModules) {
  const std::string gone = testsupport::home() + "/gone-writer.so";
  std::filesystem::create_symlink(GAMLWRITER_MODULE, gone);
  for (const std::string& module : {std::string(OLDER_CONVERTER_MODULE), std::string(GAMLREADER_MODULE), gone})
    ASSERT_EQ(messages_run({"register", module}).status, 0) << module;
  std::filesystem::remove(gone);
  const MessagesRun version = messages_run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "gaml2kov " GAML2KOV_VERSION "\nmodules registered in the store " + testsupport::home() +
                             ":\n  the GAML converter: " OLDER_CONVERTER_MODULE
                             " (not the one built beside this program)\n  the GAML reader: " GAMLREADER_MODULE
                             " (the one built beside this program)\n  the GAML writer: " +
                             gone + " (its file is gone)\n");
}

// --help names the three modules with the commands that register them,
// which run as printed, what a ".GAML" target gives and the exit statuses.
TEST(Messages, HelpNamesTheModulesWithTheCommandsThatRegisterThem) {
  const MessagesRun help = messages_run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  const struct {
    const char* what;
    const char* module;
  } modules[] = {{"the GAML converter", GAML2KOV_MODULE},
                 {"the GAML reader", GAMLREADER_MODULE},
                 {"the GAML writer", GAMLWRITER_MODULE}};
  for (const auto& module : modules) {
    SCOPED_TRACE(module.what);
    const std::string command = messages_host_command() + " register " +
                                platform::shell_word(std::filesystem::canonical(module.module));
    EXPECT_NE(help.out.find("\n  " + std::string(module.what) + ": " + command + "\n"), std::string::npos)
        << help.out;
    EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0);
  }
  for (const char* said : {"\n  .GAML          a GAML document, written by the GAML writer", "\n  .jdx, .dx      JCAMP-DX",
                           "\n  .csv, .txt     X-Y pairs", "\n  .spc           VELMARAN",
                           "\n  anything else  a native single-spectrum file",
                           "Exit status: 0 on success; 1 on a failure", "2 for an unknown\ncommand"})
    EXPECT_NE(help.out.find(said), std::string::npos) << said;
  const std::string target = testsupport::home() + "/helped.GAML";
  EXPECT_EQ(messages_run({"convert", messages_example("three_traces.gaml"), target}).err, "");
  EXPECT_NE(testsupport::read_file(target).find("<GAML"), std::string::npos);
}

// The text with each run of blanks and line ends as one blank, and without
// the backquotes of the page's code.
std::string as_words(const std::string& text) {
  std::string words;
  for (char c : text) {
    if (c == '`') continue;
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!words.empty() && words.back() != ' ')) words += blank ? ' ' : c;
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// The README's table of what each target ending gives: the endings of a
// row as --help names them (".jdx, .dx", "anything else"), and what is written.
std::vector<std::pair<std::string, std::string>> readme_endings() {
  std::istringstream readme(testsupport::read_file(std::string(GAML2KOV_SOURCE) + "/README.md"));
  std::vector<std::pair<std::string, std::string>> rows;
  std::string line;
  while (std::getline(readme, line) && line != "| the target ends in | what is written |") {
  }
  std::getline(readme, line);  // |---|---|
  while (std::getline(readme, line) && line.rfind("| ", 0) == 0) {
    const size_t between = line.find(" | ");
    const std::string endings = line.substr(2, between - 2);
    std::string named;
    for (size_t quote = endings.find('"'); quote != std::string::npos; quote = endings.find('"', quote + 1)) {
      const size_t end = endings.find('"', quote + 1);
      named += (named.empty() ? "" : ", ") + endings.substr(quote + 1, end - quote - 1);
      quote = end;
    }
    rows.push_back({named.empty() ? endings.substr(0, endings.find(" (")) : named,
                    as_words(line.substr(between + 3, line.size() - between - 5))});
  }
  return rows;
}

// --help says what each target ending gives, one spectrum and a group, in
// the README's words, every ending convert writes among them; the usage
// and convert's --help give the batch its --member, and say that a group
// goes to every format whole, as the README does.
TEST(Messages, TheHelpSaysWhatEachEndingGivesAsTheReadmeDoes) {
  const std::vector<std::pair<std::string, std::string>> rows = readme_endings();
  ASSERT_EQ(rows.size(), 5u);
  std::string listed;
  for (const auto& row : rows) listed += row.first + ", ";
  std::istringstream endings(conversion::endings_named());
  for (std::string ending; std::getline(endings >> std::ws, ending, ',');) {
    const bool native = ending == "spa" || ending == "spg";
    EXPECT_TRUE(native || listed.find("." + ending + ",") != std::string::npos) << ending << " in " << listed;
  }
  const MessagesRun help = messages_run({"--help"});
  // The help's entries: an ending's line, then lines that go on under its words.
  const size_t table = help.out.find("Which target name gives which file");
  ASSERT_NE(table, std::string::npos) << help.out;
  std::istringstream lines(help.out.substr(help.out.find('\n', table) + 1));
  std::map<std::string, std::string> entries;
  std::string last;
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    const size_t words = line.find_first_not_of(' ', line.find("  ", 2));
    if (line[2] != ' ') last = line.substr(2, line.find("  ", 2) - 2);
    entries[last] += " " + line.substr(words);
  }
  EXPECT_EQ(entries.size(), rows.size()) << help.out;
  for (const auto& [named, written] : rows) EXPECT_EQ(as_words(entries[named]), written) << named;
  const MessagesRun use = messages_run({"convert", "--help"});
  const std::string whole = "A group goes to every format whole, and convert reads it back as the same group";
  for (const MessagesRun* run : {&help, &use}) {
    EXPECT_NE(run->out.find("gaml2kov convert IN... FOLDER [--to FORMAT] [--member N] [--jobs N]\n"),
              std::string::npos)
        << run->out;
    EXPECT_NE(as_words(run->out).find(whole), std::string::npos) << run->out;
  }
  EXPECT_NE(as_words(testsupport::read_file(std::string(GAML2KOV_SOURCE) + "/README.md")).find(whole),
            std::string::npos);
}

// Each command's --help (-h) prints its use and exits 0, wherever it
// stands among the operands, and touches no store.
TEST(Messages, EachCommandsHelpPrintsItsUse) {
  const std::string fresh = testsupport::home() + "/no-store-yet";
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* usage;
  } asked[] = {
      {GAML2KOV_HOST, {"convert", "--help"}, "usage: gaml2kov convert IN OUT\n"},
      {GAML2KOV_HOST, {"convert", "in.gaml", "--help"}, "usage: gaml2kov convert IN OUT\n"},
      {GAML2KOV_HOST, {"validate", "-h"}, "usage: gaml2kov validate FILE FORMAT\n"},
      {GAML2KOV_HOST, {"register", "--help"}, "usage: gaml2kov register MODULE\n"},
      {GAML2KOV_HOST, {"unregister", "--help"}, "usage: gaml2kov unregister MODULE\n"},
      {KOVINFO, {"--help"}, "usage: kovinfo FILE...   "},
  };
  for (const auto& each : asked) {
    SCOPED_TRACE(each.arguments[0]);
    const MessagesRun run = messages_run(each.arguments, "GAML2KOV_HOME=" + platform::shell_word(fresh), each.program);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, std::string(each.usage).size()), each.usage);
    EXPECT_GT(run.out.size(), std::string(each.usage).size());
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(fresh));
  }
}

// A document the converter cannot take names the trace, by its number and
// name, and why; the reader says it for values that do not decode.
TEST(Messages, ADocumentTheConverterCannotTakeNamesTheTraceAndWhy) {
  messages_register_all();
  gamlwriter::Xdata without_ydata = messages_element({1, 2}, {});
  without_ydata.children.clear();
  const gamlwriter::Trace fine{"fine", {}, {messages_element({1, 3}, {1, 2, 3})}};
  const struct {
    const char* what;
    std::vector<gamlwriter::Trace> traces;
    std::string why;
  } documents[] = {
      {"fewer values than numvalues", {fine, {"\xC3\x84thanol B", {}, {messages_element({1, 3}, {1, 2, 3}, 5)}}},
       "trace 2 (\"\\u00C4thanol B\"): the values of its Ydata hold 3 numbers where numvalues says 5"},
      {"a trace without Ydata", {fine, {"B", {}, {without_ydata}}},
       "trace 2 (\"B\") is the group's last trace, which decides the conversion: its Xdata has no Ydata"},
      {"an empty trace", {fine, {std::nullopt, {}, {}}},
       "trace 2 (without a name) is the group's last trace, which decides the conversion: it has no Xdata"},
  };
  int number = 0;
  for (const auto& document : documents) {
    SCOPED_TRACE(document.what);
    const std::string source = messages_document(std::to_string(++number) + ".gaml", document.traces);
    const std::string target = testsupport::home() + "/failed.spg";
    const MessagesRun run = messages_run({"convert", source, target}, "env -u LC_ALL -u LC_CTYPE LANG=C");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gaml2kov: cannot convert " + source + " to " + target + ": " + document.why + "\n");
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

// The conversion goes ahead and says, trace by trace, where the native file
// could not keep the data as the document gives it.
TEST(Messages, TheNativeFileChangingTheDataIsNoted) {
  messages_register_all();
  const std::string source = messages_document(
      "changed.gaml", {{"even", {}, {messages_element({10, 20, 30}, {1, 2, 3})}},
                       {"uneven", {}, {messages_element({10, 20, 35}, {1, 2, 3})}},
                       {"huge", {}, {messages_element({10, 20, 30}, {1e39, 2, 3})}}});
  const std::string target = testsupport::home() + "/changed.spg";
  const MessagesRun run = messages_run({"convert", source, target});
  EXPECT_EQ(run.status, 0);
  const std::string note = "gaml2kov: note: " + target + ": trace ";
  EXPECT_EQ(run.err, note +
                         "2 (\"uneven\"): its X values are not evenly spaced, and the native file spaces its points "
                         "evenly from the first X to the last, so its Y values now stand at other X values\n" +
                         note +
                         "3 (\"huge\"): 1 Y value lies beyond what the native file's 32-bit numbers hold (about "
                         "3.4e38) and became infinite\n");
}

// The conversion goes ahead and says, trace by trace, where the native file
// keeps less than the document gives: a name too long for its title, letters
// its code page lacks, units it does not know; and that a document of no
// trace gives an empty group. Letters the locale lacks are shown escaped.
TEST(Messages, TheNativeFileKeepingLessIsNoted) {
  messages_register_all();
  const std::string too_long(255, 'M');
  gamlwriter::Trace units{"units", {}, {messages_element({10, 20, 30}, {1, 2, 3})}};
  units.elements[0].units = "cm-1";
  units.elements[0].children[0].units = "%T";
  const gamlwriter::Parameter in_tokyo{"History", "1", "made in \xE6\x9D\xB1\xE4\xBA\xAC"};
  const std::string source = messages_document(
      "kept-less.gaml", {{too_long, {}, {messages_element({10, 20, 30}, {1, 2, 3})}},
                         {"\xE6\xB0\xB4", {in_tokyo}, {messages_element({10, 20, 30}, {1, 2, 3})}},
                         units});
  const std::string target = testsupport::home() + "/kept-less.spg";
  const std::string in_c = "env -u LC_ALL -u LC_CTYPE LANG=C";
  const MessagesRun run = messages_run({"convert", source, target}, in_c);
  EXPECT_EQ(run.status, 0);
  const std::string note = "gaml2kov: note: " + target + ": trace ";
  EXPECT_EQ(run.err, note + "1 (\"" + too_long +
                         "\"): its name is longer than the 254 characters the native title takes, so the title is "
                         "left empty\n" +
                         note +
                         "2 (\"\\u6C34\"): its name and its history hold letters that the native file's code page, "
                         "Windows-1252, lacks, and they became \"?\"\n" +
                         note + "3 (\"units\"): its X units \"cm-1\" are none that the native file knows, so they are "
                         "stored as \"other\"\n" +
                         note + "3 (\"units\"): its Y units \"%T\" are none that the native file knows, so they are "
                         "stored as \"other\"\n");

  const std::string empty = messages_document("no-trace.gaml", {});
  const std::string empty_target = testsupport::home() + "/no-trace.spg";
  const MessagesRun no_trace = messages_run({"convert", empty, empty_target}, in_c);
  EXPECT_EQ(no_trace.status, 0);
  EXPECT_EQ(no_trace.err,
            "gaml2kov: note: " + empty_target + ": the document holds no trace, so an empty group is written\n");
}

// A title the file holds in its code page is shown in the encoding of the
// user's locale, what that cannot write escaped; the file keeps its bytes.
TEST(Messages, KovinfoShowsTitlesInTheUsersEncoding) {
  messages_register_all();
  const std::string source = messages_document(
      "title.gaml", {{"\xC3\x84thanol 96 % \xE2\x80\x93 ATR", {}, {messages_element({1, 3}, {1, 2, 3})}}});
  const std::string target = testsupport::home() + "/title.spa";
  ASSERT_EQ(messages_run({"convert", source, target}).status, 0);
  EXPECT_NE(testsupport::read_file(target).find("\xC4thanol 96 % \x96 ATR"), std::string::npos);
  const struct {
    const char* lang;
    const char* title;
  } locales[] = {{"C.UTF-8", "\xC3\x84thanol 96 % \xE2\x80\x93 ATR"}, {"C", "\\u00C4thanol 96 % \\u2013 ATR"}};
  for (const auto& locale : locales) {
    SCOPED_TRACE(locale.lang);
    const MessagesRun shown =
        messages_run({target}, std::string("env -u LC_ALL -u LC_CTYPE -u LANGUAGE LANG=") + locale.lang, KOVINFO);
    EXPECT_NE(shown.out.find(std::string("  1. \"") + locale.title + "\": 3 points"), std::string::npos) << shown.out;
  }
}

// --version, a wrong number of arguments, several inputs into a folder
// that is not there, an output that is a device, and a --member that can
// be no member, or is past every input's count, refused before any input
// is read: inputs that are not there are not named, nor is a folder that
// is not there.
TEST(Messages, TheProgramsAnswerCommandLineHabits) {
  messages_register_all();
  const std::string gaml = messages_example("single_trace.gaml");
  const std::string missing = testsupport::home() + "/missing.csv";
  auto no_member = [](const std::string& word) {
    return "gaml2kov: --member takes a member's number, from 1, but " + word + " is not one\n";
  };
  // A count of members holds 4294967295 at most.
  auto past_every_input = [](const std::string& word) {
    return "gaml2kov: --member takes a member's number, from 1, but no input has " + word + " members\n";
  };
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    int status;
    std::string first_line;  // on standard output for status 0, else on standard error
  } habits[] = {
      {GAML2KOV_HOST, {"--version"}, 0, "gaml2kov " GAML2KOV_VERSION "\n"},
      {KOVINFO, {"--version"}, 0, "kovinfo " GAML2KOV_VERSION "\n"},
      {GAML2KOV_HOST, {"convert", "a", "b", "/no/such/folder"}, 1,
       "gaml2kov: the output folder /no/such/folder does not exist\n"},
      {GAML2KOV_HOST, {"convert", "x"}, 2, "gaml2kov: convert takes at least 2 arguments, IN OUT, but 1 was given\n"},
      {GAML2KOV_HOST, {"register"}, 2, "gaml2kov: register takes 1 argument, MODULE, but 0 were given\n"},
      {KOVINFO, {}, 2, "kovinfo: name at least one file\n"},
      {GAML2KOV_HOST, {}, 2, "gaml2kov: name a command\n"},
      {GAML2KOV_HOST, {"--version", "x"}, 2, "gaml2kov: --version takes no arguments, but x follows it\n"},
      {KOVINFO, {"--help", "x"}, 2, "kovinfo: --help takes no arguments, but x follows it\n"},
      {GAML2KOV_HOST, {"validate", gaml, "kov_tlvo"}, 1, "gaml2kov: " + gaml + " is not a KOV_TLVO file\n"},
      {GAML2KOV_HOST, {"convert", gaml, "/dev/null"}, 1, "gaml2kov: the output /dev/null is a device, not a file\n"},
      {GAML2KOV_HOST, {"convert", gaml, "/dev/full"}, 1, "gaml2kov: the output /dev/full is a device, not a file\n"},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "abc"}, 2, no_member("abc")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member=0"}, 2, no_member("0")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "-1"}, 2, no_member("-1")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "+2"}, 2, no_member("+2")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "2 "}, 2, no_member("2 ")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "99999999999999999999"}, 2,
       past_every_input("99999999999999999999")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "4294967297"}, 2, past_every_input("4294967297")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member=4294967296"}, 2, past_every_input("4294967296")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "4294967295"}, 1,
       "gaml2kov: cannot open the input " + missing + ": there is no such file\n"},
      {GAML2KOV_HOST, {"convert", missing, gaml, "/no/such/folder", "--member", "first"}, 2, no_member("first")},
      {GAML2KOV_HOST, {"convert", missing, "out.spa", "--member", "02"}, 1,
       "gaml2kov: cannot open the input " + missing + ": there is no such file\n"},
  };
  for (const auto& habit : habits) {
    SCOPED_TRACE(habit.arguments.empty() ? std::string("none") : habit.arguments.back());
    const MessagesRun run = messages_run(habit.arguments, "", habit.program);
    EXPECT_EQ(run.status, habit.status);
    const std::string& said = habit.status == 0 ? run.out : run.err;
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), habit.first_line);
    if (habit.status == 2) {
      EXPECT_NE(run.err.find("\nusage: "), std::string::npos);
    }
  }
}

// An output linked to a name holding a colon is refused alike for a group
// and a spectrum; a name holding a newline is shown on one line, and one
// holding a C1 control without it (which a terminal may take as the start
// of a control sequence); a umask
// that takes the owner's read or write bit is named before anything is
// made.
TEST(Messages, TheLastEdgesAreSaidInWords) {
  messages_register_all();
  const std::string folder = testsupport::home() + "/edges";
  std::filesystem::create_directories(folder);
  for (const char* name : {"run:1.spg", "run:2.spa"}) std::ofstream(folder + "/" + name) << "old";
  std::filesystem::create_symlink("run:1.spg", folder + "/group.spg");
  std::filesystem::create_symlink("run:2.spa", folder + "/single.spa");
  const std::string colon = ", whose file name holds a colon, which the library reads as the end of a drive letter\n";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string before;
    std::string line;
  } edges[] = {
      {"a group to a link to a name with a colon",
       {"convert", messages_example("three_traces.gaml"), folder + "/group.spg"}, "",
       "gaml2kov: the output " + folder + "/group.spg is a link to " + folder + "/run:1.spg" + colon},
      {"a spectrum to a link to a name with a colon",
       {"convert", messages_example("single_trace.gaml"), folder + "/single.spa"}, "",
       "gaml2kov: the output " + folder + "/single.spa is a link to " + folder + "/run:2.spa" + colon},
      {"a name holding a newline", {"convert", folder + "/no\nsuch.gaml", folder + "/x.spa"}, "",
       "gaml2kov: cannot open the input " + folder + "/no\\nsuch.gaml: there is no such file\n"},
      {"a name holding C1 controls, in UTF-8 and as a byte that is no UTF-8",
       {"convert", folder + "/no\xC2\x9B" "2Jsuch\x9B" "31m.gaml", folder + "/x.spa"}, "",
       "gaml2kov: cannot open the input " + folder + "/no\\u009B2Jsuch\\x9b31m.gaml: there is no such file\n"},
      {"a umask that takes the owner's write bit",
       {"convert", messages_example("single_trace.gaml"), folder + "/x.spa"}, "umask 0222;",
       "gaml2kov: the umask 0222 takes from you the right to read or write the files this command makes, which it "
       "reads and writes again: set a umask that leaves them to you, such as umask 022\n"},
  };
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.what);
    const MessagesRun run = messages_run(edge.arguments, edge.before);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, edge.line);
  }
  EXPECT_EQ(testsupport::read_file(folder + "/run:1.spg"), "old");
  EXPECT_EQ(testsupport::read_file(folder + "/run:2.spa"), "old");
  EXPECT_FALSE(std::filesystem::exists(folder + "/x.spa"));
}

// A store item that is a link to a file others may write is mended by the
// command the refusal prints, which chmod -R of the store would not do; the
// command names the item as one shell word, whatever the path of the
// test's home holds (a space, say).
TEST(Messages, TheRemedyForALinkedStoreItemMendsIt) {
  const std::string store = testsupport::home() + "/linked-store";
  const std::string module = testsupport::write_file("elsewhere/module.so", "");
  chmod(module.c_str(), 0666);
  std::filesystem::create_directories(store + "/windows/system");
  chmod(store.c_str(), 0700);
  std::filesystem::create_symlink(module, store + "/windows/system/module.so");
  const std::string before = "GAML2KOV_HOME=" + platform::shell_word(store);
  const MessagesRun refused = messages_run({messages_example("single_trace.gaml")}, before, KOVINFO);
  const std::string item = store + "/windows/system/module.so";
  EXPECT_EQ(refused.err, "kovinfo: the store " + store + " is not safe to use, " + item +
                             " may be written by other users: to mend it, run chmod go-w " +
                             platform::shell_word(item) + "\n");
  const std::string remedy = refused.err.substr(refused.err.find("to mend it, run ") + 16);
  ASSERT_EQ(std::system(remedy.c_str()), 0);
  EXPECT_EQ(messages_run({messages_example("single_trace.gaml")}, before, KOVINFO).err.find("not safe"),
            std::string::npos);
}

}  // namespace
