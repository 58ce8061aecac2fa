// A cipher key set up once for every message coded with it. Keying AES
// (fetching the cipher, building two contexts and both key schedules) costs
// more than enciphering a game-sized message, so the codec parameters hold
// one of these instead of keying a new cipher for each message.
//
// A keyed cipher carries state while it runs, so it is lent to one transform
// at a time: threads that code with the same key at the same moment each get
// their own, and a key in use by N threads at once holds N ciphers, all
// freed (and wiped by OpenSSL) with the key.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/AesCipher.h"

class CCipherKey {
 public:
  // Null for a null key or a length other than 128, 192 or 256 bits. The
  // key bytes are copied; the copy is wiped when the key goes.
  static std::shared_ptr<const CCipherKey> Make(const uint8_t* key, int keyBits);
  ~CCipherKey();
  CCipherKey(const CCipherKey&) = delete;
  CCipherKey& operator=(const CCipherKey&) = delete;

  int KeyBits() const { return keyBits_; }

  // A keyed cipher, the caller's alone until the lease ends.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : owner_(other.owner_), cipher_(std::move(other.cipher_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    // False when no cipher could be keyed (out of memory).
    explicit operator bool() const { return cipher_ != nullptr; }
    CAesCipher& operator*() const { return *cipher_; }
    CAesCipher* operator->() const { return cipher_.get(); }

   private:
    friend class CCipherKey;
    Lease(const CCipherKey& owner, std::unique_ptr<CAesCipher> cipher)
        : owner_(&owner), cipher_(std::move(cipher)) {}
    const CCipherKey* owner_;
    std::unique_ptr<CAesCipher> cipher_;
  };
  Lease Borrow() const;

 private:
  CCipherKey(const uint8_t* key, int keyBits);
  std::unique_ptr<CAesCipher> NewCipher() const;
  void GiveBack(std::unique_ptr<CAesCipher> cipher) const;

  std::array<uint8_t, 32> key_{};
  int keyBits_ = 0;
  // The one idle cipher taken and given back without a lock: one thread
  // coding at a time, the usual case, never waits on the list below.
  mutable std::atomic<CAesCipher*> spare_{nullptr};
  mutable std::mutex idleLock_;
  mutable std::vector<std::unique_ptr<CAesCipher>> idle_;
};
