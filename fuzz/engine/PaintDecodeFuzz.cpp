// Image resources through the paint module's decoding: the first byte picks
// the file's extension (the formats in the order of their type codes, then
// ".pps", then one that is no picture), the rest is the file. Whatever is
// accepted must be a descriptor whose sizes, palette, durations and flags
// agree, and must draw; whatever is refused leaves the descriptor empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "platform/log/DailyLog.h"

namespace {

constexpr const char* kExtensions[] = {".bmp", ".gif",  ".jpg", ".png", ".ico", ".tif", ".tga",
                                       ".pcx", ".wbmp", ".wmf", ".mng", ".pps", ".dat"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

void Check(bool ok) {
  if (!ok) std::abort();
}

GdiPaintModule& Module() {
  static GdiPaintModule* module = [] {
    auto* m = new GdiPaintModule();
    // Smaller than the defaults, so that a few header bytes cannot make
    // every run clear a quarter of a gigabyte.
    plat::DecodeLimits limits;
    limits.maxFramePixels = 4u << 20;
    limits.maxTotalBytes = 32u << 20;
    limits.maxFrames = 512;
    m->SetDecodeLimits(limits);
    return m;
  }();
  return *module;
}

}  // namespace

// Refused inputs would each add a daily-log line; fuzzing writes no logs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetLogFilesEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t kind = data[0] % kExtensionCount;
  const char* extension = kExtensions[kind];
  const bool pps = kind == 11, icon = kind == 4;
  ImageInfo image;
  if (!Module().DecodeImage(data + 1, size - 1, HashExtension(extension), image)) {
    Check(image.pixels == nullptr && image.width == 0 && image.flags == 0 && image.palette == nullptr);
    return 0;
  }
  Check(image.width > 0 && image.height > 0 && image.frameCount > 0 && image.pixels != nullptr);
  Check(image.byteSize == ImageFrameBytes(image) * image.frameCount);
  Check(!(image.flags & IMGF_PALETTE_BLOCK));
  if (image.flags & IMGF_PALETTE) {
    Check(image.paletteCount >= 1 && image.paletteCount <= 256 && image.palette != nullptr);
    // A pps file keeps the key word it was written with; any value above 255
    // matches no index.
    Check(pps || image.colourKey <= 256);
  }
  Check(((image.flags & IMGF_DURATIONS) != 0) == (image.durations != nullptr));
  if (!pps) {
    Check(((image.flags & IMGF_DURATIONS) != 0) == (image.frameCount > 1));
    for (int i = 0; image.durations && i < image.frameCount; ++i) Check(image.durations[i] >= 10);
    if (icon) Check(image.frameCount == 1);  // an icon keeps its first image
    // Transparent without alpha: some pixel carries the key.
    if ((image.flags & IMGF_TRANSPARENT) && !(image.flags & IMGF_ALPHA) && !IsPalettedImage(image)) {
      bool keyed = false;
      for (uint32_t i = 3; i < image.byteSize && !keyed; i += 4) keyed = image.pixels[i] == 0;
      Check(keyed);
    }
  }
  // And it draws, scaled and turned, into a small surface.
  std::vector<uint32_t> surface(32 * 32, 0xFF000000u);
  SurfaceInfo target;
  target.surfacePixels = reinterpret_cast<uint8_t*>(surface.data());
  target.surfaceWidth = 32;
  target.surfaceHeight = 32;
  BlitParams params;
  params.centreX = params.centreY = 16;
  params.targetWidth = 24;
  params.targetHeight = 20;
  params.angle = image.width % 2 ? 30 : 0;
  BlitImage(target, params, image, 0, (image.frameCount - 1) * image.height, image.width, image.height, 0.75,
            NO_TINT);
  return 0;
}
