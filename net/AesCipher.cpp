/*
 * Runs AES over 16-byte blocks through two OpenSSL contexts, one per direction, which SetKey
 * prepares together and keyed_ guards. The public calls check the key and the length, then hand
 * the data to RunBlocks; the Ecb pair also sends a partial last block through RunPaddedBlock. ECB
 * carries nothing from one block to the next, so one SetKey serves many later calls.
 */
#include "net/AesCipher.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

namespace {

// The ciphers are fetched from the provider once per process and shared by
// every thread: an implicit fetch on each key set up would cost more than
// enciphering a small message.
const EVP_CIPHER* FetchOnce(const char* name) {
  return EVP_CIPHER_fetch(nullptr, name, nullptr);
}

const EVP_CIPHER* CipherForKeyBits(int keyBits) {
  // The first call fetches all three ciphers, whichever size was asked for, and racing threads
  // wait for it. A failed fetch stays null, so SetKey refuses that size from then on.
  static const EVP_CIPHER* const aes128 = FetchOnce("AES-128-ECB");
  static const EVP_CIPHER* const aes192 = FetchOnce("AES-192-ECB");
  static const EVP_CIPHER* const aes256 = FetchOnce("AES-256-ECB");
  switch (keyBits) {
    case 128:
      return aes128;
    case 192:
      return aes192;
    case 256:
      return aes256;
    default:
      return nullptr;
  }
}

// With EVP padding on, a decrypting update would hold back its last block for a final call, which
// RunBlocks does not make.
bool InitContext(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const uint8_t* key, bool encrypt) {
  return EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
}

}  // namespace

void CAesCipher::ContextFree::operator()(evp_cipher_ctx_st* ctx) const {
  EVP_CIPHER_CTX_free(ctx);
}

CAesCipher::CAesCipher() : encrypt_(EVP_CIPHER_CTX_new()), decrypt_(EVP_CIPHER_CTX_new()) {}

CAesCipher::~CAesCipher() = default;

int CAesCipher::SetKey(const uint8_t* key, int keyBits) {
  // Cleared first, so a refused key leaves the object unkeyed instead of working on with the
  // former key.
  keyed_ = false;
  const EVP_CIPHER* cipher = CipherForKeyBits(keyBits);
  if (!key || !cipher || !encrypt_ || !decrypt_) return 0;
  keyed_ = InitContext(encrypt_.get(), cipher, key, true) && InitContext(decrypt_.get(), cipher, key, false);
  return keyed_ ? 1 : 0;
}

int CAesCipher::EncryptBlock(const uint8_t* in, uint8_t* out) {
  return keyed_ && RunBlocks(encrypt_.get(), in, kBlock, out) ? 1 : 0;
}

int CAesCipher::DecryptBlock(const uint8_t* in, uint8_t* out) {
  return keyed_ && RunBlocks(decrypt_.get(), in, kBlock, out) ? 1 : 0;
}

int CAesCipher::EncryptBlocks(const uint8_t* in, size_t len, uint8_t* out) {
  return keyed_ && len % kBlock == 0 && RunBlocks(encrypt_.get(), in, len, out) ? 1 : 0;
}

int CAesCipher::DecryptBlocks(const uint8_t* in, size_t len, uint8_t* out) {
  return keyed_ && len % kBlock == 0 && RunBlocks(decrypt_.get(), in, len, out) ? 1 : 0;
}

bool CAesCipher::RunBlocks(evp_cipher_ctx_st* ctx, const uint8_t* in, size_t len, uint8_t* out) {
  // EVP takes int lengths; a large buffer goes through in whole-block steps.
  constexpr size_t kStep = (INT_MAX / kBlock) * kBlock;
  while (len) {
    size_t step = len < kStep ? len : kStep;
    int written = 0;
    if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(step)) != 1 ||
        written != static_cast<int>(step)) {
      return false;
    }
    in += step;
    out += step;
    len -= step;
  }
  return true;
}

bool CAesCipher::RunPaddedBlock(evp_cipher_ctx_st* ctx, const uint8_t* in, size_t len, uint8_t* out) {
  uint8_t block[kBlock] = {};
  // With len 0 the block stays all zeros, which is the pad-only block.
  if (len) std::memcpy(block, in, len);
  return RunBlocks(ctx, block, kBlock, out);
}

int CAesCipher::EncryptEcb(const uint8_t* in, size_t len, uint8_t* out, size_t* outLength) {
  // For len 20 full is 32 and both blocks are needed. For len 32 full is 48, but a capacity of 32
  // is accepted and gives 32 bytes without the pad-only block.
  size_t full = EncryptedLength(len);
  if (!out) {
    *outLength = full;
    return 1;
  }
  if (!keyed_ || *outLength < WholeBlocksLength(len)) return 0;
  size_t whole = len - len % kBlock;
  // A partial last block always goes out; the pad-only block when it fits.
  bool lastBlock = whole < len || *outLength >= full;
  if (!RunBlocks(encrypt_.get(), in, whole, out)) return 0;
  if (lastBlock && !RunPaddedBlock(encrypt_.get(), in + whole, len - whole, out + whole)) return 0;
  *outLength = whole + (lastBlock ? kBlock : 0);
  return 1;
}

int CAesCipher::DecryptEcb(const uint8_t* in, size_t len, uint8_t* out, size_t* outLength) {
  size_t total = WholeBlocksLength(len);
  if (!out) {
    *outLength = total;
    return 1;
  }
  if (!keyed_ || *outLength < total) return 0;
  size_t whole = len - len % kBlock;
  if (!RunBlocks(decrypt_.get(), in, whole, out)) return 0;
  // The zero fill goes in before decrypting, so all 16 output bytes count: len 20 reports 32.
  if (whole < len && !RunPaddedBlock(decrypt_.get(), in + whole, len - whole, out + whole)) return 0;
  *outLength = total;
  return 1;
}
