/*
 * Drives the module kernel with scripted modules and judges it by what they record. A typical test
 * loads TestModules, advances the virtual clock, ticks the core and compares the shared journal
 * with the expected entries in order. The kernel owns the modules and deletes them, so the journal
 * lives in the fixture and outlasts them. Take empties the journal, which is how a test drops the
 * init entries before the part it checks. Tracked records keep a live count that shows whether a
 * record posted with a message is waiting, adopted or discarded.
 */
#include "engine/core/kernel/GameCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/core/EngineTestHome.h"

namespace {

// What the test modules did, kept outside them since the kernel deletes them.
using Journal = std::vector<std::string>;

// Scripted module: its public fields choose what Init returns, whether Update throws or dispatches
// its queue, and which hooks run inside Update and OnMessage. Each event is noted as the module's
// name and a word, so one journal shows the order across several modules. The fields may be
// changed through the raw pointer after loading, except initResult, which matters only while the
// load runs Init.
class TestModule : public ModuleBase {
 public:
  // Keeps the name pointer and a reference to the journal without copying either, so both must
  // outlive the module, whose destructor still writes an entry.
  TestModule(int32_t id, const char* name, Journal& journal) : id_(id), name_(name), journal_(journal) {}
  ~TestModule() override { Note("deleted"); }

  bool Init() override {
    Note("init");
    return initResult;
  }
  void Shutdown() override { Note("shutdown"); }
  void Update() override {
    // Noted first, so an update that throws is still counted. A throw also skips the dispatch
    // below and leaves the queued messages where they are.
    Note("update");
    if (onUpdate) onUpdate(*this);
    if (throwOnUpdate) throw std::runtime_error("fault");
    if (dispatch) DispatchMessages();
  }
  int32_t GetID() const override { return id_; }
  const char* GetName() const override { return name_; }
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    Note("msg " + std::to_string(code) + " " + std::to_string(param));
    if (onMessage) return onMessage(code, param);
    return MODULE_MESSAGE_UNKNOWN;
  }
  // Reads the field at each call, so a test can lower the limit after the module has been loaded.
  uint32_t QueueCapacity() const override { return capacity; }
  using ModuleBase::AdoptRecord;

  bool initResult = true;
  bool dispatch = true;
  bool throwOnUpdate = false;
  uint32_t capacity = 8192;
  std::function<void(TestModule&)> onUpdate;
  std::function<int32_t(int32_t code, intptr_t param)> onMessage;
  using ModuleBase::OfferService;

 private:
  void Note(const std::string& what) { journal_.push_back(std::string(name_) + " " + what); }
  int32_t id_;
  const char* name_;
  Journal& journal_;
};

// A record that counts how many of its kind are alive, so a test sees each
// discard; LeakSanitizer reports any that is never discarded.
struct Tracked {
  explicit Tracked(int& live) : live(live) { ++live; }
  ~Tracked() { --live; }
  // A copy would not have been counted on creation but would still count down when destroyed, so
  // copying is ruled out.
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  int& live;
};

class GameCoreTest : public EngineTestHome {
 protected:
  // Loads a module and returns it (owned by the kernel).
  TestModule* Load(int32_t id, const char* name, bool enabled = true, bool guarded = false,
                   uint32_t interval = 10) {
    auto module = std::make_unique<TestModule>(id, name, journal_);
    module->SetInterval(interval);
    // Taken before the move gives the module to the kernel, and valid only until the kernel
    // deletes it. An update needs more than the interval to pass, which is why tests tick after 11
    // ms with the default of 10.
    TestModule* raw = module.get();
    EXPECT_EQ(core_->LoadModule(std::move(module), enabled, guarded), VANTREL_RETURN_OK);
    return raw;
  }
  // Advances the virtual clock by `ms`, then runs one tick.
  void TickAfter(uint64_t ms) {
    clock_.Advance(ms);
    core_->Tick();
  }
  // The journal entries since the last call.
  Journal Take() {
    Journal taken;
    taken.swap(journal_);
    return taken;
  }
  // Leaves the journal as it is, so a loop that counts each round separately has to call Take at
  // its end.
  size_t Count(const std::string& entry) const { return std::count(journal_.begin(), journal_.end(), entry); }
  // Posts a new Tracked record with a message; the post always succeeds.
  void PostTracked(int32_t target, int32_t code = 2000) {
    auto record = std::make_unique<Tracked>(live_);
    // A successful post empties the caller's pointer, as the next check shows. After a failed post
    // the record would still be owned here and be destroyed on return.
    EXPECT_GT(core_->PostMessageWithRecord(target, code, record), 0u);
    EXPECT_EQ(record, nullptr);
  }

  Journal journal_;
  int live_ = 0;  // Tracked records alive
  // Declared after journal_ and live_, so it is destroyed before them: modules deleted along with
  // the kernel still write to the journal, and records it discards still count down live_.
  std::unique_ptr<GameCore> core_ = std::make_unique<GameCore>();
};

TEST_F(GameCoreTest, LoadAndUnloadResults) {
  struct Case {
    enum { kLoad, kUnload } action;
    int32_t id;
    bool initResult;
    int32_t result;
    Journal journal;
  };
  // The cases run in order against one kernel. The second 1002 is refused before its Init, so it
  // is only deleted; 1003 runs Init, fails and is deleted without a shutdown. 1004 unloads once,
  // and its second unload finds nothing, just like 1005, which was never loaded.
  const Case cases[] = {
      {Case::kLoad, 1002, true, VANTREL_RETURN_OK, {"M init"}},
      {Case::kLoad, 1002, true, VANTREL_RETURN_MODULE_CRASH, {"M deleted"}},
      {Case::kLoad, 1003, false, VANTREL_RETURN_MODULE_INITIAL_FAILD, {"M init", "M deleted"}},
      {Case::kLoad, 1004, true, VANTREL_RETURN_OK, {"M init"}},
      {Case::kUnload, 1004, true, VANTREL_RETURN_OK, {"M shutdown", "M deleted"}},
      {Case::kUnload, 1004, true, VANTREL_RETURN_MODULE_NOT_FOUND, {}},
      {Case::kUnload, 1005, true, VANTREL_RETURN_MODULE_NOT_FOUND, {}},
  };
  for (const Case& c : cases) {
    int32_t result;
    if (c.action == Case::kLoad) {
      auto module = std::make_unique<TestModule>(c.id, "M", journal_);
      module->initResult = c.initResult;
      result = core_->LoadModule(std::move(module), true, false);
    } else {
      result = core_->UnloadModule(c.id);
    }
    EXPECT_EQ(result, c.result) << c.id;
    EXPECT_EQ(Take(), c.journal) << c.id;
  }
  EXPECT_NE(core_->GetModule(1002), nullptr);
  EXPECT_EQ(core_->GetModule(1003), nullptr);
  // Both failed loads log their result, and the failed Init adds a line that ends with the
  // module's name. Unloading an id that is not loaded logs nothing.
  EXPECT_EQ(DailyLog(),
            "2024/01/31     09:05:07      GameCore::LoadModule---->VANTREL_RETURN_MODULE_CRASH\r\n"
            "2024/01/31     09:05:07      GameCore::LoadModule---->VANTREL_RETURN_MODULE_INITIAL_FAILD\r\n"
            "2024/01/31     09:05:07      ErrorModuleM\r\n");
  // The first 1002 keeps running.
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"M update"}));
}

TEST_F(GameCoreTest, AReportedFaultIsNotLoggedWhenAnErrorModuleHandlesIt) {
  TestModule* errors = Load(MODULE_ID_ERROR, "Errors");
  errors->onMessage = [](int32_t, intptr_t) { return VANTREL_RETURN_OK; };
  Load(1002, "A");
  Take();
  EXPECT_EQ(core_->LoadModule(std::make_unique<TestModule>(1002, "B", journal_), true, false),
            VANTREL_RETURN_MODULE_CRASH);
  // The two entries are the report to the error module and the deletion of the refused B. Only the
  // start of the report is compared, which leaves its param open. Since the handler returned
  // VANTREL_RETURN_OK, no daily log file was even created.
  ASSERT_EQ(journal_.size(), 2u);
  EXPECT_EQ(journal_[0].rfind("Errors msg 1003 ", 0), 0u);
  EXPECT_EQ(DailyLog(), "<missing>");
}

TEST_F(GameCoreTest, ModulesAlreadyInitialisedSkipInit) {
  struct Prepared : TestModule {
    using TestModule::TestModule;
    void Prepare() { MarkInitialized(); }
  };
  auto module = std::make_unique<Prepared>(1001, "P", journal_);
  module->Prepare();
  // Makes the load fail if Init were called after all, so the VANTREL_RETURN_OK below proves that
  // it was skipped.
  module->initResult = false;
  EXPECT_EQ(core_->LoadModule(std::move(module), true, false), VANTREL_RETURN_OK);
  EXPECT_EQ(Take(), Journal{});
}

TEST_F(GameCoreTest, UpdateRunsOnlyWhenMoreThanTheIntervalHasPassed) {
  struct Case {
    uint64_t advance;
    bool fast;  // the 10 ms module updates
    bool slow;  // the 100 ms module updates
  };
  // As running time: at 10 nothing is due, at 11 the fast module updates, at 21 only 10 ms have
  // passed since, and at 22 it updates again. At 100 the slow module has waited exactly its
  // interval and stays quiet; it updates at 101, is 100 ms on at 201, and updates again at 202.
  const Case cases[] = {
      {10, false, false}, {1, true, false}, {10, false, false}, {1, true, false},
      {78, true, false},  {1, false, true}, {100, true, false}, {1, false, true},
  };
  Load(1002, "Fast", true, false, 10);
  Load(1005, "Slow", true, false, 100);
  Take();
  uint64_t at = 0;
  for (const Case& c : cases) {
    at += c.advance;
    TickAfter(c.advance);
    EXPECT_EQ(Count("Fast update"), c.fast ? 1u : 0u) << "at " << at;
    EXPECT_EQ(Count("Slow update"), c.slow ? 1u : 0u) << "at " << at;
    Take();
  }
}

TEST(ModuleTickTest, DisabledModulesAndTheWrapOfTheClock) {
  Journal journal;
  TestModule module(1002, "M", journal);
  // The result tells whether the module is enabled, not whether it updated: the later Tick(4)
  // returns 1 although no update runs.
  EXPECT_EQ(module.Tick(50), 0);
  EXPECT_EQ(module.GetLastUpdateTime(), 0u);
  EXPECT_TRUE(journal.empty());
  module.Enable();
  // This time is 2^32 - 6. Elapsed time is an unsigned 32-bit difference, so 4 - (2^32 - 6) wraps
  // to 10, which is not more than the interval, while 5 gives 11 and updates. A plain comparison
  // of the two times would see the clock go backwards here.
  EXPECT_EQ(module.Tick(UINT32_MAX - 5), 1);
  EXPECT_EQ(module.GetLastUpdateTime(), UINT32_MAX - 5);
  EXPECT_EQ(module.Tick(4), 1);  // 10 ms later across the wrap
  EXPECT_EQ(module.GetLastUpdateTime(), UINT32_MAX - 5);
  EXPECT_EQ(module.Tick(5), 1);
  EXPECT_EQ(module.GetLastUpdateTime(), 5u);
  EXPECT_EQ(journal, (Journal{"M update", "M update"}));
  module.Disable();
  EXPECT_EQ(module.Tick(1000), 0);
  EXPECT_EQ(module.GetLastUpdateTime(), 5u);
}

TEST_F(GameCoreTest, DisabledModulesStillCollectTheirMessages) {
  TestModule* module = Load(1002, "M", false);
  Take();
  core_->PostMessage(1002, 7, 0, 0);
  TickAfter(50);
  EXPECT_EQ(Take(), Journal{});
  // The tick moved the message from the kernel's pending list into the module's own queue. It
  // waits there because the queue is dispatched from Update, which a disabled module does not get.
  EXPECT_EQ(module->GetQueue().GetCount(), 1u);
  EXPECT_EQ(core_->GetPendingCount(), 0u);
}

TEST_F(GameCoreTest, PostedMessagesArriveInOrderAcrossQueueGrowth) {
  TestModule* module = Load(1002, "M");
  Take();
  // Each post returns the number of pending messages including its own, so the results count from
  // 1 to 17 while nothing is collected before the tick.
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(core_->PostMessage(1002, 2000 + i, i, 0), static_cast<size_t>(i + 1));
  TickAfter(11);
  Journal expected = {"M update"};
  for (int i = 0; i < 17; ++i)
    expected.push_back("M msg " + std::to_string(2000 + i) + " " + std::to_string(i));
  EXPECT_EQ(Take(), expected);
  // The queue starts with 16 slots and doubles at the sixteenth message. Draining it does not
  // shrink it again.
  EXPECT_EQ(module->GetQueue().GetCapacity(), 32u);
  EXPECT_EQ(module->GetQueue().GetCount(), 0u);
}

TEST_F(GameCoreTest, AQueuePastItsCapacityIsDroppedAndReported) {
  // Disabled, yet it still receives the report: reports go straight to OnMessage and do not wait
  // for an update to dispatch them.
  TestModule* errors = Load(MODULE_ID_ERROR, "Errors", false);
  TestModule* module = Load(1001, "Res");
  module->dispatch = false;
  module->capacity = 4;
  Take();
  struct Case {
    int posts;
    size_t queued;
    bool reported;
  };
  // With a capacity of 4, four messages are allowed to stay. The fifth is collected without a
  // report, because the limit is checked before new messages come in; the following tick finds 5
  // queued, drops them all and reports module 1001. After that the queue fills again from empty.
  const Case cases[] = {{4, 4, false}, {0, 4, false}, {1, 5, false}, {0, 0, true}, {2, 2, false}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.posts; ++i) core_->PostMessage(1001, 1, 0, 0);
    TickAfter(5);
    EXPECT_EQ(module->GetQueue().GetCount(), c.queued);
    EXPECT_EQ(Count("Errors msg 1005 1001"), c.reported ? 1u : 0u);
    Take();
  }
  (void)errors;
}

TEST_F(GameCoreTest, UndeliverableMessagesLeaveAfterTheTick) {
  Load(1002, "M");
  for (int i = 0; i < 100; ++i) core_->PostMessage(MODULE_ID_ERROR, EM_ERROR, 0, 0);
  core_->PostMessage(1234, 1, 0, 0);
  core_->PostMessage(1002, 1, 0, 0);
  // The count is 100 + 1 + 1. After 5 ms M is not due for an update, so its message merely moves
  // into its queue, while the other 101 have no loaded target and are dropped.
  EXPECT_EQ(core_->GetPendingCount(), 102u);
  TickAfter(5);
  EXPECT_EQ(core_->GetPendingCount(), 0u);
}

TEST_F(GameCoreTest, EveryPathThatDropsAPostedMessageDiscardsItsRecord) {
  struct Case {
    const char* what;
    std::function<void()> run;
    // Records that must still be alive once run returns. It is 0 where the drop happens inside run
    // itself, and higher where the closing tick or the kernel's end has to discard them.
    int liveBeforeTheLastStep;
    bool endTheKernel;  // the last step: the kernel goes, else one more tick
  };
  const Case cases[] = {
      {"no module has the target",
       [this] {
         Load(1002, "M");
         PostTracked(1234);
       },
       1, false},
      {"a report for the absent error module", [this] { PostTracked(MODULE_ID_ERROR, EM_ERROR); }, 1, false},
      {"the queue passed its capacity",
       [this] {
         TestModule* module = Load(1001, "R");
         module->dispatch = false;
         module->capacity = 1;
         PostTracked(1001);
         PostTracked(1001);
         TickAfter(5);  // collected: two queued, over the capacity of one
       },
       2, false},
      {"the module was unloaded with messages in its queue",
       [this] {
         Load(1001, "R")->dispatch = false;
         PostTracked(1001);
         TickAfter(5);
         EXPECT_EQ(core_->GetModule(1001)->GetQueue().GetCount(), 1u);
         EXPECT_EQ(core_->UnloadModule(1001), VANTREL_RETURN_OK);
       },
       0, false},
      {"the module was unloaded with messages still pending",
       [this] {
         Load(1002, "M");
         PostTracked(1002);
         // Unloading discards what is in the module's own queue. This message was never collected,
         // so it stays with the kernel until the next tick finds no target for it.
         EXPECT_EQ(core_->UnloadModule(1002), VANTREL_RETURN_OK);
       },
       1, false},
      {"the kernel went away with messages pending",
       [this] {
         Load(1002, "M", false);
         PostTracked(1002);
         TickAfter(5);  // one waits in the disabled module's queue
         PostTracked(1002);
         PostTracked(1234);
       },
       3, true},
      {"a kernel message whose record is not a module",
       [this] { PostTracked(MODULE_ID_CORE, EM_LOAD_MODULE); }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core_ = std::make_unique<GameCore>();
    // Zeroed only after the assignment above has destroyed the previous kernel, since any record
    // that one still held would count down here.
    live_ = 0;
    c.run();
    EXPECT_EQ(live_, c.liveBeforeTheLastStep);
    if (c.endTheKernel)
      core_.reset();
    else
      TickAfter(5);
    EXPECT_EQ(live_, 0);
    if (core_) {
      EXPECT_EQ(core_->GetPendingCount(), 0u);
    }
  }
}

TEST_F(GameCoreTest, ARecordLivesWhileItsMessageIsHandledAndGoesUnlessTheReceiverTakesIt) {
  TestModule* module = Load(1002, "M");
  std::unique_ptr<Tracked> kept;
  std::vector<int> liveDuringHandling;
  module->onMessage = [&](int32_t code, intptr_t param) {
    liveDuringHandling.push_back(live_);
    const Tracked* record = reinterpret_cast<const Tracked*>(param);
    // The address of a reference member is the address of what it refers to, so this proves that
    // param points at the posted record.
    EXPECT_EQ(&record->live, &live_);
    if (code == 2001) kept = module->AdoptRecord<Tracked>(param);
    // Another type, or another address, takes nothing.
    EXPECT_EQ(module->AdoptRecord<int>(param), nullptr);
    EXPECT_EQ(module->AdoptRecord<Tracked>(param + 1), nullptr);
    return VANTREL_RETURN_OK;
  };
  PostTracked(1002, 2000);
  PostTracked(1002, 2001);
  EXPECT_EQ(live_, 2);
  TickAfter(11);
  // The first record is destroyed once its handler returns, so the second handler sees one left.
  // That one was adopted, and lives on in kept after the tick.
  EXPECT_EQ(liveDuringHandling, (std::vector<int>{2, 1}));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(live_, 1);
  kept.reset();
  EXPECT_EQ(live_, 0);
}

TEST_F(GameCoreTest, APostFromAModuleWithoutAKernelLeavesTheRecordWithTheCaller) {
  TestModule loose(1002, "Loose", journal_);
  auto record = std::make_unique<Tracked>(live_);
  // Zero means the post failed. The pointer is left untouched, so the caller still owns the record
  // and frees it.
  EXPECT_EQ(loose.PostMessageWithRecord(1002, 1, record), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(live_, 1);
}

TEST_F(GameCoreTest, AModulePostedWithItsRecordIsLoadedOrDiscarded) {
  // Held as a ModuleBase pointer because records are matched by type: a Tracked posted with the
  // same code is discarded and not loaded.
  std::unique_ptr<ModuleBase> posted = std::make_unique<TestModule>(1003, "Posted", journal_);
  core_->PostMessageWithRecord(MODULE_ID_CORE, EM_LOAD_MODULE, posted);
  EXPECT_EQ(posted, nullptr);
  TickAfter(11);
  ASSERT_NE(core_->GetModule(1003), nullptr);
  EXPECT_FALSE(core_->GetModule(1003)->IsEnabled());
  // Posted and never handled: the kernel's end deletes it.
  posted = std::make_unique<TestModule>(1004, "Never", journal_);
  core_->PostMessageWithRecord(MODULE_ID_CORE, EM_LOAD_MODULE, posted);
  Take();
  core_.reset();
  // The loaded module is shut down before it is deleted. The other was still travelling as a
  // record and never ran Init, so it is deleted without a shutdown.
  EXPECT_EQ(Take(), (Journal{"Posted shutdown", "Posted deleted", "Never deleted"}));
}

TEST_F(GameCoreTest, ServicesAreFoundWhileTheirModuleIsLoaded) {
  struct Clock {
    int ticks = 0;
  };
  struct Store {
    int items = 0;
  };
  Clock first, second;
  Store store;
  EXPECT_EQ(core_->FindService<Clock>(), nullptr);
  // A module whose load fails offers nothing.
  auto failing = std::make_unique<TestModule>(1001, "Failing", journal_);
  failing->initResult = false;
  failing->OfferService(&first);
  core_->LoadModule(std::move(failing), true, false);
  EXPECT_EQ(core_->FindService<Clock>(), nullptr);

  // Services are found by type, and a lookup returns the very pointer that was offered. A and B
  // both offer a Clock: the earlier loaded A wins, and B's comes into view once A is unloaded.
  Load(1002, "A")->OfferService(&first);
  TestModule* b = Load(1003, "B");
  b->OfferService(&second);
  b->OfferService(&store);
  EXPECT_EQ(core_->FindService<Clock>(), &first) << "the first module in load order";
  EXPECT_EQ(core_->FindService<Store>(), &store);
  // A lookup from a module searches the whole kernel in load order, so B gets A's Clock and not
  // its own.
  EXPECT_EQ(b->FindService<Clock>(), &first);
  core_->UnloadModule(1002);
  EXPECT_EQ(core_->FindService<Clock>(), &second);
  core_->UnloadModule(1003);
  EXPECT_EQ(core_->FindService<Clock>(), nullptr);
  EXPECT_EQ(core_->FindService<Store>(), nullptr);
}

TEST_F(GameCoreTest, DisableTakesEffectAfterEveryModuleHadItsTurn) {
  // The message carries the address of the id, and a posted one is read later, after the lambda
  // has returned. Static storage keeps the address valid and lets the lambda use it without a
  // capture.
  static const int32_t kInput = MODULE_ID_INPUT;
  TestModule* first = Load(1001, "First");
  Load(MODULE_ID_INPUT, "Input");
  Load(1002, "Last");
  Take();
  // Posted from the first module's update: the input module still updates
  // in the same tick, and the last one too.
  first->onUpdate = [](TestModule& m) {
    m.PostMessage(MODULE_ID_CORE, EM_DISABLE_MODULE, reinterpret_cast<intptr_t>(&kInput), 0);
  };
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"First update", "Input update", "Last update"}));
  first->onUpdate = nullptr;
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"First update", "Last update"}));
  core_->PostMessage(MODULE_ID_CORE, EM_ENABLE_MODULE, reinterpret_cast<intptr_t>(&kInput), 0);
  TickAfter(11);
  // The enable is handled after the walk as well, too late for this tick, so the input module
  // updates from the next one on.
  EXPECT_EQ(Take(), (Journal{"First update", "Last update"}));
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"First update", "Input update", "Last update"}));
}

TEST_F(GameCoreTest, KernelMessagesLoadAndUnloadModules) {
  Load(1001, "First");
  // With a plain post only the address travels in param. The kernel becomes the owner when it
  // loads the module, so the test must not delete it.
  auto* posted = new TestModule(1003, "Posted", journal_);
  core_->PostMessage(MODULE_ID_CORE, EM_LOAD_MODULE, reinterpret_cast<intptr_t>(posted), 0);
  TickAfter(11);
  ASSERT_EQ(core_->GetModule(1003), posted);
  // A module loaded by message comes in disabled and guarded, and needs EM_ENABLE_MODULE before
  // its first update.
  EXPECT_FALSE(posted->IsEnabled());
  EXPECT_TRUE(posted->IsGuarded());
  static const int32_t kPosted = 1003;
  // Sent and not posted, so it takes effect at once and the module already updates in the next
  // tick.
  core_->SendMessage(MODULE_ID_CORE, EM_ENABLE_MODULE, reinterpret_cast<intptr_t>(&kPosted));
  Take();
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"First update", "Posted update"}));
  // Posted, so it waits until the walk is over: the module gets one more update before it is shut
  // down and deleted.
  core_->PostMessage(MODULE_ID_CORE, EM_UNLOAD_MODULE, reinterpret_cast<intptr_t>(&kPosted), 0);
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"First update", "Posted update", "Posted shutdown", "Posted deleted"}));
  EXPECT_EQ(core_->GetModule(1003), nullptr);
}

TEST_F(GameCoreTest, AModuleUnloadedDuringTheWalkLosesItsTurnAndIsDeletedAfterIt) {
  static const int32_t kFirst = 1001;
  static const int32_t kSecond = 1002;
  TestModule* first = Load(1001, "First");
  Load(1002, "Second");
  Load(1003, "Third");
  Take();
  first->onUpdate = [](TestModule& m) {
    m.SendMessage(MODULE_ID_CORE, EM_UNLOAD_MODULE, reinterpret_cast<intptr_t>(&kSecond));
    // The module unloads itself while its own Update is still on the stack and goes on to read its
    // fields. Deleting it at once would leave that call running on freed memory.
    m.SendMessage(MODULE_ID_CORE, EM_UNLOAD_MODULE, reinterpret_cast<intptr_t>(&kFirst));
  };
  TickAfter(11);
  // Shutdown runs inside the send, so Second is shut down before its turn and never updates. Both
  // deletions wait until the walk has passed Third, and then follow the order of unloading.
  EXPECT_EQ(Take(), (Journal{"First update", "Second shutdown", "First shutdown", "Third update",
                             "Second deleted", "First deleted"}));
}

TEST_F(GameCoreTest, AGuardedModuleThatThrowsIsDisabledAndReportedOnce) {
  Load(1001, "ResourceModule", true, true);
  TestModule* input = Load(MODULE_ID_INPUT, "InputModule", true, true);
  Load(1002, "ObjectModule");
  input->throwOnUpdate = true;
  Take();
  // Only the first of the five ticks reaches the faulty update. The guard then disables the module
  // but keeps it loaded, so it is skipped from then on, while its neighbours get all five updates.
  for (int i = 0; i < 5; ++i) TickAfter(11);
  EXPECT_FALSE(input->IsEnabled());
  EXPECT_EQ(core_->GetModule(MODULE_ID_INPUT), input);
  EXPECT_EQ(Count("InputModule update"), 1u);
  EXPECT_EQ(Count("ResourceModule update"), 5u);
  EXPECT_EQ(Count("ObjectModule update"), 5u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "模块:<InputModule>因故障关闭!");
  EXPECT_EQ(boxes_[0].caption, "");
  EXPECT_FALSE(boxes_[0].error);
  EXPECT_EQ(DailyLog(), "2024/01/31     09:05:07      模块:<InputModule>因故障关闭!\r\n");
}

TEST_F(GameCoreTest, TheFaultBoxRunsAfterTheWalkEvenWhenItTicksTheEngine) {
  Load(1001, "Thrower", true, true)->throwOnUpdate = true;
  Load(1002, "Other");
  Take();
  // A box with a modal loop that keeps the engine ticking.
  SetMessageBoxHandler([this](const std::string& text, const std::string&, bool) {
    journal_.push_back("box " + text);
    // The box is shown after the walk has ended, so this tick does a full walk of its own. The
    // thrower is already disabled by then, so only Other updates and no second box opens, which
    // ends the recursion.
    TickAfter(11);
  });
  TickAfter(11);
  EXPECT_EQ(Take(),
            (Journal{"Thrower update", "Other update", "box 模块:<Thrower>因故障关闭!", "Other update"}));
}

TEST_F(GameCoreTest, NestedTicksFromInsideTheWalkDoNothing) {
  TestModule* module = Load(1001, "M");
  // Called in the middle of a walk, unlike the tick from the fault box, so it returns without a
  // walk of its own and the journal holds a single update.
  module->onUpdate = [this](TestModule&) { core_->Tick(); };
  Take();
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"M update"}));
}

TEST_F(GameCoreTest, AnUnguardedModulesExceptionLeavesTheTickAndTheKernelRecovers) {
  TestModule* module = Load(1001, "M");
  module->throwOnUpdate = true;
  // Without the guard the exception reaches the caller of Tick. The kernel must not count as still
  // walking afterwards, or the next tick would be taken for a nested one and do nothing.
  EXPECT_THROW(TickAfter(11), std::runtime_error);
  module->throwOnUpdate = false;
  Take();
  TickAfter(11);
  EXPECT_EQ(Take(), (Journal{"M update"}));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(GameCoreTest, AGuardedFaultIsReportedWhenAnUnguardedModuleEndsTheTick) {
  Load(1001, "Guarded", true, true)->throwOnUpdate = true;
  Load(1002, "Unguarded")->throwOnUpdate = true;
  // The guarded fault comes first and its box is due after the walk. The second module's exception
  // cuts the walk short, yet the box must still be shown before the exception leaves the tick.
  EXPECT_THROW(TickAfter(11), std::runtime_error);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "模块:<Guarded>因故障关闭!");
  EXPECT_FALSE(core_->GetModule(1001)->IsEnabled());
}

TEST_F(GameCoreTest, SendMessageResults) {
  TestModule* module = Load(1002, "M");
  // A send succeeds when the handler returns VANTREL_RETURN_OK, so code 1 passes and code 2 fails.
  // A target that is not loaded fails too, whereas the kernel itself accepts even the unknown code
  // 4242.
  module->onMessage = [](int32_t code, intptr_t) { return code == 1 ? VANTREL_RETURN_OK : 1; };
  EXPECT_TRUE(core_->SendMessage(1002, 1));
  EXPECT_FALSE(core_->SendMessage(1002, 2));
  EXPECT_FALSE(core_->SendMessage(1003, 1));
  EXPECT_FALSE(core_->SendMessage(MODULE_ID_ERROR, EM_ERROR));
  EXPECT_TRUE(core_->SendMessage(MODULE_ID_CORE, 4242));
  EXPECT_TRUE(module->SendMessage(1002, 1));
}

TEST_F(GameCoreTest, DefaultSettings) {
  // Integers that were never set read as -1, before Initialize as well as after it, and strings
  // that were never set read as null.
  EXPECT_EQ(core_->GetIntSetting(5), -1);
  int window = 0;
  core_->Initialize(&window);
  EXPECT_EQ(core_->GetWindow(), &window);
  EXPECT_EQ(core_->GetIntSetting(12345), -1);
  EXPECT_EQ(core_->GetStringSetting(12345), nullptr);
  EXPECT_EQ(core_->GetStringSetting(5), nullptr);
  core_->SetIntSetting(GCS_GDI_PAINT, 1);
  core_->SetIntSetting(5, 20);
  core_->SetStringSetting(22, "Other");
  EXPECT_EQ(core_->GetIntSetting(GCS_GDI_PAINT), 1);
  EXPECT_EQ(core_->GetIntSetting(5), 20);
  EXPECT_STREQ(core_->GetStringSetting(22), "Other");
}

TEST_F(GameCoreTest, InitializeStartsTheRunLog) {
  core_->Initialize(nullptr);
  EXPECT_EQ(ReadHomeFile("GameRun.log"),
            "2024/01/31     09:05:07     GameCore Start\r\n"
            "2024/01/31     09:05:07     VantrelVesion:1.000000\r\n"
            "2024/01/31     09:05:07     VantrelLastBulid:<Aug 13 2013>,<16:00:55>\r\n");
}

TEST_F(GameCoreTest, TheClockCountsFromConstructionAndNeverStepsBack) {
  EXPECT_EQ(core_->GetTime(), 0u);
  clock_.Advance(1234);
  EXPECT_EQ(core_->GetTime(), 1234u);
  plat::VirtualClock earlier(0);
  {
    plat::ScopedClock scope(&earlier);
    // The swapped-in clock lies before the kernel's start. GetTime then keeps the last value it
    // reached, where a plain subtraction would go negative or wrap.
    EXPECT_EQ(core_->GetTime(), 1234u);
  }
  clock_.Advance(uint64_t{1} << 32);
  EXPECT_EQ(core_->GetTime(), 1234u);  // the low 32 bits
}

TEST_F(GameCoreTest, TheKernelLockIsReentrant) {
  core_->Lock();
  // A plain mutex would deadlock here, as the same thread already holds the lock. Each Lock needs
  // an Unlock of its own.
  core_->Lock();
  Load(1001, "M");
  TickAfter(11);
  core_->Unlock();
  core_->Unlock();
  EXPECT_EQ(Count("M update"), 1u);
}

}  // namespace
