// The GAML reader's model of one loaded document: every trace with its
// sections, elements, children and decoded values, built in one pass over the
// XML and checked as it is built, so that the COM objects over it (objects.cpp)
// only hand out what is already there. The model is immutable once parsed and
// shared by every object handed out from it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/oleaut.h"

namespace gamlreader {

struct Parameter {
  std::u16string name;
  std::u16string value;
};

// The parameters of one trace or element, and the named sections (groups)
// they fall into, in order of first appearance.
struct ParameterSet {
  struct Section {
    std::u16string name;
    std::vector<const Parameter*> parameters;  // into `parameters` below, in document order
  };
  std::vector<Parameter> parameters;
  std::vector<Section> sections;
};

struct ArrayDestroyer {
  void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};

// One `values` array: the numbers, already in this machine's byte order, in
// the SAFEARRAY block that is lent to each caller, who reads it.
struct Values {
  std::unique_ptr<SAFEARRAY, ArrayDestroyer> array;  // VT_R4 or VT_R8; null: the Xdata or Ydata has no `values`
  LONG units = 0;                                    // the reader's unit code of the axis
};

struct Element {  // an Xdata
  ParameterSet groups;
  Values x;
  std::vector<Values> children;  // the Y values of each Ydata
};

struct Trace {
  std::u16string name;
  bool has_date = false;
  DATE date = 0.0;  // local time
  ParameterSet sections;
  std::vector<Element> elements;
};

struct Document {
  std::vector<Trace> traces;
};

// Sections point into their parameter vectors; growing the vectors that hold
// traces and elements moves those without moving the parameters.
static_assert(std::is_nothrow_move_constructible_v<Trace> && std::is_nothrow_move_constructible_v<Element>);

// Parses a whole document, in place: the buffer is left changed. S_OK with
// the model, or E_FAIL for a document that is not XML, has no GAML root or
// holds a malformed `values` array (unknown format or byte order, bad base64,
// a count that does not match). Throws only std::bad_alloc.
HRESULT parse_document(char* bytes, size_t size, std::shared_ptr<const Document>* document);

// Where long `values` texts are decoded: ahead of the XML parser, which then
// never scans them (what a load does), or only from the parsed tree. Both
// give the same model and the same result for every document.
enum class ValuesPass { kAhead, kFromTree };
HRESULT parse_document(char* bytes, size_t size, std::shared_ptr<const Document>* document, ValuesPass pass);

// The attributes and text of one `values` element as the document has them
// (null or empty where an attribute is absent).
struct ValuesText {
  const char* format;
  const char* byte_order;
  const char* count;
  const char* text;
  size_t length;
};

// Decodes one `values` element into `values->array`; false when it is
// malformed. Throws std::bad_alloc when its array cannot be made.
bool decode_values(const ValuesText& source, Values* values);

// The long `values` texts of a document decoded before the XML parser runs,
// each then cut down in the buffer to a one-character text, so that the
// parser, which looks at every character of a text, does not go over the
// bulk of the document again. A text is only taken where the document's
// markup is plain enough to be sure which element it belongs to; anything
// else is left to the parser and decoded from the tree.
class ValuesAhead {
 public:
  // Decodes and cuts down what it can; returns the buffer's new size.
  size_t decode(char* bytes, size_t size);
  // The values decoded for the text that the parser found at `text`, moved
  // into `values`; false when that text was not decoded ahead.
  bool take(const char* text, Values* values);

 private:
  std::vector<std::pair<const char*, Values>> decoded_;  // by the address of their cut-down text, ascending
};

// Decodes base64 (padding, white space anywhere) into exactly `size` bytes
// at `out`; false when the text is not base64 or does not decode to exactly
// that many bytes. Writes nothing beyond `size` bytes.
bool decode_base64(const char* text, size_t length, unsigned char* out, size_t size);

// How runs of digits are decoded: with SSSE3 shuffles where the processor
// has them, by table only (what a processor without SSSE3 does), or by
// whichever of the two this machine runs faster, found once per process.
enum class Base64Runs { kFastest, kShuffles, kTable };
bool decode_base64(const char* text, size_t length, unsigned char* out, size_t size, Base64Runs runs);

// The reader's unit code for a `units` name.
LONG unit_code(const char* name);

}  // namespace gamlreader
