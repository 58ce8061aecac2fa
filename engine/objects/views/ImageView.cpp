/*
 * Answers pixel and frame questions about one image through an image reference, and steps that
 * reference's current frame. Queries fetch the descriptor through GetImage when called and fall
 * back to a neutral answer when there is none. Pixel queries go through PixelAt, which finds the
 * current frame's cell and checks the bounds, after which the caller reads the bytes as paletted
 * or four-byte pixels. The current frame lives in the view's reference, while the changed flag is
 * set on the descriptor. ExtractImageFrame works apart from the view and copies one cell into a
 * descriptor of its own.
 */
#include "engine/objects/views/ImageView.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Pixel index of (px, py) in frame f: a grid of `perRow` columns, or frames
// stacked one below the other.
size_t PixelIndex(const ImageInfo& image, int32_t f, int32_t px, int32_t py) {
  const size_t w = image.width, h = image.height;
  const int32_t perRow = image.framesPerRow;
  // With 4 columns, frame 6 lies in column 2 of the second row of cells, so its pixel is px + w *
  // (2 + 4 * (py + h)).
  if (perRow > 1) return px + w * ((f % perRow) + perRow * (py + size_t(f / perRow) * h));
  return px + w * (py + h * f);
}

bool HasDurations(const ImageInfo* image) {
  return image && (image->flags & IMGF_DURATIONS) && image->durations && image->frameCount > 0;
}

// Frame i's duration; the descriptor has durations.
uint32_t DurationOf(const ImageInfo& image, int32_t i) {
  // Reducing the index keeps it inside the durations array; callers check HasDurations first,
  // since nothing is checked here.
  return image.durations[ReduceFrameIndex(i, image.frameCount)];
}

}  // namespace

ImageInfo* ImageView::Animated() const {
  ImageInfo* image = GetImage();
  return image && image->frameCount > 1 ? image : nullptr;
}

const uint8_t* ImageView::PixelAt(int32_t px, int32_t py) const {
  const ImageInfo* image = GetImage();
  if (!image || !image->pixels || px < 0 || py < 0 || px >= image->width || py >= image->height)
    return nullptr;
  const size_t bytes = size_t(ImageBytesPerPixel(*image));
  // The frame is reduced here too, because SetImageRef stores whatever frame number the reference
  // brings.
  const size_t offset = PixelIndex(*image, ReduceFrameIndex(ref_.frame, image->frameCount), px, py) * bytes;
  // The whole pixel must lie in the buffer, so one cut off by its end gives null.
  return offset + bytes <= image->byteSize ? image->pixels.get() + offset : nullptr;
}

int32_t ImageView::IsOpaqueAt(int32_t x, int32_t y) const {
  const ImageInfo* image = GetImage();
  if (!image || x < 0 || x >= ref_.sourceWidth || y < 0 || y >= ref_.sourceHeight) return 0;
  const uint8_t* pixel = PixelAt(x + ref_.sourceX, y + ref_.sourceY);
  if (!pixel) return 0;
  if (!IsPalettedImage(*image)) return pixel[3] != 0;
  // Such pixels are two bytes, palette index then alpha; either the key index or a zero alpha
  // makes them transparent.
  if (image->flags & IMGF_ALPHA) return pixel[0] != image->colourKey && pixel[1] != 0;
  return pixel[0] != image->colourKey;
}

int32_t ImageView::IsValid() const {
  const ImageInfo* image = GetImage();
  // SetImage swaps the handle but not the id, so a view can find an image and still answer 0 here.
  return image && ref_.imageId == image->id;
}

void ImageView::MarkChanged() {
  if (ImageInfo* image = GetImage()) image->flags |= IMGF_CHANGED;
}

void ImageView::ClearChanged() {
  if (ImageInfo* image = GetImage()) image->flags &= ~IMGF_CHANGED;
}

uint32_t ImageView::GetColourKey() const {
  const ImageInfo* image = GetImage();
  return image ? image->colourKey : NO_TINT;
}

int32_t ImageView::GetOriginX() const {
  const ImageInfo* image = GetImage();
  return image ? image->originX : 0;
}

int32_t ImageView::GetOriginY() const {
  const ImageInfo* image = GetImage();
  return image ? image->originY : 0;
}

int32_t ImageView::GetFrameCount() const {
  const ImageInfo* image = GetImage();
  return image ? image->frameCount : 0;
}

ImageRef* ImageView::GetImageRef(ImageRef* out) const {
  *out = ref_;
  return out;
}

uint32_t ImageView::GetFrameDuration(int32_t i) const {
  const ImageInfo* image = GetImage();
  return HasDurations(image) ? DurationOf(*image, i) : 0;
}

uint32_t ImageView::GetTotalDuration() const {
  const ImageInfo* image = GetImage();
  if (!HasDurations(image)) return 0;
  uint32_t total = 0;
  for (int i = 0; i < image->frameCount; ++i) total += image->durations[i];
  return total;
}

uint32_t ImageView::GetColourAt(int32_t x, int32_t y) const {
  const uint8_t* pixel = PixelAt(x, y);
  if (!pixel) return 0;
  // A non-null pixel means the descriptor was found, so it can be dereferenced.
  const ImageInfo& image = *GetImage();
  // Pixels are stored blue first, so byte 0 moves up to bits 16-23 to make a COLORREF.
  if (!IsPalettedImage(image)) return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
  if (!(image.flags & IMGF_PALETTE) || !image.palette || pixel[0] >= image.paletteCount) return 0;
  // Palette entries are three bytes with red first: index 5 starts at byte 15.
  const uint8_t* rgb = image.palette.get() + pixel[0] * 3;
  return uint32_t{rgb[2]} << 16 | uint32_t{rgb[1]} << 8 | rgb[0];
}

uint32_t ImageView::GetAlphaAt(int32_t x, int32_t y) const {
  const uint8_t* pixel = PixelAt(x, y);
  if (!pixel) return 0;
  const ImageInfo& image = *GetImage();
  if (!IsPalettedImage(image)) return pixel[3];
  // The stored alpha is returned as it is; the colour key plays no part here.
  if (image.flags & IMGF_ALPHA) return pixel[1];
  return pixel[0] == image.colourKey ? 0 : 255;
}

ResourceKey* ImageView::GetNameKey(ResourceKey* out) const {
  *out = ref_.nameKey;
  return out;
}

void ImageView::SetSize(int32_t w, int32_t h) {
  ref_.sourceWidth = w;
  ref_.sourceHeight = h;
}

uint32_t ImageView::SetFrame(int32_t i) {
  ImageInfo* image = Animated();
  if (!image) return 0;
  const int32_t frame = ReduceFrameIndex(i, image->frameCount);
  // The comparison must come before the assignment below, so that setting the frame already shown
  // leaves the flag alone.
  if (frame != ref_.frame) image->flags |= IMGF_CHANGED;
  ref_.frame = frame;
  return GetFrameDuration(frame);
}

uint32_t ImageView::NextFrame() {
  const ImageInfo* image = Animated();
  if (!image) return 0;
  // Wraps from the last frame to the first. Unlike SetFrame, this does not mark the descriptor
  // changed.
  ref_.frame = ReduceFrameIndex(ref_.frame + 1, image->frameCount);
  return GetFrameDuration(ref_.frame);
}

// Adds up durations from the start frame until the sum passes the elapsed time. With durations
// 100, 50 and 200, start 1 and elapsed 400, the total of 350 leaves 50; frame 1 brings the sum to
// 50, which is not past it, and frame 2 brings it to 250, so frame 2 is shown.
int32_t ImageView::UpdateFrame(uint32_t elapsed, int32_t start) {
  const ImageInfo* image = Animated();
  if (!image) return start;
  const int32_t count = image->frameCount;
  const uint32_t total = GetTotalDuration();
  // Without durations the total is 0: the test avoids a division by zero, and since no sum then
  // passes the elapsed time, the current frame stays.
  if (total) elapsed %= total;
  uint64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ReduceFrameIndex(start + i, count);
    sum += GetFrameDuration(index);
    if (elapsed < sum) {
      if (index != ref_.frame) SetFrame(index);
      break;
    }
  }
  return ref_.frame;
}

void ExtractImageFrame(ImageInfo& out, const ImageInfo& source, int32_t frame) {
  ImageInfo cell;
  const size_t w = source.width, h = source.height;
  // A count of 0 or 1 means stacked frames, which the grid formula covers as a single column.
  const size_t perRow = source.framesPerRow > 1 ? size_t(source.framesPerRow) : 1;
  const size_t f = size_t(ReduceFrameIndex(frame, source.frameCount));
  // A cell too large for a descriptor's 32-bit byte count gives an empty one
  // rather than a buffer shorter than the rows copied into it.
  if (w * h * 4 > UINT32_MAX) {
    FreeImageInfo(out);
    return;
  }
  cell.width = source.width;
  cell.height = source.height;
  cell.byteSize = uint32_t(w * h * 4);
  // The trailing parentheses zero the buffer, which is what leaves rows missing from the source at
  // zero.
  cell.pixels.reset(new uint8_t[cell.byteSize]());
  const size_t rowBytes = w * 4, sourceRowBytes = perRow * w * 4;
  // Frame 5 of a grid 4 wide with cells 32 high starts at pixel row 32, one cell's row bytes in.
  const size_t firstRow = (f / perRow) * h, firstColumnByte = (f % perRow) * rowBytes;
  for (size_t row = 0; row < h; ++row) {
    const size_t from = (firstRow + row) * sourceRowBytes + firstColumnByte;
    // Later rows lie further on in the source, so the first one that does not fit ends the copy.
    if (!source.pixels || from + rowBytes > source.byteSize) break;
    std::memcpy(cell.pixels.get() + row * rowBytes, source.pixels.get() + from, rowBytes);
  }
  cell.colourKey = source.colourKey;
  cell.frameCount = 1;
  // The cell carries neither durations nor a palette, so the flags that announce them must go.
  cell.flags = source.flags & ~(IMGF_DURATIONS | IMGF_PALETTE | IMGF_PALETTE_BLOCK);
  cell.originX = source.originX;
  cell.originY = source.originY;
  cell.framesPerRow = 1;
  out = std::move(cell);
}
