// What the object layer asks of the input module (module 1005): the event
// sink and its subscriptions, the modal object, the keyboard focus, the
// cursor and the current input state. The input module builds on the object
// layer, so it implements this interface and offers it as a service
// (ModuleBase::OfferService); the service layer finds it in the kernel.
#pragma once

#include <cstdint>

#include "engine/core/input/InputState.h"
#include "engine/objects/model/MessageRecord.h"
#include "platform/display/Display.h"

class InputServices {
 public:
  // Subscriptions on the event-sink object; nothing without a sink.
  virtual void AddSinkHandler(int32_t event, const MessageRecord& record) = 0;
  virtual void RemoveSinkHandler(int32_t event) = 0;
  // The object that receives every input event besides its natural
  // receiver (0 none); returns the previous one.
  virtual int32_t SetEventSink(int32_t handle) = 0;
  // Only objects inside it get pointer events; 0 clears.
  virtual void SetModalObject(int32_t handle) = 0;
  // A pointer move at the last position.
  virtual void ResendMouseMove() = 0;
  // The keyboard focus moves to the nearest focusable object from `handle`
  // up its parents; returns the previous focus.
  virtual int32_t SetFocusObject(int32_t handle) = 0;
  virtual void SetCursorHandle(plat::HCURSOR cursor) = 0;
  virtual void ShowCursor(bool show) = 0;
  virtual void CopyInputState(InputState* out) const = 0;

 protected:
  ~InputServices() = default;
};
