#include "net/FrameCutter.h"

#include "net/NetPacket.h"
#include "platform/base/Bytes.h"

int CFrameCutter::CutFrames(const FrameHandler& handle) {
  // Frames are dropped from the front once at the end, not one by one, so a
  // large buffer of small frames is moved only once.
  size_t at = 0;
  int result = 1;
  while (buffer_.GetSize() - at >= kPacketLengthWord) {
    int32_t length = plat::GetI32(buffer_.GetData(at), 0);
    if (!IsPacketLengthValid(length)) {
      Clear();
      return 0;
    }
    size_t frameSize = static_cast<size_t>(length) + kPacketLengthWord;
    if (buffer_.GetSize() - at < frameSize) break;
    result = handle(buffer_.GetData(at), length);
    at += frameSize;
    if (!result) break;
  }
  buffer_.Consume(at);
  return result;
}
