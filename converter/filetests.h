// The file tests ValidateFormat answers with (filecnvt.cpp): whether a file
// is a native spectral file, and whether it is a GAML document or, in words
// a user can act on, why it is not.
#pragma once
#include <string>

#include "platform/wintypes.h"

namespace converter {

// Why the file, read from its start, is not a GAML document: one line of
// UTF-8 that follows "is not a GAML document: " ("its root element is svg,
// not GAML"), or empty when it is one.
std::string why_not_gaml(HANDLE file);

// Whether the file, read from its start, is a native spectral file.
bool is_native(HANDLE file);

}  // namespace converter
