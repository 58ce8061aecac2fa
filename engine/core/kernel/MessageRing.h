// The unit of module traffic, the kernel's pending messages and the
// per-module FIFO they wait in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/kernel/MessagePayload.h"

// Module messages between engine modules. `param` and `sender` are opaque:
// a pointer or an integer, as the message code defines.
struct ModuleMessage {
  int32_t target;  // MODULE_ID_ of the receiver; MODULE_ID_CORE is the kernel
  int32_t code;    // EM_ code
  intptr_t param;
  intptr_t sender;
};
static_assert(offsetof(ModuleMessage, target) == 0 && offsetof(ModuleMessage, code) == 4 &&
              offsetof(ModuleMessage, param) == 8 && offsetof(ModuleMessage, sender) == 8 + sizeof(intptr_t));
static_assert(sizeof(ModuleMessage) == 8 + 2 * sizeof(intptr_t), "two words and two pointer-sized words");

// A posted message with the record its param points at, when it carries one;
// the record goes wherever the message goes and is discarded when the
// message is dropped.
struct PostedMessage {
  ModuleMessage message{};
  MessagePayload payload;
};

class MessageRing;

// The kernel's posted messages that no module has taken yet: one queue per
// target, each oldest first. A module collects only its own queue, so the
// cost of a tick does not grow with what waits for other targets.
class PendingList {
 public:
  PendingList() = default;
  PendingList(const PendingList&) = delete;
  PendingList& operator=(const PendingList&) = delete;

  // Appends a message to its target's queue; returns the number pending.
  size_t Push(PostedMessage message);
  size_t Push(const ModuleMessage& message) { return Push(PostedMessage{message, {}}); }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The messages waiting for `target`, oldest first.
  size_t CountFor(int32_t target) const;
  // Moves the target's messages out, oldest first; messages posted for it
  // meanwhile start a new queue.
  std::vector<PostedMessage> Take(int32_t target);
  // Hands every message of `target`, oldest first, to `sink` and empties its
  // queue (which keeps its room for the next tick); returns how many.
  template <class Sink>
  size_t TakeInto(int32_t target, Sink&& sink);
  // Drops the queues of the targets `drop` names, discarding what their
  // messages carry; returns how many messages went.
  template <class Drop>
  size_t DropTargets(Drop&& drop);
  // Drops everything, discarding what the messages carry.
  void Clear();

 private:
  struct TargetQueue {
    int32_t target;
    std::vector<PostedMessage> messages;
  };
  TargetQueue* Find(int32_t target);
  const TargetQueue* Find(int32_t target) const;

  std::vector<TargetQueue> queues_;
  size_t count_ = 0;
};

class MessageRing {
 public:
  static constexpr size_t kInitialCapacity = 16;

  MessageRing() : entries_(kInitialCapacity) {}
  MessageRing(const MessageRing&) = delete;
  MessageRing& operator=(const MessageRing&) = delete;

  // Appends a message. When the queued messages reach capacity - 1 the
  // capacity doubles first; the order is kept.
  void Push(int32_t target, int32_t code, intptr_t param, intptr_t sender) {
    PushMessage(PostedMessage{{target, code, param, sender}, {}});
  }
  void PushMessage(const ModuleMessage& message) { PushMessage(PostedMessage{message, {}}); }
  void PushMessage(PostedMessage message);
  // Takes the oldest message with what it carries; false when the queue is
  // empty.
  bool Pop(PostedMessage& message);
  size_t GetCount() const { return write_ - read_; }
  size_t GetCapacity() const { return entries_.size(); }
  // Empties the queue, discarding what the messages carry; the next message
  // is stored at the start again.
  void Clear();
  // Moves every pending message whose target is `id` to the end of the
  // queue, oldest first; the others stay in place and in order. Returns how
  // many moved.
  size_t TakeFromList(int32_t id, PendingList& list);

 private:
  std::vector<PostedMessage> entries_;
  size_t read_ = 0;
  size_t write_ = 0;
};

template <class Sink>
size_t PendingList::TakeInto(int32_t target, Sink&& sink) {
  TargetQueue* queue = Find(target);
  if (!queue || queue->messages.empty()) return 0;
  // Taken out first: the sink may post further messages for this target,
  // which wait for the next collection.
  std::vector<PostedMessage> taken;
  taken.swap(queue->messages);
  count_ -= taken.size();
  for (PostedMessage& message : taken) sink(std::move(message));
  const size_t moved = taken.size();
  taken.clear();
  // Give the room back unless new messages arrived meanwhile.
  queue = Find(target);
  if (queue && queue->messages.empty()) queue->messages.swap(taken);
  return moved;
}

template <class Drop>
size_t PendingList::DropTargets(Drop&& drop) {
  // Moved out before anything is discarded: a discard may post again.
  std::vector<TargetQueue> dropped;
  for (size_t i = 0; i < queues_.size();) {
    if (!queues_[i].messages.empty() && drop(queues_[i].target)) {
      count_ -= queues_[i].messages.size();
      dropped.push_back(std::move(queues_[i]));
      queues_.erase(queues_.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  size_t count = 0;
  for (const TargetQueue& queue : dropped) count += queue.messages.size();
  return count;
}
