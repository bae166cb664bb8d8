// What the tests read of the user's pages (README.md, docs/*.md): the
// messages their tables list, their paragraphs and list items, their links
// and headings.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

// The code spans of the first cell of each table row of the page, in
// order; of the rows under the heading `section` alone where one is given
// (up to the next heading of its level or above).
std::vector<std::string> first_cell_code_spans(const std::string& page, const std::string& section = "");

// The page's paragraphs and list items, each joined into one line; code
// blocks, tables and headings are none.
std::vector<std::string> paragraphs(const std::string& page);

// The targets of the page's links and pictures, as written (`x.md#y`).
std::vector<std::string> link_targets(const std::string& page);

// The anchors of the page's headings, as GitHub makes them: lower case,
// blanks as hyphens, punctuation left out.
std::vector<std::string> heading_anchors(const std::string& page);

}  // namespace testsupport
