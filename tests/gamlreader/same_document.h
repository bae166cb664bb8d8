// Whether two loads of a document made the same model: every trace, name,
// date, parameter, section, element, child, unit code and name and array, arrays
// compared by type, count and bytes. Shared by the reader's tests and its
// differential fuzz target.
#pragma once
#include <cstring>
#include <vector>

#include "components/gamlreader/document.h"

namespace gamlreader {

// Compares units, unit name, type and count first, then the raw bytes. The width is sizeof(float)
// for VT_R4 and sizeof(double) for every other type, so 3 VT_R4 values compare 12 bytes and 3 of
// any other type compare 24. Memcmp is skipped for VT_EMPTY or a zero count, so arrays with no
// data are never read.
inline bool same_values(const Values& a, const Values& b) {
  if (a.units != b.units || a.units_name != b.units_name || a.type != b.type || a.count != b.count) return false;
  const size_t bytes = (a.type == VT_R4 ? sizeof(float) : sizeof(double)) * a.count;
  return a.type == VT_EMPTY || bytes == 0 || std::memcmp(a.data, b.data, bytes) == 0;
}

// Sections are compared by the places of their parameters in their set.
inline bool same_parameters(const ParameterSet& a, const ParameterSet& b) {
  // Parameters are compared in order, so the same parameters in a different order count as
  // different.
  if (a.parameters.size() != b.parameters.size() || a.sections.size() != b.sections.size()) return false;
  for (size_t i = 0; i < a.parameters.size(); ++i) {
    if (a.parameters[i].name != b.parameters[i].name || a.parameters[i].value != b.parameters[i].value) return false;
  }
  for (size_t s = 0; s < a.sections.size(); ++s) {
    const ParameterSet::Section& x = a.sections[s];
    const ParameterSet::Section& y = b.sections[s];
    if (x.name != y.name || x.parameters.size() != y.parameters.size()) return false;
    for (size_t i = 0; i < x.parameters.size(); ++i) {
      // A section holds pointers into its set's parameters, and two loads put them at different
      // addresses, so each pointer is turned into an index. A pointer to the third parameter gives
      // 2 in both loads, whatever its address.
      if (x.parameters[i] - a.parameters.data() != y.parameters[i] - b.parameters.data()) return false;
    }
  }
  return true;
}

// Compares names and values pairwise, so order and duplicates both count.
inline bool same_list(const std::vector<Parameter>& a, const std::vector<Parameter>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
  }
  return true;
}

// Checks the groups, the X values, the count of children and the child parameters before comparing
// the children one by one, each as values.
inline bool same_element(const Element& a, const Element& b) {
  if (!same_parameters(a.groups, b.groups) || !same_values(a.x, b.x) || a.children.size() != b.children.size() ||
      !same_list(a.child_parameters, b.child_parameters)) {
    return false;
  }
  for (size_t i = 0; i < a.children.size(); ++i) {
    if (!same_values(a.children[i], b.children[i])) return false;
  }
  return true;
}

// Document parameters and experiments are checked before any trace. An experiment counts as the
// same only if its dated flag, date and parameter list all match.
inline bool same_document(const Document& a, const Document& b) {
  if (a.traces.size() != b.traces.size() || a.experiments.size() != b.experiments.size() ||
      !same_list(a.parameters, b.parameters))
    return false;
  for (size_t e = 0; e < a.experiments.size(); ++e) {
    const Experiment& x = a.experiments[e];
    const Experiment& y = b.experiments[e];
    if (x.dated != y.dated || x.date != y.date || !same_list(x.parameters, y.parameters)) return false;
  }
  for (size_t t = 0; t < a.traces.size(); ++t) {
    const Trace& x = a.traces[t];
    const Trace& y = b.traces[t];
    // The date is compared only when the trace has one, so a date left in an undated trace does
    // not matter. Experiment is compared as a value, so both traces must point to the same
    // experiment position.
    if (x.name != y.name || x.has_date != y.has_date || (x.has_date && x.date != y.date) ||
        x.experiment != y.experiment || !same_parameters(x.sections, y.sections) ||
        x.elements.size() != y.elements.size() || x.passed_over != y.passed_over || x.loose.size() != y.loose.size()) {
      return false;
    }
    for (size_t e = 0; e < x.elements.size(); ++e) {
      if (!same_element(x.elements[e], y.elements[e])) return false;
    }
    for (size_t i = 0; i < x.loose.size(); ++i) {
      // Loose parameters are held by pointer, so they are compared by what they point to, never by
      // address.
      if (x.loose[i]->name != y.loose[i]->name || x.loose[i]->value != y.loose[i]->value) return false;
    }
  }
  return true;
}

}  // namespace gamlreader
