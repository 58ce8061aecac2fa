// The blitter's pixel routines: each combines source pixels with the
// destination under the global alpha, the tint, the colour key, the masked
// and the invert modes. A routine is a walk over the destination (unrotated,
// rotated nearest, rotated bilinear), a reader of the source format and a
// pixel rule; the rule's exact formula sits above the routine.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/core/image/BlitterPixelMath.h"
#include "engine/core/image/BlitterRoutines.h"

using blit::BlendOver;
using blit::LoadWord;
using blit::MixColour;

namespace {

// ---- Colour arithmetic on 0xAARRGGBB words --------------------------------

// d = mix(s, t, w), D = 255: the destination is not read.
inline uint32_t TintOver(uint32_t s, uint32_t tint, uint32_t w) {
  return MixColour(s, tint, w) | 0xFF000000;
}

// d = 255 - d per colour channel, D = 255.
inline uint32_t InvertColour(uint32_t d) {
  return (~d & 0xFFFFFF) | 0xFF000000;
}

// ---- Global alpha and tint of one draw -------------------------------------

// g = (int)(alpha * 255) as an 8-bit value, used only while 0 < alpha < 1;
// alpha 1 or more draws at the image's own alpha (g = 255 for the bilinear
// routines, which always weight by g).
struct Fade {
  bool partial = false;
  uint32_t g = 255;

  explicit Fade(double alpha) {
    partial = alpha > 0 && alpha < 1;
    if (partial) g = static_cast<uint32_t>(static_cast<int>(alpha * 255)) & 255;
  }
  // a = A at alpha 1 or more, else (A * g) >> 8.
  uint32_t Apply(uint32_t alphaByte) const { return partial ? (alphaByte * g) >> 8 : alphaByte; }
  // The row kernels' form: g, or 256 for "a = A".
  int RowFade() const { return partial ? static_cast<int>(g) : 256; }
};

// How a routine compares the source alpha A with the tint's threshold.
enum class Threshold { kAbove, kAtLeast, kNone };

// The tint: COLORREF in the low 24 bits (red lowest), threshold on top;
// NO_TINT means none.
struct Tint {
  bool on = false;
  uint32_t colour = 0;  // as a 0x00RRGGBB word
  uint32_t threshold = 0;
  Threshold test = Threshold::kAbove;

  Tint(uint32_t tint, Threshold mode) : on(tint != NO_TINT), threshold(tint >> 24), test(mode) {
    colour = ((tint & 0xFF) << 16) | (tint & 0xFF00) | ((tint >> 16) & 0xFF);
  }
  bool Passes(uint32_t alphaByte) const {
    switch (test) {
      case Threshold::kAbove:
        return alphaByte > threshold;
      case Threshold::kAtLeast:
        return alphaByte >= threshold;
      case Threshold::kNone:
        return true;
    }
    return false;
  }
};

// ---- Pixel rules -------------------------------------------------------------

// The rule of the alpha routines, a = Fade::Apply(A):
//   no tint: skip A = 0; D = 0: d = s, D = a; else d = mix(s, d, a), D = max(a, D)
//   tint:    only where A passes the threshold: d = mix(s, t, a), D = 255
struct AlphaRule {
  Fade fade;
  Tint tint;
  void operator()(uint32_t& d, uint32_t s, uint32_t alphaByte) const {
    uint32_t a = fade.Apply(alphaByte);
    if (tint.on) {
      if (tint.Passes(alphaByte)) d = TintOver(s, tint.colour, a);
    } else if (alphaByte != 0) {
      d = BlendOver(d, s, a);
    }
  }
};

// The masked rule (OBJF_ALPHA_MODE): only where D = 255, D never written:
//   no tint: where A != 0, d = mix(s, d, a)
//   tint:    where A passes the threshold, d = mix(s, t, a)
struct MaskedRule {
  Fade fade;
  Tint tint;
  void operator()(uint32_t& d, uint32_t s, uint32_t alphaByte) const {
    if ((d >> 24) != 255) return;
    uint32_t a = fade.Apply(alphaByte);
    if (tint.on) {
      if (tint.Passes(alphaByte)) d = MixColour(s, tint.colour, a) | 0xFF000000;
    } else if (alphaByte != 0) {
      d = MixColour(s, d, a) | 0xFF000000;
    }
  }
};

// The rule of sources without an alpha channel (A is the pixel's alpha byte,
// 255 for palette colours):
//   alpha 1 or more: where A != 0 the whole source pixel is copied, no tint
//   0 < alpha < 1, no tint: where A != 0, d = mix(s, d, g), D = 255
//   0 < alpha < 1, tint:    where A passes the threshold, d = mix(s, t, g), D = 255
struct OpaqueRule {
  Fade fade;
  Tint tint;
  void operator()(uint32_t& d, uint32_t s, uint32_t alphaByte) const {
    if (!fade.partial) {
      if (alphaByte != 0) d = s;
    } else if (tint.on) {
      if (tint.Passes(alphaByte)) d = TintOver(s, tint.colour, fade.g);
    } else if (alphaByte != 0) {
      d = MixColour(s, d, fade.g) | 0xFF000000;
    }
  }
};

// The bilinear rule: a = (sample alpha * g) >> 8 with g = 255 at alpha 1;
// D = 0: d = sample, D = a; else d = mix(sample, d, a), D = max(a, D). No tint,
// no key, and an alpha-0 sample still passes.
struct SmoothRule {
  Fade fade;
  void operator()(uint32_t& d, uint32_t s, uint32_t alphaByte) const {
    d = BlendOver(d, s, (alphaByte * fade.g) >> 8);
  }
};

// The invert rule: where A != 0, d = 255 - d per colour channel, D = 255.
struct InvertRule {
  void operator()(uint32_t& d, uint32_t, uint32_t alphaByte) const {
    if (alphaByte != 0) d = InvertColour(d);
  }
};

// ---- Source readers: colour word and A of one source pixel; false skips it ----

struct TrueColourReader {
  bool operator()(const uint8_t* p, uint32_t& colour, uint32_t& alphaByte) const {
    colour = LoadWord(p);
    alphaByte = colour >> 24;
    return true;
  }
};

// Index, alpha pairs; the key index is never drawn.
struct PalettedAlphaReader {
  const uint32_t* colours;
  uint32_t key;
  bool operator()(const uint8_t* p, uint32_t& colour, uint32_t& alphaByte) const {
    if (p[0] == key) return false;
    colour = colours[p[0]];
    alphaByte = p[1];
    return true;
  }
};

// Indices; A is 255; the key index is never drawn.
struct PalettedReader {
  const uint32_t* colours;
  uint32_t key;
  bool operator()(const uint8_t* p, uint32_t& colour, uint32_t& alphaByte) const {
    if (p[0] == key) return false;
    colour = colours[p[0]];
    alphaByte = 255;
    return true;
  }
};

// ---- Destination walks -------------------------------------------------------

// The clipped part of an unrotated draw: drawn width min(left + w, clipRight)
// - max(left, clipLeft), likewise the height, the source start moved by what
// was cut at the left and top.
struct UnrotatedRect {
  uint32_t* dest;         // first drawn pixel
  const uint8_t* source;  // its source pixel (unscaled sources)
  int x0, y0;             // first drawn pixel in the destination
  int width, height;
};

UnrotatedRect ClipUnrotated(const BlitJob& job) {
  const BlitSource& src = job.source;
  const int x0 = std::max(job.left, job.clip.left);
  const int x1 = std::min(job.left + src.width, job.clip.right);
  const int y0 = std::max(job.top, job.clip.top);
  const int y1 = std::min(job.top + src.height, job.clip.bottom);
  const ptrdiff_t sourcePixel =
      static_cast<ptrdiff_t>(src.y + y0 - job.top) * src.pitch + (src.x + x0 - job.left);
  return {job.dest + static_cast<ptrdiff_t>(y0) * job.destPitch + x0,
          src.columns || src.bilinear ? nullptr : src.pixels + sourcePixel * src.bytesPerPixel,
          x0,
          y0,
          x1 - x0,
          y1 - y0};
}

// Calls rowOp(dest, source row, columns, count) for each clipped row of a
// draw scaled through maps: the source row's first byte and the column map
// from the first drawn column.
template <typename RowOp>
void ForEachScaledRow(const BlitJob& job, RowOp rowOp) {
  const BlitSource& src = job.source;
  const UnrotatedRect rect = ClipUnrotated(job);
  if (rect.width <= 0 || rect.height <= 0) return;
  const int* columns = src.columns + (rect.x0 - job.left);
  for (int row = 0; row < rect.height; ++row) {
    const ptrdiff_t rowStart =
        static_cast<ptrdiff_t>(src.y + src.rows[rect.y0 + row - job.top]) * src.pitch + src.x;
    rowOp(rect.dest + static_cast<ptrdiff_t>(row) * job.destPitch, src.pixels + rowStart * src.bytesPerPixel,
          columns, rect.width);
  }
}

// Calls rowOp(dest, source bytes, count) for each clipped row of the draw.
template <typename RowOp>
void ForEachUnrotatedRow(const BlitJob& job, RowOp rowOp) {
  const BlitSource& src = job.source;
  const UnrotatedRect rect = ClipUnrotated(job);
  if (rect.width <= 0 || rect.height <= 0) return;
  const ptrdiff_t sourceRowBytes = static_cast<ptrdiff_t>(src.pitch) * src.bytesPerPixel;
  const uint8_t* gathered = nullptr;
  int gatheredRow = -1;
  for (int row = 0; row < rect.height; ++row) {
    uint32_t* dest = rect.dest + static_cast<ptrdiff_t>(row) * job.destPitch;
    if (src.bilinear) {
      // Resampled as it is drawn: only the clipped part of the row.
      const uint32_t* scaled =
          BilinearScaledRow(*src.bilinear, rect.y0 + row - job.top, rect.x0 - job.left, rect.width);
      rowOp(dest, reinterpret_cast<const uint8_t*>(scaled), rect.width);
      continue;
    }
    if (!src.columns) {
      rowOp(dest, rect.source + row * sourceRowBytes, rect.width);
      continue;
    }
    // Scaled: consecutive target rows that read the same source row share one gather.
    const int sourceRow = src.rows[rect.y0 + row - job.top];
    if (sourceRow != gatheredRow) {
      const uint8_t* rowBase =
          src.pixels + (static_cast<ptrdiff_t>(src.y + sourceRow) * src.pitch + src.x) * src.bytesPerPixel;
      gathered = GatherScaledRow(src, rowBase, rect.x0 - job.left, rect.width);
      gatheredRow = sourceRow;
    }
    rowOp(dest, gathered, rect.width);
  }
}

template <typename Reader, typename Rule>
void ForEachUnrotated(const BlitJob& job, Reader read, Rule rule) {
  const int bytes = job.source.bytesPerPixel;
  ForEachUnrotatedRow(job, [&](uint32_t* dest, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i) {
      uint32_t colour, alphaByte;
      if (read(src + i * bytes, colour, alphaByte)) rule(dest[i], colour, alphaByte);
    }
  });
}

// cos and sin of the angle times `scale`, exact at 0, 90, 180 and 270 degrees.
struct Rotation {
  int64_t cos;
  int64_t sin;
};

Rotation MakeRotation(double angle, int scale) {
  if (angle == 0) return {scale, 0};
  if (angle == 90) return {0, scale};
  if (angle == 180) return {-scale, 0};
  if (angle == 270) return {0, -scale};
  double radians = angle * 0.01745327777777778;
  return {static_cast<int64_t>(std::cos(radians) * scale), static_cast<int64_t>(std::sin(radians) * scale)};
}

// The part of the 2r x 2r square, starting at (squareLeft, squareTop), that
// lies inside the clip rectangle, in square coordinates.
struct SquareSpan {
  int r, i0, i1, j0, j1;
};

SquareSpan ClipSquare(const BlitJob& job) {
  int r = BlitRadius(job.source.width, job.source.height);
  return {r, std::max(0, job.clip.left - job.squareLeft), std::min(2 * r, job.clip.right - job.squareLeft),
          std::max(0, job.clip.top - job.squareTop), std::min(2 * r, job.clip.bottom - job.squareTop)};
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) == (b < 0)) ? q + 1 : q;
}

// Narrows [first, last) to the i for which lo <= base + i * step <= hi. The
// mapped coordinates are monotonic along a row, so the inside part of a row
// is one span and the pixel walk needs no bounds test.
void NarrowSpan(int64_t base, int64_t step, int64_t lo, int64_t hi, int& first, int& last) {
  int64_t from = first, to = int64_t{last} - 1;
  if (step == 0) {
    if (base < lo || base > hi) last = first;
    return;
  }
  if (step > 0) {
    from = std::max(from, CeilDiv(lo - base, step));
    to = std::min(to, FloorDiv(hi - base, step));
  } else {
    from = std::max(from, CeilDiv(hi - base, step));
    to = std::min(to, FloorDiv(lo - base, step));
  }
  if (to < from) {
    last = first;
    return;
  }
  first = static_cast<int>(from);
  last = static_cast<int>(to + 1);
}

// Steps through the source positions of one destination row.
struct NearestWalk {
  const uint8_t* base;  // the source rectangle's top-left
  ptrdiff_t pitch;
  int bytes;
  int centreX, centreY;
  int64_t across, down, cos, sin;
  const uint8_t* Next() {
    const int64_t x = centreX + (across >> 10);
    const int64_t y = centreY - (down >> 10);
    across += cos;
    down -= sin;
    return base + (y * pitch + x) * bytes;
  }
};

// Nearest rotation mapping, for the destination pixel (i, j) of the square
// with dx = i - r, dy = j - r (sums in 10-bit fixed point before the shift):
//   source x = (w + 1) / 2 + ((dx * cos - dy * sin) >> 10)
//   source y = (h + 1) / 2 - (((-dy) * cos + (-dx) * sin) >> 10)
// drawn only when the source position lies inside the source. Calls
// rowOp(dest, count, walk) for the inside span of each row.
template <typename RowOp>
void ForEachRotatedNearestRow(const BlitJob& job, RowOp rowOp) {
  const BlitSource& src = job.source;
  const SquareSpan span = ClipSquare(job);
  const Rotation rot = MakeRotation(job.angle, 1024);
  const int centreX = (src.width + 1) / 2;
  const int centreY = (src.height + 1) / 2;
  const uint8_t* base = src.pixels + (static_cast<ptrdiff_t>(src.y) * src.pitch + src.x) * src.bytesPerPixel;
  for (int j = span.j0; j < span.j1; ++j) {
    const int64_t dy = j - span.r;
    // across(i) = i * cos + acrossBase, down(i) = -i * sin + downBase
    const int64_t acrossBase = -int64_t{span.r} * rot.cos - dy * rot.sin;
    const int64_t downBase = int64_t{span.r} * rot.sin - dy * rot.cos;
    int first = span.i0, last = span.i1;
    NarrowSpan(acrossBase, rot.cos, -int64_t{centreX} * 1024, int64_t{src.width - centreX} * 1024 - 1, first,
               last);
    NarrowSpan(downBase, -rot.sin, int64_t{centreY - src.height + 1} * 1024, int64_t{centreY} * 1024 + 1023,
               first, last);
    if (first >= last) continue;
    NearestWalk walk{base,
                     src.pitch,
                     src.bytesPerPixel,
                     centreX,
                     centreY,
                     acrossBase + first * rot.cos,
                     downBase - first * rot.sin,
                     rot.cos,
                     rot.sin};
    uint32_t* dest =
        job.dest + static_cast<ptrdiff_t>(job.squareTop + j) * job.destPitch + job.squareLeft + first;
    rowOp(dest, last - first, walk);
  }
}

template <typename Reader, typename Rule>
void ForEachRotatedNearest(const BlitJob& job, Reader read, Rule rule) {
  ForEachRotatedNearestRow(job, [&](uint32_t* dest, int count, NearestWalk& walk) {
    for (int k = 0; k < count; ++k) {
      uint32_t colour, alphaByte;
      if (read(walk.Next(), colour, alphaByte)) rule(dest[k], colour, alphaByte);
    }
  });
}

// Bilinear rotation mapping in 16.16 fixed point:
//   u = (w + 1) * 32768 + dx * cos - dy * sin,  v = (h + 1) * 32768 + dx * sin + dy * cos
// source pixel (u >> 16, v >> 16), fractions (u >> 8) & 255 and (v >> 8) & 255;
// samples on the first or last source row or column take the nearest pixel.
//
// With an interior row (a row kernel), the part of each row whose samples lie
// off the source's edges goes to it whole: interior(dest, u, v, du, dv,
// count). The mapping is linear along a row, so that part is one span, and
// the pixels before and after it are edge samples.
struct NoInteriorRow {};

template <typename Sampler, typename Rule, typename InteriorRow = NoInteriorRow>
void ForEachRotatedBilinear(const BlitJob& job, Sampler sample, Rule rule, InteriorRow interior = {}) {
  constexpr bool kHasInterior = !std::is_same_v<InteriorRow, NoInteriorRow>;
  const BlitSource& src = job.source;
  const SquareSpan span = ClipSquare(job);
  const Rotation rot = MakeRotation(job.angle, 65536);
  auto perPixel = [&](uint32_t* dest, int64_t u, int64_t v, int count) {
    for (int k = 0; k < count; ++k, u += rot.cos, v += rot.sin) {
      const int x = static_cast<int>(u >> 16);
      const int y = static_cast<int>(v >> 16);
      const bool edge = x == 0 || y == 0 || x == src.width - 1 || y == src.height - 1;
      uint32_t pixel = sample(x, y, static_cast<int>((u >> 8) & 255), static_cast<int>((v >> 8) & 255), edge);
      rule(dest[k], pixel, pixel >> 24);
    }
  };
  for (int j = span.j0; j < span.j1; ++j) {
    const int64_t dy = j - span.r;
    // u(i) = i * cos + uBase, v(i) = i * sin + vBase
    const int64_t uBase = (src.width + 1) * int64_t{32768} - int64_t{span.r} * rot.cos - dy * rot.sin;
    const int64_t vBase = (src.height + 1) * int64_t{32768} - int64_t{span.r} * rot.sin + dy * rot.cos;
    int first = span.i0, last = span.i1;
    NarrowSpan(uBase, rot.cos, 0, int64_t{src.width} * 65536 - 1, first, last);
    NarrowSpan(vBase, rot.sin, 0, int64_t{src.height} * 65536 - 1, first, last);
    if (first >= last) continue;
    // From the row's first drawn pixel: the square may start left of the surface.
    uint32_t* dest =
        job.dest + static_cast<ptrdiff_t>(job.squareTop + j) * job.destPitch + (job.squareLeft + first);
    // The interior: 1 <= x <= w - 2 and 1 <= y <= h - 2.
    int inFirst = first, inLast = first;
    if constexpr (kHasInterior) {
      inLast = last;
      NarrowSpan(uBase, rot.cos, 65536, int64_t{src.width - 1} * 65536 - 1, inFirst, inLast);
      NarrowSpan(vBase, rot.sin, 65536, int64_t{src.height - 1} * 65536 - 1, inFirst, inLast);
      if (inFirst >= inLast) inFirst = inLast = first;
    }
    perPixel(dest, uBase + first * rot.cos, vBase + first * rot.sin, inFirst - first);
    if constexpr (kHasInterior) {
      if (inLast > inFirst)
        interior(dest + (inFirst - first), uBase + inFirst * rot.cos, vBase + inFirst * rot.sin, rot.cos,
                 rot.sin, inLast - inFirst);
    }
    perPixel(dest + (inLast - first), uBase + inLast * rot.cos, vBase + inLast * rot.sin, last - inLast);
  }
}

// Bilinear samples of a true-colour source.
struct TrueColourSampler {
  const uint32_t* base;  // the source rectangle's top-left
  int pitch;
  uint32_t operator()(int x, int y, int fx, int fy, bool edge) const {
    const uint32_t* row = base + static_cast<ptrdiff_t>(y) * pitch + x;
    if (edge) return row[0];
    return SampleBilinearSse2(row, row + pitch, fx, fy);
  }
};

// Bilinear samples of palette colours with their alpha bytes (255 without an
// alpha channel); the key index is interpolated like any other.
struct PalettedSampler {
  const uint8_t* base;
  int pitch;
  int bytes;
  const uint32_t* colours;
  uint32_t Colour(int x, int y) const {
    const uint8_t* p = base + (static_cast<ptrdiff_t>(y) * pitch + x) * bytes;
    uint32_t alphaByte = bytes == 2 ? p[1] : 255;
    return (colours[p[0]] & 0xFFFFFF) | (alphaByte << 24);
  }
  uint32_t operator()(int x, int y, int fx, int fy, bool edge) const {
    if (edge) return Colour(x, y);
    return SampleBilinear(Colour(x, y), Colour(x + 1, y), Colour(x, y + 1), Colour(x + 1, y + 1), fx, fy);
  }
};

TrueColourSampler MakeTrueColourSampler(const BlitSource& src) {
  const auto* pixels = reinterpret_cast<const uint32_t*>(src.pixels);
  return {pixels + static_cast<ptrdiff_t>(src.y) * src.pitch + src.x, src.pitch};
}

PalettedSampler MakePalettedSampler(const BlitSource& src) {
  return {src.pixels + (static_cast<ptrdiff_t>(src.y) * src.pitch + src.x) * src.bytesPerPixel, src.pitch,
          src.bytesPerPixel, src.colours};
}

// Nothing is drawn at a global alpha of 0 (or below), in every routine.
bool DrawsNothing(const BlitJob& job) {
  return !(job.alpha > 0);
}

PalettedAlphaReader MakePalettedAlphaReader(const BlitJob& job) {
  return {job.source.colours, job.source.colourKey};
}
PalettedReader MakePalettedReader(const BlitJob& job) {
  return {job.source.colours, job.source.colourKey};
}

// Source pixels as colour words for the true-colour row kernels; the key
// index becomes 0, which those kernels skip like any alpha-0 pixel.
struct TrueColourWord {
  uint32_t operator()(const uint8_t* p) const { return LoadWord(p); }
};
struct PalettedAlphaWord {
  const uint32_t* colours;
  uint32_t key;
  uint32_t operator()(const uint8_t* p) const {
    return p[0] == key ? 0 : (colours[p[0]] & 0xFFFFFF) | (uint32_t{p[1]} << 24);
  }
};
struct PalettedWord {
  const uint32_t* colours;
  uint32_t key;
  uint32_t operator()(const uint8_t* p) const { return p[0] == key ? 0 : colours[p[0]]; }
};

// Expands each row of the draw into words and hands it to a row kernel.
template <typename Word, typename Kernel>
void ExpandUnrotated(const BlitJob& job, Word word, Kernel kernel) {
  const int bytes = job.source.bytesPerPixel;
  ForEachUnrotatedRow(job, [&](uint32_t* dest, const uint8_t* src, int count) {
    uint32_t* row = RowScratch(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) row[i] = word(src + i * bytes);
    kernel(dest, row, count);
  });
}

template <typename Word, typename Kernel>
void ExpandRotated(const BlitJob& job, Word word, Kernel kernel) {
  ForEachRotatedNearestRow(job, [&](uint32_t* dest, int count, NearestWalk& walk) {
    uint32_t* row = RowScratch(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) row[k] = word(walk.Next());
    kernel(dest, row, count);
  });
}

auto BlendKernel(const Fade& fade) {
  return [f = fade.RowFade()](uint32_t* dest, const uint32_t* row, int count) {
    BlendAlphaRow(dest, row, count, f);
  };
}
constexpr auto kCopyKeyedKernel = [](uint32_t* dest, const uint32_t* row, int count) {
  CopyKeyedRowSse2(dest, row, count);
};

}  // namespace

// ---- The routines ------------------------------------------------------------

// a = A, or (A * g) >> 8 for 0 < alpha < 1.
// No tint: skip A = 0; D = 0: d = s, D = a; else d = (s * a + d * (255 - a)) >> 8, D = max(a, D).
// Tint: where A > θ, d = (s * a + t * (255 - a)) >> 8, D = 255.
void BlitTrueColourAlpha(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  AlphaRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)};
  if (rule.tint.on) return ForEachUnrotated(job, TrueColourReader{}, rule);
  const int fade = rule.fade.RowFade();
  if (job.source.bilinear) {
    return ForEachUnrotatedRow(job, [fade](uint32_t* dest, const uint8_t* row, int count) {
      BlendAlphaRow(dest, reinterpret_cast<const uint32_t*>(row), count, fade);
    });
  }
  if (job.source.columns) {
    return ForEachScaledRow(job, [fade](uint32_t* dest, const uint8_t* row, const int* columns, int count) {
      BlendAlphaGatherRow(dest, reinterpret_cast<const uint32_t*>(row), columns, count, fade);
    });
  }
  const UnrotatedRect rect = ClipUnrotated(job);
  if (rect.width <= 0 || rect.height <= 0) return;
  BlendAlphaRect(rect.dest, job.destPitch, reinterpret_cast<const uint32_t*>(rect.source), job.source.pitch,
                 rect.width, rect.height, fade);
}

// Only where D = 255, D kept. No tint: where A != 0, d = (s * a + d * (255 - a)) >> 8.
// Tint: where A > θ, d = (s * a + t * (255 - a)) >> 8.
void BlitTrueColourAlphaMasked(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  ForEachUnrotated(job, TrueColourReader{}, MaskedRule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)});
}

// The rule of BlitTrueColourAlpha through the nearest rotation mapping.
void BlitTrueColourAlphaRotated(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  AlphaRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)};
  if (rule.tint.on) return ForEachRotatedNearest(job, TrueColourReader{}, rule);
  ExpandRotated(job, TrueColourWord{}, BlendKernel(rule.fade));
}

// Alpha 1 or more: where A != 0 the whole pixel is copied, no tint.
// 0 < alpha < 1, no tint: where A != 0, d = (s * g + d * (255 - g)) >> 8, D = 255.
// 0 < alpha < 1, tint: where A > θ, d = (s * g + t * (255 - g)) >> 8, D = 255.
void BlitTrueColourKeyed(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  OpaqueRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)};
  if (rule.fade.partial) return ForEachUnrotated(job, TrueColourReader{}, rule);
  ForEachUnrotatedRow(job, [](uint32_t* dest, const uint8_t* src, int count) {
    CopyKeyedRowSse2(dest, reinterpret_cast<const uint32_t*>(src), count);
  });
}

// The rule of BlitTrueColourKeyed through the nearest rotation mapping.
void BlitTrueColourRotated(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  OpaqueRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)};
  if (rule.fade.partial) return ForEachRotatedNearest(job, TrueColourReader{}, rule);
  ExpandRotated(job, TrueColourWord{}, kCopyKeyedKernel);
}

// Bilinear sample (nearest on the first and last row and column);
// a = (sample alpha * g) >> 8 with g = 255 at alpha 1;
// D = 0: d = sample, D = a; else d = (sample * a + d * (255 - a)) >> 8, D = max(a, D).
void BlitTrueColourRotatedSmooth(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  const TrueColourSampler sampler = MakeTrueColourSampler(job.source);
  const SmoothRule rule{Fade(job.alpha)};
  // The row kernels address the source in 32-bit offsets.
  if (int64_t{job.source.height} * job.source.pitch >= INT32_MAX)
    return ForEachRotatedBilinear(job, sampler, rule);
  ForEachRotatedBilinear(
      job, sampler, rule, [&](uint32_t* dest, int64_t u, int64_t v, int64_t du, int64_t dv, int count) {
        RotateSmoothRow(dest, sampler.base, sampler.pitch, u, v, du, dv, count, rule.fade.g);
      });
}

// Where A != 0: d = 255 - d per colour channel, D = 255 (nearest rotation
// mapping, also at angle 0).
void BlitTrueColourInvert(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  ForEachRotatedNearest(job, TrueColourReader{}, InvertRule{});
}

// Each clipped source row copied whole, alpha bytes included.
void BlitTrueColourCopy(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  ForEachUnrotatedRow(job, [](uint32_t* dest, const uint8_t* src, int count) {
    std::memcpy(dest, src, static_cast<size_t>(count) * 4);
  });
}

// Skip the key index; then the rule of BlitTrueColourAlpha with the palette
// colour as s, the tint threshold being A >= θ.
void BlitPalettedAlpha(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  AlphaRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kAtLeast)};
  if (rule.tint.on) return ForEachUnrotated(job, MakePalettedAlphaReader(job), rule);
  ExpandUnrotated(job, PalettedAlphaWord{job.source.colours, job.source.colourKey}, BlendKernel(rule.fade));
}

// Skip the key index; then the rule of BlitTrueColourAlphaMasked, the tint
// threshold being A >= θ.
void BlitPalettedAlphaMasked(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  ForEachUnrotated(job, MakePalettedAlphaReader(job),
                   MaskedRule{Fade(job.alpha), Tint(job.tint, Threshold::kAtLeast)});
}

// The rule of BlitPalettedAlpha through the nearest rotation mapping.
void BlitPalettedAlphaRotated(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  AlphaRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kAtLeast)};
  if (rule.tint.on) return ForEachRotatedNearest(job, MakePalettedAlphaReader(job), rule);
  ExpandRotated(job, PalettedAlphaWord{job.source.colours, job.source.colourKey}, BlendKernel(rule.fade));
}

// The rule of BlitTrueColourRotatedSmooth over palette colours with their
// alpha bytes; the key index is interpolated like any other.
void BlitPalettedAlphaRotatedSmooth(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  ForEachRotatedBilinear(job, MakePalettedSampler(job.source), SmoothRule{Fade(job.alpha)});
}

// Skip the key index. Alpha 1 or more: d = palette colour, D = 255.
// 0 < alpha < 1, no tint: d = (s * g + d * (255 - g)) >> 8, D = 255.
// 0 < alpha < 1, tint: d = (s * g + t * (255 - g)) >> 8, D = 255, no threshold test.
void BlitPaletted(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  OpaqueRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kNone)};
  if (rule.fade.partial) return ForEachUnrotated(job, MakePalettedReader(job), rule);
  ExpandUnrotated(job, PalettedWord{job.source.colours, job.source.colourKey}, kCopyKeyedKernel);
}

// The rule of BlitPaletted through the nearest rotation mapping.
void BlitPalettedRotated(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  OpaqueRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kNone)};
  if (rule.fade.partial) return ForEachRotatedNearest(job, MakePalettedReader(job), rule);
  ExpandRotated(job, PalettedWord{job.source.colours, job.source.colourKey}, kCopyKeyedKernel);
}

// The rule of BlitPalettedAlphaRotatedSmooth with every alpha 255.
void BlitPalettedRotatedSmooth(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  ForEachRotatedBilinear(job, MakePalettedSampler(job.source), SmoothRule{Fade(job.alpha)});
}

// Where the index is not the key and A != 0 (255 without an alpha channel):
// d = 255 - d per colour channel, D = 255.
void BlitPalettedInvert(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  if (job.source.bytesPerPixel == 2)
    return ForEachRotatedNearest(job, MakePalettedAlphaReader(job), InvertRule{});
  ForEachRotatedNearest(job, MakePalettedReader(job), InvertRule{});
}

const BlitRoutineFn kBlitRoutines[static_cast<int>(BlitRoutine::kCount)] = {
    nullptr,
    BlitPalettedInvert,
    BlitPalettedAlphaMasked,
    BlitPalettedAlpha,
    BlitPalettedAlphaRotatedSmooth,
    BlitPalettedAlphaRotated,
    BlitPaletted,
    BlitPalettedRotatedSmooth,
    BlitPalettedRotated,
    BlitTrueColourInvert,
    BlitTrueColourAlphaMasked,
    BlitTrueColourAlpha,
    BlitTrueColourRotatedSmooth,
    BlitTrueColourAlphaRotated,
    BlitTrueColourRotated,
    BlitTrueColourKeyed,
    BlitTrueColourCopy,
};
