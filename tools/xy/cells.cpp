// A line split into its cells (see cells.h).
#include "tools/xy/cells.h"

#include "tools/xy/text.h"

namespace xytext {

// Refills cells from the line. With kBlanks, trailing blanks add no cell; with another separator,
// a trailing separator adds an empty cell: "1, 2," gives "1", "2" and "" (count 3, filled 2).
bool split(std::string_view line, char separator, Cells* cells) {
  cells->clear();
  const bool blanks = separator == kBlanks;
  // A tab that separates the cells is no blank within them.
  auto blank_char = [&](char c) { return is_blank(c) && !(c == '\t' && separator == '\t'); };
  // Cells past kMostColumns are still counted, but their bytes are dropped, so ends never grows
  // beyond kMostColumns.
  auto end_cell = [&](size_t start) {
    // A quoted cell of blanks is as empty as one of none.
    if (!blank(std::string_view(cells->bytes).substr(start))) cells->filled = cells->count + 1;
    if (cells->count++ < kMostColumns) {
      cells->ends.push_back(static_cast<uint32_t>(cells->bytes.size()));
    } else {
      cells->bytes.resize(start);
    }
  };
  size_t at = 0;
  for (;;) {
    while (at < line.size() && blank_char(line[at])) ++at;
    if (blanks && at == line.size()) return true;
    const size_t start = cells->bytes.size();
    if (at < line.size() && line[at] == '"') {
      if (cells->count < 32) cells->quoted |= uint32_t{1} << cells->count;
      for (++at;; ++at) {
        if (at == line.size()) {
          end_cell(start);
          return cells->closed = false;
        }
        // A doubled quote stands for one quote within the cell; a lone one closes it.
        if (line[at] == '"' && (at + 1 == line.size() || line[at + 1] != '"')) break;
        if (line[at] == '"') ++at;
        cells->bytes += line[at];
      }
      const size_t closed = ++at;
      while (at < line.size() && blank_char(line[at])) ++at;
      // With kBlanks, only text right after the closing quote, with no blank between, is refused;
      // otherwise anything but the separator is.
      if (at < line.size() && (blanks ? at == closed : line[at] != separator)) {
        end_cell(start);
        return cells->closed = false;
      }
    } else {
      size_t end = at;
      while (end < line.size() && line[end] != separator && !(blanks && blank_char(line[end]))) ++end;
      size_t last = end;
      while (last > at && blank_char(line[last - 1])) --last;
      cells->bytes.append(line.substr(at, last - at));
      at = end;
    }
    end_cell(start);
    if (at == line.size()) return true;
    // With kBlanks, the separating blanks are skipped at the loop's top instead.
    if (!blanks) ++at;
  }
}

}  // namespace xytext
