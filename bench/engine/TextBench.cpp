// A 40-character GBK line drawn by the text renderer, warm (glyphs cached)
// and cold (cache emptied before every line), next to rendering the same
// code points with FreeType alone, and next to what drawing a character into
// a cleared 300 x 300 cell costs (FreeType, the copy into the cell, the
// clearing). Also the drop shadow of a 256 x 256 image next to a direct
// nine-tap mean. The ratios are printed at the end, from medians.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/text/TextRenderer.h"
#include "engine/objects/views/DropShadow.h"
#include "platform/gdi/FontEngine.h"
#include "platform/text/Gbk.h"

namespace {

// Forty two-byte characters.
const std::string kLine = "两副牌共一百零八张四人两队翻到的牌决定同伴五十和老王是分牌炸弹可以压过任何牌型对";

struct Font {
  const char* name;  // for the report
  const char* face;
  int size;
};
const Font kFonts[] = {{"song12_strike", "宋体", 12},
                       {"song16_strike", "宋体", 16},
                       {"song24_outline", "宋体", 24},
                       {"hei24_outline", "黑体", 24}};

TextStyle StyleFor(const Font& font) {
  TextStyle style;
  std::strcpy(style.face, font.face);
  style.size = font.size;
  style.weight = 400;
  style.wrap = 1;
  style.alpha = 255;
  return style;
}

void DrawLine(benchmark::State& state, const Font& font, bool cold) {
  auto owned = plat::FontEngine::Create();
  plat::FontEngine* engine = owned.get();
  TextRenderer renderer;
  renderer.Init(std::move(owned));
  const int width = 40 * font.size + 8, height = font.size + 4;
  std::vector<uint32_t> pixels(size_t(width) * height, 0xFFFFFFFF);
  auto* target = reinterpret_cast<uint8_t*>(pixels.data());
  renderer.SetStyle(StyleFor(font));
  renderer.DrawText(target, width, height, 0, 0, kLine);
  for (auto _ : state) {
    if (cold) engine->ClearGlyphCache();
    renderer.SetStyle(StyleFor(font));
    renderer.DrawText(target, width, height, 0, 0, kLine);
    benchmark::ClobberMemory();
  }
  state.counters["glyphs/s"] = benchmark::Counter(40, benchmark::Counter::kIsIterationInvariantRate);
}

// The face the renderer uses, opened by FreeType directly at the same size.
struct BareFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::u32string codePoints;
  explicit BareFace(const Font& font) {
    auto engine = plat::FontEngine::Create();
    engine->SelectFont({font.face, font.size, 400, false, false});
    const plat::FontMetrics metrics = engine->GetMetrics();
    FT_Init_FreeType(&library);
    FT_New_Face(library, metrics.file.c_str(), metrics.faceIndex, &face);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.size));
    plat::GbkToUcs4(kLine, codePoints);
  }
  ~BareFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
};

void FreeTypeBare(benchmark::State& state, const Font& font) {
  BareFace bare(font);
  for (auto _ : state)
    for (char32_t cp : bare.codePoints) {
      FT_Load_Char(bare.face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
      benchmark::DoNotOptimize(bare.face->glyph->bitmap.buffer);
    }
  state.counters["glyphs/s"] = benchmark::Counter(40, benchmark::Counter::kIsIterationInvariantRate);
}

// Every character rendered afresh into a 300 x 300 cell of 32-bit pixels,
// which is then cleared whole.
void FreeTypeCell(benchmark::State& state, const Font& font) {
  BareFace bare(font);
  std::vector<uint32_t> cell(300 * 300, 0);
  for (auto _ : state)
    for (char32_t cp : bare.codePoints) {
      FT_Load_Char(bare.face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
      const FT_Bitmap& b = bare.face->glyph->bitmap;
      for (unsigned y = 0; y < b.rows && y < 300; ++y)
        for (unsigned x = 0; x < b.width && x < 300; ++x) {
          const uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1) * 255
                                : b.buffer[y * b.pitch + x];
          cell[y * 300 + x] = v * 0x010101u;
        }
      benchmark::DoNotOptimize(cell.data());
      std::memset(cell.data(), 0, cell.size() * 4);
    }
  state.counters["glyphs/s"] = benchmark::Counter(40, benchmark::Counter::kIsIterationInvariantRate);
}

// A 256 x 256 frame: an opaque disc with a soft rim on a transparent field.
std::vector<uint32_t> ShadowFrame() {
  std::vector<uint32_t> pixels(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double d = std::hypot(x - 127.5, y - 127.5) / 128;
      const uint32_t a = d < 0.8 ? 255 : d < 1 ? static_cast<uint32_t>((1 - d) / 0.2 * 255) : 0;
      pixels[size_t(y) * 256 + x] = a << 24 | 0x336699;
    }
  return pixels;
}

void Shadow(benchmark::State& state) {
  const std::vector<uint32_t> frame = ShadowFrame();
  const ShadowSource source{reinterpret_cast<const uint8_t*>(frame.data()) + 3, 256, 256, 4, 256 * 4};
  for (auto _ : state) benchmark::DoNotOptimize(MakeDropShadow(source).data());
  state.counters["Mpix/s"] =
      benchmark::Counter(258 * 258 * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The same grid and the same means, each window summed directly.
void ShadowNineTap(benchmark::State& state) {
  const std::vector<uint32_t> frame = ShadowFrame();
  const int w = 258, h = 258;
  for (auto _ : state) {
    std::vector<uint8_t> grid(size_t(w) * h, 0);
    for (int y = 1; y < 256; ++y)
      for (int x = 1; x < 256; ++x)
        grid[size_t(y) * w + x] = static_cast<uint8_t>(frame[size_t(y - 1) * 256 + x - 1] >> 24);
    std::vector<uint32_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t sum = 0, cells = 0;
        for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
          for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx)
            sum += grid[size_t(yy) * w + xx], ++cells;
        out[size_t(y) * w + x] = (sum / cells) << 24;
      }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpix/s"] =
      benchmark::Counter(258 * 258 * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void PrintRatios(const bench::MedianReporter& reporter) {
  // Processor time, in microseconds (the unit every benchmark here reports in).
  auto get = [&](const std::string& name) { return reporter.CpuTime(name); };
  std::printf("\n%-16s %12s %12s %12s %12s %10s %10s %10s\n", "line of 40", "warm us", "cold us", "bare us",
              "cell us", "bare/warm", "bare/cold", "cell/warm");
  for (const Font& font : kFonts) {
    const std::string base = font.name;
    const double warm = get("line_warm/" + base), cold = get("line_cold/" + base);
    const double bare = get("freetype_bare/" + base), cell = get("freetype_cell/" + base);
    if (warm == 0) continue;
    std::printf("%-16s %12.2f %12.2f %12.2f %12.2f %10.1f %10.2f %10.1f\n", font.name, warm, cold, bare, cell,
                bench::Ratio(bare, warm), bench::Ratio(bare, cold), bench::Ratio(cell, warm));
  }
  const double shadow = get("shadow_256"), nine = get("shadow_256_ninetap");
  if (shadow > 0)
    std::printf("\nshadow 256x256: %.1f us (direct nine-tap %.1f us, ratio %.2f)\n", shadow, nine,
                bench::Ratio(nine, shadow));
}

}  // namespace

int main(int argc, char** argv) {
  for (const Font& font : kFonts) {
    const std::string base = font.name;
    benchmark::RegisterBenchmark(("line_warm/" + base).c_str(), DrawLine, font, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("line_cold/" + base).c_str(), DrawLine, font, true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("freetype_bare/" + base).c_str(), FreeTypeBare, font)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("freetype_cell/" + base).c_str(), FreeTypeCell, font)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("shadow_256", Shadow)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("shadow_256_ninetap", ShadowNineTap)->Unit(benchmark::kMicrosecond);
  // Medians of five runs unless the command line says otherwise.
  bench::InitializeWithRepetitions(argc, argv, 5);
  return bench::RunWithMedians(PrintRatios);
}
