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

std::string escaped_control(char32_t c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  char escape[12];
  std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02x" : "\\u%04X", static_cast<unsigned>(c));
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
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    line += c < 0x20 || c == 0x7F ? escaped_control(c) : std::string(1, byte);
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
