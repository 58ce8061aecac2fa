// Decoding through plat::DecodeImage against the bare library call a user
// would make on the same bytes: a 512x512 RGBA PNG (libpng's simplified reader
// to BGRA) and a 256x256 GIF of three frames (giflib's DGifSlurp, which gives
// the raw frames; our decoder also composes them). The ratio of the median
// times is printed at the end.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/image/ImageDecoder.h"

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
  uint32_t noise = 12345;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      const int dx = x - size / 2, dy = y - size / 2;
      p[0] = static_cast<uint8_t>(x / 2 + ((noise >> 16) & 7));
      p[1] = static_cast<uint8_t>(y / 2 + ((noise >> 20) & 7));
      p[2] = static_cast<uint8_t>((x + y) / 4);
      p[3] = dx * dx + dy * dy < 200 * 200
                 ? 255
                 : static_cast<uint8_t>(std::max(0, 255 - (dx * dx + dy * dy - 40000) / 64));
    }
  png_alloc_size_t bytes = 0;
  if (!png_image_write_get_memory_size(image, bytes, 0, pixels.data(), 0, nullptr)) return {};
  Bytes out(bytes);
  if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(bytes);
  return out;
}

int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + n);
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
                                       static_cast<GifByteType>(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(gif, size, size, 8, 0, map);
  GifFreeMapObject(map);
  uint32_t noise = 99;
  for (int frame = 0; frame < 3; ++frame) {
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 5, frame == 0 ? NO_TRANSPARENT_COLOR : 255};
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

// ---- the runs -----------------------------------------------------------------

void Ours(benchmark::State& state, const Bytes* file, int type) {
  for (auto _ : state) {
    plat::DecodedImage image;
    std::string error;
    if (!plat::DecodeImage(*file, type, &image, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->size()));
}

void BarePng(benchmark::State& state) {
  const Bytes& file = Png512();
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

void BareGif(benchmark::State& state) {
  const Bytes& file = Gif3();
  for (auto _ : state) {
    GifSource source{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGif, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 3) {
      state.SkipWithError("giflib could not read the file");
      return;
    }
    benchmark::DoNotOptimize(gif->SavedImages[2].RasterBits);
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (Png512().empty() || Gif3().empty()) {
    std::fprintf(stderr, "could not make the benchmark files\n");
    return 1;
  }
  benchmark::RegisterBenchmark("png512/ours", Ours, &Png512(), plat::kImagePng)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("png512/libpng", BarePng)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("gif3x256/ours", Ours, &Gif3(), plat::kImageGif)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("gif3x256/giflib", BareGif)->Unit(benchmark::kMicrosecond);
  // Medians of nine runs unless the command line says otherwise.
  bench::InitializeWithRepetitions(argc, argv, 9);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* bare) {
    const double a = reporter.RealTime(ours), b = reporter.RealTime(bare);
    std::printf("%-16s %10.1f us %10.1f us   ratio %.3f (goal <= 1.2)\n", ours, a, b, bench::Ratio(a, b));
  };
  std::printf("\n%-16s %13s %13s\n", "decode", "ours", "bare library");
  ratio("png512/ours", "png512/libpng");
  ratio("gif3x256/ours", "gif3x256/giflib");
  std::printf("png %zu bytes, gif %zu bytes\n", Png512().size(), Gif3().size());
  benchmark::Shutdown();
  return 0;
}
