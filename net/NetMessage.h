// The records of a message as the connection hands them to its owner, and
// the whole road of a message between those records and its chunk records:
// plain layout, codec stages, chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/ByteStream.h"
#include "net/MessageCodec.h"
#include "platform/base/Bytes.h"

// Codes of the connection's own events in NetMessageHeader::code.
inline constexpr int32_t NET_EVENT_CLOSED = 1;
inline constexpr int32_t NET_EVENT_ERROR = 2;

// No message, reassembled or inflated, may grow beyond this; a peer that
// claims more is refused instead of exhausting memory.
inline constexpr size_t kMaxNetMessageBytes = 16u << 20;

// The start of every message's plain bytes.
struct NetMessageHeader {
  uint32_t reserved0 = 0;
  // The request id in a request, the result code in a response, the
  // notification id in a message from the peer, or a NET_EVENT_ code.
  int32_t code = 0;
  uint32_t reserved[4] = {};
};
static_assert(sizeof(NetMessageHeader) == 24);

inline constexpr size_t kNetMessageHeaderSize = 24;
// Plain bytes: [header 24][u32 data length][data].
inline constexpr size_t kNetMessagePlainPrefix = kNetMessageHeaderSize + 4;

// A message in memory. Whoever holds one frees the data with
// FreeNetMessageData, then the record itself (NetMessagePtr does both).
struct NetMessage {
  NetMessageHeader header;
  int32_t length = 0;
  uint8_t* data = nullptr;  // new[] block of `length` bytes; null when 0
};

// The companion record of a received message; its 24-byte form also heads
// every reassembly buffer.
struct NetMessageInfo {
  uint32_t socket = 0;
  int32_t messageId = 0;
  int32_t responseExpected = 0;
  int32_t connectionId = 0;
  uint32_t reserved[2] = {};
};
static_assert(sizeof(NetMessageInfo) == 24);
static_assert(offsetof(NetMessageInfo, connectionId) == 12);

inline constexpr size_t kNetMessageInfoSize = 24;

// Frees the data block and clears the pointer; a null message is ignored.
void FreeNetMessageData(NetMessage* message);

// Copies the record and gives the destination its own copy of the data (the
// destination's old data is not freed). Returns the data length.
int32_t CopyNetMessage(NetMessage* destination, const NetMessage* source);

struct NetMessageDeleter {
  void operator()(NetMessage* message) const {
    FreeNetMessageData(message);
    delete message;
  }
};
using NetMessagePtr = std::unique_ptr<NetMessage, NetMessageDeleter>;

// The 24-byte little-endian form of NetMessageInfo: written at `at`, read at
// the reader's position (false, the reader failed, when it is not all there).
void PutNetMessageInfo(uint8_t* at, const NetMessageInfo& info);
bool ReadNetMessageInfo(plat::ByteReader& reader, NetMessageInfo* info);

// Lays out the plain bytes of the message, runs the codec in encode mode and
// cuts the result into chunk records of at most maxChunk bytes. 1 on success.
int EncodeNetMessage(const NetMessage& message, const CodecParams& codec, int maxChunk, CByteStream& records);

// Takes a reassembly buffer ([NetMessageInfo 24][chunk records]) apart:
// joins the records, decodes the stages as the sender's stage headers say
// and reads the message. 1 with both records filled, 0 with both empty.
int DecodeNetMessage(const uint8_t* buffer, size_t length, std::unique_ptr<NetMessageInfo>& info,
                     NetMessagePtr& message, const CodecParams& codec, int maxChunk);
