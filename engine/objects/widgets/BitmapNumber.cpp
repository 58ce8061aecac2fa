/*
 * Formats a 32-bit integer as text and passes it to SetText, which draws it with the glyphs that
 * LoadDigits took from one image. SetValue and AddValue store the number and redraw through
 * Refresh. CountTo posts a timed event to the object module, and its tick, CountTick, moves the
 * value through those same two methods until the target is reached.
 */
#include "engine/objects/widgets/BitmapNumber.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/effects/TimedEffects.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/module/TimedEvent.h"
#include "engine/objects/widgets/WidgetServices.h"

namespace {

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct CountParams {
  int32_t target;
  int64_t step;  // |step| of the call, at least 1
};

// Returns 0 while the count goes on and 1 when it is over, which includes a target that is no
// BitmapNumber or missing parameters.
int32_t CountTick(BaseObject* target, EventParams& params, GameCore*, uint32_t) {
  auto* number = dynamic_cast<BitmapNumber*>(target);
  const CountParams* p = params.Get<CountParams>();
  if (!number || !p) return 1;
  const int64_t value = number->GetValue();
  // The difference can exceed 32 bits, so it is taken in 64. Counting from 0 to 10 by 4 gives 4,
  // 8, 10: a remaining distance within one step is closed by SetValue, so the target is not
  // overshot.
  if (std::llabs(int64_t{p->target} - value) > p->step) {
    number->AddValue(static_cast<int32_t>(value < p->target ? p->step : -p->step));
    return 0;
  }
  number->SetValue(p->target);
  return 1;
}

}  // namespace

void BitmapNumber::LoadDigits(const char* imageName, int32_t flags) {
  ImageRef first;
  GetImage(&first, imageName, 0);
  if (!first.image.Get()) return;
  Create(2 * first.sourceWidth, first.sourceHeight, flags);
  for (int32_t i = 0; i <= 9; ++i) {
    const char digit[2] = {static_cast<char>('0' + i), 0};
    const ImageRef glyph = WithFrame(first, i);
    AddGlyph(digit, &glyph);
  }
}

void BitmapNumber::SetValue(int32_t value) {
  value_ = value;
  Refresh();
}

void BitmapNumber::SetSuffix(const char* suffix) {
  suffix_ = suffix ? suffix : "";
  SetTextFlags(GetTextFlags() | BITMAP_TEXT_SUFFIX);
}

void BitmapNumber::ClearSuffix() {
  SetTextFlags(GetTextFlags() & ~BITMAP_TEXT_SUFFIX);
  Refresh();
}

void BitmapNumber::AddValue(int32_t delta) {
  // Adding in 64 bits lets the sum stop at the range's end instead of overflowing.
  value_ = ClampToInt32(int64_t{value_} + delta);
  Refresh();
}

std::string BitmapNumber::GetShownText() const {
  // The longest value, -2147483648, needs 11 characters and the terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value_);
  std::string text = digits;
  if (GetTextFlags() & BITMAP_TEXT_SUFFIX) text += suffix_;
  return text;
}

void BitmapNumber::Refresh() {
  SetText(GetShownText());
}

uint64_t BitmapNumber::CountTo(int32_t target, int32_t step, int32_t intervalMs, const MessageRecord* done) {
  ObjectModule* module = IsRegistered() ? GetObjectModule() : nullptr;
  std::unique_ptr<TimedEvent> event = module ? module->AllocEvent() : nullptr;
  if (!event) return 0;
  event->target = GetHandle();
  // A non-zero interval below the least one stays as given.
  event->interval = intervalMs == 0 ? GetMinInterval() : static_cast<uint32_t>(intervalMs);
  // Widened before the absolute value is taken, as the magnitude of the least 32-bit integer does
  // not fit in 32 bits.
  const int64_t magnitude = std::llabs(int64_t{step});
  event->params.Emplace<CountParams>(CountParams{target, magnitude == 0 ? 1 : magnitude});
  event->tick = &CountTick;
  if (done) event->completion = *done;
  const uint64_t handle = event->GetHandle().ToValue();
  GetCore()->PostMessageWithRecord(MODULE_ID_OBJECT, EM_ADD_TIMED_EVENT, event);
  return handle;
}

void BitmapNumber::StopCounting() {
  CancelObjectEvents(GetHandle());
}
