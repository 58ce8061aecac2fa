// A growable byte buffer with a cursor: the replay recorder builds its
// records in one and the replay player reads them back through the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteBuffer {
 public:
  // Empty, 32 zeroed bytes of storage, the cursor at the start.
  ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Size 0, cursor at the start, the whole storage zeroed.
  void Reset();
  // Writes the bytes at the cursor and moves it past them; the size grows by
  // `length`. The storage doubles until at least one byte stays free. Returns
  // the new size.
  size_t Append(const void* bytes, size_t length);
  // Doubles the storage (the new half zeroed) and puts the cursor at the end
  // of the used bytes.
  void Grow();

  size_t GetSize() const { return size_; }
  size_t GetCapacity() const { return capacity_; }
  uint8_t* GetData() { return data_.get(); }
  const uint8_t* GetData() const { return data_.get(); }
  // The byte at `offset`; the end of the data for offset == size; null beyond.
  uint8_t* GetAt(size_t offset);
  // Where the next write goes and where reading continues.
  uint8_t* GetCursor() { return data_.get() + cursor_; }
  size_t GetCursorOffset() const { return cursor_; }
  // The cursor at min(size, position).
  void Seek(size_t position);
  // Moves the cursor on by n bytes, at most to the end of the data.
  void Skip(size_t n);

 private:
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<uint8_t[]> data_;
  size_t cursor_ = 0;
};
