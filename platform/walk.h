// Paths a user hands (an input, an output and its folder, a module) walked
// one name at a time, each link followed by hand, and the one rule of who
// besides this user may change a file or folder. The host, the save, the
// store and the module loader call them: a name the kernel resolved whole
// could pass through a link that someone else planted, and a check that
// could not look must not pass for one that found nothing.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

// What the rule answers: nobody but this user (and root) may change the
// entry, someone may, or that could not be told.
enum class Verdict { safe, unsafe, unknown };

struct Judgement {
  Verdict verdict = Verdict::safe;
  // The entry at fault as the walk reached it (empty where the caller
  // judged a descriptor it named itself), and why, in words that follow
  // its path: "belongs to another user", "may be written by other users",
  // "has a default access list that ...", or for `unknown` "cannot be
  // looked at: REASON".
  std::string at;
  std::string why;
  bool others_entry = false;  // unsafe since it is not this user's
  bool default_list = false;  // unsafe only through its default access list
};

// What the rule asks beyond the entry's owner and who may write it.
struct Asked {
  bool only_mine = false;       // root's entry will not do
  bool sticky_will_do = true;   // a sticky folder others may write passes: they cannot rename what is in it
  bool made_in = false;         // a folder's default access list counts, as it gives what is made in it
};

class GroupsOfThisUser;

// Who else may change an entry: an account other than this user and root
// may, where the entry is not this user's or root's, or where its others'
// permission, its group's (unless this user is the group's only member) or
// its access list, as far as the list's mask lets it, lets such an account
// write it. An access list that cannot be read answers `unknown`. The
// accounts are asked once for the life of the object, which is one check.
class WhoElseMayChange {
 public:
  WhoElseMayChange();
  ~WhoElseMayChange();
  WhoElseMayChange(const WhoElseMayChange&) = delete;
  WhoElseMayChange& operator=(const WhoElseMayChange&) = delete;

  // The entry open as `descriptor` (an O_PATH one will do); a link's own
  // permissions mean nothing, so only its owner counts.
  Judgement of(int descriptor, const Asked& asked = {});

 private:
  std::unique_ptr<GroupsOfThisUser> groups_;
};

// The answer of a check that could not look, for the system's reason `error`.
Judgement cannot_look(int error);

// The end of a walk: what the path leads to, open, and the folder it is in.
class Reached {
 public:
  Reached() = default;
  Reached(Reached&& other) noexcept;
  Reached& operator=(Reached&& other) noexcept;
  Reached(const Reached&) = delete;
  Reached& operator=(const Reached&) = delete;
  ~Reached();

  int folder = -1;   // O_PATH, of the folder the last name is in; -1 where the path names a folder by "/", "." or ".."
  int entry = -1;    // O_PATH, of what the path leads to, never a link; -1 where nothing is there
  std::string name;  // the last name, in `folder`
  std::string path;  // the path as reached, each link replaced by where it leads
  bool through_link = false;  // the last name is where a link led
  int links = 0;              // how many links the walk followed
  // Why the walk stopped short, or ERROR_SUCCESS; `error_number` is the
  // system's reason. ERROR_SYMLINK_CLASS_DISABLED: a link another user
  // planted (see walk_path); ERROR_ACCESS_DENIED with `judgement` not safe:
  // the visit refused an entry.
  DWORD error = ERROR_SUCCESS;
  int error_number = 0;
  Judgement judgement;
};

// Called with each entry a walk reaches, in order: the folder it starts in
// (with every folder above it, for a relative path), each folder and link
// on the way and the end. Any answer but `safe` stops the walk.
using WalkVisit = std::function<Judgement(int descriptor, const std::string& at)>;

// Walks the native `path` one name at a time from the current folder (a
// relative path, whose folder needs no name) or the root, never letting the
// kernel follow a link: each link met is followed by hand, a relative target
// from the folder the link is in, at most 40 (then ERROR_CANT_RESOLVE_FILENAME),
// and the last name too. A path that begins "/dev/fd/N/" starts in the
// folder this process holds open as N. Anyone may make a link in a sticky
// folder others may write (/tmp), so a link there is followed only where it
// is this user's or the folder owner's, as the kernel's
// fs.protected_symlinks has it, whatever that setting says: any other
// stops the walk (ERROR_SYMLINK_CLASS_DISABLED), and call_report() names the
// link and its owner. Only the descriptors of the folder reached and of
// the entry in it are held at a time.
Reached walk_path(const std::string& path, const WalkVisit& visit = nullptr);

// Why an account other than this user and root could change what the
// native path leads to, as a module is loaded from it: every folder and
// link on the way and the file, judged by WhoElseMayChange with a sticky
// folder allowed, and for a relative path every folder above the current
// one. Safe where none could, also where the path leads nowhere, which
// loading it then tells; `unknown` where an entry on the way could not be
// looked at (the walk's `at` and the reason in `why`).
Judgement who_else_may_change(const std::string& path);

// Whether this user is the group's only member, so that what it may write
// no one else may: no other account reaches it by any entry of the account
// databases, and this user does.
bool group_of_this_user_alone(unsigned group_id);

// The name of the account with the id, or "uid N" where it has none.
std::string account_name(unsigned user_id);

// For tests only: `watch` is called each time a check has listed the
// password and group databases whole. Null stops watching.
using AccountListingWatch = void (*)();
void watch_account_listings(AccountListingWatch watch);

}  // namespace platform
