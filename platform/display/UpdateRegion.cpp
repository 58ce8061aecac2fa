#include "platform/display/UpdateRegion.h"

#include <algorithm>

namespace plat::display {

void SubtractRect(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  RECT overlap;
  if (!IntersectRect(&overlap, a, b)) {
    if (!IsRectEmpty(a)) out.push_back(a);
    return;
  }
  // Bands above and below the overlap span a's width; the sides fill its rows.
  if (a.top < overlap.top) out.push_back({a.left, a.top, a.right, overlap.top});
  if (overlap.bottom < a.bottom) out.push_back({a.left, overlap.bottom, a.right, a.bottom});
  if (a.left < overlap.left) out.push_back({a.left, overlap.top, overlap.left, overlap.bottom});
  if (overlap.right < a.right) out.push_back({overlap.right, overlap.top, a.right, overlap.bottom});
}

bool CutAround(std::span<const RECT> have, std::vector<RECT>& pieces, std::vector<RECT>& scratch) {
  // The pieces only shrink: a rectangle apart from where they started cuts nothing.
  RECT bounds{};
  for (const RECT& p : pieces) UnionRect(&bounds, bounds, p);
  for (const RECT& other : have) {
    if (RECT common; !IntersectRect(&common, other, bounds)) continue;
    scratch.clear();
    for (const RECT& p : pieces) SubtractRect(p, other, scratch);
    pieces.swap(scratch);
    if (pieces.empty()) return false;
  }
  return true;
}

uint64_t AreaOf(std::span<const RECT> rects) {
  uint64_t n = 0;
  for (const RECT& r : rects)
    if (!IsRectEmpty(r)) n += static_cast<uint64_t>(r.Width()) * static_cast<uint64_t>(r.Height());
  return n;
}

void UpdateRegion::Add(const RECT& rect) {
  if (IsRectEmpty(rect)) return;
  // Pieces the new rectangle covers go; then it is cut around the rest.
  std::erase_if(rects_, [&](const RECT& r) {
    return r.left >= rect.left && r.top >= rect.top && r.right <= rect.right && r.bottom <= rect.bottom;
  });
  std::vector<RECT> pieces{rect}, scratch;
  if (!CutAround(rects_, pieces, scratch)) return;
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
  if (rects_.size() > kMaxRects) Coarsen();
}

void UpdateRegion::Coarsen() {
  // The bounds cut into a grid of tiles; each tile keeps the bounding box of
  // what lies in it. Tiles do not overlap, so neither do the boxes, and
  // scattered pieces cost far less than one box around them all.
  const RECT all = Bounds();
  const int32_t tileWidth = (all.Width() + kCoarseTiles - 1) / kCoarseTiles;
  const int32_t tileHeight = (all.Height() + kCoarseTiles - 1) / kCoarseTiles;
  RECT boxes[kCoarseTiles][kCoarseTiles] = {};
  for (const RECT& r : rects_) {
    for (int32_t row = (r.top - all.top) / tileHeight; row < kCoarseTiles; ++row) {
      const int32_t tileTop = all.top + row * tileHeight;
      if (tileTop >= r.bottom) break;
      for (int32_t col = (r.left - all.left) / tileWidth; col < kCoarseTiles; ++col) {
        const int32_t tileLeft = all.left + col * tileWidth;
        if (tileLeft >= r.right) break;
        const RECT tile{tileLeft, tileTop, tileLeft + tileWidth, tileTop + tileHeight};
        if (RECT in; IntersectRect(&in, r, tile)) UnionRect(&boxes[row][col], boxes[row][col], in);
      }
    }
  }
  rects_.clear();
  for (const auto& row : boxes)
    for (const RECT& box : row)
      if (!IsRectEmpty(box)) rects_.push_back(box);
}

void UpdateRegion::Subtract(const RECT& rect) {
  std::vector<RECT> kept;
  for (const RECT& r : rects_) SubtractRect(r, rect, kept);
  rects_.swap(kept);
}

void UpdateRegion::Clip(const RECT& bounds) {
  std::vector<RECT> kept;
  for (const RECT& r : rects_)
    if (RECT c; IntersectRect(&c, r, bounds)) kept.push_back(c);
  rects_.swap(kept);
}

RECT UpdateRegion::Bounds() const {
  RECT all{};
  for (const RECT& r : rects_) UnionRect(&all, all, r);
  return all;
}

uint64_t UpdateRegion::Area() const {
  return AreaOf(rects_);
}

}  // namespace plat::display
