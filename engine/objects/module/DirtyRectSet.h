// The area a frame repaints, kept as disjoint rectangles so that each dirty
// pixel is restored, composed, copied and presented once. A rectangle added
// next to or over a stored one is joined with it into their bounding box
// when the box holds hardly more than the two (a moved object's old and new
// places, which overlap all but a thin margin, become one rectangle);
// otherwise it is cut into the pieces that lie outside every stored one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Types.h"

class DirtyRectSet {
 public:
  // Two rectangles become their bounding box when the box's pixels outside
  // both number at most the larger of these: a few rows of a small piece,
  // or a thirty-second of the box. Fewer pieces then cost less than the
  // extra pixels: every piece is its own run of row copies in each pass of
  // a frame and its own piece of the window's update region.
  static constexpr int64_t kMergeSlackPixels = 16;
  static constexpr int64_t kMergeSlackShare = 32;

  void Add(const plat::RECT& rect) { Insert(rect, true); }
  // Adds the pieces of `rect` outside the stored ones and joins nothing, so
  // the set covers exactly the union of what was added.
  void AddCut(const plat::RECT& rect) { Insert(rect, false); }
  void Clear() { rects_.clear(); }
  bool Empty() const { return rects_.empty(); }
  // The pixels the pieces cover (each once, as they are disjoint).
  uint64_t Area() const;
  const std::vector<plat::RECT>& Rects() const { return rects_; }

  // Whether `a` and `b` are better repainted as their bounding box.
  static bool ShouldMerge(const plat::RECT& a, const plat::RECT& b);

 private:
  void Insert(const plat::RECT& rect, bool join);

  std::vector<plat::RECT> rects_;
  std::vector<plat::RECT> pieces_;
  std::vector<plat::RECT> next_;
};
