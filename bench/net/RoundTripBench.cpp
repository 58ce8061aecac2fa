// A request's round trip over loopback to the fake game server, side by side
// with two anchors that move the same bytes (the request frame out, the
// response frame back): a bare TCP ping-pong on one thread, and the floor of
// the request's own shape, three threads (the requester, a reader woken by
// the socket, the server) with the answer handed to the requester through an
// eventfd.
//
// Loopback latency on a shared machine swings with where the threads happen
// to be scheduled, so the three are measured in one loop, taking turns in a
// rotating order, and see the same machine. Each repetition reports every
// road's p50 and p99 in microseconds; the program ends with the ratios of the
// medians of the repetitions' p50s.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "net/CipherStage.h"
#include "net/NetConnection.h"
#include "tests/peers/FakeGameServer.h"
#include "tests/peers/Loopback.h"

namespace {

const std::vector<uint8_t> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const char kGreeting[] = "Hello! Game Channel.";
constexpr size_t kRequestData = 10;
constexpr size_t kReplyData = 28;

// Bytes of one frame carrying a message of `dataBytes` with AES on and
// compression off: frame head 60, cipher stage 20, AES over compress stage
// 20 + plain 28 + data, zero-padded to the next whole block.
constexpr size_t WireBytes(size_t dataBytes) {
  size_t inner = 20 + 28 + dataBytes;
  return 60 + 20 + (inner - inner % 16 + 16);
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

bool ReadExactly(int sock, uint8_t* buf, size_t n) {
  for (size_t got = 0; got < n;) {
    long r = peers::ReceiveBytes(sock, buf + got, n - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// One road: set up once, then one round trip per call.
class Road {
 public:
  virtual ~Road() = default;
  virtual bool Ready() const = 0;
  virtual bool RoundTrip() = 0;
};

// The library's request to the fake game server and its response.
class RequestRoad : public Road {
 public:
  RequestRoad() : server_(kKey), connection_(kKey.data(), 128, CODEC_CIPHER_AES, 0, 1, 4000) {
    peers::Reply reply;
    reply.code = 10;
    reply.data.assign(kReplyData, 0x11);
    server_.SetDefaultReply(200001, reply);
    server_.Start();
    ready_ = connection_.Connect("127.0.0.1", server_.port(), 5, nullptr, 0, HANDSHAKE_GREETING, kGreeting,
                                 sizeof kGreeting, 10000) != 0;
    options_.responseExpected = 1;
    request_.header.code = 200001;
    request_.length = static_cast<int32_t>(data_.size());
    request_.data = data_.data();
  }
  ~RequestRoad() override { connection_.Close(); }
  bool Ready() const override { return ready_; }
  bool RoundTrip() override {
    NetMessage response;
    int timedOut = 0;
    int ok = connection_.SendRequest(options_, request_, &response, &timedOut, 5000, 0, 0, 1);
    FreeNetMessageData(&response);
    return ok == 1;
  }

 private:
  peers::FakeGameServer server_;
  CNetConnection connection_;
  bool ready_ = false;
  std::vector<uint8_t> data_ = std::vector<uint8_t>(kRequestData, 0x22);
  NetMessageInfo options_;
  NetMessage request_;
};

// A server thread that answers every request of `in` bytes with `back` bytes.
class EchoPeer {
 public:
  EchoPeer(size_t in, size_t back) {
    int listener = peers::ListenOnLoopback(1, &port_);
    thread_ = std::thread([listener, in, back] {
      int peer = peers::AcceptConnection(listener);
      peers::CloseSocket(listener);
      peers::SetNoDelay(peer);
      std::vector<uint8_t> request(in), reply(back, 0x33);
      while (ReadExactly(peer, request.data(), request.size()))
        peers::SendBytes(peer, reply.data(), reply.size());
      peers::CloseSocket(peer);
    });
  }
  ~EchoPeer() { thread_.join(); }
  uint16_t port() const { return port_; }

 private:
  uint16_t port_ = 0;
  std::thread thread_;
};

// The same bytes sent and read back on one thread.
class PingPongRoad : public Road {
 public:
  PingPongRoad() : echo_(kOut, kBack), sock_(peers::ConnectToLoopback(echo_.port())) {
    peers::SetNoDelay(sock_);
  }
  ~PingPongRoad() override { peers::CloseSocket(sock_); }
  bool Ready() const override { return sock_ >= 0; }
  bool RoundTrip() override {
    return peers::SendBytes(sock_, ping_.data(), ping_.size()) == static_cast<long>(ping_.size()) &&
           ReadExactly(sock_, pong_.data(), pong_.size());
  }

 private:
  static constexpr size_t kOut = WireBytes(kRequestData), kBack = WireBytes(kReplyData);
  EchoPeer echo_;
  int sock_;
  std::vector<uint8_t> ping_ = std::vector<uint8_t>(kOut, 0x44), pong_ = std::vector<uint8_t>(kBack);
};

// The least a request can cost with the threads it runs on: the requester
// sends and sleeps on an eventfd; a reader thread sleeps in poll on the
// socket, receives the answer and wakes the requester.
class SameThreadsFloorRoad : public Road {
 public:
  SameThreadsFloorRoad()
      : echo_(kOut, kBack),
        sock_(peers::ConnectToLoopback(echo_.port())),
        answered_(eventfd(0, EFD_CLOEXEC)) {
    peers::SetNoDelay(sock_);
    reader_ = std::thread([this] { Read(); });
  }
  ~SameThreadsFloorRoad() override {
    stop_ = true;
    peers::ShutdownSending(sock_);
    reader_.join();
    peers::CloseSocket(sock_);
    close(answered_);
  }
  bool Ready() const override { return sock_ >= 0 && answered_ >= 0; }
  bool RoundTrip() override {
    if (peers::SendBytes(sock_, ping_.data(), ping_.size()) != static_cast<long>(ping_.size())) return false;
    pollfd p{answered_, POLLIN, 0};
    uint64_t count = 0;
    return poll(&p, 1, 5000) == 1 && read(answered_, &count, sizeof count) == sizeof count;
  }

 private:
  static constexpr size_t kOut = WireBytes(kRequestData), kBack = WireBytes(kReplyData);
  void Read() {
    std::vector<uint8_t> pong(kBack);
    size_t got = 0;
    while (!stop_.load()) {
      pollfd p{sock_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      long n = peers::ReceiveBytes(sock_, pong.data() + got, pong.size() - got, true);
      if (n <= 0) return;
      got += static_cast<size_t>(n);
      if (got < pong.size()) continue;
      got = 0;
      uint64_t one = 1;
      [[maybe_unused]] ssize_t w = write(answered_, &one, sizeof one);
    }
  }

  EchoPeer echo_;
  int sock_;
  int answered_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::vector<uint8_t> ping_ = std::vector<uint8_t>(kOut, 0x44);
};

constexpr const char* kRoadNames[] = {"request", "pingpong", "floor"};

void BM_RoundTrips(benchmark::State& state) {
  std::array<std::unique_ptr<Road>, 3> roads = {std::make_unique<RequestRoad>(),
                                                std::make_unique<PingPongRoad>(),
                                                std::make_unique<SameThreadsFloorRoad>()};
  for (const auto& road : roads) {
    if (!road->Ready()) {
      state.SkipWithError("a road could not be set up");
      return;
    }
  }
  std::array<std::vector<double>, 3> samples;
  size_t turn = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < roads.size(); ++k) {
      const size_t i = (turn + k) % roads.size();
      auto t0 = std::chrono::steady_clock::now();
      if (!roads[i]->RoundTrip()) {
        state.SkipWithError("round trip failed");
        return;
      }
      samples[i].push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    ++turn;
  }
  for (size_t i = 0; i < roads.size(); ++i) {
    state.counters[std::string(kRoadNames[i]) + "_p50_us"] = Percentile(samples[i], 0.50);
    state.counters[std::string(kRoadNames[i]) + "_p99_us"] = Percentile(samples[i], 0.99);
  }
}

BENCHMARK(BM_RoundTrips)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One road alone (0 request, 1 ping-pong, 2 floor), for counting its system
// calls: strace -f -c build/default/bench/net_roundtrip_bench
// --benchmark_filter=BM_OneRoad/0 divides by the iterations printed.
std::unique_ptr<Road> MakeRoad(int64_t which) {
  if (which == 0) return std::make_unique<RequestRoad>();
  if (which == 1) return std::make_unique<PingPongRoad>();
  return std::make_unique<SameThreadsFloorRoad>();
}

void BM_OneRoad(benchmark::State& state) {
  std::unique_ptr<Road> road = MakeRoad(state.range(0));
  if (!road->Ready()) {
    state.SkipWithError("the road could not be set up");
    return;
  }
  for (auto _ : state) {
    if (!road->RoundTrip()) {
      state.SkipWithError("round trip failed");
      return;
    }
  }
}

BENCHMARK(BM_OneRoad)->DenseRange(0, 2)->Iterations(2000)->Repetitions(1)->UseRealTime();

void PrintRatios(const bench::MedianReporter& reporter) {
  const double request = reporter.MedianCounter("BM_RoundTrips", "request_p50_us");
  const double pingPong = reporter.MedianCounter("BM_RoundTrips", "pingpong_p50_us");
  const double floor = reporter.MedianCounter("BM_RoundTrips", "floor_p50_us");
  std::printf("\nrequest round trip, median of the repetitions' p50: %.1f us\n", request);
  if (request <= 0) return;
  if (pingPong > 0)
    std::printf("  / bare TCP ping-pong (%5.1f us):   %5.2fx\n", pingPong, request / pingPong);
  if (floor > 0)
    std::printf("  / same-threads floor (%5.1f us):   %5.2fx   goal 1.30x %s\n", floor, request / floor,
                request / floor <= 1.3 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::InitializeWithDefaults(argc, argv, {"--benchmark_repetitions=5"})) return 1;
  return bench::RunWithMedians(PrintRatios);
}
