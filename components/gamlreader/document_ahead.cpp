// The pass over a document's bytes that decodes its `values` texts before
// expat parses it, in place of the texts, and copies the markup around them
// without those texts, so that the parser only goes over the markup and the
// other texts. Called by the document model (document.cpp).
//
// The pass follows the document's markup as the parser does: texts run to the
// next '<'; comments, CDATA sections and processing instructions to their
// first closing sequence; tags to their first '>' outside quotes. It takes
// a text only where it is sure of that reading, and leaves everything else
// to the parser: a document that is not read as UTF-8 as it stands,
// a document type declaration (and all that follows it), a `values` start
// tag whose attributes it does not read exactly as the parser would, a text
// with markup, a reference or a zero byte in it, and a text that does not
// decode. Leaving out a text it takes cannot change what the parser makes
// of the document: the text is base64 digits, padding and white space, all
// of them character data that is well-formed anywhere, and the tags around
// it are copied as they stand.
//
// A text is decoded over its own bytes once the markup before it has been
// copied. Most texts are nothing but their digits up to the end tag; those
// are decoded without being looked over first, group by group, and one
// that proves otherwise is written back as it was and read as any other.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "components/gamlreader/document.h"
#include "platform/codepage.h"

namespace gamlreader {

namespace {

bool starts_with(const char* at, const char* end, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return static_cast<size_t>(end - at) >= length && std::memcmp(at, prefix, length) == 0;
}

// Just past the first `closing` at or after `at`, or null.
const char* past(const char* at, const char* end, const char* closing) {
  const size_t length = std::strlen(closing);
  for (const char* found = at; end - found >= static_cast<ptrdiff_t>(length); ++found) {
    found = static_cast<const char*>(std::memchr(found, closing[0], static_cast<size_t>(end - found)));
    if (found == nullptr) return nullptr;
    if (starts_with(found, end, closing)) return found + length;
  }
  return nullptr;
}

// The parser reads a buffer as UTF-8 as it stands when it starts with '<'
// (after a UTF-8 byte order mark, if any) and any XML declaration names
// UTF-8 or no encoding; whatever else it might read some other way is not
// for this pass.
bool read_in_place_as_utf8(const char* at, const char* end) {
  const DocumentStart start = document_start(at, static_cast<size_t>(end - at));
  at += start.byte_order_mark;
  if (end - at < 2 || at[0] != '<' || at[1] == '\0') return false;
  return start.encoding.empty() || _stricmp(start.encoding.c_str(), "utf-8") == 0 ||
         _stricmp(start.encoding.c_str(), "utf8") == 0;
}

// Just past the '>' that ends the tag opened at `open`, or null.
const char* past_tag(const char* open, const char* end) {
  for (const char* at = open + 1; at < end; ++at) {
    if (*at == '>') return at + 1;
    if (*at == '"' || *at == '\'') {
      at = static_cast<const char*>(std::memchr(at + 1, *at, static_cast<size_t>(end - at - 1)));
      if (at == nullptr) return nullptr;
    }
  }
  return nullptr;
}

// The name of a `values` start tag, which its end tag repeats, and the
// three attributes it is decoded by, when each is written once at most as a
// plain word (letters and digits): that is the value the parser gives, with
// no reference, white space or end of line in it to be converted.
struct ValuesAttributes {
  static constexpr size_t kLongest = 24;
  std::string_view name;
  char format[kLongest + 1] = "";
  char byte_order[kLongest + 1] = "";
  char count[kLongest + 1] = "";
};

bool is_plain_word(std::string_view word) {
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Whether the name is `values`, alone or after a prefix and a colon
// (`ns0:values`, as a program writes it that names GAML's namespace by a
// prefix), a prefix of letters, digits, '_', '-' and '.'. Elements of any
// prefix are taken: the model only reads those of its root's prefix, and
// another element's text means nothing to it.
bool is_values(std::string_view name) {
  constexpr std::string_view kLocal = "values";
  if (name.size() < kLocal.size() || name.substr(name.size() - kLocal.size()) != kLocal) return false;
  const std::string_view prefix = name.substr(0, name.size() - kLocal.size());
  if (prefix.empty()) return true;
  return prefix.size() >= 2 && prefix.back() == ':' &&
         std::all_of(prefix.begin(), prefix.end() - 1, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
         });
}

// Reads the start tag between `open` and `close` (just past its '>'): true
// when it is a `values` tag with a text to follow, every attribute written
// name="value" or name='value', and the three that matter plain words
// written once at most.
bool read_values_tag(const char* open, const char* close, ValuesAttributes* attributes) {
  const char* const last = close - 1;  // the '>'
  const char* at = std::find_if(open + 1, last, [](char c) { return is_blank(c); });
  attributes->name = std::string_view(open + 1, static_cast<size_t>(at - open - 1));
  if (attributes->name.size() > ValuesAttributes::kLongest || !is_values(attributes->name)) return false;
  bool format_seen = false, byte_order_seen = false, count_seen = false;
  while ((at = skip_blanks(at, last)) < last) {
    const char* name = at;
    while (at < last && !is_blank(*at) && *at != '=' && *at != '/' && *at != '"' && *at != '\'') ++at;
    const std::string_view attribute(name, static_cast<size_t>(at - name));
    at = skip_blanks(at, last);
    if (attribute.empty() || at == last || *at != '=') return false;
    at = skip_blanks(at + 1, last);
    if (at == last || (*at != '"' && *at != '\'')) return false;
    const char* value = at + 1;
    at = static_cast<const char*>(std::memchr(value, *at, static_cast<size_t>(last - value)));
    if (at == nullptr) return false;
    const std::string_view text(value, static_cast<size_t>(at - value));
    ++at;
    if (at < last && !is_blank(*at)) return false;
    char* kept = nullptr;
    bool* seen = nullptr;
    if (attribute == "format") kept = attributes->format, seen = &format_seen;
    if (attribute == "byteorder") kept = attributes->byte_order, seen = &byte_order_seen;
    if (attribute == "numvalues") kept = attributes->count, seen = &count_seen;
    if (kept == nullptr) continue;
    if (*seen || text.size() > ValuesAttributes::kLongest || !is_plain_word(text)) return false;
    *seen = true;
    std::memcpy(kept, text.data(), text.size());
    kept[text.size()] = '\0';
  }
  return true;
}

// Just past the end tag of the element `name` ("</values>") that starts at
// `at`, white space allowed before its '>'; null when none starts there.
const char* past_end_tag(const char* at, const char* end, std::string_view name) {
  if (!starts_with(at, end, "</") || static_cast<size_t>(end - at - 2) < name.size() ||
      std::memcmp(at + 2, name.data(), name.size()) != 0) {
    return nullptr;
  }
  at = skip_blanks(at + 2 + name.size(), end);
  return at < end && *at == '>' ? at + 1 : nullptr;
}

}  // namespace

void TextsAhead::copy_markup(const char* from, const char* to) { markup_.insert(markup_.end(), from, to); }

std::pair<char*, size_t> TextsAhead::decode(char* bytes, size_t size, ValueBlocks* blocks) {
  const char* const end = bytes + size;
  if (!read_in_place_as_utf8(bytes, end)) return {bytes, size};
  // Bytes before `kept` have been copied to the markup.
  const char* kept = bytes;
  const char* at = bytes;
  std::vector<unsigned char> scratch;
  while (at != nullptr) {
    const char* open = static_cast<const char*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
    if (open == nullptr) break;
    if (starts_with(open, end, "<!--")) {
      at = past(open + 4, end, "-->");
    } else if (starts_with(open, end, "<![CDATA[")) {
      at = past(open + 9, end, "]]>");
    } else if (starts_with(open, end, "<?")) {
      at = past(open + 2, end, "?>");
    } else if (starts_with(open, end, "<!")) {
      break;  // a document type declaration, whose markup is its own
    } else {
      at = past_tag(open, end);
      if (at == nullptr) break;
      ValuesAttributes attributes;
      if (open[1] == '/' || at[-2] == '/' || !read_values_tag(open, at, &attributes)) continue;
      char* text = bytes + (at - bytes);
      Decoded decoded{0, {}};
      // The markup up to the text is copied before the text is decoded over,
      // which may start a few bytes before it.
      const auto keep_markup = [&] {
        copy_markup(kept, text);
        kept = text;
      };
      // Leaves the text out of the markup, once it is decoded.
      const auto take = [&](const char* end_tag) {
        decoded.at = markup_.size() - static_cast<size_t>(text - open);
        decoded_.push_back(decoded);
        kept = end_tag;
        at = past_end_tag(end_tag, end, attributes.name);
      };
      // Most texts are nothing but their digits, up to the end tag: they
      // are decoded without first being looked over for their end.
      const size_t digits = digits_only_length(
          {attributes.format, attributes.byte_order, attributes.count, text, static_cast<size_t>(end - text)});
      if (digits > 0 && digits < static_cast<size_t>(end - text) &&
          past_end_tag(text + digits, end, attributes.name) != nullptr) {
        keep_markup();
        if (decode_digits_in_place({attributes.format, attributes.byte_order, attributes.count, text, digits},
                                   &decoded.values)) {
          take(text + digits);
          continue;
        }
        // More than digits: the text, as it was, is read as any other.
      }
      const char* text_end = static_cast<const char*>(std::memchr(text, '<', static_cast<size_t>(end - text)));
      if (text_end == nullptr) break;
      at = text_end;
      const size_t length = static_cast<size_t>(text_end - text);
      // A text with a reference, which the parser would expand, or a zero
      // byte, where the parser stops, is the parser's to read.
      if (past_end_tag(text_end, end, attributes.name) == nullptr || std::memchr(text, '&', length) != nullptr ||
          std::memchr(text, '\0', length) != nullptr) {
        continue;
      }
      keep_markup();
      if (decode_values_ahead({attributes.format, attributes.byte_order, attributes.count, text, length}, &scratch,
                              blocks, &decoded.values)) {
        take(text_end);
      }
    }
  }
  // Once any markup is copied, the bytes before `kept` may have been
  // decoded over.
  if (kept == bytes) return {bytes, size};
  copy_markup(kept, end);
  return {markup_.data(), markup_.size()};
}

bool TextsAhead::take(const char* tag, Values* values) const {
  if (markup_.empty() || tag < markup_.data() || tag >= markup_.data() + markup_.size()) return false;
  const size_t at = static_cast<size_t>(tag - markup_.data());
  const auto found = std::lower_bound(decoded_.begin(), decoded_.end(), at,
                                      [](const Decoded& decoded, size_t wanted) { return decoded.at < wanted; });
  if (found == decoded_.end() || found->at != at) return false;
  *values = found->values;
  return true;
}

}  // namespace gamlreader
