#include "net/CipherStage.h"

#include "net/AesCipher.h"

int CCipherStage::Transform(const uint8_t* key, int keyBits, const uint8_t* data, size_t length, uint8_t* out,
                            size_t* outLength, uint32_t flags) {
  if (!(flags & CODEC_CIPHER_AES) || !outLength) return 0;
  bool encode = flags & CODEC_STAGE_ENCODE;
  bool decode = flags & CODEC_STAGE_DECODE;
  if (encode == decode) return 0;
  if (!out) {
    *outLength = encode ? CAesCipher::EncryptedLength(length) : CAesCipher::WholeBlocksLength(length);
    return 1;
  }
  CAesCipher aes;
  if (!aes.SetKey(key, keyBits)) return 0;
  return encode ? aes.EncryptEcb(data, length, out, outLength) : aes.DecryptEcb(data, length, out, outLength);
}
