// Control and scene on the real object module: what a control reads from its
// body and passes on to it by link word, enabling, picking through the body,
// and every order in which a control and its body can go (alone, together,
// removed, at shutdown with either handle lower), which must leave no
// pointer to a freed object (run under ASan).
#include "engine/objects/model/Control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/Scene.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

// Turns numbers, flags and truth values into short text, so that 0.7 reads "0.7" and 100.0 reads
// "100" and a whole report can be compared as one string.
std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Records what reaches its handler, and its own end.
class RecordingControl : public Control {
 public:
  ~RecordingControl() override {
    // The log is optional: controls made outside Build leave it null and die without an entry.
    if (log) log->push_back("control");
  }
  int32_t HandleMessage(const MessageRecord* record) override {
    received.push_back(record->message);
    return Control::HandleMessage(record);
  }
  std::vector<int32_t> received;
  std::vector<std::string>* log = nullptr;
};

class RecordingBody : public Sprite {
 public:
  ~RecordingBody() override {
    if (log) log->push_back("body");
  }
  std::vector<std::string>* log = nullptr;
};

class ControlTest : public ModuleTest {
 protected:
  // A control at (10, 20), 30 x 40, and a body at (100, 200), 60 x 80, each
  // with a state of its own; the body is linked with `link`.
  void Build(uint32_t link, bool bodyFirst = false) {
    // Everything set here differs from the control's values below, so each number in a report
    // shows which of the two objects it came from.
    auto makeBody = [this] {
      body = new RecordingBody();
      body->log = &log;
      body->SetRawSize(60, 80);
      body->SetPosition(100, 200);
      body->SetAlpha(0.7);
      body->SetAngle(15);
      body->SetClipRect(1, 2, 3, 4);
      body->Show();
      module->AddObject(body, nullptr);
    };
    auto makeControl = [this] {
      control = new RecordingControl();
      control->log = &log;
      control->SetRawSize(30, 40);
      control->SetPosition(10, 20);
      control->SetAlpha(0.3);
      control->SetAngle(5);
      control->SetClipRect(5, 6, 7, 8);
      module->AddObject(control, nullptr);
    };
    // The object added first gets the lower handle, which is what the shutdown and delete order
    // tests vary.
    if (bodyFirst) {
      makeBody();
      makeControl();
    } else {
      makeControl();
      makeBody();
    }
    // Linking comes last, when both objects are registered and hold their own state; setters
    // called on the control after this may act on the body instead.
    control->SetBody(body, link);
  }
  bool Alive(int32_t handle) const { return module->FindByHandle(handle) != nullptr; }
  // Neither clips any more, so hit tests see their whole rectangles.
  void Unclip() {
    // The qualified call reaches the control's own flags; the plain one would be passed on to the
    // body and leave the control clipped.
    control->BaseObject::ClearFlags(OBJF_CLIP);
    body->ClearFlags(OBJF_CLIP);
  }
  // Deletes the control and the body, whichever still lives.
  void Clear() {
    // Both handles are read first, because removing the control can delete the body with it, and
    // the body pointer would then be dead. Removing a handle that is already gone does nothing
    // here.
    const int32_t controlHandle = control->GetHandle(), bodyHandle = body->GetHandle();
    module->RemoveObject(controlHandle);
    module->RemoveObject(bodyHandle);
  }
  // Joins the log with single spaces: "control" then "body" gives "control body", and an empty log
  // gives an empty string.
  std::string Order() const {
    std::string order;
    for (const std::string& entry : log) order += (order.empty() ? "" : " ") + entry;
    return order;
  }

  RecordingControl* control = nullptr;
  RecordingBody* body = nullptr;
  std::vector<std::string> log;
};

// What a control reports: x y w h alpha angle | left top right bottom |
// visible z-is-body's clip-left.
std::string Report(const Control& c, const BaseObject& body) {
  plat::RECT clip;
  c.GetClipRect(&clip);
  // The edges are reported next to position and size because they follow the body under different
  // link bits, so they need not agree with each other.
  return Num(c.GetX()) + " " + Num(c.GetY()) + " " + Num(c.GetWidth()) + " " + Num(c.GetHeight()) + " " +
         Num(c.GetAlpha()) + " " + Num(c.GetAngle()) + " | " + Num(c.GetLeft()) + " " + Num(c.GetTop()) +
         " " + Num(c.GetRight()) + " " + Num(c.GetBottom()) + " | " + Num(c.IsVisible()) + " " +
         (c.GetZ() == body.GetZ() ? "bz" : "cz") + " " + Num(clip.left);
}

// Each row links the same pair with other bits and compares the whole report, so a value that
// wrongly follows the body, or fails to, shows up as text.
TEST_F(ControlTest, ReadsFromItsBodyByLinkWord) {
  struct Case {
    const char* name;
    uint32_t link;
    const char* report;
  };
  // The body's edges are 100 - 30 = 70, 200 - 40 = 160, 130 and 240; the control's own are -5, 0,
  // 25 and 40. In these rows left and top come from the body once LINK_SCALE is set, right and
  // bottom once LINK_SIZE is set, while LINK_MOVE alone changes just the position. The control
  // itself is not shown, so it reports visible only through a shown body, which takes both
  // LINK_SHOW and LINK_HIDE.
  const Case cases[] = {
      {"a body linked with LINK_BODY", LINK_BODY, "100 200 60 80 0.7 15 | 70 160 130 240 | 1 bz 1"},
      {"a body linked with nothing", 0, "10 20 30 40 0.3 5 | -5 0 25 40 | 0 cz 5"},
      {"a body that moves with it", LINK_MOVE, "100 200 30 40 0.3 5 | -5 0 25 40 | 0 cz 5"},
      {"a body that moves and sizes with it", LINK_MOVE | LINK_SIZE,
       "100 200 60 80 0.3 5 | -5 0 130 240 | 0 cz 5"},
      {"a body that moves and scales with it", LINK_MOVE | LINK_SCALE,
       "100 200 30 40 0.3 5 | 70 160 25 40 | 0 cz 5"},
      {"a body shown but not hidden with it", LINK_SHOW, "10 20 30 40 0.3 5 | -5 0 25 40 | 0 cz 5"},
      {"a body shown and hidden with it", LINK_SHOW | LINK_HIDE, "10 20 30 40 0.3 5 | -5 0 25 40 | 1 cz 5"},
      {"a body that fades, turns, clips and stacks with it", LINK_ALPHA | LINK_ROTATE | LINK_CLIP | LINK_Z,
       "10 20 30 40 0.7 15 | -5 0 25 40 | 0 bz 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.link);
    EXPECT_EQ(Report(*control, *body), c.report);
    EXPECT_EQ(control->GetBody(), body);
    // The pair is deleted so that the next case starts from a fresh one.
    Clear();
  }
}

// Runs each act twice, with and without a body, and looks at the own state of both objects:
// exactly one of them may change, the body if there is one and otherwise the control.
TEST_F(ControlTest, PassesStateChangesToItsBodyWhenItHasOne) {
  struct Case {
    const char* name;
    std::function<void(Control&, BaseObject& other)> act;
    // What the act changes in an object's own state.
    std::function<std::string(const BaseObject&, const BaseObject& other)> probe;
  };
  // Reads the stored state rather than GetFlags, since a control with a body answers GetFlags from
  // the body and a change could not be placed.
  const auto flags = [](const BaseObject& o, const BaseObject&) {
    ObjectState s;
    return Num(o.GetState(&s)->flags);
  };
  const auto layer = [](const BaseObject& o, const BaseObject&) {
    ObjectState s;
    return Num(o.GetState(&s)->layer);
  };
  const Case cases[] = {
      {"SetFlags", [](Control& c, BaseObject&) { c.SetFlags(OBJF_PIXEL_HIT); }, flags},
      {"AddFlags", [](Control& c, BaseObject&) { c.AddFlags(OBJF_SMOOTH_SCALE); }, flags},
      {"ClearFlags", [](Control& c, BaseObject&) { c.ClearFlags(OBJF_CLIP_FOLLOWS); }, flags},
      {"SetActive", [](Control& c, BaseObject&) { c.SetActive(true); }, flags},
      {"EnableDrag", [](Control& c, BaseObject&) { c.EnableDrag(true); }, flags},
      {"SetLayer", [](Control& c, BaseObject&) { c.SetLayer(77); }, layer},
      {"MakeTopmost", [](Control& c, BaseObject&) { c.MakeTopmost(); }, layer},
      {"AddChild", [](Control& c, BaseObject& other) { c.AddChild(&other, LINK_MOVE); },
       [](const BaseObject& o, const BaseObject& other) { return Num(o.HasChild(other.GetHandle())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool withBody : {true, false}) {
      SCOPED_TRACE(withBody ? "with a body" : "without a body");
      auto* own = new RecordingControl();
      module->AddObject(own, nullptr);
      // Both objects start with this flag set, so that the ClearFlags case has something to clear
      // on either side.
      own->BaseObject::AddFlags(OBJF_CLIP_FOLLOWS);
      auto* part = new Sprite();
      module->AddObject(part, nullptr);
      part->AddFlags(OBJF_CLIP_FOLLOWS);
      if (withBody) own->SetBody(part, LINK_BODY);
      BaseObject* other = module->CreateObject(nullptr);
      // Taken after SetBody, which itself changes the control's flags; an earlier snapshot would
      // count that as an effect of the act.
      const std::string ownBefore = c.probe(*own, *other), partBefore = c.probe(*part, *other);
      c.act(*own, *other);
      // With a body the control's own state must stay as it was and the part's must differ;
      // without one it is the other way round.
      EXPECT_EQ(c.probe(*own, *other) != ownBefore, !withBody);
      EXPECT_EQ(c.probe(*part, *other) != partBefore, withBody);
      // The handles are collected before anything is removed, because deleting the control also
      // deletes a linked part and leaves its pointer dead.
      const int32_t handles[] = {other->GetHandle(), own->GetHandle(), part->GetHandle()};
      for (int32_t handle : handles) module->RemoveObject(handle);
    }
  }
}

TEST_F(ControlTest, ReadsFlagsLayerAndActivityFromItsBodyAndStaysTransparent) {
  Build(LINK_BODY);
  // Goes to the body, which is why the control's own flags below do not show it.
  control->AddFlags(OBJF_SMOOTH_ROTATE);
  body->SetLayer(12);
  EXPECT_EQ(control->GetFlags(), body->GetFlags());
  EXPECT_TRUE(body->GetFlags() & OBJF_SMOOTH_ROTATE);
  EXPECT_EQ(control->GetLayer(), 12);
  // GetState gives the control's own state, unlike GetFlags, which answered from the body above.
  ObjectState own;
  control->GetState(&own);
  // Its own flags: the clip it had before its body, and its transparency.
  EXPECT_EQ(own.flags, OBJF_CLIP | OBJF_INPUT_TRANSPARENT);
  EXPECT_TRUE(control->IsInputTransparent());
  EXPECT_EQ(control->IsActive(), 0);
  body->SetActive(true);
  EXPECT_EQ(control->IsActive(), 1);
  // The focus flag is set on the body directly, and the control reports it as its own focus.
  body->AddFlags(OBJF_FOCUSED);
  EXPECT_EQ(control->HasFocus(), 1);
}

// A child added through the control is stored in the body, and link reads, link changes and
// removal through the control have to find it there. The body's own link is the exception and
// lives in the control, where SetBody has added LINK_HANDLERS to the word it was given.
TEST_F(ControlTest, ChildLinksGoToTheBodyWhenItHoldsTheChild) {
  Build(LINK_BODY);
  BaseObject* part = module->CreateObject(nullptr);
  control->AddChild(part, LINK_MOVE);
  EXPECT_TRUE(body->HasChild(part->GetHandle()));
  EXPECT_EQ(control->GetChildLink(part->GetHandle()), LINK_MOVE);
  // The new word replaces the old one: the link is LINK_SIZE alone afterwards, not LINK_MOVE with
  // LINK_SIZE.
  control->SetChildLink(part->GetHandle(), LINK_SIZE);
  EXPECT_EQ(body->GetChildLink(part->GetHandle()), LINK_SIZE);
  // The body itself is the control's own child: its link is read there.
  EXPECT_EQ(control->GetChildLink(body->GetHandle()), LINK_BODY | LINK_HANDLERS);
  control->RemoveChild(part->GetHandle());
  EXPECT_FALSE(body->HasChild(part->GetHandle()));
  EXPECT_EQ(part->GetParent(), nullptr);
  control->AddChild(part, LINK_MOVE);
  // Empties the body's list of children but leaves the link between control and body in place.
  control->RemoveAllChildren();
  EXPECT_FALSE(body->HasChild(part->GetHandle()));
  EXPECT_EQ(control->GetBody(), body) << "the body stays the control's";
}

TEST_F(ControlTest, WithoutABodyItIsAPlainObject) {
  auto* plain = new RecordingControl();
  module->AddObject(plain, nullptr);
  // With no body GetBody returns the control itself, not null, so callers can use the result
  // without a check.
  EXPECT_EQ(plain->GetBody(), plain);
  EXPECT_EQ(plain->GetKind(), OBJKIND_CONTROL);
  plain->SetRawSize(10, 10);
  plain->SetPosition(50, 50);
  plain->AddFlags(OBJF_ACTIVE);
  EXPECT_EQ(plain->GetFlags(), OBJF_ACTIVE);
  // A 10 by 10 rectangle centred on (50, 50) ends at x 55, so 60 lies outside it.
  EXPECT_EQ(plain->HitTest(50, 50), 1);
  EXPECT_EQ(plain->HitTest(60, 50), 0);
}

TEST_F(ControlTest, SetEnabledReachesTheBodyAndTheControlsOwnHandlerAtOnce) {
  Build(LINK_BODY);
  control->SetEnabled(true);
  EXPECT_TRUE(body->GetFlags() & OBJF_ACTIVE);
  control->SetEnabled(false);
  EXPECT_FALSE(body->GetFlags() & OBJF_ACTIVE);
  // No tick runs in this test, so both events must have been delivered inside the SetEnabled
  // calls, in the order they were made.
  EXPECT_EQ(control->received, (std::vector<int32_t>{EV_ENABLED, EV_DISABLED}));
}

TEST_F(ControlTest, ASecondBodyLeavesOneBodyAndTheFirstAliveButUnlinked) {
  Build(LINK_BODY);
  auto* second = new Sprite();
  module->AddObject(second, nullptr);
  // Replacing the body unlinks the first one without deleting it, so it has no parent and no
  // longer shares the control's fate.
  control->SetBody(second, LINK_BODY);
  EXPECT_EQ(control->GetBody(), second);
  EXPECT_FALSE(control->BaseObject::HasChild(body->GetHandle()));
  EXPECT_TRUE(control->BaseObject::HasChild(second->GetHandle()));
  EXPECT_EQ(body->GetParent(), nullptr);
  EXPECT_TRUE(Alive(body->GetHandle()));
  // Kept because removing the control deletes the second body, after which its pointer must not be
  // read.
  const int32_t secondHandle = second->GetHandle();
  module->RemoveObject(control->GetHandle());
  EXPECT_TRUE(Alive(body->GetHandle())) << "the old body was not the control's to delete";
  EXPECT_FALSE(Alive(secondHandle));
}

TEST_F(ControlTest, InputReachesTheControlThroughItsBody) {
  Build(LINK_BODY);
  Unclip();
  // Subscribing on the control also puts the handler on its body, with the control as target; that
  // is how a click on the body finds its way back.
  control->AddHandler(EV_LBUTTON_CLICK, control->GetHandle(), EV_LBUTTON_CLICK);
  const MessageRecord* carried = body->FindHandler(EV_LBUTTON_CLICK);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->target, control->GetHandle());
  control->Invalidate();
  Step();
  // Picking skips the transparent control and finds its active body.
  EXPECT_EQ(module->PickAt(100, 200), body);
  EXPECT_EQ(control->HitTest(100, 200), 1);
  // (10, 20) is the centre of the control's own rectangle, yet it misses, because the body alone
  // decides the hit.
  EXPECT_EQ(control->HitTest(10, 20), 0);
}

TEST_F(ControlTest, ABodyNotMovedWithItLeavesTheControlItsOwnHitTest) {
  // With LINK_MOVE taken out the control tests its own rectangle, x -5 to 25 and y 0 to 40, and
  // the body's place no longer counts.
  Build(LINK_BODY & ~LINK_MOVE);
  Unclip();
  EXPECT_EQ(control->HitTest(10, 20), 1);
  EXPECT_EQ(control->HitTest(100, 200), 0);
}

// ---- Delete orders -------------------------------------------------------------

struct DeleteCase {
  const char* name;
  bool bodyFirst;  // the body has the lower handle
  uint32_t link;
  std::function<void(ObjectModule&, Control&, BaseObject&)> act;
  bool bodyLives, controlLives;
  const char* order;  // destructors seen
};

TEST_F(ControlTest, EveryDeleteOrderLeavesNothingDangling) {
  const auto deleteBody = [](ObjectModule& m, Control&, BaseObject& b) { m.RemoveObject(b.GetHandle()); };
  const auto deleteControl = [](ObjectModule& m, Control& c, BaseObject&) { m.RemoveObject(c.GetHandle()); };
  const DeleteCase cases[] = {
      {"the body deleted alone", false, LINK_BODY, deleteBody, false, true, "body"},
      {"the body with the lower handle deleted alone", true, LINK_BODY, deleteBody, false, true, "body"},
      {"the body deleted at the next update", false, LINK_BODY,
       [](ObjectModule& m, Control&, BaseObject& b) {
         // A posted delete takes effect when the module next updates, so the body is still alive
         // when the act returns and goes during the Step in the loop.
         m.PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, b.GetHandle());
       },
       false, true, "body"},
      {"the control deleted first takes its body", false, LINK_BODY, deleteControl, false, false,
       "control body"},
      {"the control with the higher handle deleted first", true, LINK_BODY, deleteControl, false, false,
       "control body"},
      {"the control deleted, its body not linked to die with it", false, LINK_BODY & ~LINK_DELETE,
       deleteControl, true, false, "control"},
      {"the body removed from the control", false, LINK_BODY,
       [](ObjectModule&, Control& c, BaseObject& b) { c.RemoveChild(b.GetHandle()); }, true, true, ""},
      {"the body taken by another parent", false, LINK_BODY,
       [](ObjectModule& m, Control&, BaseObject& b) { m.CreateObject(nullptr)->AddChild(&b, LINK_MOVE); },
       true, true, ""},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The clean-up at the end of the previous case logged its own destructors, which must not
    // count here.
    log.clear();
    Build(c.link, c.bodyFirst);
    // Read before the act, since either pointer may be dead after it; the checks below go by
    // handle until a survivor is known.
    const int32_t bodyHandle = body->GetHandle(), controlHandle = control->GetHandle();
    c.act(*module, *control, *body);
    Step();
    EXPECT_EQ(Alive(bodyHandle), c.bodyLives);
    EXPECT_EQ(Alive(controlHandle), c.controlLives);
    EXPECT_EQ(Order(), c.order);
    if (c.controlLives) {
      // The control has let go of its body and works on as a plain object.
      EXPECT_FALSE(control->BaseObject::HasChild(bodyHandle));
      EXPECT_EQ(control->GetBody(), control);
      // 10 is the control's own x; 100 would mean it still read from the body.
      EXPECT_EQ(control->GetX(), 10);
      control->SetFlags(OBJF_ACTIVE);
      // This child is linked to die with its parent, so the control still has something of its own
      // to delete when it is removed below.
      control->AddChild(module->CreateObject(nullptr), LINK_DELETE);
      control->SetPosition(1, 1);
      control->Invalidate();
      module->RemoveObject(controlHandle);
    }
    if (c.bodyLives) {
      // While the control lives the body may have gone to another parent, so a missing parent is
      // only required once the control is gone.
      if (!c.controlLives) {
        EXPECT_EQ(module->FindByHandle(bodyHandle)->GetParent(), nullptr);
      }
      module->RemoveObject(bodyHandle);
    }
    // One more tick after the last removal, to catch anything that still refers to the freed
    // objects.
    Step();
  }
}

// The body goes first here while the control still links to it, so the control has to drop the
// link before its own destructor runs.
TEST_F(ControlTest, ShutdownWithTheBodysHandleLower) {
  Build(LINK_BODY, true);
  control->AddChild(module->CreateObject(nullptr), LINK_BODY);  // a part of the body
  core.reset();
  EXPECT_EQ(Order(), "body control");
}

TEST_F(ControlTest, ShutdownWithTheControlsHandleLower) {
  Build(LINK_BODY, false);
  control->AddChild(module->CreateObject(nullptr), LINK_BODY);
  // Ends the core inside the test, so the destructors have run and the log can be read on the next
  // line.
  core.reset();
  EXPECT_EQ(Order(), "control body");
}

// ---- Scene ------------------------------------------------------------------------

class CountingScene : public Scene {
 public:
  void Layout() override {
    plat::RECT r;
    // Reads the rectangle back from the scene, so the entry is right only if SetLayoutRect stores
    // the new value before it calls Layout.
    GetLayoutRect(&r);
    layouts.push_back(r);
  }
  std::vector<plat::RECT> layouts;
};

TEST(SceneTest, LaysItselfOutWheneverItsRectangleIsSet) {
  // The scene lives on the stack and is never added to a module; layout needs no registration.
  CountingScene scene;
  plat::RECT r;
  scene.GetLayoutRect(&r);
  EXPECT_EQ(r, (plat::RECT{0, 0, 0, 0}));
  const plat::RECT view{0, 0, 800, 600};
  scene.SetLayoutRect(&view);
  scene.SetLayoutRect(&view);  // unchanged: laid out again
  ASSERT_EQ(scene.layouts.size(), 2u);
  EXPECT_EQ(scene.layouts[1], view);
  EXPECT_EQ(scene.GetKind(), OBJKIND_OBJECT);
  // Nothing is checked after these two calls: they have to return normally on a bare scene, the
  // second one with a null argument.
  scene.OnStart();
  scene.OnCopyData(nullptr);
}

}  // namespace
