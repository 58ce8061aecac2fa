// Views of the game frame's records that the table model reads or fills. The
// game frame owns the rest of each record; these structs only fix the offsets
// the table relies on. Little-endian int32 words, no padding.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are read in place as little-endian words");

// The 244-byte record of a tournament table, kept whole by the table.
struct MatchTableRecord {
  int32_t frame0;
  int32_t matchId;  // non-zero: a tournament record is applied
  uint8_t frame8[112];
  int32_t continueRound;  // round number to continue from
  int32_t baseScore;      // base score of the tournament table
  uint8_t frame128[8];
  int32_t idleCheck;  // non-zero enables the idle check
  uint8_t frame140[104];
};
static_assert(sizeof(MatchTableRecord) == 244);
static_assert(offsetof(MatchTableRecord, matchId) == 4);
static_assert(offsetof(MatchTableRecord, continueRound) == 120);
static_assert(offsetof(MatchTableRecord, baseScore) == 124);
static_assert(offsetof(MatchTableRecord, idleCheck) == 136);

// The game frame's 136-byte form of a user; the fields a generated player
// gets are named, the rest belongs to the frame.
struct UserInfo {
  int32_t frame0;
  int32_t member;  // member flag
  uint8_t frame8[8];
  int32_t chair;
  int32_t sex;
  int32_t face;
  int32_t number;  // 10 to 100
  int32_t look;    // 0 to 186
  char nickname[32];
  char secondName[16];
  int32_t silver;
  int32_t level;
  int32_t score;
  int32_t extra[6];
  uint8_t frame120[16];
};
static_assert(sizeof(UserInfo) == 136);
static_assert(offsetof(UserInfo, member) == 4);
static_assert(offsetof(UserInfo, chair) == 16);
static_assert(offsetof(UserInfo, sex) == 20);
static_assert(offsetof(UserInfo, face) == 24);
static_assert(offsetof(UserInfo, number) == 28);
static_assert(offsetof(UserInfo, look) == 32);
static_assert(offsetof(UserInfo, nickname) == 36);
static_assert(offsetof(UserInfo, secondName) == 68);
static_assert(offsetof(UserInfo, silver) == 84);
static_assert(offsetof(UserInfo, level) == 88);
static_assert(offsetof(UserInfo, score) == 92);
static_assert(offsetof(UserInfo, extra) == 96);
