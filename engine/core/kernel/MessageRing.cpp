/*
 * Holds posted messages in two stages: PendingList keeps one queue per target, and MessageRing is
 * the FIFO a module collects its own queue into. Records move along with their messages, so
 * dropping a message discards its record. Discards may post again, which is why both Clear methods
 * finish their bookkeeping before the dropped messages are destroyed.
 */
#include "engine/core/kernel/MessageRing.h"

#include <algorithm>
#include <iterator>

PendingList::TargetQueue* PendingList::Find(int32_t target) {
  for (TargetQueue& queue : queues_)
    if (queue.target == target) return &queue;
  return nullptr;
}

const PendingList::TargetQueue* PendingList::Find(int32_t target) const {
  for (const TargetQueue& queue : queues_)
    if (queue.target == target) return &queue;
  return nullptr;
}

size_t PendingList::Push(PostedMessage message) {
  TargetQueue* queue = Find(message.message.target);
  // Adding a queue can move the others, so a TargetQueue pointer must not be kept across a Push.
  if (!queue) queue = &queues_.emplace_back(TargetQueue{message.message.target, {}});
  queue->messages.push_back(std::move(message));
  return ++count_;
}

size_t PendingList::CountFor(int32_t target) const {
  const TargetQueue* queue = Find(target);
  return queue ? queue->messages.size() : 0;
}

std::vector<PostedMessage> PendingList::Take(int32_t target) {
  std::vector<PostedMessage> taken;
  TargetQueue* queue = Find(target);
  if (!queue) return taken;
  taken.swap(queue->messages);
  count_ -= taken.size();
  return taken;
}

void PendingList::Clear() {
  std::vector<TargetQueue> dropped;
  dropped.swap(queues_);
  count_ = 0;
}

void MessageRing::PushMessage(PostedMessage message) {
  // With 16 slots this triggers at write_ 15. If read_ is 5, the 10 waiting messages move to the
  // front and nothing grows; if read_ is 0, the capacity becomes 32.
  if (write_ + 1 >= entries_.size()) {
    // Messages taken from the front leave room there; reuse it before growing.
    if (read_ > 0) {
      std::move(entries_.begin() + static_cast<ptrdiff_t>(read_),
                entries_.begin() + static_cast<ptrdiff_t>(write_), entries_.begin());
      write_ -= read_;
      read_ = 0;
    }
    if (write_ + 1 >= entries_.size()) entries_.resize(entries_.size() * 2);
  }
  entries_[write_++] = std::move(message);
}

bool MessageRing::Pop(PostedMessage& message) {
  if (read_ == write_) return false;
  message = std::move(entries_[read_++]);
  // Rewinding once drained lets a ring that empties regularly stay at its size.
  if (read_ == write_) read_ = write_ = 0;
  return true;
}

void MessageRing::Clear() {
  // Taken out first: a discard may push again.
  std::vector<PostedMessage> dropped;
  for (size_t i = read_; i < write_; ++i)
    if (entries_[i].payload) dropped.push_back(std::move(entries_[i]));
  read_ = write_ = 0;
}

size_t MessageRing::TakeFromList(int32_t id, PendingList& list) {
  return list.TakeInto(id, [this](PostedMessage&& message) { PushMessage(std::move(message)); });
}
