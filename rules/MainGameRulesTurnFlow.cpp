// The deal, the play and pass checks and the scoring. The turn ring and the
// card-table lookups that the records need are complete; the deal, the play
// flow and the scoring are not built yet: until they are, each of those
// operations refuses, changes nothing or leaves the table model's behaviour.
#include <algorithm>

#include "rules/MainGameRules.h"

// ---- The turn ring and card-table lookups ----

int32_t CMainGameRules::GetNextChair(int32_t chair) {
  for (int32_t i = 0; i < kGameChairs; ++i) {
    if (seatOrder_[i] == chair) return seatOrder_[(i + 3) % kGameChairs];
  }
  return -1;
}

int32_t CMainGameRules::GetPrevChair(int32_t chair) {
  for (int32_t i = 0; i < kGameChairs; ++i) {
    if (seatOrder_[i] == chair) return seatOrder_[(i + 1) % kGameChairs];
  }
  return -1;
}

CardState* CMainGameRules::FindCardState(int32_t id) {
  if (id < 0) return nullptr;
  PlayState& play = *GetPlayState();
  for (int32_t i = 0; i < std::min(cardCount_, kDeckCards); ++i) {
    if (play.cards[i].id == id) return &play.cards[i];
  }
  return nullptr;
}

int32_t CMainGameRules::GetHandCards(int32_t chair, int32_t* out) {
  const int32_t capacity = std::min(handCapacity_, kHandSlots);
  int32_t count = 0;
  for (const CardState& card : GetPlayState()->cards) {
    if (count >= capacity) break;
    if (card.status == kCardInHand && card.owner == chair) out[count++] = card.id;
  }
  return count;
}

int32_t CMainGameRules::FindChairByRank(int32_t rank) {
  const PlayState& play = *GetPlayState();
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (play.finishRank[chair] == rank) return chair;
  }
  return -1;
}

// ---- Deal ----

int32_t CMainGameRules::StartDeal() {
  return 0;
}
int32_t CMainGameRules::DealCard(int32_t) {
  return NO_CARD;
}
bool CMainGameRules::GiveCard(int32_t, int32_t, int32_t) {
  return false;
}
void CMainGameRules::AddDealBonus(int32_t) {}
int32_t CMainGameRules::SetGroups() {
  return CCardRules::SetGroups();
}
int32_t CMainGameRules::GetFirstChair(const int32_t* words, int32_t b) {
  return CCardRules::GetFirstChair(words, b);
}
bool CMainGameRules::CheckDeck() {
  return false;
}

// ---- Play and pass ----

void CMainGameRules::AddPointCard(int32_t) {}
int32_t CMainGameRules::CollectRoundPoints(int32_t) {
  return 0;
}
bool CMainGameRules::SetCardState(int32_t, int32_t, int32_t) {
  return false;
}
void CMainGameRules::MarkChairThrowsOld(int32_t) {}
void CMainGameRules::MarkAllThrowsOld() {}
int32_t CMainGameRules::GetHighestCard(int32_t) {
  return NO_CARD;
}
bool CMainGameRules::CheckPass(PassRecord*) {
  return false;
}
bool CMainGameRules::CheckPlay(PlayRecord*) {
  return false;
}
int32_t CMainGameRules::ApplyPlay(PlayRecord*) {
  return 0;
}
int32_t CMainGameRules::AddThinkTime(int32_t) {
  return turnWait_;
}
void CMainGameRules::AddBombBonus(const PlayRecord*) {}
int32_t CMainGameRules::AfterPlay(PlayRecord*) {
  return 0;
}
int32_t CMainGameRules::AfterPass(PassRecord*) {
  return 0;
}

// ---- Scoring ----

int32_t CMainGameRules::ComputeScores(GameResultRecord* result, int32_t size, int32_t chair,
                                      int32_t* changes) {
  return CCardRules::ComputeScores(result, size, chair, changes);
}

int32_t CMainGameRules::FillResultBaseScore(GameResultRecord* result, int32_t size, int32_t chair) {
  return CCardRules::FillResultBaseScore(result, size, chair);
}

int32_t CMainGameRules::ApplyResult(GameResultRecord* result, int32_t size) {
  return CCardRules::ApplyResult(result, size);
}

int32_t CMainGameRules::ApplyBaseScore(GameResultRecord* result, int32_t size, int32_t* scoreChanges,
                                       int32_t* silverChanges) {
  return CCardRules::ApplyBaseScore(result, size, scoreChanges, silverChanges);
}

// ---- The card-rules base's play checks ----
// The base keeps no card table: it refuses every play and pass.

bool CCardRules::IsHandOwner(int32_t, const int32_t*, int32_t) {
  return false;
}
bool CCardRules::CheckPass(PassRecord*) {
  return false;
}
bool CCardRules::CheckPlay(PlayRecord*) {
  return false;
}
