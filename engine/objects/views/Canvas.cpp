#include "engine/objects/views/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "engine/core/image/Blitter.h"
#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/text/FitCaption.h"
#include "engine/core/text/TextRenderer.h"
#include "platform/text/Gbk.h"

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFF;
constexpr uint32_t kOpaque = 0xFF000000;
// Colour key present, alpha channel: how a canvas's picture is described.
constexpr uint32_t kCanvasImageFlags = IMGF_TRANSPARENT | IMGF_ALPHA;
static_assert(kCanvasImageFlags == 9);

// A COLORREF (0x00BBGGRR) as a pixel's colour bits (0x00RRGGBB).
uint32_t PixelColour(uint32_t colour) {
  return uint32_t{plat::GetRValue(colour)} << 16 | uint32_t{plat::GetGValue(colour)} << 8 |
         plat::GetBValue(colour);
}

// A fraction 0..1 as a byte, truncated; values outside the range (and NaN)
// are taken at the nearest end instead of overflowing the conversion.
uint8_t FractionByte(double fraction) {
  if (!(fraction > 0)) return 0;
  if (fraction >= 1) return 255;
  return static_cast<uint8_t>(fraction * 255);
}

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Whether a picture of that size can be had: positive sides a descriptor
// can hold and no more than kMaxCanvasPixels pixels.
bool IsCanvasSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxCanvasSide && height <= kMaxCanvasSide &&
         width * height <= kMaxCanvasPixels;
}

// The width a text takes by the layout's fixed advances, as the centring
// measures it: a single byte (size + 1) / 2 + pitch, a two-byte character
// size + 2 x pitch. A lead byte with nothing after it counts as one byte.
int64_t FixedAdvance(size_t length, int64_t size, int64_t pitch) {
  return length == 2 ? size + 2 * pitch : (size + 1) / 2 + pitch;
}

// The position of the '>' closing a tag opened by the '<' at `open`, when it
// lies within the renderer's tag length and there is content between them;
// npos when there is none.
size_t TagClose(std::string_view text, size_t open) {
  const size_t last = std::min(text.size() - 1, open + TextRenderer::kMaxTagLength + 1);
  for (size_t i = open + 2; i <= last; ++i)
    if (text[i] == '>') return i;
  return std::string_view::npos;
}

// The end of a line that has more text after it than room below: the last
// three bytes become "...", or the last two "..", whichever keeps the last
// two-byte character whole.
void EndWithEllipsis(std::string& line) {
  size_t lastDouble = 0;
  for (size_t i = 0; i < line.size(); i += TextCharLength(line, i))
    if (TextCharLength(line, i) == 2) lastDouble = i;
  if (line.size() == lastDouble + 2 || line.size() == lastDouble + 4)
    line.replace(line.size() - 2, 2, "..");
  else
    line.replace(line.size() - 3, 3, "...");
}

// `count` pixels set to one value, in blocks of a fixed length so that the
// compiler writes each block as vectors.
void FillPixels(uint32_t* pixels, size_t count, uint32_t value) {
  constexpr size_t kBlock = 16;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock)
    for (size_t k = 0; k < kBlock; ++k) pixels[i + k] = value;
  for (; i < count; ++i) pixels[i] = value;
}

// y = from + j x delta / count, truncated towards zero, without overflow for
// any 32-bit end points.
int64_t StepAlong(int64_t from, int64_t j, int64_t delta, int64_t count) {
  return from + static_cast<int64_t>(static_cast<__int128>(j) * delta / count);
}

}  // namespace

Canvas::Canvas() = default;

Canvas::~Canvas() {
  ImageInfo* image = image_.Get();
  if (!image) return;
  // The picture leaves the store as a record of its own. EM_FREE_IMAGE is
  // sent with the address of the slot that holds it (a unique_ptr to the
  // descriptor): the paint module empties the slot when it takes the record,
  // and whatever is left in the slot when the send returns (no paint module,
  // or one that did not take it) is freed here.
  auto record = std::make_unique<ImageInfo>(std::move(*image));
  store_.Remove(image_);
  if (GameCore* core = GetCore())
    core->SendMessage(MODULE_ID_PAINT, EM_FREE_IMAGE, reinterpret_cast<intptr_t>(&record));
}

// ---- Pixels -------------------------------------------------------------------

Canvas::Pixels Canvas::GetPixelRows() const {
  const ImageInfo* image = GetImage();
  if (!image || !image->pixels) return {};
  return {reinterpret_cast<uint32_t*>(image->pixels.get()), image->width, image->height};
}

uint8_t* Canvas::GetPixels() const {
  const ImageInfo* image = GetImage();
  return image ? image->pixels.get() : nullptr;
}

void Canvas::FillSpan(const Pixels& p, int64_t left, int64_t top, int64_t right, int64_t bottom,
                      uint32_t pixel) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, p.width);
  bottom = std::min<int64_t>(bottom, p.height);
  if (!p.data || left >= right || top >= bottom) return;
  for (int64_t y = top; y < bottom; ++y) FillPixels(p.Row(int32_t(y)) + left, size_t(right - left), pixel);
}

bool Canvas::ClampInclusive(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
  const Pixels p = GetPixelRows();
  if (!p.data) return false;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::clamp(left, 0, p.width - 1);
  right = std::clamp(right, 0, p.width - 1);
  top = std::clamp(top, 0, p.height - 1);
  bottom = std::clamp(bottom, 0, p.height - 1);
  return left != right && top != bottom;
}

// ---- Creation and size --------------------------------------------------------

int32_t Canvas::Create(int32_t width, int32_t height, uint32_t backColour, TextRenderer* renderer) {
  renderer_ = renderer;
  backColour_ = backColour;
  ImageInfo image;
  // No side below 0 and none past what a picture can have; a side of 0 is a
  // canvas that is sized later.
  const bool refused = width < 0 || height < 0 || width > kMaxCanvasSide || height > kMaxCanvasSide ||
                       int64_t{width} * height > kMaxCanvasPixels;
  if (refused) {
    WriteDailyLog("canvas of %d x %d pixels refused: sides from 1 to %d and at most %lld pixels", width,
                  height, kMaxCanvasSide, static_cast<long long>(kMaxCanvasPixels));
  } else if (IsCanvasSize(width, height)) {
    const uint32_t bytes = uint32_t(width) * uint32_t(height) * 4;
    image.pixels.reset(new (std::nothrow) uint8_t[bytes]());
    if (image.pixels) {
      image.width = uint16_t(width);
      image.height = uint16_t(height);
      image.byteSize = bytes;
    } else {
      WriteDailyLog("canvas of %d x %d pixels: no memory for its pixels", width, height);
    }
  }
  image.id = 1;
  image.colourKey = NO_TINT;
  image.frameCount = 1;
  image.framesPerRow = 1;
  image.flags = kCanvasImageFlags;
  const int32_t w = image.width, h = image.height;

  textStyle_ = TextStyle{};
  textStyle_.colour = 0;
  textStyle_.size = refused ? 0 : height / 2;
  textStyle_.weight = 400;
  textStyle_.wrap = 1;
  textStyle_.alpha = 255;

  // A second Create replaces the picture in the same slot, so references
  // handed out show the new one.
  if (ImageInfo* current = GetImage())
    *current = std::move(image);
  else
    image_ = store_.Add(std::move(image));
  ImageRef ref;
  ref.imageId = 1;
  ref.image = image_;
  ref.sourceWidth = w;
  ref.sourceHeight = h;
  ref.tint = NO_TINT;
  view_.SetImageRef(&ref);

  MutableState().width = w;
  MutableState().height = h;
  Clear();
  Invalidate();
  return w > 0 ? 1 : 0;
}

void Canvas::ResizeBuffer(int32_t width, int32_t height) {
  ImageInfo* image = GetImage();
  if (width < 1 || height < 1 || !image) return;
  if (!IsCanvasSize(width, height)) {
    WriteDailyLog("canvas resize to %d x %d pixels refused: sides up to %d and at most %lld pixels", width,
                  height, kMaxCanvasSide, static_cast<long long>(kMaxCanvasPixels));
    return;
  }
  const Pixels old = GetPixelRows();
  std::unique_ptr<uint8_t[]> pixels;
  if (old.data)
    pixels = ScaleImage32(reinterpret_cast<const uint8_t*>(old.data), old.width, old.height, 0, 0, old.width,
                          old.height, width, height);
  else
    pixels.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 4]());
  if (!pixels) {
    WriteDailyLog("canvas resize to %d x %d pixels: no memory for its pixels", width, height);
    return;
  }
  image->pixels = std::move(pixels);
  image->width = uint16_t(width);
  image->height = uint16_t(height);
  image->byteSize = uint32_t(width) * uint32_t(height) * 4;
  image->id = 1;
  image->colourKey = NO_TINT;
  image->frameCount = 1;
  image->flags = kCanvasImageFlags;
  image->framesPerRow = 1;
  image->originX = 0;
  image->originY = 0;
  view_.SetSize(width, height);
  view_.MarkChanged();
  Invalidate();
}

void Canvas::FitText(std::string_view text, int32_t width) {
  const int32_t height = MeasureText(text, width);
  SetSize(width, height);
  ResizeBuffer(width, height);
}

// ---- Colours and single pixels ----------------------------------------------

uint32_t Canvas::ColourToPixel(uint32_t colour, uint32_t key) const {
  return colour == key ? PixelColour(colour) : PixelColour(colour) | kOpaque;
}

uint32_t Canvas::GetColourKey() const {
  const ImageInfo* image = GetImage();
  return image ? image->colourKey : NO_TINT;
}

void Canvas::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  const Pixels p = GetPixelRows();
  if (!p.data || x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  p.Row(y)[x] = ColourToPixel(colour, GetColourKey());
}

void Canvas::SetPixelAlpha(int32_t x, int32_t y, double alpha) {
  const Pixels p = GetPixelRows();
  if (!p.data || x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  uint32_t& pixel = p.Row(y)[x];
  pixel = (pixel & kColourBits) | uint32_t{FractionByte(alpha)} << 24;
}

uint32_t Canvas::GetPixelColour(int32_t x, int32_t y) const {
  const Pixels p = GetPixelRows();
  if (!p.data || x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
  const uint32_t pixel = p.Row(y)[x];
  return plat::RGB(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
}

uint32_t Canvas::GetPixelAlpha(int32_t x, int32_t y) const {
  const Pixels p = GetPixelRows();
  if (!p.data || x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
  return p.Row(y)[x] >> 24;
}

// ---- Fills, borders, lines and rectangles ------------------------------------

void Canvas::Clear() {
  const Pixels p = GetPixelRows();
  const uint32_t key = GetColourKey();
  const uint32_t pixel = backColour_ == key ? 0 : ColourToPixel(backColour_, key);
  if (p.data) FillPixels(p.data, size_t(p.width) * size_t(p.height), pixel);
  view_.MarkChanged();
}

void Canvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FillSpan(GetPixelRows(), left, top, right, bottom, ColourToPixel(backColour_, GetColourKey()));
  view_.MarkChanged();
}

void Canvas::DrawBorder(uint32_t colour, int32_t thickness) {
  const Pixels p = GetPixelRows();
  if (thickness > 0) {
    const uint32_t pixel = ColourToPixel(colour, GetColourKey());
    const int64_t n = thickness, w = p.width, h = p.height;
    FillSpan(p, 0, 0, w, n, pixel);
    FillSpan(p, 0, h - n, w, h, pixel);
    FillSpan(p, 0, 0, n, h, pixel);
    FillSpan(p, w - n, 0, w, h, pixel);
  }
  view_.MarkChanged();
}

void Canvas::DrawDottedBorder(uint32_t colour) {
  const Pixels p = GetPixelRows();
  if (p.data) {
    const uint32_t pixel = ColourToPixel(colour, GetColourKey());
    for (int32_t x = 0; x < p.width; x += 2) p.Row(0)[x] = p.Row(p.height - 1)[x] = pixel;
    for (int32_t y = 0; y < p.height; y += 2) p.Row(y)[0] = p.Row(y)[p.width - 1] = pixel;
  }
  view_.MarkChanged();
}

void Canvas::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Pixels p = GetPixelRows();
  if (p.data) {
    const uint32_t pixel = ColourToPixel(textStyle_.colour, GetColourKey());
    auto put = [&](int64_t x, int64_t y) {
      if (x >= 0 && y >= 0 && x < p.width && y < p.height) p.Row(int32_t(y))[x] = pixel;
    };
    // Only the stretch of the line that lies over the canvas is walked, so a
    // line between far-off points costs no more than one across the canvas.
    if (x1 == x2) {
      const int64_t from = std::max<int64_t>(std::min(y1, y2), 0);
      const int64_t to = std::min<int64_t>(std::max(y1, y2), p.height - 1);
      for (int64_t y = from; y <= to; ++y) put(x1, y);
    } else if (y1 == y2) {
      const int64_t from = std::max<int64_t>(std::min(x1, x2), 0);
      const int64_t to = std::min<int64_t>(std::max(x1, x2), p.width - 1);
      for (int64_t x = from; x <= to; ++x) put(x, y1);
    } else {
      const int64_t dx = std::abs(int64_t{x2} - x1), dy = std::abs(int64_t{y2} - y1);
      if (dy < dx) {
        // Across: from the left end, one column at a time.
        const bool firstLeft = x1 < x2;
        const int64_t xl = firstLeft ? x1 : x2, yl = firstLeft ? y1 : y2, yr = firstLeft ? y2 : y1;
        const int64_t from = std::max<int64_t>(0, -xl), to = std::min<int64_t>(dx, p.width - xl);
        for (int64_t j = from; j < to; ++j) put(xl + j, StepAlong(yl, j, yr - yl, dx));
      } else {
        // Down: from the upper end, one row at a time.
        const bool firstUpper = y1 < y2;
        const int64_t yu = firstUpper ? y1 : y2, xu = firstUpper ? x1 : x2, xb = firstUpper ? x2 : x1;
        const int64_t from = std::max<int64_t>(0, -yu), to = std::min<int64_t>(dy, p.height - yu);
        for (int64_t j = from; j < to; ++j) put(StepAlong(xu, j, xb - xu, dy), yu + j);
      }
    }
  }
  Invalidate();
}

void Canvas::DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool filled) {
  if (ClampInclusive(left, top, right, bottom)) {
    const Pixels p = GetPixelRows();
    const uint32_t pixel = ColourToPixel(textStyle_.colour, GetColourKey());
    if (filled) {
      FillSpan(p, left, top, int64_t{right} + 1, int64_t{bottom} + 1, pixel);
    } else {
      FillSpan(p, left, top, int64_t{right} + 1, int64_t{top} + 1, pixel);
      FillSpan(p, left, bottom, int64_t{right} + 1, int64_t{bottom} + 1, pixel);
      FillSpan(p, left, top, int64_t{left} + 1, int64_t{bottom} + 1, pixel);
      FillSpan(p, right, top, int64_t{right} + 1, int64_t{bottom} + 1, pixel);
    }
  }
  view_.MarkChanged();
  Invalidate();
}

void Canvas::DrawDottedRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (ClampInclusive(left, top, right, bottom)) {
    const Pixels p = GetPixelRows();
    const uint32_t pixel = ColourToPixel(textStyle_.colour, GetColourKey());
    for (int32_t x = left; x <= right; x += 2) p.Row(top)[x] = p.Row(bottom)[x] = pixel;
    for (int32_t y = top; y <= bottom; y += 2) p.Row(y)[left] = p.Row(y)[right] = pixel;
  }
  view_.MarkChanged();
  Invalidate();
}

void Canvas::InvertRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const Pixels p = GetPixelRows();
  const int64_t x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int64_t x1 = std::min<int64_t>(right, int64_t{p.width} - 1);
  const int64_t y1 = std::min<int64_t>(bottom, int64_t{p.height} - 1);
  if (p.data && x0 <= x1)
    for (int64_t y = y0; y <= y1; ++y)
      for (uint32_t *pixel = p.Row(int32_t(y)) + x0, *end = p.Row(int32_t(y)) + x1 + 1; pixel < end; ++pixel)
        if (*pixel >> 24) *pixel ^= kColourBits;
  ApplyColourKey();
}

// ---- Whole-picture passes ------------------------------------------------------

void Canvas::ApplyColourKey() {
  const Pixels p = GetPixelRows();
  const uint32_t key = PixelColour(GetColourKey());
  // This pass follows every image drawn in, over the whole canvas. Every
  // pixel is written back, cleared or not, in blocks of a fixed length, so
  // the loop has no branch and the compiler runs each block as vectors.
  auto clear = [key](uint32_t v) { return (v & kColourBits) == key ? v & kColourBits : v; };
  const size_t count = p.data ? size_t(p.width) * size_t(p.height) : 0;
  constexpr size_t kBlock = 16;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock)
    for (size_t k = 0; k < kBlock; ++k) p.data[i + k] = clear(p.data[i + k]);
  for (; i < count; ++i) p.data[i] = clear(p.data[i]);
  view_.MarkChanged();
  Invalidate();
}

void Canvas::Tint(uint32_t colour, double amount) {
  const Pixels p = GetPixelRows();
  const uint32_t a = FractionByte(amount);
  // The colour's share of each channel, added to the pixel's share.
  const uint32_t red = plat::GetRValue(colour) * a, green = plat::GetGValue(colour) * a,
                 blue = plat::GetBValue(colour) * a;
  if (p.data)
    for (uint32_t *pixel = p.data, *end = p.data + size_t(p.width) * size_t(p.height); pixel < end; ++pixel) {
      const uint32_t v = *pixel;
      if (!(v >> 24)) continue;
      const uint32_t r = (((v >> 16) & 0xFF) * (255 - a) + red) >> 8;
      const uint32_t g = (((v >> 8) & 0xFF) * (255 - a) + green) >> 8;
      const uint32_t b = ((v & 0xFF) * (255 - a) + blue) >> 8;
      *pixel = (v & kOpaque) | r << 16 | g << 8 | b;
    }
  view_.MarkChanged();
}

void Canvas::Darken() {
  const Pixels p = GetPixelRows();
  if (p.data)
    for (uint32_t *pixel = p.data, *end = p.data + size_t(p.width) * size_t(p.height); pixel < end; ++pixel)
      if (*pixel >> 24) *pixel = (*pixel & kOpaque) | ((*pixel >> 1) & 0x007F7F7F);
  view_.MarkChanged();
}

void Canvas::ApplyMask(const ImageRef* mask) {
  const Pixels p = GetPixelRows();
  const ImageInfo* image = mask ? mask->image.Get() : nullptr;
  if (!p.data || !image || image->width != p.width || image->height != p.height) return;
  // A view over the mask's whole current frame answers which of its pixels
  // are transparent, whatever the mask's pixel format.
  ImageRef whole = *mask;
  whole.sourceX = 0;
  whole.sourceY = 0;
  whole.sourceWidth = p.width;
  whole.sourceHeight = p.height;
  ImageView view;
  view.SetImageRef(&whole);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      if (!view.IsOpaqueAt(x, y)) p.Row(y)[x] &= kColourBits;
  view_.MarkChanged();
}

void Canvas::SetImageColourKey(uint32_t colour) {
  if (ImageInfo* image = GetImage()) image->colourKey = colour;
  ApplyColourKey();
}

// ---- Images -------------------------------------------------------------------

void Canvas::DrawImage(const ImageRef* ref, int32_t x, int32_t y, int32_t width, int32_t height, double angle,
                       double alpha) {
  const ImageInfo* source = ref ? ref->image.Get() : nullptr;
  if (!source) return;
  const Pixels p = GetPixelRows();
  if (!p.data) return;
  const int64_t w = width == 0 ? p.width : width < 0 ? ref->sourceWidth : width;
  const int64_t h = height == 0 ? p.height : height < 0 ? ref->sourceHeight : height;
  if (w > 0 && h > 0 && w <= BLIT_MAX_TARGET_SIZE && h <= BLIT_MAX_TARGET_SIZE) {
    BlitParams params;
    params.angle = angle;
    const int64_t cx = x + (w + 1) / 2, cy = y + (h + 1) / 2;
    params.targetWidth = int32_t(w);
    params.targetHeight = int32_t(h);
    params.radius = BlitRadius(params.targetWidth, params.targetHeight);
    // Only a box that reaches the canvas is drawn: a far-off draw makes no
    // scaled copy of its source.
    const int64_t reachX = angle == 0 ? (w + 1) / 2 : params.radius,
                  reachY = angle == 0 ? (h + 1) / 2 : params.radius;
    if (cx + reachX > 0 && cx - reachX < p.width && cy + reachY > 0 && cy - reachY < p.height) {
      params.centreX = int32_t(cx);
      params.centreY = int32_t(cy);
      const SurfaceInfo surface{reinterpret_cast<uint8_t*>(p.data), p.width, p.height, 4, GetColourKey()};
      if (source->framesPerRow > 1) {
        // One cell of a frame grid, copied out so that the blitter reads it
        // as a plain picture.
        ImageInfo frame;
        ExtractImageFrame(frame, *source, ref->frame);
        BlitImage(surface, params, frame, ref->sourceX, ref->sourceY, ref->sourceWidth, ref->sourceHeight,
                  alpha, ref->tint);
      } else {
        const int32_t top = ToInt32(int64_t{ref->sourceY} + int64_t{ref->frame} * source->height);
        BlitImage(surface, params, *source, ref->sourceX, top, ref->sourceWidth, ref->sourceHeight, alpha,
                  ref->tint);
      }
    }
  }
  ApplyColourKey();
}

void Canvas::DrawSliceV(const ImageRef& ref, int32_t from, int32_t count, int32_t at, int32_t size) {
  // A slice of no rows draws nothing (DrawImage would read a height of 0 as
  // the canvas's).
  if (count <= 0 || size <= 0) return;
  ImageRef piece = ref;
  piece.sourceY = ToInt32(int64_t{ref.sourceY} + from);
  piece.sourceHeight = count;
  DrawImage(&piece, 0, at, 0, size, 0, 1.0);
}

void Canvas::DrawSliceH(const ImageRef& ref, int32_t from, int32_t count, int32_t at, int32_t size) {
  if (count <= 0 || size <= 0) return;
  ImageRef piece = ref;
  piece.sourceX = ToInt32(int64_t{ref.sourceX} + from);
  piece.sourceWidth = count;
  DrawImage(&piece, at, 0, size, 0, 0, 1.0);
}

void Canvas::DrawStretchedV(ImageRef ref) {
  const ImageInfo* image = ref.image.Get();
  const Pixels p = GetPixelRows();
  if (!image || !p.data) return;
  DrawThreeSlices(ref, ref.sourceHeight, image->height, image->originY, p.height, &Canvas::DrawSliceV);
}

void Canvas::DrawStretchedH(ImageRef ref) {
  const ImageInfo* image = ref.image.Get();
  const Pixels p = GetPixelRows();
  if (!image || !p.data) return;
  DrawThreeSlices(ref, ref.sourceWidth, image->width, image->originX, p.width, &Canvas::DrawSliceH);
}

void Canvas::DrawThreeSlices(const ImageRef& ref, int64_t size, int64_t frameSize, int64_t origin,
                             int64_t canvas, SliceDraw slice) {
  // The cap: half the picture moved by its origin, kept within the picture.
  const int64_t cap = std::clamp<int64_t>((size + 1) / 2 + origin, 0, std::max<int64_t>(size, 0));
  auto draw = [&](int64_t from, int64_t count, int64_t at, int64_t extent) {
    (this->*slice)(ref, ToInt32(from), ToInt32(count), ToInt32(at), ToInt32(extent));
  };
  if (2 * cap < canvas) {
    draw(0, cap, 0, cap);
    draw(cap, frameSize - 2 * cap, cap, canvas - 2 * cap);
    draw(size - cap, cap, canvas - cap, cap);
  } else {
    const int64_t first = (canvas + 1) / 2, second = canvas - first;
    draw(0, first, 0, first);
    draw(size - second, second, first, second);
  }
}

void Canvas::DrawVerticalSlices(const ImageRef* top, const ImageRef* middle, const ImageRef* bottom) {
  const Pixels p = GetPixelRows();
  if (!p.data) return;
  const int64_t canvas = p.height;
  const int64_t a = top ? top->sourceHeight : 0, b = bottom ? bottom->sourceHeight : 0;
  // Pieces of no rows are left out: DrawImage would read a height of 0 as
  // the canvas's.
  auto piece = [&](const ImageRef* ref, int64_t at, int64_t rows) {
    if (ref && rows > 0) DrawImage(ref, 0, int32_t(at), 0, int32_t(rows), 0, 1.0);
  };
  if (a + b < canvas) {
    piece(top, 0, a);
    piece(middle, a, canvas - a - b);
    piece(bottom, canvas - b, b);
  } else {
    // Top and bottom share the canvas; on an odd height the top takes the
    // middle row, so no row is left unpainted.
    const int64_t half = canvas / 2;
    piece(top, 0, canvas - half);
    piece(bottom, canvas - half, half);
  }
}

// ---- Text -----------------------------------------------------------------------

void Canvas::SetTextColour(uint32_t colour, double alpha) {
  textStyle_.colour = colour;
  textStyle_.alpha = FractionByte(alpha);
}

void Canvas::SetFont(int32_t size, int32_t weight, const char* face) {
  textStyle_.size = size;
  textStyle_.weight = weight;
  plat::CopyGbk(textStyle_.face, sizeof textStyle_.face, face ? face : "");
}

void Canvas::SetSpacing(int32_t pitch, int32_t rowSpace) {
  if (pitch >= 0) textStyle_.pitch = pitch;
  if (rowSpace >= 0) textStyle_.rowSpace = rowSpace;
}

void Canvas::SetMargins(int32_t left, int32_t right) {
  textStyle_.leftMargin = left;
  textStyle_.rightMargin = right;
}

void Canvas::SetTextStyle(const TextStyle* style) {
  if (!style) return;
  textStyle_ = *style;
  textStyle_.face[sizeof textStyle_.face - 1] = 0;
}

TextStyle* Canvas::GetTextStyle(TextStyle* out) const {
  *out = textStyle_;
  return out;
}

template <typename F>
void Canvas::WithCanvasStyle(F&& draw) {
  TextStyle saved;
  renderer_->GetStyle(&saved);
  renderer_->SetStyle(textStyle_);
  draw();
  renderer_->SetStyle(saved);
}

void Canvas::DrawText(int32_t x, int32_t y, std::string_view text) {
  const Pixels p = GetPixelRows();
  if (renderer_ && p.data) {
    // One renderer (one glyph cell, one current style) serves every canvas.
    renderer_->Lock();
    WithCanvasStyle([&] {
      renderer_->DrawText(reinterpret_cast<uint8_t*>(p.data), p.width, p.height, x, y, text, GetHandle());
    });
    renderer_->Unlock();
  }
  view_.MarkChanged();
}

int32_t Canvas::MeasureText(std::string_view text, int32_t width) {
  if (!renderer_) return 0;
  int32_t height = 0;
  WithCanvasStyle([&] { height = renderer_->MeasureText(width, text); });
  return height;
}

void Canvas::DrawTextCentred(int32_t cx, int32_t cy, std::string_view text) {
  const int64_t size = textStyle_.size, pitch = textStyle_.pitch;
  // Tags are not drawn, so they take no room here either (as the wrapping
  // counts them).
  int64_t width = 0;
  for (size_t i = 0; i < text.size();) {
    if (const size_t close = text[i] == '<' ? TagClose(text, i) : std::string_view::npos;
        close != std::string_view::npos) {
      i = close + 1;
      continue;
    }
    width += FixedAdvance(TextCharLength(text, i), size, pitch);
    i += TextCharLength(text, i);
  }
  DrawText(ToInt32(cx - width / 2), ToInt32(cy - size / 2), text);
}

void Canvas::DrawTextWrapped(std::string_view text, int32_t y) {
  const int64_t size = textStyle_.size, pitch = textStyle_.pitch, rowSpace = textStyle_.rowSpace;
  const int64_t width = GetPixelWidth(), height = GetPixelHeight();
  const int64_t budget = width - textStyle_.rightMargin;
  int64_t centre = int64_t{y} + size / 2;
  int64_t x = textStyle_.leftMargin;
  std::string line;
  auto drawLine = [&](bool textRemains) {
    if (line.empty()) return;
    // No room for a further line, so the text left over is marked as cut.
    if (height - 2 * size - rowSpace < centre - size / 2 && textRemains && line.size() > 2)
      EndWithEllipsis(line);
    DrawTextCentred(int32_t(width / 2), ToInt32(centre), line);
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // A tag goes into the line whole and takes no room.
      const size_t close = TagClose(text, i);
      if (close != std::string_view::npos) {
        line.append(text.substr(i, close + 1 - i));
        i = close + 1;
        continue;
      }
    }
    const size_t length = TextCharLength(text, i);
    const int64_t advance = FixedAdvance(length, size, pitch);
    if (x + advance > budget) {
      drawLine(true);
      centre += size + rowSpace;
      if (height - size < centre - size / 2) return;
      line.clear();
      x = textStyle_.leftMargin;
    }
    line.append(text.substr(i, length));
    x += advance;
    i += length;
  }
  drawLine(false);
}

void Canvas::DrawFittedText(std::string_view text, int32_t horizontalMargin, int32_t verticalMargin,
                            int32_t fixedSize) {
  // The caption as far as its first zero byte, bounded as a work buffer of
  // kFittedTextBuffer bytes bounds it: longer captions lose their end, on a
  // character boundary.
  text = text.substr(0, text.find('\0'));
  std::string caption = plat::CutGbk(text, kFittedTextBuffer - 1);
  TextStyle style = textStyle_;
  const plat::POINT origin = FitCaption(GetPixelWidth(), GetPixelHeight(), caption, style, horizontalMargin,
                                        verticalMargin, fixedSize);
  textStyle_ = style;
  DrawText(origin.x, origin.y, caption);
}
