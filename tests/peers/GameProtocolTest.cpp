// The records the bot client sends and the envelopes the stand-in server
// writes around the referee's records, byte for byte.
#include "tests/peers/GameProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/GameWire.h"
#include "tests/peers/WireTestSupport.h"

namespace {

using namespace peers;
using namespace peers::game;

// Compares whole vectors against fixed hex, so a wrong length or a stray nonzero byte in a gap
// fails as surely as a wrong field. The expected bytes do not use the offset constants, so a
// wrongly changed constant shows up here.
TEST(GameProtocol, RecordsAreLaidOutAsTheWireTablesGiveThem) {
  // The four values differ, so a swapped table and chair changes the bytes. User 5001 is 0x1389
  // and appears as 89 13 00 00, low byte first.
  const Seat seat{5001, 7, 1, 2};
  const int32_t cards[] = {3, 57, 106};
  UserFields user;
  user.user = 5001;
  user.table = 1;
  user.chair = 2;
  user.sex = 1;
  user.portrait = 33;
  user.nickname = "player5001";
  // 100000 is 0x186A0, so bytes 84 to 87 read a0 86 01 00.
  user.silver = 100000;
  user.level = 4;
  user.score = 100;
  struct Case {
    const char* name;
    std::vector<uint8_t> built;
    std::string hex;
  };
  const Case cases[] = {
      {"Ids32: SeatIds and 16 zero bytes", Ids32(seat),
       "8913000007000000010000000200000000000000000000000000000000000000"},
      {"enter request: user, flags, game, room, table, chair, machine id of 31 digits and a NUL",
       EnterRequest(seat),
       "891300000000000000000000070000000100000002000000303030303030303030303030303030303030303030303030"
       "303030303030300000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000"},
      {"version reply: major 16, minor 1, 28 bytes", VersionReply(),
       "10000000010000000000000000000000000000000000000000000000"},
      {"user info: id, table 12, chair 16, sex 20, portrait 32, name 36, silver 84, level 88, score 92",
       UserInfo(user),
       "891300000000000000000000010000000200000001000000000000000000000021000000706c61796572353030310000"
       "000000000000000000000000000000000000000000000000000000000000000000000000a08601000400000064000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000"},
      {"leave notice: user, chair, table at 28", LeaveNotice(5001, 2, 1),
       "891300000200000000000000000000000000000000000000000000000100000000000000"},
      {"play of three cards: 64 + 12 bytes", PlayRequest(seat, 1, 0x2, 0x30F67, 7, cards),
       "891300000700000001000000020000000000000001000000000000000000000000000000000000000000000000000000"
       "02000000670f0300070000000300000003000000390000006a000000"},
      {"pass: chair before table, the last play's seat at 16", PassRequest(seat, -1),
       "89130000070000000200000001000000ffffffff00000000000000000000000000000000000000000000000000000000"
       "0000000000000000"},
      {"game message with a chair", GameMessage(7, 5001, GM_AUTO_PLAY_ON, ChairWord(2)),
       "070000008913000049bd2e01000000000400000002000000"},
      {"game message without data", GameMessage(7, 5001, GM_TURN_OVERTIME, {}),
       "070000008913000047bd2e010000000000000000"},
  };
  // The trace names the failing case; the expectation is not fatal, so the later cases still run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built, Hex(c.hex));
  }
}

TEST(GameProtocol, NamesAreCutOnACharacterBoundary) {
  UserFields user;
  // 15 two-byte characters and one more lead byte's worth: 31 bytes fit, the
  // 16th character does not.
  user.nickname = std::string(30, '\xB0') + "\xB0\xA1";
  // Of the 32 name bytes the last is kept for the NUL. Cutting at 31 would leave the lead byte of
  // the 16th character alone, so the copy stops at 30 and bytes 66 and 67 of the record stay zero.
  const std::vector<uint8_t> info = UserInfo(user);
  EXPECT_EQ(std::string(info.begin() + 36, info.begin() + 68),
            std::string(30, '\xB0') + std::string(2, '\0'));
  // 200 + 4 is past the 136 bytes of the record, so the bounds check answers before any byte is
  // read.
  EXPECT_EQ(WordAt(info, 200), 0) << "a word past the record reads 0";
}

}  // namespace
