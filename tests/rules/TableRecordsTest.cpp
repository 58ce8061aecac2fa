/*
 * Checks the fixed-layout records of the card rules word by word: where named fields sit, what a
 * freshly initialised table info holds, how play and pass requests are decoded, and what the rules
 * write into their outgoing records. Expected contents are built as byte images or read back with
 * GetI32 at literal offsets, so a moved field shows up as a wrong word at a known place. The later
 * tests share a fixture that writes cards straight into the play state, with matching face counts,
 * and then calls the Fill functions on it. Buffers are often filled with a non-zero pattern first,
 * so a word that was never written is noticed.
 */
#include "rules/TableRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/Clock.h"
#include "tests/rules/RulesTestSupport.h"

namespace {

using namespace rules_test;
using plat::GetI32;

// A byte image of `size` bytes, filled word by word at the given offsets.
struct Image {
  explicit Image(size_t size) : bytes(size, 0) {}
  // `off` counts bytes and `count` counts words, so Words(80, -1, 32) covers bytes 80 to 207. The
  // caller keeps the range inside the image.
  void Words(size_t off, int32_t value, int count = 1) {
    for (int i = 0; i < count; ++i) plat::PutI32(bytes.data(), off + 4 * i, value);
  }
  std::vector<uint8_t> bytes;
};

// The image sets the length, so the record must be at least as long. Comparing by words lets a
// failure name its offset; the first difference ends this helper, but the calling test goes on.
void ExpectSameBytes(const void* got, const Image& want) {
  const auto* p = static_cast<const uint8_t*>(got);
  for (size_t off = 0; off < want.bytes.size(); off += 4) {
    ASSERT_EQ(GetI32(p, off), GetI32(want.bytes.data(), off)) << "word at offset " << off;
  }
}

TEST(TableRecords, InitialisedTableInfoBytes) {
  // Words not named below stay zero in the image, so the comparison also proves that InitTableInfo
  // clears them.
  Image want(5368);
  want.Words(80, -1, 32);    // the hand area
  want.Words(208, -1);       // turned card
  want.Words(216, -1, 3);    // partner, twin holder, four-joker chair
  want.Words(228, -1, 4);    // the four joker ids
  want.Words(260, -1);       // no last combination
  want.Words(540, 1);        // level: the "2" orders 20
  want.Words(4064, -1, 24);  // the trick's point cards
  // Seats are 44 bytes apart and the second word of each starts at 30; for chair 3 that is byte
  // 5176 + 132 + 4 = 5312.
  for (int chair = 0; chair < 4; ++chair) want.Words(5176 + 44 * chair + 4, 30);
  TableInfo info;
  // The pattern makes each word that InitTableInfo leaves alone differ from the image.
  std::memset(&info, 0x5A, sizeof info);
  InitTableInfo(&info);
  ExpectSameBytes(&info, want);
  InitTableInfo(nullptr);  // ignored
}

// Each named field lands at the byte offset of the wire layout.
TEST(TableRecords, FieldsSitAtTheirWireOffsets) {
  // Pairs a member with the byte offset it must have: the value is written through `field` and
  // read back from `record` at `offset`.
  struct Field {
    const char* name;
    const void* record;
    size_t offset;
    int32_t* field;
  };
  PlayRecord play{};
  PassRecord pass{};
  GameResult result{};
  TableInfo info{};
  GameTableSummary summary{};
  // Array offsets are spelled out as start + index * element size. Slot 31 of hand 1 in the result
  // is 452 + 128 + 124 = 704, since a hand takes 32 words; the owner of card 107 is 576 + 107 * 32
  // + 20 = 4020.
  const Field fields[] = {
      {"play chair", &play, 12, &play.chair},
      {"play next chair", &play, 20, &play.nextChair},
      {"play finish rank", &play, 24, &play.finishRank},
      {"play decided", &play, 32, &play.gameDecided},
      {"play trick points", &play, 36, &play.lastTrickPoints},
      {"play count", &play, 60, &play.combination.count},
      {"play first card", &play, 64, &play.combination.cards[0]},
      {"pass chair", &pass, 8, &pass.chair},
      {"pass table", &pass, 12, &pass.tableNumber},
      {"pass next chair", &pass, 16, &pass.nextChair},
      {"pass closed", &pass, 20, &pass.trickClosed},
      {"pass winner", &pass, 24, &pass.trickWinner},
      {"pass points", &pass, 28, &pass.winnerPoints},
      {"pass decided", &pass, 40, &pass.gameDecided},
      {"result rank 3", &result, 436 + 12, &result.finishRank[3]},
      {"result hand 1 slot 31", &result, 452 + 128 + 124, &result.remainingHands[1][31]},
      {"result left 2", &result, 964 + 8, &result.cardsLeft[2]},
      {"result bonus 0", &result, 980, &result.bonusCount[0]},
      {"result points 1", &result, 996 + 4, &result.capturedPoints[1]},
      {"result 5", &result, 1012, &result.constant5},
      {"result base score", &result, 1016, &result.baseScore},
      {"result dealt 3 slot 0", &result, 1020 + 384, &result.dealtHands[3][0]},
      {"info twin holder", &info, 220, &info.header.twinHolder},
      {"info elapsed", &info, 244, &info.header.elapsedSeconds},
      {"info card 107 owner", &info, 576 + 107 * 32 + 20, &info.play.cards[107].owner},
      {"info points", &info, 4164, &info.play.trickPoints},
      {"info seat 2 captured", &info, 5176 + 88 + 24, &info.seats[2].capturedPoints},
      {"info seat 3 open hand", &info, 5176 + 132 + 28, &info.seats[3].openHand},
      {"summary total 7", &summary, 1048 + 28, &summary.scoreTotals[7]},
  };
  // The four bytes differ and the value rises with each field, so neither a shifted read nor a
  // value left by an earlier field matches by chance.
  int32_t value = 0x01020304;
  for (const Field& f : fields) {
    *f.field = ++value;
    EXPECT_EQ(GetI32(f.record, f.offset), value) << f.name;
  }
}

TEST(TableRecords, PlayRequestCarriesOnlyItsCards) {
  // A request is a 64-byte head and 4 bytes a card: 64 + 3 * 4 = 76. Counts above 64 are held at
  // 64, so 99 gives 320 as well.
  EXPECT_EQ(PlayRequestSize(3), 76);
  EXPECT_EQ(PlayRequestSize(0), 64);
  EXPECT_EQ(PlayRequestSize(64), 320);
  EXPECT_EQ(PlayRequestSize(99), 320);

  Image request(76);
  request.Words(0, 1234);      // user id
  request.Words(12, 2);        // chair
  request.Words(48, HT_PAIR);  // type
  request.Words(60, 3);        // count (a pair of 3 cards: the decoder only checks the layout)
  request.Words(64, 7);
  request.Words(68, 61);
  request.Words(72, 8);
  PlayRecord play;
  ASSERT_TRUE(RestorePlayRecord(request.bytes.data(), 76, &play));
  EXPECT_EQ(play.userId, 1234u);
  EXPECT_EQ(play.chair, 2);
  EXPECT_EQ(play.combination.cards[2], 8);
  // Slots past the sent count read -1, not 0, because 0 is itself a card id.
  for (int i = 3; i < 64; ++i) EXPECT_EQ(play.combination.cards[i], -1) << i;

  struct Bad {
    const char* what;
    int32_t count, size;
  };
  // The size has to agree with the count in the request. Three cards need 76 bytes, so 72 is
  // refused; 65 cards come with 320, the capped size, and are refused for the count itself.
  const Bad bad[] = {
      {"size does not match the count", 3, 72},
      {"count above 64", 65, 320},
      {"negative count", -1, 64},
      {"shorter than the head", 0, 60},
      {"longer than the record", 64, 324},
  };
  for (const Bad& b : bad) {
    // The image has at least 64 bytes so that the count word at 60 can be written even for the
    // 60-byte case; the decoder is still told b.size.
    Image data(static_cast<size_t>(std::max(b.size, 64)));
    data.Words(60, b.count);
    EXPECT_FALSE(RestorePlayRecord(data.bytes.data(), b.size, &play)) << b.what;
    // The accepted request above left chair 2 here, so reading 0 shows that a refusal does not
    // keep the old record.
    EXPECT_EQ(play.chair, 0) << b.what;
  }
}

// The decoders read every word where the record's layout has it: a request
// whose words all differ restores to the record those bytes lay out in place.
TEST(TableRecords, RequestsRestoreEveryWordAtItsOffset) {
  constexpr int32_t kCards = 5;
  Image play(static_cast<size_t>(PlayRequestSize(kCards)));
  for (size_t off = 0; off < play.bytes.size(); off += 4) play.Words(off, static_cast<int32_t>(1000 + off));
  // Must follow the fill: the loop put 1060 into the count word, which would be refused as above
  // 64.
  play.Words(offsetof(PlayRecord, combination.count), kCards);
  PlayRecord want;
  std::memset(&want, 0xFF, sizeof want);  // the card slots after the request read -1
  std::memcpy(&want, play.bytes.data(), play.bytes.size());
  PlayRecord got;
  ASSERT_TRUE(RestorePlayRecord(play.bytes.data(), static_cast<int32_t>(play.bytes.size()), &got));
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

  Image pass(sizeof(PassRecord));
  for (size_t off = 0; off < pass.bytes.size(); off += 4) pass.Words(off, static_cast<int32_t>(2000 + off));
  PassRecord restored;
  ASSERT_TRUE(RestorePassRecord(pass.bytes.data(), sizeof(PassRecord), &restored));
  ExpectSameBytes(&restored, pass);

  // Only the exact record size is accepted. The image holds 64 bytes, so it covers each size
  // tried.
  for (int32_t size : {0, 52, 55, 57, 60}) {
    Image data(64);
    data.Words(0, 7, 16);
    EXPECT_FALSE(RestorePassRecord(data.bytes.data(), size, &restored)) << size;
    // Neither the 7 from the refused bytes nor the 2000 restored earlier may remain.
    EXPECT_EQ(restored.userId, 0u) << size;
  }
  EXPECT_FALSE(RestorePassRecord(nullptr, sizeof(PassRecord), &restored));
}

// A deal in progress: chair c holds `cards[c]`; the rest of the stack is played.
class DealTest : public ::testing::Test {
 protected:
  // Fills the card slots from 0 on: first the hands, chair by chair, then each id not in a hand as
  // a card played earlier. The hands must not share an id, or more than 108 slots would be
  // written. Face counts are only added to, so a second deal needs them cleared first.
  void Deal(const std::vector<int32_t> (&cards)[4]) {
    PlayState& play = *rules.GetPlayState();
    int slot = 0;
    std::vector<bool> used(108, false);
    for (int chair = 0; chair < 4; ++chair) {
      for (int32_t id : cards[chair]) {
        Place(play.cards[slot++], id, kCardInHand, chair);
        used[id] = true;
        ++rules.faceCounts_[chair][CardFaceValue(id)];
      }
    }
    for (int32_t id = 0; id < 108; ++id) {
      if (!used[id]) Place(play.cards[slot++], id, kCardPlayedEarlier, id % 4);
    }
  }
  static void Place(CardState& card, int32_t id, int32_t status, int32_t owner) {
    card = CardState{id, CardFaceValue(id), CardSuit(id), CardRank(id), status, owner, 0, 1};
  }
  // The hands hold 2, 3, 1 and 4 cards; as no two sizes are equal, a count taken from the wrong
  // chair is caught.
  const std::vector<int32_t> hands[4] = {Cards("3d 4d"), Cards("5c 6c 7c"), Cards("8h"),
                                         Cards("9s 10s Js Qs")};
  TestMainRules rules;
};

TEST_F(DealTest, TableInfoShowsEachViewerWhatItMaySee) {
  struct Case {
    const char* what;
    int32_t viewer;
    bool viewerOut;  // the viewer has played out
    // -1 when no hand is open.
    int32_t openChair;
    int32_t openOnly;
    std::vector<int32_t> visibleOwners;
  };
  const Case cases[] = {
      {"a chair with cards sees only its own", 1, false, -1, 0, {1}},
      {"a chair that played out sees its partner's", 1, true, -1, 0, {1, 3}},
      {"partner of chair 0 is chair 2", 0, true, -1, 0, {0, 2}},
      {"an open hand is seen by every chair", 2, false, 3, 0, {2, 3}},
      {"open hands only: not even the viewer's own", 2, false, -1, 1, {}},
      {"open hands only: the open one", 2, false, 0, 1, {0}},
      {"a viewer outside the table sees open hands", -1, false, 1, 0, {1}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> cards[4] = {hands[0], hands[1], hands[2], hands[3]};
    // An empty hand is what makes the viewer count as played out; its former cards are then dealt
    // as played ones. The check on the viewer keeps -1 from being used as an index.
    if (c.viewerOut && c.viewer >= 0) cards[c.viewer].clear();
    // The cases share one rules object, and Deal adds to whatever counts it finds.
    std::memset(rules.faceCounts_, 0, sizeof rules.faceCounts_);
    Deal(cards);
    std::memset(rules.openHand_, 0, sizeof rules.openHand_);
    if (c.openChair >= 0) rules.openHand_[c.openChair] = 1;

    TableInfo out;
    ASSERT_EQ(rules.FillTableInfo(&out, sizeof out, c.viewer, c.openOnly), &out) << c.what;
    for (const CardState& card : out.play.cards) {
      if (card.status != kCardInHand) {
        EXPECT_GE(card.id, 0) << c.what;  // played cards are public
        continue;
      }
      const bool shown =
          std::find(c.visibleOwners.begin(), c.visibleOwners.end(), card.owner) != c.visibleOwners.end();
      // A hidden card keeps its status and owner and loses its id, so the test can still tell
      // whose card it is.
      EXPECT_EQ(card.id >= 0, shown) << c.what << ": a card of chair " << card.owner;
      if (!shown) {
        EXPECT_EQ(card.face, -1) << c.what;
        EXPECT_EQ(card.rank, -1) << c.what;
      }
      // The owner's hand size is given even on hidden cards: each card of chair 3 reads 4 when its
      // hand is intact.
      EXPECT_EQ(card.playSize, static_cast<int32_t>(cards[card.owner].size())) << c.what;
    }
    for (int chair = 0; chair < 4; ++chair) {
      EXPECT_EQ(out.seats[chair].cardCount, static_cast<int32_t>(cards[chair].size())) << c.what;
      EXPECT_EQ(out.seats[chair].openHand, chair == c.openChair ? 1 : 0) << c.what;
    }
  }
}

TEST_F(DealTest, TableInfoCarriesTheTableAndTheClock) {
  plat::VirtualClock clock;
  // Installed before the grant time is read, so that time and the later reading come from the same
  // clock.
  plat::ScopedClock scoped(&clock);
  Deal(hands);
  rules.chairFlags_[3] = 0x21;
  rules.scoreHistory_[2][4] = -3;
  rules.scoreTotals_[2] = -3;
  rules.currentChair_ = 3;
  rules.turnGrantTime_ = plat::GetTickCount();
  clock.Advance(40000);

  std::vector<uint8_t> out(5368, 0xEE);
  ASSERT_NE(rules.FillTableInfo(out.data(), 5368, 0, 0), nullptr);
  EXPECT_EQ(GetI32(out.data(), 56), 3);
  EXPECT_EQ(GetI32(out.data(), 64), 30);
  EXPECT_EQ(GetI32(out.data(), 68), 90);
  EXPECT_EQ(GetI32(out.data(), 72), 3);
  EXPECT_EQ(GetI32(out.data(), 76), 0);
  EXPECT_EQ(GetI32(out.data(), 80), 0);    // no hand area in a table info
  EXPECT_EQ(GetI32(out.data(), 244), 25);  // 40 s on a 30-s wait reads 25
  // The elapsed time is held at the wait less 5 s: 30 - 5 = 25 above, while 3 - 5 = -2 is raised
  // to 0.
  rules.turnWait_ = 3;
  rules.FillTableInfo(out.data(), 5368, 0, 0);
  EXPECT_EQ(GetI32(out.data(), 244), 0);  // never below zero for a wait under 5 s
  rules.turnWait_ = 30;
  EXPECT_EQ(GetI32(out.data(), 260), -1);
  EXPECT_EQ(GetI32(out.data(), 540), 1);
  EXPECT_EQ(GetI32(out.data(), 544 + 12), 0x21);
  // The history has 30 words a chair, so entry 4 of chair 2 is word 2 * 30 + 4 = 64, at byte 4168
  // + 256 = 4424.
  EXPECT_EQ(GetI32(out.data(), 4168 + 4 * (2 * 30 + 4)), -3);
  EXPECT_EQ(GetI32(out.data(), 5128 + 8), -3);
  EXPECT_EQ(GetI32(out.data(), 5176 + 44 * 3 + 12), 4);  // chair 3's fresh card count
  EXPECT_EQ(rules.GetSeatInfo(3)->cardCount, 4);         // kept too
  EXPECT_EQ(rules.GetSeatInfo(4), nullptr);

  // A buffer too small for the record is cleared, never overrun.
  std::vector<uint8_t> small(5000, 0xEE);
  EXPECT_EQ(rules.FillTableInfo(small.data(), 5000, 0, 0), nullptr);
  EXPECT_EQ(small[4999], 0);
}

TEST_F(DealTest, GameStartWithAndWithoutTheHand) {
  Deal(hands);
  rules.startChair_ = 1;
  GameStartInfo start;
  EXPECT_EQ(rules.FillGameStart(&start, sizeof start, 1, 0), 3);
  // The size of a full hand, 108 / 4, whatever the chair still holds.
  EXPECT_EQ(start.cardsPerHand, 27);
  EXPECT_EQ(start.startChair, 1);
  // The dash stands for an empty slot, so this also checks that -1 follows the last of the three
  // cards.
  EXPECT_EQ(std::vector<int32_t>(start.hand, start.hand + 4), (std::vector<int32_t>{Cards("5c 6c 7c - ")}));
  EXPECT_EQ(start.turnedCard, -1);
  EXPECT_EQ(start.elapsedSeconds, 0);

  // A looker-on's game start leaves the hand area zero, not -1.
  EXPECT_EQ(rules.FillGameStart(&start, sizeof start, 1, 7), 7);
  for (int32_t id : start.hand) EXPECT_EQ(id, 0);
  EXPECT_EQ(start.cardsPerHand, 27);
  // 200 bytes cannot take the 260-byte record, which is reported as -1.
  EXPECT_EQ(rules.FillGameStart(&start, 200, 1, 0), -1);
}

TEST_F(DealTest, GameResultHoldsRanksHandsAndBonuses) {
  Deal(hands);
  PlayState& play = *rules.GetPlayState();
  play.finishRank[2] = 1;
  rules.GetSeatInfo(3)->bonusCount = 2;
  std::vector<uint8_t> out(1548, 0xEE);
  rules.FillGameResult(reinterpret_cast<GameResultRecord*>(out.data()), 1548, 0);
  const auto& result = *reinterpret_cast<const GameResult*>(out.data());
  EXPECT_EQ(result.finishRank[2], 1);
  EXPECT_EQ(result.cardsLeft[3], 4);
  // Remaining cards are packed from slot 0: chair 3's fourth card is in slot 3, and slot 4 already
  // holds the filler.
  EXPECT_EQ(result.remainingHands[3][3], Cards("Qs")[0]);
  EXPECT_EQ(result.remainingHands[3][4], -1);
  EXPECT_EQ(result.bonusCount[3], 2);
  EXPECT_EQ(result.constant5, 5);
  EXPECT_EQ(result.dealtHands[0][0], -1);  // nothing was dealt by the rules
  EXPECT_EQ(result.reserved432, 0);
  EXPECT_EQ(result.table.chairCount, 4);
}

TEST_F(DealTest, SummaryAppendsTheScoreHistory) {
  rules.scoreHistory_[0][29] = 12;
  rules.scoreTotals_[7] = -4;
  std::vector<uint8_t> out(1096, 0xEE);
  rules.FillTableSummary(out.data(), 1096, 0, 0);
  EXPECT_EQ(GetI32(out.data(), 8), 4);  // the table model's part: chair count
  // The history starts at byte 88 here, so entry 29 of chair 0 is at 88 + 116 = 204.
  EXPECT_EQ(GetI32(out.data(), 88 + 4 * 29), 12);
  EXPECT_EQ(GetI32(out.data(), 1048 + 28), -4);
  EXPECT_EQ(GetI32(out.data(), 1092), 0);
  EXPECT_EQ(rules.GetTableSummarySize(), 1096);
  EXPECT_EQ(rules.GetTableInfoSize(), 5368);
  EXPECT_EQ(rules.GetGameStartSize(), 260);
  EXPECT_EQ(rules.GetGameResultSize(), 1548);
  // The base rules have a shorter game result and report size 0 for a table info, while the
  // summary size is the same.
  TestBaseRules base;
  EXPECT_EQ(base.GetGameResultSize(), 456);
  EXPECT_EQ(base.GetTableSummarySize(), 1096);
  EXPECT_EQ(base.GetTableInfoSize(), 0);
}

}  // namespace
