// A stand-in GAML reader module for one test: it registers under the
// reader's class id, loads any file, and reports a trace count of -1, which
// no document gives but an outside reader might.
#include "stand_in/reader.h"

namespace {

using convertertest::Fake;

class NegativeTraces : public Fake<IGamlCollection> {
 public:
  HRESULT Item(VARIANT, IDispatch**) override { return E_INVALIDARG; }
  HRESULT get_Count(LONG* count) override {
    *count = -1;
    return S_OK;
  }
};

class NegativeReader : public Fake<IGamlReader> {
 public:
  HRESULT get_Traces(IGamlCollection** traces) override {
    return convertertest::hand_out(static_cast<IGamlCollection*>(new NegativeTraces), traces);
  }
  HRESULT Load(BSTR, VARIANT, LONG*) override { return S_OK; }
};

}  // namespace

namespace convertertest {

HRESULT create_stand_in_reader(REFIID iid, void** object) { return create_reader_of<NegativeReader>(iid, object); }
const char kStandInDescription[] = "GAML Reader of a negative count";

}  // namespace convertertest
