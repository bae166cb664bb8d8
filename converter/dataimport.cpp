// Bulk content of a GAML trace: the Y values of an element's child stored in
// a spectrum (in ascending X order), the first and last X value and the X
// unit of an element, the reader's unit codes as the header's (and the name
// of units stored as "other", for a note), and the lines of the trace's
// "History" sections joined into the spectrum's history. The trace import
// and the Spectrum Header import call these.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "converter/importjob.h"

namespace converter {
namespace {

constexpr uint32_t kOtherUnits = 8;
// The header has minutes but no seconds: an X axis the document names in
// seconds is stored in minutes, its values divided by 60, as the JCAMP-DX
// reader stores one.
constexpr uint32_t kMinutes = 6;
constexpr char16_t kSecondsName[] = u"SECONDS";
constexpr double kSecondsPerMinute = 60.0;
// A spectrum's history is one text of the library's string space, whose
// blocks hold their size less an 8-byte head and the terminator.
constexpr size_t kLongestHistory = GU3_STRING_SPACE_BYTES - 9;

// Reader unit codes whose header unit is not "other" (8); one table serves X
// and Y units alike.
constexpr std::pair<LONG, uint32_t> kUnitCodes[] = {
    {0, 40},  {1, 17},  {12, 103}, {14, 25}, {24, 20}, {26, 12}, {30, 9},  {32, 24}, {34, 4},  {41, 9},
    {48, 3},  {52, 13}, {54, 32},  {55, 21}, {56, 6},  {57, 23}, {58, 16}, {59, 22}, {61, 1},
};

// The data of a one-dimensional array of 4-byte floats or 8-byte doubles,
// accessed while the view lives. Any other array is not readable.
class ArrayView {
 public:
  explicit ArrayView(const VARIANT& values) {
    if ((values.vt & VT_ARRAY) == 0 || values.parray == nullptr || SafeArrayGetDim(values.parray) < 1) return;
    array_ = values.parray;
    element_size_ = SafeArrayGetElemsize(array_);
    locked_ = SafeArrayAccessData(array_, &data_);
  }
  ArrayView(const ArrayView&) = delete;
  ArrayView& operator=(const ArrayView&) = delete;
  ~ArrayView() {
    if (SUCCEEDED(locked_)) SafeArrayUnaccessData(array_);
  }

  bool is_array() const { return array_ != nullptr; }
  HRESULT locked() const { return locked_; }
  bool readable() const {
    return SUCCEEDED(locked_) && (element_size_ == sizeof(float) || element_size_ == sizeof(double));
  }
  ULONG count() const { return array_->rgsabound[0].cElements; }
  float at(ULONG i) const {
    if (element_size_ == sizeof(float)) return floats()[i];
    return static_cast<float>(static_cast<const double*>(data_)[i]);
  }
  double value(ULONG i) const {
    if (element_size_ == sizeof(float)) return floats()[i];
    return static_cast<const double*>(data_)[i];
  }
  // The values as stored, when they are floats. The reader lends them: they
  // are read, never written.
  const float* floats() const {
    return element_size_ == sizeof(float) ? static_cast<const float*>(data_) : nullptr;
  }

 private:
  SAFEARRAY* array_ = nullptr;
  UINT element_size_ = 0;
  void* data_ = nullptr;
  HRESULT locked_ = E_FAIL;
};

// The units of `values` as the document names them (empty where it names
// none); none where the reader does not tell the name.
std::optional<std::u16string> units_name(IGamlValues* values) {
  ComRef<IGamlValues2> named;
  Bstr name;
  if (values == nullptr || FAILED(values->QueryInterface(IID_IGamlValues2, reinterpret_cast<void**>(named.out()))) ||
      FAILED(named->get_UnitsName(name.out()))) {
    return std::nullopt;
  }
  return name.text();
}

}  // namespace

uint32_t CGamlImportJob::MapUnitCode(LONG code) {
  for (const auto& [reader, header] : kUnitCodes) {
    if (reader == code) return header;
  }
  return kOtherUnits;
}

HRESULT CGamlImportJob::GetChild(IGamlTrace* trace, LONG index, LONG child, ComRef<IGamlChild>* out) {
  ComRef<IGamlElement> element;
  HRESULT result = GetElement(trace, index, &element);
  ComRef<IGamlChildList> children;
  if (SUCCEEDED(result)) result = element->get_Children(children.out());
  if (SUCCEEDED(result)) result = children->Item(child, out->out());
  return result;
}

HRESULT CGamlImportJob::GetYValues(IGamlTrace* trace, LONG index, LONG child, ComRef<IGamlValues>* y_values) {
  ComRef<IGamlChild> found;
  HRESULT result = GetChild(trace, index, child, &found);
  if (SUCCEEDED(result)) result = found->get_Values(y_values->out());
  return result;
}

HRESULT CGamlImportJob::GetXValues(IGamlTrace* trace, LONG index, ComRef<IGamlValues>* x_values) {
  ComRef<IGamlChild> child;
  ComRef<IGamlCollection> x_collection;
  ComRef<IDispatch> item;
  HRESULT result = GetChild(trace, index, 0, &child);
  if (SUCCEEDED(result)) result = child->get_XValues(x_collection.out());
  VARIANT first;
  SetVariantLong(&first, 0);
  if (SUCCEEDED(result)) result = x_collection->Item(first, item.out());
  if (SUCCEEDED(result)) result = item->QueryInterface(IID_IGamlValues, reinterpret_cast<void**>(x_values->out()));
  return result;
}

// Only the first and the last X value are used. An empty X array has
// neither: the caller's values stay.
HRESULT CGamlImportJob::GetXRange(IGamlTrace* trace, LONG index, float* first_x, float* last_x, uint32_t* x_units) {
  if (trace == nullptr || first_x == nullptr || last_x == nullptr || x_units == nullptr) return E_FAIL;
  ComRef<IGamlValues> x_values;
  const HRESULT found = GetXValues(trace, index, &x_values);
  return XRangeOf(found, x_values.get(), first_x, last_x, x_units);
}

HRESULT CGamlImportJob::XRangeOf(HRESULT found, IGamlValues* x_values, float* first_x, float* last_x,
                                 uint32_t* x_units) {
  LONG unit = 0;
  HRESULT result = found;
  if (SUCCEEDED(result)) result = x_values->get_Units(&unit);
  if (FAILED(result)) {
    *first_x = *last_x = 0.0f;
    return result;
  }
  *x_units = MapUnitCode(unit);
  const double per_x = *x_units == kMinutes && units_name(x_values) == kSecondsName ? kSecondsPerMinute : 1.0;
  Variant values;
  if (FAILED(x_values->get_Values(values.get()))) return E_FAIL;
  const ArrayView array(*values);
  if (!array.is_array()) return E_FAIL;
  if (!array.readable() || array.count() == 0) return SUCCEEDED(array.locked()) ? E_FAIL : array.locked();
  *first_x = static_cast<float>(array.value(0) / per_x);
  *last_x = static_cast<float>(array.value(array.count() - 1) / per_x);
  return array.locked();
}

// The spectrum takes as many points as there are Y values, in ascending X
// order. An array of no values, or of elements that are neither floats nor
// doubles, is refused.
HRESULT CGamlImportJob::ImportData(IGamlTrace* trace, CApSpectrum* spectrum, LONG index, LONG child) {
  if (trace == nullptr || spectrum == nullptr || index < 0 || index > kLastElement || child < 0) return E_FAIL;
  ComRef<IGamlValues> y_values;
  LONG unit = 0;
  HRESULT result = GetYValues(trace, index, child, &y_values);
  if (SUCCEEDED(result)) result = y_values->get_Units(&unit);
  if (FAILED(result)) return result;
  y_units_ = MapUnitCode(unit);
  Variant values;
  if (FAILED(y_values->get_Values(values.get()))) return E_FAIL;
  const ArrayView array(*values);
  if (!array.is_array()) return E_FAIL;
  float first_x = 0.0f;
  float last_x = 0.0f;
  uint32_t x_units = 0;
  // A spectrum's X range is its X values' first and last: without them it
  // has none. The X values are found once, for the range and the spacing.
  ComRef<IGamlValues> x_values;
  const HRESULT x_found = GetXValues(trace, index, &x_values);
  const HRESULT x_range = XRangeOf(x_found, x_values.get(), &first_x, &last_x, &x_units);
  // The native file places its points from the first X to the last: a
  // range its 32-bit numbers cannot hold places none.
  const bool x_held = std::isfinite(first_x) && std::isfinite(last_x);
  if (!array.readable() || array.count() == 0 || (index == 0 && (FAILED(x_range) || !x_held))) return E_FAIL;
  // An interferogram keeps its points in X order, which ends beyond 32 bits
  // do not tell: it is left out, as the spectrum's own values are.
  if (index != 0 && (std::isinf(first_x) || std::isinf(last_x))) {
    changes_.interferograms_beyond.push_back(index);
    return E_FAIL;
  }
  const ULONG count = array.count();
  const bool descending = first_x > last_x;
  // Floats go to the spectrum straight from the array, turned round on the
  // way when X descends; doubles are narrowed (and turned round) in a buffer
  // first.
  ULONG x_count = 0;
  const bool even = XEvenlySpaced(SUCCEEDED(x_found) ? x_values.get() : nullptr, count, &x_count);
  changes_.x_uneven = changes_.x_uneven || !even;
  if (index == 0) {
    // GAML writers give the two ends, or one X for each Y.
    if (x_count != 2 && x_count != count) changes_.x_count_apart = {x_count, count};
    // The units of the trace's spectrum, for the notes.
    if (child == 0) {
      if (x_units == kOtherUnits) changes_.x_units_other = units_name(x_values.get());
      if (y_units_ == kOtherUnits) changes_.y_units_other = units_name(y_values.get());
    }
  }
  if (const float* floats = array.floats()) {
    const bool stored = descending ? spectrum->SetReversedData(floats, count) : spectrum->SetScaledData(floats, count, 1.0);
    return stored ? S_OK : E_FAIL;
  }
  std::unique_ptr<float[]> buffer(new (std::nothrow) float[count]);
  if (buffer == nullptr) return E_FAIL;
  for (ULONG j = 0; j < count; ++j) {
    const float narrowed = array.at(j);
    buffer[descending ? count - 1 - j : j] = narrowed;
    if (std::isinf(narrowed) && std::isfinite(array.value(j))) ++changes_.y_beyond_float;
  }
  return spectrum->SetScaledData(buffer.get(), count, 1.0) ? S_OK : E_FAIL;
}

// The native file places its points evenly from the first X to the last.
// A value counts as in its place when it lies within a hundredth of a step
// of it, in doubles, or within the precision of the format it came in: a
// FLOAT32 X of an even grid is the float nearest its place, half a float's
// step off at most, which from some 160,000 points on (a million from 4000
// to 400, say) is more than a hundredth of the grid's step; a Y moved by
// less than that has not moved to another point.
bool CGamlImportJob::XEvenlySpaced(IGamlValues* x_values, ULONG count, ULONG* x_count) {
  constexpr double kStepsOff = 0.01;
  Variant values;
  if (x_values == nullptr || FAILED(x_values->get_Values(values.get()))) return true;
  const ArrayView x(*values);
  if (!x.is_array() || !x.readable()) return true;
  *x_count = x.count();
  if (x.count() != count || count < 3) return true;
  const double first = x.value(0);
  const double step = (x.value(count - 1) - first) / (count - 1);
  const bool floats = x.floats() != nullptr;
  for (ULONG i = 1; i + 1 < count; ++i) {
    const double place = first + step * i;
    // A float's step at the place: the distance to the next float away from zero.
    const float near = static_cast<float>(place);
    const double precision = floats ? std::fabs(double{std::nextafter(near, std::copysign(HUGE_VALF, near))} - near) : 0.0;
    if (!(std::fabs(x.value(i) - place) <= std::max(std::fabs(step) * kStepsOff, precision))) return false;
  }
  return true;
}

const char* CGamlImportJob::TraceProblem(IGamlTrace* trace) {
  ComRef<IGamlCollection> elements;
  LONG count = 0;
  if (FAILED(trace->get_Elements(elements.out())) || FAILED(elements->get_Count(&count))) return nullptr;
  if (count == 0) return "it has no Xdata";
  ComRef<IGamlChild> child;
  if (FAILED(GetChild(trace, 0, 0, &child))) return "its Xdata has no Ydata";
  ComRef<IGamlValues> y_values;
  Variant values;
  if (FAILED(child->get_Values(y_values.out())) || FAILED(y_values->get_Values(values.get())))
    return "its Ydata has no values";
  const ArrayView array(*values);
  if (array.readable() && array.count() == 0) return "its Ydata holds no values";
  ComRef<IGamlValues> x_values;
  Variant x;
  if (FAILED(GetXValues(trace, 0, &x_values)) || FAILED(x_values->get_Values(x.get()))) return "its Xdata has no values";
  const ArrayView x_array(*x);
  if (!x_array.readable()) return nullptr;
  if (x_array.count() == 0) return "its Xdata holds no values";
  for (const ULONG end : {ULONG{0}, x_array.count() - 1}) {
    if (std::isnan(x_array.value(end))) return "its first or last X value is NaN, and the native file's X axis runs "
                                               "from the first X value to the last";
    if (!std::isfinite(x_array.at(end)))
      return "its first or last X value lies beyond what the native file's 32-bit numbers hold (about 3.4e38)";
  }
  return nullptr;
}

// Lines are joined with "\r\n" inside a section and with nothing between
// sections; a line that follows a non-empty one is set off by "\t " unless
// it is empty or starts with two blanks itself.
HRESULT CGamlImportJob::ImportHistory(IGamlTrace* trace, CApSpectrum* spectrum) {
  if (trace == nullptr || spectrum == nullptr) return E_FAIL;
  Bstr names;
  HRESULT last = trace->get_SectionNames(names.out());
  if (FAILED(last)) return last;
  const LONG sections = CountNamed(names.get(), kHistorySection);
  const Bstr name = sections > 0 ? Bstr::from(kHistorySection) : Bstr();
  std::u16string text;
  bool previous_empty = true;
  for (LONG n = 0; n < sections; ++n) {
    ComRef<IGamlCollection> section;
    LONG count = 0;
    last = trace->get_Section(name.get(), section.out());
    if (SUCCEEDED(last)) last = section->get_Count(&count);
    if (FAILED(last)) continue;
    for (LONG j = 0; j < count; ++j) {
      ComRef<IGamlParameter> parameter;
      Bstr value;
      last = ParameterAt(section.get(), j, &parameter);
      if (SUCCEEDED(last)) last = parameter->get_Value(value.out());
      if (FAILED(last)) continue;
      const std::u16string line = value.text();
      if (!line.empty() && line.compare(0, 2, u"  ") != 0 && !previous_empty) text += u"\t ";
      text += line;
      if (j != count - 1) text += u"\r\n";
      previous_empty = line.empty();
    }
  }
  if (text.empty() || FAILED(last)) return E_FAIL;
  // Each letter takes one byte of the code page, so what is cut to the
  // characters the history holds fits; a pair of surrogates stays whole.
  if (text.size() > kLongestHistory) {
    const size_t kept = kLongestHistory - ((text[kLongestHistory - 1] & 0xFC00) == 0xD800 ? 1 : 0);
    changes_.history_cut = {text.size(), kept};
    text.resize(kept);
  }
  spectrum->ClearHistory();
  if (!spectrum->AppendHistory(text)) {
    changes_.history_lost = true;
    return E_FAIL;
  }
  changes_.history_lost_letters = loses_letters_in_ansi(text);
  return S_OK;
}

}  // namespace converter
