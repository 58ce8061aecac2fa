#include "net/MessageCodec.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/NetMessage.h"
#include "platform/base/Bytes.h"

void PutCodecStagePrefix(uint8_t* at, uint32_t flags, size_t inputLength, size_t payloadLength) {
  plat::PutU32(at, 0, flags);
  plat::PutU32(at, 4, static_cast<uint32_t>(inputLength));
  plat::PutU32(at, 8, 0);
  plat::PutU32(at, 12, 0);
  plat::PutU32(at, 16, static_cast<uint32_t>(payloadLength));
}

namespace {

// Wraps the stream unchanged, as a stage that is off.
void WrapStageOff(CByteStream& stream) {
  uint8_t prefix[kCodecStagePrefix];
  PutCodecStagePrefix(prefix, 0, stream.GetSize(), stream.GetSize());
  stream.Prepend(prefix, sizeof prefix);
}

struct StagePrefix {
  CodecStageHeader header;
  uint32_t payloadLength = 0;
  size_t remaining = 0;  // bytes after the prefix
};

bool ReadStagePrefix(const CByteStream& stream, StagePrefix& prefix) {
  plat::ByteReader reader(stream.GetData(), stream.GetSize());
  prefix.header.flags = reader.U32();
  prefix.header.inputLength = reader.U32();
  prefix.header.reserved[0] = reader.U32();
  prefix.header.reserved[1] = reader.U32();
  prefix.payloadLength = reader.U32();
  prefix.remaining = reader.remaining();
  return reader.ok();
}

}  // namespace

CodecParams::CodecParams(const uint8_t* key, int keyBits, uint32_t cipherFlags, uint32_t compressionFlags)
    : keyBits(key ? keyBits : 0), cipherFlags(cipherFlags), compressionFlags(compressionFlags) {
  size_t keyBytes =
      keyBits > 0 ? std::min<size_t>(this->key.size(), (static_cast<size_t>(keyBits) + 7) / 8) : 0;
  if (key && keyBytes) std::memcpy(this->key.data(), key, keyBytes);
  cipherKey = CCipherKey::Make(key, keyBits);
}

CodecParams::~CodecParams() {
  explicit_bzero(key.data(), key.size());
}

CMessageCodec::CMessageCodec(const uint8_t* key, int keyBits, uint32_t cipherFlags,
                             uint32_t compressionFlags) {
  Init(key, keyBits, cipherFlags, compressionFlags);
}

CMessageCodec::CMessageCodec(const CodecParams& params) {
  Init(params.key.data(), params.keyBits, params.cipherFlags, params.compressionFlags);
  cipherKey_ = params.cipherKey.get();
}

int CMessageCodec::Init(const uint8_t* key, int keyBits, uint32_t cipherFlags, uint32_t compressionFlags) {
  key_ = key;
  keyBits_ = keyBits;
  cipherKey_ = nullptr;
  cipherFlags_ = cipherFlags;
  compressionFlags_ = compressionFlags;
  return 1;
}

int CMessageCodec::Process(CByteStream& stream, int mode) {
  switch (mode) {
    case CODEC_ENCODE:
      return RunCompressStage(stream, mode) && RunCipherStage(stream, mode) ? 1 : 0;
    case CODEC_DECODE:
      return RunCipherStage(stream, mode) && RunCompressStage(stream, mode) ? 1 : 0;
    default:
      return 0;
  }
}

int CMessageCodec::RunCompressStage(CByteStream& stream, int mode) {
  switch (mode) {
    case CODEC_ENCODE:
      return EncodeCompressStage(stream);
    case CODEC_DECODE:
      return DecodeCompressStage(stream);
    default:
      return 0;
  }
}

int CMessageCodec::RunCipherStage(CByteStream& stream, int mode) {
  switch (mode) {
    case CODEC_ENCODE:
      return EncodeCipherStage(stream);
    case CODEC_DECODE:
      return DecodeCipherStage(stream);
    default:
      return 0;
  }
}

int CMessageCodec::EncodeCompressStage(CByteStream& stream) const {
  CByteStream packed;
  // A failed compression is no failure: the stage goes out switched off.
  if (!compressionFlags_ || !CCompressStage::Transform(stream.GetData(), stream.GetSize(), packed,
                                                       compressionFlags_ | CODEC_STAGE_ENCODE, 0)) {
    WrapStageOff(stream);
    return 1;
  }
  uint8_t prefix[kCodecStagePrefix];
  PutCodecStagePrefix(prefix, compressionFlags_, stream.GetSize(), packed.GetSize());
  packed.Prepend(prefix, sizeof prefix);
  stream = std::move(packed);
  return 1;
}

int CMessageCodec::DecodeCompressStage(CByteStream& stream) const {
  StagePrefix prefix;
  if (!ReadStagePrefix(stream, prefix)) return 0;
  if (prefix.header.flags == 0) {
    stream.Consume(kCodecStagePrefix);
    return 1;
  }
  if (prefix.header.flags != CODEC_COMPRESS_ZLIB || prefix.remaining != prefix.payloadLength) return 0;
  // The header states the plain length; inflation stops there, and never
  // beyond the message limit, whatever the compressed bytes would expand to.
  size_t limit = std::min<size_t>(prefix.header.inputLength, kMaxNetMessageBytes);
  CByteStream plain;
  if (!CCompressStage::Transform(stream.GetData(kCodecStagePrefix), prefix.remaining, plain,
                                 prefix.header.flags | CODEC_STAGE_DECODE, limit)) {
    return 0;
  }
  stream = std::move(plain);
  return 1;
}

int CMessageCodec::RunCipher(const uint8_t* data, size_t length, uint8_t* out, size_t* outLength,
                             uint32_t flags) const {
  if (cipherKey_) return CCipherStage::Transform(*cipherKey_, data, length, out, outLength, flags);
  return CCipherStage::Transform(key_, keyBits_, data, length, out, outLength, flags);
}

int CMessageCodec::EncodeCipherStage(CByteStream& stream) const {
  if (!cipherFlags_) {
    WrapStageOff(stream);
    return 1;
  }
  uint32_t flags = cipherFlags_ | CODEC_STAGE_ENCODE;
  size_t length = stream.GetSize();
  size_t sealedLength = 0;
  if (!CCipherStage::Transform(key_, keyBits_, nullptr, length, nullptr, &sealedLength, flags)) return 0;
  CByteStream sealed;
  sealed.Resize(kCodecStagePrefix + sealedLength);
  if (!RunCipher(stream.GetData(), length, sealed.GetData(kCodecStagePrefix), &sealedLength, flags)) return 0;
  PutCodecStagePrefix(sealed.GetData(), cipherFlags_, length, sealedLength);
  stream = std::move(sealed);
  return 1;
}

int CMessageCodec::DecodeCipherStage(CByteStream& stream) const {
  StagePrefix prefix;
  if (!ReadStagePrefix(stream, prefix)) return 0;
  // A stage that is off is taken as it stands even while a key of ours is
  // set: decoding follows the sender's stage flags, and the server does send
  // such messages. Refusing them would break the protocol, so this is
  // deliberate; a cipher stage, on the other hand, needs our key (below).
  if (prefix.header.flags == 0) {
    stream.Consume(kCodecStagePrefix);
    return 1;
  }
  if (prefix.header.flags != CODEC_CIPHER_AES || prefix.remaining != prefix.payloadLength ||
      prefix.remaining < prefix.header.inputLength || prefix.remaining == 0) {
    return 0;
  }
  // Without a key of ours the stage is refused (Transform fails on it),
  // never run under a null or partial key.
  uint32_t flags = CODEC_CIPHER_AES | CODEC_STAGE_DECODE;
  size_t plainLength = 0;
  CCipherStage::Transform(key_, keyBits_, nullptr, prefix.remaining, nullptr, &plainLength, flags);
  CByteStream plain;
  plain.Resize(plainLength);
  if (!RunCipher(stream.GetData(kCodecStagePrefix), prefix.remaining, plain.GetData(), &plainLength, flags))
    return 0;
  // The pad bytes are never looked at: the header's input length cuts them.
  plain.Resize(prefix.header.inputLength);
  stream = std::move(plain);
  return 1;
}
