// The rule of who else may change an entry: its owner, its permissions and
// its access lists, with the accounts they name.
#include "platform/who_else_may_change.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/access_lists.h"
#include "platform/accounts.h"

namespace platform {

namespace {

constexpr char kOthersEntry[] = "belongs to another user";
constexpr char kWrittenByOthers[] = "may be written by other users";
constexpr char kDefaultListForOthers[] = "has a default access list that lets other users write what is made in it";

// Whether the list `name` of the entry open as `descriptor` lets others
// write what it is applied to, which belongs to `owning_group`; `none`
// set where there is no such list.
Verdict list_answer(int descriptor, const char* name, gid_t owning_group, GroupsOfThisUser* groups, bool* none) {
  std::string list;
  switch (read_access_list(descriptor, name, &list)) {
    case ListFound::read:
      return list_lets_others_write(list, owning_group, [groups](unsigned group) { return groups->alone(group); })
                 ? Verdict::unsafe
                 : Verdict::safe;
    case ListFound::unreadable: return Verdict::unknown;
    case ListFound::none: break;
  }
  *none = true;
  return Verdict::safe;
}

// Whether another account may write the entry open as `descriptor`, whose
// status is `status`: by the others' permission, by its access list or,
// without one, by its group's.
Verdict writers_answer(int descriptor, const struct stat& status, GroupsOfThisUser* groups) {
  if ((status.st_mode & S_IWOTH) != 0) return Verdict::unsafe;
  bool none = false;
  const Verdict listed = list_answer(descriptor, "system.posix_acl_access", status.st_gid, groups, &none);
  if (none && (status.st_mode & S_IWGRP) != 0 && !groups->alone(status.st_gid)) return Verdict::unsafe;
  return listed;
}

}  // namespace

Judgement cannot_look(int error) {
  return {Verdict::unknown, "", std::string("cannot be looked at: ") + std::strerror(error)};
}

WhoElseMayChange::WhoElseMayChange() : groups_(std::make_unique<GroupsOfThisUser>()) {}
WhoElseMayChange::~WhoElseMayChange() = default;

Verdict WhoElseMayChange::others_may_write(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return Verdict::unknown;
  return S_ISLNK(status.st_mode) ? Verdict::safe : writers_answer(descriptor, status, groups_.get());
}

Judgement WhoElseMayChange::judge(int descriptor, const Asked& asked) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return cannot_look(errno);
  if (status.st_uid != geteuid() && (asked.only_mine || status.st_uid != 0)) {
    Judgement judged{Verdict::unsafe, "", kOthersEntry};
    judged.others_entry = true;
    return judged;
  }
  if (S_ISLNK(status.st_mode)) return {};
  const bool folder = S_ISDIR(status.st_mode);
  if (!(asked.sticky_will_do && folder && (status.st_mode & S_ISVTX) != 0)) {
    const Verdict writes = writers_answer(descriptor, status, groups_.get());
    if (writes == Verdict::unknown) return cannot_look(errno);
    if (writes == Verdict::unsafe) return {Verdict::unsafe, "", kWrittenByOthers};
  }
  if (asked.default_list_counts && folder) {
    // What is made in a folder of the set-group-id bit takes the folder's group, else the maker's.
    bool none = false;
    const Verdict lets = list_answer(descriptor, "system.posix_acl_default",
                                     (status.st_mode & S_ISGID) != 0 ? status.st_gid : getegid(), groups_.get(), &none);
    if (lets == Verdict::unknown) return cannot_look(errno);
    if (lets == Verdict::unsafe) {
      Judgement judged{Verdict::unsafe, "", kDefaultListForOthers};
      judged.default_list = true;
      return judged;
    }
  }
  return {};
}

}  // namespace platform
