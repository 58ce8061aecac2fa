// An input event as the input module posts it to the object module
// (EM_INPUT_EVENT, with the record handed over as the message's record): the
// record to deliver and the snapshot of the input state its p2 points at
// (unless the subscription gave a p2 of its own). The object module delivers
// it and hands the same record back (EM_RELEASE_INPUT_EVENT), so the input
// module can use it again; a record whose return finds no input module is
// freed with the message.
#pragma once

#include <cstddef>

#include "engine/core/input/InputState.h"
#include "engine/objects/model/MessageRecord.h"

struct InputEventRecord {
  MessageRecord record;
  InputState state;
};
// The message's param is the record's address, which is also that of the
// MessageRecord it starts with.
static_assert(offsetof(InputEventRecord, record) == 0);
