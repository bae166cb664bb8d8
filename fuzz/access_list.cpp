// Fuzz target of the access-list parser and judgement: arbitrary bytes as
// the value of "system.posix_acl_access". Bytes the parser takes come back
// whole when its lines are written out again, and bytes it refuses let
// anyone write. The judgement, asked once with every group this user's
// alone and once with none, may only let more accounts write where fewer
// groups are this user's alone.
//
// Seeds (fuzz/corpus/access_list/), one list each: minimal.acl the owner,
// owning group and others of mode 0644; named.acl a named user and group
// under a mask that takes their write; group_writes.acl the owning group
// writing under a full mask; short.acl a line cut short; version1.acl a
// list of another version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/access_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto entries = platform::parsed_access_list(bytes);
  const bool shared_groups = platform::list_lets_others_write(bytes, 4700, [](unsigned) { return false; });
  const bool groups_alone = platform::list_lets_others_write(bytes, 4700, [](unsigned) { return true; });
  if (groups_alone && !shared_groups) std::abort();
  if (!entries) {
    if (!shared_groups || !groups_alone) std::abort();
    return 0;
  }
  std::string written = {2, 0, 0, 0};
  for (const platform::AccessListEntry& entry : *entries) {
    for (const uint32_t value : {uint32_t{entry.tag}, uint32_t{entry.permissions}})
      for (int byte = 0; byte < 2; ++byte) written += static_cast<char>(value >> (8 * byte));
    for (int byte = 0; byte < 4; ++byte) written += static_cast<char>(entry.id >> (8 * byte));
  }
  if (written != bytes) std::abort();
  return 0;
}
