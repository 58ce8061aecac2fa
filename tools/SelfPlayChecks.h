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
  // points. Between two steps only a few cards change: each card's id, status
  // and owner are compared with the ones the last step found sound, and only
  // the cards that differ are checked and moved in the tallies. A card that
  // changed its id, or any card that breaks a rule, makes the whole stack be
  // checked again, as is the stack of a new deal.
  void CheckStep(const CMainGameRules& rules);
  // The referee's own deck check. It reads only the ids, which every step
  // finds to be the deck in some order, so it runs where a game starts and
  // where it ends.
  void CheckDeckCheck(const CMainGameRules& rules);
  // The step's checks on the whole new stack, the deck check, and 27 cards in
  // every hand.
  void CheckDeal(const CMainGameRules& rules);
  // The result against a scoring of its own words: bonus payments, then one
  // or two points from each losing chair to each winning one.
  void CheckResult(const GameResult& result);

 private:
  // The whole stack: true when it is sound, which makes it the new reference.
  bool TallyStack(const PlayState& state);
  // Moves the cards that differ from the reference into it; false when one
  // of them changed its id or breaks a rule.
  bool TallyChanges(const PlayState& state);
  bool TallyChange(int32_t slot, const CardState& now);
  void ReportBrokenStack(const PlayState& state);

  const SelfPlayOptions& options_;
  SelfPlayReport& report_;
  int64_t game_ = 0;

  // The stack the last step found sound, each card as two words (id and
  // face, status and owner), with the cards and the card points each chair
  // held in it.
  struct CardWords {
    uint64_t idAndFace;
    uint64_t statusAndOwner;
  };
  bool stackKnown_ = false;
  CardWords stack_[kDeckCards] = {};
  int32_t inHand_[kGameChairs] = {};
  int32_t held_ = 0;
};
