// This game's types that carry kickers: groups with kickers, group sequences,
// and the triple with pair and triple-pair straight of the same family. A
// group or sequence made of the player's whole remaining hand may carry fewer
// kickers than a full one.
#include <algorithm>

#include "rules/FinderMath.h"
#include "rules/MainGameRules.h"

namespace {

// Matches selected card ids against four shapes, each a core of equal faces plus kickers. A
// Collect method checks the card count c, counts the faces and gives AppendReading a callback into
// its Find method. Find chooses a face or run that beats the value in comb, then plans kickers
// with PickKickers on a copy of the counts. Unless the whole hand is played, the wild cards must
// cover what both core and kickers lack. Real cards move last, core first and then TakeKickers,
// both drawing down the same SourceCards.
constexpr uint32_t kGroupSizeUnit = 10000;
// Size sits in the millions and the group count in the ten-thousands. Twelve groups make 120000,
// which stays clear of the size digits; a face order must stay below 10000 for the same reason.
constexpr uint32_t kSequenceSizeUnit = 1000000;
constexpr int32_t kMinGroup = 3;
constexpr int32_t kMaxGroup = 12;
constexpr int32_t kMinSequenceGroups = 2;
constexpr int32_t kMaxSequenceGroups = 12;
constexpr int32_t kLargestKickerSet = 8;

// The first face, in the scan order of groups (3 ... A, then the "2"), for
// which `qualifies` holds; -1 when none does.
template <typename Visit>
int32_t FirstInGroupOrder(const Visit& qualifies) {
  for (int32_t f = kLowestRunFace; f <= FACE_ACE; ++f) {
    if (qualifies(f)) return f;
  }
  return qualifies(FACE_TWO) ? FACE_TWO : -1;
}

// Size 4 with 3 groups gives 4030000. With a start order of 5 added it is 4030005, which
// FindGroupSequence splits back into 4 by division and 3 from the remainder 30005.
uint32_t SequenceShape(int32_t size, int32_t groups) {
  return static_cast<uint32_t>(size) * kSequenceSizeUnit + static_cast<uint32_t>(groups) * kGroupSizeUnit;
}

}  // namespace

// Plans up to k kickers from the smallest holdings upward, so singles go before pairs and large
// sets are broken last. It adds to plan, which must arrive zeroed, and returns how many kickers it
// could not find. With k = 4 and holdings of one 5, two 7s and three 9s, it plans one 5, two 7s
// and one 9 and returns 0.
int32_t CMainGameRules::PickKickers(const int32_t* counts, int32_t* plan, int32_t, int32_t k) {
  int32_t chosen = 0;
  for (int32_t size = 1; size <= kLargestKickerSet && chosen < k; ++size) {
    // The helper serves as a plain loop here: the callback returns true only to stop once k cards
    // are planned, and the face it yields is dropped.
    FirstInGroupOrder([&](int32_t f) {
      if (counts[f] == size) {
        const int32_t give = std::min(size, k - chosen);
        plan[f] += give;
        chosen += give;
      }
      return chosen >= k;
    });
  }
  return k - chosen;
}

// Moves the planned cards from src to dst and then appends up to nWild wild cards. The total can
// fall short of the plan, so callers that need a full set of kickers compare it.
int32_t CMainGameRules::TakeKickers(const int32_t* plan, int32_t, int32_t* dst, int32_t dstCount,
                                    int32_t* src, int32_t srcCount, int32_t nWild) {
  int32_t taken = 0;
  auto takeFace = [&](int32_t f) {
    if (plan[f] > 0) taken += TakeCards(dst, dstCount, src, srcCount, f, plan[f], -1);
  };
  for (int32_t f = kLowestRunFace; f < FACE_COUNT_SLOTS; ++f) takeFace(f);
  takeFace(FACE_TWO);
  if (nWild <= 0) return taken;
  // The core and the natural kickers are already in dst, so its first empty slot is where the wild
  // cards go. A full dst gives start == dstCount, and the loop below breaks before it writes.
  const int32_t start = static_cast<int32_t>(std::find(dst, dst + dstCount, NO_CARD) - dst);
  int32_t wildTaken = 0;
  for (int32_t i = 0; i < std::min(srcCount, COMBINATION_CARD_SLOTS) && wildTaken < nWild; ++i) {
    if (start + wildTaken >= dstCount) break;
    if (src[i] >= 0 && IsWildCard(src[i])) {
      dst[start + wildTaken++] = src[i];
      src[i] = NO_CARD;
    }
  }
  // Only the appended wild cards are sorted; everything placed before them keeps its position.
  SortCardsByOrder(dst + start, wildTaken);
  return taken + wildTaken;
}

// Finds a face that reaches size without splitting a larger holding: size 4 with one wild card
// accepts 3 or 4 cards, not 2 or 5. The value must be strictly above target. The scan goes by face
// and not by order, so the result need not be the lowest value that beats it. When no face is
// found, shortOut is left untouched.
int32_t CMainGameRules::FindGroupFaceExact(const int32_t* counts, int32_t, int32_t size, int32_t wild,
                                           uint32_t target, int32_t* shortOut) const {
  const FaceOrder order = OrderAtLevel();
  const int32_t face = FirstInGroupOrder([&](int32_t f) {
    return counts[f] <= size && counts[f] + wild >= size &&
           static_cast<uint32_t>(size) * kGroupSizeUnit + static_cast<uint32_t>(order(f)) > target;
  });
  if (face >= 0) *shortOut = MissingCards(counts[face], size);
  return face;
}

// Also accepts a holding larger than size, so a group of 4 may come out of six equal cards;
// FindGroupWithKickers then leaves the other two available as kickers.
int32_t CMainGameRules::FindGroupFaceAny(const int32_t* counts, int32_t, int32_t size, int32_t wild,
                                         uint32_t target, int32_t* shortOut) const {
  const FaceOrder order = OrderAtLevel();
  const int32_t face = FirstInGroupOrder([&](int32_t f) {
    return counts[f] + wild >= size &&
           static_cast<uint32_t>(size) * kGroupSizeUnit + static_cast<uint32_t>(order(f)) > target;
  });
  // Written even when nothing is missing, so no caller reads a stale value.
  if (face >= 0) *shortOut = MissingCards(counts[face], size);
  return face;
}

bool CMainGameRules::CollectGroupsWithKickers(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list,
                                              int32_t wholeHand) {
  int32_t largest, smallest;
  if (wholeHand) {
    if (c <= 2) return false;
    largest = std::min(c, kMaxGroup);
    // A group of k takes at most k - 1 kickers, so k must be more than half the cards. A whole
    // hand of 8 is tried as sizes 8 down to 5, where 5 leaves three kickers out of a possible
    // four.
    smallest = std::max(c / 2 + 1, kMinGroup);
  } else {
    if (c % 2 == 0 || c < 5) return false;
    // A full shape has 2k - 1 cards, so the count alone fixes the size: 9 cards mean a group of 5
    // with 4 kickers. Sizes above 12 are turned down later by FindGroupWithKickers.
    largest = smallest = (c + 1) / 2;
  }
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  // A selection of nothing but jokers, counted under their own faces, is recounted as all wild.
  // Their face counts are cleared so that no card counts twice.
  if (wild == 0 && JokersAreWild() && counts[FACE_SMALL_JOKER] + counts[FACE_BIG_JOKER] == c) {
    wild = c;
    counts[FACE_SMALL_JOKER] = counts[FACE_BIG_JOKER] = 0;
  }
  bool appended = false;
  for (int32_t k = largest; k >= smallest && !list.Full(); --k) {
    if (c < k) continue;
    if (c > 2 * k - 1) break;
    CardCombination target{};
    target.type = HT_GROUP_WITH_KICKERS;
    // The bare size with no face order added, so a face of this size with an order above 0 beats
    // it.
    target.value = static_cast<uint32_t>(k) * kGroupSizeUnit;
    appended |= AppendReading(list, target, Climb::kClimb, [&](CardCombination& comb) {
      return FindGroupWithKickers(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, wholeHand);
    });
  }
  return appended;
}

// With a group target in comb it looks for a higher group of the same size; otherwise it takes the
// largest size that the cards allow. The card count reported includes only the kickers actually
// taken, since a whole hand may have fewer than size - 1.
bool CMainGameRules::FindGroupWithKickers(const int32_t* ids, int32_t n, const int32_t* counts, int32_t,
                                          int32_t wild, CardCombination& comb, int32_t wholeHand) {
  const int32_t c = CountValidCards(ids, n);
  int32_t size = 0, face = -1, groupShort = 0;
  // Holdings that need no splitting are preferred; a larger set is broken only when the exact
  // search fails.
  auto findFace = [&](int32_t k, uint32_t target) {
    face = FindGroupFaceExact(counts, FACE_COUNT_SLOTS, k, wild, target, &groupShort);
    if (face < 0) face = FindGroupFaceAny(counts, FACE_COUNT_SLOTS, k, wild, target, &groupShort);
    return face >= 0;
  };
  if (comb.type == HT_GROUP_WITH_KICKERS) {
    size = static_cast<int32_t>(comb.value / kGroupSizeUnit);
    if (size < kMinGroup || size > kMaxGroup || !findFace(size, comb.value)) return false;
  } else {
    for (int32_t k = kMaxGroup; k >= kMinGroup && face < 0; --k) {
      // With 9 cards, a full shape allows sizes up to 5, while a whole hand also allows 9 with no
      // kickers at all.
      const bool fits = c >= 2 * k - 1 || (wholeHand && c >= k);
      if (fits && findFace(k, static_cast<uint32_t>(k) * kGroupSizeUnit)) size = k;
    }
    if (face < 0) return false;
  }
  int32_t rest[FACE_COUNT_SLOTS];
  std::copy_n(counts, FACE_COUNT_SLOTS, rest);
  // Clamped at zero because wild cards may have completed the group, leaving fewer natural cards
  // than size.
  rest[face] = std::max(0, rest[face] - size);
  int32_t plan[FACE_COUNT_SLOTS] = {};
  const int32_t kickerShort = PickKickers(rest, plan, FACE_COUNT_SLOTS, size - 1);
  // Group and kickers draw on the same wild cards. Four 7s and three spare singles, for a group of
  // 5, lack one card each way, so two wild cards are needed.
  if (!wholeHand && kickerShort + groupShort > wild) return false;

  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, face, size)) return false;
  const int32_t kickers = TakeKickers(plan, FACE_COUNT_SLOTS, result.cards, COMBINATION_CARD_SLOTS,
                                      source.ids, source.n, kickerShort);
  if (!wholeHand && kickers != size - 1) return false;
  const uint32_t value = static_cast<uint32_t>(Order(face)) + static_cast<uint32_t>(size) * kGroupSizeUnit;
  return Found(comb, result, HT_GROUP_WITH_KICKERS, HT_GROUP_WITH_KICKERS, value, size + kickers);
}

// Tries shapes from the largest group size down until the list is full. A full selection fits a
// size only if c divides evenly: 14 cards at 7 per group make two groups of 4 with six kickers.
bool CMainGameRules::CollectGroupSequences(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list,
                                           int32_t wholeHand) {
  // The selection is counted once a shape fits its size; most fit none.
  int32_t counts[FACE_COUNT_SLOTS], wild = 0;
  bool counted = false;
  bool appended = false;
  auto tryShape = [&](int32_t size, int32_t groups, int32_t whole) {
    if (!counted) {
      CountSelection(ids, n, counts, &wild);
      counted = true;
    }
    CardCombination target{};
    target.type = HT_GROUP_SEQUENCE;
    target.value = SequenceShape(size, groups);
    appended |= AppendReading(list, target, Climb::kClimb, [&](CardCombination& comb) {
      return FindGroupSequence(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, whole);
    });
  };
  for (int32_t s = kMaxGroup; s >= kMinGroup && !list.Full(); --s) {
    const int32_t perGroup = 2 * s - 1;
    if (wholeHand) {
      for (int32_t g = kMaxSequenceGroups; g >= kMinSequenceGroups && !list.Full(); --g) {
        if (c < g * s) continue;
        // Fewer groups hold even fewer cards, so the inner loop can end here. For 13 cards in
        // groups of 3, 12 to 5 groups need too many cards, 4 and 3 fit, and 2 hold at most 10.
        if (c > g * perGroup) break;
        tryShape(s, g, wholeHand);
      }
    } else if (c >= 2 * perGroup && c % perGroup == 0 && c / perGroup <= kMaxSequenceGroups) {
      tryShape(s, c / perGroup, 0);
    }
  }
  return appended;
}

// A sequence target in comb fixes both size and group count, and only the start face may climb.
// Otherwise the largest size wins, then the most groups.
bool CMainGameRules::FindGroupSequence(const int32_t* ids, int32_t n, const int32_t* counts, int32_t,
                                       int32_t wild, CardCombination& comb, int32_t wholeHand) {
  const FaceOrder order = OrderAtLevel();
  const int32_t c = CountValidCards(ids, n);
  int32_t size = 0, groups = 0, start = -1, missing = 0;
  // The first start face whose run of `g` groups of `s` the wild cards can
  // complete and whose value is above the target.
  auto findStart = [&](int32_t s, int32_t g, uint32_t target) {
    // A run ends at the ace at the latest, so the 2 takes no part in it.
    for (int32_t f = kLowestRunFace; f + g - 1 <= FACE_ACE; ++f) {
      int32_t miss = 0;
      for (int32_t i = 0; i < g; ++i) miss += MissingCards(counts[f + i], s);
      if (miss <= wild && static_cast<uint32_t>(order(f)) + SequenceShape(s, g) > target) {
        size = s;
        groups = g;
        start = f;
        missing = miss;
        return true;
      }
    }
    return false;
  };
  if (comb.type == HT_GROUP_SEQUENCE) {
    const int32_t s = static_cast<int32_t>(comb.value / kSequenceSizeUnit);
    const int32_t g = static_cast<int32_t>(comb.value % kSequenceSizeUnit / kGroupSizeUnit);
    if (s < kMinGroup || s > kMaxGroup || g < kMinSequenceGroups || g > kMaxSequenceGroups) return false;
    if (!findStart(s, g, comb.value)) return false;
  } else {
    bool found = false;
    for (int32_t s = kMaxGroup; s >= kMinGroup && !found; --s) {
      for (int32_t g = kMaxSequenceGroups; g >= kMinSequenceGroups && !found; --g) {
        const bool fits = c >= g * (2 * s - 1) || (wholeHand && c >= g * s);
        found = fits && findStart(s, g, 0);
      }
    }
    if (!found) return false;
  }
  int32_t rest[FACE_COUNT_SLOTS];
  std::copy_n(counts, FACE_COUNT_SLOTS, rest);
  // Cards beyond size on a run face stay in rest and may serve as kickers, unlike in
  // FindTriplePairStraight.
  for (int32_t i = 0; i < groups; ++i) rest[start + i] = std::max(0, rest[start + i] - size);
  int32_t plan[FACE_COUNT_SLOTS] = {};
  const int32_t kickerCount = groups * (size - 1);
  const int32_t kickerShort = PickKickers(rest, plan, FACE_COUNT_SLOTS, kickerCount);
  if (!wholeHand && kickerShort + missing > wild) return false;

  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  // All groups are taken before any kicker, so a kicker cannot use up a card that a later group
  // needs.
  for (int32_t i = 0; i < groups; ++i) {
    if (!TakeExactly(result, source, start + i, size)) return false;
  }
  const int32_t kickers = TakeKickers(plan, FACE_COUNT_SLOTS, result.cards, COMBINATION_CARD_SLOTS,
                                      source.ids, source.n, kickerShort);
  if (!wholeHand && kickers != kickerCount) return false;
  const uint32_t value = static_cast<uint32_t>(order(start)) + SequenceShape(size, groups);
  return Found(comb, result, HT_GROUP_SEQUENCE, HT_GROUP_SEQUENCE, value, size * groups + kickers);
}

bool CMainGameRules::CollectTriplesWithPairEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list,
                                              int32_t wholeHand) {
  // A full shape has exactly five cards, but a whole hand may have fewer. Hands of one or two pass
  // this test and then find no face, since three cards are needed.
  if (!(c == 5 || (wholeHand && c >= 1 && c <= 5))) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindTripleWithPairEx(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, wholeHand);
  });
}

bool CMainGameRules::FindTripleWithPairEx(const int32_t* ids, int32_t n, const int32_t* counts, int32_t,
                                          int32_t wild, CardCombination& comb, int32_t wholeHand) {
  const FaceOrder order = OrderAtLevel();
  int32_t face = -1;
  for (int32_t f = FACE_TWO; f <= FACE_ACE; ++f) {
    if (static_cast<uint32_t>(order(f)) <= comb.value || counts[f] + wild < 3) continue;
    // Keeps the lowest order that beats comb.value, not the first face met, because the order at
    // the current level may differ from the face sequence.
    if (face < 0 || order(f) < order(face)) face = f;
  }
  if (face < 0) return false;
  const int32_t missing = MissingCards(counts[face], 3);
  int32_t rest[FACE_COUNT_SLOTS];
  std::copy_n(counts, FACE_COUNT_SLOTS, rest);
  rest[face] = std::max(0, rest[face] - 3);
  int32_t plan[FACE_COUNT_SLOTS] = {};
  // The two kickers need not match: PickKickers prefers singles, so a lone 4 and a lone 9 go
  // before a pair.
  const int32_t kickerShort = PickKickers(rest, plan, FACE_COUNT_SLOTS, 2);
  if (!wholeHand && kickerShort + missing > wild) return false;

  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, face, 3)) return false;
  const int32_t kickers = TakeKickers(plan, FACE_COUNT_SLOTS, result.cards, COMBINATION_CARD_SLOTS,
                                      source.ids, source.n, kickerShort);
  if (!wholeHand && kickers != 2) return false;
  const int32_t count = wholeHand ? CountValidCards(ids, n) : 5;
  return Found(comb, result, HT_TRIPLE_WITH_PAIR, HT_TRIPLE_WITH_PAIR, static_cast<uint32_t>(order(face)),
               count);
}

// Five cards go to each triple with its two kickers, so 15 cards ask for exactly three groups.
// There is no shortened form for a whole hand.
bool CMainGameRules::CollectTriplePairStraights(const int32_t* ids, int32_t n, int32_t c,
                                                CombinationSlots list) {
  if (c < 10 || c % 5 != 0) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindTriplePairStraight(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c / 5);
  });
}

bool CMainGameRules::FindTriplePairStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t,
                                            int32_t wild, CardCombination& comb, int32_t groups) {
  const FaceOrder order = OrderAtLevel();
  if (groups < 2 || groups > kMaxSequenceGroups) return false;
  uint32_t target = 0;
  if (comb.type == HT_TRIPLE_PAIR_STRAIGHT) {
    // Only a straight with the same number of triples can be beaten: a target of 30005 needs
    // groups == 3.
    if (static_cast<int32_t>(comb.value / kGroupSizeUnit) != groups) return false;
    target = comb.value;
  }
  const uint32_t shape = static_cast<uint32_t>(groups) * kGroupSizeUnit;
  int32_t start = -1, missing = 0;
  for (int32_t f = kLowestRunFace; f + groups - 1 <= FACE_ACE && start < 0; ++f) {
    int32_t miss = 0;
    for (int32_t i = 0; i < groups; ++i) miss += MissingCards(counts[f + i], 3);
    if (miss <= wild && shape + static_cast<uint32_t>(order(f)) > target) {
      start = f;
      missing = miss;
    }
  }
  if (start < 0) return false;
  int32_t rest[FACE_COUNT_SLOTS];
  std::copy_n(counts, FACE_COUNT_SLOTS, rest);
  // Clears the run faces entirely, so a fourth card of a triple's face is never planned as a
  // kicker.
  for (int32_t i = 0; i < groups; ++i) rest[start + i] = 0;
  int32_t plan[FACE_COUNT_SLOTS] = {};
  const int32_t kickerShort = PickKickers(rest, plan, FACE_COUNT_SLOTS, 2 * groups);
  if (kickerShort + missing > wild) return false;

  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  for (int32_t i = 0; i < groups; ++i) {
    if (!TakeExactly(result, source, start + i, 3)) return false;
  }
  const int32_t kickers = TakeKickers(plan, FACE_COUNT_SLOTS, result.cards, COMBINATION_CARD_SLOTS,
                                      source.ids, source.n, kickerShort);
  if (kickers != 2 * groups) return false;
  return Found(comb, result, HT_TRIPLE_PAIR_STRAIGHT, HT_TRIPLE_PAIR_STRAIGHT,
               shape + static_cast<uint32_t>(order(start)), 5 * groups);
}
