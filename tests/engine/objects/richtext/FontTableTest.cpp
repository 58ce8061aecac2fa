#include "engine/objects/richtext/FontTable.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/richtext/LinkMap.h"

namespace {

TEST(FontTable, FacesAreFoundOrAddedUntilTheTableIsFull) {
  FontTable table;
  EXPECT_EQ(table.Add("\xCB\xCE\xCC\xE5"), 1);  // the first three faces of a view
  EXPECT_EQ(table.Add("\xBA\xDA\xCC\xE5"), 2);
  EXPECT_EQ(table.Add("\xD3\xD7\xD4\xB2"), 3);
  const char* song = table.GetEntry(0);
  EXPECT_EQ(table.FindOrAdd("\xCB\xCE\xCC\xE5"), song);
  EXPECT_EQ(table.GetCount(), 3);
  // Exact, case-sensitive matches only.
  const char* arial = table.FindOrAdd("Arial");
  EXPECT_STREQ(arial, "Arial");
  EXPECT_NE(table.FindOrAdd("arial"), arial);
  EXPECT_EQ(table.GetCount(), 5);
  for (int i = table.GetCount(); i < FontTable::kCapacity; ++i) {
    EXPECT_NE(table.FindOrAdd("face" + std::to_string(i)), nullptr);
  }
  EXPECT_EQ(table.FindOrAdd("one more"), nullptr);
  EXPECT_EQ(table.Add("one more"), FontTable::kCapacity);
  EXPECT_EQ(table.FindOrAdd("Arial"), arial);  // still found when full

  // Back to the two permanent faces; a face used before comes back in the
  // first free entry.
  table.Reset();
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_EQ(table.FindOrAdd("\xCB\xCE\xCC\xE5"), song);
  const char* again = table.FindOrAdd("Arial");
  EXPECT_EQ(again, table.GetEntry(2));
  EXPECT_EQ(table.GetEntry(3), nullptr);
}

TEST(FontTable, LongFacesAreCutOnACharacterBoundary) {
  FontTable table;
  std::string face = "a";
  for (int i = 0; i < 20; ++i) face += "\xD6\xD0";  // 41 bytes
  const char* entry = table.FindOrAdd(face);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(entry).size(), 31u);
  // The cut form finds the same entry, from either spelling.
  EXPECT_EQ(table.FindOrAdd(face), entry);
  EXPECT_EQ(table.FindOrAdd(std::string(entry)), entry);
  EXPECT_EQ(table.GetCount(), 1);
  face = std::string(32, 'x') + "\xD6\xD0";
  EXPECT_EQ(std::string(table.FindOrAdd(face)), std::string(31, 'x'));
}

TEST(LinkMap, KeysAreUniqueAndLookupsSurviveRemovals) {
  LinkMap map;
  int nodes[3] = {};
  const auto* a = reinterpret_cast<const TextNode*>(&nodes[0]);
  const auto* b = reinterpret_cast<const TextNode*>(&nodes[1]);
  map.Register(a, 7);
  map.Register(a, 8);  // already a key: kept as it was
  map.Register(b, 9);
  EXPECT_EQ(map.Find(a), 7);
  EXPECT_EQ(map.Find(a), 7);  // from the remembered position
  EXPECT_EQ(map.Remove(a), 7);
  EXPECT_EQ(map.Find(a), 0);  // the remembered position went with it
  EXPECT_EQ(map.Find(b), 9);
  EXPECT_EQ(map.Remove(a), 0);
  map.Clear();
  EXPECT_EQ(map.Find(b), 0);
  EXPECT_EQ(map.GetSize(), 0u);
}

}  // namespace
