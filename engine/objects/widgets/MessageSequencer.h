// Serialises object messages that must be handled one after another, each
// only once its owner has dealt with the one before: the first message goes
// out at once, later ones wait in order until the owner calls SendNext. The
// sequencer never decides when a message is finished; its owner says so.
//
// Each message carries a copy of its caller's data: p1 is the copy's address
// and p2 its length (p1 0 for no data). The copy travels with the posted
// message and is freed once the message has been delivered, or with it when
// it cannot be delivered (its target is gone, the post failed); the
// receiver reads it during its handler and copies what it keeps. Copies
// still queued are freed with the sequencer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "engine/objects/model/Control.h"

class MessageSequencer : public Control {
 public:
  // Queues {target, message, copy of `length` bytes of data, length}, and
  // posts it at once when the sequencer is idle. Returns 1.
  int32_t Post(int32_t target, int32_t message, const void* data, uint32_t length);
  // The owner is done with the last message: posts the next one (1), or
  // becomes idle when none waits (0).
  int32_t SendNext();
  // Holds the next Post in the queue although nothing was posted.
  void MarkBusy() { busy_ = true; }

  bool IsBusy() const { return busy_; }
  size_t GetQueuedCount() const { return queue_.size(); }

 private:
  struct Pending {
    MessageRecord record;
    DataBlock data;
  };

  // Posts through the object module, which frees the copy when the message
  // is delivered or dropped; a post that cannot be made frees it here.
  void Send(Pending pending);

  std::deque<Pending> queue_;
  bool busy_ = false;
};
