/*
 * Checks the error codes of TCP connections on the loopback interface against the state of the
 * same socket afterwards, and the addresses that host names resolve to. The time-out test waits on
 * a second thread while the test thread moves a virtual clock, so ten program seconds pass in a
 * fraction of a real one.
 */
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "platform/base/Clock.h"
#include "tests/peers/Loopback.h"
#include "tests/peers/StuckListener.h"

namespace plat {
namespace {

Ipv4Endpoint LoopbackAt(uint16_t port) {
  Ipv4Endpoint to;
  EXPECT_TRUE(ResolveIpv4("127.0.0.1", port, &to));
  return to;
}

TEST(Socket, ConnectReportsSuccessOnlyForAConnectedSocket) {
  uint16_t port = 0;
  int listener = peers::ListenOnLoopback(4, &port);
  struct Case {
    const char* name;
    uint16_t port;
    int error;
  };
  const Case cases[] = {{"listening", port, 0}, {"refused", peers::FreeLoopbackPort(), ECONNREFUSED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int sock = CreateTcpSocket();
    ASSERT_GE(sock, 0);
    EXPECT_EQ(ConnectWithin(sock, LoopbackAt(c.port), 5000), c.error);
    EXPECT_EQ(IsStreamConnected(sock), c.error == 0);
    CloseSocket(sock);
  }
  peers::CloseSocket(listener);
}

TEST(Socket, ConnectTimeOutRunsOnTheProgramClock) {
  peers::StuckListener stuck;
  VirtualClock clock(0);
  ScopedClock scope(&clock);
  int sock = CreateTcpSocket();
  auto connecting =
      std::async(std::launch::async, [&] { return ConnectWithin(sock, LoopbackAt(stuck.port()), 10000); });
  // These 100 ms are real time: the call must still be waiting, because the program clock has not
  // moved.
  EXPECT_EQ(connecting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  clock.Advance(10000);
  EXPECT_EQ(connecting.get(), ETIMEDOUT);
  EXPECT_FALSE(IsStreamConnected(sock));
  CloseSocket(sock);
}

TEST(Socket, NamesResolveToIpv4InHostOrder) {
  struct Case {
    const char* host;
    uint32_t address;  // host order
  };
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001}, {"10.1.2.3", 0x0A010203}, {"", 0}, {nullptr, 0}, {"localhost", 0x7F000001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(null)");
    Ipv4Endpoint out;
    ASSERT_TRUE(ResolveIpv4(c.host, 31159, &out));
    EXPECT_EQ(out.address, c.address);
    EXPECT_EQ(out.port, 31159);
  }
}

}  // namespace
}  // namespace plat
