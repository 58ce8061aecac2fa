// BlitImage: clamps the source, places, scales and clips the draw, and routes
// it to one pixel routine (BlitterPixels.cpp).
#include "engine/core/image/Blitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/image/BlitterRoutines.h"
#include "engine/core/kernel/EngineLog.h"

namespace {

// An angle "truncates to 0" when converting it to an integer gives 0.
bool TruncatesToZero(double angle) {
  return angle > -1 && angle < 1;
}

struct RoutingRow {
  bool paletted;
  int alphaChannel;  // 1 needs IMGF_ALPHA, 0 needs none, -1 either
  enum Angle { kAny, kExactlyZero, kNonZero, kTruncatesToZero, kTruncatesNonZero } angle;
  uint32_t needFlags;  // draw flags that must all be set
  bool needTransparentOrFaded;
  BlitRoutine routine;
};

// The routing, first matching row wins. Invert needs OBJF_INVERT on an image
// with IMGF_TRANSPARENT (checked before the table).
constexpr RoutingRow kRouting[] = {
    {true, 1, RoutingRow::kExactlyZero, OBJF_ALPHA_MODE, false, BlitRoutine::kPalettedAlphaMasked},
    {true, 1, RoutingRow::kExactlyZero, 0, false, BlitRoutine::kPalettedAlpha},
    {true, 1, RoutingRow::kNonZero, OBJF_SMOOTH_ROTATE, false, BlitRoutine::kPalettedAlphaRotatedSmooth},
    {true, 1, RoutingRow::kNonZero, 0, false, BlitRoutine::kPalettedAlphaRotated},
    {true, 0, RoutingRow::kTruncatesToZero, 0, false, BlitRoutine::kPaletted},
    {true, 0, RoutingRow::kTruncatesNonZero, OBJF_SMOOTH_ROTATE, false, BlitRoutine::kPalettedRotatedSmooth},
    {true, 0, RoutingRow::kTruncatesNonZero, 0, false, BlitRoutine::kPalettedRotated},
    {false, 1, RoutingRow::kExactlyZero, OBJF_ALPHA_MODE, false, BlitRoutine::kTrueColourAlphaMasked},
    {false, 1, RoutingRow::kExactlyZero, 0, false, BlitRoutine::kTrueColourAlpha},
    {false, 1, RoutingRow::kNonZero, OBJF_SMOOTH_ROTATE, false, BlitRoutine::kTrueColourRotatedSmooth},
    {false, 0, RoutingRow::kTruncatesNonZero, OBJF_SMOOTH_ROTATE, false,
     BlitRoutine::kTrueColourRotatedSmooth},
    {false, 1, RoutingRow::kNonZero, 0, false, BlitRoutine::kTrueColourAlphaRotated},
    {false, 0, RoutingRow::kTruncatesNonZero, 0, false, BlitRoutine::kTrueColourRotated},
    {false, 0, RoutingRow::kTruncatesToZero, 0, true, BlitRoutine::kTrueColourKeyed},
    {false, 0, RoutingRow::kTruncatesToZero, 0, false, BlitRoutine::kPlainCopy},
};

bool AngleMatches(RoutingRow::Angle want, double angle) {
  switch (want) {
    case RoutingRow::kAny:
      return true;
    case RoutingRow::kExactlyZero:
      return angle == 0;
    case RoutingRow::kNonZero:
      return angle != 0;
    case RoutingRow::kTruncatesToZero:
      return TruncatesToZero(angle);
    case RoutingRow::kTruncatesNonZero:
      return !TruncatesToZero(angle);
  }
  return false;
}

}  // namespace

BlitRoutine SelectBlitRoutine(const ImageInfo& image, uint32_t drawFlags, double angle, double alpha) {
  const bool paletted = IsPalettedImage(image);
  const bool transparent = (image.flags & IMGF_TRANSPARENT) != 0;
  if ((drawFlags & OBJF_INVERT) && transparent)
    return paletted ? BlitRoutine::kPalettedInvert : BlitRoutine::kTrueColourInvert;
  const int alphaChannel = (image.flags & IMGF_ALPHA) ? 1 : 0;
  for (const RoutingRow& row : kRouting) {
    if (row.paletted != paletted || (row.alphaChannel >= 0 && row.alphaChannel != alphaChannel)) continue;
    if (!AngleMatches(row.angle, angle) || (drawFlags & row.needFlags) != row.needFlags) continue;
    if (row.needTransparentOrFaded && !(transparent || alpha < 1)) continue;
    return row.routine;
  }
  return BlitRoutine::kNone;
}

bool UsesRotationMapping(BlitRoutine routine) {
  switch (routine) {
    case BlitRoutine::kPalettedInvert:
    case BlitRoutine::kPalettedAlphaRotatedSmooth:
    case BlitRoutine::kPalettedAlphaRotated:
    case BlitRoutine::kPalettedRotatedSmooth:
    case BlitRoutine::kPalettedRotated:
    case BlitRoutine::kTrueColourInvert:
    case BlitRoutine::kTrueColourRotatedSmooth:
    case BlitRoutine::kTrueColourAlphaRotated:
    case BlitRoutine::kTrueColourRotated:
      return true;
    default:
      return false;
  }
}

int32_t BlitRadius(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  double half = std::sqrt(double(width / 2) * (width / 2) + double(height / 2) * (height / 2));
  return static_cast<int32_t>(half);
}

namespace {

// Geometry is worked out in 64 bits: a far-off centre, a caller's radius or a
// moved clip rectangle must not wrap around into the surface.
int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t EffectiveBlitRadius(const BlitParams& params) {
  return params.radius > 0 ? params.radius : BlitRadius(params.targetWidth, params.targetHeight);
}

plat::RECT GetBlitBounds(const BlitParams& params) {
  if (params.angle != 0) {
    const int64_t radius = EffectiveBlitRadius(params);
    return {Saturate(params.centreX - radius), Saturate(params.centreY - radius),
            Saturate(params.centreX + radius), Saturate(params.centreY + radius)};
  }
  const int64_t left = params.centreX - (int64_t{params.targetWidth} + 1) / 2;
  const int64_t top = params.centreY - (int64_t{params.targetHeight} + 1) / 2;
  return {Saturate(left), Saturate(top), Saturate(left + params.targetWidth),
          Saturate(top + params.targetHeight)};
}

plat::RECT ClipBlitRect(const SurfaceInfo& surface, const BlitParams& params) {
  const int64_t dx = int64_t{params.positionX} - params.centreX;
  const int64_t dy = int64_t{params.positionY} - params.centreY;
  // Saturated edges lie outside the surface either way, so the cut is exact.
  const plat::RECT clip{Saturate(params.clipLeft + dx), Saturate(params.clipTop + dy),
                        Saturate(params.clipRight + dx), Saturate(params.clipBottom + dy)};
  plat::RECT cut;
  plat::IntersectRect(&cut, clip, {0, 0, surface.surfaceWidth, surface.surfaceHeight});
  return cut;
}

namespace {

// The source rectangle cut to the buffer. Negative x and y move to 0, and the
// rows are also bounded by byteSize, so no routine reads outside the image.
bool ClampSource(const ImageInfo& image, int& x, int& y, int& width, int& height) {
  const size_t rowBytes = size_t{image.width} * static_cast<size_t>(ImageBytesPerPixel(image));
  if (!image.pixels || rowBytes == 0) return false;
  int64_t rows = image.frameCount > 1 ? int64_t{image.height} * image.frameCount : image.height;
  rows = std::min<int64_t>(rows, image.byteSize / rowBytes);
  x = std::max(x, 0);
  y = std::max(y, 0);
  height = static_cast<int>(std::min<int64_t>(height, rows - y));
  width = std::min(width, image.width - x);
  return width > 0 && height > 0;
}

// The buffer scaled draws resample into; it grows and is kept per thread, so
// a frame of scaled sprites allocates nothing. Null when the memory cannot be
// had: the draw is then skipped instead of ending the program.
uint8_t* ScaledScratch(size_t bytes) {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  thread_local size_t capacity = 0;
  if (capacity < bytes) {
    buffer.reset(new (std::nothrow) uint8_t[bytes]);
    capacity = buffer ? bytes : 0;
  }
  return buffer.get();
}

// Scaled draws: unrotated nearest ones sample each drawn row through column
// and row maps, unrotated bilinear ones resample each drawn row as they draw
// it; the rotated ones read a resampled copy of the source rectangle, made in
// a per-thread buffer kept for the next draw.
// False when the scaled copy cannot be made.
bool ScaleSource(BlitSource& source, BlitRoutine routine, bool paletted, bool smooth, int targetWidth,
                 int targetHeight) {
  const bool bilinear = !paletted && smooth;
  if (bilinear && !UsesRotationMapping(routine)) {
    // Unrotated: each drawn row is resampled as it is drawn.
    thread_local BilinearMap map;
    map = MakeBilinearMap(source, targetWidth, targetHeight);
    source.bilinear = &map;
  } else if (!bilinear && !UsesRotationMapping(routine)) {
    thread_local std::vector<int> columns, rows;
    columns.resize(size_t(targetWidth));
    rows.resize(size_t(targetHeight));
    auto map = paletted ? MapNearestPaletted : MapNearestTrueColour;
    map(source.width, targetWidth, columns.data());
    map(source.height, targetHeight, rows.data());
    source.columns = columns.data();
    source.rows = rows.data();
  } else {
    if (int64_t{targetWidth} * targetHeight > BLIT_MAX_SCALED_PIXELS) return false;
    uint8_t* scaled = ScaledScratch(size_t(targetWidth) * targetHeight * source.bytesPerPixel);
    if (!scaled) return false;
    if (paletted)
      ResamplePalettedNearest(source, targetWidth, targetHeight, scaled);
    else if (bilinear)
      ResampleTrueColourBilinear(source, targetWidth, targetHeight, reinterpret_cast<uint32_t*>(scaled));
    else
      ResampleTrueColourNearest(source, targetWidth, targetHeight, reinterpret_cast<uint32_t*>(scaled));
    source.pixels = scaled;
    source.pitch = targetWidth;
    source.x = 0;
    source.y = 0;
  }
  source.width = targetWidth;
  source.height = targetHeight;
  return true;
}

// Whether the draw's destination box meets the clip rectangle: the 2r x 2r
// square for the routines that map through the rotation, else the target
// rectangle from its top-left. A draw that misses it is not prepared at all.
bool MeetsClip(const plat::RECT& clip, BlitRoutine routine, int64_t left, int64_t top, int64_t squareLeft,
               int64_t squareTop, int targetWidth, int targetHeight) {
  const bool square = UsesRotationMapping(routine);
  const int64_t side = 2 * int64_t{BlitRadius(targetWidth, targetHeight)};
  const int64_t x0 = square ? squareLeft : left, y0 = square ? squareTop : top;
  const int64_t x1 = x0 + (square ? side : targetWidth), y1 = y0 + (square ? side : targetHeight);
  return x0 < clip.right && x1 > clip.left && y0 < clip.bottom && y1 > clip.top;
}

}  // namespace

plat::RECT GetBlitReach(const BlitParams& params) {
  // An unturned draw starts half its target left of and above the centre;
  // a turned one, and one through the turning routines, at the square a
  // radius (the caller's, or the target's) from it, which spans twice the
  // target's own radius. The box holds both.
  const int64_t w = params.targetWidth, h = params.targetHeight;
  const int64_t radius = EffectiveBlitRadius(params),
                side = 2 * int64_t{BlitRadius(params.targetWidth, params.targetHeight)};
  const int64_t left = params.centreX - (w + 1) / 2, top = params.centreY - (h + 1) / 2;
  const int64_t squareLeft = params.centreX - radius, squareTop = params.centreY - radius;
  return {Saturate(std::min(left, squareLeft)), Saturate(std::min(top, squareTop)),
          Saturate(std::max(left + w, squareLeft + std::max(w, side))),
          Saturate(std::max(top + h, squareTop + std::max(h, side)))};
}

namespace {

// BlitImage, run once with the draw's own clip when `areas` is null, else
// once for each area the clipped draw meets.
void RunBlit(const SurfaceInfo& surface, const BlitParams& params, const std::span<const plat::RECT>* areas,
             const ImageInfo& image, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
             double alpha, uint32_t tint) {
  if (!surface.surfacePixels || surface.surfaceWidth <= 0 || surface.surfaceHeight <= 0) return;
  if (!(alpha > 0) || !std::isfinite(params.angle)) return;
  if (!ClampSource(image, sourceX, sourceY, sourceWidth, sourceHeight)) return;
  const bool paletted = IsPalettedImage(image);
  if (paletted && !image.palette) {
    WriteDailyLog("256color pic without rgbquad!");
    return;
  }
  const int targetWidth = params.targetWidth;
  const int targetHeight = params.targetHeight;
  if (targetWidth <= 0 || targetHeight <= 0 || targetWidth > BLIT_MAX_TARGET_SIZE ||
      targetHeight > BLIT_MAX_TARGET_SIZE)
    return;

  const BlitRoutine routine = SelectBlitRoutine(image, params.drawFlags, params.angle, alpha);
  if (routine == BlitRoutine::kNone) return;
  // Only draws that turn about the centre use the radius.
  const int64_t radius =
      params.angle != 0 || UsesRotationMapping(routine) ? EffectiveBlitRadius(params) : params.radius;

  BlitJob job;
  job.dest = reinterpret_cast<uint32_t*>(surface.surfacePixels);
  job.destPitch = surface.surfaceWidth;
  job.clip = (params.drawFlags & OBJF_CLIP) ? ClipBlitRect(surface, params)
                                            : plat::RECT{0, 0, surface.surfaceWidth, surface.surfaceHeight};
  const int64_t squareLeft = params.centreX - radius;
  const int64_t squareTop = params.centreY - radius;
  const int64_t left = params.angle == 0 ? params.centreX - (int64_t{targetWidth} + 1) / 2 : squareLeft;
  const int64_t top = params.angle == 0 ? params.centreY - (int64_t{targetHeight} + 1) / 2 : squareTop;
  const auto meets = [&](const plat::RECT& clip) {
    return MeetsClip(clip, routine, left, top, squareLeft, squareTop, targetWidth, targetHeight);
  };
  const plat::RECT ownClip = job.clip;
  const auto areaClip = [&](const plat::RECT& area, plat::RECT& clip) {
    return plat::IntersectRect(&clip, ownClip, area) && meets(clip);
  };
  if (!areas) {
    if (!meets(ownClip)) return;
  } else {
    plat::RECT clip;
    if (std::none_of(areas->begin(), areas->end(), [&](const plat::RECT& a) { return areaClip(a, clip); }))
      return;
  }
  job.left = Saturate(left);
  job.top = Saturate(top);
  job.squareLeft = Saturate(squareLeft);
  job.squareTop = Saturate(squareTop);
  job.angle = params.angle;
  job.alpha = alpha;
  job.tint = tint;

  BlitSource& source = job.source;
  source.pixels = image.pixels.get();
  source.pitch = image.width;
  source.x = sourceX;
  source.y = sourceY;
  source.width = sourceWidth;
  source.height = sourceHeight;
  source.bytesPerPixel = ImageBytesPerPixel(image);
  source.colourKey = image.colourKey;
  uint32_t colours[256];
  if (paletted) {
    MakePaletteColours(image, colours);
    source.colours = colours;
  }

  if ((sourceWidth != targetWidth || sourceHeight != targetHeight) &&
      !ScaleSource(source, routine, paletted, (params.drawFlags & OBJF_SMOOTH_SCALE) != 0, targetWidth,
                   targetHeight))
    return;
  const BlitRoutineFn run = kBlitRoutines[static_cast<int>(routine)];
  if (!areas) {
    run(job);
    return;
  }
  for (const plat::RECT& area : *areas)
    if (areaClip(area, job.clip)) run(job);
}

}  // namespace

void BlitImage(const SurfaceInfo& surface, const BlitParams& params, const ImageInfo& image, int sourceX,
               int sourceY, int sourceWidth, int sourceHeight, double alpha, uint32_t tint) {
  RunBlit(surface, params, nullptr, image, sourceX, sourceY, sourceWidth, sourceHeight, alpha, tint);
}

void BlitImageInAreas(const SurfaceInfo& surface, const BlitParams& params, std::span<const plat::RECT> areas,
                      const ImageInfo& image, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                      double alpha, uint32_t tint) {
  RunBlit(surface, params, &areas, image, sourceX, sourceY, sourceWidth, sourceHeight, alpha, tint);
}

std::unique_ptr<uint8_t[]> ScaleImage32(const uint8_t* pixels, int pitch, int rows, int sourceX, int sourceY,
                                        int sourceWidth, int sourceHeight, int newWidth, int newHeight) {
  if (!pixels || newWidth <= 0 || newHeight <= 0 || pitch <= 0 || rows <= 0) return nullptr;
  sourceX = std::max(sourceX, 0);
  sourceY = std::max(sourceY, 0);
  sourceWidth = std::min(sourceWidth, pitch - sourceX);
  sourceHeight = std::min(sourceHeight, rows - sourceY);
  if (sourceWidth <= 0 || sourceHeight <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size_t(newWidth) * newHeight * 4]);
  if (!out) return nullptr;
  BlitSource source{pixels, pitch, sourceX, sourceY, sourceWidth, sourceHeight, 4, nullptr, 0};
  ResampleTrueColourNearest(source, newWidth, newHeight, reinterpret_cast<uint32_t*>(out.get()));
  return out;
}
