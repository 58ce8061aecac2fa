// A play or a pass request as a remote chair sends it to the table host: the
// raw bytes go through the referee's checks on a seeded table in play, and an
// accepted request is applied. Whatever the bytes, the deck stays whole, each
// chair's face counts match its hand and the 200 card points stay on the
// table.
//
// The first byte chooses the sending chair (bits 0-1), a pass (bit 2) and how
// many robot moves are made before the request (bits 3-7).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "rules/RemotePlay.h"
#include "tools/SelfPlayRobot.h"

namespace {

constexpr int32_t kAllPoints = 200;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One robot move by the chair whose turn it is.
void MoveOnce(CMainGameRules& rules) {
  const int32_t chair = rules.GetCurrentChair();
  PlayRecord play{};
  if (ChooseRobotPlay(rules, chair, &play) && rules.CheckPlay(&play)) {
    rules.ApplyPlay(&play);
    rules.AfterPlay(&play);
    return;
  }
  PassRecord pass{};
  pass.userId = rules.GetPlayer(chair) ? rules.GetPlayer(chair)->userId : 0;
  pass.chair = chair;
  if (rules.CheckPass(&pass)) rules.AfterPass(&pass);
}

void CheckTable(CMainGameRules& rules) {
  std::array<int32_t, kDeckCards> seen{};
  std::array<int32_t, kGameChairs> inHand{};
  int32_t points = rules.GetPlayState()->trickPoints;
  for (const CardState& card : rules.GetPlayState()->cards) {
    Check(card.id >= 0 && card.id < kDeckCards && seen[card.id]++ == 0);
    Check(card.owner >= 0 && card.owner < kGameChairs);
    if (card.status == kCardInHand) ++inHand[card.owner];
  }
  for (int32_t chair = 0; chair < kGameChairs; ++chair) {
    Check(inHand[chair] == rules.CountHandCards(chair));
    points += rules.GetSeatInfo(chair)->capturedPoints + rules.GetCapturedPoints(chair);
  }
  Check(points == kAllPoints);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t sender = data[0] & 3;
  const bool isPass = (data[0] & 4) != 0;
  const int32_t moves = data[0] >> 3;

  std::unique_ptr<CMainGameRules> rules = MakeMainGameRules(-1, 1);
  rules->SeedRandom(0x5EED);
  Check(SeatGeneratedPlayers(*rules, 1001));
  int32_t failChair = -1;
  Check(rules->StartGame(&failChair, SelfPlayStartParams()) == 1);
  for (int32_t i = 0; i < moves && !rules->IsDecidedByPlay(); ++i) MoveOnce(*rules);

  const auto length = static_cast<int32_t>(size - 1);
  if (isPass) {
    PassRecord pass{};
    if (AcceptPassRequest(*rules, sender, data + 1, length, &pass)) rules->AfterPass(&pass);
  } else {
    PlayRecord play{};
    if (AcceptPlayRequest(*rules, sender, data + 1, length, &play)) {
      rules->ApplyPlay(&play);
      rules->AfterPlay(&play);
    }
  }
  CheckTable(*rules);
  return 0;
}
