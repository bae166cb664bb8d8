// The store of the emulated machine: where it is, whether this user may
// trust it, and how files in it are written (whole, through a temporary
// file, under a lock beside them); then the mapping of Windows paths.
#include "platform/home.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/file_internals.h"
#include "platform/usertext.h"

namespace platform {

namespace {

constexpr char kStoreName[] = ".gaml2kov";
// Nothing can be read or made under it, also by root: its parent is not a folder.
constexpr char kNoStore[] = "/dev/null/.gaml2kov";
constexpr char kOwnFolder[] = "set GAML2KOV_HOME to a folder of your own";
constexpr char kWrittenByOthers[] = "may be written by other users";
constexpr char kDefaultListForOthers[] = "has a default access list that lets other users write what is made in it";

// The folders of the store that programs rely on, and of those the ones
// whose files hold settings or modules.
constexpr const char* kStoreFolders[] = {"registry", "windows", "windows/system", "temp", "mutex", "saves"};
constexpr const char* kSettingFolders[] = {"registry", "windows", "windows/system"};

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// The entry `look_up` (getpwuid_r, getgrgid_r or getgrnam_r) finds for
// `key`, its texts kept in `buffer`, which grows until they fit; null
// without one, and `*asked` false where the database could not be asked.
template <typename Key, typename Entry>
const Entry* looked_up(int (*look_up)(Key, Entry*, char*, size_t, Entry**), Key key, Entry* entry,
                       std::vector<char>* buffer, bool* asked = nullptr) {
  buffer->resize(std::max<size_t>(buffer->size(), 16384));
  Entry* found = nullptr;
  int error = 0;
  while ((error = look_up(key, entry, buffer->data(), buffer->size(), &found)) == ERANGE)
    buffer->resize(buffer->size() * 2);
  if (asked != nullptr) *asked = error == 0;
  return error == 0 ? found : nullptr;
}

// The effective user's entry in the password database, its texts kept in
// `buffer`; null without one.
const passwd* password_entry(passwd* entry, std::vector<char>* buffer) {
  return looked_up(getpwuid_r, geteuid(), entry, buffer);
}

// Where the store is and, unless GAML2KOV_HOME names it, the home folder
// it is in, which programs never make (system users have "/nonexistent",
// which is meant never to be made).
struct StoreLocation {
  std::string path;
  std::optional<std::string> home;
};

std::optional<StoreLocation> known_store() {
  if (const char* store = std::getenv("GAML2KOV_HOME"); store != nullptr && *store != '\0')
    return StoreLocation{store, std::nullopt};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return StoreLocation{joined(home, kStoreName), std::string(home)};
  passwd entry;
  std::vector<char> buffer;
  const passwd* found = password_entry(&entry, &buffer);
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return StoreLocation{joined(found->pw_dir, kStoreName), std::string(found->pw_dir)};
}

// Most calls find the folder there: the folders above are made only where
// it could not be made for want of them.
void make_folders(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno != ENOENT) return;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  mkdir(path.c_str(), 0700);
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
// answer, for the life of the object, one check of the store: with many
// accounts a listing costs far more than the rest of the check.
class GroupsOfThisUser {
 public:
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
  bool asked = false;
  if (const group* found = looked_up(getgrgid_r, group_id, &entry, &buffer, &asked)) reach.add(*found, my_name_);
  asked_all = asked_all && asked;
  // The names may grow as they are looked up, should a source answer a
  // name with an entry named otherwise.
  for (size_t each = 0; each < reach.names.size(); ++each) {
    const group* found = looked_up(getgrnam_r, reach.names[each].c_str(), &entry, &buffer, &asked);
    if (found != nullptr && found->gr_gid == group_id) reach.add(*found, my_name_);
    asked_all = asked_all && asked;
  }
  return answers_[group_id] = asked_all && reach.mine && !reach.others;
}

// An access list as the kernel hands it out in the extended attributes
// "system.posix_acl_access" and "system.posix_acl_default": a header, then
// one entry per line of the list, little-endian.
//   header, 4 bytes:  0  4  version, 2
//   entry, 8 bytes:   0  2  tag (kAclOwner to kAclOthers below)
//                     2  2  permissions: 4 read, 2 write, 1 search or run
//                     4  4  the user or group id of a named entry
#pragma pack(push, 1)
struct AclEntry {
  uint16_t tag;
  uint16_t permissions;
  uint32_t id;
};
#pragma pack(pop)
static_assert(sizeof(AclEntry) == 8);
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclOwningGroup = 0x04, kAclGroup = 0x08, kAclMask = 0x10,
                   kAclOthers = 0x20;
constexpr uint16_t kAclWrite = 2;

// What reading an access list of an entry found.
enum class ListFound { none, read, unreadable };

// The access list `name` of the file or folder open as `descriptor`, an
// O_PATH one too (read through /proc/self/fd, or, for a folder, through a
// descriptor opened on it for reading).
ListFound read_access_list(int descriptor, const char* name, std::string* bytes) {
  auto read_with = [&](const std::function<ssize_t(void*, size_t)>& get) {
    for (;;) {
      const ssize_t size = get(nullptr, 0);
      if (size < 0) return errno == ENODATA || errno == ENOTSUP ? ListFound::none : ListFound::unreadable;
      bytes->resize(static_cast<size_t>(size));
      const ssize_t got = get(bytes->data(), bytes->size());
      if (got >= 0) {
        bytes->resize(static_cast<size_t>(got));
        return ListFound::read;
      }
      if (errno != ERANGE) return errno == ENODATA ? ListFound::none : ListFound::unreadable;
    }
  };
  const ListFound found =
      read_with([&](void* value, size_t size) { return fgetxattr(descriptor, name, value, size); });
  if (found != ListFound::unreadable || errno != EBADF) return found;
  const std::string alias = "/proc/self/fd/" + std::to_string(descriptor);
  const ListFound through_proc =
      read_with([&](void* value, size_t size) { return getxattr(alias.c_str(), name, value, size); });
  if (through_proc != ListFound::unreadable) return through_proc;
  const int readable = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return ListFound::unreadable;
  const ListFound through_folder =
      read_with([&](void* value, size_t size) { return fgetxattr(readable, name, value, size); });
  close(readable);
  return through_folder;
}

// Whether the access list lets an account other than this user and root
// write: a named user, the group that owns what the list is applied to
// (`owning_group`) or a named group with a member besides this user, as
// far as the mask lets them, or others. A list that cannot be read may let
// anyone.
bool list_lets_others_write(const std::string& bytes, gid_t owning_group, GroupsOfThisUser* groups) {
  uint32_t version = 0;
  if (bytes.size() < sizeof version || (bytes.size() - sizeof version) % sizeof(AclEntry) != 0) return true;
  std::memcpy(&version, bytes.data(), sizeof version);
  if (version != kAclVersion) return true;
  std::vector<AclEntry> entries((bytes.size() - sizeof version) / sizeof(AclEntry));
  std::memcpy(entries.data(), bytes.data() + sizeof version, entries.size() * sizeof(AclEntry));
  uint16_t mask = 7;
  for (const AclEntry& entry : entries) {
    if (entry.tag == kAclMask) mask = entry.permissions;
  }
  for (const AclEntry& entry : entries) {
    const bool writes = (entry.permissions & kAclWrite) != 0;
    const bool writes_under_mask = writes && (mask & kAclWrite) != 0;
    switch (entry.tag) {
      case kAclOwner: break;
      case kAclUser:
        if (writes_under_mask && entry.id != geteuid() && entry.id != 0) return true;
        break;
      case kAclOwningGroup:
        if (writes_under_mask && !groups->alone(owning_group)) return true;
        break;
      case kAclGroup:
        if (writes_under_mask && !groups->alone(entry.id)) return true;
        break;
      case kAclMask: break;
      case kAclOthers:
        if (writes) return true;
        break;
      default: return true;
    }
  }
  return false;
}

// Whether an account other than this user and root may write the entry
// open as `descriptor`, whose status is `status`: see others_may_write().
bool others_write(int descriptor, const struct stat& status, GroupsOfThisUser* groups) {
  if ((status.st_mode & S_IWOTH) != 0) return true;
  std::string list;
  switch (read_access_list(descriptor, "system.posix_acl_access", &list)) {
    case ListFound::read: return list_lets_others_write(list, status.st_gid, groups);
    case ListFound::unreadable: return true;
    case ListFound::none: break;
  }
  return (status.st_mode & S_IWGRP) != 0 && !groups->alone(status.st_gid);
}

// Whether the folder open as `descriptor` (status `status`) hands what is
// made in it a default access list that lets an account other than this
// user and root write it. The store makes its files 0600, which keeps such
// a list's entries from counting, but a file it replaces keeps the mode of
// the one before, and a user's own files there need not be 0600: such a
// list counts as the entry's own would.
bool default_list_lets_others_write(int descriptor, const struct stat& status, GroupsOfThisUser* groups) {
  if (!S_ISDIR(status.st_mode)) return false;
  std::string list;
  switch (read_access_list(descriptor, "system.posix_acl_default", &list)) {
    case ListFound::read: break;
    case ListFound::unreadable: return true;
    case ListFound::none: return false;
  }
  // What is made in a folder of the set-group-id bit takes the folder's group, else the maker's.
  return list_lets_others_write(list, (status.st_mode & S_ISGID) != 0 ? status.st_gid : getegid(), groups);
}

}  // namespace

bool group_of_this_user_alone(unsigned group_id) { return GroupsOfThisUser().alone(group_id); }

bool others_may_write(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return true;
  GroupsOfThisUser groups;
  return others_write(descriptor, status, &groups);
}

std::string account_name(unsigned user_id) {
  passwd entry;
  std::vector<char> buffer;
  const passwd* found = looked_up(getpwuid_r, static_cast<uid_t>(user_id), &entry, &buffer);
  return found != nullptr ? found->pw_name : "uid " + std::to_string(user_id);
}

std::string changeable_by_others(const std::string& path) {
  constexpr int kMostLinks = 40;  // as the kernel follows
  std::string start = path;
  if (start.empty()) return std::string();
  if (start[0] != '/') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return std::string();
    start = std::string(current) + "/" + start;
  }
  // The folders reached, each with its path and a descriptor, root first;
  // the parts of the path still to go.
  struct Reached {
    std::string path;
    int descriptor;
  };
  std::vector<Reached> folders;
  auto close_all = [&] {
    for (const Reached& folder : folders) close(folder.descriptor);
    folders.clear();
  };
  std::deque<std::string> parts;
  auto add_parts = [&](const std::string& text) {
    std::deque<std::string> added;
    for (size_t at = 0; at <= text.size();) {
      const size_t slash = std::min(text.find('/', at), text.size());
      if (slash > at) added.push_back(text.substr(at, slash - at));
      at = slash + 1;
    }
    parts.insert(parts.begin(), added.begin(), added.end());
  };
  GroupsOfThisUser groups;
  // Why another account could change the entry open as `entry`, reached
  // at `at`, which `status` is left describing; empty where none could. A
  // sticky folder others may write will do, as what is in it must be this
  // user's or root's like every entry on the way.
  auto why = [&](int entry, const std::string& at, struct stat* status) -> std::string {
    if (fstat(entry, status) != 0) return std::string();
    if (status->st_uid != geteuid() && status->st_uid != 0) return at + " belongs to another user";
    if (S_ISLNK(status->st_mode)) return std::string();
    const bool sticky = S_ISDIR(status->st_mode) && (status->st_mode & S_ISVTX) != 0;
    if (!sticky && others_write(entry, *status, &groups)) return at + " " + kWrittenByOthers;
    return std::string();
  };
  std::string answer;
  struct stat status;
  const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return std::string();
  folders.push_back({"/", root});
  if (answer = why(root, "/", &status); !answer.empty()) {
    close_all();
    return answer;
  }
  add_parts(start);
  for (int links = 0; !parts.empty();) {
    const std::string part = parts.front();
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (folders.size() > 1) {
        close(folders.back().descriptor);
        folders.pop_back();
      }
      continue;
    }
    const Reached& folder = folders.back();
    const std::string at = folder.path == "/" ? "/" + part : folder.path + "/" + part;
    int entry = openat(folder.descriptor, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) break;  // dlopen gives the system's reason
    if (fstat(entry, &status) == 0 && S_ISREG(status.st_mode) && parts.empty()) {
      // The file's access list is read through a descriptor open on it.
      const int readable = openat(folder.descriptor, part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (readable >= 0) {
        close(entry);
        entry = readable;
      }
    }
    answer = why(entry, at, &status);
    if (!answer.empty() || (!S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode))) {
      close(entry);
      break;
    }
    if (S_ISDIR(status.st_mode)) {
      folders.push_back({at, entry});
      continue;
    }
    char target[PATH_MAX];
    const ssize_t length = ++links <= kMostLinks ? readlinkat(entry, "", target, sizeof target) : -1;
    close(entry);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) break;
    if (target[0] == '/') {
      while (folders.size() > 1) {
        close(folders.back().descriptor);
        folders.pop_back();
      }
    }
    add_parts(std::string(target, static_cast<size_t>(length)));
  }
  close_all();
  return answer;
}

namespace {

// What another user could change, and why.
struct Finding {
  std::string path;
  std::string why;
  bool mine_to_mend;  // this user's, with only its permissions wrong
  bool default_list = false;  // mended by taking away its default access list, which chmod leaves
};

// Why another user could change what the entry holds, if they could.
// `only_mine`: it must be this user's, root's will not do. `sticky_will_do`:
// a sticky folder others may write is allowed, since they cannot move away
// or replace what is in it (they can make new entries, though). `made_in`:
// what is made in the folder must not be open to others either. `groups`
// tells what a group may write that no one else may.
std::optional<Finding> trust_finding(const std::string& path, bool only_mine, bool sticky_will_do, bool made_in,
                                     GroupsOfThisUser* groups) {
  int entry = open(path.c_str(), O_PATH | O_CLOEXEC);
  struct stat info;
  if (entry < 0 || fstat(entry, &info) != 0) {
    if (entry >= 0) close(entry);
    return std::nullopt;
  }
  // A file's access list is read through a descriptor that reads it, which
  // needs no /proc; a pipe is not waited on, nor is a device opened.
  if (S_ISREG(info.st_mode)) {
    const int readable = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (readable >= 0 && fstat(readable, &opened) == 0 && opened.st_dev == info.st_dev &&
        opened.st_ino == info.st_ino) {
      close(entry);
      entry = readable;
    } else if (readable >= 0) {
      close(readable);
    }
  }
  std::optional<Finding> finding;
  const bool mine = info.st_uid == geteuid();
  const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  if (!mine && (only_mine || info.st_uid != 0)) {
    finding = Finding{path, "belongs to another user", false};
  } else if (!(sticky_will_do && sticky) && others_write(entry, info, groups)) {
    finding = Finding{path, kWrittenByOthers, mine};
  } else if (made_in && default_list_lets_others_write(entry, info, groups)) {
    finding = Finding{path, kDefaultListForOthers, mine, true};
  }
  close(entry);
  return finding;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// How to mend what was found in or above the store, made at `real` (empty
// when it is not made): permissions of this user's own entries are taken
// from the others (chmod lowers an access list's mask, which takes write
// from every entry of the list but the owner's), and default access lists
// are taken away, which chmod cannot do; anything else wants another
// store, since another user's entry may not be trusted. chmod -R and
// setfacl -R do not follow the links they meet, so an entry reached
// through a link is named itself (they follow that).
std::string remedy_for(const std::vector<Finding>& findings, const std::string& real) {
  std::string above, lists_above;
  bool within = false, lists_within = false;
  for (const Finding& finding : findings) {
    if (!finding.mine_to_mend) return kOwnFolder;
    char resolved[PATH_MAX];
    const bool linked = realpath(finding.path.c_str(), resolved) == nullptr || finding.path != resolved;
    if (!real.empty() && !linked &&
        (finding.path == real || finding.path.compare(0, real.size() + 1, real + "/") == 0)) {
      (finding.default_list ? lists_within : within) = true;
    } else {
      (finding.default_list ? lists_above : above) += " " + shell_word(finding.path);
    }
  }
  std::vector<std::string> commands;
  if (!above.empty()) commands.push_back("chmod go-w" + above);
  if (within) commands.push_back("chmod -R go-w " + shell_word(real));
  if (!lists_above.empty()) commands.push_back("setfacl -k" + lists_above);
  if (lists_within) commands.push_back("setfacl -R -k " + shell_word(real));
  std::string joined_commands;
  for (const std::string& command : commands) joined_commands += (joined_commands.empty() ? "" : "; ") + command;
  return "to mend it, run " + joined_commands;
}

// Adds the finding, once: a folder of the store may be listed in another.
void add_once(std::optional<Finding> finding, std::vector<Finding>* findings) {
  if (!finding) return;
  for (const Finding& found : *findings) {
    if (found.path == finding->path) return;
  }
  findings->push_back(std::move(*finding));
}

// What another user could change of what exists of the store's path, resolved
// as `real`: the folders above it and, when `made`, the store with its
// folders and the files that hold settings or modules (nothing in another
// user's store need be named); else the folder the store will be made in,
// where others could make it first.
void add_findings_of_resolved(const std::string& real, bool made, std::vector<Finding>* findings) {
  GroupsOfThisUser groups;
  for (size_t slash = 0; slash != std::string::npos && slash + 1 < real.size(); slash = real.find('/', slash + 1))
    add_once(trust_finding(slash == 0 ? "/" : real.substr(0, slash), false, true, false, &groups), findings);
  if (!made) {
    std::optional<Finding> finding = trust_finding(real, false, false, false, &groups);
    if (finding) finding->why += ", who could make the store first";
    add_once(std::move(finding), findings);
    return;
  }
  if (std::optional<Finding> finding = trust_finding(real, true, false, true, &groups)) {
    const bool others_store = !finding->mine_to_mend;  // the store must be this user's, so it is another's
    add_once(std::move(finding), findings);
    if (others_store) return;
  }
  for (const char* folder : kStoreFolders)
    add_once(trust_finding(real + "/" + folder, true, false, true, &groups), findings);
  for (const char* folder : kSettingFolders) {
    DIR* listing = opendir((real + "/" + folder).c_str());
    if (listing == nullptr) continue;
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      add_once(trust_finding(real + "/" + folder + "/" + name, false, false, false, &groups), findings);
  }
}

// What store_problem() finds another user could change, for the store's
// absolute path without trailing separators: every item, then the remedy.
std::string store_trust_problem(const std::string& store) {
  std::vector<Finding> findings;
  // A link on the way is followed each time the store is used: whoever owns
  // it may point it elsewhere.
  for (size_t slash = store.find('/', 1);; slash = store.find('/', slash + 1)) {
    const std::string part = store.substr(0, slash);
    struct stat info;
    if (lstat(part.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid != geteuid() && info.st_uid != 0)
      findings.push_back({part, "is a link of another user", false});
    if (slash == std::string::npos) break;
  }
  std::string existing = store;
  struct stat info;
  while (stat(existing.c_str(), &info) != 0 && existing != "/") existing = parent_of(existing);
  char resolved[PATH_MAX];
  const std::string real = realpath(existing.c_str(), resolved) != nullptr ? resolved : "";
  if (real.empty()) {
    findings.push_back({existing, "cannot be resolved", false});
  } else {
    add_findings_of_resolved(real, existing == store, &findings);
  }
  if (findings.empty()) return std::string();
  std::string items;
  for (const Finding& finding : findings) items += (items.empty() ? "" : ", ") + finding.path + " " + finding.why;
  return items + ": " + remedy_for(findings, existing == store ? real : "");
}

// The store cannot be `verb` for the system's reason `error` at `path`; the
// remedy is another store, unless `mine` (the store is this user's own, as
// found before) and only the user's own permissions refuse.
std::string unusable(const char* verb, const std::string& path, int error, const std::string& mine) {
  return std::string("cannot be ") + verb + ", " + path + ": " + std::strerror(error) + "; " +
         (error == EACCES && !mine.empty() ? "to mend it, run chmod -R u+rwX " + shell_word(mine)
                                           : std::string(kOwnFolder));
}

// Why the store, at its absolute path, cannot be made or used as `use`
// needs. A missing store is made by the first write, in the folder above,
// but never with its home folder.
std::string use_problem(const StoreLocation& location, const std::string& store, StoreUse use) {
  struct stat info;
  if (stat(store.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return unusable("used", store, ENOTDIR, "");
    const int needed = use == StoreUse::changing ? R_OK | W_OK | X_OK : R_OK | X_OK;
    const char* verb = use == StoreUse::changing ? "changed" : "read";
    if (faccessat(AT_FDCWD, store.c_str(), needed, AT_EACCESS) != 0) return unusable(verb, store, errno, store);
    for (const char* folder : kStoreFolders) {
      const std::string path = store + "/" + folder;
      if (stat(path.c_str(), &info) == 0 && faccessat(AT_FDCWD, path.c_str(), needed, AT_EACCESS) != 0)
        return unusable(verb, path, errno, store);
    }
    return std::string();
  }
  if (errno != ENOENT) return unusable("used", store, errno, "");
  // No folder is made where a link leads: a link on the way that leads to
  // nothing is named.
  for (std::string part = store; part != "/"; part = parent_of(part)) {
    if (lstat(part.c_str(), &info) != 0) continue;
    if (!S_ISLNK(info.st_mode) || stat(part.c_str(), &info) == 0) break;
    char target[PATH_MAX];
    const ssize_t length = readlink(part.c_str(), target, sizeof target);
    return "cannot be made, " + part + ": it is a link to " +
           std::string(target, static_cast<size_t>(length > 0 ? length : 0)) +
           ", which does not exist (make that folder); " + kOwnFolder;
  }
  if (location.home && stat(location.home->c_str(), &info) != 0) return unusable("made", *location.home, errno, "");
  std::string above = parent_of(store);
  while (stat(above.c_str(), &info) != 0) {
    if (errno != ENOENT || above == "/") return unusable("made", above, errno, "");
    above = parent_of(above);
  }
  if (!S_ISDIR(info.st_mode)) return unusable("made", above, ENOTDIR, "");
  if (faccessat(AT_FDCWD, above.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return unusable("made", above, errno, "");
  return std::string();
}

}  // namespace

std::string home_folder() {
  const std::optional<StoreLocation> location = known_store();
  return location ? location->path : kNoStore;
}

std::string home_path(const std::string& name) { return joined(home_folder(), name); }

std::string home_subfolder(const std::string& name) {
  std::string folder = home_path(name);
  make_folders(folder);
  return folder;
}

void watch_account_listings(AccountListingWatch watch) { g_account_listing_watch.store(watch); }

std::string store_problem(StoreUse use) {
  const std::optional<StoreLocation> location = known_store();
  if (!location) {
    return std::string("no home folder is known for this user (HOME is unset and the password database gives none): ") +
           kOwnFolder;
  }
  std::string store = location->path;
  if (store[0] != '/') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return "the current folder cannot be named";
    store = joined(current, store);
  }
  while (store.size() > 1 && store.back() == '/') store.pop_back();
  if (const std::string why = store_trust_problem(store); !why.empty())
    return "the store " + location->path + " is not safe to use, " + why;
  if (const std::string why = use_problem(*location, store, use); !why.empty())
    return "the store " + location->path + " " + why;
  return std::string();
}

namespace {

// Where a file of the store could not be written for want of room (a full
// disk, a quota), the thread's call report says so, naming the store as
// it is named and the file; `error` is the errno of the failed step.
void note_if_no_room(const std::string& path, int error) {
  if (error != ENOSPC && error != EDQUOT) return;
  const std::optional<StoreLocation> location = known_store();
  const std::string store = home_folder();
  if (!location || path.compare(0, store.size() + 1, store + "/") != 0) return;
  call_report().store_full = "the store " + location->path + " has no room for " + path + ": " +
                             std::strerror(error) + "; make room on its disk, and run the command again";
}

}  // namespace

bool replace_whole_file(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  int error = 0;  // of the first step that failed
  auto failed = [&error] {
    if (error == 0) error = errno;
    return false;
  };
  struct stat replaced;
  const mode_t mode = stat(path.c_str(), &replaced) == 0 ? (replaced.st_mode & 07777) : 0600;
  int file = -1;
  {
    // A stop takes the temporary file away from its making on, and its
    // record a kill.
    std::string record_path;
    const int record = begin_record(&record_path);
    StopsHeld held;
    file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
      note_if_no_room(path, errno);
      end_record(record, record_path);
      return false;
    }
    describe_record(record, kRecordedFile, file, "", absolute_path_in(AT_FDCWD, temporary, ""));
    note_temporary(temporary, record, record_path);
    file_step(FileStep::made, temporary.c_str());
  }
  bool written = fchmod(file, mode) == 0 || failed();
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t wrote = write(file, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    written = wrote > 0 || failed();
    if (written) done += static_cast<size_t>(wrote);
    file_step(FileStep::written, temporary.c_str());
  }
  written = (fsync(file) == 0 || failed()) && written;
  file_step(FileStep::flushed, temporary.c_str());
  written = (close(file) == 0 || failed()) && written;
  if (written && (rename(temporary.c_str(), path.c_str()) == 0 || failed())) {
    forget_temporary(temporary);
    file_step(FileStep::renamed, path.c_str());
    flush_folder_of(path);
    return true;
  }
  note_if_no_room(path, error);
  unlink(temporary.c_str());
  forget_temporary(temporary);
  file_step(FileStep::removed, temporary.c_str());
  return false;
}

bool read_whole_file(const std::string& path, std::string* text) {
  text->clear();
  // Opened without waiting for a pipe's writer, and judged by what it is.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0 && errno == ENOENT) return true;
  std::string why;
  struct stat status;
  if (file < 0 || fstat(file, &status) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    why = "it is a folder";
  } else if (!S_ISREG(status.st_mode)) {
    why = "it is not a regular file";
  } else {
    char chunk[4096];
    for (ssize_t got; (got = read(file, chunk, sizeof chunk)) != 0;) {
      if (got > 0) {
        text->append(chunk, static_cast<size_t>(got));
      } else if (errno != EINTR) {
        why = std::strerror(errno);
        break;
      }
    }
  }
  if (file >= 0) close(file);
  if (why.empty()) return true;
  text->clear();
  call_report().settings = "cannot read " + path + ": " + why;
  return false;
}

StoreFileLock::StoreFileLock(const std::string& file)
    : descriptor_(open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  // Tries for a moment first, so that a user whose command waits longer
  // learns what for, rather than see it hang.
  constexpr int kQuickTries = 20;
  constexpr timespec kPause = {0, 50 * 1000 * 1000};
  int mode = LOCK_EX | LOCK_NB;
  for (int tries = 0; descriptor_ >= 0 && flock(descriptor_, mode) != 0;) {
    if (errno == EWOULDBLOCK && ++tries < kQuickTries) {
      nanosleep(&kPause, nullptr);
    } else if (errno == EWOULDBLOCK) {
      std::fprintf(stderr, "%s: waiting for the lock %s.lock, which another program holds\n",
                   program_invocation_short_name, file.c_str());
      mode = LOCK_EX;
    } else if (errno != EINTR) {
      close(descriptor_);
      descriptor_ = -1;
    }
  }
}

StoreFileLock::~StoreFileLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool starts_with_drive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string native_path(const char* windows_path) {
  if (windows_path == nullptr) return std::string();
  std::string path(windows_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (starts_with_drive(path)) {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest[0] != '/') rest = "/" + rest;
    return home_subfolder(std::string("drive_") + drive) + rest;
  }
  return path;
}

std::string base_name(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string lower_case(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace platform
