// Why the reader refuses a document, in the words a host shows: the trace
// by its number and name, the values at fault and what is wrong with them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/gamlreader/document.h"
#include "examples/gaml_writer.h"

namespace {

std::string refusal_of_text(const std::string& xml) {
  std::unique_ptr<char[]> bytes(new char[xml.size()]);
  std::memcpy(bytes.get(), xml.data(), xml.size());
  return gamlreader::refusal_of(std::move(bytes), xml.size());
}

gamlwriter::Xdata refusal_element(gamlwriter::Values y) {
  gamlwriter::Xdata xdata;
  xdata.units = "WAVENUMBER";
  xdata.values = gamlwriter::Values{"FLOAT64", "INTEL", {4000.0, 400.0}, std::nullopt};
  xdata.children.push_back({"ABSORBANCE", std::move(y)});
  return xdata;
}

// The document of a sound first trace and a second one, named "Äthanol B",
// whose Y values are `y` (or, with `in_x`, whose X values are).
std::string refusal_document(const gamlwriter::Values& y, bool in_x = false) {
  gamlwriter::Xdata second = refusal_element(in_x ? gamlwriter::Values{"FLOAT64", "INTEL", {1, 2, 3}, {}} : y);
  if (in_x) second.values = y;
  gamlwriter::Experiment experiment;
  experiment.traces = {gamlwriter::Trace{"A", {}, {refusal_element({"FLOAT32", "INTEL", {1, 2, 3}, {}})}},
                       gamlwriter::Trace{"\xC3\x84thanol B", {}, {second}}};
  return gamlwriter::document({experiment});
}

// A long text of values, which the pass ahead of the parser takes.
std::vector<double> refusal_many(size_t count) { return std::vector<double>(count, 0.5); }

std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct RefusalCase {
  const char* what;
  std::string xml;
  std::string why;
};

TEST(Refusal, NamesTheTraceTheValuesAndWhatIsWrong) {
  const std::string trace = "trace 2 (\"\xC3\x84thanol B\"): the values of ";
  const std::vector<RefusalCase> cases = {
      {"fewer values than numvalues", refusal_document({"FLOAT64", "INTEL", {1, 2, 3}, 5}),
       trace + "its Ydata hold 3 numbers where numvalues says 5"},
      {"fewer values than numvalues, in a long text", refusal_document({"FLOAT32", "INTEL", refusal_many(400), 500}),
       trace + "its Ydata hold 400 numbers where numvalues says 500"},
      {"more values than numvalues", refusal_document({"FLOAT32", "INTEL", {1, 2, 3, 4}, 2}),
       trace + "its Ydata hold 4 numbers where numvalues says 2"},
      {"in the X values", refusal_document({"FLOAT64", "INTEL", {1}, 2}, true),
       trace + "its Xdata hold 1 number where numvalues says 2"},
      {"an unknown format", refusal_document({"FLOAT16", "INTEL", {1, 2}, {}}),
       trace + "its Ydata have the format \"FLOAT16\", which is none of FLOAT32, FLOAT64, INT32, INT64"},
      {"an unknown byte order", refusal_document({"FLOAT32", "PDP", {1, 2}, {}}),
       trace + "its Ydata have the byte order \"PDP\", which is neither INTEL nor MOTOROLA"},
      {"numvalues not a count",
       replaced_once(refusal_document({"INT32", "INTEL", {1, 2}, 77}), "numvalues=\"77\"", "numvalues=\"two\""),
       trace + "its Ydata have numvalues \"two\", not a count"},
      {"a text that is not base64",
       replaced_once(refusal_document({"INT32", "INTEL", {1, 2}, 77}), "numvalues=\"77\">", "numvalues=\"2\">!"),
       trace + "its Ydata are not base64"},
      {"not XML", "<?xml version=\"1.0\"?>\n<GAML version=\"1.20\"><experiment>",
       "the document is not well-formed XML: Start-end tags mismatch at byte 54"},  // its end
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal_of_text(c.xml), c.why);
  }
  EXPECT_EQ(refusal_of_text(refusal_document({"FLOAT32", "INTEL", {1, 2}, {}})), "");
}

}  // namespace
