// Account databases of a test's own, seen only inside a mount namespace of
// the test's own in a child process: the password and group databases (and
// nsswitch.conf) in groups/etc below the test's home are mounted over /etc
// there, so that other accounts and groups may be made without changing the
// machine's.
#pragma once
#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/child_answer.h"
#include "support/test_home.h"

namespace testsupport {

// Why a child process may not make a mount namespace of its own, or an
// empty text when it may.
inline std::string mount_namespace_lacking() {
  const pid_t child = fork();
  if (child == 0) _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "needs CAP_SYS_ADMIN";
}

// What `work` answers in a child process with a mount namespace of its own,
// once `arrange` has mounted there what the case needs.
inline std::string answer_in_mount_namespace(const std::function<bool()>& arrange,
                                      const std::function<std::string()>& work) {
  return answer_in_child([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !arrange())
      return std::string("the case could not be arranged");
    return work();
  });
}

inline bool bind_mounted(const std::string& source, const std::string& target) {
  return mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}


inline constexpr char kAccountFiles[] = "passwd: files\ngroup: files\n";

// The account databases of a case in groups/etc below the test's home, as
// nsswitch.conf `sources` (which may name the sources gkhidden and gknamed)
// take them: this user as "analyst", in the password database's file unless
// `user_in_file` is false, and another user as "colleague", with their
// primary groups, and the group database's file.
inline void write_account_databases(gid_t primary, gid_t colleague_primary, const std::string& groups,
                             const std::string& sources = kAccountFiles, bool user_in_file = true) {
  const std::string analyst =
      "analyst:x:" + std::to_string(geteuid()) + ":" + std::to_string(primary) + "::/home/analyst:/bin/sh\n";
  write_file("groups/etc/passwd", (user_in_file ? analyst : "") + "colleague:x:" +
                                                   std::to_string(geteuid() + 1000) + ":" +
                                                   std::to_string(colleague_primary) + "::/home/colleague:/bin/sh\n");
  write_file("groups/etc/group", groups);
  write_file("groups/etc/nsswitch.conf", sources);
  std::remove((home() + "/groups/etc/gshadow").c_str());  // a case gives one with write_shadow_groups
}

// The shadowed group database's file of a case, after write_account_databases,
// readable by root alone, or by no one (which root with CAP_DAC_OVERRIDE
// still reads).
inline void write_shadow_groups(const std::string& entries, bool readable = true) {
  const std::string path = write_file("groups/etc/gshadow", entries);
  chmod(path.c_str(), readable ? 0600 : 0);
}

// Mounts the folder of account databases over /etc (a file bound over
// /etc/group would be dropped when groupadd renames a new one there), and
// loads the sources that answer look-ups but cannot be listed, so that the
// C library finds them loaded by their sonames when nsswitch.conf names them.
inline bool account_databases_mounted() {
  return bind_mounted(home() + "/groups/etc", "/etc") &&
         dlopen(ACCOUNTS_HIDDEN_MODULE, RTLD_NOW) != nullptr && dlopen(ACCOUNTS_NAMED_MODULE, RTLD_NOW) != nullptr;
}

}  // namespace testsupport
