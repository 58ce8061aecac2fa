// The transform and drawing state of an engine object, one flat block that
// the object module shadows with a single copy; with the object flags.
#pragma once

#include <cstdint>

#include "engine/core/image/Blitter.h"
#include "platform/base/Types.h"

// OBJF_CLIP 0x2 (the clip rectangle limits drawing and hits), OBJF_ALPHA_MODE
// 0x8, OBJF_SMOOTH_ROTATE 0x20, OBJF_INVERT 0x800 and OBJF_SMOOTH_SCALE 0x4000
// come with the blitter, which reads them.
inline constexpr uint32_t OBJF_ACTIVE = 0x1;              // receives input
inline constexpr uint32_t OBJF_PIXEL_HIT = 0x4;           // hit test by the image's pixels
inline constexpr uint32_t OBJF_TOPMOST = 0x40;            // in the topmost layer
inline constexpr uint32_t OBJF_INPUT_TRANSPARENT = 0x80;  // picking skips it
inline constexpr uint32_t OBJF_FOCUSABLE = 0x100;
inline constexpr uint32_t OBJF_FOCUSED = 0x200;       // set and cleared by the input module
inline constexpr uint32_t OBJF_CLIP_FOLLOWS = 0x400;  // the clip rectangle moves with the object
inline constexpr uint32_t OBJF_NOT_DRAWN = 0x1000;    // kept out of the draw list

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
