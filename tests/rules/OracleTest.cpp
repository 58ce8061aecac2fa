// This game's recognisers against an independent oracle written from the
// hand-type definitions, with every joker substituted by every face; finder
// minimality against an enumeration of the hand's sub-selections; the
// comparison's order properties; and termination of the hint walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/base/Random.h"
#include "tests/rules/HintSearch.h"
#include "tests/rules/RulesTestSupport.h"

namespace {

using namespace rules_test;
using Reading = std::pair<uint32_t, uint32_t>;  // type, value

// The sanitizer build runs the same properties over fewer samples.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSampleDivisor = 20;
constexpr size_t kLargestExhaustive = 5;
#else
constexpr int kSampleDivisor = 1;
constexpr size_t kLargestExhaustive = 6;
#endif

// ---- The oracle ----

// Faces 1-13 at level 1: the "2" orders 20.
uint32_t OracleOrder(int face) {
  return face == 1 ? 20 : static_cast<uint32_t>(face);
}
uint32_t SizeTerm(int cards) {
  return cards > 4 ? static_cast<uint32_t>(cards - 4) * 10000 : 0;
}

using Faces = std::array<int, 14>;  // card counts by face 1-13

struct Selection {
  Faces real{};
  int jokers = 0;
  int count = 0;
  std::vector<std::pair<int, int>> realCards;  // face, suit
};

Selection Describe(const std::vector<int32_t>& ids) {
  Selection s;
  for (int32_t id : ids) {
    const int within = id % 54;
    ++s.count;
    if (within >= 52) {
      ++s.jokers;
    } else {
      ++s.real[within % 13 + 1];
      s.realCards.emplace_back(within % 13 + 1, within / 13);
    }
  }
  return s;
}

// Calls visit with every multiset of `jokers` faces (1-13) added to `base`.
void ForEachSubstitution(const Faces& base, int jokers, const std::function<void(const Faces&)>& visit) {
  Faces faces = base;
  std::function<void(int, int)> place = [&](int from, int left) {
    if (left == 0) {
      visit(faces);
      return;
    }
    for (int f = from; f <= 13; ++f) {
      ++faces[f];
      place(f, left - 1);
      --faces[f];
    }
  };
  place(1, jokers);
}

// The face of a run of `length` faces holding exactly `each` cards each and
// nothing else; runs lie within 3 ... A.
std::optional<int> RunStart(const Faces& faces, int length, int each) {
  for (int s = 2; s + length - 1 <= 13; ++s) {
    bool fits = true;
    for (int f = 1; f <= 13 && fits; ++f) fits = faces[f] == ((f >= s && f < s + length) ? each : 0);
    if (fits) return s;
  }
  return std::nullopt;
}

// Every value a fully substituted selection has as each type. `count` is the
// number of cards; wholeHand: the selection is the player's whole hand.
void ValuesOf(const Faces& faces, int count, bool wholeHand,
              const std::function<void(uint32_t type, uint32_t value)>& emit) {
  if (count == 1) {
    for (int f = 1; f <= 13; ++f) {
      if (faces[f]) emit(HT_SINGLE, OracleOrder(f));
    }
  }
  if (count == 2) {
    for (int f = 1; f <= 13; ++f) {
      if (faces[f] == 2) emit(HT_PAIR, OracleOrder(f));
    }
  }
  // Groups of k cards of a face and k - 1 other cards; the whole hand may
  // carry fewer kickers (any size from just over half the cards up).
  for (int k = 12; k >= 3; --k) {
    const bool shape =
        wholeHand ? count >= k && count <= 2 * k - 1 && k >= count / 2 + 1 : count == 2 * k - 1;
    if (!shape) continue;
    for (int f = 1; f <= 13; ++f) {
      if (faces[f] >= k) emit(HT_GROUP_WITH_KICKERS, static_cast<uint32_t>(k) * 10000 + OracleOrder(f));
    }
  }
  if (count >= 5 && count <= 12) {
    if (auto s = RunStart(faces, count, 1)) emit(HT_STRAIGHT, static_cast<uint32_t>(*s));
  }
  if (count >= 4 && count % 2 == 0) {
    if (auto s = RunStart(faces, count / 2, 2))
      emit(HT_PAIR_STRAIGHT, static_cast<uint32_t>(count / 2 * 1000 + *s));
  }
  // Sequences of g groups of s cards, each with s - 1 kickers (fewer for the
  // whole hand).
  for (int size = 12; size >= 3; --size) {
    for (int groups = 12; groups >= 2; --groups) {
      const int full = groups * (2 * size - 1);
      if (wholeHand ? count < groups * size || count > full : count != full) continue;
      for (int f = 2; f + groups - 1 <= 13; ++f) {
        bool fits = true;
        for (int i = 0; i < groups; ++i) fits = fits && faces[f + i] >= size;
        if (fits) {
          emit(HT_GROUP_SEQUENCE, static_cast<uint32_t>(size * 1000000 + groups * 10000) + OracleOrder(f));
        }
      }
    }
  }
  if (count >= 4) {
    for (int f = 1; f <= 13; ++f) {
      if (faces[f] == count) emit(HT_BOMB, SizeTerm(count) + OracleOrder(f));
    }
  }
}

// A 3-card 510K: distinct real faces among 5, 10 and K, the jokers filling
// the rest; one suit (103) when the real cards share one, else mixed (99).
std::optional<uint32_t> Oracle510K(const Selection& s) {
  if (s.count != 3) return std::nullopt;
  std::set<int> faces, suits;
  for (auto [face, suit] : s.realCards) {
    if (face != FACE_FIVE && face != FACE_TEN && face != FACE_KING) return std::nullopt;
    faces.insert(face);
    suits.insert(suit);
  }
  if (faces.size() != s.realCards.size()) return std::nullopt;
  return suits.size() <= 1 ? 103 : 99;
}

// The order of readings within one type: groups by size, sequences by
// group size and then group count, largest first.
uint32_t ShapeKey(uint32_t type, uint32_t value) {
  if (type == HT_GROUP_WITH_KICKERS) return 1000 - value / 10000;
  if (type == HT_GROUP_SEQUENCE) return (100 - value / 1000000) * 100 + (100 - value % 1000000 / 10000);
  return 0;
}

// The readings a selection has, highest value per type and shape, in the
// order the classifier lists them.
std::vector<Reading> OracleClassify(const std::vector<int32_t>& ids, bool wholeHand) {
  const Selection s = Describe(ids);
  if (s.count == 0) return {};
  const bool onlyJokers = s.jokers == s.count;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> best;
  ForEachSubstitution(s.real, s.jokers, [&](const Faces& faces) {
    ValuesOf(faces, s.count, wholeHand, [&](uint32_t type, uint32_t value) {
      // Jokers alone are read as jokers, except that they fill a whole-hand group.
      if (onlyJokers && type != HT_GROUP_WITH_KICKERS) return;
      uint32_t& v = best[{type, ShapeKey(type, value)}];
      v = std::max(v, value);
    });
  });
  if (onlyJokers) {
    // A single of 21, a pair read as the highest face, three as a one-suit
    // 510K, four as the bomb ranked as four "2"s.
    const Reading special[] = {{HT_SINGLE, 21}, {HT_PAIR, 20}, {HT_510K, 103}, {HT_BOMB, 20}};
    const Reading& r = special[std::min(s.count, 4) - 1];
    best[{r.first, 0}] = r.second;
  } else if (auto v = Oracle510K(s)) {
    best[{HT_510K, 0}] = *v;
  }
  std::vector<Reading> out;
  auto emitType = [&](uint32_t type) {
    for (auto& [key, value] : best) {
      if (key.first == type) out.emplace_back(type, value);
    }
  };
  for (uint32_t type :
       {HT_SINGLE, HT_PAIR, HT_GROUP_WITH_KICKERS, HT_STRAIGHT, HT_PAIR_STRAIGHT, HT_GROUP_SEQUENCE}) {
    emitType(type);
  }
  emitType(HT_510K);
  emitType(HT_BOMB);
  if (out.size() > CombinationList::kCapacity) out.resize(CombinationList::kCapacity);  // the list is full
  return out;
}

// ---- Comparing the classifier with the oracle ----

class OracleTest : public ::testing::Test {
 protected:
  // Classifies the selection both ways; every reading must also hold exactly
  // the selection's cards.
  void Compare(const std::vector<int32_t>& ids, bool wholeHand = false) {
    CombinationList list;
    rules.ClassifyCards(0, ids.data(), static_cast<int32_t>(ids.size()), list, HT_THROW_MASK, wholeHand);
    std::vector<Reading> got;
    std::vector<int32_t> selection = ids;
    std::sort(selection.begin(), selection.end());
    for (int32_t i = 0; i < list.count; ++i) {
      const CardCombination& c = list.entries[i];
      got.emplace_back(c.type, c.value);
      std::vector<int32_t> cards = CardsOf(c);
      std::sort(cards.begin(), cards.end());
      ASSERT_EQ(cards, selection) << "reading " << i << " of type " << c.type;
      ASSERT_EQ(c.count, static_cast<int32_t>(ids.size()));
      readings.insert({c.type, c.beatMask, c.value, c.count});
    }
    ASSERT_EQ(got, OracleClassify(ids, wholeHand)) << Text(ids) << (wholeHand ? " as the whole hand" : "");
    ++compared;
  }
  static std::string Text(const std::vector<int32_t>& ids) {
    std::string text = "selection";
    for (int32_t id : ids) text += " " + std::to_string(id);
    return text;
  }
  TestMainRules rules;
  int compared = 0;
  struct Key {
    uint32_t type, mask, value;
    int32_t count;
    bool operator<(const Key& o) const {
      return std::tie(type, mask, value, count) < std::tie(o.type, o.mask, o.value, o.count);
    }
  };
  std::set<Key> readings;
};

TEST_F(OracleTest, EverySmallSelectionOfAReducedDeck) {
  // Faces 3, 4, 5, 10, K, A and 2 in two suits, each card twice, and the jokers.
  std::vector<std::array<int32_t, 2>> kinds;
  for (int face : {2, 3, 4, 9, 12, 13, 1}) {
    for (int suit : {0, 2}) kinds.push_back({CardId(face, suit), CardId(face, suit, 1)});
  }
  kinds.push_back({kSmallJoker, kSmallJoker2});
  kinds.push_back({kBigJoker, kBigJoker2});
  std::vector<int32_t> ids;
  std::function<void(size_t)> pick = [&](size_t kind) {
    if (!ids.empty()) {
      Compare(ids);
      Compare(ids, true);
    }
    if (HasFatalFailure() || ids.size() == kLargestExhaustive) return;
    for (size_t k = kind; k < kinds.size(); ++k) {
      for (int copies = 1; copies <= 2 && ids.size() + copies <= kLargestExhaustive; ++copies) {
        for (int c = 0; c < copies; ++c) ids.push_back(kinds[k][c]);
        pick(k + 1);
        for (int c = 0; c < copies; ++c) ids.pop_back();
        if (HasFatalFailure()) return;
      }
    }
  };
  pick(0);
  EXPECT_GT(compared, 10000);
}

TEST_F(OracleTest, RandomSelectionsOfUpToSixteenCards) {
  plat::Rng rng(20261219);
  std::vector<int32_t> deck(108);
  for (int32_t i = 0; i < 108; ++i) deck[i] = i;
  for (int round = 0; round < 100000 / kSampleDivisor && !HasFatalFailure(); ++round) {
    const int n = 1 + static_cast<int>(rng.Below(16));
    for (int i = 0; i < n; ++i) std::swap(deck[i], deck[i + rng.Below(108 - i)]);
    Compare(std::vector<int32_t>(deck.begin(), deck.begin() + n), round % 2 == 1);
  }
}

// Selections made to hit the larger shapes: groups, sequences, long runs and
// big bombs, with and without jokers.
TEST_F(OracleTest, RandomSelectionsRichInShapes) {
  plat::Rng rng(7);
  for (int round = 0; round < 20000 / kSampleDivisor && !HasFatalFailure(); ++round) {
    std::vector<int32_t> pool;
    const int lowFace = 1 + static_cast<int>(rng.Below(13));
    const int span = 1 + static_cast<int>(rng.Below(5));
    for (int f = lowFace; f < lowFace + span && f <= 13; ++f) {
      for (int suit = 0; suit < 4; ++suit) pool.insert(pool.end(), {CardId(f, suit), CardId(f, suit, 1)});
    }
    for (int32_t joker : {kSmallJoker, kBigJoker, kSmallJoker2, kBigJoker2}) pool.push_back(joker);
    for (int extra = 0; extra < 6; ++extra) pool.push_back(static_cast<int32_t>(rng.Below(108)));
    std::sort(pool.begin(), pool.end());
    pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
    const int n = std::min<int>(static_cast<int>(pool.size()), 3 + static_cast<int>(rng.Below(14)));
    for (int i = 0; i < n; ++i)
      std::swap(pool[i], pool[i + rng.Below(static_cast<uint32_t>(pool.size()) - i)]);
    Compare(std::vector<int32_t>(pool.begin(), pool.begin() + n), round % 2 == 1);
  }
}

// ---- Comparison properties ----

TEST_F(OracleTest, BeatIsIrreflexiveAsymmetricAndTransitiveWithinAShape) {
  plat::Rng rng(11);
  for (int round = 0; round < 20000; ++round) {
    const int n = 1 + static_cast<int>(rng.Below(10));
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(static_cast<int32_t>(rng.Below(108)));
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) continue;
    Compare(ids);
  }
  std::vector<CardCombination> all;
  for (const Key& k : readings) all.push_back(Target(k.type, k.value, k.count, k.mask));
  ASSERT_GT(all.size(), 100u);
  auto shapeOf = [](const CardCombination& c) {
    switch (c.type) {
      case HT_STRAIGHT:
      case HT_PAIR_STRAIGHT:
        return std::make_pair(c.type, static_cast<uint32_t>(c.count));
      case HT_GROUP_WITH_KICKERS:
        return std::make_pair(c.type, c.value / 10000);
      case HT_GROUP_SEQUENCE:
        return std::make_pair(c.type, c.value / 10000);
      default:
        return std::make_pair(c.type, 0u);
    }
  };
  TestBaseRules base;
  for (const CardCombination& a : all) {
    EXPECT_FALSE(rules.CanBeat(a, a));
    EXPECT_FALSE(base.CanBeat(a, a));
    for (const CardCombination& b : all) {
      ASSERT_FALSE(rules.CanBeat(a, b) && rules.CanBeat(b, a)) << a.type << "/" << a.value << " " << b.value;
      ASSERT_FALSE(base.CanBeat(a, b) && base.CanBeat(b, a));
      if (shapeOf(a) != shapeOf(b) || !rules.CanBeat(a, b)) continue;
      for (const CardCombination& c : all) {
        if (shapeOf(c) == shapeOf(b) && rules.CanBeat(b, c)) {
          ASSERT_TRUE(rules.CanBeat(a, c));
        }
      }
    }
  }
}

// ---- Finder minimality ----

// Every value the sub-selections of `size` cards of a hand take as `type`,
// found by enumerating the sub-multisets and substituting their jokers.
std::set<uint32_t> ReachableValues(const Selection& hand, uint32_t type, int size) {
  std::set<uint32_t> values;
  Faces pick{};
  std::function<void(int, int)> walk = [&](int face, int real) {
    if (face == 14) {
      const int jokers = size - real;
      if (jokers < 0 || jokers > hand.jokers) return;
      if (type == HT_SINGLE && jokers == 1) values.insert(21);  // a lone joker is also itself
      ForEachSubstitution(pick, jokers, [&](const Faces& faces) {
        ValuesOf(faces, size, false, [&](uint32_t t, uint32_t v) {
          if (t == type) values.insert(v);
        });
      });
      return;
    }
    for (int take = 0; take <= hand.real[face] && real + take <= size; ++take) {
      pick[face] = take;
      walk(face + 1, real + take);
    }
    pick[face] = 0;
  };
  walk(1, 0);
  return values;
}

TEST(FinderMinimality, LowestBeatingReadingOfHandsUpToSixteenCards) {
  plat::Rng rng(99);
  struct Shape {
    uint32_t type;
    int arg;   // length, pairs or bomb size
    int size;  // cards
  };
  const Shape shapes[] = {{HT_SINGLE, 0, 1},   {HT_PAIR, 0, 2},          {HT_STRAIGHT, 5, 5},
                          {HT_STRAIGHT, 6, 6}, {HT_PAIR_STRAIGHT, 2, 4}, {HT_PAIR_STRAIGHT, 3, 6},
                          {HT_BOMB, 4, 4},     {HT_BOMB, 5, 5},          {HT_BOMB, 6, 6}};
  int checked = 0;
  for (int round = 0; round < 300 / kSampleDivisor; ++round) {
    TestMainRules rules;
    // Hands drawn from a few neighbouring faces, so that runs and bombs occur.
    std::vector<int32_t> pool;
    const int low = 1 + static_cast<int>(rng.Below(10));
    for (int f = low; f < low + 6 && f <= 13; ++f) {
      for (int suit = 0; suit < 4; ++suit) pool.insert(pool.end(), {CardId(f, suit), CardId(f, suit, 1)});
    }
    pool.insert(pool.end(), {kSmallJoker, kBigJoker, kSmallJoker2, kBigJoker2});
    const int n = std::min<int>(static_cast<int>(pool.size()), 1 + static_cast<int>(rng.Below(16)));
    for (int i = 0; i < n; ++i)
      std::swap(pool[i], pool[i + rng.Below(static_cast<uint32_t>(pool.size()) - i)]);
    const std::vector<int32_t> hand(pool.begin(), pool.begin() + n);
    const Selection described = Describe(hand);
    if (described.jokers == n) continue;  // a hand of jokers alone reads them as jokers
    int32_t counts[FACE_COUNT_SLOTS] = {}, wild = 0;
    rules.CountFaces(hand.data(), n, counts, 16, &wild);

    for (const Shape& shape : shapes) {
      const std::set<uint32_t> values = ReachableValues(described, shape.type, shape.size);
      // Targets: nothing, and readings of the same shape around the reachable ones.
      std::vector<uint32_t> targets = {0};
      for (uint32_t v : values) targets.insert(targets.end(), {v, v - 1});
      for (uint32_t t : targets) {
        CardCombination comb = t == 0 ? Target() : Target(shape.type, t, shape.size, shape.type);
        const CardCombination before = comb;
        bool found = false;
        switch (shape.type) {
          case HT_SINGLE:
            found = rules.FindSingle(hand.data(), n, comb);
            break;
          case HT_PAIR:
            found = rules.FindPair(hand.data(), n, counts, 16, wild, comb);
            break;
          case HT_STRAIGHT:
            found = rules.FindStraight(hand.data(), n, counts, 16, wild, comb, shape.arg);
            break;
          case HT_PAIR_STRAIGHT:
            found = rules.FindPairStraight(hand.data(), n, counts, 16, wild, comb, shape.arg);
            break;
          case HT_BOMB:
            found = rules.FindBomb(hand.data(), n, counts, 16, wild, comb, shape.arg);
            break;
        }
        const auto lowest = values.upper_bound(t);
        ASSERT_EQ(found, lowest != values.end())
            << "type " << shape.type << " target " << t << " hand of " << n;
        ++checked;
        if (!found) continue;
        ASSERT_EQ(comb.value, *lowest) << "type " << shape.type << " target " << t;
        ASSERT_TRUE(rules.CanBeat(before, comb));
        // The cards come from the hand and read again as a reading that beats the target.
        std::vector<int32_t> cards = CardsOf(comb), rest = hand;
        for (int32_t id : cards) {
          auto it = std::find(rest.begin(), rest.end(), id);
          ASSERT_NE(it, rest.end()) << "card " << id << " is not in the hand";
          rest.erase(it);
        }
        CombinationList list;
        ASSERT_TRUE(
            rules.ClassifyCards(0, cards.data(), static_cast<int32_t>(cards.size()), list, shape.type, 0));
        ASSERT_TRUE(rules.SelectBeatingEx(before, list));
      }
    }
  }
  EXPECT_GT(checked, 1000 / kSampleDivisor);
}

// ---- Hint walks ----

TEST(HintWalk, RepeatingTheSearchFromItsResultRisesAndEnds) {
  plat::Rng rng(2024);
  std::vector<int32_t> deck(108);
  for (int32_t i = 0; i < 108; ++i) deck[i] = i;
  int steps = 0;
  for (int round = 0; round < 400 / kSampleDivisor; ++round) {
    for (int i = 0; i < 27; ++i) std::swap(deck[i], deck[i + rng.Below(108 - i)]);
    TestMainRules rules;
    const std::vector<int32_t> hand(deck.begin(), deck.begin() + 27);
    const std::vector<int32_t> before = hand;
    CardCombination last = Target();
    int chain = 0;
    CardCombination next;
    while (FindCombination(rules, hand.data(), 27, last, next, HT_THROW_MASK, false)) {
      ASSERT_TRUE(rules.CanBeat(last, next)) << "step " << chain << " did not rise";
      last = next;
      ASSERT_LT(++chain, 400) << "the walk does not end";
    }
    EXPECT_GT(chain, 0);
    EXPECT_EQ(hand, before);
    steps += chain;
  }
  EXPECT_GT(steps, 400 / kSampleDivisor);
}

}  // namespace
