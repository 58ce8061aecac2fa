// The proxy socket against real proxies from Debian, each started by the test
// on 127.0.0.1 with a configuration of its own, in front of an echo server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/ProxySocket.h"
#include "platform/base/Clock.h"
#include "tests/net/ProxyTestSupport.h"
#include "tests/peers/EchoServer.h"
#include "tests/peers/ProxyDaemon.h"

namespace {

using peers::DaemonKind;
using proxytest::ExpectEcho;
using proxytest::PumpUntil;

const char* NameOf(DaemonKind kind) {
  switch (kind) {
    case DaemonKind::kMicrosocks:
      return "microsocks";
    case DaemonKind::kDante:
      return "danted";
    case DaemonKind::kTinyproxy:
      return "tinyproxy";
    case DaemonKind::kNcatHttp:
      return "ncat";
  }
  return "";
}

// Keeps the operation that failed so that a test can poll for it. The field stays 0 until the
// callback runs, which is what the wait in the refusal test relies on.
class FailureRecorder : public CProxySocket {
 public:
  void OnProxyOperationFailed(int operation) override { failed = operation; }
  void OnProxyListenFinished(uint32_t, uint16_t) override {}
  int failed = 0;
};

// The proxy's credentials and the client's are kept apart so that a case can make them disagree.
// Empty daemon strings stand for a proxy that demands none.
struct DaemonCase {
  const char* name;
  DaemonKind kind;
  std::string daemonUser, daemonPassword;  // what the proxy demands
  int type;
  const char* user;  // what the client sends (null: no credentials)
  const char* password;
};

// GoogleTest builds a new fixture object for each test, so the echo server is fresh and the list
// of missing programs starts empty.
class ProxyDaemonTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without an echo server behind the
  // proxies.
  void SetUp() override { ASSERT_TRUE(echo_.Start()); }

  // Starts the daemon of `c`, or skips the test when it is not installed.
  bool StartDaemon(const DaemonCase& c, std::unique_ptr<peers::ProxyDaemon>& daemon) {
    // The daemon is stored in the caller's pointer, so it goes on running after this method
    // returns and ends with the caller's loop iteration.
    daemon = std::make_unique<peers::ProxyDaemon>(c.kind, c.daemonUser, c.daemonPassword);
    if (!daemon->Start()) {
      // A daemon that is present but does not start counts as a failure. The callers look for the
      // program first and record its absence themselves. ADD_FAILURE does not return, so the
      // method can still give false and let the caller go on to its next case.
      ADD_FAILURE() << c.name << ": " << daemon->Error();
      return false;
    }
    return true;
  }

  peers::EchoServer echo_;
  std::string missing_;
};

TEST_F(ProxyDaemonTest, RequestAnsweredThroughEachProxy) {
  const DaemonCase cases[] = {
      {"microsocks", DaemonKind::kMicrosocks, "", "", PROXY_SOCKS5, nullptr, nullptr},
      {"microsocks with user and password", DaemonKind::kMicrosocks, "player", "s3cret", PROXY_SOCKS5,
       "player", "s3cret"},
      {"dante socks4", DaemonKind::kDante, "", "", PROXY_SOCKS4, nullptr, nullptr},
      {"dante socks5", DaemonKind::kDante, "", "", PROXY_SOCKS5, nullptr, nullptr},
      {"tinyproxy", DaemonKind::kTinyproxy, "", "", PROXY_HTTP, nullptr, nullptr},
      {"tinyproxy with basic authentication", DaemonKind::kTinyproxy, "player", "s3cret", PROXY_HTTP,
       "player", "s3cret"},
      {"ncat", DaemonKind::kNcatHttp, "", "", PROXY_HTTP, nullptr, nullptr},
      {"ncat with basic authentication", DaemonKind::kNcatHttp, "player", "s3cret", PROXY_HTTP, "player",
       "s3cret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked before the daemon is built, so an absent program only adds its name to the skip
    // message.
    if (peers::ProxyDaemon::Program(c.kind).empty()) {
      missing_ += std::string(" ") + NameOf(c.kind);
      continue;
    }
    std::unique_ptr<peers::ProxyDaemon> daemon;
    if (!StartDaemon(c, daemon)) continue;
    CProxyConnectSocket socket;
    ASSERT_EQ(socket.ConnectWithTimeout("127.0.0.1", echo_.Port(), c.type, "127.0.0.1", daemon->Port(),
                                        c.user, c.password, 5),
              1)
        << daemon->Log();
    // A granted connection alone would not show that the tunnel carries data. The echo has to
    // travel through the proxy in both directions.
    ExpectEcho(socket, "a request and its answer");
    socket.Close();
  }
  if (!missing_.empty()) GTEST_SKIP() << "proxy programs not installed:" << missing_;
}

TEST_F(ProxyDaemonTest, RefusalsOfRealProxiesGiveTheirErrors) {
  // The SOCKS5 refusals keep their causes apart: a wrong password gives one error, and offering no
  // credentials where they are demanded gives another. An HTTP proxy refuses with a status other
  // than 200, which the handshake reports as a failed request whatever the cause, so both HTTP
  // rows expect the same error.
  const struct {
    DaemonCase c;
    int error;
  } cases[] = {
      {{"microsocks, wrong password", DaemonKind::kMicrosocks, "player", "s3cret", PROXY_SOCKS5, "player",
        "wrong"},
       PROXY_ERROR_AUTH_FAILED},
      {{"microsocks, no credentials", DaemonKind::kMicrosocks, "player", "s3cret", PROXY_SOCKS5, nullptr,
        nullptr},
       PROXY_ERROR_AUTH_REQUIRED},
      {{"tinyproxy, no credentials", DaemonKind::kTinyproxy, "player", "s3cret", PROXY_HTTP, nullptr,
        nullptr},
       PROXY_ERROR_REQUEST_FAILED},
      {{"ncat, wrong password", DaemonKind::kNcatHttp, "player", "s3cret", PROXY_HTTP, "player", "wrong"},
       PROXY_ERROR_REQUEST_FAILED},
  };
  for (const auto& k : cases) {
    const DaemonCase& c = k.c;
    SCOPED_TRACE(c.name);
    if (peers::ProxyDaemon::Program(c.kind).empty()) {
      missing_ += std::string(" ") + NameOf(c.kind);
      continue;
    }
    // Declared before the socket and therefore destroyed after it, so the proxy outlives its
    // client in each iteration.
    std::unique_ptr<peers::ProxyDaemon> daemon;
    if (!StartDaemon(c, daemon)) continue;
    FailureRecorder socket;
    // The proxy has to be set before Connect, which is given only the final target.
    if (c.user)
      socket.SetProxyWithAuth(c.type, "127.0.0.1", daemon->Port(), c.user, c.password);
    else
      socket.SetProxy(c.type, "127.0.0.1", daemon->Port());
    ASSERT_TRUE(socket.Create());
    // The target is the running echo server, so the failure waited for comes from the proxy's
    // refusal and not from an unreachable target. The result of Connect is not checked, because
    // the refusal arrives later through the callback while PumpUntil runs.
    socket.Connect("127.0.0.1", echo_.Port());
    ASSERT_TRUE(PumpUntil([&] { return socket.failed != 0; })) << daemon->Log();
    // The error is read only once the callback has recorded a failure; before that there would be
    // no outcome to compare.
    EXPECT_EQ(socket.GetProxyError(), k.error);
  }
  if (!missing_.empty()) GTEST_SKIP() << "proxy programs not installed:" << missing_;
}

}  // namespace
