// The blitter's hot loops: row kernels (scalar, SSE2, and AVX2 where the
// processor has it), bilinear and edge sampling, and nearest and bilinear
// resampling. Every vector path gives exactly the scalar rule's result.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/image/BlitterPixelMath.h"
#include "engine/core/image/BlitterRoutines.h"
#include "engine/core/image/BlitterSimd.h"

using blit::BlendOver;
using blit::BlendOverSse2;
using blit::Select;

// A per-thread row of words, reused from draw to draw.
uint32_t* RowScratch(size_t count) {
  thread_local std::vector<uint32_t> row;
  if (row.size() < count) row.resize(count);
  return row.data();
}

namespace {

// A per-thread row of source bytes gathered for a scaled row.
uint8_t* GatherScratch(size_t bytes) {
  thread_local std::vector<uint8_t> row;
  if (row.size() < bytes) row.resize(bytes);
  return row.data();
}

}  // namespace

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

namespace {

// (s * a + d * (255 - a)) >> 8 on the colour channels of four pixels with a
// in both 16-bit halves of each pixel's lane (a2), worked on the even and
// the odd bytes in place rather than unpacked; the alpha byte is left 255,
// as it is when the destination is opaque (max(a, 255)).
inline __m128i MixOverOpaqueSse2(__m128i s, __m128i d, __m128i a2) {
  const __m128i even = _mm_set1_epi32(0x00FF00FF);
  const __m128i inverse = _mm_xor_si128(a2, even);  // 255 - a in both halves
  const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(s, even), a2),
                                                   _mm_mullo_epi16(_mm_and_si128(d, even), inverse)),
                                     8);
  // The odd bytes' sums keep their result in the high byte of each lane.
  const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(s, 8), a2),
                                     _mm_mullo_epi16(_mm_srli_epi16(d, 8), inverse));
  return _mm_or_si128(_mm_or_si128(low, _mm_andnot_si128(even, high)),
                      _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// The rule of BlendAlphaRowScalar on four source pixels over four
// destination pixels, `fade` as there. `transparent` is the movemask of the
// source pixels with A = 0 (not all of them).
__attribute__((always_inline)) inline __m128i BlendAlphaBlockSse2(__m128i s, __m128i d, int fade,
                                                                  int transparent) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i sourceAlpha = _mm_srli_epi32(s, 24);
  const bool destOpaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(d, _mm_set1_epi32(0x00FFFFFF)),
                                                            _mm_cmpeq_epi32(zero, zero))) == 0xFFFF;
  if (fade == 256 && _mm_movemask_epi8(_mm_cmpeq_epi32(sourceAlpha, _mm_set1_epi32(255))) == 0xFFFF) {
    // a = 255: (s * 255) >> 8 is s - 1 (0 stays 0) and D becomes 255.
    const __m128i mixed = _mm_or_si128(_mm_subs_epu8(s, _mm_set1_epi8(1)), alphaMask);
    return destOpaque ? mixed : Select(_mm_cmpeq_epi32(_mm_srli_epi32(d, 24), zero), s, mixed);
  }
  const __m128i a =
      fade == 256 ? sourceAlpha : _mm_srli_epi32(_mm_mullo_epi16(sourceAlpha, _mm_set1_epi32(fade)), 8);
  const __m128i blended =
      destOpaque ? MixOverOpaqueSse2(s, d, _mm_or_si128(a, _mm_slli_epi32(a, 16))) : BlendOverSse2(s, d, a);
  return transparent ? Select(_mm_cmpeq_epi32(sourceAlpha, zero), d, blended) : blended;
}

// The movemask of the four source pixels whose alpha byte is 0.
inline int TransparentMaskSse2(__m128i s) {
  return _mm_movemask_epi8(
      _mm_cmpeq_epi32(_mm_and_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u))), _mm_setzero_si128()));
}

}  // namespace

namespace {

// Eight pixels a step (two blocks of four, whose work the processor
// overlaps). Groups of one kind over an opaque destination, the common case
// for sprites drawn into a frame, take short paths: all eight opaque (at
// full alpha) become s - 1 with D = 255, all eight transparent are skipped,
// partial ones over an opaque destination mix without the tests an unknown
// destination needs. Other groups go block by block. `load(i)` gives source
// pixels i .. i + 3.
template <typename Load>
__attribute__((always_inline)) inline int BlendAlphaEightsOf(uint32_t* dest, Load load, int count, int fade) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_cmpeq_epi32(zero, zero);
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* out = reinterpret_cast<__m128i*>(dest + i);
    const __m128i s0 = load(i), s1 = load(i + 4);
    auto destOpaque = [&](__m128i d0, __m128i d1) {
      return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(_mm_and_si128(d0, d1), colourMask), ones)) ==
             0xFFFF;
    };
    if (fade == 256 &&
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(_mm_and_si128(s0, s1), colourMask), ones)) == 0xFFFF) {
      // a = 255: (s * 255) >> 8 is s - 1 (0 stays 0) and D becomes 255;
      // over D = 0 the source pixel is taken as it is.
      const __m128i d0 = _mm_loadu_si128(out), d1 = _mm_loadu_si128(out + 1);
      __m128i r0 = _mm_or_si128(_mm_subs_epu8(s0, _mm_set1_epi8(1)), alphaMask);
      __m128i r1 = _mm_or_si128(_mm_subs_epu8(s1, _mm_set1_epi8(1)), alphaMask);
      if (!destOpaque(d0, d1)) {
        r0 = Select(_mm_cmpeq_epi32(_mm_and_si128(d0, alphaMask), zero), s0, r0);
        r1 = Select(_mm_cmpeq_epi32(_mm_and_si128(d1, alphaMask), zero), s1, r1);
      }
      _mm_storeu_si128(out, r0);
      _mm_storeu_si128(out + 1, r1);
      continue;
    }
    const int skip0 = TransparentMaskSse2(s0), skip1 = TransparentMaskSse2(s1);
    if ((skip0 & skip1) == 0xFFFF) continue;
    const __m128i d0 = _mm_loadu_si128(out), d1 = _mm_loadu_si128(out + 1);
    if (fade == 256 && destOpaque(d0, d1)) {
      // a = A in both 16-bit halves of each pixel: the odd bytes' high lane.
      auto spread = [](__m128i s) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_srli_epi16(s, 8), 0xF5), 0xF5);
      };
      // The transparent pixels keep their destination whether or not there
      // are any: at a sprite's rim a test would be guessed wrong as often as
      // right.
      const __m128i r0 = Select(_mm_cmpeq_epi32(_mm_and_si128(s0, alphaMask), zero), d0,
                                MixOverOpaqueSse2(s0, d0, spread(s0)));
      const __m128i r1 = Select(_mm_cmpeq_epi32(_mm_and_si128(s1, alphaMask), zero), d1,
                                MixOverOpaqueSse2(s1, d1, spread(s1)));
      _mm_storeu_si128(out, r0);
      _mm_storeu_si128(out + 1, r1);
      continue;
    }
    if (skip0 != 0xFFFF) _mm_storeu_si128(out, BlendAlphaBlockSse2(s0, d0, fade, skip0));
    if (skip1 != 0xFFFF) _mm_storeu_si128(out + 1, BlendAlphaBlockSse2(s1, d1, fade, skip1));
  }
  for (; i + 4 <= count; i += 4) {
    auto* out = reinterpret_cast<__m128i*>(dest + i);
    const __m128i s = load(i);
    const int skip = TransparentMaskSse2(s);
    if (skip != 0xFFFF) _mm_storeu_si128(out, BlendAlphaBlockSse2(s, _mm_loadu_si128(out), fade, skip));
  }
  return i;
}

// The same with the common full-alpha case compiled on its own, so that the
// loop does not test the fade again at every step.
template <typename Load>
__attribute__((always_inline)) inline int BlendAlphaEightsSse2(uint32_t* dest, Load load, int count,
                                                               int fade) {
  return fade == 256 ? BlendAlphaEightsOf(dest, load, count, 256)
                     : BlendAlphaEightsOf(dest, load, count, fade);
}

}  // namespace

void BlendAlphaRowSse2(uint32_t* dest, const uint32_t* src, int count, int fade) {
  const int done = BlendAlphaEightsSse2(
      dest, [src](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)); }, count, fade);
  BlendAlphaRowScalar(dest + done, src + done, count - done, fade);
}

namespace {

// The same with source pixel i at row[columns[i]], gathered into registers.
void BlendAlphaGatherRowSse2(uint32_t* dest, const uint32_t* row, const int* columns, int count, int fade) {
  const int done = BlendAlphaEightsSse2(
      dest,
      [row, columns](int i) {
        const int* c = columns + i;
        return _mm_setr_epi32(static_cast<int>(row[c[0]]), static_cast<int>(row[c[1]]),
                              static_cast<int>(row[c[2]]), static_cast<int>(row[c[3]]));
      },
      count, fade);
  uint32_t tail[4];
  for (int k = done; k < count; ++k) tail[k - done] = row[columns[k]];
  BlendAlphaRowScalar(dest + done, tail, count - done, fade);
}

}  // namespace

namespace {

// The rule of BlendAlphaRowSse2 on 8 source pixels `s` over dest[0..7]; the
// 128-bit lanes unpack and pack on their own, so pixel order is kept.
__attribute__((target("avx2"))) inline void BlendBlockAvx2(__m256i s, uint32_t* dest, int fade) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sourceAlpha = _mm256_srli_epi32(s, 24);
  const __m256i skip = _mm256_cmpeq_epi32(sourceAlpha, zero);
  if (_mm256_movemask_epi8(skip) == -1) return;
  auto* out = reinterpret_cast<__m256i*>(dest);
  const __m256i d = _mm256_loadu_si256(out);
  if (fade == 256 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sourceAlpha, _mm256_set1_epi32(255))) == -1) {
    // a = 255: (s * 255) >> 8 is s - 1 (0 stays 0) and D becomes 255.
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i mixed = _mm256_or_si256(_mm256_subs_epu8(s, _mm256_set1_epi8(1)), alphaMask);
    const __m256i destZero = _mm256_cmpeq_epi32(_mm256_srli_epi32(d, 24), zero);
    _mm256_storeu_si256(out, _mm256_blendv_epi8(mixed, s, destZero));
    return;
  }
  const __m256i a = fade == 256
                        ? sourceAlpha
                        : _mm256_srli_epi32(_mm256_mullo_epi16(sourceAlpha, _mm256_set1_epi32(fade)), 8);
  _mm256_storeu_si256(out, _mm256_blendv_epi8(blit::BlendOverAvx2(s, d, a), d, skip));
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

// Read once at start-up. The processor model is filled in by a constructor of
// the compiler's run-time library, which need not have run before this
// initializer does, so it is asked for first.
bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kProcessorHasAvx2 = ProcessorHasAvx2();
std::atomic<bool> g_useAvx2{kProcessorHasAvx2};

bool UseAvx2() {
  return g_useAvx2.load(std::memory_order_relaxed);
}

}  // namespace

BlitVectors SetBlitVectors(BlitVectors widest) {
  g_useAvx2 = widest == BlitVectors::kAvx2 && kProcessorHasAvx2;
  return GetBlitVectors();
}

BlitVectors GetBlitVectors() {
  return UseAvx2() ? BlitVectors::kAvx2 : BlitVectors::kSse2;
}

void BlendAlphaRowAvx2(uint32_t* dest, const uint32_t* src, int count, int fade) {
  BlendAlphaRectAvx2(dest, 0, src, 0, count, 1, fade);
}

void BlendAlphaRow(uint32_t* dest, const uint32_t* src, int count, int fade) {
  if (UseAvx2())
    BlendAlphaRowAvx2(dest, src, count, fade);
  else
    BlendAlphaRowSse2(dest, src, count, fade);
}

void BlendAlphaGatherRow(uint32_t* dest, const uint32_t* row, const int* columns, int count, int fade) {
  if (UseAvx2()) return BlendAlphaGatherRowAvx2(dest, row, columns, count, fade);
  BlendAlphaGatherRowSse2(dest, row, columns, count, fade);
}

void BlendAlphaRect(uint32_t* dest, ptrdiff_t destPitch, const uint32_t* src, ptrdiff_t srcPitch, int count,
                    int height, int fade) {
  if (UseAvx2()) return BlendAlphaRectAvx2(dest, destPitch, src, srcPitch, count, height, fade);
  // The rows in one loop, the row kernel inlined into it: a sprite's rows are
  // short, and a call per row would cost a tenth of the row.
  for (int row = 0; row < height; ++row, dest += destPitch, src += srcPitch) {
    const uint32_t* rowSource = src;
    const int done = BlendAlphaEightsSse2(
        dest, [rowSource](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowSource + i)); },
        count, fade);
    // Sprite widths are mostly whole eights: no call for an empty tail.
    if (done < count) BlendAlphaRowScalar(dest + done, src + done, count - done, fade);
  }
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
    const uint8_t* rgb = image.palette.get() + i * 3;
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

BilinearMap MakeBilinearMap(const BlitSource& src, int targetWidth, int targetHeight) {
  thread_local std::vector<int> xs;
  thread_local std::vector<uint16_t> fxs;
  xs.resize(static_cast<size_t>(targetWidth));
  fxs.resize(static_cast<size_t>(targetWidth) + 8);
  BilinearMap map;
  map.base =
      reinterpret_cast<const uint32_t*>(src.pixels) + static_cast<ptrdiff_t>(src.y) * src.pitch + src.x;
  map.pitch = src.pitch;
  map.width = src.width;
  map.height = src.height;
  map.stepY = BilinearStep(src.height, targetHeight);
  // Columns are non-decreasing: the first and last source column (nearest
  // samples) lie at the two ends, the interpolated ones in between.
  const int64_t stepX = BilinearStep(src.width, targetWidth);
  map.interiorFirst = targetWidth;
  map.interiorLast = 0;
  int64_t position = 0;
  for (int i = 0; i < targetWidth; ++i, position += stepX) {
    xs[i] = ClampedIndex(position, 16, src.width);
    fxs[i] = static_cast<uint16_t>((position >> 8) & 255);
    if (xs[i] != 0 && xs[i] != src.width - 1) {
      map.interiorFirst = std::min(map.interiorFirst, i);
      map.interiorLast = i + 1;
    }
  }
  map.xs = xs.data();
  map.fxs = fxs.data();
  return map;
}

void ResampleBilinearRow(const BilinearMap& map, int row, int first, int count, uint32_t* out, bool useSse2) {
  const int64_t rowPosition = row * map.stepY;
  const int y = ClampedIndex(rowPosition, 16, map.height);
  const int fy = static_cast<int>((rowPosition >> 8) & 255);
  const uint32_t* sourceRow = map.base + static_cast<ptrdiff_t>(y) * map.pitch;
  const bool edgeRow = y == 0 || y == map.height - 1;
  const int end = first + count;
  const int interiorFirst = edgeRow ? end : std::clamp(map.interiorFirst, first, end);
  const int interiorLast = edgeRow ? end : std::clamp(map.interiorLast, interiorFirst, end);
  auto edge = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      out[i - first] = SampleEdge(map.base, map.pitch, map.width, map.height, map.xs[i], y);
  };
  edge(first, interiorFirst);
  if (interiorLast > interiorFirst) {
    auto kernel = useSse2 ? BilinearScaleRow : BilinearScaleRowScalar;
    kernel(sourceRow, sourceRow + map.pitch, map.xs + interiorFirst, map.fxs + interiorFirst, fy,
           interiorLast - interiorFirst, out + (interiorFirst - first));
  }
  edge(interiorLast, end);
}

const uint32_t* BilinearScaledRow(const BilinearMap& map, int row, int first, int count) {
  thread_local std::vector<uint32_t> scaled;
  if (scaled.size() < static_cast<size_t>(count)) scaled.resize(static_cast<size_t>(count));
  uint32_t* out = scaled.data();
  ResampleBilinearRow(map, row, first, count, out);
  return out;
}

void ResampleTrueColourBilinear(const BlitSource& src, int targetWidth, int targetHeight, uint32_t* out,
                                bool useSse2) {
  const BilinearMap map = MakeBilinearMap(src, targetWidth, targetHeight);
  for (int j = 0; j < targetHeight; ++j)
    ResampleBilinearRow(map, j, 0, targetWidth, out + static_cast<ptrdiff_t>(j) * targetWidth, useSse2);
}

// Paletted, always nearest; each sample copies the index (and its alpha byte).
void ResamplePalettedNearest(const BlitSource& src, int targetWidth, int targetHeight, uint8_t* out) {
  ResampleNearest(src, targetWidth, targetHeight, out, MapNearestPaletted);
}
