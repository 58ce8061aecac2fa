// The paint module's back end. The screen is two 32-bit buffers of the
// view's size: a background layer (ClearBackground, DrawBackgroundImage) and
// the output buffer holding the finished frame, which the engine window is
// given when it paints. Each frame is composed in place in the output,
// inside the dirty rectangles the object module reports: the background is
// restored there and every object is drawn limited to them, so nothing
// outside them changes and no second buffer or copy is needed. For
// a display that is not 32-bit the finished frame is also converted to its
// pixel format. All drawing goes through the software blitter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/paint/PaintModule.h"
#include "engine/objects/module/DirtyRectSet.h"
#include "engine/objects/module/RectIndex.h"
#include "platform/msg/Message.h"

class GdiPaintModule : public PaintModule {
 public:
  explicit GdiPaintModule(int32_t displayDepth = 0) : PaintModule(displayDepth) {}

  // PaintModule's Init; on success "GDI PaintModule Load!" in the run log and
  // the integer setting GCS_GDI_PAINT set to 1.
  bool Init() override;
  // Frees the buffers, then every cached image.
  void Shutdown() override;
  // EM_PRESENT (param: a display window, or 0 for the engine window) answers
  // MODULE_MESSAGE_NO_RESULT; the rest as PaintModule.
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) override;

  // New buffers of the size, all zero; nothing when the size is unchanged.
  void Resize(int32_t width, int32_t height) override;
  // Takes the request's view centre; the dirty rectangles, cut to the view
  // and into disjoint pieces (so no pixel is blended twice), get the
  // background copied into the output buffer; every draw node is drawn into
  // it limited to them; the output is flushed inside them, and the engine window is told
  // to repaint each rectangle.
  void RenderFrame(const PaintRequest& request) override;
  // Draws the view when it holds a valid reference (re-binding it by name
  // when it went stale) and is not empty.
  void DrawObject(const DrawNode& node, ImageView* view) override;
  int32_t LoadImageByKey(const ResourceKey& key) override;
  // Into the background layer: the referenced frame scaled to width x height
  // with its top left at (x, y), turned by `angle`, at full alpha.
  void DrawBackgroundImage(const ImageRef& ref, int32_t x, int32_t y, int32_t width, int32_t height,
                           double angle) override;
  // Every background pixel becomes the colour, opaque.
  void ClearBackground(plat::COLORREF colour) override;
  void GetBackgroundSurface(SurfaceInfo* out) override;
  void CopyImage(ImageInfo& out, const ImageInfo& source) override;
  void FreeImage(ImageInfo* image) override;

  // The view's current frame into the output buffer: while a frame is
  // composed, only inside its rectangles; else whole.
  virtual void DrawImage(const DrawNode& node, ImageView* view);
  // Shows the finished frame: in `window` whole, or with a null window in the
  // engine window, where only its update region (the areas invalidated by
  // frames since it last painted) is shown.
  virtual void Present(plat::HWND window);
  // Makes the output buffer what the display shows: nothing more at 32 bits;
  // at 24 and 16 bits it is converted into the conversion buffer; any other
  // depth reports EM_ERROR_COLOR_DEPTH and converts nothing.
  virtual void FlushBits();
  // The same inside `areas` alone: a frame converts only the pixels it
  // changed, as the rest of the conversion still matches the output.
  virtual void FlushAreas(std::span<const plat::RECT> areas);

  std::span<const uint32_t> GetBackgroundPixels() const { return background_; }
  // The buffer frames are composed in: the output itself.
  std::span<const uint32_t> GetCompositionPixels() const { return output_; }
  std::span<const uint32_t> GetOutputPixels() const { return output_; }
  // The output in the display's format when it is not 32-bit; empty else.
  std::span<const uint8_t> GetConvertedBits() const { return converted_; }
  // The dirty rectangles of the last frame, cut to the view.
  std::span<const plat::RECT> GetLastFrameRects() const { return rects_; }

 private:
  plat::HWND EngineWindow() const;
  void FreeBuffers();

  std::vector<uint32_t> background_;
  std::vector<uint32_t> output_;
  std::vector<uint8_t> converted_;
  std::vector<plat::RECT> rects_;
  // The frame's rectangles cut into disjoint pieces; while RenderFrame
  // draws, their index and the ones the draw at hand meets.
  DirtyRectSet pieces_;
  bool composing_ = false;
  RectIndex frameIndex_;
  std::vector<plat::RECT> touched_;
  bool depthReported_ = false;
};
