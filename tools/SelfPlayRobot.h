// The robot players of self-play: four generated players seated at a table,
// start values a long run never trips over, and the robot's choice of a move
// as a client would make it with the hint finders.
#pragma once

#include <cstdint>

#include "rules/MainGameRules.h"

// Seats four generated players with the user ids firstUserId ... + 3 at an
// empty table; false when a chair could not be taken.
bool SeatGeneratedPlayers(CMainGameRules& rules, uint32_t firstUserId);

// Start values without money and without limits a long run could reach.
GameStartParams SelfPlayStartParams();

// A robot's hand as a client keeps it: the cards the deal gave the chair, in
// the order of the deal stack, less the ones its accepted plays took, with
// their face counts (wild cards apart) for the finders.
struct RobotHand {
  int32_t ids[COMBINATION_CARD_SLOTS];  // -1 after the first n
  int32_t n = 0;
  int32_t counts[FACE_COUNT_SLOTS] = {};
  int32_t wild = 0;
};

// The chair's hand as the referee holds it.
RobotHand ReadRobotHand(const CMainGameRules& rules, int32_t chair);
// Takes the cards of an accepted play out of the hand and counts it again.
void RemovePlayedCards(const CMainGameRules& rules, const CardCombination& played, RobotHand& hand);

// The robot's move for `chair` holding `hand`, as the client builds it: a
// lead with the reading that sheds the lowest card (the longest such), or
// the lowest combination that beats the trick's last one, the selection read
// with ClassifyCards and reduced as the client reduces it. Fills `play` and
// returns true, or returns false to pass.
bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, const RobotHand& hand, PlayRecord* play);
// The same with the hand read from the referee.
bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, PlayRecord* play);
