// kovinfo's text: the listing of each member (title, points, X range and
// units, collection time, history and comment, stored interferograms) and
// one member's values as columns that numpy.loadtxt or a spreadsheet read
// as they are. Titles and texts, which the files hold in their code page,
// are shown in the user's locale's encoding; numbers never depend on the
// process's locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <cstring>

#include "apcomlib/array/array.h"
#include "apcomlib/exchange/exchange.h"
#include "apcomlib/util/util.h"
#include "components/gaml/collection_time.h"
#include "components/gaml/history.h"
#include "platform/codepage.h"
#include "platform/usertext.h"
#include "tools/kovinfo.h"

namespace kovinfo {
namespace {

// The names of every unit code the library defines, X and Y units in one
// numbering, as the listing and --values name them and as the picture
// titles an axis of them (an axis of no unit is titled "X" or "Y" alone);
// whether an X axis of them is read from high to low.
struct UnitName {
  uint32_t code;
  const char* name;
  const char* axis_title;
  bool falling = false;
};
constexpr UnitName kUnitNames[] = {
    {1, "wavenumbers", "Wavenumber (cm\u207B\u00B9)", true},
    {2, "micrometres or points", "Wavelength (\u00B5m) or point"},  // interferograms count points on it
    {3, "nanometres", "Wavelength (nm)"},
    {4, "micrometres", "Wavelength (\u00B5m)"},
    {5, "wavenumbers", "Wavenumber (cm\u207B\u00B9)", true},
    {6, "minutes", "Time (min)"},  // JCAMP-DX SECONDS 60 to 120 are stored as 1 to 2
    {7, "unknown", "X (unknown units)"},
    {8, "other", nullptr},
    {11, "percent reflectance", "Reflectance (%)"},
    {12, "log(1/R)", "log(1/R)"},
    {15, "single beam", "Single beam"},
    {16, "percent transmittance", "Transmittance (%)"},
    {17, "absorbance", "Absorbance"},
    {19, "ratio", "Ratio"},
    {20, "Kubelka-Munk", "Kubelka-Munk"},
    {21, "reflectance", "Reflectance"},
    {22, "interferogram", "Interferogram"},
    {23, "transmittance", "Transmittance"},
    {24, "wavenumbers", "Wavenumber (cm\u207B\u00B9)", true},
    {25, "wavenumbers", "Wavenumber (cm\u207B\u00B9)", true},
    {26, "photoacoustic", "Photoacoustic"},
    {27, "reference", "Reference"},
    {31, "Raman intensity", "Raman intensity"},
    {32, "Raman shift", "Raman shift (cm\u207B\u00B9)", true},
    {40, "no unit", nullptr},
};

const UnitName* unit_named(uint32_t code) {
  for (const UnitName& known : kUnitNames) {
    if (known.code == code) return &known;
  }
  return nullptr;
}

// An X limit as stored, in the fewest digits that read back as the same
// 32-bit number, written out in full ("160399.5", "100000") unless that
// form runs longer than a float's digits (1e+30).
std::string limit_text(float x) {
  char text[64];
  char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed).ptr;
  if (end - text > 16) end = std::to_chars(text, text + sizeof text, x).ptr;
  return std::string(text, static_cast<size_t>(end - text));
}

std::string title_of(const AP41_HEADERDATA& record) {
  return platform::in_users_writing(std::string(record.title, strnlen(record.title, sizeof record.title)), CP_ACP);
}

// kovinfo reads every file convert reads.
const char* format_of(uint16_t format_class) {
  switch (format_class) {
    case AP23_CLASS_ID: return "JCAMP-DX";
    case AP25_CLASS_ID: return "X-Y pairs";
    case AP63_CLASS_ID: return "VELMARAN";
    case AP45_CLASS_ID: return "single spectrum (file type 1)";
    default:            return "group of spectra (file type 10)";
  }
}

// "1 point", "2 points".
std::string points_text(uint32_t points) { return std::to_string(points) + (points == 1 ? " point" : " points"); }

void print_interferogram(std::FILE* out, const char* which, const AP7_SPECTRUM* interferogram) {
  if (interferogram == nullptr) return;
  const AP41_HEADERDATA& record = interferogram->header->data;
  std::fprintf(out, "    stored %s interferogram: %s, %u scans\n", which, points_text(record.points).c_str(),
               static_cast<unsigned>(record.NumScans));
}

// A stored text's lines, each indented under its heading as it stands.
void print_text(std::FILE* out, const char* heading, std::vector<std::string> lines) {
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) return;
  std::fprintf(out, "    %s:\n", heading);
  for (const std::string& line : lines)
    std::fprintf(out, "      %s\n", platform::in_users_writing(line, CP_ACP).c_str());
}

// The lines of a text ended by "\r\n" (or "\n").
std::vector<std::string> lines_of(const char* text) {
  std::vector<std::string> lines;
  for (const char* line = text; line != nullptr && *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    std::string& content = lines.emplace_back(line, end != nullptr ? end : line + std::strlen(line));
    if (!content.empty() && content.back() == '\r') content.pop_back();
    line = end != nullptr ? end + 1 : nullptr;
  }
  return lines;
}

}  // namespace

std::string unit_text(uint32_t code) {
  if (const UnitName* known = unit_named(code)) return std::string(known->name) + " (" + std::to_string(code) + ")";
  return "code " + std::to_string(code);
}

bool same_unit(uint32_t code, uint32_t other) {
  const UnitName* named = unit_named(code);
  const UnitName* other_named = unit_named(other);
  return code == other || (named != nullptr && other_named != nullptr && std::strcmp(named->name, other_named->name) == 0);
}

std::string axis_title(uint32_t code, const char* axis) {
  const UnitName* known = unit_named(code);
  if (known != nullptr && known->axis_title != nullptr) return known->axis_title;
  if (known != nullptr && known->code == 40) return axis;
  return std::string(axis) + " (" + (known != nullptr ? "other units" : "unit code " + std::to_string(code)) + ")";
}

bool read_high_to_low(uint32_t code) {
  const UnitName* known = unit_named(code);
  return known != nullptr && known->falling;
}

std::optional<size_t> member_named(const std::string& text, size_t count) {
  size_t member = 0;
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), member);
  if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size() || member < 1 || member > count)
    return std::nullopt;
  return member;
}

void print_listing(std::FILE* out, const std::string& shown, const readback::NativeFile& file) {
  std::fprintf(out, "%s: %s, %zu member%s\n", platform::one_line(shown).c_str(), format_of(file.format_class),
               file.spectra.size(), file.spectra.size() == 1 ? "" : "s");
  int member = 0;
  for (const readback::Spectrum& read : file.spectra) {
    const AP41_HEADERDATA& record = read.spectrum->header->data;
    std::fprintf(out, "  %d. \"%s\": %s, X %s to %s %s, Y %s\n", ++member, title_of(record).c_str(),
                 points_text(record.points).c_str(), limit_text(record.first_x).c_str(),
                 limit_text(record.last_x).c_str(), unit_text(record.x_units).c_str(),
                 unit_text(record.y_units).c_str());
    const std::string collected = gamldates::collection_time(record.time);
    std::fprintf(out, "    %s%s\n", collected.empty() ? "not dated" : "collected ", collected.c_str());
    const char* history = ap7d_GetHistoryText(read.spectrum);
    // The history's lines as they were written, without what the import put before them.
    print_text(out, "history", gamlhistory::values(history != nullptr ? history : ""));
    print_text(out, "comment", lines_of(ap7d_GetCommentText(read.spectrum)));
    print_interferogram(out, "sample", read.sample);
    print_interferogram(out, "background", read.background);
  }
}

void print_values(std::FILE* out, const std::string& shown, const readback::NativeFile& file, size_t member) {
  AP7_SPECTRUM* spectrum = file.spectra[member - 1].spectrum;
  const AP41_HEADERDATA& record = spectrum->header->data;
  std::fprintf(out, "# file: %s\n# member %zu of %zu: \"%s\"\n# X: %s\n# Y: %s\n", platform::one_line(shown).c_str(),
               member, file.spectra.size(), title_of(record).c_str(), unit_text(record.x_units).c_str(),
               unit_text(record.y_units).c_str());
  const float* values = spectrum->data != nullptr ? ap4a_GetDataAddress(spectrum->data) : nullptr;
  const uint32_t points = values != nullptr ? std::min(uint32_t{record.points}, uint32_t{spectrum->data->columns}) : 0;
  // A row is at most two numbers of 15 characters and two separators.
  char rows[64 * 1024];
  char* end = rows;
  for (uint32_t point = 0; point < points; ++point) {
    const float x = static_cast<float>(ap7b_EvenX(record.first_x, record.last_x, points, point));
    end = std::to_chars(end, rows + sizeof rows, x).ptr;
    *end++ = '\t';
    end = std::isnan(values[point]) ? std::copy_n(kMissingText, std::size(kMissingText) - 1, end)
                                    : std::to_chars(end, rows + sizeof rows, values[point]).ptr;
    *end++ = '\n';
    if (end > rows + sizeof rows - 64) {
      std::fwrite(rows, 1, static_cast<size_t>(end - rows), out);
      end = rows;
    }
  }
  std::fwrite(rows, 1, static_cast<size_t>(end - rows), out);
}

}  // namespace kovinfo
