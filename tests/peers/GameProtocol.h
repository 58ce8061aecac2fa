// The game's requests, replies and notifications as the stand-in server and
// the bot client write and read them: ids, result codes and the byte offsets
// of every envelope, written out from the wire tables. Little-endian u32
// words, every byte not named zero. The records the referee produces
// (game start, table info, game result, table summary, plays) travel as the
// rules library lays them out; everything around them is laid out here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace peers::game {

// ---- Requests ----
inline constexpr int32_t GR_ENTER_GAME = 200110;
inline constexpr int32_t GR_CHECK_VERSION = 201001;
inline constexpr int32_t GR_LEAVE_TABLE = 201125;
inline constexpr int32_t GR_QUERY_TABLE_STATE = 201130;
inline constexpr int32_t GR_GET_GAME_DATA = 201140;
inline constexpr int32_t GR_START_GAME = 201160;
inline constexpr int32_t GR_SEND_PLAY = 221080;
inline constexpr int32_t GR_PASS = 223000;
inline constexpr int32_t GR_GAME_MESSAGE = 229510;

// ---- Notifications ----
inline constexpr int32_t GN_START_GAME = 201160;  // the start request, relayed to the table
inline constexpr int32_t GN_PLAYER_LEAVE = 211010;
inline constexpr int32_t GN_PLAYER_ENTER = 211011;
inline constexpr int32_t GN_GAME_START = 211040;
inline constexpr int32_t GN_GAME_OVER = 211080;
inline constexpr int32_t GN_PLAYER_OFFLINE = 211240;
inline constexpr int32_t GN_PLAY_CARDS = 221170;
inline constexpr int32_t GN_PASS = 223100;
inline constexpr int32_t GN_GAME_MESSAGE = 229500;

// ---- Game-message sub-types ----
inline constexpr int32_t GM_PLAYER_BACK = 19840325;
inline constexpr int32_t GM_TURN_OVERTIME = 19840327;
inline constexpr int32_t GM_AUTO_PLAY_ON = 19840329;
inline constexpr int32_t GM_AUTO_PLAY_OFF = 19840330;

// ---- Result codes ----
inline constexpr int32_t GE_SUCCESS = 10;
inline constexpr int32_t GE_OBJECT_NOT_FOUND = 1000;
inline constexpr int32_t GE_OBJECT_EXISTS = 1001;
inline constexpr int32_t GE_REQUEST_FAILED = 1010;
inline constexpr int32_t GE_UNSUPPORTED = 10000;
inline constexpr int32_t GE_AUTH_FAILED = 210008;
inline constexpr int32_t GE_NO_LOOKER_SEAT = 210020;
inline constexpr int32_t GE_GAME_RUNNING = 210030;
inline constexpr int32_t GE_LEAVE_DURING_GAME = 210086;
inline constexpr int32_t GE_ENTER_AS_PLAYER = 210200;

// The version the server reports: 28 bytes, major at 0, minor at 4.
inline constexpr size_t kVersionReplyBytes = 28;
inline constexpr uint32_t kServerMajor = 16;
inline constexpr uint32_t kServerMinor = 1;

// SeatIds, the head of most bodies; Ids32 is SeatIds and 16 zero bytes.
inline constexpr size_t kSeatUser = 0;
inline constexpr size_t kSeatRoom = 4;
inline constexpr size_t kSeatTable = 8;
inline constexpr size_t kSeatChair = 12;
inline constexpr size_t kIds32Bytes = 32;

// EnterGameRequest: 108 bytes, 244 with the own UserInfo at 108.
inline constexpr size_t kEnterBytes = 108;
inline constexpr size_t kEnterWithInfoBytes = 244;
inline constexpr size_t kEnterUser = 0;
inline constexpr size_t kEnterFlags = 4;
inline constexpr size_t kEnterGame = 8;
inline constexpr size_t kEnterRoom = 12;
inline constexpr size_t kEnterTable = 16;
inline constexpr size_t kEnterChair = 20;
inline constexpr size_t kEnterMachineId = 24;  // 32 bytes
inline constexpr size_t kEnterLooker = 56;
inline constexpr size_t kEnterOption = 72;
inline constexpr size_t kEnterValueB = 88;

// UserInfo, the server's form of a user (136 bytes).
inline constexpr size_t kUserInfoBytes = 136;
inline constexpr size_t kInfoUser = 0;
inline constexpr size_t kInfoFlags = 4;
inline constexpr size_t kInfoStatus = 8;
inline constexpr size_t kInfoTable = 12;
inline constexpr size_t kInfoChair = 16;
inline constexpr size_t kInfoSex = 20;
inline constexpr size_t kInfoValue72 = 24;
inline constexpr size_t kInfoNetSpeed = 28;
inline constexpr size_t kInfoPortrait = 32;
inline constexpr size_t kInfoNickname = 36;  // 32 bytes
inline constexpr size_t kInfoNicknameBytes = 32;
inline constexpr size_t kInfoSilver = 84;
inline constexpr size_t kInfoLevel = 88;
inline constexpr size_t kInfoScore = 92;

// GN_PLAYER_LEAVE: user at 0, chair at 4, table at 28, agreed exit at 32.
inline constexpr size_t kLeaveNoticeBytes = 36;
inline constexpr size_t kLeaveUser = 0;
inline constexpr size_t kLeaveChair = 4;
inline constexpr size_t kLeaveTable = 28;

// PlayerExitRecord of GR_LEAVE_TABLE (96 bytes): the subject user at 0.
inline constexpr size_t kExitRecordBytes = 96;

// Play record: the first 64 + 4 n bytes travel.
inline constexpr size_t kPlayHeadBytes = 64;
inline constexpr size_t kPlayUser = 0;
inline constexpr size_t kPlayRoom = 4;
inline constexpr size_t kPlayTable = 8;
inline constexpr size_t kPlayChair = 12;
inline constexpr size_t kPlayNextChair = 20;
inline constexpr size_t kPlayFinishRank = 24;
inline constexpr size_t kPlayNextSeconds = 28;
inline constexpr size_t kPlayDecided = 32;
inline constexpr size_t kPlayLastTrickPoints = 36;
inline constexpr size_t kPlayType = 48;
inline constexpr size_t kPlayBeatMask = 52;
inline constexpr size_t kPlayValue = 56;
inline constexpr size_t kPlayCount = 60;
inline constexpr size_t kPlayCards = 64;
inline constexpr size_t kPlayMaxCards = 64;

// Pass record (56 bytes): here the chair sits before the table.
inline constexpr size_t kPassBytes = 56;
inline constexpr size_t kPassUser = 0;
inline constexpr size_t kPassRoom = 4;
inline constexpr size_t kPassChair = 8;
inline constexpr size_t kPassTable = 12;
inline constexpr size_t kPassNextChair = 16;  // as sent: the last play's seat
inline constexpr size_t kPassTrickClosed = 20;
inline constexpr size_t kPassWinner = 24;
inline constexpr size_t kPassPoints = 28;
inline constexpr size_t kPassNextSeconds = 32;
inline constexpr size_t kPassDecided = 40;

// Game message head {room, user, sub-type, 0, data length} and its data.
inline constexpr size_t kGameMessageHeadBytes = 20;
inline constexpr size_t kGameMessageRoom = 0;
inline constexpr size_t kGameMessageUser = 4;
inline constexpr size_t kGameMessageSubType = 8;
inline constexpr size_t kGameMessageLength = 16;

// Referee records, by size.
inline constexpr size_t kGameStartBytes = 260;
inline constexpr size_t kTableInfoBytes = 5368;
inline constexpr size_t kGameResultBytes = 1548;
inline constexpr size_t kTableSummaryBytes = 1096;
// Offsets read from them.
inline constexpr size_t kStartStartChair = 52;
inline constexpr size_t kStartCurrentChair = 56;
inline constexpr size_t kStartStatus = 60;
inline constexpr size_t kStartTurnSeconds = 64;
inline constexpr size_t kStartCardsPerHand = 76;
inline constexpr size_t kStartHand = 80;  // 32 ids, -1 padded
inline constexpr size_t kStartHandSlots = 32;
inline constexpr size_t kResultTeams = 20;
inline constexpr size_t kResultScoreArea = 56;
inline constexpr size_t kResultBaseScore = 88;
inline constexpr size_t kResultStake = 92;
inline constexpr size_t kResultScoreChange = 160;
inline constexpr size_t kResultSilverChange = 192;
inline constexpr size_t kResultFinishRank = 436;
inline constexpr size_t kResultRemainingHands = 452;  // 4 x 32 ids
inline constexpr size_t kResultCardsLeft = 964;
inline constexpr size_t kResultCaptured = 996;
inline constexpr size_t kSummaryRoom = 0;
inline constexpr size_t kSummaryTable = 4;
inline constexpr size_t kSummaryChairs = 8;

// ---- Builders ----
// Every builder zero-fills its record first.

struct Seat {
  uint32_t user = 0;
  int32_t room = 0;
  int32_t table = 0;
  int32_t chair = 0;
};

std::vector<uint8_t> Ids32(const Seat& seat);
std::vector<uint8_t> EnterRequest(const Seat& seat, int32_t looker = 0);
std::vector<uint8_t> VersionReply(uint32_t major = kServerMajor, uint32_t minor = kServerMinor);
struct UserFields {
  uint32_t user = 0;
  int32_t table = 0;
  int32_t chair = 0;
  int32_t sex = 0;
  int32_t portrait = 0;
  std::string nickname;  // GBK, cut to 31 bytes
  int32_t silver = 0;
  int32_t level = 0;
  int32_t score = 0;
};
std::vector<uint8_t> UserInfo(const UserFields& user);
std::vector<uint8_t> LeaveNotice(uint32_t user, int32_t chair, int32_t table);
// A play request: the record's first 64 + 4 n bytes with the combination.
std::vector<uint8_t> PlayRequest(const Seat& seat, int32_t nextChair, uint32_t type, uint32_t beatMask,
                                 uint32_t value, std::span<const int32_t> cards);
std::vector<uint8_t> PassRequest(const Seat& seat, int32_t lastSeat);
std::vector<uint8_t> GameMessage(int32_t room, uint32_t user, int32_t subType, std::span<const uint8_t> data);
std::vector<uint8_t> ChairWord(int32_t chair);

// Reads the word at `off`; 0 when the record is too short.
int32_t WordAt(std::span<const uint8_t> record, size_t off);

}  // namespace peers::game
