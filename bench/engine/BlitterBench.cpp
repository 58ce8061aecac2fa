// Megapixels per second of the blitter's routines next to the equivalent
// pixman composite (PIXMAN_OP_OVER on a8r8g8b8) and a memcpy of the same
// bytes, printed with the ratios at the end of the run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "platform/base/Random.h"

namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{64, 64}, {256, 256}, {1024, 768}};

enum class Op {
  kAlphaBlend,
  kKeyedCopy,
  kNearestScale,
  kBilinearScale,
  kRotateNearest,
  kRotateBilinear,
  kPalettedAlpha
};

struct OpInfo {
  Op op;
  const char* name;
};
constexpr OpInfo kOps[] = {
    {Op::kAlphaBlend, "alpha_blend"},         {Op::kKeyedCopy, "keyed_copy"},
    {Op::kNearestScale, "nearest_x1.5"},      {Op::kBilinearScale, "bilinear_x1.5"},
    {Op::kRotateNearest, "rotate30_nearest"}, {Op::kRotateBilinear, "rotate30_bilinear"},
    {Op::kPalettedAlpha, "paletted_alpha"},
};

constexpr double kAngle = 30;

// A sprite: an opaque disc with a soft rim on a transparent field, random colours.
std::vector<uint32_t> SpritePixels(int w, int h, bool keyed) {
  plat::Rng rng(w * 7919 + h);
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      double d = std::sqrt(dx * dx + dy * dy);
      uint32_t alpha = d < 0.8 ? 255 : d < 1 ? static_cast<uint32_t>((1 - d) / 0.2 * 255) : 0;
      if (keyed) alpha = d < 1 ? 255 : 0;
      uint32_t colour = rng.Next32() & 0xFFFFFF;
      pixels[size_t(y) * w + x] = alpha << 24 | (alpha ? colour : 0);
    }
  return pixels;
}

// What one measured draw needs: source, destination and the drawn pixel count.
struct Scene {
  Size size;
  Op op;
  std::vector<uint32_t> source;
  std::vector<uint8_t> paletted;  // index, alpha pairs
  std::vector<uint8_t> palette;
  std::vector<uint32_t> dest;
  int destW = 0, destH = 0;
  int targetW = 0, targetH = 0;
  int64_t pixels = 0;  // destination pixels a draw covers

  Scene(Size s, Op o) : size(s), op(o) {
    source = SpritePixels(s.w, s.h, op == Op::kKeyedCopy);
    targetW = s.w;
    targetH = s.h;
    if (op == Op::kNearestScale || op == Op::kBilinearScale) {
      targetW = s.w * 3 / 2;
      targetH = s.h * 3 / 2;
    }
    int radius = BlitRadius(targetW, targetH);
    bool rotated = op == Op::kRotateNearest || op == Op::kRotateBilinear;
    destW = rotated ? 2 * radius : targetW;
    destH = rotated ? 2 * radius : targetH;
    pixels = int64_t{targetW} * targetH;
    plat::Rng rng(1);
    dest.resize(size_t(destW) * destH);
    for (auto& p : dest) p = rng.Next32() | 0xFF000000;
    if (op == Op::kPalettedAlpha) {
      for (int i = 0; i < 256 * 3; ++i) palette.push_back(static_cast<uint8_t>(rng.Next32()));
      for (uint32_t p : source) {
        paletted.push_back(static_cast<uint8_t>(p));
        paletted.push_back(static_cast<uint8_t>(p >> 24));
      }
    }
  }
};

void RunOurs(benchmark::State& state, Size size, Op op) {
  Scene scene(size, op);
  ImageInfo image;
  image.width = static_cast<uint16_t>(size.w);
  image.height = static_cast<uint16_t>(size.h);
  image.frameCount = 1;
  image.framesPerRow = 1;
  image.colourKey = NO_TINT;
  if (op == Op::kPalettedAlpha) {
    image.flags = IMGF_PALETTE | IMGF_ALPHA;
    image.pixels = CopyImageBuffer(scene.paletted.data(), scene.paletted.size());
    image.byteSize = static_cast<uint32_t>(scene.paletted.size());
    image.palette = CopyImageBuffer(scene.palette.data(), scene.palette.size());
    image.paletteCount = 256;
    image.colourKey = NO_PALETTE_KEY;
  } else {
    image.flags = op == Op::kKeyedCopy ? IMGF_TRANSPARENT : IMGF_ALPHA;
    image.byteSize = static_cast<uint32_t>(scene.source.size() * 4);
    image.pixels = CopyImageBuffer(reinterpret_cast<const uint8_t*>(scene.source.data()), image.byteSize);
  }
  SurfaceInfo surface{reinterpret_cast<uint8_t*>(scene.dest.data()), scene.destW, scene.destH, 32, NO_TINT};
  BlitParams params;
  params.centreX = scene.destW / 2;
  params.centreY = scene.destH / 2;
  params.targetWidth = scene.targetW;
  params.targetHeight = scene.targetH;
  if (op == Op::kRotateNearest || op == Op::kRotateBilinear) params.angle = kAngle;
  if (op == Op::kRotateBilinear) params.drawFlags = OBJF_SMOOTH_ROTATE;
  if (op == Op::kBilinearScale) params.drawFlags = OBJF_SMOOTH_SCALE;
  for (auto _ : state) {
    BlitImage(surface, params, image, 0, 0, size.w, size.h, 1.0, NO_TINT);
    benchmark::DoNotOptimize(scene.dest.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(scene.pixels) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void RunPixman(benchmark::State& state, Size size, Op op) {
  Scene scene(size, op);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h, scene.source.data(), size.w * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, scene.destW, scene.destH, scene.dest.data(), scene.destW * 4);
  pixman_f_transform f;
  pixman_f_transform_init_identity(&f);
  bool transformed = true;
  switch (op) {
    case Op::kNearestScale:
    case Op::kBilinearScale:
      pixman_f_transform_init_scale(&f, double(size.w) / scene.targetW, double(size.h) / scene.targetH);
      break;
    case Op::kRotateNearest:
    case Op::kRotateBilinear: {
      // Destination to source: about the square's centre, then onto the image's.
      double radians = kAngle * 3.14159 / 180;
      pixman_f_transform_translate(&f, nullptr, -scene.destW / 2.0, -scene.destH / 2.0);
      pixman_f_transform_rotate(&f, nullptr, std::cos(radians), std::sin(radians));
      pixman_f_transform_translate(&f, nullptr, size.w / 2.0, size.h / 2.0);
      break;
    }
    default:
      transformed = false;
  }
  if (transformed) {
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    bool bilinear = op == Op::kBilinearScale || op == Op::kRotateBilinear;
    pixman_image_set_filter(src, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, scene.destW, scene.destH);
    benchmark::DoNotOptimize(scene.dest.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(scene.pixels) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void RunMemcpy(benchmark::State& state, Size size, Op op) {
  Scene scene(size, op);
  std::vector<uint32_t> from(size_t(scene.pixels)), to(size_t(scene.pixels));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(scene.pixels) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps each benchmark's median Mpix/s (or its single run's) for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("Mpix/s");
      if (it == run.counters.end()) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      rates[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Name(const char* op, const char* who, Size s) {
  return std::string(op) + "/" + who + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
}

void PrintRatios(const RatioReporter& reporter) {
  std::printf("\n%-20s %-10s %10s %10s %10s %8s %8s\n", "routine", "size", "ours", "pixman", "memcpy",
              "/pixman", "/memcpy");
  for (const OpInfo& op : kOps)
    for (Size s : kSizes) {
      auto get = [&](const char* who) {
        auto it = reporter.rates.find(Name(op.name, who, s));
        return it == reporter.rates.end() ? 0.0 : it->second;
      };
      double ours = get("ours"), pixman = get("pixman"), copy = get("memcpy");
      if (ours == 0) continue;
      std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
      std::printf("%-20s %-10s %10.1f %10.1f %10.1f %8.2f %8.3f\n", op.name, size.c_str(), ours, pixman, copy,
                  pixman ? ours / pixman : 0, copy ? ours / copy : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
  for (const OpInfo& op : kOps)
    for (Size s : kSizes) {
      benchmark::RegisterBenchmark(Name(op.name, "ours", s).c_str(), RunOurs, s, op.op);
      benchmark::RegisterBenchmark(Name(op.name, "pixman", s).c_str(), RunPixman, s, op.op);
      benchmark::RegisterBenchmark(Name(op.name, "memcpy", s).c_str(), RunMemcpy, s, op.op);
    }
  // Medians of five runs unless the command line says otherwise: the ratios
  // should not hang on one noisy sample.
  std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                          const_cast<char*>("--benchmark_report_aggregates_only=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  char** arguments = args.data();
  benchmark::Initialize(&count, arguments);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
