// What a trace holds that the import reads past, for the notes: the
// parameters of its sections and groups that no header field or history
// takes, those of no section, the Xdata and Ydata beyond the spectrum and
// its stored interferograms, the data-bearing elements the reader names
// (altXdata, peaktable, coordinates), and its experiment's and the
// document's parameters, once for each. The import job's notes call these.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/importjob.h"
#include "platform/errors.h"

namespace converter {
namespace {

// The most names a note lists before it counts the rest.
constexpr size_t kNamesListed = 8;

std::u16string_view view_of(const Bstr& text) {
  return std::u16string_view(text.get() == nullptr ? u"" : text.get(), text.length());
}

// "A, B and C", or the first kNamesListed of them and "and K more".
std::string listed(const std::vector<std::string>& names) {
  const size_t shown = std::min(names.size(), kNamesListed);
  std::string text;
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

std::string quoted(std::u16string_view name) { return "\"" + gaml_text_in_utf8(std::u16string(name)) + "\""; }

// The names, quoted, of each parameter of a collection.
void add_names(IGamlCollection* parameters, std::vector<std::string>* names) {
  LONG count = 0;
  if (parameters == nullptr || FAILED(parameters->get_Count(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    VARIANT at;
    CGamlImportJob::SetVariantLong(&at, i);
    ComRef<IDispatch> item;
    ComRef<IGamlParameter> parameter;
    Bstr name;
    if (SUCCEEDED(parameters->Item(at, item.out())) &&
        SUCCEEDED(item->QueryInterface(IID_IGamlParameter, reinterpret_cast<void**>(parameter.out()))) &&
        SUCCEEDED(parameter->get_Name(name.out())))
      names->push_back(quoted(view_of(name)));
  }
}

constexpr char kNoField[] = "parameters not read, since the native file keeps no field for them: ";

// The note on what `label` names, naming the parameters found, where there
// are any.
void note_parameters(HRESULT found, IGamlCollection* parameters, const std::string& label,
                     std::vector<std::string>* notes) {
  std::vector<std::string> names;
  if (SUCCEEDED(found)) add_names(parameters, &names);
  if (!names.empty()) notes->push_back(label + ": " + kNoField + listed(names));
}

}  // namespace

void CGamlImportJob::AddUnreadParameters(IGamlTrace* trace, LONG index, LONG elements,
                                         std::vector<std::string>* names) {
  ComRef<IGamlElement> element;
  if (index != kTraceLevel && FAILED(GetElement(trace, index, &element))) return;
  Bstr sections;
  if (FAILED(index == kTraceLevel ? trace->get_SectionNames(sections.out())
                                  : element->get_GroupNames(sections.out())))
    return;
  std::vector<std::u16string> done;
  for (const std::u16string_view section : NamesIn(sections.get())) {
    const std::u16string name(section);
    if (std::find(done.begin(), done.end(), name) != done.end()) continue;
    done.push_back(name);
    std::vector<NamedParameter> parameters;
    ParametersIn(trace, element.get(), name.c_str(), &parameters);
    const SectionRead read = ReadOf(index, elements, name);
    std::vector<std::u16string_view> taken;
    for (const NamedParameter& parameter : parameters) {
      const std::u16string_view named = view_of(parameter.name);
      const bool wanted = std::find(read.names.begin(), read.names.end(), named) != read.names.end();
      // A later parameter of a name read is never looked at.
      const bool first = std::find(taken.begin(), taken.end(), named) == taken.end();
      if (wanted && first) taken.push_back(named);
      if (!read.every && !(wanted && first)) names->push_back(quoted(named));
    }
  }
}

void CGamlImportJob::NotePassedOver(IGamlTrace* trace, const std::function<const std::string&()>& label) {
  std::vector<std::string>& notes = platform::call_report().notes;
  ComRef<IGamlTrace3> told;
  if (FAILED(trace->QueryInterface(IID_IGamlTrace3, reinterpret_cast<void**>(told.out())))) told.reset();
  if (told && !document_noted_) {
    document_noted_ = true;
    ComRef<IGamlCollection> parameters;
    const HRESULT found = told->get_DocumentParameters(parameters.out());
    note_parameters(found, parameters.get(), "the document", &notes);
  }
  LONG experiment = 0;
  if (told && SUCCEEDED(told->get_Experiment(&experiment)) && noted_experiment_ != experiment) {
    noted_experiment_ = experiment;
    ComRef<IGamlCollection> parameters;
    const HRESULT found = told->get_ExperimentParameters(parameters.out());
    note_parameters(found, parameters.get(), "experiment " + std::to_string(experiment + 1), &notes);
  }
  LONG elements = 1;
  GetElementCount(trace, &elements);
  // The spectrum's element, and the interferograms' of a trace of two or three.
  const LONG read_elements = elements == 2 || elements == 3 ? elements : 1;
  std::vector<std::string> items;
  for (LONG index = 0; index < read_elements; ++index) {
    for (LONG child = 1;; ++child) {
      ComRef<IGamlChild> found;
      if (FAILED(GetChild(trace, index, child, &found))) break;
      items.push_back(gaml_axis_name(static_cast<size_t>(index), static_cast<size_t>(child)));
    }
  }
  for (LONG index = read_elements; index < elements; ++index)
    items.push_back(gaml_axis_name(static_cast<size_t>(index), std::nullopt));
  Bstr passed;
  if (told && SUCCEEDED(told->get_PassedOver(passed.out()))) {
    for (const std::u16string_view name : NamesIn(passed.get()))
      items.push_back(gaml_text_in_utf8(std::u16string(name)));
  }
  if (!items.empty()) {
    notes.push_back(label() + ": items not read, since the native file keeps one spectrum of a trace and its stored "
                            "interferograms: " + listed(items));
  }
  std::vector<std::string> names;
  AddUnreadParameters(trace, kTraceLevel, elements, &names);
  for (LONG index = 0; index < elements; ++index) AddUnreadParameters(trace, index, elements, &names);
  ComRef<IGamlCollection> loose;
  if (told && SUCCEEDED(told->get_LooseParameters(loose.out()))) add_names(loose.get(), &names);
  if (!names.empty()) notes.push_back(label() + ": " + kNoField + listed(names));
}

}  // namespace converter
