// One kernel tick with the five engine modules and a pending list of 0, 1,000
// or 100,000 messages, either reports for the absent error module (dropped
// at the end of the tick) or messages spread over the dispatching modules
// (collected and dispatched).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/engine/BenchModules.h"
#include "engine/core/kernel/GameCore.h"
#include "platform/base/Clock.h"

namespace {

using bench::LoadFiveModules;

// Targets the dispatching modules only, so no queue grows without bound.
constexpr int32_t kSpreadTargets[] = {MODULE_ID_OBJECT, MODULE_ID_PAINT, MODULE_ID_INPUT};

template <bool kUndeliverable>
void BM_Tick(benchmark::State& state) {
  plat::VirtualClock clock;
  plat::ScopedClock scope(&clock);
  GameCore core;
  LoadFiveModules(core);
  const int64_t pending = state.range(0);
  for (auto _ : state) {
    if (pending > 0) {
      state.PauseTiming();
      for (int64_t i = 0; i < pending; ++i) {
        int32_t target = kUndeliverable ? MODULE_ID_ERROR : kSpreadTargets[i % 3];
        core.PostMessage(target, EM_ERROR, i, 0);
      }
      // Every module is due, so each tick measures collection plus dispatch.
      clock.Advance(101);
      state.ResumeTiming();
    } else {
      clock.Advance(5);
    }
    core.Tick();
  }
  state.SetItemsProcessed(state.iterations() * pending);
}

void BM_TickUndeliverable(benchmark::State& state) {
  BM_Tick<true>(state);
}
void BM_TickDelivered(benchmark::State& state) {
  BM_Tick<false>(state);
}

BENCHMARK(BM_TickUndeliverable)->Arg(0)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickDelivered)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
