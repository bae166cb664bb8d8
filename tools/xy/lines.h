// The text of X-Y pairs as lines, the first thing each reading takes:
// LF, CR LF or CR ends a line, each read no further than the longest a
// caller takes, in UTF-8 whatever the text was (a UTF-8 byte order mark
// dropped, UTF-16 of either byte order by its mark turned into UTF-8,
// other bytes as they are), up to a DOS end-of-file mark (Ctrl-Z); and a
// checksum of the bytes read, by which the two readings tell that they
// read one version of the file. It decides nothing of the table; the
// layout (scan.cpp), the rows (rows.cpp) and the test of a file's first
// lines (`taken_for_pairs`, dialect.cpp) read through it.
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
  Lines(std::FILE* text, size_t longest);

  // False at the end of the text; `*too_long` where the line goes on
  // beyond the longest, of which no more is read.
  bool next(std::string* line, bool* too_long);
  size_t number() const { return number_; }

  // The line of the DOS end-of-file mark that ended the text; 0 where none did.
  size_t mark_line() const { return ended_ ? number_ + (mark_within_line_ ? 0 : 1) : 0; }
  // Whether text other than blanks follows the mark, which is not read.
  bool text_after_mark() const { return text_after_mark_; }
  // Whether that text goes on the mark's own line, which the mark cut.
  bool line_cut() const { return line_cut_; }

  // Reads the bytes not yet read, past a DOS end-of-file mark too, into
  // the checksum; no line is read after it.
  void read_to_end();
  // A 64-bit checksum of the bytes read so far, taken as they are read.
  uint64_t checksum() const { return checksum_; }

 private:
  enum ByteOrder : uint8_t { kNone, kLittleEndian, kBigEndian };
  static constexpr int kEndOfFileMark = first_mark_text(Tells::kEndOfText)[0];
  static constexpr int kNothing = -2;

  size_t fill();
  int byte();
  // The next character: a byte, or a UTF-16 code point (a damaged one U+FFFD).
  int character();
  // The next UTF-16 code unit.
  int unit();
  // The next byte of the text in UTF-8.
  int decoded();
  int peek();
  int get();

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
  uint64_t checksum_ = 0;
};

}  // namespace xytext
