/*
 * Tests the international helpers against profile, locale, registry and files that each test sets
 * up: separator characters from the profile's "intl" section, decimal conversion in text, the
 * measurement system, language abbreviations, language DLL loading and help file names. The
 * Utilities fixture's teardown resets the three separators and removes the home folder's files and
 * registry, so every test starts from the defaults.
 */
#include <cstdlib>
#include <cstring>

#include "platform/profile.h"
#include "support/user_locale.h"
#include "util_fixture.h"

namespace {

using utiltest::ModuleBuilder;

class International : public utiltest::Utilities {
 protected:
  void language(const char* lang) { locale_.set(lang); }
  // The buffer is read up to its first NUL, so the abbreviation must arrive terminated within 8
  // bytes.
  static std::string abbreviation() {
    char buffer[8];
    GUX_GetInternatLangAbbrev(buffer, sizeof buffer);
    return buffer;
  }

  testsupport::UserLocale locale_;
};

TEST_F(International, CharactersComeFromWinIniWithTheirDefaults) {
  // The stray 'x' shows that initializing overwrites the thousands separator with the profile's
  // default.
  GUX_SetInternationalChar('x', GUX_THOUSANDS);
  EXPECT_EQ(GUX_InitInternationalChars(), 1);
  EXPECT_EQ(GUX_GetInternationalChar(GUX_DECIMAL), '.');
  EXPECT_EQ(GUX_GetInternationalChar(GUX_LIST), ';');
  EXPECT_EQ(GUX_GetInternationalChar(GUX_THOUSANDS), ',');  // the default thousands separator
  EXPECT_EQ(GUX_GetInternationalChar(7), ',');
  // Setting kind 4 is refused with 0.
  EXPECT_EQ(GUX_SetInternationalChar('#', 4), 0);
  // Profile changes take effect only at the next initialization.
  WriteProfileStringA("intl", "sDecimal", ",");
  WriteProfileStringA("intl", "sThousand", ".");
  GUX_InitInternationalChars();
  EXPECT_EQ(GUX_GetInternationalChar(GUX_DECIMAL), ',');
  EXPECT_EQ(GUX_GetInternationalChar(GUX_THOUSANDS), '.');
}

TEST_F(International, DecimalConversionsGoBothWays) {
  GUX_SetInternationalChar(',', GUX_DECIMAL);
  char text[] = "1.5";
  GUX_ChangeUSDecimalToInternat(text);
  EXPECT_STREQ(text, "1,5");
  GUX_ChangeInternatDecimalToUS(text);
  EXPECT_STREQ(text, "1.5");
}

TEST_F(International, FixDecimalCharStopsAtTheFirstTerminator) {
  GUX_SetInternationalChar(',', GUX_DECIMAL);
  GUX_SetInternationalChar('.', GUX_THOUSANDS);
  // Two strings share one buffer, and the whole buffer is compared, so "2.5" after the NUL must
  // stay as it is: "1,000.5" swaps separators to "1.000,5" and the fix stops there.
  char texts[] = "1,000.5\0" "2.5";
  GUX_FixDecimalChar(texts);
  EXPECT_EQ(std::string(texts, sizeof texts), std::string("1.000,5\0" "2.5", sizeof texts));
}

TEST_F(International, MeasurementIsEnglishUnlessIMeasureIsZero) {
  // With no iMeasure in the profile the answer is 1.
  EXPECT_EQ(GUX_IsMeasurementEnglish(), 1);
  WriteProfileStringA("intl", "iMeasure", "0");
  EXPECT_EQ(GUX_IsMeasurementEnglish(), 0);
}

TEST_F(International, LanguageAbbreviationsFromTheUsersLanguage) {
  language("de_DE.UTF-8");
  EXPECT_EQ(abbreviation(), "DEU");
  language("ja_JP.UTF-8");
  EXPECT_EQ(abbreviation(), "JPN");  // not in the table: the system's own form
  language("C");
  EXPECT_EQ(abbreviation(), "ENU");
  char name[] = "helpenu.hlp";
  language("de_DE");
  // "helpenu.hlp" becomes "helpDEU.hlp"; "abc.hlp" is left and returns 0.
  EXPECT_EQ(GUX_TranslateFileName(name), 1);
  EXPECT_STREQ(name, "helpDEU.hlp");
  char short_name[] = "abc.hlp";
  EXPECT_EQ(GUX_TranslateFileName(short_name), 0);
}

TEST_F(International, LanguageDllLoadKeepsCharSetInStepAndLoadsNothingForEnglish) {
  // The preset 134 makes the English load's reset to 0 visible, and the Japanese load's 128.
  GU6_SetConfig("CustomerInfo", "CharSet", "134");
  language("en_US");
  EXPECT_EQ(GUX_LoadInternatDLL("talvo"), 1);
  EXPECT_EQ(GU6_GetConfigInt("CustomerInfo", "CharSet", -1), 0);
  language("ja_JP");
  EXPECT_EQ(GUX_LoadInternatDLL("talvo"), 0);  // no product directory
  EXPECT_EQ(GU6_GetConfigInt("CustomerInfo", "CharSet", -1), 128);
  set_registry_text(HKEY_LOCAL_MACHINE, GU9_TALVO_KEY, "Directory", "C:\\Talvo");
  EXPECT_EQ(GUX_LoadInternatDLL("talvo"), 1);  // no talvoJPN.dll there: nothing to load
  testsupport::write_file("drive_c/Talvo/talvoJPN.dll", "not a module");
  // A file that is not a module fails the load, and no resource instance is left behind.
  EXPECT_EQ(GUX_LoadInternatDLL("talvo"), 0);  // present but cannot be loaded
  EXPECT_EQ(GU4_GetResourceInstance(0), nullptr);
}

TEST_F(International, HelpNamesPreferTheUsersLanguageThenEnglish) {
  char out[64];
  // No module holds the help group yet, so there is no base name.
  EXPECT_EQ(GUX_BuildHelpName("C:\\Help", out, sizeof out), 0);  // no help base name
  utiltest::add_resource_module("gux_help.dll", ModuleBuilder().group(GUX_GROUP_HELPFILES, {{1, "talvo", 0}}));
  language("fr_FR");
  EXPECT_EQ(GUX_BuildHelpName("C:\\Help", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  // With only the English file present, the French user gets it.
  testsupport::write_file("drive_c/Help/talvoenu.hlp", "");
  EXPECT_EQ(GUX_BuildHelpName("C:\\Help", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\Help\\talvoenu.hlp");
  testsupport::write_file("drive_c/Help/talvoFRA.hlp", "");
  // A trailing backslash is not doubled.
  EXPECT_EQ(GUX_BuildHelpName("C:\\Help\\", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\Help\\talvoFRA.hlp");
  EXPECT_EQ(GUX_BuildHelpName("C:\\Help", out, 8), 0);  // the directory is longer than the buffer
}

}  // namespace
