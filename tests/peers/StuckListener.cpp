#include "tests/peers/StuckListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace peers {

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

uint16_t BoundPort(int sock) {
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  bind(sock, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

}  // namespace

StuckListener::StuckListener() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  port_ = BoundPort(listener_);
  // With a backlog of 0 the queue holds one connection; the next attempts
  // fill it for good, since nobody accepts.
  listen(listener_, 0);
  sockaddr_in addr = Loopback(port_);
  for (int i = 0; i < 3; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

StuckListener::~StuckListener() {
  for (int s : fillers_) close(s);
  close(listener_);
}

uint16_t ClosedLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port = BoundPort(s);
  close(s);
  return port;
}

}  // namespace peers
