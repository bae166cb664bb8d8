// Marks a file immutable, or no longer, as `chattr +i` and `chattr -i` do:
// not even root writes an immutable file, renames another over it or
// removes it. Tests of what a save does to such a file use it.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// False where it cannot be done: it needs root (CAP_LINUX_IMMUTABLE) and a
// file system that keeps the flag.
inline bool set_immutable(const std::string& path, bool immutable) {
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return false;
  int flags = 0;
  bool set = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  set = set && ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  close(file);
  return set;
}

}  // namespace testsupport
