// The fourteen ready-made effects screens animate with: a pulsing alpha, a
// rotation to an angle, a fade, a delayed show or hide, a move with
// acceleration, two delays, a repeated message, sprite frame animation, a
// delayed sound, a delayed delete, a stepwise resize, a card-style flip
// between two images and a delayed function call.
//
// Each factory fills one timed event (its object's handle, interval,
// parameters, tick and completion record) and posts it to the object module,
// which adds it at its next update and runs it first in that update's event
// run, with elapsed time 0. The result is the event's handle as one 64-bit
// value (EventHandle::ToValue); 0 means nothing was made and nothing will be
// delivered. An event names its object by handle, so an object deleted while
// its effect is on its way or running simply ends the effect (without its
// completion).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/model/MessageRecord.h"

class BaseObject;
class GameCore;
class Sprite;
struct ImageRef;

// The least interval of the effects that have one: a shorter one (compared
// unsigned) is raised to it.
inline constexpr uint32_t kMinEffectInterval = 30;
// Longest sound name PlaySoundEvent takes, in bytes.
inline constexpr size_t kMaxEffectSoundName = 31;
// Most argument bytes CallLater copies for its function.
inline constexpr size_t kMaxLaterArgs = 60;

// CallLater's function: called once with the address of its copied
// argument bytes.
using LaterFunction = void (*)(void* args);

class TimedEffects {
 public:
  // Effects made for the object module of `core`; every factory returns 0
  // without a kernel, without an object module or before it is loaded.
  explicit TimedEffects(GameCore* core) : core_(core) {}

  // Alpha moves by `step` each run, turning at `min` and `max`; one pulse is
  // counted each time the maximum is reached and the effect ends when
  // `count` pulses are done (0: after the first run; negative: never).
  uint64_t AlphaPulse(BaseObject* object, double step, int32_t count, int32_t interval, double max,
                      double min, const MessageRecord* record);
  // Turns by `step` each run until the angle is within one step of `angle`,
  // then sets it exactly. A step below one degree, or one that turns away,
  // never ends.
  uint64_t RotateTo(BaseObject* object, double step, double angle, int32_t interval,
                    const MessageRecord* record);
  // Alpha moves by `step` towards `alpha`, kept within 0..1; the run after
  // the one that reaches or passes it sets it exactly and ends. Refused for
  // a step of 0 or one that points away from the target.
  uint64_t FadeTo(BaseObject* object, double step, double alpha, int32_t interval,
                  const MessageRecord* record);
  // Shows or hides the object at its first run.
  uint64_t ShowLater(BaseObject* object, bool show, const MessageRecord* record);
  // Moves towards (x, y) at `speed` pixels a run, the speed growing by
  // `accel` up to `maxSpeed` (0: no limit). The three are taken as whole
  // non-negative numbers.
  uint64_t MoveTo(BaseObject* object, int32_t x, int32_t y, double speed, double accel, double maxSpeed,
                  const MessageRecord* record);
  // Delivers the record once `ms` have passed (at once for 0).
  uint64_t Delay(int32_t ms, const MessageRecord* record);
  // The same, checked at every update of the object module against the
  // kernel clock.
  uint64_t DelayPolled(int32_t ms, const MessageRecord* record);
  // Hands `message` to its target's handler once per `period` ms, `count`
  // times (0 or less: until cancelled); late runs catch up, so the number
  // delivered follows the clock. Refused without a message, with a period
  // of 0 or when no object has the message's target handle.
  uint64_t RepeatMessage(int32_t period, int32_t count, const MessageRecord* message);
  // Frame animation by `mode`: 0 plays `arg` loops from `startFrame` and
  // stops on the frame before it (-1 and 0 loop for ever); 1 plays `arg`
  // frames on from the current one; 2 plays for `arg` ms and shows frame
  // `arg`; 3 shows frame `arg`; 4 steps `arg` frames, one per interval.
  uint64_t AnimateSprite(Sprite* sprite, int32_t mode, int32_t arg, int32_t startFrame, int32_t interval,
                         const MessageRecord* record);
  // Plays the sound `name` through the music module at the next update;
  // `record` is the sound's notification, delivered when it ends. Refused
  // for names longer than 31 bytes.
  uint64_t PlaySoundEvent(const char* name, int32_t loops, const MessageRecord* record);
  // Deletes the object through the module one update after the event runs.
  uint64_t DeleteLater(BaseObject* object, const MessageRecord* record);
  // Sets the size (w, h) at the first run, then steps each side towards
  // (toW, toH) by (stepW, stepH) a run, ending once both are there.
  uint64_t ResizeTo(BaseObject* object, int32_t w, int32_t h, int32_t toW, int32_t toH, int32_t stepW,
                    int32_t stepH, const MessageRecord* record);
  // Turns a sprite about its vertical axis by `stepDeg` a run up to
  // `totalDeg`: it narrows with the cosine of the angle and shows
  // `otherFace` from where the cosine changes sign (the faces swap back if
  // it changes again).
  uint64_t FlipImage(Sprite* sprite, int32_t stepDeg, int32_t totalDeg, const ImageRef* otherFace,
                     int32_t interval, const MessageRecord* record);
  // Calls `function` at the next update's run with a copy of `length`
  // bytes of `args`. Refused without a function and for more than 60 bytes
  // (the copy would not fit).
  uint64_t CallLater(LaterFunction function, const void* args, int32_t length);

 private:
  GameCore* core_;
};
