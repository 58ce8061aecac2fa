// The blitter's pixel routines and the pieces they are built from. BlitImage
// (Blitter.cpp) does the geometry and hands each draw to one routine here;
// the header is shared with the blitter's tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/image/Blitter.h"
#include "engine/core/image/ImageInfo.h"
#include "platform/base/Types.h"

struct BilinearMap;

// The source of one draw, already clamped to its buffer (and resampled to the
// target size when scaled).
struct BlitSource {
  const uint8_t* pixels = nullptr;
  int pitch = 0;  // pixels per buffer row
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 4;              // 4 true colour, 1 index, 2 index and alpha
  const uint32_t* colours = nullptr;  // paletted: 256 entries 0xFFRRGGBB
  uint32_t colourKey = 0;             // paletted: the transparent index (256 none)
  // Nearest scaling row by row (unrotated routines): with `columns` the source
  // is seen at width x height, the target size, its column i being source
  // column columns[i] and its row j source row rows[j] of the rectangle.
  const int* columns = nullptr;
  const int* rows = nullptr;
  // Bilinear scaling row by row (unrotated true-colour routines): with
  // `bilinear` the source is seen at width x height, the target size, and a
  // routine takes its rows from BilinearScaledRow; no scaled copy is made.
  const BilinearMap* bilinear = nullptr;
};

// Where each target column and row of a bilinear resample reads (see
// ResampleTrueColourBilinear): column i at source column xs[i] with fraction
// fxs[i]; row j at (j * stepY) >> 16 with fraction ((j * stepY) >> 8) & 255;
// columns [interiorFirst, interiorLast) interpolate, the others (and every
// column of the first and last source row) take the nearest pixel.
struct BilinearMap {
  const uint32_t* base = nullptr;  // the source rectangle's top-left
  int pitch = 0;
  int width = 0;  // of the source rectangle
  int height = 0;
  int64_t stepY = 0;
  const int* xs = nullptr;
  const uint16_t* fxs = nullptr;  // with room for 8 more lanes past the last column
  int interiorFirst = 0;
  int interiorLast = 0;
};

// Everything a routine needs. The clip rectangle lies inside the surface.
struct BlitJob {
  uint32_t* dest = nullptr;
  int destPitch = 0;
  plat::RECT clip;
  int left = 0;  // unrotated routines: where the source's top-left lands
  int top = 0;
  int squareLeft = 0;  // rotated routines: top-left of the 2r x 2r square
  int squareTop = 0;
  double angle = 0;
  BlitSource source;
  double alpha = 1;
  uint32_t tint = NO_TINT;
};

enum class BlitRoutine {
  kNone,
  kPalettedInvert,
  kPalettedAlphaMasked,
  kPalettedAlpha,
  kPalettedAlphaRotatedSmooth,
  kPalettedAlphaRotated,
  kPaletted,
  kPalettedRotatedSmooth,
  kPalettedRotated,
  kTrueColourInvert,
  kTrueColourAlphaMasked,
  kTrueColourAlpha,
  kTrueColourRotatedSmooth,
  kTrueColourAlphaRotated,
  kTrueColourRotated,
  kTrueColourKeyed,
  kPlainCopy,
  kCount
};

// The routine a draw of `image` with these flags, angle and alpha goes to.
BlitRoutine SelectBlitRoutine(const ImageInfo& image, uint32_t drawFlags, double angle, double alpha);
// True for the routines that map through the rotation (also at angle 0).
bool UsesRotationMapping(BlitRoutine routine);

void BlitTrueColourAlpha(const BlitJob& job);
void BlitTrueColourAlphaMasked(const BlitJob& job);
void BlitTrueColourAlphaRotated(const BlitJob& job);
void BlitTrueColourKeyed(const BlitJob& job);
void BlitTrueColourRotated(const BlitJob& job);
void BlitTrueColourRotatedSmooth(const BlitJob& job);
void BlitTrueColourInvert(const BlitJob& job);
void BlitTrueColourCopy(const BlitJob& job);
void BlitPalettedAlpha(const BlitJob& job);
void BlitPalettedAlphaMasked(const BlitJob& job);
void BlitPalettedAlphaRotated(const BlitJob& job);
void BlitPalettedAlphaRotatedSmooth(const BlitJob& job);
void BlitPaletted(const BlitJob& job);
void BlitPalettedRotated(const BlitJob& job);
void BlitPalettedRotatedSmooth(const BlitJob& job);
void BlitPalettedInvert(const BlitJob& job);

using BlitRoutineFn = void (*)(const BlitJob&);
// Indexed by BlitRoutine; null for kNone.
extern const BlitRoutineFn kBlitRoutines[static_cast<int>(BlitRoutine::kCount)];

// The widest vector instructions the kernels use: AVX2 where the processor
// has it, else SSE2, which every x86-64 processor has. Tests and benchmarks
// narrow it to check and measure the SSE2 paths on a processor with AVX2; a
// request for more than the processor has gets what it has. Returns what is
// in effect.
enum class BlitVectors { kSse2, kAvx2 };
BlitVectors SetBlitVectors(BlitVectors widest);
BlitVectors GetBlitVectors();

// The 256-entry colour table of a paletted image (0xFFRRGGBB); indices past
// the palette's end read black, so a short palette is never read past.
void MakePaletteColours(const ImageInfo& image, uint32_t colours[256]);

// Bilinear sample of a 2 x 2 neighbourhood (c10 right of c00, c01 below it)
// with fractions fx, fy in 0..255; all four channels.
uint32_t SampleBilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int fx, int fy);
// The same from two rows (row0[0..1] and row1[0..1]) with SSE2.
uint32_t SampleBilinearSse2(const uint32_t* row0, const uint32_t* row1, int fx, int fy);
// The nearest pixel of a w x h true-colour source (pitch in pixels); a
// position outside is clamped to the edge and then has its alpha set to 0.
uint32_t SampleEdge(const uint32_t* pixels, int pitch, int width, int height, int x, int y);

// Row kernels of BlitTrueColourAlpha without tint: `fade` is g in 0..255, or
// 256 for a global alpha of 1 or more (a = A).
void BlendAlphaRowScalar(uint32_t* dest, const uint32_t* src, int count, int fade);
void BlendAlphaRowSse2(uint32_t* dest, const uint32_t* src, int count, int fade);
void BlendAlphaRowAvx2(uint32_t* dest, const uint32_t* src, int count, int fade);
// The fastest of the above this processor runs.
void BlendAlphaRow(uint32_t* dest, const uint32_t* src, int count, int fade);
// The same with source pixel i at row[columns[i]].
void BlendAlphaGatherRow(uint32_t* dest, const uint32_t* row, const int* columns, int count, int fade);
// The same over `height` rows (pitches in pixels).
void BlendAlphaRect(uint32_t* dest, ptrdiff_t destPitch, const uint32_t* src, ptrdiff_t srcPitch, int count,
                    int height, int fade);
// Row kernels of the keyed copy: each pixel with a non-zero alpha byte is
// copied whole.
void CopyKeyedRowScalar(uint32_t* dest, const uint32_t* src, int count);
void CopyKeyedRowSse2(uint32_t* dest, const uint32_t* src, int count);

// Bilinear rotation along one destination row: sample k of a true-colour
// source (base = its top-left, pitch in pixels) lies at (u + k * du,
// v + k * dv) in 16.16 fixed point and is SampleBilinear of pixel
// (x, y) = (u >> 16, v >> 16) and its right, lower and lower-right
// neighbours with fractions (u >> 8) & 255 and (v >> 8) & 255; it is blended
// over dest[k] by the smooth rule, a = (sample alpha * g) >> 8, then
// BlendOver. Every sample must lie inside the source with x + 1 and y + 1
// inside too, and (y + 1) * pitch + x + 1 must stay below 2^31.
void RotateSmoothRowScalar(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v,
                           int64_t du, int64_t dv, int count, uint32_t g);
void RotateSmoothRowSse2(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v,
                         int64_t du, int64_t dv, int count, uint32_t g);
void RotateSmoothRowAvx2(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v,
                         int64_t du, int64_t dv, int count, uint32_t g);
// The widest of the above in effect (GetBlitVectors).
void RotateSmoothRow(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v, int64_t du,
                     int64_t dv, int count, uint32_t g);

// One row of a bilinear resample: out[i] is SampleBilinear of row0[xs[i]],
// row0[xs[i] + 1], row1[xs[i]] and row1[xs[i] + 1] with fractions fxs[i]
// and fy.
void BilinearScaleRowScalar(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs,
                            int fy, int count, uint32_t* out);
void BilinearScaleRowSse2(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs,
                          int fy, int count, uint32_t* out);
void BilinearScaleRowAvx2(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs,
                          int fy, int count, uint32_t* out);
void BilinearScaleRow(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs, int fy,
                      int count, uint32_t* out);

// The source index of each of `target` samples by nearest sampling: true
// colour steps (source * 1024 - 1024) / (target - 1) from 512, paletted steps
// source * 1024 / target from 0; index = min(position >> 10, source - 1).
void MapNearestTrueColour(int source, int target, int* out);
void MapNearestPaletted(int source, int target, int* out);

// A per-thread row of `count` words, reused from draw to draw.
uint32_t* RowScratch(size_t count);
// The source bytes of `count` pixels of a scaled source (BlitSource::columns)
// from target column `first`, gathered from the source row at `rowBase` into
// a per-thread row.
const uint8_t* GatherScaledRow(const BlitSource& src, const uint8_t* rowBase, int first, int count);

// Resampling of step 4 into `out` (target width x height, pitch target width).
void ResampleTrueColourNearest(const BlitSource& src, int targetWidth, int targetHeight, uint32_t* out);
// useSse2: the vector row kernels (the widest in effect), else the scalar rule.
void ResampleTrueColourBilinear(const BlitSource& src, int targetWidth, int targetHeight, uint32_t* out,
                                bool useSse2 = true);
// The map of a bilinear resample of src (a true-colour source rectangle) to
// the target size; its columns live in per-thread storage until the next
// map is made on the thread.
BilinearMap MakeBilinearMap(const BlitSource& src, int targetWidth, int targetHeight);
// Target pixels [first, first + count) of target row `row`, as
// ResampleTrueColourBilinear makes them, into out.
void ResampleBilinearRow(const BilinearMap& map, int row, int first, int count, uint32_t* out,
                         bool useSse2 = true);
// The same into a per-thread row, reused from call to call.
const uint32_t* BilinearScaledRow(const BilinearMap& map, int row, int first, int count);
void ResamplePalettedNearest(const BlitSource& src, int targetWidth, int targetHeight, uint8_t* out);
