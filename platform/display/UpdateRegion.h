// A set of pixels kept as disjoint rectangles: a window's update region, and
// the areas one present shows (so overlapping rectangles count once).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/base/Types.h"

namespace plat::display {

class UpdateRegion {
 public:
  // Beyond this many pieces the region is coarsened: its bounds are cut
  // into kCoarseTiles x kCoarseTiles tiles and each becomes the bounding
  // rectangle of what lies in it, which keeps additions cheap and presents
  // few while scattered changes stay apart.
  static constexpr size_t kMaxRects = 256;
  static constexpr int32_t kCoarseTiles = 10;

  void Add(const RECT& rect);
  void Subtract(const RECT& rect);
  // Keeps only what lies inside `bounds`.
  void Clip(const RECT& bounds);
  void Clear() { rects_.clear(); }
  bool Empty() const { return rects_.empty(); }
  RECT Bounds() const;
  uint64_t Area() const;
  const std::vector<RECT>& Rects() const { return rects_; }

 private:
  void Coarsen();

  std::vector<RECT> rects_;
};

// The pieces of `a` outside `b` (at most four), appended to `out`.
void SubtractRect(const RECT& a, const RECT& b, std::vector<RECT>& out);
// Cuts `pieces` down to what lies outside every rectangle of `have`, with
// `scratch` as working room; false when nothing is left.
bool CutAround(std::span<const RECT> have, std::vector<RECT>& pieces, std::vector<RECT>& scratch);
// The pixels of disjoint rectangles.
uint64_t AreaOf(std::span<const RECT> rects);

}  // namespace plat::display
