/*
 * Picks a robot's cards in three steps: search, order, read back. The hand is packed and counted
 * once, then the rules' finders are tried for the types that suit a lead or the trick on the
 * table. On a lead the finds are sorted so that low cards go first; otherwise they keep the order
 * of the tries. The first find that ReadSelection() accepts becomes the play, and when none is
 * accepted the robot passes.
 */
#include "tests/peers/RobotChoice.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace peers {

namespace {

// The packed hand the finders work on: the first `n` ids are real cards without gaps, and `counts`
// and `wild` come from CountFaces() over just those.
struct Hand {
  int32_t ids[COMBINATION_CARD_SLOTS];
  int32_t n = 0;
  int32_t counts[FACE_COUNT_SLOTS] = {};
  int32_t wild = 0;
};

// Counts filled slots one by one, so gaps between the cards do no harm.
int32_t CardsIn(const CardCombination& c) {
  return static_cast<int32_t>(
      std::count_if(std::begin(c.cards), std::end(c.cards), [](int32_t id) { return id != NO_CARD; }));
}

// Order depends on the rules' current level. With no cards the result is INT32_MAX, which sorts
// last.
int32_t LowestOrder(CMainGameRules& rules, const CardCombination& c) {
  int32_t lowest = INT32_MAX;
  for (int32_t id : c.cards)
    if (id != NO_CARD) lowest = std::min(lowest, CardOrderOfCard(id, rules.GetLevel()));
  return lowest;
}

// One finder of the rules object, run on the hand with `comb` holding the
// target; true when it found a combination (then in `comb`).
bool Find(CMainGameRules& r, const Hand& h, uint32_t type, int32_t size, CardCombination& comb) {
  const int32_t* c = h.counts;
  switch (type) {
    case HT_SINGLE:
      return r.FindSingle(h.ids, h.n, comb);
    case HT_PAIR:
      return r.FindPair(h.ids, h.n, c, FACE_COUNT_SLOTS, h.wild, comb);
    case HT_STRAIGHT:
      return r.FindStraight(h.ids, h.n, c, FACE_COUNT_SLOTS, h.wild, comb, size);
    case HT_PAIR_STRAIGHT:
      return r.FindPairStraight(h.ids, h.n, c, FACE_COUNT_SLOTS, h.wild, comb, size);
    case HT_GROUP_WITH_KICKERS:
      return r.FindGroupWithKickers(h.ids, h.n, c, FACE_COUNT_SLOTS, h.wild, comb, 0);
    case HT_GROUP_SEQUENCE:
      return r.FindGroupSequence(h.ids, h.n, c, FACE_COUNT_SLOTS, h.wild, comb, 0);
    case HT_510K:
      return r.Find510K(h.ids, h.n, c, FACE_COUNT_SLOTS, h.wild, comb);
    case HT_BOMB:
      return r.FindBomb(h.ids, h.n, c, FACE_COUNT_SLOTS, h.wild, comb, 0);
    default:
      return false;
  }
}

// Reads the cards of `found` as the client reads a selection: every reading
// of the play types, reduced to the strongest (a lead) or to the strongest
// that beats `last`.
bool ReadSelection(CMainGameRules& rules, const CardCombination& found, int32_t handCount,
                   const CardCombination* last, CardCombination* out) {
  // Packs the cards to the front of an empty combination, so unused slots stay empty and neither
  // type nor value is carried over from the finder.
  CardCombination cards = EmptyCombination();
  std::copy_if(std::begin(found.cards), std::end(found.cards), cards.cards,
               [](int32_t id) { return id != NO_CARD; });
  const int32_t count = CardsIn(cards);
  CombinationList readings{};
  // The last argument says whether these cards are the entire hand: 5 cards found in a hand of 5
  // pass 1, in a hand of 6 pass 0.
  if (!rules.ClassifyCards(0, cards.cards, COMBINATION_CARD_SLOTS, readings, HT_THROW_MASK,
                           count == handCount ? 1 : 0))
    return false;
  // The selection leaves its choice in entries[0], which is read below. `out` is written only
  // after both calls succeeded, so a failed try leaves it alone.
  if (!(last ? rules.SelectBeatingEx(*last, readings) : rules.SelectStrongestEx(readings))) return false;
  cards.type = readings.entries[0].type;
  cards.beatMask = readings.entries[0].beatMask;
  cards.value = readings.entries[0].value;
  cards.count = count;
  *out = cards;
  return true;
}

}  // namespace

std::unique_ptr<CMainGameRules> MakeGameRules(int32_t roomId, int32_t tableNumber) {
  return std::make_unique<CMainGameRules>(CardRulesConfig{.roomId = roomId, .tableNumber = tableNumber});
}

bool ChooseRobotCombination(CMainGameRules& rules, const int32_t* hand, int32_t n,
                            const CardCombination* last, CardCombination* out) {
  if (!hand || !out || n <= 0) return false;
  Hand h;
  std::fill(std::begin(h.ids), std::end(h.ids), NO_CARD);
  // Empty slots are squeezed out, and input past COMBINATION_CARD_SLOTS is ignored, which keeps
  // the writes inside `ids`.
  for (int32_t i = 0; i < n && i < COMBINATION_CARD_SLOTS; ++i)
    if (hand[i] != NO_CARD) h.ids[h.n++] = hand[i];
  if (h.n == 0) return false;
  rules.CountFaces(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, &h.wild);
  // A combination of type 0 counts as no trick, so the code below has just one test for a lead.
  if (last && last->type == 0) last = nullptr;

  struct Try {
    uint32_t type;
    int32_t size;
  };
  std::vector<Try> tries;
  if (!last) {
    tries = {{HT_SINGLE, 0},
             {HT_PAIR, 0},
             {HT_STRAIGHT, 5},
             {HT_PAIR_STRAIGHT, 3},
             {HT_GROUP_WITH_KICKERS, 0},
             {HT_GROUP_SEQUENCE, 0},
             {HT_510K, 0},
             {HT_BOMB, 0}};
  } else {
    switch (last->type) {
      case HT_STRAIGHT:
        tries.push_back({HT_STRAIGHT, last->count});
        break;
      case HT_PAIR_STRAIGHT:
        // The size is in pairs here and in cards for a plain straight: a trick of 6 cards asks for
        // 3 pairs.
        tries.push_back({HT_PAIR_STRAIGHT, last->count / 2});
        break;
      case HT_SINGLE:
      case HT_PAIR:
      case HT_GROUP_WITH_KICKERS:
      case HT_GROUP_SEQUENCE:
        tries.push_back({last->type, 0});
        break;
      default:
        break;
    }
    // A 510K may still answer another 510K, but a bomb is answered by bombs only. These two types
    // have no case above, so they are not tried twice.
    if (last->type != HT_BOMB) tries.push_back({HT_510K, 0});
    tries.push_back({HT_BOMB, 0});
  }

  std::vector<CardCombination> found;
  for (const Try& t : tries) {
    // The finder reads its target from `comb` and overwrites it with the find, so each try starts
    // from a fresh copy.
    CardCombination comb = last ? *last : EmptyCombination();
    if (Find(rules, h, t.type, t.size, comb)) found.push_back(comb);
  }
  if (!last) {
    // Shed the lowest card, in the longest reading that holds it; the strong
    // combinations wait for a trick worth winning.
    auto kept = [](const CardCombination& c) { return c.type == HT_BOMB || c.type == HT_510K; };
    // Ordinary finds come before kept ones, then the lowest card decides, then the larger number
    // of cards. If a single and a five-card straight share the same lowest card, the straight
    // comes first. Full ties keep the order of `tries`, since the sort is stable.
    std::stable_sort(found.begin(), found.end(), [&](const CardCombination& a, const CardCombination& b) {
      if (kept(a) != kept(b)) return kept(b);
      const int32_t la = LowestOrder(rules, a), lb = LowestOrder(rules, b);
      return la != lb ? la < lb : CardsIn(a) > CardsIn(b);
    });
  }
  // A find may still fail to read as a legal or beating play; the next one then gets its turn.
  for (const CardCombination& comb : found)
    if (ReadSelection(rules, comb, h.n, last, out)) return true;
  return false;
}

}  // namespace peers
