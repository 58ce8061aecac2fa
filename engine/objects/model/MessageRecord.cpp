#include "engine/objects/model/MessageRecord.h"

#include <cstdlib>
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

intptr_t MakeDataBlock(const void* data, size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (block && size) std::memcpy(block, data, size);
  return reinterpret_cast<intptr_t>(block);
}

void FreeDataBlock(intptr_t block) {
  std::free(reinterpret_cast<void*>(block));
}
