/*
 * Collects a message's fragments in strict order behind one info prefix. TakeFragment decides
 * whether a fragment continues the current message, AppendFragment stores it, and the last one
 * hands the buffer over.
 */
#include "net/MessageReassembler.h"

#include "net/NetMessage.h"

bool AppendFragment(CByteStream& buffer, const PacketView& packet, const PacketContext& context) {
  if (packet.header.fragment == 1) {
    NetMessageInfo info;
    info.socket = context.socket;
    info.messageId = packet.header.messageId;
    info.responseExpected = packet.header.responseExpected;
    info.connectionId = context.connectionId;
    uint8_t prefix[kNetMessageInfoSize];
    PutNetMessageInfo(prefix, info);
    buffer.Resize(0);
    buffer.Append(prefix, sizeof prefix);
  }
  // The prefix counts towards the limit. On false the earlier bytes stay, and TakeFragment drops
  // them.
  if (buffer.GetSize() + packet.recordSize > kMaxNetMessageBytes) return false;
  buffer.Append(packet.record, packet.recordSize);
  return true;
}

void CMessageReassembler::Reset() {
  currentId_ = 0;
  lastFragment_ = 0;
  buffer_.Resize(0);
}

FragmentResult CMessageReassembler::TakeFragment(const PacketView& packet, const PacketContext& context,
                                                 CByteStream& completed) {
  const NetPacketHeader& header = packet.header;
  if (currentId_ == 0) {
    if (header.fragment != 1) return FragmentResult::kIgnored;
    currentId_ = header.messageId;
  } else if (header.messageId != currentId_ || header.fragment != lastFragment_ + 1) {
    // After fragment 2 only fragment 3 of the same id fits; fragment 1 of another id is lost too,
    // so its fragment 2 finds nothing in progress.
    Reset();
    return FragmentResult::kIgnored;
  }
  if (!AppendFragment(buffer_, packet, context)) {
    Reset();
    return FragmentResult::kFault;
  }
  lastFragment_ = header.fragment;
  if (!header.lastFragment) return FragmentResult::kTaken;
  // Swapped, not moved: both buffers keep their storage for the next message.
  completed.Swap(buffer_);
  // Empties the caller's old bytes, now in buffer_, and clears the id.
  Reset();
  return FragmentResult::kCompleted;
}
