/*
 * Builds a message box from a canvas, up to two buttons and a countdown, and turns the first
 * answer into one posted record. The buttons send the box its own OK and Cancel messages, and the
 * countdown sends it a tick each second; HandleMessage passes the matching owner's record to
 * Answer, which posts it and calls Close. The closed_ flag, set once in Close, makes later answers
 * and ticks do nothing during the fade.
 */
#include "engine/objects/widgets/MessageBoxObject.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/TextButton.h"
#include "engine/objects/widgets/WidgetServices.h"

namespace {

constexpr int32_t kCountdownWidth = 40;
constexpr int32_t kCountdownHeight = 20;
constexpr int32_t kCountdownFontSize = 20;
constexpr int32_t kCountdownTickMs = 1000;

}  // namespace

int32_t MessageBoxObject::Create(int32_t width, int32_t height, const MessageRecord* ok,
                                 const MessageRecord* cancel, int32_t countdown) {
  int32_t colour = GetIntSetting(GCS_MSGBOX_BUTTON_COLOR);
  // A negative setting counts as unset and gives the default colour.
  if (colour < 0) colour = static_cast<int32_t>(kDefaultMsgBoxButtonColour);
  Canvas* canvas = CreateCanvas(width, height, kTransparent);
  if (!canvas) return 0;
  SetBody(canvas, LINK_BODY);
  if (ok) {
    okRecord_ = *ok;
    if (TextButton* button = MakeButton(kMsgBoxOkText, EV_MSGBOX_OK, static_cast<uint32_t>(colour)))
      okButton_ = button->GetHandle();
  }
  if (cancel) {
    cancelRecord_ = *cancel;
    if (TextButton* button = MakeButton(kMsgBoxCancelText, EV_MSGBOX_CANCEL, static_cast<uint32_t>(colour)))
      cancelButton_ = button->GetHandle();
  }
  // Dragging the body moves the whole box.
  canvas->AddHandler(EV_LBUTTON_DRAG, GetHandle(), EV_MOVE_TO);
  canvas->SetActive(true);
  if (countdown > 0) {
    countdown_ = std::min(countdown, kMaxCountdown);
    if (Canvas* count = CreateCanvas(kCountdownWidth, kCountdownHeight, kTransparent)) {
      count->SetZ(GetZ() + 0.002);
      count->Show();
      count->Invalidate();
      // Beside the OK button, following it wherever it is placed; through it
      // a part of the box that moves, fades, shows, hides and dies with it.
      TextButton* button = GetOkButton();
      if (button) {
        // The position is a centre: with OK's right edge at 120 it is 120 + 5 + 20 = 145, so the
        // countdown starts 5 pixels from the button.
        count->SetPosition(button->GetRight() + 5 + kCountdownWidth / 2, button->GetY());
        button->AddChild(count, kMessageBoxPartLink);
      } else {
        AddChild(count, kMessageBoxPartLink);
      }
      countdownCanvas_ = count->GetHandle();
    }
    // Needs countdownCanvas_ set above, as the canvas is found by its handle. Without a canvas
    // nothing is drawn, but the ticks still run and end in Cancel.
    DrawCountdown();
    ScheduleTick();
  }
  MakeTopmost();
  BringToFront();
  Invalidate();
  return 1;
}

TextButton* MessageBoxObject::MakeButton(const char* text, int32_t message, uint32_t colour) {
  auto* button = new TextButton();
  // Registration comes first because Create and AddChild work on a registered object; on failure
  // the button is still owned here and is deleted.
  if (!RegisterObject(button)) {
    delete button;
    return nullptr;
  }
  MessageRecord click;
  button->Create(text, kMsgBoxButtonWidth, kMsgBoxButtonHeight, kMsgBoxButtonFontSize, colour, 0x000000,
                 MakeMessage(&click, GetHandle(), message));
  button->SetZ(GetZ() + 0.001);
  AddChild(button, kMessageBoxPartLink);
  return button;
}

Canvas* MessageBoxObject::GetCanvas() {
  BaseObject* body = GetBody();
  return body == this ? nullptr : dynamic_cast<Canvas*>(body);
}

TextButton* MessageBoxObject::GetOkButton() {
  return FindPart<TextButton>(*this, okButton_);
}

TextButton* MessageBoxObject::GetCancelButton() {
  return FindPart<TextButton>(*this, cancelButton_);
}

Canvas* MessageBoxObject::GetCountdownCanvas() {
  return FindPart<Canvas>(*this, countdownCanvas_);
}

void MessageBoxObject::DrawCountdown() {
  Canvas* count = GetCountdownCanvas();
  if (!count) return;
  count->SetFont(kCountdownFontSize, 400, kWidgetFace);
  count->SetTextColour(0xffffff, 1.0);
  count->Clear();
  char text[16];
  std::snprintf(text, sizeof text, "%d", countdown_);
  count->DrawText(0, 0, text);
  count->Invalidate();
}

void MessageBoxObject::ScheduleTick() {
  MessageRecord record;
  // One call gives one tick; the tick's handler asks for the next.
  Delay(kCountdownTickMs, MakeMessage(&record, GetHandle(), EV_MSGBOX_COUNTDOWN));
}

void MessageBoxObject::Answer(const MessageRecord& record) {
  PostMessage(&record);
  Close();
}

void MessageBoxObject::Close() {
  if (closed_) return;
  closed_ = true;
  // Whatever still runs on the box stops first: the countdown, and a fade-in
  // that would otherwise fight the fade-out so that the box never goes.
  CancelObjectEvents(GetHandle());
  // The buttons are dead from now on: no looks, no clicks while fading.
  for (TextButton* button : {GetOkButton(), GetCancelButton()})
    if (button) button->SetActive(false);
  BeginGroup();
  // Steps of -0.1 take full opacity to 0 in ten. The deletion stands in the next group so that it
  // waits for the fade to end.
  FadeTo(this, -0.1, 0.0, 0, nullptr);
  NextGroup();
  DeleteLater(this, nullptr);
  EndGroup();
}

int32_t MessageBoxObject::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case EV_MSGBOX_OK:
      if (!closed_) Answer(okRecord_);
      return 0;
    case EV_MSGBOX_CANCEL:
      if (!closed_) Answer(cancelRecord_);
      return 0;
    case EV_MSGBOX_COUNTDOWN:
      if (closed_) return 0;
      // A countdown of 3 shows 2, 1 and 0 on its first three ticks and answers Cancel on the
      // fourth, so 0 stays visible for a second.
      if (countdown_ > 0) {
        --countdown_;
        DrawCountdown();
        ScheduleTick();
        return 0;
      }
      Answer(cancelRecord_);
      return 1;
    // Drags on the body arrive as EV_MOVE_TO and go to Control; this case moves the box for a drag
    // message sent to the box itself.
    case EV_LBUTTON_DRAG: {
      const InputState input = InputOf(*record);
      MoveBy(input.dx, input.dy);
      Invalidate();
      return 0;
    }
    default:
      return Control::HandleMessage(record);
  }
}
