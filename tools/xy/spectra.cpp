// X-Y pairs read as the command line keeps them: the spectra of a table,
// their units from the headings (units.h), undated, titled after the file
// or their headings, each Y at its X on the spacing the X keep. It takes
// the table the two readings made (rows.cpp); `read` is the reader's
// entry point, which convert and kovinfo call.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "apcomlib/core/core.h"
#include "apcomlib/exchange/exchange.h"
#include "apcomlib/util/util.h"
#include "platform/codepage.h"
#include "tools/xy/pairs.h"
#include "tools/xy/spectra.h"
#include "tools/xy/text.h"

namespace xytext {
namespace {

// The title field's size less one byte; titles are cut to this many bytes below, and a cut is
// noted.
constexpr size_t kLongestTitle = sizeof(AP41_HEADERDATA::title) - 1;

// The file's name without its folder and ending.
std::string name_of(const std::string& named) {
  // Where the name holds no '/', npos + 1 wraps to 0 and the whole name is kept; only '/' parts
  // folders here. Example: "data/run.1.csv" gives "run.1.csv", then "run.1".
  std::string name = named.substr(named.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  // A dot at 0 keeps the whole name, so ".csv" stays ".csv" rather than becoming empty; only the
  // last ending is dropped.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// ---- values ----

// An X or a step in words, to as many digits as a 32-bit X's limits could need.
std::string x_words(double value) {
  char text[32];
  // Ten significant digits, with trailing zeros dropped by %g: 1.0/3 gives "0.3333333333". The 32
  // bytes hold any such text, exponent included.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Whether the X count points from 0: 0, 1, 2, ... n − 1.
bool counts_points(const std::vector<double>& x) {
  // One X, even a 0, is never taken for a count of points.
  if (x.size() < 2) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    // Exact comparison in the written order: 0, 1, 2 counts; 1, 2, 3 or 0, 1, 3 does not.
    if (x[i] != static_cast<double>(i)) return false;
  }
  return true;
}

// The header the library gives a spectrum made from pairs, undated.
void set_header(AP41_HEADERDATA* record, uint32_t x_units, uint32_t y_units, const std::vector<float>& y) {
  const uint32_t n = static_cast<uint32_t>(y.size());
  // Zero time: pairs carry no collection time.
  record->time = 0;
  record->x_units = x_units;
  record->y_units = y_units;
  // HPF and LPF are set after the defaults, so they hold 10 and 11000 whatever the defaults give.
  ap25_SetInstrumentDefaults(record);
  record->HPF = 10.0f;
  record->LPF = 11000.0f;
  if (x_units == AP41_XUNITS_POINTS) {
    // A missing value is no peak.
    uint32_t peak = 0;
    // The peak is the first largest |y|, from index 0; while the current peak is NaN, the next
    // index replaces it. Example: {NaN, 2, -5, 3} moves to 1, then to 2 (5 > 2), and 3 does not
    // beat 5, so the peak is 2.
    for (uint32_t i = 1; i < n; ++i) {
      if (std::fabs(y[i]) > std::fabs(y[peak]) || std::isnan(y[peak])) peak = i;
    }
    ap25_SetInterferogramLayout(record, n, peak);
    return;
  }
  // The record is packed: its fields are taken by value.
  const float first_x = record->first_x, last_x = record->last_x;
  // The step is taken in double from the record's own first and last X. Example: 400 to 4000 over
  // 1801 points gives 2.0; a single point gives 0.
  ap25_SetSpectrumLayout(record, n > 1 ? (static_cast<double>(last_x) - first_x) / (n - 1) : 0.0);
}

AP7_SPECTRUM* new_spectrum(float first_x, float last_x, const std::vector<float>& y, uint32_t x_units,
                           uint32_t y_units, const std::string& title) {
  const auto n = static_cast<uint32_t>(y.size());
  // The Y are copied into a block of their own, so the caller's vector may be freed once this
  // returns.
  AP7_SPECTRUM* spectrum = ap7a_NewInit(AP7_CLASS_ID, n, nullptr);
  GU3_HANDLE block = GU3_Allocate_MM(n, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data != nullptr) std::copy(y.begin(), y.end(), data);
  // Any failure frees the block and deletes whatever spectrum was made; the null return tells
  // spectra_of to give back every spectrum it made before.
  if (data == nullptr || ap7a_record(spectrum) == nullptr || !ap7b_SetDataHandle(spectrum, first_x, last_x, n, block)) {
    GU3_Free_MM(block);
    if (spectrum != nullptr) ap7a_Delete(spectrum, nullptr);
    return nullptr;
  }
  // The header is set only once the data handle is, since set_header reads the record's first and
  // last X.
  AP41_HEADERDATA* record = ap7a_record(spectrum);
  set_header(record, x_units, y_units, y);
  // The copy is bounded by the title field; spectra_of has already cut the title to kLongestTitle.
  capobj_StrCopyN(title.c_str(), record->title, sizeof record->title);
  if (const char* history = GU4_GetAssocString(AP25_HISTORY_GROUP, AP25_HISTORY_NUMBER, nullptr, nullptr))
    ap7d_AddHistoryText(spectrum, history);
  ap7a_SetModified(spectrum, AP2_SAVED);
  return spectrum;
}

}  // namespace

// A column's units are read from its heading relative to the X unit's code. The spectrum is an
// interferogram only where the X count points, the X heading names no unit, and every Y unit is
// unnamed or an interferogram's. Otherwise unnamed units fall back to wavenumbers for X and
// absorbance for Y. Example: X headed "nm" over 0, 1, 2 keeps nanometres and is no interferogram.
Headings headings_of(const std::string& x_heading, const std::vector<std::string>& y_headings, bool counts_points) {
  Headings headings;
  headings.x = x_unit_of(x_heading);
  for (const std::string& heading : y_headings) {
    const std::string words = column_heading(heading, headings.x.code).unit_words;
    headings.y.push_back(y_unit_of(words, headings.x.code));
  }
  headings.interferogram =
      counts_points && headings.x.code == 0 && std::all_of(headings.y.begin(), headings.y.end(), [](const Unit& unit) {
        return unit.code == 0 || unit.code == AP41_YUNITS_INTERFEROGRAM;
      });
  headings.x_code = headings.interferogram ? AP41_XUNITS_POINTS
                     : headings.x.code != 0  ? headings.x.code
                                             : AP41_XUNITS_WAVENUMBERS;
  for (const Unit& unit : headings.y) {
    headings.y_codes.push_back(headings.interferogram ? AP41_YUNITS_INTERFEROGRAM
                               : unit.code != 0       ? unit.code
                                                      : AP41_YUNITS_ABSORBANCE);
  }
  return headings;
}

// The text in the native file's code page: valid UTF-8 as Windows-1252 (a
// letter it lacks as "?", which `lost` says), other bytes as they are.
std::string in_code_page(const std::string& text, bool* lost) {
  // Text that is not valid UTF-8 comes back byte for byte, with `lost` untouched.
  if (!valid_utf8(text)) return text;
  // One UTF-16 unit per byte is always room enough, as each unit takes at least one byte of UTF-8;
  // the count returned trims the rest, and a failed call, which returns 0, leaves the text empty.
  std::u16string wide(text.size(), u'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                      reinterpret_cast<LPWSTR>(wide.data()), static_cast<int>(wide.size()))));
  std::string narrow(wide.size(), '\0');
  BOOL used_default = FALSE;
  // Characters the code page lacks become "?", and used_default says so; `lost` only ever turns
  // true across calls.
  narrow.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()),
                                                        static_cast<int>(wide.size()), narrow.data(),
                                                        static_cast<int>(narrow.size()), "?", &used_default)));
  *lost = *lost || used_default;
  return narrow;
}

Read spectra_of(Table table, const std::string& name) {
  Read read;
  const size_t n = table.x.size();
  // Counting is judged before the reversal, so X written from n − 1 down to 0 do not count points.
  const bool counts = counts_points(table.x);
  // The spacing takes the X rising: a falling table is turned in place.
  std::vector<double>& x = table.x;
  std::vector<int16_t>& digit = table.x_digit;
  // The direction is judged by the two ends alone.
  const bool falling = x.back() < x.front();
  if (falling) {
    // The digits and every column's Y are turned with the X, so each row keeps its values
    // together.
    std::reverse(x.begin(), x.end());
    std::reverse(digit.begin(), digit.end());
    for (Column& column : table.columns) std::reverse(column.y.begin(), column.y.end());
  }
  const std::string written_once = table.written_twice + ": each X is written once";
  // Where X are written twice and the ends are equal, no X differs from another, and the table is
  // refused.
  if (!table.written_twice.empty() && x.front() == x.back()) {
    read.refusal = written_once;
    return read;
  }
  // Where no heading names the units, those a line above the table states
  // ("XUNITS NANOMETERS"), where the native file knows them.
  auto known = [](const Unit& unit) { return unit.code != 0 && !unit.unknown; };
  // Units are taken from a units line only where the X heading names none and the line names one
  // the native file knows.
  const bool x_stated = x_unit_of(table.x_heading).code == 0 && known(x_unit_of(table.x_units_line.words));
  const std::string& x_heading = x_stated ? table.x_units_line.words : table.x_heading;
  const Unit x_unit = x_unit_of(x_heading);
  // The check is made on the float values the file keeps: 1000000.01 and 1000000.02 both become
  // 1000000, and the table is refused.
  const auto written_first = static_cast<float>(x.front() / x_unit.per_unit);
  const auto written_last = static_cast<float>(x.back() / x_unit.per_unit);
  if (n > 1 && written_first == written_last) {
    read.refusal = "its X values, from " + number_text(written_first) + " to " + number_text(written_last) +
                   ", are the same number in the native file's 32-bit X limits";
    return read;
  }
  std::vector<std::string> y_headings;
  std::vector<size_t> y_stated;
  const bool y_known = known(y_unit_of(table.y_units_line.words, x_unit.code));
  for (const Column& column : table.columns) {
    // A column takes the units line only where its own heading names no unit.
    const bool stated = y_known && y_unit_of(column_heading(column.heading, x_unit.code).unit_words, x_unit.code).code == 0;
    y_headings.push_back(stated ? table.y_units_line.words : column.heading);
    // Column numbers in notes count from 1.
    if (stated) y_stated.push_back(column.file_column + 1);
  }
  Headings headings = headings_of(x_heading, y_headings, counts);
  // Percent cells under a heading of transmittance or reflectance are percents of it.
  for (const Table::Percents& percents : table.percents) {
    // Only the two ratio codes change; any other unit keeps its code and its cells are read as
    // numbers all the same.
    uint32_t& code = headings.y_codes[percents.column];
    if (code == AP41_YUNITS_TRANSMITTANCE) code = AP41_YUNITS_TRANSMITTANCE_PERCENT;
    if (code == AP41_YUNITS_REFLECTANCE) code = AP41_YUNITS_REFLECTANCE_PERCENT;
  }
  const std::vector<Unit>& y_units = headings.y;
  const bool interferogram = headings.interferogram;
  const ap25_Spacing spacing = ap25_SpacingOf(x, digit);
  // X written twice in a row are X rounded coarser than their step only
  // where one even step rounds to them all.
  if (!table.written_twice.empty() && spacing.layout != ap25_Layout::even) {
    read.refusal = written_once;
    return read;
  }
  const auto first_x = static_cast<float>(spacing.first_x / x_unit.per_unit);
  const auto last_x = static_cast<float>(spacing.last_x / x_unit.per_unit);
  // Example: spacing from 400 to 4000 over 1801 points gives a step of 2.0 in the written unit.
  const double step = (spacing.last_x - spacing.first_x) / x_unit.per_unit / static_cast<double>(spacing.points - 1);
  const float widest = std::max(std::fabs(first_x), std::fabs(last_x));
  // The gap to the next float above the widest end: at 4000 it is 2^-12, about 0.000244.
  const double single_step = std::nextafter(widest, std::numeric_limits<float>::infinity()) - widest;
  // A single point takes no step and is never refused here.
  if (n > 1 && step < single_step) {
    read.refusal = "its X values step by " + x_words(step) + " from " + x_words(x.front() / x_unit.per_unit) + " to " +
                   x_words(x.back() / x_unit.per_unit) + ", finer than the native file's 32-bit X limits keep apart "
                   "there, where a 32-bit number steps by " + x_words(single_step);
    return read;
  }
  // A group is any table of more than one Y column.
  read.group = table.columns.size() > 1;

  // What the file does not say, and what is made of it.
  const bool interferogram_named =
      std::any_of(y_units.begin(), y_units.end(), [](const Unit& unit) { return unit.code != 0; });
  if (interferogram && !interferogram_named) {
    read.notes.push_back("no heading names the units, and the X count the points from 0, so the spectrum is stored "
                         "as an interferogram");
  } else if (!interferogram && x_unit.code == 0) {
    read.notes.push_back("no heading names the X units, so they are stored as wavenumbers");
  }
  // Unnamed Y columns are noted only outside an interferogram, which names its own units.
  std::vector<size_t> unnamed;
  for (size_t i = 0; i < y_units.size(); ++i) {
    if (y_units[i].code == 0) unnamed.push_back(table.columns[i].file_column + 1);
  }
  if (!interferogram && !unnamed.empty())
    read.notes.push_back("no heading names the Y units of " + columns_words(unnamed) + ", so they are stored as absorbance");
  auto taken_from = [](const UnitsLine& line) {
    return ", so they are taken from " + line_words(line.number) + ", " + quoted(line.text);
  };
  if (x_stated) read.notes.push_back("no heading names the X units" + taken_from(table.x_units_line));
  if (!y_stated.empty())
    read.notes.push_back("no heading names the Y units of " + columns_words(y_stated) + taken_from(table.y_units_line));
  auto unknown = [&](const std::string& heading, size_t column) {
    read.notes.push_back("the heading \"" + heading + "\" of column " + std::to_string(column) +
                         " names units that the native file does not know, so they are stored as \"other\"");
  };
  if (x_unit.unknown) unknown(table.x_heading, table.x_column + 1);
  for (size_t i = 0; i < y_units.size(); ++i) {
    if (y_units[i].unknown) unknown(table.columns[i].heading, table.columns[i].file_column + 1);
  }
  if (x_unit.per_unit != 1.0) read.notes.push_back("X in seconds are kept as minutes, each divided by 60");
  // The table's own notes follow the notes on units.
  read.notes.insert(read.notes.end(), table.notes.begin(), table.notes.end());
  if (table.grouped_line != 0) {
    read.notes.push_back(table.grouped_by + " in the values group thousands, as in \"" + table.grouped_cell +
                         "\" on line " + std::to_string(table.grouped_line) + ", which is read as " + table.grouped_as);
  }
  if (!table.percents.empty()) {
    std::vector<size_t> columns;
    for (const Table::Percents& percents : table.percents) columns.push_back(table.columns[percents.column].file_column + 1);
    std::sort(columns.begin(), columns.end());
    const Table::Percents& first = table.percents.front();
    read.notes.push_back(columns_words(columns) + (columns.size() == 1 ? " holds" : " hold") +
                         " values written as percents, as " + quoted(first.cell) + " on " + line_words(first.line) +
                         ", which are read as the numbers before the \"%\"");
  }
  if (spacing.layout != ap25_Layout::even) {
    std::string note = ap25_SpacingNote(spacing, x);
    // The break found while reading is added except where the spacing is one of gaps.
    if (spacing.layout != ap25_Layout::gaps && !table.step_break.empty()) note += ": " + table.step_break;
    read.notes.push_back(std::move(note));
  } else {
    if (!table.written_twice.empty()) {
      read.notes.push_back(table.written_twice + ", as X rounded coarser than their step are: the points are kept on "
                           "an even step of " + number_text(static_cast<float>(step)) + " from " +
                           number_text(first_x) + " to " + number_text(last_x) + ", which rounds to every X as written");
    }
    // An even spacing takes the values as they are, at no X of their own.
    std::vector<double>().swap(x);
    // Giving back the X and digits here frees them before the spectra are made.
    std::vector<int16_t>().swap(digit);
  }
  bool lost = false, cut = false, titled = false;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    Column& column = table.columns[i];
    std::vector<float> placed;
    if (spacing.layout != ap25_Layout::even) {
      // Uneven X: the Y are placed on the spacing, and the column's own Y are freed at once.
      placed = ap25_OnSpacing(x, column.y, spacing);
      std::vector<float>().swap(column.y);
    }
    const std::vector<float>& y = spacing.layout == ap25_Layout::even ? column.y : placed;
    // A single column is titled by its heading only where the heading
    // names its unit after the title, as the writer heads it.
    const ColumnHeading heading = column_heading(column.heading, x_unit.code);
    // A heading's title is used where the heading is titled, or in a group where it has one; else
    // the file's name, with ", column k" in a group. Example: a group from "run" whose third
    // column has no title gives "run, column 3".
    const std::string title = heading.titled || (read.group && !heading.title.empty()) ? in_code_page(heading.title, &lost)
                              : read.group ? in_code_page(name, &lost) + ", column " + std::to_string(column.file_column + 1)
                                           : in_code_page(name, &lost);
    titled = titled || heading.titled;
    // Length is measured after conversion, in bytes, and substr cuts at that many bytes.
    cut = cut || title.size() > kLongestTitle;
    read.spectra.push_back(
        new_spectrum(first_x, last_x, y, headings.x_code, headings.y_codes[i], title.substr(0, kLongestTitle)));
    // The spectrum holds the values: the table's are given back.
    std::vector<float>().swap(column.y);
    // On any failure every spectrum made so far is deleted and the notes dropped, so a refusal
    // never comes with spectra or notes.
    if (read.spectra.back() == nullptr) {
      read.spectra.pop_back();
      for (AP7_SPECTRUM* made : read.spectra) ap7a_Delete(made, nullptr);
      read.spectra.clear();
      read.notes.clear();
      read.refusal = "there is no memory for its values";
      return read;
    }
  }
  // The note on time and titles goes first, ahead of every other note.
  read.notes.insert(read.notes.begin(),
                    read.group ? notes::Note("X-Y pairs carry no collection time, so none is stored, nor titles: each "
                                             "spectrum is titled by its column's heading, or the file's name and the "
                                             "column's number where it has none")
                    : titled ? notes::Note("X-Y pairs carry no collection time, so none is stored; the spectrum is "
                                           "titled by its column's heading")
                             : notes::Note({"X-Y pairs carry no collection time, so none is stored, nor a title: the "
                                            "spectrum is titled \"",
                                            "\", the file's name without its ending"},
                                           name));
  if (lost) {
    read.notes.push_back("a title holds letters that the native file's code page, Windows-1252, lacks, and they "
                         "became \"?\"");
  }
  if (cut) {
    read.notes.push_back("a title is longer than the " + std::to_string(kLongestTitle) +
                         " characters the native title takes, so it is cut there");
  }
  return read;
}

Read read(const std::string& path, const std::string& named) {
  Read read;
  // "rb" reads the bytes as written, with no translation of line ends.
  std::FILE* text = std::fopen(path.c_str(), "rb");
  if (text == nullptr) {
    read.refusal = std::string("it could not be read: ") + std::strerror(errno);
    return read;
  }
  Table table;
  // Only read_table's bad_alloc is caught here; spectra_of runs outside the try.
  try {
    read.refusal = read_table(text, &table);
  } catch (const std::bad_alloc&) {
    read.refusal = "there is no memory for its values";
  }
  // The file is closed before the spectra are made, whether or not the table was read.
  std::fclose(text);
  // The title comes from `named`, not from `path`.
  return read.refusal.empty() ? spectra_of(std::move(table), name_of(named)) : read;
}

}  // namespace xytext
