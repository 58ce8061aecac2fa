/*
 * Converts SDL mouse, keyboard and text events into Windows window messages, appended to the
 * caller's list. Translate picks the path by event type. Button and key events first update the
 * table keys_ through SetKey and then build their message from it, so the flags already include
 * the event in hand. Key states, toggles and the last press carry over between calls, so events
 * must be passed in the order they happened. Text leaves that state alone and becomes one WM_CHAR
 * for each GBK byte.
 */
#include "platform/display/InputTranslator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/display/KeyTable.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"
#include "platform/text/Gbk.h"

namespace plat::display {

namespace {

// Both halves are cut to 16 bits, so a signed value can sit in the high one: a wheel delta of -120
// becomes 0xFF88 and gives 0xFF880000 with no flags.
constexpr WPARAM MakeWParam(uint32_t low, uint32_t high) {
  return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

struct ButtonCodes {
  uint32_t vk;
  UINT down, up, dblclk;
};

// Null for buttons other than these three; Mouse then drops the event without recording it.
const ButtonCodes* CodesOf(uint8_t sdlButton) {
  static constexpr ButtonCodes kLeft{VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
  static constexpr ButtonCodes kRight{VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};
  static constexpr ButtonCodes kMiddle{VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return &kLeft;
    case SDL_BUTTON_RIGHT:
      return &kRight;
    case SDL_BUTTON_MIDDLE:
      return &kMiddle;
    default:
      return nullptr;
  }
}

// Right and bottom edges are outside: with a width of 640, x = 639 is in and 640 is not.
bool Inside(const TranslateTarget& t, POINT p) {
  return p.x >= 0 && p.y >= 0 && p.x < t.client.cx && p.y < t.client.cy;
}

// Bytes of the UTF-8 sequence starting at text[i], 0 when it is malformed.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto b = static_cast<uint8_t>(text[i]);
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  // Covers a byte that cannot start a sequence as well as a sequence cut off by the end of the
  // text.
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

uint32_t CodePointOf(std::string_view seq) {
  const auto b0 = static_cast<uint8_t>(seq[0]);
  if (seq.size() == 1) return b0;
  // Expects a whole sequence as measured by Utf8SequenceLength. The shift leaves the lead byte's
  // payload bits: for E4 B8 AD the mask is 0x7F >> 3 = 0x0F, giving 4, then 0x138, then 0x4E2D.
  uint32_t cp = b0 & (0x7F >> seq.size());
  for (size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (static_cast<uint8_t>(seq[k]) & 0x3F);
  return cp;
}

}  // namespace

void InputTranslator::Log(const std::string& line) const {
  if (log_) log_(line);
}

int16_t InputTranslator::KeyState(uint32_t vk) const {
  if (vk >= 256) return 0;
  // Bit 15 is "down", which makes the result negative, and bit 0 the toggle: a key held with its
  // toggle on gives 0x8001.
  uint16_t v = (keys_[vk] & 0x80 ? 0x8000 : 0) | (keys_[vk] & 0x01);
  return static_cast<int16_t>(v);
}

uint32_t InputTranslator::MouseKeyFlags() const {
  uint32_t f = 0;
  if (IsDown(VK_LBUTTON)) f |= MK_LBUTTON;
  if (IsDown(VK_RBUTTON)) f |= MK_RBUTTON;
  if (IsDown(VK_SHIFT)) f |= MK_SHIFT;
  if (IsDown(VK_CONTROL)) f |= MK_CONTROL;
  if (IsDown(VK_MBUTTON)) f |= MK_MBUTTON;
  return f;
}

void InputTranslator::ResetState() {
  for (auto& k : keys_) k &= 0x01;  // toggles stay, as the keyboard's lights do
  // Keeps a click after the reset from pairing with one before it into a double click.
  lastPress_ = Press{};
}

// In keys_, bit 7 means down and bit 0 is the toggle. The side code is set before the shared one,
// whose state is worked out from both sides.
void InputTranslator::SetKey(uint32_t vk, uint32_t sideVk, bool down) {
  auto set = [&](uint32_t code, bool on) {
    if (code == 0 || code >= 256) return;
    // The toggle flips only on the change from up to down, so a repeating key does not flicker it.
    if (on && !(keys_[code] & 0x80)) keys_[code] ^= 0x01;
    keys_[code] = static_cast<uint8_t>((keys_[code] & 0x01) | (on ? 0x80 : 0));
  };
  set(sideVk, down);
  // A shared modifier code stays down while the key of the other side is.
  bool shared = down;
  // With both Shift keys held, releasing the left one leaves VK_RSHIFT down, so VK_SHIFT stays
  // down too.
  auto sideDown = [&](uint32_t a, uint32_t b) { return IsDown(a) || IsDown(b); };
  if (vk == VK_SHIFT) shared = sideDown(VK_LSHIFT, VK_RSHIFT);
  if (vk == VK_CONTROL) shared = sideDown(VK_LCONTROL, VK_RCONTROL);
  if (vk == VK_MENU) shared = sideDown(VK_LMENU, VK_RMENU);
  // Without a side code the side entries were not updated and say nothing about this event, so the
  // event itself decides.
  if (sideVk == 0) shared = down;
  set(vk, shared);
}

void InputTranslator::Translate(const SDL_Event& e, const TranslateTarget& target, uint32_t nowMs,
                                std::vector<WindowMessage>& out) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      Mouse(e, target, nowMs, out);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      Key(e.key, out);
      break;
    case SDL_TEXTINPUT:
      AppendTextChars(std::string_view(e.text.text, strnlen(e.text.text, sizeof e.text.text)), out);
      break;
    default:
      break;
  }
}

void InputTranslator::Mouse(const SDL_Event& e, const TranslateTarget& target, uint32_t nowMs,
                            std::vector<WindowMessage>& out) {
  if (e.type == SDL_MOUSEWHEEL) {
    // Undoes SDL's flipped direction, so that positive again means away from the user.
    int32_t steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
    if (steps == 0) return;
    // The delta has to fit a signed 16-bit half: 300 steps would be 36000 and are held at 32767.
    int32_t delta = std::clamp(steps * WHEEL_DELTA, -32768, 32767);
    // Windows gives the wheel's point on the screen.
    const LPARAM at =
        MakePointLParam(target.screenOrigin.x + e.wheel.mouseX, target.screenOrigin.y + e.wheel.mouseY);
    out.push_back({WM_MOUSEWHEEL, MakeWParam(MouseKeyFlags(), static_cast<uint16_t>(delta)), at});
    return;
  }
  const POINT p = e.type == SDL_MOUSEMOTION ? POINT{e.motion.x, e.motion.y} : POINT{e.button.x, e.button.y};
  lastPoint_ = p;
  // Without the capture, the window sees the pointer only over its client area.
  const bool delivered = target.captured || Inside(target, p);
  const LPARAM at = MakePointLParam(p.x, p.y);
  if (e.type == SDL_MOUSEMOTION) {
    if (!delivered) return;
    // Lets the window choose its cursor before it sees the move; under capture this is left out.
    if (!target.captured) out.push_back({WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)});
    out.push_back({WM_MOUSEMOVE, MouseKeyFlags(), at});
    return;
  }
  const ButtonCodes* codes = CodesOf(e.button.button);
  if (!codes) return;
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // Done before the delivery check, so a button pressed or released outside the window is still
  // tracked though no message is sent.
  SetKey(codes->vk, 0, down);
  if (!delivered) return;
  if (!down) {
    out.push_back({codes->up, MouseKeyFlags(), at});
    return;
  }
  UINT msg = codes->down;
  const Press& last = lastPress_;
  // The unsigned subtraction stays right when the millisecond counter wraps: a press at 0xFFFFFFF0
  // and one at 0x10 are 32 ms apart.
  if (target.doubleClicks && last.armed && last.button == e.button.button &&
      nowMs - last.time < kDoubleClickMs && std::abs(p.x - last.at.x) <= kDoubleClickSlop &&
      std::abs(p.y - last.at.y) <= kDoubleClickSlop) {
    msg = codes->dblclk;
    // Disarmed, so a third quick press is a plain one again and a fourth can make the next double
    // click.
    lastPress_ = Press{};
  } else {
    lastPress_ = Press{true, e.button.button, nowMs, p};
  }
  if (!target.captured) out.push_back({WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, static_cast<uint16_t>(msg))});
  out.push_back({msg, MouseKeyFlags(), at});
}

void InputTranslator::Key(const SDL_KeyboardEvent& e, std::vector<WindowMessage>& out) {
  const uint32_t vk = VirtualKeyOf(e.keysym.sym, e.keysym.scancode);
  if (vk == 0) return;
  const KeyRow* row = FindKeyRow(e.keysym.scancode);
  const bool down = e.type == SDL_KEYDOWN;
  // Must be read before SetKey marks the key as down. SDL's repeat flag also counts, which covers
  // a key held across ResetState.
  const bool wasDown = IsDown(vk) || e.repeat != 0;
  SetKey(vk, row ? row->sideVk : 0, down);
  // Read after SetKey, so Alt's own press has alt set and its release does not; the release is
  // still a system key through the vk test.
  const bool alt = IsDown(VK_MENU), ctrl = IsDown(VK_CONTROL);
  // Alt combinations (without Ctrl, which makes AltGr), the Alt key itself and
  // F10 are system keys, as the window menu takes them.
  const bool sys = vk == VK_MENU || vk == VK_F10 || (alt && !ctrl);
  // Becomes the high half of lParam, above a repeat count of 1. A key with scan code 0x1E gives
  // 0x001E0001 when first pressed and 0xC01E0001 when released. A key without a row has scan code
  // 0.
  uint32_t flags = row ? row->scan : 0;
  if (row && row->extended) flags |= KF_EXTENDED;
  if (alt) flags |= KF_ALTDOWN;
  // This bit tells that the key was down before, which holds for any release.
  if (!down || wasDown) flags |= KF_REPEAT;
  if (!down) flags |= KF_UP;
  const LPARAM lParam = static_cast<LPARAM>(1u | (flags << 16));
  if (!down) {
    out.push_back({sys ? WM_SYSKEYUP : WM_KEYUP, vk, lParam});
    return;
  }
  out.push_back({sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam});
  if (sys) return;
  // The control characters that typing these keys gives; text input never
  // carries them.
  uint32_t ch = 0;
  // Ctrl+A gives 1 and Ctrl+Z gives 26. With Ctrl held, Backspace, Tab and Escape give no
  // character.
  if (ctrl) {
    if (vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
    if (vk == VK_RETURN) ch = 0x0A;
  } else {
    if (vk == VK_RETURN) ch = 0x0D;
    if (vk == VK_BACK) ch = 0x08;
    if (vk == VK_TAB) ch = 0x09;
    if (vk == VK_ESCAPE) ch = 0x1B;
  }
  if (ch != 0) out.push_back({WM_CHAR, ch, lParam});
}

void InputTranslator::AppendTextChars(std::string_view utf8, std::vector<WindowMessage>& out) {
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = Utf8SequenceLength(utf8, i);
    if (n == 0) {
      char line[64];
      std::snprintf(line, sizeof line, "text input: dropped byte 0x%02X that is no UTF-8",
                    static_cast<uint8_t>(utf8[i]));
      Log(line);
      // Only the one bad byte is skipped and reading resumes at the next, so 'A', 0xFF, 'B' still
      // yields A and B.
      ++i;
      continue;
    }
    const std::string_view seq = utf8.substr(i, n);
    // Advanced before the conversion, so a character that is dropped does not stall the loop.
    i += n;
    std::string gbk;
    if (!Utf8ToGbk(seq, gbk) || gbk.empty() || gbk.size() > 2) {
      char line[80];
      std::snprintf(line, sizeof line, "text input: dropped character U+%04X, which has no GBK form",
                    CodePointOf(seq));
      Log(line);
      continue;
    }
    // A two-byte character arrives as two messages, lead byte first: U+4E2D gives 0xD6, then 0xD0.
    // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended in wParam.
    for (char b : gbk) out.push_back({WM_CHAR, static_cast<uint8_t>(b), 1});
  }
}

}  // namespace plat::display
