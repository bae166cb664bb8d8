// What the host program's commands share: the lines they say and how
// they end (tools/lines.h, shared with kovinfo), the options convert was
// given, and each command, job and text that
// main() hands off to (one file each in tools/).
#pragma once
#include <string>
#include <vector>

#include "platform/home.h"
#include "tools/lines.h"
#include "tools/opening.h"

namespace host {

using lines::kFailed;
using lines::refuse;
using lines::say;

// Holds the input open where the walk of its path ends, or refuses it.
inline int hold_input(opening::HandedPath* input, const char* named, const char* cannot_open) {
  const std::string refusal = opening::input_refusal(input, named, cannot_open);
  return refusal.empty() ? 0 : refuse(refusal);
}

// The program as the user named it, in the commands it suggests.
extern std::string invoked_as;

// The member that `convert --member N` names, as given; empty for none.
extern std::string member_chosen;
// The format `convert --to FORMAT` names, and the files `--jobs N`
// converts at a time, as given; empty for none.
extern std::string format_chosen;
extern std::string jobs_chosen;

// Takes convert's options out of the arguments, each given once, as
// `--NAME VALUE` or `--NAME=VALUE`; why one cannot be taken, or empty.
std::string take_options(std::vector<char*>* arguments);

// The usage; what `gaml2kov --help` says after it; and what each
// command's `--help` says after its usage line.
extern const char kUsage[];
std::string help();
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

// The commands, with their operands as given.
// `convert IN OUT`; where `group_out` is not null (a batch that names no
// format), the input is saved there instead should it hold a group, which
// the conversion tells as it reads the input, once.
int convert(const char* in, const char* out, const char* group_out = nullptr);
int convert_files(int count, char** operands);
int validate(const char* file, const char* format);
int run_registration(const char* module_path, bool registering);
// What `gaml2kov --version` says after the version.
int show_modules();

}  // namespace host
