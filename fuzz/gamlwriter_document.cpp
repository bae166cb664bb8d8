// Fuzz target of the GAML writer: spectra of arbitrary titles, histories,
// collection times, units, X ends and Y values (see next_spectrum) are
// written as the GAML document the writer saves, which the GAML reader's
// parse must take whole, giving back each title and history line as written (a
// control that XML 1.0 has no place for as "?"), each Y value bit for bit
// and the X ends as the spectrum holds them. Seeds: a plain spectrum, one
// whose title and history hold controls, a lone carriage return and
// Windows-1252's unused bytes, one of NaN and infinite values and X ends,
// and three spectra of one point each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "components/gaml/history.h"
#include "components/gamlreader/document.h"
#include "components/gamlwriter/document.h"
#include "fuzz/library.h"
#include "platform/codepage.h"

namespace {

void check(bool fact) {
  if (!fact) std::abort();
}

// The input read from its start; a read past its end gives false.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  bool take(void* out, size_t size) {
    if (size > left_) return false;
    std::memcpy(out, data_, size);
    data_ += size;
    left_ -= size;
    return true;
  }
  bool text(size_t longest, std::string* out) {
    uint8_t length = 0;
    if (!take(&length, 1)) return false;
    out->assign(std::min<size_t>(length, longest), '\0');
    return take(out->data(), out->size());
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

// A spectrum of the next bytes: title (a length byte, then at most 255
// bytes), history (the same), a u32 collection time, X and Y unit codes
// (a byte each), first and last X (float bits), a point count (1 to 64)
// and the Y values' float bits; none where the input ends first.
AP7_SPECTRUM* next_spectrum(Bytes* bytes) {
  std::string title, history;
  uint32_t time = 0;
  uint8_t x_units = 0, y_units = 0, points = 0;
  float first_x = 0, last_x = 0;
  if (!bytes->text(255, &title) || !bytes->text(255, &history) || !bytes->take(&time, 4) || !bytes->take(&x_units, 1) ||
      !bytes->take(&y_units, 1) || !bytes->take(&first_x, 4) || !bytes->take(&last_x, 4) || !bytes->take(&points, 1))
    return nullptr;
  const uint32_t count = points % 64 + 1;
  std::vector<float> y(count);
  if (!bytes->take(y.data(), count * sizeof(float))) return nullptr;
  AP7_SPECTRUM* spectrum = ap7a_NewInit(AP7_CLASS_ID, count, nullptr);
  check(spectrum != nullptr);
  AP41_HEADERDATA& record = spectrum->header->data;
  std::memset(record.title, 0, sizeof record.title);
  std::memcpy(record.title, title.data(), title.size());
  record.time = time;
  record.x_units = x_units;
  record.y_units = y_units;
  record.first_x = first_x;
  record.last_x = last_x;
  std::memcpy(ap7b_GetDataPtr(spectrum), y.data(), count * sizeof(float));
  history = history.substr(0, std::strlen(history.c_str()));
  check(ap7d_SetHistoryText(spectrum, history.data()) != 0 || history.empty());
  return spectrum;
}

// A Windows-1252 text as the document must give it back: a C0 control but
// tab, line feed and carriage return as "?", as XML 1.0 holds no other.
std::u16string as_written(const std::string& ansi) {
  std::u16string text = platform::ansi_widened(ansi);
  for (char16_t& unit : text) {
    if (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') unit = u'?';
  }
  return text;
}

// The trace gives back what the spectrum holds, as the document must write it.
void check_trace(const gamlreader::Document& document, const gamlreader::Trace& trace, const AP7_SPECTRUM* spectrum) {
  const AP41_HEADERDATA& record = spectrum->header->data;
  check(trace.name == as_written(std::string(record.title, strnlen(record.title, sizeof record.title))));
  const uint32_t time = record.time;
  check(trace.has_date == (time != 0) && document.experiments[trace.experiment].dated == (time != 0));

  const char* stored = ap7d_GetHistoryText(const_cast<AP7_SPECTRUM*>(spectrum));
  const std::vector<std::string> lines = gamlhistory::values(stored != nullptr ? stored : "");
  std::vector<std::u16string> written;
  for (const gamlreader::ParameterSet::Section& section : trace.sections.sections) {
    if (section.name != u"History") continue;
    for (const gamlreader::Parameter* parameter : section.parameters) written.push_back(parameter->value);
  }
  check(written.size() == lines.size());
  for (size_t i = 0; i < lines.size(); ++i) check(written[i] == as_written(lines[i]));

  check(!trace.elements.empty() && trace.elements[0].children.size() == 1);
  const gamlreader::Values &x = trace.elements[0].x, &y = trace.elements[0].children[0];
  const uint32_t points = record.points;
  check(y.type == VT_R4 && y.count == points &&
        std::memcmp(y.data, ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(spectrum)), points * sizeof(float)) == 0);
  const double ends[] = {record.first_x, record.last_x};
  check(x.type == VT_R8 && x.count == std::max<uint32_t>(points, 2));
  const auto* xs = static_cast<const double*>(x.data);
  check(std::memcmp(&xs[0], &ends[0], sizeof(double)) == 0 &&
        std::memcmp(&xs[x.count - 1], &ends[1], sizeof(double)) == 0);
}

}  // namespace

// The library stays loaded from input to input: loading it costs some ten
// times the rest of a run, and each input deletes what it made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check(fuzz::load_library_until_exit());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  std::vector<readback::Spectrum> spectra;
  while (spectra.size() < 4) {
    AP7_SPECTRUM* spectrum = next_spectrum(&bytes);
    if (spectrum == nullptr) break;
    spectra.push_back({spectrum});
  }
  {
    pugi::xml_document xml;
    gamlexport::build_document(spectra, &xml);
    std::string document;
    check(gamlexport::write_document(xml, [&](const char* text, size_t length) {
      document.append(text, length);
      return true;
    }));
    std::unique_ptr<char[]> copy(new char[document.size()]);
    std::memcpy(copy.get(), document.data(), document.size());
    std::shared_ptr<const gamlreader::Document> read;
    check(gamlreader::parse_document(std::move(copy), document.size(), &read) == S_OK);
    check(read->traces.size() == spectra.size());
    for (size_t i = 0; i < spectra.size(); ++i) check_trace(*read, read->traces[i], spectra[i].spectrum);
  }
  for (const readback::Spectrum& spectrum : spectra) ap7a_Delete(spectrum.spectrum, nullptr);
  return 0;
}
