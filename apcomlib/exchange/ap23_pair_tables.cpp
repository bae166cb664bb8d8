// The JCAMP-DX reader's (XY..XY) tables of ##XYDATA or ##XYPOINTS: pairs
// resampled onto an even grid, the way the library's callers read; or,
// read as written, kept at their own X (pair_spacing.cpp). Each value is
// multiplied by "##YFACTOR" and handed to the block's spectrum.
// ap23_read.cpp calls ap23_read_pairs or ap23_read_written_pairs, as the
// rules have it, for a block whose data label names pairs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "exchange/ap23_tables.h"
#include "exchange/exchange.h"
#include "util/util.h"

namespace {

// One pair a line: X up to the first separator, Y the rest.
struct PairsTable {
  uint32_t most;
  std::vector<float> x;
  std::vector<float> y;
};

std::string ap23_more_pairs() {
  return "the table holds more pairs than the " + std::to_string(AP23_MOST_POINTS) + " points a spectrum holds";
}

constexpr char kNoPair[] = "it is no X and Y, two numbers apart by a comma, the list separator or blanks";

std::string ap23_pair_line(void* context, const std::string& line, uint32_t) {
  auto* table = static_cast<PairsTable*>(context);
  const char separators[] = {' ', '\t', ',', GUX_GetInternationalChar(GUX_LIST), '\0'};
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  const size_t end = line.find_first_of(separators, start);
  if (end == std::string::npos) return kNoPair;
  std::string x_text = line.substr(start, end - start);
  size_t y_start = line.find_first_not_of(" \t", end);
  if (y_start != std::string::npos && std::strchr(separators, line[y_start]) != nullptr)
    y_start = line.find_first_not_of(" \t", y_start + 1);
  std::string y_text = y_start == std::string::npos ? std::string() : line.substr(y_start);
  if (GU4_IsNumber(x_text.c_str()) == GU4_NOT_A_NUMBER || GU4_IsNumber(y_text.c_str()) == GU4_NOT_A_NUMBER)
    return kNoPair;
  float x = 0;
  float y = 0;
  if (!ap23_float(x_text, &x) || !ap23_float(y_text, &y) || !std::isfinite(x) || !std::isfinite(y))
    return "a value lies beyond the 32-bit numbers a spectrum holds";
  if (table->x.size() >= table->most) return ap23_more_pairs();
  table->x.push_back(x);
  table->y.push_back(y);
  return "";
}

// Pairs as the standard writes them: X and Y apart by a comma, pairs apart
// by ";" or blanks ("1000,0.1;1002,0.2", "1000, 0.1 1002, 0.2"), a ";"
// after a line's last pair too ("1000,0.1;"); on a line
// without a comma, X and Y apart by blanks, two by two ("1000 0.1 1002
// 0.2"). "?" is a missing Y. Each X and Y is kept as written, each X with
// the power of ten of its last digit.
struct WrittenPairs {
  std::vector<double> x;
  std::vector<int16_t> digit;
  std::vector<double> y;
  ValueLines lines;
};

// A number of the table's plain form, the whole text, with the power of
// ten of its last digit. One sign: a '+' is passed over only where no '-'
// follows it, which from_chars would take.
bool ap23_written_number(const std::string& text, double* value, int16_t* digit) {
  const char* start = text.c_str() + (text[0] == '+' && text[1] != '-' ? 1 : 0);
  const char* end = text.c_str() + text.size();
  const auto [stop, error] = std::from_chars(start, end, *value);
  if (error != std::errc() || stop != end || !std::isfinite(*value)) return false;
  *digit = ap23_last_digit(text);
  return true;
}

std::string ap23_written_pairs_line(void* context, const std::string& line, uint32_t number) {
  auto* pairs = static_cast<WrittenPairs*>(context);
  if (std::any_of(line.begin(), line.begin() + std::min(line.size(), line.find("$$")),
                  [](char c) { return c != ' ' && c != '\t' && c != '\r'; }))
    pairs->lines.mark(pairs->y.size(), number);
  const std::string text = line.substr(0, line.find("$$"));
  // Each value with the separator before it: ',', ';', or ' ' for blanks alone.
  std::vector<std::pair<std::string, char>> values;
  char before = ' ';
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == ',' || c == ';') {
      if (before != ' ' || values.empty()) return "a separator, \"" + std::string(1, c) + "\", stands where a value is due";
      before = c;
      ++at;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
    } else {
      const size_t end = std::min(text.find_first_of(" \t\r,;", at), text.size());
      values.emplace_back(text.substr(at, end - at), before);
      before = ' ';
      at = end;
    }
  }
  // Some writers end each line's last pair with the ";" that parts pairs.
  if (before == ',') return "a separator, \",\", ends it";
  const bool commas = std::any_of(values.begin(), values.end(), [](const auto& value) { return value.second == ','; });
  for (size_t i = 0; i < values.size(); i += 2) {
    const bool paired = i + 1 < values.size() && values[i + 1].second == (commas ? ',' : ' ') &&
                        (i == 0 || values[i].second != ',');
    if (!paired) {
      return "its values are not X and Y pairs as the table's form writes them (\"1000,0.1;1002,0.2\", or "
             "\"1000 0.1 1002 0.2\")";
    }
    double x = 0, y = 0;
    int16_t digit = 0, y_digit = 0;
    const std::string& y_text = values[i + 1].first;
    if (!ap23_written_number(values[i].first, &x, &digit))
      return "its X \"" + values[i].first + "\" is no number within 64-bit numbers";
    if (y_text != "?" && !ap23_written_number(y_text, &y, &y_digit))
      return "its Y \"" + y_text + "\" is neither a number within 64-bit numbers nor \"?\", a missing value";
    if (pairs->x.size() >= AP23_MOST_POINTS) return ap23_more_pairs();
    pairs->x.push_back(x);
    pairs->digit.push_back(digit);
    pairs->y.push_back(y_text == "?" ? AP1_GetNaNSG_MATH() : y);
  }
  return "";
}

}  // namespace

// The values of the pairs, ascending in X, handed to the spectrum: each Y
// at its X where ap25_SpacingOf finds them even, a row left out missing
// at its X, other X put on an even spacing, with a note; undated where the
// file gives no date. Their X times ##XFACTOR are the spectrum's, whatever
// ##FIRSTX and ##LASTX say, and their count its points.
bool ap23_read_written_pairs(ap23_Lines* lines, ap23_ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  const std::string table = "the table at line " + std::to_string(state->table_line);
  WrittenPairs pairs;
  if (!ap23_table_lines(lines, state, ap23_written_pairs_line, &pairs)) return false;
  const size_t n = pairs.x.size();
  auto refuse = [&](const std::string& problem) {
    state->problem = problem;
    state->error = AP20_ERROR_DAMAGED;
    return false;
  };
  if (n == 0) return refuse(table + " holds no pair");
  ap23_note_underflow(state, pairs.y, pairs.lines);
  if (n > 1 && pairs.x[1] < pairs.x[0]) {
    std::reverse(pairs.x.begin(), pairs.x.end());
    std::reverse(pairs.digit.begin(), pairs.digit.end());
    std::reverse(pairs.y.begin(), pairs.y.end());
  }
  for (size_t i = 1; i < n; ++i) {
    if (!(pairs.x[i] > pairs.x[i - 1])) {
      return refuse(table + " holds its pairs' X out of order: X " + ap23_x_text(pairs.x[i]) + " and X " +
                    ap23_x_text(pairs.x[i - 1]) + " stand side by side, and X rise or fall through a table");
    }
  }
  const double per_x = state->x_factor * ap23_x_scale(*state);
  float first_x = static_cast<float>(pairs.x.front() * per_x);
  float last_x = static_cast<float>(pairs.x.back() * per_x);
  if (!std::isfinite(first_x) || !std::isfinite(last_x) || (n > 1 && first_x == last_x)) {
    return refuse(table + " gives X from " + ap23_x_text(first_x) + " to " + ap23_x_text(last_x) +
                  ", which no spectrum's 32-bit X limits hold apart");
  }
  if (record->points != 0 && record->points != n) {
    state->error = AP23_ERROR_POINT_COUNT;
    state->notes.push_back(table + " holds " + std::to_string(n) + " pairs, and its ##NPOINTS says " +
                           std::to_string(record->points) + ": the pairs are kept at their own X");
  }
  std::vector<float> y(n);
  if (!ap23_times_factor(state, pairs.y, y.data())) return false;
  std::vector<double>().swap(pairs.y);
  const ap25_Spacing spacing = ap25_SpacingOf(pairs.x, pairs.digit);
  if (spacing.layout != ap25_Layout::even) state->notes.push_back(ap25_SpacingNote(spacing, pairs.x));
  first_x = static_cast<float>(spacing.first_x * per_x);
  last_x = static_cast<float>(spacing.last_x * per_x);
  std::vector<float> values = ap25_OnSpacing(pairs.x, y, spacing);
  if (first_x > last_x) {
    std::swap(first_x, last_x);
    std::reverse(values.begin(), values.end());
  }
  record->points = static_cast<uint32_t>(values.size());
  record->first_x = first_x;
  record->last_x = last_x;
  record->NumScanPts = record->points;
  record->NumPostPeakPts = 0;
  if (!state->interferogram) {
    record->SSP = last_x >= 7850.0f ? 1.0f : 2.0f;
    if (state->raman && record->x_units == kWavenumbers && first_x < 4000.0f) record->x_units = kRamanShift;
  }
  ap23_post_peak_points(record);
  if (ap23_hand(state, record->points, first_x, last_x, [&](float* data) {
        std::copy(values.begin(), values.end(), data);
        return true;
      }))
    return true;
  state->error = AP20_ERROR_DAMAGED;
  return false;
}

namespace {

// The values handed to the spectrum from first to last X.
bool ap23_hand_values(AP7_SPECTRUM* spectrum, float first_x, float last_x, GU3_HANDLE block, uint32_t count) {
  if (ap7b_SetDataHandle(spectrum, first_x, last_x, count, block)) return true;
  GU3_Free_MM(block);
  return false;
}

// The most points the grid of a table of pairs may hold for each pair.
constexpr double kMostGridPointsForEachPair = 4.0;

}  // namespace

// Pairs resampled by the parabola through neighbouring pairs onto the
// grid of a multiple of 15798/32768 next to the pairs' spacing; a single
// pair is kept as it is. Pairs of another count than "##NPOINTS" span their
// own X, with a note.
bool ap23_read_pairs(ap23_Lines* lines, ap23_ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  if (!ap23_table_points(state)) return false;
  if (record->first_x > record->last_x) {
    const float first_x = record->last_x;
    record->last_x = record->first_x;
    record->first_x = first_x;
  }
  PairsTable table{AP23_MOST_POINTS, {}, {}};
  if (!ap23_table_lines(lines, state, ap23_pair_line, &table)) return false;
  const auto pairs = static_cast<uint32_t>(table.x.size());
  if (pairs == 0) {
    state->problem = "the table at line " + std::to_string(state->table_line) + " holds no pair";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  if (table.x.front() > table.x.back()) {
    std::reverse(table.x.begin(), table.x.end());
    std::reverse(table.y.begin(), table.y.end());
  }
  if (pairs != record->points) {
    state->error = AP23_ERROR_POINT_COUNT;
    state->notes.push_back("the table at line " + std::to_string(state->table_line) + " holds " +
                           std::to_string(pairs) + " pairs, and its ##NPOINTS says " + std::to_string(record->points) +
                           ": the pairs are kept at their own X");
    record->first_x = table.x.front();
    record->last_x = table.x.back();
  }
  // The file's date stays; a file without one is dated when it is read.
  if (!ap23_dated_and_timed(*state)) record->time = GU4_SystemTime();
  if (pairs == 1 || record->first_x == record->last_x) {
    GU3_HANDLE block = GU3_Allocate_MM(1, sizeof(float), GU3_KIND_GLOBAL);
    auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
    if (data == nullptr || pairs != 1) {
      if (pairs != 1) state->problem = "the table at line " + std::to_string(state->table_line) + " holds " +
                                       std::to_string(pairs) + " pairs at one X";
      GU3_Free_MM(block);
      return false;
    }
    data[0] = static_cast<float>(table.y.front() * state->y_factor);
    return ap23_hand_values(state->spectrum, table.x.front(), table.x.front(), block, 1);
  }
  record->LaserFreq = kDefaultLaser;
  const float d = (record->last_x - record->first_x) * 0.95f / static_cast<float>(pairs - 1);
  float s = 0.125f;
  while (s <= 32.0f && s < d) s *= 2.0f;
  // The step grows on past its bound where the grid would hold more than
  // kMostGridPointsForEachPair points for each pair: pairs far apart cost
  // no more than their count.
  float step = 0;
  double x0 = 0, grid = 0;
  do {
    step = s * kDefaultLaser / 32768.0f;
    const double i0 = std::trunc(record->first_x / step + 0.9);
    const double i1 = std::trunc(record->last_x / step);
    x0 = i0 * step;
    grid = std::trunc((i1 * step - x0) / step + 1.5);
    s *= 2.0f;
  } while (grid > kMostGridPointsForEachPair * static_cast<double>(pairs) && std::isfinite(s));
  if (!(grid >= 2 && grid <= AP23_MOST_POINTS)) {
    state->problem = "the pairs of the table at line " + std::to_string(state->table_line) +
                     " span no grid of 2 to " + std::to_string(AP23_MOST_POINTS) + " points";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  const auto count = static_cast<uint32_t>(grid);
  GU3_HANDLE block = GU3_Allocate_MM(count, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data == nullptr) {
    GU3_Free_MM(block);
    return false;
  }
  ap25_QuadraticInterpolation curve(table.x, table.y);
  for (uint32_t k = 0; k < count; ++k)
    data[k] = static_cast<float>(curve.at(x0 + k * static_cast<double>(step)) * state->y_factor);
  const float last_x = static_cast<float>(x0 + (count - 1) * static_cast<double>(step));
  return ap23_hand_values(state->spectrum, static_cast<float>(x0), last_x, block, count);
}
