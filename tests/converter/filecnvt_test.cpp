// The FileCnvt object: the GAML and native file tests of ValidateFormat,
// what the GAML test says it looked for in a file it refuses, the format pairs ConvertFile accepts, its name, its callback, and its
// dual interface's late-bound members and error-information answer.
#include <cstring>
#include <filesystem>

#include "converter/filecnvt.h"
#include "converter_support.h"
#include "fake_trace.h"
#include "module_fixture.h"
#include "platform/errors.h"
#include "support/gaml_forms.h"

namespace convertertest {
namespace {

// 39 bytes, so a root tag written right after it starts at byte 39. "<GAML version=\"" is 15 bytes
// long and ends at byte 54, which gaml_53 and gaml_54 straddle.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";  // 39 bytes

ComRef<IFileCnvt> new_converter() {
  ComRef<IFileCnvt> converter;
  // Creates the object directly, not through the registry, so these tests need no registration. A
  // failure leaves an empty reference after the EXPECT has reported it.
  EXPECT_EQ(converter::CreateFileCnvt(IID_IFileCnvt, reinterpret_cast<void**>(converter.out())), S_OK);
  return converter;
}

// A native header of 304 bytes: the magic text, its zero byte, and the file
// type at byte 288, followed by `extra` bytes.
std::string native_file(uint16_t file_type, size_t extra, char after_magic = '\0') {
  // The 20-byte magic text "Spectral Data File\r\n" fills bytes 0 to 19 and byte 20 is its zero.
  // The type is copied in host byte order. With `extra` 0 the file is exactly the header, which
  // the native test refuses.
  std::string bytes(304 + extra, '\0');
  std::memcpy(bytes.data(), "Spectral Data File\r\n", 20);
  // A non-zero `after_magic` leaves the magic text unended, as in native_magic_not_ended.
  bytes[20] = after_magic;
  std::memcpy(bytes.data() + 288, &file_type, sizeof file_type);
  return bytes;
}

// One ValidateFormat case. `name` is both the file name under files/ and the generated test name,
// so it must be unique and usable as a test name.
struct FileCase {
  const char* name;
  std::string bytes;
  const char16_t* format;
  HRESULT expected;
};

class ValidateFormat : public testing::TestWithParam<FileCase> {};

TEST_P(ValidateFormat, AnswersWhetherTheFileIsInTheFormat) {
  const FileCase& c = GetParam();
  // Every case gets its own file and a fresh converter, so no state carries over between cases.
  const std::string path = testsupport::write_file(std::string("files/") + c.name, c.bytes);
  EXPECT_EQ(new_converter()->ValidateFormat(text(path).get(), text(c.format).get()), c.expected);
}

// The smallest accepted document: the declaration, then a root GAML with a version attribute.
const std::string kGaml = std::string(kDeclaration) + "<GAML version=\"1.20\">\n</GAML>\n";

// A document as other programs write it: `head` (declaration, comments,
// processing instructions, white space) before the root's start tag `root`.
std::string gaml(const std::string& head, const std::string& root = "<GAML version=\"1.20\">") {
  // The root is followed by an experiment and the closing tag, so the version check never sees a
  // cut-off file.
  return head + root + "\n  <experiment/>\n</GAML>\n";
}

// Widens each byte to a two-byte unit, big- or little-endian, with an optional byte order mark.
// For example, "A" little-endian becomes 'A', 0. A byte above 0x7F such as 0xE4 becomes U+00E4.
std::string utf16(const std::string& ascii, bool big_endian, bool byte_order_mark = true) {
  std::string wide = byte_order_mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : ascii) wide += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  return wide;
}

// A comment longer than any block the test reads at once, with near misses
// of its end.
const std::string kLongComment = "<!-- " + std::string(3000, '-') + "- > -- >" + std::string(3000, 'x') + " -->";

// A document type with an internal subset longer than a block, whose
// literals, comments and processing instructions hold what would end it.
const std::string kDocumentTypeSubset = "<!DOCTYPE GAML SYSTEM \"gaml]>.dtd\" [\n<!ELEMENT GAML ANY>\n"
                                        "<!ATTLIST GAML version CDATA \"1.20\" note CDATA '>]'>\n"
                                        "<!ENTITY note \"]> don't\">\n<!-- ]> \" ' -->\n<?pi ]> ' ?>\n%pe;\n" +
                                        std::string(600, ' ') + "]\n>\n";

// The root's start tag with a prefix, and the rest of the document plain:
// the file test reads no further than the root's attributes.
std::string prefixed_root(const std::string& attributes) { return "<ns0:GAML " + attributes + ">"; }

// The declaration and a document type of a root ns0:GAML whose internal
// subset is `subset`.
std::string in_document_type(const std::string& subset) {
  // The document type names ns0:GAML as the root, so ATTLIST defaults in `subset` can apply to the
  // root's attributes.
  return std::string(kDeclaration) + "<!DOCTYPE ns0:GAML [" + subset + "]>";
}

// Format codes match in either case ("gaml", "kov_tlvo") but must match whole ("KOV_TLVO1" fails).
// A native file must be longer than its 304-byte header, end its magic with a zero, and have type
// 1 or 10. A GAML file is refused under the native code, and a native file under the GAML code.
INSTANTIATE_TEST_SUITE_P(
    Files, ValidateFormat,
    testing::Values(
        FileCase{"gaml", kGaml, u"GAML", S_OK}, FileCase{"gaml_lower", kGaml, u"gaml", S_OK},
        FileCase{"gaml_as_native", kGaml, u"KOV_TLVO", E_FAIL},
        // A file of at least 54 bytes, whose bytes 39 to 52 are the element
        // or whose root element is GAML with a version attribute.
        FileCase{"gaml_53", std::string(kDeclaration) + "<GAML version=", u"GAML", E_FAIL},
        FileCase{"gaml_54", std::string(kDeclaration) + "<GAML version=\"", u"GAML", S_OK},
        FileCase{"gaml_53_no_declaration", "<GAML version=\"1.20\">" + std::string(32, ' '), u"GAML", E_FAIL},
        FileCase{"gaml_at_39_after_anything", std::string(39, '#') + "<GAML version=\"", u"GAML", S_OK},
        FileCase{"gaml_no_declaration", "<GAML version=\"1.20\">" + std::string(60, ' '), u"GAML", S_OK},
        FileCase{"gaml_short_declaration", "<?xml version=\"1.0\"?>\n<GAML version=\"1.20\">" + std::string(30, ' '),
                 u"GAML", S_OK},
        FileCase{"gaml_bom", "\xEF\xBB\xBF" + kGaml, u"GAML", S_OK},
        FileCase{"gaml_crlf", gaml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"), u"GAML", S_OK},
        FileCase{"gaml_other_declaration", gaml("<?xml version='1.0' encoding='ISO-8859-1' standalone='yes' ?>"),
                 u"GAML", S_OK},
        FileCase{"gaml_comments_and_instructions",
                 gaml("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n\r\n<!-- written by <GAML> -->\t<?style a=\"?\" ?>\n"
                      "<!---->\n"),
                 u"GAML", S_OK},
        FileCase{"gaml_long_comment", gaml(kLongComment), u"GAML", S_OK},
        FileCase{"gaml_version_not_first", gaml("", "<GAML name=\"a > b\" note='version=\"0\"'\n  version = '1.20'>"),
                 u"GAML", S_OK},
        // Nothing after the version is read.
        FileCase{"gaml_anything_after_the_version", "<GAML version=\"" + std::string(40, '\0') + "\xFF<<", u"GAML",
                 S_OK},
        FileCase{"gaml_utf16", utf16(gaml("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"), false), u"GAML", S_OK},
        FileCase{"gaml_utf16_big_endian", utf16(gaml("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"), true), u"GAML",
                 S_OK},
        FileCase{"gaml_utf16_without_mark", utf16(gaml("<!-- x -->"), false, false), u"GAML", S_OK},
        FileCase{"gaml_utf16_no_version", utf16(gaml("", "<GAML name=\"x\">"), false), u"GAML", E_FAIL},
        FileCase{"gaml_case", std::string(kDeclaration) + "<gaml version=\"1.20\"></gaml>", u"GAML", E_FAIL},
        FileCase{"gaml_longer_name", gaml(kDeclaration, "<GAMLX version=\"1.20\">"), u"GAML", E_FAIL},
        FileCase{"gaml_no_version", gaml(kDeclaration, "<GAML name=\"version=1\" versions=\"1\">"), u"GAML", E_FAIL},
        FileCase{"gaml_only_in_a_comment", gaml("<!-- <GAML version=\"1.20\"> -->", "<other version=\"1\">"), u"GAML",
                 E_FAIL},
        FileCase{"gaml_unclosed_comment", gaml("<!-- <GAML version=\"1.20\">"), u"GAML", E_FAIL},
        FileCase{"gaml_after_text", gaml("GAML follows\n"), u"GAML", E_FAIL},
        // As programs write it that name GAML's namespace by a prefix: the
        // root declares its prefix itself, before or after the version.
        FileCase{"gaml_prefixed", testsupport::with_prefix(gaml(kDeclaration)), u"GAML", S_OK},
        FileCase{"gaml_prefix_declared_after_the_version",
                 gaml(kDeclaration, prefixed_root("version=\"1.20\" name='x' xmlns:ns0 = 'urn:x'")), u"GAML", S_OK},
        FileCase{"gaml_prefixed_utf16", utf16(testsupport::with_prefix(gaml("")), true), u"GAML", S_OK},
        FileCase{"gaml_prefix_undeclared", gaml(kDeclaration, prefixed_root("version=\"1.20\"")), u"GAML", E_FAIL},
        // A namespace-aware parser takes the prefix's declaration from the
        // default the document type gives the root's attribute.
        FileCase{"gaml_prefix_declared_by_the_document_type",
                 gaml(in_document_type("<!ATTLIST ns0:GAML xmlns:ns0 CDATA #FIXED \"urn:x\">"),
                      prefixed_root("version=\"1.20\"")),
                 u"GAML", S_OK},
        FileCase{"gaml_prefix_declared_among_other_attributes_of_the_document_type",
                 gaml(in_document_type("<!-- a > --><!ATTLIST ns0:GAML version CDATA #REQUIRED kind (a|b) 'a' "
                                       "note NOTATION (n) #IMPLIED xmlns:ns0 CDATA 'urn:x'>"),
                      prefixed_root("version=\"1.20\"")),
                 u"GAML", S_OK},
        FileCase{"gaml_prefix_given_to_another_element_by_the_document_type",
                 gaml(in_document_type("<!ATTLIST ns0:Xdata xmlns:ns0 CDATA #FIXED \"urn:x\">"),
                      prefixed_root("version=\"1.20\"")),
                 u"GAML", E_FAIL},
        FileCase{"gaml_prefix_declared_by_the_document_type_without_a_default",
                 gaml(in_document_type("<!ATTLIST ns0:GAML xmlns:ns0 CDATA #IMPLIED>"),
                      prefixed_root("version=\"1.20\"")),
                 u"GAML", E_FAIL},
        FileCase{"gaml_prefix_of_another_declaration",
                 gaml(kDeclaration, prefixed_root("xmlns:ns=\"urn:x\" xmlns:ns00=\"urn:x\" version=\"1.20\"")), u"GAML",
                 E_FAIL},
        FileCase{"gaml_prefix_declared_empty", gaml(kDeclaration, prefixed_root("xmlns:ns0=\"\" version=\"1.20\"")),
                 u"GAML", E_FAIL},
        FileCase{"gaml_prefixed_other_name", gaml(kDeclaration, "<ns0:GAMLX xmlns:ns0=\"urn:x\" version=\"1.20\">"),
                 u"GAML", E_FAIL},
        FileCase{"gaml_two_prefixes", gaml(kDeclaration, "<a:ns0:GAML xmlns:a:ns0=\"urn:x\" version=\"1.20\">"),
                 u"GAML", E_FAIL},
        FileCase{"gaml_empty_prefix", gaml(kDeclaration, "<:GAML xmlns:=\"urn:x\" version=\"1.20\">"), u"GAML", E_FAIL},
        // A document type before the root, with an external identifier or an internal subset.
        FileCase{"gaml_document_type", gaml(std::string(kDeclaration) + "<!DOCTYPE GAML>\n"), u"GAML", S_OK},
        FileCase{"gaml_document_type_public",
                 gaml("<!DOCTYPE\tGAML PUBLIC \"-//x//DTD GAML//EN\" 'gaml>.dtd'><!-- x -->"), u"GAML", S_OK},
        FileCase{"gaml_document_type_subset", gaml(std::string(kDeclaration) + kDocumentTypeSubset), u"GAML", S_OK},
        FileCase{"gaml_document_type_utf16",
                 utf16(gaml("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + kDocumentTypeSubset), false), u"GAML",
                 S_OK},
        FileCase{"gaml_document_type_and_prefix",
                 testsupport::with_prefix(gaml(std::string(kDeclaration) + kDocumentTypeSubset)), u"GAML", S_OK},
        FileCase{"gaml_document_type_unclosed", gaml("<!DOCTYPE GAML [ <!ENTITY e \"x\">\n"), u"GAML", E_FAIL},
        FileCase{"gaml_in_a_document_type_literal", gaml("<!DOCTYPE GAML SYSTEM \"<GAML version='1'>"), u"GAML",
                 E_FAIL},
        FileCase{"gaml_document_type_in_lower_case", gaml("<!doctype GAML>"), u"GAML", E_FAIL},
        FileCase{"gaml_document_type_without_blank", gaml("<!DOCTYPEGAML>"), u"GAML", E_FAIL},
        FileCase{"gaml_after_an_element", "<note/>" + gaml(""), u"GAML", E_FAIL},
        FileCase{"native_single", native_file(1, 1), u"KOV_TLVO", S_OK},
        FileCase{"native_group", native_file(10, 500), u"kov_tlvo", S_OK},
        FileCase{"native_header_only", native_file(1, 0), u"KOV_TLVO", E_FAIL},
        FileCase{"native_other_type", native_file(2, 1), u"KOV_TLVO", E_FAIL},
        FileCase{"native_magic_not_ended", native_file(1, 1, 'X'), u"KOV_TLVO", E_FAIL},
        FileCase{"native_as_gaml", native_file(1, 1), u"GAML", E_FAIL},
        FileCase{"native_other_code", native_file(1, 1), u"KOV_TLVO1", E_FAIL},
        FileCase{"gaml_other_code", kGaml, u"JCAMP", E_FAIL}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// What the GAML test looked for and did not find, in the words the host
// shows after "IN is not a GAML document: ".
struct ReasonCase {
  // One refused or accepted file, with the reason text expected from the GAML test. An empty
  // reason means the file is accepted and no failure is reported.
  const char* name;
  std::string bytes;
  std::string reason;
};

TEST(GamlFileTest, SaysWhatItLookedForInADocumentItRefuses) {
  // One shared text for all start tags that break XML's attribute syntax, whichever rule they
  // break.
  const std::string tag_not_well_formed = "the start tag of its root element GAML is not well-formed XML";
  // A 300-character root name, reported as its first 256 characters followed by "...".
  const std::string long_name(300, 'N');
  const std::vector<ReasonCase> cases = {
      {"empty", "", "the file is empty"},
      {"one_byte", "<", "it holds only 1 byte, and a GAML document holds at least 54"},
      {"cut_short", std::string(kDeclaration) + "<GAML version=",
       "it holds only 53 bytes, and a GAML document holds at least 54"},
      {"text", "Polystyrene film, 32 scans, collected on the 30th of November\n", "it is not XML"},
      {"text_after_the_declaration", gaml(std::string(kDeclaration) + "GAML follows\n"), "it is not XML"},
      {"cdata_before_the_root", gaml("<![CDATA[x]]>"), "it is not XML"},
      {"a_bare_angle_bracket", gaml("< GAML version=\"1.20\">"), "it is not XML"},
      {"only_a_declaration_and_a_comment",
       std::string(kDeclaration) + "<!-- the traces are still to come -->\n", "it ends before its root element"},
      {"an_unclosed_comment", gaml("<!-- <GAML version=\"1.20\">"), "it ends before its root element"},
      {"an_unclosed_document_type", gaml("<!DOCTYPE GAML [ <!ENTITY e \"x\">\n"), "it ends before its root element"},
      {"other_root", gaml(kDeclaration, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\">"),
       "its root element is svg, not GAML"},
      {"root_in_lower_case", gaml(kDeclaration, "<gaml version=\"1.20\">"), "its root element is gaml, not GAML"},
      {"other_prefixed_root", gaml(kDeclaration, "<ns0:GAMLX xmlns:ns0=\"urn:x\" version=\"1.20\">"),
       "its root element is ns0:GAMLX, not GAML"},
      {"root_beyond_ascii", gaml(kDeclaration, "<Spektren\xC3\xA4 version=\"1\">"),
       "its root element is Spektren\xC3\xA4, not GAML"},
      {"root_beyond_ascii_in_utf16", utf16(gaml("", "<Spektren\xE4 version=\"1\">"), false),
       "its root element is Spektren\xC3\xA4, not GAML"},
      {"long_root", gaml(kDeclaration, "<" + long_name + " version=\"1\">"),
       "its root element is " + long_name.substr(0, 256) + "..., not GAML"},
      {"no_version", gaml(kDeclaration, "<GAML name=\"version\">"), "its root element GAML has no version attribute"},
      {"no_attributes", gaml(kDeclaration, "<GAML>"), "its root element GAML has no version attribute"},
      {"empty_root", std::string(kDeclaration) + "<GAML />" + std::string(20, '\n'),
       "its root element GAML has no version attribute"},
      {"prefixed_without_version", gaml(kDeclaration, prefixed_root("xmlns:ns0=\"urn:x\"")),
       "its root element ns0:GAML has no version attribute"},
      {"unquoted_attribute", gaml(kDeclaration, "<GAML name=x version=\"1.20\">"), tag_not_well_formed},
      {"attribute_without_value", gaml(kDeclaration, "<GAML checked version=\"1.20\">"), tag_not_well_formed},
      {"attributes_run_together", gaml(kDeclaration, "<GAML a=\"1\"version=\"1.20\">"), tag_not_well_formed},
      {"cut_in_an_attribute", std::string(kDeclaration) + "<GAML name=\"" + std::string(30, 'x'),
       tag_not_well_formed},
      {"prefix_undeclared", gaml(kDeclaration, prefixed_root("version=\"1.20\" xmlns:ns=\"urn:x\"")),
       "its root element ns0:GAML uses the prefix ns0, which it does not declare with an xmlns:ns0 attribute"},
      {"gaml", kGaml, ""},
      {"prefixed", testsupport::with_prefix(kGaml), ""},
  };
  for (const ReasonCase& c : cases) {
    // Names the failing case in the messages, since one test covers them all.
    SCOPED_TRACE(c.name);
    const std::string path = testsupport::write_file(std::string("reasons/") + c.name, c.bytes);
    // Starts a new call report before each case, so a case's failure text is its own and an
    // accepted case expects it empty.
    platform::call_report().start_call();
    const HRESULT result = new_converter()->ValidateFormat(text(path).get(), text(u"GAML").get());
    EXPECT_EQ(result, c.reason.empty() ? S_OK : E_FAIL);
    EXPECT_EQ(platform::call_report().failure, c.reason);
  }
}

TEST(ValidateFormatArguments, AMissingFileOrArgumentFails) {
  auto converter = new_converter();
  // A missing file fails with E_FAIL, and so does a null path or a null format code; neither
  // answers E_POINTER.
  EXPECT_EQ(converter->ValidateFormat(text(testsupport::home() + "/none.gaml").get(), text(u"GAML").get()), E_FAIL);
  const std::string path = testsupport::write_file("files/any.gaml", kGaml);
  EXPECT_EQ(converter->ValidateFormat(nullptr, text(u"GAML").get()), E_FAIL);
  EXPECT_EQ(converter->ValidateFormat(text(path).get(), nullptr), E_FAIL);
}

TEST(ConverterName, IsANewCopyOfGaml2KovEachTime) {
  auto converter = new_converter();
  // Asks twice, each time into a fresh Bstr, so both answers are checked as separate strings.
  for (int i = 0; i < 2; ++i) {
    Bstr name;
    EXPECT_EQ(converter->get_ConverterName(name.out()), S_OK);
    EXPECT_EQ(name.text(), u"GAML2KOV");
  }
  // Only a null out-pointer fails, with E_POINTER.
  EXPECT_EQ(converter->get_ConverterName(nullptr), E_POINTER);
}

TEST(InitCallback, HoldsTheLastCallbackUntilTheConverterGoes) {
  auto first = fake_trace({});
  auto second = fake_trace({});
  {
    auto converter = new_converter();
    EXPECT_EQ(converter->InitCallback(first.get()), S_OK);
    // AddRef returns the new count, so each check counts the references held and then gives its
    // own back.
    EXPECT_EQ(first->AddRef(), 3u);  // ours, the converter's, this one
    first->Release();
    EXPECT_EQ(converter->InitCallback(second.get()), S_OK);
    // Passing a second callback releases the first.
    EXPECT_EQ(first->AddRef(), 2u);  // the converter let it go
    first->Release();
    // A null callback releases the one held and is still S_OK.
    EXPECT_EQ(converter->InitCallback(nullptr), S_OK);
    EXPECT_EQ(second->AddRef(), 2u);
    second->Release();
    EXPECT_EQ(converter->InitCallback(second.get()), S_OK);
  }
  // Destroying the converter released the second callback it held again, leaving ours and the
  // check's.
  EXPECT_EQ(second->AddRef(), 2u);
  second->Release();
}

TEST(ErrorInformation, IsSupportedForIFileCnvtOnly) {
  auto converter = new_converter();
  ComRef<ISupportErrorInfo> support;
  ASSERT_EQ(converter->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.out())), S_OK);
  // Error information is declared for IFileCnvt only; IDispatch gets S_FALSE.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IFileCnvt), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  ComRef<IFileCnvt> back;
  // QueryInterface from the ISupportErrorInfo pointer returns the same IFileCnvt pointer, so the
  // two interfaces belong to one object.
  EXPECT_EQ(support->QueryInterface(IID_IFileCnvt, reinterpret_cast<void**>(back.out())), S_OK);
  EXPECT_EQ(back.get(), converter.get());
  ComRef<IUnknown> other;
  EXPECT_EQ(converter->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(other.out())), E_NOINTERFACE);
}

// Name lookup ignores case ("convertfile" finds 3), and the type information count is 0.
TEST(LateBinding, NamesGiveTheTypeLibrarysDispids) {
  auto converter = new_converter();
  struct NameCase {
    const char16_t* name;
    DISPID id;
  };
  for (const NameCase& c : {NameCase{u"InitCallback", 1}, NameCase{u"ValidateFormat", 2}, NameCase{u"convertfile", 3},
                            NameCase{u"ConverterName", 4}}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 0;
    EXPECT_EQ(converter->GetIDsOfNames(IID_IDispatch, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, c.id);
  }
  // After the member name, the rest are ConvertFile's parameter names, which get their zero-based
  // positions. OutputFormat is the fourth argument, 3, and InputFile the first, 0. "Format" is not
  // one of its parameters, so it gets DISPID_UNKNOWN and the whole call answers
  // DISP_E_UNKNOWNNAME.
  LPOLESTR with_parameters[] = {const_cast<LPOLESTR>(u"ConvertFile"), const_cast<LPOLESTR>(u"OutputFormat"),
                                const_cast<LPOLESTR>(u"InputFile"), const_cast<LPOLESTR>(u"Format")};
  DISPID ids[4] = {};
  EXPECT_EQ(converter->GetIDsOfNames(IID_IDispatch, with_parameters, 4, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Convert")};
  // An unknown member name also fills in DISPID_UNKNOWN.
  EXPECT_EQ(converter->GetIDsOfNames(IID_IDispatch, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  UINT count = 9;
  EXPECT_EQ(converter->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST(LateBinding, InvokeCallsTheMemberWithItsArgumentsLastFirst) {
  auto converter = new_converter();
  const std::string path = testsupport::write_file("files/invoke.gaml", kGaml);
  // DISPPARAMS lists arguments last first, so arguments[0] is Format and arguments[1] is
  // InputFile. release() hands the BSTRs to the VARIANTs, and they are freed by hand or by
  // VariantClear at the end.
  VARIANT arguments[2] = {};
  arguments[0].vt = arguments[1].vt = VT_BSTR;
  arguments[0].bstrVal = text(u"GAML").release();  // Format, the last argument
  arguments[1].bstrVal = text(path).release();     // InputFile
  DISPPARAMS call{arguments, nullptr, 2, 0};
  EXPECT_EQ(converter->Invoke(DISPID_ValidateFormat, IID_IDispatch, 0, DISPATCH_METHOD, &call, nullptr, nullptr,
                              nullptr),
            S_OK);
  SysFreeString(arguments[0].bstrVal);
  // The same GAML file under the native code is refused, and Invoke passes on E_FAIL.
  arguments[0].bstrVal = text(u"KOV_TLVO").release();
  EXPECT_EQ(converter->Invoke(DISPID_ValidateFormat, IID_IDispatch, 0, DISPATCH_METHOD, &call, nullptr, nullptr,
                              nullptr),
            E_FAIL);

  VARIANT result{};
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // ConverterName is a property, so it answers a property get with a BSTR in the result.
  EXPECT_EQ(converter->Invoke(DISPID_ConverterName, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                              nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(Bstr(result.bstrVal).text(), u"GAML2KOV");

  UINT argument_error = 99;
  // Keeps the InputFile VARIANT and marks it VT_I4 while its BSTR stays in place. Restoring it
  // afterwards lets VariantClear free that BSTR.
  VARIANT number = arguments[1];
  arguments[1].vt = VT_I4;
  EXPECT_EQ(converter->Invoke(DISPID_ValidateFormat, IID_IDispatch, 0, DISPATCH_METHOD, &call, nullptr, nullptr,
                              &argument_error),
            DISP_E_TYPEMISMATCH);
  // The error index is the argument's place in the array, 1, not its parameter position.
  EXPECT_EQ(argument_error, 1u);
  arguments[1] = number;
  // Only the Format argument, so the count is short.
  DISPPARAMS one{arguments, nullptr, 1, 0};
  EXPECT_EQ(converter->Invoke(DISPID_ValidateFormat, IID_IDispatch, 0, DISPATCH_METHOD, &one, nullptr, nullptr,
                              nullptr),
            DISP_E_BADPARAMCOUNT);
  // The property called as a method, and the undefined DISPID 5, both answer
  // DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(converter->Invoke(DISPID_ConverterName, IID_IDispatch, 0, DISPATCH_METHOD, &none, &result, nullptr,
                              nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(converter->Invoke(5, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  for (VARIANT& argument : arguments) VariantClear(&argument);
}

// The reader is not registered here, so a job that gets as far as creating
// it answers REGDB_E_CLASSNOTREG: the format pair passed.
class ConvertFormats : public AttachedModule {
 protected:
  // The source holds one experiment with no traces.
  void SetUp() override {
    AttachedModule::SetUp();
    source_ = write_gaml("formats.gaml", experiment({}));
    target_folder_ = testsupport::home() + "/out";
    std::filesystem::create_directories(target_folder_);
  }

  // A fresh converter per call, always writing out.spa in the target folder.
  HRESULT convert(const char16_t* from, const char16_t* to) {
    return new_converter()->ConvertFile(text(source_).get(), text(from).get(),
                                        text(target_folder_ + "/out.spa").get(), text(to).get(), nullptr);
  }

  std::string source_;
  std::string target_folder_;
};

TEST_F(ConvertFormats, TheCodesOfEitherCaseReachTheImportJob) {
  // Both cases of the two codes pass the pair check and fail only where the job creates the
  // unregistered reader.
  EXPECT_EQ(convert(u"GAML", u"KOV_TLVO"), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(convert(u"gaml", u"kov_tlvo"), REGDB_E_CLASSNOTREG);
}

TEST_F(ConvertFormats, AnyOtherPairFailsWithoutTouchingTheTargetFolder) {
  EXPECT_EQ(convert(u"KOV_TLVO", u"GAML"), E_FAIL);
  EXPECT_EQ(convert(u"GAML", u"GAML"), E_FAIL);
  EXPECT_EQ(convert(u"GAML", u"KOV_TLV"), E_FAIL);
  // A refused pair, or a null source or target, fails before anything is written to the target
  // folder.
  EXPECT_TRUE(std::filesystem::is_empty(target_folder_));
  auto converter = new_converter();
  EXPECT_EQ(converter->ConvertFile(nullptr, text(u"GAML").get(), text(target_folder_ + "/out.spa").get(),
                                   text(u"KOV_TLVO").get(), nullptr),
            E_FAIL);
  EXPECT_EQ(converter->ConvertFile(text(source_).get(), text(u"GAML").get(), nullptr, text(u"KOV_TLVO").get(),
                                   nullptr),
            E_FAIL);
}

}  // namespace
}  // namespace convertertest
