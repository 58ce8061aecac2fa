/*
 * Pins the byte order of the fixed-offset Put and Get helpers, then the end-of-data and
 * fixed-width text rules of ByteReader and ByteWriter.
 */
#include "platform/base/Bytes.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Bytes, LittleEndianLayout) {
  uint8_t buf[12] = {};
  PutU32(buf, 0, 0x11223344u);
  PutI32(buf, 4, -2);
  PutU16(buf, 8, 0xA1B2);
  // 31159 is 0x79B7, so big-endian order stores 79 B7.
  PutBE16(buf, 10, 31159);
  const uint8_t expected[12] = {0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF, 0xB2, 0xA1, 0x79, 0xB7};
  EXPECT_EQ(0, std::memcmp(buf, expected, sizeof buf));
  EXPECT_EQ(GetU32(buf, 0), 0x11223344u);
  EXPECT_EQ(GetI32(buf, 4), -2);
  EXPECT_EQ(GetBE16(buf, 10), 31159);
}

TEST(Bytes, ReaderGivesZerosAndFailsPastTheEnd) {
  const uint8_t data[6] = {1, 0, 0, 0, 2, 0};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.U32(), 0u);  // only two bytes left
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U16(), 0u);  // stays failed
  // The refused U32 consumed nothing: the position stays at 4, behind the first read.
  EXPECT_EQ(r.pos(), 4u);
}

TEST(Bytes, FixedTextStopsAtNulAndWidth) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  // The width includes the NUL, so four bytes hold three letters.
  w.FixedText("abcdef", 4);
  w.FixedText("xy", 4);
  ASSERT_EQ(out.size(), 8u);
  ByteReader r(out.data(), out.size());
  EXPECT_EQ(r.FixedText(4), "abc");
  EXPECT_EQ(r.FixedText(4), "xy");
  EXPECT_TRUE(r.ok());
}

}  // namespace
}  // namespace plat
