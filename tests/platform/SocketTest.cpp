#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "platform/base/Clock.h"
#include "tests/peers/Loopback.h"
#include "tests/peers/StuckListener.h"

namespace plat {
namespace {

sockaddr_in LoopbackAt(uint16_t port) {
  sockaddr_in addr{};
  EXPECT_TRUE(ResolveIpv4("127.0.0.1", port, &addr));
  return addr;
}

TEST(Socket, ConnectReportsSuccessOnlyForAConnectedSocket) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = LoopbackAt(0);
  socklen_t len = sizeof addr;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), len);
  listen(listener, 4);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  struct Case {
    const char* name;
    uint16_t port;
    int error;
  };
  const Case cases[] = {{"listening", ntohs(addr.sin_port), 0},
                        {"refused", peers::FreeLoopbackPort(), ECONNREFUSED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int sock = CreateTcpSocket();
    ASSERT_GE(sock, 0);
    EXPECT_EQ(ConnectWithin(sock, LoopbackAt(c.port), 5000), c.error);
    EXPECT_EQ(IsStreamConnected(sock), c.error == 0);
    CloseSocket(sock);
  }
  close(listener);
}

TEST(Socket, ConnectTimeOutRunsOnTheProgramClock) {
  peers::StuckListener stuck;
  VirtualClock clock(0);
  ScopedClock scope(&clock);
  int sock = CreateTcpSocket();
  auto connecting =
      std::async(std::launch::async, [&] { return ConnectWithin(sock, LoopbackAt(stuck.port()), 10000); });
  EXPECT_EQ(connecting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  clock.Advance(10000);
  EXPECT_EQ(connecting.get(), ETIMEDOUT);
  EXPECT_FALSE(IsStreamConnected(sock));
  CloseSocket(sock);
}

TEST(Socket, NamesResolveToIpv4InNetworkOrder) {
  struct Case {
    const char* host;
    uint32_t address;  // host order
  };
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001}, {"10.1.2.3", 0x0A010203}, {"", 0}, {nullptr, 0}, {"localhost", 0x7F000001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(null)");
    sockaddr_in out{};
    ASSERT_TRUE(ResolveIpv4(c.host, 31159, &out));
    EXPECT_EQ(out.sin_family, AF_INET);
    EXPECT_EQ(ntohl(out.sin_addr.s_addr), c.address);
    EXPECT_EQ(out.sin_port, htons(31159));
  }
}

}  // namespace
}  // namespace plat
