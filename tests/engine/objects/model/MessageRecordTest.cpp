#include "engine/objects/model/MessageRecord.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/objects/FakeModules.h"

namespace {

// Keeps every record it is handed.
class RecordingObject : public BaseObject {
 public:
  int32_t HandleMessage(const MessageRecord* record) override {
    received.push_back(*record);
    BaseObject::HandleMessage(record);
    return 7;
  }
  std::vector<MessageRecord> received;
};

bool SameRecord(const MessageRecord& a, const MessageRecord& b) {
  return a.target == b.target && a.message == b.message && a.p1 == b.p1 && a.p2 == b.p2;
}

TEST(MessageRecordTest, InputEventsAreTheirOwnRange) {
  static_assert(EV_INPUT_FIRST == 19840325 && EV_INPUT_LAST == 19840353);
  EXPECT_TRUE(IsInputEvent(EV_FOCUS_LOST));
  EXPECT_FALSE(IsInputEvent(EV_ENABLED));
}

TEST(MessageRecordTest, SubscriptionDeliveryCarriesTheInputStateOnlyWhenP2WasZero) {
  const intptr_t state = 0x1234;
  EXPECT_EQ(MakeSubscriptionDelivery({1, 2, 3, 0}, state).p2, state);
  EXPECT_EQ(MakeSubscriptionDelivery({1, 2, 3, 99}, state).p2, 99);
  EXPECT_EQ(MakeSubscriptionDelivery({1, 2, 3, 0}, state).p1, 3);
}

TEST(MessageRecordTest, DeliveryPathsByHandle) {
  ObjectTestKernel kernel;
  auto* sender = kernel.Make<RecordingObject>();
  auto* target = kernel.Make<RecordingObject>();
  MessageRecord record;
  struct Case {
    const char* what;
    MessageRecord record;
    int32_t sent;
  };
  const Case cases[] = {
      {"live target", {target->GetHandle(), 80000001, 1, 2}, 7},
      {"handle never given", {999, 80000001, 1, 2}, 0},
      {"target 0", {0, 80000001, 1, 2}, 0},
      {"message 0", {target->GetHandle(), 0, 1, 2}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sender->SendMessage(&c.record), c.sent) << c.what;
  ASSERT_EQ(target->received.size(), 1u);

  // A posted record is a copy: changing the caller's record changes nothing.
  MakeMessage(&record, target->GetHandle(), 80000002, 5, 6);
  EXPECT_EQ(sender->PostMessage(&record), 1);
  record.p1 = 55;
  EXPECT_EQ(target->received.size(), 1u);
  kernel.module->Update();
  ASSERT_EQ(target->received.size(), 2u);
  EXPECT_TRUE(SameRecord(target->received[1], {target->GetHandle(), 80000002, 5, 6}));

  // A target deleted before its posted record arrives: nothing is called.
  EXPECT_EQ(sender->PostMessage(MakeMessage(&record, target->GetHandle(), 80000003)), 1);
  kernel.module->Delete(target->GetHandle());
  kernel.module->Update();
  EXPECT_EQ(kernel.module->GetObjectCount(), 1u);

  // Unregistered objects send and post nothing.
  RecordingObject loose;
  EXPECT_EQ(loose.SendMessage(MakeMessage(&record, sender->GetHandle(), 80000001)), 0);
  EXPECT_EQ(loose.PostMessage(&record), 0);
  EXPECT_TRUE(sender->received.empty());
}

TEST(MessageRecordTest, DataMessagesFreeTheirBlockOnce) {
  // LeakSanitizer and AddressSanitizer catch a block kept or freed twice.
  BaseObject object;
  const char text[] = "payload";
  for (int32_t id : {EV_DATA_MESSAGE, EV_DATA_MESSAGE_2}) {
    MessageRecord record{1, id, MakeDataBlock(text, sizeof text), 0};
    EXPECT_EQ(object.HandleMessage(&record), 1);
  }
  MessageRecord empty{1, EV_DATA_MESSAGE, 0, 0};
  EXPECT_EQ(object.HandleMessage(&empty), 1);
}

}  // namespace
