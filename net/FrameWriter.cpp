/*
 * Turns the chunk records of one message into numbered packet frames and hands them to a sink.
 * SendFragmentPieces does the walk; SendFragments runs it with a sink that joins head and chunk.
 * Both counters are atomic, so threads sending at once draw distinct numbers.
 */
#include "net/FrameWriter.h"

#include <cstring>
#include <span>

#include "net/NetPacket.h"
#include "platform/base/Bytes.h"

int32_t CFrameWriter::NextMessageId() {
  return messageIds_.fetch_add(1) + 1;
}

int CFrameWriter::SendFragmentPieces(const uint8_t* records, size_t size, int32_t messageId,
                                     int32_t responseExpected, bool withCrc, const PieceSink& send) {
  NetPacketHeader header;
  header.type = NETPACKET_MESSAGE;
  header.messageId = messageId;
  header.responseExpected = responseExpected;
  uint8_t head[kPacketChunkOffset];
  plat::ByteReader reader(records, size);
  while (reader.remaining() > 4) {
    std::span<const uint8_t> chunk = reader.View(reader.U32());
    if (!reader.ok()) return 0;
    // Taken before the frame is built, so a failed build or send uses the number up.
    header.sequence = sequence_.fetch_add(1) + 1;
    // For records of 4000 and 100 bytes, 104 bytes remain after the first (0) and none after the
    // second (1).
    header.lastFragment = reader.remaining() <= 4 ? 1 : 0;
    ++header.fragment;
    if (!BuildPacketHead(chunk.data(), chunk.size(), header, withCrc, head) ||
        !send(head, sizeof head, chunk.data(), chunk.size()))
      return 0;
  }
  return 1;
}

int CFrameWriter::SendFragments(const uint8_t* records, size_t size, int32_t messageId,
                                int32_t responseExpected, bool withCrc, const FrameSink& send) {
  // One buffer for the message's frames: each is done with before the next
  // is built.
  CByteStream frame;
  return SendFragmentPieces(
      records, size, messageId, responseExpected, withCrc,
      [&](const uint8_t* head, size_t headSize, const uint8_t* chunk, size_t chunkSize) {
        // The next frame overwrites this buffer, so `send` must not keep the reference.
        frame.Resize(headSize + chunkSize);
        std::memcpy(frame.GetData(), head, headSize);
        std::memcpy(frame.GetData(headSize), chunk, chunkSize);
        return send(frame);
      });
}
