#include "rules/TableRecords.h"

#include <algorithm>
#include <cstring>

#include "rules/CardFunctions.h"

namespace {

constexpr int32_t kDefaultTurnWait = 30;
constexpr int32_t kPlayRequestHead = offsetof(PlayRecord, combination.cards);

}  // namespace

int32_t PlayRequestSize(int32_t count) {
  return kPlayRequestHead + 4 * std::clamp(count, 0, COMBINATION_CARD_SLOTS);
}

bool RestorePlayRecord(const void* data, int32_t size, PlayRecord* out) {
  std::memset(out, 0, sizeof *out);
  if (!data || size < kPlayRequestHead || size > static_cast<int32_t>(sizeof(PlayRecord))) return false;
  int32_t count = 0;
  std::memcpy(&count, static_cast<const uint8_t*>(data) + offsetof(PlayRecord, combination.count), 4);
  if (count < 0 || count > COMBINATION_CARD_SLOTS || size != PlayRequestSize(count)) return false;
  std::memcpy(out, data, static_cast<size_t>(size));
  std::fill(out->combination.cards + count, out->combination.cards + COMBINATION_CARD_SLOTS, NO_CARD);
  return true;
}

void InitTableInfo(TableInfo* record) {
  if (!record) return;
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
