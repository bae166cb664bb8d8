// The heading rows of an X-Y pairs table, the layout's first decision
// once the first reading has found the table's first line of values:
// which lines above it name the columns (a names row, a units row under
// it, pandas' row of the index's name, or numpy's "#" header), split into
// names as their writers part them, and the headings they give each
// column. It takes the lines kept above the table (`Preamble`), the
// separator and the first line of values' shape; what it finds passes as
// `HeadingRows` to the columns' roles (columns.cpp).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/xy/first_row.h"
#include "tools/xy/layout.h"

namespace xytext {

// How a names row of `count` names fits a table whose first line of
// values fills `columns` cells of `widest` (empty ones at its end too):
// one name a column, the table as wide as it names, which may name cells
// that line leaves empty at its end; or one name short, its first column
// unnamed, as R's write.table heads row names and pandas' to_string an
// index, which takes three columns (labels, X and Y) where no row of its
// own names the index (`index_named`). The one rule of a names row's
// count: `width` is 0 where it fits none.
struct NamesFit {
  size_t width = 0;
  bool one_short = false;
};
NamesFit names_fit(size_t count, size_t columns, size_t widest, bool index_named = false);

// The heading row's names for `columns` columns: split as the values are,
// or, between values separated by blanks where its names are not all
// quoted, by place over the columns' spans (`filled_at`, layout.h) where
// the values line up under them, else at tabs and runs of two blanks
// ("Raman shift  Intensity"), or after units in brackets; a numpy
// comment's "#" dropped.
std::vector<std::string> heading_cells(std::string_view line, char separator, size_t columns,
                                       std::string_view filled_at = {});

// The heading, units and comments rows above the table's first line, the
// kept line `first`, for a table of `columns` filled columns and `widest`
// cells, or the row of numbers `numbers` where one names them
// (first_row.h); the units the lines above state; the other lines above
// the table are added to `above`. Empty where they head it, else why not.
std::string find_heading(const Preamble& kept, size_t first, char separator, size_t columns, size_t widest,
                         const std::optional<NumbersRow>& numbers, HeadingRows* rows, LeftOut* above);

// The heading row's `names` for a table of `width` columns, each with the
// unit under it; `one_short` where the names row names `width - 1`
// columns, and the first column is unnamed. Where the units row gives a
// column other units than its name does, a note says which are taken.
std::vector<std::string> column_headings(std::vector<std::string> names, bool one_short, const HeadingRows& rows,
                                         char separator, size_t width, std::vector<std::string>* notes);

}  // namespace xytext
