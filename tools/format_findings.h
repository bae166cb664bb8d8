// What an input is taken for by its name's ending or its first bytes, and
// what that format's own layout shows wrong with one the library could not
// read: `convert` refuses such a file in its format's words, and names XML
// only for a file that looks like XML.
#pragma once
#include <string>

namespace format_findings {

enum class Looks {
  jcamp,     // its ending says JCAMP-DX, or it opens with labelled records naming ##JCAMP-DX
  native,    // starts with the native file's mark
  velmaran,  // its ending says VELMARAN
  xml,       // its first character, past a byte order mark and blanks, is '<'
  empty,
  other,
};

// `named` is the input as the user named it (its ending counts), `path` the
// one the library opens (its bytes count).
Looks looks_like(const std::string& named, const std::string& path);

// What the layout of a native or VELMARAN file shows wrong with it, in a
// clause ("it is cut short: it holds N bytes, and ..."); empty where the
// layout shows nothing wrong.
std::string layout_findings(const std::string& path, Looks looks);

}  // namespace format_findings
