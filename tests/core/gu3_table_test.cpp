// The handle table's rotating search over many blocks: a descriptor freed
// behind the search is taken only once the search has passed the table's
// end, and only when none is free does the table grow.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/core.h"

namespace {

class HandleTable : public testing::Test {
 protected:
  void TearDown() override { GU3_Unregister(); }
};

TEST_F(HandleTable, TheSearchWrapsToTheFirstFreedDescriptorAfterTheLastBlockAndThenGrows) {
  const auto allocate = [] { return GU3_Allocate_MM(1, 4, GU3_KIND_GLOBAL); };
  // Two blocks and a half in use, then two freed in the first two blocks.
  std::vector<GU3_HANDLE> held;
  for (uint32_t i = 0; i < 5 * GU3_DESCRIPTORS_PER_BLOCK / 2; ++i) held.push_back(allocate());
  GU3_HANDLE early = held[10];
  GU3_HANDLE later = held[GU3_DESCRIPTORS_PER_BLOCK + 500];
  ASSERT_EQ(GU3_Free_MM(later), 1);
  ASSERT_EQ(GU3_Free_MM(early), 1);
  // The rest of the third block comes first, in order.
  GU3_HANDLE previous = held.back();
  for (uint32_t i = 0; i < GU3_DESCRIPTORS_PER_BLOCK / 2; ++i) {
    GU3_HANDLE next = allocate();
    ASSERT_EQ(next, previous + 1) << "allocation " << i;
    previous = next;
  }
  EXPECT_EQ(allocate(), early);
  EXPECT_EQ(allocate(), later);
  GU3_HANDLE grown = allocate();
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::find(held.begin(), held.end(), grown), held.end()) << "a descriptor of a new block";
  EXPECT_NE(GU3_GetPointer_MM(grown, 0, nullptr, nullptr), nullptr);
}

}  // namespace
