// The marks of tools/xy/marks.h matched against text: a whole cell, or a
// line's start.
#include "tools/xy/marks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tools/xy/pairs.h"
#include "tools/xy/text.h"

namespace xytext {

bool marked(std::string_view text, Tells tells) {
  return std::any_of(std::begin(kMarks), std::end(kMarks), [&](const Mark& mark) {
    return mark.tells == tells && mark.text != nullptr && (mark.any_case ? is_word(text, mark.text) : text == mark.text);
  });
}

const Mark* starting_mark(std::string_view text, Tells tells) {
  for (const Mark& mark : kMarks) {
    if (mark.tells != tells || mark.text == nullptr) continue;
    const std::string_view start = text.substr(0, std::strlen(mark.text));
    if (mark.any_case ? is_word(start, mark.text) : start == mark.text) return &mark;
  }
  return nullptr;
}

size_t comment_mark(std::string_view line) {
  const size_t start = line.find_first_not_of(kBlankChars);
  if (start == std::string_view::npos) return 0;
  const Mark* mark = starting_mark(line.substr(start), Tells::kCommentLine);
  return mark == nullptr ? 0 : start + std::strlen(mark->text);
}

int infinity_sign(std::string_view text) {
  const bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
  const std::string_view word = text.substr(signed_ ? 1 : 0);
  if (!marked(word, Tells::kInfinity)) return 0;
  return signed_ && text[0] == '-' ? -1 : 1;
}

bool counting_heading(const std::string& heading) { return marked(trimmed(heading), Tells::kRowCountHeading); }

bool heads_x(const std::string& heading) { return names_x_quantity(heading) || marked(heading, Tells::kXHeading); }

}  // namespace xytext
