// What the file services and the saves in place of a file share inside
// the platform layer: the stops, a scope that holds them back, the record of
// the temporary files a stop must take away, the numbered names that
// temporary files and staging folders are made under, and the records in
// the store by which what a killed process left is known.
#pragma once
#include <pwd.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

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
  // The mask before, which a process forked meanwhile takes back.
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_;
};

// A temporary file the platform made (at its native path) is removed
// should a stop end the process before it is deleted or moved away, however
// many are alive at once. Note it with the stops held from its making on,
// with the record begin_record made of it, if any: the record goes when the
// file is forgotten. A temporary folder is noted with the file it is made
// for, `native`, in it: a stop removes both.
void note_temporary(const std::string& native, int record = -1, const std::string& record_path = "",
                    const std::string& folder = "");
void forget_temporary(const std::string& native);

// Where `path` is the staged file of a save in place of a file under way in
// this module, as its writer was handed it: opens it with the open(2)
// `flags` in its staging folder, made new the first time it is created (and
// never through a link), opened again only where it is still the file made,
// and answers true with the descriptor, or -1 and errno, in `descriptor`.
// False for any other path.
bool open_if_staged(const std::string& path, int flags, int* descriptor);

// Tells the watch a test set, if any, of a step just taken.
void file_step(FileStep step, const char* path);

// Sends to the disk what the folder of the file at the native `path` holds
// (a rename into it, a removal), where it can: a folder this user may not
// read cannot be opened to be flushed. By then the file is in its place, so
// nothing is reported. `held_folder`, where given, is open on that folder.
void flush_folder_of(const std::string& path, int held_folder = -1);

// Makes the first free entry of the numbered names as the system picks
// them: `base` followed by a number counting on from a start taken from
// the clock, skipping 0, and `suffix`, each tried with `make` (which fails
// with EEXIST on a name taken), so that nobody else takes the name made.
// Its number, or 0 with the last error set.
UINT make_first_free(const std::string& base, const char* suffix, const std::function<int(const std::string&)>& make,
                     std::string* made);

// Makes an entry under a name no one can guess or use up: `base` followed
// by eight letters and digits drawn at random, each name tried with `make`
// (which fails with EEXIST on a name taken) and drawn again on a clash.
// False with the last error set: ERROR_CANNOT_MAKE where every name drawn
// was taken, ERROR_DEVICE_NOT_AVAILABLE where no random bytes could be had.
bool make_unguessable(const std::string& base, const std::function<int(const std::string&)>& make, std::string* made);

// The effective user's entry in the password database, its texts kept in
// `buffer`; null without one.
const passwd* password_entry(passwd* entry, std::vector<char>* buffer);

// The record, in the store, of an entry a save makes outside it (a staging
// folder, a temporary file) for as long as the save lives: a process killed
// outright leaves its records unlocked, and the next record made removes
// what those record, where it is still the very entry recorded.
inline constexpr char kRecordedFile = 'f';
inline constexpr char kRecordedFolder = 'd';

// A new record, locked and still empty, made before its entry so that no
// clean-up takes the entry for a leftover meanwhile; its descriptor and, in
// `record_path`, its path, or -1 where the store takes no record (the entry
// is then made all the same). What killed processes left goes first.
int begin_record(std::string* record_path);

// Writes into the record what the entry at `name` in the folder open as
// `directory` (the descriptor itself where `name` is empty) is, of `kind`,
// and its absolute `path`.
void describe_record(int record, char kind, int directory, const char* name, const std::string& path);

// The record's entry is gone, or left to the clean-up: the record goes.
void end_record(int record, const std::string& record_path);

// Removes the entries that records no live process holds name, where each
// is still the entry recorded, this user's and no link, then those records.
void remove_left_behind();

// The absolute path of `name` in the folder open as `folder` (whose path,
// as given, is `given`; AT_FDCWD where none is open, and `given` the whole
// path where `name` is empty), as it outlives this process: not through a
// descriptor's name. Empty where none is known.
std::string absolute_path_in(int folder, const std::string& given, const std::string& name);

// Writes, or reads, all the bytes, going on after a signal; false where
// the descriptor ends or fails first.
bool full_write(int descriptor, const void* buffer, size_t bytes);
bool full_read(int descriptor, void* buffer, size_t bytes);

}  // namespace platform
