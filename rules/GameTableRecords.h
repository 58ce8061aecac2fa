// The fixed-layout records the table model hands to its owner: the game-over
// head, the table summary, result report rows and header, the seat list, and
// the generated-player block. Clients and reports read them by offset, so every
// size and offset here is part of the wire format (little-endian int32 words).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/Bytes.h"
#include "rules/FrameRecords.h"

inline constexpr int kMaxChairs = 8;

// The head of every game's result record (432 bytes).
struct GameResultRecord {
  int32_t endKind;
  int32_t resultFlags;
  int32_t chairCount;
  int32_t roundNumber;
  int32_t startChair;
  int32_t teams[kMaxChairs];
  int32_t onWinningSide;          // the chair the record is prepared for
  int32_t scoreArea[kMaxChairs];  // filled by the game's scoring
  int32_t baseScore;
  int32_t stake;
  int32_t scoreBefore[kMaxChairs];
  int32_t silverBefore[kMaxChairs];
  int32_t scoreChange[kMaxChairs];
  int32_t silverChange[kMaxChairs];
  int32_t fee[kMaxChairs];
  int32_t newLevel[kMaxChairs];
  char levelTitle[kMaxChairs][16];
  int32_t nextStake;     // stake (or base score) of the next game
  int32_t excludedMask;  // bit i: chair i empty or sitting out
  int32_t reserved[2];
};
static_assert(sizeof(GameResultRecord) == 432);
static_assert(offsetof(GameResultRecord, teams) == 20);
static_assert(offsetof(GameResultRecord, onWinningSide) == 52);
static_assert(offsetof(GameResultRecord, scoreArea) == 56);
static_assert(offsetof(GameResultRecord, baseScore) == 88);
static_assert(offsetof(GameResultRecord, stake) == 92);
static_assert(offsetof(GameResultRecord, scoreBefore) == 96);
static_assert(offsetof(GameResultRecord, silverBefore) == 128);
static_assert(offsetof(GameResultRecord, scoreChange) == 160);
static_assert(offsetof(GameResultRecord, silverChange) == 192);
static_assert(offsetof(GameResultRecord, fee) == 224);
static_assert(offsetof(GameResultRecord, newLevel) == 256);
static_assert(offsetof(GameResultRecord, levelTitle) == 288);
static_assert(offsetof(GameResultRecord, nextStake) == 416);
static_assert(offsetof(GameResultRecord, excludedMask) == 420);

// The table model's summary (88 bytes); a game may append its own part.
struct TableSummary {
  int32_t roomId;
  int32_t tableNumber;
  int32_t chairCount;
  int32_t baseScore;
  int32_t stake;
  uint32_t chairFlags[kMaxChairs];
  int32_t roundNumber;
  int32_t idleKickSeconds;
  int32_t reserved[7];
};
static_assert(sizeof(TableSummary) == 88);
static_assert(offsetof(TableSummary, chairFlags) == 20);
static_assert(offsetof(TableSummary, roundNumber) == 52);
static_assert(offsetof(TableSummary, idleKickSeconds) == 56);

// One player's line of a result report (116 bytes).
struct ResultRow {
  uint32_t userId;
  int32_t roomId;
  int32_t tableNumber;
  int32_t chair;
  int32_t serial;
  int32_t baseScore;
  int32_t stake;
  int32_t scoreBefore;
  int32_t silverBefore;
  int32_t minutesPlayed;
  int32_t secondsPlayed;
  int32_t games;
  int32_t word48;
  int32_t win;
  int32_t loss;
  int32_t draw;
  int32_t scoreChange;
  int32_t silverChange;
  int32_t newLevel;
  char levelTitle[16];
  int32_t fee;
  int32_t reserved[5];
};
static_assert(sizeof(ResultRow) == 116);
static_assert(offsetof(ResultRow, minutesPlayed) == 36);
static_assert(offsetof(ResultRow, games) == 44);
static_assert(offsetof(ResultRow, win) == 52);
static_assert(offsetof(ResultRow, scoreChange) == 64);
static_assert(offsetof(ResultRow, newLevel) == 72);
static_assert(offsetof(ResultRow, levelTitle) == 76);
static_assert(offsetof(ResultRow, fee) == 92);

// Report header flags.
inline constexpr int32_t kReportSilverOption = 0x1;
inline constexpr int32_t kReportLargeChange = 0x2;
inline constexpr int32_t kReportLeave = 0x100;
inline constexpr int32_t kReportSwitch = 0x200;

// Heads a report block; the rows follow it (36 bytes).
struct ResultReportHeader {
  int32_t rowCount;
  int32_t roomId;
  int32_t serial;
  int32_t reserved12;
  int32_t flags;
  int32_t reserved20;
  uint32_t tableEpoch;
  int32_t reserved28[2];
};
static_assert(sizeof(ResultReportHeader) == 36);
static_assert(offsetof(ResultReportHeader, flags) == 16);
static_assert(offsetof(ResultReportHeader, tableEpoch) == 24);

// Read a report header and one row as the server sends them, from the
// reader's position on; a block cut short leaves the reader failed.
void ReadResultReportHeader(plat::ByteReader& in, ResultReportHeader* out);
void ReadResultRow(plat::ByteReader& in, ResultRow* out);

struct SeatListEntry {
  uint32_t userId;
  int32_t chair;
  int32_t score;
  int32_t silver;
  int32_t level;
  char levelTitle[32];
};
static_assert(sizeof(SeatListEntry) == 52);

// The seated players with their level titles (436 bytes).
struct SeatList {
  int32_t chairCount;
  int32_t reserved[4];
  SeatListEntry entries[kMaxChairs];
};
static_assert(sizeof(SeatList) == 436);
static_assert(offsetof(SeatList, entries) == 20);

// What a player leaving a running game settles (read by the leave report).
struct LeaveSettlement {
  uint32_t userId;
  int32_t chair;
  int32_t roundNumber;
  int32_t penaltyWord;
  int32_t baseScore;
  int32_t stake;
  int32_t scoreBefore;
  int32_t silverBefore;
  int32_t scoreChange;
  int32_t silverChange;
  int32_t fee;
  int32_t newLevel;
  char levelTitle[32];
};

// A copy of a player taken at the start of a match game (18 words).
struct MatchPlayerSlot {
  uint32_t userId;  // 0: empty slot
  uint32_t userFlags;
  int32_t chair;
  int32_t isLooker;
  int32_t sitsOut;
  int32_t score;
  int32_t silver;
  int32_t level;
  int32_t minutesPlayed;
  int32_t gamesPlayed;
  int32_t reserved[8];
};
static_assert(sizeof(MatchPlayerSlot) == 72);

// The looks a generated player was given for one viewer.
struct RobotLooksEntry {
  int32_t sex;
  int32_t face;
  int32_t look;
  int32_t reserved[5];
};
static_assert(sizeof(RobotLooksEntry) == 32);

// The owner's block of generated players: one present flag and one UserInfo
// per chair.
struct RobotPlayerBlock {
  int32_t reserved0[2];
  int32_t chairCount;
  int32_t present[kMaxChairs];
  int32_t reserved44[5];
  UserInfo users[kMaxChairs];
};
static_assert(offsetof(RobotPlayerBlock, chairCount) == 8);
static_assert(offsetof(RobotPlayerBlock, present) == 12);
static_assert(offsetof(RobotPlayerBlock, users) == 64);
static_assert(sizeof(RobotPlayerBlock) == 64 + 8 * 136);
