/*
 * Feeds hand-built SDL events to an InputTranslator and compares the window messages it appends.
 * Small builders fill in the events, Window() describes the receiving window, and the time is a
 * plain argument of Translate, so neither a display nor a clock is needed. The translator carries
 * state from one event to the next (held keys and buttons, toggles, the last press), so the order
 * of events matters and tests that need a clean start build a new translator. Typed text takes a
 * path of its own, from UTF-8 to GBK bytes with one WM_CHAR for each byte.
 */
#include "platform/display/InputTranslator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"

namespace plat::display {

// gtest finds PrintTo by argument-dependent lookup, which does not look into the unnamed namespace
// below, so it has to stay outside. Hex output matches the way the expected values are written.
void PrintTo(const WindowMessage& m, std::ostream* os) {
  *os << "{msg 0x" << std::hex << m.msg << ", w 0x" << m.wParam << ", l 0x" << m.lParam << std::dec << "}";
}

namespace {

using Msgs = std::vector<WindowMessage>;

// Clears the whole union, so a field that a builder leaves unset is 0 and not a leftover byte. The
// timestamp is the same for all events; double clicks are timed by the value passed to Translate.
SDL_Event Blank(uint32_t type) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.common.timestamp = 1;
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e = Blank(SDL_MOUSEMOTION);
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Button(bool down, uint8_t button, int x, int y) {
  SDL_Event e = Blank(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The pointer's client position travels in the event itself. The flipped mark is SDL's sign for
// natural scrolling, where the direction of y is reversed.
SDL_Event Wheel(int y, int mouseX, int mouseY, bool flipped = false) {
  SDL_Event e = Blank(SDL_MOUSEWHEEL);
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = mouseX;
  e.wheel.mouseY = mouseY;
  return e;
}

SDL_Event Key(bool down, SDL_Scancode sc, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e = Blank(down ? SDL_KEYDOWN : SDL_KEYUP);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event Text(const char8_t* utf8) {
  SDL_Event e = Blank(SDL_TEXTINPUT);
  // Copies at most one byte less than the array holds. The event is zeroed, so the text ends in a
  // 0 even when it is cut.
  std::strncpy(e.text.text, reinterpret_cast<const char*>(utf8), sizeof e.text.text - 1);
  return e;
}

// The client area is 200 x 100, so (10, 20) is inside and (250, 50) past the right edge. The
// screen origin is away from (0, 0), so a client point mistaken for a screen point cannot pass by
// chance.
TranslateTarget Window(bool captured = false, bool doubleClicks = false) {
  TranslateTarget t;
  t.captured = captured;
  t.doubleClicks = doubleClicks;
  t.client = {200, 100};
  t.screenOrigin = {300, 400};
  return t;
}

LPARAM At(int x, int y) {
  return MakePointLParam(x, y);
}

// The lParam of WM_SETCURSOR: the hit-test code in the low word and the mouse message that caused
// it in the high word. For a move that is 0x0200 and 1, so 0x02000001.
constexpr LPARAM CursorFor(UINT msg) {
  return MAKELPARAM(HTCLIENT, static_cast<uint16_t>(msg));
}

// One event after another through one translator; each row's messages.
struct Step {
  const char* what;
  SDL_Event event;
  // Given by each row, because a press does not make the translator assume the capture; the
  // window's owner takes it.
  bool captured;
  // Compared whole, so an extra message fails as well as a missing one. An empty list means that
  // the event is dropped.
  Msgs expected;
};

void RunSteps(const std::vector<Step>& steps, bool doubleClicks = false) {
  // One translator serves all rows: each starts with the keys and buttons that the rows above left
  // held, so a row cannot be moved or removed on its own.
  InputTranslator tr;
  uint32_t now = 1000;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Msgs out;
    // Moves the time on by a second before each event, beyond the 500 ms limit, so two presses in
    // a table never pair up as a double click.
    tr.Translate(s.event, Window(s.captured, doubleClicks), now += 1000, out);
    EXPECT_EQ(out, s.expected);
  }
}

TEST(Translator, MouseMessagesCarrySignedClientPointsAndTheKeyStateWord) {
  // Uncaptured moves and presses inside the window are led by a WM_SETCURSOR; releases and
  // captured events are not. The key-state word shows the state after the event, so a press
  // includes its own button and a release does not. The middle press with right button, Shift and
  // Ctrl held carries 0x02 + 0x04 + 0x08 + 0x10 = 0x1E, its release 0x0E.
  RunSteps({
      {"move inside",
       Motion(10, 20),
       false,
       {{WM_SETCURSOR, 0, CursorFor(WM_MOUSEMOVE)}, {WM_MOUSEMOVE, 0, At(10, 20)}}},
      {"left press",
       Button(true, SDL_BUTTON_LEFT, 10, 20),
       false,
       {{WM_SETCURSOR, 0, CursorFor(WM_LBUTTONDOWN)}, {WM_LBUTTONDOWN, MK_LBUTTON, At(10, 20)}}},
      {"captured drag left of and above the window",
       Motion(-5, -7),
       true,
       {{WM_MOUSEMOVE, MK_LBUTTON, At(-5, -7)}}},
      {"captured drag past the right edge", Motion(250, 50), true, {{WM_MOUSEMOVE, MK_LBUTTON, At(250, 50)}}},
      {"outside without the capture: nothing", Motion(-5, -7), false, {}},
      {"captured release outside",
       Button(false, SDL_BUTTON_LEFT, -5, -7),
       true,
       {{WM_LBUTTONUP, 0, At(-5, -7)}}},
      {"Shift", Key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), false, {{WM_KEYDOWN, 0x10, 0x002A0001}}},
      {"Ctrl", Key(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL), false, {{WM_KEYDOWN, 0x11, 0x011D0001}}},
      {"right press with Shift and Ctrl",
       Button(true, SDL_BUTTON_RIGHT, 1, 2),
       false,
       {{WM_SETCURSOR, 0, CursorFor(WM_RBUTTONDOWN)},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT | MK_CONTROL, At(1, 2)}}},
      {"middle press too",
       Button(true, SDL_BUTTON_MIDDLE, 1, 2),
       false,
       {{WM_SETCURSOR, 0, CursorFor(WM_MBUTTONDOWN)},
        {WM_MBUTTONDOWN, MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON, At(1, 2)}}},
      {"middle release",
       Button(false, SDL_BUTTON_MIDDLE, 1, 2),
       false,
       {{WM_MBUTTONUP, MK_RBUTTON | MK_SHIFT | MK_CONTROL, At(1, 2)}}},
      {"Shift up",
       Key(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
       false,
       {{WM_KEYUP, 0x10, LPARAM(0xC02A0001)}}},
      {"right release", Button(false, SDL_BUTTON_RIGHT, 1, 2), false, {{WM_RBUTTONUP, MK_CONTROL, At(1, 2)}}},
      {"a side button has no message", Button(true, SDL_BUTTON_X1, 1, 2), false, {}},
  });
}

TEST(Translator, GetXAndYOfLParamReadTheSignBack) {
  // The packed value is 0xFFF9FFFB; read without the sign, x would be 65531.
  EXPECT_EQ(GET_X_LPARAM(At(-5, -7)), -5);
  EXPECT_EQ(GET_Y_LPARAM(At(-5, -7)), -7);
  // The two ends of the signed 16-bit range, the furthest points that a half of lParam can carry.
  EXPECT_EQ(GET_X_LPARAM(At(32767, -32768)), 32767);
  EXPECT_EQ(GET_Y_LPARAM(At(32767, -32768)), -32768);
}

struct DoubleCase {
  const char* what;
  bool doubleClicks;
  uint8_t firstButton, secondButton;
  // Offset of the second press from the first, which is at (50, 50).
  int dx, dy;
  // Measured from press to press; the release of the first button falls halfway.
  uint32_t gapMs;
  UINT expected;
};

TEST(Translator, ASecondPressSoonAndCloseIsADoubleClickWhenTheWindowAsks) {
  // The cases lie on both sides of each limit: 499 ms pairs and 500 ms does not, two pixels off
  // pairs and three do not. Only the second press is judged.
  const DoubleCase cases[] = {
      {"same pixel after 300 ms", true, SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, 0, 0, 300, WM_LBUTTONDBLCLK},
      {"after 499 ms", true, SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, 0, 0, 499, WM_LBUTTONDBLCLK},
      {"after 500 ms", true, SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, 0, 0, 500, WM_LBUTTONDOWN},
      {"two pixels off", true, SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, 2, -2, 100, WM_LBUTTONDBLCLK},
      {"three pixels off", true, SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, 3, 0, 100, WM_LBUTTONDOWN},
      {"right button", true, SDL_BUTTON_RIGHT, SDL_BUTTON_RIGHT, 0, 0, 100, WM_RBUTTONDBLCLK},
      {"another button", true, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, 0, 0, 100, WM_RBUTTONDOWN},
      {"a window without double clicks", false, SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, 0, 0, 100, WM_LBUTTONDOWN},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, so a press from the case before cannot serve as the first click.
    InputTranslator tr;
    Msgs out;
    const TranslateTarget t = Window(false, c.doubleClicks);
    tr.Translate(Button(true, c.firstButton, 50, 50), t, 10000, out);
    tr.Translate(Button(false, c.firstButton, 50, 50), t, 10000 + c.gapMs / 2, out);
    // Drops the messages of the first click, which leaves WM_SETCURSOR at index 0 and the second
    // press at index 1.
    out.clear();
    tr.Translate(Button(true, c.secondButton, 50 + c.dx, 50 + c.dy), t, 10000 + c.gapMs, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].msg, c.expected);
  }
}

TEST(Translator, TheThirdPressAfterADoubleClickStartsAfresh) {
  InputTranslator tr;
  const TranslateTarget t = Window(false, true);
  std::vector<UINT> downs;
  // Each press is 100 ms after the one before, close enough to pair. A double click uses up the
  // press it paired with, so the third press is single again and the fourth pairs with the third.
  for (uint32_t now : {1000u, 1100u, 1200u, 1300u}) {
    Msgs out;
    tr.Translate(Button(true, SDL_BUTTON_LEFT, 5, 5), t, now, out);
    tr.Translate(Button(false, SDL_BUTTON_LEFT, 5, 5), t, now + 10, out);
    // Index 1, because WM_SETCURSOR comes before the press and the release after it.
    downs.push_back(out[1].msg);
  }
  EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
}

TEST(Translator, TheWheelTurnsInStepsOf120WithItsPointOnTheScreen) {
  struct Case {
    const char* what;
    SDL_Event event;
    int delta;
  };
  // The delta is y times 120, with the sign turned when the event is flipped: -2 gives -240, and 1
  // flipped gives -120.
  const Case cases[] = {
      {"one notch away", Wheel(1, 10, 20), 120},
      {"two notches back", Wheel(-2, 10, 20), -240},
      {"natural scrolling turns the sign", Wheel(1, 10, 20, true), -120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputTranslator tr;
    Msgs out;
    tr.Translate(c.event, Window(), 0, out);
    // Unlike a press, a turn of the wheel brings no WM_SETCURSOR.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].msg, WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(out[0].wParam), c.delta);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(out[0].wParam), 0u);
    // Client (10, 20) of a window whose client starts at (300, 400).
    EXPECT_EQ(GET_X_LPARAM(out[0].lParam), 310);
    EXPECT_EQ(GET_Y_LPARAM(out[0].lParam), 420);
  }
  InputTranslator tr;
  Msgs out;
  tr.Translate(Wheel(0, 1, 1), Window(), 0, out);
  EXPECT_TRUE(out.empty()) << "a sideways turn is no wheel message";
  tr.Translate(Key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL), Window(), 0, out);
  // Removes the key message of Ctrl, so index 0 below is the wheel message. Ctrl itself stays held
  // in the translator.
  out.clear();
  tr.Translate(Wheel(-1, 1, 1), Window(), 0, out);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(out.at(0).wParam), MK_CONTROL);
}

// A control character follows its key message at once and with the same lParam. A plain letter
// gives no WM_CHAR here, since its character comes with the text event; with Ctrl held the letter
// less 0x40 is typed, so 'C' gives 0x43 - 0x40 = 3. Alt and F10 use the system messages even where
// the Alt bit of lParam is clear, as in the release of Alt itself.
TEST(Translator, KeysCarryTheirCodeRepeatAndFlagsAndTypedControlCharacters) {
  // The lParam is a sum of parts: repeat count 1 in the low word, the scan code from bit 16, then
  // 0x01000000 for an extended key, 0x20000000 while Alt is held, 0x40000000 if the key was down
  // before and 0x80000000 for a release. X released under Alt is 0x80000000 + 0x40000000 +
  // 0x20000000 + 0x002D0000 + 1 = 0xE02D0001.
  RunSteps({
      {"A", Key(true, SDL_SCANCODE_A, SDLK_a), false, {{WM_KEYDOWN, 'A', 0x001E0001}}},
      {"A held", Key(true, SDL_SCANCODE_A, SDLK_a, true), false, {{WM_KEYDOWN, 'A', 0x401E0001}}},
      {"A released", Key(false, SDL_SCANCODE_A, SDLK_a), false, {{WM_KEYUP, 'A', LPARAM(0xC01E0001)}}},
      {"Up is extended", Key(true, SDL_SCANCODE_UP, SDLK_UP), false, {{WM_KEYDOWN, VK_UP, 0x01480001}}},
      {"Up released", Key(false, SDL_SCANCODE_UP, SDLK_UP), false, {{WM_KEYUP, VK_UP, LPARAM(0xC1480001)}}},
      {"Enter types CR",
       Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN),
       false,
       {{WM_KEYDOWN, VK_RETURN, 0x001C0001}, {WM_CHAR, 0x0D, 0x001C0001}}},
      {"Enter repeats its CR",
       Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, true),
       false,
       {{WM_KEYDOWN, VK_RETURN, 0x401C0001}, {WM_CHAR, 0x0D, 0x401C0001}}},
      {"Enter released",
       Key(false, SDL_SCANCODE_RETURN, SDLK_RETURN),
       false,
       {{WM_KEYUP, VK_RETURN, LPARAM(0xC01C0001)}}},
      {"keypad Enter",
       Key(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER),
       false,
       {{WM_KEYDOWN, VK_RETURN, 0x011C0001}, {WM_CHAR, 0x0D, 0x011C0001}}},
      {"Backspace",
       Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE),
       false,
       {{WM_KEYDOWN, VK_BACK, 0x000E0001}, {WM_CHAR, 0x08, 0x000E0001}}},
      {"Tab",
       Key(true, SDL_SCANCODE_TAB, SDLK_TAB),
       false,
       {{WM_KEYDOWN, VK_TAB, 0x000F0001}, {WM_CHAR, 0x09, 0x000F0001}}},
      {"Escape",
       Key(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
       false,
       {{WM_KEYDOWN, VK_ESCAPE, 0x00010001}, {WM_CHAR, 0x1B, 0x00010001}}},
      {"Delete types nothing",
       Key(true, SDL_SCANCODE_DELETE, SDLK_DELETE),
       false,
       {{WM_KEYDOWN, VK_DELETE, 0x01530001}}},
      {"Ctrl", Key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL), false, {{WM_KEYDOWN, VK_CONTROL, 0x001D0001}}},
      {"Ctrl+C types 3",
       Key(true, SDL_SCANCODE_C, SDLK_c),
       false,
       {{WM_KEYDOWN, 'C', 0x002E0001}, {WM_CHAR, 0x03, 0x002E0001}}},
      {"Ctrl up",
       Key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL),
       false,
       {{WM_KEYUP, VK_CONTROL, LPARAM(0xC01D0001)}}},
      {"Alt is a system key",
       Key(true, SDL_SCANCODE_LALT, SDLK_LALT),
       false,
       {{WM_SYSKEYDOWN, VK_MENU, 0x20380001}}},
      {"Alt+X too, typing nothing",
       Key(true, SDL_SCANCODE_X, SDLK_x),
       false,
       {{WM_SYSKEYDOWN, 'X', 0x202D0001}}},
      {"X released under Alt",
       Key(false, SDL_SCANCODE_X, SDLK_x),
       false,
       {{WM_SYSKEYUP, 'X', LPARAM(0xE02D0001)}}},
      {"Alt released",
       Key(false, SDL_SCANCODE_LALT, SDLK_LALT),
       false,
       {{WM_SYSKEYUP, VK_MENU, LPARAM(0xC0380001)}}},
      {"F10 is a system key",
       Key(true, SDL_SCANCODE_F10, SDLK_F10),
       false,
       {{WM_SYSKEYDOWN, VK_F10, 0x00440001}}},
      {"an unknown key", Key(true, SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY), false, {}},
  });
}

TEST(Translator, KeyStateFollowsBothSidesAndTogglesOnPresses) {
  InputTranslator tr;
  Msgs out;
  // The messages pile up in out unread; this test looks only at the state the events leave behind.
  auto key = [&](bool down, SDL_Scancode sc, SDL_Keycode sym) {
    tr.Translate(Key(down, sc, sym), Window(), 0, out);
  };
  EXPECT_EQ(tr.KeyState(VK_SHIFT), 0);
  key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  key(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
  key(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  // VK_SHIFT stands for both sides and is down while either of them is. Down is the top bit of a
  // signed 16-bit value, hence the test for a negative number.
  EXPECT_LT(tr.KeyState(VK_SHIFT), 0) << "the right shift is still held";
  EXPECT_GE(tr.KeyState(VK_LSHIFT), 0);
  EXPECT_LT(tr.KeyState(VK_RSHIFT), 0);
  key(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
  EXPECT_GE(tr.KeyState(VK_SHIFT), 0);
  key(true, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK);
  key(false, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK);
  // The low bit is the toggle. The press turned it on and the release left it alone, so it is 1
  // with the key no longer held.
  EXPECT_EQ(tr.KeyState(VK_CAPITAL), 1);
  key(true, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK);
  // The second press turns the toggle off while the key is down, which leaves only the held bit.
  // Without the cast the signed value would be -32768 and not compare equal.
  EXPECT_EQ(static_cast<uint16_t>(tr.KeyState(VK_CAPITAL)), 0x8000);
  tr.Translate(Button(true, SDL_BUTTON_LEFT, 1, 1), Window(), 0, out);
  // Mouse buttons are kept in the same state as keys and are asked for by their VK code.
  EXPECT_LT(tr.KeyState(VK_LBUTTON), 0);
  // Called while the left button and Caps Lock are both held, so the checks below see two held
  // marks go. The toggle was already off.
  tr.ResetState();
  EXPECT_EQ(tr.MouseKeyFlags(), 0u) << "focus loss forgets held buttons";
  EXPECT_EQ(tr.KeyState(VK_CAPITAL), 0) << "a toggled key stays toggled, no longer held";
}

TEST(Translator, TypedTextBecomesGbkBytesLeadThenTrail) {
  struct Case {
    const char* what;
    const char8_t* utf8;
    std::vector<uint8_t> bytes;
    // Log lines expected, one for each dropped character and not for each byte: the emoji is four
    // bytes in UTF-8 but is logged once.
    int logged;
  };
  // ASCII stays a single byte and a Chinese character becomes two, so the mixed text of three
  // characters gives five messages. Dropping a character leaves its neighbours in place: 'a' and
  // 'b' still arrive.
  const Case cases[] = {
      {"ASCII", u8"a", {0x61}, 0},
      {"one Chinese character", u8"中", {0xD6, 0xD0}, 0},
      {"mixed", u8"中a文", {0xD6, 0xD0, 0x61, 0xCE, 0xC4}, 0},
      {"full-width comma", u8"，", {0xA3, 0xAC}, 0},
      {"a character with no GBK form is dropped", u8"a😀b", {0x61, 0x62}, 1},
      {"Hangul has no GBK form either", u8"한", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int logged = 0;
    std::string line;
    InputTranslator tr([&](const std::string& l) {
      ++logged;
      line = l;
    });
    Msgs out;
    tr.Translate(Text(c.utf8), Window(), 0, out);
    std::vector<uint8_t> bytes;
    for (const WindowMessage& m : out) {
      EXPECT_EQ(m.msg, WM_CHAR);
      // No key stands behind typed text, so lParam is just a repeat count of 1 without a scan
      // code.
      EXPECT_EQ(m.lParam, 1);
      bytes.push_back(static_cast<uint8_t>(m.wParam));
    }
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(logged, c.logged);
    if (c.logged) {
      EXPECT_NE(line.find("no GBK form"), std::string::npos) << line;
    }
  }
}

TEST(Translator, BytesThatAreNoUtf8AreDroppedOneByOne) {
  int logged = 0;
  InputTranslator tr([&](const std::string&) { ++logged; });
  Msgs out;
  // The literal is split because a hex escape takes in all hex digits that follow it, and "\xFFa"
  // would be read as one number. The bytes are 0xFF, which UTF-8 never uses, then 'a', then the
  // first two bytes of a three-byte character whose last byte is absent.
  tr.AppendTextChars(
      "\xFF"
      "a\xE4\xB8",
      out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].wParam, 0x61u);
  // One for 0xFF and one for each of the two bytes of the cut character: it is not dropped as a
  // unit, and the 'a' in between gets through.
  EXPECT_EQ(logged, 3);
}

}  // namespace
}  // namespace plat::display
