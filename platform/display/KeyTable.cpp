/*
 * Maps SDL keys to Windows virtual keys and back, from one constant table with a row for each
 * supported physical key. A lookup by scan code goes through an index that is built from the table
 * on first use, while the reverse lookup scans the table itself. Letters and digits that the
 * keyboard layout produces take precedence over the table, which answers for the other keys by
 * their position. Nothing changes once the index is built, so calls may come in any order.
 */
#include "platform/display/KeyTable.h"

#include <array>

#include "platform/display/VirtualKeys.h"

namespace plat::display {

namespace {

constexpr uint32_t VK_OEM_102 = 0xE2;  // the extra key left of Z on ISO keyboards

// The columns are SDL's scan code, the virtual key, the left or right virtual key (0 where the key
// has no such pair), the hardware scan code and the extended flag. The hardware code alone doesn't
// identify a key: Insert and keypad 0 both have 0x52 and differ in the flag. Row order matters
// where a virtual key occurs twice, because the reverse lookup takes the first match: Return
// stands before keypad Enter, and each left modifier before its right one.
constexpr KeyRow kKeys[] = {
    // Letters, in scan-code order of their rows.
    {SDL_SCANCODE_A, 'A', 0, 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0, 0x30, false},
    {SDL_SCANCODE_C, 'C', 0, 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0, 0x20, false},
    {SDL_SCANCODE_E, 'E', 0, 0x12, false},
    {SDL_SCANCODE_F, 'F', 0, 0x21, false},
    {SDL_SCANCODE_G, 'G', 0, 0x22, false},
    {SDL_SCANCODE_H, 'H', 0, 0x23, false},
    {SDL_SCANCODE_I, 'I', 0, 0x17, false},
    {SDL_SCANCODE_J, 'J', 0, 0x24, false},
    {SDL_SCANCODE_K, 'K', 0, 0x25, false},
    {SDL_SCANCODE_L, 'L', 0, 0x26, false},
    {SDL_SCANCODE_M, 'M', 0, 0x32, false},
    {SDL_SCANCODE_N, 'N', 0, 0x31, false},
    {SDL_SCANCODE_O, 'O', 0, 0x18, false},
    {SDL_SCANCODE_P, 'P', 0, 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0, 0x10, false},
    {SDL_SCANCODE_R, 'R', 0, 0x13, false},
    {SDL_SCANCODE_S, 'S', 0, 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0, 0x14, false},
    {SDL_SCANCODE_U, 'U', 0, 0x16, false},
    {SDL_SCANCODE_V, 'V', 0, 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0, 0x11, false},
    {SDL_SCANCODE_X, 'X', 0, 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0, 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0, 0x2C, false},
    // The digit row.
    {SDL_SCANCODE_1, '1', 0, 0x02, false},
    {SDL_SCANCODE_2, '2', 0, 0x03, false},
    {SDL_SCANCODE_3, '3', 0, 0x04, false},
    {SDL_SCANCODE_4, '4', 0, 0x05, false},
    {SDL_SCANCODE_5, '5', 0, 0x06, false},
    {SDL_SCANCODE_6, '6', 0, 0x07, false},
    {SDL_SCANCODE_7, '7', 0, 0x08, false},
    {SDL_SCANCODE_8, '8', 0, 0x09, false},
    {SDL_SCANCODE_9, '9', 0, 0x0A, false},
    {SDL_SCANCODE_0, '0', 0, 0x0B, false},
    // Editing and control keys.
    {SDL_SCANCODE_RETURN, VK_RETURN, 0, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0, 0x39, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0, 0x3A, false},
    // Punctuation keys of a US layout.
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0, 0x35, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0, 0x56, false},
    // Function keys.
    {SDL_SCANCODE_F1, VK_F1 + 0, 0, 0x3B, false},
    {SDL_SCANCODE_F2, VK_F1 + 1, 0, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0, 0x3D, false},
    {SDL_SCANCODE_F4, VK_F1 + 3, 0, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0, 0x3F, false},
    {SDL_SCANCODE_F6, VK_F1 + 5, 0, 0x40, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0, 0x41, false},
    {SDL_SCANCODE_F8, VK_F1 + 7, 0, 0x42, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0, 0x43, false},
    {SDL_SCANCODE_F10, VK_F1 + 9, 0, 0x44, false},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0, 0x57, false},
    {SDL_SCANCODE_F12, VK_F1 + 11, 0, 0x58, false},
    // The navigation block: the extended twins of the keypad's keys.
    {SDL_SCANCODE_INSERT, VK_INSERT, 0, 0x52, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0, 0x53, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0, 0x47, true},
    {SDL_SCANCODE_END, VK_END, 0, 0x4F, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0, 0x49, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0, 0x51, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0, 0x4B, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0, 0x4D, true},
    {SDL_SCANCODE_UP, VK_UP, 0, 0x48, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0, 0x50, true},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0, 0x45, false},
    // The numeric keypad.
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0, 0x1C, true},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0 + 0, 0, 0x52, false},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0, 0x4F, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0, 0x51, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0, 0x4B, false},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0, 0x4D, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0, 0x47, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0, 0x49, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0, 0x53, false},
    // Modifiers: messages carry the shared code, GetKeyState also the side.
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU, 0x38, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0, 0x5B, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0, 0x5D, true},
};

// Rows indexed by scan code, built once.
const std::array<const KeyRow*, SDL_NUM_SCANCODES>& RowsByScancode() {
  // A function-local static is initialised on the first call, and the language makes that safe
  // even when threads race to it.
  static const auto rows = [] {
    // The braces null every slot, so a scan code without a row reads as a null pointer.
    std::array<const KeyRow*, SDL_NUM_SCANCODES> r{};
    // The loop variable has to be a reference: the index stores addresses of rows in the table,
    // which live as long as the program, whereas a copy would be gone after its iteration. If two
    // rows had the same scan code, the later one would win.
    for (const KeyRow& k : kKeys) r[k.scancode] = &k;
    return r;
  }();
  return rows;
}

}  // namespace

// Null means that the table has no such key, so callers must test the result. A returned row is
// shared constant data and is not to be freed.
const KeyRow* FindKeyRow(SDL_Scancode scancode) {
  // The range test comes before the indexing because the array access itself checks nothing; the
  // count is one past the last slot.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return nullptr;
  return RowsByScancode()[scancode];
}

// Combines the layout's key code with the physical position. On a French layout the key at the US
// Q position reports 'a' and gives 'A', while the unshifted key at the US 1 position reports '&',
// passes both range tests and gets '1' from its row. The result is 0 when neither source knows the
// key.
uint32_t VirtualKeyOf(SDL_Keycode sym, SDL_Scancode scancode) {
  // SDL names letter keys by their lower-case character, but virtual keys use the capital: 'a'
  // (0x61) becomes 0x41.
  if (sym >= 'a' && sym <= 'z') return static_cast<uint32_t>(sym - 'a' + 'A');
  // Keypad digits don't match here, since SDL gives them key codes outside the ASCII range; they
  // reach the table and become VK_NUMPAD0 to VK_NUMPAD0 + 9.
  if (sym >= '0' && sym <= '9') return static_cast<uint32_t>(sym);
  const KeyRow* row = FindKeyRow(scancode);
  return row ? row->vk : 0;
}

// Goes by the table's US positions and takes no account of the current layout, so 'A' gives
// SDL_SCANCODE_A even where that key types another letter.
SDL_Scancode ScancodeForVirtualKey(uint32_t vk) {
  // Side-specific codes occur in this column alone: VK_RSHIFT finds the right Shift key here.
  for (const KeyRow& k : kKeys)
    if (k.sideVk == vk) return k.scancode;
  // Shared codes resolve to the first row that has them, so VK_SHIFT gives the left Shift key and
  // VK_RETURN the main Return key.
  for (const KeyRow& k : kKeys)
    if (k.vk == vk) return k.scancode;
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace plat::display
