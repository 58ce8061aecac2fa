/*
 * Turns request bytes into play and pass records and gives a table state its defaults. Both
 * restore functions empty the output first, read the words in wire order into a local record and
 * copy it out only once the size has proved right, so a refused request leaves no half-filled
 * record. For a count of 0 to 64, PlayRequestSize gives the one length RestorePlayRecord accepts.
 */
#include "rules/TableRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Bytes.h"
#include "rules/CardFunctions.h"

namespace {

constexpr int32_t kDefaultTurnWait = 30;
constexpr int32_t kPlayRequestHead = offsetof(PlayRecord, combination.cards);

}  // namespace

int32_t PlayRequestSize(int32_t count) {
  // Five cards take 64 + 4 x 5 = 84 bytes; all 64 slots take 320, the whole record.
  return kPlayRequestHead + 4 * std::clamp(count, 0, COMBINATION_CARD_SLOTS);
}

bool RestorePlayRecord(const void* data, int32_t size, PlayRecord* out) {
  *out = PlayRecord{};
  // Checked before the cast, which would turn a negative size into a huge one.
  if (!data || size < 0) return false;
  plat::ByteReader in(data, static_cast<size_t>(size));
  PlayRecord r{};
  r.userId = in.U32();
  r.roomId = in.I32();
  r.tableNumber = in.I32();
  r.chair = in.I32();
  r.reserved16 = in.I32();
  r.nextChair = in.I32();
  r.finishRank = in.I32();
  r.reserved28 = in.I32();
  r.gameDecided = in.I32();
  r.lastTrickPoints = in.I32();
  for (int32_t& word : r.reserved40) word = in.I32();
  CardCombination& c = r.combination;
  c.type = in.U32();
  c.beatMask = in.U32();
  c.value = in.U32();
  c.count = in.I32();
  const bool countFits = c.count >= 0 && c.count <= COMBINATION_CARD_SLOTS;
  // A count that does not fit reads no cards, so the loop stays inside the array; the final check
  // then refuses the request.
  const int32_t carried = countFits ? c.count : 0;
  for (int32_t i = 0; i < carried; ++i) c.cards[i] = in.I32();
  std::fill(c.cards + carried, c.cards + COMBINATION_CARD_SLOTS, NO_CARD);
  // The request ends exactly after the cards its count claims.
  if (!in.ok() || !countFits || in.remaining() != 0) return false;
  *out = r;
  return true;
}

bool RestorePassRecord(const void* data, int32_t size, PassRecord* out) {
  *out = PassRecord{};
  if (!data || size < 0) return false;
  plat::ByteReader in(data, static_cast<size_t>(size));
  PassRecord r{};
  r.userId = in.U32();
  r.roomId = in.I32();
  r.chair = in.I32();
  r.tableNumber = in.I32();
  r.nextChair = in.I32();
  r.trickClosed = in.I32();
  r.trickWinner = in.I32();
  r.winnerPoints = in.I32();
  for (int32_t& word : r.reserved32) word = in.I32();
  r.gameDecided = in.I32();
  for (int32_t& word : r.reserved44) word = in.I32();
  if (!in.ok() || in.remaining() != 0) return false;
  *out = r;
  return true;
}

void InitTableInfo(TableInfo* record) {
  if (!record) return;
  // Zero is a valid chair and card id, so those slots are set to -1 after the clearing.
  std::memset(record, 0, sizeof *record);
  GameStartInfo& h = record->header;
  std::fill_n(h.hand, kHandSlots, NO_CARD);
  h.turnedCard = NO_CARD;
  h.partnerChair = -1;
  h.twinHolder = -1;
  h.fourJokerChair = -1;
  std::fill_n(h.fourJokers, 4, NO_CARD);
  record->play.lastChair = -1;
  record->play.level = FACE_TWO;
  std::fill_n(record->play.pointCards, kTrickPointSlots, NO_CARD);
  for (SeatGameInfo& seat : record->seats) seat.turnWait = kDefaultTurnWait;
}
