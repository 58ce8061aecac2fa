// A scripted proxy on 127.0.0.1 for tests: for each client it reads the
// requests the script names, answers with the script's bytes (whole or one
// byte at a time), and then relays the stream to an upstream port or closes.
// It speaks no protocol of its own, so a test states every byte on the wire.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

struct ProxyStep {
  size_t readBytes = 0;        // read exactly this many request bytes first
  bool readHttpHead = false;   // or read up to and including an empty line
  std::vector<uint8_t> reply;  // then send these
  bool byteByByte = false;     // in one segment per byte, with a pause after each
};

struct ProxyScript {
  std::vector<ProxyStep> steps;
  // After the steps: relay both ways to 127.0.0.1:upstreamPort, or (0) keep
  // the connection open until the client closes it or the proxy stops.
  uint16_t upstreamPort = 0;
  bool closeAfterSteps = false;  // instead close it at once
};

class FakeProxy {
 public:
  FakeProxy() = default;
  ~FakeProxy();
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  // Listens on an ephemeral port of 127.0.0.1; false when that failed.
  bool Start(ProxyScript script);
  uint16_t Port() const { return port_; }
  void Stop();

  // The request bytes read by each step of the last client, in order.
  std::vector<std::vector<uint8_t>> Requests();
  int ClientsServed() const { return served_.load(); }

 private:
  void Run();
  void Serve(int client);
  bool ReadStep(int client, const ProxyStep& step, std::vector<uint8_t>& got);
  void Relay(int client);

  ProxyScript script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace peers
