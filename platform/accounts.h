// The accounts the rule of who else may change an entry asks about: whether
// a group has this user as its only member, and an account's name.
#pragma once
#include <grp.h>
#include <sys/types.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Who reaches a group id by the entries that name it: this user, another
// account, and the names those entries give the group.
struct GroupReach {
  bool mine = false;
  bool others = false;
  std::vector<std::string> names;

  void count(bool is_me) { (is_me ? mine : others) = true; }
  // Counts the members an entry of the group database lists, and keeps its name.
  void add(const group& entry, const std::string& my_name) {
    if (std::find(names.begin(), names.end(), entry.gr_name) == names.end()) names.push_back(entry.gr_name);
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
      count(my_name == *member);
  }
};

// Which groups have this user as their only member: no other account
// reaches the group by any entry, neither as primary group in the password
// database nor as a member of any entry with its id in the group database
// (which may hold the id more than once, under other names or from other
// sources), and this user does. What such a group may write no one else
// may. A source may answer look-ups that it cannot list (a directory
// service with enumeration off), so besides the listing of every entry the
// group is looked up by id and by each name it has, and this user's own
// entry by id; a group that any of them shows with another member is
// shared. The listing is read on first need and kept, with each group's
// answer, for the life of the object, one check: with many accounts a
// listing costs far more than the rest of the check.
class GroupsOfThisUser {
 public:
  GroupsOfThisUser() = default;
  GroupsOfThisUser(const GroupsOfThisUser&) = delete;
  GroupsOfThisUser& operator=(const GroupsOfThisUser&) = delete;

  bool alone(gid_t group_id);

 private:
  void list();

  bool listed_ = false;
  bool listed_whole_ = false;  // every entry read, and this user's entry found
  std::string my_name_;
  gid_t my_group_ = 0;
  std::map<gid_t, GroupReach> listed_reach_;
  std::map<gid_t, bool> answers_;
};

// Whether this user is the group's only member (see GroupsOfThisUser).
bool group_of_this_user_alone(unsigned group_id);

// The name of the account with the id, or "uid N" where it has none.
std::string account_name(unsigned user_id);

// For tests only: `watch` is called each time a check has listed the
// password and group databases whole. Null stops watching.
using AccountListingWatch = void (*)();
void watch_account_listings(AccountListingWatch watch);

}  // namespace platform
