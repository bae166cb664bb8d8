// The host's side of COM: the converter created by its ProgID, the
// reader asked for a document's traces, texts handed over as BSTRs; and
// the words for the modules it needs: whether each is registered, by which
// path, and the command that registers the one built beside this program.
#pragma once
#include <string>

#include "components/gamlreader/gamlreader.h"
#include "components/gamlwriter/gamlwriter.h"
#include "converter/converter.h"
#include "platform/codepage.h"
#include "platform/errors.h"

namespace host {

// The ANSI text as a BSTR, freed with its owner.
class Text {
 public:
  explicit Text(const std::string& text) {
    const std::u16string wide = platform::ansi_widened(text);
    text_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { SysFreeString(text_); }
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

// The converter, created through the registry by its ProgID, for the life
// of the object; `created` tells how the creation went.
class Converter {
 public:
  Converter() {
    CoInitialize(nullptr);
    CLSID clsid;
    created = CLSIDFromProgID(u"GAML2KOV.FileCnvt", &clsid);
    if (SUCCEEDED(created)) {
      created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFileCnvt,
                                 reinterpret_cast<void**>(&converter_));
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (converter_ != nullptr) converter_->Release();
    CoUninitialize();
  }
  IFileCnvt* operator->() const { return converter_; }

  HRESULT created;

 private:
  IFileCnvt* converter_ = nullptr;
};

// A module the host needs: the class it serves, and the module as the
// build makes it below its build folder.
struct Module {
  const char* what;
  const CLSID* clsid;
  const char* built;
};
extern const Module kServer;
extern const Module kReader;
extern const Module kWriter;

// Whether the file at the path is not there at all (where a link leads
// nowhere, say), rather than there but not loading.
bool is_gone(const std::string& path);

// The module as built in the build this program belongs to, or as
// installed beside it; empty where this program is in neither.
std::string built_beside(const Module& module);

// The command that registers the module: by its path in the build this
// program belongs to, where it is there; `invoked_as` is this program as
// the user named it, run so where nothing surer is found.
std::string registering(const Module& module, const std::string& invoked_as);

// That the module is not registered, and the command that registers it.
std::string not_registered(const Module& module, const std::string& invoked_as);

// Why the converter's format test refused the file: the reason it gave, or,
// where a module other than the one built beside this program gave none,
// that module and the command that registers the one built here.
std::string why_refused(const std::string& invoked_as);

// A module that could not be loaded is named, with the system's reason; a
// file of settings that could not be used is the reason, whatever the call
// that met it answered.
int fail(const std::string& what, HRESULT result);
// The same, any other code named with the module that `answered` it, and
// the command that registers the one built beside this program where it
// is another.
int fail(const std::string& what, HRESULT result, const Module& answered, const std::string& invoked_as);

// That the converter cannot be created, and why: a missing registration
// with the command that mends it.
int cannot_create(HRESULT created, const std::string& invoked_as);

// The number of traces of the GAML document, as the registered reader
// counts them; -1 when it cannot.
LONG traces_in(const Text& document);

// Whether the GAML writer is registered where the library asks for it.
bool gaml_writer_registered();

}  // namespace host
