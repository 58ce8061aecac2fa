// The deal: the shuffle of the two decks, 27 cards to each chair one at a
// time, the turned card and the partner it makes, the turn ring's partner
// swap, the four-joker chair and the deal bonuses.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/fs/Paths.h"
#include "platform/log/DailyLog.h"
#include "platform/profile/Profile.h"
#include "rules/MainGameRules.h"

namespace {

constexpr uint32_t kOptionDealModeEight = 0x8;
constexpr uint32_t kOptionDealModeSixteen = 0x10;
constexpr int32_t kDealModeEight = 8;
constexpr int32_t kDealModeSixteen = 16;
constexpr int32_t kJokersPerDeal = 4;
constexpr int32_t kFourJokers[kJokersPerDeal] = {52, 53, 106, 107};
constexpr int32_t kAllJokersBonus = 4;
constexpr int32_t kCardsPerDeck = 54;

}  // namespace

std::string CMainGameRules::GetServerIniPath() {
  return plat::GetProgramDir() + "KvLmSvr" + ".ini";
}

int32_t CMainGameRules::ReadServerSetting(const char* section, int32_t defaultValue) {
  const std::string key = std::to_string(roomId_);
  return static_cast<int32_t>(
      plat::GetPrivateProfileInt(section, key.c_str(), defaultValue, GetServerIniPath().c_str()));
}

void CMainGameRules::AdjustFaceCount(int32_t chair, int32_t id, int32_t delta) {
  const int32_t face = CardFaceValue(id, 0);
  if (IsGameChair(chair) && face >= 0 && face < FACE_COUNT_SLOTS) faceCounts_[chair][face] += delta;
}

// A host that skipped the reset between two games still deals a sound game:
// the stock, the hands, the turn ring and the play state start empty.
void CMainGameRules::ClearDealTable() {
  TableInfo& info = *GetTableInfoPtr();
  const int32_t level = info.play.level;
  InitTableInfo(&info);
  info.play.level = level;
  std::memset(faceCounts_, 0, sizeof faceCounts_);
  for (int32_t i = 0; i < kGameChairs; ++i) seatOrder_[i] = i;
  turnedCard_ = NO_CARD;
  sideOut_ = 0;
  std::memset(stillPlaying_, 0, sizeof stillPlaying_);
  decidedByPlay_ = 0;
  pointsTransferred_ = 0;
}

int32_t CMainGameRules::StartDeal() {
  ClearDealTable();
  TableInfo& info = *GetTableInfoPtr();
  PlayState& play = info.play;

  // A wait below one second would time every turn out as it is given.
  turnWait_ = ReadServerSetting("throwwait", kDefaultTurnWaitSeconds);
  if (turnWait_ < 1) turnWait_ = kDefaultTurnWaitSeconds;
  for (SeatGameInfo& seat : info.seats) seat.turnWait = turnWait_;

  if (AllHaveBits(playerOptions_, kGameChairs, kOptionDealModeEight)) {
    dealMode_ = kDealModeEight;
  } else if (AllHaveBits(playerOptions_, kGameChairs, kOptionDealModeSixteen)) {
    dealMode_ = kDealModeSixteen;
  } else {
    dealMode_ = 0;
  }

  startChair_ = ChooseStartChair();
  if (!IsGameChair(startChair_)) startChair_ = RandomBelow(kGameChairs);

  // A uniform shuffle from the table's generator, which is seeded from the
  // kernel: no player can predict the hands from the time or the seat.
  const int32_t stackSize = std::clamp(cardCount_, 0, kDeckCards);
  int32_t stack[kDeckCards];
  for (int32_t i = 0; i < stackSize; ++i) stack[i] = i;
  for (int32_t i = stackSize - 1; i > 0; --i) std::swap(stack[i], stack[RandomBelow(i + 1)]);
  for (int32_t j = 0; j < stackSize; ++j) {
    const int32_t id = stack[j];
    play.cards[j] =
        CardState{id, CardFaceValue(id, 0), CardSuit(id, 0), CardRank(id, 0), kCardInStock, -1, j, 0};
  }

  const int32_t passes = stackSize / kGameChairs;
  turnedPass_ = RandomBelow(passes);
  info.header.turnedPass = turnedPass_;
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      const int32_t id = DealCard(chair);
      if (chair == startChair_ && pass == turnedPass_) turnedCard_ = id;
    }
  }
  info.header.turnedCard = turnedCard_;

  if (!dealtHands_) dealtHands_ = std::make_unique<DealtHands>();
  std::fill_n(&dealtHands_->cards[0][0], kGameChairs * kHandSlots, NO_CARD);
  for (int32_t chair = 0; chair < kGameChairs; ++chair) GetHandCards(chair, dealtHands_->cards[chair]);

  MarkFourJokers();
  SetTurn(startChair_, info.seats[startChair_].turnWait);
  SetGroupsAfterFanPai();
  return startChair_;
}

int32_t CMainGameRules::DealCard(int32_t chair) {
  PlayState& play = *GetPlayState();
  if (!IsGameChair(chair) || play.dealtCount < 0 || play.dealtCount >= std::min(cardCount_, kDeckCards)) {
    return NO_CARD;
  }
  CardState& card = play.cards[play.dealtCount];
  card.status = kCardInHand;
  card.owner = chair;
  card.position = 0;
  AdjustFaceCount(chair, card.id, 1);
  ++play.dealtCount;
  return card.id;
}

// Only a card in the giver's hand moves: the face counts count hands, so a
// played card given away would drive them below zero.
bool CMainGameRules::GiveCard(int32_t chair, int32_t toChair, int32_t id) {
  CardState* card = FindCardState(id);
  if (!card || card->owner != chair || card->status != kCardInHand || !IsGameChair(toChair)) return false;
  card->owner = toChair;
  AdjustFaceCount(chair, id, -1);
  AdjustFaceCount(toChair, id, 1);
  return true;
}

void CMainGameRules::MarkFourJokers() {
  GameStartInfo& header = GetTableInfoPtr()->header;
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (faceCounts_[chair][FACE_SMALL_JOKER] + faceCounts_[chair][FACE_BIG_JOKER] != kJokersPerDeal) continue;
    header.fourJokerChair = chair;
    ++GetSeatInfo(chair)->bonusCount;
    std::copy_n(kFourJokers, kJokersPerDeal, header.fourJokers);
  }
}

void CMainGameRules::SetGroupsAfterFanPai() {
  if (!tableInfo_) {
    plat::DailyLogPrintf("SetGroupsAfterFanPai Failed. TableInfo NULL!");
    return;
  }
  GameStartInfo& header = tableInfo_->header;
  const int32_t turned = header.turnedCard;
  if (!IsValidId(turned) || !IsGameChair(startChair_)) return;

  const int32_t rank = CardRank(turned, dealMode_);
  const int32_t suit = CardSuit(turned, dealMode_);
  const PlayState& play = tableInfo_->play;
  int32_t holder = -1;
  for (int32_t i = 0; i < std::min(cardCount_, kDeckCards); ++i) {
    const CardState& card = play.cards[i];
    if (card.id != turned && IsValidId(card.id) && CardRank(card.id, dealMode_) == rank &&
        CardSuit(card.id, dealMode_) == suit) {
      holder = card.owner;
      break;
    }
  }
  header.twinHolder = holder;
  // Without a dealt twin the partner stays unknown and the ring unchanged.
  if (!IsGameChair(holder)) return;

  const int32_t opposite = (startChair_ + 2) % kGameChairs;
  if (holder == startChair_) {
    header.partnerChair = opposite;
    return;
  }
  header.partnerChair = holder;
  // The partner takes the place opposite the start chair in the turn ring.
  if (holder != opposite) std::swap(seatOrder_[opposite], seatOrder_[holder]);
}

int32_t CMainGameRules::SetGroups() {
  const int32_t kept = GetTableInfoPtr()->header.partnerChair;
  const int32_t partner = IsGameChair(kept) ? kept : GetPartnerChair(startChair_);
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    teams_[chair] = chair == startChair_ || chair == partner ? 0 : 1;
  }
  return 2;
}

// The chair that played out first in the last game starts the next one; a
// game that ended without ranks leaves none, and a random chair starts.
int32_t CMainGameRules::GetFirstChair(const int32_t*, int32_t) {
  startChair_ = FindChairByRank(1);
  if (!IsGameChair(startChair_)) startChair_ = RandomBelow(kGameChairs);
  return startChair_;
}

void CMainGameRules::AddDealBonus(int32_t chair) {
  if (!IsGameChair(chair)) return;
  const int32_t* counts = faceCounts_[chair];
  int32_t bonus = 0;
  const int32_t usual = dealMode_ == 0 ? 3 : dealMode_ == kDealModeEight ? 4 : -1;
  if (usual > 0) {
    for (int32_t face = 0; face < FACE_COUNT_SLOTS; ++face) bonus += std::max(0, counts[face] - usual);
  }
  if (counts[FACE_SMALL_JOKER] == 2 && counts[FACE_BIG_JOKER] == 2) bonus += kAllJokersBonus;
  GetSeatInfo(chair)->bonusCount += bonus;
}

bool CMainGameRules::CheckDeck() const {
  int32_t seen[kCardsPerDeck] = {};
  const PlayState& play = *GetPlayState();
  for (const CardState& card : play.cards) {
    if (card.id < 0 || card.id >= kDeckCards) return false;
    ++seen[card.id % kCardsPerDeck];
  }
  return std::all_of(std::begin(seen), std::end(seen), [this](int32_t n) { return n == deckCount_; });
}
