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

// The robot's move for `chair` as the client builds it: a lead with the
// reading that sheds the lowest card (the longest such), or the lowest
// combination that beats the trick's last one, the selection read with
// ClassifyCards and reduced as the client reduces it. Fills `play` and
// returns true, or returns false to pass.
bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, PlayRecord* play);
