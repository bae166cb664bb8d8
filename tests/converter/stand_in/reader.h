// What a stand-in GAML reader module of the converter tests gives the
// exports they share (exports.cpp): the maker of its reader
// object, registered under the reader's class id, and the description its
// registration carries.
#pragma once
#include "fake_trace.h"

namespace convertertest {

// A new reader object answering `iid`.
HRESULT create_stand_in_reader(REFIID iid, void** object);
extern const char kStandInDescription[];

// The maker of a reader object of class `Reader`.
template <class Reader>
HRESULT create_reader_of(REFIID iid, void** object) {
  auto* reader = new Reader;
  reader->AddRef();
  const HRESULT result = reader->QueryInterface(iid, object);
  reader->Release();
  return result;
}

}  // namespace convertertest
