// Builds the reader's document model from GAML XML with expat, as a
// conforming parser reads it (namespaces, the encoding the document
// declares, the entities of its own document type, expanded within a
// bound): traces in document order across experiments, parameter sections
// by group, Xdata elements with their Ydata children, collection dates,
// unit codes and the base64 `values` arrays decoded into this machine's byte
// order, most of them ahead of the parser (document_ahead.cpp). GAML's
// elements are those in the root's namespace, whatever their prefix. Called
// by the reader object's Load (objects.cpp).
#include "components/gamlreader/document.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <expat.h>

#include "components/gaml/dates.h"
#include "components/gaml/units.h"
#include "components/gamlreader/gamlreader.h"
#include "platform/codepage.h"
#include "platform/timelocale.h"

namespace gamlreader {

namespace {

std::u16string utf16(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (length == 0) return std::u16string();
  // Most names and values are ASCII, whose letters widen as they are.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::u16string(text.begin(), text.end());
  std::u16string wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0)), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// The named sections of a parameter set whose parameters are all read,
// each parameter's group given in `groups`; a parameter whose group is
// absent or empty belongs to no section, and is added to `loose`.
void make_sections(const std::vector<std::string>& groups, ParameterSet* set, std::vector<const Parameter*>* loose) {
  // A trace has a few sections, which are quicker looked along than hashed;
  // past that many, they are hashed.
  constexpr size_t kFewSections = 16;
  std::vector<std::string_view> section_groups;
  std::unordered_map<std::string_view, size_t> section_of_group;
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string_view group = groups[i];
    if (group.empty()) {
      loose->push_back(&set->parameters[i]);
      continue;
    }
    size_t section = section_groups.size();
    if (section_of_group.empty()) {
      const auto found = std::find(section_groups.begin(), section_groups.end(), group);
      section = static_cast<size_t>(found - section_groups.begin());
    } else if (const auto found = section_of_group.find(group); found != section_of_group.end()) {
      section = found->second;
    }
    if (section == section_groups.size()) {
      section_groups.push_back(group);
      set->sections.push_back({utf16(group), {}});
      if (!section_of_group.empty() || section_groups.size() > kFewSections) {
        for (size_t s = section_of_group.size(); s < section_groups.size(); ++s)
          section_of_group.emplace(section_groups[s], s);
      }
    }
    set->sections[section].parameters.push_back(&set->parameters[i]);
  }
}

// ---- values ----

// A count written as decimal digits, with white space around them as an
// XML Schema integer may have.
bool read_count(const char* text, uint64_t* count) {
  *count = 0;
  const char* const end = text + std::strlen(text);
  text = skip_blanks(text, end);
  if (*text < '0' || *text > '9') return false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (*count > UINT32_MAX) return false;
    *count = *count * 10 + static_cast<uint64_t>(*text - '0');
  }
  return skip_blanks(text, end) == end;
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

// Whether the text is decimal numbers (a sign, digits, a point, an
// exponent, or NaN and infinities in any case) apart from white space or
// commas between them, as a program writes them that does not know GAML
// packs them.
bool is_decimal_text(const char* text, size_t length) {
  const char* const end = text + length;
  bool any = false;
  const auto digits = [&](const char** at) {
    const char* from = *at;
    while (*at < end && **at >= '0' && **at <= '9') ++*at;
    return *at > from;
  };
  // A word of the ones that stand for no finite number, as a whole.
  const auto word = [&](const char** at) {
    for (const std::string_view name : {"infinity", "inf", "nan"}) {
      if (static_cast<size_t>(end - *at) < name.size()) continue;
      const bool same = std::equal(name.begin(), name.end(), *at, [](char wanted, char c) {
        return wanted == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      });
      if (same) {
        *at += name.size();
        return true;
      }
    }
    return false;
  };
  for (const char* at = text; at < end;) {
    if (is_blank(*at) || *at == ',') {
      ++at;
      continue;
    }
    if (*at == '+' || *at == '-') ++at;
    if (word(&at)) {
      if (at < end && !is_blank(*at) && *at != ',') return false;
      any = true;
      continue;
    }
    const bool whole = digits(&at);
    const bool fraction = at < end && *at == '.' && (++at, digits(&at));
    if (!whole && !fraction) return false;
    if (at < end && (*at == 'e' || *at == 'E')) {
      ++at;
      if (at < end && (*at == '+' || *at == '-')) ++at;
      if (!digits(&at)) return false;
    }
    if (at < end && !is_blank(*at) && *at != ',') return false;
    any = true;
  }
  return any;
}

// What is wrong with a `values` element that does not decode, in words
// that follow "the values of ...".
std::string values_problem(const ValuesText& source) {
  const Format* format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                      [&](const Format& f) { return std::strcmp(f.name, source.format) == 0; });
  if (*source.format == '\0') return "have no format";
  if (format == std::end(kFormats))
    return std::string("have the format \"") + source.format + "\", which is none of FLOAT32, FLOAT64, INT32, INT64";
  if (*source.byte_order == '\0') return "have no byte order";
  if (std::strcmp(source.byte_order, "INTEL") != 0 && std::strcmp(source.byte_order, "MOTOROLA") != 0)
    return std::string("have the byte order \"") + source.byte_order + "\", which is neither INTEL nor MOTOROLA";
  uint64_t count = 0;
  if (*source.count == '\0') return "have no numvalues";
  if (!read_count(source.count, &count)) return std::string("have numvalues \"") + source.count + "\", not a count";
  if (is_decimal_text(source.text, source.length))
    return std::string("are decimal numbers, and GAML holds them as the base64 of packed ") + format->name + " numbers";
  uint64_t digits = 0, pads = 0;
  for (size_t i = 0; i < source.length; ++i) {
    const char c = source.text[i];
    if (is_base64_digit(c)) {
      ++digits;
    } else if (c == '=') {
      ++pads;
    } else if (!is_blank(c)) {
      return "are not base64";
    }
  }
  const uint64_t held = digits * 6 / 8 / format->size;
  if (held != count) {
    return "hold " + std::to_string(held) + " number" + (held == 1 ? "" : "s") + " where numvalues says " +
           std::to_string(count);
  }
  // Base64 ends its last group of two or three digits with "==" or "=".
  if (pads == 0 && digits % 4 >= 2)
    return std::string("end without the padding \"") + (digits % 4 == 2 ? "==" : "=") + "\" that base64 ends them with";
  return "are not the base64 of the " + std::to_string(count) + " numbers numvalues says";
}

// ---- dates ----

// A collectdate as the local time, in the converting process's zone, of
// the instant it names: a date with a zone is moved to that local time, one
// without is the local time written. A fraction of a second is dropped.
bool read_date(const std::string& text, DATE* date) {
  const std::optional<gamldates::WrittenDate> written = gamldates::read(text);
  if (!written) return false;
  int64_t local = gamldates::seconds_as_utc(*written);
  if (written->zone) {
    std::tm moved{};
    if (!platform::local_from_calendar(local - *written->zone * 60, &moved)) return false;
    local = gamldates::seconds_as_utc_of(moved);
  }
  const gamldates::WrittenDate fields = gamldates::fields_of(local);
  if (fields.year < 1 || fields.year > 0xFFFF) return false;
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(fields.year);
  time.wMonth = static_cast<WORD>(fields.month);
  time.wDay = static_cast<WORD>(fields.day);
  time.wHour = static_cast<WORD>(fields.hour);
  time.wMinute = static_cast<WORD>(fields.minute);
  time.wSecond = static_cast<WORD>(fields.second);
  return SystemTimeToVariantTime(&time, date);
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
bool decode_values(const ValuesText& source, unsigned char* into, ValueBlocks* blocks, Values* values) {
  Layout layout;
  if (!read_layout(source, &layout)) return false;
  const Format& format = *layout.format;
  const auto size = static_cast<size_t>(layout.size);
  // Doubles enough for the numbers as they end up.
  const auto doubles = static_cast<size_t>(format.integer ? layout.count : (layout.size + 7) / sizeof(double));
  std::unique_ptr<double[]> block;
  if (format.integer || into == nullptr) block.reset(new double[doubles]);
  std::unique_ptr<unsigned char[]> integers;
  if (format.integer) integers.reset(new unsigned char[size]);
  unsigned char* packed = format.integer    ? integers.get()
                          : into != nullptr ? into
                                            : reinterpret_cast<unsigned char*>(block.get());
  if (!decode_base64(source.text, source.length, packed, size)) return false;
  finish_values(layout, packed, std::move(block), blocks, values);
  return true;
}

DocumentStart document_start(const char* bytes, size_t size) {
  const char* const end = bytes + size;
  DocumentStart start{size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3u : 0u, ""};
  const char* at = bytes + start.byte_order_mark;
  if (end - at < 6 || std::memcmp(at, "<?xml", 5) != 0 || !is_blank(at[5])) return start;
  const std::string_view text(at, static_cast<size_t>(end - at));
  const std::string_view declaration = text.substr(0, text.find("?>"));
  if (declaration.size() == text.size()) return start;
  const size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return start;
  const char* const declaration_end = at + declaration.size();
  at = skip_blanks(at + name + 8, declaration_end);
  if (at == declaration_end || *at != '=') return start;
  at = skip_blanks(at + 1, declaration_end);
  if (at == declaration_end || (*at != '"' && *at != '\'')) return start;
  const char* const name_end =
      static_cast<const char*>(std::memchr(at + 1, *at, static_cast<size_t>(declaration_end - at - 1)));
  if (name_end != nullptr) start.encoding.assign(at + 1, name_end);
  return start;
}

// A text that is not digits alone is decoded aside: the decoding may find
// it malformed after its start is overwritten.
bool decode_values_ahead(const ValuesText& source, std::vector<unsigned char>* scratch, ValueBlocks* blocks,
                         Values* values) {
  Layout layout;
  if (!read_layout(source, &layout)) return false;
  if (layout.format->integer) return decode_values(source, nullptr, blocks, values);
  scratch->resize(std::max({scratch->size(), static_cast<size_t>(layout.size), size_t{1}}));
  if (!decode_values(source, scratch->data(), nullptr, values)) return false;
  unsigned char* const packed = in_place_start(source.text);
  if (layout.size > 0) std::memcpy(packed, scratch->data(), static_cast<size_t>(layout.size));
  values->data = layout.size > 0 ? packed : nullptr;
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

// ---- the XML ----

// Between a namespace's name and an element's local name in the names
// expat hands over; no XML 1.0 text holds it.
constexpr XML_Char kNamespaceEnd = '\x01';

// Entities may add to a document at most as many bytes as it has, or
// kEntityRoom to a smaller one: a GAML document needs no more, and the
// model's text costs a few bytes for each byte they add.
constexpr unsigned long long kEntityRoom = 8u << 20;

// The encodings expat reads itself; any other a document declares is read
// through the system's converter.
bool is_expat_encoding(const std::string& name) {
  for (const char* known : {"UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE", "ISO-8859-1", "US-ASCII"}) {
    if (_stricmp(name.c_str(), known) == 0) return true;
  }
  return false;
}

// What an open element is to the model: a GAML element read at its place,
// or anything else, whose content is passed over.
// A GAML element that holds data the model does not keep is kPassed: it is
// named for the notes and passed over.
enum class Kind {
  kOther, kRoot, kExperiment, kCollectdate, kTrace, kParameter, kXdata, kYdata, kXValues, kYValues, kPassed
};

// Builds the model from expat's calls, element by element. Only GAML's
// elements are read: those in the root's namespace (none for a root of no
// namespace), whatever prefix names them, each where GAML places it; any
// other element is passed over with all it holds.
class Reading {
 public:
  Reading(XML_Parser parser, const char* markup, const TextsAhead& ahead, Document* model, std::string* why)
      : parser_(parser), markup_(markup), ahead_(ahead), model_(model), why_(why) {}

  static void XMLCALL started(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Reading*>(self)->start(name, attributes);
  }
  static void XMLCALL ended(void* self, const XML_Char*) { static_cast<Reading*>(self)->end(); }
  static void XMLCALL text(void* self, const XML_Char* text, int length) {
    static_cast<Reading*>(self)->add_text(text, static_cast<size_t>(length));
  }
  // An entity whose text is not in the document (external, or declared
  // only in an external subset, which is not read) ends the reading.
  static void XMLCALL skipped(void* self, const XML_Char* name, int parameter_entity) {
    if (parameter_entity != 0) return;
    static_cast<Reading*>(self)->refuse_entity(name);
  }
  static void XMLCALL declared(void* self, const XML_Char* name, int parameter_entity, const XML_Char*, int,
                               const XML_Char*, const XML_Char* system_id, const XML_Char*, const XML_Char*) {
    auto* reading = static_cast<Reading*>(self);
    if (parameter_entity == 0 && system_id != nullptr) reading->external_.emplace(system_id, name);
  }
  static int XMLCALL external(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char* system_id,
                              const XML_Char*) {
    auto* reading = static_cast<Reading*>(XML_GetUserData(parser));
    const auto found = reading->external_.find(system_id != nullptr ? system_id : "");
    reading->entity_refused_ = found != reading->external_.end() ? found->second : "?";
    return XML_STATUS_ERROR;
  }

  // What the document's reading found that refuses it.
  bool root_is_gaml() const { return root_is_gaml_; }
  const std::string& entity_refused() const { return entity_refused_; }
  bool failed() const { return failed_; }

 private:
  struct Attributes {
    const XML_Char** pairs;
    const char* operator[](const char* wanted) const {
      for (const XML_Char** at = pairs; *at != nullptr; at += 2) {
        if (std::strcmp(*at, wanted) == 0) return at[1];
      }
      return "";
    }
  };

  // Whether the element is GAML's of that local name.
  bool is(const XML_Char* name, const char* local) const {
    if (namespace_.empty()) return std::strcmp(name, local) == 0;
    return std::strncmp(name, namespace_.data(), namespace_.size()) == 0 && name[namespace_.size()] == kNamespaceEnd &&
           std::strcmp(name + namespace_.size() + 1, local) == 0;
  }

  Trace& trace() { return model_->traces.back(); }
  Element& element() { return trace().elements.back(); }

  Kind kind_of(const XML_Char* name) const {
    switch (open_.empty() ? Kind::kOther : open_.back()) {
      case Kind::kRoot:
        if (is(name, "parameter")) return Kind::kParameter;
        return is(name, "experiment") ? Kind::kExperiment : Kind::kOther;
      case Kind::kExperiment:
        if (is(name, "collectdate") && !date_seen_) return Kind::kCollectdate;
        if (is(name, "parameter")) return Kind::kParameter;
        return is(name, "trace") ? Kind::kTrace : Kind::kOther;
      case Kind::kTrace:
        if (is(name, "parameter")) return Kind::kParameter;
        if (is(name, "coordinates")) return Kind::kPassed;
        return is(name, "Xdata") ? Kind::kXdata : Kind::kOther;
      case Kind::kXdata:
        if (is(name, "parameter")) return Kind::kParameter;
        if (is(name, "values")) return x_values_seen_ ? Kind::kPassed : Kind::kXValues;
        if (is(name, "altXdata")) return Kind::kPassed;
        return is(name, "Ydata") ? Kind::kYdata : Kind::kOther;
      case Kind::kYdata:
        if (is(name, "parameter")) return Kind::kParameter;
        if (is(name, "peaktable")) return Kind::kPassed;
        return is(name, "values") ? (y_values_seen_ ? Kind::kPassed : Kind::kYValues) : Kind::kOther;
      default: return Kind::kOther;
    }
  }

  void start(const XML_Char* name, const XML_Char** pairs) {
    const Attributes attributes{pairs};
    if (open_.empty() && !root_seen_) {
      root_seen_ = true;
      const char* local = std::strrchr(name, kNamespaceEnd);
      root_is_gaml_ = std::strcmp(local != nullptr ? local + 1 : name, "GAML") == 0;
      if (local != nullptr) namespace_.assign(name, static_cast<size_t>(local - name));
      open_.push_back(root_is_gaml_ ? Kind::kRoot : Kind::kOther);
      return;
    }
    const Kind kind = open_.back() == Kind::kOther ? Kind::kOther : kind_of(name);
    open_.push_back(kind);
    switch (kind) {
      case Kind::kExperiment:
        experiment_traces_ = model_->traces.size();
        model_->experiments.emplace_back();
        date_seen_ = false;
        break;
      case Kind::kCollectdate:
        date_seen_ = true;
        text_.clear();
        break;
      case Kind::kTrace: {
        Trace& trace = model_->traces.emplace_back();
        trace.name = utf16(attributes["name"]);
        trace.experiment = model_->experiments.size() - 1;
        trace_groups_.clear();
        problems_.clear();
        passed_count_.clear();
        break;
      }
      case Kind::kParameter:
        parameter_name_ = attributes["name"];
        parameter_group_ = attributes["group"];
        text_.clear();
        break;
      case Kind::kXdata:
        element_groups_.clear();
        set_units(attributes["units"], &trace().elements.emplace_back().x);
        x_values_seen_ = false;
        break;
      case Kind::kYdata:
        set_units(attributes["units"], &element().children.emplace_back());
        y_values_seen_ = false;
        break;
      case Kind::kPassed: pass_over(name); break;
      case Kind::kXValues:
      case Kind::kYValues:
        (kind == Kind::kXValues ? x_values_seen_ : y_values_seen_) = true;
        text_.clear();
        taken_ = take_values(kind == Kind::kXValues ? &element().x : &element().children.back());
        if (taken_) break;
        format_ = attributes["format"];
        byte_order_ = attributes["byteorder"];
        count_ = attributes["numvalues"];
        break;
      default: break;
    }
  }

  // Names the element passed over after where it stands: its local name,
  // its number among those of its name there from the second on, and what
  // holds it (a values element counts the one read).
  void pass_over(const XML_Char* name) {
    const char* end_of_namespace = std::strrchr(name, kNamespaceEnd);
    const std::string local = end_of_namespace != nullptr ? end_of_namespace + 1 : name;
    const Kind within = open_[open_.size() - 2];
    std::string holder;
    if (within == Kind::kXdata) holder = gaml_axis_name(trace().elements.size() - 1, std::nullopt);
    if (within == Kind::kYdata) holder = gaml_axis_name(trace().elements.size() - 1, element().children.size() - 1);
    int& count = passed_count_[holder + "/" + local];
    count += local == "values" && count == 0 ? 2 : 1;
    const std::string named = (holder.empty() ? "its " : "") + local + (count > 1 ? " " + std::to_string(count) : "") +
                              (holder.empty() ? "" : " of " + holder);
    trace().passed_over.push_back(utf16(named));
  }

  static void set_units(const char* units, Values* values) {
    values->units = unit_code(units);
    values->units_name = utf16(units);
  }

  // Where the start tag just read stands in what expat reads.
  const char* tag() const { return markup_ + XML_GetCurrentByteIndex(parser_); }

  // What the pass ahead made of the values element just started; its
  // numbers, where it decoded them, go into `values`, which keeps its units.
  bool take_values(Values* values) {
    if (markup_ == nullptr) return false;
    Values units = std::move(*values);
    const bool taken = ahead_.take(tag(), values);
    values->units = units.units;
    values->units_name = std::move(units.units_name);
    return taken;
  }

  void add_text(const XML_Char* text, size_t length) {
    switch (open_.empty() ? Kind::kOther : open_.back()) {
      case Kind::kXValues:
      case Kind::kYValues:
      case Kind::kCollectdate:
      case Kind::kParameter: text_.append(text, length); break;
      default: break;
    }
  }

  void end() {
    const Kind kind = open_.back();
    open_.pop_back();
    switch (kind) {
      case Kind::kCollectdate:
        model_->experiments.back().dated = true;
        model_->experiments.back().date = utf16(text_);
        date_ = text_;
        break;
      case Kind::kParameter: end_parameter(); break;
      case Kind::kXValues:
      case Kind::kYValues: read_values(kind == Kind::kXValues); break;
      case Kind::kXdata: {
        Element& ended = element();
        make_sections(element_groups_, &ended.groups, &trace().loose);
        for (const Parameter& parameter : ended.child_parameters) trace().loose.push_back(&parameter);
        break;
      }
      case Kind::kTrace: end_trace(); break;
      case Kind::kExperiment: {
        DATE date = 0.0;
        const bool has_date = date_seen_ && read_date(date_, &date);
        for (size_t i = experiment_traces_; i < model_->traces.size(); ++i) {
          model_->traces[i].has_date = has_date;
          model_->traces[i].date = has_date ? date : 0.0;
        }
        break;
      }
      default: break;
    }
  }

  // Decodes the values just ended, unless a trace before was refused; a
  // problem is kept under where the values stand, so that the first of the
  // trace in its order is told.
  void read_values(bool x) {
    const size_t at_element = trace().elements.size() - 1;
    const std::optional<size_t> child =
        x ? std::nullopt : std::optional<size_t>(element().children.size() - 1);
    Values* values = x ? &element().x : &element().children.back();
    if (failed_ || taken_) return;
    const ValuesText source{format_.c_str(), byte_order_.c_str(), count_.c_str(), text_.c_str(), text_.size()};
    const LONG units = values->units;
    std::u16string units_name = std::move(values->units_name);
    const bool decoded = decode_values(source, nullptr, &model_->blocks, values);
    values->units = units;
    values->units_name = std::move(units_name);
    if (!decoded) problems_.push_back({at_element, child, why_ != nullptr ? values_problem(source) : ""});
  }

  // A parameter belongs to what holds it: a section of its trace or a group
  // of its Xdata, its Ydata's, its experiment's or the document's.
  void end_parameter() {
    Parameter parameter{utf16(parameter_name_), utf16(text_)};
    switch (open_.back()) {
      case Kind::kTrace:
        trace().sections.parameters.push_back(std::move(parameter));
        trace_groups_.push_back(parameter_group_);
        break;
      case Kind::kXdata:
        element().groups.parameters.push_back(std::move(parameter));
        element_groups_.push_back(parameter_group_);
        break;
      case Kind::kYdata: element().child_parameters.push_back(std::move(parameter)); break;
      case Kind::kExperiment: model_->experiments.back().parameters.push_back(std::move(parameter)); break;
      default: model_->parameters.push_back(std::move(parameter)); break;
    }
  }

  void end_trace() {
    // The trace's own loose parameters come before its elements'.
    std::vector<const Parameter*> loose;
    make_sections(trace_groups_, &trace().sections, &loose);
    trace().loose.insert(trace().loose.begin(), loose.begin(), loose.end());
    if (failed_ || problems_.empty()) return;
    const auto first = std::min_element(problems_.begin(), problems_.end(), [](const Problem& a, const Problem& b) {
      return std::make_pair(a.element, a.child ? *a.child + 1 : 0) <
             std::make_pair(b.element, b.child ? *b.child + 1 : 0);
    });
    failed_ = true;
    if (why_ != nullptr) {
      *why_ = gaml_trace_label(model_->traces.size() - 1, trace().name) + ": the values of " +
              gaml_axis_name(first->element, first->child) + " " + first->problem;
    }
  }

  void refuse_entity(const char* name) {
    entity_refused_ = *name != '\0' ? name : "?";
    XML_StopParser(parser_, XML_FALSE);
  }

  struct Problem {
    size_t element;
    std::optional<size_t> child;
    std::string problem;
  };

  XML_Parser parser_;
  const char* markup_;  // what expat reads, where the pass ahead copied it; null where it is the document
  const TextsAhead& ahead_;
  Document* model_;
  std::string* why_;
  std::string namespace_;
  bool root_seen_ = false, root_is_gaml_ = false;
  std::vector<Kind> open_;
  std::string text_;  // of the open element that is read
  size_t experiment_traces_ = 0;
  bool date_seen_ = false;
  std::string date_;
  std::vector<std::string> trace_groups_, element_groups_;
  std::string parameter_name_, parameter_group_;
  bool x_values_seen_ = false, y_values_seen_ = false;
  std::string format_, byte_order_, count_;
  bool taken_ = false;  // the values just started were decoded ahead
  std::vector<Problem> problems_;  // of the trace being read
  std::unordered_map<std::string, int> passed_count_;  // of the trace being read, by holder and name
  bool failed_ = false;
  std::string entity_refused_;
  std::unordered_map<std::string, std::string> external_;  // entity names by system identifier
};

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Parses as parse_document does; `why`, when given, learns why a document
// is refused.
HRESULT parse(std::unique_ptr<char[]> bytes, size_t size, std::shared_ptr<const Document>* document, ValuesPass pass,
              std::string* why) {
  document->reset();
  auto model = std::make_shared<Document>();
  // A document in an encoding expat does not read is read as UTF-8 made by
  // the system's converter, past a UTF-8 byte order mark, as expat reads
  // on past one in the encoding declared; offsets are told in the
  // document's own bytes.
  const DocumentStart start = document_start(bytes.get(), size);
  const std::string& encoding = start.encoding;
  const bool recoded = !encoding.empty() && !is_expat_encoding(encoding) && _stricmp(encoding.c_str(), "utf8") != 0;
  std::string utf8;
  if (recoded) {
    size_t bad_at = 0;
    const char* const recoded_from = bytes.get() + start.byte_order_mark;
    switch (platform::utf8_from(encoding, recoded_from, size - start.byte_order_mark, &utf8, &bad_at)) {
      case platform::Recoding::kDone: break;
      case platform::Recoding::kUnknown:
        if (why != nullptr) *why = "the document's encoding \"" + encoding + "\" is none that this system reads";
        return E_FAIL;
      case platform::Recoding::kBadByte:
        if (why != nullptr) {
          *why = "the document is not well-formed XML: a character that is not " + encoding + " at byte " +
                 std::to_string(start.byte_order_mark + bad_at);
        }
        return E_FAIL;
    }
    size = utf8.size();
    bytes.reset(new char[size]);
    std::memcpy(bytes.get(), utf8.data(), size);
    std::string().swap(utf8);
  }
  model->bytes = std::move(bytes);
  TextsAhead ahead;
  std::pair<char*, size_t> markup{model->bytes.get(), size};
  if (pass == ValuesPass::kAhead && !recoded) markup = ahead.decode(model->bytes.get(), size, &model->blocks);
  const bool as_utf8 = recoded || (!encoding.empty() && _stricmp(encoding.c_str(), "utf8") == 0);
  const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
      XML_ParserCreateNS(as_utf8 ? "UTF-8" : nullptr, kNamespaceEnd));
  if (!parser) throw std::bad_alloc();
  Reading reading(parser.get(), markup.first != model->bytes.get() ? markup.first : nullptr, ahead, model.get(), why);
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), &Reading::started, &Reading::ended);
  XML_SetCharacterDataHandler(parser.get(), &Reading::text);
  XML_SetSkippedEntityHandler(parser.get(), &Reading::skipped);
  XML_SetEntityDeclHandler(parser.get(), &Reading::declared);
  XML_SetExternalEntityRefHandler(parser.get(), &Reading::external);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // expat refuses once the bytes it has read and those entities added come
  // to the room, and entities added more than `room` for every `size` bytes
  // read: never more than the room, as what it reads is at most the
  // document. The pass ahead takes nothing from a document that declares
  // entities, so expat reads the same bytes of it either way.
  const unsigned long long room = std::max<unsigned long long>(size, kEntityRoom);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(
      parser.get(), 1.0f + static_cast<float>(room) / static_cast<float>(std::max<size_t>(size, 1)));
  XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), room);
  // expat takes at most INT_MAX bytes a call.
  constexpr size_t kLargestPiece = size_t{1} << 30;
  XML_Status status = XML_STATUS_OK;
  size_t fed = 0;
  do {
    const size_t piece = std::min(markup.second - fed, kLargestPiece);
    status = XML_Parse(parser.get(), markup.first + fed, static_cast<int>(piece), fed + piece == markup.second);
    fed += piece;
  } while (status == XML_STATUS_OK && fed < markup.second);
  if (status != XML_STATUS_OK) {
    const XML_Error error = XML_GetErrorCode(parser.get());
    if (error == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    if (why != nullptr) {
      auto offset = static_cast<size_t>(XML_GetCurrentByteIndex(parser.get()));
      if (recoded) {
        offset = start.byte_order_mark + platform::length_in(encoding, model->bytes.get(), std::min(offset, size));
      }
      if (!reading.entity_refused().empty()) {
        *why = "the document uses the entity " + reading.entity_refused() +
               ", whose text is not in the document, and the reader reads no other file";
      } else if (error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH) {
        *why = "the document's entities would add more than " + std::to_string(room) + " bytes to it, at byte " +
               std::to_string(offset);
      } else {
        *why = std::string("the document is not well-formed XML: ") + XML_ErrorString(error) + " at byte " +
               std::to_string(offset);
      }
    }
    return E_FAIL;
  }
  if (!reading.root_is_gaml()) {
    if (why != nullptr) *why = "the document's root element is not GAML";
    return E_FAIL;
  }
  if (reading.failed()) return E_FAIL;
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
