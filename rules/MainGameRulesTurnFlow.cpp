// The referee of the play: the checks of a play or a pass a chair sends, the
// application of a play, the turn ring, tricks and their points, the finish
// order and the tests that decide the game. A table host runs it on records
// that come from remote players, so a check trusts no word of the record.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/base/Clock.h"
#include "rules/GameTableMath.h"
#include "rules/MainGameRules.h"

namespace {

constexpr int32_t kAllPoints = 200;
constexpr int32_t kHalfPoints = 100;
constexpr int32_t kShortestLongBomb = 6;
constexpr int32_t kLongestLongBomb = 8;
// Card ids a play may name: four decks at most.
constexpr int32_t kMaxCardIds = 216;

// A card's status and owner, which sit side by side, read as one word, so a
// walk over the stack tests both with one comparison.
static_assert(offsetof(CardState, owner) == offsetof(CardState, status) + 4);
constexpr uint64_t StatusAndOwner(int32_t status, int32_t owner) {
  return static_cast<uint32_t>(status) | (uint64_t{static_cast<uint32_t>(owner)} << 32);
}
uint64_t StatusAndOwnerOf(const CardState& card) {
  uint64_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&card) + offsetof(CardState, status),
              sizeof word);
  return word;
}

bool IsOneTypeOf(uint32_t type, uint32_t allowed) {
  return type != 0 && (type & (type - 1)) == 0 && (type & ~allowed) == 0;
}

// 1 to 64 distinct card ids below `cardCount`, packed from slot 0, every slot
// after them -1: the only card lists a play may carry. Holes, repeats and
// foreign values would let one card count twice or leave a card unmoved.
bool HasPackedDistinctCards(const CardCombination& comb, int32_t cardCount) {
  if (comb.count < 1 || comb.count > COMBINATION_CARD_SLOTS) return false;
  uint64_t seen[(kMaxCardIds + 63) / 64] = {};
  const int32_t limit = std::min(cardCount, kMaxCardIds);
  for (int32_t i = 0; i < COMBINATION_CARD_SLOTS; ++i) {
    const int32_t id = comb.cards[i];
    if (i >= comb.count) {
      if (id != NO_CARD) return false;
      continue;
    }
    if (id < 0 || id >= limit) return false;
    const uint64_t bit = uint64_t{1} << (id & 63);
    if (seen[id >> 6] & bit) return false;
    seen[id >> 6] |= bit;
  }
  return true;
}

// The claimed type, beat mask, value and count must be one of the referee's
// own readings of the cards.
bool HasMatchingReading(CombinationSlots readings, const CardCombination& claimed) {
  for (int32_t i = 0; i < readings.Count() && i < readings.Capacity(); ++i) {
    const CardCombination& r = readings[i];
    if (r.type == claimed.type && r.beatMask == claimed.beatMask && r.value == claimed.value &&
        r.count == claimed.count) {
      return true;
    }
  }
  return false;
}

// The outcome test of two sides' captured points.
bool IsOutcomeClear(int32_t our, int32_t their) {
  if (our > kHalfPoints) return their > 0;
  if (our == kHalfPoints) return their >= kHalfPoints;
  return our > 0 && their > kHalfPoints;
}

bool IsWonOrClear(int32_t our, int32_t their) {
  return our == kAllPoints || IsOutcomeClear(our, their);
}

}  // namespace

// ---- The turn ring and card-table lookups ----

int32_t CMainGameRules::GetNextChair(int32_t chair) const {
  for (int32_t i = 0; i < kGameChairs; ++i) {
    if (seatOrder_[i] == chair) return seatOrder_[(i + 3) % kGameChairs];
  }
  return -1;
}

int32_t CMainGameRules::GetPrevChair(int32_t chair) const {
  for (int32_t i = 0; i < kGameChairs; ++i) {
    if (seatOrder_[i] == chair) return seatOrder_[(i + 1) % kGameChairs];
  }
  return -1;
}

CardState* CMainGameRules::FindCardState(int32_t id) {
  if (id < 0) return nullptr;
  CardState* cards = GetPlayState()->cards;
  const int32_t n = std::min(cardCount_, kDeckCards);
  for (int32_t i = 0; i < n; ++i) {
    if (cards[i].id == id) return &cards[i];
  }
  return nullptr;
}

bool CMainGameRules::SetCardState(int32_t id, int32_t owner, int32_t status) {
  CardState* card = FindCardState(id);
  if (!card) return false;
  card->owner = owner;
  card->status = status;
  return true;
}

int32_t CMainGameRules::GetHandCards(int32_t chair, int32_t* out) const {
  const int32_t capacity = std::clamp(handCapacity_, 0, static_cast<int32_t>(kHandSlots));
  // Every card is written to the next free slot and kept only when it is in
  // the chair's hand: which cards those are follows no pattern a branch could
  // learn. The first `capacity` of them are the hand.
  int32_t found[kDeckCards + 1];
  int32_t count = 0;
  const uint64_t inHand = StatusAndOwner(kCardInHand, chair);
  for (const CardState& card : GetPlayState()->cards) {
    found[count] = card.id;
    count += StatusAndOwnerOf(card) == inHand;
  }
  count = std::min(count, capacity);
  std::copy_n(found, count, out);
  return count;
}

int32_t CMainGameRules::GetHighestCard(int32_t chair) const {
  const int32_t level = GetLevel();
  int32_t best = NO_CARD;
  int32_t bestOrder = 0;
  for (const CardState& card : GetPlayState()->cards) {
    if (card.status != kCardInHand || card.owner != chair || IsWildCard(card.id)) continue;
    const int32_t order = CardOrderOfCard(card.id, level);
    if (best == NO_CARD || order > bestOrder) {
      best = card.id;
      bestOrder = order;
    }
  }
  return best;
}

int32_t CMainGameRules::FindChairByRank(int32_t rank) const {
  const PlayState& play = *GetPlayState();
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (play.finishRank[chair] == rank) return chair;
  }
  return -1;
}

int32_t CMainGameRules::GetCapturedPoints(int32_t chair) const {
  int32_t points = 0;
  for (const CardState& card : GetPlayState()->cards) {
    const bool held = (card.status == kCardInHand) & (card.owner == chair);
    if (held) points += CardPoints(card.id, 0);
  }
  return points;
}

// ---- The checks ----

bool CMainGameRules::CheckPlay(PlayRecord* play) {
  constexpr uint32_t kInPlay = kStatusPlaying | kStatusPlayPhase;
  if (!play || (status_ & kInPlay) != kInPlay || decidedByPlay_) return false;
  const int32_t chair = play->chair;
  if (!IsGameChair(chair) || chair != currentChair_) return false;
  CardCombination& claimed = play->combination;
  if (!IsOneTypeOf(claimed.type, HT_THROW_MASK) || !HasPackedDistinctCards(claimed, cardCount_)) return false;
  if (!IsHandOwner(chair, claimed.cards, claimed.count)) return false;

  const int32_t inHand = std::min(CountHandCards(chair), std::min(handCapacity_, kHandSlots));
  const int32_t wholeHand = inHand == claimed.count ? 1 : 0;
  CombinationList readings;  // ClassifyCards zeroes it
  if (!ClassifyCards(chair, claimed.cards, COMBINATION_CARD_SLOTS, readings, claimed.type, wholeHand)) {
    return false;
  }
  if (!HasMatchingReading(readings, claimed)) return false;
  const PlayState& state = *GetPlayState();
  return state.lastChair == -1 || CanBeat(state.lastCombination, claimed);
}

// A pass is accepted even when the chair would lead.
bool CMainGameRules::CheckPass(PassRecord* pass) {
  constexpr uint32_t kInPlay = kStatusPlaying | kStatusPlayPhase;
  if (!pass || (status_ & kInPlay) != kInPlay || decidedByPlay_) return false;
  return IsValidChair(pass->chair) && IsValidChair(currentChair_) && pass->chair == currentChair_;
}

// ---- A play and the trick ----

int32_t CMainGameRules::ApplyPlay(PlayRecord* play) {
  if (!play) return 0;
  PlayState& state = *GetPlayState();
  const int32_t chair = play->chair;
  state.lastChair = chair;
  state.lastCombination = play->combination;
  const int32_t count = std::clamp(play->combination.count, 0, COMBINATION_CARD_SLOTS);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = play->combination.cards[i];
    if (id == NO_CARD) break;
    CardState* card = FindCardState(id);
    if (!card) continue;
    card->owner = chair;
    card->status = kCardInTrick;
    card->position = i;
    card->playSize = count;
    AdjustFaceCount(chair, id, -1);
    AddPointCard(id);
  }
  AddBombBonus(play);
  AddThinkTime(chair);
  SetStatus(kStatusPlaying | kStatusPlayPhase);
  return 0;
}

// Two decks hold 24 point cards, so the trick's list has room for them all;
// the bound keeps a list that could only grow through a forged play in its
// slots.
void CMainGameRules::AddPointCard(int32_t id) {
  const int32_t points = CardPoints(id, 0);
  if (points <= 0) return;
  PlayState& state = *GetPlayState();
  if (state.pointCardCount >= 0 && state.pointCardCount < kTrickPointSlots) {
    state.pointCards[state.pointCardCount++] = id;
  }
  state.trickPoints += points;
}

int32_t CMainGameRules::CollectRoundPoints(int32_t chair) {
  PlayState& state = *GetPlayState();
  const int32_t points = state.trickPoints;
  if (SeatGameInfo* seat = GetSeatInfo(chair)) seat->capturedPoints += points;
  state.trickPoints = 0;
  state.pointCardCount = 0;
  std::fill_n(state.pointCards, kTrickPointSlots, NO_CARD);
  return points;
}

void CMainGameRules::MarkChairThrowsOld(int32_t chair) {
  const uint64_t inTrick = StatusAndOwner(kCardInTrick, chair);
  for (CardState& card : GetPlayState()->cards) {
    if (StatusAndOwnerOf(card) == inTrick) card.status = kCardPlayedEarlier;
  }
}

void CMainGameRules::MarkAllThrowsOld() {
  for (CardState& card : GetPlayState()->cards) {
    if (card.status == kCardInTrick) card.status = kCardPlayedEarlier;
  }
}

int32_t CMainGameRules::AddThinkTime(int32_t chair) {
  if (SeatGameInfo* seat = GetSeatInfo(chair)) {
    const int64_t seconds = SinceTick(statusTime_) / 1000;
    seat->thinkTime = ClampToInt32(seat->thinkTime + seconds);
    seat->turnWait = turnWait_;
  }
  return turnWait_;
}

// A bomb of 6, 7 or 8 real cards earns 1, 2 or 3 bonus points.
void CMainGameRules::AddBombBonus(const PlayRecord* play) {
  if (!play || play->combination.type != HT_BOMB) return;
  SeatGameInfo* seat = GetSeatInfo(play->chair);
  if (!seat) return;
  const int32_t count = std::clamp(play->combination.count, 0, COMBINATION_CARD_SLOTS);
  const int32_t real = static_cast<int32_t>(
      std::count_if(play->combination.cards, play->combination.cards + count,
                    [](int32_t id) { return id != NO_CARD && CardSuit(id, 0) != SUIT_JOKER; }));
  if (real >= kShortestLongBomb && real <= kLongestLongBomb) seat->bonusCount += real - kShortestLongBomb + 1;
}

void CMainGameRules::PassTurnTo(int32_t chair) {
  const SeatGameInfo* seat = GetSeatInfo(chair);
  SetTurn(chair, seat ? seat->turnWait : turnWait_);
  MarkChairThrowsOld(chair);
}

int32_t CMainGameRules::AfterPlay(PlayRecord* play) {
  if (!play || !IsGameChair(currentChair_)) return 0;
  PlayState& state = *GetPlayState();
  const int32_t player = currentChair_;
  const int32_t partner = GetPartnerChair(player);
  if (sideOut_) stillPlaying_[player] = 0;

  if (CountHandCards(player) == 0 && !state.finished[player]) {
    state.finished[player] = 1;
    state.finishRank[player] =
        static_cast<int32_t>(std::count(state.finished, state.finished + kGameChairs, 1));
    play->finishRank = state.finishRank[player];
  }

  // On to the next chair that holds cards, at most once round the ring.
  for (int32_t steps = 0; steps < kGameChairs; ++steps) {
    const int32_t next = GetNextChair(currentChair_);
    if (!IsGameChair(next)) break;
    PassTurnTo(next);
    if (currentChair_ == player || CountHandCards(currentChair_) > 0) break;
  }
  play->nextChair = currentChair_;

  if (IsGameChair(partner) && state.finished[player] && state.finished[partner] && !sideOut_) {
    sideOut_ = 1;
    for (int32_t chair = 0; chair < kGameChairs; ++chair)
      stillPlaying_[chair] = state.finished[chair] ? 0 : 1;
  }

  if (!IsGameDecided(currentChair_, player)) {
    play->gameDecided = 0;
    play->lastTrickPoints = 0;
    return 0;
  }
  play->gameDecided = 1;
  play->lastTrickPoints = CollectRoundPoints(state.lastChair);
  state.lastChair = -1;
  ClearCombination(state.lastCombination);
  MarkAllThrowsOld();
  AssignRemainingRanks();
  EndGameByPlay();
  return 1;
}

int32_t CMainGameRules::AfterPass(PassRecord* pass) {
  if (!pass) return 0;
  PlayState& state = *GetPlayState();
  if (sideOut_ && IsGameChair(pass->chair)) stillPlaying_[pass->chair] = 0;
  pass->gameDecided = 0;
  pass->trickClosed = 0;

  // The turn passes over chairs without cards until it reaches one that holds
  // some or the trick's last player. Once round the ring at most: after a
  // decided game no chair may hold cards.
  bool closed = false;
  for (int32_t steps = 0; steps < kGameChairs; ++steps) {
    const int32_t next = GetNextChair(currentChair_);
    if (!IsGameChair(next)) break;
    PassTurnTo(next);
    if (currentChair_ == state.lastChair) {
      closed = true;
      break;
    }
    if (CountHandCards(currentChair_) > 0) break;
  }
  pass->nextChair = currentChair_;
  if (!closed) return 0;

  const int32_t winner = state.lastChair;
  const int32_t trickPoints = state.trickPoints;
  pass->trickWinner = winner;
  pass->winnerPoints = CollectRoundPoints(winner);
  state.lastChair = -1;
  ClearCombination(state.lastCombination);
  MarkAllThrowsOld();
  pass->trickClosed = 1;

  if (IsGameDecidedAfterPass(currentChair_, trickPoints)) {
    AssignRemainingRanks();
    EndGameByPlay();
    pass->gameDecided = 1;
    return 1;
  }
  if (CountHandCards(winner) > 0) return 0;
  // The winner has played out: the next chair leads, or else his partner.
  int32_t leader = GetNextChair(winner);
  if (CountHandCards(leader) <= 0) leader = GetNextChair(leader);
  pass->nextChair = leader;
  SetCurrentChair(leader);
  return 0;
}

void CMainGameRules::AssignRemainingRanks() {
  PlayState& state = *GetPlayState();
  int32_t rank = static_cast<int32_t>(std::count(state.finished, state.finished + kGameChairs, 1)) + 1;
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (state.finishRank[chair] == 0) state.finishRank[chair] = rank++;
  }
}

// ---- When the game is decided ----

bool CMainGameRules::IsGameDecided(int32_t currentChair, int32_t player) const {
  const PlayState& state = *GetPlayState();
  if (sideOut_ && (!IsGameChair(currentChair) || stillPlaying_[currentChair] == 0)) return true;
  if (!IsGameChair(player) || !state.finished[player]) return false;
  auto pts = [this](int32_t chair) { return IsGameChair(chair) ? GetSeatInfo(chair)->capturedPoints : 0; };
  auto rankOf = [&state, this](int32_t chair) { return IsGameChair(chair) ? state.finishRank[chair] : 0; };
  const int32_t partner = GetPartnerChair(player);
  const int32_t first = FindChairByRank(1);
  switch (state.finishRank[player]) {
    case 1:
      return pts(player) + pts(partner) == kAllPoints;
    case 2:
      if (rankOf(partner) == 1) return true;
      return IsWonOrClear(pts(player), pts(first) + pts(GetPartnerChair(first)));
    case 3:
      if (rankOf(partner) == 1) return true;
      if (state.trickPoints == 0 && GetCapturedPoints(currentChair) == 0) return true;
      return IsWonOrClear(pts(player) + pts(partner), pts(first) + pts(currentChair));
    default:
      return false;
  }
}

bool CMainGameRules::IsGameDecidedAfterPass(int32_t leader, int32_t trickPoints) const {
  if (!IsGameChair(leader)) return false;
  if (sideOut_) return true;
  if (trickPoints == 0) return false;
  const int32_t first = FindChairByRank(1);
  if (!IsGameChair(first)) return false;
  const PlayState& state = *GetPlayState();
  auto pts = [this](int32_t chair) { return IsGameChair(chair) ? GetSeatInfo(chair)->capturedPoints : 0; };
  if (state.finished[leader]) {
    switch (state.finishRank[leader]) {
      case 1:
        return pts(leader) + pts(GetPartnerChair(leader)) == kAllPoints;
      case 2:
        return IsWonOrClear(pts(leader), pts(first) + pts(GetPartnerChair(first)));
      default:
        return false;
    }
  }
  if (leader != GetPartnerChair(first)) return false;
  int32_t their = 0;
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (state.finished[chair] && chair != leader && chair != first) their += pts(chair);
  }
  return IsWonOrClear(pts(first) + pts(leader), their);
}

// ---- The card-rules base's play checks ----
// The base keeps no card table: FindCardState finds nothing there, so these
// refuse every play unless a derived class supplies the table.

bool CCardRules::IsHandOwner(int32_t chair, const int32_t* ids, int32_t n) {
  if (!ids) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (ids[i] == NO_CARD) continue;
    const CardState* card = FindCardState(ids[i]);
    if (!card || card->owner != chair || card->status != kCardInHand) return false;
  }
  return true;
}

bool CCardRules::CheckPass(PassRecord* pass) {
  return pass && (status_ & kStatusPlayPhase) && IsChairInRange(pass->chair) && pass->chair == currentChair_;
}

bool CCardRules::CheckPlay(PlayRecord* play) {
  if (!play || !(status_ & kStatusPlayPhase) || !IsChairInRange(play->chair) ||
      play->chair != currentChair_) {
    return false;
  }
  CardCombination& claimed = play->combination;
  if (!IsOneTypeOf(claimed.type, HT_BASE_MASK) || !HasPackedDistinctCards(claimed, cardCount_)) return false;
  if (!IsHandOwner(play->chair, claimed.cards, claimed.count)) return false;
  CardRulesCombinationList readings{};
  if (!AnalyzeCards(play->chair, claimed.cards, claimed.count, readings, claimed.type)) return false;
  return HasMatchingReading(readings, claimed);
}
