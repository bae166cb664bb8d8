// `convert IN... FOLDER`: each input converted into the folder under its
// own name with the ending of the format, in worker processes forked once
// the modules are loaded, each output saved as a single conversion saves
// it. A failure is the single conversion's line and stops nothing; the
// notes of the files converted come over from the workers as their words
// and the name they quote, and are said at the end, each named by its
// job's input, and a note several files got alike once, with their count; the last line counts what converted
// and what failed; on a terminal one line updated in place counts the
// files done. Names that would clash are refused before anything is
// written.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tools/notes.h"
#include "tools/options.h"

namespace batch {

struct Request {
  std::vector<std::string> inputs;  // as given
  std::string folder;               // as given
  // `--to`'s ending (where none is given, the native file's, by what each
  // input holds), `--member` (one member of each input alone) and `--jobs`
  // (the files converted at a time; where none is given, as many as there
  // are processors this process may use).
  host::Options options;
};

// How the host converts one file, as a single conversion: its status, its
// failures said on standard error, its notes handed to `noted`. Where
// `group_out` is not null, the input is saved there instead of `out` when
// it proves to hold a group, which the conversion learns as it reads the
// input, once.
using ConvertOne = std::function<int(const char* in, const char* out, const char* group_out,
                                     const std::function<void(notes::Note note)>& noted)>;

// Why two inputs would be saved under one name in the folder, or empty.
std::string clash(const Request& request);

// Converts each input into the folder; the exit status: 0 where every one
// converted, 1 where any failed. A stop ends the process by that stop
// once the last line is said.
int run(const Request& request, ConvertOne convert);

}  // namespace batch
