// The AES transform of the codec's cipher stage, also used on its own for
// the records exchanged with the game hall and for the allow-list file.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CODEC_CIPHER_AES = 0x100;
// Direction bits added to a stage's flags.
inline constexpr uint32_t CODEC_STAGE_ENCODE = 0x1;
inline constexpr uint32_t CODEC_STAGE_DECODE = 0x2;

class CCipherKey;

class CCipherStage {
 public:
  virtual ~CCipherStage() = default;

  // AES-ECB over a buffer with the key of keyBits (128, 192 or 256). Returns
  // 0 unless flags hold CODEC_CIPHER_AES and one direction bit: encode
  // zero-pads to len - len % 16 + 16 bytes, decode works on whole blocks.
  // With a null out only the output length is reported in *outLength.
  // Otherwise *outLength is the capacity of out on entry and the bytes
  // written on return: a buffer that holds the input rounded up to whole
  // blocks is enough (the extra pad block of a multiple-of-16 input is then
  // left out), a smaller one fails without writing. 1 when it ran.
  static int Transform(const uint8_t* key, int keyBits, const uint8_t* data, size_t length, uint8_t* out,
                       size_t* outLength, uint32_t flags);
  // The same with a key set up beforehand.
  static int Transform(const CCipherKey& key, const uint8_t* data, size_t length, uint8_t* out,
                       size_t* outLength, uint32_t flags);
};
