// The GAML export converter object: its ConvertFile reads a native spectral
// file with the accessory library linked into this module, builds the GAML
// document of its spectra (document.cpp) and saves it beside the output,
// from where it replaces the output in one step; a failure removes what it
// made and leaves the output as it was. The library is started on the first
// conversion and stopped when the module goes.
// Created by the class factory (module.cpp); the group-file class calls it
// when a group is saved under a ".GAML" name.
#include "components/gamlwriter/converter.h"

#include <new>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "apcomlib/core/core.h"
#include "components/gamlwriter/document.h"
#include "components/gamlwriter/gamlwriter.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"

namespace gamlexport {

platform::ComModule& module() {
  static platform::ComModule instance;
  return instance;
}

namespace {

// This module's copy of the accessory library, registered while it lives.
class Library {
 public:
  Library() : ready_(apcom_RegisterClasses(apcom_LibraryModule()) == 1 && GU1_Register_LL() == 1) {}
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    apcom_UnregisterClasses();
    GU1_UnRegister_LL();
  }
  bool ready() const { return ready_; }

 private:
  bool ready_;
};

// Made on the first conversion, after everything the module's start made,
// so that it goes before any of that.
bool library_ready() {
  static Library library;
  return library.ready();
}

std::string ansi(BSTR text) {
  const int length = static_cast<int>(SysStringLen(text));
  if (length == 0) return std::string();
  std::string converted(static_cast<size_t>(length) * 2, '\0');
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, converted.data(), static_cast<int>(converted.size()),
                                        nullptr, nullptr);
  converted.resize(static_cast<size_t>(bytes > 0 ? bytes : 0));
  return converted;
}

bool is_format(BSTR text, const char* format) { return text != nullptr && _stricmp(ansi(text).c_str(), format) == 0; }

// Saves the document as `output`, through a file beside it that takes its
// place once whole.
bool save(const pugi::xml_document& xml, const std::string& output) {
  return platform::write_in_place_of(output.c_str(), platform::kExportStaging, [&](const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = write_document(xml, [file](const char* bytes, size_t size) {
      DWORD done = 0;
      return WriteFile(file, bytes, static_cast<DWORD>(size), &done, nullptr) && done == size;
    });
    return CloseHandle(file) && written;
  });
}

class ExportConverter : public platform::ComObject<IGamlExportConverter> {
 public:
  ExportConverter() : platform::ComObject<IGamlExportConverter>(module()) {}

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  HRESULT ConvertFile(BSTR input, BSTR input_format, BSTR output, BSTR output_format, BSTR) override {
    if (SysStringLen(input) == 0 || SysStringLen(output) == 0 || !is_format(input_format, AP51_NATIVE_FORMAT) ||
        !is_format(output_format, AP51_GAML_FORMAT)) {
      return E_INVALIDARG;
    }
    try {
      readback::NativeFile native;
      if (!library_ready() || !readback::read(ansi(input), &native)) return E_FAIL;
      pugi::xml_document xml;
      const std::vector<std::string> notes = build_document(native.spectra, &xml);
      if (!save(xml, ansi(output))) return E_FAIL;
      std::vector<std::string>& reported = platform::call_report().notes;
      reported.insert(reported.end(), notes.begin(), notes.end());
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_IDispatch || iid == IID_IGamlExportConverter; }
};

}  // namespace

HRESULT create_converter(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto* converter = new (std::nothrow) ExportConverter;
  if (converter == nullptr) return E_OUTOFMEMORY;
  converter->AddRef();
  const HRESULT result = converter->QueryInterface(iid, object);
  converter->Release();
  return result;
}

}  // namespace gamlexport
