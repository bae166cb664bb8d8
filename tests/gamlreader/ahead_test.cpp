// The pass that decodes `values` texts and reads plain parameters ahead of
// the XML parser: for each document, how many it takes and that the load
// then makes the same model, or fails the same way, as a load that reads
// them all from the parsed tree; and what the parser is left to read. The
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

// The base64 text of 300 numbers in `format` and `byte_order`.
std::string long_text(const char* format = "FLOAT32", const char* byte_order = "INTEL") {
  return gamlwriter::base64(gamlwriter::packed({format, byte_order, ramp(300, 0.25), std::nullopt}));
}

std::string values_tag(const std::string& attributes, const std::string& text, const char* end_tag = "</values>") {
  return "<values " + attributes + ">" + text + end_tag;
}
const std::string kPlainAttributes = "format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"300\"";
const std::string kPlain = values_tag(kPlainAttributes, long_text());

// 4000.0 and 400.0 as FLOAT64 INTEL.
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

// What the parser reads of a copy of `xml` after the pass ahead of it, and
// how many texts the pass took.
struct Pass {
  std::string markup;
  size_t taken;  // values texts
  size_t parameters;
};

Pass pass_over(const std::string& xml) {
  const std::unique_ptr<char[]> bytes = copy_of(xml);
  gamlreader::ValueBlocks blocks;
  gamlreader::TextsAhead ahead;
  const std::pair<char*, size_t> markup = ahead.decode(bytes.get(), xml.size(), &blocks);
  return {std::string(markup.first, markup.second), ahead.values_taken(), ahead.parameters_taken()};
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
  size_t taken;  // the document's X values count, where the pass runs at all
  bool loads;
};

void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.what; }

class TextsAhead : public testing::TestWithParam<AheadCase> {};

TEST_P(TextsAhead, TakesOnlyWhatTheParserReadsAsAValuesTextAndChangesNoModel) {
  const AheadCase& c = GetParam();
  EXPECT_EQ(pass_over(c.xml).taken, c.taken);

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
    Cases, TextsAhead,
    testing::Values(
        AheadCase{"Plain", document(kPlain), 2, true},
        AheadCase{"NoDeclaration", document(kPlain, ""), 2, true},
        AheadCase{"Utf8Named", document(kPlain, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 2, true},
        AheadCase{"Utf8NamedInSingleQuotes", document(kPlain, "<?xml version='1.0' encoding='utf-8'?>"), 2,
                  true},
        AheadCase{"ByteOrderMark", document(kPlain, "\xEF\xBB\xBF<?xml version=\"1.0\"?>"), 2, true},
        AheadCase{"Latin1", document(kPlain, kLatin1Head, "<parameter name=\"Operator\">Bj\xF6rk</parameter>"),
                  0, true},
        AheadCase{"OtherEncodingNamed", document(kPlain, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"), 0,
                  true},
        AheadCase{"EncodingNameOnlyLikeUtf8", document(kPlain, "<?xml version=\"1.0\" encoding=\"utf\r8\"?>"), 0,
                  false},
        AheadCase{"Utf16", utf16le(document(kPlain, "")), 0, true},
        AheadCase{"TwoChildren", document(kPlain + "</Ydata><Ydata units=\"ABSORBANCE\">" + kPlain), 3, true},
        AheadCase{"SecondArrayOfAChild", document(kPlain + kPlain), 3, true},
        AheadCase{"BlanksBetweenTagsAfterATakenText",
                  document(kPlain + "</Ydata>\n <parameter name=\"Blank\"> \t </parameter>\n<Ydata units=\"ABSORBANCE\">\n " +
                           kPlain + "\n"),
                  3, true},
        AheadCase{"ArrayInAParameter", document(kPlain, "", "<parameter name=\"x\">" + kPlain + "</parameter>"),
                  3, true},
        AheadCase{"InAComment", document(kPlain, "", "<!-- " + kPlain + " -->"), 2, true},
        AheadCase{"InCdata", document(kPlain, "", "<parameter name=\"x\"><![CDATA[" + kPlain + "]]></parameter>"),
                  2, true},
        AheadCase{"InAProcessingInstruction", document(kPlain, "", "<?note " + kPlain + " ?>"), 2, true},
        AheadCase{"AfterADocumentType", document(kPlain, "<!DOCTYPE GAML [ <!ENTITY e \"x\"> ]>"), 0, true},
        AheadCase{"QuotedCloseInAnEarlierTag", document(kPlain, "", "<parameter name=\"a > b\">1</parameter>"),
                  2, true},
        AheadCase{"QuotedMarkupInAnEarlierTag",
                  document(kPlain, "", "<parameter name='<values format=\"FLOAT32\">'>1</parameter>"), 2, false},
        AheadCase{"QuotedCloseInTheTag", document(values_tag("note=\"a>b\" " + kPlainAttributes, long_text())),
                  2, true},
        AheadCase{"SingleQuotes",
                  document(values_tag("format='FLOAT32' byteorder='INTEL' numvalues='300'", long_text())), 2,
                  true},
        AheadCase{"BlanksAroundEquals",
                  document(values_tag("format = \"FLOAT32\"\n byteorder\t=\"INTEL\" numvalues= '300'", long_text())),
                  2, true},
        AheadCase{"FirstOfTwoFormats",
                  document(values_tag("format=\"FLOAT32\" " + kPlainAttributes + " format=\"X\"", long_text())),
                  2, false},
        AheadCase{"ReferenceInAnAttribute",
                  document(values_tag("format=\"FLOAT&#51;2\" byteorder=\"INTEL\" numvalues=\"300\"", long_text())),
                  1, true},
        AheadCase{"ReferenceInTheText", document(values_tag(kPlainAttributes, "&#65;" + long_text().substr(1))),
                  1, true},
        AheadCase{"LineBreaksInTheText",
                  document(values_tag(kPlainAttributes, long_text().substr(0, 76) + "\r\n" + long_text().substr(76))),
                  2, true},
        AheadCase{"BlankInTheEndTag", document(values_tag(kPlainAttributes, long_text(), "</values \n>")), 2,
                  true},
        AheadCase{"CommentBeforeTheEndTag", document(values_tag(kPlainAttributes, long_text(), "<!--x--></values>")),
                  1, true},
        AheadCase{"Motorola",
                  document(values_tag("format=\"FLOAT32\" byteorder=\"MOTOROLA\" numvalues=\"300\"",
                                      long_text("FLOAT32", "MOTOROLA"))),
                  2, true},
        // Texts of any prefix are taken: the model reads those of its root's
        // prefix alone, and no other's text means anything to it.
        AheadCase{
            "Prefixed",
            document("<g:values xmlns:g=\"urn:x\" " + kPlainAttributes + ">" + long_text() + "</g:values>" + kPlain),
            3, true},
        AheadCase{"PrefixedDocument", testsupport::with_prefix(document(kPlain)), 2, true},
        AheadCase{"PrefixedDocumentWithABlankInTheEndTag",
                  testsupport::with_prefix(document(values_tag(kPlainAttributes, long_text(), "</values\t>"))),
                  2, true},
        AheadCase{"PrefixedDocumentAfterADocumentType",
                  testsupport::with_prefix(document(kPlain, "<!DOCTYPE GAML>\n")), 0, true},
        AheadCase{"PrefixOfOtherCharacters",
                  document("<g/h:values " + kPlainAttributes + ">" + long_text() + "</g/h:values>" + kPlain), 2,
                  false},
        AheadCase{"EndTagOfAnotherPrefix",
                  document("<g:values " + kPlainAttributes + ">" + long_text() + "</h:values>" + kPlain), 2,
                  false},
        AheadCase{"LongerName",
                  document(values_tag(kPlainAttributes, long_text()) + "<valuesX " + kPlainAttributes + ">" +
                           long_text() + "</valuesX>"),
                  2, true},
        AheadCase{"BlankText",
                  document(values_tag("format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"0\"",
                                      std::string(long_text().size(), ' '))),
                  2, true},
        AheadCase{"BadDigit", document(values_tag(kPlainAttributes, "*" + long_text().substr(1))), 2, false},
        AheadCase{"ZeroByteInAnArrayNotRead",
                  document(kPlain, "", "<parameter name=\"x\">" +
                                           values_tag(kPlainAttributes, long_text().substr(0, 99) + std::string(1, '\0') +
                                                                            long_text().substr(100)) +
                                           "</parameter>"),
                  2, false},
        AheadCase{"BadDigitInAnArrayNotRead",
                  document(kPlain, "", "<parameter name=\"x\">" + values_tag(kPlainAttributes, "*" + long_text().substr(1)) +
                                           "</parameter>"),
                  3, true},
        AheadCase{"CountTooLarge",
                  document(values_tag("format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"301\"", long_text())),
                  1, false},
        AheadCase{"UnknownFormat",
                  document(values_tag("format=\"FLOAT16\" byteorder=\"INTEL\" numvalues=\"300\"", long_text())),
                  1, false},
        AheadCase{"UnclosedAfterTheText", document(kPlain).substr(0, document(kPlain).size() - 8), 2, false},
        AheadCase{"MismatchedEndTagBeforeTheText", document(kPlain, "", "<parameter name=\"x\">1</para>"), 2,
                  false}),
    [](const testing::TestParamInfo<AheadCase>& info) { return info.param.what; });

// A parameter is taken where the parser would give its name, group and text
// as they stand, and left to the parser otherwise; either way the model is
// the one the tree makes, and a document that is not well-formed stays so.
struct ParameterCase {
  const char* what;
  std::string parameter;  // in the trace, beside one plain parameter that is always taken
  bool taken;
  bool loads;
};

void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.what; }

class ParametersAhead : public testing::TestWithParam<ParameterCase> {};

TEST_P(ParametersAhead, AreTakenWhereTheParserGivesThemAsTheyStand) {
  const ParameterCase& c = GetParam();
  const std::string xml = document(kPlain, "", c.parameter);
  EXPECT_EQ(pass_over(xml).parameters, c.taken ? 2u : 1u);
  const Parsed with_ahead = parsed(xml, ValuesPass::kAhead);
  const Parsed from_tree = parsed(xml, ValuesPass::kFromTree);
  EXPECT_EQ(from_tree.result, c.loads ? S_OK : E_FAIL);
  ASSERT_EQ(with_ahead.result, from_tree.result);
  if (from_tree.result == S_OK) EXPECT_TRUE(gamlreader::same_document(*with_ahead.model, *from_tree.model));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParametersAhead,
    testing::Values(
        ParameterCase{"Plain", "<parameter group=\"Bench Info\" name=\"Gain\">2.0 > 1</parameter>", true, true},
        ParameterCase{"EmptyAndInSingleQuotes", "<parameter name='it\"s'></parameter>", true, true},
        ParameterCase{"TabsAndLineFeedsInTheText", "<parameter name=\"x\">\ta\n b \n</parameter>", true, true},
        ParameterCase{"CarriageReturnInTheText", "<parameter name=\"x\">a\r\nb</parameter>", false, true},
        ParameterCase{"ReferenceInTheText", "<parameter name=\"x\">a &amp; b</parameter>", false, true},
        ParameterCase{"CdataEndInTheText", "<parameter name=\"x\">a ]]> b</parameter>", false, false},
        ParameterCase{"CommentInTheText", "<parameter name=\"x\">a<!-- b --></parameter>", false, true},
        ParameterCase{"NotAscii", "<parameter name=\"\xC2\xB5\">1</parameter>", false, true},
        ParameterCase{"TabInAnAttribute", "<parameter name=\"a\tb\">1</parameter>", false, true},
        ParameterCase{"ReferenceInAnAttribute", "<parameter name=\"a&#65;\">1</parameter>", false, true},
        ParameterCase{"MarkupInAnAttribute", "<parameter name=\"a<b\">1</parameter>", false, false},
        ParameterCase{"OtherAttribute", "<parameter name=\"x\" label=\"y\">1</parameter>", false, true},
        ParameterCase{"NameTwice", "<parameter name=\"x\" name=\"y\">1</parameter>", false, false},
        ParameterCase{"NamespaceDeclared", "<g:parameter xmlns:g=\"urn:x\" name=\"x\">1</g:parameter>", false, true},
        ParameterCase{"UnboundPrefix", "<g:parameter name=\"x\">1</g:parameter>", true, false},
        ParameterCase{"EndTagOfAnotherName", "<parameter name=\"x\">1</parameters>", false, false}),
    [](const testing::TestParamInfo<ParameterCase>& info) { return info.param.what; });

// What the parser is left: each element whose text is taken closed at its
// start tag, bare where its tag holds the three attributes the numbers are
// decoded by and no other, as written where it holds any other (a namespace
// declared there among them); past the first text taken, white space between
// tags but for that of an element whose text the model reads.
TEST(AheadMarkup, ClosesEachElementTakenAndLeavesOutBlanksTheModelPassesOver) {
  const std::string plain = pass_over(document(kPlain)).markup;
  EXPECT_NE(plain.find("<Xdata units=\"WAVENUMBER\"><values/><Ydata units=\"ABSORBANCE\"><values/></Ydata>"),
            std::string::npos)
      << plain;

  const std::string noted = pass_over(document(values_tag("note=\"a>b\" " + kPlainAttributes, long_text()))).markup;
  EXPECT_NE(noted.find("<values note=\"a>b\" " + kPlainAttributes + "/></Ydata>"), std::string::npos) << noted;

  const std::string declared =
      "<g:values xmlns:g=\"urn:x\" " + kPlainAttributes + ">" + long_text() + "</g:values>";
  const std::string prefixed = pass_over(document(declared)).markup;
  EXPECT_NE(prefixed.find("<g:values xmlns:g=\"urn:x\" " + kPlainAttributes + "/></Ydata>"), std::string::npos)
      << prefixed;

  const std::string with_blanks =
      document(kPlain + "</Ydata>\n <parameter name=\"Blank\"> \t </parameter>\n<Ydata units=\"ABSORBANCE\">\n " +
               kPlain + "\n");
  const std::string without =
      document(kPlain + "</Ydata><parameter name=\"Blank\"> \t </parameter><Ydata units=\"ABSORBANCE\">" + kPlain);
  EXPECT_EQ(pass_over(with_blanks).markup, pass_over(without).markup);
}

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
      EXPECT_EQ(pass_over(xml).taken, 2u);
    }
  }
}

}  // namespace
