// What the files of the JCAMP-DX class share, and nothing outside them
// includes: the labels as the reader and the writer name them (ap23.cpp)
// and the writing of a block (ap23_write.cpp). What the reader's files
// share is in ap23_reading.h, its tables' in ap23_tables.h and its dates'
// in ap23_dates.h. The class's exported functions are declared in
// exchange.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange.h"
#include "util/util.h"

// Labels and values are handled to this many characters.
constexpr size_t kMostText = 255;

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

inline AP20_FILE* ap23_file(AP_OBJECT* format) { return ap21_FormatFile(format); }

// ---------------------------------------------------------------------------
// Labels (ap23.cpp)

// A label or enumerated value without blanks, backslashes, underscores,
// slashes, hyphens and dollar signs, at most kMostText characters.
std::string ap23_normal(const std::string& text);
// Two texts match when they agree without regard to case over the shorter
// one's length; a text too short to name anything ("##", "") matches none.
bool ap23_matches(const std::string& text, const char* keyword);
bool ap23_holds_label(const std::string& line);
// A line's label as written, for words: from its "##" to its "=", at most
// 40 characters.
std::string ap23_label_as_written(const std::string& line);
// A text as a problem or note quotes it: its first 40 bytes, and "..."
// where it is longer, cut before a letter of several bytes rather than
// within it.
std::string ap23_cut(const std::string& text);
// The same in double quotes.
std::string ap23_quoted(const std::string& text);
// The label of a record's line in normal form: the text before its "=".
std::string ap23_label(const std::string& line);
// The value of a record: after the first "=", without leading blanks.
std::string ap23_value(const std::string& record);
// A number with '.' as its decimal point, exponent form included; leading
// blanks and a '+' are allowed, and what follows the number is not read.
bool ap23_number(const char* text, double* value);
bool ap23_float(const std::string& text, float* value);
// The power of ten of a number's last written digit: -2 for "1.25",
// 3 for "1E3".
int16_t ap23_last_digit(const std::string& number);
// A number as a note or problem gives it, to `digits` significant digits.
std::string ap23_x_text(double x, int digits = 6);
// Two numbers a note or problem compares, each to the fewest significant
// digits, 6 at least, that show them unlike.
std::pair<std::string, std::string> ap23_told_apart(double a, double b);

struct ap23_UnitName {
  const char* name;
  uint32_t code;
  // What an X in the unit is multiplied by to be stored in the code's unit.
  float x_scale = 1.0f;
};

// The standard's names, which the library's callers match by their first
// letters (ap23_matches): seconds are stored as minutes.
inline constexpr ap23_UnitName kXUnitNames[] = {
    {"1CM", kWavenumbers}, {"MICROMETERS", kMicrometres}, {"NANOMETERS", kNanometres},
    {"RAMANSHIFT", kRamanShift}, {"SECONDS", kMinutes, 1.0f / 60.0f}};
// Percentages are named before the fractions whose names they begin with.
inline constexpr ap23_UnitName kYUnitNames[] = {
    {"%TRANSMITTANCE", kPercentTransmittance}, {"PERCENTTRANSMITTANCE", kPercentTransmittance},
    {"%REFLECTANCE", kPercentReflectance}, {"PERCENTREFLECTANCE", kPercentReflectance},
    {"TRANSMITTANCE", kTransmittance}, {"REFLECTANCE", kReflectance}, {"ABSORBANCE", kAbsorbance},
    {"KUBELKAMUNK", kKubelkaMunk}, {"ARBITRARYUNITS", AP63_OTHER_UNITS}, {"TRANSFLECTANCE", kTransmittance},
    {"RAMANINTENSITY", kRamanIntensity}};
inline constexpr ap23_UnitName kAUnitNames[] = {{"ARBITRARYUNITS", AP63_OTHER_UNITS}, {"VOLTS", AP41_YUNITS_INTERFEROGRAM}};
inline constexpr ap23_UnitName kRUnitNames[] = {{"MICROMETERS", kMicrometres}};

// Read as written, the spellings writers give the units the native file
// has, each matched whole in normal form (ap23_normal) without regard to
// case: "1/CM", "cm-1" and "CM^-1" are "1CM", "CM1" and "CM^1". A unit's
// symbol is among them where no other unit of its axis has it: the
// micrometre's (its micro sign, or the Greek mu, in UTF-8, or the micro
// sign of code page 1252, before "m"), and "A", absorbance, as UV-Vis
// writers give it; not "S", "T" or "R", which name scans, temperature or
// resistance as often.
inline constexpr ap23_UnitName kXUnitSpellings[] = {
    {"1CM", kWavenumbers}, {"CM1", kWavenumbers}, {"CM^1", kWavenumbers}, {"CM**1", kWavenumbers},
    {"WAVENUMBERS", kWavenumbers}, {"WAVENUMBER", kWavenumbers},
    {"MICROMETERS", kMicrometres}, {"MICROMETRES", kMicrometres}, {"MICROMETER", kMicrometres},
    {"MICROMETRE", kMicrometres}, {"MICRONS", kMicrometres}, {"MICRON", kMicrometres}, {"UM", kMicrometres},
    {"\xC2\xB5M", kMicrometres}, {"\xCE\xBCM", kMicrometres}, {"\xB5M", kMicrometres},
    {"NANOMETERS", kNanometres}, {"NANOMETRES", kNanometres}, {"NANOMETER", kNanometres},
    {"NANOMETRE", kNanometres}, {"NM", kNanometres},
    {"RAMANSHIFT", kRamanShift}, {"RAMANSHIFT(1CM)", kRamanShift}, {"RAMANSHIFT(CM1)", kRamanShift},
    {"SECONDS", kMinutes, 1.0f / 60.0f}, {"SECOND", kMinutes, 1.0f / 60.0f}, {"SEC", kMinutes, 1.0f / 60.0f},
    {"MINUTES", kMinutes}, {"MINUTE", kMinutes}, {"MIN", kMinutes}};
inline constexpr ap23_UnitName kYUnitSpellings[] = {
    {"%T", kPercentTransmittance}, {"%TRANSMITTANCE", kPercentTransmittance},
    {"PERCENTTRANSMITTANCE", kPercentTransmittance}, {"TRANSMITTANCE%", kPercentTransmittance},
    {"TRANSMITTANCE(%)", kPercentTransmittance},
    {"%R", kPercentReflectance}, {"%REFLECTANCE", kPercentReflectance},
    {"PERCENTREFLECTANCE", kPercentReflectance}, {"REFLECTANCE%", kPercentReflectance},
    {"REFLECTANCE(%)", kPercentReflectance},
    {"TRANSMITTANCE", kTransmittance}, {"TRANSMISSION", kTransmittance}, {"TRANSFLECTANCE", kTransmittance},
    {"REFLECTANCE", kReflectance}, {"ABSORBANCE", kAbsorbance}, {"KUBELKAMUNK", kKubelkaMunk},
    {"ARBITRARYUNITS", AP63_OTHER_UNITS}, {"RAMANINTENSITY", kRamanIntensity}, {"A", kAbsorbance}};
inline constexpr ap23_UnitName kAUnitSpellings[] = {
    {"ARBITRARYUNITS", AP63_OTHER_UNITS}, {"VOLTS", AP41_YUNITS_INTERFEROGRAM}, {"VOLT", AP41_YUNITS_INTERFEROGRAM}};
inline constexpr ap23_UnitName kRUnitSpellings[] = {
    {"MICROMETERS", kMicrometres}, {"MICROMETRES", kMicrometres}, {"MICRONS", kMicrometres}, {"UM", kMicrometres}};

// The unit a record's value names among `units`, null for none: `whole`,
// the one whose name is the whole value in normal form, its "$$" comment
// aside; else the first whose name the value matches as ap23_matches does.
const ap23_UnitName* ap23_unit_of(const std::string& value, const ap23_UnitName* units, size_t count, bool whole);

// The records the reader keeps in the spectrum's comment, as written.
inline constexpr const char* kCommentLabels[] = {
    "##SAMPLEDESCRIPTION", "##CROSSREFERENCE", "##SPECTROMETERDATASYSTEM", "##SAMPLINGPROCEDURE",
    "##INSTRUMENTALPARAMETERS", "##CASNAME", "##NAMES", "##MOLFORM", "##CASREGISTRYNO", "##WISWESSER",
    "##BEILSTEINLAWSONNO", "##MP", "##BP", "##REFRACTIVEINDEX", "##DENSITY", "##MW", "##CONCENTRATIONS",
    "##STATE", "##PATHLENGTH", "##PRESSURE", "##TEMPERATURE", "##DATAPROCESSING", "##POWER",
    "##IDEALCHEMISTRY", "##LOCALITY", "##OPERATOR", "##ORIGIN", "##OWNER"};

// ---------------------------------------------------------------------------
// Writing a block (ap23_write.cpp)

// A title record's value is cut to this many characters.
constexpr size_t kTitleInLine = 70;

// What both writing steps take from the spectrum, checked before anything
// is written.
struct ap23_WriteFrame {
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

// The frame of a spectrum to be written to the format object's file; false
// where the spectrum cannot be written.
bool ap23_frame(AP_OBJECT* format, AP_OBJECT* spectrum_object, ap23_WriteFrame* frame);
// The records from "##TITLE" to "##DATA PROCESSING" with its history lines.
bool ap23_put_opening(const ap23_WriteFrame& frame, float number);
// The records of the units and the axes, up to the data label.
bool ap23_put_axes(const ap23_WriteFrame& frame);
// The table's lines.
bool ap23_put_table(const ap23_WriteFrame& frame);
bool ap23_put_record(AP20_FILE* file, const char* label, const std::string& value);
std::string ap23_integer(int32_t value);
