// The file tests of ValidateFormat. A native file has the magic text, a
// zero byte, and file type 1 (one spectrum) or 10 (a group) at byte 288 of
// its 304-byte header, in a file of at least 305 bytes.
//
// A file of at least 54 bytes is a GAML document when "<GAML version="
// stands at byte 39, where the usual declaration and a line feed put it, or
// when its root element is GAML with a version attribute, after what XML
// allows before the root (a byte order mark, a declaration, white space,
// comments, processing instructions, a document type) in UTF-8 or UTF-16 of
// either byte order. A root named with a prefix, as a program writes it that
// names GAML's namespace by a prefix (`<ns0:GAML xmlns:ns0="...">`), is GAML
// where it declares that prefix itself, or its document type gives the root
// that declaration as a default (`<!ATTLIST ns0:GAML xmlns:ns0 CDATA
// #FIXED "...">`), as a namespace-aware parser reads it. Where the
// file is not GAML, the test says what it found in place of what it looked
// for. Called by the FileCnvt object (filecnvt.cpp).
#include "converter/filetests.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"

namespace converter {
namespace {

constexpr DWORD kGamlTestSize = 54;
constexpr DWORD kGamlElementOffset = 39;
constexpr DWORD kGamlElementLength = 14;
constexpr char kGamlElement[] = "<GAML version=";
constexpr std::u16string_view kGamlRoot = u"GAML";
constexpr std::u16string_view kVersion = u"version";
constexpr std::u16string_view kDocumentType = u"DOCTYPE";
constexpr std::u16string_view kAttributeList = u"ATTLIST";
constexpr std::u16string_view kNotation = u"NOTATION";
constexpr std::u16string_view kFixed = u"FIXED";
// The attribute that declares a prefix: this, then the prefix.
constexpr std::u16string_view kPrefixDeclaration = u"xmlns:";
// The file is read this much at a time, as far as the test needs.
constexpr DWORD kGamlBlock = 512;
static_assert(kGamlBlock >= kGamlTestSize);

// Names are kept up to this many characters, more than a root element's
// name needs to be told apart; an attribute's may be longer by the
// declaration of a prefix that long.
constexpr size_t kLongestName = 256;
constexpr size_t kLongestAttributeName = kLongestName + kPrefixDeclaration.size();

constexpr DWORD kNativeTestSize = 305;
constexpr DWORD kNativeHeaderSize = 304;
constexpr size_t kFileTypeOffset = 288;
constexpr uint16_t kSingleSpectrum = 1;
constexpr uint16_t kGroupOfSpectra = 10;
constexpr char kNativeMagic[] = "Spectral Data File\r\n";
constexpr size_t kMagicCompared = 30;

// What the test says where it finds no GAML root.
constexpr char kEmpty[] = "the file is empty";
constexpr char kNotXml[] = "it is not XML";
constexpr char kEndsBeforeRoot[] = "it ends before its root element";

// The size of the open file; none when it cannot be learned.
std::optional<uint64_t> file_size(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
  return static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
}

// A name as the test read it: its first characters, marked cut when it was
// longer, which then equals no name the test looks for.
struct Name {
  std::u16string characters;
  bool cut = false;
  bool operator==(std::u16string_view wanted) const { return !cut && characters == wanted; }
};

// The characters of a document from its start, read from the file a block
// at a time as they are asked for. The text is UTF-16 of either byte order
// when it starts with that byte order mark, or without one with "<" as
// UTF-16 would write it; otherwise it is read byte by byte (UTF-8, after its
// byte order mark, or any encoding that writes ASCII as ASCII). Characters
// are only decoded to be shown, so a byte beyond ASCII is one character.
class DocumentText {
 public:
  static constexpr int kEnd = -1;

  explicit DocumentText(HANDLE file) : file_(file) {
    fill();
    const auto starts_with = [&](const char* bytes, DWORD count) {
      return size_ >= count && std::memcmp(block_, bytes, count) == 0;
    };
    if (starts_with("\xEF\xBB\xBF", 3)) {
      at_ = 3;
    } else if (starts_with("\xFF\xFE", 2) || starts_with("<\0", 2)) {
      units_ = Units::kLittleEndian;
      at_ = block_[0] == '<' ? 0 : 2;
    } else if (starts_with("\xFE\xFF", 2) || starts_with("\0<", 2)) {
      units_ = Units::kBigEndian;
      at_ = block_[0] == '\0' ? 0 : 2;
    }
  }

  // Whether the file's bytes from `offset` are `bytes`, within its first block.
  bool holds_at(DWORD offset, const char* bytes, DWORD count) const {
    return offset + count <= size_ && std::memcmp(block_ + offset, bytes, count) == 0;
  }

  // The next character, or kEnd.
  int next() {
    const int first = next_byte();
    if (units_ == Units::kBytes || first == kEnd) return first;
    const int second = next_byte();
    if (second == kEnd) return kEnd;
    return units_ == Units::kLittleEndian ? second << 8 | first : first << 8 | second;
  }

  // The characters as UTF-8 to show: bytes as they are, which most
  // documents write in UTF-8; UTF-16 converted.
  std::string utf8(std::u16string_view characters) const {
    if (units_ == Units::kBytes) return std::string(characters.begin(), characters.end());
    const int length = static_cast<int>(characters.size());
    std::string shown(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, characters.data(), length, nullptr, 0,
                                                              nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, characters.data(), length, shown.data(), static_cast<int>(shown.size()), nullptr,
                        nullptr);
    return shown;
  }

  std::string shown(const Name& name) const { return utf8(name.characters) + (name.cut ? "..." : ""); }

 private:
  enum class Units { kBytes, kLittleEndian, kBigEndian };

  // The next block of the file: a whole one, or what is left at its end.
  void fill() {
    size_ = at_ = 0;
    DWORD read = 0;
    while (size_ < kGamlBlock && ReadFile(file_, block_ + size_, kGamlBlock - size_, &read, nullptr) && read > 0)
      size_ += read;
  }

  int next_byte() {
    if (at_ == size_) fill();
    return at_ < size_ ? block_[at_++] : kEnd;
  }

  HANDLE file_;
  unsigned char block_[kGamlBlock];
  DWORD size_ = 0;
  DWORD at_ = 0;
  Units units_ = Units::kBytes;
};

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int skip_blanks(DocumentText* text, int c) {
  while (is_blank(c)) c = text->next();
  return c;
}

// Reads past the first `closing` (at most three characters); false at the
// end of the file.
bool skip_past(DocumentText* text, std::string_view closing) {
  int last[3] = {DocumentText::kEnd, DocumentText::kEnd, DocumentText::kEnd};
  for (int c = text->next(); c != DocumentText::kEnd; c = text->next()) {
    last[0] = last[1];
    last[1] = last[2];
    last[2] = c;
    if (std::equal(closing.rbegin(), closing.rend(), std::rbegin(last))) return true;
  }
  return false;
}

// Reads a name from `c` on into `name`, up to what ends it, keeping at most
// `longest` characters; the character after it is the result.
int read_name(DocumentText* text, int c, size_t longest, Name* name) {
  name->characters.clear();
  name->cut = false;
  for (; c != DocumentText::kEnd && !is_blank(c) && c != '=' && c != '>' && c != '/' && c != '"' && c != '\'';
       c = text->next()) {
    if (name->characters.size() < longest) {
      name->characters += static_cast<char16_t>(c);
    } else {
      name->cut = true;
    }
  }
  return c;
}

// A prefix declaration that the document type gives an element as a
// default: an xmlns:P attribute with a value that is not empty.
struct DeclarationDefault {
  Name element;
  Name attribute;
};
// More than a document type needs to give its root; any more are not kept.
constexpr size_t kMostDefaultsKept = 16;

// Reads an attribute-list declaration from just after its keyword to its
// '>', keeping in `defaults` each prefix declaration it gives a default.
// Each definition is a name, a type (a name, a parenthesized list, or
// NOTATION and a list) and a default (#REQUIRED, #IMPLIED, or a quoted
// value after #FIXED or alone); past anything else it reads to the '>'.
// False at the end of the file.
bool read_attribute_list(DocumentText* text, std::vector<DeclarationDefault>* defaults) {
  DeclarationDefault declared;
  int c = read_name(text, skip_blanks(text, text->next()), kLongestName, &declared.element);
  enum class Expected { kName, kType, kDefault } expected = Expected::kName;
  Name word;
  while ((c = skip_blanks(text, c)) != '>') {
    if (c == DocumentText::kEnd) return false;
    if (c == '"' || c == '\'') {
      const int quote = c;
      size_t length = 0;
      for (c = text->next(); c != quote; c = text->next(), ++length) {
        if (c == DocumentText::kEnd) return false;
      }
      if (expected == Expected::kDefault && length > 0 && defaults->size() < kMostDefaultsKept &&
          declared.attribute.characters.substr(0, kPrefixDeclaration.size()) == kPrefixDeclaration) {
        defaults->push_back(declared);
      }
      expected = Expected::kName;
      c = text->next();
    } else if (c == '(' && expected == Expected::kType) {
      while (c != ')' && c != DocumentText::kEnd) c = text->next();
      expected = Expected::kDefault;
      c = text->next();
    } else if (c == '#' && expected == Expected::kDefault) {
      c = read_name(text, text->next(), kFixed.size(), &word);
      if (!(word == kFixed)) expected = Expected::kName;
    } else if (expected != Expected::kDefault && c != '(' && c != '#') {
      c = read_name(text, c, kLongestAttributeName, expected == Expected::kName ? &declared.attribute : &word);
      if (expected == Expected::kType && word == kNotation) continue;
      expected = expected == Expected::kName ? Expected::kType : Expected::kDefault;
      if (c == '(' || c == '"' || c == '\'' || c == '#' || is_blank(c) || c == '>') continue;
      return skip_past(text, ">");
    } else {
      return skip_past(text, ">");
    }
  }
  return true;
}

// Reads past the markup that follows a '<' in a document type's internal
// subset: a comment or a processing instruction whole, where any character
// may stand, an attribute-list declaration whole, or the first character
// of another declaration. False at the end of the file.
bool skip_subset_markup(DocumentText* text, std::vector<DeclarationDefault>* defaults) {
  const int c = text->next();
  if (c == '?') return skip_past(text, "?>");
  if (c != '!') return c != DocumentText::kEnd;
  const int after = text->next();
  if (after == 'A') {
    Name keyword;
    const int next = read_name(text, after, kAttributeList.size(), &keyword);
    if (keyword == kAttributeList && is_blank(next)) return read_attribute_list(text, defaults);
    return next != DocumentText::kEnd;
  }
  if (after != '-') return after != DocumentText::kEnd;
  return text->next() == '-' && skip_past(text, "-->");
}

// Reads past the end of a document type declaration, from just after its
// keyword: quoted literals are read whole, and an internal subset to its
// closing bracket, in which each declaration ends with its own '>'; the
// prefix declarations its attribute lists give as defaults are kept. False
// at the end of the file.
bool skip_document_type(DocumentText* text, std::vector<DeclarationDefault>* defaults) {
  bool in_subset = false;
  for (int c = text->next(); c != DocumentText::kEnd; c = text->next()) {
    if (c == '"' || c == '\'') {
      int quoted = text->next();
      while (quoted != c && quoted != DocumentText::kEnd) quoted = text->next();
      if (quoted == DocumentText::kEnd) return false;
    } else if (c == '[' || c == ']') {
      in_subset = c == '[';
    } else if (in_subset && c == '<') {
      if (!skip_subset_markup(text, defaults)) return false;
    } else if (!in_subset && c == '>') {
      return true;
    }
  }
  return false;
}

// The prefix of a root named "PREFIX:GAML"; none for any other name.
std::optional<std::u16string> gaml_prefix(const Name& root) {
  constexpr std::u16string_view kLocal = u":GAML";
  const std::u16string_view name = root.characters;
  if (root.cut || name.size() <= kLocal.size() || name.substr(name.size() - kLocal.size()) != kLocal)
    return std::nullopt;
  const std::u16string_view prefix = name.substr(0, name.size() - kLocal.size());
  if (prefix.find(u':') != std::u16string_view::npos) return std::nullopt;
  return std::u16string(prefix);
}

// Why the root element, whose name starts with `c`, is not GAML with a
// version attribute; empty when it is. The attributes are read, quoted
// values whole, until both the version and the declaration of the root's
// prefix, if it has one and the document type does not give it, are found:
// nothing after them is read.
std::string why_root_not_gaml(DocumentText* text, int c, const std::vector<DeclarationDefault>& defaults) {
  Name root;
  c = read_name(text, c, kLongestName, &root);
  if (root.characters.empty()) return kNotXml;
  const std::string shown = text->shown(root);
  std::u16string prefix;
  if (!(root == kGamlRoot)) {
    const std::optional<std::u16string> prefixed = gaml_prefix(root);
    if (!prefixed) return "its root element is " + shown + ", not GAML";
    prefix = *prefixed;
  }
  const std::u16string declaration = std::u16string(kPrefixDeclaration) + prefix;
  const std::string not_well_formed = "the start tag of its root element " + shown + " is not well-formed XML";
  const auto given_by_document_type = [&](const DeclarationDefault& given) {
    return given.element == root.characters && given.attribute == declaration;
  };
  bool versioned = false;
  bool declared = prefix.empty() || std::any_of(defaults.begin(), defaults.end(), given_by_document_type);
  Name attribute;
  while (is_blank(c)) {
    c = read_name(text, skip_blanks(text, c), kLongestAttributeName, &attribute);
    if (attribute.characters.empty()) break;
    if (skip_blanks(text, c) != '=') return not_well_formed;
    versioned = versioned || attribute == kVersion;
    if (versioned && declared) return "";
    const int quote = skip_blanks(text, text->next());
    if (quote != '"' && quote != '\'') return not_well_formed;
    size_t length = 0;
    for (c = text->next(); c != quote; c = text->next(), ++length) {
      if (c == DocumentText::kEnd) return not_well_formed;
    }
    declared = declared || (attribute == declaration && length > 0);
    if (versioned && declared) return "";
    c = text->next();
  }
  if (c != '>' && c != '/') return not_well_formed;
  if (!versioned) return "its root element " + shown + " has no version attribute";
  const std::string named = text->utf8(prefix);
  return "its root element " + shown + " uses the prefix " + named + ", which it does not declare with an xmlns:" +
         named + " attribute";
}

// Why the document, after what may come before its root element, has no
// GAML root with a version attribute; empty when it has one.
std::string why_not_gaml_root(DocumentText* text) {
  std::vector<DeclarationDefault> defaults;
  int c = skip_blanks(text, text->next());
  for (; c == '<'; c = skip_blanks(text, text->next())) {
    c = text->next();
    if (c == '?') {
      if (!skip_past(text, "?>")) return kEndsBeforeRoot;
    } else if (c == '!') {
      c = text->next();
      Name keyword;
      if (c == '-') {
        if (text->next() != '-') return kNotXml;
        if (!skip_past(text, "-->")) return kEndsBeforeRoot;
      } else if (is_blank(read_name(text, c, kDocumentType.size(), &keyword)) && keyword == kDocumentType) {
        if (!skip_document_type(text, &defaults)) return kEndsBeforeRoot;
      } else {
        return kNotXml;
      }
    } else {
      return why_root_not_gaml(text, c, defaults);
    }
  }
  return c == DocumentText::kEnd ? kEndsBeforeRoot : kNotXml;
}

}  // namespace

std::string why_not_gaml(HANDLE file) {
  // A file whose size cannot be learned is read as far as it goes.
  const std::optional<uint64_t> size = file_size(file);
  if (size == 0) return kEmpty;
  if (size && *size < kGamlTestSize) {
    return "it holds only " + std::to_string(*size) + (*size == 1 ? " byte" : " bytes") +
           ", and a GAML document holds at least " + std::to_string(kGamlTestSize);
  }
  DocumentText text(file);
  if (text.holds_at(kGamlElementOffset, kGamlElement, kGamlElementLength)) return "";
  return why_not_gaml_root(&text);
}

bool is_native(HANDLE file) {
  const std::optional<uint64_t> size = file_size(file);
  if (!size || *size < kNativeTestSize) return false;
  unsigned char header[kNativeHeaderSize] = {};
  DWORD read = 0;
  if (!ReadFile(file, header, kNativeHeaderSize, &read, nullptr)) return false;
  uint16_t file_type;
  std::memcpy(&file_type, header + kFileTypeOffset, sizeof file_type);
  return (file_type == kSingleSpectrum || file_type == kGroupOfSpectra) &&
         std::strncmp(reinterpret_cast<const char*>(header), kNativeMagic, kMagicCompared) == 0;
}

}  // namespace converter
