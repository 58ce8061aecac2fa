// Putting received fragments back together: the shared fragment rules and
// the reassembly of messages from the peer (socket thread only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ByteStream.h"
#include "net/NetPacket.h"

// What a received frame carries for reassembly: its header and its chunk
// record ([u32 n][n bytes], the frame from offset 56 on).
struct PacketView {
  NetPacketHeader header;
  const uint8_t* record = nullptr;
  size_t recordSize = 0;
};

// The connection's state when a message's first fragment arrives; it heads
// the reassembled buffer.
struct PacketContext {
  uint32_t socket = 0;
  int32_t connectionId = 0;
};

enum class FragmentResult {
  kIgnored,    // not taken, not a fault (lost or repeated fragments)
  kTaken,      // appended; more fragments to come
  kCompleted,  // appended and the message is whole: the buffer was handed out
  kFault,      // protocol fault
};

// For fragment 1 empties the buffer and writes the NetMessageInfo prefix
// (socket, message id, response-expected flag, connection id); then appends
// the chunk record. False when the buffer would pass the message limit.
bool AppendFragment(CByteStream& buffer, const PacketView& packet, const PacketContext& context);

class CMessageReassembler {
 public:
  // Takes a message frame. A fragment that does not continue the message in
  // progress (another id, a gap or a repeat) drops that message and is
  // ignored itself; with no message in progress only fragment 1 starts one.
  // On kCompleted `completed` holds the whole reassembly buffer. A message
  // past the size limit is dropped as a fault.
  FragmentResult TakeFragment(const PacketView& packet, const PacketContext& context, CByteStream& completed);

  int32_t GetMessageInProgress() const { return currentId_; }

 private:
  void Reset();

  int32_t currentId_ = 0;
  int32_t lastFragment_ = 0;
  CByteStream buffer_;
};
