// A player known at a table: seated or watching. The table's owner creates
// it (and may derive its own class); once the table holds it the table deletes
// it through the virtual destructor.
#pragma once

#include <cstdint>

inline constexpr uint32_t kUserFlagMember = 0x1;

class TablePlayer {
 public:
  TablePlayer() = default;
  TablePlayer(uint32_t id, int32_t chairIndex) : userId(id), chair(chairIndex) {}
  virtual ~TablePlayer();

  uint32_t userId = 0;  // above 0: a real user
  uint32_t userFlags = 0;
  int32_t chair = -1;
  int32_t isLooker = 0;  // 0 seated player, non-zero looker-on
  int32_t sitsOut = 0;   // non-zero: not taking part in the current game
  int32_t score = 0;
  int32_t silver = 0;  // the player's deposit at the table
  int32_t level = 0;
  int32_t minutesPlayed = 0;
  int32_t gamesPlayed = 0;  // games counted at this table
  int32_t wordA = 0;        // identity words set by the owner
  int32_t wordB = 0;
};
