/*
 * Shows a framed text beside a target object. AttachTo lays out and draws the text once, then
 * registers two records on the target, which come back to HandleMessage as the pointer enters and
 * leaves. Showing places the tip before fading it in, and the placing uses the size the layout
 * gave the canvas, so the text has to be set first.
 */
#include "engine/objects/widgets/ToolTip.h"

#include <algorithm>

#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/WidgetServices.h"

int32_t ToolTip::OnCreate() {
  Canvas* canvas = CreateCanvas(10, 10, 0xffffff);
  if (!canvas) return 1;
  canvas->MakeTopmost();
  canvas->SetFont(12, 400, kWidgetFace);
  canvas->SetTextColour(0x000000, 1.0);
  SetBody(canvas, LINK_BODY);
  return 1;
}

Canvas* ToolTip::GetCanvas() {
  BaseObject* body = GetBody();
  return body == this ? nullptr : dynamic_cast<Canvas*>(body);
}

int32_t ToolTip::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case EV_SHOW:
      PlaceNear(GetObject(static_cast<int32_t>(record->p1)));
      FadeIn(kToolTipFadeStep, false);
      return 1;
    case EV_HIDE:
      Dismiss();
      return 1;
    default:
      return Control::HandleMessage(record);
  }
}

int32_t ToolTip::LayoutText(std::string_view text, int32_t maxWidth) {
  Canvas* canvas = GetCanvas();
  if (!canvas) return kToolTipMargin;
  TextStyle style;
  canvas->GetTextStyle(&style);
  // The width is an estimate: 20 bytes at size 12 give 120, kept under a maxWidth of 200 but cut
  // to 100 under one of 100. The 64-bit product keeps a long text from overflowing before the
  // comparison.
  const int64_t oneLine = static_cast<int64_t>(text.size()) * style.size / 2;
  const int32_t width = oneLine < maxWidth ? static_cast<int32_t>(oneLine) : maxWidth;
  const int32_t height = canvas->MeasureText(text, width);
  const int32_t w = width + 2 * kToolTipMargin, h = height + 2 * kToolTipMargin;
  canvas->ResizeBuffer(w, h);
  canvas->SetSize(w, h);
  canvas->SetMargins(kToolTipMargin, kToolTipMargin);
  return kToolTipMargin;
}

void ToolTip::DrawBackground() {
  Canvas* canvas = GetCanvas();
  if (!canvas) return;
  canvas->Clear();
  canvas->DrawBorder(kToolTipBorder, 1);
}

void ToolTip::SetText(std::string_view text, int32_t maxWidth) {
  const int32_t margin = LayoutText(text, maxWidth);
  DrawBackground();
  if (Canvas* canvas = GetCanvas()) {
    canvas->DrawText(margin, margin, text);
    canvas->Invalidate();
  }
}

void ToolTip::AttachTo(BaseObject* target, std::string_view text, int32_t maxWidth) {
  if (!target) return;
  SetText(text, maxWidth);
  MessageRecord record;
  // The record carries the target's handle, not its pointer; the object is looked up again when
  // the message arrives.
  target->AddHandlerRecord(EV_MOUSE_ENTER, *MakeMessage(&record, GetHandle(), EV_SHOW, target->GetHandle()));
  target->AddHandlerRecord(EV_MOUSE_LEAVE, *MakeMessage(&record, GetHandle(), EV_HIDE));
}

void ToolTip::PlaceNear(BaseObject* target) {
  if (!target) return;
  const double w = GetWidth(), h = GetHeight();
  // Positions are centres: a 126 x 18 tip for a target at x 400 with top 300 goes to 463, 291 and
  // so spans 400 to 526 and 282 to 300.
  int32_t x = TruncateToInt(target->GetX() + w / 2);
  int32_t y = TruncateToInt(target->GetTop() - h / 2);
  const int32_t screen = GetScreenWidth();
  if (x + w / 2 > screen) x = TruncateToInt(screen - w / 2);
  BringToFront();
  // Checked after the right edge, so a tip wider than the screen keeps its left edge in view.
  if (x - w / 2 < 0) x = TruncateToInt(w / 2);
  if (y - h / 2 < 0) y = TruncateToInt(h / 2);
  SetPosition(x, y);
  Invalidate();
}

void ToolTip::FadeIn(double step, bool autoHide) {
  // Effects still queued from an earlier fade or automatic hide would otherwise work against this
  // one.
  CancelObjectEvents(GetHandle());
  if (!IsVisible()) {
    // Alpha drops to 0 before Show, so the tip does not flash at its old opacity; a visible tip
    // skips this.
    SetAlpha(0.0);
    Show();
  }
  BeginGroup();
  FadeTo(this, step, 1.0, 0, nullptr);
  if (autoHide) {
    // The hide goes into a group after the fade, so it waits until the tip is fully shown.
    NextGroup();
    ShowLater(this, false, nullptr);
  }
  EndGroup();
  Invalidate();
}

void ToolTip::Dismiss() {
  CancelObjectEvents(GetHandle());
  Hide();
  Invalidate();
}
