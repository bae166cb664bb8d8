// A native spectrum's collection time as the GAML export writes it and
// kovinfo shows it: the local time with its offset (dates.h), through the
// library's own local time, so that both say one instant the same way.
#pragma once
#include <string>

#include "apcomlib/util/util.h"
#include "components/gaml/dates.h"

namespace gamldates {

// Empty for the stored zero (no time: what a trace without a date leaves)
// and for a time that has no local time.
inline std::string collection_time(GU4_TIME stored) {
  if (stored == 0) return std::string();
  const GU4_CALTIME calendar = GU4_Timeout(stored);
  const GU4_TM local = *GU4_localtime(&calendar);
  if (local.tm_mday == 0) return std::string();
  return with_offset(seconds_as_utc_of(local), calendar);
}

}  // namespace gamldates
