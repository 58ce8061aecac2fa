// Whole games over loopback: bot clients against the stand-in server, which
// hosts the tables and plays under the table referee.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/Bytes.h"
#include "tests/peers/BotClient.h"
#include "tests/peers/FakeGameServer.h"
#include "tests/peers/GameProtocol.h"

namespace {

using namespace peers;

const std::vector<uint8_t> kKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                   0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
constexpr int32_t kRoom = 7;
constexpr uint32_t kBotWaitMs = 60000;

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

}  // namespace
