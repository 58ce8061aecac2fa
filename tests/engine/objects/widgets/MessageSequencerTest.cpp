// The message sequencer on the real object module: messages go out one at a
// time in the order posted, each with its own copy of the caller's data, and
// every copy is freed whether it was delivered, dropped with a message whose
// target went, never posted, or still queued when the sequencer goes (the
// ASan build's leak checker sees any that is not).
#include "engine/objects/widgets/MessageSequencer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/module/ObjectModule.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

constexpr int32_t kEnd = 800001;
constexpr int32_t kResult = 800002;

class SequencerTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    sequencer = new MessageSequencer();
    module->AddObject(sequencer, nullptr);
    receiver = Place<RecordingObject>(10, 10, 4, 4);
    receiver->onMessage = [this](const MessageRecord& r) {
      // The copy is the receiver's to read during the call.
      const char* data = reinterpret_cast<const char*>(r.p1);
      got.push_back(std::to_string(r.message - kEnd) + ":" + (data ? std::string(data, size_t(r.p2)) : "-") +
                    ":" + std::to_string(r.p2));
    };
  }
  int32_t Post(int32_t message, const std::string& text) {
    return sequencer->Post(receiver->GetHandle(), message, text.data(), static_cast<uint32_t>(text.size()));
  }

  MessageSequencer* sequencer = nullptr;
  RecordingObject* receiver = nullptr;
  std::vector<std::string> got;
};

TEST_F(SequencerTest, PostsOneAtATimeInOrder) {
  EXPECT_EQ(Post(kEnd, "first"), 1);
  EXPECT_EQ(Post(kResult, "second"), 1);
  EXPECT_EQ(Post(kEnd, "third"), 1);
  EXPECT_TRUE(got.empty()) << "posted, so delivered at the next update";
  Step();
  Step();
  EXPECT_EQ(got, std::vector<std::string>{"0:first:5"});
  EXPECT_EQ(sequencer->SendNext(), 1);
  Step();
  EXPECT_EQ(sequencer->SendNext(), 1);
  Step();
  EXPECT_EQ(got, (std::vector<std::string>{"0:first:5", "1:second:6", "0:third:5"}));
  EXPECT_TRUE(sequencer->IsBusy());
  EXPECT_EQ(sequencer->SendNext(), 0);
  EXPECT_FALSE(sequencer->IsBusy());
  // Idle again: the next one goes out at once.
  Post(kEnd, "fourth");
  Step();
  EXPECT_EQ(got.back(), "0:fourth:6");
}

TEST_F(SequencerTest, MarkBusyHoldsTheNextPost) {
  sequencer->MarkBusy();
  Post(kEnd, "held");
  Step();
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(sequencer->GetQueuedCount(), 1u);
  EXPECT_EQ(sequencer->SendNext(), 1);
  Step();
  EXPECT_EQ(got, std::vector<std::string>{"0:held:4"});
}

TEST_F(SequencerTest, EachMessageCarriesItsOwnCopy) {
  char text[] = "abc";
  sequencer->Post(receiver->GetHandle(), kEnd, text, 3);
  sequencer->Post(receiver->GetHandle(), kEnd, text, 3);
  std::memcpy(text, "xyz", 3);  // the caller's buffer may change or go at once
  sequencer->Post(receiver->GetHandle(), kEnd, nullptr, 0);
  Step();
  sequencer->SendNext();
  Step();
  sequencer->SendNext();
  Step();
  EXPECT_EQ(got, (std::vector<std::string>{"0:abc:3", "0:abc:3", "0:-:0"}));
}

TEST_F(SequencerTest, CopiesAreFreedWhatEverBecomesOfTheirMessages) {
  // To an object that goes before the delivery: dropped, copy freed.
  Post(kEnd, "to a receiver that goes");
  module->RemoveObject(receiver->GetHandle());
  Step();
  // To no object, and with no message id: never posted, copies freed.
  sequencer->SendNext();
  sequencer->Post(0, kEnd, "x", 1);
  sequencer->SendNext();
  sequencer->Post(12345, 0, "y", 1);
  sequencer->SendNext();
  sequencer->Post(12345, kEnd, "to nobody", 9);
  Step();
  // Still queued when the sequencer goes: freed with it.
  sequencer->Post(12345, kEnd, "queued 1", 8);
  sequencer->Post(12345, kEnd, "queued 2", 8);
  EXPECT_EQ(sequencer->GetQueuedCount(), 2u);
  module->RemoveObject(sequencer->GetHandle());
  Step();
  EXPECT_TRUE(got.empty());
}

TEST_F(SequencerTest, AnUnregisteredSequencerFreesWhatItCannotPost) {
  MessageSequencer loose;
  EXPECT_EQ(loose.Post(receiver->GetHandle(), kEnd, "lost", 4), 1);
  EXPECT_EQ(loose.Post(receiver->GetHandle(), kEnd, "queued", 6), 1);
  EXPECT_EQ(loose.SendNext(), 1);
  Step();
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(loose.GetKind(), OBJKIND_CONTROL);
}

}  // namespace
