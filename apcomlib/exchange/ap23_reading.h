// What the JCAMP-DX reader's files share, and nothing outside them
// includes: the rules of each way of reading, the file's counted lines and
// the state of the block being read; the records of a block
// (ap23_records.cpp, their values checked in ap23_record_checks.cpp), the
// block read whole (ap23_read.cpp), its dates (ap23_dates.cpp), its table
// (ap23_tables.cpp) and a file's blocks (ap23_link.cpp). The labels and
// unit names it reads by are in ap23_internal.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/ap23_internal.h"
#include "exchange/exchange.h"

// How a read takes ##DATE, ##LONGDATE and ##TIME (ap23_dates.cpp), a rule
// for each step where the ways of reading differ.
struct ap23_DateRules {
  // The forms writers use (ISO's, 2024/03/05, 12-MAY-1998, 05.03.2024, C's,
  // a four-digit year last; a year of two digits one of 1969 to 2068), with
  // one clock for a time in a date and a ##TIME (a 12-hour one too, and a
  // zone); rather than year/month/day apart by '/' (a year below 1900
  // counted from 1900) and hours, minutes and seconds apart by ':', a
  // ##LONGDATE's time followed by its zone, "+0100".
  bool writers_forms;
  // A zone names an instant, 0 UTC; rather than moving the time to local
  // time by the local zone's offset less its own, 0 leaving it as it is.
  bool zone_names_an_instant;
  // A date without a time of day is dated at its day's start, rather than
  // left undated.
  bool day_alone_is_its_start;
  // A day or time no calendar has, a weekday not its day's, a local time
  // the clocks skipped or one the native file cannot hold leaves the
  // spectrum undated, with a note (a :60 that was no leap second too), and
  // a leap second is kept as the second before it; rather than each
  // carried over into the next minute, hour, day or month as the local
  // time's count carries it.
  bool calendar_checked;
};

// How a read takes what a file writes, gathered once for each way of
// reading (ap23_Reading): the library's callers' or the command line's.
// Each rule is set by its name from the reading, and nowhere else.
struct ap23_Rules {
  explicit ap23_Rules(ap23_Reading reading);
  ap25_LineEnds line_ends;
  ap23_DateRules dates;
  // (XY..XY) pairs at their own X, rather than on the laser grid.
  bool pairs_at_own_x;
  // A value times ##YFACTOR, and an X in seconds over 60, reckoned in
  // double and rounded once to 32 bits, rather than cut to 32 bits first.
  bool rounded_once;
  // A labelled number (##FIRSTX, ##YFACTOR, ##NPOINTS, ...) read whole and
  // kept only where the number it is stored in holds it, the block refused
  // otherwise, rather than read up to its first character of no number.
  bool whole_numbers;
  // An (X++(Y..Y)) table needs ##FIRSTX and ##LASTX stated, rather than
  // taking a limit not given as 0.
  bool x_limits_stated;
  // Units by the spellings writers give them, each name whole
  // (kXUnitSpellings, minutes among them), rather than by the first letters
  // of the standard's names (kXUnitNames).
  bool units_spelled;
  // ##DELTAX and ##FIRSTY, which restate what ##FIRSTX, ##LASTX, ##NPOINTS
  // and an (X++(Y..Y)) table give, read whole and checked against them,
  // with a note where they disagree or are no number; rather than passed
  // over.
  bool restatements_checked;
  // A record the reader uses stated twice in a block, otherwise the second
  // time, refuses the block where the two disagree on what the table's
  // values are (its X, count, factors, units, kind), and is said where
  // not; rather than the last read in silence.
  bool repeats_checked;
  // Each line of an (X++(Y..Y)) table of ##NPOINTS values opens with the X
  // that ##FIRSTX, ##LASTX and ##NPOINTS give its first value, to the
  // digits it is written with, the block refused where one does not, save
  // where every line's X lies the same way off, which is said; rather than
  // the lines' X passed over.
  bool line_x_checked;
  // What an X unit the native file does not know is stored as.
  uint32_t unknown_x_units;
  // Notes of what is stored otherwise than written: X in seconds as
  // minutes, units the native file does not know or none named, values
  // nearer 0 than the 32-bit numbers a spectrum holds keep whole.
  bool says_changes;
  // A "$$" comment, with the blanks before it, is cut from each line before
  // the line is read, and a line it leaves blank joins no record: "$$
  // ##END=" is a comment, not the label it quotes; rather than each line
  // read whole, a comment's labels too.
  bool comments_cut;
  // A label whose name starts with '$' ("##$TI=") is a program's own,
  // which no standard label matches; rather than read with its '$' passed
  // over, as the standard's "##TITLE" by its first letters.
  bool private_labels_apart;
  // Records between a table and its "##END" are read past, a standard
  // one's left out with a note; rather than the table refused at them.
  bool records_after_table;
  // Every block of a file is read: those that follow a block's "##END"
  // without a link too, and a link's counted against its ##BLOCKS and
  // closed by its own "##END", or said; rather than a file's first block,
  // or the link it opens, alone, the blocks taken as they come.
  bool every_block_read;
};

// A line's label as the rules read it: that of ap23_label, or, for a
// label of a program's own that the rules hold apart, an empty one, which
// matches no standard label.
bool ap23_private_label(const ap23_Rules& rules, const std::string& line);
std::string ap23_label_read(const ap23_Rules& rules, const std::string& line);
// The line without its "$$" comment and the blanks before it.
void ap23_cut_comment(std::string* line);

// The records whose units a reading matches against a table of names.
enum class ap23_UnitsOf { x, y, a, r };
// The unit a ##XUNITS, ##YUNITS, ##AUNITS or ##RUNITS value names, by the
// rules; null for none.
const ap23_UnitName* ap23_unit_named(const ap23_Rules& rules, const std::string& value, ap23_UnitsOf units_of);

// A number a record states that only restates what others give, with the
// power of ten its last digit stands for, and the record in words: "its
// ##DELTAX=5 at line 5".
struct ap23_Restated {
  double value = 0;
  double last_digit = 1;
  std::string record;
  std::string written;  // the number as written, for the notes
};

// A record the reader uses, as the block last stated it: the label it is
// read as, what it gives (a number, a unit) in a text to compare, and the
// record in words.
struct ap23_Stated {
  const char* label;
  std::string given;
  std::string record;
};

// The file's lines, counted, so that what the reader finds can name its line.
class ap23_Lines {
 public:
  ap23_Lines(AP20_FILE* file, const ap23_Rules& rules)
      : reader_(file, AP25_LONGEST_LINE, rules.line_ends), comments_cut_(rules.comments_cut) {}
  bool next(std::string* line) {
    if (!reader_.next(line)) return false;
    ++number_;
    if (comments_cut_) ap23_cut_comment(line);
    return true;
  }
  uint32_t number() const { return number_; }
  bool too_long() const { return reader_.too_long(); }

 private:
  ap25_LineReader reader_;
  bool comments_cut_;
  uint32_t number_ = 0;
};

// A date and time as a file writes them, the year in full.
struct ap23_WrittenDate {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool timed = false;           // the text gives a time of day
  bool fraction = false;        // of a second, other than 0
  std::optional<int32_t> zone;  // minutes east of UTC, where the text names its zone
  int32_t weekday = -1;         // 0 (Sunday) to 6, where the text names one
  std::string unread;           // what follows the time of day and its zone
};

// What the reading of one block has found so far.
struct ap23_ReadState {
  explicit ap23_ReadState(const ap23_Rules& reading) : rules(reading) {}
  ap23_Rules rules;
  AP7_SPECTRUM* spectrum = nullptr;
  AP41_HEADERDATA* record = nullptr;
  bool interferogram = false;
  bool raman = false;
  bool pairs_table = false;
  float x_scale = 1.0f;
  double y_factor = 1.0;
  // The date as the rules read it, with its text, a ##LONGDATE's winning
  // over a ##DATE's; the ##TIME beside it; the first date and time texts
  // in no form.
  bool long_date = false;
  std::optional<ap23_WrittenDate> written_date;
  std::string date_text;
  std::optional<ap23_WrittenDate> written_time;
  std::string time_text;
  std::string unread_date;
  std::string unread_time;
  // Dates and times read that another took the place of, each with its
  // words ("its date \"...\""), for the notes of those that disagree.
  std::vector<std::pair<std::string, ap23_WrittenDate>> passed_over;
  // The records of a link block that would give a spectrum's date or
  // scale, in words, for the note that they apply to no block.
  std::vector<std::string> linked_values;
  // Units the native file does not know, as written (empty where the
  // record names none); the last of each axis.
  std::optional<std::string> unknown_x_units;
  std::optional<std::string> unknown_y_units;
  // The limits of its X the block states (##FIRSTX, ##LASTX, or an
  // interferogram's ##FIRSTR, ##LASTR), as written, for the checks of what
  // ##DELTAX and ##FIRSTY restate; none where a limit is not stated.
  std::optional<ap23_Restated> first_x_written;
  std::optional<ap23_Restated> last_x_written;
  std::optional<ap23_Restated> step_restated;
  std::optional<ap23_Restated> first_y_restated;
  // The records the reader uses, for the check of those stated twice.
  std::vector<ap23_Stated> stated;
  // What a link block's ##BLOCKS says of the blocks it links, for the
  // check of those the link holds.
  std::optional<ap23_Restated> blocks_stated;
  // Why a record's value stops the block, in words: the first such.
  std::string refused_record;
  int counted = 0;  // "##NPOINTS" and "##ZPD" records
  uint16_t error = 0;
  double x_factor = 1.0;     // of the table's abscissas
  bool link = false;         // a block that links others
  uint32_t table_line = 0;   // of the data label
  uint32_t peaks_line = 0;   // of a peak table's label, where there is one
  uint32_t ntuples_line = 0; // of an ##NTUPLES label, where there is one
  std::string problem;       // why the block gives no spectrum, in words
  std::vector<std::string> notes;
};

// One record (its label line and continuation lines joined by blanks),
// read into the state by the first label it matches (ap23_records.cpp).
void ap23_handle_record(ap23_ReadState* state, const std::string& text, uint32_t line);

// What a record's value is checked for (ap23_record_checks.cpp).

// A record as a refusal names it: its label as written, its value and its
// line.
struct ap23_NamedRecord {
  const std::string& text;  // the record, label and value
  const std::string& value;
  uint32_t line;
};

// A text in capitals.
std::string ap23_upper(std::string text);
// A record in words: "its ##YFACTOR=1,5 at line 3".
std::string ap23_record_words(const ap23_NamedRecord& record);
// The block refused for a record's value; the first such refusal stands.
void ap23_refuse_record(ap23_ReadState* state, const ap23_NamedRecord& record, const std::string& why);

// The numbers a record's value is kept in, with their range in words.
enum class ap23_KeptIn { float32, float64, count32 };

// The number a record's value, or the part of it given, states, by the
// rules; false where there is none to take.
bool ap23_record_number(ap23_ReadState* state, const ap23_NamedRecord& record, const std::string& value,
                        ap23_KeptIn kept, double* number);
// A number as written, for the checks of what ##DELTAX and ##FIRSTY
// restate.
ap23_Restated ap23_as_written(const ap23_NamedRecord& record, double number);
// A ##DELTAX, ##FIRSTY or ##BLOCKS, which only restates `what`, taken for
// its check.
void ap23_take_restated(ap23_ReadState* state, const ap23_NamedRecord& record, const char* what,
                        std::optional<ap23_Restated>* restated);

// How a record the reader uses, stated again in its block otherwise, is
// met.
enum class ap23_Twice {
  refused,  // the two disagree on what the table's values are: no reading is safe
  said,     // the last is read, with a note
};

// A record the reader uses, stated again in its block otherwise: refused
// or said, as `twice` has it.
void ap23_state_once(ap23_ReadState* state, const ap23_NamedRecord& record, const char* label,
                     const std::string& given, ap23_Twice twice);
// What a record's value, or the unit it names, gives, as the check of a
// record stated twice compares it.
std::string ap23_given(const std::string& value);
std::string ap23_unit_given(const ap23_UnitName* unit, const std::string& value);

// Dates (ap23_dates.cpp), read by the state's date rules. A ##DATE or
// ##LONGDATE value and a ##TIME value taken into the state; whether they
// give a day and a time of day; the collection time they give into the
// record, with notes of what is not kept.
void ap23_take_date(ap23_ReadState* state, const std::string& value, bool long_date);
void ap23_take_time(ap23_ReadState* state, const std::string& value);
bool ap23_dated_and_timed(const ap23_ReadState& state);
void ap23_settle_date(ap23_ReadState* state);
// A record's value without its "$$" comment and the blanks around it.
std::string ap23_without_comment(const std::string& value);

// What turns an X as the file writes it into the X stored: 1/60 for
// seconds, stored as minutes. Rounded once, it is taken in double (90 s is
// 1.5 min); else as the 32-bit factor the library's callers always had.
inline double ap23_x_scale(const ap23_ReadState& state) {
  return state.rules.rounded_once && state.x_scale != 1.0f ? 1.0 / 60.0 : state.x_scale;
}

// The post-peak points of a spectrum whose records gave none, from its
// points over its X range at the laser frequency and alias.
void ap23_post_peak_points(AP41_HEADERDATA* record);

// The table from the line after its data label to its "##END", into the
// block's spectrum: (X++(Y..Y)) in the standard's digit forms; (XY..XY)
// pairs resampled onto an even grid; (XY..XY) pairs read as written. False,
// with the state saying why, where the table gives no spectrum.
bool ap23_read_values(ap23_Lines* lines, ap23_ReadState* state);
bool ap23_read_pairs(ap23_Lines* lines, ap23_ReadState* state);
bool ap23_read_written_pairs(ap23_Lines* lines, ap23_ReadState* state);

// How the records of a block end: at its data label, which leaves the
// lines at the table; at the title of the first block a link block links,
// which is left pending; at the end record of a block without a table; or
// at the file's end.
enum class ap23_BlockEnd { table, link, no_table, file_end };

// One block from its first line, `pending`: its records and its table. The
// spectrum, or null with the state saying why; a link block gives none.
AP7_SPECTRUM* ap23_read_block(ap23_Lines* lines, ap23_ReadState* state, std::string* pending, ap23_BlockEnd* end);

// What a read found, for the caller: the error word on the file, and in
// the call report the notes and, where nothing was read, why.
void ap23_report(AP20_FILE* file, const ap23_Lines& lines, uint16_t error, const std::vector<std::string>& notes,
                 const std::string& problem, bool read);

// The spectra of a file's blocks (ap23_link.cpp), read from the first
// one's first line, `pending`, each by the rules: one spectrum as it is,
// several as a list in file order; null, with the call report saying why,
// where they give none.
AP_OBJECT* ap23_read_blocks(ap23_Lines* lines, AP20_FILE* file, std::string* pending, const ap23_Rules& rules);
