// Documents written for each case: malformed ones fail the load, `values`
// arrays at their edges, element texts that markup splits into pieces,
// documents as other programs write them (a prefix, a document type), and
// unit names as the converter's unit table sees their codes.
#include <cstring>
#include <map>
#include <memory>
#include <ostream>

#include "components/gamlreader/document.h"
#include "examples/gaml_writer.h"
#include "gamlreader/reader_support.h"
#include "gamlreader/same_document.h"
#include "support/gaml_forms.h"

namespace readertest {
namespace {

// A document with one trace, one element and one child holding `ydata`.
std::string with_child(const std::string& ydata) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAML version=\"1.20\"><experiment><trace><Xdata><Ydata>" +
         ydata + "</Ydata></Xdata></trace></experiment></GAML>";
}

std::string values(const char* format, const char* byte_order, const char* count, const char* base64) {
  return std::string("<values") + (format ? std::string(" format=\"") + format + "\"" : "") +
         (byte_order ? std::string(" byteorder=\"") + byte_order + "\"" : "") +
         (count ? std::string(" numvalues=\"") + count + "\"" : "") + ">" + base64 + "</values>";
}

struct DocumentCase {
  const char* what;
  std::string xml;
  bool loads;
};

class Document : public testing::TestWithParam<DocumentCase> {};

TEST_P(Document, LoadsOnlyWhenWellFormed) {
  const DocumentCase& c = GetParam();
  Ref<IGamlReader> reader;
  const HRESULT result = load_text(&reader, std::string(c.what) + ".gaml", c.xml);
  Ref<IGamlCollection> traces;
  if (c.loads) {
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(reader->get_Traces(traces.out()), S_OK);
  } else {
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    EXPECT_TRUE(FAILED(reader->get_Traces(traces.out())));
  }
}

// 1.0 as FLOAT32 INTEL is AACAPw==; 4000.0 and 400.0 as FLOAT64 INTEL are AAAAAABAr0AAAAAAAAB5QA==.
INSTANTIATE_TEST_SUITE_P(
    Cases, Document,
    testing::Values(
        DocumentCase{"Good", with_child(values("FLOAT32", "INTEL", "1", "AACAPw==")), true},
        DocumentCase{"NoTraces", "<GAML version=\"1.20\"/>", true},
        DocumentCase{"EmptyArray", with_child(values("FLOAT64", "INTEL", "0", "")), true},
        DocumentCase{"NotXml", "this is not XML", false}, DocumentCase{"EmptyFile", "", false},
        DocumentCase{"Unclosed", "<GAML version=\"1.20\"><experiment>", false},
        DocumentCase{"OtherRoot", "<GAMLX version=\"1.20\"><experiment><trace/></experiment></GAMLX>", false},
        DocumentCase{"Prefixed", testsupport::with_prefix(with_child(values("FLOAT32", "INTEL", "1", "AACAPw=="))),
                     true},
        DocumentCase{"PrefixUndeclared",
                     testsupport::with_prefix(with_child(values("FLOAT32", "INTEL", "1", "AACAPw==")), "ns0",
                                              " xmlns:ns=\"urn:x\""),
                     false},
        DocumentCase{"PrefixDeclaredEmpty",
                     testsupport::with_prefix(with_child(values("FLOAT32", "INTEL", "1", "AACAPw==")), "ns0",
                                              " xmlns:ns0=\"\""),
                     false},
        DocumentCase{"OtherPrefixedRoot", testsupport::with_prefix("<GAMLX version=\"1.20\"><experiment/></GAMLX>"),
                     false},
        DocumentCase{"BadBase64Character", with_child(values("FLOAT32", "INTEL", "1", "AAC*Pw==")), false},
        DocumentCase{"Base64CutShort", with_child(values("FLOAT32", "INTEL", "1", "AACAP")), false},
        DocumentCase{"DataAfterPadding", with_child(values("FLOAT32", "INTEL", "1", "AA==AAAA")), false},
        DocumentCase{"PaddingTooEarly", with_child(values("FLOAT32", "INTEL", "1", "A===")), false},
        DocumentCase{"CountTooLarge", with_child(values("FLOAT32", "INTEL", "2", "AACAPw==")), false},
        DocumentCase{"CountTooSmall", with_child(values("FLOAT64", "INTEL", "1", "AAAAAABAr0AAAAAAAAB5QA==")), false},
        DocumentCase{"CountMissing", with_child(values("FLOAT32", "INTEL", nullptr, "AACAPw==")), false},
        DocumentCase{"CountNotANumber", with_child(values("FLOAT32", "INTEL", "1x", "AACAPw==")), false},
        DocumentCase{"CountBeyond32Bits", with_child(values("FLOAT32", "INTEL", "99999999999999999999", "")), false},
        DocumentCase{"UnknownFormat", with_child(values("FLOAT16", "INTEL", "2", "AACAPw==")), false},
        DocumentCase{"FormatInLowerCase", with_child(values("float32", "INTEL", "1", "AACAPw==")), false},
        DocumentCase{"FormatMissing", with_child(values(nullptr, "INTEL", "1", "AACAPw==")), false},
        DocumentCase{"UnknownByteOrder", with_child(values("FLOAT32", "PDP", "1", "AACAPw==")), false},
        DocumentCase{"ByteOrderMissing", with_child(values("FLOAT32", nullptr, "1", "AACAPw==")), false},
        DocumentCase{"BadXValues",
                     "<GAML version=\"1.20\"><experiment><trace><Xdata>" +
                         values("FLOAT64", "INTEL", "2", "AAAAAABAr0AAAAAAAAB5QA=") + "</Xdata></trace></experiment></GAML>",
                     false}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return info.param.what; });

TEST(Document, AnEmptyArrayHasNoDataStorage) {
  Ref<IGamlReader> reader;
  ASSERT_EQ(load_text(&reader, "empty.gaml", with_child(values("FLOAT64", "INTEL", "0", " "))), S_OK);
  Ref<IGamlChild> child;
  child_at(reader.get(), 0, 0, 0, &child);
  Ref<IGamlValues> y;
  ASSERT_EQ(child->get_Values(y.out()), S_OK);
  VARIANT variant;
  ASSERT_EQ(y->get_Values(&variant), S_OK);
  EXPECT_EQ(variant.vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(variant.parray->rgsabound[0].cElements, 0u);
  EXPECT_EQ(variant.parray->pvData, nullptr);
  EXPECT_EQ(VariantClear(&variant), S_OK);
}

// An element's content is all its text and CDATA pieces in order, whatever
// comments and processing instructions stand between them, blank pieces
// too: each writing of the document makes the model of its plain form, which
// holds the whole date, the whole "2.5" and "Collected 32 scans", and all
// 300 Y values. The plain values text is long enough to be decoded ahead of
// the parser; split ones are read from the tree.
struct SplitCase {
  const char* what;
  std::string date;
  std::string gain;
  std::string y;
  std::string note = "Collected 32 scans";
};

std::string split_document(const SplitCase& c) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAML version=\"1.20\"><experiment><collectdate>" + c.date +
         "</collectdate><trace name=\"One\"><parameter group=\"Bench Info\" name=\"Gain\">" + c.gain +
         "</parameter><parameter group=\"History\" name=\"1\">" + c.note +
         "</parameter><Xdata units=\"WAVENUMBER\">" +
         values("FLOAT64", "INTEL", "2", "AAAAAABAr0AAAAAAAAB5QA==") + "<Ydata units=\"ABSORBANCE\">" +
         "<values format=\"FLOAT32\" byteorder=\"INTEL\" numvalues=\"300\">" + c.y +
         "</values></Ydata></Xdata></trace></experiment></GAML>\n";
}

std::shared_ptr<const gamlreader::Document> parsed(const std::string& xml) {
  std::unique_ptr<char[]> bytes(new char[xml.size()]);
  std::memcpy(bytes.get(), xml.data(), xml.size());
  std::shared_ptr<const gamlreader::Document> model;
  EXPECT_EQ(gamlreader::parse_document(std::move(bytes), xml.size(), &model), S_OK);
  return model;
}

std::string y_text() {
  std::vector<double> numbers(300);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = 0.25 * static_cast<double>(i) - 3.0;
  return gamlwriter::base64(gamlwriter::packed({"FLOAT32", "INTEL", numbers, std::nullopt}));
}

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.what; }

const std::string kY = y_text();
const SplitCase kPlainSplitCase{"Plain", "2026-11-30T14:05:00", "2.5", kY};

class SplitContent : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitContent, ReadsAsThePlainForm) {
  const auto plain = parsed(split_document(kPlainSplitCase));
  const auto split = parsed(split_document(GetParam()));
  ASSERT_TRUE(plain && split);
  ASSERT_EQ(plain->traces.size(), 1u);
  const gamlreader::Trace& trace = plain->traces[0];
  ASSERT_EQ(trace.sections.parameters.size(), 2u);
  EXPECT_EQ(trace.sections.parameters[0].value, u"2.5");
  EXPECT_EQ(trace.sections.parameters[1].value, u"Collected 32 scans");
  EXPECT_TRUE(trace.has_date);
  EXPECT_EQ(trace.elements.at(0).children.at(0).count, 300u);
  EXPECT_TRUE(gamlreader::same_document(*plain, *split));
}

INSTANTIATE_TEST_SUITE_P(
    Writings, SplitContent,
    testing::Values(
        SplitCase{"ValuesSplitByAComment", kPlainSplitCase.date, "2.5",
                  kY.substr(0, 100) + "<!-- note -->" + kY.substr(100)},
        SplitCase{"ValuesSplitByAProcessingInstruction", kPlainSplitCase.date, "2.5",
                  kY.substr(0, 101) + "<?note x?>" + kY.substr(101)},
        SplitCase{"ValuesInTwoCdataSections", kPlainSplitCase.date, "2.5",
                  "<![CDATA[" + kY.substr(0, 200) + "]]><![CDATA[" + kY.substr(200) + "]]>"},
        SplitCase{"ValuesInTextAndCdata", kPlainSplitCase.date, "2.5",
                  kY.substr(0, 7) + "<![CDATA[" + kY.substr(7, 300) + "]]>" + kY.substr(307)},
        SplitCase{"ValuesSplitManyTimes", kPlainSplitCase.date, "2.5",
                  kY.substr(0, 1) + "<!--a-->" + kY.substr(1, 1) + "<?b?>" + kY.substr(2, 1) + "<!--c-->" +
                      kY.substr(3)},
        SplitCase{"ParameterSplitByAComment", kPlainSplitCase.date, "2<!--x-->.5", kY},
        SplitCase{"ParameterSplitByAProcessingInstruction", kPlainSplitCase.date, "2.<?x y?>5", kY},
        SplitCase{"ParameterInTwoCdataSections", kPlainSplitCase.date, "<![CDATA[2.]]><![CDATA[5]]>", kY},
        SplitCase{"BlanksBetweenMarkupInAParameter", kPlainSplitCase.date, "2.5", kY,
                  "Collected<!--a--> <!--b-->32<?c?> <![CDATA[scans]]>"},
        SplitCase{"DateSplitByAComment", "2026-11-30<!-- day, then time -->T14:05:00", "2.5", kY},
        SplitCase{"DateInTextAndCdata", "2026-11-30T14:<![CDATA[05:00]]>", "2.5", kY}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.what; });

// A document as other programs write it makes the model of its plain form,
// whether its values are decoded ahead of the parser or from the tree: its
// elements named after a prefix that its root declares (as ElementTree
// saves it), or after a document type.
struct WritingCase {
  const char* what;
  std::string xml;
};

void PrintTo(const WritingCase& c, std::ostream* out) { *out << c.what; }

std::shared_ptr<const gamlreader::Document> model_of(const std::string& xml, gamlreader::ValuesPass pass) {
  std::unique_ptr<char[]> bytes(new char[xml.size()]);
  std::memcpy(bytes.get(), xml.data(), xml.size());
  std::shared_ptr<const gamlreader::Document> model;
  EXPECT_EQ(gamlreader::parse_document(std::move(bytes), xml.size(), &model, pass), S_OK);
  return model;
}

// The plain document with `head` after its declaration.
std::string after_declaration(const std::string& document, const std::string& head) {
  const size_t root = document.find("<GAML");
  return document.substr(0, root) + head + document.substr(root);
}

const std::string kDocumentType = "<!DOCTYPE GAML SYSTEM \"gaml.dtd\" [ <!ENTITY e \"]>\"> <!-- ]> --> ]>\n";

class OtherWriting : public testing::TestWithParam<WritingCase> {};

TEST_P(OtherWriting, ReadsAsThePlainForm) {
  for (const gamlreader::ValuesPass pass : {gamlreader::ValuesPass::kAhead, gamlreader::ValuesPass::kFromTree}) {
    const auto plain = model_of(split_document(kPlainSplitCase), pass);
    const auto written = model_of(GetParam().xml, pass);
    ASSERT_TRUE(plain && written);
    ASSERT_EQ(plain->traces.size(), 1u);
    EXPECT_TRUE(gamlreader::same_document(*plain, *written));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writings, OtherWriting,
    testing::Values(
        WritingCase{"Prefixed", testsupport::with_prefix(split_document(kPlainSplitCase))},
        WritingCase{"PrefixedAmongOtherDeclarations",
                    testsupport::with_prefix(split_document(kPlainSplitCase), "gaml",
                                             " xmlns:xsi=\"urn:y\" xmlns:gaml=\"urn:x\"")},
        WritingCase{"AfterADocumentType", after_declaration(split_document(kPlainSplitCase), "<!DOCTYPE GAML>\n")},
        WritingCase{"AfterADocumentTypeWithASubset", after_declaration(split_document(kPlainSplitCase), kDocumentType)},
        WritingCase{"PrefixedAfterADocumentType",
                    testsupport::with_prefix(after_declaration(split_document(kPlainSplitCase), kDocumentType))}),
    [](const testing::TestParamInfo<WritingCase>& info) { return info.param.what; });

// A document read as a conforming XML parser reads it makes the model of
// the same document written plainly: GAML's elements by their namespace,
// whatever prefix names them and wherever it is declared; text in the
// encoding the document declares; the entities of its own document type
// expanded; a count with white space around it, as an XML Schema integer
// may have it.
struct ReadAsCase {
  const char* what;
  std::string xml;
  std::string plain;
};

void PrintTo(const ReadAsCase& c, std::ostream* out) { *out << c.what; }

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string plain_with(const std::string& from, const std::string& to) {
  return replaced(split_document(kPlainSplitCase), from, to);
}

// The plain document with every start and end tag but the root's named
// after the prefix `g`, declared on the first of them with `declaration`.
std::string children_prefixed(const std::string& root_attributes, const std::string& declaration) {
  std::string xml = testsupport::with_prefix(split_document(kPlainSplitCase), "g", "");
  xml.replace(xml.find("<g:GAML "), 8, "<GAML " + root_attributes);
  xml.replace(xml.find("</g:GAML>"), 9, "</GAML>");
  xml.replace(xml.find("<g:experiment>"), 14, "<g:experiment" + declaration + ">");
  return xml;
}

class ReadAs : public testing::TestWithParam<ReadAsCase> {};

TEST_P(ReadAs, AConformingParserReadsIt) {
  for (const gamlreader::ValuesPass pass : {gamlreader::ValuesPass::kAhead, gamlreader::ValuesPass::kFromTree}) {
    const auto plain = model_of(GetParam().plain, pass);
    const auto written = model_of(GetParam().xml, pass);
    ASSERT_TRUE(plain && written);
    ASSERT_EQ(plain->traces.size(), 1u);
    EXPECT_TRUE(gamlreader::same_document(*plain, *written));
  }
}

const std::string kWindows1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
const std::string kEntities =
    "<!DOCTYPE GAML [<!ENTITY who \"Lab 3\"> <!ENTITY team \"&who; PIs\"> <!ENTITY gain \"2.5\">]>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAs,
    testing::Values(
        ReadAsCase{"DefaultNamespaceAndPrefixedChildren",
                   children_prefixed("xmlns=\"urn:x\" xmlns:g=\"urn:x\" ", ""), split_document(kPlainSplitCase)},
        ReadAsCase{"PrefixDeclaredOnAChild", children_prefixed("xmlns=\"urn:x\" ", " xmlns:g=\"urn:x\""),
                   split_document(kPlainSplitCase)},
        ReadAsCase{"OtherNamespacePassedOver",
                   plain_with("<trace name=\"One\">",
                              "<o:trace xmlns:o=\"urn:other\" name=\"Two\"><o:Xdata/></o:trace><trace name=\"One\">"),
                   split_document(kPlainSplitCase)},
        ReadAsCase{"Windows1252",
                   replaced(plain_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", kWindows1252), "name=\"One\"",
                            "name=\"\x96 \x80 \xC4\""),
                   plain_with("name=\"One\"", "name=\"\xE2\x80\x93 \xE2\x82\xAC \xC3\x84\"")},
        ReadAsCase{"ByteOrderMarkBeforeWindows1252",
                   "\xEF\xBB\xBF" + replaced(plain_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", kWindows1252),
                                            "name=\"One\"", "name=\"\x96\""),
                   plain_with("name=\"One\"", "name=\"\xE2\x80\x93\"")},
        ReadAsCase{"RootPrefixDeclaredByTheDocumentType",
                   testsupport::with_prefix(plain_with("<GAML ", "<!DOCTYPE g:GAML [<!ATTLIST g:GAML xmlns:g CDATA "
                                                                 "#FIXED \"urn:x\">]>\n<GAML "),
                                            "g", ""),
                   split_document(kPlainSplitCase)},
        ReadAsCase{"InternalEntities",
                   replaced(replaced(replaced(plain_with("<GAML ", kEntities + "<GAML "), "Collected 32 scans", "&team;"),
                                     ">2.5<", ">&gain;<"),
                            "name=\"One\"", "name=\"&who;\""),
                   replaced(plain_with("Collected 32 scans", "Lab 3 PIs"), "name=\"One\"", "name=\"Lab 3\"")},
        ReadAsCase{"CountWithBlanksAround", plain_with("numvalues=\"300\"", "numvalues=\" 300\n\""),
                   split_document(kPlainSplitCase)}),
    [](const testing::TestParamInfo<ReadAsCase>& info) { return info.param.what; });

// Under a prefixed root the elements of that prefix are GAML's: plain ones
// are of no namespace, and are not read.
TEST(Document, UnderAPrefixedRootPlainElementsAreNotRead) {
  std::string root_only = split_document(kPlainSplitCase);
  root_only.replace(root_only.find("<GAML "), 6, "<ns0:GAML xmlns:ns0=\"urn:x\" ");
  root_only.replace(root_only.find("</GAML>"), 7, "</ns0:GAML>");
  for (const gamlreader::ValuesPass pass : {gamlreader::ValuesPass::kAhead, gamlreader::ValuesPass::kFromTree}) {
    const auto model = model_of(root_only, pass);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->traces.empty());
  }
}

// The converter's unit table: reader code to spectral-header unit code; every
// code it does not list maps to 8, "other".
LONG header_unit(LONG reader_code) {
  static const std::map<LONG, LONG> kConverterTable = {
      {0, 40},  {1, 17},  {12, 103}, {14, 25}, {24, 20}, {26, 12}, {30, 9},  {32, 24}, {34, 4},  {41, 9},
      {48, 3},  {52, 13}, {54, 32},  {55, 21}, {56, 6},  {57, 23}, {58, 16}, {59, 22}, {61, 1}};
  const auto found = kConverterTable.find(reader_code);
  return found == kConverterTable.end() ? 8 : found->second;
}

struct UnitCase {
  const char* units;  // null: no units attribute
  LONG header_code;
};

class Units : public testing::TestWithParam<UnitCase> {};

// The units' code, and their name as written, which the converter notes
// where the code gives "other"; the Y values are long enough to be decoded
// ahead of the parser.
TEST_P(Units, NameTheHeaderUnitOfTheSameMeaning) {
  const UnitCase& c = GetParam();
  const std::string units = c.units ? std::string(" units=\"") + c.units + "\"" : std::string();
  const std::string long_text =
      gamlwriter::base64(gamlwriter::packed({"FLOAT32", "INTEL", std::vector<double>(300, 0.5), std::nullopt}));
  Ref<IGamlReader> reader;
  ASSERT_EQ(load_text(&reader, "units.gaml",
                      "<GAML version=\"1.20\"><experiment><trace><Xdata" + units + "><Ydata" + units + ">" +
                          values("FLOAT32", "INTEL", "300", long_text.c_str()) +
                          "</Ydata></Xdata></trace></experiment></GAML>"),
            S_OK);
  Ref<IGamlChild> child;
  child_at(reader.get(), 0, 0, 0, &child);
  Ref<IGamlCollection> x_values;
  Ref<IGamlValues> y, x;
  ASSERT_EQ(child->get_Values(y.out()), S_OK);
  ASSERT_EQ(child->get_XValues(x_values.out()), S_OK);
  ASSERT_EQ(item(x_values.get(), 0, IID_IGamlValues, &x), S_OK);
  LONG y_code = -1, x_code = -1;
  ASSERT_EQ(y->get_Units(&y_code), S_OK);
  ASSERT_EQ(x->get_Units(&x_code), S_OK);
  EXPECT_EQ(header_unit(y_code), c.header_code);
  EXPECT_EQ(header_unit(x_code), c.header_code);
  const std::u16string written = c.units ? std::u16string(c.units, c.units + std::strlen(c.units)) : u"";
  for (IGamlValues* axis : {y.get(), x.get()}) {
    Ref<IGamlValues2> named;
    ASSERT_EQ(axis->QueryInterface(IID_IGamlValues2, reinterpret_cast<void**>(named.out())), S_OK);
    EXPECT_EQ(static_cast<IGamlValues*>(named.get()), axis);
    BSTR name = nullptr;
    ASSERT_EQ(named->get_UnitsName(&name), S_OK);
    EXPECT_EQ(take(name), written);
  }
}

// Header units: 1 wavenumbers, 3 nanometres, 4 micrometres, 6 minutes, 12
// log(1/R), 17 absorbance, 20 Kubelka-Munk, 21 reflectance, 23 transmittance,
// 32 Raman shift, 8 other.
INSTANTIATE_TEST_SUITE_P(Cases, Units,
                         testing::Values(UnitCase{"WAVENUMBER", 1}, UnitCase{"NANOMETERS", 3},
                                         UnitCase{"MICRONS", 4}, UnitCase{"MINUTES", 6}, UnitCase{"SECONDS", 6},
                                         UnitCase{"LOGREFLECTANCE", 12}, UnitCase{"ABSORBANCE", 17},
                                         UnitCase{"KUBELKAMUNK", 20}, UnitCase{"REFLECTANCE", 21},
                                         UnitCase{"TRANSMITTANCE", 23}, UnitCase{"RAMANSHIFT", 32},
                                         UnitCase{"COUNTS", 8}, UnitCase{"FURLONGS", 8}, UnitCase{"absorbance", 8},
                                         UnitCase{"", 8}, UnitCase{nullptr, 8}));

}  // namespace
}  // namespace readertest
