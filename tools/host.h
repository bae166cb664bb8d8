// What the host program's commands share: the lines they say and how
// they end (tools/lines.h, shared with kovinfo), the options convert was
// given (tools/options.h), and each command, job and text that main()
// hands off to (one file each in tools/).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/home.h"
#include "tools/lines.h"
#include "tools/notes.h"
#include "tools/opening.h"
#include "tools/options.h"

namespace host {

using lines::kFailed;
using lines::refuse;
using lines::say;

// Holds the input open where the walk of its path ends, or refuses it.
inline int hold_input(opening::HandedPath* input, const char* named, const char* cannot_open) {
  const std::string refusal = opening::input_refusal(input, named, cannot_open);
  return refusal.empty() ? 0 : refuse(refusal);
}

// The usage; what `gaml2kov --help` says after it; and what each
// command's `--help` says after its usage line.
extern const char kUsage[];
std::string help(const std::string& invoked_as);
extern const char kConvertUse[];
extern const char kValidateUse[];
extern const char kRegisterUse[];
extern const char kUnregisterUse[];

// Makes the store ready for a command that uses it so; why it is not, or
// empty.
std::string store_set_up(platform::StoreUse use);
// Reads every hive, so that a hive that cannot be used is named before
// anything is done; its line, or empty.
std::string settings_problem();

// One file to convert: IN and OUT as given, or as a batch names OUT.
struct Conversion {
  const char* in;
  const char* out;
  // Where not null (a batch that names no format), the input is saved
  // here instead should it hold a group, which the conversion tells as it
  // reads the input, once.
  const char* group_out = nullptr;
  // OUT is the batch's name for it, not one the user gave: a failure of
  // the output is said as the input's.
  bool out_named_by_batch = false;
  // Takes each note of the file converted: says it, or holds it for the batch.
  std::function<void(notes::Note note)> noted;
};

// The commands, with their operands as given.
// `convert IN OUT`, or one file of a batch.
int convert(const Options& options, const Conversion& job);
int convert_files(const Options& options, int count, char** operands);
int validate(const std::string& invoked_as, const char* file, const char* format);
int run_registration(const char* module_path, bool registering);
// What `gaml2kov --version` says after the version.
int show_modules();

}  // namespace host
