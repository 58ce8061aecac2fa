// The receive buffer of a peer, from which complete frames are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "net/ByteStream.h"

class CFrameCutter {
 public:
  // Takes one complete frame (its L + 4 bytes from the length word) and
  // returns 1, or 0 for a protocol fault.
  using FrameHandler = std::function<int(const uint8_t* frame, int32_t length)>;

  void Append(const void* data, size_t n) { buffer_.Append(data, n); }
  // Room for n more bytes at the end, for a receive to write into directly;
  // CommitAppend then keeps the first `used` of them and drops the rest.
  uint8_t* PrepareAppend(size_t n) {
    appendBase_ = buffer_.GetSize();
    buffer_.Resize(appendBase_ + n);
    return buffer_.GetData(appendBase_);
  }
  void CommitAppend(size_t used) { buffer_.Resize(appendBase_ + used); }
  size_t GetBuffered() const { return buffer_.GetSize(); }
  void Clear() { buffer_.Resize(0); }

  // Hands every complete frame to `handle`, front to back, and drops it.
  // Returns 1 when all went well (a partial frame waits for more bytes) and
  // 0 on a protocol fault: a frame the handler refused is dropped and the
  // frames behind it wait for the next call; a length word outside 57..4056
  // is refused as soon as it has arrived, and then every buffered byte is
  // dropped, since nothing behind it can be trusted to start a frame.
  int CutFrames(const FrameHandler& handle);

 private:
  CByteStream buffer_;
  size_t appendBase_ = 0;
};
