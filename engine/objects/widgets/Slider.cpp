/*
 * Shows a value from 0 to 1 by drawing that share of a fill image over a background, with an
 * optional thumb at the edge of the fill. Drags, clicks, SetValue and the timed ticks of MoveTo
 * all change value_ and then call Redraw, which brings it into range and moves the thumb. Create
 * comes first, then SetThumb, which also sets the target of the reports, and then SetInteractive,
 * which does nothing without a thumb.
 */
#include "engine/objects/widgets/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/ScrollBar.h"
#include "engine/objects/widgets/WidgetServices.h"

void Slider::Create(ImageRef background, ImageRef fill, double value) {
  Sprite* body = CreateSprite(&background);
  if (!body) return;
  SetBody(body, LINK_BODY);
  fillImage_ = fill;
  if (Canvas* canvas = CreateCanvas(fill.sourceWidth, fill.sourceHeight, kTransparent)) {
    canvas->SetPosition(body->GetX(), body->GetY());
    canvas->SetZ(body->GetZAbove());
    body->AddChild(canvas, LINK_BODY);
    fillCanvas_ = canvas->GetHandle();
  }
  // Comes last, because Redraw draws nothing until the fill canvas is known.
  SetValue(value);
}

Canvas* Slider::GetFillCanvas() {
  return FindPart<Canvas>(*this, fillCanvas_);
}

Sprite* Slider::GetThumb() {
  return FindPart<Sprite>(*this, thumb_);
}

void Slider::StartThumbLoop() {
  if (Sprite* thumb = GetThumb()) AnimateSprite(thumb, 0, -1, 0, 0, nullptr);
}

void Slider::SetThumb(ImageRef thumbImage, int32_t target) {
  Sprite* thumb = GetThumb();
  if (thumb) {
    thumb->SetImage(&thumbImage, true);
  } else {
    thumb = CreateSprite(&thumbImage);
    if (!thumb) return;
    // Stored before the loop is started, since StartThumbLoop finds the thumb through this handle.
    thumb_ = thumb->GetHandle();
  }
  if (Canvas* fill = GetFillCanvas()) thumb->SetZ(fill->GetZ() + 0.01);
  if (IsVisible()) {
    thumb->Show();
    StartThumbLoop();
  }
  thumb->Invalidate();
  if (BaseObject* body = GetBody(); body != this) body->AddChild(thumb, LINK_BODY);
  target_ = target;
  Redraw();
}

void Slider::SetInteractive(bool on) {
  Sprite* thumb = GetThumb();
  if (!thumb) return;
  Canvas* fill = GetFillCanvas();
  BaseObject* body = GetBody() != this ? GetBody() : nullptr;
  if (on) {
    const int32_t self = GetHandle();
    thumb->AddHandler(EV_LBUTTON_DRAG, self, EV_SLIDER_DRAG);
    // Letting go of the thumb, over it or not, ends the drag.
    thumb->AddHandler(EV_LBUTTON_UP, self, EV_SLIDER_RELEASE);
    // The fill lies over the background, and either may be under the pointer, so both take clicks.
    if (fill) fill->AddHandler(EV_LBUTTON_DOWN, self, EV_SLIDER_CLICK);
    if (body) body->AddHandler(EV_LBUTTON_DOWN, self, EV_SLIDER_CLICK);
  } else {
    thumb->RemoveHandler(EV_LBUTTON_DRAG);
    thumb->RemoveHandler(EV_LBUTTON_UP);
    if (fill) fill->RemoveHandler(EV_LBUTTON_DOWN);
    if (body) body->RemoveHandler(EV_LBUTTON_DOWN);
  }
}

void Slider::Redraw() {
  value_ = std::clamp(value_, 0.0, 1.0);
  // Clamping does not remove a NaN, so it becomes 0 here, before a width is computed from it.
  if (std::isnan(value_)) value_ = 0;
  Canvas* fill = GetFillCanvas();
  if (!fill) return;
  fill->Clear();
  // A fill image 200 wide at value 0.25 shows its left 50 pixels, and the thumb is centred on that
  // edge.
  const int32_t w = TruncateToInt(fillImage_.sourceWidth * value_);
  if (w > 0) fill->DrawImage(&fillImage_, 0, 0, w, fill->GetPixelHeight(), 0, 1.0);
  fill->Invalidate();
  if (Sprite* thumb = GetThumb()) {
    thumb->SetPosition(fill->GetLeft() + w, fill->GetY());
    thumb->Invalidate();
  }
}

void Slider::SetValue(double value) {
  // While the user drags, values set from outside are ignored, so they cannot pull the thumb away
  // from the pointer.
  if (dragging_) return;
  value_ = std::min(value, 1.0);
  Redraw();
  // A completion record still waiting from MoveTo is forgotten, not sent.
  completion_ = MessageRecord{};
}

void Slider::MoveTo(double value, double step, int32_t intervalMs, const MessageRecord* done) {
  completion_ = done ? *done : MessageRecord{};
  // The sign of the step does not matter; the tick handler picks the direction from the target.
  step_ = step == 0 ? kDefaultSliderStep : std::abs(step);
  // A target outside 0..1 could never be reached by a value kept inside.
  moveTarget_ = std::clamp(value, 0.0, 1.0);
  if (std::isnan(moveTarget_)) moveTarget_ = 0;
  // Makes a tick still pending from an earlier move stale: it carries the old number, and the
  // handler drops it. The first step of the new move comes after one interval, not at once.
  tickSequence_ += 100;
  interval_ = intervalMs;
  ScheduleTick();
}

void Slider::ScheduleTick() {
  MessageRecord record;
  DelayPolled(interval_,
              MakeMessage(&record, GetHandle(), EV_SLIDER_TICK, static_cast<intptr_t>(tickSequence_)));
}

double Slider::ValueAt(double x) {
  Canvas* fill = GetFillCanvas();
  if (!fill) return 0;
  const double left = fill->GetLeft(), width = fill->GetWidth();
  // A fill without width has no share to give.
  if (!(width > 0)) return 0;
  // With the fill from 100 to 300, x = 150 gives 0.25, and an x beyond either end gives 0 or 1.
  return (std::clamp(x, left, left + width) - left) / width;
}

// Sent and not posted, as callers pass the address of a local or of value_ for the receiver to
// read during the call.
void Slider::Notify(int32_t message, intptr_t p1) {
  MessageRecord record;
  SendMessage(MakeMessage(&record, target_, message, p1));
}

int32_t Slider::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case EV_SLIDER_DRAG: {
      dragging_ = 1;
      Sprite* thumb = GetThumb();
      Canvas* fill = GetFillCanvas();
      if (!thumb || !fill) return 1;
      const double left = fill->GetLeft(), width = fill->GetWidth();
      // The drag starts from the thumb's present centre. The max keeps the upper bound from
      // falling below the lower one, which clamp requires.
      const double x = std::clamp(thumb->GetX() + InputOf(*record).dx, left, std::max(left, left + width));
      value_ = ValueAt(x);
      Redraw();
      // Reported in pixels, not as a share: a thumb 50 into a fill of 200 gives position 50, page
      // 0, total 200. The value itself is reported on release.
      ScrollInfo info{x - left, 0, width};
      Notify(EV_SCROLL_CHANGED, reinterpret_cast<intptr_t>(&info));
      return 1;
    }
    case EV_SLIDER_TICK:
      if (static_cast<uint64_t>(record->p1) != tickSequence_) return 1;
      // Moving from 0.2 to 0.5 by 0.2 goes to 0.4; the 0.1 then left is less than a step, so the
      // next tick lands exactly on 0.5 without overshooting.
      if (std::abs(value_ - moveTarget_) >= step_) {
        value_ += value_ < moveTarget_ ? step_ : -step_;
        Redraw();
        tickSequence_ += 1;
        ScheduleTick();
      } else {
        value_ = moveTarget_;
        Redraw();
        // Copied and cleared before sending, so that a handler which starts another MoveTo does
        // not have its new completion wiped.
        const MessageRecord done = completion_;
        completion_ = MessageRecord{};
        if (done.message != 0) SendMessage(&done);
      }
      return 1;
    case EV_SLIDER_RELEASE:
      dragging_ = 0;
      Notify(EV_SLIDER_VALUE, reinterpret_cast<intptr_t>(&value_));
      return 1;
    case EV_SLIDER_CLICK:
      value_ = ValueAt(InputOf(*record).x);
      Redraw();
      Notify(EV_SLIDER_VALUE, reinterpret_cast<intptr_t>(&value_));
      return 1;
    default:
      return Control::HandleMessage(record);
  }
}

void Slider::Show() {
  Control::Show();
  // Hide cancels the thumb's events, so its animation has to be started again here.
  StartThumbLoop();
}

void Slider::Hide() {
  Control::Hide();
  if (thumb_ != 0) CancelObjectEvents(thumb_);
}

void Slider::CreateCaptionCanvas() {
  Canvas* fill = GetFillCanvas();
  if (!fill) return;
  Canvas* caption = CreateCanvas(fill->GetPixelWidth(), fill->GetPixelHeight(), kTransparent);
  if (!caption) return;
  caption->SetSize(fill->GetWidth(), fill->GetHeight());
  caption->SetZ(fill->GetZAbove());
  caption->SetPosition(GetX(), GetY());
  int32_t size = GetIntSetting(GCS_DEFAULT_FONT_SIZE);
  // At most two thirds of the canvas height: a caption 18 pixels high limits the font to 12.
  size = std::min(size, caption->GetPixelHeight() * 2 / 3);
  caption->SetFont(size, 400, kWidgetFace);
  if (fill->IsVisible()) caption->Show();
  fill->AddChild(caption, LINK_BODY);
  captionCanvas_ = caption->GetHandle();
}

// The caption is made on first use and looked up again afterwards, which gives null if it could
// not be made.
Canvas* Slider::GetCaptionCanvas() {
  if (Canvas* caption = FindPart<Canvas>(*this, captionCanvas_)) return caption;
  CreateCaptionCanvas();
  return FindPart<Canvas>(*this, captionCanvas_);
}

void Slider::SetCaption(const char* text, uint32_t colour, int32_t fontSize) {
  Canvas* caption = GetCaptionCanvas();
  if (!caption || !text) return;
  TextStyle remembered;
  // The font is put back after drawing, so a fontSize given here holds for this text only and a
  // later call with 0 uses the caption's own font.
  caption->GetTextStyle(&remembered);
  if (fontSize != 0) caption->SetFont(fontSize, 400, kWidgetFace);
  caption->SetTextColour(colour, 1.0);
  caption->Clear();
  caption->DrawTextCentred(caption->GetPixelWidth() / 2, caption->GetPixelHeight() / 2, text);
  caption->SetFont(remembered.size, remembered.weight, remembered.face);
  caption->Invalidate();
}
