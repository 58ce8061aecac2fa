#include "engine/core/text/GlyphBlend.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

inline uint32_t BlendPixel(uint32_t d, uint32_t colour, uint32_t a) {
  const uint32_t destAlpha = d >> 24;
  if (destAlpha == 0) return colour | a << 24;
  const uint32_t rest = 255 - a;
  uint32_t out = std::max(a, destAlpha) << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((colour >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * rest) >> 8) << shift;
  return out;
}

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kHasAvx2 = ProcessorHasAvx2();

__attribute__((target("avx2"))) inline __m256i Select(__m256i mask, __m256i ifSet, __m256i ifClear) {
  return _mm256_blendv_epi8(ifClear, ifSet, mask);
}

// (x * w + y * (255 - w)) >> 8 on 16-bit lanes; the sum stays below 65536.
__attribute__((target("avx2"))) inline __m256i Mix16(__m256i x, __m256i y, __m256i w) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i sum =
      _mm256_add_epi16(_mm256_mullo_epi16(x, w), _mm256_mullo_epi16(y, _mm256_sub_epi16(full, w)));
  return _mm256_srli_epi16(sum, 8);
}

// What a block needs besides its pixels: the colour, the two results of full
// coverage (over an empty pixel: the colour itself with alpha 255; over any
// other: (colour * 255) >> 8 with alpha 255), the lanes of a short block, the fade.
struct BlockConstants {
  __m256i colour;
  __m256i fullInk;
  __m256i fullInkOverEmpty;
  __m256i lanes;
  int fade;
};

// The rule on 8 pixels at `dest` with coverage `bytes` (pixel i in byte i).
// Masked, only the pixels whose lanes are set are read and written.
template <bool kMasked, bool kFullFade, bool kSolid>
__attribute__((target("avx2"))) inline void BlendBlock(uint32_t* dest, uint64_t bytes,
                                                       const BlockConstants& k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes)));
  const __m256i skip = _mm256_cmpeq_epi32(c, zero);
  auto* out = reinterpret_cast<__m256i*>(dest);
  const __m256i d =
      kMasked ? _mm256_maskload_epi32(reinterpret_cast<const int*>(dest), k.lanes) : _mm256_loadu_si256(out);
  const __m256i destAlpha = _mm256_srli_epi32(d, 24);
  const __m256i destEmpty = _mm256_cmpeq_epi32(destAlpha, zero);
  __m256i blended;
  if (kFullFade && (kSolid || _mm256_movemask_epi8(_mm256_or_si256(
                                  skip, _mm256_cmpeq_epi32(c, _mm256_set1_epi32(255)))) == -1)) {
    blended = Select(destEmpty, k.fullInkOverEmpty, k.fullInk);
  } else {
    const __m256i a = kFullFade ? c : _mm256_srli_epi32(_mm256_mullo_epi16(c, _mm256_set1_epi32(k.fade)), 8);
    const __m256i s = _mm256_or_si256(k.colour, _mm256_slli_epi32(a, 24));
    const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));  // a in both 16-bit lanes
    const __m256i low =
        Mix16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(a2, a2));
    const __m256i high =
        Mix16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(a2, a2));
    const __m256i mixed = Select(destEmpty, s, _mm256_packus_epi16(low, high));
    blended = _mm256_or_si256(_mm256_and_si256(mixed, _mm256_set1_epi32(0x00FFFFFF)),
                              _mm256_slli_epi32(_mm256_max_epi32(a, destAlpha), 24));
  }
  const __m256i result = Select(skip, d, blended);
  if (kMasked)
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dest), k.lanes, result);
  else
    _mm256_storeu_si256(out, result);
}

template <bool kFullFade, bool kSolid>
__attribute__((target("avx2"))) void BlendRectAvx2(const GlyphBlendRect& r) {
  const int whole = r.columns & ~7, tail = r.columns - whole;
  BlockConstants k;
  uint32_t ink = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) ink |= ((((r.colour >> shift) & 0xFF) * 255) >> 8) << shift;
  k.colour = _mm256_set1_epi32(static_cast<int>(r.colour & 0xFFFFFF));
  k.fullInk = _mm256_set1_epi32(static_cast<int>(ink));
  k.fullInkOverEmpty = _mm256_set1_epi32(static_cast<int>((r.colour & 0xFFFFFF) | 0xFF000000));
  k.lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(tail), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  k.fade = r.fade;
  // The last pixels of a row: a whole block when the target row has room for
  // it (the pixels past the glyph have no coverage and are stored back as
  // they were), else masked loads and stores that touch nothing past the row.
  const bool roomForBlock = whole + 8 <= r.rowRoom;
  // Their coverage is read as eight bytes where the buffer holds them, the
  // bytes past the row masked off.
  const uint64_t tailBytes = tail ? ~uint64_t{0} >> (64 - 8 * tail) : 0;
  uint32_t* dest = r.dest;
  const uint8_t* coverage = r.coverage;
  for (int y = 0; y < r.rows; ++y, dest += r.destPitch, coverage += r.coveragePitch) {
    for (int x = 0; x < whole; x += 8) {
      uint64_t bytes;
      std::memcpy(&bytes, coverage + x, 8);
      BlendBlock<false, kFullFade, kSolid>(dest + x, bytes, k);
    }
    if (tail) {
      uint64_t bytes = 0;
      if (coverage + whole + 8 <= r.coverageEnd) {
        std::memcpy(&bytes, coverage + whole, 8);
        bytes &= tailBytes;
      } else {
        for (int i = 0; i < tail; ++i) bytes |= uint64_t{coverage[whole + i]} << (8 * i);
      }
      if (roomForBlock)
        BlendBlock<false, kFullFade, kSolid>(dest + whole, bytes, k);
      else
        BlendBlock<true, kFullFade, kSolid>(dest + whole, bytes, k);
    }
  }
}

}  // namespace

void BlendCoverageRectScalar(const GlyphBlendRect& r) {
  uint32_t* dest = r.dest;
  const uint8_t* coverage = r.coverage;
  for (int y = 0; y < r.rows; ++y, dest += r.destPitch, coverage += r.coveragePitch)
    for (int x = 0; x < r.columns; ++x) {
      const uint32_t c = coverage[x];
      if (c == 0) continue;
      dest[x] = BlendPixel(dest[x], r.colour, r.fade == 256 ? c : (c * static_cast<uint32_t>(r.fade)) >> 8);
    }
}

void BlendCoverageRectAvx2(const GlyphBlendRect& r) {
  if (r.fade == 256 && r.solid)
    BlendRectAvx2<true, true>(r);
  else if (r.fade == 256)
    BlendRectAvx2<true, false>(r);
  else
    BlendRectAvx2<false, false>(r);
}

void BlendCoverageRect(const GlyphBlendRect& r) {
  if (kHasAvx2)
    BlendCoverageRectAvx2(r);
  else
    BlendCoverageRectScalar(r);
}
