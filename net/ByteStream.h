// A growable byte buffer in which messages and frames are built and the
// received bytes of a connection wait to be cut into frames. Capacities are
// multiples of 1024 bytes; the storage grows and never shrinks. Bytes are
// removed from the front and added at either end; removing from the front
// only moves the start of the held bytes, so cutting many frames or stage
// headers off a large buffer costs no copying. No lock: a buffer belongs to
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

class CByteStream {
 public:
  static constexpr size_t kGranule = 1024;

  CByteStream() = default;
  virtual ~CByteStream() = default;
  CByteStream(const CByteStream&) = delete;
  CByteStream& operator=(const CByteStream&) = delete;
  // A moved-from stream is empty, without storage.
  CByteStream(CByteStream&& other) noexcept { Swap(other); }
  CByteStream& operator=(CByteStream&& other) noexcept {
    CByteStream taken(std::move(other));
    Swap(taken);
    return *this;
  }
  // Exchanges contents and storage.
  void Swap(CByteStream& other) noexcept;

  // Size 0, with at least 1024 bytes of storage.
  void Clear();
  size_t GetSize() const { return size_; }
  size_t GetCapacity() const { return capacity_; }
  // Copies n bytes to the end; returns n.
  size_t Append(const void* source, size_t n);
  // Copies n bytes to the front, moving the held bytes up; returns n.
  size_t Prepend(const void* source, size_t n);
  // n above the capacity reads nothing and returns 0; otherwise copies up to n
  // bytes from the front, removes them and returns the count.
  size_t Read(void* destination, size_t n);
  // Read without copying.
  size_t Consume(size_t n);
  // Sets the number of held bytes: cuts them, or grows the storage so that
  // the caller can write the new bytes at GetData(old size).
  void Resize(size_t n);
  // The held byte at offset (offset <= size).
  uint8_t* GetData(size_t offset = 0) { return data_.get() + start_ + offset; }
  const uint8_t* GetData(size_t offset = 0) const { return data_.get() + start_ + offset; }
  // When n exceeds the capacity: storage of n rounded up to 1024, the held
  // bytes kept; returns the new capacity, else 0.
  size_t Reserve(size_t n);
  // When fewer than n bytes are held and the capacity is below n rounded up to
  // 1024, grows to that; returns the new capacity, else 0.
  size_t AdjustCapacity(size_t n);

 private:
  // Makes room for `front` free bytes before the held ones and `back` after
  // them: moves the held bytes within the storage when it is large enough,
  // else grows it at least by doubling, so that a long run of appends costs
  // few reallocations.
  void MakeRoom(size_t front, size_t back);
  // Storage of `capacity` bytes with the held bytes at offset `front`.
  void Relocate(size_t capacity, size_t front);

  std::unique_ptr<uint8_t[]> data_;
  size_t start_ = 0;  // offset of the first held byte in the storage
  size_t size_ = 0;
  size_t capacity_ = 0;
};
