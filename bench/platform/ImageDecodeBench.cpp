// Decoding through plat::DecodeImage against the bare library call a user
// would make on the same bytes: a 512x512 RGBA PNG (libpng's simplified reader
// to BGRA) and a 256x256 GIF of three frames (giflib's DGifSlurp, which gives
// the raw frames; our decoder also composes them). The ratio of the median
// times is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ImageBenchSupport.h"
#include "platform/image/ImageDecoder.h"

namespace {

using bench::Bytes;

// ---- the files, made once with the fixtures' encoders ------------------------

const Bytes& Png512() {
  static const Bytes file = bench::SkinLikePng(512, 12345);
  return file;
}
const Bytes& Gif3() {
  static const Bytes file = bench::AnimationGif(256, {.seed = 99, .blueStep = 7, .delays = {5, 5, 5}});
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

}  // namespace

int main(int argc, char** argv) {
  if (Png512().empty() || Gif3().empty()) {
    std::fprintf(stderr, "could not make the benchmark files\n");
    return 1;
  }
  benchmark::RegisterBenchmark("png512/ours", Ours, &Png512(), plat::kImagePng)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("png512/libpng", bench::BarePngDecode, &Png512(), false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("gif3x256/ours", Ours, &Gif3(), plat::kImageGif)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("gif3x256/giflib", bench::BareGifDecode, &Gif3(), false)
      ->Unit(benchmark::kMicrosecond);
  // Medians of nine runs unless the command line says otherwise.
  bench::InitializeWithRepetitions(argc, argv, 9);
  return bench::RunWithMedians([](const bench::MedianReporter& reporter) {
    auto ratio = [&](const char* ours, const char* bare) {
      const double a = reporter.RealTime(ours), b = reporter.RealTime(bare);
      std::printf("%-16s %10.1f us %10.1f us   ratio %.3f (goal <= 1.2)\n", ours, a, b, bench::Ratio(a, b));
    };
    std::printf("\n%-16s %13s %13s\n", "decode", "ours", "bare library");
    ratio("png512/ours", "png512/libpng");
    ratio("gif3x256/ours", "gif3x256/giflib");
    std::printf("png %zu bytes, gif %zu bytes\n", Png512().size(), Gif3().size());
  });
}
