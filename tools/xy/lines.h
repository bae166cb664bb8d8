// The text of X-Y pairs as lines, the first thing each reading takes:
// LF, CR LF or CR ends a line, each read no further than the longest a
// caller takes, in UTF-8 whatever the text was (a UTF-8 byte order mark
// dropped, UTF-16 of either byte order by its mark turned into UTF-8,
// other bytes as they are), up to a DOS end-of-file mark (Ctrl-Z). It
// decides nothing of the table; the layout (scan.cpp), the rows (rows.cpp)
// and the test of a file's first lines (detect.cpp) read through it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "tools/xy/marks.h"

namespace xytext {

// Lines ended by LF, CR LF or CR, each read no further than `longest`,
// in UTF-8 whatever the text: a UTF-8 byte order mark dropped, UTF-16 of
// either byte order (by its mark) turned into UTF-8, other bytes as they
// are. A DOS end-of-file mark (Ctrl-Z) ends the text.
class Lines {
 public:
  Lines(std::FILE* text, size_t longest) : text_(text), longest_(longest) {
    const std::string_view start(block_, fill());
    if (start.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
      utf16_ = start[0] == '\xFF' ? kLittleEndian : kBigEndian;
      at_ = 2;
    }
  }

  // False at the end of the text; `*too_long` where the line goes on
  // beyond the longest, of which no more is read.
  bool next(std::string* line, bool* too_long) {
    line->clear();
    int c = get();
    if (c == EOF) return false;
    ++number_;
    for (; c != EOF && c != '\n'; c = get()) {
      if (c == '\r') {
        if (peek() == '\n') get();
        break;
      }
      if (line->size() == longest_) {
        *too_long = true;
        break;
      }
      line->push_back(static_cast<char>(c));
    }
    return true;
  }
  size_t number() const { return number_; }

  // The line of the DOS end-of-file mark that ended the text; 0 where none did.
  size_t mark_line() const { return ended_ ? number_ + (mark_within_line_ ? 0 : 1) : 0; }
  // Whether text other than blanks follows the mark, which is not read.
  bool text_after_mark() const { return text_after_mark_; }
  // Whether that text goes on the mark's own line, which the mark cut.
  bool line_cut() const { return line_cut_; }

 private:
  enum ByteOrder : uint8_t { kNone, kLittleEndian, kBigEndian };
  static constexpr int kEndOfFileMark = first_mark_text(Tells::kEndOfText)[0];
  static constexpr int kNothing = -2;

  size_t fill() {
    filled_ = std::fread(block_, 1, sizeof block_, text_);
    at_ = 0;
    return filled_;
  }
  int byte() {
    if (at_ == filled_) fill();
    return at_ < filled_ ? static_cast<unsigned char>(block_[at_++]) : EOF;
  }
  // The next character: a byte, or a UTF-16 code point (a damaged one U+FFFD).
  int character() {
    if (utf16_ == kNone) return byte();
    const int code = unit();
    if (code < 0xD800 || code > 0xDFFF) return code;
    if (code >= 0xDC00) return 0xFFFD;
    const int low = unit();
    if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    // A high surrogate alone is damaged, but what follows it (a line end, say) is read as itself.
    held_unit_ = low;
    return 0xFFFD;
  }
  // The next UTF-16 code unit.
  int unit() {
    if (held_unit_ != kNothing) return std::exchange(held_unit_, kNothing);
    const int first = byte(), second = byte();
    if (first == EOF) return EOF;
    if (second == EOF) return 0xFFFD;
    return utf16_ == kLittleEndian ? second << 8 | first : first << 8 | second;
  }
  // The next byte of the text in UTF-8.
  int decoded() {
    if (pending_at_ < pending_.size()) return static_cast<unsigned char>(pending_[pending_at_++]);
    if (ended_) return EOF;
    const int code = character();
    if (code == kEndOfFileMark) {
      ended_ = true;
      mark_within_line_ = line_started_;
      // Past the mark only blanks and line ends are nothing left out; text
      // before the line's end means the mark cut the line.
      bool line_ended = !mark_within_line_;
      for (size_t looked = 0; looked < longest_ && !text_after_mark_; ++looked) {
        const int after = character();
        if (after == EOF) break;
        line_ended = line_ended || after == '\r' || after == '\n';
        text_after_mark_ = after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != kEndOfFileMark;
        line_cut_ = text_after_mark_ && !line_ended;
      }
      return EOF;
    }
    if (code == EOF || utf16_ == kNone || code < 0x80) return code;
    pending_.clear();
    pending_at_ = 0;
    if (code < 0x800) {
      pending_ += static_cast<char>(0xC0 | code >> 6);
    } else if (code < 0x10000) {
      pending_ += static_cast<char>(0xE0 | code >> 12);
      pending_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    } else {
      pending_ += static_cast<char>(0xF0 | code >> 18);
      pending_ += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      pending_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    pending_ += static_cast<char>(0x80 | (code & 0x3F));
    return static_cast<unsigned char>(pending_[pending_at_++]);
  }
  int peek() {
    if (ahead_ == kNothing) ahead_ = decoded();
    return ahead_;
  }
  int get() {
    const int c = peek();
    ahead_ = kNothing;
    line_started_ = c != '\n' && c != '\r';
    return c;
  }

  std::FILE* text_;
  size_t longest_;
  size_t number_ = 0;
  char block_[1 << 16];
  size_t at_ = 0;
  size_t filled_ = 0;
  ByteOrder utf16_ = kNone;
  int held_unit_ = kNothing;
  std::string pending_;
  size_t pending_at_ = 0;
  int ahead_ = kNothing;
  bool ended_ = false;
  // Whether the last character read was within a line, not its end, and so the mark.
  bool line_started_ = false;
  bool mark_within_line_ = false;
  bool text_after_mark_ = false;
  bool line_cut_ = false;
};

}  // namespace xytext
