// The input module in a kernel with the real object module, driven by the
// window-message calls directly and ticked at chosen virtual times, so the
// module's own clock (its update times) is known to the millisecond.
#include "engine/core/input/InputModule.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image/ObjectFlags.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "platform/display/Display.h"
#include "platform/display/Headless.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/input/InputTestKit.h"

namespace {

using Strings = std::vector<std::string>;

// A kernel with the object module and the input module, a 400 x 300 view,
// and objects that log what they are delivered.
class InputScene {
 public:
  // Builds a kernel with both modules and brings it to time 1000, which gives the input module its
  // first update. The centre (200, 150) with the size 400 x 300 makes the view run from 0 to 400
  // and 0 to 300, so the pointer positions in the tests equal object coordinates.
  explicit InputScene(plat::VirtualClock& clock, const InputModuleTimes& times = {}) : clock_(clock) {
    core.LoadModule(std::make_unique<ObjectModule>(), true, false);
    core.LoadModule(std::make_unique<InputModule>(times), true, true);
    objects = core.FindService<ObjectModule>();
    input = core.FindService<InputModule>();
    objects->SetWindowShownQuery([] { return false; });
    objects->SetViewCentre(200, 150);
    objects->SetViewSize(400, 300);
    TickAt(1000);
  }

  // Kernel time `ms` (later than now), one tick. The input module updates
  // when more than 100 ms passed since its last update.
  void TickAt(uint32_t ms) {
    // Advances the shared clock by the difference from this kernel's own time. The assertion
    // leaves only this function, so after a time in the past the test goes on without the tick.
    const uint32_t now = core.GetTime();
    ASSERT_GE(ms, now);
    clock_.Advance(ms - now);
    core.Tick();
  }
  // Lets the object module deliver what was posted (it updates every 10 ms),
  // without another input update.
  void Deliver() { TickAt(core.GetTime() + 11); }
  uint32_t ModuleTime() const { return input->GetLastUpdateTime(); }

  // A shown w x h object centred at (x, y), listening to `events`.
  LoggingObject* Place(const std::string& label, double x, double y, double w, double h,
                       const std::vector<int32_t>& events = AllInputEvents()) {
    auto* object = new LoggingObject(&log, label);
    object->SetRawSize(w, h);
    object->SetPosition(x, y);
    object->Show();
    objects->AddObject(object, nullptr);
    object->Listen(events);
    // The log knows objects by handle alone; this map turns the handles back into labels for the
    // expected strings.
    labels[object->GetHandle()] = label;
    return object;
  }

  // Lists what was delivered, in order, as label:EVENT. With messages in `only`, the others are
  // left out; an empty list keeps everything.
  Strings Seen(std::initializer_list<int32_t> only = {}) const {
    return Describe(
        log, [this](int32_t h) { return Label(h); }, only);
  }
  std::string Label(int32_t handle) const {
    auto found = labels.find(handle);
    return found == labels.end() ? std::to_string(handle) : found->second;
  }
  // Searches from the newest entry back and returns null when the message never arrived. The
  // pointer goes into the log vector, so a later delivery or clear can invalidate it.
  const SeenEvent* Last(int32_t message) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->message == message) return &*it;
    return nullptr;
  }

  // Press and release with no tick between, so both happen at the same module time.
  void Click(int32_t x, int32_t y) {
    input->OnLButtonDown(x, y, 0);
    input->OnLButtonUp(x, y, 0);
  }

  plat::VirtualClock& clock_;
  GameCore core;
  // Borrowed from core, which owns the modules; they are valid only as long as the kernel is.
  ObjectModule* objects = nullptr;
  InputModule* input = nullptr;
  EventLog log;
  std::map<int32_t, std::string> labels;
};

class InputModuleTest : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    scene = std::make_unique<InputScene>(clock_);
  }
  void TearDown() override {
    // The scene holds a reference to the fixture's clock, so it must go before the base class
    // takes its environment down.
    scene.reset();
    EngineTestHome::TearDown();
  }
  std::unique_ptr<InputScene> scene;
};

TEST_F(InputModuleTest, TheModuleIsNumberedNamedAndPacedAsTheKernelExpects) {
  EXPECT_EQ(scene->input->GetID(), 1005);
  EXPECT_STREQ(scene->input->GetName(), "InputModule");
  EXPECT_EQ(scene->input->QueueCapacity(), 1024u);
  EXPECT_EQ(scene->input->GetInterval(), 100u);
  EXPECT_TRUE(scene->input->IsGuarded());
  EXPECT_EQ(scene->core.FindService<InputModule>(), scene->input);
}

// Two left presses on one object: a double click only at exactly the same
// pixel and less than 500 ms apart in the module's own time.
TEST_F(InputModuleTest, DoubleClickNeedsTheSamePixelWithinTheDoubleClickTime) {
  struct Case {
    const char* name;
    uint32_t gapMs;
    int32_t secondDx;
    bool takesDoubleClicks;
    Strings expected;
  };
  const Case cases[] = {
      {"300 ms, same pixel", 300, 0, true, {"a:LDOWN", "a:DBLCLK"}},
      {"499 ms, same pixel", 499, 0, true, {"a:LDOWN", "a:DBLCLK"}},
      {"500 ms is too late", 500, 0, true, {"a:LDOWN", "a:LDOWN"}},
      {"one pixel apart", 300, 1, true, {"a:LDOWN", "a:LDOWN"}},
      {"no double-click handler: a second press", 300, 0, false, {"a:LDOWN", "a:LDOWN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh kernel, so no press of an earlier case can count as the first half of
    // a double click. The new scene is built before the old one is destroyed, both on the same
    // clock.
    scene = std::make_unique<InputScene>(clock_);
    std::vector<int32_t> events = {EV_MOUSE_ENTER, EV_LBUTTON_DOWN, EV_LBUTTON_UP};
    if (c.takesDoubleClicks) events.push_back(EV_LBUTTON_DBLCLK);
    scene->Place("a", 100, 100, 40, 40, events);
    scene->input->OnMouseMove(100, 100, 0);
    // The module's time moves only at its updates. 200 ms is beyond the 100 ms interval, so the
    // tick below updates it and the first click happens at exactly t0. The gaps in the table are
    // longer than the interval for the same reason.
    const uint32_t t0 = scene->core.GetTime() + 200;
    scene->TickAt(t0);
    ASSERT_EQ(scene->ModuleTime(), t0);
    scene->Click(100, 100);
    scene->TickAt(t0 + c.gapMs);
    ASSERT_EQ(scene->ModuleTime(), t0 + c.gapMs);
    scene->Click(100 + c.secondDx, 100);
    scene->Deliver();
    EXPECT_EQ(scene->Seen({EV_LBUTTON_DOWN, EV_LBUTTON_DBLCLK}), c.expected);
  }
}

TEST_F(InputModuleTest, AThirdPressAfterADoubleClickStartsAFreshClick) {
  scene->Place("a", 100, 100, 40, 40, {EV_LBUTTON_DOWN, EV_LBUTTON_DBLCLK});
  scene->input->OnMouseMove(100, 100, 0);
  scene->TickAt(1300);
  // Four clicks at one pixel and one module time: the second completes a double click and uses up
  // the first. The third therefore has nothing to pair with, and the fourth pairs with it.
  scene->Click(100, 100);
  scene->Click(100, 100);
  scene->Click(100, 100);
  scene->Click(100, 100);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"a:LDOWN", "a:DBLCLK", "a:LDOWN", "a:DBLCLK"}));
}

TEST_F(InputModuleTest, APressBeforeAnyOtherIsNeverTheSecondHalfOfADoubleClick) {
  // The module starts with no press remembered, not with one at (0, 0) at
  // time 0.
  GameCore core;
  // The scene class is not used here because its constructor ticks to 1000, and this press has to
  // come while the module's time is still 0.
  core.LoadModule(std::make_unique<ObjectModule>(), true, false);
  auto module = std::make_unique<InputModule>();
  InputModule* input = module.get();
  core.LoadModule(std::move(module), true, true);
  ObjectModule* objects = core.FindService<ObjectModule>();
  objects->SetWindowShownQuery([] { return false; });
  objects->SetViewCentre(200, 150);
  objects->SetViewSize(400, 300);
  EventLog log;
  auto* corner = new LoggingObject(&log, "corner");
  corner->SetRawSize(20, 20);
  // Centred at (5, 5) and 20 wide, the object covers -5 to 15 in both directions, so the pixel (0,
  // 0) is on it.
  corner->SetPosition(5, 5);
  corner->Show();
  objects->AddObject(corner, nullptr);
  corner->Listen({EV_LBUTTON_DOWN, EV_LBUTTON_DBLCLK});
  input->OnMouseMove(0, 0, 0);
  ASSERT_EQ(input->GetLastUpdateTime(), 0u);
  // Position and time are both zero, so a remembered press left at zero values would match and
  // turn this one into a double click.
  input->OnLButtonDown(0, 0, 0);
  clock_.Advance(20);
  core.Tick();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, EV_LBUTTON_DOWN);
}

// The pointer rests on an object: the hover timer adds the time between the
// module's updates and fires at the first update whose total reaches the
// delay, once, until the pointer really moves.
TEST_F(InputModuleTest, HoverFiresAtTheFirstUpdateWhoseRestReachesTheDelay) {
  struct Case {
    uint32_t delayMs;
    int updatesBeforeHover;  // updates 105 ms apart after the move
  };
  // With updates 105 ms apart, a 500 ms delay is short at four (420) and reached at five (525),
  // and 400 is reached at four. The last two pairs test the edge: 105 is met exactly by the first
  // update, while 106 needs the second, at 210.
  const Case cases[] = {{500, 5}, {400, 4}, {105, 1}, {106, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delayMs);
    scene = std::make_unique<InputScene>(clock_, InputModuleTimes{c.delayMs, INPUT_DOUBLE_CLICK_MS});
    scene->Place("a", 100, 100, 40, 40, {EV_HOVER, EV_HOVER_END});
    // The rest is counted from the module's last update and not from the pointer message, so the
    // ticks are placed relative to that time.
    const uint32_t t0 = scene->ModuleTime();
    scene->input->OnMouseMove(100, 100, 0);
    for (int i = 1; i < c.updatesBeforeHover; ++i) scene->TickAt(t0 + 105 * i);
    // Only 11 ms pass, too few for another input update, so this shows what was posted without
    // adding to the rest time.
    scene->Deliver();
    EXPECT_TRUE(scene->log.empty()) << "no hover before update " << c.updatesBeforeHover;
    scene->TickAt(t0 + 105 * c.updatesBeforeHover);
    scene->Deliver();
    EXPECT_EQ(scene->Seen(), Strings{"a:HOVER"});
    EXPECT_TRUE(scene->input->GetInputState().flags & INPUT_HOVER_SHOWN);
    // Six updates add 630 ms, longer than the longest delay in the table, so a timer that started
    // over would fire again.
    for (int i = 1; i <= 6; ++i) scene->TickAt(t0 + 105 * (c.updatesBeforeHover + i));
    scene->Deliver();
    EXPECT_EQ(scene->Seen(), Strings{"a:HOVER"}) << "a shown hover is not repeated";
    // A pointer message without movement keeps the hover; a real move ends it.
    scene->input->OnMouseMove(100, 100, 0);
    // One pixel is enough to end the hover. The single HOVER_END below shows that the unmoved
    // message before it sent nothing.
    scene->input->OnMouseMove(101, 100, 0);
    scene->Deliver();
    EXPECT_EQ(scene->Seen(), (Strings{"a:HOVER", "a:HOVER_END"}));
    EXPECT_FALSE(scene->input->GetInputState().flags & INPUT_HOVER_SHOWN);
  }
}

TEST_F(InputModuleTest, SetHoverDelayChangesWhenTheNextHoverComes) {
  scene->Place("a", 100, 100, 40, 40, {EV_HOVER});
  scene->input->SetHoverDelay(200);
  const uint32_t t0 = scene->ModuleTime();
  scene->input->OnMouseMove(100, 100, 0);
  scene->TickAt(t0 + 105);
  // 105 ms is short of the new delay of 200 and 210 reaches it. The delay the module starts with
  // would not have fired yet.
  scene->TickAt(t0 + 210);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), Strings{"a:HOVER"});
}

// WM_CHAR bytes become characters: a byte above 126 waits for its trail byte
// and the two travel as one character; control codes are dropped.
TEST_F(InputModuleTest, CharacterBytesPairIntoGbkCharactersAndControlCodesAreDropped) {
  struct Case {
    const char* name;
    std::vector<uint32_t> codes;
    std::vector<std::pair<uint8_t, uint8_t>> expected;
  };
  // A lead byte is held back until the next code arrives, and the pair makes one event. A single
  // byte travels with 0 as its second. The last case shows that a value above a byte is dropped
  // without being kept as a lead: the x after it comes alone.
  const Case cases[] = {
      {"a letter", {'a'}, {{'a', 0}}},
      {"中 as lead and trail byte", {0xD6, 0xD0}, {{0xD6, 0xD0}}},
      {"a trail byte below 0x80", {0x81, 0x40}, {{0x81, 0x40}}},
      {"letters around a character", {'A', 0xD6, 0xD0, 'B'}, {{'A', 0}, {0xD6, 0xD0}, {'B', 0}}},
      {"Enter, Tab, Backspace, Escape, Ctrl+A", {0x0D, 0x09, 0x08, 0x1B, 0x01}, {}},
      {"a lone 127 waits and joins the next byte", {0x7F, 'a'}, {{0x7F, 'a'}}},
      {"a space", {' '}, {{' ', 0}}},
      {"a value that is no byte", {0x4E2D, 'x'}, {{'x', 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene = std::make_unique<InputScene>(clock_);
    // The sink lies outside the view, so the pointer can't reach it and whatever it logs came to
    // it as the sink.
    LoggingObject* sink = scene->Place("sink", -50, -50, 1, 1, {EV_CHAR});
    scene->input->SetEventSink(sink->GetHandle());
    for (uint32_t code : c.codes) scene->input->OnChar(code, 1, 0);
    scene->Deliver();
    std::vector<std::pair<uint8_t, uint8_t>> got;
    for (const SeenEvent& e : scene->log) got.emplace_back(e.state.character[0], e.state.character[1]);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(InputModuleTest, KeysGoToTheSinkThenTheFocusedObjectWithTheirCodesAndFlags) {
  LoggingObject* sink = scene->Place("sink", -50, -50, 1, 1, {EV_KEY_DOWN, EV_KEY_UP});
  LoggingObject* edit = scene->Place("edit", 100, 100, 40, 40, {EV_KEY_DOWN, EV_KEY_UP, EV_FOCUS_GAINED});
  edit->SetFocusable(true);
  scene->input->SetEventSink(sink->GetHandle());
  scene->input->SetFocusObject(edit->GetHandle());
  // The flags are the upper half of the window message's lParam. 0x1E is the scan code, 0x4000
  // says that the key was already down, and 0x8000 that it is being released, so 0xC01E is the
  // release of a held key.
  scene->input->OnKeyDown(0x41, 1, 0x1E);
  scene->input->OnKeyDown(0x41, 1, 0x401E);
  scene->input->OnKeyUp(0x41, 1, 0xC01E);
  scene->Deliver();
  EXPECT_EQ(scene->Seen({EV_KEY_DOWN, EV_KEY_UP}), (Strings{"sink:KEY_DOWN", "edit:KEY_DOWN", "sink:KEY_DOWN",
                                                            "edit:KEY_DOWN", "sink:KEY_UP", "edit:KEY_UP"}));
  std::vector<InputState> keys;
  for (const SeenEvent& e : scene->log)
    if (e.message == EV_KEY_DOWN || e.message == EV_KEY_UP) keys.push_back(e.state);
  ASSERT_EQ(keys.size(), 6u);
  // The sink gets each event first, so the odd entries are the focused object's: 1 is the press, 3
  // the repeat and 5 the release.
  EXPECT_EQ(keys[1].keyDown, 0x41u);
  EXPECT_EQ(keys[1].keyFlags, 0x1Eu);
  EXPECT_EQ(keys[1].repeat, 1u);
  EXPECT_TRUE(keys[1].flags & INPUT_KEY_HELD);
  EXPECT_EQ(keys[3].keyFlags, 0x401Eu) << "the held key's repeat";
  EXPECT_EQ(keys[5].keyUp, 0x41u);
  EXPECT_EQ(keys[5].keyDown, 0u) << "the released key is no longer the pressed one";
  EXPECT_FALSE(keys[5].flags & INPUT_KEY_HELD);
  scene->input->OnKeyDown(0x41, 1, 0x1E);
  EXPECT_EQ(scene->input->GetInputState().keyUp, 0u) << "pressed again: no longer the released one";
}

TEST_F(InputModuleTest, AKeyPressedDuringADragLeavesTheDragGoing) {
  // EnableDrag subscribes the object's own move to the drag.
  LoggingObject* card = scene->Place("card", 100, 100, 40, 40, {});
  card->EnableDrag(true);
  // From here to the release nothing ticks, so the events queue up and are delivered together at
  // the end.
  scene->input->OnMouseMove(100, 100, 0);
  scene->input->OnLButtonDown(100, 100, 0);
  scene->input->OnMouseMove(110, 100, 0);
  scene->input->OnKeyDown(0x10, 1, 0x2A);
  scene->input->OnKeyUp(0x10, 1, 0xC02A);
  EXPECT_TRUE(scene->input->GetInputState().flags & INPUT_LBUTTON_HELD);
  scene->input->OnMouseMove(120, 105, 0);
  scene->input->OnLButtonUp(120, 105, 0);
  scene->Deliver();
  // One MOVE_TO for each pointer move, none for the keys. The card follows the pointer's offsets:
  // 100 + 10 + 10 = 120 and 100 + 0 + 5 = 105.
  EXPECT_EQ(scene->Seen({EV_MOVE_TO}), (Strings{"card:MOVE_TO", "card:MOVE_TO"}));
  EXPECT_DOUBLE_EQ(card->GetX(), 120);
  EXPECT_DOUBLE_EQ(card->GetY(), 105);
}

// The only event a disabled module sends is the first press; switching it
// on again brings the rest back.
TEST_F(InputModuleTest, DisabledInputSendsTheFirstPressAndNothingElse) {
  LoggingObject* a = scene->Place("a", 100, 100, 40, 40);
  scene->input->OnMouseMove(100, 100, 0);
  scene->Deliver();
  scene->log.clear();
  // The switch is a kernel message, which the module handles at its next update. The tick below
  // must therefore be longer than its 100 ms interval.
  scene->core.PostMessage(MODULE_ID_INPUT, EM_DISABLE_INPUT);
  scene->TickAt(scene->ModuleTime() + 200);
  ASSERT_FALSE(scene->input->IsInputEnabled());
  // Every kind of input is tried while disabled. Only the click may produce anything, and only its
  // first-press notice.
  scene->input->OnMouseMove(105, 100, 0);
  scene->Click(105, 100);
  scene->input->OnKeyDown(0x41, 1, 0);
  scene->input->OnChar('a', 1, 0);
  scene->input->OnMouseWheel(105, 100, 120, 0);
  scene->input->OnRButtonDown(105, 100, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), Strings{"a:FIRST_PRESS"});
  // The object would have been hit at x = 105 as well, so the stored position is what shows that
  // the moves were ignored.
  EXPECT_EQ(scene->input->GetInputState().x, 100) << "the pointer was not followed";

  scene->core.PostMessage(MODULE_ID_INPUT, EM_ENABLE_INPUT);
  scene->TickAt(scene->ModuleTime() + 200);
  // Cleared after the tick that enables the module, so only the click below counts.
  scene->log.clear();
  scene->Click(100, 100);
  scene->Deliver();
  EXPECT_EQ(scene->Seen({EV_FIRST_PRESS, EV_LBUTTON_DOWN, EV_LBUTTON_CLICK}),
            (Strings{"a:LDOWN", "a:LCLICK"}))
      << "the first press was sent already";
  (void)a;
}

TEST_F(InputModuleTest, PressAndReleaseReachTheSinkFirstAndTheClickOnlyTheObjectUnderThePointer) {
  LoggingObject* sink = scene->Place("sink", -50, -50, 1, 1);
  scene->Place("a", 100, 100, 40, 40);
  scene->input->SetEventSink(sink->GetHandle());
  scene->input->OnMouseMove(100, 100, 0);
  scene->Click(100, 100);
  scene->Deliver();
  // Pointer moves, presses and releases reach the sink as well, while ENTER and LCLICK go to the
  // object alone. The closing MOVE belongs to the release, which looks for the object under the
  // pointer again.
  EXPECT_EQ(scene->Seen(),
            (Strings{"sink:MOVE", "a:ENTER", "a:MOVE", "sink:FIRST_PRESS", "a:FIRST_PRESS", "sink:LDOWN",
                     "a:LDOWN", "sink:LUP", "sink:RELEASED", "a:LUP", "a:LCLICK", "a:RELEASED", "a:MOVE"}));
  // A release that ends outside the pressed object is no click; the object
  // keeps the hover while the button is down. (Later than a double click.)
  scene->TickAt(scene->ModuleTime() + 600);
  scene->Deliver();
  scene->log.clear();
  scene->input->OnLButtonDown(100, 100, 0);
  // There is no move to the new point first; the release itself brings the position. The press
  // still belongs to a, which gets LUP, then LEAVE in place of the click.
  scene->input->OnLButtonUp(300, 250, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(),
            (Strings{"sink:LDOWN", "a:LDOWN", "sink:LUP", "sink:RELEASED", "a:LUP", "a:LEAVE"}));
  EXPECT_EQ(scene->input->GetInputState().hovered, 0);
}

TEST_F(InputModuleTest, TheRightButtonClicksAndDragsWithoutMovingTheFocus) {
  LoggingObject* a = scene->Place("a", 100, 100, 40, 40);
  a->SetFocusable(true);
  scene->input->OnMouseMove(100, 100, 0);
  scene->input->OnRButtonDown(100, 100, 0);
  // The pointer has not moved, so this sends neither MOVE nor RDRAG; the one pair of them below
  // comes from the next call.
  scene->input->OnMouseMove(100, 100, 0);
  scene->input->OnMouseMove(104, 102, 0);
  // (104, 102) is still within the object, which covers 80 to 120, so the drag ends in a click as
  // well.
  scene->input->OnRButtonUp(104, 102, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"a:ENTER", "a:MOVE", "a:RDOWN", "a:MOVE", "a:RDRAG", "a:RUP", "a:RCLICK",
                                    "a:RELEASED"}));
  EXPECT_EQ(scene->Last(EV_RBUTTON_DRAG)->state.dx, 4);
  EXPECT_EQ(scene->Last(EV_RBUTTON_DRAG)->state.dy, 2);
  EXPECT_TRUE(scene->Last(EV_RBUTTON_DOWN)->state.flags & INPUT_RBUTTON_HELD);
  // The object could take the focus, and a left press would have given it; the right button leaves
  // it alone.
  EXPECT_EQ(scene->input->GetInputState().focused, 0);
}

TEST_F(InputModuleTest, TheMiddleButtonSendsOneEventForPressAndReleaseTheFlagsTellThemApart) {
  scene->Place("a", 100, 100, 40, 40);
  scene->input->OnMouseMove(100, 100, 0);
  scene->input->OnMButtonDown(100, 100, 0);
  scene->input->OnMButtonUp(100, 100, 0);
  scene->Deliver();
  ASSERT_EQ(scene->Seen({EV_MBUTTON}), (Strings{"a:MBUTTON", "a:MBUTTON"}));
  std::vector<bool> held;
  // Each record carries the state as it was when the event was raised, so the first still shows
  // the button held although both are delivered after the release.
  for (const SeenEvent& e : scene->log)
    if (e.message == EV_MBUTTON) held.push_back(e.state.flags & INPUT_MBUTTON_HELD);
  EXPECT_EQ(held, (std::vector<bool>{true, false}));
}

TEST_F(InputModuleTest, TheWheelTurnsTheFocusedObjectBySign) {
  LoggingObject* list = scene->Place("list", 100, 100, 40, 40, {EV_WHEEL_UP, EV_WHEEL_DOWN});
  list->SetFocusable(true);
  scene->input->SetFocusObject(list->GetHandle());
  // The point lies outside the list, which shows that the wheel follows the focus and not the
  // pointer. Only the sign counts: -240 gives one event just as 120 does, and 0 gives none.
  scene->input->OnMouseWheel(300, 200, 120, 0);
  scene->input->OnMouseWheel(300, 200, -240, 0);
  scene->input->OnMouseWheel(300, 200, 0, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"list:WHEEL_UP", "list:WHEEL_DOWN"}));
  EXPECT_EQ(scene->log[0].state.x, 300) << "the wheel's point is the pointer's";
}

// Focus goes to the nearest focusable object up the parent chain; the flag
// and the lost and gained events move with it.
TEST_F(InputModuleTest, FocusMovesToTheNearestFocusableAncestor) {
  LoggingObject* panel = scene->Place("panel", 200, 150, 200, 200, {EV_FOCUS_GAINED, EV_FOCUS_LOST});
  LoggingObject* label = scene->Place("label", 150, 150, 20, 20, {EV_FOCUS_GAINED, EV_FOCUS_LOST});
  LoggingObject* edit = scene->Place("edit", 250, 150, 20, 20, {EV_FOCUS_GAINED, EV_FOCUS_LOST});
  panel->SetFocusable(true);
  edit->SetFocusable(true);
  panel->AddChild(label, 0);
  struct Step {
    int32_t handle;
    int32_t focused;
    int32_t returned;
    Strings events;
  };
  // Each step starts from the focus the step before left, and SetFocusObject returns the handle
  // that had it. The label can't take the focus, so its panel does. Naming the panel again sends
  // nothing, yet returns 0 and not the panel. Handle 0 takes the focus away.
  const Step steps[] = {
      {label->GetHandle(), panel->GetHandle(), 0, {"panel:FOCUS_GAINED"}},
      {panel->GetHandle(), panel->GetHandle(), 0, {}},
      {edit->GetHandle(), edit->GetHandle(), panel->GetHandle(), {"panel:FOCUS_LOST", "edit:FOCUS_GAINED"}},
      {0, 0, edit->GetHandle(), {"edit:FOCUS_LOST"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "focus on " << scene->Label(s.handle));
    scene->log.clear();
    EXPECT_EQ(scene->input->SetFocusObject(s.handle), s.returned);
    scene->Deliver();
    EXPECT_EQ(scene->Seen(), s.events);
    EXPECT_EQ(scene->input->GetInputState().focused, s.focused);
    // The flag must agree with the module's own record on every object, so exactly the focused one
    // carries it.
    for (LoggingObject* o : {panel, label, edit})
      EXPECT_EQ((o->GetFlags() & OBJF_FOCUSED) != 0, o->GetHandle() == s.focused) << o->label;
  }
}

TEST_F(InputModuleTest, AFocusedObjectThatIsHiddenOrDeletedLosesTheFocusAtTheNextUpdate) {
  LoggingObject* edit = scene->Place("edit", 250, 150, 20, 20, {EV_FOCUS_GAINED, EV_FOCUS_LOST});
  edit->SetFocusable(true);
  scene->input->SetFocusObject(edit->GetHandle());
  edit->Hide();
  edit->Invalidate();
  // Hiding does not take the focus by itself. The module checks its focused object when it
  // updates, and 105 ms is enough for one.
  scene->TickAt(scene->ModuleTime() + 105);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"edit:FOCUS_GAINED", "edit:FOCUS_LOST"}));
  EXPECT_EQ(scene->input->GetInputState().focused, 0);

  edit->Show();
  scene->input->SetFocusObject(edit->GetHandle());
  // This time the object is gone before the update, so only the module's state is checked, not an
  // event.
  scene->objects->RemoveObject(edit->GetHandle());
  scene->TickAt(scene->ModuleTime() + 105);
  EXPECT_EQ(scene->input->GetInputState().focused, 0);
}

TEST_F(InputModuleTest, APressGivesTheFocusToTheObjectUnderThePointerOrTakesItAway) {
  LoggingObject* edit = scene->Place("edit", 100, 100, 40, 40, {EV_FOCUS_GAINED, EV_FOCUS_LOST});
  scene->Place("picture", 300, 100, 40, 40, {EV_MOUSE_ENTER});
  edit->SetFocusable(true);
  scene->input->OnMouseMove(100, 100, 0);
  scene->Click(100, 100);
  scene->input->OnMouseMove(300, 100, 0);
  // The picture can't take the focus and has no parent that could, so the press leaves nothing
  // focused.
  scene->Click(300, 100);
  scene->Deliver();
  EXPECT_EQ(scene->Seen({EV_FOCUS_GAINED, EV_FOCUS_LOST}), (Strings{"edit:FOCUS_GAINED", "edit:FOCUS_LOST"}));
}

// A modal object limits the hover (and so every pointer event) to itself
// and what it contains; once it is hidden the limit is gone.
TEST_F(InputModuleTest, AModalObjectKeepsThePointerInsideItsSubtree) {
  LoggingObject* box = scene->Place("box", 100, 100, 100, 100, {EV_MOUSE_ENTER, EV_MOUSE_LEAVE});
  LoggingObject* ok =
      scene->Place("ok", 100, 120, 40, 20, {EV_MOUSE_ENTER, EV_MOUSE_LEAVE, EV_LBUTTON_CLICK});
  scene->Place("table", 300, 100, 100, 100, {EV_MOUSE_ENTER, EV_MOUSE_LEAVE, EV_LBUTTON_CLICK});
  box->AddChild(ok, 0);
  scene->input->SetModalObject(box->GetHandle());
  EXPECT_TRUE(scene->input->IsInModalScope(ok->GetHandle()));
  // Nothing has been hovered yet, so this move and click outside the modal box produce no event at
  // all.
  scene->input->OnMouseMove(300, 100, 0);
  scene->Click(300, 100);
  scene->input->OnMouseMove(100, 120, 0);
  scene->Click(100, 120);
  // These two moves account for the two LEAVE events: the first leaves the button, and the second,
  // still outside, tells it again.
  scene->input->OnMouseMove(300, 100, 0);
  scene->input->OnMouseMove(301, 100, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"ok:ENTER", "ok:LCLICK", "ok:LEAVE", "ok:LEAVE"}))
      << "the table never gets the pointer; the last object inside is told it left on every move";

  box->Hide();
  box->Invalidate();
  scene->log.clear();
  // This move finds the modal object hidden and drops it. The button still gets its LEAVE, and
  // then the table can be entered.
  scene->input->OnMouseMove(302, 100, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"ok:LEAVE", "table:ENTER"}));
  EXPECT_EQ(scene->input->GetModalObject(), 0) << "the hidden modal object was let go";
}

TEST_F(InputModuleTest, EveryHandlerGetsItsOwnRecordWithTheSnapshotOrItsOwnP2AndTheRecordsComeBack) {
  LoggingObject* a = scene->Place("a", 100, 100, 40, 40, {});
  // Three handlers for one event: the first sends the event under its own number, the second a
  // message of its own with fixed p1 and p2, the third another message number with no values.
  a->AddHandler(EV_LBUTTON_DOWN, a->GetHandle(), EV_LBUTTON_DOWN);
  a->AddHandler(EV_LBUTTON_DOWN, a->GetHandle(), 777, 11, 4242);
  a->AddHandler(EV_LBUTTON_DOWN, a->GetHandle(), EV_MOVE_TO);
  scene->input->OnMouseMove(100, 100, 0);
  // Sending reports whether anything was posted. The object has no handler for this event, 0 is no
  // object, and 9999 belongs to none.
  EXPECT_FALSE(scene->input->SendEvent(EV_LBUTTON_UP, a->GetHandle())) << "no handler for it";
  EXPECT_FALSE(scene->input->SendEvent(EV_LBUTTON_DOWN, 0));
  EXPECT_FALSE(scene->input->SendEvent(EV_LBUTTON_DOWN, 9999));
  ASSERT_TRUE(scene->input->SendEvent(EV_LBUTTON_DOWN, a->GetHandle()));
  EXPECT_EQ(scene->input->GetRecordsInFlight(), 3u);
  scene->Deliver();
  ASSERT_EQ(scene->log.size(), 3u);
  EXPECT_EQ(scene->log[0].message, EV_LBUTTON_DOWN);
  EXPECT_EQ(scene->log[0].state.x, 100);
  EXPECT_EQ(scene->log[1].message, 777);
  EXPECT_EQ(scene->log[1].p1, 11);
  // The p2 of the other two handlers is 0, which the module replaces with a pointer to the
  // record's snapshot.
  EXPECT_EQ(scene->log[1].p2, 4242) << "a p2 of its own is kept, no state in its place";
  EXPECT_EQ(scene->log[2].message, EV_MOVE_TO);
  EXPECT_NE(scene->log[0].p2, scene->log[2].p2) << "each record carries its own snapshot";
  // The records come back with the object module's next posts and are kept.
  scene->TickAt(scene->ModuleTime() + 105);
  EXPECT_EQ(scene->input->GetRecordsInFlight(), 0u);
  EXPECT_EQ(scene->input->GetSpareRecordCount(), 3u);
  // The three handlers need three records again, which takes all the spare ones and leaves none.
  scene->input->SendEvent(EV_LBUTTON_DOWN, a->GetHandle());
  EXPECT_EQ(scene->input->GetSpareRecordCount(), 0u) << "kept records are used again";
}

TEST_F(InputModuleTest, TheSnapshotIsTheStateWhenTheEventWasRaisedNotWhenItIsDelivered) {
  LoggingObject* a = scene->Place("a", 100, 100, 40, 40, {EV_MOUSE_MOVE});
  // Both moves happen before anything is delivered. If the handlers saw the live state, the first
  // event would also report x = 110.
  scene->input->OnMouseMove(100, 100, 0);
  scene->input->OnMouseMove(110, 105, 0);
  scene->Deliver();
  ASSERT_EQ(scene->log.size(), 2u);
  EXPECT_EQ(scene->log[0].state.x, 100);
  EXPECT_EQ(scene->log[1].state.x, 110);
  EXPECT_EQ(scene->log[1].state.dx, 10);
  EXPECT_EQ(scene->log[1].state.dy, 5);
  EXPECT_EQ(scene->log[1].state.hovered, a->GetHandle());
}

TEST_F(InputModuleTest, EventsOutsideTheInputRangeArePlainRecordsWhateverTheSubscriptions) {
  LoggingObject* a = scene->Place("a", 100, 100, 40, 40, {});
  // The object subscribes to nothing, yet the event is sent to it. It carries no snapshot either,
  // so p1 and p2 arrive as 0.
  EXPECT_TRUE(scene->input->SendEvent(EV_CURSOR_HAND, a->GetHandle()));
  scene->Deliver();
  ASSERT_EQ(scene->log.size(), 1u);
  EXPECT_EQ(scene->log[0].target, a->GetHandle());
  EXPECT_EQ(scene->log[0].message, EV_CURSOR_HAND);
  EXPECT_EQ(scene->log[0].p1, 0);
  EXPECT_EQ(scene->log[0].p2, 0);
}

TEST_F(InputModuleTest, SinkHandlersAreSubscriptionsOfTheSinkObject) {
  LoggingObject* sink = scene->Place("sink", -50, -50, 1, 1, {});
  // No sink is set yet, so there is no object to subscribe and this handler is not kept for later.
  // The same call after SetEventSink takes effect.
  scene->input->AddSinkHandler(EV_KEY_DOWN, MessageRecord{sink->GetHandle(), EV_KEY_DOWN, 0, 0});
  EXPECT_EQ(scene->input->SetEventSink(sink->GetHandle()), 0);
  EXPECT_EQ(sink->FindHandler(EV_KEY_DOWN), nullptr) << "no sink when the handler was added";
  scene->input->AddSinkHandler(EV_KEY_DOWN, MessageRecord{sink->GetHandle(), EV_KEY_DOWN, 0, 0});
  scene->input->OnKeyDown(0x41, 1, 0);
  // The subscription is looked up when the key arrives. The first key's event is already posted
  // and still comes through; the second key finds no handler.
  scene->input->RemoveSinkHandler(EV_KEY_DOWN);
  scene->input->OnKeyDown(0x42, 1, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), Strings{"sink:KEY_DOWN"});
  EXPECT_EQ(scene->input->SetEventSink(0), sink->GetHandle());
}

// Losing the window focus ends whatever the pointer was doing: the pressed
// object hears the release, hover and focus go, the state is cleared, and
// the next press is a first press again.
TEST_F(InputModuleTest, LosingTheWindowFocusWhileTheLeftButtonIsHeldReleasesAndClearsEverything) {
  LoggingObject* sink = scene->Place("sink", -50, -50, 1, 1, {EV_WINDOW_DEACTIVATED});
  LoggingObject* a = scene->Place("a", 100, 100, 40, 40);
  a->SetFocusable(true);
  scene->input->SetEventSink(sink->GetHandle());
  scene->input->OnMouseMove(100, 100, 0);
  scene->input->OnLButtonDown(100, 100, 0);
  scene->input->OnKeyDown(0x41, 1, 0);
  // Delivers and discards the events of the move, the press and the key, so the log below holds
  // only what losing the focus sends.
  scene->Deliver();
  scene->log.clear();
  scene->input->OnKillFocus();
  scene->Deliver();
  // The button is released before the hover is dropped and the focus goes last. LEAVE arrives
  // twice and there is no click. The sink subscribes to DEACTIVATED alone, so the release is not
  // listed for it.
  EXPECT_EQ(scene->Seen(),
            (Strings{"sink:DEACTIVATED", "a:DEACTIVATED", "a:LUP", "a:LEAVE", "a:LEAVE", "a:FOCUS_LOST"}));
  const InputState& state = scene->input->GetInputState();
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.flags, 0u);
  EXPECT_EQ(state.hovered, 0);
  EXPECT_EQ(state.focused, 0);
  EXPECT_EQ(state.keyDown, 0u);
  EXPECT_FALSE(a->GetFlags() & OBJF_FOCUSED);
  scene->log.clear();
  scene->input->OnMouseMove(100, 100, 0);
  // The same press as before the focus was lost; FIRST_PRESS comes again only because the module
  // forgot the earlier one.
  scene->input->OnLButtonDown(100, 100, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen({EV_FIRST_PRESS}), Strings{"a:FIRST_PRESS"});
}

TEST_F(InputModuleTest, AnObjectThatMovesUnderAStillPointerIsEnteredAndLeftAtTheNextUpdate) {
  LoggingObject* a = scene->Place("a", 300, 200, 40, 40, {EV_MOUSE_ENTER, EV_MOUSE_LEAVE});
  scene->input->OnMouseMove(100, 100, 0);
  // The object covers 280 to 320 across and the pointer rests at 100, so this update finds
  // nothing. It shows that the later ENTER comes from moving the object.
  scene->TickAt(scene->ModuleTime() + 105);
  scene->Deliver();
  EXPECT_TRUE(scene->log.empty());
  a->SetPosition(100, 100);
  a->Invalidate();
  // No pointer message is sent. The update itself looks up what lies under the last known
  // position.
  scene->TickAt(scene->ModuleTime() + 105);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), Strings{"a:ENTER"});
  a->Hide();
  a->Invalidate();
  scene->TickAt(scene->ModuleTime() + 105);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"a:ENTER", "a:LEAVE"}));
  EXPECT_EQ(scene->input->GetInputState().hovered, 0);
}

TEST_F(InputModuleTest, TheHoveredObjectDoesNotChangeWhileAButtonIsHeld) {
  scene->Place("a", 100, 100, 40, 40, {EV_MOUSE_ENTER, EV_MOUSE_LEAVE});
  scene->Place("b", 200, 100, 40, 40, {EV_MOUSE_ENTER, EV_MOUSE_LEAVE});
  scene->input->OnMouseMove(100, 100, 0);
  scene->input->OnLButtonDown(100, 100, 0);
  // The pointer is now over b with the button held. The tick after it makes sure that the periodic
  // hover check respects the button too, and not just the move.
  scene->input->OnMouseMove(200, 100, 0);
  scene->TickAt(scene->ModuleTime() + 105);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), Strings{"a:ENTER"});
  // The release lets the hover catch up at once: a is left and b entered without another move or
  // update.
  scene->input->OnLButtonUp(200, 100, 0);
  scene->Deliver();
  EXPECT_EQ(scene->Seen(), (Strings{"a:ENTER", "a:LEAVE", "b:ENTER"}));
}

// The cursor: the system cursor the module was given, or, when an object
// named "object_cursor" exists, that object drawing itself.
TEST_F(InputModuleTest, TheCursorIsTheSystemCursorOrTheSoftwareCursorObject) {
  plat::DisplayConfig config;
  // The cursor calls below go to the platform's display, so one has to be open; the headless
  // backend needs no screen.
  config.backend = plat::DisplayBackend::Headless;
  plat::ScopedDisplay display(config);
  ASSERT_TRUE(display.ok());
  const plat::HCURSOR arrow = plat::LoadCursor(nullptr, plat::IDC_ARROW);
  const plat::HCURSOR hand = plat::LoadCursor(nullptr, plat::IDC_HAND);
  EXPECT_EQ(scene->input->GetCursorHandle(), arrow);
  scene->input->SetCursorHandle(hand);
  EXPECT_EQ(plat::GetCursor(), hand);
  scene->input->SetCursorHandle(arrow);
  EXPECT_EQ(plat::GetCursor(), arrow);

  scene->input->ShowCursor(false);
  EXPECT_FALSE(plat::IsCursorShown());
  // Win32's ShowCursor counts its calls, so two hides would need two shows. The module must not
  // add up repeated hides: the one new cursor below has to bring the pointer back.
  scene->input->ShowCursor(false);
  EXPECT_FALSE(plat::IsCursorShown());
  scene->input->SetCursorHandle(hand);
  EXPECT_TRUE(plat::IsCursorShown()) << "a new cursor is shown";
  EXPECT_TRUE(scene->input->IsCursorShown());
  scene->input->ShowCursor(false);
  scene->input->OnKillFocus();
  EXPECT_TRUE(plat::IsCursorShown()) << "the system cursor comes back when the window loses the focus";
  // Losing the focus showed the cursor in spite of the earlier hide. The module must have noted
  // that, or it would take this call for a repeat and do nothing.
  scene->input->ShowCursor(false);
  EXPECT_FALSE(plat::IsCursorShown()) << "and a later hide hides it again";
  scene->input->ShowCursor(true);

  LoggingObject* pointer = scene->Place("pointer", 0, 0, 16, 16, {});
  // From here on the module finds this object by its name and stops setting the system cursor,
  // which still has the hand from above.
  pointer->SetName("object_cursor");
  scene->input->SetCursorHandle(arrow);
  EXPECT_EQ(plat::GetCursor(), hand) << "the software cursor leaves the system cursor alone";
  // Nothing has ticked since SetCursorHandle, so the entry can only come from a direct call.
  ASSERT_EQ(scene->log.size(), 1u) << "drawn at once, not posted";
  EXPECT_EQ(scene->log[0].message, EV_CURSOR_DRAW);
  EXPECT_EQ(scene->log[0].target, pointer->GetHandle());
  scene->input->ShowCursor(false);
  scene->input->UpdateCursor();
  EXPECT_EQ(scene->log.size(), 1u) << "a hidden cursor is not drawn";
}

TEST_F(InputModuleTest, RecordsStillTravellingWhenTheModulesGoAreFreedWithTheirMessages) {
  LoggingObject* a = scene->Place("a", 100, 100, 40, 40);
  scene->input->OnMouseMove(100, 100, 0);
  // The first x repeats the position and sends nothing; the other 49 each differ from the one
  // before. With the ENTER and MOVE of the opening call that makes at least 51 records, just over
  // the limit checked below.
  for (int i = 0; i < 50; ++i) scene->input->OnMouseMove(100 + i % 3, 100, 0);
  EXPECT_GT(scene->input->GetRecordsInFlight(), 50u);
  // The 11 ms let the object module handle the messages but give the input module no update in
  // which to take its records back.
  scene->Deliver();
  // Handed back and waiting in the kernel for the input module's next
  // update: the kernel frees them when it goes (leak-checked builds).
  scene.reset();
  (void)a;
}

}  // namespace
