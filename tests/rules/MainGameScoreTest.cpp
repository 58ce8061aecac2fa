// Scoring of a decided game: the end-of-game transfer of points, bonus
// payments, the one- or two-point win, the zero-sum guard, the scaling into
// score and silver, the 30-game history, and the side the result names.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

#include "tests/rules/RefereeTestSupport.h"

namespace referee_test {
namespace {

using Chairs = std::array<int32_t, 4>;

// Sets up games that are over and scores them without playing a card. SetGame fixes the teams as
// 0/2 against 1/3 with chair 0 as start chair, and Score returns the changes by chair.
class ScoreTest : public RefereeFixture {
 public:
  // A decided game: captured points, finish ranks (0: not out), bonuses.
  void SetGame(const Chairs& captured, const Chairs& ranks, const Chairs& bonus,
               const std::map<int32_t, std::string>& held = {}) {
    SetHands(held, 0);
    SetTeams({0, 1, 0, 1});
    rules_.startChair_ = 0;
    for (int32_t chair = 0; chair < 4; ++chair) {
      Seat(chair).capturedPoints = captured[chair];
      Seat(chair).bonusCount = bonus[chair];
      State().finishRank[chair] = ranks[chair];
      State().finished[chair] = ranks[chair] != 0 ? 1 : 0;
    }
    // Runs after the given ranks are in, since it fills the zeros behind them: {1, 0, 0, 0}
    // becomes 1, 2, 3, 4. The finished flags keep telling who really went out.
    rules_.AssignRemainingRanks();
    rules_.decidedByPlay_ = 1;
  }

  Chairs Score(GameResult* out = nullptr) {
    GameResult result{};
    // The table part is passed with the size of the whole result, because the captured points
    // written back lie outside that part.
    EXPECT_EQ(rules_.ComputeScores(&result.table, sizeof result, 0, result.table.scoreArea), 1);
    if (out) *out = result;
    return {result.table.scoreArea[0], result.table.scoreArea[1], result.table.scoreArea[2],
            result.table.scoreArea[3]};
  }
};

struct ScoreCase {
  const char* what;
  Chairs captured;
  Chairs ranks;
  Chairs bonus;
  std::map<int32_t, std::string> held;
  Chairs changes;
  // Captured points after the end-of-game transfer, which the winning side is judged by.
  Chairs pointsAfter;
};

TEST_F(ScoreTest, ChangesFromBonusesAndTheWinningSide) {
  // Two rows traced. First and second on one side: chair 0 adds the others' 40 + 30 and their
  // hands of 15 + 15 to his 60, which makes 160, and with his partner's 40 all 200, so the unit is
  // 2. Last out on the first's side: chair 2's 30 points go to chair 0 and his king to chair 3,
  // giving 80 against 40 + 30.
  const ScoreCase cases[] = {
      {"120 against 80", {60, 50, 60, 30}, {1, 0, 0, 0}, {}, {}, {1, -1, 1, -1}, {60, 50, 60, 30}},
      {"team 1 with all 200", {0, 100, 0, 100}, {0, 1, 0, 0}, {}, {}, {-2, 2, -2, 2}, {0, 100, 0, 100}},
      {"100 against 100: bonus only",
       {50, 50, 50, 50},
       {1, 0, 0, 0},
       {0, 0, 1, 0},
       {},
       {-1, -1, 3, -1},
       {50, 50, 50, 50}},
      {"bonus 3 paid by every other chair",
       {60, 50, 60, 30},
       {1, 0, 0, 0},
       {3, 0, 0, 0},
       {},
       {10, -4, -2, -4},
       {60, 50, 60, 30}},
      {"first and second on one side take the rest",
       {60, 40, 40, 30},
       {1, 0, 2, 0},
       {},
       {{1, "5d 10d"}, {3, "Kd 5c"}},
       {2, -2, 2, -2},
       {160, 0, 40, 0}},
      {"first and second on opposite sides: the second's partner loses his points",
       {40, 30, 50, 70},
       {1, 2, 0, 0},
       {},
       {},
       {1, -1, 1, -1},
       {40, 30, 50, 0}},
      {"last out on the first's side: his hand goes to the second",
       {50, 40, 30, 20},
       {1, 3, 0, 2},
       {},
       {{2, "Kd"}},
       {1, -1, 1, -1},
       {80, 40, 0, 30}},
  };
  for (const ScoreCase& c : cases) {
    SetGame(c.captured, c.ranks, c.bonus, c.held);
    GameResult result{};
    EXPECT_EQ(Score(&result), c.changes) << c.what;
    const Chairs after = {result.capturedPoints[0], result.capturedPoints[1], result.capturedPoints[2],
                          result.capturedPoints[3]};
    EXPECT_EQ(after, c.pointsAfter) << c.what;
  }
  EXPECT_EQ(ReadLogs().find("错误的记分错误，记分总和不为0!"), std::string::npos);
}

TEST_F(ScoreTest, ChangesThatDoNotAddUpToZeroAreLoggedAndCleared) {
  SetGame({60, 40, 60, 40}, {1, 0, 0, 0}, {});
  // Three winners at +1 and one loser at -1 add up to 2, so the guard clears the four changes
  // instead of paying them out.
  SetTeams({0, 0, 0, 1});  // three against one
  EXPECT_EQ(Score(), (Chairs{0, 0, 0, 0}));
  EXPECT_NE(ReadLogs().find("错误的记分错误，记分总和不为0!"), std::string::npos);
}

TEST_F(ScoreTest, GameNotDecidedByPlayScoresNothingAndNumbersTheRanks) {
  SetGame({60, 40, 60, 40}, {1, 0, 0, 0}, {2, 0, 0, 0});
  // Must follow SetGame, which sets the flag. Neither the 120 to 80 lead nor the bonus of 2 pays
  // anything then, and the ranks are overwritten with the chair numbers from 0.
  rules_.decidedByPlay_ = 0;
  EXPECT_EQ(Score(), (Chairs{0, 0, 0, 0}));
  EXPECT_EQ(
      (Chairs{State().finishRank[0], State().finishRank[1], State().finishRank[2], State().finishRank[3]}),
      (Chairs{0, 1, 2, 3}));
}

// Random decided games of two against two: the changes always add up to 0,
// and apart from the bonus payments every chair moves by the same unit, 2
// exactly when the winners hold all 200 points.
TEST_F(ScoreTest, RandomGamesAlwaysScoreZeroSum) {
  // The fixed seed gives the same 2000 games in each run, so a failing iteration can be repeated.
  plat::Rng rng(99);
  for (int iteration = 0; iteration < 2000; ++iteration) {
    Chairs captured{}, ranks{}, bonus{};
    int32_t left = 200;
    for (int32_t chair = 0; chair < 4; ++chair) {
      // Chair 3 takes what is left, so the four always start with 200 together.
      captured[chair] = chair == 3 ? left : static_cast<int32_t>(rng.Below(static_cast<uint32_t>(left) + 1));
      left -= captured[chair];
      bonus[chair] = static_cast<int32_t>(rng.Below(4));
    }
    Chairs order = {0, 1, 2, 3};
    for (int32_t i = 3; i > 0; --i) std::swap(order[i], order[rng.Below(static_cast<uint32_t>(i) + 1)]);
    // One to three chairs have gone out, in the shuffled order; the others keep 0 for SetGame to
    // fill.
    const int32_t out = 1 + static_cast<int32_t>(rng.Below(3));
    for (int32_t r = 0; r < out; ++r) ranks[order[r]] = r + 1;
    SetGame(captured, ranks, bonus);
    GameResult result{};
    const Chairs changes = Score(&result);
    ASSERT_EQ(std::accumulate(changes.begin(), changes.end(), 0), 0) << iteration;

    int32_t sums[2] = {};
    for (int32_t chair = 0; chair < 4; ++chair) sums[chair % 2] += result.capturedPoints[chair];
    // Less than 200 is possible, because the second's partner can lose his points without anyone
    // gaining them.
    ASSERT_LE(sums[0] + sums[1], 200);
    for (int32_t chair = 0; chair < 4; ++chair) {
      // A chair gets its bonus from three others and pays theirs: 3b - (total - b) = 4b - total.
      // With bonuses 3, 0, 0, 0 that is 9 for the first and -3 for the rest.
      const int32_t bonusPart = 4 * bonus[chair] - (bonus[0] + bonus[1] + bonus[2] + bonus[3]);
      const int32_t unit = changes[chair] - bonusPart;
      if (sums[0] == sums[1]) {
        ASSERT_EQ(unit, 0);
      } else {
        const int32_t winner = sums[0] > sums[1] ? 0 : 1;
        const int32_t size = sums[winner] == 200 ? 2 : 1;
        ASSERT_EQ(unit, chair % 2 == winner ? size : -size) << iteration;
      }
    }
  }
  EXPECT_EQ(ReadLogs().find("错误的记分错误，记分总和不为0!"), std::string::npos);
}

TEST_F(ScoreTest, BaseScoreAndStakeScaleTheChanges) {
  struct Case {
    int32_t baseScore;
    int32_t stake;
    int32_t change;
    int32_t score;
    int32_t silver;  // 7: left as it was
  };
  // Score is change times base score, silver is change times stake: -2 with 10 and 5 gives -20 and
  // -10. A stake of 0 leaves the silver untouched. 4 times 2^30 does not fit 32 bits, so the score
  // stops at the limit instead of wrapping round.
  const Case cases[] = {
      {10, 0, -2, -20, 7},           {10, 5, -2, -20, -10},          {1, 100, 3, 3, 300},
      {1 << 30, 0, 4, INT32_MAX, 7}, {1 << 30, 0, -4, INT32_MIN, 7},
  };
  for (const Case& c : cases) {
    GameResult result{};
    std::fill_n(result.table.silverChange, kMaxChairs, 7);
    result.table.scoreArea[1] = c.change;
    rules_.baseScore_ = c.baseScore;
    rules_.stake_ = c.stake;
    EXPECT_EQ(rules_.ApplyBaseScore(&result.table, sizeof result, result.table.scoreChange,
                                    result.table.silverChange),
              0);
    EXPECT_EQ(result.table.scoreChange[1], c.score);
    EXPECT_EQ(result.table.silverChange[1], c.silver);
  }
}

TEST_F(ScoreTest, HistoryKeepsThirtyGamesAndTheirTotals) {
  // Plays one game's result into chair 2's history; the rules are kept between calls, so the
  // entries build on each other.
  auto apply = [this](int32_t game, int32_t stake, int32_t score, int32_t silver) {
    GameResult result{};
    rules_.roundNumber_ = game;
    rules_.stake_ = stake;
    result.table.scoreChange[2] = score;
    result.table.silverChange[2] = silver;
    rules_.ApplyResult(&result.table, sizeof result);
  };
  apply(1, 0, 5, 500);
  EXPECT_EQ(rules_.scoreHistory_[2][0], 5);
  apply(2, 3, 6, 600);
  EXPECT_EQ(rules_.scoreHistory_[2][1], 600) << "silver counts when there is a stake";
  apply(31, 0, -4, 0);
  EXPECT_EQ(rules_.scoreHistory_[2][0], -4) << "game 31 takes the entry of game 1";
  // The total keeps the 5 of game 1 although its entry has been replaced, so it cannot be
  // recomputed from the thirty entries.
  EXPECT_EQ(rules_.scoreTotals_[2], 5 + 600 - 4);
  apply(0, 0, 9, 0);
  EXPECT_EQ(rules_.scoreTotals_[2], 601) << "no game counted yet: no history";
}

// The result record and the start-side test name the side the points made the
// winner, whichever side that is.
TEST_F(ScoreTest, EndKindNamesTheSideThatWon) {
  struct Case {
    const char* what;
    int32_t firstOut;
    int32_t player;  // plays his last card and decides the game
    Chairs captured;
    int32_t endKind;
    Chairs onStartSide;
    Chairs changes;
  };
  // In the last row chairs 0 and 2 hold 100 against 120 when the game is decided. Chair 3 is
  // second out against the first's side, so his partner's 20 are lost and it ends 100 to 100.
  const Case cases[] = {
      {"the start chair's side", 0, 2, {30, 50, 20, 0}, 1, {1, 0, 1, 0}, {1, -1, 1, -1}},
      {"the other side", 1, 3, {30, 50, 20, 0}, 4, {0, 1, 0, 1}, {-1, 1, -1, 1}},
      {"nobody: 100 against 100", 0, 3, {60, 20, 40, 100}, 2, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  // Indexed by chair. Only chair 3's 5c is worth points: in the first row it goes to the winners,
  // who end with 105 and not 200, hence a change of 1.
  const char* spare[] = {"4d", "6d", "8d", "5c"};
  for (const Case& c : cases) {
    std::map<int32_t, std::string> hands;
    for (int32_t chair = 0; chair < 4; ++chair) {
      if (chair != c.firstOut) hands[chair] = chair == c.player ? "Qd" : spare[chair];
    }
    SetHands(hands, c.player);
    SetTeams({0, 1, 0, 1});
    rules_.startChair_ = 0;
    State().finished[c.firstOut] = 1;
    State().finishRank[c.firstOut] = 1;
    for (int32_t chair = 0; chair < 4; ++chair) Seat(chair).capturedPoints = c.captured[chair];
    int32_t decided = 0;
    ASSERT_TRUE(Play(c.player, "Qd", &decided));
    ASSERT_EQ(decided, 1) << c.what;
    EXPECT_EQ(rules_.GetEndKind(), c.endKind) << c.what;
    // One record per chair: the points move once, the sides stay.
    GameResult first{};
    // Filled before the loop, so that chair 0's record too is compared with an earlier one. A
    // second transfer would show as different captured points.
    rules_.FillGameResult(&first.table, sizeof first, 0);
    for (int32_t chair = 0; chair < 4; ++chair) {
      GameResult result{};
      rules_.FillGameResult(&result.table, sizeof result, chair);
      EXPECT_EQ(std::memcmp(result.capturedPoints, first.capturedPoints, sizeof first.capturedPoints), 0);
      EXPECT_EQ(result.table.endKind, c.endKind) << c.what;
      EXPECT_EQ(result.table.onWinningSide, c.onStartSide[chair]) << c.what << " chair " << chair;
      EXPECT_EQ((Chairs{result.table.scoreArea[0], result.table.scoreArea[1], result.table.scoreArea[2],
                        result.table.scoreArea[3]}),
                c.changes)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace referee_test
