// The replaced allocation functions keep each block's size in a header in
// front of it, so delete knows how much leaves the total.
#include "tests/engine/core/image/PeakAllocation.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The header is as long as the strictest fundamental alignment, so the pointer handed out is
// aligned as well as the one malloc returned. It must also stay large enough for the size_t stored
// in it.
constexpr size_t kHeader = alignof(std::max_align_t);
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* Allocate(size_t size) noexcept {
  void* block = std::malloc(size + kHeader);
  if (!block) return nullptr;
  *static_cast<size_t*>(block) = size;
  // fetch_add returns the total before this block, so size is added again to get the total that
  // includes it.
  const size_t live = g_live.fetch_add(size) + size;
  size_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* p) noexcept {
  if (!p) return;
  void* block = static_cast<char*>(p) - kHeader;
  // The size has to be read before free gives the header back.
  g_live.fetch_sub(*static_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

PeakAllocation::PeakAllocation() : base_(g_live.load()) {
  // The peak is one global value: constructing a second object while a first is measuring resets
  // the peak the first one reads.
  g_peak.store(base_);
}

size_t PeakAllocation::Bytes() const {
  const size_t peak = g_peak.load();
  return peak > base_ ? peak - base_ : 0;
}

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
