// What an idle display window costs: the UI loop of a window with the
// engine's 5 ms timer, next to a bare poll loop on a 5 ms timerfd (the least
// any 5 ms tick can cost). Each iteration runs the loop for one second of
// real time; the counter is the share of one core it used (goal: under 1%).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/msg/Message.h"

namespace {

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void ReportCpu(benchmark::State& state, double cpu, int64_t ticks, double seconds) {
  state.counters["core_percent"] = 100.0 * cpu / seconds;
  state.counters["ticks_per_s"] = static_cast<double>(ticks) / seconds;
}

void BM_IdleDisplayWindowWith5msTimer(benchmark::State& state) {
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Sdl;
  config.sdlVideoDriver = "dummy";
  plat::ScopedDisplay display(config);
  if (!display.ok()) {
    state.SkipWithError("no SDL dummy driver");
    return;
  }
  plat::DisplayWindowDesc desc;
  desc.width = 1024;
  desc.height = 768;
  plat::HWND wnd = plat::CreateDisplayWindow(desc, plat::DefDisplayProc);
  plat::SetTimer(wnd, 1, 5);
  double cpu = 0, seconds = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    const double cpu0 = ThreadCpuSeconds();
    const uint64_t start = plat::GetTickCount64();
    plat::MSG msg;
    while (plat::GetTickCount64() - start < 1000 && plat::GetMessage(&msg)) {
      if (msg.message == plat::WM_TIMER) ++ticks;
      plat::DispatchMessage(&msg);
    }
    cpu += ThreadCpuSeconds() - cpu0;
    seconds += (plat::GetTickCount64() - start) / 1000.0;
  }
  ReportCpu(state, cpu, ticks, seconds);
}

void BM_BarePollOn5msTimerfd(benchmark::State& state) {
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK);
  itimerspec spec{{0, 5000000}, {0, 5000000}};
  timerfd_settime(fd, 0, &spec, nullptr);
  double cpu = 0, seconds = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    const double cpu0 = ThreadCpuSeconds();
    const uint64_t start = plat::GetTickCount64();
    while (plat::GetTickCount64() - start < 1000) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, -1);
      uint64_t n = 0;
      if (read(fd, &n, sizeof n) == sizeof n) ticks += static_cast<int64_t>(n);
    }
    cpu += ThreadCpuSeconds() - cpu0;
    seconds += (plat::GetTickCount64() - start) / 1000.0;
  }
  close(fd);
  ReportCpu(state, cpu, ticks, seconds);
}

}  // namespace

BENCHMARK(BM_IdleDisplayWindowWith5msTimer)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePollOn5msTimerfd)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
