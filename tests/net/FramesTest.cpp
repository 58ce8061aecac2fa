/*
 * Tests the framing layer in both directions: bytes cut into frames and joined into messages, and
 * messages split into numbered frames. On the receiving side, a test appends bytes to a
 * CPacketReceiver and calls ProcessFrames, which hands completed buffers to a PacketDelivery
 * written by the test and returns 1, or 0 on a fault. MakeFrame supplies the input frames, well
 * formed or with a chosen fault. On the sending side, CFrameWriter passes finished frames to a
 * sink, which either records them or feeds them straight into a receiver.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "net/FrameWriter.h"
#include "net/MessageChunks.h"
#include "net/NetMessage.h"
#include "net/NetPacket.h"
#include "net/PacketReceiver.h"
#include "platform/base/Bytes.h"
#include "platform/base/Random.h"
#include "tests/net/CodecTestSupport.h"

namespace {

// How a test frame carries its CRC.
enum class Crc { kNone, kGood, kGarbageFlagOff, kBad, kOverFlagWord };

// The defaults make a valid frame holding a whole one-fragment message, so a test changes just the
// fields it is about. Tests also fill the struct by position, as in {NETPACKET_MESSAGE, id,
// fragment, last, chunk, crc}, so the order of the members matters.
struct FrameFields {
  int32_t type = NETPACKET_MESSAGE;
  int32_t id = 1;
  int32_t fragment = 1;
  int32_t last = 1;
  std::string chunk = "abc";
  Crc crc = Crc::kNone;
  int32_t responseExpected = 0;
  int64_t chunkLengthWord = -1;  // -1: the true length
};

// Lays a frame out from the table of offsets, independently of the library.
std::vector<uint8_t> MakeFrame(const FrameFields& f) {
  // The header takes 60 bytes. The length word at 0 leaves out its own four, so it holds 56 plus
  // the chunk size: for "abc", 59 in a frame of 63 bytes.
  std::vector<uint8_t> frame(60 + f.chunk.size(), 0);
  uint8_t* p = frame.data();
  plat::PutU32(p, 0, static_cast<uint32_t>(56 + f.chunk.size()));
  plat::PutI32(p, 4, f.type);
  plat::PutI32(p, 8, 99);  // the sequence is not read
  plat::PutI32(p, 28, f.id);
  plat::PutI32(p, 32, f.fragment);
  plat::PutI32(p, 36, f.last);
  plat::PutI32(p, 44, f.responseExpected);
  plat::PutU32(p, 56,
               f.chunkLengthWord < 0 ? static_cast<uint32_t>(f.chunk.size())
                                     : static_cast<uint32_t>(f.chunkLengthWord));
  std::copy(f.chunk.begin(), f.chunk.end(), frame.begin() + 60);
  switch (f.crc) {
    case Crc::kNone:
      break;
    case Crc::kGood:
      // The CRC is taken over the frame while the words at 12 and 16 are still zero, so it must be
      // computed before the flag is set.
      plat::PutU32(p, 16, static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(frame.size()))));
      plat::PutU32(p, 12, 1);
      break;
    case Crc::kGarbageFlagOff:
      plat::PutU32(p, 16, 0xDEADBEEF);
      break;
    case Crc::kBad:
      plat::PutU32(p, 16, static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(frame.size()))) ^ 1);
      plat::PutU32(p, 12, 1);
      break;
    case Crc::kOverFlagWord:
      // The same two steps in the other order: the CRC now covers a flag word of 1, and the
      // receiver, which counts that word as zero, must refuse the frame.
      plat::PutU32(p, 12, 1);
      plat::PutU32(p, 16, static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(frame.size()))));
      break;
  }
  return frame;
}

// Records every delivered buffer as "M<id>:<chunk bytes>" or "R<id>:...".
class RecordingDelivery : public PacketDelivery {
 public:
  int DeliverMessage(const uint8_t* buffer, size_t length) override { return Record('M', buffer, length); }
  int DeliverResponse(const uint8_t* buffer, size_t length) override { return Record('R', buffer, length); }

  std::vector<std::string> delivered;
  std::vector<NetMessageInfo> infos;

 private:
  // A delivered buffer is a NetMessageInfo followed by records, each a four-byte length and a
  // chunk. Joining the records gives back the text that the script put into its frames.
  int Record(char kind, const uint8_t* buffer, size_t length) {
    EXPECT_GE(length, kNetMessageInfoSize);
    NetMessageInfo info;
    plat::ByteReader reader(buffer, length);
    EXPECT_TRUE(ReadNetMessageInfo(reader, &info));
    CByteStream joined;
    JoinMessageChunks(buffer + kNetMessageInfoSize, length - kNetMessageInfoSize, joined, 4000);
    std::string text = joined.GetSize()
                           ? std::string(reinterpret_cast<const char*>(joined.GetData()), joined.GetSize())
                           : "";
    delivered.push_back(kind + std::to_string(info.messageId) + ":" + text);
    infos.push_back(info);
    return 1;
  }
};

// One move of a script: either a response id to expect or bytes to receive. Only the second kind
// adds a result, so Expect(5), Resp(4, ...), Resp(5, ...) has three steps and two results.
struct Step {
  bool expect = false;  // register an expectation instead of receiving a frame
  int32_t expectId = 0;
  std::vector<uint8_t> bytes;
};

Step Msg(int32_t id, int32_t fragment, int32_t last, std::string chunk, Crc crc = Crc::kNone) {
  return {false, 0, MakeFrame({NETPACKET_MESSAGE, id, fragment, last, std::move(chunk), crc})};
}
Step Resp(int32_t id, int32_t fragment, int32_t last, std::string chunk) {
  return {false, 0, MakeFrame({NETPACKET_RESPONSE, id, fragment, last, std::move(chunk)})};
}
Step Frame(const FrameFields& fields) {
  return {false, 0, MakeFrame(fields)};
}
Step Expect(int32_t id) {
  return {true, id, {}};
}

// What a script must lead to. expectedAfter is the response id still awaited at the end; 0 means
// none, which is also the state of a receiver that was never told to expect one.
struct Script {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> results;  // ProcessFrames per frame step
  std::vector<std::string> delivered;
  int32_t expectedAfter = 0;  // a completed response ends its expectation
};

TEST(FrameScripts, DeliverMessagesAndRaiseFaults) {
  FrameFields typeThree, idZero, negativeId, fragmentZero, badChunkWord, shortest, longest, tooLong;
  typeThree.type = 3;
  idZero.id = 0;
  negativeId.id = -4;
  fragmentZero.fragment = 0;
  badChunkWord.chunkLengthWord = 2;
  shortest.chunk = "z";
  longest.chunk = std::string(4000, 'L');
  tooLong.chunk = std::string(4001, 'T');
  // A header with no chunk behind it: the length word says 56, one less than the smallest valid
  // value.
  std::vector<uint8_t> length56(60, 0);
  plat::PutU32(length56.data(), 0, 56);

  // Lost pieces are treated differently by kind. A message fragment that does not fit is dropped
  // quietly with result 1: in the foreign id case, fragment 1 of message 6 breaks off message 5
  // and is itself lost, and fragment 2 of message 5 then continues nothing. A response fragment
  // that leaves a gap, is newer than the awaited id or comes when none is awaited gives 0, while
  // an older or repeated one gives 1 and is ignored.
  const Script scripts[] = {
      {"one fragment", {Msg(1, 1, 1, "abc")}, {1}, {"M1:abc"}},
      {"three fragments",
       {Msg(2, 1, 0, "ab"), Msg(2, 2, 0, "cd"), Msg(2, 3, 1, "ef")},
       {1, 1, 1},
       {"M2:abcdef"}},
      {"stray fragments 2 and 3, then a whole message",
       {Msg(3, 2, 0, "x"), Msg(3, 3, 1, "y"), Msg(4, 1, 1, "ok")},
       {1, 1, 1},
       {"M4:ok"}},
      {"a foreign id in the middle discards both",
       {Msg(5, 1, 0, "a"), Msg(6, 1, 1, "b"), Msg(5, 2, 1, "c")},
       {1, 1, 1},
       {}},
      {"a gap drops the message",
       {Msg(5, 1, 0, "a"), Msg(5, 3, 1, "c"), Msg(7, 1, 1, "d")},
       {1, 1, 1},
       {"M7:d"}},
      {"a response when none is expected", {Resp(1, 1, 1, "r")}, {0}, {}},
      {"an older response is ignored",
       {Expect(5), Resp(4, 1, 1, "old"), Resp(5, 1, 1, "new")},
       {1, 1},
       {"R5:new"},
       0},
      {"a newer response is a fault and clears the expectation",
       {Expect(5), Resp(6, 1, 1, "x"), Resp(5, 1, 1, "y")},
       {0, 0},
       {},
       0},
      {"a repeated response fragment is ignored",
       {Expect(7), Resp(7, 1, 0, "ab"), Resp(7, 1, 0, "ab"), Resp(7, 2, 1, "cd")},
       {1, 1, 1},
       {"R7:abcd"},
       0},
      {"a gap in a response is a fault", {Expect(7), Resp(7, 2, 1, "cd")}, {0}, {}, 0},
      {"a stale fragment never reaches a newer expectation",
       {Expect(5), Resp(5, 1, 0, "old"), Expect(6), Resp(5, 2, 1, "late"), Resp(6, 1, 1, "mine")},
       {1, 1, 1},
       {"R6:mine"},
       0},
      {"messages and responses interleave",
       {Expect(9), Msg(3, 1, 0, "m1"), Resp(9, 1, 0, "r1"), Msg(3, 2, 1, "m2"), Resp(9, 2, 1, "r2")},
       {1, 1, 1, 1},
       {"M3:m1m2", "R9:r1r2"},
       0},
      {"bad CRC with the flag on",
       {Msg(1, 1, 1, "abc", Crc::kBad), Msg(2, 1, 1, "next")},
       {0, 1},
       {"M2:next"}},
      {"CRC computed over the set flag word", {Msg(1, 1, 1, "abc", Crc::kOverFlagWord)}, {0}, {}},
      {"good CRC", {Msg(1, 1, 1, "abc", Crc::kGood)}, {1}, {"M1:abc"}},
      {"garbage CRC with the flag off", {Msg(1, 1, 1, "abc", Crc::kGarbageFlagOff)}, {1}, {"M1:abc"}},
      {"length 56", {{false, 0, length56}, Msg(2, 1, 1, "after")}, {0, 1}, {"M2:after"}},
      {"length 57", {Frame(shortest)}, {1}, {"M1:z"}},
      {"length 4056", {Frame(longest)}, {1}, {"M1:" + std::string(4000, 'L')}},
      {"length 4057", {Frame(tooLong)}, {0}, {}},
      {"a type other than message and response", {Frame(typeThree)}, {0}, {}},
      {"message id 0", {Frame(idZero)}, {0}, {}},
      {"negative message id", {Frame(negativeId)}, {0}, {}},
      {"fragment 0", {Frame(fragmentZero)}, {0}, {}},
      {"chunk length word disagrees with the frame", {Frame(badChunkWord)}, {0}, {}},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    CPacketReceiver receiver;
    RecordingDelivery delivery;
    std::vector<int> results;
    for (const auto& step : script.steps) {
      if (step.expect) {
        receiver.Responses().ExpectResponse(step.expectId);
        continue;
      }
      // Each frame goes in whole and is processed before the next, so results[i] belongs to the
      // i-th frame of the script.
      receiver.Append(step.bytes.data(), step.bytes.size());
      results.push_back(receiver.ProcessFrames({}, delivery));
    }
    EXPECT_EQ(results, script.results);
    EXPECT_EQ(delivery.delivered, script.delivered);
    // Starting at -1 shows whether the call really writes its outputs, since 0 is a valid answer.
    int32_t expected = -1, last = -1;
    receiver.Responses().GetExpectedResponse(&expected, &last);
    EXPECT_EQ(expected, script.expectedAfter);
    EXPECT_EQ(receiver.Cutter().GetBuffered(), 0u);
  }
}

// The length word alone decides, without waiting for the rest of the frame. Valid values run from
// 57 to 4056, so 56 and 4057 are the nearest wrong ones, and 0x7FFFFFFF would overflow a signed
// 32-bit sum once the word's own four bytes were added.
TEST(FrameCutter, ABadLengthWordFaultsAsSoonAsItArrives) {
  for (int32_t length : {0, -1, 24, 56, 4057, 0x7FFFFFFF}) {
    CPacketReceiver receiver;
    RecordingDelivery delivery;
    uint8_t word[6];
    plat::PutI32(word, 0, length);
    receiver.Append(word, 4);
    EXPECT_EQ(receiver.ProcessFrames({}, delivery), 0) << length;
    EXPECT_EQ(receiver.Cutter().GetBuffered(), 0u) << "bad bytes stay to fault again";
    EXPECT_EQ(receiver.ProcessFrames({}, delivery), 1);
  }
}

// An unfinished frame gives 1 and stays buffered until the rest arrives. Frames run from 97 bytes
// (60 + 37) to 800 (60 + 740), so pieces of up to about 700 bytes can end inside a header or a
// chunk, or hold several frames.
TEST(FrameCutter, FramesWaitUntilWholeAndSurviveAnySplit) {
  std::vector<uint8_t> stream;
  for (int id = 1; id <= 20; ++id) {
    auto frame = MakeFrame(
        {NETPACKET_MESSAGE, id, 1, 1, std::string(static_cast<size_t>(id * 37), 'a' + id % 26), Crc::kGood});
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  plat::Rng rng(5);
  for (int round = 0; round < 20; ++round) {
    CPacketReceiver receiver;
    RecordingDelivery delivery;
    for (size_t at = 0; at < stream.size();) {
      size_t n = std::min<size_t>(stream.size() - at, 1 + rng.Below(round < 2 ? 1 : 700));
      receiver.Append(stream.data() + at, n);
      at += n;
      ASSERT_EQ(receiver.ProcessFrames({}, delivery), 1);
    }
    ASSERT_EQ(delivery.delivered.size(), 20u);
    EXPECT_EQ(delivery.delivered[19], "M20:" + std::string(740, 'a' + 20));
  }
}

TEST(FrameCutter, AFaultDropsOnlyItsFrameAndTheRestWaitsForTheNextRead) {
  CPacketReceiver receiver;
  RecordingDelivery delivery;
  auto bad = MakeFrame({NETPACKET_MESSAGE, 1, 1, 1, "bad", Crc::kBad});
  auto good = MakeFrame({NETPACKET_MESSAGE, 2, 1, 1, "good"});
  receiver.Append(bad.data(), bad.size());
  receiver.Append(good.data(), good.size());
  // ProcessFrames returns at the fault, although the good frame is already buffered behind it. The
  // second call delivers that frame with no new Append.
  EXPECT_EQ(receiver.ProcessFrames({}, delivery), 0);
  EXPECT_EQ(receiver.Cutter().GetBuffered(), good.size());
  EXPECT_TRUE(delivery.delivered.empty());
  EXPECT_EQ(receiver.ProcessFrames({}, delivery), 1);
  EXPECT_EQ(delivery.delivered, std::vector<std::string>{"M2:good"});
}

TEST(PacketReceiver, TheBufferIsHeadedByTheConnectionStateOfTheFirstFragment) {
  CPacketReceiver receiver;
  RecordingDelivery delivery;
  // The fragments differ in responseExpected and, through the state given to ProcessFrames, in
  // connectionId (7, then 8). The info must keep 1 and 7, the values from fragment 1, even though
  // the message completes with fragment 2.
  auto first = MakeFrame({NETPACKET_MESSAGE, 4, 1, 0, "a", Crc::kNone, 1});
  auto second = MakeFrame({NETPACKET_MESSAGE, 4, 2, 1, "b", Crc::kNone, 0});
  receiver.Append(first.data(), first.size());
  receiver.ProcessFrames({33, 7}, delivery);
  receiver.Append(second.data(), second.size());
  receiver.ProcessFrames({33, 8}, delivery);
  ASSERT_EQ(delivery.infos.size(), 1u);
  EXPECT_EQ(delivery.infos[0].socket, 33u);
  EXPECT_EQ(delivery.infos[0].messageId, 4);
  EXPECT_EQ(delivery.infos[0].responseExpected, 1);
  EXPECT_EQ(delivery.infos[0].connectionId, 7);
}

TEST(PacketReceiver, AMessagePastTheSizeLimitIsRefused) {
  CPacketReceiver receiver;
  RecordingDelivery delivery;
  std::string chunk(4000, 'x');
  int result = 1;
  int32_t fragment = 1;
  // Each fragment adds 4004 bytes to the buffer, a four-byte length and 4000 chunk bytes. None is
  // marked last, so the message never completes and just grows; the loop ends at the refusal, or a
  // little past the limit if there is none.
  for (size_t total = 0; result && total <= kMaxNetMessageBytes + 4000; total += 4004, ++fragment) {
    auto frame = MakeFrame({NETPACKET_MESSAGE, 1, fragment, 0, chunk});
    receiver.Append(frame.data(), frame.size());
    result = receiver.ProcessFrames({}, delivery);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(receiver.Messages().GetMessageInProgress(), 0);
}

// Decodes every delivered response as the connection does (no cipher).
class DecodingDelivery : public PacketDelivery {
 public:
  int DeliverMessage(const uint8_t*, size_t) override { return 0; }
  int DeliverResponse(const uint8_t* buffer, size_t length) override {
    std::unique_ptr<NetMessageInfo> info;
    NetMessagePtr message;
    if (!DecodeNetMessage(buffer, length, info, message, CodecParams(), 4000)) return 0;
    codes.push_back(message->header.code);
    return 1;
  }
  std::vector<int32_t> codes;
};

// A response that completed, or failed to decode, ends its expectation: a
// later fragment of the same id starts nothing, even one the peer shaped so
// that its chunk bytes would read as a whole message.
TEST(ResponseReassembler, AFinishedResponseAcceptsNoLaterFragment) {
  std::vector<uint8_t> data = {1, 2, 3};
  CByteStream records;
  ASSERT_EQ(EncodeNetMessage(MessageOver(666, data), CodecParams(), 4000, records), 1);
  // Fragment 2's record [u32 n][chunk] would head the buffer: its word and the
  // first 20 chunk bytes stand where the message info is read, the records of
  // a forged message follow.
  std::string forged(20, 'i');
  forged.append(reinterpret_cast<const char*>(records.GetData()), records.GetSize());
  struct Case {
    const char* name;
    std::string first;  // fragment 1, the last fragment of its response
  };
  std::string good(reinterpret_cast<const char*>(records.GetData()), records.GetSize());
  const Case cases[] = {{"after a fragment that does not decode", "junk"},
                        {"after a response that decoded", good}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPacketReceiver receiver;
    DecodingDelivery delivery;
    receiver.Responses().ExpectResponse(7);
    auto first = MakeFrame({NETPACKET_RESPONSE, 7, 1, 1, c.first});
    receiver.Append(first.data(), first.size());
    // 1 is expected in both cases: a buffer that the delivery cannot decode is not a fault of the
    // frame.
    EXPECT_EQ(receiver.ProcessFrames({}, delivery), 1);
    size_t decoded = delivery.codes.size();
    int32_t id = -1, last = -1;
    receiver.Responses().GetExpectedResponse(&id, &last);
    EXPECT_EQ(id, 0) << "the response ended its expectation";
    // The id is the one just answered and the fragment number is the next in turn, so only the
    // ended expectation can make this a fault.
    auto second = MakeFrame({NETPACKET_RESPONSE, 7, 2, 1, forged});
    receiver.Append(second.data(), second.size());
    EXPECT_EQ(receiver.ProcessFrames({}, delivery), 0) << "a fragment that continues nothing is a fault";
    EXPECT_EQ(delivery.codes.size(), decoded) << "no response made of fragment 2 alone";
  }
}

// ClearIfExpected runs the callback and ends the expectation when the ids match; otherwise it does
// neither and returns false. After the match for 5, a second 5 finds nothing, and 0 does not match
// the cleared state although GetExpectedResponse reports 0 for it.
TEST(ResponseReassembler, ADeliveryStoresOnlyWhileItsIdIsStillExpected) {
  CResponseReassembler responses;
  responses.ExpectResponse(5);
  int stored = 0;
  EXPECT_FALSE(responses.ClearIfExpected(4, [&] { ++stored; }));
  EXPECT_TRUE(responses.ClearIfExpected(5, [&] { ++stored; }));
  EXPECT_FALSE(responses.ClearIfExpected(5, [&] { ++stored; }));
  EXPECT_FALSE(responses.ClearIfExpected(0, [&] { ++stored; }));
  EXPECT_EQ(stored, 1);
  int32_t id = -1, last = -1;
  responses.GetExpectedResponse(&id, &last);
  EXPECT_EQ(id, 0);
}

// Collects the frames a writer sends.
struct SentFrames {
  std::vector<std::vector<uint8_t>> frames;
  // Index of the first frame to refuse. A refused frame is not stored, so the count stays there
  // and every later one is refused too; SIZE_MAX is never reached.
  size_t failAt = SIZE_MAX;
  // The sink holds a pointer to this object, which must outlive it and stay in place.
  CFrameWriter::FrameSink Sink() {
    return [this](const CByteStream& frame) {
      if (frames.size() == failAt) return false;
      frames.push_back(Bytes(frame));
      return true;
    };
  }
};

TEST(FrameWriter, BuildsTheKnownFrameOfAChunk) {
  NetPacketHeader header;
  header.type = NETPACKET_MESSAGE;
  header.sequence = 9;
  header.messageId = 7;
  header.fragment = 2;
  CByteStream frame;
  ASSERT_EQ(BuildPacket(reinterpret_cast<const uint8_t*>("abc"), 3, header, true, frame), 1);
  // The words are little-endian: 3b000000 is 59, the 56 header bytes after the length word plus
  // the three of "abc".
  EXPECT_EQ(ToHex(frame),
            "3b000000"  // L = 59
            "01000000"
            "09000000"  // type, sequence
            "01000000"
            "deedfd89"  // CRC flag, CRC
            "00000000"
            "00000000"  // reserved
            "07000000"
            "02000000"
            "00000000"  // message id, fragment, not last
            "00000000"
            "00000000"
            "00000000"
            "00000000"
            "03000000"
            "616263");
  // ValidatePacket takes the value of the length word, 59, not the 63 bytes of the whole frame.
  EXPECT_EQ(ValidatePacket(frame.GetData(), 59), 1);
}

TEST(FrameWriter, TheFirstRequestGoesOutAsTheKnownFrame) {
  std::vector<uint8_t> none;
  CByteStream records;
  ASSERT_EQ(EncodeNetMessage(MessageOver(201001, none), CodecParams(kTestKey, 128, 0x100, 0), 4000, records),
            1);
  CFrameWriter writer;
  SentFrames sent;
  int32_t id = writer.NextMessageId();
  ASSERT_EQ(writer.SendFragments(records.GetData(), records.GetSize(), id, 1, true, sent.Sink()), 1);
  ASSERT_EQ(sent.frames.size(), 1u);
  // 0x8c is 140, the 144 bytes of the frame less the length word; 0x54 is 84, the chunk behind the
  // 60-byte header.
  EXPECT_EQ(sent.frames[0].size(), 144u);
  EXPECT_EQ(ToHex(sent.frames[0].data(), sent.frames[0].size()),
            "8c000000"
            "01000000"
            "01000000"
            "01000000"
            "5eba4c6d"
            "00000000"
            "00000000"
            "01000000"
            "01000000"
            "01000000"
            "00000000"
            "01000000"
            "00000000"
            "00000000"
            "54000000"
            "00010000300000000000000000000000"
            "40000000"
            "8bd7c82bf357e8c6dabdb0b8bbb8b303f0f90c6f4c7a775daf8b6ee826aa637d"
            "c6a13b37878f5b826f4f8162a1c8d879c6a13b37878f5b826f4f8162a1c8d879");
}

TEST(FrameWriter, NumbersMessagesFragmentsAndPackets) {
  CFrameWriter writer;
  SentFrames sent;
  auto data = SampleData(9000);
  CByteStream records;
  // 100 bytes make one record; 9000 make three, of 4000, 4000 and 1000. The second split replaces
  // what records held, so four frames go out in all.
  ASSERT_EQ(SplitMessageChunks(data.data(), 100, records, 4000), 1);
  ASSERT_EQ(writer.SendFragments(records.GetData(), records.GetSize(), writer.NextMessageId(), 0, true,
                                 sent.Sink()),
            1);
  ASSERT_EQ(SplitMessageChunks(data.data(), data.size(), records, 4000), 3);
  ASSERT_EQ(writer.SendFragments(records.GetData(), records.GetSize(), writer.NextMessageId(), 1, true,
                                 sent.Sink()),
            1);
  ASSERT_EQ(sent.frames.size(), 4u);
  struct Expected {
    int32_t sequence, messageId, fragment, last;
  };
  // The sequence counts frames across messages, while the fragment number starts again at 1 with
  // each message id and only the final fragment is marked last.
  const Expected expected[] = {{1, 1, 1, 1}, {2, 2, 1, 0}, {3, 2, 2, 0}, {4, 2, 3, 1}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& frame = sent.frames[i];
    NetPacketHeader header;
    ASSERT_TRUE(GetPacketHeader(frame.data(), frame.size(), &header)) << i;
    EXPECT_EQ(header.sequence, expected[i].sequence) << i;
    EXPECT_EQ(header.messageId, expected[i].messageId) << i;
    EXPECT_EQ(header.fragment, expected[i].fragment) << i;
    EXPECT_EQ(header.lastFragment, expected[i].last) << i;
    EXPECT_EQ(header.responseExpected, i == 0 ? 0 : 1) << i;
    // Each fragment carries its own CRC, none left over from the one before.
    EXPECT_EQ(ValidatePacket(frame.data(), plat::GetI32(frame.data(), 0)), 1) << i;
  }
}

TEST(FrameWriter, StopsAtAFailedSendOrABrokenRecord) {
  auto data = SampleData(12000);
  CByteStream records;
  SplitMessageChunks(data.data(), data.size(), records, 4000);
  CFrameWriter writer;
  SentFrames sent;
  sent.failAt = 1;
  EXPECT_EQ(writer.SendFragments(records.GetData(), records.GetSize(), 1, 0, false, sent.Sink()), 0);
  EXPECT_EQ(sent.frames.size(), 1u);

  // Four bytes or fewer after a record are no record: that record is the last.
  std::vector<uint8_t> trailing = {2, 0, 0, 0, 'h', 'i', 3, 0, 0, 0};
  SentFrames two;
  EXPECT_EQ(writer.SendFragments(trailing.data(), trailing.size(), 4, 0, false, two.Sink()), 1);
  ASSERT_EQ(two.frames.size(), 1u);
  NetPacketHeader last;
  ASSERT_TRUE(GetPacketHeader(two.frames[0].data(), two.frames[0].size(), &last));
  EXPECT_EQ(last.lastFragment, 1);

  SentFrames none;
  // Nothing but a length word: no record, so nothing to send, and still a success.
  uint8_t tiny[4] = {1, 0, 0, 0};
  EXPECT_EQ(writer.SendFragments(tiny, sizeof tiny, 2, 0, false, none.Sink()), 1);
  EXPECT_TRUE(none.frames.empty());
  // The length claims nine bytes where four follow, which is a failure before anything is sent.
  uint8_t overrun[8] = {9, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(writer.SendFragments(overrun, sizeof overrun, 3, 0, false, none.Sink()), 0);
  EXPECT_TRUE(none.frames.empty());
}

TEST(FrameWriter, MessagesCrossTheFramesWhole) {
  for (size_t size : {0, 4001, 100000}) {
    auto data = SampleData(size, 3);
    CByteStream records;
    ASSERT_EQ(
        EncodeNetMessage(MessageOver(42, data), CodecParams(kTestKey, 128, 0x100, 0x400), 4000, records), 1);
    CFrameWriter writer;
    CPacketReceiver receiver;
    struct Decoding : PacketDelivery {
      NetMessagePtr message;
      int DeliverMessage(const uint8_t* buffer, size_t length) override {
        std::unique_ptr<NetMessageInfo> info;
        // The last parameter is 0 here and 0x400 in the encoder; decoding must work without the
        // two agreeing.
        return DecodeNetMessage(buffer, length, info, message, CodecParams(kTestKey, 128, 0x100, 0), 4000);
      }
      int DeliverResponse(const uint8_t*, size_t) override { return 0; }
    } decoding;
    // Each frame is received inside the send callback, so a fault on the receiving side returns
    // false and makes SendFragments fail.
    ASSERT_EQ(writer.SendFragments(records.GetData(), records.GetSize(), writer.NextMessageId(), 0, true,
                                   [&](const CByteStream& frame) {
                                     receiver.Append(frame.GetData(), frame.GetSize());
                                     return receiver.ProcessFrames({}, decoding) == 1;
                                   }),
              1);
    ASSERT_TRUE(decoding.message) << size;
    ASSERT_EQ(decoding.message->length, static_cast<int32_t>(size));
    // An empty message has no bytes to compare, so its data pointer is not touched.
    if (size) {
      EXPECT_EQ(std::vector<uint8_t>(decoding.message->data, decoding.message->data + size), data);
    }
  }
}

}  // namespace
