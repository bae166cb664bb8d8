// The GAML reader's model of one loaded document: every trace with its
// sections, elements, children and decoded values, built in one pass over the
// XML and checked as it is built, so that the COM objects over it (objects.cpp)
// only hand out what is already there. The model is immutable once parsed and
// shared by every object handed out from it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "components/gaml/blanks.h"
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

// One `values` array: the numbers, already in this machine's byte order, in
// a block the document keeps (most often inside the document's own bytes,
// where they were decoded in place of their text), lent to each caller, who
// reads them.
struct Values {
  VARTYPE type = VT_EMPTY;  // VT_R4 or VT_R8; VT_EMPTY: the Xdata or Ydata has no `values`
  ULONG count = 0;
  const void* data = nullptr;  // null when count is 0
  LONG units = 0;              // the reader's unit code of the axis
  std::u16string units_name;   // the axis's `units` attribute as written
};

struct Element {  // an Xdata
  ParameterSet groups;
  Values x;
  std::vector<Values> children;          // the Y values of each Ydata
  std::vector<Parameter> child_parameters;  // the parameters of its Ydata, which no section holds
};

// What the traces of one experiment share.
struct Experiment {
  bool dated = false;      // it has a collectdate, empty or not
  std::u16string date;     // the collectdate as written
  std::vector<Parameter> parameters;
};

struct Trace {
  std::u16string name;
  bool has_date = false;
  DATE date = 0.0;  // local time
  size_t experiment = 0;  // in Document::experiments
  ParameterSet sections;
  std::vector<Element> elements;
  // The parameters of no section: the trace's and its Xdata's without a
  // group and its Ydata's, in document order within each element and the
  // trace's own first.
  std::vector<const Parameter*> loose;
  // The GAML elements within it that hold data the model does not (an
  // altXdata, a peaktable, coordinates, a second values), named as a note
  // names them: "altXdata of its Xdata", "peaktable 2 of its Ydata".
  std::vector<std::u16string> passed_over;
};

// Blocks of decoded numbers that are not in the document's bytes: those
// decoded from the parsed tree and integers widened to doubles.
using ValueBlocks = std::vector<std::unique_ptr<double[]>>;

struct Document {
  std::vector<Trace> traces;
  std::vector<Experiment> experiments;
  std::vector<Parameter> parameters;  // the root's own
  std::unique_ptr<char[]> bytes;  // the file as read, holding the arrays decoded in place
  ValueBlocks blocks;
};

// Sections point into their parameter vectors; growing the vectors that hold
// traces and elements moves those without moving the parameters.
static_assert(std::is_nothrow_move_constructible_v<Trace> && std::is_nothrow_move_constructible_v<Element>);

// Parses a whole document, which keeps the buffer: its arrays are decoded in
// place of their texts. S_OK with the model, or E_FAIL for a document that is
// not XML, has no GAML root or holds a malformed `values` array (unknown
// format or byte order, bad base64, a count that does not match). Throws only
// std::bad_alloc.
HRESULT parse_document(std::unique_ptr<char[]> bytes, size_t size, std::shared_ptr<const Document>* document);

// Why parse_document refuses the document, in one line of UTF-8 that names
// the trace (gaml_trace_label) and the `values` at fault and what is wrong
// with them; read from the tree alone, since the pass ahead decodes texts
// over themselves. Empty for a document it takes. Throws only
// std::bad_alloc.
std::string refusal_of(std::unique_ptr<char[]> bytes, size_t size);

// Where `values` texts are decoded: ahead of the XML parser, which then
// never scans them (what a load does), or only from the parsed tree. Both
// give the same model and the same result for every document.
enum class ValuesPass { kAhead, kFromTree };
HRESULT parse_document(std::unique_ptr<char[]> bytes, size_t size, std::shared_ptr<const Document>* document,
                       ValuesPass pass);

// The attributes and text of one `values` element as the document has them
// (null or empty where an attribute is absent).
struct ValuesText {
  const char* format;
  const char* byte_order;
  const char* count;
  const char* text;
  size_t length;
};

// Decodes one `values` element into `values`: floating-point numbers into
// `into` when it is given (room for them), else into a block added to
// `blocks`. False when it is malformed: an attribute or the count
// is refused before any byte is written; bad base64 is found on the way.
// Throws std::bad_alloc when a block cannot be made.
bool decode_values(const ValuesText& source, unsigned char* into, ValueBlocks* blocks, Values* values);

// The length of a text of nothing but base64 digits and padding that holds
// the numbers the attributes give, when they are accepted, give floating-
// point numbers and `source.length` bytes can hold it; else 0.
size_t digits_only_length(const ValuesText& source);

// Decodes such a text in place, when it is nothing but its digits; false,
// with the text as it was, when it is not.
bool decode_digits_in_place(const ValuesText& source, Values* values);

// Decodes any other text of floating-point numbers in place, by way of
// `scratch`, or one of integers into a block added to `blocks`; false, with
// the text and `blocks` as they were, when it does not decode.
bool decode_values_ahead(const ValuesText& source, std::vector<unsigned char>* scratch, ValueBlocks* blocks,
                         Values* values);

// Where a text's numbers start when decoded in place: the text's address
// rounded down to a multiple of 8, so that doubles are aligned.
unsigned char* in_place_start(const char* text);

// The `values` texts of a document decoded before the XML parser runs, in
// place in the document's bytes, and the markup around them copied without
// those texts (`<values ...></values>`), so that the parser, which looks at
// every character of a text, does not go over the bulk of the document
// again. A text is only taken where the document's markup is plain enough
// to be sure which element it belongs to, and only where it decodes;
// anything else is left to the parser as it was and decoded from the tree.
class TextsAhead {
 public:
  // Decodes what it can and gives the bytes for the parser: the markup
  // without the texts taken, copied once the pass has been about to decode
  // over any bytes, or else the document itself.
  std::pair<char*, size_t> decode(char* bytes, size_t size, ValueBlocks* blocks);

  // Whether the text of the element whose start tag the parser found at
  // `tag` was taken; if so, `values` is set to its numbers, with no units.
  bool take(const char* tag, Values* values) const;

  // How many values texts were taken.
  size_t values_taken() const { return decoded_.size(); }

 private:
  struct Decoded {
    size_t at;  // of the start tag in markup_
    Values values;
  };
  void copy_markup(const char* from, const char* to);

  std::vector<char> markup_;
  std::vector<Decoded> decoded_;  // ascending by `at`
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

// Decodes a text that should be nothing but the `length` base64 digits of
// `size` bytes (padding at its end only) into those bytes at `out`, which
// may start up to 7 bytes before the text and run over it. False when the
// text is not that, or `length` is not the length of such a text; its
// `length` bytes are then as they were, though bytes before it may have
// changed.
bool decode_base64_over_digits(char* text, size_t length, unsigned char* out, size_t size,
                               Base64Runs runs = Base64Runs::kFastest);

// XML's white space, which the reader skips where XML allows it.
using gamltext::is_blank;
using gamltext::skip_blanks;

// Where a document starts: past a UTF-8 byte order mark, if any, and the
// encoding named by an XML declaration there, as written; empty without
// one (UTF-16, no declaration or no encoding in it), where expat finds the
// encoding itself.
struct DocumentStart {
  size_t byte_order_mark;
  std::string encoding;
};
DocumentStart document_start(const char* bytes, size_t size);

// The reader's unit code for a `units` name.
LONG unit_code(const char* name);

// The collectdate of the trace's experiment as written; empty without one.
inline const std::u16string& written_date(const Document& document, const Trace& trace) {
  return document.experiments[trace.experiment].date;
}

}  // namespace gamlreader
