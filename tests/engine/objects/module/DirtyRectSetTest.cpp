// The disjoint set of rectangles a frame repaints: every pixel added is
// covered by exactly one piece, joins happen only where the bounding box
// wastes next to nothing, and everything else is cut into the pieces
// outside what is stored.
#include "engine/objects/module/DirtyRectSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using plat::RECT;
using Rects = std::vector<RECT>;

// How often each pixel of a box around every rectangle is covered, by the
// pieces and by the rectangles added.
struct Coverage {
  explicit Coverage(const Rects& added, const Rects& pieces) {
    for (const RECT& r : added) plat::UnionRect(&bounds, bounds, r);
    for (const RECT& r : pieces) plat::UnionRect(&bounds, bounds, r);
    pieceCount.assign(size_t(bounds.Width()) * size_t(bounds.Height()), 0);
    inAdded.assign(pieceCount.size(), 0);
    for (const RECT& r : pieces) Mark(r, pieceCount);
    for (const RECT& r : added) Mark(r, inAdded);
  }
  void Mark(const RECT& r, std::vector<int>& counts) const {
    for (int32_t y = std::max(r.top, bounds.top); y < std::min(r.bottom, bounds.bottom); ++y)
      for (int32_t x = std::max(r.left, bounds.left); x < std::min(r.right, bounds.right); ++x)
        ++counts[size_t(y - bounds.top) * size_t(bounds.Width()) + size_t(x - bounds.left)];
  }
  // Pixels in two pieces or more; pixels added but in no piece; pixels in a
  // piece that no rectangle added holds.
  uint64_t twice = 0, missed = 0, extra = 0;
  void Count() {
    for (size_t i = 0; i < pieceCount.size(); ++i) {
      twice += pieceCount[i] > 1;
      missed += inAdded[i] > 0 && pieceCount[i] == 0;
      extra += inAdded[i] == 0 && pieceCount[i] > 0;
    }
  }
  RECT bounds{};
  std::vector<int> pieceCount, inAdded;
};

Rects Sorted(Rects rects) {
  std::sort(rects.begin(), rects.end(), [](const RECT& a, const RECT& b) {
    return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
  });
  return rects;
}

TEST(DirtyRectSetTest, CoversWhatWasAddedOnceJoiningOnlyWhereTheBoxWastesNextToNothing) {
  struct Case {
    const char* name;
    Rects added;
    Rects pieces;    // the exact pieces, in any order; empty: not compared
    size_t count;    // how many pieces
    uint64_t extra;  // pixels covered that nothing added holds
  };
  const std::vector<Case> cases = {
      {"apart", {{0, 0, 10, 10}, {40, 40, 50, 60}}, {{0, 0, 10, 10}, {40, 40, 50, 60}}, 2, 0},
      {"the same twice", {{5, 5, 25, 15}, {5, 5, 25, 15}}, {{5, 5, 25, 15}}, 1, 0},
      {"nested, the inner one first", {{12, 12, 15, 15}, {0, 0, 50, 50}}, {{0, 0, 50, 50}}, 1, 0},
      {"nested, the outer one first", {{0, 0, 50, 50}, {12, 12, 15, 15}}, {{0, 0, 50, 50}}, 1, 0},
      {"side by side: one rectangle", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}, 1, 0},
      {"one above the other: one rectangle", {{0, 0, 10, 10}, {0, 10, 10, 30}}, {{0, 0, 10, 30}}, 1, 0},
      {"a gap of one column is joined", {{0, 0, 10, 10}, {11, 0, 21, 10}}, {{0, 0, 21, 10}}, 1, 10},
      {"a wide gap is not", {{0, 0, 10, 10}, {40, 0, 50, 10}}, {{0, 0, 10, 10}, {40, 0, 50, 10}}, 2, 0},
      // A 50 x 50 object moved by (3, 2): the box adds the two 3 x 2 corners.
      {"an object's old and new places",
       {{100, 100, 150, 150}, {103, 102, 153, 152}},
       {{100, 100, 153, 152}},
       1,
       12},
      {"moved back up and left", {{103, 102, 153, 152}, {100, 100, 150, 150}}, {{100, 100, 153, 152}}, 1, 12},
      // Overlapping in a corner: the box would add 100 pixels, so the second
      // is cut into its band below the first and its strip beside it.
      {"corners overlapping",
       {{10, 10, 20, 20}, {15, 15, 30, 30}},
       {{10, 10, 20, 20}, {15, 20, 30, 30}, {20, 15, 30, 20}},
       3,
       0},
      {"a cross",
       {{0, 10, 40, 20}, {15, 0, 25, 30}},
       {{0, 10, 40, 20}, {15, 0, 25, 10}, {15, 20, 25, 30}},
       3,
       0},
      // A card of 40 x 56 moved by (20, 10): 400 pixels of box would be waste.
      {"a card moved half its width", {{40, 132, 80, 188}, {60, 142, 100, 198}}, {}, 3, 0},
      // The middle one bridges the two: all three become one.
      {"joins chain", {{0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 20, 10}}, {{0, 0, 30, 10}}, 1, 0},
      // The join of the two squares grows into the tall strip, which stays:
      // the box is cut around it.
      {"a join that grows over a piece it does not take",
       {{60, 0, 70, 200}, {0, 0, 50, 50}, {12, 2, 62, 52}},
       {{60, 0, 70, 200}, {0, 0, 60, 52}},
       2,
       48 - 4},
      {"empty, inverted and degenerate add nothing",
       {{5, 5, 5, 9}, {5, 5, 9, 5}, {9, 9, 5, 5}, {0, 0, 0, 0}},
       {},
       0,
       0},
      {"a degenerate one beside a real one", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 10, 10}}, 1, 0},
      {"far off and negative",
       {{-2000000, -2000000, -1999990, -1999990}, {-1999997, -1999998, -1999987, -1999988}},
       {{-2000000, -2000000, -1999987, -1999988}},
       1,
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirtyRectSet set;
    for (const RECT& r : c.added) set.Add(r);
    if (!c.pieces.empty()) {
      EXPECT_EQ(Sorted(set.Rects()), Sorted(c.pieces));
    }
    if (c.count) {
      EXPECT_EQ(set.Rects().size(), c.count);
    }
    EXPECT_EQ(set.Empty(), set.Rects().empty());
    Coverage coverage(c.added, set.Rects());
    coverage.Count();
    EXPECT_EQ(coverage.twice, 0u) << "no pixel in two pieces";
    EXPECT_EQ(coverage.missed, 0u) << "every pixel added is covered";
    EXPECT_EQ(coverage.extra, c.extra);
    uint64_t covered = 0;
    for (int n : coverage.pieceCount) covered += n > 0;
    EXPECT_EQ(set.Area(), covered);
    for (const RECT& r : set.Rects()) EXPECT_FALSE(plat::IsRectEmpty(r));

    // Cut without joins: exactly the union.
    DirtyRectSet cut;
    for (const RECT& r : c.added) cut.AddCut(r);
    Coverage exact(c.added, cut.Rects());
    exact.Count();
    EXPECT_EQ(exact.twice, 0u) << "cut: no pixel in two pieces";
    EXPECT_EQ(exact.missed, 0u) << "cut: every pixel added is covered";
    EXPECT_EQ(exact.extra, 0u) << "cut: nothing more";
    for (const RECT& r : cut.Rects()) EXPECT_FALSE(plat::IsRectEmpty(r));
  }
}

TEST(DirtyRectSetTest, ScatteredAndPiledRectanglesAreCoveredOnceEach) {
  struct Case {
    const char* name;
    int32_t span, maxSize, count;
  };
  std::mt19937 random(2026);
  for (const Case& c : {Case{"scattered", 1024, 80, 200}, Case{"piled", 120, 60, 60},
                        Case{"small and many", 300, 6, 400}, Case{"objects moving", 0, 0, 150}}) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 10; ++round) {
      Rects added;
      if (c.span == 0) {
        // Old and new places of objects moved a few pixels, as a frame has them.
        std::uniform_int_distribution<int32_t> at(0, 1000), size(3, 80), step(-4, 4);
        for (int i = 0; i < c.count; ++i) {
          const int32_t x = at(random), y = at(random), w = size(random), h = size(random);
          const int32_t dx = step(random), dy = step(random);
          added.push_back({x, y, x + w, y + h});
          added.push_back({x + dx, y + dy, x + dx + w, y + dy + h});
        }
      } else {
        std::uniform_int_distribution<int32_t> at(0, c.span), size(0, c.maxSize);
        for (int i = 0; i < c.count; ++i) {
          const int32_t x = at(random), y = at(random);
          added.push_back({x, y, x + size(random), y + size(random)});
        }
      }
      for (bool join : {true, false}) {
        DirtyRectSet set;
        for (const RECT& r : added) join ? set.Add(r) : set.AddCut(r);
        Coverage coverage(added, set.Rects());
        coverage.Count();
        ASSERT_EQ(coverage.twice, 0u) << round << (join ? "" : " cut");
        ASSERT_EQ(coverage.missed, 0u) << round << (join ? "" : " cut");
        if (!join) {
          ASSERT_EQ(coverage.extra, 0u) << round << " cut";
        }
      }
    }
  }
}

TEST(DirtyRectSetTest, ClearEmptiesTheSet) {
  DirtyRectSet set;
  set.Add({0, 0, 10, 10});
  set.Clear();
  EXPECT_TRUE(set.Empty());
  EXPECT_EQ(set.Area(), 0u);
  set.Add({5, 5, 8, 8});
  EXPECT_EQ(set.Rects(), (Rects{{5, 5, 8, 8}}));
}

}  // namespace
