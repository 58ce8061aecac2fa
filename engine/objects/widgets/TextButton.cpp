/*
 * Runs a push button painted on a canvas of its own. Create makes that canvas the body and has its
 * pointer events sent to the button; HandleMessage turns them into handler calls, which repaint
 * through DrawState and, for a click, send the stored record. Text, font size and text colour stay
 * in fields because every repaint clears the canvas and draws from them again.
 */
#include "engine/objects/widgets/TextButton.h"

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/WidgetServices.h"

Canvas* TextButton::Create(const char* text, int32_t width, int32_t height, int32_t fontSize,
                           uint32_t backColour, uint32_t textColour, const MessageRecord* click) {
  backColour_ = backColour;
  textColour_ = textColour;
  text_ = text ? text : "";
  fontSize_ = fontSize;
  Canvas* canvas = CreateCanvas(width, height, backColour);
  if (!canvas) return nullptr;
  canvas->SetTextColour(textColour, 1.0);
  canvas->DrawBorder(textColour, 1);
  canvas->MakeTopmost();
  canvas->SetActive(true);
  canvas->Invalidate();
  SetBody(canvas, LINK_BODY);
  // Each event is forwarded under its own number, so the cases in HandleMessage match the canvas's
  // events directly.
  for (int32_t event : {EV_MOUSE_ENTER, EV_MOUSE_LEAVE, EV_LBUTTON_DOWN, EV_LBUTTON_CLICK})
    canvas->AddHandler(event, GetHandle(), event);
  // With a null click the record already held stays, so one set through SetClickRecord before
  // Create survives.
  if (click) clickRecord_ = *click;
  DrawState(LOOK_NORMAL);
  return canvas;
}

Canvas* TextButton::GetCanvas() {
  BaseObject* body = GetBody();
  return body == this ? nullptr : dynamic_cast<Canvas*>(body);
}

int32_t TextButton::HandleMessage(const MessageRecord* record) {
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
      const InputState input = InputOf(*record);
      // The position carried by the event must still hit the canvas; an event without a pointer
      // state is tested at 0, 0.
      if (IsActive() && HitTestBody(input.x, input.y)) OnClick();
      return 1;
    }
    case EV_ENABLED: {
      InputState input;
      GetInputState(&input);
      Canvas* canvas = GetCanvas();
      // The pointer may already rest on the canvas when the button is enabled, so the look comes
      // from the current input state instead of waiting for an enter event.
      DrawState(canvas && input.hovered == canvas->GetHandle() ? LOOK_HOVER : LOOK_NORMAL);
      if (canvas) {
        canvas->SetActive(true);
        canvas->Invalidate();
      }
      return 1;
    }
    case EV_DISABLED:
      if (Canvas* canvas = GetCanvas()) canvas->SetActive(false);
      DrawState(LOOK_DISABLED);
      if (Canvas* canvas = GetCanvas()) canvas->Invalidate();
      return 1;
    default:
      return Control::HandleMessage(record);
  }
}

void TextButton::OnMouseEnter() {
  // An inactive button ignores the pointer, so passing over it does not replace the disabled look.
  if (!IsActive()) return;
  DrawState(LOOK_HOVER);
  if (handCursor_) ShowHandCursor(*this);
}

void TextButton::OnMouseLeave() {
  if (!IsActive()) return;
  DrawState(LOOK_NORMAL);
  if (handCursor_) ShowArrowCursor(*this);
}

void TextButton::OnMouseDown() {
  if (IsActive()) DrawState(LOOK_PRESSED);
}

void TextButton::OnClick() {
  DrawState(LOOK_HOVER);
  // Nothing of the button is touched after the send: the owner may delete it.
  if (clickRecord_.message != 0) SendMessage(&clickRecord_);
}

void TextButton::DrawState(int32_t look) {
  Canvas* canvas = GetCanvas();
  // A look outside the range returns before the clear, leaving both the picture and look_ as they
  // were.
  if (!canvas || look < LOOK_NORMAL || look > LOOK_DISABLED) return;
  canvas->Clear();
  switch (look) {
    case LOOK_NORMAL:
      canvas->DrawBorder(textColour_, 1);
      canvas->DrawFittedText(text_, fontSize_, 0, 0);
      break;
    case LOOK_HOVER:
      // Only the border changes: a text colour of 0x102030 gives a border of 0xEFDFCF.
      canvas->DrawBorder(InvertedColour(), 1);
      canvas->DrawFittedText(text_, fontSize_, 0, 0);
      break;
    case LOOK_PRESSED:
      canvas->DrawFittedText(text_, fontSize_, 0, 0);
      // The tint works on what is already drawn, so the border follows it to keep its full colour;
      // the disabled look draws the border first to darken it too.
      canvas->Tint(0x000000, 0.5);
      canvas->DrawBorder(InvertedColour(), 1);
      break;
    case LOOK_DISABLED:
      canvas->DrawFittedText(text_, fontSize_, 0, 0);
      canvas->DrawBorder(textColour_, 1);
      canvas->Tint(0x000000, 0.2);
      break;
  }
  look_ = look;
  canvas->Invalidate();
}

void TextButton::SetClickRecord(const MessageRecord* click) {
  clickRecord_ = click ? *click : MessageRecord{};
}

int32_t TextButton::HitTestBody(int32_t x, int32_t y) {
  Canvas* canvas = GetCanvas();
  return canvas ? canvas->HitTest(x, y) : 0;
}

void TextButton::SetTextColour(uint32_t colour) {
  textColour_ = colour;
  if (Canvas* canvas = GetCanvas()) canvas->SetTextColour(colour, 1.0);
  DrawState(LOOK_NORMAL);
}

void TextButton::SetText(const char* text) {
  text_ = text ? text : "";
  DrawState(LOOK_NORMAL);
}
