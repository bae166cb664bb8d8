// A shared library that passes for a COM server but is none, built for the
// message tables' tests only: its DllRegisterServer succeeds and
// registers nothing, and it has no DllUnregisterServer, as a module written
// for another program might.
#include "platform/com.h"

STDAPI DllRegisterServer() { return S_OK; }
