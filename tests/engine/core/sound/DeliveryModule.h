// A stand-in object module for the music module: it takes the notification
// records the music module posts, as the object module does, and keeps a copy
// of each. The record itself came with the message, which frees it after the
// handling.
#pragma once

#include <vector>

#include "engine/core/kernel/MessageRecord.h"
#include "engine/core/kernel/ModuleBase.h"
#include "tests/engine/core/StandInModule.h"

class DeliveryModule : public StandInModule {
 public:
  DeliveryModule() : StandInModule(MODULE_ID_OBJECT, "ObjectModule") {}
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code != EM_DELIVER_AND_FREE) return MODULE_MESSAGE_NO_RESULT;
    delivered.push_back(*reinterpret_cast<const MessageRecord*>(param));
    return VANTREL_RETURN_OK;
  }
  std::vector<MessageRecord> delivered;
};
