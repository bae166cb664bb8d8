// The pass that decodes `values` texts ahead of the XML parser: for each
// document, how many it takes and that the load then makes the same model,
// or fails the same way, as a load that reads them all from the parsed tree;
// and what the parser is left to read. The documents put `values` markup
// where the pass must not take it (comments, CDATA, processing instructions,
// a document type, other encodings), write plain ones in every way the
// parser reads alike, and texts that do not decode, well-formed or not.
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

// Numbers from -3.0 in steps of `scale`. With 300 and 0.25 they run from -3.0 to 71.75, all
// multiples of a quarter.
std::vector<double> ramp(size_t count, double scale) {
  std::vector<double> numbers(count);
  for (size_t i = 0; i < count; ++i) numbers[i] = scale * static_cast<double>(i) - 3.0;
  return numbers;
}

// The base64 text of 300 numbers in `format` and `byte_order`.
std::string long_text(const char* format = "FLOAT32", const char* byte_order = "INTEL") {
  // The same arguments always give the same text, so cases can splice pieces of one call with
  // another, as `substr(0, 76)` and `substr(76)` do below.
  return gamlwriter::base64(gamlwriter::packed({format, byte_order, ramp(300, 0.25), std::nullopt}));
}

// `end_tag` is written as given, so cases can put blanks or a comment into it. The attributes
// follow a single space and are not checked here.
std::string values_tag(const std::string& attributes, const std::string& text, const char* end_tag = "</values>") {
  return "<values " + attributes + ">" + text + end_tag;
}
// numvalues matches the 300 numbers long_text packs. CountTooLarge asks for 301 with the same
// text, and that document must fail to load.
const std::string kPlainAttributes = "format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"300\"";
// The Y element of most cases. Together with the X element that every document carries, it makes
// the two texts a plain load takes.
const std::string kPlain = values_tag(kPlainAttributes, long_text());

// A values element whose text is `text` with `inserted` put in at `at`.
std::string with_inside(const std::string& text, const std::string& inserted, size_t at = 9) {
  // `at` counts into `text`. The default of 9 puts the insert inside the opening run of digits,
  // and an `at` equal to the text's size appends it. substr throws std::out_of_range for an `at`
  // beyond the size.
  return values_tag(kPlainAttributes, text.substr(0, at) + inserted + text.substr(at));
}

// 4000.0 and 400.0 as FLOAT64 INTEL.
const std::string kXValues =
    "<values format=\"FLOAT64\" byteorder=\"INTEL\" numvalues=\"2\">AAAAAABAr0AAAAAAAAB5QA==</values>";

// A document whose one child holds `ydata`, after `head` (declaration and
// anything before the root) and with `in_trace` before the element.
std::string document(const std::string& ydata, const std::string& head = "<?xml version=\"1.0\"?>\n",
                     const std::string& in_trace = "") {
  // Every result holds kXValues in Xdata and then whatever `ydata` holds inside Ydata, which is
  // why a plain document counts two taken texts. `in_trace` lands after the Gain parameter and
  // before Xdata. `ydata` may close Ydata and open another, as TwoChildren does.
  return head +
         "<GAML version=\"1.20\"><experiment><collectdate>2026-11-30T14:05:00</collectdate>"
         "<trace name=\"One\"><parameter group=\"Info\" name=\"Gain\">2.0</parameter>" +
         in_trace + "<Xdata units=\"WAVENUMBER\">" + kXValues + "<Ydata units=\"ABSORBANCE\">" + ydata +
         "</Ydata></Xdata></trace></experiment></GAML>\n";
}

// Little-endian UTF-16 behind its byte order mark, correct only for ASCII input. Each byte gets a
// zero high byte, so "<G" becomes FF FE 3C 00 47 00.
std::string utf16le(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

// No terminating zero is added, so the length passed beside the bytes is the only end the reader
// gets. A zero length gives a valid empty array.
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
};

// Runs the pass alone, with no parse after it. The markup is copied into a string while `bytes`,
// `blocks` and `ahead` are all still alive, so the result holds nothing that points into them.
Pass pass_over(const std::string& xml) {
  const std::unique_ptr<char[]> bytes = copy_of(xml);
  gamlreader::ValueBlocks blocks;
  gamlreader::TextsAhead ahead;
  const std::pair<char*, size_t> markup = ahead.decode(bytes.get(), xml.size(), &blocks);
  return {std::string(markup.first, markup.second), ahead.values_taken()};
}

struct Parsed {
  HRESULT result;
  std::shared_ptr<const gamlreader::Document> model;
};

// Each call parses its own fresh copy of `xml`, so the two loads a test compares never share a
// buffer. `made` is value-initialized, so `model` stays null unless parse_document sets it.
Parsed parsed(const std::string& xml, ValuesPass pass) {
  Parsed made{};
  made.result = gamlreader::parse_document(copy_of(xml), xml.size(), &made.model, pass);
  return made;
}

// `taken` is matched against values_taken() after the pass alone. It is 0 where the pass takes
// nothing (another encoding, a document type), 1 where only the X text is taken, and 3 where a
// third values element is taken. `loads` is the expected result of the tree load, which the ahead
// load must equal.
struct AheadCase {
  const char* what;
  std::string xml;
  size_t taken;  // the document's X values count, where the pass runs at all
  bool loads;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages, instead of dumping the struct's bytes.
void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.what; }

class TextsAhead : public testing::TestWithParam<AheadCase> {};

// The count is checked before either load, so a wrong count shows even where the load fails.
// Models are compared only when the result is S_OK. The checks after that require one trace whose
// one element has a first child that is not VT_EMPTY, so two equally empty models cannot pass.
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

// Used with a parameter holding a byte above 0x7F that does not form UTF-8 on its own. The pass
// takes nothing from such a document, yet it still loads.
const std::string kLatin1Head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// Worked numbers: UnclosedAfterTheText cuts the last 8 characters, exactly "</GAML>\n", so the
// root stays open yet both texts are still taken. In ControlCharacterAtTheEndOfAWrappedSecondArray
// the "\r\n" makes the wrapped text two characters longer than long_text(), so inserting at
// long_text().size() puts the byte before its last two digits. Each case with a count of 1 leaves
// its Y element to the parser, which then accepts or refuses it.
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
                  1, false},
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
        AheadCase{"BadDigit", document(values_tag(kPlainAttributes, "*" + long_text().substr(1))), 1, false},
        AheadCase{"ZeroByteInAnArrayNotRead",
                  document(kPlain, "", "<parameter name=\"x\">" +
                                           values_tag(kPlainAttributes, long_text().substr(0, 99) + std::string(1, '\0') +
                                                                            long_text().substr(100)) +
                                           "</parameter>"),
                  2, false},
        AheadCase{"BadDigitInAnArrayNotRead",
                  document(kPlain, "", "<parameter name=\"x\">" + values_tag(kPlainAttributes, "*" + long_text().substr(1)) +
                                           "</parameter>"),
                  2, true},
        // A text that does not decode is the parser's, which refuses what is
        // not well-formed in it, wherever the element stands.
        AheadCase{"ControlCharacterInASecondArray", document(kPlain + with_inside(long_text(), "\x01")), 2, false},
        AheadCase{"ByteNotUtf8InASecondArray", document(kPlain + with_inside(long_text(), "\xFF")), 2, false},
        AheadCase{"CdataEndInASecondArray", document(kPlain + with_inside(long_text(), "]]>")), 2, false},
        AheadCase{"ControlCharacterAtTheEndOfAWrappedSecondArray",
                  document(kPlain + with_inside(long_text().substr(0, 76) + "\r\n" + long_text().substr(76), "\x01",
                                                long_text().size())),
                  2, false},
        AheadCase{"ControlCharacterInAnArrayOfAnotherNamespace",
                  document("<g:values xmlns:g=\"urn:x\" " + kPlainAttributes + ">" + long_text().substr(0, 9) + "\x01" +
                           long_text().substr(10) + "</g:values>" + kPlain),
                  2, false},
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

// Parameters beside the values texts taken: the model is the one the tree
// makes, and a document that is not well-formed stays so.
struct ParameterCase {
  const char* what;
  std::string parameter;  // in the trace, beside one plain parameter
  // The expected result of the tree load. The ahead load must match it either way.
  bool loads;
};

// Prints the case by its name, as the AheadCase overload does.
void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.what; }

class ParametersBeside : public testing::TestWithParam<ParameterCase> {};

// None of these parameters holds a values element, so the pass takes exactly the X and Y texts, 2,
// whether or not the document is well-formed. Models are compared only when both loads succeed.
TEST_P(ParametersBeside, ReadAsTheTreeReadsThem) {
  const ParameterCase& c = GetParam();
  const std::string xml = document(kPlain, "", c.parameter);
  EXPECT_EQ(pass_over(xml).taken, 2u);
  const Parsed with_ahead = parsed(xml, ValuesPass::kAhead);
  const Parsed from_tree = parsed(xml, ValuesPass::kFromTree);
  EXPECT_EQ(from_tree.result, c.loads ? S_OK : E_FAIL);
  ASSERT_EQ(with_ahead.result, from_tree.result);
  if (from_tree.result == S_OK) {
    EXPECT_TRUE(gamlreader::same_document(*with_ahead.model, *from_tree.model));
  }
}

// The failing cases are refused by the parser even though the pass has already taken both texts.
// They are a "]]>" in character data, a "<" in an attribute value, a repeated attribute, an
// unbound prefix and a mismatched end tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParametersBeside,
    testing::Values(
        ParameterCase{"Plain", "<parameter group=\"Bench Info\" name=\"Gain\">2.0 > 1</parameter>", true},
        ParameterCase{"EmptyAndInSingleQuotes", "<parameter name='it\"s'></parameter>", true},
        ParameterCase{"TabsAndLineFeedsInTheText", "<parameter name=\"x\">\ta\n b \n</parameter>", true},
        ParameterCase{"CarriageReturnInTheText", "<parameter name=\"x\">a\r\nb</parameter>", true},
        ParameterCase{"ReferenceInTheText", "<parameter name=\"x\">a &amp; b</parameter>", true},
        ParameterCase{"CdataEndInTheText", "<parameter name=\"x\">a ]]> b</parameter>", false},
        ParameterCase{"CommentInTheText", "<parameter name=\"x\">a<!-- b --></parameter>", true},
        ParameterCase{"NotAscii", "<parameter name=\"\xC2\xB5\">1</parameter>", true},
        ParameterCase{"TabInAnAttribute", "<parameter name=\"a\tb\">1</parameter>", true},
        ParameterCase{"ReferenceInAnAttribute", "<parameter name=\"a&#65;\">1</parameter>", true},
        ParameterCase{"MarkupInAnAttribute", "<parameter name=\"a<b\">1</parameter>", false},
        ParameterCase{"OtherAttribute", "<parameter name=\"x\" label=\"y\">1</parameter>", true},
        ParameterCase{"NameTwice", "<parameter name=\"x\" name=\"y\">1</parameter>", false},
        ParameterCase{"NamespaceDeclared", "<g:parameter xmlns:g=\"urn:x\" name=\"x\">1</g:parameter>", true},
        ParameterCase{"UnboundPrefix", "<g:parameter name=\"x\">1</g:parameter>", false},
        ParameterCase{"EndTagOfAnotherName", "<parameter name=\"x\">1</parameters>", false}),
    [](const testing::TestParamInfo<ParameterCase>& info) { return info.param.what; });

// What the parser is left: the document as it stands, but for the texts
// taken; their tags, and the white space and markup around them, as written.
TEST(AheadMarkup, LeavesOutTheTextsTakenAndNothingElse) {
  // Erases the first occurrence of each text in turn. If find gives npos, erase throws
  // std::out_of_range, so a text missing from the document fails the test rather than passing
  // silently.
  const auto without = [](std::string xml, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) xml.erase(xml.find(text), text.size());
    return xml;
  };
  // The text inside kXValues, which every document built by document() carries ahead of its Y
  // data.
  const std::string x_text = "AAAAAABAr0AAAAAAAAB5QA==";
  const std::string plain = document(kPlain);
  // Only the two texts go; every tag, blank and declaration around them stays.
  EXPECT_EQ(pass_over(plain).markup, without(plain, {x_text, long_text()}));

  // long_text() broken after 76 digits by a CRLF. The pass leaves out the whole text, line break
  // included, so the break is erased with it.
  const std::string wrapped = long_text().substr(0, 76) + "\r\n" + long_text().substr(76);
  // One document that combines a quoted ">" in a start tag, a blank inside an end tag, blank-only
  // character data between elements and a prefixed values element. The expected markup is still
  // just the document less its three texts.
  const std::string written = document(
      values_tag("note=\"a>b\" " + kPlainAttributes, wrapped, "</values \n>") +
      "</Ydata>\n <parameter name=\"Blank\"> \t </parameter>\n<Ydata units=\"ABSORBANCE\">\n" +
      " <g:values xmlns:g=\"urn:x\" " + kPlainAttributes + ">" + long_text() + "</g:values>\n");
  // long_text() does not occur inside wrapped, whose CRLF splits it, so find reaches the prefixed
  // element's copy.
  EXPECT_EQ(pass_over(written).markup, without(written, {x_text, wrapped, long_text()}));
}

// Each numeric format decoded ahead gives the numbers the tree gives.
TEST(AheadFormats, DecodeAsTheTreeDoes) {
  // Four formats by two byte orders make eight documents. Each must load both ways to equal models
  // and have both of its texts taken.
  for (const char* format : {"FLOAT32", "FLOAT64", "INT32", "INT64"}) {
    for (const char* byte_order : {"INTEL", "MOTOROLA"}) {
      const std::string text = long_text(format, byte_order);
      // numvalues is 300 for every format, matching the count long_text packs whatever the format.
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
