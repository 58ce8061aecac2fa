// What the decode benchmarks share: their picture files, made with the test
// fixtures' encoders, and the bare library decodes a user would write instead,
// which the decoders under test are measured against.
#pragma once

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "tests/support/ImageFixtures.h"

namespace bench {

using fixtures::Bytes;

// A size x size RGBA PNG of soft gradients with some noise (from `seed`) and a
// round alpha mask: compresses the way a skin picture does, not to nothing.
// The file is the one libpng's simplified writer makes of these pixels (its
// sRGB chunk included). Empty when the encoder failed.
inline Bytes SkinLikePng(int size, uint32_t seed) {
  std::vector<fixtures::Rgba> pixels(static_cast<size_t>(size) * size);
  uint32_t noise = seed;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int dx = x - size / 2, dy = y - size / 2, d2 = dx * dx + dy * dy;
      pixels[static_cast<size_t>(y) * size + x] = {
          static_cast<uint8_t>(x / 2 + ((noise >> 16) & 7)),
          static_cast<uint8_t>(y / 2 + ((noise >> 20) & 7)), static_cast<uint8_t>((x + y) / 4),
          d2 < 200 * 200 ? uint8_t{255} : static_cast<uint8_t>(std::max(0, 255 - (d2 - 40000) / 64))};
    }
  try {
    return fixtures::PngRgba(size, size, pixels, true);
  } catch (const std::exception&) {
    return {};
  }
}

constexpr int kAnimationFrames = 3;

// How one benchmark's animation differs from another's.
struct AnimationStyle {
  uint32_t seed = 0;                  // of the noise in the pixels
  int blueStep = 0;                   // colour i of the table is (i, 255 - i, i * blueStep)
  int delays[kAnimationFrames] = {};  // hundredths of a second
};

// Three size x size frames over one 256-colour table, the later two with a
// transparent index (255) on a checkerboard of 16-pixel squares, as an
// animation's frames are. Empty when the encoder failed.
inline Bytes AnimationGif(int size, const AnimationStyle& style) {
  std::vector<fixtures::Rgb> table(256);
  for (int i = 0; i < 256; ++i)
    table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                     static_cast<uint8_t>(i * style.blueStep)};
  uint32_t noise = style.seed;
  std::vector<fixtures::GifFrame> frames;
  for (int frame = 0; frame < kAnimationFrames; ++frame) {
    std::vector<uint8_t> indices(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        noise = noise * 1103515245u + 12345u;
        const int v = (x / 8 + y / 8 + frame * 5) % 200 + static_cast<int>((noise >> 16) & 3);
        indices[static_cast<size_t>(y) * size + x] =
            static_cast<uint8_t>(frame > 0 && ((x / 16 + y / 16) & 1) ? 255 : v);
      }
    frames.emplace_back(0, 0, size, size, std::move(indices), style.delays[frame],
                        frame == 0 ? NO_TRANSPARENT_COLOR : 255, DISPOSE_DO_NOT);
  }
  try {
    return fixtures::MakeGif(size, size, table, 0, frames);
  } catch (const std::exception&) {
    return {};
  }
}

// libpng's simplified reader to BGRA. With `keep` each result is kept until
// the next one is made, as an image cache keeps what it decodes; without it
// each is freed at once.
inline void BarePngDecode(benchmark::State& state, const Bytes* file, bool keep) {
  Bytes kept;
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file->data(), file->size())) {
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->size()));
}

struct GifSource {
  const Bytes* file;
  size_t pos;
};

inline int ReadGif(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(n), s->file->size() - s->pos);
  std::memcpy(out, s->file->data() + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

// giflib's DGifSlurp, which gives the raw frames of an AnimationGif (composing
// them is left to the caller). `keep` as above.
inline void BareGifDecode(benchmark::State& state, const Bytes* file, bool keep) {
  GifFileType* kept = nullptr;
  int error = 0;
  for (auto _ : state) {
    GifSource source{file, 0};
    GifFileType* gif = DGifOpen(&source, ReadGif, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kAnimationFrames) {
      state.SkipWithError("giflib could not read the file");
      return;
    }
    benchmark::DoNotOptimize(gif->SavedImages[kAnimationFrames - 1].RasterBits);
    if (kept) DGifCloseFile(kept, &error);
    kept = nullptr;
    if (keep)
      kept = gif;
    else
      DGifCloseFile(gif, &error);
  }
  if (kept) DGifCloseFile(kept, &error);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->size()));
}

}  // namespace bench
