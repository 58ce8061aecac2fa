#include "rules/RemotePlay.h"

namespace {

// A record speaks for the player of the session it came from, at this table,
// never for another chair, user or table.
bool IsFromSeatedSender(CMainGameRules& rules, int32_t senderChair, int32_t chair, uint32_t userId,
                        int32_t roomId, int32_t tableNumber) {
  const TablePlayer* player = rules.GetPlayer(senderChair);
  return player && chair == senderChair && userId == player->userId && roomId == rules.GetRoomId() &&
         tableNumber == rules.GetTableNumber();
}

}  // namespace

bool AcceptPlayRequest(CMainGameRules& rules, int32_t senderChair, const void* data, int32_t size,
                       PlayRecord* out) {
  if (!out) return false;
  PlayRecord received{};
  const bool restored = RestorePlayRecord(data, size, &received);
  // Only the sender's identity and its combination travel on: the referee
  // writes the result words, and the reserved ones stay 0 for every chair
  // the play is relayed to.
  *out = PlayRecord{};
  if (!restored) return false;
  out->userId = received.userId;
  out->roomId = received.roomId;
  out->tableNumber = received.tableNumber;
  out->chair = received.chair;
  out->combination = received.combination;
  return IsFromSeatedSender(rules, senderChair, out->chair, out->userId, out->roomId, out->tableNumber) &&
         rules.CheckPlay(out);
}

bool AcceptPassRequest(CMainGameRules& rules, int32_t senderChair, const void* data, int32_t size,
                       PassRecord* out) {
  if (!out) return false;
  PassRecord received{};
  const bool restored = RestorePassRecord(data, size, &received);
  *out = PassRecord{};
  if (!restored) return false;
  out->userId = received.userId;
  out->roomId = received.roomId;
  out->chair = received.chair;
  out->tableNumber = received.tableNumber;
  return IsFromSeatedSender(rules, senderChair, out->chair, out->userId, out->roomId, out->tableNumber) &&
         rules.CheckPass(out);
}
