// The two readings of an X-Y pairs text (rows.cpp), with what a test
// stands in for between them: a change to the file, and the clock by
// which its version is told (one that keeps whole seconds, say), so that
// the test of one version of the bytes is tried on changes that no time
// stamp shows. The converter reads through `read_table` of pairs.h.
#pragma once
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/files.h"
#include "tools/xy/pairs.h"

namespace xytext {

struct BetweenReadings {
  // Called between the first reading and the second.
  std::function<void()> change;
  // The version of the file the stream reads, before the first reading and after the second.
  std::function<std::optional<platform::FileVersion>(std::FILE*)> version = platform::file_version;
};

// Reads the text as `read_table` of pairs.h does, `between` standing between the readings.
std::string read_table(std::FILE* text, Table* table, const BetweenReadings& between);

}  // namespace xytext
