/*
 * Runs a module's share of the engine step: timed updates, and collecting and handling its
 * messages. Calls to the kernel answer null, false or 0 while the module has no core_.
 */
#include "engine/core/kernel/ModuleBase.h"

#include "engine/core/kernel/GameCore.h"

int32_t ModuleBase::Tick(uint32_t now) {
  if (!IsEnabled()) return 0;
  // The interval must be exceeded: with 10, an Update at 100 is followed by one at 111 or later.
  // Missed periods are not made up.
  if (now - lastUpdate_ > interval_) {
    lastUpdate_ = now;
    Update();
  }
  return 1;
}

void ModuleBase::CollectMessages(PendingList& pending) {
  // Only messages left in the queue are dropped; those still pending are collected below.
  if (queue_.GetCount() > QueueCapacity()) {
    SendMessage(MODULE_ID_ERROR, EM_ERROR_QUEUE_OVERFLOW, GetID(), 0);
    queue_.Clear();
  }
  queue_.TakeFromList(GetID(), pending);
}

void ModuleBase::DispatchMessages() {
  PostedMessage posted;
  while (queue_.Pop(posted)) {
    {
      // The inner scope restores delivering_ before the record is discarded.
      PayloadDelivery delivery(delivering_, posted.payload);
      OnMessage(posted.message.code, posted.message.param, posted.message.sender);
    }
    posted.payload.Reset();
  }
  queue_.Clear();
}

ModuleBase* ModuleBase::GetModule(int32_t id) const {
  return core_ ? core_->GetModule(id) : nullptr;
}

bool ModuleBase::SendMessage(int32_t target, int32_t code, intptr_t param, intptr_t sender) {
  return core_ && core_->SendMessage(target, code, param, sender);
}

size_t ModuleBase::PostMessage(int32_t target, int32_t code, intptr_t param, intptr_t sender) {
  return core_ ? core_->PostMessage(target, code, param, sender) : 0;
}
