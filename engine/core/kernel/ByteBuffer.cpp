/*
 * Keeps bytes in a heap array with a used size and a cursor tracked apart; growing swaps in a new
 * array, so pointers taken earlier from GetData, GetAt or GetCursor dangle afterwards.
 */
#include "engine/core/kernel/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kInitialCapacity = 32;
}

ByteBuffer::ByteBuffer() : capacity_(kInitialCapacity), data_(new uint8_t[kInitialCapacity]()) {}

void ByteBuffer::Reset() {
  size_ = 0;
  cursor_ = 0;
  std::memset(data_.get(), 0, capacity_);
}

// With the initial 32 bytes, 31 fit and a 32nd doubles the storage to 64.
size_t ByteBuffer::Append(const void* bytes, size_t length) {
  while (size_ + length >= capacity_) Grow();
  if (length) std::memcpy(data_.get() + cursor_, bytes, length);
  cursor_ += length;
  size_ += length;
  return size_;
}

void ByteBuffer::Grow() {
  std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity_ * 2]());
  std::memcpy(bigger.get(), data_.get(), capacity_);
  data_ = std::move(bigger);
  capacity_ *= 2;
  Seek(size_);
}

uint8_t* ByteBuffer::GetAt(size_t offset) {
  return offset > size_ ? nullptr : data_.get() + offset;
}

void ByteBuffer::Seek(size_t position) {
  cursor_ = std::min(size_, position);
}

void ByteBuffer::Skip(size_t n) {
  cursor_ = std::min(size_, cursor_ + n);
}
