/*
 * Takes frames from the cutter, checks each one and passes its chunk record to the message or
 * response assembler, chosen by the header's type. Both assemblers build into the shared
 * completed_ buffer, so a finished message is delivered before the next frame is handled.
 */
#include "net/PacketReceiver.h"

#include <span>

#include "net/NetPacket.h"
#include "platform/base/Bytes.h"

int CPacketReceiver::ProcessFrames(const PacketContext& context, PacketDelivery& delivery) {
  return cutter_.CutFrames([&](const uint8_t* frame, int32_t length) {
    // Validation comes first because HandlePacket checks neither the CRC nor the chunk length
    // word.
    return ValidatePacket(frame, length) && HandlePacket(frame, length, context, delivery) ? 1 : 0;
  });
}

int CPacketReceiver::HandlePacket(const uint8_t* frame, int32_t length, const PacketContext& context,
                                  PacketDelivery& delivery) {
  if (!IsPacketLengthValid(length)) return 0;
  plat::ByteReader reader(frame, static_cast<size_t>(length) + kPacketLengthWord);
  reader.Skip(kPacketLengthWord);
  PacketView packet;
  ReadPacketHeader(reader, &packet.header);
  // The record stays in the frame and begins with its length word: L = 57 leaves 61 - 4 - 52 = 5
  // bytes.
  std::span<const uint8_t> record = reader.View(reader.remaining());
  packet.record = record.data();
  packet.recordSize = record.size();
  const NetPacketHeader& header = packet.header;
  if (!reader.ok() || header.messageId <= 0 || header.fragment <= 0) return 0;

  FragmentResult result;
  if (header.type == NETPACKET_MESSAGE) {
    result = messages_.TakeFragment(packet, context, completed_);
    if (result == FragmentResult::kCompleted)
      delivery.DeliverMessage(completed_.GetData(), completed_.GetSize());
  } else if (header.type == NETPACKET_RESPONSE) {
    result = responses_.TakeFragment(packet, context, completed_);
    if (result == FragmentResult::kCompleted)
      delivery.DeliverResponse(completed_.GetData(), completed_.GetSize());
  } else {
    return 0;
  }
  // A fragment that completes nothing yet still counts as handled.
  return result == FragmentResult::kFault ? 0 : 1;
}
