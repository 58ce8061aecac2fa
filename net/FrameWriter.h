// The sending side of a peer's frames: its message id and packet sequence
// counters, and the walk that turns one message's chunk records into frames.
// The connection owns one per peer and hands each frame to its socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "net/ByteStream.h"

class CFrameWriter {
 public:
  // Sends one whole frame; true when all of it went out.
  using FrameSink = std::function<bool(const CByteStream& frame)>;
  // The same for a frame given as its head (kPacketChunkOffset bytes: length
  // word, header, chunk length word) and its chunk, which lies in the records.
  using PieceSink =
      std::function<bool(const uint8_t* head, size_t headSize, const uint8_t* chunk, size_t chunkSize)>;

  // The id of a new message: 1 for the peer's first message. Thread-safe, so
  // requests from several threads get distinct ids. The caller registers any
  // response expectation under this id before SendFragments.
  int32_t NextMessageId();

  // Frames the records ([u32 n][n bytes]...) of message `messageId` and hands
  // each frame to `send`, numbering fragments 1, 2, ... and packets by the
  // peer's sequence; the last-fragment flag goes on the frame after which 4
  // bytes or fewer remain. Stops at the first failed send or a record that
  // overruns the buffer. 1 when every frame went out (no frame at all for 4
  // bytes or fewer).
  int SendFragments(const uint8_t* records, size_t size, int32_t messageId, int32_t responseExpected,
                    bool withCrc, const FrameSink& send);
  // The same walk handing each frame over in two pieces, so that no frame is
  // copied together before it is sent.
  int SendFragmentPieces(const uint8_t* records, size_t size, int32_t messageId, int32_t responseExpected,
                         bool withCrc, const PieceSink& send);

 private:
  std::atomic<int32_t> messageIds_{0};
  std::atomic<int32_t> sequence_{0};
};
