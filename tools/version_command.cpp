// `gaml2kov --version`: after the version, each module the store
// registers.
#include <cstdio>
#include <string>

#include "platform/home.h"
#include "platform/registry.h"
#include "platform/usertext.h"
#include "tools/host.h"
#include "tools/modules.h"
#include "tools/saving.h"

namespace host {

// What `gaml2kov --version` says after the version: each module the store
// registers, by its path, and whether it is the one built beside this
// program, so that a user tells an upgrade's modules from an earlier one's.
int show_modules() {
  if (const std::string problem = platform::store_problem(platform::StoreUse::reading); !problem.empty())
    return refuse(problem);
  if (const std::string problem = settings_problem(); !problem.empty()) return refuse(problem);
  std::printf("modules registered in the store %s:\n", platform::one_line(platform::home_folder()).c_str());
  for (const Module* module : {&kServer, &kReader, &kWriter}) {
    const std::string registered = platform::registered_server(*module->clsid);
    std::string which;
    if (registered.empty()) {
      which = "not registered";
    } else if (const std::string built = built_beside(*module); is_gone(registered)) {
      which = registered + " (its file is gone)";
    } else if (built.empty()) {
      which = registered;
    } else {
      const bool here = saving::identity_of(registered) == saving::identity_of(built);
      which = registered + (here ? " (the one built beside this program)" : " (not the one built beside this program)");
    }
    std::printf("  %s: %s\n", module->what, platform::one_line(which).c_str());
  }
  return 0;
}


}  // namespace host
