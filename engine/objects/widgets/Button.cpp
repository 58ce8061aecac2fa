/*
 * Turns pointer, key and enabling messages into frames of a body sprite, sounds and a click record
 * for the owner. Create makes the sprite and routes its pointer events here; HandleMessage passes
 * them to the handlers, which change the look through SetFrame and send the record on press or on
 * click, as the flags say. The body is looked up again at each use, so setting a frame without one
 * does nothing. Sending can end in the button's deletion, so it comes last in a handler.
 */
#include "engine/objects/widgets/Button.h"

#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/WidgetServices.h"

int32_t Button::Create(const ImageRef* image, const MessageRecord* click, int32_t flags, uint32_t bodyFlags) {
  Sprite* body = CreateSprite(image);
  if (!body) return 0;
  body->SetFrame(LOOK_NORMAL);
  body->MakeTopmost();
  body->AddFlags(bodyFlags);
  SetBody(body, LINK_BODY);
  for (int32_t event : {EV_MOUSE_ENTER, EV_MOUSE_LEAVE, EV_LBUTTON_DOWN, EV_LBUTTON_CLICK})
    body->AddHandler(event, GetHandle(), event);
  if (flags & BUTTON_ENTER_CLICKS) {
    // The focus goes to the body, which carries the key subscription too.
    SetFocusable(true);
    AddSelfHandler(EV_KEY_DOWN);
  }
  // Flags are added to those already set, so a SetNotifyOnPress made before Create stays in force.
  // Likewise a null `click` keeps a record set earlier.
  flags_ |= flags;
  if (click) clickRecord_ = *click;
  return 1;
}

int32_t Button::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case EV_MOUSE_ENTER:
      OnMouseEnter();
      return 1;
    case EV_MOUSE_LEAVE:
      OnMouseLeave();
      return 1;
    case EV_LBUTTON_DOWN:
      OnMouseDown();
      return 1;
    case EV_LBUTTON_CLICK: {
      // A release outside the body is no click.
      const InputState input = InputOf(*record);
      // The active test stands here because OnClick has none of its own, unlike OnMouseDown. The
      // Enter key below needs the same test but no hit test, as it has no position.
      if (IsActive() && HitTestBody(input.x, input.y)) OnClick();
      return 1;
    }
    case EV_KEY_DOWN:
      if (IsActive() && InputOf(*record).keyDown == kEnterKey) OnClick();
      return 1;
    case EV_ENABLED: {
      InputState input;
      GetInputState(&input);
      Sprite* body = GetBodySprite();
      // The pointer may already rest on the body when the button is enabled, so the look comes
      // from the handle under the pointer instead of being taken as normal.
      SetFrame(body && input.hovered == body->GetHandle() ? LOOK_HOVER : LOOK_NORMAL);
      if (body) body->SetActive(true);
      Invalidate();
      return 1;
    }
    case EV_DISABLED:
      if (Sprite* body = GetBodySprite()) body->SetActive(false);
      SetFrame(LOOK_DISABLED);
      Invalidate();
      return 1;
    default:
      return Control::HandleMessage(record);
  }
}

// Null when GetBody gives the button itself or something that is not a sprite; callers must test
// for it.
Sprite* Button::GetBodySprite() {
  BaseObject* body = GetBody();
  return body == this ? nullptr : dynamic_cast<Sprite*>(body);
}

void Button::SetClickRecord(const MessageRecord* click) {
  clickRecord_ = click ? *click : MessageRecord{};
}

void Button::SetImage(const ImageRef* image, bool resize) {
  if (Sprite* body = GetBodySprite(); body && image) body->SetImage(image, resize);
}

Canvas* Button::GetCaptionCanvas() {
  // The canvas is found again by its handle on each call; when that gives null, a new one is made
  // and its handle replaces the old.
  if (Canvas* canvas = FindPart<Canvas>(*this, captionCanvas_)) return canvas;
  Sprite* body = GetBodySprite();
  if (!body) return nullptr;
  Canvas* canvas =
      CreateCanvas(TruncateToInt(body->GetWidth()), TruncateToInt(body->GetHeight()), kTransparent);
  if (!canvas) return nullptr;
  canvas->MakeTopmost();
  canvas->SetPosition(body->GetX(), body->GetY());
  canvas->SetZ(body->GetZ() + 0.01);
  // A caption made for a button on screen shows with it at once.
  if (body->IsVisible()) canvas->Show();
  body->AddChild(canvas, LINK_BODY);
  canvas->Invalidate();
  captionCanvas_ = canvas->GetHandle();
  return canvas;
}

void Button::SetSound(int32_t index, const char* name) {
  if (index < 0 || index >= BUTTON_SOUND_SLOTS) return;
  // A null pointer must not be assigned to a std::string, so it is stored as the empty name that
  // PlaySlot skips.
  sounds_[index] = name ? name : "";
}

const std::string& Button::GetSound(int32_t index) const {
  // The result is a reference, so a bad index needs a string that outlives the call. Index 3 gives
  // the stored name, index 4 this empty one.
  static const std::string kNone;
  return index >= 0 && index < BUTTON_SOUND_SLOTS ? sounds_[index] : kNone;
}

// The index is not checked: it must be 0 to 3, as the BUTTON_SOUND_ constants passed here are.
void Button::PlaySlot(int32_t index) {
  if (!sounds_[index].empty()) PlaySound(sounds_[index].c_str(), 1, nullptr);
}

void Button::OnMouseEnter() {
  // A latched button keeps its pressed frame while the pointer crosses it, without sound or cursor
  // change.
  if (!IsActive() || IsLatched()) return;
  SetFrame(LOOK_HOVER);
  PlaySlot(BUTTON_SOUND_ENTER);
  if (handCursor_) OnHoverCursorEnter();
}

void Button::OnMouseLeave() {
  if (!IsActive() || IsLatched()) return;
  SetFrame(LOOK_NORMAL);
  PlaySlot(BUTTON_SOUND_LEAVE);
  if (handCursor_) OnHoverCursorLeave();
}

void Button::OnMouseDown() {
  if (!IsActive()) return;
  SetFrame(LOOK_PRESSED);
  PlaySlot(BUTTON_SOUND_PRESS);
  // The owner may delete the button while it handles the record: nothing
  // of the button is touched after the send.
  if ((flags_ & BUTTON_NOTIFY_ON_PRESS) && clickRecord_.message != 0) SendMessage(&clickRecord_);
}

void Button::OnClick() {
  // The frame is set before the record is sent, so an owner that calls SetLatched(true) in reply
  // keeps its pressed look. The flag test is the opposite of the one in OnMouseDown, so one press
  // and release sends the record once.
  SetFrame(LOOK_HOVER);
  if (!(flags_ & BUTTON_NOTIFY_ON_PRESS) && clickRecord_.message != 0) SendMessage(&clickRecord_);
}

void Button::ShowPressed() {
  SetFrame(LOOK_PRESSED);
}

void Button::ShowNormal() {
  SetFrame(LOOK_NORMAL);
}

int32_t Button::HitTestBody(int32_t x, int32_t y) {
  Sprite* body = GetBodySprite();
  return body ? body->HitTest(x, y) : 0;
}

void Button::SetFrame(int32_t frame) {
  if (Sprite* body = GetBodySprite()) {
    body->SetFrame(frame);
    body->Invalidate();
  }
}

int32_t Button::GetFrame() {
  Sprite* body = GetBodySprite();
  return body ? body->GetFrame() : 0;
}

void Button::SendClick() {
  // Sends whatever BUTTON_NOTIFY_ON_PRESS says, with no change of look and no test that the button
  // is active.
  if (clickRecord_.message != 0) SendMessage(&clickRecord_);
}

void Button::SetCaption(const char* text, uint32_t colour, int32_t size) {
  Canvas* canvas = GetCaptionCanvas();
  if (!canvas || !text) return;
  canvas->SetTextColour(colour, 1.0);
  canvas->SetFont(size, 400, kWidgetFace);
  canvas->DrawTextCentred(canvas->GetPixelWidth() / 2, canvas->GetPixelHeight() / 2, text);
  canvas->Invalidate();
}

void Button::SetLatched(bool latched) {
  if (latched) {
    flags_ |= BUTTON_LATCHED;
    SetFrame(LOOK_PRESSED);
    return;
  }
  flags_ &= ~BUTTON_LATCHED;
  InputState input;
  GetInputState(&input);
  // Enter and leave events were ignored while latched, so the frame is worked out from where the
  // pointer is now.
  SetFrame(HitTestBody(input.x, input.y) ? LOOK_HOVER : LOOK_NORMAL);
}

void Button::OnHoverCursorEnter() {
  ShowHandCursor(*this);
}

void Button::OnHoverCursorLeave() {
  ShowArrowCursor(*this);
}
