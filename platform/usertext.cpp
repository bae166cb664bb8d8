// Text shown to the user: shell words, paths on one line, and the files'
// own text in the encoding of the user's locale, converted with iconv.
#include "platform/usertext.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace platform {

namespace {

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// A byte as "\x" and two hexadecimal digits.
std::string escaped_byte(unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  return escape;
}

std::string escaped_control(char32_t c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  if (c < 0x80) return escaped_byte(static_cast<unsigned char>(c));
  char escape[12];
  std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
  return escape;
}

// The character set of the user's locale, as nl_langinfo names it.
std::string users_character_set() {
  locale_t users = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (users == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  const std::string name = nl_langinfo_l(CODESET, users);
  freelocale(users);
  return name;
}

// Writes characters in the user's character set, one at a time, so that
// one it cannot write costs only itself.
class LocaleWriter {
 public:
  explicit LocaleWriter(const std::string& character_set)
      : utf8_(character_set == "UTF-8"),
        converter_(utf8_ ? reinterpret_cast<iconv_t>(-1) : iconv_open(character_set.c_str(), "UTF-8")) {}
  LocaleWriter(const LocaleWriter&) = delete;
  LocaleWriter& operator=(const LocaleWriter&) = delete;
  ~LocaleWriter() {
    if (converter_ != reinterpret_cast<iconv_t>(-1)) iconv_close(converter_);
  }

  // Writes the character its UTF-16 units hold; false when the character
  // set has no such character.
  bool write(const char16_t* units, int count, std::string* out) {
    if (count == 1 && units[0] >= 0xD800 && units[0] < 0xE000) return false;  // half of a pair, alone
    std::string utf8(4, '\0');
    utf8.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_UTF8, 0, units, count, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr)));
    if (utf8_ || units[0] < 0x80) {
      *out += utf8;
      return true;
    }
    if (converter_ == reinterpret_cast<iconv_t>(-1)) return false;
    char written[16];
    char* in = utf8.data();
    size_t in_left = utf8.size();
    char* at = written;
    size_t out_left = sizeof written;
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter_, &in, &in_left, &at, &out_left) == static_cast<size_t>(-1) ||
        iconv(converter_, nullptr, nullptr, &at, &out_left) == static_cast<size_t>(-1))
      return false;
    out->append(written, static_cast<size_t>(at - written));
    return true;
  }

 private:
  bool utf8_;
  iconv_t converter_;
};

// The length of the UTF-8 sequence that starts at `at`, or 0 where the
// bytes there are none: overlong forms, surrogates and what lies beyond
// U+10FFFF count as none, as a terminal decoding UTF-8 takes them.
size_t utf8_length(const std::string& bytes, size_t at) {
  const auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the bounds of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string shell_word(const std::string& text) {
  constexpr char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,=@%";
  if (!text.empty() && text.find_first_not_of(kPlain) == std::string::npos) return text;
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string one_line(const std::string& bytes) {
  std::string line;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = utf8_length(bytes, at);
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (length == 0) {
      // A byte that is no UTF-8 goes as it is, as names in other writings
      // do, but for 0x80 to 0x9F, which a terminal may read as C1 controls.
      line += lead <= 0x9F ? escaped_byte(lead) : std::string(1, bytes[at]);
      at += 1;
      continue;
    }
    // Controls are of one byte (C0, DEL) or two (C1); a longer sequence's
    // lead byte stands for no control.
    char32_t c = lead;
    if (length == 2) c = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[at + 1]) & 0x3Fu);
    line += is_control(c) ? escaped_control(c) : bytes.substr(at, length);
    at += length;
  }
  return line;
}

std::string in_users_writing(const std::string& text, UINT code_page) {
  std::u16string wide(text.size(), u'\0');
  const int units = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                        static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(units));
  LocaleWriter writer(users_character_set());
  std::string written;
  for (size_t i = 0; i < wide.size(); ++i) {
    const size_t first = i;
    char32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    if (is_control(c)) {
      written += escaped_control(c);
    } else if (!writer.write(wide.data() + first, static_cast<int>(i + 1 - first), &written)) {
      char escape[12];
      std::snprintf(escape, sizeof escape, c < 0x10000 ? "\\u%04X" : "\\U%08X", static_cast<unsigned>(c));
      written += escape;
    }
  }
  return written;
}

}  // namespace platform
