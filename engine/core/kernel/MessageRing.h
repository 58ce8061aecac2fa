// The unit of module traffic and the per-module FIFO it waits in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

// Module messages between engine modules. `param` and `sender` are opaque:
// a pointer or an integer, as the message code defines.
struct ModuleMessage {
  int32_t target;  // MODULE_ID_ of the receiver; MODULE_ID_CORE is the kernel
  int32_t code;    // EM_ code
  intptr_t param;
  intptr_t sender;
};

// The kernel's list of posted messages, oldest first.
using PendingList = std::list<ModuleMessage>;

class MessageRing {
 public:
  static constexpr size_t kInitialCapacity = 16;

  MessageRing() : entries_(kInitialCapacity) {}

  // Appends a message. When the queued messages reach capacity - 1 the
  // capacity doubles first; the order is kept.
  void Push(int32_t target, int32_t code, intptr_t param, intptr_t sender) {
    PushMessage({target, code, param, sender});
  }
  void PushMessage(const ModuleMessage& message);
  // Takes the oldest message; false when the queue is empty.
  bool Pop(ModuleMessage& message);
  size_t GetCount() const { return write_ - read_; }
  size_t GetCapacity() const { return entries_.size(); }
  // Empties the queue; the next message is stored at the start again.
  void Clear() { read_ = write_ = 0; }
  // Moves every message of `list` whose target is `id` to the end of the
  // queue, oldest first; the others stay in place and in order. Returns how
  // many moved.
  size_t TakeFromList(int32_t id, PendingList& list);

 private:
  std::vector<ModuleMessage> entries_;
  size_t read_ = 0;
  size_t write_ = 0;
};
