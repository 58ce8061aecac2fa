// The plain picture object: a BaseObject with an image view.
#pragma once

#include <cstdint>

#include "engine/objects/model/BaseObject.h"
#include "engine/objects/views/ImageView.h"

class Sprite : public BaseObject {
 public:
  int32_t GetKind() const override { return OBJKIND_SPRITE; }
  ImageViewBase* GetImageView() override { return &view_; }

  // The view takes the reference; with `resize` the sprite takes the source
  // size. Invalidates the sprite.
  virtual void SetImage(const ImageRef* ref, bool resize);
  virtual void SetTint(uint32_t colour) { view_.SetTint(colour); }

  // Frame numbers are taken as 16-bit values. SetFrame does not invalidate.
  int32_t GetFrameCount() const { return view_.GetFrameCount(); }
  int32_t GetFrame() const { return view_.GetFrame(); }
  uint32_t GetTotalDuration() const { return view_.GetTotalDuration(); }
  uint32_t GetFrameDuration(int32_t i) const { return view_.GetFrameDuration(uint16_t(i)); }
  uint32_t SetFrame(int32_t i) { return view_.SetFrame(uint16_t(i)); }
  int32_t UpdateFrame(uint32_t elapsed, int32_t start) { return view_.UpdateFrame(elapsed, uint16_t(start)); }
  uint32_t NextFrame() { return view_.NextFrame(); }
  // The time from frame a to frame b (wrapping past the last frame when b <
  // a); 0 when a equals b.
  uint32_t GetDurationBetween(int32_t a, int32_t b) const;

  ImageView& GetView() { return view_; }

 private:
  ImageView view_;
};
