#include "tools/conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "apcomlib/core/core.h"
#include "apcomlib/exchange/exchange.h"
#include "apcomlib/files/files.h"
#include "components/gaml/collection_time.h"
#include "components/gaml/units.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/home.h"
#include "tools/format_findings.h"
#include "tools/kovinfo.h"
#include "tools/readback.h"
#include "tools/xy/pairs.h"

namespace conversion {

namespace {

// How a spectrum's own notes and refusals name it.
constexpr char kTheSpectrum[] = "the spectrum";

void destroy(AP_OBJECT* object) {
  AP_WINDOWPARM window{nullptr, 0};
  GU2_DoMethod_MSG(AP_MSG_DESTROY, object, &window);
}

// A VELMARAN file of several subfiles reads as a list: its spectra become
// the members, and the list goes.
void take_members(AP_OBJECT* read, Spectra* spectra) {
  if (read->class_id != AP40_CLASS_ID) {
    spectra->members.push_back(ap7a_spectrum(read));
    return;
  }
  spectra->group = true;
  spectra->members = readback::take_list(read);
}

// A VELMARAN file's bounds, known from its header before a subfile is
// read: a file of more subfiles than a group file takes is refused before
// any is built (each costs some kilobytes, whatever its points), and a
// date the native file does not keep is noted. False for a refusal.
bool within_velmaran_bounds(AP_OBJECT* file, Spectra* spectra) {
  AP63_SUMMARY summary{};
  if (ap63_Summarize(ap21_spectrum_file(file)->format, &summary) == 0) return true;
  if (summary.subfiles > AP20_NO_KEY2) {
    spectra->refusal = "holds " + std::to_string(summary.subfiles) + " spectra, more than the " +
                       std::to_string(AP20_NO_KEY2) + " a group file takes, so none is read";
    return false;
  }
  if (!summary.date_kept) {
    spectra->notes.push_back("the input's date \"" + std::string(summary.date) +
                             "\" lies outside the native file's dates, " GU4_STORED_TIME_SPAN
                             ", so no spectrum of it has a collection time");
  }
  return true;
}

// Why the JCAMP-DX file whose reader gave nothing is not read, where that
// is a line longer than any of the format (gigabytes of zeros after a few
// lines, say), which the reader stopped at.
std::string why_not_read(AP_OBJECT* file, uint16_t format) {
  if (format != AP23_CLASS_ID || GU2_DoMethod_MSG(AP20_MSG_LAST_ERROR, file, nullptr) != AP25_ERROR_LONG_LINE)
    return "";
  return "holds a line of more than " + std::to_string(AP25_LONGEST_LINE) +
         " bytes, longer than a line of JCAMP-DX may be";
}

// The file read by the spectrum-file class as the format `*format` names,
// or, where that is 0, as its detection finds, which `*format` receives;
// false where it does not open so.
bool read_as(const std::string& path, uint16_t* format, Spectra* spectra) {
  AP_OBJECT* file = readback::open_as(AP21_CLASS_ID, path, format);
  if (file == nullptr) return false;
  // X-Y pairs are the command line's own to read.
  if (*format == AP25_CLASS_ID) {
    readback::close_and_destroy(file);
    return true;
  }
  const bool within = *format != AP63_CLASS_ID || within_velmaran_bounds(file, spectra);
  AP_OBJECT* read = nullptr;
  if (within && *format == AP23_CLASS_ID) {
    // JCAMP-DX is read as written: its pairs at their own X, as X-Y pairs are, a file's day as its date.
    AP21_SPECTRUM_FILE* spectrum_file = ap21_spectrum_file(file);
    read = ap21_TakeRead(spectrum_file, ap23_Read(spectrum_file->format, ap23_Reading::as_written));
  } else if (within) {
    read = ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(AP21_MSG_READ, file, nullptr));
  }
  if (within && read == nullptr) spectra->refusal = why_not_read(file, *format);
  readback::close_and_destroy(file);
  spectra->format_class = *format;
  if (read != nullptr) take_members(read, spectra);
  return true;
}

// Whether the file read as spectra, none of them missing.
bool whole(const Spectra& spectra) {
  return (spectra.group || !spectra.members.empty()) &&
         std::find(spectra.members.begin(), spectra.members.end(), nullptr) == spectra.members.end();
}

// Whether the path fits the library's field of `longest` bytes; the last
// error says why not, as the converter's save says it.
bool fits(const char* path, size_t longest) {
  if (std::strlen(path) <= longest) return true;
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

// The spectra saved as a group at the path, whose name decides whether the
// export writes it as GAML: the list gets the path as a title member.
bool save_group(const std::vector<AP7_SPECTRUM*>& members, const char* path) {
  AP40_LLIST* list = ap40_New_LLIST(nullptr, AP40_NO_KEY);
  if (list == nullptr) return false;
  bool listed = true;
  for (AP7_SPECTRUM* spectrum : members)
    listed = listed && ap40_Add_LLIST(list, reinterpret_cast<AP_OBJECT*>(spectrum)) != AP40_NO_INDEX;
  uint16_t title_class = AP43_CLASS_ID;
  AP_NEWPARM fresh{AP43_CLASS_ID, nullptr};
  auto* title = listed ? ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(AP_MSG_NEW, &title_class, &fresh)) : nullptr;
  char text[AP43_TEXT_SIZE] = {};
  capobj_StrCopyN(path, text, sizeof text);
  GU2_PARMVALUE value{AP43_TEXT_PARM, text, 1};
  const bool titled = title != nullptr && GU2_DoMethod_MSG(GU2_MSG_SET_PARM_VALUE, title, &value) != 0 &&
                      ap40_Add_LLIST(list, title) != AP40_NO_INDEX;
  if (title != nullptr && !titled) destroy(title);
  // The save takes the title out of the list and destroys it.
  const bool saved = titled && ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list), AP52_CLASS_ID) != 0;
  ap40_Destroy_LLIST(list, nullptr, 0);
  return saved;
}

bool save_spectrum(AP7_SPECTRUM* spectrum, uint16_t format_class, const char* path) {
  char kept[AP7_TEXT_FIELD] = {};
  ap7b_GetFilePath(spectrum, kept);
  const bool saved = ap7b_SetFilePath(spectrum, path) != 0 && ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(spectrum),
                                                                              format_class) != 0;
  ap7b_SetFilePath(spectrum, kept);
  return saved;
}

bool has_interferograms(const AP7_SPECTRUM* spectrum) {
  return spectrum->subSpectrumA != nullptr || spectrum->subSpectrumB != nullptr || spectrum->name[0] != '\0';
}

bool has_infinity(const AP7_SPECTRUM* spectrum) {
  const AP41_HEADERDATA& record = spectrum->header->data;
  const float* y = ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(spectrum));
  return std::isinf(record.first_x) || std::isinf(record.last_x) ||
         (y != nullptr && std::any_of(y, y + record.points, [](float value) { return std::isinf(value); }));
}

// Whether JCAMP-DX writes the Y unit as a fraction, its values divided by 100.
bool percent(uint32_t y_units) {
  return y_units == AP41_YUNITS_TRANSMITTANCE_PERCENT || y_units == AP41_YUNITS_REFLECTANCE_PERCENT;
}

// Whether every value of the spectrum is missing, which no JCAMP-DX table
// holds: it starts at the first present value.
bool all_missing(const AP7_SPECTRUM* spectrum) {
  const float* y = ap7b_GetDataPtr(const_cast<AP7_SPECTRUM*>(spectrum));
  return y != nullptr && std::all_of(y, y + spectrum->header->data.points, [](float value) { return std::isnan(value); });
}

// The unit codes the spectrum reads back with from a file of the format:
// a native file keeps every code.
AP_UNITSBACK units_read_back(const AP41_HEADERDATA& record, uint16_t format_class) {
  switch (format_class) {
    case AP23_CLASS_ID: return ap23_UnitsReadBack(&record);
    case AP63_CLASS_ID: return ap63_UnitsReadBack(&record);
    case kGamlClass:    return {gamlunits::code_read_back(record.x_units), gamlunits::code_read_back(record.y_units)};
    default:            return {record.x_units, record.y_units};
  }
}

// Notes on the units a file of the format has no name for, which the
// spectrum reads back in others; `whose` says whose units they are ("the
// spectrum's", or "its" after `subject`, a member named).
void note_units(const AP7_SPECTRUM* spectrum, uint16_t format_class, const std::string& subject,
                const std::string& whose, std::vector<notes::Note>* notes) {
  const AP41_HEADERDATA& record = spectrum->header->data;
  const AP_UNITSBACK back = units_read_back(record, format_class);
  const uint32_t x_units = record.x_units, y_units = record.y_units;  // of a packed record: taken by value
  const std::pair<const char*, std::pair<uint32_t, uint32_t>> axes[] = {{"X", {x_units, back.x_units}},
                                                                         {"Y", {y_units, back.y_units}}};
  for (const auto& [axis, codes] : axes) {
    if (kovinfo::same_unit(codes.first, codes.second)) continue;
    const bool fractions = format_class == AP23_CLASS_ID && axis[0] == 'Y' && percent(codes.first);
    notes->push_back(subject + "a file of this format has no name for " + whose + " " + axis + " units, " +
                     kovinfo::unit_text(codes.first) +
                     (fractions ? ", so they are written as fractions, each value divided by 100, and read back as "
                                : ", so they read back as ") +
                     kovinfo::unit_text(codes.second));
  }
}

// A VELMARAN file dates its spectrum to the minute; `whose` says whose
// date it keeps ("the spectrum's", or a group's "the first member's").
void note_seconds(const AP7_SPECTRUM* spectrum, const std::string& whose, std::vector<notes::Note>* notes) {
  const GU4_TIME time = spectrum->header->data.time;
  if (time == 0) return;
  const GU4_CALTIME calendar = GU4_Timeout(time);
  const GU4_TM* local = GU4_localtime(&calendar);
  if (local == nullptr || local->tm_sec == 0) return;
  notes->push_back(whose + " collection time, " + gamldates::collection_time(time) +
                   ", is kept to the minute, as a VELMARAN file dates it, so its seconds are dropped");
}

// The spectrum's title in UTF-8, for a note.
std::string title_text(const AP7_SPECTRUM* spectrum) {
  const AP41_HEADERDATA& record = spectrum->header->data;
  return platform::utf8_from_ansi(std::string_view(record.title, strnlen(record.title, sizeof record.title)));
}

// Notes on the members' units a group's format has no name for.
void note_members_units(const std::vector<AP7_SPECTRUM*>& members, uint16_t format_class,
                        std::vector<notes::Note>* notes) {
  for (size_t i = 0; i < members.size(); ++i) {
    note_units(members[i], format_class, "member " + std::to_string(i + 1) + " (\"" + title_text(members[i]) + "\"): ",
               "its", notes);
  }
}

// Why the spectrum cannot go to the target as it is, or empty; notes on
// what the target keeps less of. `who` names it: "the spectrum", or
// "member 2" of a group written whole.
std::string refusal_of(const AP7_SPECTRUM* spectrum, const Target& target, const std::string& who,
                       std::vector<notes::Note>* notes) {
  // VELMARAN stores such a spectrum's values as floats, a native file as they are.
  if (target.exchange && target.format_class != AP63_CLASS_ID && has_infinity(spectrum))
    return who + " holds an infinite value or X limit, which a file of this format has no text for";
  if (target.format_class == AP23_CLASS_ID && all_missing(spectrum))
    return who + " holds no value, only missing ones, and a JCAMP-DX table needs one at least";
  const char* text = spectrum->header->data.title;
  const size_t title = strnlen(text, sizeof spectrum->header->data.title);
  // A VELMARAN file of several subfiles holds one comment for them all, said below.
  const bool titled = target.format_class != AP63_CLASS_ID || who == kTheSpectrum;
  if (titled && target.longest_title != 0 && title > target.longest_title) {
    notes->push_back(who + "'s title is longer than the " + std::to_string(target.longest_title) +
                     " characters a file of this format keeps of it, so it is cut there");
  }
  const size_t written = target.longest_title != 0 ? std::min(title, target.longest_title) : title;
  if (target.format_class == AP23_CLASS_ID && std::any_of(text, text + written, ap23_IsControl)) {
    notes->push_back(who + "'s title holds line breaks or other control characters, which a JCAMP-DX record "
                     "cannot hold, so each is written as a blank");
  }
  if (target.exchange && has_interferograms(spectrum)) {
    notes->push_back(who + "'s stored interferograms are left out: a file of this format holds only the " +
                     (who == kTheSpectrum ? "spectrum" : "spectra"));
  }
  // A group's members are noted together, each by its number and title.
  if (who == kTheSpectrum) {
    note_units(spectrum, target.format_class, "", "the spectrum's", notes);
    if (target.format_class == AP63_CLASS_ID) note_seconds(spectrum, "the spectrum's", notes);
  }
  return "";
}

// Why the members of a group cannot go to the exchange format together,
// or empty; notes on what it keeps of them less than of one.
std::string group_refusal(const std::vector<AP7_SPECTRUM*>& members, const Target& target,
                          std::vector<notes::Note>* notes) {
  const std::string choose = ": choose one with --member N, from 1 to " + std::to_string(members.size());
  if (target.format_class == AP25_CLASS_ID && !xytext::share_one_x(members)) {
    return "the input's members do not share one X (points, X limits and units), which X-Y pairs write as one "
           "column" + choose;
  }
  if (target.format_class != AP63_CLASS_ID) return "";
  // The record is packed: each field is taken by value.
  auto differs = [&](auto field_of) {
    return std::any_of(members.begin(), members.end(), [&](const AP7_SPECTRUM* member) {
      return field_of(member->header->data) != field_of(members.front()->header->data);
    });
  };
  if (!xytext::share_one_x(members) || differs([](const AP41_HEADERDATA& record) -> uint32_t { return record.y_units; })) {
    return "the input's members do not share one X and Y units (points, X limits and units), which the subfiles of "
           "a VELMARAN file share" + choose;
  }
  if (differs([](const AP41_HEADERDATA& record) -> GU4_TIME { return record.time; })) {
    notes->push_back("the members' collection times differ, and a VELMARAN file keeps one for all its subfiles: "
                     "the first member's");
  }
  return "";
}

// The output's file name without its folder and ending, which titles a
// group the format holds under one title.
std::string output_name(const std::string& target_path) {
  const std::string name = platform::base_name(target_path);
  return name.substr(0, name.find_last_of('.'));
}

// The comment of a VELMARAN file's subfiles that the output's name gives.
std::string comment_named(const std::string& target_path) {
  return output_name(target_path).substr(0, AP63_COMMENT_SIZE - 1);
}

// The comment a VELMARAN file of the members holds, under which the reader
// titles its subfiles "COMMENT 001", "COMMENT 002"...: the members' own
// titles where they are so numbered, else the output's name; and the note
// where that does not give back their titles.
std::string subfiles_comment(const std::vector<AP7_SPECTRUM*>& members, const std::string& target_path,
                             std::vector<notes::Note>* notes) {
  const std::string first(members.front()->header->data.title);
  const size_t blank = first.rfind(' ');
  const std::string kept = blank == std::string::npos ? "" : first.substr(0, blank);
  bool numbered = kept.size() < AP63_COMMENT_SIZE;
  for (size_t i = 0; numbered && i < members.size(); ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03zu", i + 1);
    numbered = std::string(members[i]->header->data.title) == (kept.empty() ? number : kept + " " + number);
  }
  if (numbered) return kept;
  const std::string name = comment_named(target_path);
  char last[16];
  std::snprintf(last, sizeof last, " %03zu", members.size());
  notes->push_back({{"a VELMARAN file holds one comment for all its subfiles, \"",
                     "\", the output's name, and they read back titled \"", " 001\" to \"",
                     std::string(last) + "\": the members' titles are not kept"},
                    name});
  return name;
}

// The members at the path in the exchange format's own form of a group:
// JCAMP-DX as a link file of their blocks titled `title`, VELMARAN as
// their subfiles under the comment `title`.
bool save_members(const std::vector<AP7_SPECTRUM*>& members, uint16_t format_class, const char* path,
                  const std::string& title) {
  AP_OBJECT* file = readback::new_named(AP21_CLASS_ID, path);
  if (file == nullptr) return false;
  uint16_t format = format_class;
  uint16_t code = 0;
  AP21_OPENPARM open{AP20_MODE_CREATE, &format, &code};
  bool saved = false;
  if (GU2_DoMethod_MSG(AP21_MSG_OPEN, file, &open) != 0) {
    AP_OBJECT* writer = ap21_spectrum_file(file)->format;
    const auto count = static_cast<uint32_t>(members.size());
    saved = (format_class == AP23_CLASS_ID ? ap23_WriteLinked(writer, members.data(), count, title.c_str())
                                           : ap63_WriteSubfiles(writer, members.data(), count, title.c_str())) != 0;
    GU2_DoMethod_MSG(AP21_MSG_CLOSE, file, nullptr);
  }
  destroy(file);
  return saved;
}

bool read_pairs(const std::string& path, const std::string& named, Spectra* spectra) {
  xytext::Read pairs = xytext::read(path, named);
  spectra->format_class = AP25_CLASS_ID;
  spectra->group = pairs.group;
  spectra->members = std::move(pairs.spectra);
  spectra->notes = std::move(pairs.notes);
  if (!pairs.refusal.empty()) spectra->refusal = xytext::kRefused + pairs.refusal;
  return spectra->refusal.empty();
}

}  // namespace

const char kFormatsTried[] = "a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN";

TempFile::TempFile(const std::string& name) {
  folder_ = platform::make_temporary_folder("gk", name.c_str());
  if (!folder_.empty()) path = folder_ + "/" + name;
}

TempFile::~TempFile() {
  if (!folder_.empty()) platform::remove_temporary_folder(folder_);
}

Library::Library() {
  apcom_RegisterClasses(apcom_LibraryModule());
  GU1_Register_LL();
}

Library::~Library() {
  apcom_UnregisterClasses();
  GU1_UnRegister_LL();
}

Spectra::~Spectra() { forget_members(); }

void Spectra::forget_members() {
  for (AP7_SPECTRUM* spectrum : members) {
    if (spectrum != nullptr) ap7a_Delete(spectrum, nullptr);
  }
  members.clear();
  group = false;
}

bool read(const std::string& path, Spectra* spectra, const std::string& named) {
  const std::string& name = named.empty() ? path : named;
  if (xytext::taken_for_pairs(name, path)) return read_pairs(path, name, spectra);
  uint16_t format = 0;
  // Format 0: as the library's detection finds; X-Y pairs it takes are
  // read, and refused, in the words of ours.
  if (read_as(path, &format, spectra))
    return format == AP25_CLASS_ID ? read_pairs(path, name, spectra) : whole(*spectra);
  format = 0;
  if (AP_OBJECT* group = readback::open_as(AP51_CLASS_ID, path, &format)) {
    spectra->format_class = format;
    spectra->group = true;
    if (!readback::read_members(group, &spectra->members)) spectra->members.push_back(nullptr);
    readback::close_and_destroy(group);
  }
  return whole(*spectra);
}

bool read_input(const std::string& named, const std::string& path, Spectra* spectra) {
  using format_findings::Looks;
  const Looks looks = format_findings::looks_like(named, path);
  platform::CallReport& report = platform::call_report();
  report.start_call();
  uint16_t jcamp = AP23_CLASS_ID;
  bool read =
      looks == Looks::jcamp ? read_as(path, &jcamp, spectra) && whole(*spectra) : conversion::read(path, spectra, named);
  // Text that no format took, named for none, is X-Y pairs or nothing the
  // library reads: an instrument's ".dat" whose preamble is longer than
  // the first lines tried, say. The X-Y reader reads it, or says why not.
  if (!read && looks == Looks::other && spectra->refusal.empty() && !named_for_a_format(named) &&
      xytext::text_file(path)) {
    spectra->forget_members();
    read = read_pairs(path, named, spectra);
  }
  spectra->notes.insert(spectra->notes.end(), report.notes.begin(), report.notes.end());
  // A native file cut short is not taken for what is left of it.
  const std::string layout = format_findings::layout_findings(path, looks);
  if (read && layout.empty()) return true;
  // The reader of the format the file was taken for said why itself.
  if (!spectra->refusal.empty()) return false;
  const std::string found = report.failure;
  switch (looks) {
    case Looks::jcamp:
      spectra->refusal = "is not a JCAMP-DX file the library reads: " +
                         (found.empty() ? std::string("its reader finds no spectrum in it") : found);
      break;
    case Looks::native:
      spectra->refusal = "is not a native spectral file the library reads" + (layout.empty() ? "" : ": " + layout);
      break;
    case Looks::velmaran:
      spectra->refusal = "is not a VELMARAN file the library reads" +
                         (!layout.empty() ? ": " + layout : found.empty() ? std::string() : ": " + found);
      break;
    case Looks::other:
      spectra->refusal = std::string("is not a file the library reads (") + kFormatsTried + "), nor a GAML document";
      break;
    case Looks::xml:
    case Looks::empty:
      break;
  }
  return false;
}

Written write(const Spectra& spectra, size_t member, const std::string& target_path) {
  const Target& target = target_of(target_path);
  const size_t count = spectra.members.size();
  Written written;
  written.notes = spectra.notes;
  std::vector<AP7_SPECTRUM*> chosen = spectra.members;
  if (count == 0 && (target.exchange || member != 0)) {
    written.refusal = "the input holds no spectrum, and the output takes one";
    return written;
  }
  if (member > count) {
    written.refusal = "the input has no member " + std::to_string(member) + ": its members are numbered from 1 to " +
                      std::to_string(count);
    return written;
  }
  if (member != 0) chosen = {spectra.members[member - 1]};
  // A group stays a group under a native name; a single spectrum, or one
  // member chosen, is a single-spectrum file; GAML takes either as a group.
  const bool as_group = target.format_class == kGamlClass || (!target.exchange && spectra.group && member == 0);
  // Several spectra to an exchange format go in its own form of a group.
  const bool several = target.exchange && chosen.size() > 1;
  if (!as_group) {
    for (size_t i = 0; i < chosen.size() && written.refusal.empty(); ++i) {
      const std::string who = several ? "member " + std::to_string(i + 1) : kTheSpectrum;
      written.refusal = refusal_of(chosen[i], target, who, &written.notes);
    }
    if (several && written.refusal.empty()) written.refusal = group_refusal(chosen, target, &written.notes);
    if (several) note_members_units(chosen, target.format_class, &written.notes);
    // The subfiles share the first member's date, to the minute.
    if (several && target.format_class == AP63_CLASS_ID) note_seconds(chosen.front(), "the first member's", &written.notes);
    if (!written.refusal.empty()) {
      written.notes.clear();
      return written;
    }
  } else {
    note_members_units(chosen, target.format_class, &written.notes);
  }
  std::vector<std::string> heading;
  if (target.format_class == AP25_CLASS_ID) {
    std::vector<std::string> heading_notes;
    heading = xytext::heading_row(chosen, &heading_notes);
    written.notes.insert(written.notes.end(), heading_notes.begin(), heading_notes.end());
  }
  // The one title a link file or the subfiles' one comment gives the group.
  std::string group_title;
  if (several) {
    group_title = target.format_class == AP63_CLASS_ID ? subfiles_comment(chosen, target_path, &written.notes)
                                                       : output_name(target_path);
  }
  SetLastError(ERROR_SUCCESS);
  const std::vector<std::string>& reported = platform::call_report().notes;
  const size_t reported_before = reported.size();
  written.saved = platform::write_in_place_of(target_path.c_str(), platform::kImportStaging, [&](const char* path) {
    if (as_group) return fits(path, AP43_TEXT_SIZE - 1) && save_group(chosen, path);
    if (target.format_class == AP25_CLASS_ID) return xytext::write(chosen, heading, path);
    if (!fits(path, AP7_TEXT_FIELD - 1)) return false;
    if (several) return save_members(chosen, target.format_class, path, group_title);
    return save_spectrum(chosen.front(), target.format_class, path);
  });
  if (!written.saved) written.notes.clear();
  // What the GAML writer could not keep as the file holds it, reported during the save.
  if (written.saved && reported.size() > reported_before)
    written.notes.insert(written.notes.end(), reported.begin() + static_cast<ptrdiff_t>(reported_before), reported.end());
  return written;
}

}  // namespace conversion
