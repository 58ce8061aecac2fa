// The fake game server and the probe as programs, the way a person runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/peers/BotClient.h"
#include "tests/support/ChildProcess.h"

namespace {

// Thirty-two hex digits, so 16 bytes counting up from 00 to 0f. Server and probe both get it,
// except in the "wrong key" row, which changes the probe's side only.
const char kKeyHex[] = "000102030405060708090a0b0c0d0e0f";

using Child = support::ChildProcess;

std::string PortOf(const std::string& listening) {
  return listening.substr(listening.rfind(':') + 1);
}

TEST(PeerTools, ProbeReadsTheVersionFromTheStandaloneServer) {
  struct Case {
    const char* name;
    std::string script;  // empty: none
    const char* probeKey;
    std::string expected;
    int status;
  };
  // In the scripted reply the first two groups of four bytes are little-endian: 11000000 is 17 and
  // 02000000 is 2, the major and minor the probe prints. A refused frame leaves the request
  // waiting for its full second, which the probe reports as "bad frame"; garbage or a reset ends
  // the request early and gives "connection broken".
  const Case cases[] = {
      {"default reply", "", kKeyHex, "code=10 major=16 minor=1", 0},
      {"scripted reply", "reply 201001 10 11000000020000000000000000000000000000000000000000000000\n",
       kKeyHex, "code=10 major=17 minor=2", 0},
      {"silent server", "reply 201001 10 never\n", kKeyHex, "no reply: timed out", 1},
      {"wrong key", "", "ffffffffffffffffffffffffffffffff", "no reply: timed out", 1},
      {"refused frame", "reply 201001 10 badcrc\n", kKeyHex, "no reply: bad frame", 1},
      {"unreadable stream", "reply 201001 10 garbage\n", kKeyHex, "no reply: connection broken", 1},
      {"reset", "reply 201001 10 reset\n", kKeyHex, "no reply: connection broken", 1},
      {"closed", "reply 201001 10 close\n", kKeyHex, "no reply: connection closed by the server", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> serverArgs = {FAKE_GAME_SERVER, "--port", "0", "--key", kKeyHex};
    std::string scriptPath = ::testing::TempDir() + "/fake-server-script.txt";
    // The path is the same for each row and the file is rewritten. The temporary stream closes at
    // the end of its statement, so the script is complete on disk before the server starts.
    if (!c.script.empty()) {
      std::ofstream(scriptPath) << "# replies for the probe\n" << c.script;
      serverArgs.insert(serverArgs.end(), {"--script", scriptPath});
    }
    Child server(serverArgs);
    // Port 0 lets the kernel choose, so this line is where the test learns the port; the probe can
    // only be started after it was read.
    std::string listening = server.ReadLine();
    ASSERT_NE(listening.find("listening on 127.0.0.1:"), std::string::npos) << listening;
    Child probe({NET_PROBE, "--host", "127.0.0.1", "--port", PortOf(listening), "--key", c.probeKey,
                 "--timeout", "1"});
    EXPECT_EQ(probe.ReadLine(), c.expected);
    EXPECT_EQ(probe.Wait(), c.status);
  }
}

TEST(PeerTools, BadArgumentsAreRefused) {
  // An empty key, one too short, and one of the right length with digits that are not hex. The
  // probe checks its key before it connects, so nothing has to listen on port 1.
  for (const char* key : {"", "0011", "zz0102030405060708090a0b0c0d0e0f"}) {
    Child server({FAKE_GAME_SERVER, "--port", "0", "--key", key});
    EXPECT_EQ(server.Wait(), 2) << key;
    Child probe({NET_PROBE, "--host", "127.0.0.1", "--port", "1", "--key", key});
    EXPECT_EQ(probe.Wait(), 2) << key;
  }
  // Each row is added to a command line that is otherwise valid, so status 2 comes from the row
  // itself.
  const std::vector<std::vector<std::string>> hosting = {{"--tables", "0"},
                                                         {"--tables", "2", "--robots", "4"},
                                                         {"--tables", "2", "--turn-seconds", "0"},
                                                         {"--tables", "2", "--seed", "-1"},
                                                         {"--tables", "2", "--room", "x"},
                                                         {"--tables"},
                                                         {"--tables", "2", "--script", "/dev/null"},
                                                         {"--tables", "2", "--speed", "9"}};
  for (const auto& extra : hosting) {
    std::vector<std::string> args = {FAKE_GAME_SERVER, "--port", "0", "--key", kKeyHex};
    args.insert(args.end(), extra.begin(), extra.end());
    Child server(args);
    EXPECT_EQ(server.Wait(), 2) << extra.back();
  }
}

// The first game's hand of a bot at table 1 of a standalone server started
// with `seed`, after it played `games` whole games there with three robots.
std::vector<uint8_t> PlayAgainstStandaloneServer(const std::string& seed, int games) {
  Child server({FAKE_GAME_SERVER, "--port", "0", "--key", kKeyHex, "--room", "3", "--tables", "2", "--robots",
                "3", "--turn-seconds", "5", "--seed", seed, "--robot-delay-ms", "1", "--deal-hold-ms", "0"});
  const std::string listening = server.ReadLine();
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // returns a vector.
  EXPECT_NE(listening.find("listening on 127.0.0.1:"), std::string::npos) << listening;
  peers::BotOptions o;
  peers::ParseHexKey(kKeyHex, &o.key);
  o.port = static_cast<uint16_t>(std::stoi(PortOf(listening)));
  // Room 3 repeats the server's --room argument, and table 1 lies within its --tables 2.
  o.user = 42;
  o.room = 3;
  o.table = 1;
  o.games = games;
  // The hand is dug out of the stored notifications after the run, so they have to be kept.
  o.keepNotifications = true;
  peers::BotClient bot(o);
  EXPECT_TRUE(bot.Connect());
  EXPECT_TRUE(peers::RunBots({&bot}, 60000));
  const peers::BotReport& r = bot.report();
  EXPECT_TRUE(r.Passed());
  for (const std::string& p : r.problems) ADD_FAILURE() << p;
  EXPECT_EQ(r.games, games);
  EXPECT_EQ(r.chair, 0);
  // The first match ends the search, so the result belongs to the first game however many were
  // played. Bytes 80 up to 208 are 128 bytes of hand.
  for (const auto& [code, data] : r.notifications)
    if (code == 211040) return std::vector<uint8_t>(data.begin() + 80, data.begin() + 208);
  ADD_FAILURE() << "no game start";
  return {};
}

TEST(PeerTools, StandaloneServerHostsTablesThatPlayWholeGames) {
  // One run plays two games and the next only one; they can be compared because both return the
  // first game's hand. The last run changes nothing but the seed and must get another hand.
  const std::vector<uint8_t> first = PlayAgainstStandaloneServer("9", 2);
  EXPECT_EQ(PlayAgainstStandaloneServer("9", 1), first) << "the same seed deals the same hands";
  EXPECT_NE(PlayAgainstStandaloneServer("10", 1), first);
}

}  // namespace
