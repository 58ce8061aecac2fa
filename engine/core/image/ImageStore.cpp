#include "engine/core/image/ImageStore.h"

#include <utility>
#include <vector>

// The slots behind a store and its handles. Generations start at 1, so a
// handle never names a slot that was never filled.
class ImageSlots {
 public:
  struct Slot {
    std::unique_ptr<ImageInfo> image;
    uint32_t generation = 1;
  };

  ImageInfo* Find(uint32_t slot, uint32_t generation) const {
    if (slot >= slots_.size() || slots_[slot].generation != generation) return nullptr;
    return slots_[slot].image.get();
  }
  // The slot index and generation of a new image.
  std::pair<uint32_t, uint32_t> Add(ImageInfo image) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    slots_[slot].image = std::make_unique<ImageInfo>(std::move(image));
    ++count_;
    return {slot, slots_[slot].generation};
  }
  bool Remove(uint32_t slot, uint32_t generation) {
    if (!Find(slot, generation)) return false;
    // Out of the slot before it is freed, so the slot is consistent even if
    // freeing it calls back in.
    std::unique_ptr<ImageInfo> image = std::move(slots_[slot].image);
    ++slots_[slot].generation;
    free_.push_back(slot);
    --count_;
    return true;
  }
  void Clear() {
    for (uint32_t slot = 0; slot < slots_.size(); ++slot) Remove(slot, slots_[slot].generation);
  }
  size_t GetCount() const { return count_; }

 private:
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t count_ = 0;
};

ImageInfo* ImageHandle::Get() const {
  return slots_ ? slots_->Find(slot_, generation_) : nullptr;
}

ImageStore::ImageStore() : slots_(std::make_shared<ImageSlots>()) {}

ImageStore::~ImageStore() {
  slots_->Clear();
}

ImageHandle ImageStore::Add(ImageInfo image) {
  auto [slot, generation] = slots_->Add(std::move(image));
  return ImageHandle(slots_, slot, generation);
}

ImageInfo* ImageStore::Find(const ImageHandle& handle) const {
  return handle.slots_ == slots_ ? handle.Get() : nullptr;
}

bool ImageStore::Remove(const ImageHandle& handle) {
  return handle.slots_ == slots_ && slots_->Remove(handle.slot_, handle.generation_);
}

void ImageStore::Clear() {
  slots_->Clear();
}

size_t ImageStore::GetCount() const {
  return slots_->GetCount();
}
