#include "tools/SelfPlayRobot.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace {

constexpr int32_t kSelfPlayBaseScore = 10;

struct Hand {
  int32_t ids[COMBINATION_CARD_SLOTS];
  int32_t n = 0;
  int32_t counts[FACE_COUNT_SLOTS] = {};
  int32_t wild = 0;
};

Hand ReadHand(CMainGameRules& rules, int32_t chair) {
  Hand hand;
  std::fill(std::begin(hand.ids), std::end(hand.ids), NO_CARD);
  hand.n = rules.GetHandCards(chair, hand.ids);
  rules.CountFaces(hand.ids, hand.n, hand.counts, FACE_COUNT_SLOTS, &hand.wild);
  return hand;
}

using Finder = std::function<bool(CMainGameRules&, const Hand&, CardCombination&)>;

bool FindSingleIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.FindSingle(h.ids, h.n, c);
}
bool FindPairIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.FindPair(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c);
}
bool FindStraightIn(CMainGameRules& r, const Hand& h, CardCombination& c, int32_t length) {
  return r.FindStraight(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, length);
}
bool FindPairStraightIn(CMainGameRules& r, const Hand& h, CardCombination& c, int32_t pairs) {
  return r.FindPairStraight(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, pairs);
}
bool FindGroupIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.FindGroupWithKickers(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, 0);
}
bool FindSequenceIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.FindGroupSequence(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, 0);
}
bool Find510KIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.Find510K(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c);
}
bool FindBombIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.FindBomb(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c, 0);
}

// The finder of the trick's type, then the types that beat every other.
std::vector<Finder> FollowFinders(const CardCombination& last) {
  std::vector<Finder> finders;
  switch (last.type) {
    case HT_SINGLE:
      finders.emplace_back(FindSingleIn);
      break;
    case HT_PAIR:
      finders.emplace_back(FindPairIn);
      break;
    case HT_STRAIGHT:
      finders.emplace_back(
          [n = last.count](auto& r, auto& h, auto& c) { return FindStraightIn(r, h, c, n); });
      break;
    case HT_PAIR_STRAIGHT:
      finders.emplace_back(
          [n = last.count / 2](auto& r, auto& h, auto& c) { return FindPairStraightIn(r, h, c, n); });
      break;
    case HT_GROUP_WITH_KICKERS:
      finders.emplace_back(FindGroupIn);
      break;
    case HT_GROUP_SEQUENCE:
      finders.emplace_back(FindSequenceIn);
      break;
    default:
      break;
  }
  if (last.type != HT_BOMB) finders.emplace_back(Find510KIn);
  finders.emplace_back(FindBombIn);
  return finders;
}

std::vector<Finder> LeadFinders() {
  return {
      FindSingleIn,
      FindPairIn,
      [](auto& r, auto& h, auto& c) { return FindStraightIn(r, h, c, 5); },
      [](auto& r, auto& h, auto& c) { return FindPairStraightIn(r, h, c, 3); },
      FindGroupIn,
      FindSequenceIn,
      Find510KIn,
      FindBombIn,
  };
}

int32_t CountCards(const CardCombination& comb) {
  return static_cast<int32_t>(
      std::count_if(std::begin(comb.cards), std::end(comb.cards), [](int32_t id) { return id != NO_CARD; }));
}

int32_t LowestOrder(CMainGameRules& rules, const CardCombination& comb) {
  int32_t lowest = INT32_MAX;
  for (int32_t id : comb.cards) {
    if (id != NO_CARD) lowest = std::min(lowest, CardOrderOfCard(id, rules.GetLevel()));
  }
  return lowest;
}

// Reads the selection as the client reads the cards a player raised: every
// reading of the throw types, reduced to the strongest one that may be played
// on `last` (null for a lead).
bool ReadAsClient(CMainGameRules& rules, int32_t chair, const CardCombination& selection, int32_t handCount,
                  const CardCombination* last, PlayRecord* play) {
  CardCombination cards = EmptyCombination();
  const int32_t count = CountCards(selection);
  std::copy_if(std::begin(selection.cards), std::end(selection.cards), cards.cards,
               [](int32_t id) { return id != NO_CARD; });
  CombinationList readings{};
  if (!rules.ClassifyCards(chair, cards.cards, COMBINATION_CARD_SLOTS, readings, HT_THROW_MASK,
                           count == handCount ? 1 : 0)) {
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

bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, PlayRecord* play) {
  const Hand hand = ReadHand(rules, chair);
  if (hand.n == 0 || !play) return false;
  const PlayState& state = *rules.GetPlayState();
  const bool lead = state.lastChair == -1 || state.lastChair == chair;
  const CardCombination last = state.lastCombination;

  std::vector<CardCombination> candidates;
  for (const Finder& find : lead ? LeadFinders() : FollowFinders(last)) {
    CardCombination comb = lead ? EmptyCombination() : last;
    if (find(rules, hand, comb)) candidates.push_back(comb);
  }
  if (lead) {
    std::stable_sort(candidates.begin(), candidates.end(), [&rules](const auto& a, const auto& b) {
      const int32_t la = LowestOrder(rules, a), lb = LowestOrder(rules, b);
      return la != lb ? la < lb : CountCards(a) > CountCards(b);
    });
  }
  for (const CardCombination& selection : candidates) {
    if (ReadAsClient(rules, chair, selection, hand.n, lead ? nullptr : &last, play)) return true;
  }
  return false;
}
