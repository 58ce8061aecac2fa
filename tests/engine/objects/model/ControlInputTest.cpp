// Controls and the service layer with the real input module: a click on a
// control's body reaches the control under the event id it subscribed, a
// drag moves the body, the modal object shuts the rest out, and focus, sink
// and input state go through the service layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/input/InputModule.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/Control.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "platform/display/WindowMessages.h"
#include "tests/engine/core/EngineTestHome.h"

namespace {

class ClickCounter : public Control {
 public:
  // Records the id before the base class handles it, so a message counts whatever Control does
  // with it.
  int32_t HandleMessage(const MessageRecord* record) override {
    received.push_back(record->message);
    return Control::HandleMessage(record);
  }
  std::vector<int32_t> received;
};

class ControlInputTest : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    core = std::make_unique<GameCore>();
    ASSERT_EQ(core->LoadModule(std::make_unique<ObjectModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core->LoadModule(std::make_unique<InputModule>(), true, false), VANTREL_RETURN_OK);
    module = core->FindService<ObjectModule>();
    input = core->FindService<InputModule>();
    module->SetWindowShownQuery([] { return false; });
    // A 400 by 300 view centred on (200, 150) has its top left corner at (0, 0), so mouse
    // positions and object positions are the same numbers in these tests.
    module->SetViewCentre(200, 150);
    module->SetViewSize(400, 300);
    control = new ClickCounter();
    module->AddObject(control, nullptr);
    body = control->CreateSprite(nullptr);
    body->SetRawSize(40, 30);
    // The position is the centre, so a 40 by 30 body covers x 80 to 120 and y 85 to 115; (100,
    // 100) hits it and (10, 10) misses.
    body->SetPosition(100, 100);
    body->Show();
    control->SetBody(body, LINK_BODY);
    control->AddSelfHandler(EV_LBUTTON_CLICK);
    control->Invalidate();
    Step();
  }
  void TearDown() override {
    // Frees the modules before the base fixture is torn down; the raw pointers below are dead from
    // here on.
    core.reset();
    EngineTestHome::TearDown();
  }
  void Step(uint32_t ms = 11) {
    clock_.Advance(ms);
    core->Tick();
  }
  // Feeds a whole click at one point, then ticks once, so the tests read the count after the input
  // has been processed.
  void Click(int32_t x, int32_t y) {
    input->OnMouseMove(x, y, 0);
    input->OnLButtonDown(x, y, 0);
    input->OnLButtonUp(x, y, 0);
    Step();
  }
  int Clicks() const {
    return static_cast<int>(std::count(control->received.begin(), control->received.end(), EV_LBUTTON_CLICK));
  }

  std::unique_ptr<GameCore> core;
  ObjectModule* module = nullptr;
  InputModule* input = nullptr;
  ClickCounter* control = nullptr;
  Sprite* body = nullptr;
};

TEST_F(ControlInputTest, AClickOnTheBodyReachesTheControl) {
  Click(100, 100);
  EXPECT_EQ(Clicks(), 1);
  Click(10, 10);  // beside it
  EXPECT_EQ(Clicks(), 1);
  control->SetEnabled(false);  // the body no longer takes input
  Click(100, 100);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(ControlInputTest, ADragMovesTheBody) {
  control->EnableDrag(true);
  input->OnMouseMove(100, 100, 0);
  input->OnLButtonDown(100, 100, 0);
  // The pointer moves by (10, 5) with the button held, which takes the body from (100, 100) to
  // (110, 105).
  input->OnMouseMove(110, 105, plat::MK_LBUTTON);
  Step();
  EXPECT_EQ(body->GetX(), 110);
  EXPECT_EQ(body->GetY(), 105);
  input->OnLButtonUp(110, 105, 0);
  Step();
}

TEST_F(ControlInputTest, TheModalObjectShutsTheRestOut) {
  Sprite* dialog = control->CreateSprite(nullptr);
  dialog->SetRawSize(50, 50);
  // The dialog covers x 275 to 325 and y 175 to 225, clear of the body, so the click below is lost
  // to the modal state and not to overlap.
  dialog->SetPosition(300, 200);
  dialog->Show();
  dialog->Invalidate();
  control->SetModalObject(dialog->GetHandle());
  Click(100, 100);
  EXPECT_EQ(Clicks(), 0);
  // Handle 0 ends the modal state, and the same click gets through again.
  control->SetModalObject(0);
  Click(100, 100);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(ControlInputTest, FocusSinkAndStateThroughTheServiceLayer) {
  Sprite* field = control->CreateSprite(nullptr);
  field->SetFocusable(true);
  control->SetFocus(field->GetHandle());
  EXPECT_TRUE(field->GetFlags() & OBJF_FOCUSED);
  // Both setters return the handle they replace: 0 at first, then the control, which shows that
  // they share one sink.
  EXPECT_EQ(control->SetInputSink(control->GetHandle()), 0);
  EXPECT_EQ(control->SetSinkObject(0), control->GetHandle());
  input->OnMouseMove(123, 45, 0);
  InputState state;
  control->GetInputState(&state);
  EXPECT_EQ(state.x, 123);
  EXPECT_EQ(state.y, 45);
  EXPECT_EQ(state.focused, field->GetHandle());
}

}  // namespace
