// The money side of the table: levels, base score and stake, the settlement
// of losses against deposits, table fees, loss relief, the leave penalty and
// the game-over record. Amounts are computed in 64 bits and clamped into the
// 32-bit words of the records; no fee is ever negative, so settlement cannot
// create money.
#include <cmath>

#include "rules/GameTable.h"
#include "rules/GameTableMath.h"

namespace {

// GetReliefTable hands these three out and ReliefForLoss draws against them. The weights add up to
// 100, so a roll from 0 to 99 lands on one of the first three entries and the last, with weight 0,
// is not picked. A change to one weight has to be made up in another.
constexpr int32_t kReliefChance = 55;
constexpr int32_t kReliefWeights[4] = {84, 12, 4, 0};
constexpr int32_t kReliefPercents[4] = {10, 50, 100, 0};

// In these modes the fee comes out of the silver a player brought, before losses are settled; the
// other modes charge after settlement, through ApplyTableFee.
bool IsSilverFeeMode(int32_t mode) {
  return mode == 7 || mode == 8 || mode == 9;
}

// Fee mode 6 on a win c > 0, by hundreds of the win, at most capPerHundred
// per hundred.
int64_t FeeOnWinnings(int64_t c, int64_t rate, int64_t capPerHundred) {
  // Integer division drops the started hundred: a win of 250 is charged as 2 hundreds.
  const int64_t k = c / 100;
  int64_t fee;
  if (c <= 100) {
    fee = 0;
  } else if (c <= 10000) {
    fee = rate * k;
  } else if (c <= 100000) {
    // The rate is multiplied by one step for each started 20000 of the win. A win of 30000 at rate
    // 2 gives ceil(1.5) = 2, so 2 * 2 * 300 = 1200.
    fee = static_cast<int64_t>(std::ceil(static_cast<double>(c) * 0.00005) * static_cast<double>(rate) *
                               static_cast<double>(k));
  } else {
    fee = 5 * rate * k;
  }
  // With a cap of 5 per hundred, a win of 30000 pays at most 1500, so rate 3 yields 1500 and not
  // 1800. The lower bound turns a negative rate into no fee.
  return std::clamp<int64_t>(fee, 0, capPerHundred * k);
}

}  // namespace

// ---- Levels, base score and stake ----

int32_t CGameTable::ScoreToLevel(int32_t score, int32_t scale) const {
  return LevelFromScore(score, scale);
}

// The levels are those after the game, so the changes must be final, relief included, when this is
// called. The sum is formed in 64 bits because score plus change can leave the 32-bit range.
void CGameTable::ComputeLevels(const int32_t* scores, const int32_t* changes, int32_t* levels) const {
  for (int32_t i = 0; i < chairCount_; ++i) {
    levels[i] = ScoreToLevel(ClampToInt32(static_cast<int64_t>(scores[i]) + changes[i]), levelScale_);
  }
}

// A base score from the settings wins over the level table; the values matter only when the table
// has no settings.
int32_t CGameTable::GetBaseScoreFor(const int32_t* values, int32_t /*unused*/) const {
  if (HasSettings()) return settings_.baseScore;
  return LevelTableValue(values, chairCount_, levelScale_);
}

// A positive request is taken as it is. Otherwise the seated players' scores decide, with an empty
// chair entered as 0.
int32_t CGameTable::ComputeBaseScore(int32_t requested) const {
  if (requested > 0) return requested;
  int32_t scores[kMaxChairs] = {};
  for (int32_t i = 0; i < chairCount_; ++i) scores[i] = players_[i] ? players_[i]->score : 0;
  return GetBaseScoreFor(scores, 0);
}

int64_t CGameTable::GetStakeMultiplier(const int32_t* values, int32_t a) const {
  return BaseMultiplier(values, a, chairCount_);
}

// Works from the live silver of the seated players and from params_, so StartGame must store the
// new parameters first. FillResultBaseScore calls it again after a game to announce the next
// stake.
int32_t CGameTable::ComputeStake(int32_t unit) const {
  int32_t silver[kMaxChairs] = {};
  for (int32_t i = 0; i < chairCount_; ++i) silver[i] = players_[i] ? players_[i]->silver : 0;
  const int32_t a = allHave2_ ? 0 : tableNumber_;
  const int64_t stake = SaturatingMul(GetStakeMultiplier(silver, a), unit);
  // A cap of 0 means that there is none.
  const int64_t cap = params_.stakeCap;
  switch (params_.feeMode) {
    case 0:
    case 1:
      // Here the cap is a plain upper limit on the computed stake.
      return ClampToInt32(cap != 0 && stake > cap ? cap : stake);
    case 7:
    case 8:
    case 9:
      // Here the cap is compared with the poorest player's positive silver, not with the stake.
      // With a cap of 500, a smallest silver of 600 makes the stake exactly 500, while a smallest
      // silver of 400 leaves the computed stake as it is.
      return ClampToInt32(cap != 0 && SmallestPositive(silver, chairCount_) >= cap ? cap : stake);
    default:
      return ClampToInt32(stake);
  }
}

// ---- Settlement and fees ----

int32_t CGameTable::SettleLosses(const int32_t* deposits, int32_t* changes) {
  // Example: deposits 100, 300, 300 and changes -200, +150, +50. The loser is cut to -100, which
  // leaves a shortfall of 100; the winners give back 75 and 25 and end at +75 and +25, so the sum
  // is again 0.
  int64_t winnings = 0;
  // The shares are taken from the wins as they came in. changes shrinks with each loser handled,
  // and using it here would make the split depend on the order of the chairs.
  int32_t incoming[kMaxChairs] = {};
  for (int32_t i = 0; i < chairCount_; ++i) {
    incoming[i] = changes[i];
    if (changes[i] > 0) winnings += changes[i];
  }
  const bool ownDeposit = (tableOptions_ & kTableOwnDepositCap) != 0;
  const int32_t smallestDeposit = SmallestPositive(deposits, chairCount_);

  for (int32_t loser = 0; loser < chairCount_; ++loser) {
    if (changes[loser] >= 0) continue;
    // Nobody loses more than it brought: a loser below the smallest deposit
    // (one that brought nothing) would otherwise be charged money that the
    // floor of silver at 0 never collects, and the winners' gain would be
    // created from nothing.
    const int64_t own = std::max(deposits[loser], 0);
    // With the own-deposit option a loser can lose all it brought. Without it the smallest
    // positive deposit at the table limits everyone, so a rich loser pays no more than the poorest
    // player could.
    const int64_t cap = ownDeposit ? own : std::min<int64_t>(smallestDeposit, own);
    const int64_t shortfall = -(changes[loser] + cap);
    if (shortfall <= 0) continue;
    // The loser must be cut before the winners are reduced, since the shortfall is exactly what
    // this line removes from the loss.
    changes[loser] = ClampToInt32(-cap);
    // The winners give the shortfall back in proportion to what they won,
    // each share rounded up; the double arithmetic is what peers compute.
    for (int32_t winner = 0; winner < chairCount_; ++winner) {
      if (incoming[winner] <= 0) continue;
      const double share =
          std::ceil(static_cast<double>(shortfall) / static_cast<double>(winnings) * incoming[winner]);
      // Rounding up can take slightly more from the winners than the shortfall, which leaves the
      // sum below 0 but not above it. A winner is reduced to 0 at worst and does not become a
      // loser.
      const double left = std::trunc(static_cast<double>(changes[winner]) - share);
      changes[winner] = left < 0 ? 0 : static_cast<int32_t>(left);
    }
  }
  return SumChairs(changes);
}

// Expects changes that SettleLosses has already capped, and lowers them by the fee. Modes other
// than 6 and 1 charge nothing here and return 0.
int32_t CGameTable::ApplyTableFee(int32_t* changes, int32_t* fees) {
  int64_t total = 0;
  auto take = [&](int32_t chair, int64_t fee) {
    changes[chair] = ClampToInt32(changes[chair] - fee);
    // The fee is added to what the entry holds, because in mode 1 a winner can be charged twice.
    // The caller's fee words therefore have to start at 0.
    fees[chair] = ClampToInt32(fees[chair] + fee);
    total += fee;
  };
  if (params_.feeMode == 6) {
    for (int32_t i = 0; i < chairCount_; ++i) {
      if (changes[i] > 0)
        take(i, FeeOnWinnings(changes[i], params_.feeRatePerHundred, GetFeeCapPerHundred()));
    }
  } else if (params_.feeMode == 1) {
    const int64_t fixedFee = std::max(params_.fixedFee, 0);
    const bool match = IsMatchTable();
    // Collects what players could not pay of the fixed fee. With a fee of 50, a player holding 30
    // silver and a change of -10 pays 20 and leaves 30 open.
    int64_t shortfall = 0;
    for (int32_t i = 0; i < chairCount_; ++i) {
      int64_t silver;
      if (match) {
        // An empty slot owes nothing, so it must not add to the shortfall either. Match tables use
        // the silver copied at the start of the game, the same source as FillSeatScores.
        if (matchSlots_[i].userId == 0) continue;
        silver = matchSlots_[i].silver;
      } else {
        if (!players_[i]) continue;
        silver = players_[i]->silver;
      }
      // What a player can pay is never below nothing.
      const int64_t available = std::max<int64_t>(changes[i] + silver, 0);
      const int64_t fee = std::min(available, fixedFee);
      shortfall += fixedFee - fee;
      take(i, fee);
    }
    // Winners cover the open part in chair order, each up to what is left of its win after its own
    // fee. With 30 open and a fee of 50, a win of 100 drops to 50 and then to 20. Whatever no
    // winner can cover stays uncollected.
    for (int32_t i = 0; i < chairCount_ && shortfall > 0; ++i) {
      if (changes[i] <= 0) continue;
      const int64_t fee = std::min<int64_t>(changes[i], shortfall);
      shortfall -= fee;
      take(i, fee);
    }
  }
  return ClampToInt32(total);
}

namespace {

// The fee of fee modes 7, 8 and 9 from one player's silver; smallest is the
// smallest positive silver that mode 8 charges by.
int64_t SilverFee(const GameStartParams& p, int64_t silver, int64_t smallest) {
  int64_t fee = 0;
  if (p.feeMode == 7) {
    fee = std::min<int64_t>(silver, p.fixedFee);
  } else if (p.feeMode == 8) {
    // Mode 8 charges everyone by the same amount, the smallest silver, and only once that reaches
    // the threshold. Mode 9 below applies both the threshold and the rate to each player's own
    // silver.
    if (smallest >= p.feeThreshold)
      fee = std::min(silver, CeilTimesTenThousandth(smallest, p.feeRatePerTenThousand));
  } else if (p.feeMode == 9) {
    if (silver >= p.feeThreshold)
      fee = std::min(silver, CeilTimesTenThousandth(p.feeRatePerTenThousand, silver));
  }
  // Raises a negative result, as from negative silver or a negative fixed fee, to 0; a negative
  // fee would hand out silver.
  return std::max<int64_t>(fee, 0);
}

}  // namespace

// Takes the fees in advance and leaves the changes alone. remaining is what SettleLosses may then
// use as deposits, and the caller subtracts the fees from the changes afterwards.
int32_t CGameTable::ApplySilverFee(const int32_t* silver, int32_t* remaining, int32_t* /*changes*/,
                                   int32_t* fees) {
  int64_t total = 0;
  const int32_t smallest = SmallestPositive(silver, chairCount_);
  const bool match = IsMatchTable();
  for (int32_t i = 0; i < chairCount_; ++i) {
    // Set before any skip, so the caller gets a usable deposit for each chair even when no fee
    // applies.
    remaining[i] = silver[i];
    if (!IsSilverFeeMode(params_.feeMode)) continue;
    if (params_.feeMode == 8 && match && (matchSlots_[i].userId == 0 || silver[i] <= 0)) continue;
    const int64_t fee = SilverFee(params_, silver[i], smallest);
    fees[i] = ClampToInt32(fee);
    remaining[i] = ClampToInt32(silver[i] - fee);
    total += fee;
  }
  return ClampToInt32(total);
}

// Shared by ApplyTableFee and ApplyPlayerTableFee, so a leaving player's win is capped like that
// of one who stays.
int32_t CGameTable::GetFeeCapPerHundred() const {
  return 5;
}

// Guards against a result that pays out more than it takes in. The changes already have the fees
// deducted, so the fee total is added back: -100 and +90 with a fee of 10 give 0 and pass, while
// +95 gives 5 and clears all silver changes and fees. A negative sum passes, since rounding in
// SettleLosses can cause it. Returns 0 when it cleared.
int32_t CGameTable::CheckBalance(int32_t* changes, int32_t* fees, int32_t feeTotal) {
  int64_t sum = feeTotal;
  for (int32_t i = 0; i < chairCount_; ++i) sum += changes[i];
  if (sum <= 0) return 1;
  for (int32_t i = 0; i < chairCount_; ++i) changes[i] = fees[i] = 0;
  return 0;
}

// ---- Game over ----

int32_t CGameTable::FillSeatScores(GameResultRecord* result, int32_t /*size*/) {
  // Match games read the slots copied at the start, so a player who has since left the seat still
  // has its figures in the record. Other tables read the live players and leave the entries of an
  // empty chair as they were.
  const bool match = IsMatchTable();
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (match) {
      result->scoreBefore[i] = matchSlots_[i].score;
      result->silverBefore[i] = matchSlots_[i].silver;
    } else if (players_[i]) {
      result->scoreBefore[i] = players_[i]->score;
      result->silverBefore[i] = players_[i]->silver;
    }
  }
  return 1;
}

int32_t CGameTable::ApplyBaseScore(GameResultRecord* result, int32_t size, int32_t* scoreChanges,
                                   int32_t* /*silverChanges*/) {
  // Relief has to be applied before FillGameResult computes the new levels, which are based on the
  // reduced loss.
  if (IsLossReliefOn()) ApplyLossRelief(result, size, scoreChanges);
  return 1;
}

int32_t CGameTable::FillGameResult(GameResultRecord* result, int32_t size, int32_t chair) {
  if (!result) return 0;
  result->endKind = endKind_;
  result->chairCount = chairCount_;
  result->roundNumber = roundNumber_;
  result->startChair = startChair_;
  std::copy(std::begin(teams_), std::end(teams_), result->teams);
  result->baseScore = baseScore_;
  result->stake = stake_;
  FillSeatScores(result, size);

  ComputeScores(result, size, chair, result->scoreArea);
  result->onWinningSide = IsOnStartSide(result, size, chair);
  ApplyBaseScore(result, size, result->scoreChange, result->silverChange);

  // No silver moves without a stake. ApplyResult tests the same condition before it writes silver
  // back, and the two must stay alike.
  if (silverGame_ && stake_ != 0) {
    int32_t feeTotal;
    if (IsSilverFeeMode(params_.feeMode)) {
      int32_t remaining[kMaxChairs] = {};
      feeTotal = ApplySilverFee(result->silverBefore, remaining, result->silverChange, result->fee);
      SettleLosses(remaining, result->silverChange);
      // The fee is subtracted only after the losses are capped by what remained. A player with
      // 1000 silver and a fee of 50 can lose at most 950, and the fee then brings the change to
      // -1000, exactly what it had.
      for (int32_t i = 0; i < chairCount_; ++i) {
        result->silverChange[i] =
            ClampToInt32(static_cast<int64_t>(result->silverChange[i]) - result->fee[i]);
      }
    } else {
      // In the other modes the whole silver backs the losses, and the fee is taken from the
      // settled result.
      SettleLosses(result->silverBefore, result->silverChange);
      feeTotal = ApplyTableFee(result->silverChange, result->fee);
    }
    CheckBalance(result->silverChange, result->fee, feeTotal);
  }

  ComputeLevels(result->scoreBefore, result->scoreChange, result->newLevel);
  // Combined with OR, so bits already set in the record survive.
  result->resultFlags |= GetResultFlags(result, size) | GetExtraResultFlags(result, size);
  FillExcludedMask(result, size);
  return 1;
}

// Writes the record's before value plus change and does not add to the live figures, so applying
// the same record twice gives the same result. Players who sit out keep their values.
int32_t CGameTable::ApplyResult(GameResultRecord* result, int32_t /*size*/) {
  if (!result) return 0;
  const bool moveSilver = silverGame_ && stake_ != 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    TablePlayer* p = players_[i];
    if (!p || p->sitsOut) continue;
    p->score = ClampToInt32(static_cast<int64_t>(result->scoreBefore[i]) + result->scoreChange[i]);
    p->level = result->newLevel[i];
    if (moveSilver) {
      p->silver = ClampToInt32(
          std::max<int64_t>(static_cast<int64_t>(result->silverBefore[i]) + result->silverChange[i], 0));
    }
  }
  return 1;
}

// Runs after FillGameResult and replaces the computed outcome: no score or silver moves, and each
// seated player is reported at its present level.
int32_t CGameTable::VoidResult(GameResultRecord* result, int32_t /*size*/) {
  if (!result) return 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    if (!players_[i]) continue;
    result->scoreChange[i] = 0;
    result->silverChange[i] = 0;
    result->newLevel[i] = players_[i]->level;
  }
  return 1;
}

void CGameTable::FillLevelTitles(GameResultRecord* result, int32_t /*size*/, const LevelTitleMap* titles) {
  if (!result || SkipLevelTitles()) return;
  for (int32_t i = 0; i < chairCount_; ++i) {
    LookupRecordName(titles, result->newLevel[i], result->levelTitle[i], sizeof result->levelTitle[i]);
  }
}

int32_t CGameTable::FillResultBaseScore(GameResultRecord* result, int32_t /*size*/, int32_t /*chair*/) {
  if (!result) return 0;
  result->nextStake = ComputeStake(params_.stakeUnit);
  return 1;
}

int32_t CGameTable::FillExcludedMask(GameResultRecord* result, int32_t /*size*/) {
  if (!result) return 0;
  int32_t mask = 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    // Bit i stands for chair i: with chairs 1 and 3 out, the mask is 2 + 8 = 10.
    if (!players_[i] || players_[i]->sitsOut) mask |= 1 << i;
  }
  result->excludedMask = mask;
  return 1;
}

int32_t CGameTable::FinishGame(GameResultRecord* result, int32_t size, int32_t chair, int32_t voidResult,
                               const LevelTitleMap* titles) {
  if (!result) return 0;
  FillGameResult(result, size, chair);
  if (voidResult) {
    VoidResult(result, size);
  } else {
    ApplyResult(result, size);
  }
  // The titles follow newLevel, which VoidResult may have just reset, so they are looked up after
  // that choice.
  FillLevelTitles(result, size, titles);
  // Comes after ApplyResult because ComputeStake reads the players' live silver, which is now that
  // of the next game.
  FillResultBaseScore(result, size, chair);
  return 1;
}

// ---- Loss relief ----

int32_t CGameTable::ApplyLossRelief(GameResultRecord* /*result*/, int32_t /*size*/, int32_t* scoreChanges) {
  // GetReliefList reads these amounts later, so those of the previous game have to go first.
  std::fill(std::begin(lossRelief_), std::end(lossRelief_), 0);
  for (int32_t i = 0; i < chairCount_; ++i) {
    const TablePlayer* p = players_[i];
    if (!p || p->sitsOut || !(p->userFlags & kUserFlagMember) || scoreChanges[i] >= 0) continue;
    const int32_t before = scoreChanges[i];
    scoreChanges[i] = ReliefForLoss(before);
    // Kept as a positive amount: a loss of -40 eased to -36 stores 4.
    lossRelief_[i] = scoreChanges[i] - before;
  }
  return 1;
}

int32_t CGameTable::ReliefForLoss(int32_t loss) {
  if (loss >= 0) return loss;
  int32_t chance = 0;
  int32_t weights[4] = {};
  int32_t percents[4] = {};
  GetReliefTable(&chance, weights, percents, 4);
  // A draw equal to the chance still grants relief. This first draw decides whether there is
  // relief, the second one how much.
  if (chance < RandomBelow(100)) return loss;
  const int32_t roll = RandomBelow(100);
  int32_t percent = 0;
  int32_t running = 0;
  for (int32_t i = 0; i < 4; ++i) {
    // Running sums of 84, 96 and 100 split the roll: 50 picks 10 percent, 90 picks 50 percent and
    // 97 picks 100 percent.
    running += weights[i];
    if (running > roll) {
      percent = percents[i];
      break;
    }
  }
  // Relief once granted is worth at least 1: 10 percent of a loss of 5 rounds down to 0, so the
  // loss becomes -4.
  const int64_t reduction = std::max<int64_t>(-static_cast<int64_t>(loss) * percent / 100, 1);
  return ClampToInt32(loss + reduction);
}

void CGameTable::GetReliefTable(int32_t* chance, int32_t* weights, int32_t* percents, int32_t n) const {
  if (chance) *chance = kReliefChance;
  // The chance is filled even when the arrays are missing or too short for the four entries.
  if (n < 4 || !weights || !percents) return;
  std::copy(std::begin(kReliefWeights), std::end(kReliefWeights), weights);
  std::copy(std::begin(kReliefPercents), std::end(kReliefPercents), percents);
}

// Both arrays are indexed by chair and need room for the whole table. Entries of chairs without
// relief are not written, so the caller should clear the arrays first.
int32_t CGameTable::GetReliefList(uint32_t* userIds, int32_t* amounts) const {
  if (!IsLossReliefOn()) return 0;
  int32_t any = 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    const TablePlayer* p = players_[i];
    if (!p || !(p->userFlags & kUserFlagMember) || lossRelief_[i] <= 0) continue;
    userIds[i] = p->userId;
    amounts[i] = lossRelief_[i];
    any = 1;
  }
  return any;
}

// ---- A player who leaves during a game ----

int32_t CGameTable::ComputePenalty(int32_t chair, int32_t units, int32_t* compensation) const {
  if (compensation) *compensation = 0;
  if (!IsChairInRange(chair) || !players_[chair]) return 0;
  // Negative units give a negative penalty. Stake 100 and -3 units make -300; 200 silver limits
  // that to -200, and a maxPenalty of 150 to -150.
  int64_t penalty = SaturatingMul(stake_, units);
  const int64_t silver = players_[chair]->silver;
  if (silver < -penalty) penalty = -silver;
  if (params_.maxPenalty != 0 && -penalty > params_.maxPenalty)
    penalty = -static_cast<int64_t>(params_.maxPenalty);
  // Dividing by -100 turns the negative penalty into a positive amount: -150 at 80 percent gives
  // 120.
  if (compensation) *compensation = ClampToInt32(SaturatingMul(penalty, params_.compensationPercent) / -100);
  return ClampToInt32(penalty);
}

int32_t CGameTable::ShareOfAmount(int32_t receiver, int32_t payer, int32_t amount) const {
  if (receiver == payer || !IsChairInRange(payer)) return 0;
  const int32_t team = teams_[payer];
  const int32_t others = CountOtherGroupChairs(team);
  if (others == 0) return 0;  // no one to share with
  int32_t share = amount / others;
  // One chair takes the remainder so that division loses nothing: 100 among 3 gives 33 each and 34
  // to that chair.
  if (receiver == FindNextNotInGroup(payer, team)) share += amount % others;
  return share;
}

// The single-player counterpart of SettleLosses, with no winners to repay. Returns 0 when it had
// to cut the loss; silver below 0 counts as 0.
int32_t CGameTable::CapLoss(int32_t silver, int32_t* change) {
  const int64_t have = std::max(silver, 0);
  if (have + *change >= 0) return 1;
  *change = ClampToInt32(-have);
  return 0;
}

// Charges one player by the rules of ApplyTableFee, except that the unpaid part of a fixed fee is
// not passed on to anyone. The fee is added to what *fee already holds.
int32_t CGameTable::ApplyPlayerTableFee(int32_t silver, int32_t* change, int32_t* fee) {
  int64_t part = 0;
  if (params_.feeMode == 6 && *change > 0) {
    part = FeeOnWinnings(*change, params_.feeRatePerHundred, GetFeeCapPerHundred());
  } else if (params_.feeMode == 1) {
    const int64_t available = std::max<int64_t>(static_cast<int64_t>(silver) + *change, 0);
    part = std::min<int64_t>(available, std::max(params_.fixedFee, 0));
  }
  *change = ClampToInt32(*change - part);
  *fee = ClampToInt32(*fee + part);
  return *fee;
}

int32_t CGameTable::ApplyPlayerSilverFee(int32_t silver, int32_t* remaining, int32_t /*unused*/,
                                         int32_t* fee) {
  *remaining = silver;
  if (!IsSilverFeeMode(params_.feeMode)) return *fee;
  int32_t slotSilver[kMaxChairs] = {};
  for (int32_t i = 0; i < chairCount_; ++i) slotSilver[i] = matchSlots_[i].silver;
  *fee = ClampToInt32(SilverFee(params_, silver, SmallestPositive(slotSilver, chairCount_)));
  *remaining = ClampToInt32(static_cast<int64_t>(silver) - *fee);
  return *fee;
}

// A leaving player may not come out ahead. If the change before fees is positive, both the change
// and the fee are dropped and 0 is returned.
int32_t CGameTable::CheckNoGain(int32_t* change, int32_t* fee) {
  if (static_cast<int64_t>(*change) + *fee <= 0) return 1;
  *change = 0;
  *fee = 0;
  return 0;
}

int32_t CGameTable::SettleLeavingPlayer(LeaveSettlement* settlement, int32_t /*unused*/, int32_t chair,
                                        int32_t keep, const LevelTitleMap* titles) {
  if (!settlement || !IsChairInRange(chair) || !players_[chair]) return 0;
  TablePlayer* p = players_[chair];
  LeaveSettlement& s = *settlement;
  s.userId = p->userId;
  s.chair = chair;
  s.roundNumber = roundNumber_;
  s.baseScore = baseScore_;
  s.stake = stake_;
  s.scoreBefore = p->score;
  s.silverBefore = p->silver;
  ComputeLeavePenalty(chair, &s.penaltyWord, &s.scoreChange, &s.silverChange);

  const bool moveSilver = silverGame_ && stake_ != 0;
  // Follows the order of FillGameResult: in the silver fee modes the fee comes first and the loss
  // is capped by the rest, otherwise the loss is capped first and the fee taken from the outcome.
  if (moveSilver) {
    if (IsSilverFeeMode(params_.feeMode)) {
      int32_t remaining = 0;
      ApplyPlayerSilverFee(s.silverBefore, &remaining, 0, &s.fee);
      CapLoss(remaining, &s.silverChange);
      s.silverChange = ClampToInt32(static_cast<int64_t>(s.silverChange) - s.fee);
    } else {
      CapLoss(s.silverBefore, &s.silverChange);
      ApplyPlayerTableFee(s.silverBefore, &s.silverChange, &s.fee);
    }
    CheckNoGain(&s.silverChange, &s.fee);
  }
  s.newLevel = ScoreToLevel(ClampToInt32(static_cast<int64_t>(s.scoreBefore) + s.scoreChange), levelScale_);

  // With keep set the player's own score, silver and level stay untouched, and the settlement
  // reports no change to match.
  if (keep) {
    s.scoreChange = 0;
    s.silverChange = 0;
    s.newLevel = p->level;
  } else {
    p->score = ClampToInt32(static_cast<int64_t>(s.scoreBefore) + s.scoreChange);
    p->level = s.newLevel;
    if (moveSilver) {
      p->silver = ClampToInt32(std::max<int64_t>(static_cast<int64_t>(s.silverBefore) + s.silverChange, 0));
    }
  }
  // Looked up last, because keep may have put the old level back.
  if (!SkipLevelTitles()) LookupRecordName(titles, s.newLevel, s.levelTitle, sizeof s.levelTitle);
  return 1;
}
