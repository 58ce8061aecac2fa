// What drawing on a canvas costs next to the bare calls a user would write:
// a row of ten 12 x 16 glyph images drawn into a 200 x 24 canvas (each draw
// ends with the colour-key pass over the whole canvas, as bitmap text draws)
// beside ten bare blits and one key pass; clearing an 800 x 600 canvas
// beside std::fill; a 20-character line of text through the canvas (lock and
// style swap) beside the renderer drawing into the same pixels. The ratios
// are printed at the end, from medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "engine/core/image/ImageStore.h"
#include "engine/core/text/TextRenderer.h"
#include "engine/objects/views/Canvas.h"

namespace {

constexpr int kGlyphs = 10;

// Builds one synthetic 12 x 16 picture, hands it to `store` and returns a reference carrying the
// handle that Add gave back. Both glyph-row benchmarks call this, so they blit identical pixels.
ImageRef GlyphRef(ImageStore& store) {
  ImageInfo glyph;
  glyph.id = 2;
  glyph.width = 12;
  glyph.height = 16;
  glyph.frameCount = 1;
  glyph.framesPerRow = 1;
  glyph.flags = IMGF_ALPHA;
  glyph.colourKey = NO_TINT;
  glyph.byteSize = 12 * 16 * 4;
  glyph.pixels.reset(new uint8_t[glyph.byteSize]);
  for (uint32_t i = 0; i < 12 * 16; ++i) {
    // Pixels whose index divides by 3 get alpha 0 and the rest 255, so a blit meets both kinds.
    // The product wraps at 32 bits and its low 24 bits become the colour: i = 1 gives 0xFF3779B1,
    // i = 3 gives 0x00A66D13.
    const uint32_t p = (i % 3 ? 0xFF000000u : 0u) | (i * 2654435761u & 0xFFFFFF);
    std::memcpy(glyph.pixels.get() + i * 4, &p, 4);
  }
  ImageRef ref;
  ref.imageId = 2;
  ref.sourceWidth = 12;
  ref.sourceHeight = 16;
  ref.tint = NO_TINT;
  // The pixel buffer moves into the store with the rest of the image, so `glyph` must not be used
  // after this.
  ref.image = store.Add(std::move(glyph));
  return ref;
}

void GlyphRowCanvas(benchmark::State& state) {
  ImageStore store;
  const ImageRef glyph = GlyphRef(store);
  Canvas canvas;
  canvas.Create(200, 24, 0xff00ff, nullptr);
  for (auto _ : state) {
    canvas.Clear();
    // Glyphs start 19 pixels apart, leaving gaps of 7. The last starts at x = 175 and ends at 187,
    // and the rows run from 4 to 20, so the whole row fits in 200 x 24.
    for (int i = 0; i < kGlyphs; ++i) canvas.DrawImage(&glyph, 4 + 19 * i, 4, -1, -1, 0, 1.0);
    benchmark::ClobberMemory();
  }
}

void GlyphRowBare(benchmark::State& state) {
  ImageStore store;
  const ImageRef glyph = GlyphRef(store);
  std::vector<uint32_t> pixels(200 * 24);
  const SurfaceInfo surface{reinterpret_cast<uint8_t*>(pixels.data()), 200, 24, 4, NO_TINT};
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    for (int i = 0; i < kGlyphs; ++i) {
      BlitParams params;
      // The blitter is given a centre, not a corner, so half the glyph's size is added to the
      // corner the canvas version uses: glyph 9 has its left edge at 175 and its centre at 181.
      params.centreX = 4 + 19 * i + 6;
      params.centreY = 4 + 8;
      params.targetWidth = 12;
      params.targetHeight = 16;
      BlitImage(surface, params, *glyph.image.Get(), 0, 0, 12, 16, 1.0, NO_TINT);
    }
    // The key pass runs once per row, after the last blit. A pixel of colour 0xFF00FF loses its
    // top byte, so 0xFFFF00FF becomes 0x00FF00FF; other pixels stay as they are.
    for (uint32_t& p : pixels)
      if ((p & 0xFFFFFF) == 0xFF00FF) p &= 0xFFFFFF;
    benchmark::ClobberMemory();
  }
}

void ClearCanvas(benchmark::State& state) {
  Canvas canvas;
  canvas.Create(800, 600, 0x204060, nullptr);
  for (auto _ : state) {
    canvas.Clear();
    benchmark::ClobberMemory();
  }
}

void ClearBare(benchmark::State& state) {
  std::vector<uint32_t> pixels(800 * 600);
  for (auto _ : state) {
    // The canvas benchmark's 0x204060 with its first and third bytes swapped, under an alpha of
    // 255.
    std::fill(pixels.begin(), pixels.end(), 0xFF604020u);
    benchmark::ClobberMemory();
  }
}

const char kLine[] = "两副牌共一百零八张，四人两队，翻到的牌决定同";

// Shared by both text benchmarks so that they draw with the same settings; a change here affects
// both sides of the ratio.
TextStyle LineStyle() {
  TextStyle style;
  std::strcpy(style.face, "宋体");
  style.size = 12;
  style.weight = 400;
  style.wrap = 1;
  style.alpha = 255;
  return style;
}

void TextCanvas(benchmark::State& state) {
  // Declared before the canvas, which is given its address, so it is destroyed after the canvas.
  TextRenderer renderer;
  renderer.Init();
  Canvas canvas;
  canvas.Create(260, 16, 0xFFFFFF, &renderer);
  const TextStyle style = LineStyle();
  canvas.SetTextStyle(&style);
  // One draw before timing starts, so that work needed only by a first draw stays out of the
  // measurement.
  canvas.DrawText(0, 2, kLine);
  for (auto _ : state) {
    canvas.DrawText(0, 2, kLine);
    benchmark::ClobberMemory();
  }
}

void TextBare(benchmark::State& state) {
  TextRenderer renderer;
  renderer.Init();
  std::vector<uint32_t> pixels(260 * 16, 0xFFFFFFFF);
  // Set once, outside the loop, so the timed part is the DrawText call alone.
  renderer.SetStyle(LineStyle());
  renderer.DrawText(reinterpret_cast<uint8_t*>(pixels.data()), 260, 16, 0, 2, kLine);
  for (auto _ : state) {
    renderer.DrawText(reinterpret_cast<uint8_t*>(pixels.data()), 260, 16, 0, 2, kLine);
    benchmark::ClobberMemory();
  }
}

// Keeps each benchmark's median time per iteration (microseconds).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Processor time, not elapsed time, by registered name. The values are microseconds only because
  // main registers each benchmark with that unit; nothing is converted here.
  std::map<std::string, double> medians;
  // Picks out the median rows, then passes all runs on to the base class, which prints them. With
  // a single repetition the library makes no aggregates, so the map stays empty and the closing
  // table shows zeros.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatios(const RatioReporter& reporter) {
  auto at = [&](const char* name) {
    // A benchmark left out by a command-line filter has no entry and reads as 0.
    auto found = reporter.medians.find(name);
    return found == reporter.medians.end() ? 0.0 : found->second;
  };
  const struct {
    const char* what;
    const char* canvas;
    // Both names must match the ones registered in main exactly, or that column reads as 0.
    const char* bare;
  } pairs[] = {{"glyph row", "glyph_row_canvas", "glyph_row_bare"},
               {"clear 800x600", "clear_canvas", "clear_bare"},
               {"text line", "text_canvas", "text_bare"}};
  std::printf("\n%-16s %12s %12s %8s\n", "", "canvas us", "bare us", "ratio");
  for (const auto& p : pairs) {
    const double canvas = at(p.canvas), bare = at(p.bare);
    // Above 1 the canvas is the slower: 30 us against 20 us prints 1.50. A missing bare time
    // prints 0.00 instead of dividing by zero.
    std::printf("%-16s %12.2f %12.2f %8.2f\n", p.what, canvas, bare, bare > 0 ? canvas / bare : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("glyph_row_canvas", GlyphRowCanvas)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("glyph_row_bare", GlyphRowBare)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("clear_canvas", ClearCanvas)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("clear_bare", ClearBare)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("text_canvas", TextCanvas)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("text_bare", TextBare)->Unit(benchmark::kMicrosecond);
  // Medians of five runs unless the command line says otherwise.
  std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                          const_cast<char*>("--benchmark_report_aggregates_only=true")};
  // The user's flags go after the defaults because the last value given for a flag wins.
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  char** arguments = args.data();
  // Initialize takes the flags it recognises out of the array and lowers `count` to match, hence
  // the pointer.
  benchmark::Initialize(&count, arguments);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which is what fills the reporter's medians.
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
