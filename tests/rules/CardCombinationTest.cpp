/*
 * Checks which card combination may beat another, and how a list of readings is reduced to the one
 * to play. Small builders encode each kind of combination as a type, a mask of the types it can
 * answer, a comparison value and a card count. A table then runs pairs of them through the rule
 * with shape checks and the rule without. The later tests put such readings into a list and check
 * that selection applies the same kind of comparison from entry to entry and leaves its result in
 * entry 0.
 */
#include "rules/CardCombination.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Used slots get value % 54, an id within the first deck, and the loop stops at the slot limit
// even if count is larger. The other slots keep what EmptyCombination put there.
CardCombination Comb(uint32_t type, uint32_t mask, uint32_t value, int32_t count) {
  CardCombination c = EmptyCombination();
  c.type = type;
  c.beatMask = mask;
  c.value = value;
  c.count = count;
  for (int32_t i = 0; i < count && i < COMBINATION_CARD_SLOTS; ++i)
    c.cards[i] = static_cast<int32_t>(value % 54);
  return c;
}

// Readings as this game's recognisers build them.
CardCombination Single(uint32_t order) {
  return Comb(HT_SINGLE, HT_SINGLE, order, 1);
}
CardCombination Pair(uint32_t order) {
  return Comb(HT_PAIR, HT_PAIR, order, 2);
}
CardCombination Straight(uint32_t lowFace, int32_t length) {
  // The value is the low face alone and the length sits only in the count. A rule that compares
  // values cannot see the length, so Straight(3, 6) beats Straight(2, 5) unless the shape is
  // checked.
  return Comb(HT_STRAIGHT, HT_STRAIGHT, lowFace, length);
}
CardCombination PairStraight(uint32_t lowFace, int32_t pairs) {
  // The number of pairs weighs more than the face: three pairs from face 2 give 3002, two pairs
  // from face 3 give 2003.
  return Comb(HT_PAIR_STRAIGHT, HT_PAIR_STRAIGHT, pairs * 1000 + lowFace, 2 * pairs);
}
CardCombination TripleStraight(uint32_t lowFace, int32_t triples) {
  return Comb(HT_TRIPLE_STRAIGHT, HT_TRIPLE_STRAIGHT, triples * 1000 + lowFace, 3 * triples);
}
CardCombination Group(uint32_t size, uint32_t order) {
  // Three cards of order 10 give the value 30010 and a count of 5, the group and its two kickers.
  return Comb(HT_GROUP_WITH_KICKERS, HT_GROUP_WITH_KICKERS, size * 10000 + order, 2 * size - 1);
}
CardCombination Sequence(uint32_t size, uint32_t groups, uint32_t order) {
  // Size outweighs the number of groups, and that outweighs the order. Sequence(3, 2, 5) has the
  // value 3020005 and 2 * 5 = 10 cards.
  return Comb(HT_GROUP_SEQUENCE, HT_GROUP_SEQUENCE, size * 1000000 + groups * 10000 + order,
              groups * (2 * size - 1));
}
CardCombination Bomb(uint32_t size, uint32_t order) {
  // Each card above four adds 10000, far more than an order can, so a 5-bomb of order 2 (10002)
  // beats a 4-bomb of order 20 (20).
  return Comb(HT_BOMB, HT_UP_TO_BOMB_MASK, (size - 4) * 10000 + order, size);
}
CardCombination K510(bool oneSuit) {
  // The suited form ranks 103 against 99 for the mixed one, so it wins between the two. The mask
  // stops below bombs, so neither answers a bomb.
  return Comb(HT_510K, HT_BELOW_BOMB_MASK, oneSuit ? 103 : 99, 3);
}

TEST(CardCombination, BeatRulesOfBothRuleSets) {
  struct Case {
    const char* what;
    CardCombination last, candidate;
    bool game;  // this game's CanBeat (shape checks)
    bool base;  // the card-rules base (type, mask and value only)
  };
  const CardCombination empty = EmptyCombination();
  // Between different types the mask alone decides and values are ignored: a mixed 510K with 99
  // answers a sequence with 3020005. Within one type the value must be strictly higher. The two
  // result columns differ where the candidate has a higher value but another length or group size.
  const Case cases[] = {
      {"pair of 2s over pair of aces", Pair(13), Pair(20), true, true},
      {"equal values never beat", Pair(13), Pair(13), false, false},
      {"lower value", Pair(13), Pair(9), false, false},
      {"anything leads on an empty table", empty, Pair(2), true, true},
      {"an empty candidate beats nothing", empty, empty, false, false},
      {"a pair does not answer a single", Single(3), Pair(5), false, false},
      {"5-straight over 5-straight", Straight(2, 5), Straight(3, 5), true, true},
      {"6-straight on a 5-straight", Straight(2, 5), Straight(3, 6), false, true},
      {"lower 6-straight on a 5-straight", Straight(5, 5), Straight(3, 6), false, false},
      {"3 pairs on 2 pairs", PairStraight(2, 2), PairStraight(2, 3), false, true},
      {"2 pairs over 2 pairs", PairStraight(2, 2), PairStraight(3, 2), true, true},
      {"triple straights are not shape-checked here", TripleStraight(2, 2), TripleStraight(2, 3), true, true},
      {"group of 4 on a group of 3", Group(3, 10), Group(4, 5), false, true},
      {"group of 3 over a group of 3", Group(3, 10), Group(3, 11), true, true},
      {"sequence of 3 groups on 2 groups", Sequence(3, 2, 5), Sequence(3, 3, 2), false, true},
      {"sequence of 4-groups on 3-groups", Sequence(3, 2, 5), Sequence(4, 2, 2), false, true},
      {"sequence of the same shape, higher", Sequence(3, 2, 5), Sequence(3, 2, 6), true, true},
      {"mixed 510K on mixed 510K", K510(false), K510(false), false, false},
      {"one-suit 510K on mixed 510K", K510(false), K510(true), true, true},
      {"mixed 510K on one-suit 510K", K510(true), K510(false), false, false},
      {"510K on a pair", Pair(20), K510(false), true, true},
      {"510K on a group sequence", Sequence(3, 2, 5), K510(false), true, true},
      {"pair on a 510K", K510(false), Pair(20), false, false},
      {"bomb on a one-suit 510K", K510(true), Bomb(4, 2), true, true},
      {"510K on a bomb", Bomb(4, 2), K510(true), false, false},
      {"5-bomb of 3s over 4-bomb of 2s", Bomb(4, 20), Bomb(5, 2), true, true},
      {"four jokers (20) on four 2s (20)", Bomb(4, 20), Bomb(4, 20), false, false},
      {"values compare unsigned", Pair(5), Pair(0x80000000u), true, true},
      {"a mask-0 type leads", empty, Comb(HT_STRAIGHT_FLUSH, 0, 101, 5), true, true},
      {"a mask-0 type never follows", Pair(3), Comb(HT_LONG_BOMB, 0, 20006, 6), false, false},
      {"base bomb does not answer four jokers", Comb(HT_FOUR_JOKERS, HT_BASE_MASK, 1, 4),
       Comb(HT_BOMB, HT_BASE_UP_TO_BOMB_MASK, 40013, 8), false, false},
      {"four jokers answer a base bomb", Comb(HT_BOMB, HT_BASE_UP_TO_BOMB_MASK, 40013, 8),
       Comb(HT_FOUR_JOKERS, HT_BASE_MASK, 1, 4), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BeatsCombination(c.last, c.candidate, ShapeRule::kPlay), c.game) << c.what;
    EXPECT_EQ(BeatsCombination(c.last, c.candidate, ShapeRule::kNone), c.base) << c.what;
  }
}

TEST(CardCombination, LayoutIsLittleEndianWords) {
  CardCombination c = Comb(HT_BOMB, HT_UP_TO_BOMB_MASK, 10002, 5);
  c.cards[0] = 107;
  uint8_t bytes[sizeof c];
  std::memcpy(bytes, &c, sizeof c);
  // Each word is stored low byte first: the value 10002 is 0x2712 and appears as 12 27, followed
  // by the count 5 and the first card 107.
  const uint8_t head[] = {0x00, 0x10, 0, 0, 0x67, 0x1F, 0x03, 0, 0x12, 0x27, 0, 0, 5, 0, 0, 0, 107, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes, head, sizeof head));
  // The four head words take 16 bytes and the five used cards 20, so the unused slots begin at
  // byte 36. They must read as -1, which is 0xFF in each byte.
  for (size_t off = 16 + 4 * 5; off < sizeof c; ++off) ASSERT_EQ(bytes[off], 0xFF) << off;
}

class SelectTest : public ::testing::Test {
 protected:
  void Fill(std::initializer_list<CardCombination> readings) {
    // Clearing the whole list, unused entries included, lets tests compare lists with memcmp.
    std::memset(&list, 0, sizeof list);
    for (const CardCombination& r : readings) ASSERT_TRUE(CombinationSlots(list).Append(r));
  }
  CombinationList list;
};

TEST_F(SelectTest, NoBeatingEntryLeavesTheListUnchanged) {
  Fill({Pair(9)});
  CombinationList before = list;
  // The pair of order 9 cannot beat order 13, and a failed selection must not alter a single byte
  // of the list.
  EXPECT_FALSE(SelectBeatingIn(Pair(13), list, ShapeRule::kSelect));
  EXPECT_EQ(0, std::memcmp(&before, &list, sizeof list));
}

TEST_F(SelectTest, BombTakesOverAGroupReading) {
  CardCombination group = Group(3, 4);
  CardCombination bomb = Bomb(5, 4);
  // The builder would have put 10004 % 54 = 14 here, so 77 proves that the cards move to entry 0
  // along with type, mask and value.
  bomb.cards[0] = 77;
  Fill({group, bomb});
  list.entries[0].count = 5;
  EXPECT_TRUE(SelectStrongestIn(list));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].type, HT_BOMB);
  EXPECT_EQ(list.entries[0].beatMask, HT_UP_TO_BOMB_MASK);
  EXPECT_EQ(list.entries[0].value, 10004u);
  EXPECT_EQ(list.entries[0].cards[0], 77);
  EXPECT_EQ(list.entries[0].count, 5);  // the count word stays
}

TEST_F(SelectTest, FirstReadingStaysWhenTheNextCannotAnswerIt) {
  // The sequence's mask holds only its own type, so it cannot answer a pair straight however large
  // its value is.
  Fill({PairStraight(5, 3), Sequence(3, 2, 5)});
  EXPECT_TRUE(SelectStrongestIn(list));
  EXPECT_EQ(list.count, 2);  // nothing taken: entry 0 already is the strongest
  EXPECT_EQ(list.entries[0].type, HT_PAIR_STRAIGHT);
}

TEST_F(SelectTest, SingleEntryIsKeptAsItIs) {
  Fill({Straight(4, 7)});
  CombinationList before = list;
  EXPECT_TRUE(SelectStrongestIn(list));
  EXPECT_EQ(0, std::memcmp(&before, &list, sizeof list));
}

TEST_F(SelectTest, ShapeOfTheLastPlayDecides) {
  struct Case {
    const char* what;
    CardCombination last, reading;
    bool select, base;
  };
  // Selecting is stricter than playing for triple straights: kSelect refuses a longer one, while
  // kPlay accepts it in the table of beat rules above.
  const Case cases[] = {
      {"longer straight", Straight(2, 5), Straight(3, 6), false, true},
      {"longer triple straight", TripleStraight(2, 2), TripleStraight(3, 3), false, true},
      {"bigger group", Group(3, 5), Group(4, 3), false, true},
      {"same straight shape", Straight(2, 5), Straight(3, 5), true, true},
      {"510K on a straight", Straight(2, 5), K510(false), true, true},
  };
  for (const Case& c : cases) {
    Fill({c.reading});
    EXPECT_EQ(SelectBeatingIn(c.last, list, ShapeRule::kSelect), c.select) << c.what;
    // The list is filled again because a successful selection rewrites it.
    Fill({c.reading});
    EXPECT_EQ(SelectBeatingIn(c.last, list, ShapeRule::kNone), c.base) << c.what;
  }
}

TEST_F(SelectTest, WalkClimbsThroughTypesEachAnswering) {
  // On a pair: the 510K answers it, the bomb then answers the 510K.
  Fill({Pair(5), K510(false), Bomb(4, 3)});
  EXPECT_TRUE(SelectBeatingIn(Pair(3), list, ShapeRule::kSelect));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].type, HT_BOMB);
  EXPECT_EQ(list.entries[0].value, 3u);
}

TEST_F(SelectTest, FullListRefusesAppends) {
  CardRulesCombinationList small;
  std::memset(&small, 0, sizeof small);
  CombinationSlots slots(small);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(slots.Append(Single(i + 2)));
  EXPECT_TRUE(slots.Full());
  // A full list reports false and keeps its count of 5, so the sixth reading is not written past
  // the last entry.
  EXPECT_FALSE(slots.Append(Single(9)));
  EXPECT_EQ(small.count, 5);
}

}  // namespace
