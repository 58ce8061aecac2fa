/*
 * Checks how a thread's message waits drive the sources registered with them. A source is a
 * descriptor, or -1 for none, with a pump callback and an optional interval. Waiting for messages
 * runs the pumps, and a pump that finds input posts a message, which the same wait then returns.
 * The pumps capture locals of the test by reference, so a source has to be removed before those
 * locals go.
 */
#include "platform/msg/WaitSource.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "platform/base/Clock.h"
#include "platform/msg/Message.h"

namespace plat {
namespace {

constexpr UINT kFromPump = WM_USER + 7;

// An eventfd standing in for a window system's connection.
struct FakeConnection {
  // Non-blocking, because pumps also run when nothing was sent; a blocking read would then hang
  // the wait.
  int fd = eventfd(0, EFD_NONBLOCK);
  ~FakeConnection() { close(fd); }
  void Send() {
    uint64_t one = 1;
    ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }
  // One read takes the whole counter and resets it to zero, so several sends before it give a
  // single true. Left unread, the descriptor would stay readable.
  bool Drain() {
    uint64_t n = 0;
    return read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n);
  }
};

// User plus system time of the calling thread alone, so other threads do not distort the figure.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(WaitSource, GetMessageWakesForTheDescriptorAndThePumpPostsWhatItFinds) {
  FakeConnection conn;
  std::thread t;
  int pumps = 0;
  {
    HWND wnd = CreateWindowWithProc([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    SetThreadWaitSource(conn.fd, [&] {
      ++pumps;
      if (conn.Drain()) PostMessage(wnd, kFromPump, 42, 0);
    });
    t = std::thread([&] {
      // The delay lets GetMessage pump once and block first; an earlier send could be found by
      // that first pump, and the descriptor's wake-up would go untested.
      usleep(50 * 1000);
      conn.Send();
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg));
    EXPECT_EQ(msg.message, kFromPump);
    EXPECT_EQ(msg.wParam, 42u);
    ClearThreadWaitSource();
    DestroyWindow(wnd);
  }
  t.join();
  // Once before blocking, once when the descriptor woke the wait.
  EXPECT_GE(pumps, 2);
}

TEST(WaitSource, PeekAndMsgWaitPumpButOtherWaitsDoNot) {
  int pumps = 0;
  SetThreadWaitSource(-1, [&] { ++pumps; });
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_GE(pumps, 1);
  pumps = 0;
  // A zero timeout still pumps before it gives up.
  EXPECT_EQ(MsgWaitForMultipleObjects({}, 0), WAIT_TIMEOUT);
  EXPECT_GE(pumps, 1);
  pumps = 0;
  Event never(true, false);
  EXPECT_EQ(WaitForSingleObject(never, 5), WAIT_TIMEOUT);
  EXPECT_EQ(pumps, 0);
  ClearThreadWaitSource();
  EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_EQ(pumps, 0);
}

TEST(WaitSource, ASourceWithoutDescriptorIsPumpedAtItsInterval) {
  int pumps = 0;
  SetThreadWaitSource(
      -1, [&] { ++pumps; }, 10);
  EXPECT_EQ(MsgWaitForMultipleObjects({}, 105), WAIT_TIMEOUT);
  ClearThreadWaitSource();
  // One pump per wake: about ten in 105 ms, never a busy loop.
  EXPECT_GE(pumps, 5);
  // The bounds are wide to allow for scheduling: 105 ms at 10 ms each gives about ten.
  EXPECT_LE(pumps, 40);
}

TEST(WaitSource, APumpThatWaitsForMessagesDoesNotPumpItself) {
  int depth = 0, deepest = 0;
  SetThreadWaitSource(-1, [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    MSG msg;
    // Peeking here would pump again without end if the wait did not notice that a pump is already
    // running.
    PeekMessage(&msg, PM_NOREMOVE);
    --depth;
  });
  MSG msg;
  PeekMessage(&msg, PM_NOREMOVE);
  ClearThreadWaitSource();
  EXPECT_EQ(deepest, 1);
}

TEST(WaitSource, AnIdleLoopWithAFiveMillisecondTimerStaysCheap) {
  FakeConnection conn;
  SetThreadWaitSource(conn.fd, [&] { conn.Drain(); });
  HWND wnd = CreateWindowWithProc([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  ASSERT_EQ(SetTimer(wnd, 1, 5), 1u);
  const double cpu0 = CpuSeconds();
  const uint64_t start = GetTickCount64();
  int ticks = 0;
  MSG msg;
  // The timer also keeps this loop finite: GetMessage returns for its ticks, so the clock is
  // checked again. Ideally 500 / 5 = 100 ticks arrive; 40 suffice below.
  while (GetTickCount64() - start < 500 && GetMessage(&msg)) {
    if (msg.message == WM_TIMER) ++ticks;
    DispatchMessage(&msg);
  }
  const double cpu = CpuSeconds() - cpu0;
  DestroyWindow(wnd);
  ClearThreadWaitSource();
  // The loop sleeps between ticks; a busy wait would spend the whole 500 ms.
  // (The figure itself is measured by the display benchmark.)
  EXPECT_GE(ticks, 40);
  EXPECT_LT(cpu, 0.25) << cpu << " s of CPU in 0.5 s";
}

// A second event loop on the same thread (the browser's beside the display's):
// both are pumped, either descriptor wakes the wait, and removing one leaves
// the other in place.
TEST(WaitSource, FurtherSourcesArePumpedBesideTheFirstAndWakeTheWait) {
  FakeConnection first, second;
  int firstPumps = 0, secondPumps = 0;
  HWND wnd = CreateWindowWithProc([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  SetThreadWaitSource(first.fd, [&] {
    ++firstPumps;
    if (first.Drain()) PostMessage(wnd, kFromPump, 1, 0);
  });
  const int id = AddThreadWaitSource(second.fd, [&] {
    ++secondPumps;
    if (second.Drain()) PostMessage(wnd, kFromPump, 2, 0);
  });
  EXPECT_GT(id, 0);
  std::thread t([&] {
    usleep(30 * 1000);
    second.Send();
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg));
  t.join();
  EXPECT_EQ(msg.message, kFromPump);
  // wParam tells which pump posted: 1 for the first source, 2 for the second.
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_GE(firstPumps, 2);
  EXPECT_GE(secondPumps, 2);

  RemoveThreadWaitSource(id);
  secondPumps = 0;
  first.Send();
  ASSERT_TRUE(GetMessage(&msg));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(secondPumps, 0);
  ClearThreadWaitSource();
  DestroyWindow(wnd);
}

TEST(WaitSource, TheShortestIntervalOfAllSourcesBoundsTheSleep) {
  int pumps = 0;
  const int id = AddThreadWaitSource(
      -1, [&] { ++pumps; }, 10);
  // Set after the other source was added, it must neither replace that one nor lengthen its 10 ms
  // sleep.
  SetThreadWaitSource(-1, [] {});  // no interval of its own
  EXPECT_EQ(MsgWaitForMultipleObjects({}, 105), WAIT_TIMEOUT);
  RemoveThreadWaitSource(id);
  ClearThreadWaitSource();
  EXPECT_GE(pumps, 5);
  EXPECT_LE(pumps, 40);
}

TEST(WaitSource, APumpMayRemoveItsOwnSource) {
  int pumps = 0, id = 0;
  // The pump is built before the id is known, so it captures the variable by reference and reads
  // it when run.
  id = AddThreadWaitSource(-1, [&] {
    ++pumps;
    RemoveThreadWaitSource(id);
  });
  MSG msg;
  PeekMessage(&msg, PM_NOREMOVE);
  PeekMessage(&msg, PM_NOREMOVE);
  EXPECT_EQ(pumps, 1);
}

}  // namespace
}  // namespace plat
