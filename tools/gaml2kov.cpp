// gaml2kov: the host program, our stand-in for the workstation host. It
// registers and unregisters server modules in the registry store of
// $GAML2KOV_HOME, each by the path the user gave (made absolute, links kept,
// so that a link switched later is followed), and converts or tests files
// through "GAML2KOV.FileCnvt", which it creates with CoCreateInstance as any
// COM host does. Before a conversion it checks what it can itself (the input
// opens and is a GAML document, the output folder exists and takes a new
// file, the output is a file that may be replaced and not the input itself),
// so that a user learns which of these is wrong. A failure is one line on
// standard error, naming the HRESULT and what it means where the server gave
// one, and a non-zero exit status; a server that gives no reason is named by
// the path the store gives it, with the command that registers the one built
// beside this program where it is another (of an older build, say). The
// commands it suggests run as printed: installed, through its launcher;
// else through the scripts/run32 of the tree it lies in where the kernel
// cannot run this program itself. A module whose file is gone, which
// cannot unregister itself, is unregistered by removing the classes
// registered to its path. Paths go to the server byte for byte:
// each byte is widened through the ANSI code page, which the server narrows
// them with again. It refuses to start on a store that another user could
// change, whose registrations would name the modules it runs, or that the
// command cannot use as it needs, and fails, naming the file, where a file of
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/home.h"
#include "tools/host.h"
#include "tools/lines.h"

const char lines::kProgram[] = "gaml2kov";

namespace {

using namespace host;

// A command, the arguments it takes and where it is handed off to.
struct Command {
  const char* name;
  int arguments;
  const char* operands;  // their names, as the usage gives them
  const char* use;       // what `COMMAND --help` says after its usage line
  bool more = false;  // takes more than `arguments` too
  int (*run)(const Options& options, int count, char** arguments);
  platform::StoreUse store_use;  // a conversion makes its temporary files in the store
};
constexpr Command kCommands[] = {
    {"convert", 2, "IN OUT", kConvertUse, true,
     [](const Options& options, int count, char** arguments) { return convert_files(options, count, arguments); },
     platform::StoreUse::changing},
    {"validate", 2, "FILE FORMAT", kValidateUse, false,
     [](const Options& options, int, char** arguments) {
       return validate(options.invoked_as, arguments[0], arguments[1]);
     },
     platform::StoreUse::reading},
    {"register", 1, "MODULE", kRegisterUse, false,
     [](const Options&, int, char** arguments) { return run_registration(arguments[0], true); },
     platform::StoreUse::changing},
    {"unregister", 1, "MODULE", kUnregisterUse, false,
     [](const Options&, int, char** arguments) { return run_registration(arguments[0], false); },
     platform::StoreUse::changing},
};

bool asks_for_help(const std::string& argument) { return argument == "--help" || argument == "-h"; }

int misused(const std::string& what) { return lines::misused(what, kUsage); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc > 0) options.invoked_as = argv[0];
  const std::string command = argc > 1 ? argv[1] : "";
  // An option that stands alone does not pass over what follows it.
  if ((asks_for_help(command) || command == "--version") && argc > 2)
    return misused(command + " takes no arguments, but " + argv[2] + " follows it");
  if (asks_for_help(command)) {
    std::fputs(kUsage, stdout);
    std::fputs(help(options.invoked_as).c_str(), stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("gaml2kov " GAML2KOV_VERSION);
    std::fflush(stdout);
    return show_modules();
  }
  const Command* known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const Command& each) { return command == each.name; });
  // convert takes its options anywhere after the command.
  std::vector<char*> arguments(argv, argv + argc);
  if (command == "convert") {
    if (const std::string refusal = take_options(&arguments, &options); !refusal.empty()) return misused(refusal);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
  }
  if (known != std::end(kCommands) && std::any_of(argv + 2, argv + argc, asks_for_help)) {
    std::printf("usage: gaml2kov %s %s\n%s", known->name, known->operands, known->use);
    return 0;
  }
  if (known != std::end(kCommands) && (argc == known->arguments + 2 || (known->more && argc > known->arguments + 2))) {
    if (const std::string refusal = store_set_up(known->store_use); !refusal.empty()) return refuse(refusal);
    const int status = known->run(options, argc - 2, argv + 2);
    // Settings that one met half way could not be read: the command went on without them.
    const std::string& settings = platform::call_report().settings;
    return status == 0 && !settings.empty() ? refuse(settings) : status;
  }
  // An unknown command makes no home.
  if (command.empty()) return misused("name a command");
  if (known == std::end(kCommands)) return misused("unknown command " + command);
  const int given = argc - 2;
  return misused(command + " takes " + (known->more ? "at least " : "") + std::to_string(known->arguments) +
                 " argument" + (known->arguments == 1 ? "" : "s") + ", " + known->operands + ", but " +
                 std::to_string(given) + (given == 1 ? " was" : " were") + " given");
}
