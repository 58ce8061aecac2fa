/*
 * Turns ids, users, plays and messages into the byte records that travel on the wire, and reads
 * single words back out of them. A builder sizes a zeroed vector first and then writes fields at
 * the header's offsets, so words it leaves out go out as zero. Sizes are fixed except for plays
 * and game messages, which grow with their cards or data. The functions share no state.
 */
#include "tests/peers/GameProtocol.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/text/Gbk.h"

namespace peers::game {

namespace {

// The write gets a bare pointer, so out must already hold off + 4 bytes; nothing here grows the
// vector.
void PutWord(std::vector<uint8_t>& out, size_t off, int32_t v) {
  plat::PutI32(out.data(), off, v);
}

// Fits records that begin user, room, table, chair in bytes 0 to 15; enter and pass records place
// these differently and write their own words.
void PutSeat(std::vector<uint8_t>& out, const Seat& seat) {
  plat::PutU32(out.data(), kSeatUser, seat.user);
  PutWord(out, kSeatRoom, seat.room);
  PutWord(out, kSeatTable, seat.table);
  PutWord(out, kSeatChair, seat.chair);
}

}  // namespace

std::vector<uint8_t> Ids32(const Seat& seat) {
  std::vector<uint8_t> out(kIds32Bytes, 0);
  PutSeat(out, seat);
  return out;
}

std::vector<uint8_t> EnterRequest(const Seat& seat, int32_t looker) {
  std::vector<uint8_t> out(kEnterBytes, 0);
  plat::PutU32(out.data(), kEnterUser, seat.user);
  PutWord(out, kEnterRoom, seat.room);
  PutWord(out, kEnterTable, seat.table);
  PutWord(out, kEnterChair, seat.chair);
  // 31 hexadecimal characters and a NUL.
  std::memset(out.data() + kEnterMachineId, '0', 31);
  PutWord(out, kEnterLooker, looker);
  return out;
}

std::vector<uint8_t> VersionReply(uint32_t major, uint32_t minor) {
  std::vector<uint8_t> out(kVersionReplyBytes, 0);
  plat::PutU32(out.data(), 0, major);
  plat::PutU32(out.data(), 4, minor);
  return out;
}

std::vector<uint8_t> UserInfo(const UserFields& user) {
  std::vector<uint8_t> out(kUserInfoBytes, 0);
  plat::PutU32(out.data(), kInfoUser, user.user);
  PutWord(out, kInfoTable, user.table);
  PutWord(out, kInfoChair, user.chair);
  PutWord(out, kInfoSex, user.sex);
  PutWord(out, kInfoPortrait, user.portrait);
  plat::CopyGbk(reinterpret_cast<char*>(out.data() + kInfoNickname), kInfoNicknameBytes, user.nickname);
  PutWord(out, kInfoSilver, user.silver);
  PutWord(out, kInfoLevel, user.level);
  PutWord(out, kInfoScore, user.score);
  return out;
}

std::vector<uint8_t> LeaveNotice(uint32_t user, int32_t chair, int32_t table) {
  std::vector<uint8_t> out(kLeaveNoticeBytes, 0);
  plat::PutU32(out.data(), kLeaveUser, user);
  PutWord(out, kLeaveChair, chair);
  PutWord(out, kLeaveTable, table);
  return out;
}

std::vector<uint8_t> PlayRequest(const Seat& seat, int32_t nextChair, uint32_t type, uint32_t beatMask,
                                 uint32_t value, std::span<const int32_t> cards) {
  // Cards past the 64th are dropped, and the count word below uses the same n, so head and list
  // agree. Three cards give 64 + 12 = 76 bytes.
  const size_t n = std::min(cards.size(), kPlayMaxCards);
  std::vector<uint8_t> out(kPlayHeadBytes + 4 * n, 0);
  PutSeat(out, seat);
  PutWord(out, kPlayNextChair, nextChair);
  plat::PutU32(out.data(), kPlayType, type);
  plat::PutU32(out.data(), kPlayBeatMask, beatMask);
  plat::PutU32(out.data(), kPlayValue, value);
  PutWord(out, kPlayCount, static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) PutWord(out, kPlayCards + 4 * i, cards[i]);
  return out;
}

std::vector<uint8_t> PassRequest(const Seat& seat, int32_t lastSeat) {
  // PutSeat would swap table and chair here, since this record keeps the chair at 8 and the table
  // at 12.
  std::vector<uint8_t> out(kPassBytes, 0);
  plat::PutU32(out.data(), kPassUser, seat.user);
  PutWord(out, kPassRoom, seat.room);
  PutWord(out, kPassChair, seat.chair);
  PutWord(out, kPassTable, seat.table);
  PutWord(out, kPassNextChair, lastSeat);
  return out;
}

std::vector<uint8_t> GameMessage(int32_t room, uint32_t user, int32_t subType,
                                 std::span<const uint8_t> data) {
  std::vector<uint8_t> out(kGameMessageHeadBytes + data.size(), 0);
  PutWord(out, kGameMessageRoom, room);
  plat::PutU32(out.data(), kGameMessageUser, user);
  PutWord(out, kGameMessageSubType, subType);
  plat::PutU32(out.data(), kGameMessageLength, static_cast<uint32_t>(data.size()));
  // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!data.empty()) std::memcpy(out.data() + kGameMessageHeadBytes, data.data(), data.size());
  return out;
}

std::vector<uint8_t> ChairWord(int32_t chair) {
  std::vector<uint8_t> out(4, 0);
  PutWord(out, 0, chair);
  return out;
}

int32_t WordAt(std::span<const uint8_t> record, size_t off) {
  // In a 136-byte record the last readable offset is 132. A stored zero and a missing word look
  // the same to the caller.
  return off + 4 <= record.size() ? plat::GetI32(record.data(), off) : 0;
}

}  // namespace peers::game
