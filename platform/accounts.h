// The accounts the rule of who else may change an entry asks about: whether
// a group has this user as its only member, and an account's name.
#pragma once
#include <grp.h>
#include <gshadow.h>
#include <sys/types.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Whether a group's password field lets in whoever knows the password, as
// newgrp and sg take it: a field that is empty lets in no one but members
// (newgrp then asks no one for a password), and one that starts with '!'
// or '*' is locked. `shadowed` is the group database's own field, where "x"
// says that the password is kept in the shadowed group database.
inline bool password_lets_in(const char* password, bool shadowed) {
  if (password == nullptr || password[0] == '\0' || password[0] == '!' || password[0] == '*') return false;
  return !(shadowed && std::string(password) == "x");
}

// Who reaches a group id by the entries that name it: this user, another
// account, and the names those entries give the group.
struct GroupReach {
  bool mine = false;
  bool others = false;
  std::vector<std::string> names;
  int entries = 0;  // entries of the group database with the id, as listed

  void count(bool is_me) { (is_me ? mine : others) = true; }
  void count_all(char* const* accounts, const std::string& my_name) {
    for (char* const* account = accounts; account != nullptr && *account != nullptr; ++account)
      count(my_name == *account);
  }
  // Counts the members an entry of the group database lists, and anyone
  // its password lets in, and keeps its name.
  void add(const group& entry, const std::string& my_name) {
    ++entries;
    if (std::find(names.begin(), names.end(), entry.gr_name) == names.end()) names.push_back(entry.gr_name);
    count_all(entry.gr_mem, my_name);
    others = others || password_lets_in(entry.gr_passwd, true);
  }
  // Counts the members and the administrators (who may make anyone a
  // member) an entry of the shadowed group database lists, and anyone its
  // password lets in.
  void add(const sgrp& entry, const std::string& my_name) {
    count_all(entry.sg_mem, my_name);
    count_all(entry.sg_adm, my_name);
    others = others || password_lets_in(entry.sg_passwd, false);
  }
  void add(const GroupReach& other) {
    mine = mine || other.mine;
    others = others || other.others;
  }
};

// Which groups have this user as their only member: no other account
// reaches the group by any entry, neither as primary group in the password
// database nor as a member of any entry with its id in the group database
// (which may hold the id more than once, under other names or from other
// sources), nor as a member or administrator in the shadowed group
// database (/etc/gshadow, whose members newgrp and sg let in), nor by a
// password of either that is not locked, which lets in anyone who knows
// it; and this user does. What such a group may write no one else may. A
// source may answer look-ups that it cannot list (a directory service with
// enumeration off), so besides the listing of every entry the group is
// looked up by id and by each name it has, and this user's own entry by
// id; a group that any of them shows with another member is shared.
// Where /etc/gshadow is there but cannot be read (it is root's and the
// shadow group's), its members cannot all be known, and a group counts as
// shared, but for this user's private group (its name this user's, the
// user's primary group, and no other entry with its id), which useradd
// makes with no member, administrator or password there and only root
// could give one: else no group-writable file of an ordinary user under
// umask 002 would pass, the clone of this system among them. A second
// entry of the id, under another name, may have members or a password
// named only in /etc/gshadow, which newgrp and sg let in to the id. The listing is read on first need and kept, with
// each group's answer, for the life of the object, one check: with many
// accounts a listing costs far more than the rest of the check.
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
  bool shadow_absent_ = false;      // /etc/gshadow is not there
  bool shadow_unreadable_ = false;  // /etc/gshadow is there, but may not be read
  std::string my_name_;
  gid_t my_group_ = 0;
  std::map<gid_t, GroupReach> listed_reach_;
  std::map<std::string, GroupReach> listed_shadow_reach_;  // by group name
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
