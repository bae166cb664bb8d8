// Each column's role in an X-Y pairs table, the layout's last decision:
// row labels (counted once, by `count_labels`), the X, X repeated beside
// each spectrum (`repeated_x_roles`), a spectrum, or gnuplot's flags; the
// table's width (`table_width`) and whether its names row is one name
// short of it (decided once, in `judge_columns`); and the notes on the
// lines and columns left out. It takes what the first reading found
// (`Scan`, scan.cpp) with the heading rows above the table (headings.cpp),
// and makes the `Layout` the second reading (rows.cpp) reads against.
#include <algorithm>
#include <utility>

#include "tools/xy/headings.h"
#include "tools/xy/layout.h"
#include "tools/xy/marks.h"
#include "tools/xy/pairs.h"
#include "tools/xy/units.h"

namespace xytext {

std::string left_out_note(const char* where, const LeftOut& lines) {
  const std::string first = line_words(lines.first) + ", " + quoted(lines.text);
  return std::string("the lines ") + where + " hold no values and are left out: " +
         (lines.count == 1 ? first : count_words(lines.count, "line") + " from " + first);
}

namespace {

// Whether column `k` holds row labels, by the marks their writers give
// them, judged by the whole column read as the dialect reads its numbers
// and the `headings` (none where the table has none; `one_short` where
// the names row names a column fewer than the table has, right above its
// values); `repeated` where a column after the next repeats its values at
// every row, as only an X is repeated; `width` the columns of values,
// gnuplot's flags left out. The words that say why, where it does.
std::optional<std::string> labels_why(LabelColumn& column, size_t k, size_t rows, Reading reading, bool repeated,
                                      const std::vector<std::string>* headings, bool one_short, size_t width) {
  // Labels are judged by the rows surveyed; a table of lines whose quote
  // is left open has none, and no first label to count from.
  if (width < k + 3 || rows == 0 || !column.filled || !column.distinct()) return std::nullopt;
  const LabelValues& values = column.values[reading];
  const bool numbers = (column.numbers >> reading & 1) != 0;
  // Whole numbers the next column follows on one straight line are its X's
  // row labels, wherever they start and whatever rows are left out.
  const bool x_on_line = column.whole && values.line.sloped() && !repeated;
  const std::string name = "column " + std::to_string(k + 1);
  if (headings == nullptr) {
    // R's write.table quotes its row names where the numbers are not, and heads none of the columns where told to.
    if (column.whole && column.quoted && !column.next_quoted)
      return name + " holds whole numbers quoted where the X values are not, as R's row names are written";
    // pandas' to_csv(header=False) writes its index first, an instrument
    // its points' numbers: a count before a column that steps as an X does.
    // The next column is judged step by step, as the rows are read: a
    // step several times the least is a row left out, however many; how
    // the X are spaced on the spectrum is judged later, from them all.
    const std::string before_x = values.next.multiples
        ? std::string(" before a column that ") + (values.next.step > 0 ? "rises" : "falls") +
              " by whole numbers of its least step, as X values do"
        : std::string(" before a column that steps evenly, as X values do");
    if (k != 0 || rows < 3 || !values.whole_valued) return std::nullopt;
    if (values.counts && (*values.first == 0 || *values.first == 1) && values.next.even) {
      return name + " counts the rows from " +
             (*values.first == 0 ? "0, as pandas' index does," : "1, as instruments number their points,") + before_x;
    }
    // The same count of a frame sorted the other way, as an IR spectrum
    // written from 4000 down and sorted to rise keeps its old index.
    if (values.counts_down && (values.last == 0 || values.last == 1) && values.next.even) {
      return name + " counts the rows down to " + std::to_string(values.last) +
             ", as the index of a table sorted the other way does," + before_x;
    }
    // The index of a frame filtered, cropped or sorted.
    if (x_on_line) {
      return name + " holds whole numbers that the next column's values follow on one straight line, as X values "
             "follow the row labels of a filtered or cropped table";
    }
    return std::nullopt;
  }
  const std::string& heading = (*headings)[k];
  const bool unheaded = heading.empty();
  const bool x_named = heads_x((*headings)[k + 1]);
  if (unheaded && column.whole && values.counts && (*values.first == 0 || *values.first == 1)) {
    return name + " has no heading and counts the rows " +
           (*values.first == 0 ? "from 0, as pandas' index does" : "from 1, as R's row names do");
  }
  // pandas' read_csv and R's read.table take the first column under a
  // heading one name short as the rows' names, whatever they count; whole
  // numbers stepping evenly may as well be an unheaded X, and are not.
  if (unheaded && k == 0 && one_short && column.whole && !values.steps_evenly) {
    return name + " has no heading, as the heading row names one column fewer than the values hold, and holds whole "
           "numbers, as pandas' to_string and R's write.table write row labels";
  }
  if (unheaded && column.whole && (x_named || x_on_line || (column.quoted && !column.next_quoted))) {
    return name + " has no heading and holds whole numbers before the X values, as the row labels of a filtered or "
           "sorted table do";
  }
  if (!unheaded && !heads_x(heading) &&
      ((x_named && ((column.whole && (counting_heading(heading) || values.counts)) || !numbers)) || x_on_line)) {
    return name + ", headed " + quoted(heading) + (numbers ? ", numbers the rows" : ", labels the rows");
  }
  return std::nullopt;
}

// Whether a column after column `k` + 1 repeats column `k`'s values under
// the reading, as copied_x_roles finds an X repeated: at every row, or on
// its first two rows or more.
bool repeated_beyond(const std::vector<XCopies>& copies, size_t k, Reading reading) {
  if (k >= XCopies::kXColumns) return false;
  const uint16_t bit = XCopies::bit(k, reading);
  for (size_t column = k + 2; column < copies.size(); ++column) {
    const XCopies& copy = copies[column];
    if ((copy.same[0] & copy.present[0] & bit) != 0 || copy.agreed[XCopies::index(k, reading)] >= 2) return true;
  }
  return false;
}

// The columns of row labels before the X, none to two, each with its note.
std::vector<std::string> count_labels(Scan* scan, Reading reading, const std::vector<std::string>* headings,
                                      bool one_short_above_values, size_t width) {
  // gnuplot's flags in the last column are no values.
  const size_t values = scan->flags && *scan->flags + 1 == width ? width - 1 : width;
  std::vector<std::string> notes;
  for (size_t k = 0; k < 2; ++k) {
    std::optional<std::string> why = labels_why(scan->labels[k], k, scan->rows, reading,
                                                repeated_beyond(scan->x_copies, k, reading), headings,
                                                one_short_above_values, values);
    if (!why) break;
    notes.push_back(*why);
  }
  // The X column follows the labels.
  for (std::string& note : notes)
    note += ", so it is left out, and column " + std::to_string(notes.size() + 1) + " holds the X values";
  return notes;
}

// The columns of X after the first, in a headed table: each whose heading
// names the first's X quantity or repeats its heading and that a
// spectrum's column follows, as spreadsheets write several spectra each
// beside its X ("Wavenumber,Sample A,Wavenumber,Sample B").
void repeated_x_roles(const std::vector<std::string>& headings, size_t x_column, std::vector<Role>* roles) {
  const size_t width = roles->size();
  const std::string& x_heading = headings[x_column];
  auto names_x = [&](size_t i) {
    return i < width && (*roles)[i] == Role::kY &&
           (same_x_quantity(headings[i], x_heading) || (!x_heading.empty() && lower(headings[i]) == lower(x_heading)));
  };
  for (size_t i = x_column + 1; i + 1 < width; ++i) {
    if (names_x(i) && !names_x(i + 1) && (*roles)[i + 1] == Role::kY) (*roles)[i] = Role::kRepeatedX;
  }
}

// The columns that repeat the X column's values in an unheaded table
// (400,0.1,400,1): after a spectrum's column and before another's, each
// value the X of its row within the digits written, or missing where a
// spectrum shorter than the others has ended, and one not missing; over
// the rows whose Y are kept. A column that held its row's X on two rows
// or more and then another number is an X of its own, as a table of
// spectra each beside its own X is written: the rows refuse it where the
// two part, as they do where headings say so.
void copied_x_roles(const std::vector<XCopies>& copies, Reading reading, std::vector<Role>* roles) {
  const size_t x_column = static_cast<size_t>(std::find(roles->begin(), roles->end(), Role::kX) - roles->begin());
  const bool flagged = std::find(roles->begin(), roles->end(), Role::kFlags) != roles->end();
  const uint16_t bit = XCopies::bit(x_column, reading);
  auto role = [&](size_t column) {
    if (column >= copies.size()) return Role::kY;
    const XCopies& copy = copies[column];
    if ((copy.same[flagged] & copy.present[flagged] & bit) != 0) return Role::kCopiedX;
    return copy.agreed[XCopies::index(x_column, reading)] >= 2 ? Role::kRepeatedX : Role::kY;
  };
  std::vector<size_t> spectra;
  for (size_t column = 0; column < roles->size(); ++column) {
    if ((*roles)[column] == Role::kY) spectra.push_back(column);
  }
  // Whether nothing but spacers stands between the two columns.
  auto next_to = [&](size_t left, size_t right) {
    return std::all_of(roles->begin() + static_cast<std::ptrdiff_t>(left + 1),
                       roles->begin() + static_cast<std::ptrdiff_t>(right), [](Role each) { return each == Role::kSpacer; });
  };
  for (size_t i = 1; i + 1 < spectra.size(); ++i) {
    const size_t column = spectra[i];
    const Role x_role = next_to(spectra[i - 1], column) && next_to(column, spectra[i + 1]) ? role(column) : Role::kY;
    if (x_role != Role::kY) {
      (*roles)[column] = x_role;
      // The spectrum after it is no copy: it stands where the X's own spectrum does.
      spectra.erase(spectra.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// The columns of spectra that no line of values fills and no heading
// names, as a spreadsheet leaves a column between tables side by side
// ("x1,y1,,x2,y2"): spacers, left out with a note, where a spectrum's
// column is left. `headings` is none where the table has none.
void leave_out_spacers(const std::vector<bool>& filled, const std::vector<std::string>* headings,
                       std::vector<Role>* roles, std::vector<std::string>* notes) {
  std::vector<size_t> spacers;
  size_t spectra = 0;
  for (size_t column = 0; column < roles->size(); ++column) {
    if ((*roles)[column] != Role::kY) continue;
    const bool spacer = column < filled.size() && !filled[column] && (headings == nullptr || blank((*headings)[column]));
    if (spacer) {
      spacers.push_back(column);
    } else {
      ++spectra;
    }
  }
  if (spacers.empty() || spectra == 0) return;
  for (size_t& column : spacers) (*roles)[column++] = Role::kSpacer;
  const bool one = spacers.size() == 1;
  notes->push_back(columns_words(spacers) + (one ? " is" : " are") + " empty on every line and unheaded, as a "
                   "spreadsheet leaves a column between tables side by side, so " + (one ? "it is" : "they are") +
                   " left out");
}

// The names row taken for no heading: a line above the table, left out with the others.
void leave_out_names_row(Scan* scan) {
  LeftOut heading;
  heading.add(scan->heading.names.number, scan->heading.names.text);
  scan->above.add(heading);
  scan->heading.names = HeadingRow();
}

}  // namespace

std::string judge_columns(Scan scan, Layout* layout) {
  layout->dialect = {scan.separator, scan.survey.reading(scan.separator)};
  layout->first = scan.first_line;
  layout->last = scan.last_line;
  layout->rows = scan.rows;
  layout->within = scan.within;
  layout->below = scan.below;
  layout->mark_line = scan.mark_line;
  layout->text_after_mark = scan.text_after_mark;
  layout->x_units_line = scan.heading.x_units_line;
  layout->y_units_line = scan.heading.y_units_line;
  HeadingRow& names_row = scan.heading.names;
  const bool index_named = !scan.heading.index_name.empty();
  std::vector<std::string> names;
  if (names_row.number != 0) names = heading_cells(names_row.text, scan.separator, scan.columns, scan.filled_at);
  // The table is as wide as its names row makes it (headings.h), or,
  // unheaded, as a later row fills. Names read by place over the first
  // line of values (find_heading) are too few where the rows below do not
  // line up under them: the line names none of the columns.
  const NamesFit fit = names_fit(names.size(), scan.columns, scan.widest, index_named);
  if (names_row.number != 0 && fit.width == 0) {
    leave_out_names_row(&scan);
    names.clear();
  }
  const bool named = names_row.number != 0;
  const size_t width = named ? fit.width : std::max(scan.columns, scan.widened);
  if (named && width != scan.columns) names = heading_cells(names_row.text, scan.separator, width, scan.filled_at);
  const bool one_short = named && fit.one_short;
  std::vector<std::string> headings, unit_notes;
  if (named) headings = column_headings(names, one_short, scan.heading, scan.separator, width, &unit_notes);
  const std::vector<std::string>* heads = named ? &headings : nullptr;
  std::vector<std::string> label_notes = count_labels(&scan, layout->dialect.reading, heads, one_short && scan.heading.names_adjacent,
                                                         width);
  // A line one name short over no row labels names none of the columns
  // (an instrument's "Detector,InGaAs" above three), where pandas'
  // to_string names no index on a row of its own: it is left out, and the
  // labels judged without it. Over whole numbers, which may be row labels
  // or an unheaded X, which of the two is not said.
  if (one_short && label_notes.empty() && !index_named) {
    if (scan.heading.names_adjacent && scan.labels[0].whole) {
      return line_words(names_row.number) + ", the heading row, names " + std::to_string(width - 1) +
             " columns, and the X-Y values below it have " + std::to_string(width);
    }
    leave_out_names_row(&scan);
    headings.clear();
    unit_notes.clear();
    heads = nullptr;
    label_notes = count_labels(&scan, layout->dialect.reading, nullptr, false, width);
  }
  const size_t labels = label_notes.size();
  if (scan.above.count != 0) {
    std::string note = left_out_note("above the table", scan.above);
    if (names_row.number != 0) note += "; " + line_words(names_row.number) + ", " + quoted(names_row.text) + ", heads the table";
    layout->notes.push_back(note);
  }
  if (names_row.number != 0 && !scan.heading.numbered.empty()) layout->notes.push_back(scan.heading.numbered);
  layout->notes.insert(layout->notes.end(), unit_notes.begin(), unit_notes.end());
  layout->notes.insert(layout->notes.end(), label_notes.begin(), label_notes.end());
  layout->roles.assign(width, Role::kY);
  for (size_t i = 0; i < labels; ++i) layout->roles[i] = Role::kLabel;
  layout->roles[labels] = Role::kX;
  if (scan.flags && *scan.flags + 1 == width && *scan.flags > labels + 1) {
    layout->roles[*scan.flags] = Role::kFlags;
    layout->notes.push_back("column " + std::to_string(*scan.flags + 1) + " flags each point \"i\", \"o\" or \"u\", as "
                            "gnuplot's set table writes it, so it is left out, and the points flagged \"u\", "
                            "undefined, are kept missing");
  }
  leave_out_spacers(scan.filled_columns, heads, &layout->roles, &layout->notes);
  if (heads != nullptr) {
    repeated_x_roles(headings, labels, &layout->roles);
    layout->headings = std::move(headings);
  } else {
    copied_x_roles(scan.x_copies, layout->dialect.reading, &layout->roles);
  }
  if (std::string note = scan.survey.decimals_note(scan.separator); !note.empty()) layout->notes.push_back(note);
  return "";
}

}  // namespace xytext
