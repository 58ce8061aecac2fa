#include "rules/CardFunctions.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One row per card of a deck; the second deck's twin (id + 54) must read the
// same. Order columns: at level 1 (the "2" is promoted to 20) and at level -1
// (plain face order).
struct CardRow {
  int id, face, suit, rank, points, orderLevel1, orderPlain;
};

const CardRow kDeck[] = {
    {0, 1, 0, 1, 0, 20, 1},       // 2D
    {1, 2, 0, 2, 0, 2, 2},        // 3D
    {2, 3, 0, 3, 0, 3, 3},        // 4D
    {3, 4, 0, 4, 5, 4, 4},        // 5D
    {4, 5, 0, 5, 0, 5, 5},        // 6D
    {5, 6, 0, 6, 0, 6, 6},        // 7D
    {6, 7, 0, 7, 0, 7, 7},        // 8D
    {7, 8, 0, 8, 0, 8, 8},        // 9D
    {8, 9, 0, 9, 10, 9, 9},       // 10D
    {9, 10, 0, 10, 0, 10, 10},    // JD
    {10, 11, 0, 11, 0, 11, 11},   // QD
    {11, 12, 0, 12, 10, 12, 12},  // KD
    {12, 13, 0, 13, 0, 13, 13},   // AD
    {13, 1, 1, 1, 0, 20, 1},      // 2C
    {14, 2, 1, 2, 0, 2, 2},       // 3C
    {15, 3, 1, 3, 0, 3, 3},       // 4C
    {16, 4, 1, 4, 5, 4, 4},       // 5C
    {17, 5, 1, 5, 0, 5, 5},       // 6C
    {18, 6, 1, 6, 0, 6, 6},       // 7C
    {19, 7, 1, 7, 0, 7, 7},       // 8C
    {20, 8, 1, 8, 0, 8, 8},       // 9C
    {21, 9, 1, 9, 10, 9, 9},      // 10C
    {22, 10, 1, 10, 0, 10, 10},   // JC
    {23, 11, 1, 11, 0, 11, 11},   // QC
    {24, 12, 1, 12, 10, 12, 12},  // KC
    {25, 13, 1, 13, 0, 13, 13},   // AC
    {26, 1, 2, 1, 0, 20, 1},      // 2H
    {27, 2, 2, 2, 0, 2, 2},       // 3H
    {28, 3, 2, 3, 0, 3, 3},       // 4H
    {29, 4, 2, 4, 5, 4, 4},       // 5H
    {30, 5, 2, 5, 0, 5, 5},       // 6H
    {31, 6, 2, 6, 0, 6, 6},       // 7H
    {32, 7, 2, 7, 0, 7, 7},       // 8H
    {33, 8, 2, 8, 0, 8, 8},       // 9H
    {34, 9, 2, 9, 10, 9, 9},      // 10H
    {35, 10, 2, 10, 0, 10, 10},   // JH
    {36, 11, 2, 11, 0, 11, 11},   // QH
    {37, 12, 2, 12, 10, 12, 12},  // KH
    {38, 13, 2, 13, 0, 13, 13},   // AH
    {39, 1, 3, 1, 0, 20, 1},      // 2S
    {40, 2, 3, 2, 0, 2, 2},       // 3S
    {41, 3, 3, 3, 0, 3, 3},       // 4S
    {42, 4, 3, 4, 5, 4, 4},       // 5S
    {43, 5, 3, 5, 0, 5, 5},       // 6S
    {44, 6, 3, 6, 0, 6, 6},       // 7S
    {45, 7, 3, 7, 0, 7, 7},       // 8S
    {46, 8, 3, 8, 0, 8, 8},       // 9S
    {47, 9, 3, 9, 10, 9, 9},      // 10S
    {48, 10, 3, 10, 0, 10, 10},   // JS
    {49, 11, 3, 11, 0, 11, 11},   // QS
    {50, 12, 3, 12, 10, 12, 12},  // KS
    {51, 13, 3, 13, 0, 13, 13},   // AS
    {52, 14, 5, 1, 0, 21, 21},    // small joker
    {53, 15, 5, 2, 0, 22, 22},    // big joker
};

TEST(CardFunctions, EveryIdOfBothDecksReadsAsTheTableSays) {
  ASSERT_EQ(std::size(kDeck), 54u);
  for (const CardRow& row : kDeck) {
    for (int id : {row.id, row.id + 54}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(CardFaceValue(id), row.face);
      EXPECT_EQ(CardSuit(id), row.suit);
      EXPECT_EQ(CardRank(id), row.rank);
      EXPECT_EQ(CardPoints(id), row.points);
      EXPECT_EQ(CardOrderOfCard(id, 1), row.orderLevel1);
      EXPECT_EQ(CardOrderOfCard(id, NO_LEVEL), row.orderPlain);
    }
  }
}

TEST(CardFunctions, LevelFacePromotesOnlyThatFace) {
  struct Case {
    int face, level, order;
  };
  const Case cases[] = {
      {1, 1, 20}, {1, -1, 1}, {13, 13, 20}, {12, 13, 12}, {14, 14, 21}, {15, 1, 22}, {7, 0, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(CardOrder(c.face, c.level), c.order) << c.face << " at " << c.level;
}

TEST(CardFunctions, CountCardsByFaceStopsAtTheFirstEmptySlot) {
  int32_t counts[FACE_COUNT_SLOTS] = {};
  const int32_t ids[] = {3, -1, 5};
  EXPECT_EQ(CountCardsByFace(ids, 3, counts, 0), 1);
  EXPECT_EQ(counts[4], 1);
  EXPECT_EQ(counts[6], 0);

  const int32_t jokers[] = {52, 107, 53, 0};
  int32_t jokerCounts[FACE_COUNT_SLOTS] = {};
  EXPECT_EQ(CountCardsByFace(jokers, 3, jokerCounts, 0), 3);  // n bounds the walk
  EXPECT_EQ(jokerCounts[14], 1);
  EXPECT_EQ(jokerCounts[15], 2);
  EXPECT_EQ(jokerCounts[1], 0);
}

int ConstantFace(int, int) {
  return 7;
}

// Rules objects are built on several threads; the first installation wins and
// later ones (every one of them installs the same functions) change nothing.
TEST(CardFunctions, InstallationHappensOnceAcrossThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      InstallCardFunctions(kDefaultCardFunctions);
      for (int id = 0; id < 108; ++id) ASSERT_GE(CardFaceValue(id), 1);
    });
  }
  for (auto& t : threads) t.join();
  CardFunctions other = kDefaultCardFunctions;
  other.faceValue = ConstantFace;
  InstallCardFunctions(other);
  EXPECT_EQ(CardFaceValue(0), 1);
  EXPECT_EQ(CardFaceValue(53), 15);
}

}  // namespace
