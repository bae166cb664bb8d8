// A GAML document as other programs write it: with every element named
// after a prefix that the root declares, as Python's ElementTree saves again
// a document whose root has a default namespace (`<ns0:GAML
// xmlns:ns0="..." version="1.20">`). Shared by the tests of the reader, of
// the converter's file test and of the host.
#pragma once
#include <string>

namespace testsupport {

constexpr char kGamlNamespace[] = "urn:example:gaml";

// The document with every start and end tag named after `prefix` and a
// colon, and `declaration` written right after the root's name, where
// ElementTree writes its declarations. Comments, CDATA sections, processing
// instructions and a document type are copied as they are.
inline std::string with_prefix(const std::string& document, const std::string& prefix,
                               const std::string& declaration) {
  struct Kept {
    const char* open;
    const char* close;
  };
  constexpr Kept kKept[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
  std::string out;
  bool root_seen = false;
  size_t at = 0;
  for (size_t open = document.find('<'); open != std::string::npos; open = document.find('<', at)) {
    out += document.substr(at, open - at);
    at = open;
    const Kept* kept = nullptr;
    for (const Kept& each : kKept) {
      if (kept == nullptr && document.compare(open, std::char_traits<char>::length(each.open), each.open) == 0)
        kept = &each;
    }
    if (kept != nullptr) {
      at = document.find(kept->close, open) + std::char_traits<char>::length(kept->close);
      out += document.substr(open, at - open);
      continue;
    }
    const bool end_tag = document[open + 1] == '/';
    const size_t name = open + (end_tag ? 2 : 1);
    const size_t name_end = document.find_first_of(" \t\r\n/>", name);
    out += document.substr(open, name - open) + prefix + ":" + document.substr(name, name_end - name);
    if (!end_tag && !root_seen) out += declaration;
    root_seen = root_seen || !end_tag;
    at = name_end;
  }
  return out + document.substr(at);
}

// The same, with the prefix declared as GAML's namespace.
inline std::string with_prefix(const std::string& document, const std::string& prefix = "ns0") {
  return with_prefix(document, prefix, " xmlns:" + prefix + "=\"" + kGamlNamespace + "\"");
}

}  // namespace testsupport
