// The pass over a document's bytes that decodes its `values` texts before
// expat parses it, in place of the texts, and reads its plain parameters,
// and copies the markup around them with each such element closed at its
// start tag, so that the parser only goes over the rest of the markup and
// the other texts. Called by the document model (document.cpp).
//
// The pass follows the document's markup as the parser does: texts run to the
// next '<'; comments, CDATA sections and processing instructions to their
// first closing sequence; tags to their first '>' outside quotes. It takes
// a text only where it is sure of that reading, and leaves everything else
// to the parser: a document that is not read as UTF-8 as it stands,
// a document type declaration (and all that follows it), a `values` start
// tag whose attributes it does not read exactly as the parser would or refuses,
// a text with markup, a reference or a zero byte in it. Closing an element
// whose text it takes cannot change what the parser makes of the rest: none
// of the text's bytes means anything to the parser, the end tag it leaves out
// is the one that closes the element, and attributes are left out only where
// they are the three the numbers are decoded by, written once each as plain
// words, which the parser would take as they stand and nothing else reads.
// A parameter is taken only where its tag holds no attribute but its name
// and group, once each, and they and its text are printable ASCII with no
// reference, nothing the parser would turn into something else, up to its
// own end tag; its tag is left bare. Nor can leaving out white space
// between tags, once a text is taken, where the innermost open element is
// none whose text the model reads (a parameter, collectdate or values of any
// prefix): such a run is character data the model passes over, and its
// absence makes or unmakes no markup.
//
// A text is decoded over its own bytes once the markup before it has been
// copied. Most texts are nothing but their digits up to the end tag; those
// are decoded without being looked over first, group by group, and one
// that proves otherwise is written back as it was and read as any other. A
// text that turns out malformed once its bytes are decoded over stays taken,
// marked so: the model fails the load if it reads that array, as it would
// from the tree. Integers, which need more room than their text, are decoded
// into blocks of their own, and a text of them that does not decode is left
// to the parser.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "components/gamlreader/document.h"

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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skip_blanks(const char* at, const char* end) {
  while (at < end && is_blank(*at)) ++at;
  return at;
}

// `word` is in lower case; only letters are folded.
bool equals_ignoring_case(const char* at, const char* end, const char* word) {
  const size_t length = std::strlen(word);
  if (static_cast<size_t>(end - at) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = at[i] >= 'A' && at[i] <= 'Z' ? static_cast<char>(at[i] - 'A' + 'a') : at[i];
    if (c != word[i]) return false;
  }
  return true;
}

// The parser reads a buffer as UTF-8 as it stands when it starts with '<'
// (after a UTF-8 byte order mark, if any) and any XML declaration names
// UTF-8 or no encoding; whatever else it might read some other way is not
// for this pass.
bool read_in_place_as_utf8(const char* at, const char* end) {
  if (starts_with(at, end, "\xEF\xBB\xBF")) at += 3;
  if (end - at < 2 || at[0] != '<' || at[1] == '\0') return false;
  if (!starts_with(at, end, "<?xml")) return true;
  const char* declaration_end = past(at, end, "?>");
  if (declaration_end == nullptr) return false;
  const char* encoding = past(at, declaration_end, "encoding");
  if (encoding == nullptr) return true;
  encoding = skip_blanks(encoding, declaration_end);
  if (encoding == declaration_end || *encoding != '=') return false;
  encoding = skip_blanks(encoding + 1, declaration_end);
  if (encoding == declaration_end || (*encoding != '"' && *encoding != '\'')) return false;
  const char* name_end = static_cast<const char*>(
      std::memchr(encoding + 1, *encoding, static_cast<size_t>(declaration_end - encoding - 1)));
  return name_end != nullptr && (equals_ignoring_case(encoding + 1, name_end, "utf-8") ||
                                 equals_ignoring_case(encoding + 1, name_end, "utf8"));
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
// three attributes it is decoded by, each kept as its first occurrence has
// it, when it is a plain word (letters and digits): that is the value
// the parser gives, with no reference, white space or end of line in it to be
// converted.
struct ValuesAttributes {
  static constexpr size_t kLongest = 24;
  char name[kLongest + 1] = "";
  char format[kLongest + 1] = "";
  char byte_order[kLongest + 1] = "";
  char count[kLongest + 1] = "";
};

bool is_plain_word(std::string_view word) {
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Whether the name is `local`, alone or after a prefix and a colon
// (`ns0:values`, as a program writes it that names GAML's namespace by a
// prefix), a prefix of letters, digits, '_', '-' and '.'. Elements of any
// prefix are taken: the model only reads those of its root's prefix, and
// another element's text means nothing to it.
bool is_named(std::string_view name, std::string_view local) {
  if (name.size() < local.size() || name.substr(name.size() - local.size()) != local) return false;
  const std::string_view prefix = name.substr(0, name.size() - local.size());
  if (prefix.empty()) return true;
  return prefix.size() >= 2 && prefix.back() == ':' &&
         std::all_of(prefix.begin(), prefix.end() - 1, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
         });
}

// The name of the start tag between `open` and `close` (just past its '>').
std::string_view tag_name(const char* open, const char* close) {
  const char* const name_end = std::find_if(open + 1, close - 1, [](char c) { return is_blank(c); });
  return {open + 1, static_cast<size_t>(name_end - open - 1)};
}

// Hands `visit` each attribute of the start tag between `open` and `close`,
// name and value as written; false when one is not written name="value" or
// name='value', or `visit` refuses it.
template <class Visit>
bool read_attributes(const char* open, const char* close, Visit visit) {
  const char* const last = close - 1;  // the '>'
  const char* at = open + 1 + tag_name(open, close).size();
  while ((at = skip_blanks(at, last)) < last) {
    const char* name = at;
    while (at < last && !is_blank(*at) && *at != '=' && *at != '/' && *at != '"' && *at != '\'') ++at;
    const char* name_end = at;
    at = skip_blanks(at, last);
    if (name == name_end || at == last || *at != '=') return false;
    at = skip_blanks(at + 1, last);
    if (at == last || (*at != '"' && *at != '\'')) return false;
    const char* value = at + 1;
    const char* value_end = static_cast<const char*>(std::memchr(value, *at, static_cast<size_t>(last - value)));
    if (value_end == nullptr) return false;
    at = value_end + 1;
    if (at < last && !is_blank(*at)) return false;
    if (!visit(std::string_view(name, static_cast<size_t>(name_end - name)),
               std::string_view(value, static_cast<size_t>(value_end - value)))) {
      return false;
    }
  }
  return true;
}

// Reads the start tag between `open` and `close` (just past its '>'): true
// when it is a `values` tag with a text to follow, every attribute written
// name="value" or name='value', and the three that matter plain words.
// `bare` tells whether it holds no other attribute and none twice.
bool read_values_tag(const char* open, const char* close, ValuesAttributes* attributes, bool* bare) {
  const std::string_view element = tag_name(open, close);
  if (element.size() > ValuesAttributes::kLongest || !is_named(element, "values")) return false;
  std::memcpy(attributes->name, element.data(), element.size());
  attributes->name[element.size()] = '\0';
  bool format_seen = false, byte_order_seen = false, count_seen = false;
  *bare = true;
  return read_attributes(open, close, [&](std::string_view attribute, std::string_view value) {
    char* kept = nullptr;
    bool* seen = nullptr;
    if (attribute == "format") kept = attributes->format, seen = &format_seen;
    if (attribute == "byteorder") kept = attributes->byte_order, seen = &byte_order_seen;
    if (attribute == "numvalues") kept = attributes->count, seen = &count_seen;
    if (kept == nullptr || *seen) {
      *bare = false;
      return true;
    }
    *seen = true;
    if (value.size() > ValuesAttributes::kLongest || !is_plain_word(value)) return false;
    std::memcpy(kept, value.data(), value.size());
    kept[value.size()] = '\0';
    return true;
  });
}

// A character the parser gives as it stands in an attribute's value, with no
// reference, white space to turn into a space or byte of a longer character.
bool is_plain_in_value(char c) { return c >= ' ' && c <= '~' && c != '&' && c != '<'; }

// Reads a `parameter` start tag between `open` and `close` whose only
// attributes are its name and group, each once at most, in characters the
// parser gives as they stand.
bool read_parameter_tag(const char* open, const char* close, ParameterText* parameter) {
  const std::string_view element = tag_name(open, close);
  if (!is_named(element, "parameter")) return false;
  bool name_seen = false, group_seen = false;
  return read_attributes(open, close, [&](std::string_view attribute, std::string_view value) {
    std::string_view* kept = attribute == "name" ? &parameter->name : attribute == "group" ? &parameter->group : nullptr;
    bool* seen = attribute == "name" ? &name_seen : &group_seen;
    if (kept == nullptr || *seen || !std::all_of(value.begin(), value.end(), is_plain_in_value)) return false;
    *seen = true;
    *kept = value;
    return true;
  });
}

// Whether the parser gives the text as it stands: printable ASCII, tabs and
// line feeds, with no reference, carriage return (lines end in a line feed
// alone once parsed) or "]]>", which may not stand in a text.
bool is_plain_text(std::string_view text) {
  return text.find("]]>") == std::string_view::npos && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= ' ' && c <= '~' && c != '&') || c == '\t' || c == '\n';
         });
}

// Whether the element named between `at` and `end` may be one whose text
// the model reads: a parameter, collectdate or values of any prefix.
bool text_is_read(const char* at, const char* end) {
  const char* const colon = static_cast<const char*>(std::memchr(at, ':', static_cast<size_t>(end - at)));
  const char* const local_at = colon != nullptr ? colon + 1 : at;
  const std::string_view local(local_at, static_cast<size_t>(end - local_at));
  return local == "parameter" || local == "collectdate" || local == "values";
}

// True when `at` starts the end tag of the element `name` ("</values>"),
// white space allowed before its '>'.
bool is_end_tag(const char* at, const char* end, std::string_view name) {
  if (!starts_with(at, end, "</") || static_cast<size_t>(end - at - 2) < name.size() ||
      std::memcmp(at + 2, name.data(), name.size()) != 0) {
    return false;
  }
  at = skip_blanks(at + 2 + name.size(), end);
  return at < end && *at == '>';
}

}  // namespace

void TextsAhead::copy_markup(const char* from, const char* to) { markup_.insert(markup_.end(), from, to); }

size_t TextsAhead::close_tag(size_t tag_length, std::string_view name, bool bare) {
  const size_t at = markup_.size() - tag_length;
  if (bare) {
    markup_.resize(at);
    markup_.push_back('<');
    markup_.insert(markup_.end(), name.begin(), name.end());
  } else {
    markup_.pop_back();  // the '>'
  }
  markup_.push_back('/');
  markup_.push_back('>');
  return at;
}

std::pair<char*, size_t> TextsAhead::decode(char* bytes, size_t size, ValueBlocks* blocks) {
  const char* const end = bytes + size;
  if (!read_in_place_as_utf8(bytes, end)) return {bytes, size};
  // Bytes before `kept` have been copied to the markup.
  const char* kept = bytes;
  const char* at = bytes;
  // Of each open element, whether the model may read its text; where an end
  // tag finds none open, the nesting is no longer followed.
  std::vector<bool> open_elements;
  bool nesting_followed = true;
  while (at != nullptr) {
    const char* open = static_cast<const char*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
    if (open == nullptr) break;
    // White space the model passes over, once markup is copied.
    if (kept != bytes && nesting_followed && at < open && (open_elements.empty() || !open_elements.back()) &&
        std::all_of(at, open, [](char c) { return is_blank(c); })) {
      copy_markup(kept, at);
      kept = open;
    }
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
      if (open[1] == '/') {
        if (open_elements.empty()) nesting_followed = false;
        if (!open_elements.empty()) open_elements.pop_back();
        continue;
      }
      if (at[-2] == '/') continue;
      const char* const name_end =
          std::find_if(open + 1, at - 1, [](char c) { return is_blank(c) || c == '/' || c == '>'; });
      open_elements.push_back(text_is_read(open + 1, name_end));
      ValuesAttributes attributes;
      bool bare = false;
      if (!read_values_tag(open, at, &attributes, &bare)) {
        ParameterText parameter;
        const char* const text_end = static_cast<const char*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
        if (text_end == nullptr || !read_parameter_tag(open, at, &parameter)) continue;
        parameter.text = std::string_view(at, static_cast<size_t>(text_end - at));
        const std::string_view element = tag_name(open, at);
        if (!is_plain_text(parameter.text) || !is_end_tag(text_end, end, element)) continue;
        copy_markup(kept, at);
        parameters_.push_back({close_tag(static_cast<size_t>(at - open), element, true), parameter});
        open_elements.pop_back();
        at = kept = past_tag(text_end, end);
        continue;
      }
      char* text = bytes + (at - bytes);
      const size_t tag_length = static_cast<size_t>(text - open);
      Decoded decoded{0, false, {}};
      // On past the element's end tag, once its text is taken.
      const auto close = [&](const char* end_tag) {
        decoded.at = close_tag(tag_length, attributes.name, bare);
        decoded_.push_back(decoded);
        open_elements.pop_back();
        at = kept = past_tag(end_tag, end);
      };
      // Most texts are nothing but their digits, up to the end tag: they
      // are decoded without first being looked over for their end.
      const size_t digits = digits_only_length(
          {attributes.format, attributes.byte_order, attributes.count, text, static_cast<size_t>(end - text)});
      if (digits > 0 && digits < static_cast<size_t>(end - text) &&
          is_end_tag(text + digits, end, attributes.name)) {
        copy_markup(kept, text);
        kept = text;
        if (decode_digits_in_place({attributes.format, attributes.byte_order, attributes.count, text, digits},
                                   &decoded.values)) {
          close(text + digits);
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
      if (!is_end_tag(text_end, end, attributes.name) ||
          std::memchr(text, '&', length) != nullptr ||
          std::memchr(text, '\0', length) != nullptr) {
        continue;
      }
      const ValuesText source{attributes.format, attributes.byte_order, attributes.count, text, length};
      if (decodes_in_place(source)) {
        copy_markup(kept, text);
        decoded.malformed = !decode_values(source, in_place_start(text), blocks, &decoded.values);
      } else {
        if (!decode_values(source, nullptr, blocks, &decoded.values)) continue;
        copy_markup(kept, text);
      }
      close(text_end);
    }
  }
  // Once any markup is copied, the bytes before `kept` may have been
  // decoded over.
  if (kept == bytes) return {bytes, size};
  copy_markup(kept, end);
  return {markup_.data(), markup_.size()};
}

template <class Record>
const Record* TextsAhead::record_at(const std::vector<Record>& records, const char* tag) const {
  if (markup_.empty() || tag < markup_.data() || tag >= markup_.data() + markup_.size()) return nullptr;
  const size_t at = static_cast<size_t>(tag - markup_.data());
  const auto found = std::lower_bound(records.begin(), records.end(), at,
                                      [](const Record& record, size_t wanted) { return record.at < wanted; });
  return found == records.end() || found->at != at ? nullptr : &*found;
}

const ParameterText* TextsAhead::parameter_at(const char* tag) const {
  const TakenParameter* found = record_at(parameters_, tag);
  return found != nullptr ? &found->parameter : nullptr;
}

TextsAhead::Taken TextsAhead::take(const char* tag, Values* values) const {
  const Decoded* found = record_at(decoded_, tag);
  if (found == nullptr) return Taken::kNo;
  if (found->malformed) return Taken::kMalformed;
  *values = found->values;
  return Taken::kDecoded;
}

}  // namespace gamlreader
