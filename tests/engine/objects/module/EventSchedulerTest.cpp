// The timed-event scheduler in virtual time, driven as the effects drive it:
// events and group operations posted to the object module, carried out at
// its next update before that update's run.
#include "engine/objects/module/EventScheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

struct EventRun {
  std::string name;
  uint32_t now;
  uint32_t elapsed;
  bool hadTarget;
};

class SchedulerTest;

// What a test event does on each run.
struct Script {
  std::string name;
  int finishAfter = 1;  // runs; 0 never finishes
  std::function<void(BaseObject* target)> onRun = nullptr;
};

struct TickParams {
  SchedulerTest* test;
  Script script;
  int runs = 0;
};

class SchedulerTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    sink = Place<RecordingObject>(10, 10, 4, 4);
  }

  static int32_t Tick(BaseObject* target, EventParams& params, GameCore* core, uint32_t elapsed);

  // Posts a new event, as an effect factory does; returns its handle.
  EventHandle Post(Script script, uint32_t interval = 0, int32_t target = 0, int32_t completionMessage = 0) {
    std::unique_ptr<TimedEvent> event = module->AllocEvent();
    EXPECT_NE(event, nullptr);
    event->target = target;
    event->interval = interval;
    event->tick = &SchedulerTest::Tick;
    event->params.Emplace<TickParams>(TickParams{this, std::move(script)});
    if (completionMessage) event->completion = {sink->GetHandle(), completionMessage, 0, 0};
    const EventHandle handle = event->GetHandle();
    core->PostMessageWithRecord(MODULE_ID_OBJECT, EM_ADD_TIMED_EVENT, event);
    return handle;
  }
  uint64_t Group(int32_t code) {
    std::unique_ptr<EventGroup> group = module->AllocGroup();
    const uint64_t handle = group->GetHandle().ToValue();
    core->PostMessageWithRecord(MODULE_ID_OBJECT, code, group);
    return handle;
  }
  uint64_t Begin() { return Group(EM_BEGIN_GROUP); }
  uint64_t Next() { return Group(EM_NEXT_GROUP); }
  void End() { core->PostMessage(MODULE_ID_OBJECT, EM_END_GROUP); }

  std::vector<std::string> RunNames() const {
    std::vector<std::string> names;
    for (const EventRun& run : runs) names.push_back(run.name);
    return names;
  }
  std::vector<std::string> TakeNames() {
    std::vector<std::string> names = RunNames();
    runs.clear();
    return names;
  }
  std::vector<int32_t> Completions() const {
    std::vector<int32_t> ids;
    for (const MessageRecord& r : sink->received) ids.push_back(r.message);
    return ids;
  }

  RecordingObject* sink = nullptr;
  std::vector<EventRun> runs;
};

int32_t SchedulerTest::Tick(BaseObject* target, EventParams& params, GameCore*, uint32_t elapsed) {
  TickParams* p = params.Get<TickParams>();
  if (!p) return 1;
  p->test->runs.push_back({p->script.name, p->test->Now(), elapsed, target != nullptr});
  ++p->runs;
  if (p->script.onRun) p->script.onRun(target);
  return p->script.finishAfter != 0 && p->runs >= p->script.finishAfter;
}

using Names = std::vector<std::string>;

TEST_F(SchedulerTest, HandlesCountFromOneForEventsAndGroupsAlike) {
  std::unique_ptr<TimedEvent> first = module->AllocEvent();
  std::unique_ptr<EventGroup> group = module->AllocGroup();
  std::unique_ptr<TimedEvent> third = module->AllocEvent();
  EXPECT_EQ(first->GetHandle(), (EventHandle{1, 0}));
  EXPECT_EQ(group->GetHandle(), (EventHandle{2, 0}));
  EXPECT_EQ(third->GetHandle().ToValue(), 3u);
  EXPECT_EQ(EventHandle::FromValue(uint64_t{5} << 32 | 9), (EventHandle{9, 5}));
  EXPECT_EQ(first->target, 0);
  EXPECT_EQ(first->tick, nullptr);
  EXPECT_EQ(first->completion.message, 0);
  EXPECT_FALSE(first->params.HasValue());
  // A module that is not initialised makes none.
  ObjectModule loose;
  EXPECT_EQ(loose.AllocEvent(), nullptr);
  EXPECT_EQ(loose.AllocGroup(), nullptr);
}

TEST_F(SchedulerTest, AnEventRunsInTheUpdateThatAddsItThenOnceEveryInterval) {
  Post({"e", 4}, 30, 0, 9001);
  EXPECT_TRUE(runs.empty()) << "added at the next update";
  Step();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].elapsed, 0u);
  const uint32_t start = runs[0].now;
  for (int i = 0; i < 12; ++i) Step();
  // Updates every 11 ms: 33, 66, 99 ms after the first run.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1].now - start, 33u);
  EXPECT_EQ(runs[2].now - start, 66u);
  EXPECT_EQ(runs[3].now - start, 99u);
  EXPECT_EQ(runs[3].elapsed, 99u);
  EXPECT_EQ(Completions(), (std::vector<int32_t>{9001}));
  EXPECT_EQ(module->GetEventCount(), 0u);
  // Interval 0 runs at every update.
  Post({"every", 3});
  Step();
  Step();
  Step();
  Step();
  EXPECT_EQ(runs.size(), 7u);
}

TEST_F(SchedulerTest, TimesRunOnAcrossTheWrapOfTheClock) {
  struct Case {
    const char* name;
    uint32_t firstRun;  // kernel time of the event's first run
  };
  for (const Case& c : {Case{"started before the wrap", 0xFFFFFFFFu - 20}, Case{"started at time 0", 0},
                        Case{"started just after", 5}}) {
    SCOPED_TRACE(c.name);
    runs.clear();
    // Bring the kernel's 32-bit clock to 11 ms before the first run.
    const uint32_t target = c.firstRun - 11;
    clock_.Advance(static_cast<uint32_t>(target - core->GetTime()));
    ASSERT_EQ(core->GetTime(), target);
    core->Tick();
    const EventHandle event = Post({"wrap", 0}, 30);
    Step();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].now, c.firstRun);
    for (int i = 0; i < 9; ++i) Step();
    // 99 ms of 11 ms updates: runs at +33, +66, +99 across the wrap.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[3].elapsed, 99u);
    EXPECT_EQ(runs[3].now, c.firstRun + 99);
    module->CancelEvent(event.sequence);
    Step();
    ASSERT_EQ(module->GetEventCount(), 0u);
  }
}

TEST_F(SchedulerTest, AChainedGroupWaitsForEveryEventOfTheOneBefore) {
  const uint64_t a = Begin();
  Post({"a1", 2});
  Post({"a2", 3});
  const uint64_t b = Next();
  Post({"b1", 1}, 0, 0, 9002);
  End();
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a1", "a2"}));
  EXPECT_EQ(module->GetEventCount(), 3u) << "the blocked one counts";
  ASSERT_NE(module->GetScheduler().FindGroup(a), nullptr);
  EXPECT_EQ(module->GetScheduler().FindGroup(b)->previous, module->GetScheduler().FindGroup(a));
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a1", "a2"}));  // a1 finishes
  EXPECT_TRUE(Completions().empty());
  Step();
  // a2 finishes; b1 lies after it in the list and runs in the same pass.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].name, "a2");
  EXPECT_EQ(runs[1].name, "b1");
  EXPECT_EQ(runs[0].now, runs[1].now);
  EXPECT_EQ(runs[1].elapsed, 0u);
  EXPECT_EQ(Completions(), (std::vector<int32_t>{9002}));
  EXPECT_EQ(module->GetScheduler().GetGroupCount(), 0u) << "both groups finished";
  EXPECT_EQ(module->GetScheduler().GetCurrentGroup(), nullptr);
}

TEST_F(SchedulerTest, AGroupBegunAndFollowedAtOnceIsReplacedAndKeepsItsHandle) {
  const uint64_t a = Begin();
  const uint64_t b = Next();
  Post({"b1", 1});
  End();
  Step();
  EXPECT_EQ(TakeNames(), (Names{"b1"})) << "nothing to wait for";
  // While it lives, both handles find it and it carries the first one's.
  const uint64_t c = Begin();
  const uint64_t d = Next();
  Post({"d1", 0});
  End();
  Step();
  const EventGroup* replaced = module->GetScheduler().FindGroup(c);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced, module->GetScheduler().FindGroup(d));
  EXPECT_EQ(replaced->GetHandle().ToValue(), c);
  EXPECT_EQ(module->GetScheduler().FindGroup(a), nullptr);
  EXPECT_EQ(module->GetScheduler().FindGroup(b), nullptr);
  core->PostMessage(MODULE_ID_OBJECT, EM_CANCEL_GROUP, static_cast<intptr_t>(d));
  Step();
  EXPECT_EQ(module->GetEventCount(), 0u);
  EXPECT_EQ(module->GetScheduler().FindGroup(c), nullptr);
}

TEST_F(SchedulerTest, ANestedGroupCountsAsOnePendingItemOfItsParent) {
  Begin();
  Post({"a1", 1});
  Begin();
  Post({"c1", 3});
  End();
  Next();
  Post({"b1", 1});
  End();
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a1", "c1"}));
  Step();
  EXPECT_EQ(TakeNames(), (Names{"c1"})) << "a1 is done, but the nested group is not";
  Step();
  EXPECT_EQ(TakeNames(), (Names{"c1", "b1"}));
  EXPECT_EQ(module->GetScheduler().GetGroupCount(), 0u);
}

TEST_F(SchedulerTest, AGroupStillOpenDoesNotFinishUnderItsCaller) {
  // The group's only event finishes while the group is open; events added
  // to it later still count for it, and the group ends when it is closed.
  const uint64_t a = Begin();
  Post({"a1", 1});
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a1"}));
  ASSERT_NE(module->GetScheduler().FindGroup(a), nullptr);
  EXPECT_EQ(module->GetScheduler().GetCurrentGroup(), module->GetScheduler().FindGroup(a));
  Post({"a2", 2});
  Next();
  Post({"b1", 1});
  End();
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a2"}));
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a2", "b1"}));
  EXPECT_EQ(module->GetScheduler().GetGroupCount(), 0u);
}

TEST_F(SchedulerTest, GroupCallsWithoutAnOpenGroupAreReportedAndChangeNothing) {
  LoadErrorModule();
  Post({"e", 0});
  End();
  Next();
  Step();
  EXPECT_EQ(errors->texts, (std::vector<std::string>{"can't EndGroup without BeginGroup!",
                                                     "can't NextGroup without BeginGroup!"}));
  EXPECT_EQ(module->GetScheduler().GetCurrentGroup(), nullptr);
  EXPECT_EQ(module->GetScheduler().GetGroupCount(), 0u);
  EXPECT_EQ(module->GetEventCount(), 1u);
  // Without an error module the report goes to the daily log.
  core->UnloadModule(MODULE_ID_ERROR);
  End();
  Step();
  EXPECT_NE(DailyLog().find("can't EndGroup without BeginGroup!"), std::string::npos) << DailyLog();
}

TEST_F(SchedulerTest, CancellingAGroupCancelsItsNestedAndChainedGroupsWithoutCompletions) {
  const uint64_t a = Begin();
  Post({"a1", 0}, 0, 0, 9101);
  Begin();
  Post({"n1", 0}, 0, 0, 9102);
  End();
  Next();
  Post({"b1", 1}, 0, 0, 9103);
  End();
  Post({"outside", 0});
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a1", "n1", "outside"}));
  EXPECT_EQ(module->GetEventCount(), 4u);
  core->PostMessage(MODULE_ID_OBJECT, EM_CANCEL_GROUP, static_cast<intptr_t>(a));
  Step();
  EXPECT_EQ(TakeNames(), (Names{"outside"})) << "b1 never runs";
  EXPECT_EQ(module->GetEventCount(), 1u);
  Step();
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(module->GetScheduler().GetGroupCount(), 0u);
  EXPECT_EQ(module->GetEventCount(), 1u);
}

TEST_F(SchedulerTest, ACancelThatComesAfterItsGroupFinishedFindsNothing) {
  const uint64_t a = Begin();
  Post({"a1", 1});
  End();
  Step();
  EXPECT_EQ(module->GetScheduler().FindGroup(a), nullptr);
  // A newer group, which would have taken the finished one's place in a
  // pool of records.
  const uint64_t later = Begin();
  Post({"g1", 0});
  End();
  core->PostMessage(MODULE_ID_OBJECT, EM_CANCEL_GROUP, static_cast<intptr_t>(a));
  Step();
  Step();
  EXPECT_EQ(TakeNames(), (Names{"a1", "g1", "g1"}));
  EXPECT_NE(module->GetScheduler().FindGroup(later), nullptr);
  EXPECT_EQ(module->GetEventCount(), 1u);
}

TEST_F(SchedulerTest, CancellingAnEventByItsSequenceNumber) {
  const EventHandle keep = Post({"keep", 0});
  const EventHandle drop = Post({"drop", 0}, 0, 0, 9201);
  Step();
  core->PostMessage(MODULE_ID_OBJECT, EM_CANCEL_EVENT, drop.sequence);
  core->PostMessage(MODULE_ID_OBJECT, EM_CANCEL_EVENT, 424242);  // no such event
  EXPECT_EQ(module->GetEventCount(), 2u);
  Step();
  EXPECT_EQ(TakeNames(), (Names{"keep", "drop", "keep"}));
  EXPECT_EQ(module->GetEventCount(), 1u);
  EXPECT_TRUE(Completions().empty());
  EXPECT_NE(keep.sequence, drop.sequence);
}

TEST_F(SchedulerTest, RemovingAnObjectCancelsItsEventsAndDropsItsBlockedOnes) {
  RecordingObject* object = Place<RecordingObject>(50, 50, 10, 10);
  const int32_t handle = object->GetHandle();
  Post({"running", 0}, 0, handle, 9301);
  Begin();
  Post({"wait", 2});
  Next();
  Post({"blocked", 1}, 0, handle, 9302);
  End();
  Post({"other", 0});
  Step();
  EXPECT_EQ(TakeNames(), (Names{"running", "wait", "other"}));
  EXPECT_EQ(module->GetEventCount(), 4u);
  module->OnMessage(EM_DELETE_OBJECT, handle, 0);
  EXPECT_EQ(module->GetEventCount(), 2u) << "both of its events are cancelled at once";
  Step();
  // The blocked one is released when "wait" finishes and goes without running.
  EXPECT_EQ(TakeNames(), (Names{"wait", "other"}));
  Step();
  EXPECT_EQ(TakeNames(), (Names{"other"}));
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(module->GetScheduler().GetGroupCount(), 0u);
}

TEST_F(SchedulerTest, AnEffectWhoseObjectIsDeletedInTheSameHandlerNeverTouchesIt) {
  // A handler starts an effect on an object and deletes the object at once:
  // the event is still on its way, so the delete cannot cancel it.
  RecordingObject* object = Place<RecordingObject>(50, 50, 10, 10);
  const int32_t handle = object->GetHandle();
  Post({"fade", 0}, 30, handle, 9401);
  core->PostMessage(MODULE_ID_OBJECT, EM_CANCEL_OBJECT_EVENTS, handle);  // finds nothing yet
  module->OnMessage(EM_DELETE_OBJECT, handle, 0);
  Step();
  Step();
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(module->GetEventCount(), 0u);
  EXPECT_TRUE(Completions().empty());

  // The same with the delete posted behind the effect: both arrive in one
  // dispatch, and the event goes before its first run.
  object = Place<RecordingObject>(50, 50, 10, 10);
  Post({"move", 0}, 0, object->GetHandle(), 9402);
  core->PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, object->GetHandle());
  Step();
  Step();
  EXPECT_EQ(TakeNames(), (Names{}));
  EXPECT_EQ(module->GetEventCount(), 0u);

  // An object deleted by another event's tick earlier in the same pass.
  object = Place<RecordingObject>(50, 50, 10, 10);
  const int32_t victim = object->GetHandle();
  Post({"killer", 2, [this, victim](BaseObject*) {
          if (runs.size() == 3) module->RemoveObject(victim);
        }});
  Post({"victim", 0}, 0, victim, 9403);
  Step();
  Step();
  Step();
  EXPECT_EQ(TakeNames(), (Names{"killer", "victim", "killer"}));
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(module->GetEventCount(), 0u);
}

TEST_F(SchedulerTest, ATickThatDeletesItsOwnObjectEndsWithoutCompletion) {
  RecordingObject* object = Place<RecordingObject>(50, 50, 10, 10);
  const int32_t handle = object->GetHandle();
  Post({"self", 1,
        [this, handle](BaseObject* target) {
          EXPECT_EQ(target, module->FindByHandle(handle));
          module->OnMessage(EM_DELETE_OBJECT, handle, 0);
        }},
       0, handle, 9501);
  Step();
  EXPECT_EQ(TakeNames(), (Names{"self"}));
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(module->FindByHandle(handle), nullptr);
  // Two deferred deletes of one object in one pass: the second finds nothing.
  object = Place<RecordingObject>(50, 50, 10, 10);
  const int32_t twice = object->GetHandle();
  for (int i = 0; i < 2; ++i)
    Post({"later", 1,
          [this, twice](BaseObject*) { core->PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, twice); }},
         0, twice);
  Step();
  Step();
  EXPECT_EQ(module->FindByHandle(twice), nullptr);
  EXPECT_EQ(TakeNames(), (Names{"later", "later"}));
}

TEST_F(SchedulerTest, EventsAddedDuringAPassRunInThatPass) {
  // A completion handler adds an event at once; it runs behind the others.
  sink->onMessage = [this](const MessageRecord& record) {
    if (record.message != 9601) return;
    std::unique_ptr<TimedEvent> event = module->AllocEvent();
    event->tick = &SchedulerTest::Tick;
    event->params.Emplace<TickParams>(TickParams{this, {"added", 1}});
    module->AddEvent(std::move(event));
  };
  Post({"first", 1}, 0, 0, 9601);
  Post({"second", 0});
  Step();
  ASSERT_EQ(TakeNames(), (Names{"first", "second", "added"}));
  Step();
  EXPECT_EQ(TakeNames(), (Names{"second"}));
}

// The scheduler on its own, with a host that records what it is asked.
class RecordingHost : public EventSchedulerHost {
 public:
  BaseObject* FindEventTarget(int32_t) override { return nullptr; }
  void DeliverCompletion(const MessageRecord& record) override {
    delivered.push_back(record.message);
    if (onDeliver) onDeliver();
  }
  void ReportGroupMisuse(const char* text) override { misuse.emplace_back(text); }
  std::vector<int32_t> delivered;
  std::vector<std::string> misuse;
  std::function<void()> onDeliver;
};

int32_t CountRuns(BaseObject*, EventParams& params, GameCore*, uint32_t) {
  int* runs = *params.Get<int*>();
  ++*runs;
  return 1;
}

TEST(EventSchedulerAloneTest, ClearingDropsEveryEventAndGroupWithoutCompletionsAlsoFromAHandler) {
  RecordingHost host;
  EventScheduler scheduler(host);
  int runs = 0;
  auto add = [&](int32_t completion) {
    std::unique_ptr<TimedEvent> event = scheduler.AllocEvent();
    event->tick = &CountRuns;
    event->params.Emplace<int*>(&runs);
    event->completion = {1, completion, 0, 0};
    scheduler.AddEvent(std::move(event));
  };
  add(1);
  scheduler.BeginGroup(scheduler.AllocGroup());
  add(2);
  scheduler.NextGroup(scheduler.AllocGroup());
  add(3);
  EXPECT_EQ(scheduler.GetEventCount(), 3u);
  scheduler.Clear();
  EXPECT_EQ(scheduler.GetEventCount(), 0u);
  EXPECT_EQ(scheduler.GetGroupCount(), 0u);
  EXPECT_EQ(scheduler.GetCurrentGroup(), nullptr);
  scheduler.RunEvents(100, nullptr);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(host.delivered.empty());
  // A completion whose handler clears: the rest of the pass runs nothing.
  add(4);
  scheduler.BeginGroup(scheduler.AllocGroup());
  add(5);
  scheduler.EndGroup();
  host.onDeliver = [&] { scheduler.Clear(); };
  scheduler.RunEvents(200, nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(host.delivered, (std::vector<int32_t>{4}));
  EXPECT_EQ(scheduler.GetEventCount(), 0u);
  EXPECT_EQ(scheduler.GetGroupCount(), 0u);
  // An event that names an object the host does not know is dropped.
  std::unique_ptr<TimedEvent> orphan = scheduler.AllocEvent();
  orphan->target = 77;
  orphan->tick = &CountRuns;
  scheduler.AddEvent(std::move(orphan));
  EXPECT_EQ(scheduler.GetEventCount(), 0u);
  EXPECT_TRUE(host.misuse.empty());
}

TEST(EventParamsTest, HoldsOneValueReadBackAsItsOwnTypeAndDestroysIt) {
  auto shared = std::make_shared<int>(5);
  {
    EventParams params;
    EXPECT_FALSE(params.HasValue());
    params.Emplace<std::shared_ptr<int>>(shared);
    EXPECT_EQ(shared.use_count(), 2);
    ASSERT_NE(params.Get<std::shared_ptr<int>>(), nullptr);
    EXPECT_EQ(**params.Get<std::shared_ptr<int>>(), 5);
    EXPECT_EQ(params.Get<int>(), nullptr) << "another type reads as null";
    params.Emplace<double>(2.5);
    EXPECT_EQ(shared.use_count(), 1) << "replacing destroys the old value";
    params.Emplace<std::shared_ptr<int>>(shared);
  }
  EXPECT_EQ(shared.use_count(), 1) << "destroyed with the event";
}

}  // namespace
