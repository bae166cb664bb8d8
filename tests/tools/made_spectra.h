// Spectra made in the test's own process for the host's tests, their
// values bit for bit as given: what the command line's parts then write,
// and files of units, titles and values that no other format gives.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "apcomlib/spectrum/spectrum.h"

namespace madespectra {

// A spectrum of the values, X evenly spaced from first to last, in
// wavenumbers and absorbance, stored at `time` (0: undated), the caller's
// to delete; null where it could not be made. The library's classes must
// be registered.
inline AP7_SPECTRUM* made(const std::string& title, float first_x, float last_x, const std::vector<float>& y,
                          GU4_TIME time) {
  uint16_t class_id = AP7_CLASS_ID;
  AP7_NEWPARM parameter{static_cast<uint32_t>(y.size()), nullptr};
  auto* spectrum = ap_result_object<AP7_SPECTRUM>(GU2_DoMethod_MSG(AP_MSG_NEW, &class_id, &parameter));
  if (spectrum == nullptr) return nullptr;
  AP41_HEADERDATA& record = spectrum->header->data;
  record.first_x = first_x;
  record.last_x = last_x;
  record.x_units = 1;
  record.y_units = 17;
  record.time = time;
  capobj_StrCopyN(title.c_str(), record.title, sizeof record.title);
  std::copy(y.begin(), y.end(), ap7b_GetDataPtr(spectrum));
  return spectrum;
}

}  // namespace madespectra
