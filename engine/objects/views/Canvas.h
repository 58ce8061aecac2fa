// The picture object that draws into pixels of its own: fills, lines,
// rectangles and borders, other images (scaled, turned, sliced in three),
// whole-picture passes (colour key, tint, darken, mask) and text through the
// engine's text renderer. Its pixels are one true-colour image with colour
// key and alpha, image id 1, kept in an image store of its own; the embedded
// image view refers to it by handle, so the paint module draws and picks a
// canvas like a sprite, and a reference to a canvas that is gone finds
// nothing.
//
// Every drawing operation clips to the pixels: points outside are ignored,
// rectangles, lines and blits are cut to the canvas before any pixel is
// walked. A size of zero gives a canvas without pixels that can be sized
// later; a negative size or one past kMaxCanvasPixels gives the same, with a
// line in the daily log, rather than ask for memory it cannot have.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/image/ImageStore.h"
#include "engine/core/text/TextStyle.h"
#include "engine/objects/model/BaseObject.h"
#include "engine/objects/views/ImageView.h"
#include "platform/base/Types.h"

class TextRenderer;

// The largest canvas, in pixels (256 MiB of pixels; a full screen is about 2
// million), and the largest width or height an image descriptor holds.
inline constexpr int64_t kMaxCanvasPixels = int64_t{1} << 26;
inline constexpr int32_t kMaxCanvasSide = 65535;
// The bytes of the work copy a fitted caption is shortened in, its closing
// zero included: longer captions are cut to one byte less, on a character
// boundary.
inline constexpr size_t kFittedTextBuffer = 260;

class Canvas : public BaseObject {
 public:
  Canvas();
  // Hands the picture to the paint module (EM_FREE_IMAGE, sent), which frees
  // it; when no paint module takes it, the canvas frees it itself.
  ~Canvas() override;

  int32_t GetKind() const override { return OBJKIND_CANVAS; }
  ImageViewBase* GetImageView() override { return &view_; }

  // A new picture of width x height pixels for the renderer's text, cleared
  // to the back colour; the object takes the size without a size notice and
  // is invalidated. The text style starts black, size height / 2, weight
  // 400, wrapping, opaque. 1 with pixels; 0 for a canvas left without them
  // (a size of 0, or a refused size, which is logged).
  virtual int32_t Create(int32_t width, int32_t height, uint32_t backColour, TextRenderer* renderer);
  // The pixel of a COLORREF: its colour, with alpha 0 when it equals the
  // key and 255 otherwise. Every drawing operation converts its colour so,
  // with the image's colour key: drawing in the key draws transparent pixels.
  virtual uint32_t ColourToPixel(uint32_t colour, uint32_t key) const;
  // left <= x < right, top <= y < bottom, cut to the canvas, in the back colour.
  virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Every pixel 0 when the back colour is the colour key, else the back colour.
  virtual void Clear();
  virtual void SetPixel(int32_t x, int32_t y, uint32_t colour);
  // The alpha byte becomes alpha x 255, truncated; alpha is taken within 0..1.
  virtual void SetPixelAlpha(int32_t x, int32_t y, double alpha);
  // The `thickness` outermost rows and columns.
  virtual void DrawBorder(uint32_t colour, int32_t thickness);
  // Pixels of even x on the top and bottom rows, of even y on the left and
  // right columns.
  virtual void DrawDottedBorder(uint32_t colour);
  // In the text colour. Upright lines include both end points; others step
  // along their longer axis from the left or upper end and leave out the far
  // end point.
  virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Inclusive corners, ordered, then clamped to the canvas; nothing when the
  // clamped rectangle has no width or no height. In the text colour.
  virtual void DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool filled);
  // The same outline with every second pixel from the first corner.
  virtual void DrawDottedRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The reference's frame blitted with its tint into the box of width x
  // height at (x, y), turned by `angle` degrees about the box's centre, at
  // global alpha `alpha`; then ApplyColourKey. A width of 0 is the canvas
  // width, a negative one the reference's source width; heights likewise.
  // Nothing for a reference without an image.
  virtual void DrawImage(const ImageRef* ref, int32_t x, int32_t y, int32_t width, int32_t height,
                         double angle, double alpha);
  // Three pictures down the canvas: the top and bottom at their heights, the
  // middle stretched between them; on a canvas shorter than top and bottom
  // together, the top and bottom halves of the canvas.
  virtual void DrawVerticalSlices(const ImageRef* top, const ImageRef* middle, const ImageRef* bottom);
  // One picture down (V) or across (H) the canvas in three slices: caps of
  // (source size + 1) / 2 + the image's origin y (x) kept, the rest between
  // them stretched; on a canvas shorter than both caps, its upper half from
  // the picture's top and its lower half from the picture's bottom.
  virtual void DrawStretchedV(ImageRef ref);
  virtual void DrawStretchedH(ImageRef ref);
  // Inclusive, cut to the canvas: red, green and blue become 255 - v on
  // pixels whose alpha is not 0; then ApplyColourKey.
  virtual void InvertRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The object and the pixels take the width and the height the text needs
  // at that width.
  virtual void FitText(std::string_view text, int32_t width);
  // The picture scaled to width x height (nearest sampling); the colour key
  // goes back to 0xff00ff. Nothing for a size below 1 or a refused one.
  virtual void ResizeBuffer(int32_t width, int32_t height);
  // Alpha 0 for every pixel whose colour is the colour key.
  virtual void ApplyColourKey();
  // Every pixel with alpha moves towards the colour by `amount` (0..1):
  // channel = (channel x (255 - a) + colour x a) >> 8, a = amount x 255.
  virtual void Tint(uint32_t colour, double amount);
  // Clears the alpha wherever the mask's current frame is transparent; only
  // a mask of the canvas's size acts.
  virtual void ApplyMask(const ImageRef* mask);
  // Red, green and blue halved on pixels with alpha.
  virtual void Darken();
  virtual void SetBackColour(uint32_t colour) { backColour_ = colour; }
  // The tint the blitter draws the canvas with (NO_TINT: none).
  virtual void SetTint(uint32_t colour) { view_.SetTint(colour); }
  // The colour key, then ApplyColourKey.
  virtual void SetImageColourKey(uint32_t colour);
  // The text alpha becomes alpha x 255, truncated; alpha is taken within 0..1.
  virtual void SetTextColour(uint32_t colour, double alpha);
  // The face is kept to 31 bytes, cut on a character boundary.
  virtual void SetFont(int32_t size, int32_t weight, const char* face);
  // Each value is stored only when it is not negative.
  virtual void SetSpacing(int32_t pitch, int32_t rowSpace);
  virtual void SetItalic(bool italic) { textStyle_.italic = italic; }
  virtual void SetUnderline(bool underline) { textStyle_.underline = underline; }
  virtual void SetMargins(int32_t left, int32_t right);
  virtual void SetTextStyle(const TextStyle* style);
  // Marked-up text laid out and drawn from (x, y) in the canvas's style,
  // under the renderer's lock; the renderer's own style is put back after.
  virtual void DrawText(int32_t x, int32_t y, std::string_view text);
  // Centred on (cx, cy) by the fixed advances: (size + 1) / 2 + pitch for a
  // single byte, size + 2 x pitch for a two-byte character.
  virtual void DrawTextCentred(int32_t cx, int32_t cy, std::string_view text);
  // Lines broken at the canvas width less the margins, each centred across
  // the canvas, from y down; a last line with text left over ends in an
  // ellipsis.
  virtual void DrawTextWrapped(std::string_view text, int32_t y);
  // The caption fitted to the canvas (FitCaption with the three fitting
  // arguments), drawn at the origin found; the fitted style becomes the
  // canvas's. A caption longer than the work buffer is cut first.
  virtual void DrawFittedText(std::string_view text, int32_t horizontalMargin, int32_t verticalMargin,
                              int32_t fixedSize);
  virtual uint32_t GetTextColour() const { return textStyle_.colour; }
  // The height the text takes at that width in the canvas's style; 0 without
  // a renderer.
  virtual int32_t MeasureText(std::string_view text, int32_t width);
  virtual uint32_t GetColourKey() const;
  virtual uint32_t GetBackColour() const { return backColour_; }
  virtual uint32_t GetTint() const { return view_.GetTint(); }
  // The pixel's colour (alpha left out) and alpha byte; 0 outside.
  virtual uint32_t GetPixelColour(int32_t x, int32_t y) const;
  virtual uint32_t GetPixelAlpha(int32_t x, int32_t y) const;
  virtual int32_t GetPixelWidth() const { return view_.GetWidth(); }
  virtual int32_t GetPixelHeight() const { return view_.GetHeight(); }
  virtual ImageRef* GetImageRef(ImageRef* out) const { return view_.GetImageRef(out); }
  // Width x height pixels, blue, green, red, alpha, rows top first; null for
  // a canvas without pixels. For the call at hand only.
  virtual uint8_t* GetPixels() const;
  virtual TextStyle* GetTextStyle(TextStyle* out) const;

  ImageView& GetView() { return view_; }
  const ImageView& GetView() const { return view_; }

 private:
  // The canvas's pixels as rows of 32-bit words, or all zero without pixels.
  struct Pixels {
    uint32_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* Row(int32_t y) const { return data + size_t(y) * size_t(width); }
  };
  Pixels GetPixelRows() const;
  ImageInfo* GetImage() const { return image_.Get(); }
  // Sets the rectangle left <= x < right, top <= y < bottom (cut to the
  // canvas) to one pixel value.
  void FillSpan(const Pixels& p, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t pixel);
  // The inclusive rectangle's corners ordered and clamped; false when it
  // has no width or height after clamping.
  bool ClampInclusive(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
  // DrawImage of the rows (columns) [from, from + count) of the reference's
  // source to the band [at, at + size) down (across) the canvas.
  void DrawSliceV(const ImageRef& ref, int32_t from, int32_t count, int32_t at, int32_t size);
  void DrawSliceH(const ImageRef& ref, int32_t from, int32_t count, int32_t at, int32_t size);
  // A three-slice along one axis: the reference's source size and frame size
  // along it, the image's origin along it and the canvas's extent.
  using SliceDraw = void (Canvas::*)(const ImageRef&, int32_t, int32_t, int32_t, int32_t);
  void DrawThreeSlices(const ImageRef& ref, int64_t size, int64_t frameSize, int64_t origin, int64_t canvas,
                       SliceDraw slice);
  // Runs `draw` with the canvas's style set in the renderer, the renderer's
  // own style put back afterwards.
  template <typename F>
  void WithCanvasStyle(F&& draw);

  ImageView view_;
  ImageStore store_;
  ImageHandle image_;
  TextStyle textStyle_;
  TextRenderer* renderer_ = nullptr;  // the object module's, which outlives its objects
  uint32_t backColour_ = NO_TINT;
};
