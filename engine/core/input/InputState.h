// The input module's state record: the pointer, buttons, hovered and focused
// objects, the last key and the last character. Every input event carries a
// snapshot of it in its record's p2, which objects read (a drag moves an
// object by dx and dy), so the layout is fixed here for both sides.
#pragma once

#include <cstddef>
#include <cstdint>

// InputState::flags.
inline constexpr uint32_t INPUT_LBUTTON_HELD = 0x10;
inline constexpr uint32_t INPUT_RBUTTON_HELD = 0x20;
inline constexpr uint32_t INPUT_HOVER_SHOWN = 0x10000;
inline constexpr uint32_t INPUT_MBUTTON_HELD = 0x80000;
inline constexpr uint32_t INPUT_KEY_HELD = 0x100000;

struct InputState {
  int32_t x = 0;  // pointer position in scene coordinates
  int32_t y = 0;
  int32_t dx = 0;  // change of x and y in the last pointer message
  int32_t dy = 0;
  uint32_t flags = 0;     // INPUT_ bits
  int32_t hovered = 0;    // handle of the object under the pointer; 0 none
  int32_t focused = 0;    // handle of the object with the keyboard focus; 0 none
  uint32_t keyFlags = 0;  // flags word of the last key message
  uint32_t keyDown = 0;   // virtual key of the last press; cleared when it is released
  uint32_t keyUp = 0;     // virtual key of the last release; cleared when it is pressed again
  uint32_t repeat = 0;    // repeat count of the last key message
  // The last character: its first byte and, for a two-byte GBK character,
  // its second (0 for a single-byte character).
  uint8_t character[2] = {0, 0};
};
static_assert(offsetof(InputState, x) == 0 && offsetof(InputState, y) == 4 && offsetof(InputState, dx) == 8 &&
              offsetof(InputState, dy) == 12 && offsetof(InputState, flags) == 16 &&
              offsetof(InputState, hovered) == 20 && offsetof(InputState, focused) == 24 &&
              offsetof(InputState, keyFlags) == 28 && offsetof(InputState, keyDown) == 32 &&
              offsetof(InputState, keyUp) == 36 && offsetof(InputState, repeat) == 40 &&
              offsetof(InputState, character) == 44);
static_assert(sizeof(InputState) == 48, "eleven words and two character bytes, padded to a word");
