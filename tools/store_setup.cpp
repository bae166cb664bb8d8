// The store a command runs on, made ready before it runs: one that
// another user could change is refused, whose registrations would name the
// modules this user runs; and so is a file of settings in it that cannot
// be read whole or holds a line that is not understood.
#include <string>

#include "platform/errors.h"
#include "platform/home.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tools/host.h"
#include "tools/saving.h"

namespace host {

namespace {

// A new home gets the international settings of a typical machine, so that
// the exchange formats read what other programs write (comma-separated X-Y
// pairs). A home whose WIN.INI has an "intl" section keeps it as it is.
void set_up_home() {
  char keys[256] = {};
  if (GetProfileStringA("intl", nullptr, "", keys, sizeof keys) != 0 || !platform::call_report().settings.empty())
    return;
  WriteProfileStringA("intl", "sDecimal", ".");
  WriteProfileStringA("intl", "sList", ",");
  WriteProfileStringA("intl", "sThousand", ",");
}

}  // namespace

std::string settings_problem() {
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  }
  return platform::call_report().settings;
}

std::string store_set_up(platform::StoreUse use) {
  // A store someone else may change could name modules for this user to run.
  if (const std::string problem = platform::store_problem(use); !problem.empty()) return problem;
  // What such a command makes, it writes and reads again.
  if (const std::string refusal = saving::umask_refusal(); use == platform::StoreUse::changing && !refusal.empty())
    return refusal;
  if (const std::string problem = settings_problem(); !problem.empty()) return problem;
  set_up_home();
  return platform::call_report().settings;
}

}  // namespace host
