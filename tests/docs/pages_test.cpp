// The user's pages keep the form a newcomer reads them in: the README a
// guide of at most 400 lines that links every page of docs/, no paragraph
// or list item anywhere past 150 words, every link leading to a page and a
// heading that are there (pages move and headings change as the reference
// grows), and each line the README lists of what can fail a row of the
// page of messages, whose tests make the programs print it.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/markdown.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = GAML2KOV_SOURCE;
const std::string kReadme = kSource + "/README.md";

// The README and every page of docs/.
std::vector<std::string> pages() {
  std::vector<std::string> found = {kReadme};
  for (const auto& entry : fs::directory_iterator(kSource + "/docs"))
    if (entry.path().extension() == ".md") found.push_back(entry.path().string());
  std::sort(found.begin() + 1, found.end());
  return found;
}

size_t words_in(const std::string& text) {
  std::istringstream words(text);
  size_t count = 0;
  for (std::string word; words >> word;) ++count;
  return count;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(Pages, TheReadmeIsAGuideOfAtMost400LinesThatLinksEveryPage) {
  const std::string readme = testsupport::read_file(kReadme);
  EXPECT_LE(std::count(readme.begin(), readme.end(), '\n'), 400);
  const std::vector<std::string> links = testsupport::link_targets(kReadme);
  for (const std::string& page : pages()) {
    if (page == kReadme) continue;
    const std::string linked = "docs/" + fs::path(page).filename().string();
    EXPECT_TRUE(std::any_of(links.begin(), links.end(),
                            [&](const std::string& link) { return link.rfind(linked, 0) == 0; }))
        << "the README does not link " << linked;
  }
}

TEST(Pages, NoParagraphOrListItemRunsPast150Words) {
  for (const std::string& page : pages()) {
    for (const std::string& paragraph : testsupport::paragraphs(page))
      EXPECT_LE(words_in(paragraph), 150u) << page << ": " << paragraph.substr(0, 80);
  }
}

TEST(Pages, EveryLinkLeadsToAPageAndAHeadingThere) {
  for (const std::string& page : pages()) {
    for (const std::string& link : testsupport::link_targets(page)) {
      if (link.rfind("http", 0) == 0) continue;
      const size_t hash = link.find('#');
      const std::string file = link.substr(0, hash);
      const fs::path target = file.empty() ? fs::path(page) : fs::path(page).parent_path() / file;
      ASSERT_TRUE(fs::exists(target)) << page << " links " << link;
      if (hash == std::string::npos) continue;
      EXPECT_TRUE(contains(testsupport::heading_anchors(target.string()), link.substr(hash + 1)))
          << page << " links " << link << ", a heading that is not there";
    }
  }
}

TEST(Pages, EachLineTheReadmeSaysCanFailIsARowOfTheMessages) {
  const std::vector<std::string> listed = testsupport::first_cell_code_spans(kReadme, "## When something fails");
  const std::vector<std::string> rows = testsupport::first_cell_code_spans(kSource + "/docs/messages.md");
  ASSERT_FALSE(listed.empty());
  for (const std::string& line : listed) EXPECT_TRUE(contains(rows, line)) << line;
}

// The reader of the pages finds what a small page holds, and passes over
// what is no paragraph.
TEST(Pages, TheReaderTellsParagraphsLinksAndHeadings) {
  const std::string page = testsupport::write_file(
      "page.md",
      "# A page: `one` (1)\n\nFirst line,\nsecond [link](other.md#x).\n\n- an item\n  and its rest\n"
      "  - a nested item\n\n    code, not a paragraph\n\n| table | row |\n|---|---|\n| `a` `b` | `c` |\n"
      "\n## Failures\n\n| message | what |\n|---|---|\n| `d` | e |\n");
  EXPECT_EQ(testsupport::paragraphs(page),
            (std::vector<std::string>{"First line, second [link](other.md#x).", "- an item and its rest",
                                      "- a nested item"}));
  EXPECT_EQ(testsupport::link_targets(page), std::vector<std::string>{"other.md#x"});
  EXPECT_EQ(testsupport::heading_anchors(page), (std::vector<std::string>{"a-page-one-1", "failures"}));
  EXPECT_EQ(testsupport::first_cell_code_spans(page), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(testsupport::first_cell_code_spans(page, "## Failures"), std::vector<std::string>{"d"});
}

}  // namespace
