// The store of the emulated machine: where it is, whether this user may
// trust it, and how files in it are written (whole, through a temporary
// file, under a lock beside them); then the mapping of Windows paths.
#include "platform/home.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr char kStoreName[] = ".gaml2kov";
// Nothing can be read or made under it, also by root: its parent is not a folder.
constexpr char kNoStore[] = "/dev/null/.gaml2kov";

// The folders of the store that programs rely on, and of those the ones
// whose files hold settings or modules.
constexpr const char* kStoreFolders[] = {"registry", "windows", "windows/system", "temp", "mutex"};
constexpr const char* kSettingFolders[] = {"registry", "windows", "windows/system"};

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// The effective user's home in the password database; none without an
// entry or when it is not an existing folder (system users have
// "/nonexistent", which is meant never to be made).
std::optional<std::string> password_home() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  struct stat info;
  if (entry.pw_dir == nullptr || entry.pw_dir[0] != '/' || stat(entry.pw_dir, &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  return std::string(entry.pw_dir);
}

std::optional<std::string> known_home() {
  if (const char* home = std::getenv("GAML2KOV_HOME"); home != nullptr && *home != '\0') return std::string(home);
  if (const char* user_home = std::getenv("HOME"); user_home != nullptr && *user_home != '\0')
    return joined(user_home, kStoreName);
  if (const std::optional<std::string> user_home = password_home()) return joined(*user_home, kStoreName);
  return std::nullopt;
}

void make_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}

// Why another user could change what the entry holds, or an empty text.
// `only_mine`: it must be this user's, root's will not do. `sticky_will_do`:
// a sticky folder others may write is allowed, since they cannot move away
// or replace what is in it (they can make new entries, though).
std::string trust_problem(const std::string& path, bool only_mine, bool sticky_will_do) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::string();
  if (info.st_uid != geteuid() && (only_mine || info.st_uid != 0)) return path + " belongs to another user";
  const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(sticky_will_do && sticky))
    return path + " may be written by other users";
  return std::string();
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The checks of store_problem() on the store's absolute path, without
// trailing separators.
std::string store_trust_problem(const std::string& store) {
  // A link on the way is followed each time the store is used: whoever owns
  // it may point it elsewhere.
  for (size_t slash = store.find('/', 1);; slash = store.find('/', slash + 1)) {
    const std::string part = store.substr(0, slash);
    struct stat info;
    if (lstat(part.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid != geteuid() && info.st_uid != 0)
      return part + " is a link of another user";
    if (slash == std::string::npos) break;
  }
  // What exists of the path: the store, or the folder that the missing part
  // will be made in, where no one else may write, or they could make it first.
  std::string existing = store;
  struct stat info;
  while (stat(existing.c_str(), &info) != 0 && existing != "/") existing = parent_of(existing);
  char resolved[PATH_MAX];
  if (realpath(existing.c_str(), resolved) == nullptr) return existing + " cannot be resolved";
  const std::string real(resolved);
  for (size_t slash = 0; slash != std::string::npos && slash + 1 < real.size(); slash = real.find('/', slash + 1)) {
    if (std::string why = trust_problem(slash == 0 ? "/" : real.substr(0, slash), false, true); !why.empty())
      return why;
  }
  if (existing != store) {
    const std::string why = trust_problem(real, false, false);
    return why.empty() ? why : why + ", who could make the store first";
  }
  if (std::string why = trust_problem(real, true, false); !why.empty()) return why;
  for (const char* folder : kStoreFolders) {
    if (std::string why = trust_problem(real + "/" + folder, true, false); !why.empty()) return why;
  }
  for (const char* folder : kSettingFolders) {
    DIR* listing = opendir((real + "/" + folder).c_str());
    if (listing == nullptr) continue;
    std::string why;
    while (dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") why = trust_problem(real + "/" + folder + "/" + name, false, false);
      if (!why.empty()) break;
    }
    closedir(listing);
    if (!why.empty()) return why;
  }
  return std::string();
}

}  // namespace

std::string home_folder() { return known_home().value_or(kNoStore); }

std::string home_path(const std::string& name) { return joined(home_folder(), name); }

std::string home_subfolder(const std::string& name) {
  std::string folder = home_path(name);
  make_folders(folder);
  return folder;
}

std::string store_problem() {
  const std::optional<std::string> home = known_home();
  if (!home) {
    return "no home folder is known for this user (HOME is unset and the password database gives none): "
           "set GAML2KOV_HOME to a folder of your own";
  }
  std::string store = *home;
  if (store[0] != '/') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return "the current folder cannot be named";
    store = joined(current, store);
  }
  while (store.size() > 1 && store.back() == '/') store.pop_back();
  const std::string why = store_trust_problem(store);
  if (why.empty()) return why;
  return "the store " + *home + " is not safe to use, " + why + ": set GAML2KOV_HOME to a folder of your own";
}

bool replace_whole_file(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  struct stat replaced;
  const mode_t mode = stat(path.c_str(), &replaced) == 0 ? (replaced.st_mode & 07777) : 0600;
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return false;
  bool written = fchmod(file, mode) == 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t wrote = write(file, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    written = wrote > 0;
    if (written) done += static_cast<size_t>(wrote);
  }
  written = fsync(file) == 0 && written;
  written = close(file) == 0 && written;
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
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
