// Construction, resets, seats and users, the status word, teams, option tests
// and the small free helpers of the table model.
#include "rules/GameTable.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/base/Clock.h"
#include "platform/text/Gbk.h"
#include "rules/GameTableMath.h"

namespace {

// Copies the title cut to the field on a character boundary.
int32_t CopyRecordName(const LevelTitleMap* map, int32_t key, char* out, size_t outSize) {
  // With a missing map, an empty field or an unknown key the result is 0 and out keeps its old
  // bytes, so a caller that shows the field regardless must fill it beforehand.
  if (!map || !out || outSize == 0) return 0;
  auto it = map->find(key);
  if (it == map->end()) return 0;
  const LevelTitle& record = it->second;
  // The title may use all 32 bytes with no terminator, so strnlen stops at the end of the array.
  plat::CopyGbk(out, outSize, std::string_view(record.title, strnlen(record.title, sizeof record.title)));
  return 1;
}

}  // namespace

CGameTable::CGameTable(int32_t roomId, int32_t tableNumber, int32_t levelScale, int32_t chairCount,
                       uint32_t tableOptions, int32_t extraOption, int32_t /*ignored*/)
    : roomId_(roomId),
      tableNumber_(tableNumber),
      levelScale_(levelScale),
      // Every per-chair array has room for 8 chairs.
      chairCount_(std::clamp(chairCount, 1, kMaxChairs)),
      tableOptions_(tableOptions),
      extraOption_(extraOption) {
  // While the base is being constructed, virtual calls do not reach a derived class. A derived
  // class has to set up its own state in its own constructor. Reset leaves settings_ alone, hence
  // the separate ClearSettings.
  CGameTable::Reset(1);
  CGameTable::ClearSettings();
}

// The derived parts are already destroyed here, so this runs the base reset only.
CGameTable::~CGameTable() {
  CGameTable::Reset(1);
}

// Keeps a copy of the record, so the caller may drop its own. SetStatus replaces the whole word,
// which also ends a running kStatusPlaying. A null record changes nothing.
void CGameTable::ApplySettings(const MatchTableRecord* record) {
  if (!record) return;
  settings_ = *record;
  roundNumber_ = settings_.continueRound;
  turnGrantTime_ = plat::GetTickCount();
  SetStatus(kStatusWaiting);
}

// A zero matchId makes HasSettings false again. The round number and status that ApplySettings
// derived from the record stay as they are.
void CGameTable::ClearSettings() {
  settings_ = MatchTableRecord{};
}

int32_t CGameTable::HasSettings() const {
  return settings_.matchId != 0;
}

void CGameTable::ReservedSettingsHook() {}

// A full reset empties the table. With full at 0, the users, seats, options, teams, start values
// and round number survive, and only the state of the running game is cleared. Neither form
// touches settings_.
void CGameTable::Reset(int32_t full) {
  const uint32_t now = plat::GetTickCount();
  if (full) {
    // Chair slots and looker-on maps hold bare pointers to objects that users_ owns, so they are
    // emptied before users_ destroys those objects.
    std::fill(std::begin(players_), std::end(players_), nullptr);
    for (auto& lookers : lookers_) lookers.clear();
    users_.clear();
    std::fill(std::begin(playerOptions_), std::end(playerOptions_), 0u);
    std::fill(std::begin(chairOptions_), std::end(chairOptions_), 0u);
    allHave2_ = silverGame_ = allHave4000_ = seatGraceOn_ = 0;
    params_ = GameStartParams{};
    baseScore_ = stake_ = 0;
    firstGame_ = roundNumber_ = startChair_ = 0;
    // -1 means no team, because 0 is a real team number; the group counts skip it.
    std::fill(std::begin(teams_), std::end(teams_), -1);
    beginGameWord_ = 0;
    std::fill(std::begin(seatTimes_), std::end(seatTimes_), 0u);
    tableEpoch_ = now;
    std::fill(std::begin(sitOutCount_), std::end(sitOutCount_), 0);
    // Entries are blanked in place, so the vector keeps the size it has grown to.
    std::fill(robotLooks_.begin(), robotLooks_.end(), RobotLooksEntry{});
  }
  gameId_[0] = '\0';
  status_ = 0;
  statusTime_ = now;
  currentChair_ = -1;
  turnGrantTime_ = turnStartTime_ = gameStartTime_ = 0;
  turnLimit_ = 0;
  std::fill(std::begin(thinkTime_), std::end(thinkTime_), 0);
  std::fill(std::begin(excused_), std::end(excused_), 0);
  std::fill(std::begin(chairTurnStart_), std::end(chairTurnStart_), 0u);
  std::fill(std::begin(eventCount_), std::end(eventCount_), 0);
  std::fill(std::begin(chairFlags_), std::end(chairFlags_), 0u);
  std::memset(answers_, 0, sizeof answers_);
  endKind_ = 0;
  keptResult_.clear();
  keptResultChair_ = -1;
  StopCountdown();
  reportSwitch_ = 0;
  std::fill(std::begin(matchSlots_), std::end(matchSlots_), MatchPlayerSlot{});
  std::fill(std::begin(lossRelief_), std::end(lossRelief_), 0);
}

// Clears the chair's slots but destroys nobody: a player or looker-on that was entered here stays
// in users_. StandUp therefore takes the user out of users_ first. The answers, match slot and
// loss relief of the chair are not touched.
void CGameTable::ClearChair(int32_t chair) {
  if (!IsChairInRange(chair)) return;
  players_[chair] = nullptr;
  lookers_[chair].clear();
  playerOptions_[chair] = 0;
  chairOptions_[chair] = 0;
  teams_[chair] = -1;
  seatTimes_[chair] = 0;
  thinkTime_[chair] = 0;
  excused_[chair] = 0;
  chairTurnStart_[chair] = 0;
  eventCount_[chair] = 0;
  chairFlags_[chair] = 0;
  sitOutCount_[chair] = 0;
}

// Goes back to a table with no game played while everyone stays seated. Unlike Reset(0) it also
// clears the stakes, start values and round number, but it keeps the chair flags, game id,
// countdown and loss relief.
int32_t CGameTable::ResetGame() {
  const uint32_t now = plat::GetTickCount();
  allHave2_ = silverGame_ = allHave4000_ = 0;
  baseScore_ = stake_ = 0;
  params_ = GameStartParams{};
  firstGame_ = roundNumber_ = startChair_ = 0;
  beginGameWord_ = 0;
  status_ = 0;
  statusTime_ = now;
  currentChair_ = -1;
  turnGrantTime_ = turnStartTime_ = gameStartTime_ = 0;
  turnLimit_ = 0;
  endKind_ = 0;
  keptResult_.clear();
  keptResultChair_ = -1;
  tableEpoch_ = now;
  reportSwitch_ = 0;
  std::fill(std::begin(thinkTime_), std::end(thinkTime_), 0);
  std::fill(std::begin(excused_), std::end(excused_), 0);
  std::fill(std::begin(eventCount_), std::end(eventCount_), 0);
  std::memset(answers_, 0, sizeof answers_);
  std::fill(std::begin(chairTurnStart_), std::end(chairTurnStart_), 0u);
  std::fill(std::begin(matchSlots_), std::end(matchSlots_), MatchPlayerSlot{});
  std::fill(robotLooks_.begin(), robotLooks_.end(), RobotLooksEntry{});
  return 0;
}

void CGameTable::ResetAll() {
  Reset(1);
}

// Matches by address and never reads through the pointer. It walks the full arrays rather than
// chairCount_ entries, and it leaves users_ alone, so ownership does not change.
void CGameTable::DetachPlayer(const TablePlayer* player) {
  if (!player) return;
  for (auto& seated : players_) {
    if (seated == player) seated = nullptr;
  }
  for (auto& lookers : lookers_) {
    std::erase_if(lookers, [player](const auto& entry) { return entry.second == player; });
  }
}

std::unique_ptr<TablePlayer> CGameTable::TakeUser(uint32_t userId) {
  auto it = users_.find(userId);
  if (it == users_.end()) return nullptr;
  // The object is moved out before the erase, which would otherwise destroy it while chair slots
  // still point at it. The local pointer keeps it alive through the detach.
  std::unique_ptr<TablePlayer> player = std::move(it->second);
  users_.erase(it);
  DetachPlayer(player.get());
  return player;
}

int32_t CGameTable::SitDown(TablePlayer* player) {
  // The wanted seat is read from player->chair, which the caller sets before the call.
  if (!player || !IsChairInRange(player->chair)) return -1;
  auto existing = users_.find(player->userId);
  // An entry that holds a null object counts as unknown.
  const bool known = existing != users_.end() && existing->second;
  // The limit applies to newcomers only; a known user adds no entry, so it can change chairs at a
  // full table.
  if (!known && GetUserCount() >= chairCount_) return -1;
  TablePlayer* occupant = players_[player->chair];
  // A chair held under the same user id is not a conflict, so a user can sit down again with a new
  // object.
  if (occupant && occupant->userId != player->userId) return -1;

  // A user already known at the table moves to the new chair: every slot that
  // held its old object (or this one) is cleared before it is seated again.
  if (known) DetachPlayer(existing->second.get());
  DetachPlayer(player);
  players_[player->chair] = player;
  // A new arrival must declare itself ready again; the other chair flags are kept.
  chairFlags_[player->chair] &= ~kChairReady;
  auto& owned = users_[player->userId];
  // reset destroys the object held before, which is why it was detached above. The comparison is
  // essential: resetting to the pointer already held would delete the player that has just been
  // seated.
  if (owned.get() != player) owned.reset(player);
  return GetUserCount();
}

int32_t CGameTable::StandUp(uint32_t userId, int32_t deletePlayer) {
  auto it = users_.find(userId);
  if (it == users_.end() || !it->second) return -1;
  // Read now, because the object may be gone once it has been taken from users_.
  const int32_t chair = it->second->chair;
  // Only the chair the user sat on is cleared: a looker-on standing up must
  // not unseat the player it watched.
  const bool seated = GetPlayer(chair) == it->second.get();
  // With deletePlayer set, the object is destroyed when this local goes out of scope at the
  // return.
  std::unique_ptr<TablePlayer> player = TakeUser(userId);
  if (!deletePlayer) player.release();  // the caller holds the object again
  if (seated) ClearChair(chair);
  return chair;
}

// The result of TakeUser is dropped, which destroys the object. TakeUser has then already cleared
// its looker-on entries; the erase below matters only for an id that users_ does not hold.
void CGameTable::RemoveLooker(uint32_t userId, int32_t chair) {
  TakeUser(userId);
  if (IsChairInRange(chair)) lookers_[chair].erase(userId);
}

// Without deletePlayer only the looker-on entries go: the user stays in users_ and keeps its seat.
void CGameTable::RemoveUser(uint32_t userId, int32_t deletePlayer) {
  if (deletePlayer) TakeUser(userId);
  for (int32_t i = 0; i < chairCount_; ++i) lookers_[i].erase(userId);
}

int32_t CGameTable::AddLooker(TablePlayer* looker) {
  if (!looker || !IsChairInRange(looker->chair)) return -1;
  // This flag alone decides whether FindPlayer or FindLooker returns the user.
  looker->isLooker = 1;
  // A user known before (seated, or watching another chair) leaves its
  // chair slots and looker-on entries first.
  auto& owned = users_[looker->userId];
  // For a new user the entry is still null, which DetachPlayer ignores.
  DetachPlayer(owned.get());
  DetachPlayer(looker);
  // As in SitDown, the old object may only be destroyed after the detach, and resetting to the
  // same pointer would delete the looker-on.
  if (owned.get() != looker) owned.reset(looker);
  lookers_[looker->chair][looker->userId] = looker;
  return looker->chair;
}

int32_t CGameTable::IsPlayer(uint32_t userId) const {
  return FindPlayer(userId) != nullptr;
}

int32_t CGameTable::IsLooker(uint32_t userId) const {
  return FindLooker(userId) != nullptr;
}

int32_t CGameTable::IsTableFull() const {
  return GetUserCount() == chairCount_;
}

int32_t CGameTable::IsTableEmpty() const {
  return users_.empty();
}

int32_t CGameTable::IsMatchTableFull() const {
  return IsTableFull() && HasSettings();
}

int32_t CGameTable::IsValidChair(int32_t chair) const {
  return IsChairInRange(chair);
}

// Counts the entries of users_, so lookers-on are included along with seated players.
int32_t CGameTable::GetUserCount() const {
  return static_cast<int32_t>(users_.size());
}

TablePlayer* CGameTable::FindPlayer(uint32_t userId) const {
  auto it = users_.find(userId);
  return it != users_.end() && it->second && !it->second->isLooker ? it->second.get() : nullptr;
}

TablePlayer* CGameTable::FindLooker(uint32_t userId) const {
  auto it = users_.find(userId);
  return it != users_.end() && it->second && it->second->isLooker ? it->second.get() : nullptr;
}

// Stores the choice for TurnToStartChair and IsOnStartSide, which read startChair_ later. A game
// that picks its first chair by rule replaces ChooseStartChair.
int32_t CGameTable::StartDeal() {
  startChair_ = ChooseStartChair();
  return startChair_;
}

int32_t CGameTable::OnDealt() {
  return 1;
}

void* CGameTable::GetTableInfo() {
  return nullptr;
}

void CGameTable::PrepareDealHook() {}

int32_t CGameTable::GetTableInfoSize() const {
  return 0;
}

// The base has no table info to give, so the buffer is zeroed and handed back, null included.
void* CGameTable::FillTableInfo(void* out, int32_t size, int32_t /*viewer*/, int32_t /*openOnly*/) {
  if (out && size > 0) std::memset(out, 0, static_cast<size_t>(size));
  return out;
}

int32_t CGameTable::GetGameStartSize() const {
  return 0;
}

int32_t CGameTable::FillGameStart(void* out, int32_t size, int32_t /*chair*/, int32_t /*noHand*/) {
  if (out && size > 0) std::memset(out, 0, static_cast<size_t>(size));
  return 0;
}

// A game whose record goes on after the common part replaces this with its own full size.
int32_t CGameTable::GetGameResultSize() const {
  return sizeof(GameResultRecord);
}

int32_t CGameTable::GetResultFlags(const GameResultRecord* /*result*/, int32_t /*size*/) const {
  return 0;
}

int32_t CGameTable::GetExtraResultFlags(const GameResultRecord* /*result*/, int32_t /*size*/) const {
  return 0;
}

// Tests the playing bit only, so a table that is neither playing nor waiting is idle too.
int32_t CGameTable::IsIdle() const {
  return (status_ & kStatusPlaying) == 0;
}

// ---- Teams ----

int32_t CGameTable::CountGroups() const {
  // One bit per team, so repeats count once: teams 0, 1, 0, 1 set bits 0 and 1, giving 2. The
  // range test skips -1 and keeps the shift within the word.
  uint32_t seen = 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (teams_[i] >= 0 && teams_[i] < kMaxChairs) seen |= 1u << teams_[i];
  }
  return std::popcount(seen);
}

int32_t CGameTable::CountGroupChairs(int32_t team) const {
  // Rejecting -1 here keeps chairs without a team from being counted as a group.
  if (team < 0 || team >= kMaxChairs) return 0;
  return static_cast<int32_t>(std::count(teams_, teams_ + chairCount_, team));
}

// Chairs without a team belong to no side and are left out.
int32_t CGameTable::CountOtherGroupChairs(int32_t team) const {
  return static_cast<int32_t>(
      std::count_if(teams_, teams_ + chairCount_, [team](int32_t t) { return t != -1 && t != team; }));
}

// Walks in turn order and never returns the starting chair. With four chairs and teams 0, 1, 0, 1,
// chair 0 asking for team 0 passes chair 3 and gets 2.
int32_t CGameTable::FindNextInGroup(int32_t chair, int32_t team) const {
  if (!IsChairInRange(chair)) return -1;
  int32_t c = GetNextChair(chair);
  // A ring replaced by a game could be broken; one lap is the most to walk.
  for (int32_t steps = 0; steps < chairCount_ && IsChairInRange(c) && c != chair; ++steps) {
    if (teams_[c] == team) return c;
    c = GetNextChair(c);
  }
  return -1;
}

// A chair without a team counts as outside the group here, unlike in CountOtherGroupChairs.
int32_t CGameTable::FindNextNotInGroup(int32_t chair, int32_t team) const {
  if (!IsChairInRange(chair)) return -1;
  int32_t c = GetNextChair(chair);
  for (int32_t steps = 0; steps < chairCount_ && IsChairInRange(c) && c != chair; ++steps) {
    if (teams_[c] != team) return c;
    c = GetNextChair(c);
  }
  return -1;
}

// By default everyone plays alone, each chair being its own team. A game with partners replaces
// this.
int32_t CGameTable::SetGroups() {
  for (int32_t i = 0; i < chairCount_; ++i) teams_[i] = i;
  return chairCount_;
}

int32_t CGameTable::OnBeginGame(const int32_t* /*words*/, int32_t /*b*/) {
  return 0;
}

// Takes team numbers, not chairs; IsOnStartSide passes entries of teams_.
int32_t CGameTable::IsSameGroup(int32_t a, int32_t b) const {
  return a == b;
}

int32_t CGameTable::HasPlayedFirstGame(const int32_t* /*words*/, int32_t /*b*/) const {
  return firstGame_;
}

// ---- Chairs and the turn ring ----

int32_t CGameTable::GetCurrentChair() const {
  return currentChair_;
}

// The turn runs towards lower chair numbers: with four chairs 2 is followed by 1, and 0 by (4 + 0
// - 1) % 4 = 3. Adding chairCount_ first avoids a negative remainder.
int32_t CGameTable::GetNextChair(int32_t chair) const {
  if (!IsChairInRange(chair)) return -1;
  return (chairCount_ + chair - 1) % chairCount_;
}

int32_t CGameTable::GetPrevChair(int32_t chair) const {
  if (!IsChairInRange(chair)) return -1;
  return (chair + 1) % chairCount_;
}

int32_t CGameTable::TurnToStartChair() {
  SetCurrentChair(startChair_);
  // Read back instead of returning startChair_, since a derived SetCurrentChair may settle on
  // another chair.
  return GetCurrentChair();
}

int32_t CGameTable::ChooseStartChair() {
  return RandomBelow(chairCount_);
}

// Each call draws anew and stores nothing, so a caller that needs the chair again must keep it.
int32_t CGameTable::GetFirstChair(const int32_t* /*words*/, int32_t /*b*/) {
  return RandomBelow(chairCount_);
}

int32_t CGameTable::ReadFirstWord(const int32_t* words, int32_t /*b*/) const {
  return words ? words[0] : 0;
}

// A non-null array must hold at least two words.
int32_t CGameTable::ReadSecondWord(const int32_t* words, int32_t /*b*/) const {
  return words ? words[1] : 0;
}

void CGameTable::SeedRandom(uint64_t seed) {
  rng_.Seed(seed);
  // Marks the seed as given, so that GetRng does not replace it on the first draw.
  rngSeeded_ = true;
}

plat::Rng& CGameTable::GetRng() {
  if (!rngSeeded_) SeedRandom(plat::RandomSeed());
  return rng_;
}

int32_t CGameTable::RandomBelow(int32_t n) {
  // The leading :: picks the free function; without it the name would find this member.
  return ::RandomBelow(GetRng(), n);
}

// ---- Status word ----

uint32_t CGameTable::AddStatus(uint32_t bits) {
  status_ |= bits;
  // Play ends waiting: 0x2 with 0x1 added becomes 0x1. The reverse does not hold, as adding
  // kStatusWaiting leaves the playing bit set.
  if (bits & kStatusPlaying) status_ &= ~kStatusWaiting;
  statusTime_ = plat::GetTickCount();
  return status_;
}

// Only the named bits go; removing kStatusPlaying does not bring kStatusWaiting back.
uint32_t CGameTable::RemoveStatus(uint32_t bits) {
  status_ &= ~bits;
  statusTime_ = plat::GetTickCount();
  return status_;
}

uint32_t CGameTable::SetStatus(uint32_t value) {
  status_ = value;
  statusTime_ = plat::GetTickCount();
  return status_;
}

uint32_t CGameTable::BeginPlay() {
  return AddStatus(kStatusPlaying);
}

// Adding no bits leaves the word as it is and only renews statusTime_. kStatusPlaying stays set
// until RemoveStatus, SetStatus or a reset clears it.
uint32_t CGameTable::EndPlay() {
  return AddStatus(0);
}

uint32_t CGameTable::SetStatusBit12() {
  return AddStatus(kStatusBit12);
}

uint32_t CGameTable::ClearStatusBit12() {
  return RemoveStatus(kStatusBit12);
}

int32_t CGameTable::IsWaiting() const {
  return (status_ & kStatusWaiting) != 0;
}

int32_t CGameTable::IsPlaying(int32_t /*a*/, int32_t /*b*/) const {
  return (status_ & kStatusPlaying) != 0;
}

// ---- End of a game ----

int32_t CGameTable::ComputeScores(GameResultRecord* /*result*/, int32_t /*size*/, int32_t /*chair*/,
                                  int32_t* /*out*/) {
  return 0;
}

// End kind 1 picks the chairs on the start chair's team, and 4 or 8 pick the others. With teams 0,
// 1, 0, 1 and start chair 0, kind 1 gives chairs 0 and 2, kind 4 gives 1 and 3. A draw (2) or an
// unset kind gives nobody.
int32_t CGameTable::IsOnStartSide(const GameResultRecord* /*result*/, int32_t /*size*/, int32_t chair) const {
  if (!IsChairInRange(chair) || !IsChairInRange(startChair_)) return 0;
  const int32_t sameSide = IsSameGroup(teams_[chair], teams_[startChair_]);
  if (endKind_ == 1) return sameSide;
  if (endKind_ == 4 || endKind_ == 8) return !sameSide;
  return 0;
}

int32_t CGameTable::ReservedScoreHookA() {
  return 1;
}

int32_t CGameTable::ReservedScoreHookB() {
  return 1;
}

// IsOnStartSide treats 4 and 8 alike; the flag only records which of the two it was.
int32_t CGameTable::SetEndKind(int32_t /*unused*/, int32_t flag) {
  endKind_ = flag ? 8 : 4;
  return endKind_;
}

int32_t CGameTable::SetDrawEnd(int32_t /*unused*/) {
  endKind_ = 2;
  return endKind_;
}

int32_t CGameTable::GetMatchId() const {
  return settings_.matchId;
}

// The array needs an entry for each of the chairCount_ chairs.
int32_t CGameTable::SumChairs(const int32_t* values) const {
  return SumInts(values, chairCount_);
}

// A chair against itself gives the negated amount, an opponent 1 and a partner 0. With four single
// players and amount 3, the row of chair 1 is 1, -3, 1, 1, which sums to zero.
int32_t CGameTable::PairFactor(int32_t a, int32_t b, int32_t amount) const {
  if (a == b) return Negate(amount);
  if (!IsChairInRange(a) || !IsChairInRange(b)) return 0;
  return teams_[a] != teams_[b] ? 1 : 0;
}

int32_t CGameTable::Negate(int32_t value) const {
  // Widened first because the negative of -2147483648 does not fit in 32 bits.
  return ClampToInt32(-static_cast<int64_t>(value));
}

// Reads the row of the asking chair. Any non-zero answer counts as agreement, and excused chairs
// are not waited for; an empty chair still blocks unless it is excused.
int32_t CGameTable::AllOthersAgreed(int32_t chair) const {
  if (!IsChairInRange(chair)) return 0;
  for (int32_t other = 0; other < chairCount_; ++other) {
    if (other != chair && !excused_[other] && answers_[chair][other] == 0) return 0;
  }
  return 1;
}

// ---- Option tests ----

int32_t CGameTable::TestOptionA100000() const {
  // One source is enough, the table-wide flag or a single chair's word. The two words use
  // different bits for it.
  return (tableOptions_ & kTableOptionA100000) || AnyHasBits(playerOptions_, chairCount_, 0x100000);
}

int32_t CGameTable::TestNotAllOptionA4() const {
  return !AllHaveBit4(playerOptions_, chairCount_);
}

int32_t CGameTable::TestOptionA400() const {
  return AnyHasBits(playerOptions_, chairCount_, 0x400);
}

int32_t CGameTable::TestOptionA80000() const {
  return AnyHasBits(playerOptions_, chairCount_, 0x80000);
}

int32_t CGameTable::TestOptionA200() const {
  return AnyHasBits(playerOptions_, chairCount_, 0x200);
}

// Tests the same bit as TestOptionB1, but is a slot of its own, so a game can replace one without
// the other.
int32_t CGameTable::SkipLevelTitles() const {
  return AnyHasBits(chairOptions_, chairCount_, 0x1);
}

int32_t CGameTable::TestOptionB1() const {
  return AnyHasBits(chairOptions_, chairCount_, 0x1);
}

int32_t CGameTable::TestOptionB40() const {
  return AnyHasBits(chairOptions_, chairCount_, 0x40);
}

int32_t CGameTable::IsFullTableMatch() const {
  return AnyHasBits(chairOptions_, chairCount_, 0x2);
}

int32_t CGameTable::IsMatchTable() const {
  return AnyHasBits(chairOptions_, chairCount_, 0x1000);
}

int32_t CGameTable::ReservedMatchHook() {
  return 1;
}

int32_t CGameTable::HasUsers() const {
  return !users_.empty();
}

// ---- Chair flags and counters ----

int32_t CGameTable::IsChairAutomatic(int32_t chair) const {
  return IsChairInRange(chair) && (chairFlags_[chair] & (kChairAutomatic | kChairAutomatic2)) != 0;
}

int32_t CGameTable::TestChairBit4(int32_t chair) const {
  return IsChairInRange(chair) && (chairFlags_[chair] & kChairBit4) != 0;
}

// A counted event returns the new total, starting at 1, so 0 marks a chair outside the table.
int32_t CGameTable::CountChairEvent(int32_t chair) {
  if (!IsChairInRange(chair)) return 0;
  return ++eventCount_[chair];
}

int32_t CGameTable::SetChairReady(int32_t chair) {
  if (IsChairInRange(chair)) chairFlags_[chair] |= kChairReady;
  return chair;
}

// A tournament record with a non-zero continueRound makes this false from the start.
int32_t CGameTable::IsFirstRound() const {
  return roundNumber_ == 0;
}

int32_t CGameTable::ReservedRoundHook() {
  return 1;
}

// Works for lookers-on as well as players. An unknown user gives 0, the same as a stored 0.
int32_t CGameTable::GetPlayerWordB(uint32_t userId) const {
  auto it = users_.find(userId);
  return it != users_.end() && it->second && it->second->userId == userId ? it->second->wordB : 0;
}

// Goes by the chair slots, so lookers-on are not counted, and neither is a seated player with user
// id 0.
int32_t CGameTable::CountRealPlayers() const {
  int32_t count = 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (players_[i] && players_[i]->userId > 0) ++count;
  }
  return count;
}

int32_t CGameTable::IsLossReliefOn() const {
  return 0;
}

int32_t CGameTable::GetIdleKickSeconds() const {
  return 120;
}

// By default leaving costs nothing. Each output that is given is still written, so the caller
// never reads an unset value.
void CGameTable::ComputeLeavePenalty(int32_t /*chair*/, int32_t* penaltyWord, int32_t* scoreChange,
                                     int32_t* silverChange) const {
  if (penaltyWord) *penaltyWord = 0;
  if (scoreChange) *scoreChange = 0;
  if (silverChange) *silverChange = 0;
}

// ---- Owner's access ----

TablePlayer* CGameTable::GetPlayer(int32_t chair) const {
  // The object stays owned by the table, and the pointer goes stale once the user is removed and
  // destroyed.
  return IsChairInRange(chair) ? players_[chair] : nullptr;
}

int32_t CGameTable::GetTeam(int32_t chair) const {
  return IsChairInRange(chair) ? teams_[chair] : -1;
}

int32_t CGameTable::GetThinkTime(int32_t chair) const {
  return IsChairInRange(chair) ? thinkTime_[chair] : 0;
}

uint32_t CGameTable::GetChairFlags(int32_t chair) const {
  return IsChairInRange(chair) ? chairFlags_[chair] : 0;
}

int32_t CGameTable::GetLossRelief(int32_t chair) const {
  return IsChairInRange(chair) ? lossRelief_[chair] : 0;
}

int32_t CGameTable::GetSitOutCount(int32_t chair) const {
  return IsChairInRange(chair) ? sitOutCount_[chair] : 0;
}

int32_t CGameTable::GetEventCount(int32_t chair) const {
  return IsChairInRange(chair) ? eventCount_[chair] : 0;
}

const MatchPlayerSlot* CGameTable::GetMatchSlot(int32_t chair) const {
  return IsChairInRange(chair) ? &matchSlots_[chair] : nullptr;
}

const CGameTable::LookerMap* CGameTable::GetLookers(int32_t chair) const {
  return IsChairInRange(chair) ? &lookers_[chair] : nullptr;
}

void CGameTable::SetPlayerOption(int32_t chair, uint32_t word) {
  if (IsChairInRange(chair)) playerOptions_[chair] = word;
}

void CGameTable::SetChairOption(int32_t chair, uint32_t word) {
  if (IsChairInRange(chair)) chairOptions_[chair] = word;
}

// Replaces the whole word, so flags missing from the argument are lost, kChairReady among them.
void CGameTable::SetChairFlags(int32_t chair, uint32_t flags) {
  if (IsChairInRange(chair)) chairFlags_[chair] = flags;
}

void CGameTable::SetSeatTime(int32_t chair, uint32_t tick) {
  if (IsChairInRange(chair)) seatTimes_[chair] = tick;
}

// A non-zero value makes AllOthersAgreed pass over this chair.
void CGameTable::SetExcused(int32_t chair, int32_t excused) {
  if (IsChairInRange(chair)) excused_[chair] = excused;
}

// Both indexes are checked because the asking chair selects the row and the answering chair the
// column.
void CGameTable::SetAnswer(int32_t askingChair, int32_t answeringChair, int32_t answer) {
  if (IsChairInRange(askingChair) && IsChairInRange(answeringChair))
    answers_[askingChair][answeringChair] = answer;
}

// ---- Free functions ----

void FindRecordName(const LevelTitleMap* map, int32_t key, char* out, size_t outSize) {
  // Drops the found flag; callers that must tell a missing title from a found one use
  // LookupRecordName.
  CopyRecordName(map, key, out, outSize);
}

int32_t LookupRecordName(const LevelTitleMap* map, int32_t key, char* out, size_t outSize) {
  return CopyRecordName(map, key, out, outSize);
}
