/*
 * Draws random bytes from the kernel and expands a 64-bit seed into a repeatable number sequence.
 * Ids and fresh seeds use GetRandomBytes; Rng spreads its seed over four state words with
 * SplitMix, and Below turns its output into a bounded number.
 */
#include "platform/base/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/base/Clock.h"

namespace plat {

bool GetRandomBytes(void* out, size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on until the buffer is full. On failure the start of it may already be written.
  while (size > 0) {
    ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool MakeRandomId(char* id) {
  constexpr size_t kRandomBytes = 32;
  if (!id || *id) return false;
  uint8_t random[kRandomBytes];
  if (!GetRandomBytes(random, sizeof random)) return false;
  std::string hex;
  AppendLowerHex(random, sizeof random, hex);
  // The 32 bytes give 64 digits, of which the first 30 are kept.
  std::memcpy(id, hex.data(), kRandomIdLength);
  id[kRandomIdLength] = '\0';
  return true;
}

uint64_t RandomSeed() {
  uint64_t seed = 0;
  if (GetRandomBytes(&seed, sizeof seed)) return seed;
  uint64_t mix = GetClock().MonotonicMs() ^ (static_cast<uint64_t>(GetClock().UnixSeconds()) << 20);
  return mix ^ reinterpret_cast<uintptr_t>(&seed);
}

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) {
  // k must lie in 1..63, since a shift by 64 is undefined.
  return (x << k) | (x >> (64 - k));
}
}  // namespace

Rng::Rng() {
  Seed(RandomSeed());
}
Rng::Rng(uint64_t seed) {
  Seed(seed);
}

void Rng::Seed(uint64_t seed) {
  // SplitMix advances the seed by reference, so successive words differ even for seed 0.
  for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Rng::Next64() {
  uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

uint32_t Rng::Below(uint32_t n) {
  if (n == 0) return 0;
  // Lemire's multiply-shift with rejection: uniform without a modulo bias.
  uint64_t m = static_cast<uint64_t>(Next32()) * n;
  auto low = static_cast<uint32_t>(m);
  if (low < n) {
    // This is 2^32 mod n. For n = 10 it is 6, so products whose low half is 0 to 5 are drawn
    // again, which leaves each result equally many draws.
    uint32_t threshold = (0u - n) % n;
    while (low < threshold) {
      m = static_cast<uint64_t>(Next32()) * n;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<uint32_t>(m >> 32);
}

}  // namespace plat
