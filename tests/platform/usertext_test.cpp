// Text shown to the user: the files' own code page written in the encoding
// of the user's locale, control characters escaped so that a line stays
// one line, and shell words quoted where the shell needs it.
#include "platform/usertext.h"

#include <locale.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/user_locale.h"

namespace {

// "Äthanol 96 % – ATR" as a native file holds it, in Windows-1252.
constexpr char kStoredTitle[] = "\xC4thanol 96 % \x96 ATR";

struct WritingCase {
  const char* lang;  // the user's locale
  std::string text;
  UINT code_page;
  std::string shown;
};

TEST(UserText, StoredTextIsShownInTheEncodingOfTheUsersLocale) {
  const std::vector<WritingCase> cases = {
      {"C.UTF-8", kStoredTitle, CP_ACP, "\xC3\x84thanol 96 % \xE2\x80\x93 ATR"},
      {"C", kStoredTitle, CP_ACP, "\\u00C4thanol 96 % \\u2013 ATR"},
      {nullptr, kStoredTitle, CP_ACP, "\\u00C4thanol 96 % \\u2013 ATR"},
      {"no_SUCH.locale", kStoredTitle, CP_ACP, "\\u00C4thanol 96 % \\u2013 ATR"},
      {"C.UTF-8", "line one\r\nline\ttwo\x01", CP_ACP, "line one\\r\\nline\\ttwo\\x01"},
      {"C.UTF-8", "\xF0\x9F\x98\x80 \xC2\x85", CP_UTF8, "\xF0\x9F\x98\x80 \\u0085"},
      {"C", "\xF0\x9F\x98\x80", CP_UTF8, "\\U0001F600"},
  };
  const char* process_locale = setlocale(LC_CTYPE, nullptr);
  const std::string before = process_locale != nullptr ? process_locale : "";
  for (const WritingCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang != nullptr ? c.lang : "no locale") + ": " + c.text);
    const testsupport::UserLocale locale(c.lang);
    EXPECT_EQ(platform::in_users_writing(c.text, c.code_page), c.shown);
  }
  EXPECT_EQ(setlocale(LC_CTYPE, nullptr), before);  // the process's own stays
}

// A C1 control is escaped in UTF-8 and as a byte that is no part of
// UTF-8, but a byte of that range inside a letter's UTF-8 is the letter's.
TEST(UserText, NoControlOfAnyEncodingReachesTheTerminalRaw) {
  const struct {
    const char* what;
    std::string name;
    std::string shown;
  } names[] = {
      {"C1 in UTF-8", "a\xC2\x9B" "2J\xC2\x80\xC2\x9F\xC2\xA0", "a\\u009B2J\\u0080\\u009F\xC2\xA0"},
      {"C1 as a lone byte", "a\x9B" "2J\x80\x9f", "a\\x9b2J\\x80\\x9f"},
      {"letters whose UTF-8 holds such bytes", "\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"a sequence cut short", "\xE2\x82.spa\xE2", "\xE2\\x82.spa\xE2"},
      {"an overlong ESC", "\xC0\x9B", "\xC0\\x9b"},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4\\x90\\x80\\x80"},
      {"Latin-1 letters", "J\xFCrgen \xE9t\xE9", "J\xFCrgen \xE9t\xE9"},
  };
  for (const auto& name : names) EXPECT_EQ(platform::one_line(name.name), name.shown) << name.what;
}

TEST(UserText, PathsStayOnOneLineAndShellWordsAreQuotedWhereNeeded) {
  EXPECT_EQ(platform::one_line("/tmp/new\nline\t\x7f.spa"), "/tmp/new\\nline\\t\\x7f.spa");
  EXPECT_EQ(platform::one_line("/tmp/J\xC3\xBCrgen\\x.spa"), "/tmp/J\xC3\xBCrgen\\x.spa");
  EXPECT_EQ(platform::shell_word("/build/converter/libgaml2kov.so"), "/build/converter/libgaml2kov.so");
  EXPECT_EQ(platform::shell_word("/my build/it's.so"), "'/my build/it'\\''s.so'");
  EXPECT_EQ(platform::shell_word(""), "''");
}

}  // namespace
