/*
 * Turns a position, page and total into the length and place of a thumb on a track, and turns
 * mouse input on either back into a position. SetScrollInfo is the centre of it: drags, track
 * presses, resizes and new arrows all pass the values through it, and drags and presses then
 * report with NotifyScroll. The parts are held as handles and looked up at each use, so every
 * method copes with a part that is not there. Create comes first, as the other parts are attached
 * to its track and thumb.
 */
#include "engine/objects/widgets/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/model/ObjectRegistry.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/WidgetServices.h"

ScrollBar::~ScrollBar() {
  if (IsRegistered() && pattern_ != 0) GetRegistry()->OnMessage(EM_DELETE_OBJECT, pattern_, 0);
}

void ScrollBar::Create(int32_t target, int32_t width, int32_t height, bool vertical, int32_t spare) {
  target_ = target;
  vertical_ = vertical ? 1 : 0;
  spare_ = spare;
  Canvas* thumb = CreateCanvas(width, height, kTransparent);
  Canvas* track = CreateCanvas(width, height, kTransparent);
  if (!thumb || !track) return;
  thumb->SetBackColour(kThumbBackColour);
  const int32_t self = GetHandle();
  // The parts' mouse events are translated into the bar's own messages, which arrive in
  // HandleMessage.
  thumb->AddHandler(EV_MOUSE_ENTER, self, SCROLLBAR_THUMB_ENTER);
  thumb->AddHandler(EV_MOUSE_LEAVE, self, SCROLLBAR_THUMB_LEAVE);
  thumb->AddHandler(EV_LBUTTON_DOWN, self, SCROLLBAR_THUMB_DOWN);
  thumb->AddHandler(EV_LBUTTON_CLICK, self, SCROLLBAR_THUMB_CLICK);
  thumb->AddHandler(EV_LBUTTON_DRAG, self, SCROLLBAR_THUMB_DRAG);
  track->SetBackColour(kTrackBackColour);
  track->AddHandler(EV_LBUTTON_DOWN, self, SCROLLBAR_TRACK_DOWN);
  SetBody(track, LINK_BODY);
  thumb->SetZ(track->GetZ() + 0.1);
  track->AddChild(thumb, kScrollPartLink);
  thumb_ = thumb->GetHandle();
  Redraw();
}

// A body that is the bar itself counts as no track.
Canvas* ScrollBar::GetTrack() {
  BaseObject* body = GetBody();
  return body == this ? nullptr : dynamic_cast<Canvas*>(body);
}

Canvas* ScrollBar::GetThumb() {
  return FindPart<Canvas>(*this, thumb_);
}

Button* ScrollBar::GetFirstButton() {
  return FindPart<Button>(*this, firstButton_);
}

Button* ScrollBar::GetSecondButton() {
  return FindPart<Button>(*this, secondButton_);
}

Sprite* ScrollBar::GetPattern() {
  return FindPart<Sprite>(*this, pattern_);
}

// 0 stands for a missing track; PressTrack and DragThumb refuse to divide by it.
double ScrollBar::TrackLength() {
  Canvas* track = GetTrack();
  return track ? Along(track->GetWidth(), track->GetHeight()) : 0;
}

double ScrollBar::TrackStart() {
  Canvas* track = GetTrack();
  return track ? (vertical_ ? track->GetTop() : track->GetLeft()) : 0;
}

double ScrollBar::TrackEnd() {
  Canvas* track = GetTrack();
  return track ? (vertical_ ? track->GetBottom() : track->GetRight()) : 0;
}

double ScrollBar::ButtonLength(Button* button) {
  return button ? Along(button->GetWidth(), button->GetHeight()) : 0;
}

void ScrollBar::Redraw() {
  Canvas* track = GetTrack();
  Canvas* thumb = GetThumb();
  if (track) {
    track->Clear();
    if (!trackSkin_.image.Get())
      track->DrawBorder(0x000000, 1);
    else if (vertical_)
      track->DrawStretchedV(trackSkin_);
    else
      track->DrawStretchedH(trackSkin_);
    track->Invalidate();
  }
  if (thumb) {
    thumb->Clear();
    const ImageRef skin = WithFrame(thumbSkin_, thumbState_);
    if (!skin.image.Get())
      thumb->DrawBorder(0x000000, 1);
    else if (vertical_)
      thumb->DrawStretchedV(skin);
    else
      thumb->DrawStretchedH(skin);
    thumb->Invalidate();
  }
}

void ScrollBar::SetStep(double step) {
  // Zero, negative and NaN steps all fail this test and leave the old step in place.
  if (step > 0) step_ = step;
}

int32_t ScrollBar::GetLength() {
  // Each part is truncated on its own: 100.6 + 15.6 + 15.6 gives 130, not 131.
  return TruncateToInt(TrackLength()) + TruncateToInt(ButtonLength(GetFirstButton())) +
         TruncateToInt(ButtonLength(GetSecondButton()));
}

double ScrollBar::GetThumbLength() {
  Canvas* thumb = GetThumb();
  return thumb ? Along(thumb->GetWidth(), thumb->GetHeight()) : 0;
}

void ScrollBar::SetScrollInfo(double position, double page, double total, double step) {
  // Stored before any early return, so that a later SetSize or new arrow can lay the bar out with
  // these values.
  position_ = position;
  page_ = page;
  total_ = total;
  // Leaves before SetStep, so a total of 0 keeps the old step as well.
  if (total == 0) return;
  SetStep(step);
  Canvas* track = GetTrack();
  Canvas* thumb = GetThumb();
  if (!track || !thumb) return;

  // Everything fits (or the values are no numbers): the thumb fills the
  // track at position 0. Otherwise the page's share of the track.
  const double trackLength = TrackLength();
  const bool scrolls = total > page;
  // A track of 200 with page 50 and total 400 gives a thumb of 25. With total 4000 it would be
  // 2.5, and the least length of 15 applies instead.
  double length = scrolls ? trackLength * page / total : trackLength;
  // Written as a negation so that a NaN length is replaced too.
  if (!(length >= minThumbLength_)) length = minThumbLength_;
  // At least one pixel, even when the least thumb length has been set to 0.
  const int32_t along = std::max(TruncateToInt(length), 1);
  if (vertical_) {
    const int32_t thickness = std::max(TruncateToInt(thumb->GetWidth()), 1);
    thumb->ResizeBuffer(thickness, along);
    thumb->SetSize(thickness, along);
  } else {
    const int32_t thickness = std::max(TruncateToInt(thumb->GetHeight()), 1);
    thumb->ResizeBuffer(along, thickness);
    thumb->SetSize(along, thickness);
  }
  Redraw();

  const double start = TrackStart(), end = TrackEnd();
  // Read back from the thumb, since the least length and the truncation may have changed it; the
  // room left to move depends on the real length.
  const double thumbLength = GetThumbLength();
  // With track 200, thumb 25, page 50 and total 400, position 175 gives 175 * 175 / 350 = 87.5
  // from the start.
  double offset = scrolls ? (trackLength - thumbLength) * position / (total - page) : 0;
  if (!std::isfinite(offset)) offset = 0;
  double nearEdge = start + offset;
  // A scrolling thumb stays one pixel off the start. The limit at the end is applied last and
  // wins, so a thumb as long as the track goes back from start + 1 to start.
  if (nearEdge < start + 1.0) nearEdge = start + 1.0;
  if (nearEdge + thumbLength > end) nearEdge = end - thumbLength;
  const double centre = nearEdge + thumbLength / 2;
  if (vertical_)
    thumb->SetPosition(track->GetX(), centre);
  else
    thumb->SetPosition(centre, track->GetY());
  thumb->Invalidate();
  PlaceButtons();
}

// The arrows sit outside the track, touching its ends: with the track starting at 100, a first
// arrow 16 long is centred at 92.
void ScrollBar::PlaceButtons() {
  Canvas* track = GetTrack();
  if (!track) return;
  const double start = TrackStart(), end = TrackEnd();
  if (Button* first = GetFirstButton()) {
    const double half = ButtonLength(first) / 2;
    if (vertical_)
      first->SetPosition(track->GetX(), start - half);
    else
      first->SetPosition(start - half, track->GetY());
    first->Invalidate();
  }
  if (Button* second = GetSecondButton()) {
    const double half = ButtonLength(second) / 2;
    if (vertical_)
      second->SetPosition(track->GetX(), end + half);
    else
      second->SetPosition(end + half, track->GetY());
    second->Invalidate();
  }
}

void ScrollBar::NotifyScroll() {
  // The info lives on this stack frame, so the message must be sent and not posted: a posted one
  // would be handled after the frame is gone.
  ScrollInfo info{position_, page_, total_};
  MessageRecord record;
  SendMessage(MakeMessage(&record, target_, EV_SCROLL_CHANGED, reinterpret_cast<intptr_t>(&info)));
}

void ScrollBar::CreateArrow(ImageRef image, bool first, int32_t message) {
  Canvas* track = GetTrack();
  if (!track) return;
  int32_t& slot = first ? firstButton_ : secondButton_;
  // The old arrow goes first and its slot is cleared, so if the new button cannot be registered
  // the bar has no arrow at that end rather than a stale handle.
  if (Button* old = FindPart<Button>(*this, slot)) DeleteObject(old, false);
  slot = 0;
  auto* button = new Button();
  if (!RegisterObject(button)) {
    delete button;
    return;
  }
  MessageRecord click;
  button->Create(&image, MakeMessage(&click, target_, message), 0, OBJF_PIXEL_HIT);
  button->SetZ(track->GetZ() + 0.1);
  track->AddChild(button, kScrollPartLink);
  if (track->IsVisible()) button->Show();
  slot = button->GetHandle();
  // The step of -1 fails the test in SetStep, so the target's step survives.
  SetScrollInfo(position_, page_, total_, -1.0);
  // Placed also while the bar has no total yet.
  PlaceButtons();
}

void ScrollBar::CreateUpButton(ImageRef image) {
  if (vertical_) CreateArrow(image, true, EV_SCROLL_UP);
}

void ScrollBar::CreateDownButton(ImageRef image) {
  if (vertical_) CreateArrow(image, false, EV_SCROLL_DOWN);
}

void ScrollBar::CreateLeftButton(ImageRef image) {
  if (!vertical_) CreateArrow(image, true, EV_SCROLL_LEFT);
}

void ScrollBar::CreateRightButton(ImageRef image) {
  if (!vertical_) CreateArrow(image, false, EV_SCROLL_RIGHT);
}

void ScrollBar::SetTrackSkin(ImageRef image) {
  // The plain back colour would otherwise show wherever the skin does not cover the track.
  if (Canvas* track = GetTrack()) track->SetBackColour(kTransparent);
  trackSkin_ = image;
  Redraw();
}

void ScrollBar::SetThumbSkin(ImageRef image) {
  if (Canvas* thumb = GetThumb()) {
    // On a vertical bar the image's width becomes the thumb's thickness, which SetScrollInfo then
    // keeps, as it changes only the length.
    const int32_t width = image.sourceWidth, height = TruncateToInt(thumb->GetHeight());
    thumb->ResizeBuffer(width, height);
    thumb->SetSize(width, height);
    thumb->SetBackColour(kTransparent);
  }
  thumbSkin_ = image;
  Redraw();
}

void ScrollBar::SetThumbPattern(ImageRef image) {
  // An existing pattern only changes its image; its handle and its link to the thumb stay.
  if (Sprite* pattern = GetPattern()) {
    pattern->SetImage(&image, true);
    return;
  }
  Canvas* thumb = GetThumb();
  if (!thumb) return;
  Sprite* pattern = CreateSprite(&image);
  if (!pattern) return;
  // Placed and stacked before it is linked, because from then on it follows the thumb.
  pattern->SetPosition(thumb->GetX(), thumb->GetY());
  pattern->SetZ(thumb->GetZ() + 0.5);
  if (thumb->IsVisible()) pattern->Show();
  pattern->Invalidate();
  thumb->AddChild(pattern, kScrollPatternLink);
  pattern_ = pattern->GetHandle();
}

void ScrollBar::SetSize(double width, double height) {
  Canvas* track = GetTrack();
  if (!track) return;
  // The given size covers the arrows too: a vertical bar of 200 with two arrows of 16 leaves a
  // track of 168.
  const double length =
      Along(width, height) - ButtonLength(GetFirstButton()) - ButtonLength(GetSecondButton());
  // The negated test also turns away a NaN length.
  if (!(length > 0)) return;
  const int32_t along = TruncateToInt(length);
  const int32_t thickness = TruncateToInt(vertical_ ? width : height);
  if (vertical_) {
    track->ResizeBuffer(thickness, along);
    track->SetSize(thickness, along);
  } else {
    track->ResizeBuffer(along, thickness);
    track->SetSize(along, thickness);
  }
  track->Invalidate();
  // The thumb's length and place depend on the track, so the stored values are laid out again.
  // With a total of 0 that call returns early, hence the separate PlaceButtons.
  SetScrollInfo(position_, page_, total_, -1.0);
  PlaceButtons();
}

void ScrollBar::SetThumbState(int32_t state) {
  thumbState_ = state;
  Redraw();
}

// Adds the pointer's move to the thumb's present near edge and runs the layout formula of
// SetScrollInfo backwards. Moves with the pointer beyond either end of the track are ignored.
void ScrollBar::DragThumb(const MessageRecord& record) {
  const InputState input = InputOf(record);
  const double pointer = vertical_ ? input.y : input.x;
  const double move = vertical_ ? input.dy : input.dx;
  const double start = TrackStart(), end = TrackEnd();
  if (pointer < start || pointer > end) return;
  // When everything fits, position 0 is still stored and reported.
  double position = 0;
  if (total_ > page_) {
    // A track no longer than the thumb leaves the thumb no room to move.
    const double room = TrackLength() - GetThumbLength();
    if (!(room > 0)) return;
    Canvas* thumb = GetThumb();
    if (!thumb) return;
    const double nearEdge = vertical_ ? thumb->GetTop() : thumb->GetLeft();
    // With the track starting at 0, a room of 175, page 50 and total 400, an edge at 87.5 moved by
    // 10 gives 97.5 * 350 / 175 = 195.
    position = (nearEdge + move - start) * (total_ - page_) / room;
    position = std::clamp(position, 0.0, total_ - page_);
  }
  SetScrollInfo(position, page_, total_, -1.0);
  NotifyScroll();
}

void ScrollBar::PressTrack(const MessageRecord& record) {
  const InputState input = InputOf(record);
  const double trackLength = TrackLength();
  if (!(trackLength > 0)) return;
  const double pointer = vertical_ ? input.y : input.x;
  // The pressed point's share of the track becomes the same share of the total: 50 along a track
  // of 200 with total 400 gives position 100.
  double position = std::trunc((pointer - TrackStart()) * total_ / trackLength);
  // The upper limit comes first: when the page exceeds the total it is negative, and the next test
  // brings the position back to 0. That test is negated to catch NaN as well.
  if (position > total_ - page_) position = total_ - page_;
  if (!(position >= 0)) position = 0;
  SetScrollInfo(position, page_, total_, -1.0);
  NotifyScroll();
}

int32_t ScrollBar::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case SCROLLBAR_THUMB_ENTER:
      SetThumbState(1);
      return 1;
    case SCROLLBAR_THUMB_LEAVE:
      SetThumbState(0);
      return 1;
    case SCROLLBAR_THUMB_DOWN:
      SetThumbState(2);
      return 1;
    case SCROLLBAR_THUMB_CLICK:
      // After a click the pointer is still over the thumb, so it returns to hover and not to
      // normal.
      SetThumbState(1);
      return 1;
    case SCROLLBAR_THUMB_DRAG:
      DragThumb(*record);
      return 1;
    case SCROLLBAR_TRACK_DOWN:
      PressTrack(*record);
      return 1;
    default:
      return Control::HandleMessage(record);
  }
}
