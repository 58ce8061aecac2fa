// A horizontal progress bar that can also be dragged: a background sprite,
// a fill image drawn over a share of its width, an optional thumb at the end
// of the fill and an optional centred caption. Its value runs from 0 to 1.
// It can move to a value step by step over time and report arriving;
// dragging the thumb reports the position while it moves, and letting go of
// the thumb or pressing the bar reports the value.
#pragma once

#include <cstdint>

#include "engine/core/image/ImageInfo.h"
#include "engine/objects/model/Control.h"

class Canvas;
class Sprite;

// The slider's own messages.
inline constexpr int32_t EV_SLIDER_DRAG = 80000001;
inline constexpr int32_t EV_SLIDER_TICK = 80000002;  // p1: the tick's number
inline constexpr int32_t EV_SLIDER_RELEASE = 80000003;
inline constexpr int32_t EV_SLIDER_CLICK = 80000004;

inline constexpr double kDefaultSliderStep = 0.01;
inline constexpr int32_t kDefaultSliderIntervalMs = 100;

class Slider : public Control {
 public:
  // Shows, then restarts the thumb's frame loop.
  void Show() override;
  // Hides, then stops the thumb's effects.
  void Hide() override;
  // The slider's messages (each answers 1); the rest as a control.
  int32_t HandleMessage(const MessageRecord* record) override;

  // The background as the body, a transparent canvas of the fill's size
  // centred over it, and the value.
  virtual void Create(ImageRef background, ImageRef fill, double value);
  // A thumb (or a new picture for it) at the end of the fill; drags and
  // values are reported to `target`.
  virtual void SetThumb(ImageRef thumbImage, int32_t target);
  // Ignored while the thumb is dragged; values above 1 are taken as 1. A
  // running MoveTo goes on but will not report.
  virtual void SetValue(double value);
  // Moves to `value` (kept within 0..1) by |step| (0: 0.01) a tick, a tick
  // every `intervalMs`, and sends `done` on arriving. Ticks of an earlier
  // MoveTo are ignored from now on.
  virtual void MoveTo(double value, double step, int32_t intervalMs, const MessageRecord* done);
  // The service layer's MoveTo of an object stays callable on a slider.
  using ObjectApi::MoveTo;
  // Clamps the value into 0..1 and draws the fill's share, the thumb at
  // its end.
  virtual void Redraw();
  virtual Canvas* GetCaptionCanvas();
  // Drawn centred in `colour`; a non-zero `fontSize` for this caption only.
  virtual void SetCaption(const char* text, uint32_t colour, int32_t fontSize);
  // Needs a thumb: on, dragging and letting go of the thumb and pressing the
  // bar report to the target; off, they do nothing.
  virtual void SetInteractive(bool on);
  virtual double GetValue() const { return value_; }
  virtual void CreateCaptionCanvas();

  Canvas* GetFillCanvas();
  Sprite* GetThumb();
  bool IsDragging() const { return dragging_ != 0; }
  double GetMoveTarget() const { return moveTarget_; }
  double GetStep() const { return step_; }
  int32_t GetInterval() const { return interval_; }
  uint64_t GetTickSequence() const { return tickSequence_; }

 private:
  // The value for a point along the fill, clamped to its ends; 0 for a fill
  // without width.
  double ValueAt(double x);
  void ScheduleTick();
  void StartThumbLoop();
  // {target, message, p1, 0}, sent at once.
  void Notify(int32_t message, intptr_t p1);

  ImageRef fillImage_;
  int32_t captionCanvas_ = 0;  // handles of the parts
  int32_t fillCanvas_ = 0;
  int32_t thumb_ = 0;
  MessageRecord completion_;
  uint64_t tickSequence_ = 0;
  int32_t target_ = 0;
  int32_t dragging_ = 0;
  double value_ = 0;
  double moveTarget_ = 0;
  double step_ = kDefaultSliderStep;
  int32_t interval_ = kDefaultSliderIntervalMs;
};
