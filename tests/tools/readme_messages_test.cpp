// Every line the host programs print for a failure, and every note, is a
// row of the tables of the user's page of messages, docs/messages.md, which
// say what to do about it. Each case makes gaml2kov or kovinfo print a line
// as a user meets it, and finds it under the row the case names, whose placeholders (IN, OUT, PATH,
// N...) stand for any text; every other line such a run prints must be a
// row too, and every row of the tables must have its case (or a word on why
// no test makes its line), so that a row no program prints any more does
// not stay. A new message is a new row there and a new case here. A case
// that needs what the machine does not give (another user, a mount
// namespace) is left out, and the test then says so in its skip line. A
// program start costs about a second under emulation: a run is made once
// however many cases read it, and the stores are shared.
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/usertext.h"
#include "support/access_lists.h"
#include "support/immutable_file.h"
#include "support/markdown.h"
#include "support/privileges.h"
#include "support/test_home.h"
#include "made_spectra.h"
#include "tools/conversion.h"
#include "velmaran_bytes.h"

namespace readmemessages {
namespace {

using testsupport::Privilege;

// ---- the page's rows ----

// The messages of the page's tables: the code spans of each row's first
// cell.
std::vector<std::string> page_rows() { return testsupport::first_cell_code_spans(GAML2KOV_MESSAGES); }

// The words of a row that stand for any text, as the page explains them.
constexpr std::string_view kPlaceholders[] = {
    "IN",    "OUT",     "FILE",   "MODULE",  "PATH",     "FOLDER", "ITEM",  "LINK",   "TARGET",
    "ABOVE", "N",       "M",      "K",       "NAME",     "TEXT",   "UNITS", "REASON", "MASK",
    "CODE",  "MEANING", "FORMAT", "COMMAND", "OPERANDS", "WORD",   "USER",
};

// A word is a run of ASCII letters, digits and underscores, so a placeholder is found only as a
// whole word. In "an INTEL file" the word is "INTEL", which is no placeholder. In "IN-file" the
// word "IN" stops at the hyphen and is one.
bool in_word(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The row's text between its placeholders, in order. `gaml2kov` in a
// command a row suggests ("run gaml2kov register PATH") stands for the
// program as the user runs it, wherever that is.
std::vector<std::string> literal_pieces(const std::string& row) {
  // The list starts with one empty piece, so back() always has a piece to append to. A row that
  // opens with a placeholder keeps that empty first piece: "FILE is not a GAML file: REASON" gives
  // {"", " is not a GAML file: ", ""}.
  std::vector<std::string> pieces(1);
  // Each turn takes either one character that cannot be part of a word or one whole word, so `at`
  // always moves forward and the loop ends at the row's end.
  for (size_t at = 0; at < row.size();) {
    size_t end = at;
    while (end < row.size() && in_word(row[end])) ++end;
    // No word starts here, so this space or punctuation mark belongs to the current literal piece.
    if (end == at) {
      pieces.back() += row[at++];
      continue;
    }
    // The word is a view into the row, compared below without being copied.
    const std::string_view word(row.data() + at, end - at);
    const std::string& before = pieces.back();
    // The program's name counts as a placeholder only right after "run ", as in a command a row
    // suggests. The "run " stays in the piece before it, so the printed path, quoted or not, fills
    // the gap up to " register ". Elsewhere "gaml2kov" is literal, as in "install gaml2kov in
    // folders".
    const bool program = word == "gaml2kov" && before.size() >= 4 && before.compare(before.size() - 4, 4, "run ") == 0;
    // A placeholder closes the current piece and opens an empty one. Two placeholders always have
    // at least one non-word character between them, so every middle piece holds some text. The
    // list is compared with case, so "in" or "Out" is literal.
    if (program || std::find(std::begin(kPlaceholders), std::end(kPlaceholders), word) != std::end(kPlaceholders)) {
      pieces.emplace_back();
    } else {
      // Any other word is literal text and joins the current piece whole.
      pieces.back() += word;
    }
    at = end;
  }
  // There is always one more piece than the row has placeholders. A row with none gives a single
  // piece, its whole text.
  return pieces;
}

// Whether the text is the row, each placeholder standing for any text: it
// starts with the first piece, ends with the last and holds the others in
// order between.
bool is_row(std::string_view text, const std::string& row) {
  // The pieces are worked out again on every call. Each printed line is compared with every row,
  // so the splitting repeats, which costs time but changes no result.
  const std::vector<std::string> pieces = literal_pieces(row);
  const std::string &first = pieces.front(), &last = pieces.back();
  // Without a placeholder only the exact text is the row, so "kovinfo: name at least one file"
  // must match character for character.
  if (pieces.size() == 1) return text == first;
  // The text must begin with the first piece and end with the last, without the two overlapping.
  // For the row "x IN x" the pieces are "x " and " x". The text "x x" is three bytes, less than
  // the four the pieces need, so it is refused although it starts and ends right.
  if (text.size() < first.size() + last.size() || text.substr(0, first.size()) != first ||
      text.substr(text.size() - last.size()) != last)
    return false;
  // Middle pieces are looked for only in the span after the first piece and before the last one.
  size_t at = first.size();
  const size_t end = text.size() - last.size();
  // Each middle piece is taken at its earliest place after the one before. This never misses a
  // match that a later choice would find, since it leaves the most text for the pieces that
  // follow. Trace: the row "cannot convert IN to OUT: x" gives "cannot convert ", " to " and ":
  // x". In "cannot convert a.gaml to b.spa: x" the piece " to " is found at byte 21, before the
  // last piece's start at byte 30.
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    const size_t found = text.find(pieces[i], at);
    // A piece found only where it runs into the span held by the last piece does not count.
    if (found == std::string_view::npos || found + pieces[i].size() > end) return false;
    // The next middle piece must start after this one ends, which keeps the pieces in the row's
    // order.
    at = found + pieces[i].size();
  }
  // A placeholder may stand for empty text, so "cannot convert  to : x" would also be this row.
  return true;
}

// Whether the line a program printed is the row: as printed, or without
// the program's name before it ("gaml2kov: ", which the page says once),
// and a note without its "note: ".
bool line_is_row(const std::string& line, const std::string& row) {
  // A view lets the prefixes be dropped without copying the line.
  std::string_view said = line;
  // The line is tried first as printed, which matches the rows the page gives with their program's
  // name, such as "kovinfo: name at least one file".
  if (is_row(said, row)) return true;
  // The prefixes are dropped in this order, and the drops add up because `said` keeps its shorter
  // form. "gaml2kov: note: b.spa: ..." loses "gaml2kov: ", finds no "kovinfo: ", then loses "note:
  // ". Each shorter form is tried against the row.
  for (std::string_view prefix : {"gaml2kov: ", "kovinfo: ", "note: "}) {
    if (said.substr(0, prefix.size()) != prefix) continue;
    said.remove_prefix(prefix.size());
    if (is_row(said, row)) return true;
  }
  // No form of the line matched, with or without its prefixes.
  return false;
}

// The text is split at each newline. A final newline ends the last line and does not start an
// empty one. Empty lines in between are kept. Empty text gives no lines, so a run that printed
// nothing matches no row.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  // `end` is declared in the loop header so that the step can jump past the newline just found.
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // A line without a final newline still ends at the text's size, so "a\nb" gives "a" and "b".
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// ---- runs ----

std::string word(const std::string& text) { return platform::shell_word(text); }

// One start of a program, gaml2kov unless named, through the emulator
// where there is one, after the shell words `before` (a variable, a limit,
// `cd`, another user's rights).
struct Run {
  // The program's arguments; command_of passes each through `word`, so an empty argument or one
  // holding spaces still reaches the program as one argument.
  std::vector<std::string> arguments;
  // Shell text put before the command as it is, so it may hold variable settings, "cd ... &&",
  // "umask ...;", or a command such as unshare, env or setpriv that then runs the program.
  std::string before = "";
  // The program to start. kovinfo() puts KOVINFO here, and Ordinary::run swaps either one for the
  // copy in the shared folder.
  std::string program = GAML2KOV_HOST;
  // The emulator's runner. It is empty where the host runs as it is, and command_of then leaves it
  // out.
  std::string runner = GAML2KOV_HOST_RUNNER;
};

// Builds the shell line that is run, which is also the key Runs stores the output under. Cases
// with equal runs therefore share one process. For example, the `before` "umask 0222;" gives
// "umask 0222; ", then the runner if there is one, then the program and each argument, each passed
// through `word`.
std::string command_of(const Run& run) {
  // An empty `before` leaves only a leading space, which the shell ignores.
  std::string command = run.before + " ";
  if (!run.runner.empty()) command += word(run.runner) + " ";
  command += word(run.program);
  for (const std::string& argument : run.arguments) command += " " + word(argument);
  return command;
}

// What each run printed on standard error, each run made once.
class Runs {
 public:
  // The command runs only the first time it is asked for. Later calls with the same command string
  // return the stored text. The returned reference stays valid while Runs lives, since std::map
  // never moves its elements when another is added.
  const std::string& said(const Run& run) {
    const std::string command = command_of(run);
    // `added` is true only for a command not seen before, and the text is then still empty.
    const auto [found, added] = said_.try_emplace(command);
    if (added) {
      // Every run writes its standard error to the same file in the test's home. The shell
      // truncates that file before the program starts, so what is read back is this run's output
      // alone.
      const std::string err = testsupport::home() + "/run.err";
      // Standard output is thrown away and the exit status is ignored. Only the lines printed on
      // standard error are checked against the page.
      std::system((command + " >/dev/null 2>" + word(err)).c_str());
      // The text is stored under the command, so reading the shared file again later cannot mix
      // runs.
      found->second = testsupport::read_file(err);
    }
    // Returns the stored text, whether it was just made or made by an earlier case.
    return found->second;
  }
  // Every command run so far with its output. The first test's second pass reads it to check each
  // line printed.
  const std::map<std::string, std::string>& all() const { return said_; }

 private:
  // Keyed by the whole command string, so the same program and arguments with a different `before`
  // are different runs.
  std::map<std::string, std::string> said_;
};

// A row and the run that prints its line.
struct Case {
  // Compared word for word with the page's rows by EveryRowOfTheTablesHasACase, and with printed
  // lines, placeholders and all, by line_is_row.
  std::string row;  // as the page's table gives it
  // A run may serve many cases. The first test starts it once through Runs, whichever case asks
  // first.
  Run run;
  // When this is not empty, the case's run is not started. The reason joins the skip message, and
  // many cases with the same reason report it once.
  std::string lacking = "";  // what this machine lacks for the run, in the words of testsupport::missing
};

// Whether the programs run here are built with AddressSanitizer.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAML2KOV_SANITIZED_HOST 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(GAML2KOV_SANITIZED_HOST)
// True when this test itself is built with AddressSanitizer. The test takes that to hold for the
// host programs too, and uses it only to choose why the case without /proc is skipped.
constexpr bool kSanitizedHost = true;
#else
// Without the sanitizer, the case without /proc depends only on whether a mount namespace can be
// made.
constexpr bool kSanitizedHost = false;
#endif

// A row of the page whose line no case here makes, and why.
struct Unmade {
  // The row's text, word for word as the page gives it.
  const char* row;
  // Why no case here prints the row: what it takes to print it, and where another test holds its
  // line.
  const char* why;
};
// These rows count as covered although no case makes them. The second test also requires each of
// them to be on the page, so an entry whose row has left the page fails there. A new row belongs
// here only when no run of a host program can print its line.
constexpr Unmade kUnmade[] = {
    {"FILE cannot be read as X-Y pairs: the table holds more rows of values than the N points a spectrum holds: line N "
     "holds the first beyond them",
     "printed only for a table of more than 16777216 rows; "
     "XyText.MoreRowsThanASpectrumHoldsAreRefusedAtTheFirstBeyond holds it against a smaller most"},
    {"FILE cannot be read as X-Y pairs: it changed while it was read",
     "printed only where another program writes the file between the reader's two readings; "
     "XyText.AFileChangedBetweenItsReadingsIsRefused holds it"},
    {"install: a PREFIX or DESTDIR that holds \"\\\" cannot be used: CMake, which installs, reads it as \"/\"",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"uninstall: a PREFIX or DESTDIR that holds \"\\\" cannot be used: CMake, which installs, reads it as \"/\"",
     "printed by make uninstall, with the words of make install; "
     "Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds those"},
    {"ITEM belongs to another user, who could change the program this command runs: install gaml2kov in folders only "
     "you may change",
     "printed by an installed launcher; Install.TheInstalledProgramsRunByNameAndUninstallLeavesNothing holds it"},
    {"ITEM may be written by its group or by others, who could change the program this command runs: install gaml2kov "
     "in folders only you may change",
     "printed by an installed launcher; Install.TheInstalledProgramsRunByNameAndUninstallLeavesNothing holds it"},
    {"ITEM cannot be looked at, so whether another user could change the program this command runs is not known",
     "printed by an installed launcher, only for a folder on the way this user may not enter, which no folder of the "
     "tests is"},
    {"ITEM is a link, so whether another user could change the program this command runs is not known",
     "printed by an installed launcher, only for a folder that became a link as it was looked at"},
    {"install: a PREFIX or DESTDIR that holds a newline cannot be used: the list of what is installed holds a name a "
     "line",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"install: a PREFIX or DESTDIR that holds \";\" cannot be used: CMake, which installs, reads it as a list of names",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"install: not installed in PATH: ITEM belongs to another user, who could change what the installed programs run: "
     "choose a PREFIX in folders only you may change",
     "printed by make install, as a folder of another user on the way is; the other refusals of "
     "Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten hold the words"},
    {"install: not installed in PATH: ITEM may be written by its group or by others, who could change what the "
     "installed programs run: choose a PREFIX in folders only you may change",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"install: a PREFIX or DESTDIR that holds \"..\" after a folder that is not there cannot be used: the install "
     "would make that folder outside the prefix",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"uninstall: a PREFIX or DESTDIR that holds \"..\" after a folder that is not there cannot be used: the install "
     "would make that folder outside the prefix",
     "printed by make uninstall, with the words of make install; "
     "Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds those"},
    {"install: nothing installed: FOLDER holds no build: run make install, which builds it",
     "printed by make install-built; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten "
     "holds it"},
    {"install: not installed in PATH: ITEM, where the install puts a file of its own, REASON: remove it, or choose "
     "another PREFIX",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it "
     "for each REASON"},
    {"install: not installed in PATH: ITEM is not a folder, where the install needs one to put its files in: remove "
     "it, or choose another PREFIX",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"nothing installed: gaml2kov is installed by make install, which first checks that no other account could change "
     "what it installs: run make install, with PREFIX and DESTDIR as you need them",
     "printed by CMake for a cmake --install run by hand; "
     "Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"install: not installed in PATH: ITEM is a link of another user, who could change what the installed programs "
     "run: choose a PREFIX in folders only you may change",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"install: not installed in PATH: ITEM has an access list, through which another user could change what the "
     "installed programs run: choose a PREFIX in folders without one",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it"},
    {"uninstall: nothing removed from PATH: ITEM is a link of another user, who could have changed what would be "
     "removed",
     "printed by make uninstall; Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames "
     "holds it"},
    {"uninstall: nothing removed from PATH: ITEM has an access list, through which another user could have changed "
     "what would be removed",
     "printed by make uninstall; Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames "
     "holds it"},
    {"install: not installed in PATH: ITEM cannot be looked at, so whether another user could change what the "
     "installed programs run is not known",
     "printed by make install, only for a folder on the way this user may not enter, which no folder of the tests is"},
    {"install: not installed in PATH: ITEM is a link, so whether another user could change what the installed "
     "programs run is not known",
     "printed by make install; Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds it "
     "for a link where the documents go"},
    {"uninstall: a PREFIX or DESTDIR that holds a newline cannot be used: the list of what is installed holds a name "
     "a line",
     "printed by make uninstall, with the words of make install; "
     "Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds those"},
    {"uninstall: a PREFIX or DESTDIR that holds \";\" cannot be used: CMake, which installs, reads it as a list of "
     "names",
     "printed by make uninstall, with the words of make install; "
     "Install.APrefixItCannotCarryOrOthersMayChangeIsRefusedBeforeAnythingIsWritten holds those"},
    {"uninstall: nothing removed from PATH: ITEM belongs to another user, who could have changed what would be removed",
     "printed by make uninstall; Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames "
     "holds it"},
    {"uninstall: nothing removed from PATH: ITEM may be written by its group or by others, who could have changed "
     "what would be removed",
     "printed by make uninstall; Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames "
     "holds it"},
    {"uninstall: nothing removed from PATH: ITEM cannot be looked at, so whether another user changed what would be "
     "removed is not known",
     "printed by make uninstall, only for a folder on the way this user may not enter, which no folder of the tests "
     "is"},
    {"uninstall: nothing removed from PATH: ITEM is a link, which is not followed",
     "printed by make uninstall; Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames "
     "holds it"},
    {"uninstall: nothing removed from PATH: the record ITEM is not a file",
     "printed by make uninstall, only for a record changed by hand; "
     "Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames holds the refusal of a changed "
     "record"},
    {"uninstall: nothing removed from PATH: the record ITEM holds a line the install does not write: TEXT",
     "printed by make uninstall, only for a record changed by hand; "
     "Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames holds the refusal of a changed "
     "record"},
    {"uninstall: nothing removed from PATH: the record ITEM names TEXT, which is not a name inside the prefix",
     "printed by make uninstall; Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames "
     "holds it"},
    {"uninstall: cannot remove PATH: it is a folder, not the file the install put there",
     "printed by make uninstall; Install.UninstallRemovesOnlyWhatTheInstallMadeAsARecordNoOneElseCouldChangeNames "
     "holds it"},
    {"uninstall: cannot remove PATH: REASON",
     "printed by make uninstall, only for a file it may not remove, which root may"},
    {"stopped: N converted, M failed, K not converted",
     "a stop at a chosen point of a batch; Batch.AStopLeavesOnlyWholeFilesAndCountsWhatWasDone holds it"},
    {"the batch could not wait for its conversions, so it stopped them: REASON",
     "only a system that refuses poll for a process whose descriptors it took; Batch.AWaitTheSystemRefusesEndsTheRun "
     "holds the run's end the host words"},
    {"cannot convert IN into FOLDER: its conversion ended by the signal TEXT",
     "a worker killed while it converts; Batch.AConversionWhoseProcessEndsStopsNothing holds it"},
    {"cannot convert IN into FOLDER: its conversion ended its process before it was done",
     "only a conversion that exits its process, which no code of the host does"},
    {"cannot convert IN into FOLDER: no process could be started for it: REASON",
     "only a system that gives no more processes"},
    {"cannot read the names in the input folder IN",
     "only a folder the user may not read, which root, who runs CI, reads all the same"},
    {"cannot convert IN to OUT: the library could not write it in the output's format",
     "only a spectrum the format's writer fails on past the host's checks, such as more than 16,777,216 points to "
     "JCAMP-DX, seconds of work under emulation"},
    {"cannot convert IN to OUT: no file could be made in the store's temp folder",
     "only a store whose temp folder takes no file, which a store the host accepts always has"},
    {"cannot convert IN to OUT: the group of N traces needs M sections, and a group file holds at most 65535",
     "a document of some 9,400 traces, seconds of work under emulation; tests/converter/group_capacity_test.cpp "
     "holds the words"},
    {"cannot convert IN to OUT: the output belongs to another user or group, which a file made in its place could "
     "not keep",
     "only a file made by another user while the conversion runs; before, the output is refused in other words"},
    {"cannot convert IN to OUT: the output is in an append-only folder, from which nothing can be removed or renamed "
     "over, so it cannot be saved there",
     "only a folder made append-only while the conversion runs; before, the output is refused in other words, and "
     "Files.NothingIsMadeInAnAppendOnlyFolder holds the error the host words"},
    {"the folder made beside the output to stage it could not be removed, FOLDER: REASON",
     "only a folder made append-only or immutable while a save runs; Files.AStagingFolderThatCannotBeRemovedIsNamed "
     "holds what the hosts word"},
    {"cannot open the input IN: another program holds it", "share modes hold only among the handles of one process"},
    {"FILE cannot be read as X-Y pairs: it could not be read: REASON",
     "only a file the system fails to read once it is open (an input/output error of its disk)"},
    {"FILE cannot be read as X-Y pairs: there is no memory for its values", "only a heap without room for the values"},
    {"OUT: trace N (\"NAME\"): its history could not be stored, so the spectrum has none",
     "only a heap without room for a copy of a history the native file holds"},
    {"cannot call DllRegisterServer: cannot load PATH (ITEM cannot be looked at: REASON, so whether another user "
     "could replace the module is not known): 0x800401F8 (the server module cannot be loaded)",
     "only a process out of descriptors or memory; Modules.ACheckThatCannotLookLoadsNothing holds it"},
    {"the store PATH is not safe to use, ITEM cannot be looked at: REASON: set GAML2KOV_HOME to a folder of your own",
     "only an access list the kernel will not hand out, or a process out of memory"},
    {"the store PATH is not safe to use, ITEM cannot be resolved: set GAML2KOV_HOME to a folder of your own",
     "a folder that exists but has no real path, which no file system here gives"},
    {"cannot test the format of FILE: CODE (MEANING), given without a reason by the GAML converter PATH",
     "only a server out of memory"},
    {"cannot test the format of FILE: CODE (MEANING), given without a reason by the GAML converter PATH, which is not "
     "the one built beside this program: run gaml2kov register PATH",
     "only a module of another build whose format test fails other than by refusing the file, which the stand-in of "
     "an older build does not"},
    {"cannot convert IN to OUT: the folder made beside the output to stage it was replaced by another before it was "
     "used, so nothing was written: convert into a folder only you may change",
     "another user replacing the staging folder between its making and its use; "
     "Staging.WhatIsPutInPlaceOfTheStagingFolderIsNeverWrittenIn holds it"},
    {"cannot convert IN to OUT: every name drawn at random for a folder beside the output to stage it was taken, so "
     "nothing was written: convert into a folder only you may change",
     "a hundred names of eight random letters and digits each found taken, which no folder of 62^8 names gives"},
    {"cannot convert IN to OUT: others may rename what is in the output's folder, and its file system keeps no birth "
     "times, so the folder made beside the output to stage it could not be told from a folder of yours put in its "
     "place, and nothing was written: convert into a folder only you may change",
     "only another user exchanging a folder of the user's for the staging folder the moment it is made, or a file "
     "system whose clock lags; Staging.SavesWhereTheFileSystemKeepsNoBirthTimes holds the error the host words"},
    {"cannot convert IN to OUT: no name could be drawn at random for a folder beside the output to stage it, since "
     "neither getrandom nor /dev/urandom gives random bytes here, so nothing was written",
     "only a kernel without getrandom and without /dev/urandom; Staging.NamesAreDrawnWhereGetrandomFails holds the "
     "error the host words"},
};

// The files and runs of a user without root's rights: this user where it
// is not root, else user 65534, which runs copies of the programs (and of
// the emulator's runner) in a folder of /tmp it may enter, with a store
// of its own in `own`.
struct Ordinary {
  // The folder in /tmp that the runs as user 65534 work in. Members are set up in declaration
  // order, so this one exists before the copies below are made in it.
  testsupport::OtherUserFolder shared;
  // Only a root run moves its cases to user 65534. Any other user already lacks root's rights and
  // runs them as itself.
  bool as_other = geteuid() == 0;
  // Copies of the programs made in the shared folder. Runs as user 65534 start these copies
  // instead of the build's own paths.
  std::string program = shared.copy(GAML2KOV_HOST);
  std::string kovinfo = shared.copy(KOVINFO);
  // An empty runner macro means no emulator, so no copy of a runner is made and the runs start the
  // program directly.
  std::string runner = *GAML2KOV_HOST_RUNNER == '\0' ? std::string() : shared.copy(GAML2KOV_HOST_RUNNER);
  // The example document, copied where the runs of user 65534 read their input.
  std::string gaml = shared.copy(std::string(GAML2KOV_EXAMPLES) + "/single_trace.gaml");
  // The folder of user 65534's own store and of the outputs root prepares for it.
  // make_ordinary_files makes it, and register_modules moves the store into it.
  std::string own = shared.path() + "/own";
  // Files of root's and of user 65534 side by side: root is needed, whoever runs the test.
  std::string lacking_root = [this] {
    const std::string root = testsupport::missing({Privilege::kGiveFilesAway});
    // An empty string means both needs are met.
    return !root.empty() ? root : testsupport::missing_for_other_user(shared.path(), program);
  }();
  // Root gives user 65534 the files of its runs.
  std::string lacking = as_other ? lacking_root : "";

  // The run as the user; `as_65534` whoever runs the test.
  Run run(Run as_is, bool as_65534 = false) const {
    // The run is left as it is when this user is not root and the case does not ask for user
    // 65534, since this user already lacks root's rights.
    if (!as_other && !as_65534) return as_is;
    // The run starts in the shared folder with a store in `own`. The case's own `before` follows
    // the default GAML2KOV_HOME, so a store it names is the one the program sees, because the
    // shell takes the later of two settings. setpriv then drops to user and group 65534 with no
    // other groups and runs what follows.
    as_is.before = "cd " + word(shared.path()) + " && GAML2KOV_HOME=" + word(own + "/store") + " " + as_is.before +
                   " setpriv --reuid=65534 --regid=65534 --clear-groups";
    // A kovinfo run goes to its copy. Every other program, the host included, goes to the copy of
    // gaml2kov.
    as_is.program = as_is.program == KOVINFO ? kovinfo : program;
    // The copy of the runner, empty where there is no emulator.
    as_is.runner = runner;
    return as_is;
  }
  // Gives the path, and what is in it, to the user of such runs.
  void give(const std::string& path, bool to_65534 = false) const {
    // Without root's right to give files away, nothing is changed and nothing is reported. A case
    // that needs the change is skipped through `lacking` instead.
    if ((as_other || to_65534) && lacking_root.empty()) std::system(("chown -R 65534:65534 " + word(path)).c_str());
  }
};

// A user id that the password database does not know.
uid_t unknown_user() {
  // Counting starts at 54321 and goes up until getpwuid finds no entry. A run with this id then
  // has no password entry, and so no home folder from the database.
  uid_t user = 54321;
  while (getpwuid(user) != nullptr) ++user;
  return user;
}

// The files, folders and stores the cases read, made without starting a
// program; `register_modules` starts the host for the stores' modules.
class Scene {
 public:
  // Builds every file and folder relative to the test's home before any program runs. None of it
  // needs the host, so the second test can build it without registering modules. Order matters
  // where a step reads an earlier one: links point at files just made, and a folder's mode is set
  // after what goes inside it has been made.
  Scene() {
    // These folders are made first, with their parents. The last is a folder put where the store
    // "folder-for-settings" has a settings file, so reading that file fails.
    for (const char* folder :
         {"out", "append-only-folder", "a-folder", "gone-input", "gone-store", "open-folder", "stores/bare",
          "stores/read-only",
          "stores/real", "stores/full", "stores/folder-for-settings/windows/win.ini"})
      testsupport::make_folder(folder);
    // Text in no format. It serves as a module that cannot be loaded, a store path that is a file,
    // a file validate refuses, an input the batch cannot convert, and a file kovinfo does not
    // read.
    notes_ = testsupport::write_file("notes", "Polystyrene, 32 scans\n");
    // A plain file where a case names an output folder, for the row "is not a folder".
    testsupport::write_file("plain", "not a folder");
    // Named pipes as input and output. This process never opens them, so making them cannot block.
    mkfifo(in("pipe.gaml").c_str(), 0600);
    mkfifo(out("pipe.spa").c_str(), 0600);
    // A socket file at an output's name, for the row "is a socket".
    make_socket(out("socket.spa"));
    // Each link names itself, relative to its own folder, so following it loops.
    std::filesystem::create_symlink("loop.gaml", in("loop.gaml"));
    // A link to a name that nothing has, for the row "a link to a file that does not exist".
    std::filesystem::create_symlink("nowhere.spa", out("dangling.spa"));
    std::filesystem::create_symlink("loop.spa", out("loop.spa"));
    // Outputs that already exist, each holding three bytes, so each case meets a file already in
    // place.
    for (const char* name : {"read-only.spa", "run:1.spa", "immutable.spa", "append-only.spa"})
      testsupport::write_file("out/" + std::string(name), "old");
    // Mode 0444 lets no one write the file, for the row "is read-only".
    chmod(out("read-only.spa").c_str(), 0444);
    // The link's own name is plain, but it leads to a file whose name holds a colon, for the row
    // that names the link's target.
    std::filesystem::create_symlink("run:1.spa", out("colon.spa"));
    // Stores that others may write, in part or where the store is to be
    // made; one whose settings file is a folder, and one with a hive line
    // its writer would not write.
    chmod(in("open-folder").c_str(), 0777);
    // A store folder everyone may write, whose mend the row gives as "chmod -R go-w".
    chmod(testsupport::make_folder("stores/open").c_str(), 0777);
    // A module file anyone may write, outside every store. The store "linked" reaches it through a
    // link, so the store's check follows the link to its target and names that file.
    const std::string writable = testsupport::write_file("elsewhere/module.so", "");
    chmod(writable.c_str(), 0666);
    testsupport::make_folder("stores/linked/windows/system");
    std::filesystem::create_symlink(writable, store("linked") + "/windows/system/module.so");
    // A hive file whose third line is neither a section nor a value, for the row "bad line N in
    // FILE".
    testsupport::write_file("stores/bad-hive/registry/HKEY_CURRENT_USER.txt",
                            "; Registry hive HKEY_CURRENT_USER\n[Software]\nnot a value\n");
    // A link, relative to the home folder, to a folder not yet made. Used as a store, it names a
    // target that does not exist.
    std::filesystem::create_directory_symlink("not-made-yet", in("store-link"));
    // A module in a folder others may write; a folder of modules opened
    // after its module was registered; a store folder whose default access
    // list lets another user write what is made in it.
    testsupport::place_module(GAMLREADER_MODULE, in("modules-open/gamlreader.so"));
    chmod(in("modules-open").c_str(), 0777);
    // Placed in folders that are still private. register_modules registers these modules first and
    // only then opens the folders to everyone.
    testsupport::place_module(GAML2KOV_MODULE, in("opened-later/libgaml2kov.so"));
    testsupport::place_module(GAMLREADER_MODULE, in("reader-opened/gamlreader.so"));
    testsupport::make_folder("stores/default-list/registry");
    // Skipped where access lists cannot be set. The case that needs this list reports the same
    // reason.
    if (lacking_lists_.empty()) {
      using testsupport::AclLine;
      // The owner, user 65534 and the mask get read, write and enter rights (7), and the owning
      // group and others get none. Through this list, user 65534 could write whatever is made in
      // the folder.
      testsupport::set_access_list(store("default-list") + "/registry",
                                   {{testsupport::kAclOwner, 7}, {testsupport::kAclUser, 7, 65534},
                                    {testsupport::kAclOwningGroup, 0}, {testsupport::kAclMask, 7},
                                    {testsupport::kAclOthers, 0}},
                                   true);
    }
    // Another user's store, and a link of another user's on the way to one;
    // another user's link to a file of this user's in a sticky folder
    // others may write, and in a team's folder, and this user's link to
    // each.
    if (lacking_chown_.empty()) {
      // The store belongs to user 65534, and for that reason alone it is refused.
      chown(testsupport::make_folder("stores/planted").c_str(), 65534, 65534);
      std::filesystem::create_directory_symlink(store("real"), in("others-link"));
      // lchown changes the link itself, not the folder it leads to. The store beyond stays this
      // user's, and only the link on the way to it is another's.
      lchown(in("others-link").c_str(), 65534, 65534);
      // Sticky and writable by everyone, as /tmp is.
      chmod(testsupport::make_folder("sticky").c_str(), 01777);
      // User 65534's link in the sticky folder points at this user's file. The case must refuse to
      // follow it, so the thesis is never overwritten.
      std::filesystem::create_symlink(testsupport::write_file("thesis.spa", "thesis"), in("sticky/planted.spa"));
      lchown(in("sticky/planted.spa").c_str(), 65534, 65534);
      // This user's own link to that link, for the rows "leads to LINK".
      std::filesystem::create_symlink(in("sticky/planted.spa"), out("through-planted.spa"));
      // Mode 02770 is setgid and writable by the group, but not sticky. Another user's link here
      // is refused because of its owner, not because of the sticky rule.
      chmod(testsupport::make_folder("team").c_str(), 02770);
      // The same target as the sticky folder's link, so the two cases differ only in the folder
      // the link lies in.
      std::filesystem::create_symlink(in("thesis.spa"), in("team/planted.spa"));
      lchown(in("team/planted.spa").c_str(), 65534, 65534);
      std::filesystem::create_symlink(in("team/planted.spa"), out("through-team-planted.spa"));
      // The same for inputs: another user's link to the example in the sticky folder, and this
      // user's link to that link.
      std::filesystem::create_symlink(std::string(GAML2KOV_EXAMPLES) + "/single_trace.gaml", in("sticky/planted.gaml"));
      lchown(in("sticky/planted.gaml").c_str(), 65534, 65534);
      std::filesystem::create_symlink(in("sticky/planted.gaml"), in("through-planted.gaml"));
      // A module owned by user 65534, which registration refuses.
      lchown(testsupport::place_module(GAMLREADER_MODULE, in("others-module.so")).c_str(), 65534, 65534);
    }
    if (lacking_flags_.empty()) {
      // Set only where the privilege exists. The destructor clears them on the same condition,
      // since these files and this folder could not be removed otherwise.
      testsupport::set_immutable(out("immutable.spa"), true);
      testsupport::set_append_only(out("append-only.spa"), true);
      testsupport::set_append_only(in("append-only-folder"), true);
    }
    // Both documents are made once, here, and their paths are kept for the cases that read them.
    many_traces_ = document("many-traces", many_traces());
    // One trace with two X values, from 4000 to 400, and 65536 Y values. The "no room" case
    // converts it under a file size limit that its output goes past.
    large_ = document("large", trace("large", xdata({4000, 400}, large_ydata())));
    // This reads `ordinary_`, which, like every member, is set up before the constructor body
    // runs.
    make_ordinary_files();
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  // What no one, or only root, could remove is given back.
  ~Scene() {
    if (lacking_flags_.empty()) {
      testsupport::set_immutable(out("immutable.spa"), false);
      testsupport::set_append_only(out("append-only.spa"), false);
      testsupport::set_append_only(in("append-only-folder"), false);
    }
    // Folders that were left without even their owner's rights are opened again, so that they can
    // be walked and removed afterwards.
    for (const std::string& folder :
         {ordinary_.shared.path() + "/barred", ordinary_.own + "/changeless", ordinary_.own + "/unreadable"})
      chmod(folder.c_str(), 0700);
  }

  // Registers the modules of the stores that need them: the test's own
  // store has the converter and the reader (not the writer), the store
  // "writer" the converter and the writer.
  void register_modules() const {
    // Runs the host's register command with GAML2KOV_HOME set to `store`, or with no setting when
    // `store` is empty, so the run's usual store is used. A non-zero exit status fails the test
    // and names the module and the store.
    auto registered = [](const std::string& module, const std::string& store) {
      const Run run{{"register", module}, store.empty() ? "" : "GAML2KOV_HOME=" + word(store)};
      EXPECT_EQ(std::system((command_of(run) + " >/dev/null").c_str()), 0) << module << " in " << store;
    };
    // The test's own store gets the converter and the reader. The writer stays out, so converting
    // a group to GAML meets "the GAML writer is not registered".
    registered(GAML2KOV_MODULE, "");
    registered(GAMLREADER_MODULE, "");
    // Native files for kovinfo: a spectrum, and a group of none.
    for (const auto& [document, native] : {std::pair{std::string(GAML2KOV_EXAMPLES) + "/single_trace.gaml", spectrum()},
                                           std::pair{this->document("no-spectrum", ""), empty_group()}}) {
      // A Run with only arguments: the host program and runner, with no `before`.
      const Run converted{{"convert", document, native}};
      // Standard error is thrown away here, and only the exit status decides.
      EXPECT_EQ(std::system((command_of(converted) + " 2>/dev/null").c_str()), 0) << native;
    }
    // A store with only the converter, for the row "the GAML reader is not registered".
    registered(GAML2KOV_MODULE, store("reader-less"));
    // The converter together with NEGATIVE_READER_MODULE, for the row of a code given without a
    // reason.
    registered(GAML2KOV_MODULE, store("negative"));
    registered(NEGATIVE_READER_MODULE, store("negative"));
    // The module of an older build registered over the converter, whose
    // registration names the class by its ProgID: in a copy of such a store.
    std::filesystem::copy(store("reader-less"), store("older"), std::filesystem::copy_options::recursive);
    // The older module's registration goes over the converter's in the copy, for the rows that
    // name a converter other than the one built beside the program.
    registered(OLDER_CONVERTER_MODULE, store("older"));
    // The converter and the writer, for a file the library reads saved as GAML.
    std::filesystem::copy(store("reader-less"), store("writer"), std::filesystem::copy_options::recursive);
    registered(GAMLWRITER_MODULE, store("writer"));
    // Registered through links that then lead to nothing, and to a module
    // that does not serve the converter's class.
    for (const char* name : {"gone", "switched"}) {
      std::filesystem::create_symlink(GAML2KOV_MODULE, in(std::string(name) + ".so"));
      registered(in(std::string(name) + ".so"), store(name));
    }
    // Registered while its folder is still private, then opened to everyone. The check made at
    // load time then sees what registration did not.
    registered(in("opened-later/libgaml2kov.so"), store("opened-later"));
    chmod(in("opened-later").c_str(), 0777);
    // The same order for the reader, in a copy of the converter's store.
    std::filesystem::copy(store("reader-less"), store("reader-opened"), std::filesystem::copy_options::recursive);
    registered(in("reader-opened/gamlreader.so"), store("reader-opened"));
    chmod(in("reader-opened").c_str(), 0777);
    // Removed only after both stores have registered. "gone" then names a path that leads nowhere,
    // and "switched" a link that now leads to the reader module, which does not serve the
    // converter's class.
    std::filesystem::remove(in("gone.so"));
    std::filesystem::remove(in("switched.so"));
    std::filesystem::create_symlink(GAMLREADER_MODULE, in("switched.so"));
    // The store of user 65534 is made by root, where the host takes it,
    // and then given to that user.
    if (lacking_attributes_.empty()) {
      // Root registers into a store in the shared folder. The store is then renamed into `own` and
      // given, with its contents, to user 65534.
      const std::string made = ordinary_.shared.path() + "/store";
      // The copies in the shared folder are registered, so the paths the store records lie where
      // user 65534's runs go.
      for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE}) registered(ordinary_.shared.copy(module), made);
      std::filesystem::rename(made, ordinary_.own + "/store");
      ordinary_.give(ordinary_.own + "/store", true);
    }
  }

  // Builds the path only. No file is made or checked.
  std::string in(const std::string& name) const { return home_ + "/" + name; }
  std::string out(const std::string& name) const { return home_ + "/out/" + name; }
  std::string store(const std::string& name) const { return home_ + "/stores/" + name; }
  // A copy of the file in the test's home, made once; its path.
  std::string own_copy(const std::string& file) const {
    const std::string copy = in(std::filesystem::path(file).filename());
    // An existing copy is kept, so a second call returns the same file untouched.
    if (!testsupport::file_exists(copy)) std::filesystem::copy_file(file, copy);
    return copy;
  }
  // register_modules writes this file and the empty group. Until it has run, these paths name
  // nothing.
  std::string spectrum() const { return in("spectrum.spa"); }
  std::string empty_group() const { return in("empty.spg"); }
  // A shell setting for `before` that points the run at one of the test's stores.
  std::string with_store(const std::string& name) const { return "GAML2KOV_HOME=" + word(store(name)); }
  const std::string& notes() const { return notes_; }
  const std::string& many_traces_document() const { return many_traces_; }
  const std::string& large_document() const { return large_; }
  const Ordinary& ordinary() const { return ordinary_; }
  const std::string& lacking_chown() const { return lacking_chown_; }
  const std::string& lacking_flags() const { return lacking_flags_; }
  const std::string& lacking_mount() const { return lacking_mount_; }
  const std::string& lacking_attributes() const { return lacking_attributes_; }
  const std::string& lacking_lists() const { return lacking_lists_; }
  // Why the copy of the host in /tmp may not run as this user.
  std::string lacking_exec() const {
    // A failed statvfs also counts as a folder programs may not run from, so the case is skipped
    // rather than run where it cannot start.
    struct statvfs folder;
    const bool noexec = statvfs(ordinary_.shared.path().c_str(), &folder) != 0 || (folder.f_flag & ST_NOEXEC) != 0;
    return noexec ? "needs a /tmp that programs may run from" : "";
  }

  // A document of the traces (their XML) in one experiment; its path.
  std::string document(const std::string& name, const std::string& traces) const {
    return testsupport::write_file(
        "documents/" + name + ".gaml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAML version=\"1.20\">\n<experiment>\n" + traces +
            "</experiment>\n</GAML>\n");
  }
  // A document of one trace "T" whose Ydata holds `content`.
  std::string ydata_document(const std::string& name, const std::string& content) const {
    return document(name, trace("T", xdata({1, 2}, "<Ydata units=\"ABSORBANCE\">" + content + "</Ydata>")));
  }

  // The attributes go in as given, so an empty count gives numvalues="", and the text need not be
  // base64.
  static std::string values(const char* format, const char* byte_order, const char* count, const char* text) {
    return std::string("<values format=\"") + format + "\" byteorder=\"" + byte_order + "\" numvalues=\"" + count +
           "\">" + text + "</values>";
  }
  // The name is not escaped, so it may carry a tab, a newline or any bytes into the attribute.
  static std::string trace(const std::string& name, const std::string& content) {
    return "<trace name=\"" + name + "\">" + content + "</trace>\n";
  }
  // The X values come first, then the children: Ydata or any other elements a case wants inside
  // the Xdata.
  static std::string xdata(const std::vector<double>& x, const std::string& children,
                           const std::string& units = "WAVENUMBER") {
    return "<Xdata units=\"" + units + "\">" + doubles(x) + children + "</Xdata>";
  }
  // The Y values, written as a base64 values element, with the units given.
  static std::string ydata(const std::vector<double>& y, const std::string& units = "ABSORBANCE") {
    return "<Ydata units=\"" + units + "\">" + doubles(y) + "</Ydata>";
  }
  // A single History parameter whose text goes in as it is. Its length and letters are what the
  // history notes count.
  static std::string history(const std::string& line) {
    return "<parameter group=\"History\" name=\"line1\">" + line + "</parameter>";
  }

 private:
  // The numbers as a `values` element of FLOAT64 in INTEL order.
  static std::string doubles(const std::vector<double>& numbers) {
    // The standard base64 alphabet. Each character's place in it is a 6-bit value.
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (double number : numbers) {
      uint64_t bits;
      // memcpy copies the double's bits into an integer without breaking aliasing rules. Taking
      // the low byte first then writes the bytes in little-endian order on any host, as INTEL byte
      // order asks.
      std::memcpy(&bits, &number, sizeof bits);
      for (int i = 0; i < 8; ++i) bytes += static_cast<char>(bits >> (8 * i) & 0xFF);
    }
    std::string text;
    // Every three bytes become four characters, and a last group of one or two bytes is padded
    // with '='. One double is 8 bytes: groups of 3, 3 and 2 give 4, 4 and 3 characters plus one
    // '=', 12 in all.
    for (size_t i = 0; i < bytes.size(); i += 3) {
      const size_t taken = std::min<size_t>(3, bytes.size() - i);
      uint32_t group = 0;
      // Bytes missing from a short group are read as zero, so the 24-bit group is always full
      // before it is cut into four 6-bit values.
      for (size_t j = 0; j < 3; ++j) group = group << 8 | (j < taken ? static_cast<uint8_t>(bytes[i + j]) : 0u);
      // With `taken` bytes, taken + 1 characters carry data and the rest are '='. For two bytes
      // that is characters 0, 1 and 2, then one '='.
      for (size_t j = 0; j < 4; ++j) text += j <= taken ? kDigits[group >> (18 - 6 * j) & 63] : '=';
    }
    // numvalues counts the doubles, not the bytes or characters.
    return "<values format=\"FLOAT64\" byteorder=\"INTEL\" numvalues=\"" + std::to_string(numbers.size()) + "\">" +
           text + "</values>";
  }
  // 65,536 Y values: more than a file of 128 KB holds.
  static std::string large_ydata() {
    // 1u << 16 gives 65536 values, running from 0 to 0.999 in steps of 0.001 and then starting
    // again.
    std::vector<double> y(1u << 16);
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i % 1000) / 1000.0;
    return ydata(y);
  }
  // One more trace than a group file numbers; the count is refused before any is read.
  static std::string many_traces() {
    // 10000 empty trace elements, one more than the 9999 a group file takes. Being empty does not
    // matter, since the count is refused before any trace is read.
    std::string traces;
    for (int i = 0; i < 10000; ++i) traces += "<trace/>";
    return traces + "\n";
  }
  // Bound from within its folder, in a child, so that a long TMPDIR does
  // not cut the socket's path to what an address holds.
  static void make_socket(const std::string& path) {
    // Every path from out() holds a slash, so `slash` splits the folder from the socket's name.
    const size_t slash = path.find_last_of('/');
    // The child changes only its own current folder, so the test process keeps its own. The child
    // ends with _exit, so no destructor or atexit handler of the test runs a second time.
    const pid_t child = fork();
    if (child == 0) {
      const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // Only the file name goes into sun_path, which holds little. Copying one byte less than its
      // size keeps the zeroed last byte as the end of the string.
      std::strncpy(address.sun_path, path.c_str() + slash + 1, sizeof address.sun_path - 1);
      // The socket stays behind as a file after the child exits, since nothing unlinks it. A
      // failure only gives exit status 1, which the parent does not read.
      _exit(chdir(path.substr(0, slash).c_str()) == 0 &&
                    bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                ? 0
                : 1);
    }
    // The parent waits so that the socket exists before any case runs.
    waitpid(child, nullptr, 0);
  }
  // What the runs of a user without root's rights read: an input it may
  // not read, a folder it may not enter, stores of its own that it may not
  // change or read; and, where root gives them, root's file that the user
  // may write, the user's own file in root's group, and the user's own
  // file with an attribute only root may give (a file capability).
  void make_ordinary_files() {
    const std::string& shared = ordinary_.shared.path();
    // A small document that no one but root may read once its mode is 0.
    std::ofstream(shared + "/denied.gaml") << "<GAML/>";
    chmod((shared + "/denied.gaml").c_str(), 0);
    // "here" is made before its parent loses all rights, since nothing could be made inside it
    // afterwards.
    std::filesystem::create_directories(shared + "/barred/here");
    chmod((shared + "/barred").c_str(), 0);
    std::filesystem::create_directories(ordinary_.own);
    // Mode 0700 keeps `own` private to its owner.
    chmod(ordinary_.own.c_str(), 0700);
    // "changeless" (0500) may be read and entered but not written. "unreadable" (0300) may be
    // written and entered but not listed. Each is given to user 65534, when root runs the test,
    // before its mode is set.
    for (const auto& [name, mode] : {std::pair{"changeless", 0500}, std::pair{"unreadable", 0300}}) {
      const std::string store = ordinary_.own + "/" + name;
      std::filesystem::create_directories(store);
      ordinary_.give(store);
      chmod(store.c_str(), static_cast<mode_t>(mode));
    }
    // Outputs that already exist. Root later gives two of them other owners and one an attribute.
    for (const char* name : {"roots.spa", "grouped.spa", "attributed.spa"})
      std::ofstream(ordinary_.own + "/" + name) << "old";
    // With `to_65534` set, everything in `own` goes to user 65534 whenever root's rights are
    // there, even when the other cases run as this user.
    ordinary_.give(ordinary_.own, true);
    // Without root none of the files below can be set up. The reason is kept for the cases that
    // read them, and the store of user 65534 is not made.
    if (!ordinary_.lacking_root.empty()) {
      lacking_attributes_ = ordinary_.lacking_root;
      return;
    }
    const std::string roots = ordinary_.own + "/roots.spa", grouped = ordinary_.own + "/grouped.spa";
    // Owned by root but writable by everyone, so user 65534 may open it. A file made in its place
    // would belong to user 65534, not to root.
    chown(roots.c_str(), 0, 0);
    chmod(roots.c_str(), 0666);
    // Owned by user 65534 in group 0, which that user is not in after setpriv clears its groups.
    // The group has read rights.
    chown(grouped.c_str(), 65534, 0);
    chmod(grouped.c_str(), 0640);
    // A file capability of no capabilities (revision 2): its owner may read it, but not give it to a file.
    const uint32_t capability[5] = {0x02000000, 0, 0, 0, 0};
    // Setting security.capability needs CAP_SETFCAP and a file system that keeps the attribute. A
    // failure only marks the case that needs it as skipped.
    if (setxattr((ordinary_.own + "/attributed.spa").c_str(), "security.capability", capability, sizeof capability,
                 0) != 0)
      lacking_attributes_ = "needs CAP_SETFCAP and a file system of /tmp that keeps file capabilities";
  }

  // Declared first, so it is set before the other members and the constructor body call in(),
  // out() and store().
  std::string home_ = testsupport::home();
  // Each of these is empty when the privilege is there. Otherwise it holds the reason that the
  // cases needing it give when skipped.
  std::string lacking_chown_ = testsupport::missing({Privilege::kGiveFilesAway});
  std::string lacking_flags_ = testsupport::missing({Privilege::kImmutableFiles});
  std::string lacking_mount_ = testsupport::missing({Privilege::kMountNamespace});
  std::string lacking_lists_ = testsupport::lacking_access_lists();
  // Left empty at first. make_ordinary_files fills it unless root prepared the file capability.
  std::string lacking_attributes_;
  // Paths of files made in the constructor, kept for their accessors.
  std::string notes_, many_traces_, large_;
  // Declared last. Setting it up makes the shared folder and copies the programs into it.
  Ordinary ordinary_;
};

// A convert run of one input and one output, after the shell text `before`.
Run convert(const std::string& in, const std::string& out, const std::string& before = "") {
  return {{"convert", in, out}, before};
}
// A validate run of one file and the name of the format it should be.
Run validate(const std::string& file, const char* format, const std::string& before = "") {
  return {{"validate", file, format}, before};
}
// The files become kovinfo's arguments as given, options such as --plot and --values included,
// with the default runner.
Run kovinfo(const std::vector<std::string>& files, const std::string& before = "") { return {files, before, KOVINFO}; }

// A path in the folder of example documents.
std::string example(const char* name) { return std::string(GAML2KOV_EXAMPLES) + "/" + name; }

// A JCAMP-DX file of the title and the table, from X 400 to 4000.
std::string jcamp_file(const std::string& title, int points, const std::string& table) {
  // The title goes in as it is. Every record ends in CRLF, as JCAMP-DX files from other programs
  // often do.
  return "##TITLE=" + title + "\r\n##JCAMP-DX=4.24\r\n##FIRSTX=400\r\n##LASTX=4000\r\n##NPOINTS=" +
         std::to_string(points) + "\r\n##XYDATA=(X++(Y..Y))\r\n" + table + "\r\n##END=\r\n";
}
// A peak table of one point and no XYDATA, which the library refuses as a list of peaks.
const std::string kJcampPeaks = "##TITLE=peaks\r\n##JCAMP-DX=5.01\r\n##PEAK TABLE=(XY..XY)\r\n400,1\r\n##END=\r\n";
// An NTUPLES table of one page, a form the library does not read.
const std::string kJcampNtuples =
    "##TITLE=pages\r\n##JCAMP-DX=5.01\r\n##NTUPLES=INFRARED SPECTRUM\r\n##VAR_NAME=WAVENUMBERS, ABSORBANCE\r\n"
    "##PAGE=1\r\n##DATA TABLE=(X++(Y..Y)), XYDATA\r\n400 100 200 300\r\n##END NTUPLES=INFRARED SPECTRUM\r\n"
    "##END=\r\n";

// A member of a native group made in this process: three points from X
// 400 to `last_x`, in the units given, each missing where `missing`.
struct Member {
  // The member's title, used as it is.
  std::string title;
  // Written into the header's unit fields after the spectrum is made, replacing what the making
  // gave them.
  uint32_t x_units = 1;
  uint32_t y_units = 17;
  // The X runs from 400 to this value, so two members with different values do not share one X.
  float last_x = 4000.0f;
  // The collection time passed to the making of the spectrum.
  GU4_TIME time = 0;
  // The first Y value. The other two are always 2 and 3.
  float first_y = 1.0f;
  // When set, all three Y values are NaN, giving a member with no value.
  bool missing = false;
};

// The native group file of the members, at the path; the path.
std::string native_group(const std::string& path, const std::vector<Member>& members) {
  // The Library object lives for the whole function, around both the making and the writing of the
  // spectra.
  const conversion::Library library;
  conversion::Spectra spectra;
  // Marked as a group, so the file is a group file even with a single member.
  spectra.group = true;
  for (const Member& member : members) {
    // NaN stands for a missing value, so a missing member has three of them and no value.
    const std::vector<float> y = member.missing ? std::vector<float>(3, NAN) : std::vector<float>{member.first_y, 2, 3};
    AP7_SPECTRUM* spectrum = madespectra::made(member.title, 400.0f, member.last_x, y, member.time);
    // A member that cannot be made is skipped without a message. The group then has fewer members,
    // and only the written file shows it.
    if (spectrum == nullptr) continue;
    spectra.members.push_back(spectrum);
    spectrum->header->data.x_units = member.x_units;
    spectrum->header->data.y_units = member.y_units;
  }
  // The folder is made first, since the write does not make it.
  testsupport::make_folder(std::filesystem::path(path).parent_path());
  // A failed write is reported, but the path is still returned, so the cases that name it still
  // run and fail visibly.
  EXPECT_TRUE(conversion::write(spectra, 0, path).saved) << path;
  return path;
}

// Every case: a row of the page each, in the page's order.
std::vector<Case> cases(const Scene& scene) {
  // The example of one trace serves as the input of most cases. The one of three traces serves the
  // group cases.
  const std::string gaml = example("single_trace.gaml"), group = example("three_traces.gaml");
  // The output of every case that does not need one of its own.
  const std::string spa = scene.out("x.spa");
  // The files, copies and shared folder of the other user's runs.
  const Ordinary& ordinary = scene.ordinary();
  const std::string& shared = ordinary.shared.path();
  // The read-only store: in a mount namespace of its own, the store folder is bind-mounted on
  // itself and then remounted read-only. sh receives the store path as $0 and runs, as "$@", the
  // program command that command_of appends after this text. Nothing outside the run sees the
  // read-only mount.
  const std::string read_only = scene.with_store("read-only") +
                                " unshare -m sh -c 'mount --make-rprivate / && mount --bind \"$0\" \"$0\" && "
                                "mount -o remount,ro,bind \"$0\" \"$0\" && exec \"$@\"' " +
                                word(scene.store("read-only"));
  // The id is taken once for this list.
  const std::string unknown = std::to_string(unknown_user());
  // A run with no HOME and no GAML2KOV_HOME, as a user id the password database does not know, so
  // no home folder can be found. It starts in the shared folder and uses the other user's copies.
  const std::string no_home = "cd " + word(shared) + " && env -u HOME -u GAML2KOV_HOME setpriv --reuid=" + unknown +
                              " --regid=" + unknown + " --clear-groups";
  // The shell enters the folder and then removes it. The program starts in a folder that no longer
  // exists and cannot follow a relative input.
  const std::string folder_gone =
      "cd " + word(scene.in("gone-input")) + " && rmdir " + word(scene.in("gone-input")) + " &&";
  const std::string long_folder = testsupport::long_named_folder("long-named");
  // The same removed folder, with a relative store, so that even naming the current folder fails.
  const std::string store_gone = "cd " + word(scene.in("gone-store")) + " && rmdir " + word(scene.in("gone-store")) +
                                 " && GAML2KOV_HOME=relative-store";
  const size_t out_folder = scene.out("").size();
  // The name is cut so the whole path is 260 bytes, one past the 259 the row names. If out("")
  // were 40 bytes, 216 n's and ".spa" would make 40 + 216 + 4 = 260.
  const std::string too_long = scene.out(std::string(260 - out_folder - 4, 'n') + ".spa");
  // The whole path is 257 bytes, within the general limit, so only the group output's own limit
  // refuses it.
  const std::string group_too_long = scene.out(std::string(257 - out_folder - 4, 'g') + ".spg");
  // At most the example's first 2000 bytes, so elements are left open and the XML is not
  // well-formed.
  const std::string cut = testsupport::write_file("documents/cut.gaml", testsupport::read_file(gaml).substr(0, 2000));
  // "<GAML version=" at byte 39, where the file test looks first, in a comment.
  const std::string other_root = testsupport::write_file(
      "documents/other-root.gaml", "<!--" + std::string(35, ' ') + "<GAML version=\"1.20\"-->\n<notes>a</notes>\n");
  // Each such case gets its own document and its own output, named after the case.
  auto convert_ydata = [&](const char* name, const std::string& content) {
    return convert(scene.ydata_document(name, content), scene.out(std::string(name) + ".spa"));
  };
  // A file the file test does not take for GAML, for what it finds in place of a GAML root.
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Written under `documents` with the ending .gaml, so only the bytes differ. Every such case
  // converts to the shared output `spa`.
  auto convert_not_gaml = [&](const char* name, const std::string& bytes) {
    return convert(testsupport::write_file("documents/" + std::string(name) + ".gaml", bytes), spa);
  };
  // JCAMP-DX as other programs write it: a UTF-8 title with a letter beyond
  // Windows-1252 and a time in words over a table of fewer values than its
  // count, and a link file of that spectrum and a peak table.
  std::string ten_lines = "400 0";
  // Ten rows with X from 400 to 4000 in steps of 400 and Y from 0 to 9, which fits jcamp_file's
  // FIRSTX and LASTX.
  for (int i = 1; i < 10; ++i) ten_lines += "\r\n" + std::to_string(400 + 400 * i) + " " + std::to_string(i);
  // NPOINTS says 20 for ten rows, which gives the note of a table holding fewer values than its
  // count.
  std::string short_table = jcamp_file("\xCE\xBB-scan", 20, ten_lines);
  // The date and time records go in before ##FIRSTX. The time is in words, in no form the reader
  // knows.
  short_table.insert(short_table.find("##FIRSTX"), "##DATE=2026-11-30\r\n##TIME=2 pm\r\n");
  const Run jcamp_noted = convert(testsupport::write_file("documents/short.jdx", short_table), scene.out("short.spa"));
  // The link file holds the whole short_table block, then the peak block, then its own END. The
  // peak block gives the note of a block left out.
  const std::string linked = testsupport::write_file(
      "documents/linked.jdx",
      "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n" + short_table + kJcampPeaks + "##END=\r\n");
  const Run jcamp_linked = convert(linked, scene.out("linked.spg"));
  // JCAMP-DX of a record after its table, over lines whose X are shifted
  // alike; a link of more blocks than it states, which the file ends
  // without the link's ##END.
  std::string shifted_lines = "700 0";
  // X from 700 to 4300, each 300 above where FIRSTX 400 and the step of 400 put it. The X are
  // shifted alike, so the step still fits.
  for (int i = 1; i < 10; ++i) shifted_lines += "\r\n" + std::to_string(700 + 400 * i) + " " + std::to_string(i);
  // ##MAXY after the table's rows is a record that follows the table, which the reader no longer
  // reads.
  const Run jcamp_after_table = convert(
      testsupport::write_file("documents/after-table.jdx", jcamp_file("after", 10, shifted_lines + "\r\n##MAXY=9")),
      scene.out("after-table.spa"));
  // BLOCKS=1 while two blocks follow, and no END closes the link after them: each block has only
  // its own.
  const Run jcamp_unclosed = convert(
      testsupport::write_file("documents/unclosed.jdx", "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n"
                                                        "##BLOCKS=1\r\n" +
                                                            jcamp_file("a", 10, ten_lines) + jcamp_file("b", 10, ten_lines)),
      scene.out("unclosed.spg"));
  // JCAMP-DX of units the native file does not know, dated at a leap second;
  // of X units not named; dated on a day no calendar has; and on a weekday
  // its day is not.
  auto jcamp_records = [&](const char* name, const std::string& records) {
    std::string text = jcamp_file(name, 10, ten_lines);
    // The records go in before ##FIRSTX, with the block's other header records.
    text.insert(text.find("##FIRSTX"), records);
    return convert(testsupport::write_file("documents/" + std::string(name) + ".jdx", text),
                   scene.out(std::string(name) + ".spa"));
  };
  // Units the native file does not know, and a time at second :60.
  const Run jcamp_unknown = jcamp_records("unknown", "##XUNITS=PIXELS\r\n##YUNITS=COUNTS\r\n##DATE=2016/12/31\r\n"
                                                     "##TIME=23:59:60\r\n");
  // The record holds only a comment after the equals sign, so it names no units.
  const Run jcamp_unnamed = jcamp_records("unnamed", "##XUNITS= $$ none\r\n");
  const Run jcamp_no_day = jcamp_records("no-day", "##DATE=2023-02-29T10:00:00\r\n");
  const Run jcamp_weekday = jcamp_records("weekday", "##DATE=Mon Mar 05 14:22:01 2024\r\n");
  // JCAMP-DX whose ##DELTAX and ##FIRSTY disagree with the table (its step
  // is 400, its first value 0) or are no number, whose ##DELTAX is stated
  // twice, otherwise, and whose ##YFACTOR takes its values nearer 0 than a
  // float keeps whole.
  const Run jcamp_restated =
      jcamp_records("restated", "##DELTAX=5\r\n##DELTAX=6\r\n##FIRSTY=1 2\r\n##YFACTOR=1E-50\r\n");
  // FIRSTY says 7 where the table's first Y is 0, so the table's values are kept.
  const Run jcamp_first_y = jcamp_records("first-y", "##DELTAX=1,0\r\n##FIRSTY=7\r\n");
  // JCAMP-DX times: the end of a day with a zone the reader does not read,
  // a zone with words after it, and a local time the clocks skipped, in a
  // zone whose rules the TZ text gives (Berlin's, from 02:00 to 03:00 on
  // the last Sunday of March), so no zone file is needed.
  const Run jcamp_midnight = jcamp_records("midnight", "##DATE=2024-03-05\r\n##TIME=24:00:00 CET\r\n");
  const Run jcamp_approximate = jcamp_records("approximate", "##DATE=2024-03-05\r\n##TIME=14:22 +01:00 approx.\r\n");
  std::string skipped_hour = jcamp_file("skipped", 10, ten_lines);
  skipped_hour.insert(skipped_hour.find("##FIRSTX"), "##DATE=2024-03-31T02:30:00\r\n");
  // TZ is given as a rule in text, so the skipped hour does not depend on a zone file being
  // installed.
  const Run jcamp_skipped = convert(testsupport::write_file("documents/skipped.jdx", skipped_hour),
                                    scene.out("skipped.spa"), "TZ=CET-1CEST,M3.5.0,M10.5.0/3");
  // JCAMP-DX dates and times left out: a date and a time in no form beside
  // ones read, a ##TIME beside the date's own, a fraction of a second; a
  // time without a date; a local time the clocks showed twice (Berlin's,
  // from 03:00 back to 02:00 on the last Sunday of October); and a link
  // block's own date.
  const Run jcamp_left_out = jcamp_records(
      "left-out", "##DATE=2024-03-05T10:00:00.5\r\n##LONGDATE=garbage\r\n##TIME=junk\r\n##TIME=11:00\r\n");
  // A time with no date at all, so the spectrum has no collection time.
  const Run jcamp_lone_time = jcamp_records("lone-time", "##TIME=14:22\r\n");
  std::string repeated_hour = jcamp_file("repeated", 10, ten_lines);
  repeated_hour.insert(repeated_hour.find("##FIRSTX"), "##DATE=2024-10-27T02:30:00\r\n");
  // The same rule as the skipped hour, for an hour that the clocks showed twice.
  const Run jcamp_repeated = convert(testsupport::write_file("documents/repeated.jdx", repeated_hour),
                                     scene.out("repeated.spa"), "TZ=CET-1CEST,M3.5.0,M10.5.0/3");
  // A date in the link block, which applies to none of the blocks it links.
  const std::string dated_link = testsupport::write_file(
      "documents/dated-link.jdx", "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##DATE=2024-03-05\r\n" +
                                      jcamp_file("member", 10, ten_lines) + "##END=\r\n");
  const Run jcamp_dated_link = convert(dated_link, scene.out("dated-link.spa"));
  // A root with a prefix, which a module of an older build does not take for GAML.
  const std::string prefixed = testsupport::write_file(
      "documents/prefixed.gaml", declaration + "<ns0:GAML xmlns:ns0=\"urn:example:gaml\" version=\"1.20\"/>\n");
  // A full disk under the store, in a mount namespace of the run's own: the
  // store of "gone" copied onto a small file system that is then filled.
  const std::string full = word(scene.store("full"));
  // The store folder "full" is mounted over with a 64 KB tmpfs in a namespace of its own. The
  // store "gone" is copied into it ($1), and it is filled from /dev/zero until the write fails.
  // `shift` drops $1, so "$@" is the program command that command_of appends.
  const std::string full_disk = "GAML2KOV_HOME=" + full +
                                " unshare -m sh -c 'mount --make-rprivate / && "
                                "mount -t tmpfs -o size=64k,mode=0700 none \"$0\" && cp -a \"$1/.\" \"$0\" && "
                                "{ cat /dev/zero >\"$0/filler\" 2>/dev/null; shift; exec \"$@\"; }' " +
                                full + " " + word(scene.store("gone"));
  // /proc is covered by an empty tmpfs for this run only. The trailing "sh" becomes $0, so "$@" is
  // the program command that follows.
  const std::string without_proc =
      "unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs none /proc && exec \"$@\"' sh";
  // Groups written whole, in batches: to X-Y pairs, one of units and a
  // title a heading row does not take back as they are, one whose members
  // do not share one X, one holding an infinite value; to JCAMP-DX, a title
  // longer than a block keeps, holding a line break; to VELMARAN, members of
  // two dates and titles of their own, and the group apart.
  const std::string long_title = std::string(40, 'L') + "\n" + std::string(40, 'L');
  const std::string unworded = native_group(scene.in("groups/unworded.spg"), {{"ratio", 40, 19}, {"tab\there", 40, 17}});
  // The second member's X ends at 3999, not 4000, so the two members do not share one X.
  const std::string apart = native_group(scene.in("groups/apart.spg"), {{"first"}, {"second", 1, 17, 3999.0f}});
  // A first Y of infinity gives the member an infinite value.
  const std::string infinite_member =
      native_group(scene.in("groups/infinite.spg"), {{"finite"}, {"infinite", 1, 17, 4000.0f, 0, INFINITY}});
  const std::string long_named_group = native_group(scene.in("groups/titled.spg"), {{long_title}, {"short"}});
  // Collection times 60 apart, so the members' times differ and the VELMARAN note names the first.
  const std::string two_dates =
      native_group(scene.in("groups/dated.spg"), {{"early", 1, 17, 4000.0f, 4000000000u}, {"late", 1, 17, 4000.0f, 4000000060u}});
  // Three groups converted in one run into a folder. Each refusal or note comes from its own
  // input, so several rows read this one run.
  const Run groups_to_pairs = {{"convert", unworded, apart, infinite_member, testsupport::make_folder("out/pairs"),
                                "--to", "csv"}};
  // To JCAMP-DX too, groups of percentages and of a member of missing
  // values, and a group of one member each so.
  const std::string percent = native_group(scene.in("groups/percent.spg"), {{"percent", 1, 16}, {"reflectance", 1, 11}});
  const std::string one_percent = native_group(scene.in("groups/one-percent.spg"), {{"percent", 1, 16}});
  const std::string missing_member =
      native_group(scene.in("groups/missing.spg"), {{"present"}, {"missing", 1, 17, 4000.0f, 0, 1.0f, true}});
  const std::string one_missing = native_group(scene.in("groups/one-missing.spg"), {{"missing", 1, 17, 4000.0f, 0, 1.0f, true}});
  // Five inputs in one run. The groups of one member carry the spectrum-level rows, and the larger
  // groups carry the member-level rows.
  const Run groups_to_jcamp = {{"convert", long_named_group, percent, one_percent, missing_member, one_missing,
                                testsupport::make_folder("out/jcamp"), "--to", "jdx"}};
  // A folder output with --to spc. "apart" also gives the row about X and Y units not shared.
  const Run groups_to_velmaran = {{"convert", two_dates, apart, testsupport::make_folder("out/velmaran"), "--to", "spc"}};
  using S = Scene;
  // Three X and three Y values, evenly spaced, for traces that should convert without a note of
  // their own.
  const std::vector<double> x = {10, 20, 30}, y = {1, 2, 3};
  const std::string water = "\xE6\xB0\xB4", in_tokyo = S::history("made in \xE6\x9D\xB1\xE4\xBA\xAC");
  // A laser frequency of 1e40, beyond what a 32-bit float holds.
  const std::string laser_beyond = "<parameter group=\"Spectrum Header\" name=\"LaserFreq\">1e40</parameter>";
  const std::string sample_header =
      "<parameter group=\"Archived Sample Interferogram Header\" name=\"Laser\">1</parameter>";
  // One document whose traces each give a different note. X values are uneven, Y values go past
  // float range, a trace is empty, a name is 255 letters, units are unknown or empty, X and Y
  // counts fit neither way, a history is 131100 characters, and parameters are not numbers. The
  // injected "</experiment>" opens a second experiment and leaves a parameter at document level,
  // so every note comes from one run.
  const Run changed =
      convert(scene.document("changed", "<parameter name=\"Operator\">Ann</parameter>" +
                                            S::trace("uneven", S::xdata({10, 20, 35}, S::ydata(y))) +
                                            S::trace("huge", S::xdata(x, S::ydata({1e39, -1e39, 3}))) +
                                            S::trace("empty", "") + S::trace("fine", S::xdata(x, S::ydata(y))) +
                                            S::trace(std::string(255, 'M'), S::xdata(x, S::ydata(y))) +
                                            S::trace(water, S::xdata(x, S::ydata(y))) +
                                            S::trace("tokyo", in_tokyo + S::xdata(x, S::ydata(y))) +
                                            S::trace(water + " in Tokyo", in_tokyo + S::xdata(x, S::ydata(y))) +
                                            S::trace("units", S::xdata(x, S::ydata(y, "%T"), "cm-1")) +
                                            S::trace("unnamed units", S::xdata(x, S::ydata(y, ""), "")) +
                                            S::trace("apart", S::xdata(std::vector<double>(50, 1.0),
                                                                       S::ydata(std::vector<double>(101, 1.0)))) +
                                            S::trace("long history",
                                                     S::history(std::string(131100, 'h')) + S::xdata(x, S::ydata(y))) +
                                            S::trace("channels", S::xdata(x, S::ydata(y) + S::ydata(y))) +
                                            S::trace("gain",
                                                     "<parameter group=\"Bench Info\" name=\"Gain\">abc</parameter>"
                                                     "<parameter group=\"Bench Info\" name=\"Velocity\">1,234</parameter>"
                                                     "<parameter group=\"Sample\" name=\"Site\">2</parameter>" +
                                                         S::xdata(x, laser_beyond + S::ydata(y))) +
                                            S::trace("interferogram",
                                                     S::xdata(x, S::ydata(y)) +
                                                         S::xdata({0, 1e39}, sample_header + S::ydata(y))) +
                                            S::trace("transmittance", S::xdata(x, S::ydata(y, "TRANSMITTANCE"))) +
                                            S::trace("transmittance too", S::xdata(x, S::ydata(y, "TRANSMITTANCE"))) +
                                            "</experiment>\n<parameter name=\"Owner\">Ann</parameter>\n<experiment>"),
              scene.out("changed.spg"));
  // A GAML document of one trace whose values became infinite, and the
  // example with a name longer than JCAMP-DX keeps, holding line breaks,
  // with its interferogram.
  const std::string infinite = scene.document("infinite", S::trace("huge", S::xdata(x, S::ydata({1e39, -1e39, 3}))));
  std::string long_named = testsupport::read_file(gaml);
  // The 16 characters of the example's title are replaced by 80 letters, with an escaped line feed
  // and a JCAMP-DX record between them. Written raw into JCAMP-DX, that text would start a new
  // record. The interferogram stays, giving its note.
  long_named.replace(long_named.find("Polystyrene film"), 16,
                     std::string(40, 'L') + "&#10;##NPOINTS=3&#13;&#10;" + std::string(40, 'L'));
  const Run exported = convert(testsupport::write_file("documents/long-named.gaml", long_named), scene.out("long.jdx"));
  // A spectrum whose title holds ESC, as JCAMP-DX brings it, dated by day and
  // month in an order it does not say, saved as GAML.
  const Run escaped_title = convert(testsupport::write_file("documents/escaped.jdx",
                                                            "##TITLE=Poly\x1b[31m\r\n##JCAMP-DX=4.24\r\n"
                                                            "##DATE=5/3/2024\r\n"
                                                            "##DATA TYPE=INFRARED SPECTRUM\r\n##XUNITS=1/CM\r\n"
                                                            "##YUNITS=%TRANSMITTANCE\r\n##FIRSTX=400\r\n##LASTX=402\r\n"
                                                            "##XFACTOR=1\r\n##YFACTOR=1\r\n##NPOINTS=3\r\n"
                                                            "##XYDATA=(X++(Y..Y))\r\n400 1 2 3\r\n##END=\r\n"),
                                    scene.out("escaped.GAML"), scene.with_store("writer"));
  // A spectrum in minutes dated to the second, to VELMARAN.
  const Run to_velmaran = convert(testsupport::write_file("documents/timed.jdx",
                                                          "##TITLE=timed\r\n##JCAMP-DX=5.01\r\n##XUNITS=SECONDS\r\n"
                                                          "##YUNITS=ABSORBANCE\r\n##LONGDATE=2026/11/30 14:05:05\r\n"
                                                          "##FIRSTX=60\r\n##LASTX=180\r\n##XFACTOR=1\r\n"
                                                          "##YFACTOR=1\r\n##NPOINTS=3\r\n##XYDATA=(X++(Y..Y))\r\n"
                                                          "60 1 2 3\r\n##END=\r\n"),
                                  scene.out("timed.spc"));
  // Three experiments, each of one trace, whose collectdates the native file does not keep as written.
  auto experiment_of = [&](const std::string& date) {
    // Each experiment holds one trace with its own collection date.
    return "<collectdate>" + date + "</collectdate>" + S::trace("dated", S::xdata(x, S::ydata(y)));
  };
  // Three experiments. The first date has a space where GAML writes "T", the second lies past the
  // native file's last date, and the third gives a fraction of a second and a zone.
  const Run dated = convert(scene.document("dated", experiment_of("2026-11-30 14:05:00") +
                                                        "</experiment>\n<experiment>" +
                                                        experiment_of("2040-01-01T00:00:00Z") +
                                                        "</experiment>\n<experiment>" +
                                                        experiment_of("2026-11-30T14:05:05.75+02:00")),
                            scene.out("dated.spg"));
  // A document of one trace "T" that the reader refuses as a whole, from
  // the start of the file to the trace.
  auto convert_refused = [&](const char* name, const std::string& head, const std::string& in_trace) {
    // `head` comes before the GAML root, so a case can give its own declaration or DOCTYPE.
    const std::string trace = S::trace("T", in_trace + S::xdata(x, S::ydata(y)));
    return convert(testsupport::write_file("documents/" + std::string(name) + ".gaml",
                                           head + "<GAML version=\"1.20\">\n<experiment>\n" + trace +
                                               "</experiment>\n</GAML>\n"),
                   scene.out(std::string(name) + ".spa"));
  };
  // Entities nested twelve deep, each holding ten references to the one before. l1 is 10 copies of
  // "laugh", 50 bytes, and l12 is 5 × 10^12 bytes, far past any limit the reader keeps.
  std::string laughs = declaration + "<!DOCTYPE GAML [<!ENTITY l0 \"laugh\">";
  // Each turn defines one entity as ten references to the entity before it.
  for (int i = 1; i <= 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  // The internal subset closes, and the trace refers to l12.
  laughs += "]>\n";
  // A document of 2 GB and 100 bytes with a GAML start, the rest a hole.
  const std::string huge = testsupport::write_file("documents/huge.gaml", testsupport::read_file(gaml).substr(0, 200));
  // 2 << 30 is 2147483648 bytes, 2 GB, and 100 more are added. Past the first 200 bytes the file
  // is a hole that takes no disk.
  std::filesystem::resize_file(huge, (uintmax_t{2} << 30) + 100);
  // X-Y pairs that kovinfo refuses or notes, as convert does, in the same run.
  std::vector<std::string> listed = {"", scene.in("none.spa"), scene.notes()};
  // Each file gives at least one row's refusal or note when kovinfo reads it. Two columns above
  // 16777216 (2^24) are merged, since a float cannot tell neighbouring integers apart beyond that.
  const std::pair<const char*, std::string> pairs[] = {
      {"empty.csv", ""},
      {"word.csv", "1,2\n2,two\n"},
      {"columns.csv", "1,2,3\n2,3\n"},
      {"preamble.csv", "Instrument: X\nx,y\n1,2\n"},
      {"heading.csv", "x,y,z\n1,2\n"},
      {"x.csv", "1,2\n1e300,3\n"},
      {"huge.csv", "1,2\n2,-1e39\n"},
      {"unsorted.csv", "5,0\n6,1\n4,2\n"},
      {"wide.csv", "1" + std::string(10000, ',') + "2\n"},
      {"quote.csv", "1,2\n2,\"3\n"},
      {"utf16.csv", std::string("\xFF\xFE" "1\0,\0", 6)},
      {"nul.csv", std::string("1,2\n2,3\0\n", 9)},
      {"same-x.csv", "1,2\n1.00000001,3\n"},
      {"merged-x.csv", "16777216,0\n16777217,1\n16777218,2\n16777219,3\n"},
      {"rounded-x.csv", "400.000,1\n400.001,2\n400.001,3\n400.002,4\n400.003,5\n400.003,6\n400.004,7\n"},
      {"near-zero.csv", "400,1e-40\n401,1\n"},
      {"nearer-zero.csv", "400,1e-40\n401,1e-50\n"},
      {"long.csv", "400,0.1\n"},
      {"notes.csv", "Energy (eV),\xE6\xB0\xB4," + std::string(300, 'L') + "\n1,1,2\n2,1,2\n4,1,2\n8,1,2\n"},
      {"r.csv", "\"\",\"x\",\"y\"\n\"1\",\"1,000\",1\n\"2\",\"1,001\",2\n\"3\",\"1,002\",3\n\"4\",\"1,004\",4\n"},
      {"row-names.csv", "\"\",\"x\",\"y\"\n\"1\",5,1\n\"3\",6,2\n"},
      {"pandas.csv", ",x,y\n0,400,1\n1,401,2\n2,402,3\n"},
      {"numbered.csv", "No.,Wavenumber (cm-1),Abs\n1,400,0.1\n2,402,0.2\n"},
      {"beside-own-x.csv", "Wavenumber,A,Wavenumber,B\n400,0.1,400,1\n402,0.2,402,2\n"},
      {"apart-x.csv", "Wavenumber,A,Wavenumber,B\n400,0.1,401,1\n402,0.2,403,2\n"},
      {"around.csv", "# made by savetxt\n# x,y\n1,2\n# scan 2\n2,3\nEnd of data\nLast line\n"},
      {"ctrl-z.csv", "1,2\r\n2,3\r\n\x1A" "a copy's leftovers"},
      {"ctrl-z-first.csv", "\x1A" "400,0.1\n401,0.2\n"},
      {"twice.csv", "1.0,2\n2.0,3\n2.0,4\n"},
      {"cut.csv", "x,y\n1,2\n2,3\n4\n"},
      {"seconds.csv", "Time (s),Absorbance\n0,1\n60,2\n"},
      {"both-ways.csv", "\"1,000.5\",1\n\"1,002\",\"0,5\"\n"},
      {"single.csv", "400,0.1\n401,0.2\n"},
      {"titled.csv", "Wavenumber (cm-1),Polystyrene film (Absorbance)\n400,0.1\n401,0.2\n"},
      {"points.csv", "0,1\n1,2\n2,3\n"},
      {"separators.csv", "400,0.1\n401;0.2\n"},
      {"ctrl-z-cut.csv", "400,0.1\n401,0.\x1A" "2\n"},
      {"gnuplot-flag.txt", "400 0.1 i\n401 0.2 x\n"},
      {"gnuplot.dat", "# x y type\n400 0.1 i\n401 0.2 u\n"},
      {"gnuplot-undefined.dat", "400 0.1 i\n0 0 u\n0 0 u\n"},
      {"pandas-unheaded.csv", "0,400.0,0.05\n1,402.0,0.06\n2,404.0,0.07\n"},
      {"pandas-sorted-unheaded.csv", "2,400.0,0.05\n1,402.0,0.06\n0,404.0,0.07\n"},
      {"pandas-unheaded-doubling.csv", "0,400.0,0.1\n1,401.0,0.2\n2,403.0,0.3\n3,407.0,0.4\n"},
      {"pandas-filtered-unheaded.csv", "0,1000.0,1.35\n1,1004.0,0.52\n3,1012.0,2.02\n"},
      {"points-numbered.txt", "1\t400.000\t0.05\n2\t401.929\t0.06\n3\t403.857\t0.07\n"},
      {"r-unheaded.txt", "\"1\" 414 0.7\n\"2\" 416 0.8\n"},
      {"to-string-filtered.txt", "   shift    s1    s2\n0  400.0  0.1  1.0\n2  401.0  0.2  2.0\n3  402.0  0.3  3.0\n"},
      {"reset-index.csv", ",index,Wavenumber (cm-1),Absorbance\n0,7,414.0,0.7\n1,8,416.0,0.8\n"},
      {"text-labels.csv", "id,Wavenumber,Absorbance\nS1,400,0.1\nS2,401,0.2\n"},
      {"many-x.csv", "Wavenumber,A,Wavenumber,B,Wavenumber,C\n400,1,400,2,400,3\n401,1,401,2,401,3\n"},
      {"preamble-lines.csv", "Instrument: X\nOperator: Y\nx,y\n1,2\n"},
      {"sep-named.csv", "sep=,\n400;0,1\n401;0,2\n"},
      {"pandas-names.csv", "0,1\n400.0,0.1\n401.0,0.2\n402.0,0.3\n"},
      {"units-row-other.csv", "Wavenumber (cm-1),Absorbance (AU)\nnm,%T\n400,91\n401,90\n"},
      {"units-stated.txt", "XUNITS NANOMETERS\nYUNITS %T\n400 91\n401 90\n"},
      {"either-way.txt", "41\t3,125\n42\t800\n"},
      {"spacer.csv", "400,0.1,,400,1.1\n401,0.2,,401,1.2\n"},
      {"spacers.csv", "Wavenumber,A,,B,,C\n400,1,,2,,3\n401,1,,2,,3\n"},
      {"error.csv", "400,0.1\n401,#DIV/0!\n"},
      {"errors.csv", "400,0.1,Err:502\n401,#REF!,2\n"},
      {"percent.csv", "Wavenumber,Transmittance\n400,50.0%\n401,49.5%\n"},
      {"percents.csv", "400,50%,10%\n401,60%,20%\n"},
  };
  // Written under `xy` and added to the single kovinfo run.
  for (const auto& [name, text] : pairs) listed.push_back(testsupport::write_file("xy/" + std::string(name), text));
  // A GAML document, which only convert reads.
  listed.push_back(gaml);
  // A JCAMP-DX spectrum dated past the years a native file keeps.
  listed.push_back(testsupport::write_file("documents/far-off.jdx",
                                           "##TITLE=far off\r\n##JCAMP-DX=5.01\r\n##LONGDATE=2040/01/01 10:00:00\r\n"
                                           "##XUNITS=1/CM\r\n##YUNITS=ABSORBANCE\r\n##XYPOINTS=(XY..XY)\r\n"
                                           "400,0.1\r\n402,0.2\r\n##END=\r\n"));
  // A JCAMP-DX table of X not evenly spaced.
  listed.push_back(testsupport::write_file("documents/uneven.jdx",
                                           "##TITLE=uneven\r\n##JCAMP-DX=5.01\r\n##XUNITS=1/CM\r\n"
                                           "##YUNITS=ABSORBANCE\r\n##XYPOINTS=(XY..XY)\r\n400,0.1\r\n411,0.2\r\n"
                                           "419,0.3\r\n431,0.4\r\n440,0.5\r\n##END=\r\n"));
  // long.csv grows to 3145728 bytes. The bytes past its first line are zero.
  std::filesystem::resize_file(scene.in("xy/long.csv"), 3 << 20);
  // One run for every listed file. All the kovinfo_files cases read its output, and Runs starts it
  // once.
  const Run kovinfo_files = kovinfo(listed);
  // Files of the library's formats past what it reads: a VELMARAN file of
  // one subfile more than a group takes, one dated 2050, and JCAMP-DX whose
  // valid first lines a hole of 1.5 GB follows.
  const std::string one_past = testsupport::write_file("inputs/one-past.spc", velmaranbytes::velmaran_file(10000, 1, 0));
  const std::string dated_2050 = testsupport::write_file(
      "inputs/dated-2050.spc", velmaranbytes::velmaran_file(1, 2, velmaranbytes::packed_date(2050, 1, 1, 12, 0)));
  // A JCAMP-DX start with no final newline.
  const std::string hole = testsupport::write_file("inputs/hole.jdx", "##TITLE=hole\r\n##JCAMP-DX=5.01\r\n##FIRSTX=1\r\n");
  // 3 << 29 is 1610612736 bytes, 1.5 GB. The rest is a hole, so the line after the first records
  // runs far past 65536 bytes.
  std::filesystem::resize_file(hole, uintmax_t{3} << 29);
  // A batch whose first output is a folder, whose second converts and whose third is not read.
  const std::string batch = testsupport::make_folder("batch");
  // A folder at the name the example's output would take, so the batch's first output is a folder
  // and cannot be written.
  testsupport::make_folder("batch/single_trace.spa");
  // A batch of a folder of three X-Y pairs files, which carry no date, two
  // of them no units, and a folder within it.
  testsupport::write_file("noted/a.csv", "400,0.1\n402,0.2\n");
  testsupport::write_file("noted/b.csv", "400,0.1\n402,0.2\n");
  testsupport::write_file("noted/c.csv", "Wavenumber (cm-1),Absorbance\n400,0.1\n402,0.2\n");
  // A folder inside an input folder, which the batch leaves out with a note.
  testsupport::make_folder("noted/within");
  // A folder as input and a folder as output, so every file in it is converted in one run.
  const Run noted_batch = {{"convert", testsupport::home() + "/noted", testsupport::make_folder("out/noted")}};
  // Each entry is a row, its run and an optional reason for skipping it, in the page's order. A
  // row may appear more than once with different runs, as "COMMAND takes N arguments" does, and
  // many rows share one run.
  return {
      // Registration and the store
      {"cannot create GAML2KOV.FileCnvt: the GAML converter is not registered: run gaml2kov register PATH",
       convert(gaml, spa, scene.with_store("bare"))},
      {"cannot create GAML2KOV.FileCnvt: the GAML converter is not registered: run gaml2kov register with the path "
       "of libgaml2kov.so",
       {{"convert", gaml, spa}, scene.with_store("bare"), ordinary.program},
       scene.lacking_exec()},
      {"cannot convert IN to OUT: the GAML reader is not registered: run gaml2kov register PATH",
       convert(gaml, spa, scene.with_store("reader-less"))},
      {"cannot convert IN to OUT: the GAML writer is not registered: run gaml2kov register PATH",
       convert(group, scene.out("group.GAML"))},
      {"cannot create GAML2KOV.FileCnvt: cannot load PATH (REASON): 0x800401F8 (the server module cannot be loaded)",
       convert(gaml, spa, scene.with_store("gone"))},
      {"cannot create GAML2KOV.FileCnvt: 0x80040111 (the server module does not serve the class), given without a "
       "reason by the GAML converter PATH, which is not the one built beside this program: run gaml2kov register PATH",
       convert(gaml, spa, scene.with_store("switched"))},
      {"cannot create GAML2KOV.FileCnvt: CODE (MEANING), given without a reason by the GAML converter PATH, which is "
       "not the one built beside this program: run gaml2kov register PATH",
       convert(gaml, spa, scene.with_store("switched"))},
      {"cannot convert IN to OUT: CODE (MEANING), given without a reason by the GAML converter PATH, which is not the "
       "one built beside this program: run gaml2kov register PATH",
       convert(gaml, spa, scene.with_store("older"))},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document, given without a reason by the GAML converter PATH, which is not the one built "
       "beside this program: run gaml2kov register PATH",
       convert(prefixed, spa, scene.with_store("older"))},
      {"FILE is not a FORMAT file, given without a reason by the GAML converter PATH, which is not the one built "
       "beside this program: run gaml2kov register PATH",
       validate(gaml, "KOV_TLVO", scene.with_store("older"))},
      {"cannot convert IN to OUT: CODE (MEANING), given without a reason by the GAML converter PATH",
       convert(gaml, spa, scene.with_store("negative"))},
      {"cannot call DllRegisterServer: cannot load PATH (REASON): 0x800401F8 (the server module cannot be loaded)",
       {{"register", scene.notes()}}},
      {"cannot call DllUnregisterServer: cannot load PATH (REASON): 0x800401F8 (the server module cannot be loaded)",
       {{"unregister", scene.in("no-such-module.so")}}},
      {"cannot call DllRegisterServer: cannot load PATH (ITEM may be written by other users, who could replace the "
       "module: copy it into a folder of your own and register that): 0x800401F8 (the server module cannot be loaded)",
       {{"register", scene.in("modules-open/gamlreader.so")}}},
      {"cannot call DllRegisterServer: cannot load PATH (ITEM belongs to another user, who could replace the module: "
       "copy it into a folder of your own and register that): 0x800401F8 (the server module cannot be loaded)",
       {{"register", scene.in("others-module.so")}}, scene.lacking_chown()},
      {"cannot create GAML2KOV.FileCnvt: cannot load PATH (ITEM may be written by other users, who could replace the "
       "module: copy it into a folder of your own and register that): 0x800401F8 (the server module cannot be loaded)",
       convert(gaml, spa, scene.with_store("opened-later"))},
      {"cannot convert IN to OUT: cannot load PATH (ITEM may be written by other users, who could replace the module: "
       "copy it into a folder of your own and register that): 0x800401F8 (the server module cannot be loaded)",
       convert(gaml, spa, scene.with_store("reader-opened"))},
      {"cannot call DllUnregisterServer: cannot load PATH (ITEM may be written by other users, who could replace the "
       "module: copy it into a folder of your own and register that): 0x800401F8 (the server module cannot be loaded)",
       {{"unregister", scene.in("modules-open/gamlreader.so")}}},
      {"cannot remove the registrations that name PATH: CODE (MEANING)",
       {{"unregister", scene.in("gone.so")}, full_disk},
       scene.lacking_mount()},
      {"the store PATH has no room for ITEM: REASON; make room on its disk, and run the command again",
       {{"register", GAMLWRITER_MODULE}, full_disk},
       scene.lacking_mount()},
      {"DllRegisterServer of MODULE failed: 0x800401F9 (the server module has no class objects)",
       {{"register", NOT_A_SERVER_MODULE}}},
      {"DllUnregisterServer of MODULE failed: 0x800401F9 (the server module has no class objects)",
       {{"unregister", NOT_A_SERVER_MODULE}}},
      {"DllRegisterServer of MODULE left no class in the store that names PATH",
       {{"register", REGISTERS_NOTHING_MODULE}}},
      {"the store PATH is not safe to use, ITEM may be written by other users: to mend it, run chmod -R go-w PATH",
       kovinfo({gaml}, scene.with_store("open"))},
      {"the store PATH is not safe to use, ITEM may be written by other users: to mend it, run chmod go-w ITEM",
       kovinfo({gaml}, scene.with_store("linked"))},
      {"the store PATH is not safe to use, ITEM has a default access list that lets other users write what is made "
       "in it: to mend it, run setfacl -R -k PATH",
       kovinfo({gaml}, scene.with_store("default-list")), scene.lacking_lists()},
      {"the store PATH is not safe to use, FOLDER may be written by other users, who could make the store first: "
       "set GAML2KOV_HOME to a folder of your own",
       ordinary.run(kovinfo({ordinary.gaml}, "GAML2KOV_HOME=" + word(shared + "-store"))), ordinary.lacking},
      {"the store PATH is not safe to use, FOLDER may be written by other users, who could make the store first: "
       "to mend it, run chmod go-w FOLDER",
       kovinfo({gaml}, "GAML2KOV_HOME=" + word(scene.in("open-folder/store")))},
      {"the store PATH is not safe to use, ITEM belongs to another user: set GAML2KOV_HOME to a folder of your own",
       kovinfo({gaml}, scene.with_store("planted")), scene.lacking_chown()},
      {"the store PATH is not safe to use, ITEM is a link of another user: set GAML2KOV_HOME to a folder of your own",
       kovinfo({gaml}, "GAML2KOV_HOME=" + word(scene.in("others-link/store"))), scene.lacking_chown()},
      {"the store PATH cannot be made, FOLDER: REASON; set GAML2KOV_HOME to a folder of your own",
       kovinfo({gaml}, "env -u GAML2KOV_HOME HOME=" + word(scene.in("no-such-home")))},
      {"the store PATH cannot be used, PATH: REASON; set GAML2KOV_HOME to a folder of your own",
       kovinfo({gaml}, "GAML2KOV_HOME=" + word(scene.notes()))},
      {"the store PATH cannot be made, LINK: it is a link to TARGET, which does not exist (make that folder); set "
       "GAML2KOV_HOME to a folder of your own",
       kovinfo({gaml}, "GAML2KOV_HOME=" + word(scene.in("store-link")))},
      {"the umask MASK takes from you the right to read or write the files this command makes, which it reads and "
       "writes again: set a umask that leaves them to you, such as umask 022",
       convert(gaml, spa, "umask 0222;")},
      {"the store PATH cannot be changed, FOLDER: Permission denied; to mend it, run chmod -R u+rwX PATH",
       ordinary.run(convert(ordinary.gaml, shared + "/x.spa", "GAML2KOV_HOME=" + word(ordinary.own + "/changeless"))),
       ordinary.lacking},
      {"the store PATH cannot be read, FOLDER: Permission denied; to mend it, run chmod -R u+rwX PATH",
       ordinary.run(kovinfo({ordinary.gaml}, "GAML2KOV_HOME=" + word(ordinary.own + "/unreadable"))), ordinary.lacking},
      {"the store PATH cannot be changed, FOLDER: REASON; set GAML2KOV_HOME to a folder of your own",
       convert(gaml, spa, read_only), scene.lacking_mount()},
      {"no home folder is known for this user (HOME is unset and the password database gives none): set "
       "GAML2KOV_HOME to a folder of your own",
       {{ordinary.gaml}, no_home, ordinary.kovinfo, ordinary.runner},
       ordinary.lacking_root},
      {"the current folder cannot be named", kovinfo({gaml}, store_gone)},
      {"cannot read FILE: REASON", validate(gaml, "GAML", scene.with_store("folder-for-settings"))},
      {"bad line N in FILE", validate(gaml, "GAML", scene.with_store("bad-hive"))},
      // Paths
      {"the input path is empty", convert("", spa)},
      {"the output path is empty", convert(gaml, "")},
      {"the path is empty", {{"register", ""}}},
      {"the path PATH is too long: a path holds at most 259 bytes", convert(gaml, too_long)},
      {"the path PATH holds a backslash, which the library reads as a folder separator",
       convert(gaml, scene.out("a\\b.spa"))},
      {"the path PATH ends in \"/\" or \"/.\", which names a folder, not a file", convert(gaml + "/.", spa)},
      {"the file name in OUT holds a colon, which the library reads as the end of a drive letter",
       convert(gaml, scene.out("a:b.spa"))},
      {"the path IN cannot be followed: the current folder is gone", convert("single_trace.gaml", spa, folder_gone)},
      {"the current folder's name is longer than a path may be, so MODULE has no path the store could name it by: "
       "run the command from a folder whose path is shorter",
       {{"register", "module.so"}, long_folder}},
      // The input
      {"cannot open the input IN: there is no such file", convert(scene.in("none.gaml"), spa)},
      {"cannot open the input IN: access is denied", ordinary.run(convert(shared + "/denied.gaml", shared + "/x.spa")),
       ordinary.lacking},
      {"cannot open the input IN: it is a folder", convert(scene.in("a-folder"), spa)},
      {"cannot open the input IN: it is not a regular file", convert(scene.in("pipe.gaml"), spa)},
      {"cannot open the input IN: it is a loop of symbolic links", convert(scene.in("loop.gaml"), spa)},
      {"cannot open the input IN: it cannot be opened", convert("/" + std::string(256, 'n'), spa)},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: the file is empty", convert_not_gaml("empty", "")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: it holds only N bytes, and a GAML document holds at least 54",
       convert_not_gaml("short", "<GAML version=\"1.20\"/>\n")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: it is not XML",
       convert_not_gaml("not-xml", "<!Polystyrene film, 32 scans: a note of more than fifty-four bytes>\n")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: it ends before its root element",
       convert_not_gaml("comment-left-open", declaration + "<!-- Polystyrene film, 32 scans\n")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: its root element is NAME, not GAML",
       convert_not_gaml("notes-root", declaration + "<notes version=\"1\">Polystyrene film</notes>\n")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: its root element NAME has no version attribute",
       convert_not_gaml("versionless", declaration + "<GAML name=\"Polystyrene film\"><experiment/></GAML>\n")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: the start tag of its root element NAME is not well-formed XML",
       convert_not_gaml("unquoted", declaration + "<GAML name=Polystyrene version=\"1.20\"></GAML>\n")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document: its root element NAME uses the prefix TEXT, which it does not declare with an "
       "xmlns:TEXT attribute",
       convert_not_gaml("undeclared-prefix",
                        declaration + "<ns0:GAML version=\"1.20\"><ns0:experiment/></ns0:GAML>\n")},
      {"IN is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN), nor a GAML document", convert_not_gaml("plain-text", "Polystyrene film, 32 scans, measured on Monday\n")},
      {"IN is not a JCAMP-DX file the library reads: it holds a peak table (##PEAK TABLE, line N), a list of peaks, "
       "not a spectrum",
       convert(testsupport::write_file("documents/peaks.jdx", kJcampPeaks), spa)},
      {"IN is not a JCAMP-DX file the library reads: it holds an ##NTUPLES table (line N), a form of JCAMP-DX the "
       "library does not read",
       convert(testsupport::write_file("documents/pages.jdx", kJcampNtuples), spa)},
      {"IN is not a JCAMP-DX file the library reads: TEXT",
       convert(testsupport::write_file("documents/exported.dat", "$$ exported\r\n" + jcamp_file("t", 3, "1 1 2 three")),
               spa)},
      {"IN is not a native spectral file the library reads: it is cut short: it holds N bytes, and TEXT",
       convert(testsupport::write_file("documents/cut.spa", "Spectral Data File\r\n" + std::string(180, '\0')), spa)},
      {"IN is not a native spectral file the library reads",
       convert(testsupport::write_file("documents/damaged.spa", "Spectral Data File\r\n" + std::string(400, '\0')),
               spa)},
      {"IN is not a VELMARAN file the library reads: TEXT",
       convert(testsupport::write_file("documents/other-program.spc", std::string(600, '\0')), spa)},
      {"IN holds a line of more than 65536 bytes, longer than a line of JCAMP-DX may be",
       convert(hole, scene.out("hole.spa"))},
      {"IN holds N spectra, more than the 9999 a group file takes, so none is read",
       convert(one_past, scene.out("one-past.spg"))},
      // The document
      {"cannot convert IN to OUT: the document is N bytes, larger than the converter reads: a 32-bit program, it "
       "reads documents of less than 2 GB (N bytes)",
       convert(huge, scene.out("huge.spa"))},
      {"cannot convert IN to OUT: the document holds N traces, and a group file takes at most 9999",
       convert(scene.many_traces_document(), scene.out("many.spg"))},
      {"cannot convert IN to OUT: the document is not well-formed XML: REASON at byte N", convert(cut, spa)},
      {"cannot convert IN to OUT: the document's root element is not GAML", convert(other_root, spa)},
      {"cannot convert IN to OUT: the document's encoding \"TEXT\" is none that this system reads",
       convert_refused("klingon", "<?xml version=\"1.0\" encoding=\"x-klingon\"?>\n", "")},
      {"cannot convert IN to OUT: the document uses the entity NAME, whose text is not in the document, and the "
       "reader reads no other file",
       convert_refused("external-entity", declaration + "<!DOCTYPE GAML [<!ENTITY lab SYSTEM \"lab.xml\">]>\n",
                       "<parameter name=\"lab\">&lab;</parameter>")},
      {"cannot convert IN to OUT: the document's entities would add more than N bytes to it, at byte N",
       convert_refused("laughs", laughs, "<parameter name=\"lab\">&l12;</parameter>")},
      {"cannot convert IN to OUT: trace N (\"NAME\"): it has no Xdata",
       convert(scene.document("no-xdata", S::trace("T", "")), spa)},
      {"cannot convert IN to OUT: trace N (\"NAME\"): its Xdata has no Ydata",
       convert(scene.document("no-ydata", S::trace("T", S::xdata({1, 2}, ""))), spa)},
      {"cannot convert IN to OUT: trace N (\"NAME\"): its Ydata has no values", convert_ydata("no-values", "")},
      {"cannot convert IN to OUT: trace N (\"NAME\"): its Xdata has no values",
       convert(scene.document("no-x", S::trace("T", "<Xdata units=\"WAVENUMBER\">" + S::ydata(y) + "</Xdata>")),
               scene.out("no-x.spa"))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): its Xdata holds no values",
       convert(scene.document("zero-x", S::trace("T", S::xdata({}, S::ydata(y)))), scene.out("zero-x.spa"))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): its Ydata holds no values",
       convert_ydata("zero-values", S::values("FLOAT32", "INTEL", "0", ""))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): its first or last X value lies beyond what the native file's "
       "32-bit numbers hold (about 3.4e38)",
       convert(scene.document("x-beyond", S::trace("T", S::xdata({1e39, 400}, S::ydata(y)))), spa)},
      {"cannot convert IN to OUT: trace N (\"NAME\"): its first or last X value is NaN, and the native file's X axis "
       "runs from the first X value to the last",
       convert(scene.document("x-nan", S::trace("T", S::xdata({NAN, 400}, S::ydata(y)))), spa)},
      {"cannot convert IN to OUT: trace N (\"NAME\") is the group's last trace, which decides the conversion: REASON",
       convert(scene.document("last-fails", S::trace("fine", S::xdata(x, S::ydata(y))) + S::trace("bad", "")),
               scene.out("last-fails.spg"))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata are not base64",
       convert_ydata("not-base64", S::values("FLOAT32", "INTEL", "2", "AAAA*AAAgD8="))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata end without the padding \"TEXT\" that "
       "base64 ends them with",
       convert_ydata("unpadded", S::values("FLOAT32", "INTEL", "2", "AAAAAAAAgD8"))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata are not the base64 of the N numbers "
       "numvalues says",
       convert_ydata("padded-within", S::values("FLOAT32", "INTEL", "2", "AAAAA=AAAAAA"))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata hold N numbers where numvalues says M",
       convert_ydata("miscounted", S::values("FLOAT32", "INTEL", "3", "AAAAAAAAgD8="))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata have the format \"TEXT\", which is none "
       "of FLOAT32, FLOAT64, INT32, INT64",
       convert_ydata("half-floats", S::values("FLOAT16", "INTEL", "2", "AAAAAAAAgD8="))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata have the byte order \"TEXT\", which is "
       "neither INTEL nor MOTOROLA",
       convert_ydata("middle-endian", S::values("FLOAT32", "PDP", "2", "AAAAAAAAgD8="))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata have numvalues \"TEXT\", not a count",
       convert_ydata("worded-count", S::values("FLOAT32", "INTEL", "two", "AAAAAAAAgD8="))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata have no byte order",
       convert_ydata("orderless", "<values format=\"FLOAT32\" numvalues=\"2\">AAAAAAAAgD8=</values>")},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata have no numvalues",
       convert_ydata("countless", S::values("FLOAT32", "INTEL", "", "AAAAAAAAgD8="))},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata have no format",
       convert_ydata("formatless", "<values byteorder=\"INTEL\" numvalues=\"2\">AAAAAAAAgD8=</values>")},
      {"cannot convert IN to OUT: trace N (\"NAME\"): the values of its Ydata are decimal numbers, and GAML holds "
       "them as the base64 of packed TEXT numbers",
       convert_ydata("decimal", S::values("INT32", "INTEL", "3", "1 2 3"))},
      // The output folder
      {"the output folder FOLDER does not exist", convert(gaml, scene.in("no/such/x.spa"))},
      {"the output folder FOLDER is not a folder", convert(gaml, scene.in("plain/x.spa"))},
      {"the output folder FOLDER cannot be reached: ABOVE may not be entered",
       ordinary.run(convert(ordinary.gaml, shared + "/barred/here/x.spa")), ordinary.lacking},
      {"the output folder FOLDER does not take new files", convert(gaml, "/proc/x.spa")},
      {"the output folder FOLDER is named through a folder a descriptor holds, opened by another program: whether a link of another "
       "user led it there cannot be told, so nothing is written in it",
       convert(gaml, "/dev/fd/3", "exec 3<" + word(scene.out("")) + ";")},
      // The output

      {"the output OUT is a device, not a file", convert(gaml, "/dev/null")},
      {"the output OUT is a pipe, not a file", convert(gaml, scene.out("pipe.spa"))},
      {"the output OUT is a socket, not a file", convert(gaml, scene.out("socket.spa"))},
      {"the output OUT is a link to PATH, whose file name holds a colon, which the library reads as the end of a "
       "drive letter",
       convert(gaml, scene.out("colon.spa"))},
      {"the output OUT is the input itself", convert(scene.own_copy(gaml), scene.own_copy(gaml))},
      {"the output OUT is a link to a file that does not exist", convert(gaml, scene.out("dangling.spa"))},
      {"the output OUT is a loop of symbolic links", convert(gaml, scene.out("loop.spa"))},
      {"the output OUT names a descriptor that is not open", convert(gaml, "/dev/fd/999")},
      {"the output OUT is a descriptor's link to a file that no name leads to now (removed), so no file can "
       "take its place",
       convert(gaml, "/dev/fd/3", "exec 3>" + word(scene.out("removed.spa")) + "; rm " + word(scene.out("removed.spa")) +
                                      ";")},
      {"the output OUT is named through a folder a descriptor holds, opened by another program: whether a link of another user "
       "led it there cannot be told, so nothing is written in it",
       convert(gaml, "/dev/fd/3/x.spa", "exec 3<" + word(scene.out("")) + ";")},
      {"the output OUT names a descriptor that is not open for writing, so its file is not written through it",
       convert(gaml, "/dev/fd/3", "echo old >" + word(scene.out("read.spa")) + "; exec 3<" + word(scene.out("read.spa")) +
                                      ";")},
      {"the output OUT is a link of USER in FOLDER, a sticky folder others may write, and is not followed",
       convert(gaml, scene.in("sticky/planted.spa")), scene.lacking_chown()},
      {"the output OUT leads to LINK, a link of USER in FOLDER, a sticky folder others may write, which is not "
       "followed",
       convert(gaml, scene.out("through-planted.spa")), scene.lacking_chown()},
      {"the output OUT is a link of USER, neither yours nor root's, and is not followed: whoever makes a link at an "
       "output's name chooses the file it replaces",
       convert(gaml, scene.in("team/planted.spa")), scene.lacking_chown()},
      {"the output OUT leads to LINK, a link of USER, neither yours nor root's, which is not followed: whoever makes a "
       "link at an output's name chooses the file it replaces",
       convert(gaml, scene.out("through-team-planted.spa")), scene.lacking_chown()},
      {"the input IN is a link of USER in FOLDER, a sticky folder others may write, and is not followed",
       convert(scene.in("sticky/planted.gaml"), spa), scene.lacking_chown()},
      {"the input IN leads to LINK, a link of USER in FOLDER, a sticky folder others may write, which is not followed",
       convert(scene.in("through-planted.gaml"), spa), scene.lacking_chown()},
      {"the output OUT is read-only", convert(gaml, scene.out("read-only.spa"))},
      {"the output OUT is immutable", convert(gaml, scene.out("immutable.spa")), scene.lacking_flags()},
      {"the output OUT is append-only", convert(gaml, scene.out("append-only.spa")), scene.lacking_flags()},
      {"the output OUT is in an append-only folder, from which nothing can be removed or renamed over, so it cannot be "
       "saved there",
       convert(gaml, scene.in("append-only-folder/x.spa")), scene.lacking_flags()},
      {"the output OUT belongs to another user or group, which a file made in its place could not keep",
       ordinary.run(convert(ordinary.gaml, ordinary.own + "/roots.spa"), true), ordinary.lacking_root},
      {"the output OUT is in a group you are not in and that has rights in it, which a file made in its place could "
       "not keep: give it one of your groups with chgrp first",
       ordinary.run(convert(ordinary.gaml, ordinary.own + "/grouped.spa"), true), ordinary.lacking_root},
      {"cannot convert IN to OUT: the output has extended attributes or an access list that a file made in its "
       "place could not keep",
       ordinary.run(convert(ordinary.gaml, ordinary.own + "/attributed.spa"), true), scene.lacking_attributes()},
      {"cannot convert IN to OUT: there is no room for the output",
       convert(scene.large_document(), scene.out("room.spa"), "ulimit -f 256;")},
      {"cannot convert IN to OUT: the path OUT is too long for this output", convert(group, group_too_long)},
      {"cannot convert IN to OUT: others may rename what is in the output's folder, and without /proc the output "
       "cannot be staged there safely: convert into a folder only you may change",
       convert(gaml, scene.in("open-folder/x.spa"), without_proc),
       kSanitizedHost ? "a host built with AddressSanitizer cannot start without /proc, which the sanitizer reads "
                        "(Files.AFileMadeInPlaceOfAnotherIsWrittenWithoutProc holds the refusal)"
                      : scene.lacking_mount()},
      {"cannot convert IN to OUT: the input's members do not share one X (points, X limits and units), which X-Y "
       "pairs write as one column: choose one with --member N, from 1 to N",
       groups_to_pairs},
      {"cannot convert IN to OUT: the input's members do not share one X and Y units (points, X limits and units), "
       "which the subfiles of a VELMARAN file share: choose one with --member N, from 1 to N",
       groups_to_velmaran},
      {"cannot convert IN to OUT: the input has no member N: its members are numbered from 1 to M",
       {{"convert", scene.spectrum(), scene.out("second.csv"), "--member", "2"}}},
      {"cannot convert IN to OUT: the input holds no spectrum, and the output takes one",
       convert(scene.empty_group(), scene.out("empty.spc"))},
      {"cannot convert IN to OUT: the spectrum holds an infinite value or X limit, which a file of this format has no "
       "text for",
       convert(infinite, scene.out("infinite.csv"))},
      {"cannot convert IN to OUT: member N holds an infinite value or X limit, which a file of this format has no "
       "text for",
       groups_to_pairs},
      {"cannot convert IN to OUT: the spectrum holds no value, only missing ones, and a JCAMP-DX table needs one at "
       "least",
       groups_to_jcamp},
      {"cannot convert IN to OUT: member N holds no value, only missing ones, and a JCAMP-DX table needs one at least",
       groups_to_jcamp},
      // Notes
      {"OUT: saved as a native single-spectrum file, since the document has one trace: GAML is written only for a "
       "group of spectra",
       convert(gaml, scene.out("one.GAML"))},
      {"OUT: trace N (\"NAME\"): its X values are not evenly spaced, and the native file spaces its points evenly "
       "from the first X to the last, so its Y values now stand at other X values",
       changed},
      {"OUT: trace N (\"NAME\"): K Y values lie beyond what the native file's 32-bit numbers hold (about 3.4e38) and "
       "became infinite",
       changed},
      {"OUT: trace N (\"NAME\") is left out of the group: REASON", changed},
      {"OUT: trace N (\"NAME\"): its name is longer than the 254 characters the native title takes, so the title is "
       "left empty",
       changed},
      {"OUT: trace N (\"NAME\"): its name holds letters that the native file's code page, Windows-1252, lacks, and "
       "they became \"?\"",
       changed},
      {"OUT: trace N (\"NAME\"): its history holds letters that the native file's code page, Windows-1252, lacks, "
       "and they became \"?\"",
       changed},
      {"OUT: trace N (\"NAME\"): its name and its history hold letters that the native file's code page, "
       "Windows-1252, lacks, and they became \"?\"",
       changed},
      {"OUT: trace N (\"NAME\"): its history holds N characters, and the native file's history holds M, so the rest "
       "is left out",
       changed},
      {"OUT: trace N (\"NAME\"): its collectdate \"TEXT\" is not a date and time as GAML writes them "
       "(2026-11-30T14:05:05+01:00, or to the minute or the day), so the spectrum has no collection time",
       dated},
      {"OUT: trace N (\"NAME\"): its collectdate \"TEXT\" lies outside the native file's dates, 1899-12-31T00:00:01Z "
       "to 2036-02-06T06:28:15Z, so the spectrum has no collection time",
       dated},
      {"OUT: trace N (\"NAME\"): its collectdate \"TEXT\" gives a fraction of a second, and the native file keeps "
       "whole seconds, so the fraction is dropped",
       dated},
      {"OUT: the input's date \"TEXT\" lies outside the native file's dates, 1899-12-31T00:00:01Z to "
       "2036-02-06T06:28:15Z, so no spectrum of it has a collection time",
       convert(dated_2050, scene.out("dated-2050.spa"))},
      {"OUT: trace N (\"NAME\"): its X units \"UNITS\" are none that the native file knows, so they are stored as "
       "\"other\"",
       changed},
      {"OUT: trace N (\"NAME\"): its Y units \"UNITS\" are none that the native file knows, so they are stored as "
       "\"other\"",
       changed},
      {"OUT: trace N (\"NAME\"): its Xdata names no units, so its X units are stored as \"other\"", changed},
      {"OUT: trace N (\"NAME\"): its Ydata names no units, so its Y units are stored as \"other\"", changed},
      {"OUT: trace N (\"NAME\"): its Xdata holds N values and its Ydata M, neither the two ends nor one for each Y "
       "value, so its X values are taken to run evenly from the first to the last",
       changed},
      {"OUT: the table at line N holds N TEXT, and its ##NPOINTS says M: TEXT", jcamp_noted},
      {"OUT: its texts hold characters beyond code page 1252, in which the library keeps them: each is kept as ?",
       jcamp_noted},
      {"OUT: its date \"TEXT\" is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, 05.03.2024, "
       "12-MAY-1998 or Tue Mar 05 14:22:01 2024), so the spectrum has no collection time",
       escaped_title},
      {"OUT: its time \"TEXT\" is in no form the reader knows (14:22:01, 2:22:01 PM, 14:22:01+05:00), so the "
       "spectrum's collection time is the start of its day",
       jcamp_noted},
      {"OUT: its TEXT \"TEXT\" ends its day at 24:00, which is kept as the start of the next, TEXT", jcamp_midnight},
      {"OUT: its TEXT \"TEXT\" ends in \"TEXT\", which the reader does not read, so that is left out and the time "
       "taken as local time (a zone is written Z, +05:00 or UTC+5)",
       jcamp_midnight},
      {"OUT: its TEXT \"TEXT\" ends in \"TEXT\", which the reader does not read, so that is left out",
       jcamp_approximate},
      {"OUT: its date \"TEXT\" names a day or a time of day that the local time zone skipped, so the spectrum has no "
       "collection time",
       jcamp_skipped},
      {"OUT: its date \"TEXT\" names a local time the clocks showed twice, as they were put back, so the first, "
       "TEXT, is kept",
       jcamp_repeated},
      {"OUT: its TEXT \"TEXT\" gives a fraction of a second, and the native file keeps whole seconds, so the fraction "
       "is dropped",
       jcamp_left_out},
      {"OUT: its date \"TEXT\" is in no form the reader knows (2024-03-05T14:22:01, 2024/03/05, 05.03.2024, "
       "12-MAY-1998 or Tue Mar 05 14:22:01 2024), so it is left out",
       jcamp_left_out},
      {"OUT: its time \"TEXT\" is in no form the reader knows (14:22:01, 2:22:01 PM, 14:22:01+05:00), so it is left "
       "out",
       jcamp_left_out},
      {"OUT: its TEXT \"TEXT\" names another day or time than its TEXT \"TEXT\", which is read instead, so it is left "
       "out",
       jcamp_left_out},
      {"OUT: its time \"TEXT\" is given without a date, so the spectrum has no collection time", jcamp_lone_time},
      {"OUT: its ##TEXT=TEXT at line N, in the link block, applies to none of the blocks it links, so it is left out",
       jcamp_dated_link},
      {"OUT: its date \"TEXT\" names a day or a time of day that the calendar does not have, so the spectrum has no "
       "collection time",
       jcamp_no_day},
      {"OUT: its date \"TEXT\" names another weekday than its day's, TEXT, a TEXT, so the spectrum has no collection "
       "time",
       jcamp_weekday},
      {"OUT: its TEXT \"TEXT\" gives a leap second, :60, which the native file's count of seconds does not hold, so "
       "the second before it, :59, is kept",
       jcamp_unknown},
      {"OUT: its X units \"UNITS\" are none that the native file knows, so they are stored as \"other\"",
       jcamp_unknown},
      {"OUT: its ##TEXT names no units, so its TEXT units are stored as \"other\"", jcamp_unnamed},
      {"OUT: its Y units \"UNITS\" are none that the native file knows, so they are stored as \"other\"",
       jcamp_unknown},
      {"OUT: X in seconds are kept as minutes, each divided by 60", to_velmaran},
      {"OUT: its ##DELTAX=TEXT at line N says a step of TEXT, where its ##FIRSTX, ##LASTX and ##NPOINTS give TEXT: the "
       "X are kept at the step they give",
       jcamp_restated},
      {"OUT: its ##FIRSTY=TEXT at line N says the first Y is TEXT, where the table at line N gives TEXT: the table's "
       "values are kept",
       jcamp_first_y},
      {"OUT: its ##TEXT at line N TEXT; it only restates TEXT, which is kept unchecked", jcamp_restated},
      {"OUT: its ##TEXT at line N TEXT; it only restates TEXT, which is kept unchecked", jcamp_first_y},
      {"OUT: its ##TEXT=TEXT at line N differs from its ##TEXT=TEXT at line N, the same record stated before, and is "
       "read in its place",
       jcamp_restated},
      {"OUT: the table at line N holds N TEXT (TEXT at line N) that, times ##YFACTOR, TEXT nearer 0 than a spectrum's "
       "32-bit numbers keep whole (1.2E-38): TEXT kept as 0 or with fewer digits",
       jcamp_restated},
      {"OUT: its date \"TEXT\" lies outside the native file's dates, 1899-12-31T00:00:01Z to 2036-02-06T06:28:15Z, "
       "so the spectrum has no collection time",
       kovinfo_files},
      {"OUT: block N (line M) is left out: TEXT", jcamp_linked},
      {"OUT: block N (line M): TEXT", jcamp_linked},
      {"OUT: its ##TEXT at line N follows the table at line N, where a block's records are read no more, so it is "
       "left out",
       jcamp_after_table},
      {"OUT: its ##BLOCKS=TEXT at line N says the link holds TEXT, where it holds N", jcamp_unclosed},
      {"OUT: the lines of the table at line N give their X shifted alike by TEXT from those ##FIRSTX, ##LASTX and "
       "##NPOINTS give, which are kept",
       jcamp_after_table},
      {"OUT: the file ends at line N, after the link's TEXT, without the ##END that closes it", jcamp_unclosed},
      {"OUT: the spectrum's title is longer than the N characters a file of this format keeps of it, so it is cut "
       "there",
       exported},
      {"OUT: member N's title is longer than the N characters a file of this format keeps of it, so it is cut there",
       groups_to_jcamp},
      {"OUT: the spectrum's stored interferograms are left out: a file of this format holds only the spectrum",
       exported},
      {"OUT: member N's stored interferograms are left out: a file of this format holds only the spectra",
       {{"convert", group, scene.out("traces.jdx")}}},
      {"OUT: the spectrum's title holds line breaks or other control characters, which a JCAMP-DX record cannot "
       "hold, so each is written as a blank",
       exported},
      {"OUT: member N's title holds line breaks or other control characters, which a JCAMP-DX record cannot hold, so "
       "each is written as a blank",
       groups_to_jcamp},
      {"OUT: the X units, UNITS, have no words of their own in X-Y pairs, so they read back as UNITS",
       groups_to_pairs},
      {"OUT: the Y units of column N, UNITS, have no words of their own in X-Y pairs, so they read back as UNITS",
       groups_to_pairs},
      {"OUT: the title of column N reads back from X-Y pairs as \"NAME\"", groups_to_pairs},
      {"OUT: the members' collection times differ, and a VELMARAN file keeps one for all its subfiles: the first "
       "member's",
       groups_to_velmaran},
      {"OUT: a VELMARAN file holds one comment for all its subfiles, \"NAME\", the output's name, and they read back "
       "titled \"NAME 001\" to \"NAME N\": the members' titles are not kept",
       groups_to_velmaran},
      {"OUT: a file of this format has no name for the spectrum's TEXT units, TEXT, so they read back as TEXT",
       to_velmaran},
      {"OUT: a file of this format has no name for the spectrum's Y units, TEXT, so they are written as fractions, "
       "each value divided by 100, and read back as TEXT",
       groups_to_jcamp},
      {"OUT: member N (\"NAME\"): a file of this format has no name for its Y units, TEXT, so they are written as "
       "fractions, each value divided by 100, and read back as TEXT",
       groups_to_jcamp},
      {"OUT: member N (\"NAME\"): a file of this format has no name for its TEXT units, TEXT, so they read back as "
       "TEXT",
       escaped_title},
      {"OUT: TEXT collection time, TEXT, is kept to the minute, as a VELMARAN file dates it, so its seconds "
       "are dropped",
       to_velmaran},
      {"OUT: member N (\"NAME\"): control characters that a GAML document cannot hold became \"?\", in its TEXT",
       escaped_title},
      {"OUT: the document holds no trace, so an empty group is written",
       convert(scene.document("no-trace", ""), scene.out("no-trace.spg"))},
      {"OUT: trace N (\"NAME\"): its TEXT parameter \"NAME\" is \"TEXT\", not a number, so TEXT is stored", changed},
      {"OUT: trace N (\"NAME\"): its TEXT parameter \"NAME\" is \"TEXT\", where \",\" may group thousands or mark "
       "decimals, so TEXT is stored",
       changed},
      {"OUT: trace N (\"NAME\"): its TEXT parameter \"NAME\" is \"TEXT\", which the native field does not hold, so "
       "TEXT is stored",
       changed},
      {"OUT: trace N (\"NAME\"): its Xdata N, a stored interferogram, is left out: its first or last X value lies "
       "beyond what the native file's 32-bit numbers hold (about 3.4e38)",
       changed},
      {"OUT: trace N (\"NAME\"): items not read, since the native file keeps one spectrum of a trace and its stored "
       "interferograms: TEXT",
       changed},
      {"OUT: trace N (\"NAME\"): parameters not read, since the native file keeps no field for them: TEXT", changed},
      {"OUT: experiment N: parameters not read, since the native file keeps no field for them: TEXT", changed},
      {"OUT: the document: parameters not read, since the native file keeps no field for them: TEXT", changed},
      // kovinfo
      {"kovinfo: cannot open FILE: REASON", kovinfo_files},
      {"kovinfo: FILE is not a file the library reads (a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN)",
       kovinfo_files},
      // X-Y pairs
      {"FILE cannot be read as X-Y pairs: it holds no line of X-Y values", kovinfo_files},
      {"FILE cannot be read as X-Y pairs: it holds no line of X-Y values before the DOS end-of-file mark (Ctrl-Z) on "
       "line N",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: it holds no line of X-Y values separated by \"TEXT\", which line 1, "
       "\"TEXT\", names as its separator",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N is longer than the N bytes a line of X-Y pairs can take (10000 "
       "columns of 256 bytes)",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds \"TEXT\" in column N, which is neither a number nor a missing "
       "value",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N has N columns, and the X-Y values before it have M: \"TEXT\"",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N has 1 column, and the X-Y values before it have M: \"TEXT\"",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: its X \"TEXT\" is written twice, on line N and on line M: each X is written "
       "once",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: columns N and M both hold X values, as a table of several spectra each beside "
       "its own X is written, and line N gives them apart, \"TEXT\" and \"TEXT\": the spectra of a group share one X, "
       "so save each spectrum as a file of its own",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N, the heading row, names N columns, and the X-Y values below it have M",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds \"TEXT\" as its X, where a number within the native file's "
       "32-bit X limits (about 3.4e38) is needed",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds \"TEXT\" in column N, beyond what the native file's 32-bit "
       "numbers hold (about 3.4e38)",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: its X values are not in order: line N's X, \"TEXT\", comes after line M's, "
       "\"TEXT\"",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds N columns, and a group holds at most 9999 spectra beside its X "
       "column",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds a quoted cell that is not closed, or text after its closing "
       "quote",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds a NUL byte, which no text holds", kovinfo_files},
      {"FILE cannot be read as X-Y pairs: its X values, from TEXT to TEXT, are the same number in the native file's "
       "32-bit X limits",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: its X values step by TEXT from TEXT to TEXT, finer than the native file's "
       "32-bit X limits keep apart there, where a 32-bit number steps by TEXT",
       kovinfo_files},
      {"OUT: X-Y pairs carry no collection time, so none is stored, nor a title: the spectrum is titled \"NAME\", the "
       "file's name without its ending",
       kovinfo_files},
      {"OUT: X-Y pairs carry no collection time, so none is stored, nor titles: each spectrum is titled by its "
       "column's heading, or the file's name and the column's number where it has none",
       kovinfo_files},
      {"OUT: X-Y pairs carry no collection time, so none is stored; the spectrum is titled by its column's heading",
       kovinfo_files},
      {"OUT: no heading names the X units, so they are stored as wavenumbers", kovinfo_files},
      {"OUT: no heading names the Y units of TEXT, so they are stored as absorbance", kovinfo_files},
      {"OUT: no heading names the units, and the X count the points from 0, so the spectrum is stored as an "
       "interferogram",
       kovinfo_files},
      {"OUT: no heading names the X units, so they are taken from line N, \"TEXT\"", kovinfo_files},
      {"OUT: no heading names the Y units of TEXT, so they are taken from line N, \"TEXT\"", kovinfo_files},
      {"OUT: line N, \"TEXT\", counts the columns, as pandas names those of a table given no names, and its X, TEXT, "
       "breaks the TEXT of the X under it, so it is taken for the heading row",
       kovinfo_files},
      {"OUT: line N, the units row, gives column N \"TEXT\", and its heading, \"TEXT\", names other units: the units "
       "row's are taken",
       kovinfo_files},
      {"OUT: the heading \"TEXT\" of column N names units that the native file does not know, so they are stored as "
       "\"other\"",
       kovinfo_files},
      {"OUT: the X values are not evenly spaced, and the native file spaces its points evenly from the first X to the "
       "last, so the Y values at its N X are read off straight lines between the points written",
       kovinfo_files},
      {"OUT: a title holds letters that the native file's code page, Windows-1252, lacks, and they became \"?\"",
       kovinfo_files},
      {"OUT: the X values step evenly with N X left out, the first at TEXT, each kept as a missing value at its X",
       kovinfo_files},
      {"OUT: its X \"TEXT\" is written twice, on line N and on line M, as X rounded coarser than their step are: the "
       "points are kept on an even step of TEXT from TEXT to TEXT, which rounds to every X as written",
       kovinfo_files},
      {"OUT: 1 value (on line N, \"TEXT\") is nearer 0 than the native file's 32-bit numbers keep whole (1.2E-38): it "
       "is kept as 0 or with fewer digits",
       kovinfo_files},
      {"OUT: N values (the first on line N, \"TEXT\") are nearer 0 than the native file's 32-bit numbers keep whole "
       "(1.2E-38): each is kept as 0 or with fewer digits",
       kovinfo_files},
      {"OUT: column N has no heading and counts the rows from 1, as R's row names do, so it is left out, and column N "
       "holds the X values",
       kovinfo_files},
      {"OUT: TEXT in the values group thousands, as in \"TEXT\" on line N, which is read as TEXT", kovinfo_files},
      {"OUT: TEXT in the values may group thousands or mark decimals, and are read as marking decimals, as in \"TEXT\" "
       "on line N, which is read as TEXT",
       kovinfo_files},
      {"OUT: column N is empty on every line and unheaded, as a spreadsheet leaves a column between tables side by "
       "side, so it is left out",
       kovinfo_files},
      {"OUT: columns TEXT are empty on every line and unheaded, as a spreadsheet leaves a column between tables side by "
       "side, so they are left out",
       kovinfo_files},
      {"OUT: line N holds \"TEXT\" in column N, a spreadsheet's error where a value would stand, so it is kept as a "
       "missing value",
       kovinfo_files},
      {"OUT: N cells hold a spreadsheet's error where a value would stand (TEXT), so they are kept as missing values, "
       "the first on line N in column N",
       kovinfo_files},
      {"OUT: column N holds values written as percents, as \"TEXT\" on line N, which are read as the numbers before "
       "the \"%\"",
       kovinfo_files},
      {"OUT: columns TEXT hold values written as percents, as \"TEXT\" on line N, which are read as the numbers "
       "before the \"%\"",
       kovinfo_files},
      {"OUT: column N has no heading and counts the rows from 0, as pandas' index does, so it is left out, and column N "
       "holds the X values",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds \"TEXT\", whose TEXT, and line M holds \"TEXT\", whose TEXT: the "
       "numbers of a file are read with one decimal sign and one thousands separator, so write them all alike",
       kovinfo_files},
      {"OUT: column N has no heading and holds whole numbers before the X values, as the row labels of a filtered or "
       "sorted table do, so it is left out, and column N holds the X values",
       kovinfo_files},
      {"OUT: column 1 counts the rows from 0, as pandas' index does, before a column that steps evenly, as X values do, "
       "so it is left out, and column 2 holds the X values",
       kovinfo_files},
      {"OUT: column 1 counts the rows from 1, as instruments number their points, before a column that steps evenly, "
       "as X values do, so it is left out, and column 2 holds the X values",
       kovinfo_files},
      {"OUT: column 1 counts the rows down to N, as the index of a table sorted the other way does, before a column "
       "that steps evenly, as X values do, so it is left out, and column 2 holds the X values",
       kovinfo_files},
      {"OUT: column 1 counts the rows from 0, as pandas' index does, before a column that rises by whole numbers of its "
       "least step, as X values do, so it is left out, and column 2 holds the X values",
       kovinfo_files},
      {"OUT: column 1 holds whole numbers that the next column's values follow on one straight line, as X values "
       "follow the row labels of a filtered or cropped table, so it is left out, and column 2 holds the X values",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N flags its point \"u\", undefined, as gnuplot's set table writes it, "
       "whose X is not to be trusted, and fewer than two points of the table are defined, by whose step it would stand",
       kovinfo_files},
      {"OUT: column N has no heading, as the heading row names one column fewer than the values hold, and holds whole "
       "numbers, as pandas' to_string and R's write.table write row labels, so it is left out, and column N holds the X "
       "values",
       kovinfo_files},
      {"OUT: column 1 holds whole numbers quoted where the X values are not, as R's row names are written, so it is "
       "left out, and column 2 holds the X values",
       kovinfo_files},
      {"OUT: column N, headed \"TEXT\", numbers the rows, so it is left out, and column N holds the X values",
       kovinfo_files},
      {"OUT: column N, headed \"TEXT\", labels the rows, so it is left out, and column N holds the X values",
       kovinfo_files},
      {"OUT: column N flags each point \"i\", \"o\" or \"u\", as gnuplot's set table writes it, so it is left out, and "
       "the points flagged \"u\", undefined, are kept missing",
       kovinfo_files},
      {"OUT: N columns repeat column M's X values, as a table of several spectra each beside its own X is written, so "
       "they are left out: columns TEXT",
       kovinfo_files},
      {"OUT: the lines above the table hold no values and are left out: line N, \"TEXT\"; line N, \"TEXT\", heads the "
       "table",
       kovinfo_files},
      {"OUT: the lines above the table hold no values and are left out: N lines from line M, \"TEXT\"; line N, "
       "\"TEXT\", heads the table",
       kovinfo_files},
      {"OUT: the X values are not evenly spaced, and the native file spaces its points evenly from the first X to the "
       "last, so the Y values at its N X are read off straight lines between the points written: line N's X, \"TEXT\", "
       "breaks the step of the X before it, from line N's, \"TEXT\"",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N separates its values by TEXT, and the lines before it by TEXT: \"TEXT\"",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N is cut by a DOS end-of-file mark (Ctrl-Z), after which the text is not "
       "read: \"TEXT\"",
       kovinfo_files},
      {"FILE cannot be read as X-Y pairs: line N holds \"TEXT\" in column N, which is none of gnuplot's flags of a "
       "point, \"i\", \"o\" and \"u\"",
       kovinfo_files},
      {"OUT: column N repeats column M's X values, as a table of several spectra each beside its own X is written, so "
       "it is left out",
       kovinfo_files},
      {"OUT: the lines TEXT hold no values and are left out: line N, \"TEXT\"", kovinfo_files},
      {"OUT: the lines TEXT hold no values and are left out: N lines from line M, \"TEXT\"", kovinfo_files},
      {"OUT: the text ends at a DOS end-of-file mark (Ctrl-Z) on line N, and what follows it is left out", kovinfo_files},
      {"OUT: X in seconds are kept as minutes, each divided by 60", kovinfo_files},
      {"OUT: a title is longer than the N characters the native title takes, so it is cut there", kovinfo_files},
      {"kovinfo: FILE has no member TEXT: it holds 1 member", kovinfo({"--values", scene.spectrum(), "2"})},
      {"kovinfo: FILE has no member TEXT: it holds N members",
       kovinfo({"--plot", scene.empty_group(), scene.out("none.svg"), "first"})},
      {"kovinfo: FILE holds no spectrum to draw", kovinfo({"--plot", scene.empty_group(), scene.out("empty.svg")})},
      // The group of the notes above: its members 8 and 9 have X in "other" units, the rest in wavenumbers;
      // its members 15 and 16 have Y in transmittance, the rest before them in absorbance or "other".
      {"kovinfo: note: FILE: members N are not drawn, since their X is in UNITS and the picture's in UNITS: kovinfo "
       "--plot FILE OTHER.svg N draws them",
       kovinfo({"--plot", scene.out("changed.spg"), scene.out("changed.svg")})},
      {"kovinfo: note: FILE: member N is not drawn, since its X is in UNITS and the picture's in UNITS: kovinfo --plot "
       "FILE OTHER.svg N draws it",
       kovinfo({"--plot", scene.out("changed.spg"), scene.out("changed-three.svg"), "1", "8", "15"})},
      {"kovinfo: note: FILE: members N are not drawn, since their Y is in UNITS and the picture's in UNITS: kovinfo "
       "--plot FILE OTHER.svg N draws them",
       kovinfo({"--plot", scene.out("changed.spg"), scene.out("changed.svg")})},
      {"kovinfo: note: FILE: member N is not drawn, since its Y is in UNITS and the picture's in UNITS: kovinfo --plot "
       "FILE OTHER.svg N draws it",
       kovinfo({"--plot", scene.out("changed.spg"), scene.out("changed-three.svg"), "1", "8", "15"})},
      {"kovinfo: cannot draw FILE into OUT: REASON",
       kovinfo({"--plot", scene.spectrum(), scene.store("full") + "/picture.svg"}, full_disk), scene.lacking_mount()},
      {"kovinfo: cannot write to the standard output: REASON",
       kovinfo({"--values", scene.spectrum()}, "sh -c 'exec \"$@\" >/dev/full' sh")},
      {"the output folder FOLDER does not exist", kovinfo({"--plot", scene.spectrum(), scene.in("no/such/x.svg")})},
      {"the output OUT is a folder", kovinfo({"--plot", scene.spectrum(), scene.in("a-folder")})},
      // validate
      {"cannot open FILE: REASON", validate(scene.in("none.gaml"), "GAML")},
      {"FORMAT is not a format the converter knows: GAML, KOV_TLVO", validate(gaml, "SPA")},
      {"FILE is not a GAML file: REASON", validate(scene.notes(), "GAML")},
      {"FILE is not a KOV_TLVO file", validate(gaml, "KOV_TLVO")},
      // The command line
      {"unknown command WORD", {{"frobnicate"}}},
      {"COMMAND takes N arguments, OPERANDS, but M were given", {{"convert"}}},
      {"COMMAND takes N arguments, OPERANDS, but M were given", kovinfo({"--values", "a", "1", "c"})},
      {"COMMAND takes N arguments, OPERANDS, but M were given", kovinfo({"--plot", "a"})},
      {"kovinfo: name at least one file", kovinfo({})},
      {"name a command", {{}}},
      {"WORD takes TEXT, but none follows it", {{"convert", "a", "b", "--member"}}},
      {"WORD takes TEXT, but is given an empty one", {{"convert", "a", "b", "--member", ""}}},
      {"WORD is given twice, as TEXT and TEXT: give it once", {{"convert", "a", "b", "--member", "2", "--member=3"}}},
      {"--to takes a format's ending (TEXT), but WORD is none of them", {{"convert", "a", "b", "--to", "pdf"}}},
      {"--member takes a member's number, from 1, but WORD is not one", {{"convert", "a", "b", "--member=0"}}},
      {"--member takes a member's number, from 1, but no input has WORD members",
       {{"convert", "a", "b", "--member=4294967296"}}},
      {"--jobs takes a number of jobs from 1 to N, but WORD is not one", {{"convert", "a", "b", "--jobs=0"}}},
      // Many files into a folder
      {"N converted, M failed", {{"convert", gaml, scene.spectrum(), scene.notes(), batch}}},
      {"note: each of the N files: TEXT", noted_batch},
      {"note: N of M files: TEXT", noted_batch},
      {"note: FOLDER is a folder, and is left out: a folder given as an input stands for the files in it",
       noted_batch},
      {"cannot convert IN: the output OUT TEXT", {{"convert", gaml, scene.spectrum(), scene.notes(), batch}}},
      {"the input folders given hold no file to convert",
       {{"convert", testsupport::make_folder("inputs/empty"), scene.out("")}}},
      {"IN and IN would both be saved as PATH: convert them into different folders",
       {{"convert", gaml, gaml, scene.out("")}}},
      {"--to names the format of the files converted into a folder, but OUT is no folder: give the format by the "
       "ending of its name",
       {{"convert", gaml, spa, "--to", "jdx"}}},
      {"WORD takes no arguments, but TEXT follows it", kovinfo({"--help", "x"})},
  };
}

// True when `text` begins with `start`. compare returns non-zero when `text` is shorter, so a
// short text is no match.
bool starts_with(const std::string& text, std::string_view start) { return text.compare(0, start.size(), start) == 0; }

// Exact membership: compares whole strings, with no placeholder.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each case's run prints its row's line, and every line the runs print
// that starts with a program's name is a row of the page.
TEST(MessageTables, EveryLineTheProgramsPrintIsARowOfTheTables) {
  // The rows come from the page itself, so a row added to the page is known here without changing
  // this file.
  const std::vector<std::string> rows = page_rows();
  // An empty list means the page was not read or has no tables. Stopping here keeps the test from
  // reporting every printed line as missing from the page.
  ASSERT_FALSE(rows.empty()) << GAML2KOV_MESSAGES;
  // The scene lives for the whole test, so its destructor clears the flags only after every run.
  const Scene scene;
  // This must come before any run. It writes spectrum.spa and empty.spg and fills the stores that
  // the cases name.
  scene.register_modules();
  Runs runs;
  // Reasons for skipped cases, each kept once, in the order first met.
  std::vector<std::string> lacking;
  // cases() is called once. Every case is checked in list order, but runs shared by several cases
  // start only once.
  for (const Case& each : cases(scene)) {
    SCOPED_TRACE(each.row);
    if (!each.lacking.empty()) {
      // The run is not started at all, so its lines are also missing from the second pass.
      if (!contains(lacking, each.lacking)) lacking.push_back(each.lacking);
      continue;
    }
    // The first case that needs this run starts it, and later cases read the stored text.
    const std::string& said = runs.said(each.run);
    const std::vector<std::string> lines = lines_of(said);
    // A case passes when any one line of its run is its row. Other lines of the same run do not
    // matter here; the second pass checks them.
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line_is_row(line, each.row); }))
        << "printed:\n"
        << said << "by: " << command_of(each.run);
  }
  // The second pass goes over every run made, and so over every line printed by any case that ran.
  for (const auto& [command, said] : runs.all()) {
    for (const std::string& line : lines_of(said)) {
      // Only lines that begin with a program's name are checked. Lines printed by the shell, the
      // emulator or a sanitizer are not.
      if (!starts_with(line, "gaml2kov: ") && !starts_with(line, "kovinfo: ")) continue;
      EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return line_is_row(line, row); }))
          << line << "\nprinted by: " << command;
    }
  }
  // The skip comes at the end, after every case that could run has been checked.
  if (!lacking.empty()) {
    std::string lines;
    // The distinct reasons, joined with "; ".
    for (const std::string& each : lacking) lines += (lines.empty() ? "" : "; ") + each;
    GTEST_SKIP() << lines << " (for some rows' lines; the others were found)";
  }
}

// Every row of the page's tables has its case, or a word on why no test
// makes its line; and every case's row is on the page, word for word.
TEST(MessageTables, EveryRowOfTheTablesHasACase) {
  // The same rows as the first test reads, so the two tests agree on the page.
  const std::vector<std::string> rows = page_rows();
  ASSERT_FALSE(rows.empty()) << GAML2KOV_MESSAGES;
  // The scene is built, but no module is registered and no program starts, so this test only
  // compares texts. cases() still writes its input files.
  const Scene scene;
  std::vector<std::string> known;
  // Rows that cases make, repeats included.
  for (const Case& each : cases(scene)) known.push_back(each.row);
  // Rows with a reason why no case here makes them count as known too.
  for (const Unmade& unmade : kUnmade) known.push_back(unmade.row);
  // A row on the page that no case and no kUnmade entry names fails.
  for (const std::string& row : rows) EXPECT_TRUE(contains(known, row)) << "no case makes the page's row: " << row;
  // A case or kUnmade row not on the page, word for word, fails, so a message dropped from the
  // page cannot keep its case.
  for (const std::string& row : known) EXPECT_TRUE(contains(rows, row)) << "the page lacks the row: " << row;
}

// A placeholder stands for any text, and only a whole word is one.
TEST(MessageTables, APlaceholderStandsForAnyText) {
  // Each example gives a printed line, a row and whether the line should be that row.
  const struct {
    const char* line;
    const char* row;
    bool is_row;
  } rows[] = {
      {"gaml2kov: cannot convert a.gaml to b.spa: x", "cannot convert IN to OUT: x", true},
      {"gaml2kov: cannot convert a.gaml to b.spa: y", "cannot convert IN to OUT: x", false},
      {"gaml2kov: note: b.spa: trace 2 (\"B\") is left out", "OUT: trace N (\"NAME\") is left out", true},
      {"gaml2kov: the store /s cannot be used, /s: Not a directory", "the store PATH cannot be used, PATH: REASON",
       true},
      {"gaml2kov: x is not an INTEL file", "FILE is not an IN file", true},
      {"gaml2kov: x is not an INTEL file", "FILE is not an INTEGER file", false},
      {"gaml2kov: x: run '/a b/gaml2kov' register /m.so", "x: run gaml2kov register PATH", true},
      {"kovinfo: name at least one file", "kovinfo: name at least one file", true},
      {"kovinfo: name at least one file", "name at least one file", true},
      {"gaml2kov: x", "x y", false},
  };
  // Each example goes through line_is_row, prefixes and all. The message names the line and the
  // row that disagree.
  for (const auto& each : rows)
    EXPECT_EQ(line_is_row(each.line, each.row), each.is_row) << each.line << " / " << each.row;
}

}  // namespace
}  // namespace readmemessages
