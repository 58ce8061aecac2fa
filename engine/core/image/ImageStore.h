// The owner of images that others refer to by handle: the paint module's
// cache holds its decoded images here (keyed by resource name on top), and a
// canvas keeps its own picture in a store of one. Each image lives in a slot
// with a generation; removing it frees it and moves the slot's generation on,
// so every handle to it goes stale, and a slot freed this way is reused with
// the new generation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/image/ImageHandle.h"
#include "engine/core/image/ImageInfo.h"

class ImageStore {
 public:
  ImageStore();
  // Frees every image; handles still held elsewhere go stale.
  ~ImageStore();
  ImageStore(const ImageStore&) = delete;
  ImageStore& operator=(const ImageStore&) = delete;

  // Takes the image with its buffers and returns its handle.
  ImageHandle Add(ImageInfo image);
  // The image, or null for a stale or empty handle or one of another store.
  ImageInfo* Find(const ImageHandle& handle) const;
  // Frees the image; false when the handle found nothing.
  bool Remove(const ImageHandle& handle);
  // Frees every image.
  void Clear();
  size_t GetCount() const;

 private:
  std::shared_ptr<ImageSlots> slots_;
};
