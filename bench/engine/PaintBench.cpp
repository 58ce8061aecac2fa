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
//    soft alpha on it, composed and flushed (RenderFrame: background into the
//    composition buffer, every sprite drawn, composition into the output)
//    against the same 100 sprites blitted bare into one buffer.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/resources/ResourceModule.h"
#include "platform/log/DailyLog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the files, made once with the libraries' encoders -----------------------

// Soft gradients with some noise and a round alpha mask: compresses the way a
// skin picture does, not to nothing.
Bytes MakePng512() {
  const int size = 512;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(static_cast<size_t>(size) * size * 4);
  uint32_t noise = 777;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      const int dx = x - size / 2, dy = y - size / 2, d2 = dx * dx + dy * dy;
      p[0] = static_cast<uint8_t>(x / 2 + ((noise >> 16) & 7));
      p[1] = static_cast<uint8_t>(y / 2 + ((noise >> 20) & 7));
      p[2] = static_cast<uint8_t>((x + y) / 4);
      p[3] = d2 < 200 * 200 ? 255 : static_cast<uint8_t>(std::max(0, 255 - (d2 - 40000) / 64));
    }
  png_alloc_size_t bytes = 0;
  if (!png_image_write_get_memory_size(image, bytes, 0, pixels.data(), 0, nullptr)) return {};
  Bytes out(bytes);
  if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(bytes);
  return out;
}

int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Three 256x256 frames over one 256-colour table, the later two with a
// transparent index, as an animation's frames are.
Bytes MakeGif3() {
  const int size = 256;
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i)
    colours[static_cast<size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                       static_cast<GifByteType>(i * 5)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(gif, size, size, 8, 0, map);
  GifFreeMapObject(map);
  uint32_t noise = 31;
  for (int frame = 0; frame < 3; ++frame) {
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, frame == 1 ? 0 : 7,
                             frame == 0 ? NO_TRANSPARENT_COLOR : 255};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, size, size, false, nullptr);
    Bytes row(size);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        noise = noise * 1103515245u + 12345u;
        const int v = (x / 8 + y / 8 + frame * 5) % 200 + static_cast<int>((noise >> 16) & 3);
        row[static_cast<size_t>(x)] = static_cast<uint8_t>(frame > 0 && ((x / 16 + y / 16) & 1) ? 255 : v);
      }
      EGifPutLine(gif, row.data(), size);
    }
  }
  EGifCloseFile(gif, &error);
  return out;
}

const Bytes& Png512() {
  static const Bytes file = MakePng512();
  return file;
}
const Bytes& Gif3() {
  static const Bytes file = MakeGif3();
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

void BarePng(benchmark::State& state, bool keep) {
  const Bytes& file = Png512();
  Bytes kept;
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
      state.SkipWithError("libpng refused the file");
      return;
    }
    image.format = PNG_FORMAT_BGRA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      state.SkipWithError("libpng could not read the file");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
    if (keep) kept = std::move(pixels);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

struct GifSource {
  const Bytes* file;
  size_t pos;
};

int ReadGif(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(n), s->file->size() - s->pos);
  std::memcpy(out, s->file->data() + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

void BareGif(benchmark::State& state, bool keep) {
  const Bytes& file = Gif3();
  GifFileType* kept = nullptr;
  int error = 0;
  for (auto _ : state) {
    GifSource source{&file, 0};
    GifFileType* gif = DGifOpen(&source, ReadGif, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 3) {
      state.SkipWithError("giflib could not read the file");
      return;
    }
    benchmark::DoNotOptimize(gif->SavedImages[2].RasterBits);
    if (kept) DGifCloseFile(kept, &error);
    kept = nullptr;
    if (keep)
      kept = gif;
    else
      DGifCloseFile(gif, &error);
  }
  if (kept) DGifCloseFile(kept, &error);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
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
    benchmark::RegisterBenchmark(("decode_png512/libpng" + kept).c_str(), BarePng, keep)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_gif3x256/paint_module" + kept).c_str(), ThroughPaintModule, &Gif3(),
                                 ".gif", keep)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_gif3x256/giflib" + kept).c_str(), BareGif, keep)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("frame_100_dirty_64x64/render_frame", ComposedFrame)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("frame_100_dirty_64x64/bare_blits", BareBlits)->Unit(benchmark::kMicrosecond);
  // Medians of nine runs unless the command line says otherwise.
  bench::InitializeWithRepetitions(argc, argv, 9);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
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
  benchmark::Shutdown();
  return 0;
}
