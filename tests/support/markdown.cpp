// A reader of the little Markdown the user's pages are written in, enough
// to hold them to their form: it knows headings, tables, code blocks
// (indented or fenced), list items and links.
#include "support/markdown.h"

#include <cctype>
#include <fstream>

namespace testsupport {
namespace {

// Reads the page as text lines with their newlines dropped; a page that cannot be opened gives no
// lines, so every reader below then answers an empty list.
std::vector<std::string> lines_of(const std::string& page) {
  std::ifstream in(page);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Counts the leading '#' only when a space follows them, so "## Usage" is 2 while "#tag", "###"
// and a line not starting with '#' are 0; the count is also where the heading's text starts, less
// one.
size_t heading_level(const std::string& line) {
  const size_t hashes = line.find_first_not_of('#');
  return hashes != std::string::npos && hashes > 0 && line[hashes] == ' ' ? hashes : 0;
}

// Counts spaces only, not tabs; a blank or all-space line gets its whole length, which is how
// callers tell a blank line (indent equal to size).
size_t indent_of(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? line.size() : first;
}

// Whether the line starts a list item: "- ", "* " or "1. " after its indent.
bool starts_item(const std::string& line) {
  const size_t at = indent_of(line);
  if (line.compare(at, 2, "- ") == 0 || line.compare(at, 2, "* ") == 0) return true;
  size_t digits = at;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  return digits > at && line.compare(digits, 2, ". ") == 0;
}

}  // namespace

// Starts inside when no section is named. A heading equal to `section` opens it; any other heading
// of its level or above closes it, while deeper ones leave it open: for "## Errors", "### Codes"
// keeps rows, "## Other" or "# Top" ends them. A `section` that is no heading (level 0) is opened
// and closed only by an exact match.
std::vector<std::string> first_cell_code_spans(const std::string& page, const std::string& section) {
  std::vector<std::string> spans;
  bool within = section.empty();
  const size_t level = heading_level(section);
  for (const std::string& line : lines_of(page)) {
    if (const size_t at = heading_level(line); at > 0 && !section.empty() && (line == section || at <= level))
      within = line == section;
    if (!within || !starts_with(line, "| ")) continue;
    // The first cell runs from the row's start to the second '|', leading "| " included; a row
    // with no second '|' is taken whole.
    const std::string cell = line.substr(0, line.find('|', 1));
    // Backticks pair in order, so "| `a` or `b` |" gives "a" and "b"; a last backtick without a
    // partner is dropped.
    for (size_t open = cell.find('`'), close; open != std::string::npos; open = cell.find('`', close + 1)) {
      close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      spans.push_back(cell.substr(open + 1, close - open - 1));
    }
  }
  return spans;
}

std::vector<std::string> paragraphs(const std::string& page) {
  std::vector<std::string> found;
  std::string current;
  bool fenced = false;
  const auto end_current = [&] {
    if (!current.empty()) found.push_back(current);
    current.clear();
  };
  for (const std::string& line : lines_of(page)) {
    const size_t indent = indent_of(line);
    // A fence line at any indent flips the state, so the opening fence line is skipped as fenced
    // and the closing one by the "```" test below.
    if (line.compare(indent, 3, "```") == 0) fenced = !fenced;
    const bool blank = indent == line.size();
    // An indented line after a blank one is code, unless a list item starts there.
    const bool code = current.empty() && indent >= 4 && !starts_item(line);
    if (fenced || blank || code || line.compare(indent, 3, "```") == 0 || line[indent] == '|' ||
        heading_level(line) > 0) {
      end_current();
      continue;
    }
    // A list item ends what came before even without a blank line between them, so each item is an
    // entry of its own.
    if (starts_item(line)) end_current();
    current += (current.empty() ? "" : " ") + line.substr(indent);
  }
  end_current();
  return found;
}

std::vector<std::string> link_targets(const std::string& page) {
  std::vector<std::string> targets;
  for (const std::string& line : lines_of(page)) {
    // Each "](" takes the text up to the first ')' after it, so "[a](x.md#y)" gives "x.md#y"; one
    // without a closing ')' is passed over.
    for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      const size_t end = line.find(')', at + 2);
      if (end != std::string::npos) targets.push_back(line.substr(at + 2, end - at - 2));
    }
  }
  return targets;
}

std::vector<std::string> heading_anchors(const std::string& page) {
  std::vector<std::string> anchors;
  bool fenced = false;
  for (const std::string& line : lines_of(page)) {
    // Unlike `paragraphs`, a fence counts here only at the line's start.
    if (starts_with(line, "```")) fenced = !fenced;
    const size_t level = heading_level(line);
    if (fenced || level == 0) continue;
    std::string anchor;
    // Starts after the hashes and the space: "## Exit codes & more" gives "exit-codes--more", the
    // '&' dropped and both spaces kept as hyphens; bytes of 0x80 and above pass through. Two
    // headings of one text give the same anchor twice.
    for (size_t at = level + 1; at < line.size(); ++at) {
      const unsigned char c = static_cast<unsigned char>(line[at]);
      if (c == ' ') {
        anchor += '-';
      } else if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
        anchor += static_cast<char>(std::tolower(c));
      }
    }
    anchors.push_back(anchor);
  }
  return anchors;
}

}  // namespace testsupport
