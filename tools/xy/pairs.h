// The command line's own reading and writing of X-Y pairs text, its entry
// points: the files spreadsheets, numpy, instruments and other programs
// write (a heading row with its units row, lines of text around the table,
// `;` or tabs with decimal commas, thousands grouped as a locale writes
// them, quoted cells, a byte order mark, UTF-16, `sep=;`, several Y
// columns, each beside its own X too, row labels), read with each value
// kept at its X; and the X-Y pairs `convert` writes, which come back bit
// for bit. The library's own X-Y pairs class stays as the workstation's
// callers know it. Refusals say what was found where ("line 7 holds ..."),
// in the words after "FILE cannot be read as X-Y pairs: "; notes follow
// "OUT: ". The reading is the steps of this folder, a file each: the
// lines (lines.h), the cells (cells.h), the dialect and what each line is
// (dialect.h), the layout judged by the first reading (scan.cpp, the
// lines above the table in preamble.cpp, first_row.cpp, headings.cpp,
// the row labels in labels.cpp, columns.cpp), the rows read against it
// (rows.cpp), the
// spectra made of them (spectra.cpp, units.h); the marks of the programs
// that write such text are marks.h; the writer is writer.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "apcomlib/spectrum/spectrum.h"
#include "tools/notes.h"

namespace xytext {

// What a refusal says after the file's name, before why.
inline constexpr char kRefused[] = "cannot be read as X-Y pairs: ";

// The longest line read (10,000 columns of 256 bytes), the most Y columns
// (the most members a group holds) and the longest cell a message quotes.
inline constexpr size_t kMostColumns = 10000;
inline constexpr size_t kLongestLine = kMostColumns * 256;

// A Y column of the text: its heading (empty where there is none), its
// values, NaN where a cell is missing, and its column in the file,
// counted from 0, as the layout counts them (words count from 1).
struct Column {
  std::string heading;
  std::vector<float> y;
  size_t file_column = 0;
};

// A line above the table that states the units of X or of Y, as
// instruments write a key and its value ("XUNITS NANOMETERS"): its
// number (0 where there is none), its text, and the units' words.
struct UnitsLine {
  size_t number = 0;
  std::string text, words;
};

// What the text holds, in the order of its lines.
struct Table {
  std::string x_heading;
  std::vector<double> x;
  // Half a unit of the last digit each X is written to, as a power of ten.
  std::vector<int16_t> x_digit;
  std::vector<Column> columns;
  // The units lines above the table state, taken where no heading names others.
  UnitsLine x_units_line, y_units_line;
  // What separates its cells: a tab, ';', ',' or ' ' for blanks.
  char separator = ',';
  // The file's column of X, counted from 0: 1 where row labels come first.
  size_t x_column = 0;
  // What was made of the layout: lines and columns left out.
  std::vector<std::string> notes;
  // The first number whose thousands are grouped ("1,000", "1.000,5",
  // "1 000"), its line, what groups them ("commas", "points", "blanks")
  // and the number it is read as ("1000").
  std::string grouped_cell;
  size_t grouped_line = 0;
  std::string grouped_by;
  std::string grouped_as;
  // The Y columns whose values are written as percents ("89.13%"), each
  // by its place in `columns`, with its first such cell and that cell's line.
  struct Percents {
    size_t column;
    std::string cell;
    size_t line;
  };
  std::vector<Percents> percents;
  // Where the X first break the step of those before them, in words
  // ("line 5's X, ..."); empty where they keep it.
  std::string step_break;
  // Where an X is first written twice in a row, in words ("its X "0.003"
  // is written twice, on line 5 and on line 6"); empty where none is.
  std::string written_twice;
};

// Reads the text of X-Y pairs, twice: once for its layout, then again for
// its values, both of one version of its bytes; empty where it reads,
// else why not.
std::string read_table(std::FILE* text, Table* table);

// Whether the input is taken for X-Y pairs: the ending of the name the
// user gave it says so, or the first lines of the file at `path` read as
// X-Y values (after a heading row, say).
bool taken_for_pairs(const std::string& named, const std::string& path);

// Whether the file at `path` is text by its first lines: no NUL byte, no
// line longer than text has, and not JCAMP-DX's labelled records. Text
// that no other format takes is refused in the X-Y reader's words.
bool text_file(const std::string& path);

// The spectra the file holds (a group where it has several Y columns),
// the caller's to delete; or why it cannot be read. `named` is the file's
// name as the user gave it, which gives the title.
struct Read {
  std::vector<AP7_SPECTRUM*> spectra;
  bool group = false;
  std::string refusal;
  std::vector<notes::Note> notes;
};
Read read(const std::string& path, const std::string& named);

// The spectra of the table, titled after `name` (the file's name without
// its ending) where no heading titles them. The table's room is given
// back as the spectra take its values.
Read spectra_of(Table table, const std::string& name);

// The shortest text that reads back as the same 32-bit number ("0.1",
// "-0", "1e-45"); a missing value is "nan".
std::string number_text(float value);

// Whether the text is UTF-8 throughout; text that is not was read as
// Windows-1252.
bool valid_utf8(std::string_view text);

// Whether the spectra share one X: their points, X limits and X units.
bool share_one_x(const std::vector<AP7_SPECTRUM*>& spectra);

// The heading row of the spectra as X-Y pairs, cell by cell: the X
// column's quantity and unit, then each Y column's ("Absorbance"), or in a
// group each member's title and unit ("Film A (Transmittance (%))"), in
// words the reader takes back. What the reader would take back otherwise
// (a unit without words of its own, a title changed) goes into the notes.
std::vector<std::string> heading_row(const std::vector<AP7_SPECTRUM*>& spectra, std::vector<std::string>* notes);

// Writes the spectra, which share one X, as X-Y pairs: the heading row,
// then a line a point, "X,Y" (a Y a member), each X where the points' even
// spacing from the first X to the last puts it, into a new file at the path
// (as a save stages it: nothing may be there); false where it could not be
// written whole (the last error says why).
bool write(const std::vector<AP7_SPECTRUM*>& spectra, const std::vector<std::string>& heading, const char* path);

}  // namespace xytext
