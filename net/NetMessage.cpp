#include "net/NetMessage.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "net/MessageChunks.h"
#include "net/MessageCodec.h"
#include "platform/base/Bytes.h"

namespace {

void PutMessageHeader(uint8_t* at, const NetMessageHeader& header) {
  plat::PutU32(at, 0, header.reserved0);
  plat::PutI32(at, 4, header.code);
  for (int i = 0; i < 4; ++i) plat::PutU32(at, 8 + 4 * i, header.reserved[i]);
}

NetMessageHeader ReadMessageHeader(plat::ByteReader& reader) {
  NetMessageHeader header;
  header.reserved0 = reader.U32();
  header.code = reader.I32();
  for (uint32_t& word : header.reserved) word = reader.U32();
  return header;
}

uint8_t* CopyData(const uint8_t* data, int32_t length) {
  if (length <= 0 || !data) return nullptr;
  auto* copy = new uint8_t[static_cast<size_t>(length)];
  std::memcpy(copy, data, static_cast<size_t>(length));
  return copy;
}

}  // namespace

void FreeNetMessageData(NetMessage* message) {
  if (!message) return;
  delete[] message->data;
  message->data = nullptr;
}

int32_t CopyNetMessage(NetMessage* destination, const NetMessage* source) {
  destination->header = source->header;
  destination->length = source->length;
  destination->data = CopyData(source->data, source->length);
  return destination->length;
}

void PutNetMessageInfo(uint8_t* at, const NetMessageInfo& info) {
  plat::PutU32(at, 0, info.socket);
  plat::PutI32(at, 4, info.messageId);
  plat::PutI32(at, 8, info.responseExpected);
  plat::PutI32(at, 12, info.connectionId);
  plat::PutU32(at, 16, info.reserved[0]);
  plat::PutU32(at, 20, info.reserved[1]);
}

bool ReadNetMessageInfo(plat::ByteReader& reader, NetMessageInfo* info) {
  NetMessageInfo read;
  read.socket = reader.U32();
  read.messageId = reader.I32();
  read.responseExpected = reader.I32();
  read.connectionId = reader.I32();
  read.reserved[0] = reader.U32();
  read.reserved[1] = reader.U32();
  if (!reader.ok()) return false;
  *info = read;
  return true;
}

int EncodeNetMessage(const NetMessage& message, const CodecParams& codec, int maxChunk,
                     CByteStream& records) {
  if (message.length < 0 || (message.length > 0 && !message.data)) return 0;
  size_t length = static_cast<size_t>(message.length);
  if (length > kMaxNetMessageBytes - kNetMessagePlainPrefix) return 0;
  // Room in front for the two stage prefixes, so that a stage that is off
  // wraps the bytes without moving them.
  CByteStream plain;
  plain.Resize(2 * kCodecStagePrefix + kNetMessagePlainPrefix + length);
  plain.Consume(2 * kCodecStagePrefix);
  PutMessageHeader(plain.GetData(), message.header);
  plat::PutI32(plain.GetData(), kNetMessageHeaderSize, message.length);
  if (length) std::memcpy(plain.GetData(kNetMessagePlainPrefix), message.data, length);

  CMessageCodec encoder(codec.key.data(), codec.keyBits, codec.cipherFlags, codec.compressionFlags);
  if (!encoder.Process(plain, CODEC_ENCODE)) return 0;
  return SplitMessageChunks(plain.GetData(), plain.GetSize(), records, maxChunk) > 0 ? 1 : 0;
}

int DecodeNetMessage(const uint8_t* buffer, size_t length, std::unique_ptr<NetMessageInfo>& info,
                     NetMessagePtr& message, const CodecParams& codec, int maxChunk) {
  info.reset();
  message.reset();
  plat::ByteReader reassembled(buffer, buffer ? length : 0);
  NetMessageInfo infoRecord;
  if (!ReadNetMessageInfo(reassembled, &infoRecord)) return 0;
  std::span<const uint8_t> records = reassembled.View(reassembled.remaining());

  CByteStream plain;
  if (!JoinMessageChunks(records.data(), records.size(), plain, maxChunk)) return 0;
  CMessageCodec decoder(codec.key.data(), codec.keyBits, codec.cipherFlags, codec.compressionFlags);
  if (!decoder.Process(plain, CODEC_DECODE)) return 0;

  plat::ByteReader reader(plain.GetData(), plain.GetSize());
  NetMessageHeader header = ReadMessageHeader(reader);
  int32_t dataLength = reader.I32();
  std::span<const uint8_t> data = reader.View(dataLength < 0 ? SIZE_MAX : static_cast<size_t>(dataLength));
  if (!reader.ok()) return 0;

  info = std::make_unique<NetMessageInfo>(infoRecord);
  message.reset(new NetMessage);
  message->header = header;
  message->length = dataLength;
  message->data = CopyData(data.data(), dataLength);
  return 1;
}
