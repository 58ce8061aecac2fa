/*
 * Exercises a growing byte buffer and then the text form of millisecond durations. The buffer
 * tests append bytes and check how size, capacity and cursor answer, including cursor requests
 * that go past the data. Each test builds its own buffer, so no state passes between them.
 */
#include "engine/core/kernel/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/kernel/DurationText.h"

namespace {

TEST(ByteBufferTest, FreshBufferAppendsAtItsStart) {
  ByteBuffer buffer;
  EXPECT_EQ(buffer.Append("abc", 3), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 3), "abc");
  EXPECT_EQ(buffer.GetCursorOffset(), 3u);
}

TEST(ByteBufferTest, GrowthKeepsOneByteFree) {
  struct Case {
    size_t length;
    size_t capacity;
  };
  // The capacity is the smallest power of two, from 32 up, that is strictly above the length: 31
  // bytes fit in 32, but 32 bytes need 64.
  const Case cases[] = {{0, 32}, {31, 32}, {32, 64}, {100, 128}, {127, 128}, {128, 256}};
  for (const Case& c : cases) {
    ByteBuffer buffer;
    std::string bytes(c.length, 'q');
    EXPECT_EQ(buffer.Append(bytes.data(), c.length), c.length);
    EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.length;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), c.length), bytes);
  }
}

TEST(ByteBufferTest, AppendsAfterGrowthContinueAtTheEnd) {
  ByteBuffer buffer;
  std::string first(20, 'a');
  std::string second(20, 'b');
  buffer.Append(first.data(), first.size());
  // 20 + 20 bytes overflow the first 32, so this append has to grow the buffer and keep the
  // earlier bytes.
  buffer.Append(second.data(), second.size());
  EXPECT_EQ(buffer.GetSize(), 40u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 40), first + second);
  EXPECT_EQ(buffer.GetData()[40], 0);  // the new half is zeroed
}

TEST(ByteBufferTest, CursorMovesStayWithinTheData) {
  ByteBuffer buffer;
  buffer.Append("0123456789", 10);
  // Seeking clamps to the 10 bytes written, not to the capacity.
  buffer.Seek(1000);
  EXPECT_EQ(buffer.GetCursorOffset(), 10u);
  buffer.Seek(4);
  EXPECT_EQ(*buffer.GetCursor(), '4');
  buffer.Skip(3);
  EXPECT_EQ(*buffer.GetCursor(), '7');
  buffer.Skip(100);
  EXPECT_EQ(buffer.GetCursorOffset(), 10u);
  // The offset equal to the size yields the one-past-the-end pointer; anything beyond it yields
  // null, even inside the allocated capacity.
  EXPECT_EQ(buffer.GetAt(10), buffer.GetData() + 10);
  EXPECT_EQ(buffer.GetAt(11), nullptr);
}

TEST(ByteBufferTest, ResetEmptiesAndZeroes) {
  ByteBuffer buffer;
  std::string bytes(50, 'z');
  buffer.Append(bytes.data(), bytes.size());
  buffer.Reset();
  EXPECT_EQ(buffer.GetSize(), 0u);
  // The 50 bytes had grown the buffer to 64, and a reset keeps that memory.
  EXPECT_EQ(buffer.GetCapacity(), 64u);
  EXPECT_EQ(buffer.GetCursorOffset(), 0u);
  for (size_t i = 0; i < buffer.GetCapacity(); ++i) ASSERT_EQ(buffer.GetData()[i], 0) << i;
  buffer.Append("x", 1);
  EXPECT_EQ(buffer.GetData()[0], 'x');
}

TEST(FormatDurationTest, MinutesUpToAnHourThenHours) {
  struct Case {
    uint32_t ms;
    const char* text;
  };
  // Exactly one hour still reads 60:00, and one millisecond more switches to hours. UINT32_MAX is
  // 4294967 whole seconds, or 1193 hours and 167 seconds.
  const Case cases[] = {
      {0, "00:00"},          {999, "00:00"},           {61000, "01:01"},
      {3599999, "59:59"},    {3600000, "60:00"},       {3600001, "01:00:00"},
      {3661000, "01:01:01"}, {360000000, "100:00:00"}, {UINT32_MAX, "1193:02:47"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
}

}  // namespace
