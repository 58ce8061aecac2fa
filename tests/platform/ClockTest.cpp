/*
 * Checks tick counting, sleeping and calendar conversion, mostly on a VirtualClock that the test
 * moves by hand. ScopedClock makes a clock the one that GetTickCount and Sleep use, and puts the
 * former one back when it goes.
 */
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace plat {
namespace {

TEST(Clock, TickCountWrapsAndDifferencesStayUnsigned) {
  VirtualClock clock(0xFFFFFFF0ull);
  ScopedClock scope(&clock);
  uint32_t before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, whose low 32 bits are 0x10; the unsigned difference is still
  // 0x20.
  clock.Advance(0x20);
  uint32_t after = GetTickCount();
  EXPECT_EQ(after, 0x10u);
  EXPECT_EQ(TicksSince(before, after), 0x20u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
}

TEST(Clock, VirtualSleepAdvancesTimeAndWakesWaiters) {
  VirtualClock clock(100);
  ScopedClock scope(&clock);
  std::thread waiter([&] { clock.WaitUntil(150); });
  Sleep(30);
  EXPECT_EQ(GetTickCount(), 130u);
  Sleep(20);
  // The join returns because the two sleeps carry the clock from 100 over 130 to 150.
  waiter.join();
  EXPECT_EQ(GetTickCount(), 150u);
}

TEST(Clock, ScopedClockRestoresThePreviousClock) {
  VirtualClock outer(5);
  ScopedClock a(&outer);
  {
    VirtualClock inner(77);
    ScopedClock b(&inner);
    EXPECT_EQ(GetTickCount(), 77u);
  }
  EXPECT_EQ(GetTickCount(), 5u);
}

TEST(Clock, SystemClockIsMonotonicAndLocalTimeIsSane) {
  SystemClock clock;
  uint64_t a = clock.MonotonicMs();
  uint64_t b = clock.MonotonicMs();
  EXPECT_LE(a, b);
  LocalTime now = clock.Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

TEST(Clock, CivilDatesFromUnixTime) {
  struct Case {
    int64_t unixMs;
    int year, month, day, hour, minute, second, ms, wday;
  };
  // The expected fields are UTC, with Sunday as day 0. 3723004 ms is 1 h 2 min 3 s 4 ms, and -1
  // must round down into 1969.
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 0, 4},
      {951782400000, 2000, 2, 29, 0, 0, 0, 0, 2},
      {1766102400000 + 3723004, 2025, 12, 19, 1, 2, 3, 4, 5},
      {4107542399999, 2100, 2, 28, 23, 59, 59, 999, 0},
      {-1, 1969, 12, 31, 23, 59, 59, 999, 3},
  };
  for (const auto& c : cases) {
    LocalTime t = LocalTimeFromUnixMs(c.unixMs);
    SCOPED_TRACE(c.unixMs);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.millisecond, c.ms);
    EXPECT_EQ(t.dayOfWeek, c.wday);
  }
}

TEST(Clock, VirtualWallTimeFollowsAdvance) {
  VirtualClock clock(0, 1766102400);
  // 61500 ms is 1 min 1.5 s; UnixSeconds drops the half second.
  clock.Advance(61500);
  LocalTime t = clock.Now();
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(t.millisecond, 500);
  EXPECT_EQ(clock.UnixSeconds(), 1766102461);
}

}  // namespace
}  // namespace plat
