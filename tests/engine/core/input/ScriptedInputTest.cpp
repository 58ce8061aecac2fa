// Scripted input against a scene of objects in the real object module: the
// events come from the headless display's scripts (the same translation as
// the window system's events), through the host window's message map and
// the input module, and are delivered by the object module, all in virtual
// time on the window's 5 ms timer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/image/ObjectFlags.h"
#include "platform/display/VirtualKeys.h"
#include "tests/engine/core/host/HostTestKit.h"
#include "tests/engine/core/input/InputTestKit.h"

namespace {

using Strings = std::vector<std::string>;
using plat::InputScript;
using plat::MouseButton;

class ScriptedInput : public HostTestHome {
 protected:
  void SetUp() override {
    HostTestHome::SetUp();
    Restart();
  }
  void TearDown() override {
    rig.reset();
    HostTestHome::TearDown();
  }

  // A fresh window and engine (one display per thread, so the old one goes
  // first).
  void Restart(bool doubleClicks = false) {
    rig.reset();
    log.clear();
    labels.clear();
    rig = std::make_unique<HostRig>(HeadlessDisplay(), DoubleClickWindow(doubleClicks));
    ASSERT_TRUE(rig->ok());
  }

  LoggingObject* Place(const std::string& label, double x, double y, double w, double h,
                       const std::vector<int32_t>& events = AllInputEvents()) {
    auto* object = new LoggingObject(&log, label);
    object->SetRawSize(w, h);
    object->SetPosition(x, y);
    object->Show();
    rig->objects->AddObject(object, nullptr);
    object->Listen(events);
    labels[object->GetHandle()] = label;
    return object;
  }

  // Plays the script, then lets the engine run `settleMs` more so every
  // event raised is delivered.
  void Play(const InputScript& script, uint32_t settleMs = 150) {
    ASSERT_TRUE(plat::PlayInputScript(rig->hwnd(), script, clock_));
    ASSERT_TRUE(plat::RunFor(clock_, settleMs));
  }

  Strings Seen(std::initializer_list<int32_t> only = {}) const {
    return Describe(
        log,
        [this](int32_t h) {
          auto found = labels.find(h);
          return found == labels.end() ? std::to_string(h) : found->second;
        },
        only);
  }
  std::vector<SeenEvent> Only(int32_t message) const {
    std::vector<SeenEvent> out;
    for (const SeenEvent& e : log)
      if (e.message == message) out.push_back(e);
    return out;
  }

  EventLog log;
  std::map<int32_t, std::string> labels;
  std::unique_ptr<HostRig> rig;
};

// The pointer rests on an object: a hover after half a second, ended by the
// next move; a shorter rest brings none. The module adds up whole intervals
// between its updates, so the hover may come up to one interval early.
TEST_F(ScriptedInput, HoverComesAfterHalfASecondOfRestAndEndsWithTheNextMove) {
  struct Case {
    uint32_t restMs;
    Strings expected;
  };
  const Case cases[] = {
      {300, {"a:ENTER"}},
      {400, {"a:ENTER"}},
      {700, {"a:ENTER", "a:HOVER", "a:HOVER_END"}},
      {2000, {"a:ENTER", "a:HOVER", "a:HOVER_END"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rest " << c.restMs << " ms");
    Restart();
    Place("a", 100, 100, 60, 40, {EV_MOUSE_ENTER, EV_HOVER, EV_HOVER_END});
    // The timer counts from the module's first update on.
    ASSERT_TRUE(plat::RunFor(clock_, 300));
    InputScript script;
    script.At(0).Move(100, 100).At(c.restMs).Move(104, 100);
    Play(script);
    EXPECT_EQ(Seen(), c.expected);
    if (c.expected.size() == 3) {
      // The module sums the time between its 100 ms updates (105 ms apart on
      // 5 ms ticks) and the first update after the move counts whole.
      const uint32_t waited = log[1].at - log[0].at;
      EXPECT_GE(waited, 400u);
      EXPECT_LE(waited, 545u);
    }
  }
}

// Two clicks: a double click when the second press is at the same pixel
// within 500 ms of the module's time; a window that asks for double clicks
// gets them from the display instead (within its two-pixel slop).
TEST_F(ScriptedInput, DoubleClicksAtTheSamePixelWithinHalfASecond) {
  struct Case {
    const char* name;
    uint32_t gapMs;
    int32_t dx;
    bool takesDoubleClicks;
    bool windowAsks;
    Strings expected;
  };
  const Case cases[] = {
      {"150 ms, same pixel", 150, 0, true, false, {"a:LDOWN", "a:DBLCLK"}},
      {"380 ms: 315 or 420 ms of module time", 380, 0, true, false, {"a:LDOWN", "a:DBLCLK"}},
      {"630 ms: past the edge", 630, 0, true, false, {"a:LDOWN", "a:LDOWN"}},
      {"one pixel apart", 150, 1, true, false, {"a:LDOWN", "a:LDOWN"}},
      {"no double-click handler", 150, 0, false, false, {"a:LDOWN", "a:LDOWN"}},
      {"the window asks for double clicks", 150, 0, true, true, {"a:LDOWN", "a:DBLCLK", "a:LDOWN"}},
      {"the window asks, one pixel apart", 150, 1, true, true, {"a:LDOWN", "a:DBLCLK", "a:LDOWN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.windowAsks);
    std::vector<int32_t> events = {EV_LBUTTON_DOWN};
    if (c.takesDoubleClicks) events.push_back(EV_LBUTTON_DBLCLK);
    Place("a", 100, 100, 60, 40, events);
    InputScript script;
    script.At(0).Move(100, 100).At(50).Click(MouseButton::Left, 100, 100);
    script.At(50 + c.gapMs).Click(MouseButton::Left, 100 + c.dx, 100);
    Play(script);
    EXPECT_EQ(Seen(), c.expected);
  }
}

// A drag that leaves the window: the capture keeps the moves coming with
// negative coordinates, the object follows, and the window's pointer
// leave and enter reach the sink.
TEST_F(ScriptedInput, ADragCarriesOnOutsideTheWindowUnderTheCapture) {
  LoggingObject* sink =
      Place("sink", -500, -500, 1, 1, {EV_WINDOW_MOUSE_ENTER, EV_WINDOW_MOUSE_LEAVE, EV_LBUTTON_DRAG});
  LoggingObject* card = Place("card", 60, 60, 40, 40, {EV_LBUTTON_DOWN, EV_LBUTTON_UP});
  card->EnableDrag(true);
  rig->input->SetEventSink(sink->GetHandle());
  InputScript out;
  out.At(0).Move(60, 60).At(150).Down(MouseButton::Left, 60, 60).At(170).Move(30, 20).At(190).Move(-30, -20);
  Play(out, 250);
  EXPECT_EQ(plat::GetCapture(), rig->hwnd());
  EXPECT_DOUBLE_EQ(card->GetX(), -30);
  EXPECT_DOUBLE_EQ(card->GetY(), -20);
  const std::vector<SeenEvent> drags = Only(EV_LBUTTON_DRAG);
  ASSERT_EQ(drags.size(), 2u);
  EXPECT_EQ(drags[1].state.x, -30);
  EXPECT_EQ(drags[1].state.y, -20);
  EXPECT_EQ(drags[1].state.dx, -60);
  EXPECT_EQ(drags[1].state.dy, -40);
  EXPECT_TRUE(drags[1].state.flags & INPUT_LBUTTON_HELD);
  EXPECT_EQ(drags[1].state.hovered, card->GetHandle());

  InputScript back;
  back.Up(MouseButton::Left, -30, -20).At(50).Move(200, 150);
  Play(back, 250);
  EXPECT_EQ(plat::GetCapture(), nullptr);
  EXPECT_EQ(Seen(), (Strings{"sink:WINDOW_ENTER", "card:LDOWN", "sink:LDRAG", "card:MOVE_TO", "sink:LDRAG",
                             "card:MOVE_TO", "sink:WINDOW_LEAVE", "card:LUP", "sink:WINDOW_ENTER"}));
}

// Focus moves with the presses; typed characters follow it.
TEST_F(ScriptedInput, TheFocusFollowsThePressesAndTheTypingFollowsTheFocus) {
  LoggingObject* a = Place("A", 100, 100, 80, 30, {EV_FOCUS_GAINED, EV_FOCUS_LOST, EV_CHAR});
  LoggingObject* b = Place("B", 250, 100, 80, 30, {EV_FOCUS_GAINED, EV_FOCUS_LOST, EV_CHAR});
  Place("picture", 100, 220, 80, 60, {EV_LBUTTON_DOWN});
  a->SetFocusable(true);
  b->SetFocusable(true);
  struct Step {
    const char* name;
    InputScript script;
    Strings expected;
    int32_t focused;
  };
  auto click = [](int32_t x, int32_t y) {
    InputScript s;
    s.Move(x, y).At(20).Click(MouseButton::Left, x, y);
    return s;
  };
  auto type = [](const char8_t* text) {
    InputScript s;
    s.Text(text);
    return s;
  };
  const Step steps[] = {
      {"press A", click(100, 100), {"A:FOCUS_GAINED"}, a->GetHandle()},
      {"type into A", type(u8"x"), {"A:CHAR"}, a->GetHandle()},
      {"press B", click(250, 100), {"A:FOCUS_LOST", "B:FOCUS_GAINED"}, b->GetHandle()},
      {"type into B", type(u8"y"), {"B:CHAR"}, b->GetHandle()},
      {"press the picture", click(100, 220), {"B:FOCUS_LOST"}, 0},
      {"type into nothing", type(u8"z"), {}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    log.clear();
    Play(s.script);
    EXPECT_EQ(Seen({EV_FOCUS_GAINED, EV_FOCUS_LOST, EV_CHAR}), s.expected);
    EXPECT_EQ(rig->input->GetInputState().focused, s.focused);
    EXPECT_EQ((a->GetFlags() & OBJF_FOCUSED) != 0, s.focused == a->GetHandle());
    EXPECT_EQ((b->GetFlags() & OBJF_FOCUSED) != 0, s.focused == b->GetHandle());
  }
}

// A modal box takes the pointer for itself and its parts; the table below
// it gets nothing until the box is gone.
TEST_F(ScriptedInput, AModalBoxBlocksEverythingOutsideItUntilItIsHidden) {
  LoggingObject* box = Place("box", 250, 150, 200, 120, {EV_MOUSE_ENTER});
  LoggingObject* ok = Place("ok", 250, 180, 60, 24, {EV_MOUSE_ENTER, EV_LBUTTON_CLICK});
  Place("table", 60, 60, 80, 60, {EV_MOUSE_ENTER, EV_LBUTTON_DOWN, EV_LBUTTON_CLICK});
  box->AddChild(ok, 0);
  rig->input->SetModalObject(box->GetHandle());
  InputScript blocked;
  blocked.Move(60, 60)
      .At(20)
      .Click(MouseButton::Left, 60, 60)
      .At(60)
      .Move(250, 180)
      .At(80)
      .Click(MouseButton::Left, 250, 180);
  Play(blocked);
  EXPECT_EQ(Seen(), (Strings{"ok:ENTER", "ok:LCLICK"}));

  box->Hide();
  box->Invalidate();
  log.clear();
  InputScript open;
  open.Move(60, 60).At(20).Click(MouseButton::Left, 60, 60);
  Play(open);
  EXPECT_EQ(Seen(), (Strings{"table:ENTER", "table:LDOWN", "table:LCLICK"}));
  EXPECT_EQ(rig->input->GetModalObject(), 0);
}

TEST_F(ScriptedInput, EnterAndEscapeArriveAsKeysWithoutCharacters) {
  LoggingObject* edit = Place("edit", 100, 100, 80, 30, {EV_KEY_DOWN, EV_KEY_UP, EV_CHAR});
  edit->SetFocusable(true);
  rig->input->SetFocusObject(edit->GetHandle());
  InputScript script;
  script.Key(plat::VK_RETURN).At(30).Key(plat::VK_ESCAPE);
  Play(script);
  ASSERT_EQ(Seen(), (Strings{"edit:KEY_DOWN", "edit:KEY_UP", "edit:KEY_DOWN", "edit:KEY_UP"}));
  EXPECT_EQ(log[0].state.keyDown, 0x0Du);
  EXPECT_EQ(log[1].state.keyUp, 0x0Du);
  EXPECT_EQ(log[2].state.keyDown, 0x1Bu);
  EXPECT_EQ(log[3].state.keyUp, 0x1Bu);
}

// Text typed as UTF-8 reaches the window as GBK bytes, a two-byte character
// as its lead byte then its trail byte, and the module joins them.
TEST_F(ScriptedInput, TypedTextArrivesAsGbkCharactersJoinedFromTheirTwoBytes) {
  struct Case {
    const char8_t* text;
    std::vector<std::pair<uint8_t, uint8_t>> expected;
  };
  const Case cases[] = {
      {u8"中", {{0xD6, 0xD0}}},
      {u8"牌局", {{0xC5, 0xC6}, {0xBE, 0xD6}}},
      {u8"a中b", {{'a', 0}, {0xD6, 0xD0}, {'b', 0}}},
      {u8"😀", {}},  // no GBK form: the display drops it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<const char*>(c.text));
    log.clear();
    LoggingObject* sink = Place("sink", -500, -500, 1, 1, {EV_CHAR});
    rig->input->SetEventSink(sink->GetHandle());
    InputScript script;
    script.Text(c.text);
    Play(script);
    std::vector<std::pair<uint8_t, uint8_t>> got;
    for (const SeenEvent& e : Only(EV_CHAR)) got.emplace_back(e.state.character[0], e.state.character[1]);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ScriptedInput, KeysThatTypeControlCodesGiveKeyEventsButNoCharacters) {
  LoggingObject* sink = Place("sink", -500, -500, 1, 1, {EV_KEY_DOWN, EV_CHAR});
  rig->input->SetEventSink(sink->GetHandle());
  InputScript script;
  script.Key(plat::VK_TAB)
      .At(20)
      .Key(plat::VK_BACK)
      .At(40)
      .KeyDown(plat::VK_CONTROL)
      .Key('A')
      .KeyUp(plat::VK_CONTROL);
  script.At(60).Key(plat::VK_RETURN).At(80).Text(u8"ok");
  Play(script);
  std::vector<uint32_t> keys;
  for (const SeenEvent& e : Only(EV_KEY_DOWN)) keys.push_back(e.state.keyDown);
  EXPECT_EQ(keys, (std::vector<uint32_t>{0x09, 0x08, 0x11, 0x41, 0x0D}));
  std::string typed;
  for (const SeenEvent& e : Only(EV_CHAR)) typed += static_cast<char>(e.state.character[0]);
  EXPECT_EQ(typed, "ok") << "only the typed text, none of the control codes";
}

// What the input module reads of each key: the virtual-key code and the
// flags word of the key message, as the numbers the program's code compares
// them with.
TEST_F(ScriptedInput, TheKeysReachObjectsWithTheirVirtualKeyCodes) {
  struct Row {
    uint32_t vk;  // as the script names the key
    uint32_t code;
    bool extended;
  };
  const Row rows[] = {
      {plat::VK_BACK, 0x08, false},
      {plat::VK_TAB, 0x09, false},
      {plat::VK_RETURN, 0x0D, false},
      {plat::VK_SHIFT, 0x10, false},
      {plat::VK_CONTROL, 0x11, false},
      {plat::VK_ESCAPE, 0x1B, false},
      {plat::VK_SPACE, 0x20, false},
      {plat::VK_PRIOR, 0x21, true},
      {plat::VK_NEXT, 0x22, true},
      {plat::VK_END, 0x23, true},
      {plat::VK_HOME, 0x24, true},
      {plat::VK_LEFT, 0x25, true},
      {plat::VK_UP, 0x26, true},
      {plat::VK_RIGHT, 0x27, true},
      {plat::VK_DOWN, 0x28, true},
      {plat::VK_INSERT, 0x2D, true},
      {plat::VK_DELETE, 0x2E, true},
      {'0', 0x30, false},
      {'9', 0x39, false},
      {'A', 0x41, false},
      {'Z', 0x5A, false},
      {plat::VK_NUMPAD0, 0x60, false},
      {plat::VK_F1, 0x70, false},
      {plat::VK_F12, 0x7B, false},
  };
  LoggingObject* sink = Place("sink", -500, -500, 1, 1, {EV_KEY_DOWN, EV_KEY_UP});
  rig->input->SetEventSink(sink->GetHandle());
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << r.code);
    log.clear();
    InputScript script;
    script.Key(r.vk);
    Play(script, 40);
    ASSERT_EQ(Seen(), (Strings{"sink:KEY_DOWN", "sink:KEY_UP"}));
    const InputState& down = log[0].state;
    const InputState& up = log[1].state;
    EXPECT_EQ(down.keyDown, r.code);
    EXPECT_EQ(down.repeat, 1u);
    EXPECT_EQ((down.keyFlags & plat::KF_EXTENDED) != 0, r.extended);
    EXPECT_EQ(down.keyFlags & (plat::KF_UP | plat::KF_REPEAT), 0u);
    EXPECT_EQ(up.keyUp, r.code);
    EXPECT_EQ(up.keyFlags & (plat::KF_UP | plat::KF_REPEAT), plat::KF_UP | plat::KF_REPEAT);
  }
  // A key held down repeats with the previous-state bit set.
  log.clear();
  InputScript held;
  held.KeyDown(plat::VK_LEFT).At(30).KeyDown(plat::VK_LEFT, true).At(60).KeyUp(plat::VK_LEFT);
  Play(held, 40);
  ASSERT_EQ(Only(EV_KEY_DOWN).size(), 2u);
  EXPECT_EQ(Only(EV_KEY_DOWN)[1].state.keyFlags & plat::KF_REPEAT, plat::KF_REPEAT);
  // Alt and F10 are the window menu's system keys; the engine hears none.
  log.clear();
  InputScript system;
  system.Key(plat::VK_MENU).At(30).Key(plat::VK_F10);
  Play(system, 40);
  EXPECT_EQ(Seen(), Strings{});
}

TEST_F(ScriptedInput, TheWheelTurnsTheFocusedObjectAtThePointInTheWindow) {
  LoggingObject* list = Place("list", 200, 150, 100, 100, {EV_WHEEL_UP, EV_WHEEL_DOWN});
  list->SetFocusable(true);
  rig->input->SetFocusObject(list->GetHandle());
  InputScript script;
  script.Wheel(1, 120, 90).At(20).Wheel(-2, 130, 95);
  Play(script);
  ASSERT_EQ(Seen(), (Strings{"list:WHEEL_UP", "list:WHEEL_DOWN"}));
  EXPECT_EQ(log[0].state.x, 120) << "the screen point came back into the window";
  EXPECT_EQ(log[0].state.y, 90);
  EXPECT_EQ(log[1].state.x, 130);
}

TEST_F(ScriptedInput, LosingTheWindowFocusMidPressReleasesTheObject) {
  LoggingObject* sink = Place("sink", -500, -500, 1, 1, {EV_WINDOW_DEACTIVATED});
  Place("a", 100, 100, 60, 40, {EV_LBUTTON_DOWN, EV_LBUTTON_UP, EV_MOUSE_LEAVE, EV_WINDOW_DEACTIVATED});
  rig->input->SetEventSink(sink->GetHandle());
  InputScript script;
  script.Focus(true).Move(100, 100).At(20).Down(MouseButton::Left, 100, 100).At(40).Focus(false);
  Play(script);
  EXPECT_EQ(Seen(), (Strings{"a:LDOWN", "sink:DEACTIVATED", "a:DEACTIVATED", "a:LUP", "a:LEAVE", "a:LEAVE"}));
  EXPECT_EQ(rig->input->GetInputState().flags, 0u);
  EXPECT_EQ(plat::GetCapture(), nullptr);
}

// WM_SETCURSOR comes with every move inside the window: the software cursor
// object draws itself at once, else the system cursor is the one the
// module was given.
TEST_F(ScriptedInput, EveryMoveSetsTheCursorOrDrawsTheSoftwareCursor) {
  rig->input->SetCursorHandle(plat::LoadCursor(nullptr, plat::IDC_HAND));
  InputScript moves;
  moves.Move(10, 10).At(20).Move(30, 30);
  Play(moves);
  EXPECT_EQ(plat::GetCursor(), plat::LoadCursor(nullptr, plat::IDC_HAND));

  LoggingObject* pointer = Place("pointer", 0, 0, 16, 16, {});
  pointer->SetName("object_cursor");
  plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_ARROW));
  log.clear();
  InputScript more;
  more.Move(40, 40).At(20).Move(50, 50);
  Play(more, 20);
  EXPECT_EQ(Seen({EV_CURSOR_DRAW}), (Strings{"pointer:CURSOR_DRAW", "pointer:CURSOR_DRAW"}));
  EXPECT_EQ(plat::GetCursor(), plat::LoadCursor(nullptr, plat::IDC_ARROW))
      << "the system cursor is left alone";
}

}  // namespace
