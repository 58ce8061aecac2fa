// Turn timing, the table's time tests, the countdown and the start of a game.
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "rules/GameTable.h"
#include "rules/GameTableMath.h"

// Books the time since the turn began to the chair that still holds it, so callers must run this
// before they change currentChair_ or turnStartTime_. A start time of 0 means that no turn has
// begun.
void CGameTable::CreditThinkTime(uint32_t now) {
  if (IsChairInRange(currentChair_) && turnStartTime_ != 0) {
    const int64_t total =
        static_cast<int64_t>(thinkTime_[currentChair_]) + plat::TicksSince(turnStartTime_, now);
    thinkTime_[currentChair_] = ClampToInt32(total);
  }
}

// Opens a new turn with its own limit. Unlike SetCurrentChair it also restarts the clocks when the
// same chair is given again.
int32_t CGameTable::SetTurn(int32_t chair, int32_t seconds) {
  const uint32_t now = plat::GetTickCount();
  CreditThinkTime(now);
  currentChair_ = chair;
  turnGrantTime_ = turnStartTime_ = now;
  if (IsChairInRange(chair)) chairTurnStart_[chair] = now;
  // One second of slack is added to the limit: 15 seconds become 16000 ms. The clamp keeps a
  // negative limit from wrapping to a huge unsigned one.
  turnLimit_ = static_cast<uint32_t>(std::clamp<int64_t>(SecondsToMs(seconds) + 1000, 0, UINT32_MAX));
  return chair;
}

// Moves the turn but keeps the present limit and the chair's own start time. Naming the chair that
// already has the turn changes nothing, so its clock runs on.
int32_t CGameTable::SetCurrentChair(int32_t chair) {
  if (chair == currentChair_) return chair;
  const uint32_t now = plat::GetTickCount();
  CreditThinkTime(now);
  currentChair_ = chair;
  turnGrantTime_ = turnStartTime_ = now;
  return chair;
}

// Moves only the grant time, which GetTurnElapsedSeconds and GetActingChair read. IsTurnOver and
// the think time still count from turnStartTime_.
uint32_t CGameTable::RestartTurnClock() {
  turnGrantTime_ = plat::GetTickCount();
  return turnGrantTime_;
}

int32_t CGameTable::GetTurnElapsedSeconds(int32_t turnWaitSeconds) const {
  if (turnGrantTime_ == 0) return 0;
  // The reported time stops 5 seconds short of the wait: for 20 seconds it goes no higher than 15,
  // and for waits up to 5 seconds it is 0.
  const int64_t most = std::max<int64_t>(0, static_cast<int64_t>(turnWaitSeconds) - 5);
  return static_cast<int32_t>(std::min<int64_t>(SinceTick(turnGrantTime_) / 1000, most));
}

int32_t CGameTable::IsTurnOver() const {
  return SinceTick(turnStartTime_) >= turnLimit_;
}

int32_t CGameTable::IsOvertime() const {
  if (status_ & kStatusPlaying) {
    // Twice the limit plus 10 seconds: a limit of 16000 ms gives 42000 ms. The cast keeps the
    // doubling from wrapping in 32 bits.
    return SinceTick(turnStartTime_) >= 2 * static_cast<uint64_t>(turnLimit_) + 10000;
  }
  return SinceTick(statusTime_) > 120000;
}

int32_t CGameTable::IsChairTurnOver(int32_t chair) const {
  if (!IsChairInRange(chair)) return 0;
  // An automatic chair is not waited for; its turn counts as over at once.
  if (chairFlags_[chair] & kChairAutomatic) return 1;
  return SinceTick(chairTurnStart_[chair]) > turnLimit_;
}

int32_t CGameTable::IsIdleTooLong() const {
  if (settings_.idleCheck == 0) return 0;
  return SinceTick(statusTime_) > 60000;
}

// Another chair is answered with itself until the given seconds since the grant have passed; after
// that the chair whose turn it is takes its place.
int32_t CGameTable::GetActingChair(int32_t chair, int32_t seconds) const {
  if (chair == currentChair_) return chair;
  return SinceTick(turnGrantTime_) > SecondsToMs(seconds) ? currentChair_ : chair;
}

int32_t CGameTable::IsWithinSeatGrace(int32_t chair, int32_t seconds) const {
  // The grace applies only before the table's first round, and a seat time of 0 means that none
  // was recorded.
  if ((status_ & kStatusPlaying) || roundNumber_ != 0 || !seatGraceOn_ || !IsChairInRange(chair) ||
      seatTimes_[chair] == 0) {
    return 0;
  }
  return SinceTick(seatTimes_[chair]) < SecondsToMs(seconds);
}

int32_t CGameTable::IsWithinGameStart(int32_t seconds) const {
  return seconds != 0 && SinceTick(gameStartTime_) < SecondsToMs(seconds);
}

int32_t CGameTable::GetPlayTime(int32_t* seconds, int32_t* minutes) {
  // A missing cap is replaced in params_ itself, which is why this getter is not const.
  if (params_.playTimeCap <= 0) params_.playTimeCap = 60000;
  return ElapsedSeconds(gameStartTime_, seconds, minutes, params_.playTimeCap);
}

// ---- Countdown ----

int32_t CGameTable::IsCountdownEnabled() const {
  // While this answers 0, StartCountdown refuses and IsCountingDown stays 0.
  return 0;
}

int32_t CGameTable::IsCountingDown() const {
  return IsIdle() && IsCountdownEnabled() && countdownStart_ != 0;
}

int32_t CGameTable::StartCountdown(int32_t on, int32_t seconds) {
  if (!IsCountdownEnabled()) return 0;
  if (!on) {
    StopCountdown();
    return 1;
  }
  // A running countdown is not restarted; it has to be stopped first.
  if (IsCountingDown() || seconds < 1) return 0;
  countdownLength_ = seconds;
  countdownStart_ = plat::GetTickCount();
  return 1;
}

int32_t CGameTable::GetCountdownSeconds() const {
  return countdownLength_;
}

int32_t CGameTable::GetCountdownLeft(uint32_t now) const {
  if (!IsCountingDown()) return 0;
  int64_t elapsed = plat::TicksSince(countdownStart_, now) / 1000;
  // The first second counts as already used, so a countdown of 10 shows 9 from the start.
  if (elapsed == 0) elapsed = 1;
  const int64_t left = countdownLength_ - elapsed;
  // An expired countdown reports 2, not 0, because 0 already means that none is running.
  return left > 0 ? static_cast<int32_t>(left) : 2;
}

void CGameTable::StopCountdown() {
  // A start of 0 is the mark for "not running" that IsCountingDown tests.
  countdownStart_ = 0;
  countdownLength_ = 0;
}

// ---- Start of a game ----

void CGameTable::MarkSittingOut() {
  // Cleared for everyone first, so that on the early return below all seated players take part.
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (players_[i]) players_[i]->sitsOut = 0;
  }
  if (!IsMatchTable() || IsFullTableMatch()) return;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (!players_[i]) continue;
    if (chairFlags_[i] & kChairReady) {
      // Being ready resets the count, so it holds the games sat out in a row.
      sitOutCount_[i] = 0;
    } else {
      players_[i]->sitsOut = 1;
      ++sitOutCount_[i];
    }
  }
}

void CGameTable::SnapshotMatchPlayers(int32_t all) {
  if (!IsMatchTable()) return;
  // Emptied first, so a chair skipped below keeps userId 0, which the fee code reads as an empty
  // slot. Slot i belongs to chair i.
  std::fill(std::begin(matchSlots_), std::end(matchSlots_), MatchPlayerSlot{});
  for (int32_t i = 0; i < chairCount_; ++i) {
    const TablePlayer* p = players_[i];
    if (!p || (!all && p->sitsOut)) continue;
    MatchPlayerSlot& slot = matchSlots_[i];
    slot.userId = p->userId;
    slot.userFlags = p->userFlags;
    slot.chair = p->chair;
    slot.isLooker = p->isLooker;
    slot.sitsOut = p->sitsOut;
    slot.score = p->score;
    slot.silver = p->silver;
    slot.level = p->level;
    slot.minutesPlayed = p->minutesPlayed;
    slot.gamesPlayed = p->gamesPlayed;
  }
}

int32_t CGameTable::NoteFirstGame() {
  if (roundNumber_ == 1) firstGame_ = 1;
  return firstGame_;
}

// Returns 1 or an error code. failChair is written only for failures tied to one chair; too few
// ready players or too many table rounds leave it as it was.
int32_t CGameTable::StartGame(int32_t* failChair, const GameStartParams& params) {
  auto fail = [failChair](int32_t code, int32_t chair) {
    if (failChair) *failChair = chair;
    return code;
  };

  // 1. Enough players.
  int32_t count = 0;
  if (IsMatchTable() && !IsFullTableMatch()) {
    for (int32_t i = 0; i < chairCount_; ++i) {
      if (players_[i] && (chairFlags_[i] & kChairReady)) ++count;
    }
    if (count < params.minReadyPlayers) return GE_START_SEAT_EMPTY;
  } else {
    for (int32_t i = 0; i < chairCount_; ++i) {
      if (!players_[i]) return fail(GE_START_SEAT_EMPTY, i);
    }
    count = chairCount_;
  }

  // 2. The round and its base score.
  // A match record may continue any round; the count stops at the largest.
  if (roundNumber_ < INT32_MAX) ++roundNumber_;
  gameStartTime_ = plat::GetTickCount();
  baseScore_ = ComputeBaseScore(params.requestedBaseScore);

  // 3. Game flags over every chair of a full table, else over the seated ones.
  std::vector<uint32_t> options;
  for (int32_t i = 0; i < chairCount_; ++i) {
    // A full count takes the options of all chairs; otherwise empty chairs are left out, so that
    // their options do not affect the table's flags.
    if (count == chairCount_ || players_[i]) options.push_back(playerOptions_[i]);
  }
  const auto n = static_cast<int32_t>(options.size());
  allHave2_ = AllHaveBit2(options.data(), n);
  silverGame_ = AllHaveBit4(options.data(), n);
  allHave4000_ = AllHaveBit4000(options.data(), n);

  // 4 to 6.
  params_ = params;
  StopCountdown();
  // Has to run before SnapshotMatchPlayers(0), which leaves out the players marked here.
  MarkSittingOut();

  // 7 to 10. The checks; each reports the first chair that fails it.
  if (silverGame_ && !(tableOptions_ & kTableNoStake)) {
    stake_ = ComputeStake(params.stakeUnit);
    for (int32_t i = 0; i < chairCount_; ++i) {
      if (IsParticipant(i) && players_[i]->silver < params.minSilver) return fail(GE_START_NO_SILVER, i);
    }
  }
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (IsParticipant(i) && players_[i]->score < params.minScore) return fail(GE_START_SCORE_LOW, i);
  }
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (IsParticipant(i) && players_[i]->score > params.maxScore) return fail(GE_START_SCORE_HIGH, i);
  }
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (!players_[i]) continue;
    if (players_[i]->gamesPlayed < INT32_MAX) ++players_[i]->gamesPlayed;
    // The game being started is already counted, so a limit of 10 refuses the eleventh. Players
    // who sit out are counted but not checked.
    if (IsParticipant(i) && players_[i]->gamesPlayed > params.maxPlayerGames) {
      return fail(GE_START_PLAYER_ROUNDS, i);
    }
  }
  if (roundNumber_ > params.maxTableGames) return GE_START_TABLE_ROUNDS;

  // 11. The start sequence, each step a slot the game may replace.
  SnapshotMatchPlayers(0);
  GetTableInfo();
  PrepareDealHook();
  StartDeal();
  OnDealt();
  BeginPlay();
  TurnToStartChair();
  SetGroups();
  NoteFirstGame();
  // An id that is already set is kept.
  if (gameId_[0] == '\0') plat::MakeRandomId(gameId_);
  return 1;
}

int32_t CGameTable::BeginGame(const int32_t* words, int32_t b) {
  // Set before OnBeginGame runs, so that step can already read the new start chair.
  startChair_ = GetFirstChair(words, b);
  OnBeginGame(words, b);
  HasPlayedFirstGame(words, b);
  beginGameWord_ = ReadSecondWord(words, b);
  Reset(0);
  return 1;
}
