// Builds the GAML document of native spectra with pugixml: each spectrum's
// title, collection time, X and Y values and units, history, the bench and
// collection parameters of its header, and its stored interferograms, each
// written where and as the converter's GAML import reads it, with as many X
// values as Y values, as other readers pair them. Values go as base64 of
// little-endian 32-bit floats, so that they come back bit for bit; numbers
// in text use "." whatever the locale. Called by the export converter
// object (converter.cpp).
#include "components/gamlwriter/document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "components/gaml/collection_time.h"
#include "components/gaml/history.h"
#include "components/gaml/units.h"
#include "converter/gamlcodes.h"
#include "platform/codepage.h"
#include "apcomlib/util/util.h"

namespace gamlexport {

namespace {

constexpr char kBenchInfo[] = "Bench Info";
constexpr char kSpectrumHeader[] = "Spectrum Header";
constexpr char kHistory[] = "History";
constexpr char kBackgroundHeader[] = "Archived Background Interferogram Header";
constexpr char kSampleHeader[] = "Archived Sample Interferogram Header";
// The units of a header code that no GAML name gives back; the reader
// takes it, as any name it does not know, for the header's "other" unit.
constexpr char kUnknownUnits[] = "UNKNOWN";
// No detector or beam splitter: the import turns a GAML code outside its
// tables into its unknown code.
constexpr int32_t kNoGamlCode = 0;
// The header's X unit of Raman spectra; other spectra are infrared.
constexpr uint32_t kRamanShiftUnits = 32;

// How a header field is written: the import reads a long as a signed 32-bit
// number into the field's bit pattern, a float through a double, a count of
// hundredths as a double, an error map as hexadecimal text, and translates
// detector and beam-splitter codes.
enum class Kind { kLong, kFloat, kCount, kHex, kDetector, kBeamSplitter };

struct Field {
  const char* name;
  size_t offset;  // in AP41_HEADERDATA
  Kind kind;
};

#define GAML_FIELD(name, kind) {#name, offsetof(AP41_HEADERDATA, name), kind}
constexpr Field kBenchInfoFields[] = {
    GAML_FIELD(BenchID, Kind::kLong),          GAML_FIELD(Gain, Kind::kFloat),
    GAML_FIELD(Velocity, Kind::kFloat),        GAML_FIELD(DetectorID, Kind::kDetector),
    GAML_FIELD(BeamSplitterID, Kind::kBeamSplitter), GAML_FIELD(SourceID, Kind::kLong),
    GAML_FIELD(ADBits, Kind::kLong),           GAML_FIELD(HPF, Kind::kFloat),
    GAML_FIELD(LPF, Kind::kFloat),
};
constexpr Field kSpectrumHeaderFields[] = {
    GAML_FIELD(Duration, Kind::kCount),        GAML_FIELD(LaserFreq, Kind::kFloat),
    GAML_FIELD(FinalPeakPos, Kind::kLong),     GAML_FIELD(NumScanPts, Kind::kLong),
    GAML_FIELD(NumTransformPts, Kind::kLong),  GAML_FIELD(NumPostPeakPts, Kind::kLong),
    GAML_FIELD(NumScans, Kind::kLong),         GAML_FIELD(BKNumScans, Kind::kLong),
    GAML_FIELD(SSP, Kind::kFloat),             GAML_FIELD(ApodID, Kind::kLong),
    GAML_FIELD(BKGain, Kind::kFloat),          GAML_FIELD(PhaseCorrID, Kind::kLong),
    GAML_FIELD(Aperture, Kind::kFloat),        GAML_FIELD(BadScans, Kind::kLong),
    GAML_FIELD(BKBadScans, Kind::kLong),       GAML_FIELD(CollectErrorMap, Kind::kHex),
    GAML_FIELD(BKCollectErrorMap, Kind::kHex),
};
constexpr Field kInterferogramFields[] = {
    GAML_FIELD(NumScans, Kind::kLong),
    GAML_FIELD(FinalPeakPos, Kind::kLong),
    {"Laser", offsetof(AP41_HEADERDATA, LaserFreq), Kind::kFloat},
};
#undef GAML_FIELD

// A number as the import reads it back bit for bit: "." as the decimal
// character whatever the locale, as few digits as that allows.
std::string float_text(float value) {
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  double read = 0.0;
  std::from_chars(text, end, read);
  if (static_cast<float>(read) == value) return std::string(text, end);
  // The shortest text of the float, read as a double, may round to its
  // neighbour; the double's own shortest text does not.
  end = std::to_chars(text, text + sizeof text, static_cast<double>(value)).ptr;
  return std::string(text, end);
}

template <class Number>
Number field_value(const AP41_HEADERDATA& record, size_t offset) {
  Number value;
  std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof value);
  return value;
}

template <class Number>
std::string number_text(Number value, int base = 10) {
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value, base).ptr);
}

template <size_t N>
int32_t gaml_code(const std::pair<int32_t, uint32_t> (&table)[N], uint32_t header_code) {
  for (const auto& [gaml, header] : table) {
    if (header == header_code) return gaml;
  }
  return kNoGamlCode;
}

// The text of a field; empty for a float that is not a number, which no
// text brings back: the import then takes its default.
std::string field_text(const AP41_HEADERDATA& record, const Field& field) {
  const uint32_t bits = field_value<uint32_t>(record, field.offset);
  switch (field.kind) {
    case Kind::kLong: return number_text(static_cast<int32_t>(bits));
    case Kind::kCount: return number_text(bits);
    case Kind::kHex: return "0x" + number_text(bits, 16);
    case Kind::kDetector: return number_text(gaml_code(gamlcodes::kDetectorCodes, bits));
    case Kind::kBeamSplitter: return number_text(gaml_code(gamlcodes::kBeamSplitterCodes, bits));
    case Kind::kFloat: {
      const float value = field_value<float>(record, field.offset);
      return std::isfinite(value) ? float_text(value) : std::string();
    }
  }
  return std::string();
}

// Whether XML 1.0 holds the UTF-16 unit as a character, alone or as
// a reference: not the C0 controls but tab, line feed and carriage return,
// not U+FFFE and U+FFFF, and not half of a surrogate pair.
bool xml_holds(char16_t unit) {
  return unit >= 0x20 ? (unit < 0xD800 || (unit > 0xDFFF && unit < 0xFFFE)) : unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Windows-1252 text as XML's UTF-8, a character XML does not hold as "?";
// `replaced` learns whether there was one. Without `replaced`, the text as
// it is, for a note.
std::string utf8(const char* ansi, size_t length, bool* replaced) {
  if (length == 0) return std::string();
  std::u16string wide(length, u'\0');  // 1252 is one unit per byte
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(length), wide.data(),
                                        static_cast<int>(wide.size()));
  for (int i = 0; i < units; ++i) {
    const bool pair = i + 1 < units && wide[i] >= 0xD800 && wide[i] < 0xDC00 && wide[i + 1] >= 0xDC00 &&
                      wide[i + 1] <= 0xDFFF;
    if (pair) {
      ++i;
    } else if (replaced != nullptr && !xml_holds(wide[i])) {
      wide[i] = u'?';
      *replaced = true;
    }
  }
  std::string text(static_cast<size_t>(units) * 3, '\0');
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), static_cast<int>(text.size()),
                                        nullptr, nullptr);
  text.resize(static_cast<size_t>(bytes > 0 ? bytes : 0));
  return text;
}

const char* units_name(uint32_t header_code) {
  const gamlunits::UnitName* unit = gamlunits::unit_written(header_code);
  return unit != nullptr ? unit->name : kUnknownUnits;
}

// pugixml answers a failed allocation with an empty node or a false
// result; the document would go out short. These make it the exception
// that the converter answers with E_OUTOFMEMORY.
pugi::xml_node add_child(pugi::xml_node parent, const char* name) {
  const pugi::xml_node child = parent.append_child(name);
  if (!child) throw std::bad_alloc();
  return child;
}

void add_attribute(pugi::xml_node node, const char* name, const char* value) {
  if (!node.append_attribute(name).set_value(value)) throw std::bad_alloc();
}

void set_text(pugi::xml_node node, const char* text) {
  if (!node.text().set(text)) throw std::bad_alloc();
}

void add_parameter(pugi::xml_node parent, const char* group, const char* name, const std::string& value) {
  pugi::xml_node parameter = add_child(parent, "parameter");
  add_attribute(parameter, "group", group);
  add_attribute(parameter, "name", name);
  set_text(parameter, value.c_str());
}

template <size_t N>
void add_fields(pugi::xml_node parent, const char* group, const Field (&fields)[N], const AP41_HEADERDATA& record) {
  for (const Field& field : fields) {
    const std::string text = field_text(record, field);
    if (!text.empty()) add_parameter(parent, group, field.name, text);
  }
}

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding, in one line.
std::string base64(const std::vector<uint8_t>& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const uint32_t group = uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kBase64Digits[group >> shift & 63];
  }
  const size_t left = bytes.size() - at;
  if (left > 0) {
    const uint32_t group = uint32_t{bytes[at]} << 16 | (left == 2 ? uint32_t{bytes[at + 1]} << 8 : 0);
    text += kBase64Digits[group >> 18 & 63];
    text += kBase64Digits[group >> 12 & 63];
    text += left == 2 ? kBase64Digits[group >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

// A `values` child of FLOAT32 or FLOAT64 numbers in INTEL byte order.
template <class Number, class Bits>
void add_values(pugi::xml_node axis, const Number* values, size_t count) {
  static_assert(sizeof(Number) == sizeof(Bits));
  std::vector<uint8_t> bytes(count * sizeof(Number));
  for (size_t i = 0; i < count; ++i) {
    Bits bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    for (size_t byte = 0; byte < sizeof bits; ++byte)
      bytes[i * sizeof bits + byte] = static_cast<uint8_t>(bits >> (8 * byte));
  }
  pugi::xml_node node = add_child(axis, "values");
  add_attribute(node, "format", sizeof(Number) == sizeof(float) ? "FLOAT32" : "FLOAT64");
  add_attribute(node, "byteorder", "INTEL");
  add_attribute(node, "numvalues", number_text(count).c_str());
  set_text(node, base64(bytes).c_str());
}

pugi::xml_node add_xdata(pugi::xml_node trace, const AP7_SPECTRUM* spectrum) {
  pugi::xml_node xdata = add_child(trace, "Xdata");
  add_attribute(xdata, "units", units_name(spectrum->header->data.x_units));
  return xdata;
}

// The X of every point, for readers that pair X and Y values point by
// point: the spectrum's grid from its first X to its last, both exactly as
// held, each X between in double precision, so that the spacing read back
// is the one the file holds however many points there are (a float would
// move the millionth X of 4000 to 400 by a twentieth of a step). A
// spectrum of fewer than two points gets both ends all the same, which is
// what keeps its last X.
std::vector<double> x_values(const AP7_SPECTRUM* spectrum) {
  const AP41_HEADERDATA& record = spectrum->header->data;
  const size_t points = record.points;  // a copy: the packed field may sit unaligned
  const double first = record.first_x, last = record.last_x;
  std::vector<double> xs(std::max<size_t>(points, 2));
  for (size_t i = 1; i + 1 < xs.size(); ++i)
    xs[i] = ap7b_EvenX(record.first_x, record.last_x, static_cast<uint32_t>(xs.size()), static_cast<uint32_t>(i));
  xs.front() = first;
  xs.back() = last;
  return xs;
}

// The Xdata's values are the X of every point and its one Ydata holds the Y
// values: the import takes the X range from the two ends and the number of
// points from the Y values.
void add_axes(pugi::xml_node xdata, const AP7_SPECTRUM* spectrum) {
  const AP41_HEADERDATA& record = spectrum->header->data;
  const std::vector<double> xs = x_values(spectrum);
  add_values<double, uint64_t>(xdata, xs.data(), xs.size());
  pugi::xml_node ydata = add_child(xdata, "Ydata");
  add_attribute(ydata, "units", units_name(record.y_units));
  add_values<float, uint32_t>(ydata, ap7b_GetDataPtr(spectrum), record.points);
}

// An interferogram element: its values and the header section the import
// reads it with.
void add_interferogram(pugi::xml_node trace, const AP7_SPECTRUM* interferogram, const char* section) {
  pugi::xml_node xdata = add_xdata(trace, interferogram);
  add_fields(xdata, section, kInterferogramFields, interferogram->header->data);
  add_axes(xdata, interferogram);
}

// The trace of member `member` (from 1); a note where a character of its
// title or history became "?".
void add_trace(pugi::xml_node experiment, const readback::Spectrum& read, size_t member,
               std::vector<std::string>* notes) {
  const AP7_SPECTRUM* spectrum = read.spectrum;
  const AP41_HEADERDATA& record = spectrum->header->data;
  pugi::xml_node trace = add_child(experiment, "trace");
  const size_t title_length = strnlen(record.title, sizeof record.title);
  bool title_replaced = false, history_replaced = false;
  add_attribute(trace, "name", utf8(record.title, title_length, &title_replaced).c_str());
  add_attribute(trace, "technique", record.x_units == kRamanShiftUnits ? "RAMAN" : "FTIR");
  add_fields(trace, kBenchInfo, kBenchInfoFields, record);
  const char* history = ap7d_GetHistoryText(spectrum);
  int line = 0;
  for (const std::string& value : gamlhistory::values(history != nullptr ? history : "")) {
    add_parameter(trace, kHistory, ("line" + number_text(++line)).c_str(),
                  utf8(value.data(), value.size(), &history_replaced));
  }
  pugi::xml_node xdata = add_xdata(trace, spectrum);
  add_fields(xdata, kSpectrumHeader, kSpectrumHeaderFields, record);
  add_axes(xdata, spectrum);
  // Two elements carry the sample interferogram, three the background and
  // then the sample; a background alone has no place.
  if (read.sample != nullptr && read.background != nullptr)
    add_interferogram(trace, read.background, kBackgroundHeader);
  if (read.sample != nullptr) add_interferogram(trace, read.sample, kSampleHeader);
  if (title_replaced || history_replaced) {
    const char* where = title_replaced && history_replaced ? "title and history" : title_replaced ? "title" : "history";
    notes->push_back("member " + number_text(member) + " (\"" + utf8(record.title, title_length, nullptr) +
                     "\"): control characters that a GAML document cannot hold became \"?\", in its " + where);
  }
}

// The document's bytes through the caller's `put`; the first failed write
// is kept. pugixml writes a carriage return of a text as it is, which a
// parser reads as a line feed; written as a reference it is read as itself.
// (It writes one of an attribute as a reference, and none of its own.)
class Writer : public pugi::xml_writer {
 public:
  explicit Writer(const std::function<bool(const char*, size_t)>& put) : put_(put) {}
  void write(const void* data, size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    for (const char* end = bytes + size; bytes != end && ok_;) {
      const char* cr = std::find(bytes, end, '\r');
      ok_ = (cr == bytes || put_(bytes, static_cast<size_t>(cr - bytes))) && (cr == end || put_("&#13;", 5));
      bytes = cr == end ? end : cr + 1;
    }
  }
  bool ok() const { return ok_; }

 private:
  const std::function<bool(const char*, size_t)>& put_;
  bool ok_ = true;
};

}  // namespace

bool write_document(const pugi::xml_document& xml, const std::function<bool(const char*, size_t)>& put) {
  Writer writer(put);
  xml.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  return writer.ok();
}

std::vector<std::string> build_document(const std::vector<readback::Spectrum>& spectra, pugi::xml_document* xml) {
  std::vector<std::string> notes;
  const pugi::xml_node declaration = xml->append_child(pugi::node_declaration);
  if (!declaration) throw std::bad_alloc();
  add_attribute(declaration, "version", "1.0");
  add_attribute(declaration, "encoding", "UTF-8");
  const pugi::xml_node gaml = add_child(*xml, "GAML");
  add_attribute(gaml, "version", "1.20");
  pugi::xml_node experiment;
  GU4_TIME date = 0;
  for (const readback::Spectrum& read : spectra) {
    // A trace's date is its experiment's: a new date, a new experiment.
    const GU4_TIME time = read.spectrum->header->data.time;
    if (!experiment || time != date) {
      experiment = add_child(gaml, "experiment");
      const std::string collected = gamldates::collection_time(time);
      if (!collected.empty()) set_text(add_child(experiment, "collectdate"), collected.c_str());
      date = time;
    }
    add_trace(experiment, read, static_cast<size_t>(&read - spectra.data()) + 1, &notes);
  }
  return notes;
}

}  // namespace gamlexport
