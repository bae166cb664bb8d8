// The one table of the endings of file names: what an input whose name
// ends so is taken for, and what a target whose name ends so is written
// as, for single conversions, batches and kovinfo alike. An ending counts
// in any case.
#pragma once
#include <cstdint>
#include <string>

#include "apcomlib/files/files.h"

namespace conversion {

// What an input's ending says it is; `content` where only its bytes tell.
enum class TakenFor { content, jcamp, pairs, velmaran };

// What a target's name gives: the library's class that writes it (for a
// native target the single spectrum's; a group goes to the group class)
// and the longest title the format keeps (0: no limit to note).
struct Target {
  uint16_t format_class;
  size_t longest_title;
  // JCAMP-DX, X-Y pairs or VELMARAN, which the converter does not write:
  // a spectrum without its stored interferograms, and a group in the
  // format's own form (a link file, Y columns, subfiles).
  bool exchange;
};
inline constexpr uint16_t kGamlClass = AP52_CLASS_ID;  // a group, exported as GAML by its name

// The ending of a native file of one spectrum, and of a group.
inline constexpr char kSingleEnding[] = ".spa";
inline constexpr char kGroupEnding[] = ".spg";

// Whether the name ends in the ending, in any case, with a name before it.
bool ends_in(const std::string& name, const char* ending);

// The file's name without its folder and ending ("x" of "a/x.gaml"); a
// name that only starts with a dot keeps it.
std::string stem_of(const std::string& path);

// What an input named so is taken for by its ending.
TakenFor taken_for(const std::string& named);

// Whether the name ends in one of the endings of the formats the system
// reads or writes (".spa", ".GAML", ".jdx", ".csv", ...).
bool named_for_a_format(const std::string& named);

// What a target named so is written as; a native file where no ending says.
const Target& target_of(const std::string& path);

// The ending of the format that `--to` names (spa, GAML, jdx...: an ending
// of the table, with its dot or without, in any case), as the table writes
// it; null for a name it does not hold.
const char* ending_named(const std::string& format);

// The names `--to` takes, in words, for a refusal.
std::string endings_named();

}  // namespace conversion
