/*
 * Keeps the held bytes as one unbroken run inside the storage, described by a start offset and a
 * size. Append, Prepend and a growing Resize ask MakeRoom for space, which slides the run or has
 * Relocate copy it into a larger block. Pointers from GetData therefore go stale after calls that
 * add bytes or reserve storage.
 */
#include "net/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

size_t RoundUpToGranule(size_t n) {
  // 1 gives 1024, 1025 gives 2048, and 0 stays 0.
  return (n + CByteStream::kGranule - 1) / CByteStream::kGranule * CByteStream::kGranule;
}

}  // namespace

void CByteStream::Swap(CByteStream& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(start_, other.start_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

void CByteStream::Clear() {
  size_ = 0;
  start_ = 0;
  Reserve(kGranule);
}

size_t CByteStream::Append(const void* source, size_t n) {
  if (n == 0) return 0;
  MakeRoom(0, n);
  std::memcpy(GetData(size_), source, n);
  size_ += n;
  return n;
}

size_t CByteStream::Prepend(const void* source, size_t n) {
  if (n == 0) return 0;
  MakeRoom(n, 0);
  start_ -= n;
  size_ += n;
  std::memcpy(GetData(), source, n);
  return n;
}

size_t CByteStream::Read(void* destination, size_t n) {
  if (n > capacity_) return 0;
  n = std::min(n, size_);
  if (n && destination) std::memcpy(destination, GetData(), n);
  size_ -= n;
  // An emptied buffer restarts at offset 0, leaving its whole storage free for the next append.
  start_ = size_ ? start_ + n : 0;
  return n;
}

size_t CByteStream::Consume(size_t n) {
  return Read(nullptr, n);
}

void CByteStream::Resize(size_t n) {
  if (n > size_) MakeRoom(0, n - size_);
  size_ = n;
  if (size_ == 0) start_ = 0;
}

size_t CByteStream::Reserve(size_t n) {
  if (n <= capacity_) return 0;
  Relocate(RoundUpToGranule(n), 0);
  return capacity_;
}

size_t CByteStream::AdjustCapacity(size_t n) {
  if (size_ >= n || capacity_ >= RoundUpToGranule(n)) return 0;
  return Reserve(n);
}

void CByteStream::MakeRoom(size_t front, size_t back) {
  if (start_ >= front && capacity_ - start_ - size_ >= back) return;
  size_t needed = front + size_ + back;
  if (needed <= capacity_) {
    // The old and new places may overlap, so memcpy would not do.
    std::memmove(data_.get() + front, GetData(), size_);
    start_ = front;
    return;
  }
  Relocate(RoundUpToGranule(std::max(needed, capacity_ * 2)), front);
}

void CByteStream::Relocate(size_t capacity, size_t front) {
  auto data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  // Must come before data_ is replaced, since GetData still points into the old storage.
  if (size_) std::memcpy(data.get() + front, GetData(), size_);
  data_ = std::move(data);
  start_ = front;
  capacity_ = capacity;
}
