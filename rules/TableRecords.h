// The wire records of one deal of this game: the kept table state and the
// extracts the server sends (game start, table info for one viewer, game
// result, table summary), and the play and pass requests. Clients copy them
// byte for byte and read them by offset, so every size, offset and filler is
// part of the wire format: little-endian int32 words, -1 for an empty card
// slot or no chair.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/CardCombination.h"
#include "rules/FrameRecords.h"
#include "rules/GameTableRecords.h"

inline constexpr int kGameChairs = 4;
inline constexpr int kDeckCards = 108;
inline constexpr int kHandSlots = 32;
inline constexpr int kTrickPointSlots = 24;
inline constexpr int kScoreHistoryGames = 30;

// Statuses of a card of the deal stack.
inline constexpr int32_t kCardInStock = 0;
inline constexpr int32_t kCardInHand = 1;
inline constexpr int32_t kCardInTrick = 2;
inline constexpr int32_t kCardPlayedEarlier = 3;

// One card of the deal stack (32 bytes).
struct CardState {
  int32_t id;  // -1 in a sent record when the viewer may not see the card
  int32_t face;
  int32_t suit;
  int32_t rank;
  int32_t status;    // kCardInStock ... kCardPlayedEarlier
  int32_t owner;     // -1 while in the stock
  int32_t position;  // place in the shuffled stack; 0 once dealt; index within its play
  int32_t playSize;  // cards of its play; in a sent record, for a card in hand, its owner's card count
};
static_assert(sizeof(CardState) == 32);
static_assert(offsetof(CardState, status) == 16);
static_assert(offsetof(CardState, playSize) == 28);

// One chair's part of the deal (44 bytes).
struct SeatGameInfo {
  int32_t reserved0;
  int32_t turnWait;   // seconds per turn
  int32_t thinkTime;  // seconds used on its turns
  int32_t cardCount;
  int32_t reserved16;
  int32_t bonusCount;      // extra cards dealt, long bombs played
  int32_t capturedPoints;  // card points won in tricks
  int32_t openHand;        // sent records only: the hand is shown to every viewer
  int32_t reserved32[3];
};
static_assert(sizeof(SeatGameInfo) == 44);
static_assert(offsetof(SeatGameInfo, turnWait) == 4);
static_assert(offsetof(SeatGameInfo, bonusCount) == 20);
static_assert(offsetof(SeatGameInfo, capturedPoints) == 24);
static_assert(offsetof(SeatGameInfo, openHand) == 28);

// The head of the table state, sent alone when a deal starts (260 bytes).
struct GameStartInfo {
  int32_t reserved0[8];
  int32_t gameNumber;  // games played at this table
  int32_t stake;       // silver per point
  int32_t baseScore;
  int32_t silverGame;   // 1 when every player option word has 0x4
  int32_t allHave4000;  // 1 when every player option word has 0x4000
  int32_t startChair;
  int32_t currentChair;  // whose turn it is, -1 none
  int32_t status;        // bit 0 playing, bit 8 play phase
  int32_t turnWait;      // seconds
  int32_t constant90;
  int32_t constant3;
  int32_t cardsPerHand;      // 27 in a game start, 0 in a table info
  int32_t hand[kHandSlots];  // the receiving chair's hand in a game start
  int32_t turnedCard;
  int32_t turnedPass;      // deal pass in which the start chair got the turned card
  int32_t partnerChair;    // of the start chair
  int32_t twinHolder;      // holds the turned card's twin
  int32_t fourJokerChair;  // was dealt all four jokers
  int32_t fourJokers[4];   // 52, 53, 106, 107 when a chair was dealt all four
  int32_t elapsedSeconds;  // of the current turn, sent table infos only
  int32_t reserved248[3];
};
static_assert(sizeof(GameStartInfo) == 260);
static_assert(offsetof(GameStartInfo, gameNumber) == 32);
static_assert(offsetof(GameStartInfo, startChair) == 52);
static_assert(offsetof(GameStartInfo, turnWait) == 64);
static_assert(offsetof(GameStartInfo, constant90) == 68);
static_assert(offsetof(GameStartInfo, cardsPerHand) == 76);
static_assert(offsetof(GameStartInfo, hand) == 80);
static_assert(offsetof(GameStartInfo, turnedCard) == 208);
static_assert(offsetof(GameStartInfo, fourJokerChair) == 224);
static_assert(offsetof(GameStartInfo, fourJokers) == 228);
static_assert(offsetof(GameStartInfo, elapsedSeconds) == 244);

// The play state: bytes 260 to 5175 of the table state.
struct PlayState {
  int32_t lastChair;  // -1: nothing to beat, the next play leads
  CardCombination lastCombination;
  int32_t dealtCount;
  int32_t level;                         // the level face (1: the "2" orders 20)
  uint32_t chairFlags[kMaxChairs];       // sent records only
  CardState cards[kDeckCards];           // in deal-stack order
  int32_t finished[kGameChairs];         // 1 once the chair's hand is empty
  int32_t finishRank[kGameChairs];       // 1 first out, 0 still playing
  int32_t pointCards[kTrickPointSlots];  // point cards of the current trick
  int32_t pointCardCount;
  int32_t trickPoints;
  int32_t scoreHistory[kMaxChairs][kScoreHistoryGames];  // sent records only
  int32_t scoreTotals[kMaxChairs];                       // sent records only
  int32_t reserved4900[4];
};
static_assert(sizeof(PlayState) == 5176 - 260);

// The whole state of one deal (5368 bytes).
struct TableInfo {
  GameStartInfo header;
  PlayState play;
  SeatGameInfo seats[kGameChairs];
  int32_t reserved5352[4];
};
static_assert(sizeof(TableInfo) == 5368);
static_assert(offsetof(TableInfo, play) == 260);
static_assert(offsetof(TableInfo, play.lastCombination) == 264);
static_assert(offsetof(TableInfo, play.dealtCount) == 536);
static_assert(offsetof(TableInfo, play.level) == 540);
static_assert(offsetof(TableInfo, play.chairFlags) == 544);
static_assert(offsetof(TableInfo, play.cards) == 576);
static_assert(offsetof(TableInfo, play.finished) == 4032);
static_assert(offsetof(TableInfo, play.finishRank) == 4048);
static_assert(offsetof(TableInfo, play.pointCards) == 4064);
static_assert(offsetof(TableInfo, play.pointCardCount) == 4160);
static_assert(offsetof(TableInfo, play.trickPoints) == 4164);
static_assert(offsetof(TableInfo, play.scoreHistory) == 4168);
static_assert(offsetof(TableInfo, play.scoreTotals) == 5128);
static_assert(offsetof(TableInfo, seats) == 5176);

// The game-over record (1548 bytes).
struct GameResult {
  GameResultRecord table;  // the table model's part; this game's scores at 56, 160 and 192
  int32_t reserved432;
  int32_t finishRank[kGameChairs];
  int32_t remainingHands[kGameChairs][kHandSlots];
  int32_t cardsLeft[kGameChairs];
  int32_t bonusCount[kGameChairs];
  int32_t capturedPoints[kGameChairs];  // after the end-of-game transfer
  int32_t constant5;
  int32_t baseScore;  // shown with the result
  int32_t dealtHands[kGameChairs][kHandSlots];
  int32_t reserved1532[4];
};
static_assert(sizeof(GameResult) == 1548);
static_assert(offsetof(GameResult, finishRank) == 436);
static_assert(offsetof(GameResult, remainingHands) == 452);
static_assert(offsetof(GameResult, cardsLeft) == 964);
static_assert(offsetof(GameResult, bonusCount) == 980);
static_assert(offsetof(GameResult, capturedPoints) == 996);
static_assert(offsetof(GameResult, constant5) == 1012);
static_assert(offsetof(GameResult, baseScore) == 1016);
static_assert(offsetof(GameResult, dealtHands) == 1020);

// This game's extended table summary (1096 bytes): the table model's summary
// followed by the score history and totals.
struct GameTableSummary {
  TableSummary table;
  int32_t scoreHistory[kMaxChairs][kScoreHistoryGames];
  int32_t scoreTotals[kMaxChairs];
  int32_t reserved1080[4];
};
static_assert(sizeof(GameTableSummary) == 1096);
static_assert(offsetof(GameTableSummary, scoreHistory) == 88);
static_assert(offsetof(GameTableSummary, scoreTotals) == 1048);

// A play (320 bytes); the request carries only its first 64 + 4 x count bytes.
struct PlayRecord {
  uint32_t userId;
  int32_t roomId;
  int32_t tableNumber;
  int32_t chair;
  int32_t reserved16;
  int32_t nextChair;   // as sent: the chair expected next; then whose turn it is after the play
  int32_t finishRank;  // when the play emptied the hand
  int32_t reserved28;
  int32_t gameDecided;
  int32_t lastTrickPoints;  // handed out when the game was decided
  int32_t reserved40[2];
  CardCombination combination;
};
static_assert(sizeof(PlayRecord) == 320);
static_assert(offsetof(PlayRecord, chair) == 12);
static_assert(offsetof(PlayRecord, nextChair) == 20);
static_assert(offsetof(PlayRecord, gameDecided) == 32);
static_assert(offsetof(PlayRecord, combination) == 48);
static_assert(offsetof(PlayRecord, combination.count) == 60);
static_assert(offsetof(PlayRecord, combination.cards) == 64);

// Bytes of a play request carrying `count` cards: the record up to its first
// card slot, then the cards. A count outside 0-64 is clamped to it.
int32_t PlayRequestSize(int32_t count);
// Restores a play received as a request of `size` bytes: the missing card
// slots become -1. False (and `out` left empty) when the size does not match
// the count the record claims.
bool RestorePlayRecord(const void* data, int32_t size, PlayRecord* out);

// A pass (56 bytes); here the chair sits at 8, the table number at 12.
struct PassRecord {
  uint32_t userId;
  int32_t roomId;
  int32_t chair;
  int32_t tableNumber;
  int32_t nextChair;  // whose turn it is after the pass
  int32_t trickClosed;
  int32_t trickWinner;
  int32_t winnerPoints;
  int32_t reserved32[2];
  int32_t gameDecided;
  int32_t reserved44[3];
};
static_assert(sizeof(PassRecord) == 56);
static_assert(offsetof(PassRecord, chair) == 8);
static_assert(offsetof(PassRecord, nextChair) == 16);
static_assert(offsetof(PassRecord, gameDecided) == 40);

// Restores a pass received as a request: the whole 56-byte record. False (and
// `out` left empty) for any other size.
bool RestorePassRecord(const void* data, int32_t size, PassRecord* out);

// Zeroes the record and gives it its defaults: no last combination, level 1,
// -1 in every card and chair slot, a 30-second turn wait per chair. Null is
// ignored.
void InitTableInfo(TableInfo* record);
