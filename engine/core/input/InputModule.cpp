/*
 * Turns pointer, button, key and character input into events for a sink object and for the hovered
 * or focused object. A change to state_ comes before the event that reports it, because SendEvent
 * copies state_ into an input record at that moment. Pointer handlers go through
 * UpdateMousePosition, and UpdateHover picks the object that later button events address. Update
 * covers what no window message reports: elapsed hover time, objects changing under a still
 * pointer, a focused object that vanished, and the pointer crossing the window edge. Records go
 * out through TakeRecord and PostRecord and come back through ReleaseInputEvent.
 */
#include "engine/core/input/InputModule.h"

#include "engine/core/image/ObjectFlags.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/BaseObject.h"
#include "engine/objects/module/ObjectModule.h"

InputModule::InputModule(const InputModuleTimes& times)
    : hoverDelay_(times.hoverDelayMs),
      doubleClickTime_(times.doubleClickMs),
      cursor_(plat::LoadCursor(nullptr, plat::IDC_ARROW)) {
  OfferService<InputModule>(this);
  // The object layer reaches the module through its own interface.
  OfferService<InputServices>(this);
}

InputModule::~InputModule() = default;

bool InputModule::Init() {
  SetInterval(INPUT_MODULE_INTERVAL_MS);
  return true;
}

void InputModule::Shutdown() {
  // Frees only the records kept here; one still in flight belongs to its message.
  spare_.clear();
}

int32_t InputModule::OnMessage(int32_t code, intptr_t param, intptr_t /*sender*/) {
  switch (code) {
    case EM_RELEASE_INPUT_EVENT:
      // The message parameter carries ownership of the record, so it must be adopted exactly once.
      ReleaseInputEvent(AdoptRecord<InputEventRecord>(param));
      break;
    case EM_ENABLE_INPUT:
      inputEnabled_ = true;
      break;
    case EM_DISABLE_INPUT:
      inputEnabled_ = false;
      break;
    default:
      break;
  }
  return MODULE_MESSAGE_UNKNOWN;
}

// ---- Helpers ----------------------------------------------------------------

ObjectModule* InputModule::Objects() const {
  // Looked up on each call and not cached, so callers must handle null while no object module is
  // offered.
  return FindService<ObjectModule>();
}

BaseObject* InputModule::FindObject(int32_t handle) const {
  if (handle == 0) return nullptr;
  ObjectModule* objects = Objects();
  return objects ? objects->FindByHandle(handle) : nullptr;
}

plat::HWND InputModule::Window() const {
  GameCore* core = GetCore();
  auto* window = core ? static_cast<plat::HWND>(core->GetWindow()) : nullptr;
  return window && plat::IsDisplayWindow(window) ? window : nullptr;
}

// Adds the view's top-left corner: with the view at (300, 20), client (100, 50) becomes scene
// (400, 70). Without an object module the point comes back unchanged.
plat::POINT InputModule::ToScene(plat::POINT client) const {
  ObjectModule* objects = Objects();
  if (!objects) return client;
  const plat::RECT view = objects->GetViewRect();
  return {client.x + view.left, client.y + view.top};
}

bool InputModule::IsShownAndDrawn(const BaseObject* object) const {
  return object && object->IsVisible() && object->IsDrawn();
}

std::unique_ptr<InputEventRecord> InputModule::TakeRecord() {
  std::unique_ptr<InputEventRecord> record;
  if (spare_.empty()) {
    record = std::make_unique<InputEventRecord>();
  } else {
    // A reused record is reset to defaults below, so nothing from its last delivery leaks into the
    // next one. SendEvent relies on this for plain events, where it sets only target and message.
    record = std::move(spare_.back());
    spare_.pop_back();
    *record = InputEventRecord{};
  }
  return record;
}

bool InputModule::PostRecord(std::unique_ptr<InputEventRecord> record) {
  // The record belongs to the message once it is posted; a post that fails
  // leaves it here.
  if (PostMessageWithRecord(MODULE_ID_OBJECT, EM_INPUT_EVENT, record) == 0) {
    ReleaseInputEvent(std::move(record));
    return false;
  }
  ++inFlight_;
  return true;
}

void InputModule::ReleaseInputEvent(std::unique_ptr<InputEventRecord> record) {
  if (!record) return;
  if (inFlight_ > 0) --inFlight_;
  // Beyond the limit the record is not stored and is freed when the parameter goes out of scope.
  if (spare_.size() < INPUT_SPARE_RECORDS) spare_.push_back(std::move(record));
}

// The result says whether there was a receiver, not whether a post succeeded. OnLButtonDown uses
// it to choose between a double click and a second press.
bool InputModule::SendEvent(int32_t event, int32_t handle) {
  BaseObject* object = FindObject(handle);
  if (!object) return false;
  if (!IsInputEvent(event)) {
    std::unique_ptr<InputEventRecord> record = TakeRecord();
    record->record.target = handle;
    record->record.message = event;
    PostRecord(std::move(record));
    return true;
  }
  bool any = false;
  int position = 0;
  // `position` is the search cursor that FindNextHandler advances; it must start at 0 and be kept
  // between calls for the loop to reach the next handler.
  while (const MessageRecord* handler = object->FindNextHandler(event, &position)) {
    any = true;
    std::unique_ptr<InputEventRecord> record = TakeRecord();
    record->state = state_;
    // A handler that gave no p2 of its own receives the state snapshot; the
    // record carries it, so it lives as long as the delivery.
    record->record = MakeSubscriptionDelivery(*handler, reinterpret_cast<intptr_t>(&record->state));
    // Moving the unique_ptr leaves the record at the same heap address, so the pointer to its
    // state stored above stays valid.
    PostRecord(std::move(record));
  }
  return any;
}

// The sink's records are posted first. When the sink is also `handle`, that object gets the event
// twice.
void InputModule::SendToSinkAnd(int32_t event, int32_t handle) {
  SendEvent(event, sink_);
  SendEvent(event, handle);
}

// ---- Periodic work ------------------------------------------------------------

void InputModule::Update() {
  // Runs first, so a queued enable or disable message already applies to the checks below.
  DispatchMessages();
  const uint32_t now = GetLastUpdateTime();
  if (hadUpdate_) {
    // Skipped on the first update, which has no earlier time to subtract. With a 500 ms delay and
    // 100 ms steps, the fifth update after the last move brings the sum to 500 and raises
    // EV_HOVER. INPUT_HOVER_SHOWN then stops it repeating until a move or a button clears the
    // flag.
    hoverElapsed_ += now - previousUpdate_;
    if (hoverElapsed_ >= hoverDelay_ && !(state_.flags & INPUT_HOVER_SHOWN)) {
      SendToSinkAnd(EV_HOVER, state_.hovered);
      state_.flags |= INPUT_HOVER_SHOWN;
    }
  }
  previousUpdate_ = now;
  hadUpdate_ = true;

  // Objects that move, appear or vanish under a still pointer get their
  // enter and leave events.
  if (!(state_.flags & INPUT_LBUTTON_HELD)) {
    if (ObjectModule* objects = Objects()) {
      BaseObject* under = objects->PickAt(client_.x, client_.y);
      if (state_.hovered != 0) {
        BaseObject* hovered = objects->FindByHandle(state_.hovered);
        // IsShownAndDrawn rejects null, so IsActive is reached only for an object that still
        // exists. The resent move lets UpdateHover do the actual leave and enter, and does nothing
        // while input is disabled.
        if (!under || !IsShownAndDrawn(hovered) || !hovered->IsActive() || under != hovered)
          ResendMouseMove();
      } else if (under && IsShownAndDrawn(under) && under->IsActive()) {
        ResendMouseMove();
      }
    }
  }

  // A focused object that is gone, hidden or not drawn would otherwise go on being the target of
  // key and wheel events.
  if (state_.focused != 0 && !IsShownAndDrawn(FindObject(state_.focused))) SetFocusObject(0);

  if (plat::HWND window = Window()) {
    const bool inside = plat::IsPointerInWindow(window);
    if (inside && !pointerInside_) {
      pointerInside_ = true;
      UpdateCursor();
      SendEvent(EV_WINDOW_MOUSE_ENTER, sink_);
    } else if (!inside && pointerInside_) {
      pointerInside_ = false;
      SendToSinkAnd(EV_WINDOW_MOUSE_LEAVE, state_.hovered);
    }
  }
}

// ---- Pointer ------------------------------------------------------------------

void InputModule::UpdateMousePosition(plat::POINT& point) {
  client_ = point;
  point = ToScene(point);
  hoverElapsed_ = 0;
  // The change is measured in the scene, so a scrolled view counts as movement even when the
  // pointer stays still in the window. From scene (390, 70) to (400, 70) gives dx 10 and dy 0.
  state_.dx = point.x - state_.x;
  state_.dy = point.y - state_.y;
  state_.x = point.x;
  state_.y = point.y;
  if (state_.dx == 0 && state_.dy == 0) return;
  if (state_.flags & INPUT_HOVER_SHOWN) {
    SendToSinkAnd(EV_HOVER_END, state_.hovered);
    state_.flags &= ~INPUT_HOVER_SHOWN;
  }
}

void InputModule::OnMouseMove(int32_t x, int32_t y, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  const bool moved = state_.dx != 0 || state_.dy != 0;
  // While the left button is held, moves become drags to the object hovered at the press, and
  // hover tracking stops even when nothing moved. The left button takes precedence over the right.
  if (state_.flags & INPUT_LBUTTON_HELD) {
    if (moved) SendToSinkAnd(EV_LBUTTON_DRAG, state_.hovered);
    return;
  }
  if ((state_.flags & INPUT_RBUTTON_HELD) && moved) {
    SendToSinkAnd(EV_RBUTTON_DRAG, state_.hovered);
    return;
  }
  SendEvent(EV_MOUSE_MOVE, sink_);
  UpdateHover(x, y);
}

void InputModule::ResendMouseMove() {
  OnMouseMove(client_.x, client_.y, 0);
}

void InputModule::UpdateHover(int32_t x, int32_t y) {
  ObjectModule* objects = Objects();
  if (!objects) return;
  BaseObject* under = objects->PickAt(x, y);
  if (!under) {
    if (state_.hovered != 0) ClearHover();
    return;
  }
  const int32_t handle = under->GetHandle();
  if (handle == state_.hovered) {
    SendEvent(EV_MOUSE_MOVE, handle);
    return;
  }
  // The hovered object does not change while a button is held.
  if (state_.flags & (INPUT_LBUTTON_HELD | INPUT_RBUTTON_HELD)) return;
  // Reaching another object cancels a pending double click, so two presses on different objects do
  // not pair up.
  pressArmed_ = false;
  SendEvent(EV_MOUSE_LEAVE, state_.hovered);
  // Outside the modal object the old object stays recorded as hovered, so
  // later moves repeat its leave.
  if (!IsInModalScope(handle)) return;
  state_.hovered = handle;
  SendEvent(EV_MOUSE_ENTER, handle);
  SendEvent(EV_MOUSE_MOVE, handle);
}

void InputModule::ClearHover() {
  SendEvent(EV_MOUSE_LEAVE, state_.hovered);
  state_.hovered = 0;
}

bool InputModule::IsPointInObject(int32_t x, int32_t y, int32_t handle) const {
  BaseObject* object = FindObject(handle);
  return object && object->HitTest(x, y) != 0;
}

// Not const, because a stale modal handle is dropped here, when it is next checked, and not when
// the object disappears.
bool InputModule::IsInModalScope(int32_t handle) {
  if (modal_ == 0) return true;
  ObjectModule* objects = Objects();
  if (!objects) return false;
  BaseObject* modal = objects->FindByHandle(modal_);
  if (!IsShownAndDrawn(modal)) {
    modal_ = 0;
    return true;
  }
  return modal->Contains(handle) != 0;
}

// ---- Buttons ------------------------------------------------------------------

void InputModule::OnLButtonDown(int32_t x, int32_t y, uint32_t /*flags*/) {
  // Comes before the input check, so EV_FIRST_PRESS goes out even while input is disabled.
  // OnKillFocus rearms it.
  if (!firstPressSent_) {
    SendToSinkAnd(EV_FIRST_PRESS, state_.hovered);
    firstPressSent_ = true;
  }
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  state_.flags |= INPUT_LBUTTON_HELD;
  state_.flags &= ~INPUT_HOVER_SHOWN;
  const uint32_t now = GetLastUpdateTime();
  // The unsigned subtraction stays right when the clock wraps. With a 500 ms limit, presses at
  // 1000 and 1400 on the same scene point pair up, while 1000 and 1500 do not, since 500 is not
  // below 500. A double click disarms detection, so a third quick press starts afresh.
  if (pressArmed_ && now - lastPressTime_ < doubleClickTime_ && point.x == lastPressX_ &&
      point.y == lastPressY_) {
    pressArmed_ = false;
    // A receiver that takes no double clicks gets a second press instead.
    if (!SendEvent(EV_LBUTTON_DBLCLK, sink_)) SendEvent(EV_LBUTTON_DOWN, sink_);
    if (!SendEvent(EV_LBUTTON_DBLCLK, state_.hovered)) SendEvent(EV_LBUTTON_DOWN, state_.hovered);
  } else {
    pressArmed_ = true;
    lastPressTime_ = now;
    lastPressX_ = point.x;
    lastPressY_ = point.y;
    SendToSinkAnd(EV_LBUTTON_DOWN, state_.hovered);
  }
  // Posted after the press events. A press over no object passes 0 and so takes the focus away.
  SetFocusObject(state_.hovered);
}

void InputModule::OnLButtonUp(int32_t x, int32_t y, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  // Must be cleared before UpdateHover at the end, which refuses to change the hovered object
  // while a button is held.
  state_.flags &= ~(INPUT_LBUTTON_HELD | INPUT_HOVER_SHOWN);
  SendEvent(EV_LBUTTON_UP, sink_);
  SendEvent(EV_BUTTON_RELEASED, sink_);
  SendEvent(EV_LBUTTON_UP, state_.hovered);
  // A click needs the release to land on the object hovered since the press; dragging off it and
  // letting go gives only the button-up event.
  if (IsPointInObject(point.x, point.y, state_.hovered)) {
    SendEvent(EV_LBUTTON_CLICK, state_.hovered);
    SendEvent(EV_BUTTON_RELEASED, state_.hovered);
  }
  UpdateHover(x, y);
}

void InputModule::OnLButtonDblClk(int32_t x, int32_t y, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  state_.flags &= ~(INPUT_LBUTTON_HELD | INPUT_HOVER_SHOWN);
  // Both events are sent whether or not the receiver handles double clicks, unlike the pairing in
  // OnLButtonDown.
  SendEvent(EV_LBUTTON_DBLCLK, sink_);
  SendEvent(EV_LBUTTON_DOWN, sink_);
  SendEvent(EV_LBUTTON_DBLCLK, state_.hovered);
  SendEvent(EV_LBUTTON_DOWN, state_.hovered);
}

void InputModule::OnRButtonDown(int32_t x, int32_t y, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  state_.flags |= INPUT_RBUTTON_HELD;
  state_.flags &= ~INPUT_HOVER_SHOWN;
  SendToSinkAnd(EV_RBUTTON_DOWN, state_.hovered);
}

void InputModule::OnRButtonUp(int32_t x, int32_t y, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  state_.flags &= ~(INPUT_RBUTTON_HELD | INPUT_HOVER_SHOWN);
  SendEvent(EV_RBUTTON_UP, sink_);
  SendEvent(EV_BUTTON_RELEASED, sink_);
  SendEvent(EV_RBUTTON_UP, state_.hovered);
  // The same click rule as for the left button. Hover is not refreshed here; the next move or
  // Update notices a different object under the pointer.
  if (IsPointInObject(point.x, point.y, state_.hovered)) {
    SendEvent(EV_RBUTTON_CLICK, state_.hovered);
    SendEvent(EV_BUTTON_RELEASED, state_.hovered);
  }
}

void InputModule::OnMButtonDown(int32_t x, int32_t y, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  state_.flags &= ~INPUT_HOVER_SHOWN;
  // Press and release raise the same EV_MBUTTON, so the flag is changed before sending and the
  // state snapshot tells them apart.
  state_.flags |= INPUT_MBUTTON_HELD;
  SendToSinkAnd(EV_MBUTTON, state_.hovered);
}

void InputModule::OnMButtonUp(int32_t x, int32_t y, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  state_.flags &= ~(INPUT_MBUTTON_HELD | INPUT_HOVER_SHOWN);
  SendToSinkAnd(EV_MBUTTON, state_.hovered);
}

void InputModule::OnMouseWheel(int32_t x, int32_t y, int32_t delta, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  plat::POINT point{x, y};
  UpdateMousePosition(point);
  // The wheel goes to the focused object, not the one under the pointer; a delta of 0 sends
  // nothing.
  if (delta < 0) SendToSinkAnd(EV_WHEEL_DOWN, state_.focused);
  if (delta > 0) SendToSinkAnd(EV_WHEEL_UP, state_.focused);
}

// ---- Keys and characters --------------------------------------------------------

void InputModule::OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) {
  if (!inputEnabled_) return;
  state_.keyFlags = flags;
  state_.repeat = repeat;
  state_.keyDown = vk;
  state_.flags |= INPUT_KEY_HELD;
  // A key is never recorded as both down and up: pressing 65 sets keyDown to 65, and releasing it
  // sets keyUp to 65 and keyDown to 0.
  if (state_.keyUp == vk) state_.keyUp = 0;
  SendToSinkAnd(EV_KEY_DOWN, state_.focused);
}

void InputModule::OnKeyUp(uint32_t vk, uint32_t repeat, uint32_t flags) {
  if (!inputEnabled_) return;
  state_.keyFlags = flags;
  state_.repeat = repeat;
  state_.keyUp = vk;
  state_.flags &= ~INPUT_KEY_HELD;
  if (state_.keyDown == vk) state_.keyDown = 0;
  SendToSinkAnd(EV_KEY_UP, state_.focused);
}

void InputModule::OnChar(uint32_t code, uint32_t /*repeat*/, uint32_t /*flags*/) {
  if (!inputEnabled_) return;
  // WM_CHAR carries the text's bytes; a larger value is no byte of it.
  if (code > 0xFF) return;
  const auto byte = static_cast<uint8_t>(code);
  // The byte after a lead byte is taken whatever its value, even below 32, so this test must come
  // first. Bytes 0xB0 then 0xA1 send nothing, then one EV_CHAR with both; a lone 65 gives {65, 0}.
  if (pendingLead_ != 0) {
    state_.character[0] = pendingLead_;
    state_.character[1] = byte;
    pendingLead_ = 0;
  } else if (byte > 126) {
    pendingLead_ = byte;
    return;
  } else if (byte < 32) {
    return;
  } else {
    state_.character[0] = byte;
    state_.character[1] = 0;
  }
  SendToSinkAnd(EV_CHAR, state_.focused);
}

// ---- Focus ----------------------------------------------------------------------

int32_t InputModule::SetFocusObject(int32_t handle) {
  ObjectModule* objects = Objects();
  if (!objects) return 0;
  const int32_t target = handle != 0 ? objects->FindFocusable(handle) : 0;
  const int32_t previous = state_.focused;
  // No flags change and no events go out when the focus would stay where it is, for example on
  // repeated presses on one object.
  if (target == previous) return 0;
  if (BaseObject* old = objects->FindByHandle(previous)) {
    old->ClearFlags(OBJF_FOCUSED);
    // Sent before state_.focused changes, so the snapshot still names the old object, while the
    // one for EV_FOCUS_GAINED names the new one.
    SendEvent(EV_FOCUS_LOST, previous);
  }
  state_.focused = target;
  if (BaseObject* gained = objects->FindByHandle(target)) {
    gained->AddFlags(OBJF_FOCUSED);
    SendEvent(EV_FOCUS_GAINED, target);
  }
  return previous;
}

void InputModule::OnKillFocus() {
  SendToSinkAnd(EV_WINDOW_DEACTIVATED, state_.hovered);
  // Ends a press still in progress, so the object does not stay pressed while the window is away.
  if (state_.flags & INPUT_LBUTTON_HELD) SendEvent(EV_LBUTTON_UP, state_.hovered);
  if (state_.flags & INPUT_RBUTTON_HELD) SendEvent(EV_RBUTTON_UP, state_.hovered);
  SendEvent(EV_MOUSE_LEAVE, state_.hovered);
  ClearHover();
  SetFocusObject(0);
  // The system cursor is shown while the window is away, and a later hide
  // must hide it again.
  while (plat::ShowCursor(true) < 0) {
  }
  cursorShown_ = true;
  // Reset only after the events above, which need the hovered and focused handles and the button
  // flags.
  state_ = InputState{};
  client_ = {};
  firstPressSent_ = false;
}

// ---- Sink and cursor ------------------------------------------------------------

int32_t InputModule::SetEventSink(int32_t handle) {
  const int32_t previous = sink_;
  sink_ = handle;
  return previous;
}

void InputModule::AddSinkHandler(int32_t event, const MessageRecord& record) {
  // Acts on the current sink only; handlers added earlier stay with the old object when
  // SetEventSink names another.
  if (BaseObject* sink = FindObject(sink_)) sink->AddHandlerRecord(event, record);
}

void InputModule::RemoveSinkHandler(int32_t event) {
  if (BaseObject* sink = FindObject(sink_)) sink->RemoveHandler(event);
}

void InputModule::UpdateCursor() {
  if (!cursorShown_) return;
  ObjectModule* objects = Objects();
  if (BaseObject* drawn = objects ? objects->FindByName(INPUT_CURSOR_OBJECT) : nullptr) {
    MessageRecord record;
    // Handled at once through a direct call, not posted like the events from SendEvent.
    drawn->HandleMessage(MakeMessage(&record, drawn->GetHandle(), EV_CURSOR_DRAW));
    return;
  }
  plat::SetCursor(cursor_);
}

void InputModule::SetCursorHandle(plat::HCURSOR cursor) {
  // Setting the same cursor again does not bring a hidden one back.
  if (cursor != cursor_) {
    cursor_ = cursor;
    ShowCursor(true);
  }
  UpdateCursor();
}

void InputModule::ShowCursor(bool show) {
  // The system keeps a display counter and shows the cursor while it is 0 or more. Each loop below
  // calls at least once, so without this check repeated calls would push the counter further each
  // time.
  if (show == cursorShown_) return;
  cursorShown_ = show;
  if (show) {
    while (plat::ShowCursor(true) < 0) {
    }
  } else {
    // Counts down until the result is negative: from 2 it takes three calls, giving 1, 0 and -1.
    while (plat::ShowCursor(false) >= 0) {
    }
  }
}
