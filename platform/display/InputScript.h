// Scripted input for tests: window-system events described without the
// window system, fed through the same translation as real ones, in virtual
// time and frame by frame.
//
//   plat::VirtualClock clock;
//   plat::ScopedClock use(&clock);
//   plat::ScopedDisplay display({.backend = plat::DisplayBackend::Headless});
//   HWND wnd = plat::CreateDisplayWindow({.width = 640, .height = 480}, proc);
//   plat::InputScript script;
//   script.At(0).Move(10, 10).At(100).Click(plat::MouseButton::Left, 10, 10)
//         .At(200).Text(u8"中").Key(plat::VK_RETURN);
//   plat::PlayInputScript(wnd, script, clock);   // every message dispatched
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/msg/Message.h"

namespace plat {

enum class MouseButton : uint8_t { Left, Middle, Right };

enum class InputKind : uint8_t {
  MouseMove,
  ButtonDown,
  ButtonUp,
  Wheel,  // `steps` notches, positive away from the user
  KeyDown,
  KeyUp,
  Text,  // UTF-8 text as typed or committed by an input method
  FocusGained,
  FocusLost,
  PointerEnter,
  PointerLeave,
  Resize,    // the user resized the window to width x height
  Minimize,  // the user minimised the window
  Restore,
  Expose,  // the window system lost the window's pixels
  Close,   // the user asked the window to close
};

struct InputEvent {
  explicit InputEvent(InputKind k = InputKind::MouseMove) : kind(k) {}
  InputKind kind;
  int32_t x = 0, y = 0;  // client coordinates (any sign)
  MouseButton button = MouseButton::Left;
  int32_t steps = 0;
  uint32_t vk = 0;      // KeyDown/KeyUp: the virtual key
  bool repeat = false;  // KeyDown: the key was held and repeats
  std::string text;
  int32_t width = 0, height = 0;
};

// Hands one event to the display as the window system would: the headless
// backend translates it at once, the SDL backend queues it in SDL's event
// queue (window changes such as Resize only on the headless backend). False
// when the window is no display window or the event cannot be expressed.
bool InjectInput(HWND wnd, const InputEvent& event);

struct ScriptStep {
  uint32_t atMs = 0;  // from the start of the script
  InputEvent event;
};

// A list of steps, built in time order.
class InputScript {
 public:
  // Later steps happen at `ms` after the start.
  InputScript& At(uint32_t ms);
  InputScript& Add(const InputEvent& event);
  InputScript& Move(int32_t x, int32_t y);
  InputScript& Down(MouseButton button, int32_t x, int32_t y);
  InputScript& Up(MouseButton button, int32_t x, int32_t y);
  InputScript& Click(MouseButton button, int32_t x, int32_t y);
  InputScript& Wheel(int32_t steps, int32_t x, int32_t y);
  InputScript& KeyDown(uint32_t vk, bool repeat = false);
  InputScript& KeyUp(uint32_t vk);
  InputScript& Key(uint32_t vk);
  // Text of any length, cut into events on character boundaries.
  InputScript& Text(const std::string& utf8);
  InputScript& Text(const char8_t* utf8);
  InputScript& Focus(bool gained);
  InputScript& Pointer(bool entered);
  InputScript& Resize(int32_t width, int32_t height);
  InputScript& Minimize();
  InputScript& Restore();
  InputScript& Expose();
  InputScript& Close();

  const std::vector<ScriptStep>& Steps() const { return steps_; }

 private:
  uint32_t now_ = 0;
  std::vector<ScriptStep> steps_;
};

// Dispatches what the calling thread's queue holds now (posted messages,
// paints, due timers) without blocking. Returns the number dispatched, or -1
// when WM_QUIT was retrieved (`exitCode` gets its code).
int DispatchPending(int* exitCode = nullptr);

// Runs the script against the window in virtual time: the clock moves from
// its current time in steps of `stepMs`; each step of the script is injected
// when its time is reached, and after every step of the clock all pending
// messages are dispatched, so timers on the window fire in between as they
// would in real time. Stops early when WM_QUIT is retrieved (false).
bool PlayInputScript(HWND wnd, const InputScript& script, VirtualClock& clock, uint32_t stepMs = 1);
// Moves virtual time on by `ms` in steps, dispatching as it goes.
bool RunFor(VirtualClock& clock, uint32_t ms, uint32_t stepMs = 1);

}  // namespace plat
