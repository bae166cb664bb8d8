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

// The document with the text of its last `values` element replaced, and
// `attribute` taken out of its start tag.
std::string with_last_text(std::string xml, const std::string& text, const std::string& attribute = "") {
  const size_t end = xml.rfind("</values>");
  const size_t start = xml.rfind('>', end) + 1;
  xml.replace(start, end - start, text);
  if (!attribute.empty()) xml.erase(xml.rfind(attribute, start), attribute.size());
  return xml;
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
      {"no byte order", with_last_text(refusal_document({"FLOAT32", "INTEL", {1, 2}, {}}), "AAAAAAAAgD8=",
                                       "byteorder=\"INTEL\""),
       trace + "its Ydata have no byte order"},
      {"an empty numvalues",
       replaced_once(refusal_document({"INT32", "INTEL", {1, 2}, 77}), "numvalues=\"77\"", "numvalues=\"\""),
       trace + "its Ydata have no numvalues"},
      {"no numvalues", replaced_once(refusal_document({"INT32", "INTEL", {1, 2}, 77}), "numvalues=\"77\"", ""),
       trace + "its Ydata have no numvalues"},
      {"numvalues not a count",
       replaced_once(refusal_document({"INT32", "INTEL", {1, 2}, 77}), "numvalues=\"77\"", "numvalues=\"two\""),
       trace + "its Ydata have numvalues \"two\", not a count"},
      {"digits without their padding",
       with_last_text(refusal_document({"FLOAT32", "INTEL", {1, 2}, {}}), "AACAPwAAAEA"),
       trace + "its Ydata end without the padding \"=\" that base64 ends them with"},
      {"digits without their two padding characters",
       with_last_text(refusal_document({"FLOAT64", "INTEL", {1, 2}, {}}), "AAAAAAAA8D8AAAAAAAAAQA"),
       trace + "its Ydata end without the padding \"==\" that base64 ends them with"},
      {"a text that is not base64",
       replaced_once(refusal_document({"INT32", "INTEL", {1, 2}, 77}), "numvalues=\"77\">", "numvalues=\"2\">!"),
       trace + "its Ydata are not base64"},
      {"not XML", "<?xml version=\"1.0\"?>\n<GAML version=\"1.20\"><experiment>",
       "the document is not well-formed XML: no element found at byte 55"},  // its end
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal_of_text(c.xml), c.why);
  }
  EXPECT_EQ(refusal_of_text(refusal_document({"FLOAT32", "INTEL", {1, 2}, {}})), "");
}

// A document a conforming XML parser does not read whole, or whose values
// are not GAML's packed numbers, is refused in words that say so: text
// after the root, an encoding the system does not know or bytes not in
// it, entities whose text is elsewhere or that would grow the document
// without bound, a `values` without its format, decimal text.
TEST(Refusal, SaysWhatAConformingParserFinds) {
  const std::string trace = "trace 2 (\"\xC3\x84thanol B\"): the values of ";
  const std::string sound = refusal_document({"FLOAT32", "INTEL", {1, 2}, {}});
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string root = "<GAML version=";
  std::string laughs = "<!DOCTYPE GAML [<!ENTITY l0 \"laugh\">";
  for (int i = 1; i <= 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>\n";
  const std::string laughing = replaced_once(replaced_once(sound, root, laughs + root), "<Ydata",
                                             "<parameter name=\"x\">&l12;</parameter><Ydata");
  const std::vector<RefusalCase> cases = {
      {"a second root", sound + "<GAML/>\n",
       "the document is not well-formed XML: junk after document element at byte " + std::to_string(sound.size())},
      {"an encoding unknown", replaced_once(sound, declaration, "<?xml version=\"1.0\" encoding=\"x-no-such\"?>"),
       "the document's encoding \"x-no-such\" is none that this system reads"},
      {"a byte not in the encoding",
       replaced_once(replaced_once(sound, declaration, "<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?>"),
                     "\xC3\x84thanol", "\xD2thanol"),
       "the document is not well-formed XML: a character that is not ISO-8859-7 at byte " +
           std::to_string(replaced_once(sound, declaration, "<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?>")
                              .find("\xC3\x84thanol"))},
      {"an external entity",
       replaced_once(replaced_once(sound, root, "<!DOCTYPE GAML [<!ENTITY lab SYSTEM \"lab.xml\">]>" + root), "<Ydata",
                     "<parameter name=\"x\">&lab;</parameter><Ydata"),
       "the document uses the entity lab, whose text is not in the document, and the reader reads no other file"},
      {"an entity of an external subset",
       replaced_once(replaced_once(sound, root, "<!DOCTYPE GAML SYSTEM \"gaml.dtd\">" + root), "<Ydata",
                     "<parameter name=\"x\">&lab;</parameter><Ydata"),
       "the document uses the entity lab, whose text is not in the document, and the reader reads no other file"},
      {"entities without bound", laughing,
       "the document's entities would add more than 8388608 bytes to it, at byte " +
           std::to_string(laughing.find("&l12;"))},
      {"no format", with_last_text(sound, "AACAPwAAAEA=", " format=\"FLOAT32\""),
       trace + "its Ydata have no format"},
      {"decimal integers",
       with_last_text(refusal_document({"INT32", "INTEL", {1, 2}, 16}), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"),
       trace + "its Ydata are decimal numbers, and GAML holds them as the base64 of packed INT32 numbers"},
      {"decimal fractions", with_last_text(refusal_document({"FLOAT64", "INTEL", {1, 2}, 3}), "\n  -1.5, 2.25e3, .5\n"),
       trace + "its Ydata are decimal numbers, and GAML holds them as the base64 of packed FLOAT64 numbers"},
      {"decimal numbers with gaps and infinities",
       with_last_text(refusal_document({"FLOAT32", "INTEL", {1, 2}, 6}), "1.5 NaN nan -Inf,INF +infinity"),
       trace + "its Ydata are decimal numbers, and GAML holds them as the base64 of packed FLOAT32 numbers"},
      {"a word that only starts as NaN", with_last_text(refusal_document({"FLOAT32", "INTEL", {1, 2}, 2}), "1.5 NaNa"),
       trace + "its Ydata are not base64"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal_of_text(c.xml), c.why);
  }
}

// Entities add at most 8 MB to a document smaller than that, however few
// times each is used: a 1 MB entity used 100 times, or a 3 MB one used 100
// times, is refused once they have added that much, and one used 5 times
// is read.
TEST(Refusal, EntitiesAddAtMostTheirRoom) {
  const std::string sound = refusal_document({"FLOAT32", "INTEL", {1, 2}, {}});
  const auto using_entity = [&](size_t megabytes, int uses) {
    std::string references;
    for (int i = 0; i < uses; ++i) references += "&big;";
    return replaced_once(replaced_once(sound, "<GAML version=",
                                       "<!DOCTYPE GAML [<!ENTITY big \"" + std::string(megabytes << 20, 'x') +
                                           "\">]><GAML version="),
                         "<Ydata", "<parameter name=\"History\">" + references + "</parameter><Ydata");
  };
  for (const size_t megabytes : {1u, 3u}) {
    SCOPED_TRACE(megabytes);
    const std::string xml = using_entity(megabytes, 100);
    const std::string why = refusal_of_text(xml);
    const std::string words = "the document's entities would add more than 8388608 bytes to it, at byte ";
    ASSERT_EQ(why.substr(0, words.size()), words);
    const size_t at = std::stoul(why.substr(words.size()));
    EXPECT_GT(at, xml.find("&big;"));
    EXPECT_LT(at, xml.find("</parameter>"));
  }
  EXPECT_EQ(refusal_of_text(using_entity(1, 5)), "");
}

}  // namespace
