/*
 * Animates objects by small steps, each effect being a parameter struct, a tick and a factory. The
 * factory checks its arguments and hands the start values to Post, which wraps them with the tick
 * in a TimedEvent and sends that to the object module. From then on the module drives the tick,
 * which returns 0 to be run again and non-zero to end. What changes between runs, such as a speed
 * or a count, lives in the event's own parameters, so effects running side by side on one object
 * share nothing but the object itself.
 */
#include "engine/objects/effects/TimedEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/sound/MusicModule.h"
#include "engine/objects/model/BaseObject.h"
#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"

namespace {

// A given interval raised to the least one; compared unsigned, so a negative
// interval stays the very long one it reads as.
uint32_t AtLeastMin(int32_t interval) {
  return std::max(static_cast<uint32_t>(interval), kMinEffectInterval);
}

// ---- Parameters and ticks --------------------------------------------------
// Every tick that changes its object ends its run by invalidating it.

struct AlphaPulseParams {
  double step, max, min;
  int32_t count;
};

// The two ends differ: the minimum turns the step when it is met, the maximum only when it is
// passed. With step 0.25 and max 1, alpha goes 0.75, 1.0, then 1.25 is cut back to 1.0, the step
// turns negative and one pulse is counted, so the top is shown for two runs.
int32_t AlphaPulseTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  auto& p = *params.Get<AlphaPulseParams>();
  double alpha = target->GetAlpha() + p.step;
  if (alpha <= p.min) {
    alpha = p.min;
    if (p.step < 0) p.step = -p.step;
  } else if (alpha > p.max) {
    alpha = p.max;
    if (p.step > 0) p.step = -p.step;
    --p.count;
  }
  target->SetAlpha(alpha);
  target->Invalidate();
  return p.count == 0;
}

struct RotateToParams {
  double step, angle;
};

// Turns first and then measures what is left. With step 10 and target 95 from 0, the ninth run
// reaches 90, the remaining 5 is less than a step, and the same run sets 95.
int32_t RotateToTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  const auto& p = *params.Get<RotateToParams>();
  target->RotateBy(p.step);
  target->Invalidate();
  // Whole degrees: a step below one degree never comes close enough.
  const int64_t d = TruncateToInt(target->GetAngle() - p.angle), s = TruncateToInt(p.step);
  if (std::abs(d) >= std::abs(s)) return 0;
  target->SetAngle(p.angle);
  target->Invalidate();
  return 1;
}

struct FadeToParams {
  double step, alpha;
};

// From 0.5 to 0.6 with step 0.25, the first run shows 0.75 and the second sets 0.6 and ends.
int32_t FadeToTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  const auto& p = *params.Get<FadeToParams>();
  const double alpha = target->GetAlpha();
  // The run that first reaches or passes the target only clamps; this one
  // sets it exactly.
  if ((p.step < 0 && alpha <= p.alpha) || (p.step > 0 && alpha >= p.alpha)) {
    target->SetAlpha(p.alpha);
    target->Invalidate();
    return 1;
  }
  target->SetAlpha(std::clamp(alpha + p.step, 0.0, 1.0));
  target->Invalidate();
  return 0;
}

struct ShowLaterParams {
  bool show;
};

int32_t ShowLaterTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  if (params.Get<ShowLaterParams>()->show)
    target->Show();
  else
    target->Hide();
  target->Invalidate();
  return 1;
}

struct MoveToParams {
  double speed, accel, maxSpeed, x, y;
};

// The speed grows before the move, so speed 2 with acceleration 1 covers 3 pixels in the first
// run. Each branch steps while the whole-pixel distance exceeds the speed and otherwise lands
// exactly on the target, so the move does not overshoot.
int32_t MoveToTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  auto& p = *params.Get<MoveToParams>();
  p.speed += p.accel;
  // The cap applies only to an accelerating move: with acceleration 0 a speed of 20 stays 20 even
  // if maxSpeed is 10.
  if (p.accel > 0 && p.speed > p.maxSpeed) p.speed = p.maxSpeed;
  const double cx = target->GetX(), cy = target->GetY();
  double x = cx, y = cy;
  if (cx == p.x && cy == p.y) {
    // There already.
  } else if (cx == p.x) {
    const double d = TruncateToInt(std::abs(cy - p.y));
    if (d > p.speed)
      y += p.y > cy ? p.speed : -p.speed;
    else
      y = p.y;
  } else if (cy == p.y) {
    const double d = TruncateToInt(std::abs(cx - p.x));
    if (d > p.speed)
      x += p.x > cx ? p.speed : -p.speed;
    else
      x = p.x;
  } else {
    // The speed is never negative, so a distance below one pixel arrives.
    const double dist = TruncateToInt(std::sqrt((cx - p.x) * (cx - p.x) + (cy - p.y) * (cy - p.y)));
    if (p.speed < dist) {
      // The speed is split along the direction: from (0, 0) to (30, 40) the distance is 50, so
      // speed 10 moves by (6, 8).
      x += (p.x - cx) / dist * p.speed;
      y += (p.y - cy) / dist * p.speed;
    } else {
      x = p.x;
      y = p.y;
    }
  }
  target->SetPosition(x, y);
  target->Invalidate();
  // Compares the computed position, not the object's own, which went through an addition in MoveBy
  // and may differ by rounding.
  return x == p.x && y == p.y;
}

struct DelayParams {
  int32_t ms;
};

int32_t DelayTick(BaseObject*, EventParams& params, GameCore*, uint32_t elapsed) {
  // Widened to 64 bits so that a negative ms compares as negative and ends at the first run;
  // compared as 32-bit unsigned it would be a wait of weeks.
  return int64_t{elapsed} >= params.Get<DelayParams>()->ms;
}

struct DelayPolledParams {
  uint32_t start, ms;
};

int32_t DelayPolledTick(BaseObject*, EventParams& params, GameCore* core, uint32_t) {
  const auto& p = *params.Get<DelayPolledParams>();
  // Unsigned subtraction stays right when the clock wraps: start 4294967290 and time 10 give 16
  // ms. The test is strict, so a delay of 100 ends at 101 or later.
  return core && core->GetTime() - p.start > p.ms;
}

struct RepeatMessageParams {
  int32_t period, count, delivered;
  MessageRecord message;
};

// The number due is elapsed / period: with period 100 at 350 ms it is 3, and if one was delivered
// so far, this run sends two. At elapsed 0 nothing is due, so the first delivery comes after one
// period.
int32_t RepeatMessageTick(BaseObject* target, EventParams& params, GameCore* core, uint32_t elapsed) {
  auto& p = *params.Get<RepeatMessageParams>();
  const auto finished = [&p] { return p.count > 0 && p.delivered >= p.count; };
  ObjectModule* module = core ? core->FindService<ObjectModule>() : nullptr;
  // Read before the loop, because target may be gone once a handler has run.
  const int32_t handle = target->GetHandle();
  while (p.delivered < int64_t{elapsed} / p.period && !finished()) {
    // A handler may delete the object: it is looked up again before every
    // further delivery, and its removal has cancelled this event.
    if (!module || module->FindByHandle(handle) != target) return 1;
    target->HandleMessage(&p.message);
    ++p.delivered;
  }
  return finished();
}

struct AnimateSpriteParams {
  int32_t startFrame, mode, arg;
  uint32_t limit;
};

// In modes 0 to 2 UpdateFrame picks the frame from the elapsed time and limit is a duration in ms,
// with 0 for no end; in mode 4 limit counts the steps still to take. A target that is not a sprite
// or has no valid view ends the effect.
int32_t AnimateSpriteTick(BaseObject* target, EventParams& params, GameCore*, uint32_t elapsed) {
  auto& p = *params.Get<AnimateSpriteParams>();
  auto* sprite = dynamic_cast<Sprite*>(target);
  if (!sprite || !sprite->GetView().IsValid()) return 1;
  switch (p.mode) {
    case 0:
    case 1:
    case 2: {
      const int32_t frame = sprite->GetFrame();
      sprite->UpdateFrame(elapsed, p.startFrame);
      if (sprite->GetFrame() != frame) sprite->Invalidate();
      if (p.limit == 0 || elapsed < p.limit) return 0;
      const int32_t count = sprite->GetFrameCount();
      // A late run may already be past the last loop, hence the fixed final frame: 8 frames from
      // frame 3 end on 2, from frame 0 on 7. The count test keeps the modulo from dividing by
      // zero.
      if (p.mode == 0 && count > 0) {
        // Whole loops end on the frame before the one they started from.
        sprite->SetFrame((count + p.startFrame - 1) % count);
        sprite->Invalidate();
      } else if (p.mode == 2) {
        sprite->SetFrame(static_cast<int32_t>(p.limit));
        sprite->Invalidate();
      }
      return 1;
    }
    case 3:
      sprite->SetFrame(p.arg & 0xffff);
      sprite->Invalidate();
      return 1;
    case 4:
      sprite->NextFrame();
      sprite->Invalidate();
      return --p.limit == 0;
    default:
      return 0;
  }
}

struct PlaySoundParams {
  char name[kMaxEffectSoundName + 1];
  int32_t loops;
  MessageRecord notify;
};

int32_t PlaySoundTick(BaseObject*, EventParams& params, GameCore* core, uint32_t) {
  const auto& p = *params.Get<PlaySoundParams>();
  if (auto* music = core ? dynamic_cast<MusicModule*>(core->GetModule(MODULE_ID_MUSIC)) : nullptr)
    music->PlayByName(p.name, p.loops, &p.notify);
  return 1;
}

struct DeleteLaterParams {};

// Posts the delete instead of carrying it out, so target stays alive while its own tick is
// running.
int32_t DeleteLaterTick(BaseObject* target, EventParams&, GameCore* core, uint32_t) {
  // By handle: a second deferred delete of the same object finds nothing.
  if (core) core->PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, target->GetHandle());
  return 1;
}

struct ResizeToParams {
  int32_t w, h, toW, toH, stepW, stepH;
};

// Steps only from a size it finds in place: 100 to 130 by 20 shows 100, 120 and 130, the min and
// max stopping each side at its goal. The side that arrives first waits there for the other.
int32_t ResizeToTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  auto& p = *params.Get<ResizeToParams>();
  if (target->GetWidth() != p.w || target->GetHeight() != p.h) {
    // The first run (or one after someone else resized it) applies the
    // size the effect is at.
    target->SetSize(p.w, p.h);
  } else {
    p.w = p.w > p.toW ? std::max(p.w - p.stepW, p.toW) : std::min(p.w + p.stepW, p.toW);
    p.h = p.h > p.toH ? std::max(p.h - p.stepH, p.toH) : std::min(p.h + p.stepH, p.toH);
    target->SetSize(p.w, p.h);
  }
  target->Invalidate();
  return p.w == p.toW && p.h == p.toH;
}

struct FlipImageParams {
  int32_t step, total, faceFlag;
  ImageRef otherFace;
  int32_t baseWidth, angle;
};

// The flip's degree factor: pi / 180 as a single-precision constant.
constexpr double kFlipDegreesToRadians = static_cast<double>(0.017453292f);

// Draws p.angle and then advances it, so the first run shows the sprite at full width. With step
// 50 and total 180 the runs show 0, 50, 100, 150 and 180, the last cut down from 200.
int32_t FlipImageTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  auto& p = *params.Get<FlipImageParams>();
  auto* sprite = dynamic_cast<Sprite*>(target);
  if (!sprite) return 1;
  // The run that shows the whole turn ends the flip, so the sprite ends on
  // its other face at its full width whatever the step.
  bool finished = false;
  if (p.angle == 0) {
    sprite->SetSize(p.baseWidth, sprite->GetHeight());
  } else {
    p.angle = std::min(p.angle, p.total);
    finished = p.angle >= p.total;
    const double c = std::cos(p.angle * kFlipDegreesToRadians);
    // faceFlag is 0 while the original face shows and 1 for the other. Below 90 degrees the cosine
    // is positive and nothing changes; at 135 it is negative, so flag 0 swaps once and becomes 1.
    if ((c >= 0 && p.faceFlag == 1) || (c < 0 && p.faceFlag == 0)) {
      // The cosine changed sign: the faces swap.
      ImageRef shown;
      sprite->GetView().GetImageRef(&shown);
      sprite->SetImage(&p.otherFace, true);
      p.otherFace = shown;
      p.faceFlag ^= 1;
    }
    // Taken from the width at the start, not the current one, so the shrinking does not add up: a
    // width of 100 gives about 71 at 45 degrees and again at 135.
    sprite->SetSize(std::abs(c) * p.baseWidth, sprite->GetHeight());
  }
  p.angle += p.step;
  sprite->Invalidate();
  return finished;
}

struct CallLaterParams {
  LaterFunction function;
  unsigned char args[kMaxLaterArgs];
};

int32_t CallLaterTick(BaseObject*, EventParams& params, GameCore*, uint32_t) {
  auto& p = *params.Get<CallLaterParams>();
  p.function(p.args);
  return 1;
}

// ---- Posting ----------------------------------------------------------------

// Fills and posts one event; 0 when no event can be had.
template <class Params>
uint64_t Post(GameCore* core, const BaseObject* target, uint32_t interval, EventTick tick, Params params,
              const MessageRecord* completion) {
  ObjectModule* module = core ? core->FindService<ObjectModule>() : nullptr;
  std::unique_ptr<TimedEvent> event = module ? module->AllocEvent() : nullptr;
  if (!event) return 0;
  event->target = target ? target->GetHandle() : 0;
  event->interval = interval;
  event->params.Emplace<Params>(std::move(params));
  event->tick = tick;
  if (completion) event->completion = *completion;
  // Taken before the call, which is given the unique_ptr itself and may empty it.
  const uint64_t handle = event->GetHandle().ToValue();
  core->PostMessageWithRecord(MODULE_ID_OBJECT, EM_ADD_TIMED_EVENT, event);
  return handle;
}

// An effect's object must be registered: events find their objects by
// handle.
bool Registered(const BaseObject* object) {
  return object && object->IsRegistered();
}

}  // namespace

uint64_t TimedEffects::AlphaPulse(BaseObject* object, double step, int32_t count, int32_t interval,
                                  double max, double min, const MessageRecord* record) {
  if (!Registered(object)) return 0;
  return Post(core_, object, AtLeastMin(interval), &AlphaPulseTick, AlphaPulseParams{step, max, min, count},
              record);
}

uint64_t TimedEffects::RotateTo(BaseObject* object, double step, double angle, int32_t interval,
                                const MessageRecord* record) {
  if (!Registered(object)) return 0;
  return Post(core_, object, AtLeastMin(interval), &RotateToTick, RotateToParams{step, angle}, record);
}

uint64_t TimedEffects::FadeTo(BaseObject* object, double step, double alpha, int32_t interval,
                              const MessageRecord* record) {
  if (!Registered(object)) return 0;
  const double now = object->GetAlpha();
  if (step == 0 || (now < alpha && step < 0) || (now > alpha && step > 0)) return 0;
  return Post(core_, object, AtLeastMin(interval), &FadeToTick, FadeToParams{step, alpha}, record);
}

uint64_t TimedEffects::ShowLater(BaseObject* object, bool show, const MessageRecord* record) {
  if (!Registered(object)) return 0;
  return Post(core_, object, kMinEffectInterval, &ShowLaterTick, ShowLaterParams{show}, record);
}

uint64_t TimedEffects::MoveTo(BaseObject* object, int32_t x, int32_t y, double speed, double accel,
                              double maxSpeed, const MessageRecord* record) {
  if (!Registered(object)) return 0;
  const auto whole = [](double v) { return std::abs(static_cast<double>(TruncateToInt(v))); };
  MoveToParams params{whole(speed), whole(accel), whole(maxSpeed), double(x), double(y)};
  if (params.maxSpeed == 0) params.maxSpeed = 99999999;
  return Post(core_, object, kMinEffectInterval, &MoveToTick, params, record);
}

uint64_t TimedEffects::Delay(int32_t ms, const MessageRecord* record) {
  return Post(core_, nullptr, static_cast<uint32_t>(ms), &DelayTick, DelayParams{ms}, record);
}

uint64_t TimedEffects::DelayPolled(int32_t ms, const MessageRecord* record) {
  if (!core_) return 0;
  // The start time is noted here, so the wait counts from this call and not from the event's first
  // run.
  return Post(core_, nullptr, 0, &DelayPolledTick,
              DelayPolledParams{core_->GetTime(), static_cast<uint32_t>(ms)}, record);
}

uint64_t TimedEffects::RepeatMessage(int32_t period, int32_t count, const MessageRecord* message) {
  if (!message || period == 0 || !core_) return 0;
  ObjectModule* module = core_->FindService<ObjectModule>();
  BaseObject* target = module ? module->FindByHandle(message->target) : nullptr;
  if (!target) return 0;
  return Post(core_, target, static_cast<uint32_t>(period), &RepeatMessageTick,
              RepeatMessageParams{period, count, 0, *message}, nullptr);
}

uint64_t TimedEffects::AnimateSprite(Sprite* sprite, int32_t mode, int32_t arg, int32_t startFrame,
                                     int32_t interval, const MessageRecord* record) {
  if (!Registered(sprite)) return 0;
  uint32_t limit = static_cast<uint32_t>(arg);
  // A total duration of 400 ms and arg 3 give 1200 ms; -1 becomes 0, which the tick reads as no
  // end.
  if (mode == 0)
    limit = arg == -1 ? 0 : sprite->GetTotalDuration() * static_cast<uint32_t>(arg);
  else if (mode == 1)
    limit = sprite->GetDurationBetween(sprite->GetFrame(), sprite->GetFrame() + arg);
  // Modes 0 to 2 follow the clock and need only a fixed beat; in the other modes the caller's
  // interval sets the pace and is not raised to the minimum.
  const uint32_t period = mode >= 0 && mode <= 2 ? kMinEffectInterval : static_cast<uint32_t>(interval);
  return Post(core_, sprite, period, &AnimateSpriteTick, AnimateSpriteParams{startFrame, mode, arg, limit},
              record);
}

uint64_t TimedEffects::PlaySoundEvent(const char* name, int32_t loops, const MessageRecord* record) {
  if (!name) return 0;
  // Looks at no more than 32 bytes: a result of 32 means the name is too long, and a shorter one
  // leaves room for the zero from params{}.
  const size_t length = strnlen(name, kMaxEffectSoundName + 1);
  if (length > kMaxEffectSoundName) return 0;
  PlaySoundParams params{};
  std::memcpy(params.name, name, length);
  params.loops = loops;
  if (record) params.notify = *record;
  // The record is the sound's notification, not the event's completion.
  return Post(core_, nullptr, 0, &PlaySoundTick, params, nullptr);
}

uint64_t TimedEffects::DeleteLater(BaseObject* object, const MessageRecord* record) {
  if (!Registered(object)) return 0;
  return Post(core_, object, kMinEffectInterval, &DeleteLaterTick, DeleteLaterParams{}, record);
}

uint64_t TimedEffects::ResizeTo(BaseObject* object, int32_t w, int32_t h, int32_t toW, int32_t toH,
                                int32_t stepW, int32_t stepH, const MessageRecord* record) {
  if (!Registered(object)) return 0;
  return Post(core_, object, kMinEffectInterval, &ResizeToTick, ResizeToParams{w, h, toW, toH, stepW, stepH},
              record);
}

uint64_t TimedEffects::FlipImage(Sprite* sprite, int32_t stepDeg, int32_t totalDeg, const ImageRef* otherFace,
                                 int32_t interval, const MessageRecord* record) {
  if (!Registered(sprite)) return 0;
  FlipImageParams params{
      stepDeg, totalDeg, 0, otherFace ? *otherFace : ImageRef{}, TruncateToInt(sprite->GetWidth()), 0};
  return Post(core_, sprite, AtLeastMin(interval), &FlipImageTick, std::move(params), record);
}

uint64_t TimedEffects::CallLater(LaterFunction function, const void* args, int32_t length) {
  if (!function || length < 0 || (length > 0 && !args)) return 0;
  if (static_cast<size_t>(length) > kMaxLaterArgs) {
    // The copy would run past the event's argument block.
    WriteDailyLog("CallLater: %d argument bytes refused, at most %zu fit", length, kMaxLaterArgs);
    return 0;
  }
  // Bytes of args past length stay zero.
  CallLaterParams params{function, {}};
  if (length > 0) std::memcpy(params.args, args, static_cast<size_t>(length));
  return Post(core_, nullptr, kMinEffectInterval, &CallLaterTick, params, nullptr);
}
