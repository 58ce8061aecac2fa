// The hint search as the table view runs it over a hand: the weakest
// combination that beats a target, trying the types in a fixed order, on a
// temporary rules object. Passing the last result as the next target walks
// the candidates upwards. Shared by the property tests and the benchmarks.
#pragma once

#include <cstdint>

#include "rules/MainGameRules.h"

namespace rules_test {

inline bool FindCombination(CMainGameRules& rules, const int32_t* hand, int32_t n,
                            const CardCombination& target, CardCombination& result, uint32_t mask,
                            bool wholeHand) {
  int32_t counts[FACE_COUNT_SLOTS] = {};
  int32_t wild = 0;
  rules.CountFaces(hand, n, counts, FACE_COUNT_SLOTS, &wild);
  result = target;
  auto tries = [&](uint32_t type) { return (mask & type) && (target.type == 0 || target.type == type); };
  auto answers = [&](uint32_t type, uint32_t within) {
    return (mask & type) && (target.type & within) == target.type;
  };
  if (tries(HT_SINGLE) && rules.FindSingle(hand, n, result)) return true;
  if (tries(HT_PAIR) && rules.FindPair(hand, n, counts, 16, wild, result)) return true;
  if (tries(HT_GROUP_WITH_KICKERS) &&
      rules.FindGroupWithKickers(hand, n, counts, 16, wild, result, wholeHand)) {
    return true;
  }
  if (tries(HT_STRAIGHT)) {
    for (int32_t length = 5; length <= 12; ++length) {
      if (rules.FindStraight(hand, n, counts, 16, wild, result, length)) return true;
    }
  }
  if (tries(HT_PAIR_STRAIGHT)) {
    for (int32_t pairs = 2; pairs <= 12; ++pairs) {
      if (rules.FindPairStraight(hand, n, counts, 16, wild, result, pairs)) return true;
    }
  }
  if (tries(HT_GROUP_SEQUENCE) && rules.FindGroupSequence(hand, n, counts, 16, wild, result, wholeHand)) {
    return true;
  }
  if (answers(HT_510K, HT_BELOW_BOMB_MASK) && rules.Find510K(hand, n, counts, 16, wild, result)) return true;
  if (answers(HT_BOMB, HT_UP_TO_BOMB_MASK)) {
    for (int32_t size = 4; size <= 8; ++size) {
      if (rules.FindBomb(hand, n, counts, 16, wild, result, size)) return true;
    }
  }
  return false;
}

}  // namespace rules_test
