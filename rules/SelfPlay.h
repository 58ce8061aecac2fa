// Whole games played headless by four robot chairs under the real referee:
// the table model's start, the deal, every play and pass sent as request
// bytes and checked as a host checks a remote player, the game-over
// procedure and the scoring. Each step is checked against invariants that do
// not trust the referee's own bookkeeping: the cards of the deal, the 200
// card points, and score changes recomputed from the result record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rules/MainGameRules.h"

// This game's rules built with the values every rules object of the program
// is built with, for a table of `roomId` and `tableNumber`.
std::unique_ptr<CMainGameRules> MakeMainGameRules(int32_t roomId, int32_t tableNumber);

// Seats four generated players with the user ids firstUserId ... + 3 at an
// empty table; false when a chair could not be taken.
bool SeatGeneratedPlayers(CMainGameRules& rules, uint32_t firstUserId);

// Start values without money and without limits a long run could reach.
GameStartParams SelfPlayStartParams();

// The robot's move for `chair` as the client builds it: a lead with the
// reading that sheds the lowest card (the longest such), or the lowest
// combination that beats the trick's last one, the selection read with
// ClassifyCards and reduced as the client reduces it. Fills `play` and
// returns true, or returns false to pass.
bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, PlayRecord* play);

struct SelfPlayOptions {
  int64_t games = 1;
  uint64_t seed = 1;
  bool verbose = false;  // one line per play and pass
  // Receives the verbose lines and the description of every failed
  // invariant; null discards them.
  std::function<void(const std::string&)> log;
  // Builds the table's rules; null builds MakeMainGameRules(-1, 1).
  std::function<std::unique_ptr<CMainGameRules>()> makeRules;
};

struct SelfPlayReport {
  int64_t games = 0;
  int64_t plays = 0;
  int64_t passes = 0;
  int64_t rejected = 0;    // robot plays the referee refused
  int64_t unfinished = 0;  // games that did not reach a decision
  bool cardsConserved = true;
  bool pointsConserved = true;
  bool zeroSum = true;
  double seconds = 0;

  bool Passed() const { return cardsConserved && pointsConserved && zeroSum && unfinished == 0; }
};

// Plays `options.games` games at one table seeded with `options.seed`.
SelfPlayReport RunSelfPlay(const SelfPlayOptions& options);

// "games=N plays=P passes=Q rejected=R cards_conserved=yes|no
// points_conserved=yes|no zero_sum=yes|no seconds=S"
std::string FormatSelfPlaySummary(const SelfPlayReport& report);
