// What the host says of its use: the usage, what `gaml2kov --help` adds,
// and what each command's `--help` says after its usage line.
#include <string>

#include "platform/usertext.h"
#include "tools/host.h"
#include "tools/modules.h"

namespace host {

// The usage text: each form's description starts in one column, and lines that carry on a
// description are indented to that column, so a new form or a changed description must keep that
// alignment for the table to line up.
const char kUsage[] =
    "usage: gaml2kov convert IN OUT         convert IN (GAML, native, JCAMP-DX, X-Y pairs or VELMARAN)\n"
    "                                       into OUT, in the format its name gives\n"
    "       gaml2kov convert IN OUT --member N  the same for member N of a group alone\n"
    "       gaml2kov convert IN... FOLDER [--to FORMAT] [--member N] [--jobs N]\n"
    "                                       convert each IN (a folder: its files) into FOLDER,\n"
    "                                       under its own name\n"
    "       gaml2kov validate FILE FORMAT   test whether FILE is in FORMAT (GAML or KOV_TLVO)\n"
    "       gaml2kov register MODULE        register the COM server MODULE (a path)\n"
    "       gaml2kov unregister MODULE      remove the registration of MODULE\n"
    "       gaml2kov COMMAND --help         show how to use COMMAND\n"
    "       gaml2kov --help                 show this text, the modules to register and what targets give\n"
    "       gaml2kov --version              show the program's version and the modules the store registers\n"
    "The registry store and the Windows folders live under $GAML2KOV_HOME (default ~/.gaml2kov),\n"
    "which must be a folder of this user that no one else may write.\n";

// Has no line of its own that starts with "usage:": its first two lines are indented by seven
// spaces, as kUsage's further forms are, so they read as more forms under a usage line. The option
// forms and the once-only rule it states are those take_options accepts (`--NAME VALUE` or
// `--NAME=VALUE`, each given once). Counting members from 1 matches Options::member, where 0 means
// no member was asked for.
const char kConvertUse[] =
    "       gaml2kov convert IN OUT --member N\n"
    "       gaml2kov convert IN... FOLDER [--to FORMAT] [--member N] [--jobs N]\n"
    "Converts IN into OUT, in the format OUT's name gives (gaml2kov --help lists them). IN is a GAML\n"
    "document, or a file the library reads: a native spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN.\n"
    "A group goes to every format whole, and convert reads it back as the same group: to JCAMP-DX as a\n"
    "link file of a block a member, to X-Y pairs as a Y column a member over one X, to VELMARAN as a\n"
    "subfile a member over one X. --member N takes member N of a group alone (numbered from 1, as\n"
    "kovinfo lists them). Needs the GAML converter registered, the GAML reader for a GAML document,\n"
    "and the GAML writer for \".GAML\" (gaml2kov --help gives the commands). OUT is replaced only once\n"
    "the conversion succeeds.\n"
    "Where several inputs are given, or the last argument is a folder, each IN is converted into FOLDER\n"
    "under its own name with the ending of the format: the native file's (.spa for one spectrum,\n"
    ".spg for a group), or the one --to names (spa, spg, GAML, jdx, dx, csv, txt or spc, with its dot\n"
    "or without, in any case). An IN that is a folder stands for the files in it, in name order; a\n"
    "folder within it is named and left out. Each is saved as a single conversion saves it; one that\n"
    "fails is named in one line and stops nothing. The notes come at the end: a note several files\n"
    "got alike once, with their count (\"18 of 24 files: ...\"), the others each on its input. The\n"
    "last line counts what converted and what failed (the exit status is 1 where any failed).\n"
    "--jobs N converts N files at a time (by default, as many as there are processors to run on).\n"
    "Inputs that would be saved under one name are refused before anything is written. A stop\n"
    "(Ctrl-C) leaves only whole files, and the last line counts what was done.\n"
    "Options are also given as --member=N, --to=FORMAT, --jobs=N, each once.\n";

// The commands below have a single form, so their texts start straight with what the command does.
const char kValidateUse[] =
    "Tests whether FILE is in FORMAT: GAML (the start of a GAML document) or KOV_TLVO (a native\n"
    "spectral file), and says so. Needs the GAML converter registered.\n";

// Mirrors run_registration: the module is loaded by the full path that opening::handed_path gives,
// and a registration only counts once the store names a class served from that path.
const char kRegisterUse[] =
    "Registers the COM server MODULE in the store, by its path made absolute, links kept, so that\n"
    "conversions load it from there. It replaces the registrations of the classes it serves, such\n"
    "as those of an earlier build's module.\n";

// "Where the file is gone" is unregister_gone's case: it removes every class the store serves from
// that path, and fails when there is none.
const char kUnregisterUse[] =
    "Removes the registrations of the COM server MODULE from the store; where the file is gone,\n"
    "those of every class that names its path.\n";

// The lines that `gaml2kov --help` adds to the usage. `invoked_as` is Options::invoked_as, so each
// suggested command names the program as the user ran it.
std::string help(const std::string& invoked_as) {
  std::string text =
      "\nconvert needs the GAML converter registered, the GAML reader for a GAML document, and the GAML\n"
      "writer for a target ending in \".GAML\"; each is registered once:\n";
  // Lists the converter, reader and writer in that order. platform::one_line keeps each module's
  // registering command on one line, so every entry stays a single line.
  for (const Module* module : {&kServer, &kReader, &kWriter})
    text += "  " + std::string(module->what) + ": " + platform::one_line(registering(*module, invoked_as)) + "\n";
  // The endings in this table must stay in step with the endings that kConvertUse says `--to`
  // takes. The exit statuses listed at the end are the program's documented contract.
  return text +
         "\nWhich target name gives which file (the ending in any case):\n"
         "  .GAML          a GAML document, written by the GAML writer: a group's spectra, or one spectrum\n"
         "                 as a document of one trace (a GAML document of one trace stays a native\n"
         "                 single-spectrum file, with a note)\n"
         "  .jdx, .dx      JCAMP-DX 5.01: one spectrum, or a group as a link file of a block a member\n"
         "  .csv, .txt     X-Y pairs: a heading row naming each column's quantity and unit, then one line\n"
         "                 a point; a group as a Y column a member over one X\n"
         "  .spc           VELMARAN: one spectrum, or a group as a subfile a member over one X\n"
         "  anything else  a native single-spectrum file for one spectrum (or --member N), a native group\n"
         "                 file for a group or a GAML document of several traces\n"
         "A group goes to every format whole, and convert reads it back as the same group; --member N\n"
         "takes one member alone. A GAML document goes to JCAMP-DX, X-Y pairs or VELMARAN through the\n"
         "native file it converts to.\n"
         "\nExit status: 0 on success; 1 on a failure, said in one line on standard error; 2 for an unknown\n"
         "command or a wrong number of arguments.\n";
}

}  // namespace host
