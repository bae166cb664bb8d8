// The host's own lines on standard error, each kept on one line.
#include <cstdio>
#include <string>

#include "platform/usertext.h"
#include "tools/host.h"
#include "tools/opening.h"

namespace host {

void say(const std::string& what) { std::fprintf(stderr, "gaml2kov: %s\n", platform::one_line(what).c_str()); }

int refuse(const std::string& what) {
  say(what);
  return kFailed;
}

int hold_input(opening::HandedPath* input, const char* named, const char* cannot_open) {
  const std::string refusal = opening::input_refusal(input, named, cannot_open);
  return refusal.empty() ? 0 : refuse(refusal);
}

}  // namespace host
