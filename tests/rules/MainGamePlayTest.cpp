// The referee of plays and passes: what it refuses (outside input: every
// forged word of a record), what it accepts, and the turn flow after it:
// tricks, their points, finish ranks, the side-out and the decided game.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "rules/RemotePlay.h"
#include "tests/rules/RefereeTestSupport.h"

namespace referee_test {
namespace {

// Puts chair 0 on the lead with a fixed deal, so that a test can change one thing and ask the
// referee again. The deal gives him a pair of threes, a bomb of four sevens, a one-suited 5-10-K
// and a joker, so one hand covers the play types the tables below need. The two table-driven play
// tests deal again before each row, which keeps one row's changes out of the next.
class PlayCheckTest : public RefereeFixture {
 protected:
  void SetUp() override {
    RefereeFixture::SetUp();
    Deal();
  }

 public:
  // Public, like SetLast, because the forging lambdas work through a PlayCheckTest reference, and
  // a derived test class may not reach protected members that way. SetHands has to bring back
  // status_, decidedByPlay_ and an open lead as well as the cards: the refusal rows change all of
  // these, and the next row starts by expecting the pair of threes to be accepted.
  void Deal() {
    SetHands({{0, "3d 3c 7d 7c 7h 7s 5h 10h Kh SJ"}, {1, "4d 4c 9s"}, {2, "6d 9d 9c"}, {3, "8d"}}, 0);
  }
  // The trick's last play, by chair 2.
  void SetLast(const std::string& cards) {
    // Only the combination is taken from the built record, so the cards need not lie in chair 2's
    // hand: 5d 10d Kd serves as a last play although the deal gives it to nobody.
    State().lastChair = 2;
    State().lastCombination = MakePlay(2, cards).combination;
  }
};

// A row changes either the record about to be checked or, through the fixture, the table it is
// checked against. The record reaches forge as an accepted play of 3d 3c by chair 0.
struct Refusal {
  const char* what;
  std::function<void(PlayCheckTest&, PlayRecord&)> forge;
};

TEST_F(PlayCheckTest, RefusesEveryPlayThatIsNotTheSendersOwnValidPlay) {
  // 4d 4c are in chair 1's hand and 6c 6h in nobody's, which is what the two ownership rows rest
  // on. The count rows leave the two cards alone, so each number contradicts them; 65 is also one
  // more than the 64 card slots of a record.
  const Refusal cases[] = {
      {"out of turn", [](auto& t, auto& p) { p = t.MakePlay(1, "4d 4c"); }},
      {"outside the play phase", [](auto& t, auto&) { t.rules_.status_ = kStatusPlaying; }},
      {"no game running", [](auto& t, auto&) { t.rules_.status_ = kStatusPlayPhase; }},
      {"after the game was decided", [](auto& t, auto&) { t.rules_.decidedByPlay_ = 1; }},
      {"another chair's cards", [](auto& t, auto& p) { p = t.MakePlay(0, "4d 4c"); }},
      {"cards already played", [](auto& t, auto& p) { p = t.MakePlay(0, "6c 6h"); }},
      {"count above the cards", [](auto&, auto& p) { p.combination.count = 3; }},
      {"count below the cards", [](auto&, auto& p) { p.combination.count = 1; }},
      {"count 0", [](auto&, auto& p) { p.combination.count = 0; }},
      {"count 65", [](auto&, auto& p) { p.combination.count = 65; }},
      {"count -1", [](auto&, auto& p) { p.combination.count = -1; }},
      {"does not beat the last pair", [](auto& t, auto&) { t.SetLast("9d 9c"); }},
      {"a type the last one's mask does not admit", [](auto& t, auto&) { t.SetLast("6d"); }},
      {"two type bits", [](auto&, auto& p) { p.combination.type = HT_SINGLE | HT_PAIR; }},
      {"no type", [](auto&, auto& p) { p.combination.type = 0; }},
      {"a type this game does not play", [](auto&, auto& p) { p.combination.type = HT_TRIPLE; }},
      {"a type the cards do not form",
       [](auto&, auto& p) {
         // Type and mask are changed together, so that the refusal does not hinge on the two
         // disagreeing: two threes do not make a bomb.
         p.combination.type = HT_BOMB;
         p.combination.beatMask = HT_UP_TO_BOMB_MASK;
       }},
      {"a forged beat mask", [](auto&, auto& p) { p.combination.beatMask = HT_UP_TO_BOMB_MASK; }},
      {"a forged value", [](auto&, auto& p) { p.combination.value = 13; }},
      {"the same card twice", [](auto&, auto& p) { p.combination.cards[1] = p.combination.cards[0]; }},
      {"an id past the decks", [](auto&, auto& p) { p.combination.cards[1] = 108; }},
      {"a negative id", [](auto&, auto& p) { p.combination.cards[1] = -2; }},
      {"a hole before the last card",
       [](auto&, auto& p) {
         // The second card moves to slot 2 and leaves slot 1 empty while the count stays 2, so the
         // number of cards is right and only their places are not.
         p.combination.cards[2] = p.combination.cards[1];
         p.combination.cards[1] = NO_CARD;
       }},
      {"a card after the count", [](auto&, auto& p) { p.combination.cards[2] = Cards("7h")[0]; }},
      {"one king as a 64-card bomb",
       [](auto&, auto& p) {
         // Chair 0 does hold Kh, so a check of single slots finds his own card 64 times. Count,
         // type and mask agree with each other too; the repetition has to be noticed.
         std::fill_n(p.combination.cards, 64, Cards("Kh")[0]);
         p.combination.count = 64;
         p.combination.type = HT_BOMB;
         p.combination.beatMask = HT_UP_TO_BOMB_MASK;
         p.combination.value = 600012;
       }},
  };
  for (const Refusal& c : cases) {
    Deal();
    PlayRecord play = MakePlay(0, "3d 3c");
    // Shows that the starting record is good in this very state, so the refusal below can only
    // come from what forge changed.
    ASSERT_TRUE(rules_.CheckPlay(&play)) << "the unforged play";
    c.forge(*this, play);
    // Copied after forge, because some rows change the table themselves through SetLast. The
    // comparison then covers CheckPlay alone: a refused record must leave no byte of the table
    // altered.
    const TableInfo before = *rules_.GetTableInfoPtr();
    EXPECT_FALSE(rules_.CheckPlay(&play)) << c.what;
    EXPECT_EQ(std::memcmp(&before, rules_.GetTableInfoPtr(), sizeof before), 0) << c.what;
  }
}

TEST_F(PlayCheckTest, AcceptsLeadsAndPlaysThatBeatTheLastOne) {
  struct Case {
    const char* last;  // null: a lead
    const char* cards;
    bool accepted;
  };
  // A lead takes any of the four types. Against a last play, the same type must be higher (7d 7c
  // beats 4d 4c but not 9d 9c), while 5-10-K beats a pair and four sevens beat a one-suited
  // 5-10-K. The order does not turn round: a pair does not beat 5-10-K.
  const Case cases[] = {
      {nullptr, "3d 3c", true},
      {nullptr, "SJ", true},
      {nullptr, "5h 10h Kh", true},
      {nullptr, "7d 7c 7h 7s", true},
      {"6d", "SJ", true},
      {"6d", "3d", false},
      {"4d 4c", "7d 7c", true},
      {"9d 9c", "5h 10h Kh", true},
      {"5d 10d Kd", "7d 7c 7h 7s", true},
      {"5d 10c Kd", "5h 10h Kh", true},  // one suit beats mixed suits
      {"9d 9c", "7d 7c", false},
      {"5h 10h Kh", "3d 3c", false},
  };
  for (const Case& c : cases) {
    Deal();
    // For a lead nothing is set, since Deal has just left the table without a last play.
    if (c.last) SetLast(c.last);
    PlayRecord play = MakePlay(0, c.cards);
    EXPECT_EQ(rules_.CheckPlay(&play), c.accepted) << (c.last ? c.last : "lead") << " / " << c.cards;
  }
}

TEST_F(PlayCheckTest, BaseRulesRefuseEveryPlayWithoutACardTable) {
  // The record is built by the fixture's rules, where the same pair is a valid lead. Status and
  // turn are set to fit as well, so what the base rules lack is the means to judge cards.
  rules_test::TestBaseRules base;
  base.status_ = kStatusPlaying | kStatusPlayPhase;
  base.currentChair_ = 0;
  PlayRecord play = MakePlay(0, "3d 3c");
  EXPECT_FALSE(base.CheckPlay(&play));
  PassRecord pass = MakePass(0);
  // A pass carries no cards, so the base rules can still judge it by turn alone: chair 0 is
  // accepted and chair 1 refused.
  EXPECT_TRUE(base.CheckPass(&pass));
  pass.chair = 1;
  EXPECT_FALSE(base.CheckPass(&pass));
}

TEST_F(PlayCheckTest, RefusesPassesOutOfTurnOrOutsideThePlay) {
  struct Case {
    const char* what;
    int32_t chair;
    uint32_t status;
    int32_t current;
    bool accepted;
  };
  constexpr uint32_t kInPlay = kStatusPlaying | kStatusPlayPhase;
  // In the last three rows the current chair equals the sender, so a comparison of turns alone
  // would accept them. Only a range check refuses -1, 4 and 9 at a table with chairs 0 to 3. The
  // first row shows that a pass needs no last play to be accepted.
  const Case cases[] = {
      {"a pass on a lead", 0, kInPlay, 0, true},
      {"out of turn", 1, kInPlay, 0, false},
      {"outside the play phase", 0, kStatusPlaying, 0, false},
      {"no game running", 0, kStatusPlayPhase, 0, false},
      {"no chair", -1, kInPlay, -1, false},
      {"a chair past the table", 4, kInPlay, 4, false},
      {"a chair past every table", 9, kInPlay, 9, false},
  };
  for (const Case& c : cases) {
    rules_.status_ = c.status;
    rules_.currentChair_ = c.current;
    PassRecord pass = MakePass(c.chair);
    EXPECT_EQ(rules_.CheckPass(&pass), c.accepted) << c.what;
  }
  // The loop leaves chair 9 as the current one. Without this reset the pass would be refused for
  // its turn, and the decided flag would go untested.
  rules_.status_ = kInPlay;
  rules_.currentChair_ = 0;
  rules_.decidedByPlay_ = 1;
  PassRecord pass = MakePass(0);
  EXPECT_FALSE(rules_.CheckPass(&pass)) << "after the game was decided";
}

// A play request as it comes off the wire, written word by word.
std::vector<uint8_t> PlayRequestBytes(uint32_t userId, int32_t chair, uint32_t type, uint32_t mask,
                                      uint32_t value, const std::vector<int32_t>& cards) {
  // A head of 64 bytes, then 4 bytes for each card and no empty slots: two cards make 72 bytes.
  // Words not written below stay 0.
  std::vector<uint8_t> bytes(64 + 4 * cards.size());
  auto put = [&bytes](size_t at, uint32_t v) {
    // Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, userId);
  // The words at 4 and 8 are the room and the table; -1 in both is what the accepted request
  // carries.
  put(4, static_cast<uint32_t>(-1));
  put(8, static_cast<uint32_t>(-1));
  put(12, static_cast<uint32_t>(chair));
  put(48, type);
  put(52, mask);
  put(56, value);
  put(60, static_cast<uint32_t>(cards.size()));
  for (size_t i = 0; i < cards.size(); ++i) put(64 + 4 * i, static_cast<uint32_t>(cards[i]));
  return bytes;
}

TEST_F(PlayCheckTest, PlayRequestIsBoundToItsLengthAndItsSender) {
  const std::vector<int32_t> pair = Cards("3d 3c");
  const PlayRecord reference = MakePlay(0, "3d 3c");
  // Taken from a record the fixture built, so the request is valid in its type, mask and value,
  // and the rows below fail only for what they change.
  const uint32_t type = reference.combination.type, mask = reference.combination.beatMask;
  const uint32_t value = reference.combination.value;
  std::vector<uint8_t> bytes = PlayRequestBytes(kFirstUserId, 0, type, mask, value, pair);
  ASSERT_EQ(bytes.size(), 72u);

  // Result and reserved words the sender made up travel no further.
  for (size_t at : {16, 20, 24, 28, 32, 36, 40, 44}) bytes[at] = 7;
  PlayRecord out{};
  ASSERT_TRUE(AcceptPlayRequest(rules_, 0, bytes.data(), 72, &out));
  EXPECT_EQ(out.reserved16, 0);
  EXPECT_EQ(out.nextChair, 0);
  EXPECT_EQ(out.finishRank, 0);
  EXPECT_EQ(out.reserved28, 0);
  EXPECT_EQ(out.gameDecided, 0);
  EXPECT_EQ(out.lastTrickPoints, 0);
  EXPECT_EQ(out.reserved40[0], 0);
  EXPECT_EQ(out.reserved40[1], 0);
  EXPECT_EQ(out.combination.cards[1], pair[1]);
  // Slot 2 lies past the 72 bytes that arrived, yet it must read as empty.
  EXPECT_EQ(out.combination.cards[2], NO_CARD);
  EXPECT_EQ(out.combination.count, 2);

  struct Case {
    const char* what;
    int32_t sender;
    int32_t size;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> padded = bytes;
  // The buffer really has 320 bytes, so the rows with sizes 76 and 320 stay inside it. They are
  // refused because two cards call for exactly 64 + 2 * 4 = 72.
  padded.resize(320, 0xFF);
  std::vector<uint8_t> count64 = bytes;
  // The count was 2, so replacing its low byte gives exactly 64, which would need 320 bytes where
  // 72 are announced.
  count64[60] = 64;
  std::vector<uint8_t> otherRoom = bytes;
  // Only the low byte changes, so the room word goes from -1 to 0xFFFFFF03; differing from -1 is
  // all the row needs. The table word below is treated the same way.
  otherRoom[4] = 3;
  std::vector<uint8_t> otherTable = bytes;
  otherTable[8] = 3;
  const Case cases[] = {
      {"a byte short", 0, 71, bytes},
      {"a card slot more than the count", 0, 76, padded},
      {"the whole record for two cards", 0, 320, padded},
      {"the head alone", 0, 64, bytes},
      {"sent from another chair's session", 1, 72, bytes},
      {"another user's id", 0, 72, PlayRequestBytes(kFirstUserId + 1, 0, type, mask, value, pair)},
      {"a session without a player", 5, 72, bytes},
      {"a count of 64 with two cards", 0, 72, count64},
      {"for another room", 0, 72, otherRoom},
      {"for another table", 0, 72, otherTable},
  };
  // The sender is the chair of the session, given apart from the bytes. The row with sender 1 uses
  // the accepted bytes unchanged, so the chair and user written in a record do not vouch for
  // themselves.
  for (const Case& c : cases) {
    EXPECT_FALSE(AcceptPlayRequest(rules_, c.sender, c.bytes.data(), c.size, &out)) << c.what;
  }
  // The length is the right one, so the missing buffer has to be noticed by itself.
  EXPECT_FALSE(AcceptPlayRequest(rules_, 0, nullptr, 72, &out));
}

TEST_F(PlayCheckTest, PassRequestIsTheWholeRecordFromItsSender) {
  PassRecord pass = MakePass(0);
  pass.trickWinner = 2;  // words the referee writes only when a trick closes
  pass.winnerPoints = 100;
  pass.reserved32[0] = pass.reserved44[2] = 7;
  PassRecord out{};
  EXPECT_TRUE(AcceptPassRequest(rules_, 0, &pass, sizeof pass, &out));
  EXPECT_EQ(out.reserved32[0], 0);
  EXPECT_EQ(out.reserved44[2], 0);
  // Run on the accepted copy to show that the made-up winner 2 and 100 points have no way into the
  // answer. The turn moves from chair 0 to chair 3, as the ring runs downwards.
  rules_.AfterPass(&out);
  EXPECT_EQ(out.trickClosed, 0);
  EXPECT_EQ(out.trickWinner, 0);
  EXPECT_EQ(out.winnerPoints, 0);
  EXPECT_EQ(out.nextChair, 3);
  // AfterPass has moved the turn on. Put back to chair 0, it leaves the refusals below to size,
  // sender, user, room and table.
  rules_.currentChair_ = 0;
  EXPECT_FALSE(AcceptPassRequest(rules_, 0, &pass, sizeof pass - 1, &out));
  EXPECT_FALSE(AcceptPassRequest(rules_, 1, &pass, sizeof pass, &out));
  PassRecord forged = pass;
  forged.userId = kFirstUserId + 3;
  EXPECT_FALSE(AcceptPassRequest(rules_, 0, &forged, sizeof forged, &out));
  forged = pass;
  forged.roomId = 3;
  EXPECT_FALSE(AcceptPassRequest(rules_, 0, &forged, sizeof forged, &out));
  forged = pass;
  forged.tableNumber = 3;
  EXPECT_FALSE(AcceptPassRequest(rules_, 0, &forged, sizeof forged, &out));
  // The untouched record still passes at the end, so the refusals above came from their own
  // changes and not from a state that had turned against chair 0.
  EXPECT_TRUE(AcceptPassRequest(rules_, 0, &pass, sizeof pass, &out));
}

// ---- Turn flow ----

using TurnFlowTest = RefereeFixture;

TEST_F(TurnFlowTest, ApplyPlayMovesTheCardsIntoTheTrick) {
  SetHands({{0, "5d Kd Kc 3s"}, {1, "4c"}, {2, "6c"}, {3, "8c"}}, 0);
  rules_.SetStatus(kStatusPlaying | kStatusPlayPhase);
  // 7300 on the clock is charged to the seat as 7 below: whole thousands, with the rest dropped.
  clock_.Advance(7300);
  PlayRecord play = MakePlay(0, "Kd Kc");
  ASSERT_TRUE(rules_.CheckPlay(&play));
  EXPECT_EQ(rules_.ApplyPlay(&play), 0);
  for (int32_t id : Cards("Kd Kc")) {
    const CardState* card = rules_.FindCardState(id);
    EXPECT_EQ(card->status, kCardInTrick);
    // Both cards carry the size of the play they left the hand in, here a pair.
    EXPECT_EQ(card->playSize, 2);
  }
  EXPECT_EQ(rules_.CountHandCards(0), 2);
  EXPECT_EQ(State().lastChair, 0);
  // A king is worth 10, so the pair brings 20 points and two entries in the list of point cards.
  EXPECT_EQ(State().trickPoints, 20);
  EXPECT_EQ(State().pointCardCount, 2);
  EXPECT_EQ(Seat(0).thinkTime, 7);
  // ApplyPlay moves the cards, and AfterPlay then passes the turn on and tests for the end. Its 0
  // means the game goes on; a decided game gives 1.
  EXPECT_EQ(rules_.AfterPlay(&play), 0);
  EXPECT_EQ(play.nextChair, 3);
  EXPECT_EQ(play.gameDecided, 0);
}

TEST_F(TurnFlowTest, TrickClosesAtItsLastPlayerOverChairsWithoutCards) {
  // Chair 2 has played out; chair 3 plays its last card and still takes the
  // trick when the turn comes back round.
  SetHands({{0, "5d 3c"}, {1, "Ad 6c"}, {3, "Kd"}}, 0);
  // The flag and the rank are set by hand because chair 2 never plays here; rank 1 being taken is
  // why chair 3 gets rank 2 below.
  State().finished[2] = 1;
  State().finishRank[2] = 1;
  ASSERT_TRUE(Play(0, "5d"));
  EXPECT_EQ(rules_.GetCurrentChair(), 3);
  ASSERT_TRUE(Play(3, "Kd"));
  EXPECT_EQ(State().finishRank[3], 2);
  EXPECT_EQ(rules_.GetCurrentChair(), 1) << "chair 2 without cards is passed over";

  PassRecord pass = Pass(1);
  EXPECT_EQ(pass.nextChair, 0);
  EXPECT_EQ(pass.trickClosed, 0);
  // After chair 0 the ring comes to chair 3, who made the last play. The trick must close there
  // although he has no cards; skipping him like chair 2 would carry the turn past its winner.
  pass = Pass(0);
  EXPECT_EQ(pass.trickClosed, 1);
  EXPECT_EQ(pass.trickWinner, 3);
  EXPECT_EQ(pass.winnerPoints, 15);  // a "5" and a "K"
  EXPECT_EQ(Seat(3).capturedPoints, 15);
  EXPECT_EQ(State().trickPoints, 0);
  EXPECT_EQ(State().pointCards[0], NO_CARD);
  EXPECT_EQ(State().lastChair, -1);
  // Closing the trick also moves its cards on from kCardInTrick, so they no longer count as lying
  // on the table.
  EXPECT_EQ(rules_.FindCardState(Cards("5d")[0])->status, kCardPlayedEarlier);
  // The winner has played out and the next chair too: his partner leads.
  EXPECT_EQ(pass.gameDecided, 0);
  EXPECT_EQ(pass.nextChair, 1);
  EXPECT_EQ(rules_.GetCurrentChair(), 1);
}

TEST_F(TurnFlowTest, WinnerWithoutCardsHandsTheLeadToTheNextChair) {
  // Differs from the test before in that chair 2 still holds a card. Chair 3 wins with his last
  // card, and the lead goes to chair 2, next in the ring, rather than to partner 1.
  SetHands({{0, "5d 3c"}, {1, "Ad 6c"}, {2, "4d"}, {3, "Kd"}}, 0);
  ASSERT_TRUE(Play(0, "5d"));
  ASSERT_TRUE(Play(3, "Kd"));
  Pass(2);
  Pass(1);
  const PassRecord pass = Pass(0);
  EXPECT_EQ(pass.trickWinner, 3);
  EXPECT_EQ(pass.nextChair, 2);
}

TEST_F(TurnFlowTest, PartnersOutFirstAndSecondDecideTheGameAtOnce) {
  SetHands({{1, "Ad 6c"}, {2, "Kd"}, {3, "5s 4d"}}, 2);
  State().finished[0] = 1;
  State().finishRank[0] = 1;
  SetTeams({0, 1, 0, 1});
  // The end kind is told from the start chair's side, so the chair must be known before the play
  // that decides the game.
  rules_.startChair_ = 0;
  PlayRecord play = MakePlay(2, "Kd");
  ASSERT_TRUE(rules_.CheckPlay(&play));
  rules_.ApplyPlay(&play);
  EXPECT_EQ(rules_.AfterPlay(&play), 1);
  EXPECT_EQ(play.finishRank, 2);
  EXPECT_EQ(play.gameDecided, 1);
  // The king just played was still in the open trick when the game ended; its 10 points are
  // reported with the play.
  EXPECT_EQ(play.lastTrickPoints, 10);
  EXPECT_EQ(rules_.sideOut_, 1);
  // The two chairs of the side that is not out are marked, which the test of a game that goes on
  // after the side-out builds on.
  EXPECT_EQ(rules_.stillPlaying_[1], 1);
  EXPECT_EQ(rules_.stillPlaying_[3], 1);
  // The others take the following ranks in chair order.
  EXPECT_EQ(State().finishRank[1], 3);
  EXPECT_EQ(State().finishRank[3], 4);
  EXPECT_EQ(State().lastChair, -1);
  EXPECT_TRUE(rules_.IsDecidedByPlay());
  EXPECT_EQ(rules_.GetEndKind(), 1) << "the start chair's side won";
  PlayRecord late = MakePlay(1, "Ad");
  // Chair 1 holds Ad and gets the turn, so neither card nor turn explains the refusal: the decided
  // game does.
  rules_.currentChair_ = 1;
  EXPECT_FALSE(rules_.CheckPlay(&late));
}

TEST_F(TurnFlowTest, OutcomeTestOfTheSecondOut) {
  struct Case {
    int32_t our;
    int32_t their;
    bool decided;
  };
  // Decided means that no later point can change the result. A side above 100 has won, but while
  // the other has nothing, all 200 and the double win remain possible: 150 to 0 is open, 101 to 1
  // is not. With 100 to 100 or 200 to 0 all points are taken.
  const Case cases[] = {
      {150, 30, true}, {100, 100, true}, {100, 90, false}, {150, 0, false}, {0, 150, false},
      {200, 0, true},  {60, 120, true},  {99, 100, false}, {101, 1, true},
  };
  for (const Case& c : cases) {
    // Chair 0 went out first; chair 3, whose partner is chair 1, second.
    SetHands({{1, "4c"}, {2, "6c"}}, 1);
    State().finished[0] = State().finished[3] = 1;
    State().finishRank[0] = 1;
    State().finishRank[3] = 2;
    Seat(3).capturedPoints = c.our;
    Seat(0).capturedPoints = c.their;
    EXPECT_EQ(rules_.IsGameDecided(1, 3), c.decided) << c.our << " against " << c.their;
  }
}

// A table where `ranks` (0: still playing) have gone out and the chairs
// captured `points`; the ring is 0 -> 3 -> 2 -> 1, partners 0/2 and 1/3.
struct DecisionCase {
  const char* what;
  std::array<int32_t, 4> ranks;
  std::array<int32_t, 4> points;
  // In the test after a trick this is the chair that took it, or -1 when there is none.
  int32_t current;
  int32_t player;  // -1: the test after a trick, with `trickPoints`
  // Already part of the captured points in the test after a trick: the row with 120 and 80 stands
  // at 200 although the trick held 30. There the number tells whether the trick was worth
  // anything.
  int32_t trickPoints;
  bool decided;
};

TEST_F(TurnFlowTest, DecisionAfterAPlayAndAfterATrick) {
  const DecisionCase cases[] = {
      {"first out with all 200 on his side", {1, 0, 0, 0}, {120, 0, 80, 0}, 3, 0, 0, true},
      {"first out without them", {1, 0, 0, 0}, {120, 0, 70, 10}, 3, 0, 0, false},
      {"player still holds cards", {0, 0, 0, 0}, {200, 0, 0, 0}, 3, 0, 0, false},
      {"third out, partner first", {1, 2, 3, 0}, {0, 0, 0, 0}, 3, 2, 10, true},
      {"third out, nothing left to win", {2, 1, 3, 0}, {10, 50, 0, 20}, 3, 2, 0, true},
      {"third out, clear outcome", {3, 1, 2, 0}, {60, 10, 50, 10}, 3, 0, 10, true},
      {"third out, open outcome", {3, 1, 2, 0}, {60, 50, 30, 10}, 3, 0, 10, false},
      {"fourth out", {2, 1, 3, 4}, {50, 50, 50, 50}, 1, 3, 0, false},
      {"after a trick: no leader", {1, 0, 0, 0}, {120, 0, 80, 0}, -1, -1, 30, false},
      {"after a trick: no points in it", {1, 0, 0, 0}, {120, 0, 80, 0}, 0, -1, 0, false},
      {"after a trick: nobody out", {0, 0, 0, 0}, {120, 0, 80, 0}, 0, -1, 30, false},
      {"after a trick: first out holds 200 with his partner", {1, 0, 0, 0}, {120, 0, 80, 0}, 0, -1, 30, true},
      {"after a trick: second out, clear", {1, 0, 0, 2}, {10, 0, 20, 150}, 3, -1, 30, true},
      {"after a trick: second out, open", {1, 0, 0, 2}, {10, 0, 80, 100}, 3, -1, 30, false},
      {"after a trick: first out's partner takes it, clear", {1, 2, 0, 0}, {90, 5, 20, 0}, 2, -1, 30, true},
      {"after a trick: first out's partner takes it, open", {1, 2, 0, 0}, {50, 5, 20, 0}, 2, -1, 30, false},
      {"after a trick: an opponent of the first out takes it",
       {1, 0, 0, 0},
       {190, 0, 0, 0},
       3,
       -1,
       30,
       false},
  };
  for (const DecisionCase& c : cases) {
    // Nobody is dealt cards, not even in the row where the player still holds some. The flags and
    // ranks set below stand for that, and they have to agree with each other.
    SetHands({}, 0);
    for (int32_t chair = 0; chair < 4; ++chair) {
      State().finishRank[chair] = c.ranks[chair];
      State().finished[chair] = c.ranks[chair] != 0 ? 1 : 0;
      Seat(chair).capturedPoints = c.points[chair];
    }
    // After a trick the table's own sum is 0, since the points have been collected; they are
    // handed over as an argument instead.
    State().trickPoints = c.player >= 0 ? c.trickPoints : 0;
    const bool decided = c.player >= 0 ? rules_.IsGameDecided(c.current, c.player)
                                       : rules_.IsGameDecidedAfterPass(c.current, c.trickPoints);
    EXPECT_EQ(decided, c.decided) << c.what;
  }
}

TEST_F(TurnFlowTest, AfterTheSideOutAChairThatActedAgainEndsTheGame) {
  SetHands({{1, "4c"}, {3, "6c"}}, 1);
  rules_.sideOut_ = 1;
  rules_.stillPlaying_[1] = 1;
  rules_.stillPlaying_[3] = 0;
  // Of the first two calls, the one with chair 1 to act goes on, because his mark is set, and the
  // one with chair 3 to act ends the game, because his is used up.
  EXPECT_FALSE(rules_.IsGameDecided(1, 3));
  EXPECT_TRUE(rules_.IsGameDecided(3, 1));
  EXPECT_TRUE(rules_.IsGameDecidedAfterPass(1, 0));
  PassRecord pass = MakePass(1);
  rules_.AfterPass(&pass);
  EXPECT_EQ(rules_.stillPlaying_[1], 0) << "a pass after the side-out uses the chair's last turn";
}

TEST_F(TurnFlowTest, PassAfterADecidedGameEndsWithoutLooping) {
  // With no cards in any hand, a search round the ring for the next chair that can play finds
  // nobody and must stop by itself.
  SetHands({}, 0);
  PassRecord pass = MakePass(0);
  EXPECT_EQ(rules_.AfterPass(&pass), 0);
  EXPECT_EQ(pass.trickClosed, 0);
  EXPECT_GE(pass.nextChair, 0);
}

TEST_F(TurnFlowTest, TrickPointListHoldsItsTwentyFourSlotsAndNoMore) {
  SetHands({}, 0);
  // A marker outside the list. It must survive the 16 additions that go beyond the 24 slots.
  State().scoreHistory[0][0] = 77;
  for (int i = 0; i < 40; ++i) rules_.AddPointCard(Cards("Kd")[0]);
  EXPECT_EQ(State().pointCardCount, kTrickPointSlots);
  // The sum goes on after the list is full: 40 kings at 10 make 400.
  EXPECT_EQ(State().trickPoints, 400);
  EXPECT_EQ(State().scoreHistory[0][0], 77);
  rules_.AddPointCard(Cards("3d")[0]);  // no points
  EXPECT_EQ(State().trickPoints, 400);
  // Hands the whole sum to chair 1, including the kings that found no slot, and empties the list
  // for the next trick.
  EXPECT_EQ(rules_.CollectRoundPoints(1), 400);
  EXPECT_EQ(Seat(1).capturedPoints, 400);
  EXPECT_EQ(State().pointCardCount, 0);
}

TEST_F(TurnFlowTest, LongBombsEarnBonusPoints) {
  struct Case {
    const char* cards;
    int32_t bonus;
  };
  // Jokers do not count towards the bonus. Cards of the rank itself earn one point for each beyond
  // five: eight threes give 3, six threes with two jokers give 1, four threes with two jokers give
  // 0.
  const Case cases[] = {
      {"3d 3c 3h 3s 3d#", 0},         {"3d 3c 3h 3s 3d# 3c#", 1},
      {"3d 3c 3h 3s 3d# 3c# 3h#", 2}, {"3d 3c 3h 3s 3d# 3c# 3h# 3s#", 3},
      {"3d 3c 3h 3s SJ BJ", 0},       {"3d 3c 3h 3s 3d# 3c# SJ BJ", 1},
  };
  for (const Case& c : cases) {
    SetHands({{0, c.cards}}, 0);
    PlayRecord play = MakePlay(0, c.cards);
    ASSERT_EQ(play.combination.type, HT_BOMB) << c.cards;
    rules_.AddBombBonus(&play);
    EXPECT_EQ(Seat(0).bonusCount, c.bonus) << c.cards;
  }
  PlayRecord single = MakePlay(0, "3d");
  rules_.AddBombBonus(&single);
  // Still the 1 of the last row, as a single adds nothing.
  EXPECT_EQ(Seat(0).bonusCount, 1);
}

TEST_F(TurnFlowTest, RemainingRanksFollowChairOrderAndHighestCardSkipsWildJokers) {
  SetHands({{0, "3d Ad 2c SJ BJ"}}, 0);
  // The 2 ranks above the ace here, and both jokers are passed over. An empty hand gives NO_CARD.
  EXPECT_EQ(rules_.GetHighestCard(0), Cards("2c")[0]);
  EXPECT_EQ(rules_.GetHighestCard(1), NO_CARD);
  EXPECT_EQ(rules_.GetCapturedPoints(0), 0);
  State().finished[2] = 1;
  State().finishRank[2] = 1;
  // Rank 1 is taken, so the free chairs get 2, 3 and 4 by rising chair number, not in the order of
  // the ring.
  rules_.AssignRemainingRanks();
  EXPECT_EQ(State().finishRank[0], 2);
  EXPECT_EQ(State().finishRank[1], 3);
  EXPECT_EQ(State().finishRank[3], 4);
}

}  // namespace
}  // namespace referee_test
