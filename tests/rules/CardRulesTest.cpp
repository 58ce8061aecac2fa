/*
 * Drives the card rules through counting, sorting, bidding, phase changes and resets. Tests plant
 * state straight into the fields of a rules object, call a method and read the outcome back
 * through the getters. Bids go one by one through HandleBid, which records them, moves the turn on
 * and reports through its second argument when bidding has ended. Chairs are numbered from 0, and
 * -1 stands for no chair.
 */
#include "rules/CardRules.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/rules/RulesTestSupport.h"

namespace {

using namespace rules_test;

TEST(CardRules, CountFacesKeepsWildJokersApart) {
  struct Case {
    const char* what;
    uint32_t options;
    std::vector<int32_t> ids;
    int32_t valid, wild;
    std::vector<std::pair<int, int>> faceCounts;
  };
  // A joker is wild only with the option set and an ordinary card beside it: {52, 7} counts face 8
  // once, one wild card and nothing at 14. Jokers alone keep their own faces 14 and 15. Ids out of
  // range are skipped without ending the count, so 57, the twin of 3, still brings face 4 to two.
  const Case cases[] = {
      {"only jokers read as jokers", kTableWildJokers, {52, 107}, 2, 0, {{14, 1}, {15, 1}}},
      {"a joker beside a card is wild", kTableWildJokers, {52, 7}, 2, 1, {{8, 1}, {14, 0}}},
      {"without the option no card is wild", 0, {52, 7}, 2, 0, {{8, 1}, {14, 1}}},
      {"invalid ids and holes are skipped", kTableWildJokers, {-1, 108, 3, -7, 57}, 2, 0, {{4, 2}}},
      {"no valid card", kTableWildJokers, {-1, -1}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    TestMainRules rules(c.options);
    int32_t counts[FACE_COUNT_SLOTS] = {};
    // The odd start value shows that wild is written even when no id is valid.
    int32_t wild = -5;
    EXPECT_EQ(rules.CountFaces(c.ids.data(), static_cast<int32_t>(c.ids.size()), counts, 16, &wild), c.valid)
        << c.what;
    EXPECT_EQ(wild, c.wild) << c.what;
    for (auto [face, n] : c.faceCounts) EXPECT_EQ(counts[face], n) << c.what << " face " << face;
  }
}

TEST(CardRules, SortByOrderPutsTwosAboveAcesAndJokersLast) {
  TestMainRules rules;
  int32_t ids[] = {53, 0, 12, 25, 52};
  rules.SortCardsByOrder(ids, 5);
  // At the default level the 2 has order 20, so id 0 lands after both aces (12 and 25) and before
  // the jokers.
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 5), (std::vector<int32_t>{12, 25, 0, 52, 53}));

  std::vector<int32_t> hand = Cards("2s 3h 3d Ac 10c SJ 5s 3c");
  rules.SortCardsByOrder(hand.data(), static_cast<int32_t>(hand.size()));
  // The threes go in as hearts, diamonds, clubs and come out as diamonds, clubs, hearts, so equal
  // orders are settled by suit and not by their place in the input.
  EXPECT_EQ(hand, Cards("3d 3c 3h 5s 10c Ac 2s SJ"));
}

TEST(CardRules, HandAndValidCounts) {
  TestMainRules rules;
  rules.faceCounts_[2][4] = 3;
  rules.faceCounts_[2][15] = 1;
  EXPECT_EQ(rules.CountHandCards(2), 4);
  EXPECT_EQ(rules.CountHandCards(0), 0);
  // A chair outside the table counts as an empty hand, so callers may pass -1 for no chair.
  EXPECT_EQ(rules.CountHandCards(-1), 0);
  EXPECT_EQ(rules.CountHandCards(8), 0);
  const int32_t ids[] = {0, 107, 108, -1, 54};
  // Two decks end at id 107, so 0, 107 and 54 count. The base rules below accept ids up to 215,
  // which leaves only 216 out.
  EXPECT_EQ(rules.CountValidCards(ids, 5), 3);
  TestBaseRules base;
  const int32_t wide[] = {0, 107, 108, 215, 216};
  EXPECT_EQ(base.CountValidCards(wide, 5), 4);
}

// A rules object built from the default values is the program's: room and
// table -1, four chairs, wild jokers, two decks of 108 ids, bids from 0 to 400
// starting at 100.
TEST(CardRules, DefaultConfigIsTheProgramsRules) {
  CMainGameRules rules;
  EXPECT_EQ(rules.GetRoomId(), -1);
  EXPECT_EQ(rules.GetTableNumber(), -1);
  EXPECT_EQ(rules.GetChairCount(), 4);
  EXPECT_EQ(rules.GetTableOptions(), kTableWildJokers);
  EXPECT_TRUE(rules.IsWildCard(kBigJoker2));
  const int32_t ids[] = {0, 107, 108};
  EXPECT_EQ(rules.CountValidCards(ids, 3), 2);
  EXPECT_EQ(rules.GetCurrentBid(), 100);

  // Fields not named here keep their defaults. With 54 cards the valid ids end at 53, so of the
  // three ids above only 0 counts.
  const CardRulesConfig config{.chairCount = 6, .tableOptions = 0, .cardCount = 54, .defaultBid = 250};
  CCardRules built(config);
  EXPECT_EQ(built.GetChairCount(), 6);
  EXPECT_FALSE(built.IsWildCard(kSmallJoker));
  EXPECT_EQ(built.CountValidCards(ids, 3), 1);
  EXPECT_EQ(built.GetCurrentBid(), 250);
}

TEST(CardRules, InputEventRanges) {
  TestBaseRules rules;
  struct Case {
    int32_t id;
    bool input;
  };
  // Input events form two separate ranges, 19840324 to 19840332 and 19840335 to 19840337. The rows
  // test both ends of each range and the ids just outside them.
  const Case cases[] = {{19840323, false}, {19840324, true}, {19840332, true}, {19840333, false},
                        {19840334, false}, {19840335, true}, {19840337, true}, {19840338, false}};
  for (const Case& c : cases) EXPECT_EQ(rules.IsInputEvent(c.id), c.input) << c.id;
}

// A nonzero pass makes the value meaningless: in the descending round below, a pass with value 0
// does not become the lowest bid.
struct Bid {
  int32_t chair, pass, value;
};

class BiddingTest : public ::testing::Test {
 protected:
  // Feeds the bids in turn; returns the bid index after which bidding ended (-1: never).
  int Run(TestBaseRules& rules, const std::vector<Bid>& bids) {
    for (size_t i = 0; i < bids.size(); ++i) {
      BidRequest request{{}, bids[i].chair, bids[i].pass, bids[i].value};
      int32_t done = 0;
      EXPECT_EQ(rules.HandleBid(&request, &done), 1) << i;
      // Later bids are not sent once bidding has ended, so in the row with 400 the following 120
      // never reaches the rules.
      if (done) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(BiddingTest, AscendingRoundSettlesOnTheLastHighestBid) {
  struct Case {
    const char* what;
    uint32_t options;
    std::vector<Bid> bids;
    int endedAt;
    int32_t bid, startChair;
  };
  // With the round option, bidding settles after four records, one per chair. Of two equal bids
  // the later wins, so 150 from chairs 2 and 3 gives start chair 3. Four passes leave the bid at
  // 100 and no start chair. Without the option only the limit ends bidding, 400 going up or 0
  // going down; until then the current bid stays 100, even after a bid of 300.
  const Case cases[] = {
      {"120, pass, 150, 150",
       kTableBidSettlesAfterRound,
       {{0, 0, 120}, {1, 1, 0}, {2, 0, 150}, {3, 0, 150}},
       3,
       150,
       3},
      {"four passes", kTableBidSettlesAfterRound, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, 3, 100, -1},
      {"the highest bid ends at once", 0, {{1, 0, 400}, {2, 0, 120}}, 0, 400, 1},
      {"without the round option bidding goes on",
       0,
       {{0, 0, 120}, {1, 0, 150}, {2, 0, 200}, {3, 0, 300}},
       -1,
       100,
       -1},
      {"descending: the lowest bid ends at once", kTableBidDescending, {{2, 0, 50}, {3, 0, 0}}, 1, 0, 3},
      {"descending round keeps the lowest",
       kTableBidDescending | kTableBidSettlesAfterRound,
       {{0, 0, 90}, {1, 0, 80}, {2, 1, 0}, {3, 0, 95}},
       3,
       80,
       1},
  };
  for (const Case& c : cases) {
    TestBaseRules rules(c.options, 108, 2, 4);
    // Cleared first, so that a -1 afterwards means that nobody won the bidding.
    rules.startChair_ = -1;
    EXPECT_EQ(Run(rules, c.bids), c.endedAt) << c.what;
    EXPECT_EQ(rules.GetCurrentBid(), c.bid) << c.what;
    EXPECT_EQ(rules.startChair_, c.startChair) << c.what;
  }
}

TEST_F(BiddingTest, TurnPassesUntilBiddingEnds) {
  TestBaseRules rules(0, 108, 2, 4);
  rules.currentChair_ = 2;
  // A bid of 120 is below the limit and does not end the bidding, so the turn has to move on.
  Run(rules, {{2, 0, 120}});
  EXPECT_EQ(rules.GetCurrentChair(), 1);  // the table's ring runs backwards
}

TEST_F(BiddingTest, RecordsAreBoundedAndTheChairChecked) {
  TestBaseRules rules(0, 108, 2, 4);
  int32_t done = 0;
  // Chair 4 is one past the last of four chairs. A refused bid returns 0 and is not recorded.
  BidRequest stranger{{}, 4, 0, 120};
  EXPECT_EQ(rules.HandleBid(&stranger, &done), 0);
  stranger.chair = -1;
  EXPECT_EQ(rules.HandleBid(&stranger, &done), 0);
  EXPECT_EQ(rules.GetBidCount(), 0);
  for (int i = 0; i < kMaxBids; ++i) {
    BidRequest bid{{}, i % 4, 0, 120 + i};
    ASSERT_EQ(rules.HandleBid(&bid, &done), 1);
  }
  // With the list full, another bid is turned away even from a valid chair, and the last record
  // stays the one written by the loop.
  BidRequest late{{}, 0, 0, 399};
  EXPECT_EQ(rules.HandleBid(&late, &done), 0);
  EXPECT_EQ(rules.GetBidCount(), kMaxBids);
  EXPECT_EQ(rules.GetBid(kMaxBids - 1).value, 120 + kMaxBids - 1);
  rules.Reset(0);
  EXPECT_EQ(rules.GetBidCount(), 0);
  EXPECT_EQ(rules.GetCurrentBid(), 100);
}

TEST(CardRules, PhasesAndStartChair) {
  TestBaseRules rules(0, 108, 2, 4);
  rules.status_ = 0x11;
  rules.startChair_ = 2;
  EXPECT_EQ(rules.StartPlayPhase(), 1);
  // Starting play replaces the bit 0x10 with 0x100 and keeps 0x01. EndPlay then clears both, and
  // BeginPlay sets both again.
  EXPECT_EQ(rules.GetStatus(), 0x101u);
  EXPECT_EQ(rules.GetCurrentChair(), 2);
  EXPECT_EQ(rules.EndPlay(), 0u);
  EXPECT_EQ(rules.BeginPlay(), 0x101u);

  rules.roundNumber_ = 3;
  // A start chair that is already known is kept and also becomes the first chair.
  EXPECT_EQ(rules.ChooseStartChair(), 2);
  EXPECT_EQ(rules.GetFirstChair(), 2);
  // No chair played out first last game: the start chair is drawn, never -1.
  rules.startChair_ = -1;
  for (int i = 0; i < 20; ++i) {
    // The drawn chair can differ between runs, so only its range of 0 to 3 is checked.
    const int32_t chair = rules.ChooseStartChair();
    EXPECT_GE(chair, 0);
    EXPECT_LT(chair, 4);
  }
}

TEST(CardRules, ResetsKeepOrClearTheScoreHistory) {
  TestMainRules rules;
  rules.scoreHistory_[1][0] = 7;
  rules.scoreTotals_[1] = 7;
  rules.faceCounts_[1][3] = 2;
  rules.openHand_[1] = 1;
  // Swapping two seats gives Reset something to undo: the partner of chair 0 must be chair 2 again
  // afterwards.
  rules.seatOrder_[1] = 2;
  rules.seatOrder_[2] = 1;
  // The argument decides about the scores: 0 clears hands, open hands and seating but keeps
  // history and totals, while 1 clears the history as well.
  rules.Reset(0);
  EXPECT_EQ(rules.scoreHistory_[1][0], 7);
  EXPECT_EQ(rules.scoreTotals_[1], 7);
  EXPECT_EQ(rules.CountHandCards(1), 0);
  EXPECT_EQ(rules.openHand_[1], 0);
  // The ring runs backwards and wraps, so chair 3 follows chair 0.
  EXPECT_EQ(rules.GetNextChair(0), 3);
  EXPECT_EQ(rules.GetPartnerChair(0), 2);
  rules.Reset(1);
  EXPECT_EQ(rules.scoreHistory_[1][0], 0);
  rules.scoreTotals_[2] = 5;
  EXPECT_EQ(rules.ResetGame(), 0);
  EXPECT_EQ(rules.scoreTotals_[2], 0);
}

TEST(CardRules, ReadingTheLevelMakesNoRecord) {
  TestMainRules rules;
  // With no level set, the main rules answer 1 and the base rules 0.
  EXPECT_EQ(rules.GetLevel(), 1);
  rules.SetLevel(13);
  EXPECT_EQ(rules.GetLevel(), 13);
  // SetLevel stores the level in the table record itself, so the getter and the record must agree
  // until Reset brings the level back to 1.
  EXPECT_EQ(rules.GetTableInfoPtr()->play.level, 13);
  rules.Reset(0);
  EXPECT_EQ(rules.GetLevel(), 1);
  TestBaseRules base;
  EXPECT_EQ(base.GetLevel(), 0);
}

}  // namespace
