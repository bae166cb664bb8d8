// The exports of a stand-in GAML reader module: its class object, whether
// it may be unloaded, and its registration under the reader's class id.
#include "stand_in/reader.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return platform::get_class_object(convertertest::fake_module(), CLSID_GamlReader,
                                    convertertest::create_stand_in_reader, clsid, iid, object);
}

STDAPI DllCanUnloadNow() { return convertertest::fake_module().can_unload_now(); }

STDAPI DllRegisterServer() {
  return platform::register_inproc_server(CLSID_GamlReader, convertertest::kStandInDescription,
                                          reinterpret_cast<const void*>(&DllRegisterServer));
}
