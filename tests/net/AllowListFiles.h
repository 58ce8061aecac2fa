// Allow-list files written the way their publisher writes them, with OpenSSL
// directly: each entry zero-padded to a 64-byte record and every record
// encrypted with AES-128 in ECB mode, no padding of OpenSSL's own.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace allowlist {

inline constexpr std::array<uint8_t, 16> kKey = {0x3c, 0x11, 0xa7, 0x52, 0x09, 0xde, 0x6b, 0x80,
                                                 0x44, 0xf2, 0x1e, 0x97, 0xc5, 0x38, 0x0d, 0x6a};
inline constexpr const char* kKeyHex = "3c11a75209de6b8044f21e97c5380d6a";

// Encrypts 64-byte plain records with `key`.
inline std::string EncryptRecords(const std::vector<std::array<uint8_t, 64>>& plain,
                                  const std::array<uint8_t, 16>& key = kKey) {
  std::string out;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (const auto& record : plain) {
    uint8_t enc[64];
    int n = 0;
    EVP_EncryptUpdate(ctx, enc, &n, record.data(), 64);
    out.append(reinterpret_cast<const char*>(enc), static_cast<size_t>(n));
  }
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

inline std::array<uint8_t, 64> Record(const std::string& entry) {
  std::array<uint8_t, 64> r{};
  std::memcpy(r.data(), entry.data(), std::min<size_t>(entry.size(), 64));
  return r;
}

// The file of `entries`, one record each.
inline std::string File(const std::vector<std::string>& entries, const std::array<uint8_t, 16>& key = kKey) {
  std::vector<std::array<uint8_t, 64>> plain;
  for (const auto& e : entries) plain.push_back(Record(e));
  return EncryptRecords(plain, key);
}

}  // namespace allowlist
