/*
 * Lends keyed ciphers and takes them back for reuse. Borrow tries the spare slot, then the locked
 * idle list, and keys a new cipher when both are empty; the Lease returns it through GiveBack when
 * it ends. A Lease holds a plain pointer to its key, so the key must outlive it.
 */
#include "net/CipherKey.h"

#include <string.h>

#include <cstring>

std::shared_ptr<const CCipherKey> CCipherKey::Make(const uint8_t* key, int keyBits) {
  if (!key || (keyBits != 128 && keyBits != 192 && keyBits != 256)) return nullptr;
  std::shared_ptr<CCipherKey> made(new CCipherKey(key, keyBits));
  // One cipher keyed now, so that the first message does not pay for it.
  std::unique_ptr<CAesCipher> first = made->NewCipher();
  if (!first) return nullptr;
  made->GiveBack(std::move(first));
  return made;
}

CCipherKey::CCipherKey(const uint8_t* key, int keyBits) : keyBits_(keyBits) {
  // A 128-bit key fills 16 of the 32 bytes; the rest stay zero.
  std::memcpy(key_.data(), key, static_cast<size_t>(keyBits) / 8);
}

CCipherKey::~CCipherKey() {
  delete spare_.load();
  explicit_bzero(key_.data(), key_.size());
}

std::unique_ptr<CAesCipher> CCipherKey::NewCipher() const {
  auto cipher = std::make_unique<CAesCipher>();
  if (!cipher->SetKey(key_.data(), keyBits_)) return nullptr;
  return cipher;
}

void CCipherKey::GiveBack(std::unique_ptr<CAesCipher> cipher) const {
  CAesCipher* empty = nullptr;
  // Succeeds only while the slot is empty; otherwise the cipher joins the idle list.
  if (spare_.compare_exchange_strong(empty, cipher.get(), std::memory_order_acq_rel)) {
    // The slot owns the raw pointer now; keeping it here too would free the cipher twice.
    cipher.release();
    return;
  }
  std::lock_guard lock(idleLock_);
  idle_.push_back(std::move(cipher));
}

CCipherKey::Lease CCipherKey::Borrow() const {
  if (CAesCipher* spare = spare_.exchange(nullptr, std::memory_order_acq_rel))
    return Lease(*this, std::unique_ptr<CAesCipher>(spare));
  {
    std::lock_guard lock(idleLock_);
    if (!idle_.empty()) {
      std::unique_ptr<CAesCipher> cipher = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(cipher));
    }
  }
  // Every cipher of this key is in use on another thread: key one more.
  return Lease(*this, NewCipher());
}

CCipherKey::Lease::~Lease() {
  if (cipher_) owner_->GiveBack(std::move(cipher_));
}
