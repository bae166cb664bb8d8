// Paths walked one name at a time and the rule of who else may change what
// they lead to: the access lists and the account databases the rule reads,
// the walk that follows links by hand under the sticky-folder rule, and the
// module check that judges every entry on a path.
#include "platform/walk.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_internals.h"

namespace platform {

namespace {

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

}  // namespace

const passwd* password_entry(passwd* entry, std::vector<char>* buffer) {
  return looked_up(getpwuid_r, geteuid(), entry, buffer);
}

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


namespace {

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
// far as the mask lets them, or others. A list of a form the kernel does
// not hand out may let anyone.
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

constexpr char kOthersEntry[] = "belongs to another user";
constexpr char kWrittenByOthers[] = "may be written by other users";
constexpr char kDefaultListForOthers[] = "has a default access list that lets other users write what is made in it";

}  // namespace

Judgement cannot_look(int error) {
  return {Verdict::unknown, "", std::string("cannot be looked at: ") + std::strerror(error)};
}

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows

// The names of `text` between its slashes, put before those still to go.
void put_first(const std::string& text, std::deque<std::string>* parts) {
  std::deque<std::string> added;
  for (size_t at = 0; at <= text.size();) {
    const size_t slash = std::min(text.find('/', at), text.size());
    if (slash > at) added.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  parts->insert(parts->begin(), added.begin(), added.end());
}

// The path of `name` in the folder whose path is `folder` ("" the current one).
std::string joined_text(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The path of the folder above the folder whose path is `folder`.
std::string text_above(const std::string& folder) {
  if (folder == "/") return folder;
  const size_t slash = folder.find_last_of('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (folder.empty() || last == "..") return joined_text(folder, "..");
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// The descriptor that a path beginning "/dev/fd/N" (then a slash or its
// end) names its start by, where this process holds N open; -1 elsewhere.
// `rest` is where the path goes on after it.
int held_start(const std::string& path, size_t* rest) {
  constexpr char kHeld[] = "/dev/fd/";
  constexpr size_t kHeldLength = sizeof kHeld - 1;
  if (path.compare(0, kHeldLength, kHeld) != 0) return -1;
  size_t end = kHeldLength;
  while (end < path.size() && end - kHeldLength < 9 && path[end] >= '0' && path[end] <= '9') ++end;
  if (end == kHeldLength || (end < path.size() && path[end] != '/')) return -1;
  const int descriptor = std::atoi(path.c_str() + kHeldLength);
  if (fcntl(descriptor, F_GETFD) < 0) return -1;
  *rest = end;
  return descriptor;
}

// Whether the link (`status` as fstat gave it) at `at` may be followed
// from the folder open as `folder`; where it may not, the call report
// names it and its owner. See walk_path.
bool link_followed(int folder, const struct stat& status, const std::string& at) {
  if (status.st_uid == geteuid()) return true;
  struct stat folder_status;
  constexpr mode_t kSharedSticky = S_ISVTX | S_IWOTH;
  if (fstat(folder, &folder_status) == 0 &&
      ((folder_status.st_mode & kSharedSticky) != kSharedSticky || folder_status.st_uid == status.st_uid))
    return true;
  CallReport& report = call_report();
  report.unfollowed_link = at;
  report.unfollowed_link_owner = account_name(status.st_uid);
  return false;
}

// Visits the folder open as `start`, whose path is `text`, and every folder
// above it to the root, holding one at a time; what the first that is not
// safe answers, or safe.
Judgement visit_upwards(int start, std::string text, const WalkVisit& visit) {
  struct stat root, status;
  if (stat("/", &root) != 0) return cannot_look(errno);
  int at = fcntl(start, F_DUPFD_CLOEXEC, 0);
  while (at >= 0) {
    Judgement judged = visit(at, text.empty() ? "." : text);
    if (judged.verdict == Verdict::safe && fstat(at, &status) != 0) {
      judged = cannot_look(errno);
      judged.at = text;
    }
    if (judged.verdict != Verdict::safe || (status.st_dev == root.st_dev && status.st_ino == root.st_ino)) {
      close(at);
      return judged;
    }
    const int above = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A folder that is its own parent is this process's root (a chroot's),
    // whatever "/" names: nothing above it can be reached.
    struct stat up;
    const bool own_parent = above >= 0 && fstat(above, &up) == 0 && up.st_dev == status.st_dev &&
                            up.st_ino == status.st_ino;
    close(at);
    if (own_parent) {
      close(above);
      return judged;
    }
    at = above;
    text = text_above(text);
  }
  Judgement judged = cannot_look(errno);
  judged.at = text;
  return judged;
}

}  // namespace

WhoElseMayChange::WhoElseMayChange() : groups_(std::make_unique<GroupsOfThisUser>()) {}
WhoElseMayChange::~WhoElseMayChange() = default;

Judgement WhoElseMayChange::of(int descriptor, const Asked& asked) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return cannot_look(errno);
  if (status.st_uid != geteuid() && (asked.only_mine || status.st_uid != 0)) {
    Judgement judged{Verdict::unsafe, "", kOthersEntry};
    judged.others_entry = true;
    return judged;
  }
  if (S_ISLNK(status.st_mode)) return {};
  const bool folder = S_ISDIR(status.st_mode);
  // Whether the list `name` lets others write what it is applied to, which
  // belongs to `owning_group`; `none` where there is no such list.
  auto list_answer = [&](const char* name, gid_t owning_group, bool* none) {
    std::string list;
    switch (read_access_list(descriptor, name, &list)) {
      case ListFound::read:
        return list_lets_others_write(list, owning_group, groups_.get()) ? Verdict::unsafe : Verdict::safe;
      case ListFound::unreadable: return Verdict::unknown;
      case ListFound::none: break;
    }
    *none = true;
    return Verdict::safe;
  };
  if (!(asked.sticky_will_do && folder && (status.st_mode & S_ISVTX) != 0)) {
    bool none = false;
    Verdict writes = (status.st_mode & S_IWOTH) != 0
                         ? Verdict::unsafe
                         : list_answer("system.posix_acl_access", status.st_gid, &none);
    if (none && (status.st_mode & S_IWGRP) != 0 && !groups_->alone(status.st_gid)) writes = Verdict::unsafe;
    if (writes == Verdict::unknown) return cannot_look(errno);
    if (writes == Verdict::unsafe) return {Verdict::unsafe, "", kWrittenByOthers};
  }
  if (asked.made_in && folder) {
    // What is made in a folder of the set-group-id bit takes the folder's group, else the maker's.
    bool none = false;
    const Verdict lets =
        list_answer("system.posix_acl_default", (status.st_mode & S_ISGID) != 0 ? status.st_gid : getegid(), &none);
    if (lets == Verdict::unknown) return cannot_look(errno);
    if (lets == Verdict::unsafe) {
      Judgement judged{Verdict::unsafe, "", kDefaultListForOthers};
      judged.default_list = true;
      return judged;
    }
  }
  return {};
}

Reached::Reached(Reached&& other) noexcept { *this = std::move(other); }

Reached& Reached::operator=(Reached&& other) noexcept {
  std::swap(folder, other.folder);
  std::swap(entry, other.entry);
  name = std::move(other.name);
  path = std::move(other.path);
  through_link = other.through_link;
  links = other.links;
  error = other.error;
  error_number = other.error_number;
  judgement = std::move(other.judgement);
  return *this;
}

Reached::~Reached() {
  if (folder >= 0) close(folder);
  if (entry >= 0) close(entry);
}

Reached walk_path(const std::string& path, const WalkVisit& visit) {
  Reached reached;
  auto stopped = [&](int error, const std::string& at) {
    reached.error = error_from_errno(error);
    reached.error_number = error;
    reached.path = at;
  };
  size_t from = 0;
  int folder = -1;
  std::string folder_text;
  if (const int held = held_start(path, &from); held >= 0) {
    folder = fcntl(held, F_DUPFD_CLOEXEC, 0);
    folder_text = path.substr(0, from);
  } else if (!path.empty()) {
    folder_text = path[0] == '/' ? "/" : "";
    folder = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  } else {
    errno = ENOENT;
  }
  if (folder < 0) {
    stopped(errno, path.empty() || !folder_text.empty() ? folder_text : ".");
    return reached;
  }
  if (visit) {
    Judgement judged = folder_text == "/" ? visit(folder, folder_text) : visit_upwards(folder, folder_text, visit);
    if (judged.verdict != Verdict::safe) {
      close(folder);
      if (judged.at.empty()) judged.at = folder_text;
      stopped(EACCES, judged.at);
      reached.judgement = std::move(judged);
      return reached;
    }
  }
  std::deque<std::string> parts;
  put_first(path.substr(from), &parts);
  for (int& links = reached.links;;) {
    if (parts.empty()) {  // the path names a folder by "/", "." or ".."
      reached.entry = folder;
      reached.path = folder_text.empty() ? "." : folder_text;
      return reached;
    }
    const std::string part = parts.front();
    parts.pop_front();
    if (part == ".") continue;
    const std::string at = part == ".." ? text_above(folder_text) : joined_text(folder_text, part);
    const int opened = part == ".." ? openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                    : openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (opened < 0 || fstat(opened, &status) != 0) {
      const int error = errno;
      if (opened >= 0) close(opened);
      if (error == ENOENT && parts.empty()) {  // nothing there yet, as an output may be
        reached.folder = folder;
        reached.name = part;
        reached.path = at;
        return reached;
      }
      close(folder);
      stopped(error, at);
      return reached;
    }
    Judgement judged;
    if (visit && S_ISREG(status.st_mode)) {
      // A file's access list is read through a descriptor that reads it,
      // which needs no /proc; where there is none, through the one held.
      const int readable = openat(folder, part.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
      struct stat read_status;
      const bool same = readable >= 0 && fstat(readable, &read_status) == 0 &&
                        read_status.st_dev == status.st_dev && read_status.st_ino == status.st_ino;
      judged = visit(same ? readable : opened, at);
      if (readable >= 0) close(readable);
    } else if (visit) {
      judged = visit(opened, at);
    }
    if (judged.verdict != Verdict::safe) {
      close(opened);
      close(folder);
      stopped(EACCES, at);
      if (judged.at.empty()) judged.at = at;
      reached.judgement = std::move(judged);
      return reached;
    }
    if (S_ISLNK(status.st_mode)) {
      char target[PATH_MAX];
      ssize_t length = -1;
      errno = ELOOP;
      if (!link_followed(folder, status, at)) {
        close(opened);
        close(folder);
        reached.error = ERROR_SYMLINK_CLASS_DISABLED;
        reached.path = at;
        return reached;
      }
      if (++links <= kMostLinks) length = readlinkat(opened, "", target, sizeof target);
      close(opened);
      if (length == static_cast<ssize_t>(sizeof target)) errno = ENAMETOOLONG;
      if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) {
        close(folder);
        stopped(length == 0 ? ENOENT : errno, at);
        return reached;
      }
      reached.through_link = reached.through_link || parts.empty();
      if (target[0] == '/') {
        const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        if (root < 0) {
          stopped(errno, "/");
          return reached;
        }
        folder = root;
        folder_text = "/";
      }
      put_first(std::string(target, static_cast<size_t>(length)), &parts);
      continue;
    }
    if (S_ISDIR(status.st_mode) && (!parts.empty() || part == "..")) {
      close(folder);
      folder = opened;
      folder_text = at;
      continue;
    }
    if (!parts.empty()) {
      close(opened);
      close(folder);
      stopped(ENOTDIR, at);
      return reached;
    }
    reached.folder = folder;
    reached.entry = opened;
    reached.name = part;
    reached.path = at;
    return reached;
  }
}

Judgement who_else_may_change(const std::string& path) {
  WhoElseMayChange rule;
  // A relative path is judged from the root where the current folder can
  // be named, else from the current folder up.
  std::string start = path;
  char current[PATH_MAX];
  if (!path.empty() && path[0] != '/' && getcwd(current, sizeof current) != nullptr) start = joined_text(current, path);
  const Reached reached = walk_path(start, [&](int descriptor, const std::string& at) {
    Judgement judged = rule.of(descriptor);
    judged.at = at;
    return judged;
  });
  if (reached.judgement.verdict != Verdict::safe) return reached.judgement;
  switch (reached.error_number) {
    case 0:
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case ENAMETOOLONG:
    case ELOOP: return {};  // loading it tells, for the same reason
    default: break;
  }
  Judgement judged = cannot_look(reached.error_number);
  judged.at = reached.path;
  return judged;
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
