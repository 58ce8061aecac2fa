// The block allocator the modules use for their many small fixed-size
// records. Blocks are chained; each holds chunks with an 8-byte header
// {uint32 size; uint32 offset of the next free chunk} in front of the payload.
// Links are 32-bit offsets inside the block, so a pool of 64 items of 16 bytes
// still fits one block of 64 x (16 + 8) = 1536 bytes. Sizes are rounded up to
// 8 bytes so every payload is 8-byte aligned. Neighbouring free chunks are
// never merged; the pool serves records of a few fixed sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MemoryPool {
 public:
  // The first block holds itemCount items of itemSize bytes with their chunk
  // headers; further blocks are chained as needed, each twice the last.
  MemoryPool(uint32_t itemSize, uint32_t itemCount);
  ~MemoryPool();
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // n bytes (rounded up to 8), not zeroed; null only when the heap fails or
  // n is beyond any block size.
  void* Alloc(size_t n);
  // Returns a chunk; a pointer this pool did not hand out, or one already
  // returned, is ignored.
  void Free(void* payload);
  // Every block becomes one free chunk again; what was handed out is invalid.
  void Reset();

  // Sum of this pool's block sizes.
  uint32_t GetReserved() const { return reserved_; }
  // Reserved minus the bytes handed out and not returned (headers not counted).
  uint32_t GetFree() const { return free_; }
  uint32_t GetNextBlockSize() const { return nextBlockSize_; }
  uint32_t GetBlockCount() const { return blockCount_; }
  std::vector<uint32_t> GetBlockSizes() const;

  // Process-wide: the sum of every pool's block sizes, and of the bytes
  // handed out and not returned (the statistics board shows both).
  static int64_t GetTotalReserved();
  static int64_t GetTotalUsed();

 private:
  struct Block;
  Block* ChainBlock(uint32_t size);
  void* AllocFrom(Block* block, uint32_t n);

  uint32_t reserved_ = 0;
  uint32_t free_ = 0;
  uint32_t nextBlockSize_ = 0;
  uint32_t blockCount_ = 0;
  Block* firstBlock_ = nullptr;
};
