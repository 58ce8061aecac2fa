// The invariants self-play holds the referee to. They do not trust the
// referee's own bookkeeping: the cards of the deal, the 200 card points, and
// score changes recomputed from the result record.
#pragma once

#include <cstdint>
#include <string>

#include "rules/MainGameRules.h"
#include "tools/SelfPlay.h"

class InvariantChecker {
 public:
  InvariantChecker(const SelfPlayOptions& options, SelfPlayReport& report)
      : options_(options), report_(report) {}

  void SetGame(int64_t game) { game_ = game; }

  // Clears the flag and logs what failed, with the game's number.
  void Fail(bool& flag, const std::string& what);
  void Log(const std::string& line) const;

  // After every step: every id once, every card in a hand or played, the face
  // counts equal to the cards in hand; captured, held and on the table, 200
  // points.
  void CheckStep(const CMainGameRules& rules);
  // The referee's own deck check. It reads only the ids, which every step
  // finds to be the deck in some order, so it runs where a game starts and
  // where it ends.
  void CheckDeckCheck(const CMainGameRules& rules);
  // The step's checks, the deck check, and 27 cards in every hand.
  void CheckDeal(const CMainGameRules& rules);
  // The result against a scoring of its own words: bonus payments, then one
  // or two points from each losing chair to each winning one.
  void CheckResult(const GameResult& result);

 private:
  void ReportBrokenStack(const PlayState& state);

  const SelfPlayOptions& options_;
  SelfPlayReport& report_;
  int64_t game_ = 0;
};
