// The engine's scroll bar: a track canvas with a thumb canvas on it,
// optional arrow buttons at both ends, optional image skins and a pattern
// sprite over the thumb. Dragging the thumb or pressing the track moves the
// position and reports {position, page, total} to the target object; the
// arrow buttons send their step messages straight to the target, which
// scrolls and sets the bar's values again.
//
// Positions run from 0 to total - page. When everything fits (total no
// larger than page) the thumb fills the track at position 0, and neither a
// drag nor a press can move it.
#pragma once

#include <cstdint>

#include "engine/core/image/ImageInfo.h"
#include "engine/objects/model/Control.h"

class Button;
class Canvas;
class Sprite;

// What EV_SCROLL_CHANGED points to in p1 (valid during the call only).
struct ScrollInfo {
  double position;
  double page;
  double total;
};

// The scroll bar's own messages, from its parts' subscriptions.
inline constexpr int32_t SCROLLBAR_THUMB_ENTER = 80000002;
inline constexpr int32_t SCROLLBAR_THUMB_LEAVE = 80000003;
inline constexpr int32_t SCROLLBAR_THUMB_DOWN = 80000004;
inline constexpr int32_t SCROLLBAR_THUMB_CLICK = 80000005;
inline constexpr int32_t SCROLLBAR_THUMB_DRAG = 80000006;
inline constexpr int32_t SCROLLBAR_TRACK_DOWN = 80000007;

// The link of the thumb and the arrows to the track: the body link without
// scaling, so resizing the track leaves them their size.
inline constexpr uint32_t kScrollPartLink = LINK_BODY & ~LINK_SCALE;
static_assert(kScrollPartLink == 0x1BC0AB);
// The link of the pattern to the thumb: it follows, shows and hides.
inline constexpr uint32_t kScrollPatternLink =
    LINK_ROTATE | LINK_INVALIDATE | LINK_SIZE | LINK_Z | LINK_MOVE | LINK_SHOW | LINK_HIDE;
static_assert(kScrollPatternLink == 0x1980A2);

inline constexpr double kDefaultMinThumbLength = 15.0;
inline constexpr uint32_t kThumbBackColour = 0x808080;
inline constexpr uint32_t kTrackBackColour = 0x808040;

class ScrollBar : public Control {
 public:
  // Deletes the pattern sprite, which its link does not delete.
  ~ScrollBar() override;

  // The track becomes (width, height) less the arrows along the bar, and
  // the bar is laid out again; the control keeps its own size. Nothing when
  // no length is left for the track.
  void SetSize(double width, double height) override;
  int32_t HandleMessage(const MessageRecord* record) override;

  // A track of width x height as the body and a thumb of the same size on
  // it, both plain grey-bordered canvases until skinned.
  virtual void Create(int32_t target, int32_t width, int32_t height, bool vertical, int32_t spare);
  virtual void SetThumbPattern(ImageRef image);
  // Arrow buttons, for the orientation they name only: each sends its step
  // message (EV_SCROLL_UP, _DOWN, _LEFT, _RIGHT) to the target when
  // clicked. A second call replaces the first button.
  virtual void CreateUpButton(ImageRef image);
  virtual void CreateDownButton(ImageRef image);
  virtual void CreateLeftButton(ImageRef image);
  virtual void CreateRightButton(ImageRef image);
  virtual void SetTrackSkin(ImageRef image);
  virtual void SetThumbSkin(ImageRef image);
  // The track and the arrows along the bar.
  virtual int32_t GetLength();
  virtual double GetThumbLength();
  // Stored when positive; the target reads it for its arrow steps.
  virtual void SetStep(double step);
  // Stores the values and lays the thumb out: its length is the page's
  // share of the track (at least the least thumb length), its place the
  // position's share of what is left; a step of -1 keeps the step. A total
  // of 0 only stores.
  virtual void SetScrollInfo(double position, double page, double total, double step);
  // {target, EV_SCROLL_CHANGED, &{position, page, total}, 0}, sent at once.
  virtual void NotifyScroll();
  virtual void Redraw();
  virtual void SetMinThumbLength(double length) { minThumbLength_ = length; }

  double GetPosition() const { return position_; }
  double GetPage() const { return page_; }
  double GetTotal() const { return total_; }
  double GetStep() const { return step_; }
  double GetMinThumbLength() const { return minThumbLength_; }
  bool IsVertical() const { return vertical_ != 0; }
  int32_t GetTarget() const { return target_; }
  // 0 normal, 1 hover, 2 pressed: the frame of the thumb skin shown.
  int32_t GetThumbState() const { return thumbState_; }
  Canvas* GetTrack();
  Canvas* GetThumb();
  // The up or left arrow, and the down or right arrow; null without them.
  Button* GetFirstButton();
  Button* GetSecondButton();
  Sprite* GetPattern();

 private:
  // Along the bar: the track's length, start and end, and a part's length.
  double Along(double width, double height) const { return vertical_ ? height : width; }
  double TrackLength();
  double TrackStart();
  double TrackEnd();
  double ButtonLength(Button* button);
  void CreateArrow(ImageRef image, bool first, int32_t message);
  void PlaceButtons();
  void SetThumbState(int32_t state);
  void DragThumb(const MessageRecord& record);
  void PressTrack(const MessageRecord& record);

  int32_t thumb_ = 0;  // handles of the parts
  int32_t vertical_ = 1;
  int32_t spare_ = 0;
  int32_t target_ = 0;
  double position_ = 0;
  double page_ = 0;
  double total_ = 0;
  double minThumbLength_ = kDefaultMinThumbLength;
  double step_ = 0;
  int32_t firstButton_ = 0;
  int32_t secondButton_ = 0;
  ImageRef thumbSkin_;
  ImageRef trackSkin_;
  int32_t pattern_ = 0;
  int32_t thumbState_ = 0;
};
