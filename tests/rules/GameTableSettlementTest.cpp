// Levels, base score and stake, the settlement of losses, every fee mode,
// loss relief, the leave penalty and the game-over procedure.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>

#include "rules/GameTable.h"
#include "tests/rules/TableTestSupport.h"

namespace {

using Chairs = std::array<int32_t, 4>;

// A table whose money state the tests set directly.
class MoneyTable : public CGameTable {
 public:
  // The fixed seed makes the random draws repeat from run to run. The table number is a parameter
  // because it enters the stake: number 25 triples it in the stake test.
  MoneyTable(uint32_t options = 1, int32_t tableNumber = 0) : CGameTable(-1, tableNumber, 1, 4, options, 0) {
    SeedRandom(7);
  }
  void SetFeeMode(int32_t mode) { params_.feeMode = mode; }
  GameStartParams& Params() { return params_; }
  void SetSilverGame(int32_t stake) {
    silverGame_ = 1;
    stake_ = stake;
  }
  void SetAllHave2(int32_t on) { allHave2_ = on; }
  MatchPlayerSlot& Slot(int c) { return matchSlots_[c]; }
  // Stores the record as raw bytes, as the table keeps it, so that MergeResultReport finds a kept
  // result without a game being played. The buffer is sized first because memcpy does not grow it.
  void KeepResult(const GameResultRecord& r) {
    keptResult_.resize(sizeof r);
    std::memcpy(keptResult_.data(), &r, sizeof r);
    keptResultChair_ = 0;
  }
  // Views the kept bytes in place, so it may be called only after KeepResult, and the reference
  // lasts only until the buffer is resized.
  const GameResultRecord& Kept() const {
    return *reinterpret_cast<const GameResultRecord*>(keptResult_.data());
  }

  // The game's scoring, as a derived class supplies it.
  Chairs scoreChanges{}, silverChanges{};
  // Puts the chosen changes in place and then runs the base method on them, so FinishGame and
  // FillGameResult settle numbers the test knows in advance. Without the base call its part of the
  // work would be skipped.
  int32_t ApplyBaseScore(GameResultRecord* result, int32_t size, int32_t* score, int32_t* silver) override {
    std::copy(scoreChanges.begin(), scoreChanges.end(), score);
    std::copy(silverChanges.begin(), silverChanges.end(), silver);
    return CGameTable::ApplyBaseScore(result, size, score, silver);
  }
};

class SettlementTest : public ::testing::Test {
 protected:
  // The clock is declared before the scope that installs it, so it is built first and destroyed
  // last. Swapping the two members would let the scope refer to a clock that does not exist yet.
  SettlementTest() : scope_(&clock_) {}
  // Seats users 101 to 104 at chairs 0 to 3; the table owns each player once SitDown accepts it. A
  // failed ASSERT here leaves only this helper, not the test that called it.
  void Seat(MoneyTable& t, const Chairs& silver, const Chairs& score = {100, 100, 100, 100}) {
    for (int c = 0; c < 4; ++c) {
      ASSERT_GT(t.SitDown(table_test::MakePlayer({101u + c, c, score[c], silver[c]})), 0);
    }
  }
  plat::VirtualClock clock_{table_test::kStartTick};
  plat::ScopedClock scope_;
};

TEST(TableLevels, LevelFromScore) {
  struct Case {
    int32_t value, scale, level;
  };
  // The values sit on both sides of a limit: 9 is level 0 and 10 is level 1, 86639 is level 18 and
  // 86640 level 19. Negative scores stay at 0 and INT32_MAX goes no higher than 19. With scale 2 a
  // level needs more, so 120 reaches only level 3.
  const Case cases[] = {{10, 1, 1},  {9, 1, 0},          {86640, 1, 19}, {86639, 1, 18},
                        {100, 2, 2}, {120, 2, 3},        {0, 1, 0},      {-5, 1, 0},
                        {1, 1, 0},   {INT32_MAX, 1, 19}, {2140, 1, 10},  {INT32_MAX, 1000, 19}};
  for (const auto& c : cases) {
    EXPECT_EQ(LevelFromScore(c.value, c.scale), c.level) << c.value << " at scale " << c.scale;
  }
  // The lowest score at the table decides, so the 86640 at chair 3 has no say until it is passed
  // alone, with a count of 1.
  const int32_t scores[4] = {100, 30, 5000, 86640};
  EXPECT_EQ(LevelTableValue(scores, 4, 1), 3);  // the smallest, 30, is level 2
  EXPECT_EQ(LevelTableValue(scores + 3, 1, 1), 190);
}

TEST(TableLevels, BaseMultiplier) {
  struct Case {
    std::array<int32_t, 3> values;
    int32_t n, a;
    int64_t expected;
  };
  // The cases agree with this rule: take the smallest value divided by 100, go down to a power of
  // two but not below 1, and multiply by a / 10 + 1. For {50, 399, 1000} and a = 25 that is 1 x 3
  // = 3; for 400 and a = 10 it is 4 x 2 = 8. The last product needs 64 bits.
  const Case cases[] = {
      {{50, 399, 1000}, 3, 25, 3},
      {{800, 1700, 0}, 2, 0, 8},
      {{199, 0, 0}, 1, 0, 1},
      {{200, 0, 0}, 1, 9, 2},
      {{400, 0, 0}, 1, 10, 8},
      {{-5, 0, 0}, 1, 0, 1},
      {{INT32_MAX, 0, 0}, 1, INT32_MAX, (int64_t{1} << 24) * (INT32_MAX / 10 + 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseMultiplier(c.values.data(), c.a, c.n), c.expected) << c.values[0] << " with a = " << c.a;
  }
}

TEST_F(SettlementTest, StakeFromSilverIsCappedByModeAndNeverWraps) {
  struct Case {
    int32_t mode, cap, unit;
    Chairs silver;
    int32_t allHave2;
    int32_t expected;
  };
  // The smallest silver, 800, gives a multiplier of 8, so a unit of 10 makes a stake of 80. A cap
  // of 0 means no cap. Mode 7 caps when the smallest silver reaches the cap; the mode 8 case shows
  // the other side, where 800 is under 900 and the stake is left as it is. In the last case the
  // product is far beyond 32 bits and stops at INT32_MAX.
  const Case cases[] = {
      {0, 0, 10, {800, 1700, 900, 5000}, 0, 80 * 3},  // table number 25: x3
      {0, 0, 10, {800, 1700, 900, 5000}, 1, 80},      // all have 0x2: a = 0
      {0, 50, 10, {800, 1700, 900, 5000}, 1, 50},
      {1, 100, 10, {800, 1700, 900, 5000}, 1, 80},
      {7, 50, 10, {800, 1700, 900, 5000}, 1, 50},   // smallest silver 800 >= cap
      {8, 900, 10, {800, 1700, 900, 5000}, 1, 80},  // 800 < cap: uncapped
      {6, 10, 10, {800, 1700, 900, 5000}, 1, 80},   // no cap in mode 6
      {0, 0, INT32_MAX, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 0, INT32_MAX},
  };
  for (const auto& c : cases) {
    MoneyTable t(1, 25);
    Seat(t, c.silver);
    t.SetFeeMode(c.mode);
    t.Params().stakeCap = c.cap;
    t.SetAllHave2(c.allHave2);
    EXPECT_EQ(t.ComputeStake(c.unit), c.expected) << "mode " << c.mode << " cap " << c.cap;
  }
}

// A requested base score is used as it is. With a request of 0 the value comes from the settings
// record if it has one, here 77, and otherwise from the level of the lowest score at the table.
TEST_F(SettlementTest, BaseScoreFromTheRequestTheRecordOrTheLevels) {
  MoneyTable t;
  EXPECT_EQ(t.ComputeBaseScore(0), 1);  // empty chairs score 0
  Seat(t, {1000, 1000, 1000, 1000}, {200, 500, 9000, 300});
  EXPECT_EQ(t.ComputeBaseScore(0), 10);  // smallest 200: level 5
  EXPECT_EQ(t.ComputeBaseScore(33), 33);
  MatchTableRecord record{};
  record.matchId = 1;
  record.baseScore = 77;
  t.ApplySettings(&record);
  EXPECT_EQ(t.ComputeBaseScore(0), 77);
}

TEST(TableSettlement, SettleLosses) {
  struct Case {
    const char* name;
    uint32_t options;
    Chairs deposits, changes, expected;
    int32_t sum;
  };
  // Each loser's shortfall is charged to the winners separately, in proportion to their gains and
  // rounded up. In the first case both losers fall 50 short: chair 0 gives back 50 / 400 x 300 =
  // 37.5, so 38, twice, and 300 becomes 224; chair 1 gives back 13 twice and 100 becomes 74.
  // Rounding the total of 100 once would give 225 and 75.
  const Case cases[] = {
      {"losers capped by the smallest deposit",
       1,
       {500, 500, 150, 500},
       {300, 100, -200, -200},
       {224, 74, -150, -150},
       -2},
      // 7 / 25 x 25 is 7.000000000000001 in double precision, so the winner
      // gives back 8, not the 7 that integer arithmetic would give.
      {"give-back computed in double precision",
       1,
       {100, 18, 100, 100},
       {25, -25, 0, 0},
       {17, -18, 0, 0},
       -1},
      {"each loser capped by its own deposit",
       1 | kTableOwnDepositCap,
       {500, 500, 150, 50},
       {300, 100, -200, -200},
       {149, 49, -150, -50},
       -2},
      {"nothing to cap", 1, {500, 500, 500, 500}, {100, 100, -100, -100}, {100, 100, -100, -100}, 0},
      {"no deposit at all caps every loss at 0", 1, {0, 0, 0, 0}, {50, 0, -50, 0}, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    MoneyTable t(c.options);
    Chairs changes = c.changes;
    // The returned sum is what the changes add up to after settling. Rounding up makes it zero or
    // slightly negative, as in 224 + 74 - 150 - 150 = -2, so settling can lose silver but not
    // create it.
    EXPECT_EQ(t.SettleLosses(c.deposits.data(), changes.data()), c.sum) << c.name;
    EXPECT_EQ(changes, c.expected) << c.name;
  }
}

TEST_F(SettlementTest, TableFeeModes) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t rate, fixedFee;
    Chairs silver, changes, expectedChanges, expectedFees;
    int32_t total;
  };
  // Mode 6 takes its fee from gains alone: 101 pays 1, 25000 pays 500, and 200000 pays 10000,
  // which is the limit of 5 per hundred. Mode 1 wants the fixed fee from each chair, whether it
  // won or lost.
  const Case cases[] = {
      {"mode 6 by hundreds",
       6,
       1,
       0,
       {0, 0, 0, 0},
       {100, 101, 25000, 200000},
       {100, 100, 24500, 190000},
       {0, 1, 500, 10000},
       10501},
      {"mode 6 capped at 5 per hundred",
       6,
       9,
       0,
       {0, 0, 0, 0},
       {1000, 0, 0, -1000},
       {950, 0, 0, -1000},
       {50, 0, 0, 0},
       50},
      // Chair 2's loss uses up its silver: its 10 comes from chair 0.
      {"mode 1 shortfall taken from the winners in order",
       1,
       0,
       10,
       {100, 100, 30, 100},
       {50, 5, -30, -25},
       {30, -5, -30, -35},
       {20, 10, 0, 10},
       40},
      // Chair 0 has less than nothing left: its fee is 0, not negative.
      {"mode 1 never pays a player with nothing",
       1,
       0,
       10,
       {0, 100, 100, 100},
       {-40, 40, 0, 0},
       {-40, 20, -10, -10},
       {0, 20, 10, 10},
       40},
      {"mode 0 takes nothing",
       0,
       5,
       10,
       {100, 100, 100, 100},
       {50, -50, 0, 0},
       {50, -50, 0, 0},
       {0, 0, 0, 0},
       0},
  };
  for (const auto& c : cases) {
    MoneyTable t;
    Seat(t, c.silver);
    t.SetFeeMode(c.mode);
    t.Params().feeRatePerHundred = c.rate;
    t.Params().fixedFee = c.fixedFee;
    Chairs changes = c.changes, fees{};
    // Fees are taken out of the changes in place. In the shortfall case chair 0 pays its own 10
    // and chair 2's 10, so 50 becomes 30, and the total is still 4 x 10 = 40.
    EXPECT_EQ(t.ApplyTableFee(changes.data(), fees.data()), c.total) << c.name;
    EXPECT_EQ(changes, c.expectedChanges) << c.name;
    EXPECT_EQ(fees, c.expectedFees) << c.name;
  }
}

TEST_F(SettlementTest, SilverFeeModes) {
  struct Case {
    const char* name;
    int32_t mode, fixedFee, rate, threshold;
    Chairs silver, expectedFees;
  };
  // Mode 7 takes at most what a player has, so 5 silver pays 5. Mode 8 charges everyone by the
  // smallest silver above zero: 1000 x 150 / 10000 = 15. Mode 9 goes by each player's own silver
  // and rounds up, so 1001 gives 15.015 and pays 16. A silver equal to the threshold is charged;
  // one below it is not.
  const Case cases[] = {
      {"mode 7 fixed fee from silver", 7, 10, 0, 0, {5, 100, 0, 50}, {5, 10, 0, 10}},
      {"mode 8 by the smallest silver", 8, 0, 150, 1000, {1000, 5000, 0, 2000}, {15, 15, 0, 15}},
      {"mode 8 below the threshold takes nothing", 8, 0, 150, 1001, {1000, 5000, 0, 2000}, {0, 0, 0, 0}},
      {"mode 9 by each player's silver", 9, 0, 150, 1000, {999, 5000, 1001, 2000}, {0, 75, 16, 30}},
      {"a negative fixed fee is no fee", 7, -10, 0, 0, {5, 100, 0, 50}, {0, 0, 0, 0}},
      {"mode 6 takes nothing from silver", 6, 10, 10, 0, {5, 100, 0, 50}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    MoneyTable t;
    t.SetFeeMode(c.mode);
    t.Params().fixedFee = c.fixedFee;
    t.Params().feeRatePerTenThousand = c.rate;
    t.Params().feeThreshold = c.threshold;
    Chairs remaining{}, changes{}, fees{};
    const int32_t total = t.ApplySilverFee(c.silver.data(), remaining.data(), changes.data(), fees.data());
    EXPECT_EQ(fees, c.expectedFees) << c.name;
    int32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
      // What is left and what was taken must add up to the silver passed in. No one is seated at
      // this table, so the amounts can come only from the array.
      EXPECT_EQ(remaining[i], c.silver[i] - fees[i]) << c.name;
      sum += fees[i];
    }
    EXPECT_EQ(total, sum) << c.name;
  }
}

// The seated players still have 1000 silver each while two slots are altered, so a fee charged
// from the seats instead of the slots would show up. StartGame has to succeed first, because it
// fills the slots.
TEST_F(SettlementTest, MatchTablesChargeFromTheMatchSlots) {
  MoneyTable t;
  Seat(t, {1000, 1000, 1000, 1000});
  t.SetChairOption(0, 0x1000 | 0x2);  // a match table of all chairs
  int32_t failChair = -1;
  GameStartParams params;
  params.maxScore = params.maxPlayerGames = params.maxTableGames = 1000;
  ASSERT_EQ(t.StartGame(&failChair, params), 1);
  t.Slot(3) = MatchPlayerSlot{};  // a chair the snapshot left empty
  t.Slot(1).silver = 0;

  // Mode 1 reads the slots' silver and skips empty slots.
  t.SetFeeMode(1);
  t.Params().fixedFee = 10;
  // Chair 1 has 0 silver and loses 5, so it pays nothing. No chair gained anything, so nobody
  // covers for it and the total is 20, not 30.
  Chairs changes{0, -5, 0, -5}, fees{};
  EXPECT_EQ(t.ApplyTableFee(changes.data(), fees.data()), 20);
  EXPECT_EQ(fees, (Chairs{10, 0, 10, 0}));

  // Mode 8 charges only slots with a user and silver.
  t.SetFeeMode(8);
  t.Params().feeRatePerTenThousand = 100;
  // Slot 3 has no user and pays nothing, although the array gives it 1000 silver. One percent of
  // the smallest silver, 1000, makes the fee 10.
  const Chairs silver{1000, 0, 2000, 1000};
  Chairs remaining{}, silverFees{};
  EXPECT_EQ(t.ApplySilverFee(silver.data(), remaining.data(), changes.data(), silverFees.data()), 20);
  EXPECT_EQ(silverFees, (Chairs{10, 0, 10, 0}));
}

// Changes and fees together must not exceed zero. 10 - 5 + 1 = 6 would be new money, so both
// arrays are zeroed and 0 is returned; 10 - 11 + 1 = 0 passes. CheckNoGain applies the same rule
// to a single player.
TEST(TableSettlement, BalanceAndNoGainChecksNeutraliseCreatedMoney) {
  MoneyTable t;
  Chairs changes{10, -5, 0, 0}, fees{1, 0, 0, 0};
  EXPECT_EQ(t.CheckBalance(changes.data(), fees.data(), 1), 0);
  EXPECT_EQ(changes, (Chairs{0, 0, 0, 0}));
  EXPECT_EQ(fees, (Chairs{0, 0, 0, 0}));
  Chairs even{10, -11, 0, 0}, evenFees{1, 0, 0, 0};
  EXPECT_EQ(t.CheckBalance(even.data(), evenFees.data(), 1), 1);
  EXPECT_EQ(even[0], 10);
  int32_t change = 5, fee = 0;
  EXPECT_EQ(t.CheckNoGain(&change, &fee), 0);
  EXPECT_EQ(change, 0);
  change = -5;
  fee = 5;
  EXPECT_EQ(t.CheckNoGain(&change, &fee), 1);
  change = -50;
  EXPECT_EQ(t.CapLoss(30, &change), 0);
  EXPECT_EQ(change, -30);
  change = -50;
  EXPECT_EQ(t.CapLoss(-30, &change), 0);  // a negative deposit is no credit
  EXPECT_EQ(change, 0);
}

// A table whose relief always triggers with the chosen percent.
class ReliefTable : public MoneyTable {
 public:
  int32_t percent = 10;
  int32_t IsLossReliefOn() const override { return 1; }
  // All the weight is on the first entry and the chance is 100, so the chosen percent is picked
  // every time. With fewer than four entries only the chance is written, which keeps the copies
  // within the caller's arrays.
  void GetReliefTable(int32_t* chance, int32_t* weights, int32_t* percents, int32_t n) const override {
    *chance = 100;
    if (n < 4) return;
    const int32_t w[4] = {100, 0, 0, 0}, p[4] = {percent, 0, 0, 0};
    std::copy(w, w + 4, weights);
    std::copy(p, p + 4, percents);
  }
};

TEST(TableRelief, TableAndReductions) {
  MoneyTable plain;
  int32_t chance = 0, weights[4] = {}, percents[4] = {};
  plain.GetReliefTable(&chance, weights, percents, 4);
  EXPECT_EQ(chance, 55);
  EXPECT_EQ((std::array<int32_t, 4>{weights[0], weights[1], weights[2], weights[3]}),
            (std::array<int32_t, 4>{84, 12, 4, 0}));
  EXPECT_EQ((std::array<int32_t, 4>{percents[0], percents[1], percents[2], percents[3]}),
            (std::array<int32_t, 4>{10, 50, 100, 0}));
  EXPECT_EQ(plain.ReliefForLoss(5), 5);
  // The draw is random, so the test accepts each outcome the base table allows for 1000: no
  // relief, or 10, 50 or 100 percent of it.
  for (int i = 0; i < 200; ++i) {
    const int32_t relieved = plain.ReliefForLoss(-1000);
    EXPECT_TRUE(relieved == -1000 || relieved == -900 || relieved == -500 || relieved == 0) << relieved;
  }

  struct Case {
    int32_t percent, loss, expected;
  };
  // Relief is rounded down but is at least 1: half of 7 gives 3 and leaves -4, while a tenth of 1
  // still clears the whole loss. The INT32_MIN case checks that the loss is not negated in 32
  // bits, where it has no positive counterpart.
  const Case cases[] = {
      {10, -1, 0}, {10, -1000, -900}, {50, -7, -4}, {100, -300, 0}, {10, INT32_MIN, INT32_MIN + 214748364}};
  for (const auto& c : cases) {
    ReliefTable t;
    t.percent = c.percent;
    EXPECT_EQ(t.ReliefForLoss(c.loss), c.expected) << c.percent << "% of " << c.loss;
  }
}

// Chair 0 is a member and lost, chair 1 is a member but won, and chair 2 lost without being a
// member. Only chair 0 gets its tenth back, and the other chairs' changes are not adjusted to pay
// for it.
TEST_F(SettlementTest, ReliefOnlyForMembersThatLost) {
  ReliefTable t;
  Seat(t, {1000, 1000, 1000, 1000});
  t.GetPlayer(0)->userFlags = kUserFlagMember;
  t.GetPlayer(1)->userFlags = kUserFlagMember;
  t.GetPlayer(2)->userFlags = 0;
  Chairs changes{-100, 50, -100, 150};
  EXPECT_EQ(t.ApplyLossRelief(nullptr, 0, changes.data()), 1);
  EXPECT_EQ(changes, (Chairs{-90, 50, -100, 150}));
  EXPECT_EQ(t.GetLossRelief(0), 10);
  uint32_t ids[4] = {};
  int32_t amounts[4] = {};
  EXPECT_EQ(t.GetReliefList(ids, amounts), 1);
  EXPECT_EQ(ids[0], 101u);
  EXPECT_EQ(amounts[0], 10);
  EXPECT_EQ(ids[2], 0u);
}

TEST_F(SettlementTest, LeavePenaltyAndItsSettlement) {
  MoneyTable t;
  Seat(t, {1000, 1000, 30, 1000});
  t.SetSilverGame(20);
  t.Params().maxPenalty = 0;
  t.Params().compensationPercent = 50;
  int32_t compensation = 0;
  // Three points at a stake of 20 make 60, and half of that is the compensation. A maximum of 0
  // means no maximum; with 40 set, even INT32_MIN points give -40 and do not wrap. A bad chair
  // pays nothing.
  EXPECT_EQ(t.ComputePenalty(0, -3, &compensation), -60);
  EXPECT_EQ(compensation, 30);
  EXPECT_EQ(t.ComputePenalty(2, -3, &compensation), -30);  // no more than its silver
  t.Params().maxPenalty = 40;
  EXPECT_EQ(t.ComputePenalty(0, -3, &compensation), -40);
  EXPECT_EQ(t.ComputePenalty(-1, -3, &compensation), 0);
  EXPECT_EQ(t.ComputePenalty(0, INT32_MIN, &compensation), -40);

  // A leaving player in fee mode 1: the leave penalty of the base is 0, so it
  // pays only the fixed fee from its silver.
  t.SetFeeMode(1);
  t.Params().fixedFee = 10;
  LeaveSettlement s{};
  EXPECT_EQ(t.SettleLeavingPlayer(&s, 0, 2, 0, nullptr), 1);
  EXPECT_EQ(s.userId, 103u);
  EXPECT_EQ(s.silverBefore, 30);
  EXPECT_EQ(s.fee, 10);
  EXPECT_EQ(s.silverChange, -10);
  EXPECT_EQ(t.GetPlayer(2)->silver, 20);
  EXPECT_EQ(t.SettleLeavingPlayer(nullptr, 0, 2, 0, nullptr), 0);
  EXPECT_EQ(t.SettleLeavingPlayer(&s, 0, 9, 0, nullptr), 0);
  LeaveSettlement kept{};
  t.GetPlayer(1)->level = 4;
  // With the fourth argument at 1 the player leaves without a charge: its silver stays at 1000 and
  // the record carries its current level.
  EXPECT_EQ(t.SettleLeavingPlayer(&kept, 0, 1, 1, nullptr), 1);
  EXPECT_EQ(kept.silverChange, 0);
  EXPECT_EQ(kept.newLevel, 4);
  EXPECT_EQ(t.GetPlayer(1)->silver, 1000);
}

TEST_F(SettlementTest, FinishGameSettlesAndAppliesTheResult) {
  MoneyTable t;
  Seat(t, {500, 500, 150, 500}, {100, 100, 100, 5});
  t.SetSilverGame(100);
  t.SetFeeMode(0);
  t.scoreChanges = {3, 1, -2, -2};
  t.silverChanges = {300, 100, -200, -200};
  LevelTitleMap titles;
  std::strcpy(titles[4].title, "Level4");
  GameResultRecord r{};
  // The silver each player holds is its deposit, so the smallest, 150, caps both losers. The
  // result is applied to the seated players as well as written to the record: chair 0 goes from
  // 500 to 724 and chair 2 to 0. New levels follow from the new scores, 103 and 3.
  ASSERT_EQ(t.FinishGame(&r, sizeof r, 0, 0, &titles), 1);
  EXPECT_EQ(r.chairCount, 4);
  EXPECT_EQ(r.stake, 100);
  EXPECT_EQ(r.silverBefore[2], 150);
  EXPECT_EQ((Chairs{r.silverChange[0], r.silverChange[1], r.silverChange[2], r.silverChange[3]}),
            (Chairs{224, 74, -150, -150}));
  EXPECT_EQ(r.newLevel[0], 4);  // 103
  EXPECT_EQ(r.newLevel[3], 0);  // 5 - 2
  EXPECT_STREQ(r.levelTitle[0], "Level4");
  EXPECT_EQ(t.GetPlayer(0)->silver, 724);
  EXPECT_EQ(t.GetPlayer(2)->silver, 0);
  EXPECT_EQ(t.GetPlayer(3)->score, 3);
  EXPECT_EQ(r.excludedMask, 0);

  // A void game changes nobody.
  GameResultRecord v{};
  // The scoring still supplies its changes, but with the void argument set they are dropped and
  // chair 0 keeps the 724 of the first game.
  ASSERT_EQ(t.FinishGame(&v, sizeof v, 0, 1, nullptr), 1);
  EXPECT_EQ(v.silverChange[0], 0);
  EXPECT_EQ(v.newLevel[0], t.GetPlayer(0)->level);
  EXPECT_EQ(t.GetPlayer(0)->silver, 724);
}

// The order matters: the fee comes off first, so 90 and not 100 limits the loss of 150. The final
// changes of 80, -10, -100 and -10 add up to -40, exactly the four fees.
TEST_F(SettlementTest, SilverFeeModesChargeBeforeSettling) {
  MoneyTable t;
  Seat(t, {100, 100, 100, 100});
  t.SetSilverGame(10);
  t.SetFeeMode(7);
  t.Params().fixedFee = 10;
  t.silverChanges = {150, 0, -150, 0};
  GameResultRecord r{};
  ASSERT_EQ(t.FillGameResult(&r, sizeof r, 0), 1);
  // The loser is capped by what is left after the fee (90), then pays it.
  EXPECT_EQ((Chairs{r.fee[0], r.fee[1], r.fee[2], r.fee[3]}), (Chairs{10, 10, 10, 10}));
  EXPECT_EQ(r.silverChange[2], -100);
  EXPECT_EQ(r.silverChange[1], -10);
  EXPECT_EQ(r.silverChange[0], 150 - 60 - 10);  // gives back the loser's shortfall of 60, then pays
}

TEST_F(SettlementTest, MergeResultReportTakesTheRowsIntoTheKeptRecord) {
  MoneyTable t;
  Seat(t, {1000, 1000, 1000, 1000});
  std::vector<uint8_t> block(sizeof(ResultReportHeader) + 4 * sizeof(ResultRow));
  EXPECT_EQ(t.MergeResultReport(block.data(), static_cast<int32_t>(block.size()), nullptr),
            0);  // nothing kept
  t.KeepResult(GameResultRecord{});
  ResultReportHeader header{};
  header.rowCount = 3;
  std::memcpy(block.data(), &header, sizeof header);
  EXPECT_EQ(t.MergeResultReport(block.data(), static_cast<int32_t>(block.size()), nullptr), 1);
  EXPECT_EQ(t.Kept().scoreChange[0], 0);
  header.rowCount = 4;
  std::memcpy(block.data(), &header, sizeof header);
  for (int i = 0; i < 4; ++i) {
    ResultRow row{};
    row.scoreBefore = 100;
    row.scoreChange = 10 * (i + 1);
    // Rows follow the header without a gap, so row i starts at the header size plus i rows. Their
    // chair field stays 0, which means the merge goes by position.
    std::memcpy(block.data() + sizeof header + i * sizeof row, &row, sizeof row);
  }
  // The header promises four rows and the length is one byte short of them, so the block is
  // refused. With the full length, chair 3 gets 100 + 40 = 140 and its level is worked out again
  // from that score.
  EXPECT_EQ(t.MergeResultReport(block.data(), static_cast<int32_t>(block.size()) - 1, nullptr),
            0);  // cut short
  EXPECT_EQ(t.MergeResultReport(block.data(), static_cast<int32_t>(block.size()), nullptr), 1);
  EXPECT_EQ(t.Kept().scoreChange[3], 40);
  EXPECT_EQ(t.GetPlayer(3)->score, 140);
  EXPECT_EQ(t.Kept().newLevel[3], LevelFromScore(140, 1));
}

}  // namespace
