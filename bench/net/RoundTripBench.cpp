// A request's round trip over loopback to the fake game server, side by side
// with a bare TCP ping-pong that moves the same bytes: the request frame out,
// the response frame back. Each reports its p50 and p99 in microseconds; the
// program ends with the ratio of the two medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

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
size_t WireBytes(size_t dataBytes) {
  size_t inner = 20 + 28 + dataBytes;
  return 60 + 20 + (inner - inner % 16 + 16);
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

double g_medianUs[2] = {0, 0};

template <class Fn>
void MeasureRoundTrips(benchmark::State& state, int slot, Fn roundTrip) {
  std::vector<double> samples;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!roundTrip()) {
      state.SkipWithError("round trip failed");
      break;
    }
    samples.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["p50_us"] = Percentile(samples, 0.50);
  state.counters["p99_us"] = Percentile(samples, 0.99);
  g_medianUs[slot] = Percentile(samples, 0.50);
}

void BM_RequestRoundTrip(benchmark::State& state) {
  peers::FakeGameServer server(kKey);
  peers::Reply reply;
  reply.code = 10;
  reply.data.assign(kReplyData, 0x11);
  server.SetDefaultReply(200001, reply);
  server.Start();
  CNetConnection connection(kKey.data(), 128, CODEC_CIPHER_AES, 0, 1, 4000);
  if (!connection.Connect("127.0.0.1", server.port(), 5, nullptr, 0, HANDSHAKE_GREETING, kGreeting,
                          sizeof kGreeting, 10000)) {
    state.SkipWithError("connect failed");
    return;
  }
  std::vector<uint8_t> data(kRequestData, 0x22);
  NetMessageInfo options;
  options.responseExpected = 1;
  NetMessage request;
  request.header.code = 200001;
  request.length = static_cast<int32_t>(data.size());
  request.data = data.data();
  MeasureRoundTrips(state, 0, [&] {
    NetMessage response;
    int timedOut = 0;
    int ok = connection.SendRequest(options, request, &response, &timedOut, 5000, 0, 0, 1);
    FreeNetMessageData(&response);
    return ok == 1;
  });
  connection.Close();
}

bool ReadExactly(int sock, uint8_t* buf, size_t n) {
  for (size_t got = 0; got < n;) {
    long r = peers::ReceiveBytes(sock, buf + got, n - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

void BM_BareTcpPingPong(benchmark::State& state) {
  const size_t out = WireBytes(kRequestData), back = WireBytes(kReplyData);
  uint16_t port = 0;
  int listener = peers::ListenOnLoopback(1, &port);
  std::thread echo([&] {
    int peer = peers::AcceptConnection(listener);
    std::vector<uint8_t> in(out), reply(back, 0x33);
    while (ReadExactly(peer, in.data(), in.size())) peers::SendBytes(peer, reply.data(), reply.size());
    peers::CloseSocket(peer);
  });
  int sock = peers::ConnectToLoopback(port);
  std::vector<uint8_t> ping(out, 0x44), pong(back);
  MeasureRoundTrips(state, 1, [&] {
    return peers::SendBytes(sock, ping.data(), ping.size()) == static_cast<long>(ping.size()) &&
           ReadExactly(sock, pong.data(), pong.size());
  });
  peers::CloseSocket(sock);
  echo.join();
  peers::CloseSocket(listener);
}

BENCHMARK(BM_RequestRoundTrip)->UseRealTime();
BENCHMARK(BM_BareTcpPingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_medianUs[0] > 0 && g_medianUs[1] > 0)
    std::printf("request round trip / bare TCP ping-pong (p50): %.2fx\n", g_medianUs[0] / g_medianUs[1]);
  return 0;
}
