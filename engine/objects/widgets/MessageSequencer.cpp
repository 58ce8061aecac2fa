/*
 * Keeps one message out at a time: while busy_ is set, Post only queues, and each SendNext
 * releases the oldest waiting message. busy_ stays set until a SendNext finds the queue empty, so
 * the owner must call it after every message it has dealt with.
 */
#include "engine/objects/widgets/MessageSequencer.h"

#include <utility>

#include "engine/objects/module/ObjectModule.h"

int32_t MessageSequencer::Post(int32_t target, int32_t message, const void* data, uint32_t length) {
  Pending pending;
  if (length > 0 && data) pending.data = MakeDataBlock(data, length);
  // A null pointer with a length counts as no data, so the length goes out as 0 too.
  MakeMessage(&pending.record, target, message, DataBlockParam(pending.data), pending.data ? length : 0);
  if (!busy_) {
    busy_ = true;
    Send(std::move(pending));
  } else {
    queue_.push_back(std::move(pending));
  }
  return 1;
}

int32_t MessageSequencer::SendNext() {
  busy_ = false;
  if (queue_.empty()) return 0;
  busy_ = true;
  Pending next = std::move(queue_.front());
  queue_.pop_front();
  Send(std::move(next));
  return 1;
}

void MessageSequencer::Send(Pending pending) {
  ObjectModule* module = IsRegistered() ? GetObjectModule() : nullptr;
  if (module) module->PostDataMessage(&pending.record, std::move(pending.data));
}
