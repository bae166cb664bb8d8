// Access lists read through any descriptor and judged line by line.
#include "platform/access_lists.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor.h"

namespace platform {

namespace {

// The kernel form starts with a 4-byte version word that must equal kAclVersion, and then has
// 8-byte lines; kAclWrite is the write bit of a line's permissions.
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclWrite = 2;
constexpr size_t kVersionBytes = 4, kLineBytes = 8;

}  // namespace

std::optional<std::vector<AccessListEntry>> parsed_access_list(const std::string& bytes) {
  // Fewer than 4 bytes, or a tail that is not whole lines (4 + 12 = 16 bytes), is refused, while
  // exactly 4 bytes of the right version give an empty list.
  if (bytes.size() < kVersionBytes || (bytes.size() - kVersionBytes) % kLineBytes != 0) return std::nullopt;
  const auto number = [&](size_t at, size_t size) {
    uint32_t value = 0;
    // Little-endian: byte k is shifted left by 8·k, so the bytes 02 00 00 00 read as 2.
    for (size_t byte = 0; byte < size; ++byte) value |= uint32_t{static_cast<uint8_t>(bytes[at + byte])} << (8 * byte);
    return value;
  };
  if (number(0, kVersionBytes) != kAclVersion) return std::nullopt;
  std::vector<AccessListEntry> entries;
  for (size_t at = kVersionBytes; at < bytes.size(); at += kLineBytes) {
    entries.push_back({static_cast<uint16_t>(number(at, 2)), static_cast<uint16_t>(number(at + 2, 2)),
                       number(at + 4, 4)});
  }
  return entries;
}

ListFound read_access_list(int descriptor, const char* name, std::string* bytes) {
  // Asks for the size with a null buffer and then reads. ERANGE means the list grew between the
  // two calls, so it asks again. ENODATA and ENOTSUP mean there is no list.
  auto read_with = [&](const std::function<ssize_t(void*, size_t)>& get) {
    for (;;) {
      const ssize_t size = get(nullptr, 0);
      if (size < 0) return errno == ENODATA || errno == ENOTSUP ? ListFound::none : ListFound::unreadable;
      bytes->resize(static_cast<size_t>(size));
      const ssize_t got = get(bytes->data(), bytes->size());
      if (got >= 0) {
        bytes->resize(static_cast<size_t>(got));
        return ListFound::read;
      }
      if (errno != ERANGE) return errno == ENODATA ? ListFound::none : ListFound::unreadable;
    }
  };
  const ListFound found =
      read_with([&](void* value, size_t size) { return fgetxattr(descriptor, name, value, size); });
  // Only a failure with EBADF tries the other routes; a list found, no list, or any other failure
  // stands as it is.
  if (found != ListFound::unreadable || errno != EBADF) return found;
  const std::string alias = "/proc/self/fd/" + std::to_string(descriptor);
  const ListFound through_proc =
      read_with([&](void* value, size_t size) { return getxattr(alias.c_str(), name, value, size); });
  if (through_proc != ListFound::unreadable) return through_proc;
  // Opening "." with O_DIRECTORY succeeds only where the descriptor is a folder, so a file ends
  // here as unreadable.
  const Descriptor readable(openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.is_open()) return ListFound::unreadable;
  return read_with([&](void* value, size_t size) { return fgetxattr(readable.get(), name, value, size); });
}

bool list_lets_others_write(const std::string& bytes, unsigned owning_group,
                            const std::function<bool(unsigned group)>& group_alone) {
  const std::optional<std::vector<AccessListEntry>> entries = parsed_access_list(bytes);
  // Bytes not in the kernel form count as letting others write.
  if (!entries) return true;
  // Starts with every permission, so a list without a mask line judges named lines by their own
  // bits.
  uint16_t mask = 7;
  for (const AccessListEntry& entry : *entries) {
    if (entry.tag == kAclMask) mask = entry.permissions;
  }
  for (const AccessListEntry& entry : *entries) {
    const bool writes = (entry.permissions & kAclWrite) != 0;
    // The mask limits named users and groups and the owning group. The others line is judged by
    // its own bits alone.
    const bool writes_under_mask = writes && (mask & kAclWrite) != 0;
    switch (entry.tag) {
      case kAclOwner: break;
      case kAclUser:
        // This effective user and root, id 0, do not count as others.
        if (writes_under_mask && entry.id != geteuid() && entry.id != 0) return true;
        break;
      case kAclOwningGroup:
        if (writes_under_mask && !group_alone(owning_group)) return true;
        break;
      case kAclGroup:
        if (writes_under_mask && !group_alone(entry.id)) return true;
        break;
      case kAclMask: break;
      case kAclOthers:
        if (writes) return true;
        break;
      // A tag outside the known six counts as letting others write.
      default: return true;
    }
  }
  return false;
}

}  // namespace platform
