// What the file services and the saves in place of a file share inside
// the platform layer: the stops, a scope that holds them back, the record of
// the temporary files a stop must take away, and the numbered names that
// temporary files and staging folders are made under.
#pragma once
#include <signal.h>

#include <string>

#include "platform/files.h"
#include "platform/wintypes.h"

namespace platform {

// The signals that stop a process, after which the platform takes away
// what saves under way staged and the temporary files it made.
inline constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While it lives, the stops wait, so that no stop comes between a file or
// folder made and its record.
class StopsHeld {
 public:
  StopsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int stop : kStops) sigaddset(&stops, stop);
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~StopsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t before_;
};

// A temporary file the platform made (at its native path) is removed
// should a stop end the process before it is deleted or moved away, however
// many are alive at once. Note it with the stops held from its making on,
// with the descriptor that `make_numbered` keeps its lock on, if any:
// it is closed when the file is forgotten.
void note_temporary(const std::string& native, int lock = -1);
void forget_temporary(const std::string& native);

// Tells the watch a test set, if any, of a step just taken.
void file_step(FileStep step, const char* path);

// Sends to the disk what the folder of the file at the native `path` holds
// (a rename into it, a removal), where it can: a folder this user may not
// read cannot be opened to be flushed. By then the file is in its place, so
// nothing is reported.
void flush_folder_of(const std::string& path);

int make_folder(const char* native);

// Makes the first free entry of the numbered names as the system picks
// them: counting on from a start taken from the clock, skipping 0, each
// tried with `make` (a POSIX call that fails with EEXIST on a name taken),
// so that nobody else takes the name made. Its number, or 0 with the last
// error set.
//
// Such entries are used while their process lives (staging folders beside
// a target, temporary files), so each is locked while `*held` stays open
// (-1 where it could not be locked): what a process killed outright (its
// stop handler never ran) left is told from what a live one uses, since a
// process however it ends lets its locks go. The entry is made and locked
// under a shared lock of its folder, so that no clean-up comes between.
UINT make_numbered(const std::string& base, const char* suffix, int (*make)(const char* native),
                   std::string* made, int* held);

// Removes from the folder at the native path what a maker that is gone
// left: the entries `left_by_a_maker` names (a name of our own making) that
// are this user's, regular files or folders (with the files in them) and
// whose lock nobody holds; links are never followed. Done under an
// exclusive lock of the folder, and not at all where it cannot be read or
// another process has it locked.
void remove_left_behind(const std::string& folder, bool (*left_by_a_maker)(const std::string& name));

// Whether the name is one of a staging folder of a save in place of a file:
// one of kStagingPrefixes and a number as make_numbered makes it.
bool is_staging_name(const std::string& name);

}  // namespace platform
