// Turns the window system's input events into the window messages the
// program reads: mouse messages with signed client coordinates and the MK_
// key-state word, the wheel in steps of 120 with its point on the screen, key
// messages with virtual keys and the lParam flags word, and WM_CHAR bytes in
// GBK (a two-byte character as its lead byte, then its trail byte). Real
// events and scripted ones both come through here. Internal to the display.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"
#include "platform/msg/Message.h"

namespace plat::display {

struct WindowMessage {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

// What the translation needs to know of the window the event belongs to.
struct TranslateTarget {
  bool doubleClicks = false;  // presses may become WM_xBUTTONDBLCLK
  bool captured = false;      // the window holds the mouse capture
  SIZE client;                // client size in pixels
  POINT screenOrigin;         // screen position of the client's top left
};

// Windows' defaults: the second press must come within this time and this
// many pixels of the first to make a double click.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kDoubleClickSlop = 2;

class InputTranslator {
 public:
  using LogFn = std::function<void(const std::string&)>;
  explicit InputTranslator(LogFn log = nullptr) : log_(std::move(log)) {}

  // Appends the messages `e` gives (none for events of other kinds). A
  // WM_SETCURSOR among them has wParam 0; the caller puts the window there.
  void Translate(const SDL_Event& e, const TranslateTarget& target, uint32_t nowMs,
                 std::vector<WindowMessage>& out);
  // Forgets held keys and buttons and any pending double click (the window
  // lost the keyboard focus).
  void ResetState();

  // GetKeyState's answer: high bit while down, low bit toggled by presses.
  int16_t KeyState(uint32_t vk) const;
  bool IsDown(uint32_t vk) const { return vk < 256 && (keys_[vk] & 0x80) != 0; }
  // The last pointer position seen, in client coordinates.
  POINT LastClientPoint() const { return lastPoint_; }

  // The key-state word of mouse messages for the held buttons and keys.
  uint32_t MouseKeyFlags() const;

  // The WM_CHAR bytes of UTF-8 text; characters with no GBK form (and bytes
  // that are no UTF-8) are dropped with a log line.
  void AppendTextChars(std::string_view utf8, std::vector<WindowMessage>& out);

 private:
  void SetKey(uint32_t vk, uint32_t sideVk, bool down);
  void Mouse(const SDL_Event& e, const TranslateTarget& target, uint32_t nowMs,
             std::vector<WindowMessage>& out);
  void Key(const SDL_KeyboardEvent& e, std::vector<WindowMessage>& out);
  void Log(const std::string& line) const;

  LogFn log_;
  std::array<uint8_t, 256> keys_{};  // 0x80 down, 0x01 toggled
  POINT lastPoint_;
  struct Press {
    bool armed = false;
    uint8_t button = 0;
    uint32_t time = 0;
    POINT at;
  } lastPress_;
};

}  // namespace plat::display
