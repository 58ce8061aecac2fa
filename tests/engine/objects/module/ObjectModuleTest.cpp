// The object module as a registry: handles and depths, the draw list and its
// order, lookups, message delivery, deletion by handle, input events and
// their return, shutdown.
#include "engine/objects/module/ObjectModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/text/TextRenderer.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

using plat::RECT;

// Puts objects into the fixture's object module, changes them, and reads the outcome back through
// handles, draw indices, counts and recorded messages. Two routes lead into the module: OnMessage
// acts and answers at once, while a posted message waits until Step runs the next update. A setter
// called on an object that is already registered does not reach the draw list until Invalidate
// tells the module. Registered objects belong to the module, so a test that deletes one keeps its
// handle beforehand and asks for that handle afterwards.
class RegistryTest : public ModuleTest {};

// Appends its handle to a shared list when it is destroyed, and may run
// something from its destructor.
class DyingObject : public Sprite {
 public:
  // The body runs before the Sprite destructor, so the callback still gets a whole DyingObject and
  // GetHandle still answers. With log left null nothing is recorded, which an object needs when it
  // outlives the list.
  ~DyingObject() override {
    if (onDestroy) onDestroy(*this);
    if (log) log->push_back(GetHandle());
  }
  std::vector<int32_t>* log = nullptr;
  std::function<void(DyingObject&)> onDestroy;
};

TEST_F(RegistryTest, HandlesCountFromOneAndNewerObjectsLieAbove) {
  std::vector<BaseObject*> made;
  for (int i = 0; i < 10; ++i) made.push_back(Plain());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(made[i]->GetHandle(), i + 1);
    // The registration depth is the handle minus 10000, so a newer object lies one unit higher:
    // handle 1 gets -9999 and handle 10 gets -9990.
    EXPECT_EQ(made[i]->GetZ(), i + 1 - 10000.0);
    EXPECT_EQ(module->FindByHandle(i + 1), made[i]);
    EXPECT_TRUE(made[i]->IsRegistered());
    EXPECT_EQ(made[i]->GetCore(), core.get());
  }
  EXPECT_EQ(made[0]->GetZ(), -9999.0);
  EXPECT_EQ(made[9]->GetZ(), -9990.0);
  EXPECT_EQ(module->GetObjectCount(), 10u);
  // Handles are never given twice in a run.
  module->RemoveObject(10);
  // The two highest handles are freed on purpose: a module that took the highest live handle plus
  // one would now give 9, not 11.
  module->RemoveObject(9);
  EXPECT_EQ(Plain()->GetHandle(), 11);
  EXPECT_EQ(module->FindByHandle(10), nullptr);
  EXPECT_EQ(module->FindByHandle(0), nullptr);
  // A second registration of a registered object is refused.
  EXPECT_EQ(module->AddObject(made[0], nullptr), 0);
  EXPECT_EQ(made[0]->GetHandle(), 1);
  // Ten made, two removed and one added leave 9; the refused registration must not count made[0] a
  // second time.
  EXPECT_EQ(module->GetObjectCount(), 9u);
}

TEST_F(RegistryTest, OnlyObjectsThatAreShownDrawnAndInViewAreListedOrDirtyAnything) {
  struct Case {
    const char* name;
    std::function<void(BaseObject&)> prepare;
    bool listed;
  };
  // Positions are centres and the objects are 10 wide. At kViewWidth + 5 the left edge is exactly
  // kViewWidth, the first column outside, so nothing shows; at kViewWidth + 4 one column is still
  // inside and the object has to be listed.
  const std::vector<Case> cases = {
      {"shown in view", [](BaseObject&) {}, true},
      {"hidden", [](BaseObject& o) { o.Hide(); }, false},
      {"not drawn", [](BaseObject& o) { o.AddFlags(OBJF_NOT_DRAWN); }, false},
      {"right of the view", [](BaseObject& o) { o.SetPosition(kViewWidth + 10, 50); }, false},
      {"touching the right edge from outside", [](BaseObject& o) { o.SetPosition(kViewWidth + 5, 50); },
       false},
      {"one pixel inside the right edge", [](BaseObject& o) { o.SetPosition(kViewWidth + 4, 50); }, true},
      {"clipped to an area outside the view", [](BaseObject& o) { o.SetClipRect(500, 0, 600, 100); }, false},
      {"clipped to nothing", [](BaseObject& o) { o.SetClipRect(0, 0, 0, 0); }, false},
      {"unplaced", [](BaseObject& o) { o.SetPosition(OBJECT_UNPLACED, OBJECT_UNPLACED); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* object = new RecordingObject();
    object->SetRawSize(10, 10);
    object->SetPosition(50, 50);
    object->Show();
    // The object is prepared while it is still unregistered, so AddObject itself has to judge
    // whether it can be seen. No Invalidate follows that could put a wrong decision right.
    c.prepare(*object);
    const size_t dirtyBefore = module->GetDirtyRects().size();
    module->AddObject(object, nullptr);
    EXPECT_EQ(module->GetDrawIndex(object->GetHandle()) >= 0, c.listed);
    EXPECT_EQ(module->GetDirtyRects().size() > dirtyBefore, c.listed);
    module->RemoveObject(object->GetHandle());
    EXPECT_EQ(module->GetDrawListSize(), 0u);
    Step();  // paints and empties the dirty rectangles
  }
}

TEST_F(RegistryTest, TheDrawListRunsByLayerThenDepthThenHandle) {
  struct Entry {
    int32_t layer;
    // NaN serves as the marker because every ordinary number, 0 included, is a depth a case may
    // want to set. It has to be tested with isnan, since NaN compares unequal even to itself.
    double z;  // NaN: leave the registration z
  };
  const double kept = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Entry> objects;
    std::vector<int32_t> order;  // handles relative to the first, bottom first
  };
  // The layer decides first, so layer 5 at -9e6 still ends above layer 0 at 999989. Within one
  // layer the depth decides: 5, -3 and 1 give the order 1, 2, 0. Only equal depths fall back to
  // the handle.
  const std::vector<Case> cases = {
      {"registration order", {{0, kept}, {0, kept}, {0, kept}}, {0, 1, 2}},
      {"depth before registration", {{0, 5}, {0, -3}, {0, 1}}, {1, 2, 0}},
      {"equal depth: lower handle first", {{0, 2}, {0, 2}, {0, 1}}, {2, 0, 1}},
      {"layer before depth", {{5, -9e6}, {0, 999989}, {1, 0}}, {1, 2, 0}},
      {"topmost layer last", {{OBJECT_TOPMOST_LAYER, 0}, {OBJECT_MAX_LAYER, 1e5}}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BaseObject*> objects;
    for (const Entry& e : c.objects) {
      auto* object = new RecordingObject();
      object->SetRawSize(10, 10);
      object->SetPosition(100, 100);
      object->Show();
      module->AddObject(object, nullptr);
      if (e.layer == OBJECT_TOPMOST_LAYER)
        object->MakeTopmost();
      else
        object->SetLayer(e.layer);
      if (!std::isnan(e.z)) object->SetZ(e.z);
      // The object was listed at registration under its first layer and depth; this makes the
      // module place it again under the new ones.
      object->Invalidate();
      objects.push_back(object);
    }
    // order[i] is the index of the object expected at draw position i. Positions start at 0 in
    // every case because the objects of the case before were removed.
    for (size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(module->GetDrawIndex(objects[c.order[i]]->GetHandle()), static_cast<int32_t>(i)) << i;
    EXPECT_EQ(module->IsDrawListSorted(), 1);
    for (BaseObject* object : objects) module->RemoveObject(object->GetHandle());
  }
}

TEST_F(RegistryTest, ADepthChangeMovesAnObjectOnlyWhenTheModuleIsTold) {
  BaseObject* a = Place(100, 100, 10, 10);
  BaseObject* b = Place(100, 100, 10, 10);
  EXPECT_EQ(module->GetDrawIndex(a->GetHandle()), 0);
  // a starts at -9999 beneath b at -9998. Raising it to 10 changes the object alone, and the list
  // keeps the old order until Invalidate.
  a->SetZ(10);
  EXPECT_EQ(module->GetDrawIndex(a->GetHandle()), 0) << "not told yet";
  a->Invalidate();
  EXPECT_EQ(module->GetDrawIndex(a->GetHandle()), 1);
  EXPECT_EQ(module->GetDrawIndex(b->GetHandle()), 0);
  // A NaN depth sorts after every number of its layer instead of breaking
  // the order.
  b->SetZ(std::numeric_limits<double>::quiet_NaN());
  b->Invalidate();
  EXPECT_EQ(module->GetDrawIndex(b->GetHandle()), 1);
  BaseObject* c = Place(100, 100, 10, 10);
  // Even 1e9 has to stay beneath b's NaN. The order is now a (10), c (1e9), b (NaN), so c takes
  // index 1 and pushes b to 2.
  c->SetZ(1e9);
  c->Invalidate();
  EXPECT_EQ(module->GetDrawIndex(c->GetHandle()), 1);
  EXPECT_EQ(module->GetDrawIndex(b->GetHandle()), 2);
  // Hidden: out of the list; shown again: back in place.
  a->Hide();
  a->Invalidate();
  EXPECT_EQ(module->GetDrawIndex(a->GetHandle()), -1);
  a->Show();
  a->Invalidate();
  EXPECT_EQ(module->GetDrawIndex(a->GetHandle()), 0);
  EXPECT_EQ(module->GetDrawListSize(), 3u);
}

TEST_F(RegistryTest, TheDrawListIsCheckedAgainstTheLowestDepthItKnows) {
  BaseObject* a = Place(100, 100, 10, 10);
  EXPECT_EQ(module->IsDrawListSorted(), 1);
  // Half a unit below the depth the check starts from. The list holds a single object and still
  // counts as unsorted, because the first entry is compared with that start value too.
  a->SetZ(-9999999.5);
  a->Invalidate();
  EXPECT_EQ(module->IsDrawListSorted(), 0) << "the walk starts from layer 0 and z -9999999";
  // Layers are compared before depths, so in layer 1 the same depth passes the check.
  a->SetLayer(1);
  a->Invalidate();
  EXPECT_EQ(module->IsDrawListSorted(), 1);
}

TEST_F(RegistryTest, LookupsByNameFocusAndDepth) {
  BaseObject* first = Plain();
  BaseObject* unnamed = Plain();
  BaseObject* second = Plain();
  first->SetName("牌桌");
  second->SetName("牌桌");
  // Two objects share the name and the one registered first is found. Once it is removed the same
  // lookup gives the second, so a name need not be unique.
  EXPECT_EQ(module->FindByName("牌桌"), first);
  EXPECT_EQ(module->FindByName("牌"), nullptr) << "byte for byte";
  EXPECT_EQ(module->FindByName(nullptr), nullptr);
  EXPECT_EQ(module->FindByName(""), nullptr) << "unnamed objects are skipped";
  module->RemoveObject(first->GetHandle());
  EXPECT_EQ(module->FindByName("牌桌"), second);

  // The nearest focusable object up the parent chain.
  BaseObject* panel = Plain();
  BaseObject* box = Plain();
  BaseObject* part = Plain();
  panel->AddChild(box, LINK_BODY);
  box->AddChild(part, LINK_BODY);
  // The answer is a handle, with 0 for none. Each step below makes a nearer ancestor focusable, so
  // the result moves from 0 to the panel and then to the box, though the panel stays focusable.
  EXPECT_EQ(module->FindFocusable(part->GetHandle()), 0);
  panel->SetFocusable(true);
  EXPECT_EQ(module->FindFocusable(part->GetHandle()), panel->GetHandle());
  box->SetFocusable(true);
  EXPECT_EQ(module->FindFocusable(part->GetHandle()), box->GetHandle());
  EXPECT_EQ(module->FindFocusable(unnamed->GetHandle()), 0);
  EXPECT_EQ(module->FindFocusable(999), 0);

  // The highest depth of a layer, never below 0.
  EXPECT_EQ(module->GetMaxZ(0), 0.0);
  box->SetLayer(3);
  box->SetZ(-4);
  EXPECT_EQ(module->GetMaxZ(3), 0.0);
  part->SetLayer(3);
  part->SetZ(12.5);
  EXPECT_EQ(module->GetMaxZ(3), 12.5);
  // Goes one above the highest depth of the object's own layer: part lies at 12.5 in layer 3, so
  // box gets 13.5.
  box->BringToFront();
  EXPECT_EQ(box->GetZ(), 13.5);
}

TEST_F(RegistryTest, SendsAnswerAtOnceAndPostsArriveAsCopiesAtTheNextUpdate) {
  auto* sender = Place<RecordingObject>(10, 10, 4, 4);
  auto* target = Place<RecordingObject>(20, 20, 4, 4);
  target->answer = 6;
  MessageRecord record{target->GetHandle(), 5001, 7, 8};
  EXPECT_EQ(sender->SendMessage(&record), 7) << "the handler's result (1 + 6)";
  ASSERT_EQ(target->received.size(), 1u);
  struct Refused {
    const char* name;
    MessageRecord record;
  };
  // A send needs a live target, so all three records answer 0. A post refuses only a zero target
  // or a zero message: 4242 is accepted with 1, and that it names nothing matters only when the
  // update tries to deliver it.
  for (const Refused& r :
       {Refused{"target 0", {0, 5001, 0, 0}}, Refused{"message 0", {target->GetHandle(), 0, 0, 0}},
        Refused{"never given", {4242, 5001, 0, 0}}}) {
    EXPECT_EQ(module->OnMessage(EM_SEND_RECORD, reinterpret_cast<intptr_t>(&r.record), 0), 0) << r.name;
    EXPECT_EQ(sender->PostMessage(&r.record), r.record.target == 4242 ? 1 : 0) << r.name;
  }
  EXPECT_EQ(module->OnMessage(EM_SEND_RECORD, 0, 0), 0);
  EXPECT_EQ(module->DeliverMessage(nullptr), 0);
  EXPECT_EQ(target->received.size(), 1u);

  record.p1 = 100;
  EXPECT_EQ(sender->PostMessage(&record), 1);
  record.p1 = 200;  // the caller's copy changes; the posted one does not
  EXPECT_EQ(target->received.size(), 1u) << "not before the next update";
  Step();
  ASSERT_EQ(target->received.size(), 2u);
  EXPECT_EQ(target->received[1].p1, 100);

  // A record posted to an object deleted before the update is dropped.
  EXPECT_EQ(sender->PostMessage(&record), 1);
  module->RemoveObject(target->GetHandle());
  Step();
  EXPECT_EQ(module->GetQueue().GetCount(), 0u);
}

TEST_F(RegistryTest, APostedDataBlockGoesWithItsMessageDeliveredOrDropped) {
  auto* target = Place<RecordingObject>(50, 50, 10, 10);
  std::string text;
  target->onMessage = [&](const MessageRecord& r) {
    // The text is copied inside the handler because the block is freed with its message; a pointer
    // kept from p1 would dangle after Step.
    if (r.message == EV_DATA_MESSAGE) text = reinterpret_cast<const char*>(r.p1);
  };
  MessageRecord record{target->GetHandle(), EV_DATA_MESSAGE, 0, 0};
  const char words[] = "系统消息";
  EXPECT_EQ(module->PostDataMessage(&record, MakeDataBlock(words, std::strlen(words))), 1);
  EXPECT_TRUE(text.empty());
  Step();
  EXPECT_EQ(text, words);
  // To an object gone before the update, and through a module unloaded
  // before it: the block is freed with the message (the sanitizer build
  // checks that nothing is left).
  EXPECT_EQ(module->PostDataMessage(&record, MakeDataBlock(words, 4)), 1);
  module->RemoveObject(target->GetHandle());
  Step();
  MessageRecord none{0, EV_DATA_MESSAGE, 0, 0};
  // A record without a target is refused with 0, and the block made for it must not be left behind
  // either.
  EXPECT_EQ(module->PostDataMessage(&none, MakeDataBlock(words, 4)), 0);
  BaseObject* other = Plain();
  record.target = other->GetHandle();
  EXPECT_EQ(module->PostDataMessage(&record, MakeDataBlock(words, 4)), 1);
  // The message is still waiting when its module goes. The core has to drop it, together with the
  // block, at the next Step, which the pending count of 0 confirms.
  core->UnloadModule(MODULE_ID_OBJECT);
  Step();
  EXPECT_EQ(core->GetPendingCount(), 0u);
}

// Registers a part of its own when it is created, as widgets do.
class Composite : public Sprite {
 public:
  // Runs during the composite's own registration, when its handle is already given: in the test
  // below the composite gets 3 and the part 4. LINK_BODY ties the part's life to the composite,
  // and the 7 is what RegisterObject hands back.
  int32_t OnCreate() override {
    part = new Sprite();
    RegisterObject(part);
    AddChild(part, LINK_BODY);
    return 7;
  }
  Sprite* part = nullptr;
};

TEST_F(RegistryTest, ObjectsRegisterTheirPartsWhichInheritTheCreatorsOwner) {
  BaseObject* scene = Plain();
  BaseObject* panel = Plain();
  panel->SetOwner(scene);
  auto* composite = new Composite();
  EXPECT_EQ(panel->RegisterObject(composite), 7) << "the OnCreate result";
  ASSERT_NE(composite->part, nullptr);
  EXPECT_EQ(composite->GetHandle(), 3);
  EXPECT_EQ(composite->part->GetHandle(), 4);
  EXPECT_EQ(composite->GetOwner(), scene) << "the creator's owner, not the creator";
  // The part was registered by the composite from within OnCreate, so the composite must have had
  // its owner by then; had it been set after OnCreate, the part would have missed it.
  EXPECT_EQ(composite->part->GetOwner(), scene);
  EXPECT_EQ(module->FindByHandle(4), composite->part);
  const int32_t partHandle = composite->part->GetHandle();
  module->RemoveObject(composite->GetHandle());
  EXPECT_EQ(module->FindByHandle(partHandle), nullptr) << "deleted with its owner through the module";
  EXPECT_EQ(module->GetObjectCount(), 2u);
}

TEST_F(RegistryTest, DeletesNameAHandleSoASecondDeleteFindsNothing) {
  std::vector<int32_t> died;
  auto* parent = Place<DyingObject>(50, 50, 10, 10);
  auto* linked = Place<DyingObject>(50, 50, 4, 4);
  auto* loose = Place<DyingObject>(50, 50, 4, 4);
  for (DyingObject* o : {parent, linked, loose}) o->log = &died;
  parent->AddChild(linked, LINK_BODY);
  parent->AddChild(loose, LINK_MOVE);
  // Both handles are read now, because the objects are gone after Step and the lookups below need
  // the numbers.
  const int32_t handle = parent->GetHandle(), linkedHandle = linked->GetHandle();
  // Two deferred deletes of one object, as two delete effects in one pass
  // would post them.
  core->PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, handle);
  core->PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, handle);
  Step();
  // Each handle appears once, the parent before its linked part. The second message finds no
  // object under the handle and does nothing, where a message carrying a pointer would reach freed
  // memory.
  EXPECT_EQ(died, (std::vector<int32_t>{handle, linkedHandle}));
  EXPECT_EQ(module->FindByHandle(handle), nullptr);
  EXPECT_EQ(module->FindByHandle(linkedHandle), nullptr) << "the LINK_DELETE part went with it";
  EXPECT_EQ(module->FindByHandle(loose->GetHandle()), loose) << "a part without LINK_DELETE stays";
  EXPECT_EQ(loose->GetParent(), nullptr);
  EXPECT_EQ(module->OnMessage(EM_DELETE_OBJECT, handle, 0), 0);
  EXPECT_EQ(died.size(), 2u);
  loose->log = nullptr;  // it outlives `died`
}

TEST_F(RegistryTest, EveryInputEventGoesBackToTheInputModuleDeliveredOrNot) {
  auto* target = Place<RecordingObject>(50, 50, 10, 10);
  struct Case {
    const char* name;
    int32_t target;
    size_t delivered;
  };
  for (const Case& c : {Case{"live target", target->GetHandle(), 1}, Case{"no such object", 777, 0},
                        Case{"no target", 0, 0}}) {
    SCOPED_TRACE(c.name);
    target->received.clear();
    input->released.clear();
    input->returned.clear();
    auto event = std::make_unique<InputEventRecord>();
    event->state.dx = 3;
    event->record = {c.target, EV_MOUSE_MOVE, 0, reinterpret_cast<intptr_t>(&event->state)};
    // The address is noted before the post because the record then belongs to the message and
    // event can no longer be asked for it.
    const intptr_t address = reinterpret_cast<intptr_t>(event.get());
    core->PostMessageWithRecord(MODULE_ID_OBJECT, EM_INPUT_EVENT, event);
    Step();
    ASSERT_EQ(target->received.size(), c.delivered);
    if (c.delivered) {
      // p2 points into the record itself. It can still be read after Step because the input module
      // keeps the returned record in input->returned until the next case clears it.
      EXPECT_EQ(reinterpret_cast<const InputState*>(target->received[0].p2)->dx, 3);
    }
    ASSERT_EQ(input->released, (std::vector<intptr_t>{address}));
    ASSERT_EQ(input->returned.size(), 1u) << "handed back with the record";
    EXPECT_EQ(reinterpret_cast<intptr_t>(input->returned[0].get()), address);
  }
  // A bare record (not handed over) comes back as the same address.
  input->released.clear();
  // This record lives on the stack and is posted by address alone, so it has to outlast the Step
  // below and nothing may free it.
  InputEventRecord bare;
  bare.record = {target->GetHandle(), EV_MOUSE_MOVE, 0, 0};
  core->PostMessage(MODULE_ID_OBJECT, EM_INPUT_EVENT, reinterpret_cast<intptr_t>(&bare));
  Step();
  EXPECT_EQ(input->released, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(&bare)}));
  // Without an input module the record goes with the message (the sanitizer
  // build sees it freed).
  core->UnloadModule(MODULE_ID_INPUT);
  auto event = std::make_unique<InputEventRecord>();
  event->record = {target->GetHandle(), EV_MOUSE_MOVE, 0, 0};
  core->PostMessageWithRecord(MODULE_ID_OBJECT, EM_INPUT_EVENT, event);
  Step();
  Step();
  EXPECT_EQ(core->GetPendingCount(), 0u);
}

void CountRelease(int32_t a, MessageRecord* record, int32_t b) {
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // p2 serves as the counter: a final value of 1 shows that the record was released exactly once.
  ++record->p2;
}

TEST_F(RegistryTest, DeliverAndFreeReleasesTheRecordAfterItsDelivery) {
  auto* target = Place<RecordingObject>(50, 50, 10, 10);
  auto owned = std::make_unique<MessageRecord>(MessageRecord{target->GetHandle(), 6001, 1, 0});
  core->PostMessageWithRecord(MODULE_ID_OBJECT, EM_DELIVER_AND_FREE, owned);
  MessageRecord bare{target->GetHandle(), 6002, 2, 0};
  // The second parameter carries the release function as an integer, so CountRelease must keep the
  // signature the module calls it with. The record stays in this test, which lets p2 be read after
  // the release.
  core->PostMessage(MODULE_ID_OBJECT, EM_DELIVER_AND_FREE, reinterpret_cast<intptr_t>(&bare),
                    reinterpret_cast<intptr_t>(&CountRelease));
  // Also to a handle that names nothing: the record is released all the same.
  MessageRecord orphan{999, 6003, 3, 0};
  core->PostMessage(MODULE_ID_OBJECT, EM_DELIVER_AND_FREE, reinterpret_cast<intptr_t>(&orphan),
                    reinterpret_cast<intptr_t>(&CountRelease));
  Step();
  ASSERT_EQ(target->received.size(), 2u);
  EXPECT_EQ(target->received[0].message, 6001);
  EXPECT_EQ(target->received[1].message, 6002);
  // The target kept its own copy at delivery. A release that came first would have put 1 into that
  // copy, as it later does into bare.p2.
  EXPECT_EQ(target->received[1].p2, 0) << "delivered before the release";
  EXPECT_EQ(bare.p2, 1);
  EXPECT_EQ(orphan.p2, 1);
}

TEST_F(RegistryTest, CodesOutsideTheTableAnswerZeroAndDoNothing) {
  BaseObject* object = Place(50, 50, 10, 10);
  // The object's handle goes along as the parameter, the same place EM_DELETE_OBJECT takes it
  // from. A code wrongly treated as a delete would remove the object, and the lookup after the
  // loop would show it.
  for (int32_t code : {1014, 1022, 1031, 1033, EM_ERROR, 0, -1})
    EXPECT_EQ(module->OnMessage(code, object->GetHandle(), 0), 0) << code;
  EXPECT_EQ(module->FindByHandle(object->GetHandle()), object);
  // Records a module message carries only when handed over with it.
  TimedEvent loose;
  // loose is on the stack and only its address is passed, so the module must not take ownership of
  // it: the answer is 0 and no event is added.
  EXPECT_EQ(module->OnMessage(EM_ADD_TIMED_EVENT, reinterpret_cast<intptr_t>(&loose), 0), 0);
  EXPECT_EQ(module->GetEventCount(), 0u);
}

TEST_F(RegistryTest, ShutdownDeletesTheObjectsFirstEachOnceAndInRegistrationOrder) {
  std::vector<int32_t> died;
  auto* panel = Place<DyingObject>(50, 50, 10, 10);
  auto* part = Place<DyingObject>(50, 50, 4, 4);
  auto* other = Place<DyingObject>(80, 80, 4, 4);
  for (DyingObject* o : {panel, part, other}) o->log = &died;
  panel->AddChild(part, LINK_BODY);
  // Destructors that post, allocate and add timed events, and send.
  int allocated = 0;
  auto busy = [&](DyingObject& self) {
    // other is registered last and so is still alive while panel and part are destroyed, which
    // makes reading its handle here valid. The note is a local, but a post copies it.
    MessageRecord note{other->GetHandle(), 7001, 0, 0};
    self.PostMessage(&note);
    if (auto event = module->AllocEvent()) {
      ++allocated;
      module->AddEvent(std::move(event));
    }
    module->OnMessage(EM_SEND_RECORD, reinterpret_cast<intptr_t>(&note), 0);
  };
  panel->onDestroy = busy;
  part->onDestroy = busy;
  core->UnloadModule(MODULE_ID_OBJECT);
  // The part goes down with its panel through LINK_BODY, and the module's own pass over the
  // objects must not delete it again; a second delete would show as a repeated 2.
  EXPECT_EQ(died, (std::vector<int32_t>{1, 2, 3}));
  // One event each for panel and part, so the module still hands out and takes timed events while
  // its objects are being destroyed.
  EXPECT_EQ(allocated, 2);
  EXPECT_EQ(core->GetModule(MODULE_ID_OBJECT), nullptr);
  Step();  // the posted copies are dropped with their records
  EXPECT_EQ(core->GetPendingCount(), 0u);
}

TEST_F(RegistryTest, ASpriteMadeFromAnImageTakesItsSize) {
  ImageRef ref;
  ref.imageId = 2;
  ref.sourceWidth = 30;
  ref.sourceHeight = 12;
  Sprite* sprite = module->CreateSprite(&ref, nullptr);
  EXPECT_EQ(sprite->GetHandle(), 1);
  EXPECT_EQ(sprite->GetWidth(), 30.0);
  EXPECT_EQ(sprite->GetHeight(), 12.0);
  EXPECT_EQ(sprite->GetView().GetImageId(), 2);
  // A null image reference still gives a registered sprite, only without a size; the result is not
  // null.
  Sprite* empty = module->CreateSprite(nullptr, sprite);
  EXPECT_EQ(empty->GetWidth(), 0.0);
  EXPECT_EQ(sprite->GetKind(), OBJKIND_SPRITE);
}

TEST_F(RegistryTest, TheModuleOwnsOneTextRendererForItsCanvases) {
  TextRenderer* renderer = module->GetTextRenderer();
  ASSERT_NE(renderer, nullptr);
  renderer->SetFontSize(14);
  EXPECT_EQ(renderer->MeasureText(200, "ab\ncd"), 28) << "two lines of the size set";
  // A module that was never loaded into a core already has its own renderer, so a font size set on
  // one cannot change the measurements of another.
  ObjectModule other;
  EXPECT_NE(other.GetTextRenderer(), renderer);
}

}  // namespace
