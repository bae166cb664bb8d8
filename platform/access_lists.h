// Access lists, as the kernel hands them out in the extended attributes
// "system.posix_acl_access" and "system.posix_acl_default", read and judged
// for whether they let an account other than this user and root write.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One line of an access list.
struct AccessListEntry {
  uint16_t tag;          // kAclOwner to kAclOthers
  uint16_t permissions;  // 4 read, 2 write, 1 search or run
  uint32_t id;           // the user or group id of a named entry
};
constexpr uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclOwningGroup = 0x04, kAclGroup = 0x08, kAclMask = 0x10,
                   kAclOthers = 0x20;

// The lines of an access list in the kernel's form (a version, 2, of 4
// bytes, then 8 bytes a line: tag, permissions and id, little-endian);
// none where the bytes are of another form.
std::optional<std::vector<AccessListEntry>> parsed_access_list(const std::string& bytes);

// What reading an access list of an entry found.
enum class ListFound { none, read, unreadable };

// The access list `name` of the file or folder open as `descriptor`, an
// O_PATH one too (read through /proc/self/fd, or, for a folder, through a
// descriptor opened on it for reading); errno says why where unreadable.
ListFound read_access_list(int descriptor, const char* name, std::string* bytes);

// Whether the list lets an account other than this user and root write: a
// named user, the group that owns what the list is applied to
// (`owning_group`) or a named group with a member besides this user (which
// `group_alone` tells), as far as the mask lets them, or others. A list of
// a form the kernel does not hand out may let anyone.
bool list_lets_others_write(const std::string& bytes, unsigned owning_group,
                            const std::function<bool(unsigned group)>& group_alone);

}  // namespace platform
