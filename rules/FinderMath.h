// Value arithmetic the combination finders share: the bomb's size term, the
// cards a face lacks, and where runs begin.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBombSizeUnit = 10000;
inline constexpr int32_t kMinBomb = 4;
// The "3": runs of faces never hold the "2".
inline constexpr int32_t kLowestRunFace = 2;

// The value term a bomb's size adds (none below five cards).
constexpr uint32_t BombSizeTerm(int32_t size) {
  return size > kMinBomb ? static_cast<uint32_t>(size - kMinBomb) * kBombSizeUnit : 0;
}

// The wild cards a face holding `have` cards needs to give `need`.
constexpr int32_t MissingCards(int32_t have, int32_t need) {
  return have >= need ? 0 : need - have;
}
