#include "net/NetMessage.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "net/BytePieces.h"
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

namespace {

// The plain bytes up to the data, with the compress stage (off) in front:
// [compress stage prefix 20][header 24][u32 data length]. 48 bytes, three
// whole cipher blocks, so the data that follows starts on a block.
constexpr size_t kPlainHead = kCodecStagePrefix + kNetMessagePlainPrefix;

void PutPlainHead(uint8_t* at, const NetMessage& message) {
  const size_t plain = kNetMessagePlainPrefix + static_cast<size_t>(message.length);
  PutCodecStagePrefix(at, 0, plain, plain);
  PutMessageHeader(at + kCodecStagePrefix, message.header);
  plat::PutI32(at, kCodecStagePrefix + kNetMessageHeaderSize, message.length);
}

// Compression off, the cipher stage off or plain AES: the stages' output is
// written straight into the chunk records, the cipher reading the message's
// head and data where they lie. The bytes are those of the staged road.
int EncodeIntoRecords(const NetMessage& message, const CodecParams& codec, int maxChunk,
                      CByteStream& records) {
  const bool aes = codec.cipherFlags == CODEC_CIPHER_AES;
  if (aes && !codec.cipherKey) return 0;
  const size_t inner = kPlainHead + static_cast<size_t>(message.length);
  const size_t payload = aes ? CAesCipher::EncryptedLength(inner) : inner;
  if (!LayOutMessageChunks(kCodecStagePrefix + payload, records, maxChunk)) return 0;
  RecordCursor<uint8_t> out(records.GetData(), records.GetSize());
  uint8_t outer[kCodecStagePrefix];
  PutCodecStagePrefix(outer, codec.cipherFlags, inner, payload);
  WritePieces(out, outer, sizeof outer);

  uint8_t head[kPlainHead];
  PutPlainHead(head, message);
  PieceCursor<const uint8_t> in;
  in.Add(head, sizeof head);
  in.Add(message.data, static_cast<size_t>(message.length));
  if (!aes) {
    CopyPieces(in, out, inner);
    return 1;
  }
  CCipherKey::Lease cipher = codec.cipherKey->Borrow();
  if (cipher && RunBlocksOverPieces(*cipher, true, in, out, payload)) return 1;
  records.Resize(0);
  return 0;
}

// The road through the codec's stages, for compression and any other flags.
int EncodeThroughStages(const NetMessage& message, const CodecParams& codec, int maxChunk,
                        CByteStream& records) {
  size_t length = static_cast<size_t>(message.length);
  // Room in front for the two stage prefixes, so that a stage that is off
  // wraps the bytes without moving them.
  CByteStream plain;
  plain.Resize(2 * kCodecStagePrefix + kNetMessagePlainPrefix + length);
  plain.Consume(2 * kCodecStagePrefix);
  PutMessageHeader(plain.GetData(), message.header);
  plat::PutI32(plain.GetData(), kNetMessageHeaderSize, message.length);
  if (length) std::memcpy(plain.GetData(kNetMessagePlainPrefix), message.data, length);

  CMessageCodec encoder(codec);
  if (!encoder.Process(plain, CODEC_ENCODE)) return 0;
  return SplitMessageChunks(plain.GetData(), plain.GetSize(), records, maxChunk) > 0 ? 1 : 0;
}

enum class Decoded { kDone, kFailed, kThroughStages };

// Reads the message at the start of the compress stage's output (stage
// off) from `in`: the header, the length and `available` bytes after them
// at most; the data goes straight into the message's own block.
template <typename In>
Decoded ReadPlainMessage(const uint8_t head[kPlainHead], In& in, size_t available, NetMessagePtr& message,
                         bool decrypt, CAesCipher* cipher) {
  plat::ByteReader reader(head + kCodecStagePrefix, kNetMessagePlainPrefix);
  NetMessageHeader header = ReadMessageHeader(reader);
  int32_t dataLength = reader.I32();
  if (dataLength < 0 || static_cast<size_t>(dataLength) > available) return Decoded::kFailed;
  auto made = NetMessagePtr(new NetMessage);
  made->header = header;
  made->length = dataLength;
  if (dataLength > 0) {
    size_t n = static_cast<size_t>(dataLength);
    made->data = new uint8_t[n];
    PieceCursor<uint8_t> out;
    out.Add(made->data, n);
    if (!decrypt)
      CopyPieces(in, out, n);
    else if (!RunBlocksOverPieces(*cipher, false, in, out, CAesCipher::WholeBlocksLength(n)))
      return Decoded::kFailed;
  }
  message = std::move(made);
  return Decoded::kDone;
}

// The decoding of the staged road (cipher stage, then compress stage, then
// the message) over the records where they lie, for the compress stage off;
// kThroughStages hands a compressed message to the stages.
Decoded DecodeFromRecords(const uint8_t* records, size_t size, size_t encodedLength, const CodecParams& codec,
                          NetMessagePtr& message) {
  RecordCursor<const uint8_t> in(records, size);
  if (encodedLength < kCodecStagePrefix) return Decoded::kFailed;
  uint8_t outer[kCodecStagePrefix];
  ReadPieces(in, outer, sizeof outer);
  const uint32_t flags = plat::GetU32(outer, 0);
  const uint32_t inputLength = plat::GetU32(outer, 4);
  const uint32_t payloadLength = plat::GetU32(outer, 16);
  const size_t remaining = encodedLength - kCodecStagePrefix;
  uint8_t head[kPlainHead];
  if (flags == 0) {
    // The cipher stage is off: the compress stage follows as it stands.
    if (remaining < kPlainHead) return Decoded::kThroughStages;
    ReadPieces(in, head, sizeof head);
    if (plat::GetU32(head, 0) != 0) return Decoded::kThroughStages;
    return ReadPlainMessage(head, in, remaining - kPlainHead, message, false, nullptr);
  }
  if (flags != CODEC_CIPHER_AES || remaining != payloadLength || remaining < inputLength || remaining == 0 ||
      !codec.cipherKey)
    return Decoded::kFailed;
  if (inputLength < kPlainHead) return Decoded::kThroughStages;
  CCipherKey::Lease cipher = codec.cipherKey->Borrow();
  if (!cipher) return Decoded::kFailed;
  PieceCursor<uint8_t> headOut;
  headOut.Add(head, sizeof head);
  if (!RunBlocksOverPieces(*cipher, false, in, headOut, sizeof head)) return Decoded::kFailed;
  if (plat::GetU32(head, 0) != 0) return Decoded::kThroughStages;
  // The pad bytes past the input length are never looked at.
  return ReadPlainMessage(head, in, inputLength - kPlainHead, message, true, &*cipher);
}

// Decoding through the codec's stages over the joined records.
int DecodeThroughStages(const uint8_t* records, size_t size, const CodecParams& codec, int maxChunk,
                        NetMessagePtr& message) {
  CByteStream plain;
  if (!JoinMessageChunks(records, size, plain, maxChunk)) return 0;
  CMessageCodec decoder(codec);
  if (!decoder.Process(plain, CODEC_DECODE)) return 0;

  plat::ByteReader reader(plain.GetData(), plain.GetSize());
  NetMessageHeader header = ReadMessageHeader(reader);
  int32_t dataLength = reader.I32();
  std::span<const uint8_t> data = reader.View(dataLength < 0 ? SIZE_MAX : static_cast<size_t>(dataLength));
  if (!reader.ok()) return 0;
  message.reset(new NetMessage);
  message->header = header;
  message->length = dataLength;
  message->data = CopyData(data.data(), dataLength);
  return 1;
}

}  // namespace

int EncodeNetMessage(const NetMessage& message, const CodecParams& codec, int maxChunk,
                     CByteStream& records) {
  if (message.length < 0 || (message.length > 0 && !message.data)) return 0;
  size_t length = static_cast<size_t>(message.length);
  if (length > kMaxNetMessageBytes - kNetMessagePlainPrefix) return 0;
  if (codec.compressionFlags == 0 && (codec.cipherFlags == 0 || codec.cipherFlags == CODEC_CIPHER_AES))
    return EncodeIntoRecords(message, codec, maxChunk, records);
  return EncodeThroughStages(message, codec, maxChunk, records);
}

int DecodeNetMessage(const uint8_t* buffer, size_t length, std::unique_ptr<NetMessageInfo>& info,
                     NetMessagePtr& message, const CodecParams& codec, int maxChunk) {
  info.reset();
  message.reset();
  plat::ByteReader reassembled(buffer, buffer ? length : 0);
  NetMessageInfo infoRecord;
  if (!ReadNetMessageInfo(reassembled, &infoRecord)) return 0;
  std::span<const uint8_t> records = reassembled.View(reassembled.remaining());

  size_t encodedLength = 0;
  if (!CheckMessageChunks(records.data(), records.size(), maxChunk, &encodedLength)) return 0;
  switch (DecodeFromRecords(records.data(), records.size(), encodedLength, codec, message)) {
    case Decoded::kDone:
      break;
    case Decoded::kFailed:
      message.reset();
      return 0;
    case Decoded::kThroughStages:
      if (!DecodeThroughStages(records.data(), records.size(), codec, maxChunk, message)) {
        message.reset();
        return 0;
      }
      break;
  }
  info = std::make_unique<NetMessageInfo>(infoRecord);
  return 1;
}
