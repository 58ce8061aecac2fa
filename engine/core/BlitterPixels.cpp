// The blitter's pixel routines: each combines source pixels with the
// destination under the global alpha, the tint, the colour key, the masked
// and the invert modes. A routine is a walk over the destination (unrotated,
// rotated nearest, rotated bilinear), a reader of the source format and a
// pixel rule; the rule's exact formula sits above the routine.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/BlitterRoutines.h"

namespace {

// ---- Colour arithmetic on 0xAARRGGBB words --------------------------------

// mix(x, y, w) = (x * w + y * (255 - w)) >> 8 on each colour channel; the
// alpha byte of the result is 0.
inline uint32_t MixColour(uint32_t x, uint32_t y, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t cx = (x >> shift) & 255;
    uint32_t cy = (y >> shift) & 255;
    out |= ((cx * w + cy * (255 - w)) >> 8) << shift;
  }
  return out;
}

// D = 0: d = s, D = a. Otherwise d = mix(s, d, a), D = max(a, D).
inline uint32_t BlendOver(uint32_t d, uint32_t s, uint32_t a) {
  uint32_t destAlpha = d >> 24;
  if (destAlpha == 0) return (s & 0xFFFFFF) | (a << 24);
  return MixColour(s, d, a) | (std::max(a, destAlpha) << 24);
}

// d = mix(s, t, w), D = 255: the destination is not read.
inline uint32_t TintOver(uint32_t s, uint32_t tint, uint32_t w) {
  return MixColour(s, tint, w) | 0xFF000000;
}

// d = 255 - d per colour channel, D = 255.
inline uint32_t InvertColour(uint32_t d) {
  return (~d & 0xFFFFFF) | 0xFF000000;
}

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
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

// A per-thread row of source bytes gathered for a scaled row.
uint8_t* GatherScratch(size_t bytes) {
  thread_local std::vector<uint8_t> row;
  if (row.size() < bytes) row.resize(bytes);
  return row.data();
}

// The source bytes of `count` target pixels from target column `first` of a
// row that reads source row `rowBase`, through the column map.
const uint8_t* GatherScaledRow(const BlitSource& src, const uint8_t* rowBase, int first, int count) {
  const int* columns = src.columns + first;
  if (src.bytesPerPixel == 4) {
    auto* out = reinterpret_cast<uint32_t*>(GatherScratch(static_cast<size_t>(count) * 4));
    const auto* row = reinterpret_cast<const uint32_t*>(rowBase);
    for (int i = 0; i < count; ++i) out[i] = row[columns[i]];
    return reinterpret_cast<const uint8_t*>(out);
  }
  const int bytes = src.bytesPerPixel;
  uint8_t* out = GatherScratch(static_cast<size_t>(count) * bytes);
  for (int i = 0; i < count; ++i) std::memcpy(out + i * bytes, rowBase + columns[i] * bytes, bytes);
  return out;
}

// Calls rowOp(dest, source bytes, count) for each row of the unrotated draw,
// clipped: drawn width min(left + w, clipRight) - max(left, clipLeft), the
// source start moved by what was cut at the left and top.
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
          src.columns ? nullptr : src.pixels + sourcePixel * src.bytesPerPixel,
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
template <typename Sampler, typename Rule>
void ForEachRotatedBilinear(const BlitJob& job, Sampler sample, Rule rule) {
  const BlitSource& src = job.source;
  const SquareSpan span = ClipSquare(job);
  const Rotation rot = MakeRotation(job.angle, 65536);
  for (int j = span.j0; j < span.j1; ++j) {
    const int64_t dy = j - span.r;
    // u(i) = i * cos + uBase, v(i) = i * sin + vBase
    const int64_t uBase = (src.width + 1) * int64_t{32768} - int64_t{span.r} * rot.cos - dy * rot.sin;
    const int64_t vBase = (src.height + 1) * int64_t{32768} - int64_t{span.r} * rot.sin + dy * rot.cos;
    int first = span.i0, last = span.i1;
    NarrowSpan(uBase, rot.cos, 0, int64_t{src.width} * 65536 - 1, first, last);
    NarrowSpan(vBase, rot.sin, 0, int64_t{src.height} * 65536 - 1, first, last);
    int64_t u = uBase + first * rot.cos;
    int64_t v = vBase + first * rot.sin;
    uint32_t* dest = job.dest + static_cast<ptrdiff_t>(job.squareTop + j) * job.destPitch + job.squareLeft;
    for (int i = first; i < last; ++i, u += rot.cos, v += rot.sin) {
      const int x = static_cast<int>(u >> 16);
      const int y = static_cast<int>(v >> 16);
      const bool edge = x == 0 || y == 0 || x == src.width - 1 || y == src.height - 1;
      uint32_t pixel = sample(x, y, static_cast<int>((u >> 8) & 255), static_cast<int>((v >> 8) & 255), edge);
      rule(dest[i], pixel, pixel >> 24);
    }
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

// A per-thread row of words, reused from draw to draw.
uint32_t* RowScratch(size_t count) {
  thread_local std::vector<uint32_t> row;
  if (row.size() < count) row.resize(count);
  return row.data();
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

// ---- SSE2 helpers ----------------------------------------------------------

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// (x * w + y * (255 - w)) >> 8 on 16-bit lanes; the sum stays below 65536.
inline __m128i Mix16(__m128i x, __m128i y, __m128i w) {
  const __m128i full = _mm_set1_epi16(255);
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, w), _mm_mullo_epi16(y, _mm_sub_epi16(full, w)));
  return _mm_srli_epi16(sum, 8);
}

}  // namespace

// ---- Row kernels -----------------------------------------------------------

// a = A (fade 256) or (A * g) >> 8; skip A = 0;
// D = 0: d = s, D = a; else d = (s * a + d * (255 - a)) >> 8, D = max(a, D).
void BlendAlphaRowScalar(uint32_t* dest, const uint32_t* src, int count, int fade) {
  for (int i = 0; i < count; ++i) {
    uint32_t alphaByte = src[i] >> 24;
    if (alphaByte == 0) continue;
    uint32_t a = fade == 256 ? alphaByte : (alphaByte * static_cast<uint32_t>(fade)) >> 8;
    dest[i] = BlendOver(dest[i], src[i], a);
  }
}

void BlendAlphaRowSse2(uint32_t* dest, const uint32_t* src, int count, int fade) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i g = _mm_set1_epi32(fade);
  const __m128i full = _mm_set1_epi32(255);
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i sourceAlpha = _mm_srli_epi32(s, 24);
    __m128i skip = _mm_cmpeq_epi32(sourceAlpha, zero);
    if (_mm_movemask_epi8(skip) == 0xFFFF) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
    __m128i destAlpha = _mm_srli_epi32(d, 24);
    if (fade == 256 && _mm_movemask_epi8(_mm_cmpeq_epi32(sourceAlpha, full)) == 0xFFFF) {
      // a = 255: (s * 255) >> 8 is s - 1 (0 stays 0) and D becomes 255.
      __m128i mixed = _mm_or_si128(_mm_subs_epu8(s, ones), alphaMask);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i),
                       Select(_mm_cmpeq_epi32(destAlpha, zero), s, mixed));
      continue;
    }
    __m128i a = fade == 256 ? sourceAlpha : _mm_srli_epi32(_mm_mullo_epi16(sourceAlpha, g), 8);
    // a in every 16-bit lane of its pixel.
    __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    __m128i mixLow =
        Mix16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(a2, a2));
    __m128i mixHigh =
        Mix16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(a2, a2));
    __m128i mixed = _mm_packus_epi16(mixLow, mixHigh);
    __m128i colour = Select(_mm_cmpeq_epi32(destAlpha, zero), s, mixed);
    __m128i alpha = _mm_slli_epi32(_mm_max_epi16(a, destAlpha), 24);
    __m128i blended = _mm_or_si128(_mm_and_si128(colour, colourMask), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), Select(skip, d, blended));
  }
  BlendAlphaRowScalar(dest + i, src + i, count - i, fade);
}

namespace {

// Mix16 on 16 lanes.
__attribute__((target("avx2"))) inline __m256i Mix16Avx2(__m256i x, __m256i y, __m256i w) {
  const __m256i full = _mm256_set1_epi16(255);
  __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(x, w), _mm256_mullo_epi16(y, _mm256_sub_epi16(full, w)));
  return _mm256_srli_epi16(sum, 8);
}

// The rule of BlendAlphaRowSse2 on 8 source pixels `s` over dest[0..7]; the
// 128-bit lanes unpack and pack on their own, so pixel order is kept.
__attribute__((target("avx2"))) inline void BlendBlockAvx2(__m256i s, uint32_t* dest, int fade) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sourceAlpha = _mm256_srli_epi32(s, 24);
  const __m256i skip = _mm256_cmpeq_epi32(sourceAlpha, zero);
  if (_mm256_movemask_epi8(skip) == -1) return;
  auto* out = reinterpret_cast<__m256i*>(dest);
  const __m256i d = _mm256_loadu_si256(out);
  const __m256i destAlpha = _mm256_srli_epi32(d, 24);
  const __m256i destZero = _mm256_cmpeq_epi32(destAlpha, zero);
  if (fade == 256 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sourceAlpha, _mm256_set1_epi32(255))) == -1) {
    // a = 255: (s * 255) >> 8 is s - 1 (0 stays 0) and D becomes 255.
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i mixed = _mm256_or_si256(_mm256_subs_epu8(s, _mm256_set1_epi8(1)), alphaMask);
    _mm256_storeu_si256(out, _mm256_blendv_epi8(mixed, s, destZero));
    return;
  }
  const __m256i a = fade == 256
                        ? sourceAlpha
                        : _mm256_srli_epi32(_mm256_mullo_epi16(sourceAlpha, _mm256_set1_epi32(fade)), 8);
  const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i mixLow =
      Mix16Avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(a2, a2));
  const __m256i mixHigh =
      Mix16Avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(a2, a2));
  const __m256i colour = _mm256_blendv_epi8(_mm256_packus_epi16(mixLow, mixHigh), s, destZero);
  const __m256i alpha = _mm256_slli_epi32(_mm256_max_epi16(a, destAlpha), 24);
  const __m256i blended = _mm256_or_si256(_mm256_and_si256(colour, _mm256_set1_epi32(0x00FFFFFF)), alpha);
  _mm256_storeu_si256(out, _mm256_blendv_epi8(blended, d, skip));
}

// A whole rectangle in one call keeps the constants in registers across rows.
__attribute__((target("avx2"))) void BlendAlphaRectAvx2(uint32_t* dest, ptrdiff_t destPitch,
                                                        const uint32_t* src, ptrdiff_t srcPitch, int count,
                                                        int height, int fade) {
  for (int row = 0; row < height; ++row, dest += destPitch, src += srcPitch) {
    int i = 0;
    for (; i + 8 <= count; i += 8)
      BlendBlockAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), dest + i, fade);
    if (i < count) BlendAlphaRowSse2(dest + i, src + i, count - i, fade);
  }
}

// Sources read through a column map, gathered 8 at a time into a register.
__attribute__((target("avx2"))) void BlendAlphaGatherRowAvx2(uint32_t* dest, const uint32_t* row,
                                                             const int* columns, int count, int fade) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const int* c = columns + i;
    BlendBlockAvx2(_mm256_setr_epi32(static_cast<int>(row[c[0]]), static_cast<int>(row[c[1]]),
                                     static_cast<int>(row[c[2]]), static_cast<int>(row[c[3]]),
                                     static_cast<int>(row[c[4]]), static_cast<int>(row[c[5]]),
                                     static_cast<int>(row[c[6]]), static_cast<int>(row[c[7]])),
                   dest + i, fade);
  }
  uint32_t tail[8];
  for (int k = i; k < count; ++k) tail[k - i] = row[columns[k]];
  BlendAlphaRowScalar(dest + i, tail, count - i, fade);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void BlendAlphaRowAvx2(uint32_t* dest, const uint32_t* src, int count, int fade) {
  BlendAlphaRectAvx2(dest, 0, src, 0, count, 1, fade);
}

void BlendAlphaRow(uint32_t* dest, const uint32_t* src, int count, int fade) {
  if (kHasAvx2)
    BlendAlphaRowAvx2(dest, src, count, fade);
  else
    BlendAlphaRowSse2(dest, src, count, fade);
}

void BlendAlphaGatherRow(uint32_t* dest, const uint32_t* row, const int* columns, int count, int fade) {
  if (kHasAvx2) return BlendAlphaGatherRowAvx2(dest, row, columns, count, fade);
  uint32_t* gathered = RowScratch(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) gathered[i] = row[columns[i]];
  BlendAlphaRowSse2(dest, gathered, count, fade);
}

void BlendAlphaRect(uint32_t* dest, ptrdiff_t destPitch, const uint32_t* src, ptrdiff_t srcPitch, int count,
                    int height, int fade) {
  if (kHasAvx2) return BlendAlphaRectAvx2(dest, destPitch, src, srcPitch, count, height, fade);
  for (int row = 0; row < height; ++row, dest += destPitch, src += srcPitch)
    BlendAlphaRowSse2(dest, src, count, fade);
}

// Where A != 0 the whole source pixel is copied.
void CopyKeyedRowScalar(uint32_t* dest, const uint32_t* src, int count) {
  for (int i = 0; i < count; ++i)
    if (src[i] >> 24) dest[i] = src[i];
}

void CopyKeyedRowSse2(uint32_t* dest, const uint32_t* src, int count) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i skip = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero);
    int skipped = _mm_movemask_epi8(skip);
    if (skipped == 0xFFFF) continue;
    auto* out = reinterpret_cast<__m128i*>(dest + i);
    _mm_storeu_si128(out, skipped == 0 ? s : Select(skip, _mm_loadu_si128(out), s));
  }
  CopyKeyedRowScalar(dest + i, src + i, count - i);
}

// ---- Sampling --------------------------------------------------------------

// w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11;
// each channel = (c00 * w00 + c10 * w10 + c01 * w01 + c11 * w11) >> 8. The
// weights sum to 256, so no channel overflows.
uint32_t SampleBilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int fx, int fy) {
  const uint32_t w11 = static_cast<uint32_t>((fx * fy) >> 8);
  const uint32_t w10 = static_cast<uint32_t>(fx) - w11;
  const uint32_t w01 = static_cast<uint32_t>(fy) - w11;
  const uint32_t w00 = 256 - static_cast<uint32_t>(fx) - static_cast<uint32_t>(fy) + w11;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sum = ((c00 >> shift) & 255) * w00 + ((c10 >> shift) & 255) * w10 +
                   ((c01 >> shift) & 255) * w01 + ((c11 >> shift) & 255) * w11;
    out |= (sum >> 8) << shift;
  }
  return out;
}

uint32_t SampleBilinearSse2(const uint32_t* row0, const uint32_t* row1, int fx, int fy) {
  const __m128i zero = _mm_setzero_si128();
  const int w11 = (fx * fy) >> 8;
  const int w10 = fx - w11;
  const int w01 = fy - w11;
  const int w00 = 256 - fx - fy + w11;
  // Channels of the left and right pixel interleaved in 16-bit lanes, so
  // that one multiply-add gives c0 * wLeft + c1 * wRight per channel.
  auto pair = [&](const uint32_t* p) {
    __m128i both = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi8(_mm_unpacklo_epi8(both, _mm_srli_si128(both, 4)), zero);
  };
  const __m128i top = _mm_madd_epi16(pair(row0), _mm_set1_epi32(w10 << 16 | w00));
  const __m128i bottom = _mm_madd_epi16(pair(row1), _mm_set1_epi32(w11 << 16 | w01));
  const __m128i sum = _mm_srli_epi32(_mm_add_epi32(top, bottom), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sum, zero), zero)));
}

uint32_t SampleEdge(const uint32_t* pixels, int pitch, int width, int height, int x, int y) {
  int cx = std::clamp(x, 0, width - 1);
  int cy = std::clamp(y, 0, height - 1);
  uint32_t pixel = pixels[static_cast<ptrdiff_t>(cy) * pitch + cx];
  return (cx != x || cy != y) ? pixel & 0xFFFFFF : pixel;
}

void MakePaletteColours(const ImageInfo& image, uint32_t colours[256]) {
  size_t count = std::min<size_t>(256, PaletteBytes(image) / 3);
  if (image.flags & IMGF_PALETTE) count = std::min<size_t>(count, image.paletteCount);
  for (size_t i = 0; i < 256; ++i) colours[i] = 0xFF000000;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* rgb = image.palette + i * 3;
    colours[i] |= (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
  }
}

// ---- Resampling (nearest and bilinear scaling) ------------------------------

namespace {

// Nearest true colour: step = (source * 1024 - 1024) / (target - 1) (0 when
// either is below 2), positions from 512; column = min(position >> 10, source - 1).
int64_t NearestStep(int source, int target) {
  return (source < 2 || target < 2) ? 0 : (int64_t{source} * 1024 - 1024) / (target - 1);
}
// Bilinear: the same in 16.16 fixed point, positions from 0.
int64_t BilinearStep(int source, int target) {
  return (source < 2 || target < 2) ? 0 : (int64_t{source} * 65536 - 65536) / (target - 1);
}
int ClampedIndex(int64_t position, int shift, int count) {
  return static_cast<int>(std::min<int64_t>(position >> shift, count - 1));
}

}  // namespace

void MapNearestTrueColour(int source, int target, int* out) {
  const int64_t step = NearestStep(source, target);
  int64_t position = 512;
  for (int i = 0; i < target; ++i, position += step) out[i] = ClampedIndex(position, 10, source);
}

void MapNearestPaletted(int source, int target, int* out) {
  const int64_t step = int64_t{source} * 1024 / target;
  int64_t position = 0;
  for (int i = 0; i < target; ++i, position += step) out[i] = ClampedIndex(position, 10, source);
}

namespace {

// Whole-image resampling through the two maps; equal rows are copied.
void ResampleNearest(const BlitSource& src, int targetWidth, int targetHeight, uint8_t* out,
                     void (*map)(int, int, int*)) {
  thread_local std::vector<int> columns, rows;
  columns.resize(static_cast<size_t>(targetWidth));
  rows.resize(static_cast<size_t>(targetHeight));
  map(src.width, targetWidth, columns.data());
  map(src.height, targetHeight, rows.data());
  BlitSource scaled = src;
  scaled.columns = columns.data();
  const size_t rowBytes = static_cast<size_t>(targetWidth) * src.bytesPerPixel;
  for (int j = 0; j < targetHeight; ++j) {
    uint8_t* dest = out + j * rowBytes;
    if (j > 0 && rows[j] == rows[j - 1]) {
      std::memcpy(dest, dest - rowBytes, rowBytes);
      continue;
    }
    const ptrdiff_t rowStart = static_cast<ptrdiff_t>(src.y + rows[j]) * src.pitch + src.x;
    std::memcpy(dest, GatherScaledRow(scaled, src.pixels + rowStart * src.bytesPerPixel, 0, targetWidth),
                rowBytes);
  }
}

}  // namespace

void ResampleTrueColourNearest(const BlitSource& src, int targetWidth, int targetHeight, uint32_t* out) {
  ResampleNearest(src, targetWidth, targetHeight, reinterpret_cast<uint8_t*>(out), MapNearestTrueColour);
}

namespace {

// Bilinear samples of one target row, four at a time: pixel i interpolates
// row0/row1 at columns xs[i], xs[i] + 1 with fraction fxs[i] and fy, by the
// weights of SampleBilinear (computed for four pixels in 16-bit lanes).
void BilinearRowSse2(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs, int fy,
                     int count, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fyLanes = _mm_set1_epi16(static_cast<short>(fy));
  const __m128i full = _mm_set1_epi16(256);
  auto pair = [&](const uint32_t* p) {
    __m128i both = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi8(_mm_unpacklo_epi8(both, _mm_srli_si128(both, 4)), zero);
  };
  auto sample = [&](int x, __m128i topWeights, __m128i bottomWeights) {
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(pair(row0 + x), topWeights),
                                _mm_madd_epi16(pair(row1 + x), bottomWeights));
    return _mm_srli_epi32(sum, 8);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i fx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fxs + i));  // four 16-bit lanes
    const __m128i w11 = _mm_srli_epi16(_mm_mullo_epi16(fx, fyLanes), 8);
    const __m128i w10 = _mm_sub_epi16(fx, w11);
    const __m128i w01 = _mm_sub_epi16(fyLanes, w11);
    const __m128i w00 = _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(full, fx), fyLanes), w11);
    const __m128i top = _mm_unpacklo_epi16(w00, w10);     // per pixel: w00 | w10 << 16
    const __m128i bottom = _mm_unpacklo_epi16(w01, w11);  // per pixel: w01 | w11 << 16
    __m128i s0 = sample(xs[i], _mm_shuffle_epi32(top, 0x00), _mm_shuffle_epi32(bottom, 0x00));
    __m128i s1 = sample(xs[i + 1], _mm_shuffle_epi32(top, 0x55), _mm_shuffle_epi32(bottom, 0x55));
    __m128i s2 = sample(xs[i + 2], _mm_shuffle_epi32(top, 0xAA), _mm_shuffle_epi32(bottom, 0xAA));
    __m128i s3 = sample(xs[i + 3], _mm_shuffle_epi32(top, 0xFF), _mm_shuffle_epi32(bottom, 0xFF));
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  for (; i < count; ++i) out[i] = SampleBilinearSse2(row0 + xs[i], row1 + xs[i], fxs[i], fy);
}

}  // namespace

void ResampleTrueColourBilinear(const BlitSource& src, int targetWidth, int targetHeight, uint32_t* out,
                                bool useSse2) {
  const auto* base =
      reinterpret_cast<const uint32_t*>(src.pixels) + static_cast<ptrdiff_t>(src.y) * src.pitch + src.x;
  const int64_t stepX = BilinearStep(src.width, targetWidth);
  const int64_t stepY = BilinearStep(src.height, targetHeight);
  thread_local std::vector<int> xs;
  thread_local std::vector<uint16_t> fxs;
  xs.resize(static_cast<size_t>(targetWidth));
  fxs.resize(static_cast<size_t>(targetWidth) + 4);
  // Columns are non-decreasing: the first and last source column (nearest
  // samples) lie at the two ends, the interpolated ones in between.
  int interiorFirst = targetWidth, interiorLast = 0;
  int64_t position = 0;
  for (int i = 0; i < targetWidth; ++i, position += stepX) {
    xs[i] = ClampedIndex(position, 16, src.width);
    fxs[i] = static_cast<uint16_t>((position >> 8) & 255);
    if (xs[i] != 0 && xs[i] != src.width - 1) {
      interiorFirst = std::min(interiorFirst, i);
      interiorLast = i + 1;
    }
  }
  int64_t rowPosition = 0;
  for (int j = 0; j < targetHeight; ++j, rowPosition += stepY) {
    const int y = ClampedIndex(rowPosition, 16, src.height);
    const int fy = static_cast<int>((rowPosition >> 8) & 255);
    const uint32_t* row = base + static_cast<ptrdiff_t>(y) * src.pitch;
    uint32_t* dest = out + static_cast<ptrdiff_t>(j) * targetWidth;
    const bool edgeRow = y == 0 || y == src.height - 1;
    const int first = edgeRow ? targetWidth : interiorFirst;
    const int last = edgeRow ? targetWidth : interiorLast;
    for (int i = 0; i < targetWidth; ++i) {
      if (i == first) {
        if (useSse2) {
          BilinearRowSse2(row, row + src.pitch, xs.data() + first, fxs.data() + first, fy, last - first,
                          dest + first);
        } else {
          for (int k = first; k < last; ++k) {
            const uint32_t* p = row + xs[k];
            dest[k] = SampleBilinear(p[0], p[1], p[src.pitch], p[src.pitch + 1], fxs[k], fy);
          }
        }
        i = last - 1;
        continue;
      }
      dest[i] = SampleEdge(base, src.pitch, src.width, src.height, xs[i], y);
    }
  }
}

// Paletted, always nearest; each sample copies the index (and its alpha byte).
void ResamplePalettedNearest(const BlitSource& src, int targetWidth, int targetHeight, uint8_t* out) {
  ResampleNearest(src, targetWidth, targetHeight, out, MapNearestPaletted);
}

// ---- The routines ------------------------------------------------------------

// a = A, or (A * g) >> 8 for 0 < alpha < 1.
// No tint: skip A = 0; D = 0: d = s, D = a; else d = (s * a + d * (255 - a)) >> 8, D = max(a, D).
// Tint: where A > θ, d = (s * a + t * (255 - a)) >> 8, D = 255.
void BlitTrueColourAlpha(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  AlphaRule rule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)};
  if (rule.tint.on) return ForEachUnrotated(job, TrueColourReader{}, rule);
  const int fade = rule.fade.RowFade();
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
  ForEachRotatedBilinear(job, MakeTrueColourSampler(job.source), SmoothRule{Fade(job.alpha)});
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
