// Builds the reader's document model from GAML XML with pugixml: traces in
// document order across experiments, parameter sections by group, Xdata
// elements with their Ydata children, collection dates, unit codes and the
// base64 `values` arrays decoded into this machine's byte order, most of
// them ahead of the parser (document_ahead.cpp). A document whose root is
// named with a prefix it declares is read as its plain form. Called by the
// reader object's Load (objects.cpp).
#include "components/gamlreader/document.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <pugixml.hpp>

#include "components/gaml/units.h"
#include "components/gamlreader/gamlreader.h"
#include "platform/codepage.h"

namespace gamlreader {

namespace {

std::u16string utf16(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (length == 0) return std::u16string();
  std::u16string wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0)), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// The names of the GAML elements of a document: as GAML names them, or,
// under a root named with a prefix (`ns0:GAML`, as a program writes it that
// names GAML's namespace by a prefix), each after that prefix and a colon.
// Only elements named so are read.
struct ElementNames {
  explicit ElementNames(const std::string& prefix)
      : experiment(prefixed(prefix, "experiment")),
        collectdate(prefixed(prefix, "collectdate")),
        trace(prefixed(prefix, "trace")),
        parameter(prefixed(prefix, "parameter")),
        xdata(prefixed(prefix, "Xdata")),
        ydata(prefixed(prefix, "Ydata")),
        values(prefixed(prefix, "values")) {}

  static std::string prefixed(const std::string& prefix, const char* name) {
    return prefix.empty() ? name : prefix + ":" + name;
  }

  const std::string experiment, collectdate, trace, parameter, xdata, ydata, values;
};

// The prefix of a GAML root: none for `GAML`, and for `PREFIX:GAML` the
// prefix, which the root must declare itself with a namespace that is not
// empty (a namespace-aware parser refuses a prefix that nothing declares).
// None for any other root.
std::optional<std::string> gaml_prefix(pugi::xml_node root) {
  constexpr std::string_view kGaml = "GAML", kLocal = ":GAML";
  const std::string_view name = root.name();
  if (name == kGaml) return std::string();
  if (name.size() <= kLocal.size() || name.substr(name.size() - kLocal.size()) != kLocal) return std::nullopt;
  const std::string prefix(name.substr(0, name.size() - kLocal.size()));
  if (prefix.find(':') != std::string::npos || *root.attribute(("xmlns:" + prefix).c_str()).value() == '\0')
    return std::nullopt;
  return prefix;
}

// An element's content: all its text and CDATA pieces in order, which a
// comment or a processing instruction between them does not end. Most
// elements have one piece, handed back where the parser left it (a `values`
// text taken ahead is found there); only pieces that must be joined are
// copied, into `joined`. Zero-terminated either way.
std::string_view content(pugi::xml_node node, std::string* joined) {
  std::string_view first = "";
  bool found = false, several = false;
  for (pugi::xml_node piece = node.first_child(); piece; piece = piece.next_sibling()) {
    if (piece.type() != pugi::node_pcdata && piece.type() != pugi::node_cdata) continue;
    const std::string_view text = piece.value();
    if (!found) {
      first = text;
      found = true;
      continue;
    }
    if (!several) joined->assign(first);
    several = true;
    joined->append(text);
  }
  return several ? std::string_view(*joined) : first;
}

// The `parameter` children of a node; a parameter whose group is absent or
// empty belongs to no section.
void read_parameters(pugi::xml_node node, const ElementNames& names, ParameterSet* set) {
  std::vector<const char*> groups;
  std::string joined;
  for (pugi::xml_node parameter : node.children(names.parameter.c_str())) {
    set->parameters.push_back({utf16(parameter.attribute("name").value()), utf16(content(parameter, &joined))});
    groups.push_back(parameter.attribute("group").value());
  }
  std::unordered_map<std::string, size_t> section_of_group;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (*groups[i] == '\0') continue;
    const auto [found, added] = section_of_group.emplace(groups[i], set->sections.size());
    if (added) set->sections.push_back({utf16(groups[i]), {}});
    set->sections[found->second].parameters.push_back(&set->parameters[i]);
  }
}

// ---- values ----

// A count written as decimal digits only.
bool read_count(const char* text, uint64_t* count) {
  *count = 0;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || *count > UINT32_MAX) return false;
    *count = *count * 10 + static_cast<uint64_t>(*text - '0');
  }
  return true;
}

struct Format {
  const char* name;
  size_t size;   // bytes of one number in the document
  bool integer;  // integers become doubles: every 32-bit one exactly, 64-bit ones rounded to nearest
};
constexpr Format kFormats[] = {{"FLOAT32", 4, false}, {"FLOAT64", 8, false}, {"INT32", 4, true}, {"INT64", 8, true}};

template <class Integer>
void integers_to_doubles(const unsigned char* packed, size_t count, double* doubles) {
  for (size_t i = 0; i < count; ++i) {
    Integer number;
    std::memcpy(&number, packed + i * sizeof number, sizeof number);
    doubles[i] = static_cast<double>(number);
  }
}

bool is_base64_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// What is wrong with a `values` element that does not decode, in words
// that follow "the values of ...".
std::string values_problem(const ValuesText& source) {
  const Format* format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                      [&](const Format& f) { return std::strcmp(f.name, source.format) == 0; });
  if (format == std::end(kFormats))
    return std::string("have the format \"") + source.format + "\", which is none of FLOAT32, FLOAT64, INT32, INT64";
  if (std::strcmp(source.byte_order, "INTEL") != 0 && std::strcmp(source.byte_order, "MOTOROLA") != 0)
    return std::string("have the byte order \"") + source.byte_order + "\", which is neither INTEL nor MOTOROLA";
  uint64_t count = 0;
  if (!read_count(source.count, &count)) return std::string("have numvalues \"") + source.count + "\", not a count";
  uint64_t digits = 0;
  for (size_t i = 0; i < source.length; ++i) {
    const char c = source.text[i];
    if (is_base64_digit(c)) {
      ++digits;
    } else if (c != '=' && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      return "are not base64";
    }
  }
  const uint64_t held = digits * 6 / 8 / format->size;
  if (held != count) {
    return "hold " + std::to_string(held) + " number" + (held == 1 ? "" : "s") + " where numvalues says " +
           std::to_string(count);
  }
  return "are not the base64 of the " + std::to_string(count) + " numbers numvalues says";
}

// A `values` element of the tree, unless its text was taken ahead. `why`,
// when given, learns what is wrong with one that does not decode.
bool read_values(pugi::xml_node node, const ValuesAhead& ahead, ValueBlocks* blocks, Values* values,
                 std::string* why) {
  std::string joined;
  const std::string_view text = content(node, &joined);
  switch (ahead.take(text.data(), values)) {
    case ValuesAhead::Taken::kDecoded: return true;
    case ValuesAhead::Taken::kMalformed: return false;
    case ValuesAhead::Taken::kNo: break;
  }
  const ValuesText source{node.attribute("format").value(), node.attribute("byteorder").value(),
                          node.attribute("numvalues").value(), text.data(), text.size()};
  if (decode_values(source, nullptr, blocks, values)) return true;
  if (why != nullptr) *why = values_problem(source);
  return false;
}

// The Y values of a Ydata or the X values of an Xdata: its first `values`
// child, if any, and its units, by code and as written.
bool read_axis(pugi::xml_node node, const ElementNames& names, const ValuesAhead& ahead, ValueBlocks* blocks,
               Values* values, std::string* why) {
  const pugi::xml_node array = node.child(names.values.c_str());
  const bool read = !array || read_values(array, ahead, blocks, values, why);
  const char* units = node.attribute("units").value();
  values->units = unit_code(units);
  values->units_name = utf16(units);
  return read;
}

// The Xdata `element` (from 0) of a trace, or its Ydata `child`, in the
// words of a refusal.
std::string axis_name(size_t element, std::optional<size_t> child) {
  const std::string xdata = element == 0 ? "its Xdata" : "its Xdata " + std::to_string(element + 1);
  if (!child) return xdata;
  if (element == 0 && *child == 0) return "its Ydata";
  return "Ydata " + std::to_string(*child + 1) + " of " + xdata;
}

// ---- dates ----

// Reads `digits` decimal digits at *at.
bool read_digits(const char** at, int digits, WORD* value) {
  *value = 0;
  for (int i = 0; i < digits; ++i, ++*at) {
    if (**at < '0' || **at > '9') return false;
    *value = static_cast<WORD>(*value * 10 + (**at - '0'));
  }
  return true;
}

bool read_literal(const char** at, char literal) {
  if (**at != literal) return false;
  ++*at;
  return true;
}

const char* skip_blanks(const char* at) {
  while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
  return at;
}

// An xsd:dateTime "YYYY-MM-DDThh:mm:ss", optionally with a fraction of a
// second and a zone, as the wall-clock time written: the native stored time
// is a local count, so a spectrum collected at 14:05 keeps 14:05 whatever
// zone the document names. The fraction of a second is dropped.
bool read_date(const char* text, DATE* date) {
  const char* at = skip_blanks(text);
  SYSTEMTIME time{};
  if (!read_digits(&at, 4, &time.wYear) || !read_literal(&at, '-') || !read_digits(&at, 2, &time.wMonth) ||
      !read_literal(&at, '-') || !read_digits(&at, 2, &time.wDay) || !read_literal(&at, 'T') ||
      !read_digits(&at, 2, &time.wHour) || !read_literal(&at, ':') || !read_digits(&at, 2, &time.wMinute) ||
      !read_literal(&at, ':') || !read_digits(&at, 2, &time.wSecond)) {
    return false;
  }
  if (read_literal(&at, '.')) {
    if (*at < '0' || *at > '9') return false;
    while (*at >= '0' && *at <= '9') ++at;
  }
  WORD zone_part;
  if (!read_literal(&at, 'Z') && (*at == '+' || *at == '-')) {
    ++at;
    if (!read_digits(&at, 2, &zone_part) || !read_literal(&at, ':') || !read_digits(&at, 2, &zone_part)) return false;
  }
  return *skip_blanks(at) == '\0' && SystemTimeToVariantTime(&time, date);
}

// `why`, when given, learns which values of the trace do not decode, and why.
bool read_trace(pugi::xml_node node, const ElementNames& names, const char* collect_date, const ValuesAhead& ahead,
                ValueBlocks* blocks, Trace* trace, std::string* why) {
  trace->name = utf16(node.attribute("name").value());
  trace->has_date = read_date(collect_date, &trace->date);
  read_parameters(node, names, &trace->sections);
  std::string problem;
  std::string* const wanted = why != nullptr ? &problem : nullptr;
  auto refused = [&](std::optional<size_t> child) {
    if (why != nullptr) *why = "the values of " + axis_name(trace->elements.size() - 1, child) + " " + problem;
    return false;
  };
  for (pugi::xml_node xdata : node.children(names.xdata.c_str())) {
    Element& element = trace->elements.emplace_back();
    read_parameters(xdata, names, &element.groups);
    if (!read_axis(xdata, names, ahead, blocks, &element.x, wanted)) return refused(std::nullopt);
    for (pugi::xml_node ydata : xdata.children(names.ydata.c_str())) {
      if (!read_axis(ydata, names, ahead, blocks, &element.children.emplace_back(), wanted))
        return refused(element.children.size() - 1);
    }
  }
  return true;
}

}  // namespace

unsigned char* in_place_start(const char* text) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  return reinterpret_cast<unsigned char*>(address - address % sizeof(double));
}

namespace {

// How a `values` element's numbers are laid out, as its attributes say.
struct Layout {
  const Format* format;
  bool big_endian;
  uint64_t count;
  uint64_t size;  // bytes of the numbers in the document
};

// False when the attributes are refused. The text bounds what it decodes
// to, so a count it cannot hold is refused before any block is made for it.
bool read_layout(const ValuesText& source, Layout* layout) {
  layout->format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                [&](const Format& f) { return std::strcmp(f.name, source.format) == 0; });
  layout->big_endian = std::strcmp(source.byte_order, "MOTOROLA") == 0;
  if (layout->format == std::end(kFormats) || (!layout->big_endian && std::strcmp(source.byte_order, "INTEL") != 0) ||
      !read_count(source.count, &layout->count)) {
    return false;
  }
  layout->size = layout->count * layout->format->size;
  return layout->size <= source.length / 4 * 3;
}

}  // namespace

bool decodes_in_place(const ValuesText& source) {
  Layout layout;
  return read_layout(source, &layout) && !layout.format->integer;
}

namespace {

size_t digits_for(const Layout& layout) { return static_cast<size_t>((layout.size + 2) / 3 * 4); }

// The numbers decoded at `packed`, in this machine's byte order; integers
// widened into `block`, which then holds them.
void finish_values(const Layout& layout, unsigned char* packed, std::unique_ptr<double[]> block,
                   ValueBlocks* blocks, Values* values) {
  const Format& format = *layout.format;
  if (layout.big_endian) {
    for (size_t at = 0; at < layout.size; at += format.size) std::reverse(packed + at, packed + at + format.size);
  }
  const auto count = static_cast<size_t>(layout.count);
  if (format.integer && format.size == 4) integers_to_doubles<int32_t>(packed, count, block.get());
  if (format.integer && format.size == 8) integers_to_doubles<int64_t>(packed, count, block.get());
  values->type = format.size == 4 && !format.integer ? VT_R4 : VT_R8;
  values->count = static_cast<ULONG>(layout.count);
  values->data = layout.count == 0 ? nullptr : block != nullptr ? static_cast<const void*>(block.get()) : packed;
  if (block != nullptr) blocks->push_back(std::move(block));
}

}  // namespace

size_t digits_only_length(const ValuesText& source) {
  Layout layout;
  if (!read_layout(source, &layout) || layout.format->integer || digits_for(layout) > source.length) return 0;
  return digits_for(layout);
}

bool decode_digits_in_place(const ValuesText& source, Values* values) {
  Layout layout;
  if (!read_layout(source, &layout) || layout.format->integer || digits_for(layout) != source.length) return false;
  unsigned char* packed = in_place_start(source.text);
  if (!decode_base64_over_digits(const_cast<char*>(source.text), source.length, packed,
                                 static_cast<size_t>(layout.size))) {
    return false;
  }
  finish_values(layout, packed, nullptr, nullptr, values);
  return true;
}

// Floating-point numbers are decoded straight into their place; integers go
// through a block of their own on their way to doubles.
bool decode_values(const ValuesText& source, unsigned char* in_place, ValueBlocks* blocks, Values* values) {
  Layout layout;
  if (!read_layout(source, &layout)) return false;
  const Format& format = *layout.format;
  const auto size = static_cast<size_t>(layout.size);
  // Doubles enough for the numbers as they end up.
  const auto doubles = static_cast<size_t>(format.integer ? layout.count : (layout.size + 7) / sizeof(double));
  std::unique_ptr<double[]> block;
  if (format.integer || in_place == nullptr) block.reset(new double[doubles]);
  std::unique_ptr<unsigned char[]> integers;
  if (format.integer) integers.reset(new unsigned char[size]);
  unsigned char* packed = format.integer        ? integers.get()
                          : in_place != nullptr ? in_place
                                                : reinterpret_cast<unsigned char*>(block.get());
  if (!decode_base64(source.text, source.length, packed, size)) return false;
  finish_values(layout, packed, std::move(block), blocks, values);
  return true;
}

LONG unit_code(const char* name) {
  for (const gamlunits::UnitName& unit : gamlunits::kUnits) {
    if (std::strcmp(unit.name, name) == 0) return unit.reader_code;
  }
  return gamlunits::kOtherReaderCode;
}

HRESULT parse_document(std::unique_ptr<char[]> bytes, size_t size, std::shared_ptr<const Document>* document) {
  return parse_document(std::move(bytes), size, document, ValuesPass::kAhead);
}

namespace {

// Parses as parse_document does; `why`, when given, learns why a document
// is refused.
HRESULT parse(std::unique_ptr<char[]> bytes, size_t size, std::shared_ptr<const Document>* document, ValuesPass pass,
              std::string* why) {
  document->reset();
  auto model = std::make_shared<Document>();
  model->bytes = std::move(bytes);
  ValuesAhead ahead;
  std::pair<char*, size_t> markup{model->bytes.get(), size};
  if (pass == ValuesPass::kAhead) markup = ahead.decode(model->bytes.get(), size, &model->blocks);
  pugi::xml_document xml;
  // Blank pieces of text are kept: between comments or processing
  // instructions they belong to an element's content.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result parsed = xml.load_buffer_inplace(markup.first, markup.second, options);
  if (!parsed) {
    if (why != nullptr) {
      *why = std::string("the document is not well-formed XML: ") + parsed.description() + " at byte " +
             std::to_string(parsed.offset);
    }
    return E_FAIL;
  }
  const std::optional<std::string> prefix = gaml_prefix(xml.document_element());
  if (!prefix) {
    if (why != nullptr) *why = "the document's root element is not GAML";
    return E_FAIL;
  }
  const ElementNames names(*prefix);
  for (pugi::xml_node experiment : xml.document_element().children(names.experiment.c_str())) {
    std::string joined;
    const char* collect_date = content(experiment.child(names.collectdate.c_str()), &joined).data();
    for (pugi::xml_node trace : experiment.children(names.trace.c_str())) {
      Trace& read = model->traces.emplace_back();
      if (!read_trace(trace, names, collect_date, ahead, &model->blocks, &read, why)) {
        if (why != nullptr) *why = gaml_trace_label(model->traces.size() - 1, read.name) + ": " + *why;
        return E_FAIL;
      }
    }
  }
  *document = std::move(model);
  return S_OK;
}

}  // namespace

HRESULT parse_document(std::unique_ptr<char[]> bytes, size_t size, std::shared_ptr<const Document>* document,
                       ValuesPass pass) {
  return parse(std::move(bytes), size, document, pass, nullptr);
}

std::string refusal_of(std::unique_ptr<char[]> bytes, size_t size) {
  std::shared_ptr<const Document> document;
  std::string why;
  parse(std::move(bytes), size, &document, ValuesPass::kFromTree, &why);
  return why;
}

}  // namespace gamlreader
