// Lines of X-Y pairs text (see lines.h). Their reading is the readings'
// innermost loop, kept in one place so that it compiles as one.
#include "tools/xy/lines.h"

#include <cstring>

namespace xytext {
namespace {

// The checksum `sum` with a block of bytes folded into it, 8 bytes at a
// time: each step is one-to-one in the sum and in the bytes, so that a
// change within any 8 bytes always changes it, and more changes leave it
// the same by a chance of about one in 2^64; the block's length ends it.
uint64_t folded(uint64_t sum, const char* bytes, size_t count) {
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15u;
  auto step = [&sum](uint64_t word) {
    sum = (sum ^ word) * kOdd;
    sum ^= sum >> 32;
  };
  size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    step(word);
  }
  uint64_t last = 0;
  std::memcpy(&last, bytes + at, count - at);
  step(last);
  step(count);
  return sum;
}

}  // namespace

Lines::Lines(std::FILE* text, size_t longest) : text_(text), longest_(longest) {
  const std::string_view start(block_, fill());
  if (start.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
  if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
    utf16_ = start[0] == '\xFF' ? kLittleEndian : kBigEndian;
    at_ = 2;
  }
}

// Every step of a byte's reading is compiled into the loop over a line's bytes.
[[gnu::flatten]] bool Lines::next(std::string* line, bool* too_long) {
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

inline size_t Lines::fill() {
  filled_ = std::fread(block_, 1, sizeof block_, text_);
  at_ = 0;
  // The end of the text, however often it is met, adds nothing.
  if (filled_ != 0) checksum_ = folded(checksum_, block_, filled_);
  return filled_;
}

void Lines::read_to_end() {
  while (fill() != 0) {
  }
}

inline int Lines::byte() {
  if (at_ == filled_) fill();
  return at_ < filled_ ? static_cast<unsigned char>(block_[at_++]) : EOF;
}

inline int Lines::character() {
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

inline int Lines::unit() {
  if (held_unit_ != kNothing) return std::exchange(held_unit_, kNothing);
  const int first = byte(), second = byte();
  if (first == EOF) return EOF;
  if (second == EOF) return 0xFFFD;
  return utf16_ == kLittleEndian ? second << 8 | first : first << 8 | second;
}

inline int Lines::decoded() {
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
      const bool blank = after < 0x80 && is_blank(static_cast<char>(after));
      text_after_mark_ = !blank && after != '\r' && after != '\n' && after != kEndOfFileMark;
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

inline int Lines::peek() {
  if (ahead_ == kNothing) ahead_ = decoded();
  return ahead_;
}

inline int Lines::get() {
  const int c = peek();
  ahead_ = kNothing;
  line_started_ = c != '\n' && c != '\r';
  return c;
}

}  // namespace xytext
