// Engine module 1005: turns the host window's mouse, keyboard and focus
// messages into engine events addressed to objects. It keeps the pointer and
// button state in an InputState, finds the object under the pointer through
// the object module, and tracks hover, clicks, double clicks, drags, the
// keyboard focus, a modal object and an event sink; it shows the cursor
// either as the system's or as a software cursor object named
// "object_cursor".
//
// An event reaches an object only through the handlers the object
// registered for its code: each delivery is one InputEventRecord (the
// handler's record and a snapshot of the state) posted to the object module
// as EM_INPUT_EVENT, which hands the record back with EM_RELEASE_INPUT_EVENT
// once delivered; returned records are kept for the next events.
//
// The window messages call the On... operations at once; times are the
// module's own update time (GetLastUpdateTime), which advances in steps of
// its 100 ms interval. Objects are named by handle throughout. Everything
// runs on the engine thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/input/InputState.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/objects/model/InputEventRecord.h"
#include "engine/objects/model/InputServices.h"
#include "engine/objects/model/MessageRecord.h"
#include "platform/display/Display.h"

class BaseObject;
class ObjectModule;

inline constexpr uint32_t INPUT_MODULE_INTERVAL_MS = 100;
inline constexpr uint32_t INPUT_MODULE_QUEUE_CAPACITY = 1024;
inline constexpr uint32_t INPUT_HOVER_DELAY_MS = 500;
inline constexpr uint32_t INPUT_DOUBLE_CLICK_MS = 500;
// Returned event records kept for reuse; a burst beyond this is freed.
inline constexpr size_t INPUT_SPARE_RECORDS = 1024;
// The name of the object that draws a software cursor.
inline constexpr char INPUT_CURSOR_OBJECT[] = "object_cursor";

struct InputModuleTimes {
  uint32_t hoverDelayMs = INPUT_HOVER_DELAY_MS;
  uint32_t doubleClickMs = INPUT_DOUBLE_CLICK_MS;
};

class InputModule : public ModuleBase, public InputServices {
 public:
  explicit InputModule(const InputModuleTimes& times = {});
  ~InputModule() override;

  // ---- Module interface ----
  // Sets the 100 ms interval.
  bool Init() override;
  // Frees the kept records.
  void Shutdown() override;
  // Queued messages, the hover timer, the re-check of the object under a
  // still pointer, the focus check, and the pointer entering or leaving the
  // window.
  void Update() override;
  int32_t GetID() const override { return MODULE_ID_INPUT; }
  const char* GetName() const override { return "InputModule"; }
  // EM_RELEASE_INPUT_EVENT takes a delivered record back, EM_ENABLE_INPUT
  // and EM_DISABLE_INPUT switch event sending on and off; answers 1.
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) override;
  uint32_t QueueCapacity() const override { return INPUT_MODULE_QUEUE_CAPACITY; }

  // ---- Window messages (client coordinates, the message's key-state or
  // flags word) ----
  void OnMouseMove(int32_t x, int32_t y, uint32_t flags);
  void OnMouseWheel(int32_t x, int32_t y, int32_t delta, uint32_t flags);
  void OnLButtonDown(int32_t x, int32_t y, uint32_t flags);
  void OnLButtonUp(int32_t x, int32_t y, uint32_t flags);
  void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags);
  void OnRButtonDown(int32_t x, int32_t y, uint32_t flags);
  void OnRButtonUp(int32_t x, int32_t y, uint32_t flags);
  void OnMButtonDown(int32_t x, int32_t y, uint32_t flags);
  void OnMButtonUp(int32_t x, int32_t y, uint32_t flags);
  void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags);
  void OnKeyUp(uint32_t vk, uint32_t repeat, uint32_t flags);
  // One WM_CHAR byte: a byte above 126 waits for the byte after it and the
  // two make one character; bytes below 32 (control codes) are dropped.
  void OnChar(uint32_t code, uint32_t repeat, uint32_t flags);
  // The window lost the keyboard focus (handled also while input is off).
  void OnKillFocus();

  // ---- Objects ----
  // The hit test of the object at a point of the scene; false for handle 0
  // or an object that is gone.
  bool IsPointInObject(int32_t x, int32_t y, int32_t handle) const;
  // True without a modal object; false without an object module; a modal
  // object that is gone, hidden or not drawn is cleared (true); else whether
  // the object is the modal object or lies in its subtree.
  bool IsInModalScope(int32_t handle);
  // Hover tracking at a point of the client area.
  void UpdateHover(int32_t x, int32_t y);
  // The pointer moved to a point of the client area: stores it in scene
  // coordinates with the change, restarts the hover timer, and ends a hover
  // that was shown when the pointer really moved.
  void UpdateMousePosition(plat::POINT& point);
  // A delivered record back from the object module, kept for reuse.
  void ReleaseInputEvent(std::unique_ptr<InputEventRecord> record);
  // A pointer move at the last position, with no flags.
  void ResendMouseMove() override;
  // EV_MOUSE_LEAVE to the hovered object; nothing is hovered afterwards.
  void ClearHover();
  // The software cursor object draws itself, or the system cursor is set.
  void UpdateCursor();
  void SetHoverDelay(uint32_t ms) { hoverDelay_ = ms; }
  // 0 for none.
  void SetModalObject(int32_t handle) override { modal_ = handle; }
  // The object that receives every event besides its natural receiver;
  // returns the previous one.
  int32_t SetEventSink(int32_t handle) override;
  // The nearest focusable object from `handle` up its parents gets the focus
  // (0 for none): OBJF_FOCUSED and EV_FOCUS_LOST / EV_FOCUS_GAINED move.
  // Returns the previous focus, or 0 when nothing changed.
  int32_t SetFocusObject(int32_t handle) override;
  // Stores the system cursor to show (showing the cursor when it changes),
  // then updates the cursor.
  void SetCursorHandle(plat::HCURSOR cursor) override;
  void ShowCursor(bool show) override;
  // Subscriptions on the sink object; nothing without a sink.
  void AddSinkHandler(int32_t event, const MessageRecord& record) override;
  void RemoveSinkHandler(int32_t event) override;
  // Raises `event` on the object: an input event goes once to each of its
  // handlers for that code (true when it has at least one); any other code
  // is posted as the plain record {object, event, 0, 0} (true). False for
  // handle 0, no object module or no such object.
  bool SendEvent(int32_t event, int32_t handle);

  void CopyInputState(InputState* out) const override { *out = state_; }
  const InputState& GetInputState() const { return state_; }
  bool IsInputEnabled() const { return inputEnabled_; }
  int32_t GetModalObject() const { return modal_; }
  int32_t GetEventSink() const { return sink_; }
  plat::HCURSOR GetCursorHandle() const { return cursor_; }
  bool IsCursorShown() const { return cursorShown_; }
  // Records posted and not handed back yet, and records kept for reuse.
  size_t GetRecordsInFlight() const { return inFlight_; }
  size_t GetSpareRecordCount() const { return spare_.size(); }

 private:
  ObjectModule* Objects() const;
  BaseObject* FindObject(int32_t handle) const;
  // The window the kernel was given; null when it is no display window.
  plat::HWND Window() const;
  std::unique_ptr<InputEventRecord> TakeRecord();
  bool PostRecord(std::unique_ptr<InputEventRecord> record);
  // The same event to the sink, then to `handle`.
  void SendToSinkAnd(int32_t event, int32_t handle);
  // Scene coordinates of a client point: the object module's view
  // coordinates, in which objects lie and hit tests are made.
  plat::POINT ToScene(plat::POINT client) const;
  bool IsShownAndDrawn(const BaseObject* object) const;

  uint32_t hoverDelay_;
  uint32_t doubleClickTime_;
  uint8_t pendingLead_ = 0;
  InputState state_;
  // The pointer in client coordinates, as the window last gave it.
  plat::POINT client_;
  int32_t sink_ = 0;
  uint32_t hoverElapsed_ = 0;
  // The last left press that did not end a double click; `pressArmed_`
  // false cancels double-click detection.
  bool pressArmed_ = false;
  uint32_t lastPressTime_ = 0;
  int32_t lastPressX_ = 0;
  int32_t lastPressY_ = 0;
  bool hadUpdate_ = false;
  uint32_t previousUpdate_ = 0;
  plat::HCURSOR cursor_;
  bool cursorShown_ = true;
  bool pointerInside_ = false;
  bool firstPressSent_ = false;
  bool inputEnabled_ = true;
  int32_t modal_ = 0;
  std::vector<std::unique_ptr<InputEventRecord>> spare_;
  size_t inFlight_ = 0;
};
