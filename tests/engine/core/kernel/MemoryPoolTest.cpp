#include "engine/core/kernel/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

TEST(MemoryPoolTest, BlockSizesGrowByDoubling) {
  MemoryPool pool(16, 64);
  EXPECT_EQ(pool.GetBlockSizes(), (std::vector<uint32_t>{1536}));
  EXPECT_EQ(pool.GetReserved(), 1536u);
  EXPECT_EQ(pool.GetFree(), 1536u);
  // 64 items of 16 bytes with their headers fill the first block exactly.
  for (int i = 0; i < 64; ++i) ASSERT_NE(pool.Alloc(16), nullptr);
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  ASSERT_NE(pool.Alloc(16), nullptr);
  EXPECT_EQ(pool.GetBlockSizes(), (std::vector<uint32_t>{1536, 1536}));
  EXPECT_EQ(pool.GetNextBlockSize(), 3072u);
  // A request larger than the next block size gets a block of its own size.
  ASSERT_NE(pool.Alloc(5000), nullptr);
  EXPECT_EQ(pool.GetBlockSizes(), (std::vector<uint32_t>{1536, 1536, 5008}));
  EXPECT_EQ(pool.GetNextBlockSize(), 6144u);
  EXPECT_EQ(pool.GetReserved(), 1536u + 1536u + 5008u);
}

TEST(MemoryPoolTest, PayloadsAreAlignedAndDisjoint) {
  MemoryPool pool(13, 10);
  std::vector<uint8_t*> items;
  for (int i = 0; i < 40; ++i) {
    auto* p = static_cast<uint8_t*>(pool.Alloc(13));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, i, 13);
    items.push_back(p);
  }
  for (int i = 0; i < 40; ++i)
    for (int b = 0; b < 13; ++b) ASSERT_EQ(items[i][b], i) << i;
}

TEST(MemoryPoolTest, FreedChunksAreReusedAndCounted) {
  int64_t reservedBefore = MemoryPool::GetTotalReserved();
  int64_t usedBefore = MemoryPool::GetTotalUsed();
  {
    MemoryPool pool(24, 8);
    EXPECT_EQ(MemoryPool::GetTotalReserved() - reservedBefore, 256);
    void* a = pool.Alloc(24);
    void* b = pool.Alloc(20);  // recorded as 24, the alignment unit
    EXPECT_EQ(MemoryPool::GetTotalUsed() - usedBefore, 48);
    EXPECT_EQ(pool.GetFree(), 256u - 48u);
    pool.Free(a);
    EXPECT_EQ(pool.GetFree(), 256u - 24u);
    EXPECT_EQ(pool.Alloc(24), a);  // the freed chunk heads the free list
    pool.Free(b);
    pool.Free(b);  // a second return is ignored
    int dummy = 0;
    pool.Free(&dummy);                        // not from this pool
    pool.Free(static_cast<uint8_t*>(a) + 4);  // not a chunk start
    EXPECT_EQ(pool.GetFree(), 256u - 24u);
    EXPECT_EQ(MemoryPool::GetTotalUsed() - usedBefore, 24);
    pool.Reset();
    EXPECT_EQ(pool.GetFree(), 256u);
    EXPECT_EQ(MemoryPool::GetTotalUsed(), usedBefore);
    pool.Alloc(8);
  }
  // A pool destroyed with items still out gives back both counters.
  EXPECT_EQ(MemoryPool::GetTotalReserved(), reservedBefore);
  EXPECT_EQ(MemoryPool::GetTotalUsed(), usedBefore);
}

TEST(MemoryPoolTest, ResetMakesEveryBlockWholeAgain) {
  MemoryPool pool(16, 4);
  for (int i = 0; i < 20; ++i) pool.Alloc(16);
  std::vector<uint32_t> sizes = pool.GetBlockSizes();
  pool.Reset();
  EXPECT_EQ(pool.GetBlockSizes(), sizes);
  EXPECT_EQ(pool.GetFree(), pool.GetReserved());
  // The first block serves again before any new one is chained.
  std::set<void*> seen;
  for (int i = 0; i < 4; ++i) seen.insert(pool.Alloc(16));
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(pool.GetBlockSizes(), sizes);
}

TEST(MemoryPoolTest, SplittingCanLeaveAnEmptyFreeChunk) {
  // One block of 2 x (8 + 8) = 32 bytes holds a free chunk of 24. Taking 16
  // leaves a free chunk of 0 bytes, which cannot serve the next 8.
  MemoryPool pool(8, 2);
  ASSERT_NE(pool.Alloc(16), nullptr);
  ASSERT_NE(pool.Alloc(8), nullptr);
  EXPECT_EQ(pool.GetBlockCount(), 2u);
}

TEST(MemoryPoolTest, AbsurdRequestsFailCleanly) {
  MemoryPool pool(16, 4);
  EXPECT_EQ(pool.Alloc(size_t{1} << 40), nullptr);
  EXPECT_EQ(pool.GetBlockCount(), 1u);
}

}  // namespace
