/*
 * Runs one background thread that accepts a client, echoes its bytes until it closes or fails,
 * then takes the next; both waits end after 20 ms to look at stop_.
 */
#include "tests/peers/EchoServer.h"

#include <poll.h>

#include "tests/peers/Loopback.h"

namespace peers {

EchoServer::~EchoServer() {
  Stop();
}

bool EchoServer::Start() {
  listener_ = ListenOnLoopback(8, &port_);
  if (listener_ < 0) return false;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void EchoServer::Stop() {
  stop_ = true;
  // The join comes before the close, so Run never polls a closed listener.
  if (thread_.joinable()) thread_.join();
  CloseSocket(listener_);
  listener_ = -1;
}

void EchoServer::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int client = AcceptConnection(listener_);
    if (client < 0) continue;
    uint8_t buf[4096];
    while (!stop_) {
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 20) <= 0) continue;
      long n = ReceiveBytes(client, buf, sizeof buf);
      if (n <= 0 || SendBytes(client, buf, static_cast<size_t>(n)) != n) break;
    }
    CloseSocket(client);
  }
}

}  // namespace peers
