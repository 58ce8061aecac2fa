// This game's singles, pairs, straights, pair straights, bombs and 510K.
// Jokers are wild cards: they fill any face, and real cards are taken first.
#include <algorithm>

#include "rules/FinderMath.h"
#include "rules/MainGameRules.h"

namespace {

constexpr int32_t kMinStraight = 5;
constexpr int32_t kMaxStraight = 12;
constexpr int32_t kSuits = 4;
constexpr uint32_t kMixed510K = 99;
constexpr uint32_t kOneSuit510K = 103;
constexpr uint32_t kUnbeatable510K = 100;
// The faces of a 510K, in the order its cards are taken.
constexpr int32_t k510KFaces[3] = {FACE_FIVE, FACE_TEN, FACE_KING};

}  // namespace

int32_t CMainGameRules::FindLowestFaceForBomb(const int32_t* counts, int32_t, int32_t size, int32_t wild,
                                              uint32_t target) const {
  const FaceOrder order = OrderAtLevel();
  int32_t best = -1;
  uint32_t bestValue = 0;
  for (int32_t f = FACE_TWO; f <= FACE_ACE; ++f) {
    if (counts[f] + wild < size) continue;
    const uint32_t value = BombSizeTerm(size) + static_cast<uint32_t>(order(f));
    if (value > target && (best < 0 || value < bestValue)) {
      best = f;
      bestValue = value;
    }
  }
  if (best < 0 && wild > 0 && size == 1 && static_cast<uint32_t>(order(FACE_SMALL_JOKER)) > target) {
    return FACE_SMALL_JOKER;
  }
  return best;
}

bool CMainGameRules::CollectSinglesEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != 1 || n < 1 || !IsValidId(ids[0])) return false;
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) { return FindSingle(ids, n, comb); });
}

bool CMainGameRules::FindSingle(const int32_t* ids, int32_t n, CardCombination& comb) {
  const FaceOrder order = OrderAtLevel();
  SourceCards source(ids, n);
  // Every card of the source, holes skipped, jokers by their own faces.
  int32_t counts[FACE_COUNT_SLOTS] = {};
  for (int32_t i = 0; i < source.n; ++i) {
    if (!IsValidId(source.ids[i])) continue;
    const int32_t face = CardFaceValue(source.ids[i], 0);
    if (face >= 0 && face < FACE_COUNT_SLOTS) ++counts[face];
  }
  // Wild jokers stand for any face, and for themselves as face 14.
  int32_t jokers = 0;
  int32_t lastFace = FACE_BIG_JOKER;
  if (JokersAreWild()) {
    jokers = counts[FACE_SMALL_JOKER] + counts[FACE_BIG_JOKER];
    counts[FACE_SMALL_JOKER] = counts[FACE_BIG_JOKER] = 0;
    lastFace = FACE_SMALL_JOKER;
  }
  int32_t best = -1;
  for (int32_t f = FACE_TWO; f <= lastFace; ++f) {
    if (counts[f] + jokers == 0 || static_cast<uint32_t>(order(f)) <= comb.value) continue;
    if (best < 0 || order(f) < order(best)) best = f;
  }
  if (best < 0) return false;
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, best, 1)) return false;
  return Found(comb, result, HT_SINGLE, HT_SINGLE, static_cast<uint32_t>(order(best)), 1);
}

// The base's collector already climbs through this game's pair finder.
bool CMainGameRules::CollectPairsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  return CollectPairs(ids, n, c, list);
}

bool CMainGameRules::FindPair(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                              CardCombination& comb) {
  int32_t copy[FACE_COUNT_SLOTS];
  std::copy_n(counts, FACE_COUNT_SLOTS, copy);
  // Jokers counted as faces (a selection of jokers only) are wild again here.
  if (wild == 0 && JokersAreWild()) {
    wild = copy[FACE_SMALL_JOKER] + copy[FACE_BIG_JOKER];
    copy[FACE_SMALL_JOKER] = copy[FACE_BIG_JOKER] = 0;
  }
  const int32_t face = FindLowestFaceForBomb(copy, FACE_COUNT_SLOTS, 2, wild, comb.value);
  if (face < 0) return false;
  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, face, 2)) return false;
  return Found(comb, result, HT_PAIR, HT_PAIR, static_cast<uint32_t>(Order(face)), 2);
}

bool CMainGameRules::CollectStraightsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c < kMinStraight) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindStraight(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c);
  });
}

bool CMainGameRules::FindStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                                  CardCombination& comb, int32_t length) {
  const FaceOrder order = OrderAtLevel();
  if (length < kMinStraight || length > kMaxStraight) return false;
  uint32_t target = 0;
  if (comb.type == HT_STRAIGHT) {
    if (comb.count != length) return false;
    target = comb.value;
  }
  for (int32_t start = kLowestRunFace; start + length - 1 <= FACE_ACE; ++start) {
    int32_t present = 0;
    for (int32_t f = start; f < start + length; ++f) present += counts[f] != 0;
    if (present + wild < length || static_cast<uint32_t>(order(start)) <= target) continue;
    SourceCards source(ids, n);
    CardCombination result = EmptyCombination();
    for (int32_t f = start; f < start + length; ++f) {
      if (!TakeExactly(result, source, f, 1)) return false;
    }
    const uint32_t value = static_cast<uint32_t>(CardOrder(start, NO_LEVEL));
    return Found(comb, result, HT_STRAIGHT, HT_STRAIGHT, value, length);
  }
  return false;
}

bool CMainGameRules::CollectPairStraightsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c < 4 || c % 2 != 0) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindPairStraight(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c / 2);
  });
}

// The base's collector reads the selection through this game's bomb finder.
bool CMainGameRules::CollectBombsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  return CollectBombs(ids, n, c, list);
}

bool CMainGameRules::FindBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                              CardCombination& comb, int32_t size) {
  if (size != 0 && (size < kMinBomb || size > COMBINATION_CARD_SLOTS)) return false;
  const uint32_t target = comb.type == HT_BOMB ? comb.value : 0;
  if (counts[FACE_SMALL_JOKER] == 2 && counts[FACE_BIG_JOKER] == 2) {
    // The four jokers read as real cards: a 4-card bomb ranked as four "2"s.
    const uint32_t value = static_cast<uint32_t>(CardOrder(FACE_TWO, GetLevel()));
    if (value > target) {
      SourceCards source(ids, n);
      CardCombination result = EmptyCombination();
      if (TakeExactly(result, source, FACE_SMALL_JOKER, 2) &&
          TakeExactly(result, source, FACE_BIG_JOKER, 2)) {
        return Found(comb, result, HT_BOMB, HT_UP_TO_BOMB_MASK, value, kMinBomb);
      }
    }
  }
  int32_t face = -1;
  const int32_t largest = std::min(kMinBomb * deckCount_, COMBINATION_CARD_SLOTS);
  // No face can give more cards than its own and the wild ones: the sizes
  // above that need not be tried.
  const int32_t most = *std::max_element(counts + FACE_TWO, counts + FACE_ACE + 1) + wild;
  for (int32_t s = size ? size : kMinBomb; face < 0 && s <= (size ? size : largest) && s <= most; ++s) {
    face = FindLowestFaceForBomb(counts, FACE_COUNT_SLOTS, s, wild, target);
    if (face >= 0) size = s;
  }
  if (face < 0) return false;
  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, face, size)) return false;
  return Found(comb, result, HT_BOMB, HT_UP_TO_BOMB_MASK,
               BombSizeTerm(size) + static_cast<uint32_t>(Order(face)), size);
}

bool CMainGameRules::Collect510K(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != 3) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  // Three jokers counted as faces (no wild card) are three wild cards here.
  if (wild == 0 && JokersAreWild() && counts[FACE_SMALL_JOKER] + counts[FACE_BIG_JOKER] > 0) {
    wild = counts[FACE_SMALL_JOKER] + counts[FACE_BIG_JOKER];
    counts[FACE_SMALL_JOKER] = counts[FACE_BIG_JOKER] = 0;
  }
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return Find510K(ids, n, counts, FACE_COUNT_SLOTS, wild, comb);
  });
}

bool CMainGameRules::Find510K(const int32_t* ids, int32_t count, const int32_t*, int32_t, int32_t wild,
                              CardCombination& comb) {
  uint32_t target = 0;
  if (comb.type == HT_510K) {
    if (comb.value >= kUnbeatable510K) return false;  // nothing but a bomb beats a one-suit 510K
    target = comb.value;
  }
  SourceCards source(ids, count);
  // Per suit, the real "5"s, "10"s and "K"s of the source.
  int32_t have[kSuits][3] = {};
  for (int32_t i = 0; i < source.n; ++i) {
    const int32_t id = source.ids[i];
    if (!IsValidId(id)) continue;
    // A card of another face counts for nothing: only these ask whether they are wild.
    const int32_t face = CardFaceValue(id, 0);
    if (face != k510KFaces[0] && face != k510KFaces[1] && face != k510KFaces[2]) continue;
    if (IsWildCard(id)) continue;
    const int32_t suit = CardSuit(id, 0);
    if (suit < 0 || suit >= kSuits) continue;
    for (int32_t k = 0; k < 3; ++k) have[suit][k] += face == k510KFaces[k];
  }
  auto facesPresent = [&](int32_t suit) {
    return (have[suit][0] > 0) + (have[suit][1] > 0) + (have[suit][2] > 0);
  };
  // The suit each card is taken from; -1 lets a wild card stand in.
  int32_t suits[3] = {-1, -1, -1};
  uint32_t value = 0;
  auto oneSuit = [&]() {
    for (int32_t s = 0; s < kSuits; ++s) {
      if (facesPresent(s) + wild >= 3) {
        suits[0] = suits[1] = suits[2] = s;
        value = kOneSuit510K;
        return true;
      }
    }
    return false;
  };
  // The first suit holding each face; false unless wild cards cover the rest.
  auto mixed = [&](const int32_t(&from)[kSuits][3], int32_t wildCover) {
    int32_t missing = 0;
    for (int32_t k = 0; k < 3; ++k) {
      suits[k] = -1;
      for (int32_t s = 0; s < kSuits && suits[k] < 0; ++s) {
        if (from[s][k] > 0) suits[k] = s;
      }
      missing += suits[k] < 0;
    }
    value = kMixed510K;
    return missing <= wildCover;
  };
  bool found = false;
  if (target == kMixed510K) {
    found = oneSuit();
  } else {
    // A mixed 510K of real cards that leaves complete one-suit sets whole.
    int32_t reduced[kSuits][3];
    for (int32_t s = 0; s < kSuits; ++s) {
      const int32_t sets = std::min({have[s][0], have[s][1], have[s][2]});
      for (int32_t k = 0; k < 3; ++k) reduced[s][k] = have[s][k] - sets;
    }
    found = mixed(reduced, 0) || oneSuit() || mixed(have, wild);
  }
  if (!found) return false;
  CardCombination result = EmptyCombination();
  for (int32_t k = 0; k < 3; ++k) {
    if (!TakeExactly(result, source, k510KFaces[k], 1, suits[k])) return false;
  }
  return Found(comb, result, HT_510K, HT_BELOW_BOMB_MASK, value, 3);
}
