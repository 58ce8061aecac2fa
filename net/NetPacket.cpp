#include "net/NetPacket.h"

#include <zlib.h>

#include <cstring>
#include <iterator>

namespace {

uint32_t ContinueCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  // zlib's crc32 takes a uInt length; frames are far below that, but stay safe.
  while (size) {
    uInt step = size > 0x40000000 ? 0x40000000 : static_cast<uInt>(size);
    crc = static_cast<uint32_t>(crc32(crc, data, step));
    data += step;
    size -= step;
  }
  return crc;
}

}  // namespace

bool ReadPacketHeader(plat::ByteReader& reader, NetPacketHeader* header) {
  NetPacketHeader h;
  h.type = reader.I32();
  h.sequence = reader.I32();
  h.crcFlag = reader.I32();
  h.crc = reader.U32();
  h.reserved16 = reader.I32();
  h.reserved20 = reader.I32();
  h.messageId = reader.I32();
  h.fragment = reader.I32();
  h.lastFragment = reader.I32();
  h.reserved36 = reader.I32();
  h.responseExpected = reader.I32();
  h.reserved44 = reader.I32();
  h.reserved48 = reader.I32();
  if (!reader.ok()) return false;
  *header = h;
  return true;
}

bool GetPacketHeader(const uint8_t* frame, size_t size, NetPacketHeader* header) {
  plat::ByteReader reader(frame, size);
  reader.Skip(kPacketLengthWord);
  return ReadPacketHeader(reader, header);
}

void PutPacketHeader(uint8_t* frame, const NetPacketHeader& header) {
  int32_t words[kPacketHeaderSize / 4];
  std::memcpy(words, &header, sizeof header);
  for (size_t i = 0; i < std::size(words); ++i) plat::PutI32(frame, kPacketLengthWord + 4 * i, words[i]);
}

uint32_t ComputeCrc32(const uint8_t* data, size_t size) {
  return ContinueCrc32(0, data, size);
}

uint32_t ComputePacketCrc(const uint8_t* frame, size_t size) {
  static const uint8_t kZeros[8] = {};
  if (size < kPacketCrcOffset + 4) return 0;
  uint32_t crc = ContinueCrc32(0, frame, kPacketCrcFlagOffset);
  crc = ContinueCrc32(crc, kZeros, sizeof kZeros);
  return ContinueCrc32(crc, frame + kPacketCrcOffset + 4, size - kPacketCrcOffset - 4);
}

int BuildPacketHead(const uint8_t* chunk, size_t n, const NetPacketHeader& header, bool withCrc,
                    uint8_t* head) {
  if (n == 0 || n > static_cast<size_t>(kMaxPacketLength - kPacketLengthOverhead)) return 0;
  plat::PutU32(head, 0, static_cast<uint32_t>(n + kPacketLengthOverhead));
  NetPacketHeader out = header;
  out.crcFlag = 0;
  out.crc = 0;
  PutPacketHeader(head, out);
  plat::PutU32(head, kPacketChunkLengthOffset, static_cast<uint32_t>(n));
  if (withCrc) {
    // Taken while the CRC flag and CRC words are still 0.
    uint32_t crc = ContinueCrc32(ContinueCrc32(0, head, kPacketChunkOffset), chunk, n);
    plat::PutU32(head, kPacketCrcOffset, crc);
    plat::PutU32(head, kPacketCrcFlagOffset, 1);
  }
  return 1;
}

int BuildPacket(const uint8_t* chunk, size_t n, const NetPacketHeader& header, bool withCrc,
                CByteStream& frame) {
  if (n == 0 || n > static_cast<size_t>(kMaxPacketLength - kPacketLengthOverhead)) return 0;
  frame.Resize(kPacketChunkOffset + n);
  std::memcpy(frame.GetData(kPacketChunkOffset), chunk, n);
  return BuildPacketHead(frame.GetData(kPacketChunkOffset), n, header, withCrc, frame.GetData());
}

int ValidatePacket(const uint8_t* frame, int32_t length) {
  if (!IsPacketLengthValid(length)) return 0;
  size_t size = static_cast<size_t>(length) + kPacketLengthWord;
  plat::ByteReader reader(frame, size);
  reader.Seek(kPacketCrcFlagOffset);
  int32_t crcFlag = reader.I32();
  uint32_t crc = reader.U32();
  reader.Seek(kPacketChunkLengthOffset);
  int32_t chunkLength = reader.I32();
  // The chunk must fill the frame exactly: L counts its bytes, so a record
  // word that disagrees would later send a reader past the frame.
  if (!reader.ok() || chunkLength != length - kPacketLengthOverhead) return 0;
  if (crcFlag == 0) return 1;
  return ComputePacketCrc(frame, size) == crc ? 1 : 0;
}
