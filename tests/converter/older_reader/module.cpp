// A stand-in GAML reader module for the tests of a reader that answers
// IGamlTrace2 and not IGamlTrace3, as readers did before: it loads each
// document with the reader module built beside it and hands out its traces
// through objects that pass every call of those two on and answer no other.
#include "platform/modules.h"
#include "stand_in/reader.h"

namespace {

using convertertest::Fake;
using convertertest::hand_out;
using converter::ComRef;

class OlderTrace final : public Fake<IGamlTrace2> {
 public:
  explicit OlderTrace(ComRef<IGamlTrace2> trace) : trace_(std::move(trace)) {}
  HRESULT get_Elements(IGamlCollection** elements) override { return trace_->get_Elements(elements); }
  HRESULT get_Name(BSTR* name) override { return trace_->get_Name(name); }
  HRESULT get_Date(VARIANT* date) override { return trace_->get_Date(date); }
  HRESULT get_Section(BSTR name, IGamlCollection** parameters) override {
    return trace_->get_Section(name, parameters);
  }
  HRESULT get_SectionNames(BSTR* names) override { return trace_->get_SectionNames(names); }
  HRESULT get_DateText(BSTR* text) override { return trace_->get_DateText(text); }

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_IDispatch || iid == IID_IGamlTrace || iid == IID_IGamlTrace2;
  }
  ComRef<IGamlTrace2> trace_;
};

class OlderTraces final : public Fake<IGamlCollection> {
 public:
  explicit OlderTraces(ComRef<IGamlCollection> traces) : traces_(std::move(traces)) {}
  HRESULT Item(VARIANT index, IDispatch** item) override {
    ComRef<IDispatch> found;
    ComRef<IGamlTrace2> trace;
    HRESULT result = traces_->Item(index, found.out());
    if (SUCCEEDED(result)) result = found->QueryInterface(IID_IGamlTrace2, reinterpret_cast<void**>(trace.out()));
    if (FAILED(result)) return result;
    return hand_out(static_cast<IDispatch*>(new OlderTrace(std::move(trace))), item);
  }
  HRESULT get_Count(LONG* count) override { return traces_->get_Count(count); }

 private:
  bool answers(REFIID iid) const override { return iid == IID_IDispatch || iid == IID_IGamlCollection; }
  ComRef<IGamlCollection> traces_;
};

class OlderReader final : public Fake<IGamlReader> {
 public:
  HRESULT get_Traces(IGamlCollection** traces) override {
    ComRef<IGamlCollection> found;
    const HRESULT result = reader_->get_Traces(found.out());
    if (FAILED(result)) return result;
    return hand_out(static_cast<IGamlCollection*>(new OlderTraces(std::move(found))), traces);
  }
  HRESULT Load(BSTR path, VARIANT options, LONG* flags) override {
    if (!reader_) {
      // The module stays loaded: the objects it hands out outlive this one.
      HMODULE module = LoadLibraryA(GAMLREADER_MODULE);
      const auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
      ComRef<IClassFactory> factory;
      void** made = reinterpret_cast<void**>(factory.out());
      HRESULT result = get != nullptr ? get(CLSID_GamlReader, IID_IClassFactory, made) : CO_E_ERRORINDLL;
      if (SUCCEEDED(result))
        result = factory->CreateInstance(nullptr, IID_IGamlReader, reinterpret_cast<void**>(reader_.out()));
      if (FAILED(result)) return result;
    }
    return reader_->Load(path, options, flags);
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_IDispatch || iid == IID_IGamlReader; }
  ComRef<IGamlReader> reader_;
};

}  // namespace

namespace convertertest {

HRESULT create_stand_in_reader(REFIID iid, void** object) { return create_reader_of<OlderReader>(iid, object); }
const char kStandInDescription[] = "GAML Reader of an earlier version";

}  // namespace convertertest
