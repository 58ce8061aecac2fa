// Whole games played headless by four robot chairs under the real referee:
// the table model's start, the deal, every play and pass sent as request
// bytes and checked as a host checks a remote player, the game-over
// procedure and the scoring, each step checked against the invariants of
// SelfPlayChecks.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rules/MainGameRules.h"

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
