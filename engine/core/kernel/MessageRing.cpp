#include "engine/core/kernel/MessageRing.h"

#include <algorithm>

void MessageRing::PushMessage(const ModuleMessage& message) {
  if (write_ + 1 >= entries_.size()) {
    // Messages taken from the front leave room there; reuse it before growing.
    if (read_ > 0) {
      std::copy(entries_.begin() + static_cast<ptrdiff_t>(read_),
                entries_.begin() + static_cast<ptrdiff_t>(write_), entries_.begin());
      write_ -= read_;
      read_ = 0;
    }
    if (write_ + 1 >= entries_.size()) entries_.resize(entries_.size() * 2, ModuleMessage{});
  }
  entries_[write_++] = message;
}

bool MessageRing::Pop(ModuleMessage& message) {
  if (read_ == write_) return false;
  message = entries_[read_++];
  if (read_ == write_) Clear();
  return true;
}

size_t MessageRing::TakeFromList(int32_t id, PendingList& list) {
  size_t moved = 0;
  for (auto it = list.begin(); it != list.end();) {
    if (it->target != id) {
      ++it;
      continue;
    }
    PushMessage(*it);
    it = list.erase(it);
    ++moved;
  }
  return moved;
}
