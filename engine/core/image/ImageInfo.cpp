/*
 * Holds the lifetime and layout rules of the image descriptor. Size questions are answered from
 * the flags: whether an image is paletted decides its bytes per pixel, which gives the size of a
 * frame, and the palette flags give the size of the palette. Freeing and copying both end in the
 * move assignment, which releases the target's old buffers as it takes over new ones.
 */
#include "engine/core/image/ImageInfo.h"

#include <algorithm>
#include <utility>

// The move constructor and FreeImageInfo also run through this list, so a field added to ImageInfo
// must be added here or a move loses it.
ImageInfo& ImageInfo::operator=(ImageInfo&& other) noexcept {
  if (this == &other) return *this;
  id = std::exchange(other.id, 0);
  width = std::exchange(other.width, 0);
  height = std::exchange(other.height, 0);
  pixels = std::move(other.pixels);
  byteSize = std::exchange(other.byteSize, 0);
  colourKey = std::exchange(other.colourKey, 0);
  frameCount = std::exchange(other.frameCount, 0);
  flags = std::exchange(other.flags, 0);
  palette = std::move(other.palette);
  paletteCount = std::exchange(other.paletteCount, 0);
  durations = std::move(other.durations);
  originX = std::exchange(other.originX, 0);
  originY = std::exchange(other.originY, 0);
  framesPerRow = std::exchange(other.framesPerRow, 0);
  timeStamp = std::exchange(other.timeStamp, 0);
  return *this;
}

// The block flag wins when both palette flags are set.
size_t PaletteBytes(const ImageInfo& image) {
  if (image.flags & IMGF_PALETTE_BLOCK) return PALETTE_BLOCK_BYTES;
  if (image.flags & IMGF_PALETTE) return size_t{image.paletteCount} * 3;
  return 0;
}

// IMGF_ALPHA changes the size of paletted pixels only.
int ImageBytesPerPixel(const ImageInfo& image) {
  if (!IsPalettedImage(image)) return 4;
  return (image.flags & IMGF_ALPHA) ? 2 : 1;
}

size_t ImageFrameBytes(const ImageInfo& image) {
  // Widening the first factor keeps the product out of int, where 50000 x 50000 would overflow.
  return size_t{image.width} * image.height * static_cast<size_t>(ImageBytesPerPixel(image));
}

int ReduceFrameIndex(int frame, int frameCount) {
  if (frameCount <= 0) return 0;
  int reduced = frame % frameCount;
  // The remainder takes the sign of frame: with 4 frames, -1 gives -1 and becomes 3.
  return reduced < 0 ? reduced + frameCount : reduced;
}

void FreeImageInfo(ImageInfo& image) {
  image = ImageInfo{};
}

void CopyImageInfo(ImageInfo& dest, const ImageInfo& src, bool withPixels) {
  if (&dest == &src) return;
  // Built aside, so dest keeps its image if an allocation throws.
  ImageInfo copy;
  copy.id = src.id;
  copy.width = src.width;
  copy.height = src.height;
  copy.byteSize = withPixels && src.pixels ? src.byteSize : 0;
  copy.pixels = withPixels ? CopyImageBuffer(src.pixels.get(), copy.byteSize) : nullptr;
  copy.colourKey = src.colourKey;
  copy.frameCount = src.frameCount;
  copy.flags = src.flags;
  copy.palette = CopyImageBuffer(src.palette.get(), PaletteBytes(src));
  copy.paletteCount = src.paletteCount;
  if (src.flags & IMGF_DURATIONS) copy.durations = CopyImageBuffer(src.durations.get(), src.frameCount);
  copy.originX = src.originX;
  copy.originY = src.originY;
  copy.framesPerRow = 1;
  copy.timeStamp = 0;
  dest = std::move(copy);
}
