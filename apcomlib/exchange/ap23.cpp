// AP23 JCAMP_FILE: the format object of JCAMP-DX 5.01 text files.
//
// Owns the class's instance heap; an object holds only its owner, the
// spectrum-file object (ap21.cpp) that opened the file, and answers the
// frame of ap63.cpp. The format test looks for "##TITLE" and "##JCAMP-DX"
// on the first lines. The reader fills a new spectrum's header from the
// labelled data records and its values from one data table: (X++(Y..Y)) in
// every digit form of the standard (AFFN, PAC, SQZ, DIF with its Y check,
// DUP), or (XY..XY) pairs, of ##XYDATA or ##XYPOINTS, resampled onto an even
// grid; the blocks a link block links read as a list of their spectra, and
// what the reader finds goes to the call report. The writer writes the
// header records, the history flags as data-processing lines, and the table
// as plain integers scaled by a power of ten; several spectra as a link
// file of a block each. Numbers are read and written
// with '.' as their decimal point, whatever the process locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/timelocale.h"
#include "util/util.h"

namespace {

// The first line of a file the format test accepts lies in this many bytes.
constexpr size_t kTestLine = 256;
// Labels and values are handled to this many characters, and a record's
// continuation lines to this many in all.
constexpr size_t kMostText = 255;
constexpr size_t kMostRecord = 65536;

// Unit codes of the spectrum header that the records name.
constexpr uint32_t kWavenumbers = 1;
constexpr uint32_t kNanometres = 3;
constexpr uint32_t kMicrometres = 4;
constexpr uint32_t kMinutes = 6;
constexpr uint32_t kUnknownX = 7;
constexpr uint32_t kOtherX = 40;
constexpr uint32_t kRamanShift = 32;
constexpr uint32_t kPercentReflectance = 11;
constexpr uint32_t kPercentTransmittance = 16;
constexpr uint32_t kAbsorbance = 17;
constexpr uint32_t kKubelkaMunk = 20;
constexpr uint32_t kReflectance = 21;
constexpr uint32_t kTransmittance = 23;
constexpr uint32_t kRamanIntensity = 31;
constexpr float kDefaultLaser = 15798.0f;

AP20_FILE* ap23_file(AP_OBJECT* format) { return ap21_FormatFile(format); }

// Whether this thread's reads keep what a file writes as it writes it
// (ap23_read_as_written).
thread_local bool ap23_as_written = false;

// The file's lines, counted, so that what the reader finds can name its line.
class Lines {
 public:
  explicit Lines(AP20_FILE* file) : reader_(file) {}
  bool next(std::string* line) {
    if (!reader_.next(line)) return false;
    ++number_;
    return true;
  }
  uint32_t number() const { return number_; }
  bool too_long() const { return reader_.too_long(); }

 private:
  ap25_LineReader reader_;
  uint32_t number_ = 0;
};

// ---------------------------------------------------------------------------
// Labels

// A label or enumerated value without blanks, backslashes, underscores,
// slashes, hyphens and dollar signs, at most kMostText characters.
std::string ap23_normal(const std::string& text) {
  std::string normal;
  for (char c : text) {
    if (std::strchr(" \t\\_/-$", c) == nullptr) normal += c;
    if (normal.size() == kMostText) break;
  }
  return normal;
}

// Two texts match when they agree without regard to case over the shorter
// one's length; a text too short to name anything ("##", "") matches none.
bool ap23_matches(const std::string& text, const char* keyword) {
  const size_t length = std::min(text.size(), std::strlen(keyword));
  if (length == 0 || (length <= 2 && text[0] == '#')) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(keyword[i])))
      return false;
  }
  return true;
}

std::string ap23_upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool ap23_holds_label(const std::string& line) { return line.find("##") != std::string::npos; }

// A line's label as written, for words: from its "##" to its "=", at most
// 40 characters.
std::string ap23_label_as_written(const std::string& line) {
  const size_t start = line.find("##");
  return line.substr(start, std::min<size_t>(line.find('=', start) - start, 40));
}

// The label of a record's line in normal form: the text before its "=".
std::string ap23_label(const std::string& line) { return ap23_normal(line.substr(0, line.find('='))); }

// The value of a record: after the first "=", without leading blanks.
std::string ap23_value(const std::string& record) {
  const size_t equals = record.find('=');
  if (equals == std::string::npos) return std::string();
  const size_t start = record.find_first_not_of(" \t", equals + 1);
  return start == std::string::npos ? std::string() : record.substr(start);
}

// A number with '.' as its decimal point, exponent form included; leading
// blanks and a '+' are allowed, and what follows the number is not read.
bool ap23_number(const char* text, double* value) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+') ++text;
  const auto [stop, error] = std::from_chars(text, text + std::strlen(text), *value);
  return error == std::errc() && stop != text;
}

bool ap23_float(const std::string& text, float* value) {
  double number = 0;
  if (!ap23_number(text.c_str(), &number)) return false;
  *value = static_cast<float>(number);
  return true;
}

// ---------------------------------------------------------------------------
// The labelled data records

struct ReadState {
  AP7_SPECTRUM* spectrum = nullptr;
  AP41_HEADERDATA* record = nullptr;
  bool interferogram = false;
  bool raman = false;
  bool pairs_table = false;
  float x_scale = 1.0f;
  double y_factor = 1.0;
  GU4_TM when{};
  bool date_given = false;
  bool time_given = false;
  bool long_date = false;
  int counted = 0;  // "##NPOINTS" and "##ZPD" records
  uint16_t error = 0;
  double x_factor = 1.0;     // of the table's abscissas
  bool link = false;         // a block that links others
  uint32_t table_line = 0;   // of the data label
  uint32_t peaks_line = 0;   // of a peak table's label, where there is one
  std::string problem;       // why the block gives no spectrum, in words
  std::vector<std::string> notes;
};

// Text of the file as the library keeps it, in code page 1252: text that is
// valid UTF-8 and not plain ASCII is taken as UTF-8 (what most programs
// write today), any other as 1252 already; a character 1252 does not hold
// becomes '?', with a note.
std::string ap23_kept_text(ReadState* state, const std::string& text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
  const int length = static_cast<int>(text.size());
  std::u16string wide(text.size(), u'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), length);
  std::string again(text.size(), '\0');
  const int back = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, again.data(), length, nullptr, nullptr);
  if (units <= 0 || back != length || again != text) return text;
  std::string kept(static_cast<size_t>(units), '\0');
  BOOL replaced = FALSE;
  const int written = WideCharToMultiByte(CP_WINDOWS_1252, 0, wide.data(), units, kept.data(), units, nullptr, &replaced);
  kept.resize(static_cast<size_t>(std::max(0, written)));
  const char note[] =
      "its texts hold characters beyond code page 1252, in which the library keeps them: each is kept as ?";
  if (replaced && std::find(state->notes.begin(), state->notes.end(), note) == state->notes.end())
    state->notes.push_back(note);
  return kept;
}

struct UnitName {
  const char* name;
  uint32_t code;
};

// The first unit whose name the value matches; false for none.
bool ap23_unit_of(const std::string& value, const UnitName* units, size_t count, uint32_t* code) {
  const std::string normal = ap23_normal(value);
  if (normal.empty()) return false;
  for (size_t i = 0; i < count; ++i) {
    if (ap23_matches(normal, units[i].name)) {
      *code = units[i].code;
      return true;
    }
  }
  return false;
}

// "Y/M/D" or "H:M:S": up to three whole numbers between separators; the
// text after the last one read.
int ap23_fields(const char* text, char separator, int32_t* fields, const char** rest) {
  int read = 0;
  while (read < 3) {
    while (*text == ' ') ++text;
    if (*text < '0' || *text > '9') break;
    int32_t number = 0;
    while (*text >= '0' && *text <= '9') {
      if (number < 100000) number = number * 10 + (*text - '0');
      ++text;
    }
    fields[read++] = number;
    if (*text != separator) break;
    ++text;
  }
  if (rest != nullptr) *rest = text;
  return read;
}

// A date is taken only when its month and day exist; a four-digit year is
// counted from 1900 as the broken-down time counts it.
bool ap23_set_date(ReadState* state, int32_t year, int32_t month, int32_t day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  state->when.tm_year = year >= 1900 ? year - 1900 : year;
  state->when.tm_mon = month - 1;
  state->when.tm_mday = day;
  state->date_given = true;
  return true;
}

bool ap23_set_time(ReadState* state, const int32_t* fields, int count) {
  if (count < 2 || fields[0] > 23 || fields[1] > 59 || (count == 3 && fields[2] > 60)) return false;
  state->when.tm_hour = fields[0];
  state->when.tm_min = fields[1];
  state->when.tm_sec = count == 3 ? fields[2] : 0;
  state->time_given = true;
  return true;
}

// A zone of "+hhmm" or "-hhmm" after the seconds moves the time to local
// time: by the local offset east of UTC (daylight saving counted when the
// date read lies in it) less the zone's.
void ap23_apply_zone(ReadState* state, const char* after_seconds) {
  const char* zone = std::strpbrk(after_seconds, "+-");
  if (zone == nullptr) return;
  int32_t digits[4];
  for (int i = 0; i < 4; ++i) {
    if (zone[1 + i] < '0' || zone[1 + i] > '9') return;
    digits[i] = zone[1 + i] - '0';
  }
  const int32_t minutes = (zone[0] == '-' ? -1 : 1) * ((digits[0] * 10 + digits[1]) * 60 + digits[2] * 10 + digits[3]);
  if (minutes == 0) return;
  TIME_ZONE_INFORMATION information{};
  GetTimeZoneInformation(&information);
  int32_t local = -information.Bias;
  GU4_TM probe = state->when;
  probe.tm_isdst = -1;
  const GU4_CALTIME calendar = GU4_Timeout(GU4_tm2Time(&probe));
  const GU4_TM* broken = GU4_localtime(&calendar);
  if (broken != nullptr && broken->tm_isdst > 0) local -= information.DaylightBias;
  state->when.tm_min += local - minutes;
}

void ap23_long_date(ReadState* state, const std::string& value) {
  int32_t date[3] = {};
  const char* rest = nullptr;
  if (ap23_fields(value.c_str(), '/', date, &rest) != 3 || !ap23_set_date(state, date[0], date[1], date[2])) return;
  state->long_date = true;
  int32_t time[3] = {};
  const char* after = nullptr;
  if (!ap23_set_time(state, time, ap23_fields(rest, ':', time, &after))) return;
  if (*after == '.') {
    ++after;
    while (*after >= '0' && *after <= '9') ++after;
  }
  ap23_apply_zone(state, after);
}

void ap23_append_comment(ReadState* state, const std::string& text) {
  ap7d_AddCommentText(state->spectrum, (ap23_kept_text(state, text) + " ").c_str());
}

constexpr const char* kCommentLabels[] = {
    "##SAMPLEDESCRIPTION", "##CROSSREFERENCE", "##SPECTROMETERDATASYSTEM", "##SAMPLINGPROCEDURE",
    "##INSTRUMENTALPARAMETERS", "##CASNAME", "##NAMES", "##MOLFORM", "##CASREGISTRYNO", "##WISWESSER",
    "##BEILSTEINLAWSONNO", "##MP", "##BP", "##REFRACTIVEINDEX", "##DENSITY", "##MW", "##CONCENTRATIONS",
    "##STATE", "##PATHLENGTH", "##PRESSURE", "##TEMPERATURE", "##DATAPROCESSING", "##POWER",
    "##IDEALCHEMISTRY", "##LOCALITY", "##OPERATOR", "##ORIGIN", "##OWNER"};

constexpr UnitName kXUnitNames[] = {
    {"1CM", kWavenumbers}, {"MICROMETERS", kMicrometres}, {"NANOMETERS", kNanometres},
    {"RAMANSHIFT", kRamanShift}, {"SECONDS", kMinutes}};
// Percentages are named before the fractions whose names they begin with.
constexpr UnitName kYUnitNames[] = {
    {"%TRANSMITTANCE", kPercentTransmittance}, {"PERCENTTRANSMITTANCE", kPercentTransmittance},
    {"%REFLECTANCE", kPercentReflectance}, {"PERCENTREFLECTANCE", kPercentReflectance},
    {"TRANSMITTANCE", kTransmittance}, {"REFLECTANCE", kReflectance}, {"ABSORBANCE", kAbsorbance},
    {"KUBELKAMUNK", kKubelkaMunk}, {"ARBITRARYUNITS", AP63_OTHER_UNITS}, {"TRANSFLECTANCE", kTransmittance},
    {"RAMANINTENSITY", kRamanIntensity}};
constexpr UnitName kAUnitNames[] = {{"ARBITRARYUNITS", AP63_OTHER_UNITS}, {"VOLTS", AP41_YUNITS_INTERFEROGRAM}};

// The interferogram's post-peak and transform points follow from the point
// count and the peak once both records are seen.
void ap23_count_record(ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  if (++state->counted != 2 || !state->interferogram || record->FinalPeakPos > record->points) return;
  record->NumPostPeakPts = record->points - record->FinalPeakPos;
  uint64_t power = 1;
  while (power < record->NumPostPeakPts) power *= 2;
  record->NumTransformPts = static_cast<uint32_t>(std::min<uint64_t>(2 * power, UINT32_MAX));
}

// One record (its label line and continuation lines joined by blanks),
// handled by the first label of the table it matches.
void ap23_handle_record(ReadState* state, const std::string& text) {
  AP41_HEADERDATA* record = state->record;
  const std::string label = ap23_label(text);
  const std::string value = ap23_value(text);
  const std::string normal = ap23_normal(value);
  float number = 0;
  uint32_t code = 0;
  if (ap23_matches(label, "##TITLE")) {
    capobj_StrCopyN(ap23_kept_text(state, value).substr(0, kMostText).c_str(), record->title, sizeof record->title);
  } else if (ap23_matches(label, "##DATATYPE")) {
    if (ap23_matches(normal, "INFRAREDSPECTRUM")) {
      state->interferogram = false;
    } else if (ap23_matches(normal, "RAMANSPECTRUM")) {
      state->raman = true;
      state->interferogram = false;
    } else if (ap23_matches(normal, "INFRAREDINTERFEROGRAM")) {
      state->interferogram = true;
    } else if (_stricmp(normal.c_str(), "LINK") == 0) {
      state->link = true;
    }
  } else if (ap23_matches(label, "##XUNITS")) {
    if (!ap23_unit_of(value, kXUnitNames, std::size(kXUnitNames), &code)) {
      state->error = AP23_ERROR_XUNITS;
      code = kOtherX;
    }
    record->x_units = code;
    if (code == kMinutes) state->x_scale = 1.0f / 60.0f;
  } else if (ap23_matches(label, "##DATE")) {
    int32_t date[3] = {};
    if (!state->long_date && ap23_fields(value.c_str(), '/', date, nullptr) == 3) {
      // Read as written, a year of two digits is one of 1969 to 2068, as
      // POSIX reads "%y": files of this century write "00/02/01".
      if (ap23_as_written && date[0] < 100) date[0] += date[0] < 69 ? 2000 : 1900;
      ap23_set_date(state, date[0], date[1], date[2]);
    }
  } else if (ap23_matches(label, "##TIME")) {
    int32_t time[3] = {};
    if (!(state->long_date && state->time_given)) ap23_set_time(state, time, ap23_fields(value.c_str(), ':', time, nullptr));
  } else if (ap23_matches(label, "##LONGDATE")) {
    ap23_long_date(state, value);
  } else if (ap23_matches(label, "##RUNITS")) {
    if (ap23_matches(normal, "MICROMETERS")) {
      record->x_units = kMicrometres;
    } else {
      state->error = AP23_ERROR_RUNITS;
    }
  } else if (ap23_matches(label, "##YUNITS")) {
    if (state->interferogram) return;
    if (ap23_unit_of(value, kYUnitNames, std::size(kYUnitNames), &code)) {
      // "TRANSMITTANCE (%)", "REFLECTANCE IN PERCENT": the unit names its percentage after it.
      const bool percent =
          normal.find('%') != std::string::npos || ap23_upper(normal).find("PERCENT") != std::string::npos;
      if (percent && code == kTransmittance) code = kPercentTransmittance;
      if (percent && code == kReflectance) code = kPercentReflectance;
      record->y_units = code;
    } else {
      state->error = AP23_ERROR_YUNITS;
    }
  } else if (ap23_matches(label, "##AUNITS")) {
    if (!state->interferogram) return;
    if (ap23_unit_of(value, kAUnitNames, std::size(kAUnitNames), &code)) {
      record->y_units = code;
    } else {
      state->error = AP23_ERROR_AUNITS;
    }
  } else if (ap23_matches(label, "##FIRSTX") || ap23_matches(label, "##FIRSTR")) {
    if (ap23_matches(label, "##FIRSTR") == state->interferogram && ap23_float(value, &number)) record->first_x = number;
  } else if (ap23_matches(label, "##LASTX") || ap23_matches(label, "##LASTR")) {
    if (ap23_matches(label, "##LASTR") == state->interferogram && ap23_float(value, &number)) record->last_x = number;
  } else if (ap23_matches(label, "##YFACTOR") || ap23_matches(label, "##AFACTOR")) {
    double factor = 0;
    if (ap23_matches(label, "##AFACTOR") == state->interferogram && ap23_number(value.c_str(), &factor))
      state->y_factor = factor;
  } else if (ap23_matches(label, "##XFACTOR")) {
    double factor = 0;
    if (ap23_number(value.c_str(), &factor) && std::isfinite(factor) && factor != 0) state->x_factor = factor;
  } else if (ap23_matches(label, "##NPOINTS")) {
    const int32_t points = GU4_atol(normal.c_str());
    record->points = points > 0 ? static_cast<uint32_t>(points) : 0;
    ap23_count_record(state);
  } else if (ap23_matches(label, "##ALIAS")) {
    const size_t slash = value.find('/');
    if (slash != std::string::npos && ap23_float(value.substr(slash + 1), &number)) record->SSP = number;
  } else if (ap23_matches(label, "##ZPD")) {
    const int32_t peak = GU4_atol(normal.c_str());
    record->FinalPeakPos = peak > 0 ? static_cast<uint32_t>(peak) : 0;
    ap23_count_record(state);
  } else {
    for (const char* comment_label : kCommentLabels) {
      if (ap23_matches(label, comment_label)) {
        ap23_append_comment(state, text);
        return;
      }
    }
  }
}

void ap23_post_peak_points(AP41_HEADERDATA* record);

// The header values that follow from the records; false when the X range
// cannot be that of a table (both ends 0, equal or not finite).
bool ap23_finish_header(ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  // The record is packed: its fields are read into values, not referred to.
  const float first_x = record->first_x;
  const float last_x = record->last_x;
  const float low = std::min(first_x, last_x);
  const float high = std::max(first_x, last_x);
  // Pairs read as written give their own X.
  const bool own_x = state->pairs_table && ap23_as_written;
  if (!own_x && AP1_KovFloatCompareSG_MATH(record->first_x, 0.0f) && AP1_KovFloatCompareSG_MATH(record->last_x, 0.0f)) {
    state->problem = "its ##FIRSTX and ##LASTX are both 0, or not given, before the table at line " +
                     std::to_string(state->table_line);
    return false;
  }
  if (state->raman) {
    record->y_units = kRamanIntensity;
    if (record->x_units == kWavenumbers && low < 4000.0f && !own_x)
      record->x_units = kRamanShift;
  }
  // Read as written, a date without a time is that day's start, as a GAML
  // date of a day alone is.
  if (state->date_given && (state->time_given || ap23_as_written)) {
    state->when.tm_isdst = -1;
    record->time = GU4_tm2Time(&state->when);
  }
  record->NumScans = 1;
  record->NumScanPts = record->points;
  if (!state->interferogram) {
    record->SSP = high >= 7850.0f ? 1.0f : 2.0f;
  } else {
    record->first_x = 0.0f;
    record->last_x = record->points > 0 ? static_cast<float>(record->points - 1) : 0.0f;
    record->x_units = AP41_XUNITS_POINTS;
    record->LaserFreq = kDefaultLaser;
  }
  ap23_post_peak_points(record);
  record->first_x *= state->x_scale;
  record->last_x *= state->x_scale;
  // Only a spectrum of one point lies at one X.
  if (own_x || (std::isfinite(record->first_x) && std::isfinite(record->last_x) &&
                (record->first_x != record->last_x) == (record->points != 1)))
    return true;
  state->problem = "its ##FIRSTX, ##LASTX and ##NPOINTS before the table at line " + std::to_string(state->table_line) +
                   " give no X axis of " + std::to_string(record->points) + " point" + (record->points == 1 ? "" : "s");
  return false;
}

// The post-peak points of a spectrum whose records gave none, from its
// points over its X range at the laser frequency and alias.
void ap23_post_peak_points(AP41_HEADERDATA* record) {
  if (record->NumPostPeakPts == 0 && record->points > 1) {
    double ratio = record->LaserFreq == 0.0f ? kDefaultLaser / static_cast<double>(record->SSP)
                                             : record->LaserFreq / static_cast<double>(record->SSP);
    if (record->SSP == 0.0f) ratio = record->LaserFreq == 0.0f ? kDefaultLaser / 2.0 : record->LaserFreq / 2.0;
    const double span = std::fabs(static_cast<double>(record->last_x) - record->first_x);
    const double post_peak = std::trunc((record->points - 1) * ratio / span);
    if (std::isfinite(post_peak) && post_peak >= 0 && post_peak <= UINT32_MAX)
      record->NumPostPeakPts = static_cast<uint32_t>(post_peak);
  }
}

// ---------------------------------------------------------------------------
// The (X++(Y..Y)) table in the standard's digit forms

// A number as a note or problem gives it.
std::string ap23_x_text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

enum class Form { none, absolute, difference, missing };

// The digit a character of the compressed forms stands for, with its sign.
bool ap23_squeezed(char c, int* digit) {
  if (c == '@') return *digit = 0, true;
  if (c >= 'A' && c <= 'I') return *digit = c - 'A' + 1, true;
  if (c >= 'a' && c <= 'i') return *digit = -(c - 'a' + 1), true;
  return false;
}
bool ap23_differenced(char c, int* digit) {
  if (c == '%') return *digit = 0, true;
  if (c >= 'J' && c <= 'R') return *digit = c - 'J' + 1, true;
  if (c >= 'j' && c <= 'r') return *digit = -(c - 'j' + 1), true;
  return false;
}
bool ap23_duplicated(char c, int* digit) {
  if (c >= 'S' && c <= 'Z') return *digit = c - 'S' + 1, true;
  if (c == 's') return *digit = 9, true;
  return false;
}
bool ap23_digit(char c) { return c >= '0' && c <= '9'; }

// The values of a table in file order, with what is needed to check each
// line against the last: the previous value, whether the previous line
// ended on a difference, and the table's bound.
class TableDecoder {
 public:
  explicit TableDecoder(uint32_t most) : most_(most) {}
  // Decodes one data line; false when the line breaks the standard's rules
  // (why() says how) or the table's bound.
  bool line(const std::string& text);
  const std::string& why() const { return why_; }
  const std::vector<float>& values() const { return values_; }
  // Each data line's abscissa, as written, with the index of the value it
  // gives the X of.
  const std::vector<std::pair<size_t, double>>& abscissas() const { return abscissas_; }
  // Whether the table went on past the bound.
  bool overflowed() const { return overflowed_; }

 private:
  bool store(double value, Form form);
  bool repeat(uint64_t count);
  // A plain number's sign is first_digit's (±1); a compressed one's first
  // digit and sign are first_digit.
  bool number(const char*& at, const char* end, int first_digit, bool plain, double* value);

  uint32_t most_;
  std::vector<float> values_;
  std::vector<std::pair<size_t, double>> abscissas_;
  double previous_ = 0;
  double difference_ = 0;
  Form last_ = Form::none;
  bool check_next_ = false;  // the next line opens with the Y check
  bool checking_ = false;    // this line's first value is the Y check
  bool overflowed_ = false;
  std::string why_;
};

bool TableDecoder::store(double value, Form form) {
  if (checking_) {
    checking_ = false;
    if (form != Form::absolute) {
      why_ = "its first value, which checks the last of the line before, is no value written whole";
      return false;
    }
    if (!AP1_KovFloatCompareDB_MATH(value, previous_)) {
      why_ = "its first value, " + ap23_x_text(value) + ", checks the last of the line before, " +
             ap23_x_text(previous_) + ", and differs from it";
      return false;
    }
    last_ = Form::absolute;
    return true;
  }
  if (values_.size() >= most_) return overflowed_ = true, false;
  if (form != Form::missing && !std::isfinite(static_cast<float>(value))) {
    why_ = "a value lies beyond the 32-bit numbers a spectrum holds";
    return false;
  }
  values_.push_back(form == Form::missing ? AP1_GetNaNSG_MATH() : static_cast<float>(value));
  if (form != Form::missing) previous_ = value;
  last_ = form;
  return true;
}

// A DUP count n: the last value or difference stands n times in all.
bool TableDecoder::repeat(uint64_t count) {
  if (count == 0 || last_ == Form::none) {
    why_ = count == 0 ? "a repeat count (DUP) is 0" : "a repeat count (DUP) has no value before it to repeat";
    return false;
  }
  if (count - 1 > most_ - values_.size()) return overflowed_ = true, false;
  for (uint64_t i = 1; i < count; ++i) {
    if (last_ == Form::difference) {
      previous_ += difference_;
      if (!std::isfinite(static_cast<float>(previous_))) {
        why_ = "a value lies beyond the 32-bit numbers a spectrum holds";
        return false;
      }
      values_.push_back(static_cast<float>(previous_));
    } else {
      values_.push_back(last_ == Form::missing ? AP1_GetNaNSG_MATH() : static_cast<float>(previous_));
    }
  }
  return true;
}

// The digits (with a decimal point, and an exponent "E±d" for a plain
// number) after a first digit that a compressed character gave.
bool TableDecoder::number(const char*& at, const char* end, int first_digit, bool plain, double* value) {
  std::string text = first_digit < 0 ? "-" : "";
  if (!plain) text += static_cast<char>('0' + std::abs(first_digit));
  bool digits = !plain;
  while (at < end && (ap23_digit(*at) || *at == '.')) {
    digits = digits || ap23_digit(*at);
    text += *at++;
  }
  if (plain && digits && end - at >= 3 && (*at == 'E' || *at == 'e') && (at[1] == '+' || at[1] == '-') &&
      ap23_digit(at[2])) {
    text.append(at, 2);
    at += 2;
    while (at < end && ap23_digit(*at)) text += *at++;
  }
  if (!digits) return false;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && stop == text.data() + text.size() && std::isfinite(*value);
}

bool TableDecoder::line(const std::string& text) {
  const char* at = text.data();
  const char* end = at + std::min(text.size(), text.find("$$"));
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  if (at == end) return true;
  // The abscissa: a plain number.
  double abscissa = 0;
  const int sign = *at == '-' ? -1 : 1;
  if (*at == '+' || *at == '-') ++at;
  if (!number(at, end, sign, true, &abscissa)) {
    why_ = "it opens with no number for its X";
    return false;
  }
  checking_ = check_next_;
  // A line that opens with the Y check gives the X of the value it checks.
  if (!checking_ || !values_.empty()) abscissas_.emplace_back(values_.size() - (checking_ ? 1 : 0), abscissa);
  bool any = false;
  // Where a value that is none of the table's forms starts.
  auto no_value = [&](const char* start) {
    why_ = "\"" + std::string(1, *start) + "\" at its character " + std::to_string(start - text.data() + 1) +
           " starts no value of the table's forms";
    return false;
  };
  while (at < end) {
    const char c = *at;
    const char* start = at;
    int digit = 0;
    double value = 0;
    if (c == ' ' || c == '\t' || c == ',' || c == ';') {
      ++at;
      continue;
    }
    any = true;
    if (c == '?') {
      ++at;
      if (!store(0, Form::missing)) return false;
    } else if (c == '+' || c == '-' || ap23_digit(c) || c == '.') {
      if (c == '+' || c == '-') ++at;
      if (!number(at, end, c == '-' ? -1 : 1, true, &value)) return no_value(start);
      if (!store(value, Form::absolute)) return false;
    } else if (ap23_squeezed(c, &digit)) {
      ++at;
      if (!number(at, end, digit, false, &value)) return no_value(start);
      if (!store(value, Form::absolute)) return false;
    } else if (ap23_differenced(c, &digit)) {
      ++at;
      if (last_ == Form::none || last_ == Form::missing) {
        why_ = "a difference (DIF) at its character " + std::to_string(start - text.data() + 1) +
               " follows no value";
        return false;
      }
      if (!number(at, end, digit, false, &value)) return no_value(start);
      // A line without its Y check goes on from the last value.
      checking_ = false;
      difference_ = value;
      if (!store(previous_ + value, Form::difference)) return false;
    } else if (ap23_duplicated(c, &digit)) {
      ++at;
      uint64_t count = static_cast<uint64_t>(digit);
      while (at < end && ap23_digit(*at)) {
        count = count * 10 + static_cast<uint64_t>(*at++ - '0');
        if (count > most_ + 1ull) return overflowed_ = true, false;
      }
      if (checking_) {
        why_ = "it repeats its first value, which only checks the last of the line before";
        return false;
      }
      if (!repeat(count)) return false;
    } else {
      return no_value(start);
    }
  }
  if (any) check_next_ = last_ == Form::difference;
  return true;
}

// Whether each line's abscissa (times XFACTOR) lies within half a step of
// the X that the step from FIRSTX gives the value it names.
bool ap23_lines_agree(const ReadState& state, const TableDecoder& decoder, double step) {
  const double first_x = state.record->first_x;
  for (const auto& [index, abscissa] : decoder.abscissas()) {
    const double x = abscissa * state.x_factor * state.x_scale;
    if (!(std::fabs(x - (first_x + static_cast<double>(index) * step)) <= 0.5 * std::fabs(step))) return false;
  }
  return true;
}

// Where the values of a table shorter than its "##NPOINTS" lie: at the
// header's step from FIRSTX (a table cut short) where the lines do not say
// otherwise, or spread from FIRSTX to LASTX where the lines place them so.
// False, with the problem, where the lines fit neither.
bool ap23_count_differs(ReadState* state, const TableDecoder& decoder, float* last_x) {
  AP41_HEADERDATA* record = state->record;
  const uint32_t points = record->points;
  const auto count = static_cast<uint32_t>(decoder.values().size());
  const double first_x = record->first_x;
  const double span = static_cast<double>(record->last_x) - first_x;
  const double header_step = points > 1 ? span / (points - 1) : 0.0;
  const double table_step = count > 1 ? span / (count - 1) : 0.0;
  // Only lines after the first show a step.
  const bool lines_show = decoder.abscissas().size() > 1;
  const std::string counts = "the table at line " + std::to_string(state->table_line) + " holds " +
                             std::to_string(count) + " values, and its ##NPOINTS says " + std::to_string(points);
  state->error = AP23_ERROR_POINT_COUNT;
  if (points > 1 && (state->interferogram || ap23_lines_agree(*state, decoder, header_step))) {
    *last_x = static_cast<float>(first_x + header_step * (count - 1));
    state->notes.push_back(counts + ": they are kept at the step ##NPOINTS gives, from X " + ap23_x_text(first_x) +
                           " to " + ap23_x_text(*last_x));
    return true;
  }
  if (!state->interferogram && count > 1 && lines_show && ap23_lines_agree(*state, decoder, table_step)) {
    state->notes.push_back(counts + ": they are kept from ##FIRSTX to ##LASTX, where the table's lines place them");
    return true;
  }
  state->problem = counts + ", and the X its lines give fit neither count";
  state->error = AP20_ERROR_DAMAGED;
  return false;
}

// The values, ascending in X, handed to the spectrum times the Y factor;
// false, with the problem, where the factor takes one beyond a float's range.
bool ap23_hand_scaled(ReadState* state, std::vector<float>* values, float first_x, float last_x) {
  for (float& value : *values) {
    const float scaled = static_cast<float>(value * state->y_factor);
    if (std::isinf(scaled) || (std::isnan(scaled) && !std::isnan(value))) {
      state->problem = "a value of the table at line " + std::to_string(state->table_line) +
                       " times its ##YFACTOR lies beyond the 32-bit numbers a spectrum holds";
      state->error = AP20_ERROR_DAMAGED;
      return false;
    }
    value = scaled;
  }
  const auto count = static_cast<uint32_t>(values->size());
  GU3_HANDLE block = GU3_Allocate_MM(count, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data == nullptr || !ap7b_SetDataHandle(state->spectrum, first_x, last_x, count, block)) {
    GU3_Free_MM(block);
    return false;
  }
  std::copy(values->begin(), values->end(), data);
  return true;
}

// The values handed to the spectrum, ascending in X, scaled by the Y
// factor. A table of another count than its header's is placed as its
// lines say (the error word says so).
bool ap23_set_values(ReadState* state, const TableDecoder& decoder) {
  AP41_HEADERDATA* record = state->record;
  std::vector<float> values = decoder.values();
  const auto count = static_cast<uint32_t>(values.size());
  if (count == 0) {
    state->problem = "the table at line " + std::to_string(state->table_line) + " holds no value";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  const float first_x = record->first_x;
  float last_x = record->last_x;
  if (count != record->points && !ap23_count_differs(state, decoder, &last_x)) return false;
  if (count == 1) last_x = first_x;
  if (first_x > last_x) std::reverse(values.begin(), values.end());
  return ap23_hand_scaled(state, &values, std::min(first_x, last_x), std::max(first_x, last_x));
}

// A line as a problem quotes it: its first 40 characters.
std::string ap23_quoted(const std::string& line) {
  constexpr size_t kQuoted = 40;
  return "\"" + (line.size() > kQuoted ? line.substr(0, kQuoted) + "..." : line) + "\"";
}

// Lines up to the end record; a table that meets another label or the
// file's end is not whole, and a line that `each` refuses, saying why, stops
// it.
using TableLine = std::string (*)(void*, const std::string&);
bool ap23_table_lines(Lines* lines, ReadState* state, TableLine each, void* context) {
  std::string line;
  const std::string table = "the table at line " + std::to_string(state->table_line);
  while (lines->next(&line)) {
    const std::string at_line = "line " + std::to_string(lines->number());
    if (ap23_holds_label(line)) {
      if (_stricmp(ap23_label(line).c_str(), "##END") == 0) return true;
      state->problem = table + " meets " + ap23_label_as_written(line) + " at " + at_line + ", where ##END was due";
      state->error = AP20_ERROR_DAMAGED;
      return false;
    }
    if (const std::string why = each(context, line); !why.empty()) {
      state->problem = at_line + ", in " + table + ", holds " + ap23_quoted(line) + ": " + why;
      state->error = AP20_ERROR_DAMAGED;
      return false;
    }
  }
  state->problem = "it ends at line " + std::to_string(lines->number()) + ", within " + table + ", without ##END";
  state->error = AP20_ERROR_SHORT_FILE;
  return false;
}

// The point count a table is read against; false, with the problem, where
// "##NPOINTS" gives none the library holds.
bool ap23_table_points(ReadState* state) {
  if (state->record->points >= 1 && state->record->points <= AP23_MOST_POINTS) return true;
  state->problem = "its ##NPOINTS before the table at line " + std::to_string(state->table_line) +
                   (state->record->points == 0 ? " is missing or 0"
                                               : " is more than the " + std::to_string(AP23_MOST_POINTS) +
                                                     " points a spectrum holds");
  state->error = AP20_ERROR_DAMAGED;
  return false;
}

bool ap23_read_values(Lines* lines, ReadState* state) {
  if (!ap23_table_points(state)) return false;
  TableDecoder decoder(state->record->points);
  auto each = [](void* context, const std::string& line) {
    auto* decoder = static_cast<TableDecoder*>(context);
    if (decoder->line(line)) return std::string();
    return decoder->overflowed() ? std::string("it goes on past the table's ##NPOINTS") : decoder->why();
  };
  if (!ap23_table_lines(lines, state, each, &decoder)) {
    if (decoder.overflowed())
      state->problem = "the table at line " + std::to_string(state->table_line) + " holds more values than its " +
                       "##NPOINTS, " + std::to_string(state->record->points);
    return false;
  }
  return ap23_set_values(state, decoder);
}

// One pair a line: X up to the first separator, Y the rest.
struct PairsTable {
  uint32_t most;
  std::vector<float> x;
  std::vector<float> y;
};

std::string ap23_more_pairs() {
  return "the table holds more pairs than the " + std::to_string(AP23_MOST_POINTS) + " points a spectrum holds";
}

constexpr char kNoPair[] = "it is no X and Y, two numbers apart by a comma, the list separator or blanks";

std::string ap23_pair_line(void* context, const std::string& line) {
  auto* table = static_cast<PairsTable*>(context);
  const char separators[] = {' ', '\t', ',', GUX_GetInternationalChar(GUX_LIST), '\0'};
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  const size_t end = line.find_first_of(separators, start);
  if (end == std::string::npos) return kNoPair;
  std::string x_text = line.substr(start, end - start);
  size_t y_start = line.find_first_not_of(" \t", end);
  if (y_start != std::string::npos && std::strchr(separators, line[y_start]) != nullptr)
    y_start = line.find_first_not_of(" \t", y_start + 1);
  std::string y_text = y_start == std::string::npos ? std::string() : line.substr(y_start);
  if (GU4_IsNumber(x_text.c_str()) == GU4_NOT_A_NUMBER || GU4_IsNumber(y_text.c_str()) == GU4_NOT_A_NUMBER)
    return kNoPair;
  float x = 0;
  float y = 0;
  if (!ap23_float(x_text, &x) || !ap23_float(y_text, &y) || !std::isfinite(x) || !std::isfinite(y))
    return "a value lies beyond the 32-bit numbers a spectrum holds";
  if (table->x.size() >= table->most) return ap23_more_pairs();
  table->x.push_back(x);
  table->y.push_back(y);
  return "";
}

// Pairs as the standard writes them: X and Y apart by a comma, pairs apart
// by ";" or blanks ("1000,0.1;1002,0.2", "1000, 0.1 1002, 0.2"); on a line
// without a comma, X and Y apart by blanks, two by two ("1000 0.1 1002
// 0.2"). "?" is a missing Y. Each X is kept as written, with the power of
// ten of its last digit.
struct WrittenPairs {
  std::vector<double> x;
  std::vector<int16_t> digit;
  std::vector<float> y;
};

// A number of the table's plain form, the whole text, with the power of
// ten of its last digit.
bool ap23_written_number(const std::string& text, double* value, int16_t* digit) {
  const char* start = text.c_str() + (text[0] == '+' ? 1 : 0);
  const char* end = text.c_str() + text.size();
  const auto [stop, error] = std::from_chars(start, end, *value);
  if (error != std::errc() || stop != end || !std::isfinite(*value)) return false;
  const size_t exponent = text.find_first_of("eE");
  const size_t point = text.find('.');
  const long fraction = point == std::string::npos ? 0 : static_cast<long>(std::min(exponent, text.size()) - point - 1);
  const long power = exponent == std::string::npos ? 0 : std::strtol(text.c_str() + exponent + 1, nullptr, 10);
  *digit = static_cast<int16_t>(std::clamp(power - fraction, -400L, 400L));
  return true;
}

std::string ap23_written_pairs_line(void* context, const std::string& line) {
  auto* pairs = static_cast<WrittenPairs*>(context);
  const std::string text = line.substr(0, line.find("$$"));
  // Each value with the separator before it: ',', ';', or ' ' for blanks alone.
  std::vector<std::pair<std::string, char>> values;
  char before = ' ';
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == ',' || c == ';') {
      if (before != ' ' || values.empty()) return "a separator, \"" + std::string(1, c) + "\", stands where a value is due";
      before = c;
      ++at;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
    } else {
      const size_t end = std::min(text.find_first_of(" \t\r,;", at), text.size());
      values.emplace_back(text.substr(at, end - at), before);
      before = ' ';
      at = end;
    }
  }
  if (before != ' ') return "a separator, \"" + std::string(1, before) + "\", ends it";
  const bool commas = std::any_of(values.begin(), values.end(), [](const auto& value) { return value.second == ','; });
  for (size_t i = 0; i < values.size(); i += 2) {
    const bool paired = i + 1 < values.size() && values[i + 1].second == (commas ? ',' : ' ') &&
                        (i == 0 || values[i].second != ',');
    if (!paired) {
      return "its values are not X and Y pairs as the table's form writes them (\"1000,0.1;1002,0.2\", or "
             "\"1000 0.1 1002 0.2\")";
    }
    double x = 0, y = 0;
    int16_t digit = 0, y_digit = 0;
    const std::string& y_text = values[i + 1].first;
    if (!ap23_written_number(values[i].first, &x, &digit))
      return "its X \"" + values[i].first + "\" is no number within 64-bit numbers";
    if (y_text != "?" && !ap23_written_number(y_text, &y, &y_digit))
      return "its Y \"" + y_text + "\" is neither a number within 64-bit numbers nor \"?\", a missing value";
    if (pairs->x.size() >= AP23_MOST_POINTS) return ap23_more_pairs();
    pairs->x.push_back(x);
    pairs->digit.push_back(digit);
    pairs->y.push_back(y_text == "?" ? AP1_GetNaNSG_MATH() : static_cast<float>(y));
  }
  return "";
}

// The values of the pairs, ascending in X, handed to the spectrum: each Y
// at its X where ap25_SpacingOf finds them even, a row left out missing
// at its X, other X put on an even spacing, with a note; undated where the
// file gives no date. Their X times ##XFACTOR are the spectrum's, whatever
// ##FIRSTX and ##LASTX say, and their count its points.
bool ap23_read_written_pairs(Lines* lines, ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  const std::string table = "the table at line " + std::to_string(state->table_line);
  WrittenPairs pairs;
  if (!ap23_table_lines(lines, state, ap23_written_pairs_line, &pairs)) return false;
  const size_t n = pairs.x.size();
  auto refuse = [&](const std::string& problem) {
    state->problem = problem;
    state->error = AP20_ERROR_DAMAGED;
    return false;
  };
  if (n == 0) return refuse(table + " holds no pair");
  if (n > 1 && pairs.x[1] < pairs.x[0]) {
    std::reverse(pairs.x.begin(), pairs.x.end());
    std::reverse(pairs.digit.begin(), pairs.digit.end());
    std::reverse(pairs.y.begin(), pairs.y.end());
  }
  for (size_t i = 1; i < n; ++i) {
    if (!(pairs.x[i] > pairs.x[i - 1])) {
      return refuse(table + " holds its pairs' X out of order: X " + ap23_x_text(pairs.x[i]) + " and X " +
                    ap23_x_text(pairs.x[i - 1]) + " stand side by side, and X rise or fall through a table");
    }
  }
  const double per_x = state->x_factor * static_cast<double>(state->x_scale);
  float first_x = static_cast<float>(pairs.x.front() * per_x);
  float last_x = static_cast<float>(pairs.x.back() * per_x);
  if (!std::isfinite(first_x) || !std::isfinite(last_x) || (n > 1 && first_x == last_x)) {
    return refuse(table + " gives X from " + ap23_x_text(first_x) + " to " + ap23_x_text(last_x) +
                  ", which no spectrum's 32-bit X limits hold apart");
  }
  if (record->points != 0 && record->points != n) {
    state->error = AP23_ERROR_POINT_COUNT;
    state->notes.push_back(table + " holds " + std::to_string(n) + " pairs, and its ##NPOINTS says " +
                           std::to_string(record->points) + ": the pairs are kept at their own X");
  }
  const ap25_Spacing spacing = ap25_SpacingOf(pairs.x, pairs.digit);
  if (spacing.layout != ap25_Layout::even) state->notes.push_back(ap25_SpacingNote(spacing, pairs.x));
  std::vector<float> values = ap25_OnSpacing(pairs.x, pairs.y, spacing);
  if (first_x > last_x) {
    std::swap(first_x, last_x);
    std::reverse(values.begin(), values.end());
  }
  record->points = static_cast<uint32_t>(values.size());
  record->first_x = first_x;
  record->last_x = last_x;
  record->NumScanPts = record->points;
  record->NumPostPeakPts = 0;
  if (!state->interferogram) {
    record->SSP = last_x >= 7850.0f ? 1.0f : 2.0f;
    if (state->raman && record->x_units == kWavenumbers && first_x < 4000.0f) record->x_units = kRamanShift;
  }
  ap23_post_peak_points(record);
  if (ap23_hand_scaled(state, &values, first_x, last_x)) return true;
  state->error = AP20_ERROR_DAMAGED;
  return false;
}

// The values handed to the spectrum from first to last X.
bool ap23_hand_values(AP7_SPECTRUM* spectrum, float first_x, float last_x, GU3_HANDLE block, uint32_t count) {
  if (ap7b_SetDataHandle(spectrum, first_x, last_x, count, block)) return true;
  GU3_Free_MM(block);
  return false;
}

// The most points the grid of a table of pairs may hold for each pair.
constexpr double kMostGridPointsForEachPair = 4.0;

// Pairs resampled by the parabola through neighbouring pairs onto the
// grid of a multiple of 15798/32768 next to the pairs' spacing; a single
// pair is kept as it is. Pairs of another count than "##NPOINTS" span their
// own X, with a note.
bool ap23_read_pairs(Lines* lines, ReadState* state) {
  AP41_HEADERDATA* record = state->record;
  if (!ap23_table_points(state)) return false;
  if (record->first_x > record->last_x) {
    const float first_x = record->last_x;
    record->last_x = record->first_x;
    record->first_x = first_x;
  }
  PairsTable table{AP23_MOST_POINTS, {}, {}};
  if (!ap23_table_lines(lines, state, ap23_pair_line, &table)) return false;
  const auto pairs = static_cast<uint32_t>(table.x.size());
  if (pairs == 0) {
    state->problem = "the table at line " + std::to_string(state->table_line) + " holds no pair";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  if (table.x.front() > table.x.back()) {
    std::reverse(table.x.begin(), table.x.end());
    std::reverse(table.y.begin(), table.y.end());
  }
  if (pairs != record->points) {
    state->error = AP23_ERROR_POINT_COUNT;
    state->notes.push_back("the table at line " + std::to_string(state->table_line) + " holds " +
                           std::to_string(pairs) + " pairs, and its ##NPOINTS says " + std::to_string(record->points) +
                           ": the pairs are kept at their own X");
    record->first_x = table.x.front();
    record->last_x = table.x.back();
  }
  // The file's date stays; a file without one is dated when it is read.
  if (!(state->date_given && state->time_given)) record->time = GU4_SystemTime();
  if (pairs == 1 || record->first_x == record->last_x) {
    GU3_HANDLE block = GU3_Allocate_MM(1, sizeof(float), GU3_KIND_GLOBAL);
    auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
    if (data == nullptr || pairs != 1) {
      if (pairs != 1) state->problem = "the table at line " + std::to_string(state->table_line) + " holds " +
                                       std::to_string(pairs) + " pairs at one X";
      GU3_Free_MM(block);
      return false;
    }
    data[0] = static_cast<float>(table.y.front() * state->y_factor);
    return ap23_hand_values(state->spectrum, table.x.front(), table.x.front(), block, 1);
  }
  record->LaserFreq = kDefaultLaser;
  const float d = (record->last_x - record->first_x) * 0.95f / static_cast<float>(pairs - 1);
  float s = 0.125f;
  while (s <= 32.0f && s < d) s *= 2.0f;
  // The step grows on past its bound where the grid would hold more than
  // kMostGridPointsForEachPair points for each pair: pairs far apart cost
  // no more than their count.
  float step = 0;
  double x0 = 0, grid = 0;
  do {
    step = s * kDefaultLaser / 32768.0f;
    const double i0 = std::trunc(record->first_x / step + 0.9);
    const double i1 = std::trunc(record->last_x / step);
    x0 = i0 * step;
    grid = std::trunc((i1 * step - x0) / step + 1.5);
    s *= 2.0f;
  } while (grid > kMostGridPointsForEachPair * static_cast<double>(pairs) && std::isfinite(s));
  if (!(grid >= 2 && grid <= AP23_MOST_POINTS)) {
    state->problem = "the pairs of the table at line " + std::to_string(state->table_line) +
                     " span no grid of 2 to " + std::to_string(AP23_MOST_POINTS) + " points";
    state->error = AP20_ERROR_DAMAGED;
    return false;
  }
  const auto count = static_cast<uint32_t>(grid);
  GU3_HANDLE block = GU3_Allocate_MM(count, sizeof(float), GU3_KIND_GLOBAL);
  auto* data = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  if (data == nullptr) {
    GU3_Free_MM(block);
    return false;
  }
  ap25_QuadraticInterpolation curve(table.x, table.y);
  for (uint32_t k = 0; k < count; ++k)
    data[k] = static_cast<float>(curve.at(x0 + k * static_cast<double>(step)) * state->y_factor);
  const float last_x = static_cast<float>(x0 + (count - 1) * static_cast<double>(step));
  return ap23_hand_values(state->spectrum, static_cast<float>(x0), last_x, block, count);
}

// How the records of a block end: at its data label, which leaves the
// lines at the table; at the title of the first block a link block links,
// which is left pending; at the end record of a block without a table; or
// at the file's end.
enum class BlockEnd { table, link, no_table, file_end };

BlockEnd ap23_read_records(Lines* lines, ReadState* state, std::string* pending) {
  std::string record = std::move(*pending);
  pending->clear();
  std::string line;
  bool titled = false;
  bool starts = true;  // the record has no continuation line yet
  for (;;) {
    if (starts && ap23_holds_label(record)) {
      const std::string label = ap23_label(record);
      if (ap23_matches(label, "##XYDATA") || ap23_matches(label, "##RADATA") || ap23_matches(label, "##XYPOINTS")) {
        const std::string form = ap23_normal(ap23_value(record));
        state->pairs_table = ap23_matches(form, "(XY..XY)") && form.size() >= std::strlen("(XY..XY)");
        state->table_line = lines->number();
        return BlockEnd::table;
      }
      if (_stricmp(label.c_str(), "##END") == 0) return BlockEnd::no_table;
      if (ap23_matches(label, "##TITLE")) {
        if (titled && state->link) {
          *pending = std::move(record);
          return BlockEnd::link;
        }
        titled = true;
      }
      if (ap23_matches(label, "##PEAKTABLE") || ap23_matches(label, "##PEAKASSIGNMENTS"))
        state->peaks_line = lines->number();
    }
    if (!lines->next(&line)) return BlockEnd::file_end;
    starts = ap23_holds_label(line);
    if (!starts) {
      if (record.size() < kMostRecord) record += ' ' + line;
      continue;
    }
    if (ap23_holds_label(record)) ap23_handle_record(state, record);
    record.swap(line);
  }
}

// Why a block whose records end so gives no spectrum, in words.
std::string ap23_no_table(const ReadState& state, BlockEnd end, uint32_t line) {
  if (state.peaks_line != 0) {
    return "it holds a peak table (##PEAK TABLE, line " + std::to_string(state.peaks_line) +
           "), a list of peaks, not a spectrum";
  }
  if (end == BlockEnd::no_table)
    return "its block ends at line " + std::to_string(line) + " without a data table (##XYDATA or ##XYPOINTS)";
  return line == 0 ? "it holds no line"
                   : "it ends at line " + std::to_string(line) + " without a data table (##XYDATA or ##XYPOINTS)";
}

// One block from its first line, `pending`: its records and its table. The
// spectrum, or null with the state saying why; a link block gives none.
AP7_SPECTRUM* ap23_read_block(Lines* lines, ReadState* state, std::string* pending, BlockEnd* end) {
  state->spectrum = ap7a_NewInit(AP7_CLASS_ID, 0, nullptr);
  state->record = ap7a_record(state->spectrum);
  if (state->record == nullptr || ap7d_GetCommentObject(state->spectrum) == nullptr) {
    if (state->spectrum != nullptr) ap7a_Delete(state->spectrum, nullptr);
    *end = BlockEnd::file_end;
    return nullptr;
  }
  ap63_HeaderDefaults(state->record);
  *end = ap23_read_records(lines, state, pending);
  bool read = *end == BlockEnd::table;
  if (*end == BlockEnd::no_table || *end == BlockEnd::file_end) {
    state->problem = ap23_no_table(*state, *end, lines->number());
    state->error = AP20_ERROR_SHORT_FILE;
  }
  if (read && !ap23_finish_header(state)) {
    read = false;
    state->error = AP20_ERROR_DAMAGED;
  }
  if (read) {
    read = !state->pairs_table ? ap23_read_values(lines, state)
           : ap23_as_written   ? ap23_read_written_pairs(lines, state)
                               : ap23_read_pairs(lines, state);
  }
  if (!read) {
    ap7a_Delete(state->spectrum, nullptr);
    return nullptr;
  }
  ap7b_SetHistoryFlag(reinterpret_cast<AP_OBJECT*>(state->spectrum), AP41_HISTORY_FROM_JCAMP);
  if (const char* history = GU4_GetAssocString(AP23_HISTORY_GROUP, AP23_HISTORY_NUMBER, nullptr, nullptr))
    ap7d_AddHistoryText(state->spectrum, history);
  return state->spectrum;
}

// What a read found, for the caller: the error word on the file, and in
// the call report the notes and, where nothing was read, why.
// A line longer than any of the format is the error, whatever the reading
// of what came before it made of it.
void ap23_report(AP20_FILE* file, const Lines& lines, uint16_t error, const std::vector<std::string>& notes,
                 const std::string& problem, bool read) {
  if (lines.too_long()) error = AP25_ERROR_LONG_LINE;
  if (error != 0) ap20_SetFileError(file, error);
  platform::CallReport& report = platform::call_report();
  report.notes.insert(report.notes.end(), notes.begin(), notes.end());
  if (!read && !problem.empty()) report.failure = problem;
}

// The spectra of the blocks a link block links, each from its "##TITLE" to
// its "##END", up to the link's own "##END": one spectrum as it is, several
// as a list in file order. Blocks without a spectrum (peaks, a structure)
// are left out with a note; a block that fails fails the read.
AP_OBJECT* ap23_read_linked(Lines* lines, AP20_FILE* file, std::string* pending) {
  std::vector<AP7_SPECTRUM*> spectra;
  std::vector<std::string> notes;
  std::string problem;
  uint16_t error = 0;
  uint32_t peaks_line = 0;
  for (uint32_t block = 1; !pending->empty() && problem.empty(); ++block) {
    const std::string named = "block " + std::to_string(block) + " (line " + std::to_string(lines->number()) + ")";
    ReadState state;
    BlockEnd end = BlockEnd::file_end;
    AP7_SPECTRUM* spectrum = ap23_read_block(lines, &state, pending, &end);
    if (state.error != 0) error = state.error;
    for (const std::string& note : state.notes) notes.push_back(named + ": " + note);
    if (spectrum != nullptr) {
      spectra.push_back(spectrum);
    } else if (end == BlockEnd::no_table) {
      if (peaks_line == 0) peaks_line = state.peaks_line;
      notes.push_back(named + " is left out: " + state.problem);
    } else {
      problem = named + ": " + (end == BlockEnd::link ? "it links blocks itself" : state.problem);
      break;
    }
    // Between blocks: the next block's title, or the link's end.
    for (std::string line; pending->empty() && lines->next(&line);) {
      if (!ap23_holds_label(line)) continue;
      const std::string label = ap23_label(line);
      if (_stricmp(label.c_str(), "##END") == 0) break;
      if (ap23_matches(label, "##TITLE")) {
        *pending = std::move(line);
      } else {
        problem = "line " + std::to_string(lines->number()) + " holds " + ap23_label_as_written(line) +
                  " where the next block's ##TITLE or the link's ##END was due";
      }
      break;
    }
  }
  if (problem.empty() && spectra.empty()) {
    problem = peaks_line != 0 ? "it links peak tables (the first at line " + std::to_string(peaks_line) +
                                    "), lists of peaks, and no spectrum"
                              : "it links no block that holds a spectrum";
  }
  if (!problem.empty() && error == 0) error = AP20_ERROR_DAMAGED;
  ap23_report(file, *lines, error, notes, problem, problem.empty());
  if (!problem.empty()) {
    for (AP7_SPECTRUM* spectrum : spectra) ap7a_Delete(spectrum, nullptr);
    return nullptr;
  }
  if (spectra.size() == 1) return reinterpret_cast<AP_OBJECT*>(spectra.front());
  AP40_LLIST* list = ap40_New_LLIST(nullptr, AP40_NO_KEY);
  size_t added = 0;
  while (list != nullptr && added < spectra.size() &&
         ap40_Add_LLIST(list, reinterpret_cast<AP_OBJECT*>(spectra[added])) != AP40_NO_INDEX)
    ++added;
  if (list != nullptr && added == spectra.size()) return &list->head;
  // The list takes the members it holds with it.
  if (list != nullptr) ap40_Destroy_LLIST(list, nullptr, 1);
  for (size_t i = added; i < spectra.size(); ++i) ap7a_Delete(spectra[i], nullptr);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Format test, title and read

ap23_read_as_written::ap23_read_as_written() : saved_(ap23_as_written) { ap23_as_written = true; }
ap23_read_as_written::~ap23_read_as_written() { ap23_as_written = saved_; }

uint16_t ap23_FormatTest(AP_OBJECT* format) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || !ap20_Seek(file, 0, FILE_BEGIN)) return 0;
  ap25_LineReader lines(file);
  std::string line;
  // A line is read as far as shows it too long (its CR aside).
  constexpr size_t kRead = kTestLine + 1;
  if (!lines.next(&line, kRead) || line.size() >= kTestLine || _stricmp(ap23_label(line).c_str(), "##TITLE") != 0)
    return 0;
  if (!lines.next(&line, kRead)) return 0;
  if (!ap23_holds_label(line) && !lines.next(&line, kRead)) return 0;
  if (line.size() >= kTestLine || !ap23_holds_label(line)) return 0;
  return _stricmp(ap23_label(line).c_str(), "##JCAMPDX") == 0 ? 1 : 0;
}

// The text after the first line's "=", and the second line when it goes on
// with the title.
uint16_t ap23_GetTitle(AP_OBJECT* format, char* buffer) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || IsBadWritePtr(buffer, kMostText + 1) || !ap20_Seek(file, 0, FILE_BEGIN)) return 0;
  ap25_LineReader lines(file);
  std::string first;
  std::string second;
  if (!lines.next(&first) || !lines.next(&second)) return 0;
  const size_t equals = first.find('=');
  std::string title = equals == std::string::npos ? std::string() : first.substr(equals + 1);
  if (!ap23_holds_label(second)) title += second;
  capobj_StrCopyN(title.substr(0, kMostText).c_str(), buffer, kMostText + 1);
  return 1;
}

AP_OBJECT* ap23_Read(AP_OBJECT* format) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || !ap20_Seek(file, 0, FILE_BEGIN)) return nullptr;
  Lines lines(file);
  std::string first;
  lines.next(&first);
  ReadState state;
  BlockEnd end = BlockEnd::file_end;
  AP7_SPECTRUM* spectrum = ap23_read_block(&lines, &state, &first, &end);
  if (end == BlockEnd::link) return ap23_read_linked(&lines, file, &first);
  ap23_report(file, lines, state.error, state.notes, state.problem, spectrum != nullptr);
  return reinterpret_cast<AP_OBJECT*>(spectrum);
}

// ---------------------------------------------------------------------------
// Write

namespace {

// Lines of a record are cut to this many characters before their CR LF.
constexpr size_t kMostLine = 78;
constexpr size_t kTitleInLine = 70;
constexpr size_t kOriginInLine = 69;
constexpr size_t kDescriptionLabel = 20;
constexpr size_t kDescriptionTitle = 58;
// The free layout's lines stay below this many characters; the fixed one
// holds this many values a line.
constexpr size_t kFreeLine = 78;
constexpr uint32_t kFixedValues = 8;
constexpr float kNearIRFactor = 1.0e6f;
constexpr char kNearIRFactorText[] = "0.000001";
constexpr float kMinutesFactor = 60.0f;
constexpr char kPublicDomain[] = "Public Domain";
constexpr char kMissingToken[] = "?";

bool ap23_near_ir() {
  char value[GU6_CONFIG_VALUE_LENGTH + 1] = {};
  return GU6_GetConfig(AP23_CONFIG_SECTION, AP23_NEAR_IR_KEY, value) != nullptr;
}

bool ap23_percent(uint32_t y_units) { return y_units == kPercentTransmittance || y_units == kPercentReflectance; }

// v, the largest magnitude in table units, and its power of ten; false
// when the values cannot be scaled (an infinite one, or a gain of 0). Only
// a spectrum without a value other than 0 keeps the exponent 1: one whose
// values are all tiny (1e-21, say) gets the factor that writes them in
// nine digits as any other, which may lie beyond a float's range.
bool ap23_y_factor(AP7_SPECTRUM* spectrum, const AP41_HEADERDATA* record, bool near_ir, double* factor) {
  float minimum = AP1_GetNaNSG_MATH();
  float maximum = AP1_GetNaNSG_MATH();
  ap7a_MinMax(spectrum, AP_NOT_GIVEN, AP_NOT_GIVEN, &minimum, &maximum);
  float v = std::max(std::fabs(minimum), std::fabs(maximum));
  if (ap23_percent(record->y_units)) v *= 0.01f;
  if (record->y_units == AP41_YUNITS_INTERFEROGRAM) v /= record->Gain;
  if (std::isinf(v) || (std::isnan(v) && !std::isnan(minimum))) return false;
  int32_t e = 1;
  if (v > 0.0f) {
    if (v <= 1.0f) {
      while (v < 0.1f) {
        --e;
        v *= 10.0f;
      }
    } else {
      while (v > 1.0f) {
        ++e;
        v /= 10.0f;
      }
    }
  }
  *factor = near_ir ? kNearIRFactor : std::pow(10.0, 10 - e);
  return true;
}

// What both writing steps take from the spectrum, checked before anything
// is written.
struct WriteFrame {
  AP20_FILE* file = nullptr;
  AP7_SPECTRUM* spectrum = nullptr;
  const AP41_HEADERDATA* record = nullptr;
  const float* y = nullptr;
  uint32_t n = 0;
  bool near_ir = false;
  bool interferogram = false;
  float k = 1.0f;           // X factor
  double dx = 0.0;          // X step in X-factor units; none for one point
  float s = 1.0f;           // retardation step
  uint32_t gap = 0;         // leading missing values
  double factor = 1.0;      // F
  float minimum = 0.0f;     // of the present Y values
  float maximum = 0.0f;
  uint32_t block = 0;       // the block's number in a link file; 0 in a file of one block
};

// The X of point i in X-factor units, so that the lines of a long table
// start where their points stand.
double ap23_x_at(const WriteFrame& frame, uint32_t i) {
  return frame.k * ap7b_EvenX(frame.record->first_x, frame.record->last_x, frame.n, i);
}

// A table value before it is cut to an integer: the value in the header's
// units times F, reckoned in double, so that each integer is that product
// truncated and reads back within one step of the factor (a product in
// single precision may stray by a step of the float, dozens of integers).
double ap23_scaled(const WriteFrame& frame, float y) {
  double value = y;
  if (ap23_percent(frame.record->y_units)) value /= 100.0;
  if (frame.interferogram) value /= frame.record->Gain;
  return value * frame.factor;
}

// Y in the units the header gives: fractions for percentages, volts over
// the gain for an interferogram.
float ap23_converted(const WriteFrame& frame, float y) {
  if (ap23_percent(frame.record->y_units)) return y / 100.0f;
  if (frame.interferogram) return y / frame.record->Gain;
  return y;
}

bool ap23_frame(AP_OBJECT* format, AP_OBJECT* spectrum_object, WriteFrame* frame) {
  frame->file = ap23_file(format);
  frame->spectrum = ap7a_spectrum(spectrum_object);
  frame->record = ap7a_record(frame->spectrum);
  const AP41_HEADERDATA* record = frame->record;
  if (frame->file == nullptr || record == nullptr) return false;
  frame->y = ap7b_GetDataPtr(frame->spectrum);
  frame->n = record->points;
  if (frame->y == nullptr || frame->spectrum->data->columns < frame->n || frame->n < 1) return false;
  if (!std::isfinite(record->first_x) || !std::isfinite(record->last_x) ||
      (AP1_KovFloatCompareSG_MATH(record->first_x, 0.0f) && AP1_KovFloatCompareSG_MATH(record->last_x, 0.0f)))
    return false;
  frame->near_ir = ap23_near_ir();
  frame->interferogram = record->y_units == AP41_YUNITS_INTERFEROGRAM;
  frame->k = record->x_units == kMinutes ? kMinutesFactor : 1.0f;
  if (frame->n > 1) frame->dx = (static_cast<double>(record->last_x) - record->first_x) / (frame->n - 1) * frame->k;
  if (frame->interferogram) {
    frame->s = record->SSP * 10000.0f / (record->LaserFreq * 2.0f);
    if (!std::isfinite(frame->s) || !std::isfinite(record->LaserFreq) || !std::isfinite(record->SSP) ||
        !std::isfinite(1.0f / record->Gain))
      return false;
  }
  if (!std::isfinite(frame->k * record->first_x) || !std::isfinite(frame->k * record->last_x)) return false;
  while (frame->gap < frame->n && std::isnan(frame->y[frame->gap])) ++frame->gap;
  if (frame->gap == frame->n || !ap23_y_factor(frame->spectrum, record, frame->near_ir, &frame->factor)) return false;
  frame->minimum = frame->maximum = frame->y[frame->gap];
  for (uint32_t i = frame->gap; i < frame->n; ++i) {
    const float y = frame->y[i];
    if (std::isnan(y)) continue;
    if (!(std::fabs(ap23_scaled(*frame, y)) < 2147483648.0)) return false;
    frame->minimum = std::min(frame->minimum, y);
    frame->maximum = std::max(frame->maximum, y);
  }
  return true;
}

// A number in a printf format, with '.' as its decimal point.
std::string ap23_format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  GUX_ChangeInternatDecimalToUS(text);
  return text;
}

// "%.6E" with a three-digit exponent, as the platform's run-time writes it.
std::string ap23_exponent(double value) {
  char text[GU4_EXPONENT_TEXT_SIZE];
  gu4_FormatExponent(value, text);
  if (char* e = std::strchr(text, 'e')) *e = 'E';
  GUX_ChangeInternatDecimalToUS(text);
  return text;
}

std::string ap23_integer(int32_t value) {
  char text[16];
  GU4_ltoa(value, text, 10);
  return text;
}

// A record is one line: a control within a text written into it (a line
// break of a title, say) goes out as a blank.
bool ap23_put(AP20_FILE* file, std::string line) {
  std::replace_if(line.begin(), line.end(), ap23_IsControl, ' ');
  line += "\r\n";
  return ap20_Write(file, line.data(), static_cast<uint32_t>(line.size())) == line.size();
}

bool ap23_put_record(AP20_FILE* file, const char* label, const std::string& value) {
  return ap23_put(file, std::string(label) + "=" + value);
}

const char* ap23_x_units(uint32_t code, bool interferogram) {
  switch (code) {
    case kWavenumbers:
    case 5:
    case 24:
    case 25:                 return "1/CM";
    case AP41_XUNITS_POINTS:
    case kMicrometres:       return interferogram ? "1/CM" : "MICROMETERS";
    case kNanometres:        return "NANOMETERS";
    case kMinutes:           return "SECONDS";
    case kUnknownX:          return "UNKNOWN";
    case kRamanShift:        return "RAMAN SHIFT(1/CM)";
    default:                 return "";
  }
}

// A percent reflectance is written as the reflectance it is: its values
// go out as fractions, as those of percent transmittance do.
const char* ap23_y_units(uint32_t code) {
  switch (code) {
    case kPercentTransmittance:
    case kTransmittance:      return "TRANSMITTANCE";
    case kPercentReflectance:
    case kReflectance:        return "REFLECTANCE";
    case kAbsorbance:         return "ABSORBANCE";
    case kKubelkaMunk:        return "KUBELKA MUNK";
    case kRamanIntensity:     return "RAMAN INTENSITY";
    default:                  return "ARBITRARY UNITS";
  }
}

const char* ap23_data_type(uint32_t y_units) {
  if (y_units == AP41_YUNITS_INTERFEROGRAM) return "INFRARED INTERFEROGRAM";
  return y_units == kRamanIntensity ? "RAMAN SPECTRUM" : "INFRARED SPECTRUM";
}

// An undated spectrum (stored time 0) gets no date records.
bool ap23_put_date(AP20_FILE* file, GU4_TIME time) {
  if (time == 0) return true;
  const GU4_CALTIME calendar = GU4_Timeout(time);
  const GU4_TM* broken = GU4_localtime(&calendar);
  const GU4_TM when = broken != nullptr ? *broken : GU4_TM{};
  char date[48];
  if (when.tm_year > 99) {
    std::snprintf(date, sizeof date, "%.4d/%.2d/%.2d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday);
  } else {
    std::snprintf(date, sizeof date, "%.2d/%.2d/%.2d", when.tm_year, when.tm_mon + 1, when.tm_mday);
  }
  char clock[48];
  std::snprintf(clock, sizeof clock, "%.2d:%.2d:%.2d", when.tm_hour, when.tm_min, when.tm_sec);
  return ap23_put_record(file, when.tm_year > 99 ? "##LONGDATE" : "##DATE", date) &&
         ap23_put_record(file, "##TIME", clock);
}

// The value of the record `label` (in normal form) that the reader kept in
// the spectrum's comment, as it was read: the reader's comment starts with
// the records it keeps, each label and value and a blank; false where the
// comment keeps none (one not made by the reader starts otherwise).
bool ap23_kept_value(AP7_SPECTRUM* spectrum, const char* label, std::string* value) {
  const char* comment = ap7d_GetCommentText(spectrum);
  if (comment == nullptr) return false;
  const std::string text = comment;
  auto label_at = [&](size_t at) { return ap23_label(text.substr(at, text.find('=', at) - at)); };
  auto kept_record_at = [&](size_t at) {
    if (text.compare(at, 2, "##") != 0 || (at != 0 && text[at - 1] != ' ')) return false;
    const std::string name = label_at(at);
    return std::any_of(std::begin(kCommentLabels), std::end(kCommentLabels),
                       [&](const char* kept) { return ap23_matches(name, kept); });
  };
  for (size_t at = kept_record_at(0) ? 0 : std::string::npos; at != std::string::npos;) {
    size_t next = text.find("##", at + 2);
    while (next != std::string::npos && !kept_record_at(next)) next = text.find("##", next + 2);
    if (_stricmp(label_at(at).c_str(), label) == 0) {
      std::string record = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (!record.empty() && record.back() == ' ') record.pop_back();
      *value = ap23_value(record);
      return true;
    }
    at = next;
  }
  return false;
}

// A record whose value may run over lines: broken at blanks, so that its
// lines keep to the line's length where the words allow, each blank at a
// break the one the reader puts back when it joins them. A value holding
// "##" stays on one line, where a line of its own would start a record.
bool ap23_put_lines(AP20_FILE* file, const char* label, const std::string& value) {
  std::string line = std::string(label) + "=";
  size_t start = 0;
  while (value.find("##") == std::string::npos && line.size() + value.size() - start > kMostLine) {
    size_t blank = value.rfind(' ', start + (kMostLine - std::min(kMostLine, line.size())));
    if (blank == std::string::npos || blank < start) blank = value.find(' ', start);
    if (blank == std::string::npos) break;
    if (!ap23_put(file, line + value.substr(start, blank - start))) return false;
    line.clear();
    start = blank + 1;
  }
  return ap23_put(file, line + value.substr(start));
}

std::string ap23_sample_description(const std::string& title, float number) {
  std::string line = "##SAMPLEDESCRIPTION=";
  if (kDescriptionLabel + title.size() > kMostLine) return line + title.substr(0, kDescriptionTitle);
  line += title + "        $$" + ap23_format("%7.2f", number);
  return line.substr(0, kMostLine);
}

// The records from "##TITLE" to "##DATA PROCESSING" with its history lines.
bool ap23_put_opening(const WriteFrame& frame, float number) {
  AP20_FILE* file = frame.file;
  const AP41_HEADERDATA* record = frame.record;
  const std::string title(record->title, strnlen(record->title, sizeof record->title));
  // The origin, owner and sample description of a spectrum read from
  // JCAMP-DX are its own; others get the configured origin and the
  // program's owner.
  std::string origin, owner, description;
  const bool own_origin = ap23_kept_value(frame.spectrum, "##ORIGIN", &origin);
  const bool own_owner = ap23_kept_value(frame.spectrum, "##OWNER", &owner);
  const bool own_description = ap23_kept_value(frame.spectrum, "##SAMPLEDESCRIPTION", &description);
  char company[GU6_CONFIG_VALUE_LENGTH + 1] = {};
  if (!own_origin) {
    origin = GU6_GetConfig(AP23_CONFIG_SECTION, AP23_COMPANY_KEY, company) != nullptr ? std::string(company)
                                                                                      : kPublicDomain;
    origin = origin.substr(0, kOriginInLine);
  }
  if (!ap23_put_record(file, "##TITLE", title.substr(0, kTitleInLine)) ||
      !ap23_put_record(file, "##JCAMP-DX", "5.01  $$ Corvane v. " + ap23_integer(record->p42)) ||
      (frame.block != 0 && !ap23_put_record(file, "##BLOCK_ID", ap23_integer(static_cast<int32_t>(frame.block)))) ||
      !ap23_put_record(file, "##DATATYPE", ap23_data_type(record->y_units)) ||
      !ap23_put_lines(file, "##ORIGIN", origin) || !ap23_put_lines(file, "##OWNER", own_owner ? owner : "Corvane") ||
      !ap23_put_date(file, record->time))
    return false;
  if (own_description ? !ap23_put_lines(file, "##SAMPLE DESCRIPTION", description)
                      : frame.near_ir && !ap23_put(file, ap23_sample_description(title, number)))
    return false;
  if (!ap23_put_record(file, "##DATA PROCESSING", "")) return false;
  for (int16_t flag = 0; const char* text = ap7b_HistoryFlagText(flag); ++flag) {
    if (ap7b_TestHistoryFlag(reinterpret_cast<AP_OBJECT*>(frame.spectrum), flag) && !ap23_put(file, text))
      return false;
  }
  return true;
}

bool ap23_put_axes(const WriteFrame& frame) {
  AP20_FILE* file = frame.file;
  const AP41_HEADERDATA* record = frame.record;
  const bool ifg = frame.interferogram;
  const char* f6 = "%.6f";
  if (!ap23_put_record(file, "##XUNITS", ap23_x_units(record->x_units, ifg))) return false;
  if (ifg ? !ap23_put_record(file, "##RUNITS", "MICROMETERS") || !ap23_put_record(file, "##AUNITS", "VOLTS")
          : !ap23_put_record(file, "##YUNITS", ap23_y_units(record->y_units)))
    return false;
  const double first_written = ap23_x_at(frame, frame.gap);
  const double first_x = ifg ? 0.0 : first_written;
  // The last X of one point is its first.
  double last_x = ap23_x_at(frame, frame.n - 1);
  if (ifg)
    last_x = AP1_KovFloatCompareSG_MATH(record->SSP, 0.0f) ? record->LaserFreq / 2.0f : record->LaserFreq / record->SSP;
  const uint32_t written = frame.n - frame.gap;
  if (!ap23_put_record(file, "##FIRSTX", ap23_format(f6, first_x)) ||
      !ap23_put_record(file, "##LASTX", ap23_format(f6, last_x)) ||
      !ap23_put_record(file, ifg ? "##FIRSTA" : "##FIRSTY", ap23_format(f6, ap23_converted(frame, frame.y[frame.gap]))))
    return false;
  if (ifg && (!ap23_put_record(file, "##FIRSTR", ap23_format(f6, frame.s * static_cast<float>(first_written))) ||
              !ap23_put_record(file, "##LASTR", ap23_format(f6, static_cast<float>(written - 1) * frame.s))))
    return false;
  if (!ifg && (!ap23_put_record(file, "##MAXX", ap23_format(f6, std::max(first_x, last_x))) ||
               !ap23_put_record(file, "##MINX", ap23_format(f6, std::min(first_x, last_x)))))
    return false;
  return ap23_put_record(file, ifg ? "##MAXA" : "##MAXY", ap23_format(f6, ap23_converted(frame, frame.maximum))) &&
         ap23_put_record(file, ifg ? "##MINA" : "##MINY", ap23_format(f6, ap23_converted(frame, frame.minimum))) &&
         ap23_put_record(file, ifg ? "##RFACTOR" : "##XFACTOR", ap23_format(f6, ifg ? frame.s : 1.0f)) &&
         ap23_put_record(file, ifg ? "##AFACTOR" : "##YFACTOR",
                         frame.near_ir ? kNearIRFactorText : ap23_exponent(1.0 / frame.factor)) &&
         ap23_put_record(file, "##NPOINTS", ap23_integer(static_cast<int32_t>(written))) &&
         ap23_put_record(file, ifg ? "##DELTAR" : "##DELTAX", ap23_format(f6, ifg ? frame.s : frame.dx)) &&
         (!ifg || (ap23_put_record(file, "##ALIAS", "1/" + ap23_format("%.0f", record->SSP)) &&
                   ap23_put_record(file, "##ZPD", ap23_integer(static_cast<int32_t>(record->FinalPeakPos))))) &&
         ap23_put_record(file, ifg ? "##RADATA" : "##XYDATA", ifg ? "(R++(A..A))" : "(X++(Y..Y))");
}

// The X that starts a table line: "%.3f", or in the fixed layout a whole
// number as "%4ld".
std::string ap23_x_text(double x, bool fixed) {
  const double whole = std::floor(x);
  if (fixed && std::fabs(whole) < 2147483648.0 &&
      AP1_KovFloatCompareSG_MATH(static_cast<float>(x), static_cast<float>(whole))) {
    char text[16];
    std::snprintf(text, sizeof text, "%4ld", static_cast<long>(whole));
    return text;
  }
  return ap23_format("%.3f", x);
}

std::string ap23_token(const WriteFrame& frame, float y, bool fixed) {
  if (std::isnan(y)) return fixed ? std::string("      ") + kMissingToken : kMissingToken;
  char text[16];
  std::snprintf(text, sizeof text, fixed ? "%7ld" : "%ld", static_cast<long>(static_cast<int32_t>(ap23_scaled(frame, y))));
  return text;
}

bool ap23_put_table(const WriteFrame& frame) {
  const bool fixed = frame.near_ir;
  std::string line = ap23_x_text(ap23_x_at(frame, frame.gap), fixed) + " ";
  uint32_t count = 0;
  for (uint32_t i = frame.gap; i < frame.n; ++i) {
    const std::string token = ap23_token(frame, frame.y[i], fixed);
    const bool fits = fixed ? ++count <= kFixedValues : line.size() + 1 + token.size() < kFreeLine;
    if (!fits) {
      if (!ap23_put(frame.file, line)) return false;
      count = 1;
      line = ap23_x_text(ap23_x_at(frame, i), fixed) + " ";
    }
    line += token + " ";
  }
  return ap23_put(frame.file, line);
}

}  // namespace

float ap23_GetYFactor(AP_OBJECT* spectrum_object) {
  AP7_SPECTRUM* spectrum = ap7a_spectrum(spectrum_object);
  const AP41_HEADERDATA* record = ap7a_record(spectrum);
  double factor = 1.0;
  if (record == nullptr || !ap23_y_factor(spectrum, record, ap23_near_ir(), &factor)) return 1.0f;
  return static_cast<float>(factor);
}

bool ap23_IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The names the writer gives the units, as the reader takes them: an
// interferogram is read in points and volts whatever its X, a Raman
// spectrum by its data type, and a name the reader does not know leaves
// what an unknown name leaves.
AP_UNITSBACK ap23_UnitsReadBack(const AP41_HEADERDATA* record) {
  if (record->y_units == AP41_YUNITS_INTERFEROGRAM) return {AP41_XUNITS_POINTS, AP41_YUNITS_INTERFEROGRAM};
  AP_UNITSBACK back{kOtherX, AP63_OTHER_UNITS};
  ap23_unit_of(ap23_x_units(record->x_units, false), kXUnitNames, std::size(kXUnitNames), &back.x_units);
  ap23_unit_of(ap23_y_units(record->y_units), kYUnitNames, std::size(kYUnitNames), &back.y_units);
  if (record->y_units == kRamanIntensity) {
    back.y_units = kRamanIntensity;
    const float first_x = record->first_x, last_x = record->last_x;  // of a packed record
    if (back.x_units == kWavenumbers && std::min(first_x, last_x) < 4000.0f) back.x_units = kRamanShift;
  }
  return back;
}

uint16_t ap23_WriteHeader(AP_OBJECT* format, AP_OBJECT* spectrum, float number) {
  WriteFrame frame;
  if (!ap23_frame(format, spectrum, &frame)) return 0;
  return ap23_put_opening(frame, number) && ap23_put_axes(frame) ? 1 : 0;
}

// The end record follows the table whatever became of it.
uint16_t ap23_WriteData(AP_OBJECT* format, AP_OBJECT* spectrum) {
  WriteFrame frame;
  if (!ap23_frame(format, spectrum, &frame)) return 0;
  const bool table = ap23_put_table(frame);
  const bool end = ap23_put_record(frame.file, "##END", "");
  return table && end ? 1 : 0;
}

uint16_t ap23_WriteLinked(AP_OBJECT* format, AP7_SPECTRUM* const* spectra, uint32_t count, const char* title) {
  std::vector<WriteFrame> frames(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ap23_frame(format, reinterpret_cast<AP_OBJECT*>(spectra[i]), &frames[i])) return 0;
    frames[i].block = i + 1;
  }
  AP20_FILE* file = ap23_file(format);
  if (count == 0 || !ap20_Seek(file, 0, FILE_BEGIN) ||
      !ap23_put_record(file, "##TITLE", std::string(title).substr(0, kTitleInLine)) ||
      !ap23_put_record(file, "##JCAMP-DX", "5.01") || !ap23_put_record(file, "##DATA TYPE", "LINK") ||
      !ap23_put_record(file, "##BLOCKS", ap23_integer(static_cast<int32_t>(count))))
    return 0;
  for (const WriteFrame& frame : frames) {
    if (!ap23_put_opening(frame, 1.0f) || !ap23_put_axes(frame) || !ap23_put_table(frame) ||
        !ap23_put_record(file, "##END", ""))
      return 0;
  }
  return ap23_put_record(file, "##END", "") ? 1 : 0;
}

uint16_t ap23_Write(AP_OBJECT* format, AP_OBJECT* spectrum) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || !ap20_Seek(file, 0, FILE_BEGIN)) return 0;
  return ap23_WriteHeader(format, spectrum, 1.0f) && ap23_WriteData(format, spectrum) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Class initialisation, termination and dispatcher

uint16_t ap23_InitClass(uint16_t class_id) {
  if (class_id != AP23_CLASS_ID) return 0;
  return apx_InitInstanceHeap(class_id, AP21_FORMAT_CELLS_PER_BLOCK, AP21_FORMAT_CELL_BYTES, "AP23");
}

uint16_t ap23_TermClass(uint16_t class_id) {
  if (class_id != AP23_CLASS_ID) return 0;
  return apx_FreeInstanceHeap(class_id);
}

APEXPORT uint32_t AP23_Dispatcher_JCAMP(void* object, uint16_t message, void* parameter) {
  const bool to_class = ap_IsMakingMessage(message);
  AP_OBJECT* format = to_class ? nullptr : ap63_FormatObject(object, AP23_CLASS_ID);
  const auto* header = static_cast<const AP21_HEADERPARM*>(parameter);
  switch (message) {
    case AP21_FORMAT_TEST:       return ap23_FormatTest(format);
    case AP21_FORMAT_READ:       return ap_object_result(ap23_Read(format));
    case AP21_FORMAT_WRITE:      return ap23_Write(format, static_cast<AP_OBJECT*>(parameter));
    case AP23_MSG_TITLE:         return ap23_GetTitle(format, static_cast<char*>(parameter));
    case AP23_MSG_WRITE_HEADER:  return IsBadReadPtr(header, sizeof *header) ? 0 : ap23_WriteHeader(format, header->spectrum, header->value);
    case AP23_MSG_WRITE_DATA:    return ap23_WriteData(format, static_cast<AP_OBJECT*>(parameter));
    default:                     return ap63_FrameMessage(format, AP23_CLASS_ID, AP23_CLASS_NAME, message, parameter);
  }
}
