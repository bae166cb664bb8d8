// The lines both programs say on standard error (see lines.h).
#include "tools/lines.h"

#include <cstdio>
#include <string>

#include "platform/usertext.h"

namespace lines {

std::string line(const std::string& what) { return std::string(kProgram) + ": " + platform::one_line(what); }

void say(const std::string& what) { std::fprintf(stderr, "%s\n", line(what).c_str()); }

int refuse(const std::string& what) {
  say(what);
  return kFailed;
}

int misused(const std::string& what, const char* usage) {
  say(what);
  std::fputs(usage, stderr);
  return kBadUsage;
}

}  // namespace lines
