/*
 * Turns scores, per-chair words and tick counts into the small numbers the table's rules use.
 * LevelTableValue chains SmallestOf, LevelFromScore and the base score table, so the lowest value
 * among the chairs decides the result. Nothing is remembered between calls: answers go back as
 * return values, through the caller's pointers or into the caller's array.
 */
#include "rules/GameTableMath.h"

namespace {

constexpr int32_t kLevelCount = 20;
// Must stay ascending, since LevelFromScore searches from the top and stops at the first threshold
// reached.
constexpr int32_t kLevelThreshold[kLevelCount] = {0,     10,    30,    60,    100,   200,  400,
                                                  640,   920,   1240,  2140,  4640,  7390, 10390,
                                                  13640, 20640, 35640, 51640, 68640, 86640};
constexpr int32_t kLevelBaseScore[kLevelCount] = {1,  2,  3,  4,  5,  10,  12,  14,  16,  18,
                                                  50, 55, 60, 65, 70, 150, 160, 170, 180, 190};

}  // namespace

// ---- Levels and the stake multiplier ----

int32_t LevelFromScore(int32_t value, int32_t scale) {
  if (value <= 0) return 0;
  for (int32_t level = kLevelCount - 1; level > 0; --level) {
    // Widened because 86640 times a scale of 30000 passes the int32_t range. With scale 2, a score
    // of 500 reaches 200 x 2 but not 400 x 2, so it is level 5.
    if (value >= static_cast<int64_t>(scale) * kLevelThreshold[level]) return level;
  }
  return 0;
}

int32_t LevelTableValue(const int32_t* values, int32_t n, int32_t scale) {
  return kLevelBaseScore[LevelFromScore(SmallestOf(values, std::max(n, 1)), scale)];
}

int64_t BaseMultiplier(const int32_t* values, int32_t a, int32_t n) {
  const int32_t smallest = std::max(SmallestOf(values, std::max(n, 1)), 100);
  int32_t q = smallest / 100;
  int64_t power = 1;
  // Halving rounds down to a power of two: smallest 750 gives q 7, 3, 1 and power 4, and with a =
  // 25 the result is 4 x 3 = 12.
  while (q > 1) {
    q /= 2;
    power *= 2;
  }
  return power * (a / 10 + 1);
}

// ---- Elapsed time ----

int32_t ElapsedSeconds(uint32_t tick, int32_t* seconds, int32_t* minutes, int32_t cap) {
  int32_t s = 0;
  int32_t result = 0;
  if (tick != 0) {
    s = static_cast<int32_t>(SinceTick(tick) / 1000);
    if (s > cap) s = 0;
    result = 1;
  }
  if (seconds) *seconds = s;
  if (minutes) *minutes = s / 60;
  return result;
}

// ---- Per-chair words ----

int32_t AllHaveBits(const uint32_t* values, int32_t n, uint32_t bits) {
  // With n = 0 the answer is 1, while AnyHasBits gives 0.
  for (int32_t i = 0; i < n; ++i) {
    if ((values[i] & bits) != bits) return 0;
  }
  return 1;
}

int32_t AnyHasBits(const uint32_t* values, int32_t n, uint32_t bits) {
  for (int32_t i = 0; i < n; ++i) {
    if ((values[i] & bits) == bits) return 1;
  }
  return 0;
}

int32_t AllHaveBit2(const uint32_t* values, int32_t n) {
  return AllHaveBits(values, n, 0x2);
}

int32_t AllHaveBit4(const uint32_t* values, int32_t n) {
  return AllHaveBits(values, n, 0x4);
}

int32_t AllHaveBit4000(const uint32_t* values, int32_t n) {
  return AllHaveBits(values, n, 0x4000);
}

int32_t FillMinusOne(int32_t* values, int32_t n) {
  for (int32_t i = 0; i < n; ++i) values[i] = -1;
  return -1;
}

int32_t SumInts(const int32_t* values, int32_t n) {
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += values[i];
  return ClampToInt32(sum);
}

int32_t CoversCounts(const int32_t* have, const int32_t* need, int32_t n) {
  // Index 0 takes no part in the comparison.
  for (int32_t i = 1; i < n; ++i) {
    if (need[i] != 0 && need[i] > have[i]) return 0;
  }
  return 1;
}

int32_t ContainsInt(const int32_t* values, int32_t n, int32_t v) {
  // Entries set by FillMinusOne therefore never match.
  if (v < 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (values[i] != -1 && values[i] == v) return 1;
  }
  return 0;
}

int32_t RandomBelow(plat::Rng& rng, int32_t n) {
  return n > 0 ? static_cast<int32_t>(rng.Below(static_cast<uint32_t>(n))) : 0;
}
