#include "engine/objects/model/ObjectGeometry.h"

#include <cmath>
#include <limits>

namespace {

struct Point2 {
  double x, y;
};

// Below this a cross or dot product counts as 0.
constexpr double kEpsilon = 1e-7;
// Pixels by which a rotated object's square is grown before the touch test.
constexpr int32_t kTurnMargin = 2;

int Sign(double value) {
  return value > kEpsilon ? 1 : value < -kEpsilon ? -1 : 0;
}

double Cross(Point2 a, Point2 b, Point2 c) {
  return CrossProduct2D(a.x, a.y, b.x, b.y, c.x, c.y);
}
// A point found on the line of a segment lies on the segment itself.
bool OnSegment(Point2 p, Point2 a, Point2 b) {
  return DotProduct2D(p.x, p.y, a.x, a.y, b.x, b.y) <= kEpsilon;
}

bool SegmentsTouch(Point2 a, Point2 b, Point2 c, Point2 d) {
  const int d1 = Sign(Cross(a, b, c)), d2 = Sign(Cross(a, b, d));
  const int d3 = Sign(Cross(c, d, a)), d4 = Sign(Cross(c, d, b));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && OnSegment(c, a, b)) || (d2 == 0 && OnSegment(d, a, b)) ||
         (d3 == 0 && OnSegment(a, c, d)) || (d4 == 0 && OnSegment(b, c, d));
}

// True when `point` lies inside or on the convex quadrilateral `quad`.
bool InsideQuadrilateral(Point2 point, const Point2 quad[4]) {
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const int side = Sign(Cross(quad[i], quad[(i + 1) % 4], point));
    positive += side > 0;
    negative += side < 0;
  }
  return positive == 0 || negative == 0;
}

// The corners in the order (left, top), (left, bottom), (right, bottom), (right, top).
void Corners(const RECT& r, POINT out[4]) {
  out[0] = {r.left, r.top};
  out[1] = {r.left, r.bottom};
  out[2] = {r.right, r.bottom};
  out[3] = {r.right, r.top};
}

template <typename F>
int32_t ToInt(double value, F&& toward) {
  if (std::isnan(value)) return 0;
  value = toward(value);
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t TruncateToInt(double value) {
  return ToInt(value, [](double v) { return std::trunc(v); });
}

int32_t RoundToInt(double value) {
  return ToInt(value, [](double v) { return std::round(v); });
}

RECT* GetStateBounds(RECT* out, const ObjectState* state) {
  if (state->angle == 0) {
    const int32_t halfWidth = (TruncateToInt(state->width) + 1) / 2;
    const int32_t halfHeight = (TruncateToInt(state->height) + 1) / 2;
    out->left = TruncateToInt(state->x - halfWidth);
    out->top = TruncateToInt(state->y - halfHeight);
    out->right = TruncateToInt(out->left + state->width);
    out->bottom = TruncateToInt(out->top + state->height);
    return out;
  }
  const double halfDiagonal =
      state->width > 0 && state->height > 0
          ? std::sqrt(state->width * state->width / 4 + state->height * state->height / 4)
          : 0.0;
  out->left = TruncateToInt(state->x - halfDiagonal);
  out->top = TruncateToInt(state->y - halfDiagonal);
  out->right = TruncateToInt(state->x + halfDiagonal);
  out->bottom = TruncateToInt(state->y + halfDiagonal);
  return out;
}

int StateGeometryEquals(const ObjectState* a, const ObjectState* b) {
  return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height &&
         a->angle == b->angle;
}

int StateTouchesRect(const RECT* rect, const ObjectState* state) {
  RECT bounds;
  GetStateBounds(&bounds, state);
  if (state->angle == 0) {
    RECT common;
    return plat::IntersectRect(&common, bounds, *rect) ? 1 : 0;
  }
  // The square is turned about the truncated centre and its corners are
  // rounded, which can leave the ends of a long object up to two pixels
  // outside it; grown by that margin it holds every pixel the object covers.
  const int32_t cx = TruncateToInt(state->x), cy = TruncateToInt(state->y);
  bounds = {bounds.left - kTurnMargin, bounds.top - kTurnMargin, bounds.right + kTurnMargin,
            bounds.bottom + kTurnMargin};
  POINT boundsCorners[4], rectCorners[4];
  Corners(bounds, boundsCorners);
  Corners(*rect, rectCorners);
  Point2 p[4], q[4];
  for (int i = 0; i < 4; ++i) {
    POINT turned = RotatePoint(boundsCorners[i].x, boundsCorners[i].y, cx, cy, state->angle, 1);
    p[i] = {double(turned.x), double(turned.y)};
    q[i] = {double(rectCorners[i].x), double(rectCorners[i].y)};
  }
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      if (SegmentsTouch(p[i - 1], p[i % 4], q[j - 1], q[j % 4])) return 1;
  if (plat::PtInRect(*rect, {cx, cy})) return 1;
  // No edge crosses and the object's centre is not in the rectangle: they
  // touch when the rectangle lies inside the turned square, that is when a
  // corner of it does. Tested against the square itself, without turning the
  // corner back and rounding it, so that no pixel inside the square is lost.
  return InsideQuadrilateral(q[0], p) ? 1 : 0;
}

double CrossProduct2D(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}

double DotProduct2D(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cx - ax) + (by - ay) * (cy - ay);
}

POINT RotatePoint(int32_t px, int32_t py, int32_t cx, int32_t cy, double deg, int forward) {
  if (deg == 0) return {px, py};
  const double dx = double(px) - cx, dy = double(cy) - py;
  const double radians = deg * OBJECT_DEGREES_TO_RADIANS;
  const double c = std::cos(radians), s = std::sin(radians);
  const double a = forward ? dx * c - dy * s : dx * c + dy * s;
  const double b = forward ? dx * s + dy * c : dy * c - dx * s;
  return {TruncateToInt(cx + double(RoundToInt(a))), TruncateToInt(cy - double(RoundToInt(b)))};
}
