/*
 * Builds packages in memory with the writer and checks them both as raw bytes and through the
 * reader, so the two sides are held to one layout. That layout is a 176-byte header with the entry
 * count at offset 104, then 32-byte index entries, then the members' data. The later tests damage
 * the count, the length or an entry's range to pin down what the reader still accepts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/resources/PackageReader.h"
#include "platform/base/Bytes.h"
#include "tools/PackageWriter.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
  return bytes;
}

TEST(PackageWriterTest, OneMemberHasTheFileLayoutByteForByte) {
  std::vector<uint8_t> package = BuildPackage({{"a.PNG", Bytes({1, 2, 3})}});
  ASSERT_EQ(package.size(), 176u + 32u + 3u);
  std::vector<uint8_t> header(176, 0);
  // The count is a little-endian 32-bit value, so one member sets just its lowest byte; the rest
  // of the header must stay zero.
  header[104] = 1;
  EXPECT_EQ(std::vector<uint8_t>(package.begin(), package.begin() + 176), header);
  // Key of "a.imge", offset 208, size 3, hash of ".png", two zero words.
  const uint8_t entry[32] = {0xb7, 0xb9, 0xcd, 0x0b, 0x23, 0x86, 0x4c, 0x6b, 0x6f, 0xae, 0x3f,
                             0xa8, 0xd0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xe7, 0x88,
                             0x2f, 0x70, 0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(std::memcmp(package.data() + 176, entry, 32), 0);
  EXPECT_EQ(std::vector<uint8_t>(package.begin() + 208, package.end()), Bytes({1, 2, 3}));
}

TEST(PackageReaderTest, WalksTheIndexByExtension) {
  std::vector<uint8_t> package =
      BuildPackage({{"a.png", Bytes({1})}, {"b.wav", Bytes({2})}, {"c.png", Bytes({3})}, {"d.txt", {}}});
  PackageReader reader(package, package.size());
  ASSERT_TRUE(reader.IsOpen());
  ASSERT_EQ(reader.GetEntryCount(), 4u);
  const uint32_t png = HashExtension(".png");
  reader.Rewind();
  EXPECT_EQ(reader.GetEntry().key, MakeResourceKey("a.imge"));
  ASSERT_TRUE(reader.NextEntry(png));
  EXPECT_EQ(reader.GetEntry().key, MakeResourceKey("c.imge"));
  // The search starts after the current entry and doesn't wrap round, so the walk needs a Rewind
  // before it can start again.
  EXPECT_FALSE(reader.NextEntry(png));
  reader.Rewind();
  // An extension hash of 0 matches any entry, so this steps from the first entry to the second.
  ASSERT_TRUE(reader.NextEntry(0));
  EXPECT_EQ(reader.GetEntry().key, MakeResourceKey("b.sound"));
  reader.Close();
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  EXPECT_FALSE(reader.NextEntry(0));
  EXPECT_EQ(reader.GetEntry(), PackageEntry{});
}

TEST(PackageReaderTest, IndexIsCheckedAgainstTheFile) {
  const std::vector<uint8_t> good = BuildPackage({{"a.png", Bytes({1, 2})}, {"b.png", Bytes({3, 4})}});
  struct Case {
    const char* what;
    uint32_t count;  // written at +104
    size_t length;   // bytes of the file kept
    bool open;
    uint32_t entriesRead;
    bool cut;
  };
  const Case cases[] = {
      {"whole", 2, good.size(), true, 2, false},
      {"count larger than the index", 1000, good.size(), true, 2, true},
      {"count of 2^32-1", 0xffffffff, good.size(), true, 2, true},
      {"index cut in its second entry", 2, 176 + 32 + 10, true, 1, true},
      {"no entries", 0, good.size(), true, 0, false},
      {"header cut short", 2, 175, false, 0, false},
      {"empty file", 2, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(good.begin(), good.begin() + c.length);
    // Files too short to hold the count field are left unpatched.
    if (bytes.size() >= 108) plat::PutU32(bytes.data(), 104, c.count);
    PackageReader reader(bytes, bytes.size());
    EXPECT_EQ(reader.IsOpen(), c.open);
    EXPECT_EQ(reader.GetEntryCount(), c.entriesRead);
    EXPECT_EQ(reader.IsIndexCut(), c.cut);
  }
}

TEST(PackageReaderTest, MembersPastTheEndAreNotInTheFile) {
  // The package has 209 bytes but the reader is told 300, and ranges are checked against that
  // stated size.
  PackageReader reader(BuildPackage({{"a.png", Bytes({1})}}), 300);
  struct Case {
    uint32_t offset, size;
    bool inFile;
  };
  // An empty member may sit exactly at the end, but not beyond it. The last two sums wrap in 32
  // bits, to 16 and 7, and must still be refused.
  for (const Case& c : {Case{0, 300, true}, Case{299, 1, true}, Case{300, 0, true}, Case{299, 2, false},
                        Case{301, 0, false}, Case{0xfffffff0u, 0x20, false}, Case{8, 0xffffffffu, false}}) {
    PackageEntry entry;
    entry.offset = c.offset;
    entry.size = c.size;
    EXPECT_EQ(reader.EntryInFile(entry), c.inFile) << c.offset << "+" << c.size;
  }
}

}  // namespace
