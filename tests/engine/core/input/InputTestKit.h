// Objects that write down every input event they are delivered, into one log
// shared by a whole scene, so a test reads who got what in which order and
// what the input state said at that moment.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/input/InputState.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/MessageRecord.h"
#include "engine/objects/views/Sprite.h"

struct SeenEvent {
  int32_t target = 0;
  int32_t message = 0;
  // The snapshot the event carried (input events only).
  InputState state;
  intptr_t p1 = 0;
  intptr_t p2 = 0;
  uint32_t at = 0;  // kernel time of the delivery
};

using EventLog = std::vector<SeenEvent>;

inline const char* EventName(int32_t id) {
  switch (id) {
    case EV_MOUSE_ENTER:
      return "ENTER";
    case EV_MOUSE_LEAVE:
      return "LEAVE";
    case EV_MOUSE_MOVE:
      return "MOVE";
    case EV_LBUTTON_DOWN:
      return "LDOWN";
    case EV_LBUTTON_UP:
      return "LUP";
    case EV_LBUTTON_CLICK:
      return "LCLICK";
    case EV_LBUTTON_DRAG:
      return "LDRAG";
    case EV_RBUTTON_DOWN:
      return "RDOWN";
    case EV_RBUTTON_UP:
      return "RUP";
    case EV_RBUTTON_CLICK:
      return "RCLICK";
    case EV_RBUTTON_DRAG:
      return "RDRAG";
    case EV_BUTTON_RELEASED:
      return "RELEASED";
    case EV_LBUTTON_DBLCLK:
      return "DBLCLK";
    case EV_HOVER:
      return "HOVER";
    case EV_HOVER_END:
      return "HOVER_END";
    case EV_MBUTTON:
      return "MBUTTON";
    case EV_WHEEL_UP:
      return "WHEEL_UP";
    case EV_WHEEL_DOWN:
      return "WHEEL_DOWN";
    case EV_KEY_DOWN:
      return "KEY_DOWN";
    case EV_KEY_UP:
      return "KEY_UP";
    case EV_CHAR:
      return "CHAR";
    case EV_FIRST_PRESS:
      return "FIRST_PRESS";
    case EV_WINDOW_DEACTIVATED:
      return "DEACTIVATED";
    case EV_WINDOW_MOUSE_ENTER:
      return "WINDOW_ENTER";
    case EV_WINDOW_MOUSE_LEAVE:
      return "WINDOW_LEAVE";
    case EV_FOCUS_GAINED:
      return "FOCUS_GAINED";
    case EV_FOCUS_LOST:
      return "FOCUS_LOST";
    case EV_CURSOR_DRAW:
      return "CURSOR_DRAW";
    case EV_CURSOR_HAND:
      return "CURSOR_HAND";
    case EV_MOVE_TO:
      return "MOVE_TO";
    default:
      return "?";
  }
}

// The input events a scene object listens to unless told otherwise: all of
// them.
inline std::vector<int32_t> AllInputEvents() {
  std::vector<int32_t> events;
  for (int32_t id = EV_INPUT_FIRST; id <= EV_INPUT_LAST; ++id) events.push_back(id);
  return events;
}

// A sprite (so it is drawn and can be picked) that subscribes to events with
// records addressed to itself, and logs every message it handles.
class LoggingObject : public Sprite {
 public:
  LoggingObject(EventLog* log, const std::string& name) : log_(log), label(name) {}

  void Listen(const std::vector<int32_t>& events) {
    for (int32_t event : events) AddSelfHandler(event);
  }

  int32_t HandleMessage(const MessageRecord* record) override {
    SeenEvent seen;
    seen.target = record->target;
    seen.message = record->message;
    seen.p1 = record->p1;
    seen.p2 = record->p2;
    // Records the object subscribed itself (message = event) carry the
    // state snapshot; records with a p2 of their own keep it as it is.
    if (IsInputEvent(record->message) && record->p2)
      seen.state = *reinterpret_cast<const InputState*>(record->p2);
    if (GameCore* core = GetCore()) seen.at = core->GetTime();
    log_->push_back(seen);
    return Sprite::HandleMessage(record);
  }

  EventLog* log_;
  std::string label;
};

// The events of the log, as "label:EVENT" in delivery order, for one
// object's handle or all; `only` keeps the listed codes.
template <class Labels>
std::vector<std::string> Describe(const EventLog& log, const Labels& labelOf,
                                  std::initializer_list<int32_t> only = {}) {
  std::vector<std::string> out;
  for (const SeenEvent& e : log) {
    if (only.size() != 0 && std::find(only.begin(), only.end(), e.message) == only.end()) continue;
    out.push_back(labelOf(e.target) + ":" + EventName(e.message));
  }
  return out;
}
