// Screen geometry of object states: integer bounds (hit tests, dirty
// rectangles), whether two states occupy the same place, whether a possibly
// rotated object touches a rectangle, and turning integer points. View
// coordinates are pixels with y downwards; angles are degrees, positive
// turning counter-clockwise on the screen. Rectangles are right and bottom
// exclusive.
#pragma once

#include <cstdint>

#include "engine/objects/model/ObjectState.h"
#include "platform/base/Types.h"

using plat::POINT;
using plat::RECT;

// The degree factor of the whole object layer (3.14159 / 180, not pi / 180):
// pixel positions of rotated objects depend on it.
inline constexpr double OBJECT_DEGREES_TO_RADIANS = 0.01745327777777778;

// A double towards zero as an int32; NaN gives 0 and values beyond the int32
// range the nearest end, so that no state makes the conversion undefined.
int32_t TruncateToInt(double value);
// Halves away from zero, with the same limits.
int32_t RoundToInt(double value);

// Unrotated: the size's integer half (rounded up) left and above the centre,
// right = left + width. Rotated: the square of half the diagonal about the
// centre, which holds the object at any angle.
RECT* GetStateBounds(RECT* out, const ObjectState* state);
// 1 when x, y, width, height and angle are exactly equal.
int StateGeometryEquals(const ObjectState* a, const ObjectState* b);
// 1 when the object may cover part of the rectangle; never 0 when it does.
int StateTouchesRect(const RECT* rect, const ObjectState* state);

double CrossProduct2D(double ax, double ay, double bx, double by, double cx, double cy);
double DotProduct2D(double ax, double ay, double bx, double by, double cx, double cy);
// (px, py) turned about (cx, cy) by deg: counter-clockwise on the screen with
// `forward`, back (clockwise) without; the result is rounded to pixels.
POINT RotatePoint(int32_t px, int32_t py, int32_t cx, int32_t cy, double deg, int forward);
