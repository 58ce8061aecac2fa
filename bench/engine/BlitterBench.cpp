// Megapixels per second of the blitter's routines next to the equivalent
// pixman composite (PIXMAN_OP_OVER on a8r8g8b8) and a memcpy of the same
// bytes, printed with the ratios of the medians at the end of the run.
//
// Rows: "ours" with the widest vectors the processor has, "ours_sse2" with
// the kernels held to SSE2 (pixman 0.42 has SSE2 and SSSE3 paths only), and
// for the rotations, besides pixman compositing the whole 2r x 2r square,
// "pixman_clip" compositing only the spans the rotated image covers, which
// is what the blitter draws. The memcpy source and destination lie apart in
// memory (not at the same offset within a page, where the copy would slow to
// a fraction of the machine's real speed).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/image/Blitter.h"
#include "engine/core/image/BlitterRoutines.h"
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

bool IsRotation(Op op) {
  return op == Op::kRotateNearest || op == Op::kRotateBilinear;
}

// Holds the kernels to the given vectors for one benchmark.
class VectorsFor {
 public:
  explicit VectorsFor(BlitVectors vectors) : previous_(GetBlitVectors()) { SetBlitVectors(vectors); }
  ~VectorsFor() { SetBlitVectors(previous_); }

 private:
  BlitVectors previous_;
};

void RunOurs(benchmark::State& state, Size size, Op op, BlitVectors vectors) {
  VectorsFor held(vectors);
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
  if (IsRotation(op)) params.angle = kAngle;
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

// The rows of the destination the rotated image covers, as pixman maps them:
// per row, the pixels whose centre the transform takes inside the source.
std::vector<pixman_box32_t> DrawnSpans(const pixman_f_transform& f, int destW, int destH, int w, int h) {
  std::vector<pixman_box32_t> boxes;
  for (int y = 0; y < destH; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < destW; ++x) {
      pixman_f_vector v{{x + 0.5, y + 0.5, 1}};
      pixman_f_transform_point(&f, &v);
      if (v.v[0] >= 0 && v.v[0] < w && v.v[1] >= 0 && v.v[1] < h) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first >= 0) boxes.push_back({first, y, last + 1, y + 1});
  }
  return boxes;
}

void RunPixman(benchmark::State& state, Size size, Op op, bool clipToSpans) {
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
  pixman_region32_t spans;
  pixman_region32_init(&spans);
  if (clipToSpans) {
    std::vector<pixman_box32_t> boxes = DrawnSpans(f, scene.destW, scene.destH, size.w, size.h);
    pixman_region32_fini(&spans);
    pixman_region32_init_rects(&spans, boxes.data(), static_cast<int>(boxes.size()));
    pixman_image_set_clip_region32(dst, &spans);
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
  pixman_region32_fini(&spans);
}

void RunMemcpy(benchmark::State& state, Size size, Op op) {
  Scene scene(size, op);
  // One block: the source at its start, the destination past it at half a
  // page's offset.
  const size_t bytes = size_t(scene.pixels) * 4;
  const size_t gap = (bytes + 4095) / 4096 * 4096 + 2048;
  std::unique_ptr<uint8_t, decltype(&std::free)> block(
      static_cast<uint8_t*>(std::aligned_alloc(4096, (gap + bytes + 4095) / 4096 * 4096)), &std::free);
  uint8_t* from = block.get();
  uint8_t* to = block.get() + gap;
  std::memset(from, 0x5A, bytes);
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(scene.pixels) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

std::string Name(const char* op, const char* who, Size s) {
  return std::string(op) + "/" + who + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
}

// The goals: ours over the anchor in the named column, for every size.
struct Goal {
  Op op;
  const char* over;  // "pixman" or "pixman_clip"
  bool sse2;         // the SSE2 row
  double atLeast;
};
constexpr Goal kGoals[] = {
    {Op::kRotateBilinear, "pixman_clip", false, 2.0},
    {Op::kBilinearScale, "pixman", false, 1.0},
    {Op::kAlphaBlend, "pixman", true, 1.0},
    {Op::kNearestScale, "pixman", true, 1.0},
};

void PrintRatios(const bench::MedianReporter& reporter) {
  std::printf("\nMpix/s, medians of the repetitions; ratios of medians\n");
  std::printf("%-18s %-9s %8s %8s %8s %8s %8s %7s %7s %7s %7s  %s\n", "routine", "size", "ours", "sse2",
              "pixman", "pix_clip", "memcpy", "/pixman", "sse2/px", "/clip", "/memcpy", "goal");
  for (const OpInfo& op : kOps)
    for (Size s : kSizes) {
      auto get = [&](const char* who) { return reporter.MedianCounter(Name(op.name, who, s), "Mpix/s"); };
      const double ours = get("ours"), sse2 = get("ours_sse2"), pixman = get("pixman"),
                   clip = get("pixman_clip"), copy = get("memcpy");
      if (ours == 0) continue;
      std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
      std::printf("%-18s %-9s %8.1f %8.1f %8.1f %8.1f %8.1f %7.2f %7.2f %7.2f %7.3f ", op.name, size.c_str(),
                  ours, sse2, pixman, clip, copy, bench::Ratio(ours, pixman), bench::Ratio(sse2, pixman),
                  bench::Ratio(ours, clip), bench::Ratio(ours, copy));
      for (const Goal& goal : kGoals) {
        if (goal.op != op.op) continue;
        const double anchor = std::string(goal.over) == "pixman" ? pixman : clip;
        const double got = bench::Ratio(goal.sse2 ? sse2 : ours, anchor);
        std::printf(" %s/%s >= %.1fx %s", goal.sse2 ? "sse2" : "ours",
                    goal.over == std::string("pixman") ? "pixman" : "clip", goal.atLeast,
                    got >= goal.atLeast ? "met" : "MISSED");
      }
      std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
  for (const OpInfo& op : kOps)
    for (Size s : kSizes) {
      benchmark::RegisterBenchmark(Name(op.name, "ours", s).c_str(), RunOurs, s, op.op, BlitVectors::kAvx2);
      benchmark::RegisterBenchmark(Name(op.name, "ours_sse2", s).c_str(), RunOurs, s, op.op,
                                   BlitVectors::kSse2);
      benchmark::RegisterBenchmark(Name(op.name, "pixman", s).c_str(), RunPixman, s, op.op, false);
      if (IsRotation(op.op))
        benchmark::RegisterBenchmark(Name(op.name, "pixman_clip", s).c_str(), RunPixman, s, op.op, true);
      benchmark::RegisterBenchmark(Name(op.name, "memcpy", s).c_str(), RunMemcpy, s, op.op);
    }
  // Medians of five repetitions, interleaved at random, unless the command
  // line says otherwise: the ratios should not hang on one noisy sample.
  if (!bench::InitializeWithDefaults(
          argc, argv,
          {"--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
           "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.2"}))
    return 1;
  return bench::RunWithMedians(PrintRatios);
}
