/*
 * Checks the key table in both directions: from an SDL symbol and scancode to a virtual-key code,
 * scan code and extended flag, and from a virtual-key code back to an SDL scancode. One array of
 * hand-written rows drives the forward and the backward test, so a row added there is checked both
 * ways. The other tests pin the VK constants to plain numbers and cover lookups where symbol and
 * place disagree or the key is unknown. The lookups are called directly, with no display open.
 */
#include "platform/display/KeyTable.h"

#include <gtest/gtest.h>

#include "platform/display/InputTranslator.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"

namespace plat::display {
namespace {

// The virtual-key codes and keyboard scan codes written out by value, as the
// program's code compares them, independently of the table's constants.
struct KeyCase {
  const char* name;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  // Not unique: both Shifts are 0x10 and both Enters 0x0D, so this number alone does not pick out
  // one row.
  uint32_t vk;
  uint8_t scan;
  // Tells apart keys that share a scan code: 0x1D is left Ctrl without it and right Ctrl with it,
  // 0x47 is keypad 7 without it and Home with it.
  bool extended;
};

// Letters and digits have their ASCII code as virtual key (0x41 is 'A', 0x30 is '0'). Scan codes
// follow the place on the keyboard instead, so 0 comes after 9: 0x0A, then 0x0B.
const KeyCase kKeyCases[] = {
    {"A", SDLK_a, SDL_SCANCODE_A, 0x41, 0x1E, false},
    {"C", SDLK_c, SDL_SCANCODE_C, 0x43, 0x2E, false},
    {"V", SDLK_v, SDL_SCANCODE_V, 0x56, 0x2F, false},
    {"Z", SDLK_z, SDL_SCANCODE_Z, 0x5A, 0x2C, false},
    {"0", SDLK_0, SDL_SCANCODE_0, 0x30, 0x0B, false},
    {"1", SDLK_1, SDL_SCANCODE_1, 0x31, 0x02, false},
    {"9", SDLK_9, SDL_SCANCODE_9, 0x39, 0x0A, false},
    {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08, 0x0E, false},
    {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 0x09, 0x0F, false},
    {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D, 0x1C, false},
    {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true},
    {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B, 0x01, false},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20, 0x39, false},
    {"Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21, 0x49, true},
    {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, true},
    {"End", SDLK_END, SDL_SCANCODE_END, 0x23, 0x4F, true},
    {"Home", SDLK_HOME, SDL_SCANCODE_HOME, 0x24, 0x47, true},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25, 0x4B, true},
    {"Up", SDLK_UP, SDL_SCANCODE_UP, 0x26, 0x48, true},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27, 0x4D, true},
    {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28, 0x50, true},
    {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D, 0x52, true},
    {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E, 0x53, true},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, 0x70, 0x3B, false},
    {"F5", SDLK_F5, SDL_SCANCODE_F5, 0x74, 0x3F, false},
    {"F10", SDLK_F10, SDL_SCANCODE_F10, 0x79, 0x44, false},
    {"F11", SDLK_F11, SDL_SCANCODE_F11, 0x7A, 0x57, false},
    {"F12", SDLK_F12, SDL_SCANCODE_F12, 0x7B, 0x58, false},
    {"left Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10, 0x2A, false},
    {"right Shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10, 0x36, false},
    {"left Ctrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11, 0x1D, false},
    {"right Ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11, 0x1D, true},
    {"left Alt", SDLK_LALT, SDL_SCANCODE_LALT, 0x12, 0x38, false},
    {"right Alt", SDLK_RALT, SDL_SCANCODE_RALT, 0x12, 0x38, true},
    {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, 0x67, 0x47, false},
    {"keypad *", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37, false},
    {"minus", SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD, 0x0C, false},
    {"comma", SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC, 0x33, false},
};

TEST(KeyTable, GivesTheVirtualKeyAndScanCodeOfEachKey) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VirtualKeyOf(c.sym, c.scancode), c.vk);
    const KeyRow* row = FindKeyRow(c.scancode);
    // Fatal, because the next two lines read through the pointer. It ends the whole test, so rows
    // after a missing one go unchecked.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->scan, c.scan);
    EXPECT_EQ(row->extended, c.extended);
  }
}

TEST(KeyTable, TheConstantsAreTheValuesTheProgramCompares) {
  // The program tests keys by number (8, 9, 13, 27, 37-40, 46, 'C', 'V').
  EXPECT_EQ(VK_BACK, 8u);
  EXPECT_EQ(VK_TAB, 9u);
  EXPECT_EQ(VK_RETURN, 13u);
  EXPECT_EQ(VK_ESCAPE, 27u);
  EXPECT_EQ(VK_LEFT, 37u);
  EXPECT_EQ(VK_UP, 38u);
  EXPECT_EQ(VK_RIGHT, 39u);
  EXPECT_EQ(VK_DOWN, 40u);
  EXPECT_EQ(VK_DELETE, 46u);
  EXPECT_EQ(VK_CONTROL, 0x11u);
  EXPECT_EQ(VK_SHIFT, 0x10u);
  // F1 is 0x70, so 0x70 + 11 = 0x7B has to be F12, as in the rows above.
  EXPECT_EQ(VK_F1 + 11, 0x7Bu);
}

TEST(KeyTable, LettersFollowTheLayoutOtherKeysTheirPlace) {
  // On a French layout the key in the place of Q types 'a': it is key A.
  EXPECT_EQ(VirtualKeyOf(SDLK_a, SDL_SCANCODE_Q), 0x41u);
  // A letter key whose symbol is no Latin letter keeps its place's code.
  EXPECT_EQ(VirtualKeyOf(0x444, SDL_SCANCODE_F), 0x46u);
  // A key the table does not know gives no code.
  EXPECT_EQ(VirtualKeyOf(SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY), 0u);
}

TEST(KeyTable, EveryScriptedKeyMapsBackToItsCode) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    const SDL_Scancode sc = ScancodeForVirtualKey(c.vk);
    // The row lookup below is read through without a null check, so an unknown scancode must stop
    // the test here.
    ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN);
    // Compares codes and not scancodes, since the way back is not one to one: 0x0D may lead to
    // either Enter key.
    EXPECT_EQ(FindKeyRow(sc)->vk, c.vk);
  }
  // VK_RSHIFT names one side, unlike the 0x10 of both Shift rows, so here an exact scancode can be
  // expected.
  EXPECT_EQ(ScancodeForVirtualKey(VK_RSHIFT), SDL_SCANCODE_RSHIFT);
  EXPECT_EQ(ScancodeForVirtualKey(0xFF), SDL_SCANCODE_UNKNOWN);
}

}  // namespace
}  // namespace plat::display
