// Whole frames of the engine as the program runs them: the host window on
// SDL's dummy driver with its five modules (the GDI paint module at
// 1024 x 768), a scene of 2,000 sprites (seeded; pictures of 20-80 px, half
// of them opaque cards, half soft-edged discs; one in ten turned), in
// virtual time, each beside the bare work a user would write instead:
// - a frame with 100 sprites moving: their change notices, the engine's
//   5 ms ticks up to the object module's paint request, the paint module
//   composing the dirty areas in the finished frame and the window's
//   WM_PAINT presenting them, beside the same frames' dirty areas restored
//   from the background and the same draws made with BlitImageInAreas into
//   one buffer, each limited to the dirty rectangles it meets as the module
//   limits it (the frames are recorded from the module, with the rectangles
//   each draw meets; every sprite goes back and forth, so the scene repeats
//   every 40 frames and both replay the same 40);
// - a tick with nothing dirty, beside a kernel of five modules that only
//   dispatch their empty queues.
// Times are medians of the repetitions; the ratios are printed at the end,
// with a moving frame's dirty area and the pixels the window presented.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/engine/BenchHome.h"
#include "bench/engine/BenchModules.h"
#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/image/NameHash.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/paint/PixelConversion.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/log/DailyLog.h"

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int kObjects = 2000;
constexpr int kMoving = 100;
constexpr int kPictures = 16;
// Each sprite is visited every kObjects / kMoving frames and goes back on
// every second visit: the scene repeats after twice that.
constexpr int kCycle = 2 * kObjects / kMoving;

// A picture of the scene: an opaque card with a border, or a disc whose
// rim fades out.
ImageInfo MakePicture(int index, int width, int height) {
  ImageInfo image;
  image.width = static_cast<uint16_t>(width);
  image.height = static_cast<uint16_t>(height);
  image.frameCount = 1;
  image.framesPerRow = 1;
  image.colourKey = NO_TINT;
  image.byteSize = static_cast<uint32_t>(width * height * 4);
  image.pixels.reset(new uint8_t[image.byteSize]);
  const bool disc = index % 2 == 1;
  if (disc) image.flags = IMGF_ALPHA;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.pixels.get() + (y * width + x) * 4;
      p[0] = static_cast<uint8_t>(index * 37 + x * 3);
      p[1] = static_cast<uint8_t>(index * 11 + y * 2);
      p[2] = static_cast<uint8_t>(index * 5 + x + y);
      if (disc) {
        const double dx = (x + 0.5) / width - 0.5, dy = (y + 0.5) / height - 0.5;
        const double d = 2 * std::sqrt(dx * dx + dy * dy);
        p[3] = d < 0.8 ? 255 : d < 1 ? static_cast<uint8_t>((1 - d) / 0.2 * 255) : 0;
      } else {
        const bool border = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
        if (border) p[0] = p[1] = p[2] = 240;
        p[3] = 255;
      }
    }
  return image;
}

// One draw of a recorded frame, as the paint module made it.
struct RecordedDraw {
  const ImageInfo* image;
  BlitParams params;
  int32_t sourceX, sourceY, sourceWidth, sourceHeight;
  double alpha;
  uint32_t tint;
  std::vector<plat::RECT> areas;  // the frame's rectangles the draw may meet
};
struct RecordedFrame {
  std::vector<plat::RECT> rects;
  std::vector<RecordedDraw> draws;
  uint64_t dirtyPixels = 0;  // the rectangles' area, overlaps once
};

// The area of `rects` (inside the screen), overlaps counted once.
uint64_t CoveredArea(const std::vector<plat::RECT>& rects) {
  std::vector<uint8_t> covered(static_cast<size_t>(kWidth) * kHeight, 0);
  uint64_t area = 0;
  for (const plat::RECT& r : rects)
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        uint8_t& c = covered[static_cast<size_t>(y) * kWidth + x];
        area += c == 0;
        c = 1;
      }
  return area;
}

// The GDI paint module, able to write down the frames it is given.
class RecordingGdiPaintModule : public GdiPaintModule {
 public:
  void RenderFrame(const PaintRequest& request) override {
    GdiPaintModule::RenderFrame(request);
    ++rendered;
    if (!recording) return;
    RecordedFrame& frame = frames.emplace_back();
    for (const plat::RECT& rect : request.rects)
      frame.rects.push_back(ClampRectToBuffer(rect, kWidth, kHeight));
    for (const DrawNode& node : request.nodes) {
      const ImageInfo* image = node.imageView ? node.imageView->GetImage() : nullptr;
      if (!image) continue;
      ImageRef ref;
      node.imageView->GetImageRef(&ref);
      RecordedDraw& draw = frame.draws.emplace_back(RecordedDraw{image,
                                                                 MakeBlitParams(node),
                                                                 ref.sourceX,
                                                                 ref.sourceY + image->height * ref.frame,
                                                                 ref.sourceWidth,
                                                                 ref.sourceHeight,
                                                                 node.state.alpha,
                                                                 ref.tint,
                                                                 {}});
      const plat::RECT reach = GetBlitReach(draw.params);
      for (const plat::RECT& rect : frame.rects)
        if (plat::RECT common; plat::IntersectRect(&common, rect, reach)) draw.areas.push_back(rect);
    }
    frame.dirtyPixels = CoveredArea(frame.rects);
  }
  bool recording = false;
  std::vector<RecordedFrame> frames;
  size_t rendered = 0;
};

// The engine on SDL's dummy display in virtual time with the scene.
struct Engine {
  Engine() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat::SetLogFilesEnabled(false);
    if (!display.ok()) return;
    EnginePaintHooks hooks = DefaultEnginePaintHooks();
    hooks.make = [] { return std::make_unique<RecordingGdiPaintModule>(); };
    host.SetPaintHooks(hooks);
    plat::DisplayWindowDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    if (!host.CreateWnd(desc) || host.InitEngine(RootScene{}) == 0) return;
    paint = dynamic_cast<RecordingGdiPaintModule*>(host.GetCore().FindService<PaintModule>());
    objects = host.GetCore().FindService<ObjectModule>();
    if (!paint || !objects) return;
    paint->ClearBackground(plat::RGB(20, 60, 30));

    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> size(20, 80);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
    std::vector<ImageRef> refs(kPictures);
    for (int i = 0; i < kPictures; ++i) {
      const std::string name = "piece" + std::to_string(i);
      const int w = size(random), h = size(random);
      paint->AddImage(MakeResourceKey((name + ".imge").c_str()), MakePicture(i, w, h));
      paint->GetImageRef(&refs[static_cast<size_t>(i)], name, 0);
    }
    for (int i = 0; i < kObjects; ++i) {
      Sprite* sprite = objects->CreateSprite(&refs[static_cast<size_t>(i % kPictures)], nullptr);
      sprite->SetPosition(x(random), y(random));
      if (i % 10 == 0) sprite->SetAngle(15.0 + i % 60);
      sprite->Show();
      sprite->Invalidate();
      sprites.push_back(sprite);
    }
    objects->RedrawAll();
    plat::DispatchPending();
    plat::ResetPresentStats(host.GetHwnd());
    ok = true;
  }
  // 100 sprites move, one visit there and the next back, then the engine
  // ticks at its 5 ms cadence until the object module has sent the frame
  // (every third tick) and the window has painted it.
  void Frame() {
    for (int k = 0; k < kMoving; ++k) {
      const size_t index = (first + static_cast<size_t>(k) * 19) % kObjects;
      Sprite* sprite = sprites[index];
      const double step = (first / kObjects) % 2 == 0 ? 1 : -1;
      sprite->MoveBy(3 * step, 2 * step);
      sprite->Invalidate();
    }
    first += kMoving;
    const size_t before = paint->rendered;
    for (int tick = 0; tick < 4 && paint->rendered == before; ++tick) Tick();
  }
  void Tick() {
    clock.Advance(ENGINE_TICK_MS);
    host.OnEngineTimer();
    plat::UpdateWindow(host.GetHwnd());
  }

  BenchHome home;
  plat::VirtualClock clock;
  plat::ScopedClock scope{&clock};
  plat::ScopedDisplay display{[] {
    plat::DisplayConfig config;
    config.backend = plat::DisplayBackend::Sdl;
    config.sdlVideoDriver = "dummy";
    return config;
  }()};
  EngineHostWindow host;
  RecordingGdiPaintModule* paint = nullptr;
  ObjectModule* objects = nullptr;
  std::vector<Sprite*> sprites;
  size_t first = 0;
  bool ok = false;
};

// The engine, made once in main: its set-up costs more than the benchmarks.
std::unique_ptr<Engine> g_engine;
Engine& TheEngine() {
  return *g_engine;
}

// One cycle of frames written down, starting where the scene repeats.
const std::vector<RecordedFrame>& RecordedCycle() {
  static const std::vector<RecordedFrame> cycle = [] {
    Engine& engine = TheEngine();
    while (engine.first % (static_cast<size_t>(kCycle) * kMoving) != 0) engine.Frame();
    engine.paint->recording = true;
    for (int i = 0; i < kCycle; ++i) engine.Frame();
    engine.paint->recording = false;
    return std::move(engine.paint->frames);
  }();
  return cycle;
}

void BM_MovingFrame_Engine(benchmark::State& state) {
  Engine& engine = TheEngine();
  if (!engine.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  RecordedCycle();
  const plat::PresentStats before = plat::GetPresentStats(engine.host.GetHwnd());
  const size_t rendered = engine.paint->rendered;
  for (auto _ : state) engine.Frame();
  const plat::PresentStats after = plat::GetPresentStats(engine.host.GetHwnd());
  if (engine.paint->rendered - rendered != static_cast<size_t>(state.iterations()) ||
      after.presents - before.presents != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a frame was not composed and presented");
  state.counters["presented_px/frame"] = benchmark::Counter(static_cast<double>(after.pixels - before.pixels),
                                                            benchmark::Counter::kAvgIterations);
}

void BM_MovingFrame_Bare(benchmark::State& state) {
  Engine& engine = TheEngine();
  if (!engine.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const std::vector<RecordedFrame>& cycle = RecordedCycle();
  if (cycle.size() != static_cast<size_t>(kCycle)) {
    state.SkipWithError("the frames were not recorded");
    return;
  }
  const auto background = engine.paint->GetBackgroundPixels();
  std::vector<uint32_t> pixels(background.begin(), background.end());
  SurfaceInfo surface;
  surface.surfacePixels = reinterpret_cast<uint8_t*>(pixels.data());
  surface.surfaceWidth = kWidth;
  surface.surfaceHeight = kHeight;
  size_t i = 0, draws = 0;
  uint64_t dirty = 0;
  for (auto _ : state) {
    const RecordedFrame& frame = cycle[i++ % cycle.size()];
    for (const plat::RECT& r : frame.rects) {
      if (r.right <= r.left || r.bottom <= r.top) continue;
      for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * kWidth + r.left],
                    &background[static_cast<size_t>(y) * kWidth + r.left],
                    static_cast<size_t>(r.right - r.left) * 4);
    }
    for (const RecordedDraw& d : frame.draws)
      BlitImageInAreas(surface, d.params, d.areas, *d.image, d.sourceX, d.sourceY, d.sourceWidth,
                       d.sourceHeight, d.alpha, d.tint);
    draws += frame.draws.size();
    dirty += frame.dirtyPixels;
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["draws/frame"] =
      benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kAvgIterations);
  state.counters["dirty_px/frame"] =
      benchmark::Counter(static_cast<double>(dirty), benchmark::Counter::kAvgIterations);
}

void BM_IdleTick_Engine(benchmark::State& state) {
  Engine& engine = TheEngine();
  if (!engine.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  engine.Tick();  // whatever was still dirty
  const uint64_t presents = plat::GetPresentStats(engine.host.GetHwnd()).presents;
  for (auto _ : state) engine.Tick();
  if (plat::GetPresentStats(engine.host.GetHwnd()).presents != presents)
    state.SkipWithError("an idle tick presented");
}

void BM_IdleTick_Bare(benchmark::State& state) {
  plat::VirtualClock clock;
  plat::ScopedClock scope(&clock);
  GameCore core;
  for (int32_t id : {MODULE_ID_RESOURCE, MODULE_ID_OBJECT, MODULE_ID_PAINT, MODULE_ID_MUSIC, MODULE_ID_INPUT})
    core.LoadModule(std::make_unique<bench::BenchModule>(id, 10, true), true, false);
  for (auto _ : state) {
    clock.Advance(10);
    core.Tick();
  }
}

BENCHMARK(BM_MovingFrame_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovingFrame_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick_Bare)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::MedianReporter& reporter) {
  std::printf("\n%-14s %14s %14s %10s\n", "path", "engine (us)", "bare (us)", "ratio");
  for (const char* path : {"MovingFrame", "IdleTick"}) {
    const std::string name = std::string("BM_") + path;
    const double ours = reporter.RealNanoseconds(name + "_Engine"),
                 bare = reporter.RealNanoseconds(name + "_Bare");
    if (ours == 0) continue;
    std::printf("%-14s %14.3f %14.3f %10.2f\n", path, ours / 1000, bare / 1000, bench::Ratio(ours, bare));
  }
  std::printf("a moving frame: %.0f px in its dirty rectangles, %.0f px presented, of %d\n",
              reporter.Counter("BM_MovingFrame_Bare", "dirty_px/frame"),
              reporter.Counter("BM_MovingFrame_Engine", "presented_px/frame"), kWidth * kHeight);
}

}  // namespace

int main(int argc, char** argv) {
  bench::InitializeWithRepetitions(argc, argv, 5);
  g_engine = std::make_unique<Engine>();
  const int result = bench::RunWithMedians(PrintRatios);
  g_engine.reset();
  return result;
}
