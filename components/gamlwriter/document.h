// The GAML writer's document: the GAML form of spectra that the library read
// from a native file, in the shape that the GAML reader and the converter's
// import read back into the same spectra. The export converter object
// (converter.cpp) builds it and saves it.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tools/readback.h"

namespace gamlexport {

// Fills `xml` (empty) with the document of the spectra, in their order: one
// trace per spectrum, consecutive spectra of one collection time in one
// experiment. Gives the notes on what the document could not hold as the
// file does (a control character of a title). Throws only std::bad_alloc.
std::vector<std::string> build_document(const std::vector<readback::Spectrum>& spectra, pugi::xml_document* xml);

// Writes the document's bytes, as UTF-8 indented by two blanks, through
// `put`, which answers false for a write that failed; false where one did.
bool write_document(const pugi::xml_document& xml, const std::function<bool(const char*, size_t)>& put);

}  // namespace gamlexport
