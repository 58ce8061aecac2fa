// The codec between a message's plain bytes and its encoded bytes: a
// compress stage, then a cipher stage, each wrapped as
// [flags][input length][0][0][u32 payload length][payload].
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "net/ByteStream.h"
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

// The codec parameters of a message: a copy of the key, wiped when the copy
// goes, its length in bits and the stage flags. The key bytes are never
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
};

class CMessageCodec {
 public:
  // The key is the caller's and must outlive the codec; it is never copied
  // or logged.
  CMessageCodec(const uint8_t* key, int keyBits, uint32_t cipherFlags, uint32_t compressionFlags);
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

  const uint8_t* key_ = nullptr;
  int keyBits_ = 0;
  uint32_t cipherFlags_ = 0;
  uint32_t compressionFlags_ = 0;
};
