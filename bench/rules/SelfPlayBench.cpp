// The referee's speed: whole self-played games, one deal, and the check of
// one received play request.
#include <benchmark/benchmark.h>

#include "rules/RemotePlay.h"
#include "tools/SelfPlay.h"
#include "tools/SelfPlayRobot.h"

namespace {

// Whole games under the referee as rules-selfplay plays them, every
// invariant checked after every step. Each repetition plays the same 10,000
// games; the figure to read is games_per_second of the median row.
void BM_SelfPlayGames(benchmark::State& state) {
  SelfPlayOptions options;
  options.games = state.range(0);
  options.seed = 1;
  int64_t games = 0;
  for (auto _ : state) {
    const SelfPlayReport report = RunSelfPlay(options);
    if (!report.Passed()) state.SkipWithError("an invariant failed");
    games += report.games;
  }
  state.counters["games_per_second"] =
      benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SelfPlayGames)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct DealtTable {
  DealtTable() : rules(MakeMainGameRules(-1, 1)) {
    rules->SeedRandom(42);
    SeatGeneratedPlayers(*rules, 1001);
  }
  void Deal() {
    int32_t failChair = -1;
    rules->StartGame(&failChair, SelfPlayStartParams());
  }
  std::unique_ptr<CMainGameRules> rules;
};

void BM_StartGameWithDeal(benchmark::State& state) {
  DealtTable table;
  for (auto _ : state) {
    table.Deal();
    benchmark::DoNotOptimize(table.rules->GetPlayState()->cards[0].id);
    table.rules->EndPlay();
    table.rules->Reset(0);
  }
}
BENCHMARK(BM_StartGameWithDeal);

// The robot's lead, received as request bytes and checked.
void BM_AcceptPlayRequest(benchmark::State& state) {
  DealtTable table;
  table.Deal();
  const int32_t chair = table.rules->GetCurrentChair();
  PlayRecord play{};
  if (!ChooseRobotPlay(*table.rules, chair, &play)) {
    state.SkipWithError("no lead");
    return;
  }
  const int32_t size = PlayRequestSize(play.combination.count);
  PlayRecord received{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(AcceptPlayRequest(*table.rules, chair, &play, size, &received));
  }
  state.counters["cards"] = play.combination.count;
}
BENCHMARK(BM_AcceptPlayRequest);

}  // namespace

BENCHMARK_MAIN();
