// Which of a set of rectangles a box may touch, found without testing them
// all: each rectangle is filed under the square tiles it covers (at most 64
// x 64 tiles over the area they span), and a query visits the rectangles
// filed under the tiles of the box, each once. Used once per frame to find
// the objects that touch the dirty rectangles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/base/Types.h"

class RectIndex {
 public:
  // Files `rects` (which must stay unchanged while the index is used).
  void Build(const std::vector<plat::RECT>& rects) {
    rects_ = &rects;
    area_ = {};
    for (const plat::RECT& r : rects) plat::UnionRect(&area_, area_, r);
    const int64_t span =
        std::max<int64_t>(int64_t{area_.right} - area_.left, int64_t{area_.bottom} - area_.top);
    tile_ = 64;
    while (span > int64_t{tile_} * kMaxTiles) tile_ *= 2;
    cols_ = TileOf(area_.right - 1, area_.left) + 1;
    rows_ = TileOf(area_.bottom - 1, area_.top) + 1;
    start_.assign(size_t(cols_) * rows_ + 1, 0);
    ForTiles(rects, [&](size_t tile, uint32_t) { ++start_[tile + 1]; });
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    items_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    ForTiles(rects, [&](size_t tile, uint32_t index) { items_[fill[tile]++] = index; });
    seen_.assign(rects.size(), 0);
    query_ = 0;
  }

  // Calls test(rect) for each filed rectangle that overlaps `box`, until one
  // call answers true; returns whether one did.
  template <class Test>
  bool AnyTouching(const plat::RECT& box, Test&& test) {
    plat::RECT common;
    if (!rects_ || !plat::IntersectRect(&common, box, area_)) return false;
    if (++query_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      query_ = 1;
    }
    const int32_t c0 = TileOf(common.left, area_.left), c1 = TileOf(common.right - 1, area_.left);
    const int32_t r0 = TileOf(common.top, area_.top), r1 = TileOf(common.bottom - 1, area_.top);
    for (int32_t row = r0; row <= r1; ++row)
      for (int32_t col = c0; col <= c1; ++col) {
        const size_t tile = size_t(row) * cols_ + col;
        for (uint32_t i = start_[tile]; i < start_[tile + 1]; ++i) {
          const uint32_t index = items_[i];
          if (seen_[index] == query_) continue;
          seen_[index] = query_;
          const plat::RECT& r = (*rects_)[index];
          if (box.left < r.right && r.left < box.right && box.top < r.bottom && r.top < box.bottom && test(r))
            return true;
        }
      }
    return false;
  }

 private:
  static constexpr int32_t kMaxTiles = 64;

  int32_t TileOf(int32_t v, int32_t origin) const {
    return static_cast<int32_t>((int64_t{v} - origin) / tile_);
  }
  template <class F>
  void ForTiles(const std::vector<plat::RECT>& rects, F&& file) const {
    for (uint32_t index = 0; index < rects.size(); ++index) {
      const plat::RECT& r = rects[index];
      if (plat::IsRectEmpty(r)) continue;
      for (int32_t row = TileOf(r.top, area_.top); row <= TileOf(r.bottom - 1, area_.top); ++row)
        for (int32_t col = TileOf(r.left, area_.left); col <= TileOf(r.right - 1, area_.left); ++col)
          file(size_t(row) * cols_ + col, index);
    }
  }

  const std::vector<plat::RECT>* rects_ = nullptr;
  plat::RECT area_{};
  int32_t tile_ = 64;
  int32_t cols_ = 0;
  int32_t rows_ = 0;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> items_;
  std::vector<uint32_t> seen_;
  uint32_t query_ = 0;
};
