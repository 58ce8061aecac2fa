// The generic combination finders and collectors of the card-rules base.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rules/CardRules.h"
#include "rules/FinderMath.h"

namespace {

// Turns a card selection into playable combinations and writes each one as a CardCombination. A
// sized collector checks the card count c, tallies the faces where its finder needs them, and
// hands AppendReading a lambda around that finder. A finder treats the incoming comb as the
// reading to beat, picks a candidate above it, usually the lowest, and moves the cards out of a
// private copy of the hand. Found then overwrites comb; a finder that fails leaves comb as it was.
// The ids, counts and wild passed to a finder must describe the same cards, or the taking step
// comes up short.
constexpr int32_t kMinLongBomb = 6;
constexpr int32_t kMaxLongBomb = 10;
// Tighter than kMaxLongBomb: CollectLongBombs stops at 8 cards, while FindLongBomb called with
// size 0 searches up to 10.
constexpr int32_t kMaxCollectedLongBomb = 8;
constexpr int32_t kBaseStraightLength = 5;
// A straight or straight flush is worth this base plus its starting face, so a run from face 3 is
// 103. The bare base, 100, is left for the ace-low straight flush, which puts it below the other
// runs.
constexpr uint32_t kBaseStraightValueBase = 100;
constexpr int32_t kMaxRunFaces = 12;
// Suits 0 to 3 index the per-suit table in FindStraightFlush; a card with another suit is left out
// of it.
constexpr int32_t kLastSuit = 3;
// CollectAny compares with a strict greater-than, so a list that already holds exactly four
// readings still gets one more.
constexpr int32_t kAnyListLimit = 4;

// Limits a caller's count to the size of the face table. A negative count becomes 0, so the scan
// loops do not run and the finder reports nothing.
int32_t FaceSlots(int32_t count) {
  return std::clamp(count, 0, FACE_COUNT_SLOTS);
}

}  // namespace

// A working copy of the hand, so that taking cards can blank entries without touching the caller's
// array. Cards beyond COMBINATION_CARD_SLOTS are dropped, and unused slots hold NO_CARD.
CCardRules::SourceCards::SourceCards(const int32_t* src, int32_t count)
    : n(std::clamp(count, 0, COMBINATION_CARD_SLOTS)) {
  std::copy_n(src, n, ids);
  std::fill(ids + n, ids + COMBINATION_CARD_SLOTS, NO_CARD);
}

// Clears all face slots before counting, so callers may pass an uninitialised array. The array
// must have FACE_COUNT_SLOTS entries.
int32_t CCardRules::CountSelection(const int32_t* ids, int32_t n, int32_t* counts, int32_t* wild) {
  std::fill_n(counts, FACE_COUNT_SLOTS, 0);
  return CountFaces(ids, n, counts, FACE_COUNT_SLOTS, wild);
}

// Succeeds only if all n cards were moved; asking for none succeeds at once. After a failure the
// result may hold some of the cards and the source may have lost them, so callers give up both
// instead of trying again.
bool CCardRules::TakeExactly(CardCombination& result, SourceCards& source, int32_t face, int32_t n,
                             int32_t suit) {
  return n <= 0 || TakeCards(result.cards, COMBINATION_CARD_SLOTS, source.ids, source.n, face, n, suit) == n;
}

// Sorts in place, either by plain card id or by playing order at the current level.
void CCardRules::SortCards(int32_t* cards, int32_t n, bool byOrder) {
  if (n < 2) return;
  if (!byOrder) {
    std::sort(cards, cards + n);
    return;
  }
  // Ascending by order, then suit: 3 4 ... A 2, small joker, big joker.
  int32_t small[COMBINATION_CARD_SLOTS];
  // The stack buffer covers hands up to COMBINATION_CARD_SLOTS; the heap is used only for longer
  // arrays.
  std::vector<int32_t> large;
  int32_t* keys = small;
  if (n > COMBINATION_CARD_SLOTS) {
    large.resize(static_cast<size_t>(n));
    keys = large.data();
  }
  const int32_t level = GetLevel();
  // Order counts in tens and suit in units, so suit only breaks ties: order 12 suit 3 gives 123,
  // still below order 13 suit 0 at 130. This holds while suits stay below 10.
  for (int32_t i = 0; i < n; ++i) keys[i] = CardOrderOfCard(cards[i], level, 0) * 10 + CardSuit(cards[i], 0);
  // An insertion sort that swaps keys and cards together, so keys[j] keeps describing cards[j].
  // Equal keys are not swapped, so equal cards keep their relative order.
  for (int32_t i = 1; i < n; ++i) {
    for (int32_t j = i; j > 0 && keys[j - 1] > keys[j]; --j) {
      std::swap(keys[j - 1], keys[j]);
      std::swap(cards[j - 1], cards[j]);
    }
  }
}

// The one place where a finder's success reaches comb. Because result is built separately and
// copied last, a search that stops early cannot leave comb half written. The constant true lets
// finders return this call directly.
bool CCardRules::Found(CardCombination& comb, CardCombination& result, uint32_t type, uint32_t mask,
                       uint32_t value, int32_t count) {
  result.type = type;
  result.beatMask = mask;
  result.value = value;
  result.count = count;
  comb = result;
  return true;
}

// Wild cards can complete a set but not form one alone: a face needs at least one real card.
// Returns -1 if no face reaches size.
int32_t CCardRules::FindHighestFace(const int32_t* counts, int32_t count, int32_t size, int32_t wild) const {
  const FaceOrder order = OrderAtLevel();
  int32_t best = -1;
  for (int32_t f = 0; f < FaceSlots(count); ++f) {
    if (counts[f] != 0 && counts[f] + wild >= size && (best < 0 || order(f) > order(best))) best = f;
  }
  return best;
}

// Picks the cheapest face whose value is still strictly above target. Size is fixed within a call,
// so the size term shifts all candidates equally and matters only against target; between faces,
// order decides. Returns -1 if none qualifies.
int32_t CCardRules::FindFaceBeating(const int32_t* counts, int32_t count, int32_t size, int32_t wild,
                                    uint32_t target) const {
  const FaceOrder order = OrderAtLevel();
  int32_t best = -1;
  uint32_t bestValue = 0;
  for (int32_t f = 0; f < FaceSlots(count); ++f) {
    if (counts[f] == 0 || counts[f] + wild < size) continue;
    const uint32_t value = BombSizeTerm(size) + static_cast<uint32_t>(order(f));
    if (value > target && (best < 0 || value < bestValue)) {
      best = f;
      bestValue = value;
    }
  }
  return best;
}

// Tries each ordered pair of different faces and keeps the lowest value above target. The first
// face weighs kBombSizeUnit times its order, so the second acts as a tie-breaker. The outputs are
// written only when a pair is found.
bool CCardRules::FindTwoFacesBeating(const int32_t* counts, int32_t count, int32_t size1, int32_t size2,
                                     int32_t wild, uint32_t target, int32_t* face1Out,
                                     int32_t* face2Out) const {
  const FaceOrder order = OrderAtLevel();
  bool found = false;
  uint32_t bestValue = 0;
  const int32_t faces = FaceSlots(count);
  for (int32_t i = 0; i < faces; ++i) {
    if (counts[i] == 0 || counts[i] + wild < size1) continue;
    // Both sets draw on the same wild cards. With two real cards for a triple and one wild,
    // nothing is left over, so the second face must supply its whole set from real cards. The
    // check above keeps this from going negative.
    const int32_t wildLeft = wild - MissingCards(counts[i], size1);
    for (int32_t j = 0; j < faces; ++j) {
      if (j == i || counts[j] == 0 || counts[j] + wildLeft < size2) continue;
      const uint32_t value =
          static_cast<uint32_t>(order(i)) * kBombSizeUnit + static_cast<uint32_t>(order(j));
      if (value > target && (!found || value < bestValue)) {
        found = true;
        bestValue = value;
        *face1Out = i;
        *face2Out = j;
      }
    }
  }
  return found;
}

// Chooses the highest usable face and charges its cards to counts and the wild total, so repeated
// calls work on what remains. With two real cards, size 3 and one wild, both drop to 0; with five
// real cards, two stay available. On -1 neither is changed.
int32_t CCardRules::TakeFace(int32_t* counts, int32_t count, int32_t size, int32_t* wildInOut) {
  const int32_t face = FindHighestFace(counts, count, size, *wildInOut);
  if (face < 0) return -1;
  const int32_t real = std::min(counts[face], size);
  counts[face] -= real;
  *wildInOut -= size - real;
  return face;
}

// Considers real cards only, one per face, and compares bare order with target, without a size
// term. Returns -1 if nothing is higher.
int32_t CCardRules::FindLowestFaceAbove(const int32_t* counts, int32_t count, uint32_t target) const {
  const FaceOrder order = OrderAtLevel();
  int32_t best = -1;
  for (int32_t f = 0; f < FaceSlots(count); ++f) {
    if (counts[f] == 0 || static_cast<uint32_t>(order(f)) <= target) continue;
    if (best < 0 || order(f) < order(best)) best = f;
  }
  return best;
}

// Moves cards and leaves each moved group sorted by id rather than by playing order.
int32_t CCardRules::TakeCards(int32_t* dst, int32_t dstLen, int32_t* src, int32_t srcCount, int32_t face,
                              int32_t n, int32_t suit) {
  return MoveCards(dst, dstLen, src, srcCount, face, n, suit, false);
}

// Appends up to n cards of a face to dst and blanks them in src, so a later call cannot take the
// same card twice. A suit of -1 accepts every suit. Returns the number moved, which is below n
// when cards or room run out; moved cards are not put back.
int32_t CCardRules::MoveCards(int32_t* dst, int32_t dstLen, int32_t* src, int32_t srcCount, int32_t face,
                              int32_t n, int32_t suit, bool sortByOrder) {
  // Appending starts at the first NO_CARD, so dst must be filled from the front without gaps. A
  // full dst leaves no room and gives 0.
  const int32_t start = static_cast<int32_t>(std::find(dst, dst + dstLen, NO_CARD) - dst);
  const int32_t room = std::min(n, dstLen - start);
  if (room <= 0) return 0;
  int32_t taken = 0;
  auto takeWhere = [&](auto matches) {
    for (int32_t i = 0; i < srcCount && taken < room; ++i) {
      if (src[i] >= 0 && matches(src[i])) {
        dst[start + taken++] = src[i];
        src[i] = NO_CARD;
      }
    }
  };
  // The face is compared first: it is the cheap test and the one that fails.
  takeWhere([&](int32_t id) {
    return CardFaceValue(id, 0) == face && (suit == -1 || CardSuit(id, 0) == suit) && !IsWildCard(id);
  });
  // Runs second so that wild cards cover only what the real cards could not. The suit is not
  // checked here, which lets a wild card of another suit complete a straight flush.
  takeWhere([&](int32_t id) { return IsWildCard(id); });
  // Sorts only the cards just added, so earlier groups keep their place, such as a triple ahead of
  // its pair. A short take stays unsorted.
  if (taken == n) SortCards(dst + start, taken, sortByOrder);
  return taken;
}

// Requires the first slot to hold a valid card as well as c being 1; the other collectors in this
// group test c alone before searching.
bool CCardRules::CollectSingles(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != 1 || n < 1 || !IsValidId(ids[0])) return false;
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) { return FindSingle(ids, n, comb); });
}

// Takes the lowest card ordered above comb.value, whatever comb's type is. Against a value of 5,
// cards of order 4, 9 and 7 give the 7. Among equal orders the first in the hand wins.
bool CCardRules::FindSingle(const int32_t* ids, int32_t n, CardCombination& comb) {
  const int32_t level = GetLevel();
  int32_t best = NO_CARD;
  int32_t bestOrder = 0;
  for (int32_t i = 0; i < std::clamp(n, 0, COMBINATION_CARD_SLOTS); ++i) {
    if (!IsValidId(ids[i])) continue;
    const int32_t order = CardOrderOfCard(ids[i], level, 0);
    if (static_cast<uint32_t>(order) > comb.value && (best < 0 || order < bestOrder)) {
      best = ids[i];
      bestOrder = order;
    }
  }
  if (best < 0) return false;
  CardCombination result = EmptyCombination();
  result.cards[0] = best;
  return Found(comb, result, HT_SINGLE, HT_SINGLE, static_cast<uint32_t>(bestOrder), 1);
}

// Shared by pairs and triples. comb.value is the target without a look at comb.type, so the caller
// must pass a comb of the same kind or one with value 0. The stored value is the face order alone.
bool CCardRules::FindFaceSet(const int32_t* ids, int32_t n, const int32_t* counts, int32_t wild,
                             CardCombination& comb, int32_t size, uint32_t type) {
  const int32_t face = FindFaceBeating(counts, FACE_COUNT_SLOTS, size, wild, comb.value);
  if (face < 0) return false;
  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, face, size)) return false;
  return Found(comb, result, type, type, static_cast<uint32_t>(Order(face)), size);
}

// The counts are made once, outside the lambda, so the finder can reuse them each time it is run.
bool CCardRules::CollectPairs(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != 2) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindPair(ids, n, counts, FACE_COUNT_SLOTS, wild, comb);
  });
}

// The unnamed parameter is the table length and is ignored: counts must have FACE_COUNT_SLOTS
// entries whatever is passed. The other finders here with that unnamed argument do the same.
bool CCardRules::FindPair(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                          CardCombination& comb) {
  return FindFaceSet(ids, n, counts, wild, comb, 2, HT_PAIR);
}

bool CCardRules::CollectTriples(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != 3) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return FindTriple(ids, n, counts, FACE_COUNT_SLOTS, wild, comb);
  });
}

bool CCardRules::FindTriple(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                            CardCombination& comb) {
  return FindFaceSet(ids, n, counts, wild, comb, 3, HT_TRIPLE);
}

// A size of 0 searches from minSize to maxSize and keeps the first size that has a face above the
// target. Any other size is tried alone; then maxSize is not consulted and the limit is
// COMBINATION_CARD_SLOTS.
bool CCardRules::FindSizedBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t wild,
                               CardCombination& comb, int32_t size, int32_t minSize, int32_t maxSize,
                               uint32_t type, uint32_t mask) {
  if (size != 0 && (size < minSize || size > COMBINATION_CARD_SLOTS)) return false;
  // Against another type the target is 0, so the value of, say, a straight is not compared with a
  // bomb's value.
  const uint32_t target = comb.type == type ? comb.value : 0;
  int32_t face = -1;
  // Size is overwritten on success, but the loop tests face first and so ends before the new size
  // could act as a bound. For long bombs with size 0 the tries are 6, 7 and on to 10.
  for (int32_t s = size ? size : minSize; face < 0 && s <= (size ? size : maxSize); ++s) {
    face = FindFaceBeating(counts, FACE_COUNT_SLOTS, s, wild, target);
    if (face >= 0) size = s;
  }
  if (face < 0) return false;
  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, face, size)) return false;
  // Uses the same formula as FindFaceBeating, so this value can serve as the target of a later
  // search.
  return Found(comb, result, type, mask, BombSizeTerm(size) + static_cast<uint32_t>(Order(face)), size);
}

// Sets only a lower limit; the upper one comes from FindSizedBomb, which refuses more than
// COMBINATION_CARD_SLOTS cards.
bool CCardRules::CollectBombs(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c < kMinBomb) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return FindBomb(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c);
  });
}

// With size 0 the longest bomb tried grows with the deck count, as kMinBomb times deckCount_.
bool CCardRules::FindBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                          CardCombination& comb, int32_t size) {
  return FindSizedBomb(ids, n, counts, wild, comb, size, kMinBomb, kMinBomb * deckCount_, HT_BOMB,
                       HT_BASE_UP_TO_BOMB_MASK);
}

bool CCardRules::CollectLongBombs(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c < kMinLongBomb || c > kMaxCollectedLongBomb) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return FindLongBomb(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c);
  });
}

bool CCardRules::FindLongBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                              CardCombination& comb, int32_t size) {
  return FindSizedBomb(ids, n, counts, wild, comb, size, kMinLongBomb, kMaxLongBomb, HT_LONG_BOMB, 0);
}

bool CCardRules::CollectTriplesWithPair(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != 5) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindTripleWithPair(ids, n, counts, FACE_COUNT_SLOTS, wild, comb);
  });
}

// The triple is taken first, so it has first call on the wild cards, just as FindTwoFacesBeating
// reckons them. The cards end up with the triple in slots 0 to 2 and the pair in 3 and 4.
bool CCardRules::FindTripleWithPair(const int32_t* ids, int32_t n, const int32_t* counts, int32_t,
                                    int32_t wild, CardCombination& comb) {
  int32_t triple = -1, pair = -1;
  if (!FindTwoFacesBeating(counts, FACE_COUNT_SLOTS, 3, 2, wild, comb.value, &triple, &pair)) return false;
  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, triple, 3) || !TakeExactly(result, source, pair, 2)) return false;
  const uint32_t value =
      static_cast<uint32_t>(Order(triple)) * kBombSizeUnit + static_cast<uint32_t>(Order(pair));
  return Found(comb, result, HT_TRIPLE_WITH_PAIR, HT_TRIPLE_WITH_PAIR, value, 5);
}

bool CCardRules::CollectStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != kBaseStraightLength) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindStraight(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, kBaseStraightLength);
  });
}

// Only five-card straights are accepted. A straight to beat must have the same length, while any
// other type in comb sets the target to 0.
bool CCardRules::FindStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                              CardCombination& comb, int32_t length) {
  if (length != kBaseStraightLength) return false;
  uint32_t target = 0;
  if (comb.type == HT_STRAIGHT) {
    if (comb.count != kBaseStraightLength) return false;
    target = comb.value;
  }
  // Value rises with the start, so the first run that fits is also the lowest that beats the
  // target: against 103 the search accepts 104 or more. The last run ends at the ace.
  for (int32_t start = kLowestRunFace; start + length - 1 <= FACE_ACE; ++start) {
    int32_t present = 0;
    // Counts distinct faces, so duplicates do not help; each absent face costs one wild card.
    for (int32_t f = start; f < start + length; ++f) present += counts[f] != 0;
    const uint32_t value = static_cast<uint32_t>(start) + kBaseStraightValueBase;
    if (present + wild < length || value <= target) continue;
    SourceCards source(ids, n);
    CardCombination result = EmptyCombination();
    for (int32_t f = start; f < start + length; ++f) {
      if (!TakeExactly(result, source, f, 1)) return false;
    }
    return Found(comb, result, HT_STRAIGHT, HT_STRAIGHT, value, length);
  }
  return false;
}

// Serves pair and triple straights. A run to beat must have the same number of cards, otherwise
// nothing is found. A run too long for the result's slots fails while its cards are being taken.
bool CCardRules::FindRunOfSets(const int32_t* ids, int32_t n, const int32_t* counts, int32_t wild,
                               CardCombination& comb, int32_t faces, int32_t perFace, uint32_t type) {
  if (faces < 2 || faces > kMaxRunFaces || n <= 0) return false;
  uint32_t target = 0;
  if (comb.type == type) {
    if (comb.count != faces * perFace) return false;
    target = comb.value;
  }
  // Three sets starting at face 4 are worth 3004. The length term is constant within a call, so
  // the ascending start makes the first fit the lowest.
  const uint32_t lengthTerm = static_cast<uint32_t>(faces) * 1000;
  for (int32_t start = kLowestRunFace; start + faces - 1 <= FACE_ACE; ++start) {
    int32_t missing = 0;
    // Shortages are added over the whole run, because all its sets share the wild cards. Pairs
    // with counts 2, 1 and 2 lack one card and need one wild.
    for (int32_t f = start; f < start + faces; ++f) missing += MissingCards(counts[f], perFace);
    const uint32_t value = lengthTerm + static_cast<uint32_t>(start);
    if (missing > wild || value <= target) continue;
    SourceCards source(ids, n);
    CardCombination result = EmptyCombination();
    for (int32_t f = start; f < start + faces; ++f) {
      if (!TakeExactly(result, source, f, perFace)) return false;
    }
    return Found(comb, result, type, type, value, faces * perFace);
  }
  return false;
}

// The total is split into pairs: 4 cards mean a run of two, 6 a run of three. Odd totals are
// refused.
bool CCardRules::CollectPairStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c < 4 || c % 2 != 0) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return FindPairStraight(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c / 2);
  });
}

bool CCardRules::FindPairStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t wild,
                                  CardCombination& comb, int32_t pairs) {
  return FindRunOfSets(ids, n, counts, wild, comb, pairs, 2, HT_PAIR_STRAIGHT);
}

// Six cards make the shortest run, two triples. A total of 6 is also accepted by the pair straight
// and long bomb collectors, so one selection can be tried under several readings.
bool CCardRules::CollectTripleStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c < 6 || c % 3 != 0) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return FindTripleStraight(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c / 3);
  });
}

bool CCardRules::FindTripleStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t,
                                    int32_t wild, CardCombination& comb, int32_t triples) {
  return FindRunOfSets(ids, n, counts, wild, comb, triples, 3, HT_TRIPLE_STRAIGHT);
}

// Each group is a triple plus a pair, so 10 cards mean two groups and 15 mean three.
bool CCardRules::CollectTriplePairStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c < 10 || c % 5 != 0) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return FindTriplePairStraight(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, c / 5);
  });
}

// Searches two runs of equal length, one of triples and one of pairs, whose starts are independent
// and may overlap. Each pairing of starts is tried and the lowest value above the target kept.
bool CCardRules::FindTriplePairStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t,
                                        int32_t wild, CardCombination& comb, int32_t groups) {
  if (groups < 2 || groups > kMaxRunFaces) return false;
  uint32_t target = 0;
  if (comb.type == HT_TRIPLE_PAIR_STRAIGHT) {
    if (comb.count != 5 * groups) return false;
    target = comb.value;
  }
  bool found = false;
  uint32_t bestValue = 0;
  int32_t bestTriples = 0, bestPairs = 0;
  for (int32_t t = kLowestRunFace; t + groups - 1 <= FACE_ACE; ++t) {
    int32_t left[FACE_COUNT_SLOTS];
    // A fresh copy per triple start, because the triples are subtracted from it. A face with five
    // cards leaves two, enough for a pair in an overlapping run; a face with three leaves none.
    std::copy_n(counts, FACE_COUNT_SLOTS, left);
    int32_t tripleMissing = 0;
    for (int32_t f = t; f < t + groups; ++f) {
      tripleMissing += MissingCards(left[f], 3);
      left[f] = std::max(0, left[f] - 3);
    }
    for (int32_t p = kLowestRunFace; p + groups - 1 <= FACE_ACE; ++p) {
      int32_t missing = tripleMissing;
      for (int32_t f = p; f < p + groups; ++f) missing += MissingCards(left[f], 2);
      // The triple start outweighs the pair start: starts 5 and 8 add 508, below 601 for starts 6
      // and 1.
      const uint32_t value = static_cast<uint32_t>(groups) * kBombSizeUnit + static_cast<uint32_t>(t) * 100 +
                             static_cast<uint32_t>(p);
      if (missing <= wild && value > target && (!found || value < bestValue)) {
        found = true;
        bestValue = value;
        bestTriples = t;
        bestPairs = p;
      }
    }
  }
  if (!found) return false;
  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  // Triples and pairs are taken alternately, so on a shared face the pair may come before the
  // triple. The wild total still suffices, since such a face needs five cards either way: with
  // four real cards, one wild is used in whichever set comes last.
  for (int32_t i = 0; i < groups; ++i) {
    if (!TakeExactly(result, source, bestTriples + i, 3) || !TakeExactly(result, source, bestPairs + i, 2)) {
      return false;
    }
  }
  return Found(comb, result, HT_TRIPLE_PAIR_STRAIGHT, HT_TRIPLE_PAIR_STRAIGHT, bestValue, 5 * groups);
}

bool CCardRules::CollectStraightFlushes(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != kBaseStraightLength) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kClimb, [&](CardCombination& comb) {
    return FindStraightFlush(ids, n, counts, FACE_COUNT_SLOTS, wild, comb, kBaseStraightLength);
  });
}

// Ignores the counts and wild arguments, since face totals do not tell suits apart, and tallies
// from its own copy of the hand. The limit of FACE_ACE on length also keeps the run within
// bestFaces.
bool CCardRules::FindStraightFlush(const int32_t* ids, int32_t n, const int32_t*, int32_t, int32_t,
                                   CardCombination& comb, int32_t length) {
  if (length < kBaseStraightLength || length > FACE_ACE) return false;
  SourceCards source(ids, n);
  // Its own counts: the wild cards, and per suit the real cards of each face.
  int32_t wild = 0;
  int32_t bySuit[kLastSuit + 1][FACE_COUNT_SLOTS] = {};
  for (int32_t i = 0; i < source.n; ++i) {
    const int32_t id = source.ids[i];
    if (!IsValidId(id)) continue;
    const int32_t suit = CardSuit(id, 0), face = CardFaceValue(id, 0);
    if (IsWildCard(id)) {
      ++wild;
    } else if (suit >= 0 && suit <= kLastSuit && face >= 0 && face < FACE_COUNT_SLOTS) {
      ++bySuit[suit][face];
    }
  }
  const uint32_t target = comb.type == HT_STRAIGHT_FLUSH ? comb.value : 0;
  // A run is its suit and its faces in the order the cards are taken.
  int32_t bestSuit = -1;
  int32_t bestFaces[FACE_ACE] = {};
  uint32_t bestValue = 0;
  for (int32_t suit = 0; suit <= kLastSuit; ++suit) {
    for (int32_t start = FACE_TWO; start + length - 1 <= FACE_ACE; ++start) {
      int32_t present = 0;
      for (int32_t f = start; f < start + length; ++f) present += bySuit[suit][f] != 0;
      const uint32_t value = static_cast<uint32_t>(start) + kBaseStraightValueBase;
      // An equal value does not replace the best run, so among ordinary runs of the same height
      // the lowest suit wins.
      if (present + wild < length || value <= target || (bestSuit >= 0 && value >= bestValue)) continue;
      bestSuit = suit;
      bestValue = value;
      for (int32_t i = 0; i < length; ++i) bestFaces[i] = start + i;
    }
    // A-2-3-4-5, the lowest run, only when nothing is to be beaten; the last
    // suit that can form it wins.
    const int32_t wheel[] = {FACE_ACE, 1, 2, 3, 4};
    // Its value of 100 is the lowest possible, so it could not beat another straight flush. With
    // no target it displaces any higher run found so far, and later ordinary runs cannot displace
    // it.
    if (target == 0 && length == kBaseStraightLength) {
      int32_t present = 0;
      for (int32_t f : wheel) present += bySuit[suit][f] != 0;
      if (present + wild >= length) {
        bestSuit = suit;
        bestValue = kBaseStraightValueBase;
        std::copy(std::begin(wheel), std::end(wheel), bestFaces);
      }
    }
  }
  if (bestSuit < 0) return false;
  CardCombination result = EmptyCombination();
  // One card is taken per face, so the cards follow bestFaces and the ace comes first in
  // A-2-3-4-5. Passing bestSuit keeps real cards of other suits out.
  for (int32_t i = 0; i < length; ++i) {
    if (!TakeExactly(result, source, bestFaces[i], 1, bestSuit)) return false;
  }
  return Found(comb, result, HT_STRAIGHT_FLUSH, 0, bestValue, length);
}

bool CCardRules::CollectFourJokers(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (c != 4) return false;
  int32_t counts[FACE_COUNT_SLOTS], wild;
  CountSelection(ids, n, counts, &wild);
  return AppendReading(list, Climb::kOnce, [&](CardCombination& comb) {
    return FindFourJokers(ids, n, counts, FACE_COUNT_SLOTS, wild, comb);
  });
}

// Needs exactly two small and two big jokers; wild cards do not stand in, and a third joker of
// either kind rules it out. With a fixed value of 1, it does not beat another reading of its own
// type with a nonzero value.
bool CCardRules::FindFourJokers(const int32_t* ids, int32_t n, const int32_t* counts, int32_t, int32_t,
                                CardCombination& comb) {
  if (counts[FACE_SMALL_JOKER] != 2 || counts[FACE_BIG_JOKER] != 2) return false;
  if (comb.type == HT_FOUR_JOKERS && comb.value != 0) return false;
  SourceCards source(ids, n);
  CardCombination result = EmptyCombination();
  if (!TakeExactly(result, source, FACE_SMALL_JOKER, 2) || !TakeExactly(result, source, FACE_BIG_JOKER, 2)) {
    return false;
  }
  return Found(comb, result, HT_FOUR_JOKERS, HT_BASE_MASK, 1, 4);
}

// Adds the selection as it stands, without a finder, sorting or a check of the cards. The stored
// count is c as given, while at most COMBINATION_CARD_SLOTS ids are copied.
bool CCardRules::CollectAny(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) {
  if (list.Count() > kAnyListLimit || list.Full()) return false;
  CardCombination reading = EmptyCombination();
  std::copy_n(ids, std::clamp(n, 0, COMBINATION_CARD_SLOTS), reading.cards);
  reading.type = HT_ANY;
  reading.beatMask = HT_BASE_MASK;
  reading.value = 1;
  reading.count = c;
  return list.Append(reading);
}
