// `gaml2kov convert IN... FOLDER`, run as a user runs it: inputs of every
// kind into one folder, each saved as a single conversion saves it, a
// failure that stops nothing, the count, a folder given as the input, a
// note several files get said once, options given as --NAME=VALUE,
// names that clash, a folder a descriptor holds, a progress line only on
// a terminal, a worker that is killed, stops at several points of a batch
// that leave only whole files, and the workers' channels: a job's end apart
// from what it says, and a wait the system refuses. A batch is one process
// for many files, so each run here holds many cases; the words of each
// line are the message tables' tests'.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/modules.h"
#include "platform/workers.h"
#include "support/program_words.h"
#include "support/test_home.h"
#include "tools/conversion.h"

namespace batchtest {
namespace {

namespace fs = std::filesystem;

// The built server and reader registered in the test's store, by their own
// DllRegisterServer, without a program start.
void register_modules() {
  for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE}) {
    HMODULE loaded = LoadLibraryA(module);
    ASSERT_NE(loaded, nullptr) << module;
    auto call = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(loaded, "DllRegisterServer"));
    ASSERT_NE(call, nullptr) << module;
    EXPECT_EQ(call(), S_OK) << module;
    FreeLibrary(loaded);
  }
}

// Starts the host with the arguments, through the emulator where there is
// one, in a process that dumps no core, its standard error on `error` (a
// file made at the path, or a descriptor given), its standard output
// discarded; its process id.
pid_t start(const std::vector<std::string>& arguments, const std::string& error, int error_descriptor = -1) {
  const testsupport::ProgramWords words(GAML2KOV_HOST_RUNNER, GAML2KOV_HOST, arguments);
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const int out = open("/dev/null", O_WRONLY);
    const int err =
        error_descriptor >= 0 ? error_descriptor : open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execv(words.argv()[0], words.argv());
    _exit(127);
  }
  return child;
}

struct Ran {
  int status;  // the exit status, or -1 where a signal ended it
  int signal;  // the signal that ended it, or 0
  std::string err;
};

Ran finish(pid_t child, const std::string& error) {
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
          testsupport::read_file(error)};
}

Ran run(const std::vector<std::string>& arguments) {
  const std::string error = testsupport::home() + "/batch.err";
  return finish(start(arguments, error), error);
}

std::string example(const char* name) { return std::string(GAML2KOV_EXAMPLES) + "/" + name; }

// A copy of the example under the home, by the relative path.
std::string copy_of(const char* name, const std::string& relative) {
  return testsupport::write_file(relative, testsupport::read_file(example(name)));
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The last line of the text, without its line end.
std::string last_line(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.find_last_of('\n') + 1);
}

// Mixed inputs into one folder: GAML documents of one trace and of three,
// a file no reader takes, an input whose output is a read-only file and one
// whose output is a folder. Each converts or fails as a single conversion
// would, the failures named one a line by the input given, the others
// saved, the last line counting both, and nothing else on standard error,
// which is no terminal.
// The natives made then go on to JCAMP-DX with --to and --member given as
// `--NAME=VALUE` (the library reading them back whole), on a terminal,
// where a line updated in place counts the files done, into a folder named
// with "/." after it, as one input alone is too; and groups go to JCAMP-DX
// whole. A second or an empty option is refused in the message tables'
// cases.
TEST(Batch, ConvertsEachInputIntoTheFolderAsASingleConversionWould) {
  ASSERT_NO_FATAL_FAILURE(register_modules());
  const std::string single = copy_of("single_trace.gaml", "mixed/in/single_trace.gaml");
  const std::string group = copy_of("three_traces.gaml", "mixed/in/three_traces.gaml");
  const std::string locked = copy_of("single_trace.gaml", "mixed/in/locked.gaml");
  const std::string folded = copy_of("single_trace.gaml", "mixed/in/folded.gaml");
  const std::string notes = testsupport::write_file("mixed/in/notes.txt", "Polystyrene, 32 scans\n");
  const std::string out = testsupport::make_folder("mixed/out");
  chmod(testsupport::write_file("mixed/out/locked.spa", "old").c_str(), 0444);
  testsupport::make_folder("mixed/out/folded.spa");

  const Ran mixed = run({"convert", single, group, notes, locked, folded, out, "--jobs", "2"});
  EXPECT_EQ(mixed.status, 1) << mixed.err;
  EXPECT_EQ(std::count(mixed.err.begin(), mixed.err.end(), '\n'), 4) << mixed.err;
  for (const std::string& failure : {"\ngaml2kov: cannot convert " + locked + ": the output " + out + "/locked.spa is read-only\n",
                                     "\ngaml2kov: cannot convert " + folded + ": the output " + out + "/folded.spa is a folder\n",
                                     "\ngaml2kov: " + notes + " cannot be read as X-Y pairs"})
    EXPECT_NE(("\n" + mixed.err).find(failure), std::string::npos) << failure << " in\n" << mixed.err;
  EXPECT_EQ(last_line(mixed.err), "gaml2kov: 2 converted, 3 failed");
  EXPECT_EQ(mixed.err.find('\r'), std::string::npos);
  EXPECT_EQ(names_in(out),
            (std::vector<std::string>{"folded.spa", "locked.spa", "single_trace.spa", "three_traces.spg"}));
  EXPECT_EQ(testsupport::read_file(out + "/locked.spa"), "old");

  // On a terminal, one line updated in place counts the files done, from
  // none before the first is, and the last line takes its place.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_TRUE(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0) << "a pseudo-terminal";
  const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(side, 0);
  const std::string jcamp = testsupport::make_folder("mixed/jcamp");
  const pid_t onward = start({"convert", out + "/single_trace.spa", out + "/three_traces.spg", jcamp + "/.", "--to=JDX",
                              "--member=1", "--jobs=1"},
      "", side);
  close(side);
  std::string shown;
  char bytes[1024];
  for (ssize_t got; (got = read(terminal, bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR);)
    shown.append(bytes, static_cast<size_t>(std::max<ssize_t>(got, 0)));
  close(terminal);
  EXPECT_EQ(finish(onward, "").status, 0) << shown;
  const std::string counts[] = {"\r0 of 2 files done, 0 failed\x1b[K", "\r1 of 2 files done, 0 failed\x1b[K",
                                "\r2 of 2 files done, 0 failed\x1b[K"};
  EXPECT_EQ(shown.rfind(counts[0], 0), 0u) << shown;
  for (size_t i = 1; i < std::size(counts); ++i)
    EXPECT_GT(shown.find(counts[i]), shown.find(counts[i - 1])) << counts[i] << " in\n" << shown;
  const std::string last = "\r\x1b[Kgaml2kov: 2 converted, 0 failed\r\n";
  EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), last.size())), last) << shown;
  for (const char* name : {"/single_trace.jdx", "/three_traces.jdx"})
    EXPECT_EQ(testsupport::read_file(jcamp + name).rfind("##TITLE=", 0), 0u) << name;

  const std::string dot = testsupport::make_folder("mixed/dot");
  const Ran alone = run({"convert", single, dot + "/."});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(names_in(dot), std::vector<std::string>{"single_trace.spa"});
  // Groups, a native one and a GAML document of three traces, go to
  // JCAMP-DX whole, each a link file that reads back as its group; the
  // format is named by its ending as it stands in a name, dot and all.
  const std::string linked = testsupport::make_folder("mixed/linked");
  const std::string traces = copy_of("three_traces.gaml", "mixed/in/traces.gaml");
  const Ran groups = run({"convert", out + "/three_traces.spg", traces, linked, "--to", ".jdx"});
  EXPECT_EQ(groups.status, 0) << groups.err;
  EXPECT_EQ(last_line(groups.err), "gaml2kov: 2 converted, 0 failed");
  const conversion::Library library;
  conversion::Spectra native;
  ASSERT_TRUE(conversion::read(out + "/three_traces.spg", &native));
  for (const char* name : {"/three_traces.jdx", "/traces.jdx"}) {
    SCOPED_TRACE(name);
    conversion::Spectra back;
    ASSERT_TRUE(conversion::read(linked + name, &back));
    EXPECT_TRUE(back.group);
    ASSERT_EQ(back.members.size(), native.members.size());
    for (size_t i = 0; i < back.members.size(); ++i) {
      EXPECT_STREQ(back.members[i]->header->data.title, native.members[i]->header->data.title);
      const uint32_t points = back.members[i]->header->data.points, native_points = native.members[i]->header->data.points;
      EXPECT_EQ(points, native_points);
    }
  }
}

// A folder given as the input stands for its files, in name order, each
// named by its path through the folder as given; its sub-folder is named
// and left out. A note that every file converted gets alike, but for its
// own name, is said once with their count, once the files are done, and so
// is one that several files get, with how many of them; one file's alone
// (X of rows left out, kept missing) is said on it, named by its input,
// and so is a note that quotes a line that begins with the file's name
// ("run 5 done" in run.csv), which is no place of the name: it and the
// like note of walk.csv are two. A file that fails says its line, and is
// no file converted.
TEST(Batch, ANoteSeveralFilesGetAlikeIsSaidOnceWithTheirCount) {
  ASSERT_NO_FATAL_FAILURE(register_modules());
  const std::string plain = "400,0.1\n402,0.2\n404,0.3\n", heading = "Wavenumber (cm-1),Absorbance\n";
  const std::pair<const char*, std::string> inputs[] = {
      {"plain-1.csv", plain},
      {"plain 2.csv", plain},
      {"headed.csv", heading + plain},
      {"Gaps.csv", heading + "400,0.1\n401,0.2\n405,0.3\n406,0.4\n"},
      {"empty.csv", ""},
      {"run.csv", plain + "run 5 done\n"},
      {"walk.csv", plain + "walk 5 done\n"},
  };
  for (const auto& [name, text] : inputs) testsupport::write_file("noted/in/" + std::string(name), text);
  testsupport::write_file("noted/in/sub/left-out.csv", plain);
  const std::string in = testsupport::home() + "/noted/in";
  const std::string out = testsupport::make_folder("noted/out");
  const Ran ran = run({"convert", in + "/", out, "--jobs", "2"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"Gaps.spa", "headed.spa", "plain 2.spa", "plain-1.spa", "run.spa",
                                                      "walk.spa"}));
  const std::string note = "gaml2kov: note: ";
  EXPECT_EQ(ran.err, note + in + "/sub is a folder, and is left out: a folder given as an input stands for the files "
                         "in it\n"
                         "gaml2kov: " + in + "/empty.csv cannot be read as X-Y pairs: it holds no line of X-Y values\n" +
                         note +
                         "each of the 6 files: X-Y pairs carry no collection time, so none is stored, nor a title: the "
                         "spectrum is titled \"NAME\", the file's name without its ending\n" +
                         note + "4 of 6 files: no heading names the X units, so they are stored as wavenumbers\n" +
                         note + "4 of 6 files: no heading names the Y units of column 2, so they are stored as "
                         "absorbance\n" +
                         note + in + "/Gaps.csv: the X values step evenly with 3 X left out, the first at 402, each "
                         "kept as a missing value at its X\n" +
                         note + in + "/run.csv: the lines below the table hold no values and are left out: line 4, "
                         "\"run 5 done\"\n" +
                         note + in + "/walk.csv: the lines below the table hold no values and are left out: line 4, "
                         "\"walk 5 done\"\n"
                         "gaml2kov: 6 converted, 1 failed\n");
}

struct RefusedCase {
  const char* what;
  std::vector<std::string> arguments;  // after "convert"
  std::string line;
};

// Inputs that would be saved under one name are refused before anything
// is written, naming both: where what each holds decides the ending, by
// the name before it, and with --to too, which gives each the same ending. So is a folder that a descriptor the shell opened
// holds (`/dev/fd/3` after `3<out`), which may be where another user's
// link led it, and the folder above it (`/dev/fd/3/..`).
TEST(Batch, NamesThatClashAndFoldersThatCannotBeJudgedAreRefusedBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(register_modules());
  const std::string first = copy_of("single_trace.gaml", "clash/first.gaml");
  const std::string a = copy_of("single_trace.gaml", "clash/a/x.gaml");
  const std::string b = copy_of("three_traces.gaml", "clash/b/x.gaml");
  const std::string jcamp = testsupport::write_file("clash/a/x.jdx", "");
  const std::string out = testsupport::make_folder("clash/out");
  const int handed = open(out.c_str(), O_RDONLY | O_DIRECTORY);  // the program inherits it
  ASSERT_GE(handed, 0);
  const std::string by_handed = "/dev/fd/" + std::to_string(handed);
  const std::vector<RefusedCase> cases = {
      {"one name",
       {first, a, b, out},
       a + " and " + b + " would both be saved as " + out + "/x.spa or " + out +
           "/x.spg: convert them into different "
           "folders"},
      {"one name but for the ending, which --to does not part",
       {a, jcamp, out, "--to", "jdx"},
       a + " and " + jcamp + " would both be saved as " + out + "/x.jdx: convert them into different folders"},
      {"a folder a descriptor holds",
       {first, a, by_handed},
       "the output folder " + by_handed +
           " is named through a folder a descriptor holds, opened by another program: whether a link of another user led it there "
           "cannot be told, so nothing is written in it"},
      {"the folder above a folder a descriptor holds",
       {first, a, by_handed + "/.."},
       "the output folder " + by_handed +
           "/.. is named through a folder a descriptor holds, opened by another program: whether a link of another user led it "
           "there cannot be told, so nothing is written in it"},
  };
  const std::string clash = fs::path(out).parent_path();
  auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(clash)) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> before = entries();
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(refused.what);
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), refused.arguments.begin(), refused.arguments.end());
    const Ran ran = run(arguments);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "gaml2kov: " + refused.line + "\n");
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(entries(), before);
  }
  close(handed);
}

// Whether `count` entries whose names start with `prefix` are made in the
// folder that `watch` watches (as `events` say) before the process
// `child` ends.
bool made_before_the_end(int watch, const std::string& prefix, int count, uint32_t events, pid_t child) {
  alignas(inotify_event) char buffer[4096];
  for (int seen = 0;;) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 20) > 0) {
      const ssize_t got = read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & events) != 0 && event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0 &&
            ++seen == count)
          return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    } else if (waitpid(child, nullptr, WNOHANG) == child) {
      return false;
    }
  }
}

// A stop point: the signal, sent once `count` entries starting with
// `prefix` are made in the output folder as `events` say.
struct StopPoint {
  const char* what;
  int signal;
  const char* prefix;
  int count;
  uint32_t events;
};

// The processes whose parent is `parent`: as its thread lists them where
// the kernel does, else found among all.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  const std::string listed = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  if (std::ifstream list(listed); list) {
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
  }
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back(std::stoi(name));
  }
  return children;
}

// Six groups in two jobs, stopped at several points: as the first save is
// staged, once two outputs are in place, and as the fourth is staged.
// The batch ends by the stop, the folder holds no staging folder and only
// whole files, as many as the last line counts converted.
// On a loaded machine a batch may end before the signal a test sends it
// lands, however many files it is given; it is then run again, up to this
// many times. Each run that ends first costs a fraction of a second.
constexpr int kSignalAttempts = 8;

TEST(Batch, AStopLeavesOnlyWholeFilesAndCountsWhatWasDone) {
  ASSERT_NO_FATAL_FAILURE(register_modules());
  std::vector<std::string> inputs;
  // Enough files that, where 32-bit programs run natively, the batch is
  // still at work when the stop comes after the fourth.
  for (int i = 1; i <= 24; ++i)
    inputs.push_back(copy_of("three_traces.gaml", "stops/in/group" + std::to_string(i) + ".gaml"));
  const std::vector<StopPoint> points = {
      {"as the first save is staged", SIGINT, "~gk", 1, IN_CREATE},
      {"with two in place", SIGTERM, "group", 2, IN_MOVED_TO},
      {"as the fourth save is staged", SIGHUP, "~gk", 4, IN_CREATE},
  };
  const conversion::Library library;
  for (const StopPoint& point : points) {
    SCOPED_TRACE(point.what);
    const std::string out = testsupport::make_folder("stops/" + std::to_string(point.signal));
    const std::string error = out + ".err";
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), {out, "--jobs", "2"});
    // On a loaded machine the batch may end before the stop arrives; it is run again.
    Ran ran{};
    for (int attempt = 0; attempt < kSignalAttempts; ++attempt) {
      for (const std::string& name : names_in(out)) fs::remove_all(out + "/" + name);
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE | IN_MOVED_TO), 0);
      const pid_t child = start(arguments, error);
      const bool reached = made_before_the_end(watch, point.prefix, point.count, point.events, child);
      close(watch);
      ASSERT_TRUE(reached) << testsupport::read_file(error);
      kill(child, point.signal);
      ran = finish(child, error);
      if (ran.signal != 0) break;
    }
    EXPECT_EQ(ran.signal, point.signal) << ran.err;
    const std::vector<std::string> made = names_in(out);
    EXPECT_TRUE(std::none_of(made.begin(), made.end(), [](const std::string& name) { return name[0] == '~'; }))
        << made.size();
    const std::string counted = last_line(ran.err);
    EXPECT_EQ(counted, "gaml2kov: stopped: " + std::to_string(made.size()) + " converted, 0 failed, " +
                           std::to_string(inputs.size() - made.size()) + " not converted")
        << ran.err;
    // Each file made reads back whole, a group of three.
    for (const std::string& name : made) {
      conversion::Spectra spectra;
      EXPECT_TRUE(conversion::read(out + "/" + name, &spectra)) << name;
      EXPECT_EQ(spectra.members.size(), 3u) << name;
    }
  }
}

// Workers killed while they convert fail their files, each named with the
// signal, and the batch goes on with the others.
TEST(Batch, AConversionWhoseProcessEndsStopsNothing) {
  ASSERT_NO_FATAL_FAILURE(register_modules());
  // Enough files that, where 32-bit programs run natively, a worker is
  // still at work when the kill comes after the first.
  constexpr int kFiles = 12;
  std::vector<std::string> arguments = {"convert"};
  for (int i = 1; i <= kFiles; ++i)
    arguments.push_back(copy_of("three_traces.gaml", "killed/in/group" + std::to_string(i) + ".gaml"));
  const std::string out = testsupport::make_folder("killed/out");
  arguments.insert(arguments.end(), {out, "--jobs", "2"});
  const std::string error = out + ".err";
  // Killed once the first file is in place, while the other worker
  // converts; where the kill came after that one's file took its place
  // too, it converted, and the batch is run again.
  Ran ran{};
  for (int attempt = 0; attempt < kSignalAttempts && ran.status != 1; ++attempt) {
    for (const std::string& name : names_in(out)) fs::remove_all(out + "/" + name);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_MOVED_TO), 0);
    const pid_t child = start(arguments, error);
    const bool placed = made_before_the_end(watch, "group", 1, IN_MOVED_TO, child);
    close(watch);
    ASSERT_TRUE(placed) << testsupport::read_file(error);
    for (pid_t worker : children_of(child)) kill(worker, SIGKILL);
    ran = finish(child, error);
  }
  EXPECT_EQ(ran.status, 1) << ran.err;
  // Every line but the last names a file that failed so.
  const size_t failed = static_cast<size_t>(std::count(ran.err.begin(), ran.err.end(), '\n')) - 1;
  std::istringstream said(ran.err);
  std::string line;
  for (size_t i = 0; i < failed && std::getline(said, line); ++i) {
    EXPECT_EQ(line.find("gaml2kov: "), 0u);
    EXPECT_NE(line.find(".gaml into " + out + ": its conversion ended by the signal Killed"), std::string::npos)
        << line;
  }
  EXPECT_EQ(last_line(ran.err),
            "gaml2kov: " + std::to_string(kFiles - failed) + " converted, " + std::to_string(failed) + " failed");
  // What a save killed outright staged is the next conversion's to remove.
  const std::vector<std::string> made = names_in(out);
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& name) { return name[0] != '~'; }),
            static_cast<std::ptrdiff_t>(kFiles - failed));
}

struct WorkerJob {
  const char* what;
  std::string said;  // what the job writes on standard error
  int status;
  std::vector<std::string> lines;  // what the batch is told the job said
  std::string report;              // what the job reports as data
};

// A job's end travels apart from what its worker says: a line the library
// writes without its end, one that starts as a control, or more than a
// pipe holds, is told as the job's own, and the job ends with its status
// and its report, whatever bytes and however many it holds.
TEST(Batch, AJobsEndTravelsApartFromWhatItsWorkerSays) {
  const std::string beyond_a_pipe(200000, 'x');
  const std::string every_byte = [] {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    return bytes;
  }();
  const std::vector<WorkerJob> table = {
      {"a line without its end", "no line end", 3, {"no line end"}, "record"},
      {"a line that starts with a unit separator", "\x1f" "0\n", 1, {"\x1f" "0"}, ""},
      {"more than a pipe holds, without its end", beyond_a_pipe, 0, {beyond_a_pipe}, every_byte},
      {"two lines", "first\nsecond\n", 2, {"first", "second"}, beyond_a_pipe + "\n"},
      {"nothing", "", 0, {}, ""},
  };
  std::map<size_t, std::vector<std::string>> said;
  std::map<size_t, platform::JobEnd> ended;
  platform::WorkerJobs jobs;
  jobs.count = table.size();
  jobs.workers = 2;
  jobs.work = [&](size_t job, std::string* report) {
    std::fputs(table[job].said.c_str(), stderr);
    *report = table[job].report;
    return table[job].status;
  };
  jobs.starting = [](size_t) {};
  jobs.said = [&](size_t job, const std::string& line) { said[job].push_back(line); };
  jobs.ended = [&](size_t job, const platform::JobEnd& end) { ended[job] = end; };
  const platform::RunEnd end = platform::run_in_workers(jobs);
  EXPECT_EQ(end.stop, 0);
  EXPECT_EQ(end.failure, 0);
  for (size_t job = 0; job < table.size(); ++job) {
    SCOPED_TRACE(table[job].what);
    EXPECT_EQ(said[job], table[job].lines);
    EXPECT_TRUE(ended[job].reported);
    EXPECT_EQ(ended[job].status, table[job].status);
    EXPECT_EQ(ended[job].report, table[job].report);
  }
}

// A wait on the workers that the system refuses (poll, for more
// descriptors than the process may have) ends the run: the worker under
// way is stopped, its job ends as a stop ends it, and no job is handed
// out after it.
TEST(Batch, AWaitTheSystemRefusesEndsTheRun) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  std::map<size_t, platform::JobEnd> ended;
  platform::WorkerJobs jobs;
  jobs.count = 3;
  jobs.workers = 1;
  jobs.work = [](size_t job, std::string*) {
    if (job == 1) pause();  // until the stop
    return 0;
  };
  jobs.starting = [&](size_t job) {
    if (job != 1) return;
    const rlimit fewer{2, before.rlim_max};
    setrlimit(RLIMIT_NOFILE, &fewer);
  };
  jobs.said = [](size_t, const std::string&) {};
  jobs.ended = [&](size_t job, const platform::JobEnd& end) { ended[job] = end; };
  const platform::RunEnd end = platform::run_in_workers(jobs);
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(end.failure, EINVAL);
  EXPECT_EQ(end.stop, 0);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_TRUE(ended[0].reported);
  EXPECT_FALSE(ended[1].reported);
  EXPECT_TRUE(ended[1].stopped);
  EXPECT_EQ(ended[1].signal, SIGTERM);
}

}  // namespace
}  // namespace batchtest
