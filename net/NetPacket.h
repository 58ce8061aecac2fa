// The transport frame: [u32 L][NetPacketHeader 52][u32 n][n chunk bytes],
// L = 56 + n, all words little-endian. Each frame carries one chunk record of
// a message, and a CRC-32 over the whole frame when its flag says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ByteStream.h"
#include "platform/base/Bytes.h"

inline constexpr int32_t NETPACKET_MESSAGE = 1;
inline constexpr int32_t NETPACKET_RESPONSE = 2;

// Thirteen words after the length word. Fields are read as signed values.
struct NetPacketHeader {
  int32_t type = 0;
  int32_t sequence = 0;  // per-peer frame counter of the sender; not read
  int32_t crcFlag = 0;   // nonzero: the CRC word must match
  uint32_t crc = 0;
  int32_t reserved16 = 0;
  int32_t reserved20 = 0;
  int32_t messageId = 0;  // the same on every fragment; a response carries its request's
  int32_t fragment = 0;   // 1, 2, 3 ... within the message
  int32_t lastFragment = 0;
  int32_t reserved36 = 0;
  int32_t responseExpected = 0;
  int32_t reserved44 = 0;
  int32_t reserved48 = 0;
};
static_assert(sizeof(NetPacketHeader) == 52);

// Offsets in the frame, counted from its length word.
inline constexpr size_t kPacketLengthWord = 4;
inline constexpr size_t kPacketHeaderSize = 52;
inline constexpr size_t kPacketCrcFlagOffset = kPacketLengthWord + 8;
inline constexpr size_t kPacketCrcOffset = kPacketLengthWord + 12;
inline constexpr size_t kPacketChunkLengthOffset = kPacketLengthWord + kPacketHeaderSize;
inline constexpr size_t kPacketChunkOffset = kPacketChunkLengthOffset + 4;
// L counts the header, the chunk length word and the chunk: L = 56 + n.
inline constexpr int32_t kPacketLengthOverhead = 56;
// A frame carries 1 to 4000 chunk bytes: 57 <= L <= 4056.
inline constexpr int32_t kMinPacketLength = kPacketLengthOverhead + 1;
inline constexpr int32_t kMaxPacketLength = kPacketLengthOverhead + 4000;

constexpr bool IsPacketLengthValid(int32_t length) {
  return length >= kMinPacketLength && length <= kMaxPacketLength;
}

// Reads the 52 header bytes at the reader's position; false (the reader
// failed) when they are not all there.
bool ReadPacketHeader(plat::ByteReader& reader, NetPacketHeader* header);
// The header of a frame of `size` bytes from its length word; false for a
// frame too short to hold one.
bool GetPacketHeader(const uint8_t* frame, size_t size, NetPacketHeader* header);
void PutPacketHeader(uint8_t* frame, const NetPacketHeader& header);

// The standard reflected CRC-32 of ISO 3309 (the checksum of zlib, gzip and
// PNG) over a buffer.
uint32_t ComputeCrc32(const uint8_t* data, size_t size);

// The frame CRC: ComputeCrc32 over `size` frame bytes from the
// length word, with the CRC flag and CRC words counted as 0 (0 for fewer than
// the 20 bytes up to the end of the CRC word).
uint32_t ComputePacketCrc(const uint8_t* frame, size_t size);

// Writes the kPacketChunkOffset bytes that go out in front of a chunk of n
// bytes (length word, header, chunk length word), so that a frame can be
// sent as its head and its chunk where it lies. With withCrc the CRC over
// head and chunk is stored and the CRC flag set to 1. 0 for a chunk of 0 or
// more than 4000 bytes.
int BuildPacketHead(const uint8_t* chunk, size_t n, const NetPacketHeader& header, bool withCrc,
                    uint8_t* head);

// Replaces `frame` with the frame of one chunk. With withCrc the CRC is
// computed and stored, and the CRC flag set to 1. 0 for a chunk of 0 or more
// than 4000 bytes.
int BuildPacket(const uint8_t* chunk, size_t n, const NetPacketHeader& header, bool withCrc,
                CByteStream& frame);

// Checks a whole buffered frame (L + 4 bytes from its length word): the
// length bounds, the chunk length word against L, and the CRC when its flag
// is set. 1 when the frame may be handled.
int ValidatePacket(const uint8_t* frame, int32_t length);
