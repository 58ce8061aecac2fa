/*
 * Plays whole games between robots and tallies what happened. RunSelfPlay seats the players once
 * and keeps one rules object for the run, while each game gets a fresh SelfPlayGame with its own
 * robot hands. A turn first tries a play and falls back to a pass; both go through the referee's
 * request check before they take effect. The invariant checker looks at the table after the deal,
 * after each turn and at the result, and the same report collects the counts.
 */
#include "tools/SelfPlay.h"

#include <cinttypes>
#include <cstdio>

#include "platform/base/Clock.h"
#include "rules/RemotePlay.h"
#include "tools/SelfPlayChecks.h"
#include "tools/SelfPlayRobot.h"

namespace {

// A game of 108 cards ends long before this many plays and passes.
constexpr int32_t kMaxActionsPerGame = 2000;

std::string DescribeCards(const CardCombination& comb) {
  std::string text;
  // Bounded by the slot count as well, so a count larger than the array cannot read past it.
  for (int32_t i = 0; i < comb.count && i < COMBINATION_CARD_SLOTS; ++i) {
    text += (i ? " " : "") + std::to_string(comb.cards[i]);
  }
  return text;
}

// ---- One game ----

class SelfPlayGame {
 public:
  SelfPlayGame(CMainGameRules& rules, InvariantChecker& check, SelfPlayReport& report, bool verbose)
      : rules_(rules), check_(check), report_(report), verbose_(verbose) {}

  // Plays one game from the start through the game-over procedure; false when
  // it did not reach a decision.
  bool Play() {
    // The order matters: the deal is checked and the robots read their hands before the first
    // turn, and the game-over calls below run whether or not the game was decided.
    int32_t failChair = -1;
    if (rules_.StartGame(&failChair, SelfPlayStartParams()) != 1) {
      check_.Log("the game did not start");
      return false;
    }
    for (int32_t chair = 0; chair < kGameChairs; ++chair) rules_.AddDealBonus(chair);
    check_.CheckDeal(rules_);
    // Each robot keeps its own hand from here on, as a client does.
    for (int32_t chair = 0; chair < kGameChairs; ++chair) hands_[chair] = ReadRobotHand(rules_, chair);

    bool decided = false;
    for (int32_t step = 0; step < kMaxActionsPerGame && !decided; ++step) {
      const int32_t chair = rules_.GetCurrentChair();
      int32_t outcome = PlayTurn(chair);
      // A refused play is not the end of the game: PlayTurn gives -1 for it as for a robot that
      // declines, and the chair passes instead.
      if (outcome < 0) outcome = PassTurn(chair);
      // The chair could do neither, so the loop ends with decided still false and the game counts
      // as unfinished.
      if (outcome < 0) break;
      decided = outcome == 1;
      check_.CheckStep(rules_);
    }

    check_.CheckDeckCheck(rules_);
    GameResult result{};
    rules_.FinishGame(&result.table, sizeof result, rules_.GetStartChair(), 0, nullptr);
    // Ranks, sides and scores are compared just for a decided game; an undecided one has no
    // outcome to hold them to.
    if (decided) check_.CheckResult(result);
    // The same rules object plays the next game, so these two calls run on the undecided path as
    // well.
    rules_.EndPlay();
    rules_.BeginGame(nullptr, 0);
    return decided;
  }

 private:
  // 1 when the play decided the game, 0 when it did not, -1 when the robot
  // passes or the referee refused its play.
  int32_t PlayTurn(int32_t chair) {
    PlayRecord chosen{};
    // The chair indexes hands_, so its range is tested before the robot is asked.
    const bool seated = chair >= 0 && chair < kGameChairs;
    if (!seated || !ChooseRobotPlay(rules_, chair, hands_[chair], &chosen)) return -1;
    PlayRecord received{};
    if (!AcceptPlayRequest(rules_, chair, &chosen, PlayRequestSize(chosen.combination.count), &received)) {
      ++report_.rejected;
      check_.Log("refused: chair " + std::to_string(chair) + " type " +
                 std::to_string(chosen.combination.type) + " [" + DescribeCards(chosen.combination) + "]");
      return -1;
    }
    // From here on the record the referee handed back is used, not the robot's own choice, as with
    // a play that arrived from a remote player.
    rules_.ApplyPlay(&received);
    const int32_t decided = rules_.AfterPlay(&received);
    // The robot's hand is a separate copy from the referee's cards, so the played cards have to
    // leave it too or the robot could choose them again.
    RemovePlayedCards(rules_, received.combination, hands_[chair]);
    ++report_.plays;
    if (verbose_) {
      check_.Log("chair " + std::to_string(chair) + " plays type " +
                 std::to_string(received.combination.type) + " value " +
                 std::to_string(received.combination.value) + " [" + DescribeCards(received.combination) +
                 "] next " + std::to_string(received.nextChair));
    }
    return decided;
  }

  int32_t PassTurn(int32_t chair) {
    PassRecord pass{};
    const TablePlayer* player = rules_.GetPlayer(chair);
    pass.userId = player ? player->userId : 0;
    pass.roomId = rules_.GetRoomId();
    pass.chair = chair;
    pass.tableNumber = rules_.GetTableNumber();
    PassRecord received{};
    if (!AcceptPassRequest(rules_, chair, &pass, sizeof pass, &received)) {
      check_.Log("chair " + std::to_string(chair) + " may neither play nor pass");
      return -1;
    }
    const int32_t decided = rules_.AfterPass(&received);
    ++report_.passes;
    if (verbose_) {
      std::string line =
          "chair " + std::to_string(chair) + " passes, next " + std::to_string(received.nextChair);
      // The winner and points are printed just when this pass closed the trick.
      if (received.trickClosed) {
        line += ", chair " + std::to_string(received.trickWinner) + " takes " +
                std::to_string(received.winnerPoints);
      }
      check_.Log(line);
    }
    return decided;
  }

  CMainGameRules& rules_;
  RobotHand hands_[kGameChairs];
  InvariantChecker& check_;
  SelfPlayReport& report_;
  bool verbose_;
};

}  // namespace

SelfPlayReport RunSelfPlay(const SelfPlayOptions& options) {
  SelfPlayReport report;
  InvariantChecker check(options, report);
  const uint64_t started = plat::GetTickCount64();
  std::unique_ptr<CMainGameRules> rules = options.makeRules ? options.makeRules() : MakeMainGameRules(-1, 1);
  // Seeded once for the run, not per game: game 5 depends on the games before it and cannot be
  // replayed alone from this seed.
  rules->SeedRandom(options.seed);
  if (!SeatGeneratedPlayers(*rules, 1001)) {
    check.Log("the players could not be seated");
    // Counting all requested games as unfinished makes Passed() false although no invariant was
    // broken.
    report.unfinished = options.games;
    return report;
  }
  for (int64_t game = 1; game <= options.games; ++game) {
    check.SetGame(game);
    if (options.verbose) check.Log("game " + std::to_string(game));
    SelfPlayGame play(*rules, check, report, options.verbose);
    if (!play.Play()) {
      ++report.unfinished;
      check.Log("game " + std::to_string(game) + " did not reach a decision");
    }
    // Counts unfinished games too, so games minus unfinished is the number decided.
    ++report.games;
  }
  report.seconds = static_cast<double>(plat::GetTickCount64() - started) / 1000.0;
  return report;
}

std::string FormatSelfPlaySummary(const SelfPlayReport& report) {
  auto yesNo = [](bool v) { return v ? "yes" : "no"; };
  // snprintf cuts the line off at this size instead of overrunning it.
  char line[256];
  std::snprintf(line, sizeof line,
                "games=%" PRId64 " plays=%" PRId64 " passes=%" PRId64 " rejected=%" PRId64
                " cards_conserved=%s points_conserved=%s zero_sum=%s seconds=%.3f",
                report.games, report.plays, report.passes, report.rejected, yesNo(report.cardsConserved),
                yesNo(report.pointsConserved), yesNo(report.zeroSum), report.seconds);
  return line;
}
