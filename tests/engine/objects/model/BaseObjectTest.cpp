/*
 * Checks how BaseObject behaves alone, under a parent and inside a module. Objects from
 * kernel.Make() are registered, with a handle and a z of their own; those declared on the stack
 * stay unregistered with handle 0, and several tests rely on that difference. Parent tests join
 * objects with AddChild, whose link bits decide which later calls on the parent (move, size,
 * rotate, show, hide, delete, handlers) reach the child. Table tests run one behaviour over many
 * rows, with new objects for each row so that no state carries over.
 */
#include "engine/objects/model/BaseObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input/InputState.h"
#include "engine/objects/views/Sprite.h"
#include "tests/engine/objects/FakeModules.h"

namespace {

using plat::RECT;

// Counts the calls a parent passes on.
class CountingObject : public BaseObject {
 public:
  // Notes the angle first and then calls the base, so the object still really turns and its
  // position can be checked afterwards.
  void RotateAbout(double px, double py, double deg) override {
    rotations.push_back(deg);
    BaseObject::RotateAbout(px, py, deg);
  }
  // Keeps bare pointers for counting only; nothing here owns or frees them.
  void OnAddOwned(BaseObject* object) override { owned.push_back(object); }
  std::vector<double> rotations;
  std::vector<BaseObject*> owned;
};

class BaseObjectTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so handles start again at 1 and no objects are
  // left from an earlier test.
  ObjectTestKernel kernel;
};

TEST_F(BaseObjectTest, NewObjectsAreUnplacedHiddenAndOpaqueAndRegistrationSetsZ) {
  BaseObject loose;
  EXPECT_EQ(loose.GetX(), -100000.0);
  EXPECT_EQ(loose.GetY(), -100000.0);
  EXPECT_EQ(loose.IsVisible(), 0);
  EXPECT_EQ(loose.GetAlpha(), 1.0);
  EXPECT_EQ(loose.GetLayer(), 0);
  EXPECT_EQ(loose.GetFlags(), 0u);
  EXPECT_EQ(loose.IsRegistered(), 0);
  EXPECT_EQ(loose.GetName(), nullptr);
  loose.BringToFront();  // needs the module: nothing
  EXPECT_EQ(loose.GetZ(), 0.0);

  // Registration hands out z one step apart, so a later object starts above an earlier one: -9999,
  // then -9998.
  BaseObject* first = kernel.Make();
  BaseObject* second = kernel.Make();
  EXPECT_EQ(first->GetHandle(), 1);
  EXPECT_EQ(first->GetZ(), -9999.0);
  EXPECT_EQ(second->GetZ(), -9998.0);
  EXPECT_EQ(first->GetCore(), &kernel.core);
  EXPECT_DOUBLE_EQ(first->GetZAbove(), -9999.0 + 1e-7);
  // BringToFront goes one above the highest z in the module: with second at 41, first lands on 42.
  second->SetZ(41);
  first->BringToFront();
  EXPECT_EQ(first->GetZ(), 42.0);
}

TEST_F(BaseObjectTest, DepthAndLayerCaps) {
  struct LayerCase {
    int32_t asked, stored;
  };
  // Layers 0 to 1000000 are stored as asked. Anything outside goes to the cap, and that includes
  // negatives: -1 becomes 1000000, not 0.
  for (const LayerCase& c : {LayerCase{0, 0}, LayerCase{1000000, 1000000}, LayerCase{1000001, 1000000},
                             LayerCase{2000000, 1000000}, LayerCase{-1, 1000000}}) {
    BaseObject object;
    object.SetLayer(c.asked);
    EXPECT_EQ(object.GetLayer(), c.stored) << c.asked;
  }
  struct ZCase {
    double start, delta, stored;
  };
  // AddZ caps the sum, not the delta: 999980 + 20 would be 1000000 and is stored as 999989. There
  // is no matching lower bound, so -5e6 stays.
  for (const ZCase& c :
       {ZCase{0, 999989, 999989}, ZCase{999980, 20, 999989}, ZCase{0, 1e9, 999989}, ZCase{0, -5e6, -5e6}}) {
    BaseObject object;
    object.SetZ(c.start);
    object.AddZ(c.delta);
    EXPECT_EQ(object.GetZ(), c.stored) << c.start << " + " << c.delta;
  }
}

TEST_F(BaseObjectTest, TopmostReachesEveryChildAndChildrenAddedLater) {
  BaseObject* parent = kernel.Make();
  BaseObject* linked = kernel.Make();
  BaseObject* unlinked = kernel.Make();
  parent->AddChild(linked, LINK_BODY);
  // Link 0 passes on none of the linked operations, yet this child must become topmost as well.
  parent->AddChild(unlinked, 0);
  parent->SetLayer(5);
  parent->MakeTopmost();
  for (BaseObject* object : {parent, linked, unlinked}) {
    // 1000100 lies above the 1000000 that SetLayer allows, so topmost objects stay over any layer
    // set the ordinary way.
    EXPECT_EQ(object->GetLayer(), 1000100);
    EXPECT_TRUE(object->GetFlags() & OBJF_TOPMOST);
  }
  // MakeTopmost ran before this object existed, so its layer can only come from AddChild.
  BaseObject* late = kernel.Make();
  parent->AddChild(late, 0);
  EXPECT_EQ(late->GetLayer(), 1000100);
  // SetLayer afterwards caps the topmost layer like any other.
  parent->SetLayer(1000100);
  EXPECT_EQ(parent->GetLayer(), 1000000);
}

// x and y are the object's centre, angle is in degrees, and px and py are the point tested. The
// clip's right and bottom edges lie outside it, as the rows with 15 show.
struct HitCase {
  const char* what;
  double x, y, w, h, angle;
  uint32_t flags;
  RECT clip;
  int px, py;
  int hit;
};

TEST_F(BaseObjectTest, HitEdgesOfPlainRotatedAndClippedObjects) {
  // Unrotated edges: width 4 at centre 10 covers 8 to 11, so 8 hits and 12 misses. Width 5 would
  // start at 7.5; it covers 7 to 11, so 7 hits and 12 misses. In the clip rows the object covers 0
  // to 19, which leaves the clip alone to decide.
  const HitCase cases[] = {
      {"left edge", 10, 10, 4, 4, 0, 0, {}, 8, 8, 1},
      {"right edge is outside", 10, 10, 4, 4, 0, 0, {}, 12, 10, 0},
      {"bottom edge is outside", 10, 10, 4, 4, 0, 0, {}, 10, 12, 0},
      {"odd width", 10, 10, 5, 5, 0, 0, {}, 7, 7, 1},
      {"odd width right", 10, 10, 5, 5, 0, 0, {}, 12, 10, 0},
      // Turned by 360 degrees with the layer's factor: nearly unrotated, but
      // the rotated edge rules apply (local x < width, local y <= height).
      {"rotated: local x 0 hits", 50, 50, 9, 5, 360, 0, {}, 45, 50, 1},
      {"rotated: local x = width misses", 50, 50, 9, 5, 360, 0, {}, 54, 50, 0},
      {"rotated: local y = height hits", 50, 50, 9, 5, 360, 0, {}, 50, 52, 1},
      {"unrotated: the same point misses", 50, 50, 9, 5, 0, 0, {}, 50, 52, 0},
      {"rotated: below the bottom edge misses", 50, 50, 9, 5, 360, 0, {}, 50, 53, 0},
      {"rotated 90: tall now", 50, 50, 10, 2, 90, 0, {}, 50, 46, 1},
      {"rotated 90: not wide any more", 50, 50, 10, 2, 90, 0, {}, 46, 50, 0},
      {"clip: inside", 10, 10, 20, 20, 0, OBJF_CLIP, {5, 5, 15, 15}, 5, 5, 1},
      {"clip: right edge misses", 10, 10, 20, 20, 0, OBJF_CLIP, {5, 5, 15, 15}, 15, 10, 0},
      {"clip: bottom edge misses", 10, 10, 20, 20, 0, OBJF_CLIP, {5, 5, 15, 15}, 10, 15, 0},
      {"clip ignored without its flag", 10, 10, 20, 20, 0, 0, {5, 5, 15, 15}, 16, 16, 1},
      {"rotated and clipped: inside both", 50, 50, 10, 2, 90, OBJF_CLIP, {40, 40, 60, 48}, 50, 46, 1},
      {"rotated and clipped: on the object, past the clip",
       50,
       50,
       10,
       2,
       90,
       OBJF_CLIP,
       {40, 40, 60, 48},
       50,
       52,
       0},
      {"pixel hit without an image", 10, 10, 4, 4, 0, OBJF_PIXEL_HIT, {}, 10, 10, 0},
  };
  for (const HitCase& c : cases) {
    BaseObject object;
    ObjectState state;
    // Reading the state first keeps the defaults of the fields the table doesn't set. The object
    // therefore stays hidden, and the hits show that HitTest doesn't ask for visibility.
    object.GetState(&state);
    state.x = c.x, state.y = c.y, state.width = c.w, state.height = c.h, state.angle = c.angle;
    state.flags = c.flags;
    state.clip = c.clip;
    object.SetState(&state);
    EXPECT_EQ(object.HitTest(c.px, c.py), c.hit) << c.what;
  }
}

TEST_F(BaseObjectTest, PixelHitsReadTheSpritesImage) {
  FakePaintModule images;
  ImageInfo& image = images.AddImage("dot", 4, 4, {}, 0x00000000);
  // Four bytes per pixel with alpha last: row 1, column 2 gives (1 * 4 + 2) * 4 + 3 = 27.
  image.pixels[(1 * 4 + 2) * 4 + 3] = 0xff;  // only (2, 1) is opaque
  Sprite sprite;
  ImageRef ref = images.GetImageRef("dot");
  sprite.SetImage(&ref, true);
  sprite.SetPosition(10, 10);  // spans 8..11
  sprite.AddFlags(OBJF_PIXEL_HIT);
  // The left and top edges are at 8, so (10, 9) reads pixel (2, 1), the opaque one. (9, 9) reads
  // the transparent pixel (1, 1), and (12, 9) is column 4, outside the image.
  EXPECT_EQ(sprite.HitTest(10, 9), 1);
  EXPECT_EQ(sprite.HitTest(9, 9), 0);
  EXPECT_EQ(sprite.HitTest(12, 9), 0);
}

TEST_F(BaseObjectTest, HideRestoreMatrix) {
  struct Case {
    const char* what;
    uint32_t link;
    bool childVisibleBefore;
    bool childVisibleWhileHidden;
    bool childVisibleAfterShow;
  };
  const Case cases[] = {
      {"restore, visible child", LINK_HIDE_RESTORE, true, false, true},
      {"restore, child hidden by itself", LINK_HIDE_RESTORE, false, false, false},
      {"show and hide", LINK_SHOW | LINK_HIDE, true, false, true},
      {"show and hide, hidden child is shown", LINK_SHOW | LINK_HIDE, false, false, true},
      {"hide only", LINK_HIDE, true, false, false},
      {"show only", LINK_SHOW, false, false, true},
      {"hide wins over restore", LINK_HIDE | LINK_HIDE_RESTORE, true, false, false},
      {"no link", 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* parent = kernel.Make();
    BaseObject* child = kernel.Make();
    // The parent is shown before the child is added. The other way round, a LINK_SHOW row would
    // begin with a visible child and the "hidden child" cases would test nothing.
    parent->Show();
    parent->AddChild(child, c.link);
    if (c.childVisibleBefore) child->Show();
    parent->Hide();
    EXPECT_EQ(child->IsVisible() != 0, c.childVisibleWhileHidden);
    parent->Show();
    EXPECT_EQ(child->IsVisible() != 0, c.childVisibleAfterShow);
    // The mark that a child was hidden by its parent is kept among the link bits. It has to be
    // gone after Show, or it would outlive the hide it belongs to.
    EXPECT_FALSE(parent->GetChildLink(child->GetHandle()) & LINK_HIDDEN_BY_PARENT);
  }
}

TEST_F(BaseObjectTest, LinkedOperationsReachOnlyTheirChildren) {
  BaseObject* parent = kernel.Make();
  auto* body = kernel.Make<CountingObject>();
  auto* plain = kernel.Make<CountingObject>();
  // AddChild returns the new number of children, or 0 when nothing was added: a child already
  // there, the object itself, or null.
  EXPECT_EQ(parent->AddChild(body, LINK_BODY), 1);
  EXPECT_EQ(parent->AddChild(plain, LINK_DELETE), 2);
  EXPECT_EQ(parent->AddChild(plain, LINK_MOVE), 0);  // only the link changes
  // The new link replaces the old one instead of being merged with it, so LINK_DELETE is gone.
  EXPECT_EQ(parent->GetChildLink(plain->GetHandle()), LINK_MOVE);
  EXPECT_EQ(parent->AddChild(parent, LINK_BODY), 0);
  EXPECT_EQ(parent->AddChild(nullptr, LINK_BODY), 0);

  // Both links carry movement, so both children leave the unplaced -100000 together with the
  // parent.
  parent->SetPosition(0, 0);
  EXPECT_EQ(body->GetX(), 0.0);
  EXPECT_EQ(plain->GetX(), 0.0);
  parent->SetSize(10, 20);
  EXPECT_EQ(body->GetWidth(), 10.0);  // the parent had no size: the child takes it
  // A negative size is stored as 0. The height doubles from 20 to 40, and the body child's 20 is
  // scaled by the same factor.
  parent->SetSize(-5, 40);
  EXPECT_EQ(parent->GetWidth(), 0.0);
  EXPECT_EQ(body->GetHeight(), 40.0);  // scaled by 40 / 20
  // LINK_MOVE passes on position but not size, so this child never received one.
  EXPECT_EQ(plain->GetWidth(), 0.0);

  parent->RotateAbout(0, 0, 0);  // the centre stays, the rotation still passes on
  ASSERT_EQ(body->rotations.size(), 1u);
  EXPECT_EQ(body->rotations[0], 0.0);
  EXPECT_TRUE(plain->rotations.empty());
  body->SetPosition(10, 0);
  // RotateBy turns the body about the parent's centre (0, 0), taking it from (10, 0) to (0, -10);
  // y grows downwards, so that is up. The position needs a tolerance, while the angle is compared
  // exactly.
  parent->RotateBy(90);
  EXPECT_NEAR(body->GetX(), 0.0, 1e-4);
  EXPECT_NEAR(body->GetY(), -10.0, 1e-4);  // counter-clockwise on the screen
  EXPECT_EQ(body->GetAngle(), 90.0);

  parent->SetClipRect(1, 2, 3, 4);
  RECT clip;
  EXPECT_EQ(*body->GetClipRect(&clip), (RECT{1, 2, 3, 4}));
  EXPECT_TRUE(body->GetFlags() & OBJF_CLIP);
  EXPECT_FALSE(plain->GetFlags() & OBJF_CLIP);

  EXPECT_EQ(parent->Contains(body->GetHandle()), 1);
  // Removal cuts the tie on both sides but doesn't delete the child, which is still used below.
  parent->RemoveChild(body->GetHandle());
  EXPECT_EQ(body->GetParent(), nullptr);
  EXPECT_EQ(parent->HasChild(body->GetHandle()), 0);
  EXPECT_EQ(plain->GetParent(), parent);
}

TEST_F(BaseObjectTest, ClipFollowsTheObjectWhenAsked) {
  BaseObject object;
  object.SetPosition(0, 0);
  object.SetClipRect(0, 0, 10, 10);
  object.MoveBy(2.7, -1.5);
  RECT clip;
  EXPECT_EQ(*object.GetClipRect(&clip), (RECT{0, 0, 10, 10}));
  object.AddFlags(OBJF_CLIP_FOLLOWS);
  // Each edge is moved as a fraction and then cut toward zero by itself: 0 + 2.7 gives 2, 0 - 1.5
  // gives -1, 10 + 2.7 gives 12 and 10 - 1.5 = 8.5 gives 8. The height goes from 10 to 9; cutting
  // the delta first would give a bottom of 9 instead.
  object.MoveBy(2.7, -1.5);
  EXPECT_EQ(*object.GetClipRect(&clip), (RECT{2, -1, 12, 8}));
}

TEST_F(BaseObjectTest, SubscriptionsAreDeduplicatedOrderedAndCopiedToHandlerChildren) {
  BaseObject* control = kernel.Make();
  BaseObject* body = kernel.Make();
  control->AddChild(body, LINK_HANDLERS);
  control->AddHandler(EV_LBUTTON_CLICK, 7, 80000001);
  control->AddHandler(EV_LBUTTON_CLICK, 7, 80000001, 5, 6);  // same target and message: kept once
  control->AddHandler(EV_LBUTTON_CLICK, 7, 80000002);
  control->AddHandler(EV_LBUTTON_CLICK, 8, 80000001);
  control->AddHandler(EV_ENABLED, 7, 80000001);
  std::vector<std::pair<int32_t, int32_t>> delivered;
  int position = 0;
  // position is the cursor: FindNextHandler moves it past the record it returns and gives null at
  // the end. Records for other events are skipped, so EV_ENABLED doesn't appear.
  while (const MessageRecord* record = control->FindNextHandler(EV_LBUTTON_CLICK, &position))
    delivered.emplace_back(record->target, record->message);
  EXPECT_EQ(delivered,
            (std::vector<std::pair<int32_t, int32_t>>{{7, 80000001}, {7, 80000002}, {8, 80000001}}));
  // The first subscription wins: p1 is still 0, not the 5 of the repeated call.
  EXPECT_EQ(control->FindHandler(EV_LBUTTON_CLICK)->p1, 0);
  EXPECT_TRUE(control->IsActive());
  EXPECT_TRUE(body->IsActive());
  EXPECT_NE(body->FindHandler(EV_LBUTTON_CLICK), nullptr);
  EXPECT_EQ(body->FindHandler(EV_ENABLED), nullptr);  // not an input event

  // A handler for an event that isn't input doesn't make an object active; control became active
  // through its click handlers.
  BaseObject* other = kernel.Make();
  other->AddHandler(EV_ENABLED, 7, 1);
  EXPECT_FALSE(other->IsActive());
  // Without a target this drops all three click handlers and leaves other events alone.
  control->RemoveHandler(EV_LBUTTON_CLICK);
  EXPECT_EQ(control->FindHandler(EV_LBUTTON_CLICK), nullptr);
  EXPECT_NE(control->FindHandler(EV_ENABLED), nullptr);
}

TEST_F(BaseObjectTest, DragMovesByThePointerDeltaAndInvalidates) {
  BaseObject* object = kernel.Make();
  object->SetPosition(100, 100);
  // Dragging is a subscription of the object to itself: the drag event sends EV_MOVE_TO to its own
  // handle.
  object->EnableDrag(true);
  const MessageRecord* drag = object->FindHandler(EV_LBUTTON_DRAG);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->target, object->GetHandle());
  EXPECT_EQ(drag->message, EV_MOVE_TO);
  InputState pointer;
  pointer.dx = 3;
  pointer.dy = -4;
  // SetPosition and EnableDrag may already have reported changes; clearing them leaves only what
  // the drag reports.
  kernel.module->changed.clear();
  // The delivery carries the address of pointer as an integer, so pointer must live until
  // SendMessage returns.
  MessageRecord delivered = MakeSubscriptionDelivery(*drag, reinterpret_cast<intptr_t>(&pointer));
  EXPECT_EQ(object->SendMessage(&delivered), 1);
  EXPECT_EQ(object->GetX(), 103.0);
  EXPECT_EQ(object->GetY(), 96.0);
  EXPECT_EQ(kernel.module->changed, (std::vector<int32_t>{object->GetHandle()}));
  object->EnableDrag(false);
  EXPECT_EQ(object->FindHandler(EV_LBUTTON_DRAG), nullptr);
}

TEST_F(BaseObjectTest, DeleteCascadeGoesByHandleAndASecondDeleteFindsNothing) {
  BaseObject* parent = kernel.Make();
  BaseObject* part = kernel.Make();
  BaseObject* grandPart = kernel.Make();
  BaseObject* kept = kernel.Make();
  parent->AddChild(part, LINK_BODY);
  part->AddChild(grandPart, LINK_DELETE);
  parent->AddChild(kept, LINK_MOVE);
  // Handles are copied now because the objects can't be asked once they are deleted.
  const int32_t parentHandle = parent->GetHandle(), partHandle = part->GetHandle();
  const int32_t grandHandle = grandPart->GetHandle();
  EXPECT_EQ(kernel.module->Delete(parentHandle), VANTREL_RETURN_OK);
  // Parents come before their children. LINK_BODY and LINK_DELETE both pass deletion on, level by
  // level; LINK_MOVE doesn't, so kept survives and only loses its parent.
  EXPECT_EQ(kernel.module->deleted, (std::vector<int32_t>{parentHandle, partHandle, grandHandle}));
  EXPECT_EQ(kernel.module->Find(kept->GetHandle()), kept);
  EXPECT_EQ(kept->GetParent(), nullptr);
  // A second deferred delete of the same object names a handle nobody has.
  EXPECT_EQ(kernel.module->OnMessage(EM_DELETE_OBJECT, partHandle, 0), 0);
  EXPECT_EQ(kernel.module->GetObjectCount(), 1u);
}

TEST_F(BaseObjectTest, AChildDyingAloneLeavesItsParent) {
  BaseObject* parent = kernel.Make();
  BaseObject* child = kernel.Make();
  parent->AddChild(child, LINK_BODY);
  kernel.module->Delete(child->GetHandle());
  // 2 is the child's handle, the second one made in this test; the child pointer is no longer
  // valid here.
  EXPECT_EQ(parent->HasChild(2), 0);
  // Two unregistered children (both handle 0) are told apart.
  BaseObject a, b, holder;
  holder.AddChild(&a, 0);
  // A count of 2 shows that b wasn't taken for a, though both have handle 0. Detaching b must then
  // leave a in place.
  EXPECT_EQ(holder.AddChild(&b, 0), 2);
  b.SetParent(nullptr);
  EXPECT_EQ(a.GetParent(), &holder);
}

TEST_F(BaseObjectTest, OwnersNamesFocusAndRegistration) {
  auto* owner = kernel.Make<CountingObject>();
  BaseObject* creator = kernel.Make();
  // SetOwner reports the object to its new owner through OnAddOwned, which is what fills owned.
  creator->SetOwner(owner);
  ASSERT_EQ(owner->owned.size(), 1u);
  auto* made = new BaseObject();
  EXPECT_EQ(creator->RegisterObject(made), 1);
  EXPECT_EQ(made->GetOwner(), owner);  // the creator's owner, not the creator
  EXPECT_EQ(owner->owned.size(), 2u);
  // Making an object its own owner is ignored, so no third entry appears.
  owner->SetOwner(owner);
  EXPECT_EQ(owner->owned.size(), 2u);

  made->SetName("牌桌");
  // Empty and null names are ignored; they don't clear the name already set.
  made->SetName("");
  made->SetName(nullptr);
  EXPECT_STREQ(made->GetName(), "牌桌");

  BaseObject* child = kernel.Make();
  made->AddChild(child, 0);
  // HasFocus also looks at the children, even one added with link 0.
  child->AddFlags(OBJF_FOCUSED);
  EXPECT_EQ(made->HasFocus(), 1);
  child->ClearFlags(OBJF_FOCUSED);
  EXPECT_EQ(made->HasFocus(), 0);

  BaseObject loose, orphan;
  // An object outside a module can't register another: the call returns 0 and orphan gets no
  // handle.
  EXPECT_EQ(loose.RegisterObject(&orphan), 0);
  EXPECT_EQ(orphan.GetHandle(), 0);
}

}  // namespace
