// Access lists given to the files and folders of a test, in the bytes the
// kernel takes for the extended attributes "system.posix_acl_access" and
// "system.posix_acl_default" (a version, 2, then entries of tag,
// permissions and id, little-endian), so that no tool need be installed.
#pragma once
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_home.h"

namespace testsupport {

struct AclLine {
  uint16_t tag;
  uint16_t permissions;  // 4 read, 2 write, 1 search or run
  uint32_t id = 0xFFFFFFFF;  // of a named user or group
};
constexpr uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclOwningGroup = 0x04, kAclGroup = 0x08, kAclMask = 0x10,
                   kAclOthers = 0x20;

// Gives the path the list, as its access list or, for a folder, its
// default one; the lines in any order. False where it cannot.
inline bool set_access_list(const std::string& path, std::vector<AclLine> lines, bool as_default = false) {
  std::sort(lines.begin(), lines.end(),
            [](const AclLine& a, const AclLine& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
  std::string bytes(4, '\0');
  bytes[0] = 2;
  for (const AclLine& line : lines) {
    char entry[8];
    std::memcpy(entry, &line.tag, 2);
    std::memcpy(entry + 2, &line.permissions, 2);
    std::memcpy(entry + 4, &line.id, 4);
    bytes.append(entry, sizeof entry);
  }
  return setxattr(path.c_str(), as_default ? "system.posix_acl_default" : "system.posix_acl_access", bytes.data(),
                  bytes.size(), 0) == 0;
}

// One line naming why the test's home keeps no access lists, or empty
// where it keeps them.
inline std::string lacking_access_lists() {
  const std::string probe = write_file("access-list-probe", "");
  const bool kept = set_access_list(probe, {{kAclOwner, 6}, {kAclUser, 6, 65534}, {kAclOwningGroup, 0},
                                            {kAclMask, 6}, {kAclOthers, 0}});
  const int error = errno;
  std::remove(probe.c_str());
  return kept ? std::string()
              : "needs a file system for the test's home (TMPDIR) that keeps access lists (" +
                    std::string(std::strerror(error)) + ")";
}

}  // namespace testsupport
