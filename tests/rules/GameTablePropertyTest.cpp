// Properties over random tables: the money of a game never grows, no loser
// pays more than it may, a start followed by the end of the game leaves a
// consistent table, and random seat traffic never leaves a chair pointing at
// a player the table no longer holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "platform/base/Random.h"
#include "rules/GameTable.h"
#include "tests/rules/TableTestSupport.h"

namespace {

using Chairs = std::array<int32_t, 4>;

// A table whose game hands out random zero-sum score changes, silver changes
// being the score change times the stake, as a game's scoring does.
class RandomGameTable : public CGameTable {
 public:
  RandomGameTable(uint32_t options, int32_t tableNumber) : CGameTable(-1, tableNumber, 1, 4, options, 0) {}
  Chairs scores{};
  int32_t ApplyBaseScore(GameResultRecord* result, int32_t size, int32_t* score, int32_t* silver) override {
    for (int c = 0; c < 4; ++c) {
      score[c] = scores[c];
      silver[c] =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{scores[c]} * stake_, INT32_MIN, INT32_MAX));
    }
    return CGameTable::ApplyBaseScore(result, size, score, silver);
  }
};

int32_t Pick(plat::Rng& rng, std::initializer_list<int32_t> values) {
  return values.begin()[rng.Below(static_cast<uint32_t>(values.size()))];
}

TEST(TableProperties, MoneyNeverGrowsAndLosersPayWithinTheirLimits) {
  plat::VirtualClock clock(table_test::kStartTick);
  plat::ScopedClock scope(&clock);
  plat::Rng rng(20261219);
  for (int trial = 0; trial < 4000; ++trial) {
    const bool ownDeposit = rng.Below(2) != 0;
    RandomGameTable table(1 | (ownDeposit ? kTableOwnDepositCap : 0), Pick(rng, {0, 5, 25, 1000}));
    table.SeedRandom(trial);
    Chairs silver{};
    for (int c = 0; c < 4; ++c) {
      silver[c] = Pick(rng, {0, 1, 18, 100, 150, 999, 5000, 100000, INT32_MAX});
      ASSERT_GT(table.SitDown(table_test::MakePlayer({101u + c, c, 100, silver[c]})), 0);
      table.SetPlayerOption(c, 0x4);
    }
    // A zero-sum game: one side wins what the other loses.
    const int32_t unit = Pick(rng, {1, 2, 3, 5});
    table.scores = rng.Below(2) ? Chairs{unit, -unit, unit, -unit} : Chairs{2 * unit, -unit, 0, -unit};
    GameStartParams params;
    params.stakeUnit = Pick(rng, {1, 10, 100, 1000000, INT32_MAX});
    params.feeMode = Pick(rng, {0, 1, 6, 7, 8, 9, 3});
    params.fixedFee = Pick(rng, {0, 10, 500, -5});
    params.stakeCap = Pick(rng, {0, 50, 100000});
    params.feeRatePerHundred = Pick(rng, {0, 1, 5, 9});
    params.feeRatePerTenThousand = Pick(rng, {0, 150, 10000});
    params.feeThreshold = Pick(rng, {0, 100, 100000});
    params.minScore = -1000;
    params.maxScore = params.maxPlayerGames = params.maxTableGames = 1000;
    int32_t failChair = -1;
    ASSERT_EQ(table.StartGame(&failChair, params), 1);
    ASSERT_GE(table.GetStake(), 0) << "trial " << trial;

    GameResultRecord r{};
    ASSERT_EQ(table.FinishGame(&r, sizeof r, 0, 0, nullptr), 1);
    int64_t total = 0;
    const int32_t smallest = [&] {
      int32_t s = 0;
      for (int32_t v : silver) {
        if (v > 0 && (s == 0 || v < s)) s = v;
      }
      return s;
    }();
    for (int c = 0; c < 4; ++c) {
      total += int64_t{r.silverChange[c]} + r.fee[c];
      EXPECT_GE(r.fee[c], 0) << "trial " << trial << " chair " << c;
      // Nobody pays more than its deposit, and in the modes that settle
      // before the fee, no loss exceeds the table's cap.
      EXPECT_GE(int64_t{r.silverChange[c]}, -int64_t{silver[c]}) << "trial " << trial << " chair " << c;
      if (params.feeMode != 7 && params.feeMode != 8 && params.feeMode != 9 && r.silverChange[c] < 0 &&
          r.fee[c] == 0) {
        EXPECT_GE(r.silverChange[c], ownDeposit ? -silver[c] : -smallest) << "trial " << trial;
      }
      // The players hold what the record says.
      const TablePlayer* p = table.GetPlayer(c);
      EXPECT_EQ(p->score, r.scoreBefore[c] + r.scoreChange[c]);
      EXPECT_EQ(p->level, r.newLevel[c]);
      EXPECT_GE(p->silver, 0);
      if (table.GetStake() != 0) {
        EXPECT_EQ(int64_t{p->silver},
                  std::clamp<int64_t>(int64_t{silver[c]} + r.silverChange[c], 0, INT32_MAX));
      }
    }
    EXPECT_LE(total, 0) << "trial " << trial;
    EXPECT_EQ(r.roundNumber, 1);
    EXPECT_EQ(r.chairCount, 4);
    EXPECT_TRUE(table.IsValidChair(r.startChair));
    EXPECT_TRUE(table.IsPlaying());
  }
}

// Random seat traffic on ids 1..6: after every operation every chair holds a
// distinct live player of the users map sitting at that chair, and every
// looker-on entry points at a user the table holds.
TEST(TableProperties, SeatTrafficLeavesNoDanglingPointers) {
  plat::VirtualClock clock(table_test::kStartTick);
  plat::ScopedClock scope(&clock);
  plat::Rng rng(77);
  CGameTable table(-1, -1, 1, 4, 1, 0);
  for (int step = 0; step < 20000; ++step) {
    const uint32_t id = 1 + rng.Below(6);
    const int32_t chair = static_cast<int32_t>(rng.Below(6)) - 1;  // -1 to 4
    switch (rng.Below(7)) {
      case 0:
      case 1: {
        std::unique_ptr<TablePlayer> p(table_test::MakePlayer({id, chair}));
        if (table.SitDown(p.get()) != -1) p.release();
        break;
      }
      case 2: {
        std::unique_ptr<TablePlayer> p(table_test::MakePlayer({id, chair}));
        if (table.AddLooker(p.get()) != -1) p.release();
        break;
      }
      case 3: {
        TablePlayer* kept = table.FindPlayer(id) ? table.FindPlayer(id) : table.FindLooker(id);
        const bool del = rng.Below(2) != 0;
        if (table.StandUp(id, del) != -1 && !del) delete kept;
        break;
      }
      case 4:
        table.RemoveLooker(id, chair);
        break;
      case 5:
        table.RemoveUser(id, rng.Below(2));
        break;
      default:
        if (rng.Below(50) == 0) table.Reset(1);
        break;
    }
    std::set<const TablePlayer*> seated;
    for (int c = 0; c < 4; ++c) {
      const TablePlayer* p = table.GetPlayer(c);
      if (!p) continue;
      ASSERT_TRUE(seated.insert(p).second) << "step " << step;
      ASSERT_EQ(table.FindPlayer(p->userId), p) << "step " << step;
      ASSERT_EQ(p->chair, c) << "step " << step;
    }
    for (int c = 0; c < 4; ++c) {
      for (const auto& [lookerId, looker] : *table.GetLookers(c)) {
        ASSERT_EQ(table.FindLooker(lookerId), looker) << "step " << step;
        ASSERT_EQ(looker->chair, c) << "step " << step;
      }
    }
    ASSERT_LE(table.GetUserCount(), 6);
  }
}

}  // namespace
