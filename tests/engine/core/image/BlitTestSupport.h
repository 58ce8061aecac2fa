// Surfaces and images built over test-owned vectors for the blitter tests.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "engine/core/image/ImageInfo.h"
#include "platform/base/Random.h"

namespace blittest {

// Builds small 32-bit surfaces and source images in memory and draws one onto the other through
// BlitImage. A test fills a Surface, wraps words or palette indices in a TestImage, sets the few
// Draw fields it cares about and calls Blit, which turns them into BlitParams. The result lands in
// the Surface's own vector, where the test reads it back by pixel or as a hash. Random input comes
// from a generator the caller passes in, so a fixed seed repeats it.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

struct Surface {
  int width;
  int height;
  std::vector<uint32_t> pixels;

  Surface(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  // The descriptor points into `pixels`, so a draw writes straight to the vector; take a fresh one
  // after the vector is resized or the surface copied.
  SurfaceInfo Info() { return {reinterpret_cast<uint8_t*>(pixels.data()), width, height, 32, NO_TINT}; }
  uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
};

// A descriptor that owns copies of the test's bytes, each buffer exactly as
// large as the image needs, so the sanitizer build sees any overrun.
struct TestImage {
  ImageInfo info;
};

inline TestImage TrueColourImage(const std::vector<uint32_t>& words, int width, int height, uint32_t flags,
                                 int frames = 1) {
  TestImage image;
  image.info.width = static_cast<uint16_t>(width);
  image.info.height = static_cast<uint16_t>(height);
  image.info.frameCount = static_cast<uint16_t>(frames);
  image.info.flags = flags;
  image.info.colourKey = NO_TINT;
  image.info.framesPerRow = 1;
  // The size comes from the words given, not from the dimensions, so the caller must supply width
  // * height words for each frame.
  image.info.byteSize = static_cast<uint32_t>(words.size() * 4);
  image.info.pixels.reset(new uint8_t[image.info.byteSize]);
  std::memcpy(image.info.pixels.get(), words.data(), image.info.byteSize);
  return image;
}

// `bytes` holds indices, or index and alpha pairs with IMGF_ALPHA in `flags`.
inline TestImage PalettedImage(const std::vector<uint8_t>& bytes, int width, int height,
                               const std::vector<uint32_t>& colours, uint32_t flags,
                               uint32_t key = NO_PALETTE_KEY) {
  std::vector<uint8_t> palette;
  for (uint32_t c : colours) {
    // Three bytes per entry in the order R, G, B; the top byte is dropped, so 0x00C86432 is stored
    // as C8 64 32.
    palette.push_back(static_cast<uint8_t>(c >> 16));
    palette.push_back(static_cast<uint8_t>(c >> 8));
    palette.push_back(static_cast<uint8_t>(c));
  }
  TestImage image;
  image.info.width = static_cast<uint16_t>(width);
  image.info.height = static_cast<uint16_t>(height);
  image.info.frameCount = 1;
  image.info.flags = IMGF_PALETTE | flags;
  image.info.colourKey = key;
  image.info.framesPerRow = 1;
  image.info.byteSize = static_cast<uint32_t>(bytes.size());
  image.info.pixels = CopyImageBuffer(bytes.data(), bytes.size());
  image.info.palette = CopyImageBuffer(palette.data(), palette.size());
  image.info.paletteCount = static_cast<uint16_t>(colours.size());
  return image;
}

struct Draw {
  int centreX = 0;
  int centreY = 0;
  int targetWidth = 0;  // 0: the source width
  int targetHeight = 0;
  double angle = 0;
  uint32_t flags = 0;
  double alpha = 1;
  uint32_t tint = NO_TINT;
  plat::RECT clip{};
};

constexpr int kWhole = INT32_MIN;

// Draws the whole first frame (or the given source rectangle).
inline void Blit(Surface& surface, const ImageInfo& image, const Draw& draw, int sx = 0, int sy = 0,
                 int sw = kWhole, int sh = kWhole) {
  if (sw == kWhole) sw = image.width;
  if (sh == kWhole) sh = image.height;
  BlitParams params;
  params.angle = draw.angle;
  // Position and centre are the same point, which puts the clip rectangle in surface coordinates.
  params.centreX = params.positionX = draw.centreX;
  params.centreY = params.positionY = draw.centreY;
  // Falls back to sw after kWhole has been resolved, so an unset target size means no scaling.
  params.targetWidth = draw.targetWidth ? draw.targetWidth : sw;
  params.targetHeight = draw.targetHeight ? draw.targetHeight : sh;
  params.drawFlags = draw.flags;
  params.clipLeft = draw.clip.left;
  params.clipTop = draw.clip.top;
  params.clipRight = draw.clip.right;
  params.clipBottom = draw.clip.bottom;
  SurfaceInfo info = surface.Info();
  BlitImage(info, params, image, sx, sy, sw, sh, draw.alpha, draw.tint);
}

inline std::vector<uint32_t> RandomWords(plat::Rng& rng, size_t count) {
  std::vector<uint32_t> words(count);
  for (auto& w : words) w = rng.Next32();
  return words;
}

// FNV-1a over the pixel words, for hashed goldens.
inline uint64_t HashPixels(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t w : pixels) {
    for (int i = 0; i < 4; ++i) {
      // Shifting feeds the bytes low to high, so the hash does not depend on the machine's byte
      // order.
      h ^= (w >> (8 * i)) & 255;
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace blittest
