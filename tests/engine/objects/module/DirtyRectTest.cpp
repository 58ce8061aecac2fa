// What the object module repaints: the merging of dirty rectangles, the
// areas a change, a removal or a view change dirties, and the paint requests
// built from them (minimised windows, full redraws, view coordinates).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/module/RectIndex.h"
#include "platform/display/Display.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

using plat::RECT;
using Rects = std::vector<RECT>;

// Follows a change on its way to the screen in two stages. An object is placed, altered and told
// to Invalidate, which adds its old and new areas to the module's dirty list; GetDirtyRects shows
// that list, where rectangles may still overlap. Step then turns the list into one paint request
// of disjoint pieces in view coordinates, which the recording paint module catches and TakeFrames
// hands over. Setters alone do not reach the list, and a case has to Flush first or it would see
// the area of its own set-up. RectIndex and the window check are tested apart from this fixture.
class DirtyRectTest : public ModuleTest {
 protected:
  // Paints whatever is dirty, so a case starts from nothing.
  void Flush() {
    // Step sends the pending request and TakeFrames throws it away, so neither the list nor the
    // recorded frames carry over. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    Step();
    TakeFrames();
    ASSERT_TRUE(module->GetDirtyRects().empty());
  }
};

TEST_F(DirtyRectTest, RectanglesAreClippedToTheViewAndMergedWhereTheRulesAllow) {
  struct Case {
    const char* name;
    Rects added;
    Rects kept;
  };
  // Two rules merge at this stage: a rectangle that covers another replaces it, and two that share
  // both edges of one direction become one, gap included. Other pairs are kept, even when they
  // overlap. A new rectangle is held against the stored ones in order and stops at the first that
  // takes it: (0, 0, 100, 100) replaces (0, 0, 10, 10), and (20, 20, 30, 30) stays although it is
  // now covered.
  const std::vector<Case> cases = {
      {"same left and right edges join across the gap",
       {{10, 10, 20, 20}, {10, 30, 20, 40}},
       {{10, 10, 20, 40}}},
      {"a covering rectangle replaces the one it covers",
       {{10, 10, 20, 20}, {10, 30, 20, 40}, {0, 0, 50, 50}},
       {{0, 0, 50, 50}}},
      {"a covered rectangle adds nothing",
       {{10, 10, 20, 20}, {10, 30, 20, 40}, {0, 0, 50, 50}, {12, 12, 15, 15}},
       {{0, 0, 50, 50}}},
      {"same top and bottom edges join", {{10, 10, 20, 20}, {40, 10, 60, 20}}, {{10, 10, 60, 20}}},
      {"unaligned rectangles stay apart",
       {{10, 10, 20, 20}, {15, 15, 30, 30}},
       {{10, 10, 20, 20}, {15, 15, 30, 30}}},
      {"the first stored one that takes it stops the walk",
       {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 100, 100}},
       {{0, 0, 100, 100}, {20, 20, 30, 30}}},
      {"cut to the view", {{-10, -10, 5, 5}, {390, 290, 500, 500}}, {{0, 0, 5, 5}, {390, 290, 400, 300}}},
      {"edges compared after the cut", {{-10, 10, 20, 20}, {0, 30, 20, 40}}, {{0, 10, 20, 40}}},
      {"wholly outside or empty adds nothing",
       {{400, 0, 410, 10}, {-5, -5, 0, 0}, {5, 5, 5, 9}, {0, 300, 10, 310}},
       {}},
      {"the view itself", {{10, 10, 20, 20}, {0, 0, 400, 300}}, {{0, 0, 400, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flush();
    // Clipping comes first: (-10, 10, 20, 20) is cut to left edge 0 and only then shares its sides
    // with (0, 30, 20, 40), giving (0, 10, 20, 40).
    for (const RECT& r : c.added) module->AddDirtyRect(r);
    EXPECT_EQ(module->GetDirtyRects(), c.kept);
  }
}

TEST_F(DirtyRectTest, AChangeDirtiesWhereTheObjectWasDrawnAndWhereItIsDrawnNow) {
  struct Case {
    const char* name;
    std::function<void(BaseObject&)> change;
    // Follows from the old and new places under the merging rules. Turned by 45 degrees, the
    // square reaches 10 x 1.414 = 14.14 from its centre, so 85.86 and 114.14, kept as 85 and 114,
    // and this box swallows the old one. A clip inside the old area adds nothing to it.
    Rects dirty;
  };
  // A 20 x 20 object at (100, 100) covers (90, 90, 110, 110).
  const std::vector<Case> cases = {
      {"moved away",
       [](BaseObject& o) { o.SetPosition(150, 150); },
       {{90, 90, 110, 110}, {140, 140, 160, 160}}},
      {"moved along a row: one rectangle over the gap",
       [](BaseObject& o) { o.SetPosition(150, 100); },
       {{90, 90, 160, 110}}},
      {"moved a little", [](BaseObject& o) { o.SetPosition(105, 100); }, {{90, 90, 115, 110}}},
      {"only its alpha", [](BaseObject& o) { o.SetAlpha(0.5); }, {{90, 90, 110, 110}}},
      {"hidden", [](BaseObject& o) { o.Hide(); }, {{90, 90, 110, 110}}},
      {"taken out of drawing", [](BaseObject& o) { o.AddFlags(OBJF_NOT_DRAWN); }, {{90, 90, 110, 110}}},
      {"clip that cuts off its left half",
       [](BaseObject& o) { o.SetClipRect(100, 0, 400, 300); },
       {{90, 90, 110, 110}}},
      {"clip that leaves one corner",
       [](BaseObject& o) { o.SetClipRect(105, 105, 400, 300); },
       {{90, 90, 110, 110}}},
      {"turned", [](BaseObject& o) { o.SetAngle(45); }, {{85, 85, 114, 114}}},
      {"moved out of the view", [](BaseObject& o) { o.SetPosition(-50, 100); }, {{90, 90, 110, 110}}},
      {"grown", [](BaseObject& o) { o.SetSize(40, 20); }, {{80, 90, 120, 110}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* object = Place(100, 100, 20, 20);
    Flush();
    c.change(*object);
    object->Invalidate();
    EXPECT_EQ(module->GetDirtyRects(), c.dirty);
    module->RemoveObject(object->GetHandle());
  }
}

TEST_F(DirtyRectTest, AClipChangeAloneRepaintsTheAreaTheObjectGivesUp) {
  // Clip shrinks from the whole object to its right half: the left half must
  // be repainted although the geometry did not change.
  BaseObject* object = Place(100, 100, 20, 20);
  // A clip equal to the whole object changes nothing visible but turns clipping on, so that the
  // next step alters the clip rectangle alone.
  object->SetClipRect(90, 90, 110, 110);
  object->Invalidate();
  Flush();
  object->SetClipRect(100, 90, 110, 110);
  object->Invalidate();
  EXPECT_EQ(module->GetDirtyRects(), (Rects{{90, 90, 110, 110}}));
  Flush();
  // The clip flag alone going off shows the object whole again.
  object->ClearFlags(OBJF_CLIP);
  object->Invalidate();
  EXPECT_EQ(module->GetDirtyRects(), (Rects{{90, 90, 110, 110}}));
}

TEST_F(DirtyRectTest, ObjectsThatAreNotDrawnDirtyNothing) {
  BaseObject* hidden = Place(100, 100, 20, 20);
  hidden->Hide();
  hidden->Invalidate();
  Flush();
  // Three places where it never appeared: were the earlier ones remembered as drawn, showing it at
  // 160 would dirty more than (150, 90, 170, 110).
  for (double x : {120.0, 140.0, 160.0}) {
    hidden->SetPosition(x, 100);
    hidden->Invalidate();
  }
  EXPECT_TRUE(module->GetDirtyRects().empty());
  hidden->Show();
  hidden->Invalidate();
  EXPECT_EQ(module->GetDirtyRects(), (Rects{{150, 90, 170, 110}})) << "only where it appears";
}

TEST_F(DirtyRectTest, ARemovedObjectDirtiesWhereItWasLastDrawn) {
  struct Case {
    const char* name;
    std::function<void(BaseObject&)> before;  // changes the module is not told of
    Rects dirty;
  };
  // A removal uses two areas: the one recorded when the module was last told, and the one the
  // object's present state gives. A silent move makes them differ, a silent hide empties the
  // second, and a reported hide empties both.
  const std::vector<Case> cases = {
      {"as drawn", [](BaseObject&) {}, {{90, 90, 110, 110}}},
      // Where it was drawn, and where a frame may have drawn it since.
      {"moved without telling",
       [](BaseObject& o) { o.SetPosition(300, 200); },
       {{90, 90, 110, 110}, {290, 190, 310, 210}}},
      {"hidden without telling", [](BaseObject& o) { o.Hide(); }, {{90, 90, 110, 110}}},
      {"hidden and told",
       [](BaseObject& o) {
         o.Hide();
         o.Invalidate();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* object = Place(100, 100, 20, 20);
    c.before(*object);
    // Runs after the change, so what the list holds at the end was added by RemoveObject alone;
    // the reported hide has dirtied its area already, and that is painted away here.
    Flush();
    module->RemoveObject(object->GetHandle());
    EXPECT_EQ(module->GetDirtyRects(), c.dirty);
  }
}

TEST_F(DirtyRectTest, ARequestCarriesTheRectanglesInViewCoordinatesAndTheObjectsTouchingThem) {
  // The view moved by (100, 50): world (100, 50) is the view's top left.
  module->SetViewCentre(kViewWidth / 2 + 100, kViewHeight / 2 + 50);
  BaseObject* left = Place(150, 100, 20, 20);    // (140, 90, 160, 110)
  BaseObject* right = Place(450, 300, 20, 20);   // (440, 290, 460, 310)
  BaseObject* beyond = Place(600, 100, 20, 20);  // outside the view
  // Placed exactly where left is, but without an image view, so it must be missing from the
  // requests below.
  BaseObject* plain = Plain();
  plain->SetRawSize(20, 20);
  plain->SetPosition(150, 100);
  plain->Show();
  plain->Invalidate();  // drawn objects need an image view to be painted
  Flush();
  right->SetAlpha(0.25);
  right->Invalidate();
  Step();
  std::vector<PaintedFrame> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  const PaintedFrame& frame = frames[0];
  EXPECT_EQ(frame.viewCentreX, kViewWidth / 2 + 100);
  EXPECT_EQ(frame.viewCentreY, kViewHeight / 2 + 50);
  // World minus the view's top left: 440 - 100 = 340 and 290 - 50 = 240. The node's position is
  // shifted the same way, from 450 to 350.
  EXPECT_EQ(frame.rects, (Rects{{340, 240, 360, 260}}));
  ASSERT_EQ(frame.Handles(), (std::vector<int32_t>{right->GetHandle()}));
  EXPECT_EQ(frame.nodes[0].state.x, 350.0);
  EXPECT_EQ(frame.nodes[0].state.y, 250.0);
  EXPECT_EQ(frame.nodes[0].state.alpha, 0.25);
  EXPECT_TRUE(module->GetDirtyRects().empty());
  // A change that reaches the other objects paints them in drawing order.
  beyond->SetPosition(145, 95);
  beyond->Invalidate();
  Step();
  frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Handles(), (std::vector<int32_t>{left->GetHandle(), beyond->GetHandle()}));
  // Nothing dirty: no request.
  Step();
  Step();
  EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(DirtyRectTest, ARequestCarriesTheDirtyAreaAsDisjointPieces) {
  struct Case {
    const char* name;
    std::function<void(BaseObject&, BaseObject&)> change;
    Rects stored;     // as kept until the request
    Rects requested;  // as the request carries them
    size_t drawn;     // objects drawn into them
  };
  // Two 20 x 20 objects at (100, 100) and (200, 100).
  const std::vector<Case> cases = {
      // Old and new places overlap but for a margin: one rectangle, with the
      // two 3 x 2 corners.
      {"moved by (3, 2)",
       [](BaseObject& a, BaseObject&) {
         // The box (90, 90, 113, 112) has 23 x 22 = 506 pixels, the two places together 400 + 400
         // - 17 x 18 = 494, so joining wastes 12.
         a.MoveBy(3, 2);
         a.Invalidate();
       },
       {{90, 90, 110, 110}, {93, 92, 113, 112}},
       {{90, 90, 113, 112}},
       1},
      // Half its width away: the new place is cut around the old one.
      {"moved by (10, 10)",
       [](BaseObject& a, BaseObject&) {
         // Here the box would hold 900 pixels for 700 that are dirty. The second place is cut
         // instead, into 200 pixels below the first and 100 beside it.
         a.MoveBy(10, 10);
         a.Invalidate();
       },
       {{90, 90, 110, 110}, {100, 100, 120, 120}},
       {{90, 90, 110, 110}, {100, 110, 120, 120}, {110, 100, 120, 110}},
       1},
      {"both moved apart",
       [](BaseObject& a, BaseObject& b) {
         a.MoveBy(0, 50);
         b.MoveBy(0, 50);
         a.Invalidate();
         b.Invalidate();
       },
       {{90, 90, 110, 160}, {190, 90, 210, 160}},
       {{90, 90, 110, 160}, {190, 90, 210, 160}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* a = Place(100, 100, 20, 20);
    BaseObject* b = Place(200, 100, 20, 20);
    Flush();
    c.change(*a, *b);
    EXPECT_EQ(module->GetDirtyRects(), c.stored);
    Step();
    std::vector<PaintedFrame> frames = TakeFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].rects, c.requested);
    // An object reaching into several pieces is sent once.
    EXPECT_EQ(frames[0].nodes.size(), c.drawn);
    module->RemoveObject(a->GetHandle());
    module->RemoveObject(b->GetHandle());
  }
}

TEST_F(DirtyRectTest, WhileTheWindowIsMinimisedChangesAccumulateForOneLaterRequest) {
  BaseObject* a = Place(50, 50, 10, 10);
  BaseObject* b = Place(200, 200, 10, 10);
  Flush();
  windowShown = false;
  for (int i = 1; i <= 3; ++i) {
    // All these places share top 45 and bottom 55, so they grow into one strip: 45 to 55, then on
    // to 75, 95 and 115.
    a->SetPosition(50 + 20 * i, 50);
    a->Invalidate();
    Step();
  }
  b->Hide();
  b->Invalidate();
  Step();
  EXPECT_TRUE(TakeFrames().empty());
  // (45..55), then the three moves 20 px apart, and b: all kept.
  EXPECT_EQ(module->GetDirtyRects(), (Rects{{45, 45, 115, 55}, {195, 195, 205, 205}}));
  windowShown = true;
  Step();
  std::vector<PaintedFrame> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rects, (Rects{{45, 45, 115, 55}, {195, 195, 205, 205}}));
  // b is hidden, so its area is repainted without it.
  EXPECT_EQ(frames[0].Handles(), (std::vector<int32_t>{a->GetHandle()}));
  Step();
  EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(DirtyRectTest, AFullRedrawSendsTheWholeViewWithEveryDrawnObject) {
  BaseObject* a = Place(50, 50, 10, 10);
  BaseObject* b = Place(300, 250, 10, 10);
  BaseObject* hidden = Place(100, 100, 10, 10);
  hidden->Hide();
  hidden->Invalidate();
  BaseObject* plain = Plain();
  plain->SetRawSize(10, 10);
  plain->SetPosition(70, 70);
  plain->Show();
  plain->Invalidate();
  // Lowest z, drawn first: b has to come before a in the request although it was placed later.
  b->SetZ(-20000);
  b->Invalidate();
  Flush();
  // Set after the Flush, and it dirties nothing by itself; the alpha change of one 10 x 10 object
  // triggers the request, which then takes in the whole view.
  module->SetFullRedraw(1);
  a->SetAlpha(0.5);
  a->Invalidate();
  Step();
  std::vector<PaintedFrame> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rects, (Rects{{0, 0, kViewWidth, kViewHeight}}));
  EXPECT_EQ(frames[0].Handles(), (std::vector<int32_t>{b->GetHandle(), a->GetHandle()}));
  Step();
  EXPECT_TRUE(TakeFrames().empty()) << "a full redraw still needs something dirty";
}

TEST_F(DirtyRectTest, AViewChangeRebuildsTheDrawListAndRedrawAllPaintsAtOnce) {
  BaseObject* near = Place(100, 100, 10, 10);
  BaseObject* far = Place(700, 100, 10, 10);
  Flush();
  EXPECT_EQ(module->GetDrawIndex(far->GetHandle()), -1);
  module->SetViewCentre(kViewWidth / 2 + 500, kViewHeight / 2);
  EXPECT_EQ(module->GetViewRect(), (RECT{500, 0, 900, 300}));
  EXPECT_EQ(module->GetDrawIndex(near->GetHandle()), -1);
  EXPECT_EQ(module->GetDrawIndex(far->GetHandle()), 0);
  // Neither object was told to Invalidate: the view change itself dirties what comes into view.
  // near has left, and its place lies outside the new view, so nothing is listed for it.
  EXPECT_EQ(module->GetDirtyRects(), (Rects{{695, 95, 705, 105}}));
  module->SetViewSize(1401, 301);
  // left = centre - (width + 1) / 2
  EXPECT_EQ(module->GetViewRect(), (RECT{700 - 701, 150 - 151, 700 - 701 + 1401, 150 - 151 + 301}));
  EXPECT_EQ(module->GetDrawListSize(), 2u);
  Flush();
  module->RedrawAll();
  std::vector<PaintedFrame> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u) << "at once, not at the next update";
  // View coordinates again: the rectangle starts at 0 although the view's left edge is now 700 -
  // 701 = -1 in the world.
  EXPECT_EQ(frames[0].rects, (Rects{{0, 0, 1401, 301}}));
  EXPECT_EQ(frames[0].Handles(), (std::vector<int32_t>{near->GetHandle(), far->GetHandle()}));
  core->PostMessage(MODULE_ID_OBJECT, EM_REDRAW_ALL);
  Step();
  EXPECT_EQ(TakeFrames().size(), 1u);
}

TEST_F(DirtyRectTest, APaintModuleMayKeepTheRequestOrHandItBack) {
  BaseObject* object = Place(100, 100, 10, 10);
  Step();
  paint->keepRequests = true;
  object->SetPosition(120, 100);
  object->Invalidate();
  Step();
  object->SetPosition(140, 100);
  object->Invalidate();
  Step();
  ASSERT_EQ(paint->kept.size(), 2u);
  // Each frame needs a request of its own: a paint module may still hold the earlier one, and
  // refilling it would change a frame already handed over.
  EXPECT_NE(paint->kept[0].get(), paint->kept[1].get());
  EXPECT_EQ(paint->kept[1]->nodes.size(), 1u);
  EXPECT_EQ(paint->kept[1]->nodes[0].handle, object->GetHandle());
  // Without a paint module the request is built, refused and freed; the
  // rectangles are not kept for ever.
  core->UnloadModule(MODULE_ID_PAINT);
  object->SetPosition(160, 100);
  object->Invalidate();
  Step();
  EXPECT_TRUE(module->GetDirtyRects().empty());
}

TEST(RectIndexTest, FindsWhatAScanOfEveryRectangleFinds) {
  struct Case {
    const char* name;
    int32_t origin, span, maxSize;
  };
  std::mt19937 random(99);
  for (const Case& c : {Case{"a screen", 0, 1024, 80}, Case{"far off and negative", -2000000, 3000, 200},
                        Case{"spread wide (large tiles)", -100000, 200000, 5000}}) {
    SCOPED_TRACE(c.name);
    std::uniform_int_distribution<int32_t> at(c.origin, c.origin + c.span), size(1, c.maxSize);
    for (int round = 0; round < 20; ++round) {
      Rects rects;
      const int count = 1 + round * 10;
      for (int i = 0; i < count; ++i) {
        const int32_t x = at(random), y = at(random);
        rects.push_back({x, y, x + size(random), y + size(random)});
      }
      RectIndex index;
      index.Build(rects);
      for (int q = 0; q < 200; ++q) {
        const int32_t x = at(random), y = at(random);
        const RECT box{x, y, x + size(random), y + size(random)};
        // The rectangles overlapping the box, each seen once.
        std::vector<size_t> seen;
        index.AnyTouching(box, [&](const RECT& r) {
          // The position comes from the address, which works because the index hands back
          // references into rects; that vector must not grow or go away after Build. Two equal
          // rectangles stay distinct this way.
          seen.push_back(static_cast<size_t>(&r - rects.data()));
          // Returning false lets the search run on, so that all hits are collected.
          return false;
        });
        std::vector<size_t> expected;
        for (size_t i = 0; i < rects.size(); ++i) {
          RECT common;
          if (plat::IntersectRect(&common, rects[i], box)) expected.push_back(i);
        }
        // The order of visits is left open, so it is sorted out before comparing. Duplicates are
        // not removed: a rectangle reported twice would fail here.
        std::sort(seen.begin(), seen.end());
        ASSERT_EQ(seen, expected) << round << "/" << q;
      }
    }
  }
}

// Built on the plain home fixture rather than ModuleTest, whose windowShown switch would answer
// for the window; here the module's own default check is at work.
class DirtyRectWindowTest : public EngineTestHome {};

TEST_F(DirtyRectWindowTest, ByDefaultFramesWaitWhileTheKernelsWindowIsMinimisedOrMissing) {
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Headless;
  plat::ScopedDisplay display(config);
  ASSERT_TRUE(display.ok());
  plat::DisplayWindowDesc desc;
  desc.width = 200;
  desc.height = 100;
  plat::HWND window = plat::CreateDisplayWindow(desc, &plat::DefDisplayProc);
  ASSERT_NE(window, nullptr);

  for (bool withWindow : {false, true}) {
    SCOPED_TRACE(withWindow ? "with the window" : "without a window");
    GameCore core;
    // Only this call gives the kernel its window; without it the module finds none and holds its
    // frames back.
    if (withWindow) core.Initialize(window);
    ASSERT_EQ(core.LoadModule(std::make_unique<ObjectModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core.LoadModule(std::make_unique<RecordingPaintModule>(), true, false), VANTREL_RETURN_OK);
    auto* module = core.FindService<ObjectModule>();
    auto* paint = static_cast<RecordingPaintModule*>(core.GetModule(MODULE_ID_PAINT));
    module->SetViewCentre(100, 50);
    module->SetViewSize(200, 100);
    module->RedrawAll();
    EXPECT_EQ(paint->frames.size(), withWindow ? 1u : 0u);
    if (!withWindow) continue;
    plat::ShowWindow(window, plat::SW_MINIMIZE);
    module->RedrawAll();
    // Still the one frame from before: the redraw while minimised sent nothing.
    EXPECT_EQ(paint->frames.size(), 1u);
    plat::ShowWindow(window, plat::SW_RESTORE);
    module->RedrawAll();
    EXPECT_EQ(paint->frames.size(), 2u);
  }
}

}  // namespace
