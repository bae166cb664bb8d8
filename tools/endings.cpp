/*
 * Maps the endings of file names, in any case, to how an input is read and to which library class
 * writes a target, all from the one kEndings table. Every lookup walks the table in order and
 * takes the first ending that matches. Inputs with no known ending are judged by their bytes, and
 * targets are written as native files. An entry with no target (".jcm") still counts for reading
 * and for named_for_a_format, but target_of, ending_named and endings_named pass it over.
 */
#include "tools/endings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "apcomlib/exchange/exchange.h"
#include "platform/codepage.h"

namespace conversion {

namespace {

// The JCAMP-DX writer cuts the title's line, the VELMARAN writer the
// comment field that holds it; X-Y pairs hold a group's titles in their
// heading row whole.
constexpr size_t kJcampTitle = 70;
constexpr size_t kVelmaranTitle = AP63_COMMENT_SIZE - 1;
// kNative is also what target_of gives where no ending names a target; it returns a reference to
// these constants, which last the whole run.
constexpr Target kNative = {AP45_CLASS_ID, 0, false};
constexpr Target kGaml = {kGamlClass, 0, false};
constexpr Target kJcamp = {AP23_CLASS_ID, kJcampTitle, true};
constexpr Target kPairs = {AP25_CLASS_ID, 0, true};
constexpr Target kVelmaran = {AP63_CLASS_ID, kVelmaranTitle, true};

struct Ending {
  const char* ending;
  TakenFor read_as;
  const Target* written_as;  // null: no target is named so
};
// No ending here ends in another (".jdx" does not end in ".dx"), so a name matches at most one
// entry and the order decides nothing.
constexpr Ending kEndings[] = {
    {kSingleEnding, TakenFor::content, &kNative},
    {kGroupEnding, TakenFor::content, &kNative},
    {".GAML", TakenFor::content, &kGaml},
    {".jdx", TakenFor::jcamp, &kJcamp},
    {".dx", TakenFor::jcamp, &kJcamp},
    {".jcm", TakenFor::jcamp, nullptr},
    {".csv", TakenFor::pairs, &kPairs},
    {".txt", TakenFor::pairs, &kPairs},
    {".spc", TakenFor::velmaran, &kVelmaran},
};

}  // namespace

bool ends_in(const std::string& name, const char* ending) {
  const size_t length = std::strlen(ending);
  // The name must be strictly longer, so a bare ".spa" does not count while "x.SPA" does.
  return name.size() > length && _stricmp(name.c_str() + name.size() - length, ending) == 0;
}

TakenFor taken_for(const std::string& named) {
  for (const Ending& ending : kEndings) {
    if (ends_in(named, ending.ending)) return ending.read_as;
  }
  return TakenFor::content;
}

bool named_for_a_format(const std::string& named) {
  return std::any_of(std::begin(kEndings), std::end(kEndings),
                     [&](const Ending& ending) { return ends_in(named, ending.ending); });
}

const Target& target_of(const std::string& path) {
  for (const Ending& ending : kEndings) {
    if (ending.written_as != nullptr && ends_in(path, ending.ending)) return *ending.written_as;
  }
  return kNative;
}

std::string stem_of(const std::string& path) {
  // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  // Example: "a/x.gaml" gives "x", ".hidden" keeps its dot because the dot is at 0, and "x" has no
  // dot and stays whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

const char* ending_named(const std::string& format) {
  // Most type the ending as it stands in a name, dot and all.
  const char* name = format.c_str() + (format.rfind('.', 0) == 0 ? 1 : 0);
  for (const Ending& ending : kEndings) {
    if (ending.written_as != nullptr && _stricmp(name, ending.ending + 1) == 0) return ending.ending;
  }
  return nullptr;
}

std::string endings_named() {
  std::string names;
  for (const Ending& ending : kEndings) {
    // With the table as it stands this gives "spa, spg, GAML, jdx, dx, csv, txt, spc".
    if (ending.written_as != nullptr) names += (names.empty() ? "" : ", ") + std::string(ending.ending + 1);
  }
  return names;
}

}  // namespace conversion
