// The records the table hands to its owner: the table summary, result rows and
// reports, the seat list, and the generated players shown in place of real
// users.
#include <cstring>
#include <string_view>

#include "platform/base/Clock.h"
#include "platform/text/Gbk.h"
#include "rules/GameTable.h"
#include "rules/GameTableMath.h"

namespace {

// A zero-terminated title of a fixed field, copied into a smaller field cut
// on a character boundary.
void CopyTitle(char* dst, size_t dstSize, const char* src, size_t srcSize) {
  // strnlen stops at srcSize, so a title that fills its field without a zero is not read past the
  // end.
  plat::CopyGbk(dst, dstSize, std::string_view(src, strnlen(src, srcSize)));
}

// Rows come from the server: a count that would overflow stops at the limit.
void AddMinutes(TablePlayer& player, int32_t minutes) {
  player.minutesPlayed = ClampToInt32(static_cast<int64_t>(player.minutesPlayed) + minutes);
}

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

}  // namespace

int32_t CGameTable::GetTableSummarySize() const {
  return sizeof(TableSummary);
}

int32_t CGameTable::FillTableSummary(void* out, int32_t size, int32_t /*viewer*/, int32_t /*openOnly*/) {
  if (!out || size <= 0) return 0;
  // Cleared before the size check, so a caller with too small a buffer gets zeros instead of stale
  // bytes, and a larger buffer has zeros after the summary.
  std::memset(out, 0, static_cast<size_t>(size));
  if (static_cast<size_t>(size) < sizeof(TableSummary)) return 0;
  // Built in a local and copied out whole, because out is a plain pointer with no promise of
  // alignment for TableSummary.
  TableSummary summary{};
  summary.roomId = roomId_;
  summary.tableNumber = tableNumber_;
  summary.chairCount = chairCount_;
  summary.baseScore = baseScore_;
  summary.stake = stake_;
  // Only the first chairCount_ flags are copied; the entries of chairs this table does not have
  // stay zero.
  std::copy(chairFlags_, chairFlags_ + chairCount_, summary.chairFlags);
  summary.roundNumber = roundNumber_;
  summary.idleKickSeconds = GetIdleKickSeconds();
  std::memcpy(out, &summary, sizeof summary);
  return 1;
}

// ---- Result rows and reports ----

namespace {

// Fills one row from the result's per-chair arrays. roomId, serial and the play times are not set
// here, so the report functions add them before or after this call without losing them.
void FillRowFromResult(ResultRow& row, const GameResultRecord& result, int32_t chair, uint32_t userId,
                       int32_t tableNumber) {
  row.userId = userId;
  row.tableNumber = tableNumber;
  row.chair = chair;
  row.baseScore = result.baseScore;
  row.stake = result.stake;
  row.scoreBefore = result.scoreBefore[chair];
  row.silverBefore = result.silverBefore[chair];
  row.scoreChange = result.scoreChange[chair];
  row.silverChange = result.silverChange[chair];
  row.newLevel = result.newLevel[chair];
  row.fee = result.fee[chair];
  CopyTitle(row.levelTitle, sizeof row.levelTitle, result.levelTitle[chair], sizeof result.levelTitle[chair]);
  row.games = 1;
  row.word48 = 0;
  // Exactly one of the three is 1, and the score alone decides: a score change of 0 with a silver
  // change of -500 is still a draw.
  row.win = row.scoreChange > 0;
  row.loss = row.scoreChange < 0;
  row.draw = row.scoreChange == 0;
}

// flags is left as the caller passed it. The report functions add their bits with |=, so the
// header has to arrive cleared if its flags are to describe this report alone.
void FillHeader(ResultReportHeader& header, int32_t rows, int32_t roomId, int32_t serial, uint32_t epoch) {
  header.rowCount = rows;
  header.roomId = roomId;
  header.serial = serial;
  header.tableEpoch = epoch;
}

}  // namespace

// Rows are indexed by chair, so the array needs chairCount_ entries. The row of an empty chair is
// skipped and keeps what the caller had in it.
int32_t CGameTable::FillResultRows(GameResultRecord* result, int32_t /*size*/, ResultRow* rows) {
  if (!result || !rows) return 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (!players_[i]) continue;
    FillRowFromResult(rows[i], *result, i, players_[i]->userId, tableNumber_);
    // GetPlayTime is given no chair: the time is the table's, not measured for the player in this
    // row.
    GetPlayTime(&rows[i].secondsPlayed, &rows[i].minutesPlayed);
  }
  return 1;
}

// Packs the rows instead of leaving gaps: with participants at chairs 0 and 2 only, they land in
// rows 0 and 1, and the chair field tells who sat where. Returns the number of rows written.
int32_t CGameTable::FillParticipantRows(GameResultRecord* result, int32_t /*size*/, ResultRow* rows) {
  if (!result || !rows) return 0;
  int32_t next = 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (!IsParticipant(i)) continue;
    FillRowFromResult(rows[next], *result, i, players_[i]->userId, tableNumber_);
    GetPlayTime(&rows[next].secondsPlayed, &rows[next].minutesPlayed);
    ++next;
  }
  return next;
}

// Report for the whole table. The row count is chairCount_ even when chairs are empty, which
// matches the chair-indexed layout of FillResultRows and the count MergeResultReport expects.
int32_t CGameTable::FillResultReport(GameResultRecord* result, int32_t size, int32_t /*unused*/,
                                     int32_t serial, ResultReportHeader* header, ResultRow* rows) {
  if (!result || !header || !rows) return 0;
  FillHeader(*header, chairCount_, roomId_, serial, tableEpoch_);
  if (TestNotAllOptionA4()) header->flags |= kReportSilverOption;
  if (IsReportableChange(result, size)) header->flags |= kReportLargeChange;
  // Room and serial go into the rows of empty chairs too, which FillResultRows then skips.
  for (int32_t i = 0; i < chairCount_; ++i) {
    rows[i].roomId = roomId_;
    rows[i].serial = serial;
  }
  FillResultRows(result, size, rows);
  return 1;
}

// Report for participants only. The header needs the row count, so they are counted first with the
// same IsParticipant test that FillParticipantRows uses to pack the rows; the two must stay in
// step.
int32_t CGameTable::FillPlayingReport(GameResultRecord* result, int32_t size, int32_t /*unused*/,
                                      int32_t serial, ResultReportHeader* header, ResultRow* rows) {
  if (!result || !header || !rows) return 0;
  int32_t count = 0;
  bool anySilverOption = false;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (!IsParticipant(i)) continue;
    ++count;
    // One participant with this option bit is enough to flag the whole report.
    anySilverOption = anySilverOption || (playerOptions_[i] & 0x4);
  }
  FillHeader(*header, count, roomId_, serial, tableEpoch_);
  if (anySilverOption) header->flags |= kReportSilverOption;
  if (reportSwitch_) header->flags |= kReportSwitch;
  FillParticipantRows(result, size, rows);
  // Stamps the packed rows, so the loop runs to count and not to chairCount_.
  for (int32_t i = 0; i < count; ++i) {
    rows[i].roomId = roomId_;
    rows[i].serial = serial;
  }
  return 1;
}

// Builds a report with a single row for one leaving player. An out-of-range chair only skips the
// option test below; the row is still filled and carries the chair as given.
int32_t CGameTable::FillLeaveReport(const LeaveSettlement* settlement, int32_t /*unusedA*/,
                                    int32_t /*unusedB*/, int32_t chair, int32_t serial,
                                    ResultReportHeader* header, ResultRow* row) {
  if (!settlement || !header || !row) return 0;
  FillHeader(*header, 1, roomId_, serial, tableEpoch_);
  header->flags |= kReportLeave;
  // The silver-game flag of a leave report follows the leaving player's own
  // option word.
  if (IsChairInRange(chair) && (playerOptions_[chair] & 0x4)) header->flags |= kReportSilverOption;

  // Scores, silver, level and fee come from the settlement, while base score and stake are the
  // table's values at the moment of the call.
  row->userId = settlement->userId;
  row->roomId = roomId_;
  row->tableNumber = tableNumber_;
  row->chair = chair;
  row->serial = serial;
  row->baseScore = baseScore_;
  row->stake = stake_;
  row->scoreBefore = settlement->scoreBefore;
  row->silverBefore = settlement->silverBefore;
  row->scoreChange = settlement->scoreChange;
  row->silverChange = settlement->silverChange;
  row->newLevel = settlement->newLevel;
  row->fee = settlement->fee;
  CopyTitle(row->levelTitle, sizeof row->levelTitle, settlement->levelTitle, sizeof settlement->levelTitle);
  row->games = 1;
  row->word48 = 0;
  GetPlayTime(&row->secondsPlayed, &row->minutesPlayed);
  row->loss = 1;  // leaving counts as a loss whatever the score change
  return 1;
}

// Returns 1 as soon as one chair's silver change reaches the threshold; a change equal to it
// counts. A threshold of 0 switches the test off, since otherwise a change of 0 would already meet
// it.
int32_t CGameTable::IsReportableChange(const GameResultRecord* result, int32_t /*size*/) const {
  if (!result || !(tableOptions_ & kTableReportLargeChanges) || params_.reportThreshold == 0) return 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (result->silverChange[i] >= params_.reportThreshold) return 1;
  }
  return 0;
}

// Expects rows indexed by chair, as FillResultRows leaves them. Packed rows from
// FillParticipantRows would credit minutes to the wrong players.
void CGameTable::AddPlayTimes(const ResultRow* rows) {
  if (!rows) return;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (players_[i]) AddMinutes(*players_[i], rows[i].minutesPlayed);
  }
}

void CGameTable::AddPlayTime(const ResultRow* row) {
  // The chair comes from the row itself, so it is range-checked before it is used as an index.
  if (!row || !IsChairInRange(row->chair) || !players_[row->chair]) return;
  AddMinutes(*players_[row->chair], row->minutesPlayed);
}

// Reads the fields one by one in their stored order, so the order of these lines is the format.
// Reserved words are read as well to keep the position right for the rows that follow. A short
// block is not reported here; the caller asks in.ok().
void ReadResultReportHeader(plat::ByteReader& in, ResultReportHeader* out) {
  out->rowCount = in.I32();
  out->roomId = in.I32();
  out->serial = in.I32();
  out->reserved12 = in.I32();
  out->flags = in.I32();
  out->reserved20 = in.I32();
  out->tableEpoch = in.U32();
  for (int32_t& word : out->reserved28) word = in.I32();
}

// Same scheme as the header. Minutes come before seconds, and the fee comes after the title, so
// regrouping these lines would shift the values that follow.
void ReadResultRow(plat::ByteReader& in, ResultRow* out) {
  out->userId = in.U32();
  out->roomId = in.I32();
  out->tableNumber = in.I32();
  out->chair = in.I32();
  out->serial = in.I32();
  out->baseScore = in.I32();
  out->stake = in.I32();
  out->scoreBefore = in.I32();
  out->silverBefore = in.I32();
  out->minutesPlayed = in.I32();
  out->secondsPlayed = in.I32();
  out->games = in.I32();
  out->word48 = in.I32();
  out->win = in.I32();
  out->loss = in.I32();
  out->draw = in.I32();
  out->scoreChange = in.I32();
  out->silverChange = in.I32();
  out->newLevel = in.I32();
  // The title is copied as raw bytes of the full field, with no zero added at the end.
  in.Bytes(out->levelTitle, sizeof out->levelTitle);
  out->fee = in.I32();
  for (int32_t& word : out->reserved) word = in.I32();
}

// Merges a report into the kept result and then derives flags, base score, levels and titles
// again. Returns 0 when there is no kept result or the block is missing or short, and 1 when the
// report was merged or was for another number of chairs.
int32_t CGameTable::MergeResultReport(const void* block, int32_t blockSize, const LevelTitleMap* titles) {
  if (keptResult_.size() < sizeof(GameResultRecord)) return 0;
  if (!block || blockSize < 0) return 0;
  plat::ByteReader in(block, static_cast<size_t>(blockSize));
  ResultReportHeader header{};
  ReadResultReportHeader(in, &header);
  // A whole report for another number of chairs is not this table's.
  if (in.ok() && header.rowCount != chairCount_) return 1;
  // Rows are parsed into a local array first, which leaves the kept result untouched until the
  // whole block has been read. chairCount_ must not exceed kMaxChairs.
  ResultRow rows[kMaxChairs] = {};
  for (int32_t i = 0; i < chairCount_; ++i) ReadResultRow(in, &rows[i]);
  if (!in.ok()) return 0;  // cut short: nothing is merged

  auto* kept = reinterpret_cast<GameResultRecord*>(keptResult_.data());
  const auto keptSize = static_cast<int32_t>(keptResult_.size());
  for (int32_t i = 0; i < chairCount_; ++i) {
    // Row i is taken as chair i; the row's own chair field is not consulted. Only the six values
    // below are merged, and the other fields of the row are dropped.
    const ResultRow& row = rows[i];
    kept->scoreBefore[i] = row.scoreBefore;
    kept->silverBefore[i] = row.silverBefore;
    kept->scoreChange[i] = row.scoreChange;
    kept->silverChange[i] = row.silverChange;
    kept->newLevel[i] = row.newLevel;
    kept->fee[i] = row.fee;
  }
  // These steps work on the merged numbers, so they must follow the loop. Flags are added to those
  // already kept, and titles come last, after ComputeLevels has been given newLevel.
  ApplyResult(kept, keptSize);
  kept->resultFlags |= GetResultFlags(kept, keptSize) | GetExtraResultFlags(kept, keptSize);
  FillResultBaseScore(kept, keptSize, keptResultChair_);
  ComputeLevels(kept->scoreBefore, kept->scoreChange, kept->newLevel);
  FillLevelTitles(kept, keptSize, titles);
  return 1;
}

// Succeeds only for a full table. The presence flags are checked before anything is written, but a
// missing player found in the second loop returns 0 with the list partly filled, so the list
// counts only when the result is 1.
int32_t CGameTable::FillSeatList(SeatList* out, const LevelTitleMap* titles) {
  if (!out) return 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (!(chairFlags_[i] & kChairPresent)) return 0;
  }
  out->chairCount = chairCount_;
  for (int32_t i = 0; i < chairCount_; ++i) {
    const TablePlayer* p = players_[i];
    if (!p) return 0;
    SeatListEntry& entry = out->entries[i];
    entry.userId = p->userId;
    entry.chair = p->chair;
    entry.score = p->score;
    entry.silver = p->silver;
    entry.level = p->level;
    FindRecordName(titles, p->level, entry.levelTitle, sizeof entry.levelTitle);
  }
  return 1;
}

// ---- Generated players ----

void CGameTable::MakeRobotPlayers(int32_t ownChair, RobotPlayerBlock* block) {
  if (!block) return;
  const int32_t count = std::min(block->chairCount, chairCount_);
  for (int32_t i = 0; i < count; ++i) {
    // The own chair and entries not marked present are left as they are. Each user's chair field
    // must already be set, because MakeRobotPlayer reads the chair from there.
    if (i != ownChair && block->present[i]) MakeRobotPlayer(ownChair, &block->users[i]);
  }
  SaveRobotLooks(ownChair, block);
}

// Takes the chair from info and overwrites the looks, amounts and names around it. The return
// value is 0 in every case and says nothing about success.
int32_t CGameTable::MakeRobotPlayer(int32_t /*ownChair*/, UserInfo* info) {
  if (!info) return 0;
  const int32_t chair = info->chair;
  // Seeded from the player seated at the chair, so the same player at the
  // same moment gets the same looks; an empty chair seeds from the time alone.
  uint32_t seed = plat::GetTickCount();
  if (const TablePlayer* seated = GetPlayer(chair)) {
    seed += 10u * static_cast<uint32_t>(seated->wordB) + static_cast<uint32_t>(seated->wordA);
  }
  plat::Rng rng(seed);
  // Each draw takes the next number of the generator, so adding or reordering draws changes the
  // looks a seed produces. About one player in ten becomes a member.
  info->member = rng.Below(100) < 10 ? 1 : 0;
  info->sex = static_cast<int32_t>(rng.Below(2));
  info->face = static_cast<int32_t>(rng.Below(107));
  // 91 possible values shifted by 10 give 10 to 100 inclusive.
  info->number = static_cast<int32_t>(rng.Below(91)) + 10;
  info->look = static_cast<int32_t>(rng.Below(187));
  // Looks 0 and 1 are tied to the sex: sex 0 never keeps look 1, and sex 1 never keeps look 0. The
  // wrong one is swapped for the other.
  if (info->sex == 0 && info->look == 1) info->look = 0;
  if (info->sex == 1 && info->look == 0) info->look = 1;
  info->silver = 1000;
  info->score = 100;
  // Derived from the same fixed score of 100 and the table's scale, so level and score agree.
  // Change the two together.
  info->level = ScoreToLevel(100, levelScale_);
  std::memset(info->extra, 0, sizeof info->extra);
  plat::CopyGbk(info->nickname, sizeof info->nickname, GetDefaultPlayerName(chair));
  std::memset(info->secondName, 0, sizeof info->secondName);
  return 0;
}

// Remembers sex, face and look for each pair of viewing chair and shown chair, which lets
// RemakeRobotPlayer show the same figure later.
void CGameTable::SaveRobotLooks(int32_t ownChair, const RobotPlayerBlock* block) {
  if (!block || !IsChairInRange(ownChair)) return;
  const auto n = static_cast<size_t>(chairCount_);
  // Allocated once as an n x n grid with a row per viewing chair. With 4 chairs, viewer 2 and
  // chair 3 use index 2 x 4 + 3 = 11. Reader and writer must use the same chairCount_ or the
  // indexes no longer match.
  if (robotLooks_.empty()) robotLooks_.assign(n * n, RobotLooksEntry{});
  const int32_t count = std::min(block->chairCount, chairCount_);
  for (int32_t i = 0; i < count; ++i) {
    if (i == ownChair || !block->present[i]) continue;
    RobotLooksEntry& entry = robotLooks_[static_cast<size_t>(ownChair) * n + static_cast<size_t>(i)];
    entry.sex = block->users[i].sex;
    entry.face = block->users[i].face;
    entry.look = block->users[i].look;
  }
}

// Generates a new player, then puts the saved looks back over it. Member and number are not saved,
// so they can differ from the first time.
int32_t CGameTable::RemakeRobotPlayer(int32_t ownChair, UserInfo* info) {
  if (!info) return 0;
  MakeRobotPlayer(ownChair, info);
  // Without saved looks or with a chair out of range, the newly drawn looks stay in place.
  if (robotLooks_.empty() || !IsChairInRange(ownChair) || !IsChairInRange(info->chair)) return 0;
  const auto n = static_cast<size_t>(chairCount_);
  const RobotLooksEntry& entry =
      robotLooks_[static_cast<size_t>(ownChair) * n + static_cast<size_t>(info->chair)];
  // Sex and look are restored together, because they were matched to each other before being
  // saved.
  info->sex = entry.sex;
  info->face = entry.face;
  info->look = entry.look;
  return 0;
}

std::string CGameTable::GetDefaultPlayerName(int32_t chair) const {
  static constexpr const char* kLabels[kMaxChairs] = {"【甲】", "【乙】", "【丙】", "【丁】",
                                                      "【午】", "【己】", "【庚】", "【辛】"};
  std::string name = "游戏玩家";
  // Chair 1 gives "游戏玩家【乙】"; a chair outside the label range gets the name with no label.
  if (chair >= 0 && chair < kMaxChairs) name += kLabels[chair];
  return name;
}
