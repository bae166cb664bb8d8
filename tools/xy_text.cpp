// X-Y pairs read as the command line keeps them: the spectra of a table,
// their units from the headings, undated, titled after the file or their
// headings, each Y at its X; and a spectrum written as X-Y pairs that come
// back as the same 32-bit numbers.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "apcomlib/core/core.h"
#include "apcomlib/exchange/exchange.h"
#include "apcomlib/util/util.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tools/kovinfo.h"
#include "tools/xy/units.h"
#include "tools/xy_text.h"

namespace xytext {
namespace {

constexpr size_t kLongestTitle = sizeof(AP41_HEADERDATA::title) - 1;
// How much text the writer hands the file at a time.
constexpr size_t kBlock = 1 << 16;

// ---- units named in headings ----

// What the reader stores of a table's headings: the units it names, and
// the codes stored, an interferogram where no unit but an interferogram's
// is named and the X count the points from 0.
struct Headings {
  Unit x;
  std::vector<Unit> y;
  bool interferogram = false;
  uint32_t x_code = 0;
  std::vector<uint32_t> y_codes;
};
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

// ---- titles ----

// The text in the native file's code page: valid UTF-8 as Windows-1252 (a
// letter it lacks as "?", which `lost` says), other bytes as they are.
std::string in_code_page(const std::string& text, bool* lost) {
  if (!valid_utf8(text)) return text;
  std::u16string wide(text.size(), u'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                      reinterpret_cast<LPWSTR>(wide.data()), static_cast<int>(wide.size()))));
  std::string narrow(wide.size(), '\0');
  BOOL used_default = FALSE;
  narrow.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()),
                                                        static_cast<int>(wide.size()), narrow.data(),
                                                        static_cast<int>(narrow.size()), "?", &used_default)));
  *lost = *lost || used_default;
  return narrow;
}

// The file's name without its folder and ending.
std::string name_of(const std::string& named) {
  std::string name = named.substr(named.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string columns_words(const std::vector<size_t>& columns) {
  std::string words = columns.size() == 1 ? "column " : "columns ";
  for (size_t i = 0; i < columns.size(); ++i) {
    words += (i == 0 ? "" : i + 1 == columns.size() ? " and " : ", ") + std::to_string(columns[i]);
  }
  return words;
}

// ---- values ----

// Whether the X count points from 0: 0, 1, 2, ... n − 1.
bool counts_points(const std::vector<double>& x) {
  if (x.size() < 2) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] != static_cast<double>(i)) return false;
  }
  return true;
}

// The header the library gives a spectrum made from pairs, undated.
void set_header(AP41_HEADERDATA* record, uint32_t x_units, uint32_t y_units, const std::vector<float>& y) {
  const uint32_t n = static_cast<uint32_t>(y.size());
  record->time = 0;
  record->x_units = x_units;
  record->y_units = y_units;
  ap25_SetInstrumentDefaults(record);
  record->HPF = 10.0f;
  record->LPF = 11000.0f;
  if (x_units == AP41_XUNITS_POINTS) {
    // A missing value is no peak.
    uint32_t peak = 0;
    for (uint32_t i = 1; i < n; ++i) {
      if (std::fabs(y[i]) > std::fabs(y[peak]) || std::isnan(y[peak])) peak = i;
    }
    ap25_SetInterferogramLayout(record, n, peak);
    return;
  }
  // The record is packed: its fields are taken by value.
  const float first_x = record->first_x, last_x = record->last_x;
  ap25_SetSpectrumLayout(record, n > 1 ? (static_cast<double>(last_x) - first_x) / (n - 1) : 0.0);
}

AP7_SPECTRUM* new_spectrum(float first_x, float last_x, const std::vector<float>& y, uint32_t x_units,
                           uint32_t y_units, const std::string& title) {
  const auto n = static_cast<uint32_t>(y.size());
  AP7_SPECTRUM* spectrum = ap7a_NewInit(AP7_CLASS_ID, n, nullptr);
  GU3_HANDLE block = GU3_Allocate_MM(n, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data != nullptr) std::copy(y.begin(), y.end(), data);
  if (data == nullptr || ap7a_record(spectrum) == nullptr || !ap7b_SetDataHandle(spectrum, first_x, last_x, n, block)) {
    GU3_Free_MM(block);
    if (spectrum != nullptr) ap7a_Delete(spectrum, nullptr);
    return nullptr;
  }
  AP41_HEADERDATA* record = ap7a_record(spectrum);
  set_header(record, x_units, y_units, y);
  capobj_StrCopyN(title.c_str(), record->title, sizeof record->title);
  if (const char* history = GU4_GetAssocString(AP25_HISTORY_GROUP, AP25_HISTORY_NUMBER, nullptr, nullptr))
    ap7d_AddHistoryText(spectrum, history);
  ap7a_SetModified(spectrum, AP2_SAVED);
  return spectrum;
}

}  // namespace

Read spectra_of(const Table& table, const std::string& name) {
  Read read;
  const size_t n = table.x.size();
  std::vector<double> x = table.x;
  std::vector<int16_t> digit = table.x_digit;
  const bool falling = n > 1 && x[1] < x[0];
  if (falling) {
    std::reverse(x.begin(), x.end());
    std::reverse(digit.begin(), digit.end());
  }
  const Unit x_unit = x_unit_of(table.x_heading);
  const auto first_x = static_cast<float>(x.front() / x_unit.per_unit);
  const auto last_x = static_cast<float>(x.back() / x_unit.per_unit);
  if (n > 1 && first_x == last_x) {
    read.refusal = "its X values, from " + number_text(first_x) + " to " + number_text(last_x) +
                   ", are the same number in the native file's 32-bit X limits";
    return read;
  }
  std::vector<std::string> y_headings;
  for (const Column& column : table.columns) y_headings.push_back(column.heading);
  const Headings headings = headings_of(table.x_heading, y_headings, counts_points(table.x));
  const std::vector<Unit>& y_units = headings.y;
  const bool interferogram = headings.interferogram;
  const ap25_Spacing spacing = ap25_SpacingOf(x, digit);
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
  std::vector<size_t> unnamed;
  for (size_t i = 0; i < y_units.size(); ++i) {
    if (y_units[i].code == 0) unnamed.push_back(table.columns[i].file_column);
  }
  if (!interferogram && !unnamed.empty())
    read.notes.push_back("no heading names the Y units of " + columns_words(unnamed) + ", so they are stored as absorbance");
  auto unknown = [&](const std::string& heading, size_t column) {
    read.notes.push_back("the heading \"" + heading + "\" of column " + std::to_string(column) +
                         " names units that the native file does not know, so they are stored as \"other\"");
  };
  if (x_unit.unknown) unknown(table.x_heading, table.x_column);
  for (size_t i = 0; i < y_units.size(); ++i) {
    if (y_units[i].unknown) unknown(table.columns[i].heading, table.columns[i].file_column);
  }
  if (x_unit.per_unit != 1.0) read.notes.push_back("X in seconds are kept as minutes, each divided by 60");
  read.notes.insert(read.notes.end(), table.notes.begin(), table.notes.end());
  if (table.grouped_line != 0) {
    read.notes.push_back(table.grouped_by + " in the values group thousands, as in \"" + table.grouped_cell +
                         "\" on line " + std::to_string(table.grouped_line) + ", which is read as " + table.grouped_as);
  }
  if (spacing.layout != ap25_Layout::even) {
    std::string note = ap25_SpacingNote(spacing, x);
    if (spacing.layout != ap25_Layout::gaps && !table.step_break.empty()) note += ": " + table.step_break;
    read.notes.push_back(std::move(note));
  }
  bool lost = false, cut = false, titled = false;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    std::vector<float> y = table.columns[i].y;
    if (falling) std::reverse(y.begin(), y.end());
    y = ap25_OnSpacing(x, y, spacing);
    // A single column is titled by its heading only where the heading
    // names its unit after the title, as the writer heads it.
    const Column& column = table.columns[i];
    const ColumnHeading heading = column_heading(column.heading, x_unit.code);
    const std::string title = heading.titled || (read.group && !heading.title.empty()) ? in_code_page(heading.title, &lost)
                              : read.group ? in_code_page(name, &lost) + ", column " + std::to_string(column.file_column)
                                           : in_code_page(name, &lost);
    titled = titled || heading.titled;
    cut = cut || title.size() > kLongestTitle;
    read.spectra.push_back(
        new_spectrum(first_x, last_x, y, headings.x_code, headings.y_codes[i], title.substr(0, kLongestTitle)));
    if (read.spectra.back() == nullptr) {
      read.spectra.pop_back();
      for (AP7_SPECTRUM* made : read.spectra) ap7a_Delete(made, nullptr);
      read.spectra.clear();
      read.notes.clear();
      read.refusal = "there is no memory for its values";
      return read;
    }
  }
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
  std::FILE* text = std::fopen(path.c_str(), "rb");
  if (text == nullptr) {
    read.refusal = std::string("it could not be read: ") + std::strerror(errno);
    return read;
  }
  Table table;
  try {
    read.refusal = read_table(text, &table);
  } catch (const std::bad_alloc&) {
    read.refusal = "there is no memory for its values";
  }
  std::fclose(text);
  return read.refusal.empty() ? spectra_of(table, name_of(named)) : read;
}

std::string number_text(float value) {
  if (std::isnan(value)) return kovinfo::kMissingText;
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

bool share_one_x(const std::vector<AP7_SPECTRUM*>& spectra) {
  const AP41_HEADERDATA& first = spectra.front()->header->data;
  return std::all_of(spectra.begin(), spectra.end(), [&](const AP7_SPECTRUM* spectrum) {
    const AP41_HEADERDATA& record = spectrum->header->data;
    const float first_x = record.first_x, last_x = record.last_x;
    return record.points == first.points && record.x_units == first.x_units &&
           std::memcmp(&first_x, &first.first_x, sizeof first_x) == 0 &&
           std::memcmp(&last_x, &first.last_x, sizeof last_x) == 0;
  });
}

namespace {

// Words of a unit in ASCII, as the listing titles an axis of it, so that
// any program reads them ("Wavenumber (cm-1)", "Transmittance (%)"); an
// interferogram's X counts its points.
std::string unit_words(uint32_t code, const char* axis, bool interferogram) {
  if (interferogram && axis[0] == 'X') return "Point";
  std::string words = kovinfo::axis_title(code, axis);
  const std::pair<const char*, const char*> signs[] = {{"\u207B\u00B9", "-1"}, {"\u00B5", "u"}};
  for (const auto& [sign, ascii] : signs) {
    for (size_t at = words.find(sign); at != std::string::npos; at = words.find(sign, at))
      words.replace(at, std::strlen(sign), ascii);
  }
  return words;
}

// A title, held in the native file's code page, in UTF-8, each control a
// blank: a heading is one line of cells.
std::string heading_title(const AP41_HEADERDATA& record) {
  std::string utf8 = platform::utf8_from_ansi(std::string_view(record.title, strnlen(record.title, sizeof record.title)));
  std::replace_if(utf8.begin(), utf8.end(), ap23_IsControl, ' ');
  return utf8;
}

// A cell of the heading row, quoted where it holds the separator, a quote
// or blanks at its ends, which a plain cell would lose.
std::string heading_cell(const std::string& text) {
  const bool plain = text.find_first_of(",\"") == std::string::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::vector<std::string> heading_row(const std::vector<AP7_SPECTRUM*>& spectra, std::vector<std::string>* notes) {
  const AP41_HEADERDATA& first = spectra.front()->header->data;
  const uint32_t points = first.points;
  const bool group = spectra.size() > 1;
  const bool interferogram = first.y_units == AP41_YUNITS_INTERFEROGRAM;
  std::vector<std::string> row = {unit_words(first.x_units, "X", interferogram)};
  std::vector<bool> titled;  // whether each Y column's heading holds its title
  for (const AP7_SPECTRUM* spectrum : spectra) {
    const AP41_HEADERDATA& record = spectrum->header->data;
    const std::string words = unit_words(record.y_units, "Y", interferogram);
    // A unit the reader would not take back from the words is left to the
    // note below, and a member's title stands alone; a single spectrum's
    // heading is the unit's words alone, where it has no title (blanks are
    // none) or the words would not be taken back after one.
    const std::string title = heading_title(record);
    const Unit unit = y_unit_of(words, record.x_units);
    const bool worded = unit.code != 0 && !unit.unknown;
    titled.push_back(group || (worded && title.find_first_not_of(' ') != std::string::npos));
    row.push_back(!titled.back() ? words : worded ? title + " (" + words + ")" : title);
  }
  // What the reader makes of the row: each difference is said.
  const bool counts = points >= 2 && first.first_x == 0.0f && first.last_x == static_cast<float>(points - 1);
  const Headings read = headings_of(row.front(), std::vector<std::string>(row.begin() + 1, row.end()), counts);
  if (read.x_code != first.x_units) {
    notes->push_back("the X units, " + kovinfo::unit_text(first.x_units) +
                     ", have no words of their own in X-Y pairs, so they read back as " +
                     kovinfo::unit_text(read.x_code));
  }
  for (size_t i = 0; i < spectra.size(); ++i) {
    const AP41_HEADERDATA& record = spectra[i]->header->data;
    const std::string column = std::to_string(i + 2);
    if (read.y_codes[i] != record.y_units) {
      notes->push_back("the Y units of column " + column + ", " + kovinfo::unit_text(record.y_units) +
                       ", have no words of their own in X-Y pairs, so they read back as " +
                       kovinfo::unit_text(read.y_codes[i]));
    }
    bool lost = false;
    const std::string title = column_heading(row[i + 1], read.x.code).title;
    if (titled[i] && in_code_page(title, &lost) != std::string(record.title, strnlen(record.title, sizeof record.title)))
      notes->push_back("the title of column " + column + " reads back from X-Y pairs as \"" + title + "\"");
  }
  for (std::string& cell : row) cell = heading_cell(cell);
  return row;
}

// The file is made new, as the platform makes a staged output.
bool write(const std::vector<AP7_SPECTRUM*>& spectra, const std::vector<std::string>& heading, const char* path) {
  const AP41_HEADERDATA& record = spectra.front()->header->data;
  const uint32_t points = record.points;
  std::vector<const float*> columns;
  for (const AP7_SPECTRUM* spectrum : spectra) columns.push_back(ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(spectrum)));
  if (std::find(columns.begin(), columns.end(), nullptr) != columns.end()) return false;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string text;
  for (const std::string& cell : heading) text += (text.empty() ? "" : ",") + cell;
  text += "\r\n";
  bool written = true;
  for (uint32_t i = 0; written && i <= points; ++i) {
    if (i < points) {
      text += number_text(static_cast<float>(ap7b_EvenX(record.first_x, record.last_x, points, i)));
      for (const float* y : columns) text += "," + number_text(y[i]);
      text += "\r\n";
    }
    if (text.size() >= kBlock || i == points) {
      DWORD wrote = 0;
      written = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
      text.clear();
    }
  }
  const DWORD why = GetLastError();
  CloseHandle(file);
  SetLastError(why);
  return written;
}

bool valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2)) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) >> 6) != 0x2) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace xytext
