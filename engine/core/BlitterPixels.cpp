// The blitter's pixel routines: each combines source pixels with the
// destination under the global alpha, the tint, the colour key, the masked
// and the invert modes. A routine is a walk over the destination (unrotated,
// rotated nearest, rotated bilinear), a reader of the source format and a
// pixel rule; the rule's exact formula sits above the routine.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Calls rowOp(dest, source bytes, count) for each row of the unrotated draw,
// clipped: drawn width min(left + w, clipRight) - max(left, clipLeft), the
// source start moved by what was cut at the left and top.
template <typename RowOp>
void ForEachUnrotatedRow(const BlitJob& job, RowOp rowOp) {
  const BlitSource& src = job.source;
  int x0 = std::max(job.left, job.clip.left);
  int x1 = std::min(job.left + src.width, job.clip.right);
  int y0 = std::max(job.top, job.clip.top);
  int y1 = std::min(job.top + src.height, job.clip.bottom);
  if (x1 <= x0 || y1 <= y0) return;
  for (int y = y0; y < y1; ++y) {
    uint32_t* dest = job.dest + static_cast<ptrdiff_t>(y) * job.destPitch + x0;
    ptrdiff_t sourcePixel = static_cast<ptrdiff_t>(src.y + y - job.top) * src.pitch + (src.x + x0 - job.left);
    rowOp(dest, src.pixels + sourcePixel * src.bytesPerPixel, x1 - x0);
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

// Nearest rotation mapping, for the destination pixel (i, j) of the square
// with dx = i - r, dy = j - r (sums in 10-bit fixed point before the shift):
//   source x = (w + 1) / 2 + ((dx * cos - dy * sin) >> 10)
//   source y = (h + 1) / 2 - (((-dy) * cos + (-dx) * sin) >> 10)
// drawn only when the source position lies inside the source.
template <typename Reader, typename Rule>
void ForEachRotatedNearest(const BlitJob& job, Reader read, Rule rule) {
  const BlitSource& src = job.source;
  const SquareSpan span = ClipSquare(job);
  const Rotation rot = MakeRotation(job.angle, 1024);
  const int centreX = (src.width + 1) / 2;
  const int centreY = (src.height + 1) / 2;
  for (int j = span.j0; j < span.j1; ++j) {
    const int64_t dy = j - span.r;
    const int64_t dx = span.i0 - span.r;
    int64_t across = dx * rot.cos - dy * rot.sin;
    int64_t down = -dy * rot.cos - dx * rot.sin;
    uint32_t* dest = job.dest + static_cast<ptrdiff_t>(job.squareTop + j) * job.destPitch + job.squareLeft;
    for (int i = span.i0; i < span.i1; ++i, across += rot.cos, down -= rot.sin) {
      int64_t x = centreX + (across >> 10);
      int64_t y = centreY - (down >> 10);
      if (x < 0 || x >= src.width || y < 0 || y >= src.height) continue;
      const uint8_t* p = src.pixels + ((src.y + y) * src.pitch + src.x + x) * src.bytesPerPixel;
      uint32_t colour, alphaByte;
      if (read(p, colour, alphaByte)) rule(dest[i], colour, alphaByte);
    }
  }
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
    const int64_t dx = span.i0 - span.r;
    int64_t u = (src.width + 1) * int64_t{32768} + dx * rot.cos - dy * rot.sin;
    int64_t v = (src.height + 1) * int64_t{32768} + dx * rot.sin + dy * rot.cos;
    uint32_t* dest = job.dest + static_cast<ptrdiff_t>(job.squareTop + j) * job.destPitch + job.squareLeft;
    for (int i = span.i0; i < span.i1; ++i, u += rot.cos, v += rot.sin) {
      int64_t x = u >> 16;
      int64_t y = v >> 16;
      if (x < 0 || x >= src.width || y < 0 || y >= src.height) continue;
      bool edge = x == 0 || y == 0 || x == src.width - 1 || y == src.height - 1;
      uint32_t pixel = sample(static_cast<int>(x), static_cast<int>(y), static_cast<int>((u >> 8) & 255),
                              static_cast<int>((v >> 8) & 255), edge);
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
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i sourceAlpha = _mm_srli_epi32(s, 24);
    __m128i skip = _mm_cmpeq_epi32(sourceAlpha, zero);
    if (_mm_movemask_epi8(skip) == 0xFFFF) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
    __m128i a = fade == 256 ? sourceAlpha : _mm_srli_epi32(_mm_mullo_epi16(sourceAlpha, g), 8);
    // a in every 16-bit lane of its pixel.
    __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    __m128i mixLow =
        Mix16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(a2, a2));
    __m128i mixHigh =
        Mix16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(a2, a2));
    __m128i mixed = _mm_packus_epi16(mixLow, mixHigh);
    __m128i destAlpha = _mm_srli_epi32(d, 24);
    __m128i colour = Select(_mm_cmpeq_epi32(destAlpha, zero), s, mixed);
    __m128i alpha = _mm_slli_epi32(_mm_max_epi16(a, destAlpha), 24);
    __m128i blended = _mm_or_si128(_mm_and_si128(colour, colourMask), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), Select(skip, d, blended));
  }
  BlendAlphaRowScalar(dest + i, src + i, count - i, fade);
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
  // Lanes: four channels of the left pixel, then four of the right one.
  __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0)), zero);
  __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1)), zero);
  __m128i topWeights = _mm_set_epi16(
      static_cast<short>(w10), static_cast<short>(w10), static_cast<short>(w10), static_cast<short>(w10),
      static_cast<short>(w00), static_cast<short>(w00), static_cast<short>(w00), static_cast<short>(w00));
  __m128i bottomWeights = _mm_set_epi16(
      static_cast<short>(w11), static_cast<short>(w11), static_cast<short>(w11), static_cast<short>(w11),
      static_cast<short>(w01), static_cast<short>(w01), static_cast<short>(w01), static_cast<short>(w01));
  // Every partial sum is at most 255 * 256, so 16-bit lanes hold it exactly.
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, topWeights), _mm_mullo_epi16(bottom, bottomWeights));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  sum = _mm_srli_epi16(sum, 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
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

void ResampleTrueColourNearest(const BlitSource& src, int targetWidth, int targetHeight, uint32_t* out) {
  const auto* base =
      reinterpret_cast<const uint32_t*>(src.pixels) + static_cast<ptrdiff_t>(src.y) * src.pitch + src.x;
  const int64_t stepX = NearestStep(src.width, targetWidth);
  const int64_t stepY = NearestStep(src.height, targetHeight);
  int64_t rowPosition = 512;
  for (int j = 0; j < targetHeight; ++j, rowPosition += stepY) {
    const uint32_t* row =
        base + static_cast<ptrdiff_t>(ClampedIndex(rowPosition, 10, src.height)) * src.pitch;
    uint32_t* dest = out + static_cast<ptrdiff_t>(j) * targetWidth;
    int64_t position = 512;
    for (int i = 0; i < targetWidth; ++i, position += stepX)
      dest[i] = row[ClampedIndex(position, 10, src.width)];
  }
}

void ResampleTrueColourBilinear(const BlitSource& src, int targetWidth, int targetHeight, uint32_t* out,
                                bool useSse2) {
  const auto* base =
      reinterpret_cast<const uint32_t*>(src.pixels) + static_cast<ptrdiff_t>(src.y) * src.pitch + src.x;
  const int64_t stepX = BilinearStep(src.width, targetWidth);
  const int64_t stepY = BilinearStep(src.height, targetHeight);
  int64_t rowPosition = 0;
  for (int j = 0; j < targetHeight; ++j, rowPosition += stepY) {
    const int y = ClampedIndex(rowPosition, 16, src.height);
    const int fy = static_cast<int>((rowPosition >> 8) & 255);
    const bool edgeRow = y == 0 || y == src.height - 1;
    const uint32_t* row = base + static_cast<ptrdiff_t>(y) * src.pitch;
    uint32_t* dest = out + static_cast<ptrdiff_t>(j) * targetWidth;
    int64_t position = 0;
    for (int i = 0; i < targetWidth; ++i, position += stepX) {
      const int x = ClampedIndex(position, 16, src.width);
      const int fx = static_cast<int>((position >> 8) & 255);
      if (edgeRow || x == 0 || x == src.width - 1) {
        dest[i] = SampleEdge(base, src.pitch, src.width, src.height, x, y);
      } else if (useSse2) {
        dest[i] = SampleBilinearSse2(row + x, row + x + src.pitch, fx, fy);
      } else {
        dest[i] = SampleBilinear(row[x], row[x + 1], row[x + src.pitch], row[x + src.pitch + 1], fx, fy);
      }
    }
  }
}

// Paletted, always nearest: step = source * 1024 / target, positions from 0;
// each sample copies the index (and its alpha byte).
void ResamplePalettedNearest(const BlitSource& src, int targetWidth, int targetHeight, uint8_t* out) {
  const int bytes = src.bytesPerPixel;
  const uint8_t* base = src.pixels + (static_cast<ptrdiff_t>(src.y) * src.pitch + src.x) * bytes;
  const int64_t stepX = int64_t{src.width} * 1024 / targetWidth;
  const int64_t stepY = int64_t{src.height} * 1024 / targetHeight;
  int64_t rowPosition = 0;
  for (int j = 0; j < targetHeight; ++j, rowPosition += stepY) {
    const uint8_t* row =
        base + static_cast<ptrdiff_t>(ClampedIndex(rowPosition, 10, src.height)) * src.pitch * bytes;
    uint8_t* dest = out + static_cast<ptrdiff_t>(j) * targetWidth * bytes;
    int64_t position = 0;
    for (int i = 0; i < targetWidth; ++i, position += stepX)
      std::memcpy(dest + i * bytes, row + ClampedIndex(position, 10, src.width) * bytes, bytes);
  }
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
  ForEachUnrotatedRow(job, [fade](uint32_t* dest, const uint8_t* src, int count) {
    BlendAlphaRowSse2(dest, reinterpret_cast<const uint32_t*>(src), count, fade);
  });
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
  ForEachRotatedNearest(job, TrueColourReader{},
                        AlphaRule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)});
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
  ForEachRotatedNearest(job, TrueColourReader{},
                        OpaqueRule{Fade(job.alpha), Tint(job.tint, Threshold::kAbove)});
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
  ForEachUnrotated(job, MakePalettedAlphaReader(job),
                   AlphaRule{Fade(job.alpha), Tint(job.tint, Threshold::kAtLeast)});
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
  ForEachRotatedNearest(job, MakePalettedAlphaReader(job),
                        AlphaRule{Fade(job.alpha), Tint(job.tint, Threshold::kAtLeast)});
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
  ForEachUnrotated(job, MakePalettedReader(job),
                   OpaqueRule{Fade(job.alpha), Tint(job.tint, Threshold::kNone)});
}

// The rule of BlitPaletted through the nearest rotation mapping.
void BlitPalettedRotated(const BlitJob& job) {
  if (DrawsNothing(job)) return;
  ForEachRotatedNearest(job, MakePalettedReader(job),
                        OpaqueRule{Fade(job.alpha), Tint(job.tint, Threshold::kNone)});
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
