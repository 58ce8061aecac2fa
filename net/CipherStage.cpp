#include "net/CipherStage.h"

#include "net/AesCipher.h"
#include "net/CipherKey.h"

namespace {

// The checks and the length query shared by both forms of Transform: true
// when the cipher must run; false when it must not, with *result the answer
// (0 for a refused call, 1 for a length query).
bool CheckTransform(size_t length, uint8_t* out, size_t* outLength, uint32_t flags, bool* encode,
                    int* result) {
  *result = 0;
  if (!(flags & CODEC_CIPHER_AES) || !outLength) return false;
  *encode = flags & CODEC_STAGE_ENCODE;
  bool decode = flags & CODEC_STAGE_DECODE;
  if (*encode == decode) return false;
  if (!out) {
    *outLength = *encode ? CAesCipher::EncryptedLength(length) : CAesCipher::WholeBlocksLength(length);
    *result = 1;
    return false;
  }
  return true;
}

int Run(CAesCipher& aes, bool encode, const uint8_t* data, size_t length, uint8_t* out, size_t* outLength) {
  return encode ? aes.EncryptEcb(data, length, out, outLength) : aes.DecryptEcb(data, length, out, outLength);
}

}  // namespace

int CCipherStage::Transform(const uint8_t* key, int keyBits, const uint8_t* data, size_t length, uint8_t* out,
                            size_t* outLength, uint32_t flags) {
  bool encode = false;
  int result = 0;
  if (!CheckTransform(length, out, outLength, flags, &encode, &result)) return result;
  CAesCipher aes;
  if (!aes.SetKey(key, keyBits)) return 0;
  return Run(aes, encode, data, length, out, outLength);
}

int CCipherStage::Transform(const CCipherKey& key, const uint8_t* data, size_t length, uint8_t* out,
                            size_t* outLength, uint32_t flags) {
  bool encode = false;
  int result = 0;
  if (!CheckTransform(length, out, outLength, flags, &encode, &result)) return result;
  CCipherKey::Lease aes = key.Borrow();
  if (!aes) return 0;
  return Run(*aes, encode, data, length, out, outLength);
}
