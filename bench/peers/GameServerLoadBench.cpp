// The stand-in game server under load, on loopback only: 200 bot clients on
// 50 tables (four clients a table, no robots) each play one whole game, all
// at once, against a fake-game-server process. Reported: games per second,
// the p50 and p99 of a play's or pass's answer time as the bots measured it,
// and the server's memory per table (its peak resident size under load less
// that of an idle one-table server, over the 50 tables). Beside it the same
// number of games played by the referee alone in this process, with the same
// choice of cards and no network: the ratio of the two rates is what the
// server, the wire and the clients cost. Bounded: three runs of 50 games,
// each given at most 120 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/BotClient.h"
#include "tests/peers/GameHost.h"
#include "tests/peers/GameProtocol.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr int kTables = 50;
constexpr int kBots = 4 * kTables;
constexpr int kBotThreads = 4;
constexpr uint32_t kRunLimitMs = 120000;
const char kKeyHex[] = "8899aabbccddeeff0011223344556677";

// A fake-game-server process, the port it listens on read from its output.
class ServerProcess {
 public:
  explicit ServerProcess(int tables, uint64_t seed)
      : child_({FAKE_GAME_SERVER, "--port", "0", "--key", kKeyHex, "--tables", std::to_string(tables),
                "--robot-delay-ms", "0", "--deal-hold-ms", "0", "--seed", std::to_string(seed)}) {
    const std::string s = child_.ReadLine();
    if (s.rfind("listening on 127.0.0.1:", 0) == 0)
      port_ = static_cast<uint16_t>(std::stoi(s.substr(s.rfind(':') + 1)));
  }
  uint16_t port() const { return port_; }
  // A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); 0 when unread.
  long StatusKiB(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(child_.Pid()) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return 0;
  }

  // User and system time the process has used, in milliseconds.
  double CpuMs() const {
    std::ifstream in("/proc/" + std::to_string(child_.Pid()) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) {
        stime = std::stol(f);
        break;
      }
    }
    return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  support::ChildProcess child_;
  uint16_t port_ = 0;
};

double Percentile(std::vector<uint32_t> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<double> g_loadRates, g_refereeRates;

void BM_WholeGamesOverLoopback(benchmark::State& state) {
  ServerProcess idle(1, 1);
  const long idleKiB = idle.StatusKiB("VmRSS");
  uint64_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    ServerProcess server(kTables, ++seed);
    if (!server.port()) {
      state.SkipWithError("the server did not start");
      return;
    }
    std::vector<std::unique_ptr<peers::BotClient>> bots;
    for (int i = 0; i < kBots; ++i) {
      peers::BotOptions o;
      peers::ParseHexKey(kKeyHex, &o.key);
      o.port = server.port();
      o.user = 10000 + static_cast<uint32_t>(i);
      o.room = 1;
      o.table = i / 4;
      o.chair = i % 4;
      bots.push_back(std::make_unique<peers::BotClient>(o));
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& bot : bots) bot->Connect();
    std::vector<std::thread> threads;
    std::vector<int> ok(kBotThreads, 0);
    for (int t = 0; t < kBotThreads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<peers::BotClient*> mine;
        for (int i = t; i < kBots; i += kBotThreads) mine.push_back(bots[static_cast<size_t>(i)].get());
        ok[static_cast<size_t>(t)] = peers::RunBots(mine, kRunLimitMs);
      });
    }
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    std::vector<uint32_t> replies;
    int games = 0;
    for (auto& bot : bots) {
      const peers::BotReport& r = bot->report();
      if (!r.Passed()) {
        state.SkipWithError(r.problems.empty() ? "a bot did not finish" : r.problems.front().c_str());
        return;
      }
      games += r.chair == 0 ? r.games : 0;
      replies.insert(replies.end(), r.replyMicros.begin(), r.replyMicros.end());
    }
    if (std::count(ok.begin(), ok.end(), 0) || games != kTables) {
      state.SkipWithError("the games did not finish in time");
      return;
    }
    const long peakKiB = server.StatusKiB("VmHWM");
    state.counters["server_cpu_ms"] = server.CpuMs();
    g_loadRates.push_back(games / seconds);
    state.counters["games_per_s"] = games / seconds;
    state.counters["reply_p50_us"] = Percentile(replies, 0.50);
    state.counters["reply_p99_us"] = Percentile(replies, 0.99);
    state.counters["server_peak_kib"] = static_cast<double>(peakKiB);
    state.counters["server_kib_per_table"] = static_cast<double>(peakKiB - idleKiB) / kTables;
    state.ResumeTiming();
  }
}

// The same games without a server: the referee alone, every chair choosing
// its cards as the bots do.
void BM_RefereeAlone(benchmark::State& state) {
  uint64_t seed = 1;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    peers::GameHostOptions o;
    o.tables = kTables;
    o.robotsPerTable = 3;
    o.robotDelayMs = 0;
    o.dealHoldMs = 0;
    o.seed = ++seed;
    peers::GameHost host(o);
    // One client a table, played for from its first turn on: every chair's
    // move is the robots' choice.
    int32_t id = 0;
    for (int32_t t = 0; t < kTables; ++t) {
      const auto c = static_cast<peers::ConnectionId>(t + 1);
      host.Connect(c, 0);
      host.Request(c,
                   {++id, peers::game::GR_ENTER_GAME, 0,
                    peers::game::EnterRequest({static_cast<uint32_t>(100 + t), 1, t, 0}), c},
                   0);
      host.Request(c,
                   {++id, peers::game::GR_START_GAME, 0,
                    peers::game::Ids32({static_cast<uint32_t>(100 + t), 1, t, 0}), c},
                   0);
      host.Disconnect(c, 0);
    }
    uint64_t now = 0;
    while (host.NextDueMs() != UINT64_MAX) host.Tick(now = std::max(now, host.NextDueMs()));
    host.TakeMessages();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (host.GamesFinished() != kTables) {
      state.SkipWithError("the games did not finish");
      return;
    }
    g_refereeRates.push_back(kTables / seconds);
    state.counters["games_per_s"] = kTables / seconds;
  }
}

BENCHMARK(BM_WholeGamesOverLoopback)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefereeAlone)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double load = Median(g_loadRates), alone = Median(g_refereeRates);
  if (load > 0 && alone > 0)
    std::printf("games per second over loopback / referee alone (median): %.3fx\n", load / alone);
  return 0;
}
