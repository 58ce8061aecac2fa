// Received bytes through the frame cutter, validation and reassembly, with
// every completed buffer decoded. The first byte is the expected response id,
// the second sets the size of the pieces the rest arrives in.
#include <cstddef>
#include <cstdint>

#include "net/KrxLog.h"
#include "net/NetMessage.h"
#include "net/PacketReceiver.h"

namespace {

const uint8_t kKey[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

class DecodingDelivery : public PacketDelivery {
 public:
  explicit DecodingDelivery(CResponseReassembler& responses) : responses_(responses) {}
  int DeliverMessage(const uint8_t* buffer, size_t length) override { return Decode(buffer, length) != 0; }
  int DeliverResponse(const uint8_t* buffer, size_t length) override {
    int32_t id = Decode(buffer, length);
    return id && responses_.ClearIfExpected(id, [] {});
  }

 private:
  int32_t Decode(const uint8_t* buffer, size_t length) {
    std::unique_ptr<NetMessageInfo> info;
    NetMessagePtr message;
    if (!DecodeNetMessage(buffer, length, info, message, CodecParams(kKey, 128, 0x100, 0), 4000)) return 0;
    return info->messageId;
  }
  CResponseReassembler& responses_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KrxLogInit(nullptr, KRXLOG_CRLF);  // no log files from fuzzing
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CPacketReceiver receiver;
  receiver.Responses().ExpectResponse(data[0]);
  DecodingDelivery delivery(receiver.Responses());
  size_t piece = 1 + data[1] % 128u * 37u;
  for (size_t at = 2; at < size; at += piece) {
    receiver.Append(data + at, size - at < piece ? size - at : piece);
    receiver.ProcessFrames({3, 1}, delivery);
  }
  return 0;
}
