/*
 * Four robots play whole games against the referee, and the rules' bookkeeping is checked after
 * each accepted action. RunSelfPlay seats the players once and reuses one rules object, so each
 * game must be closed before the next starts. In a turn, ChooseRobotPlay picks cards, the record
 * goes through AcceptPlayRequest as a remote chair's bytes would, and only the accepted copy is
 * applied; a chair with no accepted play passes. InvariantChecker turns any disagreement into a
 * cleared flag of the shared SelfPlayReport, which FormatSelfPlaySummary prints as one line.
 */
#include "rules/SelfPlay.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/base/Clock.h"
#include "rules/RemotePlay.h"

namespace {

constexpr int32_t kAllPoints = 200;
// Four hands of 27 are the whole stack of 108, so a deal leaves no card over.
constexpr int32_t kCardsPerHand = 27;
// A game of 108 cards ends long before this many plays and passes.
constexpr int32_t kMaxActionsPerGame = 2000;
constexpr int32_t kSelfPlayBaseScore = 10;

// ---- The robot ----

struct Hand {
  // Packed from slot 0; the slots after `n` hold NO_CARD.
  int32_t ids[COMBINATION_CARD_SLOTS];
  int32_t n = 0;
  int32_t counts[FACE_COUNT_SLOTS] = {};
  int32_t wild = 0;
};

// Takes a fresh snapshot from the card table. The slots are filled with NO_CARD first because
// GetHandCards writes only the cards it finds.
Hand ReadHand(CMainGameRules& rules, int32_t chair) {
  Hand hand;
  std::fill(std::begin(hand.ids), std::end(hand.ids), NO_CARD);
  hand.n = rules.GetHandCards(chair, hand.ids);
  rules.CountFaces(hand.ids, hand.n, hand.counts, FACE_COUNT_SLOTS, &hand.wild);
  return hand;
}

using Finder = std::function<bool(CMainGameRules&, const Hand&, CardCombination&)>;

// In these finder wrappers `c` works both ways: it enters as the combination to beat, or an empty
// one for a lead, and on success leaves as the cards selected.
bool FindSingleIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.FindSingle(h.ids, h.n, c);
}
bool FindPairIn(CMainGameRules& r, const Hand& h, CardCombination& c) {
  return r.FindPair(h.ids, h.n, h.counts, FACE_COUNT_SLOTS, h.wild, c);
}
// `length` counts cards, while FindPairStraightIn below counts pairs.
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
  // The order is the order of preference: ChooseRobotPlay does not sort when following, so a 510K
  // or a bomb is tried only after the trick's own type.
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
    // The finder wants pairs, so the card count is halved: a trick of 6 cards asks for 3 pairs.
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
  // On a bomb the switch adds nothing and this line is skipped, which leaves FindBombIn as the
  // only finder.
  if (last.type != HT_BOMB) finders.emplace_back(Find510KIn);
  finders.emplace_back(FindBombIn);
  return finders;
}

// A lead has no trick to take a length from, so straights are asked for with 5 cards and pair
// straights with 3 pairs. The order here settles ties in the stable sort of ChooseRobotPlay.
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

// Counts the filled slots instead of reading `comb.count`, so holes in a selection do no harm.
int32_t CountCards(const CardCombination& comb) {
  return static_cast<int32_t>(
      std::count_if(std::begin(comb.cards), std::end(comb.cards), [](int32_t id) { return id != NO_CARD; }));
}

// The rank order depends on the level being played. An empty combination gives INT32_MAX and so
// sorts behind every other candidate.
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
  // The referee refuses a card list with holes, so the ids are moved together from slot 0: 12, -1,
  // 40 becomes 12, 40.
  CardCombination cards = EmptyCombination();
  const int32_t count = CountCards(selection);
  std::copy_if(std::begin(selection.cards), std::end(selection.cards), cards.cards,
               [](int32_t id) { return id != NO_CARD; });
  CombinationList readings{};
  // The last argument says whether the selection is the whole hand. CheckPlay derives the same
  // flag from its own count, and the two must agree or the referee may list other readings than
  // the one claimed here.
  if (!rules.ClassifyCards(chair, cards.cards, COMBINATION_CARD_SLOTS, readings, HT_THROW_MASK,
                           count == handCount ? 1 : 0)) {
    return false;
  }
  // Both selectors leave their choice in entry 0, which is read next.
  if (!(last ? rules.SelectBeatingEx(*last, readings) : rules.SelectStrongestEx(readings))) return false;
  const CardCombination& reading = readings.entries[0];
  // These are the four words HasMatchingReading compares. The count is that of the cards actually
  // selected.
  cards.type = reading.type;
  cards.beatMask = reading.beatMask;
  cards.value = reading.value;
  cards.count = count;

  *play = PlayRecord{};
  // IsFromSeatedSender compares the user, room, table and chair with the seat, so a record without
  // them would be refused. `nextChair` does not survive AcceptPlayRequest; AfterPlay writes the
  // one that counts.
  const TablePlayer* player = rules.GetPlayer(chair);
  play->userId = player ? player->userId : 0;
  play->roomId = rules.GetRoomId();
  play->tableNumber = rules.GetTableNumber();
  play->chair = chair;
  play->nextChair = rules.GetNextChair(chair);
  play->combination = cards;
  return true;
}

// ---- The invariants ----

class InvariantChecker {
 public:
  // Both arguments are kept by reference and must outlive the checker.
  InvariantChecker(const SelfPlayOptions& options, SelfPlayReport& report)
      : options_(options), report_(report) {}

  void SetGame(int64_t game) { game_ = game; }

  // `flag` is one of the report's result flags. Nothing here sets it back to true, so a single
  // failure marks the whole run.
  void Fail(bool& flag, const std::string& what) {
    flag = false;
    Log("game " + std::to_string(game_) + ": " + what);
  }

  void Log(const std::string& line) const {
    if (options_.log) options_.log(line);
  }

  // Every id once, every card in a hand or played, the face counts equal to
  // the cards in hand.
  void CheckCards(CMainGameRules& rules) {
    const PlayState& state = *rules.GetPlayState();
    std::array<int32_t, kDeckCards> seen{};
    std::array<int32_t, kGameChairs> inHand{};
    for (const CardState& card : state.cards) {
      // The range is tested first because the id indexes `seen`. The post-increment yields 0 for a
      // first sighting and 1 for a repeat, which fails.
      if (card.id < 0 || card.id >= kDeckCards || seen[card.id]++) {
        return Fail(report_.cardsConserved, "card ids are not a permutation of the deck");
      }
      // The owner test also guards the index into `inHand` below.
      if (card.owner < 0 || card.owner >= kGameChairs || card.status < kCardInHand ||
          card.status > kCardPlayedEarlier) {
        return Fail(report_.cardsConserved, "card " + std::to_string(card.id) + " has no owner");
      }
      if (card.status == kCardInHand) ++inHand[card.owner];
    }
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      // ApplyPlay changes a card's status and its chair's face count in separate steps; this
      // comparison catches one changing without the other.
      if (inHand[chair] != rules.CountHandCards(chair)) {
        return Fail(report_.cardsConserved, "face counts of chair " + std::to_string(chair) + " disagree");
      }
    }
    if (!rules.CheckDeck()) Fail(report_.cardsConserved, "the deck check fails");
  }

  // Valid only before the first play, while every hand is still full.
  void CheckDeal(CMainGameRules& rules) {
    CheckCards(rules);
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      if (rules.CountHandCards(chair) != kCardsPerHand) {
        Fail(report_.cardsConserved, "chair " + std::to_string(chair) + " was not dealt 27 cards");
      }
    }
  }

  // Captured, held and on the table: 200 points at every step.
  void CheckPoints(CMainGameRules& rules) {
    // A play moves points from a hand to `trickPoints`, and a closed trick moves them on to its
    // winner's seat. GetCapturedPoints counts the cards still in hand, so playing a 10-point card
    // takes 10 from that term and adds 10 to the trick.
    int32_t total = rules.GetPlayState()->trickPoints;
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      total += rules.GetSeatInfo(chair)->capturedPoints + rules.GetCapturedPoints(chair);
    }
    if (total != kAllPoints) Fail(report_.pointsConserved, "points add up to " + std::to_string(total));
  }

  // The result against a scoring of its own words: bonus payments, then one
  // or two points from each losing chair to each winning one.
  void CheckResult(const GameResult& result) {
    const GameResultRecord& table = result.table;
    int32_t ranks = 0, points = 0, sums[2] = {};
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      const int32_t rank = result.finishRank[chair];
      // Each valid rank sets one bit, so 0xF needs all four. Ranks 1, 2, 2, 4 give 0b1011 and
      // fail.
      if (rank >= 1 && rank <= kGameChairs) ranks |= 1 << (rank - 1);
      points += result.capturedPoints[chair];
      // The team number indexes `sums`, so any other value is left out.
      if (table.teams[chair] == 0 || table.teams[chair] == 1)
        sums[table.teams[chair]] += result.capturedPoints[chair];
    }
    if (ranks != 0xF) Fail(report_.cardsConserved, "finish ranks are not 1 to 4");
    // Fewer than 200 is accepted, since a game can be decided while point cards are still in
    // hands.
    if (points > kAllPoints)
      Fail(report_.pointsConserved, "the result holds " + std::to_string(points) + " points");

    int32_t expected[kGameChairs] = {};
    for (int32_t i = 0; i < kGameChairs; ++i) {
      // Every other chair pays a chair its bonus: a bonus of 2 for chair 0 alone gives 6, -2, -2,
      // -2.
      expected[i] += (kGameChairs - 1) * result.bonusCount[i];
      for (int32_t j = 0; j < kGameChairs; ++j) expected[j] -= j != i ? result.bonusCount[i] : 0;
    }
    int32_t expectedKind = 2;  // nobody won
    // Equal sums leave only the bonus payments. Otherwise a side that captured all 200 points wins
    // 2 per chair, any other winner 1. With teams 0, 1, 0, 1, sums of 120 to 80 and the bonus
    // above, the result is 7, -3, -1, -3.
    if (sums[0] != sums[1]) {
      const int32_t winner = sums[0] > sums[1] ? 0 : 1;
      const int32_t unit = sums[winner] == kAllPoints ? 2 : 1;
      for (int32_t chair = 0; chair < kGameChairs; ++chair) {
        expected[chair] += table.teams[chair] == winner ? unit : -unit;
      }
      expectedKind = winner == 0 ? 1 : 4;
    }
    if (table.endKind != expectedKind) Fail(report_.zeroSum, "the end kind names the wrong side");
    int64_t areaSum = 0, changeSum = 0;
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      // `scoreArea` is compared chair by chair, `scoreChange` only through its sum. The 64-bit
      // sums cannot overflow on four 32-bit values.
      areaSum += table.scoreArea[chair];
      changeSum += table.scoreChange[chair];
      if (table.scoreArea[chair] != expected[chair]) {
        Fail(report_.zeroSum, "chair " + std::to_string(chair) + " scored " +
                                  std::to_string(table.scoreArea[chair]) + ", expected " +
                                  std::to_string(expected[chair]));
      }
    }
    if (areaSum != 0 || changeSum != 0) Fail(report_.zeroSum, "score changes do not add up to 0");
  }

 private:
  const SelfPlayOptions& options_;
  SelfPlayReport& report_;
  int64_t game_ = 0;
};

std::string DescribeCards(const CardCombination& comb) {
  std::string text;
  for (int32_t i = 0; i < comb.count && i < COMBINATION_CARD_SLOTS; ++i) {
    text += (i ? " " : "") + std::to_string(comb.cards[i]);
  }
  return text;
}

// ---- One game ----

class SelfPlayGame {
 public:
  SelfPlayGame(CMainGameRules& rules, InvariantChecker& check, SelfPlayReport& report, bool verbose)
      : rules_(rules), check_(check), report_(report), verbose_(verbose) {}

  // Plays one game from the start through the game-over procedure; false when
  // it did not reach a decision.
  bool Play() {
    int32_t failChair = -1;
    if (rules_.StartGame(&failChair, SelfPlayStartParams()) != 1) {
      check_.Log("the game did not start");
      return false;
    }
    for (int32_t chair = 0; chair < kGameChairs; ++chair) rules_.AddDealBonus(chair);
    check_.CheckDeal(rules_);

    bool decided = false;
    // The cap is needed because CheckPass lets a leading chair pass: with no trick open, passes
    // could go round the ring without end.
    for (int32_t step = 0; step < kMaxActionsPerGame && !decided; ++step) {
      const int32_t chair = rules_.GetCurrentChair();
      int32_t outcome = PlayTurn(chair);
      // A negative outcome means nothing was applied, so the same chair may still pass. If that is
      // refused too, the game stops undecided.
      if (outcome < 0) outcome = PassTurn(chair);
      if (outcome < 0) break;
      decided = outcome == 1;
      check_.CheckCards(rules_);
      check_.CheckPoints(rules_);
    }

    GameResult result{};
    // The size is that of the whole GameResult, because CheckResult also reads the ranks, points
    // and bonuses that lie outside `table`.
    rules_.FinishGame(&result.table, sizeof result, rules_.GetStartChair(), 0, nullptr);
    // An undecided game is not checked: the remaining ranks are assigned only when the game is
    // decided.
    if (decided) check_.CheckResult(result);
    // These two calls run for an undecided game as well, since the next game uses the same rules
    // object.
    rules_.EndPlay();
    rules_.BeginGame(nullptr, 0);
    return decided;
  }

 private:
  // 1 when the play decided the game, 0 when it did not, -1 when the robot
  // passes or the referee refused its play.
  int32_t PlayTurn(int32_t chair) {
    PlayRecord chosen{};
    if (!ChooseRobotPlay(rules_, chair, &chosen)) return -1;
    PlayRecord received{};
    // Only the used part of the record is sent: 5 cards make 64 + 4 x 5 = 84 bytes.
    if (!AcceptPlayRequest(rules_, chair, &chosen, PlayRequestSize(chosen.combination.count), &received)) {
      ++report_.rejected;
      check_.Log("refused: chair " + std::to_string(chair) + " type " +
                 std::to_string(chosen.combination.type) + " [" + DescribeCards(chosen.combination) + "]");
      return -1;
    }
    // ApplyPlay must come first: AfterPlay finds out from the hand count whether the player has
    // finished, and the cards leave the hand in ApplyPlay. AfterPlay also fills in the `nextChair`
    // logged below.
    rules_.ApplyPlay(&received);
    const int32_t decided = rules_.AfterPlay(&received);
    ++report_.plays;
    if (verbose_) {
      check_.Log("chair " + std::to_string(chair) + " plays type " +
                 std::to_string(received.combination.type) + " value " +
                 std::to_string(received.combination.value) + " [" + DescribeCards(received.combination) +
                 "] next " + std::to_string(received.nextChair));
    }
    return decided;
  }

  // Returns 1 when the pass decided the game, 0 when it did not and -1 when it was refused. A pass
  // moves no cards, so AfterPass alone carries it out.
  int32_t PassTurn(int32_t chair) {
    PassRecord pass{};
    const TablePlayer* player = rules_.GetPlayer(chair);
    pass.userId = player ? player->userId : 0;
    pass.roomId = rules_.GetRoomId();
    pass.chair = chair;
    pass.tableNumber = rules_.GetTableNumber();
    PassRecord received{};
    if (!AcceptPassRequest(rules_, chair, &pass, sizeof pass, &received)) {
      check_.Log("chair " + std::to_string(chair) + " may neither play nor pass");
      return -1;
    }
    const int32_t decided = rules_.AfterPass(&received);
    ++report_.passes;
    if (verbose_) {
      std::string line =
          "chair " + std::to_string(chair) + " passes, next " + std::to_string(received.nextChair);
      // AfterPass writes the winner and his points only when the trick closes.
      if (received.trickClosed) {
        line += ", chair " + std::to_string(received.trickWinner) + " takes " +
                std::to_string(received.winnerPoints);
      }
      check_.Log(line);
    }
    return decided;
  }

  CMainGameRules& rules_;
  InvariantChecker& check_;
  SelfPlayReport& report_;
  bool verbose_;
};

}  // namespace

std::unique_ptr<CMainGameRules> MakeMainGameRules(int32_t roomId, int32_t tableNumber) {
  return std::make_unique<CMainGameRules>(CardRulesConfig{.roomId = roomId, .tableNumber = tableNumber});
}

// User ids run upwards from `firstUserId`, one per chair. When a chair cannot be seated, its
// player is freed on return, while those seated before stay at the table.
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
  // The limits lie at the ends of the int32 range, so no int32 score or game count falls outside
  // them, however long the run.
  params.minScore = INT32_MIN;
  params.maxScore = INT32_MAX;
  params.maxPlayerGames = INT32_MAX;
  params.maxTableGames = INT32_MAX;
  return params;
}

// Each finder offers at most one candidate, and the first that ReadAsClient can read as a legal
// play is written to `play`. False means the chair should pass: an empty hand, a null `play` or no
// usable candidate.
bool ChooseRobotPlay(CMainGameRules& rules, int32_t chair, PlayRecord* play) {
  const Hand hand = ReadHand(rules, chair);
  if (hand.n == 0 || !play) return false;
  const PlayState& state = *rules.GetPlayState();
  const bool lead = state.lastChair == -1 || state.lastChair == chair;
  const CardCombination last = state.lastCombination;

  std::vector<CardCombination> candidates;
  for (const Finder& find : lead ? LeadFinders() : FollowFinders(last)) {
    // The finder gets its own copy of the combination to beat and overwrites it, so `last` stays
    // intact for the next finder and for ReadAsClient.
    CardCombination comb = lead ? EmptyCombination() : last;
    if (find(rules, hand, comb)) candidates.push_back(comb);
  }
  if (lead) {
    // A lead gets rid of low cards first, and of as many as possible: if a single and a five-card
    // straight share the same lowest card, the straight comes first.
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

SelfPlayReport RunSelfPlay(const SelfPlayOptions& options) {
  SelfPlayReport report;
  InvariantChecker check(options, report);
  const uint64_t started = plat::GetTickCount64();
  std::unique_ptr<CMainGameRules> rules = options.makeRules ? options.makeRules() : MakeMainGameRules(-1, 1);
  // Seeded once for the run, not per game, so later games depend on the random draws of those
  // before them.
  rules->SeedRandom(options.seed);
  if (!SeatGeneratedPlayers(*rules, 1001)) {
    check.Log("the players could not be seated");
    // No game was played, so all are reported unfinished and `games` is not advanced.
    report.unfinished = options.games;
    return report;
  }
  for (int64_t game = 1; game <= options.games; ++game) {
    check.SetGame(game);
    if (options.verbose) check.Log("game " + std::to_string(game));
    SelfPlayGame play(*rules, check, report, options.verbose);
    if (!play.Play()) {
      ++report.unfinished;
      check.Log("game " + std::to_string(game) + " did not reach a decision");
    }
    // Counts unfinished games too, so `unfinished` is a part of `games` here.
    ++report.games;
  }
  report.seconds = static_cast<double>(plat::GetTickCount64() - started) / 1000.0;
  return report;
}

std::string FormatSelfPlaySummary(const SelfPlayReport& report) {
  auto yesNo = [](bool v) { return v ? "yes" : "no"; };
  char line[256];
  // The PRId64 macros match the 64-bit counters on each platform, and snprintf cuts the text to
  // the buffer.
  std::snprintf(line, sizeof line,
                "games=%" PRId64 " plays=%" PRId64 " passes=%" PRId64 " rejected=%" PRId64
                " cards_conserved=%s points_conserved=%s zero_sum=%s seconds=%.3f",
                report.games, report.plays, report.passes, report.rejected, yesNo(report.cardsConserved),
                yesNo(report.pointsConserved), yesNo(report.zeroSum), report.seconds);
  return line;
}
