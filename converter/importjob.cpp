// The import job's frame: checking the source and the target folder,
// creating the GAML reader and loading the document, counting the traces,
// and the walk over them that ends in one save, a single-spectrum file for
// one trace or a group file for several, made beside the target and put in
// its place once it is whole. FileCnvt runs one job per ConvertFile; the
// trace importers fill the spectra.
#include "converter/importjob.h"

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "apcomlib/files/files.h"
#include "apcomlib/spectrum/spectrum.h"
#include "apcomlib/util/util.h"
#include "platform/files.h"

namespace converter {
namespace {

// The reader is asked for in any class context a host could serve it from.
constexpr DWORD kReaderContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                 CLSCTX_REMOTE_SERVER;
constexpr LONG kLoadFlags = 2;
constexpr uint16_t kGroupFormat = 52;
// The longest target a spectrum's path field holds, and the longest the
// title that carries a group's target holds, both without the terminator.
constexpr size_t kLongestSpectrumPath = MAX_PATH - 1;
constexpr size_t kLongestGroupPath = AP43_TEXT_SIZE - 1;
constexpr size_t kTitleBuffer = 261;

// Whether the file exists and is not a folder.
HRESULT SourceFileExists(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return E_FAIL;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? S_OK : E_FAIL;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A folder path ends in a separator (mode 1) or in none.
void SetTrailingBackslash(std::string* path, int mode) {
  const bool has = !path->empty() && is_separator(path->back());
  if (mode == 1 && !has) *path += '\\';
  if (mode != 1 && has) path->pop_back();
}

bool first_entry_is_folder(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HRESULT FolderExists(std::string path) {
  if (path.size() < 2) return E_FAIL;
  if (path.size() >= 4) {
    SetTrailingBackslash(&path, 0);
  } else if (path.size() == 3) {
    // A drive root: its first entry must be a folder.
    if (path[1] != ':' || !is_separator(path[2])) return E_FAIL;
    return first_entry_is_folder(path + "*") ? S_OK : E_FAIL;
  } else if (path != "\\\\") {
    return E_FAIL;
  }
  return first_entry_is_folder(path) ? S_OK : E_FAIL;
}

void SplitPath(const std::string& path, std::string* drive, std::string* folder) {
  char drive_part[GU4_DRIVE_SIZE] = {};
  char folder_part[GU4_DIR_SIZE] = {};
  char name[GU4_FNAME_SIZE] = {};
  char extension[GU4_EXT_SIZE] = {};
  GU4_splitpathtrueSafe(path.c_str(), drive_part, folder_part, name, extension, sizeof drive_part,
                        sizeof folder_part, sizeof name, sizeof extension);
  *drive = drive_part;
  *folder = folder_part;
}

// The target's folder must exist; whether it takes a new file, the save
// finds out. No probe file is made there: under a name, in a folder others
// may write, it could be swapped for a file of the user's before it went.
HRESULT CheckTargetFolder(const std::string& target) {
  std::string drive, folder;
  SplitPath(target, &drive, &folder);
  std::string target_folder = drive + folder;
  SetTrailingBackslash(&target_folder, 1);
  return FolderExists(target_folder);
}

// Whether the path is no longer than `longest`; the last error says why not.
bool fits(const std::string& path, size_t longest) {
  if (path.size() <= longest) return true;
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

// Saves the output at the target through `save` of the path it is handed
// (no longer than `longest`, the most the field that carries it holds),
// which takes the target's place only once it is saved whole: a save that
// fails costs no file that was there, and leaves none.
bool save_in_place_of(const std::string& target, size_t longest, const std::function<bool(const char* path)>& save) {
  return platform::write_in_place_of(target.c_str(), platform::kImportStaging,
                                     [&](const char* path) { return fits(path, longest) && save(path); });
}

// Any failure on the way is reported, never thrown on.
template <class Call>
HRESULT failing_on_exception(Call call) {
  try {
    return call();
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

// The reader is called in the host's apartment; this module's COM layer
// learns of that apartment by entering it once more for the job's life.
CGamlImportJob::CGamlImportJob() : y_units_(8), in_apartment_(SUCCEEDED(CoInitialize(nullptr))) {}

CGamlImportJob::~CGamlImportJob() {
  reader_.reset();
  if (in_apartment_) CoUninitialize();
}

HRESULT CGamlImportJob::Open(Bstr source, Bstr target) {
  return failing_on_exception([&] {
    if (FAILED(SourceFileExists(ansi_text(source.get())))) return E_FAIL;
    source_ = std::move(source);
    if (FAILED(CheckTargetFolder(ansi_text(target.get())))) return E_FAIL;
    target_ = std::move(target);
    HRESULT result = CoCreateInstance(CLSID_GamlReader, nullptr, kReaderContext, IID_IGamlReader,
                                      reinterpret_cast<void**>(reader_.out()));
    if (result != S_OK) return result;
    VARIANT options;
    SetVariantLong(&options, 0);
    LONG flags = kLoadFlags;
    return reader_->Load(source_.get(), options, &flags);
  });
}

HRESULT CGamlImportJob::GetTraceCount(LONG* count) {
  if (count == nullptr) return E_FAIL;
  *count = 1;
  if (!reader_) return E_FAIL;
  return failing_on_exception([&] {
    ComRef<IGamlCollection> traces;
    const HRESULT result = reader_->get_Traces(traces.out());
    if (FAILED(result)) return result;
    if (FAILED(traces->get_Count(count))) *count = 1;
    return S_OK;
  });
}

namespace {

// Trace `index` of the reader's traces.
HRESULT trace_at(IGamlReader* reader, LONG index, ComRef<IGamlTrace>* trace) {
  ComRef<IGamlCollection> traces;
  HRESULT result = reader->get_Traces(traces.out());
  if (FAILED(result)) return result;
  VARIANT at;
  CGamlImportJob::SetVariantLong(&at, index);
  ComRef<IDispatch> item;
  result = traces->Item(at, item.out());
  if (FAILED(result)) return result;
  return item->QueryInterface(IID_IGamlTrace, reinterpret_cast<void**>(trace->out()));
}

// The list gets the path in a title as its last member and is saved as a
// group there.
bool save_list(AP40_LLIST* list, const char* target) {
  uint16_t title_class = AP43_CLASS_ID;
  AP_NEWPARM fresh{AP43_CLASS_ID, nullptr};
  auto* title = ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(AP_MSG_NEW, &title_class, &fresh));
  if (title == nullptr) return false;
  char path[kTitleBuffer] = {};
  capobj_StrCopyN(target, path, sizeof path);
  GU2_PARMVALUE text{AP43_TEXT_PARM, path, 1};
  if (GU2_DoMethod_MSG(GU2_MSG_SET_PARM_VALUE, title, &text) == 0 || ap40_Add_LLIST(list, title) == AP40_NO_INDEX) {
    AP_WINDOWPARM window{nullptr, 0};
    GU2_DoMethod_MSG(AP_MSG_DESTROY, title, &window);
    return false;
  }
  return ap7d_SaveToFile(reinterpret_cast<AP_OBJECT*>(list), kGroupFormat) != 0;
}

}  // namespace

HRESULT CGamlImportJob::ConvertTraces() {
  LONG count = 1;
  HRESULT result = GetTraceCount(&count);
  if (FAILED(result)) return result;
  // A group file numbers its members up to 9,999: a longer document is
  // refused before any of its traces is read.
  if (count < 0 || count > AP20_NO_KEY2) return E_FAIL;
  const std::string target = ansi_text(target_.get());
  if (count == 1) {
    if (!fits(target, kLongestSpectrumPath)) return E_FAIL;
    CGamlSpectrum spectrum;
    if (spectrum.GetSpectrum() == nullptr) return E_FAIL;
    ComRef<IGamlTrace> trace;
    result = trace_at(reader_.get(), 0, &trace);
    if (FAILED(result)) return result;
    result = ImportTrace(trace.get(), &spectrum);
    if (FAILED(result)) {
      platform::call_report().failure = WhyTraceFailed(trace.get(), 0);
      return result;
    }
    NoteWhatChanged(trace.get(), 0);
    const bool saved = save_in_place_of(target, kLongestSpectrumPath, [&](const char* path) {
      std::u16string wide;
      capobj_MultiByteToWide(path, wide);
      return spectrum.SaveAs(wide);
    });
    return saved ? S_OK : E_FAIL;
  }
  if (!fits(target, kLongestGroupPath)) return E_FAIL;
  // A document of no trace (an experiment without one) is saved as a group of no spectrum.
  if (count == 0) platform::call_report().notes.push_back("the document holds no trace, so an empty group is written");
  AP40_LLIST* list = ap40_New_LLIST(nullptr, AP40_NO_KEY);
  if (list == nullptr) return E_FAIL;
  std::unique_ptr<CGamlSpectrum[]> spectra(new (std::nothrow) CGamlSpectrum[static_cast<size_t>(count)]);
  if (!spectra) {
    ap40_Destroy_LLIST(list, nullptr, 0);
    return E_FAIL;
  }
  result = SaveGroup(spectra.get(), count, list);
  spectra.reset();
  ap40_Destroy_LLIST(list, nullptr, 0);
  return result;
}

namespace {

std::string label_of(IGamlTrace* trace, LONG index) {
  Bstr name;
  trace->get_Name(name.out());
  return gaml_trace_label(static_cast<size_t>(index), name.text());
}

}  // namespace

// Imports every trace into its wrapper and lists the spectra that came out
// whole; a trace that fails is left out, unless it is the last one. The
// list is saved as a group in the target's place.
HRESULT CGamlImportJob::SaveGroup(CGamlSpectrum* spectra, LONG count, AP40_LLIST* list) {
  HRESULT last = S_OK;
  for (LONG i = 0; i < count; ++i) {
    ComRef<IGamlTrace> trace;
    last = trace_at(reader_.get(), i, &trace);
    if (FAILED(last)) continue;
    last = ImportTrace(trace.get(), &spectra[i]);
    if (SUCCEEDED(last) && ap40_Add_LLIST(list, spectra[i].GetSpectrum()) == AP40_NO_INDEX) return E_FAIL;
    if (SUCCEEDED(last)) {
      NoteWhatChanged(trace.get(), i);
    } else if (i + 1 < count) {
      NoteLeftOut(trace.get(), i);
    } else if (const char* problem = TraceProblem(trace.get())) {
      platform::call_report().failure =
          label_of(trace.get(), i) + " is the group's last trace, which decides the conversion: " + problem;
    }
  }
  if (last != S_OK) return E_FAIL;
  bool too_many_sections = false;
  const bool saved = save_in_place_of(ansi_text(target_.get()), kLongestGroupPath, [&](const char* target) {
    if (save_list(list, target)) return true;
    // Taken here: removing what the failed save staged changes the last error.
    too_many_sections = GetLastError() == ERROR_FILE_TOO_LARGE;
    return false;
  });
  if (too_many_sections) platform::call_report().failure = WhyGroupTooLarge(list);
  return saved ? S_OK : E_FAIL;
}

std::string CGamlImportJob::WhyGroupTooLarge(AP40_LLIST* list) {
  auto* spectra = reinterpret_cast<AP_OBJECT*>(list);
  AP52_SIZING sizing{};
  ap52_SizeGroup(spectra, UINT64_MAX, &sizing);
  const uint32_t sections = ap52_SizedSections(sizing);
  const std::string most = std::to_string(AP20_MAX_ENTRIES);
  // The sizing knows fewer only where a member gets sections it does not count on.
  const std::string needed = sections > AP20_MAX_ENTRIES ? std::to_string(sections) : "more than " + most;
  return "the group of " + std::to_string(GU2_DoMethod_MSG(AP40_MSG_COUNT, spectra, nullptr)) + " traces needs " +
         needed + " sections, and a group file holds at most " + most;
}

std::string CGamlImportJob::WhyTraceFailed(IGamlTrace* trace, LONG index) {
  const char* problem = TraceProblem(trace);
  return problem != nullptr ? label_of(trace, index) + ": " + problem : std::string();
}

void CGamlImportJob::NoteLeftOut(IGamlTrace* trace, LONG index) {
  const char* problem = TraceProblem(trace);
  platform::call_report().notes.push_back(label_of(trace, index) + " is left out of the group" +
                                          (problem != nullptr ? std::string(": ") + problem : std::string()));
}

void CGamlImportJob::NoteWhatChanged(IGamlTrace* trace, LONG index) {
  std::vector<std::string>& notes = platform::call_report().notes;
  // The trace's name is asked for only for a note: most traces get none.
  std::string made;
  const std::function<const std::string&()> label = [&]() -> const std::string& {
    if (made.empty()) made = label_of(trace, index);
    return made;
  };
  NotePassedOver(trace, label);
  if (changes_.title_too_long) {
    notes.push_back(label() + ": its name is longer than the " + std::to_string(CSpectrumHdr::kLongestTitle) +
                    " characters the native title takes, so the title is left empty");
  }
  if (changes_.name_lost_letters || changes_.history_lost_letters) {
    const char* texts = !changes_.history_lost_letters ? "its name holds"
                        : changes_.name_lost_letters   ? "its name and its history hold"
                                                       : "its history holds";
    notes.push_back(label() + ": " + texts +
                    " letters that the native file's code page, Windows-1252, lacks, and they became \"?\"");
  }
  for (const bool x : {true, false}) {
    const std::optional<std::u16string>& units = x ? changes_.x_units_other : changes_.y_units_other;
    if (!units) continue;
    if (units->empty()) {
      notes.push_back(label() + ": its " + (x ? "Xdata" : "Ydata") + " names no units, so its " + (x ? "X" : "Y") +
                      " units are stored as \"other\"");
      continue;
    }
    notes.push_back(label() + ": its " + (x ? "X" : "Y") + " units \"" + gaml_text_in_utf8(*units) +
                    "\" are none that the native file knows, so they are stored as \"other\"");
  }
  if (const auto [x_count, y_count] = changes_.x_count_apart; y_count != 0) {
    notes.push_back(label() + ": its Xdata holds " + std::to_string(x_count) + (x_count == 1 ? " value" : " values") +
                    " and its Ydata " + std::to_string(y_count) +
                    ", neither the two ends nor one for each Y value, so its X values are taken to run evenly from "
                    "the first to the last");
  }
  if (changes_.x_uneven) {
    notes.push_back(label() +
                    ": its X values are not evenly spaced, and the native file spaces its points evenly from the "
                    "first X to the last, so its Y values now stand at other X values");
  }
  if (changes_.date) {
    const StoredDate::Problem problem = last_date_->second.problem;
    notes.push_back(label() + ": its collectdate \"" + gaml_text_in_utf8(*changes_.date) + "\"" +
                    (problem == StoredDate::kUnread ? " is not a date and time as GAML writes them "
                                                      "(2026-11-30T14:05:05+01:00, or to the minute or the day), so "
                                                      "the spectrum has no collection time"
                     : problem == StoredDate::kBeyond
                         ? " lies outside the native file's dates, " GU4_STORED_TIME_SPAN
                           ", so the spectrum has no collection time"
                         : " gives a fraction of a second, and the native file keeps whole seconds, so the fraction "
                           "is dropped"));
  }
  for (const std::string& header_number : changes_.header_numbers) notes.push_back(label() + ": " + header_number);
  for (const LONG element : changes_.interferograms_beyond) {
    notes.push_back(label() + ": " + gaml_axis_name(static_cast<size_t>(element), std::nullopt) +
                    ", a stored interferogram, is left out: its first or last X value lies beyond what the native "
                    "file's 32-bit numbers hold (about 3.4e38)");
  }
  if (changes_.history_cut.first != 0) {
    notes.push_back(label() + ": its history holds " + std::to_string(changes_.history_cut.first) +
                    " characters, and the native file's history holds " +
                    std::to_string(changes_.history_cut.second) + ", so the rest is left out");
  }
  if (changes_.history_lost) notes.push_back(label() + ": its history could not be stored, so the spectrum has none");
  if (changes_.y_beyond_float != 0) {
    notes.push_back(label() + ": " + std::to_string(changes_.y_beyond_float) + " Y value" +
                    (changes_.y_beyond_float == 1 ? " lies" : "s lie") +
                    " beyond what the native file's 32-bit numbers hold (about 3.4e38) and became infinite");
  }
}

}  // namespace converter
