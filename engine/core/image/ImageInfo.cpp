#include "engine/core/image/ImageInfo.h"

#include <algorithm>

namespace {

template <typename T>
T* DuplicateArray(const T* src, size_t count) {
  if (!src || count == 0) return nullptr;
  T* copy = new T[count];
  std::copy(src, src + count, copy);
  return copy;
}

}  // namespace

size_t PaletteBytes(const ImageInfo& image) {
  if (image.flags & IMGF_PALETTE_BLOCK) return PALETTE_BLOCK_BYTES;
  if (image.flags & IMGF_PALETTE) return size_t{image.paletteCount} * 3;
  return 0;
}

int ImageBytesPerPixel(const ImageInfo& image) {
  if (!IsPalettedImage(image)) return 4;
  return (image.flags & IMGF_ALPHA) ? 2 : 1;
}

size_t ImageFrameBytes(const ImageInfo& image) {
  return size_t{image.width} * image.height * static_cast<size_t>(ImageBytesPerPixel(image));
}

int ReduceFrameIndex(int frame, int frameCount) {
  if (frameCount <= 0) return 0;
  int reduced = frame % frameCount;
  return reduced < 0 ? reduced + frameCount : reduced;
}

void FreeImageInfo(ImageInfo& image) {
  if (image.flags & IMGF_DURATIONS) delete[] image.durations;
  if (image.flags & (IMGF_PALETTE | IMGF_PALETTE_BLOCK)) delete[] image.palette;
  delete[] image.pixels;
  image = ImageInfo{};
}

void CopyImageInfo(ImageInfo& dest, const ImageInfo& src, bool withPixels) {
  if (&dest == &src) return;
  FreeImageInfo(dest);
  dest = src;
  dest.durations = (src.flags & IMGF_DURATIONS) ? DuplicateArray(src.durations, src.frameCount) : nullptr;
  dest.palette = DuplicateArray(src.palette, PaletteBytes(src));
  if (withPixels) {
    dest.pixels = DuplicateArray(src.pixels, src.byteSize);
  } else {
    dest.pixels = nullptr;
    dest.byteSize = 0;
  }
  dest.framesPerRow = 1;
  dest.timeStamp = 0;
}
