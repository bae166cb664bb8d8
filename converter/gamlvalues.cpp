// Value access of the import job: a parameter of a trace's section or of an
// element's group found by its section and parameter names, its text read as
// a number, a hexadecimal number or a text with the caller's default kept
// when it is missing or does not convert, the name lists the reader gives,
// and the reader's dates as stored times. The trace, header and data
// importers of the job call these.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/gaml/dates.h"
#include "converter/decimalcomma.h"
#include "converter/importjob.h"
#include "platform/timelocale.h"

namespace converter {
namespace {

// Seconds from 1899-12-31 00:00 to 1970-01-01 00:00.
constexpr int64_t kStoredTimeOf1970 = 2209075200;

// GAML writes numbers with '.' and no grouping whatever the reader's or the
// user's locale: they are read in the invariant locale.
constexpr LCID kGamlNumbers = LOCALE_INVARIANT;

std::u16string_view view_of(BSTR text) { return std::u16string_view(text == nullptr ? u"" : text, SysStringLen(text)); }

// Seconds since 1970 of a local time of the process's zone, placed as the
// C library places it (the zone's rule decides daylight saving); none where
// it cannot.
std::optional<int64_t> calendar_of_local(int64_t year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = static_cast<int>(year - 1900);
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  int64_t calendar;
  if (!platform::calendar_from_local(&local, &calendar)) return std::nullopt;
  return calendar;
}

// Hands `visit` each name of a list of names: each zero after a name ends
// it; an empty name ends the list, and so does a last name with no zero.
template <class Visit>
void for_each_name(BSTR names, Visit visit) {
  const std::u16string_view list = view_of(names);
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find(u'\0', at);
    if (end == at || end == std::u16string_view::npos) break;
    visit(list.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace

HRESULT CGamlImportJob::CountNames(BSTR names, LONG* count) {
  LONG counted = 0;
  for_each_name(names, [&](std::u16string_view) { ++counted; });
  if (count != nullptr) *count = counted;
  return S_OK;
}

HRESULT CGamlImportJob::GetNthName(BSTR names, LONG n, Bstr* name) {
  if (name == nullptr) return E_FAIL;
  name->reset(nullptr);
  if (names == nullptr || n < 1) return E_FAIL;
  const std::u16string_view list = view_of(names);
  size_t at = 0;
  for (LONG skipped = 1; skipped < n && at < list.size(); ++skipped) {
    if (list[at] == u'\0') {  // an empty name: the list ended
      at = list.size();
      break;
    }
    while (at < list.size() && list[at] != u'\0') ++at;
    ++at;
  }
  size_t end = at;
  while (end < list.size() && list[end] != u'\0') ++end;
  const std::u16string found(at < list.size() ? list.substr(at, end - at) : std::u16string_view());
  *name = Bstr::from(found);
  return name->get() != nullptr ? S_OK : E_OUTOFMEMORY;
}

std::vector<std::u16string_view> CGamlImportJob::NamesIn(BSTR names) {
  std::vector<std::u16string_view> each;
  for_each_name(names, [&](std::u16string_view name) { each.push_back(name); });
  return each;
}

LONG CGamlImportJob::CountNamed(BSTR names, std::u16string_view name) {
  LONG counted = 0;
  for_each_name(names, [&](std::u16string_view each) { counted += each == name ? 1 : 0; });
  return counted;
}

HRESULT CGamlImportJob::GetElement(IGamlTrace* trace, LONG index, ComRef<IGamlElement>* element) {
  ComRef<IGamlCollection> elements;
  HRESULT result = trace->get_Elements(elements.out());
  if (FAILED(result)) return result;
  ComRef<IDispatch> item;
  VARIANT at;
  SetVariantLong(&at, index);
  result = elements->Item(at, item.out());
  if (FAILED(result)) return result;
  return item->QueryInterface(IID_IGamlElement, reinterpret_cast<void**>(element->out()));
}

HRESULT CGamlImportJob::ParameterAt(IGamlCollection* parameters, LONG index, ComRef<IGamlParameter>* parameter) {
  VARIANT at;
  SetVariantLong(&at, index);
  ComRef<IDispatch> item;
  const HRESULT result = parameters->Item(at, item.out());
  if (FAILED(result)) return result;
  return item->QueryInterface(IID_IGamlParameter, reinterpret_cast<void**>(parameter->out()));
}

HRESULT CGamlImportJob::ParametersAt(IGamlTrace* trace, LONG index, const OLECHAR* section,
                                     std::vector<NamedParameter>* found) {
  if (trace == nullptr || section == nullptr || found == nullptr) return E_FAIL;
  found->clear();
  if (index == kTraceLevel) return ParametersIn(trace, nullptr, section, found);
  if (index < 0 || index > kLastElement) return E_FAIL;
  ComRef<IGamlCollection> elements;
  LONG count = 0;
  HRESULT result = trace->get_Elements(elements.out());
  if (SUCCEEDED(result)) result = elements->get_Count(&count);
  if (FAILED(result)) return result;
  if (index >= count) return E_FAIL;
  ComRef<IGamlElement> element;
  result = GetElement(trace, index, &element);
  return SUCCEEDED(result) ? ParametersIn(trace, element.get(), section, found) : result;
}

HRESULT CGamlImportJob::ParametersIn(IGamlTrace* trace, IGamlElement* element, const OLECHAR* section,
                                     std::vector<NamedParameter>* found) {
  Bstr names;
  HRESULT result = element == nullptr ? trace->get_SectionNames(names.out()) : element->get_GroupNames(names.out());
  if (FAILED(result)) return result;
  const LONG sections = CountNamed(names.get(), section);
  const Bstr name = sections > 0 ? Bstr::from(section) : Bstr();
  for (LONG n = 0; n < sections; ++n) {
    ComRef<IGamlCollection> parameters;
    result = element == nullptr ? trace->get_Section(name.get(), parameters.out())
                                : element->get_Group(name.get(), parameters.out());
    LONG count = 0;
    if (SUCCEEDED(result)) result = parameters->get_Count(&count);
    if (FAILED(result)) continue;
    for (LONG i = 0; i < count; ++i) {
      NamedParameter named;
      result = ParameterAt(parameters.get(), i, &named.parameter);
      if (SUCCEEDED(result)) result = named.parameter->get_Name(named.name.out());
      if (SUCCEEDED(result)) found->push_back(std::move(named));
    }
  }
  return result;
}

// A later parameter of the same name (in a later section of the same name)
// is never looked at.
const CGamlImportJob::NamedParameter* CGamlImportJob::FirstNamed(const std::vector<NamedParameter>& parameters,
                                                                 const OLECHAR* name) {
  for (const NamedParameter& named : parameters) {
    if (view_of(named.name.get()) == name) return &named;
  }
  return nullptr;
}

HRESULT CGamlImportJob::ValueOf(const std::vector<NamedParameter>& parameters, const OLECHAR* name, Bstr* value) {
  value->reset(nullptr);
  const NamedParameter* named = FirstNamed(parameters, name);
  return named != nullptr ? named->parameter->get_Value(value->out()) : E_FAIL;
}

HRESULT CGamlImportJob::FindAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name,
                               Bstr* value) {
  if (trace == nullptr || section == nullptr || name == nullptr || value == nullptr) return E_FAIL;
  value->reset(nullptr);
  std::vector<NamedParameter> parameters;
  const HRESULT result = ParametersAt(trace, index, section, &parameters);
  return FirstNamed(parameters, name) != nullptr ? ValueOf(parameters, name, value) : result;
}

HRESULT CGamlImportJob::FindParameter(IGamlTrace* trace, const OLECHAR* section, const OLECHAR* name, Bstr* value) {
  return FindAt(trace, kTraceLevel, section, name, value);
}

HRESULT CGamlImportJob::FindChildParameter(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name,
                                           Bstr* value) {
  if (index < 0 || index > kLastElement) return E_FAIL;
  return FindAt(trace, index, group, name, value);
}

// Reads a parameter's text as a number of type T; `fallback` stays in
// *value unless the text is there and converts. A comma that can only mark
// decimals is read as a point; commas that neither mark decimals nor group
// thousands make no number.
template <class T>
HRESULT CGamlImportJob::ReadNumber(HRESULT found, const Bstr& text, T fallback, T* value,
                                   HRESULT (*convert)(LPCOLESTR, LCID, ULONG, T*)) {
  *value = fallback;
  if (FAILED(found) || text.empty()) return E_FAIL;
  const CommaMeaning comma = comma_meaning(text.text());
  if (comma == CommaMeaning::kNeither) return DISP_E_TYPEMISMATCH;
  std::u16string read(text.text());
  if (comma == CommaMeaning::kDecimal) std::replace(read.begin(), read.end(), u',', u'.');
  T converted;
  const HRESULT result = convert(read.c_str(), kGamlNumbers, 0, &converted);
  if (SUCCEEDED(result)) *value = converted;
  return result;
}

template <class T>
HRESULT CGamlImportJob::GetNumberAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name,
                                    T fallback, T* value, HRESULT (*convert)(LPCOLESTR, LCID, ULONG, T*)) {
  if (trace == nullptr || section == nullptr || name == nullptr || value == nullptr) return E_FAIL;
  Bstr text;
  const HRESULT found = FindAt(trace, index, section, name, &text);
  return ReadNumber(found, text, fallback, value, convert);
}

HRESULT CGamlImportJob::ReadDouble(const std::vector<NamedParameter>& parameters, const OLECHAR* name,
                                   double fallback, double* value) {
  Bstr text;
  const HRESULT found = ValueOf(parameters, name, &text);
  return ReadNumber(found, text, fallback, value, VarR8FromStr);
}

HRESULT CGamlImportJob::ReadLong(const std::vector<NamedParameter>& parameters, const OLECHAR* name, LONG fallback,
                                 LONG* value) {
  Bstr text;
  const HRESULT found = ValueOf(parameters, name, &text);
  return ReadNumber(found, text, fallback, value, VarI4FromStr);
}

HRESULT CGamlImportJob::GetDoubleAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name,
                                    double fallback, double* value) {
  return GetNumberAt(trace, index, section, name, fallback, value, VarR8FromStr);
}

HRESULT CGamlImportJob::GetLongAt(IGamlTrace* trace, LONG index, const OLECHAR* section, const OLECHAR* name,
                                  LONG fallback, LONG* value) {
  return GetNumberAt(trace, index, section, name, fallback, value, VarI4FromStr);
}

HRESULT CGamlImportJob::GetDouble(IGamlTrace* trace, const OLECHAR* section, const OLECHAR* name, double fallback,
                                  double* value) {
  return GetDoubleAt(trace, kTraceLevel, section, name, fallback, value);
}

HRESULT CGamlImportJob::GetLong(IGamlTrace* trace, const OLECHAR* section, const OLECHAR* name, LONG fallback,
                                LONG* value) {
  return GetLongAt(trace, kTraceLevel, section, name, fallback, value);
}

HRESULT CGamlImportJob::GetChildDouble(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name,
                                       double fallback, double* value) {
  if (index < 0) return E_FAIL;
  return GetDoubleAt(trace, index, group, name, fallback, value);
}

HRESULT CGamlImportJob::GetChildLong(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name,
                                     LONG fallback, LONG* value) {
  if (index < 0) return E_FAIL;
  return GetLongAt(trace, index, group, name, fallback, value);
}

HRESULT CGamlImportJob::GetChildString(IGamlTrace* trace, LONG index, const OLECHAR* group, const OLECHAR* name,
                                       const OLECHAR* fallback, Bstr* value) {
  if (trace == nullptr || group == nullptr || name == nullptr || fallback == nullptr || value == nullptr) {
    return E_FAIL;
  }
  if (SUCCEEDED(FindChildParameter(trace, index, group, name, value)) && !value->empty()) return S_OK;
  *value = Bstr::from(fallback);
  return E_FAIL;
}

// Read as the C library reads an unsigned number in base 16. Only ASCII can
// be part of such a number; any other unit ends it.
HRESULT CGamlImportJob::HexTextToULong(BSTR text, uint32_t* value) {
  if (text == nullptr || value == nullptr) return E_FAIL;
  std::string narrow;
  for (char16_t unit : view_of(text)) {
    if (unit == u'\0') break;
    narrow += unit < 0x80 ? static_cast<char>(unit) : '!';
  }
  *value = static_cast<uint32_t>(std::strtoul(narrow.c_str(), nullptr, 16));
  return S_OK;
}

uint32_t CGamlImportJob::DateToStoredTime(const VARIANT& date) {
  SYSTEMTIME time;
  if (date.vt != VT_DATE || !VariantTimeToSystemTime(date.date, &time)) return 0;
  const std::optional<int64_t> calendar =
      calendar_of_local(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
  if (!calendar) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(*calendar + kStoredTimeOf1970));
}

// A zone names the instant exactly; a date without one is the local time
// written, which the C library places in the zone as DateToStoredTime does.
CGamlImportJob::StoredDate CGamlImportJob::StoredTimeOfWrittenDate(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '!';
  const std::optional<gamldates::WrittenDate> date = gamldates::read(narrow);
  if (!date) return {StoredDate::kUnread};
  std::optional<int64_t> calendar = gamldates::seconds_as_utc(*date) - int64_t{date->zone.value_or(0)} * 60;
  if (!date->zone)
    calendar = calendar_of_local(date->year, date->month, date->day, date->hour, date->minute, date->second);
  if (!calendar) return {StoredDate::kBeyond};
  // The stored zero is no time at all: the first second is not kept.
  const int64_t stored = *calendar + kStoredTimeOf1970;
  if (stored <= 0 || stored > int64_t{UINT32_MAX}) return {StoredDate::kBeyond};
  return {StoredDate::kKept, static_cast<uint32_t>(stored), date->fraction};
}

// A reader that tells the date as written has its instant stored; another
// reader's date is taken as it gives it. A job converts its traces at one
// time, so it reads their dates in one zone: it keeps the last date text and
// what it became, and asks the zone, whose file the C library reads again
// on every conversion, once per run of traces of one date.
void CGamlImportJob::ImportDate(IGamlTrace* trace, CCollectionHdr* header) {
  ComRef<IGamlTrace2> written;
  Bstr text;
  if (FAILED(trace->QueryInterface(IID_IGamlTrace2, reinterpret_cast<void**>(written.out()))) ||
      FAILED(written->get_DateText(text.out()))) {
    Variant date;
    if (SUCCEEDED(trace->get_Date(date.get()))) header->SetTimeStamp(DateToStoredTime(*date));
    return;
  }
  const std::u16string_view date = view_of(text.get());
  // An empty collectdate is a date not read; only a reader that tells one
  // from none says which it is.
  ComRef<IGamlTrace3> told;
  LONG given = 0;
  if (date.empty() && (FAILED(trace->QueryInterface(IID_IGamlTrace3, reinterpret_cast<void**>(told.out()))) ||
                       FAILED(told->get_DateGiven(&given)) || given == 0))
    return;
  if (!last_date_ || last_date_->first != date) last_date_.emplace(date, StoredTimeOfWrittenDate(date));
  const StoredDate& stored = last_date_->second;
  if (stored.problem == StoredDate::kKept) header->SetTimeStamp(stored.stored);
  if (stored.problem != StoredDate::kKept || stored.fraction) changes_.date = last_date_->first;
}

void CGamlImportJob::SetVariantLong(VARIANT* variant, LONG number) {
  VariantInit(variant);
  variant->vt = VT_I4;
  variant->lVal = number;
}

}  // namespace converter
