// A file system that keeps no birth times, as NFS and ext4 made with
// 128-byte inodes (which also keep times to the second only): such an ext4
// made in an image file of the test's home, mounted through a loop device
// in a mount namespace of a child's own, so that nothing of it outlives the
// child and no tool beyond e2fsprogs and mount need be installed.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/privileges.h"

namespace testsupport {

// Mounts the image at `folder` in this process's mount namespace, made its
// own first; call it in a child only.
inline bool mounted_without_birth_times(const std::string& image, const std::string& folder) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string command = "mount -o loop '" + image + "' '" + folder + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Makes the image at `image`, empty; why it cannot be made and mounted
// here, or empty where it can.
inline std::string make_image_without_birth_times(const std::string& image) {
  if (const std::string lacking = missing({Privilege::kMountNamespace}); !lacking.empty()) return lacking;
  const std::string command = "truncate -s 4M '" + image + "' && PATH=$PATH:/usr/sbin:/sbin mkfs.ext4 -q -F -I 128 '" +
                              image + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    return "needs mkfs.ext4 (e2fsprogs), to make a file system without birth times";
  // Mounted once over the image's own folder, in a child's namespace of its own.
  const pid_t child = fork();
  if (child == 0) _exit(mounted_without_birth_times(image, image.substr(0, image.rfind('/'))) ? 0 : 1);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0
             ? std::string()
             : "needs loop devices, to mount a file system image";
}

}  // namespace testsupport
