// A button drawn entirely on a canvas: its text fitted into a box with a
// one-pixel border, whose look follows the pointer as an image button's
// does (0 normal, 1 hover: the border inverted, 2 pressed: the text darkened
// by half, 3 disabled: everything darkened a little). A click sends its
// record to the owner at once. The engine message box's OK and Cancel are
// text buttons; menu items derive from it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/model/Control.h"

class Canvas;

class TextButton : public Control {
 public:
  int32_t HandleMessage(const MessageRecord* record) override;

  // A canvas of width x height in the back colour (0xff00ff: transparent)
  // as the body, linked with LINK_BODY, topmost and active, whose pointer
  // events come to the button; the text colour is its text and border
  // colour. Draws look 0 and returns the canvas (null when the button is
  // not registered).
  virtual Canvas* Create(const char* text, int32_t width, int32_t height, int32_t fontSize,
                         uint32_t backColour, uint32_t textColour, const MessageRecord* click);
  virtual Canvas* GetCanvas();
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseDown();
  virtual void OnClick();
  // Redraws the canvas in the look (0..3); other values draw nothing.
  virtual void DrawState(int32_t look);
  virtual void SetClickRecord(const MessageRecord* click);
  virtual int32_t HitTestBody(int32_t x, int32_t y);
  virtual void SetTextColour(uint32_t colour);
  virtual std::string GetText() const { return text_; }
  virtual void SetText(const char* text);
  virtual int32_t IsHandCursor() const { return handCursor_; }
  virtual void SetHandCursor(int32_t flag) { handCursor_ = flag; }

  const MessageRecord& GetClickRecord() const { return clickRecord_; }
  // The look drawn last; -1 before the first.
  int32_t GetLook() const { return look_; }
  uint32_t GetTextColourValue() const { return textColour_; }
  int32_t GetFontSize() const { return fontSize_; }

 protected:
  // The text and border colour with red, green and blue each 255 - v.
  uint32_t InvertedColour() const { return ~textColour_ & 0xffffff; }
  void SetLook(int32_t look) { look_ = look; }

 private:
  MessageRecord clickRecord_;
  uint32_t backColour_ = 0;
  uint32_t textColour_ = 0;
  std::string text_;
  int32_t fontSize_ = 0;
  int32_t handCursor_ = 0;
  int32_t look_ = -1;
};
