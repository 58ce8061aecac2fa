/*
 * Checks the message pipeline from its primitives up: checksum, block cipher, cipher stage,
 * compression, chunk records, then whole encoding and decoding. A message's plain bytes go through
 * the compress stage and then the cipher stage, each putting a 20-byte header in front, and are
 * cut into length-prefixed chunk records for framing. Decoding takes a 24-byte info prefix, joins
 * the records behind it and undoes the stages in reverse, guided by their headers. The stages
 * report success as 1 and refusal as 0.
 */
#include "net/MessageCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/AesCipher.h"
#include "net/CipherStage.h"
#include "net/CompressStage.h"
#include "net/FrameWriter.h"
#include "net/MessageChunks.h"
#include "net/NetMessage.h"
#include "net/NetPacket.h"
#include "platform/base/Bytes.h"
#include "tests/net/CodecTestSupport.h"

namespace {

// CRC-32's published check value pins the polynomial, start value and final inversion without
// leaning on zlib.
TEST(Crc32, IsTheStandardReflectedCrc) {
  const std::string check = "123456789";
  EXPECT_EQ(ComputeCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

// Short runs take a table loop of their own and long ones zlib: both must
// give zlib's CRC at every length around the switch and every start within
// a word, for a frame's head as for the whole frame.
TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
  std::vector<uint8_t> bytes(1200);
  uint32_t x = 12345;
  for (auto& b : bytes) {
    // The fixed start value makes the bytes the same on each run. The middle bits are taken
    // because the low bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  for (size_t start = 0; start < 8; ++start)
    for (size_t size = 0; size <= 600; ++size) {
      const uint8_t* data = bytes.data() + start;
      ASSERT_EQ(ComputeCrc32(data, size), static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size))))
          << "start " << start << ", " << size << " bytes";
    }
  for (size_t size :
       {kPacketCrcOffset + 4, kPacketChunkOffset, kPacketChunkOffset + 1, size_t{300}, size_t{1100}}) {
    std::vector<uint8_t> frame(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
    std::vector<uint8_t> zeroed = frame;
    // The CRC flag and the CRC count as zero in the checksum, whatever they hold. A sender can
    // thus compute it before filling them in, and a receiver without clearing them first.
    std::fill(zeroed.begin() + kPacketCrcFlagOffset, zeroed.begin() + kPacketCrcOffset + 4, 0);
    EXPECT_EQ(ComputePacketCrc(frame.data(), frame.size()),
              static_cast<uint32_t>(crc32(0, zeroed.data(), static_cast<uInt>(zeroed.size()))))
        << size << " frame bytes";
  }
}

TEST(AesCipher, MatchesTheFips197Example) {
  auto plain = FromHex("00112233445566778899aabbccddeeff");
  CAesCipher aes;
  ASSERT_EQ(aes.SetKey(kTestKey, 128), 1);
  uint8_t cipher[16], back[16];
  ASSERT_EQ(aes.EncryptBlock(plain.data(), cipher), 1);
  EXPECT_EQ(ToHex(cipher, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
  ASSERT_EQ(aes.DecryptBlock(cipher, back), 1);
  EXPECT_EQ(ToHex(back, 16), "00112233445566778899aabbccddeeff");
}

TEST(AesCipher, RefusesKeysItDoesNotKnow) {
  CAesCipher aes;
  uint8_t block[16] = {};
  for (int bits : {0, 64, 100, 127, 129, 512}) EXPECT_EQ(aes.SetKey(kTestKey, bits), 0) << bits;
  EXPECT_EQ(aes.SetKey(nullptr, 128), 0);
  // No key has been accepted yet, so the cipher must refuse the block rather than work with a key
  // schedule that was never set.
  EXPECT_EQ(aes.EncryptBlock(block, block), 0);
  uint8_t key256[32] = {};
  EXPECT_EQ(aes.SetKey(key256, 192), 1);
  EXPECT_EQ(aes.SetKey(key256, 256), 1);
}

// The encrypted length is (length / 16 + 1) * 16, so a full last block is followed by a further
// block of zeros: 15 gives 16, 16 gives 32 and 48 gives 64.
TEST(CipherStage, PadsWithZerosToTheNextWholeBlockPlusOne) {
  struct Case {
    size_t length, encrypted;
  };
  const Case cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {47, 48}, {48, 64}, {58, 64}};
  for (const auto& c : cases) {
    size_t reported = 0;
    // With no input and no output buffer the call just reports the size needed, so a caller can
    // allocate before the real run.
    ASSERT_EQ(CCipherStage::Transform(kTestKey, 128, nullptr, c.length, nullptr, &reported, 0x101), 1);
    EXPECT_EQ(reported, c.encrypted) << c.length;

    auto plain = SampleData(c.length);
    std::vector<uint8_t> out(c.encrypted);
    size_t written = out.size();
    ASSERT_EQ(CCipherStage::Transform(kTestKey, 128, plain.data(), c.length, out.data(), &written, 0x101), 1);
    EXPECT_EQ(written, c.encrypted);
    // Every block is enciphered on its own, the last one with zero padding.
    std::vector<uint8_t> padded = plain;
    padded.resize(c.encrypted, 0);
    CAesCipher aes;
    aes.SetKey(kTestKey, 128);
    for (size_t at = 0; at < written; at += 16) {
      uint8_t expected[16];
      aes.EncryptBlock(padded.data() + at, expected);
      EXPECT_EQ(ToHex(out.data() + at, 16), ToHex(expected, 16)) << c.length << " block " << at / 16;
    }
  }
}

TEST(CipherStage, WritesNoMoreThanTheBufferHolds) {
  auto plain = SampleData(544);  // a record of whole blocks, as the hall exchanges
  std::vector<uint8_t> full(560), exact(544 + 16, 0xEE);
  // The second buffer has 16 bytes more than its stated capacity. They hold 0xEE as a guard, so a
  // write past 544 shows up.
  size_t fullLength = full.size(), exactLength = 544;
  ASSERT_EQ(CCipherStage::Transform(kTestKey, 128, plain.data(), 544, full.data(), &fullLength, 0x101), 1);
  // 544 bytes are 34 whole blocks, and the zero block would make 560. With room for exactly 544
  // the call still succeeds and leaves that block out; the data blocks are the same either way.
  ASSERT_EQ(CCipherStage::Transform(kTestKey, 128, plain.data(), 544, exact.data(), &exactLength, 0x101), 1);
  EXPECT_EQ(fullLength, 560u);
  EXPECT_EQ(exactLength, 544u);
  EXPECT_EQ(ToHex(exact.data(), 544), ToHex(full.data(), 544));
  EXPECT_EQ(exact[544], 0xEE) << "wrote past the given capacity";

  size_t shortLength = 543;
  EXPECT_EQ(CCipherStage::Transform(kTestKey, 128, plain.data(), 544, exact.data(), &shortLength, 0x101), 0);

  std::vector<uint8_t> back(544);
  size_t backLength = back.size();
  // Deciphering strips no padding: its output is as long as its input, and cutting back to the
  // true length is left to the stage code, which has it in the stage header.
  ASSERT_EQ(CCipherStage::Transform(kTestKey, 128, exact.data(), 544, back.data(), &backLength, 0x102), 1);
  EXPECT_EQ(backLength, 544u);
  EXPECT_EQ(back, plain);
}

TEST(CipherStage, RunsOnlyForTheAesFlagAndOneDirection) {
  uint8_t data[16] = {}, out[32];
  // Flag 0x100 selects AES, with 0x1 to encipher and 0x2 to decipher. The refused values lack a
  // part, ask for both directions at once, or carry another stage's flag.
  for (uint32_t flags : {0x0u, 0x1u, 0x100u, 0x103u, 0x401u}) {
    size_t length = sizeof out;
    EXPECT_EQ(CCipherStage::Transform(kTestKey, 128, data, 16, out, &length, flags), 0) << flags;
  }
}

TEST(MessageCodec, FollowsTheLengthExampleOfARequest) {
  // 10 data bytes: 38 plain bytes, 58 after the compress wrapper, 64 of
  // ciphertext, 84 after the cipher wrapper, one 88-byte chunk record and a
  // frame whose length word is 140 (144 bytes on the wire).
  CByteStream stream;
  stream.Resize(38);
  CMessageCodec codec(kTestKey, 128, CODEC_CIPHER_AES, 0);
  ASSERT_EQ(codec.RunCompressStage(stream, CODEC_ENCODE), 1);
  EXPECT_EQ(stream.GetSize(), 58u);
  ASSERT_EQ(codec.RunCipherStage(stream, CODEC_ENCODE), 1);
  EXPECT_EQ(stream.GetSize(), 84u);
  EXPECT_EQ(plat::GetU32(stream.GetData(), 16), 64u);

  std::vector<uint8_t> data(10, 0x5A);
  CByteStream records;
  ASSERT_EQ(EncodeNetMessage(MessageOver(201001, data), CodecParams(kTestKey, 128, CODEC_CIPHER_AES, 0), 4000,
                             records),
            1);
  EXPECT_EQ(records.GetSize(), 88u);
  EXPECT_EQ(plat::GetU32(records.GetData(), 0), 84u);

  CFrameWriter writer;
  std::vector<size_t> frames;
  // The frame adds 56 bytes to the 88 of the record. Its length word leaves out its own four
  // bytes, hence 140 for 144 on the wire.
  ASSERT_EQ(writer.SendFragments(records.GetData(), records.GetSize(), writer.NextMessageId(), 1, true,
                                 [&](const CByteStream& frame) {
                                   frames.push_back(frame.GetSize());
                                   EXPECT_EQ(plat::GetU32(frame.GetData(), 0), 140u);
                                   return true;
                                 }),
            1);
  EXPECT_EQ(frames, std::vector<size_t>{144});
}

TEST(MessageCodec, EncodesASmallRequestToTheKnownBytes) {
  // GR_CHECK_VERSION with no data, AES on with the test key, no compression.
  std::vector<uint8_t> none;
  CByteStream records;
  ASSERT_EQ(EncodeNetMessage(MessageOver(201001, none), CodecParams(kTestKey, 128, CODEC_CIPHER_AES, 0), 4000,
                             records),
            1);
  // An empty message is 28 bytes, 48 with the compress header and 64 once padded. The last two
  // cipher blocks are equal because both encipher sixteen zeros: the end of the message, then the
  // padding.
  EXPECT_EQ(ToHex(records),
            "54000000"  // record length 84
            "00010000300000000000000000000000"
            "40000000"  // cipher stage: AES, input 48; 64 bytes
            "8bd7c82bf357e8c6dabdb0b8bbb8b303f0f90c6f4c7a775daf8b6ee826aa637d"
            "c6a13b37878f5b826f4f8162a1c8d879c6a13b37878f5b826f4f8162a1c8d879");
}

TEST(MessageCodec, EncodesStagesSwitchedOffAsPlainWrappers) {
  std::vector<uint8_t> data = {0xAB, 0xCD};
  CByteStream records;
  ASSERT_EQ(EncodeNetMessage(MessageOver(7, data), CodecParams(nullptr, 0, 0, 0), 4000, records), 1);
  // A stage that is off still writes its header, with flags zero and both lengths equal. The sizes
  // grow from 30 to 50 to 70, and the cipher header comes first because it was put on last.
  EXPECT_EQ(ToHex(records),
            "46000000"  // record length 70
            "00000000320000000000000000000000"
            "32000000"  // cipher stage off, 50 bytes
            "000000001e0000000000000000000000"
            "1e000000"                                                        // compress stage off, 30 bytes
            "00000000070000000000000000000000000000000000000002000000abcd");  // the plain message
}

struct RoundTrip {
  uint32_t senderCipher, senderCompression, receiverCompression;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, MessagesComeBackWhole) {
  const RoundTrip& p = GetParam();
  // Without compression, 47 data bytes make 95 bytes for the cipher and 48 make 96, where a
  // further padding block begins. The sizes near 4000 sit around the chunk limit, and 100000 needs
  // many chunks.
  for (size_t size : {0, 1, 47, 48, 3999, 4000, 4001, 100000}) {
    auto data = SampleData(size, static_cast<uint32_t>(size));
    NetMessage message = MessageOver(-12345, data);
    message.header.reserved[2] = 0x11223344;
    CByteStream records;
    ASSERT_EQ(EncodeNetMessage(message, CodecParams(kTestKey, 128, p.senderCipher, p.senderCompression), 4000,
                               records),
              1);

    CByteStream buffer;
    NetMessageInfo info;
    info.messageId = 9;
    uint8_t prefix[24];
    PutNetMessageInfo(prefix, info);
    buffer.Append(prefix, sizeof prefix);
    buffer.Append(records.GetData(), records.GetSize());

    std::unique_ptr<NetMessageInfo> outInfo;
    NetMessagePtr out;
    ASSERT_EQ(DecodeNetMessage(buffer.GetData(), buffer.GetSize(), outInfo, out,
                               CodecParams(kTestKey, 128, CODEC_CIPHER_AES, p.receiverCompression), 4000),
              1)
        << size;
    EXPECT_EQ(outInfo->messageId, 9);
    EXPECT_EQ(out->header.code, -12345);
    EXPECT_EQ(out->header.reserved[2], 0x11223344u);
    ASSERT_EQ(out->length, static_cast<int32_t>(size));
    if (size == 0) {
      // An empty message comes back with a null pointer, so a reader must look at length before
      // data.
      EXPECT_EQ(out->data, nullptr);
    } else {
      EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + size), data) << size;
    }
  }
}

// The receiver always holds the key and AES as its default, so the rows with
// the sender's cipher stage off show that such messages are still taken.
INSTANTIATE_TEST_SUITE_P(Stages, CodecRoundTrip,
                         ::testing::Values(RoundTrip{0, 0, 0}, RoundTrip{CODEC_CIPHER_AES, 0, 0},
                                           RoundTrip{0, CODEC_COMPRESS_ZLIB, CODEC_COMPRESS_ZLIB},
                                           RoundTrip{CODEC_CIPHER_AES, CODEC_COMPRESS_ZLIB,
                                                     CODEC_COMPRESS_ZLIB},
                                           // The receiver follows the sender's stage headers.
                                           RoundTrip{0, CODEC_COMPRESS_ZLIB, 0},
                                           RoundTrip{CODEC_CIPHER_AES, CODEC_COMPRESS_ZLIB, 0}));

TEST(MessageCodec, AesWithoutAUsableKeyEncodesNothing) {
  std::vector<uint8_t> data(5, 1);
  CByteStream records;
  EXPECT_EQ(
      EncodeNetMessage(MessageOver(1, data), CodecParams(nullptr, 0, CODEC_CIPHER_AES, 0), 4000, records), 0);
  // A key of 100 bits is refused like a missing one. Encoding fails as a whole instead of sending
  // the message in plain form.
  EXPECT_EQ(
      EncodeNetMessage(MessageOver(1, data), CodecParams(kTestKey, 100, CODEC_CIPHER_AES, 0), 4000, records),
      0);
  NetMessage broken = MessageOver(1, data);
  broken.length = -1;
  EXPECT_EQ(EncodeNetMessage(broken, CodecParams(nullptr, 0, 0, 0), 4000, records), 0);
}

TEST(MessageCodec, CompressionOfEmptyInputGoesOutUncompressed) {
  CByteStream stream;
  CMessageCodec codec(nullptr, 0, 0, CODEC_COMPRESS_ZLIB);
  ASSERT_EQ(codec.RunCompressStage(stream, CODEC_ENCODE), 1);
  // All twenty bytes are zero: flags of zero mark the payload as not compressed, so the receiver
  // does not try to inflate nothing.
  EXPECT_EQ(ToHex(stream), "0000000000000000000000000000000000000000");
}

TEST(MessageCodec, CompressedStageCarriesTheSyncFlushedStream) {
  auto data = SampleData(5000);
  CByteStream stream;
  stream.Append(data.data(), data.size());
  CMessageCodec codec(nullptr, 0, 0, CODEC_COMPRESS_ZLIB);
  ASSERT_EQ(codec.RunCompressStage(stream, CODEC_ENCODE), 1);
  EXPECT_EQ(plat::GetU32(stream.GetData(), 0), 0x400u);
  EXPECT_EQ(plat::GetU32(stream.GetData(), 4), 5000u);
  // The header holds the flags at 0, the input length at 4 and the packed length at 16, and the
  // packed length must account for all bytes after the header.
  uint32_t packed = plat::GetU32(stream.GetData(), 16);
  ASSERT_EQ(stream.GetSize(), 20u + packed);
  // Never finished: the stream ends with the sync-flush marker, no trailer.
  EXPECT_EQ(ToHex(stream.GetData(stream.GetSize() - 4), 4), "0000ffff");
}

// Builds a stage: [flags][input length][0][0][payload length][payload].
CByteStream Stage(uint32_t flags, uint32_t inputLength, const std::vector<uint8_t>& payload,
                  int64_t payloadLength = -1) {
  uint8_t prefix[20] = {};
  plat::PutU32(prefix, 0, flags);
  plat::PutU32(prefix, 4, inputLength);
  // The default of -1 states the true payload size, and other values let a test contradict it. The
  // wider signed type keeps -1 apart from the whole range of the 32-bit field.
  plat::PutU32(
      prefix, 16,
      payloadLength < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(payloadLength));
  CByteStream s;
  s.Append(prefix, sizeof prefix);
  if (!payload.empty()) s.Append(payload.data(), payload.size());
  return s;
}

TEST(MessageCodec, RefusesMalformedStagesOnDecoding) {
  // Thirty-two bytes are two whole cipher blocks, just what an input of 16 produces. Where a
  // cipher case states 16, that length is thus right and the named defect alone remains.
  std::vector<uint8_t> block(32, 0);
  struct Case {
    const char* what;
    CByteStream stream;
    const uint8_t* key;
    bool cipherStage;
  };
  Case cases[] = {
      {"shorter than a stage header", CByteStream(), kTestKey, true},
      {"cipher input length above its payload", Stage(0x100, 33, block), kTestKey, true},
      {"cipher payload length disagrees", Stage(0x100, 16, block, 48), kTestKey, true},
      {"cipher stage without a key", Stage(0x100, 16, block), nullptr, true},
      {"cipher stage flags unknown", Stage(0x200, 16, block), kTestKey, true},
      {"cipher stage with an empty payload", Stage(0x100, 0, {}), kTestKey, true},
      {"compress payload length disagrees", Stage(0x400, 16, block, 31), kTestKey, false},
      {"compress stage flags unknown", Stage(0x100, 16, block), kTestKey, false},
      {"compress payload is not zlib", Stage(0x400, 16, block), kTestKey, false},
  };
  for (auto& c : cases) {
    CMessageCodec codec(c.key, c.key ? 128 : 0, CODEC_CIPHER_AES, 0);
    int result = c.cipherStage ? codec.RunCipherStage(c.stream, CODEC_DECODE)
                               : codec.RunCompressStage(c.stream, CODEC_DECODE);
    EXPECT_EQ(result, 0) << c.what;
  }
  // The stream itself is well formed, so the refusal comes from the direction: 3 is neither
  // encoding nor decoding.
  CByteStream any = Stage(0, 0, {});
  CMessageCodec codec(nullptr, 0, 0, 0);
  EXPECT_EQ(codec.Process(any, 3), 0);
}

TEST(MessageCodec, InflationStopsAtTheStatedLength) {
  // 8 MiB of zeros deflate to a few KiB; the header claims 1000 bytes.
  std::vector<uint8_t> zeros(8u << 20, 0);
  CByteStream packed;
  ASSERT_EQ(ZlibCompress(zeros.data(), zeros.size(), packed), 1);
  ASSERT_LT(packed.GetSize(), 64u * 1024);
  CByteStream stream = Stage(0x400, 1000, Bytes(packed));
  CMessageCodec codec(nullptr, 0, 0, 0);
  // The stated length caps the output, and what lies beyond it is dropped without failing the
  // call. The size of the result therefore follows the header's claim, not what the packed bytes
  // could expand to.
  ASSERT_EQ(codec.RunCompressStage(stream, CODEC_DECODE), 1);
  EXPECT_EQ(stream.GetSize(), 1000u);

  // A claim above the message limit is held to the limit.
  std::vector<uint8_t> big((kMaxNetMessageBytes) + 4096, 0);
  ASSERT_EQ(ZlibCompress(big.data(), big.size(), packed), 1);
  stream = Stage(0x400, 0xFFFFFFFFu, Bytes(packed));
  ASSERT_EQ(codec.RunCompressStage(stream, CODEC_DECODE), 1);
  EXPECT_EQ(stream.GetSize(), kMaxNetMessageBytes);
}

// Bytes that do not compress.
std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  for (auto& byte : data) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return data;
}

// A zlib stream whose first 4096 bytes inflate to exactly 32768 bytes, with
// nothing left over inside zlib: an inflater that reads 4096-byte pieces into
// 32768-byte pieces then sees Z_BUF_ERROR before the second piece. The first
// 32768 plain bytes are noise, then zeros; the amount of noise sets the size
// of the first sync-flushed part.
std::vector<uint8_t> StreamFillingAPieceExactly(std::vector<uint8_t>& plain) {
  // How much noise gives a first part of 4096 bytes can differ between zlib builds, so the amounts
  // are tried in turn.
  for (size_t noise = 3850; noise < 4000; ++noise) {
    plain = NoiseBytes(32768 + 20000, 77);
    std::fill(plain.begin() + static_cast<long>(noise), plain.begin() + 32768, 0);
    z_stream s{};
    deflateInit(&s, 9);
    std::vector<uint8_t> out(100000);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    s.next_in = plain.data();
    s.avail_in = 32768;
    // A sync flush puts out everything taken in so far and ends on a byte boundary. The bytes
    // written up to here are therefore exactly those that carry the first 32768 plain bytes.
    deflate(&s, Z_SYNC_FLUSH);
    size_t first = out.size() - s.avail_out;
    s.avail_in = static_cast<uInt>(plain.size() - 32768);
    deflate(&s, Z_SYNC_FLUSH);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    if (first == 4096) return out;
  }
  // The caller takes an empty result as a failed setup, not as a stream.
  return {};
}

TEST(ZlibDecompress, GoesOnWhenAnOutputPieceFillsAsAnInputPieceEnds) {
  std::vector<uint8_t> plain;
  auto packed = StreamFillingAPieceExactly(plain);
  ASSERT_FALSE(packed.empty()) << "no stream with the boundary found";

  // The boundary is real: after the first piece zlib can make no progress.
  z_stream s{};
  inflateInit(&s);
  std::vector<uint8_t> piece(32768);
  s.next_in = packed.data();
  s.avail_in = 4096;
  s.next_out = piece.data();
  s.avail_out = 32768;
  ASSERT_EQ(inflate(&s, Z_SYNC_FLUSH), Z_OK);
  ASSERT_EQ(s.avail_in, 0u);
  ASSERT_EQ(s.avail_out, 0u);
  s.next_out = piece.data();
  s.avail_out = 32768;
  // Z_BUF_ERROR is not fatal in zlib: it says no progress was possible, and decoding goes on once
  // more input is given. Taking it for damage would lose the last 20000 bytes here.
  EXPECT_EQ(inflate(&s, Z_SYNC_FLUSH), Z_BUF_ERROR);
  inflateEnd(&s);

  CByteStream out;
  ASSERT_EQ(ZlibDecompress(packed.data(), packed.size(), 1u << 20, out), 1);
  EXPECT_EQ(Bytes(out), plain);
}

TEST(ZlibCompress, SucceedsWhenTheOutputEndsOnAPieceBoundary) {
  // Noise then zeros, sized so that the sync-flushed stream of the sizes
  // around it include one of exactly 4096 bytes, one output piece.
  for (size_t noise = 3900; noise < 3960; ++noise) {
    auto plain = NoiseBytes(32768, 77);
    std::fill(plain.begin() + static_cast<long>(noise), plain.end(), 0);
    CByteStream packed, back;
    // When a piece fills exactly, a further deflate call with nothing left to put out answers
    // Z_BUF_ERROR, which has to count as done and not as a failure.
    ASSERT_EQ(ZlibCompress(plain.data(), plain.size(), packed), 1) << noise;
    ASSERT_EQ(ZlibDecompress(packed.GetData(), packed.GetSize(), plain.size(), back), 1) << noise;
    EXPECT_EQ(Bytes(back), plain) << noise;
  }
}

TEST(ZlibDecompress, KeepsWhatCameOutBeforeAnError) {
  auto data = SampleData(10000);
  CByteStream packed, out;
  ASSERT_EQ(ZlibCompress(data.data(), data.size(), packed), 1);
  std::vector<uint8_t> broken = Bytes(packed);
  broken.resize(broken.size() / 2);
  broken.insert(broken.end(), 64, 0xFF);
  ZlibDecompress(broken.data(), broken.size(), 1u << 20, out);
  // Part of the message comes out before the damage is noticed.
  ASSERT_GE(out.GetSize(), 2000u);
  // Falling short of 10000 bytes shows that the damage was met. Just the first 2000 are compared,
  // since the output near the break is not predictable.
  ASSERT_LT(out.GetSize(), data.size());
  EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + 2000),
            std::vector<uint8_t>(data.begin(), data.begin() + 2000));
}

TEST(MessageChunks, EveryRecordButTheLastHoldsMaxChunkBytes) {
  struct Case {
    size_t size;
    int maxChunk;
    std::vector<size_t> records;
  };
  const Case cases[] = {
      {0, 4000, {}},           {1, 4000, {1}},        {4000, 4000, {4000}},
      {4001, 4000, {4000, 1}}, {10, 3, {3, 3, 3, 1}}, {9000, 4000, {4000, 4000, 1000}},
  };
  for (const auto& c : cases) {
    auto data = SampleData(c.size);
    CByteStream records, joined;
    ASSERT_EQ(SplitMessageChunks(data.data(), data.size(), records, c.maxChunk),
              static_cast<int>(c.records.size()));
    std::vector<size_t> lengths;
    // Each step skips a record's 4-byte length word and its data; the step runs after the push, so
    // back() has an element. Ten bytes in chunks of 3 put records at 0, 7, 14 and 21.
    for (size_t at = 0; at < records.GetSize(); at += 4 + lengths.back()) {
      lengths.push_back(plat::GetU32(records.GetData(), at));
    }
    EXPECT_EQ(lengths, c.records) << c.size;
    EXPECT_EQ(JoinMessageChunks(records.GetData(), records.GetSize(), joined, c.maxChunk),
              static_cast<int>(c.records.size()));
    EXPECT_EQ(Bytes(joined), data);
  }
  CByteStream out;
  uint8_t byte = 0;
  // A chunk size of 0 or above 4000 is refused. Empty input gives zero as well, so a caller who
  // must tell the two apart has to look at the size.
  EXPECT_EQ(SplitMessageChunks(&byte, 1, out, 0), 0);
  EXPECT_EQ(SplitMessageChunks(&byte, 1, out, 4001), 0);
}

TEST(DecodeNetMessage, RefusesTruncatedOrOverlongMessages) {
  // Wraps plain bytes as they are, so that a length word which contradicts its data reaches the
  // decoder. Both stages are off and add their headers alone, and 24 zero bytes take the place of
  // the info prefix.
  auto encodeRaw = [](const std::vector<uint8_t>& plain) {
    CByteStream stream;
    if (!plain.empty()) stream.Append(plain.data(), plain.size());
    CMessageCodec codec(nullptr, 0, 0, 0);
    codec.Process(stream, CODEC_ENCODE);
    CByteStream buffer, records;
    buffer.Resize(24);
    SplitMessageChunks(stream.GetData(), stream.GetSize(), records, 4000);
    buffer.Append(records.GetData(), records.GetSize());
    return buffer;
  };
  std::vector<uint8_t> header(24, 0);
  auto withLength = [&](int32_t length, size_t dataBytes) {
    std::vector<uint8_t> plain = header;
    plain.resize(28 + dataBytes, 0x33);
    plat::PutI32(plain.data(), 24, length);
    return plain;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> plain;
    int expected;
  };
  // The length may be smaller than the bytes present, and the rest is then ignored, but not
  // larger: 5 over 4 bytes would read past the end.
  const Case cases[] = {
      {"no length word", header, 0},
      {"negative length", withLength(-1, 4), 0},
      {"length above the bytes there", withLength(5, 4), 0},
      {"exact", withLength(4, 4), 1},
      {"extra bytes after the data", withLength(2, 4), 1},
  };
  for (const auto& c : cases) {
    CByteStream buffer = encodeRaw(c.plain);
    std::unique_ptr<NetMessageInfo> info;
    NetMessagePtr message;
    EXPECT_EQ(DecodeNetMessage(buffer.GetData(), buffer.GetSize(), info, message,
                               CodecParams(nullptr, 0, 0, 0), 4000),
              c.expected)
        << c.what;
    // Both results are set together or not at all, so a refused message leaves no half-filled
    // output.
    EXPECT_EQ(info != nullptr, c.expected == 1) << c.what;
    EXPECT_EQ(message != nullptr, c.expected == 1) << c.what;
  }
  std::unique_ptr<NetMessageInfo> info;
  NetMessagePtr message;
  uint8_t small[10] = {};
  // Ten bytes cannot hold the 24-byte info prefix, so the size has to be checked before the prefix
  // is read.
  EXPECT_EQ(DecodeNetMessage(small, sizeof small, info, message, CodecParams(nullptr, 0, 0, 0), 4000), 0);
}

TEST(NetMessage, CopyGivesTheDestinationItsOwnData) {
  std::vector<uint8_t> data = {1, 2, 3};
  NetMessage source = MessageOver(5, data);
  NetMessage copy;
  EXPECT_EQ(CopyNetMessage(&copy, &source), 3);
  ASSERT_NE(copy.data, source.data);
  EXPECT_EQ(std::vector<uint8_t>(copy.data, copy.data + 3), data);
  EXPECT_EQ(copy.header.code, 5);
  // Freeing also clears the pointer, so no stale address stays behind when the message is filled
  // again, as the next copy does.
  FreeNetMessageData(&copy);
  EXPECT_EQ(copy.data, nullptr);
  FreeNetMessageData(nullptr);

  NetMessage empty;
  EXPECT_EQ(CopyNetMessage(&copy, &empty), 0);
  EXPECT_EQ(copy.data, nullptr);
}

}  // namespace
