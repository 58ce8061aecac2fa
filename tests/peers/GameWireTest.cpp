// The stand-in peers' transport: exact bytes of what they write, the frame
// rules they read by, and the limits that keep one connection's input bounded.
#include "tests/peers/GameWire.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"
#include "tests/peers/RequestReader.h"
#include "tests/peers/WireTestSupport.h"

namespace {

using namespace peers;

// Bytes 00 to 0f, so a key used in the wrong order or cut short would change the cipher text.
std::vector<uint8_t> Key() {
  std::vector<uint8_t> key(16);
  for (int i = 0; i < 16; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return key;
}

// Fixed bytes catch a mistake that the encoder and decoder share, which a round trip would hide.
// In the message without a key the outer header says 0x30 = 48 bytes, the inner header of 20 plus
// the plain head of 28, and the code 201001 appears as 29 11 03 00, low byte first. With the key
// the input length stays 0x30 while the payload length becomes 0x40, and the last two cipher
// blocks are equal because ECB turns equal blocks, here all zeros, into equal output.
TEST(GameWire, GoldenBytes) {
  EXPECT_EQ(std::vector<uint8_t>(GreetingBytes().begin(), GreetingBytes().end()),
            Hex("1500000048656c6c6f212047616d65204368616e6e656c2e00"));
  // The version check, no data: compress stage off inside cipher stage off.
  EXPECT_EQ(EncodeMessage({}, 201001, {}), Hex("000000003000000000000000000000003000000000000000"
                                               "1c00000000000000000000001c0000000000000029110300"
                                               "0000000000000000000000000000000000000000"));
  // The same with the key 00 01 .. 0f: 48 bytes get a whole zero block more.
  EXPECT_EQ(EncodeMessage(Key(), 201001, {}),
            Hex("000100003000000000000000000000004000000"
                "08bd7c82bf357e8c6dabdb0b8bbb8b303f0f90c6f4c7a775daf8b6ee826aa637d"
                "c6a13b37878f5b826f4f8162a1c8d879c6a13b37878f5b826f4f8162a1c8d879"));
  const std::vector<uint8_t> encoded = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // One request frame waiting for its answer, CRC over the frame with its
  // flag and CRC words zeroed.
  std::vector<uint8_t> frames;
  int32_t sequence = 0;
  AppendFrames(frames, kFrameMessage, 7, &sequence, encoded, kMaxChunkBytes, false, 1);
  // The first word is 0x42 = 66, the 56 counted head bytes plus 10 chunk bytes. Sequence,
  // fragment, last-fragment mark and expected response are all 1, and the id is 7.
  EXPECT_EQ(frames, Hex("4200000001000000010000000100000095138d630000000000000000070000000100000001000000"
                        "000000000100000000000000000000000a00000000010203040506070809"));
  // A response in two fragments of 6 and 4 bytes, packet numbers 1 and 2.
  frames.clear();
  // AppendFrames counts on from the value it is given, so without this reset the two frames would
  // be numbered 2 and 3.
  sequence = 0;
  AppendFrames(frames, kFrameResponse, 3, &sequence, encoded, 6);
  // The length words are 0x3e = 56 + 6 and 0x3c = 56 + 4; only the second frame has the
  // last-fragment word set.
  EXPECT_EQ(frames, Hex("3e0000000200000001000000010000008a86bd8700000000000000000300000001000000"
                        "00000000000000000000000000000000000000000600000000010203040"
                        "53c000000020000000200000001000000e17e83c200000000000000000300000002000000"
                        "010000000000000000000000000000000000000004000000"
                        "06070809"));
  EXPECT_EQ(sequence, 2);
}

TEST(GameWire, MessagesRoundTripInEveryStageForm) {
  struct Case {
    const char* name;
    std::vector<uint8_t> key;
    EncodeOptions options;
  };
  EncodeOptions compress;
  compress.compress = true;
  EncodeOptions plain;
  plain.plain = true;
  // The last case passes a key but turns the cipher stage off, so it shows that decoding follows
  // the flags in the headers and not the presence of a key.
  const Case cases[] = {
      {"no key", {}, {}}, {"aes", Key(), {}}, {"aes and zlib", Key(), compress}, {"both off", Key(), plain}};
  // 5000 data bytes make 5028 plain bytes and a stage of 5048, which is no multiple of 16. The
  // cipher pads it to 5056, so the round trip also proves that the padding is cut off again. The
  // short repeating pattern gives zlib something to compress.
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedMessage out;
    std::string fault;
    ASSERT_TRUE(DecodeMessage(c.key, EncodeMessage(c.key, 221080, data, c.options), 1 << 16, &out, &fault))
        << fault;
    EXPECT_EQ(out.code, 221080);
    EXPECT_EQ(out.data, data);
  }
}

// A stage header whose claims do not hold is refused; a claim above the limit
// is refused before anything is allocated for it.
TEST(GameWire, BadStagesAreRefused) {
  // Builds a stage by hand, so that its claimed input length can disagree with the payload, which
  // EncodeMessage does only for badStage.
  auto stage = [](uint32_t flags, uint32_t input, std::vector<uint8_t> payload) {
    std::vector<uint8_t> out(20 + payload.size(), 0);
    plat::PutU32(out.data(), 0, flags);
    plat::PutU32(out.data(), 4, input);
    plat::PutU32(out.data(), 16, static_cast<uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + 20);
    return out;
  };
  // A plain head of zeros is a valid message with code 0 and no data. Wrapped below it gives a
  // 48-byte stage, so each case that uses it fails for its one altered word.
  std::vector<uint8_t> plainBytes(28, 0);
  const std::vector<uint8_t> inner = stage(0, 28, plainBytes);
  std::vector<uint8_t> zeros(8 << 20, 0);
  // packedSize goes into compress as the buffer's capacity and comes back as the bytes written,
  // which is why the vector is cut afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(zeros.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, zeros.data(), static_cast<uLong>(zeros.size()));
  packed.resize(packedSize);
  EncodeOptions badStage;
  badStage.badStage = true;
  struct Case {
    const char* name;
    std::vector<uint8_t> encoded;
  };
  // The first case is 20 + 20 + 18 = 58 bytes long. In the first two the outer stage passes and
  // the inner claim, 1 GiB or 8 MiB, exceeds the 1 MiB limit. The badStage case claims 48 + 4096 =
  // 4144 bytes for a payload of 48.
  const Case cases[] = {
      {"58-byte request claiming 1 GiB",
       stage(0, 38, stage(kStageZlib, 1u << 30, std::vector<uint8_t>(18, 0x78)))},
      {"8 MiB of zeros under a 1 MiB limit", stage(0, 0, stage(kStageZlib, 8u << 20, packed))},
      {"cipher stage longer than its payload", EncodeMessage(Key(), 1, {}, badStage)},
      {"cipher payload not whole blocks", stage(kStageAes, 20, std::vector<uint8_t>(30, 0))},
      {"payload length word wrong",
       [&] {
         // The payload really has 48 bytes, so 47 is off by one.
         auto s = stage(0, 48, inner);
         plat::PutU32(s.data(), 16, 47);
         return s;
       }()},
      {"unknown stage flags", stage(0x200, 48, inner)},
      {"message length word wrong",
       [&] {
         auto body = plainBytes;
         // Claims one data byte although nothing follows the 28-byte head.
         plat::PutU32(body.data(), 24, 1);
         return stage(0, 48, stage(0, 28, body));
       }()},
      {"shorter than a message head", stage(0, 40, stage(0, 20, std::vector<uint8_t>(20, 0)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedMessage out;
    std::string fault;
    // A valid key is passed throughout, so the cipher cases cannot fail merely for want of one.
    EXPECT_FALSE(DecodeMessage(Key(), c.encoded, 1 << 20, &out, &fault));
    EXPECT_FALSE(fault.empty());
  }
}

// Frames as the receiving side takes them: one message in progress, a
// fragment of another id or out of order drops it, a broken length word
// ends the stream.
TEST(GameWire, FrameReaderFollowsTheFrameRules) {
  const std::vector<uint8_t> payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Each call numbers its frames from 1 again. That does no harm when results are joined, because
  // FrameReader does not look at the sequence word.
  auto framesOf = [&](int32_t type, int32_t id, size_t chunk) {
    std::vector<uint8_t> out;
    int32_t sequence = 0;
    AppendFrames(out, type, id, &sequence, payload, chunk);
    return out;
  };
  // Frame i of a message cut in pieces of 4 (three frames of 64 bytes).
  auto frame = [&](int32_t id, int i) {
    // `i` counts from 0 while fragments count from 1: frame(5, 0) is fragment 1. Each frame has 60
    // head bytes and 4 chunk bytes.
    std::vector<uint8_t> all = framesOf(kFrameMessage, id, 4);
    return std::vector<uint8_t>(all.begin() + 64 * i, all.begin() + 64 * (i + 1));
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Changes one header word after the CRC was made, so a word covered by the CRC needs the CRC
  // flag cleared if the frame is to get past that check.
  auto mutate = [](std::vector<uint8_t> f, size_t off, uint32_t v) {
    plat::PutU32(f.data(), off, v);
    return f;
  };
  std::vector<uint8_t> noCrc = framesOf(kFrameMessage, 9, 4000);
  plat::PutU32(noCrc.data(), kFrameOffCrcFlag, 0);
  plat::PutU32(noCrc.data(), kFrameOffCrc, 0xDEADBEEF);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> delivered;  // message ids
    size_t faults;
    bool broken;
  };
  // Silent drops count no fault; refused frames and bad length words count one. In the case that
  // drops both, frame(6, 0) ends message 5 and is lost itself, so the rest of message 6 finds
  // nothing begun and only 8 arrives. For type 3 and id 0 the cleared CRC flag makes sure the
  // fault comes from the field check. The length words 56 and 4057 lie just outside the accepted
  // range of 57 to 4056.
  const Case cases[] = {
      {"one message in three fragments", cat({frame(5, 0), frame(5, 1), frame(5, 2)}), {5}, 0, false},
      {"a response apart from messages", framesOf(kFrameResponse, 4, 5), {4}, 0, false},
      {"fragments 2 and 3 without 1",
       cat({frame(5, 1), frame(5, 2), framesOf(kFrameMessage, 6, 4000)}),
       {6},
       0,
       false},
      {"a new message while one is in progress drops both",
       cat({frame(5, 0), frame(6, 0), frame(6, 1), frame(6, 2), framesOf(kFrameMessage, 8, 4000)}),
       {8},
       0,
       false},
      {"a fragment out of order drops the message",
       cat({frame(5, 0), frame(5, 2), frame(5, 1)}),
       {},
       0,
       false},
      {"CRC flag 0 passes whatever the CRC word", noCrc, {9}, 0, false},
      {"a bad CRC is refused, the stream goes on",
       cat({mutate(framesOf(kFrameMessage, 5, 4000), kFrameOffCrc, 1), framesOf(kFrameMessage, 6, 4000)}),
       {6},
       1,
       false},
      {"type 3", mutate(framesOf(3, 5, 4000), kFrameOffCrcFlag, 0), {}, 1, false},
      {"message id 0", mutate(framesOf(kFrameMessage, 0, 4000), kFrameOffCrcFlag, 0), {}, 1, false},
      {"length word 56", mutate(framesOf(kFrameMessage, 5, 4000), 0, 56), {}, 1, true},
      {"length word above 4056", mutate(framesOf(kFrameMessage, 5, 4000), 0, 4057), {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fed a byte at a time and at once: the same outcome.
    for (bool byteWise : {false, true}) {
      // A new reader and Result for each pass, since both the buffered bytes and the broken mark
      // would otherwise carry over.
      FrameReader reader;
      FrameReader::Result result;
      if (byteWise) {
        for (uint8_t b : c.bytes) reader.Feed(&b, 1, &result);
      } else {
        reader.Feed(c.bytes.data(), c.bytes.size(), &result);
      }
      std::vector<int32_t> ids;
      for (const auto& m : result.messages) {
        ids.push_back(m.messageId);
        EXPECT_EQ(m.encoded, payload);
      }
      EXPECT_EQ(ids, c.delivered);
      EXPECT_EQ(result.faults.size(), c.faults);
      EXPECT_EQ(result.broken, c.broken);
      EXPECT_LE(reader.BufferedBytes(), kMaxFrameLength + 4);
    }
  }
}

// However many unfinished messages a client starts, the reader holds one,
// and a message over the limit breaks the stream.
TEST(GameWire, UnfinishedMessagesAreBounded) {
  FrameReader reader(64 << 10);
  FrameReader::Result result;
  for (int32_t id = 1; id <= 2000 && !result.broken; ++id) {
    std::vector<uint8_t> two;
    int32_t sequence = 0;
    // 8000 bytes become two frames of 4060 bytes, so half of the buffer is exactly the first
    // frame.
    AppendFrames(two, kFrameMessage, id, &sequence, std::vector<uint8_t>(8000, 0x5A));
    // Only the first of its two frames: the message never ends.
    reader.Feed(two.data(), two.size() / 2, &result);
    // The reader holds 4000 bytes after an odd id and none after an even one, because the first
    // fragment of the next id drops the message in progress together with itself.
    ASSERT_LE(reader.BufferedBytes(), 2 * (kMaxFrameLength + 4));
  }
  EXPECT_FALSE(result.broken);
  EXPECT_TRUE(result.messages.empty());

  FrameReader capped(64 << 10);
  FrameReader::Result over;
  int32_t sequence = 0;
  std::vector<uint8_t> big;
  // Twenty frames of 4000 bytes. Sixteen of them hold 64000 bytes, and the seventeenth would make
  // 68000, above the cap of 65536.
  AppendFrames(big, kFrameMessage, 9000, &sequence, std::vector<uint8_t>(80000, 1));
  capped.Feed(big.data(), big.size(), &over);
  EXPECT_TRUE(over.broken);
  ASSERT_FALSE(over.faults.empty());
  EXPECT_EQ(over.faults.back(), "message over 65536 bytes");
  // HandleFrame drops the message and Feed then clears its input, including the frames not yet
  // looked at.
  EXPECT_EQ(capped.BufferedBytes(), 0u);
}

TEST(GameWire, RequestReaderChecksTheGreetingThenDecodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> greeting;
    size_t faults;
  };
  std::vector<uint8_t> good(GreetingBytes().begin(), GreetingBytes().end());
  std::vector<uint8_t> bad = good;
  // Index 10 is the blank after "Hello!", which becomes 0. The length word and the total of 25
  // bytes stay as they were, so the first frame still starts at the same place.
  bad[10] ^= 0x20;
  const Case cases[] = {{"good greeting", good, 0}, {"bad greeting", bad, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReader reader(Key(), ReaderLimits{});
    std::vector<uint8_t> bytes = c.greeting;
    int32_t sequence = 0;
    AppendFrames(bytes, kFrameMessage, 1, &sequence, EncodeMessage(Key(), 201001, {}), kMaxChunkBytes, false,
                 1);
    AppendFrames(bytes, kFrameMessage, 2, &sequence,
                 EncodeMessage({}, 201002, {}));  // cipher off: decodes too
    RequestReader::Result result;
    // Ten of the 25 greeting bytes: too few to settle the greeting, so the reader must keep them
    // until the rest comes.
    reader.Feed(bytes.data(), 10, &result);
    EXPECT_FALSE(result.greeted);
    reader.Feed(bytes.data() + 10, bytes.size() - 10, &result);
    EXPECT_TRUE(result.greeted);
    EXPECT_EQ(result.greeting, c.greeting);
    // A wrong greeting is reported as one fault but does not stop the reading: both requests are
    // still expected below.
    EXPECT_EQ(result.faults.size(), c.faults);
    ASSERT_EQ(result.requests.size(), 2u);
    EXPECT_EQ(result.requests[0].code, 201001);
    EXPECT_EQ(result.requests[0].responseExpected, 1);
    EXPECT_EQ(result.requests[1].code, 201002);
    EXPECT_EQ(result.requests[1].responseExpected, 0);
  }
}

}  // namespace
