/*
 * Plays a scripted proxy from one background thread that takes clients one after another. For each
 * client it runs the script's steps, reading a request and sending the scripted reply, and then
 * closes, relays to an upstream port or holds the connection. Each wait for input is a short poll,
 * so the loops come back to `stop_` and `Stop()` can join the thread. `mutex_` guards the recorded
 * requests, which the test's thread reads while the proxy runs.
 */
#include "tests/peers/FakeProxy.h"

#include <poll.h>
#include <unistd.h>

#include "tests/peers/Loopback.h"

namespace peers {

namespace {

constexpr int kPollMs = 20;
constexpr useconds_t kBytePauseUs = 2000;

bool SendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    long sent = SendBytes(fd, p, n);
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

FakeProxy::~FakeProxy() {
  Stop();
}

bool FakeProxy::Start(ProxyScript script) {
  script_ = std::move(script);
  listener_ = ListenOnLoopback(8, &port_);
  if (listener_ < 0) return false;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void FakeProxy::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  CloseSocket(listener_);
  listener_ = -1;
}

std::vector<std::vector<uint8_t>> FakeProxy::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakeProxy::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    int client = AcceptConnection(listener_);
    if (client < 0) continue;
    SetNoDelay(client);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    Serve(client);
    CloseSocket(client);
    ++served_;
  }
}

// Reads one byte at a time, so nothing after the request is taken.
bool FakeProxy::ReadStep(int client, const ProxyStep& step, std::vector<uint8_t>& got) {
  // The head test looks only at the last four bytes, which is enough because `got` grows by one
  // byte at a time. With `readBytes` 0 the step is done before any read, so its reply goes out
  // first and an empty request is recorded.
  auto done = [&] {
    if (step.readHttpHead) {
      return got.size() >= 4 && std::equal(got.end() - 4, got.end(), "\r\n\r\n");
    }
    return got.size() >= step.readBytes;
  };
  while (!done()) {
    if (stop_) return false;
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    uint8_t byte;
    if (ReceiveBytes(client, &byte, 1) != 1) return false;
    got.push_back(byte);
  }
  return true;
}

void FakeProxy::Serve(int client) {
  for (const ProxyStep& step : script_.steps) {
    std::vector<uint8_t> got;
    bool ok = ReadStep(client, step, got);
    {
      // Recorded even when the read failed, so a test can see the part that came before the client
      // closed.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(got);
    }
    if (!ok) return;
    if (step.byteByByte) {
      for (uint8_t byte : step.reply) {
        if (!SendAll(client, &byte, 1)) return;
        ::usleep(kBytePauseUs);
      }
    } else if (!SendAll(client, step.reply.data(), step.reply.size())) {
      return;
    }
  }
  if (script_.closeAfterSteps) return;
  if (script_.upstreamPort) {
    Relay(client);
    return;
  }
  while (!stop_) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    uint8_t buf[256];
    if (ReceiveBytes(client, buf, sizeof buf) <= 0) return;
  }
}

void FakeProxy::Relay(int client) {
  int upstream = ConnectToLoopback(script_.upstreamPort);
  if (upstream < 0) return;
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  uint8_t buf[4096];
  while (!stop_) {
    if (::poll(fds, 2, kPollMs) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll reports POLLHUP and POLLERR without being asked; the read that follows then yields
      // leftover bytes or the end.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      long n = ReceiveBytes(fds[i].fd, buf, sizeof buf);
      // `1 - i` is the other side: bytes from the client (0) go to the upstream (1) and back. When
      // either side ends, both directions end; `Run()` closes the client.
      if (n <= 0 || !SendAll(fds[1 - i].fd, buf, static_cast<size_t>(n))) {
        CloseSocket(upstream);
        return;
      }
    }
  }
  CloseSocket(upstream);
}

}  // namespace peers
