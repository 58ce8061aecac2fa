// Randomness: bytes from the kernel, and a small seedable generator for
// everything that must be reproducible in tests (deals, generated players).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// Fills `out` from getrandom(); false only when the kernel refuses.
bool GetRandomBytes(void* out, size_t size);

// The length of a random id, and the buffer it needs with its terminator.
inline constexpr size_t kRandomIdLength = 30;
inline constexpr size_t kRandomIdBufferSize = kRandomIdLength + 1;

// Only when `id` is the empty string: writes kRandomIdLength lowercase hex
// digits (taken from 32 random bytes) and a terminator, so the buffer needs
// kRandomIdBufferSize characters, and returns true. A non-empty id is left
// alone and false returned; false as well, with the id still empty, when no
// random bytes could be had.
bool MakeRandomId(char* id);

// A fresh 64-bit seed from getrandom (falls back to the clock and address
// bits if the kernel refuses, so a caller always gets something that varies).
uint64_t RandomSeed();

// xoshiro256**: fast, small state, the same sequence for the same seed on
// every platform.
class Rng {
 public:
  Rng();  // seeded from RandomSeed()
  explicit Rng(uint64_t seed);
  void Seed(uint64_t seed);
  uint64_t Next64();
  uint32_t Next32() { return static_cast<uint32_t>(Next64() >> 32); }
  // Uniform in [0, n); 0 when n is 0.
  uint32_t Below(uint32_t n);

 private:
  uint64_t s_[4];
};

}  // namespace plat
