// The check of a module's path before it is loaded.
#include "platform/module_check.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/walk.h"

namespace platform {

namespace {

// The path of the folder that the entry at `path` is in.
std::string folder_part(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Judgement module_path_judgement(const std::string& path) {
  WhoElseMayChange rule;
  // A relative path is judged from the root where the current folder can
  // be named, else from the current folder up.
  std::string start = path;
  char current[PATH_MAX];
  if (!path.empty() && path[0] != '/' && getcwd(current, sizeof current) != nullptr)
    start = std::string(current) + (current[1] == '\0' ? "" : "/") + path;
  const Reached reached = walk_path(start, [&](int descriptor, const std::string& at) {
    Judgement judged = rule.judge(descriptor);
    judged.at = at;
    return judged;
  });
  Judgement judged;
  switch (reached.end) {
    case WalkEnd::reached: return judged;
    case WalkEnd::entry_refused: return reached.judgement;
    case WalkEnd::link_refused:
      judged = {Verdict::unsafe, reached.path, "belongs to another user"};
      judged.others_entry = true;
      return judged;
    case WalkEnd::absent:
    case WalkEnd::failed: break;
  }
  switch (reached.error_number) {
    case 0:
    case ENOENT: break;
    case ENOTDIR:
    case EACCES:
    case ENAMETOOLONG:
    case ELOOP: return judged;  // loading it tells, for the same reason
    default:
      judged = cannot_look(reached.error_number);
      judged.at = reached.path;
      return judged;
  }
  if (!reached.folder.is_open()) return judged;
  Asked asked;
  asked.sticky_will_do = false;  // anyone who may make an entry there may make the module
  judged = rule.judge(reached.folder.get(), asked);
  if (judged.verdict != Verdict::safe) judged.at = folder_part(reached.path);
  return judged;
}

}  // namespace platform
