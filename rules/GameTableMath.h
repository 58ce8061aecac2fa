// The table's arithmetic in one place: the free helpers over per-chair words
// (bit tests, sums, searches), levels and the stake multiplier, elapsed time,
// and the 64-bit money arithmetic. Stakes, multipliers and silver changes are
// computed wide and clamped into the 32-bit words of the records, so a large
// deposit can never wrap into a negative amount.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "platform/base/Saturate.h"

// ---- Wide money arithmetic ----

using plat::ClampToInt32;

// a x b, saturated at the int64 range.
inline int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t product;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// ceil(a x b / 10000), computed in double precision as the fee rules are.
inline int64_t CeilTimesTenThousandth(int64_t a, int64_t b) {
  return static_cast<int64_t>(std::ceil(static_cast<double>(a) * static_cast<double>(b) * 0.0001));
}

// The smallest of the first n values (n >= 1).
inline int32_t SmallestOf(const int32_t* values, int32_t n) {
  int32_t smallest = values[0];
  for (int32_t i = 1; i < n; ++i) smallest = std::min(smallest, values[i]);
  return smallest;
}

// The smallest positive value, 0 when there is none.
inline int32_t SmallestPositive(const int32_t* values, int32_t n) {
  int32_t smallest = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (values[i] > 0 && (smallest == 0 || values[i] < smallest)) smallest = values[i];
  }
  return smallest;
}

// ---- Time ----

inline int64_t SecondsToMs(int32_t seconds) {
  return static_cast<int64_t>(seconds) * 1000;
}

// Milliseconds from `tick` to now, across a wrap of the tick count.
inline uint32_t SinceTick(uint32_t tick) {
  return plat::TicksSince(tick, plat::GetTickCount());
}

// ---- Free helpers used by the table and across the card game ----

// seconds = whole seconds since tick (0 above cap), minutes = seconds / 60;
// tick 0 gives 0, 0 and returns 0, else returns 1.
int32_t ElapsedSeconds(uint32_t tick, int32_t* seconds, int32_t* minutes, int32_t cap);
int32_t LevelFromScore(int32_t value, int32_t scale);
int32_t AllHaveBits(const uint32_t* values, int32_t n, uint32_t bits);
int32_t AnyHasBits(const uint32_t* values, int32_t n, uint32_t bits);
int32_t AllHaveBit2(const uint32_t* values, int32_t n);
int32_t AllHaveBit4(const uint32_t* values, int32_t n);
int32_t AllHaveBit4000(const uint32_t* values, int32_t n);
// 2^floor(log2(max(smallest, 100) / 100)) x (a / 10 + 1), in 64 bits.
int64_t BaseMultiplier(const int32_t* values, int32_t a, int32_t n);
int32_t LevelTableValue(const int32_t* values, int32_t n, int32_t scale);
int32_t FillMinusOne(int32_t* values, int32_t n);
int32_t SumInts(const int32_t* values, int32_t n);
int32_t CoversCounts(const int32_t* have, const int32_t* need, int32_t n);
int32_t ContainsInt(const int32_t* values, int32_t n, int32_t v);
// Uniform in [0, n) from the generator; 0 when n <= 0.
int32_t RandomBelow(plat::Rng& rng, int32_t n);
