/*
 * Builds the rules object, resets it, hands out the table record and forwards selection and
 * comparison calls to the engine. The record is made on first use: writers reach it through
 * GetTableInfoPtr, while const readers go through KeptRecord and create nothing. ClassifyCards
 * turns a selection into a list of readings, which the select methods then work on.
 */
#include "rules/MainGameRules.h"

#include <cstring>

CMainGameRules::CMainGameRules(const CardRulesConfig& config) : CCardRules(config) {}

CMainGameRules::~CMainGameRules() = default;

std::unique_ptr<CMainGameRules> MakeMainGameRules(int32_t roomId, int32_t tableNumber) {
  return std::make_unique<CMainGameRules>(CardRulesConfig{.roomId = roomId, .tableNumber = tableNumber});
}

// Leaves decidedByPlay_ and pointsTransferred_ alone; ClearDealTable zeroes them at the next deal.
void CMainGameRules::ResetDealState() {
  dealMode_ = 0;
  turnedCard_ = NO_CARD;
  turnedPass_ = 0;
  // An existing record is refilled in place, so pointers already handed out stay valid, and one
  // not yet made stays unmade.
  if (tableInfo_) InitTableInfo(tableInfo_.get());
  turnWait_ = kDefaultTurnWaitSeconds;
  for (int32_t i = 0; i < kGameChairs; ++i) seatOrder_[i] = i;
  sideOut_ = 0;
  std::memset(stillPlaying_, 0, sizeof stillPlaying_);
  std::memset(openHand_, 0, sizeof openHand_);
}

void CMainGameRules::ClearScoreHistory() {
  std::memset(scoreHistory_, 0, sizeof scoreHistory_);
  std::memset(scoreTotals_, 0, sizeof scoreTotals_);
}

void CMainGameRules::Reset(int32_t full) {
  CCardRules::Reset(full);
  ResetDealState();
  // With full at 0 the score history outlives the reset; ResetGame clears it regardless.
  if (full) ClearScoreHistory();
}

int32_t CMainGameRules::ResetGame() {
  CGameTable::ResetGame();
  ClearScoreHistory();
  ResetDealState();
  return 0;
}

void* CMainGameRules::GetTableInfo() {
  return GetTableInfoPtr();
}

TableInfo* CMainGameRules::GetTableInfoPtr() {
  if (!tableInfo_) {
    tableInfo_ = std::make_unique<TableInfo>();
    InitTableInfo(tableInfo_.get());
  }
  return tableInfo_.get();
}

const TableInfo& CMainGameRules::KeptRecord() const {
  if (tableInfo_) return *tableInfo_;
  // Built once and shared by every rules object, so it must stay const.
  static const TableInfo fresh = [] {
    TableInfo record;
    InitTableInfo(&record);
    return record;
  }();
  return fresh;
}

SeatGameInfo* CMainGameRules::GetSeatInfo(int32_t chair) {
  // The range check comes first, so a bad chair gets null without creating the record.
  return IsGameChair(chair) ? &GetTableInfoPtr()->seats[chair] : nullptr;
}

const SeatGameInfo* CMainGameRules::GetSeatInfo(int32_t chair) const {
  return IsGameChair(chair) ? &KeptRecord().seats[chair] : nullptr;
}

void CMainGameRules::SetLevel(int32_t face) {
  GetTableInfoPtr()->play.level = face;
}

// Reading the level creates no record: a record not yet made would read 1.
int32_t CMainGameRules::GetLevel() const {
  return tableInfo_ ? tableInfo_->play.level : FACE_TWO;
}

bool CMainGameRules::IsWildCard(int32_t id) const {
  return JokersAreWild() && CardSuit(id, 0) == SUIT_JOKER;
}

bool CMainGameRules::CanBeat(const CardCombination& last, const CardCombination& candidate) const {
  return BeatsCombination(last, candidate, ShapeRule::kPlay);
}

bool CMainGameRules::SelectStrongestEx(CombinationList& list) {
  return SelectStrongestIn(list);
}

bool CMainGameRules::SelectBeatingEx(const CardCombination& last, CombinationList& list) {
  // CanBeat compares under kPlay but this uses kSelect, so the two need not agree on the same
  // cards.
  return SelectBeatingIn(last, list, ShapeRule::kSelect);
}

bool CMainGameRules::ClassifyCards(int32_t, const int32_t* ids, int32_t n, CombinationList& list,
                                   uint32_t typeMask, int32_t wholeHand) {
  // The array may have holes, so collectors get both its length n and the count c of valid cards.
  // For 5, 10, K of mixed suits c is 3: singles, straights and pair straights refuse that count,
  // and Collect510K adds a reading of value 99.
  const int32_t c = CountValidCards(ids, n);
  CombinationSlots slots(list);
  slots.Clear();
  if (typeMask & HT_SINGLE) CollectSinglesEx(ids, n, c, slots);
  if (typeMask & HT_PAIR) CollectPairsEx(ids, n, c, slots);
  if (typeMask & HT_GROUP_WITH_KICKERS) CollectGroupsWithKickers(ids, n, c, slots, wholeHand);
  if (typeMask & HT_STRAIGHT) CollectStraightsEx(ids, n, c, slots);
  if (typeMask & HT_PAIR_STRAIGHT) CollectPairStraightsEx(ids, n, c, slots);
  if (typeMask & HT_GROUP_SEQUENCE) CollectGroupSequences(ids, n, c, slots, wholeHand);
  if (typeMask & HT_510K) Collect510K(ids, n, c, slots);
  if (typeMask & HT_BOMB) CollectBombsEx(ids, n, c, slots);
  return list.count > 0;
}

int32_t CMainGameRules::TakeCards(int32_t* dst, int32_t dstLen, int32_t* src, int32_t srcCount, int32_t face,
                                  int32_t n, int32_t suit) {
  return MoveCards(dst, dstLen, src, srcCount, face, n, suit, true);
}

void CMainGameRules::SortCardsByOrder(int32_t* ids, int32_t n) {
  // Reorders the caller's array in place, so indexes noted before the call no longer match.
  SortCards(ids, n, true);
}
