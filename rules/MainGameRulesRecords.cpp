// The records of a deal as the server hands them out: the game-start header,
// the table state as one viewer may see it, the game result and the summary.
#include <algorithm>
#include <cstring>

#include "rules/MainGameRules.h"

namespace {

// Fills caller-supplied buffers with the state of a deal. Each Fill method except FillTableHeader
// clears the buffer first and gives up if it is smaller than its record, so callers should
// allocate by the size getters. FillTableHeader supplies the fields that the start and table
// records share, and leaves the clearing to its callers. The data comes from the kept TableInfo
// and from members, and cards are hidden only in the outgoing copy.
constexpr int32_t kHeaderConstant68 = 90;
constexpr int32_t kHeaderConstant72 = 3;
constexpr int32_t kResultConstant1012 = 5;
constexpr int32_t kCardsPerHand = 27;

bool Fits(const void* out, int32_t size, size_t need) {
  // The sign test must precede the cast, because -1 as a size_t would pass for a huge buffer.
  return out && size >= 0 && static_cast<size_t>(size) >= need;
}

void ZeroRecord(void* out, int32_t size) {
  if (out && size > 0) std::memset(out, 0, static_cast<size_t>(size));
}

// Owner and status stay set, so a reader can still tell whose hand holds the hidden card.
void HideCard(CardState& card) {
  card.id = card.face = card.suit = card.rank = NO_CARD;
}

}  // namespace

int32_t CMainGameRules::GetTableInfoSize() const {
  return sizeof(TableInfo);
}
int32_t CMainGameRules::GetGameStartSize() const {
  return sizeof(GameStartInfo);
}
int32_t CMainGameRules::GetGameResultSize() const {
  return sizeof(GameResult);
}
int32_t CMainGameRules::GetTableSummarySize() const {
  return sizeof(GameTableSummary);
}

void CMainGameRules::FillTableHeader(void* out, int32_t size) {
  if (!Fits(out, size, sizeof(GameStartInfo))) return;
  auto* h = static_cast<GameStartInfo*>(out);
  h->gameNumber = roundNumber_;
  h->stake = stake_;
  h->baseScore = baseScore_;
  h->silverGame = silverGame_ ? 1 : 0;
  h->allHave4000 = allHave4000_ ? 1 : 0;
  h->startChair = startChair_;
  h->currentChair = currentChair_;
  h->status = static_cast<int32_t>(status_);
  h->turnWait = turnWait_;
  h->constant90 = kHeaderConstant68;
  h->constant3 = kHeaderConstant72;
  // The turned card, its pass, the partner, the twin holder and the jokers.
  const GameStartInfo& kept = GetTableInfoPtr()->header;
  // Copies one block from turnedCard up to, but not including, elapsedSeconds. The field order of
  // GameStartInfo therefore matters: a field inserted between the two is overwritten from the kept
  // header.
  std::memcpy(&h->turnedCard, &kept.turnedCard,
              offsetof(GameStartInfo, elapsedSeconds) - offsetof(GameStartInfo, turnedCard));
}

int32_t CMainGameRules::FillGameStart(void* out, int32_t size, int32_t chair, int32_t noHand) {
  ZeroRecord(out, size);
  if (!Fits(out, size, sizeof(GameStartInfo))) return -1;
  FillTableHeader(out, size);
  auto* h = static_cast<GameStartInfo*>(out);
  h->cardsPerHand = kCardsPerHand;
  // A nonzero noHand is itself the return value, and no hand is written.
  if (noHand) return noHand;
  std::fill_n(h->hand, kHandSlots, NO_CARD);
  return GetHandCards(chair, h->hand);
}

void* CMainGameRules::FillTableInfo(void* out, int32_t size, int32_t viewer, int32_t openOnly) {
  ZeroRecord(out, size);
  if (!Fits(out, size, sizeof(TableInfo))) return nullptr;
  FillTableHeader(out, size);
  auto* info = static_cast<TableInfo*>(out);
  if (turnGrantTime_ != 0) info->header.elapsedSeconds = GetTurnElapsedSeconds(turnWait_);

  TableInfo& kept = *GetTableInfoPtr();
  info->play = kept.play;
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    // Refreshes the count in the kept table too, not just in the copy, so this call changes table
    // state.
    kept.seats[chair].cardCount = CountHandCards(chair);
    info->seats[chair] = kept.seats[chair];
    if (openHand_[chair]) info->seats[chair].openHand = 1;
  }

  const int32_t viewerLeft = CountHandCards(viewer);
  // The partner is looked up only once the viewer has no cards left; until then -1 stands for
  // none.
  const int32_t partner = viewerLeft > 0 ? -1 : GetPartnerChair(viewer);
  for (CardState& card : info->play.cards) {
    if (card.status != kCardInHand) continue;
    const int32_t owner = card.owner;
    const bool known = IsGameChair(owner);
    // Testing known first keeps an invalid owner from indexing openHand_.
    const bool open = known && openHand_[owner] != 0;
    // A chair sees its own hand; once it has played out, its partner's too.
    const bool visible = openOnly ? open : open || owner == viewer || (viewerLeft <= 0 && owner == partner);
    if (!visible) HideCard(card);
    // Set for hidden cards as well, so a viewer learns how many cards each owner holds but not
    // which.
    card.playSize = known ? info->seats[owner].cardCount : 0;
  }

  std::copy_n(chairFlags_, kMaxChairs, info->play.chairFlags);
  std::memcpy(info->play.scoreHistory, scoreHistory_, sizeof scoreHistory_);
  std::memcpy(info->play.scoreTotals, scoreTotals_, sizeof scoreTotals_);
  return out;
}

int32_t CMainGameRules::FillGameResult(GameResultRecord* result, int32_t size, int32_t chair) {
  ZeroRecord(result, size);
  if (!Fits(result, size, sizeof(GameResult))) return 0;
  auto* r = reinterpret_cast<GameResult*>(result);
  TableInfo& kept = *GetTableInfoPtr();
  for (int32_t i = 0; i < std::min(chairCount_, kGameChairs); ++i) {
    r->finishRank[i] = kept.play.finishRank[i];
    // Without this, slots that GetHandCards leaves unwritten would hold the zeros from ZeroRecord
    // instead of NO_CARD.
    std::fill_n(r->remainingHands[i], kHandSlots, NO_CARD);
    r->cardsLeft[i] = GetHandCards(i, r->remainingHands[i]);
    r->bonusCount[i] = kept.seats[i].bonusCount;
  }
  r->constant5 = kResultConstant1012;
  if (dealtHands_) {
    // The size is that of the destination, so the kept deal must hold at least as many cards as
    // the record.
    std::memcpy(r->dealtHands, dealtHands_->cards, sizeof r->dealtHands);
  } else {
    std::fill_n(&r->dealtHands[0][0], kGameChairs * kHandSlots, NO_CARD);
  }
  return CGameTable::FillGameResult(result, size, chair);
}

int32_t CMainGameRules::FillTableSummary(void* out, int32_t size, int32_t viewer, int32_t openOnly) {
  ZeroRecord(out, size);
  if (!Fits(out, size, sizeof(GameTableSummary))) return 0;
  // The base class fills its part first, and the score history and totals are then written over
  // the result.
  const int32_t filled = CGameTable::FillTableSummary(out, size, viewer, openOnly);
  auto* summary = static_cast<GameTableSummary*>(out);
  std::memcpy(summary->scoreHistory, scoreHistory_, sizeof scoreHistory_);
  std::memcpy(summary->scoreTotals, scoreTotals_, sizeof scoreTotals_);
  return filled;
}
