#include "net/FrameWriter.h"

#include <span>

#include "net/NetPacket.h"
#include "platform/base/Bytes.h"

int32_t CFrameWriter::NextMessageId() {
  return messageIds_.fetch_add(1) + 1;
}

int CFrameWriter::SendFragments(const uint8_t* records, size_t size, int32_t messageId,
                                int32_t responseExpected, bool withCrc, const FrameSink& send) {
  NetPacketHeader header;
  header.type = NETPACKET_MESSAGE;
  header.messageId = messageId;
  header.responseExpected = responseExpected;
  // One frame buffer per thread, reused from message to message: a frame is
  // handed to `send` and done with before the next one is built.
  thread_local CByteStream frame;
  plat::ByteReader reader(records, size);
  while (reader.remaining() > 4) {
    std::span<const uint8_t> chunk = reader.View(reader.U32());
    if (!reader.ok()) return 0;
    header.sequence = sequence_.fetch_add(1) + 1;
    header.lastFragment = reader.remaining() <= 4 ? 1 : 0;
    ++header.fragment;
    if (!BuildPacket(chunk.data(), chunk.size(), header, withCrc, frame) || !send(frame)) return 0;
  }
  return 1;
}
