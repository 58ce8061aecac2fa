/*
 * Checks the growing ring that holds a module's messages in arrival order, and the pending list it
 * is filled from. The tests push numbered codes, drain the ring with PopCodes and compare the
 * result with Range.
 */
#include "engine/core/kernel/MessageRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> PopCodes(MessageRing& ring) {
  std::vector<int32_t> codes;
  PostedMessage m;
  while (ring.Pop(m)) codes.push_back(m.message.code);
  return codes;
}

std::vector<int32_t> Range(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t i = from; i < to; ++i) v.push_back(i);
  return v;
}

TEST(MessageRingTest, GrowsAtTheSixteenthPushAndKeepsOrder) {
  struct Case {
    int pushes;
    size_t capacity;
  };
  // The ring grows when the count reaches the capacity: the sixteenth push gives 32 slots and the
  // thirty-second gives 64, so at least one slot stays free.
  const Case cases[] = {{1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 64}};
  for (const Case& c : cases) {
    MessageRing ring;
    for (int i = 0; i < c.pushes; ++i) ring.Push(1002, i, i * 10, 0);
    EXPECT_EQ(ring.GetCapacity(), c.capacity) << c.pushes;
    EXPECT_EQ(ring.GetCount(), static_cast<size_t>(c.pushes));
    EXPECT_EQ(PopCodes(ring), Range(0, c.pushes)) << c.pushes;
  }
}

TEST(MessageRingTest, PopsThenPushesNeverRunPastTheArray) {
  MessageRing ring;
  for (int i = 0; i < 14; ++i) ring.Push(1, i, 0, 0);
  PostedMessage m;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ring.Pop(m));
  EXPECT_EQ(m.message.code, 4);
  // The five pops have moved the front, so these pushes must keep the order from there: 14 - 5 +
  // 26 leaves 35 messages, codes 5 to 39.
  for (int i = 14; i < 40; ++i) ring.Push(1, i, 0, 0);
  EXPECT_EQ(ring.GetCount(), 35u);
  EXPECT_EQ(PopCodes(ring), Range(5, 40));
  EXPECT_FALSE(ring.Pop(m));
}

TEST(MessageRingTest, ClearStartsOverAtTheFront) {
  MessageRing ring;
  for (int i = 0; i < 20; ++i) ring.Push(1, i, 0, 0);
  ring.Clear();
  EXPECT_EQ(ring.GetCount(), 0u);
  ring.PushMessage(ModuleMessage{1, 77, 5, 6});
  PostedMessage m;
  ASSERT_TRUE(ring.Pop(m));
  EXPECT_EQ(m.message.target, 1);
  EXPECT_EQ(m.message.code, 77);
  EXPECT_EQ(m.message.param, 5);
  EXPECT_EQ(m.message.sender, 6);
}

TEST(MessageRingTest, TakeFromListMovesOnlyTheModulesMessages) {
  PendingList list;
  for (ModuleMessage m :
       {ModuleMessage{1002, 1, 0, 0}, ModuleMessage{1010, 2, 0, 0}, ModuleMessage{1002, 3, 0, 0},
        ModuleMessage{0, 4, 0, 0}, ModuleMessage{1002, 5, 0, 0}, ModuleMessage{1010, 6, 0, 0}})
    list.Push(m);
  EXPECT_EQ(list.size(), 6u);
  MessageRing ring;
  ring.Push(1002, 0, 0, 0);
  // The three messages for 1002 line up behind the 0 already queued. The list keeps the other
  // three, and taking those for 1010 leaves only the one for target 0.
  EXPECT_EQ(ring.TakeFromList(1002, list), 3u);
  EXPECT_EQ(PopCodes(ring), (std::vector<int32_t>{0, 1, 3, 5}));
  EXPECT_EQ(ring.TakeFromList(1002, list), 0u);
  EXPECT_EQ(list.size(), 3u);
  // The other targets' messages wait in their own order.
  std::vector<int32_t> left;
  for (const PostedMessage& m : list.Take(1010)) left.push_back(m.message.code);
  EXPECT_EQ(left, (std::vector<int32_t>{2, 6}));
  EXPECT_EQ(list.CountFor(0), 1u);
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
