// The one rule of who besides this user may change a file or folder, which
// every check of a path asks: the host's, the save's, the store's and the
// module loader's.
#pragma once
#include <memory>
#include <string>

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
  bool default_list_counts = false;  // a folder's default access list counts, as it gives what is made in it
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

  // Judges the entry open as `descriptor` (an O_PATH one will do); a
  // link's own permissions mean nothing, so only its owner counts.
  Judgement judge(int descriptor, const Asked& asked = {});

  // Whether an account other than this user and root may write the entry
  // open as `descriptor` by its permissions or access list, whoever owns it.
  Verdict others_may_write(int descriptor);

 private:
  std::unique_ptr<GroupsOfThisUser> groups_;
};

// The answer of a check that could not look, for the system's reason `error`.
Judgement cannot_look(int error);

}  // namespace platform
