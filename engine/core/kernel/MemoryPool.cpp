/*
 * Serves small allocations from a chain of calloc'ed blocks, each with its own free list threaded
 * through the chunk headers. Alloc tries the blocks in chain order and chains a new one when none
 * fits; Free finds the block by address and puts the chunk back at the head of its list. A pool
 * takes no lock, so calls on one pool must be serialized by the caller; only the process-wide
 * totals are atomic.
 */
#include "engine/core/kernel/MemoryPool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

struct ChunkHeader {
  uint32_t size;
  uint32_t nextFree;  // offset of the next free chunk in the block, or a mark
};
static_assert(sizeof(ChunkHeader) == 8);

constexpr uint32_t kNoChunk = 0xFFFFFFFF;  // end of a free list
// Both marks lie above any chunk offset, since blocks stay near 2^31 bytes at most. Free
// recognises a chunk that is out by kInUse alone.
constexpr uint32_t kInUse = 0xFFFFFFFE;    // link of a chunk handed out
constexpr uint32_t kAlign = 8;
constexpr uint32_t kMaxRequest = 1u << 30;  // keeps every size sum within 32 bits

uint32_t RoundUp(uint64_t n) {
  return static_cast<uint32_t>((n + kAlign - 1) / kAlign * kAlign);
}

std::atomic<int64_t> g_totalReserved{0};
std::atomic<int64_t> g_totalUsed{0};

}  // namespace

// The block header; the chunks follow it. calloc aligns the block to 16
// bytes and the header keeps that, so chunk offsets that are multiples of 8
// give 8-byte aligned headers and payloads.
struct MemoryPool::Block {
  uint32_t size;
  uint32_t firstFree;
  Block* next;

  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
  ChunkHeader* ChunkAt(uint32_t offset) { return reinterpret_cast<ChunkHeader*>(Data() + offset); }
  void MakeOneFreeChunk() {
    firstFree = 0;
    *ChunkAt(0) = {size - static_cast<uint32_t>(sizeof(ChunkHeader)), kNoChunk};
  }
};
MemoryPool::MemoryPool(uint32_t itemSize, uint32_t itemCount) {
  // 64 items of 16 bytes give 64 x (16 + 8) = 1536; zero arguments count as 1.
  uint64_t size = uint64_t{std::max(itemCount, 1u)} * (RoundUp(std::max(itemSize, 1u)) + sizeof(ChunkHeader));
  nextBlockSize_ = static_cast<uint32_t>(std::min<uint64_t>(size, kMaxRequest));
  ChainBlock(nextBlockSize_);
}

MemoryPool::~MemoryPool() {
  g_totalReserved -= reserved_;
  // Bytes still handed out leave the total too, as their blocks are freed here.
  g_totalUsed -= reserved_ - free_;
  for (Block* block = firstBlock_; block;) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
}

MemoryPool::Block* MemoryPool::ChainBlock(uint32_t size) {
  static_assert(sizeof(Block) % 16 == 0);
  // On failure the pool is left unchanged, so a later Alloc can try again.
  auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block) + size));
  if (!block) return nullptr;
  block->size = size;
  block->next = nullptr;
  block->MakeOneFreeChunk();
  Block** tail = &firstBlock_;
  while (*tail) tail = &(*tail)->next;
  *tail = block;
  reserved_ += size;
  free_ += size;
  ++blockCount_;
  g_totalReserved += size;
  return block;
}

void* MemoryPool::AllocFrom(Block* block, uint32_t n) {
  // link points at the field that leads to the current chunk, so unlinking works the same for the
  // list head and for a later chunk.
  for (uint32_t* link = &block->firstFree; *link != kNoChunk; link = &block->ChunkAt(*link)->nextFree) {
    uint32_t offset = *link;
    ChunkHeader* chunk = block->ChunkAt(offset);
    if (chunk->size < n) continue;
    // In a fresh 1536-byte block the first chunk has 1528 bytes; a request for 16 leaves a free
    // chunk of 1504 at offset 24. As sizes are multiples of 8, the else branch sees only exact
    // fits.
    if (chunk->size >= n + sizeof(ChunkHeader)) {
      // Split: the rest becomes a free chunk (possibly of 0 bytes) in this
      // chunk's place in the list.
      uint32_t restOffset = offset + static_cast<uint32_t>(sizeof(ChunkHeader)) + n;
      *block->ChunkAt(restOffset) = {chunk->size - n - static_cast<uint32_t>(sizeof(ChunkHeader)),
                                     chunk->nextFree};
      *link = restOffset;
    } else {
      *link = chunk->nextFree;
    }
    *chunk = {n, kInUse};
    g_totalUsed += n;
    free_ -= n;
    return chunk + 1;
  }
  return nullptr;
}

void* MemoryPool::Alloc(size_t n) {
  if (n > kMaxRequest) return nullptr;
  uint32_t size = RoundUp(std::max<size_t>(n, 1));
  for (Block* block = firstBlock_; block; block = block->next)
    if (void* payload = AllocFrom(block, size)) return payload;
  // An oversized request gets a block that just holds it and its header, so the AllocFrom below
  // succeeds.
  Block* block = ChainBlock(std::max(nextBlockSize_, size + static_cast<uint32_t>(sizeof(ChunkHeader))));
  if (!block) return nullptr;
  // Doubling follows the chaining: a pool that starts with 1536 chains 1536, then 3072, then 6144.
  // It stops above 2^30, so the value can't wrap.
  if (nextBlockSize_ <= kMaxRequest) nextBlockSize_ *= 2;
  return AllocFrom(block, size);
}

void MemoryPool::Free(void* payload) {
  auto* p = static_cast<uint8_t*>(payload);
  for (Block* block = firstBlock_; block; block = block->next) {
    uint8_t* data = block->Data();
    if (p < reinterpret_cast<uint8_t*>(block) || p >= data + block->size) continue;
    if (p < data + sizeof(ChunkHeader)) return;
    size_t offset = static_cast<size_t>(p - data) - sizeof(ChunkHeader);
    if (offset % kAlign != 0) return;
    ChunkHeader* chunk = block->ChunkAt(static_cast<uint32_t>(offset));
    // A chunk already returned holds a list link or the end mark here, so a second Free changes
    // nothing.
    if (chunk->nextFree != kInUse) return;
    g_totalUsed -= chunk->size;
    free_ += chunk->size;
    // Pushed at the front, the chunk is the first one the next search of this block looks at.
    chunk->nextFree = block->firstFree;
    block->firstFree = static_cast<uint32_t>(offset);
    return;
  }
}

void MemoryPool::Reset() {
  // Must come before free_ is reset, which would make the difference 0.
  g_totalUsed -= reserved_ - free_;
  for (Block* block = firstBlock_; block; block = block->next) block->MakeOneFreeChunk();
  free_ = reserved_;
}

std::vector<uint32_t> MemoryPool::GetBlockSizes() const {
  std::vector<uint32_t> sizes;
  for (Block* block = firstBlock_; block; block = block->next) sizes.push_back(block->size);
  return sizes;
}

int64_t MemoryPool::GetTotalReserved() {
  return g_totalReserved;
}
int64_t MemoryPool::GetTotalUsed() {
  return g_totalUsed;
}
