// The JCAMP-DX writer: a spectrum as a block of header records, the
// history flags as data-processing lines, and its table as plain integers
// scaled by a power of ten. The class's dispatcher calls ap23_Write for
// message 37 and the two steps of it for messages 147 and 148; link files
// write each block through the same steps (ap23_link.cpp), and the command
// line asks what the units written read back as (ap23_UnitsReadBack).
// Numbers are written with '.' as their decimal point, whatever the process
// locale.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "exchange/ap23_reading.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/timelocale.h"
#include "util/util.h"

namespace {

// Lines of a record are cut to this many characters before their CR LF.
constexpr size_t kMostLine = 78;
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

// The X of point i in X-factor units, so that the lines of a long table
// start where their points stand.
double ap23_x_at(const ap23_WriteFrame& frame, uint32_t i) {
  return frame.k * ap7b_EvenX(frame.record->first_x, frame.record->last_x, frame.n, i);
}

// A table value before it is cut to an integer: the value in the header's
// units times F, reckoned in double, so that each integer is that product
// truncated and reads back within one step of the factor (a product in
// single precision may stray by a step of the float, dozens of integers).
double ap23_scaled(const ap23_WriteFrame& frame, float y) {
  double value = y;
  if (ap23_percent(frame.record->y_units)) value /= 100.0;
  if (frame.interferogram) value /= frame.record->Gain;
  return value * frame.factor;
}

// Y in the units the header gives: fractions for percentages, volts over
// the gain for an interferogram.
float ap23_converted(const ap23_WriteFrame& frame, float y) {
  if (ap23_percent(frame.record->y_units)) return y / 100.0f;
  if (frame.interferogram) return y / frame.record->Gain;
  return y;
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

// A record is one line: a control within a text written into it (a line
// break of a title, say) goes out as a blank.
bool ap23_put(AP20_FILE* file, std::string line) {
  std::replace_if(line.begin(), line.end(), ap23_IsControl, ' ');
  line += "\r\n";
  return ap20_Write(file, line.data(), static_cast<uint32_t>(line.size())) == line.size();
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

std::string ap23_token(const ap23_WriteFrame& frame, float y, bool fixed) {
  if (std::isnan(y)) return fixed ? std::string("      ") + kMissingToken : kMissingToken;
  char text[16];
  std::snprintf(text, sizeof text, fixed ? "%7ld" : "%ld", static_cast<long>(static_cast<int32_t>(ap23_scaled(frame, y))));
  return text;
}

}  // namespace

bool ap23_frame(AP_OBJECT* format, AP_OBJECT* spectrum_object, ap23_WriteFrame* frame) {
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

std::string ap23_integer(int32_t value) {
  char text[16];
  GU4_ltoa(value, text, 10);
  return text;
}

bool ap23_put_record(AP20_FILE* file, const char* label, const std::string& value) {
  return ap23_put(file, std::string(label) + "=" + value);
}

bool ap23_put_opening(const ap23_WriteFrame& frame, float number) {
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

bool ap23_put_axes(const ap23_WriteFrame& frame) {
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

bool ap23_put_table(const ap23_WriteFrame& frame) {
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

float ap23_GetYFactor(AP_OBJECT* spectrum_object) {
  AP7_SPECTRUM* spectrum = ap7a_spectrum(spectrum_object);
  const AP41_HEADERDATA* record = ap7a_record(spectrum);
  double factor = 1.0;
  if (record == nullptr || !ap23_y_factor(spectrum, record, ap23_near_ir(), &factor)) return 1.0f;
  return static_cast<float>(factor);
}

// The names the writer gives the units, as the command line reads them, as
// written: an interferogram is read in points and volts whatever its X, a
// Raman spectrum by its data type, and a name the reader does not know
// leaves what an unknown name leaves.
AP_UNITSBACK ap23_UnitsReadBack(const AP41_HEADERDATA* record) {
  if (record->y_units == AP41_YUNITS_INTERFEROGRAM) return {AP41_XUNITS_POINTS, AP41_YUNITS_INTERFEROGRAM};
  const ap23_Rules rules(ap23_Reading::as_written);
  AP_UNITSBACK back{rules.unknown_x_units, AP63_OTHER_UNITS};
  if (const ap23_UnitName* unit = ap23_unit_named(rules, ap23_x_units(record->x_units, false), ap23_UnitsOf::x))
    back.x_units = unit->code;
  if (const ap23_UnitName* unit = ap23_unit_named(rules, ap23_y_units(record->y_units), ap23_UnitsOf::y))
    back.y_units = unit->code;
  if (record->y_units == kRamanIntensity) {
    back.y_units = kRamanIntensity;
    const float first_x = record->first_x, last_x = record->last_x;  // of a packed record
    if (back.x_units == kWavenumbers && std::min(first_x, last_x) < 4000.0f) back.x_units = kRamanShift;
  }
  return back;
}

uint16_t ap23_WriteHeader(AP_OBJECT* format, AP_OBJECT* spectrum, float number) {
  ap23_WriteFrame frame;
  if (!ap23_frame(format, spectrum, &frame)) return 0;
  return ap23_put_opening(frame, number) && ap23_put_axes(frame) ? 1 : 0;
}

// The end record follows the table whatever became of it.
uint16_t ap23_WriteData(AP_OBJECT* format, AP_OBJECT* spectrum) {
  ap23_WriteFrame frame;
  if (!ap23_frame(format, spectrum, &frame)) return 0;
  const bool table = ap23_put_table(frame);
  const bool end = ap23_put_record(frame.file, "##END", "");
  return table && end ? 1 : 0;
}

uint16_t ap23_Write(AP_OBJECT* format, AP_OBJECT* spectrum) {
  AP20_FILE* file = ap23_file(format);
  if (file == nullptr || !ap20_Seek(file, 0, FILE_BEGIN)) return 0;
  return ap23_WriteHeader(format, spectrum, 1.0f) && ap23_WriteData(format, spectrum) ? 1 : 0;
}
