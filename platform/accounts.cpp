// The accounts the rule of who else may change an entry asks about, read
// from the password and group databases by every source they have.
#include "platform/accounts.h"

#include <fcntl.h>
#include <grp.h>
#include <gshadow.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/descriptor.h"
#include "platform/file_internals.h"

namespace platform {

namespace {

// The file the C library reads the shadowed group database from.
constexpr char kShadowGroups[] = "/etc/gshadow";

// The entry `look_up` (getpwuid_r, getgrgid_r, getgrnam_r or getsgnam_r)
// finds for `key`, its texts kept in `buffer`, which grows until they fit;
// null without one, and in `*failure` why the database could not be asked,
// or 0.
template <typename Key, typename Entry>
const Entry* looked_up(int (*look_up)(Key, Entry*, char*, size_t, Entry**), Key key, Entry* entry,
                       std::vector<char>* buffer, int* failure = nullptr) {
  buffer->resize(std::max<size_t>(buffer->size(), 16384));
  Entry* found = nullptr;
  int error = 0;
  while ((error = look_up(key, entry, buffer->data(), buffer->size(), &found)) == ERANGE)
    buffer->resize(buffer->size() * 2);
  if (failure != nullptr) *failure = error;
  return error == 0 ? found : nullptr;
}

// Calls `visit` with every entry of an account database, from all of its
// sources, as `next` (getpwent_r or getgrent_r) reads them after `rewind`
// and before `finish`; false where the database could not be read whole.
template <typename Entry, typename Visit>
bool every_entry(void (*rewind)(), int (*next)(Entry*, char*, size_t, Entry**), void (*finish)(), Visit visit) {
  std::vector<char> buffer(16384);
  Entry entry;
  Entry* found = nullptr;
  int error = 0;
  rewind();
  while ((error = next(&entry, buffer.data(), buffer.size(), &found)) == 0 || error == ERANGE) {
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);  // the same entry comes again
    } else {
      visit(*found);
    }
  }
  finish();
  return error == ENOENT;
}

}  // namespace

const passwd* password_entry(passwd* entry, std::vector<char>* buffer) {
  return looked_up(getpwuid_r, geteuid(), entry, buffer);
}

std::atomic<AccountListingWatch> g_account_listing_watch{nullptr};

void GroupsOfThisUser::list() {
  listed_ = true;
  passwd entry;
  std::vector<char> buffer;
  const passwd* me = password_entry(&entry, &buffer);
  if (me == nullptr) return;
  const uid_t my_id = me->pw_uid;
  my_name_ = me->pw_name;
  my_group_ = me->pw_gid;
  listed_whole_ =
      every_entry<passwd>(setpwent, getpwent_r, endpwent,
                          [&](const passwd& each) {
                            listed_reach_[each.pw_gid].count(each.pw_uid == my_id && my_name_ == each.pw_name);
                          }) &&
      every_entry<group>(setgrent, getgrent_r, endgrent,
                         [&](const group& each) { listed_reach_[each.gr_gid].add(each, my_name_); });
  // Read by name, as each group is looked up by its names below: a source
  // that cannot be listed answers there. The listing ends alike whether
  // the file could be read or not, so the file itself is asked.
  every_entry<sgrp>(setsgent, getsgent_r, endsgent,
                    [&](const sgrp& each) { listed_shadow_reach_[each.sg_namp].add(each, my_name_); });
  const Descriptor shadow(open(kShadowGroups, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  shadow_absent_ = !shadow.is_open() && errno == ENOENT;
  shadow_unreadable_ = !shadow.is_open() && !shadow_absent_;
  if (const AccountListingWatch watch = g_account_listing_watch.load()) watch();
}

bool GroupsOfThisUser::alone(gid_t group_id) {
  if (const auto answered = answers_.find(group_id); answered != answers_.end()) return answered->second;
  if (!listed_) list();
  bool asked_all = listed_whole_;
  GroupReach reach = listed_reach_[group_id];
  if (my_group_ == group_id) reach.mine = true;
  group entry;
  std::vector<char> buffer;
  int failure = 0;
  if (const group* found = looked_up(getgrgid_r, group_id, &entry, &buffer, &failure)) reach.add(*found, my_name_);
  asked_all = asked_all && failure == 0;
  // The names may grow as they are looked up, should a source answer a
  // name with an entry named otherwise.
  for (size_t each = 0; each < reach.names.size(); ++each) {
    const group* found = looked_up(getgrnam_r, reach.names[each].c_str(), &entry, &buffer, &failure);
    if (found != nullptr && found->gr_gid == group_id) reach.add(*found, my_name_);
    asked_all = asked_all && failure == 0;
  }
  sgrp shadow_entry;
  for (const std::string& name : reach.names) {
    if (const auto listed = listed_shadow_reach_.find(name); listed != listed_shadow_reach_.end())
      reach.add(listed->second);
    if (const sgrp* found = looked_up(getsgnam_r, name.c_str(), &shadow_entry, &buffer, &failure))
      reach.add(*found, my_name_);
    // The file's own failures, which its check above decides on: not there,
    // or not to be read.
    asked_all = asked_all && (failure == 0 || (failure == ENOENT && shadow_absent_) ||
                              (failure == EACCES && shadow_unreadable_));
  }
  const bool private_group = group_id == my_group_ && reach.names == std::vector<std::string>{my_name_} &&
                             listed_reach_[group_id].entries <= 1;
  const bool members_known = !shadow_unreadable_ || private_group;
  return answers_[group_id] = asked_all && members_known && reach.mine && !reach.others;
}

bool group_of_this_user_alone(unsigned group_id) { return GroupsOfThisUser().alone(group_id); }

std::string account_name(unsigned user_id) {
  passwd entry;
  std::vector<char> buffer;
  const passwd* found = looked_up(getpwuid_r, static_cast<uid_t>(user_id), &entry, &buffer);
  return found != nullptr ? found->pw_name : "uid " + std::to_string(user_id);
}

void watch_account_listings(AccountListingWatch watch) { g_account_listing_watch.store(watch); }

}  // namespace platform
