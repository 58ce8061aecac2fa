// The message's direct road (stages written straight into the chunk records,
// records decoded where they lie, frames sent as head and chunk) against the
// road through the codec's stages and whole buffers, which the golden tests
// pin: both must give the same bytes and the same messages.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/AesCipher.h"
#include "net/BytePieces.h"
#include "net/CipherKey.h"
#include "net/FrameWriter.h"
#include "net/MessageChunks.h"
#include "net/MessageCodec.h"
#include "net/NetMessage.h"
#include "net/NetPacket.h"
#include "platform/base/Bytes.h"
#include "tests/net/CodecTestSupport.h"

namespace {

// The staged road: plain bytes laid out, the codec's stages, then the split.
CByteStream RecordsThroughStages(const NetMessage& message, const CodecParams& codec, int maxChunk) {
  // The plain form is a 28-byte prefix and then the data: reserved0 at 0, the code at 4, four
  // reserved words at 8, 12, 16 and 20, the data length at 24. These offsets are written out by
  // hand so that the direct encoder is held against an independent layout.
  CByteStream plain;
  plain.Resize(kNetMessagePlainPrefix);
  plat::PutU32(plain.GetData(), 0, message.header.reserved0);
  plat::PutI32(plain.GetData(), 4, message.header.code);
  for (int i = 0; i < 4; ++i) plat::PutU32(plain.GetData(), 8 + 4 * i, message.header.reserved[i]);
  plat::PutI32(plain.GetData(), 24, message.length);
  // A message without data is the prefix alone, and its null data pointer is never handed to
  // Append.
  if (message.length) plain.Append(message.data, static_cast<size_t>(message.length));
  CMessageCodec codecStages(codec.key.data(), codec.keyBits, codec.cipherFlags, codec.compressionFlags);
  // The stages rewrite the stream in place, so the size read for the split below is that of the
  // encoded bytes, not of the plain ones.
  EXPECT_EQ(codecStages.Process(plain, CODEC_ENCODE), 1);
  CByteStream records;
  SplitMessageChunks(plain.GetData(), plain.GetSize(), records, maxChunk);
  return records;
}

// Puts a message info in front of the records, which is the form DecodeNetMessage takes. The id 5
// is there to be found again after decoding.
CByteStream Reassembled(const CByteStream& records) {
  CByteStream buffer;
  buffer.Resize(kNetMessageInfoSize);
  NetMessageInfo info;
  info.messageId = 5;
  PutNetMessageInfo(buffer.GetData(), info);
  if (records.GetSize()) buffer.Append(records.GetData(), records.GetSize());
  return buffer;
}

// Chunk sizes that cut the outer stage prefix (20 bytes), the 48-byte plain
// head and single cipher blocks at every kind of place.
const int kMaxChunks[] = {1, 5, 16, 17, 19, 20, 21, 47, 48, 49, 4000};
// Empty, around one 16-byte cipher block, and long enough for several records. Even 4000 data
// bytes need two records at the 4000 limit, because the prefixes count towards it.
const size_t kDataSizes[] = {0, 1, 15, 16, 17, 100, 4000, 9001};

// Runs each mix of cipher, chunk limit and data size through both encoders. Compression stays off
// here; the decoding test below covers it.
TEST(MessageRoad, EncodesTheBytesOfTheStagedRoad) {
  for (uint32_t cipher : {0u, CODEC_CIPHER_AES}) {
    const CodecParams codec(kTestKey, 128, cipher, 0);
    for (int maxChunk : kMaxChunks) {
      for (size_t size : kDataSizes) {
        auto data = SampleData(size, static_cast<uint32_t>(size + 3));
        NetMessage message = MessageOver(-77, data);
        // A nonzero reserved word makes the bytes differ if the direct road leaves the word out or
        // puts it at another offset.
        message.header.reserved[1] = 0xA5A5A5A5;
        CByteStream direct;
        ASSERT_EQ(EncodeNetMessage(message, codec, maxChunk, direct), 1);
        EXPECT_EQ(ToHex(direct), ToHex(RecordsThroughStages(message, codec, maxChunk)))
            << "cipher " << cipher << " chunk " << maxChunk << " size " << size;
      }
    }
  }
}

TEST(MessageRoad, DecodesRecordsCutAnywhereAsTheStagedRoadDoes) {
  struct Case {
    uint32_t cipher, compression;
  };
  const Case cases[] = {
      {0, 0}, {CODEC_CIPHER_AES, 0}, {0, CODEC_COMPRESS_ZLIB}, {CODEC_CIPHER_AES, CODEC_COMPRESS_ZLIB}};
  // One receiver serves all four senders although its own flags name AES and no compression:
  // decoding has to follow the flags carried in the message, not those of the receiver.
  const CodecParams receiver(kTestKey, 128, CODEC_CIPHER_AES, 0);
  for (const Case& c : cases) {
    const CodecParams sender(kTestKey, 128, c.cipher, c.compression);
    for (int maxChunk : kMaxChunks) {
      for (size_t size : kDataSizes) {
        auto data = SampleData(size, static_cast<uint32_t>(size));
        NetMessage message = MessageOver(4242, data);
        CByteStream records = RecordsThroughStages(message, sender, maxChunk);
        CByteStream buffer = Reassembled(records);
        std::unique_ptr<NetMessageInfo> info;
        NetMessagePtr out;
        // Stops the test on failure, since the lines after it dereference info and out.
        ASSERT_EQ(DecodeNetMessage(buffer.GetData(), buffer.GetSize(), info, out, receiver, maxChunk), 1)
            << c.cipher << "/" << c.compression << " chunk " << maxChunk << " size " << size;
        EXPECT_EQ(info->messageId, 5);
        EXPECT_EQ(out->header.code, 4242);
        ASSERT_EQ(out->length, static_cast<int32_t>(size));
        if (size) {
          EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + size), data);
        }
      }
    }
  }
}

TEST(MessageRoad, RefusesWhatTheStagedRoadRefuses) {
  // Each row damages one word of an AES message of 40 data bytes (cipher
  // prefix at 0, ciphertext from 20) and must fail on both roads.
  std::vector<uint8_t> data = SampleData(40);
  const CodecParams codec(kTestKey, 128, CODEC_CIPHER_AES, 0);
  CByteStream good;
  ASSERT_EQ(EncodeNetMessage(MessageOver(1, data), codec, 4000, good), 1);
  struct Case {
    const char* what;
    size_t offset;  // in the encoded bytes, after the record's length word
    uint32_t value;
  };
  // The plain message is 28 + 40 = 68 bytes, 88 with the inner stage prefix and 96 once filled up
  // to whole cipher blocks. Lengths of 1000 and 48 therefore both contradict what is there.
  const Case cases[] = {
      {"cipher flags unknown", 0, 0x200},
      {"input length above the payload", 4, 1000},
      {"payload length disagrees", 16, 48},
  };
  for (const Case& c : cases) {
    CByteStream bad;
    bad.Append(good.GetData(), good.GetSize());
    // At a limit of 4000 the whole message sits in one record, so skipping its 4-byte length word
    // is enough to turn an offset in the encoded bytes into one in the stream.
    plat::PutU32(bad.GetData(), 4 + c.offset, c.value);
    CByteStream buffer = Reassembled(bad);
    std::unique_ptr<NetMessageInfo> info;
    NetMessagePtr out;
    EXPECT_EQ(DecodeNetMessage(buffer.GetData(), buffer.GetSize(), info, out, codec, 4000), 0) << c.what;
    // A refused message must leave both outputs null, so that a caller cannot pick up half a
    // result.
    EXPECT_EQ(info, nullptr) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    CByteStream joined;
    // The damage lies inside the payload, so joining still succeeds and the refusal has to come
    // from the stages.
    ASSERT_EQ(JoinMessageChunks(bad.GetData(), bad.GetSize(), joined, 4000), 1);
    CMessageCodec stages(codec);
    EXPECT_EQ(stages.Process(joined, CODEC_DECODE), 0) << c.what << " passes the staged road";
  }
  // A receiver without a usable key refuses the cipher stage.
  CByteStream buffer = Reassembled(good);
  std::unique_ptr<NetMessageInfo> info;
  NetMessagePtr out;
  EXPECT_EQ(DecodeNetMessage(buffer.GetData(), buffer.GetSize(), info, out,
                             CodecParams(kTestKey, 100, 0x100, 0), 4000),
            0);
  // A data length word above the bytes there (plain stage, cipher off).
  std::vector<uint8_t> four(4, 9);
  CByteStream plain;
  ASSERT_EQ(EncodeNetMessage(MessageOver(1, four), CodecParams(), 4000, plain), 1);
  // Byte 68 is the data length word: 4 for the record's length, 20 for each of the two stage
  // prefixes, 24 into the plain prefix. It claims 5 bytes where 4 follow.
  plat::PutI32(plain.GetData(), 4 + 20 + 20 + 24, 5);
  buffer = Reassembled(plain);
  EXPECT_EQ(DecodeNetMessage(buffer.GetData(), buffer.GetSize(), info, out, codec, 4000), 0);
}

TEST(RecordCursor, WalksPayloadsSkippingEmptyRecordsAndTrailingBytes) {
  // [2]"ab" [0] [3]"cde" [1]"f" then 3 trailing bytes that join ignores.
  std::vector<uint8_t> records = {2, 0,   0,   0,   'a', 'b', 0, 0, 0,   0, 3, 0, 0,
                                  0, 'c', 'd', 'e', 1,   0,   0, 0, 'f', 9, 9, 9};
  // Here gives the unread rest of the current payload and is empty only at the end. The record of
  // length 0 must therefore be stepped over inside the cursor, or the loop below would stop after
  // "ab".
  RecordCursor<const uint8_t> cursor(records.data(), records.size());
  std::string walked;
  while (!cursor.Here().empty()) {
    walked.push_back(static_cast<char>(cursor.Here()[0]));
    cursor.Advance(1);
  }
  EXPECT_EQ(walked, "abcdef");
  CByteStream joined;
  // The count is of records, not of payloads with bytes in them: the empty one makes it four. The
  // last three bytes are too few for another length word.
  ASSERT_EQ(JoinMessageChunks(records.data(), records.size(), joined, 4000), 4);
  EXPECT_EQ(std::string(joined.GetData(), joined.GetData() + joined.GetSize()), "abcdef");
}

TEST(RunBlocksOverPieces, GivesTheCiphertextOfTheWholeBuffer) {
  // 100 bytes in pieces of 7, 50 and 43 bytes into records of 13 bytes: every
  // block crosses some boundary on one side or the other.
  auto plain = SampleData(100);
  CAesCipher aes;
  ASSERT_EQ(aes.SetKey(kTestKey, 128), 1);
  // 100 bytes are filled up to seven blocks of 16, which is 112.
  std::vector<uint8_t> expected(112);
  size_t expectedLength = expected.size();
  ASSERT_EQ(aes.EncryptEcb(plain.data(), plain.size(), expected.data(), &expectedLength), 1);

  PieceCursor<const uint8_t> in;
  in.Add(plain.data(), 7);
  in.Add(plain.data() + 7, 50);
  in.Add(plain.data() + 57, 43);
  CByteStream records;
  // Eight records of 13 bytes hold 104, and a ninth takes the last 8. The length words are laid
  // out first, so that the cipher only has to fill the payloads between them.
  ASSERT_EQ(LayOutMessageChunks(112, records, 13), 9);
  RecordCursor<uint8_t> out(records.GetData(), records.GetSize());
  // The pieces supply 100 bytes while 112 come out, so the run itself has to add the filling of
  // the last block across a record boundary.
  ASSERT_TRUE(RunBlocksOverPieces(aes, true, in, out, 112));
  CByteStream joined;
  ASSERT_EQ(JoinMessageChunks(records.GetData(), records.GetSize(), joined, 13), 9);
  EXPECT_EQ(ToHex(joined), ToHex(expected.data(), expected.size()));
}

TEST(CipherKey, RefusesKeysAesDoesNotTakeAndSharesOneKeyAcrossThreads) {
  EXPECT_EQ(CCipherKey::Make(nullptr, 128), nullptr);
  // AES takes keys of 128, 192 or 256 bits; 129 shows that a size is not rounded to a near one.
  for (int bits : {0, 64, 100, 129, 512}) EXPECT_EQ(CCipherKey::Make(kTestKey, bits), nullptr) << bits;

  auto key = CCipherKey::Make(kTestKey, 128);
  ASSERT_NE(key, nullptr);
  auto plain = SampleData(4096);
  CAesCipher reference;
  reference.SetKey(kTestKey, 128);
  std::vector<uint8_t> expected(4096);
  // Whole blocks go in and as many bytes come out, with no filling added, so the threads can
  // compare entire 4096-byte buffers.
  ASSERT_EQ(reference.EncryptBlocks(plain.data(), plain.size(), expected.data()), 1);
  // Threads that code at once each need a cipher of their own; a shared one
  // would mix their states.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The captures are references to locals that the threads only read, apart from the atomic
    // counter. Buffers and lengths belong to each thread.
    threads.emplace_back([&] {
      std::vector<uint8_t> sealed(4096), opened(4096);
      for (int round = 0; round < 200; ++round) {
        size_t sealedLength = sealed.size(), openedLength = opened.size();
        // 0x101 encrypts and 0x102 decrypts. The tests stop at the first mismatch, so a round adds
        // at most one to the count.
        if (CCipherStage::Transform(*key, plain.data(), plain.size(), sealed.data(), &sealedLength, 0x101) !=
                1 ||
            sealed != expected ||
            CCipherStage::Transform(*key, sealed.data(), sealed.size(), opened.data(), &openedLength,
                                    0x102) != 1 ||
            opened != plain)
          ++wrong;
      }
    });
  }
  // Joined before the count is read and before the captured locals go out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(FrameWriter, PiecesMakeTheSameFramesAsWholeBuffers) {
  auto data = SampleData(9000);
  CByteStream records;
  ASSERT_EQ(EncodeNetMessage(MessageOver(3, data), CodecParams(kTestKey, 128, 0x100, 0), 4000, records), 1);
  for (bool crc : {false, true}) {
    // Fresh writers for each setting, so that neither road sees anything left over from the other.
    CFrameWriter whole, pieces;
    std::vector<std::string> wholeFrames, pieceFrames;
    ASSERT_EQ(whole.SendFragments(records.GetData(), records.GetSize(), 1, 1, crc,
                                  [&](const CByteStream& frame) {
                                    wholeFrames.push_back(ToHex(frame));
                                    return true;
                                  }),
              1);
    ASSERT_EQ(
        pieces.SendFragmentPieces(records.GetData(), records.GetSize(), 1, 1, crc,
                                  [&](const uint8_t* head, size_t headSize, const uint8_t* chunk, size_t n) {
                                    EXPECT_EQ(headSize, kPacketChunkOffset);
                                    // Hex of the head followed by hex of the chunk equals the hex
                                    // of one joined frame, which lets both lists be compared
                                    // directly.
                                    pieceFrames.push_back(ToHex(head, headSize) + ToHex(chunk, n));
                                    return true;
                                  }),
        1);
    EXPECT_EQ(pieceFrames, wholeFrames);
    // 9000 data bytes become 9028 with the plain prefix, 9048 with the inner stage prefix, 9056 in
    // whole blocks and 9076 with the outer prefix: records of 4000, 4000 and 1076.
    ASSERT_EQ(wholeFrames.size(), 3u);
    for (const std::string& hex : wholeFrames) {
      auto frame = FromHex(hex);
      // The length handed over is 4 less than the frame's size, with and without the CRC.
      EXPECT_EQ(ValidatePacket(frame.data(), static_cast<int32_t>(frame.size() - 4)), 1);
    }
  }
}

}  // namespace
