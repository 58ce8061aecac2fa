// The scoring of a decided game: the end-of-game movement of captured
// points, the bonus payments, the one- or two-point win of a side, the
// scaling into score and silver, the base score shown with the result and
// the 30-game score history.
#include <algorithm>
#include <numeric>

#include "platform/log/DailyLog.h"
#include "rules/GameTableMath.h"
#include "rules/MainGameRules.h"

namespace {

constexpr int32_t kAllPoints = 200;

}  // namespace

void CMainGameRules::ComputeTransferredPoints(int32_t* points) {
  const TableInfo& info = *GetTableInfoPtr();
  for (int32_t chair = 0; chair < kGameChairs; ++chair) points[chair] = info.seats[chair].capturedPoints;
  const int32_t finished =
      static_cast<int32_t>(std::count(info.play.finished, info.play.finished + kGameChairs, 1));
  const int32_t f1 = FindChairByRank(1), f2 = FindChairByRank(2);
  const int32_t f3 = FindChairByRank(3), f4 = FindChairByRank(4);
  if (finished <= 1 || !IsGameChair(f1) || !IsGameChair(f2)) return;
  if (finished == 2 && GetPartnerChair(f2) != f1) {
    const int32_t partner = GetPartnerChair(f2);
    if (IsGameChair(partner)) points[partner] = 0;
    return;
  }
  if (!IsGameChair(f3) || !IsGameChair(f4)) return;
  points[f1] += points[f4];
  points[f4] = 0;
  const bool lastWithFirst = GetPartnerChair(f1) == f4;
  points[lastWithFirst ? f2 : f1] += GetCapturedPoints(f4);
  // The first two out on one side: the third's points and hand go to the first.
  if (!lastWithFirst && GetPartnerChair(f1) == f2) {
    points[f1] += points[f3] + GetCapturedPoints(f3);
    points[f3] = 0;
  }
}

// Once per game: a host that fills one result record per chair must not
// hand the held points over again with every record.
void CMainGameRules::TransferCapturedPoints() {
  if (pointsTransferred_) return;
  pointsTransferred_ = 1;
  int32_t points[kGameChairs];
  ComputeTransferredPoints(points);
  for (int32_t chair = 0; chair < kGameChairs; ++chair) GetSeatInfo(chair)->capturedPoints = points[chair];
}

int32_t CMainGameRules::WinningTeam(const int32_t* points) {
  int32_t sums[2] = {};
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    if (teams_[chair] == 0 || teams_[chair] == 1) sums[teams_[chair]] += points[chair];
  }
  if (sums[0] == sums[1]) return -1;
  return sums[0] > sums[1] ? 0 : 1;
}

// The table model reads the end kind as the side that won (1 the start
// chair's side, 4 the other, 2 nobody), so the start-side test and the result
// record name the side the points made the winner.
void CMainGameRules::EndGameByPlay() {
  decidedByPlay_ = 1;
  int32_t points[kGameChairs];
  ComputeTransferredPoints(points);
  switch (WinningTeam(points)) {
    case 0:
      endKind_ = 1;
      break;
    case 1:
      SetEndKind(0, 0);
      break;
    default:
      SetDrawEnd(0);
      break;
  }
}

int32_t CMainGameRules::ComputeScores(GameResultRecord* result, int32_t size, int32_t, int32_t* changes) {
  if (!changes) return 1;
  const int32_t chairs = std::min(chairCount_, kGameChairs);
  TableInfo& info = *GetTableInfoPtr();
  if (decidedByPlay_) {
    // Each chair's bonus is paid by every other chair.
    for (int32_t i = 0; i < chairs; ++i) {
      const int32_t bonus = info.seats[i].bonusCount;
      for (int32_t j = 0; j < chairs; ++j) {
        if (j == i) continue;
        changes[i] += bonus;
        changes[j] -= bonus;
      }
    }
    TransferCapturedPoints();
    int32_t points[kGameChairs];
    for (int32_t chair = 0; chair < kGameChairs; ++chair) points[chair] = info.seats[chair].capturedPoints;
    if (result && size >= static_cast<int32_t>(sizeof(GameResult))) {
      std::copy_n(points, kGameChairs, reinterpret_cast<GameResult*>(result)->capturedPoints);
    }
    const int32_t winner = WinningTeam(points);
    if (winner >= 0) {
      int32_t winnerPoints = 0;
      for (int32_t chair = 0; chair < kGameChairs; ++chair)
        winnerPoints += teams_[chair] == winner ? points[chair] : 0;
      const int32_t unit = winnerPoints == kAllPoints ? 2 : 1;
      for (int32_t chair = 0; chair < chairs; ++chair)
        changes[chair] += teams_[chair] == winner ? unit : -unit;
    }
  } else {
    for (int32_t chair = 0; chair < kGameChairs; ++chair) info.play.finishRank[chair] = chair;
  }

  const int32_t summed = std::clamp(chairCount_, 0, kMaxChairs);
  if (std::accumulate(changes, changes + summed, int64_t{0}) != 0) {
    plat::DailyLogPrintf("错误的记分错误，记分总和不为0!");
    std::fill_n(changes, summed, 0);
  }
  return 1;
}

int32_t CMainGameRules::ApplyBaseScore(GameResultRecord* result, int32_t, int32_t* scoreChanges,
                                       int32_t* silverChanges) {
  if (!result || !scoreChanges || !silverChanges) return 0;
  for (int32_t i = 0; i < chairCount_; ++i) {
    const int64_t change = result->scoreArea[i];
    scoreChanges[i] = ClampToInt32(SaturatingMul(change, baseScore_));
    if (stake_ != 0) silverChanges[i] = ClampToInt32(SaturatingMul(change, stake_));
  }
  return 0;
}

int32_t CMainGameRules::FillResultBaseScore(GameResultRecord* result, int32_t size, int32_t chair) {
  const int32_t filled = CCardRules::FillResultBaseScore(result, size, chair);
  if (!result || size < static_cast<int32_t>(sizeof(GameResult))) return filled;
  auto* r = reinterpret_cast<GameResult*>(result);
  r->baseScore = ComputeBaseScore(0);
  const int32_t setting = ReadServerSetting("basescore", 0);
  if (setting > 0) r->baseScore = setting;
  return filled;
}

int32_t CMainGameRules::ApplyResult(GameResultRecord* result, int32_t size) {
  const int32_t applied = CCardRules::ApplyResult(result, size);
  if (!result || roundNumber_ <= 0) return applied;
  const int32_t entry = (roundNumber_ - 1) % kScoreHistoryGames;
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    const int32_t value = stake_ != 0 ? result->silverChange[chair] : result->scoreChange[chair];
    scoreHistory_[chair][entry] = value;
    scoreTotals_[chair] = ClampToInt32(static_cast<int64_t>(scoreTotals_[chair]) + value);
  }
  return applied;
}
