/*
 * Composes the view in software and hands the result to a window. RenderFrame restores the
 * background inside the dirty rectangles, draws the nodes through DrawObject and DrawImage,
 * flushes and then invalidates; the pixels reach the window later, when EM_PRESENT leads to
 * Present. Resize has to come first, since drawing and presenting return at once while the buffers
 * are empty. RenderFrame shares the composing flag and the rectangle index with DrawImage, so the
 * same draw call works inside a frame and outside one. LoadImageByKey supplies images by decoding
 * resource bytes into the image cache.
 */
#include "engine/core/paint/GdiPaintModule.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/RunLog.h"
#include "engine/core/paint/PixelConversion.h"
#include "engine/core/resources/ResourceModule.h"
#include "platform/base/Saturate.h"
#include "platform/display/Display.h"

namespace {

// The first source row of the frame: frames are stacked, one frame height
// apart. Worked out wide, so no frame index makes it overflow.
int32_t FrameTop(const ImageRef& ref, const ImageInfo& image) {
  // With sourceY 10, height 32 and frame 3 the frame starts at row 106.
  const int64_t top = int64_t{ref.sourceY} + int64_t{image.height} * ref.frame;
  return plat::ClampToInt32(top);
}

}  // namespace

bool GdiPaintModule::Init() {
  if (!PaintModule::Init()) return false;
  WriteRunLog("GDI PaintModule Load!");
  if (GameCore* core = GetCore()) core->SetIntSetting(GCS_GDI_PAINT, 1);
  return true;
}

void GdiPaintModule::Shutdown() {
  FreeBuffers();
  PaintModule::Shutdown();
}

int32_t GdiPaintModule::OnMessage(int32_t code, intptr_t param, intptr_t sender) {
  if (code == EM_PRESENT) {
    Present(reinterpret_cast<plat::HWND>(param));
    return MODULE_MESSAGE_NO_RESULT;
  }
  return PaintModule::OnMessage(code, param, sender);
}

void GdiPaintModule::FreeBuffers() {
  background_ = {};
  output_ = {};
  converted_ = {};
}

void GdiPaintModule::Resize(int32_t width, int32_t height) {
  // Negative sizes become 0 here, because the size_t product below would turn them into huge pixel
  // counts.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == GetWidth() && height == GetHeight()) return;
  SetViewSize(width, height);
  FreeBuffers();
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  background_.assign(pixels, 0);
  output_.assign(pixels, 0);
  const int32_t bytesPerPixel = GetDisplayDepth() / 8;
  // At 32 bits, or at a depth below 8, the conversion buffer stays empty after FreeBuffers.
  if (bytesPerPixel != 4 && bytesPerPixel > 0)
    converted_.assign(pixels * static_cast<size_t>(bytesPerPixel), 0);
}

void GdiPaintModule::RenderFrame(const PaintRequest& request) {
  SetViewCentre(request.viewCentreX, request.viewCentreY);
  const int32_t width = GetWidth(), height = GetHeight();
  rects_.clear();
  pieces_.Clear();
  for (const plat::RECT& rect : request.rects) {
    // Two lists are kept: rects_ holds the rectangles as requested, for invalidating the window,
    // and pieces_ holds the disjoint cuts, for copying, drawing and flushing.
    rects_.push_back(ClampRectToBuffer(rect, width, height));
    pieces_.AddCut(rects_.back());
  }
  // The object module sends disjoint rectangles; cut anyway, as a pixel in
  // two of them would be blended twice.
  for (const plat::RECT& piece : pieces_.Rects()) CopyRect(background_.data(), output_.data(), width, piece);
  // Each object is drawn once, limited to the pieces it meets: the frame is
  // composed in place, and what lies outside them stays as it was shown.
  frameIndex_.Build(pieces_.Rects());
  // While this is set, DrawImage limits itself to the indexed pieces. It has to be cleared after
  // the loop, or a later draw outside a frame would be confined to the rectangles of this one.
  composing_ = true;
  for (const DrawNode& node : request.nodes) DrawObject(node, node.imageView);
  composing_ = false;
  // Flushing comes before the invalidation, so the converted pixels are up to date by the time the
  // window is asked to repaint.
  FlushAreas(pieces_.Rects());
  const plat::HWND window = EngineWindow();
  for (const plat::RECT& rect : rects_)
    if (!plat::IsRectEmpty(rect)) plat::InvalidateRect(window, &rect, false);
}

void GdiPaintModule::DrawObject(const DrawNode& node, ImageView* view) {
  if (!view) return;
  // Validity is settled before emptiness is asked, as a stale view first has to be bound again; if
  // that fails, nothing is drawn.
  if (!view->IsValid() && !RefreshImage(view)) return;
  if (view->IsEmpty()) return;
  DrawImage(node, view);
}

void GdiPaintModule::DrawImage(const DrawNode& node, ImageView* view) {
  const ImageInfo* image = view->GetImage();
  // The output is empty before the first Resize and whenever the view has no width or no height.
  if (!image || output_.empty()) return;
  SurfaceInfo surface;
  surface.surfacePixels = reinterpret_cast<uint8_t*>(output_.data());
  surface.surfaceWidth = GetWidth();
  surface.surfaceHeight = GetHeight();
  surface.surfaceDepth = GetDisplayDepth() / 8;
  surface.surfaceKey = NO_TINT;
  ImageRef ref;
  view->GetImageRef(&ref);
  const BlitParams params = MakeBlitParams(node);
  // Outside RenderFrame there are no pieces to respect, so the image goes to the whole surface.
  if (!composing_) {
    BlitImage(surface, params, *image, ref.sourceX, FrameTop(ref, *image), ref.sourceWidth, ref.sourceHeight,
              node.state.alpha, ref.tint);
    return;
  }
  touched_.clear();
  // The callback answers false for each piece so that the search goes on and touched_ gathers all
  // the pieces within the draw's reach, not just the first.
  frameIndex_.AnyTouching(GetBlitReach(params), [this](const plat::RECT& rect) {
    touched_.push_back(rect);
    return false;
  });
  // A node that meets none of the dirty pieces costs only this lookup.
  if (touched_.empty()) return;
  BlitImageInAreas(surface, params, touched_, *image, ref.sourceX, FrameTop(ref, *image), ref.sourceWidth,
                   ref.sourceHeight, node.state.alpha, ref.tint);
}

void GdiPaintModule::DrawBackgroundImage(const ImageRef& ref, int32_t x, int32_t y, int32_t width,
                                         int32_t height, double angle) {
  const ImageInfo* image = ref.image.Get();
  if (!image || background_.empty()) return;
  SurfaceInfo surface;
  GetBackgroundSurface(&surface);
  BlitParams params;
  params.angle = angle;
  params.targetWidth = width;
  params.targetHeight = height;
  // The blitter places an image by its centre, so the top left corner is converted; halves are cut
  // to whole pixels, so x 100 and width 51 give 125.
  params.centreX = x + width / 2;
  params.centreY = y + height / 2;
  BlitImage(surface, params, *image, ref.sourceX, FrameTop(ref, *image), ref.sourceWidth, ref.sourceHeight,
            1.0, ref.tint);
}

void GdiPaintModule::ClearBackground(plat::COLORREF colour) {
  // Red moves to bits 16-23 and blue to the lowest byte, with alpha full: red 255, green 128, blue
  // 0 becomes 0xFFFF8000.
  const uint32_t pixel = 0xFF000000u | uint32_t{plat::GetRValue(colour)} << 16 |
                         uint32_t{plat::GetGValue(colour)} << 8 | plat::GetBValue(colour);
  std::fill(background_.begin(), background_.end(), pixel);
}

void GdiPaintModule::GetBackgroundSurface(SurfaceInfo* out) {
  out->surfacePixels = reinterpret_cast<uint8_t*>(background_.data());
  out->surfaceWidth = GetWidth();
  out->surfaceHeight = GetHeight();
  out->surfaceDepth = GetDisplayDepth();
  out->surfaceKey = NO_TINT;
}

int32_t GdiPaintModule::LoadImageByKey(const ResourceKey& key) {
  ResourceModule* resources = FindService<ResourceModule>();
  if (!resources || !resources->Exists(key)) return 0;
  ResourceEntry* entry = resources->GetEntry(key);
  if (!entry) return 0;
  ImageInfo image;
  // The smaller of the two sizes is used, so the decoder is not told of more bytes than the entry
  // holds at the moment.
  const size_t size = std::min<size_t>(entry->size, entry->data.size());
  const int32_t decoded = DecodeImage(entry->data.data(), size, entry->extensionHash, image);
  // Once decoded the bytes are not needed: a file-backed entry reads them
  // again on its next use. An entry held only in memory keeps them, since
  // nothing could bring them back.
  if (entry->file) std::vector<uint8_t>().swap(entry->data);
  // The result is tested only now, so a file-backed entry gives up its bytes after a failed decode
  // too.
  if (!decoded) return 0;
  image.id = 0;
  // One frame per row matches FrameTop, which finds a frame by going down whole frame heights.
  image.framesPerRow = 1;
  AddImage(key, std::move(image));
  return 1;
}

void GdiPaintModule::CopyImage(ImageInfo& out, const ImageInfo& source) {
  CopyImageInfo(out, source, true);
}

void GdiPaintModule::FreeImage(ImageInfo* image) {
  if (image) FreeImageInfo(*image);
}

plat::HWND GdiPaintModule::EngineWindow() const {
  return GetCore() ? static_cast<plat::HWND>(GetCore()->GetWindow()) : nullptr;
}

void GdiPaintModule::Present(plat::HWND window) {
  if (output_.empty()) return;
  const plat::PixelRows frame{output_.data(), GetWidth(), GetHeight(), GetWidth()};
  if (window) {
    const plat::RECT whole{0, 0, GetWidth(), GetHeight()};
    plat::PresentFrame(window, frame, std::span<const plat::RECT>(&whole, 1));
  } else if (plat::HWND engine = EngineWindow()) {
    // PresentUpdate shows only what RenderFrame invalidated; with no window passed and no engine
    // window, nothing is shown.
    plat::PresentUpdate(engine, frame);
  }
}

void GdiPaintModule::FlushBits() {
  const plat::RECT whole{0, 0, GetWidth(), GetHeight()};
  FlushAreas(std::span<const plat::RECT>(&whole, 1));
}

void GdiPaintModule::FlushAreas(std::span<const plat::RECT> areas) {
  const int32_t width = GetWidth();
  // Row by row inside each area: a pixel of the output is converted to the
  // byte offset it has in the packed rows of the conversion buffer.
  const auto convert = [&](size_t bytesPerPixel, void (*rowConvert)(const uint32_t*, size_t, uint8_t*)) {
    // The buffer has to fit this depth exactly: 640 x 480 pixels at 3 bytes need 921600 bytes. Any
    // other size means Resize did not prepare it for this depth, and converting could write past
    // its end.
    if (converted_.size() != output_.size() * bytesPerPixel) return;
    for (const plat::RECT& area : areas) {
      // Areas may come from outside RenderFrame, so they are cut again before they become buffer
      // indexes.
      const plat::RECT r = ClampRectToBuffer(area, width, GetHeight());
      if (plat::IsRectEmpty(r)) continue;
      for (int32_t y = r.top; y < r.bottom; ++y) {
        // In a view 640 wide, row 2 and left 5 give pixel 1285, which at 3 bytes per pixel is byte
        // 3855 of the conversion; its rows carry no padding.
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(r.left);
        rowConvert(&output_[at], static_cast<size_t>(r.Width()), &converted_[at * bytesPerPixel]);
      }
    }
  };
  switch (GetDisplayDepth()) {
    case 32:
      return;
    case 24:
      convert(3, ConvertTo24);
      return;
    case 16:
      convert(2, ConvertTo565);
      return;
    default:
      // Reported on every frame, as the window shows nothing right; logged
      // once when no error module takes the report.
      if (!SendMessage(MODULE_ID_ERROR, EM_ERROR_COLOR_DEPTH) && !depthReported_) {
        // Stays set for the module's lifetime; neither Resize nor Shutdown clears it.
        depthReported_ = true;
        WriteDailyLog("display depth of %d bits cannot be shown", GetDisplayDepth());
      }
      return;
  }
}
