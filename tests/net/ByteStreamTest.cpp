/*
 * Exercises a byte queue that grows at both ends, is read from the front and can be cut at the
 * back. Small fixed cases pin down return values and capacity steps, then a long random run
 * compares the stream with a plain string after each operation. Moves and swaps are checked last,
 * including reuse of a stream whose storage has gone elsewhere.
 */
#include "net/ByteStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/base/Random.h"

namespace {

// An empty stream is answered without asking for its data pointer.
std::string Held(const CByteStream& s) {
  return s.GetSize() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()) : std::string();
}

TEST(ByteStream, AddsAtBothEndsAndTakesFromTheFront) {
  CByteStream s;
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.Append("world", 5), 5u);
  EXPECT_EQ(s.Prepend("hello ", 6), 6u);
  EXPECT_EQ(Held(s), "hello world");

  char out[16] = {};
  EXPECT_EQ(s.Read(out, 6), 6u);
  EXPECT_EQ(std::string(out, 6), "hello ");
  EXPECT_EQ(Held(s), "world");
  EXPECT_EQ(s.Consume(2), 2u);
  EXPECT_EQ(Held(s), "rld");

  // More than held but within the capacity: only the held bytes.
  EXPECT_EQ(s.Read(out, 100), 3u);
  EXPECT_EQ(std::string(out, 3), "rld");
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST(ByteStream, ReadBeyondTheCapacityReadsNothing) {
  CByteStream s;
  s.Append("abc", 3);
  // Asking for more than is held is cut down to what is there, but asking for more than the
  // capacity is refused outright and leaves the content alone.
  EXPECT_EQ(s.Consume(s.GetCapacity() + 1), 0u);
  EXPECT_EQ(Held(s), "abc");
}

TEST(ByteStream, CapacityComesInWholeKilobytesAndNeverShrinks) {
  CByteStream s;
  // Clearing a new stream already gives it its first kilobyte.
  s.Clear();
  EXPECT_EQ(s.GetCapacity(), 1024u);
  std::string big(5000, 'z');
  for (int i = 0; i < 50; ++i) {
    s.Append(big.data(), big.size());
    EXPECT_EQ(s.GetCapacity() % 1024, 0u);
    EXPECT_GE(s.GetCapacity(), s.GetSize());
  }
  size_t capacity = s.GetCapacity();
  s.Clear();
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetCapacity(), capacity);
}

TEST(ByteStream, ReserveAndAdjustCapacityReportOnlyGrowth) {
  CByteStream s;
  s.Append("keep", 4);
  // Sizes round up to the next multiple of 1024, so 3000 becomes 3072. The new capacity is
  // returned only when it grew; the same request again gives 0.
  EXPECT_EQ(s.Reserve(3000), 3072u);
  EXPECT_EQ(s.Reserve(3000), 0u);
  EXPECT_EQ(Held(s), "keep");
  EXPECT_EQ(s.AdjustCapacity(3), 0u);     // already holds more
  EXPECT_EQ(s.AdjustCapacity(3072), 0u);  // capacity suffices
  // One byte over 3 x 1024 takes a fourth kilobyte.
  EXPECT_EQ(s.AdjustCapacity(3073), 4096u);
  EXPECT_EQ(Held(s), "keep");
}

TEST(ByteStream, KeepsItsBytesInOrderThroughAnyMixOfEndsAndGrowth) {
  // A model string follows every operation; seeded, so a failure repeats.
  plat::Rng rng(11);
  CByteStream s;
  std::string model;
  // Successive pieces use different letters, so bytes that end up in the wrong place differ from
  // the model.
  char next = 'a';
  for (int step = 0; step < 3000; ++step) {
    // Every hundredth step allows a much longer piece, to force growth while data is held.
    std::string piece(1 + rng.Below(step % 100 == 0 ? 5000 : 300), next);
    next = next == 'z' ? 'a' : static_cast<char>(next + 1);
    switch (rng.Below(4)) {
      case 0:
        s.Append(piece.data(), piece.size());
        model += piece;
        break;
      case 1:
        s.Prepend(piece.data(), piece.size());
        model = piece + model;
        break;
      case 2: {
        // The request may exceed what is held, and n is what must then come back. This relies on
        // the request staying within the capacity, beyond which nothing is read.
        size_t n = std::min(piece.size(), model.size());
        std::string out(n, '\0');
        ASSERT_EQ(s.Read(out.data(), piece.size()), n);
        ASSERT_EQ(out, model.substr(0, n));
        model.erase(0, n);
        break;
      }
      default: {
        // Limited to the model's size so that the subtraction below cannot wrap around.
        size_t n = std::min<size_t>(rng.Below(50), model.size());
        s.Resize(model.size() - n);
        model.resize(model.size() - n);
        break;
      }
    }
    ASSERT_EQ(Held(s), model) << step;
    ASSERT_EQ(s.GetCapacity() % 1024, 0u);
  }
}

TEST(ByteStream, AMovedFromStreamIsEmptyAndStillUsable) {
  CByteStream a;
  a.Append("payload", 7);
  CByteStream b(std::move(a));
  EXPECT_EQ(Held(b), "payload");
  EXPECT_EQ(a.GetSize(), 0u);
  EXPECT_EQ(a.GetCapacity(), 0u);
  a.Append("again", 5);  // must not write into storage it gave away
  EXPECT_EQ(Held(a), "again");

  CByteStream c;
  c.Append("old", 3);
  // The target already holds bytes; they must be replaced, not added to.
  c = std::move(b);
  EXPECT_EQ(Held(c), "payload");
  EXPECT_EQ(b.GetCapacity(), 0u);

  c.Swap(a);
  EXPECT_EQ(Held(c), "again");
  EXPECT_EQ(Held(a), "payload");
}

}  // namespace
