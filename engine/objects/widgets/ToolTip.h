// A small framed text shown next to a target object while the pointer is
// over it. The tip attaches itself through two subscriptions on the target
// (entering shows and fades it in at once, leaving hides it), so the target
// needs no code of its own. It is placed with its bottom-left corner at the
// target's top centre, kept inside the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/objects/model/Control.h"

class Canvas;

// The frame of a tip (COLORREF) and the margin around its text.
inline constexpr uint32_t kToolTipBorder = 0xE7BFC8;
inline constexpr int32_t kToolTipMargin = 3;
// The fade step on entering the target: full opacity in five runs.
inline constexpr double kToolTipFadeStep = 0.2;

class ToolTip : public Control {
 public:
  // The body: a white 10 x 10 canvas, topmost, black 12-pixel text.
  int32_t OnCreate() override;
  // EV_SHOW (p1: the target's handle) places the tip and fades it in;
  // EV_HIDE dismisses it. Both answer 1.
  int32_t HandleMessage(const MessageRecord* record) override;

  // Lays the canvas out for the text (at most `maxWidth` wide) and draws it.
  virtual void SetText(std::string_view text, int32_t maxWidth);
  // SetText, then the target's pointer entering shows the tip and leaving
  // hides it. Nothing without a target.
  virtual void AttachTo(BaseObject* target, std::string_view text, int32_t maxWidth);
  // Stops the tip's effects, shows it from alpha 0 when it was hidden and
  // fades it to full alpha by `step` a run; with `autoHide` it hides once
  // it is fully shown.
  virtual void FadeIn(double step, bool autoHide);
  // Stops the tip's effects and hides it.
  virtual void Dismiss();
  virtual void DrawBackground();
  virtual void PlaceNear(BaseObject* target);
  // Sizes the canvas: the text's one-line width (by half the font size a
  // byte) when that is narrower than `maxWidth`, its height at that width,
  // and the margins around both. Returns the margin.
  virtual int32_t LayoutText(std::string_view text, int32_t maxWidth);
  virtual Canvas* GetCanvas();
};
