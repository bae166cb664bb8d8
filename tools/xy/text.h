// What every step of the X-Y reader says of text: the one notion of a
// blank (a space or a tab), from which a blank cell and a blank line (one
// of empty cells) are told, a cell trimmed of its blanks, and the words
// of messages (a cell quoted, a line named, a count, columns named). It
// decides nothing of the table.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xytext {

// The blanks around cells and within blank lines.
inline constexpr char kBlankChars[] = " \t";
// How much of a cell a message quotes.
inline constexpr size_t kQuoted = 40;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The place of the first character of the text that is no blank; its
// size where there is none. A loop of its own: the reader asks it of
// every cell, and the library's search for a set calls out per character.
inline size_t first_unblank(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// A cell of blanks alone, or none: an empty cell, quoted or not.
inline bool blank(std::string_view text) { return first_unblank(text) == text.size(); }

// A line of empty cells: blanks, separators and quotes alone (",,,", a
// spreadsheet's empty row, or ""), whatever its separator.
inline bool blank_line(std::string_view line) { return line.find_first_not_of(",;\t \"") == std::string_view::npos; }

inline std::string_view trimmed(std::string_view text) {
  const size_t start = first_unblank(text);
  size_t end = text.size();
  while (end > start && is_blank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::string lower(std::string_view text);

// An ASCII letter in lower case, whatever the locale; any other byte as it is.
inline char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the text is the word, in any case.
inline bool is_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (lower_case(text[i]) != word[i]) return false;
  }
  return true;
}

// A cell or line as a message quotes it: its first characters, never a
// character cut in two, in UTF-8 (a text that is no UTF-8 was read as
// Windows-1252, and is quoted so), a character that takes no room (a byte
// order mark within a cell) shown by its code ("\uFEFF").
std::string quoted(std::string_view cell);

std::string line_words(size_t number);

std::string count_words(size_t count, const char* what);

// Columns named by their numbers, from 1: "column 2", "columns 2, 3 and 5".
std::string columns_words(const std::vector<size_t>& columns);

}  // namespace xytext
