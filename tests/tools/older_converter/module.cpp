// A stand-in for the converter module of an older build, for the host
// tests: it serves the FileCnvt class, takes as GAML only a file that holds
// "<GAML version=" at byte 39 (a prefixed root it refuses) and no file as
// of another format, and fails every conversion with E_INVALIDARG, in
// each case without saying why, as such a module does with a host whose
// way of hearing reasons it does not know.
#include <cstring>

#include "converter/converter.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

// Whether the file holds "<GAML version=" where an XML declaration and a
// line feed put it.
bool starts_as_gaml(BSTR path) {
  char name[MAX_PATH * 2] = {};
  if (WideCharToMultiByte(CP_ACP, 0, path, -1, name, sizeof name, nullptr, nullptr) == 0) return false;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  constexpr char kRoot[] = "<GAML version=";
  char start[39 + sizeof kRoot - 1] = {};
  DWORD read = 0;
  const bool whole = ReadFile(file, start, sizeof start, &read, nullptr) && read == sizeof start;
  CloseHandle(file);
  return whole && std::memcmp(start + 39, kRoot, sizeof kRoot - 1) == 0;
}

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
  HRESULT ValidateFormat(BSTR file, BSTR format) override {
    const bool gaml = format != nullptr && format[0] == u'G';
    return file != nullptr && gaml && starts_as_gaml(file) ? S_OK : E_FAIL;
  }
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
