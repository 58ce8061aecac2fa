// Turn timing, the time tests at their exact boundaries, the countdown and
// the start of a game with every start code.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <functional>

#include "rules/GameTable.h"
#include "tests/rules/TableTestSupport.h"

namespace {

using table_test::MakePlayer;
using TimingTest = table_test::TableFixture<>;

// Rows are probed at two neighbouring milliseconds: at justBefore the test must still answer 0,
// and one millisecond later it must answer 1. An off-by-one in a comparison, such as >= in place
// of >, therefore fails its row.
TEST_F(TimingTest, TimeTestsAtTheirBoundaries) {
  struct Case {
    const char* name;
    std::function<void(CGameTable&)> setup;
    std::function<int32_t(CGameTable&)> test;
    uint64_t justBefore;  // ms after set-up at which the test is still 0
  };
  // Declared outside the table because the idle row's lambda captures it by reference, so it must
  // outlive the loop. Only idleCheck is set; the other members stay zero.
  MatchTableRecord idleSwitch{};
  idleSwitch.idleCheck = 1;
  // A 30 s turn has a limit of 31000 ms. IsTurnOver answers 1 on reaching it (30999 is still 0),
  // while IsChairTurnOver needs it passed (31000 is still 0). Overtime while playing begins at 2 x
  // 31000 + 10000 = 72000 ms. The 120 s and 60 s tests also turn to 1 only one millisecond after
  // the full time.
  const Case cases[] = {
      {"turn over at the limit", [](CGameTable& t) { t.SetTurn(2, 30); },
       [](CGameTable& t) { return t.IsTurnOver(); }, 30999},
      {"overtime while playing at twice the limit plus 10 s",
       [](CGameTable& t) {
         // The playing status selects the limit derived from the turn; without it the fixed 120 s
         // rule would apply and the row would fail at 72000 ms.
         t.AddStatus(kStatusPlaying);
         t.SetTurn(2, 30);
       },
       [](CGameTable& t) { return t.IsOvertime(); }, 71999},
      {"overtime while not playing after 120 s", [](CGameTable& t) { t.SetStatus(0); },
       [](CGameTable& t) { return t.IsOvertime(); }, 120000},
      {"idle too long with the record's switch", [&](CGameTable& t) { t.ApplySettings(&idleSwitch); },
       [](CGameTable& t) { return t.IsIdleTooLong(); }, 60000},
      {"chair turn over past the limit", [](CGameTable& t) { t.SetTurn(1, 30); },
       [](CGameTable& t) { return t.IsChairTurnOver(1); }, 31000},
  };
  for (const auto& c : cases) {
    // Both calls are needed between rows: the idle row applies a settings record that must not
    // reach the row after it, and the reset drops the turn left by the row before.
    table_->Reset(1);
    table_->ClearSettings();
    c.setup(*table_);
    Advance(c.justBefore);
    EXPECT_EQ(c.test(*table_), 0) << c.name;
    Advance(1);
    EXPECT_EQ(c.test(*table_), 1) << c.name;
  }
}

// Without the record's switch, even 1000 s without activity does not count as idle, although the
// limit is 60 s once the switch is on.
TEST_F(TimingTest, IdleTestNeedsTheSwitchAndAutomaticChairsAreOverAtOnce) {
  Advance(1000000);
  EXPECT_EQ(table_->IsIdleTooLong(), 0);
  table_->SetTurn(3, 30);
  // The clock does not move after SetTurn, so no turn time has been used and only the automatic
  // flag can make the chair's turn over. The flag leaves the limit itself at (30 + 1) x 1000 ms,
  // and a chair of -1 answers 0.
  table_->SetChairFlags(3, kChairAutomatic);
  EXPECT_EQ(table_->IsChairTurnOver(3), 1);
  EXPECT_EQ(table_->IsChairTurnOver(-1), 0);
  EXPECT_EQ(table_->GetTurnLimit(), 31000u);
}

// Time is credited to the chair that loses the turn, at the moment it moves. Chair 0 holds it for
// 1500 ms and chair 3 for 700 + 100 = 800 ms.
TEST_F(TimingTest, ThinkTimeIsCreditedWhenTheTurnLeaves) {
  table_->SetTurn(0, 30);
  Advance(1500);
  table_->SetCurrentChair(3);
  Advance(700);
  // Taken before the repeated grant below: naming the present holder again must not restart its
  // clock.
  const uint32_t grant = table_->GetTurnGrantTime();
  Advance(100);
  EXPECT_EQ(table_->SetCurrentChair(3), 3);  // the holder again: nothing changes
  EXPECT_EQ(table_->GetTurnGrantTime(), grant);
  // SetTurn passes the turn on just as SetCurrentChair does, so this call credits chair 3, and it
  // also replaces the limit with (10 + 1) x 1000 ms.
  table_->SetTurn(2, 10);
  EXPECT_EQ(table_->GetThinkTime(0), 1500);
  EXPECT_EQ(table_->GetThinkTime(3), 800);
  EXPECT_EQ(table_->GetTurnLimit(), 11000u);
  // A turn given to no chair writes no per-chair slot.
  EXPECT_EQ(table_->SetTurn(-1, 30), -1);
  // Chair 2 lost the turn in the same millisecond it got it, so its credit is zero.
  EXPECT_EQ(table_->GetThinkTime(2), 0);
}

// GetActingChair answers the chair asked about while the turn is young, and the chair on turn once
// the given seconds have passed. With 5 s, chair 2 still acts for itself at 0 ms but yields to
// chair 1 at 5001 ms; restarting the turn clock opens the period again.
TEST_F(TimingTest, ActingChairAndGraces) {
  table_->SetTurn(1, 30);
  EXPECT_EQ(table_->GetActingChair(1, 5), 1);
  EXPECT_EQ(table_->GetActingChair(2, 5), 2);
  Advance(5001);
  EXPECT_EQ(table_->GetActingChair(2, 5), 1);
  table_->RestartTurnClock();
  EXPECT_EQ(table_->GetActingChair(2, 5), 2);

  // The seat time is on the same tick clock that Advance moves. It is recorded before the switch
  // goes on, to show that a fresh seat time alone gives no grace.
  table_->SetSeatTime(2, plat::GetTickCount());
  EXPECT_EQ(table_->IsWithinSeatGrace(2, 10), 0);  // switch off
  table_->SetSeatGrace(1);
  EXPECT_EQ(table_->IsWithinSeatGrace(2, 10), 1);
  EXPECT_EQ(table_->IsWithinSeatGrace(3, 10), 0);  // never seated
  EXPECT_EQ(table_->IsWithinSeatGrace(-1, 10), 0);
  // The grace ends at exactly 10 s: 10000 ms after sitting down is already outside it.
  Advance(10000);
  EXPECT_EQ(table_->IsWithinSeatGrace(2, 10), 0);
}

TEST_F(TimingTest, ElapsedSecondsOfTheTurnSentToClients) {
  struct Case {
    int32_t wait;
    uint64_t elapsedMs;
    int32_t expected;
  };
  // Whole seconds are rounded down (9999 ms gives 9) and capped at the wait less 5, so 40 s of a
  // 30 s wait gives 25. A wait of 5 leaves a cap of 0, and for waits of 3 or 0 the negative cap
  // becomes 0 as well.
  const Case cases[] = {{30, 40000, 25}, {30, 9999, 9}, {5, 3000, 0}, {3, 10000, 0}, {0, 10000, 0}};
  for (const auto& c : cases) {
    table_->RestartTurnClock();
    Advance(c.elapsedMs);
    EXPECT_EQ(table_->GetTurnElapsedSeconds(c.wait), c.expected) << c.wait << " s wait";
  }
  // The last row left 10 s on the turn clock, which a 30 s wait would report as 10. The answer 0
  // therefore shows that the reset withdrew the grant.
  table_->Reset(0);
  EXPECT_EQ(table_->GetTurnElapsedSeconds(30), 0);  // no turn granted
}

// A start of 0 means no start time: the call returns 0 but still writes both outputs, which is why
// they begin at -1. Otherwise 125000 ms gives 125 s and 125 / 60 = 2 whole minutes.
TEST_F(TimingTest, PlayTimeAndElapsedSeconds) {
  int32_t seconds = -1, minutes = -1;
  EXPECT_EQ(ElapsedSeconds(0, &seconds, &minutes, 100), 0);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(minutes, 0);
  const uint32_t start = plat::GetTickCount();
  Advance(125000);
  EXPECT_EQ(ElapsedSeconds(start, &seconds, &minutes, 1000), 1);
  EXPECT_EQ(seconds, 125);
  EXPECT_EQ(minutes, 2);
  // Passing the cap does not change the return value, so a caller has to look at the seconds to
  // notice it.
  EXPECT_EQ(ElapsedSeconds(start, &seconds, &minutes, 124), 1);
  EXPECT_EQ(seconds, 0);  // above the cap counts as nothing
}

// The base table refuses to start a countdown, as the plain table below shows; overriding this one
// answer is enough to enable it.
class CountdownTable : public CGameTable {
 public:
  using CGameTable::CGameTable;
  int32_t IsCountdownEnabled() const override { return 1; }
};

// GetCountdownLeft takes the present tick as an argument, so the clock can stand still. Of 10 s,
// 500 ms leaves 9.5, rounded down to 9, and 3000 ms leaves 7. After 11000 ms the result would be
// negative, but a running countdown reports no less than 2.
TEST(TableCountdown, LeftSecondsAndItsFloor) {
  plat::VirtualClock clock(5000);
  plat::ScopedClock scope(&clock);
  CGameTable plain(-1, -1, 1, 4, 1, 0);
  EXPECT_EQ(plain.StartCountdown(1, 10), 0);

  CountdownTable table(-1, -1, 1, 4, 1, 0);
  EXPECT_EQ(table.StartCountdown(1, 0), 0);
  EXPECT_EQ(table.StartCountdown(1, 10), 1);
  EXPECT_EQ(table.StartCountdown(1, 10), 0);  // already running
  EXPECT_TRUE(table.IsCountingDown());
  const uint32_t start = plat::GetTickCount();
  EXPECT_EQ(table.GetCountdownLeft(start + 500), 9);
  EXPECT_EQ(table.GetCountdownLeft(start + 3000), 7);
  EXPECT_EQ(table.GetCountdownLeft(start + 11000), 2);
  EXPECT_EQ(table.GetCountdownSeconds(), 10);
  // A first argument of 0 stops the countdown. The floor of 2 no longer applies then, and the time
  // left is 0.
  EXPECT_EQ(table.StartCountdown(0, 0), 1);
  EXPECT_FALSE(table.IsCountingDown());
  EXPECT_EQ(table.GetCountdownLeft(start + 500), 0);
}

// ---- StartGame ----

GameStartParams OpenParams() {
  // Limits wide enough for the seated players' score of 100 and for a first game, so a test can
  // tighten one of them and know which check answered.
  GameStartParams p;
  p.minScore = -1000000;
  p.maxScore = 1000000;
  p.maxPlayerGames = 1000;
  p.maxTableGames = 1000;
  p.stakeUnit = 1;
  return p;
}

TEST_F(TimingTest, EveryStartCodeWithItsChair) {
  // Not a chair number, so a chair output that StartGame leaves alone can be told from one it
  // wrote.
  constexpr int32_t kUnwritten = -77;
  struct Case {
    const char* name;
    std::function<void(CGameTable&, GameStartParams&)> setup;
    int32_t code;
    int32_t chair;
  };
  // Option 0x4 on all four chairs makes it a silver game; the silver minimum is checked only then.
  auto silverGame = [](CGameTable& t) {
    for (int c = 0; c < 4; ++c) t.SetPlayerOption(c, 0x4);
  };
  // Score and silver limits are inclusive: exactly 100 or exactly 1000 passes. The game limits
  // must leave room for the game being started, so 5 games played with a limit of 5 are refused. A
  // chair is reported only when one chair is the cause; the table's round limit and a shortage of
  // ready players leave it unwritten.
  const Case cases[] = {
      {"all seated", [](CGameTable&, GameStartParams&) {}, 1, kUnwritten},
      {"empty chair", [](CGameTable& t, GameStartParams&) { t.StandUp(103, 1); }, GE_START_SEAT_EMPTY, 2},
      {"silver below the minimum",
       [&](CGameTable& t, GameStartParams& p) {
         silverGame(t);
         p.minSilver = 1000;
         t.GetPlayer(1)->silver = 999;
       },
       GE_START_NO_SILVER, 1},
      {"silver exactly at the minimum",
       [&](CGameTable& t, GameStartParams& p) {
         silverGame(t);
         p.minSilver = 1000;
       },
       1, kUnwritten},
      {"silver ignored without the silver game",
       [](CGameTable& t, GameStartParams& p) {
         p.minSilver = 1000;
         t.GetPlayer(1)->silver = 0;
       },
       1, kUnwritten},
      {"score below the minimum",
       [](CGameTable& t, GameStartParams& p) {
         p.minScore = 100;
         t.GetPlayer(3)->score = 99;
       },
       GE_START_SCORE_LOW, 3},
      {"score exactly at both limits", [](CGameTable&, GameStartParams& p) { p.minScore = p.maxScore = 100; },
       1, kUnwritten},
      {"score above the maximum",
       [](CGameTable& t, GameStartParams& p) {
         p.maxScore = 100;
         t.GetPlayer(0)->score = 101;
       },
       GE_START_SCORE_HIGH, 0},
      {"a player's games above the limit",
       [](CGameTable& t, GameStartParams& p) {
         p.maxPlayerGames = 5;
         t.GetPlayer(2)->gamesPlayed = 5;
       },
       GE_START_PLAYER_ROUNDS, 2},
      {"the table's games above the limit", [](CGameTable&, GameStartParams& p) { p.maxTableGames = 0; },
       GE_START_TABLE_ROUNDS, kUnwritten},
      {"match table short of ready players",
       [](CGameTable& t, GameStartParams& p) {
         // Option 0x1000 on chair 0 is what makes the ready count matter. Two ready chairs against
         // a minimum of 3 give the empty-seat code although all four chairs are taken.
         t.SetChairOption(0, 0x1000);
         t.SetChairReady(0);
         t.SetChairReady(2);
         p.minReadyPlayers = 3;
       },
       GE_START_SEAT_EMPTY, kUnwritten},
  };
  for (const auto& c : cases) {
    // A new table for each row, since the set-ups change players, options and ready marks. Players
    // must be seated before the set-up runs, because it writes through GetPlayer.
    table_ = std::make_unique<CGameTable>(-1, 7, 1, 4, 1, 0, 3);
    SeatPlayers(4);
    GameStartParams params = OpenParams();
    c.setup(*table_, params);
    int32_t chair = kUnwritten;
    EXPECT_EQ(table_->StartGame(&chair, params), c.code) << c.name;
    EXPECT_EQ(chair, c.chair) << c.name;
    EXPECT_EQ(table_->IsPlaying() != 0, c.code == 1) << c.name;
  }
}

// Without partner rules in this base table, each chair is its own team. The game id is 30
// lowercase hex digits, and the period after the start excludes its end: 10000 ms is already
// outside 10 s.
TEST_F(TimingTest, ASuccessfulStartRunsTheStartSequence) {
  SeatPlayers(4);
  int32_t chair = -1;
  ASSERT_EQ(table_->StartGame(&chair, OpenParams()), 1);
  EXPECT_EQ(table_->GetStatus(), kStatusPlaying);
  EXPECT_EQ(table_->GetRoundNumber(), 1);
  EXPECT_EQ(table_->HasPlayedFirstGame(nullptr, 0), 1);
  EXPECT_EQ(table_->GetCurrentChair(), table_->GetStartChair());
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(table_->GetTeam(c), c);
    EXPECT_EQ(table_->GetPlayer(c)->gamesPlayed, 1);
  }
  const char* id = table_->GetGameId();
  ASSERT_EQ(std::strlen(id), 30u);
  for (const char* p = id; *p; ++p) EXPECT_TRUE(std::isxdigit(*p) && !std::isupper(*p));
  EXPECT_EQ(table_->GetBaseScore(), 5);  // every score is 100: level 4
  EXPECT_EQ(table_->IsWithinGameStart(10), 1);
  Advance(10000);
  EXPECT_EQ(table_->IsWithinGameStart(10), 0);
}

TEST_F(TimingTest, MatchTableStartsWithTheReadyAndSitsOutTheRest) {
  SeatPlayers(4);
  table_->SetChairOption(0, 0x1000);
  table_->SetChairReady(0);
  table_->SetChairReady(2);
  GameStartParams params = OpenParams();
  params.minReadyPlayers = 2;
  int32_t chair = -1;
  ASSERT_EQ(table_->StartGame(&chair, params), 1);
  // Only chairs 0 and 2 are ready, which meets the minimum of 2, so chairs 1 and 3 stay seated but
  // are marked as sitting out.
  const int32_t sitsOut[4] = {0, 1, 0, 1};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(table_->GetPlayer(c)->sitsOut, sitsOut[c]) << c;
    EXPECT_EQ(table_->GetSitOutCount(c), sitsOut[c]) << c;
    // The snapshot holds only the players taking part.
    EXPECT_EQ(table_->GetMatchSlot(c)->userId, sitsOut[c] ? 0u : 101u + c) << c;
  }
}

// The score of 100 fails the minimum of 200, but by then the round has been counted and the
// parameters stored. A caller must not take a refused start as one that changed nothing; only the
// status and the game id are untouched.
TEST_F(TimingTest, AFailedStartKeepsWhatItsEarlierStepsDid) {
  SeatPlayers(4);
  GameStartParams params = OpenParams();
  params.minScore = 200;
  int32_t chair = -1;
  EXPECT_EQ(table_->StartGame(&chair, params), GE_START_SCORE_LOW);
  EXPECT_EQ(table_->GetRoundNumber(), 1);
  EXPECT_EQ(table_->GetStartParams().minScore, 200);
  EXPECT_EQ(table_->GetStatus(), 0u);
  EXPECT_STREQ(table_->GetGameId(), "");
}

// The round a match record continues comes from the server: the count stops
// at the largest round instead of wrapping.
TEST_F(TimingTest, RoundNumberStopsAtTheLargestRound) {
  SeatPlayers(4);
  MatchTableRecord record{};
  record.continueRound = INT32_MAX;
  table_->ApplySettings(&record);
  GameStartParams params = OpenParams();
  // The usual limit of 1000 table games would refuse this round before the count could be
  // examined.
  params.maxTableGames = INT32_MAX;
  int32_t chair = -1;
  EXPECT_EQ(table_->StartGame(&chair, params), 1);
  EXPECT_EQ(table_->GetRoundNumber(), INT32_MAX);
}

TEST_F(TimingTest, StakeOnlyInASilverGameWithoutTheNoStakeOption) {
  for (uint32_t options : {1u, 1u | kTableNoStake}) {
    // The options are fixed at construction, so each value needs its own table. The two tables
    // differ only in the no-stake bit.
    table_ = std::make_unique<CGameTable>(-1, 0, 1, 4, options, 0, 3);
    SeatPlayers(4, 100, 800);
    for (int c = 0; c < 4; ++c) table_->SetPlayerOption(c, 0x4);
    GameStartParams params = OpenParams();
    params.stakeUnit = 10;
    int32_t chair = -1;
    ASSERT_EQ(table_->StartGame(&chair, params), 1);
    EXPECT_TRUE(table_->IsSilverGame());
    // The condition groups as (options & kTableNoStake) ? 0 : 80. The option removes the stake but
    // leaves the game a silver game.
    EXPECT_EQ(table_->GetStake(), options & kTableNoStake ? 0 : 80) << options;  // 2^3 x 1 x 10
  }
}

// BeginGame prepares the next game with the same people: the status and game id are cleared and a
// start chair is chosen, but nobody has the turn until the game starts.
TEST_F(TimingTest, BeginGameKeepsPlayersAndChoosesTheStartChair) {
  SeatPlayers(4);
  int32_t chair = -1;
  ASSERT_EQ(table_->StartGame(&chair, OpenParams()), 1);
  const int32_t words[2] = {11, 22};
  EXPECT_EQ(table_->BeginGame(words, 0), 1);
  EXPECT_EQ(table_->GetStatus(), 0u);
  EXPECT_EQ(table_->GetUserCount(), 4);
  EXPECT_STREQ(table_->GetGameId(), "");
  EXPECT_TRUE(table_->IsValidChair(table_->GetStartChair()));
  EXPECT_EQ(table_->GetCurrentChair(), -1);
}

}  // namespace
