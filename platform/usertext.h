// Text the programs show the user: a path as one word of a shell command,
// a path kept on one line, and text the files hold in their own code page
// written as the user's locale writes it. The host programs and the
// store's checks call these for every line they print.
#pragma once
#include <string>

#include "platform/wintypes.h"

namespace platform {

// The text as one word of a shell command, quoted where it needs it.
std::string shell_word(const std::string& text);

// The bytes as they are, but for control characters, which are written as
// escapes ("\n", "\t", "\x1b"), so that a name holding one is shown on one
// line and says what it holds, and no terminal takes it as the start of a
// control sequence: a C1 control in UTF-8 as its code point ("\u009B"), a
// byte of 0x80 to 0x9F that is no part of UTF-8 as that byte ("\x9b").
std::string one_line(const std::string& bytes);

// Text held in `code_page` (CP_ACP, the files' Windows-1252, or CP_UTF8)
// in the encoding of the user's locale (LC_ALL, LC_CTYPE, LANG), which the
// process's own locale does not change. A character the locale cannot
// write is shown as "\u" and its four hexadecimal digits (eight after
// "\U" beyond them), a control character as one_line shows it.
std::string in_users_writing(const std::string& text, UINT code_page);

}  // namespace platform
