// The recognisers on hand-picked selections and hands: what a selection reads
// as, what a finder picks from a hand, and the cards it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/rules/RulesTestSupport.h"

namespace {

using namespace rules_test;
using Reading = std::pair<uint32_t, uint32_t>;  // type, value

// Takes only the first list.count entries and keeps their order, so a test that compares the
// result also pins the order in which readings were collected.
std::vector<Reading> Readings(const CombinationList& list) {
  std::vector<Reading> out;
  for (int32_t i = 0; i < list.count; ++i) out.emplace_back(list.entries[i].type, list.entries[i].value);
  return out;
}

// Builds new rules for each call, so no case can depend on an earlier one. The return value of
// ClassifyCards is dropped on purpose: a selection that reads as nothing shows up as an empty
// vector.
std::vector<Reading> Classify(const std::string& cards, bool wholeHand = false,
                              uint32_t mask = HT_THROW_MASK) {
  TestMainRules rules;
  std::vector<int32_t> ids = Cards(cards);
  CombinationList list;
  rules.ClassifyCards(0, ids.data(), static_cast<int32_t>(ids.size()), list, mask, wholeHand);
  return Readings(list);
}

// Faces score one below their number, so a 7 is 6 and an ace is 13, while the two jumps to 20 and
// a lone joker is 21. Shapes put their size in front: three fives with two kickers are 3 * 10000 +
// 4 = 30004, five fives as a bomb are (5 - 4) * 10000 + 4 = 10004, three pairs from the 3 are 3 *
// 1000 + 2 = 3002.
TEST(Classify, SelectionsOfThisGame) {
  struct Case {
    const char* cards;
    // Lets a group come up short of kickers when it is the last of the hand. Four eights with two
    // kickers read as nothing without it and as 40007 with it. It does not allow extra kickers:
    // three eights with four others read as nothing either way.
    bool wholeHand;
    std::vector<Reading> readings;
  };
  // A group sequence needs two kickers for each triple, so two triples with four kickers give
  // 3020005 (three cards each, 02 groups, lowest face 5), while three bare triples give nothing. A
  // 510K has just two ranks here, 99 for mixed suits and 103 for one suit, and jokers count
  // towards the better one.
  const Case cases[] = {
      {"SJ", false, {{HT_SINGLE, 21}}},
      {"BJ#", false, {{HT_SINGLE, 21}}},
      {"2d", false, {{HT_SINGLE, 20}}},
      {"SJ BJ", false, {{HT_PAIR, 20}}},
      {"7h SJ", false, {{HT_PAIR, 6}}},
      {"Ad Ac", false, {{HT_PAIR, 13}}},
      {"5d 5c 5h SJ BJ", false, {{HT_GROUP_WITH_KICKERS, 30004}, {HT_BOMB, 10004}}},
      {"3d 4c 5h 6s 7d", false, {{HT_STRAIGHT, 2}}},
      {"10d Jc Qh Ks Ad", false, {{HT_STRAIGHT, 9}}},
      {"Jc Qh Ks Ad 2d", false, {}},
      {"3d 4c 5h 6s 7d 8d 9d 10d Jd Qd Kd Ad", false, {{HT_STRAIGHT, 2}}},
      {"3d 4c 5h 6s 7d 8d 9d 10d Jd Qd Kd Ad 2d", false, {}},
      {"3d 4c 5h 6s SJ", false, {{HT_STRAIGHT, 2}}},  // the joker is the 7: no run holds the "2"
      {"5h 10h Ks", false, {{HT_510K, 99}}},
      {"5h 10h Kh", false, {{HT_510K, 103}}},
      {"5h 10h SJ", false, {{HT_510K, 103}}},
      {"SJ BJ SJ#", false, {{HT_510K, 103}}},
      {"8d 8c 8h 3d 4d 6d Jd", false, {}},
      {"8d 8c 8h 3d 4d 6d Jd", true, {}},
      {"8d 8c 8h 8s 3d 5d", false, {}},
      {"8d 8c 8h 8s 3d 5d", true, {{HT_GROUP_WITH_KICKERS, 40007}}},
      {"Kd Kc Kh Ks 3d 4d 6d", true, {{HT_GROUP_WITH_KICKERS, 40012}}},
      {"6d 6c 6h 7d 7c 7h 3d 4d 9d Jd", false, {{HT_GROUP_SEQUENCE, 3020005}}},
      {"6d 6c 6h 7d 7c 7h 8d 8c 8h", false, {}},
      {"9d 9c 9h 9s 9d#", false, {{HT_GROUP_WITH_KICKERS, 30008}, {HT_BOMB, 10008}}},
      {"3d 3c 4d 4c 5h 5s", false, {{HT_PAIR_STRAIGHT, 3002}}},
      {"SJ BJ SJ# BJ#", false, {{HT_BOMB, 20}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Classify(c.cards, c.wholeHand), c.readings) << c.cards << (c.wholeHand ? " (whole hand)" : "");
  }
}

// Five cards that read both as a group with kickers and as a bomb must be reduced to one reading.
// SelectStrongestEx does this in the list itself, which is why count and entries[0] are checked
// after the call.
TEST(Classify, StrongestReadingOfAGroupAndABombIsTheBomb) {
  TestMainRules rules;
  std::vector<int32_t> ids = Cards("5d 5c 5h SJ BJ");
  CombinationList list;
  ASSERT_TRUE(rules.ClassifyCards(0, ids.data(), 5, list, HT_THROW_MASK, 0));
  EXPECT_TRUE(rules.SelectStrongestEx(list));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].type, HT_BOMB);
  EXPECT_EQ(list.entries[0].value, 10004u);
}

// The six-card straight from the 4 has value 3, which is above the target's 2 both times. Only the
// target's length differs, so the refusal against five cards comes from the shape and not from the
// value. The second call uses the same list, so a failed selection has to leave the reading in
// place.
TEST(Classify, BeatingReadingNeedsTheSameShape) {
  TestMainRules rules;
  std::vector<int32_t> ids = Cards("4d 5c 6h 7s 8d 9d");
  CombinationList list;
  ASSERT_TRUE(rules.ClassifyCards(0, ids.data(), 6, list, HT_THROW_MASK, 0));
  EXPECT_FALSE(rules.SelectBeatingEx(Target(HT_STRAIGHT, 2, 5, HT_STRAIGHT), list));
  EXPECT_TRUE(rules.SelectBeatingEx(Target(HT_STRAIGHT, 2, 6, HT_STRAIGHT), list));
}

// What a finder picks from a hand against a target.
struct FinderCase {
  const char* what;
  const char* hand;
  // Both the input and the starting state of the output: CheckFinder copies it into the
  // combination that the finder overwrites on success.
  CardCombination target;
  // For straights this counts cards, for pair straights it counts pairs. The single, pair and 510K
  // finders take no such argument, so their rows hold 0.
  int arg;  // length, size or whole-hand flag
  bool found;
  // Checked only when found is true; rows that expect a failure leave these at 0 and cards empty.
  uint32_t type, value;
  const char* cards;  // the cards taken, in order
};

enum class Finder { kSingle, kPair, kStraight, kPairStraight, kBomb, k510K, kGroup, kSequence };

// Prepares what the finders share before choosing one: CountFaces must run first, because every
// finder except FindSingle works from its face counts and wild card number as well as from the
// hand.
bool RunFinder(TestMainRules& rules, Finder finder, const std::vector<int32_t>& hand, CardCombination& comb,
               int arg) {
  int32_t counts[FACE_COUNT_SLOTS] = {};
  int32_t wild = 0;
  const int32_t n = static_cast<int32_t>(hand.size());
  rules.CountFaces(hand.data(), n, counts, 16, &wild);
  switch (finder) {
    case Finder::kSingle:
      return rules.FindSingle(hand.data(), n, comb);
    case Finder::kPair:
      return rules.FindPair(hand.data(), n, counts, 16, wild, comb);
    case Finder::kStraight:
      return rules.FindStraight(hand.data(), n, counts, 16, wild, comb, arg);
    case Finder::kPairStraight:
      return rules.FindPairStraight(hand.data(), n, counts, 16, wild, comb, arg);
    case Finder::kBomb:
      return rules.FindBomb(hand.data(), n, counts, 16, wild, comb, arg);
    case Finder::k510K:
      return rules.Find510K(hand.data(), n, counts, 16, wild, comb);
    case Finder::kGroup:
      return rules.FindGroupWithKickers(hand.data(), n, counts, 16, wild, comb, arg);
    case Finder::kSequence:
      return rules.FindGroupSequence(hand.data(), n, counts, 16, wild, comb, arg);
  }
  // Reached only by a value outside the enum, since each enumerator has a case that returns.
  return false;
}

// Runs each row on new rules and checks three promises: the hand is left alone, a failed search
// leaves the target as it was, and a hit has the expected type, value and cards. Options of 0 turn
// wild jokers off.
void CheckFinder(Finder finder, const std::vector<FinderCase>& cases, uint32_t options = kTableWildJokers) {
  for (const FinderCase& c : cases) {
    TestMainRules rules(options);
    const std::vector<int32_t> hand = Cards(c.hand);
    const std::vector<int32_t> before = hand;
    // The finder reads the combination to beat from comb and writes its answer to the same object,
    // so it has to work on a copy for the later comparison with c.target.
    CardCombination comb = c.target;
    const bool found = RunFinder(rules, finder, hand, comb, c.arg);
    EXPECT_EQ(hand, before) << c.what << ": the finder changed its source";
    // A fatal failure returns from this helper only: the remaining rows of the table are skipped,
    // but the calling test goes on with its next table.
    ASSERT_EQ(found, c.found) << c.what;
    if (!found) {
      // Compares the whole object and not just type and value, so cards written by an abandoned
      // attempt are noticed too.
      EXPECT_EQ(0, std::memcmp(&comb, &c.target, sizeof comb))
          << c.what << ": a failed search changed the target";
      continue;
    }
    EXPECT_EQ(comb.type, c.type) << c.what;
    EXPECT_EQ(comb.value, c.value) << c.what;
    // Order counts here, and so does the deck: a card marked # is a different id from its twin.
    EXPECT_EQ(CardsOf(comb), Cards(c.cards)) << c.what;
    EXPECT_EQ(comb.count, static_cast<int32_t>(CardsOf(comb).size())) << c.what;
  }
}

TEST(Finders, Singles) {
  // The two is worth 20, so it follows the ace at 13 directly. A wild joker takes the next value
  // needed: over 3 it becomes 4, over a two it becomes 21, and nothing is left above that.
  CheckFinder(
      Finder::kSingle,
      {
          {"lowest above", "5d 9c 3h Ah", Target(HT_SINGLE, 4), 0, true, HT_SINGLE, 8, "9c"},
          {"a two over an ace", "2c Ad", Target(HT_SINGLE, 13), 0, true, HT_SINGLE, 20, "2c"},
          {"a joker stands for the next face", "BJ 4d", Target(HT_SINGLE, 3), 0, true, HT_SINGLE, 4, "BJ"},
          {"a joker over a two", "SJ 2d", Target(HT_SINGLE, 20), 0, true, HT_SINGLE, 21, "SJ"},
          {"nothing above a joker", "SJ BJ 2d", Target(HT_SINGLE, 21), 0, false, 0, 0, ""},
          {"holes in the hand are skipped", "- 7d - Kd", Target(HT_SINGLE, 7), 0, true, HT_SINGLE, 12, "Kd"},
      });
  // Jokers that are not wild are their own faces: the big joker is 22.
  CheckFinder(Finder::kSingle,
              {{"plain big joker", "BJ 4d", Target(HT_SINGLE, 21), 0, true, HT_SINGLE, 22, "BJ"}}, 0);
}

TEST(Finders, PairsAndBombs) {
  // The lowest winning value comes before saving a joker: over 3, the lone 5 with a joker (4) is
  // chosen although a natural pair of nines (8) is in the hand. Cards are returned by suit and not
  // in hand order, so 2h 2d comes back as 2d 2h.
  CheckFinder(
      Finder::kPair,
      {
          {"lowest pair above", "9d 9c 4h 4s Kd Kc", Target(HT_PAIR, 4), 0, true, HT_PAIR, 8, "9d 9c"},
          {"a joker completes the lowest face", "5d SJ 9c 9h", Target(HT_PAIR, 3), 0, true, HT_PAIR, 4,
           "5d SJ"},
          {"no pair above aces but twos", "Ad Ac 2h 2d", Target(HT_PAIR, 13), 0, true, HT_PAIR, 20, "2d 2h"},
          {"no pair", "3d 5c 7h", Target(), 0, false, 0, 0, ""},
      });
  // Each card above four adds 10000, so five sevens (10006) beat four twos (20) in spite of the
  // lower face. Against another type the values are not compared: four fours (3) answer a 510K of
  // 103. Size 0 searches for the smallest size that works, and a size of 3 finds nothing.
  CheckFinder(Finder::kBomb, {
                                 {"4-bomb above", "7d 7c 7h 7s 3d 3c 3h 3s", Target(HT_BOMB, 2), 4, true,
                                  HT_BOMB, 6, "7d 7c 7h 7s"},
                                 {"5-bomb with a joker", "7d 7c 7h 7s SJ", Target(HT_BOMB, 20), 5, true,
                                  HT_BOMB, 10006, "7d 7c 7h 7s SJ"},
                                 {"smallest size that has one", "9d 9c 9h 9s 9d# 3c", Target(HT_BOMB, 20), 0,
                                  true, HT_BOMB, 10008, "9d 9d# 9c 9h 9s"},
                                 {"sizes answer any other type", "4d 4c 4h 4s", Target(HT_510K, 103), 4, true,
                                  HT_BOMB, 3, "4d 4c 4h 4s"},
                                 {"too small a size", "4d 4c 4h 4s", Target(), 3, false, 0, 0, ""},
                             });
  // Four jokers counted as faces: the bomb of value 20 whatever the size asked,
  // but only when that beats the target.
  CheckFinder(
      Finder::kBomb,
      {
          {"four jokers for a 6-bomb", "SJ BJ SJ# BJ# 3d", Target(), 6, true, HT_BOMB, 20, "SJ SJ# BJ BJ#"},
          {"four jokers do not beat four twos", "SJ BJ SJ# BJ# 3d 3c 3h 3s 3d#", Target(HT_BOMB, 20), 5, true,
           HT_BOMB, 10002, "3d 3d# 3c 3h 3s"},
          {"nothing beats the jokers' equal", "SJ BJ SJ# BJ#", Target(HT_BOMB, 20), 4, false, 0, 0, ""},
      },
      0);
}

TEST(Finders, StraightsAndPairStraights) {
  // A straight is valued by its lowest card, and 9, ten to ace, is the ceiling: a two and a joker
  // in the hand do not extend it. The target's length must equal the length asked, so a six-card
  // target refuses a five-card search even though a higher straight is there.
  CheckFinder(
      Finder::kStraight,
      {
          {"lowest straight above", "3d 4c 5h 6s 7d 8c", Target(HT_STRAIGHT, 2, 5), 5, true, HT_STRAIGHT, 3,
           "4c 5h 6s 7d 8c"},
          {"length must match", "3d 4c 5h 6s 7d 8c", Target(HT_STRAIGHT, 1, 6), 5, false, 0, 0, ""},
          {"a joker fills a gap", "3d 4c 6s 7d SJ", Target(), 5, true, HT_STRAIGHT, 2, "3d 4c SJ 6s 7d"},
          {"ten to ace is the top", "10d Jc Qh Ks Ad", Target(HT_STRAIGHT, 8, 5), 5, true, HT_STRAIGHT, 9,
           "10d Jc Qh Ks Ad"},
          {"no straight above ten to ace", "10d Jc Qh Ks Ad 2c SJ", Target(HT_STRAIGHT, 9, 5), 5, false, 0, 0,
           ""},
          {"13 cards are never one", "3d 4c 5h 6s 7d 8c 9d 10d Jd Qd Kd Ad 2d", Target(), 13, false, 0, 0,
           ""},
      });
  CheckFinder(
      Finder::kPairStraight,
      {
          {"two pairs", "3d 3c 4h 4s 9d 9c", Target(), 2, true, HT_PAIR_STRAIGHT, 2002, "3d 3c 4h 4s"},
          {"a joker fills a pair", "5d 5c 6h SJ", Target(), 2, true, HT_PAIR_STRAIGHT, 2004, "5d 5c 6h SJ"},
          {"count must match", "5d 5c 6h 6s 7d 7c", Target(HT_PAIR_STRAIGHT, 2002, 4), 3, false, 0, 0, ""},
      });
}

TEST(Finders, FiveTenKing) {
  // The weaker mixed set is played first as long as it leaves a one-suit set whole. With 5h 10h Kh
  // Ks a mixed set would have to take the 5 and 10 of hearts, so the one-suit set is taken
  // instead. Over 99 only one suit will do, and over 103 nothing does.
  CheckFinder(
      Finder::k510K,
      {
          {"mixed before one suit", "5h 10h Kh 5s 10c Kd", Target(), 0, true, HT_510K, 99, "5s 10c Kd"},
          {"one-suit sets stay whole", "5h 10h Kh Ks", Target(), 0, true, HT_510K, 103, "5h 10h Kh"},
          {"only one suit answers a mixed one", "5h 10h Kh 5s 10c Kd", Target(HT_510K, 99), 0, true, HT_510K,
           103, "5h 10h Kh"},
          {"nothing answers one suit", "5h 10h Kh 5s 10s Ks", Target(HT_510K, 103), 0, false, 0, 0, ""},
          {"a joker completes a suit", "5h 10h SJ", Target(), 0, true, HT_510K, 103, "5h 10h SJ"},
          {"a joker completes a mix", "5h 10s SJ", Target(), 0, true, HT_510K, 99, "5h 10s SJ"},
          {"no 510K", "5h 10h 9s", Target(), 0, false, 0, 0, ""},
      });
}

TEST(Finders, GroupsAndSequences) {
  // Three of the four threes would already win with 30002, but that would break up the four, so
  // the exact three nines are used. In the second row the lone queen is picked first as a kicker
  // and only one four is split off to fill the other place; the result still lists kickers by
  // face.
  CheckFinder(
      Finder::kGroup,
      {
          {"a group of three takes the whole nines", "3d 3c 3h 3s 9d 9c 9h 4d Qd",
           Target(HT_GROUP_WITH_KICKERS, 30000), 0, true, HT_GROUP_WITH_KICKERS, 30008, "9d 9c 9h 4d Qd"},
          {"kickers from the smallest sets", "9d 9c 9h 4d 4c Qd", Target(HT_GROUP_WITH_KICKERS, 30000), 0,
           true, HT_GROUP_WITH_KICKERS, 30008, "9d 9c 9h 4d Qd"},
      });
  // Two triples need four kickers. The second hand has three, and without the whole-hand flag that
  // is a failure.
  CheckFinder(Finder::kSequence, {
                                     {"two triples with kickers", "6d 6c 6h 7d 7c 7h 3d 4d 9d Jd",
                                      Target(HT_GROUP_SEQUENCE, 3020000), 0, true, HT_GROUP_SEQUENCE, 3020005,
                                      "6d 6c 6h 7d 7c 7h 3d 4d 9d Jd"},
                                     {"not enough kickers", "6d 6c 6h 7d 7c 7h 3d 4d 9d",
                                      Target(HT_GROUP_SEQUENCE, 3020000), 0, false, 0, 0, ""},
                                 });
}

// The base rules order faces differently from the game's own: the two is the lowest with value 1,
// and the small and big jokers are 21 and 22. In every row the catch-all HT_ANY reading comes
// last, after the real shapes.
TEST(Finders, BaseRules) {
  struct Case {
    const char* what;
    const char* cards;
    std::vector<Reading> readings;
  };
  // Values pack several parts. Kings with a pair of threes are 12 * 10000 + 2 = 120002. Triples
  // 3-4 with pairs 9-10 are 2 groups, triple face 02 and pair face 08, giving 20208. Straights
  // start at 100, so one from the 3 is 102.
  const Case cases[] = {
      {"five sevens", "7d 7c 7h 7s 7d#", {{HT_BOMB, 10006}, {HT_ANY, 1}}},
      {"a small joker", "SJ", {{HT_SINGLE, 21}, {HT_ANY, 1}}},
      {"a big joker", "BJ", {{HT_SINGLE, 22}, {HT_ANY, 1}}},
      {"the two is the lowest face", "2d 2c", {{HT_PAIR, 1}, {HT_ANY, 1}}},
      {"triple", "Kd Kc Kh", {{HT_TRIPLE, 12}, {HT_ANY, 1}}},
      {"triple with pair", "Kd Kc Kh 3d 3c", {{HT_TRIPLE_WITH_PAIR, 120002}, {HT_ANY, 1}}},
      {"straight", "3d 4c 5h 6s 7d", {{HT_STRAIGHT, 102}, {HT_ANY, 1}}},
      {"flush run", "3h 4h 5h 6h 7h", {{HT_STRAIGHT, 102}, {HT_STRAIGHT_FLUSH, 102}, {HT_ANY, 1}}},
      {"pair straight", "3d 3c 4d 4c", {{HT_PAIR_STRAIGHT, 2002}, {HT_ANY, 1}}},
      {"triple straight", "3d 3c 3h 4d 4c 4h", {{HT_TRIPLE_STRAIGHT, 2002}, {HT_ANY, 1}}},
      {"triple-pair straight",
       "3d 3c 3h 4d 4c 4h 9d 9c 10d 10c",
       {{HT_TRIPLE_PAIR_STRAIGHT, 20208}, {HT_ANY, 1}}},
      {"long bomb", "8d 8c 8h 8s 8d# 8c#", {{HT_BOMB, 20007}, {HT_LONG_BOMB, 20007}, {HT_ANY, 1}}},
      {"four jokers", "SJ BJ SJ# BJ#", {{HT_FOUR_JOKERS, 1}, {HT_ANY, 1}}},
  };
  for (const Case& c : cases) {
    TestBaseRules rules;
    std::vector<int32_t> ids = Cards(c.cards);
    CardRulesCombinationList list{};
    // The rows expect a flush run and a long bomb to be listed next to their plainer readings, so
    // those types are asked for by name along with HT_ANY.
    const uint32_t everything = HT_BASE_MASK | HT_ANY | HT_STRAIGHT_FLUSH | HT_LONG_BOMB;
    rules.AnalyzeCards(0, ids.data(), static_cast<int32_t>(ids.size()), list, everything);
    std::vector<Reading> got;
    for (int32_t i = 0; i < list.count; ++i) got.emplace_back(list.entries[i].type, list.entries[i].value);
    EXPECT_EQ(got, c.readings) << c.what;
  }
}

// With an empty target the ace counts low, and the ace-to-five run in hearts wins with the lowest
// value, 100. Against 100 the next run starts at the two: hearts have no six, so the clubs from 2
// to 6 must supply 101.
TEST(Finders, BaseStraightFlushPrefersTheWheelWhenLeading) {
  TestBaseRules rules;
  std::vector<int32_t> ids = Cards("Ah 2h 3h 4h 5h 2c 3c 4c 5c 6c");
  int32_t counts[FACE_COUNT_SLOTS] = {}, wild = 0;
  rules.CountFaces(ids.data(), 10, counts, 16, &wild);
  CardCombination comb = Target();
  ASSERT_TRUE(rules.FindStraightFlush(ids.data(), 10, counts, 16, wild, comb, 5));
  EXPECT_EQ(comb.value, 100u);
  EXPECT_EQ(CardsOf(comb), Cards("Ah 2h 3h 4h 5h"));
  EXPECT_EQ(comb.beatMask, 0u);
  // The first search overwrote comb with its result, so the target is set again before the next
  // one.
  comb = Target(HT_STRAIGHT_FLUSH, 100, 5);
  ASSERT_TRUE(rules.FindStraightFlush(ids.data(), 10, counts, 16, wild, comb, 5));
  EXPECT_EQ(comb.value, 101u);
}

TEST(Finders, BaseCollectAnyFillsUpToFiveEntries) {
  TestBaseRules rules;
  std::vector<int32_t> ids = Cards("3d 9c");
  CardRulesCombinationList list{};
  // One call more than the list has room for: the sixth must be dropped without raising count or
  // disturbing the fifth entry checked below.
  for (int i = 0; i < 6; ++i) rules.CollectAny(ids.data(), 2, 2, list);
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(list.entries[4].type, HT_ANY);
  EXPECT_EQ(list.entries[4].count, 2);
  EXPECT_EQ(CardsOf(list.entries[4]), ids);
}

// Five sevens are worth 10006 and the target, four aces, is worth 13, so the size outweighs the
// face. The check on a single entry and the one on the whole list have to agree.
TEST(Finders, BaseBombBeatsASmallerOne) {
  TestBaseRules rules;
  std::vector<int32_t> ids = Cards("7d 7c 7h 7s 7d#");
  CardRulesCombinationList list{};
  ASSERT_TRUE(rules.AnalyzeCards(0, ids.data(), 5, list, HT_BOMB));
  EXPECT_TRUE(rules.CanBeat(Target(HT_BOMB, 13, 4, HT_BASE_UP_TO_BOMB_MASK), list.entries[0]));
  EXPECT_TRUE(rules.SelectBeating(Target(HT_BOMB, 13, 4, HT_BASE_UP_TO_BOMB_MASK), list));
}

TEST(Finders, KickerHelpers) {
  TestMainRules rules;
  // Kickers come from the faces with the fewest cards, 3 ... A before the 2.
  int32_t counts[FACE_COUNT_SLOTS] = {};
  counts[1] = 1;  // a "2"
  counts[5] = 2;
  counts[9] = 1;
  counts[12] = 3;
  int32_t plan[FACE_COUNT_SLOTS] = {};
  // The return value is the number of kickers still missing. The two lone cards go first, face 9
  // before the two in slot 1, then the pair in slot 5 completes the four, and the triple in slot
  // 12 is not touched.
  EXPECT_EQ(rules.PickKickers(counts, plan, 16, 4), 0);
  EXPECT_EQ(plan[9], 1);
  EXPECT_EQ(plan[1], 1);
  EXPECT_EQ(plan[5], 2);
  EXPECT_EQ(plan[12], 0);
  int32_t more[FACE_COUNT_SLOTS] = {};
  EXPECT_EQ(rules.PickKickers(counts, more, 16, 9), 2);  // only seven cards to plan

  // A face that would have to be broken up is only taken when no whole one fits.
  int32_t faces[FACE_COUNT_SLOTS] = {};
  faces[2] = 4;
  faces[8] = 3;
  // A value no search would write, so the check for 0 proves that the output was really set.
  int32_t shortOut = -9;
  // Both faces would beat 30000. The exact search passes over face 2, whose four cards would have
  // to be split, and returns 8; the search for any face returns the lowest one, 2.
  EXPECT_EQ(rules.FindGroupFaceExact(faces, 16, 3, 0, 30000, &shortOut), 8);
  EXPECT_EQ(shortOut, 0);
  shortOut = -9;
  EXPECT_EQ(rules.FindGroupFaceAny(faces, 16, 3, 0, 30000, &shortOut), 2);
  EXPECT_EQ(shortOut, 0);  // written even when nothing is missing
  // Five cards are wanted and face 2 has four, so the one wild card fills the gap and is reported
  // as 1. With no wild card the exact search below returns -1.
  EXPECT_EQ(rules.FindGroupFaceAny(faces, 16, 5, 1, 50000, &shortOut), 2);
  EXPECT_EQ(shortOut, 1);
  EXPECT_EQ(rules.FindGroupFaceExact(faces, 16, 5, 0, 0, &shortOut), -1);
}

TEST(Finders, TripleWithPairAndTriplePairStraightOfThisGame) {
  struct Case {
    const char* what;
    const char* hand;
    int32_t wholeHand;
    bool found;
    uint32_t value;
    int32_t count;
    const char* cards;
  };
  // The two kickers need not be a pair here, and the value is just the face of the triple: 7 for
  // the eights. With the whole-hand flag a single kicker is accepted and the count drops to 4.
  const Case cases[] = {
      {"three with two", "8d 8c 8h 3d 4d", 0, true, 7, 5, "8d 8c 8h 3d 4d"},
      {"a joker completes the triple", "8d 8c SJ 3d 4d", 0, true, 7, 5, "8d 8c SJ 3d 4d"},
      {"too few kickers", "8d 8c 8h 3d", 0, false, 0, 0, ""},
      {"the whole hand may lack kickers", "8d 8c 8h 3d", 1, true, 7, 4, "8d 8c 8h 3d"},
  };
  for (const Case& c : cases) {
    TestMainRules rules;
    const std::vector<int32_t> hand = Cards(c.hand);
    int32_t counts[FACE_COUNT_SLOTS] = {}, wild = 0;
    rules.CountFaces(hand.data(), static_cast<int32_t>(hand.size()), counts, 16, &wild);
    CardCombination comb = Target();
    ASSERT_EQ(rules.FindTripleWithPairEx(hand.data(), static_cast<int32_t>(hand.size()), counts, 16, wild,
                                         comb, c.wholeHand),
              c.found)
        << c.what;
    if (!c.found) continue;
    EXPECT_EQ(comb.type, HT_TRIPLE_WITH_PAIR) << c.what;
    EXPECT_EQ(comb.value, c.value) << c.what;
    EXPECT_EQ(comb.count, c.count) << c.what;
    EXPECT_EQ(CardsOf(comb), Cards(c.cards)) << c.what;
  }

  TestMainRules rules;
  // Two triples need four kickers out of five lone cards. The lowest are taken, 5, 9, 10 and J,
  // and the queen stays behind. The value is 2 groups * 10000 + face 2 = 20002.
  const std::vector<int32_t> hand = Cards("3d 3c 3h 4d 4c 4h 9d 10d Jd Qd 5s");
  int32_t counts[FACE_COUNT_SLOTS] = {}, wild = 0;
  rules.CountFaces(hand.data(), 11, counts, 16, &wild);
  CardCombination comb = Target();
  ASSERT_TRUE(rules.FindTriplePairStraight(hand.data(), 11, counts, 16, wild, comb, 2));
  EXPECT_EQ(comb.value, 20002u);
  EXPECT_EQ(comb.count, 10);
  EXPECT_EQ(CardsOf(comb), Cards("3d 3c 3h 4d 4c 4h 5s 9d 10d Jd"));
  // The result itself becomes the target: no higher run of two triples exists in this hand, so the
  // search must fail.
  CardCombination higher = comb;
  EXPECT_FALSE(rules.FindTriplePairStraight(hand.data(), 11, counts, 16, wild, higher, 2));
  CardCombination other = Target(HT_TRIPLE_PAIR_STRAIGHT, 30002, 15);
  EXPECT_FALSE(
      rules.FindTriplePairStraight(hand.data(), 11, counts, 16, wild, other, 2));  // three groups asked
}

// The generic layer's own rules: 216 cards over four decks, 64-card hands,
// bombs up to 16 cards, no wild cards.
TEST(Finders, GenericFourDeckConfiguration) {
  TestBaseRules rules;
  // One seven from each suit of each of the four decks gives sixteen cards, the longest bomb: (16
  // - 4) * 10000 + 6 = 120006.
  std::vector<int32_t> sevens;
  for (int deck = 0; deck < 4; ++deck) {
    for (int suit = 0; suit < 4; ++suit) sevens.push_back(CardId(6, suit, deck));
  }
  CardRulesCombinationList list{};
  ASSERT_TRUE(rules.AnalyzeCards(0, sevens.data(), 16, list, HT_BASE_MASK));
  EXPECT_EQ(list.entries[0].type, HT_BOMB);
  EXPECT_EQ(list.entries[0].value, 120006u);
  EXPECT_EQ(list.entries[0].count, 16);

  // A 64-card hand: the sevens, the jokers of all four decks and 44 more cards.
  std::vector<int32_t> hand = sevens;
  // A deck takes 54 ids and its last two are the small and the big joker.
  for (int deck = 0; deck < 4; ++deck) hand.insert(hand.end(), {deck * 54 + 52, deck * 54 + 53});
  // Fills the hand up by size. Sevens and jokers are skipped because they are already in it, so no
  // card appears twice.
  for (int32_t id = 0; hand.size() < 64; ++id) {
    if (CardFaceValue(id) != 6 && id % 54 < 52) hand.push_back(id);
  }
  const std::vector<int32_t> before = hand;
  int32_t counts[FACE_COUNT_SLOTS] = {}, wild = 0;
  EXPECT_EQ(rules.CountFaces(hand.data(), 64, counts, 16, &wild), 64);
  EXPECT_EQ(wild, 0);
  EXPECT_EQ(counts[FACE_SMALL_JOKER], 4);
  // Fifteen aces are (15 - 4) * 10000 + 13 = 110013. Only the sixteen sevens are long enough to
  // beat them, and size 0 leaves it to the finder to get there.
  CardCombination comb = Target(HT_BOMB, 110013, 15, HT_BASE_UP_TO_BOMB_MASK);
  ASSERT_TRUE(rules.FindBomb(hand.data(), 64, counts, 16, wild, comb, 0));
  EXPECT_EQ(comb.value, 120006u);
  comb = Target();
  ASSERT_TRUE(rules.FindSingle(hand.data(), 64, comb));
  EXPECT_EQ(comb.value, 1u);  // the "2" is the lowest face of the base
  // With no wild cards the big joker is the only single above a small one, and the card taken is
  // checked as well as the value.
  comb = Target(HT_SINGLE, 21);
  ASSERT_TRUE(rules.FindSingle(hand.data(), 64, comb));
  EXPECT_EQ(comb.value, 22u);
  EXPECT_EQ(CardFaceValue(comb.cards[0]), FACE_BIG_JOKER);
  // Four small and four big jokers are no "four jokers" (two of each).
  comb = Target();
  EXPECT_FALSE(rules.FindFourJokers(hand.data(), 64, counts, 16, wild, comb));
  EXPECT_EQ(hand, before);
}

}  // namespace
