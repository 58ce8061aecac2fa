/*
 * Tests the thread message queues, windows, timers, events and socket notifications that the
 * platform layer offers under Win32 names. The usual pattern is a second thread that owns a queue
 * or a window and reports its id, while the test thread posts, sends or signals to it and joins it
 * before reading plain variables. Timing rules run on a VirtualClock where the exact millisecond
 * matters, and on real time where the wake-up itself is tested. Socket tests use loopback
 * connections and compare the notes a window procedure collected, each an event and an error code.
 */
#include "platform/msg/Message.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/msg/Event.h"
#include "platform/msg/PostedRecords.h"
#include "tests/peers/Loopback.h"
#include "tests/peers/StuckListener.h"

namespace plat {
namespace {

// Both numbers start above WM_USER, so they cannot collide with WM_QUIT or WM_TIMER.
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kSocketNote = WM_USER + 2;

// A thread that owns a window and runs a message loop until WM_QUIT.
class LoopThread {
 public:
  // Returns after the new thread has made its window, so wnd() and threadId() are valid at once.
  // The procedure is captured by value because the parameter ends with the constructor while the
  // loop runs on.
  explicit LoopThread(WindowProc proc) {
    std::promise<std::pair<HWND, DWORD>> ready;
    auto started = ready.get_future();
    thread_ = std::thread([&, proc] {
      HWND wnd = CreateWindowWithProc(proc);
      ready.set_value({wnd, GetCurrentThreadId()});
      MSG msg;
      while (GetMessage(&msg)) DispatchMessage(&msg);
      // A window can be destroyed only by the thread that owns it, so this happens here and not in
      // Stop.
      DestroyWindow(wnd);
    });
    std::tie(wnd_, threadId_) = started.get();
  }
  ~LoopThread() { Stop(); }
  void Stop() {
    // After an explicit Stop the destructor calls it again; the thread is no longer joinable then,
    // and nothing is posted or joined twice.
    if (!thread_.joinable()) return;
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND wnd() const { return wnd_; }
  DWORD threadId() const { return threadId_; }

 private:
  std::thread thread_;
  HWND wnd_ = nullptr;
  DWORD threadId_ = 0;
};

TEST(MessageQueue, PostsFailUntilTheThreadHasAQueueThenArriveInOrder) {
  // `created` serves twice, first to say that the id is known and then that the queue exists.
  Event mayCreate(true, false), created(true, false);
  std::vector<WPARAM> got;
  int exitCode = -1;
  DWORD id = 0;
  std::thread t([&] {
    id = GetCurrentThreadId();
    created.Set();
    WaitForSingleObject(mayCreate, INFINITE);
    EnsureThreadQueue();
    created.Set();
    MSG msg;
    while (GetMessage(&msg)) got.push_back(msg.wParam);
    // GetMessage returns false for WM_QUIT but still fills in the message, so its wParam carries
    // the exit code.
    exitCode = static_cast<int>(msg.wParam);
  });
  ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);
  // It must be cleared before mayCreate is set, or the second wait could pass on the first signal
  // and the posts come too early.
  created.Reset();
  EXPECT_FALSE(PostThreadMessage(id, kAsk, 1, 0));
  mayCreate.Set();
  ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);
  for (WPARAM i = 1; i <= 3; ++i) EXPECT_TRUE(PostThreadMessage(id, kAsk, i, 0));
  EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 7, 0));
  t.join();
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(exitCode, 7);
  EXPECT_FALSE(PostThreadMessage(id, kAsk, 4, 0)) << "the queue goes with its thread";
}

TEST(MessageQueue, SendMessageAcrossThreadsRunsOnTheOwnerAndReturnsItsResult) {
  std::atomic<DWORD> ranOn{0};
  LoopThread owner([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg != kAsk) return 0;
    ranOn = GetCurrentThreadId();
    return static_cast<LRESULT>(w * 2);
  });
  EXPECT_EQ(SendMessage(owner.wnd(), kAsk, 21, 0), 42);
  EXPECT_EQ(ranOn.load(), owner.threadId());
  // The owner's id stays readable from this thread because ownership belongs to the window, not to
  // the caller.
  EXPECT_EQ(GetWindowThreadId(owner.wnd()), owner.threadId());
  owner.Stop();
  EXPECT_FALSE(IsWindow(owner.wnd()));
  // The handle is stale now, and a send to it returns 0 at once where the handler gave 42.
  EXPECT_EQ(SendMessage(owner.wnd(), kAsk, 21, 0), 0);
}

TEST(MessageQueue, ThreadsSendingToEachOtherDoNotDeadlock) {
  // The owner of A, while handling a sent message, sends to B, whose handler
  // sends back to A: A must handle it inside its own SendMessage.
  HWND a = nullptr;
  // Both handles are set before the first send below, and they are declared before the threads
  // that read them, so they outlive the loops.
  HWND b = nullptr;
  LoopThread threadB([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg != kAsk) return 0;
    return w == 0 ? 0 : SendMessage(a, kAsk, w - 1, 0) + 1;
  });
  b = threadB.wnd();
  LoopThread threadA([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg != kAsk) return 0;
    return w == 0 ? 0 : SendMessage(b, kAsk, w - 1, 0) + 1;
  });
  a = threadA.wnd();
  // Each hop lowers w by one and adds one to the answer on the way back: 5, 4, 3, 2, 1 pass the
  // message on and 0 returns 0, which makes 5.
  EXPECT_EQ(SendMessage(a, kAsk, 5, 0), 5);
}

TEST(MessageQueue, SenderIsReleasedWhenTheOwnerEndsWithoutHandlingIt) {
  // The owner never pumps its queue again; the send waits until the thread
  // ends and then gets 0.
  Event created(true, false), mayEnd(true, false);
  std::atomic<bool> handled{false};
  HWND wnd = nullptr;
  std::thread owner([&] {
    wnd = CreateWindowWithProc([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == kAsk) handled = true;
      // The handler would answer 1, so a result of 0 can only come from the release at the
      // thread's end.
      return 1;
    });
    created.Set();
    WaitForSingleObject(mayEnd, INFINITE);
  });
  WaitForSingleObject(created, INFINITE);
  auto sent = std::async(std::launch::async, [&] { return SendMessage(wnd, kAsk, 0, 0); });
  // Still unfinished after 50 ms: the send is waiting for the owner and has not simply failed.
  EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  mayEnd.Set();
  owner.join();
  EXPECT_EQ(sent.get(), 0);
  EXPECT_FALSE(handled.load());
}

// Counts destructions, so a test can tell a freed record from one that leaked or was freed twice.
struct Destroyed {
  explicit Destroyed(std::atomic<int>* c) : count(c) {}
  ~Destroyed() { ++*count; }
  std::atomic<int>* count;
};

TEST(PostedRecords, BelongToTheReceiverOnlyAfterASuccessfulPost) {
  std::atomic<int> freed{0};
  auto w = std::make_unique<Destroyed>(&freed);
  auto l = std::make_unique<Destroyed>(&freed);
  // The id is chosen as one without a queue, so the post has to fail.
  EXPECT_FALSE(PostThreadMessageWithRecords(0xFFFFFFF0u, kAsk, w, l));
  EXPECT_TRUE(w && l) << "a failed post leaves the records with the sender";
  EXPECT_EQ(freed.load(), 0);

  std::atomic<int> received{0};
  Event posted(true, false);
  DWORD id = 0;
  std::thread t([&] {
    EnsureThreadQueue();
    id = GetCurrentThreadId();
    posted.Set();
    MSG msg;
    while (GetMessage(&msg)) {
      // The message carries bare pointers. AdoptRecord takes ownership back, and both records are
      // freed at the end of this pass of the loop.
      auto a = AdoptRecord<Destroyed>(msg.wParam);
      auto b = AdoptRecord<Destroyed>(msg.lParam);
      ++received;
    }
  });
  WaitForSingleObject(posted, INFINITE);
  EXPECT_TRUE(PostThreadMessageWithRecords(id, kAsk, w, l));
  // A successful post empties both pointers, so the sender cannot free what the receiver now owns.
  EXPECT_FALSE(w || l);
  PostThreadMessage(id, WM_QUIT, 0, 0);
  t.join();
  EXPECT_EQ(received.load(), 1);
  EXPECT_EQ(freed.load(), 2);
}

// A thread that does not retrieve its messages cannot be made to hold more
// than the queue limit: a post past it fails and its records stay with the
// sender, who frees them; the quit message still gets through.
TEST(MessageQueue, APostPastTheQueueLimitFailsAndLeavesItsRecordsWithTheSender) {
  Event ready(true, false), release(true, false);
  DWORD id = 0;
  size_t retrieved = 0;
  std::thread t([&] {
    EnsureThreadQueue();
    id = GetCurrentThreadId();
    ready.Set();
    // The queue exists but is not read until release, so what is posted meanwhile adds up to the
    // limit.
    WaitForSingleObject(release, INFINITE);
    MSG msg;
    while (GetMessage(&msg)) {
      ++retrieved;
      AdoptRecord<Destroyed>(msg.wParam);
      AdoptRecord<Destroyed>(msg.lParam);
    }
  });
  ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
  std::atomic<int> freed{0};
  size_t accepted = 0;
  for (size_t i = 0; i < kMaxPostedMessages + 50; ++i) {
    auto w = std::make_unique<Destroyed>(&freed);
    auto l = std::make_unique<Destroyed>(&freed);
    if (PostThreadMessageWithRecords(id, kAsk, w, l)) {
      ++accepted;
      continue;
    }
    // Leaving this pass destroys w and l. With 50 refused posts of two records each, 100 are freed
    // before the receiver has touched any.
    EXPECT_TRUE(w && l) << "a refused post leaves its records with the sender";
  }
  EXPECT_EQ(accepted, kMaxPostedMessages);
  EXPECT_EQ(freed.load(), 100) << "the refused posts' records are freed by their owner";
  // The release has to come before the quit message: posting that is retried until there is room,
  // and without a draining thread the loop would not end.
  release.Set();
  // Refused while the queue is full; the thread drains it meanwhile.
  while (!PostThreadMessage(id, WM_QUIT, 0, 0) && HasThreadQueue(id)) std::this_thread::yield();
  t.join();
  EXPECT_EQ(retrieved, kMaxPostedMessages);
  // Accepted and refused records together: two for every attempt, each freed once.
  EXPECT_EQ(freed.load(), static_cast<int>(2 * (kMaxPostedMessages + 50)));
}

TEST(MessageQueue, PostQuitMessagePassesAFullQueue) {
  EnsureThreadQueue();
  MSG msg;
  // The queue belongs to the test thread and may hold messages from earlier tests; it is emptied
  // so that the count below is exact.
  while (PeekMessage(&msg, PM_REMOVE)) {
  }
  size_t accepted = 0;
  for (size_t i = 0; i < kMaxPostedMessages + 50; ++i)
    accepted += PostThreadMessage(GetCurrentThreadId(), kAsk, 0, 0);
  EXPECT_EQ(accepted, kMaxPostedMessages);
  PostQuitMessage(3);
  size_t taken = 0;
  while (GetMessage(&msg)) ++taken;
  // The quit message comes out after everything that was posted before it, and its wParam is the
  // code 3.
  EXPECT_EQ(taken, kMaxPostedMessages);
  EXPECT_EQ(msg.wParam, 3u);
}

TEST(PostedRecords, AreFreedWhenTheReceivingThreadEndsWithoutRetrievingThem) {
  std::atomic<int> freed{0};
  Event ready(true, false), done(true, false);
  DWORD id = 0;
  std::thread t([&] {
    EnsureThreadQueue();
    id = GetCurrentThreadId();
    ready.Set();
    // The thread stays alive until the post is in its queue and then ends without a single
    // retrieval, so freeing the records is left to the end of the queue.
    WaitForSingleObject(done, INFINITE);
  });
  WaitForSingleObject(ready, INFINITE);
  auto w = std::make_unique<Destroyed>(&freed);
  auto l = std::make_unique<Destroyed>(&freed);
  ASSERT_TRUE(PostThreadMessageWithRecords(id, kAsk, w, l));
  done.Set();
  t.join();
  EXPECT_EQ(freed.load(), 2);
}

TEST(Windows, KnowTheirParentAndAreSeenFromOtherThreadsUntilDestroyed) {
  RegisterClass("Parent Test Class", nullptr);
  HWND parent = CreateWindowWithProc(DefWindowProc);
  HWND child = CreateWindowEx("Parent Test Class", parent);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetParent(parent), nullptr);
  // These checks run on a second thread because lookups must work from anywhere, while destroying
  // must not.
  std::thread([&] {
    EXPECT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_FALSE(DestroyWindow(child)) << "only the owning thread destroys it";
  }).join();
  ASSERT_TRUE(DestroyWindow(child));
  EXPECT_FALSE(IsWindow(child));
  // Asking for the parent of a destroyed window gives null, although the parent itself still
  // exists.
  EXPECT_EQ(GetParent(child), nullptr);
  EXPECT_FALSE(IsWindow(nullptr));
  DestroyWindow(parent);
  UnregisterClass("Parent Test Class");
}

TEST(PostedRecords, AreFreedWhenTheTargetWindowIsDestroyedFirst) {
  std::atomic<int> freed{0};
  HWND wnd = CreateWindowWithProc(DefWindowProc);
  auto w = std::make_unique<Destroyed>(&freed);
  auto l = std::make_unique<Destroyed>(&freed);
  ASSERT_TRUE(PostMessageWithRecords(wnd, kAsk, w, l));
  // This one is addressed to the thread and not to the window, so it must outlast DestroyWindow,
  // while the window's message goes and its two records are freed.
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kAsk + 1, 0, 0));
  DestroyWindow(wnd);
  EXPECT_EQ(freed.load(), 2);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_EQ(msg.message, kAsk + 1) << "messages of other targets stay";
  EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
}

TEST(Timers, FireInVirtualTimeAndNeverPileUp) {
  VirtualClock clock(1000);
  ScopedClock scope(&clock);
  std::vector<UINT_PTR> ticks;
  HWND wnd = CreateWindowWithProc([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) ticks.push_back(w);
    return 0;
  });
  // Set at 1000 with a period of 100, the first tick is due at 1100: nothing comes at 1099, one
  // tick at 1100.
  ASSERT_EQ(SetTimer(wnd, 1, 100), 1u);
  auto pump = [] {
    MSG msg;
    while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
  };
  pump();
  clock.Advance(99);
  pump();
  EXPECT_TRUE(ticks.empty());
  clock.Advance(1);
  pump();
  EXPECT_EQ(ticks, (std::vector<UINT_PTR>{1}));
  clock.Advance(1000);  // ten periods late: still one tick
  pump();
  EXPECT_EQ(ticks.size(), 2u);
  // The late tick came at 2100, so the next is due at 2200: none at 2150, the third at 2200.
  clock.Advance(50);
  pump();
  EXPECT_EQ(ticks.size(), 2u) << "the period restarts from the late tick";
  clock.Advance(50);
  pump();
  EXPECT_EQ(ticks.size(), 3u);
  // Removes the timer; the 500 ms that follow would otherwise bring another tick.
  EXPECT_TRUE(KillTimer(wnd, 1));
  clock.Advance(500);
  pump();
  EXPECT_EQ(ticks.size(), 3u);
  DestroyWindow(wnd);
}

// Global because the timer procedure below captures nothing.
std::atomic<int> g_timerProcCalls{0};

TEST(Timers, ATimerWithAProcedureRunsItFromDispatch) {
  VirtualClock clock(0);
  ScopedClock scope(&clock);
  // Without a window the id passed in is 0 and the timer is known by the returned one, which the
  // message and KillTimer use.
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER) ++g_timerProcCalls;
  });
  ASSERT_NE(id, 0u);
  clock.Advance(10);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  // Retrieving the message does not run the procedure; the count changes in dispatch.
  DispatchMessage(&msg);
  EXPECT_EQ(g_timerProcCalls.load(), 1);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(Timers, ABlockedGetMessageWakesWhenAnotherThreadAdvancesVirtualTime) {
  VirtualClock clock(1000);
  ScopedClock scope(&clock);
  std::promise<DWORD> started;
  std::atomic<uint64_t> firedAt{0};
  std::thread t([&] {
    UINT_PTR id = SetTimer(nullptr, 0, 250);
    // The id is reported after SetTimer, so the due time of 1250 is already fixed when the test
    // advances the clock.
    started.set_value(GetCurrentThreadId());
    MSG msg;
    while (GetMessage(&msg)) {
      if (msg.message == WM_TIMER && msg.wParam == id) {
        firedAt = GetTickCount64();
        break;
      }
    }
  });
  started.get_future().get();
  // Real time, to let the thread block in GetMessage. Virtual time stands still meanwhile, so
  // nothing may fire.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(firedAt.load(), 0u);
  clock.Advance(250);
  t.join();
  EXPECT_EQ(firedAt.load(), 1250u);
}

TEST(Waits, TimeOutsFollowTheClockAndEventsKeepTheirResetKind) {
  VirtualClock clock(0);
  ScopedClock scope(&clock);
  Event manual(true, false), automatic(false, false);
  auto waiting = std::async(std::launch::async, [&] {
    return WaitForMultipleObjects({&manual, &automatic}, 500);
  });
  // These 30 ms are real and also let the other thread begin its wait at virtual time 0. If it
  // began after the advance, its 500 ms would end later than the test expects.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  clock.Advance(499);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  clock.Advance(1);
  EXPECT_EQ(waiting.get(), WAIT_TIMEOUT);

  struct Case {
    bool setManual, setAuto;
    uint32_t first, second;
  };
  const Case cases[] = {
      {true, false, WAIT_OBJECT_0, WAIT_OBJECT_0},     // manual stays set
      {false, true, WAIT_OBJECT_0 + 1, WAIT_TIMEOUT},  // auto is taken by one wait
      {true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},      // lowest index wins
  };
  for (const auto& c : cases) {
    // The last case takes the manual event twice and leaves the automatic one set, so both are
    // cleared before each case.
    manual.Reset();
    automatic.Reset();
    if (c.setManual) manual.Set();
    if (c.setAuto) automatic.Set();
    // A time-out of 0 only looks at the events, so no clock has to move for the result.
    EXPECT_EQ(WaitForMultipleObjects({&manual, &automatic}, 0), c.first);
    EXPECT_EQ(WaitForMultipleObjects({&manual, &automatic}, 0), c.second);
  }
}

TEST(Waits, SetFromAnotherThreadEndsARealWaitAtOnce) {
  Event e(false, false);
  auto t0 = std::chrono::steady_clock::now();
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.Set();
  });
  EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_OBJECT_0);
  setter.join();
  // No virtual clock is installed here. The bound is far below the 10 s time-out, so passing it
  // means that Set ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(Waits, SetsRacingResetsNeverLeaveAClearEventWakingItsWaiters) {
  // Set writes the descriptor after letting go of the event's lock, so a
  // Reset on another thread can overtake the write and leave a clear event
  // readable. A wait must still time out on it, and drain what was left, so
  // that the next poll sleeps instead of waking again and again.
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual);
    for (int round = 0; round < 20; ++round) {
      Event e(manual, false);
      std::atomic<bool> stop{false};
      std::thread setter([&] {
        while (!stop) e.Set();
      });
      std::thread resetter([&] {
        while (!stop) e.Reset();
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      stop = true;
      setter.join();
      resetter.join();
      // With both threads joined, this makes the event clear for certain, whichever of them came
      // last.
      e.Reset();
      // The wait has to come before the poll, since it is the wait that drains a readable state
      // left behind by the race.
      EXPECT_EQ(WaitForSingleObject(e, 5), WAIT_TIMEOUT);
      pollfd p{e.Fd(), POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 0), 0) << "a clear event stays readable";
      // Draining must not break the event: a later Set still has to be seen.
      e.Set();
      EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    }
  }
}

TEST(Waits, MsgWaitReturnsForQueueInputAfterTheEvents) {
  Event e(true, false);
  EnsureThreadQueue();
  MSG msg;
  while (PeekMessage(&msg, PM_REMOVE)) {
  }
  EXPECT_EQ(MsgWaitForMultipleObjects({&e}, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kAsk, 5, 0));
  // Queue input is reported with the index after the last event, which is 1 for a single event.
  EXPECT_EQ(MsgWaitForMultipleObjects({&e}, 0), WAIT_OBJECT_0 + 1);
  e.Set();
  // With both ready the event wins, and the message stays in the queue for the PeekMessage below.
  EXPECT_EQ(MsgWaitForMultipleObjects({&e}, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
}

// A connected loopback TCP pair: the near end non-blocking, as a registered
// socket must be.
struct TcpPair {
  int near = -1;
  int far = -1;
  TcpPair() {
    uint16_t port = 0;
    int listener = peers::ListenOnLoopback(1, &port);
    // The connect succeeds before the accept because the kernel completes it in the listener's
    // backlog. After the accept the listener is no longer needed.
    near = peers::ConnectToLoopback(port);
    far = peers::AcceptConnection(listener);
    peers::CloseSocket(listener);
    fcntl(near, F_SETFL, fcntl(near, F_GETFL) | O_NONBLOCK);
  }
  ~TcpPair() {
    if (near >= 0) {
      // Forgotten before it is closed: the system may give the same number to the next socket,
      // which an old registration would then watch.
      ForgetSocket(near);
      close(near);
    }
    if (far >= 0) close(far);
  }
};

// Watches the near end of a TCP pair from the test thread and records its notes. The tests act on
// the far end or the near one, and Pump then returns what came of it.
class SocketNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    wnd_ = CreateWindowWithProc([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      // The comparison reads pair_.near at the time of the message, so a test can point the
      // fixture at another socket by changing that field.
      if (msg == kSocketNote && static_cast<int>(w) == pair_.near)
        notes_.push_back({WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l)});
      return 0;
    });
    ASSERT_EQ(WSAAsyncSelect(pair_.near, wnd_, kSocketNote, FD_READ | FD_WRITE | FD_CLOSE), 0);
  }
  void TearDown() override { DestroyWindow(wnd_); }

  // Dispatches what the thread's wait produces until it stays quiet for `ms`
  // real milliseconds.
  std::vector<std::pair<int, int>> Pump(uint32_t ms = 50) {
    // Each call starts empty, so its result holds just the notes since the previous one.
    notes_.clear();
    // With no events in the list, any result other than the time-out means queue input.
    while (MsgWaitForMultipleObjects({}, ms) != WAIT_TIMEOUT) {
      MSG msg;
      while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
    }
    return notes_;
  }
  // Reads what is waiting and reports it, as the socket layer's receive does.
  void Receive() {
    char buf[65536];
    long n;
    while ((n = peers::ReceiveBytes(pair_.near, buf, sizeof buf)) > 0) {
    }
    // EAGAIN just means that nothing is left. Other errors are passed on, because reading them
    // here may take them away from the wait that would report them.
    if (n < 0 && errno != EAGAIN) NoteSocketError(pair_.near, errno);
    // Reported after the reading, so that a further FD_READ depends on what is still waiting.
    NoteSocketReceived(pair_.near);
  }
  std::vector<std::pair<int, int>> DrainAndPump() {
    Receive();
    return Pump();
  }

  TcpPair pair_;
  HWND wnd_ = nullptr;
  std::vector<std::pair<int, int>> notes_;
};

using Notes = std::vector<std::pair<int, int>>;

TEST_F(SocketNotes, WriteOnceAtRegistrationThenReadOncePerRetrievalUntilDrained) {
  EXPECT_EQ(Pump(), (Notes{{FD_WRITE, 0}}));
  ASSERT_EQ(peers::SendBytes(pair_.far, "abc", 3), 3);
  EXPECT_EQ(Pump(), (Notes{{FD_READ, 0}}));
  EXPECT_EQ(Pump(), Notes{}) << "no second FD_READ before a receive";
  char one;
  // Takes one of three bytes. The two that are left must bring a new FD_READ once the receive has
  // been reported.
  ASSERT_EQ(peers::ReceiveBytes(pair_.near, &one, 1), 1);
  NoteSocketReceived(pair_.near);
  EXPECT_EQ(Pump(), (Notes{{FD_READ, 0}})) << "data still waiting after a receive";
  EXPECT_EQ(DrainAndPump(), Notes{});
}

TEST_F(SocketNotes, AReceiveOnAnotherThreadWakesTheWatchingThreadsWait) {
  // Uses up the FD_WRITE that registration brings, so that later results hold only what the test
  // causes.
  Pump();
  ASSERT_EQ(peers::SendBytes(pair_.far, "abc", 3), 3);
  EXPECT_EQ(Pump(), (Notes{{FD_READ, 0}}));
  // The watching thread sleeps in its wait while another one receives part
  // of the data: the wait must poll again and post the next FD_READ.
  std::thread receiver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    char one;
    ASSERT_EQ(peers::ReceiveBytes(pair_.near, &one, 1), 1);
    NoteSocketReceived(pair_.near);
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects({}, 5000), WAIT_OBJECT_0);
  // The bound is below the 5 s time-out, so the wake-up must come from the other thread's report.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
  receiver.join();
  EXPECT_EQ(Pump(), (Notes{{FD_READ, 0}})) << "data still waiting after the other thread's receive";
}

TEST_F(SocketNotes, OrderlyCloseComesAfterTheDataWithoutAnError) {
  Pump();
  peers::SendBytes(pair_.far, "xy", 2);
  peers::ShutdownSending(pair_.far);
  // The far end has already closed, but FD_CLOSE is held back while "xy" is unread.
  EXPECT_EQ(Pump(), (Notes{{FD_READ, 0}}));
  EXPECT_EQ(DrainAndPump(), (Notes{{FD_CLOSE, 0}}));
  EXPECT_EQ(Pump(), Notes{}) << "FD_CLOSE comes once";
}

TEST_F(SocketNotes, ResetGivesCloseWithTheErrorWhetherOrNotAReceiveSawItFirst) {
  for (bool receiveFirst : {false, true}) {
    SCOPED_TRACE(receiveFirst);
    TcpPair pair;
    ASSERT_EQ(WSAAsyncSelect(pair.near, wnd_, kSocketNote, FD_READ | FD_CLOSE), 0);
    pair_.near = pair.near;  // the window procedure records this socket's notes
    peers::SendBytes(pair.far, "q", 1);
    Pump();
    peers::CloseWithReset(pair.far);
    // The descriptor is closed already, and -1 keeps the destructor from closing that number
    // again.
    pair.far = -1;
    // Gives the reset time to arrive, so that the receive in the second case really meets it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Without a receive the wait has to find the error on the socket itself; with one, Receive has
    // consumed it and hands it over through NoteSocketError. Both must end in the same note.
    auto notes = receiveFirst ? DrainAndPump() : Pump();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), (std::pair<int, int>{FD_CLOSE, ECONNRESET}));
    // The local pair closes this descriptor, so the fixture must not keep its number.
    pair_.near = -1;
  }
}

TEST_F(SocketNotes, WriteComesAgainOnlyAfterASendWouldBlock) {
  Pump();
  std::vector<char> chunk(65536, 'z');
  // Fills the send buffer until a send is refused, since FD_WRITE has a meaning again only after
  // that.
  while (peers::SendBytes(pair_.near, chunk.data(), chunk.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  EXPECT_EQ(Pump(), Notes{}) << "no FD_WRITE without a blocked send being reported";
  // Asks for the next FD_WRITE. It may not come yet, because the far end has read nothing.
  NoteSocketWouldBlock(pair_.near);
  EXPECT_EQ(Pump(), Notes{}) << "still full";
  std::thread reader([&] {
    char buf[65536];
    for (int i = 0; i < 64; ++i) peers::ReceiveBytes(pair_.far, buf, sizeof buf, true);
  });
  reader.join();
  EXPECT_EQ(Pump(200), (Notes{{FD_WRITE, 0}}));
}

TEST(SocketConnectNotes, AConnectReportsItsOutcomeWhenItWasInProgressAtRegistration) {
  uint16_t port = 0;
  int listener = peers::ListenOnLoopback(4, &port);
  auto stuck = std::make_unique<peers::StuckListener>();
  const uint16_t hanging = stuck->port();
  struct Case {
    const char* name;
    uint16_t to;
    bool closeListener;  // the hanging attempt is then refused at its next try
    Notes expected;
  };
  const Case cases[] = {
      {"connected before registration", port, false, {{FD_WRITE, 0}}},
      {"in progress, then refused", hanging, true, {{FD_CONNECT, ECONNREFUSED}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Notes notes;
    HWND wnd = CreateWindowWithProc([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
      if (msg == kSocketNote) notes.push_back({WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l)});
      return 0;
    });
    int sock = peers::StartLoopbackConnect(c.to);
    ASSERT_GE(sock, 0);
    // The first case waits until the connect is complete. Registration then finds a connected
    // socket and reports FD_WRITE alone, without FD_CONNECT.
    if (!c.closeListener) {
      pollfd p{sock, POLLOUT, 0};
      poll(&p, 1, 5000);
    }
    ASSERT_EQ(WSAAsyncSelect(sock, wnd, kSocketNote, FD_CONNECT | FD_WRITE | FD_READ | FD_CLOSE), 0);
    if (c.closeListener) {
      EXPECT_EQ(MsgWaitForMultipleObjects({}, 100), WAIT_TIMEOUT) << "nothing while the attempt hangs";
      // Ends the listener in the middle of the attempt; the refusal arrives with the next try,
      // hence the 5 s wait below.
      stuck.reset();
    }
    while (MsgWaitForMultipleObjects({}, c.closeListener ? 5000 : 100) != WAIT_TIMEOUT) {
      MSG msg;
      while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
      // The outcome is known, so the loop need not sit out another 5 s of quiet.
      if (!notes.empty() && notes.back().first == FD_CONNECT) break;
    }
    EXPECT_EQ(notes, c.expected);
    DestroyWindow(wnd);
    ForgetSocket(sock);
    close(sock);
  }
  close(listener);
}

// A thread whose message wait watches no descriptor (no sockets, no wait
// sources): it sleeps without polling, and must still wake for everything
// another thread does to its queue, long before its own time-out.
TEST(IdleWaits, EveryKindOfCrossThreadInputEndsADescriptorlessWaitAtOnce) {
  struct Case {
    const char* name;
    std::function<void(HWND wnd, DWORD thread)> act;
  };
  const Case cases[] = {
      {"thread post", [](HWND, DWORD thread) { PostThreadMessage(thread, kAsk, 1, 0); }},
      {"window post", [](HWND wnd, DWORD) { PostMessage(wnd, kAsk, 2, 0); }},
      {"send", [](HWND wnd, DWORD) { EXPECT_EQ(SendMessage(wnd, kAsk, 3, 0), 30); }},
      {"timer set on its window", [](HWND wnd, DWORD) { SetTimer(wnd, 7, 10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<std::pair<HWND, DWORD>> ready;
    // The start value is none of the expected wait results, so a thread that stored nothing would
    // be noticed.
    std::atomic<uint32_t> waitResult{0xdead};
    std::atomic<bool> inWait{false};
    // Not atomic: the thread writes it before it ends, and the test reads it after the join.
    std::chrono::steady_clock::duration waited{};
    std::thread t([&] {
      HWND wnd = CreateWindowWithProc([](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        return msg == kAsk ? static_cast<LRESULT>(w * 10) : 0;
      });
      ready.set_value({wnd, GetCurrentThreadId()});
      auto t0 = std::chrono::steady_clock::now();
      inWait = true;
      // A send is handled inside the wait, which then goes on waiting for
      // queue input: the timer that the send leaves behind ends it.
      uint32_t r;
      while ((r = MsgWaitForMultipleObjects({}, 20000)) == WAIT_OBJECT_0) {
        MSG msg;
        if (PeekMessage(&msg, PM_REMOVE)) {
          DispatchMessage(&msg);
          break;
        }
      }
      waited = std::chrono::steady_clock::now() - t0;
      waitResult = r;
      KillTimer(wnd, 7);
      DestroyWindow(wnd);
    });
    auto [wnd, thread] = ready.get_future().get();
    while (!inWait) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // asleep by now
    c.act(wnd, thread);
    // A handled send leaves no message in the queue, so this timer is what ends the wait in that
    // case.
    if (std::string(c.name) == "send") SetTimer(wnd, 7, 10);
    t.join();
    EXPECT_EQ(waitResult.load(), WAIT_OBJECT_0);
    EXPECT_LT(waited, std::chrono::seconds(10));
  }
}

TEST(IdleWaits, ADescriptorlessWaitKeepsItsDeadlineAndItsTimersPhase) {
  EnsureThreadQueue();
  MSG msg;
  while (PeekMessage(&msg, PM_REMOVE)) {
  }
  for (uint32_t ms : {0u, 1u, 30u, 120u}) {
    SCOPED_TRACE(ms);
    auto t0 = std::chrono::steady_clock::now();
    // No virtual clock is installed, so the time-out is measured in real time, including 0, which
    // must return without sleeping.
    EXPECT_EQ(MsgWaitForMultipleObjects({}, ms), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0,
              std::chrono::milliseconds(ms) - std::chrono::microseconds(1000))
        << "woke before its time-out";
  }
  // A 20 ms timer retrieved with GetMessage: never early, and each tick
  // due a whole number of periods after the first.
  const UINT_PTR id = SetTimer(nullptr, 0, 20);
  ASSERT_NE(id, 0u);
  const uint64_t start = GetTickCount64();
  std::vector<uint64_t> at;
  // Tick i is due at start + 20 * (i + 1), so the fourth may not come before start + 80, and the
  // eighth not before start + 160.
  while (at.size() < 8 && GetMessage(&msg))
    if (msg.message == WM_TIMER && msg.wParam == id) at.push_back(GetTickCount64());
  KillTimer(nullptr, id);
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_GE(at[i], start + 20 * (i + 1)) << "tick " << i << " before it was due";
  EXPECT_GE(at.back() - start, 160u);
}

TEST(IdleWaits, PostsRacingTheWaitersSleepAreNeverLost) {
  // Ping-pong: each post lands while the receiver is on its way into its
  // sleep or just in it. A lost wake-up shows as a wait that times out with
  // a message in the queue.
  Event ack(false, false);
  std::promise<DWORD> ready;
  std::atomic<int> timeouts{0};
  constexpr int kRounds = 3000;
  std::thread receiver([&] {
    EnsureThreadQueue();
    ready.set_value(GetCurrentThreadId());
    for (int got = 0; got < kRounds;) {
      // Shorter than the sender's 10 s, so a lost wake-up is counted here before the sender gives
      // up.
      if (MsgWaitForMultipleObjects({}, 2000) == WAIT_TIMEOUT) ++timeouts;
      MSG msg;
      while (PeekMessage(&msg, PM_REMOVE))
        if (msg.message == kAsk) {
          ++got;
          ack.Set();
        }
      // One lost wake-up settles the result; the sender's loop also stops when it sees the count.
      if (timeouts > 0) break;
    }
  });
  const DWORD thread = ready.get_future().get();
  for (int i = 0; i < kRounds && timeouts == 0; ++i) {
    ASSERT_TRUE(PostThreadMessage(thread, kAsk, static_cast<WPARAM>(i), 0));
    ASSERT_EQ(WaitForSingleObject(ack, 10000), WAIT_OBJECT_0) << "round " << i;
  }
  receiver.join();
  EXPECT_EQ(timeouts.load(), 0);
}

TEST(IdleWaits, ASocketWatchedWhileTheThreadSleepsIsPolledFromThenOnAndForgottenAgain) {
  TcpPair pair;
  std::promise<std::pair<HWND, DWORD>> ready;
  // Guards notes, which the loop thread fills while the test thread looks at it.
  std::mutex mutex;
  Notes notes;
  std::thread t([&] {
    HWND wnd = CreateWindowWithProc([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
      if (msg == kSocketNote) {
        std::lock_guard lock(mutex);
        notes.push_back({WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l)});
      }
      return 0;
    });
    ready.set_value({wnd, GetCurrentThreadId()});
    MSG msg;
    while (GetMessage(&msg)) DispatchMessage(&msg);
    DestroyWindow(wnd);
  });
  auto [wnd, thread] = ready.get_future().get();
  // Looks every 10 ms, up to 500 times, for n notes. After about 5 s it returns what there is, so
  // a failed comparison shows the notes that did come.
  auto waitForNotes = [&](size_t n) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mutex);
        if (notes.size() >= n) return notes;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex);
    return notes;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // asleep without descriptors
  // Registered from the test thread while the owner sleeps, so the owner has to be woken to take
  // the socket into its poll.
  ASSERT_EQ(WSAAsyncSelect(pair.near, wnd, kSocketNote, FD_READ | FD_WRITE), 0);
  EXPECT_EQ(waitForNotes(1), (Notes{{FD_WRITE, 0}})) << "the sleeping thread polls the new socket";
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // polling, nothing to report
  ASSERT_EQ(peers::SendBytes(pair.far, "a", 1), 1);
  EXPECT_EQ(waitForNotes(2), (Notes{{FD_WRITE, 0}, {FD_READ, 0}}));
  // The connection stays open, so the watch ends through this call and not through a close.
  ForgetSocket(pair.near);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // asleep without descriptors again
  auto t0 = std::chrono::steady_clock::now();
  PostThreadMessage(thread, WM_QUIT, 0, 0);
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  // The thread has been joined, so notes can be read without the lock; forgetting the socket must
  // not have added one.
  EXPECT_EQ(notes.size(), 2u);
}

}  // namespace
}  // namespace plat
