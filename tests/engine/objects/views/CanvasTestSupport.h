// Pictures the canvas tests compare with: 32-bit pixels the test sets on its
// own (from small drawings in text, or from the pixel rules written out
// here), source images kept in a store of the test's, and a comparison that
// names the first pixels that differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/image/ImageStore.h"
#include "engine/objects/views/Canvas.h"

namespace canvastest {

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}
// The opaque pixel of a COLORREF 0x00BBGGRR.
constexpr uint32_t OpaqueOf(uint32_t colourref) {
  return Argb(255, colourref & 0xFF, (colourref >> 8) & 0xFF, (colourref >> 16) & 0xFF);
}
constexpr uint32_t kMagenta = 0xFF00FF;  // the colour key, as a COLORREF and as a pixel's colour

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  Picture() = default;
  Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void Fill(int left, int top, int right, int bottom, uint32_t pixel) {
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) At(x, y) = pixel;
  }
  void ForEach(const std::function<void(int, int, uint32_t&)>& f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) f(x, y, At(x, y));
  }
};

// A drawing in text, one string per row: '#' is `ink`, any other character
// `paper`.
inline Picture FromArt(const std::vector<std::string>& rows, uint32_t ink, uint32_t paper) {
  Picture p(int(rows.empty() ? 0 : rows[0].size()), int(rows.size()), paper);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (rows[y][x] == '#') p.At(x, y) = ink;
  return p;
}

// The canvas's pixels as they stand.
inline Picture Snapshot(const Canvas& canvas) {
  Picture p(canvas.GetPixelWidth(), canvas.GetPixelHeight());
  if (canvas.GetPixels()) std::memcpy(p.pixels.data(), canvas.GetPixels(), p.pixels.size() * 4);
  return p;
}

inline ::testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  std::ostringstream out;
  int wrong = 0;
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x)
      if (actual.At(x, y) != expected.At(x, y) && wrong++ < 6)
        out << " (" << x << "," << y << ") is " << std::hex << actual.At(x, y) << " not " << expected.At(x, y)
            << std::dec;
  if (!wrong) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ:" << out.str();
}

// A true-colour image with alpha of w x (h x frames) pixels from `pixel`
// (x, y over the whole stack), 0xAARRGGBB.
inline ImageInfo MakeImage(int w, int h, const std::function<uint32_t(int, int)>& pixel, int frames = 1,
                           int framesPerRow = 1) {
  ImageInfo image;
  image.id = 2;
  image.width = uint16_t(w);
  image.height = uint16_t(h);
  image.frameCount = uint16_t(frames);
  image.framesPerRow = framesPerRow;
  image.flags = IMGF_ALPHA;
  image.colourKey = NO_TINT;
  const int rows = framesPerRow > 1 ? h * ((frames + framesPerRow - 1) / framesPerRow) : h * frames;
  const int columns = framesPerRow > 1 ? w * framesPerRow : w;
  image.byteSize = uint32_t(columns) * rows * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const uint32_t p = pixel(x, y);
      std::memcpy(image.pixels.get() + (size_t(y) * columns + x) * 4, &p, 4);
    }
  return image;
}

// Images the test draws from, referred to as the paint module's are: by a
// handle into a store, the reference covering frame 0.
class ImageShelf {
 public:
  ImageRef Add(ImageInfo image, int frame = 0) {
    ImageRef ref;
    ref.imageId = image.id;
    ref.sourceWidth = image.width;
    ref.sourceHeight = image.height;
    ref.frame = frame;
    ref.tint = NO_TINT;
    ref.image = store_.Add(std::move(image));
    return ref;
  }
  ImageStore& Store() { return store_; }

 private:
  ImageStore store_;
};

// mix(x, y, w) = (x * w + y * (255 - w)) >> 8 for each colour channel of two
// pixels; the alpha byte is left 0.
inline uint32_t Mix(uint32_t x, uint32_t y, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t a = (x >> shift) & 0xFF, b = (y >> shift) & 0xFF;
    out |= ((a * w + b * (255 - w)) >> 8) << shift;
  }
  return out;
}

}  // namespace canvastest
