// The GAML import job: one per ConvertFile. It checks the source and the
// target folder, creates the GAML reader and loads the document, imports each
// trace into a spectrum and saves one spectrum as a single-spectrum file or
// several as a group file.
//
// Its members are spread over the files of their concerns: importjob.cpp
// (opening, the target-folder probe, the walk over the traces),
// gamlvalues.cpp (parameters of a trace and its elements by section and
// name, names lists, numbers, dates), traceimport.cpp (one trace),
// headerimport.cpp (header parameters), dataimport.cpp (values, X range,
// history) and passedover.cpp (what is read past, for the notes). Reader
// objects are passed in borrowed: the callee takes its own references and
// releases every object it obtains.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "components/gamlreader/gamlreader.h"
#include "converter/apspectrum.h"
#include "converter/hdrwrappers.h"
#include "converter/holders.h"

namespace converter {

// The job's spectrum wrapper: a spectrum held for one trace.
class CGamlSpectrum : public CApSpectrum {
 public:
  using CApSpectrum::CApSpectrum;
  ~CGamlSpectrum() override = default;
  AP_OBJECT* GetSpectrum() const { return capobj_GetWrappedObject(this); }
};

struct HeaderField;

// Where a spectrum's parameters are looked up: the trace, or one of its
// first three elements.
constexpr LONG kTraceLevel = -1;
constexpr LONG kLastElement = 2;

// The sections the import reads besides the header's own: the history's,
// and an interferogram's header with the names read in it.
constexpr char16_t kHistorySection[] = u"History";
constexpr char16_t kSampleInterferogramHeader[] = u"Archived Sample Interferogram Header";
constexpr char16_t kBackgroundInterferogramHeader[] = u"Archived Background Interferogram Header";
constexpr const char16_t* kInterferogramHeaderNames[] = {u"NumPoints", u"NumScans", u"FinalPeakPos", u"Laser"};

class CGamlImportJob {
 public:
  CGamlImportJob();
  ~CGamlImportJob();
  CGamlImportJob(const CGamlImportJob&) = delete;
  CGamlImportJob& operator=(const CGamlImportJob&) = delete;

  // Checks the source and the target folder, creates the reader and loads
  // the source: S_OK, E_FAIL, or the reader's failure.
  HRESULT Open(Bstr source, Bstr target);
  // Imports every trace and saves the result at the target.
  HRESULT ConvertTraces();
  // The number of traces; 1 whenever the reader cannot tell.
  HRESULT GetTraceCount(LONG* count);

  // One trace into the spectrum a wrapper holds.
  HRESULT ImportTrace(IGamlTrace* trace, CApSpectrum* spectrum);
  HRESULT GetElementCount(IGamlTrace* trace, LONG* count);
  HRESULT ImportInterferogram(IGamlTrace* trace, CApSpectrum* target, LONG index, bool only_one);

  // Header parameters from "Bench Info", "Spectrum Header" and an
  // interferogram's header section.
  HRESULT ImportBenchInfo(IGamlTrace* trace, CCollectionHdr* header);
  HRESULT ImportSpectrumHeader(IGamlTrace* trace, CCollectionHdr* header, LONG index);
  HRESULT ImportInterferogramHeader(IGamlTrace* trace, CCollectionHdr* header, LONG index, const OLECHAR* section);
  static uint32_t MapDetectorCode(LONG code);
  static uint32_t MapBeamSplitterCode(LONG code);

  // Values, X range and history.
  HRESULT ImportData(IGamlTrace* trace, CApSpectrum* spectrum, LONG index, LONG child);
  HRESULT GetXRange(IGamlTrace* trace, LONG index, float* first_x, float* last_x, uint32_t* x_units);
  HRESULT ImportHistory(IGamlTrace* trace, CApSpectrum* spectrum);
  static uint32_t MapUnitCode(LONG code);

  // Value access. A section is the trace's; a group is element `index`'s.
  static HRESULT CountNames(BSTR names, LONG* count);
  static HRESULT GetNthName(BSTR names, LONG n, Bstr* name);
  // The names CountNames counts, viewed in the list.
  static std::vector<std::u16string_view> NamesIn(BSTR names);
  // How many of the names CountNames counts are `name`.
  static LONG CountNamed(BSTR names, std::u16string_view name);
  HRESULT FindParameter(IGamlTrace* trace, const OLECHAR* section, const OLECHAR* name, Bstr* value);
  HRESULT GetDouble(IGamlTrace* trace, const OLECHAR* section, const OLECHAR* name, double fallback, double* value);
  HRESULT GetLong(IGamlTrace* trace, const OLECHAR* section, const OLECHAR* name, LONG fallback, LONG* value);
  HRESULT FindChildParameter(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name, Bstr* value);
  HRESULT GetChildDouble(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name, double fallback,
                         double* value);
  HRESULT GetChildLong(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name, LONG fallback,
                       LONG* value);
  HRESULT GetChildString(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name,
                         const OLECHAR* fallback, Bstr* value);
  static HRESULT HexTextToULong(BSTR text, uint32_t* value);
  static uint32_t DateToStoredTime(const VARIANT& date);
  static void SetVariantLong(VARIANT* variant, LONG number);

  // The Y-unit code of the last values read (8 before any).
  uint32_t RememberedYUnits() const { return y_units_; }

  // Why the trace (at `index` of the document's) gave no spectrum, as far
  // as the reader's objects show it (no Xdata, no Ydata, no values), in
  // words that name it; empty when they show nothing wrong.
  std::string WhyTraceFailed(IGamlTrace* trace, LONG index);
  // Why a group file cannot hold the list's spectra, whose save failed for
  // want of directory entries: the sections they need, as the library sizes
  // the group, against the most a header counts.
  static std::string WhyGroupTooLarge(AP40_LLIST* list);

 private:
  // A parameter of a section or group, with its name.
  struct NamedParameter {
    Bstr name;
    ComRef<IGamlParameter> parameter;
  };
  // Every parameter of the sections named `section` at the trace
  // (kTraceLevel) or of the groups so named of an element, in search order,
  // so that many values are looked up with one walk over the reader.
  HRESULT ParametersAt(IGamlTrace* trace, LONG index, const OLECHAR* section, std::vector<NamedParameter>* found);
  static const NamedParameter* FirstNamed(const std::vector<NamedParameter>& parameters, const OLECHAR* name);
  // The value text of the first parameter of that name; E_FAIL without one.
  static HRESULT ValueOf(const std::vector<NamedParameter>& parameters, const OLECHAR* name, Bstr* value);
  static HRESULT ReadDouble(const std::vector<NamedParameter>& parameters, const OLECHAR* name, double fallback,
                            double* value);
  static HRESULT ReadLong(const std::vector<NamedParameter>& parameters, const OLECHAR* name, LONG fallback, LONG* value);
  template <class T>
  static HRESULT ReadNumber(HRESULT found, const Bstr& text, T fallback, T* value,
                            HRESULT (*convert)(LPCOLESTR, LCID, ULONG, T*));
  // What a collectdate as written becomes in the native file: the stored
  // time of the instant it names, or why it has none.
  struct StoredDate {
    enum Problem { kKept, kUnread, kBeyond } problem = kKept;
    uint32_t stored = 0;
    bool fraction = false;  // a fraction of a second, which the stored time drops
  };
  static StoredDate StoredTimeOfWrittenDate(std::u16string_view text);
  // The collection time of a trace, from its date.
  void ImportDate(IGamlTrace* trace, CCollectionHdr* header);
  // The value text of a parameter at the trace (kTraceLevel) or an element.
  HRESULT FindAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name, Bstr* value);
  HRESULT GetDoubleAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name, double fallback,
                      double* value);
  HRESULT GetLongAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name, LONG fallback,
                    LONG* value);
  void ImportFields(const std::vector<NamedParameter>& parameters, const char16_t* section, const HeaderField* fields,
                    size_t count, CCollectionHdr* header);
  // The parameters the import reads of a section of the trace (kTraceLevel)
  // or of element `index` of a trace of `elements`: each of `names` (the
  // first of that name only), or every one.
  struct SectionRead {
    bool every = false;
    std::vector<std::u16string_view> names;
  };
  static SectionRead ReadOf(LONG index, LONG elements, std::u16string_view section);
  // Every parameter of the sections named `section` of the trace (a null
  // element) or of the groups so named of an element, as ParametersAt.
  static HRESULT ParametersIn(IGamlTrace* trace, IGamlElement* element, const OLECHAR* section,
                              std::vector<NamedParameter>* found);
  // The names, quoted, of the parameters of the trace (kTraceLevel) or of
  // element `index` that the import does not read.
  void AddUnreadParameters(IGamlTrace* trace, LONG index, LONG elements, std::vector<std::string>* names);
  template <class T>
  HRESULT GetNumberAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name, T fallback,
                      T* value, HRESULT (*convert)(LPCOLESTR, LCID, ULONG, T*));
  // Parameter `index` of a section or group.
  static HRESULT ParameterAt(IGamlCollection* parameters, LONG index, ComRef<IGamlParameter>* parameter);
  // The element at `index` and its child `child`, as the walk to values takes them.
  HRESULT GetElement(IGamlTrace* trace, LONG index, ComRef<IGamlElement>* element);
  HRESULT GetChild(IGamlTrace* trace, LONG index, LONG child, ComRef<IGamlChild>* out);
  HRESULT SaveGroup(CGamlSpectrum* spectra, LONG count, AP40_LLIST* list);
  // The X values of element `index`, as GetXRange reads them, and the Y
  // values of its child `child`, as ImportData reads them.
  HRESULT GetXValues(IGamlTrace* trace, LONG index, ComRef<IGamlValues>* x_values);
  HRESULT GetYValues(IGamlTrace* trace, LONG index, LONG child, ComRef<IGamlValues>* y_values);
  // GetXRange of X values found (`found`) by GetXValues.
  static HRESULT XRangeOf(HRESULT found, IGamlValues* x_values, float* first_x, float* last_x, uint32_t* x_units);
  // Whether X values (none where they were not found), where they pair with
  // `count` Y values, lie where the native file puts them: evenly from the
  // first to the last; `x_count` learns how many X values there are, where
  // they are readable.
  static bool XEvenlySpaced(IGamlValues* x_values, ULONG count, ULONG* x_count);
  // What is wrong with a trace that gave no spectrum, in words that follow
  // its label; null when the reader's objects show nothing wrong.
  const char* TraceProblem(IGamlTrace* trace);
  // Adds to the call report, for the host, a note on each change the native
  // file made to the trace just imported, or on a trace a group leaves out.
  void NoteWhatChanged(IGamlTrace* trace, LONG index);
  void NoteLeftOut(IGamlTrace* trace, LONG index);
  // Adds the notes on what the trace, and its experiment and the document
  // where no trace of them was noted before, hold that the import reads
  // past.
  void NotePassedOver(IGamlTrace* trace, const std::function<const std::string&()>& label);

  Bstr source_;
  Bstr target_;
  ComRef<IGamlReader> reader_;
  uint32_t y_units_;
  bool in_apartment_;
  std::optional<std::pair<std::u16string, StoredDate>> last_date_;  // a trace's date as written, and what it became
  std::optional<LONG> noted_experiment_;  // the experiment whose parameters were last noted
  bool document_noted_ = false;           // the document's own parameters were noted
  // What the native file could not keep as given of the trace being
  // imported, for the notes.
  struct Changes {
    bool x_uneven = false;              // X values not evenly spaced
    ULONG y_beyond_float = 0;           // Y values a float cannot hold
    bool title_too_long = false;        // a name SetTitle refuses, which leaves the title empty
    bool name_lost_letters = false;     // letters of the name the ANSI code page lacks
    bool history_lost_letters = false;  // and of the history
    // The units of the spectrum's X values (element 0's) and Y values (its
    // first child's) as the document names them, where the native file
    // stores them as "other" (empty where the document names none); none
    // where it knows them or where the reader does not tell the name.
    std::optional<std::u16string> x_units_other, y_units_other;
    // The counts of X and Y values, where the X values are neither the two
    // ends nor one for each Y value; zeros otherwise.
    std::pair<ULONG, ULONG> x_count_apart{0, 0};
    // The collectdate as written, where it was not stored as written (the
    // reason is last_date_'s); none where it was.
    std::optional<std::u16string> date;
    // The characters of a history longer than the native one holds, and
    // how many were kept; zeros otherwise.
    std::pair<size_t, size_t> history_cut{0, 0};
    bool history_lost = false;  // a history that could not be stored at all
    // What a header number's text gave instead of its value, in the words
    // that follow the trace's label.
    std::vector<std::string> header_numbers;
    // The elements of interferograms left out for X ends a float cannot hold.
    std::vector<LONG> interferograms_beyond;
  } changes_;
};

}  // namespace converter
