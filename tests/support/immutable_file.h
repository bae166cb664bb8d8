// Marks a file immutable or append-only, or no longer, as `chattr` does:
// not even root writes an immutable file, renames another over it or
// removes it. Tests of what a save does to such a file use it.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// Sets or clears an inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL) of the file.
// False where it cannot be done: it needs root (CAP_LINUX_IMMUTABLE) and a
// file system that keeps the flag.
inline bool set_file_flag(const std::string& path, int flag, bool on) {
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return false;
  int flags = 0;
  bool set = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  set = set && ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  close(file);
  return set;
}

inline bool set_immutable(const std::string& path, bool immutable) {
  return set_file_flag(path, FS_IMMUTABLE_FL, immutable);
}

// As `chattr +a` and `chattr -a`: an append-only file may only grow; no
// other file is renamed over it.
inline bool set_append_only(const std::string& path, bool append_only) {
  return set_file_flag(path, FS_APPEND_FL, append_only);
}

}  // namespace testsupport
