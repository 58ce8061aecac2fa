/*
 * Implements the common part of a card game on top of the table model: status phases, bidding,
 * face counts and the analysis of a selection. AnalyzeCards fills a list by running one collector
 * per requested type, and the reductions can then cut that list down to one reading. HandleBid
 * leaves the winning chair in startChair_, which StartPlayPhase makes the current chair. Many
 * other methods do nothing or return a fixed value and gain an effect only through an override.
 */
#include "rules/CardRules.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTableSummarySize = sizeof(GameTableSummary);
constexpr int32_t kBaseGameResultSize = 456;

// Event ids a card-rules object treats as input.
constexpr int32_t kFirstInputEvent = 19840324;
constexpr int32_t kLastInputEvent = 19840332;
constexpr int32_t kFirstLateInputEvent = 19840335;
constexpr int32_t kLastLateInputEvent = 19840337;

bool InRange(int32_t v, int32_t lo, int32_t hi) {
  return v >= lo && v <= hi;
}

}  // namespace

CCardRules::CCardRules(const CardRulesConfig& config)
    : CGameTable(config.roomId, config.tableNumber, config.levelScale, config.chairCount, config.tableOptions,
                 config.extraOption, config.ignored7),
      cardCount_(config.cardCount),
      deckCount_(config.deckCount),
      handCapacity_(config.handCapacity),
      highestBid_(config.highestBid),
      lowestBid_(config.lowestBid),
      defaultBid_(config.defaultBid),
      currentBid_(config.defaultBid) {
  // The values are matched by position, and the first four share one pointer type, as do the last
  // two. A swapped pair would still compile.
  InstallCardFunctions(
      {config.faceValue, config.suit, config.rank, config.points, config.orderOfCard, config.order});
}

CCardRules::~CCardRules() = default;

void CCardRules::Reset(int32_t full) {
  // The argument matters only to the table model; face counts and bids are cleared whatever its
  // value.
  CGameTable::Reset(full);
  std::memset(faceCounts_, 0, sizeof faceCounts_);
  bidCount_ = 0;
  std::memset(bids_, 0, sizeof bids_);
  currentBid_ = defaultBid_;
}

int32_t CCardRules::GetTableSummarySize() const {
  return kTableSummarySize;
}
int32_t CCardRules::GetTableInfoSize() const {
  return 0;
}

void* CCardRules::FillTableInfo(void* out, int32_t size, int32_t, int32_t) {
  // Clearing has to come before FillTableHeader, or it would wipe what an override writes there.
  // The hook is called even when the buffer is null, so an override must check for that.
  if (out && size > 0) std::memset(out, 0, static_cast<size_t>(size));
  FillTableHeader(out, size);
  return out;
}

int32_t CCardRules::GetGameStartSize() const {
  return 0;
}

int32_t CCardRules::FillGameStart(void* out, int32_t size, int32_t chair, int32_t noHand) {
  FillTableInfo(out, size, chair, noHand);
  return 0;
}

int32_t CCardRules::GetGameResultSize() const {
  return kBaseGameResultSize;
}

int32_t CCardRules::ChooseStartChair() {
  // A start chair left at -1 (no chair played out first in an aborted game)
  // would index the per-chair arrays: draw one instead.
  if (roundNumber_ == 1 || !IsChairInRange(startChair_)) return RandomBelow(chairCount_);
  return startChair_;
}

int32_t CCardRules::GetFirstChair(const int32_t*, int32_t) {
  return startChair_;
}
uint32_t CCardRules::BeginPlay() {
  return AddStatus(kStatusPlaying | kStatusPlayPhase);
}

uint32_t CCardRules::EndPlay() {
  SetStatus(0);
  return status_;
}

bool CCardRules::IsInputEvent(int32_t id) const {
  // The ranges leave a gap: 19840333 and 19840334 are not input events.
  return InRange(id, kFirstInputEvent, kLastInputEvent) ||
         InRange(id, kFirstLateInputEvent, kLastLateInputEvent);
}

// From here on come neutral answers for slots that keep no state in this class. GiveCard reports
// success and SetCardState reports failure, though neither changes anything.
void CCardRules::FillTableHeader(void*, int32_t) {}
int32_t CCardRules::DealCard(int32_t) {
  return 0;
}
bool CCardRules::GiveCard(int32_t, int32_t, int32_t) {
  return true;
}
void CCardRules::AddPointCard(int32_t) {}
int32_t CCardRules::CollectRoundPoints(int32_t) {
  return 0;
}
bool CCardRules::SetCardState(int32_t, int32_t, int32_t) {
  return false;
}
void CCardRules::MarkChairThrowsOld(int32_t) {}
void CCardRules::MarkAllThrowsOld() {}
int32_t CCardRules::GetHighestCard(int32_t) const {
  return 0;
}
CardState* CCardRules::FindCardState(int32_t) {
  return nullptr;
}
int32_t CCardRules::GetHandCards(int32_t, int32_t*) const {
  return 0;
}

int32_t CCardRules::ApplyPlay(PlayRecord*) {
  SetStatus(kStatusPlaying | kStatusPlayPhase);
  return 0;
}

int32_t CCardRules::AddThinkTime(int32_t) {
  return 0;
}
void CCardRules::AddBombBonus(const PlayRecord*) {}
void CCardRules::AddDealBonus(int32_t) {}
void CCardRules::SetPlayStatus(int32_t) {
  SetStatus(kStatusPlaying | kStatusPlayPhase);
}
int32_t CCardRules::AfterPlay(PlayRecord*) {
  return 1;
}
int32_t CCardRules::AfterPass(PassRecord*) {
  return 1;
}
void CCardRules::SetLevel(int32_t) {}
int32_t CCardRules::GetLevel() const {
  return 0;
}

// A negative card count is raised to 0 first; cast to unsigned as it is, it would become a huge
// limit that admits nearly every id.
int32_t CCardRules::CountValidCards(const int32_t* ids, int32_t n) const {
  // One unsigned comparison per id (a negative id wraps above every limit),
  // eight at a time, which the compiler turns into vector code.
  const auto limit = static_cast<uint32_t>(std::max(cardCount_, 0));
  int32_t valid = 0;
  int32_t i = 0;
  // For n = 27 this loop runs at i = 0, 8 and 16, and the loop after it handles the last three
  // ids.
  for (; i + 8 <= n; i += 8) {
    int32_t block = 0;
    for (int32_t k = 0; k < 8; ++k) block += static_cast<uint32_t>(ids[i + k]) < limit;
    valid += block;
  }
  for (; i < n; ++i) valid += static_cast<uint32_t>(ids[i]) < limit;
  return valid;
}

int32_t CCardRules::CountHandCards(int32_t chair) const {
  // The bound is the size of the array, not the number of chairs at this table.
  if (chair < 0 || chair >= kMaxChairs) return 0;
  int32_t sum = 0;
  for (int32_t count : faceCounts_[chair]) sum += count;
  return sum;
}

int32_t CCardRules::GetFaceCount(int32_t chair, int32_t face) const {
  if (chair < 0 || chair >= kMaxChairs || face < 0 || face >= FACE_COUNT_SLOTS) return 0;
  return faceCounts_[chair][face];
}

int32_t CCardRules::GetPartnerChair(int32_t chair) const {
  return GetNextChair(GetNextChair(chair));
}

int32_t CCardRules::HandleBid(const BidRequest* bid, int32_t* doneOut) {
  // A refused bid returns before anything is stored, so neither the bids nor *doneOut change.
  if (!bid || !doneOut || bidCount_ >= kMaxBids || !IsChairInRange(bid->chair)) return 0;
  BidEntry& entry = bids_[bidCount_++];
  // Passes are recorded too, and the count has already risen, so the test for a full round below
  // includes this bid.
  entry = BidEntry{bid->chair, bid->pass, bid->value, {}};

  const bool descending = (tableOptions_ & kTableBidDescending) != 0;
  // Whether `value` wins over `than` in this bidding direction.
  auto atLeast = [descending](int32_t value, int32_t than) {
    // Equal values count as winning, which makes reaching the limit enough and gives ties to the
    // later bid.
    return descending ? value <= than : value >= than;
  };
  auto win = [this](const BidEntry& b) {
    currentBid_ = b.value;
    startChair_ = b.chair;
  };

  // A bid at the limit ends the bidding at once. With the default settings that is 400 or more
  // when ascending, and 0 or less when descending.
  if (!entry.pass && atLeast(entry.value, descending ? lowestBid_ : highestBid_)) {
    win(entry);
    *doneOut = 1;
  } else if ((tableOptions_ & kTableBidSettlesAfterRound) && bidCount_ >= chairCount_) {
    *doneOut = 1;
    bool anyBid = false;
    // One record per chair is looked at, and the bid count has reached that number, so each one is
    // filled.
    for (int32_t i = 0; i < chairCount_; ++i) {
      const BidEntry& b = bids_[i];
      if (b.pass) continue;
      anyBid = true;
      // Ascending from 100, the bids 120, pass, 150, 150 raise the current bid to 120 and then
      // 150, and the last chair wins the tie. If no bid reaches the current one, startChair_ stays
      // as it was.
      if (atLeast(b.value, currentBid_)) win(b);
    }
    if (!anyBid) currentBid_ = defaultBid_;
  }
  // This method only ever sets *doneOut to 1, so the caller must pass it in as 0; otherwise the
  // turn does not move on.
  if (*doneOut == 0) SetCurrentChair(GetNextChair(GetCurrentChair()));
  return 1;
}

int32_t CCardRules::StartPlayPhase() {
  RemoveStatus(kStatusBidPhase);
  AddStatus(kStatusPlayPhase);
  SetCurrentChair(startChair_);
  // The hook runs last, so an override already finds the new status and current chair in place.
  OnPlayPhase();
  return 1;
}

int32_t CCardRules::OnPlayPhase() {
  return 1;
}

int32_t CCardRules::CountFaces(const int32_t* ids, int32_t n, int32_t* counts, int32_t,
                               int32_t* wildOut) const {
  const bool jokersWild = JokersAreWild();
  int32_t valid = 0;
  int32_t wild = 0;
  auto countFace = [counts](int32_t id) {
    int32_t face = CardFaceValue(id, 0);
    // A face outside the array is left out of counts, yet its card still counts as valid.
    if (face >= 0 && face < FACE_COUNT_SLOTS) ++counts[face];
  };
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = ids[i];
    // An invalid id is skipped and the scan goes on, unlike CountCardsByFace, which stops at the
    // first negative one.
    if (!IsValidId(id)) continue;
    ++valid;
    if (jokersWild && IsWildCard(id)) {
      ++wild;
    } else {
      countFace(id);
    }
  }
  // A selection made only of wild cards is read as the cards themselves.
  if (wild == valid && valid > 0) {
    // The first pass put none of these cards into counts, so nothing is counted twice. For two
    // wild cards, valid and wild are both 2; both go to counts and *wildOut becomes 0.
    for (int32_t i = 0; i < n; ++i) {
      if (IsValidId(ids[i])) countFace(ids[i]);
    }
    wild = 0;
  }
  *wildOut = wild;
  return valid;
}

bool CCardRules::IsWildCard(int32_t) const {
  return false;
}
bool CCardRules::IsWildFace(int32_t) const {
  return false;
}

int32_t CCardRules::CountWildFaceCards(const int32_t* counts, int32_t n, int32_t exceptFace) const {
  int32_t sum = 0;
  for (int32_t i = 0; i < std::min(n, FACE_COUNT_SLOTS); ++i) {
    if (counts[i] != 0 && IsWildFace(i) && i != exceptFace) sum += counts[i];
  }
  return sum;
}

bool CCardRules::AnalyzeCards(int32_t, const int32_t* ids, int32_t n, CardRulesCombinationList& list,
                              uint32_t typeMask) {
  const int32_t c = CountValidCards(ids, n);
  using Collector = bool (CCardRules::*)(const int32_t*, int32_t, int32_t, CombinationSlots);
  struct Step {
    uint32_t type;
    Collector collect;
  };
  // Table order is also the order of the readings. The list holds five, and Append refuses more,
  // so when many types match, the later ones are left out.
  static constexpr Step kSteps[] = {
      {HT_SINGLE, &CCardRules::CollectSingles},
      {HT_PAIR, &CCardRules::CollectPairs},
      {HT_TRIPLE, &CCardRules::CollectTriples},
      {HT_TRIPLE_WITH_PAIR, &CCardRules::CollectTriplesWithPair},
      {HT_STRAIGHT, &CCardRules::CollectStraights},
      {HT_PAIR_STRAIGHT, &CCardRules::CollectPairStraights},
      {HT_TRIPLE_STRAIGHT, &CCardRules::CollectTripleStraights},
      {HT_TRIPLE_PAIR_STRAIGHT, &CCardRules::CollectTriplePairStraights},
      {HT_BOMB, &CCardRules::CollectBombs},
      {HT_STRAIGHT_FLUSH, &CCardRules::CollectStraightFlushes},
      {HT_LONG_BOMB, &CCardRules::CollectLongBombs},
      {HT_FOUR_JOKERS, &CCardRules::CollectFourJokers},
      {HT_ANY, &CCardRules::CollectAny},
  };
  for (const Step& step : kSteps) {
    // Calling through a pointer to a virtual member still dispatches virtually, so a derived
    // class's collector runs here.
    if (typeMask & step.type) (this->*step.collect)(ids, n, c, list);
  }
  // The collectors' own results are ignored; an old count left in the list would make this true
  // without a new reading.
  return list.count > 0;
}

bool CCardRules::CanBeat(const CardCombination& last, const CardCombination& candidate) const {
  // With kNone, combinations of one type are compared by value alone, so a straight's length plays
  // no part.
  return BeatsCombination(last, candidate, ShapeRule::kNone);
}

bool CCardRules::SelectStrongest(CardRulesCombinationList& list) {
  return SelectStrongestIn(list);
}

bool CCardRules::SelectBeating(const CardCombination& last, CardRulesCombinationList& list) {
  // The list converts to slots that refer to it, so the reduction changes the caller's own entries
  // and count.
  return SelectBeatingIn(last, list, ShapeRule::kNone);
}
