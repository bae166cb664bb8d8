// Paths a user hands (an input, an output and its folder, a module, the
// store) walked one name at a time, each link followed by hand. The host,
// the save, the store and the module loader call it: a name the kernel
// resolved whole could pass through a link that someone else planted, and
// a walk that stopped short must not pass for one that found nothing.
#pragma once
#include <functional>
#include <string>

#include "platform/descriptor.h"
#include "platform/errors.h"
#include "platform/who_else_may_change.h"
#include "platform/wintypes.h"

namespace platform {

// How a walk ended: the one result every caller compares.
enum class WalkEnd {
  reached,        // `entry` is what the path leads to
  absent,         // nothing is at the last name (`name`, in `folder`), as an output may be
  link_refused,   // another account's link, in a sticky folder others may write or at the last name (see walk_path)
  entry_refused,  // the visit answered otherwise than safe; `judgement` says why
  failed,         // the system stopped the walk, for `error_number`
};

// The end of a walk: what the path leads to, open, and the folder it is in.
struct Reached {
  WalkEnd end = WalkEnd::failed;
  // O_PATH, of the folder the last name is in, or of the folder the walk
  // stopped in; none where the path names a folder by "/", "." or "..", or
  // its end is what a link of /proc leads to.
  Descriptor folder;
  Descriptor entry;  // O_PATH, of what the path leads to, never a link
  std::string name;  // the last name, in `folder`, where the walk reached or found nothing at it
  std::string path;  // the path as reached, each link replaced by where it leads; where it stopped, the entry at fault
  bool through_link = false;  // the last name is where a link led
  // The end is what a link of /proc (a descriptor's, a process's folder)
  // leads to, which the kernel opened: such a link's text may name another
  // file, or none, so `path` is the link's own.
  bool through_magic_link = false;
  // The walk entered a folder through a descriptor's link of a descriptor
  // this process was handed (the shell's `3<folder`), which came through
  // exec, so is not close-on-exec, as every descriptor the platform opens
  // is, or of another process: the name it was opened by is gone (its link
  // reads as where it led), so whether another account's link led there
  // cannot be told. It stays set for the rest of the walk, above that
  // folder too ("/dev/fd/3/sub", "/dev/fd/3/../x").
  bool through_handed_folder = false;
  int links = 0;          // how many links the walk followed
  int error_number = 0;   // for `failed`, the system's reason
  Judgement judgement;    // for `entry_refused`

  // The end as the system's error: ERROR_SUCCESS where the walk reached its
  // end or found nothing there, ERROR_SYMLINK_CLASS_DISABLED for a link
  // refused, ERROR_ACCESS_DENIED for an entry refused, else what
  // `error_number` means.
  DWORD error() const;
};

// Called with each entry a walk reaches, in order: the folder it starts in
// (with every folder above it, for a relative path), each folder and link
// on the way, what a link of /proc leads to, and the end. Any answer but
// `safe` stops the walk.
using WalkVisit = std::function<Judgement(int descriptor, const std::string& at)>;

// Which links a walk follows at the path's last name, and at the last name
// of where such a link leads: those it follows on the way, or only this
// user's and root's, in any folder, for a file to be replaced, since
// whoever made such a link chooses the file it replaces.
enum class LastLinks { as_on_the_way, own_or_roots };

// Walks the native `path` one name at a time from the current folder (a
// relative path, whose folder needs no name) or the root, never letting the
// kernel follow a link by its text: each link met is followed by hand, a
// relative target from the folder the link is in, at most 40 (then ELOOP),
// and the last name too. A link of /proc ("/proc/self/fd/N", "/dev/stdin"
// once its text is followed) is what the kernel opens through it, the
// object a descriptor holds, never the text it reads as. A path that ends in
// "/" or "/." names a folder, as the kernel reads it: a file there stops
// the walk (ENOTDIR), and nothing there is not `absent` but missing
// (ENOENT). Another account may make a link in a sticky folder that it may
// write (/tmp, or a group's 1770 folder), so a link there is followed only
// where it is this user's or the folder owner's, as the kernel's
// fs.protected_symlinks has it for a folder everyone may write, whatever
// that setting says: any other ends the walk (`link_refused`), and
// call_report() names the link and its owner. So does a link at the last
// name that `last_links` does not follow. Only the descriptors of the
// folder reached and of the entry in it are held at a time.
Reached walk_path(const std::string& path, const WalkVisit& visit = nullptr,
                  LastLinks last_links = LastLinks::as_on_the_way);

// Whether the entry open as `descriptor` is in /proc, whose links the
// kernel follows to objects and whose folders take no new files.
bool in_proc(int descriptor);

}  // namespace platform
