// The stand-in server's tables with no socket: requests in, replies and
// notifications out, time given by the test. Exact bytes of what the host
// writes, the refusals of bad records, robots, time-outs and dropped clients.
#include "tests/peers/GameHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>

#include "platform/base/Bytes.h"
#include "tests/peers/GameProtocol.h"
#include "tests/peers/RobotChoice.h"

namespace {

using namespace peers;
using namespace peers::game;
using Kind = HostMessage::Kind;

// Requests from the harness name this room; the bad-input rows use kRoom + 1 for a room the host
// must not know.
constexpr int32_t kRoom = 7;
// Connection 1 plays as user 5001, connection 2 as 5002 and so on, so a literal such as 5002 in an
// expected record means connection 2.
constexpr uint32_t kFirstUser = 5001;
// The time tests build their limits from this: (5 + 1) * 1000 = 6000 ms before a client may report
// its turn as run out.
constexpr int32_t kTurnSeconds = 5;

// Tests repeat the delays set here as plain numbers (800 after a turn begins, 4000 after a deal),
// so a change to either must be made there as well. The seed is the same for each host built this
// way.
GameHostOptions Options(int32_t tables, int32_t robots) {
  GameHostOptions o;
  o.roomId = kRoom;
  o.tables = tables;
  o.robotsPerTable = robots;
  o.turnSeconds = kTurnSeconds;
  o.robotDelayMs = 800;
  o.dealHoldMs = 4000;
  o.seed = 77;
  return o;
}

// Builds an expected record of `size` bytes: the words go in from offset 0, four bytes each, and
// the remainder stays zero. `size` counts bytes, not words, and must be at least four times the
// number of words, since nothing checks it before writing.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words, size_t size) {
  std::vector<uint8_t> out(size, 0);
  size_t at = 0;
  for (int32_t w : words) {
    plat::PutI32(out.data(), at, w);
    at += 4;
  }
  return out;
}

// Drives one host by hand. The test owns the clock: `now` moves only through AdvanceTo or by
// direct assignment, and requests are stamped with it. Both Send and AdvanceTo collect the host's
// messages right after acting, so a returned list belongs to that one step; messages caused by
// calling `host` directly must be taken by the test itself.
class Harness {
 public:
  explicit Harness(const GameHostOptions& options) : host(options) {}

  // Sends one request under a fresh message id and returns what the host wrote for it, to
  // whichever connection. `expect` is the flag that asks for a reply; with false the list holds
  // notifications only. Time does not pass here, as Tick is not called.
  std::vector<HostMessage> Send(ConnectionId c, int32_t code, std::vector<uint8_t> data, bool expect = true) {
    ReceivedRequest request{++ids_, code, expect ? 1 : 0, std::move(data), c};
    lastId = request.messageId;
    host.Request(c, request, now);
    return host.TakeMessages();
  }
  std::vector<HostMessage> AdvanceTo(uint64_t ms) {
    // Taking the larger value keeps the clock from running backwards when a due time already lies
    // in the past; the host is then ticked at the present time.
    now = std::max(now, ms);
    host.Tick(now);
    return host.TakeMessages();
  }
  // Seats connection `c` (user kFirstUser + c - 1) and checks the answer.
  void Enter(ConnectionId c, int32_t table, int32_t chair) {
    // The ASSERT lines return from this helper only, not from the calling test, and then leave
    // `seats` without an entry for `c`, so a later SeatOf(c) throws from at().
    host.Connect(c, now);
    const auto out = Send(c, GR_ENTER_GAME, EnterRequest(SeatOf(c, table, chair)));
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out[0].code, GE_ENTER_AS_PLAYER);
    // Stores the chair that was asked for, not one read from the answer, so callers must name a
    // definite chair and not pass -1.
    seats[c] = {table, chair};
  }
  // The four-argument form of a seat is computed, not looked up, which lets tests forge seats that
  // the connection does not hold.
  game::Seat SeatOf(ConnectionId c, int32_t table, int32_t chair) const {
    return game::Seat{kFirstUser + static_cast<uint32_t>(c) - 1, kRoom, table, chair};
  }
  game::Seat SeatOf(ConnectionId c) const { return SeatOf(c, seats.at(c).first, seats.at(c).second); }
  // Throws the resulting messages away. Tests that need the relayed starts or the deal call Send
  // with GR_START_GAME themselves.
  void Start(ConnectionId c) { Send(c, GR_START_GAME, Ids32(SeatOf(c)), false); }
  // Finds the connection that entered at this chair, or 0 when none did, which is the case for a
  // robot's chair. Entries are not removed when a client drops, so a dropped client is still found
  // here.
  ConnectionId ClientAt(int32_t table, int32_t chair) const {
    for (const auto& [c, s] : seats)
      if (s.first == table && s.second == chair) return c;
    return 0;
  }
  // The move a client would make for the chair to move, as a request body.
  std::pair<int32_t, std::vector<uint8_t>> MoveOf(ConnectionId c) {
    // Reads the hand and the last play straight from the host's own referee, so the table must
    // have a game running and `c` must be the chair to move for the request to be accepted.
    CMainGameRules& r = *host.Referee(seats.at(c).first);
    const int32_t chair = seats.at(c).second;
    int32_t hand[kHandSlots];
    const int32_t n = r.GetHandCards(chair, hand);
    const PlayState& state = *r.GetPlayState();
    // A chair leads when nothing has been played yet (-1) or when the last play was its own and
    // nobody beat it. It then has nothing to beat, so the chooser gets a null pointer instead of
    // the last combination.
    const bool lead = state.lastChair == -1 || state.lastChair == chair;
    CardCombination chosen{};
    if (ChooseRobotCombination(r, hand, n, lead ? nullptr : &state.lastCombination, &chosen)) {
      return {GR_SEND_PLAY,
              PlayRequest(SeatOf(c), 0, chosen.type, chosen.beatMask, chosen.value,
                          std::span<const int32_t>(chosen.cards, static_cast<size_t>(chosen.count)))};
    }
    // Reached when the chooser finds nothing to play.
    return {GR_PASS, PassRequest(SeatOf(c), state.lastChair)};
  }
  // Plays the table's game to its end: clients in `moving` move by request,
  // the rest is left to the host's clock. Returns every message.
  std::vector<HostMessage> PlayToEnd(int32_t table, const std::vector<ConnectionId>& moving) {
    std::vector<HostMessage> all;
    // The bound of 4000 steps stops a game that makes no progress from hanging the test; the check
    // after the loop then reports it as still playing.
    for (int step = 0; step < 4000 && host.IsPlaying(table); ++step) {
      const int32_t chair = host.Referee(table)->GetCurrentChair();
      const ConnectionId c = ClientAt(table, chair);
      std::vector<HostMessage> out;
      // A seated client that is not listed in `moving` falls through to the clock, just as a robot
      // does. The drop test relies on this: connection 2 is still in `seats`, but the host has to
      // play its chair.
      if (c && std::count(moving.begin(), moving.end(), c)) {
        auto [code, body] = MoveOf(c);
        out = Send(c, code, body);
        EXPECT_EQ(out.front().code, GE_SUCCESS) << "a move the referee should take";
      } else {
        // Jumps straight to the next moment at which the host has something to do, so no real time
        // is spent waiting.
        out = AdvanceTo(host.NextDueMs());
      }
      all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_FALSE(host.IsPlaying(table));
    return all;
  }

  GameHost host;
  // Starting at 1000 puts the end of the first deal hold at 1000 + 4000 = 5000 ms when the game
  // starts before the clock has moved.
  uint64_t now = 1000;
  // Id of the latest request, kept so that a test can match a reply to it.
  int32_t lastId = 0;
  // Table and chair by connection, as the tests seated them. It is the harness's own record and is
  // not updated from the host.
  std::map<ConnectionId, std::pair<int32_t, int32_t>> seats;

 private:
  // Raised before use, so the first request has id 1.
  int32_t ids_ = 0;
};

// Picks the messages with one code and keeps their order; the recipients stay mixed, so a notice
// sent to four clients counts four times.
std::vector<HostMessage> Of(const std::vector<HostMessage>& all, int32_t code) {
  std::vector<HostMessage> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out),
               [&](const HostMessage& m) { return m.code == code; });
  return out;
}

// ---- Entering ----

TEST(GameHost, EnteringAnswersWithTheSummaryAndTellsEverySeat) {
  // Two tables with two robots each. The test uses table 1, so that a table index left at zero
  // would show up in the records.
  Harness h(Options(2, 2));
  h.host.Connect(1, h.now);
  // Chair -1 asks for any free chair.
  const auto out = h.Send(1, GR_ENTER_GAME, EnterRequest(h.SeatOf(1, 1, -1)));
  h.seats[1] = {1, 0};
  // The reply, then a seat notice for each occupied chair (robots in chairs
  // 2 and 3, the newcomer in the first free chair, 0) and their ready marks.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].kind, Kind::kReply);
  EXPECT_EQ(out[0].messageId, h.lastId);
  EXPECT_EQ(out[0].code, GE_ENTER_AS_PLAYER);
  ASSERT_EQ(out[0].data.size(), kTableSummaryBytes);
  // Room, table, chairs; no game yet (base score, stake, round 0); chair
  // flags: 0 present, 2 and 3 present and ready; 120 idle seconds; no
  // history.
  std::vector<uint8_t> summary = Words({kRoom, 1, 4, 0, 0, 1, 0, 3, 3}, kTableSummaryBytes);
  plat::PutI32(summary.data(), 56, 120);
  EXPECT_EQ(out[0].data, summary);

  // The newcomer's own seat notice, byte for byte.
  std::vector<uint8_t> info = Words({5001, 0, 0, 1, 0}, kUserInfoBytes);
  // Ten characters are copied without a terminator; the zero bytes Words left after them end the
  // name.
  std::memcpy(info.data() + 36, "player5001", 10);
  plat::PutI32(info.data(), 84, 100000);
  plat::PutI32(info.data(), 88, 4);
  plat::PutI32(info.data(), 92, 100);
  EXPECT_EQ(out[1].code, GN_PLAYER_ENTER);
  EXPECT_EQ(out[1].data, info);
  const std::vector<std::pair<int32_t, int32_t>> rest = {
      {GN_PLAYER_ENTER, 2}, {GN_START_GAME, 2}, {GN_PLAYER_ENTER, 3}, {GN_START_GAME, 3}};
  for (size_t i = 0; i < rest.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[2 + i].kind, Kind::kNotify);
    EXPECT_EQ(out[2 + i].connection, 1u);
    EXPECT_EQ(out[2 + i].code, rest[i].first);
    const int32_t chair = rest[i].second;
    // For table 1, chair 2 gives 0x80000006 and chair 3 gives 0x80000007. The sum is made unsigned
    // because the top bit is set; as an int32_t word the first reads -2147483642.
    const int32_t robot = static_cast<int32_t>(0x80000000u + 4u + static_cast<uint32_t>(chair));
    if (rest[i].first == GN_START_GAME) {
      EXPECT_EQ(out[2 + i].data, Words({robot, kRoom, 1, chair}, kIds32Bytes));
    } else {
      // A generated player: its looks are drawn at random, its name is the
      // table's default for the chair.
      const std::vector<uint8_t>& got = out[2 + i].data;
      // Both values are read out of the record under test and put back into the expected one, so
      // the final comparison cannot judge them. The two range checks below are what tests them.
      const int32_t sex = WordAt(got, 20), look = WordAt(got, 32);
      EXPECT_TRUE(sex == 0 || sex == 1);
      EXPECT_TRUE(look >= 0 && look < 187);
      std::vector<uint8_t> robotInfo = Words({robot, 0, 0, 1, chair, sex, 0, 0, look}, kUserInfoBytes);
      const std::string name = h.host.Referee(1)->GetDefaultPlayerName(chair);
      std::memcpy(robotInfo.data() + 36, name.data(), name.size());
      plat::PutI32(robotInfo.data(), 84, 100000);
      plat::PutI32(robotInfo.data(), 88, 4);
      plat::PutI32(robotInfo.data(), 92, 100);
      EXPECT_EQ(got, robotInfo);
    }
  }

  // A second client is announced to the first, and only to it.
  h.host.Connect(2, h.now);
  const auto second = h.Send(2, GR_ENTER_GAME, EnterRequest(h.SeatOf(2, 1, 1)));
  // Counts over the whole list, which also holds the reply and the notices to the newcomer. One
  // message to connection 1 means the first client is not told again about the robots it already
  // knows.
  const auto toFirst =
      std::count_if(second.begin(), second.end(), [](const HostMessage& m) { return m.connection == 1; });
  EXPECT_EQ(toFirst, 1);
  // The notice to the first client comes after everything meant for the newcomer.
  EXPECT_EQ(second.back().connection, 1u);
  EXPECT_EQ(WordAt(second.back().data, 0), 5002);
  EXPECT_EQ(WordAt(second.back().data, 16), 1);
}

// ---- Starting ----

TEST(GameHost, StartsAreRelayedAndTheDealGivesEachChairItsOwnHand) {
  // With no robots, four clients have to start before cards are dealt.
  Harness h(Options(1, 0));
  // Connection c sits in chair c - 1. The checks below turn a message's connection back into a
  // chair by this rule.
  for (ConnectionId c = 1; c <= 4; ++c) h.Enter(c, 0, static_cast<int32_t>(c) - 1);
  std::vector<HostMessage> out;
  for (ConnectionId c = 1; c <= 4; ++c) {
    // Sent without the reply flag, so `out` holds only notifications. After the loop it still
    // holds those of the fourth start, which include the deal.
    out = h.Send(c, GR_START_GAME, Ids32(h.SeatOf(c)), false);
    const auto relayed = Of(out, GN_START_GAME);
    ASSERT_EQ(relayed.size(), 4u) << "to every seated client";
    for (const HostMessage& m : relayed)
      EXPECT_EQ(m.data, Words({5000 + static_cast<int32_t>(c), kRoom, 0, static_cast<int32_t>(c) - 1}, 32));
    // Three starts leave the table waiting; the fourth sets the game going within the same
    // request.
    EXPECT_EQ(h.host.IsPlaying(0), c == 4);
  }
  const auto starts = Of(out, GN_GAME_START);
  ASSERT_EQ(starts.size(), 4u);
  CMainGameRules& r = *h.host.Referee(0);
  std::vector<int32_t> seen;
  for (const HostMessage& m : starts) {
    const int32_t chair = static_cast<int32_t>(m.connection) - 1;
    SCOPED_TRACE(chair);
    ASSERT_EQ(m.data.size(), kGameStartBytes);
    // The header: game 1, stake and base score of the game, a silver game,
    // the start chair to move, playing in the play phase, the turn seconds,
    // the two constants, 27 cards a hand, then the chair's own hand, the
    // turned card and the partners the deal found.
    const TableInfo& kept = *r.GetTableInfoPtr();
    // Twenty words fill bytes 0 to 79, so the hand begins at byte 80. The values of the deal are
    // read from the referee, since they depend on the cards dealt.
    std::vector<uint8_t> expected = Words({0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           1,
                                           r.GetStake(),
                                           r.GetBaseScore(),
                                           1,
                                           0,
                                           r.GetStartChair(),
                                           r.GetStartChair(),
                                           0x101,
                                           kTurnSeconds,
                                           90,
                                           3,
                                           27},
                                          kGameStartBytes);
    int32_t hand[kHandSlots];
    // GetHandCards reports 27 cards, while the record has more slots than that; the spare slots
    // must compare as NO_CARD, not as leftover stack contents.
    std::fill(std::begin(hand), std::end(hand), NO_CARD);
    ASSERT_EQ(r.GetHandCards(chair, hand), 27);
    for (size_t i = 0; i < kStartHandSlots; ++i) plat::PutI32(expected.data(), 80 + 4 * i, hand[i]);
    const int32_t tail[] = {kept.header.turnedCard,    kept.header.turnedPass,     kept.header.partnerChair,
                            kept.header.twinHolder,    kept.header.fourJokerChair, kept.header.fourJokers[0],
                            kept.header.fourJokers[1], kept.header.fourJokers[2],  kept.header.fourJokers[3]};
    // Nine words follow the hand, from byte 208 to 243.
    for (size_t i = 0; i < std::size(tail); ++i) plat::PutI32(expected.data(), 208 + 4 * i, tail[i]);
    EXPECT_EQ(m.data, expected);
    EXPECT_EQ(r.GetStake(), 10);
    EXPECT_EQ(r.GetBaseScore(), 10);
    if (chair == r.GetStartChair()) {
      EXPECT_NE(std::find(hand, hand + 27, kept.header.turnedCard), hand + 27)
          << "the start chair holds the turned card";
    }
    // Gathers 4 * 27 = 108 ids over the four messages. Sorted, they must equal 0 to 107, which
    // fails on a missing card as well as on a repeated one.
    seen.insert(seen.end(), hand, hand + 27);
  }
  std::sort(seen.begin(), seen.end());
  std::vector<int32_t> deck(108);
  std::iota(deck.begin(), deck.end(), 0);
  EXPECT_EQ(seen, deck) << "four hands, the whole deck, no card twice";
}

// ---- Bad input ----

// Each row forges one thing of an otherwise good request. A refused request
// gets exactly its answer and changes nothing at any table.
TEST(GameHost, BadRecordsAreRefusedAndChangeNothing) {
  // Table 0 gets a full, running game, and table 1 a single client with no game, so the rows can
  // reach both states. Connection 6 serves for requests made before entering.
  Harness h(Options(2, 0));
  for (ConnectionId c = 1; c <= 4; ++c) h.Enter(c, 0, static_cast<int32_t>(c) - 1);
  h.Enter(5, 1, 0);
  for (ConnectionId c = 1; c <= 4; ++c) h.Start(c);
  ASSERT_TRUE(h.host.IsPlaying(0));
  h.host.Connect(6, h.now);  // connected, never entered
  CMainGameRules& r = *h.host.Referee(0);
  // Read once and used for all rows. That holds because each refused row must leave the turn where
  // it was, which the loop checks.
  const int32_t turn = r.GetCurrentChair();
  const ConnectionId mover = h.ClientAt(0, turn);
  const ConnectionId waiter = h.ClientAt(0, (turn + 1) % 4);
  int32_t hand[kHandSlots];
  r.GetHandCards(turn, hand);
  int32_t other[kHandSlots];
  r.GetHandCards((turn + 1) % 4, other);
  // A single as the client reads it: any card is a single.
  auto single = [&](const game::Seat& seat, int32_t id, int32_t valueDelta = 0) {
    // The referee itself classifies the card, so type, beat mask and value agree with what it will
    // compute for the play. `valueDelta` then falsifies the value alone.
    CombinationList readings{};
    int32_t cards[64];
    std::fill(std::begin(cards), std::end(cards), NO_CARD);
    cards[0] = id;
    r.ClassifyCards(seat.chair, cards, 64, readings, HT_THROW_MASK, 0);
    r.SelectStrongestEx(readings);
    const CardCombination& c = readings.entries[0];
    return PlayRequest(seat, 0, c.type, c.beatMask, c.value + static_cast<uint32_t>(valueDelta),
                       std::span(cards, 1));
  };
  // Takes the body by value, so the row gets a changed copy and `good` stays intact for the other
  // rows and for the final play.
  auto with = [](std::vector<uint8_t> d, size_t off, int32_t v) {
    plat::PutI32(d.data(), off, v);
    return d;
  };
  const game::Seat own = h.SeatOf(mover);
  // Kept valid to the end: were the request bad for some other reason, the rows derived from it
  // would be refused for that reason and prove nothing.
  const std::vector<uint8_t> good = single(own, hand[0]);
  struct Case {
    const char* name;
    ConnectionId from;
    int32_t code;
    std::vector<uint8_t> body;
    int32_t expected;
  };
  // One card makes 64 + 4 = 68 bytes; the extra byte makes 69, which no longer agrees with the
  // count in the record.
  std::vector<uint8_t> longPlay = good;
  longPlay.push_back(0);
  // The length matches the count, 64 + 4 * 65 = 324 bytes, so only the count itself is out of
  // range. Copying 60 bytes brings in a valid sender and combination but stops short of the count
  // at offset 60, which must remain 65.
  std::vector<uint8_t> count65 = with(std::vector<uint8_t>(64 + 4 * 65, 0xFF), 60, 65);
  std::memcpy(count65.data(), good.data(), 60);
  // In a play record the offsets forged here are user 0, room 4, table 8, chair 12 and type 48.
  // User 9001 is seated nowhere, so rows using it are refused for the fault they name, while 5005
  // is connection 5's own user and is already seated.
  const Case cases[] = {
      {"enter of 100 bytes", 6, GR_ENTER_GAME, std::vector<uint8_t>(100, 0), GE_REQUEST_FAILED},
      {"enter as user 0", 6, GR_ENTER_GAME, EnterRequest({0, kRoom, 1, 1}), GE_AUTH_FAILED},
      {"enter as a looker-on", 6, GR_ENTER_GAME, EnterRequest({9001, kRoom, 1, 1}, 1), GE_NO_LOOKER_SEAT},
      {"enter another room", 6, GR_ENTER_GAME, EnterRequest({9001, kRoom + 1, 1, 1}), GE_OBJECT_NOT_FOUND},
      {"enter table 2 of 2", 6, GR_ENTER_GAME, EnterRequest({9001, kRoom, 2, 1}), GE_OBJECT_NOT_FOUND},
      {"enter chair 4", 6, GR_ENTER_GAME, EnterRequest({9001, kRoom, 1, 4}), GE_OBJECT_NOT_FOUND},
      {"enter a taken chair", 6, GR_ENTER_GAME, EnterRequest({9001, kRoom, 1, 0}), GE_OBJECT_EXISTS},
      {"enter a full table", 6, GR_ENTER_GAME, EnterRequest({9001, kRoom, 0, -1}), GE_OBJECT_EXISTS},
      {"enter as a user already seated", 6, GR_ENTER_GAME, EnterRequest({5005, kRoom, 1, 2}),
       GE_OBJECT_EXISTS},
      {"enter twice", 5, GR_ENTER_GAME, EnterRequest(h.SeatOf(5, 1, 2)), GE_OBJECT_EXISTS},
      {"start before entering", 6, GR_START_GAME, Ids32({9001, kRoom, 1, 1}), GE_OBJECT_NOT_FOUND},
      {"start of 28 bytes", 5, GR_START_GAME, std::vector<uint8_t>(28, 0), GE_REQUEST_FAILED},
      {"start for another chair", 5, GR_START_GAME, Ids32(h.SeatOf(5, 1, 1)), GE_AUTH_FAILED},
      {"start at another table", 5, GR_START_GAME, Ids32(h.SeatOf(5, 0, 0)), GE_AUTH_FAILED},
      {"start in a running game", mover, GR_START_GAME, Ids32(own), GE_GAME_RUNNING},
      {"play before entering", 6, GR_SEND_PLAY, good, GE_OBJECT_NOT_FOUND},
      {"play one byte longer than its cards", mover, GR_SEND_PLAY, longPlay, GE_REQUEST_FAILED},
      {"play of 63 bytes", mover, GR_SEND_PLAY, std::vector<uint8_t>(good.begin(), good.begin() + 63),
       GE_REQUEST_FAILED},
      {"play of 65 cards", mover, GR_SEND_PLAY, count65, GE_REQUEST_FAILED},
      {"play for another user", mover, GR_SEND_PLAY, with(good, 0, 5099), GE_AUTH_FAILED},
      {"play in another room", mover, GR_SEND_PLAY, with(good, 4, kRoom + 1), GE_AUTH_FAILED},
      {"play at another table", mover, GR_SEND_PLAY, with(good, 8, 1), GE_AUTH_FAILED},
      {"play for another chair", mover, GR_SEND_PLAY, with(good, 12, (turn + 1) % 4), GE_AUTH_FAILED},
      {"play out of turn", waiter, GR_SEND_PLAY, single(h.SeatOf(waiter), other[0]), GE_REQUEST_FAILED},
      {"play of a card another chair holds", mover, GR_SEND_PLAY, single(own, other[0]), GE_REQUEST_FAILED},
      {"play claiming another value", mover, GR_SEND_PLAY, single(own, hand[0], 1), GE_REQUEST_FAILED},
      {"play claiming a pair of one card", mover, GR_SEND_PLAY, with(good, 48, static_cast<int32_t>(HT_PAIR)),
       GE_REQUEST_FAILED},
      {"play at a table with no game", 5, GR_SEND_PLAY, single(h.SeatOf(5), 0), GE_REQUEST_FAILED},
      {"pass of 52 bytes", mover, GR_PASS, std::vector<uint8_t>(52, 0), GE_REQUEST_FAILED},
      {"pass out of turn", waiter, GR_PASS, PassRequest(h.SeatOf(waiter), -1), GE_REQUEST_FAILED},
      {"pass for another chair", waiter, GR_PASS, with(PassRequest(h.SeatOf(waiter), -1), 8, turn),
       GE_AUTH_FAILED},
      {"pass with table and chair swapped", mover, GR_PASS,
       [&] {
         // A pass record carries the chair at 8 and the table at 12, the reverse of a play. The
         // mover is at table 0, so if it also sits in chair 0 the swap changes nothing and the
         // request is a genuine pass; the expected code then becomes GE_SUCCESS, which makes the
         // loop skip the row.
         auto p = PassRequest(own, -1);
         plat::PutI32(p.data(), 8, own.table);
         plat::PutI32(p.data(), 12, own.chair);
         return p;
       }(),
       own.chair == own.table ? GE_SUCCESS : GE_AUTH_FAILED},
      {"game message longer than its head says", mover, GR_GAME_MESSAGE,
       with(GameMessage(kRoom, own.user, GM_AUTO_PLAY_ON, ChairWord(turn)), 16, 3), GE_REQUEST_FAILED},
      {"game message for another user", mover, GR_GAME_MESSAGE,
       GameMessage(kRoom, 5099, GM_AUTO_PLAY_ON, ChairWord(turn)), GE_AUTH_FAILED},
      {"auto-play for another chair", mover, GR_GAME_MESSAGE,
       GameMessage(kRoom, own.user, GM_AUTO_PLAY_ON, ChairWord((turn + 1) % 4)), GE_AUTH_FAILED},
      {"leave during the game", mover, GR_LEAVE_TABLE, Words({static_cast<int32_t>(own.user)}, 96),
       GE_LEAVE_DURING_GAME},
      {"leave for another user", mover, GR_LEAVE_TABLE, Words({5099}, 96), GE_AUTH_FAILED},
      {"a request this server does not know", mover, 201300, Ids32(own), GE_UNSUPPORTED},
  };
  // Nobody has played yet, so the hands must still add up to 4 * 27 = 108 after each refusal.
  auto handCards = [&] {
    int32_t total = 0;
    for (int32_t chair = 0; chair < 4; ++chair) total += r.CountHandCards(chair);
    return total;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected == GE_SUCCESS) continue;  // the row does not apply to this deal
    const auto out = h.Send(c.from, c.code, c.body);
    // Also proves that no other client hears of a refused request, as the list covers all
    // connections.
    ASSERT_EQ(out.size(), 1u) << "the answer and nothing else";
    EXPECT_EQ(out[0].kind, Kind::kReply);
    EXPECT_EQ(out[0].connection, c.from);
    EXPECT_EQ(out[0].messageId, h.lastId);
    EXPECT_EQ(out[0].code, c.expected);
    EXPECT_TRUE(out[0].data.empty());
    EXPECT_EQ(r.GetCurrentChair(), turn);
    EXPECT_EQ(handCards(), 108);
    EXPECT_FALSE(h.host.IsPlaying(1));
  }
  // Refused moves must not be counted in the table's record either.
  EXPECT_EQ(h.host.Record(0)->plays + h.host.Record(0)->passes, 0);
  // The good request is still taken after all that.
  EXPECT_EQ(h.Send(mover, GR_SEND_PLAY, good).front().code, GE_SUCCESS);
}

// A request that does not wait for its answer gets none, refused or not.
TEST(GameHost, RequestsWithoutTheirFlagGetNoAnswer) {
  Harness h(Options(1, 0));
  h.host.Connect(1, h.now);
  // Three bytes are too few for an enter request, yet the refusal stays silent because the flag is
  // off.
  EXPECT_TRUE(h.Send(1, GR_ENTER_GAME, std::vector<uint8_t>(3, 0), false).empty());
  EXPECT_TRUE(h.Send(1, 201300, {}, false).empty());
  // The same connection gets a reply as soon as the flag is set, which shows that the two empty
  // lists above came from the flag.
  EXPECT_EQ(h.Send(1, GR_CHECK_VERSION, {}).front().data, Words({16, 1}, 28));
}

// ---- Plays, passes and the game's end ----

TEST(GameHost, MovesAreAnsweredThenReportedToEveryChairWithTheRefereesWords) {
  Harness h(Options(1, 0));
  for (ConnectionId c = 1; c <= 4; ++c) h.Enter(c, 0, static_cast<int32_t>(c) - 1);
  for (ConnectionId c = 1; c <= 4; ++c) h.Start(c);
  CMainGameRules& r = *h.host.Referee(0);
  // The loop goes on until it has seen a play, a pass and a pass that closes a trick, with 400
  // moves as its limit.
  bool sawPlay = false, sawPass = false, sawTrick = false;
  for (int step = 0; step < 400 && h.host.IsPlaying(0) && !(sawPlay && sawPass && sawTrick); ++step) {
    const int32_t chair = r.GetCurrentChair();
    const ConnectionId c = h.ClientAt(0, chair);
    const game::Seat seat = h.SeatOf(c);
    auto [code, body] = h.MoveOf(c);
    // The referee is read after this call, so GetCurrentChair below already names the next chair
    // to move, while `chair` keeps the one that moved.
    const auto out = h.Send(c, code, body);
    // One reply and four notices at least; a move that decides the game may bring more after them.
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0].kind, Kind::kReply) << "the answer goes first";
    EXPECT_EQ(out[0].code, GE_SUCCESS);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out[1 + i].connection, static_cast<ConnectionId>(i + 1));
      EXPECT_EQ(out[1 + i].data, out[1].data) << "every chair reads the same record";
    }
    const std::vector<uint8_t>& note = out[1].data;
    // A decided game has reset the table, so the referee can no longer confirm some words. Those
    // are then copied from the notice itself, which leaves them unchecked for that one move.
    const bool decided = !h.host.IsPlaying(0);
    if (code == GR_SEND_PLAY) {
      sawPlay = true;
      EXPECT_EQ(out[1].code, GN_PLAY_CARDS);
      const int32_t n = WordAt(body, 60);
      // The sender's identity and cards, the referee's words, the rest zero.
      std::vector<uint8_t> expected =
          Words({static_cast<int32_t>(seat.user), kRoom, 0, chair}, 64 + 4 * static_cast<size_t>(n));
      // Copies the 16 bytes from offset 48, which end with the count at 60, and then the cards.
      // For five cards that is 36 bytes, ending at 84, the full length of the record.
      std::memcpy(expected.data() + 48, body.data() + 48, 16 + 4 * static_cast<size_t>(n));
      plat::PutI32(expected.data(), 20, decided ? WordAt(note, 20) : r.GetCurrentChair());
      // The finish rank when the play emptied the hand (the table is reset
      // once the game is decided, so a deciding play is taken as sent).
      plat::PutI32(expected.data(), 24,
                   decided                        ? WordAt(note, 24)
                   : r.CountHandCards(chair) == 0 ? r.GetPlayState()->finishRank[chair]
                                                  : 0);
      // No turn follows a deciding play, so the seconds are zero and the next word is set to 1.
      plat::PutI32(expected.data(), 28, decided ? 0 : kTurnSeconds);
      plat::PutI32(expected.data(), 32, decided ? 1 : 0);
      // Taken from the notice, so the comparison says nothing about this word; the separate check
      // below requires zero while the game goes on.
      plat::PutI32(expected.data(), 36, WordAt(note, 36));
      EXPECT_EQ(note, expected);
      if (!decided) {
        EXPECT_EQ(WordAt(note, 36), 0);
      }
    } else {
      sawPass = true;
      EXPECT_EQ(out[1].code, GN_PASS);
      // As in the pass request, the chair comes before the table.
      std::vector<uint8_t> expected = Words({static_cast<int32_t>(seat.user), kRoom, chair, 0}, 56);
      // Word 20 tells whether this pass closed the trick. The two words after it must be zero for
      // an open trick; for a closed one their values are accepted as they come.
      const bool closed = WordAt(note, 20) != 0;
      sawTrick |= closed;
      plat::PutI32(expected.data(), 16, decided ? WordAt(note, 16) : r.GetCurrentChair());
      plat::PutI32(expected.data(), 20, closed ? 1 : 0);
      plat::PutI32(expected.data(), 24, closed ? WordAt(note, 24) : 0);
      plat::PutI32(expected.data(), 28, closed ? WordAt(note, 28) : 0);
      plat::PutI32(expected.data(), 32, decided ? 0 : kTurnSeconds);
      plat::PutI32(expected.data(), 40, decided ? 1 : 0);
      EXPECT_EQ(note, expected);
    }
  }
  // Fails if the limit or the end of the game came before all three kinds of move were seen.
  EXPECT_TRUE(sawPlay && sawPass && sawTrick);
}

TEST(GameHost, AGameEndsWithEachChairsResultAndTheTableWaitsForTheNextStart) {
  Harness h(Options(1, 2));
  // The robots hold chairs 2 and 3, so connections 1 and 2 take chairs 0 and 1, and only these two
  // receive the start and the result.
  h.Enter(1, 0, 0);
  h.Enter(2, 0, 1);
  h.Start(1);
  const auto starts = Of(h.Send(2, GR_START_GAME, Ids32(h.SeatOf(2)), false), GN_GAME_START);
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_TRUE(h.host.IsPlaying(0));
  const auto all = h.PlayToEnd(0, {1, 2});
  const auto results = Of(all, GN_GAME_OVER);
  ASSERT_EQ(results.size(), 2u);
  CMainGameRules& r = *h.host.Referee(0);
  for (const HostMessage& m : results) {
    const int32_t chair = static_cast<int32_t>(m.connection) - 1;
    SCOPED_TRACE(chair);
    ASSERT_EQ(m.data.size(), kGameResultBytes);
    EXPECT_EQ(WordAt(m.data, 1012), 5);
    // Each chair's dealt hand is the hand its game start gave it; what is
    // left of a hand comes from it, -1 padded, and its count is the count.
    int32_t ranks = 0;
    // The record keeps one block per chair: finish ranks from 436, cards left from 452 with 128
    // bytes (32 slots) a chair, their counts from 964, and dealt hands from 1020, again 128 bytes
    // a chair. Chair 2's remaining cards thus begin at 452 + 256 = 708.
    for (size_t c = 0; c < 4; ++c) {
      const int32_t rank = WordAt(m.data, 436 + 4 * c);
      if (rank >= 1 && rank <= 4) ranks |= 1 << (rank - 1);
      std::vector<int32_t> dealt, left;
      for (size_t i = 0; i < 32; ++i) {
        if (int32_t id = WordAt(m.data, 1020 + 128 * c + 4 * i); id != NO_CARD) dealt.push_back(id);
        if (int32_t id = WordAt(m.data, 452 + 128 * c + 4 * i); id != NO_CARD) left.push_back(id);
      }
      EXPECT_EQ(dealt.size(), 27u);
      EXPECT_EQ(static_cast<int32_t>(left.size()), WordAt(m.data, 964 + 4 * c));
      for (int32_t id : left) EXPECT_NE(std::find(dealt.begin(), dealt.end(), id), dealt.end());
      // Only the clients' chairs have a start message to compare with; for the robots' chairs the
      // loop finds none.
      for (const HostMessage& start : starts) {
        if (start.connection != c + 1) continue;
        for (size_t i = 0; i < 32; ++i)
          EXPECT_EQ(WordAt(m.data, 1020 + 128 * c + 4 * i), WordAt(start.data, 80 + 4 * i));
      }
    }
    // Rank n sets bit n - 1, so ranks 2, 1, 4, 3 give 2 + 1 + 8 + 4 = 15. A repeated or missing
    // rank leaves a bit clear.
    EXPECT_EQ(ranks, 0xF);
    // The winning-side word is the receiving chair's; the rest is shared.
    const int32_t team = WordAt(m.data, 20 + 4 * static_cast<size_t>(chair));
    const int32_t endKind = WordAt(m.data, 0);
    EXPECT_EQ(WordAt(m.data, 52), (endKind == 1 && team == 0) || (endKind == 4 && team == 1) ? 1 : 0);
    int32_t scoreSum = 0, silverSum = 0;
    for (size_t i = 0; i < 4; ++i) {
      scoreSum += WordAt(m.data, 160 + 4 * i);
      silverSum += WordAt(m.data, 192 + 4 * i);
      // The score is the word at 56 times the base score: 3 gives 30 and -3 gives -30.
      EXPECT_EQ(WordAt(m.data, 160 + 4 * i), WordAt(m.data, 56 + 4 * i) * 10) << "base score 10";
    }
    // What one side wins the other loses, in scores and in silver alike.
    EXPECT_EQ(scoreSum, 0);
    EXPECT_EQ(silverSum, 0);
    EXPECT_EQ(WordAt(m.data, 92), 10) << "the stake is capped";
  }
  EXPECT_EQ(h.host.Record(0)->gamesFinished, 1);
  EXPECT_EQ(r.GetStatus(), 0u);
  // Robots are ready again at once and say so; the clients must start.
  const auto ready = Of(all, GN_START_GAME);
  // `all` begins after the deal, so the ready marks sent when the clients entered are not counted.
  EXPECT_EQ(ready.size(), 4u) << "two robots, to two clients";
  // One client's start is not enough even with both robots ready; the second one begins round 2.
  h.Start(1);
  EXPECT_FALSE(h.host.IsPlaying(0));
  h.Start(2);
  EXPECT_TRUE(h.host.IsPlaying(0));
  EXPECT_EQ(h.host.Referee(0)->GetRoundNumber(), 2);
}

// ---- Time ----

TEST(GameHost, RobotsWaitForTheDealHoldAndTheirDelay) {
  Harness h(Options(1, 3));
  h.Enter(1, 0, 0);
  h.Start(1);
  ASSERT_TRUE(h.host.IsPlaying(0));
  CMainGameRules& r = *h.host.Referee(0);
  // Requests do not move the clock, so this is the moment of the deal however many moves the
  // client makes in the loop below.
  const uint64_t started = h.now;
  // Play until a robot is to move after a client's play.
  while (r.GetCurrentChair() == 0) {
    auto [code, body] = h.MoveOf(1);
    h.Send(1, code, body);
  }
  const uint64_t hold = started + 4000;
  EXPECT_EQ(h.host.NextDueMs(), hold + 800) << "a robot moves a delay after the hold";
  // With the deal at 1000, the hold ends at 5000 and the robot is due at 5800; at 5799 the host
  // must stay silent.
  EXPECT_TRUE(h.AdvanceTo(hold + 799).empty());
  const auto out = h.AdvanceTo(hold + 800);
  EXPECT_EQ(Of(out, GN_PLAY_CARDS).size() + Of(out, GN_PASS).size(), 1u)
      << "one move, then the next robot waits";
}

// A client that lets its turn run out is played for from the overtime on,
// with auto-play announced, until it switches auto-play off.
TEST(GameHost, AChairPastOvertimeIsPlayedForWithAutoPlayAnnounced) {
  Harness h(Options(1, 3));
  h.Enter(1, 0, 0);
  h.Start(1);
  CMainGameRules& r = *h.host.Referee(0);
  // Robots move until the client's turn.
  for (int i = 0; i < 10 && r.GetCurrentChair() != 0; ++i) h.AdvanceTo(h.host.NextDueMs());
  ASSERT_EQ(r.GetCurrentChair(), 0);
  // If the client moves first, the clock still reads 1000 and its turn counts from the end of the
  // hold at 5000. If robots moved before it, the clock is already past that and the turn begins
  // now.
  const uint64_t turnStart = std::max<uint64_t>(h.now, 1000 + 4000);
  // Comes to 2 * 6 * 1000 + 10000 = 22000 ms after the turn begins.
  const uint64_t overtime = 2 * (kTurnSeconds + 1) * 1000 + 10000;
  EXPECT_EQ(h.host.NextDueMs(), turnStart + overtime);
  // The client says its clock ran out before its limit: nothing yet.
  h.now = turnStart + (kTurnSeconds + 1) * 1000 - 1;
  const game::Seat seat = h.SeatOf(1);
  EXPECT_EQ(h.Send(1, GR_GAME_MESSAGE, GameMessage(kRoom, seat.user, GM_TURN_OVERTIME, {}), false).size(),
            0u);
  EXPECT_TRUE(h.AdvanceTo(turnStart + overtime - 1).empty());
  const auto out = h.AdvanceTo(turnStart + overtime);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].code, GN_GAME_MESSAGE);
  // A head of 20 bytes whose last word is the body length, 4, then the body: the chair, here 0.
  EXPECT_EQ(out[0].data, Words({kRoom, 5001, GM_AUTO_PLAY_ON, 0, 4, 0}, 24));
  EXPECT_TRUE(out[1].code == GN_PLAY_CARDS || out[1].code == GN_PASS);
  // A pass keeps its chair at offset 8, a play at 12.
  EXPECT_EQ(WordAt(out[1].data, out[1].code == GN_PASS ? 8 : 12), 0) << "the move is chair 0's";
  EXPECT_NE(r.GetChairFlags(0) & 0x10, 0u) << "auto-play shows in the chair flags";
  // From now on the chair moves a robot's delay after its turn begins.
  for (int i = 0; i < 10 && r.GetCurrentChair() != 0 && h.host.IsPlaying(0); ++i)
    h.AdvanceTo(h.host.NextDueMs());
  // The game may have ended while the host was moving, and there is then no turn to time.
  if (h.host.IsPlaying(0)) {
    EXPECT_EQ(h.host.NextDueMs(), h.now + 800);
  }
  // Switching auto-play off is echoed and hands the turns back.
  const auto off =
      h.Send(1, GR_GAME_MESSAGE, GameMessage(kRoom, seat.user, GM_AUTO_PLAY_OFF, ChairWord(0)), false);
  // The request asked for no reply, so the single message is the echo.
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].data, Words({kRoom, 5001, GM_AUTO_PLAY_OFF, 0, 4, 0}, 24));
  EXPECT_EQ(r.GetChairFlags(0) & 0x10, 0u);
  if (h.host.IsPlaying(0) && r.GetCurrentChair() == 0) {
    // The clock has not moved since the turn began, so counting from `now` is the same as counting
    // from the start of the turn.
    EXPECT_EQ(h.host.NextDueMs(), h.now + overtime);
  }
}

TEST(GameHost, TheClientsOvertimeReportAfterItsLimitHasTheServerMoveAtOnce) {
  Harness h(Options(1, 3));
  h.Enter(1, 0, 0);
  h.Start(1);
  CMainGameRules& r = *h.host.Referee(0);
  for (int i = 0; i < 10 && r.GetCurrentChair() != 0; ++i) h.AdvanceTo(h.host.NextDueMs());
  ASSERT_EQ(r.GetCurrentChair(), 0);
  const uint64_t turnStart = std::max<uint64_t>(h.now, 5000);
  // Exactly at the limit, which must already be enough: with a turn that began at 5000 this is
  // 11000, far ahead of the host's own deadline at 27000.
  h.now = turnStart + (kTurnSeconds + 1) * 1000;
  const auto out = h.Send(1, GR_GAME_MESSAGE, GameMessage(kRoom, 5001, GM_TURN_OVERTIME, {}), false);
  // The announcement and the move both come out of the request itself, without a tick.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(WordAt(out[0].data, 8), GM_AUTO_PLAY_ON);
  EXPECT_NE(r.GetCurrentChair(), 0);
}

// ---- Dropped clients ----

TEST(GameHost, AClientThatDropsIsPlayedForAndItsChairFreedAfterTheGame) {
  // The second table gives the dropped user somewhere else to try to sit while its old chair is
  // still held.
  Harness h(Options(2, 2));
  h.Enter(1, 0, 0);
  h.Enter(2, 0, 1);
  h.Start(1);
  h.Start(2);
  h.host.Disconnect(2, h.now);
  // Disconnect is called on the host directly, so its messages have to be collected here;
  // otherwise they would turn up in the next Send.
  const auto notes = h.host.TakeMessages();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].connection, 1u);
  EXPECT_EQ(notes[0].code, GN_PLAYER_OFFLINE);
  EXPECT_EQ(notes[0].data, Words({5002}, 4));
  EXPECT_NE(h.host.Referee(0)->GetChairFlags(1) & 0x20, 0u);
  // Its user is still seated while the server plays for it.
  h.host.Connect(4, h.now);
  EXPECT_EQ(h.Send(4, GR_ENTER_GAME, EnterRequest({5002, kRoom, 1, 0})).front().code, GE_OBJECT_EXISTS);
  // Connection 2 is left out of the list, so chair 1 is played by the host's clock.
  const auto all = h.PlayToEnd(0, {1});
  EXPECT_EQ(h.host.Record(0)->gamesFinished, 1);
  for (const HostMessage& m : all) EXPECT_NE(m.connection, 2u) << "nothing for the dropped client";
  const auto left = Of(all, GN_PLAYER_LEAVE);
  // The leave notice falls within the played-out game's messages and goes to the one client still
  // connected. Its second word is the chair, 1.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].data, Words({5002, 1, 0, 0, 0, 0, 0, 0}, 36));
  // Its chair can be taken again.
  h.host.Connect(3, h.now);
  EXPECT_EQ(h.Send(3, GR_ENTER_GAME, EnterRequest({5003, kRoom, 0, 1})).front().code, GE_ENTER_AS_PLAYER);
}

TEST(GameHost, LeavingBetweenGamesFreesTheChairAndTellsTheOthers) {
  Harness h(Options(1, 0));
  h.Enter(1, 0, 0);
  h.Enter(2, 0, 2);
  const auto out = h.Send(2, GR_LEAVE_TABLE, Words({5002}, 96));
  // On leaving, the notice to the others comes before the reply, unlike a move, where the reply is
  // first.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].code, GN_PLAYER_LEAVE);
  EXPECT_EQ(out[0].connection, 1u);
  EXPECT_EQ(out[0].data, Words({5002, 2, 0, 0, 0, 0, 0, 0}, 36));
  EXPECT_EQ(out[1].code, GE_SUCCESS);
  // The connection is still open after leaving, so it can enter again without another Connect, and
  // into the same chair.
  EXPECT_EQ(h.Send(2, GR_ENTER_GAME, EnterRequest({5002, kRoom, 0, 2})).front().code, GE_ENTER_AS_PLAYER);
  // A drop before any game frees the chair at once.
  h.host.Disconnect(1, h.now);
  const auto gone = h.host.TakeMessages();
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].connection, 2u);
  // The freed chair, 0. Connection 2 is the only one left to be told.
  EXPECT_EQ(WordAt(gone[0].data, 4), 0);
}

TEST(GameHost, TheTableStateAndGameDataAreTheViewersOwn) {
  Harness h(Options(1, 3));
  h.Enter(1, 0, 0);
  EXPECT_EQ(h.Send(1, GR_QUERY_TABLE_STATE, Ids32(h.SeatOf(1))).front().code, GE_SUCCESS);
  h.Start(1);
  // A running game changes the code of the answer, but the query is still answered.
  EXPECT_EQ(h.Send(1, GR_QUERY_TABLE_STATE, Ids32(h.SeatOf(1))).front().code, GE_GAME_RUNNING);
  const auto out = h.Send(1, GR_GET_GAME_DATA, Ids32(h.SeatOf(1)));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].data.size(), kTableInfoBytes);
  // Card table at 576, 32 bytes a card: id, ..., status at 16, owner at 20.
  int32_t own = 0, hidden = 0;
  // Each of the 108 cards counts as the viewer's, as hidden, or as neither. A card of another
  // chair with its id showing falls in the last group and makes the total of hidden cards too
  // small.
  for (size_t i = 0; i < 108; ++i) {
    const size_t at = 576 + 32 * i;
    if (WordAt(out[0].data, at + 20) == 0) {
      ++own;
      EXPECT_NE(WordAt(out[0].data, at), -1);
    } else if (WordAt(out[0].data, at) == -1) {
      ++hidden;
    }
  }
  // No time has passed since the deal and nobody has played, so the split must be 27 cards of the
  // viewer's own and 3 * 27 = 81 of the others.
  EXPECT_EQ(own, 27);
  EXPECT_EQ(hidden, 81) << "the other hands are hidden";
}

}  // namespace
