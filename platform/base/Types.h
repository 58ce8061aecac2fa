// Small value types shared by every layer: rectangles, points, sizes and
// COLORREF colours with the semantics the program's code expects of them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {

// 0x00BBGGRR, as colours are handed around the program.
using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) {
  return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(COLORREF c) {
  return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(COLORREF c) {
  return static_cast<uint8_t>((c >> 16) & 0xFF);
}

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Right and bottom are exclusive.
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  friend bool operator==(const RECT&, const RECT&) = default;
};

constexpr bool IsRectEmpty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

constexpr bool PtInRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The overlap of a and b; false (and an all-zero out) when they do not overlap.
constexpr bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(r)) {
    *out = RECT{};
    return false;
  }
  *out = r;
  return true;
}

// The smallest rectangle holding both; an empty input does not count.
constexpr bool UnionRect(RECT* out, const RECT& a, const RECT& b) {
  if (IsRectEmpty(a)) {
    *out = IsRectEmpty(b) ? RECT{} : b;
  } else if (IsRectEmpty(b)) {
    *out = a;
  } else {
    *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  }
  return !IsRectEmpty(*out);
}

constexpr void OffsetRect(RECT* r, int32_t dx, int32_t dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

constexpr void InflateRect(RECT* r, int32_t dx, int32_t dy) {
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
}

}  // namespace plat
