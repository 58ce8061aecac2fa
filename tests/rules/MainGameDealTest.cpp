// The deal: conservation of the two decks, the turned card and its twin, the
// partner and the turn ring, the four-joker chair, deal bonuses and the
// server settings that the deal and the result read.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "tests/rules/RefereeTestSupport.h"

namespace referee_test {
namespace {

using DealTest = RefereeFixture;

// The deal is checked as a permutation: 108 cards with ids in range, each id seen once, leave no
// room for a lost or doubled card. Dealing round four chairs gives 108 / 4 = 27 cards apiece.
TEST_F(DealTest, DealsEveryCardOnceAndTwentySevenToEachChair) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    rules_.SeedRandom(seed);
    StartGame();
    const PlayState& play = State();
    std::array<int32_t, kDeckCards> seen{};
    std::array<int32_t, kGameChairs> held{};
    for (int32_t j = 0; j < kDeckCards; ++j) {
      const CardState& card = play.cards[j];
      // The range checks must stop the test, because the id indexes seen just below.
      ASSERT_GE(card.id, 0);
      ASSERT_LT(card.id, kDeckCards);
      ++seen[card.id];
      EXPECT_EQ(card.status, kCardInHand);
      // One card at a time, chair 0 first: stack position j goes to chair j % 4.
      EXPECT_EQ(card.owner, j % kGameChairs);
      EXPECT_EQ(card.face, CardFaceValue(card.id));
      ++held[card.owner];
    }
    for (int32_t n : seen) ASSERT_EQ(n, 1) << "seed " << seed;
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      EXPECT_EQ(held[chair], 27);
      // Counted a second way, through the rules object, so the owner marks and the hand count must
      // agree.
      EXPECT_EQ(rules_.CountHandCards(chair), 27);
    }
    EXPECT_EQ(play.dealtCount, kDeckCards);
    EXPECT_TRUE(rules_.CheckDeck());
    EXPECT_EQ(rules_.GetCurrentChair(), rules_.GetStartChair());
    // Ending the play and beginning the next game lets one rules object deal again for the next
    // seed.
    rules_.EndPlay();
    rules_.BeginGame(nullptr, 0);
  }
}

TEST_F(DealTest, TheSeedDecidesTheDeal) {
  // Returns the card ids in stack order. They are copied out before the reset, which prepares the
  // table so that the seed is the only difference between two calls.
  auto dealWith = [this](uint64_t seed) {
    rules_.SeedRandom(seed);
    StartGame();
    std::vector<int32_t> ids;
    for (const CardState& card : State().cards) ids.push_back(card.id);
    rules_.ResetGame();  // back to a table's first game
    return ids;
  };
  // The second deal with seed 5 follows a complete earlier game, so equality also shows that
  // nothing of that game influences the shuffle.
  const std::vector<int32_t> first = dealWith(5);
  EXPECT_EQ(dealWith(5), first);
  EXPECT_NE(dealWith(6), first);
}

// Over many deals every card reaches every stack position: a shuffle that
// kept cards near their start would fail this long before a fair one.
TEST_F(DealTest, ShuffleSpreadsEveryCardOverTheStack) {
  // Counts how often a card falls to each chair; position j belongs to chair j % 4, so the chair
  // stands for the position here.
  std::array<std::array<int32_t, kGameChairs>, kDeckCards> chairOfCard{};
  for (uint64_t seed = 100; seed < 500; ++seed) {
    rules_.SeedRandom(seed);
    StartGame();
    for (const CardState& card : State().cards) ++chairOfCard[card.id][card.owner];
    rules_.EndPlay();
    rules_.Reset(0);
  }
  for (const auto& perChair : chairOfCard) {
    for (int32_t n : perChair) {
      // The deviation of a fair count is about 8.7 (the root of 400 x 1/4 x 3/4), so the bounds
      // lie more than four deviations from 100. The seeds are fixed, which makes the outcome
      // repeatable.
      EXPECT_GT(n, 60);  // 100 expected of 400 deals
      EXPECT_LT(n, 140);
    }
  }
}

// The turned card is found again from its pass: in pass p the start chair receives stack position
// 4 * p + start, so pass 3 with start chair 2 means position 14.
TEST_F(DealTest, TurnedCardIsTheStartChairsCardOfTheDealPassAndPartnerHoldsItsTwin) {
  std::set<int32_t> partnerOffsets;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    rules_.SeedRandom(seed);
    StartGame();
    const TableInfo& info = *rules_.GetTableInfoPtr();
    const int32_t start = rules_.GetStartChair();
    const int32_t pass = info.header.turnedPass;
    ASSERT_GE(pass, 0);
    ASSERT_LT(pass, 27);
    EXPECT_EQ(info.header.turnedCard, info.play.cards[4 * pass + start].id);
    // The two copies of a card are 54 ids apart: 10 has the twin 10 + 54 = 64, and 64 has the twin
    // 64 % 54 = 10.
    const int32_t twin = info.header.turnedCard % 54 + (info.header.turnedCard < 54 ? 54 : 0);
    const int32_t holder = rules_.FindCardState(twin)->owner;
    EXPECT_EQ(info.header.twinHolder, holder);
    // A start chair holding both copies cannot partner itself, so the chair two places on is
    // taken.
    const int32_t partner = holder == start ? (start + 2) % 4 : holder;
    EXPECT_EQ(info.header.partnerChair, partner);
    // Partners sit opposite in the turn ring and form team 0.
    EXPECT_EQ(rules_.GetPartnerChair(start), partner);
    EXPECT_EQ(rules_.GetPartnerChair(partner), start);
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      EXPECT_EQ(rules_.GetTeam(chair), chair == start || chair == partner ? 0 : 1);
    }
    // Adding 4 before the remainder keeps the offset within 0 to 3 when the holder's number is
    // below the start chair's.
    partnerOffsets.insert((holder - start + 4) % 4);
    rules_.EndPlay();
    rules_.Reset(0);
  }
  // Offset 0 is the case with both copies in one hand; missing it would leave the opposite-chair
  // choice untested.
  EXPECT_EQ(partnerOffsets.size(), 4u);  // the twin was met in every position
}

// seatOrder lists the chairs by ring position and the turn runs through it backwards. With {0, 2,
// 1, 3} and start chair 0 the turn goes 0, 3, 1, 2.
struct TwinCase {
  int32_t start;
  int32_t holder;
  std::array<int32_t, 4> seatOrder;
  int32_t partner;
  std::array<int32_t, 4> ring;  // the turn from the start chair on
};

TEST_F(DealTest, PartnerTakesTheSeatOppositeTheStartChair) {
  // The holder changes places with whoever sits two positions from the start chair. For start 0
  // and holder 1, chairs 1 and 2 swap in {0, 1, 2, 3}, giving {0, 2, 1, 3}; a holder already
  // opposite, or the start chair itself, moves nobody.
  const TwinCase cases[] = {
      {0, 0, {0, 1, 2, 3}, 2, {0, 3, 2, 1}},  // both copies with the start chair
      {0, 1, {0, 2, 1, 3}, 1, {0, 3, 1, 2}},  // holder last before the start chair in the turn
      {0, 2, {0, 1, 2, 3}, 2, {0, 3, 2, 1}},  // holder already opposite
      {0, 3, {0, 1, 3, 2}, 3, {0, 2, 3, 1}},  // holder next in the turn
      {1, 2, {0, 1, 3, 2}, 2, {1, 0, 2, 3}}, {3, 0, {1, 0, 2, 3}, 0, {3, 2, 0, 1}},
      {2, 2, {0, 1, 2, 3}, 0, {2, 1, 0, 3}},
  };
  for (const TwinCase& c : cases) {
    SetHands({}, c.start);
    rules_.startChair_ = c.start;
    TableInfo& info = *rules_.GetTableInfoPtr();
    const int32_t turned = rules_test::CardId(7, 2);
    info.header.turnedCard = turned;
    // The owners of both copies are written straight into the record, so a chosen holder can be
    // tested without searching for a seed that deals it.
    info.play.cards[turned].owner = c.start;
    info.play.cards[turned + 54].owner = c.holder;
    rules_.SetGroupsAfterFanPai();
    EXPECT_EQ(info.header.twinHolder, c.holder);
    EXPECT_EQ(info.header.partnerChair, c.partner) << c.start << "/" << c.holder;
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(rules_.seatOrder_[i], c.seatOrder[i]) << c.start << "/" << c.holder;
    int32_t chair = c.start;
    // Walking four steps from the start chair must meet the chairs in the expected order, which
    // also shows that the ring visits nobody twice.
    for (int32_t i = 0; i < 4; ++i, chair = rules_.GetNextChair(chair)) EXPECT_EQ(chair, c.ring[i]);
    EXPECT_EQ(rules_.GetPartnerChair(c.start), c.partner);
    EXPECT_EQ(rules_.GetPrevChair(rules_.GetNextChair(c.start)), c.start);
    EXPECT_EQ(rules_.SetGroups(), 2);
    // Counting the chairs of team 0 checks that SetGroups keeps two against two after the partner
    // is set.
    int32_t team0 = 0;
    for (int32_t i = 0; i < 4; ++i) team0 += rules_.GetTeam(i) == 0;
    EXPECT_EQ(team0, 2);
  }
}

// A fresh rules object has no table record, so the call can only log. Chair 1 still at position 1
// shows that the seat order was not touched.
TEST_F(DealTest, WithoutARecordPartnerSettingIsLoggedAndChangesNothing) {
  RefereeRules fresh;
  fresh.SetGroupsAfterFanPai();
  EXPECT_NE(ReadLogs().find("SetGroupsAfterFanPai Failed. TableInfo NULL!"), std::string::npos);
  EXPECT_EQ(fresh.seatOrder_[1], 1);
}

// Jokers have the ids 52 and 53 in the first deck and 52 + 54 = 106 and 53 + 54 = 107 in the
// second. The extra 3d shows that other cards in the hand do not matter.
TEST_F(DealTest, ChairDealtAllFourJokersGetsOneBonusFromTheDeal) {
  SetHands({{1, "SJ BJ SJ# BJ# 3d"}, {2, "4d"}}, 0);
  rules_.MarkFourJokers();
  const GameStartInfo& header = rules_.GetTableInfoPtr()->header;
  EXPECT_EQ(header.fourJokerChair, 1);
  EXPECT_EQ(Seat(1).bonusCount, 1);
  EXPECT_EQ(Seat(2).bonusCount, 0);
  EXPECT_EQ(std::vector<int32_t>(header.fourJokers, header.fourJokers + 4),
            (std::vector<int32_t>{52, 53, 106, 107}));
  // AddDealBonus adds to what the seat already has: 1 from the mark and 4 for the jokers make 5.
  rules_.AddDealBonus(1);
  EXPECT_EQ(Seat(1).bonusCount, 5);
}

// About one deal in 80 gives one chair all four jokers.
TEST_F(DealTest, DealMarksTheChairDealtAllFourJokers) {
  int32_t marked = 0;
  // Three marked deals are enough, and at one in 80 they take some 240 seeds; the upper bound of
  // 3000 only keeps a deal that marks nobody from looping on.
  for (uint64_t seed = 1; seed <= 3000 && marked < 3; ++seed) {
    rules_.SeedRandom(seed);
    StartGame();
    const GameStartInfo& header = rules_.GetTableInfoPtr()->header;
    int32_t holder = -1;
    for (int32_t chair = 0; chair < 4; ++chair) {
      // The holder is worked out from the face counts, independently of the header that the deal
      // filled.
      if (rules_.GetFaceCount(chair, FACE_SMALL_JOKER) + rules_.GetFaceCount(chair, FACE_BIG_JOKER) == 4)
        holder = chair;
    }
    EXPECT_EQ(header.fourJokerChair, holder) << "seed " << seed;
    // After the deal the seats hold only the joker bonus; the bonus for surplus cards of a face
    // appears only when AddDealBonus is called.
    for (int32_t chair = 0; chair < 4; ++chair) EXPECT_EQ(Seat(chair).bonusCount, chair == holder ? 1 : 0);
    if (holder >= 0) {
      ++marked;
      EXPECT_EQ(header.fourJokers[0], 52);
      EXPECT_EQ(header.fourJokers[3], 107);
    } else {
      EXPECT_EQ(header.fourJokers[0], NO_CARD);
    }
    rules_.EndPlay();
    rules_.Reset(0);
  }
  EXPECT_EQ(marked, 3);
}

struct BonusCase {
  int32_t dealMode;
  const char* hand;
  int32_t bonus;
};

TEST_F(DealTest, DealBonusCountsCardsBeyondTheUsualPerFace) {
  // Mode 0 pays for cards of a face beyond three and mode 8 beyond four, while in mode 16 five
  // still pay nothing. Five kings thus give 2, 1 and 0, and six aces in mode 0 give 3. The four
  // jokers together pay 4 in modes 0 and 16, but three of them pay nothing.
  const BonusCase cases[] = {
      {0, "Kd Kc Kh Ks Kd#", 2},      {8, "Kd Kc Kh Ks Kd#", 1}, {16, "Kd Kc Kh Ks Kd#", 0},
      {0, "3d 3c 3h 3s 4d 4c 4h", 1}, {8, "3d 3c 3h 3s", 0},     {0, "SJ BJ SJ# BJ#", 4},
      {16, "SJ BJ SJ# BJ#", 4},       {0, "SJ BJ SJ#", 0},       {0, "Ad Ac Ah As Ad# Ac# 2d", 3},
  };
  for (const BonusCase& c : cases) {
    // Setting the hands again has to bring the bonus back to zero, since AddDealBonus accumulates.
    SetHands({{2, c.hand}}, 0);
    rules_.dealMode_ = c.dealMode;
    rules_.AddDealBonus(2);
    EXPECT_EQ(Seat(2).bonusCount, c.bonus) << c.dealMode << " " << c.hand;
  }
  rules_.AddDealBonus(-1);  // a chair outside the table is ignored
}

// A mode holds only if all four chairs have its bit, and 0x8 is preferred to 0x10. The words 0x10,
// 0x18, 0x10, 0x10 share only 0x10 and give 16; four times 0x18 share both and give 8; a single
// chair that differs gives 0.
TEST_F(DealTest, DealModeFollowsTheOptionWordsOfEveryChair) {
  struct Case {
    uint32_t words[4];
    int32_t mode;
  };
  const Case cases[] = {
      {{0x8, 0x8, 0x8, 0x8}, 8},
      {{0x10, 0x18, 0x10, 0x10}, 16},
      {{0x18, 0x18, 0x18, 0x18}, 8},
      {{0x8, 0x8, 0x8, 0x10}, 0},
      {{0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // The words must be in place before StartGame, because the mode is settled during the start.
    for (int32_t chair = 0; chair < 4; ++chair) rules_.SetPlayerOption(chair, c.words[chair]);
    StartGame();
    EXPECT_EQ(rules_.dealMode_, c.mode);
    rules_.EndPlay();
    rules_.Reset(0);
  }
}

TEST_F(DealTest, TurnWaitComesFromTheRoomsThrowwaitSetting) {
  struct Case {
    const char* ini;
    int32_t wait;
  };
  // Only key -1 applies to this table, so a value under key 5 leaves the default of 30. Section
  // names match in either case, and blanks around key and value are dropped.
  const Case cases[] = {
      {"", 30},
      {"[throwwait]\r\n5=12\r\n", 30},
      {"[throwwait]\r\n-1=45\r\n", 45},
      {"[THROWWAIT]\r\n -1 = 20 \r\n", 20},
      // A wait below one second would give no turn any time: the default.
      {"[throwwait]\r\n-1=0\r\n", 30},
      {"[throwwait]\r\n-1=-5\r\n", 30},
      {"[throwwait]\r\n-1=1\r\n", 1},
  };
  for (const Case& c : cases) {
    WriteServerIni(c.ini);
    StartGame();
    EXPECT_EQ(rules_.GetTurnWait(), c.wait) << c.ini;
    for (int32_t chair = 0; chair < 4; ++chair) EXPECT_EQ(Seat(chair).turnWait, c.wait);
    // The limit allows one second beyond the wait: 45 s gives 46000 ms.
    EXPECT_EQ(rules_.GetTurnLimit(), static_cast<uint32_t>(c.wait + 1) * 1000);
    rules_.EndPlay();
    rules_.Reset(0);
  }
  EXPECT_EQ(CMainGameRules::GetServerIniPath(), plat::GetProgramDir() + "KvLmSvr.ini");
}

// All 108 cards are out after the start, so a further call has nothing to give. It must return
// NO_CARD without raising the dealt count, for a real chair as for -1.
TEST_F(DealTest, DealCardBeyondTheStackChangesNothing) {
  StartGame();
  EXPECT_EQ(rules_.DealCard(0), NO_CARD);
  EXPECT_EQ(rules_.DealCard(-1), NO_CARD);
  EXPECT_EQ(rules_.CountHandCards(0), 27);
  EXPECT_EQ(State().dealtCount, kDeckCards);
}

// The arguments are giver, receiver and card. The three refused calls must leave the hands alone:
// chair 0 ends with 2 - 1 = 1 card, and the card's owner changes along with the face counts.
TEST_F(DealTest, GiveCardMovesOnlyACardInTheGiversHand) {
  SetHands({{0, "3d 5h"}, {1, "4d"}}, 0);
  EXPECT_FALSE(rules_.GiveCard(1, 2, Cards("3d")[0]));  // not the giver's
  EXPECT_FALSE(rules_.GiveCard(0, 4, Cards("3d")[0]));  // no such chair
  EXPECT_FALSE(rules_.GiveCard(0, 1, Cards("6d")[0]));  // already played
  EXPECT_TRUE(rules_.GiveCard(0, 1, Cards("5h")[0]));
  EXPECT_EQ(rules_.CountHandCards(0), 1);
  EXPECT_EQ(rules_.GetFaceCount(1, FACE_FIVE), 1);
  EXPECT_EQ(rules_.FindCardState(Cards("5h")[0])->owner, 1);
}

TEST_F(DealTest, NextStartChairIsTheFirstOutOrRandomWithoutRanks) {
  SetHands({}, 0);
  // Rank 1 marks the chair that got rid of its cards first; a rank of 0 means none was given.
  State().finishRank[2] = 1;
  EXPECT_EQ(rules_.GetFirstChair(), 2);
  std::set<int32_t> drawn;
  for (int i = 0; i < 40; ++i) {
    // The ranks are cleared before each draw, so the choice has to be random. Forty draws that all
    // gave the same chair would point to a fixed answer.
    std::fill_n(State().finishRank, 4, 0);
    const int32_t chair = rules_.GetFirstChair();
    ASSERT_GE(chair, 0);
    ASSERT_LT(chair, 4);
    drawn.insert(chair);
  }
  EXPECT_GT(drawn.size(), 1u);
  // A later game that starts after an aborted one deals from a real chair.
  rules_.roundNumber_ = 3;
  // A start chair of -1 in round 3 is what an aborted game leaves; the start has to choose a real
  // chair before dealing, since the turned card and first turn depend on it.
  rules_.startChair_ = -1;
  StartGame();
  EXPECT_GE(rules_.GetStartChair(), 0);
  EXPECT_EQ(rules_.GetCurrentChair(), rules_.GetStartChair());
}

TEST_F(DealTest, BaseScoreShownWithTheResultComesFromTheBasescoreSetting) {
  constexpr int32_t kComputed = -1;  // the table model's own base score
  struct Case {
    const char* ini;
    int32_t shown;
  };
  // The setting replaces the computed score only when it is positive and stored under key -1; 0,
  // -5 and a value under key 7 fall back to ComputeBaseScore.
  const Case cases[] = {
      {"", kComputed},
      {"[basescore]\r\n-1=0\r\n", kComputed},
      {"[basescore]\r\n-1=-5\r\n", kComputed},
      {"[basescore]\r\n7=33\r\n", kComputed},
      {"[basescore]\r\n-1=20\r\n", 20},
  };
  for (const Case& c : cases) {
    WriteServerIni(c.ini);
    StartGame();
    GameResult result{};
    rules_.FillResultBaseScore(&result.table, sizeof result, 0);
    // The computed score is asked for after the game has started, so both sides of the comparison
    // work from the same table state.
    EXPECT_EQ(result.baseScore, c.shown == kComputed ? rules_.ComputeBaseScore(0) : c.shown) << c.ini;
    rules_.EndPlay();
    rules_.Reset(0);
  }
}

}  // namespace
}  // namespace referee_test
