// Code pages. The ANSI code page is Windows-1252: one byte is one character,
// there are no lead bytes, and conversions to and from UTF-16 use the 1252
// table. UTF-8 is the other code page the system converts with (GAML text).
#pragma once
#include <string>
#include <string_view>

#include "platform/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_WINDOWS_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;

// Lengths are in characters of the source; -1 means NUL-terminated, and the
// NUL is then converted and counted too. A destination size of 0 asks for the
// size needed. The result is the number of units written (or needed), 0 when
// the destination is too small or the code page is not known.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR destination,
                        int destination_size);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR destination,
                        int destination_size, LPCSTR default_char, BOOL* used_default);

// Comparison of two ANSI texts without regard to case, as the C run-time's
// _stricmp: below 0, 0 or above 0. Letters compare by their lower-case form.
int _stricmp(const char* a, const char* b);

LPSTR CharNextA(LPCSTR text);
LPSTR CharPrevA(LPCSTR start, LPCSTR current);
BOOL IsDBCSLeadByte(BYTE byte);

// The NUL-terminated text upper-cased in place (the letters a to z); the
// text itself is answered.
LPSTR CharUpperA(LPSTR text);

namespace platform {

// The ANSI text in UTF-16, one unit per byte, so that narrowing it through
// the ANSI code page gives back every byte: how a path travels as a BSTR.
std::u16string ansi_widened(const std::string& text);

// The ANSI text (a native file's title, a line of a file read as
// Windows-1252) in UTF-8, as a note or a heading quotes it.
std::string utf8_from_ansi(std::string_view text);

// Text in an encoding the system's converter (iconv) names, as UTF-8: how a
// document declared in another encoding is read. kUnknown where the
// converter knows no such encoding; kBadByte, with the offset of the first
// byte it cannot read, where the text is not in it.
enum class Recoding { kDone, kUnknown, kBadByte };
Recoding utf8_from(const std::string& encoding, const char* bytes, size_t size, std::string* utf8, size_t* bad_at);

// How many bytes the UTF-8 text takes in the encoding, up to the first
// character it cannot be written in. Offsets into a document read through
// utf8_from are told in the document's own bytes with it.
size_t length_in(const std::string& encoding, const char* utf8, size_t size);

}  // namespace platform
