// What a test needs of the machine beyond an ordinary user's rights, found
// out by trying before the test relies on it: an ordinary user, or root in
// a container with fewer capabilities, lacks some. A test that needs one
// it lacks is skipped with the one line `missing` gives, never failed.
// Also the folder and copies that a test acting as another user gives that
// user, since the clone and TMPDIR may be in folders only this user enters.
#pragma once
#include <sys/types.h>

#include <initializer_list>
#include <string>

namespace testsupport {

// The user the tests become or give files to: nobody.
constexpr uid_t kOtherUser = 65534;

enum class Privilege {
  kGiveFilesAway,   // root with CAP_CHOWN
  kImmutableFiles,  // root with CAP_LINUX_IMMUTABLE, on a file system of the test's home that keeps the flag
  kMountNamespace,  // root with CAP_SYS_ADMIN, where a mount namespace of its own may be made
  kBecomeOtherUser  // root with CAP_SETUID and CAP_SETGID, to become kOtherUser
};

// One line naming what this process lacks of `needed` ("needs CAP_CHOWN,
// to give files to another user"), or empty when it has them all.
std::string missing(std::initializer_list<Privilege> needed);

// As `missing`, and besides, whether kOtherUser may enter `folder` and run
// the program there when `program` is not empty.
std::string missing_for_other_user(const std::string& folder, const std::string& program = "");

// One line naming that programs cannot be run from `folder`, whose file
// system is mounted noexec (/tmp in a hardened container), or empty where
// they can.
std::string missing_exec(const std::string& folder);

// How a child ended, from its wait status: "exit status 1", "signal 11".
std::string ending(int wait_status);

// A fresh folder of /tmp (not TMPDIR, which may be private) that
// kOtherUser may enter and read, removed with what is in it.
class OtherUserFolder {
 public:
  OtherUserFolder();
  ~OtherUserFolder();
  OtherUserFolder(const OtherUserFolder&) = delete;
  OtherUserFolder& operator=(const OtherUserFolder&) = delete;

  const std::string& path() const { return path_; }
  // A copy of the file in the folder, readable (and runnable where the
  // file is) by every user; its path.
  std::string copy(const std::string& file) const;

 private:
  std::string path_;
};

}  // namespace testsupport
