// AP23 JCAMP_FILE: the format object of JCAMP-DX 5.01 text files.
//
// Owns the class's instance heap; an object holds only its owner, the
// spectrum-file object (ap21.cpp) that opened the file, and answers the
// frame of ap63.cpp. The format test looks for "##TITLE" and "##JCAMP-DX"
// on the first lines; the title is the first record's value. This file
// also reads the labels and unit names that the reader (ap23_read.cpp and
// the files beside it, ap23_reading.h) and the writer (ap23_write.cpp) share;
// the class registration (apcom.cpp) calls its initialisation and
// dispatcher, and the spectrum-file object sends it the format messages.
// Numbers are read and written with '.' as their decimal point, whatever
// the process locale.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "exchange/ap23_reading.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "util/util.h"

namespace {

// The first line of a file the format test accepts lies in this many bytes.
constexpr size_t kTestLine = 256;

}  // namespace

// ---------------------------------------------------------------------------
// Labels

std::string ap23_normal(const std::string& text) {
  std::string normal;
  for (char c : text) {
    if (std::strchr(" \t\\_/-$", c) == nullptr) normal += c;
    if (normal.size() == kMostText) break;
  }
  return normal;
}

bool ap23_matches(const std::string& text, const char* keyword) {
  const size_t length = std::min(text.size(), std::strlen(keyword));
  if (length == 0 || (length <= 2 && text[0] == '#')) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(keyword[i])))
      return false;
  }
  return true;
}

bool ap23_holds_label(const std::string& line) { return line.find("##") != std::string::npos; }

std::string ap23_cut(const std::string& text) {
  constexpr size_t kQuoted = 40;
  if (text.size() <= kQuoted) return text;
  // A letter of several bytes in UTF-8 is cut before it, never within it.
  size_t cut = kQuoted;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

std::string ap23_quoted(const std::string& text) { return "\"" + ap23_cut(text) + "\""; }

std::string ap23_label_as_written(const std::string& line) {
  const size_t start = line.find("##");
  return line.substr(start, std::min<size_t>(line.find('=', start) - start, 40));
}

std::string ap23_label(const std::string& line) { return ap23_normal(line.substr(0, line.find('='))); }

bool ap23_private_label(const ap23_Rules& rules, const std::string& line) {
  const size_t marks = line.find("##");
  if (!rules.private_labels_apart || marks == std::string::npos) return false;
  const size_t name = line.find_first_not_of(" \t", marks + 2);
  return name != std::string::npos && name < line.find('=') && line[name] == '$';
}

std::string ap23_label_read(const ap23_Rules& rules, const std::string& line) {
  return ap23_private_label(rules, line) ? std::string() : ap23_label(line);
}

void ap23_cut_comment(std::string* line) {
  const size_t comment = line->find("$$");
  if (comment == std::string::npos) return;
  line->erase(comment);
  // npos + 1 is 0: a line of blanks before its comment is left empty.
  line->erase(line->find_last_not_of(" \t") + 1);
}

std::string ap23_value(const std::string& record) {
  const size_t equals = record.find('=');
  if (equals == std::string::npos) return std::string();
  const size_t start = record.find_first_not_of(" \t", equals + 1);
  return start == std::string::npos ? std::string() : record.substr(start);
}

bool ap23_number(const char* text, double* value) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+') ++text;
  const auto [stop, error] = std::from_chars(text, text + std::strlen(text), *value);
  return error == std::errc() && stop != text;
}

bool ap23_float(const std::string& text, float* value) {
  double number = 0;
  if (!ap23_number(text.c_str(), &number)) return false;
  *value = static_cast<float>(number);
  return true;
}

int16_t ap23_last_digit(const std::string& number) {
  const size_t exponent = number.find_first_of("eE");
  const size_t point = number.find('.');
  const long fraction =
      point == std::string::npos ? 0 : static_cast<long>(std::min(exponent, number.size()) - point - 1);
  // An exponent strtol saturates would overflow once the fraction's digits
  // are taken from it; past a double's range, one step is as good as any.
  const long power = exponent == std::string::npos
                         ? 0
                         : std::clamp(std::strtol(number.c_str() + exponent + 1, nullptr, 10), -1000L, 1000L);
  return static_cast<int16_t>(std::clamp(power - fraction, -400L, 400L));
}

std::string ap23_x_text(double x, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

std::pair<std::string, std::string> ap23_told_apart(double a, double b) {
  // Past 17 digits a double has none left to show.
  for (int digits = 6;; ++digits) {
    std::pair<std::string, std::string> texts{ap23_x_text(a, digits), ap23_x_text(b, digits)};
    if (texts.first != texts.second || digits == 17) return texts;
  }
}

const ap23_UnitName* ap23_unit_of(const std::string& value, const ap23_UnitName* units, size_t count, bool whole) {
  const std::string normal = ap23_normal(whole ? ap23_without_comment(value) : value);
  if (normal.empty()) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    const bool named = whole ? _stricmp(normal.c_str(), units[i].name) == 0 : ap23_matches(normal, units[i].name);
    if (named) return &units[i];
  }
  return nullptr;
}

bool ap23_IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// ---------------------------------------------------------------------------
// Format test and title

uint16_t ap23_FormatTest(AP_OBJECT* format) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || !ap20_Seek(file, 0, FILE_BEGIN)) return 0;
  ap25_LineReader lines(file);
  std::string line;
  // A line is read as far as shows it too long (its CR aside).
  constexpr size_t kRead = kTestLine + 1;
  if (!lines.next(&line, kRead) || line.size() >= kTestLine || _stricmp(ap23_label(line).c_str(), "##TITLE") != 0)
    return 0;
  if (!lines.next(&line, kRead)) return 0;
  if (!ap23_holds_label(line) && !lines.next(&line, kRead)) return 0;
  if (line.size() >= kTestLine || !ap23_holds_label(line)) return 0;
  return _stricmp(ap23_label(line).c_str(), "##JCAMPDX") == 0 ? 1 : 0;
}

// The text after the first line's "=", and the second line when it goes on
// with the title.
uint16_t ap23_GetTitle(AP_OBJECT* format, char* buffer) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || IsBadWritePtr(buffer, kMostText + 1) || !ap20_Seek(file, 0, FILE_BEGIN)) return 0;
  ap25_LineReader lines(file);
  std::string first;
  std::string second;
  if (!lines.next(&first) || !lines.next(&second)) return 0;
  const size_t equals = first.find('=');
  std::string title = equals == std::string::npos ? std::string() : first.substr(equals + 1);
  if (!ap23_holds_label(second)) title += second;
  capobj_StrCopyN(title.substr(0, kMostText).c_str(), buffer, kMostText + 1);
  return 1;
}

// ---------------------------------------------------------------------------
// Class initialisation, termination and dispatcher

uint16_t ap23_InitClass(uint16_t class_id) {
  if (class_id != AP23_CLASS_ID) return 0;
  return apx_InitInstanceHeap(class_id, AP21_FORMAT_CELLS_PER_BLOCK, AP21_FORMAT_CELL_BYTES, "AP23");
}

uint16_t ap23_TermClass(uint16_t class_id) {
  if (class_id != AP23_CLASS_ID) return 0;
  return apx_FreeInstanceHeap(class_id);
}

APEXPORT uint32_t AP23_Dispatcher_JCAMP(void* object, uint16_t message, void* parameter) {
  const bool to_class = ap_IsMakingMessage(message);
  AP_OBJECT* format = to_class ? nullptr : ap63_FormatObject(object, AP23_CLASS_ID);
  const auto* header = static_cast<const AP21_HEADERPARM*>(parameter);
  switch (message) {
    case AP21_FORMAT_TEST:       return ap23_FormatTest(format);
    case AP21_FORMAT_READ:       return ap_object_result(ap23_Read(format, ap23_Reading::library));
    case AP21_FORMAT_WRITE:      return ap23_Write(format, static_cast<AP_OBJECT*>(parameter));
    case AP23_MSG_TITLE:         return ap23_GetTitle(format, static_cast<char*>(parameter));
    case AP23_MSG_WRITE_HEADER:  return IsBadReadPtr(header, sizeof *header) ? 0 : ap23_WriteHeader(format, header->spectrum, header->value);
    case AP23_MSG_WRITE_DATA:    return ap23_WriteData(format, static_cast<AP_OBJECT*>(parameter));
    default:                     return ap63_FrameMessage(format, AP23_CLASS_ID, AP23_CLASS_NAME, message, parameter);
  }
}
