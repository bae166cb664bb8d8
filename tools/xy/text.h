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

// A cell of blanks alone, or none: an empty cell, quoted or not.
inline bool blank(std::string_view text) { return text.find_first_not_of(kBlankChars) == std::string_view::npos; }

// A line of empty cells: blanks, separators and quotes alone (",,,", a
// spreadsheet's empty row, or ""), whatever its separator.
inline bool blank_line(std::string_view line) { return line.find_first_not_of(",;\t \"") == std::string_view::npos; }

inline std::string_view trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(kBlankChars);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlankChars) - start + 1);
}

std::string lower(std::string_view text);

// Whether the text is the word, in any case.
inline bool is_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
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
