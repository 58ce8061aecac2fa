// What the engine's idle loop costs a core: the kernel with the five engine
// modules, ticked from the message layer's 5 ms timer (GetMessage, WM_TIMER,
// Tick), beside a plain loop that sleeps to the next 5 ms and ticks the same
// kernel, and beside the machine's floor, a thread woken every 5 ms to do
// nothing. The three take turns in one-second slices, ten seconds each by
// default, and read their thread's own CPU time. Printed: each loop's share
// of a core (the median of its slices) and ticks per second, the engine
// loop's excess over the sleep loop against its goal of 0.2 points, and what
// one tick costs cold (in the loop, after 5 ms asleep) and warm (back to
// back).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/engine/BenchModules.h"
#include "engine/core/kernel/GameCore.h"
#include "platform/base/Clock.h"
#include "platform/msg/Message.h"

namespace {

using bench::LoadFiveModules;

constexpr int64_t kTickNs = 5'000'000;
constexpr int64_t kSliceNs = 1'000'000'000;

int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// One slice of a loop: its thread's CPU time, its ticks, and what each tick
// took.
struct Slice {
  int64_t cpuNs = 0;
  int64_t wallNs = 0;
  int64_t ticks = 0;
};

// Times one tick of the kernel (monotonic clock: two reads, no system call).
void TimedTick(GameCore& core, std::vector<double>& tickUs) {
  const int64_t t0 = Now(CLOCK_MONOTONIC);
  core.Tick();
  tickUs.push_back(static_cast<double>(Now(CLOCK_MONOTONIC) - t0) / 1000.0);
}

Slice EngineLoopSlice(GameCore& core, std::vector<double>& tickUs) {
  const int64_t cpu0 = Now(CLOCK_THREAD_CPUTIME_ID), wall0 = Now(CLOCK_MONOTONIC);
  Slice slice;
  plat::MSG msg;
  while (Now(CLOCK_MONOTONIC) - wall0 < kSliceNs && plat::GetMessage(&msg)) {
    if (msg.message != plat::WM_TIMER) continue;
    TimedTick(core, tickUs);
    ++slice.ticks;
  }
  slice.cpuNs = Now(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  slice.wallNs = Now(CLOCK_MONOTONIC) - wall0;
  return slice;
}

// Sleeps to each next multiple of 5 ms from the slice's start; `core` null
// sleeps only.
Slice SleepLoopSlice(GameCore* core, std::vector<double>& tickUs) {
  const int64_t cpu0 = Now(CLOCK_THREAD_CPUTIME_ID), wall0 = Now(CLOCK_MONOTONIC);
  Slice slice;
  for (int64_t next = wall0 + kTickNs; next - wall0 <= kSliceNs; next += kTickNs) {
    timespec at{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
    if (core) TimedTick(*core, tickUs);
    ++slice.ticks;
  }
  slice.cpuNs = Now(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  slice.wallNs = Now(CLOCK_MONOTONIC) - wall0;
  return slice;
}

enum Loop { kEngine, kSleepTick, kFloor, kLoops };
constexpr const char* kLoopNames[] = {"engine", "sleep_tick", "floor"};

void BM_IdleLoops(benchmark::State& state) {
  const int slicesPerLoop = static_cast<int>(state.range(0));
  GameCore engine, slept;
  LoadFiveModules(engine);
  LoadFiveModules(slept);
  const plat::UINT_PTR timer = plat::SetTimer(nullptr, 0, 5);
  if (!timer) {
    state.SkipWithError("no timer");
    return;
  }
  std::vector<double> percent[kLoops];
  std::vector<double> coldUs, sleepTickUs, unused;
  int64_t ticks[kLoops] = {}, wall[kLoops] = {};
  for (auto _ : state) {
    for (int round = 0; round < slicesPerLoop; ++round) {
      for (int k = 0; k < kLoops; ++k) {
        const int loop = (round + k) % kLoops;
        if (loop == kEngine) {
          // The timer went on while the other loops ran: its late WM_TIMER
          // is not a tick of this slice.
          plat::MSG msg;
          while (plat::PeekMessage(&msg, plat::PM_REMOVE)) {
          }
        }
        Slice slice = loop == kEngine      ? EngineLoopSlice(engine, coldUs)
                      : loop == kSleepTick ? SleepLoopSlice(&slept, sleepTickUs)
                                           : SleepLoopSlice(nullptr, unused);
        percent[loop].push_back(100.0 * static_cast<double>(slice.cpuNs) / static_cast<double>(slice.wallNs));
        ticks[loop] += slice.ticks;
        wall[loop] += slice.wallNs;
      }
    }
  }
  plat::KillTimer(nullptr, timer);
  for (int loop = 0; loop < kLoops; ++loop) {
    state.counters[std::string(kLoopNames[loop]) + "_core_percent"] = bench::Median(percent[loop]);
    state.counters[std::string(kLoopNames[loop]) + "_ticks_per_s"] =
        wall[loop] ? static_cast<double>(ticks[loop]) * 1e9 / static_cast<double>(wall[loop]) : 0;
  }
  state.counters["cold_tick_us"] = bench::Median(coldUs);
  state.counters["sleep_loop_tick_us"] = bench::Median(sleepTickUs);

  // Warm: the same kernel ticked back to back, every module's interval
  // passing as often as in the loop.
  plat::VirtualClock clock;
  plat::ScopedClock scope(&clock);
  GameCore warm;
  LoadFiveModules(warm);
  std::vector<double> warmUs;
  for (int i = 0; i < 20000; ++i) {
    clock.Advance(5);
    TimedTick(warm, warmUs);
  }
  state.counters["warm_tick_us"] = bench::Median(warmUs);
}

// Ten one-second slices of each loop unless --benchmark_filter picks
// BM_IdleLoops/<n> with another count.
BENCHMARK(BM_IdleLoops)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintFigures(const bench::MedianReporter& reporter) {
  const std::string key = "BM_IdleLoops/10";
  auto get = [&](const std::string& counter) { return reporter.MedianCounter(key, counter); };
  const double engine = get("engine_core_percent"), sleep = get("sleep_tick_core_percent"),
               floor = get("floor_core_percent");
  if (engine <= 0) return;
  std::printf("\nidle loops, share of one core (median of one-second slices) and ticks per second\n");
  std::printf("  engine loop (timer from the message layer): %6.3f%%  %6.1f/s\n", engine,
              get("engine_ticks_per_s"));
  std::printf("  plain 5 ms sleep loop, same tick:           %6.3f%%  %6.1f/s\n", sleep,
              get("sleep_tick_ticks_per_s"));
  std::printf("  machine floor, 5 ms sleep, no tick:         %6.3f%%  %6.1f/s\n", floor,
              get("floor_ticks_per_s"));
  std::printf("  engine loop over the sleep loop: %+.3f points   goal +0.20 %s\n", engine - sleep,
              engine - sleep <= 0.2 ? "met" : "MISSED");
  std::printf("  one tick: cold %.2f us in the engine loop, %.2f us in the sleep loop, warm %.2f us\n",
              get("cold_tick_us"), get("sleep_loop_tick_us"), get("warm_tick_us"));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return bench::RunWithMedians(PrintFigures);
}
