// What every step of the X-Y reader says of text (see text.h).
#include "tools/xy/text.h"

#include <iterator>

#include "platform/codepage.h"
#include "tools/xy/pairs.h"

namespace xytext {
namespace {

// Text in UTF-8 as a note quotes it: a text that is no UTF-8 was read as
// Windows-1252, and is quoted so.
std::string in_utf8(std::string_view text) {
  return valid_utf8(text) ? std::string(text) : platform::utf8_from_ansi(text);
}

// The characters that take no room where a message shows them (a byte
// order mark within a cell, a zero-width space), in UTF-8: a message
// shows each as its code, as the host shows a control character.
constexpr std::string_view kInvisible[] = {"\xEF\xBB\xBF", "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",
                                           "\xE2\x81\xA0"};
constexpr const char* kInvisibleShown[] = {"\\uFEFF", "\\u200B", "\\u200C", "\\u200D", "\\u2060"};

std::string visible(std::string text) {
  for (size_t i = 0; i < std::size(kInvisible); ++i) {
    for (size_t at = text.find(kInvisible[i]); at != std::string::npos; at = text.find(kInvisible[i], at + 1))
      text.replace(at, kInvisible[i].size(), kInvisibleShown[i]);
  }
  return text;
}

}  // namespace

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = lower_case(c);
  return lowered;
}

// A cell or line as a message quotes it: its first characters, never a
// character cut in two, none that takes no room unseen.
std::string quoted(std::string_view cell) {
  cell = trimmed(cell);
  if (cell.size() <= kQuoted) return "\"" + visible(in_utf8(cell)) + "\"";
  size_t cut = kQuoted;
  while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + visible(in_utf8(cell.substr(0, cut))) + "...\"";
}

std::string line_words(size_t number) { return "line " + std::to_string(number); }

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

std::string count_words(size_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string columns_words(const std::vector<size_t>& columns) {
  std::string words = columns.size() == 1 ? "column " : "columns ";
  for (size_t i = 0; i < columns.size(); ++i) {
    words += (i == 0 ? "" : i + 1 == columns.size() ? " and " : ", ") + std::to_string(columns[i]);
  }
  return words;
}

}  // namespace xytext

