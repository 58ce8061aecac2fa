/*
 * Fills and copies the records that carry events, and makes the heap blocks some of them point at.
 */
#include "engine/objects/model/MessageRecord.h"

#include <cstring>

MessageRecord* MakeMessage(MessageRecord* out, int32_t target, int32_t message, intptr_t p1, intptr_t p2) {
  out->target = target;
  out->message = message;
  out->p1 = p1;
  out->p2 = p2;
  return out;
}

MessageRecord MakeSubscriptionDelivery(const MessageRecord& subscribed, intptr_t inputState) {
  MessageRecord delivered = subscribed;
  if (delivered.p2 == 0) delivered.p2 = inputState;
  return delivered;
}

DataBlock MakeDataBlock(const void* data, size_t size) {
  // make_unique zeroes the array, so the extra byte is already the terminator.
  DataBlock block = std::make_unique<uint8_t[]>(size + 1);
  if (size) std::memcpy(block.get(), data, size);
  return block;
}
