/*
 * Turns described input into SDL events and plays timed lists of it against a window in virtual
 * time. InjectInput has ToSdlEvents build the events, then hands them one by one to the backend of
 * the calling thread's display. InputScript only records events, each stamped with the time last
 * set by At. PlayInputScript advances the clock to each step's time and injects the step, emptying
 * the message queue through DispatchPending after each advance and each injection. All this
 * belongs on the thread that opened the display, because the context is looked up by thread.
 */
#include "platform/display/InputScript.h"

#include <SDL.h>

#include <cstring>

#include "platform/display/DisplayInternal.h"
#include "platform/display/KeyTable.h"
#include "platform/display/VirtualKeys.h"

namespace plat {

namespace {

using display::Context;
using display::ThisThreadContext;

uint8_t SdlButton(MouseButton b) {
  switch (b) {
    case MouseButton::Middle:
      return SDL_BUTTON_MIDDLE;
    case MouseButton::Right:
      return SDL_BUTTON_RIGHT;
    default:
      return SDL_BUTTON_LEFT;
  }
}

// The key symbol SDL reports for a key on a US layout.
SDL_Keycode SymbolOf(SDL_Scancode sc) {
  // SDL numbers the letters in a row, so C is A + 2 and gives 'c'. The digits run from 1 to 9 with
  // 0 after them, which is why 0 has its own case.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'a' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  return SDL_SCANCODE_TO_KEYCODE(sc);
}

// The SDL events one input event stands for; false when there are none.
bool ToSdlEvents(const display::Window& w, const InputEvent& in, std::vector<SDL_Event>& out) {
  SDL_Event e;
  // SDL_Event is a union, so clearing all of it makes the fields not set below, such as key
  // modifiers, read as zero.
  std::memset(&e, 0, sizeof e);
  e.common.timestamp = SDL_GetTicks();
  switch (in.kind) {
    case InputKind::MouseMove:
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = w.id;
      e.motion.x = in.x;
      e.motion.y = in.y;
      break;
    case InputKind::ButtonDown:
    case InputKind::ButtonUp:
      e.type = in.kind == InputKind::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = w.id;
      e.button.button = SdlButton(in.button);
      e.button.state = in.kind == InputKind::ButtonDown ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = in.x;
      e.button.y = in.y;
      break;
    case InputKind::Wheel:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = w.id;
      e.wheel.y = in.steps;
      e.wheel.preciseY = static_cast<float>(in.steps);
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      e.wheel.mouseX = in.x;
      e.wheel.mouseY = in.y;
      break;
    case InputKind::KeyDown:
    case InputKind::KeyUp: {
      const SDL_Scancode sc = display::ScancodeForVirtualKey(in.vk);
      // A virtual key without a scancode has no SDL event, so the caller gets false and nothing is
      // injected.
      if (sc == SDL_SCANCODE_UNKNOWN) return false;
      e.type = in.kind == InputKind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = w.id;
      e.key.state = in.kind == InputKind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
      e.key.repeat = in.kind == InputKind::KeyDown && in.repeat ? 1 : 0;
      e.key.keysym.scancode = sc;
      e.key.keysym.sym = SymbolOf(sc);
      break;
    }
    case InputKind::Text: {
      // SDL carries at most 31 bytes an event; cut between characters.
      size_t i = 0;
      // The cut moves back while the byte after it is a continuation byte (10xxxxxx). Eleven
      // 3-byte characters make 33 bytes: n starts at 31, byte 31 is inside a character, byte 30
      // starts one, so the events carry 30 and 3 bytes.
      while (i < in.text.size()) {
        size_t n = std::min<size_t>(in.text.size() - i, sizeof e.text.text - 1);
        while (n > 0 && i + n < in.text.size() && (static_cast<uint8_t>(in.text[i + n]) & 0xC0) == 0x80) --n;
        // Reached only when malformed text has a run of continuation bytes longer than the cut can
        // step back over. Cutting at full length keeps the loop moving; with n at 0 it would never
        // end.
        if (n == 0) n = std::min<size_t>(in.text.size() - i, sizeof e.text.text - 1);
        SDL_Event t;
        // Also terminates the text: at most 31 of the 32 bytes are overwritten.
        std::memset(&t, 0, sizeof t);
        t.type = SDL_TEXTINPUT;
        t.text.windowID = w.id;
        std::memcpy(t.text.text, in.text.data() + i, n);
        out.push_back(t);
        i += n;
      }
      // Empty text yields no event and counts as not expressible.
      return !out.empty();
    }
    case InputKind::FocusGained:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_FOCUS_GAINED);
      break;
    case InputKind::FocusLost:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_FOCUS_LOST);
      break;
    case InputKind::PointerEnter:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_ENTER);
      break;
    case InputKind::PointerLeave:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_LEAVE);
      break;
    case InputKind::Resize:
      // A resize is two events of the same size; the second is added by the common push_back at
      // the end.
      out.push_back(display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_RESIZED, in.width, in.height));
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_SIZE_CHANGED, in.width, in.height);
      break;
    case InputKind::Minimize:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_MINIMIZED);
      break;
    case InputKind::Restore:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_RESTORED);
      break;
    case InputKind::Expose:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_EXPOSED);
      break;
    case InputKind::Close:
      e = display::MakeWindowEvent(w.id, SDL_WINDOWEVENT_CLOSE);
      break;
  }
  out.push_back(e);
  return true;
}

// These kinds claim that the window itself has changed. On the SDL backend a real window exists
// that would not have changed, so InjectInput refuses them there.
bool IsWindowChange(InputKind k) {
  return k == InputKind::Resize || k == InputKind::Minimize || k == InputKind::Restore ||
         k == InputKind::Expose;
}

}  // namespace

// False can also come after part of the events went in, when a long text is split and the window
// disappears on the way.
bool InjectInput(HWND wnd, const InputEvent& event) {
  Context* ctx = ThisThreadContext();
  display::Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  if (ctx->kind == DisplayBackend::Sdl && IsWindowChange(event.kind)) return false;
  std::vector<SDL_Event> events;
  if (!ToSdlEvents(*w, event, events)) return false;
  // Taken before the loop, since w may dangle once the first event is handled.
  const uint32_t id = w->id;
  for (const SDL_Event& e : events) {
    // An earlier event may have destroyed the window.
    if (!ctx->FindById(id)) return false;
    ctx->backend->Inject(e);
  }
  return true;
}

// Times are not sorted or checked. Steps play in the order added, so a step at 50 placed after one
// at 100 is injected right after it, at 100.
InputScript& InputScript::At(uint32_t ms) {
  now_ = ms;
  return *this;
}

// The builder methods all end here, so each step takes the time in force when it was added.
InputScript& InputScript::Add(const InputEvent& event) {
  steps_.push_back({now_, event});
  return *this;
}

namespace {

InputEvent MakeEvent(InputKind kind, int32_t x = 0, int32_t y = 0) {
  InputEvent e(kind);
  e.x = x;
  e.y = y;
  return e;
}

}  // namespace

InputScript& InputScript::Move(int32_t x, int32_t y) {
  return Add(MakeEvent(InputKind::MouseMove, x, y));
}

InputScript& InputScript::Down(MouseButton button, int32_t x, int32_t y) {
  InputEvent e = MakeEvent(InputKind::ButtonDown, x, y);
  e.button = button;
  return Add(e);
}

InputScript& InputScript::Up(MouseButton button, int32_t x, int32_t y) {
  InputEvent e = MakeEvent(InputKind::ButtonUp, x, y);
  e.button = button;
  return Add(e);
}

// Two steps with the same time. PlayInputScript still empties the queue between them, so the
// window handles the press before the release is injected.
InputScript& InputScript::Click(MouseButton button, int32_t x, int32_t y) {
  return Down(button, x, y).Up(button, x, y);
}

InputScript& InputScript::Wheel(int32_t steps, int32_t x, int32_t y) {
  InputEvent e = MakeEvent(InputKind::Wheel, x, y);
  e.steps = steps;
  return Add(e);
}

InputScript& InputScript::KeyDown(uint32_t vk, bool repeat) {
  InputEvent e = MakeEvent(InputKind::KeyDown);
  e.vk = vk;
  e.repeat = repeat;
  return Add(e);
}

InputScript& InputScript::KeyUp(uint32_t vk) {
  InputEvent e = MakeEvent(InputKind::KeyUp);
  e.vk = vk;
  return Add(e);
}

InputScript& InputScript::Key(uint32_t vk) {
  return KeyDown(vk).KeyUp(vk);
}

InputScript& InputScript::Text(const std::string& utf8) {
  InputEvent e = MakeEvent(InputKind::Text);
  e.text = utf8;
  return Add(e);
}

// The text must not be null and ends at its first zero byte; the std::string form can carry more.
InputScript& InputScript::Text(const char8_t* utf8) {
  return Text(std::string(reinterpret_cast<const char*>(utf8)));
}

InputScript& InputScript::Focus(bool gained) {
  return Add(MakeEvent(gained ? InputKind::FocusGained : InputKind::FocusLost));
}

InputScript& InputScript::Pointer(bool entered) {
  return Add(MakeEvent(entered ? InputKind::PointerEnter : InputKind::PointerLeave));
}

InputScript& InputScript::Resize(int32_t width, int32_t height) {
  InputEvent e = MakeEvent(InputKind::Resize);
  e.width = width;
  e.height = height;
  return Add(e);
}

InputScript& InputScript::Minimize() {
  return Add(MakeEvent(InputKind::Minimize));
}

InputScript& InputScript::Restore() {
  return Add(MakeEvent(InputKind::Restore));
}

InputScript& InputScript::Expose() {
  return Add(MakeEvent(InputKind::Expose));
}

InputScript& InputScript::Close() {
  return Add(MakeEvent(InputKind::Close));
}

int DispatchPending(int* exitCode) {
  // A loop that keeps posting to itself would never end; a test would hang.
  constexpr int kMaxMessages = 1000000;
  int n = 0;
  MSG msg;
  // The count is tested first, so that at the limit no message is taken off the queue and then
  // lost. Messages posted by handlers during the loop are dispatched in the same call.
  while (n < kMaxMessages && PeekMessage(&msg, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Quitting returns -1 in place of the count, even if messages were dispatched before it;
      // whatever is still queued stays there.
      if (exitCode) *exitCode = static_cast<int>(msg.wParam);
      return -1;
    }
    DispatchMessage(&msg);
    ++n;
  }
  if (n == kMaxMessages) display::Log("DispatchPending stopped after %d messages", n);
  return n;
}

bool RunFor(VirtualClock& clock, uint32_t ms, uint32_t stepMs) {
  // A step of 0 would never move the clock, and the loop would not end.
  if (stepMs == 0) stepMs = 1;
  // Empties the queue before time moves, so RunFor with 0 ms still dispatches what is waiting.
  if (DispatchPending() < 0) return false;
  for (uint32_t done = 0; done < ms;) {
    // The last step is shortened to end exactly on ms: 10 ms in steps of 4 go 4, 4, 2.
    const uint32_t step = std::min(stepMs, ms - done);
    clock.Advance(step);
    done += step;
    if (DispatchPending() < 0) return false;
  }
  return true;
}

bool PlayInputScript(HWND wnd, const InputScript& script, VirtualClock& clock, uint32_t stepMs) {
  if (stepMs == 0) stepMs = 1;
  // Script times count from here, so one script can be played again later on the same clock.
  const uint64_t start = clock.MonotonicMs();
  for (const ScriptStep& step : script.Steps()) {
    const uint64_t at = start + step.atMs;
    while (clock.MonotonicMs() < at) {
      // Never passes the step's time: for a step at 10 with stepMs 4 the clock goes 4, 4, 2 and
      // the event is injected at 10, not 12.
      clock.Advance(std::min<uint64_t>(stepMs, at - clock.MonotonicMs()));
      if (DispatchPending() < 0) return false;
    }
    // The result is ignored: a step that cannot be injected, say because the window is gone, is
    // skipped and the script goes on.
    InjectInput(wnd, step.event);
    if (DispatchPending() < 0) return false;
  }
  return true;
}

}  // namespace plat
