// Windows-1252 and UTF-8 conversions to and from UTF-16, and text of any
// encoding the system's iconv knows to UTF-8 (GAML documents).
#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned
// bytes map to the C1 controls of the same value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F go through the table, and every other byte becomes the code point of the same
// value.
char16_t unit_from_1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

// The 1252 byte of a UTF-16 unit, or -1 when it has none.
int byte_from_unit(char16_t unit) {
  // The inverse of unit_from_1252: these ranges map to themselves, and any other unit has a byte
  // only if the table holds it, found by a linear search.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == unit) return 0x80 + i;
  }
  return -1;
}

// Encodes by range. For example, U+00E9 is below 0x800, so it gives 0xC0|0x03 = 0xC3 and 0x80|0x29
// = 0xA9.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[*at]; a malformed one gives U+FFFD and
// consumes one byte.
char32_t decode_utf8(const unsigned char* text, int length, int* at) {
  const unsigned char lead = text[*at];
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  // Counts the continuation bytes a lead byte needs. Continuation bytes met alone (0x80 to 0xBF),
  // 0xC0, 0xC1 and 0xF5 and above get -1.
  const int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  // *at + extra is the index of the last continuation byte, so reaching length means the sequence
  // is cut short.
  if (extra < 0 || *at + extra >= length) {
    ++*at;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  char32_t code = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const unsigned char next = text[*at + i];
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return 0xFFFD;
    }
    code = (code << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};  // overlong forms are malformed
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past 0x10FFFF (F4 90 80 80
  // gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
  if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++*at;
    return 0xFFFD;
  }
  *at += extra + 1;
  return code;
}

// Any negative length counts up to the NUL and includes it, so "abc" gives 4.
int source_units(const char* text, int length) {
  if (length >= 0) return length;
  int count = 0;
  while (text[count] != '\0') ++count;
  return count + 1;
}

int source_units(const char16_t* text, int length) {
  if (length >= 0) return length;
  int count = 0;
  while (text[count] != u'\0') ++count;
  return count + 1;
}

// Size 0 only reports the count. A null or too-small destination gets nothing written and a result
// of 0.
template <typename Unit>
int deliver(const std::basic_string<Unit>& converted, Unit* destination, int destination_size) {
  const int needed = static_cast<int>(converted.size());
  if (destination_size == 0) return needed;
  if (destination == nullptr || destination_size < needed) return 0;
  for (int i = 0; i < needed; ++i) destination[i] = converted[i];
  return needed;
}

// CP_ACP is taken as Windows-1252.
bool is_1252(UINT code_page) { return code_page == CP_ACP || code_page == CP_WINDOWS_1252; }

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD, LPCSTR source, int source_length, LPWSTR destination,
                        int destination_size) {
  if (source == nullptr || destination_size < 0 || (!is_1252(code_page) && code_page != CP_UTF8)) return 0;
  const int length = source_units(source, source_length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  std::u16string converted;
  converted.reserve(static_cast<size_t>(length));
  if (is_1252(code_page)) {
    // One unit per byte, so the result has exactly as many units as the source has bytes.
    for (int i = 0; i < length; ++i) converted += unit_from_1252(bytes[i]);
  } else {
    for (int at = 0; at < length;) {
      const char32_t code = decode_utf8(bytes, length, &at);
      if (code >= 0x10000) {
        // Splits into a surrogate pair. For U+1F600, 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600
        // & 0x3FF = 0x200 gives 0xDE00.
        converted += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        converted += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        converted += static_cast<char16_t>(code);
      }
    }
  }
  return deliver(converted, destination, destination_size);
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR source, int source_length, LPSTR destination,
                        int destination_size, LPCSTR default_char, BOOL* used_default) {
  // Cleared first, so it reads FALSE even when the call returns 0 early.
  if (used_default != nullptr) *used_default = FALSE;
  if (source == nullptr || destination_size < 0 || (!is_1252(code_page) && code_page != CP_UTF8)) return 0;
  const int length = source_units(source, source_length);
  std::string converted;
  converted.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    char32_t code = source[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (source[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;  // a lone surrogate
    }
    if (code_page == CP_UTF8) {
      append_utf8(converted, code);
      continue;
    }
    // Code points past 0xFFFF have no 1252 byte. They, and any unit the table lacks, take the
    // first byte of default_char, or '?' without one.
    const int byte = code < 0x10000 ? byte_from_unit(static_cast<char16_t>(code)) : -1;
    if (byte >= 0) {
      converted += static_cast<char>(byte);
    } else {
      converted += default_char != nullptr ? *default_char : '?';
      if (used_default != nullptr) *used_default = TRUE;
    }
  }
  return deliver(converted, destination, destination_size);
}

int _stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    // Stops at the first difference or at the shared end; where one text ends first, its 0 already
    // differs from the other's byte.
    if (x != y || x == 0) return x - y;
  }
}

LPSTR CharNextA(LPCSTR text) {
  if (text == nullptr) return nullptr;
  // Every character is one byte, so the next one is one byte on, and a pointer at the NUL stays
  // where it is.
  return const_cast<LPSTR>(*text != '\0' ? text + 1 : text);
}

LPSTR CharPrevA(LPCSTR start, LPCSTR current) {
  if (start == nullptr || current == nullptr) return nullptr;
  // Never steps back before start.
  return const_cast<LPSTR>(current > start ? current - 1 : start);
}

BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

LPSTR CharUpperA(LPSTR text) {
  if (text == nullptr) return nullptr;
  for (char* c = text; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return text;
}

namespace platform {

std::u16string ansi_widened(const std::string& text) {
  std::u16string wide(text.size(), u'\0');
  // The 1252 path writes exactly one unit per byte, so the buffer sized to the text is filled
  // whole. For empty text, size 0 only asks for the count, which is 0.
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string utf8_from_ansi(std::string_view text) {
  std::u16string wide(text.size(), u'\0');  // one unit per byte
  // The count actually written trims the string, and a result of 0 leaves it empty.
  wide.resize(static_cast<size_t>(std::max(0, MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                                  wide.data(), static_cast<int>(wide.size())))));
  // Three bytes per unit are always enough: a single unit takes at most three, and a surrogate
  // pair takes four for two units.
  std::string utf8(wide.size() * 3, '\0');
  utf8.resize(static_cast<size_t>(std::max(0, WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                                  utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                                                  nullptr))));
  return utf8;
}

namespace {

// One iconv conversion, closed when it goes.
class Conversion {
 public:
  // iconv_open gives (iconv_t)-1 for an encoding pair it does not know, which known() tests before
  // any use or close.
  Conversion(const std::string& to, const std::string& from) : handle_(iconv_open(to.c_str(), from.c_str())) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion() {
    if (known()) iconv_close(handle_);
  }
  bool known() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole text, appending to `out` (or only counting, when it
  // is null); false with the offset of the first byte it cannot convert.
  bool convert(const char* bytes, size_t size, std::string* out, size_t* counted, size_t* bad_at) {
    char* in = const_cast<char*>(bytes);
    size_t in_left = size;
    char block[16384];
    *counted = 0;
    for (;;) {
      char* at = block;
      size_t out_left = sizeof block;
      // Once the input is used up, a call with null input writes out whatever the converter still
      // holds, such as a closing shift sequence.
      const size_t done = in_left == 0 ? iconv(handle_, nullptr, nullptr, &at, &out_left)
                                       : iconv(handle_, &in, &in_left, &at, &out_left);
      const int failure = done == static_cast<size_t>(-1) ? errno : 0;
      *counted += static_cast<size_t>(at - block);
      if (out != nullptr) out->append(block, static_cast<size_t>(at - block));
      // The block is full, and its bytes are already kept, so another pass continues from where
      // the input pointer stopped.
      if (failure == E2BIG) continue;
      if (failure != 0) {
        *bad_at = static_cast<size_t>(in - bytes);
        return false;
      }
      // Ends only when a call made after the input ran out writes nothing, so the closing call
      // always runs at least once.
      if (in_left == 0 && at == block) return true;
    }
  }

 private:
  iconv_t handle_;
};

}  // namespace

Recoding utf8_from(const std::string& encoding, const char* bytes, size_t size, std::string* utf8, size_t* bad_at) {
  Conversion conversion("UTF-8", encoding);
  if (!conversion.known()) return Recoding::kUnknown;
  utf8->clear();
  // The input size is only a first guess at the output size; append grows past it as needed.
  utf8->reserve(size);
  size_t counted = 0;
  return conversion.convert(bytes, size, utf8, &counted, bad_at) ? Recoding::kDone : Recoding::kBadByte;
}

size_t length_in(const std::string& encoding, const char* utf8, size_t size) {
  Conversion conversion(encoding, "UTF-8");
  size_t counted = 0, bad_at = 0;
  if (!conversion.known()) return 0;
  // The false result is ignored: the count covers the bytes written before the first character it
  // cannot convert. An unknown encoding, like empty text, counts 0.
  conversion.convert(utf8, size, nullptr, &counted, &bad_at);
  return counted;
}

}  // namespace platform
