// XML's white space, which the GAML components skip where XML allows it:
// around a collectdate (dates.h), and in the reader's attributes, counts
// and base64 texts (gamlreader/).
#pragma once

namespace gamltext {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline const char* skip_blanks(const char* at, const char* end) {
  while (at < end && is_blank(*at)) ++at;
  return at;
}

}  // namespace gamltext
