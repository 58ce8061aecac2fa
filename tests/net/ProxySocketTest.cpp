/*
 * Drives the client side of SOCKS4, SOCKS4a, SOCKS5 and HTTP CONNECT over loopback against a fake
 * proxy that plays a list of steps, and checks the bytes sent, the errors reported and the stream
 * left to the owner. Blocking tests call ConnectWithTimeout and look at its 1 or 0. Notification
 * tests set the proxy, call Create, then Connect or ListenViaProxy, and pump the thread's messages
 * until a recording subclass has seen a callback. The fixture starts an echo server first; a fake
 * given its port relays to it, so text coming back proves the tunnel works past the proxy.
 */
#include "net/ProxySocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/KrxLog.h"
#include "net/ProxyHandshake.h"
#include "platform/base/Clock.h"
#include "platform/fs/Paths.h"
#include "tests/net/ProxyTestSupport.h"
#include "tests/peers/EchoServer.h"
#include "tests/peers/FakeProxy.h"
#include "tests/peers/Loopback.h"

namespace {

using peers::ProxyScript;
using peers::ProxyStep;
using proxytest::Bytes;
using proxytest::Cat;
using proxytest::ExpectEcho;
using proxytest::Hex;
using proxytest::PumpUntil;
using proxytest::ReceiveText;

// High byte first, as SOCKS requests carry a port: 31159 is 0x79B7 and gives {0x79, 0xB7}.
std::vector<uint8_t> Port(uint16_t port) {
  return {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
}

// Records what the proxy socket tells its owner.
class RecordingProxySocket : public CProxySocket {
 public:
  void OnSend(int error) override {
    // A send notification alone proves nothing about the tunnel, so the flag also needs the
    // handshake to have succeeded. The failure tests rely on it staying false.
    if (error == 0 && HandshakeSucceeded()) connected = true;
  }
  // Zero means that nothing has failed yet; the pumps below wait for this to become nonzero.
  void OnProxyOperationFailed(int operation) override { failedOperation = operation; }
  void OnProxyListenFinished(uint32_t, uint16_t) override {}
  bool connected = false;
  int failedOperation = 0;
};

class ProxySocketTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use echo_.Port() without
  // checking it.
  void SetUp() override { ASSERT_TRUE(echo_.Start()); }

  // Starts the fake proxy with steps and a relay to the echo server.
  void StartProxy(std::vector<ProxyStep> steps, bool relay = true) {
    // Without a relay the script gets port 0, and the fake has nothing to pass the stream on to
    // once its steps are done.
    ASSERT_TRUE(proxy_.Start(ProxyScript{std::move(steps), relay ? echo_.Port() : uint16_t{0}}));
  }

  peers::EchoServer echo_;
  peers::FakeProxy proxy_;
};

std::vector<uint8_t> Socks5Ipv4Reply() {
  return Hex("05 00 00 01 7F 00 00 01 04 38");
}

TEST_F(ProxySocketTest, ConnectsThroughEachKindAndCarriesTheStream) {
  const uint16_t port = echo_.Port();
  const std::string target = "127.0.0.1";
  const std::string hostPort = target + ":" + std::to_string(port);
  const auto socks5Request = Cat(Hex("05 01 00 01 7F 00 00 01"), Port(port));
  const auto http = Bytes("CONNECT " + hostPort + " HTTP/1.1\r\nHost: " + hostPort + "\r\n\r\n");
  // Basic credentials are the Base64 form of user:password, so user u with password p becomes
  // dTpw. The expected request carries the same token in two headers, and their order counts
  // because whole requests are compared.
  const auto httpAuth = Bytes("CONNECT " + hostPort + " HTTP/1.1\r\nHost: " + hostPort +
                              "\r\nAuthorization: Basic dTpw\r\nProxy-Authorization: Basic dTpw\r\n\r\n");
  const auto ok200 = Bytes("HTTP/1.1 200 Connection established\r\n\r\n");
  struct Case {
    const char* name;
    int type;
    const char* user;
    // The leading number of a SOCKS step is the length of the request it waits for: 9 for SOCKS4
    // with an empty user, 3 for a greeting with one method, 10 for an IPv4 request. If a request
    // changes its length, the step has to change with it.
    std::vector<ProxyStep> steps;
  } cases[] = {
      {"socks4", PROXY_SOCKS4, nullptr, {{9, false, Hex("00 5A 00 00 00 00 00 00")}}},
      {"socks5", PROXY_SOCKS5, nullptr, {{3, false, Hex("05 00")}, {10, false, Socks5Ipv4Reply()}}},
      {"socks5 with user and password",
       PROXY_SOCKS5,
       "u",
       {{4, false, Hex("05 02")}, {5, false, Hex("01 00")}, {10, false, Socks5Ipv4Reply()}}},
      {"http", PROXY_HTTP, nullptr, {{0, true, ok200}}},
      {"http with basic authentication", PROXY_HTTP, "u", {{0, true, ok200}}},
      {"socks5, replies byte by byte",
       PROXY_SOCKS5,
       nullptr,
       {{3, false, Hex("05 00"), true}, {10, false, Socks5Ipv4Reply(), true}}},
      {"http, reply byte by byte", PROXY_HTTP, nullptr, {{0, true, ok200, true}}},
  };
  // Matched to cases by index, so a new case needs its entry at the same place here. The
  // byte-by-byte cases repeat earlier requests, because a reply cut into pieces must not change
  // what the client sends.
  const std::vector<std::vector<uint8_t>> requests[] = {
      {Cat(Cat(Hex("04 01"), Port(port)), Hex("7F 00 00 01 00"))},
      {Hex("05 01 00"), socks5Request},
      {Hex("05 02 02 00"), Hex("01 01 75 01 70"), socks5Request},
      {http},
      {httpAuth},
      {Hex("05 01 00"), socks5Request},
      {http},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    peers::FakeProxy proxy;
    ASSERT_TRUE(proxy.Start(ProxyScript{c.steps, port}));
    CProxyConnectSocket socket;
    // The password goes in for each case, even where the user is null. Those cases still expect a
    // greeting that offers method 00 alone and an HTTP request without credentials, so it is the
    // user that switches authentication on.
    ASSERT_EQ(socket.ConnectWithTimeout(target, port, c.type, "127.0.0.1", proxy.Port(), c.user, "p", 5), 1);
    // Comparing the whole list also catches a request too many, such as one sent twice after a
    // split reply.
    EXPECT_EQ(proxy.Requests(), requests[i]);
    ExpectEcho(socket, "through the tunnel");
  }
}

// Names under .invalid are reserved and never resolve, so a client that looked the name up itself
// could not connect. The fake relays to the echo server whatever name it is given.
TEST_F(ProxySocketTest, NamesGoToTheProxyToResolve) {
  const auto name = Bytes("game.invalid");
  struct Case {
    const char* name;
    int type;
    std::vector<ProxyStep> steps;
    std::vector<uint8_t> firstRequest;
  } cases[] = {
      {"socks4a",
       PROXY_SOCKS4A,
       {{22, false, Hex("00 5A 00 00 00 00 00 00")}},
       Cat(Cat(Hex("04 01 79 B7 00 00 00 01 00"), name), Hex("00"))},
      {"socks5", PROXY_SOCKS5, {{3, false, Hex("05 00")}, {19, false, Socks5Ipv4Reply()}}, Hex("05 01 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peers::FakeProxy proxy;
    ASSERT_TRUE(proxy.Start(ProxyScript{c.steps, echo_.Port()}));
    CProxyConnectSocket socket;
    ASSERT_EQ(socket.ConnectWithTimeout("game.invalid", 31159, c.type, "127.0.0.1", proxy.Port(), nullptr,
                                        nullptr, 5),
              1);
    auto requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], c.firstRequest);
    // SOCKS5 sends the name in its second request: address type 03, length 0x0C for the 12
    // letters, the name, then port 31159 as 79 B7. That makes 5 + 12 + 2 = 19 bytes, the count in
    // the step above.
    if (c.type == PROXY_SOCKS5) {
      EXPECT_EQ(requests[1], Cat(Cat(Hex("05 01 00 03 0C"), name), Hex("79 B7")));
    }
    ExpectEcho(socket, "named");
  }
}

TEST_F(ProxySocketTest, BytesAfterTheReplyStayForTheOwner) {
  // The proxy's reply and the first bytes of the tunnel arrive in one segment.
  struct Case {
    const char* name;
    int type;
    // Each reply's end has to be found from its own format. The SOCKS5 one names its address:
    // length 3, "abc" and port 00 50, so the reply is 4 + 1 + 3 + 2 = 10 bytes and SERVER starts
    // right after. The HTTP one ends at the empty line, beyond an extra header.
    std::vector<ProxyStep> steps;
  } cases[] = {
      {"socks4", PROXY_SOCKS4, {{9, false, Cat(Hex("00 5A 00 00 00 00 00 00"), Bytes("SERVER"))}}},
      {"socks5",
       PROXY_SOCKS5,
       {{3, false, Hex("05 00")}, {10, false, Cat(Hex("05 00 00 03 03 61 62 63 00 50"), Bytes("SERVER"))}}},
      {"http", PROXY_HTTP, {{0, true, Bytes("HTTP/1.0 200 OK\r\nVia: test\r\n\r\nSERVER")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peers::FakeProxy proxy;
    ASSERT_TRUE(proxy.Start(ProxyScript{c.steps, 0}));
    CProxyConnectSocket socket;
    ASSERT_EQ(
        socket.ConnectWithTimeout("127.0.0.1", 80, c.type, "127.0.0.1", proxy.Port(), nullptr, nullptr, 5),
        1);
    // A handshake that read too far would have swallowed part of these six bytes. The pump would
    // then run out of time and the shorter text would fail the comparison.
    EXPECT_EQ(ReceiveText(socket, 6), "SERVER");
  }
}

TEST_F(ProxySocketTest, EachFailureGivesItsErrorAndClosesTheSocket) {
  const auto request = Cat(Hex("05 01 00 01 7F 00 00 01"), Port(80));
  struct Case {
    const char* name;
    int type;
    // With credentials the greeting offers two methods and is 4 bytes long, without them 3. The
    // first step of each SOCKS5 case has to wait for the matching length.
    bool credentials;
    std::vector<ProxyStep> steps;
    int error;
  } cases[] = {
      {"socks4 rejected",
       PROXY_SOCKS4,
       false,
       {{9, false, Hex("00 5B 00 00 00 00 00 00")}},
       PROXY_ERROR_REQUEST_FAILED},
      {"socks5 no acceptable method",
       PROXY_SOCKS5,
       true,
       {{4, false, Hex("05 FF")}},
       PROXY_ERROR_AUTH_REQUIRED},
      {"socks5 unsupported method",
       PROXY_SOCKS5,
       true,
       {{4, false, Hex("05 01")}},
       PROXY_ERROR_AUTH_TYPE_UNSUPPORTED},
      {"socks5 wrong password",
       PROXY_SOCKS5,
       true,
       {{4, false, Hex("05 02")}, {5, false, Hex("01 01")}},
       PROXY_ERROR_AUTH_FAILED},
      {"socks5 proxy closes instead of judging the password",
       PROXY_SOCKS5,
       true,
       {{4, false, Hex("05 02")}},
       PROXY_ERROR_AUTH_FAILED},
      {"socks5 credentials asked, none set",
       PROXY_SOCKS5,
       false,
       {{3, false, Hex("05 02")}},
       PROXY_ERROR_NO_CREDENTIALS},
      {"socks5 refused",
       PROXY_SOCKS5,
       false,
       {{3, false, Hex("05 00")}, {10, false, Hex("05 05 00 01 00 00 00 00 00 00")}},
       PROXY_ERROR_REQUEST_FAILED},
      {"http 407",
       PROXY_HTTP,
       false,
       {{0, true, Bytes("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n")}},
       PROXY_ERROR_REQUEST_FAILED},
      {"http malformed status",
       PROXY_HTTP,
       false,
       {{0, true, Bytes("SSH-2.0-OpenSSH\r\n")}},
       PROXY_ERROR_REQUEST_FAILED},
      {"http closed before the empty line",
       PROXY_HTTP,
       false,
       {{0, true, Bytes("HTTP/1.1 200 OK\r\n")}},
       PROXY_ERROR_REQUEST_FAILED},
  };
  for (const auto& c : cases) {
    // The name is more than a label here: the fake closes the connection for names that contain
    // "close". Renaming a case can therefore change what it tests.
    SCOPED_TRACE(c.name);
    peers::FakeProxy proxy;
    // The fake keeps the connection open unless the case is about a close, so
    // each failure comes from the reply itself.
    bool closes = std::string(c.name).find("close") != std::string::npos;
    ASSERT_TRUE(proxy.Start(ProxyScript{c.steps, 0, closes}));
    // The recording socket is used rather than the blocking one because the callback's operation
    // and the exact error code are checked, not just a result of 0.
    RecordingProxySocket socket;
    if (c.credentials)
      socket.SetProxyWithAuth(c.type, "127.0.0.1", proxy.Port(), "u", "p");
    else
      socket.SetProxy(c.type, "127.0.0.1", proxy.Port());
    ASSERT_TRUE(socket.Create());
    // The result is not looked at, since these failures arrive later as a notification, while the
    // pump below dispatches messages.
    socket.Connect("127.0.0.1", 80);
    ASSERT_TRUE(PumpUntil([&] { return socket.failedOperation != 0; }));
    EXPECT_EQ(socket.failedOperation, PROXY_OP_CONNECT);
    EXPECT_EQ(socket.GetProxyError(), c.error);
    EXPECT_FALSE(socket.connected);
    EXPECT_EQ(socket.GetSocketHandle(), CAsyncSocket::INVALID_SOCKET);
    proxy.Stop();
  }
}

TEST_F(ProxySocketTest, FailuresAreLoggedWithoutTheCredentials) {
  char pattern[] = "/tmp/kvlm-proxylog-XXXXXX";
  // mkdtemp writes the final name over the X's, so pattern has to be a writable array and is
  // copied to home only afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string home = pattern;
  setenv("KVLM_HOME", home.c_str(), 1);
  plat::ResetProgramDirForTests();
  KrxLogTerm();
  // The length counts in the first case: the SOCKS5 password message is 01, a length byte, the 6
  // letters of "player", a length byte and these 13 characters, 1 + 1 + 6 + 1 + 13 = 22 bytes,
  // which is what its second step waits for.
  const std::string password = "hunter2secret";
  struct Case {
    int type;
    std::vector<ProxyStep> steps;
  } cases[] = {
      {PROXY_SOCKS5, {{4, false, Hex("05 02")}, {22, false, Hex("01 01")}}},
      {PROXY_HTTP, {{0, true, Bytes("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n")}}},
  };
  for (const auto& c : cases) {
    peers::FakeProxy proxy;
    ASSERT_TRUE(proxy.Start(ProxyScript{c.steps, 0}));
    RecordingProxySocket socket;
    socket.SetProxyWithAuth(c.type, "127.0.0.1", proxy.Port(), "player", password);
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", 80);
    ASSERT_TRUE(PumpUntil([&] { return socket.failedOperation != 0; }));
  }
  std::string log;
  // Gathers the contents of the files directly in the temporary directory, so the check does not
  // depend on the log's file name. It has to run before remove_all below.
  for (const auto& entry : std::filesystem::directory_iterator(home)) {
    std::ifstream in(entry.path(), std::ios::binary);
    log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The logger and the program directory are put back before the expectations, so the next test
  // does not write into a removed directory. The text to check is already in memory.
  KrxLogTerm();
  unsetenv("KVLM_HOME");
  plat::ResetProgramDirForTests();
  std::filesystem::remove_all(home);
  // Both failures must show up in the log. Otherwise the two searches for credentials would also
  // pass on an empty log.
  EXPECT_NE(log.find("error 5"), std::string::npos) << log;
  EXPECT_NE(log.find("error 2"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  // The Base64 token hides the password from the plain search above, so a logged HTTP header would
  // be caught only here.
  EXPECT_EQ(log.find(BasicAuthToken("player", password)), std::string::npos) << log;
}

// Records the two replies of a BIND.
class ListeningProxySocket : public CProxySocket {
 public:
  void OnProxyOperationFailed(int operation) override { failedOperation = operation; }
  // Comes with the first reply, which tells where the proxy listens. The second reply, sent when
  // the peer has connected, shows up as OnAccept.
  void OnProxyListenFinished(uint32_t a, uint16_t p) override {
    address = a;
    port = p;
  }
  void OnAccept(int error) override { accepted = error == 0; }
  int failedOperation = 0;
  uint32_t address = 0;
  uint16_t port = 0;
  bool accepted = false;
};

TEST_F(ProxySocketTest, ListenThroughTheProxyHandsTheConnectionOver) {
  struct Case {
    const char* name;
    int type;
    // The last step waits for 0 bytes: the second BIND reply follows without another request from
    // the client.
    std::vector<ProxyStep> steps;
    std::vector<uint8_t> bindRequest;
  } cases[] = {
      {"socks4",
       PROXY_SOCKS4,
       {{9, false, Hex("00 5A 1F 90 00 00 00 00")}, {0, false, Hex("00 5A 00 00 0A 00 00 02")}},
       Hex("04 02 00 00 0A 00 00 02 00")},
      {"socks5",
       PROXY_SOCKS5,
       {{3, false, Hex("05 00")},
        {10, false, Hex("05 00 00 01 0A 00 00 09 1F 90")},
        {0, false, Hex("05 00 00 01 0A 00 00 02 C0 00")}},
       Hex("05 02 00 01 0A 00 00 02 00 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peers::FakeProxy proxy;
    ASSERT_TRUE(proxy.Start(ProxyScript{c.steps, echo_.Port()}));
    ListeningProxySocket socket;
    socket.SetProxy(c.type, "127.0.0.1", proxy.Port());
    ASSERT_TRUE(socket.Create());
    ASSERT_EQ(socket.ListenViaProxy(0x0A000002), 1);  // the peer expected at 10.0.0.2
    // Waiting for either outcome lets a failure end the pump at once instead of after its 5
    // seconds; the next line tells which one it was.
    ASSERT_TRUE(PumpUntil([&] { return socket.accepted || socket.failedOperation; }));
    EXPECT_EQ(socket.failedOperation, 0);
    // SOCKS4 answers 0.0.0.0 for "my own address"; SOCKS5 names it.
    EXPECT_EQ(socket.address, c.type == PROXY_SOCKS4 ? 0x7F000001u : 0x0A000009u);
    // Both scripts carry the port as 1F 90, and 0x1F90 is 8080.
    EXPECT_EQ(socket.port, 8080);
    // The last entry belongs to the step that waits for nothing, so it must be empty: the client
    // stays silent between the two replies.
    EXPECT_EQ(proxy.Requests().back().size(), 0u);
    // Entry 0 is the greeting for SOCKS5, which puts its BIND request at entry 1; SOCKS4 has no
    // greeting.
    EXPECT_EQ(proxy.Requests()[c.type == PROXY_SOCKS4 ? 0 : 1], c.bindRequest);
    CAsyncSocket peer;
    // The peer's stream runs over the connection already made to the proxy, so accepting moves
    // that handle into peer and leaves the listening socket without one.
    ASSERT_EQ(socket.AcceptConnection(peer), 1);
    EXPECT_EQ(socket.GetSocketHandle(), CAsyncSocket::INVALID_SOCKET);
    ExpectEcho(peer, "the peer's stream");
  }
}

TEST_F(ProxySocketTest, FailuresBeforeAnyReply) {
  RecordingProxySocket socks4;
  // The echo server stands in as a proxy that can be reached, so the failure can come only from
  // the name. It is reported by Connect itself, with no messages pumped.
  socks4.SetProxy(PROXY_SOCKS4, "127.0.0.1", echo_.Port());
  ASSERT_TRUE(socks4.Create());
  EXPECT_EQ(socks4.Connect("game.invalid", 31159), 0);  // SOCKS4 cannot carry the name
  EXPECT_EQ(socks4.GetProxyError(), PROXY_ERROR_CANNOT_RESOLVE);
  EXPECT_EQ(socks4.GetLastError(), EINVAL);

  // Nobody listens on the proxy's port: the connect fails when it completes.
  RecordingProxySocket refused;
  refused.SetProxy(PROXY_SOCKS5, "127.0.0.1", peers::FreeLoopbackPort());
  ASSERT_TRUE(refused.Create());
  refused.Connect("127.0.0.1", 80);
  ASSERT_TRUE(PumpUntil([&] { return refused.failedOperation != 0; }));
  EXPECT_EQ(refused.GetProxyError(), PROXY_ERROR_NO_CONNECTION);
}

TEST_F(ProxySocketTest, OwnerCannotSendOrReceiveDuringTheHandshake) {
  StartProxy({{3, false, {}}}, false);  // reads the greeting and never answers
  RecordingProxySocket socket;
  socket.SetProxy(PROXY_SOCKS5, "127.0.0.1", proxy_.Port());
  ASSERT_TRUE(socket.Create());
  socket.Connect("127.0.0.1", 80);
  // Three bytes are the whole greeting. Waiting for them means the TCP connection is up, so the
  // EWOULDBLOCK below comes from the unfinished handshake, not from a pending connect. The empty
  // check must come first, as it guards the index.
  ASSERT_TRUE(PumpUntil([&] { return !proxy_.Requests().empty() && proxy_.Requests()[0].size() == 3; }));
  char byte = 'x';
  EXPECT_EQ(socket.Send(&byte, 1), CAsyncSocket::SOCKET_ERROR);
  EXPECT_EQ(socket.GetLastError(), EWOULDBLOCK);
  EXPECT_EQ(socket.Receive(&byte, 1), CAsyncSocket::SOCKET_ERROR);
  EXPECT_EQ(socket.GetLastError(), EWOULDBLOCK);
  EXPECT_EQ(proxy_.Requests()[0], Hex("05 01 00"));  // nothing of the owner's reached the proxy
}

TEST_F(ProxySocketTest, TimesOutWhenTheProxyStalls) {
  StartProxy({{3, false, {}}}, false);
  CProxyConnectSocket socket;
  uint64_t start = plat::GetTickCount64();
  EXPECT_EQ(socket.ConnectWithTimeout("127.0.0.1", 80, PROXY_SOCKS5, "127.0.0.1", proxy_.Port(), nullptr,
                                      nullptr, 1),
            0);
  uint64_t waited = plat::GetTickCount64() - start;
  // The time-out is 1 second. The lower bound shows that the call really waited, with 100 ms of
  // slack for the clock; the upper one leaves room for a busy machine.
  EXPECT_GE(waited, 900u);
  EXPECT_LT(waited, 4000u);
  EXPECT_EQ(socket.GetSocketHandle(), CAsyncSocket::INVALID_SOCKET);
}

// A proxy that answers a byte at a time keeps messages coming, yet the time-out
// is one deadline for the whole handshake, not a new second after each byte.
TEST_F(ProxySocketTest, ASlowProxyFailsAtTheDeadline) {
  // 17 + 7 + 1500 + 4 = 1528 bytes, which take about 3 seconds at 2 ms each.
  std::string head = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1500, 'p') + "\r\n\r\n";
  StartProxy({{0, true, Bytes(head), true}}, false);  // about 3 s of bytes, 2 ms apart
  CProxyConnectSocket socket;
  uint64_t start = plat::GetTickCount64();
  EXPECT_EQ(
      socket.ConnectWithTimeout("127.0.0.1", 80, PROXY_HTTP, "127.0.0.1", proxy_.Port(), nullptr, nullptr, 1),
      0);
  uint64_t waited = plat::GetTickCount64() - start;
  EXPECT_GE(waited, 900u);
  // Tighter than in the test above: a time-out restarted by each byte would let the whole head
  // arrive after about 3 seconds, and the call would then return 1.
  EXPECT_LT(waited, 2000u);
  EXPECT_EQ(socket.GetSocketHandle(), CAsyncSocket::INVALID_SOCKET);
}

TEST_F(ProxySocketTest, QuitWhileWaitingEndsTheCallAndStaysQueued) {
  StartProxy({{3, false, {}}}, false);
  // Posted before the call, so the quit message is already queued when the wait begins.
  plat::PostQuitMessage(7);
  CProxyConnectSocket socket;
  EXPECT_EQ(socket.ConnectWithTimeout("127.0.0.1", 80, PROXY_SOCKS5, "127.0.0.1", proxy_.Port(), nullptr,
                                      nullptr, 30),
            0);
  EXPECT_EQ(socket.GetSocketHandle(), CAsyncSocket::INVALID_SOCKET);
  plat::MSG msg;
  // Taking the message out also keeps it from ending a wait in a later test on this thread.
  ASSERT_TRUE(plat::PeekMessage(&msg, plat::PM_REMOVE));
  EXPECT_EQ(msg.message, plat::WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(ProxySocketTest, UnknownProxyTypeFailsAtOnce) {
  CProxyConnectSocket socket;
  EXPECT_EQ(socket.ConnectWithTimeout("127.0.0.1", 80, 5, "127.0.0.1", 1080, nullptr, nullptr, 30), 0);
}

TEST_F(ProxySocketTest, DirectConnectionCompletesWithoutAProxy) {
  CProxyConnectSocket socket;
  // No fake proxy is started here, so the connection can come only from going straight to the echo
  // server.
  ASSERT_EQ(socket.ConnectWithTimeout("127.0.0.1", echo_.Port(), PROXY_NONE, "", 0, nullptr, nullptr, 5), 1);
  ExpectEcho(socket, "direct");
}

TEST_F(ProxySocketTest, DetachedHandleOutlivesTheSocket) {
  StartProxy({{0, true, Bytes("HTTP/1.1 200 OK\r\n\r\n")}});
  int handle = -1;
  {
    // The inner scope runs the socket's destructor before the handle is used again, so the echo
    // shows that neither Close nor the destructor closed it.
    CProxyConnectSocket socket;
    ASSERT_EQ(socket.ConnectWithTimeout("127.0.0.1", echo_.Port(), PROXY_HTTP, "127.0.0.1", proxy_.Port(),
                                        nullptr, nullptr, 5),
              1);
    handle = socket.Detach();
    ASSERT_GE(handle, 0);
    socket.Close();  // closes nothing: the handle belongs to its new owner
  }
  CAsyncSocket owner;
  ASSERT_TRUE(owner.Attach(handle));
  ExpectEcho(owner, "handed over");
}

}  // namespace
