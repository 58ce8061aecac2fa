// The block cipher of FIPS-197 in plain ECB: every 16-byte block on its own,
// no chaining. The input is zero-padded to whole blocks by hand (not PKCS#7:
// the peer sees the pad bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct evp_cipher_ctx_st;

class CAesCipher {
 public:
  static constexpr size_t kBlock = 16;

  CAesCipher();
  virtual ~CAesCipher();
  CAesCipher(const CAesCipher&) = delete;
  CAesCipher& operator=(const CAesCipher&) = delete;

  // Prepares both key schedules. Only 128-, 192- and 256-bit keys are taken;
  // 0 for any other length or a null key.
  virtual int SetKey(const uint8_t* key, int keyBits);
  virtual int EncryptBlock(const uint8_t* in, uint8_t* out);
  virtual int DecryptBlock(const uint8_t* in, uint8_t* out);

  // len - len % 16 + 16: 1 to 16 zero bytes are added, a whole block when
  // len is a multiple of 16.
  static size_t EncryptedLength(size_t len) { return len - len % kBlock + kBlock; }
  // The whole blocks that hold len bytes.
  static size_t WholeBlocksLength(size_t len) { return (len + kBlock - 1) / kBlock * kBlock; }

  // With a null out only reports EncryptedLength(len) in *outLength.
  // Otherwise *outLength is the capacity of out: it must hold every block
  // that carries input bytes; the pad-only block of a multiple-of-16 input is
  // written only when there is room for it. *outLength becomes the bytes
  // written. 0 when the capacity is short or no key is set.
  int EncryptEcb(const uint8_t* in, size_t len, uint8_t* out, size_t* outLength);
  // Decrypts the whole blocks of len bytes (a trailing partial block is
  // zero-filled first); null out reports WholeBlocksLength(len). In and out
  // may be the same buffer.
  int DecryptEcb(const uint8_t* in, size_t len, uint8_t* out, size_t* outLength);

  // Whole blocks only (len a multiple of 16), no padding: the pieces from
  // which a caller that holds its bytes in several places builds a
  // transform. In and out may be the same buffer. 0 when no key is set.
  int EncryptBlocks(const uint8_t* in, size_t len, uint8_t* out);
  int DecryptBlocks(const uint8_t* in, size_t len, uint8_t* out);

 private:
  struct ContextFree {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  using Context = std::unique_ptr<evp_cipher_ctx_st, ContextFree>;

  // Runs whole blocks through ctx; in may equal out.
  static bool RunBlocks(evp_cipher_ctx_st* ctx, const uint8_t* in, size_t len, uint8_t* out);
  // The last, partial block: zero-filled to 16 bytes and run through ctx.
  static bool RunPaddedBlock(evp_cipher_ctx_st* ctx, const uint8_t* in, size_t len, uint8_t* out);

  Context encrypt_;
  Context decrypt_;
  bool keyed_ = false;
};
