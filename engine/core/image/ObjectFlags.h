// The flags word of an engine object (ObjectState::flags): kept by the object
// layer, read by the input module for picking and focus, and by the blitter
// and the paint module for drawing. BlitParams::drawFlags carries the same
// word; the blitter reads only the drawing bits and ignores the others.
#pragma once

#include <cstdint>

inline constexpr uint32_t OBJF_ACTIVE = 0x1;      // receives input
inline constexpr uint32_t OBJF_CLIP = 0x2;        // the clip rectangle limits drawing and hits
inline constexpr uint32_t OBJF_PIXEL_HIT = 0x4;   // hit test by the image's pixels
inline constexpr uint32_t OBJF_ALPHA_MODE = 0x8;  // alpha images drawn only onto opaque destination pixels
inline constexpr uint32_t OBJF_SMOOTH_ROTATE = 0x20;      // bilinear rotation
inline constexpr uint32_t OBJF_TOPMOST = 0x40;            // in the topmost layer
inline constexpr uint32_t OBJF_INPUT_TRANSPARENT = 0x80;  // picking skips it
inline constexpr uint32_t OBJF_FOCUSABLE = 0x100;
inline constexpr uint32_t OBJF_FOCUSED = 0x200;       // set and cleared by the input module
inline constexpr uint32_t OBJF_CLIP_FOLLOWS = 0x400;  // the clip rectangle moves with the object
inline constexpr uint32_t OBJF_INVERT =
    0x800;  // with IMGF_TRANSPARENT: inverts the destination where the image is opaque
inline constexpr uint32_t OBJF_NOT_DRAWN = 0x1000;     // kept out of the draw list
inline constexpr uint32_t OBJF_SMOOTH_SCALE = 0x4000;  // bilinear scaling
