// A 127.0.0.1 server that sends back every byte it receives, one client at a
// time, for tests that need something behind a proxy.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace peers {

class EchoServer {
 public:
  EchoServer() = default;
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  bool Start();
  uint16_t Port() const { return port_; }
  void Stop();

 private:
  void Run();

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace peers
