#include "net/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

size_t RoundUpToGranule(size_t n) {
  return (n + CByteStream::kGranule - 1) / CByteStream::kGranule * CByteStream::kGranule;
}

}  // namespace

void CByteStream::Swap(CByteStream& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

void CByteStream::Clear() {
  size_ = 0;
  Reserve(kGranule);
}

size_t CByteStream::Append(const void* source, size_t n) {
  if (n == 0) return 0;
  GrowFor(size_ + n);
  std::memcpy(data_.get() + size_, source, n);
  size_ += n;
  return n;
}

size_t CByteStream::Prepend(const void* source, size_t n) {
  if (n == 0) return 0;
  GrowFor(size_ + n);
  if (size_) std::memmove(data_.get() + n, data_.get(), size_);
  std::memcpy(data_.get(), source, n);
  size_ += n;
  return n;
}

size_t CByteStream::Read(void* destination, size_t n) {
  if (n > capacity_) return 0;
  n = std::min(n, size_);
  if (n && destination) std::memcpy(destination, data_.get(), n);
  size_ -= n;
  if (size_) std::memmove(data_.get(), data_.get() + n, size_);
  return n;
}

size_t CByteStream::Consume(size_t n) {
  return Read(nullptr, n);
}

void CByteStream::Resize(size_t n) {
  GrowFor(n);
  size_ = n;
}

size_t CByteStream::Reserve(size_t n) {
  if (n <= capacity_) return 0;
  size_t capacity = RoundUpToGranule(n);
  auto data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  if (size_) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
  return capacity_;
}

size_t CByteStream::AdjustCapacity(size_t n) {
  if (size_ >= n || capacity_ >= RoundUpToGranule(n)) return 0;
  return Reserve(n);
}

void CByteStream::GrowFor(size_t needed) {
  if (needed <= capacity_) return;
  Reserve(std::max(needed, capacity_ * 2));
}
