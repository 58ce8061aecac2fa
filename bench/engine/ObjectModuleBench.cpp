// The object module's hot paths on a 1024 x 768 scene of 2,000 sprites
// (seeded, sizes 20-80 px, one in ten turned), each beside the plain code a
// user would write instead:
// - PickAt at a point, beside a scan of a plain array of rectangles for the
//   topmost one holding it;
// - one frame with 100 objects moving: their change notices and the paint
//   request, beside collecting the old and new rectangles of 100 moved
//   rectangles and testing all 2,000 against them;
// - an update with nothing to do, beside a module whose update only
//   dispatches its empty queue.
// Times are medians of five repetitions; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "platform/base/Clock.h"
#include "tests/engine/core/StandInModule.h"

namespace {

using plat::RECT;

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int kObjects = 2000;
constexpr int kMoving = 100;

struct Piece {
  double x, y, w, h, angle;
};

std::vector<Piece> MakeScene() {
  std::mt19937 random(20260101);
  std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), size(20, 80);
  std::vector<Piece> pieces;
  for (int i = 0; i < kObjects; ++i)
    pieces.push_back({x(random), y(random), size(random), size(random), i % 10 == 0 ? 15.0 + i % 60 : 0.0});
  return pieces;
}

std::vector<plat::POINT> MakePoints() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> x(0, kWidth - 1), y(0, kHeight - 1);
  std::vector<plat::POINT> points;
  for (int i = 0; i < 256; ++i) points.push_back({x(random), y(random)});
  return points;
}

class SinkPaintModule : public StandInModule {
 public:
  SinkPaintModule() : StandInModule(MODULE_ID_PAINT, "PaintModule") {}
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code == EM_PAINT_FRAME)
      if (const PaintRequest* request = PeekPaintRequest(param)) nodes += request->nodes.size();
    return MODULE_MESSAGE_NO_RESULT;
  }
  size_t nodes = 0;
};

// A dispatching module with nothing else to do.
class IdleModule : public StandInModule {
 public:
  IdleModule() : StandInModule(MODULE_ID_MUSIC, "IdleModule") {}
  int32_t OnMessage(int32_t, intptr_t, intptr_t) override { return 0; }
};

// The kernel with the object module holding the scene, every object active.
struct Scene {
  Scene() {
    core.LoadModule(std::make_unique<ObjectModule>(), true, false);
    core.LoadModule(std::make_unique<SinkPaintModule>(), true, false);
    core.LoadModule(std::make_unique<IdleModule>(), true, false);
    module = core.FindService<ObjectModule>();
    paint = static_cast<SinkPaintModule*>(core.GetModule(MODULE_ID_PAINT));
    module->SetWindowShownQuery([] { return true; });
    module->SetViewCentre(kWidth / 2, kHeight / 2);
    module->SetViewSize(kWidth, kHeight);
    for (const Piece& p : pieces) {
      auto* sprite = new Sprite();
      sprite->SetRawSize(p.w, p.h);
      sprite->SetPosition(p.x, p.y);
      sprite->SetAngle(p.angle);
      sprite->SetActive(true);
      sprite->Show();
      module->AddObject(sprite, nullptr);
      objects.push_back(sprite);
    }
    module->BuildPaintRequest();
  }
  plat::VirtualClock clock;
  plat::ScopedClock scope{&clock};
  GameCore core;
  ObjectModule* module = nullptr;
  SinkPaintModule* paint = nullptr;
  std::vector<Piece> pieces = MakeScene();
  std::vector<BaseObject*> objects;
};

// A step of a moving object, wrapping inside the screen.
double Wrap(double v, double limit) {
  return v >= limit ? v - limit : v;
}

void BM_PickAt_Module(benchmark::State& state) {
  Scene scene;
  const std::vector<plat::POINT> points = MakePoints();
  size_t i = 0;
  for (auto _ : state) {
    const plat::POINT p = points[i++ & 255];
    benchmark::DoNotOptimize(scene.module->PickAt(p.x, p.y));
  }
}

void BM_PickAt_Bare(benchmark::State& state) {
  // The topmost (last) rectangle holding the point.
  std::vector<RECT> rects;
  for (const Piece& p : MakeScene())
    rects.push_back(
        {int32_t(p.x - p.w / 2), int32_t(p.y - p.h / 2), int32_t(p.x + p.w / 2), int32_t(p.y + p.h / 2)});
  const std::vector<plat::POINT> points = MakePoints();
  size_t i = 0;
  for (auto _ : state) {
    const plat::POINT p = points[i++ & 255];
    int found = -1;
    for (int k = static_cast<int>(rects.size()) - 1; k >= 0; --k)
      if (plat::PtInRect(rects[k], p)) {
        found = k;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}

void BM_MovingFrame_Module(benchmark::State& state) {
  Scene scene;
  size_t first = 0;
  for (auto _ : state) {
    for (int k = 0; k < kMoving; ++k) {
      BaseObject* object = scene.objects[(first + k * 19) % kObjects];
      object->SetPosition(Wrap(object->GetX() + 3, kWidth), Wrap(object->GetY() + 2, kHeight));
      object->Invalidate();
    }
    first += kMoving;
    scene.module->BuildPaintRequest();
  }
  state.counters["nodes/frame"] =
      benchmark::Counter(static_cast<double>(scene.paint->nodes), benchmark::Counter::kAvgIterations);
}

void BM_MovingFrame_Bare(benchmark::State& state) {
  std::vector<RECT> rects;
  for (const Piece& p : MakeScene())
    rects.push_back(
        {int32_t(p.x - p.w / 2), int32_t(p.y - p.h / 2), int32_t(p.x + p.w / 2), int32_t(p.y + p.h / 2)});
  std::vector<RECT> dirty;
  std::vector<int> drawn;
  size_t first = 0, total = 0;
  for (auto _ : state) {
    dirty.clear();
    drawn.clear();
    for (int k = 0; k < kMoving; ++k) {
      RECT& r = rects[(first + k * 19) % kObjects];
      dirty.push_back(r);
      const int32_t w = r.right - r.left, h = r.bottom - r.top;
      r.left = int32_t(Wrap(r.left + 3, kWidth));
      r.top = int32_t(Wrap(r.top + 2, kHeight));
      r.right = r.left + w;
      r.bottom = r.top + h;
      dirty.push_back(r);
    }
    first += kMoving;
    for (int i = 0; i < kObjects; ++i)
      for (const RECT& d : dirty) {
        RECT common;
        if (plat::IntersectRect(&common, rects[i], d)) {
          drawn.push_back(i);
          break;
        }
      }
    total += drawn.size();
    benchmark::DoNotOptimize(drawn.data());
  }
  state.counters["nodes/frame"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}

void BM_IdleUpdate_Module(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.module->Update();
}

void BM_IdleUpdate_Bare(benchmark::State& state) {
  Scene scene;
  ModuleBase* idle = scene.core.GetModule(MODULE_ID_MUSIC);
  for (auto _ : state) idle->Update();
}

BENCHMARK(BM_PickAt_Module);
BENCHMARK(BM_PickAt_Bare);
BENCHMARK(BM_MovingFrame_Module)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovingFrame_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleUpdate_Module);
BENCHMARK(BM_IdleUpdate_Bare);

void PrintRatios(const bench::MedianReporter& reporter) {
  std::printf("\n%-14s %14s %14s %10s\n", "path", "module (us)", "bare (us)", "ratio");
  for (const char* path : {"PickAt", "MovingFrame", "IdleUpdate"}) {
    auto get = [&](const char* who) {
      return reporter.RealNanoseconds(std::string("BM_") + path + "_" + who);
    };
    const double ours = get("Module"), bare = get("Bare");
    if (ours == 0) continue;
    std::printf("%-14s %14.3f %14.3f %10.2f\n", path, ours / 1000, bare / 1000, bench::Ratio(ours, bare));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::InitializeWithRepetitions(argc, argv, 5);
  return bench::RunWithMedians(PrintRatios);
}
