// Spectra written as X-Y pairs that come back as the same 32-bit numbers:
// the heading row in words the reader takes back (units.h), then a line a
// point. convert calls it; it takes nothing from the readings.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "apcomlib/core/core.h"
#include "apcomlib/exchange/exchange.h"
#include "apcomlib/util/util.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tools/kovinfo.h"
#include "tools/xy/pairs.h"
#include "tools/xy/spectra.h"

namespace xytext {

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

// How much text the writer hands the file at a time.
constexpr size_t kBlock = 1 << 16;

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

}  // namespace xytext
