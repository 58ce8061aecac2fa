// A reassembled buffer ([NetMessageInfo][chunk records]) decoded through the
// cipher and compress stages, as the peer's stage headers say.
#include <cstddef>
#include <cstdint>

#include "net/KrxLog.h"
#include "net/NetMessage.h"

namespace {

const uint8_t kKey[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KrxLogInit(nullptr, KRXLOG_CRLF);  // no log files from fuzzing
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<NetMessageInfo> info;
  NetMessagePtr message;
  if (DecodeNetMessage(data, size, info, message, CodecParams(kKey, 128, 0x100, 0), 4000)) {
    // The data block must be exactly as long as the record says.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < message->length; ++i) sum = static_cast<uint8_t>(sum + message->data[i]);
  }
  return 0;
}
