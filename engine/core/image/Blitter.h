// The software blitter: the one entry point that draws an image frame into a
// 32-bit surface with the object's geometry (position, size, angle, clip,
// drawing flags), a global alpha and a tint.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/ObjectFlags.h"
#include "platform/base/Types.h"

// The destination: 32-bit pixels (blue, green, red, alpha), rows top first,
// the width being the row pitch.
struct SurfaceInfo {
  uint8_t* surfacePixels = nullptr;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  int32_t surfaceDepth = 0;       // as the owner reports it; not read here
  uint32_t surfaceKey = NO_TINT;  // the owner's colour key; not read here
};

// The geometry of one draw.
struct BlitParams {
  double angle = 0;  // degrees, positive turns counter-clockwise on screen
  int32_t centreX = 0;
  int32_t centreY = 0;
  int32_t positionX = 0;  // the object's position, only moves the clip rectangle
  int32_t positionY = 0;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  int32_t radius = 0;      // half diagonal of the target; computed when 0 or less
  uint32_t drawFlags = 0;  // the object's OBJF_ flags; only the drawing bits are read
  int32_t clipLeft = 0;    // with OBJF_CLIP, in the object's coordinates
  int32_t clipTop = 0;
  int32_t clipRight = 0;
  int32_t clipBottom = 0;
};

// The largest target width or height drawn: the largest frame a descriptor
// holds. A larger target draws nothing instead of asking for a scaled copy
// that cannot be made.
inline constexpr int32_t BLIT_MAX_TARGET_SIZE = 65535;

// The most pixels a scaled copy of a source may have (256 MiB of true
// colour; a full-screen background is about 2 million). A scaled draw that
// needs a larger copy draws nothing rather than exhaust the memory.
inline constexpr int64_t BLIT_MAX_SCALED_PIXELS = int64_t{1} << 26;

// Draws the source rectangle (in the whole pixel buffer: callers add frame x
// frame height to sourceY) scaled to the target size. A global alpha of 0 or
// less draws nothing, 1 or more draws at the image's own alpha; tint NO_TINT
// is none. A radius of 0 or less is worked out from the target size.
void BlitImage(const SurfaceInfo& surface, const BlitParams& params, const ImageInfo& image, int sourceX,
               int sourceY, int sourceWidth, int sourceHeight, double alpha, uint32_t tint);

// BlitImage limited to `areas`, which must not overlap: pixels outside every
// area are left as they are, and those inside come out as BlitImage makes
// them. The draw is prepared once (a scaled copy made once) and run for each
// area it meets. A paint back end that repaints only dirty areas draws each
// object once this way instead of whole.
void BlitImageInAreas(const SurfaceInfo& surface, const BlitParams& params, std::span<const plat::RECT> areas,
                      const ImageInfo& image, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                      double alpha, uint32_t tint);

// A box that holds every pixel the draw can write, turned or not, for
// finding the areas it may meet; wider than the draw, never narrower.
plat::RECT GetBlitReach(const BlitParams& params);

// The destination box of a draw: the square of the radius about the centre
// for a rotated one, else the target rectangle.
plat::RECT GetBlitBounds(const BlitParams& params);

// The clip rectangle moved into destination coordinates and cut to the surface.
plat::RECT ClipBlitRect(const SurfaceInfo& surface, const BlitParams& params);

// The half diagonal of a w x h image as drawn: (int)sqrt((w/2)^2 + (h/2)^2),
// 0 when either is 0 or less.
int32_t BlitRadius(int32_t width, int32_t height);
// The radius a draw turns with: the caller's when above 0, else BlitRadius of
// the target size.
int32_t EffectiveBlitRadius(const BlitParams& params);

// A new buffer of newWidth x newHeight true-colour pixels holding the source
// rectangle of `pixels` (pitch and rows in pixels) scaled by nearest
// sampling; a plain copy when the size is unchanged; null when a dimension is
// 0, the rectangle holds no pixel of the buffer, or the memory cannot be had.
std::unique_ptr<uint8_t[]> ScaleImage32(const uint8_t* pixels, int pitch, int rows, int sourceX, int sourceY,
                                        int sourceWidth, int sourceHeight, int newWidth, int newHeight);
