#include "net/FrameCutter.h"

#include "net/NetPacket.h"
#include "platform/base/Bytes.h"

int CFrameCutter::CutFrames(const FrameHandler& handle) {
  // Frames are dropped from the front once at the end, not one by one, so a
  // large buffer of small frames is moved only once.
  plat::ByteReader reader(buffer_.GetData(), buffer_.GetSize());
  size_t at = 0;
  int result = 1;
  while (reader.remaining() >= kPacketLengthWord) {
    int32_t length = reader.I32();
    if (!IsPacketLengthValid(length)) {
      Clear();
      return 0;
    }
    // A partial frame waits for more bytes.
    if (!reader.Skip(static_cast<size_t>(length))) break;
    result = handle(buffer_.GetData(at), length);
    at = reader.pos();
    if (!result) break;
  }
  buffer_.Consume(at);
  return result;
}
