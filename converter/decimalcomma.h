// What a comma in a header number's text means. GAML writes numbers with
// "." and no grouping, but a number typed where commas mark decimals
// ("0,6329") reaches it too; the invariant locale reads "," as a thousands
// separator anywhere between digits, which made it 6329. The import reads
// a comma as a decimal point where the text can mean nothing else, as
// grouping where it can mean nothing else, and says what it stored where
// it can mean either ("1,234").
#pragma once
#include <algorithm>
#include <string_view>

namespace converter {

enum class CommaMeaning {
  kNone,       // no comma
  kThousands,  // commas that only group thousands: "12,345,678", "1,234.5"
  kDecimal,    // one comma that only marks decimals: "0,6329", "12,5", "1,2345"
  kEither,     // one comma that may do either: "1,234"
  kNeither,    // commas that do neither: "1,2,3", "12,34.5"
};

// The number's mantissa, blanks, sign and exponent aside.
inline CommaMeaning comma_meaning(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) text.remove_prefix(1);
  text = text.substr(0, std::min(text.find(u'e'), text.find(u'E')));
  const size_t comma = text.find(u',');
  if (comma == std::u16string_view::npos) return CommaMeaning::kNone;
  const std::u16string_view whole = text.substr(0, text.find(u'.'));
  // Groups of three after a first of one to three digits that is not a bare zero's start.
  bool groups = comma < whole.size() && whole.front() != u'0' && comma >= 1 && comma <= 3;
  for (size_t at = 0; groups && at < whole.size(); ++at) {
    const bool separator = at >= comma && (at - comma) % 4 == 0;
    groups = separator ? whole[at] == u',' : digit(whole[at]);
  }
  groups = groups && (whole.size() - comma) % 4 == 0 &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(whole.size() + (whole.size() < text.size())),
                       text.end(), digit);
  const bool decimal = whole.size() == text.size() && text.find(u',', comma + 1) == std::u16string_view::npos &&
                       comma > 0 && comma + 1 < text.size() &&
                       std::all_of(text.begin(), text.end(), [&](char16_t c) { return digit(c) || c == u','; });
  if (groups && decimal) return CommaMeaning::kEither;
  if (groups) return CommaMeaning::kThousands;
  if (decimal) return CommaMeaning::kDecimal;
  return CommaMeaning::kNeither;
}

}  // namespace converter
