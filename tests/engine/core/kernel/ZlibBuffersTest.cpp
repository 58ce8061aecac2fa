/*
 * Packs sample data, unpacks it again and compares, then feeds in damaged streams and too small a
 * target to see how failure is reported.
 */
#include "engine/core/kernel/ZlibBuffers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t n) {
  // The fixed seed gives the same bytes on each run.
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

TEST(CompressionTest, RoundTrips) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::string text(5000, 'a');
  const Case cases[] = {
      {"repetitive", std::vector<uint8_t>(text.begin(), text.end())},
      {"incompressible", RandomBytes(3000)},
      {"one byte", {42}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> packed = CompressData(c.data.data(), c.data.size());
    ASSERT_FALSE(packed.empty()) << c.name;
    EXPECT_EQ(packed[0], 0x78) << c.name;  // a zlib stream header
    // Goes in as the room available and comes back as the size unpacked, or as zero on failure.
    size_t length = c.data.size();
    std::vector<uint8_t> unpacked = UncompressData(length, packed.data(), packed.size());
    EXPECT_EQ(length, c.data.size()) << c.name;
    EXPECT_EQ(unpacked, c.data) << c.name;
  }
}

TEST(CompressionTest, IncompressibleDataComesOutLonger) {
  std::vector<uint8_t> data = RandomBytes(3000);
  EXPECT_GT(CompressData(data.data(), data.size()).size(), data.size());
}

TEST(CompressionTest, DamagedOrOversizedStreamsReportZero) {
  std::vector<uint8_t> data = RandomBytes(100);
  std::vector<uint8_t> packed = CompressData(data.data(), data.size());
  // 50 bytes can't hold the 100 packed ones. The length becomes zero but the vector keeps its 50
  // bytes, so a caller must test the length and not whether the result is empty.
  size_t shortLength = 50;
  std::vector<uint8_t> out = UncompressData(shortLength, packed.data(), packed.size());
  EXPECT_EQ(shortLength, 0u);
  EXPECT_EQ(out.size(), 50u);
  packed[packed.size() / 2] ^= 0x55;
  size_t length = 100;
  UncompressData(length, packed.data(), packed.size());
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(CompressData("", 0).empty());
}

}  // namespace
