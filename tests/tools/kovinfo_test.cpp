// kovinfo as a user runs it on files the converter wrote: the listing's
// collection times and texts, a member's values as columns that read back
// as the stored 32-bit numbers, and the SVG picture, whose traces are the
// line through every point. The files are converted once for the suite;
// the picture's drawing is also checked on members made in the process.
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
#include "tools/conversion.h"
#include "tools/kovinfo.h"
#include "tools/readback.h"
#include "png_pixels.h"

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
                                             {"History", "line2", "  at 4 cm-1, indented as written"},
                                             {"History", "line3", "Converted to \xC3\x84quivalent"}};
    gamlwriter::Experiment winter{"2026-11-30T13:05:05", {trace("rising", 997, 400, 4000, 0.0)}};
    single_ = convert("rising.spa", {winter});
    falling_ = falling_copy(single_, suite_folder() + "/native/falling.spa");
    gamlwriter::Experiment summer{"2026-07-01T08:00:00", {trace("a <b> & \"c\"", 2000, 4000, 400, 2.0,
                                                                  {history[0], history[1], history[2]})}};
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
// history's and the comment's lines stand under their member, each indented
// as it was written.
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
        "        at 4 cm-1, indented as written",
        "      Converted to \xC3\x84quivalent",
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
// way the X axis runs, under a locale that writes a decimal comma; the
// first and last X as stored, those between evenly spaced.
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
    EXPECT_EQ(columns.x.front(), static_cast<float>(member.first_x));
    EXPECT_EQ(columns.x.back(), static_cast<float>(member.last_x));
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
  double width = 0, height = 0;
  struct Plot {
    double left = 0, top = 0, width = 0, height = 0;
  } plot;
  struct Path {
    std::string d;
    std::string stroke;
  };
  std::vector<Path> traces;
  // A tick's place along its axis, in pixels, and its label.
  struct Tick {
    double at;
    std::string label;
  };
  std::vector<Tick> x_ticks, y_ticks;
  std::vector<std::string> legend, legend_titles, legend_more;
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
        Svg& svg = state->svg;
        std::map<std::string, std::string> attribute;
        for (int i = 0; attributes[i] != nullptr; i += 2) attribute[attributes[i]] = attributes[i + 1];
        const std::string element = name, kind = attribute["class"];
        auto number = [&](const char* name) { return std::strtod(attribute[name].c_str(), nullptr); };
        if (element == "svg") {
          svg.width = number("width");
          svg.height = number("height");
        }
        if (element == "rect" && kind == "plot") svg.plot = {number("x"), number("y"), number("width"), number("height")};
        if (element == "path" && kind == "trace") svg.traces.push_back({attribute["d"], attribute["stroke"]});
        if (element == "text" && kind == "x-label") state->text = &svg.x_ticks.emplace_back(Svg::Tick{number("x"), ""}).label;
        if (element == "text" && kind == "y-label") state->text = &svg.y_ticks.emplace_back(Svg::Tick{number("y"), ""}).label;
        if (element == "text" && kind == "legend") state->text = &svg.legend.emplace_back();
        if (element == "text" && kind == "legend-more") state->text = &svg.legend_more.emplace_back();
        if (element == "title") state->text = &svg.legend_titles.emplace_back();
        if (element == "text" && (kind == "x-unit" || kind == "y-unit")) state->text = &svg.units.emplace_back();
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

using Point = std::pair<double, double>;
// A line as pieces of points in the picture's pixels; a piece of one point
// stands for a lone point.
using Line = std::vector<std::vector<Point>>;

// The pieces of a path of absolute "M", "L" and "Z" commands; a closed
// piece, which marks a lone point, becomes the point at its middle.
Line pieces_of(const std::string& d) {
  Line line;
  for (const char* at = d.c_str(); *at != '\0';) {
    const char command = *at++;
    if (command == 'Z') {
      std::vector<Point>& mark = line.back();
      double x = 0, y = 0;
      for (const Point& point : mark) {
        x += point.first / static_cast<double>(mark.size());
        y += point.second / static_cast<double>(mark.size());
      }
      mark = {{x, y}};
      continue;
    }
    char* end = nullptr;
    const double x = std::strtod(at, &end);
    const double y = std::strtod(end, &end);
    if (command == 'M') line.emplace_back();
    line.back().emplace_back(x, y);
    at = end;
  }
  return line;
}

// Where an axis places a value, in pixels, as its first and last ticks'
// labels and places give it.
struct Axis {
  double at_zero = 0, per_unit = 0;
  double operator()(double value) const { return at_zero + per_unit * value; }
};
Axis axis_of(const std::vector<Svg::Tick>& ticks) {
  if (ticks.size() < 2) return {};
  const double low = std::strtod(ticks.front().label.c_str(), nullptr);
  const double high = std::strtod(ticks.back().label.c_str(), nullptr);
  const double per_unit = (ticks.back().at - ticks.front().at) / (high - low);
  return {ticks.front().at - per_unit * low, per_unit};
}

// The line through every point of Y values that run evenly from first_x to
// last_x, cut where a value is not finite, placed by the picture's axes.
Line polyline(const std::vector<float>& y, double first_x, double last_x, const Axis& x_axis, const Axis& y_axis) {
  // Written out for the million points' sake: the tests are not optimised.
  const double first_pixel = x_axis(first_x);
  const double per_point = y.size() > 1 ? (x_axis(last_x) - first_pixel) / static_cast<double>(y.size() - 1) : 0.0;
  Line line;
  std::vector<Point> piece(y.size());
  size_t in_piece = 0;
  for (size_t i = 0; i <= y.size(); ++i) {
    if (i < y.size() && std::isfinite(y[i])) {
      piece[in_piece++] = {first_pixel + per_point * static_cast<double>(i), y_axis.at_zero + y_axis.per_unit * y[i]};
    } else if (in_piece > 0) {
      line.emplace_back(piece.begin(), piece.begin() + static_cast<long>(in_piece));
      in_piece = 0;
    }
  }
  return line;
}

// Of each pixel column of the plot, the lowest and highest row the line
// reaches there, and the same over the column widened by `widen` pixels on
// either side.
struct Reach {
  double low = HUGE_VAL, high = -HUGE_VAL;
  bool empty() const { return low > high; }
};
struct Reaches {
  std::vector<Reach> within = std::vector<Reach>(kovinfo::kPlotColumns), widened = within;
};
Reaches reach_by_column(const Line& line, double plot_left, double widen = 0.01) {
  Reaches reaches;
  auto column_of = [&](double x) {
    return std::clamp(static_cast<long>(std::floor(x - plot_left)), 0L, long{kovinfo::kPlotColumns} - 1);
  };
  // The part of the line from `from` to `to` (from the left) within each column it crosses.
  auto reach = [&](Point from, Point to) {
    // Most of a dense line's segments lie within a column, however widened.
    if (const long column = column_of(from.first - widen); column == column_of(to.first + widen)) {
      const double low = std::min(from.second, to.second), high = std::max(from.second, to.second);
      for (Reach* it : {&reaches.within[static_cast<size_t>(column)], &reaches.widened[static_cast<size_t>(column)]})
        *it = {std::min(it->low, low), std::max(it->high, high)};
      return;
    }
    const double run = to.first - from.first;
    for (long column = column_of(from.first - widen); column <= column_of(to.first + widen); ++column) {
      for (const double by : {0.0, widen}) {
        const double left = std::max(from.first, plot_left + column - by);
        const double right = std::min(to.first, plot_left + column + 1 + by);
        if (left > right) continue;
        Reach& it = (by == 0 ? reaches.within : reaches.widened)[static_cast<size_t>(column)];
        auto y_at = [&](double x) { return from.second + (to.second - from.second) * (x - from.first) / run; };
        const double ends[] = {run > 0 ? y_at(left) : from.second, run > 0 ? y_at(right) : to.second};
        it = {std::min({it.low, ends[0], ends[1]}), std::max({it.high, ends[0], ends[1]})};
      }
    }
  };
  for (const std::vector<Point>& piece : line) {
    if (piece.size() == 1) reach(piece[0], piece[0]);
    for (size_t i = 1; i < piece.size(); ++i) {
      Point from = piece[i - 1], to = piece[i];
      if (from.first > to.first) std::swap(from, to);
      reach(from, to);
    }
  }
  return reaches;
}

// The drawn line reaches, in every pixel column, within 1.5 pixels of the
// lowest and highest row the line through every point reaches there. The
// picture's coordinates are hundredths of a pixel: each line is measured
// against the other's reach over its column widened by that much, where a
// steep flank that crosses a column's edge may stand on either side.
void expect_same_reach(const Line& drawn, const Line& every_point, double plot_left) {
  const Reaches got = reach_by_column(drawn, plot_left), want = reach_by_column(every_point, plot_left);
  auto within = [](const Reach& inner, const Reach& outer) {
    return inner.empty() || (!outer.empty() && inner.low >= outer.low - 1.5 && inner.high <= outer.high + 1.5);
  };
  size_t wrong = 0;
  std::string first_wrong;
  for (size_t column = 0; column < kovinfo::kPlotColumns; ++column) {
    if (within(got.within[column], want.widened[column]) && within(want.within[column], got.widened[column])) continue;
    if (wrong++ == 0)
      first_wrong = "column " + std::to_string(column) + ": drawn rows " + std::to_string(got.within[column].low) +
                    " to " + std::to_string(got.within[column].high) + ", the line's " +
                    std::to_string(want.within[column].low) + " to " + std::to_string(want.within[column].high);
  }
  EXPECT_EQ(wrong, 0u) << first_wrong;
}

size_t points_in(const Line& line) {
  size_t points = 0;
  for (const std::vector<Point>& piece : line) points += piece.size();
  return points;
}

// The picture parses as XML, its axes are titled with quantity and unit,
// its titles come back as the file holds them (escaped where XML needs it),
// each member in its own colour, and each trace is the line through all of
// the member's points, whichever way the file stores its X axis.
TEST_F(KovinfoFiles, PictureIsWellFormedAndDrawsTheLineThroughEveryPoint) {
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
    EXPECT_EQ(svg.legend_titles, each.titles);
    EXPECT_EQ(svg.units, (std::vector<std::string>{"Wavenumber (cm\u207B\u00B9)", "Absorbance"}));
    ASSERT_EQ(svg.traces.size(), each.titles.size());
    const Axis x_axis = axis_of(svg.x_ticks), y_axis = axis_of(svg.y_ticks);
    EXPECT_LT(x_axis.per_unit, 0) << "wavenumbers run from high to low";
    for (size_t m = 0; m < svg.traces.size(); ++m) {
      SCOPED_TRACE("member " + std::to_string(m + 1));
      const Member& member = each.file.members[m];
      const Line drawn = pieces_of(svg.traces[m].d);
      expect_same_reach(drawn, polyline(member.y, member.first_x, member.last_x, x_axis, y_axis), svg.plot.left);
      // A hundred thousand points draw as four a column at the most.
      EXPECT_LE(points_in(drawn), 4u * kovinfo::kPlotColumns);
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

// ---- the picture, drawn in this process ----

// A member made in this process: its title, X range and units, and values.
struct Made {
  std::string title;
  float first_x, last_x;
  std::vector<float> y;
  uint32_t x_units = 1, y_units = 17;
};

struct Drawn {
  bool drawn;
  std::string svg;
};

// The picture of the members as kovinfo --plot draws them.
Drawn picture_of(const std::vector<Made>& members) {
  const Library library;
  readback::NativeFile file;
  std::vector<size_t> indexes;
  for (const Made& made : members) {
    AP7_SPECTRUM* spectrum = ap7a_NewInit(AP7_CLASS_ID, static_cast<uint32_t>(made.y.size()), nullptr);
    EXPECT_NE(spectrum, nullptr);
    AP41_HEADERDATA& record = spectrum->header->data;
    record.points = static_cast<uint32_t>(made.y.size());
    record.first_x = made.first_x;
    record.last_x = made.last_x;
    record.x_units = made.x_units;
    record.y_units = made.y_units;
    std::memset(record.title, 0, sizeof record.title);
    std::memcpy(record.title, made.title.data(), std::min(made.title.size(), sizeof record.title));
    std::copy(made.y.begin(), made.y.end(), ap4a_GetDataAddress(spectrum->data));
    indexes.push_back(file.spectra.size());
    file.spectra.push_back({spectrum});
  }
  char* bytes = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&bytes, &size);
  const bool drawn = kovinfo::write_picture(out, file, indexes);
  std::fclose(out);
  const std::string svg(bytes, size);
  std::free(bytes);
  return {drawn, svg};
}

// Values of a sine with a faster one over it and a spike every 97 points,
// times `scale` and plus `offset`; every 13th value NaN or infinite where
// `gaps`, which leaves points alone between them. The sines turn by
// rotation, which a million points afford under emulation.
std::vector<float> wave(size_t points, double scale, double offset, bool gaps) {
  const double step = 6.0 / static_cast<double>(std::max<size_t>(points, 50));
  const double turn_cos = std::cos(step), turn_sin = std::sin(step);
  const double fast_cos = std::cos(37.0 * step), fast_sin = std::sin(37.0 * step);
  double slow_cos = 1.0, slow = 0.0, fast_of_cos = 1.0, fast = 0.0;
  std::vector<float> y(points);
  for (size_t i = 0; i < points; ++i) {
    y[i] = static_cast<float>(offset + scale * (slow + 0.3 * fast + (i % 97 == 50 ? 2.0 : 0.0)));
    const double next_cos = slow_cos * turn_cos - slow * turn_sin, next_fast_cos = fast_of_cos * fast_cos - fast * fast_sin;
    slow = slow * turn_cos + slow_cos * turn_sin;
    fast = fast * fast_cos + fast_of_cos * fast_sin;
    slow_cos = next_cos;
    fast_of_cos = next_fast_cos;
    if (gaps && i % 13 == 5) y[i] = i % 2 ? NAN : INFINITY;
    if (gaps && i % 13 == 7) y[i] = NAN;
  }
  return y;
}

// In every pixel column the drawn line reaches within 1.5 pixels of the
// line through every point, at any number of points and any magnitude,
// across NaN gaps and whichever way X runs; the ticks stand where their
// labels' values lie, each label at most eight characters long.
TEST(KovinfoPicture, DrawsTheLineThroughEveryPointInEveryPixelColumn) {
  const struct {
    const char* name;
    Made member;
    bool falling;  // the X axis runs from high to low
  } cases[] = {
      {"one point", {"", 1000, 1000, {0.5f}, 3}, false},
      {"two points", {"", 4000, 400, {0.2f, 0.9f}}, true},
      {"three points", {"", 400, 4000, {0.9f, 0.1f, 0.5f}}, true},
      {"five points of a Raman band", {"", 100, 3200, {0.1f, 0.3f, 1.0f, 0.4f, 0.2f}, 32}, true},
      {"a sine of 300 points", {"", 400, 4000, wave(300, 1, 0, false)}, true},
      {"300 points near 1e-20 with gaps", {"", 200, 800, wave(300, 1e-20, 0, true), 3}, false},
      {"points alone between NaN", {"", 0, 59.5, {1, NAN, 2, INFINITY, 3}, 6}, false},
      {"100,000 points near 1e29 stored falling", {"", 4000, 400, wave(100000, 1e29, 0, false)}, true},
      {"100,000 negative points with gaps", {"", 200, 800, wave(100000, 0.01, -5, true), 3}, false},
      {"1,000,000 points", {"", 400, 4000, wave(1000000, 1, 0, false)}, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const Drawn drawn = picture_of({each.member});
    ASSERT_TRUE(drawn.drawn);
    const Svg svg = parse_svg(drawn.svg);
    ASSERT_TRUE(svg.well_formed) << svg.error;
    ASSERT_EQ(svg.traces.size(), 1u);
    const Axis x_axis = axis_of(svg.x_ticks), y_axis = axis_of(svg.y_ticks);
    ASSERT_GE(svg.x_ticks.size(), 2u);
    ASSERT_GE(svg.y_ticks.size(), 2u);
    EXPECT_EQ(x_axis.per_unit < 0, each.falling);
    for (const auto& [ticks, axis] : {std::pair{&svg.x_ticks, &x_axis}, std::pair{&svg.y_ticks, &y_axis}}) {
      for (const Svg::Tick& tick : *ticks) {
        EXPECT_LE(tick.label.size(), 8u) << tick.label;
        // No zero leads a label but that of 0 itself or before the point: 0 is "0", not "00".
        EXPECT_TRUE(tick.label.find_first_not_of('-') == tick.label.size() - 1 ||
                    tick.label[tick.label.find_first_not_of('-')] != '0' ||
                    tick.label[tick.label.find_first_not_of('-') + 1] == '.')
            << tick.label;
        EXPECT_NEAR((*axis)(std::strtod(tick.label.c_str(), nullptr)), tick.at, 0.05) << tick.label;
      }
    }
    const Made& made = each.member;
    const Line line = pieces_of(svg.traces[0].d);
    expect_same_reach(line, polyline(made.y, made.first_x, made.last_x, x_axis, y_axis), svg.plot.left);
    if (std::all_of(made.y.begin(), made.y.end(), [](float y) { return std::isfinite(y); })) {
      EXPECT_LE(points_in(line), std::min<size_t>(made.y.size(), 4 * kovinfo::kPlotColumns));
    }
  }
}

// Every unit code the library defines is named in the listing and in
// --values, X and Y codes alike; a code it does not define by its number.
TEST(KovinfoUnits, EveryCodeTheLibraryDefinesIsNamed) {
  const std::pair<uint32_t, const char*> cases[] = {
      {1, "wavenumbers (1)"},          {2, "micrometres or points (2)"},   {3, "nanometres (3)"},
      {4, "micrometres (4)"},          {5, "wavenumbers (5)"},             {6, "minutes (6)"},
      {7, "unknown (7)"},              {8, "other (8)"},                   {11, "percent reflectance (11)"},
      {12, "log(1/R) (12)"},           {15, "single beam (15)"},           {16, "percent transmittance (16)"},
      {17, "absorbance (17)"},         {19, "ratio (19)"},                 {20, "Kubelka-Munk (20)"},
      {21, "reflectance (21)"},        {22, "interferogram (22)"},         {23, "transmittance (23)"},
      {24, "wavenumbers (24)"},        {25, "wavenumbers (25)"},           {26, "photoacoustic (26)"},
      {27, "reference (27)"},          {31, "Raman intensity (31)"},       {32, "Raman shift (32)"},
      {40, "no unit (40)"},            {9, "code 9"},                      {103, "code 103"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(kovinfo::unit_text(code), name);
}

// The axes name the quantity and its unit, as the first member gives them.
TEST(KovinfoPicture, AxesAreTitledWithQuantityAndUnit) {
  const struct {
    uint32_t x_units, y_units;
    const char* x_title;
    const char* y_title;
  } cases[] = {
      {1, 17, "Wavenumber (cm\u207B\u00B9)", "Absorbance"},
      {3, 23, "Wavelength (nm)", "Transmittance"},
      {4, 21, "Wavelength (\u00B5m)", "Reflectance"},
      {32, 8, "Raman shift (cm\u207B\u00B9)", "Y (other units)"},
      {6, 40, "Time (min)", "Y"},
      {99, 12, "X (unit code 99)", "log(1/R)"},
      {2, 22, "Wavelength (\u00B5m) or point", "Interferogram"},
      {1, 16, "Wavenumber (cm\u207B\u00B9)", "Transmittance (%)"},
      {1, 11, "Wavenumber (cm\u207B\u00B9)", "Reflectance (%)"},
      {1, 15, "Wavenumber (cm\u207B\u00B9)", "Single beam"},
      {1, 26, "Wavenumber (cm\u207B\u00B9)", "Photoacoustic"},
      {32, 31, "Raman shift (cm\u207B\u00B9)", "Raman intensity"},
      {7, 19, "X (unknown units)", "Ratio"},
      {24, 27, "Wavenumber (cm\u207B\u00B9)", "Reference"},
  };
  for (const auto& each : cases) {
    const Drawn drawn = picture_of({{"t", 1, 2, {1, 2}, each.x_units, each.y_units}});
    EXPECT_EQ(parse_svg(drawn.svg).units, (std::vector<std::string>{each.x_title, each.y_title}));
  }
}

// A long title is shortened within the legend and kept whole as the
// entry's title; an untitled member is named by its number; a line feed
// shows as a space; and with many members the legend counts those it does
// not list, the plot keeping at least 40 % of the picture.
TEST(KovinfoPicture, LegendFitsBesideThePlot) {
  const std::string long_title(254, 'W');
  std::vector<Made> members = {{long_title, 1, 2, {1, 2}}, {"", 1, 2, {2, 1}}, {"two\nlines & <more>", 1, 2, {1, 1}}};
  const Svg three = parse_svg(picture_of(members).svg);
  ASSERT_TRUE(three.well_formed) << three.error;
  ASSERT_EQ(three.legend.size(), 3u);
  const std::string ellipsis = "\u2026";
  EXPECT_LT(three.legend[0].size(), 40u);
  EXPECT_EQ(three.legend[0], std::string(three.legend[0].size() - ellipsis.size(), 'W') + ellipsis);
  EXPECT_EQ(three.legend_titles, (std::vector<std::string>{long_title, "member 2", "two lines & <more>"}));
  EXPECT_EQ((std::vector<std::string>(three.legend.begin() + 1, three.legend.end())),
            (std::vector<std::string>{"member 2", "two lines & <more>"}));
  EXPECT_TRUE(three.legend_more.empty());
  members.resize(200, {"many", 1, 2, {1, 2}});
  const Svg many = parse_svg(picture_of(members).svg);
  ASSERT_TRUE(many.well_formed) << many.error;
  EXPECT_EQ(many.traces.size(), 200u);
  EXPECT_EQ(many.legend_more, (std::vector<std::string>{"and " + std::to_string(200 - many.legend.size()) + " more"}));
  EXPECT_GE(many.plot.width * many.plot.height, 0.4 * many.width * many.height);
  EXPECT_GE(many.plot.height, 0.4 * many.height);
}

// Members of another X unit than the first's, or of its X unit and
// another Y unit, are set apart, each unit's with a note that names them
// and the command that draws them.
TEST(KovinfoPicture, MembersOfOtherUnitsAreSetApartWithANote) {
  const Library library;
  readback::NativeFile file;
  const std::pair<uint32_t, uint32_t> units[] = {{1, 17}, {3, 17}, {1, 17}, {3, 23}, {6, 17}, {1, 23}, {1, 16}, {1, 23}};
  for (const auto& [x_units, y_units] : units) {
    AP7_SPECTRUM* spectrum = ap7a_NewInit(AP7_CLASS_ID, 2, nullptr);
    spectrum->header->data.x_units = x_units;
    spectrum->header->data.y_units = y_units;
    file.spectra.push_back({spectrum});
  }
  std::vector<size_t> members = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(kovinfo::set_apart_other_units("in.spg", file, &members),
            (std::vector<std::string>{
                "in.spg: members 2, 4 are not drawn, since their X is in nanometres (3) and the picture's in "
                "wavenumbers (1): kovinfo --plot in.spg OTHER.svg 2 4 draws them",
                "in.spg: member 5 is not drawn, since its X is in minutes (6) and the picture's in wavenumbers (1): "
                "kovinfo --plot in.spg OTHER.svg 5 draws it",
                "in.spg: members 6, 8 are not drawn, since their Y is in transmittance (23) and the picture's in "
                "absorbance (17): kovinfo --plot in.spg OTHER.svg 6 8 draws them",
                "in.spg: member 7 is not drawn, since its Y is in percent transmittance (16) and the picture's in "
                "absorbance (17): kovinfo --plot in.spg OTHER.svg 7 draws it"}));
  EXPECT_EQ(members, (std::vector<size_t>{0, 2}));
  members = {3, 1};
  EXPECT_EQ(kovinfo::set_apart_other_units("in.spg", file, &members),
            (std::vector<std::string>{"in.spg: member 2 is not drawn, since its Y is in absorbance (17) and the "
                                      "picture's in transmittance (23): kovinfo --plot in.spg OTHER.svg 2 draws it"}));
  EXPECT_EQ(members, (std::vector<size_t>{3}));
}

// rsvg-convert, which heeds no SVG transform's stroke exceptions, draws a
// two-point trace and a dense one as thin lines: every pixel of the
// trace's colour lies within two pixels of the rows the line reaches in
// its column or those beside it, and every column the line crosses has
// such pixels.
TEST(KovinfoPicture, RsvgConvertDrawsThinLines) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs rsvg-convert (Debian's librsvg2-bin), to render the picture";
  const struct {
    const char* name;
    Made member;
  } cases[] = {
      {"two points", {"", 4000, 400, {0.2f, 0.9f}}},
      {"100,000 points", {"", 4000, 400, wave(100000, 1, 0, false)}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string svg_path = testsupport::write_file("rendered.svg", picture_of({each.member}).svg);
    const std::string png_path = testsupport::home() + "/rendered.png";
    // A host program, run as it is.
    ASSERT_EQ(std::system(("rsvg-convert " + platform::shell_word(svg_path) + " -o " + platform::shell_word(png_path)).c_str()), 0);
    const pngpixels::Image image = pngpixels::read(testsupport::read_file(png_path));
    ASSERT_EQ(image.error, "");
    const Svg svg = parse_svg(testsupport::read_file(svg_path));
    ASSERT_EQ(image.width, static_cast<uint32_t>(svg.width));
    const std::vector<Reach> reach = reach_by_column(pieces_of(svg.traces[0].d), svg.plot.left).within;
    size_t drawn = 0, astray = 0, bare = 0;
    for (size_t column = 1; column + 1 < reach.size(); ++column) {
      const auto x = static_cast<uint32_t>(svg.plot.left) + static_cast<uint32_t>(column);
      // The stroke is 1.2 pixels wide, and smoothed: it may colour the columns beside its own.
      Reach near;
      for (const Reach& beside : {reach[column - 1], reach[column], reach[column + 1]})
        near = {std::min(near.low, beside.low), std::max(near.high, beside.high)};
      size_t here = 0;
      for (auto y = static_cast<uint32_t>(svg.plot.top) + 1; y + 1 < svg.plot.top + svg.plot.height; ++y) {
        // The trace's blue (#1f77b4) over white, in any share: blue well above red.
        const uint8_t* pixel = image.at(x, y);
        if (pixel[2] < pixel[0] + 16) continue;
        ++here;
        if (near.empty() || y + 0.5 < near.low - 2 || y + 0.5 > near.high + 2) ++astray;
      }
      drawn += here;
      if (here == 0 && !reach[column].empty()) ++bare;
    }
    EXPECT_EQ(astray, 0u) << "of " << drawn << " pixels drawn";
    EXPECT_EQ(bare, 0u);
    EXPECT_GT(drawn, 700u);
  }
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

// A file that is no file convert reads, however large, is refused from its
// first bytes, and the files named after it are listed all the same: zeros of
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
  EXPECT_EQ(listed.err, "kovinfo: " + zeros + " is not a file the library reads (" + conversion::kFormatsTried +
                            "), nor a GAML document\n");
  EXPECT_EQ(listed_files(listed.out), (std::vector<std::string>{single_.path, reaching, group_.path}));
  const size_t reached = listed.out.find(reaching + ": ");
  ASSERT_NE(reached, std::string::npos);
  // The native file that reaches on reads as the file it was copied from.
  const std::string reaching_block = reaching + listed.out.substr(single_.path.size(), reached - single_.path.size());
  EXPECT_EQ(listed.out.substr(reached, reaching_block.size()), reaching_block);
}

// kovinfo lists every file convert reads, read as convert reads it: the
// JCAMP-DX link file and the VELMARAN file written of the suite's files list
// their members by title and points as the native files hold them, and a
// VELMARAN file or a native group cut short is refused in convert's words,
// by its layout, not listed as what is left of it. X
// limits are listed as stored, in the fewest digits that read back the
// same, written out in full where that is short: a LASTX of 160399.5 is
// not rounded to six digits.
TEST_F(KovinfoFiles, ListsTheJcampDxAndVelmaranFilesConvertWrote) {
  const std::string jcamp = testsupport::home() + "/group.jdx", velmaran = testsupport::home() + "/rising.spc";
  {
    const Library library;
    for (const auto& [native, written] : {std::pair{group_.path, jcamp}, std::pair{single_.path, velmaran}}) {
      conversion::Spectra spectra;
      ASSERT_TRUE(conversion::read(native, &spectra)) << native;
      ASSERT_TRUE(conversion::write(spectra, 0, written).saved) << written;
    }
  }
  const std::string whole = testsupport::read_file(velmaran);
  const size_t points = single_.members.front().y.size();
  ASSERT_EQ(whole.size(), 512 + 32 + 4 * points) << "one subfile after the header";
  const std::string cut = testsupport::write_file("cut.spc", whole.substr(0, whole.size() - 4));
  // The library writes a group's last section at the file's end.
  const std::string group = testsupport::read_file(group_.path);
  const std::string cut_group = testsupport::write_file("cut.spg", group.substr(0, group.size() - 4));
  const struct {
    const char* name;
    const char* firstx;
    const char* lastx;
    const char* listed;  // the X limits as listed
  } limits[] = {
      {"wide.jdx", "400", "160399.5", "X 400 to 160399.5"},
      {"round.jdx", "0.1", "100000", "X 0.1 to 100000"},
      {"tiny.jdx", "1.5E-30", "3E-30", "X 1.5e-30 to 3e-30"},
  };
  std::vector<std::string> named = {jcamp, velmaran, cut, cut_group};
  for (const auto& limit : limits) {
    named.push_back(testsupport::write_file(limit.name, std::string("##TITLE=") + limit.name +
                                                            "\r\n##JCAMP-DX=4.24\r\n##DATA TYPE=INFRARED SPECTRUM\r\n"
                                                            "##XUNITS=1/CM\r\n##YUNITS=ABSORBANCE\r\n##FIRSTX=" +
                                                            limit.firstx + "\r\n##LASTX=" + limit.lastx +
                                                            "\r\n##NPOINTS=2\r\n##XYDATA=(X++(Y..Y))\r\n" +
                                                            limit.firstx + " 1 2\r\n##END=\r\n"));
  }
  const Ran listed = run(named);
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "kovinfo: " + cut + " is not a VELMARAN file the library reads: it is cut short: it holds " +
                            std::to_string(whole.size() - 4) + " bytes, and its header's 1 subfile of " +
                            std::to_string(points) + " points take " + std::to_string(whole.size()) + " bytes\n" +
                            "kovinfo: " + cut_group + " is not a native spectral file the library reads: it is cut "
                            "short: it holds " + std::to_string(group.size() - 4) + " bytes, and its directory names "
                            "sections up to byte " + std::to_string(group.size()) + "\n");
  EXPECT_EQ(listed_files(listed.out), (std::vector<std::string>{jcamp, velmaran, named[4], named[5], named[6]}));
  const std::vector<std::string> lines = lines_of(listed.out);
  for (size_t i = 0; i < std::size(limits); ++i) {
    const auto at = std::find(lines.begin(), lines.end(), named[4 + i] + ": JCAMP-DX, 1 member");
    ASSERT_TRUE(at != lines.end() && at + 1 != lines.end()) << limits[i].name;
    EXPECT_EQ(at[1], "  1. \"" + std::string(limits[i].name) + "\": 2 points, " + limits[i].listed +
                         " wavenumbers (1), Y absorbance (17)");
  }
  const auto member_line = [](size_t number, const Member& member) {
    return "  " + std::to_string(number) + ". \"" + member.title + "\": " + std::to_string(member.y.size()) + " points, X ";
  };
  const std::pair<std::string, const Member*> blocks[] = {{jcamp + ": JCAMP-DX, 3 members", &group_.members[0]},
                                                          {velmaran + ": VELMARAN, 1 member", &single_.members[0]}};
  for (const auto& [head, member] : blocks) {
    const auto at = std::find(lines.begin(), lines.end(), head);
    ASSERT_TRUE(at != lines.end() && at + 1 != lines.end()) << head;
    EXPECT_EQ(at[1].rfind(member_line(1, *member), 0), 0u) << at[1];
  }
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
  // The shell opens the captures of kovinfo's output under that umask too:
  // made beforehand, they are only opened, which needs no root.
  testsupport::write_file("kovinfo.out", "");
  testsupport::write_file("kovinfo.err", "");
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
