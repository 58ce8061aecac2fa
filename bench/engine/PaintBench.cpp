// The paint module's hot paths beside the bare calls a user would make
// instead, with the ratio of the median times printed at the end:
//  - decoding a 512x512 RGBA PNG and a 256x256 GIF of three frames into an
//    image descriptor (PaintModule::DecodeImage) against libpng's simplified
//    reader to BGRA and giflib's DGifSlurp on the same bytes, once freeing
//    each result at once and once keeping it until the next is made (as the
//    image cache keeps what it decodes). The descriptor owns a buffer of its
//    own, so a decode briefly holds the picture twice; freed at once, glibc
//    hands that memory back and the next decode faults it in again;
//  - a 1024x768 frame with 100 dirty 64x64 areas, each with a sprite of
//    soft alpha on it, composed and flushed (RenderFrame: the background
//    restored in the output, every sprite drawn limited to the areas it
//    meets) against the same 100 sprites blitted bare into one buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ImageBenchSupport.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/resources/ResourceModule.h"
#include "platform/log/DailyLog.h"

namespace {

using bench::Bytes;

// ---- the files, made once with the fixtures' encoders ------------------------

const Bytes& Png512() {
  static const Bytes file = bench::SkinLikePng(512, 777);
  return file;
}
const Bytes& Gif3() {
  static const Bytes file = bench::AnimationGif(256, {.seed = 31, .blueStep = 5, .delays = {7, 0, 7}});
  return file;
}

// ---- decoding -------------------------------------------------------------------

// With `keep` each result is kept until the next one is made, as the image
// cache keeps what it decodes; without it each is freed at once.
void ThroughPaintModule(benchmark::State& state, const Bytes* file, const char* extension, bool keep) {
  GdiPaintModule module;
  const uint32_t hash = HashExtension(extension);
  ImageInfo kept;
  for (auto _ : state) {
    ImageInfo image;
    if (!module.DecodeImage(file->data(), file->size(), hash, image)) {
      state.SkipWithError("the paint module refused the file");
      return;
    }
    benchmark::DoNotOptimize(image.pixels.get());
    if (keep) kept = std::move(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->size()));
}

// ---- a frame of dirty areas ----------------------------------------------------

constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;
constexpr int kAreas = 100;
constexpr int kSide = 64;

// A 64x64 sprite: an opaque disc with a soft rim on a transparent field.
ImageInfo Sprite(uint32_t seed) {
  ImageInfo image;
  image.width = kSide;
  image.height = kSide;
  image.frameCount = 1;
  image.flags = IMGF_ALPHA | IMGF_TRANSPARENT;
  image.colourKey = NO_TINT;
  image.framesPerRow = 1;
  image.byteSize = kSide * kSide * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
      const double d = std::sqrt(dx * dx + dy * dy) / (kSide / 2.0);
      const uint8_t alpha = d < 0.8 ? 255 : d < 1 ? static_cast<uint8_t>((1 - d) / 0.2 * 255) : 0;
      uint8_t* p = image.pixels.get() + (y * kSide + x) * 4;
      p[0] = static_cast<uint8_t>(seed * 37 + x * 3);
      p[1] = static_cast<uint8_t>(seed * 11 + y * 2);
      p[2] = static_cast<uint8_t>(seed * 5 + x + y);
      p[3] = alpha;
    }
  return image;
}

plat::RECT Area(int i) {
  const int left = (i % 10) * 100 + 12, top = (i / 10) * 75 + 5;
  return {left, top, left + kSide, top + kSide};
}

// The kernel with the paint back end, its 100 sprites, their views and the
// request that draws them.
struct Scene {
  Scene() {
    core.LoadModule(std::make_unique<ResourceModule>(), true, false);
    core.LoadModule(std::make_unique<GdiPaintModule>(), true, false);
    paint = dynamic_cast<GdiPaintModule*>(core.FindService<PaintModule>());
    paint->Resize(kViewWidth, kViewHeight);
    paint->ClearBackground(plat::RGB(20, 60, 30));
    request.viewCentreX = kViewWidth / 2;
    request.viewCentreY = kViewHeight / 2;
    views.resize(kAreas);
    for (int i = 0; i < kAreas; ++i) {
      const std::string name = "sprite" + std::to_string(i);
      paint->AddImage(MakeResourceKey((name + ".imge").c_str()), Sprite(static_cast<uint32_t>(i)));
      ImageRef ref;
      paint->GetImageRef(&ref, name, 0);
      views[static_cast<size_t>(i)].SetImageRef(&ref);
      const plat::RECT area = Area(i);
      request.rects.push_back(area);
      DrawNode node;
      node.state.x = area.left + kSide / 2;
      node.state.y = area.top + kSide / 2;
      node.state.width = kSide;
      node.state.height = kSide;
      node.state.visible = 1;
      node.imageView = &views[static_cast<size_t>(i)];
      request.nodes.push_back(node);
    }
  }
  GameCore core;
  GdiPaintModule* paint = nullptr;
  std::vector<ImageView> views;
  PaintRequest request;
};

void ComposedFrame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.paint->RenderFrame(scene.request);
    benchmark::DoNotOptimize(scene.paint->GetOutputPixels().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAreas * kSide * kSide);
}

void BareBlits(benchmark::State& state) {
  Scene scene;
  std::vector<uint32_t> pixels(kViewWidth * kViewHeight, 0xFF143C1Eu);
  SurfaceInfo surface;
  surface.surfacePixels = reinterpret_cast<uint8_t*>(pixels.data());
  surface.surfaceWidth = kViewWidth;
  surface.surfaceHeight = kViewHeight;
  std::vector<const ImageInfo*> images;
  for (ImageView& view : scene.views) images.push_back(view.GetImage());
  for (auto _ : state) {
    for (int i = 0; i < kAreas; ++i) {
      const plat::RECT area = Area(i);
      BlitParams params;
      params.centreX = params.positionX = area.left + kSide / 2;
      params.centreY = params.positionY = area.top + kSide / 2;
      params.targetWidth = kSide;
      params.targetHeight = kSide;
      BlitImage(surface, params, *images[static_cast<size_t>(i)], 0, 0, kSide, kSide, 1.0, NO_TINT);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAreas * kSide * kSide);
}

}  // namespace

int main(int argc, char** argv) {
  plat::SetLogFilesEnabled(false);
  if (Png512().empty() || Gif3().empty()) {
    std::fprintf(stderr, "could not make the benchmark files\n");
    return 1;
  }
  for (const bool keep : {false, true}) {
    const std::string kept = keep ? "_kept" : "";
    benchmark::RegisterBenchmark(("decode_png512/paint_module" + kept).c_str(), ThroughPaintModule, &Png512(),
                                 ".png", keep)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_png512/libpng" + kept).c_str(), bench::BarePngDecode, &Png512(),
                                 keep)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_gif3x256/paint_module" + kept).c_str(), ThroughPaintModule, &Gif3(),
                                 ".gif", keep)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_gif3x256/giflib" + kept).c_str(), bench::BareGifDecode, &Gif3(),
                                 keep)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("frame_100_dirty_64x64/render_frame", ComposedFrame)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("frame_100_dirty_64x64/bare_blits", BareBlits)->Unit(benchmark::kMicrosecond);
  // Medians of nine runs unless the command line says otherwise.
  bench::InitializeWithRepetitions(argc, argv, 9);
  return bench::RunWithMedians([](const bench::MedianReporter& reporter) {
    auto ratio = [&](const char* what, const char* ours, const char* bare, const char* goal) {
      const double a = reporter.RealTime(ours), b = reporter.RealTime(bare);
      std::printf("%-22s %10.1f us %10.1f us   ratio %.3f%s\n", what, a, b, bench::Ratio(a, b), goal);
    };
    std::printf("\n%-22s %13s %13s\n", "", "paint module", "bare");
    ratio("decode png 512x512", "decode_png512/paint_module", "decode_png512/libpng", " (goal <= 1.2)");
    ratio("decode gif 3x256x256", "decode_gif3x256/paint_module", "decode_gif3x256/giflib", " (goal <= 1.2)");
    ratio("  each result kept", "decode_png512/paint_module_kept", "decode_png512/libpng_kept",
          " (goal <= 1.2)");
    ratio("  each result kept", "decode_gif3x256/paint_module_kept", "decode_gif3x256/giflib_kept",
          " (goal <= 1.2)");
    ratio("frame 100 x 64x64", "frame_100_dirty_64x64/render_frame", "frame_100_dirty_64x64/bare_blits", "");
    std::printf("png %zu bytes, gif %zu bytes\n", Png512().size(), Gif3().size());
  });
}
