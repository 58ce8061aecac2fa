// The receiving side of a peer's frames: its receive buffer, the message and
// response reassembly, and the rules by which a frame is checked and taken.
// The connection owns one per peer, feeds it the bytes it reads and is called
// back with every reassembled message and response.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/FrameCutter.h"
#include "net/MessageReassembler.h"
#include "net/ResponseReassembler.h"

// Receives whole reassembly buffers ([NetMessageInfo 24][chunk records]) on
// the socket thread.
class PacketDelivery {
 public:
  virtual ~PacketDelivery() = default;
  virtual int DeliverMessage(const uint8_t* buffer, size_t length) = 0;
  virtual int DeliverResponse(const uint8_t* buffer, size_t length) = 0;
};

class CPacketReceiver {
 public:
  // Bytes read from the socket.
  void Append(const void* data, size_t n) { cutter_.Append(data, n); }

  // Cuts every complete frame, validates and handles it. 1 when all went
  // well, 0 on a protocol fault (the connection then posts its error event).
  int ProcessFrames(const PacketContext& context, PacketDelivery& delivery);

  // Takes one validated frame (L + 4 bytes from its length word): 1 when it
  // was taken or ignored, 0 on a protocol fault (a type other than message or
  // response, a message id or fragment number of 0 or less, an unexpected or
  // out-of-order response).
  int HandlePacket(const uint8_t* frame, int32_t length, const PacketContext& context,
                   PacketDelivery& delivery);

  CFrameCutter& Cutter() { return cutter_; }
  CMessageReassembler& Messages() { return messages_; }
  // Shared with the requesting thread, which registers expectations here.
  CResponseReassembler& Responses() { return responses_; }

 private:
  CFrameCutter cutter_;
  CMessageReassembler messages_;
  CResponseReassembler responses_;
  CByteStream completed_;
};
