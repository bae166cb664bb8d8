// The header parameters of a spectrum from a GAML trace: title, collection
// time and the bench parameters from the trace's "Bench Info", the X range,
// units and collection parameters from an element's "Spectrum Header", and
// the three parameters of an interferogram's header section. Each value is
// looked up by name, given its fixed default when missing or unconvertible,
// translated where GAML codes differ from the header's, and written through
// the collection header wrapper; a text that gives no value, or another
// than written, is kept for a note. The trace import calls these; the notes
// on what is read past ask which names of a section are read.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "converter/decimalcomma.h"
#include "converter/gamlcodes.h"
#include "converter/importjob.h"

namespace converter {

// A header parameter filled from a GAML parameter: how its text is read (a
// count of hundredths is a double stored in whole hundredths), its value
// when missing or unconvertible, a factor applied to a double, the
// translation of a long, and the wrapper's setter.
struct HeaderField {
  enum Kind { kLong, kDouble, kHundredths, kHex } kind;
  const char16_t* name;
  double fallback;
  double factor;
  uint32_t (*translate)(LONG);
  bool (CCollectionHdr::*set_code)(uint32_t);
  bool (CCollectionHdr::*set_number)(float);
};

namespace {

constexpr char16_t kBenchInfo[] = u"Bench Info";
constexpr char16_t kSpectrumHeader[] = u"Spectrum Header";
using gamlcodes::kUnknownDetector;
using gamlcodes::kUnknownBeamSplitter;
constexpr float kDefaultLaser = 15798.0f;

constexpr HeaderField kBenchInfoFields[] = {
    {HeaderField::kLong, u"BenchID", 0, 1, nullptr, &CCollectionHdr::SetBenchID, nullptr},
    {HeaderField::kDouble, u"Gain", 1.0, 1, nullptr, nullptr, &CCollectionHdr::SetGain},
    {HeaderField::kDouble, u"Velocity", 1.0, 1, nullptr, nullptr, &CCollectionHdr::SetVelocity},
    {HeaderField::kLong, u"DetectorID", kUnknownDetector, 1, CGamlImportJob::MapDetectorCode,
     &CCollectionHdr::SetDetectorID, nullptr},
    {HeaderField::kLong, u"BeamSplitterID", 1, 1, CGamlImportJob::MapBeamSplitterCode,
     &CCollectionHdr::SetBeamSplitterID, nullptr},
    {HeaderField::kLong, u"SourceID", 2, 1, nullptr, &CCollectionHdr::SetSourceID, nullptr},
    {HeaderField::kLong, u"ADBits", 0, 1, nullptr, &CCollectionHdr::SetADBits, nullptr},
    {HeaderField::kDouble, u"HPF", 1.0, 1, nullptr, nullptr, &CCollectionHdr::SetHPF},
    {HeaderField::kDouble, u"LPF", 1.0, 1, nullptr, nullptr, &CCollectionHdr::SetLPF},
};

// Duration is given in hundredths of a second and set in seconds.
constexpr HeaderField kSpectrumHeaderFields[] = {
    {HeaderField::kHundredths, u"Duration", 1000.0, 0.01, nullptr, nullptr, &CCollectionHdr::SetDuration},
    {HeaderField::kDouble, u"LaserFreq", kDefaultLaser, 1, nullptr, nullptr, &CCollectionHdr::SetLaserFreq},
    {HeaderField::kLong, u"FinalPeakPos", 0, 1, nullptr, &CCollectionHdr::SetFinalPeakPos, nullptr},
    {HeaderField::kLong, u"NumScanPts", 0, 1, nullptr, &CCollectionHdr::SetNumScanPts, nullptr},
    {HeaderField::kLong, u"NumTransformPts", 0, 1, nullptr, &CCollectionHdr::SetNumTransformPts, nullptr},
    {HeaderField::kLong, u"NumPostPeakPts", 0, 1, nullptr, &CCollectionHdr::SetNumPostPeakPts, nullptr},
    {HeaderField::kLong, u"NumScans", 1, 1, nullptr, &CCollectionHdr::SetNumScans, nullptr},
    {HeaderField::kLong, u"BKNumScans", 1, 1, nullptr, &CCollectionHdr::SetBKNumScans, nullptr},
    {HeaderField::kDouble, u"SSP", 2.0, 1, nullptr, nullptr, &CCollectionHdr::SetSSP},
    {HeaderField::kLong, u"ApodID", 0, 1, nullptr, &CCollectionHdr::SetApodID, nullptr},
    {HeaderField::kDouble, u"BKGain", 1.0, 1, nullptr, nullptr, &CCollectionHdr::SetBKGain},
    {HeaderField::kLong, u"PhaseCorrID", 0, 1, nullptr, &CCollectionHdr::SetPhaseCorrID, nullptr},
    {HeaderField::kDouble, u"Aperture", 100.0, 1, nullptr, nullptr, &CCollectionHdr::SetAperture},
    {HeaderField::kLong, u"BadScans", 0, 1, nullptr, &CCollectionHdr::SetBadScans, nullptr},
    {HeaderField::kLong, u"BKBadScans", 0, 1, nullptr, &CCollectionHdr::SetBKBadScans, nullptr},
    {HeaderField::kHex, u"CollectErrorMap", 0, 1, nullptr, &CCollectionHdr::SetCollectErrorMap, nullptr},
    {HeaderField::kHex, u"BKCollectErrorMap", 0, 1, nullptr, &CCollectionHdr::SetBKCollectErrorMap, nullptr},
};

// Why a note's text gives another value than written.
constexpr char kNotHeld[] = "which the native field does not hold";
constexpr char kEitherComma[] = "where \",\" may group thousands or mark decimals";

// A number as a note gives it: as few digits as read back the same.
std::string number_text(double number) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
}

// Whether a text is a hexadecimal number as a whole: blanks, an optional
// "0x", digits, blanks; `beyond` learns whether it has more than 32 bits.
bool is_hex_number(std::u16string_view text, bool* beyond) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  const auto digit = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  size_t at = 0;
  while (at < text.size() && blank(text[at])) ++at;
  if (text.substr(at, 2) == u"0x" || text.substr(at, 2) == u"0X") at += 2;
  const size_t start = at;
  while (at < text.size() && digit(text[at])) ++at;
  const size_t digits = at - start;
  const std::u16string_view number = text.substr(start, digits);
  *beyond = number.size() - std::min(number.find_first_not_of(u'0'), number.size()) > 8;
  while (at < text.size() && blank(text[at])) ++at;
  return digits > 0 && at == text.size();
}

template <size_t N>
uint32_t translated(const std::pair<int32_t, uint32_t> (&table)[N], LONG code, uint32_t otherwise) {
  for (const auto& [gaml, header] : table) {
    if (gaml == code) return header;
  }
  return otherwise;
}

}  // namespace

uint32_t CGamlImportJob::MapDetectorCode(LONG code) {
  return translated(gamlcodes::kDetectorCodes, code, kUnknownDetector);
}

uint32_t CGamlImportJob::MapBeamSplitterCode(LONG code) {
  return translated(gamlcodes::kBeamSplitterCodes, code, kUnknownBeamSplitter);
}

// Reads, converts and writes each field before the next, from the
// parameters of one section of the trace or group of an element. A text
// that gives no value or another than written is noted; a missing or empty
// one takes the default without a word.
void CGamlImportJob::ImportFields(const std::vector<NamedParameter>& parameters, const char16_t* section,
                                  const HeaderField* fields, size_t count, CCollectionHdr* header) {
  for (size_t i = 0; i < count; ++i) {
    const HeaderField& field = fields[i];
    Bstr text;
    ValueOf(parameters, field.name, &text);
    const auto noted = [&](const char* why, const std::string& stored) {
      changes_.header_numbers.push_back("its \"" + gaml_text_in_utf8(section) + "\" parameter \"" +
                                        gaml_text_in_utf8(field.name) + "\" is \"" + gaml_text_in_utf8(text.text()) +
                                        "\", " + why + ", so " + stored + " is stored");
    };
    const auto refused = [&](HRESULT read) {
      if (read == DISP_E_TYPEMISMATCH) noted("not a number", number_text(field.fallback));
      if (read == DISP_E_OVERFLOW) noted(kNotHeld, number_text(field.fallback));
      return SUCCEEDED(read);
    };
    if (field.kind == HeaderField::kDouble || field.kind == HeaderField::kHundredths) {
      double value;
      const bool read = refused(ReadDouble(parameters, field.name, field.fallback, &value));
      const float stored = static_cast<float>(value * field.factor);
      (header->*field.set_number)(stored);
      // The wrapper keeps whole hundredths from 0 to 2^32 - 1, of a duration beyond a float's too.
      const double hundredths = std::nearbyint(static_cast<double>(stored) * 100.0);
      if (read && field.kind == HeaderField::kHundredths && !(hundredths >= 0.0 && hundredths <= UINT32_MAX)) {
        noted(kNotHeld, hundredths < 0.0 ? "0" : std::to_string(UINT32_MAX));
      } else if (read && std::isinf(stored) && std::isfinite(value)) {
        noted(kNotHeld, "infinity");
      } else if (read && comma_meaning(text.text()) == CommaMeaning::kEither) {
        noted(kEitherComma, number_text(value));
      }
    } else if (field.kind == HeaderField::kLong) {
      LONG value;
      const bool read = refused(ReadLong(parameters, field.name, static_cast<LONG>(field.fallback), &value));
      (header->*field.set_code)(field.translate != nullptr ? field.translate(value) : static_cast<uint32_t>(value));
      if (read && comma_meaning(text.text()) == CommaMeaning::kEither) noted(kEitherComma, std::to_string(value));
    } else {
      // A missing or empty text reads as "0x0".
      uint32_t value = 0;
      if (!text.empty()) HexTextToULong(text.get(), &value);
      (header->*field.set_code)(value);
      bool beyond = false;
      const bool number = text.empty() || is_hex_number(text.text(), &beyond);
      char digits[16];
      char* digits_end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
      const std::string stored_text = "0x" + std::string(digits, static_cast<size_t>(digits_end - digits));
      if (!number) noted("not a number", stored_text);
      if (number && beyond) noted(kNotHeld, stored_text);
    }
  }
}

CGamlImportJob::SectionRead CGamlImportJob::ReadOf(LONG index, LONG elements, std::u16string_view section) {
  SectionRead read;
  const auto names_of = [&](const HeaderField* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) read.names.push_back(fields[i].name);
  };
  if (index == kTraceLevel && section == kBenchInfo) names_of(kBenchInfoFields, std::size(kBenchInfoFields));
  if (index == kTraceLevel && section == kHistorySection) read.every = true;
  if (index == 0 && section == kSpectrumHeader) {
    names_of(kSpectrumHeaderFields, std::size(kSpectrumHeaderFields));
    read.names.push_back(u"NumPoints");
  }
  const bool sample = (elements == 2 && index == 1) || (elements == 3 && index == 2);
  const bool background = elements == 3 && index == 1;
  if ((sample && section == kSampleInterferogramHeader) || (background && section == kBackgroundInterferogramHeader))
    read.names.assign(std::begin(kInterferogramHeaderNames), std::end(kInterferogramHeaderNames));
  return read;
}

HRESULT CGamlImportJob::ImportBenchInfo(IGamlTrace* trace, CCollectionHdr* header) {
  if (trace == nullptr || header == nullptr) return E_FAIL;
  Bstr name;
  if (FAILED(trace->get_Name(name.out()))) name.reset(nullptr);
  const std::u16string title = name.text();
  if (header->SetTitle(title)) {
    changes_.name_lost_letters = loses_letters_in_ansi(title);
  } else {
    changes_.title_too_long = true;
  }
  ImportDate(trace, header);
  std::vector<NamedParameter> parameters;
  ParametersAt(trace, kTraceLevel, kBenchInfo, &parameters);
  ImportFields(parameters, kBenchInfo, kBenchInfoFields, std::size(kBenchInfoFields), header);
  return S_OK;
}

HRESULT CGamlImportJob::ImportSpectrumHeader(IGamlTrace* trace, CCollectionHdr* header, LONG index) {
  if (trace == nullptr || header == nullptr || index < 0 || index > kLastElement) return E_FAIL;
  float first_x = 0.0f;
  float last_x = 0.0f;
  uint32_t x_units = 1;
  GetXRange(trace, index, &first_x, &last_x, &x_units);
  header->SetXUnits(x_units);
  // The header always holds an ascending range; ImportData stored the values to match.
  if (first_x > last_x) std::swap(first_x, last_x);
  header->SetLastX(last_x);
  header->SetFirstX(first_x);
  // The number of points is that of the Y values; the document's is read and not used.
  std::vector<NamedParameter> parameters;
  ParametersAt(trace, index, kSpectrumHeader, &parameters);
  LONG points;
  ReadLong(parameters, u"NumPoints", 0, &points);
  header->SetYUnits(y_units_);
  ImportFields(parameters, kSpectrumHeader, kSpectrumHeaderFields, std::size(kSpectrumHeaderFields), header);
  return S_OK;
}

HRESULT CGamlImportJob::ImportInterferogramHeader(IGamlTrace* trace, CCollectionHdr* header, LONG index,
                                                  const OLECHAR* section) {
  if (trace == nullptr || header == nullptr || section == nullptr || (index != 1 && index != 2)) return E_FAIL;
  const auto [points_name, scans_name, peak_name, laser_name] = kInterferogramHeaderNames;
  LONG points;
  GetChildLong(trace, index, section, points_name, 0, &points);
  LONG scans;
  GetChildLong(trace, index, section, scans_name, 1, &scans);
  header->SetNumScans(static_cast<uint32_t>(scans));
  LONG peak;
  GetChildLong(trace, index, section, peak_name, 0, &peak);
  header->SetFinalPeakPos(static_cast<uint32_t>(peak));
  double laser;
  const HRESULT result = GetChildDouble(trace, index, section, laser_name, kDefaultLaser, &laser);
  header->SetLaserFreq(static_cast<float>(laser));
  return result;
}

}  // namespace converter
