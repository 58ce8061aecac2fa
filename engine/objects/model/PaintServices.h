// What the object layer asks of the paint module (module 1003) besides its
// messages: images by name, the background layer, the view's size and the
// frame rate. The paint module builds on the object layer's types, so it
// implements this interface and offers it as a service
// (ModuleBase::OfferService); the service layer finds it in the kernel.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/image/ImageInfo.h"
#include "platform/base/Types.h"

class PaintServices {
 public:
  // A reference to the image `name` (without category) at frame `frame`
  // modulo its frame count, loading it on first use; all zero when there is
  // no such image.
  virtual ImageRef* GetImageRef(ImageRef* out, std::string_view name, int32_t frame) = 0;
  // Frees the decoded image `name`; unknown names are ignored.
  virtual void RemoveImage(std::string_view name) = 0;
  // Into the background layer: the referenced frame scaled to width x height
  // with its top left at (x, y), turned by `angle`.
  virtual void DrawBackgroundImage(const ImageRef& ref, int32_t x, int32_t y, int32_t width, int32_t height,
                                   double angle) = 0;
  // Every background pixel becomes the colour.
  virtual void ClearBackground(plat::COLORREF colour) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual double GetFps() const = 0;

 protected:
  ~PaintServices() = default;
};
