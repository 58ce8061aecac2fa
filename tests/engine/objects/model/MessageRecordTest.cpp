/*
 * Checks how message records travel between objects: sent records reach the target's handler at
 * once and bring back its result, while posted ones are copied and wait for the module's update.
 * Targets are named by handle, so an unknown or deleted one means that nothing is called.
 * Recording objects registered with a small test kernel keep what they receive, and the tests
 * compare that with what was sent. The last test follows a data block whose address travels in the
 * first parameter while the sender keeps ownership.
 */
#include "engine/objects/model/MessageRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/objects/FakeModules.h"

namespace {

// Keeps every record it is handed.
class RecordingObject : public BaseObject {
 public:
  // Stores a copy, as the pointer need not outlive the call. The base result is dropped for a
  // fixed 7, so a sender that gets 7 back knows this handler ran.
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
  // Both ends belong to the range, which makes 19840353 - 19840325 + 1 = 29 ids.
  static_assert(EV_INPUT_FIRST == 19840325 && EV_INPUT_LAST == 19840353);
  EXPECT_TRUE(IsInputEvent(EV_FOCUS_LOST));
  EXPECT_FALSE(IsInputEvent(EV_ENABLED));
}

TEST(MessageRecordTest, SubscriptionDeliveryCarriesTheInputStateOnlyWhenP2WasZero) {
  const intptr_t state = 0x1234;
  // A second parameter of 0 is filled with the input state; the next line shows that a value such
  // as 99 given by the subscriber is kept.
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
  // Only the first case gets as far as the handler. The others return 0, including message 0 to a
  // live target, so one record in total is received.
  for (const Case& c : cases) EXPECT_EQ(sender->SendMessage(&c.record), c.sent) << c.what;
  ASSERT_EQ(target->received.size(), 1u);

  // A posted record is a copy: changing the caller's record changes nothing.
  MakeMessage(&record, target->GetHandle(), 80000002, 5, 6);
  // The 1 says that the record was accepted, not that it was delivered; the target sees it after
  // Update.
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
  // Just the sender is left, and the update got past the record for the deleted target without
  // calling anything.
  EXPECT_EQ(kernel.module->GetObjectCount(), 1u);

  // Unregistered objects send and post nothing.
  RecordingObject loose;
  // The addressed object is alive and registered, so the 0 comes from the sender having no
  // registration of its own.
  EXPECT_EQ(loose.SendMessage(MakeMessage(&record, sender->GetHandle(), 80000001)), 0);
  EXPECT_EQ(loose.PostMessage(&record), 0);
  EXPECT_TRUE(sender->received.empty());
}

// Reads the text of the data block a data message carries.
class DataReader : public BaseObject {
 public:
  // Copies the text while the message is being handled, because the block may be freed as soon as
  // the send returns. A zero parameter is skipped and adds no text.
  int32_t HandleMessage(const MessageRecord* record) override {
    if ((record->message == EV_DATA_MESSAGE || record->message == EV_DATA_MESSAGE_2) && record->p1)
      texts.emplace_back(reinterpret_cast<const char*>(record->p1));
    return BaseObject::HandleMessage(record);
  }
  std::vector<std::string> texts;
};

TEST(MessageRecordTest, ADataBlockIsReadDuringDeliveryAndFreedOnceByItsOwner) {
  // LeakSanitizer and AddressSanitizer catch a block kept or freed twice.
  ObjectTestKernel kernel;
  auto* sender = kernel.Make<DataReader>();
  auto* parent = kernel.Make<DataReader>();
  auto* first = kernel.Make<DataReader>();
  auto* second = kernel.Make<DataReader>();
  parent->AddChild(first, LINK_MESSAGES);
  parent->AddChild(second, LINK_MESSAGES);
  const char text[] = "payload";
  struct Case {
    const char* what;
    int32_t target;
    int32_t message;
    int32_t sent;
  };
  const Case cases[] = {
      {"a live target", parent->GetHandle(), EV_DATA_MESSAGE, 1},
      {"the second data message", parent->GetHandle(), EV_DATA_MESSAGE_2, 1},
      {"a target that is gone", 999, EV_DATA_MESSAGE, 0},
  };
  for (const Case& c : cases) {
    // The block belongs to this scope and is freed at the end of each pass, whether or not the
    // target exists; the record carries only its address.
    DataBlock block = MakeDataBlock(text, std::strlen(text));
    MessageRecord record{c.target, c.message, DataBlockParam(block), 0};
    EXPECT_EQ(sender->SendMessage(&record), c.sent) << c.what;
  }
  EXPECT_EQ(parent->texts, (std::vector<std::string>{"payload", "payload"}));
  // Forwarded to two children: both read it, and it is still freed once.
  DataBlock block = MakeDataBlock(text, std::strlen(text));
  MessageRecord record{parent->GetHandle(), EV_DATA_MESSAGE, DataBlockParam(block), 0};
  parent->ForwardToChildren(&record);
  // One entry each: the two earlier sends to the parent did not reach the children, only the
  // explicit forward did.
  EXPECT_EQ(first->texts, std::vector<std::string>{"payload"});
  EXPECT_EQ(second->texts, std::vector<std::string>{"payload"});
  MessageRecord empty{parent->GetHandle(), EV_DATA_MESSAGE, 0, 0};
  EXPECT_EQ(parent->HandleMessage(&empty), 1);
  // Null with length 0 still gives a terminated block that reads as an empty string. The temporary
  // lives until the end of the statement, long enough for the copy.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(MakeDataBlock(nullptr, 0).get())), "");
}

}  // namespace
