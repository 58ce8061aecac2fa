// Seats and users, the turn ring, the status word, teams and the free helpers
// of the table model.
#include "rules/GameTable.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/rules/TableTestSupport.h"

namespace {

using table_test::MakePlayer;
using TableTest = table_test::TableFixture<>;

// A new table has no turn, no status, no teams and an empty game id, and its epoch is the current
// time of the virtual clock. Next after chair 0 is 3, because the ring runs downwards.
TEST_F(TableTest, ConstructedTableMatchesAFullReset) {
  EXPECT_EQ(table_->GetCurrentChair(), -1);
  EXPECT_EQ(table_->GetStatus(), 0u);
  EXPECT_EQ(table_->GetNextChair(0), 3);
  for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(table_->GetTeam(chair), -1);
  EXPECT_EQ(table_->GetTableEpoch(), table_test::kStartTick);
  EXPECT_STREQ(table_->GetGameId(), "");
}

TEST(TableRing, NextAndPreviousChair) {
  struct Case {
    int32_t chairs, chair, next, prev;
  };
  // Next is one chair lower and previous one higher, both wrapping round, so with four chairs 0
  // goes to 3 and 3 comes back to 0 as previous. A single chair is its own neighbour, and a chair
  // outside the table gives -1 both ways.
  const Case cases[] = {
      {4, 0, 3, 1}, {4, 1, 0, 2},    {4, 3, 2, 0},   {8, 0, 7, 1},     {8, 7, 6, 0},
      {1, 0, 0, 0}, {4, -1, -1, -1}, {4, 4, -1, -1}, {4, 100, -1, -1},
  };
  for (const auto& c : cases) {
    CGameTable table(-1, -1, 1, c.chairs, 1, 0);
    EXPECT_EQ(table.GetNextChair(c.chair), c.next) << c.chairs << " chairs, chair " << c.chair;
    EXPECT_EQ(table.GetPrevChair(c.chair), c.prev) << c.chairs << " chairs, chair " << c.chair;
  }
}

TEST_F(TableTest, SitDownRefusals) {
  struct Case {
    const char* name;
    int32_t seatedBefore;  // chairs 0.. taken first
    bool addLooker;        // a looker-on fills the users map further
    uint32_t id;
    int32_t chair;
  };
  // The first case is the subtle one: lookers-on share the users map with the players, so three
  // players and one looker-on fill a four-chair table while chair 3 is still empty.
  const Case cases[] = {
      {"users map full though the chair is empty", 3, true, 900, 3},
      {"chair taken by another user", 2, false, 900, 1},
      {"chair past the last", 0, false, 900, 4},
      {"negative chair", 0, false, 900, -1},
  };
  for (const auto& c : cases) {
    table_->Reset(1);
    SeatPlayers(c.seatedBefore);
    if (c.addLooker) {
      ASSERT_EQ(table_->AddLooker(MakePlayer({500, 0})), 0);
    }
    const int32_t usersBefore = table_->GetUserCount();
    // A refused player stays with the caller, so the test holds it in a unique_ptr. If the table
    // kept it as well, it would be deleted twice.
    std::unique_ptr<TablePlayer> player(MakePlayer({c.id, c.chair}));
    EXPECT_EQ(table_->SitDown(player.get()), -1) << c.name;
    EXPECT_EQ(table_->GetUserCount(), usersBefore) << c.name;
    EXPECT_EQ(table_->FindPlayer(c.id), nullptr) << c.name;
  }
  EXPECT_EQ(table_->SitDown(nullptr), -1);
}

// The ready flag is set while the chair is empty, and sitting down clears it, so a newcomer does
// not inherit it. SetChairReady hands back a bad chair number as it came and changes no flags.
TEST_F(TableTest, SitDownSeatsAndClearsTheReadyFlag) {
  table_->SetChairReady(2);
  ASSERT_EQ(table_->GetChairFlags(2), kChairReady);
  EXPECT_EQ(table_->SitDown(MakePlayer({7, 2})), 1);
  EXPECT_EQ(table_->GetChairFlags(2), 0u);
  EXPECT_EQ(table_->GetPlayer(2)->userId, 7u);
  EXPECT_TRUE(table_->IsPlayer(7));
  EXPECT_FALSE(table_->IsLooker(7));
  EXPECT_EQ(table_->SetChairReady(-1), -1);
  EXPECT_EQ(table_->SetChairReady(4), 4);
  for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(table_->GetChairFlags(chair), 0u);
}

TEST_F(TableTest, AnIdAlreadySeatedIsMovedNotDuplicated) {
  ASSERT_EQ(table_->SitDown(MakePlayer({7, 0})), 1);
  // A new object for the same user at another chair replaces the old one,
  // which the table deletes; the old chair no longer points at it.
  TablePlayer* moved = MakePlayer({7, 2});
  // The result is the number of users, not the chair. It stays at 1 here because the new object
  // takes the place of the old one under the same id.
  EXPECT_EQ(table_->SitDown(moved), 1);
  EXPECT_EQ(table_->GetPlayer(0), nullptr);
  EXPECT_EQ(table_->GetPlayer(2), moved);
  EXPECT_EQ(table_->FindPlayer(7), moved);
  // The same object moving again, on a table whose other chairs are full.
  SeatPlayers(2);  // ids 101, 102 at chairs 0 and 1
  // The chair is changed in the player before SitDown is called, so the table cannot learn the old
  // chair from the object. It must look through its own chairs to empty number 2, or the same
  // player would sit at two.
  moved->chair = 3;
  EXPECT_EQ(table_->SitDown(moved), 3);
  EXPECT_EQ(table_->GetPlayer(2), nullptr);
  EXPECT_EQ(table_->GetPlayer(3), moved);
  // Every chair still holds a distinct live player (ASan checks the reads).
  std::set<const TablePlayer*> seen;
  for (int chair = 0; chair < 4; ++chair) {
    if (TablePlayer* p = table_->GetPlayer(chair)) {
      EXPECT_EQ(p->chair, chair);
      EXPECT_TRUE(seen.insert(p).second);
    }
  }
}

// The second argument decides who owns the player afterwards: with 0 it goes back to the caller,
// who must delete it, and with 1 the table deletes it. The result is the chair that became free,
// or -1 for an unknown id.
TEST_F(TableTest, StandUpEmptiesTheChairAndHandsThePlayerBack) {
  SeatPlayers(4);
  table_->SetPlayerOption(1, 0x4);
  EXPECT_EQ(table_->StandUp(999, 1), -1);
  // The pointer has to be fetched before the player stands up, because the chair is empty
  // afterwards.
  TablePlayer* kept = table_->GetPlayer(1);
  EXPECT_EQ(table_->StandUp(102, 0), 1);
  EXPECT_EQ(table_->GetPlayer(1), nullptr);
  EXPECT_EQ(table_->GetUserCount(), 3);
  EXPECT_FALSE(table_->IsPlayer(102));
  EXPECT_EQ(kept->userId, 102u);  // still alive: the caller owns it again
  delete kept;
  EXPECT_EQ(table_->StandUp(103, 1), 2);
  EXPECT_EQ(table_->GetPlayer(2), nullptr);
}

// A looker-on carries the number of the chair it watches. StandUp returns that number, but must
// not treat it as the looker-on's own seat: the player, the flags and the other looker-on there
// all stay.
TEST_F(TableTest, ALookerOnStandingUpLeavesTheWatchedChairAlone) {
  SeatPlayers(4);
  table_->SetTurn(3, 30);
  table_->SetChairFlags(3, kChairPresent);
  ASSERT_EQ(table_->AddLooker(MakePlayer({55, 3})), 3);
  ASSERT_EQ(table_->AddLooker(MakePlayer({56, 3})), 3);
  EXPECT_EQ(table_->StandUp(55, 1), 3);
  EXPECT_EQ(table_->GetPlayer(3)->userId, 104u);
  EXPECT_EQ(table_->GetChairFlags(3), kChairPresent);
  EXPECT_EQ(table_->GetLookers(3)->count(56), 1u);
  EXPECT_FALSE(table_->IsLooker(55));
}

// The removals that once left a chair pointing at a deleted player: every
// per-chair loop after them must meet an empty chair instead.
TEST_F(TableTest, RemovalsLeaveNoDanglingChair) {
  struct Case {
    const char* name;
    void (*remove)(CGameTable&);
  };
  // User 102 sits at chair 1. The first two cases pass a seated id to the looker-on call, with a
  // wrong chair or none, and the seat must still be emptied.
  const Case cases[] = {
      {"RemoveLooker of a seated id", [](CGameTable& t) { t.RemoveLooker(102, 3); }},
      {"RemoveLooker with chair -1", [](CGameTable& t) { t.RemoveLooker(102, -1); }},
      {"RemoveUser with delete", [](CGameTable& t) { t.RemoveUser(102, 1); }},
      {"StandUp with delete", [](CGameTable& t) { t.StandUp(102, 1); }},
  };
  for (const auto& c : cases) {
    table_->Reset(1);
    SeatPlayers(4);
    c.remove(*table_);
    EXPECT_EQ(table_->GetPlayer(1), nullptr) << c.name;
    EXPECT_EQ(table_->GetUserCount(), 3) << c.name;
    // The starting value of -7 is no chair, so finding 1 afterwards proves that StartGame reported
    // the empty seat itself.
    int32_t failChair = -7;
    GameStartParams params;
    params.maxScore = params.maxPlayerGames = params.maxTableGames = 100;
    EXPECT_EQ(table_->StartGame(&failChair, params), GE_START_SEAT_EMPTY) << c.name;
    EXPECT_EQ(failChair, 1) << c.name;
    EXPECT_EQ(table_->CountRealPlayers(), 3) << c.name;
    EXPECT_EQ(table_->ComputeBaseScore(0), 1) << c.name;  // an empty chair scores 0
  }
}

// A looker-on is recorded in two places, the users map and the set of the chair it watches. The
// removals below treat the two separately.
TEST_F(TableTest, LookersOnAreKnownAndRemovedFromEveryChair) {
  SeatPlayers(2);
  TablePlayer* looker = MakePlayer({55, 1});
  ASSERT_EQ(table_->AddLooker(looker), 1);
  EXPECT_TRUE(table_->IsLooker(55));
  EXPECT_FALSE(table_->IsPlayer(55));
  EXPECT_EQ(table_->FindLooker(55), looker);
  EXPECT_EQ(table_->GetLookers(1)->count(55), 1u);
  std::unique_ptr<TablePlayer> refused(MakePlayer({56, 9}));
  EXPECT_EQ(table_->AddLooker(refused.get()), -1);  // the caller keeps it
  // RemoveUser without delete keeps the user but drops the looker-on entries.
  table_->RemoveUser(55, 0);
  // The chair's set no longer has the id, yet IsLooker still says yes, so it goes by the users who
  // are not seated and not by the sets. Only RemoveLooker makes the user unknown to the table.
  EXPECT_EQ(table_->GetLookers(1)->count(55), 0u);
  EXPECT_TRUE(table_->IsLooker(55));
  table_->RemoveLooker(55, 1);
  EXPECT_FALSE(table_->IsLooker(55));
  EXPECT_EQ(table_->GetUserCount(), 2);
}

// Reset(0) clears the state of the game, such as the turn and the chair flags, and leaves the
// users where they are. ResetAll drops the users too, and no chair may point at one afterwards.
TEST_F(TableTest, ResetKeepsOrDropsByItsArgument) {
  SeatPlayers(4);
  table_->SetTurn(1, 30);
  table_->SetChairFlags(2, kChairPresent);
  table_->Reset(0);
  EXPECT_EQ(table_->GetUserCount(), 4);
  EXPECT_EQ(table_->GetCurrentChair(), -1);
  EXPECT_EQ(table_->GetChairFlags(2), 0u);
  table_->ResetAll();
  EXPECT_EQ(table_->GetUserCount(), 0);
  for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(table_->GetPlayer(chair), nullptr);
}

TEST_F(TableTest, StatusWord) {
  table_->SetStatus(kStatusWaiting);
  Advance(500);
  // Adding the playing status replaces the waiting one, so the result is the playing value alone.
  // The time of the change is recorded, which is why the clock is moved between the steps.
  EXPECT_EQ(table_->AddStatus(kStatusPlaying), kStatusPlaying);
  EXPECT_EQ(table_->GetStatusTime(), table_test::kStartTick + 500);
  Advance(10);
  EXPECT_EQ(table_->EndPlay(), kStatusPlaying);  // the base only refreshes the time
  EXPECT_EQ(table_->GetStatusTime(), table_test::kStartTick + 510);
  // Bit 12 is independent of playing and waiting: setting and clearing it leaves the playing
  // status in place.
  EXPECT_EQ(table_->SetStatusBit12(), kStatusPlaying | kStatusBit12);
  EXPECT_EQ(table_->ClearStatusBit12(), kStatusPlaying);
  EXPECT_TRUE(table_->IsPlaying());
  EXPECT_FALSE(table_->IsIdle());
  EXPECT_EQ(table_->RemoveStatus(kStatusPlaying), 0u);
  EXPECT_TRUE(table_->IsIdle());
}

TEST_F(TableTest, ApplySettingsWaitsAndContinuesTheRound) {
  MatchTableRecord record{};
  record.matchId = 77;
  record.continueRound = 5;
  // Settings put the table into the waiting status and carry on the round count from the record,
  // so it becomes 5. A null record must be accepted without a crash.
  table_->ApplySettings(&record);
  EXPECT_TRUE(table_->HasSettings());
  EXPECT_EQ(table_->GetMatchId(), 77);
  EXPECT_EQ(table_->GetRoundNumber(), 5);
  EXPECT_EQ(table_->GetStatus(), kStatusWaiting);
  table_->ApplySettings(nullptr);
  table_->ClearSettings();
  EXPECT_FALSE(table_->HasSettings());
}

// A table whose teams the test chooses.
class TeamTable : public CGameTable {
 public:
  using CGameTable::CGameTable;
  // Copies the teams in chair order. The list must not be longer than the table's array, and
  // entries it does not cover keep their value.
  void SetTeams(std::initializer_list<int32_t> teams) { std::copy(teams.begin(), teams.end(), teams_); }
  void SetStart(int32_t chair) { startChair_ = chair; }
  // Sets kind 1 directly, for the case where the start team won; the two calls used below for the
  // other kinds give 2, 4 and 8.
  void SetEndKindForTest(int32_t kind) { endKind_ = kind; }
};

TEST(TableTeams, CountsAndWalks) {
  plat::VirtualClock clock;
  plat::ScopedClock scope(&clock);
  TeamTable table(-1, -1, 1, 4, 1, 0);
  // Chairs 0 and 2 are one team, chair 1 is alone in another, and chair 3 has none. The -1 is not
  // counted as a group, so there are two groups, and asking for the size of group -1 gives 0.
  table.SetTeams({0, 1, 0, -1});
  EXPECT_EQ(table.CountGroups(), 2);
  EXPECT_EQ(table.CountGroupChairs(0), 2);
  EXPECT_EQ(table.CountGroupChairs(-1), 0);
  EXPECT_EQ(table.CountGroupChairs(8), 0);
  EXPECT_EQ(table.CountOtherGroupChairs(0), 1);  // the team -1 chair is not counted
  // The ring runs 0 -> 3 -> 2 -> 1.
  EXPECT_EQ(table.FindNextInGroup(0, 0), 2);
  // The walk from chair 0 meets chair 3 first. Having no team, it counts as not in group 0 here,
  // although CountOtherGroupChairs leaves it out.
  EXPECT_EQ(table.FindNextNotInGroup(0, 0), 3);
  EXPECT_EQ(table.FindNextInGroup(1, 1), -1);
  EXPECT_EQ(table.FindNextInGroup(-1, 0), -1);
  // Four groups on four chairs means that each chair is now a group of its own.
  EXPECT_EQ(table.SetGroups(), 4);
  EXPECT_EQ(table.CountGroups(), 4);
}

TEST(TableTeams, StartSideByEndKind) {
  plat::VirtualClock clock;
  plat::ScopedClock scope(&clock);
  TeamTable table(-1, -1, 1, 4, 1, 0);
  table.SetTeams({0, 1, 0, 1});
  table.SetStart(2);
  struct Case {
    int32_t kind;  // 0 none, 1 start team won, 2 draw, 4 / 8 start team lost
    int32_t chair0, chair1;
  };
  // The start chair 2 belongs to team 0, as does chair 0. When the start team won, chair 0 gets 1;
  // when it lost, chair 1 of the other team does. Without a winner nobody gets it, so the answer
  // depends on the outcome as well as on the team.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {4, 0, 1}, {8, 0, 1}};
  for (const auto& c : cases) {
    if (c.kind == 2) {
      table.SetDrawEnd(0);
    } else if (c.kind == 4 || c.kind == 8) {
      EXPECT_EQ(table.SetEndKind(0, c.kind == 8), c.kind);
    } else {
      // This reset clears the end kind but must keep the teams set above, since the later cases
      // still rely on them.
      table.Reset(0);  // end kind 0
      if (c.kind == 1) table.SetEndKindForTest(1);
    }
    EXPECT_EQ(table.IsOnStartSide(nullptr, 0, 0), c.chair0) << "kind " << c.kind;
    EXPECT_EQ(table.IsOnStartSide(nullptr, 0, 1), c.chair1) << "kind " << c.kind;
    EXPECT_EQ(table.IsOnStartSide(nullptr, 0, -1), 0);
  }
}

TEST(TableTeams, SharesAndPairFactors) {
  plat::VirtualClock clock;
  plat::ScopedClock scope(&clock);
  TeamTable table(-1, -1, 1, 4, 1, 0);
  // No teams yet: nobody is on the other side, and nothing is divided by zero.
  EXPECT_EQ(table.ShareOfAmount(1, 0, 100), 0);
  // Chair 0 is alone against three. The shares 34, 33 and 33 add up to 100 again, so the remainder
  // of the division is not lost.
  table.SetTeams({0, 1, 1, 1});
  // 100 among three: 33 each, the remainder to the first after the payer
  // (chair 3 on the ring 0 -> 3 -> 2 -> 1).
  EXPECT_EQ(table.ShareOfAmount(3, 0, 100), 34);
  EXPECT_EQ(table.ShareOfAmount(2, 0, 100), 33);
  EXPECT_EQ(table.ShareOfAmount(0, 0, 100), 0);
  EXPECT_EQ(table.ShareOfAmount(1, -1, 100), 0);
  // A chair paired with itself gets the negated amount, chairs of different teams get 1, and
  // chairs of the same team get 0.
  EXPECT_EQ(table.PairFactor(2, 2, 50), -50);
  EXPECT_EQ(table.PairFactor(0, 1, 50), 1);
  EXPECT_EQ(table.PairFactor(1, 2, 50), 0);
  // INT32_MIN has no positive counterpart in 32 bits, so the result stops at INT32_MAX.
  EXPECT_EQ(table.Negate(INT32_MIN), INT32_MAX);
}

// Chairs 1 and 2 agree to chair 0, and chair 3 is excused, which counts as agreement. The answers
// belong to the one who asked, so they do not help chair 1, and a bad chair is never agreed to.
TEST_F(TableTest, AllOthersAgreed) {
  EXPECT_FALSE(table_->AllOthersAgreed(0));
  table_->SetAnswer(0, 1, 1);
  table_->SetAnswer(0, 2, 1);
  table_->SetExcused(3, 1);
  EXPECT_TRUE(table_->AllOthersAgreed(0));
  EXPECT_FALSE(table_->AllOthersAgreed(1));
  EXPECT_FALSE(table_->AllOthersAgreed(-1));
}

// Some options need every chair and others just one. Bit 0x4 must be in all four words before the
// first test turns false, while 0x400 at chair 3 alone is enough. The match bits likewise hold for
// the whole table when a single chair has them.
TEST_F(TableTest, OptionTestsLookAtEveryChair) {
  EXPECT_TRUE(table_->TestNotAllOptionA4());
  for (int chair = 0; chair < 4; ++chair) table_->SetPlayerOption(chair, 0x4);
  EXPECT_FALSE(table_->TestNotAllOptionA4());
  EXPECT_FALSE(table_->TestOptionA400());
  table_->SetPlayerOption(3, 0x404);
  EXPECT_TRUE(table_->TestOptionA400());
  EXPECT_FALSE(table_->IsMatchTable());
  table_->SetChairOption(1, 0x1000 | 0x2);
  EXPECT_TRUE(table_->IsMatchTable());
  EXPECT_TRUE(table_->IsFullTableMatch());
  EXPECT_FALSE(table_->SkipLevelTitles());
}

// A bound of zero or less gives 0, as does a bound of 1, so callers need no check of their own
// before drawing. Two tables with the same seed choose the same start chairs.
TEST_F(TableTest, RandomBelowIsDefinedForEveryBound) {
  EXPECT_EQ(table_->RandomBelow(0), 0);
  EXPECT_EQ(table_->RandomBelow(-3), 0);
  EXPECT_EQ(table_->RandomBelow(1), 0);
  for (int i = 0; i < 100; ++i) {
    const int32_t v = table_->RandomBelow(4);
    EXPECT_TRUE(v >= 0 && v < 4);
  }
  CGameTable a(-1, -1, 1, 4, 1, 0), b(-1, -1, 1, 4, 1, 0);
  a.SeedRandom(9);
  b.SeedRandom(9);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.ChooseStartChair(), b.ChooseStartChair());
}

// The generator is seeded on first use: tables never seeded by hand still
// draw unpredictable, distinct sequences, and a seed given later wins.
TEST(TableRandom, UnseededTablesDrawApartAndALateSeedWins) {
  // Both generators have already drawn when the seed arrives. The equal draws afterwards show that
  // seeding replaces the whole state, whatever was drawn before.
  CGameTable a(-1, -1, 1, 4, 1, 0), b(-1, -1, 1, 4, 1, 0);
  EXPECT_NE(a.GetRng().Next64(), b.GetRng().Next64());
  a.SeedRandom(5);
  b.SeedRandom(5);
  EXPECT_EQ(a.GetRng().Next64(), b.GetRng().Next64());
}

TEST(TableFreeFunctions, SmallHelpers) {
  const int32_t minusOnes[3] = {-1, -1, -1};
  const int32_t values[4] = {3, -1, 5, 0};
  // An entry of -1 means empty, so searching for -1 finds nothing even in an array full of them. A
  // 0 is an ordinary value and is found.
  EXPECT_EQ(ContainsInt(minusOnes, 3, -1), 0);
  EXPECT_EQ(ContainsInt(values, 4, 5), 1);
  EXPECT_EQ(ContainsInt(values, 4, 0), 1);
  EXPECT_EQ(ContainsInt(values, 4, 4), 0);
  int32_t untouched[2] = {7, 7};
  EXPECT_EQ(FillMinusOne(untouched, 0), -1);
  EXPECT_EQ(untouched[0], 7);
  EXPECT_EQ(FillMinusOne(untouched, 2), -1);
  EXPECT_EQ(untouched[1], -1);
  // Each count in have must reach the one in need. The 9 at index 0 is ignored, so need is
  // covered, but 3 wanted at index 1 against 2 is not.
  const int32_t have[4] = {0, 2, 0, 1};
  const int32_t need[4] = {9, 2, 0, 1};  // index 0 is not compared
  const int32_t tooMany[4] = {0, 3, 0, 0};
  EXPECT_EQ(CoversCounts(have, need, 4), 1);
  EXPECT_EQ(CoversCounts(have, tooMany, 4), 0);
  const uint32_t words[3] = {0x6, 0x4, 0x4004};
  EXPECT_EQ(AllHaveBit4(words, 3), 1);
  EXPECT_EQ(AllHaveBit2(words, 3), 0);
  EXPECT_EQ(AnyHasBits(words, 3, 0x4004), 1);
  EXPECT_EQ(AllHaveBit4000(words, 3), 0);
  // The sum stops at INT32_MAX and does not wrap to a negative number. The -1 in values is added
  // like any other entry: 3 - 1 + 5 + 0 = 7.
  const int32_t big[2] = {INT32_MAX, INT32_MAX};
  EXPECT_EQ(SumInts(big, 2), INT32_MAX);
  EXPECT_EQ(SumInts(values, 4), 7);
}

}  // namespace
