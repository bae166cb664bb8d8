// A stand-in for the converter module of an older build, for the host
// tests: it serves the FileCnvt class, takes every file as in the format
// asked, and fails every conversion with E_INVALIDARG without saying why,
// as such a module does with a host whose way of hearing reasons it does
// not know.
#include "converter/converter.h"

namespace {

platform::ComModule& older_module() {
  static platform::ComModule module;
  return module;
}

class OlderConverter final : public platform::ComObject<IFileCnvt> {
 public:
  OlderConverter() : ComObject(older_module()) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT InitCallback(IDispatch*) override { return S_OK; }
  HRESULT ValidateFormat(BSTR, BSTR) override { return S_OK; }
  HRESULT ConvertFile(BSTR, BSTR, BSTR, BSTR, BSTR) override { return E_INVALIDARG; }
  HRESULT get_ConverterName(BSTR*) override { return E_NOTIMPL; }

 private:
  bool answers(REFIID iid) const override { return iid == IID_IFileCnvt || iid == IID_IDispatch; }
};

HRESULT create_converter(REFIID iid, void** object) {
  auto* converter = new OlderConverter;
  converter->AddRef();
  const HRESULT result = converter->QueryInterface(iid, object);
  converter->Release();
  return result;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return platform::get_class_object(older_module(), CLSID_FileCnvt, create_converter, clsid, iid, object);
}

STDAPI DllCanUnloadNow() { return older_module().can_unload_now(); }

STDAPI DllRegisterServer() {
  return platform::register_inproc_server(CLSID_FileCnvt, "FileCnvt Class of an older build",
                                          reinterpret_cast<const void*>(&DllRegisterServer));
}

STDAPI DllUnregisterServer() { return platform::unregister_inproc_server(CLSID_FileCnvt); }
