// The common model of one game table, free of screen and network: chairs and
// the players on them, the users and lookers-on known at the table, teams,
// the turn and its timing, the status word, the start of a game and the money
// side of a game (base score, stake, settlement, fees, result records).
//
// It is the root of the rules chain CGameTable <- CCardRules <-
// CMainGameRules: nearly every operation is a virtual slot that a game's rules
// may replace, and the derived classes read the protected fields directly.
// One table is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Random.h"
#include "rules/FrameRecords.h"
#include "rules/GameTableMath.h"
#include "rules/GameTableRecords.h"
#include "rules/TablePlayer.h"

// Start codes of StartGame.
inline constexpr int32_t GE_START_SEAT_EMPTY = -10010;
inline constexpr int32_t GE_START_NO_SILVER = -10001;
inline constexpr int32_t GE_START_SCORE_LOW = -10100;
inline constexpr int32_t GE_START_SCORE_HIGH = -10200;
inline constexpr int32_t GE_START_PLAYER_ROUNDS = -10300;
inline constexpr int32_t GE_START_TABLE_ROUNDS = -10400;

// Status word bits.
inline constexpr uint32_t kStatusPlaying = 0x1;
inline constexpr uint32_t kStatusWaiting = 0x2;
inline constexpr uint32_t kStatusPlayPhase = 0x100;
inline constexpr uint32_t kStatusBit12 = 0x1000;

// Chair flags.
inline constexpr uint32_t kChairPresent = 0x1;
inline constexpr uint32_t kChairReady = 0x2;
inline constexpr uint32_t kChairAutomatic = 0x8;
inline constexpr uint32_t kChairBit4 = 0x10;
inline constexpr uint32_t kChairAutomatic2 = 0x20;

// Table option flags read by the table.
inline constexpr uint32_t kTableNoStake = 0x400000;
inline constexpr uint32_t kTableOptionA100000 = 0x1000000;
inline constexpr uint32_t kTableReportLargeChanges = 0x2000000;
inline constexpr uint32_t kTableOwnDepositCap = 0x4000000;

// The owner's map from level number to the level's title.
struct LevelTitle {
  int32_t value = 0;
  char title[32] = {};
};
using LevelTitleMap = std::unordered_map<int32_t, LevelTitle>;

// The values StartGame receives, in the order of the start call.
struct GameStartParams {
  int32_t stakeUnit = 0;
  int32_t minSilver = 0;          // silver games only
  int32_t feeRatePerHundred = 0;  // fee mode 6
  int32_t maxPenalty = 0;
  int32_t compensationPercent = 0;
  int32_t reportThreshold = 0;
  int32_t feeMode = 0;   // 0, 1, 6, 7, 8 or 9
  int32_t fixedFee = 0;  // modes 1 and 7
  int32_t stakeCap = 0;
  int32_t playTimeCap = 0;  // seconds
  int32_t requestedBaseScore = 0;
  int32_t minScore = 0;
  int32_t maxScore = 0;
  int32_t maxPlayerGames = 0;         // most games one player may play at this table
  int32_t maxTableGames = 0;          // most games this table may start
  int32_t minReadyPlayers = 0;        // on a match table that does not need every chair
  int32_t feeRatePerTenThousand = 0;  // modes 8 and 9
  int32_t feeThreshold = 0;           // modes 8 and 9
};

class CGameTable {
 public:
  using UserMap = std::unordered_map<uint32_t, std::unique_ptr<TablePlayer>>;
  using LookerMap = std::unordered_map<uint32_t, TablePlayer*>;

  // The card game passes -1, -1, 1, 4, 1, 0, 3. The seventh value is ignored.
  CGameTable(int32_t roomId, int32_t tableNumber, int32_t levelScale, int32_t chairCount,
             uint32_t tableOptions, int32_t extraOption, int32_t ignored = 0);
  CGameTable(const CGameTable&) = delete;
  CGameTable& operator=(const CGameTable&) = delete;

  // ---- Virtual slots, in slot order ----
  virtual ~CGameTable();
  virtual void ApplySettings(const MatchTableRecord* record);
  virtual void ClearSettings();
  virtual int32_t HasSettings() const;
  virtual void ReservedSettingsHook();
  virtual void Reset(int32_t full);
  virtual void ClearChair(int32_t chair);
  virtual int32_t ResetGame();
  virtual void ResetAll();
  // On success the table owns the player and the result is the user count;
  // on -1 (table full, chair taken or out of range) the caller keeps it.
  virtual int32_t SitDown(TablePlayer* player);
  // Without deletePlayer the caller takes the player object back.
  virtual int32_t StandUp(uint32_t userId, int32_t deletePlayer);
  virtual void RemoveLooker(uint32_t userId, int32_t chair);
  virtual void RemoveUser(uint32_t userId, int32_t deletePlayer);
  virtual int32_t IsPlayer(uint32_t userId) const;
  virtual int32_t IsLooker(uint32_t userId) const;
  virtual int32_t IsTableFull() const;
  virtual int32_t IsTableEmpty() const;
  virtual int32_t IsMatchTableFull() const;
  virtual int32_t IsValidChair(int32_t chair) const;
  virtual int32_t GetUserCount() const;
  virtual TablePlayer* FindPlayer(uint32_t userId) const;
  virtual TablePlayer* FindLooker(uint32_t userId) const;
  virtual int32_t StartDeal();
  virtual int32_t OnDealt();
  virtual void* GetTableInfo();
  virtual void PrepareDealHook();
  // 1 when started, else a start code; the failing chair goes to *failChair
  // where the code names one.
  virtual int32_t StartGame(int32_t* failChair, const GameStartParams& params);
  virtual int32_t BeginGame(const int32_t* words, int32_t b);
  virtual int32_t GetTableSummarySize() const;
  virtual int32_t FillTableSummary(void* out, int32_t size, int32_t viewer, int32_t openOnly);
  virtual int32_t GetTableInfoSize() const;
  virtual void* FillTableInfo(void* out, int32_t size, int32_t viewer, int32_t openOnly);
  virtual int32_t GetGameStartSize() const;
  virtual int32_t FillGameStart(void* out, int32_t size, int32_t chair, int32_t noHand);
  virtual int32_t GetGameResultSize() const;
  // `size` is the size of the game's whole result record, which begins with
  // the GameResultRecord; it is handed on to the hooks.
  virtual int32_t FillGameResult(GameResultRecord* result, int32_t size, int32_t chair);
  virtual int32_t GetResultFlags(const GameResultRecord* result, int32_t size) const;
  virtual int32_t GetExtraResultFlags(const GameResultRecord* result, int32_t size) const;
  virtual int32_t IsIdle() const;
  virtual int32_t CountGroups() const;
  virtual int32_t CountGroupChairs(int32_t team) const;
  virtual int32_t CountOtherGroupChairs(int32_t team) const;
  virtual int32_t FindNextInGroup(int32_t chair, int32_t team) const;
  virtual int32_t FindNextNotInGroup(int32_t chair, int32_t team) const;
  virtual int32_t SetGroups();
  virtual int32_t OnBeginGame(const int32_t* words, int32_t b);
  virtual int32_t IsSameGroup(int32_t a, int32_t b) const;
  virtual int32_t NoteFirstGame();
  virtual int32_t HasPlayedFirstGame(const int32_t* words, int32_t b) const;
  virtual int32_t GetCurrentChair() const;
  virtual int32_t SetTurn(int32_t chair, int32_t seconds);
  virtual int32_t SetCurrentChair(int32_t chair);
  virtual uint32_t RestartTurnClock();
  virtual int32_t GetNextChair(int32_t chair) const;
  virtual int32_t GetPrevChair(int32_t chair) const;
  virtual int32_t TurnToStartChair();
  virtual int32_t ChooseStartChair();
  virtual int32_t GetFirstChair(const int32_t* words = nullptr, int32_t b = 0);
  virtual int32_t ReadFirstWord(const int32_t* words, int32_t b) const;
  virtual int32_t ReadSecondWord(const int32_t* words, int32_t b) const;
  virtual uint32_t AddStatus(uint32_t bits);
  virtual uint32_t RemoveStatus(uint32_t bits);
  virtual uint32_t SetStatus(uint32_t value);
  virtual uint32_t BeginPlay();
  virtual uint32_t EndPlay();
  virtual uint32_t SetStatusBit12();
  virtual uint32_t ClearStatusBit12();
  virtual int32_t ComputeScores(GameResultRecord* result, int32_t size, int32_t chair, int32_t* out);
  virtual int32_t IsOnStartSide(const GameResultRecord* result, int32_t size, int32_t chair) const;
  virtual int32_t ReservedScoreHookA();
  virtual int32_t ReservedScoreHookB();
  virtual int32_t SetEndKind(int32_t unused, int32_t flag);
  virtual int32_t SetDrawEnd(int32_t unused);
  virtual int32_t GetMatchId() const;
  virtual int32_t ComputeBaseScore(int32_t requested) const;
  virtual int32_t ComputeStake(int32_t unit) const;
  virtual int32_t ScoreToLevel(int32_t score, int32_t scale) const;
  virtual void ComputeLevels(const int32_t* scores, const int32_t* changes, int32_t* levels) const;
  virtual int32_t GetBaseScoreFor(const int32_t* values, int32_t unused) const;
  virtual int64_t GetStakeMultiplier(const int32_t* values, int32_t a) const;
  virtual void FillLevelTitles(GameResultRecord* result, int32_t size, const LevelTitleMap* titles);
  virtual int32_t FillResultBaseScore(GameResultRecord* result, int32_t size, int32_t chair);
  virtual int32_t SumChairs(const int32_t* values) const;
  virtual int32_t SettleLosses(const int32_t* deposits, int32_t* changes);
  virtual int32_t ApplyTableFee(int32_t* changes, int32_t* fees);
  virtual int32_t ApplySilverFee(const int32_t* silver, int32_t* remaining, int32_t* changes, int32_t* fees);
  virtual int32_t GetFeeCapPerHundred() const;
  virtual int32_t CheckBalance(int32_t* changes, int32_t* fees, int32_t feeTotal);
  virtual int32_t ApplyResult(GameResultRecord* result, int32_t size);
  virtual int32_t VoidResult(GameResultRecord* result, int32_t size);
  virtual int32_t FillResultRows(GameResultRecord* result, int32_t size, ResultRow* rows);
  virtual int32_t GetPlayTime(int32_t* seconds, int32_t* minutes);
  virtual int32_t ApplyBaseScore(GameResultRecord* result, int32_t size, int32_t* scoreChanges,
                                 int32_t* silverChanges);
  virtual int32_t FillSeatScores(GameResultRecord* result, int32_t size);
  virtual int32_t IsPlaying(int32_t a = 0, int32_t b = 0) const;
  virtual int32_t IsWithinSeatGrace(int32_t chair, int32_t seconds) const;
  virtual int32_t GetActingChair(int32_t chair, int32_t seconds) const;
  virtual int32_t PairFactor(int32_t a, int32_t b, int32_t amount) const;
  virtual int32_t Negate(int32_t value) const;
  virtual int32_t ComputePenalty(int32_t chair, int32_t units, int32_t* compensation) const;
  virtual int32_t ShareOfAmount(int32_t receiver, int32_t payer, int32_t amount) const;
  virtual int32_t AllOthersAgreed(int32_t chair) const;
  virtual int32_t FillSeatList(SeatList* out, const LevelTitleMap* titles);
  virtual int32_t TestOptionA100000() const;
  virtual int32_t TestNotAllOptionA4() const;
  virtual int32_t IsReportableChange(const GameResultRecord* result, int32_t size) const;
  virtual int32_t TestOptionA400() const;
  virtual int32_t TestOptionA80000() const;
  virtual int32_t TestOptionA200() const;
  virtual int32_t IsWaiting() const;
  virtual int32_t IsIdleTooLong() const;
  virtual int32_t SkipLevelTitles() const;
  virtual int32_t HasUsers() const;
  virtual int32_t IsTurnOver() const;
  virtual int32_t IsOvertime() const;
  virtual int32_t IsChairAutomatic(int32_t chair) const;
  virtual int32_t TestChairBit4(int32_t chair) const;
  virtual int32_t IsChairTurnOver(int32_t chair) const;
  virtual int32_t CountChairEvent(int32_t chair);
  virtual int32_t TestOptionB1() const;
  virtual int32_t IsFirstRound() const;
  virtual int32_t ReservedRoundHook();
  virtual int32_t FinishGame(GameResultRecord* result, int32_t size, int32_t chair, int32_t voidResult,
                             const LevelTitleMap* titles);
  virtual int32_t FillResultReport(GameResultRecord* result, int32_t size, int32_t unused, int32_t serial,
                                   ResultReportHeader* header, ResultRow* rows);
  virtual void AddPlayTimes(const ResultRow* rows);
  // `block` is a report header followed by its rows, `blockSize` bytes.
  virtual int32_t MergeResultReport(const void* block, int32_t blockSize, const LevelTitleMap* titles);
  virtual int32_t GetPlayerWordB(uint32_t userId) const;
  virtual int32_t IsWithinGameStart(int32_t seconds) const;
  virtual int32_t SetChairReady(int32_t chair);
  virtual int32_t IsCountdownEnabled() const;
  virtual int32_t IsCountingDown() const;
  virtual int32_t StartCountdown(int32_t on, int32_t seconds);
  virtual int32_t GetCountdownSeconds() const;
  virtual int32_t CountRealPlayers() const;
  virtual int32_t GetCountdownLeft(uint32_t now) const;
  virtual void StopCountdown();
  virtual void MarkSittingOut();
  virtual void ComputeLeavePenalty(int32_t chair, int32_t* penaltyWord, int32_t* scoreChange,
                                   int32_t* silverChange) const;
  virtual int32_t SettleLeavingPlayer(LeaveSettlement* settlement, int32_t unused, int32_t chair,
                                      int32_t keep, const LevelTitleMap* titles);
  virtual int32_t FillLeaveReport(const LeaveSettlement* settlement, int32_t unusedA, int32_t unusedB,
                                  int32_t chair, int32_t serial, ResultReportHeader* header, ResultRow* row);
  virtual void AddPlayTime(const ResultRow* row);
  virtual int32_t FillPlayingReport(GameResultRecord* result, int32_t size, int32_t unused, int32_t serial,
                                    ResultReportHeader* header, ResultRow* rows);
  virtual int32_t FillParticipantRows(GameResultRecord* result, int32_t size, ResultRow* rows);
  virtual int32_t FillExcludedMask(GameResultRecord* result, int32_t size);
  virtual int32_t CapLoss(int32_t silver, int32_t* change);
  virtual int32_t ApplyPlayerTableFee(int32_t silver, int32_t* change, int32_t* fee);
  virtual int32_t ApplyPlayerSilverFee(int32_t silver, int32_t* remaining, int32_t unused, int32_t* fee);
  virtual int32_t CheckNoGain(int32_t* change, int32_t* fee);
  virtual int32_t TestOptionB40() const;
  virtual int32_t IsFullTableMatch() const;
  virtual int32_t IsMatchTable() const;
  virtual int32_t ReservedMatchHook();
  virtual void SnapshotMatchPlayers(int32_t all);
  virtual int32_t IsLossReliefOn() const;
  virtual int32_t ApplyLossRelief(GameResultRecord* result, int32_t size, int32_t* scoreChanges);
  virtual int32_t ReliefForLoss(int32_t loss);
  virtual void GetReliefTable(int32_t* chance, int32_t* weights, int32_t* percents, int32_t n) const;
  virtual int32_t GetReliefList(uint32_t* userIds, int32_t* amounts) const;
  virtual int32_t GetIdleKickSeconds() const;
  virtual void MakeRobotPlayers(int32_t ownChair, RobotPlayerBlock* block);
  virtual int32_t MakeRobotPlayer(int32_t ownChair, UserInfo* info);
  virtual int32_t RemakeRobotPlayer(int32_t ownChair, UserInfo* info);
  virtual void SaveRobotLooks(int32_t ownChair, const RobotPlayerBlock* block);
  // GBK bytes.
  virtual std::string GetDefaultPlayerName(int32_t chair) const;

  // ---- Owner's access (not slots) ----
  int32_t GetRoomId() const { return roomId_; }
  int32_t GetTableNumber() const { return tableNumber_; }
  int32_t GetChairCount() const { return chairCount_; }
  uint32_t GetTableOptions() const { return tableOptions_; }
  uint32_t GetStatus() const { return status_; }
  uint32_t GetStatusTime() const { return statusTime_; }
  int32_t GetStartChair() const { return startChair_; }
  int32_t GetRoundNumber() const { return roundNumber_; }
  int32_t GetBaseScore() const { return baseScore_; }
  int32_t GetStake() const { return stake_; }
  int32_t GetEndKind() const { return endKind_; }
  uint32_t GetTurnLimit() const { return turnLimit_; }
  uint32_t GetTurnGrantTime() const { return turnGrantTime_; }
  uint32_t GetTurnStartTime() const { return turnStartTime_; }
  uint32_t GetTableEpoch() const { return tableEpoch_; }
  const char* GetGameId() const { return gameId_; }
  int32_t IsSilverGame() const { return silverGame_; }
  const GameStartParams& GetStartParams() const { return params_; }
  const MatchTableRecord& GetSettings() const { return settings_; }
  // Per-chair values; a chair outside the table gives null, -1 or 0.
  TablePlayer* GetPlayer(int32_t chair) const;
  int32_t GetTeam(int32_t chair) const;
  int32_t GetThinkTime(int32_t chair) const;
  uint32_t GetChairFlags(int32_t chair) const;
  int32_t GetLossRelief(int32_t chair) const;
  int32_t GetSitOutCount(int32_t chair) const;
  int32_t GetEventCount(int32_t chair) const;
  const MatchPlayerSlot* GetMatchSlot(int32_t chair) const;
  const LookerMap* GetLookers(int32_t chair) const;

  // Values written by the owner; a chair outside the table is ignored.
  void SetPlayerOption(int32_t chair, uint32_t word);
  void SetChairOption(int32_t chair, uint32_t word);
  void SetChairFlags(int32_t chair, uint32_t flags);
  void SetSeatTime(int32_t chair, uint32_t tick);
  void SetSeatGrace(int32_t on) { seatGraceOn_ = on; }
  void SetExcused(int32_t chair, int32_t excused);
  void SetAnswer(int32_t askingChair, int32_t answeringChair, int32_t answer);
  void SetReportSwitch(int32_t on) { reportSwitch_ = on; }
  // Enters a looker-on into the users map (which then owns it) and into the
  // looker-on map of the chair it watches; -1 for a chair outside the table.
  int32_t AddLooker(TablePlayer* looker);

  // Seconds since the turn clock was last touched, at most turnWait - 5 and
  // never below 0; 0 while no turn was granted. The table records send it.
  int32_t GetTurnElapsedSeconds(int32_t turnWaitSeconds) const;

  // The table's random generator. It is seeded from the kernel when it is
  // first drawn from, so a rules object built for one check or search costs
  // no system call; a seed given before that (tests) is kept.
  void SeedRandom(uint64_t seed);
  plat::Rng& GetRng();
  // Uniform in [0, n); 0 when n <= 0.
  int32_t RandomBelow(int32_t n);

 protected:
  bool IsChairInRange(int32_t chair) const { return chair >= 0 && chair < chairCount_; }
  // A seated player that takes part in the current game.
  bool IsParticipant(int32_t chair) const {
    return IsChairInRange(chair) && players_[chair] && !players_[chair]->sitsOut;
  }
  // Adds the time since the turn start to the think time of the chair that
  // holds the turn.
  void CreditThinkTime(uint32_t now);
  // Clears every chair slot and looker-on entry that points at the player, so
  // no per-chair loop meets it once it has left the table.
  void DetachPlayer(const TablePlayer* player);
  // Erases the user from the users map and detaches it from every chair and
  // looker-on map; the caller gets the object (null for an unknown id).
  std::unique_ptr<TablePlayer> TakeUser(uint32_t userId);

  int32_t roomId_;
  MatchTableRecord settings_{};  // all zero when none is applied
  int32_t tableNumber_;
  int32_t levelScale_;
  int32_t chairCount_;
  uint32_t tableOptions_;
  int32_t extraOption_;
  UserMap users_;
  LookerMap lookers_[kMaxChairs];
  TablePlayer* players_[kMaxChairs] = {};  // owned by users_
  uint32_t playerOptions_[kMaxChairs] = {};
  uint32_t chairOptions_[kMaxChairs] = {};
  int32_t allHave2_ = 0;
  int32_t silverGame_ = 0;  // all have 0x4: stakes, deposits and fees apply
  int32_t allHave4000_ = 0;
  int32_t seatGraceOn_ = 0;
  GameStartParams params_;
  int32_t lossRelief_[kMaxChairs] = {};
  int32_t firstGame_ = 0;
  int32_t roundNumber_ = 0;
  int32_t startChair_ = 0;
  int32_t teams_[kMaxChairs] = {};
  int32_t beginGameWord_ = 0;
  uint32_t seatTimes_[kMaxChairs] = {};
  char gameId_[33] = {};
  uint32_t status_ = 0;
  uint32_t statusTime_ = 0;
  int32_t currentChair_ = -1;
  uint32_t turnGrantTime_ = 0;
  uint32_t turnStartTime_ = 0;
  uint32_t gameStartTime_ = 0;
  int32_t thinkTime_[kMaxChairs] = {};  // milliseconds
  int32_t excused_[kMaxChairs] = {};
  int32_t answers_[kMaxChairs][kMaxChairs] = {};  // [asking][answering]
  uint32_t chairTurnStart_[kMaxChairs] = {};
  int32_t eventCount_[kMaxChairs] = {};
  uint32_t chairFlags_[kMaxChairs] = {};
  int32_t baseScore_ = 0;
  int32_t stake_ = 0;
  int32_t endKind_ = 0;
  uint32_t turnLimit_ = 0;  // milliseconds
  uint32_t tableEpoch_ = 0;
  uint32_t countdownStart_ = 0;
  int32_t countdownLength_ = 0;
  int32_t reportSwitch_ = 0;
  int32_t sitOutCount_[kMaxChairs] = {};
  MatchPlayerSlot matchSlots_[kMaxChairs] = {};
  // A game's result record a derived class may keep for MergeResultReport.
  std::vector<uint8_t> keptResult_;
  int32_t keptResultChair_ = -1;
  std::vector<RobotLooksEntry> robotLooks_;  // chairCount x chairCount once used
  plat::Rng rng_{0};
  bool rngSeeded_ = false;
};

// ---- Name lookups used by the table and across the card game ----

// Copies the title found under the key into out (outSize bytes, cut on a
// character boundary); nothing when absent.
void FindRecordName(const LevelTitleMap* map, int32_t key, char* out, size_t outSize);
int32_t LookupRecordName(const LevelTitleMap* map, int32_t key, char* out, size_t outSize);
