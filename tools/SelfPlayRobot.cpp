#include "tools/SelfPlayRobot.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>

namespace {

constexpr int32_t kSelfPlayBaseScore = 10;

void CountHand(const CMainGameRules& rules, RobotHand& hand) {
  std::fill(std::begin(hand.counts), std::end(hand.counts), 0);
  rules.CountFaces(hand.ids, hand.n, hand.counts, FACE_COUNT_SLOTS, &hand.wild);
}

// The finders the robot tries, with the length a straight or pair straight
// must have.
enum class Finder { kSingle, kPair, kStraight, kPairStraight, kGroup, kSequence, k510K, kBomb };

struct FinderCall {
  Finder finder;
  int32_t length = 0;
};

bool RunFinder(CMainGameRules& r, const RobotHand& h, FinderCall call, CardCombination& c) {
  switch (call.finder) {
    case Finder::kSingle:
      return r.FindSingle(h.ids, h.n, c);
    case Finder::kPair:
      return r.FindPair(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c);
    case Finder::kStraight:
      return r.FindStraight(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, call.length);
    case Finder::kPairStraight:
      return r.FindPairStraight(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, call.length);
    case Finder::kGroup:
      return r.FindGroupWithKickers(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, 0);
    case Finder::kSequence:
      return r.FindGroupSequence(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, 0);
    case Finder::k510K:
      return r.Find510K(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c);
    case Finder::kBomb:
      return r.FindBomb(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, 0);
  }
  return false;
}

constexpr int kMostFinders = 8;

// A lead tries every type; the shortest straights and pair straights.
constexpr FinderCall kLeadFinders[] = {
    {Finder::kSingle}, {Finder::kPair},     {Finder::kStraight, 5}, {Finder::kPairStraight, 3},
    {Finder::kGroup},  {Finder::kSequence}, {Finder::k510K},        {Finder::kBomb},
};
static_assert(std::size(kLeadFinders) == kMostFinders);

// The finder of the trick's type, then the types that beat every other.
int FollowFinders(const CardCombination& last, FinderCall* out) {
  int n = 0;
  switch (last.type) {
    case HT_SINGLE:
      out[n++] = {Finder::kSingle};
      break;
    case HT_PAIR:
      out[n++] = {Finder::kPair};
      break;
    case HT_STRAIGHT:
      out[n++] = {Finder::kStraight, last.count};
      break;
    case HT_PAIR_STRAIGHT:
      out[n++] = {Finder::kPairStraight, last.count / 2};
      break;
    case HT_GROUP_WITH_KICKERS:
      out[n++] = {Finder::kGroup};
      break;
    case HT_GROUP_SEQUENCE:
      out[n++] = {Finder::kSequence};
      break;
    default:
      break;
  }
  if (last.type != HT_BOMB) out[n++] = {Finder::k510K};
  out[n++] = {Finder::kBomb};
  return n;
}

// The lowest order among the cards and their number; the empty slots are
// passed over without a branch.
void LowestOrderAndCount(int32_t level, const CardCombination& comb, int32_t* lowest, int32_t* count) {
  int32_t low = INT32_MAX, n = 0;
  for (int32_t id : comb.cards) {
    const bool card = id != NO_CARD;
    low = std::min(low, card ? CardOrderOfCard(id, level) : INT32_MAX);
    n += card;
  }
  *lowest = low;
  *count = n;
}

// Copies the cards of `from` to the front of `to` (whose slots are empty);
// returns how many there are.
int32_t PackCards(const CardCombination& from, CardCombination& to) {
  int32_t n = 0;
  for (int32_t id : from.cards) {
    to.cards[n] = id;
    n += id != NO_CARD;
  }
  return n;
}

// Reads the selection as the client reads the cards a player raised: every
// reading of the throw types, reduced to the strongest one that may be played
// on `last` (null for a lead).
bool ReadAsClient(CMainGameRules& rules, int32_t chair, const CardCombination& selection, int32_t handCount,
                  const CardCombination* last, PlayRecord* play) {
  CardCombination cards = EmptyCombination();
  const int32_t count = PackCards(selection, cards);
  CombinationList readings;  // ClassifyCards zeroes it
  if (!rules.ClassifyCards(chair, cards.cards, count, readings, HT_THROW_MASK, count == handCount ? 1 : 0)) {
    return false;
  }
  if (!(last ? rules.SelectBeatingEx(*last, readings) : rules.SelectStrongestEx(readings))) return false;
  const CardCombination& reading = readings.entries[0];
  cards.type = reading.type;
  cards.beatMask = reading.beatMask;
  cards.value = reading.value;
  cards.count = count;

  *play = PlayRecord{};
  const TablePlayer* player = rules.GetPlayer(chair);
  play->userId = player ? player->userId : 0;
  play->roomId = rules.GetRoomId();
  play->tableNumber = rules.GetTableNumber();
  play->chair = chair;
  play->nextChair = rules.GetNextChair(chair);
  play->combination = cards;
  return true;
}

}  // namespace

bool SeatGeneratedPlayers(CMainGameRules& rules, uint32_t firstUserId) {
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    UserInfo info{};
    info.chair = chair;
    rules.MakeRobotPlayer(chair, &info);
    auto player = std::make_unique<TablePlayer>(firstUserId + static_cast<uint32_t>(chair), chair);
    player->userFlags = info.member ? kUserFlagMember : 0;
    player->score = info.score;
    player->silver = info.silver;
    player->level = info.level;
    if (rules.SitDown(player.get()) < 0) return false;
    player.release();  // the table owns a seated player
  }
  return true;
}

GameStartParams SelfPlayStartParams() {
  GameStartParams params;
  params.requestedBaseScore = kSelfPlayBaseScore;
  params.minScore = INT32_MIN;
  params.maxScore = INT32_MAX;
  params.maxPlayerGames = INT32_MAX;
  params.maxTableGames = INT32_MAX;
  return params;
}

RobotHand ReadRobotHand(const CMainGameRules& rules, int32_t chair) {
  RobotHand hand;
  std::fill(std::begin(hand.ids), std::end(hand.ids), NO_CARD);
  hand.n = rules.GetHandCards(chair, hand.ids);
  CountHand(rules, hand);
  return hand;
}

void RemovePlayedCards(const CMainGameRules& rules, const CardCombination& played, RobotHand& hand) {
  const int32_t* begin = played.cards;
  const int32_t* end = played.cards + std::clamp(played.count, 0, COMBINATION_CARD_SLOTS);
  int32_t* kept = std::remove_if(hand.ids, hand.ids + hand.n,
                                 [begin, end](int32_t id) { return std::find(begin, end, id) != end; });
  std::fill(kept, hand.ids + hand.n, NO_CARD);
  hand.n = static_cast<int32_t>(kept - hand.ids);
  CountHand(rules, hand);
}

bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, PlayRecord* play) {
  return ChooseRobotPlay(rules, chair, ReadRobotHand(rules, chair), play);
}

bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, const RobotHand& hand, PlayRecord* play) {
  if (hand.n == 0 || !play) return false;
  const PlayState& state = *rules.GetPlayState();
  const bool lead = state.lastChair == -1 || state.lastChair == chair;
  const CardCombination& last = state.lastCombination;  // nothing moves while the robot chooses

  FinderCall follow[kMostFinders];
  const FinderCall* finders = lead ? kLeadFinders : follow;
  const int finderCount = lead ? kMostFinders : FollowFinders(last, follow);

  // Each candidate with its sort key: a lead sheds the lowest card, and of
  // the candidates that shed it the one with the most cards comes first.
  struct Candidate {
    CardCombination comb;
    int32_t lowest;
    int32_t count;
  };
  Candidate candidates[kMostFinders];
  int n = 0;
  const int32_t level = rules.GetLevel();
  for (int i = 0; i < finderCount; ++i) {
    Candidate& c = candidates[n];
    if (lead) {
      ClearCombination(c.comb);
    } else {
      c.comb = last;
    }
    if (!RunFinder(rules, hand, finders[i], c.comb)) continue;
    if (lead) LowestOrderAndCount(level, c.comb, &c.lowest, &c.count);
    ++n;
  }
  int order[kMostFinders];
  for (int i = 0; i < n; ++i) order[i] = i;
  if (lead) {
    // A stable insertion sort: equal keys keep the finders' order.
    for (int i = 1; i < n; ++i) {
      for (int j = i; j > 0; --j) {
        const Candidate& a = candidates[order[j]];
        const Candidate& b = candidates[order[j - 1]];
        const bool before = a.lowest != b.lowest ? a.lowest < b.lowest : a.count > b.count;
        if (!before) break;
        std::swap(order[j], order[j - 1]);
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    if (ReadAsClient(rules, chair, candidates[order[i]].comb, hand.n, lead ? nullptr : &last, play))
      return true;
  }
  return false;
}
