#include "engine/objects/module/DirtyRectSet.h"

#include <algorithm>

#include "platform/display/UpdateRegion.h"

namespace {

int64_t AreaOf(const plat::RECT& r) {
  return plat::IsRectEmpty(r) ? 0 : int64_t{r.Width()} * r.Height();
}

}  // namespace

bool DirtyRectSet::ShouldMerge(const plat::RECT& a, const plat::RECT& b) {
  plat::RECT box, common;
  plat::UnionRect(&box, a, b);
  const int64_t overlap = plat::IntersectRect(&common, a, b) ? AreaOf(common) : 0;
  const int64_t boxArea = AreaOf(box);
  const int64_t waste = boxArea - (AreaOf(a) + AreaOf(b) - overlap);
  return waste <= std::max(kMergeSlackPixels, boxArea / kMergeSlackShare);
}

void DirtyRectSet::Insert(const plat::RECT& rect, bool join) {
  if (plat::IsRectEmpty(rect)) return;
  // The stored pieces are disjoint, so one that covers the rectangle is the
  // only one it touches: nothing is new.
  for (const plat::RECT& stored : rects_)
    if (stored.left <= rect.left && stored.top <= rect.top && stored.right >= rect.right &&
        stored.bottom >= rect.bottom)
      return;
  // Joins next: a join may grow the rectangle into reach of pieces passed
  // over, so the walk repeats until a whole pass joins nothing.
  plat::RECT grown = rect;
  for (bool joined = join; joined;) {
    joined = false;
    for (size_t i = 0; i < rects_.size();) {
      if (!ShouldMerge(rects_[i], grown)) {
        ++i;
        continue;
      }
      plat::UnionRect(&grown, grown, rects_[i]);
      rects_[i] = rects_.back();
      rects_.pop_back();
      joined = true;
    }
  }
  // Then the pieces of it outside what stays stored.
  pieces_.assign(1, grown);
  if (!plat::display::CutAround(rects_, pieces_, next_)) return;
  rects_.insert(rects_.end(), pieces_.begin(), pieces_.end());
}

uint64_t DirtyRectSet::Area() const {
  return plat::display::AreaOf(rects_);
}
