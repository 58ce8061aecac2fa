#include "net/FrameWriter.h"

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
  CByteStream frame;
  size_t at = 0;
  while (size - at > 4) {
    size_t n = plat::GetU32(records, at);
    at += 4;
    if (n > size - at) return 0;
    header.sequence = sequence_.fetch_add(1) + 1;
    header.lastFragment = size - at - n <= 4 ? 1 : 0;
    ++header.fragment;
    if (!BuildPacket(records + at, n, header, withCrc, frame) || !send(frame)) return 0;
    at += n;
  }
  return 1;
}
