// A spectrum's history as the GAML import joins it (converter/dataimport.cpp):
// the values of the "History" parameters, in Windows-1252, joined with
// "\r\n", and "\t " put in front of every value that is not empty, does not
// start with two blanks and follows a value that is not empty. The writer
// turns it back into the values (gamlwriter/document.cpp) and kovinfo lists
// them as they were written (tools/kovinfo_text.cpp).
#pragma once
#include <cstring>
#include <string>
#include <vector>

namespace gamlhistory {

// The blanks and the tab the import puts in front of a history line.
constexpr char kLinePrefix[] = "\t ";
constexpr char kLineEnd[] = "\r\n";

// The values that the import joined into `text`, none for an empty text: a
// line that carries the import's prefix goes without it; any other line
// goes as it is.
inline std::vector<std::string> values(const std::string& text) {
  std::vector<std::string> values;
  if (text.empty()) return values;
  const size_t prefix = std::strlen(kLinePrefix);
  size_t start = 0;
  while (true) {
    const size_t end = text.find(kLineEnd, start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const bool gets_prefix_back = !values.empty() && !values.back().empty() && line.size() > prefix &&
                                  line.compare(0, prefix, kLinePrefix) == 0 && line.compare(prefix, 2, "  ") != 0;
    values.push_back(gets_prefix_back ? line.substr(prefix) : std::move(line));
    if (end == std::string::npos) break;
    start = end + std::strlen(kLineEnd);
  }
  return values;
}

}  // namespace gamlhistory
