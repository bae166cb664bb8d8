/*
 * Exercises the platform's Global and Local heap calls and its pointer probes: zero-filled
 * allocation, lock counting, growth that keeps old bytes, fixed blocks that may not move, a cap on
 * the largest block, and probes that refuse null, low and wrapping ranges. The cap is
 * process-wide, so its test lifts it again before ending.
 */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/memory.h"

namespace {

TEST(PlatformHeaps, ZeroInitLockAndFree) {
  HGLOBAL block = GlobalAlloc(GHND, 100);
  ASSERT_NE(block, nullptr);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
  EXPECT_EQ(GlobalSize(block), 100u);
  EXPECT_EQ(GlobalUnlock(block), FALSE);  // lock count back to 0
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(PlatformHeaps, MoveableReallocationKeepsBytesAndZeroFillsGrowth) {
  HGLOBAL block = GlobalAlloc(GHND, 4);
  std::memcpy(GlobalLock(block), "abcd", 4);
  GlobalUnlock(block);
  ASSERT_NE(GlobalReAlloc(block, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  EXPECT_EQ(std::memcmp(bytes, "abcd", 4), 0);
  // GMEM_ZEROINIT fills all growth, so all 99996 bytes past the old four must be zero.
  EXPECT_EQ(std::count(bytes + 4, bytes + 100000, 0), 100000 - 4);
  GlobalFree(block);
}

TEST(PlatformHeaps, FixedReallocationNeverMoves) {
  HLOCAL block = LocalAlloc(LHND, 20);
  void* before = LocalLock(block);
  ASSERT_NE(LocalReAlloc(block, 30, LMEM_ZEROINIT), nullptr);  // within its reserve
  EXPECT_EQ(LocalLock(block), before);
  EXPECT_EQ(LocalReAlloc(block, 70000, LMEM_ZEROINIT), nullptr);  // would have to move
  // The refused growth to 70000 leaves the size the earlier growth gave, 30, not the first 20.
  EXPECT_EQ(LocalSize(block), 30u);
  LocalFree(block);
}

// With the largest block capped, what would need a larger block fails as a
// full heap does and leaves the blocks that are there as they were; lifting
// the cap gives the same requests.
TEST(PlatformHeaps, ACappedHeapRefusesLargerBlocksAndKeepsWhatItHas) {
  HGLOBAL small = GlobalAlloc(GHND, 4);
  std::memcpy(GlobalLock(small), "abcd", 4);
  GlobalUnlock(small);
  // 0x10000 is the largest block allowed; each request below for 0x10001 is one byte over it and
  // must fail, while exactly 0x10000 still succeeds.
  platform::set_largest_heap_block(0x10000);
  EXPECT_EQ(GlobalAlloc(GHND, 0x10001), nullptr);
  EXPECT_EQ(LocalAlloc(LHND, 0x10001), nullptr);
  EXPECT_EQ(GlobalReAlloc(small, 0x10001, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GlobalSize(small), 4u);
  EXPECT_EQ(std::memcmp(GlobalLock(small), "abcd", 4), 0);
  GlobalUnlock(small);
  HGLOBAL within = GlobalAlloc(GHND, 0x10000);
  EXPECT_NE(within, nullptr);
  GlobalFree(within);
  // std::nullopt lifts the cap; left in place, it would refuse large blocks in any later test of
  // the process.
  platform::set_largest_heap_block(std::nullopt);
  HGLOBAL large = GlobalAlloc(GHND, 0x10001);
  EXPECT_NE(large, nullptr);
  EXPECT_NE(GlobalReAlloc(small, 0x10001, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr);
  GlobalFree(large);
  GlobalFree(small);
}

TEST(PointerProbes, RefuseNullLowAndWrappingRanges) {
  char buffer[16] = {};
  EXPECT_FALSE(IsBadReadPtr(buffer, sizeof buffer));
  EXPECT_FALSE(IsBadWritePtr(buffer, sizeof buffer));
  EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
  // A zero length asks to read nothing, so even null passes.
  EXPECT_FALSE(IsBadReadPtr(nullptr, 0));
  EXPECT_TRUE(IsBadWritePtr(reinterpret_cast<void*>(0x1000), 4));
  // From 0xFFFFFFF0, 0x20 bytes reach past 0xFFFFFFFF, so the range is refused.
  EXPECT_TRUE(IsBadHugeReadPtr(reinterpret_cast<void*>(0xFFFFFFF0u), 0x20));
  EXPECT_TRUE(IsBadCodePtr(nullptr));
  EXPECT_TRUE(IsBadStringPtrA(nullptr, 10));
}

}  // namespace
