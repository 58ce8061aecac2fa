// Which object the object module finds under a point of the client area.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/objects/module/ObjectModule.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

// Builds small stacks of objects, asks PickAt for the one under a point and compares it with the
// object expected. The table test makes each stack from Piece entries and clears it before the
// next; the other tests cover a moved view, the base depth and changes the module has not been
// told of. Place registers an object at once, so later changes to layer, depth or visibility need
// Invalidate before they count for picking.
class PickTest : public ModuleTest {};

struct Piece {
  // x and y are the centre. A piece {50, 50, 20, 20} covers 40 up to but not including 60 both
  // ways, so (40, 40) hits and (60, 50) misses.
  double x, y, w, h;
  int32_t layer = 0;
  double z = 0;  // 0: the registration z
  // Runs after the layer and depth are set, so it can override them, and before Invalidate, so the
  // module sees its effect.
  std::function<void(BaseObject&)> extra = nullptr;
};

TEST_F(PickTest, TheHighestLayerThenTheStrictlyHighestDepthWinsAndTiesGoToTheFirstDrawn) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    plat::POINT point;
    int picked;  // index into pieces, -1 none
  };
  const auto inactive = [](BaseObject& o) { o.SetActive(false); };
  // In the turned cases a 40 x 4 bar at (100, 100) stands upright after 90 degrees, covering about
  // x 98 to 102 and y 80 to 120. That is why (100, 118) hits and (118, 100), inside the unturned
  // bar, misses. The base depth is a strict limit, and only for layer 0: a depth equal to it is
  // never picked, while layer 1 is picked even at -1e12.
  const std::vector<Case> cases = {
      {"the later of two overlapping objects", {{50, 50, 20, 20}, {55, 55, 20, 20}}, {56, 56}, 1},
      {"only the one under the point", {{50, 50, 20, 20}, {55, 55, 20, 20}}, {42, 42}, 0},
      {"nothing under the point", {{50, 50, 20, 20}}, {100, 100}, -1},
      {"right and bottom edges miss", {{50, 50, 20, 20}}, {60, 50}, -1},
      {"left and top edges hit", {{50, 50, 20, 20}}, {40, 40}, 0},
      {"equal depth: the lower handle", {{50, 50, 20, 20, 0, 7}, {50, 50, 20, 20, 0, 7}}, {50, 50}, 0},
      {"a higher layer beats a higher depth",
       {{50, 50, 20, 20, 5, -9e6}, {50, 50, 20, 20, 0, 1e5}},
       {50, 50},
       0},
      {"depth decides within a layer", {{50, 50, 20, 20, 2, 10}, {50, 50, 20, 20, 2, 3}}, {50, 50}, 0},
      {"inactive objects are passed over", {{50, 50, 20, 20}, {50, 50, 20, 20, 0, 0, inactive}}, {50, 50}, 0},
      {"input-transparent objects are passed over",
       {{50, 50, 20, 20}, {50, 50, 20, 20, 0, 0, [](BaseObject& o) { o.AddFlags(OBJF_INPUT_TRANSPARENT); }}},
       {50, 50},
       0},
      {"hidden objects are not in the draw list",
       {{50, 50, 20, 20}, {50, 50, 20, 20, 0, 0, [](BaseObject& o) { o.Hide(); }}},
       {50, 50},
       0},
      {"the clip rectangle limits hits",
       {{50, 50, 20, 20}, {50, 50, 20, 20, 0, 0, [](BaseObject& o) { o.SetClipRect(50, 50, 60, 60); }}},
       {45, 45},
       0},
      {"a turned object is hit inside its turned outline",
       {{100, 100, 40, 4, 0, 0, [](BaseObject& o) { o.SetAngle(90); }}},
       {100, 118},
       0},
      {"and missed where only its upright outline was",
       {{100, 100, 40, 4, 0, 0, [](BaseObject& o) { o.SetAngle(90); }}},
       {118, 100},
       -1},
      {"layer 0 at the pick base depth is never picked", {{50, 50, 20, 20, 0, PICK_BASE_Z}}, {50, 50}, -1},
      {"layer 0 just above it is", {{50, 50, 20, 20, 0, PICK_BASE_Z + 1e-4}}, {50, 50}, 0},
      {"any other layer is, whatever its depth", {{50, 50, 20, 20, 1, -1e12}}, {50, 50}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BaseObject*> objects;
    for (const Piece& p : c.pieces) {
      BaseObject* object = Place(p.x, p.y, p.w, p.h);
      object->SetActive(true);
      object->SetLayer(p.layer);
      if (p.z != 0) object->SetZ(p.z);
      if (p.extra) p.extra(*object);
      object->Invalidate();
      objects.push_back(object);
    }
    BaseObject* picked = module->PickAt(c.point.x, c.point.y);
    EXPECT_EQ(picked, c.picked < 0 ? nullptr : objects[c.picked]);
    // Objects left behind would lie under the points of the following cases and could be picked
    // there.
    for (BaseObject* object : objects) module->RemoveObject(object->GetHandle());
  }
}

TEST_F(PickTest, PointsAreClientCoordinatesOfAMovedViewAndTheBaseDepthCanBeLowered) {
  BaseObject* object = Place(550, 250, 20, 20);
  object->SetActive(true);
  object->SetZ(-1e8);
  object->Invalidate();
  // With the view's left edge at 400 and its top at 100, the object at world (550, 250) appears at
  // client (150, 150). Client (550, 250) would be world (950, 350), where nothing lies.
  module->SetViewCentre(kViewWidth / 2 + 400, kViewHeight / 2 + 100);  // view left 400, top 100
  EXPECT_EQ(module->PickAt(150, 150), nullptr) << "below the pick base depth";
  // Depth -1e8 is above the new base of -1e9, so the same point now finds the object without any
  // change to it.
  module->SetPickBaseZ(-1e9);
  EXPECT_EQ(module->PickAt(150, 150), object);
  EXPECT_EQ(module->PickAt(550, 250), nullptr) << "a world point is not a client point";
  // An object moved without telling the module is hit where it is now:
  // the hit test reads the object itself.
  object->SetPosition(600, 250);
  EXPECT_EQ(module->PickAt(200, 150), object);
}

TEST_F(PickTest, ObjectsArePickedInTheOrderTheyAreDrawn) {
  BaseObject* lower = Place(100, 100, 20, 20);
  BaseObject* upper = Place(100, 100, 20, 20);
  for (BaseObject* o : {lower, upper}) o->SetActive(true);
  EXPECT_EQ(module->PickAt(100, 100), upper);
  // Raised without a change notice, it is still drawn beneath, and so it is
  // not the one the pointer is on.
  lower->SetZ(50);
  EXPECT_EQ(module->PickAt(100, 100), upper);
  lower->Invalidate();
  EXPECT_EQ(module->PickAt(100, 100), lower);
  // A miss of every object in a deep stack walks it all and finds nothing.
  for (int i = 0; i < 50; ++i) Place(100, 100, 20, 20)->SetActive(true);
  EXPECT_EQ(module->PickAt(150, 150), nullptr);
  EXPECT_EQ(module->PickAt(95, 95), lower) << "still the highest depth";
}

}  // namespace
