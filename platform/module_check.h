// Whether an account other than this user and root could change what a
// module's path leads to before it is loaded, or put one there.
#pragma once
#include <string>

#include "platform/who_else_may_change.h"

namespace platform {

// Why an account other than this user and root could change what the
// native path leads to, as a module is loaded from it: every folder and
// link on the way and the file, judged by WhoElseMayChange with a sticky
// folder allowed, and for a relative path every folder above the current
// one; a link the walk does not follow is another's. Where nothing is at
// the path, the folder the walk stopped in is judged with no sticky folder
// allowed, as whoever may make an entry there could put a module in place
// between this check and the load. `unknown` where an entry on the way
// could not be looked at (the walk's `at` and the reason in `why`).
Judgement module_path_judgement(const std::string& path);

}  // namespace platform
