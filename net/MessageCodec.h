// The codec between a message's plain bytes and its encoded bytes: a
// compress stage, then a cipher stage, each wrapped as
// [flags][input length][0][0][u32 payload length][payload].
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <memory>

#include "net/ByteStream.h"
#include "net/CipherKey.h"
#include "net/CipherStage.h"
#include "net/CompressStage.h"

inline constexpr int CODEC_ENCODE = 1;
inline constexpr int CODEC_DECODE = 2;

struct CodecStageHeader {
  uint32_t flags = 0;  // 0 (stage off), CODEC_COMPRESS_ZLIB or CODEC_CIPHER_AES
  uint32_t inputLength = 0;
  uint32_t reserved[2] = {};
};
static_assert(sizeof(CodecStageHeader) == 16);

// A stage header and its payload length word.
inline constexpr size_t kCodecStagePrefix = sizeof(CodecStageHeader) + 4;

// Writes the kCodecStagePrefix bytes {flags, inputLength, 0, 0} payloadLength.
void PutCodecStagePrefix(uint8_t* at, uint32_t flags, size_t inputLength, size_t payloadLength);

// The codec parameters of a message: a copy of the key, wiped when the copy
// goes, its length in bits, the stage flags, and the key set up for the
// cipher (shared by the copies of the parameters, so that the key schedules
// are built once per key, not once per message). The key bytes are never
// logged.
struct CodecParams {
  CodecParams() = default;
  // Copies (keyBits + 7) / 8 bytes of the key, at most 32; a null key gives
  // no key (0 bits).
  CodecParams(const uint8_t* key, int keyBits, uint32_t cipherFlags, uint32_t compressionFlags);
  CodecParams(const CodecParams&) = default;
  CodecParams& operator=(const CodecParams&) = default;
  ~CodecParams();

  std::array<uint8_t, 32> key{};
  int keyBits = 0;
  uint32_t cipherFlags = 0;       // 0 or CODEC_CIPHER_AES
  uint32_t compressionFlags = 0;  // 0 or CODEC_COMPRESS_ZLIB
  // Null when the key is missing or of a length AES does not take.
  std::shared_ptr<const CCipherKey> cipherKey;
};

class CMessageCodec {
 public:
  // The key is the caller's and must outlive the codec; it is never copied
  // or logged.
  CMessageCodec(const uint8_t* key, int keyBits, uint32_t cipherFlags, uint32_t compressionFlags);
  // The parameters' key, flags and set-up key; `params` must outlive the codec.
  explicit CMessageCodec(const CodecParams& params);
  virtual ~CMessageCodec() = default;

  // Stores the parameters; returns 1.
  int Init(const uint8_t* key, int keyBits, uint32_t cipherFlags, uint32_t compressionFlags);
  // CODEC_ENCODE: compress stage, then cipher stage. CODEC_DECODE: the
  // reverse, each stage as its header says (the sender's choice, not ours).
  // The stream is replaced by the result. 1 on success, 0 on failure or an
  // unknown mode.
  int Process(CByteStream& stream, int mode);
  int RunCompressStage(CByteStream& stream, int mode);
  int RunCipherStage(CByteStream& stream, int mode);

 private:
  int EncodeCompressStage(CByteStream& stream) const;
  int DecodeCompressStage(CByteStream& stream) const;
  int EncodeCipherStage(CByteStream& stream) const;
  int DecodeCipherStage(CByteStream& stream) const;
  // CCipherStage::Transform with the set-up key when there is one.
  int RunCipher(const uint8_t* data, size_t length, uint8_t* out, size_t* outLength, uint32_t flags) const;

  const uint8_t* key_ = nullptr;
  int keyBits_ = 0;
  uint32_t cipherFlags_ = 0;
  uint32_t compressionFlags_ = 0;
  // When set, the cipher stage runs with it instead of keying a cipher.
  const CCipherKey* cipherKey_ = nullptr;
};
