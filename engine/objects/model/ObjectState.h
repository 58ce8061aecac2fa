// The transform and drawing state of an engine object, one flat block that
// the object module shadows with a single copy; with its layer and depth
// limits (the flags word is ObjectFlags.h).
#pragma once

#include <cstdint>

#include "engine/core/image/ObjectFlags.h"
#include "platform/base/Types.h"

inline constexpr int32_t OBJECT_MAX_LAYER = 1000000;
inline constexpr int32_t OBJECT_TOPMOST_LAYER = 1000100;
inline constexpr double OBJECT_MAX_Z = 999989.0;
// Where a new object lies until it is placed: outside every view.
inline constexpr double OBJECT_UNPLACED = -100000.0;

struct ObjectState {
  double x = OBJECT_UNPLACED;  // centre in view coordinates, y downwards
  double y = OBJECT_UNPLACED;
  double z = 0.0;      // depth inside the layer; larger is drawn later
  double angle = 0.0;  // degrees, positive turns counter-clockwise on the screen
  double alpha = 1.0;
  double width = 0.0;
  double height = 0.0;
  uint32_t flags = 0;
  int32_t layer = 0;  // compared unsigned
  int32_t visible = 0;
  plat::RECT clip;
};
