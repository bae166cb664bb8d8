/*
 * Tests the registration and unregistration of the root class through apcom_RegisterClasses and
 * apcom_UnregisterClasses, and the CApClassRegistrar helper that ties one class's dispatcher to an
 * object's lifetime. The Registration tests check the class record, the dispatcher, the resource
 * libraries, the international characters read from win.ini, the numeric locale, and what an
 * unload empties in the memory manager. International characters and win.ini persist between
 * tests, so the test that changes them restores them by hand. The Registrar tests log init and
 * term calls into a global vector that SetUp clears, which fixes the order in which dispatcher
 * install, removal and termination happen.
 */
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core.h"
#include "core/core_fixture.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "support/test_home.h"
#include "util/util.h"

namespace {

class Registration : public CoreTest {
 protected:
  // Returns a reference straight into the class table, so a test reads the record's live count as
  // it stands.
  static APX_CLASSREC& record(uint16_t class_id) { return APX_GetClassTable()->classes[class_id]; }
};

TEST_F(Registration, InstallsTheRootClassReadyWithItsDispatcherAndNoParent) {
  EXPECT_EQ(apcom_RegisterClasses(apcom_LibraryModule()), 1);
  EXPECT_EQ(APX_GetClassState(AP2_CLASS_ID), 1);
  EXPECT_EQ(APX_GetClassParentID(AP2_CLASS_ID), 0);
  EXPECT_EQ(GU2_GetDispatcher(AP2_CLASS_ID), AP2_Dispatcher_OBJ);
  // Registration installs no dispatcher for an id other than the root class, such as 3.
  EXPECT_EQ(GU2_GetDispatcher(3), nullptr);
  uint16_t class_id = AP2_CLASS_ID;
  AP_NEWPARM parameter{AP2_CLASS_ID, nullptr};
  // AP_MSG_NEW goes through the installed dispatcher; a nonzero answer means an object was made.
  EXPECT_NE(GU2_DoMethod_MSG(AP_MSG_NEW, &class_id, &parameter), 0u);
}

TEST_F(Registration, RecordsTheResourceLibrariesAndReadsTheInternationalCharacters) {
  // The ini file sets only the decimal and list characters, yet the thousands separator is still
  // expected to be ','.
  testsupport::write_file("windows/win.ini", "[intl]\r\nsDecimal=,\r\nsList=|\r\n");
  HMODULE module = apcom_LibraryModule();
  apcom_RegisterClasses(module);
  EXPECT_EQ(GU4_GetDLLInst("talvosea.dll"), module);
  EXPECT_EQ(GU4_GetDLLInst("talvo_ap.dll"), module);
  // Resource instance 0 is the module handed to registration, the same one both library names map
  // to.
  EXPECT_EQ(GU4_GetResourceInstance(0), module);
  EXPECT_EQ(GUX_GetInternationalChar(GUX_DECIMAL), ',');
  EXPECT_EQ(GUX_GetInternationalChar(GUX_LIST), '|');
  EXPECT_EQ(GUX_GetInternationalChar(GUX_THOUSANDS), ',');
  apcom_UnregisterClasses();
  EXPECT_EQ(GU4_GetDLLInst("talvosea.dll"), nullptr);
  EXPECT_EQ(GU4_GetDLLInst("talvo_ap.dll"), nullptr);
  EXPECT_EQ(GU4_GetResourceInstance(0), nullptr);
  // The characters are put back by hand because they are not reset when the classes are
  // unregistered.
  GUX_SetInternationalChar('.', GUX_DECIMAL);
  GUX_SetInternationalChar(';', GUX_LIST);
  std::remove((testsupport::home() + "/windows/win.ini").c_str());  // later registrations read the defaults
}

TEST_F(Registration, AParentSetBeforehandIsKept) {
  // Registration does not overwrite a parent already recorded for the root class; here it stays 9.
  APX_SetClassParentID(AP2_CLASS_ID, 9);
  apcom_RegisterClasses(nullptr);
  EXPECT_EQ(APX_GetClassParentID(AP2_CLASS_ID), 9);
}

TEST_F(Registration, RunningTwiceKeepsTheClassesAndTheirObjects) {
  apcom_RegisterClasses(nullptr);
  GU3_HANDLE heap = root_instance_heap();
  AP_OBJECT* object = ap2_New_OBJ(AP2_CLASS_ID, nullptr);
  // A second run still answers 1 and reuses the same instance heap, so the object made between the
  // runs stays counted as live.
  EXPECT_EQ(apcom_RegisterClasses(nullptr), 1);
  EXPECT_EQ(root_instance_heap(), heap);
  EXPECT_EQ(record(AP2_CLASS_ID).live, 1);
  EXPECT_EQ(ap2_Destroy_OBJ(reinterpret_cast<AP2_OBJECT*>(object), nullptr), AP_DESTROYED);
}

TEST_F(Registration, KeepsNumbersInTheCLocale) {
  apcom_RegisterClasses(nullptr);
  // LC_NUMERIC must stay "C", so formatting 1.5 gives "1.5" with a '.' whatever decimal character
  // registration read.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char text[8];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
}

// As the shared module's end does it: unregister the classes, then the list
// heap, which by then finds no memory manager.
TEST_F(Registration, UnloadTerminatesTheClassesThenReleasesTheMemoryManager) {
  apcom_RegisterClasses(apcom_LibraryModule());
  ASSERT_EQ(GU1_Register_LL(), 1);
  GU3_HANDLE root_heap = root_instance_heap();
  GU3_HANDLE block = GU3_Allocate_MM(4, 4, GU3_KIND_GLOBAL);
  char* text = GU3_StoreStringEx("kept until unload");

  EXPECT_TRUE(apcom_UnregisterClasses());
  EXPECT_EQ(root_instance_heap(), nullptr);
  // Unload empties the root instance heap and also a global block allocated outside it.
  EXPECT_EQ(GU3_NumElements_MM(root_heap), 0u);
  EXPECT_EQ(GU3_NumElements_MM(block), 0u);
  EXPECT_EQ(GU3_VerifyStringSize(text, 1), 2);
  // Unregistering the list heap answers 0 here because the memory manager is already gone.
  EXPECT_EQ(GU1_UnRegister_LL(), 0);
  EXPECT_EQ(GU1_GetMainLLHeap_LL(), nullptr);
  // The class record and the dispatcher keep what registration wrote.
  EXPECT_EQ(APX_GetClassState(AP2_CLASS_ID), 1);
  EXPECT_EQ(GU2_GetDispatcher(AP2_CLASS_ID), AP2_Dispatcher_OBJ);
}

// The font and pen tables and the printer's name live in the memory manager,
// which an unload empties: a library loaded again in the same process makes
// them afresh. Had they outlived the unload, whether one still answered
// would depend on where the new table's blocks landed: refused where they
// landed elsewhere, another block's memory where one landed on the old place.
TEST_F(Registration, ALibraryLoadedAgainMakesItsFontsPensAndPrinterNameAfresh) {
  const HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_EQ(apcom_RegisterClasses(apcom_LibraryModule()), 1);
  ASSERT_EQ(GU6_CreateFontEx(dc, 5, "Regular,10,Arial"), 1);
  ASSERT_EQ(GU6_CreatePrtFontEx(dc, 105, "Regular,10,Arial"), 1);
  ASSERT_EQ(GU6_CreatePen(0), 0);
  ASSERT_EQ(GU8_SetCurrentDeviceName("first printer"), 1);
  EXPECT_TRUE(apcom_UnregisterClasses());

  ASSERT_EQ(apcom_RegisterClasses(apcom_LibraryModule()), 1);
  // After the reload, font 5 is unknown, printer font 105 falls back to the system font, pen 0 is
  // null and there is no device name.
  EXPECT_EQ(GU6_IsFontAvailable(5), 0);
  EXPECT_EQ(GU6_NewGetPrtFont(105), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GU6_GetPen(0), nullptr);
  EXPECT_EQ(GU8_GetCurrentDeviceName(), nullptr);
  // This string is stored before the new printer name; it must read back unchanged, so the name
  // takes its own block.
  const char* stored = GU3_StoreStringEx("stored after the load");
  ASSERT_EQ(GU8_SetCurrentDeviceName("second printer"), 1);
  EXPECT_STREQ(GU8_GetCurrentDeviceName(), "second printer");
  EXPECT_STREQ(stored, "stored after the load");
  EXPECT_EQ(GU6_CreateFontEx(dc, 5, "Regular,12,Arial"), 1);
  EXPECT_NE(GU6_NewGetFont(5), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GU6_CreatePen(0), 0);
  LOGPEN pen{};
  EXPECT_EQ(GetObjectA(GU6_GetPen(0), sizeof pen, &pen), static_cast<int>(sizeof pen));
  // Pen 0, made again from index 0, gets colour 0x0000FF with the palette-relative flag added.
  EXPECT_EQ(pen.lopnColor, 0x0000FFu | GU6_PALETTE_RELATIVE);
  EXPECT_TRUE(apcom_UnregisterClasses());
  DeleteDC(dc);
}

TEST_F(Registration, UnregisteringWithoutRegisteringReleasesNothing) {
  // Only APX_Init runs, without apcom_RegisterClasses, so the later unregister has nothing to
  // release: the block keeps its 4 elements and the object can still be destroyed.
  ASSERT_EQ(APX_Init(), 1);
  AP2_OBJECT* part = ap2_Create_OBJ(AP2_CLASS_ID, nullptr);
  GU3_HANDLE block = GU3_Allocate_MM(4, 4, GU3_KIND_GLOBAL);
  EXPECT_TRUE(apcom_UnregisterClasses());
  EXPECT_EQ(GU3_NumElements_MM(block), 4u);
  EXPECT_EQ(ap2_Destroy_OBJ(part, nullptr), AP_DESTROYED);
}

TEST_F(Registration, LibraryModuleAnswersTheDispatchersByName) {
  HMODULE library = apcom_LibraryModule();
  // The library answers to its module name and exports the root dispatcher under its own name, but
  // exports no SecondaryInit.
  EXPECT_EQ(GetModuleHandleA("gaml2kov.dll"), library);
  EXPECT_EQ(reinterpret_cast<AP_DISPATCHER>(GetProcAddress(library, "AP2_Dispatcher_OBJ")), AP2_Dispatcher_OBJ);
  EXPECT_EQ(GetProcAddress(library, "SecondaryInit"), nullptr);
}

// A class of the test that one registrar registers.
constexpr uint16_t kRegistrarClass = 60;
// registrar_init returns this value; SetUp resets it to 1 before each Registrar test.
uint16_t g_init_answer = 1;
std::vector<std::string> g_registrar_calls;

// Its address is all that matters; tests compare it with what GU2_GetDispatcher returns.
uint32_t registrar_dispatcher(void*, uint16_t, void*) { return 1; }
uint16_t registrar_init(uint16_t class_id) {
  g_registrar_calls.push_back("init " + std::to_string(class_id));
  return g_init_answer;
}
uint16_t registrar_term(uint16_t class_id) {
  // The dispatcher is gone before the class ends.
  g_registrar_calls.push_back("term " + std::to_string(class_id) +
                              (GU2_GetDispatcher(class_id) == nullptr ? " without dispatcher" : " with dispatcher"));
  return 1;
}

class Registrar : public CoreTest {
 protected:
  void SetUp() override {
    g_init_answer = 1;
    g_registrar_calls.clear();
  }
};

TEST_F(Registrar, InstallsTheDispatcherForItsLifeWhenInitialisationAnswersOne) {
  {
    // The constructor calls init, and only when init answers 1 installs the dispatcher through the
    // given set function. The destructor removes the dispatcher before it calls term.
    CApClassRegistrar registrar(kRegistrarClass, registrar_dispatcher, registrar_init, registrar_term,
                                GU2_ImmedSetDispatcher, APX_GetAPClassInfo);
    EXPECT_EQ(GU2_GetDispatcher(kRegistrarClass), registrar_dispatcher);
  }
  EXPECT_EQ(GU2_GetDispatcher(kRegistrarClass), nullptr);
  EXPECT_EQ(g_registrar_calls, (std::vector<std::string>{"init 60", "term 60 without dispatcher"}));
}

TEST_F(Registrar, InstallsNothingWhenInitialisationFails) {
  g_init_answer = 0;
  // Allocated on the heap so the point where delete runs term is explicit; term still runs even
  // though init answered 0.
  auto* registrar = new CApClassRegistrar(kRegistrarClass, registrar_dispatcher, registrar_init, registrar_term,
                                          GU2_ImmedSetDispatcher, APX_GetAPClassInfo);
  EXPECT_EQ(GU2_GetDispatcher(kRegistrarClass), nullptr);
  delete registrar;
  EXPECT_EQ(g_registrar_calls, (std::vector<std::string>{"init 60", "term 60 without dispatcher"}));
}

TEST_F(Registrar, WithoutASetDispatcherFunctionItNeitherRegistersNorTerminates) {
  { CApClassRegistrar registrar(kRegistrarClass, registrar_dispatcher, registrar_init, registrar_term, nullptr, nullptr); }
  { CApClassRegistrar registrar(0, nullptr, nullptr, nullptr, nullptr, nullptr); }
  EXPECT_TRUE(g_registrar_calls.empty());
  EXPECT_EQ(GU2_GetDispatcher(kRegistrarClass), nullptr);
}

}  // namespace
