// The timed effects in virtual time, made through the service layer as
// screens make them and run by the real object module: what each run leaves
// on the object (and whether that run repainted it), when the completion
// arrives, intervals, chaining in groups, cancels, and objects deleted while
// their effects are on their way or running.
#include "engine/objects/effects/TimedEffects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/ObjectApi.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "tests/engine/objects/FakeModules.h"
#include "tests/engine/objects/RecordingMusicModule.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

// The sink notes the arrival time of both messages: kDone is the completion of an effect, kTick
// the record that a repeat sends.
constexpr int32_t kDone = 700001;
constexpr int32_t kTick = 700002;

// With %g a number is shown to six digits, so a sum such as 0.30000000000000004 prints as 0.3 and
// 0.9999999999999999 as 1. The expected strings rely on this.
std::string Num(double v, const char* format = "%g") {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A test asks `api` for an effect and advances the clock with Step. The module runs the effect,
// and completions come back to `sink`, which counts and times them. Settle has to come between
// preparing an object and starting its effect, as it draws the preparation and sets the zero of
// the clock.
class EffectTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(core->LoadModule(std::make_unique<RecordingMusicModule>(), true, false), VANTREL_RETURN_OK);
    music = static_cast<RecordingMusicModule*>(core->GetModule(MODULE_ID_MUSIC));
    // Every tick updates the module, so a step of n ms is n ms of effect time.
    module->SetInterval(0);
    api = new ObjectApi();
    // The service layer must be registered before it is used: one that isn't returns 0 from its
    // factories, as a test below shows.
    module->AddObject(api, nullptr);
    // The sink stands far from `object`, so a repaint of one is not taken for a repaint of the
    // other.
    sink = Place<RecordingObject>(20, 20, 4, 4);
    sink->onMessage = [this](const MessageRecord& r) {
      // Times are kept relative to the last Settle, which is what the expected lists in the tests
      // count from.
      if (r.message == kDone || r.message == kTick) times.push_back(Now() - start);
    };
    object = Place<RecordingObject>(200, 150, 20, 20);
    Settle();
  }

  // A step that paints what registration or a test's preparation dirtied,
  // so that the next step shows only what an effect does; the clock of the
  // effect starts here.
  void Settle() {
    // One millisecond is enough for an update and a paint. The frames are then thrown away, and
    // `start` is taken last so that the step itself isn't counted.
    Step(1);
    TakeFrames();
    start = Now();
  }

  // The fields are target handle, message, and two parameters left at 0.
  MessageRecord Done() const { return {sink->GetHandle(), kDone, 0, 0}; }
  size_t DoneCount() const {
    size_t n = 0;
    for (const MessageRecord& r : sink->received) n += r.message == kDone;
    return n;
  }

  // Whether the frames of one step repainted the object: its node was drawn
  // (and then showed the object's state as it is now), or a dirty rectangle
  // covered where it is.
  bool Repainted(BaseObject& live, const std::vector<PaintedFrame>& frames) {
    ObjectState now;
    live.GetState(&now);
    const plat::RECT at = ObjectModule::GetScreenRect(now);
    bool repainted = false;
    for (const PaintedFrame& frame : frames) {
      for (const PaintedNode& node : frame.nodes) {
        if (node.handle != live.GetHandle()) continue;
        repainted = true;
        EXPECT_EQ(node.state.x, now.x);
        EXPECT_EQ(node.state.y, now.y);
        EXPECT_EQ(node.state.alpha, now.alpha);
        EXPECT_EQ(node.state.angle, now.angle);
        EXPECT_EQ(node.state.width, now.width);
        EXPECT_EQ(node.state.height, now.height);
      }
      // The comparisons are strict, so rectangles that merely touch don't count: one ending at x
      // 190 shares no pixel with one starting there.
      for (const plat::RECT& r : frame.rects)
        repainted |= r.left < at.right && at.left < r.right && r.top < at.bottom && at.top < r.bottom;
    }
    return repainted;
  }

  struct Trace {
    std::string values;  // after each step; "=" marks a step that did not repaint the object
    int doneAt = 0;      // the step whose run delivered the completion; 0 none
  };
  // Builds the string that the tables compare, one value per step. It holds the handle and looks
  // the object up after each step, since the effect may delete it and `target` would then dangle.
  Trace Run(BaseObject* target, int steps, uint32_t ms, const std::function<std::string(BaseObject&)>& show) {
    Trace trace;
    const int32_t handle = target->GetHandle();
    for (int i = 1; i <= steps; ++i) {
      // Counted before the step, so a rise afterwards pins the completion to this step. The first
      // such step alone is kept in doneAt.
      const size_t before = DoneCount();
      Step(ms);
      BaseObject* live = module->FindByHandle(handle);
      std::string value = live ? show(*live) : "gone";
      if (live && !Repainted(*live, TakeFrames())) value += "=";
      if (DoneCount() > before && trace.doneAt == 0) trace.doneAt = i;
      trace.values += (i > 1 ? " " : "") + value;
    }
    return trace;
  }

  // A shown sprite of four 100 ms frames of 40 x 56 (`name` "front" or
  // "back" picks one of two images).
  Sprite* PlaceCard(const char* name = "front") {
    // An unknown name gives a reference with id 0, and real ids start at 2, so this adds both
    // images on the first call of a test and not again.
    if (!images.GetImageRef("front").imageId) {
      images.AddImage("front", 40, 56, {100, 100, 100, 100}, 0xff2040c0);
      images.AddImage("back", 40, 56, {100, 100, 100, 100}, 0xffc04020);
    }
    const ImageRef ref = images.GetImageRef(name);
    Sprite* sprite = api->CreateSprite(&ref);
    sprite->SetPosition(300, 150);
    sprite->Show();
    // Marks the new sprite dirty, so that the Settle that follows in the tests paints it before
    // the effect starts.
    sprite->Invalidate();
    return sprite;
  }

  RecordingMusicModule* music = nullptr;
  ObjectApi* api = nullptr;
  RecordingObject* sink = nullptr;
  RecordingObject* object = nullptr;
  FakePaintModule images;
  uint32_t start = 0;
  std::vector<uint32_t> times;  // of kDone and kTick at the sink, from the start
};

std::string Alpha(BaseObject& o) {
  return Num(o.GetAlpha());
}
std::string Angle(BaseObject& o) {
  return Num(o.GetAngle());
}
std::string Where(BaseObject& o) {
  return Num(o.GetX()) + "," + Num(o.GetY());
}
std::string Size(BaseObject& o) {
  return Num(o.GetWidth()) + "x" + Num(o.GetHeight());
}
// Prints 1 for visible and 0 for hidden.
std::string Shown(BaseObject& o) {
  return Num(o.IsVisible());
}

// ---- What each run does -------------------------------------------------------------

struct ValueCase {
  const char* name;
  // Brings the object into its starting state. It runs before Settle, so its own repaint is not
  // counted as the effect's.
  std::function<void(BaseObject&)> prepare;
  // Creates the effect and returns its event handle, which is 0 if the effect was refused.
  std::function<uint64_t(ObjectApi&, BaseObject&, const MessageRecord*)> start;
  std::string (*show)(BaseObject&);
  int steps;  // of 30 ms, one run each
  // In the format of Trace::values, including the "=" on a step without a repaint.
  const char* values;
  // The step at which the completion must arrive, or 0 for an effect that must not end within
  // these steps.
  int doneAt;
};

// Each case is one effect on a new object, run at 30 ms, the shortest interval these effects
// allow, so each step is one run. Many effects end in a run after the one that reached the target.
// The last steps then show that nothing is painted or delivered any more.
TEST_F(EffectTest, EachRunOfAnEffectAsTheObjectAndTheScreenShowIt) {
  const auto alphaAt = [](double a) { return [a](BaseObject& o) { o.SetAlpha(a); }; };
  const auto sizeAt = [](double w, double h) { return [w, h](BaseObject& o) { o.SetSize(w, h); }; };
  const auto nothing = [](BaseObject&) {};
  const ValueCase cases[] = {
      // The sum of ten tenths falls just short of 1 (0.9999999999999999),
      // the eleventh run clamps to 1 and the twelfth sets it and ends.
      {"FadeTo in by tenths", alphaAt(0),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.FadeTo(&o, 0.1, 1.0, 0, r); },
       Alpha, 13, "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 1 1 1=", 12},
      {"FadeTo out reaches its target, then ends", alphaAt(1),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.FadeTo(&o, -0.25, 0.5, 0, r); },
       Alpha, 4, "0.75 0.5 0.5 0.5=", 3},
      {"FadeTo passes its target, then sets it", alphaAt(0),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.FadeTo(&o, 0.3, 0.5, 0, r); },
       Alpha, 4, "0.3 0.6 0.5 0.5=", 3},
      {"FadeTo keeps alpha within 0..1", alphaAt(0.9),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.FadeTo(&o, 0.5, 1.0, 0, r); },
       Alpha, 3, "1 1 1=", 2},
      {"FadeTo to the alpha it has ends at its first run", alphaAt(0.5),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.FadeTo(&o, 0.1, 0.5, 0, r); },
       Alpha, 2, "0.5 0.5=", 1},
      {"AlphaPulse two pulses between 0.2 and 1", alphaAt(0.2),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // A pulse count of 2 means up, down and up again, so the effect ends at the top. Rounding
         // leaves the eighth sum just short of 1 and the way down just above 0.2. An extra run
         // sets each limit exactly, which is why 1 and 0.2 appear twice: 9 runs up, 9 down and 9
         // up make 27.
         return a.AlphaPulse(&o, 0.1, 2, 0, 1.0, 0.2, r);
       },
       Alpha, 28,
       "0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 1 0.9 0.8 0.7 0.6 0.5 0.4 0.3 0.2 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 1 "
       "1=",
       27},
      {"AlphaPulse of no pulses ends after one run", alphaAt(0.5),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // The count is looked at after a step has been made, so alpha still goes from 0.5 to 0.6
         // before the effect ends.
         return a.AlphaPulse(&o, 0.1, 0, 0, 1.0, 0.2, r);
       },
       Alpha, 2, "0.6 0.6=", 1},
      {"AlphaPulse of a negative count never ends", alphaAt(0.9),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // Here 0.9 + 0.1 is exactly 1, and the value still stays at the top for two runs before
         // it turns. At 0.8 it turns at once.
         return a.AlphaPulse(&o, 0.1, -1, 0, 1.0, 0.8, r);
       },
       Alpha, 5, "1 1 0.9 0.8 0.9", 0},
      {"RotateTo sets the angle once within a step", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.RotateTo(&o, 10, 45, 0, r); },
       Angle, 5, "10 20 30 45 45=", 4},
      {"RotateTo backwards", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.RotateTo(&o, -10, -25, 0, r); },
       Angle, 3, "-10 -25 -25=", 2},
      {"RotateTo by less than a degree never ends", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.RotateTo(&o, 0.5, 10, 0, r); },
       Angle, 4, "0.5 1 1.5 2", 0},
      {"RotateTo turning away never ends", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.RotateTo(&o, 10, -45, 0, r); },
       Angle, 4, "10 20 30 40", 0},
      {"ShowLater shows", [](BaseObject& o) { o.Hide(); },
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.ShowLater(&o, true, r); }, Shown, 2,
       "1 1=", 1},
      {"ShowLater hides", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.ShowLater(&o, false, r); }, Shown,
       2, "0 0=", 1},
      {"MoveTo at 2.5 moves 2 pixels a run", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // The fraction is dropped at each run and not carried over: two runs give 204, not 205,
         // and the 10 pixels take five runs.
         return a.MoveTo(&o, 210, 150, 2.5, 0, 0, r);
       },
       Where, 6, "202,150 204,150 206,150 208,150 210,150 210,150=", 5},
      {"MoveTo accelerates up to its largest speed", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) { return a.MoveTo(&o, 200, 170, 0, 1, 3, r); },
       Where, 8, "200,151 200,153 200,156 200,159 200,162 200,165 200,168 200,170", 8},
      {"MoveTo of 5 pixels at speed 10 arrives at once", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // The way is 3 across and 4 down, so 5 long. That is less than the speed, so the object
         // is put on its target and doesn't overshoot.
         return a.MoveTo(&o, 203, 154, 10, 0, 0, r);
       },
       Where, 2, "203,154 203,154=", 1},
      {"MoveTo along the straight line", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // The way is 30 by 40, so 50 long. A speed of 10 covers a fifth of it per run, which is 6
         // across and 8 down.
         return a.MoveTo(&o, 230, 190, 10, 0, 0, r);
       },
       Where, 5, "206,158 212,166 218,174 224,182 230,190", 5},
      {"MoveTo without a largest speed keeps accelerating", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // A largest speed of 0 means no limit. The speed grows before each move, so the runs
         // cover 5, 10, 15, 20, 25 and 30 pixels.
         return a.MoveTo(&o, 2000, 150, 0, 5, 0, r);
       },
       Where, 6, "205,150 215,150 230,150 250,150 275,150 305,150", 0},
      {"MoveTo takes a negative speed as its size", nothing,
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // The size 3.7 is cut to 3, giving 197, 194 and 191. The last run covers the one pixel
         // that is left. The direction comes from the target, not from the sign.
         return a.MoveTo(&o, 190, 150, -3.7, 0, 0, r);
       },
       Where, 4, "197,150 194,150 191,150 190,150", 4},
      {"ResizeTo applies its start size, then steps", sizeAt(30, 30),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // The object is 30x30, not the start size of 40x40, so the first run just sets that. Then
         // the width goes 40, 20, 10, the last step cut short at the target, while the height
         // reaches 60 in one step and waits.
         return a.ResizeTo(&o, 40, 40, 10, 60, 20, 20, r);
       },
       Size, 4, "40x40 20x60 10x60 10x60=", 3},
      {"ResizeTo from the start size steps at once", sizeAt(40, 40),
       [](ObjectApi& a, BaseObject& o, const MessageRecord* r) {
         // The object already has the start size, so no run is spent on setting it and the effect
         // ends one run earlier than above.
         return a.ResizeTo(&o, 40, 40, 10, 60, 20, 20, r);
       },
       Size, 3, "20x60 10x60 10x60=", 2},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so no alpha, angle or size is left over from the one before.
    RecordingObject* target = Place<RecordingObject>(200, 150, 20, 20);
    c.prepare(*target);
    // Settle must paint the prepared state. Otherwise the first step would repaint it and hide a
    // missing "=".
    target->Invalidate();
    Settle();
    sink->received.clear();
    const MessageRecord done = Done();
    ASSERT_NE(c.start(*api, *target, &done), 0u);
    const Trace trace = Run(target, c.steps, 30, c.show);
    EXPECT_EQ(trace.values, c.values);
    EXPECT_EQ(trace.doneAt, c.doneAt);
    // Trace keeps the first completion alone, so the count is needed to catch a second one.
    EXPECT_EQ(DoneCount(), c.doneAt ? 1u : 0u) << "a completion arrives once";
    // Deleting the object also cancels its effect. Without this the cases that never end would
    // keep running into the next one, and the event count below would not be 0.
    api->DeleteObject(target, false);
    Settle();
    EXPECT_EQ(module->GetEventCount(), 0u);
  }
}

// ---- Sprite frames and the flip -----------------------------------------------

struct AnimationCase {
  const char* name;
  // What `arg` means depends on the mode: in the cases below it is a number of loops for 0, frames
  // to play for 1, milliseconds for 2, the frame to show for 3 and the number of steps for 4.
  int32_t mode, arg, startFrame, interval;
  // The frame the sprite shows before the effect starts. If the first run shows the same one,
  // nothing is repainted and the step gets a "=".
  int32_t fromFrame;
  int steps;  // of 100 ms
  const char* frames;
  int doneAt;
};

// The first run starts the clock of the timed modes. Two loops of four 100 ms frames last 800 ms,
// so step 9 ends them, on frame 0, the one before start frame 1. The 250 ms are over at step 4,
// after 300 ms, and the last frame is 250 modulo 4, which is 2.
TEST_F(EffectTest, SpriteAnimationModesFrameByFrame) {
  // Four frames of 100 ms each; runs every 100 ms.
  const AnimationCase cases[] = {
      {"loops twice from frame 1, ends on the frame before it", 0, 2, 1, 0, 0, 10, "1 2 3 0 1 2 3 0 0 0=", 9},
      {"loops for ever with -1", 0, -1, 0, 0, 0, 9, "0= 1 2 3 0 1 2 3 0", 0},
      {"plays two frames on from the current one", 1, 2, 1, 0, 1, 4, "1= 2 3 3=", 3},
      {"plays for 250 ms, then shows frame 250 of 4", 2, 250, 0, 0, 0, 5, "0= 1 2 2 2=", 4},
      {"shows one frame and ends", 3, 2, 0, 100, 0, 2, "2 2=", 1},
      {"steps three frames, one per interval", 4, 3, 0, 100, 0, 4, "1 2 3 3=", 3},
      {"an unknown mode does nothing for ever", 7, 0, 0, 100, 0, 3, "0= 0= 0=", 0},
  };
  for (const AnimationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sprite* sprite = PlaceCard();
    sprite->SetFrame(c.fromFrame);
    Settle();
    sink->received.clear();
    const MessageRecord done = Done();
    ASSERT_NE(api->AnimateSprite(sprite, c.mode, c.arg, c.startFrame, c.interval, &done), 0u);
    // The cast holds because Run passes on the object it was given, which is this sprite.
    const Trace trace =
        Run(sprite, c.steps, 100, [](BaseObject& o) { return Num(static_cast<Sprite&>(o).GetFrame()); });
    EXPECT_EQ(trace.values, c.frames);
    EXPECT_EQ(trace.doneAt, c.doneAt);
    api->DeleteObject(sprite, false);
    Settle();
  }
}

TEST_F(EffectTest, AnimationLoopsLastTheirFramesTimesAtThirtyMsRuns) {
  // Two loops of a 400 ms animation: the run that first sees 800 ms ends it.
  Sprite* sprite = PlaceCard();
  Settle();
  const MessageRecord done = Done();
  ASSERT_NE(api->AnimateSprite(sprite, 0, 2, 1, 500, &done), 0u);
  // Stops at the completion. The bound of 100 steps, one second of virtual time, keeps a missing
  // completion from hanging the test.
  for (int i = 0; i < 100 && DoneCount() == 0; ++i) Step(10);
  ASSERT_EQ(DoneCount(), 1u);
  // The first run comes 10 ms after the start; runs every 30 ms whatever
  // interval was given, so the one at elapsed 810 ms ends it.
  EXPECT_EQ(times, std::vector<uint32_t>{820});
  EXPECT_EQ(sprite->GetFrame(), 0);
}

TEST_F(EffectTest, AnAnimationWhoseImageGoesEndsAtItsNextRun) {
  Sprite* sprite = PlaceCard();
  Settle();
  const MessageRecord done = Done();
  // A loop count of -1 never ends by itself, so the completion below can come from the missing
  // image alone.
  ASSERT_NE(api->AnimateSprite(sprite, 0, -1, 0, 0, &done), 0u);
  Step(30);
  Step(30);
  EXPECT_EQ(DoneCount(), 0u);
  // The sprite holds a reference and not the image, so removing the image leaves a reference that
  // no longer resolves.
  images.RemoveImage("front");
  Step(30);
  // Unlike a cancelled effect, one that loses its image still delivers its completion, so whoever
  // waits for it goes on.
  EXPECT_EQ(DoneCount(), 1u);
  EXPECT_EQ(module->GetEventCount(), 0u);
}

TEST_F(EffectTest, FlipTurnsACardOverToItsOtherFace) {
  Sprite* sprite = PlaceCard("front");
  Settle();
  const ImageRef back = images.GetImageRef("back");
  const int32_t backId = back.imageId;
  const MessageRecord done = Done();
  // Steps of 45 degrees up to 180. The first run draws the angle 0, so the five angles 0, 45, 90,
  // 135 and 180 take five runs.
  ASSERT_NE(api->FlipImage(sprite, 45, 180, &back, 0, &done), 0u);
  const Trace trace = Run(sprite, 6, 30, [backId](BaseObject& o) {
    auto& s = static_cast<Sprite&>(o);
    // The width is 40 times the size of the cosine: 28.3 at 45 and 135 degrees and 0 at 90. The
    // letter tells which face is shown.
    return Num(s.GetWidth(), "%.1f") + (s.GetView().GetImageId() == backId ? "B" : "F");
  });
  // Full width, narrowing to nothing at 90 degrees, the other face from
  // there on, widening back to the full width at 180 degrees.
  EXPECT_EQ(trace.values, "40.0F 28.3F 0.0F 28.3B 40.0B 40.0B=");
  EXPECT_EQ(trace.doneAt, 5);
  // The card turns about its upright axis, so its height stays as it was.
  EXPECT_EQ(sprite->GetHeight(), 56);
}

TEST_F(EffectTest, FlipByStepsThatDoNotDivideTheTurnEndsOnTheWholeTurn) {
  Sprite* sprite = PlaceCard("front");
  Settle();
  const ImageRef back = images.GetImageRef("back");
  const MessageRecord done = Done();
  ASSERT_NE(api->FlipImage(sprite, 50, 180, &back, 0, &done), 0u);
  const Trace trace = Run(sprite, 6, 30, [](BaseObject& o) { return Num(o.GetWidth(), "%.1f"); });
  // The angles are 0, 50, 100, 150 and then 180 in place of 200. Without that limit the last width
  // would be 37.6 and the card would stay slightly turned.
  EXPECT_EQ(trace.values, "40.0 25.7 6.9 34.6 40.0 40.0=");
  EXPECT_EQ(trace.doneAt, 5);
}

// ---- Time: delays, repeats and intervals ------------------------------------

struct TimeCase {
  const char* name;
  // Gets the sink's completion record. The repeat cases take its target alone and send kTick
  // there.
  std::function<uint64_t(ObjectApi&, const MessageRecord*)> start;
  uint32_t stepMs;
  int steps;
  std::vector<uint32_t> times;  // of the records at the sink, ms after the start
};

// An event made now first runs at the next step. Delay starts counting at that run: with 10 ms
// steps, 100 ms are over at 110, and 95 ms, due at 105, wait for the same step. DelayPolled counts
// from its creation, so 95 ms are over at 100, but 100 ms must be exceeded and end at 110.
TEST_F(EffectTest, DelaysAndRepeatsDeliverOnTheClock) {
  const TimeCase cases[] = {
      {"Delay 0 delivers at its first run",
       [](ObjectApi& a, const MessageRecord* r) { return a.Delay(0, r); },
       10,
       5,
       {10}},
      {"Delay 100 delivers 100 ms after its first run",
       [](ObjectApi& a, const MessageRecord* r) { return a.Delay(100, r); },
       10,
       15,
       {110}},
      {"Delay 95 waits for its next run",
       [](ObjectApi& a, const MessageRecord* r) { return a.Delay(95, r); },
       10,
       15,
       {110}},
      {"DelayPolled 95 counts from when it was made",
       [](ObjectApi& a, const MessageRecord* r) { return a.DelayPolled(95, r); },
       10,
       15,
       {100}},
      {"DelayPolled 100 needs more than 100 ms",
       [](ObjectApi& a, const MessageRecord* r) { return a.DelayPolled(100, r); },
       10,
       15,
       {110}},
      {"RepeatMessage 3 times every 100 ms",
       [](ObjectApi& a, const MessageRecord* r) {
         // The first run, at 10 ms, starts the clock and sends nothing. The three records follow
         // at 110, 210 and 310.
         MessageRecord tick{r->target, kTick, 0, 0};
         return a.RepeatMessage(100, 3, &tick);
       },
       10,
       40,
       {110, 210, 310}},
      {"RepeatMessage catches up when runs come late",
       [](ObjectApi& a, const MessageRecord* r) {
         // The first run comes at 250. At 500 two periods of 100 ms have passed, so two records go
         // out together, and the third follows at 750.
         MessageRecord tick{r->target, kTick, 0, 0};
         return a.RepeatMessage(100, 3, &tick);
       },
       250,
       4,
       {500, 500, 750}},
      {"RepeatMessage of count 0 repeats until cancelled",
       [](ObjectApi& a, const MessageRecord* r) {
         // Six steps of 100 ms give five records, as the first run just starts the clock.
         MessageRecord tick{r->target, kTick, 0, 0};
         return a.RepeatMessage(100, 0, &tick);
       },
       100,
       6,
       {200, 300, 400, 500, 600}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settle();
    // Cleared after Settle, so a late record of the previous case can't enter this list.
    times.clear();
    const MessageRecord done = Done();
    ASSERT_NE(c.start(*api, &done), 0u);
    for (int i = 0; i < c.steps; ++i) Step(c.stepMs);
    EXPECT_EQ(times, c.times);
    // Ends the repeat without a count, which is found through the object its record goes to.
    api->CancelObjectEvents(sink->GetHandle());
    Settle();
  }
}

TEST_F(EffectTest, IntervalsBelowThirtyAreRaisedOthersKept) {
  struct Case {
    int32_t interval;
    std::vector<uint32_t> runs;  // ms after the start, over 12 steps of 10 ms
  };
  // The first run comes at the next step whatever the interval is. 0 and 29 are raised to 30,
  // giving 10, 40, 70 and 100. Read unsigned, -1 is 4294967295 ms, about 49 days, so no second run
  // is seen.
  const Case cases[] = {
      {0, {10, 40, 70, 100}},
      {29, {10, 40, 70, 100}},
      {50, {10, 60, 110}},
      {-1, {10}},  // read unsigned: the longest interval there is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    RecordingObject* target = Place<RecordingObject>(200, 150, 20, 20);
    Settle();
    // One degree a run towards 1000 can't end within 12 steps, so each change of the angle marks
    // one run.
    ASSERT_NE(api->RotateTo(target, 1, 1000, c.interval, nullptr), 0u);
    std::vector<uint32_t> runs;
    double angle = target->GetAngle();
    for (int i = 0; i < 12; ++i) {
      Step(10);
      if (target->GetAngle() != angle) runs.push_back(Now() - start);
      angle = target->GetAngle();
    }
    EXPECT_EQ(runs, c.runs);
    api->DeleteObject(target, false);
  }
}

TEST_F(EffectTest, SteppingAnimationTakesItsIntervalAsGiven) {
  Sprite* sprite = PlaceCard();
  Settle();
  ASSERT_NE(api->AnimateSprite(sprite, 4, 100, 0, 10, nullptr), 0u);
  std::string frames;
  for (int i = 0; i < 5; ++i) {
    Step(10);
    frames += Num(sprite->GetFrame());
  }
  // One digit per 10 ms step, wrapping after frame 3. An interval raised to 30 would have changed
  // the frame on two of the five steps.
  EXPECT_EQ(frames, "12301");
}

// ---- Sounds, deletes and calls ------------------------------------------------------

TEST_F(EffectTest, SoundEventPlaysAtTheNextUpdateWithItsNotification) {
  const MessageRecord notify{sink->GetHandle(), kDone, 7, 0};
  // The longest name that is accepted. One byte more is refused, as the table of refusals shows.
  const std::string longest(kMaxEffectSoundName, 's');
  ASSERT_NE(api->PlaySoundEvent("SndHitButton", 2, &notify), 0u);
  ASSERT_NE(api->PlaySoundEvent(longest.c_str(), 0, nullptr), 0u);
  // The call just queues the sound; it reaches the music module in the next update.
  EXPECT_TRUE(music->played.empty());
  Step(10);
  ASSERT_EQ(music->played.size(), 2u);
  EXPECT_EQ(music->played[0].name, "SndHitButton");
  EXPECT_EQ(music->played[0].loops, 2);
  EXPECT_EQ(music->played[0].notification.target, sink->GetHandle());
  EXPECT_EQ(music->played[0].notification.p1, 7);
  EXPECT_EQ(music->played[1].name, longest);
  // Without a notification the recording module stores an empty record, whose message is 0.
  EXPECT_EQ(music->played[1].notification.message, 0);
  // The record is the sound's, delivered when it ends: not the event's.
  EXPECT_EQ(DoneCount(), 0u);
  EXPECT_EQ(module->GetEventCount(), 0u);
}

TEST_F(EffectTest, DeleteLaterDeletesOneUpdateAfterItsRun) {
  const int32_t handle = object->GetHandle();
  const MessageRecord done = Done();
  ASSERT_NE(api->DeleteLater(object, &done), 0u);
  const Trace trace = Run(object, 3, 30, Shown);
  // The run in step 1 delivers the completion and posts the delete, so the object is still there
  // and unchanged. The delete is carried out in step 2.
  EXPECT_EQ(trace.values, "1= gone gone");
  EXPECT_EQ(trace.doneAt, 1);
  EXPECT_EQ(module->FindByHandle(handle), nullptr);
}

TEST_F(EffectTest, TwoDeferredDeletesOfOneObjectDeleteItOnce) {
  const int32_t handle = object->GetHandle();
  const size_t before = module->GetObjectCount();
  api->DeleteObject(object, true);
  api->DeleteObject(object, true);
  // A deferred delete hides the object within the call, so the player doesn't see it during the
  // updates it still lives.
  EXPECT_FALSE(object->IsVisible()) << "hidden at once";
  Step(30);  // both events run and post a delete each
  EXPECT_NE(module->FindByHandle(handle), nullptr);
  Step(30);  // the first deletes, the second finds nothing
  EXPECT_EQ(module->FindByHandle(handle), nullptr);
  // Exactly one less, so the second delete took no other object with it.
  EXPECT_EQ(module->GetObjectCount(), before - 1);
  Step(30);
}

// CallLater takes a plain function and a block of bytes, so the calls are collected in a static
// list. It outlives a test, and each test that reads it clears it first.
struct CallLog {
  static inline std::vector<std::string> calls;
  // Reads the block as text, so the bytes passed must include the terminating zero.
  static void Record(void* args) { calls.emplace_back(static_cast<const char*>(args)); }
  static void Count(void*) { calls.emplace_back("called"); }
};

TEST_F(EffectTest, CallLaterCallsWithACopyOfItsArguments) {
  CallLog::calls.clear();
  char args[kMaxLaterArgs];
  // Fills the block to its limit: 59 letters and the terminator make 60 bytes, the most that is
  // accepted.
  std::memset(args, 'a', sizeof args);
  args[sizeof args - 1] = '\0';
  ASSERT_NE(api->CallLater(&CallLog::Record, args, sizeof args), 0u);
  ASSERT_NE(api->CallLater(&CallLog::Count, nullptr, 0), 0u);
  // Overwriting the buffer before the call happens shows that the bytes were copied when CallLater
  // was called. The terminator stays in place.
  std::memset(args, 'b', sizeof args - 1);  // the caller's buffer may change or go
  EXPECT_TRUE(CallLog::calls.empty());
  Step(30);
  Step(30);
  EXPECT_EQ(CallLog::calls, (std::vector<std::string>{std::string(kMaxLaterArgs - 1, 'a'), "called"}));
}

TEST_F(EffectTest, CallLaterRefusesMoreArgumentsThanItsBlockHolds) {
  CallLog::calls.clear();
  char args[kMaxLaterArgs + 1] = "too long";
  const size_t pending = core->GetPendingCount();
  // The array is one byte over the limit, 61 in all. It is refused as a whole and not cut, as a
  // shortened block would mislead the function that reads it.
  EXPECT_EQ(api->CallLater(&CallLog::Record, args, sizeof args), 0u);
  EXPECT_EQ(core->GetPendingCount(), pending);
  Step(30);
  Step(30);
  EXPECT_TRUE(CallLog::calls.empty());
  EXPECT_NE(DailyLog().find("CallLater: 61 argument bytes refused"), std::string::npos) << DailyLog();
}

// ---- Refusals ---------------------------------------------------------------------

TEST_F(EffectTest, RefusedFactoriesPostNothing) {
  BaseObject unregistered;
  // A rise from 0 to 1 is a valid fade, so being unregistered is the one reason left to refuse it.
  unregistered.SetAlpha(0);
  const MessageRecord done = Done();
  // No object has this handle, so a repeat sent to it could never be delivered.
  const MessageRecord toNobody{9999, kTick, 0, 0};
  // A valid target, so the repeat every 0 ms is refused for its period and not for its record.
  const MessageRecord toSink{sink->GetHandle(), kTick, 0, 0};
  const std::string tooLong(kMaxEffectSoundName + 1, 's');
  char args[kMaxLaterArgs + 1] = {};
  // In the middle, so that there is room both ways and a step with the wrong sign leads away from
  // the target: -0.1 never gets from 0.5 to 1.
  object->SetAlpha(0.5);
  struct Case {
    const char* name;
    std::function<uint64_t()> make;
  };
  const Case cases[] = {
      {"FadeTo without an object", [&] { return api->FadeTo(nullptr, 0.1, 1, 0, &done); }},
      {"FadeTo of an unregistered object", [&] { return api->FadeTo(&unregistered, 0.1, 1, 0, &done); }},
      {"FadeTo by a step of 0", [&] { return api->FadeTo(object, 0, 1, 0, &done); }},
      {"FadeTo down towards a higher alpha", [&] { return api->FadeTo(object, -0.1, 1, 0, &done); }},
      {"FadeTo up towards a lower alpha", [&] { return api->FadeTo(object, 0.1, 0, 0, &done); }},
      {"AlphaPulse without an object", [&] { return api->AlphaPulse(nullptr, 0.1, 1, 0, 1, 0, &done); }},
      {"RotateTo without an object", [&] { return api->RotateTo(nullptr, 1, 1, 0, &done); }},
      {"ShowLater without an object", [&] { return api->ShowLater(nullptr, true, &done); }},
      {"MoveTo without an object", [&] { return api->MoveTo(nullptr, 1, 1, 1, 0, 0, &done); }},
      {"RepeatMessage without a message", [&] { return api->RepeatMessage(100, 1, nullptr); }},
      {"RepeatMessage every 0 ms", [&] { return api->RepeatMessage(0, 1, &toSink); }},
      {"RepeatMessage to no object", [&] { return api->RepeatMessage(100, 1, &toNobody); }},
      {"AnimateSprite without a sprite", [&] { return api->AnimateSprite(nullptr, 0, 1, 0, 0, &done); }},
      {"PlaySoundEvent of a 32-byte name", [&] { return api->PlaySoundEvent(tooLong.c_str(), 1, &done); }},
      {"PlaySoundEvent without a name", [&] { return api->PlaySoundEvent(nullptr, 1, &done); }},
      {"DeleteLater without an object", [&] { return api->DeleteLater(nullptr, &done); }},
      {"ResizeTo without an object", [&] { return api->ResizeTo(nullptr, 1, 1, 2, 2, 1, 1, &done); }},
      {"FlipImage without a sprite", [&] { return api->FlipImage(nullptr, 10, 180, nullptr, 0, &done); }},
      {"CallLater without a function", [&] { return api->CallLater(nullptr, nullptr, 0); }},
      {"CallLater of 61 bytes", [&] { return api->CallLater(&CallLog::Count, args, sizeof args); }},
      {"CallLater of a negative length", [&] { return api->CallLater(&CallLog::Count, args, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Events are posted to the kernel first, so an unchanged queue shows that the refused call
    // left nothing behind, not even an event that would do nothing.
    const size_t pending = core->GetPendingCount();
    EXPECT_EQ(c.make(), 0u);
    EXPECT_EQ(core->GetPendingCount(), pending);
  }
  Step(30);
  EXPECT_EQ(module->GetEventCount(), 0u);
  EXPECT_EQ(DoneCount(), 0u);
}

// Each of these calls is accepted from a registered service layer, so the missing registration is
// what makes them return 0.
TEST_F(EffectTest, AnUnregisteredServiceLayerMakesNothing) {
  ObjectApi loose;
  EXPECT_EQ(loose.Delay(0, nullptr), 0u);
  EXPECT_EQ(loose.FadeTo(object, -0.1, 0, 0, nullptr), 0u);
  EXPECT_EQ(loose.BeginGroup(), 0u);
}

// ---- Results, chaining and cancels -----------------------------------------------

TEST_F(EffectTest, ResultsAreIncreasingEventHandles) {
  const uint64_t a = api->Delay(10, nullptr);
  const uint64_t b = api->FadeTo(object, -0.1, 0, 0, nullptr);
  EXPECT_NE(a, 0u);
  // Later events get larger handles, even when they are of different kinds.
  EXPECT_GT(b, a);
  EXPECT_EQ(EventHandle::FromValue(a).epoch, 0u);
}

TEST_F(EffectTest, ChainedGroupsRunOneAfterTheOther) {
  RecordingObject* mover = Place<RecordingObject>(100, 100, 10, 10);
  object->SetAlpha(0);
  object->Invalidate();
  Settle();
  const MessageRecord done = Done();
  api->BeginGroup();
  // Quarters add up exactly, so alpha is 1 at step 4 and the fade ends at step 5, without the
  // extra run that tenths would need.
  api->FadeTo(object, 0.25, 1.0, 0, &done);
  // What is made from here on belongs to the second group, which waits until each effect of the
  // first has ended.
  api->NextGroup();
  api->MoveTo(mover, 110, 100, 5, 0, 0, &done);
  api->EndGroup();
  std::string steps;
  for (int i = 0; i < 8; ++i) {
    Step(30);
    steps += Num(object->GetAlpha()) + "/" + Num(mover->GetX()) + " ";
  }
  // The move starts in the run in which the fade ends.
  EXPECT_EQ(steps, "0.25/100 0.5/100 0.75/100 1/100 1/105 1/110 1/110 1/110 ");
  // The fade ends at 150 ms and the move takes its first 5 pixels in the same run. It arrives one
  // run later, at 180.
  EXPECT_EQ(times, (std::vector<uint32_t>{150, 180}));
}

TEST_F(EffectTest, CancelledGroupTakesItsChainedGroupAlong) {
  RecordingObject* mover = Place<RecordingObject>(100, 100, 10, 10);
  object->SetAlpha(0);
  Settle();
  const MessageRecord done = Done();
  // The handle names the first group. The move is in the second, so it can be stopped here through
  // the chain alone.
  const uint64_t group = api->BeginGroup();
  api->FadeTo(object, 0.25, 1.0, 0, &done);
  api->NextGroup();
  api->MoveTo(mover, 110, 100, 5, 0, 0, &done);
  api->EndGroup();
  Step(30);
  Step(30);
  api->CancelGroup(group);
  // Uncancelled, both effects would be over within four more steps, so six are enough to show that
  // neither went on.
  for (int i = 0; i < 6; ++i) Step(30);
  EXPECT_EQ(object->GetAlpha(), 0.5);
  EXPECT_EQ(mover->GetX(), 100);
  EXPECT_EQ(DoneCount(), 0u);
  EXPECT_EQ(module->GetEventCount(), 0u);
}

TEST_F(EffectTest, CancelledEffectsStopWithoutTheirCompletion) {
  struct Case {
    const char* name;
    // Gets the object and the event handle, so each case can pick the one it cancels by.
    std::function<void(ObjectApi&, BaseObject*, uint64_t)> cancel;
  };
  const Case cases[] = {
      {"by its handle", [](ObjectApi& a, BaseObject*, uint64_t e) { a.CancelEvent(e); }},
      {"by its object", [](ObjectApi& a, BaseObject* o, uint64_t) { a.CancelObjectEvents(o->GetHandle()); }},
      {"by deleting its object", [](ObjectApi& a, BaseObject* o, uint64_t) { a.DeleteObject(o, false); }},
      {"by deleting its object later",
       [](ObjectApi& a, BaseObject* o, uint64_t) { a.DeleteObject(o, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObject* target = Place<RecordingObject>(200, 150, 20, 20);
    const int32_t handle = target->GetHandle();
    target->SetAlpha(0);
    Settle();
    sink->received.clear();
    const MessageRecord done = Done();
    const uint64_t fade = api->FadeTo(target, 0.1, 1.0, 0, &done);
    Step(30);
    Step(30);
    c.cancel(*api, target, fade);
    // A fade by tenths from 0 to 1 takes 12 runs and two are done, so 14 more would see it end if
    // it were still alive.
    for (int i = 0; i < 14; ++i) Step(30);
    EXPECT_EQ(DoneCount(), 0u);
    EXPECT_EQ(module->GetEventCount(), 0u);
    // The first two ways leave the object alive, with the alpha of its two runs. The other two
    // delete it, so there is nothing to look at.
    if (BaseObject* live = module->FindByHandle(handle)) {
      EXPECT_NEAR(live->GetAlpha(), 0.2, 1e-9);
      api->DeleteObject(live, false);
    }
  }
}

TEST_F(EffectTest, AnObjectDeletedBeforeItsEffectArrivesIsNeverTouched) {
  // Every effect that acts on an object, posted and then its object deleted
  // in the same handler: none of them runs (ASan would see a freed target).
  Sprite* card = PlaceCard();
  const ImageRef back = images.GetImageRef("back");
  const MessageRecord done = Done();
  // Sent to the object itself and not to the sink, so this repeat too depends on the object that
  // is about to go.
  const MessageRecord tick{object->GetHandle(), kTick, 0, 0};
  ASSERT_NE(api->AlphaPulse(object, 0.1, 1, 0, 1, 0, &done), 0u);
  ASSERT_NE(api->RotateTo(object, 1, 90, 0, &done), 0u);
  ASSERT_NE(api->FadeTo(object, -0.1, 0, 0, &done), 0u);
  ASSERT_NE(api->ShowLater(object, false, &done), 0u);
  ASSERT_NE(api->MoveTo(object, 0, 0, 1, 0, 0, &done), 0u);
  ASSERT_NE(api->RepeatMessage(30, 3, &tick), 0u);
  ASSERT_NE(api->DeleteLater(object, &done), 0u);
  ASSERT_NE(api->ResizeTo(object, 1, 1, 2, 2, 1, 1, &done), 0u);
  ASSERT_NE(api->AnimateSprite(card, 0, -1, 0, 0, &done), 0u);
  ASSERT_NE(api->FlipImage(card, 10, 180, &back, 0, &done), 0u);
  // Deleted before the first step, while the effects are posted but have not yet run.
  api->DeleteObject(object, false);
  api->DeleteObject(card, false);
  for (int i = 0; i < 5; ++i) Step(30);
  EXPECT_EQ(DoneCount(), 0u);
  EXPECT_EQ(module->GetEventCount(), 0u);
}

// An object that deletes itself when it handles kTick.
class SelfDeleting : public Sprite {
 public:
  // Counts first and deletes last: after DeleteObject this object no longer exists, so no member
  // may be read and the result is a constant. Other messages go to the sprite as usual.
  int32_t HandleMessage(const MessageRecord* record) override {
    if (record->message != kTick) return Sprite::HandleMessage(record);
    ++*handled;
    api->DeleteObject(this, false);
    return 1;
  }
  ObjectApi* api = nullptr;
  // Points to a counter of the test, which can still be read when the object is gone.
  int* handled = nullptr;
};

TEST_F(EffectTest, RepeatedMessageThatDeletesItsTargetStopsThere) {
  int handled = 0;
  auto* target = new SelfDeleting();
  target->api = api;
  target->handled = &handled;
  module->AddObject(target, nullptr);
  const MessageRecord tick{target->GetHandle(), kTick, 0, 0};
  ASSERT_NE(api->RepeatMessage(100, 5, &tick), 0u);
  // The first run, which starts the clock of the repeat. At the next step 500 ms have passed, so
  // all five records are due in one run.
  Step(10);
  Step(500);  // five are due at once: the first deletes the target
  Step(100);
  // The repeat must look for its target again before each record. Otherwise the second of the five
  // would go to a deleted object.
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(module->GetEventCount(), 0u);
}

}  // namespace
