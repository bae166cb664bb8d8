// What the JCAMP-DX reader's table files share, and nothing outside them
// includes: the line each value is written on, the decoder of the
// standard's digit forms (ap23_digit_forms.cpp), and the reading of a
// table's lines up to "##END" with its values scaled and handed to the
// spectrum (ap23_tables.cpp), which (X++(Y..Y)) tables
// (ap23_value_tables.cpp) and (XY..XY) pairs (ap23_pair_tables.cpp) read
// through.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "exchange/ap23_reading.h"
#include "exchange/exchange.h"
#include "util/util.h"

// The line each value of a table is written on: each line that gives
// values, by the index of its first.
class ValueLines {
 public:
  // The values from `first` on are written on `line`, up to the next mark.
  void mark(size_t first, uint32_t line) { starts_.emplace_back(first, line); }
  uint32_t line_of(size_t index) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index,
                                        [](size_t at, const std::pair<size_t, uint32_t>& start) { return at < start.first; });
    return after == starts_.begin() ? 0 : std::prev(after)->second;
  }

 private:
  std::vector<std::pair<size_t, uint32_t>> starts_;
};

// The values of a table in file order, with what is needed to check each
// line against the last: the previous value, whether the previous line
// ended on a difference, and the table's bound.
class TableDecoder {
 public:
  explicit TableDecoder(uint32_t most) : most_(most) {}
  // Decodes one data line, the file's line `number`; false when the line
  // breaks the standard's rules (why() says how) or the table's bound.
  bool line(const std::string& text, uint32_t number);
  const std::string& why() const { return why_; }
  // The values as written, before ##YFACTOR.
  const std::vector<double>& values() const { return values_; }
  const ValueLines& value_lines() const { return value_lines_; }
  // Each data line's abscissa, as written, with the index of the value it
  // gives the X of.
  const std::vector<std::pair<size_t, double>>& abscissas() const { return abscissas_; }
  // The power of ten of the last digit of the last abscissa, as written.
  int16_t abscissa_digit() const { return abscissa_digit_; }
  // Whether the table went on past the bound.
  bool overflowed() const { return overflowed_; }

 private:
  enum class Form { none, absolute, difference, missing };

  bool decode(const std::string& text);
  bool store(double value, Form form);
  bool repeat(uint64_t count);
  // A plain number's sign is first_digit's (±1); a compressed one's first
  // digit and sign are first_digit.
  bool number(const char*& at, const char* end, int first_digit, bool plain, double* value);

  uint32_t most_;
  std::vector<double> values_;
  ValueLines value_lines_;
  std::vector<std::pair<size_t, double>> abscissas_;
  int16_t abscissa_digit_ = 0;
  double previous_ = 0;
  double difference_ = 0;
  Form last_ = Form::none;
  bool check_next_ = false;  // the next line opens with the Y check
  bool checking_ = false;    // this line's first value is the Y check
  bool overflowed_ = false;
  std::string why_;
};

// The values as written times ##YFACTOR into `scaled`; false, with the
// problem, where one lies beyond a float's range.
bool ap23_times_factor(ap23_ReadState* state, const std::vector<double>& written, float* scaled);
// The note of the values ##YFACTOR takes nearer 0 than a float keeps whole.
void ap23_note_underflow(ap23_ReadState* state, const std::vector<double>& written, const ValueLines& lines);

// `count` values, ascending in X, handed to the spectrum as `fill` writes
// them into its block; false where the block cannot be made or `fill`
// fails.
template <typename Fill>
bool ap23_hand(ap23_ReadState* state, uint32_t count, float first_x, float last_x, Fill fill) {
  GU3_HANDLE block = GU3_Allocate_MM(count, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data == nullptr || !fill(data) || !ap7b_SetDataHandle(state->spectrum, first_x, last_x, count, block)) {
    GU3_Free_MM(block);
    return false;
  }
  return true;
}

// A line of a table that stops it, in words, with why.
std::string ap23_line_problem(const ap23_ReadState& state, uint32_t line, const std::string& text,
                              const std::string& why);

// The lines of a table up to its end record, each given to `each`, which
// returns why it refuses the line, or nothing.
using TableLine = std::string (*)(void*, const std::string&, uint32_t line);
bool ap23_table_lines(ap23_Lines* lines, ap23_ReadState* state, TableLine each, void* context);

// The point count a table is read against; false, with the problem, where
// "##NPOINTS" gives none the library holds.
bool ap23_table_points(ap23_ReadState* state);
