// Whole games over loopback: bot clients against the stand-in server, which
// hosts the tables and plays under the table referee.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/Clock.h"
#include "platform/net/Socket.h"
#include "tests/peers/BotClient.h"
#include "tests/peers/FakeGameServer.h"
#include "tests/peers/GameProtocol.h"
#include "tests/peers/Loopback.h"

namespace {

using namespace peers;

const std::vector<uint8_t> kKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                   0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
constexpr int32_t kRoom = 7;
constexpr uint32_t kBotWaitMs = 60000;

// Options for a server that runs tables itself. The one-millisecond robot delay and zero deal hold
// keep games short in real time, and the seed is the same for each test; the overtime test
// overrides the times afterwards.
ServerOptions HostingOptions(int32_t tables, int32_t robots) {
  ServerOptions options;
  options.key = kKey;
  GameHostOptions host;
  host.roomId = kRoom;
  host.tables = tables;
  host.robotsPerTable = robots;
  host.robotDelayMs = 1;
  host.dealHoldMs = 0;
  host.seed = 20251219;
  options.host = host;
  return options;
}

std::unique_ptr<BotClient> MakeBot(uint16_t port, uint32_t user, int32_t table, int32_t chair,
                                   int games = 1) {
  BotOptions o;
  o.key = kKey;
  o.port = port;
  o.user = user;
  o.room = kRoom;
  o.table = table;
  o.chair = chair;
  o.games = games;
  return std::make_unique<BotClient>(o);
}

// A client written out by hand, for what a well-behaved bot never sends.
class RawClient {
 public:
  // The object owns the socket and closes it on destruction. The test with many clients keeps them
  // behind unique_ptr, so a growing vector never copies one.
  explicit RawClient(uint16_t port, std::vector<uint8_t> key = kKey)
      : fd_(ConnectToLoopback(port)), key_(std::move(key)) {}
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool Write(const std::vector<uint8_t>& bytes) {
    // One send may take just part of the bytes, so the loop goes on from where the last one
    // stopped. A negative count ends it, perhaps with some of the bytes already sent.
    for (size_t at = 0; at < bytes.size();) {
      int error = 0;
      const long n = plat::SendSome(fd_, bytes.data() + at, bytes.size() - at, &error);
      if (n < 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Has to come before the first frame on the connection; a wrong greeting makes the server close
  // it even when a good request follows.
  bool Greet() { return Write(std::vector<uint8_t>(GreetingBytes().begin(), GreetingBytes().end())); }
  // Builds the frames without sending them, so that a test can batch many requests into one write.
  // Each call takes the next id and moves sequence_ on, so the bytes must go out in the order they
  // were built.
  std::vector<uint8_t> RequestBytes(int32_t code, const std::vector<uint8_t>& data, bool expect = true) {
    std::vector<uint8_t> out;
    AppendFrames(out, kFrameMessage, ++ids_, &sequence_, EncodeMessage(key_, code, data), kMaxChunkBytes,
                 false, expect ? 1 : 0);
    return out;
  }
  bool Request(int32_t code, const std::vector<uint8_t>& data, bool expect = true) {
    return Write(RequestBytes(code, data, expect));
  }
  // The next reply, skipping notifications; nothing when none came in time
  // or the connection ended.
  std::optional<DecodedMessage> Reply(uint32_t ms) {
    // The deadline is fixed once, so a stream of notifications cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (!replies_.empty()) {
        DecodedMessage m = std::move(replies_.front());
        replies_.erase(replies_.begin());
        return m;
      }
      // The queue is looked at before closed_, so replies that arrived ahead of the end of the
      // connection are still handed out. A Pump that returns true may have brought no reply, hence
      // the loop.
      if (closed_ || !Pump(deadline)) return std::nullopt;
    }
  }
  // True when the server ends the connection within `ms`.
  bool ClosedWithin(uint32_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body is empty because Pump does the work; replies read meanwhile stay queued for Reply.
    while (!closed_ && Pump(deadline)) {
    }
    return closed_;
  }

 private:
  // Reads what arrives before the deadline; false when time ran out.
  bool Pump(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a whole millisecond truncates to 0 and counts as time run out. The check also
    // keeps a negative timeout from poll, which would block without limit.
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    uint8_t buffer[65536];
    const long n = ReceiveBytes(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      // Zero bytes means the peer ended the stream. On an error errno decides: EAGAIN leaves the
      // connection open and the caller polls again, other values mark it closed. Both return true,
      // since time has not run out.
      closed_ = n == 0 || errno != EAGAIN;
      return true;
    }
    FrameReader::Result frames;
    // A read can end in the middle of a frame, so the reader is a member that lives from one read
    // to the next.
    reader_.Feed(buffer, static_cast<size_t>(n), &frames);
    for (auto& m : frames.messages) {
      DecodedMessage d;
      std::string fault;
      // Frames of other types and replies that do not decode are dropped here, so a reply under a
      // wrong key shows up as a timeout in Reply.
      if (m.type == kFrameResponse && DecodeMessage(key_, m.encoded, 1 << 20, &d, &fault))
        replies_.push_back(d);
    }
    return true;
  }

  int fd_;
  std::vector<uint8_t> key_;
  int32_t ids_ = 0;
  int32_t sequence_ = 0;
  FrameReader reader_{1u << 24};
  std::vector<DecodedMessage> replies_;
  bool closed_ = false;
};

// Leaves host unset, which gives a server without tables; unlike a hosting one it keeps a
// connection after an undecodable message.
ServerOptions ScriptedOptions() {
  ServerOptions options;
  options.key = kKey;
  return options;
}

void ExpectPassed(const BotClient& bot) {
  const BotReport& r = bot.report();
  EXPECT_TRUE(r.done);
  for (const std::string& p : r.problems) ADD_FAILURE() << "chair " << r.chair << ": " << p;
}

TEST(GameServer, FourBotClientsPlayWholeGames) {
  FakeGameServer server(HostingOptions(1, 0));
  ASSERT_TRUE(server.Start());
  std::vector<std::unique_ptr<BotClient>> bots;
  std::vector<BotClient*> run;
  for (int32_t chair = 0; chair < 4; ++chair) {
    bots.push_back(MakeBot(server.port(), 5001 + static_cast<uint32_t>(chair), 0, chair, 2));
    ASSERT_TRUE(bots.back()->Connect());
    run.push_back(bots.back().get());
  }
  ASSERT_TRUE(RunBots(run, kBotWaitMs));
  int64_t moves = 0;
  for (const auto& bot : bots) {
    ExpectPassed(*bot);
    EXPECT_EQ(bot->report().games, 2);
    EXPECT_EQ(bot->report().refused, 0);
    moves += bot->report().plays + bot->report().passes;
  }
  // The lambda returns a copy, so the record can be checked after WithHost has finished with the
  // host.
  const TableRecordOfPlay record = server.WithHost([](GameHost& h) { return *h.Record(0); });
  EXPECT_EQ(record.gamesFinished, 2);
  EXPECT_EQ(record.refusals, 0);
  EXPECT_EQ(record.serverMoves, 0) << "every move came from a client";
  EXPECT_EQ(record.plays + record.passes, moves);
  // Every chair got the same result apart from its own winning-side word.
  for (size_t game = 0; game < 2; ++game) {
    std::vector<uint8_t> first = bots[0]->report().results[game];
    for (const auto& bot : bots) {
      std::vector<uint8_t> other = bot->report().results[game];
      // The word at 52 may differ by chair, so it is zeroed in both copies before comparing; the
      // reports themselves stay as they were.
      plat::PutU32(first.data(), 52, 0);
      plat::PutU32(other.data(), 52, 0);
      EXPECT_EQ(other, first);
    }
  }
}

TEST(GameServer, OneBotClientPlaysWithThreeRobots) {
  FakeGameServer server(HostingOptions(2, 3));
  ASSERT_TRUE(server.Start());
  auto bot = MakeBot(server.port(), 6001, 1, -1, 3);
  ASSERT_TRUE(bot->Connect());
  ASSERT_TRUE(RunBots({bot.get()}, kBotWaitMs));
  ExpectPassed(*bot);
  EXPECT_EQ(bot->report().chair, 0) << "robots take the highest chairs";
  EXPECT_EQ(bot->report().games, 3);
  const TableRecordOfPlay record = server.WithHost([](GameHost& h) { return *h.Record(1); });
  EXPECT_EQ(record.gamesFinished, 3);
  EXPECT_EQ(record.refusals, 0);
  EXPECT_GT(record.serverMoves, 0);
  EXPECT_EQ(server.WithHost([](GameHost& h) { return h.Record(0)->gamesFinished; }), 0)
      << "the other table waits";
}

// ---- Many connections ----

TEST(GameServer, ManyClientsAreServedAtOnceAndNoneEvictsAnother) {
  FakeGameServer server(ScriptedOptions());
  ASSERT_TRUE(server.Start());
  constexpr int kClients = 64;
  std::vector<std::unique_ptr<RawClient>> clients;
  // All 64 clients send before any reply is read, so their connections are open together rather
  // than served one after another.
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(clients.back()->Greet());
    ASSERT_TRUE(clients.back()->Request(kCheckVersionRequest, {}));
  }
  for (auto& c : clients) {
    auto reply = c->Reply(5000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->code, kCheckVersionResult);
  }
  EXPECT_EQ(server.OpenConnections(), static_cast<size_t>(kClients));
  // The first still speaks after all the others came.
  ASSERT_TRUE(clients.front()->Request(kCheckVersionRequest, {}));
  EXPECT_TRUE(clients.front()->Reply(5000).has_value());
  EXPECT_TRUE(server.Faults().empty());
}

TEST(GameServer, AClientThatNeverReadsIsDroppedWithoutStallingTheOthers) {
  ServerOptions options = ScriptedOptions();
  // 300 replies of 60000 bytes come to 18,000,000, far above this limit of 1,048,576, so the queue
  // overflows even after socket buffers take their share.
  options.maxQueuedBytes = 1u << 20;
  FakeGameServer server(options);
  Reply big;
  big.code = 10;
  big.data.assign(60000, 0x6B);
  server.SetDefaultReply(200001, big);
  ASSERT_TRUE(server.Start());
  RawClient stuck(server.port());
  ASSERT_TRUE(stuck.Greet());
  std::vector<uint8_t> requests;
  for (int i = 0; i < 300; ++i) {
    const auto one = stuck.RequestBytes(200001, {});
    requests.insert(requests.end(), one.begin(), one.end());
  }
  ASSERT_TRUE(stuck.Write(requests));
  RawClient other(server.port());
  ASSERT_TRUE(other.Greet());
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(other.Request(kCheckVersionRequest, {}));
    ASSERT_TRUE(other.Reply(2000).has_value()) << "answered while the other client does not read";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  }
  // The count falls to 1 when the stuck client is dropped and the other remains. The drop happens
  // in the server's own time, so the test waits for it before reading the faults.
  ASSERT_TRUE(server.WaitForOpenConnections(1, 5000));
  const auto faults = server.Faults();
  EXPECT_NE(std::find(faults.begin(), faults.end(), "send queue over 1048576 bytes"), faults.end());
  EXPECT_TRUE(stuck.ClosedWithin(5000));
}

// However many unfinished messages a client starts, the server holds one;
// a request whose stage claims 1 GiB is refused and allocates nothing.
TEST(GameServer, WhatAClientCanMakeTheServerHoldIsBounded) {
  for (bool hosting : {false, true}) {
    SCOPED_TRACE(hosting ? "hosting" : "scripted");
    FakeGameServer server(hosting ? HostingOptions(1, 0) : ScriptedOptions());
    ASSERT_TRUE(server.Start());
    RawClient flood(server.port());
    ASSERT_TRUE(flood.Greet());
    std::vector<uint8_t> bytes;
    int32_t sequence = 0;
    // Each pass frames 8000 bytes under a new id and keeps the first half, so 3000 messages are
    // begun and none ends.
    for (int32_t id = 1; id <= 3000; ++id) {
      std::vector<uint8_t> two;
      AppendFrames(two, kFrameMessage, 100000 + id, &sequence, std::vector<uint8_t>(8000, 0x33));
      bytes.insert(bytes.end(), two.begin(), two.begin() + static_cast<std::ptrdiff_t>(two.size() / 2));
    }
    ASSERT_TRUE(flood.Write(bytes));  // 12 MB of messages that never end
    ASSERT_TRUE(flood.Request(kCheckVersionRequest, {}));
    // This request follows the flood on the same connection, so its reply shows that the server
    // has read past the flood before the held bytes are measured.
    ASSERT_TRUE(flood.Reply(10000).has_value());
    EXPECT_LE(server.HeldInputBytes(), 2 * (kMaxFrameLength + 4));

    // A 58-byte request whose compress stage claims 1 GiB.
    std::vector<uint8_t> claim(58, 0);
    plat::PutU32(claim.data(), 4, 38);
    plat::PutU32(claim.data(), 16, 38);
    plat::PutU32(claim.data(), 20, kStageZlib);
    plat::PutU32(claim.data(), 24, 1u << 30);
    plat::PutU32(claim.data(), 36, 18);
    claim[40] = 0x78;
    claim[41] = 0x9C;
    std::vector<uint8_t> frame;
    AppendFrames(frame, kFrameMessage, 7, &sequence, claim, kMaxChunkBytes, false, 1);
    ASSERT_TRUE(flood.Write(frame));
    if (hosting) {
      EXPECT_TRUE(flood.ClosedWithin(5000)) << "a hosting server drops the client at its first fault";
    } else {
      ASSERT_TRUE(flood.Request(kCheckVersionRequest, {}));
      EXPECT_TRUE(flood.Reply(5000).has_value()) << "a scripted server reads on";
    }
    // Both branches wait for a close or a later reply, so the claim has been handled before the
    // faults are read; 7 is the id given to its frame.
    const auto faults = server.Faults();
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults.back(), "undecodable message 7: stage claims 1073741824 bytes");
  }
}

// Bad bytes end only the connection that sent them; the tables play on.
TEST(GameServer, BadInputEndsOnlyItsConnectionWhileOtherTablesPlay) {
  FakeGameServer server(HostingOptions(3, 0));
  ASSERT_TRUE(server.Start());
  std::vector<std::unique_ptr<BotClient>> bots;
  std::vector<BotClient*> run;
  for (int32_t chair = 0; chair < 4; ++chair) {
    bots.push_back(MakeBot(server.port(), 7001 + static_cast<uint32_t>(chair), 0, chair, 3));
    ASSERT_TRUE(bots.back()->Connect());
    run.push_back(bots.back().get());
  }
  std::atomic<bool> finished{false};
  std::thread players([&] { finished = RunBots(run, kBotWaitMs); });

  const std::vector<uint8_t> greeting(GreetingBytes().begin(), GreetingBytes().end());
  // Each result goes to a fresh connection, so id and sequence start over in each call.
  auto frameOf = [](int32_t type, std::vector<uint8_t> encoded, bool badCrc = false) {
    std::vector<uint8_t> out;
    int32_t sequence = 0;
    AppendFrames(out, type, 1, &sequence, encoded, kMaxChunkBytes, badCrc, 1);
    return out;
  };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> wrongGreeting = greeting;
  wrongGreeting[5] = 'J';
  std::vector<uint8_t> badLength = {0xFF, 0xFF, 0, 0, 1, 2, 3, 4};
  std::vector<uint8_t> otherKey(16, 0x99);
  std::vector<uint8_t> big(100000, 0x44);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // One thing is wrong per case, after a good greeting in all but the first, so the close can be
  // put down to it.
  const Case cases[] = {
      {"a wrong greeting", cat(wrongGreeting, frameOf(1, EncodeMessage(kKey, kCheckVersionRequest, {})))},
      {"a length word no frame has", cat(greeting, badLength)},
      {"a bad CRC", cat(greeting, frameOf(1, EncodeMessage(kKey, kCheckVersionRequest, {}), true))},
      {"another key", cat(greeting, frameOf(1, EncodeMessage(otherKey, kCheckVersionRequest, {})))},
      {"a response frame", cat(greeting, frameOf(2, EncodeMessage(kKey, kCheckVersionRequest, {})))},
      {"a message over the limit", cat(greeting, frameOf(1, EncodeMessage(kKey, kCheckVersionRequest, big)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t faults = server.Faults().size();
    RawClient bad(server.port());
    ASSERT_TRUE(bad.Write(c.bytes));
    EXPECT_TRUE(bad.ClosedWithin(5000));
    EXPECT_GT(server.Faults().size(), faults);
  }
  // A well-framed record for a seat not its own is refused, and the
  // connection stays.
  RawClient stranger(server.port());
  ASSERT_TRUE(stranger.Greet());
  ASSERT_TRUE(stranger.Request(game::GR_ENTER_GAME, game::EnterRequest({8001, kRoom, 1, 0})));
  auto entered = stranger.Reply(5000);
  ASSERT_TRUE(entered.has_value());
  EXPECT_EQ(entered->code, game::GE_ENTER_AS_PLAYER);
  const int32_t card = 0;
  // The play names user 7001 at table 0, the seat of the first bot, while this connection entered
  // as 8001.
  ASSERT_TRUE(stranger.Request(game::GR_SEND_PLAY,
                               game::PlayRequest({7001, kRoom, 0, 0}, 3, 1, 0, 0, std::span(&card, 1))));
  auto refused = stranger.Reply(5000);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->code, game::GE_AUTH_FAILED);
  ASSERT_TRUE(stranger.Request(kCheckVersionRequest, {}));
  EXPECT_TRUE(stranger.Reply(5000).has_value());

  players.join();
  EXPECT_TRUE(finished);
  for (const auto& bot : bots) {
    ExpectPassed(*bot);
    EXPECT_EQ(bot->report().games, 3);
  }
  // The stranger's refused play is not counted against table 0.
  EXPECT_EQ(server.WithHost([](GameHost& h) { return h.Record(0)->refusals; }), 0);
}

// ---- Time ----

// A client that never moves is played for once its turn passes the
// overtime, and auto-play is announced; in virtual time this takes no wait.
TEST(GameServer, AClientThatNeverMovesIsPlayedForAfterItsOvertime) {
  // Declared before the server so that it is destroyed after it; the options hold a plain pointer
  // to the clock.
  plat::VirtualClock clock;
  ServerOptions options = HostingOptions(1, 3);
  options.host->robotDelayMs = 800;
  options.host->dealHoldMs = 4000;
  options.host->turnSeconds = 30;
  options.clock = &clock;
  FakeGameServer server(options);
  ASSERT_TRUE(server.Start());
  BotOptions o;
  o.key = kKey;
  o.port = server.port();
  o.user = 9001;
  o.room = kRoom;
  o.silent = true;
  BotClient bot(o);
  ASSERT_TRUE(bot.Connect());
  std::atomic<bool> done{false};
  std::thread player([&] { done = RunBots({&bot}, kBotWaitMs); });
  // Each pass waits briefly for the game to finish, moves the clock 500 ms and wakes the server to
  // look at the new time. 20000 passes allow 10,000 virtual seconds, which bounds the loop if the
  // game hangs.
  for (int i = 0; i < 20000 && !server.WaitForGames(1, 1); ++i) {
    clock.Advance(500);
    server.Wake();
  }
  player.join();
  EXPECT_TRUE(done);
  ExpectPassed(bot);
  EXPECT_EQ(bot.report().games, 1);
  EXPECT_EQ(bot.report().plays + bot.report().passes, 0) << "a silent client";
  ASSERT_FALSE(bot.report().autoPlayOn.empty());
  EXPECT_EQ(bot.report().autoPlayOn.front(), 0);
  // The sum is 77000 ms of virtual time, 4000 of it the deal hold set above; a smaller reading
  // means the server moved too soon.
  EXPECT_GE(clock.MonotonicMs(), 1000u + 4000 + 72000) << "not before the overtime";
}

}  // namespace
