#include "rules/RemotePlay.h"

#include <cstring>

namespace {

// A record speaks for the player of the session it came from, never for
// another chair or user.
bool IsFromSeatedSender(CMainGameRules& rules, int32_t senderChair, int32_t chair, uint32_t userId) {
  const TablePlayer* player = rules.GetPlayer(senderChair);
  return player && chair == senderChair && userId == player->userId;
}

}  // namespace

bool AcceptPlayRequest(CMainGameRules& rules, int32_t senderChair, const void* data, int32_t size,
                       PlayRecord* out) {
  if (!out || !RestorePlayRecord(data, size, out)) return false;
  // The referee writes some of these words only in some cases; none of the
  // sender's values may travel on as if the referee had written them.
  out->nextChair = out->finishRank = out->gameDecided = out->lastTrickPoints = 0;
  return IsFromSeatedSender(rules, senderChair, out->chair, out->userId) && rules.CheckPlay(out);
}

bool AcceptPassRequest(CMainGameRules& rules, int32_t senderChair, const void* data, int32_t size,
                       PassRecord* out) {
  if (!out) return false;
  std::memset(out, 0, sizeof *out);
  if (!data || size != static_cast<int32_t>(sizeof(PassRecord))) return false;
  std::memcpy(out, data, sizeof *out);
  out->nextChair = out->trickClosed = out->trickWinner = out->winnerPoints = out->gameDecided = 0;
  return IsFromSeatedSender(rules, senderChair, out->chair, out->userId) && rules.CheckPass(out);
}
