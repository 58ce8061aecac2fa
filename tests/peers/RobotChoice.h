// How the stand-in server's robots and the bot client choose their cards:
// the rules' finders search the hand, and the chosen cards are read back the
// way the client reads a selection before it sends it, so the play carries
// the type, beat mask and value the referee expects of those cards.
#pragma once

#include <cstdint>
#include <memory>

#include "rules/MainGameRules.h"

namespace peers {

// This game's rules object with the values every rules object of the program
// is built with, for a table of `roomId` and `tableNumber`.
std::unique_ptr<CMainGameRules> MakeGameRules(int32_t roomId, int32_t tableNumber);

// The cards to play from `hand` (n ids, -1 slots allowed): on a lead (last
// null or empty) the reading that sheds the lowest card, longer readings
// first and bombs and 510K kept back; otherwise the lowest combination of the
// trick's type that beats `last`, then a 510K, then a bomb. `out` gets the
// reading (type, beat mask, value), the number of cards and the cards. False
// when nothing can be played (the robot passes).
bool ChooseRobotCombination(CMainGameRules& rules, const int32_t* hand, int32_t n,
                            const CardCombination* last, CardCombination* out);

}  // namespace peers
