// How anything that outlives a call refers to an image: a handle to a slot of
// an ImageStore and the generation the slot had when the image went in.
// Removing the image, or the whole store, makes every handle to it stale: a
// stale handle finds nothing instead of memory that was freed. Copying a
// handle is a plain copy; the slots it names stay valid for as long as any
// handle does, empty once their store is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

struct ImageInfo;
class ImageSlots;

class ImageHandle {
 public:
  ImageHandle() = default;

  // The image, or null for an empty or stale handle. The pointer is for the
  // call at hand; what is kept across ticks is the handle.
  ImageInfo* Get() const;
  bool IsEmpty() const { return !slots_; }
  uint32_t GetSlot() const { return slot_; }
  uint32_t GetGeneration() const { return generation_; }
  bool operator==(const ImageHandle& other) const = default;

 private:
  friend class ImageStore;
  ImageHandle(std::shared_ptr<ImageSlots> slots, uint32_t slot, uint32_t generation)
      : slots_(std::move(slots)), slot_(slot), generation_(generation) {}

  std::shared_ptr<ImageSlots> slots_;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};
