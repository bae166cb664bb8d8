// Exchange file formats: the format classes that a spectrum-file object
// (class 21) holds as its format object for files that are not native: the
// JCAMP-DX text file (class 23), the X-Y pairs text file (class 25) and the
// VELMARAN binary spectral file (class 63). Each answers the format protocol of files.h (format test,
// read, write) over the file part of its owner, and the frame of messages
// every format object shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "files/files.h"
#include "spectrum/spectrum.h"

// ---------------------------------------------------------------------------
// The frame of a format object (ap63.cpp)
//
// A format object holds its class id and its owner, the spectrum-file object
// whose file part it reads and writes; it keeps no state of its own. Besides
// the format protocol it answers the common object messages through the
// root part of that file part, and passes the file messages on to it.

// Message 18 with a file object: whether that file is open. Message 65:
// the owner's write of a stored interferogram, which these formats have no
// place for: it succeeds without effect.
constexpr uint16_t AP63_MSG_FILE_IS_OPEN = AP_MSG_WRITE;
constexpr uint16_t AP63_MSG_NO_EFFECT = AP21_FORMAT_WRITE_INTERFEROGRAM;

// The messages of the frame, as a format object of the class answers them
// (its dispatcher's default); `format` is null unless it is one of the class.
uint32_t ap63_FrameMessage(AP_OBJECT* format, uint16_t class_id, const char* class_name, uint16_t message,
                           void* parameter);
// The object when it is a format object of the class and has an owner with
// a file part, else null.
AP_OBJECT* ap63_FormatObject(const void* object, uint16_t class_id);

// Keeps the library's decimal character at '.' for the life of the scope,
// and puts the one before back on every path.
class ap63_decimal_point {
 public:
  ap63_decimal_point();
  ~ap63_decimal_point();
  ap63_decimal_point(const ap63_decimal_point&) = delete;
  ap63_decimal_point& operator=(const ap63_decimal_point&) = delete;

 private:
  char saved_;
};

// The Y-unit code of a spectrum read from a file whose unit is not known,
// and the header values such a spectrum starts from.
constexpr uint32_t AP63_OTHER_UNITS = 8;
void ap63_HeaderDefaults(AP41_HEADERDATA* record);

// ---------------------------------------------------------------------------
// JCAMP-DX file class AP23 JCAMP_FILE (ap23.cpp, the reader's ap23_read.cpp,
// ap23_records.cpp, ap23_record_checks.cpp, ap23_tables.cpp,
// ap23_value_tables.cpp, ap23_digit_forms.cpp, ap23_pair_tables.cpp,
// ap23_dates.cpp, ap23_date_forms.cpp, ap23_date_calendar.cpp,
// ap23_write.cpp, ap23_link.cpp; what they share, ap23_internal.h,
// ap23_reading.h, ap23_tables.h, ap23_dates.h)
//
// A JCAMP-DX 5.01 text file of one spectrum: labelled data records, then
// one data table and the end record; or a link block and the blocks it
// links, read as a list of their spectra. The reader takes the tables that
// other programs write, in plain and in compressed digits, and says what it
// found in the call report (platform/errors.h): notes, and why a file gives
// no spectrum; the writer writes plain integers.

constexpr uint16_t AP23_CLASS_ID = 23;
constexpr char AP23_CLASS_NAME[] = "AP23_JCAMP_FILE";

constexpr uint16_t AP23_MSG_TITLE = AP21_FORMAT_TITLE;
constexpr uint16_t AP23_MSG_WRITE_HEADER = AP21_MSG_WRITE_HEADER;
constexpr uint16_t AP23_MSG_WRITE_DATA = AP21_MSG_WRITE_DATA;

// Error words the reader leaves on the file: a unit it does not know (X,
// retardation, Y, interferogram amplitude) and a table whose value count is
// not the header's; neither stops the read.
constexpr uint16_t AP23_ERROR_XUNITS = 162;
constexpr uint16_t AP23_ERROR_RUNITS = 163;
constexpr uint16_t AP23_ERROR_YUNITS = 164;
constexpr uint16_t AP23_ERROR_AUNITS = 165;
constexpr uint16_t AP23_ERROR_POINT_COUNT = 166;
// The history text of a spectrum read: group and number.
constexpr uint16_t AP23_HISTORY_GROUP = 1096;
constexpr uint16_t AP23_HISTORY_NUMBER = 71;
// The most points a table may hold, so that no count in a file can ask for
// more memory than a spectrum could use.
constexpr uint32_t AP23_MOST_POINTS = 1u << 24;
// The configuration key whose presence selects the near-IR table layout.
constexpr char AP23_CONFIG_SECTION[] = "CustomerInfo";
constexpr char AP23_NEAR_IR_KEY[] = "NearIR";
constexpr char AP23_COMPANY_KEY[] = "CompanyName";

APEXPORT uint32_t AP23_Dispatcher_JCAMP(void* object, uint16_t message, void* parameter);
uint16_t ap23_InitClass(uint16_t class_id);
uint16_t ap23_TermClass(uint16_t class_id);

// Which way a read takes a file. The library's callers read by message 36
// as they always have: lines end at LF; an (XY..XY) table's pairs, one a
// line, go on the grid near their spacing, dated when read where the file
// gives no date and time; a ##DATE is year/month/day and counts only with
// a time. The command line reads a file as written, keeping what it writes
// as it writes it: lines end at LF, CR LF or CR alone; an (XY..XY) table's
// pairs at their own X (several a line, a ";" after the last too, "?" for
// a missing Y, without ##FIRSTX or ##LASTX), placed as ap25_SpacingOf
// finds them, undated where the file gives no date; a date in the forms
// writers use (ISO 8601, 12-MAY-1998, 05.03.2024, C's asctime), one
// without a time as that day's start, a year of two digits as one of 1969
// to 2068, a date stored only where the calendar has it and the native
// file holds it, and what is not kept (a date or time in no form, a day no
// calendar has, a leap second) said in a note; each value its written
// value times ##YFACTOR, and an X in seconds divided by 60, each rounded
// once, with a note; a unit the native file does not know, or none
// named, as "other" (8), with a note, where the library's callers keep an
// X unit as no unit (40); MINUTES as minutes; each labelled number read
// whole and kept only where the number it is stored in holds it, and an
// (X++(Y..Y)) table's ##FIRSTX and ##LASTX stated, else the file refused,
// where the library's callers read a number up to its first character
// that is none and a limit not given as 0. ap23_Rules names each way's
// rules.
enum class ap23_Reading : uint8_t { library, as_written };

// Operations, as the messages named beside them. A file that the reader
// cannot read whole gives null with the file error 38 (cut short), 1392
// (a table that contradicts itself or its header) or AP25_ERROR_LONG_LINE
// (a line longer than any of the format). The writers refuse, writing
// nothing, a spectrum the format cannot hold: no point, no present value,
// an infinite value or X, or values the table's integers cannot hold. A
// spectrum of one point is written with its first X as its last.
uint16_t ap23_FormatTest(AP_OBJECT* format);                                       // 48
AP_OBJECT* ap23_Read(AP_OBJECT* format, ap23_Reading reading);                     // 36, library
uint16_t ap23_Write(AP_OBJECT* format, AP_OBJECT* spectrum);                       // 37
uint16_t ap23_GetTitle(AP_OBJECT* format, char* buffer);                           // 67
uint16_t ap23_WriteHeader(AP_OBJECT* format, AP_OBJECT* spectrum, float number);   // 147
uint16_t ap23_WriteData(AP_OBJECT* format, AP_OBJECT* spectrum);                   // 148
// A link file of the spectra: a link block titled `title`, then each
// spectrum's block as message 37 writes it, with its ##BLOCK_ID, and the
// link's ##END. Nothing is written where a spectrum would be refused. 1 or 0.
uint16_t ap23_WriteLinked(AP_OBJECT* format, AP7_SPECTRUM* const* spectra, uint32_t count, const char* title);
// The factor F by which the table's integers hold the spectrum's values
// (1 without a spectrum, and for values it cannot scale; infinite for
// values so small that F lies beyond a float, which the writer still takes).
float ap23_GetYFactor(AP_OBJECT* spectrum);
// Whether the character cannot stand in a record, which is one line: a
// control, which the writer writes as a blank.
bool ap23_IsControl(char c);

// The X and Y unit codes that a spectrum of the record's units and X range
// has when the file a format class writes of it is read back by that
// class: the record's own where the format names them, else what the
// reader makes of the name written in their place ("other" for most).
struct AP_UNITSBACK {
  uint32_t x_units;
  uint32_t y_units;
};
AP_UNITSBACK ap23_UnitsReadBack(const AP41_HEADERDATA* record);

// ---------------------------------------------------------------------------
// VELMARAN file class AP63 VELMARAN_FILE (ap63.cpp)

constexpr uint16_t AP63_CLASS_ID = 63;
constexpr char AP63_CLASS_NAME[] = "AP63_VELMARAN_FILE";

// Messages beyond the format protocol: the file's comment (67), the header
// (147, block {u32 spectrum}) and the data (148, the spectrum) of a write.
constexpr uint16_t AP63_MSG_COMMENT = AP21_FORMAT_TITLE;
constexpr uint16_t AP63_MSG_WRITE_HEADER = AP21_MSG_WRITE_HEADER;
constexpr uint16_t AP63_MSG_WRITE_DATA = AP21_MSG_WRITE_DATA;

// Version bytes: the new form, several subfiles after a 512-byte header,
// and the old form, one run of values after a 256-byte header.
constexpr uint8_t AP63_VERSION_NEW = 'K';
constexpr uint8_t AP63_VERSION_OLD = 'M';
// A flag bit that marks a file this class does not read, the flag the
// writer sets for Raman spectra (the axis labels are then filled), and the
// one by which other readers know a file of several subfiles (this class
// goes by the count alone).
constexpr uint8_t AP63_FLAG_REFUSED = 0x80;
constexpr uint8_t AP63_FLAG_AXIS_LABELS = 0x20;
constexpr uint8_t AP63_FLAG_SUBFILES = 0x04;
// The exponent that stores the values as 32-bit floats.
constexpr int8_t AP63_FLOAT_VALUES = -128;
constexpr uint32_t AP63_COMMENT_SIZE = 130;
constexpr uint32_t AP63_LABELS_SIZE = 30;

// Main header of the new form, 512 bytes, little-endian.
//    0    1  flags
//    1    1  version 'K'
//    2    1  not used
//    3    1  exponent of the values, signed (-128: floats)
//    4    4  points per subfile
//    8    8  first X, f64
//   16    8  last X, f64
//   24    4  number of subfiles
//   28    1  X type code
//   29    1  Y type code
//   30    2  not used
//   32    4  date: bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 year
//   36    9  not used
//   45    6  source program, NUL-terminated
//   51   37  not used
//   88  130  comment, NUL-terminated
//  218   30  axis labels: three NUL-terminated texts (X, Y, Z)
//  248  264  not used
#pragma pack(push, 1)
struct AP63_HEADER {
  uint8_t flags;
  uint8_t version;
  uint8_t unused2;
  int8_t exponent;
  uint32_t points;
  double first_x;
  double last_x;
  uint32_t subfiles;
  uint8_t x_type;
  uint8_t y_type;
  uint8_t unused30[2];
  uint32_t date;
  uint8_t unused36[9];
  char source[6];
  uint8_t unused51[37];
  char comment[AP63_COMMENT_SIZE];
  char labels[AP63_LABELS_SIZE];
  uint8_t unused248[264];
};
// Subfile header, 32 bytes, before each subfile's values: byte 1 is an
// exponent that replaces the main one in a file of several subfiles.
struct AP63_SUBHEADER {
  uint8_t flags;
  int8_t exponent;
  uint8_t unused[30];
};
// Main header of the old form, 256 bytes, as far as it is read. Each value
// after it has its two 16-bit halves exchanged (the high half first).
//    0    1  flags
//    1    1  version 'M'
//    2    2  exponent, signed (-128: floats)
//    4    4  points, f32
//    8    4  first X, f32
//   12    4  last X, f32
//   16    1  X type code
//   17    1  Y type code
//   18    2  year counted from 1900
//   20    1  month 1-12
//   21    1  day
//   22    1  hour + 1
//   23    1  minute
//   24   10  not used
//   34    2  number of scans
//   36   28  not used
//   64  130  comment
//  194   62  not used
struct AP63_OLDHEADER {
  uint8_t flags;
  uint8_t version;
  int16_t exponent;
  float points;
  float first_x;
  float last_x;
  uint8_t x_type;
  uint8_t y_type;
  int16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t unused24[10];
  uint16_t scans;
  uint8_t unused36[28];
  char comment[AP63_COMMENT_SIZE];
  uint8_t unused194[62];
};
#pragma pack(pop)
static_assert(sizeof(AP63_HEADER) == 512);
static_assert(offsetof(AP63_HEADER, first_x) == 8);
static_assert(offsetof(AP63_HEADER, subfiles) == 24);
static_assert(offsetof(AP63_HEADER, date) == 32);
static_assert(offsetof(AP63_HEADER, source) == 45);
static_assert(offsetof(AP63_HEADER, comment) == 88);
static_assert(offsetof(AP63_HEADER, labels) == 218);
static_assert(sizeof(AP63_SUBHEADER) == 32);
static_assert(sizeof(AP63_OLDHEADER) == 256);
static_assert(offsetof(AP63_OLDHEADER, year) == 18);
static_assert(offsetof(AP63_OLDHEADER, scans) == 34);
static_assert(offsetof(AP63_OLDHEADER, comment) == 64);

#pragma pack(push, 2)
// Message 147, 4 bytes.
struct AP63_HEADERPARM {
  AP_OBJECT* spectrum;
};
#pragma pack(pop)
static_assert(sizeof(AP63_HEADERPARM) == 4);

APEXPORT uint32_t AP63_Dispatcher_VELMARAN(void* object, uint16_t message, void* parameter);
uint16_t ap63_InitClass(uint16_t class_id);
uint16_t ap63_TermClass(uint16_t class_id);

// Operations, as the messages named beside them. The reader answers a
// spectrum, or a list (class 40) of spectra for a file of several subfiles;
// a damaged file gives null with the file error 11 (not this format), 38
// (cut short) or 1392 (counts that cannot be right) on the owner's file.
uint16_t ap63_FormatTest(AP_OBJECT* format);                          // 48
AP_OBJECT* ap63_Read(AP_OBJECT* format);                              // 36
uint16_t ap63_Write(AP_OBJECT* format, AP_OBJECT* spectrum);          // 37
uint16_t ap63_GetComment(AP_OBJECT* format, char* buffer);            // 67
uint16_t ap63_WriteHeader(AP_OBJECT* format, AP_OBJECT* spectrum);    // 147
uint16_t ap63_WriteData(AP_OBJECT* format, AP_OBJECT* spectrum);      // 148
// The spectra as the subfiles of one file under one comment, flagged as
// several where they are, under one exponent in the header and every
// subfile (floats where no one exponent keeps every member's values); they
// share their points, X range, units and date (the first's are written),
// which the caller sees to. 1 or 0.
uint16_t ap63_WriteSubfiles(AP_OBJECT* format, AP7_SPECTRUM* const* spectra, uint32_t count, const char* comment);

// What the main header says of the whole file before a subfile is read,
// for a caller that weighs a read before it is made: the number of
// subfiles (1 for the old form), and the file's date, with whether it
// gives one and whether the stored time holds it (one it does not hold is
// read as no time). False, with the read's file error, where the file
// would not read.
struct AP63_SUMMARY {
  uint32_t subfiles;
  bool dated;
  bool date_kept;
  char date[40];  // "YYYY-MM-DD hh:mm", the fields as the file gives them; empty for none
};
uint16_t ap63_Summarize(AP_OBJECT* format, AP63_SUMMARY* summary);

// The unit codes a VELMARAN file of the spectrum reads back with (see
// ap23_UnitsReadBack); its date keeps only the minute.
AP_UNITSBACK ap63_UnitsReadBack(const AP41_HEADERDATA* record);

// ---------------------------------------------------------------------------
// X-Y pairs file class AP25 X-Y PAIRS_FILE (ap25.cpp)
//
// A text file of one point a line: X, the list separator of the
// international settings, Y. Reading gives the pairs (a DATAPAIR object,
// class 9); messages 168 and 250 turn pairs into a spectrum.

constexpr uint16_t AP25_CLASS_ID = 25;
constexpr char AP25_CLASS_NAME[] = "AP25_X-Y PAIRS_FILE";

constexpr uint16_t AP25_MSG_WRITE_RANGE = AP21_MSG_WRITE_RANGE;
constexpr uint16_t AP25_MSG_HEADER_FROM_PAIRS = 168;
constexpr uint16_t AP25_MSG_DATA_FROM_PAIRS = 250;
// The format test's answer for an object that is not of the class.
constexpr uint32_t AP25_NOT_MINE = static_cast<uint32_t>(-4);
// The text of a missing value.
constexpr char AP25_MISSING_TEXT[] = "#NaN";
// History text of a spectrum made from pairs: group and number.
constexpr uint16_t AP25_HISTORY_GROUP = 1096;
constexpr uint16_t AP25_HISTORY_NUMBER = 96;

#pragma pack(push, 2)
// Message 65 of the class, 6 bytes.
struct AP25_WHICHPARM {
  uint16_t which;
  uint32_t value;
};
// Message 250, 8 bytes.
struct AP25_DATAPARM {
  AP_OBJECT* spectrum;
  AP_OBJECT* pairs;
};
#pragma pack(pop)
static_assert(sizeof(AP25_WHICHPARM) == 6);
static_assert(sizeof(AP25_DATAPARM) == 8);

APEXPORT uint32_t AP25_Dispatcher_XYPAIRS(void* object, uint16_t message, void* parameter);
uint16_t ap25_InitClass(uint16_t class_id);
uint16_t ap25_TermClass(uint16_t class_id);

// Operations, as the messages named beside them.
uint16_t ap25_FormatTest(AP_OBJECT* format);                                                 // 48
AP_OBJECT* ap25_Read(AP_OBJECT* format);                                                     // 36
uint16_t ap25_Write(AP_OBJECT* format, AP_OBJECT* spectrum);                                 // 37
uint16_t ap25_WriteRange(AP_OBJECT* format, AP_OBJECT* spectrum, float x1, float x2);        // 146
AP7_SPECTRUM* ap25_HeaderFromPairs(AP_OBJECT* pairs);                                         // 168
uint16_t ap25_DataFromPairs(AP_OBJECT* spectrum, AP_OBJECT* pairs);                          // 250

// The header fields a spectrum made from X-Y pairs is given, which pairs
// do not carry: the instrument's defaults; and the layout of the scan it
// came from, an interferogram's of `points` points around its `peak` (in
// points and interferogram units), or a spectrum's whose points lie `step`
// apart from its first X to its last, which the record holds already.
void ap25_SetInstrumentDefaults(AP41_HEADERDATA* record);
void ap25_SetInterferogramLayout(AP41_HEADERDATA* record, uint32_t points, uint32_t peak);
void ap25_SetSpectrumLayout(AP41_HEADERDATA* record, double step);

// No line of the text formats is longer: a JCAMP-DX record holds no more,
// and a line of pairs is two numbers or a heading. A file holding a longer
// line is not read, with this error on its file (the reader's buffer is too
// small for it), so that no line is read further than it can be one.
constexpr size_t AP25_LONGEST_LINE = 65536;
constexpr uint32_t AP25_ERROR_LONG_LINE = ERROR_INSUFFICIENT_BUFFER;

// What ends a line: LF, a CR before it dropped, as the library's callers
// have always read text; or LF, CR LF or CR alone, as the command line reads
// text, since old Mac programs end lines with CR alone.
enum class ap25_LineEnds : uint8_t { lf, lf_or_cr };

// Lines of a file from its current position, the last one with or without
// its line end. A line longer than the
// reader's longest ends the lines, and too_long() then says so. With
// `longest` given, a line is cut there instead, and its rest is the next
// line read: a test of a file's start reads no more than it needs.
class ap25_LineReader {
 public:
  explicit ap25_LineReader(AP20_FILE* file, size_t longest_line = AP25_LONGEST_LINE,
                           ap25_LineEnds ends = ap25_LineEnds::lf)
      : file_(file), longest_line_(longest_line), ends_(ends) {}
  bool next(std::string* line);
  bool next(std::string* line, size_t longest);
  bool too_long() const { return too_long_; }

 private:
  bool read_line(std::string* line, size_t most, bool* ended);
  static bool finish(std::string* line);
  AP20_FILE* file_;
  size_t longest_line_;
  ap25_LineEnds ends_;
  bool after_cr_ = false;  // the last line ended at a CR, whose LF may follow
  bool too_long_ = false;
  char block_[4096];
  uint32_t filled_ = 0;
  uint32_t at_ = 0;
};

// The parabola through three neighbouring points around a cursor that
// moves forward through ascending X; with fewer than three points, the
// line through two or the value of one. The points must outlive it.
class ap25_QuadraticInterpolation {
 public:
  ap25_QuadraticInterpolation(const std::vector<float>& x, const std::vector<float>& y) : x_(x), y_(y) {}
  double at(double x);

 private:
  double line_at(double x) const;
  void coefficients();
  const std::vector<float>& x_;
  const std::vector<float>& y_;
  size_t cursor_ = 1;
  bool started_ = false;
  double a_ = 0, b_ = 0, c_ = 0;
};

// ---------------------------------------------------------------------------
// Pairs on a spectrum's even spacing (pair_spacing.cpp)
//
// How far from an X read as `x`, written to the power of ten `last_digit`
// in a column whose X reach `widest` either side of 0, the number it was
// written for may lie: half a unit of that digit (no finer than a double
// holds at x, and a zero's no coarser than its units, so that no number
// written makes it infinite), and two steps of a 32-bit number at `widest`,
// which X written from 32-bit values may be off by. Two X are the same X
// where either lies within the other's; the spacing below bounds each X
// by it.
double ap25_XTolerance(double x, int last_digit, double widest);

// Pairs read as written, their X ascending (or the same where they are
// rounded coarser than their step), each with the power of ten of the
// last digit its X is written to, become evenly spaced points: as they
// are where the X lie evenly within the precision their column writes (a
// whole number beside decimals written to them: 403 beside 403.5 is 403.0);
// with a missing point at each X of an even step that rows left out skip
// (at most four points for each pair, and no more than a spectrum holds);
// else as many points evenly from the first X to the last, each read off
// the straight line between the written points around it. The X limits to store are the written first and last X
// but where the even step they give takes an inner X beyond its digits (a
// %g column that writes 10001.75 as 10001.8): there, those of a step that
// rounds to every X written.
enum class ap25_Layout { even, gaps, uneven };
struct ap25_Spacing {
  ap25_Layout layout;
  size_t points;
  std::vector<size_t> at;  // with gaps: the point each pair gives
  double first_x, last_x;  // of the first and last point, ascending
};
ap25_Spacing ap25_SpacingOf(const std::vector<double>& x, const std::vector<int16_t>& last_digit);
std::vector<float> ap25_OnSpacing(const std::vector<double>& x, const std::vector<float>& y,
                                  const ap25_Spacing& spacing);
// What a spacing with gaps, or an uneven one, made of the pairs, in words
// for the user.
std::string ap25_SpacingNote(const ap25_Spacing& spacing, const std::vector<double>& x);
