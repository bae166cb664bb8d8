// The heading rows of an X-Y pairs table (see headings.h).
#include "tools/xy/headings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "tools/xy/marks.h"
#include "tools/xy/pairs.h"
#include "tools/xy/units.h"

namespace xytext {
namespace {

// A heading row of single blanks, each heading ending at a unit in
// brackets ("Wavenumber (cm-1) %T", as numpy's savetxt writes it); the
// words after the last unit each a heading, or one where that makes more
// than `columns`.
std::vector<std::string> headings_by_units(std::string_view line, size_t columns) {
  Cells words, rest;
  split(line, kBlanks, &words);
  std::vector<std::string> headings;
  std::string heading;
  for (size_t i = 0; i < words.size(); ++i) {
    heading += (heading.empty() ? "" : " ") + std::string(words[i]);
    // A quoted empty cell ("") is a word too.
    if (!words[i].empty() && (words[i].back() == ')' || words[i].back() == ']')) {
      headings.push_back(heading);
      heading.clear();
    }
  }
  if (heading.empty()) return headings;
  split(heading, kBlanks, &rest);
  if (names_fit(headings.size() + rest.size(), columns, columns).width != 0) {
    for (size_t i = 0; i < rest.size(); ++i) headings.emplace_back(rest[i]);
  } else {
    headings.push_back(heading);
  }
  return headings;
}

// The runs of characters between blanks of a line: where each starts and ends.
struct Run {
  size_t start, end;
};
std::vector<Run> runs_of(std::string_view line) {
  std::vector<Run> runs;
  for (size_t at = line.find_first_not_of(' '); at != std::string_view::npos;) {
    const size_t end = std::min(line.find(' ', at), line.size());
    runs.push_back({at, end});
    at = line.find_first_not_of(' ', end);
  }
  return runs;
}

// Which way the names of a heading row line up over their values, one way
// for the whole row: each name ends where its values end, as pandas'
// to_string and R's print right-align them, or starts where they start,
// as a fixed-width writer left-aligns them.
enum class Aligned : uint8_t { kRight, kLeft };

// The words of a heading row gathered into names over the columns' spans,
// aligned one way: each word is of the one span it overlaps; a word that
// overlaps none is of the next span's name where the names are
// right-aligned (a name wider than its values reaches left past them) and
// of the span's before where they are left-aligned (it reaches right).
// `places` are the words' places on the line, `bytes` their bytes. The
// names of the spans from the first named to the last, every one named and
// each aligned that way; none where the row reads no such way.
std::optional<std::vector<std::string>> names_aligned(std::string_view line, const std::vector<Run>& places,
                                                      const std::vector<Run>& bytes, const std::vector<Run>& spans,
                                                      Aligned aligned) {
  std::vector<Run> named, named_bytes;  // each name's place on the line, and its bytes
  std::vector<size_t> of_span;          // and the span it names
  size_t open = places.size();          // the word from which words start whose span the next word tells; none
  size_t passed = 0;                    // the spans that end before the word, as the words and spans both run left to right
  for (size_t w = 0; w < places.size(); ++w) {
    const Run& word = places[w];
    while (passed < spans.size() && spans[passed].end <= word.start) ++passed;
    std::optional<size_t> span;
    for (size_t i = passed; i < spans.size() && spans[i].start < word.end; ++i) {
      if (span) return std::nullopt;
      span = i;
    }
    if (!span && aligned == Aligned::kLeft) {
      if (of_span.empty()) return std::nullopt;
      span = of_span.back();
    }
    if (open == places.size()) open = w;
    if (!span) continue;
    if (!of_span.empty() && of_span.back() == *span) {
      named.back().end = word.end;
      named_bytes.back().end = bytes[w].end;
    } else {
      named.push_back({places[open].start, word.end});
      named_bytes.push_back({bytes[open].start, bytes[w].end});
      of_span.push_back(*span);
    }
    open = places.size();
  }
  if (open != places.size() || named.empty() || of_span.back() + 1 != spans.size()) return std::nullopt;
  std::vector<std::string> names;
  for (size_t i = 0; i < named.size(); ++i) {
    const Run& span = spans[of_span[i]];
    const bool lined_up = aligned == Aligned::kRight ? named[i].end == span.end : named[i].start == span.start;
    if (of_span[i] != of_span.front() + i || !lined_up) return std::nullopt;
    names.emplace_back(line.substr(named_bytes[i].start, named_bytes[i].end - named_bytes[i].start));
  }
  return names;
}

// The names of a heading row read by place over the `columns` columns of
// values lined up under it, as pandas' to_string, R's print and
// fixed-width writers write a table: each column's span is a run of
// `filled_at` (the gaps that run through every row part them, as pandas'
// read_fwf finds them; values not lined up leave fewer gaps, and are read
// no such way), and the names are right-aligned over them or left-aligned
// (`names_aligned`), the right where both read, as pandas and R write
// them; none where the row reads neither way.
std::optional<std::vector<std::string>> names_by_position(std::string_view line, std::string_view filled_at,
                                                         size_t columns) {
  const std::vector<Run> spans = runs_of(filled_at);
  if (spans.size() != columns || line.find('\t') != std::string_view::npos) return std::nullopt;
  const std::vector<Run> bytes = runs_of(line);
  // A line led by a mark of no letter or digit ("% x y", as Octave
  // comments) names no column by place: pandas and R write names.
  if (bytes.empty() || std::none_of(line.begin() + bytes.front().start, line.begin() + bytes.front().end,
                                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c < 0; }))
    return std::nullopt;
  // pandas and R pad a name by its characters: a letter of several bytes
  // in UTF-8 ("Wellenlänge", "cm⁻¹") takes one place.
  std::vector<Run> places = bytes;
  if (valid_utf8(line)) {
    size_t continuing = 0, byte = 0;
    for (Run& run : places) {
      for (; byte < run.start; ++byte) continuing += (static_cast<unsigned char>(line[byte]) & 0xC0) == 0x80;
      run.start -= continuing;
      for (; byte < run.end; ++byte) continuing += (static_cast<unsigned char>(line[byte]) & 0xC0) == 0x80;
      run.end -= continuing;
    }
  }
  if (auto right = names_aligned(line, places, bytes, spans, Aligned::kRight)) return right;
  return names_aligned(line, places, bytes, spans, Aligned::kLeft);
}

// The names of a row parted at tabs and runs of two blanks or more.
std::vector<std::string> parted_by_gaps(std::string_view line) {
  std::vector<std::string> names;
  std::string cell;
  for (size_t at = 0; at <= line.size(); ++at) {
    const bool ends = at == line.size() || line[at] == '\t' || (line[at] == ' ' && at + 1 < line.size() && line[at + 1] == ' ');
    if (!ends) {
      cell += line[at];
    } else if (!trimmed(cell).empty()) {
      names.emplace_back(trimmed(cell));
      cell.clear();
    }
  }
  return names;
}

// The names of a row split as its values are.
std::vector<std::string> cells_of(const Cells& cells) {
  std::vector<std::string> names;
  for (size_t i = 0; i < cells.filled; ++i) names.emplace_back(trimmed(cells[i]));
  return names;
}

}  // namespace

NamesFit names_fit(size_t count, size_t columns, size_t widest, bool index_named) {
  if (count >= columns && count <= std::max(columns, widest)) return {count, false};
  if (count + 1 == columns && (columns >= 3 || index_named)) return {columns, true};
  return {};
}

std::vector<std::string> heading_cells(std::string_view line, char separator, size_t columns, std::string_view filled_at) {
  const size_t mark = comment_mark(line);
  line.remove_prefix(mark);
  Cells cells;
  if (!split(line, separator, &cells) || cells.filled > kMostColumns) return {};
  // R's write.table quotes every name, and names one column fewer where row names come first.
  const size_t filled = cells.filled;
  const bool all_quoted = filled > 0 && filled < 32 && cells.quoted == (uint32_t{1} << filled) - 1;
  if (separator == kBlanks && mark == 0 && !all_quoted && !filled_at.empty()) {
    if (std::optional<std::vector<std::string>> placed = names_by_position(line, filled_at, columns);
        placed && names_fit(placed->size(), columns, columns).width != 0)
      return *placed;
  }
  if (separator != kBlanks || all_quoted) return cells_of(cells);
  // Names of several words parted by runs of blanks, as a table lined up by hand or by pandas writes them.
  const std::vector<std::string> by_gaps = parted_by_gaps(line);
  const bool words_within = std::any_of(by_gaps.begin(), by_gaps.end(),
                                        [](const std::string& name) { return name.find(' ') != std::string::npos; });
  auto fit = [&](size_t count) { return names_fit(count, columns, columns).width != 0; };
  if (words_within && fit(by_gaps.size())) return by_gaps;
  if (fit(filled)) return cells_of(cells);
  if (std::vector<std::string> by_units = headings_by_units(line, columns); fit(by_units.size())) return by_units;
  return by_gaps;
}

namespace {

// Whether the names are a heading row's: none of them a number or a key
// that ends at its colon or "=" ("Sample ID: A12" parted at blanks), nor
// the first, where a preamble's key stands, of a "key=value" or "key:
// value" shape ("Laser: 785 nm") or marks alone ("%%", as Octave's "%"
// leads a comment), nor a key that states the units ("XUNITS"); a
// detector's settings in a later name are its channel's ("DAD1 A,
// Sig=254,4 (mAU)"). The number that heads a count ("#") and an empty
// name over an index are names.
bool names_columns(const std::vector<std::string>& names, char separator) {
  if (names.empty()) return false;
  for (const std::string& name : names) {
    if (number_cell(name, separator) || (!name.empty() && (name.back() == ':' || name.back() == '='))) return false;
  }
  const std::string& first = names.front();
  const size_t colon = first.find(':');
  const bool marks_alone =
      !first.empty() && !counting_heading(first) &&
      std::none_of(first.begin(), first.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c < 0; });
  return first.find('=') == std::string::npos && !marks_alone && !marked(first, Tells::kXUnitsLine) &&
         !marked(first, Tells::kYUnitsLine) &&
         (colon == std::string::npos || (colon + 1 < first.size() && !is_blank(first[colon + 1])));
}

// Whether every filled cell of the row is a unit ("cm-1", "[nm]", "AU") or
// a Y quantity ("Absorbance", as pandas' second heading row names it), as
// plotting programs write a units row under the names.
bool units_cells(const Cells& cells, size_t columns) {
  if (!cells.closed || cells.filled == 0 || cells.filled > columns) return false;
  for (size_t i = 0; i < cells.filled; ++i) {
    const std::string cell(trimmed(cells[i]));
    if (!cell.empty() && !unit_symbol(cell) && !names_y_unit(cell)) return false;
  }
  return true;
}

}  // namespace

// The names row right above the table's first line, or with a units row
// under it, or with a comments row (or pandas' row of the index's name)
// under those; else the last "#" line that names the columns (numpy's
// header). The lines above these are a preamble, left out.
std::string find_heading(const Preamble& kept, size_t first, char separator, size_t columns, size_t widest,
                         const std::optional<NumbersRow>& numbers, HeadingRows* rows, LeftOut* above) {
  Cells cells;
  // Where blanks part the cells, the first line of values' characters
  // stand for its columns' spans until the whole table is read: names of
  // several words over lined-up columns (R's print of "Sample 1") are read
  // by place already when the heading row is looked for.
  std::string first_filled_at;
  if (separator == kBlanks && kept.line(first).find('\t') == std::string_view::npos) {
    for (const char c : kept.line(first)) first_filled_at += is_blank(c) ? ' ' : 'x';
  }
  auto names_of = [&](size_t i) { return heading_cells(kept.line(i), separator, columns, first_filled_at); };
  // Whether the line names columns: its names do, and it states no units ("X UNITS NANOMETERS").
  auto heads = [&](size_t i, const std::vector<std::string>& names) {
    return names_columns(names, separator) && !stated_units(kept.line(i));
  };
  auto fits = [&](size_t i) {
    const std::vector<std::string> names = names_of(i);
    return heads(i, names) && names_fit(names.size(), columns, widest).width != 0;
  };
  auto units = [&](size_t i) {
    if (kept.comment(i)) return false;
    split(kept.line(i), separator, &cells);
    return units_cells(cells, columns);
  };
  auto only_first_cell = [&](size_t i) {
    if (kept.comment(i)) return false;
    const std::string_view line = kept.line(i);
    if (separator == kBlanks) {
      // pandas' to_string writes the index's name, of several words too, at the row's start.
      const std::vector<std::string> names = parted_by_gaps(line);
      return names.size() == 1 && !is_blank(line.front()) && !number_cell(names.front(), separator);
    }
    split(line, separator, &cells);
    return cells.closed && cells.filled == 1 && !number_cell(cells[0], separator);
  };
  // The names row over the index's name leaves the index's place unnamed:
  // its first cell is empty, or, where blanks part the cells, its names
  // start past the end of the index's name, one name fewer than the columns.
  auto names_beside_index = [&](size_t i, size_t index_row) {
    if (separator != kBlanks) return fits(i) && names_of(i).front().empty();
    const std::vector<std::string> names = names_of(i);
    const std::string_view line = kept.line(i), index_line = kept.line(index_row);
    return !kept.comment(i) && heads(i, names) && names_fit(names.size(), columns, columns, true).one_short &&
           line.find_first_not_of(kBlankChars) > index_line.find_last_not_of(kBlankChars);
  };
  std::optional<size_t> names, unit_row, index_names;
  // The rows that head the table, found by their shapes; empty where they are, else why not.
  auto look_for_heading = [&]() -> std::string {
    if (first >= 2 && fits(first - 2) && units(first - 1)) {
      names = first - 2;
      unit_row = first - 1;
    } else if (first >= 3 && fits(first - 3) && units(first - 2) && !kept.comment(first - 1)) {
      split(kept.line(first - 1), separator, &cells);
      if (cells.filled <= columns) {
        names = first - 3;
        unit_row = first - 2;
      }
    }
    // pandas writes the index's name on a row of its own under its heading rows, whose first cells are empty.
    if (first >= 2 && only_first_cell(first - 1) && !unit_row) {
      const size_t row_above = first - 2;
      if (row_above >= 1 && fits(row_above - 1) && units(row_above) && names_of(row_above - 1).front().empty()) {
        names = row_above - 1;
        unit_row = row_above;
        index_names = first - 1;
      } else if (names_beside_index(row_above, first - 1)) {
        names = row_above;
        index_names = first - 1;
      }
    } else if (unit_row && *unit_row + 2 == first && only_first_cell(first - 1) && names_of(*names).front().empty()) {
      index_names = first - 1;
    }
    if (names || first == 0) return "";
    // A row right above the values names the columns.
    const size_t row_above = first - 1;
    const bool adjacent = kept.number(row_above) + 1 == kept.number(first);
    const std::vector<std::string> named = names_of(row_above);
    if (adjacent && !kept.comment(row_above) && heads(row_above, named) && named.size() > widest) {
      return line_words(kept.number(row_above)) + ", the heading row, names " + std::to_string(named.size()) +
             " columns, and the X-Y values below it have " + std::to_string(columns);
    }
    if (fits(row_above)) names = row_above;
    for (size_t i = first; !names && i-- > 0;) {
      if (kept.comment(i) && fits(i)) names = i;
    }
    return "";
  };
  if (numbers) {
    names = numbers->names;
    rows->numbered = numbers->why;
  } else if (std::string refusal = look_for_heading(); !refusal.empty()) {
    return refusal;
  }
  if (names) {
    rows->names = {kept.number(*names), std::string(kept.line(*names))};
    rows->names_adjacent = !kept.comment(*names) && kept.number(*names) + 1 == kept.number(first);
  }
  if (unit_row) rows->units = {kept.number(*unit_row), std::string(kept.line(*unit_row))};
  rows->x_units_line = kept.x_units_line();
  rows->y_units_line = kept.y_units_line();
  if (index_names && separator == kBlanks) {
    rows->index_name = parted_by_gaps(kept.line(*index_names)).front();
  } else if (index_names) {
    split(kept.line(*index_names), separator, &cells);
    rows->index_name = trimmed(cells[0]);
  }
  for (size_t i = 0; i < first; ++i) {
    if (i != names && i != unit_row && i != index_names) above->add(kept.number(i), kept.line(i));
  }
  return "";
}

std::vector<std::string> column_headings(std::vector<std::string> names, bool one_short, const HeadingRows& rows,
                                         char separator, size_t width, std::vector<std::string>* notes) {
  if (one_short) names.insert(names.begin(), "");
  names.resize(width);
  if (!rows.index_name.empty() && names[0].empty()) names[0] = rows.index_name;
  std::vector<std::string> units(width);
  if (!rows.units.text.empty()) {
    Cells cells;
    split(rows.units.text, separator, &cells);
    // The units row is one short where the names row is.
    const size_t shift = one_short && names_fit(cells.filled, width, width, true).one_short ? 1 : 0;
    for (size_t i = 0; i + shift < width && i < cells.size(); ++i) units[i + shift] = std::string(trimmed(cells[i]));
  }
  std::vector<std::string> headings;
  for (size_t i = 0; i < width; ++i) {
    std::string unit = units[i];
    if (unit.size() >= 2 && ((unit.front() == '[' && unit.back() == ']') || (unit.front() == '(' && unit.back() == ')')))
      unit = std::string(trimmed(std::string_view(unit).substr(1, unit.size() - 2)));
    const std::string& name = names[i];
    headings.push_back(unit.empty() ? name : name.empty() ? unit : name + " (" + unit + ")");
    if (!unit.empty() && !name.empty() && units_differ(name, headings.back())) {
      notes->push_back(line_words(rows.units.number) + ", the units row, gives column " + std::to_string(i + 1) + " " +
                       quoted(units[i]) + ", and its heading, " + quoted(name) + ", names other units: the units "
                       "row's are taken");
    }
  }
  return headings;
}

}  // namespace xytext
