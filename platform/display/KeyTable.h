// The written table from window-system keys to virtual-key codes and the
// keyboard scan codes that key messages carry in lParam. Internal to the
// display: it names SDL's key identifiers.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace plat::display {

struct KeyRow {
  SDL_Scancode scancode;
  uint32_t vk;      // what WM_KEYDOWN carries (VK_SHIFT for either shift)
  uint32_t sideVk;  // the left/right code GetKeyState also answers; 0 for none
  uint8_t scan;     // the keyboard's scan code
  bool extended;    // the extended-key bit
};

// The row of a physical key; null for keys the program has no code for.
const KeyRow* FindKeyRow(SDL_Scancode scancode);
// The virtual key of a key event: letters and digits follow the keyboard
// layout (the key that types 'a' is 'A'), every other key its position.
// 0 for a key with no code.
uint32_t VirtualKeyOf(SDL_Keycode sym, SDL_Scancode scancode);
// The key that produces `vk` (a left/right code picks its side), for
// scripted input; SDL_SCANCODE_UNKNOWN when none.
SDL_Scancode ScancodeForVirtualKey(uint32_t vk);

}  // namespace plat::display
