// The records the table fills, checked byte by byte at their wire offsets,
// and the generated players with their GBK names.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"
#include "rules/GameTable.h"
#include "tests/rules/TableTestSupport.h"

namespace {

using RecordsTest = table_test::TableFixture<>;

// Splits each word into four bytes, lowest first, so the expected block is the same whatever the
// byte order of the host: 12 becomes 0C 00 00 00.
std::vector<uint8_t> LittleEndianWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
  }
  return bytes;
}

// Each value given to the table comes back as one word of the record. Chair 0 has both flags and
// reads 3, chair 3 is only present and reads 1, and the words of chairs that this four-chair table
// lacks read 0.
TEST_F(RecordsTest, TableSummaryGoldenBytes) {
  table_ = std::make_unique<CGameTable>(12, 7, 1, 4, 1, 0, 3);
  SeatPlayers(4);
  table_->SetChairFlags(0, kChairPresent | kChairReady);
  table_->SetChairFlags(3, kChairPresent);
  MatchTableRecord record{};
  record.continueRound = 9;
  table_->ApplySettings(&record);
  // The 0xAA fill exposes a byte the call fails to write. In a buffer that was already clear, a
  // forgotten zero word would pass unnoticed.
  std::vector<uint8_t> out(88, 0xAA);
  ASSERT_EQ(table_->FillTableSummary(out.data(), 88, 0, 0), 1);
  // The 22 words make exactly 88 bytes. Eight flag words are written even for four chairs, so the
  // round number is always word 13, at byte 52.
  const std::vector<uint8_t> expected = LittleEndianWords({
      12, 7,   4, 0, 0,           // room, table, chairs, base score, stake
      3,  0,   0, 1, 0, 0, 0, 0,  // chair flags
      9,  120,                    // round number, idle kick seconds
      0,  0,   0, 0, 0, 0, 0,     // zero to 88
  });
  EXPECT_EQ(out, expected);

  // A longer buffer gets the same 88 bytes and zeros up to its end. One that is too short is
  // refused with 0, but its 40 bytes are cleared all the same.
  std::vector<uint8_t> bigger(1096, 0xAA);
  ASSERT_EQ(table_->FillTableSummary(bigger.data(), 1096, 0, 0), 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bigger.begin()));
  EXPECT_TRUE(std::all_of(bigger.begin() + 88, bigger.end(), [](uint8_t b) { return b == 0; }));
  std::vector<uint8_t> tooSmall(40, 0xAA);
  EXPECT_EQ(table_->FillTableSummary(tooSmall.data(), 40, 0, 0), 0);
  EXPECT_TRUE(std::all_of(tooSmall.begin(), tooSmall.end(), [](uint8_t b) { return b == 0; }));
}

// Rows of a result report come from the server: the minutes they add stop
// at the largest count.
TEST_F(RecordsTest, PlayTimesFromRowsAddUpWithoutOverflow) {
  // The rows leave their chair field at 0, so AddPlayTimes has to pair row i with chair i; going
  // by the field, chair 0 would end with 17. Chair 1 starts 5 below the limit, and adding 10 stops
  // at INT32_MAX.
  SeatPlayers(4);
  table_->GetPlayer(1)->minutesPlayed = INT32_MAX - 5;
  ResultRow rows[4] = {};
  rows[0].minutesPlayed = 7;
  rows[1].minutesPlayed = 10;
  table_->AddPlayTimes(rows);
  EXPECT_EQ(table_->GetPlayer(0)->minutesPlayed, 7);
  EXPECT_EQ(table_->GetPlayer(1)->minutesPlayed, INT32_MAX);
  // The single-row call has no position to go by and takes the chair from the row. The count is
  // already at its limit and must stay there.
  ResultRow row{};
  row.chair = 1;
  row.minutesPlayed = 1;
  table_->AddPlayTime(&row);
  EXPECT_EQ(table_->GetPlayer(1)->minutesPlayed, INT32_MAX);
}

// A result with one winner, one draw and two losers. Scores, silver and fees differ from chair to
// chair, so a report row filled from the wrong chair shows up: chair 2 has score 102, silver 1002,
// fee 2 and, at 20 silver a point, a silver change of -20.
GameResultRecord SampleResult() {
  GameResultRecord r{};
  r.baseScore = 5;
  r.stake = 20;
  const int32_t scoreChange[4] = {2, 0, -1, -1};
  for (int i = 0; i < 4; ++i) {
    r.scoreBefore[i] = 100 + i;
    r.silverBefore[i] = 1000 + i;
    r.scoreChange[i] = scoreChange[i];
    r.silverChange[i] = scoreChange[i] * 20;
    r.newLevel[i] = 4;
    r.fee[i] = i;
  }
  std::strcpy(r.levelTitle[2], "T2");
  return r;
}

TEST_F(RecordsTest, ResultReportRowsAtTheirOffsets) {
  table_ = std::make_unique<CGameTable>(12, 7, 1, 4, 1, 0, 3);
  SeatPlayers(4);
  table_->GetPlayer(1)->sitsOut = 1;
  GameResultRecord r = SampleResult();
  ResultReportHeader header{};
  ResultRow rows[4] = {};
  ASSERT_EQ(table_->FillResultReport(&r, sizeof r, 0, 55, &header, rows), 1);
  EXPECT_EQ(plat::GetI32(&header, 0), 4);
  EXPECT_EQ(plat::GetI32(&header, 4), 12);
  EXPECT_EQ(plat::GetI32(&header, 8), 55);
  EXPECT_EQ(plat::GetI32(&header, 16), kReportSilverOption);  // not every option word has 0x4
  EXPECT_EQ(plat::GetU32(&header, 24), table_test::kStartTick);

  struct Expect {
    size_t offset;
    int32_t value;
  };
  // Row 2 is read by raw offset, so a field that moves in the struct fails here even if its name
  // still works. The title starts at byte 76 and has 16 bytes, which puts the fee at 92.
  const Expect row2[] = {{0, 103}, {4, 12},   {8, 7},     {12, 2},   {16, 55}, {20, 5},
                         {24, 20}, {28, 102}, {32, 1002}, {44, 1},   {48, 0},  {52, 0},
                         {56, 1},  {60, 0},   {64, -1},   {68, -20}, {72, 4},  {92, 2}};
  for (const auto& e : row2) EXPECT_EQ(plat::GetI32(&rows[2], e.offset), e.value) << "offset " << e.offset;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rows[2]) + 76), "T2");
  // The sitting-out chair still has its row; a draw there.
  EXPECT_EQ(rows[1].userId, 102u);
  EXPECT_EQ(rows[1].draw, 1);

  // The playing report leaves it out and moves the next participant up.
  ResultReportHeader playing{};
  // Chair 1 sits out, so user 103 of chair 2 moves up to row 1 but keeps chair number 2 in the
  // row. Three rows are filled and the fourth stays zero. Giving 0x4 to one chair does not clear
  // the silver flag, because the other chairs still lack it.
  ResultRow packed[4] = {};
  table_->SetReportSwitch(1);
  table_->SetPlayerOption(2, 0x4);
  ASSERT_EQ(table_->FillPlayingReport(&r, sizeof r, 0, 56, &playing, packed), 1);
  EXPECT_EQ(playing.rowCount, 3);
  EXPECT_EQ(playing.flags, kReportSilverOption | kReportSwitch);
  EXPECT_EQ(packed[1].userId, 103u);
  EXPECT_EQ(packed[1].chair, 2);
  EXPECT_EQ(packed[2].serial, 56);
  EXPECT_EQ(packed[3].userId, 0u);
}

// The report decoder reads every word where the layout has it: a block whose
// words all differ reads as the header and rows those bytes lay out in place,
// and a block cut anywhere leaves the reader failed.
TEST(ReportDecoding, HeaderAndRowsReadEveryWordAtItsOffset) {
  // Each word holds a base value plus its own offset, so no two are alike and a reader that swaps
  // or skips a word cannot pass. The memory comparison holds only while the structs have the wire
  // layout with no padding.
  std::vector<uint8_t> block(sizeof(ResultReportHeader) + 2 * sizeof(ResultRow));
  for (size_t off = 0; off < block.size(); off += 4) plat::PutU32(block.data(), off, 0x01020304u + off);
  plat::ByteReader in(block.data(), block.size());
  ResultReportHeader header{};
  ResultRow rows[2] = {};
  ReadResultReportHeader(in, &header);
  ReadResultRow(in, &rows[0]);
  ReadResultRow(in, &rows[1]);
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(std::memcmp(&header, block.data(), sizeof header), 0);
  EXPECT_EQ(std::memcmp(rows, block.data() + sizeof header, sizeof rows), 0);

  // The cuts are an empty block, one that ends inside a word, and one that lacks the last byte of
  // the first row. The row is read even after the header has failed, so a later read must not
  // clear the failure.
  for (size_t cut : {size_t{0}, size_t{35}, sizeof(ResultReportHeader) + sizeof(ResultRow) - 1}) {
    plat::ByteReader shortBlock(block.data(), cut);
    ReadResultReportHeader(shortBlock, &header);
    ReadResultRow(shortBlock, &rows[0]);
    EXPECT_FALSE(shortBlock.ok()) << cut;
  }
}

// The score change is positive on purpose: a player who leaves is still reported with one game,
// one loss and no win.
TEST_F(RecordsTest, LeaveReportAlwaysCountsOneGameAndOneLoss) {
  SeatPlayers(4);
  LeaveSettlement s{};
  s.userId = 103;
  s.scoreChange = 5;
  s.fee = 3;
  // These 21 letters are longer than the row's field, so 15 of them and the terminator remain.
  std::strcpy(s.levelTitle, "abcdefghijklmnopqrstu");
  ResultReportHeader header{};
  ResultRow row{};
  ASSERT_EQ(table_->FillLeaveReport(&s, 0, 0, 2, 9, &header, &row), 1);
  EXPECT_EQ(header.rowCount, 1);
  EXPECT_EQ(header.flags, kReportLeave);
  EXPECT_EQ(row.games, 1);
  EXPECT_EQ(row.loss, 1);
  EXPECT_EQ(row.win, 0);
  EXPECT_EQ(row.fee, 3);
  EXPECT_EQ(std::string(row.levelTitle), "abcdefghijklmno");  // cut to the 16-byte field
}

// SampleResult gives every chair level 4, so the title under key 4 is the one copied. The 14 bytes
// are seven whole characters, which needs the literal compiled as two-byte GBK; in UTF-8 each of
// these characters takes three bytes.
TEST_F(RecordsTest, LevelTitlesAreCutOnACharacterBoundary) {
  SeatPlayers(4);
  LevelTitleMap titles;
  std::strcpy(titles[4].title, "一二三四五六七八九十");  // 20 GBK bytes
  GameResultRecord r = SampleResult();
  table_->FillLevelTitles(&r, sizeof r, &titles);
  EXPECT_EQ(std::strlen(r.levelTitle[0]), 14u);  // 15 would split the eighth character
  EXPECT_EQ(std::memcmp(r.levelTitle[0], titles[4].title, 14), 0);
  table_->SetChairOption(0, 0x1);  // no level titles
  GameResultRecord untouched = SampleResult();
  table_->FillLevelTitles(&untouched, sizeof untouched, &titles);
  EXPECT_STREQ(untouched.levelTitle[0], "");
}

// A refusal can come before or after writing begins. Without the present flags nothing is written;
// with them, the count and the entries up to the first empty chair are already in the list when 0
// is returned, so a caller must check the result before using it.
TEST_F(RecordsTest, SeatListNeedsEveryChairPresentAndSeated) {
  LevelTitleMap titles;
  std::strcpy(titles[4].title, "Four");
  SeatList list{};
  SeatPlayers(2);
  EXPECT_EQ(table_->FillSeatList(&list, &titles), 0);
  EXPECT_EQ(list.chairCount, 0);  // refused before writing
  for (int c = 0; c < 4; ++c) table_->SetChairFlags(c, kChairPresent);
  EXPECT_EQ(table_->FillSeatList(&list, &titles), 0);
  EXPECT_EQ(list.chairCount, 4);
  EXPECT_EQ(list.entries[1].userId, 102u);  // the entries before the empty chair stay
  SeatPlayers(4);                           // moves 101 and 102 to new objects, seats 103 and 104
  table_->GetPlayer(0)->level = 4;
  ASSERT_EQ(table_->FillSeatList(&list, &titles), 1);
  EXPECT_EQ(plat::GetI32(&list, 0), 4);
  // Entries of 52 bytes follow a 20-byte head, so chair 3 starts at 20 + 156 = 176. Its user id
  // comes first, its chair number 4 bytes later, and a title 20 bytes into its entry.
  EXPECT_EQ(plat::GetU32(&list, 20 + 52 * 3), 104u);
  EXPECT_EQ(plat::GetI32(&list, 20 + 52 * 3 + 4), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list) + 20 + 20), "Four");
  EXPECT_EQ(table_->FillSeatList(nullptr, &titles), 0);
}

// The names are compared as escaped bytes, so the check does not depend on the encoding of the
// source. Chairs 0 to 7 have their own suffix, even on this four-chair table; numbers outside that
// range get the bare prefix.
TEST(TableNames, DefaultPlayerNamesAsGbkBytes) {
  struct Case {
    int32_t chair;
    const char* bytes;
  };
  const char* kPrefix = "\xd3\xce\xcf\xb7\xcd\xe6\xbc\xd2";  // 游戏玩家
  const Case cases[] = {
      {0, "\xa1\xbe\xbc\xd7\xa1\xbf"},
      {1, "\xa1\xbe\xd2\xd2\xa1\xbf"},
      {2, "\xa1\xbe\xb1\xfb\xa1\xbf"},
      {3, "\xa1\xbe\xb6\xa1\xa1\xbf"},
      {4, "\xa1\xbe\xce\xe7\xa1\xbf"},
      {5, "\xa1\xbe\xbc\xba\xa1\xbf"},
      {6, "\xa1\xbe\xb8\xfd\xa1\xbf"},
      {7, "\xa1\xbe\xd0\xc1\xa1\xbf"},
      {8, ""},
      {-1, ""},
  };
  CGameTable table(-1, -1, 1, 4, 1, 0);
  for (const auto& c : cases) {
    EXPECT_EQ(table.GetDefaultPlayerName(c.chair), std::string(kPrefix) + c.bytes) << "chair " << c.chair;
  }
}

// All four chairs are marked present, and the first word of each user holds a pattern that shows
// whether the generator writes over it.
RobotPlayerBlock BlockOfFour() {
  RobotPlayerBlock block{};
  block.chairCount = 4;
  for (int c = 0; c < 4; ++c) {
    block.present[c] = 1;
    block.users[c].chair = c;
    block.users[c].frame0 = 0x5A5A5A5A;
  }
  return block;
}

TEST_F(RecordsTest, GeneratedPlayersFillTheirUserInfo) {
  SeatPlayers(4);
  // The values are drawn at random, so one round would seldom meet a limit or a forbidden pair.
  // Look 1 is barred for sex 0 and look 0 for sex 1, while the opposite pairings are allowed.
  for (int round = 0; round < 300; ++round) {
    Advance(997);
    RobotPlayerBlock block = BlockOfFour();
    table_->MakeRobotPlayers(0, &block);
    EXPECT_EQ(block.users[0].silver, 0);  // the viewer's own chair is left alone
    for (int c = 1; c < 4; ++c) {
      const UserInfo& u = block.users[c];
      const int32_t sex = plat::GetI32(&u, 20), look = plat::GetI32(&u, 32);
      EXPECT_TRUE(sex == 0 || sex == 1);
      EXPECT_FALSE(sex == 0 && look == 1);
      EXPECT_FALSE(sex == 1 && look == 0);
      EXPECT_TRUE(look >= 0 && look <= 186);
      EXPECT_TRUE(plat::GetI32(&u, 24) >= 0 && plat::GetI32(&u, 24) <= 106);
      EXPECT_TRUE(plat::GetI32(&u, 28) >= 10 && plat::GetI32(&u, 28) <= 100);
      EXPECT_TRUE(plat::GetI32(&u, 4) == 0 || plat::GetI32(&u, 4) == 1);
      EXPECT_EQ(plat::GetI32(&u, 84), 1000);
      EXPECT_EQ(plat::GetI32(&u, 88), 4);
      EXPECT_EQ(plat::GetI32(&u, 92), 100);
      EXPECT_EQ(plat::GetU32(&u, 0), 0x5A5A5A5Au);  // the frame's bytes stay
      EXPECT_EQ(std::string(u.nickname), table_->GetDefaultPlayerName(c));
    }
  }
}

// MakeRobotPlayers saves the looks for viewer 1. Each remake starts from an empty UserInfo at a
// later time, so sex, face and look can match only if they come from what was saved.
TEST_F(RecordsTest, RemadePlayersKeepTheirSavedLooks) {
  SeatPlayers(4);
  RobotPlayerBlock block = BlockOfFour();
  table_->MakeRobotPlayers(1, &block);
  for (int again = 0; again < 5; ++again) {
    Advance(12345);
    UserInfo info{};
    info.chair = 3;
    table_->RemakeRobotPlayer(1, &info);
    EXPECT_EQ(info.sex, block.users[3].sex);
    EXPECT_EQ(info.face, block.users[3].face);
    EXPECT_EQ(info.look, block.users[3].look);
  }
}

// The block claims 1000 chairs, but the table's own count of four bounds the loop, so chair 5
// stays empty although it is marked present. A chair number far out of range still gets silver and
// the bare default name.
TEST_F(RecordsTest, GeneratedPlayerBlocksAreBoundedByTheTable) {
  RobotPlayerBlock block = BlockOfFour();
  block.chairCount = 1000;
  for (int c = 0; c < kMaxChairs; ++c) block.present[c] = 1;
  table_->MakeRobotPlayers(-1, &block);  // bad own chair: looks are not saved
  table_->MakeRobotPlayers(500, &block);
  UserInfo far{};
  far.chair = 1000;
  table_->RemakeRobotPlayer(0, &far);
  EXPECT_EQ(far.silver, 1000);
  EXPECT_EQ(std::string(far.nickname), table_->GetDefaultPlayerName(1000));
  EXPECT_EQ(block.users[5].silver, 0);  // chairs beyond the table's are not generated
}

}  // namespace
