#include "net/NetPacket.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <iterator>

namespace {

// The reflected CRC-32 (polynomial 0xEDB88320) eight bytes a step: table k
// gives the CRC of a byte followed by k zero bytes.
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Crc32Tables MakeCrc32Tables() {
  Crc32Tables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
    tables[0][i] = c;
  }
  for (size_t k = 1; k < tables.size(); ++k)
    for (uint32_t i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  return tables;
}

constexpr Crc32Tables kCrc32Tables = MakeCrc32Tables();

// Below this many bytes the table loop beats zlib's crc32, which is built for
// long runs and takes two or three times as long on a frame's 60-byte head.
constexpr size_t kShortCrcBytes = 256;

uint32_t ContinueShortCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = kCrc32Tables;
  uint32_t c = ~crc;
  for (; size >= 8; data += 8, size -= 8) {
    const uint32_t low = plat::GetU32(data, 0) ^ c, high = plat::GetU32(data, 4);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; size; ++data, --size) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t ContinueCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  if (size < kShortCrcBytes) return ContinueShortCrc32(crc, data, size);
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
