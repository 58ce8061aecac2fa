// A whole request through a proxy: the proxy socket opens the tunnel, hands
// its handle to the connection, and the connection's greeting and version
// request reach the fake game server and its answer comes back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/CipherStage.h"
#include "net/NetConnection.h"
#include "net/ProxySocket.h"
#include "platform/base/Bytes.h"
#include "tests/peers/FakeGameServer.h"
#include "tests/peers/FakeProxy.h"
#include "tests/peers/ProxyDaemon.h"

namespace {

using peers::DaemonKind;

// sizeof counts the terminator too, so the greeting is 20 characters plus a zero, 21 bytes in all.
const char kGreeting[] = "Hello! Game Channel.";
// 16 bytes match the 128 bits given to the connection. The fake server is built with the same key,
// which both ends need to understand each other.
const std::vector<uint8_t> kKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                   0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Asks the server for its version over the socket the proxy opened.
void ExpectVersionThrough(int sock, peers::FakeGameServer& server) {
  CNetConnection connection(kKey.data(), 128, CODEC_CIPHER_AES, 0, 1, 4000);
  // A failed ASSERT leaves only this helper, not the test that called it, so a loop over several
  // proxies goes on with its next case.
  ASSERT_NE(connection.Attach(sock, nullptr, 0, HANDSHAKE_GREETING, kGreeting, sizeof kGreeting, 10000,
                              "127.0.0.1", server.port(), 10),
            0);
  NetMessageInfo options;
  options.responseExpected = 1;
  NetMessage request;
  request.header.code = peers::kCheckVersionRequest;
  NetMessage reply;
  int timedOut = 0;
  ASSERT_EQ(connection.SendRequest(options, request, &reply, &timedOut, 5000, 0, 0, 1), 1);
  // The checks below read the reply through this copy, after the connection has been closed.
  NetMessagePtr held(new NetMessage(reply));
  connection.Close();
  EXPECT_EQ(held->header.code, peers::kCheckVersionResult);
  // The length is asserted before the two 32-bit values at offsets 0 and 4 are read, so a short
  // reply ends the helper here.
  ASSERT_EQ(held->length, 28);
  EXPECT_EQ(plat::GetU32(held->data, 0), 16u);
  EXPECT_EQ(plat::GetU32(held->data, 4), 1u);
  auto greetings = server.Greetings();
  ASSERT_EQ(greetings.size(), 1u);
  // On the wire the greeting follows its own length, a 32-bit value with the low byte first: 21,
  // 0, 0, 0 and then the 21 bytes, terminator included.
  std::vector<uint8_t> greeting{21, 0, 0, 0};
  greeting.insert(greeting.end(), kGreeting, kGreeting + sizeof kGreeting);
  EXPECT_EQ(greetings[0], greeting);
  EXPECT_TRUE(server.Faults().empty());
}

TEST(ProxyConnectionTest, VersionRequestThroughTheFakeProxy) {
  peers::FakeGameServer server(kKey);
  ASSERT_TRUE(server.Start());
  // Only the size of the name is used. The proxy waits for 9 + 12 + 1 = 22 bytes: version,
  // command, two port bytes, four address bytes and the end of an empty user id, then the name and
  // its terminator.
  const std::vector<uint8_t> name{'g', 'a', 'm', 'e', '.', 'i', 'n', 'v', 'a', 'l', 'i', 'd'};
  peers::FakeProxy proxy;
  // SOCKS4A: the request with the name, then the grant.
  ASSERT_TRUE(proxy.Start({{{9 + name.size() + 1, false, {0x00, 0x5A, 0, 0, 0, 0, 0, 0}}}, server.port()}));
  CProxyConnectSocket socket;
  // Names under .invalid are reserved and never resolve, so this connection can work only if the
  // name goes to the proxy unresolved.
  ASSERT_EQ(socket.ConnectWithTimeout("game.invalid", server.port(), PROXY_SOCKS4A, "127.0.0.1", proxy.Port(),
                                      nullptr, nullptr, 5),
            1);
  ExpectVersionThrough(socket.Detach(), server);
}

TEST(ProxyConnectionTest, VersionRequestThroughEachRealProxy) {
  struct Case {
    const char* name;
    DaemonKind kind;
    const char* user;  // demanded by the proxy and sent by the client
    int type;
  } cases[] = {
      {"microsocks", DaemonKind::kMicrosocks, nullptr, PROXY_SOCKS5},
      {"microsocks with user and password", DaemonKind::kMicrosocks, "player", PROXY_SOCKS5},
      {"dante socks4", DaemonKind::kDante, nullptr, PROXY_SOCKS4},
      {"dante socks5", DaemonKind::kDante, nullptr, PROXY_SOCKS5},
      {"tinyproxy with basic authentication", DaemonKind::kTinyproxy, "player", PROXY_HTTP},
      {"ncat", DaemonKind::kNcatHttp, nullptr, PROXY_HTTP},
      {"ncat with basic authentication", DaemonKind::kNcatHttp, "player", PROXY_HTTP},
  };
  // Absent programs are collected instead of ending the test, so the installed ones are still
  // tried. The skip is reported after the loop, and a failure recorded earlier still counts as a
  // failure.
  std::string missing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (peers::ProxyDaemon::Program(c.kind).empty()) {
      missing += std::string(" ") + c.name;
      continue;
    }
    // Each case gets its own server, because the helper expects exactly one greeting in the
    // server's record.
    peers::FakeGameServer server(kKey);
    ASSERT_TRUE(server.Start());
    // A null user becomes empty strings for the daemon, while the client below passes the null on
    // and so sends no credentials.
    peers::ProxyDaemon daemon(c.kind, c.user ? c.user : "", c.user ? "s3cret" : "");
    ASSERT_TRUE(daemon.Start()) << daemon.Error();
    CProxyConnectSocket socket;
    ASSERT_EQ(socket.ConnectWithTimeout("127.0.0.1", server.port(), c.type, "127.0.0.1", daemon.Port(),
                                        c.user, c.user ? "s3cret" : nullptr, 5),
              1)
        << daemon.Log();
    ExpectVersionThrough(socket.Detach(), server);
  }
  if (!missing.empty()) GTEST_SKIP() << "proxy programs not installed:" << missing;
}

}  // namespace
