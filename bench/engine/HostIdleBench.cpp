// What the engine costs while nothing happens: the host window on SDL's
// dummy driver with its five modules (the GDI paint module at 1024 x 768, the
// music module on the silent audio driver) and a still scene of 100 sprites,
// its UI loop ticking the kernel every 5 ms, beside a bare poll loop on a
// 5 ms timerfd (the least any 5 ms tick can cost). Each repetition runs a
// loop for ten seconds of real time; the counters are the share of one core
// the UI thread used (goal: under 1%), what the whole process used (the
// audio driver's thread included) and the ticks a second. The ratio of the
// medians is printed at the end.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/engine/BenchHome.h"
#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/image/NameHash.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/msg/Message.h"

namespace {

constexpr uint64_t kRunMs = 10000;

double Seconds(const timeval& t) {
  return t.tv_sec + t.tv_usec / 1e6;
}
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

struct Usage {
  double thread = 0, process = 0, seconds = 0;
  int64_t ticks = 0;
};

void Report(benchmark::State& state, const Usage& u) {
  state.counters["core_percent"] = 100.0 * u.thread / u.seconds;
  state.counters["process_percent"] = 100.0 * u.process / u.seconds;
  state.counters["ticks_per_s"] = static_cast<double>(u.ticks) / u.seconds;
}

void BM_EngineHostStillScene(benchmark::State& state) {
  BenchHome home;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Sdl;
  config.sdlVideoDriver = "dummy";
  plat::ScopedDisplay display(config);
  if (!display.ok()) {
    state.SkipWithError("no SDL dummy driver");
    return;
  }
  EngineHostWindow host;
  plat::DisplayWindowDesc desc;
  desc.width = 1024;
  desc.height = 768;
  if (!host.CreateWnd(desc) || host.InitEngine(RootScene{}) == 0) {
    state.SkipWithError("the engine did not start");
    return;
  }
  auto* paint = host.GetCore().FindService<PaintModule>();
  auto* objects = host.GetCore().FindService<ObjectModule>();
  ImageInfo image;
  image.width = 64;
  image.height = 64;
  image.frameCount = 1;
  image.framesPerRow = 1;
  image.byteSize = 64 * 64 * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (uint32_t i = 0; i < image.byteSize; ++i) image.pixels[i] = static_cast<uint8_t>(i * 7);
  image.colourKey = NO_TINT;
  paint->AddImage(MakeResourceKey("still.imge"), std::move(image));
  ImageRef ref;
  paint->GetImageRef(&ref, "still", 0);
  std::mt19937 random(7);
  for (int i = 0; i < 100; ++i) {
    Sprite* sprite = objects->CreateSprite(&ref, nullptr);
    sprite->SetPosition(static_cast<double>(random() % 1024), static_cast<double>(random() % 768));
    sprite->AddSelfHandler(19840325);  // active, so the input module's picking finds it
    sprite->Show();
    sprite->Invalidate();
  }
  // The first frames are drawn before the measurement.
  plat::MSG msg;
  for (uint64_t start = plat::GetTickCount64();
       plat::GetTickCount64() - start < 200 && plat::GetMessage(&msg);)
    plat::DispatchMessage(&msg);

  Usage usage;
  for (auto _ : state) {
    const double thread0 = CpuSeconds(RUSAGE_THREAD), process0 = CpuSeconds(RUSAGE_SELF);
    const uint64_t start = plat::GetTickCount64();
    while (plat::GetTickCount64() - start < kRunMs && plat::GetMessage(&msg)) {
      if (msg.message == plat::WM_TIMER) ++usage.ticks;
      plat::DispatchMessage(&msg);
    }
    usage.thread += CpuSeconds(RUSAGE_THREAD) - thread0;
    usage.process += CpuSeconds(RUSAGE_SELF) - process0;
    usage.seconds += (plat::GetTickCount64() - start) / 1000.0;
  }
  Report(state, usage);
}

void BM_BarePollOn5msTimerfd(benchmark::State& state) {
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK);
  itimerspec spec{{0, 5000000}, {0, 5000000}};
  timerfd_settime(fd, 0, &spec, nullptr);
  Usage usage;
  for (auto _ : state) {
    const double thread0 = CpuSeconds(RUSAGE_THREAD), process0 = CpuSeconds(RUSAGE_SELF);
    const uint64_t start = plat::GetTickCount64();
    while (plat::GetTickCount64() - start < kRunMs) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, -1);
      uint64_t n = 0;
      if (read(fd, &n, sizeof n) == sizeof n) usage.ticks += static_cast<int64_t>(n);
    }
    usage.thread += CpuSeconds(RUSAGE_THREAD) - thread0;
    usage.process += CpuSeconds(RUSAGE_SELF) - process0;
    usage.seconds += (plat::GetTickCount64() - start) / 1000.0;
  }
  close(fd);
  Report(state, usage);
}

}  // namespace

BENCHMARK(BM_EngineHostStillScene)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePollOn5msTimerfd)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::RunWithMedians([](const bench::MedianReporter& reporter) {
    const double engine = reporter.Counter("BM_EngineHostStillScene", "core_percent");
    const double bare = reporter.Counter("BM_BarePollOn5msTimerfd", "core_percent");
    std::printf("\nUI thread, median of the repetitions: engine %.3f%% of a core, bare timerfd loop %.3f%%",
                engine, bare);
    if (bare > 0) std::printf(", ratio %.1f", engine / bare);
    std::printf(" (goal: the engine under 1%%)\n");
  });
}
