// Finds out what a test may do beyond an ordinary user's rights, each by
// the capability it takes and then by trying it in a child or on a scratch
// file, so that a machine that refuses more than its capabilities say (a
// container's system-call filter, a file system without the flag) is named
// too.
#include "support/privileges.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/immutable_file.h"
#include "support/test_home.h"

namespace testsupport {
namespace {

// Reads this process's sets in the version 3 layout, two 32-bit words; capability 40 is bit 8 of
// word 1. A failed capget counts as lacking it.
bool has_capability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, sets) != 0) return false;
  return (sets[capability / 32].effective >> (capability % 32) & 1) != 0;
}

// Runs `work` in a child; true when it answered true.
template <class Work>
bool in_child(Work work) {
  // A failed fork (-1), a failed wait or a child ended by a signal all answer false.
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Groups go first, then the gid, then the uid, since once the uid is 65534 the process may no
// longer change its groups; the group taken has the same number as the user.
bool become_other_user() {
  return setgroups(0, nullptr) == 0 && setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
         setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
}

// Mounting a 4k tmpfs over the home is tried in full, because a system-call filter may allow
// unshare yet refuse mount; the private root keeps the mount from reaching the parent's namespace,
// and it ends with the child.
bool mount_namespace_works() {
  return in_child([] {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", home().c_str(), "tmpfs", 0, "size=4k") == 0;
  });
}

// The probe file is cleared of the flag again before unlink, which an immutable file would refuse;
// only whether setting it worked is answered.
bool immutable_flag_works() {
  const std::string file = home() + "/immutable-probe";
  close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const bool kept = set_immutable(file, true);
  set_immutable(file, false);
  unlink(file.c_str());
  return kept;
}

// One row per privilege: every capability listed is needed, then `works`, when given, must pass.
struct Need {
  Privilege privilege;
  std::vector<std::pair<int, const char*>> capabilities;
  const char* purpose;
  bool (*works)();       // tried once the capabilities are there
  const char* refusal;   // what is missing when the try fails
};

// `missing` walks these rows in this order and reports the first unmet one, so this order decides
// which need a test's skip line names.
const Need kNeeds[] = {
    {Privilege::kGiveFilesAway, {{CAP_CHOWN, "CAP_CHOWN"}}, "to give files to another user", nullptr, nullptr},
    {Privilege::kImmutableFiles, {{CAP_LINUX_IMMUTABLE, "CAP_LINUX_IMMUTABLE"}}, "to mark a file immutable",
     immutable_flag_works, "a file system for the test's home (TMPDIR) that keeps the immutable flag"},
    {Privilege::kMountNamespace, {{CAP_SYS_ADMIN, "CAP_SYS_ADMIN"}}, "to mount in a mount namespace of its own",
     mount_namespace_works, "a machine that allows mount namespaces (unshare -m), which this one refuses"},
    {Privilege::kBecomeOtherUser, {{CAP_SETUID, "CAP_SETUID"}, {CAP_SETGID, "CAP_SETGID"}},
     "to become user 65534", [] { return in_child(become_other_user); }, "a machine that lets root become user 65534"},
};

}  // namespace

// A privilege that `needed` does not name is skipped; an empty list answers empty. Missing
// capabilities are joined with " and ", as "needs root, with CAP_SETUID and CAP_SETGID, to become
// user 65534 (this is uid 1000)" for an ordinary user; root lacking CAP_CHOWN gets "needs
// CAP_CHOWN, to give files to another user (root here runs without it)". Only once the
// capabilities are all there is `works` tried.
std::string missing(std::initializer_list<Privilege> needed) {
  for (const Need& need : kNeeds) {
    if (std::find(needed.begin(), needed.end(), need.privilege) == needed.end()) continue;
    std::string lacking;
    for (const auto& [capability, name] : need.capabilities) {
      if (!has_capability(capability)) lacking += (lacking.empty() ? "" : " and ") + std::string(name);
    }
    if (!lacking.empty()) {
      return "needs " + std::string(geteuid() == 0 ? "" : "root, with ") + lacking + ", " + need.purpose +
             (geteuid() == 0 ? " (root here runs without it)" : " (this is uid " + std::to_string(geteuid()) + ")");
    }
    if (need.works != nullptr && !need.works()) return "needs " + std::string(need.refusal) + ", " + need.purpose;
  }
  return std::string();
}

std::string missing_for_other_user(const std::string& folder, const std::string& program) {
  const std::string lacking = missing({Privilege::kBecomeOtherUser});
  if (!lacking.empty()) return lacking;
  // Each check runs in a child of its own, since the change of user cannot be undone; after
  // setresuid the real uid that access tests is 65534 as well.
  if (!in_child([&] { return become_other_user() && access(folder.c_str(), R_OK | X_OK) == 0; }))
    return "needs user 65534 to enter " + folder + ", which a folder above it keeps from other users";
  if (!program.empty() && !in_child([&] { return become_other_user() && access(program.c_str(), X_OK) == 0; }))
    return "needs user 65534 to run programs from " + folder + ", whose file system is mounted noexec";
  return std::string();
}

std::string missing_exec(const std::string& folder) {
  struct statvfs volume;
  // A folder that statvfs cannot read counts as allowing programs.
  if (statvfs(folder.c_str(), &volume) != 0 || (volume.f_flag & ST_NOEXEC) == 0) return std::string();
  return "needs to run programs from " + folder + ", whose file system is mounted noexec";
}

// A wait status that is neither an exit nor a signal, such as a stop, is given as its raw number.
std::string ending(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "signal " + std::to_string(WTERMSIG(wait_status));
  return "wait status " + std::to_string(wait_status);
}

OtherUserFolder::OtherUserFolder() {
  std::string pattern = "/tmp/gaml2kov-shared-XXXXXX";
  // mkdtemp makes the folder 0700; without a folder the tests cannot go on, hence the abort.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  chmod(pattern.c_str(), 0755);  // whatever the umask
  path_ = pattern;
}

OtherUserFolder::~OtherUserFolder() {
  // Errors are ignored so that the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string OtherUserFolder::copy(const std::string& file) const {
  // Only the file name is kept, so two files of one name copy over each other.
  const std::string copied = path_ + "/" + std::filesystem::path(file).filename().string();
  std::filesystem::copy_file(file, copied, std::filesystem::copy_options::overwrite_existing);
  // 0755 when this process may run the original, else 0644, so that kOtherUser reads it either
  // way.
  chmod(copied.c_str(), access(file.c_str(), X_OK) == 0 ? 0755 : 0644);
  return copied;
}

}  // namespace testsupport
