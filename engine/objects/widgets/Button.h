// The engine's image button: a control whose body is a sprite showing one of
// the four frames of a button image (0 normal, 1 hover, 2 pressed, 3
// disabled), with optional sounds for the pointer entering, leaving and
// pressing, an optional caption drawn on a canvas over the picture, an
// optional hand cursor, and a click record sent to its owner at once when it
// is clicked (or, if asked, when it is pressed). Most buttons of the frame,
// the table and the scroll bars' arrows are these.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/image/ImageInfo.h"
#include "engine/objects/model/Control.h"

class Canvas;
class Sprite;

// Button flags.
inline constexpr int32_t BUTTON_LATCHED = 0x1;
inline constexpr int32_t BUTTON_NOTIFY_ON_PRESS = 0x2;
inline constexpr int32_t BUTTON_ENTER_CLICKS = 0x4;  // the Enter key clicks it; it can take the focus

// The looks, as frames of the button image.
inline constexpr int32_t LOOK_NORMAL = 0;
inline constexpr int32_t LOOK_HOVER = 1;
inline constexpr int32_t LOOK_PRESSED = 2;
inline constexpr int32_t LOOK_DISABLED = 3;

// Sound slots of Button::SetSound.
inline constexpr int32_t BUTTON_SOUND_LEAVE = 0;
inline constexpr int32_t BUTTON_SOUND_ENTER = 1;
inline constexpr int32_t BUTTON_SOUND_PRESS = 2;
inline constexpr int32_t BUTTON_SOUND_SLOTS = 4;  // the fourth is stored, never played
// The sounds the frame gives its buttons for entering and pressing.
inline constexpr char kTouchButtonSound[] = "SndTouchButton";
inline constexpr char kHitButtonSound[] = "SndHitButton";

// The virtual key of Enter.
inline constexpr uint32_t kEnterKey = 13;

class Button : public Control {
 public:
  int32_t GetKind() const override { return OBJKIND_BUTTON; }
  int32_t HandleMessage(const MessageRecord* record) override;

  // Builds the body: a topmost sprite of `image` at frame 0 with
  // `bodyFlags` added, linked with LINK_BODY, whose pointer events are
  // passed to the button under the same ids. With BUTTON_ENTER_CLICKS the
  // button can take the focus and hears its key presses. 1, or 0 when the
  // button is not registered.
  virtual int32_t Create(const ImageRef* image, const MessageRecord* click, int32_t flags,
                         uint32_t bodyFlags);
  virtual void SetClickRecord(const MessageRecord* click);
  virtual void SetImage(const ImageRef* image, bool resize);
  // A canvas of the body's size over the picture (transparent, topmost, z
  // just above the body, moving and dying with it), made on first use.
  virtual Canvas* GetCaptionCanvas();
  // Slots 0 (leave), 1 (enter), 2 (press) and 3 (never played); other
  // slots are ignored. An empty or null name is no sound.
  virtual void SetSound(int32_t index, const char* name);
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseDown();
  virtual void OnClick();
  virtual void ShowPressed();
  virtual void ShowNormal();
  virtual int32_t HitTestBody(int32_t x, int32_t y);
  virtual void SetFrame(int32_t frame);
  virtual int32_t GetFrame();
  // Sends the click record at once (nothing when its message is 0).
  virtual void SendClick();
  // Drawn centred on the caption canvas in `colour`, `size` pixels, over
  // whatever caption it showed before.
  virtual void SetCaption(const char* text, uint32_t colour, int32_t size);
  virtual void SetNotifyOnPress() { flags_ |= BUTTON_NOTIFY_ON_PRESS; }
  virtual void SetNotifyOnClick() { flags_ &= ~BUTTON_NOTIFY_ON_PRESS; }
  // Latched shows the pressed look until released; released shows the
  // hover look when the pointer is over the body, else the normal one.
  virtual void SetLatched(bool latched);
  virtual int32_t IsLatched() const { return (flags_ & BUTTON_LATCHED) != 0; }
  virtual int32_t IsHandCursor() const { return handCursor_; }
  virtual void SetHandCursor(int32_t flag) { handCursor_ = flag; }
  virtual void OnHoverCursorEnter();
  virtual void OnHoverCursorLeave();

  int32_t GetFlagsWord() const { return flags_; }
  const MessageRecord& GetClickRecord() const { return clickRecord_; }
  const std::string& GetSound(int32_t index) const;
  Sprite* GetBodySprite();

 private:
  void PlaySlot(int32_t index);

  int32_t captionCanvas_ = 0;  // handle; 0 until made
  MessageRecord clickRecord_;
  std::array<std::string, BUTTON_SOUND_SLOTS> sounds_;
  int32_t flags_ = 0;
  int32_t handCursor_ = 0;
};
