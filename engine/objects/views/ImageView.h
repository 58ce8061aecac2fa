// The image view an object that shows a picture carries: one ImageRef with
// its current frame, the walk over the frames by their durations, pixel
// queries for pixel-exact hit tests, and the tint handed to the blitter. The
// view owns nothing: it holds a handle to an image of the paint module's
// store or of a canvas's, and a removed image leaves it with no descriptor
// (every query answers as for an empty view) instead of freed memory.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/NameHash.h"

class ImageViewBase {
 public:
  virtual ~ImageViewBase() = default;
  virtual int32_t IsEmpty() const = 0;
  // x and y relative to the source rectangle; 0 outside it.
  virtual int32_t IsOpaqueAt(int32_t x, int32_t y) const = 0;
  virtual int32_t IsValid() const { return 1; }
};

class ImageView : public ImageViewBase {
 public:
  int32_t IsEmpty() const override { return 0; }
  int32_t IsOpaqueAt(int32_t x, int32_t y) const override;
  // 1 while the handle finds an image whose id is the reference's: the paint
  // module re-binds a stale view by its name key.
  int32_t IsValid() const override;

  virtual void SetImageRef(const ImageRef* ref) { ref_ = *ref; }
  // The descriptor the handle finds, null when there is none or it was
  // removed; for the call at hand only.
  virtual ImageInfo* GetImage() const { return ref_.image.Get(); }
  // Replaces the handle only (the image id stays).
  virtual void SetImage(const ImageHandle& image) { ref_.image = image; }
  virtual void MarkChanged();
  virtual void ClearChanged();
  virtual uint32_t GetColourKey() const;
  virtual ImageRef* GetImageRef(ImageRef* out) const;
  virtual int32_t GetSourceX() const { return ref_.sourceX; }
  virtual int32_t GetSourceY() const { return ref_.sourceY; }
  virtual int32_t GetWidth() const { return ref_.sourceWidth; }
  virtual int32_t GetHeight() const { return ref_.sourceHeight; }
  // Duration of frame i modulo the frame count; 0 without durations.
  virtual uint32_t GetFrameDuration(int32_t i) const;
  virtual uint32_t GetTotalDuration() const;
  virtual int32_t GetFrame() const { return ref_.frame; }
  virtual uint32_t GetTint() const { return ref_.tint; }
  virtual int32_t GetOriginX() const;
  virtual int32_t GetOriginY() const;
  // Frame-relative points (no source offset); COLORREF 0x00BBGGRR, 0 when
  // the point lies outside the pixels.
  virtual uint32_t GetColourAt(int32_t x, int32_t y) const;
  virtual uint32_t GetAlphaAt(int32_t x, int32_t y) const;
  virtual int32_t GetFrameCount() const;
  virtual ResourceKey* GetNameKey(ResourceKey* out) const;
  virtual int32_t GetImageId() const { return ref_.imageId; }
  virtual void SetSize(int32_t w, int32_t h);
  // Frame i modulo the frame count (marking the descriptor changed when the
  // frame moves); returns its duration. 0 and nothing changes for images of
  // one frame or none.
  virtual uint32_t SetFrame(int32_t i);
  // The frame to show `elapsed` ms after an animation started at frame
  // `start`, wrapping over the total duration; returns the current frame.
  virtual int32_t UpdateFrame(uint32_t elapsed, int32_t start);
  virtual uint32_t NextFrame();
  virtual void SetTint(uint32_t colour) { ref_.tint = colour; }

  // When the paint module last tried to re-bind this view to its image by
  // name (engine ms), which it does at most once a second; empty before the
  // first try.
  std::optional<uint32_t> GetLastRefreshTime() const { return lastRefresh_; }
  void SetLastRefreshTime(uint32_t now) { lastRefresh_ = now; }

 private:
  // The descriptor when it has more than one frame, else null.
  ImageInfo* Animated() const;
  // The pixel's first byte for frame-relative (px, py) of the current frame,
  // or null when it lies outside the frame or the buffer.
  const uint8_t* PixelAt(int32_t px, int32_t py) const;

  ImageRef ref_;
  std::optional<uint32_t> lastRefresh_;
};

// One cell of a true-colour frame grid as a descriptor of its own, owned by
// `out` (which frees what it held). Rows the source does not hold stay zero.
void ExtractImageFrame(ImageInfo& out, const ImageInfo& source, int32_t frame);
