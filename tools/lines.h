// The lines both programs of the command line (gaml2kov and kovinfo) say
// on standard error: each starts with the program's name and is kept on
// one line whatever the paths in it hold; a failure's line comes with the
// status it ends with.
#pragma once
#include <string>

namespace lines {

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// The name each line starts with, defined beside each program's main().
extern const char kProgram[];

// The line as said ("gaml2kov: ..."), without its line end.
std::string line(const std::string& what);
// Says the line.
void say(const std::string& what);
// Says why, and gives the status of a failure.
int refuse(const std::string& what);
// Says how the command line is wrong, then the usage; the status of a misuse.
int misused(const std::string& what, const char* usage);

}  // namespace lines
