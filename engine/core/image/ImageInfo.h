// The image descriptor every drawn picture has (decoded skin images,
// animations, canvases), and the reference objects hold to one of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/image/ImageHandle.h"
#include "engine/core/image/NameHash.h"

// ImageInfo::flags. A pps file stores the word whole, so unknown bits survive.
inline constexpr uint32_t IMGF_TRANSPARENT = 0x1;    // transparent pixels carry alpha 0
inline constexpr uint32_t IMGF_PALETTE_BLOCK = 0x2;  // paletted, `palette` is a 32-byte block
inline constexpr uint32_t IMGF_PALETTE = 0x4;        // paletted, `paletteCount` RGB triples
inline constexpr uint32_t IMGF_ALPHA = 0x8;          // per-pixel alpha
inline constexpr uint32_t IMGF_DURATIONS = 0x10;     // `durations` present
inline constexpr uint32_t IMGF_ORIGIN = 0x20;        // hotspot given
inline constexpr uint32_t IMGF_CHANGED = 0x200;      // an image view's frame changed

// The tint value meaning "no tint"; also the default colour key.
inline constexpr uint32_t NO_TINT = 0xff00ff;
// The colour key of a paletted image without a transparent index.
inline constexpr uint32_t NO_PALETTE_KEY = 256;
inline constexpr size_t PALETTE_BLOCK_BYTES = 32;

// Pixels: true colour is 4 bytes (blue, green, red, alpha); paletted is one
// index byte, or index and alpha with IMGF_ALPHA. Rows top first, no padding;
// frames stacked vertically in one buffer of width x (frameCount x height).
// The descriptor is the one owner of its three buffers: the flags say what
// they hold, never who frees them. It moves (the source is left empty) and
// is copied only on purpose, with CopyImageInfo.
struct ImageInfo {
  int32_t id = 0;  // 0 empty, 1 canvas-owned, 2+ registered in the image cache
  uint16_t width = 0;
  uint16_t height = 0;
  std::unique_ptr<uint8_t[]> pixels;
  uint32_t byteSize = 0;
  uint32_t colourKey = 0;  // COLORREF for true colour, palette index (256 none) for paletted
  uint16_t frameCount = 0;
  uint32_t flags = 0;
  std::unique_ptr<uint8_t[]> palette;  // RGB triples, or the 32-byte block
  uint16_t paletteCount = 0;
  std::unique_ptr<uint32_t[]> durations;  // frameCount display times in ms
  int16_t originX = 0;
  int16_t originY = 0;
  int32_t framesPerRow = 0;
  uint32_t timeStamp = 0;

  ImageInfo() = default;
  ImageInfo(ImageInfo&& other) noexcept { *this = std::move(other); }
  ImageInfo& operator=(ImageInfo&& other) noexcept;
  ~ImageInfo() = default;
};

// What an object holds: which image, frame and source rectangle to draw.
// Valid while imageId equals the id of the image the handle finds; a handle
// whose image was removed finds nothing, so a stale reference is noticed
// instead of read. All zero when the image was not found.
struct ImageRef {
  int32_t imageId = 0;
  ImageHandle image;  // the image in its store, not owned
  int32_t sourceX = 0;
  int32_t sourceY = 0;
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  int32_t frame = 0;  // already reduced modulo frameCount
  uint32_t tint = 0;  // COLORREF in the low 24 bits, alpha threshold on top
  ResourceKey nameKey;
};

inline bool IsPalettedImage(const ImageInfo& image) {
  return (image.flags & (IMGF_PALETTE | IMGF_PALETTE_BLOCK)) != 0;
}
// 4 for true colour; 1 or 2 (index, alpha) for paletted images.
int ImageBytesPerPixel(const ImageInfo& image);
// Bytes of the palette area: 32 for a block, 3 per triple, else 0.
size_t PaletteBytes(const ImageInfo& image);
// Bytes of one frame: width x height x bytes per pixel.
size_t ImageFrameBytes(const ImageInfo& image);

// A frame index reduced into 0..frameCount-1 (0 for an empty descriptor).
int ReduceFrameIndex(int frame, int frameCount);

// Frees the three buffers and zeroes every field; an empty descriptor, or
// one freed already, stays as it is.
void FreeImageInfo(ImageInfo& image);

// Frees what `dest` held, then copies `src`: its durations (with
// IMGF_DURATIONS), its palette (triples or block, as the flags describe it)
// and its pixels when `withPixels` (else pixels null, byteSize 0);
// framesPerRow becomes 1 and timeStamp 0.
void CopyImageInfo(ImageInfo& dest, const ImageInfo& src, bool withPixels);

// A new buffer holding a copy of `count` elements (null for none).
template <typename T>
std::unique_ptr<T[]> CopyImageBuffer(const T* src, size_t count) {
  if (!src || count == 0) return nullptr;
  std::unique_ptr<T[]> copy(new T[count]);
  std::copy(src, src + count, copy.get());
  return copy;
}
