// kovinfo as a user runs it on files the converter wrote: the listing's
// collection times and texts, a member's values as columns that read back
// as the stored 32-bit numbers, and the SVG picture, whose traces are the
// library's drawing spans. The files are converted once for the suite.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <expat.h>
#include <gtest/gtest.h>

#include "apcomlib/core/core.h"
#include "examples/gaml_writer.h"
#include "platform/usertext.h"
#include "support/immutable_file.h"
#include "support/privileges.h"
#include "support/test_home.h"
#include "tools/readback.h"

namespace kovinfotest {
namespace {

struct Ran {
  int status;
  std::string out;
  std::string err;
};

// The suite's files and store, beside the test's home, which is emptied
// after each test.
std::string suite_folder() { return testsupport::home() + "-kovinfo"; }

// Runs the program (kovinfo unless named) with the arguments after the
// shell words `before` (variables, or a command and ";"), through the
// emulator where there is one, on the suite's store.
Ran run(const std::vector<std::string>& arguments, const std::string& before = "", const char* program = KOVINFO) {
  std::string command = before + " GAML2KOV_HOME=" + platform::shell_word(suite_folder() + "/store") + " ";
  if (!std::string(GAML2KOV_HOST_RUNNER).empty()) command += platform::shell_word(GAML2KOV_HOST_RUNNER) + " ";
  command += platform::shell_word(program);
  for (const std::string& argument : arguments) command += " " + platform::shell_word(argument);
  const std::string out = testsupport::home() + "/kovinfo.out", err = testsupport::home() + "/kovinfo.err";
  const int status = std::system((command + " >" + platform::shell_word(out) + " 2>" + platform::shell_word(err)).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(out), testsupport::read_file(err)};
}

// A trace of `count` points from x0 to x1, whose Y values need all nine
// digits of a 32-bit number, with tiny and huge ones among them.
gamlwriter::Trace trace(const std::string& name, size_t count, double x0, double x1, double seed,
                        const std::vector<gamlwriter::Parameter>& parameters = {}) {
  gamlwriter::Xdata xdata;
  xdata.units = "WAVENUMBER";
  std::vector<double> x(count), y(count);
  for (size_t i = 0; i < count; ++i) {
    x[i] = x0 + (x1 - x0) * static_cast<double>(i) / static_cast<double>(count - 1);
    y[i] = std::sin(seed + 0.0137 * static_cast<double>(i)) / 3.0 + 1e-7 * static_cast<double>(i);
  }
  y[count / 3] = 1.17549435e-38 * 3.0;
  y[count / 2] = -3.0e38;
  xdata.values = gamlwriter::Values{"FLOAT64", "INTEL", x, std::nullopt};
  xdata.children.push_back({"ABSORBANCE", gamlwriter::Values{"FLOAT64", "INTEL", y, std::nullopt}});
  return {name, parameters, {xdata}};
}

// A title of letters that Windows-1252 holds beyond ASCII, the euro sign
// among them, in UTF-8.
constexpr char kNarrow[] = "n\xC3\xA4rrow \xE2\x82\xAC";

// A member as the native file holds it: its title, and its values along
// its X axis as stored.
struct Member {
  std::string title;
  double first_x;
  double last_x;
  std::vector<float> y;
};

// The trace as the converter stores it: along a rising X axis.
Member stored(const gamlwriter::Trace& trace) {
  const gamlwriter::Xdata& xdata = trace.elements.front();
  Member member{*trace.name, xdata.values->numbers.front(), xdata.values->numbers.back(), {}};
  for (double value : xdata.children.front().values.numbers) member.y.push_back(static_cast<float>(value));
  if (member.first_x > member.last_x) {
    std::swap(member.first_x, member.last_x);
    std::reverse(member.y.begin(), member.y.end());
  }
  return member;
}

struct Native {
  std::string path;
  std::vector<Member> members;
};

// The library in this process, to write a file the converter does not
// (a falling X axis, a comment) and compute the spans a picture must show.
class Library {
 public:
  Library() {
    apcom_RegisterClasses(apcom_LibraryModule());
    GU1_Register_LL();
  }
  ~Library() {
    apcom_UnregisterClasses();
    GU1_UnRegister_LL();
  }
};

// A copy of the single-spectrum file whose X axis falls, with a comment of
// two lines, written by the library.
Native falling_copy(const Native& rising, const std::string& path) {
  const Library library;
  readback::NativeFile file;
  EXPECT_TRUE(readback::read(rising.path, &file));
  AP7_SPECTRUM* spectrum = file.spectra.front().spectrum;
  AP41_HEADERDATA& record = spectrum->header->data;
  // The record is packed: its fields are swapped by value.
  const float first_x = record.first_x;
  record.first_x = record.last_x;
  record.last_x = first_x;
  float* values = ap4a_GetDataAddress(spectrum->data);
  std::reverse(values, values + record.points);
  ap7d_SetCommentText(spectrum, "Reference film\r\nkept dry");
  uint16_t format = AP45_CLASS_ID, code = 0, class_id = AP21_CLASS_ID;
  AP_NEWPARM fresh{class_id, nullptr};
  auto* written = ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(AP_MSG_NEW, &class_id, &fresh));
  AP20_NAMEPARM name{nullptr, path.c_str()};
  AP21_OPENPARM open{AP20_MODE_CREATE, &format, &code};
  EXPECT_EQ(GU2_DoMethod_MSG(AP20_MSG_SET_NAME, written, &name), 1u);
  EXPECT_NE(GU2_DoMethod_MSG(AP21_MSG_OPEN, written, &open), 0u);
  EXPECT_NE(GU2_DoMethod_MSG(AP21_MSG_WRITE, written, spectrum), 0u);
  readback::close_and_destroy(written);
  Member member = rising.members.front();
  std::swap(member.first_x, member.last_x);
  std::reverse(member.y.begin(), member.y.end());
  return {path, {member}};
}

// The documents, converted once for every test of the suite.
class KovinfoFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::filesystem::create_directories(suite_folder() + "/native");
    std::filesystem::permissions(suite_folder(), std::filesystem::perms::owner_all);
    for (const char* module : {GAML2KOV_MODULE, GAMLREADER_MODULE})
      ASSERT_EQ(run({"register", module}, "", GAML2KOV_HOST).status, 0);
    const gamlwriter::Parameter history[] = {{"History", "line1", "Collected 32 scans"},
                                             {"History", "line2", "Converted to \xC3\x84quivalent"}};
    gamlwriter::Experiment winter{"2026-11-30T13:05:05", {trace("rising", 997, 400, 4000, 0.0)}};
    single_ = convert("rising.spa", {winter});
    falling_ = falling_copy(single_, suite_folder() + "/native/falling.spa");
    gamlwriter::Experiment summer{"2026-07-01T08:00:00", {trace("a <b> & \"c\"", 2000, 4000, 400, 2.0,
                                                                  {history[0], history[1]})}};
    gamlwriter::Experiment undated{std::nullopt, {trace(kNarrow, 40, 1000, 2000, 3.0)}};
    group_ = convert("group.spg", {winter, summer, undated});
    large_ = convert("large.spa", {{std::nullopt, {trace("large", 100000, 4000, 400, 4.0)}}});
  }

  static Native convert(const std::string& name, const std::vector<gamlwriter::Experiment>& experiments) {
    const std::string document = suite_folder() + "/" + name + ".gaml";
    std::ofstream(document, std::ios::binary) << gamlwriter::document(experiments);
    Native converted{suite_folder() + "/native/" + name, {}};
    // The converter's dates are the local time of its zone.
    const Ran ran = run({"convert", document, converted.path}, "TZ=CET-1CEST,M3.5.0,M10.5.0/3", GAML2KOV_HOST);
    EXPECT_EQ(ran.status, 0) << ran.err;
    for (const gamlwriter::Experiment& experiment : experiments) {
      for (const gamlwriter::Trace& trace : experiment.traces) converted.members.push_back(stored(trace));
    }
    return converted;
  }

  static void TearDownTestSuite() { std::filesystem::remove_all(suite_folder()); }

  static Native single_, falling_, group_, large_;
};
Native KovinfoFiles::single_, KovinfoFiles::falling_, KovinfoFiles::group_, KovinfoFiles::large_;

// The lines of the text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The instant stored from a local time of the converter's zone is shown in
// the reader's zone with its offset, and an undated member says so; the
// history's and the comment's lines stand under their member.
TEST_F(KovinfoFiles, ListsEachMembersTimeInTheReadersZoneAndItsTexts) {
  const struct {
    const char* zone;
    const char* winter;  // 2026-11-30T13:05:05 in CET
    const char* summer;  // 2026-07-01T08:00:00 in CEST
  } zones[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-11-30T13:05:05+01:00", "2026-07-01T08:00:00+02:00"},
      {"UTC0", "2026-11-30T12:05:05+00:00", "2026-07-01T06:00:00+00:00"},
      {"IST-5:30", "2026-11-30T17:35:05+05:30", "2026-07-01T11:30:00+05:30"},
      {"NST3:30", "2026-11-30T08:35:05-03:30", "2026-07-01T02:30:00-03:30"},
  };
  for (const auto& zone : zones) {
    SCOPED_TRACE(zone.zone);
    const Ran listed = run({group_.path}, std::string("TZ=") + zone.zone + " LANG=C.UTF-8");
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> lines = lines_of(listed.out);
    const std::vector<std::string> expected = {
        group_.path + ": group of spectra (file type 10), 3 members",
        "  1. \"rising\": 997 points, X 400 to 4000 wavenumbers (1), Y absorbance (17)",
        std::string("    collected ") + zone.winter,
        "  2. \"a <b> & \"c\"\": 2000 points, X 400 to 4000 wavenumbers (1), Y absorbance (17)",
        std::string("    collected ") + zone.summer,
        "    history:",
        "      Collected 32 scans",
        "        Converted to \xC3\x84quivalent",
        std::string("  3. \"") + kNarrow + "\": 40 points, X 1000 to 2000 wavenumbers (1), Y absorbance (17)",
        "    not dated",
    };
    EXPECT_EQ(lines, expected) << listed.out;
  }
  const Ran copy = run({falling_.path}, "TZ=UTC0 LANG=C.UTF-8");
  EXPECT_EQ(lines_of(copy.out),
            (std::vector<std::string>{falling_.path + ": single spectrum (file type 1), 1 member",
                                      "  1. \"rising\": 997 points, X 4000 to 400 wavenumbers (1), Y absorbance (17)",
                                      "    collected 2026-11-30T12:05:05+00:00", "    comment:", "      Reference film",
                                      "      kept dry"}));
}

// "X\tY" rows after the "#" lines, parsed as numpy.loadtxt would.
struct Columns {
  std::vector<std::string> header;
  std::vector<float> x;
  std::vector<float> y;
};
Columns columns_of(const std::string& text) {
  Columns columns;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("#", 0) == 0) {
      columns.header.push_back(line);
      continue;
    }
    const size_t tab = line.find('\t');
    columns.x.push_back(std::strtof(line.substr(0, tab).c_str(), nullptr));
    columns.y.push_back(std::strtof(line.substr(tab + 1).c_str(), nullptr));
  }
  return columns;
}

// Every stored value comes back exactly, in the stored order, whichever
// way the X axis runs, under a locale that writes a decimal comma.
TEST_F(KovinfoFiles, ValuesReadBackAsTheStoredNumbers) {
  const struct {
    const Native& file;
    const char* member;  // none: the first
  } cases[] = {{single_, nullptr}, {falling_, nullptr}, {group_, "1"}, {group_, "2"}, {group_, "3"}};
  for (const auto& each : cases) {
    const size_t number = each.member != nullptr ? std::stoul(each.member) : 1;
    const Member& member = each.file.members[number - 1];
    SCOPED_TRACE(each.file.path + " member " + std::to_string(number));
    std::vector<std::string> arguments = {"--values", each.file.path};
    if (each.member != nullptr) arguments.push_back(each.member);
    const Ran ran = run(arguments, "LC_ALL=de_DE.UTF-8");
    ASSERT_EQ(ran.status, 0) << ran.err;
    const Columns columns = columns_of(ran.out);
    const std::vector<std::string> header = {
        "# file: " + each.file.path,
        "# member " + std::to_string(number) + " of " + std::to_string(each.file.members.size()) + ": \"" +
            member.title + "\"",
        "# X: wavenumbers (1)", "# Y: absorbance (17)"};
    EXPECT_EQ(columns.header, header);
    ASSERT_EQ(columns.y.size(), member.y.size());
    const double step = (member.last_x - member.first_x) / static_cast<double>(member.y.size() - 1);
    for (size_t i = 0; i < member.y.size(); ++i) {
      ASSERT_EQ(std::memcmp(&columns.y[i], &member.y[i], sizeof member.y[i]), 0) << "point " << i;
      ASSERT_NEAR(columns.x[i], member.first_x + step * static_cast<double>(i), 1e-3) << "point " << i;
    }
  }
}

// ---- the picture ----

// What the tests read of an SVG document, as expat parses it.
struct Svg {
  bool well_formed = false;
  std::string error;
  int plot_width = 0;
  struct Path {
    int columns;
    std::string d;
    std::string stroke;
  };
  std::vector<Path> traces;
  std::vector<std::string> legend;
  std::vector<std::string> units;
};

Svg parse_svg(const std::string& text) {
  struct State {
    Svg svg;
    std::string* text = nullptr;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* state = static_cast<State*>(data);
        std::map<std::string, std::string> attribute;
        for (int i = 0; attributes[i] != nullptr; i += 2) attribute[attributes[i]] = attributes[i + 1];
        const std::string element = name, kind = attribute["class"];
        if (element == "rect" && kind == "plot") state->svg.plot_width = std::stoi(attribute["width"]);
        if (element == "path" && kind == "trace")
          state->svg.traces.push_back({std::stoi(attribute["data-columns"]), attribute["d"], attribute["stroke"]});
        if (element == "text" && kind == "legend") state->text = &state->svg.legend.emplace_back();
        if (element == "text" && (kind == "x-unit" || kind == "y-unit")) state->text = &state->svg.units.emplace_back();
      },
      [](void* data, const XML_Char*) { static_cast<State*>(data)->text = nullptr; });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto* state = static_cast<State*>(data);
    if (state->text != nullptr) state->text->append(text, static_cast<size_t>(length));
  });
  state.svg.well_formed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  if (!state.svg.well_formed) state.svg.error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return state.svg;
}

// The points of a path of "M" and "L" commands, each a column and a row;
// a new "M" starts a new piece, marked by a point of -1, -1.
std::vector<std::pair<long, long>> points_of(const std::string& d) {
  std::vector<std::pair<long, long>> points;
  const char* at = d.c_str();
  while (*at != '\0') {
    const char command = *at++;
    char* end = nullptr;
    const long column = std::strtol(at, &end, 10);
    const long row = std::strtol(end, &end, 10);
    if (command == 'M' && !points.empty()) points.emplace_back(-1, -1);
    points.emplace_back(column, row);
    at = end;
  }
  return points;
}


// The points the library's spans give for each member at the width the
// picture names, over the member's X range and the values of all members.
std::vector<std::vector<std::pair<long, long>>> library_points(const std::string& path, const Svg& svg,
                                                                uint16_t rows) {
  const Library library;
  readback::NativeFile file;
  EXPECT_TRUE(readback::read(path, &file));
  float low = HUGE_VALF, high = -HUGE_VALF;
  for (const readback::Spectrum& read : file.spectra) {
    const float* values = ap4a_GetDataAddress(read.spectrum->data);
    for (uint32_t i = 0; i < read.spectrum->header->data.points; ++i) {
      if (!std::isfinite(values[i])) continue;
      low = std::min(low, values[i]);
      high = std::max(high, values[i]);
    }
  }
  std::vector<std::vector<std::pair<long, long>>> members;
  for (size_t m = 0; m < file.spectra.size() && m < svg.traces.size(); ++m) {
    AP7_SPECTRUM* spectrum = file.spectra[m].spectrum;
    EXPECT_EQ(GU2_DoMethod_MSG(AP7_MSG_MAKE_X_ASCENDING, spectrum, nullptr), 1u);
    const AP41_HEADERDATA& record = spectrum->header->data;
    const auto width = static_cast<uint16_t>(svg.traces[m].columns);
    std::vector<uint16_t> low_rows(width), high_rows(width);
    uint32_t first = 0, end = 0;
    AP7_DRAWSPANSPARM spans{record.first_x, record.last_x, record.last_x, low, high, width, rows,
                            low_rows.data(), high_rows.data(), &first, &end};
    EXPECT_EQ(GU2_DoMethod_MSG(AP7_MSG_DRAW_SPANS, spectrum, &spans), 1u);
    std::vector<std::pair<long, long>> points;
    for (uint32_t column = first; column < end; ++column) {
      if (low_rows[column] == 0x8000) {
        if (!points.empty() && points.back().first != -1) points.emplace_back(-1, -1);
        continue;
      }
      points.emplace_back(column, low_rows[column]);
      points.emplace_back(column, high_rows[column]);
    }
    members.push_back(points);
  }
  return members;
}

// The picture parses as XML, its titles come back as the file holds them
// (escaped where XML needs it), each member in its own colour, and each
// trace is the library's spans at a width within the plot's, however many
// points the member holds.
TEST_F(KovinfoFiles, PictureIsWellFormedAndDrawsTheLibrarysSpans) {
  const struct {
    const Native& file;
    std::vector<std::string> titles;
  } cases[] = {
      {group_, {"rising", "a <b> & \"c\"", kNarrow}},
      {falling_, {"rising"}},
      {large_, {"large"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.file.path);
    const std::string picture = each.file.path + ".svg";
    const Ran ran = run({"--plot", each.file.path, picture});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out + ran.err, "");
    const Svg svg = parse_svg(testsupport::read_file(picture));
    ASSERT_TRUE(svg.well_formed) << svg.error;
    EXPECT_EQ(svg.legend, each.titles);
    EXPECT_EQ(svg.units, (std::vector<std::string>{"wavenumbers", "absorbance"}));
    ASSERT_EQ(svg.traces.size(), each.titles.size());
    const auto expected = library_points(each.file.path, svg, 400);
    for (size_t m = 0; m < svg.traces.size(); ++m) {
      SCOPED_TRACE("member " + std::to_string(m + 1));
      EXPECT_LE(svg.traces[m].columns, svg.plot_width);
      EXPECT_EQ(points_of(svg.traces[m].d), expected[m]);
      // A hundred thousand points draw as two a column at the most.
      EXPECT_LE(expected[m].size(), 2u * svg.plot_width);
      // The trace reaches across its columns, from its first X to its last.
      ASSERT_FALSE(expected[m].empty());
      EXPECT_EQ(expected[m].front().first, 0);
      EXPECT_GE(expected[m].back().first, svg.traces[m].columns - 2);
      for (size_t other = 0; other < m; ++other) EXPECT_NE(svg.traces[m].stroke, svg.traces[other].stroke);
    }
  }
}

// Only the members named are drawn, in the order named.
TEST_F(KovinfoFiles, PictureOfTheMembersNamed) {
  const std::string picture = group_.path + ".named.svg";
  ASSERT_EQ(run({"--plot", group_.path, picture, "3", "1"}).status, 0);
  EXPECT_EQ(parse_svg(testsupport::read_file(picture)).legend, (std::vector<std::string>{kNarrow, "rising"}));
}

// A browser's renderer takes the picture: rsvg-convert makes a PNG of it.
TEST_F(KovinfoFiles, PictureRendersWithRsvgConvert) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs rsvg-convert (Debian's librsvg2-bin), to render the picture";
  const std::string picture = group_.path + ".rendered.svg", png = group_.path + ".png";
  ASSERT_EQ(run({"--plot", group_.path, picture}).status, 0);
  // A host program, run as it is.
  EXPECT_EQ(std::system(("rsvg-convert " + platform::shell_word(picture) + " -o " + platform::shell_word(png)).c_str()),
            0);
  EXPECT_EQ(testsupport::read_file(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// The picture replaces a file as the converter's outputs do: the file's
// mode stays, and a failed drawing leaves it as it was.
TEST_F(KovinfoFiles, PictureReplacesAFileKeepingItsMode) {
  const std::string picture = testsupport::write_file("kept.svg", "old");
  chmod(picture.c_str(), 0640);
  ASSERT_EQ(run({"--plot", single_.path, picture}).status, 0);
  EXPECT_TRUE(parse_svg(testsupport::read_file(picture)).well_formed);
  struct stat status {};
  ASSERT_EQ(stat(picture.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  const std::string before = testsupport::read_file(picture);
  EXPECT_EQ(run({"--plot", single_.path, picture, "2"}).status, 1);
  EXPECT_EQ(testsupport::read_file(picture), before);
}

// The files kovinfo was named, in the order it listed them: the first line
// of each block.
std::vector<std::string> listed_files(const std::string& listing) {
  std::vector<std::string> files;
  for (const std::string& line : lines_of(listing)) {
    if (!line.empty() && line[0] != ' ') files.push_back(line.substr(0, line.find(": ")));
  }
  return files;
}

// A file that is no native file, however large, is refused from its first
// bytes, and the files named after it are listed all the same: zeros of
// 5 GB, and a native file that reaches on past 4 GB, where a 32-bit size
// wraps, both never written (the file system keeps them sparse) and read no
// further than the native file's own sections.
TEST_F(KovinfoFiles, EveryFileNamedIsListedHoweverLargeAnotherIs) {
  constexpr off64_t kFiveGigabytes = off64_t{5} << 30;
  const std::string zeros = testsupport::write_file("zeros.dat", "");
  const std::string reaching = testsupport::home() + "/reaching.spa";
  std::filesystem::copy_file(single_.path, reaching);
  if (truncate64(zeros.c_str(), kFiveGigabytes) != 0 || truncate64(reaching.c_str(), kFiveGigabytes) != 0)
    GTEST_SKIP() << "needs a file system of the test's home that holds files of 5 GB";
  const Ran listed = run({single_.path, zeros, reaching, group_.path});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "kovinfo: " + zeros + " is not a native spectral file the library reads\n");
  EXPECT_EQ(listed_files(listed.out), (std::vector<std::string>{single_.path, reaching, group_.path}));
  const size_t reached = listed.out.find(reaching + ": ");
  ASSERT_NE(reached, std::string::npos);
  // The native file that reaches on reads as the file it was copied from.
  const std::string reaching_block = reaching + listed.out.substr(single_.path.size(), reached - single_.path.size());
  EXPECT_EQ(listed.out.substr(reached, reaching_block.size()), reaching_block);
}

// A name holding a C1 control, in UTF-8 or as a byte that is no UTF-8,
// reaches the terminal escaped in the listing, a line on standard error and
// the values' "# file:" line.
TEST_F(KovinfoFiles, NamesHoldingControlsReachTheTerminalEscaped) {
  const std::string folder = testsupport::home() + "/c1";
  std::filesystem::create_directories(folder);
  const std::string named = folder + "/a\xC2\x9B" "2J\x9B" "31m.spa";
  const std::string shown = folder + "/a\\u009B2J\\x9b31m.spa";
  std::filesystem::copy_file(single_.path, named);
  const Ran listed = run({named, folder + "/gone\x85.spa"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), shown + ": single spectrum (file type 1), 1 member");
  EXPECT_EQ(listed.err, "kovinfo: cannot open " + folder + "/gone\\x85.spa: there is no such file\n");
  const Ran values = run({"--values", named});
  EXPECT_EQ(values.status, 0);
  EXPECT_EQ(values.out.substr(0, values.out.find('\n')), "# file: " + shown);
}

// Under a umask that takes the user's own rights from what a save makes,
// the picture is refused in convert's words before anything is made.
TEST_F(KovinfoFiles, APictureIsRefusedAsConvertRefusesItUnderAUmaskThatTakesTheUsersRights) {
  const std::string folder = testsupport::home() + "/pictures";
  std::filesystem::create_directories(folder);
  for (const char* mask : {"0777", "0577", "0222"}) {
    SCOPED_TRACE(mask);
    const Ran drawn = run({"--plot", single_.path, folder + "/p.svg"}, std::string("umask ") + mask + ";");
    EXPECT_EQ(drawn.status, 1);
    EXPECT_EQ(drawn.err, std::string("kovinfo: the umask ") + mask +
                             " takes from you the right to read or write the files this command makes, which it "
                             "reads and writes again: set a umask that leaves them to you, such as umask 022\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

// Nothing can be removed from an append-only folder: no picture is drawn
// into it, as no output is converted into it, and nothing is made there.
TEST_F(KovinfoFiles, NoPictureIsDrawnIntoAnAppendOnlyFolder) {
  const std::string folder = testsupport::home() + "/append-only";
  std::filesystem::create_directories(folder);
  if (const std::string lacking = testsupport::missing({testsupport::Privilege::kImmutableFiles}); !lacking.empty())
    GTEST_SKIP() << lacking;
  ASSERT_TRUE(testsupport::set_append_only(folder, true));
  const Ran drawn = run({"--plot", single_.path, folder + "/new.svg"});
  const bool empty = std::filesystem::is_empty(folder);
  testsupport::set_append_only(folder, false);
  EXPECT_EQ(drawn.status, 1);
  EXPECT_EQ(drawn.err, "kovinfo: the output " + folder +
                           "/new.svg is in an append-only folder, from which nothing can be removed or renamed over, "
                           "so it cannot be saved there\n");
  EXPECT_TRUE(empty);
}

}  // namespace
}  // namespace kovinfotest
