#include "tools/SelfPlayChecks.h"

#include <array>

namespace {

constexpr int32_t kAllPoints = 200;
constexpr int32_t kCardsPerHand = 27;

}  // namespace

void InvariantChecker::Fail(bool& flag, const std::string& what) {
  flag = false;
  Log("game " + std::to_string(game_) + ": " + what);
}

void InvariantChecker::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

void InvariantChecker::CheckCards(const CMainGameRules& rules) {
  const PlayState& state = *rules.GetPlayState();
  std::array<int32_t, kDeckCards> seen{};
  std::array<int32_t, kGameChairs> inHand{};
  for (const CardState& card : state.cards) {
    if (card.id < 0 || card.id >= kDeckCards || seen[card.id]++) {
      return Fail(report_.cardsConserved, "card ids are not a permutation of the deck");
    }
    if (card.owner < 0 || card.owner >= kGameChairs || card.status < kCardInHand ||
        card.status > kCardPlayedEarlier) {
      return Fail(report_.cardsConserved, "card " + std::to_string(card.id) + " has no owner");
    }
    if (card.status == kCardInHand) ++inHand[card.owner];
  }
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (inHand[chair] != rules.CountHandCards(chair)) {
      return Fail(report_.cardsConserved, "face counts of chair " + std::to_string(chair) + " disagree");
    }
  }
  if (!rules.CheckDeck()) Fail(report_.cardsConserved, "the deck check fails");
}

void InvariantChecker::CheckDeal(const CMainGameRules& rules) {
  CheckCards(rules);
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (rules.CountHandCards(chair) != kCardsPerHand) {
      Fail(report_.cardsConserved, "chair " + std::to_string(chair) + " was not dealt 27 cards");
    }
  }
}

void InvariantChecker::CheckPoints(const CMainGameRules& rules) {
  int32_t total = rules.GetPlayState()->trickPoints;
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    total += rules.GetSeatInfo(chair)->capturedPoints + rules.GetCapturedPoints(chair);
  }
  if (total != kAllPoints) Fail(report_.pointsConserved, "points add up to " + std::to_string(total));
}

void InvariantChecker::CheckResult(const GameResult& result) {
  const GameResultRecord& table = result.table;
  int32_t ranks = 0, points = 0, sums[2] = {};
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    const int32_t rank = result.finishRank[chair];
    if (rank >= 1 && rank <= kGameChairs) ranks |= 1 << (rank - 1);
    points += result.capturedPoints[chair];
    if (table.teams[chair] == 0 || table.teams[chair] == 1)
      sums[table.teams[chair]] += result.capturedPoints[chair];
  }
  if (ranks != 0xF) Fail(report_.cardsConserved, "finish ranks are not 1 to 4");
  if (points > kAllPoints)
    Fail(report_.pointsConserved, "the result holds " + std::to_string(points) + " points");

  int32_t expected[kGameChairs] = {};
  for (int32_t i = 0; i < kGameChairs; ++i) {
    expected[i] += (kGameChairs - 1) * result.bonusCount[i];
    for (int32_t j = 0; j < kGameChairs; ++j) expected[j] -= j != i ? result.bonusCount[i] : 0;
  }
  int32_t expectedKind = 2;  // nobody won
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
