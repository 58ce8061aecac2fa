/*
 * Checks that a game keeps its cards, its points and its zero-sum scores. CheckDeal starts a fresh
 * tally of the card stack, and each CheckStep then updates it from the slots that changed, going
 * back to a full count when there is no sound tally to build on. CheckStep must therefore follow
 * the deal of the same game. CheckResult works the final scores out again from the captured points
 * and bonuses. Failures clear a flag in the report and are logged, but do not stop the game.
 */
#include "tools/SelfPlayChecks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

// Two decks hold eight suits, each with a 5, a 10 and a K: 8 * (5 + 10 + 10) = 200.
constexpr int32_t kAllPoints = 200;
constexpr int32_t kCardsPerHand = 27;

// The card points of every id of the two decks, from the rule itself rather
// than from the referee's card functions: a 5 is worth 5, a 10 and a K 10.
constexpr std::array<int8_t, kDeckCards> kPointsOfId = [] {
  // Id 57 is 57 % 54 = 3 in its deck, face 3, so 5 points; id 62 gives 8, a 10, so 10 points. Ids
  // without points, the jokers among them, keep the initial 0.
  std::array<int8_t, kDeckCards> points{};
  for (int32_t id = 0; id < kDeckCards; ++id) {
    const int32_t inDeck = id % 54;    // 52 and 53 are the jokers
    const int32_t face = inDeck % 13;  // 0 is the "2", 3 the "5", 8 the "10", 11 the "K"
    if (inDeck < 52) points[static_cast<size_t>(id)] = face == 3 ? 5 : face == 8 || face == 11 ? 10 : 0;
  }
  return points;
}();

// A card's id and face, and its status and owner, which sit side by side,
// each read as one word.
static_assert(offsetof(CardState, face) == offsetof(CardState, id) + 4);
// If the fields moved apart, the eight-byte read would take in some other member.
static_assert(offsetof(CardState, owner) == offsetof(CardState, status) + 4);
// memcpy makes the wide read valid whatever the alignment of the card. TallyChange expects the
// first field in the low half of the word, which holds on a little-endian machine.
uint64_t IdAndFaceOf(const CardState& card) {
  uint64_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&card) + offsetof(CardState, id), sizeof word);
  return word;
}
uint64_t StatusAndOwnerOf(const CardState& card) {
  uint64_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&card) + offsetof(CardState, status),
              sizeof word);
  return word;
}

// Casting to unsigned tests both ends of a range with one comparison: an owner of -1 becomes
// 4294967295, and a status below kCardInHand wraps to a large number in the same way.
bool IsSoundCard(const CardState& card) {
  return static_cast<uint32_t>(card.owner) < static_cast<uint32_t>(kGameChairs) &&
         static_cast<uint32_t>(card.status - kCardInHand) <=
             static_cast<uint32_t>(kCardPlayedEarlier - kCardInHand);
}

}  // namespace

// Nothing here sets a flag back to true, so one failure marks the whole run.
void InvariantChecker::Fail(bool& flag, const std::string& what) {
  flag = false;
  Log("game " + std::to_string(game_) + ": " + what);
}

void InvariantChecker::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

bool InvariantChecker::TallyStack(const PlayState& state) {
  // One pass with no branch on what a card holds, everything in registers:
  // the ids seen as two 64-bit masks, the cards in each hand as four 16-bit
  // counts of one word.
  uint64_t seenLow = 0, seenHigh = 0;
  uint64_t broken = 0;
  uint64_t inHandCounts = 0;
  int32_t held = 0;
  for (const CardState& card : state.cards) {
    const auto id = static_cast<uint32_t>(card.id);
    const auto owner = static_cast<uint32_t>(card.owner);
    const auto status = static_cast<uint32_t>(card.status);
    const bool known = id < static_cast<uint32_t>(kDeckCards);
    // An unknown id borrows slot 0 so that the table lookup stays in range; its bit is 0, and the
    // card is marked broken anyway.
    const uint32_t slot = known ? id : 0;
    // Id 70 becomes bit 70 & 63 = 6 of the high mask, id 6 the same bit of the low one.
    const uint64_t bit = uint64_t{known} << (slot & 63);
    const uint64_t low = slot < 64 ? bit : 0;
    const uint64_t high = slot < 64 ? 0 : bit;
    // The repeat test must come before this card's bit joins the masks, or each card would look
    // like a duplicate of itself.
    broken |= uint64_t{!known} | (seenLow & low) | (seenHigh & high);
    seenLow |= low;
    seenHigh |= high;
    const bool owned = owner < static_cast<uint32_t>(kGameChairs);
    broken |= uint64_t{!owned} |
              uint64_t{status - kCardInHand > static_cast<uint32_t>(kCardPlayedEarlier - kCardInHand)};
    const bool mine = (status == kCardInHand) & owned;
    // Chair 2 adds 1 << 32. A count cannot exceed the 108 cards, so it never carries into the next
    // chair's 16 bits, and the & 3 keeps the shift below 64 for a bad owner.
    inHandCounts += uint64_t{mine} << (16 * (owner & 3));
    held += mine ? kPointsOfId[slot] : 0;
  }
  // Leaves before anything is stored, so a broken stack does not replace the previous tally.
  if (broken) return false;
  for (int32_t i = 0; i < kDeckCards; ++i) {
    stack_[i] = {IdAndFaceOf(state.cards[i]), StatusAndOwnerOf(state.cards[i])};
  }
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    inHand_[chair] = static_cast<int32_t>((inHandCounts >> (16 * chair)) & 0xFFFF);
  }
  held_ = held;
  return true;
}

// XOR is zero for an unchanged word, so unchanged cards cost two comparisons. A false return can
// leave the tally partly updated; CheckStep then counts everything again.
bool InvariantChecker::TallyChanges(const PlayState& state) {
  for (int32_t i = 0; i < kDeckCards; ++i) {
    const CardState& card = state.cards[i];
    const uint64_t changed =
        (IdAndFaceOf(card) ^ stack_[i].idAndFace) | (StatusAndOwnerOf(card) ^ stack_[i].statusAndOwner);
    if (changed && !TallyChange(i, card)) return false;
  }
  return true;
}

bool InvariantChecker::TallyChange(int32_t slot, const CardState& now) {
  CardWords& before = stack_[slot];
  // The stored ids are a permutation of the deck, so requiring each slot to keep its id preserves
  // that without another search for duplicates.
  if (now.id != static_cast<int32_t>(before.idAndFace & 0xFFFFFFFF) || !IsSoundCard(now)) return false;
  const auto beforeOwner = static_cast<int32_t>(before.statusAndOwner >> 32);
  const auto beforeStatus = static_cast<int32_t>(before.statusAndOwner & 0xFFFFFFFF);
  // Takes the card out under its old state and puts it back under its new one, which also covers a
  // change of owner within hands. A K played by chair 1 from 27 cards leaves 26 and lowers held_
  // by 10.
  if (beforeStatus == kCardInHand) {
    --inHand_[beforeOwner];
    held_ -= kPointsOfId[static_cast<size_t>(now.id)];
  }
  if (now.status == kCardInHand) {
    ++inHand_[now.owner];
    held_ += kPointsOfId[static_cast<size_t>(now.id)];
  }
  before = {IdAndFaceOf(now), StatusAndOwnerOf(now)};
  return true;
}

void InvariantChecker::CheckStep(const CMainGameRules& rules) {
  const PlayState& state = *rules.GetPlayState();
  // The update is tried just when the last tally was sound; otherwise, or if it fails, the full
  // count decides. While the stack stays broken, each step counts in full.
  stackKnown_ = (stackKnown_ && TallyChanges(state)) || TallyStack(state);

  // Every id once, every card in a hand or played, the face counts equal to
  // the cards in hand.
  if (!stackKnown_) {
    ReportBrokenStack(state);
  } else {
    for (int32_t chair = 0; chair < kGameChairs; ++chair) {
      if (inHand_[chair] != rules.CountHandCards(chair)) {
        Fail(report_.cardsConserved, "face counts of chair " + std::to_string(chair) + " disagree");
        break;
      }
    }
  }

  // Captured, held and on the table: 200 points at every step.
  int32_t total = state.trickPoints;
  if (stackKnown_) {
    total += held_;
  } else {
    // held_ may be stale or half updated here, so the points are summed from the cards themselves,
    // leaving out those whose id or owner is out of range.
    for (const CardState& card : state.cards) {
      const bool counted = card.status == kCardInHand && card.owner >= 0 && card.owner < kGameChairs &&
                           card.id >= 0 && card.id < kDeckCards;
      if (counted) total += kPointsOfId[static_cast<size_t>(card.id)];
    }
  }
  for (int32_t chair = 0; chair < kGameChairs; ++chair) total += rules.GetSeatInfo(chair)->capturedPoints;
  if (total != kAllPoints) Fail(report_.pointsConserved, "points add up to " + std::to_string(total));
}

// The first card that breaks the stack names the fault.
void InvariantChecker::ReportBrokenStack(const PlayState& state) {
  // Both returns end the scan at the first fault, so a step logs one line for a broken stack and
  // not one per card.
  std::array<bool, kDeckCards> seen{};
  for (const CardState& card : state.cards) {
    if (card.id < 0 || card.id >= kDeckCards || seen[static_cast<size_t>(card.id)]) {
      return Fail(report_.cardsConserved, "card ids are not a permutation of the deck");
    }
    seen[static_cast<size_t>(card.id)] = true;
    if (card.owner < 0 || card.owner >= kGameChairs || card.status < kCardInHand ||
        card.status > kCardPlayedEarlier) {
      return Fail(report_.cardsConserved, "card " + std::to_string(card.id) + " has no owner");
    }
  }
}

void InvariantChecker::CheckDeckCheck(const CMainGameRules& rules) {
  if (!rules.CheckDeck()) Fail(report_.cardsConserved, "the deck check fails");
}

void InvariantChecker::CheckDeal(const CMainGameRules& rules) {
  // The tally still describes the previous game, so it is dropped and the new deal is counted in
  // full.
  stackKnown_ = false;
  CheckStep(rules);
  CheckDeckCheck(rules);
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (rules.CountHandCards(chair) != kCardsPerHand) {
      Fail(report_.cardsConserved, "chair " + std::to_string(chair) + " was not dealt 27 cards");
    }
  }
}

void InvariantChecker::CheckResult(const GameResult& result) {
  const GameResultRecord& table = result.table;
  int32_t ranks = 0, points = 0, sums[2] = {};
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    const int32_t rank = result.finishRank[chair];
    // Each rank sets one bit: 1 to 4 together give 0xF, while a repeated or out-of-range rank
    // leaves a gap.
    if (rank >= 1 && rank <= kGameChairs) ranks |= 1 << (rank - 1);
    points += result.capturedPoints[chair];
    if (table.teams[chair] == 0 || table.teams[chair] == 1)
      sums[table.teams[chair]] += result.capturedPoints[chair];
  }
  if (ranks != 0xF) Fail(report_.cardsConserved, "finish ranks are not 1 to 4");
  if (points > kAllPoints)
    Fail(report_.pointsConserved, "the result holds " + std::to_string(points) + " points");

  int32_t expected[kGameChairs] = {};
  // Each bonus is paid by the other three chairs: a bonusCount of 2 for chair 0 gives it +6 and
  // costs the others 2 each, which adds up to 0.
  for (int32_t i = 0; i < kGameChairs; ++i) {
    expected[i] += (kGameChairs - 1) * result.bonusCount[i];
    for (int32_t j = 0; j < kGameChairs; ++j) expected[j] -= j != i ? result.bonusCount[i] : 0;
  }
  int32_t expectedKind = 2;  // nobody won
  if (sums[0] != sums[1]) {
    const int32_t winner = sums[0] > sums[1] ? 0 : 1;
    // Capturing all 200 points doubles the stake: 110 to 90 moves one unit per chair, 200 to 0
    // moves two. Equal sums move none and keep the end kind at 2.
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
  // scoreChange has no expected value per chair, so its sum is the one thing checked about it.
  if (areaSum != 0 || changeSum != 0) Fail(report_.zeroSum, "score changes do not add up to 0");
}
