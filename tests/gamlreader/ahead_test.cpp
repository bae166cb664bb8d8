// The pass that decodes long `values` texts ahead of the XML parser: for
// each document, how many texts it takes (seen in how much the buffer
// shrinks) and that the load then makes the same model, or fails the same
// way, as a load that decodes every array from the parsed tree. The
// documents put `values` markup where the pass must not take it (comments,
// CDATA, processing instructions, a document type, other encodings) and
// write plain ones in every way the parser reads alike.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "components/gamlreader/document.h"
#include "examples/gaml_writer.h"
#include "gamlreader/same_document.h"
#include "support/gaml_forms.h"

namespace {

using gamlreader::ValuesPass;

std::vector<double> ramp(size_t count, double scale) {
  std::vector<double> numbers(count);
  for (size_t i = 0; i < count; ++i) numbers[i] = scale * static_cast<double>(i) - 3.0;
  return numbers;
}

// The base64 text of 300 numbers in `format` and `byte_order`: long enough
// to be taken ahead. Every FLOAT32 text is kLongLength characters.
std::string long_text(const char* format = "FLOAT32", const char* byte_order = "INTEL") {
  return gamlwriter::base64(gamlwriter::packed({format, byte_order, ramp(300, 0.25), std::nullopt}));
}
const size_t kLongLength = long_text().size();

std::string values_tag(const std::string& attributes, const std::string& text, const char* end_tag = "</values>") {
  return "<values " + attributes + ">" + text + end_tag;
}
const std::string kPlainAttributes = "format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"300\"";
const std::string kPlain = values_tag(kPlainAttributes, long_text());

// 4000.0 and 400.0 as FLOAT64 INTEL: a text too short to be taken.
const std::string kXValues =
    "<values format=\"FLOAT64\" byteorder=\"INTEL\" numvalues=\"2\">AAAAAABAr0AAAAAAAAB5QA==</values>";

// A document whose one child holds `ydata`, after `head` (declaration and
// anything before the root) and with `in_trace` before the element.
std::string document(const std::string& ydata, const std::string& head = "<?xml version=\"1.0\"?>\n",
                     const std::string& in_trace = "") {
  return head +
         "<GAML version=\"1.20\"><experiment><collectdate>2026-11-30T14:05:00</collectdate>"
         "<trace name=\"One\"><parameter group=\"Info\" name=\"Gain\">2.0</parameter>" +
         in_trace + "<Xdata units=\"WAVENUMBER\">" + kXValues + "<Ydata units=\"ABSORBANCE\">" + ydata +
         "</Ydata></Xdata></trace></experiment></GAML>\n";
}

std::string utf16le(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

std::unique_ptr<char[]> copy_of(const std::string& xml) {
  std::unique_ptr<char[]> bytes(new char[xml.size()]);
  std::memcpy(bytes.get(), xml.data(), xml.size());
  return bytes;
}

// The size of what the parser reads of a copy of `xml` after the pass ahead
// of it.
size_t size_after_pass(const std::string& xml) {
  const std::unique_ptr<char[]> bytes = copy_of(xml);
  gamlreader::ValueBlocks blocks;
  gamlreader::ValuesAhead ahead;
  return ahead.decode(bytes.get(), xml.size(), &blocks).second;
}

struct Parsed {
  HRESULT result;
  std::shared_ptr<const gamlreader::Document> model;
};

Parsed parsed(const std::string& xml, ValuesPass pass) {
  Parsed made{};
  made.result = gamlreader::parse_document(copy_of(xml), xml.size(), &made.model, pass);
  return made;
}

struct AheadCase {
  const char* what;
  std::string xml;
  size_t bytes_cut;  // each text taken leaves one character; white space the model passes over goes
  bool loads;
};

size_t taken(size_t texts) { return texts * (kLongLength - 1); }

void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.what; }

class ValuesAhead : public testing::TestWithParam<AheadCase> {};

TEST_P(ValuesAhead, TakesOnlyWhatTheParserReadsAsAValuesTextAndChangesNoModel) {
  const AheadCase& c = GetParam();
  EXPECT_EQ(size_after_pass(c.xml), c.xml.size() - c.bytes_cut);

  const Parsed with_ahead = parsed(c.xml, ValuesPass::kAhead);
  const Parsed from_tree = parsed(c.xml, ValuesPass::kFromTree);
  EXPECT_EQ(from_tree.result, c.loads ? S_OK : E_FAIL);
  ASSERT_EQ(with_ahead.result, from_tree.result);
  if (from_tree.result != S_OK) return;
  EXPECT_TRUE(gamlreader::same_document(*with_ahead.model, *from_tree.model));
  ASSERT_EQ(from_tree.model->traces.size(), 1u);
  ASSERT_EQ(from_tree.model->traces[0].elements.size(), 1u);
  EXPECT_NE(from_tree.model->traces[0].elements[0].children.at(0).type, VT_EMPTY);
}

const std::string kLatin1Head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ValuesAhead,
    testing::Values(
        AheadCase{"Plain", document(kPlain), taken(1), true},
        AheadCase{"NoDeclaration", document(kPlain, ""), taken(1), true},
        AheadCase{"Utf8Named", document(kPlain, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), taken(1), true},
        AheadCase{"Utf8NamedInSingleQuotes", document(kPlain, "<?xml version='1.0' encoding='utf-8'?>"), taken(1),
                  true},
        AheadCase{"ByteOrderMark", document(kPlain, "\xEF\xBB\xBF<?xml version=\"1.0\"?>"), taken(1), true},
        AheadCase{"Latin1", document(kPlain, kLatin1Head, "<parameter name=\"Operator\">Bj\xF6rk</parameter>"),
                  taken(0), true},
        AheadCase{"OtherEncodingNamed", document(kPlain, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"), taken(0),
                  true},
        AheadCase{"EncodingNameOnlyLikeUtf8", document(kPlain, "<?xml version=\"1.0\" encoding=\"utf\r8\"?>"), taken(0),
                  false},
        AheadCase{"Utf16", utf16le(document(kPlain, "")), taken(0), true},
        AheadCase{"TwoChildren", document(kPlain + "</Ydata><Ydata units=\"ABSORBANCE\">" + kPlain), taken(2), true},
        AheadCase{"SecondArrayOfAChild", document(kPlain + kPlain), taken(2), true},
        // Past the first text taken, white space between tags goes, but for
        // that of an element whose text the model reads: the parameter's.
        AheadCase{"BlanksBetweenTagsAfterATakenText",
                  document(kPlain + "</Ydata>\n <parameter name=\"Blank\"> \t </parameter>\n<Ydata units=\"ABSORBANCE\">\n " +
                           kPlain + "\n"),
                  taken(2) + 6, true},
        AheadCase{"ArrayInAParameter", document(kPlain, "", "<parameter name=\"x\">" + kPlain + "</parameter>"),
                  taken(2), true},
        AheadCase{"InAComment", document(kPlain, "", "<!-- " + kPlain + " -->"), taken(1), true},
        AheadCase{"InCdata", document(kPlain, "", "<parameter name=\"x\"><![CDATA[" + kPlain + "]]></parameter>"),
                  taken(1), true},
        AheadCase{"InAProcessingInstruction", document(kPlain, "", "<?note " + kPlain + " ?>"), taken(1), true},
        AheadCase{"AfterADocumentType", document(kPlain, "<!DOCTYPE GAML [ <!ENTITY e \"x\"> ]>"), taken(0), true},
        AheadCase{"QuotedCloseInAnEarlierTag", document(kPlain, "", "<parameter name=\"a > b\">1</parameter>"),
                  taken(1), true},
        AheadCase{"QuotedMarkupInAnEarlierTag",
                  document(kPlain, "", "<parameter name='<values format=\"FLOAT32\">'>1</parameter>"), taken(1), false},
        AheadCase{"QuotedCloseInTheTag", document(values_tag("note=\"a>b\" " + kPlainAttributes, long_text())),
                  taken(1), true},
        AheadCase{"SingleQuotes",
                  document(values_tag("format='FLOAT32' byteorder='INTEL' numvalues='300'", long_text())), taken(1),
                  true},
        AheadCase{"BlanksAroundEquals",
                  document(values_tag("format = \"FLOAT32\"\n byteorder\t=\"INTEL\" numvalues= '300'", long_text())),
                  taken(1), true},
        AheadCase{"FirstOfTwoFormats",
                  document(values_tag("format=\"FLOAT32\" " + kPlainAttributes + " format=\"X\"", long_text())),
                  taken(1), false},
        AheadCase{"ReferenceInAnAttribute",
                  document(values_tag("format=\"FLOAT&#51;2\" byteorder=\"INTEL\" numvalues=\"300\"", long_text())),
                  taken(0), true},
        AheadCase{"ReferenceInTheText", document(values_tag(kPlainAttributes, "&#65;" + long_text().substr(1))),
                  taken(0), true},
        AheadCase{"LineBreaksInTheText",
                  document(values_tag(kPlainAttributes, long_text().substr(0, 76) + "\r\n" + long_text().substr(76))),
                  kLongLength + 1, true},
        AheadCase{"BlankInTheEndTag", document(values_tag(kPlainAttributes, long_text(), "</values \n>")), taken(1),
                  true},
        AheadCase{"CommentBeforeTheEndTag", document(values_tag(kPlainAttributes, long_text(), "<!--x--></values>")),
                  taken(0), true},
        AheadCase{"Motorola",
                  document(values_tag("format=\"FLOAT32\" byteorder=\"MOTOROLA\" numvalues=\"300\"",
                                      long_text("FLOAT32", "MOTOROLA"))),
                  taken(1), true},
        // Texts of any prefix are taken: the model reads those of its root's
        // prefix alone, and no other's text means anything to it.
        AheadCase{
            "Prefixed",
            document("<g:values xmlns:g=\"urn:x\" " + kPlainAttributes + ">" + long_text() + "</g:values>" + kPlain),
            taken(2), true},
        AheadCase{"PrefixedDocument", testsupport::with_prefix(document(kPlain)), taken(1), true},
        AheadCase{"PrefixedDocumentWithABlankInTheEndTag",
                  testsupport::with_prefix(document(values_tag(kPlainAttributes, long_text(), "</values\t>"))),
                  taken(1), true},
        AheadCase{"PrefixedDocumentAfterADocumentType",
                  testsupport::with_prefix(document(kPlain, "<!DOCTYPE GAML>\n")), taken(0), true},
        AheadCase{"PrefixOfOtherCharacters",
                  document("<g/h:values " + kPlainAttributes + ">" + long_text() + "</g/h:values>" + kPlain), taken(1),
                  false},
        AheadCase{"EndTagOfAnotherPrefix",
                  document("<g:values " + kPlainAttributes + ">" + long_text() + "</h:values>" + kPlain), taken(1),
                  false},
        AheadCase{"LongerName",
                  document(values_tag(kPlainAttributes, long_text()) + "<valuesX " + kPlainAttributes + ">" +
                           long_text() + "</valuesX>"),
                  taken(1), true},
        AheadCase{"BlankText",
                  document(values_tag("format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"0\"",
                                      std::string(kLongLength, ' '))),
                  taken(1), true},
        AheadCase{"BadDigit", document(values_tag(kPlainAttributes, "*" + long_text().substr(1))), taken(1), false},
        AheadCase{"ZeroByteInAnArrayNotRead",
                  document(kPlain, "", "<parameter name=\"x\">" +
                                           values_tag(kPlainAttributes, long_text().substr(0, 99) + std::string(1, '\0') +
                                                                            long_text().substr(100)) +
                                           "</parameter>"),
                  taken(1), false},
        AheadCase{"BadDigitInAnArrayNotRead",
                  document(kPlain, "", "<parameter name=\"x\">" + values_tag(kPlainAttributes, "*" + long_text().substr(1)) +
                                           "</parameter>"),
                  taken(2), true},
        AheadCase{"CountTooLarge",
                  document(values_tag("format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"301\"", long_text())),
                  taken(0), false},
        AheadCase{"UnknownFormat",
                  document(values_tag("format=\"FLOAT16\" byteorder=\"INTEL\" numvalues=\"300\"", long_text())),
                  taken(0), false},
        AheadCase{"UnclosedAfterTheText", document(kPlain).substr(0, document(kPlain).size() - 8), taken(1), false},
        AheadCase{"MismatchedEndTagBeforeTheText", document(kPlain, "", "<parameter name=\"x\">1</para>"), taken(1),
                  false}),
    [](const testing::TestParamInfo<AheadCase>& info) { return info.param.what; });

// Each numeric format decoded ahead gives the numbers the tree gives.
TEST(AheadFormats, DecodeAsTheTreeDoes) {
  for (const char* format : {"FLOAT32", "FLOAT64", "INT32", "INT64"}) {
    for (const char* byte_order : {"INTEL", "MOTOROLA"}) {
      const std::string text = long_text(format, byte_order);
      const std::string xml = document(values_tag(
          std::string("format=\"") + format + "\" byteorder=\"" + byte_order + "\" numvalues=\"300\"", text));
      const Parsed with_ahead = parsed(xml, ValuesPass::kAhead);
      const Parsed from_tree = parsed(xml, ValuesPass::kFromTree);
      ASSERT_EQ(with_ahead.result, S_OK);
      ASSERT_EQ(from_tree.result, S_OK);
      EXPECT_TRUE(gamlreader::same_document(*with_ahead.model, *from_tree.model)) << format << " " << byte_order;
      EXPECT_EQ(size_after_pass(xml), xml.size() - text.size() + 1);
    }
  }
}

}  // namespace
