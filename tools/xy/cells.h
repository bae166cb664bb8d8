// The cells of a line, the second thing each reading takes: a line split
// once, by one function, at the separator the dialect judged (dialect.h),
// as a CSV reader keeps a record. It decides nothing of what the cells
// hold; the dialect and the layout read them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/xy/pairs.h"

namespace xytext {

// Blanks of a cell, and the separator that stands for runs of them.
inline constexpr char kBlanks = ' ';

// A line's cells as a CSV reader keeps a record: one buffer of their
// bytes, unquoted ("a ""b""" is a "b"), and where each ends. No more cells
// are kept than a table has columns, so that a line of a million cells
// never takes a million ends; `count` and `filled` (up to the last cell
// that is not empty) count those not kept too.
struct Cells {
  std::string bytes;
  std::vector<uint32_t> ends;
  uint32_t quoted = 0;  // which of the first 32 were quoted, a bit each
  size_t count = 0;
  size_t filled = 0;
  bool closed = true;  // every quoted cell is closed, with nothing after its quote

  size_t size() const { return ends.size(); }
  std::string_view operator[](size_t i) const {
    const uint32_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(start, ends[i] - start);
  }
  bool was_quoted(size_t i) const { return i < 32 && (quoted >> i & 1) != 0; }
  void clear() {
    bytes.clear();
    ends.clear();
    quoted = 0;
    count = filled = 0;
    closed = true;
  }
};

// Splits the line at the separator (runs of blanks for kBlanks); false
// where a quoted cell is not closed, or text follows its closing quote.
bool split(std::string_view line, char separator, Cells* cells);

}  // namespace xytext
